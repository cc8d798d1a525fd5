/*
 * Tests the mask zones (rectangles, ellipses and contours) through the span walk
 * `parcourir_plages`, the coverage query `zone_couvre_un_pixel`, the box and corner helpers, the
 * edge list of a contour, the conversion from a `ZoneLue`, and the JSON forms of zones and of
 * `GenreMasque`. Small helpers build zones and collect spans. They turn the spans into pixel sets
 * while checking the walk's ordering rules and that the coverage query agrees with whether any
 * span came out. Exact integer references (the ellipse inequality and a winding number for
 * contours) are compared with the walk over exhaustive and seeded random cases, so any failure
 * repeats. The JSON tests write each form, compare it with a fixed text, read it back, and check
 * each refusal message with its position.
 */
#include "masque.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <utility>

#include "json_de_test.hpp"

using namespace coeur;

namespace {

using Pixels = std::set<std::pair<std::uint32_t, std::uint32_t>>;  // (column, row)

// Shorthands for the three shapes. RectPx is taken as column, row, width, height, the order that
// `BoiteEtCoin` confirms.
ZoneMasque rectangle(std::uint32_t x, std::uint32_t y, std::uint32_t l, std::uint32_t h) {
  return ZoneMasque{ZoneMasque::Rectangle{RectPx{x, y, l, h}}};
}
ZoneMasque ellipse(std::uint32_t x, std::uint32_t y, std::uint32_t l, std::uint32_t h) {
  return ZoneMasque{ZoneMasque::Ellipse{RectPx{x, y, l, h}}};
}
ZoneMasque contour(std::vector<PointPx> sommets) {
  return ZoneMasque{ZoneMasque::Contour{std::move(sommets)}};
}

// Keeps the spans in the order the walk emits them, so comparing with an expected vector also
// checks that order. A Plage reads {row, first column, end column}, and the end is exclusive.
std::vector<Plage> plages(const ZoneMasque& z, std::uint32_t l, std::uint32_t h) {
  std::vector<Plage> v;
  parcourir_plages(z, l, h, [&](const Plage& p) { v.push_back(p); });
  return v;
}

// Collects the pixels and checks the order the walk promises: rows ascending, spans of a row
// sorted, disjoint, never adjacent, inside the image.
Pixels pixels(const ZoneMasque& z, std::uint32_t l, std::uint32_t h) {
  Pixels px;
  const std::vector<Plage> v = plages(z, l, h);
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_LT(v[i].debut, v[i].fin);
    EXPECT_LE(v[i].fin, l);
    EXPECT_LT(v[i].ligne, h);
    if (i > 0) {
      EXPECT_GE(v[i].ligne, v[i - 1].ligne);
      if (v[i].ligne == v[i - 1].ligne) {
        // Strictly greater, not equal: two spans on one row must leave at least one column between
        // them. A walk that emits touching pieces without merging them fails here.
        EXPECT_GT(v[i].debut, v[i - 1].fin);
      }
    }
    for (std::uint32_t c = v[i].debut; c < v[i].fin; ++c) px.insert({c, v[i].ligne});
  }
  // Every test that goes through `pixels` also checks that the quick coverage answer equals "the
  // walk produced at least one pixel".
  EXPECT_EQ(zone_couvre_un_pixel(z, l, h), !px.empty());
  return px;
}

// Pixel counts per row in ascending row order. Rows without pixels are absent, so the length is
// the number of non-empty rows.
std::vector<std::uint32_t> longueurs_des_lignes(const Pixels& px) {
  std::map<std::uint32_t, std::uint32_t> n;
  for (auto [c, r] : px) ++n[r];
  std::vector<std::uint32_t> v;
  for (auto [r, k] : n) v.push_back(k);
  return v;
}

