// How the X server lays out the screen's pixels in an image it hands us (bits per pixel, row
// padding, channel masks, byte order), and what the capture reads of it: the pixel layout the
// rows are converted from, and the bytes between two rows.
#pragma once

#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "capture/ecrans.hpp"

namespace kestrani {

// A Z-format image of the root window as the server describes it: the pixmap format of the root
// depth (bits per pixel, rows padded to a multiple of `bourrage_de_ligne` bits), the root
// visual's channel masks and the server's image byte order.
struct FormatX11 {
  std::uint8_t profondeur = 24;
  std::uint8_t bits_par_pixel = 32;
  std::uint8_t bourrage_de_ligne = 32;
  std::uint32_t rouge = 0x00ff0000;
  std::uint32_t vert = 0x0000ff00;
  std::uint32_t bleu = 0x000000ff;
  bool poids_fort_en_premier = false;
};

// The layout to convert such rows from: pixels of 16, 24 or 32 bits, rows padded to 8, 16 or 32
// bits, three non-empty channels of contiguous bits that do not overlap and fit in the pixel.
// Anything else is refused with the reason, in English.
tl::expected<FormatPixel, std::string> format_lisible(const FormatX11& format);

// The bytes from one row of `largeur` pixels to the next in such an image (of a readable format).
std::uint64_t pas_de_ligne(const FormatX11& format, std::uint32_t largeur);

}  // namespace kestrani
