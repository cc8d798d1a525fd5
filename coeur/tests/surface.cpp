#include "surface.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace coeur;

namespace {

using Pixel = std::array<std::uint8_t, 4>;

ImageRvba image_unie(std::uint32_t l, std::uint32_t h, Pixel p) {
  std::vector<std::uint8_t> px;
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(l) * h; ++i) {
    px.insert(px.end(), p.begin(), p.end());
  }
  return *nouvelle_image(l, h, std::move(px));
}

Surface surface_unie(std::uint32_t l, std::uint32_t h, Pixel p) {
  return *image_en_surface(image_unie(l, h, p));
}

Chemin segment(float x0, float y0, float x1, float y1) {
  Chemin c;
  c.deplacer(x0, y0);
  c.ligne(x1, y1);
  return c;
}

Chemin polyligne(std::initializer_list<PointF> points) {
  Chemin c;
  for (PointF p : points) c.ligne(p.x, p.y);
  return c;
}

// Coverage of a shape over a mask of the given size.
Couverture couverture_de(const Forme& forme, std::uint32_t l, std::uint32_t h) {
  Couverture m = *nouvelle_couverture(l, h);
  couvrir(m, forme);
  return m;
}

std::uint64_t somme(const Couverture& m) {
  std::uint64_t s = 0;
  for (std::size_t i = 0; i < std::size_t{m.largeur()} * m.hauteur(); ++i) s += m.octets()[i];
  return s;
}

const Pixel TRANSPARENT{0, 0, 0, 0};
const Pixel BLANC{255, 255, 255, 255};
const Pixel NOIR{0, 0, 0, 255};
const Couleur NOIR_OPAQUE{0, 0, 0, 255};

}  // namespace

// ---------------------------------------------------------------- conversions

TEST(Conversions, TousLesPixelsNonTouchesRevienentIntacts) {
  // Every (component, alpha) pair, the component above the alpha included.
  std::vector<std::uint8_t> px;
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) {
      px.insert(px.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c),
                           static_cast<std::uint8_t>(c / 2), static_cast<std::uint8_t>(a)});
    }
  }
  const ImageRvba image = *nouvelle_image(256, 256, px);
  const Surface s = *image_en_surface(image);
  EXPECT_EQ(surface_en_image(s, image), image);
}

TEST(Conversions, PremultipliePixelParPixel) {
  const ImageRvba image = image_unie(1, 1, {200, 100, 50, 128});
  EXPECT_EQ(image_en_surface(image)->pixel(0, 0), (Pixel{100, 50, 25, 128}));
  const ImageRvba opaque = image_unie(1, 1, {7, 8, 9, 255});
  EXPECT_EQ(image_en_surface(opaque)->pixel(0, 0), (Pixel{7, 8, 9, 255}));
}

TEST(Conversions, PixelTransluciditeTouchePuisRendu) {
  // A translucent original pixel covered by a drawing is un-premultiplied.
  ImageRvba image = image_unie(3, 1, {200, 100, 50, 128});
  Surface s = *image_en_surface(image);
  Chemin carre = chemin_rectangle(Rect{1, 0, 1, 1});
  remplir_sur_surface(s, carre, Couleur{0, 0, 255, 128});
  const ImageRvba sortie = surface_en_image(s, image);
  // Untouched neighbours come back exactly.
  EXPECT_EQ(sortie.pixels[0], 200);
  EXPECT_EQ(sortie.pixels[8], 200);
  // Middle: premultiplied (100, 50, 25, 128) under (0, 0, 128, 128):
  // (0 + 50, 0 + 25, 128 + 12, 128 + 64) = (50, 25, 140, 192), un-premultiplied.
  EXPECT_EQ(s.pixel(1, 0), (Pixel{50, 25, 140, 192}));
  EXPECT_EQ((Pixel{sortie.pixels[4], sortie.pixels[5], sortie.pixels[6], sortie.pixels[7]}),
            (Pixel{66, 33, 186, 192}));
}

TEST(Conversions, DepremultiplicationSelonLaRegleDesFlottants) {
  // Every valid premultiplied pixel over an opaque white original, which it differs from.
  std::vector<std::uint8_t> premultiplies;
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) {
      const auto cc = static_cast<std::uint8_t>(std::min(a, c));
      premultiplies.insert(premultiplies.end(), {cc, cc, cc, static_cast<std::uint8_t>(a)});
    }
  }
  const Surface s = *surface_depuis_octets(256, 256, premultiplies);
  const ImageRvba sortie = surface_en_image(s, image_unie(256, 256, BLANC));
  int differences = 0;
  for (int a = 1; a < 255; ++a) {
    for (int c = 0; c <= a; ++c) {
      const std::uint8_t v = sortie.pixels[4 * (a * 256 + c)];
      const int exact = (2 * c * 255 + a) / (2 * a);  // c × 255 ÷ a, halves up
      if (v != exact) ++differences;
      ASSERT_LE(std::abs(v - exact), 1) << c << " " << a;
    }
  }
  EXPECT_EQ(differences, 38);
  auto sortie_de = [&](int c, int a) { return sortie.pixels[4 * (a * 256 + c)]; };
  EXPECT_EQ(sortie_de(33, 66), 127);
  EXPECT_EQ(sortie_de(11, 66), 42);
  EXPECT_EQ(sortie_de(7, 70), 25);
  EXPECT_EQ(sortie_de(0, 0), 0);                       // transparent gives (0, 0, 0, 0)
  EXPECT_EQ(sortie.pixels[4 * (0 * 256 + 0) + 3], 0);
  EXPECT_EQ(sortie_de(77, 255), 77);                   // opaque copied
}

