// What the display benchmarks need to run the real program and watch it from outside: the
// notification area's watcher on the private session bus, kestrani started with a library and a
// configuration of its own, an X client that types, points, reads pixels and sees the program's
// windows come and go, and the statistics of a series of measures.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "configuration.hpp"
#include "observateur_essai.hpp"
#include "outils_gui.hpp"

// Xlib's macros (None, Status, Relative...) come after every name they would clash with.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "x11_essai.hpp"

extern char** environ;

namespace banc {

using Horloge = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline double ms(Horloge::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The notification area's watcher: kestrani registers its icon with it, so closing the home
// window leaves the program in the tray.
class Observateur : public essai_gui::ObservateurDeNotification {
 public:
  int inscriptions() { return static_cast<int>(inscrits().size()); }
};

// kestrani with a library and a configuration (manual updates) of its own, the environment
// variables given ("NAME=value") and the arguments given after the program's own; stopped at the
// end.
class Kestrani {
 public:
  Kestrani(const std::string& exe, const std::filesystem::path& dossier, bool factice, bool avec_bus,
           const std::vector<std::string>& en_plus = {}, const std::vector<std::string>& arguments = {}) {
    std::filesystem::remove_all(dossier);
    std::filesystem::create_directories(dossier / "bibliotheque");
    coeur::Configuration c = coeur::configuration_par_defaut();
    c.langue = "en";
    c.mise_a_jour = coeur::ModeDeMiseAJour::manuelle;
    std::ofstream(dossier / "configuration.json") << coeur::ecrire_configuration(c);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.starts_with("KESTRANI_") || v.starts_with("LANGUAGE=") || (!avec_bus && v.starts_with("DBUS_SESSION")))
        continue;
      env.push_back(v);
    }
    // A library given among the variables takes the place of the empty one.
    if (std::none_of(en_plus.begin(), en_plus.end(), [](const std::string& v) { return v.starts_with("KESTRANI_BIBLIOTHEQUE="); }))
      env.push_back("KESTRANI_BIBLIOTHEQUE=" + (dossier / "bibliotheque").string());
    env.push_back("KESTRANI_CONFIGURATION=" + (dossier / "configuration.json").string());
    if (!avec_bus) env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dossier / "pas-de-bus").string());
    env.insert(env.end(), en_plus.begin(), en_plus.end());
    std::vector<std::string> args{exe};
    if (factice) args.push_back("--factice");
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> a, e;
    for (auto& s : args) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : env) e.push_back(s.data());
    e.push_back(nullptr);
    if (posix_spawn(&pid_, a[0], nullptr, nullptr, a.data(), e.data()) != 0) pid_ = -1;
  }
  ~Kestrani() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool lance() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

struct Couleur {
  int r = 0, g = 0, b = 0;
};

// What the program's windows do on the display, as this client sees them.
class Ecran {
 public:
  Ecran() : d_(XOpenDisplay(nullptr)) {
    if (!d_) return;
    // A window may go between an event and the question about it: nothing to stop for.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    racine_ = DefaultRootWindow(d_);
    XSelectInput(d_, racine_, SubstructureNotifyMask);
    touche_impr_ = XKeysymToKeycode(d_, XK_Print);
    touche_echap_ = XKeysymToKeycode(d_, XK_Escape);
  }
  ~Ecran() {
    if (d_) XCloseDisplay(d_);
  }
  bool ouvert() const { return d_ != nullptr; }
  Display* d() const { return d_; }

  void taper(KeyCode k) {
    XTestFakeKeyEvent(d_, k, True, CurrentTime);
    XTestFakeKeyEvent(d_, k, False, CurrentTime);
    XFlush(d_);
  }
  void impr_ecran() { taper(touche_impr_); }
  void echap() { taper(touche_echap_); }
  void pointer(int x, int y) {
    XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    XSync(d_, False);
  }
  void bouton(bool bas) {
    XTestFakeButtonEvent(d_, 1, bas ? True : False, CurrentTime);
    XSync(d_, False);
  }

  Couleur pixel(int x, int y) {
    Couleur c;
    if (XImage* i = XGetImage(d_, racine_, x, y, 1, 1, AllPlanes, ZPixmap)) {
      const unsigned long p = XGetPixel(i, 0, 0);
      c = {static_cast<int>(p >> 16 & 0xff), static_cast<int>(p >> 8 & 0xff), static_cast<int>(p & 0xff)};
      XDestroyImage(i);
    }
    return c;
  }

  // The pixels of a rectangle of the screen, 0xRRGGBB row after row (empty when it cannot be read).
  std::vector<std::uint32_t> zone(int x, int y, int largeur, int hauteur) {
    std::vector<std::uint32_t> p;
    if (XImage* i = XGetImage(d_, racine_, x, y, static_cast<unsigned>(largeur), static_cast<unsigned>(hauteur), AllPlanes,
                              ZPixmap)) {
      for (int l = 0; l < hauteur; ++l)
        for (int c = 0; c < largeur; ++c) p.push_back(static_cast<std::uint32_t>(XGetPixel(i, c, l) & 0xffffff));
      XDestroyImage(i);
    }
    return p;
  }

  std::string titre(Window w) {
    char* nom = nullptr;
    std::string t;
    if (XFetchName(d_, w, &nom) && nom) {
      t = nom;
      XFree(nom);
    }
    return t;
  }

