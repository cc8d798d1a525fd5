// What the GUI tests ask the X server directly, without going through the program: the
// top-level windows with their titles and geometry, a text property or a list of 32-bit values,
// the window manager's close request (WM_DELETE_WINDOW) sent to a window, a window destroyed,
// unmapped or minimized and another desktop shown as another program would, a window's program
// pinged as a window manager pings it, and whether another client holds the keyboard.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../attente.hpp"

namespace essai_gui {

// A client message of 32-bit data about window `w`, sent to `destinataire` for the clients that
// select `masque` there (none: to its owner).
inline void envoyer_message(Display* d, Window destinataire, Window w, Atom type, std::initializer_list<long> donnees,
                            long masque = NoEventMask) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  std::copy(donnees.begin(), donnees.end(), e.xclient.data.l);
  XSendEvent(d, destinataire, False, masque, &e);
}

// What the window manager sends when the user closes a window from its title bar, on any
// connection (the display benchmarks have their own).
inline void demander_fermeture(Display* d, Window w) {
  envoyer_message(d, w, w, XInternAtom(d, "WM_PROTOCOLS", False),
                  {static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False)), CurrentTime});
  XFlush(d);
}

struct FenetreX11 {
  Window id = 0;
  std::string titre;
  int x = 0, y = 0;  // the inner top-left corner on screen
  int largeur = 0, hauteur = 0;
  bool visible = false;
};

