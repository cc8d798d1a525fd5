/*
 * Tests how keyboard shortcuts are matched against key events and how the per-frame readers take
 * shortcuts out of a frame's events. Each test builds a frame (EntreeDuTour) from synthetic
 * presses, calls one reader, then checks two things: the flags it returns, and what can still be
 * found in the frame afterwards. A reader that consumes a press hides it from every later query in
 * the same frame, while touche_entree only looks. Some expectations depend on the order of checks
 * inside a reader: Ctrl+Shift+Z is taken before Ctrl+Y, and Delete before Ctrl+Backspace.
 */
#include "raccourcis.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using boite::EntreeDuTour;
using boite::EvenementTouche;
using boite::Modificateurs;
using boite::Raccourci;
using boite::Touche;

// Value-initialised, so every flag is false and no modifier is held.
constexpr Modificateurs AUCUN{};
// The flags are positional; the tests below treat the first as Ctrl, the second as Shift and the
// third as Alt, and every constant here leaves the fourth false.
constexpr Modificateurs CTRL{true, false, false, false};
constexpr Modificateurs CTRL_MAJ{true, true, false, false};
constexpr Modificateurs MAJ{false, true, false, false};
constexpr Modificateurs CTRL_ALT{true, false, true, false};

// Key-down event; repetition marks an auto-repeat, and code is the value later handed to
// sur_consommation. The last field is always false here.
EvenementTouche bas(Touche t, Modificateurs m, int code = 0, bool repetition = false) {
  return {t, true, repetition, m, code, false};
}
// The key-up counterpart: never a repeat, code 0.
EvenementTouche haut(Touche t, Modificateurs m) { return {t, false, false, m, 0, false}; }

// Events keep the order given, which is the order the readers see them in.
EntreeDuTour tour(std::vector<EvenementTouche> e) {
  EntreeDuTour t;
  t.evenements = std::move(e);
  return t;
}

TEST(Raccourcis, Correspondance) {
  // Each case pairs a shortcut and one event with the expected answer. Named modifiers must be
  // held and Shift or Alt beyond them is ignored. A shortcut with no modifier still refuses Ctrl.
  // Only key-down events match, auto-repeats included.
  struct Cas {
    Raccourci r;
    EvenementTouche e;
    bool attendu;
  };
  const Cas cas[] = {
      {Raccourci::ctrl(Touche::Z), bas(Touche::Z, CTRL), true},
      {Raccourci::ctrl(Touche::Z), bas(Touche::Z, CTRL_MAJ), true},    // Shift not named: ignored
      {Raccourci::ctrl(Touche::Z), bas(Touche::Z, CTRL_ALT), true},    // Alt not named: ignored
      {Raccourci::ctrl(Touche::Z), bas(Touche::Z, AUCUN), false},
      {Raccourci::ctrl(Touche::Z), bas(Touche::Y, CTRL), false},
      {Raccourci::ctrl(Touche::Z), haut(Touche::Z, CTRL), false},      // key up
      {Raccourci::ctrl(Touche::Z), bas(Touche::Z, CTRL, 0, true), true},  // repeats count
      {Raccourci::ctrl_maj(Touche::Z), bas(Touche::Z, CTRL), false},
      {Raccourci::seule(Touche::Suppr), bas(Touche::Suppr, MAJ), true},
      {Raccourci::seule(Touche::Suppr), bas(Touche::Suppr, CTRL), false},  // Ctrl must not be held
  };
  for (const Cas& c : cas) EXPECT_EQ(boite::correspond(c.r, c.e), c.attendu);
}

// Per the table above, Ctrl+Z alone would also match this Ctrl+Shift+Z event. undo stays false
// because the reader tests redo first and consumes the press.
TEST(Raccourcis, CtrlMajZRetablitSansAnnuler) {
  auto e = tour({bas(Touche::Z, CTRL_MAJ)});
  auto r = kestrani::raccourcis_editeur(e);
  EXPECT_TRUE(r.retablir);
  EXPECT_FALSE(r.annuler);
  // The press is gone for everything drawn later in the frame.
  EXPECT_FALSE(e.pressee(Raccourci::ctrl(Touche::Z)));
}

// Ctrl+Y means redo only when no Ctrl+Shift+Z came first in the frame. With both present, the Y
// press is left untouched. Alone, it sets retablir and is consumed.
TEST(Raccourcis, CtrlYNeSeLitQuASansCtrlMajZ) {
  auto e = tour({bas(Touche::Z, CTRL_MAJ), bas(Touche::Y, CTRL)});
  auto r = kestrani::raccourcis_editeur(e);
  EXPECT_TRUE(r.retablir);
  EXPECT_TRUE(e.pressee(Raccourci::ctrl(Touche::Y)));  // neither tested nor consumed
  auto seul = tour({bas(Touche::Y, CTRL)});
  EXPECT_TRUE(kestrani::raccourcis_editeur(seul).retablir);
  EXPECT_FALSE(seul.pressee(Raccourci::ctrl(Touche::Y)));
}

