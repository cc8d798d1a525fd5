/*
 * Tests the frame drawing: the torn-edge profile, the box blur and how a blur amount splits into
 * radii, relief lighting and shading, preparing a frame, laying it under an image, and the
 * per-size cache. A prepared frame has a canvas size, the image's offset on the canvas, one
 * coverage byte per image pixel, a premultiplied underlay and a straight copy of it. Small helpers
 * build a Cadre with one feature set, read RGBA pixels and fill uniform images. Naive references
 * such as flou_naif, contour_dechire and ecart_max recompute expected results independently, so
 * the fast paths are compared against plain code rather than stored bytes.
 */
#include "cadre_dessin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "couverture.hpp"

namespace coeur {
namespace {

using Px = std::array<std::uint8_t, 4>;

// Sets only the edge shape and leaves every other member at Cadre's defaults, so each test
// exercises one feature at a time.
Cadre avec_bord(Bord bord) {
  Cadre c;
  c.bord = std::move(bord);
  return c;
}
// Arguments in order: the sides to tear, the depth, the step between points and the seed. The same
// order is stored in Bord::Dechire.
Cadre dechire(std::vector<Cote> cotes, std::uint32_t profondeur, std::uint32_t pas,
              std::uint32_t graine) {
  return avec_bord(Bord{Bord::Dechire{std::move(cotes), profondeur, pas, graine}});
}
// The margin is added on every side of the image. In FondEtMarge, a margin of 2 turns a 3 × 2
// image into a 7 × 6 canvas.
Cadre avec_fond(Couleur fond, std::uint32_t marge) {
  Cadre c;
  c.fond = fond;
  c.marge = marge;
  return c;
}

// RGBA bytes are in row-major order, 4 per pixel. With largeur 5, the pixel (2, 1) starts at 4 ·
// (1 · 5 + 2) = 28. Widening y to size_t keeps y · largeur from wrapping on the 40008-pixel-wide
// canvas below.
Px pixel(const std::vector<std::uint8_t>& octets, std::uint32_t largeur, std::uint32_t x,
         std::uint32_t y) {
  const std::size_t i = 4 * (std::size_t{y} * largeur + x);
  return {octets[i], octets[i + 1], octets[i + 2], octets[i + 3]};
}

// The buffer is sized l · h · 4 by construction, so dereferencing nouvelle_image's result without
// a check relies on that match.
ImageRvba image_unie(std::uint32_t l, std::uint32_t h, Px p) {
  std::vector<std::uint8_t> octets(std::size_t{l} * h * 4);
  for (std::size_t i = 0; i < octets.size(); i += 4) std::copy(p.begin(), p.end(), octets.begin() + i);
  return *nouvelle_image(l, h, std::move(octets));
}

// Uses EXPECT rather than ASSERT because a gtest ASSERT cannot return a value. On failure, the
// error text is logged and an empty CadrePrepare comes back, so the calling test keeps running.
CadrePrepare preparer(const Cadre& c, std::uint32_t l, std::uint32_t h) {
  Resultat<CadrePrepare> p = preparer_cadre(c, l, h);
  EXPECT_TRUE(p) << (p ? "" : afficher_erreur(p.error()));
  return p ? std::move(*p) : CadrePrepare{};
}

// ---------------------------------------------------------------------------------------------
// Torn profile

TEST(ProfilDechire, ValeursDeReference) {
  // Each expected point is (a, t): a is the position along the side and t is the depth into it.
  // Both are compared within 6e-5.
  struct Cas {
    std::uint32_t graine;
    std::vector<PointDeDechirure> attendu;
  };
  const std::vector<Cas> cas{
      {0, {{0, 2.6906f}, {5.8858f, 16.5549f}, {12.8479f, 2.4493f}, {24.1669f, 15.0734f}, {25, 1.4090f}}},
      {7, {{0, 3.7354f}, {12.6428f, 11.1807f}, {18.8383f, 5.2557f}, {25, 16.0304f}}},
  };
  for (const Cas& c : cas) {
    // Calls profil_dechire with the torn sides {bas, haut}, depth 20, the seed, step 10, the side
    // being drawn (haut) and a side length of 25. Both reference profiles start at a = 0 and end
    // exactly at a = 25.
    const auto profil = profil_dechire({Cote::bas, Cote::haut}, 20, c.graine, 10, Cote::haut, 25);
    ASSERT_EQ(profil.size(), c.attendu.size()) << c.graine;
    for (std::size_t i = 0; i < profil.size(); ++i) {
      EXPECT_NEAR(profil[i].a, c.attendu[i].a, 6e-5) << c.graine << " " << i;
      EXPECT_NEAR(profil[i].t, c.attendu[i].t, 6e-5) << c.graine << " " << i;
    }
  }
}

TEST(ProfilDechire, CotesDroits) {
  const std::vector<PointDeDechirure> droit{{0, 0}, {25, 0}};
  // Only bas is torn, so drawing haut gives just the two endpoints at depth 0.
  EXPECT_EQ(profil_dechire({Cote::bas}, 20, 0, 10, Cote::haut, 25), droit);
  // Here haut is torn, but a depth of 0 still flattens it to the same two endpoints.
  EXPECT_EQ(profil_dechire({Cote::haut}, 0, 0, 10, Cote::haut, 25), droit);
  // Depths alternate: shallow (5 % to 35 %) on even points, deep (55 % to 100 %) on odd ones.
  const auto profil = profil_dechire({Cote::gauche}, 100, 3, 4, Cote::gauche, 1000);
  // With depth 100, t reads directly as a percentage of the depth. With pas 4, every gap between
  // consecutive points must be positive and at most 6.
  for (std::size_t i = 0; i < profil.size(); ++i) {
    const float t = profil[i].t;
    if (i % 2 == 0) {
      EXPECT_TRUE(t >= 5 && t < 35) << i << " " << t;
    } else {
      EXPECT_TRUE(t >= 55 && t <= 100) << i << " " << t;
    }
    if (i > 0) {
      const float pas = profil[i].a - profil[i - 1].a;
      EXPECT_TRUE(pas > 0 && pas <= 6) << i;
    }
  }
  // The last point lands exactly on the side's length, not merely near it.
  EXPECT_EQ(profil.back().a, 1000);
  // The same sides, depth, seed and step, drawn as droite instead of gauche, give different
  // points. The drawn side therefore changes the sequence.
  EXPECT_NE(profil, profil_dechire({Cote::gauche}, 100, 3, 4, Cote::droite, 1000));
}

TEST(ProfilDechire, UnCoteTresLongSeTermine) {
  // Stepping in 32-bit floats alone, the position stops moving past 2^25 with a `pas` of 2: a
  // step below 2 no longer changes it.
  float p = 33554432.0f;
  // At 2^25 = 33 554 432 the spacing between floats is 4, so adding 1.9 rounds back to the same
  // value. A generator that only adds steps would never reach 34 000 000.
  EXPECT_EQ(p + 1.9f, p);
  const float longueur = 34000000.0f;
  const auto profil = profil_dechire({Cote::haut}, 10, 1, 2, Cote::haut, longueur);
  ASSERT_GE(profil.size(), 2u);
  EXPECT_EQ(profil.front().a, 0.0f);
  EXPECT_EQ(profil.back().a, longueur);
  // Over 34 000 000 units, the bounds require an average step between 1 and 3, for a pas of 2.
  EXPECT_GT(profil.size(), 34000000u / 3);
  EXPECT_LT(profil.size(), 34000000u);
  EXPECT_TRUE(std::is_sorted(profil.begin(), profil.end(),
                             [](const auto& x, const auto& y) { return x.a < y.a; }));
}

// ---------------------------------------------------------------------------------------------
// Blur

TEST(Flou, Rayons) {
  // Each blur amount splits into three box radii that sum to it, with the remainder going to the
  // earlier passes. For example, 5 becomes 2, 2, 1 and 100 becomes 34, 33, 33.
  const std::vector<std::pair<std::uint32_t, RayonsDeFlou>> cas{
      {0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {1, 1, 0}}, {3, {1, 1, 1}},
      {4, {2, 1, 1}}, {5, {2, 2, 1}}, {100, {34, 33, 33}}, {1000, {334, 333, 333}}};
  for (const auto& [f, r] : cas) EXPECT_EQ(rayons_de_flou(f), r) << f;
}

// The blur written out naively: each direction sums its 2r + 1 neighbours.
std::vector<std::uint8_t> flou_naif(std::vector<std::uint8_t> m, std::uint32_t l, std::uint32_t h,
                                    std::uint32_t r) {
  // t holds the horizontal pass. The vertical pass reads t and writes into m, which is a by-value
  // copy, so the caller's mask is untouched.
  std::vector<std::uint8_t> t(m.size());
  auto lire = [&](const std::vector<std::uint8_t>& v, std::int64_t x, std::int64_t y) -> std::uint32_t {
    // Reads outside the image count as 0, but the sum is still divided by 2r + 1. Pixels near the
    // edges therefore darken instead of being renormalised.
    if (x < 0 || y < 0 || x >= l || y >= h) return 0;
    return v[y * l + x];
  };
  const std::int64_t ri = r;
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < l; ++x) {
      std::uint32_t s = 0;
      for (std::int64_t k = -ri; k <= ri; ++k) s += lire(m, x + k, y);
      // Adding r before dividing by 2r + 1 rounds to nearest. A lone 255 with r = 1 gives (255 +
      // 1) / 3 = 85 on each neighbour.
      t[y * l + x] = static_cast<std::uint8_t>((s + r) / (2 * r + 1));
    }
  }
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < l; ++x) {
      std::uint32_t s = 0;
      for (std::int64_t k = -ri; k <= ri; ++k) s += lire(t, x, y + k);
      m[y * l + x] = static_cast<std::uint8_t>((s + r) / (2 * r + 1));
    }
  }
  return m;
}

