// The editor's keyboard: key presses read as editor events, the keys that act on the model, and
// the shortcut texts shown in tooltips.
#include <gtest/gtest.h>

#include "annotations_de_test.hpp"
#include "editeur/clavier.hpp"
#include "editeur/gestes.hpp"

using namespace kestrani;
using boite::EvenementTouche;
using boite::Modificateurs;
using boite::Touche;
using G = EvenementEditeur::Genre;

namespace {

// A key event with the given modifiers; enfoncee false makes it a release. The other fields keep
// the values written here.
EvenementTouche appui(Touche t, Modificateurs m = {}, bool enfoncee = true) { return {t, enfoncee, false, m, -1, false}; }
// Ctrl, Shift and Alt are the first three Modificateurs fields, in that order.
constexpr Modificateurs CTRL{true, false, false, false};
constexpr Modificateurs MAJ{false, true, false, false};
constexpr Modificateurs ALT{false, false, true, false};

TEST(Clavier, EventsInTheOrderTheyCame) {
  boite::EntreeDuTour e;
  // Sixteen events in, nine editor events out, in order. Shift still picks a tool but Alt does
  // not. Ctrl+V and Ctrl+C become paste and copy. Ctrl+B, Z, Tab, Space, a release and a consumed
  // key give nothing. Backspace and Shift+Delete both erase.
  e.evenements = {
      appui(Touche::T),
      appui(Touche::V, MAJ),               // folded: Select
      appui(Touche::V, CTRL),              // paste
      appui(Touche::C, CTRL),              // copy
      appui(Touche::C, ALT),               // no tool with Alt
      appui(Touche::B, CTRL),              // a shortcut read elsewhere
      appui(Touche::Z),                    // no tool has Z
      appui(Touche::N, {}, false),         // a release
      appui(Touche::Echap),
      appui(Touche::Retour),
      appui(Touche::Suppr, MAJ),
      appui(Touche::Entree),
      appui(Touche::Tab),
      appui(Touche::Espace),
  };
  // A key marked as consumed is dropped, so only the B after it yields Cadre.
  EvenementTouche consomme = appui(Touche::M);
  consomme.consomme = true;
  e.evenements.push_back(consomme);
  e.evenements.push_back(appui(Touche::B));

  const std::vector<EvenementEditeur> attendus{
      {G::Outil, Outil::Texte}, {G::Outil, Outil::Selection}, {G::Coller}, {G::Copier}, {G::Echap},
      {G::Effacer},            {G::Effacer},                 {G::Entree}, {G::Outil, Outil::Cadre},
  };
  EXPECT_EQ(evenements_de_l_editeur(e), attendus);
}

TEST(Clavier, EveryToolLetter) {
  const Touche lettres[] = {Touche::V, Touche::F, Touche::L, Touche::R, Touche::E, Touche::C,
                            Touche::S, Touche::T, Touche::M, Touche::N, Touche::B};
  // The i-th letter gives the tool whose value is i, so this list follows the Outil order.
  for (std::size_t i = 0; i < std::size(lettres); ++i) {
    boite::EntreeDuTour e;
    e.evenements = {appui(lettres[i])};
    const std::vector<EvenementEditeur> r = evenements_de_l_editeur(e);
    ASSERT_EQ(r.size(), 1u) << i;
    EXPECT_EQ(r[0].outil, static_cast<Outil>(i));
  }
}

TEST(Clavier, KeysOnTheModel) {
  StyleOutil style;
  Modele m = essai::modele({essai::ligne({10, 10}, {50, 50})});
  choisir_annotation(m, 0);
  // A lasso of three points drawn by clicks: Backspace three times removes it, a fourth deletes the
  // selection.
  for (coeur::Point p : {coeur::Point{10, 10}, coeur::Point{80, 10}, coeur::Point{80, 60}})
    point_de_lasso(m, Outil::Selection, p.x, p.y, 6, style);
  ASSERT_TRUE(lasso_en_cours(m));
  // Each Backspace takes back one lasso point: the lasso is still in progress after the first two
  // and gone after the third.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(appliquer_touche(m, G::Effacer, style));
    EXPECT_EQ(lasso_en_cours(m), i < 2) << i;
  }
  // The line is selected again before the fourth Backspace, which deletes it.
  choisir_annotation(m, 0);
  EXPECT_TRUE(appliquer_touche(m, G::Effacer, style));
  EXPECT_TRUE(m.document.annotations.empty());
  EXPECT_FALSE(appliquer_touche(m, G::Effacer, style)) << "nothing selected, nothing to delete";

  // Enter finishes a lasso; without one it does nothing.
  m = essai::modele({essai::ligne({20, 20}, {30, 30})});
  EXPECT_FALSE(appliquer_touche(m, G::Entree, style));
  for (coeur::Point p : {coeur::Point{10, 10}, coeur::Point{80, 10}, coeur::Point{80, 60}, coeur::Point{10, 60}})
    point_de_lasso(m, Outil::Selection, p.x, p.y, 6, style);
  // The four clicked points enclose the line from (20, 20) to (30, 30), so finishing the lasso
  // selects annotation 0.
  EXPECT_TRUE(appliquer_touche(m, G::Entree, style));
  EXPECT_FALSE(lasso_en_cours(m));
  EXPECT_EQ(m.selection, (std::vector<std::size_t>{0})) << "the closed lasso selected what it encloses";

  // Escape drops the gesture and the selection.
  appui_pointeur(m, Outil::Rectangle, 5, 5, 6, style);
  EXPECT_TRUE(appliquer_touche(m, G::Echap, style));
  EXPECT_FALSE(m.geste);
  EXPECT_TRUE(m.selection.empty());
  // A second Escape finds nothing to drop and returns false.
  EXPECT_FALSE(appliquer_touche(m, G::Echap, style));
}

TEST(Clavier, ShortcutTexts) {
  using boite::Raccourci;
  EXPECT_EQ(boite::texte_du_raccourci(Raccourci::ctrl(Touche::O)), "Ctrl+O");
  EXPECT_EQ(boite::texte_du_raccourci(Raccourci::ctrl_maj(Touche::Z)), "Ctrl+Shift+Z");
  EXPECT_EQ(boite::texte_du_raccourci(Raccourci::seule(Touche::Suppr)), "Delete");
  EXPECT_EQ(boite::texte_du_raccourci(Raccourci::seule(Touche::F5)), "F5");
  EXPECT_EQ(boite::texte_du_raccourci(Raccourci::ctrl(Touche::Chiffre1)), "Ctrl+1");
}

}  // namespace
