// The icons as shapes: payloads out of range, the progress bounds and the threshold of the extra
// marks, lengths on a 40-pixel grid, dashes whose pattern runs across corners, colours by role.
#include "icones.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using boite::Couleur;
using boite::Rect;
using boite::Vec2;
using kestrani::FormeIcone;
using kestrani::GenreIcone;
using kestrani::Icone;
using G = FormeIcone::Genre;

const Couleur T = Couleur::opaque(20, 30, 40);
const Couleur C = Couleur::opaque(250, 240, 230);

std::vector<FormeIcone> formes(Icone i, float t = 0, float cote = 20) {
  return kestrani::formes_icone(Rect({0, 0}, {cote, cote}), i, T, C, t);
}

std::vector<Icone> toutes() {
  std::vector<Icone> v;
  for (int i = 0; i < kestrani::NOMBRE_D_ICONES; ++i) v.push_back(Icone{static_cast<GenreIcone>(i)});
  return v;
}

float longueur(const std::vector<Vec2>& p) {
  float l = 0;
  for (std::size_t i = 1; i < p.size(); ++i) l += (p[i] - p[i - 1]).longueur();
  return l;
}

TEST(Icones, OrdreEtTailleDesValeurs) {
  EXPECT_EQ(static_cast<int>(GenreIcone::Selection), 0);
  EXPECT_EQ(static_cast<int>(GenreIcone::Copier), 14);
  EXPECT_EQ(static_cast<int>(GenreIcone::Coche), 32);
  EXPECT_EQ(static_cast<int>(GenreIcone::Reglages), kestrani::NOMBRE_D_ICONES - 1);
  EXPECT_LE(sizeof(Icone), 4u);
  for (Icone i : toutes()) EXPECT_FALSE(formes(i).empty()) << static_cast<int>(i.genre);
}

TEST(Icones, NiveauAuDelaDeDeuxDessineCommeDeux) {
  const Icone cas[][3] = {
      {Icone::Epaisseur(2), Icone::Epaisseur(3), Icone::Epaisseur(255)},
      {Icone::TailleDuTexte(2), Icone::TailleDuTexte(3), Icone::TailleDuTexte(200)},
      {Icone::Grain(2), Icone::Grain(3), Icone::Grain(9)},
      {Icone::Taille(2, false), Icone::Taille(3, false), Icone::Taille(255, false)},
      {Icone::Taille(2, true), Icone::Taille(3, true), Icone::Taille(7, true)},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(formes(c[1]), formes(c[0]));
    EXPECT_EQ(formes(c[2]), formes(c[0]));
    EXPECT_NE(formes(Icone{c[0].genre, 1, c[0].carree}), formes(c[0]));
  }
  // Grain: 2 x 2 cells at level 2, 4 x 4 at level 0 (plus the outline).
  EXPECT_EQ(formes(Icone::Grain(2)).size(), 5u);
  EXPECT_EQ(formes(Icone::Grain(0)).size(), 17u);
}

TEST(Icones, CoteDuBordDechireModuloQuatre) {
  EXPECT_EQ(formes(Icone::BordDechire(4)), formes(Icone::BordDechire(0)));
  EXPECT_EQ(formes(Icone::BordDechire(7)), formes(Icone::BordDechire(3)));
  EXPECT_EQ(formes(Icone::BordDechire(255)), formes(Icone::BordDechire(3)));
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      EXPECT_NE(formes(Icone::BordDechire(static_cast<std::uint8_t>(a))),
                formes(Icone::BordDechire(static_cast<std::uint8_t>(b))));
  // The torn top: three teeth reaching 2 units down from y = 4.4, then the three plain sides.
  float plus_bas = 0;
  for (const FormeIcone& f : formes(Icone::BordDechire(0)))
    for (Vec2 p : f.points)
      if (p.x > 5 && p.x < 15 && p.y < 10) plus_bas = std::max(plus_bas, p.y);
  EXPECT_NEAR(plus_bas, 6.4f, 1e-4f);
}

