// Hit testing at the edges of each kind of annotation, selection by marquee and lasso, moves of
// the selection with the masks' clamp, and no annotation out of reach after a move, a size change
// or a text written, nor what a stroke or an outline draws out of a click's reach.
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "annotations_de_test.hpp"
#include "editeur/saisie_de_texte.hpp"
#include "editeur/touche.hpp"

using namespace kestrani;
using namespace essai;

namespace {

TEST(Touche, DistancesAndWinding) {
  EXPECT_FLOAT_EQ(distance_au_segment({50, 7}, {0, 0}, {100, 0}), 7);
  EXPECT_FLOAT_EQ(distance_au_segment({103, 4}, {0, 0}, {100, 0}), 5);   // past the end
  EXPECT_FLOAT_EQ(distance_au_segment({3, 4}, {0, 0}, {0, 0}), 5);       // a point
  EXPECT_FLOAT_EQ(ecart_a_l_ellipse({100, 25}, {0, 0, 100, 50}), 0);
  EXPECT_FLOAT_EQ(ecart_a_l_ellipse({110, 25}, {0, 0, 100, 50}), 10);
  EXPECT_FLOAT_EQ(ecart_a_l_ellipse({50, 15}, {0, 0, 100, 50}), -15);
  EXPECT_FLOAT_EQ(ecart_a_l_ellipse({50, 25}, {0, 0, 100, 50}), -25);    // the centre

  const std::vector<Point> carre{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(point_dans_polygone(5, 5, carre));
  EXPECT_TRUE(point_dans_polygone(0, 0, carre));     // lower edges count
  EXPECT_FALSE(point_dans_polygone(5, 10, carre));   // upper edges do not
  EXPECT_FALSE(point_dans_polygone(11, 5, carre));
  EXPECT_FALSE(point_dans_polygone(1, 0, std::vector<Point>{{0, 0}, {10, 0}}));
  // A figure eight turning the same way twice: both loops are inside.
  const std::vector<Point> boucles{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20},
                                   {10, 10}, {0, 10}};
  EXPECT_TRUE(point_dans_polygone(15, 15, boucles));
  EXPECT_TRUE(point_dans_polygone(5, 5, boucles));
  EXPECT_FALSE(point_dans_polygone(15, 5, boucles));
}

// Each kind at the edge of its touch area: just in, just out.
TEST(Touche, EdgesOfEachKind) {
  struct Cas {
    const char* nom;
    Annotation annotation;
    float x;
    float y;
    float tolerance;
    bool touchee;
  };
  const auto trait4 = Trace{ROUGE, 4};
  const Annotation l = ligne({0, 0}, {100, 0});
  const Annotation f = fleche({0, 0}, {100, 0});
  const Annotation vide = rectangle({0, 0, 100, 100}, trait4);
  const Annotation plein = rectangle({0, 0, 100, 100}, trait4, BLANC);
  const Annotation nu = rectangle({0, 0, 100, 100}, std::nullopt, std::nullopt);
  const Annotation e = ellipse({0, 0, 100, 50}, trait4);
  const Annotation ep = ellipse({0, 0, 100, 50}, trait4, BLANC);
  const Annotation triangle = masque_contour({{0, 0}, {40, 0}, {0, 40}});
  const Cas cas[] = {
      {"line, within half the stroke and the tolerance", l, 50, 7.9f, 6, true},
      {"line, just out", l, 50, 8.1f, 6, false},
      {"line, past its end", l, 108, 0, 6, true},
      {"line, further past its end", l, 108.1f, 0, 6, false},
      {"arrow, its head", f, 50, 14, 6, true},
      {"arrow, just out", f, 50, 14.1f, 6, false},
      {"pencil of one point, on it", crayon({{10, 10}}), 10, 10, 6, false},
      {"pencil, near its second segment", crayon({{0, 0}, {10, 0}, {10, 50}}), 17.9f, 30, 6, true},
      {"pencil, just out", crayon({{0, 0}, {10, 0}, {10, 50}}), 18.1f, 30, 6, false},
      {"highlighter, its width", surligneur({{0, 0}, {100, 0}}, 20), 50, 16, 6, true},
      {"highlighter, just out", surligneur({{0, 0}, {100, 0}}, 20), 50, 16.2f, 6, false},
      {"outlined rectangle, centre", vide, 50, 50, 6, false},
      {"outlined rectangle, 7 inside the left edge", vide, 7, 50, 6, true},
      {"outlined rectangle, 7 inside the bottom edge", vide, 50, 93, 6, true},
      {"outlined rectangle, 8 inside the bottom edge", vide, 50, 92, 6, false},
      {"outlined rectangle, 8 outside", vide, -8, 50, 6, true},
      {"outlined rectangle, further out", vide, -8.1f, 50, 6, false},
      {"filled rectangle, centre", plein, 50, 50, 6, true},
      {"rectangle without stroke, within the tolerance", nu, 5.9f, 50, 6, true},
      {"rectangle without stroke, past it", nu, 6.1f, 50, 6, false},
      {"outlined ellipse, on the curve", e, 100, 25, 6, true},
      {"outlined ellipse, 7.9 outside", e, 107.9f, 25, 6, true},
      {"outlined ellipse, further out", e, 108.5f, 25, 6, false},
      {"outlined ellipse, centre", e, 50, 25, 6, false},
      {"filled ellipse, centre", ep, 50, 25, 6, true},
      {"filled ellipse, further out", ep, 108.5f, 25, 6, false},
      {"rectangle mask, inside", masque({10, 10, 20, 20}), 20, 20, 2, true},
      {"rectangle mask, the tolerance out", masque({10, 10, 20, 20}), 8, 20, 2, true},
      {"rectangle mask, further out", masque({10, 10, 20, 20}), 7.9f, 20, 2, false},
      {"ellipse mask, centre", masque_ellipse({10, 10, 20, 20}), 20, 20, 2, true},
      {"ellipse mask, within the tolerance", masque_ellipse({10, 10, 20, 20}), 31.9f, 20, 2, true},
      {"ellipse mask, further out", masque_ellipse({10, 10, 20, 20}), 32.5f, 20, 2, false},
      {"ellipse mask, its box corner", masque_ellipse({10, 10, 20, 20}), 11, 11, 2, false},
      {"contour mask, inside", triangle, 5, 5, 0, true},
      {"contour mask, near its closing edge", triangle, 21, 21, 2, true},
      {"contour mask, away from it", triangle, 23, 23, 2, false},
      {"contour of one point, near it", masque_contour({{10, 10}}), 11.9f, 10, 2, true},
      {"empty contour", masque_contour({}), 0, 0, 100, false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(annotation_touchee(c.annotation, c.x, c.y, c.tolerance), c.touchee);
  }
}

// Texts and steps are touched within their laid-out box grown by the tolerance.
TEST(Touche, TextsAndStepsByTheirBox) {
  const Annotation annotations[] = {
      texte({20, 30}, "Bonjour\nle monde", 24, ROUGE, Trace{BLANC, 1.9f}),
      etape(12, {60, 40}, 30, coeur::FormeEtape::carre),
  };
  for (const Annotation& a : annotations) {
    const std::optional<Rect> boite = coeur::boite_annotation(a);
    ASSERT_TRUE(boite);
    const float droite = boite->x + boite->largeur;
    const float bas = boite->y + boite->hauteur;
    EXPECT_TRUE(annotation_touchee(a, boite->x - 3, boite->y - 3, 3));
    EXPECT_TRUE(annotation_touchee(a, droite + 3, bas + 3, 3));
    EXPECT_FALSE(annotation_touchee(a, droite + 3.5f, boite->y, 3));
    EXPECT_FALSE(annotation_touchee(a, boite->x, bas + 3.5f, 3));
  }
  // A text that cannot be laid out has no box and is never touched.
  EXPECT_FALSE(annotation_touchee(texte({0, 0}, "a\x01", 24), 0, 0, 1000));
}

TEST(Touche, TheTopmostAnnotationWins) {
  Modele m = modele({rectangle({0, 0, 50, 50}, std::nullopt, BLANC),
                     rectangle({25, 25, 50, 50}, std::nullopt, NOIR), ligne({150, 0}, {150, 90})});
  EXPECT_EQ(annotation_sous_pointeur(m, 30, 30, 0), 1u);
  EXPECT_EQ(annotation_sous_pointeur(m, 10, 10, 0), 0u);
  EXPECT_EQ(annotation_sous_pointeur(m, 151, 50, 0), 2u);
  EXPECT_EQ(annotation_sous_pointeur(m, 120, 50, 6), std::nullopt);
  EXPECT_EQ(annotation_sous_pointeur(modele(), 0, 0, 6), std::nullopt);
}

Geste::Zone marquee(Point a, Point b, ModeZone mode = ModeZone::Rectangle) {
  return {{a, b}, std::nullopt, mode, Outil::Selection};
}
Geste::Zone lasso(std::vector<Point> points, ModeZone mode = ModeZone::Lasso) {
  return {std::move(points), std::nullopt, mode, Outil::Selection};
}

TEST(Touche, SelectionByRegion) {
  struct Cas {
    const char* nom;
    Geste::Zone zone;
    std::vector<std::size_t> selection;
  };
  // 0: a line from (10, 10) to (60, 10); 1: an ellipse in (100, 20, 40, 40); 2: a mask in
  // (10, 50, 20, 20); 3: a pencil stroke; 4: a step; 5: a contour mask.
  const std::vector<Annotation> annotations{
      ligne({10, 10}, {60, 10}),
      ellipse({100, 20, 40, 40}),
      masque({10, 50, 20, 20}),
      crayon({{70, 70}, {80, 75}, {90, 70}}),
      etape(3, {170, 80}, 20),
      masque_contour({{150, 10}, {190, 10}, {170, 40}}),
  };
  const Cas cas[] = {
      {"marquee over both ends of the line", marquee({5, 5}, {65, 15}), {0}},
      {"marquee dragged backwards", marquee({65, 15}, {5, 5}), {0}},
      {"marquee over one end", marquee({5, 5}, {40, 15}), {}},
      {"marquee half a pixel wide", marquee({5, 5}, {5.5f, 95}), {}},
      {"marquee with its edges on the points", marquee({10, 10}, {60, 70}), {0, 2}},
      {"marquee over everything", marquee({0, 0}, {200, 100}), {0, 1, 2, 3, 4, 5}},
      {"ellipse region", marquee({0, 0}, {200, 100}, ModeZone::Ellipse), {1, 2, 3}},
      {"ellipse region, main axis at the line's ends", marquee({5, -40}, {65, 60}, ModeZone::Ellipse), {0}},
      // A diamond through the ellipse's side midpoints cuts off its curve but holds them.
      {"lasso through the ellipse's midpoints",
       lasso({{120, 19}, {141, 40}, {120, 61}, {99, 40}}), {1}},
      {"lasso of two points", lasso({{0, 0}, {200, 100}}), {}},
      {"freehand outline around the stroke and the step",
       lasso({{65, 65}, {195, 65}, {195, 95}, {65, 95}}, ModeZone::MainLevee), {3, 4}},
      {"lasso around the contour mask", lasso({{145, 5}, {195, 5}, {170, 45}}), {5}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    Modele m = modele(annotations);
    selectionner_dans_la_zone(m, c.zone);
    EXPECT_EQ(m.selection, c.selection);
  }
}

TEST(Touche, ATooSmallMarqueeLeavesTheSelection) {
  Modele m = modele({ligne({10, 10}, {60, 10})});
  m.selection = {0};
  selectionner_dans_la_zone(m, marquee({5, 5}, {95, 5.5f}));
  EXPECT_EQ(m.selection, std::vector<std::size_t>{0});
  selectionner_dans_la_zone(m, marquee({150, 50}, {190, 90}));
  EXPECT_TRUE(m.selection.empty());
}

TEST(Touche, EnclosedNeedsAtLeastOnePoint) {
  const Region tout{Region::Rectangle{{-1000, -1000, 3000, 3000}}};
  EXPECT_FALSE(annotation_entouree(crayon({}), tout));
  EXPECT_FALSE(annotation_entouree(masque_contour({}), tout));
  EXPECT_FALSE(annotation_entouree(texte({0, 0}, "a\x01"), tout));  // no box
  EXPECT_TRUE(annotation_entouree(texte({0, 0}, "a"), tout));
}

TEST(Touche, MovesOfEachKind) {
  struct Cas {
    Annotation avant;
    Annotation apres;
  };
  const Cas cas[] = {
      {ligne({1, 2}, {3, 4}), ligne({3.5f, 1}, {5.5f, 3})},
      {fleche({1, 2}, {3, 4}), fleche({3.5f, 1}, {5.5f, 3})},
      {rectangle({10, 10, 5, 6}), rectangle({12.5f, 9, 5, 6})},
      {ellipse({10, 10, 5, 6}), ellipse({12.5f, 9, 5, 6})},
      {crayon({{0, 0}, {1, 1}}), crayon({{2.5f, -1}, {3.5f, 0}})},
      {surligneur({{0, 0}, {1, 1}}), surligneur({{2.5f, -1}, {3.5f, 0}})},
      {texte({5, 5}, "a"), texte({7.5f, 4}, "a")},
      {etape(1, {5, 5}), etape(1, {7.5f, 4})},
      // Masks: whole pixels, halves away from zero.
      {masque({10, 10, 5, 6}), masque({13, 9, 5, 6})},
      {masque_ellipse({10, 10, 5, 6}, mosaique(4)), masque_ellipse({13, 9, 5, 6}, mosaique(4))},
      {masque_contour({{10, 10}, {20, 10}, {10, 20}}), masque_contour({{13, 9}, {23, 9}, {13, 19}})},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(coeur::nom_du_type(c.avant));
    EXPECT_EQ(deplacer_annotation(c.avant, 2.5f, -1, 200, 100), c.apres);
  }
}

TEST(Touche, AMaskStaysInTheImageWhereItFits) {
  struct Cas {
    const char* nom;
    Annotation avant;
    float dx;
    float dy;
    Annotation apres;
  };
  const Cas cas[] = {
      {"past the left edge", masque({10, 10, 20, 20}), -25.4f, 0, masque({0, 10, 20, 20})},
      {"past the bottom right corner", masque({10, 10, 20, 20}), 500, 500, masque({180, 80, 20, 20})},
      {"halves away from zero", masque({10, 10, 20, 20}), -1.5f, 0.5f, masque({9, 11, 20, 20})},
      {"wider than the image", masque({30, 10, 300, 20}), 5, 0, masque({0, 10, 300, 20})},
      {"contour past the top", masque_contour({{10, 10}, {20, 15}, {10, 20}}), 0, -50,
       masque_contour({{10, 0}, {20, 5}, {10, 10}})},
      // Flat: it covers no pixel anywhere, so it keeps its place.
      {"contour covering nothing", masque_contour({{10, 10}, {20, 10}, {30, 10}}), 5, 5,
       masque_contour({{10, 10}, {20, 10}, {30, 10}})},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(deplacer_annotation(c.avant, c.dx, c.dy, 200, 100), c.apres);
  }
}

TEST(Touche, TheSelectionMovesAsOneHeldBackByItsMasks) {
  const Annotation l = ligne({50, 50}, {60, 60});
  const Annotation m = masque({10, 10, 20, 20});
  const Annotation large = masque({30, 10, 300, 20});

  const std::vector<Annotation> deux{l, m};
  EXPECT_EQ(deplacer_selection(deux, -25.4f, 3.4f, 200, 100),
            (std::vector<Annotation>{ligne({40, 53}, {50, 63}), masque({0, 13, 20, 20})}));
  const std::vector<Annotation> seule{l};
  EXPECT_EQ(deplacer_selection(seule, -25.4f, 3.4f, 200, 100),
            (std::vector<Annotation>{ligne({50 - 25.4f, 50 + 3.4f}, {60 - 25.4f, 60 + 3.4f})}));
  // The mask wider than the image does not hold the move back; its own clamp puts it at 0.
  const std::vector<Annotation> avec_large{l, large};
  EXPECT_EQ(deplacer_selection(avec_large, -40, 0, 200, 100),
            (std::vector<Annotation>{ligne({10, 50}, {20, 60}), masque({0, 10, 300, 20})}));
  // Two masks: the tighter bound of each side wins.
  const std::vector<Annotation> masques{masque({10, 10, 20, 20}), masque({150, 60, 20, 20})};
  EXPECT_EQ(deplacer_selection(masques, 100, 100, 200, 100),
            (std::vector<Annotation>{masque({40, 30, 20, 20}), masque({180, 80, 20, 20})}));
}

// The text moved so that the middle of its box lies on the point.
Annotation au_milieu(const Annotation& texte, Point milieu) {
  const Rect b = *coeur::boite_annotation(texte);
  return deplacer_annotation(texte, milieu.x - (b.x + b.largeur / 2), milieu.y - (b.y + b.hauteur / 2), 200, 100);
}

// Equal, but for a text's position, which goes by its box's middle: within a thousandth of a pixel.
bool a_peu_pres(const Annotation& a, const Annotation& b) {
  const auto* ta = std::get_if<Annotation::Texte>(&a.variante);
  const auto* tb = std::get_if<Annotation::Texte>(&b.variante);
  if (!ta || !tb) return a == b;
  if (std::fabs(ta->position.x - tb->position.x) > 1e-3f || std::fabs(ta->position.y - tb->position.y) > 1e-3f)
    return false;
  Annotation::Texte t = *ta;
  t.position = tb->position;
  return Annotation{t} == b;
}

// A dragged annotation stops once the middle of its box reaches the picture's edge, wherever it
// was dragged; one lying beyond it already may come back, never go farther; the first of a
// selection to reach an edge holds back the others, and so does a mask that fits the picture, as
// long as no other annotation must go out of reach for it. A text made smaller or larger, or
// written shorter, its box growing from its top-left corner, is brought back by as much as its
// middle left the picture. A stroke or an outline stops as well where the last of what it draws
// would leave the picture, its box's middle still on it.
TEST(Touche, NoChangeTakesAnAnnotationOutOfReach) {
  using Changement = std::function<std::vector<Annotation>(const std::vector<Annotation>&)>;
  const auto deplacer = [](float dx, float dy) -> Changement {
    return [=](const std::vector<Annotation>& a) { return deplacer_selection(a, dx, dy, 200, 100); };
  };
  const auto taille = [](Calibre calibre) -> Changement {
    return [=](const std::vector<Annotation>& a) {
      Modele m = modele(a);
      tout_choisir(m);
      StyleOutil style;
      style.calibre = calibre;
      changer_taille(m, style);
      return m.document.annotations;
    };
  };
  const auto ecrire = [](std::string texte) -> Changement {
    return [=](const std::vector<Annotation>& a) {
      Modele m = modele(a);
      editer_texte(m, 0);
      m.texte_en_cours->texte = texte;
      EXPECT_TRUE(valider_texte(m));
      return m.document.annotations;
    };
  };
  struct Cas {
    const char* nom;
    std::vector<Annotation> avant;
    Changement changer;
    std::vector<Annotation> apres;
  };
  const Annotation dehors = texte({300, 20}, "a");
  const Annotation grand = texte({0, 0}, "Note", 36, ROUGE, Trace{BLANC, 2.9f});
  const Annotation petit = texte({0, 0}, "Note", 16, ROUGE, Trace{BLANC, 1.3f});
  const Cas cas[] = {
      {"past the bottom right corner", {rectangle({100, 40, 40, 20})}, deplacer(500, 500),
       {rectangle({180, 90, 40, 20})}},
      {"past the top left corner", {ligne({20, 20}, {40, 40})}, deplacer(-100, -100), {ligne({-10, -10}, {10, 10})}},
      {"past one edge only", {ellipse({100, 40, 40, 20})}, deplacer(0, -200), {ellipse({100, -10, 40, 20})}},
      {"lying beyond, farther", {dehors}, deplacer(50, 0), {dehors}},
      {"lying beyond, back", {dehors}, deplacer(-150, 0), {texte({150, 20}, "a")}},
      {"the first to reach the edge", {ligne({150, 50}, {170, 50}), ligne({10, 50}, {30, 50})}, deplacer(100, 0),
       {ligne({190, 50}, {210, 50}), ligne({50, 50}, {70, 50})}},
      {"with a mask, in whole pixels", {rectangle({100, 40, 41, 20}), masque({10, 10, 20, 20})}, deplacer(500, 0),
       {rectangle({179, 40, 41, 20}), masque({89, 10, 20, 20})}},
      // The mask, 20 pixels past the right edge, would take the whole move 20 pixels left, and the
      // rectangle's middle, 5 pixels from the left edge, off the picture: the mask comes back alone.
      {"a mask past one edge, another annotation by the other",
       {masque({190, 10, 30, 20}), rectangle({-15, 40, 40, 20})}, deplacer(1, 0),
       {masque({170, 10, 30, 20}), rectangle({-14, 40, 40, 20})}},
      {"a text made smaller in the top left corner", {au_milieu(grand, {0, 0})}, taille(Calibre::Petit),
       {au_milieu(petit, {0, 0})}},
      {"a text made larger in the bottom right corner", {au_milieu(petit, {200, 100})}, taille(Calibre::Grand),
       {au_milieu(grand, {200, 100})}},
      {"a text written shorter in the top left corner", {au_milieu(grand, {0, 0})}, ecrire("N"),
       {au_milieu(texte({0, 0}, "N", 36, ROUGE, Trace{BLANC, 2.9f}), {0, 0})}},
      // The middles of their boxes stay on the picture, not what they draw: the stroke keeps its
      // bar on the top edge, the rectangle around the picture its top side.
      {"a stroke past the corner it turns at", {crayon({{10, 10}, {190, 10}, {190, 90}})}, deplacer(500, -500),
       {crayon({{110, 0}, {290, 0}, {290, 80}})}},
      {"an outline larger than the picture, around it", {rectangle({10, 10, 210, 105})}, deplacer(-15, -12),
       {rectangle({-5, 0, 210, 105})}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::vector<Annotation> apres = c.changer(c.avant);
    ASSERT_EQ(apres.size(), c.apres.size());
    for (std::size_t i = 0; i < apres.size(); ++i) EXPECT_PRED2(a_peu_pres, apres[i], c.apres[i]) << i;
  }
}

// Dragged past any edge or corner of the picture, near or far, a stroke or an unfilled shape keeps
// a point of the picture where a click takes it: the stroke turning by the corner, the rectangle and
// the ellipse larger than the picture, the middles of whose boxes lie on nothing they draw.
TEST(Touche, AStrokeOrAnOutlineDraggedAnyWayIsTakenAgainByAClick) {
  const auto pris_par_un_clic = [](const Annotation& a) {
    for (int x = 0; x <= 200; ++x)
      for (int y = 0; y <= 100; ++y)
        if (annotation_touchee(a, static_cast<float>(x), static_cast<float>(y), 0)) return true;
    return false;
  };
  const Annotation formes[] = {crayon({{10, 10}, {190, 10}, {190, 90}}), rectangle({10, 10, 210, 105}),
                               ellipse({-60, -40, 300, 160})};
  for (const Annotation& forme : formes) {
    ASSERT_TRUE(pris_par_un_clic(forme)) << coeur::nom_du_type(forme);
    for (int sx = -1; sx <= 1; ++sx)
      for (int sy = -1; sy <= 1; ++sy)
        for (const float d : {12.0f, 40.0f, 500.0f}) {
          if (sx == 0 && sy == 0) continue;
          const std::vector<Annotation> avant{forme};
          const Annotation apres = deplacer_selection(avant, sx * d, sy * d, 200, 100)[0];
          EXPECT_TRUE(pris_par_un_clic(apres)) << coeur::nom_du_type(forme) << " by " << sx * d << ", " << sy * d;
        }
  }
}

}  // namespace
