// The end of the capture road at 3840 × 2160, seen from outside as the user sees it: after Print
// and a selection dragged over the whole screen, from the mouse button's release to the popup
// shown (mapped, its thumbnail of the capture drawn in it), and to the capture's three files in
// place in the library; with the program's own step once they are on the disk for good
// (KESTRANI_JALONS, a build that writes it). Beside it, in the same run, the screenshot tools of
// the distribution saving a full-screen capture from their command line (whole process, file
// saved): `flameshot full -p` and `ksnip -f -s -p`, when installed.
//
//   banc_classement <kestrani> [repetitions] [reference kestrani]
//
// Run by scripts/banc-classement under a private Xvfb and session bus, where this program plays
// the notification area's watcher so that kestrani stays resident in the tray. Each case prints
// the load average it ran under: the machine is shared.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bureau_x11.hpp"
#include "plateforme/connexion_xcb.hpp"
#include "programme_x11.hpp"

namespace {

using namespace banc;
namespace fs = std::filesystem;

// A red square on the desktop's top-left: the popup is shown once its thumbnail of the capture
// shows it (no red lies on the desktop beneath the popup).
constexpr int CARRE_X = 60, CARRE_Y = 60, CARRE_COTE = 400;
constexpr unsigned long ROUGE = 0xff0000;

struct Serie {
  std::vector<double> v;
  void ajouter(std::optional<double> x) {
    if (x) v.push_back(*x);
  }
};

void ligne(const char* quoi, const Serie& s) {
  if (s.v.empty()) {
    std::printf("  %-40s no measure\n", quoi);
    return;
  }
  std::printf("  %-40s median %7.1f ms  min %7.1f  max %7.1f  std dev %6.1f  (%zu)\n", quoi, mediane(s.v),
              *std::min_element(s.v.begin(), s.v.end()), *std::max_element(s.v.begin(), s.v.end()),
              ecart_type(s.v), s.v.size());
}

// Regular files under the folder, those being written (hidden temporary names) left out.
std::size_t fichiers_en_place(const fs::path& dossier) {
  std::size_t n = 0;
  std::error_code e;
  for (auto it = fs::recursive_directory_iterator(dossier, e); !e && it != fs::recursive_directory_iterator();
       it.increment(e))
    if (it->is_regular_file() && !it->path().filename().string().starts_with(".")) ++n;
  return n;
}

// The first time a step was written to the program's step file after t0.
std::optional<double> etape_apres(const fs::path& jalons, const std::string& etape, Horloge::time_point t0) {
  std::ifstream f(jalons);
  long long ns = 0;
  std::string nom;
  while (f >> ns && std::getline(f >> std::ws, nom)) {
    const Horloge::time_point t{std::chrono::nanoseconds(ns)};
    if (t >= t0 && nom == etape) return ms(t - t0);
  }
  return std::nullopt;
}

// Whether a rectangle of the screen shows the red square (the popup's thumbnail of the capture).
bool montre_du_rouge(Display* d, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return false;
  XImage* i = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                        ZPixmap);
  if (!i) return false;
  int rouges = 0;
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      const unsigned long p = XGetPixel(i, xx, yy);
      rouges += (p >> 16 & 0xff) > 200 && (p >> 8 & 0xff) < 60 && (p & 0xff) < 60;
    }
  XDestroyImage(i);
  return rouges >= 16;
}

struct Mesure {
  std::optional<double> popup, fichiers, rangee;
  // The program's steps after the release, in ms (a build that writes them).
  std::vector<std::optional<double>> etapes;
};

constexpr const char* ETAPES[] = {"selection terminee", "vignette faite", "capture faite"};