// Reference for a contour: a pixel centre is covered when it lies on an edge or has a non-zero
// winding number, found with a ray to the right in exact fractions.
bool centre_couvert(const std::vector<PointPx>& s, std::int64_t c, std::int64_t r) {
  // Doubling puts pixel centres on odd integers and vertices on even ones. The centre of pixel (0,
  // 0), at (0.5, 0.5), becomes (1, 1).
  const std::int64_t X = 2 * c + 1;
  const std::int64_t Y = 2 * r + 1;
  int w = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const PointPx a = s[i];
    const PointPx b = s[(i + 1) % s.size()];
    const std::int64_t ya = 2 * std::int64_t{a.y};
    const std::int64_t yb = 2 * std::int64_t{b.y};
    // Y is odd while ya and yb are even, so Y never equals an end. This strict test skips
    // horizontal edges and cannot count a vertex twice.
    if (!((ya < Y && Y < yb) || (yb < Y && Y < ya))) continue;
    const std::int64_t xa = 2 * std::int64_t{a.x};
    const std::int64_t xb = 2 * std::int64_t{b.x};
    // Crossing abscissa xa + (Y − ya)(xb − xa)/(yb − ya) compared with X.
    std::int64_t num = (X - xa) * (yb - ya) - (Y - ya) * (xb - xa);
    // After this, num is |yb − ya|·(X − crossing). So num < 0 means the edge crosses to the right
    // of the centre, and num == 0 means the centre lies on the edge.
    if (yb - ya < 0) num = -num;
    if (num == 0) return true;
    // Edges with y increasing add one and the others subtract one, so w is the winding number. A
    // contour traced twice gives 2, which is still covered.
    if (num < 0) w += ya < yb ? 1 : -1;
  }
  return w != 0;
}

}  // namespace

TEST(Zone, RectanglesEtSaturation) {
  // A zero width gives no span, and the quick answer must agree.
  EXPECT_TRUE(plages(rectangle(3, 3, 0, 5), 20, 20).empty());
  EXPECT_FALSE(zone_couvre_un_pixel(rectangle(3, 3, 0, 5), 20, 20));
  // The rectangle runs past the 20 × 20 image and is clipped to columns 18–19 on rows 18–19.
  EXPECT_EQ(plages(rectangle(18, 18, 10, 10), 20, 20),
            (std::vector<Plage>{{18, 18, 20}, {19, 18, 20}}));
  // x + width would pass 2^32 − 1. The span's end must stop at the image width instead of
  // wrapping.
  EXPECT_EQ(plages(rectangle(5, 0, 4294967295u, 1), 20, 20), (std::vector<Plage>{{0, 5, 20}}));
  // Far away and saturating on both axes.
  EXPECT_TRUE(plages(rectangle(4294967295u, 4294967295u, 4294967295u, 4294967295u), 20, 20).empty());
  // The bottom saturates. Row 4294967294 is the last row of an image 4294967295 rows high, so a
  // pixel is covered.
  EXPECT_TRUE(zone_couvre_un_pixel(rectangle(0, 4294967294u, 1, 4294967295u), 1, 4294967295u));
}

