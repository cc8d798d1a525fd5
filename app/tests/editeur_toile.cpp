// The canvas's geometry: placing the rendered picture, screen and image coordinates, the pointer's
// shape, the outlines over the picture, the empty state's dashed zone and the text popup's place.
#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "editeur/toile.hpp"

using namespace kestrani;
using boite::Rect;
using boite::Vec2;

namespace {

Rect zone(float l, float h) { return Rect::depuis_taille({0, 0}, {l, h}); }

float longueur(const std::vector<Vec2>& chemin) {
  float l = 0;
  for (std::size_t i = 1; i < chemin.size(); ++i) l += (chemin[i] - chemin[i - 1]).longueur();
  return l;
}

TEST(Toile, MarginOfTheArea) {
  EXPECT_FLOAT_EQ(marge_de_toile(zone(1000, 600)), 24);
  EXPECT_FLOAT_EQ(marge_de_toile(zone(100, 100)), 8);
  EXPECT_FLOAT_EQ(marge_de_toile(zone(2000, 1000)), 28);
}

TEST(Toile, PlacingThePicture) {
  struct Cas {
    const char* nom;
    Rect aire;
    float largeur, hauteur, ppp;
    float echelle;
  };
  const Cas cas[] = {
      // Smaller than the inner area: one image pixel per physical pixel.
      {"small at 100 %", zone(1000, 600), 300, 200, 1, 1},
      {"small at 150 %", zone(1000, 600), 300, 200, 1.5f, 1 / 1.5f},
      // Larger: shrunk to the inner area (1000 × 600 less 24 on each side).
      {"wide", zone(1000, 600), 3840, 1080, 1, 952.0f / 3840},
      {"tall", zone(1000, 600), 1000, 2000, 1, 552.0f / 2000},
      // An area with no room left still gives a scale.
      {"degenerate area", zone(4, 4), 500, 500, 1, 0.001f},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const PlacementDuRendu p = placer_le_rendu(c.aire, c.largeur, c.hauteur, c.ppp);
    EXPECT_FLOAT_EQ(p.echelle, c.echelle);
    EXPECT_NEAR(p.rect.largeur(), c.largeur * c.echelle, 1e-3);
    EXPECT_NEAR(p.rect.hauteur(), c.hauteur * c.echelle, 1e-3);
    // The corner lies on the physical pixel grid and the picture stays centred within one pixel.
    for (float v : {p.rect.min.x * c.ppp, p.rect.min.y * c.ppp}) EXPECT_FLOAT_EQ(v, std::round(v));
    EXPECT_NEAR(p.rect.centre().x, c.aire.centre().x, 1);
    EXPECT_NEAR(p.rect.centre().y, c.aire.centre().y, 1);
  }
}

TEST(Toile, ScreenAndImageCoordinates) {
  const Vec2 origine{100.5f, 40};
  const coeur::Point p = vers_l_image({150.5f, 90}, origine, 0.5f);
  EXPECT_FLOAT_EQ(p.x, 100);
  EXPECT_FLOAT_EQ(p.y, 100);
  EXPECT_EQ(vers_l_ecran(p, origine, 0.5f), (Vec2{150.5f, 90}));
  EXPECT_FLOAT_EQ(tolerance_de_toile(0.5f), 12);
}

TEST(Toile, PointerShapes) {
  struct Cas {
    Outil outil;
    bool lasso, geste, touche;
    CurseurDeToile attendu;
  };
  using C = CurseurDeToile;
  const Cas cas[] = {
      {Outil::Selection, false, false, false, C::Fleche}, {Outil::Selection, false, false, true, C::Main},
      {Outil::Selection, false, true, true, C::MainFermee}, {Outil::Selection, true, true, false, C::Croix},
      {Outil::Texte, false, false, true, C::Texte},          {Outil::Cadre, false, false, false, C::Fleche},
      {Outil::Masque, true, true, false, C::Croix},          {Outil::Fleche, false, false, true, C::Croix},
      {Outil::Numero, false, false, false, C::Croix},        {Outil::Texte, true, true, false, C::Croix},
  };
  for (const Cas& c : cas)
    EXPECT_EQ(curseur_de_toile(c.outil, c.lasso, c.geste, c.touche), c.attendu)
        << static_cast<int>(c.outil) << c.lasso << c.geste << c.touche;
}

TEST(Toile, OutlinesOverThePicture) {
  const Vec2 a{10, 20};
  EXPECT_EQ(contour_de_selection({10, 10, 20, 40}, a, 2), Rect({27, 37}, {73, 123}));

  const std::vector<Vec2> rect = contour_de_region({ModeZone::Rectangle, {{0, 0}, {10, 5}}}, a, 1);
  EXPECT_EQ(rect, (std::vector<Vec2>{{10, 20}, {20, 20}, {20, 25}, {10, 25}}));

  const std::vector<Vec2> ellipse = contour_de_region({ModeZone::Ellipse, {{0, 0}, {20, 10}}}, {0, 0}, 1);
  ASSERT_EQ(ellipse.size(), 64u);
  EXPECT_EQ(ellipse[0], (Vec2{20, 5}));
  EXPECT_NEAR(ellipse[16].x, 10, 1e-4);
  EXPECT_NEAR(ellipse[16].y, 10, 1e-4);

  // A lasso keeps its points, the floating one last; markers on all but that one.
  const std::vector<Vec2> lasso = contour_de_region({ModeZone::Lasso, {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}}}, {0, 0}, 1);
  ASSERT_EQ(lasso.size(), 5u);
  const std::vector<Marqueur> m = marqueurs_de_lasso(lasso);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_FLOAT_EQ(m[0].rayon, 5);
  EXPECT_FLOAT_EQ(m[3].rayon, 3);
  EXPECT_EQ(m[3].centre, (Vec2{0, 4}));
  // Three markers: all the same size.
  EXPECT_FLOAT_EQ(marqueurs_de_lasso(std::span(lasso).first(4))[0].rayon, 3);
}