// One capture: Print, the whole screen dragged on the overlay, the release; then the popup and
// the files; Escape closes the popup.
std::optional<Mesure> une_capture(Ecran& x, const fs::path& bibliotheque, const fs::path& jalons,
                                  std::size_t fichiers_avant) {
  Display* d = x.d();
  const int largeur = DisplayWidth(d, 0), hauteur = DisplayHeight(d, 0);
  Ecran::Vu vu;
  x.lire(vu);
  vu = {};
  x.pointer(0, 0);
  std::this_thread::sleep_for(200ms);
  x.impr_ecran();
  if (!x.attendre(vu, [](const Ecran::Vu& v) { return v.carte.has_value(); }, 15s)) return std::nullopt;
  // The overlay shows the frozen desktop (the square under its veil) and takes the pointer.
  const auto limite = Horloge::now() + 10s;
  while (Horloge::now() < limite && x.pixel(CARRE_X + 200, CARRE_Y + 200).r < 150) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(400ms);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XFlush(d);
  for (int pas = 1; pas <= 8; ++pas) {
    std::this_thread::sleep_for(80ms);
    x.pointer((largeur - 1) * pas / 8, (hauteur - 1) * pas / 8);
  }
  std::this_thread::sleep_for(300ms);
  x.lire(vu);
  vu.accueil_montre = false;
  const auto t0 = Horloge::now();
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);

  Mesure m;
  std::optional<Window> popup;
  const auto fin = t0 + 20s;
  // The program's own step comes a moment after the files are in place (the folders flushed);
  // a build that writes none is not waited for past a second.
  const auto fini = [&] {
    if (!m.popup || !m.fichiers) return false;
    return (m.rangee = etape_apres(jalons, "rangee", t0)) || ms(Horloge::now() - t0) > *m.fichiers + 1000;
  };
  while (Horloge::now() < fin && !fini()) {
    x.lire(vu);
    if (!m.popup && vu.accueil_montre) {
      if (!popup) popup = x.accueil();
      XWindowAttributes a{};
      if (popup && XGetWindowAttributes(d, *popup, &a) && a.map_state == IsViewable &&
          montre_du_rouge(d, a.x, a.y, a.width, a.height))
        m.popup = ms(Horloge::now() - t0);
    }
    if (!m.fichiers && fichiers_en_place(bibliotheque) >= fichiers_avant + 3) m.fichiers = ms(Horloge::now() - t0);
    std::this_thread::sleep_for(200us);
  }
  for (const char* e : ETAPES) m.etapes.push_back(etape_apres(jalons, e, t0));
  // Closed with Escape (the popup has the keyboard), until it goes.
  for (int essai = 0; essai < 20 && x.accueil(); ++essai) {
    x.echap();
    x.attendre(vu, [&](const Ecran::Vu&) { return !x.accueil(); }, 500ms);
  }
  std::this_thread::sleep_for(500ms);
  return m;
}

void rapporter(const std::string& nom, const std::vector<Mesure>& mesures, const std::optional<Mesure>& premiere,
               const std::string& charge_avant) {
  std::printf("%s — load before: %s, after: %s\n", nom.c_str(), charge_avant.c_str(), charge().c_str());
  Serie popup, fichiers, rangee;
  for (const Mesure& m : mesures) {
    popup.ajouter(m.popup);
    fichiers.ajouter(m.fichiers);
    rangee.ajouter(m.rangee);
  }
  for (std::size_t i = 0; i < std::size(ETAPES); ++i) {
    Serie s;
    for (const Mesure& m : mesures) s.ajouter(m.etapes[i]);
    if (!s.v.empty()) ligne(("release -> program: " + std::string(ETAPES[i])).c_str(), s);
  }
  ligne("release -> popup shown", popup);
  ligne("release -> three files in place", fichiers);
  if (!rangee.v.empty()) ligne("release -> filed, on the disk (program)", rangee);
  if (premiere) {
    auto ou = [](std::optional<double> v) { return v ? *v : NAN; };
    std::printf("  %-40s popup %7.1f ms, files %7.1f ms\n", "the run's first capture", ou(premiere->popup),
                ou(premiere->fichiers));
  }
  std::printf("\n");
}

// One build of kestrani: resident in the tray, `repetitions` + 1 captures (the first apart).
std::optional<double> mesurer(const std::string& programme, const std::string& nom, int repetitions, Ecran& x,
                              Observateur& observateur) {
  const std::string avant = charge();
  const fs::path dossier = fs::temp_directory_path() / ("kestrani-banc-classement-" + std::to_string(getpid()));
  const fs::path jalons = dossier.parent_path() / (dossier.filename().string() + "-jalons");
  fs::remove(jalons);
  const int inscrits = observateur.inscriptions();
  Kestrani k(programme, dossier, false, true, {"KESTRANI_JALONS=" + jalons.string()});
  if (!k.lance()) return std::nullopt;
  Ecran::Vu vu;
  if (!laisser_au_repos(x, vu, observateur, inscrits, "banc_classement")) return std::nullopt;
  std::vector<Mesure> mesures;
  std::optional<Mesure> premiere;
  for (int i = 0; i <= repetitions; ++i) {
    auto m = une_capture(x, dossier / "bibliotheque", jalons, fichiers_en_place(dossier / "bibliotheque"));
    if (!m || !m->popup) {
      std::fprintf(stderr, "banc_classement: %s: no popup after capture %d\n", nom.c_str(), i);
      break;
    }
    if (i == 0) premiere = m;
    else mesures.push_back(*m);
  }
  rapporter(nom, mesures, premiere, avant);
  fs::remove_all(dossier);
  fs::remove(jalons);
  std::vector<double> p;
  for (const Mesure& m : mesures) p.push_back(*m.popup);
  if (p.empty()) return std::nullopt;
  return mediane(p);
}

