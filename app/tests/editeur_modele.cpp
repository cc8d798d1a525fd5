// The editing model: sizes of the style, undo and redo with their bound, the setters over the
// selection, removals that keep every index the model holds valid.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "annotations_de_test.hpp"
#include "editeur/modele.hpp"
#include "editeur/saisie_de_texte.hpp"

using namespace kestrani;
using namespace essai;

namespace {

// Builds a style with only the size factor and the calibre set; every other field keeps its
// default.
StyleOutil style(float facteur, Calibre calibre = Calibre::Moyen) {
  StyleOutil s;
  s.facteur_taille = facteur;
  s.calibre = calibre;
  return s;
}

TEST(Modele, StyleSizesFollowTheFactorToATenth) {
  struct Cas {
    float facteur;
    Calibre calibre;
    Dimension dimension;
    float taille;
  };
  // Each row gives a size equal to the factor times a base for its calibre and dimension, kept to
  // a tenth. For Moyen, a stroke has base 4 (1.5 → 6) and a step has base 30 (1.5 → 45). A factor
  // of 0.1 is raised to 0.25, giving a stroke of 1 and a step of 7.5. A NaN factor gives the same
  // stroke as that floor.
  const Cas cas[] = {
      {1.0f, Calibre::Moyen, Dimension::Trait, 4.0f},
      {1.5f, Calibre::Moyen, Dimension::Trait, 6.0f},
      {1.5f, Calibre::Moyen, Dimension::Etape, 45.0f},
      {0.1f, Calibre::Moyen, Dimension::Trait, 1.0f},   // raised to 0.25
      {0.1f, Calibre::Moyen, Dimension::Etape, 7.5f},
      {1.25f, Calibre::Petit, Dimension::Surligneur, 15.0f},
      {1.33f, Calibre::Grand, Dimension::Texte, 47.9f}, // 47.88 kept to a tenth
      {1.0f, Calibre::Grand, Dimension::GrainPixelisation, 18.0f},
      {std::nanf(""), Calibre::Moyen, Dimension::Trait, 1.0f},
  };
  for (const Cas& c : cas) {
    // The trace shows the factor and the dimension as its integer value, so a failing row can be
    // told apart.
    SCOPED_TRACE(testing::Message() << c.facteur << " / row " << static_cast<int>(c.dimension));
    EXPECT_FLOAT_EQ(taille_du_style(style(c.facteur, c.calibre), c.dimension), c.taille);
  }
}

TEST(Modele, GrainsAreWholeWithTheirFloors) {
  // At factor 1 and Moyen, the mosaic grain is 6 and the pixelisation grain is 12. Petit at 1.25
  // gives exactly 5. Grand at 1.1 gives 11. Sizes below the floors are raised: 2 for the mosaic, 4
  // for pixelisation.
  EXPECT_EQ(grain_mosaique(style(1.0f)), 6u);
  EXPECT_EQ(grain_pixelisation(style(1.0f)), 12u);
  EXPECT_EQ(grain_mosaique(style(1.25f, Calibre::Petit)), 5u);  // 5.0
  EXPECT_EQ(grain_mosaique(style(0.1f, Calibre::Petit)), 2u);   // 1 raised to 2
  EXPECT_EQ(grain_pixelisation(style(0.1f, Calibre::Petit)), 4u);  // 2 raised to 4
  EXPECT_EQ(grain_mosaique(style(1.1f, Calibre::Grand)), 11u);
}

TEST(Modele, ContrastingOutlineOfAText) {
  // The outline takes the colour that contrasts with the text. Yellow gets black; red, and the mid
  // grey 150 below, get white. Its width follows the text size: 1.9 at 24, 2.9 at 36, and never
  // under 1 pixel, as at size 10.
  EXPECT_EQ(contour_contrastant(JAUNE, 24), (Trace{NOIR, 1.9f}));
  EXPECT_EQ(contour_contrastant(ROUGE, 24), (Trace{BLANC, 1.9f}));
  EXPECT_EQ(contour_contrastant(BLANC, 10), (Trace{NOIR, 1.0f}));  // at least one pixel
  EXPECT_EQ(contour_contrastant(Couleur{150, 150, 150, 255}, 36), (Trace{BLANC, 2.9f}));
}

TEST(Modele, ANewModel) {
  const Modele m = modele({ligne({0, 0}, {10, 10}), etape(1), masque({0, 0, 5, 5})});
  EXPECT_EQ(m.compteur_masques, 4u);
  EXPECT_TRUE(m.annulations.empty());
  EXPECT_TRUE(m.retablissements.empty());
  EXPECT_TRUE(m.selection.empty());
  EXPECT_FALSE(m.geste);
  EXPECT_FALSE(m.texte_en_cours);
  EXPECT_FALSE(m.numero_suivant);
  // A fresh model compares equal to its saved copy, so it does not read as modified.
  EXPECT_FALSE(modele_modifie(m));
}

TEST(Modele, TheHistoryKeepsTheLast500Steps) {
  Modele m = modele();
  // There are 501 additions, but the undo stack holds at most ANNULATIONS_MAX (500), so the oldest
  // step is dropped.
  for (int i = 0; i < 501; ++i)
    ASSERT_TRUE(ajouter_annotation(m, ligne({0, 0}, {static_cast<float>(i), 5})));
  EXPECT_EQ(m.annulations.size(), ANNULATIONS_MAX);
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(annuler(m));
  // The first change could not be kept: its line stays.
  ASSERT_EQ(m.document.annotations.size(), 1u);
  // The first line added had its end at x = 0, and no undo reaches it.
  EXPECT_EQ(m.document.annotations[0], ligne({0, 0}, {0, 5}));
  EXPECT_FALSE(annuler(m));
  // Every undone step lands on the redo stack, and redoing all 500 moves them back.
  EXPECT_EQ(m.retablissements.size(), 500u);
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(retablir(m));
  EXPECT_EQ(m.document.annotations.size(), 501u);
  EXPECT_EQ(m.annulations.size(), 500u);
  EXPECT_FALSE(retablir(m));
}

TEST(Modele, ANewChangeAfterUndoEmptiesTheRedoStack) {
  Modele m = modele();
  ajouter_annotation(m, ligne({0, 0}, {10, 0}));
  ajouter_annotation(m, ligne({0, 0}, {20, 0}));
  ASSERT_TRUE(annuler(m));
  ASSERT_EQ(m.retablissements.size(), 1u);
  // Any new change after an undo empties the redo stack.
  ajouter_annotation(m, ligne({0, 0}, {30, 0}));
  EXPECT_TRUE(m.retablissements.empty());
  EXPECT_FALSE(retablir(m));
}

TEST(Modele, AnUnchangedStateRecordsNothingAndKeepsTheRedoStack) {
  Modele m = modele({ligne({0, 0}, {10, 0})});
  ajouter_annotation(m, etape(1));
  annuler(m);
  ASSERT_EQ(m.retablissements.size(), 1u);
  // The next step's number is not part of a state.
  Instantane avant = instantane(m);
  // Only numero_suivant differs from the snapshot. enregistrer_annulation sees no change, returns
  // false, and leaves both stacks as they were.
  m.numero_suivant = 7;
  EXPECT_FALSE(enregistrer_annulation(m, avant));
  EXPECT_EQ(m.retablissements.size(), 1u);
  EXPECT_TRUE(m.annulations.empty());
}

TEST(Modele, ANaNCoordinateMakesStatesUnequal) {
  // NaN never compares equal, even to itself. A state holding NaN therefore differs from its own
  // snapshot: the model reads as modified, and recording that same snapshot still records a step.
  Modele m = modele({ligne({0, 0}, {std::nanf(""), 0})});
  EXPECT_TRUE(modele_modifie(m));
  EXPECT_TRUE(enregistrer_annulation(m, instantane(m)));
}

TEST(Modele, UndoingBackToTheSavedStateIsUnmodified) {
  Modele m = modele({ligne({0, 0}, {10, 0})});
  ajouter_annotation(m, etape(1));
  EXPECT_TRUE(modele_modifie(m));
  // Modified means "differs from the copy marked as saved". Undoing away from that copy makes the
  // model modified again, and redoing back makes it unmodified.
  marquer_enregistre(m);
  EXPECT_FALSE(modele_modifie(m));
  annuler(m);
  EXPECT_TRUE(modele_modifie(m));
  retablir(m);
  EXPECT_FALSE(modele_modifie(m));
  // Changing the frame counts as a change just as much as changing an annotation.
  changer_cadre(m, coeur::Cadre{});
  EXPECT_TRUE(modele_modifie(m));
}

// Every kind of change, undone and redone: the state before and after come back exactly, and the
// next step's number travels with them.
TEST(Modele, UndoAndRedoThroughEveryKindOfChange) {
  struct Cas {
    const char* nom;
    std::vector<std::size_t> selection;
    std::function<bool(Modele&)> changer;
  };
  StyleOutil grand = style(1.0f, Calibre::Grand);
  grand.motif_masque = MotifMasque::Pixelisation;
  grand.forme_etape = coeur::FormeEtape::carre;
  // Every case starts from the same four annotations: 0 a line, 1 an outlined text, 2 a mosaic
  // mask, 3 a step. Its selection is set before the change runs.
  const Cas cas[] = {
      {"add", {}, [](Modele& m) { return ajouter_annotation(m, etape(9)); }},
      {"delete", {0, 2}, [](Modele& m) { return supprimer_selection(m); }},
      {"colour", {0, 1, 2, 3}, [](Modele& m) { return changer_couleur(m, BLEU); }},
      {"size", {0, 1, 2, 3}, [&](Modele& m) { return changer_taille(m, grand); }},
      {"pattern", {2}, [&](Modele& m) { return changer_motif_masque(m, grand); }},
      {"step shape", {3}, [&](Modele& m) { return changer_forme_etape(m, grand); }},
      {"step number", {3}, [](Modele& m) { return changer_numero_etape(m, 12); }},
      {"frame", {}, [](Modele& m) { return changer_cadre(m, coeur::Cadre{{}, {}, {}, 8, BLANC}); }},
      {"no frame", {}, [](Modele& m) { return changer_cadre(m, std::nullopt); }},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    Modele m = modele({ligne({0, 0}, {10, 0}), texte({5, 5}, "Bonjour", 24, ROUGE, Trace{BLANC, 1.9f}),
                       masque({10, 10, 20, 20}, mosaique(3)), etape(4)});
    // A frame and a chosen next number are set so the check can show that undo and redo carry both
    // of them.
    m.document.cadre = coeur::Cadre{};
    m.numero_suivant = 6;
    m.selection = c.selection;
    const Instantane avant = instantane(m);
    ASSERT_TRUE(c.changer(m));
    const Instantane apres = instantane(m);
    ASSERT_EQ(m.annulations.size(), 1u);

    ASSERT_TRUE(annuler(m));
    EXPECT_EQ(m.document.annotations, avant.annotations);
    EXPECT_EQ(m.document.cadre, avant.cadre);
    EXPECT_EQ(m.numero_suivant, avant.numero_suivant);
    // An undo leaves nothing selected, whatever the selection was before.
    EXPECT_TRUE(m.selection.empty());

    ASSERT_TRUE(retablir(m));
    EXPECT_EQ(m.document.annotations, apres.annotations);
    EXPECT_EQ(m.document.cadre, apres.cadre);
    EXPECT_EQ(m.numero_suivant, apres.numero_suivant);
  }
}

TEST(Modele, AddingAStepGoesBackToAutomaticNumbersAndAMaskAdvancesTheSeed) {
  Modele m = modele({ligne({0, 0}, {10, 0})});
  m.numero_suivant = 5;
  ajouter_annotation(m, ligne({0, 0}, {20, 0}));
  // Adding something other than a step keeps the chosen next number.
  EXPECT_EQ(m.numero_suivant, 5u);
  ajouter_annotation(m, etape(5));
  // Adding a step clears the chosen number, which goes back to automatic numbering.
  EXPECT_FALSE(m.numero_suivant);
  ajouter_annotation(m, masque({0, 0, 5, 5}, aplat()));
  ajouter_annotation(m, masque({0, 0, 5, 5}, pixelisation()));
  EXPECT_EQ(m.compteur_masques, 4u);
  annuler(m);
  // Undoing a mask leaves the counter where it is, so that pattern number is not handed out again.
  EXPECT_EQ(m.compteur_masques, 4u);  // an undone mask keeps its pattern number used
  m.compteur_masques = 0xFFFFFFFF;
  ajouter_annotation(m, masque({0, 0, 5, 5}, mosaique(0xFFFFFFFF)));
  // The counter is unsigned: past 0xFFFFFFFF it wraps to 0.
  EXPECT_EQ(m.compteur_masques, 0u);
}

// A document holding all the annotations it may takes no more, by a gesture, a step or a text,
// and nothing is recorded.
TEST(Modele, AtTheAnnotationCapNothingIsAdded) {
  // The document is filled to coeur::ANNOTATIONS_MAX identical arrows.
  Modele m = modele(std::vector<Annotation>(coeur::ANNOTATIONS_MAX, fleche({1, 1}, {9, 9})));
  EXPECT_FALSE(ajouter_annotation(m, etape(1, {5, 5})));
  // A refusal at the cap is reported through plafond_atteint, not only through the false return
  // value.
  EXPECT_EQ(m.plafond_atteint, Plafond::Annotations);
  EXPECT_EQ(m.document.annotations.size(), coeur::ANNOTATIONS_MAX);
  EXPECT_TRUE(m.annulations.empty());
  // Below the cap, an annotation comes in.
  m.document.annotations.pop_back();
  // The test clears the flag itself before the next attempt.
  m.plafond_atteint.reset();
  EXPECT_TRUE(ajouter_annotation(m, etape(1, {5, 5})));
  EXPECT_FALSE(m.plafond_atteint);
  // A text is checked with the whole document, and refused with the count.
  clic_outil_texte(m, 50, 50, StyleOutil{}, 6);
  m.texte_en_cours->texte = "de trop";
  auto r = valider_texte(m);
  ASSERT_FALSE(r.has_value());
  // Committing the text would bring the document to one annotation over the cap. The refusal comes
  // from validating the whole document, and its message gives both counts.
  EXPECT_EQ(r.error(), "document invalide : 10001 annotations, plus que les 10000 qu'un document peut porter");
  EXPECT_EQ(m.document.annotations.size(), coeur::ANNOTATIONS_MAX);
}

TEST(Modele, DeletingTheSelection) {
  Modele m = modele({etape(1), etape(2), etape(3), etape(4), etape(5)});
  // With an empty selection, deleting removes nothing and records nothing.
  EXPECT_FALSE(supprimer_selection(m));
  EXPECT_TRUE(m.annulations.empty());

  m.selection = {1, 3};
  ASSERT_TRUE(supprimer_selection(m));
  EXPECT_TRUE(m.selection.empty());
  // Indices 1 and 3 name the second and fourth steps, so steps 1, 3 and 5 remain.
  EXPECT_EQ(m.document.annotations,
            (std::vector<coeur::Annotation>{etape(1), etape(3), etape(5)}));
  ASSERT_TRUE(annuler(m));
  EXPECT_EQ(m.document.annotations.size(), 5u);
}

TEST(Modele, ChoosingAnAnnotation) {
  Modele m = modele({etape(1), etape(2)});
  choisir_annotation(m, 1);
  EXPECT_EQ(m.selection, std::vector<std::size_t>{1});
  choisir_annotation(m, 2);
  // An index past the end clears the selection instead of selecting it.
  EXPECT_TRUE(m.selection.empty());
  m.selection = {0, 1};
  choisir_annotation(m, std::nullopt);
  EXPECT_TRUE(m.selection.empty());
}

TEST(Modele, ColourSetter) {
  const auto sans_trace = rectangle({0, 0, 10, 10}, std::nullopt, BLANC);
  Modele m = modele({ligne({0, 0}, {10, 0}, 4, BLEU), sans_trace, masque({0, 0, 5, 5}),
                     texte({0, 0}, "a", 24, ROUGE, Trace{BLANC, 1.9f}), texte({0, 0}, "b"),
                     etape(1), ellipse({0, 0, 9, 9}, Trace{ROUGE, 4}, BLANC)});
  // With nothing selected, the colour setter returns false.
  EXPECT_FALSE(changer_couleur(m, JAUNE));  // nothing selected

  m.selection = {0};
  EXPECT_FALSE(changer_couleur(m, BLEU));  // already that colour
  m.selection = {1, 2};
  // An outline-free rectangle (fill only) and a mask have no stroke colour to change, so nothing
  // happens and no step is recorded.
  EXPECT_FALSE(changer_couleur(m, JAUNE));  // a fill and a mask keep their colours
  EXPECT_TRUE(m.annulations.empty());

  m.selection = {0, 1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(changer_couleur(m, JAUNE));
  EXPECT_EQ(m.annulations.size(), 1u);
  const auto& a = m.document.annotations;
  EXPECT_EQ(a[0], ligne({0, 0}, {10, 0}, 4, JAUNE));
  EXPECT_EQ(a[1], sans_trace);
  EXPECT_EQ(a[2], masque({0, 0, 5, 5}));
  // A text that has an outline gets its outline recomputed to contrast with the new colour. The
  // other text had no outline and gains none.
  EXPECT_EQ(a[3], texte({0, 0}, "a", 24, JAUNE, Trace{NOIR, 1.9f}));  // light: dark outline
  EXPECT_EQ(a[4], texte({0, 0}, "b", 24, JAUNE));                      // no outline added
  // etape(1) has its centre at 50,50, size 30 and a circle shape, so only its colour differs here.
  EXPECT_EQ(a[5], etape(1, {50, 50}, 30, coeur::FormeEtape::cercle, JAUNE));
  // Only the ellipse's stroke changes colour; its white fill stays.
  EXPECT_EQ(a[6], ellipse({0, 0, 9, 9}, Trace{JAUNE, 4}, BLANC));

  ASSERT_TRUE(changer_couleur(m, NOIR));
  // Switching the text to black turns its outline back to white.
  EXPECT_EQ(std::get<Annotation::Texte>(a[3].variante).contour, (Trace{BLANC, 1.9f}));
}

TEST(Modele, SizeSetter) {
  Modele m = modele({ligne({0, 0}, {10, 0}), fleche({0, 0}, {10, 0}),
                     crayon({{0, 0}, {5, 5}}), surligneur({{0, 0}, {5, 5}}),
                     rectangle({0, 0, 10, 10}), rectangle({0, 0, 10, 10}, std::nullopt, BLANC),
                     masque({0, 0, 5, 5}, mosaique(7, 6)), masque({0, 0, 5, 5}, pixelisation(12)),
                     masque({0, 0, 5, 5}, aplat()),
                     texte({0, 0}, "a", 24, ROUGE, Trace{BLANC, 1.9f}), etape(1)});
  for (std::size_t i = 0; i < m.document.annotations.size(); ++i) m.selection.push_back(i);
  // At factor 1.5 Moyen, strokes go from 4 to 6, the highlighter to 30, the text from 24 to 36
  // with a 2.9 outline, and the step to 45. Mask grains scale too: mosaic 6 → 9 and pixelisation
  // 12 → 18. The fill-only rectangle and the flat mask have no size to change.
  ASSERT_TRUE(changer_taille(m, style(1.5f)));
  const auto& a = m.document.annotations;
  EXPECT_EQ(a[0], ligne({0, 0}, {10, 0}, 6));
  EXPECT_EQ(a[1], fleche({0, 0}, {10, 0}, 6));
  EXPECT_EQ(a[2], crayon({{0, 0}, {5, 5}}, 6));
  EXPECT_EQ(a[3], surligneur({{0, 0}, {5, 5}}, 30));
  EXPECT_EQ(a[4], rectangle({0, 0, 10, 10}, Trace{ROUGE, 6}));
  EXPECT_EQ(a[5], rectangle({0, 0, 10, 10}, std::nullopt, BLANC));
  EXPECT_EQ(a[6], masque({0, 0, 5, 5}, mosaique(7, 9)));  // pattern number and colour kept
  EXPECT_EQ(a[7], masque({0, 0, 5, 5}, pixelisation(18)));
  EXPECT_EQ(a[8], masque({0, 0, 5, 5}, aplat()));
  EXPECT_EQ(a[9], texte({0, 0}, "a", 36, ROUGE, Trace{BLANC, 2.9f}));
  EXPECT_EQ(a[10], etape(1, {50, 50}, 45));

  // When the sizes already match the style, the setter returns false and records nothing.
  EXPECT_FALSE(changer_taille(m, style(1.5f)));  // already those sizes
  ASSERT_TRUE(changer_taille(m, style(0.1f)));
  // Factor 0.1 is raised to 0.25: the pencil stroke becomes 1.0 and the step 7.5.
  EXPECT_EQ(a[2], crayon({{0, 0}, {5, 5}}, 1.0f));
  EXPECT_EQ(a[10], etape(1, {50, 50}, 7.5f));
}

TEST(Modele, MaskPatternSetter) {
  Modele m = modele({masque({0, 0, 5, 5}, aplat()), masque_ellipse({0, 0, 5, 5}, mosaique(9, 4)),
                     etape(1)});
  m.selection = {0, 1, 2};
  StyleOutil s = style(1.0f);
  s.motif_masque = MotifMasque::Mosaique;
  ASSERT_TRUE(changer_motif_masque(m, s));
  // The flat mask becomes a mosaic with pattern number 1. The elliptic mosaic keeps its pattern
  // number 9 and its shape, but takes the style's grain of 6. The step is not a mask and stays as
  // it was.
  EXPECT_EQ(m.document.annotations[0], masque({0, 0, 5, 5}, mosaique(1, 6)));
  EXPECT_EQ(m.document.annotations[1], masque_ellipse({0, 0, 5, 5}, mosaique(9, 6)));
  EXPECT_EQ(m.document.annotations[2], etape(1));

  s.motif_masque = MotifMasque::Pixelisation;
  ASSERT_TRUE(changer_motif_masque(m, s));
  // Pixelisation at factor 1 and Moyen uses grain 12.
  EXPECT_EQ(m.document.annotations[1], masque_ellipse({0, 0, 5, 5}, pixelisation(12)));
  s.motif_masque = MotifMasque::Aplat;
  ASSERT_TRUE(changer_motif_masque(m, s));
  EXPECT_EQ(m.document.annotations[0], masque({0, 0, 5, 5}, aplat()));
  // Both masks are already flat, so the setter returns false.
  EXPECT_FALSE(changer_motif_masque(m, s));
}

TEST(Modele, StepSetters) {
  Modele m = modele({etape(1), etape(2), ligne({0, 0}, {10, 0})});
  StyleOutil s;
  s.forme_etape = coeur::FormeEtape::carre;
  m.selection = {0, 2};
  // The line in the selection is skipped; the setter succeeds because the step changed.
  ASSERT_TRUE(changer_forme_etape(m, s));
  EXPECT_EQ(std::get<Annotation::Etape>(m.document.annotations[0].variante).forme,
            coeur::FormeEtape::carre);
  EXPECT_EQ(std::get<Annotation::Etape>(m.document.annotations[1].variante).forme,
            coeur::FormeEtape::cercle);

  // The number setter needs exactly one selected annotation, and it must be a step with a
  // different number.
  EXPECT_FALSE(changer_numero_etape(m, 7));  // two selected
  m.selection = {2};
  EXPECT_FALSE(changer_numero_etape(m, 7));  // not a step
  m.selection = {1};
  EXPECT_FALSE(changer_numero_etape(m, 2));  // already that number
  ASSERT_TRUE(changer_numero_etape(m, 7));
  EXPECT_EQ(m.document.annotations[1], etape(7));
}

TEST(Modele, FrameSetter) {
  Modele m = modele();
  // Going from no frame to no frame is no change.
  EXPECT_FALSE(changer_cadre(m, std::nullopt));
  const coeur::Cadre cadre{{coeur::Bord::Arrondi{10}}, {}, {}, 0, BLANC};
  ASSERT_TRUE(changer_cadre(m, cadre));
  EXPECT_FALSE(changer_cadre(m, cadre));
  EXPECT_EQ(m.annulations.size(), 1u);
  EXPECT_EQ(m.document.cadre, cadre);
}

TEST(Modele, UndoEndsAGestureAndATextWithoutCommittingThem) {
  Modele m = modele({ligne({0, 0}, {10, 0})});
  ajouter_annotation(m, etape(1));
  m.selection = {0};
  // A lasso gesture and a new text are both in progress when undo runs.
  m.geste = Geste{Geste::Zone{{{1, 1}, {50, 1}, {50, 50}}, Point{20, 20}, ModeZone::Lasso,
                              Outil::Masque}};
  m.texte_en_cours = TexteEnCours{{CibleDuTexte::Nouveau{}}, "Bonjour", {5, 5}, 24, ROUGE};
  // Undo drops the gesture and the text without adding either of them. Only the added step is
  // undone, leaving the single line.
  ASSERT_TRUE(annuler(m));
  EXPECT_FALSE(m.geste);
  EXPECT_FALSE(m.texte_en_cours);
  EXPECT_TRUE(m.selection.empty());
  EXPECT_EQ(m.document.annotations.size(), 1u);

  m.texte_en_cours = TexteEnCours{{CibleDuTexte::Existant{0}}, "x", {5, 5}, 24, ROUGE};
  // Redo drops a text in progress in the same way before it restores the step.
  ASSERT_TRUE(retablir(m));
  EXPECT_FALSE(m.texte_en_cours);
  EXPECT_EQ(m.document.annotations.size(), 2u);
}

// After a removal every index the model holds names the same annotation as before, or is gone
// with it.
TEST(Modele, RemovalKeepsTheModelsIndicesValid) {
  Modele m = modele({etape(0), etape(1), etape(2), etape(3), etape(4), etape(5)});
  m.selection = {1, 3, 5};
  // A move holds the indices it moves together with copies of those annotations as they were.
  m.geste = Geste{Geste::Deplacement{{1, 3, 5}, {etape(1), etape(3), etape(5)}, {0, 0}, {4, 4}}};
  m.texte_en_cours = TexteEnCours{{CibleDuTexte::Existant{4}}, "x", {5, 5}, 24, ROUGE};

  // Duplicates are ignored and out-of-range indices skipped, so only annotations 0 and 3 are
  // removed.
  const std::size_t retires[] = {3, 0, 3, 40};  // out of order, repeated, out of range
  retirer_annotations(m, retires);
  EXPECT_EQ(m.document.annotations,
            (std::vector<coeur::Annotation>{etape(1), etape(2), etape(4), etape(5)}));
  // From selection {1, 3, 5}, index 3 is gone. Index 1 becomes 0, and 5 becomes 3 because two
  // removed indices lie before it. The text's target 4 becomes 2 in the same way.
  EXPECT_EQ(m.selection, (std::vector<std::size_t>{0, 3}));
  const auto& d = std::get<Geste::Deplacement>(m.geste->variante);
  EXPECT_EQ(d.indices, (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(d.originaux, (std::vector<coeur::Annotation>{etape(1), etape(5)}));
  EXPECT_EQ(m.texte_en_cours->cible.existant(), 2u);

  // The edited text removed: the text becomes a new one; a move left with nothing ends.
  const std::size_t encore[] = {0, 2, 3};
  // Indices 0, 2 and 3 are removed, leaving only the former index 1. The selection and the move
  // lose both of their entries, and the text's target 2 is among those removed.
  retirer_annotations(m, encore);
  EXPECT_EQ(m.document.annotations, std::vector<coeur::Annotation>{etape(2)});
  EXPECT_TRUE(m.selection.empty());
  EXPECT_FALSE(m.geste);
  EXPECT_EQ(m.texte_en_cours->cible, CibleDuTexte{CibleDuTexte::Nouveau{}});
}

}  // namespace
