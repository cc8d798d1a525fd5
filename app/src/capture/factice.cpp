// The simulated capture source and its test card.
#include "capture/factice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "erreur.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

// One simulated screen: its place and size in desktop units, the scale from those units to image
// pixels, and the base colour of its test card; nom points at the member of Textes that holds its
// localized name.
struct EcranFactice {
  std::string_view Textes::*nom;
  float x, y, largeur, hauteur;
  float echelle;  // image pixels per desktop unit
  std::array<std::uint8_t, 3> couleur;
};

// The two screens sit side by side, with B starting at x = 1280 where A ends. At scale 2, B's 800
// × 600 desktop area becomes a 1600 × 1200 image.
constexpr EcranFactice ECRANS_FACTICES[] = {
    {&Textes::factice_a, 0, 0, 1280, 720, 1, {70, 110, 180}},
    {&Textes::factice_b, 1280, 0, 800, 600, 2, {180, 110, 70}},
};

// Truncated towards zero; below 0 (and NaN) gives 0, beyond the range its largest value.
std::uint32_t vers_u32_sature(float v) {
  // The negated comparison also sends NaN here, since every comparison with NaN is false.
  if (!(v > 0)) return 0;
  // 4294967296 is 2^32, the first value past the uint32 range; converting a float at or above it
  // would be undefined.
  if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// A failure of nouvelle_image is reported through invariant_rompu rather than returned, because
// every caller passes a buffer of exactly largeur × hauteur × 4 bytes.
coeur::ImageRvba image_coherente(std::uint32_t largeur, std::uint32_t hauteur, std::vector<std::uint8_t> pixels) {
  auto image = coeur::nouvelle_image(largeur, hauteur, std::move(pixels));
  if (!image) coeur::invariant_rompu("taille cohérente", image.error());
  return std::move(*image);
}

// n becomes the screen's index. When autorisee is false, the screen keeps its geometry and name
// but its image is a flat opaque grey of the same size, which is how the refusal shows.
EcranCapture image_factice(const EcranFactice& e, std::uint64_t n, bool autorisee) {
  // Example: screen B gives 800 × 2 = 1600 by 600 × 2 = 1200 pixels.
  const std::uint32_t largeur = vers_u32_sature(e.largeur * e.echelle);
  const std::uint32_t hauteur = vers_u32_sature(e.hauteur * e.echelle);
  // The grey pixel count is multiplied in 64 bits, so largeur × hauteur cannot wrap.
  coeur::ImageRvba image =
      autorisee ? dessiner_mire(largeur, hauteur, e.couleur)
                : image_coherente(largeur, hauteur,
                                  remplir_ecran_factice({128, 128, 128, 255},
                                                        static_cast<std::uint64_t>(largeur) * hauteur));
  // The rectangle and the work area are the same, since nothing on a simulated screen reserves
  // part of it.
  const RectBureau rect{e.x, e.y, e.largeur, e.hauteur};
  EcranCapture ecran;
  ecran.rectangle = rect;
  ecran.zone_de_travail = rect;
  // textes() is read on each capture and the member pointer is applied to it, so the name follows
  // the current language.
  ecran.nom = std::string(textes().*e.nom);
  ecran.placement = PlacementEcran::Zone{e.x, e.y, e.largeur, e.hauteur};
  ecran.index = n;
  ecran.echelle = 1.0;  // the simulated desktop's units are already logical points
  ecran.image = std::move(image);
  return ecran;
}

}  // namespace

std::string SourceFactice::nom() const { return std::string(textes().capture_factice); }

Autorisation SourceFactice::autorisation() const {
  if (autorisee) return {std::string(textes().capture_factice_deux_ecrans), true};
  return {std::string(textes().capture_factice_refusee), false};
}

std::vector<FenetreCapturable> SourceFactice::fenetres() const {
  const Textes& t = textes();
  return {
      {std::string(t.mire), std::string(t.mire_ecran_a), {100, 100, 600, 400}},
      // The whole simulated desktop: both screens side by side, as high as screen A.
      {std::string(t.bureau_factice), std::nullopt, {0, 0, 1280 + 800, 720}},
  };
}

std::optional<PointBureau> SourceFactice::position_curseur() const { return curseur; }

tl::expected<std::vector<EcranCapture>, std::string> SourceFactice::capturer_ecrans() const {
  std::vector<EcranCapture> ecrans;
  // Indices follow the array order, so A is 0 and B is 1.
  for (std::uint64_t n = 0; n < std::size(ECRANS_FACTICES); ++n)
    ecrans.push_back(image_factice(ECRANS_FACTICES[n], n, autorisee));
  return ecrans;
}

coeur::ImageRvba dessiner_mire(std::uint32_t largeur, std::uint32_t hauteur, std::array<std::uint8_t, 3> couleur) {
  // Widened to 64 bits so that w × h × 4 and the products 80 × i and 80 × j cannot overflow.
  const std::uint64_t w = largeur, h = hauteur;
  std::vector<std::uint8_t> pixels(w * h * 4);
  const int r = couleur[0], g = couleur[1], b = couleur[2];
  std::uint8_t* p = pixels.data();
  for (std::uint64_t i = 0; i < h; ++i) {
    // l runs from 0 to 79 down the rows as 80 × i / h. For example, row 360 of 720 gives 40.
    const int l = static_cast<int>(80 * i / h);
    const bool bord_horizontal = i < 4 || i + 4 >= h;
    for (std::uint64_t j = 0; j < w; ++j, p += 4) {
      int rouge, vert, bleu;
      // The frame is tested first, so it wins over the grid and the checkerboard at the edges.
      if (bord_horizontal || j < 4 || j + 4 >= w) {
        rouge = vert = bleu = 255;
      } else if (i % 100 == 0 || (j >= 64 && j % 100 == 0)) {
        rouge = 240, vert = 240, bleu = 60;
      } else if (i < 64 && j < 64) {
        // The parity of i + j alternates pixel by pixel: (4, 4) is white and (4, 5) is black.
        rouge = vert = bleu = (i + j) % 2 == 0 ? 255 : 0;
      } else {
        // m runs from 0 to 79 across the columns. Red grows with m and fades with l, green grows
        // with l, and blue fades with m but grows with l, each clamped to 0..255. Example: colour
        // (70, 110, 180) with m = 40 and l = 40 gives red 90, green 130, blue 200.
        const int m = static_cast<int>(80 * j / w);
        rouge = std::max(std::min(r + m, 255) - l / 2, 0);
        vert = std::min(g + l / 2, 255);
        bleu = std::min(std::max(b - m / 2, 0) + l, 255);
      }
      p[0] = static_cast<std::uint8_t>(rouge);
      p[1] = static_cast<std::uint8_t>(vert);
      p[2] = static_cast<std::uint8_t>(bleu);
      p[3] = 255;
    }
  }
  return image_coherente(largeur, hauteur, std::move(pixels));
}

std::vector<std::uint8_t> remplir_ecran_factice(std::array<std::uint8_t, 4> pixel, std::uint64_t nombre) {
  std::vector<std::uint8_t> octets(nombre * 4);
  // Copy k writes the four bytes at offset k × 4.
  for (std::uint64_t k = 0; k < nombre; ++k) std::copy(pixel.begin(), pixel.end(), octets.begin() + k * 4);
  return octets;
}

}  // namespace kestrani