TEST(Flou, PasseDeBoite) {
  std::vector<std::uint8_t> m{0, 0, 255, 0, 0}, t(5);
  // flou_de_boite blurs m in place, using t as a work buffer. For this 5 × 1 row, the horizontal
  // pass gives 0, 85, 85, 85, 0. The vertical pass over a height of 1 then gives (85 + 1) / 3 =
  // 28.
  flou_de_boite(m.data(), t.data(), 5, 1, 1);
  EXPECT_EQ(m, (std::vector<std::uint8_t>{0, 28, 28, 28, 0}));

  // The fixed seed keeps failures reproducible. Radii of 17 and 40 exceed the 21-pixel height, and
  // 40 exceeds the 37-pixel width, so the window is wider than the image.
  std::mt19937 alea(12);
  for (std::uint32_t r : {1u, 2u, 3u, 7u, 17u, 40u}) {
    const std::uint32_t l = 37, h = 21;
    std::vector<std::uint8_t> masque(l * h), travail(l * h);
    // About a quarter of the values are forced to 255, so windows of saturated values are covered.
    for (auto& v : masque) v = alea() % 4 == 0 ? 255 : static_cast<std::uint8_t>(alea());
    const auto attendu = flou_naif(masque, l, h, r);
    flou_de_boite(masque.data(), travail.data(), l, h, r);
    EXPECT_EQ(masque, attendu) << r;
  }
}

