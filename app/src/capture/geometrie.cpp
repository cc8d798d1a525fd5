// Capture geometry: conversions, hit tests, crop, display reduction and the uniform-image test.
#include "capture/geometrie.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "erreur.hpp"
#include "langue.hpp"
#include "plateforme/parallele.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

// A float coordinate as a whole pixel in [0, max]: NaN and negatives give 0, anything at or
// beyond max gives max. Clamped before the conversion, which is only defined inside the range.
template <class F>
std::uint32_t borner_pixel(F v, std::uint32_t max) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<F>(max)) return max;
  return static_cast<std::uint32_t>(v);
}

// The test is half-open: left and top edges belong to the rectangle, right and bottom do not. Two
// screens meeting at x = 1280 therefore never both hold a point on that line.
bool contient(const RectBureau& r, PointBureau p) {
  return r.x <= p.x && p.x < r.x + r.largeur && r.y <= p.y && p.y < r.y + r.hauteur;
}

// A rectangle from its edges, none when it is empty.
std::optional<RectPx> rect_des_bords(std::uint32_t gauche, std::uint32_t haut, std::uint32_t droite, std::uint32_t bas) {
  // Equal or inverted edges give none, as happens when clamping pushes both edges of a side to the
  // same bound.
  if (droite <= gauche || bas <= haut) return std::nullopt;
  return RectPx{gauche, haut, droite - gauche, bas - haut};
}

// memcpy reads the four bytes with no alignment requirement. The value is only compared for
// equality, so byte order does not matter.
std::uint32_t pixel_en_u32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

std::string deboguer_rect_px(const RectPx& r) {
  return fmt::format("RectPx {{ x: {}, y: {}, largeur: {}, hauteur: {} }}", r.x, r.y, r.largeur, r.hauteur);
}

// Containment wins over distance: the nearest-screen search only runs when no screen holds the
// point.
std::optional<std::size_t> moniteur_au_point(PointBureau p, std::span<const std::optional<RectBureau>> moniteurs) {
  for (std::size_t i = 0; i < moniteurs.size(); ++i)
    if (moniteurs[i] && contient(*moniteurs[i], p)) return i;
  std::optional<std::size_t> meilleur;
  double meilleure_distance = 0;
  for (std::size_t i = 0; i < moniteurs.size(); ++i) {
    if (!moniteurs[i]) continue;
    const RectBureau& r = *moniteurs[i];
    // fmax keeps the number when the other side is NaN.
    const double dx = std::fmax(std::fmax(r.x - p.x, p.x - (r.x + r.largeur)), 0.0);
    const double dy = std::fmax(std::fmax(r.y - p.y, p.y - (r.y + r.hauteur)), 0.0);
    // The squared distance is enough for comparing. The strict < keeps the earlier screen on ties.
    const double d2 = dx * dx + dy * dy;
    if (!meilleur || d2 < meilleure_distance) {
      meilleur = i;
      meilleure_distance = d2;
    }
  }
  return meilleur;
}

std::optional<std::size_t> fenetre_au_point(coeur::Point p, std::span<const RectPx> rectangles) {
  for (std::size_t i = 0; i < rectangles.size(); ++i) {
    const RectPx& r = rectangles[i];
    // The far edges are summed in 64 bits: a 32-bit sum would wrap to a small value.
    const float droite = static_cast<float>(std::uint64_t{r.x} + r.largeur);
    const float bas = static_cast<float>(std::uint64_t{r.y} + r.hauteur);
    if (static_cast<float>(r.x) <= p.x && static_cast<float>(r.y) <= p.y && p.x < droite && p.y < bas) return i;
  }
  return std::nullopt;
}

const FenetreCapturable* fenetre_au_centre(const RectBureau& r, std::span<const FenetreCapturable> fenetres) {
  const PointBureau centre{r.x + r.largeur * 0.5, r.y + r.hauteur * 0.5};
  for (const FenetreCapturable& f : fenetres)
    if (f.rectangle.largeur > 0 && f.rectangle.hauteur > 0 && contient(f.rectangle, centre))
      return f.notre ? nullptr : &f;
  return nullptr;
}

