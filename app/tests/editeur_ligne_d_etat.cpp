// The editor's status line: its texts in both languages and the sharing of its width.
#include <gtest/gtest.h>

#include "annotations_de_test.hpp"
#include "editeur/ligne_d_etat.hpp"
#include "langue.hpp"

using namespace kestrani;

namespace {

// Each call to textes_de_l_etat takes its texts as an argument, so these two helpers let one model
// be checked in English and in French side by side.
const Textes& en() { return textes_de(Langue::Anglais); }
const Textes& fr() { return textes_de(Langue::Francais); }

TEST(LigneDEtat, TextsInBothLanguages) {
  Modele m = essai::modele({}, 1920, 1080);
  // The arguments are the model, the canvas scale (nullopt until the canvas has shown the
  // picture), the display factor and the texts.
  TextesDeLEtat t = textes_de_l_etat(m, std::nullopt, 1, en());
  EXPECT_EQ(t.taille, "1920 × 1080 px");
  EXPECT_EQ(t.nombre, "no annotations");
  EXPECT_FALSE(t.echelle) << "no scale before the canvas showed the picture";
  EXPECT_FALSE(t.encadree);
  EXPECT_FALSE(t.non_enregistre);
  EXPECT_EQ(textes_de_l_etat(m, std::nullopt, 1, fr()).nombre, "aucune annotation");

  // Half size on a 100 % display; full size on a 150 % display.
  EXPECT_EQ(textes_de_l_etat(m, 0.5f, 1, en()).echelle, "50%");
  // The percentage shown is the canvas scale times the display factor. Here 1/1.5 × 1.5 = 1, so
  // "100%". The line above gives 0.5 × 1 = 0.5, so "50%".
  EXPECT_EQ(textes_de_l_etat(m, 1 / 1.5f, 1.5f, en()).echelle, "100%");
  // French puts a narrow no-break space (U+202F) between the number and the percent sign.
  EXPECT_EQ(textes_de_l_etat(m, 0.5f, 1, fr()).echelle, "50\u202f%");

  ajouter_annotation(m, essai::ligne({0, 0}, {10, 10}));
  t = textes_de_l_etat(m, 0.5f, 1, en());
  EXPECT_EQ(t.nombre, "1 annotation");
  // One added annotation is enough to make the model differ from its saved copy.
  EXPECT_TRUE(t.non_enregistre);
  ajouter_annotation(m, essai::ligne({0, 0}, {20, 10}));
  EXPECT_EQ(textes_de_l_etat(m, 0.5f, 1, en()).nombre, "2 annotations");
  EXPECT_EQ(textes_de_l_etat(m, 0.5f, 1, fr()).nombre, "2 annotations");
}

TEST(LigneDEtat, UnsavedFollowsTheSavedCopy) {
  Modele m = essai::modele();
  ajouter_annotation(m, essai::ligne({0, 0}, {10, 10}));
  EXPECT_TRUE(textes_de_l_etat(m, std::nullopt, 1, en()).non_enregistre);
  annuler(m);
  // Undoing the only change brings the annotations back to the saved copy, so the flag clears.
  EXPECT_FALSE(textes_de_l_etat(m, std::nullopt, 1, en()).non_enregistre);
  // Adding then deleting: the lists compare equal again.
  ajouter_annotation(m, essai::ligne({0, 0}, {10, 10}));
  choisir_annotation(m, 0);
  supprimer_selection(m);
  // The flag compares the annotation lists, not the history: the undo stack is not empty here, yet
  // nothing reads as unsaved.
  EXPECT_FALSE(textes_de_l_etat(m, std::nullopt, 1, en()).non_enregistre);
  // A text being typed does not count.
  m.texte_en_cours = TexteEnCours{};
  EXPECT_FALSE(textes_de_l_etat(m, std::nullopt, 1, en()).non_enregistre);
}

TEST(LigneDEtat, FramedSizeOnlyWhenTheFrameChangesIt) {
  Modele m = essai::modele({}, 200, 100);
  coeur::Cadre arrondi;
  arrondi.bord = coeur::Bord{coeur::Bord::Arrondi{12}};
  m.document.cadre = arrondi;
  // A rounded border with no margin leaves the size unchanged, so no framed size is given.
  EXPECT_FALSE(textes_de_l_etat(m, std::nullopt, 1, en()).encadree);
  m.document.cadre->marge = 10;
  // A margin of 10 on each side gives 200 + 2 × 10 = 220 by 100 + 2 × 10 = 120.
  EXPECT_EQ(textes_de_l_etat(m, std::nullopt, 1, en()).encadree, "framed: 220 × 120 px");
  EXPECT_EQ(textes_de_l_etat(m, std::nullopt, 1, fr()).encadree, "encadrée : 220 × 120 px");
}

TEST(LigneDEtat, SharingTheLeftWidth) {
  // size 80, count 70: base 178; a framed text of 100 needs 178 + 100 + 86 = 364.
  PartageDeLEtat p = partager_la_gauche(364, 80, 70, 100.0f);
  // At exactly 364 the framed text fits on the line, and the name gets what remains: 364 − 178 −
  // 114 = 72.
  EXPECT_TRUE(p.encadree_en_ligne);
  EXPECT_FLOAT_EQ(p.largeur_du_nom, 364 - 178 - 114);
  // Narrower: the framed text goes into the tooltip before the name disappears.
  p = partager_la_gauche(363, 80, 70, 100.0f);
  // One pixel short of 364, the framed text leaves the line. The name then gets 363 − 178 = 185.
  EXPECT_FALSE(p.encadree_en_ligne);
  EXPECT_FLOAT_EQ(p.largeur_du_nom, 185);
  // A width of 150 is below the base of 178, so the name's share comes out at zero or less.
  p = partager_la_gauche(150, 80, 70, std::nullopt);
  EXPECT_LE(p.largeur_du_nom, 0) << "no width left for the name";

  // The arguments are the left start 14, the right end 986 and the right part's width 60. The left
  // part ends at 986 − 60 − 14 = 912, which keeps a 14-pixel gap before the right part.
  EXPECT_FLOAT_EQ(fin_de_la_gauche(14, 986, 60), 912);
  EXPECT_FLOAT_EQ(fin_de_la_gauche(14, 986, 0.5f), 986) << "an empty right part takes nothing";
  // Here 50 − 60 − 14 would fall left of 14, so the result is held at the left start.
  EXPECT_FLOAT_EQ(fin_de_la_gauche(14, 50, 60), 14) << "never left of the bar";
}

}  // namespace
