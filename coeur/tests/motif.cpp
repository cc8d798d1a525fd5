/*
 * Checks mask application on premultiplied RGBA byte surfaces for three mask kinds: a flat fill, a
 * seeded mosaic and pixelation. It also checks the hash helpers, the cell-average helper and the
 * selection of later opaque zones. Toile owns a row-major buffer of four bytes per pixel and hands
 * it, with its size, to appliquer_masque. Small builders wrap zones and mask kinds in their
 * variants. decalage rebuilds the per-cell mosaic offset, so each expected colour can be traced by
 * hand.
 */
#include "motif.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace coeur {
namespace {

using Px = std::array<std::uint8_t, 4>;

// A premultiplied test surface filled with one pixel.
struct Toile {
  // Pixel dimensions; octets always holds largeur × hauteur × 4 bytes, rows one after another.
  std::uint32_t largeur, hauteur;
  std::vector<std::uint8_t> octets;

  // std::size_t{l} widens before the product, so l × h × 4 is not computed in 32 bits.
  Toile(std::uint32_t l, std::uint32_t h, Px fond = {0, 0, 0, 0})
      : largeur(l), hauteur(h), octets(std::size_t{l} * h * 4) {
    for (std::size_t i = 0; i < octets.size(); i += 4) {
      for (int c = 0; c < 4; ++c) octets[i + c] = fond[c];
    }
  }
  Px lire(std::uint32_t x, std::uint32_t y) const {
    // Callers keep x < largeur and y < hauteur; for example (3, 1) on a width of 6 starts at byte
    // 4 × (6 + 3) = 36.
    const std::size_t i = 4 * (std::size_t{y} * largeur + x);
    return {octets[i], octets[i + 1], octets[i + 2], octets[i + 3]};
  }
  void ecrire(std::uint32_t x, std::uint32_t y, Px p) {
    const std::size_t i = 4 * (std::size_t{y} * largeur + x);
    for (int c = 0; c < 4; ++c) octets[i + c] = p[c];
  }
  void masquer(const ZoneMasque& zone, const GenreMasque& motif,
               std::vector<const ZoneMasque*> suivantes = {}) {
    // suivantes lists the zones of later opaque masks; the empty default means every covered pixel
    // can enter an average.
    appliquer_masque(octets.data(), largeur, hauteur, zone, motif, suivantes);
  }
};

ZoneMasque rectangle(std::uint32_t x, std::uint32_t y, std::uint32_t l, std::uint32_t h) {
  return {ZoneMasque::Rectangle{{x, y, l, h}}};
}
GenreMasque aplat(Couleur c) { return {GenreMasque::Aplat{c}}; }
GenreMasque mosaique(Couleur c, std::uint32_t grain, std::uint32_t graine) {
  return {GenreMasque::Mosaique{c, grain, graine}};
}
GenreMasque pixelisation(std::uint32_t grain) { return {GenreMasque::Pixelisation{grain}}; }

int decalage(std::uint32_t graine, std::uint64_t cle) {
  // The remainder lies in 0..80, so the offset lies in −40..40; decalage(0, 0) = 15 means the hash
  // leaves 55 modulo 81.
  return static_cast<int>(hachage_de_graine(graine, cle) % 81) - 40;
}

TEST(Melange, SplitMix64) {
  // The first output of SplitMix64 started from 0, and the finaliser's fixed point.
  EXPECT_EQ(melanger_64(0x9E3779B97F4A7C15ull), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(melanger_64(0), 0u);
  EXPECT_EQ(melange_de_graine(0), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(hachage_de_graine(0, 0), melanger_64(0xE220A8397B1DCDAFull));
  EXPECT_EQ(hachage_de_graine(0xFFFFFFFFu, 5),
            melanger_64(melanger_64(0xFFFFFFFFull + 0x9E3779B97F4A7C15ull) ^ 5));
}

TEST(Melange, DecalagesDeReference) {
  EXPECT_EQ(decalage(0, 0), 15);
  EXPECT_EQ(decalage(0, 1), 17);
  // A key of 1 << 32 is cell x = 0, y = 1, because keys pack y into the high 32 bits and x into
  // the low ones.
  EXPECT_EQ(decalage(0, std::uint64_t{1} << 32), 24);
  EXPECT_EQ(decalage(7, 0), 7);
}

TEST(Aplat, OpaqueQuelleQueSoitLAlphaDeLaCouleur) {
  Toile t(6, 4, {10, 20, 30, 40});
  t.masquer(rectangle(1, 1, 3, 2), aplat({255, 0, 0, 128}));
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 6; ++x) {
      const bool dedans = x >= 1 && x < 4 && y >= 1 && y < 3;
      // The colour's alpha of 128 still gives 255 inside the half-open span x 1..3, y 1..2; every
      // other pixel keeps the background.
      EXPECT_EQ(t.lire(x, y), (dedans ? Px{255, 0, 0, 255} : Px{10, 20, 30, 40})) << x << "," << y;
    }
  }
}

TEST(Mosaique, CellulesDeReference) {
  Toile t(20, 20, {1, 2, 3, 4});
  t.masquer(rectangle(0, 0, 20, 10), mosaique({0, 0, 0, 255}, 10, 0));
  for (std::uint32_t y = 0; y < 10; ++y) {
    for (std::uint32_t x = 0; x < 20; ++x) {
      // With a black colour each cell shows only its offset: cell (0, 0) with key 0 gets 15, and
      // cell (1, 0) with key 1 gets 17.
      EXPECT_EQ(t.lire(x, y), (x < 10 ? Px{15, 15, 15, 255} : Px{17, 17, 17, 255}));
    }
  }
  EXPECT_EQ(t.lire(0, 10), (Px{1, 2, 3, 4}));

  Toile u(10, 20);
  u.masquer(rectangle(0, 0, 10, 20), mosaique({0, 0, 0, 255}, 10, 0));
  // (3, 15) falls in cell (0, 1) with key 1 << 32, which gives an offset of 24.
  EXPECT_EQ(u.lire(3, 15), (Px{24, 24, 24, 255}));
  u.masquer(rectangle(0, 0, 10, 10), mosaique({0, 0, 0, 10}, 10, 7));
  // Seed 7 and key 0 give 7; the result is opaque and replaces the earlier mosaic, whatever the
  // colour's alpha of 10.
  EXPECT_EQ(u.lire(9, 9), (Px{7, 7, 7, 255}));
}

TEST(Mosaique, ChaqueComposanteBorneeSeule) {
  Toile t(10, 10);
  t.masquer(rectangle(0, 0, 10, 10), mosaique({250, 10, 128, 255}, 10, 0));
  // Offset +15: 250 + 15 clamps to 255 while 10 → 25 and 128 → 143 are unaffected.
  EXPECT_EQ(t.lire(5, 5), (Px{255, 25, 143, 255}));
  t.masquer(rectangle(0, 0, 10, 10), mosaique({3, 250, 40, 255}, 10, 0));  // s = +15
  EXPECT_EQ(t.lire(0, 0), (Px{18, 255, 55, 255}));
}

TEST(Mosaique, SuitLeCoinDeSaZone) {
  const Couleur gris{120, 120, 120, 255};
  Toile a(64, 64), b(64, 64);
  // Identical zones at different corners must give identical cells, so cell keys count from the
  // zone's corner and not from the image origin.
  a.masquer(rectangle(3, 5, 30, 20), mosaique(gris, 4, 99));
  b.masquer(rectangle(20, 31, 30, 20), mosaique(gris, 4, 99));
  for (std::uint32_t y = 0; y < 20; ++y) {
    for (std::uint32_t x = 0; x < 30; ++x) {
      ASSERT_EQ(a.lire(3 + x, 5 + y), b.lire(20 + x, 31 + y)) << x << "," << y;
    }
  }
  // A contour anchors its cells at its smallest x and smallest y, taken separately.
  Toile c(64, 64);
  // The vertices' smallest x is 20 and smallest y is 11, while b's corner is (20, 31); matching
  // pixels therefore sit 20 rows lower in b.
  c.masquer({ZoneMasque::Contour{{{50, 11}, {20, 31}, {50, 60}}}}, mosaique(gris, 4, 99));
  int compares = 0;
  for (std::uint32_t y = 11; y < 31; ++y) {
    for (std::uint32_t x = 20; x < 50; ++x) {
      // The surface starts transparent, so an alpha of 0 marks a pixel the contour did not cover.
      if (c.lire(x, y)[3] == 0) continue;  // outside the triangle
      ASSERT_EQ(c.lire(x, y), b.lire(x, y + 20)) << x << "," << y;
      ++compares;
    }
  }
  // Makes sure the comparison loop really ran over part of the triangle.
  EXPECT_GT(compares, 100);
}

TEST(Mosaique, GrainsExtremes) {
  const Couleur gris{100, 100, 100, 255};
  // Grain 1: every pixel has its own cell.
  Toile t(5, 3);
  t.masquer(rectangle(0, 0, 5, 3), mosaique(gris, 1, 42));
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 5; ++x) {
      // Grain 1 makes each pixel its own cell; offsets within ±40 keep 100 + offset in 60..140, so
      // the cast never wraps.
      const auto v = static_cast<std::uint8_t>(100 + decalage(42, (std::uint64_t{y} << 32) | x));
      EXPECT_EQ(t.lire(x, y), (Px{v, v, v, 255}));
    }
  }
  // A grain larger than the zone: one flat colour.
  Toile u(7, 7);
  // The largest grain puts the whole ellipse in cell 0; column 3 is covered on every row, while
  // corner (0, 0) lies outside the ellipse.
  u.masquer({ZoneMasque::Ellipse{{0, 0, 7, 7}}}, mosaique(gris, 4294967295u, 3));
  const auto v = static_cast<std::uint8_t>(100 + decalage(3, 0));
  for (std::uint32_t y = 0; y < 7; ++y) EXPECT_EQ(u.lire(3, y), (Px{v, v, v, 255}));
  EXPECT_EQ(u.lire(0, 0), (Px{0, 0, 0, 0}));
}