// One connection to the display named by DISPLAY, closed with the object.
class ConnexionX11 {
 public:
  // A loaded server may refuse a connection for a moment: tried again for a few seconds.
  ConnexionX11() {
    for (int essai = 0; essai < 100 && !d_; ++essai) {
      d_ = XOpenDisplay(nullptr);
      if (!d_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~ConnexionX11() {
    if (d_) XCloseDisplay(d_);
  }
  ConnexionX11(const ConnexionX11&) = delete;
  ConnexionX11& operator=(const ConnexionX11&) = delete;
  bool ouverte() const { return d_ != nullptr; }

  // A text property (UTF8_STRING or STRING) of a window; none when it has none.
  std::optional<std::string> propriete(Window w, const char* nom) const {
    return lire(w, nom, [](int format, const unsigned char* donnees, unsigned long n) -> std::optional<std::string> {
      if (format != 8) return std::nullopt;
      return std::string(reinterpret_cast<const char*>(donnees), n);
    });
  }

  // A property of 32-bit values (cardinals, atoms, hints) of a window; none when it has none.
  std::optional<std::vector<long>> valeurs(Window w, const char* nom) const {
    return lire(w, nom, [](int format, const unsigned char* donnees, unsigned long n) -> std::optional<std::vector<long>> {
      if (format != 32) return std::nullopt;
      const long* v = reinterpret_cast<const long*>(donnees);
      return std::vector<long>(v, v + n);
    });
  }

  Atom atome(const char* nom) const { return XInternAtom(d_, nom, False); }

  // The top-level windows in stacking order (bottom first), with their titles. Under a window
  // manager, a window lies in the frame it was given: the frame's place in the order is its own.
  std::vector<FenetreX11> fenetres() const {
    std::vector<FenetreX11> liste;
    ajouter_les_titrees(DefaultRootWindow(d_), liste, 0);
    return liste;
  }

  // The first top-level window with exactly this title.
  std::optional<FenetreX11> fenetre(const std::string& titre) const {
    for (const FenetreX11& f : fenetres())
      if (f.titre == titre) return f;
    return std::nullopt;
  }

  // What the window manager sends when the user closes a window from its title bar.
  void demander_fermeture(Window w) const { essai_gui::demander_fermeture(d_, w); }

  // The window destroyed from this connection, as a session tool or a window manager gone wrong
  // destroys another program's window.
  void detruire(Window w) const {
    XDestroyWindow(d_, w);
    XSync(d_, False);
  }

  // The window taken off the screen from this connection, as `xdotool windowunmap` does.
  void retirer(Window w) const {
    XUnmapWindow(d_, w);
    XSync(d_, False);
  }

  // The window manager asked to minimize the window, as a pager or `xdotool windowminimize` asks.
  void minimiser(Window w) const {
    XIconifyWindow(d_, w, DefaultScreen(d_));
    XSync(d_, False);
  }

  Window racine() const { return DefaultRootWindow(d_); }

  // The window manager asked to show desktop n (from 0), as a pager or `wmctrl -s` asks.
  void aller_au_bureau(long n) const {
    envoyer_message(d_, racine(), racine(), atome("_NET_CURRENT_DESKTOP"), {n, CurrentTime},
                    SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(d_, False);
  }

  // The window's program answered the window manager's ping (_NET_WM_PING): it has read every event
  // that came for the window before the ping. False when no answer comes within the time limit.
  bool attendre_la_reponse_au_ping(Window w) const {
    const Atom protocoles = atome("WM_PROTOCOLS"), ping = atome("_NET_WM_PING");
    // The answer goes to the root window, to whoever follows its children.
    XSelectInput(d_, racine(), SubstructureNotifyMask);
    envoyer_message(d_, w, w, protocoles, {static_cast<long>(ping), CurrentTime, static_cast<long>(w)});
    XFlush(d_);
    return attendre_que([&] {
      while (XPending(d_)) {
        XEvent r;
        XNextEvent(d_, &r);
        if (r.type == ClientMessage && r.xclient.message_type == protocoles &&
            r.xclient.data.l[0] == static_cast<long>(ping) && r.xclient.data.l[2] == static_cast<long>(w))
          return true;
      }
      return false;
    });
  }

  // Whether no other client holds the keyboard: this connection can hold it (and lets it go at once).
  bool clavier_libre() const {
    const bool libre = XGrabKeyboard(d_, racine(), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    if (libre) XUngrabKeyboard(d_, CurrentTime);
    XSync(d_, False);
    return libre;
  }

 private:
  // A property of a window as the server hands it (its format, its items and their count) to
  // `prendre`; none when the window has no such property.
  template <class Prendre>
  auto lire(Window w, const char* nom, Prendre prendre) const -> decltype(prendre(0, nullptr, 0ul)) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, reste = 0;
    unsigned char* donnees = nullptr;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, nom, False), 0, 4096, False, AnyPropertyType, &type, &format, &n,
                           &reste, &donnees) != Success || !donnees)
      return std::nullopt;
    auto valeur = prendre(format, donnees, n);
    XFree(donnees);
    return valeur;
  }

  // The children of `parent` with a title, in stacking order; within the others (frames), theirs,
  // a few levels down. A frame may have a title of its own (icewm names its frames and what they
  // hold): a titled window that holds others while no window manager manages it (it has no
  // WM_STATE) is a frame too.
  void ajouter_les_titrees(Window parent, std::vector<FenetreX11>& liste, int profondeur) const {
    Window racine = 0, grand_parent = 0, *enfants = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d_, parent, &racine, &grand_parent, &enfants, &n)) return;
    for (unsigned i = 0; i < n; ++i) {
      FenetreX11 f;
      f.id = enfants[i];
      auto titre = propriete(f.id, "_NET_WM_NAME");
      if (!titre) titre = propriete(f.id, "WM_NAME");
      if (!titre || (!valeurs(f.id, "WM_STATE") && a_des_enfants(f.id))) {
        if (profondeur < 3) ajouter_les_titrees(f.id, liste, profondeur + 1);
        continue;
      }
      f.titre = *titre;
      XWindowAttributes a{};
      if (!XGetWindowAttributes(d_, f.id, &a)) continue;
      Window enfant = 0;
      XTranslateCoordinates(d_, f.id, racine, 0, 0, &f.x, &f.y, &enfant);
      f.largeur = a.width;
      f.hauteur = a.height;
      f.visible = a.map_state == IsViewable;
      liste.push_back(f);
    }
    if (enfants) XFree(enfants);
  }

  bool a_des_enfants(Window w) const {
    Window racine = 0, parent = 0, *enfants = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d_, w, &racine, &parent, &enfants, &n)) return false;
    if (enfants) XFree(enfants);
    return n > 0;
  }

  Display* d_ = nullptr;
};

}  // namespace essai_gui