TEST(Conversions, TaillesRefusees) {
  const ImageRvba enorme{4294967295u, 4294967295u, {}};
  const Resultat<Surface> s = image_en_surface(enorme);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), Erreur::image("image de 4294967295 × 4294967295 : trop grande"));
  EXPECT_FALSE(nouvelle_surface(0, 5));
  EXPECT_FALSE(nouvelle_surface(5, 0));
  EXPECT_FALSE(nouvelle_couverture(0, 1));
  EXPECT_FALSE(surface_depuis_octets(1, 1, {1, 2, 3}));
  EXPECT_FALSE(surface_depuis_octets(1, 1, {9, 0, 0, 8}));  // a component above its alpha
  EXPECT_TRUE(surface_depuis_octets(1, 1, {8, 0, 0, 8}));
}

// ---------------------------------------------------------------- coverage

TEST(Couverture, RectangleAuxBordsEntiers) {
  for (bool lisse : {true, false}) {
    const Chemin c = chemin_rectangle(Rect{2, 3, 5, 4});
    Forme f = Forme::remplissage(c);
    f.anticrenelage = lisse;
    const Couverture m = couverture_de(f, 10, 10);
    for (std::uint32_t y = 0; y < 10; ++y) {
      for (std::uint32_t x = 0; x < 10; ++x) {
        const bool dedans = x >= 2 && x < 7 && y >= 3 && y < 7;
        EXPECT_EQ(m.valeur(x, y), dedans ? 255 : 0) << x << "," << y;
      }
    }
  }
}

TEST(Couverture, SansAnticrenelageLeCentreDecide) {
  const Chemin c = chemin_rectangle(Rect{0.4f, 0.4f, 2.2f, 2.2f});
  const Couverture dur = couverture_de(Forme::remplissage(c).sans_anticrenelage(), 4, 4);
  const Couverture lisse = couverture_de(Forme::remplissage(c), 4, 4);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(dur.valeur(x, y), x < 3 && y < 3 ? 255 : 0);
    }
  }
  EXPECT_GT(lisse.valeur(0, 0), 0);
  EXPECT_LT(lisse.valeur(0, 0), 255);
  EXPECT_EQ(lisse.valeur(1, 1), 255);
}

TEST(Couverture, GeometrieLointaine) {
  struct Cas {
    const char* nom;
    float largeur;
    Bout bout;
  };
  for (const Cas& cas : {Cas{"plat", 2, Bout::plat}, Cas{"rond", 2, Bout::rond}}) {
    SCOPED_TRACE(cas.nom);
    const Chemin c = segment(-1e30f, 4, 1e30f, 4);
    const Couverture m =
        couverture_de(Forme::contour(c, Trait{cas.largeur, 4, cas.bout, Jointure::ronde}), 20, 20);
    for (std::uint32_t y = 0; y < 20; ++y) {
      for (std::uint32_t x = 0; x < 20; ++x) {
        EXPECT_EQ(m.valeur(x, y), y == 3 || y == 4 ? 255 : 0) << x << "," << y;
      }
    }
  }
  // A width of 1e30 covers everything, whatever the caps and joins.
  const Chemin coude = polyligne({{-5, 3}, {8, 9}, {30, -2}});
  for (Jointure j : {Jointure::angle, Jointure::ronde}) {
    for (Bout b : {Bout::plat, Bout::rond}) {
      EXPECT_EQ(somme(couverture_de(Forme::contour(coude, Trait{1e30f, 4, b, j}), 20, 20)),
                20u * 20 * 255);
    }
  }
  // A slanted line between far points, stroked and as a polygon's edge, crosses the mask where
  // it should.
  const Chemin diagonale = segment(-1e30f, -1e30f, 1e30f, 1e30f);
  const Couverture bande_oblique =
      couverture_de(Forme::contour(diagonale, Trait{4, 4, Bout::plat, Jointure::angle}), 20, 20);
  const double aire_oblique = 400 - (20 - 2 * std::sqrt(2.0)) * (20 - 2 * std::sqrt(2.0));
  EXPECT_NEAR(static_cast<double>(somme(bande_oblique)) / 255, aire_oblique, 1.5);
  EXPECT_EQ(bande_oblique.valeur(10, 10), 255);
  EXPECT_EQ(bande_oblique.valeur(10, 14), 0);
  Chemin triangle;
  triangle.deplacer(-1e30f, -1e30f);
  triangle.ligne(1e30f, 1e30f);
  triangle.ligne(1e30f, -1e30f);
  const Couverture moitie = couverture_de(Forme::remplissage(triangle), 20, 20);
  EXPECT_NEAR(static_cast<double>(somme(moitie)) / 255, 200, 1.5);
  EXPECT_EQ(moitie.valeur(15, 5), 255);
  EXPECT_EQ(moitie.valeur(5, 15), 0);
  // A filled band whose corners lie at ±1e20.
  const Chemin bande = chemin_rectangle(Rect{-1e20f, 2, 2e20f, 3});
  const Couverture m = couverture_de(Forme::remplissage(bande), 20, 20);
  EXPECT_EQ(somme(m), 20u * 3 * 255);
  EXPECT_EQ(m.valeur(19, 4), 255);
}