// ---------------------------------------------------------------------------------------------
// Relief

TEST(Relief, Eclairage) {
  // D is √2 / 2 in float. It is the lighting value for a straight side with square corners.
  const float D = 0.70710677f;
  // Straight corners, image rectangle (2, 2)–(10, 10).
  auto droit = [](float px, float py) { return eclairage_du_relief(px, py, 2, 2, 10, 10, 0); };
  EXPECT_EQ(droit(5.5f, 0.5f), D);     // top: lit
  EXPECT_EQ(droit(0.5f, 5.5f), D);     // left: lit
  EXPECT_EQ(droit(5.5f, 11.5f), -D);   // bottom: shaded
  EXPECT_EQ(droit(11.5f, 5.5f), -D);   // right: shaded
  EXPECT_EQ(droit(11.5f, 0.5f), -D);   // top-right diagonal belongs to the right side
  EXPECT_EQ(droit(0.5f, 11.5f), D);    // bottom-left diagonal belongs to the left side
  EXPECT_EQ(droit(0.5f, 0.5f), D);
  EXPECT_EQ(droit(11.5f, 11.5f), -D);
  // Rounded corners of radius 3: continuous, from 1 at the top-left diagonal to -1.
  auto arrondi = [](float px, float py) { return eclairage_du_relief(px, py, 2, 2, 20, 20, 3); };
  EXPECT_NEAR(arrondi(1.5f, 1.5f), 1, 1e-6);
  EXPECT_NEAR(arrondi(20.5f, 20.5f), -1, 1e-6);
  EXPECT_NEAR(arrondi(20.5f, 1.5f), 0, 1e-6);
  EXPECT_EQ(arrondi(10.5f, 10.5f), 0);  // inside the shrunk rectangle
  EXPECT_NEAR(arrondi(10.5f, 0.5f), D, 1e-6);
}

TEST(Relief, Couleur) {
  const float D = 0.70710677f;
  // The values fit a mix toward white by 0.6 · s for s > 0 and a scale by 1 − 0.55 · |s| for s <
  // 0, with alpha never changed. For example, 10 becomes 10 + 0.6 · 245 = 157 at s = 1, and 200
  // becomes 200 · 0.45 = 90 at s = -1.
  EXPECT_EQ(couleur_en_relief({100, 0, 255, 77}, D), (Couleur{166, 108, 255, 77}));
  EXPECT_EQ(couleur_en_relief({100, 0, 255, 77}, -D), (Couleur{61, 0, 156, 77}));
  EXPECT_EQ(couleur_en_relief({100, 0, 255, 77}, 0), (Couleur{100, 0, 255, 77}));
  EXPECT_EQ(couleur_en_relief({10, 200, 0, 255}, 1), (Couleur{157, 233, 153, 255}));
  EXPECT_EQ(couleur_en_relief({10, 200, 0, 255}, -1), (Couleur{5, 90, 0, 255}));
}

// ---------------------------------------------------------------------------------------------
// Preparing and laying

