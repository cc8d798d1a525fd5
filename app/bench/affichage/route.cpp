// The capture road's latency, seen from outside the program as the user sees it: an X client
// sends Print Screen (XTEST) and stamps the moment; then the first overlay window the program
// creates, its MapNotify, and the first paint of the frozen image in it (a probe pixel of the
// desktop turns to its dimmed colour). Run by scripts/banc-route under a private Xvfb of
// 3840 × 2160 and a private session bus, where this program also plays the notification area's
// watcher so that kestrani stays resident in the tray with no window shown.
//
//   banc_route <kestrani> [repetitions] [reference kestrani]
//
// Three cases: the X11 source from the tray (the capture starts at once), the simulated source
// from the tray, and the X11 source from the home window (hidden first, then the 250 ms wait).
// With a reference build (an earlier kestrani), each case runs it too, right after, and reports
// how many times sooner this build shows the frozen image; every case is also put beside the
// 0.55–1.1 s typical screenshot tools take from the key to their overlay at this size.
//
// Then the overlay's frames, over several starts of the program (X11 source, in the tray), each
// start with three captures: the first capture of a run against the next ones (key -> frozen
// image on screen), the key -> the first frame with the mode bar, the crosshair and the
// magnifier, and a drag in the third capture: each move of the pointer timed to the first change
// of the screen around its new place. The same drag is timed in Flameshot ("flameshot gui") and
// ksnip ("ksnip -r") when they are installed, in the same run.
//
//   banc_route <kestrani> [repetitions] [reference kestrani] [starts]
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bureau_x11.hpp"
#include "capture/factice.hpp"
#include "plateforme/connexion_xcb.hpp"
#include "programme_x11.hpp"

// Xlib's macros come after every name they would clash with.
#include <X11/extensions/Xdamage.h>

namespace {

using namespace banc;

struct Mesure {
  double creation = 0, carte = 0, peinte = 0;
  // The program's own steps (KESTRANI_JALONS), each first time after the key, in ms after it.
  std::map<std::string, double> etapes;
  Horloge::time_point t0;  // the key
};

// The program's steps in the order of the road, as it names them; a build that writes none
// shows none.
constexpr const char* ETAPES[] = {"touche", "capture", "segment neuf", "ecran lu", "ecran converti", "ecrans captures",
                                  "fond",   "fond converti", "fond pose", "carte demandee", "image gl", "segment rendu"};

// The first time of each step written to `jalons` between t0 and `fin`.
std::map<std::string, double> lire_les_etapes(const std::filesystem::path& jalons, Horloge::time_point t0,
                                              Horloge::time_point fin) {
  std::map<std::string, double> etapes;
  std::ifstream f(jalons);
  long long ns = 0;
  std::string nom;
  while (f >> ns && std::getline(f >> std::ws, nom)) {
    const Horloge::time_point t{std::chrono::nanoseconds(ns)};
    if (t >= t0 && t <= fin && !etapes.count(nom)) etapes[nom] = ms(t - t0);
  }
  return etapes;
}

// Escape until the overlay goes (it takes the keyboard on its second frame).
void fermer_le_calque(Ecran& x, Ecran::Vu& vu) {
  for (int essai = 0; essai < 20 && !vu.calque_parti; ++essai) {
    std::this_thread::sleep_for(essai == 0 ? 150ms : 300ms);
    x.echap();
    x.attendre(vu, [](const Ecran::Vu& v) { return v.calque_parti; }, 500ms);
  }
}

// One capture: Print sent, the overlay created, mapped and painted (the probe turns to its
// dimmed colour), the overlay left on screen.
std::optional<Mesure> montrer_le_calque(Ecran& x, Ecran::Vu& vu, int px, int py, Couleur attendue,
                                        const std::filesystem::path& jalons) {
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
  return Mesure{vu.creation ? ms(*vu.creation - t0) : NAN, ms(*vu.carte - t0), ms(*peinte - t0),
                lire_les_etapes(jalons, t0, *peinte + 2s), t0};
}

// One capture, then Escape until the overlay goes.
std::optional<Mesure> une_capture(Ecran& x, int px, int py, Couleur attendue, const std::filesystem::path& jalons) {
  Ecran::Vu vu;
  std::optional<Mesure> m = montrer_le_calque(x, vu, px, py, attendue, jalons);
  if (m) fermer_le_calque(x, vu);
  return m;
}


// The median of the frozen image on screen, or none without measures.
std::optional<double> rapporter(const std::string& cas, const std::vector<Mesure>& mesures) {
  if (mesures.empty()) {
    std::printf("%-52s no measure\n", cas.c_str());
    return std::nullopt;
  }
  std::vector<double> c, k, p;
  for (const Mesure& m : mesures) {
    if (!std::isnan(m.creation)) c.push_back(m.creation);
    k.push_back(m.carte);
    p.push_back(m.peinte);
  }
  auto ligne = [&](const char* etape, std::vector<double> v) {
    std::printf("  %-34s median %7.1f ms  min %7.1f  max %7.1f  std dev %6.1f\n", etape, mediane(v),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), ecart_type(v));
  };
  std::printf("%s (%zu captures)\n", cas.c_str(), mesures.size());
  for (const char* etape : ETAPES) {
    std::vector<double> v;
    for (const Mesure& m : mesures)
      if (auto it = m.etapes.find(etape); it != m.etapes.end()) v.push_back(it->second);
    if (!v.empty()) ligne((std::string("key -> program: ") + etape).c_str(), v);
  }
  // Overlays kept ready from start-up make no window at capture time.
  if (c.empty()) std::printf("  %-30s none (the overlays were ready)\n", "key -> overlay window made");
  else ligne("key -> overlay window made", c);
  ligne("key -> overlay mapped", k);
  ligne("key -> frozen image on screen", p);
  const double m = mediane(p);
  std::printf("  %-30s take %.1f× to %.1f× as long (0.55–1.1 s)\n", "typical tools", 550 / m, 1100 / m);
  return m;
}