TEST(Couverture, RienQuandLaFormeNestPasDessinable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Chemin non_fini = segment(0, 5, nan, 5);
  const Chemin infini = segment(0, 5, inf, 5);
  const Chemin bon = segment(0, 5, 20, 5);
  const Trait normal{4, 4, Bout::rond, Jointure::ronde};
  EXPECT_EQ(somme(couverture_de(Forme::contour(non_fini, normal), 20, 20)), 0u);
  EXPECT_EQ(somme(couverture_de(Forme::contour(infini, normal), 20, 20)), 0u);
  EXPECT_EQ(somme(couverture_de(Forme::remplissage(non_fini), 20, 20)), 0u);
  for (float l : {0.0f, -3.0f, nan, inf}) {
    EXPECT_EQ(somme(couverture_de(Forme::contour(bon, Trait{l, 4, Bout::rond, Jointure::ronde}),
                                  20, 20)),
              0u);
  }
  // A placement that overflows is no more drawable.
  EXPECT_EQ(somme(couverture_de(Forme::contour(bon, normal).transformee(Affine::echelle(1e300, 1e300))
                                    .transformee(Affine::echelle(1e300, 1)),
                                20, 20)),
            0u);
  const Chemin seul = [] {
    Chemin c;
    c.deplacer(5, 5);
    return c;
  }();
  EXPECT_EQ(somme(couverture_de(Forme::contour(seul, normal), 20, 20)), 0u);
}

TEST(Couverture, BoutsEtPoints) {
  const Chemin c = segment(5, 10, 15, 10);
  const Couverture plat = couverture_de(Forme::contour(c, Trait{4, 4, Bout::plat, Jointure::ronde}), 20, 20);
  const Couverture rond = couverture_de(Forme::contour(c, Trait{4, 4, Bout::rond, Jointure::ronde}), 20, 20);
  EXPECT_EQ(plat.valeur(4, 9), 0);
  EXPECT_EQ(plat.valeur(5, 9), 255);
  EXPECT_GT(rond.valeur(4, 9), 200);
  EXPECT_GT(rond.valeur(15, 10), 200);
  EXPECT_EQ(plat.valeur(15, 10), 0);
  // A zero-length segment: a dot with round caps, nothing with butt caps.
  const Chemin point = segment(10, 10, 10, 10);
  const Couverture dot = couverture_de(Forme::contour(point, Trait{6, 4, Bout::rond, Jointure::ronde}), 20, 20);
  EXPECT_EQ(dot.valeur(9, 9), 255);
  EXPECT_EQ(dot.valeur(10, 10), 255);
  EXPECT_EQ(dot.valeur(14, 10), 0);
  EXPECT_NEAR(static_cast<double>(somme(dot)) / 255, 3.14159 * 9, 1.0);
  EXPECT_EQ(somme(couverture_de(Forme::contour(point, Trait{6, 4, Bout::plat, Jointure::ronde}), 20, 20)), 0u);
}

