// The one raster image type of the core (straight RGBA, 8 bits per component) and PNG.
#pragma once

#include <cstdint>
#include <span>
#include <string>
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

// Takes the buffer over without copying it (and releases it on failure).
Resultat<ImageRvba> nouvelle_image(std::uint32_t largeur, std::uint32_t hauteur,
                                   std::vector<std::uint8_t> pixels);

// Pixel (x, y) from the top left. Outside the image the program stops: the caller guarantees it.
Couleur pixel_de_l_image(const ImageRvba& image, std::uint32_t x, std::uint32_t y);

// Remarks on a decoded PNG that do not stop decoding.
enum class Avertissement : std::uint8_t {
  ProfilDeCouleur = 0,  // an embedded colour profile was ignored
  PlusDeHuitBits = 1,   // 16-bit samples were reduced to 8 bits
};

void afficher_avertissement(Avertissement a, std::string& sortie);
std::string afficher_avertissement(Avertissement a);

struct ImageDecodee {
  ImageRvba image;
  // At most one ProfilDeCouleur, then at most one PlusDeHuitBits.
  std::vector<Avertissement> avertissements;
};

// Any PNG (every colour type and depth, palette and transparency, interlaced or not) to straight
// 8-bit RGBA. Stored values are kept as they are: no colour profile or gamma is applied. Fails
// with "PNG illisible : …" on a damaged or hostile file, or one too large for this machine.
Resultat<ImageDecodee> decoder_png(std::span<const std::uint8_t> octets);

// A complete 8-bit RGBA PNG (IHDR, IDAT, IEND only), compressed for speed.
Resultat<std::vector<std::uint8_t>> encoder_png(const ImageRvba& image);

}  // namespace coeur