TEST(Pixelisation, MoyenneArrondieVersLeHaut) {
  Toile t(4, 4);
  for (std::uint32_t i = 0; i < 16; ++i) {
    // Even indices are black and odd ones white, eight of each, so red averages 127.5, which
    // rounds up to 128.
    t.ecrire(i % 4, i / 4, i % 2 == 0 ? Px{0, 0, 0, 255} : Px{255, 255, 255, 255});
  }
  t.masquer(rectangle(0, 0, 4, 4), pixelisation(4));
  for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(t.lire(i % 4, i / 4), (Px{128, 128, 128, 255}));

  Toile u(3, 1, {9, 9, 9, 9});
  u.ecrire(0, 0, {1, 0, 0, 2});
  u.ecrire(1, 0, {2, 0, 0, 2});
  u.masquer(rectangle(0, 0, 2, 1), pixelisation(4));
  // (1 + 2) / 2 = 1.5 rounds up to 2, and alpha stays 2; the third pixel lies outside the zone and
  // keeps its 9s.
  EXPECT_EQ(u.lire(0, 0), (Px{2, 0, 0, 2}));
  EXPECT_EQ(u.lire(1, 0), (Px{2, 0, 0, 2}));
  EXPECT_EQ(u.lire(2, 0), (Px{9, 9, 9, 9}));
}