TEST(Zone, Ellipses) {
  // Expected total pixels and per-row lengths for an ellipse of size l × h at the origin.
  struct Cas {
    std::uint32_t l, h;
    std::size_t pixels;
    std::vector<std::uint32_t> lignes;
  };
  // For 4 × 4 the corner pixel is out, because 9·16 + 9·16 = 288 > 256, while (0, 1) is in with
  // 144 + 16 = 160. That gives rows 2, 4, 4, 2 and 12 pixels. Zero widths or heights give nothing.
  const Cas cas[] = {
      {1, 1, 1, {1}},        {2, 2, 4, {2, 2}},       {3, 3, 9, {3, 3, 3}},
      {4, 4, 12, {2, 4, 4, 2}}, {5, 5, 21, {3, 5, 5, 5, 3}}, {6, 3, 14, {4, 6, 4}},
      {2, 8, 12, {2, 2, 2, 2, 2, 2}}, {0, 5, 0, {}},   {5, 0, 0, {}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(fmt::format("{} × {}", c.l, c.h));
    const Pixels px = pixels(ellipse(0, 0, c.l, c.h), 20, 20);
    EXPECT_EQ(px.size(), c.pixels);
    EXPECT_EQ(longueurs_des_lignes(px), c.lignes);
  }
  // 2 × 8: the top and bottom rows have no pixel.
  const std::vector<Plage> p = plages(ellipse(0, 0, 2, 8), 20, 20);
  EXPECT_EQ(p.front().ligne, 1u);
  EXPECT_EQ(p.back().ligne, 6u);
  // Only columns and rows 8–9 remain. In doubled units the centre is 21. Pixel (8, 8) gives 16·25
  // + 16·25 = 800 > 625 and is out, while (9, 8) and (8, 9) give 500 and are in.
  EXPECT_EQ(plages(ellipse(8, 8, 5, 5), 10, 10), (std::vector<Plage>{{8, 9, 10}, {9, 8, 10}}));
}

TEST(Zone, EllipseEnArithmetiqueExacte) {
  // Every pixel agrees with dx²·h² + dy²·w² <= w²·h² on odd and even sizes.
  for (std::uint32_t l = 1; l <= 13; ++l)
    for (std::uint32_t h = 1; h <= 13; ++h) {
      const Pixels px = pixels(ellipse(2, 1, l, h), 20, 20);
      for (std::int64_t r = 0; r < 20; ++r)
        for (std::int64_t c = 0; c < 20; ++c) {
          // The pixel centre 2c + 1 minus the doubled ellipse centre 2x + l, with x = 2 and y = 1.
          // Everything stays an integer for both odd and even sizes.
          const std::int64_t dx = 2 * c + 1 - (2 * 2 + l), dy = 2 * r + 1 - (2 * 1 + h);
          // In doubled units the semi-axes are l and h, so (dx/l)² + (dy/h)² ≤ 1 is multiplied
          // out. Pixels on the boundary count as inside.
          const bool dedans = dx * dx * h * h + dy * dy * l * l <= std::int64_t{l} * l * h * h;
          ASSERT_EQ(px.count({c, r}) == 1, dedans) << l << "×" << h << " at " << c << "," << r;
        }
    }
}

TEST(Zone, EllipsesImmenses) {
  const std::uint32_t M = 4294967295u;
  // Only the middle row of a very flat, very wide ellipse reaches the image's left columns.
  EXPECT_EQ(plages(ellipse(0, 0, M, 7), 64, 7), (std::vector<Plage>{{3, 0, 64}}));
  // Large sizes: the ends of each span are exact (checked with 128-bit products).
  std::mt19937_64 gen(7);
  for (int essai = 0; essai < 2000; ++essai) {
    // Sizes stay below 2^31 and x, y below 2^31 − 1, so x + l and y plus the row offset fit in 32
    // bits.
    const auto l = static_cast<std::uint32_t>(1 + gen() % 0x7fffffffu);
    // Flat ellipses put their middle rows in reach, tall ones their ends.
    const auto h = static_cast<std::uint32_t>(1 + gen() % (essai % 2 ? 200u : 0x7fffffffu));
    const auto x = static_cast<std::uint32_t>(gen() % 0x7fffffffu);
    const auto y = static_cast<std::uint32_t>(gen() % 0x7fffffffu);
    // A row among the ellipse's first min(h, 200) rows.
    const std::uint32_t ligne = y + static_cast<std::uint32_t>(gen() % std::min(h, 200u));
    // With sizes near 2^31, dx²·h² reaches about 2^124, which is why these products are 128-bit.
    const auto dedans = [&](std::int64_t c) {
      const __int128 dx = 2 * c + 1 - (2 * std::int64_t{x} + l);
      const __int128 dy = 2 * std::int64_t{ligne} + 1 - (2 * std::int64_t{y} + h);
      const __int128 L = l, H = h;
      return dx * dx * H * H + dy * dy * L * L <= L * L * H * H;
    };
    std::vector<Plage> p;
    // Width M means nothing is clipped on the right. Height ligne + 1 lets the walk stop at the
    // row under test, and only that row is kept.
    parcourir_plages(ellipse(x, y, l, h), M, ligne + 1, [&](const Plage& q) {
      if (q.ligne == ligne) p.push_back(q);
    });
    // A row inside the box can still be empty near the tips of a thin ellipse.
    if (p.empty()) continue;
    // Each ellipse row is one interval, so the walk must give at most one span for it.
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(dedans(p[0].debut));
    EXPECT_TRUE(dedans(p[0].fin - 1));
    // The first and last columns are inside and their neighbours outside, so both ends are exact.
    // The 64-bit widening keeps debut − 1 from wrapping when debut is 0.
    EXPECT_FALSE(dedans(std::int64_t{p[0].debut} - 1));
    EXPECT_FALSE(dedans(p[0].fin));
  }
  // Coverage is decided without walking billions of rows: a thin ellipse whose rows near its
  // ends are empty, and one whose every row lies beyond the image.
  EXPECT_TRUE(zone_couvre_un_pixel(ellipse(0, 0, 2, 4294967295u), 4294967295u, 4294967295u));
  // In a one-row image only the tip of the 2 × 4294967295 ellipse is reachable, and that tip holds
  // no pixel.
  EXPECT_FALSE(zone_couvre_un_pixel(ellipse(0, 0, 2, 4294967295u), 4294967295u, 1));
  EXPECT_TRUE(zone_couvre_un_pixel(ellipse(0, 0, 2, 4294967295u), 4294967295u, 1100000000u));
  // The ellipse starts at column 30, just past the right edge of a 30-column image.
  EXPECT_FALSE(zone_couvre_un_pixel(ellipse(30, 0, 4, 4), 30, 30));
  // The quick answer agrees with the walk on clipped ellipses.
  EXPECT_FALSE(zone_couvre_un_pixel(ellipse(0, 0, 200, 2), 13, 1));
  // Row 0 has dy = −1, so the test is dx²·4 + 40000 ≤ 160000, which gives |dx| ≤ 173 and 2c + 1 ≥
  // 27, so c ≥ 13. Column 13 is the first covered, so 13 columns miss it and 14 reach it.
  EXPECT_TRUE(zone_couvre_un_pixel(ellipse(0, 0, 200, 2), 14, 1));
  std::mt19937 petit(3);
  for (int essai = 0; essai < 5000; ++essai) {
    // Sizes and image dimensions include 0 and ellipses that cross or miss the image.
    const ZoneMasque z = ellipse(petit() % 12, petit() % 12, petit() % 40, petit() % 40);
    pixels(z, petit() % 16, petit() % 16);  // checks zone_couvre_un_pixel against the spans
  }
}

TEST(Zone, Contours) {
  const std::vector<PointPx> carre = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const Pixels px_carre = pixels(contour(carre), 20, 20);
  // A square contour covers the same pixels as the rectangle with that box.
  EXPECT_EQ(px_carre, pixels(rectangle(0, 0, 4, 4), 20, 20));
  // The opposite orientation gives a negative winding number, which still covers the same pixels.
  EXPECT_EQ(pixels(contour({{0, 4}, {4, 4}, {4, 0}, {0, 0}}), 20, 20), px_carre);
  // Twice round in one contour: each pixel once.
  std::vector<PointPx> deux_fois = carre;
  deux_fois.insert(deux_fois.end(), carre.begin(), carre.end());
  // Equal span lists also show no pixel comes out twice, although the winding number is 2.
  EXPECT_EQ(plages(contour(deux_fois), 20, 20), plages(rectangle(0, 0, 4, 4), 20, 20));

  const Pixels triangle = pixels(contour({{0, 0}, {4, 0}, {0, 4}}), 20, 20);
  // Row 0's centre height 0.5 leaves x ≤ 3.5 under the hypotenuse: 4 pixels, then 3, 2, 1.
  EXPECT_EQ(longueurs_des_lignes(triangle), (std::vector<std::uint32_t>{4, 3, 2, 1}));
  EXPECT_EQ(longueurs_des_lignes(pixels(contour({{2, 0}, {4, 2}, {2, 4}, {0, 2}}), 20, 20)),
            (std::vector<std::uint32_t>{2, 4, 4, 2}));
  const Pixels etoile = pixels(contour({{10, 2}, {15, 16}, {2, 8}, {18, 8}, {5, 16}}), 20, 20);
  // A ray from (10.5, 10.5) crosses two edges going the same way, so the star's middle has winding
  // 2 and is covered.
  EXPECT_EQ(etoile.count({10, 10}), 1u);
  // A zero-area contour keeps the pixels whose centres lie on its edges, here those on the
  // diagonal up to (3, 3).
  EXPECT_EQ(pixels(contour({{0, 0}, {4, 4}, {2, 2}}), 20, 20), (Pixels{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  // The line x = 0 passes no pixel centre, since centres sit at half-integer abscissas.
  EXPECT_TRUE(pixels(contour({{0, 0}, {0, 4}, {0, 2}}), 20, 20).empty());
  EXPECT_TRUE(pixels(contour({{0, 0}, {5, 5}}), 20, 20).empty());
  // Every vertex is on row boundary 3, and no centre lies on that line.
  EXPECT_TRUE(pixels(contour({{0, 3}, {5, 3}, {9, 3}, {2, 3}}), 20, 20).empty());
  EXPECT_TRUE(pixels(contour({}), 20, 20).empty());
  // An image with no width or no height yields nothing for any shape.
  for (const ZoneMasque& z : {rectangle(0, 0, 5, 5), ellipse(0, 0, 5, 5), contour(carre)}) {
    EXPECT_TRUE(plages(z, 0, 20).empty());
    EXPECT_TRUE(plages(z, 20, 0).empty());
  }
}

TEST(Zone, ContoursLointains) {
  // Coordinates near 2^32: rows past the image are never visited, and doubled coordinates
  // and their products do not wrap.
  const std::uint32_t M = 4294967295u;
  const ZoneMasque loin = contour({{M, M}, {M - 1, M}, {M, M - 1}});
  EXPECT_TRUE(plages(loin, 10, 10).empty());
  const ZoneMasque grand = contour({{0, 0}, {M, 0}, {M, M}, {0, M}});
  EXPECT_EQ(plages(grand, 3, 2), (std::vector<Plage>{{0, 0, 3}, {1, 0, 3}}));
  const ZoneMasque pente = contour({{0, 0}, {M, 1}, {M, M}, {0, M}});
  EXPECT_EQ(plages(pente, 3, 2), (std::vector<Plage>{{0, 0, 3}, {1, 0, 3}}));
  EXPECT_TRUE(zone_couvre_un_pixel(grand, M, M));
  // Image height M puts the last row at M − 1. On row M − 2 the slanted edge is at x = 1.25, so
  // centres from 1.5 are in. On row M − 1 it is at 3.75, which leaves column 4 alone.
  const ZoneMasque bas_loin = contour({{0, M - 2}, {5, M - 2}, {5, M}});
  EXPECT_EQ(plages(bas_loin, 10, M), (std::vector<Plage>{{M - 2, 1, 5}, {M - 1, 4, 5}}));
  EXPECT_TRUE(zone_couvre_un_pixel(bas_loin, 10, M));
}

TEST(Zone, ContoursAleatoiresContreLaReference) {
  std::mt19937 gen(12345);
  std::uniform_int_distribution<std::uint32_t> coord(0, 15);
  std::uniform_int_distribution<int> nombre(3, 9);
  for (int essai = 0; essai < 3000; ++essai) {
    std::vector<PointPx> s(nombre(gen));
    for (PointPx& p : s) p = {coord(gen), coord(gen)};
    // Images are 1 to 14 pixels wide and high while vertices reach 15, so contours often cross the
    // image edges.
    const std::uint32_t l = 1 + coord(gen) % 14, h = 1 + coord(gen) % 14;
    const Pixels px = pixels(contour(s), l, h);
    for (std::uint32_t r = 0; r < h; ++r)
      for (std::uint32_t c = 0; c < l; ++c)
        ASSERT_EQ(px.count({c, r}) == 1, centre_couvert(s, c, r)) << "essai " << essai;
  }
}

TEST(Zone, CouvertureDesGrandsContoursContreLeParcours) {
  // Tall, thin contours put many rows between the vertices: the coverage answer, found band
  // by band, must agree with the row walk.
  std::mt19937 gen(99);
  int couverts = 0;
  for (int essai = 0; essai < 4000; ++essai) {
    const std::uint32_t l = 1 + gen() % 6, h = 1 + gen() % 3000;
    std::vector<PointPx> s(3 + gen() % 5);
    // Vertices reach row 3099 while images are at most 3000 rows high, so some contours end below
    // the image.
    for (PointPx& p : s) p = {static_cast<std::uint32_t>(gen() % 9), static_cast<std::uint32_t>(gen() % 3100)};
    const ZoneMasque z = contour(s);
    bool trouve = false;
    parcourir_plages(z, l, h, [&](const Plage&) { trouve = true; });
    ASSERT_EQ(zone_couvre_un_pixel(z, l, h), trouve) << "essai " << essai;
    couverts += trouve;
  }
  // Both bounds keep the random cases mixed between covered and uncovered, so neither answer
  // passes by default.
  EXPECT_GT(couverts, 1000);
  EXPECT_LT(couverts, 3900);
}

TEST(Zone, CouvertureSansParcourirDesMilliardsDeLignes) {
  const std::uint32_t M = 4294967295u;
  // A sliver along the left edge: its first pixel centre is at row 2,000,000,000.
  const ZoneMasque effile = contour({{0, 0}, {1, 4000000000u}, {0, 4000000000u}});
  EXPECT_TRUE(zone_couvre_un_pixel(effile, M, M));
  EXPECT_FALSE(zone_couvre_un_pixel(effile, M, 1999999999u));
  // The sliver's edge x = y / 4e9 reaches the centre x = 0.5 at y = 2e9, so row 2,000,000,000 is
  // first. 1999999999 rows stop one short, and 2000000001 include it.
  EXPECT_TRUE(zone_couvre_un_pixel(effile, M, 2000000001u));
  // Zero-area contours along lines that pass no pixel centre.
  EXPECT_FALSE(zone_couvre_un_pixel(contour({{0, 0}, {4000000000u, 2000000000u}, {2, 1}}), M, M));
  EXPECT_FALSE(zone_couvre_un_pixel(contour({{7, 0}, {7, M}, {7, 5}}), M, M));
  // Thin slivers that cross: the bands are halved around the crossing.
  const ZoneMasque croix = contour({{0, 0}, {3, M}, {2, M}, {1, 0}, {3, 0}, {0, M}, {1, M}, {2, 0}});
  bool premiere_ligne = false;
  parcourir_plages(croix, 4, 1, [&](const Plage&) { premiere_ligne = true; });
  EXPECT_EQ(zone_couvre_un_pixel(croix, 4, 1), premiere_ligne);
  EXPECT_TRUE(zone_couvre_un_pixel(croix, 4, M));
  // Right of x = y + 2: reaches column 2 of a 3-pixel-wide image, nothing of a narrower one.
  const ZoneMasque droite = contour({{2, 0}, {4000000000u, 3999999998u}, {4000000000u, 0}});
  // On row 0 the line x = y + 2 passes exactly through column 2's centre (2.5, 0.5), which counts
  // as covered. Columns 0 and 1 stay left of it on every row.
  EXPECT_TRUE(zone_couvre_un_pixel(droite, 3, M));
  EXPECT_FALSE(zone_couvre_un_pixel(droite, 2, M));
}

TEST(Zone, BoiteEtCoin) {
  // The box spans the extreme vertices, x 1 to 5 and y 2 to 9, so its width is 4 and its height 7.
  EXPECT_EQ(boite_zone(contour({{5, 7}, {1, 9}, {3, 2}})), (RectPx{1, 2, 4, 7}));
  EXPECT_EQ(boite_zone(contour({})), (RectPx{0, 0, 0, 0}));
  EXPECT_EQ(boite_zone(contour({{3, 4}, {8, 4}})), (RectPx{3, 4, 5, 0}));
  EXPECT_EQ(boite_zone(ellipse(1, 2, 3, 4)), (RectPx{1, 2, 3, 4}));
  // The corner is the box's top-left point, (1, 2), which is not itself a vertex.
  EXPECT_EQ(coin_de_zone(contour({{5, 7}, {1, 9}, {3, 2}})), (PointPx{1, 2}));
  EXPECT_EQ(coin_de_zone(rectangle(9, 8, 1, 1)), (PointPx{9, 8}));
}

TEST(Zone, AretesDuContour) {
  const std::vector<Arete> a = aretes_du_contour({{0, 0}, {4, 0}, {4, 3}, {0, 4}});
  ASSERT_EQ(a.size(), 3u);  // the top edge is horizontal
  // An edge holds its doubled ends in travel order, the first and last rows whose centres it
  // spans, and +1 when y grows, −1 otherwise. Here (4, 0)→(4, 3) becomes (8, 0)→(8, 6) over rows 0
  // to 2.
  EXPECT_EQ(a[0], (Arete{8, 0, 8, 6, 0, 2, 1}));
  EXPECT_EQ(a[1], (Arete{8, 6, 0, 8, 3, 3, 1}));
  EXPECT_EQ(a[2], (Arete{0, 8, 0, 0, 0, 3, -1}));
}

TEST(Zone, ZoneLue) {
  const auto rect = zone_depuis_zone_lue(ZoneLue{1, 2, 3, 4, {}, {}});
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect, rectangle(1, 2, 3, 4));
  const std::string formes =
      "la zone d'un masque est un rectangle { x, y, largeur, hauteur }, une { ellipse } ou un "
      "{ contour }, et une seule des trois";
  struct Cas {
    ZoneLue lue;
    std::string message;
  };
  // Missing rectangle fields are listed in the order x, y, largeur, hauteur. A partial rectangle
  // next to another shape gets the shape message, not the missing fields.
  const Cas cas[] = {
      {ZoneLue{1, 2, 3, {}, {}, {}}, "rectangle de masque incomplet : il manque « hauteur »"},
      {ZoneLue{{}, {}, 3, {}, {}, {}},
       "rectangle de masque incomplet : il manque « x », « y », « hauteur »"},
      {ZoneLue{1, {}, {}, {}, {}, {}},
       "rectangle de masque incomplet : il manque « y », « largeur », « hauteur »"},
      {ZoneLue{}, formes},
      {ZoneLue{1, {}, {}, {}, RectPx{}, {}}, formes},
      {ZoneLue{{}, {}, {}, {}, RectPx{}, std::vector<PointPx>{}}, formes},
  };
  for (const Cas& c : cas) {
    const auto z = zone_depuis_zone_lue(c.lue);
    ASSERT_FALSE(z);
    EXPECT_EQ(z.error(), c.message);
  }
  EXPECT_EQ(*zone_depuis_zone_lue(ZoneLue{{}, {}, {}, {}, RectPx{0, 0, 10, 5}, {}}),
            ellipse(0, 0, 10, 5));
  // An empty contour is accepted here, and it covers no pixel.
  EXPECT_EQ(*zone_depuis_zone_lue(ZoneLue{{}, {}, {}, {}, {}, std::vector<PointPx>{}}), contour({}));
}

using json_de_test::ecrire;
using json_de_test::lire;

TEST(ZoneJson, FormesEcritesEtRelues) {
  const ZoneMasque zones[] = {rectangle(1, 2, 3, 4), ellipse(40, 30, 200, 120),
                              contour({{1, 2}, {4294967295u, 0}, {3, 3}}), contour({})};
  // Two-space indentation with a final newline. The rectangle is written as flat fields, the
  // ellipse as a nested object, and each contour point as a two-element array.
  const char* textes[] = {
      "{\n  \"x\": 1,\n  \"y\": 2,\n  \"largeur\": 3,\n  \"hauteur\": 4\n}\n",
      "{\n  \"ellipse\": {\n    \"x\": 40,\n    \"y\": 30,\n    \"largeur\": 200,\n    \"hauteur\": 120\n  }\n}\n",
      "{\n  \"contour\": [\n    [\n      1,\n      2\n    ],\n    [\n      4294967295,\n      0\n    ],\n    [\n      3,\n      3\n    ]\n  ]\n}\n",
      "{\n  \"contour\": []\n}\n",
  };
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ecrire(zones[i]), textes[i]);
    EXPECT_EQ(lire<ZoneMasque>(textes[i]), zones[i]);
  }
}

TEST(ZoneJson, Refus) {
  // Each message is the reader's text followed by the line and column where reading stopped, added
  // by `lire`.
  const std::pair<const char*, const char*> cas[] = {
      {R"({})", "la zone d'un masque est un rectangle { x, y, largeur, hauteur }, une { ellipse } ou un { contour }, et une seule des trois at line 1 column 2"},
      {R"({"largeur": 3})", "rectangle de masque incomplet : il manque « x », « y », « hauteur » at line 1 column 14"},
      {R"({"contour": [[1, 2, 3]]})", "trailing characters at line 1 column 21"},
      {R"({"contour": [[1, -2]]})", "invalid value: integer `-2`, expected u32 at line 1 column 19"},
      {R"({"contour": [{"x": 1, "y": 2}]})", "invalid type: map, expected an array of length 2 at line 1 column 14"},
      {R"({"marge": 1})", "unknown field `marge`, expected one of `x`, `y`, `largeur`, `hauteur`, `ellipse`, `contour` at line 1 column 8"},
      {R"({"x": 1, "x": 1})", "duplicate field `x` at line 1 column 12"},
      {R"(5)", "invalid type: integer `5`, expected struct ZoneLue at line 1 column 1"},
      {R"([1, 2, 3, 4])", "invalid length 4, expected struct ZoneLue with 6 elements at line 1 column 12"},
  };
  for (const auto& [texte, message] : cas) {
    const auto z = lire<ZoneMasque>(texte);
    ASSERT_FALSE(z) << texte;
    EXPECT_EQ(z.error(), message) << texte;
  }
}

TEST(MotifJson, FormesEcritesEtRelues) {
  const GenreMasque motifs[] = {GenreMasque{GenreMasque::Aplat{Couleur{255, 0, 0, 128}}},
                                GenreMasque{GenreMasque::Mosaique{Couleur{1, 2, 3, 255}, 10, 4294967295u}},
                                GenreMasque{GenreMasque::Pixelisation{12}}};
  // The variant is named by "genre". The colour is written #rrggbb, with the alpha byte appended
  // only when it is not 255, as 128 shows.
  const char* textes[] = {
      "{\n  \"genre\": \"aplat\",\n  \"couleur\": \"#ff000080\"\n}\n",
      "{\n  \"genre\": \"mosaique\",\n  \"couleur\": \"#010203\",\n  \"grain\": 10,\n  \"graine\": 4294967295\n}\n",
      "{\n  \"genre\": \"pixelisation\",\n  \"grain\": 12\n}\n",
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ecrire(motifs[i]), textes[i]);
    EXPECT_EQ(lire<GenreMasque>(textes[i]), motifs[i]);
  }
  // The tag may come after the variant's other fields.
  EXPECT_EQ(lire<GenreMasque>(R"({"grain": 8, "genre": "pixelisation"})"), (GenreMasque{GenreMasque::Pixelisation{8}}));
}

TEST(MotifJson, Refus) {
  const std::pair<const char*, const char*> cas[] = {
      {R"({"genre": "pixelisation"})", "missing field `grain` at line 1 column 25"},
      {R"({"genre": "flou", "grain": 8})", "unknown variant `flou`, expected one of `aplat`, `mosaique`, `pixelisation` at line 1 column 16"},
      {R"({"genre": "aplat", "couleur": "#000000", "x": 1})", "unknown field `x`, expected `couleur` at line 1 column 48"},
      {R"(["aplat"])", "invalid length 0, expected struct variant GenreMasque::Aplat with 1 element at line 1 column 9"},
      {R"(["pixelisation"])", "invalid length 0, expected struct variant GenreMasque::Pixelisation with 1 element at line 1 column 16"},
      {R"("aplat")", "invalid type: string \"aplat\", expected internally tagged enum GenreMasque at line 1 column 7"},
  };
  for (const auto& [texte, message] : cas) {
    const auto m = lire<GenreMasque>(texte);
    ASSERT_FALSE(m) << texte;
    EXPECT_EQ(m.error(), message) << texte;
  }
}