TEST(Icones, ProgressionBornee) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (Icone i : toutes()) {
    EXPECT_EQ(formes(i, -3), formes(i, 0)) << static_cast<int>(i.genre);
    EXPECT_EQ(formes(i, nan), formes(i, 0)) << static_cast<int>(i.genre);
    EXPECT_EQ(formes(i, 1.5f), formes(i, 1)) << static_cast<int>(i.genre);
  }
}

TEST(Icones, MarquesSupplementairesAuDelaDeUnCentieme) {
  // Each of these gains shapes with the progress: click rays, end handles, the corner handle,
  // the pencil's trail, the text cursor, the second digit, the centre disc, the outer frame.
  const Icone avec_marques[] = {Icone::Selection, Icone::Ligne, Icone::Rectangle, Icone::Crayon, Icone::Texte,
                                Icone::Numero,    Icone::Zone,  Icone::Fenetre};
  for (Icone i : avec_marques) {
    const std::size_t repos = formes(i, 0).size();
    EXPECT_EQ(formes(i, 0.01f).size(), repos) << static_cast<int>(i.genre);
    EXPECT_GT(formes(i, 0.011f).size(), repos) << static_cast<int>(i.genre);
  }
  // Numero at 1: the 1 has faded out completely and only the 2 is left in the circle.
  auto n = formes(Icone::Numero, 1);
  for (const FormeIcone& f : n) EXPECT_NE(f.couleur.a, 0);
}

TEST(Icones, GrilleDeQuarantePixels) {
  // A 40-pixel square: a unit of 2, the default stroke 3 pixels, radii rounded to whole pixels.
  for (const FormeIcone& f : formes(Icone::Coche, 0, 40)) {
    EXPECT_EQ(f.genre, G::Ligne);
    EXPECT_FLOAT_EQ(f.largeur, 3);
  }
  auto g = formes(Icone::Grain(0), 0, 40);
  ASSERT_EQ(g.back().genre, G::RectContour);
  EXPECT_EQ(g.back().rayon, 3);  // 1.6 x 2 = 3.2
  EXPECT_EQ(g.back().points[0], (Vec2{7.2f, 7.2f}));
  auto c = formes(Icone::CadrePassePartout, 0, 40);
  EXPECT_EQ(c[1].rayon, 1);  // 0.6 x 2 = 1.2
  // The origin is the rectangle's corner; the height is not read.
  auto decale = kestrani::formes_icone(Rect({100, 50}, {120, 51}), Icone::Coche, T, C, 0);
  auto base = formes(Icone::Coche);
  ASSERT_EQ(decale.size(), base.size());
  for (std::size_t i = 0; i < base.size(); ++i)
    for (std::size_t k = 0; k < base[i].points.size(); ++k)
      EXPECT_EQ(decale[i].points[k], base[i].points[k] + Vec2(100, 50));
  // Radii stay within 0..255 on a huge grid (a unit of 200: 1.6 units would be 320 pixels).
  for (const FormeIcone& f : formes(Icone::Mosaique, 0, 4000)) EXPECT_LE(f.rayon, 255);
}

TEST(Icones, PointillesContinusAuxCoins) {
  // The closed 13.2 x 10.8 rectangle, 48 units round: 13 dashes of 2 then one of 1.2, the
  // pattern of 3.6 running on across the corners, so that some dashes bend round one.
  auto f = formes(Icone::ChoixRectangle);
  ASSERT_EQ(f.size(), 14u);
  float total = 0;
  int coudes = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].genre, G::Trait);
    EXPECT_FALSE(f[i].fermee);
    EXPECT_FLOAT_EQ(f[i].largeur, 1.275f);
    float l = longueur(f[i].points);
    EXPECT_NEAR(l, i + 1 < f.size() ? 2.0f : 1.2f, 1e-4f) << i;
    total += l;
    coudes += f[i].points.size() > 2;
  }
  EXPECT_NEAR(total, 27.2f, 1e-3f);
  EXPECT_GE(coudes, 1);
  EXPECT_EQ(f[0].points.front(), (Vec2{3.4f, 4.6f}));
  // The circle of 49 points, open at (16.8, 10): dashes too, none drawn from a single point.
  auto e = formes(Icone::ChoixEllipse);
  EXPECT_GT(e.size(), 10u);
  for (const FormeIcone& d : e) EXPECT_GE(d.points.size(), 2u);
}

