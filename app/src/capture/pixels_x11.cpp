// The X server's image layouts the capture reads, and the pitch of their rows.
#include "capture/pixels_x11.hpp"

#include <bit>

#include <fmt/format.h>

namespace kestrani {

namespace {

// A channel's mask: some bits, all in one run, inside a pixel of `bits` bits.
bool masque_lisible(std::uint32_t masque, int bits) {
  if (masque == 0 || (bits < 32 && masque >> bits != 0)) return false;
  const std::uint32_t run = masque >> std::countr_zero(masque);
  return (run & (run + 1)) == 0;
}

}  // namespace

tl::expected<FormatPixel, std::string> format_lisible(const FormatX11& f) {
  const int bits = f.bits_par_pixel;
  const bool pixel = bits == 16 || bits == 24 || bits == 32;
  const bool bourrage = f.bourrage_de_ligne == 8 || f.bourrage_de_ligne == 16 || f.bourrage_de_ligne == 32;
  if (!pixel || !bourrage)
    return tl::unexpected(fmt::format("{} bits per pixel at depth {} are not read", f.bits_par_pixel, f.profondeur));
  if (!masque_lisible(f.rouge, bits) || !masque_lisible(f.vert, bits) || !masque_lisible(f.bleu, bits) ||
      (f.rouge & f.vert) != 0 || (f.rouge & f.bleu) != 0 || (f.vert & f.bleu) != 0)
    return tl::unexpected(fmt::format("channel masks {:#x}, {:#x}, {:#x} at depth {} are not read", f.rouge, f.vert,
                                      f.bleu, f.profondeur));
  return FormatPixel{f.rouge, f.vert, f.bleu, f.poids_fort_en_premier, static_cast<std::uint8_t>(bits / 8)};
}

std::uint64_t pas_de_ligne(const FormatX11& f, std::uint32_t largeur) {
  const std::uint64_t bourrage = f.bourrage_de_ligne;
  return (std::uint64_t{largeur} * f.bits_par_pixel + bourrage - 1) / bourrage * bourrage / 8;
}

}  // namespace kestrani
