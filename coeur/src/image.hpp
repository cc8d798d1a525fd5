// The one raster image type of the core (straight RGBA, 8 bits per component) and PNG.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "couleur.hpp"
#include "erreur.hpp"
#include "parallelisme.hpp"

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

// A complete 8-bit RGBA PNG (IHDR, IDAT, IEND only), compressed for speed. The rows are cut
// into bands of about a mebibyte, filtered and compressed apart into one zlib stream: with a
// Parallelisme the bands are encoded on the cores it offers, without one on the calling thread.
// The file is the same byte for byte either way. Fails with "encodage PNG : …" when memory
// runs out or a side exceeds PNG's 2^31 − 1 pixels.
Resultat<std::vector<std::uint8_t>> encoder_png(const ImageRvba& image);
Resultat<std::vector<std::uint8_t>> encoder_png(const ImageRvba& image, Parallelisme& parallelisme);

// The same encoding with bands of `lignes_par_bande` rows (at least 1), for tests and
// measures of the band height.
Resultat<std::vector<std::uint8_t>> encoder_png_par_bandes(const ImageRvba& image,
                                                           Parallelisme& parallelisme,
                                                           std::uint32_t lignes_par_bande);

}  // namespace coeur