// Dimmed by the overlay's black veil at alpha 36.
Couleur voilee(Couleur c) {
  auto v = [](int x) { return static_cast<int>(std::lround(x * (255.0 - 36.0) / 255.0)); };
  return {v(c.r), v(c.g), v(c.b)};
}

bool proche(Couleur a, Couleur b, int ecart = 3) {
  return std::abs(a.r - b.r) <= ecart && std::abs(a.g - b.g) <= ecart && std::abs(a.b - b.b) <= ecart;
}

// Where the pointer waits for the key in the cases that watch the overlay's frames: its crosshair
// crosses there and its magnifier lies 24 points right of and below it, 168 points a side; the
// mode bar of the program's default look lies at the top middle of the screen, 24 points down.
constexpr int PX = 1000, PY = 1000;

// The overlay's first frame with the mode bar, the crosshair and the magnifier is on screen: a
// point of each, over the desktop's plain colours, is no longer the frozen image under the veil.
bool cadre_complet(Ecran& x) {
  const Couleur bureau = voilee({0x2d, 0x5a, 0x88}), fenetre_claire = voilee({0xf4, 0xf4, 0xf4});
  return !proche(x.pixel(3500, PY), bureau, 24) && !proche(x.pixel(PX, 1250), bureau, 24) &&
         !proche(x.pixel(PX + 24 + 84, PY + 24 + 84), fenetre_claire, 24) &&
         !proche(x.pixel(DisplayWidth(x.d(), 0) / 2, 26), bureau, 24);
}

