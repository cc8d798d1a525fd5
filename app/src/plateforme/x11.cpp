// Connections of our own to the X server, the handlers of protocol errors and of a lost connection
// all the program's connections share, and the small helpers every X11 service uses.
#include "plateforme/x11.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <X11/Xatom.h>

#include "plateforme/erreurs_x11.hpp"

namespace kestrani::plateforme {

namespace {

std::atomic<Display*> g_survivante{nullptr};
std::atomic<void (*)()> g_reveil{nullptr};
std::atomic<bool> g_perdue{false};

// How long a thread whose own connection found the loss waits for the toolkit's thread to end the
// program: that connection was closed by the server too, and its loop finds it at once, unless it
// is stuck.
constexpr auto ATTENTE_DE_LA_FIN = std::chrono::seconds(30);

int sur_la_perte(Display* d) {
  g_perdue = true;
  Display* survivante = g_survivante.load();
  // Xlib's exit handler follows, which ends the program.
  if (!survivante) return 0;
  // The surviving connection's own follows (survivre_a_la_perte), which wakes its thread.
  if (d == survivante) return 0;
  g_reveil.load()();
  std::this_thread::sleep_for(ATTENTE_DE_LA_FIN);
  finir_sans_affichage();
}

}  // namespace

void tolerer_les_erreurs_x11() {
  static std::once_flag installe;
  std::call_once(installe, [] {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSetIOErrorHandler(sur_la_perte);
  });
}

void survivre_a_la_perte(Display* d, void (*reveiller)()) {
  g_reveil = reveiller;
  g_survivante = d;
  // Xlib keeps the connection locked for the end it expects: let go, the other threads' calls on
  // it (a repaint asked from another thread) fail rather than wait for ever. Its thread may be
  // waiting for an event that will never come.
  XSetIOErrorExitHandler(
      d,
      [](Display* perdue, void*) {
        XUnlockDisplay(perdue);
        g_reveil.load()();
      },
      nullptr);
}

bool connexion_x11_perdue() { return g_perdue.load(); }

void finir_sans_affichage() {
  std::fprintf(stderr, "Error: the connection to the display was lost\n");
  std::fflush(stdout);
  ::_exit(1);
}

namespace x11 {

Display* ouvrir() {
  tolerer_les_erreurs_x11();
  XInitThreads();
  return XOpenDisplay(nullptr);
}

void fermer(Display* d) {
  if (d) XCloseDisplay(d);
}

Atom atome(Display* d, const char* nom) { return XInternAtom(d, nom, False); }

Window fenetre_cachee(Display* d) {
  XSetWindowAttributes a{};
  a.event_mask = PropertyChangeMask;
  return XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                       CWEventMask, &a);
}

Time horodatage(Display* d, Window w) {
  const Atom a = atome(d, "KESTRANI_HORODATAGE");
  XChangeProperty(d, w, a, XA_STRING, 8, PropModeAppend, nullptr, 0);
  struct Cible {
    Window w;
    Atom a;
  } cible{w, a};
  XEvent e;
  XIfEvent(
      d, &e,
      [](Display*, XEvent* ev, XPointer p) -> Bool {
        const auto* c = reinterpret_cast<const Cible*>(p);
        return ev->type == PropertyNotify && ev->xproperty.window == c->w && ev->xproperty.atom == c->a;
      },
      reinterpret_cast<XPointer>(&cible));
  return e.xproperty.time;
}

std::vector<unsigned long> Propriete::valeurs() const {
  std::vector<unsigned long> r(octets.size() / 4);
  for (std::size_t i = 0; i < r.size(); ++i) {
    std::uint32_t v;
    std::memcpy(&v, &octets[i * 4], 4);
    r[i] = v;
  }
  return r;
}

std::optional<Propriete> lire_propriete(Display* d, Window w, Atom propriete, bool effacer, long longueur_max) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, reste = 0;
  unsigned char* donnees = nullptr;
  if (XGetWindowProperty(d, w, propriete, 0, longueur_max, effacer ? True : False, AnyPropertyType, &type, &format,
                         &n, &reste, &donnees) != Success)
    return std::nullopt;
  Propriete p;
  p.type = type;
  p.format = format;
  if (donnees) {
    // Xlib hands format 16 and 32 items as shorts and longs: bring them to 16 and 32 bits.
    if (format == 8) {
      p.octets.assign(donnees, donnees + n);
    } else if (format == 16) {
      const auto* v = reinterpret_cast<const short*>(donnees);
      for (unsigned long i = 0; i < n; ++i) {
        std::uint16_t x = static_cast<std::uint16_t>(v[i]);
        p.octets.insert(p.octets.end(), reinterpret_cast<unsigned char*>(&x), reinterpret_cast<unsigned char*>(&x) + 2);
      }
    } else if (format == 32) {
      const auto* v = reinterpret_cast<const long*>(donnees);
      for (unsigned long i = 0; i < n; ++i) {
        std::uint32_t x = static_cast<std::uint32_t>(v[i]);
        p.octets.insert(p.octets.end(), reinterpret_cast<unsigned char*>(&x), reinterpret_cast<unsigned char*>(&x) + 4);
      }
    }
    XFree(donnees);
  }
  if (type == None) return std::nullopt;
  return p;
}

Atom propriete_de_reponse(const XSelectionRequestEvent& r) { return r.property == None ? r.target : r.property; }

void annoncer_reponse(Display* d, const XSelectionRequestEvent& r, Atom propriete) {
  XSelectionEvent rep{};
  rep.type = SelectionNotify;
  rep.requestor = r.requestor;
  rep.selection = r.selection;
  rep.target = r.target;
  rep.time = r.time;
  rep.property = propriete;
  XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&rep));
  XFlush(d);
}

bool attendre(Display* d, XEvent& e, const std::function<bool(const XEvent&)>& voulu, Horloge::time_point limite,
              const std::function<void(XEvent&)>& autre) {
  for (;;) {
    while (XPending(d)) {
      XNextEvent(d, &e);
      if (voulu(e)) return true;
      if (autre) autre(e);
    }
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Horloge::now()).count();
    if (reste <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<long long>(reste, INT_MAX)));
  }
}

}  // namespace x11

}  // namespace kestrani::plateforme
