// The search field in a real window: its background and focus mark in every look, light and
// dark; the text edit's width with and without the clear button; the clear button with and
// without the focus; and shortcuts on the key marked with their letter in an AZERTY layout.
#include <gtest/gtest.h>

#include <cmath>

#include "banc.hpp"
#include "composants/recherche.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;
using boite::Couleur;
using boite::Id;
using boite::Rect;
using boite::Ui;
using boite::Vec2;

const Id ID_A = Id::de("recherche").avec("a");
const Id ID_B = Id::de("recherche").avec("b");

// The rectangle of a field at the given top, as tall as the look's search fields.
Rect champ_a(float haut, const kestrani::Mesures& m) {
  return Rect::depuis_taille({20, haut}, {240, m.boutons_groupes ? m.hauteur_groupe : m.hauteur_controle});
}

class Saveurs : public ::testing::TestWithParam<std::tuple<const char*, bool>> {
 protected:
  ReglagesDuBanc reglages() const { return {std::get<0>(GetParam()), std::get<1>(GetParam())}; }
};

// Field A has the focus and no text; field B has a text and no focus.
TEST_P(Saveurs, FondEtMarqueDeFocus) {
  std::string a, b = "abc";
  bool focus_a = false;
  const kestrani::Mesures m = kestrani::mesures_de(systeme_de(std::get<0>(GetParam())));
  const Rect ra = champ_a(30, m), rb = champ_a(100, m);
  DEMARRER_BANC(banc, reglages(), [&](Ui& ui) {
    if (!focus_a && !kestrani::a_le_focus(ui, ID_A)) ui.donner_focus(ID_A);
    kestrani::champ_de_recherche(ui, ra, a, ID_A, "Chercher");
    kestrani::champ_de_recherche(ui, rb, b, ID_B, "Chercher");
    focus_a = kestrani::a_le_focus(ui, ID_A);
  });
  ASSERT_TRUE(banc.attendre([&] { return focus_a; }));
  banc.tours_de_plus(3);
  const kestrani::Palette p = banc.palette();
  const auto c = banc.capture();
  ASSERT_TRUE(c);
  banc.sous_verrou([&] {
    const kestrani::Systeme s = systeme_de(banc.reglages().systeme);
    const Vec2 fin_a{ra.max.x - 4.5f, ra.centre().y}, fin_b{rb.max.x - 3.5f, rb.centre().y};
    const Rvb dessus_a = pixel(banc, *c, {ra.centre().x, ra.min.y - 0.5f});
    const Rvb dessus_b = pixel(banc, *c, {rb.centre().x, rb.min.y - 0.5f});
    const Rvb anneau = rvb(kestrani::composer_sur(p.fond, p.accent.multipliee(0.5f)));
    switch (s) {
      case kestrani::Systeme::Windows:
        // Focused: the surface colour and a 2-point accent bar; else the field colour and a
        // 1-point bar of secondary text.
        EXPECT_EQ(pixel(banc, *c, fin_a), rvb(p.fond_surface));
        EXPECT_EQ(pixel(banc, *c, fin_b), rvb(p.fond_champ));
        EXPECT_EQ(pixel(banc, *c, {ra.centre().x, ra.max.y - 0.5f}), rvb(p.accent));
        EXPECT_EQ(pixel(banc, *c, {ra.centre().x, ra.max.y - 1.5f}), rvb(p.accent));
        EXPECT_EQ(pixel(banc, *c, {rb.centre().x, rb.max.y - 0.5f}), rvb(p.texte_secondaire));
        EXPECT_EQ(pixel(banc, *c, {rb.centre().x, rb.max.y - 1.5f}), rvb(p.fond_champ));
        EXPECT_EQ(dessus_a, rvb(p.fond));
        break;
      case kestrani::Systeme::MacOs:
        // The grouped look: a pill in the group colour, a ring of half the accent 2 points out.
        EXPECT_EQ(pixel(banc, *c, fin_a), rvb(p.fond_groupe));
        EXPECT_EQ(pixel(banc, *c, fin_b), rvb(p.fond_groupe));
        EXPECT_LE(ecart(pixel(banc, *c, {ra.centre().x, ra.min.y - 1.5f}), anneau), 3);
        EXPECT_LE(ecart(pixel(banc, *c, {rb.centre().x, rb.min.y - 1.5f}), rvb(p.fond)), 3);
        break;
      case kestrani::Systeme::Linux:
        // The field colour without an outline; a ring of half the accent 1 point out.
        EXPECT_EQ(pixel(banc, *c, fin_a), rvb(p.fond_champ));
        EXPECT_EQ(pixel(banc, *c, {rb.min.x + 0.5f, rb.centre().y}), rvb(p.fond_champ));
        EXPECT_LE(ecart(dessus_a, anneau), 2);
        EXPECT_EQ(dessus_b, rvb(p.fond));
        break;
    }
    // The magnifier and the clear cross in secondary text.
    const float k = std::min(m.taille_icone, 16.0f);
    EXPECT_TRUE(contient(banc, *c, Rect::depuis_taille({ra.min.x + 9, ra.centre().y - k / 2}, {k + 3, k}),
                         p.texte_secondaire, 40));
    EXPECT_TRUE(contient(banc, *c, Rect::centre_sur({rb.max.x - 16, rb.centre().y}, {14, 14}), p.texte_secondaire, 40));
    return 0;
  });
  // The text edit runs to 10 points from the right edge, or 30 beside the clear button.
  const auto ea = banc.decrit("Chercher"), eb = banc.decrit("abc");
  ASSERT_TRUE(ea && eb);
  EXPECT_FLOAT_EQ(ea->rect.max.x, ra.max.x - 10);
  EXPECT_FLOAT_EQ(eb->rect.max.x, rb.max.x - 30);
  EXPECT_EQ(banc.decrit(kestrani::textes().effacer_recherche)->rect, Rect::centre_sur({rb.max.x - 16, rb.centre().y}, {22, 22}));
}

