// What a mask paints over the pixels its zone covers: an opaque colour, a mosaic of shades drawn
// from the mask's graine, or a pixelation that averages each square cell.
//
// The patterns paint the premultiplied drawing surface in place, span by span. Mosaic and
// pixelation cells are anchored at the corner of the zone's box, so the pattern moves with its
// zone. A pixelation never lets into its averages the pixels that a later opaque mask of the same
// document will cover: they would show through the blur of what that mask hides.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "couleur.hpp"
#include "document.hpp"
#include "masque.hpp"
#include "surface.hpp"

namespace coeur {

// The SplitMix64 finaliser.
std::uint64_t melanger_64(std::uint64_t v);
// The part of hachage_de_graine that depends on the graine alone, computed once per drawing.
std::uint64_t melange_de_graine(std::uint32_t graine);
// The pseudo-random value of one key under a graine: melanger_64(melange_de_graine(graine) ^ cle).
std::uint64_t hachage_de_graine(std::uint32_t graine, std::uint64_t cle);

// The zones of the opaque masks (solid or mosaic) among `suivantes`, in order; pixelations and
// other annotations are passed over. The references point into `suivantes`.
std::vector<const ZoneMasque*> zones_opaques_suivantes(std::span<const Annotation> suivantes);

// Paints one mask over `surface`: largeur × hauteur premultiplied RGBA pixels, rows from the top,
// pixel (c, r) at byte 4 × (r × largeur + c). Only the pixels the zone covers change. The zones
// of the later opaque masks matter only to a pixelation.
void appliquer_masque(std::uint8_t* surface, std::uint32_t largeur, std::uint32_t hauteur,
                      const ZoneMasque& zone, const GenreMasque& motif,
                      std::span<const ZoneMasque* const> zones_suivantes);
// The same on a surface, whose guardian is first told every span of the zone: a pattern reads and
// writes only those pixels (a pixelation reads them all before it writes any).
void appliquer_masque(Surface& surface, const ZoneMasque& zone, const GenreMasque& motif,
                      std::span<const ZoneMasque* const> zones_suivantes);

// One span of a mosaic whose cells are `grain` pixels wide, anchored at (x0, y0): every pixel of
// a cell becomes the couleur shifted by the cell's offset from -40 to +40, opaque.
void peindre_mosaique(const Plage& plage, Couleur couleur, std::uint32_t grain,
                      std::uint32_t graine, std::uint32_t x0, std::uint32_t y0,
                      std::uint8_t* surface, std::uint32_t largeur);

// The sums of one pixelation cell: premultiplied components of the pixels taken, and their count.
struct SommeDeCellule {
  std::uint64_t rouge = 0;
  std::uint64_t vert = 0;
  std::uint64_t bleu = 0;
  std::uint64_t alpha = 0;
  std::uint64_t nombre = 0;
  bool operator==(const SommeDeCellule&) const = default;
};

using PixelPremultiplie = std::array<std::uint8_t, 4>;

// Each cell's average pixel, halves rounded up; none for a cell that took no pixel.
std::vector<std::optional<PixelPremultiplie>> moyennes_des_cellules(
    std::span<const SommeDeCellule> sommes);

}  // namespace coeur
