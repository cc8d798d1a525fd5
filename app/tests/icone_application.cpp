#include "icone_application.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

std::array<int, 4> pixel(const coeur::ImageRvba& i, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &i.pixels[(static_cast<std::size_t>(y) * i.largeur + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(IconeApplication, PixelsA64) {
  auto i = kestrani::dessiner_icone_application(64);
  ASSERT_EQ(i.largeur, 64u);
  ASSERT_EQ(i.hauteur, 64u);
  EXPECT_EQ(pixel(i, 32, 2), (std::array<int, 4>{75, 156, 255, 255}));   // top row of the square
  EXPECT_EQ(pixel(i, 5, 32), (std::array<int, 4>{42, 120, 234, 255}));
  EXPECT_EQ(pixel(i, 32, 32), (std::array<int, 4>{255, 204, 46, 255}));  // on the arrow
  for (auto [x, y] : {std::pair{0u, 0u}, {63u, 0u}, {0u, 63u}, {63u, 63u}})
    EXPECT_EQ(pixel(i, x, y), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(IconeApplication, LaFlecheVientA48Pixels) {
  auto petite = kestrani::dessiner_icone_application(47);
  auto grande = kestrani::dessiner_icone_application(48);
  EXPECT_EQ(pixel(grande, 24, 24), (std::array<int, 4>{255, 204, 46, 255}));
  auto centre = pixel(petite, 23, 23);
  EXPECT_LT(centre[0], 100);  // the blue gradient, no yellow
  EXPECT_GT(centre[2], 200);
  // Small sizes draw shorter, thicker brackets: at 47 the stroke covers more of a bracket's width.
  auto crochet_petit = pixel(petite, 12, 15), crochet_grand = pixel(grande, 12, 15);
  EXPECT_EQ(crochet_petit, (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_NE(crochet_grand, (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(IconeApplication, BordsDemiTransparentsEtCouleursNonPremultipliees) {
  auto i = kestrani::dessiner_icone_application(32);
  int partiels = 0;
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 32; ++x) {
      auto p = pixel(i, x, y);
      if (p[3] == 0) {
        EXPECT_EQ(p, (std::array<int, 4>{0, 0, 0, 0}));
      } else if (p[3] < 255) {
        ++partiels;
        // An edge pixel of the blue square keeps its blue at full strength.
        if (p[0] < 100) {
          EXPECT_GT(p[2], 200) << x << "," << y;
        }
      }
    }
  EXPECT_GT(partiels, 10);
}

TEST(IconeApplication, IconeDeFenetreA256) {
  auto f = kestrani::icone_de_fenetre();
  auto i = kestrani::dessiner_icone_application(256);
  EXPECT_EQ(f.largeur, 256u);
  EXPECT_EQ(f.hauteur, 256u);
  EXPECT_EQ(f.rvba, i.pixels);
}

TEST(IconeApplicationDeathTest, UneTailleSansIconePossibleArreteLeProgramme) {
  // 0 pixels, and a side whose byte count wraps around a size_t, stop before drawing anything.
  EXPECT_DEATH(kestrani::dessiner_icone_application(0), "une icône a la taille qu'elle annonce");
  EXPECT_DEATH(kestrani::dessiner_icone_application(1u << 31), "une icône a la taille qu'elle annonce");
}

}  // namespace