TEST(Preparer, FondEtMarge) {
  const CadrePrepare p = preparer(avec_fond({255, 255, 255, 255}, 2), 3, 2);
  EXPECT_EQ(p.largeur, 7u);
  EXPECT_EQ(p.hauteur, 6u);
  EXPECT_EQ(p.x, 2u);
  EXPECT_EQ(p.y, 2u);
  // There is one coverage byte per image pixel (3 × 2 = 6), not per canvas pixel. A plain
  // background leaves all of them fully covered.
  EXPECT_EQ(p.couverture, std::vector<std::uint8_t>(6, 255));
  EXPECT_EQ(p.sous_couche, std::vector<std::uint8_t>(7 * 6 * 4, 255));
  // With an opaque colour, the premultiplied and straight buffers hold the same bytes.
  EXPECT_EQ(p.sous_couche_droite, p.sous_couche);

  // A background whose alpha is 0 leaves the canvas transparent, as none does.
  const CadrePrepare q = preparer(avec_fond({255, 128, 3, 0}, 1), 2, 2);
  EXPECT_EQ(q.sous_couche, std::vector<std::uint8_t>(4 * 4 * 4, 0));
  const CadrePrepare s = preparer(avec_fond({255, 128, 3, 128}, 1), 2, 2);
  // Premultiplying (255, 128, 3) by alpha 128 gives 128, 64 (from 64.25) and 2 (from 1.5 rounded).
  EXPECT_EQ(pixel(s.sous_couche, 4, 0, 0), (Px{128, 64, 2, 128}));
  // The straight copy is recovered from the premultiplied bytes: 2 · 255 / 128 ≈ 3.98 rounds to 4,
  // not the original 3.
  EXPECT_EQ(pixel(s.sous_couche_droite, 4, 0, 0), (Px{255, 128, 4, 128}));
}

TEST(Preparer, Refus) {
  const Resultat<CadrePrepare> vide = preparer_cadre(Cadre{}, 10, 10);
  ASSERT_FALSE(vide);
  EXPECT_EQ(vide.error(),
            Erreur::document_invalide("cadre : cadre vide : il ne changerait rien à l'image"));
  // Sizes far past what the tool renders are refused before anything is allocated.
  for (auto [l, h] : {std::pair{16385u, 16384u}, std::pair{4294967295u, 4294967295u},
                      std::pair{4294967295u, 1u}}) {
    const Resultat<CadrePrepare> r = preparer_cadre(avec_fond({0, 0, 0, 255}, 1), l, h);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variante, Erreur::Variante::DocumentInvalide);
  }
}

TEST(Poser, TailleDifferente) {
  const CadrePrepare p = preparer(avec_fond({0, 0, 0, 255}, 1), 100, 51);
  // A prepared frame fits only the exact size it was made for. Being one row short is enough to
  // give an Image error naming both sizes.
  const Resultat<ImageRvba> r = poser_cadre(p, image_unie(100, 50, {1, 2, 3, 255}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), Erreur::image("cadre préparé pour une image de 100 × 51, posé sur une "
                                     "image de 100 × 50"));
}