// The pointer pressed where it is, then moved down and right `n` times: each move timed from
// the move to the first drawing the server does over the pointer's new place (the selection's
// corner following the pointer, as the user sees it), watched through the damage of the root
// window on a connection of its own; a short rest after each. Escape, then the release.
std::vector<double> glisser(Ecran& x, int x0, int y0, int n) {
  std::vector<double> latences;
  Display* d = XOpenDisplay(nullptr);
  int evenement_dommage = 0, erreur_dommage = 0;
  if (!d || !XDamageQueryExtension(d, &evenement_dommage, &erreur_dommage)) {
    std::fprintf(stderr, "banc_route: the display has no DAMAGE extension\n");
    if (d) XCloseDisplay(d);
    return latences;
  }
  const Damage dommage = XDamageCreate(d, DefaultRootWindow(d), XDamageReportRawRectangles);
  const auto vider = [&] {
    XSync(d, False);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
    }
  };
  x.pointer(x0, y0);
  std::this_thread::sleep_for(100ms);
  x.bouton(true);
  std::this_thread::sleep_for(300ms);
  for (int k = 1; k <= n; ++k) {
    const int px = x0 + k * 37, py = y0 + k * 23;
    vider();
    const auto t0 = Horloge::now();
    x.pointer(px, py);
    while (Horloge::now() - t0 < 3s) {
      if (!XPending(d)) {
        pollfd attente{ConnectionNumber(d), POLLIN, 0};
        poll(&attente, 1, 5);
        continue;
      }
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != evenement_dommage + XDamageNotify) continue;
      const XRectangle& r = reinterpret_cast<const XDamageNotifyEvent&>(e).area;
      if (px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height) {
        latences.push_back(ms(Horloge::now() - t0));
        break;
      }
    }
    std::this_thread::sleep_for(60ms);
  }
  x.echap();
  std::this_thread::sleep_for(200ms);
  x.bouton(false);
  XDamageDestroy(d, dommage);
  XCloseDisplay(d);
  return latences;
}

constexpr int MOUVEMENTS = 20;

// What one start of the program shows: its first capture, the next ones, the drag in the last.
struct Demarrage {
  std::optional<double> image_froide, cadre_froid;
  std::vector<double> images, cadres, latences;
};

// kestrani started in the tray, three captures with the pointer at (PX, PY), the drag in the
// third; none when it did not start or show its overlay.
std::optional<Demarrage> un_demarrage(Ecran& x, Observateur& observateur, const std::string& programme,
                                      const std::filesystem::path& dossier, Couleur attendue) {
  const int avant = observateur.inscriptions();
  const auto jalons = dossier.parent_path() / (dossier.filename().string() + "-jalons");
  // No step times: the drag's frames write none.
  Kestrani k(programme, dossier, false, true);
  if (!k.lance()) return std::nullopt;
  Ecran::Vu vu;
  if (!laisser_au_repos(x, vu, observateur, avant, "banc_route")) return std::nullopt;
  Demarrage d;
  for (int i = 0; i < 3; ++i) {
    x.pointer(PX, PY);
    std::this_thread::sleep_for(300ms);
    std::optional<Mesure> m = montrer_le_calque(x, vu, 3200, 1800, attendue, jalons);
    if (!m) return std::nullopt;
    std::optional<double> cadre;
    while (!cadre && Horloge::now() - m->t0 < 10s) {
      if (cadre_complet(x)) cadre = ms(Horloge::now() - m->t0);
      else std::this_thread::sleep_for(200us);
    }
    if (!cadre) {
      std::fprintf(stderr, "banc_route: no frame with the bar, crosshair and magnifier\n");
      return std::nullopt;
    }
    if (i == 0) {
      d.image_froide = m->peinte;
      d.cadre_froid = *cadre;
    } else {
      d.images.push_back(m->peinte);
      d.cadres.push_back(*cadre);
    }
    if (i == 2) {
      d.latences = glisser(x, PX, PY, MOUVEMENTS);
      x.attendre(vu, [](const Ecran::Vu& v) { return v.calque_parti; }, 3s);
    } else {
      fermer_le_calque(x, vu);
    }
  }
  return d;
}

// Another screenshot tool's region selection started by its command line, as large as the
// screen; the same drag timed in it once it has shown for a second and a half. Its process
// group is stopped after each run.
std::vector<double> glisser_chez(Ecran& x, const std::vector<std::string>& commande) {
  Ecran::Vu vu;
  x.lire(vu);
  vu = {};
  x.pointer(PX, PY);
  std::vector<char*> a;
  std::vector<std::string> args = commande;
  for (auto& v : args) a.push_back(v.data());
  a.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  // Their messages would mix with the report.
  posix_spawn_file_actions_t sorties;
  posix_spawn_file_actions_init(&sorties);
  posix_spawn_file_actions_addopen(&sorties, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&sorties, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const bool lance = posix_spawnp(&pid, a[0], &sorties, &attr, a.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&sorties);
  posix_spawnattr_destroy(&attr);
  if (!lance) return {};
  std::vector<double> latences;
  if (x.attendre(vu, [](const Ecran::Vu& v) { return v.ecran_couvert.has_value(); }, 15s)) {
    std::this_thread::sleep_for(1500ms);
    latences = glisser(x, PX, PY, MOUVEMENTS);
  } else {
    std::fprintf(stderr, "banc_route: %s showed nothing as large as the screen\n", commande[0].c_str());
  }
  kill(-pid, SIGTERM);
  for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::this_thread::sleep_for(500ms);
  return latences;
}

// "median … ms  min …  max …  std dev …  (n)".
std::string statistiques(const std::vector<double>& v) {
  if (v.empty()) return "no measure";
  char ligne[160];
  std::snprintf(ligne, sizeof ligne, "median %7.1f ms  min %7.1f  max %7.1f  std dev %6.1f  (%zu)", mediane(v),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), ecart_type(v), v.size());
  return ligne;
}