TEST(Couverture, AnglesEtBiseaux) {
  // A right-angle turn: the miter tip reaches 10 + √2 below the vertex, the bevel 10 + √2 / 2.
  const Chemin v = polyligne({{0, 0}, {10, 10}, {20, 0}});
  const Couverture angle = couverture_de(Forme::contour(v, Trait{2, 4, Bout::plat, Jointure::angle}), 20, 20);
  const Couverture biseau = couverture_de(Forme::contour(v, Trait{2, 1.2f, Bout::plat, Jointure::angle}), 20, 20);
  const Couverture ronde = couverture_de(Forme::contour(v, Trait{2, 4, Bout::plat, Jointure::ronde}), 20, 20);
  EXPECT_GT(angle.valeur(9, 11), 0);
  EXPECT_GT(angle.valeur(10, 11), 0);
  EXPECT_EQ(biseau.valeur(9, 11), 0);
  EXPECT_EQ(biseau.valeur(10, 11), 0);
  EXPECT_GT(somme(angle), somme(ronde));
  EXPECT_GT(somme(ronde), somme(biseau));
  // A closed square stroked with miter joins is a full frame with square corners.
  const Chemin carre = chemin_rectangle(Rect{4, 4, 10, 10});
  const Couverture cadre = couverture_de(Forme::contour(carre, Trait{2, 4, Bout::plat, Jointure::angle}), 20, 20);
  EXPECT_EQ(cadre.valeur(3, 3), 255);
  EXPECT_EQ(cadre.valeur(14, 14), 255);
  EXPECT_EQ(cadre.valeur(5, 5), 0);
  EXPECT_EQ(somme(cadre), (12u * 12 - 8 * 8) * 255);

  // A bevel of a stroke wider than the mask: its edge lies at half the width × cos(turn ÷ 2)
  // below the vertex (about 0.196 here), whatever the size of the mask it is drawn on.
  const Chemin pointe = polyligne({{30, -50}, {50, 50}, {70, -50}});
  for (float largeur : {400.0f, 1e5f, 1e9f}) {
    SCOPED_TRACE(largeur);
    const Trait trait{largeur, 4, Bout::plat, Jointure::angle};
    const Couverture petit = couverture_de(Forme::contour(pointe, trait), 100, 100);
    const Couverture grand = couverture_de(Forme::contour(pointe, trait), 3000, 3000);
    for (std::uint32_t y = 0; y < 100; ++y) {
      for (std::uint32_t x = 0; x < 100; ++x) {
        ASSERT_LE(std::abs(petit.valeur(x, y) - grand.valeur(x, y)), 2) << x << "," << y;
      }
    }
    const double fleche = largeur / 2 * std::sqrt((1 - 9600.0 / 10400) / 2);
    EXPECT_EQ(petit.valeur(50, 50 + static_cast<std::uint32_t>(std::min(fleche - 2, 49.0))), 255);
  }
  EXPECT_EQ(couverture_de(Forme::contour(pointe, Trait{400, 4, Bout::plat, Jointure::angle}), 100, 100)
                .valeur(50, 92),
            0);
}

TEST(Couverture, UnSeulPassageParPixel) {
  // A stroke that crosses itself and runs across tile boundaries covers each pixel once:
  // its coverage adds up to its area.
  const Chemin x = polyligne({{10, 10}, {590, 590}, {590, 10}, {10, 590}});
  const Couverture m = couverture_de(Forme::contour(x, Trait{8, 4, Bout::plat, Jointure::ronde}), 600, 600);
  const double diagonale = 580 * std::sqrt(2.0);
  const double aire = 8 * (2 * diagonale + 580) - 8 * 8 * std::sqrt(2.0) / 2 * 2;  // minus the crossing
  EXPECT_NEAR(static_cast<double>(somme(m)) / 255, aire, aire * 0.01);
  // A square far bigger than a tile is full inside, across every tile seam.
  const Chemin grand = chemin_rectangle(Rect{10.5f, 10.5f, 580, 580});
  const Couverture g = couverture_de(Forme::remplissage(grand), 600, 600);
  for (std::uint32_t y = 11; y < 590; ++y) {
    for (std::uint32_t x2 = 11; x2 < 590; ++x2) ASSERT_EQ(g.valeur(x2, y), 255) << x2 << "," << y;
  }
  EXPECT_EQ(g.valeur(10, 300), 128);
  EXPECT_EQ(g.valeur(9, 300), 0);
  // A polygon of many points over many tiles is cut tile by tile: still full inside, with the
  // area it should have, whichever rule fills it.
  Chemin cercle;
  const int cotes = 500;
  for (int i = 0; i < cotes; ++i) {
    const double a = 2 * 3.141592653589793 * i / cotes;
    cercle.ligne(static_cast<float>(300 + 290 * std::cos(a)), static_cast<float>(300 + 290 * std::sin(a)));
  }
  const double aire_du_cercle = cotes / 2.0 * 290 * 290 * std::sin(2 * 3.141592653589793 / cotes);
  for (RegleDeRemplissage r : {RegleDeRemplissage::non_nul, RegleDeRemplissage::pair_impair}) {
    const Couverture c = couverture_de(Forme::remplissage(cercle, r), 600, 600);
    EXPECT_NEAR(static_cast<double>(somme(c)) / 255, aire_du_cercle, 2);
    for (std::uint32_t y = 100; y < 500; ++y) {
      for (std::uint32_t x2 = 100; x2 < 500; ++x2) ASSERT_EQ(c.valeur(x2, y), 255) << x2 << "," << y;
    }
  }
}

