// Capture geometry: hit tests, conversions between desktop, image and overlay coordinates, the
// crop, the display reduction and the uniform-image test, with their edges, wrapped sums and
// non-finite inputs.
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "capture/geometrie.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

using namespace kestrani;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float INFf = std::numeric_limits<float>::infinity();
constexpr std::uint32_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

// An image whose every pixel is distinct: (x, y, x ^ y, 255).
coeur::ImageRvba image_numerotee(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> p;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      p.insert(p.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x ^ y), 255});
  return *coeur::nouvelle_image(w, h, std::move(p));
}

coeur::ImageRvba image_unie(std::uint32_t w, std::uint32_t h) {
  return *coeur::nouvelle_image(w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 7));
}

void changer_pixel(coeur::ImageRvba& image, std::uint32_t x, std::uint32_t y, std::size_t octet = 0) {
  image.pixels[(std::size_t{y} * image.largeur + x) * 4 + octet] ^= 0xff;
}

TEST(CaptureGeometrie, ScreenUnderAPoint) {
  const std::optional<RectBureau> a = RectBureau{0, 0, 1280, 720};
  const std::optional<RectBureau> b = RectBureau{1280, 0, 800, 600};
  const std::optional<RectBureau> aucun;
  struct Cas {
    std::vector<std::optional<RectBureau>> moniteurs;
    PointBureau p;
    std::optional<std::size_t> attendu;
  };
  const Cas cas[] = {
      {{a, b}, {100, 100}, 0},
      {{a, b}, {0, 0}, 0},                // left and top edges are inside
      {{a, b}, {1280, 10}, 1},            // A's right edge is B's left edge
      {{a, b}, {1500, 1000}, 0},          // below both: A is nearer as the crow flies
      {{a, b}, {1400, 650}, 1},
      {{a, b}, {-5000, -3}, 0},
      {{RectBureau{0, 0, 100, 100}, RectBureau{200, 0, 100, 100}}, {150, 50}, 0},  // equal distances
      {{RectBureau{200, 0, 100, 100}, RectBureau{0, 0, 100, 100}}, {150, 50}, 0},
      {{aucun, b}, {10, 10}, 1},          // only a screen with a rectangle can be the nearest
      {{aucun, aucun}, {10, 10}, std::nullopt},
      {{}, {10, 10}, std::nullopt},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << "(" << c.p.x << ", " << c.p.y << ") over " << c.moniteurs.size());
    EXPECT_EQ(moniteur_au_point(c.p, c.moniteurs), c.attendu);
  }
}

TEST(CaptureGeometrie, WindowUnderAPointOfTheImage) {
  const std::vector<RectPx> fenetres = {{10, 10, 20, 20}, {0, 0, 100, 100}};
  struct Cas {
    coeur::Point p;
    std::optional<std::size_t> attendu;
  };
  const Cas cas[] = {
      {{15, 15}, 0}, {{10, 10}, 0}, {{29.9f, 29.9f}, 0}, {{30, 30}, 1},  // right and bottom edges are out
      {{99.5f, 0}, 1}, {{100, 50}, std::nullopt}, {{-0.5f, 5}, std::nullopt}, {{NaNf, 5}, std::nullopt},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << "(" << c.p.x << ", " << c.p.y << ")");
    EXPECT_EQ(fenetre_au_point(c.p, fenetres), c.attendu);
  }
  // A rectangle whose far edge passes 2^32: the point inside it is found, not lost to a sum that
  // wrapped around to 704.
  const std::vector<RectPx> loin = {{4294967000u, 0, 1000, 10}};
  EXPECT_EQ(fenetre_au_point({4294967040.0f, 5}, loin), 0u);
}

TEST(CaptureGeometrie, WindowUnderTheCentreOfARegion) {
  const std::vector<FenetreCapturable> fenetres = {
      {"plate", std::nullopt, {0, 0, 0, 500}},  // no width: never chosen
      {"devant", "Front", {50, 50, 20, 20}},
      {std::nullopt, std::nullopt, {200, 200, 100, 100}, true},  // ours: hides what lies under it
      {"fond", std::nullopt, {0, 0, 1000, 1000}},
  };
  struct Cas {
    RectBureau r;
    const char* attendu;
  };
  const Cas cas[] = {
      {{50, 50, 10, 10}, "devant"},
      {{0, 0, 10, 10}, "fond"},
      {{60, 60, 20, 20}, "fond"},  // centre (70, 70): the front window's right edge is out
      {{240, 240, 20, 20}, nullptr},
      {{990, 990, 40, 40}, nullptr},
  };
  for (const Cas& c : cas) {
    const FenetreCapturable* f = fenetre_au_centre(c.r, fenetres);
    if (c.attendu == nullptr) {
      EXPECT_EQ(f, nullptr);
    } else {
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->application, c.attendu);
    }
  }
  EXPECT_EQ(fenetre_au_centre({0, 0, 10, 10}, {}), nullptr);
}

