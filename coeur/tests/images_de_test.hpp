// Small images for the flattening and watermark tests.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "image.hpp"

namespace images_de_test {

using Pixel = std::array<std::uint8_t, 4>;

// Fills an l-by-h image with one RGBA pixel. The byte count l*h*4 is computed in size_t so it does
// not wrap at 32 bits. The result of nouvelle_image is dereferenced directly, so l and h must be
// sizes it accepts.
inline coeur::ImageRvba image_unie(std::uint32_t l, std::uint32_t h, Pixel p) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(l) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) std::copy(p.begin(), p.end(), px.begin() + i);
  return *coeur::nouvelle_image(l, h, std::move(px));
}

// Random bytes, translucent and fully transparent pixels among them.
inline coeur::ImageRvba image_bruitee(std::uint32_t l, std::uint32_t h) {
  // The fixed seed 11 gives the same noise on every run, so expected results stay reproducible.
  std::mt19937 gen(11);
  std::vector<std::uint8_t> px(static_cast<std::size_t>(l) * h * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(gen());
  // Starting at byte 3 and stepping 28 bytes, which is 7 pixels, sets the alpha of pixels 0, 7, 14
  // and so on to 0.
  for (std::size_t i = 3; i < px.size(); i += 28) px[i] = 0;
  return *coeur::nouvelle_image(l, h, std::move(px));
}

inline Pixel pixel(const coeur::ImageRvba& im, std::uint32_t x, std::uint32_t y) {
  // Rows follow one another with four bytes per pixel: in an image 10 wide, pixel (2, 1) starts at
  // 4*(1*10+2)=48. x and y must lie inside the image.
  const std::size_t i = 4 * (static_cast<std::size_t>(y) * im.largeur + x);
  return {im.pixels[i], im.pixels[i + 1], im.pixels[i + 2], im.pixels[i + 3]};
}

}  // namespace images_de_test