std::optional<RectPx> rect_en_pixels(const RectBureau& w, std::uint32_t iw, std::uint32_t ih, const RectBureau& m) {
  // This guards the divisions below and rules out an empty image.
  if (m.largeur <= 0 || iw == 0 || ih == 0 || m.hauteur <= 0) return std::nullopt;
  // sx turns desktop units into pixels. For screen B (800 units, 1600 pixels) sx = 2, so a window
  // edge at desktop x = 1380 lands on pixel round((1380 − 1280) × 2) = 200.
  const double sx = iw / m.largeur;
  const double sy = ih / m.hauteur;
  // Each edge is clamped on its own, so a window overlapping the screen's border is cut to the
  // image. A window entirely off the screen has both edges clamped to the same value, and
  // rect_des_bords then returns none.
  return rect_des_bords(borner_pixel(std::round((w.x - m.x) * sx), iw), borner_pixel(std::round((w.y - m.y) * sy), ih),
                        borner_pixel(std::round((w.x + w.largeur - m.x) * sx), iw),
                        borner_pixel(std::round((w.y + w.hauteur - m.y) * sy), ih));
}

std::optional<FenetreEcran> fenetre_en_pixels(const FenetreCapturable& fenetre, std::uint64_t index,
                                              const RectBureau& moniteur, std::uint32_t iw, std::uint32_t ih) {
  const std::optional<RectPx> zone = rect_en_pixels(fenetre.rectangle, iw, ih, moniteur);
  // Windows showing fewer than 8 pixels on either side of this screen are dropped.
  if (!zone || zone->largeur < 8 || zone->hauteur < 8) return std::nullopt;
  return FenetreEcran{fenetre.application, *zone, index, fenetre.notre};
}

std::optional<RectPx> zone_en_pixels(coeur::Point a, coeur::Point b, float vw, float vh, std::uint32_t iw,
                                     std::uint32_t ih) {
  if (iw == 0 || ih == 0 || vw <= 0 || vh <= 0) return std::nullopt;
  // fminf and fmaxf take the other side when one is NaN.
  const float x0 = std::fmin(a.x, b.x), x1 = std::fmax(a.x, b.x);
  const float y0 = std::fmin(a.y, b.y), y1 = std::fmax(a.y, b.y);
  // Example: an overlay 800 points wide showing a 1600-pixel image gives sx = 2, so a drag from x
  // = 110 back to x = 10 covers pixels 20 to 220. Taking fmin and fmax of the corners first lets
  // the drag go in any direction.
  const float sx = static_cast<float>(iw) / vw;
  const float sy = static_cast<float>(ih) / vh;
  return rect_des_bords(borner_pixel(std::round(x0 * sx), iw), borner_pixel(std::round(y0 * sy), ih),
                        borner_pixel(std::round(x1 * sx), iw), borner_pixel(std::round(y1 * sy), ih));
}

RectBureau pixels_en_logique(const RectPx& r, std::uint32_t iw, std::uint32_t ih, const RectBureau& m) {
  // The max with 1 keeps an empty image from dividing by zero.
  const double sx = m.largeur / std::max<double>(iw, 1);
  const double sy = m.hauteur / std::max<double>(ih, 1);
  // Example: with screen B at x = 1280, pixel 200 maps back to 1280 + 200 × 0.5 = 1380, undoing
  // rect_en_pixels without rounding.
  return {m.x + r.x * sx, m.y + r.y * sy, r.largeur * sx, r.hauteur * sy};
}

tl::expected<void, std::string> verifier_zone(const coeur::ImageRvba& image, const RectPx& r) {
  if (r.largeur == 0 || r.hauteur == 0) return tl::unexpected(std::string(textes().zone_vide));
  // In 64 bits: a 32-bit sum wraps and would let a region far outside the image through.
  if (std::uint64_t{r.x} + r.largeur > image.largeur || std::uint64_t{r.y} + r.hauteur > image.hauteur)
    return tl::unexpected(textes().zone_hors_image(deboguer_rect_px(r), image.largeur, image.hauteur));
  return {};
}

