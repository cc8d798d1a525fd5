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

namespace {

using namespace banc;

struct Mesure {
  double creation = 0, carte = 0, peinte = 0;
  // The program's own steps (KESTRANI_JALONS), each first time after the key, in ms after it.
  std::map<std::string, double> etapes;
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

// One capture: Print sent, the overlay created, mapped and painted (the probe turns to its
// dimmed colour), then Escape until the overlay goes.
std::optional<Mesure> une_capture(Ecran& x, int px, int py, Couleur attendue, const std::filesystem::path& jalons) {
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
  Mesure m{vu.creation ? ms(*vu.creation - t0) : NAN, ms(*vu.carte - t0), ms(*peinte - t0),
           lire_les_etapes(jalons, t0, *peinte + 2s)};
  // The overlay takes the keyboard on its second frame: Escape until it goes.
  for (int essai = 0; essai < 20 && !vu.calque_parti; ++essai) {
    std::this_thread::sleep_for(essai == 0 ? 150ms : 300ms);
    x.echap();
    x.attendre(vu, [](const Ecran::Vu& v) { return v.calque_parti; }, 500ms);
  }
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: banc_route <kestrani> [repetitions] [reference kestrani]\n");
    return 2;
  }
  const std::string exe = argv[1];
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 15;
  const std::string reference = argc > 3 ? argv[3] : "";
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
    if (!x.attendre(vu, [&](const Ecran::Vu&) { return x.accueil().has_value(); }, 20s)) {
      std::fprintf(stderr, "banc_route: the home window never came\n");
      return std::nullopt;
    }
    if (c.zone_de_notification) {
      const auto limite = Horloge::now() + 10s;
      while (observateur.inscriptions() == avant && Horloge::now() < limite) std::this_thread::sleep_for(10ms);
      if (observateur.inscriptions() == avant) {
        std::fprintf(stderr, "banc_route: no tray icon (is there a session bus?)\n");
        return std::nullopt;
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
  std::filesystem::remove_all(dossier);
  return 0;
}
