// The one raster image type of the core (straight RGBA, 8 bits per component) and PNG.
#pragma once

#include <cstdint>
#include <vector>

#include "couleur.hpp"
#include "erreur.hpp"

namespace coeur {

// Built only by nouvelle_image: both sides at least 1, exactly largeur × hauteur × 4 bytes.
struct ImageRvba {
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  std::vector<std::uint8_t> pixels;  // rows from the top, R, G, B, A, straight alpha
  bool operator==(const ImageRvba&) const = default;
};

Resultat<ImageRvba> nouvelle_image(std::uint32_t largeur, std::uint32_t hauteur,
                                   std::vector<std::uint8_t> pixels);

}  // namespace coeur