TEST(CaptureGeometrie, DesktopRectangleOnAScreenImage) {
  const RectBureau ecran{0, 0, 2560, 1440};
  const RectBureau dense{1280, 0, 800, 600};  // shown by an image of twice its size
  struct Cas {
    RectBureau fenetre;
    RectBureau moniteur;
    std::uint32_t iw, ih;
    std::optional<RectPx> attendu;
  };
  const Cas cas[] = {
      {{100.5, 0, 10, 10}, ecran, 2560, 1440, RectPx{101, 0, 10, 10}},  // each edge rounded on its own
      {{-2.5, 0, 10, 10}, ecran, 2560, 1440, RectPx{0, 0, 8, 10}},      // -3 clamps to 0; 7.5 gives 8
      {{-50, 10, 100, 100}, ecran, 2560, 1440, RectPx{0, 10, 50, 100}},  // half off the left edge
      {{-200, 10, 100, 100}, ecran, 2560, 1440, std::nullopt},           // wholly to the left
      {{2500, 1400, 500, 500}, ecran, 2560, 1440, RectPx{2500, 1400, 60, 40}},
      {{1380, 100, 100, 50}, dense, 1600, 1200, RectPx{200, 200, 200, 100}},
      {{0, 0, 3000, 2000}, dense, 1600, 1200, RectPx{0, 0, 1600, 1200}},
      {{10, 10, 100, 100}, {0, 0, 0, 1440}, 2560, 1440, std::nullopt},
      {{10, 10, 100, 100}, {0, 0, 2560, -1}, 2560, 1440, std::nullopt},
      {{10, 10, 100, 100}, ecran, 0, 1440, std::nullopt},
      {{10, 10, 100, 100}, ecran, 2560, 0, std::nullopt},
      // Non-finite and huge values clamp to the image instead of converting out of range.
      {{NaN, 10, 100, 100}, ecran, 2560, 1440, std::nullopt},
      {{10, 10, 100, 100}, {NaN, 0, 2560, 1440}, 2560, 1440, std::nullopt},
      {{10, 10, 100, 100}, {0, 0, NaN, 1440}, 2560, 1440, std::nullopt},
      {{0, 0, INF, 10}, ecran, 2560, 1440, RectPx{0, 0, 2560, 10}},
      {{-INF, 0, INF, 10}, ecran, 2560, 1440, std::nullopt},
      {{-1e300, -1e300, 2e300, 2e300}, ecran, 2560, 1440, RectPx{0, 0, 2560, 1440}},
      {{0, 0, 1e30, 1e30}, {0, 0, 1, 1}, U32_MAX, U32_MAX, RectPx{0, 0, U32_MAX, U32_MAX}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << c.fenetre.x << " " << c.fenetre.y << " " << c.fenetre.largeur << " "
                                    << c.fenetre.hauteur << " on " << c.moniteur.largeur << " x " << c.moniteur.hauteur);
    EXPECT_EQ(rect_en_pixels(c.fenetre, c.iw, c.ih, c.moniteur), c.attendu);
  }
}

TEST(CaptureGeometrie, WindowsShowingLessThanEightPixelsAreNotOffered) {
  const RectBureau ecran{0, 0, 100, 100};
  const FenetreCapturable etroite{"app", "t", {10, 10, 7, 50}};
  const FenetreCapturable basse{"app", "t", {10, 10, 50, 7}};
  const FenetreCapturable juste{"app", "t", {10, 10, 8, 8}};
  const FenetreCapturable debordante{std::nullopt, "t", {96, 0, 50, 50}};  // 4 pixels on this screen
  EXPECT_EQ(fenetre_en_pixels(etroite, 0, ecran, 100, 100), std::nullopt);
  EXPECT_EQ(fenetre_en_pixels(basse, 0, ecran, 100, 100), std::nullopt);
  EXPECT_EQ(fenetre_en_pixels(debordante, 0, ecran, 100, 100), std::nullopt);
  EXPECT_EQ(fenetre_en_pixels(juste, 5, ecran, 100, 100), (FenetreEcran{"app", {10, 10, 8, 8}, 5}));
  // On an image of twice the screen's size the same window shows 14 pixels.
  EXPECT_EQ(fenetre_en_pixels(etroite, 1, ecran, 200, 200), (FenetreEcran{"app", {20, 20, 14, 100}, 1}));
}