tl::expected<coeur::ImageRvba, std::string> decouper_zone(const coeur::ImageRvba& image, const RectPx& r) {
  if (auto dedans = verifier_zone(image, r); !dedans) return tl::unexpected(std::move(dedans.error()));
  const std::size_t ligne = std::size_t{r.largeur} * 4;
  std::vector<std::uint8_t> pixels(ligne * r.hauteur);
  for (std::size_t i = 0; i < r.hauteur; ++i) {
    // Source rows are the full image width of 4-byte pixels, read from column r.x. verifier_zone
    // has already kept every row inside the buffer.
    const std::size_t depart = ((r.y + i) * std::size_t{image.largeur} + r.x) * 4;
    std::memcpy(pixels.data() + i * ligne, image.pixels.data() + depart, ligne);
  }
  auto decoupee = coeur::nouvelle_image(r.largeur, r.hauteur, std::move(pixels));
  if (!decoupee) return tl::unexpected(texte_affichable(decoupee.error()));
  return std::move(*decoupee);
}

coeur::ImageRvba reduire_pour_affichage(const coeur::ImageRvba& image, std::uint32_t cote) {
  return reduire_zone_pour_affichage(image, {0, 0, image.largeur, image.hauteur}, cote);
}

coeur::ImageRvba reduire_zone_pour_affichage(const coeur::ImageRvba& image, const RectPx& zone, std::uint32_t cote) {
  const std::uint64_t w = zone.largeur, h = zone.hauteur;
  const std::uint64_t m = std::max(w, h);
  if (cote == 0 || m <= cote) {
    // The zone covers the whole image, which fits, so it is returned as a copy.
    if (w == image.largeur && h == image.hauteur) return image;
    if (auto decoupee = decouper_zone(image, zone)) return std::move(*decoupee);
    // Reached only when the crop fails, which means the caller passed a zone outside the image.
    coeur::invariant_rompu("une zone à réduire est dans son image");
  }
  // Both sides scale by cote / m, so the aspect ratio is kept; integer division rounds down and
  // each side is at least 1. Example: 3000 × 1000 with cote 1000 gives 1000 × 333.
  const std::uint64_t nw = std::max<std::uint64_t>(w * cote / m, 1);
  const std::uint64_t nh = std::max<std::uint64_t>(h * cote / m, 1);
  std::vector<std::uint8_t> pixels(nw * nh * 4);
  // Each sample is a memory access of its own across a large image: the rows go to the pool.
  plateforme::pool_parallele().executer(nh, [&](std::size_t j) {
    // Output row j samples source row zone.y + j × h / nh. With h = 1000 and nh = 333, row 100
    // reads row 300. Each task writes only its own output row.
    const std::uint8_t* ligne = image.pixels.data() + ((zone.y + j * h / nh) * image.largeur + zone.x) * 4;
    std::uint8_t* sortie = pixels.data() + j * nw * 4;
    // Columns are sampled the same way, i × w / nw.
    for (std::uint64_t i = 0; i < nw; ++i, sortie += 4) std::memcpy(sortie, ligne + (i * w / nw) * 4, 4);
  });
  auto reduite = coeur::nouvelle_image(static_cast<std::uint32_t>(nw), static_cast<std::uint32_t>(nh), std::move(pixels));
  if (!reduite) coeur::invariant_rompu("la réduction garde la taille du tampon", reduite.error());
  return std::move(*reduite);
}

bool image_uniforme(const coeur::ImageRvba& image) {
  const std::uint64_t w = image.largeur, h = image.hauteur;
  // The first pixel is read without a check, so the image must have at least one pixel.
  const std::uint32_t reference = pixel_en_u32(image.pixels.data());
  for (std::uint64_t i = 0; i < 48; ++i) {
    // i × (h − 1) / 47 spreads the 48 samples from row 0 to row h − 1. For h = 720, i = 1 gives
    // row 15 and i = 47 gives row 719. Images shorter than 48 rows repeat rows.
    const std::uint64_t y = i * (h - 1) / 47;
    for (std::uint64_t j = 0; j < 48; ++j) {
      const std::uint64_t x = j * (w - 1) / 47;
      if (pixel_en_u32(image.pixels.data() + (y * w + x) * 4) != reference) return false;
    }
  }
  return true;
}

}  // namespace kestrani