// The starts of one build, reported; the medians of its cold and warm frozen images, its first
// full frames and its drag, for the ratios.
struct Medianes {
  double image_froide = NAN, image = NAN, cadre = NAN, latence = NAN;
};
Medianes rapporter_demarrages(const std::string& nom, const std::vector<Demarrage>& demarrages) {
  std::vector<double> froides, images, cadres_froids, cadres, latences;
  for (const Demarrage& d : demarrages) {
    if (d.image_froide) froides.push_back(*d.image_froide);
    if (d.cadre_froid) cadres_froids.push_back(*d.cadre_froid);
    images.insert(images.end(), d.images.begin(), d.images.end());
    cadres.insert(cadres.end(), d.cadres.begin(), d.cadres.end());
    latences.insert(latences.end(), d.latences.begin(), d.latences.end());
  }
  std::printf("%s (%zu starts, 3 captures each, a drag of %d moves in the third)\n", nom.c_str(), demarrages.size(),
              MOUVEMENTS);
  std::printf("  %-52s %s\n", "first capture of a start: key -> frozen image", statistiques(froides).c_str());
  std::printf("  %-52s %s\n", "later captures: key -> frozen image", statistiques(images).c_str());
  Medianes m;
  if (!froides.empty() && !images.empty()) {
    m.image_froide = mediane(froides);
    m.image = mediane(images);
    std::printf("  %-52s %.2f×\n", "first capture / later ones (medians)", m.image_froide / m.image);
  }
  std::printf("  %-52s %s\n", "later captures: key -> bar, crosshair and magnifier", statistiques(cadres).c_str());
  std::printf("  %-52s %s\n", "first capture: key -> bar, crosshair and magnifier", statistiques(cadres_froids).c_str());
  std::printf("  %-52s %s\n", "drag: move -> screen changes at the pointer", statistiques(latences).c_str());
  if (!cadres.empty()) m.cadre = mediane(cadres);
  if (!latences.empty()) m.latence = mediane(latences);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: banc_route <kestrani> [repetitions] [reference kestrani] [starts]\n");
    return 2;
  }
  const std::string exe = argv[1];
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 15;
  const std::string reference = argc > 3 ? argv[3] : "";
  const int demarrages = argc > 4 ? std::atoi(argv[4]) : 10;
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
  // One case on one build: the median of the frozen image on screen, none when it failed.
  auto mesurer = [&](const std::string& programme, const Cas& c, const std::string& nom) -> std::optional<double> {
    const int avant = observateur.inscriptions();
    const auto jalons = dossier.parent_path() / (dossier.filename().string() + "-jalons");
    std::filesystem::remove(jalons);
    Kestrani k(programme, dossier, c.factice, c.zone_de_notification, {"KESTRANI_JALONS=" + jalons.string()});
    if (!k.lance()) return std::nullopt;
    Ecran::Vu vu;
    if (c.zone_de_notification) {
      if (!laisser_au_repos(x, vu, observateur, avant, "banc_route")) return std::nullopt;
    } else {
      if (!x.attendre(vu, [&](const Ecran::Vu&) { return x.accueil().has_value(); }, 20s)) {
        std::fprintf(stderr, "banc_route: the home window never came\n");
        return std::nullopt;
      }
      std::this_thread::sleep_for(500ms);
    }
    std::vector<Mesure> mesures;
    std::optional<Mesure> premiere;
    for (int i = 0; i < repetitions + 1; ++i) {
      x.pointer(100, 100);
      std::this_thread::sleep_for(300ms);
      std::optional<Mesure> mesure = une_capture(x, c.px, c.py, voilee(c.dessous), jalons);
      if (!mesure) {
        std::fprintf(stderr, "banc_route: %s: no overlay painted\n", nom.c_str());
        break;
      }
      // The first capture of a run also pays for what the program makes once: reported apart.
      if (i == 0) premiere = mesure;
      else mesures.push_back(*mesure);
      if (!c.zone_de_notification)
        x.attendre(vu, [&](const Ecran::Vu&) { return x.accueil().has_value(); }, 5s);
    }
    const std::optional<double> mediane_peinte = rapporter(nom, mesures);
    if (premiere) {
      if (std::isnan(premiere->creation))
        std::printf("  %-30s mapped %7.1f ms, on screen %7.1f\n", "the run's first capture", premiere->carte,
                    premiere->peinte);
      else
        std::printf("  %-30s made %7.1f ms, mapped %7.1f, on screen %7.1f\n", "the run's first capture",
                    premiere->creation, premiere->carte, premiere->peinte);
      for (const char* etape : ETAPES)
        if (auto it = premiere->etapes.find(etape); it != premiere->etapes.end())
          std::printf("    %-32s %7.1f ms\n", etape, it->second);
      std::printf("\n");
    }
    return mediane_peinte;
  };
  for (const Cas& c : cas) {
    const std::optional<double> ici = mesurer(exe, c, c.nom);
    if (reference.empty()) continue;
    const std::optional<double> avant = mesurer(reference, c, std::string(c.nom) + ", reference build");
    if (ici && avant) std::printf("  => frozen image on screen %.1f× sooner than the reference build\n\n", *avant / *ici);
  }

  // The overlay's frames over several starts, this build and the reference one after the other
  // for each start; then the other tools' drags.
  std::vector<Demarrage> ici, avant;
  for (int i = 0; i < demarrages; ++i) {
    std::printf("start %d: load %s\n", i + 1, charge().c_str());
    std::fflush(stdout);
    if (auto d = un_demarrage(x, observateur, exe, dossier, voilee({255, 0, 0}))) ici.push_back(std::move(*d));
    else std::fprintf(stderr, "banc_route: a start of this build showed no overlay\n");
    if (reference.empty()) continue;
    if (auto d = un_demarrage(x, observateur, reference, dossier, voilee({255, 0, 0}))) avant.push_back(std::move(*d));
    else std::fprintf(stderr, "banc_route: a start of the reference build showed no overlay\n");
  }
  std::printf("\n");
  const Medianes m_ici = rapporter_demarrages("X11 source, resident in the tray: starts, first frames, drags", ici);
  if (!reference.empty()) {
    const Medianes m_avant = rapporter_demarrages("  the same, reference build", avant);
    std::printf("  => bar, crosshair and magnifier %.1f× sooner; drag frames %.1f× sooner than the reference build\n",
                m_avant.cadre / m_ici.cadre, m_avant.latence / m_ici.latence);
  }
  struct Pair {
    const char* nom;
    std::vector<std::string> commande;
  };
  for (const Pair& p : {Pair{"Flameshot (flameshot gui)", {"flameshot", "gui"}}, Pair{"ksnip (ksnip -r)", {"ksnip", "-r"}}}) {
    if (std::system((std::string("command -v ") + p.commande[0] + " >/dev/null 2>&1").c_str()) != 0) {
      std::printf("%s: not installed\n", p.nom);
      continue;
    }
    std::vector<double> latences;
    for (int i = 0; i < demarrages; ++i) {
      std::printf("%s, run %d: load %s\n", p.commande[0].c_str(), i + 1, charge().c_str());
      std::fflush(stdout);
      std::vector<double> l = glisser_chez(x, p.commande);
      latences.insert(latences.end(), l.begin(), l.end());
    }
    std::printf("%s, %d runs\n  %-52s %s\n", p.nom, demarrages, "drag: move -> screen changes at the pointer",
                statistiques(latences).c_str());
    if (!latences.empty() && !std::isnan(m_ici.latence))
      std::printf("  => this build's drag frames %.1f× sooner\n", mediane(latences) / m_ici.latence);
  }
  std::filesystem::remove_all(dossier);
  return 0;
}
