// The example capture, pixel by pixel.
#include "reglages/exemple.hpp"

#include <vector>

#include "erreur.hpp"

namespace kestrani {

// Picks the colour from nested bands, first match wins: the border outside the window, the title
// bar (y 40 to 83) with three dots of radius just over 7 around (76, 62), (100, 62) and (124, 62),
// then the sidebar left of x 360, then the content area. Text lines are tested before the selected
// item and the picture, so they are drawn over both.
coeur::Couleur couleur_de_l_exemple(std::uint32_t x, std::uint32_t y) {
  using C = coeur::Couleur;
  if (y < 40 || y >= 760 || x < 48 || x > 1231) return C{233, 236, 242, 255};  // the desktop
  if (y < 84) {
    for (const std::int64_t cx : {76, 100, 124}) {
      const std::int64_t dx = static_cast<std::int64_t>(x) - cx, dy = static_cast<std::int64_t>(y) - 62;
      if (dx * dx + dy * dy < 50) return C{255, 95, 87, 255};  // the title bar's dots
    }
    return C{43, 47, 56, 255};  // the title bar
  }
  const std::uint32_t r = y - 84;
  if (x < 360) {
    // Sidebar rows repeat every 44 px from y 84, each with a 12 px bar (m 16 to 27) from x 80; its
    // end varies by row, e.g. row k = 1 ends at 200 + 37 = 237.
    const std::uint32_t k = r / 44, m = r % 44;
    if (m >= 16 && m <= 27 && x >= 80 && x < 200 + (37 * k) % 110) return C{138, 148, 166, 255};
    if (x >= 60 && x < 340 && y >= 172 && y < 216) return C{58, 64, 77, 255};  // the selected item
    return C{30, 33, 40, 255};                                                    // the sidebar
  }
  // Content rows repeat every 34 px with a 10 px bar from x 400; row 1 ends at 600 + 157 = 757,
  // and only row 0 (y below 118) takes the dark heading colour.
  const std::uint32_t k = r / 34, m = r % 34;
  if (m >= 14 && m <= 23 && x >= 400 && x < 600 + (157 * k) % 560)
    return y < 118 ? C{29, 35, 48, 255} : C{91, 99, 115, 255};  // the heading, then lines of text
  if (x >= 400 && x < 820 && y >= 470 && y < 690) return C{214, 228, 255, 255};  // a picture
  return C{248, 249, 251, 255};                                                    // the content
}

coeur::ImageRvba dessiner_exemple() {
  // Row-major RGBA, 4 bytes per pixel, so 1280 × 800 × 4 bytes; i walks it in the same order as
  // the loops.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(LARGEUR_EXEMPLE) * HAUTEUR_EXEMPLE * 4);
  std::size_t i = 0;
  for (std::uint32_t y = 0; y < HAUTEUR_EXEMPLE; ++y)
    for (std::uint32_t x = 0; x < LARGEUR_EXEMPLE; ++x) {
      const coeur::Couleur c = couleur_de_l_exemple(x, y);
      pixels[i++] = c.r;
      pixels[i++] = c.v;
      pixels[i++] = c.b;
      // Alpha is written as 255 whatever the colour returned, keeping the image opaque.
      pixels[i++] = 255;
    }
  auto image = coeur::nouvelle_image(LARGEUR_EXEMPLE, HAUTEUR_EXEMPLE, std::move(pixels));
  // A failure here means the buffer did not match the declared size; it goes to invariant_rompu
  // with the image's error.
  if (!image) coeur::invariant_rompu("l'exemple a la taille annoncée", image.error());
  return std::move(*image);
}

}  // namespace kestrani