INSTANTIATE_TEST_SUITE_P(ChampDeRecherche, Saveurs,
                         ::testing::Combine(::testing::Values("macos", "windows", "linux"), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_sombre" : "_clair");
                         });

// Clearing empties the text; when the text edit had the keyboard, it keeps it; cleared from the
// keyboard, the keyboard comes back to the text edit.
TEST(ChampDeRecherche, EffacerGardeLeFocus) {
  std::string texte;
  bool focus = false;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    kestrani::champ_de_recherche(ui, Rect::depuis_taille({20, 30}, {240, 32}), texte, ID_A, "Chercher");
    focus = kestrani::a_le_focus(ui, ID_A);
  });
  auto edition = banc.widget("Chercher");
  ASSERT_TRUE(edition);
  ASSERT_TRUE(cliquer(edition->cx(), edition->cy()));
  ASSERT_TRUE(banc.attendre([&] { return focus; }));
  ASSERT_TRUE(xdotool({"type", "--delay", "30", "abc"}));
  ASSERT_TRUE(banc.attendre([&] { return texte == "abc"; }));
  // The clear button shows from the frame after the text arrived.
  ASSERT_TRUE(banc.attendre([&] { return banc.widget(kestrani::textes().effacer_recherche).has_value(); }));
  const auto effacer = banc.widget(kestrani::textes().effacer_recherche);
  ASSERT_TRUE(cliquer(effacer->cx(), effacer->cy()));
  ASSERT_TRUE(banc.attendre([&] { return texte.empty(); }));
  EXPECT_TRUE(banc.attendre([&] { return focus; }));
  ASSERT_TRUE(xdotool({"type", "--delay", "30", "d"}));
  EXPECT_TRUE(banc.attendre([&] { return texte == "d"; })) << banc.sous_verrou([&] { return texte; });

  // Without the focus, the text is emptied and the focus stays away.
  ASSERT_TRUE(cliquer(600, 400));
  ASSERT_TRUE(banc.attendre([&] { return !focus; }));
  ASSERT_TRUE(banc.attendre([&] { return banc.widget(kestrani::textes().effacer_recherche).has_value(); }));
  const auto e2 = banc.widget(kestrani::textes().effacer_recherche);
  ASSERT_TRUE(cliquer(e2->cx(), e2->cy()));
  ASSERT_TRUE(banc.attendre([&] { return texte.empty(); }));
  banc.tours_de_plus(3);
  EXPECT_FALSE(banc.sous_verrou([&] { return focus; }));

  // From the keyboard: Tab leaves the text edit for the clear button, Space empties the text, and
  // the keyboard is back in the text edit once the button has gone.
  ASSERT_TRUE(cliquer(edition->cx(), edition->cy()));
  ASSERT_TRUE(xdotool({"type", "--delay", "30", "xy"}));
  ASSERT_TRUE(banc.attendre([&] { return texte == "xy"; }));
  ASSERT_TRUE(presser_touches({"Tab", "space"}));
  ASSERT_TRUE(banc.attendre([&] { return texte.empty(); })) << banc.sous_verrou([&] { return texte; });
  EXPECT_TRUE(banc.attendre([&] { return focus; }));
  ASSERT_TRUE(xdotool({"type", "--delay", "30", "z"}));
  EXPECT_TRUE(banc.attendre([&] { return texte == "z"; })) << banc.sous_verrou([&] { return texte; });
}

// With an AZERTY layout, Ctrl+A selects all on the key marked A (where QWERTY has Q), and the
// letters typed arrive as written.
TEST(ChampDeRecherche, RaccourcisSurLaToucheDeLeurLettreEnAzerty) {
  std::string texte;
  bool focus = false;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    kestrani::champ_de_recherche(ui, Rect::depuis_taille({20, 30}, {240, 32}), texte, ID_A, "Chercher");
    focus = kestrani::a_le_focus(ui, ID_A);
  });
  ASSERT_EQ(executer({"/usr/bin/setxkbmap", "fr"}), 0);
  struct Retour {
    ~Retour() { executer({"/usr/bin/setxkbmap", "us"}); }
  } retour;
  banc.tours_de_plus(3);
  auto edition = banc.widget("Chercher");
  ASSERT_TRUE(edition);
  ASSERT_TRUE(cliquer(edition->cx(), edition->cy()));
  ASSERT_TRUE(banc.attendre([&] { return focus; }));
  ASSERT_TRUE(xdotool({"type", "--delay", "30", "azerty"}));
  ASSERT_TRUE(banc.attendre([&] { return texte == "azerty"; })) << banc.sous_verrou([&] { return texte; });
  ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
  banc.tours_de_plus(3);
  ASSERT_TRUE(xdotool({"type", "--delay", "30", "w"}));
  EXPECT_TRUE(banc.attendre([&] { return texte == "w"; })) << banc.sous_verrou([&] { return texte; });
  // Ctrl+Z on the key marked Z undoes the typing.
  ASSERT_TRUE(xdotool({"key", "ctrl+z"}));
  EXPECT_TRUE(banc.attendre([&] { return texte.empty(); })) << banc.sous_verrou([&] { return texte; });
}

}  // namespace