TEST(Couverture, TronconsEtPiecesCouvrentPareil) {
  // A wide stroke is cut into pieces sized to the mask, a narrower one drawn as outlines of runs
  // of segments: both give the same pixels (to Cairo's rounding) over a common area.
  std::mt19937 alea(99);
  std::uniform_real_distribution<float> coord(30, 90);
  Chemin zigzag;
  for (int i = 0; i < 80; ++i) zigzag.ligne(coord(alea), coord(alea));
  zigzag.ligne(60, 60);
  zigzag.ligne(70, 60);
  zigzag.ligne(60, 60);  // turning back
  Chemin ferme = zigzag;
  ferme.fermer();
  for (const Chemin* c : {&zigzag, &ferme}) {
    for (Jointure j : {Jointure::angle, Jointure::ronde}) {
      const Trait trait{160, 4, Bout::rond, j};
      // The pieces: a half-width of 80 reaches past the 110 × 110 mask's half-diagonal.
      const Couverture pieces = couverture_de(Forme::contour(*c, trait), 110, 110);
      const Couverture troncons = couverture_de(Forme::contour(*c, trait), 400, 400);
      int ecarts = 0;
      for (std::uint32_t y = 0; y < 110; ++y) {
        for (std::uint32_t x = 0; x < 110; ++x) {
          const int d = std::abs(pieces.valeur(x, y) - troncons.valeur(x, y));
          ASSERT_LE(d, 2) << x << "," << y;
          ecarts += d != 0;
        }
      }
      EXPECT_LT(ecarts, 60);
    }
  }
  // The same with a narrow stroke, whose outlines cross each other everywhere: the union
  // matches the pieces drawn one by one.
  Chemin simple;
  simple.ligne(10, 10);
  simple.ligne(90, 12);
  simple.ligne(12, 20);
  simple.ligne(50, 90);
  simple.ligne(50, 5);
  const Couverture a = couverture_de(Forme::contour(simple, Trait{9, 4, Bout::plat, Jointure::angle}), 100, 100);
  Couverture b = *nouvelle_couverture(100, 100);
  const auto& p = simple.points();
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const Chemin s = segment(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
    Couverture un = couverture_de(Forme::contour(s, Trait{9, 4, Bout::plat, Jointure::angle}), 100, 100);
    for (std::size_t k = 0; k < 100 * 100; ++k) b.octets()[k] = std::max(b.octets()[k], un.octets()[k]);
  }
  for (std::uint32_t y = 0; y < 100; ++y) {
    for (std::uint32_t x = 0; x < 100; ++x) {
      // Every pixel a segment covers, the stroke covers at least as much (give or take the
      // fifteen rows the scan converter samples in each pixel).
      ASSERT_GE(a.valeur(x, y) + 20, b.valeur(x, y)) << x << "," << y;
    }
  }
}

TEST(Couverture, ReglesDeRemplissage) {
  Chemin deux;
  for (float m : {2.0f, 6.0f}) {
    deux.deplacer(m, m);
    deux.ligne(20 - m, m);
    deux.ligne(20 - m, 20 - m);
    deux.ligne(m, 20 - m);
    deux.fermer();
  }
  EXPECT_EQ(couverture_de(Forme::remplissage(deux), 20, 20).valeur(10, 10), 255);
  EXPECT_EQ(couverture_de(Forme::remplissage(deux, RegleDeRemplissage::pair_impair), 20, 20).valeur(10, 10), 0);
  EXPECT_EQ(couverture_de(Forme::remplissage(deux, RegleDeRemplissage::pair_impair), 20, 20).valeur(3, 10), 255);
}

TEST(Couverture, CourbesEtPlacement) {
  // A quadratic and the cubic it raises to cover the same pixels.
  Chemin q, c;
  q.deplacer(0, 0);
  q.quadratique(30, 60, 60, 0);
  q.fermer();
  c.deplacer(0, 0);
  c.cubique(20, 40, 40, 40, 60, 0);
  c.fermer();
  const Couverture mq = couverture_de(Forme::remplissage(q), 64, 64);
  const Couverture mc = couverture_de(Forme::remplissage(c), 64, 64);
  EXPECT_TRUE(std::equal(mq.octets(), mq.octets() + 64 * 64, mc.octets()));
  EXPECT_EQ(mq.valeur(30, 20), 255);
  EXPECT_EQ(mq.valeur(30, 31), 0);
  // A translation moves the coverage by whole pixels exactly.
  const Couverture deplacee = couverture_de(Forme::remplissage(q).deplacee(2, 3), 64, 64);
  for (std::uint32_t y = 3; y < 64; ++y) {
    for (std::uint32_t x = 2; x < 64; ++x) ASSERT_EQ(deplacee.valeur(x, y), mq.valeur(x - 2, y - 3));
  }
  // A huge circle whose edge passes through the mask: left of x = 10 is outside.
  const Chemin cercle = *chemin_ovale(Rect{10, 10 - 1e6f, 2e6f, 2e6f});
  const Couverture bord = couverture_de(Forme::remplissage(cercle), 20, 20);
  EXPECT_EQ(bord.valeur(5, 10), 0);
  EXPECT_EQ(bord.valeur(15, 10), 255);
  // Further segments after a close start again from the closed subpath's start.
  Chemin repris;
  repris.deplacer(2, 2);
  repris.ligne(8, 2);
  repris.fermer();
  repris.ligne(2, 8);
  const Couverture r = couverture_de(Forme::contour(repris, Trait{2, 4, Bout::plat, Jointure::angle}), 10, 10);
  EXPECT_EQ(r.valeur(1, 5), 255);
  EXPECT_EQ(r.valeur(5, 1), 255);
}