TEST(Pixelisation, GrainUnLaisseToutCommeAvant) {
  Toile t(5, 4);
  for (std::uint32_t i = 0; i < 20; ++i) {
    const auto a = static_cast<std::uint8_t>(i * 12);
    // a reaches 228 at most, and red = a / 2 never exceeds alpha, as premultiplied pixels require.
    t.ecrire(i % 5, i / 5, {static_cast<std::uint8_t>(a / 2), 0, a, a});
  }
  const std::vector<std::uint8_t> avant = t.octets;
  t.masquer({ZoneMasque::Ellipse{{0, 0, 5, 4}}}, pixelisation(1));
  // Grain 1 averages each pixel with itself alone, so no byte may change.
  EXPECT_EQ(t.octets, avant);
}

// A gradient whose columns hold distinct values.
Toile degrade(std::uint32_t l, std::uint32_t h) {
  Toile t(l, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < l; ++x) {
      // Red is x × 10 and green is y × 10; both fit in a byte while the sizes stay under 26.
      t.ecrire(x, y, {static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10), 0, 255});
    }
  }
  return t;
}

TEST(Pixelisation, LesMasquesOpaquesSuivantsRestentHorsDesMoyennes) {
  const ZoneMasque zone = rectangle(0, 0, 8, 4);
  const ZoneMasque plus_tard = rectangle(4, 0, 4, 4);

  // One cell: only columns 0 to 3 enter the average, all 32 pixels receive it.
  Toile t = degrade(8, 4);
  // Columns 4..7 belong to a later opaque zone: they stay out of the average but still receive it.
  t.masquer(zone, pixelisation(8), {&plus_tard});
  // Red: columns 0..3 give 0, 10, 20, 30 -> 15; green: rows give 0..30 -> 15.
  for (std::uint32_t i = 0; i < 32; ++i) EXPECT_EQ(t.lire(i % 8, i / 8), (Px{15, 15, 0, 255}));

  // Two cells: the right one has nothing left to average and keeps its pixels.
  Toile u = degrade(8, 4);
  u.masquer(zone, pixelisation(4), {&plus_tard});
  EXPECT_EQ(u.lire(0, 0), (Px{15, 15, 0, 255}));
  EXPECT_EQ(u.lire(3, 3), (Px{15, 15, 0, 255}));
  // The right cell lies entirely in the later zone, so it has no average and keeps its gradient,
  // for example (5, 2) → 50, 20.
  EXPECT_EQ(u.lire(5, 2), (Px{50, 20, 0, 255}));
  EXPECT_EQ(u.lire(7, 3), (Px{70, 30, 0, 255}));

  // Without later opaque masks every covered pixel counts.
  Toile v = degrade(8, 4);
  v.masquer(zone, pixelisation(8));
  // All eight columns count: red (0 + … + 70) / 8 = 35, and green over rows 0..30 gives 15.
  EXPECT_EQ(v.lire(6, 1), (Px{35, 15, 0, 255}));
}

