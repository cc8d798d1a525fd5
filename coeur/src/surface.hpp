// The drawing surface: premultiplied 8-bit RGBA pixels on which flattening, masks, the frame
// and the watermark draw, its conversions from and back to a straight-RGBA image, and the
// compositing of solid colours and of other surfaces through anti-aliased coverage.
//
// Compositing is integer arithmetic with every division by 255 rounded to nearest. A colour
// component of the surface never exceeds its pixel's alpha.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "chemin.hpp"
#include "couleur.hpp"
#include "couverture.hpp"
#include "erreur.hpp"
#include "geometrie.hpp"
#include "image.hpp"
#include "parallelisme.hpp"

namespace coeur {

// A rectangle of pixels: columns [x0, x1) of rows [y0, y1).
struct ZonePixels {
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t x1 = 0;
  std::uint32_t y1 = 0;
  bool vide() const { return x0 >= x1 || y0 >= y1; }
  std::uint32_t largeur() const { return x1 - x0; }
  std::uint32_t hauteur() const { return y1 - y0; }
  bool operator==(const ZonePixels&) const = default;
};

// What a surface entrusted to it is told by every drawing function below, before it reads or
// writes pixels of the surface: a rectangle (within the surface) holding those pixels. A surface
// whose pixels are made only where they are used makes them there, and learns what changed.
class GardienDeSurface {
 public:
  virtual void avant_d_utiliser(const ZonePixels& zone) = 0;

 protected:
  ~GardienDeSurface() = default;
};

// `largeur` × `hauteur` pixels, rows from the top without padding, 4 bytes per pixel in the
// order red, green, blue, alpha, colours premultiplied: pixel (x, y) starts at byte
// 4 × (y × largeur + x).
class Surface {
 public:
  std::uint32_t largeur() const { return largeur_; }
  std::uint32_t hauteur() const { return hauteur_; }
  std::uint8_t* octets() { return octets_.get(); }
  const std::uint8_t* octets() const { return octets_.get(); }
  std::size_t taille_en_octets() const {
    return static_cast<std::size_t>(largeur_) * hauteur_ * 4;
  }
  std::array<std::uint8_t, 4> pixel(std::uint32_t x, std::uint32_t y) const;

  // The guardian told of the drawings to come (none: nobody), which must outlive them.
  void confier_a(GardienDeSurface* gardien) { gardien_ = gardien; }
  bool gardee() const { return gardien_ != nullptr; }
  // Said by a drawing before it uses the pixels of `zone`.
  void utiliser(const ZonePixels& zone) {
    if (gardien_ && !zone.vide()) gardien_->avant_d_utiliser(zone);
  }