TEST(Couverture, MasqueCumuleParDessus) {
  Couverture m = *nouvelle_couverture(10, 1);
  const Chemin gauche = chemin_rectangle(Rect{0, 0, 6, 1});
  const Chemin droite = chemin_rectangle(Rect{4.5f, 0, 6, 1});
  couvrir(m, Forme::remplissage(gauche));
  couvrir(m, Forme::remplissage(droite));
  EXPECT_EQ(m.valeur(0, 0), 255);
  EXPECT_EQ(m.valeur(5, 0), 255);
  EXPECT_EQ(m.valeur(9, 0), 255);
  // Half coverage twice: 128 + 128 × 127 ÷ 255.
  Couverture demi = *nouvelle_couverture(2, 1);
  const Chemin bord = chemin_rectangle(Rect{0.5f, 0, 2, 1});
  couvrir(demi, Forme::remplissage(bord));
  couvrir(demi, Forme::remplissage(bord));
  EXPECT_EQ(demi.valeur(0, 0), 128 + 64);
}

// ---------------------------------------------------------------- drawing

TEST(Dessin, SurfaceTresLarge) {
  Surface s = *nouvelle_surface(40000, 8);
  const Chemin c = segment(0, 4, 40000, 4);
  tracer_sur_surface(s, c, Trace{NOIR_OPAQUE, 2}, Bout::plat, Jointure::ronde);
  for (std::uint32_t x : {0u, 32766u, 32767u, 32768u, 39999u}) {
    EXPECT_EQ(s.pixel(x, 3), NOIR);
    EXPECT_EQ(s.pixel(x, 4), NOIR);
    EXPECT_EQ(s.pixel(x, 2), TRANSPARENT);
    EXPECT_EQ(s.pixel(x, 5), TRANSPARENT);
  }
  // One row, many tiles.
  Surface fil = *nouvelle_surface(100000, 1);
  const Chemin tout = chemin_rectangle(Rect{-1, -1, 200000, 3});
  remplir_sur_surface(fil, tout, NOIR_OPAQUE);
  EXPECT_EQ(fil.pixel(0, 0), NOIR);
  EXPECT_EQ(fil.pixel(99999, 0), NOIR);
}

TEST(Dessin, ParDessusArrondi) {
  Surface s = surface_unie(2, 1, BLANC);
  const Chemin c = chemin_rectangle(Rect{0, 0, 1, 1});
  remplir_sur_surface(s, c, Couleur{255, 0, 0, 128});
  EXPECT_EQ(s.pixel(0, 0), (Pixel{255, 127, 127, 255}));
  EXPECT_EQ(s.pixel(1, 0), BLANC);
  // A transparent colour changes nothing.
  remplir_sur_surface(s, c, Couleur{255, 0, 0, 0});
  EXPECT_EQ(s.pixel(0, 0), (Pixel{255, 127, 127, 255}));
}

TEST(Dessin, ParDessusSurDeLargesAplats) {
  // Long fully covered runs take four pixels at a time: same rounding as one at a time.
  std::mt19937 alea(3);
  std::vector<std::uint8_t> px(37 * 5 * 4);
  for (auto& o : px) o = static_cast<std::uint8_t>(alea());
  const ImageRvba image = *nouvelle_image(37, 5, px);
  for (Couleur c : {Couleur{200, 30, 90, 77}, Couleur{10, 20, 30, 255}, Couleur{255, 255, 255, 1}}) {
    Surface s = *image_en_surface(image);
    const Surface avant = *image_en_surface(image);
    const Chemin tout = chemin_rectangle(Rect{0, 0, 37, 5});
    remplir_sur_surface(s, tout, c);
    const std::uint32_t sa = c.a;
    const std::uint32_t src[4] = {diviser_par_255(c.r * sa), diviser_par_255(c.v * sa),
                                  diviser_par_255(c.b * sa), sa};
    for (std::size_t i = 0; i < s.taille_en_octets(); ++i) {
      const std::uint32_t attendu = src[i % 4] + (avant.octets()[i] * (255 - sa) + 127) / 255;
      ASSERT_EQ(s.octets()[i], attendu) << i;
    }
  }
}