TEST(CaptureGeometrie, RegionOfADragOnAnOverlay) {
  struct Cas {
    coeur::Point a, b;
    float vw, vh;
    std::uint32_t iw, ih;
    std::optional<RectPx> attendu;
  };
  const Cas cas[] = {
      {{300, 200}, {100, 50}, 1280, 720, 2560, 1440, RectPx{200, 100, 400, 300}},
      {{100, 100}, {100, 100}, 1280, 720, 2560, 1440, std::nullopt},       // a click without movement
      {{100, 100}, {100.2f, 300}, 1280, 720, 2560, 1440, std::nullopt},    // rounds to no width
      {{100, 100}, {2000, -50}, 1280, 720, 2560, 1440, RectPx{200, 0, 2360, 200}},  // left the overlay
      {{0.5f, 0.5f}, {10.5f, 2.5f}, 100, 100, 100, 100, RectPx{1, 1, 10, 2}},      // halves away from zero
      {{10, 10}, {NaNf, 50}, 100, 100, 100, 100, std::nullopt},  // b's x not a number: a's for both
      {{10, 10}, {50, NaNf}, 100, 100, 100, 100, std::nullopt},
      {{NaNf, 10}, {50, 60}, 100, 100, 100, 100, std::nullopt},
      {{-1e30f, -INFf}, {1e30f, INFf}, 100, 100, 640, 480, RectPx{0, 0, 640, 480}},
      {{10, 10}, {50, 50}, 0, 100, 100, 100, std::nullopt},
      {{10, 10}, {50, 50}, 100, -1, 100, 100, std::nullopt},
      {{10, 10}, {50, 50}, NaNf, 100, 100, 100, std::nullopt},
      {{10, 10}, {50, 50}, 100, 100, 0, 100, std::nullopt},
      {{0, 0}, {1, 1}, 1, 1, U32_MAX, U32_MAX, RectPx{0, 0, U32_MAX, U32_MAX}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << "(" << c.a.x << ", " << c.a.y << ") to (" << c.b.x << ", " << c.b.y << ")");
    EXPECT_EQ(zone_en_pixels(c.a, c.b, c.vw, c.vh, c.iw, c.ih), c.attendu);
  }
}

TEST(CaptureGeometrie, ImageRectangleBackToTheDesktop) {
  EXPECT_EQ(pixels_en_logique({200, 100, 400, 300}, 1600, 1200, {1280, 0, 800, 600}), (RectBureau{1380, 50, 200, 150}));
  EXPECT_EQ(pixels_en_logique({3, 5, 2, 1}, 10, 10, {-100, -50, 10, 10}), (RectBureau{-97, -45, 2, 1}));
  // An image side of 0 counts as 1 rather than dividing by zero.
  EXPECT_EQ(pixels_en_logique({1, 1, 1, 1}, 0, 0, {0, 0, 10, 20}), (RectBureau{10, 20, 10, 20}));
}

TEST(CaptureGeometrie, CropCopiesTheRowsOfTheRegion) {
  const coeur::ImageRvba image = image_numerotee(4, 3);
  const auto coin = decouper_zone(image, {1, 1, 2, 2});
  ASSERT_TRUE(coin.has_value()) << coin.error();
  EXPECT_EQ(coin->largeur, 2u);
  EXPECT_EQ(coin->hauteur, 2u);
  EXPECT_EQ(coin->pixels, (std::vector<std::uint8_t>{1, 1, 0, 255, 2, 1, 3, 255, 1, 2, 3, 255, 2, 2, 0, 255}));
  EXPECT_EQ(decouper_zone(image, {0, 0, 4, 3}), image);
}

TEST(CaptureGeometrie, CropRefusesEmptyAndOutsideRegions) {
  const coeur::ImageRvba image = image_numerotee(4, 3);
  const Textes& t = textes();
  struct Cas {
    RectPx r;
    std::string attendu;
  };
  const Cas cas[] = {
      {{0, 0, 0, 2}, std::string(t.zone_vide)},
      {{1, 1, 2, 0}, std::string(t.zone_vide)},
      {{3, 0, 2, 1}, t.zone_hors_image("RectPx { x: 3, y: 0, largeur: 2, hauteur: 1 }", 4, 3)},
      {{0, 2, 1, 2}, t.zone_hors_image("RectPx { x: 0, y: 2, largeur: 1, hauteur: 2 }", 4, 3)},
      {{5, 5, 1, 1}, t.zone_hors_image("RectPx { x: 5, y: 5, largeur: 1, hauteur: 1 }", 4, 3)},
      // Sums that wrap around 32 bits to 1 must not pass for a region inside the image.
      {{U32_MAX, 0, 2, 1}, t.zone_hors_image("RectPx { x: 4294967295, y: 0, largeur: 2, hauteur: 1 }", 4, 3)},
      {{0, U32_MAX, 1, 2}, t.zone_hors_image("RectPx { x: 0, y: 4294967295, largeur: 1, hauteur: 2 }", 4, 3)},
      {{2, 0, U32_MAX, 1}, t.zone_hors_image("RectPx { x: 2, y: 0, largeur: 4294967295, hauteur: 1 }", 4, 3)},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(deboguer_rect_px(c.r));
    const auto r = decouper_zone(image, c.r);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.attendu);
  }
}

