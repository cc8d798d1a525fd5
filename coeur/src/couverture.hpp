// Anti-aliased coverage of shapes: a path filled with a winding rule, or the outline of its
// stroke, handed out as 8-bit coverage (0 outside, 255 inside) over a destination of any size.
//
// All geometry (placement, curve flattening, stroke outlining, clipping) is worked out here in
// 64-bit floats; Cairo only scan-converts the resulting polygons into A8 tiles. The polygons
// are clipped to each tile before Cairo sees them, because Cairo stores coordinates in 24.8
// fixed point and silently draws far-away geometry wrongly, and its image surfaces stop at
// 32,767 pixels a side. So any finite coordinate and any finite width draw the pixels they cover.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "chemin.hpp"

namespace coeur {

// x ÷ 255 rounded to nearest, for x from 0 to 65,025 (and a little beyond).
inline std::uint32_t diviser_par_255(std::uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

enum class Bout : std::uint8_t { plat, rond };         // line cap: butt, round
enum class Jointure : std::uint8_t { angle, ronde };   // line join: miter (bevelled past the limit), round
enum class RegleDeRemplissage : std::uint8_t { non_nul, pair_impair };

// How a path is stroked: width in destination pixels, miter limit (ratio of the miter's length
// to the width, as usual), cap and join. No dashes.
struct Trait {
  float largeur = 1;
  float limite_d_angle = 4;
  Bout bout = Bout::plat;
  Jointure jointure = Jointure::angle;
};

struct PointD {
  double x = 0;
  double y = 0;
  bool operator==(const PointD&) const = default;
};

// Affine map in 64-bit floats: x' = xx·x + xy·y + x0, y' = yx·x + yy·y + y0.
struct Affine {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;

  static Affine translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
  static Affine echelle(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Affine depuis(const Transformation& t) { return {t.xx, t.yx, t.xy, t.yy, t.x0, t.y0}; }

  PointD appliquer(PointD p) const { return {xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0}; }
  // This map followed by `ensuite`.
  Affine puis(const Affine& ensuite) const;
  // None when the map is not invertible or not finite.
  std::optional<Affine> inverse() const;
  bool est_fini() const;
};

// A shape that covers pixels: a path filled with a rule, or the fill of its stroke's outline.
// The path is borrowed: it must outlive the shape. The placement maps the path's points into
// destination pixels first; a stroke's width is then measured in destination pixels.
// A path that is not finite, or a stroke whose width is not positive and finite, covers nothing.
struct Forme {
  const Chemin* chemin = nullptr;
  std::optional<Trait> trait;  // none: the path is filled
  RegleDeRemplissage regle = RegleDeRemplissage::non_nul;
  Affine placement;
  bool anticrenelage = true;  // off: a pixel is covered fully when its centre is inside, else not

  static Forme remplissage(const Chemin& c,
                           RegleDeRemplissage r = RegleDeRemplissage::non_nul) {
    return {&c, std::nullopt, r, {}, true};
  }
  // The outline of the path's stroke, filled with the non-zero rule: the pixels that the stroke
  // covers, each covered once however often the stroke passes over it.
  static Forme contour(const Chemin& c, const Trait& t) {
    return {&c, t, RegleDeRemplissage::non_nul, {}, true};
  }
  // The shape only borrows its path: a temporary one would be gone before it is drawn.
  static Forme remplissage(const Chemin&&, RegleDeRemplissage = RegleDeRemplissage::non_nul) = delete;
  static Forme contour(const Chemin&&, const Trait&) = delete;

  Forme deplacee(double dx, double dy) const;
  // The placement followed by `t`.
  Forme transformee(const Affine& t) const;
  Forme sans_anticrenelage() const;
};

// An 8-bit coverage mask (A8): `largeur` × `hauteur` bytes, rows from the top, no padding.
class Couverture {
 public:
  std::uint32_t largeur() const { return largeur_; }
  std::uint32_t hauteur() const { return hauteur_; }
  std::uint8_t* octets() { return valeurs_.data(); }
  const std::uint8_t* octets() const { return valeurs_.data(); }
  std::uint8_t valeur(std::uint32_t x, std::uint32_t y) const {
    return valeurs_[static_cast<std::size_t>(y) * largeur_ + x];
  }

 private:
  friend std::optional<Couverture> nouvelle_couverture(std::uint32_t, std::uint32_t);
  std::uint32_t largeur_ = 0;
  std::uint32_t hauteur_ = 0;
  std::vector<std::uint8_t> valeurs_;
};

// A mask filled with 0; none for a zero width or height, or a size that cannot be allocated.
std::optional<Couverture> nouvelle_couverture(std::uint32_t largeur, std::uint32_t hauteur);

// Adds the shape's coverage c to the mask, source-over: m becomes c + m × (255 − c) ÷ 255,
// rounded to nearest. Filling two shapes into one mask covers every pixel either covers.
void couvrir(Couverture& masque, const Forme& forme);

// One rectangle of coverage values, in destination pixels: `valeurs` holds `hauteur` rows of
// `largeur` bytes, `pas` bytes apart. Valid only during the call that receives it.
struct TuileDeCouverture {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  const std::uint8_t* valeurs = nullptr;
  std::size_t pas = 0;
};
using RecepteurDeTuile = std::function<void(const TuileDeCouverture&)>;

// Hands out the shape's coverage over the destination [0, largeur) × [0, hauteur) in disjoint
// tiles that together hold every pixel the shape touches (pixels outside every tile have
// coverage 0). Each pixel is handed out once: composite it in one step.
void parcourir_couverture(const Forme& forme, std::uint32_t largeur, std::uint32_t hauteur,
                          const RecepteurDeTuile& recepteur);

// The same for a closed polygon given in destination pixels (filled, non-zero).
void parcourir_couverture_polygone(std::span<const PointD> sommets, bool anticrenelage,
                                   std::uint32_t largeur, std::uint32_t hauteur,
                                   const RecepteurDeTuile& recepteur);

// Clipping closed polygons (Sutherland–Hodgman). The parts beyond a side are laid along it, which
// keeps the winding number of every point on the kept side. Cut points are worked out with about
// 106 significant bits, so an edge between two far-away points still crosses the side at the
// right place to a fraction of a pixel.

// A box in destination pixels; its sides may be infinite.
struct Boite {
  double x0, y0, x1, y1;
};

// Which side of the line x = limite (or y = limite) is kept, the line included.
enum class Garder : std::uint8_t { x_au_moins, x_au_plus, y_au_moins, y_au_plus };

// The part of the polygon on the kept side of the line, into `sortie` (which must not hold the
// polygon).
void couper_polygone(std::span<const PointD> polygone, Garder garder, double limite,
                     std::vector<PointD>& sortie);
// The part of the polygon inside the box, into `sortie`; `travail` is scratch space. Neither may
// hold the polygon.
void decouper_polygone(std::span<const PointD> polygone, const Boite& boite,
                       std::vector<PointD>& sortie, std::vector<PointD>& travail);

}  // namespace coeur
