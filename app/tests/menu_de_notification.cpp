// The notification menu: the model's placing, renaming and removing, the update item at the top,
// the menu handler's relay, and the icon image.
#include <gtest/gtest.h>

#include <array>

#include "boite/noyau.hpp"
#include "coquille/menu_de_notification.hpp"

namespace kestrani {
namespace {

// Separators are shown as "-" so a list of strings shows both the entries and where they sit.
std::vector<std::string> textes_du_menu(const MenuDeNotification& menu) {
  std::vector<std::string> r;
  for (const plateforme::LigneDeMenu& l : menu.lignes()) r.push_back(l.separateur ? "-" : l.texte);
  return r;
}

TEST(MenuDeNotification, PlacesRenamesAndRemovesEntriesAndCountsChanges) {
  MenuDeNotification menu;
  // Creating entries only gives them ids; the menu shows nothing until they are placed.
  IdEntreeMenu a = menu.creer_entree("A"), b = menu.creer_entree("B"), s = menu.creer_separateur();
  EXPECT_NE(a, b);
  EXPECT_TRUE(textes_du_menu(menu).empty()) << "made entries are not in the menu until placed";
  const auto r0 = menu.revision();
  ASSERT_TRUE(menu.ajouter(std::array{a}));
  // inserer_en_tete puts the given ids at the top in their given order, ahead of the entries
  // already placed.
  ASSERT_TRUE(menu.inserer_en_tete(std::array{b, s}));
  EXPECT_EQ(textes_du_menu(menu), (std::vector<std::string>{"B", "-", "A"}));
  EXPECT_GT(menu.revision(), r0);

  // A refused change leaves the menu as it was: an entry placed twice, an unknown one.
  EXPECT_FALSE(menu.ajouter(std::array{a}));
  IdEntreeMenu c = menu.creer_entree("C");
  // A change is all or nothing: a valid new c is not added when the same call also repeats it or
  // names an unknown id.
  EXPECT_FALSE(menu.ajouter(std::array{c, c}));
  EXPECT_FALSE(menu.ajouter(std::array{c, IdEntreeMenu{999}}));
  EXPECT_EQ(textes_du_menu(menu), (std::vector<std::string>{"B", "-", "A"}));

  ASSERT_TRUE(menu.renommer(a, "A2"));
  // A separator cannot be renamed.
  EXPECT_FALSE(menu.renommer(s, "x"));
  ASSERT_TRUE(menu.retirer(b));
  EXPECT_FALSE(menu.retirer(b));
  EXPECT_EQ(textes_du_menu(menu), (std::vector<std::string>{"-", "A2"}));
  // A removed entry can be placed again, and it goes to the end.
  ASSERT_TRUE(menu.ajouter(std::array{b}));
  EXPECT_EQ(textes_du_menu(menu), (std::vector<std::string>{"-", "A2", "B"}));
}

TEST(MenuDeNotification, UpdateItemGoesOnTopWithItsSeparatorAndLeavesWithIt) {
  IconeNotification i;
  for (const char* t : {"Capture", "Library"}) ASSERT_TRUE(i.menu.ajouter(std::array{i.menu.creer_entree(t)}));
  // The update entry and its separator are made up front, but placed only when shown.
  i.entree_mise_a_jour = i.menu.creer_entree("");
  i.separateur_mise_a_jour = i.menu.creer_separateur();

  // Showing the entry puts it and its separator at the top and sets entree_affichee.
  afficher_entree_mise_a_jour(i, "Install Version 0.5.0…");
  EXPECT_TRUE(i.entree_affichee);
  EXPECT_EQ(textes_du_menu(i.menu), (std::vector<std::string>{"Install Version 0.5.0…", "-", "Capture", "Library"}));
  // Another version only retitles it.
  afficher_entree_mise_a_jour(i, "Install Version 0.6.0…");
  EXPECT_EQ(textes_du_menu(i.menu), (std::vector<std::string>{"Install Version 0.6.0…", "-", "Capture", "Library"}));
  // nullopt removes both the entry and its separator; asking again when it is already hidden
  // changes nothing.
  afficher_entree_mise_a_jour(i, std::nullopt);
  EXPECT_FALSE(i.entree_affichee);
  EXPECT_EQ(textes_du_menu(i.menu), (std::vector<std::string>{"Capture", "Library"}));
  afficher_entree_mise_a_jour(i, std::nullopt);
  EXPECT_EQ(textes_du_menu(i.menu), (std::vector<std::string>{"Capture", "Library"}));
  afficher_entree_mise_a_jour(i, "Relaunch to Update to 0.6.0");
  EXPECT_EQ(textes_du_menu(i.menu), (std::vector<std::string>{"Relaunch to Update to 0.6.0", "-", "Capture", "Library"}));
}

TEST(MenuDeNotification, RelayedChoicesArriveInOrderWithARepaintAndUnknownOnesAreDropped) {
  auto n = std::make_shared<boite::detail::Noyau>();
  boite::Contexte ctx(n);
  IconeNotification i;
  i.actions = std::make_shared<CanalMenu>();
  // The same entry twice in the table: the first one counts.
  const TableDesActions table{{IdEntreeMenu{3}, ActionMenu::OuvrirBibliotheque},
                              {IdEntreeMenu{7}, ActionMenu::Quitter},
                              {IdEntreeMenu{3}, ActionMenu::Reglages}};
  relayer_action_menu(IdEntreeMenu{99}, i.actions, table, ctx);
  EXPECT_TRUE(n->attentes.empty()) << "an unknown entry asks for nothing";
  relayer_action_menu(IdEntreeMenu{7}, i.actions, table, ctx);
  relayer_action_menu(IdEntreeMenu{3}, i.actions, table, ctx);
  // Two relayed choices leave a single repaint request for the root.
  EXPECT_EQ(n->attentes.count(boite::ID_RACINE), 1u);
  // Choices come out in the order they were relayed, then none is left.
  EXPECT_EQ(i.prochaine_action(), ActionMenu::Quitter);
  EXPECT_EQ(i.prochaine_action(), ActionMenu::OuvrirBibliotheque);
  EXPECT_FALSE(i.prochaine_action());

  // Once the receiver is gone, sends are ignored.
  std::weak_ptr<CanalMenu> faible = i.actions;
  i.actions.reset();
  // The relay keeps only a weak reference, so once the channel is gone the send is ignored with no
  // error.
  relayer_action_menu(IdEntreeMenu{7}, faible, table, ctx);
  EXPECT_TRUE(faible.expired());
}

TEST(MenuDeNotification, IconIsABlueTileWithAWhiteMarkAndClearCorners) {
  const coeur::ImageRvba image = dessiner_icone_notification();
  ASSERT_EQ(image.largeur, 36u);
  ASSERT_EQ(image.hauteur, 36u);
  auto px = [&](int x, int y) {
    // Pixels are RGBA in rows of 36, so (x, y) starts at byte (y × 36 + x) × 4.
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * 36 + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // The tile's centre is opaque blue; points on the bracket arms are opaque white.
  EXPECT_EQ(px(18, 18), (std::array<int, 4>{0, 104, 214, 255}));
  EXPECT_EQ(px(10, 6), (std::array<int, 4>{255, 255, 255, 255}));   // on the top-left bracket's arm
  EXPECT_EQ(px(6, 25), (std::array<int, 4>{255, 255, 255, 255}));   // on the bottom-left one's
  // The corners are fully transparent, which the alpha of 0 checks whatever the colour.
  EXPECT_EQ(px(0, 0)[3], 0);
  EXPECT_EQ(px(35, 35)[3], 0);
  EXPECT_EQ(px(35, 0)[3], 0);
}

}  // namespace
}  // namespace kestrani
