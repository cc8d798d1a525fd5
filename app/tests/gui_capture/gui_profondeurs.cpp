// The X11 source on screens of other depths than the usual 24: each test starts a private Xvfb
// of its own at 16 (565), 15 (555) or 30 (10 bits a channel) bits deep, maps coloured windows of
// a test client on it, captures the screen and reads the pixels back.
#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "capture/x11.hpp"
#include "client_xcb.hpp"
#include "plateforme/processus.hpp"
#include "xvfb_prive.hpp"

using namespace kestrani;

namespace {

using Rvba = std::array<std::uint8_t, 4>;

Rvba pixel(const coeur::ImageRvba& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.largeur + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(ProfondeursX11, ScreensOfEveryReadDepthAreCapturedInTheirColours) {
  if (!plateforme::programme_sur_le_path("Xvfb")) GTEST_SKIP() << "no Xvfb";
  struct Cas {
    int profondeur;
    std::uint32_t gris, rouge;  // the screen's pixel values of a window in grey and one in red
    Rvba gris_attendu;
  };
  // Odd widths pad every 16-bit row by two bytes. The grey's channels are mid values that a
  // reading dropping low bits instead of rounding gets wrong: 16/31, 32/63, 15/31 of 255 are
  // 131.6, 129.5, 123.4; 512/1023, 3/1023, 1020/1023 are 127.6, 0.75, 254.25.
  const Cas cas[] = {
      {16, (16u << 11) | (32u << 5) | 15u, 0xf800, {132, 130, 123, 255}},
      {15, (16u << 10) | (1u << 5) | 30u, 0x7c00, {132, 8, 247, 255}},
      {30, (512u << 20) | (3u << 10) | 1020u, 0x3ff00000, {128, 1, 254, 255}},
  };
  constexpr int L = 321, H = 201;
  for (const Cas& c : cas) {
    SCOPED_TRACE("depth " + std::to_string(c.profondeur));
    const XvfbPrive xvfb(L, H, c.profondeur);
    ASSERT_TRUE(xvfb.pret());
    setenv("DISPLAY", xvfb.affichage().c_str(), 1);
    essai_gui::ClientXcb x;
    ASSERT_TRUE(x.ouvert());
    // This server might not offer that depth for its screen.
    ASSERT_EQ(xcb_setup_roots_iterator(xcb_get_setup(x.connexion())).data->root_depth, c.profondeur);
    x.creer_fenetre(20, 30, 100, 60, c.gris);
    x.creer_fenetre(L - 10, H - 10, 10, 10, c.rouge);  // the last pixels of the last rows

    const auto ecrans = SourceX11(acces_x11()).capturer_ecrans();
    ASSERT_TRUE(ecrans.has_value()) << ecrans.error();
    ASSERT_EQ(ecrans->size(), 1u);
    const EcranCapture& e = ecrans->front();
    ASSERT_TRUE(e.image.has_value()) << e.image.error();
    ASSERT_EQ(e.image->largeur, static_cast<std::uint32_t>(L));
    ASSERT_EQ(e.image->hauteur, static_cast<std::uint32_t>(H));
    EXPECT_EQ(pixel(*e.image, 20, 30), c.gris_attendu);
    EXPECT_EQ(pixel(*e.image, 119, 89), c.gris_attendu);
    EXPECT_EQ(pixel(*e.image, 120, 89), (Rvba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(*e.image, L - 11, H - 1), (Rvba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(*e.image, L - 10, H - 10), (Rvba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*e.image, L - 1, H - 1), (Rvba{255, 0, 0, 255}));
  }
}

}  // namespace
