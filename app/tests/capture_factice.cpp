// The simulated capture source: its two screens and windows, the test card, the refused capture,
// the texts in the interface language, and the choice of the source.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/factice.hpp"
#include "capture/geometrie.hpp"
#include "capture/source.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

using namespace kestrani;

namespace {

using Rvba = std::array<int, 4>;

// Reads one pixel's four RGBA bytes, with rows stored one after another and four bytes per pixel;
// for example, row 1, column 2 of a 1280-wide image starts at byte (1280 + 2) × 4 = 5128.
Rvba pixel(const coeur::ImageRvba& image, std::uint32_t ligne, std::uint32_t colonne) {
  // The row is widened to std::size_t before the multiply, so the offset is computed at that
  // width.
  const std::size_t i = (std::size_t{ligne} * image.largeur + colonne) * 4;
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

constexpr Rvba BLANC{255, 255, 255, 255};
constexpr Rvba NOIR{0, 0, 0, 255};
constexpr Rvba JAUNE{240, 240, 60, 255};

// Screen B covers 800 × 600 desktop units but its image is 1600 × 1200, so its density of 2 shows
// only in the image size.
TEST(CaptureFactice, TwoScreensSideBySideTheSecondTwiceAsDense) {
  const SourceFactice source;
  const auto ecrans = source.capturer_ecrans();
  ASSERT_TRUE(ecrans.has_value());
  ASSERT_EQ(ecrans->size(), 2u);
  struct Attendu {
    RectBureau rect;
    std::uint32_t largeur, hauteur;
    // A pointer to a Textes member, so the expected name is read through textes() at check time
    // and matches whichever language is installed.
    std::string_view Textes::*nom;
  };
  const Attendu attendus[] = {
      {{0, 0, 1280, 720}, 1280, 720, &Textes::factice_a},
      {{1280, 0, 800, 600}, 1600, 1200, &Textes::factice_b},
  };
  for (std::size_t n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const EcranCapture& e = (*ecrans)[n];
    const Attendu& a = attendus[n];
    EXPECT_EQ(e.rectangle, a.rect);
    EXPECT_EQ(e.zone_de_travail, a.rect);
    EXPECT_EQ(e.nom, textes().*a.nom);
    // The expected placement is a Zone made of the desktop rectangle's four values converted to
    // float.
    EXPECT_EQ(e.placement, PlacementEcran(PlacementEcran::Zone{static_cast<float>(a.rect.x), static_cast<float>(a.rect.y),
                                                               static_cast<float>(a.rect.largeur),
                                                               static_cast<float>(a.rect.hauteur)}));
    // Screens are numbered in the order the source returns them.
    EXPECT_EQ(e.index, n);
    EXPECT_EQ(e.echelle, 1.0);  // the second screen's density is in its image, not in echelle
    EXPECT_TRUE(e.notes.empty());
    ASSERT_TRUE(e.image.has_value());
    EXPECT_EQ(e.image->largeur, a.largeur);
    EXPECT_EQ(e.image->hauteur, a.hauteur);
  }
}

TEST(CaptureFactice, TestCardPixels) {
  const auto ecrans = SourceFactice().capturer_ecrans();
  ASSERT_TRUE(ecrans.has_value());
  const coeur::ImageRvba& a = *(*ecrans)[0].image;
  const coeur::ImageRvba& b = *(*ecrans)[1].image;
  struct Cas {
    const coeur::ImageRvba* image;
    std::uint32_t ligne, colonne;
    Rvba attendu;
  };
  // Each case names the image, a row, a column and the exact RGBA value expected there, so any
  // change to the drawing shows up as a mismatch.
  const Cas cas[] = {
      {&a, 0, 0, BLANC},         {&a, 3, 500, BLANC},        {&a, 719, 300, BLANC},  // the frame
      {&a, 401, 1276, BLANC},    {&a, 401, 1275, {127, 132, 185, 255}},
      {&a, 4, 4, BLANC},         {&a, 4, 5, NOIR},           {&a, 63, 63, BLANC},   // the checkerboard
      {&a, 30, 31, NOIR},        {&a, 64, 10, {67, 113, 187, 255}},                  // below it: gradient
      {&a, 200, 300, JAUNE},     {&a, 100, 10, JAUNE},       {&a, 30, 100, JAUNE},  // the grid
      {&a, 150, 150, {71, 118, 192, 255}},                                             // m = 9, l = 16
      {&b, 150, 150, {182, 115, 77, 255}},                                             // m = 7, l = 10
      {&b, 1195, 1595, {216, 149, 110, 255}},  // red capped at 255 before it is lowered
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << (c.image == &a ? "A" : "B") << " row " << c.ligne << " column " << c.colonne);
    EXPECT_EQ(pixel(*c.image, c.ligne, c.colonne), c.attendu);
  }
  // Every fourth byte from index 3 is an alpha byte; i / 4 gives the pixel number in the failure
  // message.
  for (std::size_t i = 3; i < b.pixels.size(); i += 4) ASSERT_EQ(b.pixels[i], 255) << "pixel " << i / 4;
}

// Each case draws a 200 × 200 card from a base colour; the expected values show every channel
// clamped to 0..255.
TEST(CaptureFactice, TestCardGradientStaysInRange) {
  struct Cas {
    std::array<std::uint8_t, 3> couleur;
    std::uint32_t ligne, colonne;
    Rvba attendu;
  };
  const Cas cas[] = {
      {{0, 250, 10}, 150, 150, {30, 255, 60, 255}},  // green capped, blue floored at 0 before it is raised
      {{0, 250, 10}, 150, 10, {0, 255, 68, 255}},    // red floored at 0
      {{0, 0, 250}, 150, 10, {0, 30, 255, 255}},     // blue capped
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << "row " << c.ligne << " column " << c.colonne);
    // The card is drawn fresh for each case, so the cases do not depend on each other.
    EXPECT_EQ(pixel(dessiner_mire(200, 200, c.couleur), c.ligne, c.colonne), c.attendu);
  }
  // Smaller than its frame: all white.
  EXPECT_EQ(dessiner_mire(3, 2, {1, 2, 3}).pixels, std::vector<std::uint8_t>(3 * 2 * 4, 255));
}

