// An arrow drawn in the editor on captures of 3840 × 2160, 7680 × 4320 and 12000 × 9000 (desktops
// side by side, a green window in the middle where the arrows go), the real kestrani driven from
// outside: its window made as large as the display (1920 × 1080), the thick stroke chosen, the
// arrow dragged with the pointer in eight steps and let go, then the pointer kept moving as a hand
// does. Two figures per arrow: from the release to the arrow's head on screen at its final place
// (read on the display), and the longest time the editor drew no frame from the press until then
// (its frames from KESTRANI_JALONS, "image gl"). The first arrow of a capture just opened is told
// apart from the next ones.
//
// Given a reference program (another build, as the whole-image path was), it is measured on the
// same captures in the same run and the figures are set side by side as ratios.
//
// Run by scripts/banc-editeur under a private 1920 × 1080 Xvfb.
//
//   banc_editeur <kestrani> [arrows per capture] [reference kestrani]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../bureau.hpp"
#include "image.hpp"
#include "outils_gui.hpp"
#include "programme_x11.hpp"

namespace {

using namespace banc;

// The window of the capture, where the arrows are drawn.
constexpr std::uint8_t VERT[3] = {46, 160, 67};

struct Taille {
  std::uint32_t largeur, hauteur;
};
constexpr Taille TAILLES[] = {{3840, 2160}, {7680, 4320}, {12000, 9000}};

// The capture as a PNG file: desktops side by side with a green window over the middle third.
bool ecrire_la_capture(Taille t, const std::filesystem::path& chemin) {
  coeur::ImageRvba image = bureau_de_taille(t.largeur, t.hauteur);
  for (std::uint32_t y = t.hauteur / 3; y < 2 * t.hauteur / 3; ++y)
    for (std::uint32_t x = t.largeur / 3; x < 2 * t.largeur / 3; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t(y) * t.largeur + x) * 4];
      std::copy_n(VERT, 3, p);
    }
  const auto png = coeur::encoder_png(image);
  if (!png) return false;
  std::ofstream f(chemin, std::ios::binary);
  f.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return static_cast<bool>(f);
}

bool vert(std::uint32_t p) {
  const int r = static_cast<int>(p >> 16 & 0xff), v = static_cast<int>(p >> 8 & 0xff), b = static_cast<int>(p & 0xff);
  return std::abs(r - VERT[0]) <= 6 && std::abs(v - VERT[1]) <= 6 && std::abs(b - VERT[2]) <= 6;
}
bool rougeatre(std::uint32_t p) {
  const int r = static_cast<int>(p >> 16 & 0xff), v = static_cast<int>(p >> 8 & 0xff);
  return r > v + 40;
}

// The middle of the green window on screen, found along the middle row and column of the
// editor's window.
std::optional<std::pair<int, int>> centre_du_vert(Ecran& x, int fx, int fy, int fl, int fh) {
  const std::vector<std::uint32_t> ligne = x.zone(fx, fy + fh / 2, fl, 1);
  if (ligne.empty()) return std::nullopt;
  const auto d = std::find_if(ligne.begin(), ligne.end(), vert);
  const auto f = std::find_if(ligne.rbegin(), ligne.rend(), vert);
  if (d == ligne.end() || std::distance(d, f.base()) < 200) return std::nullopt;
  const int cx = fx + static_cast<int>((d - ligne.begin()) + (f.base() - ligne.begin())) / 2;
  const std::vector<std::uint32_t> colonne = x.zone(cx, fy, 1, fh);
  const auto h = std::find_if(colonne.begin(), colonne.end(), vert);
  const auto b = std::find_if(colonne.rbegin(), colonne.rend(), vert);
  if (h == colonne.end() || std::distance(h, b.base()) < 200) return std::nullopt;
  return std::pair{cx, fy + static_cast<int>((h - colonne.begin()) + (b.base() - colonne.begin())) / 2};
}

// The times the editor drew a frame, from the program's steps.
std::vector<Horloge::time_point> images_de_l_editeur(const std::filesystem::path& jalons) {
  std::vector<Horloge::time_point> t;
  std::ifstream f(jalons);
  long long ns = 0;
  std::string nom;
  while (f >> ns && std::getline(f >> std::ws, nom))
    if (nom == "image gl") t.push_back(Horloge::time_point{std::chrono::nanoseconds(ns)});
  return t;
}

