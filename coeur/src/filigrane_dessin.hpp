// Drawing a checked watermark over an image: one tile (the logo on the left, the text on its
// right, both as tall as the chosen height), tilted by the watermark's angle, standing once in
// one of nine cells or repeated over the whole image in a staggered lattice.
//
// Every tile is drawn at full strength into one transparent layer that covers only the tiles'
// bounding box; the layer is then laid once over the image with the watermark's opacity, so
// overlapping tiles never add up. Pixels outside every tile keep their exact bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "chemin.hpp"
#include "erreur.hpp"
#include "filigrane.hpp"
#include "image.hpp"

namespace coeur {

// At most this many tiles are drawn, however small the watermark and large the image.
inline constexpr std::size_t FILIGRANE_TUILES_MAX = 4096;

// The measures of one tile for a height h, in pixels (32-bit floats). In tile coordinates the
// logo spans x from 0 to `largeur_logo`, the text box starts at `largeur_logo` + `ecart`, both
// from y = 0 and `hauteur` tall. The box used for placement is (`largeur_contenu` + `lisere`)
// by (`hauteur` + `lisere`), centred on the content; tilted, it spans `boite_largeur` across and
// `boite_hauteur` down.
struct ContenuDeTuile {
  float hauteur = 0;          // h
  float largeur_logo = 0;     // 0 without a logo
  float taille = 0;           // text size in pixels per em; 0 without a text
  float largeur_texte = 0;
  float ecart = 0;            // between logo and text, only when both exist
  float lisere = 0;           // full width of the text's outline stroke; 0 without one
  float largeur_contenu = 0;  // logo + gap + text
  float boite_largeur = 0;
  float boite_hauteur = 0;
  bool operator==(const ContenuDeTuile&) const = default;
};

// Where the tiles stand on an image: their common measures and their centres, in drawing order.
struct PlanDuFiligrane {
  ContenuDeTuile contenu;
  std::vector<PointF> centres;  // in image pixels; at most FILIGRANE_TUILES_MAX
};

// The tiles of the watermark over a largeur × hauteur image (shrunk to fit inside the margins
// when anchored; only the lattice points whose tilted box meets the image when tiled). No tile
// when there is nothing to draw.
PlanDuFiligrane plan_du_filigrane(const FiligraneVerifie& filigrane, std::uint32_t largeur,
                                  std::uint32_t hauteur);

// The image with the watermark drawn over it: always a new image of the same size (a copy when
// nothing is drawn); the input is never changed. Fails with the Filigrane variant when the logo
// reduces to nothing or the text has no outline, and with the Image variant when a drawing
// surface cannot be made.
Resultat<ImageRvba> apposer_filigrane(const FiligraneVerifie& filigrane, const ImageRvba& image);

}  // namespace coeur
