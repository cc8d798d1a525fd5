// The one raster image type of the core (straight RGBA, 8 bits per component) and PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// The most pixels a decoded image may have: 2^28, 1 GiB of RGBA, far above two 8K screens side
// by side; a PNG of a few kilobytes can declare billions of pixels, and none takes the memory.
inline constexpr std::uint64_t PIXELS_DECODES_MAX = std::uint64_t{1} << 28;

// Fails with "PNG illisible : …", as the decoder does, when an image of that size has more than
// PIXELS_DECODES_MAX pixels.
Resultat<void> verifier_pixels_decodables(std::uint32_t largeur, std::uint32_t hauteur);

// The signature and the header (IHDR) of a PNG: the first 33 bytes of its file.
inline constexpr std::size_t OCTETS_D_ENTETE_PNG = 33;

struct EntetePng {
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  std::uint8_t profondeur = 0;    // bits per sample
  std::uint8_t type_couleur = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  bool entrelace = false;         // Adam7
};

// What the first bytes of a file of `taille_du_fichier` bytes declare (the whole file may be
// given), so that a caller can refuse a file before reading it whole. Fails with "PNG illisible :
// …" when they are not a PNG's signature and header, when the image has more than
// PIXELS_DECODES_MAX pixels, or when the file is larger than taille_max_d_un_png. The header's
// CRC is left to the decoder, which starts with the same check.
Resultat<EntetePng> lire_entete_png(std::span<const std::uint8_t> debut, std::uint64_t taille_du_fichier);

// The most bytes a PNG with this header may hold, the 12 bytes that frame each chunk of image
// data (IDAT) not counted: how the image data is cut into chunks costs nothing. A file that holds
// more is refused from the chunk that shows it.
std::uint64_t octets_max_d_un_png(const EntetePng& entete);

// The most bytes a PNG file with this header can take, its image data cut into chunks however
// finely: a larger one is refused before it is read.
std::uint64_t taille_max_d_un_png(const EntetePng& entete);

// Any PNG (every colour type and depth, palette and transparency, interlaced or not) to straight
// 8-bit RGBA. Stored values are kept as they are: no colour profile or gamma is applied. Fails
// with "PNG illisible : …" on a damaged or hostile file, one above PIXELS_DECODES_MAX pixels, or
// one too large for this machine. The pixels' buffer grows with the rows the image data really
// holds, never to the header's size ahead of them.
Resultat<ImageDecodee> decoder_png(std::span<const std::uint8_t> octets);

// What gives a file's bytes as the decoder asks for them: each call appends the next part of the
// file to `octets` (nothing once the file has ended); false when reading failed.
using SuiteDUnPng = std::function<bool(std::vector<std::uint8_t>& octets)>;

// The same decoding as the bytes of a file arrive: `octets` holds its first bytes, `suite` gives
// the rest, and `octets` ends holding the whole file (kept by the caller, as read). Each part is
// judged as it comes, its chunks and its compressed data: a damaged or hostile file is refused
// after the part that shows its damage, whatever follows, with the reason decoder_png gives for
// a file damaged there; a file decoder_png takes is never refused, however it arrives. When
// `suite` fails, decoding stops with "PNG illisible : lecture interrompue" and the caller has its
// own reason.
Resultat<ImageDecodee> decoder_png_au_fil(std::vector<std::uint8_t>& octets, const SuiteDUnPng& suite);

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