 private:
  friend struct FabriqueDeSurface;
  std::uint32_t largeur_ = 0;
  std::uint32_t hauteur_ = 0;
  std::unique_ptr<std::uint8_t[]> octets_;
  GardienDeSurface* gardien_ = nullptr;
};

// A hint that `taille` bytes from `debut` are about to be written whole: the kernel backs them
// with huge pages where it can and maps them in one go rather than one fault at a time. Does nothing for small buffers, or where the
// system does not offer it.
void preparer_memoire(void* debut, std::size_t taille);

// A transparent surface; none for a zero width or height or a size that cannot be allocated.
std::optional<Surface> nouvelle_surface(std::uint32_t largeur, std::uint32_t hauteur);
// A surface whose pixels are undefined until written, and whose memory the system provides only
// where they are: a surface filled piece by piece costs what those pieces cost, not its size.
std::optional<Surface> surface_a_remplir(std::uint32_t largeur, std::uint32_t hauteur);
// A surface holding these premultiplied bytes (4 × largeur × hauteur of them); none for a zero
// side, a byte count that does not match, or a colour component above its pixel's alpha.
std::optional<Surface> surface_depuis_octets(std::uint32_t largeur, std::uint32_t hauteur,
                                             const std::vector<std::uint8_t>& octets);

// The image premultiplied: opaque pixels copied, others round(C × A ÷ 255).
// Fails with "image de {} × {} : trop grande" when the surface cannot be allocated.
Resultat<Surface> image_en_surface(const ImageRvba& image);
// The same, blocks of rows spread over the cores `parallelisme` offers.
Resultat<Surface> image_en_surface(const ImageRvba& image, Parallelisme& parallelisme);
// The pixels of `zone` of the image premultiplied into a surface of its size, as
// image_en_surface does: the surface's other pixels stay as they were.
void image_dans_zone(const ImageRvba& image, Surface& surface, const ZonePixels& zone);
// The pixels of `zone` copied from one surface into another of the same size.
void copier_zone(const Surface& de, Surface& vers, const ZonePixels& zone);
// Back to straight RGBA. A pixel still equal to the premultiplied original pixel comes back as
// the original's exact bytes; an opaque one is copied; any other is un-premultiplied.
// The surface has the original's size (it was made from it).
ImageRvba surface_en_image(const Surface& surface, const ImageRvba& original);
// The pixels of `zone` of surface_en_image's result written to `sortie`: rows of the zone's
// width one after the other, `pas` bytes apart (at least 4 × the zone's width).
void surface_en_zone(const Surface& surface, const ImageRvba& original, const ZonePixels& zone,
                     std::uint8_t* sortie, std::size_t pas);
// The un-premultiplied component for every (alpha, component) pair, at index
// alpha × 256 + component: trunc(min(255, C ÷ (A ÷ 255) + 0.5)) in 64-bit floats, A ÷ 255 first;
// 0 for alpha 0. 65,536 bytes, made on first use, never freed.
const std::uint8_t* table_de_depremultiplication();

enum class Fusion : std::uint8_t {
  par_dessus,  // source-over
  produit,     // separable multiply: S·D + S·(1 − Da) + D·(1 − Sa), alpha Sa + Da − Sa·Da
};

enum class Filtrage : std::uint8_t { plus_proche, bicubique };

// One solid colour (straight components, alpha included) through the shape's coverage, each
// pixel blended once.
void peindre(Surface& surface, const Forme& forme, Couleur couleur,
             Fusion fusion = Fusion::par_dessus);
// One solid colour through a coverage mask whose top-left pixel lies at (x, y) on the surface.
void peindre_a_travers(Surface& surface, const Couverture& masque, std::int64_t x, std::int64_t y,
                       Couleur couleur, Fusion fusion = Fusion::par_dessus);
// Lays `calque` source-over with its top-left pixel at (x, y), whole pixels, each of its
// premultiplied bytes scaled by `opacite` (0 to 1) first.
void poser_surface(Surface& cible, const Surface& calque, std::int64_t x, std::int64_t y,
                   float opacite);
// Draws `source` source-over through `placement` (source pixels to target pixels), scaled by
// `opacite` (0 to 1), with anti-aliased edges; samples beyond the source's edge repeat it.
// A placement that cannot be inverted draws nothing.
void dessiner_surface(Surface& cible, const Surface& source, const Affine& placement,
                      float opacite, Filtrage filtrage);

// The stroke of a path in the trace's colour: width `trace.epaisseur`, miter limit 4,
// source-over.
void tracer_sur_surface(Surface& surface, const Chemin& chemin, const Trace& trace, Bout bout,
                        Jointure jointure);
// The highlighter: the same stroke with butt caps, round joins and the multiply blend.
void surligner_sur_surface(Surface& surface, const Chemin& chemin, const Trace& trace);
// The path filled with the non-zero rule, source-over.
void remplir_sur_surface(Surface& surface, const Chemin& chemin, Couleur couleur);

// Path builders. A built path holds at least two points, all finite.
std::optional<Chemin> chemin_dessinable(Chemin chemin);
// None when a value is not finite, a size is negative, or the far edges are not finite.
std::optional<Rect> rectangle(float x, float y, float largeur, float hauteur);
// Closed, clockwise on screen from the top-left corner.
Chemin chemin_rectangle(const Rect& r);
// The ellipse inscribed in the rectangle, four cubic quarters; none when not finite.
std::optional<Chemin> chemin_ovale(const Rect& r);
// The rectangle from (gauche, haut) to (droite, bas) with corners rounded to quarter circles of
// radius `rayon` (at most half of either side), closed, clockwise on screen from the end of the
// top-left corner. Always the same verbs: sides of length 0 are kept.
Chemin chemin_rectangle_arrondi(float gauche, float haut, float droite, float bas, float rayon);

}  // namespace coeur
