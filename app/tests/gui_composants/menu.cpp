// The toolkit's context menu in a real window: what a secondary click opens, items that cannot be
// chosen, the width its items share, and the choice that closes it, by the pointer or the keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banc.hpp"
#include "composants/boutons.hpp"

namespace {

using namespace essai_gui;
using boite::Couleur;
using boite::Ui;

TEST(MenuContextuel, ElementsEtChoix) {
  std::vector<std::string> choisis;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    const boite::Reponse r = ui.libelle("Target", boite::StyleTexte::Corps, Couleur::opaque(0, 0, 0));
    ui.menu_contextuel(r, [&](boite::Menu& m) {
      if (m.element("Undo", "Ctrl+Z")) choisis.emplace_back("Undo");
      if (m.element("Redo", "Ctrl+Y", false)) choisis.emplace_back("Redo");
      m.separateur();
      if (m.element("Delete everything here")) choisis.emplace_back("Delete everything here");
    });
  });
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Target").has_value(); }));
  // A primary click opens nothing.
  const RectEcran cible = *banc.widget("Target");
  cliquer(cible.cx(), cible.cy());
  banc.tours_de_plus(4);
  EXPECT_FALSE(banc.widget("Undo"));
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(cible.cx()), std::to_string(cible.cy()), "click", "3"}));
  Banc::garer_le_pointeur();
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Undo").has_value(); }));
  banc.tours_de_plus(3);
  const auto annuler = banc.decrit("Undo"), refaire = banc.decrit("Redo"), tout = banc.decrit("Delete everything here");
  ASSERT_TRUE(annuler && refaire && tout);
  EXPECT_TRUE(annuler->actif);
  EXPECT_FALSE(refaire->actif);
  // Every item is as wide as the widest, the label and its shortcut side by side.
  EXPECT_FLOAT_EQ(annuler->rect.largeur(), tout->rect.largeur());
  EXPECT_FLOAT_EQ(refaire->rect.largeur(), tout->rect.largeur());
  EXPECT_GT(tout->rect.min.y, refaire->rect.max.y);  // the separator between them

  // The disabled item neither answers nor closes the menu; an enabled one does both.
  const RectEcran r = banc.a_l_ecran(refaire->rect);
  cliquer(r.cx(), r.cy());
  Banc::garer_le_pointeur();
  banc.tours_de_plus(4);
  EXPECT_TRUE(banc.widget("Undo"));
  EXPECT_TRUE(banc.sous_verrou([&] { return choisis.empty(); }));
  const RectEcran t = banc.a_l_ecran(tout->rect);
  cliquer(t.cx(), t.cy());
  Banc::garer_le_pointeur();
  EXPECT_TRUE(banc.attendre([&] { return !banc.widget("Undo"); }));
  EXPECT_EQ(banc.sous_verrou([&] { return choisis; }), std::vector<std::string>{"Delete everything here"});
}

// The arrows (and Tab) go round the enabled items, Enter or Space chooses the lit one; the keys
// never reach the window's button under the menu.
TEST(MenuContextuel, ClavierDansLeMenu) {
  std::vector<std::string> choisis;
  int clics = 0;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    if (kestrani::bouton_secondaire(ui, "Button").clique) ++clics;
    const boite::Reponse r = ui.libelle("Target", boite::StyleTexte::Corps, Couleur::opaque(0, 0, 0));
    ui.menu_contextuel(r, [&](boite::Menu& m) {
      if (m.element("Undo", "Ctrl+Z")) choisis.emplace_back("Undo");
      if (m.element("Redo", "Ctrl+Y", false)) choisis.emplace_back("Redo");
      m.separateur();
      if (m.element("Delete")) choisis.emplace_back("Delete");
    });
  });
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Target").has_value(); }));
  const RectEcran cible = *banc.widget("Target");
  struct Cas {
    const char* nom;
    std::vector<std::string> touches;
    std::vector<std::string> choisis;
  };
  const Cas cas[] = {
      {"Down", {"Down", "Return"}, {"Undo"}},
      {"Down past the disabled item", {"Down", "Down", "Return"}, {"Delete"}},
      {"Down round the menu", {"Down", "Down", "Down", "space"}, {"Undo"}},
      {"Up from none", {"Up", "Return"}, {"Delete"}},
      {"Tab and Shift+Tab", {"Tab", "Tab", "shift+Tab", "Return"}, {"Undo"}},
      {"Enter with no item lit", {"Return", "Escape"}, {}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    banc.sous_verrou([&] { return choisis.clear(), 0; });
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(cible.cx()), std::to_string(cible.cy()), "click", "3"}));
    Banc::garer_le_pointeur();
    ASSERT_TRUE(banc.attendre([&] { return banc.widget("Undo").has_value(); }));
    ASSERT_TRUE(presser_touches(c.touches));
    EXPECT_TRUE(banc.attendre([&] { return !banc.widget("Undo"); }));
    EXPECT_EQ(banc.sous_verrou([&] { return choisis; }), c.choisis);
  }
  EXPECT_EQ(banc.sous_verrou([&] { return clics; }), 0);
}

}  // namespace