TEST(Pixelisation, ZoneEnPartieHorsDeLImage) {
  // The grid stays anchored at the unclipped corner: (2, 2) with grain 4 puts cell edges at
  // columns 2 and 6; the image stops at column 7.
  Toile t = degrade(7, 5);
  // The zone is clipped to the 7 × 5 image, but cell edges are still measured from (2, 2).
  t.masquer(rectangle(2, 2, 100, 100), pixelisation(4));
  // Cell (0, 0): columns 2..5, rows 2..4 -> red (20+50)/2 = 35, green 30.
  EXPECT_EQ(t.lire(2, 2), (Px{35, 30, 0, 255}));
  // Rows 2..4 give green 20, 30, 40, which average 30; columns 2..5 give red 20..50, which average
  // 35.
  EXPECT_EQ(t.lire(5, 4), (Px{35, 30, 0, 255}));
  // Cell (1, 0): column 6 alone.
  EXPECT_EQ(t.lire(6, 3), (Px{60, 30, 0, 255}));
  // (1, 1) lies outside the zone and stays unchanged.
  EXPECT_EQ(t.lire(1, 1), (Px{10, 10, 0, 255}));
}

TEST(Pixelisation, PasDeMoyenneSurLesPixelsQuElleEcrit) {
  // A contour whose spans revisit each cell on later rows: averages come from the surface before
  // any write.
  Toile t = degrade(12, 12);
  const Toile avant = t;
  // Cell (0, 0) covers x, y in 0..5, where x + y ≤ 10 stays inside the triangle, so all 36
  // original pixels are averaged.
  t.masquer({ZoneMasque::Contour{{{0, 0}, {12, 0}, {0, 12}}}}, pixelisation(6));
  std::uint64_t somme = 0, nombre = 0;
  for (std::uint32_t y = 0; y < 6; ++y) {
    for (std::uint32_t x = 0; x < 6; ++x) {
      somme += avant.lire(x, y)[0];
      ++nombre;
    }
  }
  // The sum plus half the count, divided by the count, rounds half up; red here is 900 / 36 = 25.
  EXPECT_EQ(t.lire(0, 0)[0], (somme + nombre / 2) / nombre);
  EXPECT_EQ(t.lire(11, 11), avant.lire(11, 11));  // outside the triangle
}

