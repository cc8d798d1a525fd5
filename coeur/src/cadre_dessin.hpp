// Drawing a frame around an image, in two steps: `preparer_cadre` builds, once per frame and image
// size, everything that does not depend on the image's pixels (the canvas under the image with
// its background, blurred shadow and border, and the coverage of the image's shape); then
// `poser_cadre` lays any image of that size into it. `cadre_prepare_en_cache` keeps the last
// prepared frame beside a loaded original so that repeated renders of one capture prepare it
// only when the frame changes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "cadre.hpp"
#include "erreur.hpp"
#include "image.hpp"
#include "surface.hpp"

namespace coeur {

// A frame prepared for one image size. Never changed once built; shared between the cache and
// the renders that use it.
struct CadrePrepare {
  // The canvas under the image (background, shadow, border): largeur × hauteur premultiplied
  // RGBA pixels, rows from the top.
  std::vector<std::uint8_t> sous_couche;
  // The same canvas in straight RGBA: every framed image starts as a copy of it.
  std::vector<std::uint8_t> sous_couche_droite;
  // How much the frame's shape covers each image pixel: largeur_image × hauteur_image bytes,
  // 255 inside, 0 outside, partial along the anti-aliased edge.
  std::vector<std::uint8_t> couverture;
  std::uint32_t largeur = 0;  // canvas
  std::uint32_t hauteur = 0;
  std::uint32_t x = 0;  // the image's top-left pixel on the canvas
  std::uint32_t y = 0;
  std::uint32_t largeur_image = 0;
  std::uint32_t hauteur_image = 0;
};

// Memory that is reused from one use to the next and grown when too small; its content is
// whatever was last written.
struct TamponDOctets {
  std::unique_ptr<std::uint8_t[]> octets;
  std::size_t taille = 0;

  // At least n bytes, their content undefined. Throws bad_alloc.
  std::uint8_t* au_moins(std::size_t n);
};

// The canvas-sized scratch memory of a frame preparation (the shadow's coverage and the blur's
// second buffer). A caller that prepares frame after frame keeps one, so that each preparation
// reuses the memory instead of asking the system for fresh pages.
struct TamponsDuCadre {
  TamponDOctets masque;
  TamponDOctets travail;
};

// Checks the frame against a largeur × hauteur image and prepares it. Fails with DocumentInvalide
// "cadre : {}" for a frame the checks refuse, and with Image "image encadrée de {} × {} : trop
// grande" when a buffer or an outline cannot be made. Scratch memory comes from `tampons` when
// given, else is made for this call.
Resultat<CadrePrepare> preparer_cadre(const Cadre& cadre, std::uint32_t largeur,
                                      std::uint32_t hauteur, TamponsDuCadre* tampons = nullptr);

// The image framed: a canvas-sized straight-RGBA image. Fails with Image when the image's size
// is not the one the frame was prepared for.
Resultat<ImageRvba> poser_cadre(const CadrePrepare& cadre, const ImageRvba& image);
// What poser_cadre does for the image pixels of `zone` alone: `pixels` holds their straight RGBA
// bytes (rows of the zone's width, one after the other), `toile` the canvas from its pixel
// (toile_x, toile_y) on, rows `pas` bytes apart, reaching at least over the zone's place on the
// canvas; it must hold the straight under-layer wherever the image does not cover it. Only the
// canvas pixels under the zone change.
void poser_zone(const CadrePrepare& cadre, const std::uint8_t* pixels, const ZonePixels& zone,
                std::uint8_t* toile, std::uint32_t toile_x, std::uint32_t toile_y, std::size_t pas);

// The last frame prepared for one loaded image. Movable (so is the value holding it); a move
// takes the source's lock.
struct CacheDuCadre {
  struct Entree {
    Cadre cadre;
    std::shared_ptr<const CadrePrepare> prepare;
  };

  mutable std::mutex verrou;
  std::optional<Entree> entree;  // guarded by `verrou`

  CacheDuCadre() = default;
  CacheDuCadre(CacheDuCadre&& autre) noexcept;
  CacheDuCadre& operator=(CacheDuCadre&& autre) noexcept;
  CacheDuCadre(const CacheDuCadre&) = delete;
  CacheDuCadre& operator=(const CacheDuCadre&) = delete;
};

// The frame prepared for a largeur × hauteur image, from the cache when it holds an equal frame,
// else prepared now with the lock held (a second caller waits, then finds it). The cache is
// replaced only after a successful preparation; a failure leaves it as it was.
Resultat<std::shared_ptr<const CadrePrepare>> cadre_prepare_en_cache(
    CacheDuCadre& cache, const Cadre& cadre, std::uint32_t largeur, std::uint32_t hauteur,
    TamponsDuCadre* tampons = nullptr);

// One point of a torn side: `a` along the side from its starting corner, `t` the depth into the
// image from the side's edge.
struct PointDeDechirure {
  float a = 0;
  float t = 0;
  bool operator==(const PointDeDechirure&) const = default;
};

// The profile of one side of a torn edge of effective depth `profondeur`: the two ends at depth
// 0 for a side that is not torn (or without depth, a `pas` that is not a positive finite number,
// or a `longueur` that is not finite), else points about `pas` apart whose depths alternate
// between shallow and deep, drawn from the graine; the first at 0, the last at `longueur`
// (a single point for a side of length 0).
std::vector<PointDeDechirure> profil_dechire(const std::vector<Cote>& cotes, float profondeur,
                                             std::uint32_t graine, float pas, Cote cote,
                                             float longueur);

// The light on a relief border pixel whose centre is (px, py): from 1 (lit, top left) to -1
// (shaded, bottom right), by the direction from the image rectangle (gauche, haut, droite, bas)
// shrunk by the corner radius `rayon` to the pixel; 0 inside that shrunk rectangle when the
// corners are rounded. With straight corners a pixel as far out horizontally as vertically
// belongs to the left or right side.
float eclairage_du_relief(float px, float py, float gauche, float haut, float droite, float bas,
                          float rayon);
// The border colour under the light t: towards white for t > 0, towards black for t < 0; its
// alpha kept.
Couleur couleur_en_relief(Couleur couleur, float t);

// The three box-blur radii that add up to `flou`: f ÷ 3 rounded up, rounded to nearest, down.
struct RayonsDeFlou {
  std::uint32_t r1 = 0, r2 = 0, r3 = 0;
  bool operator==(const RayonsDeFlou&) const = default;
};
RayonsDeFlou rayons_de_flou(std::uint32_t flou);

// One box-blur pass of radius r over a largeur × hauteur mask: rows into `travail`, then the
// columns of `travail` back into `masque`. Each value becomes (S + r) ÷ (2r + 1), S being the sum
// over the 2r + 1 values around it, values beyond the edge counting as 0. `travail` holds as
// many bytes as the mask. The cost does not depend on r.
void flou_de_boite(std::uint8_t* masque, std::uint8_t* travail, std::uint32_t largeur,
                   std::uint32_t hauteur, std::uint32_t r);

}  // namespace coeur