TEST(Icones, CouleursParRole) {
  // Masque: the cells are the main colour at their opacities, moving to the hover ones.
  auto m = formes(Icone::Masque);
  EXPECT_EQ(m[0].couleur, T.multipliee(0.85f));
  EXPECT_EQ(m[8].couleur, T.multipliee(0.9f));
  EXPECT_EQ(formes(Icone::Masque, 1)[0].couleur, T.multipliee(0.3f));
  // Copier: the front square is filled with the second colour, over the back one.
  auto c = formes(Icone::Copier);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1].genre, G::RectPlein);
  EXPECT_EQ(c[1].couleur, C);
  // Aplat and FondBlanc: fixed black and white whatever the colours given.
  EXPECT_EQ(formes(Icone::Aplat)[0].couleur, Couleur::opaque(0, 0, 0));
  EXPECT_EQ(formes(Icone::FondBlanc)[0].couleur, Couleur::opaque(255, 255, 255));
  // The extra marks at opacity t.
  auto texte = formes(Icone::Texte, 0.5f);
  EXPECT_EQ(texte.back().couleur, T.multipliee(0.5f));
  // Glisser: the pointer, concave, is one filled polygon in the second colour.
  auto g = formes(Icone::Glisser);
  EXPECT_EQ(g[1].genre, G::Polygone);
  EXPECT_EQ(g[1].points.size(), 7u);
  EXPECT_EQ(g[1].couleur, C);
}

TEST(Icones, PartiesQuiBougent) {
  // Fermer turns a quarter of pi about the centre: a plus at 1.
  auto f = formes(Icone::Fermer, 1);
  EXPECT_NEAR(f[0].points[0].x, 10, 1e-4f);
  EXPECT_NEAR(f[0].points[0].y, 10 - 4.5f * std::numbers::sqrt2_v<float>, 1e-4f);
  // Reglages: the knobs slide to 7, 12.5 and 8.
  auto r = formes(Icone::Reglages, 1);
  std::vector<float> x;
  for (const FormeIcone& k : r)
    if (k.genre == G::Disque) x.push_back(k.points[0].x);
  ASSERT_EQ(x.size(), 3u);
  EXPECT_NEAR(x[0], 7, 1e-5f);
  EXPECT_NEAR(x[1], 12.5f, 1e-5f);
  EXPECT_NEAR(x[2], 8, 1e-5f);
  // Surligneur: the stroke's right edge runs from 8.88 to 17.
  EXPECT_NEAR(formes(Icone::Surligneur, 0)[0].points[1].x, 8.88f, 1e-5f);
  EXPECT_NEAR(formes(Icone::Surligneur, 1)[0].points[1].x, 17, 1e-5f);
  // Retablir mirrors Annuler about x = 10.
  auto a = formes(Icone::Annuler), b = formes(Icone::Retablir);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t k = 0; k < a[i].points.size(); ++k) {
      EXPECT_NEAR(b[i].points[k].x, 20 - a[i].points[k].x, 1e-4f);
      EXPECT_NEAR(b[i].points[k].y, a[i].points[k].y, 1e-4f);
    }
}

TEST(Icones, PointsDArc) {
  auto p = kestrani::points_d_arc({10, 10}, 6, std::numbers::pi_v<float>, 1.5f * std::numbers::pi_v<float>, 12);
  ASSERT_EQ(p.size(), 13u);
  EXPECT_NEAR(p.front().x, 4, 1e-5f);
  EXPECT_NEAR(p.front().y, 10, 1e-5f);
  EXPECT_NEAR(p.back().x, 10, 1e-5f);
  EXPECT_NEAR(p.back().y, 4, 1e-5f);
}

}  // namespace