  // Reads the events waiting: windows created, mapped and unmapped, with the time each was seen.
  struct Vu {
    std::optional<Horloge::time_point> creation;  // the first window the program created
    std::optional<Horloge::time_point> carte;     // the overlay of the first screen mapped
    bool accueil_montre = false;
    bool accueil_cache = false;
    bool calque_parti = false;
    std::optional<Horloge::time_point> ecran_couvert;  // a window as large as the screen mapped
  };
  void lire(Vu& vu) {
    while (XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      const auto t = Horloge::now();
      if (e.type == CreateNotify && !vu.creation) vu.creation = t;
      if (e.type == MapNotify) {
        const std::string nom = titre(e.xmap.window);
        if (nom == "kestrani-selection-0" && !vu.carte) {
          vu.carte = t;
          calque_ = e.xmap.window;
        }
        if (nom == "Kestrani") vu.accueil_montre = true;
        XWindowAttributes a{};
        if (!vu.ecran_couvert && XGetWindowAttributes(d_, e.xmap.window, &a) && a.width >= DisplayWidth(d_, 0) &&
            a.height >= DisplayHeight(d_, 0))
          vu.ecran_couvert = t;
      }
      if (e.type == UnmapNotify || e.type == DestroyNotify) {
        const Window w = e.type == UnmapNotify ? e.xunmap.window : e.xdestroywindow.window;
        if (w == calque_) vu.calque_parti = true;
        else if (titre(w) == "Kestrani") vu.accueil_cache = true;
      }
    }
  }

  bool attendre(Vu& vu, const std::function<bool(const Vu&)>& fini, Horloge::duration max) {
    const auto limite = Horloge::now() + max;
    for (;;) {
      lire(vu);
      if (fini(vu)) return true;
      if (Horloge::now() >= limite) return false;
      std::this_thread::sleep_for(200us);
    }
  }

  // The home window by its title, when it is mapped.
  std::optional<Window> accueil() {
    Window r = 0, parent = 0, *enfants = nullptr;
    unsigned n = 0;
    std::optional<Window> trouvee;
    if (XQueryTree(d_, racine_, &r, &parent, &enfants, &n)) {
      for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a{};
        if (titre(enfants[i]) == "Kestrani" && XGetWindowAttributes(d_, enfants[i], &a) && a.map_state == IsViewable)
          trouvee = enfants[i];
      }
      if (enfants) XFree(enfants);
    }
    return trouvee;
  }

  void fermer(Window w) { essai_gui::demander_fermeture(d_, w); }

 private:
  Display* d_ = nullptr;
  Window racine_ = 0;
  Window calque_ = 0;
  KeyCode touche_impr_ = 0, touche_echap_ = 0;
};

// The editor's window: the program's window on screen other than the popup or the home window
// (its title is not read: the window manager's name may not hold its UTF-8 title).
inline std::optional<Window> fenetre_de_l_editeur(Ecran& x) {
  Display* d = x.d();
  Window racine = 0, parent = 0, *enfants = nullptr;
  unsigned n = 0;
  std::optional<Window> trouvee;
  if (XQueryTree(d, DefaultRootWindow(d), &racine, &parent, &enfants, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a{};
      XClassHint classe{};
      if (!XGetWindowAttributes(d, enfants[i], &a) || a.map_state != IsViewable || x.titre(enfants[i]) == "Kestrani" ||
          !XGetClassHint(d, enfants[i], &classe))
        continue;
      if (classe.res_class && std::string(classe.res_class) == "kestrani") trouvee = enfants[i];
      if (classe.res_name) XFree(classe.res_name);
      if (classe.res_class) XFree(classe.res_class);
    }
    if (enfants) XFree(enfants);
  }
  return trouvee;
}

// The place on screen of the widget a window of the program drew last with that label (or a
// label starting with it).
inline std::optional<std::pair<int, int>> widget(const std::filesystem::path& releve, const std::string& fenetre,
                                          const std::string& libelle) {
  const essai_gui::Releve r = essai_gui::lire_releve(releve);
  for (const std::string& ligne : r.widgets) {
    const essai_gui::WidgetDuReleve w = essai_gui::lire_widget(ligne, true);
    if (w.fenetre == fenetre && w.libelle.starts_with(libelle) && w.actif == "1")
      return std::pair{static_cast<int>(r.entier("x " + fenetre, 0)) + w.rect.cx(),
                       static_cast<int>(r.entier("y " + fenetre, 0)) + w.rect.cy()};
  }
  return std::nullopt;
}

// A kestrani just started, left resident in the tray as after a login: its home window shown, its
// icon registered with the watcher (which held `avant` icons before), then the home window closed.
// Says why on stderr, after `banc`, when one never comes.
inline bool laisser_au_repos(Ecran& x, Ecran::Vu& vu, Observateur& observateur, int avant, const char* banc) {
  if (!x.attendre(vu, [&](const Ecran::Vu&) { return x.accueil().has_value(); }, 20s)) {
    std::fprintf(stderr, "%s: the home window never came\n", banc);
    return false;
  }
  const auto limite = Horloge::now() + 10s;
  while (observateur.inscriptions() == avant && Horloge::now() < limite) std::this_thread::sleep_for(10ms);
  if (observateur.inscriptions() == avant) {
    std::fprintf(stderr, "%s: no tray icon (is there a session bus?)\n", banc);
    return false;
  }
  std::this_thread::sleep_for(300ms);
  x.fermer(*x.accueil());
  x.attendre(vu, [&](const Ecran::Vu&) { return !x.accueil(); }, 5s);
  std::this_thread::sleep_for(500ms);
  return true;
}

inline double mediane(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
inline double ecart_type(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m += x;
  m /= static_cast<double>(v.size());
  double s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / static_cast<double>(v.size()));
}

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg writes them.
inline std::string charge() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace banc