TEST(CaptureGeometrie, ReductionForDisplay) {
  struct Cas {
    std::uint32_t w, h, cote, nw, nh;
  };
  const Cas cas[] = {
      {3000, 10, 720, 720, 2}, {720, 400, 720, 720, 400}, {400, 720, 720, 400, 720}, {3000, 10, 0, 3000, 10},
      {1, 5000, 100, 1, 100},  // the short side never drops to 0
      {2000, 1000, 1, 1, 1},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " to " << c.cote);
    const coeur::ImageRvba r = reduire_pour_affichage(image_unie(c.w, c.h), c.cote);
    EXPECT_EQ(r.largeur, c.nw);
    EXPECT_EQ(r.hauteur, c.nh);
  }
  // Nearest neighbour: result pixel (i, j) comes from (i × w / W, j × h / H).
  const coeur::ImageRvba r = reduire_pour_affichage(image_numerotee(6, 3), 4);
  ASSERT_EQ(r.largeur, 4u);
  ASSERT_EQ(r.hauteur, 2u);
  const std::uint8_t attendus[][2] = {{0, 0}, {1, 0}, {3, 0}, {4, 0}, {0, 1}, {1, 1}, {3, 1}, {4, 1}};
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(r.pixels[k * 4], attendus[k][0]) << k;
    EXPECT_EQ(r.pixels[k * 4 + 1], attendus[k][1]) << k;
  }
}

// The popup's thumbnail is made from the screen's image before the capture is cut out of it: the
// same pixels as from the cut-out capture, for regions larger and smaller than the side asked.
TEST(CaptureGeometrie, ARegionReducedAsIfCutOutFirst) {
  const coeur::ImageRvba image = image_numerotee(40, 30);
  struct Cas {
    RectPx zone;
    std::uint32_t cote;
  };
  const Cas cas[] = {{{0, 0, 40, 30}, 7}, {{3, 5, 31, 17}, 7}, {{39, 0, 1, 30}, 4},
                     {{10, 10, 6, 4}, 8},  // no reduction: the region itself
                     {{0, 0, 40, 30}, 40}, {{2, 1, 13, 29}, 0}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << deboguer_rect_px(c.zone) << " to " << c.cote);
    const auto decoupee = decouper_zone(image, c.zone);
    ASSERT_TRUE(decoupee);
    EXPECT_EQ(reduire_zone_pour_affichage(image, c.zone, c.cote), reduire_pour_affichage(*decoupee, c.cote));
  }
}

TEST(CaptureGeometrie, UniformImageOnTheSampleGrid) {
  struct Cas {
    std::uint32_t w, h;
    std::optional<std::array<std::uint32_t, 3>> change;  // x, y, byte
    bool attendu;
  };
  const Cas cas[] = {
      {1, 1, std::nullopt, true},
      {1920, 1080, std::nullopt, true},
      {1000, 1000, std::array<std::uint32_t, 3>{1, 1, 0}, true},        // between the samples
      {1000, 1000, std::array<std::uint32_t, 3>{999, 999, 0}, false},   // the far corner is sampled
      {1000, 1000, std::array<std::uint32_t, 3>{999, 0, 3}, false},     // alpha counts
      {1000, 1000, std::array<std::uint32_t, 3>{0, 21, 1}, false},      // second sample row
      {1, 100, std::array<std::uint32_t, 3>{0, 99, 2}, false},          // a one-pixel-wide image
      {100, 1, std::array<std::uint32_t, 3>{49, 0, 0}, true},           // samples 23 and 24 are x 48 and 50
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    coeur::ImageRvba image = image_unie(c.w, c.h);
    if (c.change) changer_pixel(image, (*c.change)[0], (*c.change)[1], (*c.change)[2]);
    EXPECT_EQ(image_uniforme(image), c.attendu);
  }
}

}  // namespace