// The longest time between two of those frames from `debut` to `fin`, both ends counting.
double plus_long_ecart(const std::vector<Horloge::time_point>& images, Horloge::time_point debut, Horloge::time_point fin) {
  double ecart = 0;
  Horloge::time_point avant = debut;
  for (const Horloge::time_point t : images) {
    if (t < debut) continue;
    if (t > fin) break;
    ecart = std::max(ecart, ms(t - avant));
    avant = t;
  }
  return std::max(ecart, ms(fin - avant));
}

// Waits until the editor has drawn no frame for `calme`.
void attendre_le_calme(const std::filesystem::path& jalons, Horloge::duration calme, Horloge::duration max) {
  const auto limite = Horloge::now() + max;
  while (Horloge::now() < limite) {
    const std::vector<Horloge::time_point> images = images_de_l_editeur(jalons);
    if (images.empty() || Horloge::now() - images.back() >= calme) return;
    std::this_thread::sleep_for(50ms);
  }
}

struct Fleche {
  double a_l_ecran = NAN;  // release -> head on screen, ms
  double ecart = NAN;      // longest time without a frame from the press until then, ms
};

// One arrow from (x0, y0) to (x1, y1), dragged in eight steps of 16 ms and let go; the pointer
// then moves a pixel every 8 ms until the head shows around (x1, y1), and 300 ms more.
std::optional<Fleche> une_fleche(Ecran& x, const std::filesystem::path& jalons, int x0, int y0, int x1, int y1) {
  const auto rouges = [&] {
    const std::vector<std::uint32_t> z = x.zone(x1 - 10, y1 - 6, 12, 12);
    return std::count_if(z.begin(), z.end(), rougeatre);
  };
  if (rouges() != 0) return std::nullopt;  // the place is taken
  x.pointer(x0, y0);
  std::this_thread::sleep_for(40ms);
  const auto appui = Horloge::now();
  x.bouton(true);
  for (int i = 1; i <= 8; ++i) {
    std::this_thread::sleep_for(16ms);
    x.pointer(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
  }
  x.bouton(false);
  const auto lache = Horloge::now();
  std::optional<Horloge::time_point> vue;
  const auto limite = lache + 60s;
  for (int i = 0; Horloge::now() < limite; ++i) {
    if (!vue && rouges() >= 2) vue = Horloge::now();
    if (vue && Horloge::now() - *vue > 300ms) break;
    x.pointer(x1 + 20 + i % 2, y1 + 20);
    std::this_thread::sleep_for(8ms);
  }
  if (!vue) return std::nullopt;
  attendre_le_calme(jalons, 400ms, 10s);
  return Fleche{ms(*vue - lache), plus_long_ecart(images_de_l_editeur(jalons), appui, *vue)};
}

// The arrows of one capture on one build: the first, then the next ones; none when the editor
// never showed the capture.
std::optional<std::vector<Fleche>> fleches(const std::string& programme, const std::filesystem::path& capture, int nombre,
                                           Ecran& x) {
  const auto dossier = std::filesystem::temp_directory_path() / ("kestrani-banc-editeur-" + std::to_string(getpid()));
  const auto releve = dossier.parent_path() / (dossier.filename().string() + "-releve");
  const auto jalons = dossier.parent_path() / (dossier.filename().string() + "-jalons");

  std::filesystem::remove(releve);
  std::filesystem::remove(jalons);
  Kestrani k(programme, dossier, false, false, {"KESTRANI_RELEVE=" + releve.string(), "KESTRANI_JALONS=" + jalons.string()},
             {capture.string()});
  if (!k.lance()) return std::nullopt;
  std::optional<Window> fenetre;
  const auto limite = Horloge::now() + 30s;
  while (!(fenetre = fenetre_de_l_editeur(x)) && Horloge::now() < limite) std::this_thread::sleep_for(50ms);
  if (!fenetre) {
    std::fprintf(stderr, "banc_editeur: the editor never opened\n");
    return std::nullopt;
  }
  // As large as the display: the capture shown as large as it can be.
  const int fl = DisplayWidth(x.d(), 0) - 40, fh = DisplayHeight(x.d(), 0) - 40;
  XMoveResizeWindow(x.d(), *fenetre, 20, 20, static_cast<unsigned>(fl), static_cast<unsigned>(fh));
  XRaiseWindow(x.d(), *fenetre);
  XSync(x.d(), False);
  std::optional<std::pair<int, int>> centre;
  const auto montre = Horloge::now() + 180s;
  while (!(centre = centre_du_vert(x, 20, 20, fl, fh)) && Horloge::now() < montre) std::this_thread::sleep_for(100ms);
  if (!centre) {
    std::fprintf(stderr, "banc_editeur: the capture never showed\n");
    return std::nullopt;
  }
  attendre_le_calme(jalons, 1s, 30s);
  // The thick stroke: its head shows on screen however much the capture is shrunk to fit.
  const std::optional<std::pair<int, int>> epais = widget(releve, "editeur", "Thick stroke");
  if (!epais) {
    std::fprintf(stderr, "banc_editeur: no thick stroke to choose\n");
    return std::nullopt;
  }
  x.pointer(epais->first, epais->second);
  x.bouton(true);
  x.bouton(false);
  attendre_le_calme(jalons, 500ms, 10s);
  std::vector<Fleche> f;
  for (int i = 0; i < nombre; ++i) {
    const auto [cx, cy] = *centre;
    const int dy = (i - nombre / 2) * 20;
    std::optional<Fleche> une = une_fleche(x, jalons, cx - 120, cy - 30 + dy, cx + 120, cy + dy);
    if (!une) {
      std::fprintf(stderr, "banc_editeur: arrow %d never showed\n", i + 1);
      return std::nullopt;
    }
    f.push_back(*une);
  }
  return f;
}

struct Resume {
  Fleche premiere;
  double a_l_ecran = NAN, ecart = NAN, ecart_max = NAN;  // the next ones: medians, the worst gap
};

std::optional<Resume> resumer(const std::optional<std::vector<Fleche>>& f) {
  if (!f || f->empty()) return std::nullopt;
  Resume r{f->front()};
  std::vector<double> a, e;
  for (std::size_t i = 1; i < f->size(); ++i) {
    a.push_back((*f)[i].a_l_ecran);
    e.push_back((*f)[i].ecart);
  }
  if (!a.empty()) {
    r.a_l_ecran = mediane(a);
    r.ecart = mediane(e);
    r.ecart_max = *std::max_element(e.begin(), e.end());
  }
  return r;
}

void ecrire(const char* nom, const Resume& r) {
  std::printf("  %-18s first arrow: on screen %8.1f ms after the release, longest frame gap %8.1f ms\n", nom,
              r.premiere.a_l_ecran, r.premiere.ecart);
  std::printf("  %-18s next arrows: on screen %8.1f ms (median),       longest frame gap %8.1f ms (median), %.1f ms (worst)\n",
              "", r.a_l_ecran, r.ecart, r.ecart_max);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: banc_editeur <kestrani> [arrows per capture] [reference kestrani]\n");
    return 2;
  }
  const std::string exe = argv[1];
  const int nombre = argc > 2 ? std::max(2, std::atoi(argv[2])) : 6;
  const std::string reference = argc > 3 ? argv[3] : "";
  Ecran x;
  if (!x.ouvert()) {
    std::fprintf(stderr, "banc_editeur: no display\n");
    return 1;
  }
  Dossier captures("kestrani-banc-editeur-captures");
  std::printf("%d x %d display, %d arrows per capture\n\n", DisplayWidth(x.d(), 0), DisplayHeight(x.d(), 0), nombre);
  for (const Taille t : TAILLES) {
    const auto capture = captures.chemin / ("capture-" + std::to_string(t.largeur) + ".png");
    if (!ecrire_la_capture(t, capture)) {
      std::fprintf(stderr, "banc_editeur: the capture could not be written\n");
      return 1;
    }
    std::printf("%u × %u, load %s\n", t.largeur, t.hauteur, charge().c_str());
    std::fflush(stdout);
    const std::optional<Resume> ici = resumer(fleches(exe, capture, nombre, x));
    if (ici) ecrire("this build", *ici);
    if (!reference.empty()) {
      const std::optional<Resume> avant = resumer(fleches(reference, capture, nombre, x));
      if (avant) ecrire("reference build", *avant);
      if (ici && avant)
        std::printf("  => first arrow on screen %.1f× sooner, next ones %.1f× sooner; longest frame gap %.1f× and %.1f× "
                    "shorter\n",
                    avant->premiere.a_l_ecran / ici->premiere.a_l_ecran, avant->a_l_ecran / ici->a_l_ecran,
                    avant->premiere.ecart / ici->premiere.ecart, avant->ecart / ici->ecart);
    }
    std::printf("\n");
    std::fflush(stdout);
    std::filesystem::remove(capture);
  }
  return 0;
}