TEST(Poser, PixelsDeLImage) {
  // Opaque pixels keep their bytes; a translucent one over a white background comes out opaque;
  // over nothing it keeps its exact bytes even where a round trip through premultiplied values
  // would change them.
  std::vector<std::uint8_t> octets{9, 8, 7, 255, 200, 100, 50, 128, 201, 0, 0, 3};
  const ImageRvba image = *nouvelle_image(3, 1, octets);

  const Resultat<ImageRvba> blanc =
      poser_cadre(preparer(avec_fond({255, 255, 255, 255}, 1), 3, 1), image);
  ASSERT_TRUE(blanc);
  EXPECT_EQ(blanc->largeur, 5u);
  EXPECT_EQ(blanc->hauteur, 3u);
  EXPECT_EQ(pixel(blanc->pixels, 5, 0, 0), (Px{255, 255, 255, 255}));
  EXPECT_EQ(pixel(blanc->pixels, 5, 1, 1), (Px{9, 8, 7, 255}));
  // Over white, the alpha-128 pixel gives 200 · 128 / 255 ≈ 100, plus 255 · 127 / 255 = 127, for a
  // red of 227. Green (177) and blue (152) follow the same way.
  EXPECT_EQ(pixel(blanc->pixels, 5, 2, 1), (Px{227, 177, 152, 255}));

  Cadre transparent;
  transparent.marge = 1;
  const Resultat<ImageRvba> vide = poser_cadre(preparer(transparent, 3, 1), image);
  ASSERT_TRUE(vide);
  EXPECT_EQ(pixel(vide->pixels, 5, 0, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(pixel(vide->pixels, 5, 2, 1), (Px{200, 100, 50, 128}));
  // A premultiplied round trip would give 201 · 3 / 255 ≈ 2 and then 2 · 255 / 3 = 170. The
  // expected 201 shows the image pixel is copied as is over a transparent canvas.
  EXPECT_EQ(pixel(vide->pixels, 5, 3, 1), (Px{201, 0, 0, 3}));
}

TEST(Preparer, OmbreSansFlou) {
  Cadre c;
  c.ombre = Ombre{{0, 0, 0, 255}, 0, {2, 2}};
  // A blur-free shadow offset by (2, 2) grows the canvas only on the right and bottom, from 4 × 4
  // to 6 × 6, and leaves the image at x = 0.
  const CadrePrepare p = preparer(c, 4, 4);
  ASSERT_EQ(p.largeur, 6u);
  ASSERT_EQ(p.hauteur, 6u);
  EXPECT_EQ(p.x, 0u);
  for (std::uint32_t y = 0; y < 6; ++y) {
    for (std::uint32_t x = 0; x < 6; ++x) {
      const bool ombre = x >= 2 && y >= 2;
      EXPECT_EQ(pixel(p.sous_couche, 6, x, y), (ombre ? Px{0, 0, 0, 255} : Px{0, 0, 0, 0}))
          << x << "," << y;
    }
  }
}

TEST(Preparer, OmbreFloue) {
  // One image pixel, a black shadow blurred by 1: a single pass of radius 1 spreads 255 into
  // 28 over the 3 × 3 canvas.
  Cadre c;
  c.ombre = Ombre{{0, 0, 0, 255}, 1, {0, 0}};
  const CadrePrepare p = preparer(c, 1, 1);
  ASSERT_EQ(p.largeur, 3u);
  // For the single 255 at the centre of the 3 × 3 canvas, the horizontal pass gives 85 across the
  // middle row. The vertical pass then gives (85 + 1) / 3 = 28 on all nine pixels.
  for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(pixel(p.sous_couche, 3, i % 3, i / 3), (Px{0, 0, 0, 28}));
  EXPECT_EQ(pixel(p.sous_couche_droite, 3, 0, 0), (Px{0, 0, 0, 28}));

  // flou 5 = passes of radii 2, 2 and 1, over a translucent shadow colour on a background.
  c.ombre = Ombre{{200, 40, 0, 128}, 5, {1, -2}};
  c.fond = Couleur{0, 0, 255, 255};
  const CadrePrepare q = preparer(c, 3, 2);
  const std::uint32_t l = q.largeur, h = q.hauteur;
  // The canvas grows by the blur plus or minus the offset on each side. With blur 5 and offset x =
  // 1, that is 5 − 1 = 4 on the left and 5 + 1 = 6 on the right. With offset y = -2, it is 7 on
  // top and 3 at the bottom.
  ASSERT_EQ(l, 3u + 4 + 6);
  ASSERT_EQ(h, 2u + 7 + 3);
  std::vector<std::uint8_t> masque(l * h, 0);
  for (std::uint32_t y = 0; y < 2; ++y) {
    // The expected mask is the image rectangle moved by the offset (1, -2) from the image's place
    // (q.x, q.y).
    for (std::uint32_t x = 0; x < 3; ++x) masque[(q.y + y - 2) * l + q.x + x + 1] = 255;
  }
  // Applies the three passes in the same order as the radii from rayons_de_flou(5).
  for (std::uint32_t r : {2u, 2u, 1u}) masque = flou_naif(masque, l, h, r);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < l; ++x) {
      const std::uint32_t v = masque[y * l + x];
      // Premultiplied shadow (100, 20, 0, 128) scaled by v, over opaque blue.
      auto echelle = [v](std::uint32_t c) { return diviser_par_255(c * v); };
      // The shadow's blue is 0, so the blue channel holds only the opaque blue background left
      // uncovered, 255 · (255 − a) / 255.
      const std::uint32_t a = echelle(128);
      const Px attendu{static_cast<std::uint8_t>(echelle(100)), static_cast<std::uint8_t>(echelle(20)),
                       static_cast<std::uint8_t>(diviser_par_255(255 * (255 - a))), 255};
      ASSERT_EQ(pixel(q.sous_couche, l, x, y), attendu) << x << "," << y;
    }
  }
}

TEST(Preparer, BordureDroite) {
  Cadre c;
  c.bordure = Bordure{{255, 0, 0, 255}, 2, std::nullopt};
  const CadrePrepare p = preparer(c, 8, 8);
  ASSERT_EQ(p.largeur, 12u);
  EXPECT_EQ(p.x, 2u);
  // (3, 6) lies one pixel inside the image edge and is still red, while (5, 5) is clear. The
  // painted band reaches 2 pixels into the image as well as 2 pixels out.
  for (auto [x, y] : {std::pair{0u, 0u}, {11u, 0u}, {11u, 11u}, {3u, 6u}, {6u, 10u}}) {
    EXPECT_EQ(pixel(p.sous_couche, 12, x, y), (Px{255, 0, 0, 255})) << x << "," << y;
  }
  EXPECT_EQ(pixel(p.sous_couche, 12, 5, 5), (Px{0, 0, 0, 0}));
  // The border does not clip the image: all 64 image pixels keep full coverage.
  EXPECT_EQ(p.couverture, std::vector<std::uint8_t>(64, 255));
}