TEST(Motif, MoyennesDesCellules) {
  const std::vector<SommeDeCellule> sommes{{0, 0, 0, 0, 0}, {3, 2, 1, 4, 2}, {1, 1, 1, 1, 3}};
  const auto m = moyennes_des_cellules(sommes);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_FALSE(m[0]);
  // Each entry is read as four channel sums and then a count: 3/2 → 2, 2/2 → 1, 1/2 → 1 and 4/2 →
  // 2; a count of zero gives no value.
  EXPECT_EQ(m[1], (Px{2, 1, 1, 2}));
  // 1/3 rounds down to 0.
  EXPECT_EQ(m[2], (Px{0, 0, 0, 0}));
}

TEST(Motif, ZonesOpaquesSuivantes) {
  std::vector<Annotation> annotations;
  annotations.push_back({Annotation::Masque{rectangle(0, 0, 1, 1), pixelisation(4)}});
  annotations.push_back({Annotation::Ligne{}});
  annotations.push_back({Annotation::Masque{rectangle(1, 0, 1, 1), aplat({})}});
  annotations.push_back({Annotation::Masque{rectangle(2, 0, 1, 1), mosaique({}, 3, 1)}});
  annotations.push_back({Annotation::Masque{rectangle(3, 0, 1, 1), pixelisation(8)}});
  const auto zones = zones_opaques_suivantes(annotations);
  // Only the flat and mosaic masks count; the pixelation masks and the line are skipped.
  ASSERT_EQ(zones.size(), 2u);
  // The pointers point into the vector's elements, so they stay valid only while annotations is
  // left unchanged.
  EXPECT_EQ(zones[0], &std::get<Annotation::Masque>(annotations[2].variante).zone);
  EXPECT_EQ(zones[1], &std::get<Annotation::Masque>(annotations[3].variante).zone);
  EXPECT_TRUE(zones_opaques_suivantes(std::span(annotations).subspan(4)).empty());
}

TEST(Motif, ZoneSansPixelNeChangeRien) {
  Toile t = degrade(6, 6);
  const Toile avant = t;
  // A rectangle starting at x = 6 lies wholly outside the 6-wide image, and a two-point contour
  // encloses nothing; no mask kind may touch a byte.
  for (const GenreMasque& m : {aplat({1, 2, 3, 255}), mosaique({1, 2, 3, 255}, 2, 0), pixelisation(4)}) {
    t.masquer(rectangle(6, 0, 5, 5), m);
    t.masquer({ZoneMasque::Contour{{{0, 0}, {0, 4}}}}, m);
  }
  EXPECT_EQ(t.octets, avant.octets);
}

}  // namespace
}  // namespace coeur