TEST(Dessin, Surligneur) {
  // White, black and grey columns under an opaque yellow highlighter.
  std::vector<std::uint8_t> px;
  for (Pixel p : {BLANC, NOIR, Pixel{128, 128, 128, 255}, TRANSPARENT}) px.insert(px.end(), p.begin(), p.end());
  ImageRvba image = *nouvelle_image(4, 1, px);
  Surface s = *image_en_surface(image);
  const Chemin c = segment(-2, 0.5f, 6, 0.5f);
  surligner_sur_surface(s, c, Trace{Couleur{255, 255, 0, 255}, 1});
  EXPECT_EQ(s.pixel(0, 0), (Pixel{255, 255, 0, 255}));
  EXPECT_EQ(s.pixel(1, 0), NOIR);
  EXPECT_EQ(s.pixel(2, 0), (Pixel{128, 128, 0, 255}));
  EXPECT_EQ(s.pixel(3, 0), (Pixel{255, 255, 0, 255}));  // over nothing, the colour itself

  // Translucent over translucent, one rounding per component: premultiplied S (128, 100, 0, 128)
  // on D (100, 50, 25, 128) gives (S·(255 − Da + D) + D·(255 − Sa)) ÷ 255 = (163.75, 94.31,
  // 12.45) and alpha (255·(Sa + Da) − Sa·Da) ÷ 255 = 191.75.
  Surface translucide = *image_en_surface(image_unie(3, 1, {200, 100, 50, 128}));
  surligner_sur_surface(translucide, c, Trace{Couleur{255, 200, 0, 128}, 1});
  EXPECT_EQ(translucide.pixel(1, 0), (Pixel{164, 94, 12, 192}));

  // A translucent highlighter crossing itself is no darker at the crossing.
  Surface blanc = surface_unie(40, 40, BLANC);
  const Chemin croix = polyligne({{5, 5}, {35, 35}, {35, 5}, {5, 35}});
  surligner_sur_surface(blanc, croix, Trace{Couleur{255, 200, 0, 128}, 6});
  const Pixel au_croisement = blanc.pixel(20, 20);
  const Pixel ailleurs = blanc.pixel(10, 10);
  EXPECT_EQ(au_croisement, ailleurs);
  EXPECT_NE(ailleurs, BLANC);
  // The same holds for a source-over stroke.
  Surface autre = surface_unie(40, 40, BLANC);
  tracer_sur_surface(autre, croix, Trace{Couleur{0, 0, 255, 100}, 6}, Bout::rond, Jointure::ronde);
  EXPECT_EQ(autre.pixel(20, 20), autre.pixel(10, 10));
}

TEST(Dessin, ComposantesSousLOpacite) {
  // Random strokes and fills, both blend modes, over a random translucent image.
  std::mt19937 alea(12345);
  std::uniform_int_distribution<int> octet(0, 255);
  std::uniform_real_distribution<float> coord(-10, 74);
  std::vector<std::uint8_t> px(64 * 64 * 4);
  for (auto& o : px) o = static_cast<std::uint8_t>(octet(alea));
  Surface s = *image_en_surface(*nouvelle_image(64, 64, px));
  for (int i = 0; i < 60; ++i) {
    Chemin c;
    for (int k = 0; k < 5; ++k) c.ligne(coord(alea), coord(alea));
    const Couleur couleur{static_cast<std::uint8_t>(octet(alea)), static_cast<std::uint8_t>(octet(alea)),
                          static_cast<std::uint8_t>(octet(alea)), static_cast<std::uint8_t>(octet(alea))};
    switch (i % 3) {
      case 0: tracer_sur_surface(s, c, Trace{couleur, 5}, Bout::rond, Jointure::angle); break;
      case 1: surligner_sur_surface(s, c, Trace{couleur, 7}); break;
      default: remplir_sur_surface(s, c, couleur); break;
    }
  }
  for (std::size_t i = 0; i < s.taille_en_octets(); i += 4) {
    const std::uint8_t* p = s.octets() + i;
    ASSERT_LE(p[0], p[3]);
    ASSERT_LE(p[1], p[3]);
    ASSERT_LE(p[2], p[3]);
  }
}

TEST(Dessin, PeindreATraversUnMasque) {
  Surface s = surface_unie(4, 1, BLANC);
  Couverture m = *nouvelle_couverture(3, 1);
  m.octets()[0] = 255;
  m.octets()[1] = 128;
  peindre_a_travers(s, m, 1, 0, NOIR_OPAQUE);  // the mask's last column falls off the surface
  EXPECT_EQ(s.pixel(0, 0), BLANC);
  EXPECT_EQ(s.pixel(1, 0), NOIR);
  EXPECT_EQ(s.pixel(2, 0), (Pixel{127, 127, 127, 255}));
  EXPECT_EQ(s.pixel(3, 0), BLANC);
}