// A peer saving a full-screen capture from its command line: from its start to its end with the
// file there, `repetitions` + 1 times (the first apart: it pays for loading the program).
std::optional<double> mesurer_un_pair(const std::string& nom, const std::vector<std::string>& modele, int repetitions) {
  const std::string avant = charge();
  const fs::path dossier = fs::temp_directory_path() / ("kestrani-banc-pair-" + std::to_string(getpid()));
  Serie s;
  std::optional<double> premiere;
  for (int i = 0; i <= repetitions; ++i) {
    fs::remove_all(dossier);
    fs::create_directories(dossier);
    std::vector<std::string> args;
    for (const std::string& a : modele) args.push_back(a == "{fichier}" ? (dossier / "capture.png").string()
                                                       : a == "{dossier}" ? dossier.string()
                                                                          : a);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = Horloge::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
    int statut = 0;
    bool fini = false;
    while (Horloge::now() < t0 + 30s && !(fini = waitpid(pid, &statut, WNOHANG) == pid))
      std::this_thread::sleep_for(1ms);
    if (!fini) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    const double t = ms(Horloge::now() - t0);
    const bool fichier = fichiers_en_place(dossier) > 0;
    if (!fini || !fichier) {
      // A run that saved nothing (the tool gave up, or took over 30 s) is told and left out.
      std::fprintf(stderr, "banc_classement: %s saved nothing (run %d)\n", nom.c_str(), i);
      continue;
    }
    if (i == 0) premiere = t;
    else s.v.push_back(t);
    std::this_thread::sleep_for(300ms);
  }
  fs::remove_all(dossier);
  std::printf("%s — load before: %s, after: %s\n", nom.c_str(), avant.c_str(), charge().c_str());
  ligne("start -> file saved, process ended", s);
  if (premiere) std::printf("  %-40s %7.1f ms\n", "the run's first capture", *premiere);
  std::printf("\n");
  if (s.v.empty()) return std::nullopt;
  return mediane(s.v);
}

bool installe(const char* programme) {
  const std::string commande = std::string("command -v ") + programme + " >/dev/null 2>&1";
  return std::system(commande.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: banc_classement <kestrani> [repetitions] [reference kestrani]\n");
    return 2;
  }
  const std::string exe = argv[1];
  const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 12;
  const std::string reference = argc > 3 ? argv[3] : "";
  auto xcb = kestrani::plateforme::connecter_xcb();
  Ecran x;
  if (!xcb || !x.ouvert()) {
    std::fprintf(stderr, "banc_classement: no display\n");
    return 1;
  }
  banc::poser_le_bureau(xcb->c, xcb->ecran);
  banc::fenetre_de_couleur(xcb->c, xcb->ecran, CARRE_X, CARRE_Y, CARRE_COTE, CARRE_COTE, ROUGE);
  kestrani::plateforme::synchroniser_xcb(xcb->c);
  Observateur observateur;
  std::printf("%d x %d display, %d captures per case (after one apart), %u CPUs\n\n", DisplayWidth(x.d(), 0),
              DisplayHeight(x.d(), 0), repetitions, std::thread::hardware_concurrency());

  const std::optional<double> ici = mesurer(exe, "kestrani, this build", repetitions, x, observateur);
  std::optional<double> avant;
  if (!reference.empty()) avant = mesurer(reference, "kestrani, reference build", repetitions, x, observateur);
  std::optional<double> flameshot, ksnip;
  if (installe("flameshot"))
    flameshot = mesurer_un_pair("flameshot full -p", {"flameshot", "full", "-p", "{dossier}"}, repetitions);
  else std::printf("flameshot: not installed\n\n");
  if (installe("ksnip")) ksnip = mesurer_un_pair("ksnip -f -s -p", {"ksnip", "-f", "-s", "-p", "{fichier}"}, repetitions);
  else std::printf("ksnip: not installed\n\n");

  if (ici) {
    std::printf("release -> popup shown, this build's median %.1f ms:\n", *ici);
    if (avant) std::printf("  %.1f× sooner than the reference build (%.1f ms)\n", *avant / *ici, *avant);
    if (flameshot) std::printf("  %.1f× sooner than flameshot's whole save (%.1f ms)\n", *flameshot / *ici, *flameshot);
    if (ksnip) std::printf("  %.1f× sooner than ksnip's whole save (%.1f ms)\n", *ksnip / *ici, *ksnip);
  }
  return ici ? 0 : 1;
}