TEST(Preparer, BordureEnRelief) {
  const Couleur couleur{100, 150, 200, 255};
  const float D = 0.70710677f;
  auto octets = [](Couleur c) { return Px{c.r, c.v, c.b, c.a}; };
  const Px clair = octets(couleur_en_relief(couleur, D));
  const Px sombre = octets(couleur_en_relief(couleur, -D));
  for (Relief relief : {Relief::saillant, Relief::creux}) {
    Cadre c;
    c.bordure = Bordure{couleur, 2, relief};
    const CadrePrepare p = preparer(c, 8, 8);
    const bool saillant = relief == Relief::saillant;
    const Px haut_gauche = saillant ? clair : sombre, bas_droite = saillant ? sombre : clair;
    EXPECT_EQ(pixel(p.sous_couche, 12, 6, 0), haut_gauche);   // top
    EXPECT_EQ(pixel(p.sous_couche, 12, 0, 6), haut_gauche);   // left
    EXPECT_EQ(pixel(p.sous_couche, 12, 6, 11), bas_droite);   // bottom
    EXPECT_EQ(pixel(p.sous_couche, 12, 11, 6), bas_droite);   // right
    // The two diagonal corners follow the same split as eclairage_du_relief: top-right takes the
    // bottom and right colour, bottom-left takes the top and left colour.
    EXPECT_EQ(pixel(p.sous_couche, 12, 11, 0), bas_droite);   // top-right diagonal
    EXPECT_EQ(pixel(p.sous_couche, 12, 0, 11), haut_gauche);  // bottom-left diagonal
  }
  // Translucent border: the shaded colour is premultiplied by its alpha.
  Cadre c;
  c.bordure = Bordure{{100, 150, 200, 128}, 2, Relief::saillant};
  const CadrePrepare p = preparer(c, 8, 8);
  // Each shaded channel is premultiplied by alpha 128 with the same diviser_par_255 rounding.
  EXPECT_EQ(pixel(p.sous_couche, 12, 6, 0),
            (Px{static_cast<std::uint8_t>(diviser_par_255(clair[0] * 128u)),
                static_cast<std::uint8_t>(diviser_par_255(clair[1] * 128u)),
                static_cast<std::uint8_t>(diviser_par_255(clair[2] * 128u)), 128}));
}

TEST(Preparer, CoinsArrondis) {
  // A radius above half the smaller side is brought down to it (here 3).
  const CadrePrepare p = preparer(avec_bord(Bord{Bord::Arrondi{100}}), 10, 6);
  EXPECT_EQ(p.largeur, 10u);
  EXPECT_EQ(p.couverture, preparer(avec_bord(Bord{Bord::Arrondi{3}}), 10, 6).couverture);
  // Pixel 0 lies mostly outside the arc and pixel 1 is partly covered. The centre (5, 3) is full,
  // and the bottom-right pixel (9, 5) is mostly outside.
  EXPECT_LT(p.couverture[0], 32);
  EXPECT_GT(p.couverture[1], 32);
  EXPECT_LT(p.couverture[1], 255);
  EXPECT_EQ(p.couverture[3 * 10 + 5], 255);
  EXPECT_LT(p.couverture[5 * 10 + 9], 32);
  // An image one pixel wide gets a plain rectangle.
  const CadrePrepare q = preparer(avec_bord(Bord{Bord::Arrondi{5}}), 1, 9);
  EXPECT_EQ(q.couverture, std::vector<std::uint8_t>(9, 255));

  // Laying an image: outside the rounded corner the background shows.
  Cadre c = avec_bord(Bord{Bord::Arrondi{3}});
  c.fond = Couleur{0, 255, 0, 255};
  const Resultat<ImageRvba> r = poser_cadre(preparer(c, 10, 6), image_unie(10, 6, {255, 0, 0, 255}));
  ASSERT_TRUE(r);
  // Outside the arc the green background shows through. At (1, 0), the partial pixel blends image
  // red with background green and stays opaque.
  EXPECT_GT(pixel(r->pixels, 10, 0, 0)[1], 220);
  EXPECT_EQ(pixel(r->pixels, 10, 5, 3), (Px{255, 0, 0, 255}));
  const Px bord = pixel(r->pixels, 10, 1, 0);
  EXPECT_GT(bord[0], 0);
  EXPECT_GT(bord[1], 0);
  EXPECT_EQ(bord[3], 255);
}