TEST(EtatVide, DropZone) {
  EXPECT_EQ(zone_de_depot(zone(300, 200)).taille(), (Vec2{252, 152}));
  EXPECT_EQ(zone_de_depot(zone(2000, 1000)).taille(), (Vec2{440, 270}));
  EXPECT_EQ(zone_de_depot(zone(2000, 1000)).centre(), (Vec2{1000, 500}));

  const Rect grande = Rect::depuis_taille({0, 0}, {252, 152});
  const std::vector<Vec2> contour = contour_de_depot(grande);
  ASSERT_EQ(contour.size(), 37u);
  EXPECT_EQ(contour.front(), contour.back());
  EXPECT_NEAR(contour[0].x, 238, 1e-4);  // the top edge's right end, radius 14
  EXPECT_NEAR(contour[0].y, 0, 1e-4);
  EXPECT_NEAR(contour[8].x, 252, 1e-4);  // the top-right arc ends on the right edge
  EXPECT_NEAR(contour[8].y, 14, 1e-4);

  // Only 20 points high: the radius is 10.
  const std::vector<Vec2> basse = contour_de_depot(Rect::depuis_taille({0, 0}, {100, 20}));
  EXPECT_NEAR(basse[0].x, 90, 1e-4);
  EXPECT_NEAR(basse[8].y, 10, 1e-4);
}

TEST(EtatVide, DashesCarryOverCorners) {
  // Two segments of 10 then 12: dash 0–6, gap 6–11 (crossing the corner), dash 11–17, gap 17–22.
  const std::vector<Vec2> chemin{{0, 0}, {10, 0}, {10, 12}};
  const std::vector<std::vector<Vec2>> t = pointilles(chemin, 6, 5);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], (std::vector<Vec2>{{0, 0}, {6, 0}}));
  EXPECT_EQ(t[1], (std::vector<Vec2>{{10, 1}, {10, 7}}));

  // A dash that turns a corner keeps the corner point.
  const std::vector<std::vector<Vec2>> coin = pointilles(std::vector<Vec2>{{0, 0}, {4, 0}, {4, 4}}, 6, 5);
  ASSERT_EQ(coin.size(), 1u);
  EXPECT_EQ(coin[0], (std::vector<Vec2>{{0, 0}, {4, 0}, {4, 2}}));

  // Round the whole zone the dashes cover 6/11 of the length.
  const std::vector<Vec2> contour = contour_de_depot(Rect::depuis_taille({0, 0}, {440, 270}));
  float couvert = 0;
  for (const auto& tiret : pointilles(contour, 6, 5)) couvert += longueur(tiret);
  EXPECT_NEAR(couvert / longueur(contour), 6.0f / 11, 0.01);
}

TEST(SaisieDeTexte, PlaceOfThePopup) {
  TexteEnCours t;
  t.position = {100, 50};
  t.taille = 24;
  t.texte = "un\ndeux\ntrois";
  // Three lines of 24 px at scale 0.5: 45 points under the anchor, then 8.
  const Vec2 p = ancre_de_saisie(t, {10, 20}, 0.5f);
  EXPECT_FLOAT_EQ(p.x, 60);
  EXPECT_FLOAT_EQ(p.y, 20 + 25 + 45 + 8);
  t.texte.clear();
  EXPECT_FLOAT_EQ(ancre_de_saisie(t, {10, 20}, 0.5f).y, 20 + 25 + 15 + 8);

  const Rect toile = zone(800, 600);
  EXPECT_EQ(garder_dans_la_toile({100, 100}, {300, 80}, toile), (Vec2{100, 100}));
  EXPECT_EQ(garder_dans_la_toile({700, 590}, {300, 80}, toile), (Vec2{488, 508}));
  EXPECT_EQ(garder_dans_la_toile({-50, -5}, {300, 80}, toile), (Vec2{12, 12}));
  // Larger than the area: held at its top-left.
  EXPECT_EQ(garder_dans_la_toile({300, 300}, {900, 80}, toile), (Vec2{12, 300}));
}

}  // namespace