TEST(Dessin, PoserEtDessinerDesSurfaces) {
  const Surface calque = *surface_depuis_octets(2, 1, {200, 100, 0, 200, 0, 0, 0, 0});
  Surface a = *nouvelle_surface(4, 3);
  poser_surface(a, calque, 1, 2, 0.5f);
  EXPECT_EQ(a.pixel(1, 2), (Pixel{100, 50, 0, 100}));
  EXPECT_EQ(a.pixel(2, 2), TRANSPARENT);
  EXPECT_EQ(a.pixel(1, 1), TRANSPARENT);
  poser_surface(a, calque, -1, 0, 1.0f);  // only the transparent pixel lands
  EXPECT_EQ(a.pixel(0, 0), TRANSPARENT);

  // A whole-pixel translation draws exactly what laying does, with either filter.
  std::vector<std::uint8_t> octets;
  std::mt19937 alea(7);
  for (int i = 0; i < 5 * 4; ++i) {
    const auto al = static_cast<std::uint8_t>(alea() % 256);
    octets.insert(octets.end(), {static_cast<std::uint8_t>(alea() % (al + 1)),
                                 static_cast<std::uint8_t>(alea() % (al + 1)),
                                 static_cast<std::uint8_t>(alea() % (al + 1)), al});
  }
  const Surface motif = *surface_depuis_octets(5, 4, octets);
  Surface attendu = surface_unie(9, 8, {10, 20, 30, 40});
  poser_surface(attendu, motif, 3, 2, 0.75f);
  for (Filtrage f : {Filtrage::plus_proche, Filtrage::bicubique}) {
    Surface b = surface_unie(9, 8, {10, 20, 30, 40});
    dessiner_surface(b, motif, Affine::translation(3, 2), 0.75f, f);
    EXPECT_TRUE(std::equal(b.octets(), b.octets() + b.taille_en_octets(), attendu.octets()));
  }

  // A quarter turn: x' = 1 − y, y' = x.
  const Surface rb = *surface_depuis_octets(2, 1, {255, 0, 0, 255, 0, 0, 255, 255});
  Surface tourne = *nouvelle_surface(2, 3);
  dessiner_surface(tourne, rb, Affine{0, 1, -1, 0, 1, 0}, 1.0f, Filtrage::plus_proche);
  EXPECT_EQ(tourne.pixel(0, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(tourne.pixel(0, 1), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(tourne.pixel(1, 0), TRANSPARENT);
  EXPECT_EQ(tourne.pixel(0, 2), TRANSPARENT);
  // An enlargement with the bicubic filter stays within each pixel's alpha.
  Surface agrandi = *nouvelle_surface(40, 40);
  dessiner_surface(agrandi, motif, Affine::echelle(7.3, 9.1).puis(Affine{0.8, 0.6, -0.6, 0.8, 15, 0}), 1.0f,
                   Filtrage::bicubique);
  for (std::size_t i = 0; i < agrandi.taille_en_octets(); i += 4) {
    const std::uint8_t* p = agrandi.octets() + i;
    ASSERT_LE(std::max({p[0], p[1], p[2]}), p[3]);
  }
  // A placement that cannot be inverted draws nothing.
  Surface vide = *nouvelle_surface(4, 4);
  dessiner_surface(vide, rb, Affine::echelle(0, 1), 1.0f, Filtrage::plus_proche);
  EXPECT_TRUE(std::all_of(vide.octets(), vide.octets() + vide.taille_en_octets(),
                          [](std::uint8_t o) { return o == 0; }));
}

// ---------------------------------------------------------------- paths

TEST(Chemins, Constructeurs) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(rectangle(1, 2, 0, 0));
  EXPECT_FALSE(rectangle(1, 2, -1, 3));
  EXPECT_FALSE(rectangle(nan, 2, 1, 3));
  EXPECT_FALSE(rectangle(3e38f, 0, 3e38f, 1));  // its right edge overflows
  EXPECT_FALSE(chemin_dessinable(segment(0, 0, nan, 1)));
  Chemin seul;
  seul.deplacer(1, 1);
  EXPECT_FALSE(chemin_dessinable(seul));
  EXPECT_TRUE(chemin_dessinable(segment(0, 0, 0, 0)));

  const Chemin r = chemin_rectangle(Rect{1, 2, 3, 4});
  EXPECT_EQ(r.points(), (std::vector<PointF>{{1, 2}, {4, 2}, {4, 6}, {1, 6}}));
  EXPECT_EQ(r.verbes().back(), Chemin::Verbe::Fermer);

  const Chemin o = *chemin_ovale(Rect{0, 0, 20, 10});
  EXPECT_EQ(o.bornes(), (Bornes{0, 0, 20, 10}));
  const Couverture m = couverture_de(Forme::remplissage(o), 20, 10);
  EXPECT_EQ(m.valeur(10, 5), 255);
  EXPECT_EQ(m.valeur(0, 0), 0);
  EXPECT_NEAR(static_cast<double>(somme(m)) / 255, 3.14159 * 10 * 5, 3.14159 * 10 * 5 * 0.01);
  EXPECT_FALSE(chemin_ovale(Rect{nan, 0, 1, 1}));
}
