// The capture road's latency, seen from outside the program as the user sees it: an X client
// sends Print Screen (XTEST) and stamps the moment; then the first overlay window the program
// creates, its MapNotify, and the first paint of the frozen image in it (a probe pixel of the
// desktop turns to its dimmed colour). Run by scripts/banc-route under a private Xvfb of
// 3840 × 2160 and a private session bus, where this program also plays the notification area's
// watcher so that kestrani stays resident in the tray with no window shown.
//
//   banc_route <kestrani> [repetitions]
//
// Three cases: the X11 source from the tray (the capture starts at once), the simulated source
// from the tray, and the X11 source from the home window (hidden first, then the 250 ms wait).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bureau_x11.hpp"
#include "capture/factice.hpp"
#include "configuration.hpp"
#include "plateforme/connexion_xcb.hpp"

// Xlib's macros (None, Status, Relative...) come after every name they would clash with.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

using Horloge = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms(Horloge::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The notification area's watcher: kestrani registers its icon with it, so closing the home
// window leaves the program in the tray.
class Observateur {
 public:
  Observateur() {
    if (sd_bus_open_user(&bus_) < 0) return;
    sd_bus_add_object_vtable(bus_, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", TABLE, this);
    sd_bus_request_name(bus_, "org.kde.StatusNotifierWatcher", 0);
    fil_ = std::thread([this] {
      while (!arret_) {
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        sd_bus_wait(bus_, 20'000);
      }
    });
  }
  ~Observateur() {
    arret_ = true;
    if (fil_.joinable()) fil_.join();
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  int inscriptions() const { return inscriptions_; }

 private:
  static int inscrire(sd_bus_message* m, void* donnees, sd_bus_error*) {
    auto* o = static_cast<Observateur*>(donnees);
    const char* service = nullptr;
    if (int r = sd_bus_message_read(m, "s", &service); r < 0) return r;
    ++o->inscriptions_;
    sd_bus_emit_signal(o->bus_, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                       "StatusNotifierItemRegistered", "s", service);
    return sd_bus_reply_method_return(m, "");
  }
  static int hote(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }
  static int vrai(sd_bus*, const char*, const char*, const char*, sd_bus_message* rep, void*, sd_bus_error*) {
    return sd_bus_message_append(rep, "b", 1);
  }
  static constexpr sd_bus_vtable TABLE[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", inscrire, 0),
      SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", hote, 0),
      SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", vrai, 0, 0),
      SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
      SD_BUS_VTABLE_END,
  };
  sd_bus* bus_ = nullptr;
  std::thread fil_;
  std::atomic<bool> arret_{false};
  std::atomic<int> inscriptions_{0};
};

// kestrani with a library and a configuration (manual updates) of its own; stopped at the end.
class Kestrani {
 public:
  Kestrani(const std::string& exe, const std::filesystem::path& dossier, bool factice, bool avec_bus) {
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
    env.push_back("KESTRANI_BIBLIOTHEQUE=" + (dossier / "bibliotheque").string());
    env.push_back("KESTRANI_CONFIGURATION=" + (dossier / "configuration.json").string());
    if (!avec_bus) env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dossier / "pas-de-bus").string());
    std::vector<std::string> args{exe};
    if (factice) args.push_back("--factice");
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

  Couleur pixel(int x, int y) {
    Couleur c;
    if (XImage* i = XGetImage(d_, racine_, x, y, 1, 1, AllPlanes, ZPixmap)) {
      const unsigned long p = XGetPixel(i, 0, 0);
      c = {static_cast<int>(p >> 16 & 0xff), static_cast<int>(p >> 8 & 0xff), static_cast<int>(p & 0xff)};
      XDestroyImage(i);
    }
    return c;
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

  void fermer(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, w, False, NoEventMask, &e);
    XFlush(d_);
  }

 private:
  Display* d_ = nullptr;
  Window racine_ = 0;
  Window calque_ = 0;
  KeyCode touche_impr_ = 0, touche_echap_ = 0;
};

struct Mesure {
  double creation = 0, carte = 0, peinte = 0;
};

// One capture: Print sent, the overlay created, mapped and painted (the probe turns to its
// dimmed colour), then Escape until the overlay goes.
std::optional<Mesure> une_capture(Ecran& x, int px, int py, Couleur attendue) {
  Ecran::Vu vu;
  x.lire(vu);
  vu = {};
  const auto t0 = Horloge::now();
  x.impr_ecran();
  if (!x.attendre(vu, [](const Ecran::Vu& v) { return v.carte.has_value(); }, 10s)) return std::nullopt;
  std::optional<Horloge::time_point> peinte;
  const auto limite = Horloge::now() + 5s;
  while (!peinte && Horloge::now() < limite) {
    const Couleur c = x.pixel(px, py);
    if (std::abs(c.r - attendue.r) <= 3 && std::abs(c.g - attendue.g) <= 3 && std::abs(c.b - attendue.b) <= 3)
      peinte = Horloge::now();
    else
      std::this_thread::sleep_for(100us);
  }
  if (!peinte) return std::nullopt;
  Mesure m{vu.creation ? ms(*vu.creation - t0) : NAN, ms(*vu.carte - t0), ms(*peinte - t0)};
  // The overlay takes the keyboard on its second frame: Escape until it goes.
  for (int essai = 0; essai < 20 && !vu.calque_parti; ++essai) {
    std::this_thread::sleep_for(essai == 0 ? 150ms : 300ms);
    x.echap();
    x.attendre(vu, [](const Ecran::Vu& v) { return v.calque_parti; }, 500ms);
  }
  return m;
}

double mediane(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
double ecart_type(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m += x;
  m /= static_cast<double>(v.size());
  double s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / static_cast<double>(v.size()));
}

void rapporter(const char* cas, const std::vector<Mesure>& mesures) {
  if (mesures.empty()) {
    std::printf("%-52s no measure\n", cas);
    return;
  }
  std::vector<double> c, k, p;
  for (const Mesure& m : mesures) c.push_back(m.creation), k.push_back(m.carte), p.push_back(m.peinte);
  auto ligne = [&](const char* etape, std::vector<double> v) {
    std::printf("  %-28s median %7.1f ms  min %7.1f  max %7.1f  std dev %6.1f\n", etape, mediane(v),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), ecart_type(v));
  };
  std::printf("%s (%zu captures)\n", cas, mesures.size());
  ligne("key -> overlay window made", c);
  ligne("key -> overlay mapped", k);
  ligne("key -> frozen image on screen", p);
}

// Dimmed by the overlay's black veil at alpha 36.
Couleur voilee(Couleur c) {
  auto v = [](int x) { return static_cast<int>(std::lround(x * (255.0 - 36.0) / 255.0)); };
  return {v(c.r), v(c.g), v(c.b)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: banc_route <kestrani> [repetitions]\n");
    return 2;
  }
  const std::string exe = argv[1];
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 15;
  auto xcb = kestrani::plateforme::connecter_xcb();
  Ecran x;
  if (!xcb || !x.ouvert()) {
    std::fprintf(stderr, "banc_route: no display\n");
    return 1;
  }
  banc::poser_le_bureau(xcb->c, xcb->ecran);
  // A red window for the probe, away from the mode bar, the pointer and the magnifier.
  const int sx = 3200, sy = 1800;
  banc::fenetre_de_couleur(xcb->c, xcb->ecran, 3100, 1700, 200, 200, 0xff0000);
  kestrani::plateforme::synchroniser_xcb(xcb->c);
  Observateur observateur;
  const auto dossier = std::filesystem::temp_directory_path() / ("kestrani-banc-route-" + std::to_string(getpid()));
  std::printf("%d x %d display, %d captures per case\n\n", DisplayWidth(x.d(), 0), DisplayHeight(x.d(), 0),
              repetitions);

  // The simulated first screen's test card under the probe of that case.
  const int fx = 950, fy = 650;
  const coeur::ImageRvba mire = kestrani::dessiner_mire(1280, 720, {70, 110, 180});
  const std::uint8_t* m = &mire.pixels[(std::size_t{fy} * 1280 + fx) * 4];
  const Couleur sous_la_mire{m[0], m[1], m[2]};

  struct Cas {
    const char* nom;
    bool factice;
    bool zone_de_notification;
    int px, py;
    Couleur dessous;
  };
  const Cas cas[] = {
      {"X11 source, resident in the tray (capture at once)", false, true, sx, sy, {255, 0, 0}},
      {"simulated source, resident in the tray", true, true, fx, fy, sous_la_mire},
      {"X11 source, from the home window (hidden, then 250 ms)", false, false, sx, sy, {255, 0, 0}},
  };
  for (const Cas& c : cas) {
    const int avant = observateur.inscriptions();
    Kestrani k(exe, dossier, c.factice, c.zone_de_notification);
    if (!k.lance()) return 1;
    Ecran::Vu vu;
    if (!x.attendre(vu, [&](const Ecran::Vu&) { return x.accueil().has_value(); }, 20s)) {
      std::fprintf(stderr, "banc_route: the home window never came\n");
      return 1;
    }
    if (c.zone_de_notification) {
      const auto limite = Horloge::now() + 10s;
      while (observateur.inscriptions() == avant && Horloge::now() < limite) std::this_thread::sleep_for(10ms);
      if (observateur.inscriptions() == avant) {
        std::fprintf(stderr, "banc_route: no tray icon (is there a session bus?)\n");
        return 1;
      }
      std::this_thread::sleep_for(300ms);
      x.fermer(*x.accueil());
      x.attendre(vu, [&](const Ecran::Vu&) { return !x.accueil(); }, 5s);
    }
    std::this_thread::sleep_for(500ms);
    std::vector<Mesure> mesures;
    std::optional<Mesure> premiere;
    for (int i = 0; i < repetitions + 1; ++i) {
      x.pointer(100, 100);
      std::this_thread::sleep_for(300ms);
      std::optional<Mesure> mesure = une_capture(x, c.px, c.py, voilee(c.dessous));
      if (!mesure) {
        std::fprintf(stderr, "banc_route: %s: no overlay painted\n", c.nom);
        break;
      }
      // The first capture of a run also pays for what the program makes once: reported apart.
      if (i == 0) premiere = mesure;
      else mesures.push_back(*mesure);
      if (!c.zone_de_notification)
        x.attendre(vu, [&](const Ecran::Vu&) { return x.accueil().has_value(); }, 5s);
    }
    rapporter(c.nom, mesures);
    if (premiere)
      std::printf("  %-28s made %7.1f ms, mapped %7.1f, on screen %7.1f\n\n", "the run's first capture",
                  premiere->creation, premiere->carte, premiere->peinte);
  }
  std::filesystem::remove_all(dossier);
  return 0;
}