TEST(Preparer, BordDechire) {
  // Less than 3 pixels on a side: no depth, every side straight.
  const CadrePrepare etroit =
      preparer(dechire({Cote::haut, Cote::droite, Cote::bas, Cote::gauche}, 50, 2, 1), 2, 5);
  // The depth is capped at min(2, 5) / 3, which is 0 in integer division, so no side is torn.
  EXPECT_EQ(etroit.couverture, std::vector<std::uint8_t>(10, 255));

  // Only the top is torn: its rows are bitten, the bottom rows are whole.
  const CadrePrepare a = preparer(dechire({Cote::haut}, 6, 4, 1), 40, 30);
  const CadrePrepare b = preparer(dechire({Cote::haut}, 6, 4, 1), 40, 30);
  const CadrePrepare c = preparer(dechire({Cote::haut}, 6, 4, 2), 40, 30);
  // The same seed gives identical coverage, while seed 2 gives different coverage.
  EXPECT_EQ(a.couverture, b.couverture);
  EXPECT_NE(a.couverture, c.couverture);
  EXPECT_EQ(std::count(a.couverture.begin(), a.couverture.begin() + 40, 255), 0);
  EXPECT_TRUE(std::all_of(a.couverture.begin() + 6 * 40, a.couverture.end(),
                          [](std::uint8_t v) { return v == 255; }));
}

// The torn outline on the canvas, built from the profiles as the frame does.
std::vector<PointD> contour_dechire(const Bord::Dechire& d, std::uint32_t x, std::uint32_t y,
                                    std::uint32_t l, std::uint32_t h) {
  const float L = x, T = y, R = x + l, B = y + h;
  // The depth is capped at a third of the shorter side, using integer division before the
  // conversion to float.
  const float prof = std::min(d.profondeur, std::min(l, h) / 3);
  std::vector<PointD> pts;
  // The outline runs clockwise: the top left to right, then the right side downward, the bottom
  // right to left, and the left side upward. Each depth t is pushed toward the inside. Adjacent
  // sides both emit the shared corner point.
  for (auto p : profil_dechire(d.cotes, prof, d.graine, d.pas, Cote::haut, l)) pts.push_back({L + p.a, T + p.t});
  for (auto p : profil_dechire(d.cotes, prof, d.graine, d.pas, Cote::droite, h)) pts.push_back({R - p.t, T + p.a});
  for (auto p : profil_dechire(d.cotes, prof, d.graine, d.pas, Cote::bas, l)) pts.push_back({R - p.a, B - p.t});
  for (auto p : profil_dechire(d.cotes, prof, d.graine, d.pas, Cote::gauche, h)) pts.push_back({L + p.t, B - p.a});
  return pts;
}

// Largest difference between two coverage buffers.
int ecart_max(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // A size mismatch starts the result at 256, larger than any byte difference, so any check of at
  // most 8 fails.
  int ecart = a.size() == b.size() ? 0 : 256;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    ecart = std::max(ecart, std::abs(int{a[i]} - int{b[i]}));
  }
  return ecart;
}

TEST(Preparer, LongContourDechireParFenetres) {
  // Thousands of points: the outline is filled and stroked window by window, and gives the
  // coverage of the whole outline. Only the anti-aliasing of edge pixels may differ by a few
  // levels: Cairo chooses how it samples a pixel row from everything the row holds.
  const Bord::Dechire d{{Cote::haut, Cote::bas, Cote::gauche}, 12, 2, 5};
  Cadre cadre = avec_bord(Bord{d});
  cadre.bordure = Bordure{{0, 0, 0, 255}, 3, std::nullopt};
  const std::uint32_t l = 3000, h = 90;
  const CadrePrepare p = preparer(cadre, l, h);
  // The border of 3 places the image at (3, 3) on the canvas.
  ASSERT_EQ(p.x, 3u);

  const std::vector<PointD> pts = contour_dechire(d, 3, 3, l, h);
  ASSERT_GT(pts.size(), 2500u);
  std::vector<PointD> dans_l_image = pts;
  // The coverage buffer is indexed by image pixels, so the fill reference uses the outline moved
  // back by the image offset.
  for (PointD& q : dans_l_image) {
    q.x -= 3;
    q.y -= 3;
  }
  auto copier_dans = [](std::vector<std::uint8_t>& m, std::uint32_t largeur) {
    // Copies each tile row into the full buffer at the tile's origin. t.pas is the stride between
    // rows of t.valeurs.
    return [&m, largeur](const TuileDeCouverture& t) {
      for (std::uint32_t y = 0; y < t.hauteur; ++y) {
        std::copy_n(t.valeurs + y * t.pas, t.largeur,
                    m.begin() + (std::size_t{t.y} + y) * largeur + t.x);
      }
    };
  };
  std::vector<std::uint8_t> remplissage(std::size_t{l} * h, 0);
  parcourir_couverture_polygone(dans_l_image, true, l, h, copier_dans(remplissage, l));
  EXPECT_LE(ecart_max(p.couverture, remplissage), 8);

  // The stroke reference stays in canvas coordinates. Its width is 6, twice the border width of 3,
  // matching a band that reaches 3 pixels on each side of the outline.
  Chemin chemin;
  chemin.deplacer(pts[0].x, pts[0].y);
  for (std::size_t i = 1; i < pts.size(); ++i) chemin.ligne(pts[i].x, pts[i].y);
  chemin.fermer();
  std::vector<std::uint8_t> trait(std::size_t{p.largeur} * p.hauteur, 0);
  parcourir_couverture(Forme::contour(chemin, Trait{6, 4, Bout::plat, Jointure::ronde}), p.largeur,
                       p.hauteur, copier_dans(trait, p.largeur));
  std::vector<std::uint8_t> alpha(trait.size());
  // Only the alpha byte of each underlay pixel is compared with the stroke coverage.
  for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = p.sous_couche[4 * i + 3];
  EXPECT_LE(ecart_max(alpha, trait), 8);
}

