// A small XDND peer written on Xlib for tests: a window that takes the files a drag offers. It
// sends its messages with our XDND code's plumbing but names the protocol's atoms itself.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plateforme/xdnd.hpp"

namespace essai_gui {

using kestrani::plateforme::x11::atome;
using kestrani::plateforme::xdnd::envoyer;

// A mapped window that accepts files: it answers every position with "copy accepted", fetches the
// uri list on a drop and says it is done.
class CiblePair {
 public:
  CiblePair(int x, int y, int l, int h) {
    d_ = XOpenDisplay(nullptr);
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), x, y, l, h, 0, 0, 0x336699);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(d_, w_, CWOverrideRedirect, &a);
    const long version = 5;
    XChangeProperty(d_, w_, atome(d_, "XdndAware"), XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
    XMapRaised(d_, w_);
    XSync(d_, False);
    fil_ = std::thread([this] { servir(); });
  }
  ~CiblePair() {
    arret_ = true;
    fil_.join();
    XCloseDisplay(d_);
  }
  // Positions answered so far.
  int positions() const { return positions_; }
  std::vector<std::string> recus() {
    std::lock_guard l(m_);
    return recus_;
  }

 private:
  void servir() {
    // Atoms named here, not taken from our code: the peer checks the names our drag uses.
    const Atom position = atome(d_, "XdndPosition"), status = atome(d_, "XdndStatus"), drop = atome(d_, "XdndDrop"),
               finished = atome(d_, "XdndFinished"), copie = atome(d_, "XdndActionCopy"), uri = atome(d_, "text/uri-list"),
               selection = atome(d_, "XdndSelection"), prop = atome(d_, "RECU");
    Window source = None;
    while (!arret_) {
      while (XPending(d_)) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type == ClientMessage && e.xclient.message_type == position) {
          source = static_cast<Window>(e.xclient.data.l[0]);
          envoyer(d_, source, source, status, static_cast<long>(w_), 1, 0, 0, static_cast<long>(copie));
          ++positions_;
        } else if (e.type == ClientMessage && e.xclient.message_type == drop) {
          XConvertSelection(d_, selection, uri, prop, w_, static_cast<Time>(e.xclient.data.l[2]));
          XFlush(d_);
        } else if (e.type == SelectionNotify && e.xselection.property != None) {
          Atom type = None;
          int format = 0;
          unsigned long n = 0, reste = 0;
          unsigned char* v = nullptr;
          XGetWindowProperty(d_, w_, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n, &reste, &v);
          if (v) {
            std::lock_guard l(m_);
            recus_.emplace_back(reinterpret_cast<char*>(v), n);
            XFree(v);
          }
          envoyer(d_, source, source, finished, static_cast<long>(w_), 1, static_cast<long>(copie));
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  Display* d_;
  Window w_;
  std::thread fil_;
  std::atomic<bool> arret_{false};
  std::atomic<int> positions_{0};
  std::mutex m_;
  std::vector<std::string> recus_;
};

}  // namespace essai_gui