// A refused source still returns both screens, each filled with uniform grey 128 and full alpha,
// together with the refusal text and false.
TEST(CaptureFactice, RefusedSourceStillGivesGreyScreens) {
  SourceFactice source;
  source.autorisee = false;
  EXPECT_EQ(source.autorisation(), (Autorisation{std::string(textes().capture_factice_refusee), false}));
  const auto ecrans = source.capturer_ecrans();
  ASSERT_TRUE(ecrans.has_value());
  ASSERT_EQ(ecrans->size(), 2u);
  for (const EcranCapture& e : *ecrans) {
    ASSERT_TRUE(e.image.has_value());
    EXPECT_TRUE(image_uniforme(*e.image));
    EXPECT_EQ(pixel(*e.image, 0, 0), (Rvba{128, 128, 128, 255}));
  }
  // The 4-byte pixel is repeated the given number of times: 2 gives 8 bytes and 0 gives an empty
  // vector.
  EXPECT_EQ(remplir_ecran_factice({1, 2, 3, 4}, 2), (std::vector<std::uint8_t>{1, 2, 3, 4, 1, 2, 3, 4}));
  EXPECT_TRUE(remplir_ecran_factice({1, 2, 3, 4}, 0).empty());
}

TEST(CaptureFactice, WindowsPointerAndPermission) {
  SourceFactice source;
  const Textes& t = textes();
  EXPECT_EQ(source.autorisation(), (Autorisation{std::string(t.capture_factice_deux_ecrans), true}));
  // The desktop window spans 2080 × 720, which is A's width of 1280 plus B's 800, and A's height,
  // the taller of the two.
  const std::vector<FenetreCapturable> attendues = {
      {std::string(t.mire), std::string(t.mire_ecran_a), {100, 100, 600, 400}},
      {std::string(t.bureau_factice), std::nullopt, {0, 0, 2080, 720}},
  };
  EXPECT_EQ(source.fenetres(), attendues);
  // The source reports no cursor until curseur is set.
  EXPECT_EQ(source.position_curseur(), std::nullopt);
  source.curseur = PointBureau{1500, 20};
  EXPECT_EQ(source.position_curseur(), (PointBureau{1500, 20}));
}

// The texts are read in the interface language at each call: French until English is installed.
TEST(CaptureFactice, TextsFollowTheInterfaceLanguage) {
  // The same source object gives new texts after the language changes, so its names are not fixed
  // when it is built.
  const SourceFactice source;
  EXPECT_EQ(source.nom(), "capture factice");
  EXPECT_EQ((*source.capturer_ecrans())[1].nom, "Factice B — densité 2");
  // Installing English with an empty second argument is enough to switch every text checked below.
  installer_langue(std::string("en"), {});
  EXPECT_EQ(source.nom(), "simulated capture");
  EXPECT_EQ((*source.capturer_ecrans())[0].nom, "Simulated A — scale 1");
  EXPECT_EQ(source.fenetres()[0].titre, "Test card of screen A");
}

TEST(CaptureFactice, ChoiceOfTheSource) {
  // With true the simulated source comes back with its defaults: allowed and with no cursor. With
  // false the X11 source is chosen, and it is recognised only by its nom.
  const std::unique_ptr<SourceCapture> factice = choisir_source(true);
  const auto* simulee = dynamic_cast<const SourceFactice*>(factice.get());
  ASSERT_NE(simulee, nullptr);
  EXPECT_TRUE(simulee->autorisee);
  EXPECT_EQ(simulee->curseur, std::nullopt);
  EXPECT_EQ(choisir_source(false)->nom(), "X11");
}

}  // namespace
