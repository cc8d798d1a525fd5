// Drawing gestures of every tool, their minimum sizes, what they draw beside the picture, lassos
// drawn point by point, moves of the selection (from beside the picture as well), and the document
// shown while a gesture or a text is in progress.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "annotations_de_test.hpp"
#include "editeur/etapes.hpp"
#include "editeur/gestes.hpp"
#include "editeur/saisie_de_texte.hpp"

using namespace kestrani;
using namespace essai;

namespace {

const StyleOutil STYLE;

// Press at `de`, drag through `par`, release: whether the document changed.
bool glisser(Modele& m, Outil outil, Point de, std::vector<Point> par,
             const StyleOutil& style = STYLE) {
  appui_pointeur(m, outil, de.x, de.y, 6, style);
  for (Point p : par) glisser_pointeur(m, p.x, p.y);
  return relacher_pointeur(m, style);
}

// A gesture of a tool, pressed at `de` and dragged through `par`, and the annotation it adds.
struct GesteEssaye {
  const char* nom;
  Outil outil;
  Point de;
  std::vector<Point> par;
  std::optional<Annotation> ajoutee;
};

// Each gesture, drawn on a largeur × hauteur picture without annotations, adds its annotation or
// nothing.
void essayer(std::span<const GesteEssaye> gestes, std::uint32_t largeur, std::uint32_t hauteur) {
  for (const GesteEssaye& c : gestes) {
    SCOPED_TRACE(c.nom);
    Modele m = modele({}, largeur, hauteur);
    EXPECT_EQ(glisser(m, c.outil, c.de, c.par), c.ajoutee.has_value());
    EXPECT_FALSE(m.geste);
    if (c.ajoutee) {
      ASSERT_EQ(m.document.annotations.size(), 1u);
      EXPECT_EQ(m.document.annotations[0], *c.ajoutee);
    } else {
      EXPECT_TRUE(m.document.annotations.empty());
    }
  }
}

TEST(Gestes, GesturesBelowTheirMinimumSize) {
  const Trace trait{ROUGE, 4};
  const GesteEssaye cas[] = {
      {"line without moving", Outil::Ligne, {10, 10}, {}, std::nullopt},
      {"line of 1.9", Outil::Ligne, {10, 10}, {{11.9f, 10}}, std::nullopt},
      {"line of exactly 2", Outil::Ligne, {10, 10}, {{12, 10}}, ligne({10, 10}, {12, 10})},
      {"arrow of 1.9 across", Outil::Fleche, {10, 10}, {{11.1f, 11.5f}}, std::nullopt},
      {"arrow", Outil::Fleche, {10, 10}, {{40, 10}, {10, 40}}, fleche({10, 10}, {10, 40})},
      {"rectangle 1.9 wide", Outil::Rectangle, {10, 10}, {{11.94f, 60}}, std::nullopt},
      {"rectangle 2 × 50", Outil::Rectangle, {10, 10}, {{12, 60}},
       rectangle({10, 10, 2, 50}, trait, std::nullopt)},
      {"rectangle dragged backwards", Outil::Rectangle, {50, 60}, {{10.04f, 10.06f}},
       rectangle({10, 10.1f, 40, 60 - 10.1f}, trait, std::nullopt)},
      {"ellipse 50 × 1.9", Outil::Ellipse, {10, 10}, {{60, 11.9f}}, std::nullopt},
      {"ellipse 2 × 2", Outil::Ellipse, {10, 10}, {{12, 12}}, ellipse({10, 10, 2, 2}, trait)},
      {"pencil moving under a pixel", Outil::Crayon, {10, 10}, {{10.5f, 10.5f}, {10.2f, 10.9f}},
       std::nullopt},
      {"pencil", Outil::Crayon, {10, 10}, {{10.5f, 10.5f}, {11, 10}, {11.3f, 10}},
       crayon({{10, 10}, {11, 10}})},
      {"highlighter", Outil::Surligneur, {10, 10}, {{30, 10}}, surligneur({{10, 10}, {30, 10}}, 20, ROUGE)},
      {"mask 1 pixel wide", Outil::Masque, {10.2f, 10.2f}, {{11, 11}}, std::nullopt},
      {"mask 2 × 3 pixels", Outil::Masque, {10.2f, 10.7f}, {{11.9f, 12.1f}},
       masque({10, 10, 2, 3}, mosaique(1, 6))},
      {"step without moving", Outil::Numero, {10, 10}, {}, etape(1, {10, 10})},
      {"text tool", Outil::Texte, {10, 10}, {{80, 80}}, std::nullopt},
      {"frame tool", Outil::Cadre, {10, 10}, {{80, 80}}, std::nullopt},
  };
  essayer(cas, 200, 100);
}

// Beside the picture (in a frame's margin) nothing shows what is drawn and no click reaches it: a
// line or a stroke is made only when a point of what it draws lies on the picture.
TEST(Gestes, LinesAndStrokesBesideThePictureAreMadeOnlyWithAPointOnIt) {
  const GesteEssaye cas[] = {
      {"rectangle in the top-left margin", Outil::Rectangle, {-29, -29}, {{-3, -4}}, std::nullopt},
      {"line in the left margin", Outil::Ligne, {-29, 340}, {{-5, 430}}, std::nullopt},
      {"pencil in the right margin", Outil::Crayon, {645, 100}, {{657, 140}, {669, 180}}, std::nullopt},
      {"highlighter under the picture", Outil::Surligneur, {10, 420}, {{300, 430}}, std::nullopt},
      {"ellipse past the corner", Outil::Ellipse, {641, 401}, {{700, 460}}, std::nullopt},
      {"rectangle around the whole picture", Outil::Rectangle, {-10, -10}, {{650, 410}}, std::nullopt},
      {"arrow from the margin onto the picture", Outil::Fleche, {-29, 20}, {{10, 20}}, fleche({-29, 20}, {10, 20})},
      {"rectangle across the corner", Outil::Rectangle, {-29, -29}, {{5, 5}},
       rectangle({-29, -29, 34, 34})},
      {"pencil along the right edge", Outil::Crayon, {640, 100}, {{640, 140}}, crayon({{640, 100}, {640, 140}})},
  };
  essayer(cas, 640, 400);
}

TEST(Gestes, AStepFollowsThePointerAndStaysInTheImage) {
  Modele m = modele({etape(4)});
  EXPECT_TRUE(glisser(m, Outil::Numero, {10, 10}, {{150, 50}, {260, -20}}));
  EXPECT_EQ(m.document.annotations.back(), etape(5, {200, 0}));
}

TEST(Gestes, MaskZonesFromTheRegionModes) {
  struct Cas {
    const char* nom;
    ModeZone mode;
    std::vector<Point> points;
    std::optional<ZoneMasque> zone;
  };
  using C = ZoneMasque::Contour;
  const Cas cas[] = {
      {"rectangle past the image", ModeZone::Rectangle, {{-5, 90.5f}, {12.2f, 130}},
       ZoneMasque{ZoneMasque::Rectangle{{0, 90, 13, 10}}}},
      {"ellipse", ModeZone::Ellipse, {{20, 20}, {10.5f, 30}}, ZoneMasque{ZoneMasque::Ellipse{{10, 20, 10, 10}}}},
      {"a straight-through point dropped", ModeZone::Lasso,
       {{0, 0}, {10, 0}, {20, 0}, {20, 20}, {0, 20}},
       ZoneMasque{C{{{0, 0}, {20, 0}, {20, 20}, {0, 20}}}}},
      {"repeats, the closing point and halves", ModeZone::MainLevee,
       {{0.4f, 0.4f}, {10.5f, 0}, {10.5f, 0.2f}, {10.5f, 20}, {0, 0.2f}},
       ZoneMasque{C{{{0, 0}, {11, 0}, {11, 20}}}}},
      {"clicked back and forth along one line", ModeZone::Lasso,
       {{0, 0}, {10, 0}, {20, 0}, {10, 0}, {0, 0}}, std::nullopt},
      {"a turn back stays", ModeZone::Lasso,
       {{0, 0}, {30, 0}, {10, 0}, {10, 20}},
       ZoneMasque{C{{{0, 0}, {30, 0}, {10, 0}, {10, 20}}}}},
      {"two points", ModeZone::Lasso, {{0, 0}, {50, 50}}, std::nullopt},
      {"outside the image", ModeZone::Lasso, {{300, 300}, {400, 300}, {400, 400}}, std::nullopt},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const Geste::Zone zone{c.points, std::nullopt, c.mode, Outil::Masque};
    EXPECT_EQ(zone_de_masque(zone, 200, 100), c.zone);
  }
}

TEST(Gestes, MosaicSeedsFollowTheCounter) {
  Modele m = modele({etape(1), etape(2)});
  StyleOutil style;
  ASSERT_TRUE(glisser(m, Outil::Masque, {0, 0}, {{10, 10}}, style));
  style.motif_masque = MotifMasque::Aplat;
  ASSERT_TRUE(glisser(m, Outil::Masque, {0, 0}, {{10, 10}}, style));
  style.motif_masque = MotifMasque::Mosaique;
  ASSERT_TRUE(glisser(m, Outil::Masque, {0, 0}, {{10, 10}}, style));
  EXPECT_EQ(m.document.annotations[2], masque({0, 0, 10, 10}, mosaique(3)));
  EXPECT_EQ(m.document.annotations[3], masque({0, 0, 10, 10}, aplat()));
  EXPECT_EQ(m.document.annotations[4], masque({0, 0, 10, 10}, mosaique(5)));
}

TEST(Gestes, SelectingAndMovingWithTheSelectTool) {
  Modele m = modele({rectangle({10, 10, 20, 20}, std::nullopt, BLANC), masque({100, 50, 20, 20}),
                     ligne({150, 10}, {190, 10})});
  // A press on nothing empties the selection and draws a marquee.
  m.selection = {0};
  EXPECT_FALSE(glisser(m, Outil::Selection, {85, 40}, {{125, 75}}));
  EXPECT_EQ(m.selection, std::vector<std::size_t>{1});

  // A press on a selected annotation moves the whole selection, in whole pixels with a mask among
  // it, as far as the line's middle reaches the picture's right edge.
  m.selection = {1, 2};
  ASSERT_TRUE(glisser(m, Outil::Selection, {110, 60}, {{120, 60}, {210.3f, 61}}));
  EXPECT_EQ(m.selection, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(m.document.annotations[1], masque({130, 51, 20, 20}));
  EXPECT_EQ(m.document.annotations[2], ligne({180, 11}, {220, 11}));
  ASSERT_TRUE(annuler(m));
  EXPECT_EQ(m.document.annotations[2], ligne({150, 10}, {190, 10}));

  // A press on an unselected annotation selects it alone.
  m.selection = {1, 2};
  ASSERT_TRUE(glisser(m, Outil::Selection, {20, 20}, {{25.5f, 20}}));
  EXPECT_EQ(m.selection, std::vector<std::size_t>{0});
  EXPECT_EQ(m.document.annotations[0], rectangle({15.5f, 10, 20, 20}, std::nullopt, BLANC));

  // Released 0.4 pixel away: nothing.
  const std::size_t pas = m.annulations.size();
  EXPECT_FALSE(glisser(m, Outil::Selection, {20, 20}, {{20.4f, 20}}));
  EXPECT_EQ(m.annulations.size(), pas);
}

// Beside the picture the canvas shows only the outlines of the selected annotations: a press there
// on a selected one moves the selection, any other does nothing. The press is tested at the point a
// gesture keeps, a tenth of a pixel: one just past a line's click zone once brought to it leaves
// the selection and the gestures as they were.
TEST(Gestes, APressBesideThePictureMovesTheSelectionOrDoesNothing) {
  // Lines left of a 100 × 100 picture; taken 8.67 pixels from their middle at most.
  const float tolerance = 6.67f;
  struct Cas {
    const char* nom;
    Point appui;
    bool deplace;
  };
  const Cas cas[] = {
      {"past the zone brought to a tenth", {-40, 58.66f}, false},
      {"on the unselected line", {-40, 20}, false},
      {"on nothing", {-40, 35}, false},
      {"on the selected line", {-40, 58.6f}, true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    Modele m = modele({ligne({-60, 50}, {-20, 50}), ligne({-60, 20}, {-20, 20})}, 100, 100);
    m.selection = {0};
    EXPECT_EQ(appui_autour_de_l_image(m, c.appui.x, c.appui.y, tolerance), c.deplace);
    EXPECT_EQ(m.selection, std::vector<std::size_t>{0});
    if (!c.deplace) {
      EXPECT_FALSE(m.geste);
      continue;
    }
    glisser_pointeur(m, c.appui.x + 10, c.appui.y);
    EXPECT_TRUE(relacher_pointeur(m, STYLE));
    EXPECT_EQ(m.document.annotations[0], ligne({-50, 50}, {-10, 50}));
  }
}

TEST(Gestes, ThePreviewWhileAGestureRuns) {
  Modele m = modele({ligne({150, 10}, {190, 10}), etape(1)});
  appui_pointeur(m, Outil::Rectangle, 10, 10, 6, STYLE);
  glisser_pointeur(m, 50, 40);
  EXPECT_EQ(document_a_rendre(m, STYLE).document.annotations.back(),
            rectangle({10, 10, 40, 30}, Trace{ROUGE, 4}, std::nullopt));
  EXPECT_EQ(m.document.annotations.size(), 2u);

  m.selection = {0};
  appui_pointeur(m, Outil::Selection, 170, 10, 6, STYLE);
  glisser_pointeur(m, 160, 20);
  const auto rendu = document_a_rendre(m, STYLE);
  EXPECT_EQ(rendu.document.annotations,
            (std::vector<Annotation>{ligne({140, 20}, {180, 20}), etape(1)}));
  EXPECT_FALSE(rendu.message);

  annuler_geste(m);
  EXPECT_EQ(document_a_rendre(m, STYLE).document, m.document);
}

TEST(Gestes, ALassoDrawnPointByPoint) {
  Modele m = modele({etape(1, {20, 20})});
  m.selection = {0};
  EXPECT_FALSE(point_de_lasso(m, Outil::Texte, 5, 5, 6, STYLE));  // no lasso with this tool
  EXPECT_FALSE(m.geste);

  EXPECT_FALSE(point_de_lasso(m, Outil::Masque, 5, 5, 6, STYLE));
  EXPECT_TRUE(m.selection.empty());
  EXPECT_TRUE(lasso_en_cours(m));
  glisser_pointeur(m, 30, 8);
  EXPECT_EQ(points_du_lasso(m), (PointsDuLasso{ModeZone::Lasso, {{5, 5}, {30, 8}}}));
  // Within the tolerance of the last point (a double click): nothing added.
  EXPECT_FALSE(point_de_lasso(m, Outil::Masque, 7, 7, 6, STYLE));
  // Near the first point with only two points: a point, not a close.
  EXPECT_FALSE(point_de_lasso(m, Outil::Masque, 40, 5, 6, STYLE));
  EXPECT_FALSE(point_de_lasso(m, Outil::Masque, 9, 4, 6, STYLE));
  ASSERT_TRUE(m.geste);
  EXPECT_EQ(points_du_lasso(m)->points.size(), 4u);  // three points and the floating one

  // Any tool's press is a lasso click while it runs; near the first point it closes.
  Modele vide = modele();
  EXPECT_FALSE(retirer_point_de_lasso(vide));
  ASSERT_TRUE(retirer_point_de_lasso(m));
  appui_pointeur(m, Outil::Ligne, 40, 40, 6, STYLE);
  EXPECT_FALSE(relacher_pointeur(m, STYLE));
  EXPECT_TRUE(lasso_en_cours(m));
  appui_pointeur(m, Outil::Ligne, 6, 6, 6, STYLE);
  EXPECT_FALSE(m.geste);
  ASSERT_EQ(m.document.annotations.size(), 2u);
  EXPECT_EQ(m.document.annotations[1],
            masque_contour({{5, 5}, {40, 5}, {40, 40}}, mosaique(2)));
}

// The editor never makes a document that reading would refuse: strokes and outlines stop at
// their caps, the cap met is noted, and what is added passes every check.
TEST(Gestes, StrokesAndOutlinesStopAtTheirCaps) {
  const auto zigzag = [](std::size_t n) {
    std::vector<Point> points;
    for (std::size_t i = 0; i < n; ++i) points.push_back({static_cast<float>(i % 150) + 20, i % 300 < 150 ? 20.0f : 60.0f});
    return points;
  };
  const auto points_de = [](const Annotation& a) {
    if (const auto* c = std::get_if<Annotation::Crayon>(&a.variante)) return c->points.size();
    if (const auto* s = std::get_if<Annotation::Surligneur>(&a.variante)) return s->points.size();
    return std::get<coeur::ZoneMasque::Contour>(std::get<Annotation::Masque>(a.variante).zone.variante).sommets.size();
  };
  // Strokes already there leave room for 25 points.
  std::vector<Annotation> pleins(coeur::POINTS_MAX / coeur::POINTS_PAR_TRAIT_MAX - 1,
                                 crayon(std::vector<Point>(coeur::POINTS_PAR_TRAIT_MAX, Point{1, 1})));
  pleins.push_back(crayon(std::vector<Point>(coeur::POINTS_PAR_TRAIT_MAX - 25, Point{1, 1})));
  struct Cas {
    const char* nom;
    std::vector<Annotation> avant;
    Outil outil;
    ModeZone mode;
    std::size_t points;  // in the annotation added
    std::optional<Plafond> plafond;
  };
  const Cas cas[] = {
      {"pencil below its cap", {}, Outil::Crayon, ModeZone::Rectangle, 1000, std::nullopt},
      {"pencil past its cap", {}, Outil::Crayon, ModeZone::Rectangle, coeur::POINTS_PAR_TRAIT_MAX, Plafond::PointsDuTrait},
      {"highlighter past what the document leaves", pleins, Outil::Surligneur, ModeZone::Rectangle, 25,
       Plafond::PointsDuDocument},
      {"freehand mask past its cap", {}, Outil::Masque, ModeZone::MainLevee, 0, Plafond::PointsDuTrait},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    StyleOutil style = STYLE;
    style.zone_masque = c.mode;
    Modele m = modele(c.avant, 400, 100);
    ASSERT_TRUE(glisser(m, c.outil, {20, 20}, zigzag(c.plafond ? coeur::POINTS_PAR_TRAIT_MAX + 50 : c.points), style));
    EXPECT_EQ(m.plafond_atteint, c.plafond);
    ASSERT_EQ(m.document.annotations.size(), c.avant.size() + 1);
    if (c.points != 0) {
      EXPECT_EQ(points_de(m.document.annotations.back()), c.points);
    }
    EXPECT_TRUE(coeur::valider_document(m.document).has_value());
    EXPECT_TRUE(coeur::lire_document(coeur::ecrire_document(m.document)).has_value());
  }
  // A lasso drawn click by click stops the same way.
  Modele m = modele(pleins, 400, 100);
  for (int i = 0; i < 30; ++i) point_de_lasso(m, Outil::Masque, 20.0f + 10 * static_cast<float>(i % 2), 20.0f + 2 * static_cast<float>(i), 6, STYLE);
  EXPECT_EQ(points_du_lasso(m)->points.size(), 26u);  // 25 points and the floating one
  EXPECT_EQ(m.plafond_atteint, Plafond::PointsDuDocument);
}

TEST(Gestes, LassoEndings) {
  // Backspace on a lasso of one point ends it.
  Modele m = modele();
  point_de_lasso(m, Outil::Selection, 5, 5, 6, STYLE);
  EXPECT_TRUE(retirer_point_de_lasso(m));
  EXPECT_FALSE(m.geste);

  // Closing a Select lasso selects what it encloses.
  m = modele({etape(1, {20, 20}, 10), etape(2, {150, 50}, 10)});
  for (Point p : {Point{0, 0}, Point{60, 0}, Point{60, 60}, Point{0, 60}})
    point_de_lasso(m, Outil::Selection, p.x, p.y, 6, STYLE);
  EXPECT_FALSE(fermer_lasso(m, STYLE));
  EXPECT_EQ(m.selection, std::vector<std::size_t>{0});
  EXPECT_FALSE(fermer_lasso(m, STYLE));

  // A press in lasso mode starts a lasso; its release keeps the floating point.
  StyleOutil lasso = STYLE;
  lasso.zone_masque = ModeZone::Lasso;
  appui_pointeur(m, Outil::Masque, 10, 10, 6, lasso);
  glisser_pointeur(m, 10.5f, 10);
  relacher_pointeur(m, lasso);
  EXPECT_EQ(points_du_lasso(m), (PointsDuLasso{ModeZone::Lasso, {{10, 10}, {10.5f, 10}}}));
  appui_pointeur(m, Outil::Masque, 50, 10, 6, lasso);
  glisser_pointeur(m, 50, 40);
  relacher_pointeur(m, lasso);
  EXPECT_EQ(points_du_lasso(m)->points,
            (std::vector<Point>{{10, 10}, {50, 10}, {50, 40}, {50, 40}}));
  EXPECT_TRUE(fermer_lasso(m, lasso));
  EXPECT_EQ(m.document.annotations.back(), masque_contour({{10, 10}, {50, 10}, {50, 40}}, mosaique(3)));
}

TEST(Gestes, FreehandAndMarqueeRegions) {
  Modele m = modele();
  StyleOutil style = STYLE;
  style.zone_selection = ModeZone::MainLevee;
  appui_pointeur(m, Outil::Selection, 0, 0, 6, style);
  glisser_pointeur(m, 0.5f, 0.5f);
  glisser_pointeur(m, 40, 0);
  EXPECT_EQ(points_du_lasso(m), (PointsDuLasso{ModeZone::MainLevee, {{0, 0}, {40, 0}}}));
  style.zone_selection = ModeZone::Ellipse;
  appui_pointeur(m, Outil::Selection, 5, 5, 6, style);
  glisser_pointeur(m, 30, 8);
  glisser_pointeur(m, 40, 9);
  EXPECT_EQ(points_du_lasso(m), (PointsDuLasso{ModeZone::Ellipse, {{5, 5}, {40, 9}}}));
  appui_pointeur(m, Outil::Crayon, 5, 5, 6, style);
  EXPECT_EQ(points_du_lasso(m), std::nullopt);
}

TEST(Gestes, TheDocumentWhileATextIsTyped) {
  Modele m = modele({texte({10, 10}, "Un"), etape(1), ligne({0, 0}, {50, 50})});
  editer_texte(m, 0);
  m.texte_en_cours->texte = "Deux";
  auto rendu = document_a_rendre(m, STYLE);
  EXPECT_EQ(rendu.document.annotations,
            (std::vector<Annotation>{etape(1), ligne({0, 0}, {50, 50}),
                                     texte({10, 10}, "Deux", 24, ROUGE, Trace{BLANC, 1.9f})}));
  EXPECT_FALSE(rendu.message);

  m.texte_en_cours->texte = " ";
  rendu = document_a_rendre(m, STYLE);
  EXPECT_EQ(rendu.document.annotations,
            (std::vector<Annotation>{etape(1), ligne({0, 0}, {50, 50})}));
  EXPECT_FALSE(rendu.message);

  m.texte_en_cours->texte = "a\x02";
  rendu = document_a_rendre(m, STYLE);
  EXPECT_EQ(rendu.document.annotations,
            (std::vector<Annotation>{etape(1), ligne({0, 0}, {50, 50})}));
  ASSERT_TRUE(rendu.message);
  EXPECT_NE(rendu.message->find("U+0002"), std::string::npos);
  EXPECT_EQ(rendu.message->find("annotation n°"), std::string::npos);

  // A new text is added on top of the rest.
  m.texte_en_cours = TexteEnCours{{CibleDuTexte::Nouveau{}}, "Trois", {1, 2}, 24, ROUGE};
  rendu = document_a_rendre(m, STYLE);
  EXPECT_EQ(rendu.document.annotations.size(), 4u);
  EXPECT_EQ(rendu.document.annotations.back(), texte({1, 2}, "Trois", 24, ROUGE, Trace{BLANC, 1.9f}));
}

// One session through every way of changing the document, undone to the start and redone to
// the end, each state coming back exactly.
TEST(Gestes, UndoAndRedoThroughASessionOfEdits) {
  Modele m = modele({etape(1)});
  std::vector<Instantane> etats{instantane(m)};
  const auto garder = [&](bool change) {
    ASSERT_TRUE(change);
    etats.push_back(instantane(m));
  };
  garder(glisser(m, Outil::Ligne, {10, 10}, {{60, 10}}));
  garder(glisser(m, Outil::Masque, {20, 20}, {{40, 40}}));
  m.selection = {1, 2};
  garder(glisser(m, Outil::Selection, {30, 30}, {{35, 30}}));
  garder(changer_couleur(m, BLEU));
  m.texte_en_cours = TexteEnCours{{CibleDuTexte::Nouveau{}}, "Note", {5, 60}, 24, ROUGE};
  garder(valider_texte(m).value());
  editer_texte(m, 3);
  m.texte_en_cours->texte.clear();
  garder(valider_texte(m).value());
  garder(ajouter_etape(m, 100, 50, STYLE));
  garder(changer_cadre(m, coeur::Cadre{{coeur::Bord::Arrondi{8}}, {}, {}, 0, BLANC}));
  m.selection = {0};
  garder(supprimer_selection(m));

  for (std::size_t i = etats.size() - 1; i-- > 0;) {
    ASSERT_TRUE(annuler(m));
    EXPECT_EQ(m.document.annotations, etats[i].annotations) << "undo to state " << i;
    EXPECT_EQ(m.document.cadre, etats[i].cadre) << "undo to state " << i;
  }
  EXPECT_FALSE(annuler(m));
  for (std::size_t i = 1; i < etats.size(); ++i) {
    ASSERT_TRUE(retablir(m));
    EXPECT_EQ(m.document.annotations, etats[i].annotations) << "redo to state " << i;
    EXPECT_EQ(m.document.cadre, etats[i].cadre) << "redo to state " << i;
  }
  EXPECT_FALSE(retablir(m));
}

}  // namespace
