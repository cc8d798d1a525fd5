// A small XDND drag source written on Xlib for tests: it offers files as a uri list to a window
// (or to the proxy the window names), moves over it, leaves or drops, and serves the selection the
// target asks for on a drop, as a file manager does when files are dragged out of it.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cible_xdnd.hpp"
#include "plateforme/uri.hpp"

namespace essai_gui {

class SourceXdnd {
 public:
  explicit SourceXdnd(std::vector<std::string> chemins) {
    d_ = XOpenDisplay(nullptr);
    if (!d_) return;
    for (const std::string& c : chemins) liste_ += kestrani::plateforme::uri_de_fichier(c) + "\r\n";
    source_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d_, essai_gui::atome(d_, "XdndSelection"), source_, CurrentTime);
    XSync(d_, False);
  }
  ~SourceXdnd() {
    if (!d_) return;
    XDestroyWindow(d_, source_);
    XCloseDisplay(d_);
  }
  SourceXdnd(const SourceXdnd&) = delete;
  SourceXdnd& operator=(const SourceXdnd&) = delete;

  bool ouverte() const { return d_ != nullptr; }

  // Enters `fenetre` offering `type` (the uri list unless said) and moves to the screen point
  // (x, y); the target's status, none when it did not answer within 10 seconds.
  std::optional<XClientMessageEvent> survoler(Window fenetre, int x, int y, const char* type = "text/uri-list") {
    envoyer(fenetre, atome("XdndEnter"), static_cast<long>(source_), 5L << 24, static_cast<long>(atome(type)));
    envoyer(fenetre, atome("XdndPosition"), static_cast<long>(source_), 0, (static_cast<long>(x) << 16) | y, CurrentTime,
            static_cast<long>(atome("XdndActionCopy")));
    return attendre(atome("XdndStatus"));
  }
  void quitter(Window fenetre) { envoyer(fenetre, atome("XdndLeave"), static_cast<long>(source_)); }
  // Drops where the last move left the pointer and serves the list; the target's finish message.
  std::optional<XClientMessageEvent> deposer(Window fenetre) {
    envoyer(fenetre, atome("XdndDrop"), static_cast<long>(source_), 0, CurrentTime);
    return attendre(atome("XdndFinished"));
  }

 private:
  Atom atome(const char* nom) const { return essai_gui::atome(d_, nom); }

  // Messages go to the proxy the window names, if any, about the window itself.
  void envoyer(Window fenetre, Atom type, long l0, long l1 = 0, long l2 = 0, long l3 = 0, long l4 = 0) {
    Window destinataire = fenetre;
    Atom t = None;
    int format = 0;
    unsigned long n = 0, reste = 0;
    unsigned char* v = nullptr;
    if (XGetWindowProperty(d_, fenetre, atome("XdndProxy"), 0, 1, False, XA_WINDOW, &t, &format, &n, &reste, &v) ==
            Success &&
        v) {
      if (format == 32 && n == 1) destinataire = static_cast<Window>(*reinterpret_cast<unsigned long*>(v));
      XFree(v);
    }
    essai_gui::envoyer(d_, destinataire, fenetre, type, l0, l1, l2, l3, l4);
  }

  // Waits for a message of that type, answering the target's requests for the list meanwhile.
  std::optional<XClientMessageEvent> attendre(Atom type) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limite) {
      while (XPending(d_)) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type == ClientMessage && e.xclient.message_type == type) return e.xclient;
        if (e.type == SelectionRequest) servir(e.xselectionrequest);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  void servir(const XSelectionRequestEvent& r) {
    XSelectionEvent rep{};
    rep.type = SelectionNotify;
    rep.requestor = r.requestor;
    rep.selection = r.selection;
    rep.target = r.target;
    rep.time = r.time;
    rep.property = r.property;
    XChangeProperty(d_, r.requestor, r.property, atome("text/uri-list"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(liste_.data()), static_cast<int>(liste_.size()));
    XSendEvent(d_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&rep));
    XFlush(d_);
  }

  Display* d_ = nullptr;
  Window source_ = 0;
  std::string liste_;
};

}  // namespace essai_gui