// Four Ctrl presses in one frame each set their own flag, and plain Ctrl+Z is undo, not redo. S
// without Ctrl sets nothing.
TEST(Raccourcis, ChaqueRaccourciDeLEditeur) {
  auto e = tour({bas(Touche::Z, CTRL), bas(Touche::S, CTRL), bas(Touche::O, CTRL), bas(Touche::E, CTRL)});
  auto r = kestrani::raccourcis_editeur(e);
  EXPECT_FALSE(r.retablir);
  EXPECT_TRUE(r.annuler);
  EXPECT_TRUE(r.enregistrer);
  EXPECT_TRUE(r.ouvrir);
  EXPECT_TRUE(r.exporter);
  auto sans_ctrl = tour({bas(Touche::S, AUCUN)});
  EXPECT_FALSE(kestrani::raccourcis_editeur(sans_ctrl).enregistrer);
}

// Every reader consumes what it finds, so a second call in the same frame returns false.
// raccourcis_du_tiroir takes Ctrl+F as well, which leaves nothing for raccourci_recherche.
TEST(Raccourcis, UneSecondeQuestionDuMemeTourNeVoitRien) {
  auto e = tour({bas(Touche::F, CTRL)});
  EXPECT_TRUE(kestrani::raccourci_recherche(e));
  EXPECT_FALSE(kestrani::raccourci_recherche(e));
  auto t = tour({bas(Touche::B, CTRL), bas(Touche::F, CTRL)});
  auto tiroir = kestrani::raccourcis_du_tiroir(t);
  EXPECT_TRUE(tiroir.basculer);
  EXPECT_TRUE(tiroir.rechercher);
  EXPECT_FALSE(kestrani::raccourci_recherche(t));
  auto c = tour({bas(Touche::C, CTRL)});
  EXPECT_TRUE(kestrani::raccourci_copie_accueil(c));
  EXPECT_FALSE(kestrani::raccourci_copie_accueil(c));
}

// Both the press and its repeat carry code 90, and consuming Ctrl+Z reports each of them.
// Afterwards no Z press is left under any modifiers.
TEST(Raccourcis, ToucheConsommeeCacheeAuxWidgets) {
  auto e = tour({bas(Touche::Z, CTRL, 90), bas(Touche::Z, CTRL, 90, true)});
  std::vector<int> caches;
  e.sur_consommation = [&](int code) { caches.push_back(code); };
  EXPECT_TRUE(e.consommer(Raccourci::ctrl(Touche::Z)));
  EXPECT_EQ(caches, (std::vector<int>{90, 90}));  // every matching press, repeats included
  EXPECT_FALSE(e.pressee_quelconque(Touche::Z));
}

// Shift+Delete counts as delete, Ctrl+Delete does not, and Ctrl+Backspace does.
TEST(Raccourcis, SupprimerDansLaBibliotheque) {
  auto maj = tour({bas(Touche::Suppr, MAJ)});
  EXPECT_TRUE(kestrani::touches_de_la_bibliotheque(maj).supprimer);
  auto ctrl = tour({bas(Touche::Suppr, CTRL)});
  EXPECT_FALSE(kestrani::touches_de_la_bibliotheque(ctrl).supprimer);
  auto retour = tour({bas(Touche::Retour, CTRL)});
  EXPECT_TRUE(kestrani::touches_de_la_bibliotheque(retour).supprimer);
  // Delete found: Ctrl+Backspace of the same frame is left alone.
  auto deux = tour({bas(Touche::Suppr, AUCUN), bas(Touche::Retour, CTRL)});
  EXPECT_TRUE(kestrani::touches_de_la_bibliotheque(deux).supprimer);
  // The reader stops at the first delete it finds, so the Ctrl+Backspace press is neither tested
  // nor consumed.
  EXPECT_TRUE(deux.pressee(Raccourci::ctrl(Touche::Retour)));
  // Arrows, Enter and Escape without modifiers are each reported. Up with Ctrl is refused, and
  // Right was never pressed.
  auto fleches = tour({bas(Touche::Gauche, AUCUN), bas(Touche::Bas, AUCUN), bas(Touche::Entree, AUCUN),
                       bas(Touche::Echap, AUCUN), bas(Touche::Haut, CTRL)});
  auto t = kestrani::touches_de_la_bibliotheque(fleches);
  EXPECT_TRUE(t.gauche);
  EXPECT_TRUE(t.bas);
  EXPECT_TRUE(t.entree);
  EXPECT_TRUE(t.echap);
  EXPECT_FALSE(t.droite);
  EXPECT_FALSE(t.haut);  // with Ctrl
}

// Enter is read without being consumed, so widgets drawn later still get it. Shift+Enter is
// refused and left in the frame, while Ctrl+Enter is accepted.
TEST(Raccourcis, EntreeSeLitSansSeConsommer) {
  auto seule = tour({bas(Touche::Entree, AUCUN)});
  EXPECT_TRUE(kestrani::touche_entree(seule));
  EXPECT_TRUE(kestrani::touche_entree(seule));  // still there for the widgets after it
  auto maj = tour({bas(Touche::Entree, MAJ)});
  EXPECT_FALSE(kestrani::touche_entree(maj));
  EXPECT_TRUE(maj.pressee_quelconque(Touche::Entree));
  auto ctrl = tour({bas(Touche::Entree, CTRL)});
  EXPECT_TRUE(kestrani::touche_entree(ctrl));
}

}  // namespace