TEST(Preparer, ToileAuDelaDe32767Pixels) {
  Cadre c;
  c.bordure = Bordure{{0, 0, 255, 255}, 1, std::nullopt};
  c.ombre = Ombre{{0, 0, 0, 255}, 3, {0, 1}};
  const CadrePrepare p = preparer(c, 40000, 2);
  // Each side gains 1 for the border plus 3 for the blur, so 40000 + 2 · 4 = 40008.
  ASSERT_EQ(p.largeur, 40008u);
  // x = 39000 and x = 40004 are past 32767, so the border and shadow must still be drawn there.
  EXPECT_EQ(pixel(p.sous_couche, p.largeur, 39000, 3), (Px{0, 0, 255, 255}));
  EXPECT_EQ(pixel(p.sous_couche, p.largeur, 40004, 4), (Px{0, 0, 255, 255}));
  EXPECT_GT(pixel(p.sous_couche, p.largeur, 39000, 7)[3], 0);  // shadow below the border

  const Cadre d = dechire({Cote::droite, Cote::gauche}, 1, 2, 0);
  // On a 3-pixel-high image the depth is min(1, 3 / 3) = 1. Only the last few pixels near the torn
  // right edge lose coverage.
  const CadrePrepare q = preparer(d, 33000, 3);
  EXPECT_LT(q.couverture[32999], 255);
  EXPECT_EQ(q.couverture[32990], 255);
}

// ---------------------------------------------------------------------------------------------
// Cache

TEST(Cache, ReutiliseEtRemplace) {
  CacheDuCadre cache;
  const Cadre a = dechire({Cote::haut}, 5, 4, 1);
  auto p1 = cadre_prepare_en_cache(cache, a, 30, 20);
  auto p2 = cadre_prepare_en_cache(cache, a, 30, 20);
  ASSERT_TRUE(p1 && p2);
  // A second request with the same frame and size returns the same object, compared by address.
  EXPECT_EQ(p1->get(), p2->get());

  const Cadre b = dechire({Cote::haut}, 5, 4, 2);
  auto p3 = cadre_prepare_en_cache(cache, b, 30, 20);
  ASSERT_TRUE(p3);
  // Another seed gives a new preparation with different coverage.
  EXPECT_NE(p3->get(), p1->get());
  EXPECT_NE((*p3)->couverture, (*p1)->couverture);

  // A failed preparation leaves the cache as it was.
  const auto echec = cadre_prepare_en_cache(cache, Cadre{}, 30, 20);
  ASSERT_FALSE(echec);
  EXPECT_EQ(echec.error().variante, Erreur::Variante::DocumentInvalide);
  // After the failed request, b is still served from the cache without being prepared again.
  auto p4 = cadre_prepare_en_cache(cache, b, 30, 20);
  ASSERT_TRUE(p4);
  EXPECT_EQ(p4->get(), p3->get());

  // Moving the cache keeps its entry.
  CacheDuCadre deplace = std::move(cache);
  auto p5 = cadre_prepare_en_cache(deplace, b, 30, 20);
  EXPECT_EQ(p5->get(), p3->get());
}

TEST(Cache, PlusieursFils) {
  CacheDuCadre cache;
  Cadre c;
  c.ombre = Ombre{{0, 0, 0, 200}, 20, {3, 3}};
  // Each thread writes only its own slot, and the slots are read after join.
  std::vector<const CadrePrepare*> vus(4);
  std::vector<std::thread> fils;
  for (std::size_t i = 0; i < vus.size(); ++i) {
    fils.emplace_back([&, i] {
      auto p = cadre_prepare_en_cache(cache, c, 200, 100);
      vus[i] = p ? p->get() : nullptr;
    });
  }
  for (auto& f : fils) f.join();
  // All four threads, racing on an empty cache, must receive the same non-null object.
  for (const CadrePrepare* p : vus) EXPECT_EQ(p, vus[0]);
  EXPECT_NE(vus[0], nullptr);
}

}  // namespace
}  // namespace coeur
