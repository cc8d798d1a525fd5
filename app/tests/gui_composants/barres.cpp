// Toolbars described as data in a real window: where the zones put their elements in every look
// (the centred row pushed left of the right zone, never over the left one; on rows of their own
// below, when a bar is too narrow; the search width clamp; the gaps between neighbours; the second
// bar's groups on as many rows as its width needs), and the actions reported for clicks, typing,
// Escape, drags and steppers.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "banc.hpp"
#include "composants/barres.hpp"
#include "composants/formulaires.hpp"
#include "textes/textes.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;
using boite::Couleur;
using boite::Rect;
using boite::Ui;
using boite::Vec2;
using kestrani::ActionDeBarre;
using kestrani::BarreHaute;
using kestrani::BarreSecondaire;
using kestrani::ChoixDeBarre;
using kestrani::ElementDeBarre;
using kestrani::GroupeDeBarre;
using kestrani::Icone;

using Bouton = ElementDeBarre::Bouton;
using Choix = ElementDeBarre::Choix;
using Recherche = ElementDeBarre::Recherche;

std::vector<ChoixDeBarre> choix(const std::string& prefixe, std::size_t n, bool glissable = false) {
  std::vector<ChoixDeBarre> v;
  for (std::size_t i = 0; i < n; ++i)
    v.push_back({prefixe + std::to_string(i), std::nullopt, Icone::Rectangle, i == 0, true, glissable});
  return v;
}

Bouton bouton(std::string libelle, kestrani::NomDAction action) {
  return {libelle, "Info " + libelle, std::nullopt, action, std::nullopt, std::nullopt, true};
}

// A bar of the look's height at the given top, `largeur` wide.
Ui barre(Ui& ui, float haut, float largeur) {
  return ui.enfant(Rect({0, haut}, {largeur, haut + kestrani::mesures_du_theme().hauteur_barre_haute}),
                   boite::Disposition::haut_bas());
}

class Saveurs : public ::testing::TestWithParam<const char*> {};

TEST_P(Saveurs, ZonesEtEcarts) {
  std::vector<ActionDeBarre> actions;
  std::vector<ChoixDeBarre> outils = choix("a", 3);
  // Too narrow for its row of choices between its zones, then for its right zone beside the left.
  const BarreHaute serree{{bouton("G3 un peu long", "g")}, {Choix{choix("c", 3), "c", false}}, {bouton("D3", "d")}};
  const BarreHaute etroite{{bouton("G7 assez long", "g")}, {Choix{choix("h", 7), "h", false}},
                           {bouton("D7 assez long", "d")}};
  float hauteur_serree = 0, hauteur_etroite = 0;
  DEMARRER_BANC(banc, (ReglagesDuBanc{GetParam(), false, {820, 720}}), [&](Ui& ui) {
    // Room for everything: the row is centred on the bar.
    Ui b1 = barre(ui, 0, 800);
    auto a1 = kestrani::afficher_barre_haute(b1, {{bouton("Ouvrir", "ouvrir")}, {Choix{outils, "outils", true}},
                                                   {bouton("Exporter", "exporter")}});
    actions.insert(actions.end(), a1.begin(), a1.end());
    // A wide right zone pushes the row left of it.
    Ui b2 = barre(ui, 60, 640);
    kestrani::afficher_barre_haute(b2, {{bouton("G2", "g")},
                                        {Choix{choix("b", 3), "b", false}},
                                        {Recherche{"", "Large", "large", false}, bouton("D2", "d")}});
    // Too narrow: the bars are as high as their rows.
    hauteur_serree = kestrani::hauteur_barre_haute(ui.contexte(), serree, 300);
    Ui b3 = ui.enfant(Rect({0, 360}, {300, 360 + hauteur_serree}), boite::Disposition::haut_bas());
    kestrani::afficher_barre_haute(b3, serree);
    hauteur_etroite = kestrani::hauteur_barre_haute(ui.contexte(), etroite, 240);
    Ui b7 = ui.enfant(Rect({400, 360}, {640, 360 + hauteur_etroite}), boite::Disposition::haut_bas());
    auto a7 = kestrani::afficher_barre_haute(b7, etroite);
    actions.insert(actions.end(), a7.begin(), a7.end());
    // The search field of the left zone: at most 320, else what is left before the right zone.
    Ui b4 = barre(ui, 180, 800);
    kestrani::afficher_barre_haute(b4, {{bouton("G4", "g"), Recherche{"", "Ample", "ample", false}}, {}, {}});
    Ui b5 = barre(ui, 240, 470);
    kestrani::afficher_barre_haute(b5, {{bouton("G5", "g"), Recherche{"", "Serre", "serre", false}},
                                        {},
                                        {bouton("D5 assez long", "d")}});
    // Neighbours: two rows, then a button.
    Ui b6 = barre(ui, 300, 800);
    kestrani::afficher_barre_haute(
        b6, {{Choix{choix("e", 2), "e", false}, Choix{choix("f", 2), "f", false}, bouton("G6", "g")},
             {bouton("rien-bouton", "r"), Recherche{"", "rien-recherche", "rien", false}},
             {}});
  });
  const kestrani::Mesures m = banc.mesures();
  auto r = [&](const std::string& l) {
    auto w = banc.decrit(l);
    EXPECT_TRUE(w) << l;
    return w ? w->rect : Rect();
  };
  const float marge = m.marge_barre_de_titre;
  const float gauche = m.barre_de_titre_dessinee ? 92 : marge;
  const Vec2 t = kestrani::taille_rangee(3);

  // Left zone from its inset, right zone up to the right margin.
  EXPECT_FLOAT_EQ(r("Ouvrir").min.x, gauche);
  EXPECT_FLOAT_EQ(r("Exporter").max.x, 800 - marge);
  const float g = m.boutons_groupes ? (m.hauteur_groupe - m.hauteur_bouton_icone) / 2 : 0;
  EXPECT_FLOAT_EQ(r("a0").min.x - g, 400 - t.x / 2);
  EXPECT_FLOAT_EQ(r("a0").centre().y, m.hauteur_barre_haute / 2);
  // Pushed left: its right edge 16 before the right zone (the search field's left edge, 240 wide).
  const float d2 = r("D2").min.x - 8 - 240;
  EXPECT_FLOAT_EQ(r("b2").max.x + g, d2 - 16);
  // Too narrow for the row between the zones: it goes on a row of its own below them, centred on
  // the bar, as far below as the first row's buttons are from its bottom, and as far from the
  // bar's end.
  const float ecart = (m.hauteur_barre_haute - t.y) / 2;
  EXPECT_FLOAT_EQ(r("G3 un peu long").centre().y, 360 + m.hauteur_barre_haute / 2);
  EXPECT_FLOAT_EQ(r("D3").max.x, 300 - marge);
  EXPECT_FLOAT_EQ(r("c0").min.y - g, 360 + m.hauteur_barre_haute);
  EXPECT_FLOAT_EQ((r("c0").min.x - g + r("c2").max.x + g) / 2, 150);
  EXPECT_FLOAT_EQ(hauteur_serree, m.hauteur_barre_haute + t.y + ecart);
  // Narrower still: the right zone on a row of its own, at its end, then the seven choices on two
  // rows, four and three, each centred; nothing over anything.
  EXPECT_FLOAT_EQ(r("D7 assez long").max.x, 640 - marge);
  EXPECT_FLOAT_EQ(r("D7 assez long").min.y, 360 + m.hauteur_barre_haute);
  EXPECT_FLOAT_EQ(r("h0").min.y - g, r("D7 assez long").max.y + ecart);
  std::vector<std::string> premiere, seconde;
  for (std::size_t i = 0; i < 7; ++i) {
    const std::string h = "h" + std::to_string(i);
    (r(h).centre().y == r("h0").centre().y ? premiere : seconde).push_back(h);
    EXPECT_GE(r(h).min.x, 400 + marge);
    EXPECT_LE(r(h).max.x, 640 - marge);
  }
  ASSERT_EQ(premiere.size(), 4u);
  ASSERT_EQ(seconde.size(), 3u);
  EXPECT_FLOAT_EQ((r(premiere.front()).min.x + r(premiere.back()).max.x) / 2, 520);
  EXPECT_FLOAT_EQ((r(seconde.front()).min.x + r(seconde.back()).max.x) / 2, 520);
  EXPECT_FLOAT_EQ(r(seconde.front()).min.y, r(premiere.front()).max.y + 2 * g + ecart);
  EXPECT_FLOAT_EQ(hauteur_etroite, r(seconde.front()).max.y + g + ecart - 360);
  // Search fields: their text edit ends 10 before the field's right edge.
  EXPECT_FLOAT_EQ(r("Ample").max.x + 10 - (r("G4").max.x + 8), 320);
  EXPECT_FLOAT_EQ(r("Serre").max.x + 10, r("D5 assez long").min.x - 16);
  // Two rows: a 9-wide separator between them, or 8 points of space on the grouped look; a
  // button gets 8 points.
  EXPECT_FLOAT_EQ(r("f0").min.x - g - (r("e1").max.x + g), m.boutons_groupes ? 8 : 9);
  EXPECT_FLOAT_EQ(r("G6").min.x - (r("f1").max.x + g), 8);
  // The centre draws rows of choices only.
  EXPECT_FALSE(banc.decrit("rien-bouton"));
  EXPECT_FALSE(banc.decrit("rien-recherche"));

  // A click on the bar's button and on a row's button, whatever the look does with the rest
  // of the bar.
  // A choice on the second row of a row cut in two reports its place in the whole row.
  const RectEcran ouvrir = *banc.widget("Ouvrir"), a2 = *banc.widget("a2"), h5 = *banc.widget("h5");
  ASSERT_TRUE(cliquer(ouvrir.cx(), ouvrir.cy()));
  ASSERT_TRUE(cliquer(a2.cx(), a2.cy()));
  ASSERT_TRUE(cliquer(h5.cx(), h5.cy()));
  ASSERT_TRUE(banc.attendre([&] { return actions.size() >= 3; }));
  banc.tours_de_plus(3);
  banc.sous_verrou([&] {
    EXPECT_EQ(actions, (std::vector<ActionDeBarre>{ActionDeBarre::Clic{"ouvrir", 0}, ActionDeBarre::Clic{"outils", 2},
                                                   ActionDeBarre::Clic{"h", 5}}));
    return 0;
  });
}

INSTANTIATE_TEST_SUITE_P(BarreHaute, Saveurs, ::testing::Values("macos", "windows", "linux"),
                         [](const auto& info) { return std::string(info.param); });

// Typing reports the new text in each frame it changed; Escape in the focused field empties it.
TEST(BarreHaute, RechercheTexteEtEchap) {
  std::string texte;
  std::vector<std::string> textes;
  bool donner_focus = false;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    Ui b = barre(ui, 0, 640);
    const bool focus = std::exchange(donner_focus, false);
    for (const ActionDeBarre& a : kestrani::afficher_barre_haute(b, {{Recherche{texte, "Chercher", "cle", focus}}, {}, {}})) {
      const auto* t = std::get_if<ActionDeBarre::Texte>(&a.genre);
      ASSERT_TRUE(t);
      EXPECT_EQ(t->cle, "cle");
      texte = t->texte;  // the window keeps the text and hands it back next frame
      textes.push_back(t->texte);
    }
  });
  banc.sous_verrou([&] { return donner_focus = true; });
  ASSERT_TRUE(banc.attendre([&] { return !donner_focus; }));
  banc.tours_de_plus(3);
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "abc"}));
  ASSERT_TRUE(banc.attendre([&] { return texte == "abc"; })) << banc.sous_verrou([&] { return texte; });
  banc.tours_de_plus(3);
  banc.sous_verrou([&] {
    EXPECT_EQ(textes.back(), "abc");
    for (std::size_t i = 1; i < textes.size(); ++i) EXPECT_NE(textes[i], textes[i - 1]);
    return 0;
  });
  const std::size_t avant = banc.sous_verrou([&] { return textes.size(); });
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(banc.attendre([&] { return texte.empty(); }));
  banc.tours_de_plus(3);
  banc.sous_verrou([&] {
    EXPECT_EQ(textes.size(), avant + 1);
    return 0;
  });
}

// A drag that starts on a draggable button reports Glissement, and no click when the button is
// released elsewhere; a click on it still reports Clic.
TEST(BarreHaute, GlissementDUnChoix) {
  std::vector<ActionDeBarre> actions;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    Ui b = barre(ui, 0, 640);
    auto a = kestrani::afficher_barre_haute(b, {{Choix{choix("g", 2, true), "glisser", false}}, {}, {}});
    actions.insert(actions.end(), a.begin(), a.end());
  });
  const RectEcran g1 = *banc.widget("g1");
  ASSERT_TRUE(banc.glisser(g1.cx(), g1.cy(), g1.cx() + 80, g1.cy() + 160, 8));
  ASSERT_TRUE(banc.attendre([&] { return !actions.empty(); }));
  banc.tours_de_plus(5);
  banc.sous_verrou([&] {
    EXPECT_EQ(actions, (std::vector<ActionDeBarre>{ActionDeBarre::Glissement{"glisser", 1}}));
    return 0;
  });
  ASSERT_TRUE(cliquer(g1.cx(), g1.cy()));
  ASSERT_TRUE(banc.attendre([&] { return actions.size() == 2; }));
  banc.sous_verrou([&] {
    EXPECT_EQ(actions.back(), ActionDeBarre(ActionDeBarre::Clic{"glisser", 1}));
    return 0;
  });
}

// The second bar: after a first label the controls start 132 points in; each group reports its
// own actions.
TEST(BarreSecondaire, ColonneEtActions) {
  std::vector<ActionDeBarre> actions;
  std::uint32_t taille = 3;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    Ui b = barre(ui, 0, 640);
    BarreSecondaire s{
        {GroupeDeBarre::Texte{"Trait", "T"},
         GroupeDeBarre::Boutons{choix("h", 2), "epaisseur"},
         GroupeDeBarre::Couleurs{1, {{"Rouge", Couleur::opaque(200, 0, 0)}, {"Vert", Couleur::opaque(0, 160, 0)}}, "couleur"},
         GroupeDeBarre::Compteur{"Taille", "Valeur de taille", "taille", taille}},
        {GroupeDeBarre::Boutons{choix("k", 1), "droite"}}};
    for (const ActionDeBarre& a : kestrani::afficher_barre_secondaire(b, s)) {
      if (const auto* v = std::get_if<ActionDeBarre::Valeur>(&a.genre)) taille = v->valeur;
      actions.push_back(a);
    }
  });
  const auto h0 = banc.decrit("h0"), k0 = banc.decrit("k0"), trait = banc.decrit("Trait");
  ASSERT_TRUE(h0 && k0 && trait);
  EXPECT_FLOAT_EQ(trait->rect.min.x, 14);
  EXPECT_FLOAT_EQ(k0->rect.max.x, 640 - 14);
  // The separator (9) and the gap before the buttons (6) follow the column at 146 (the space
  // before it is rounded to 1/32 of a point).
  EXPECT_NEAR(h0->rect.min.x, 14 + 132 + 9 + 6, 1.0 / 32);
  EXPECT_EQ(banc.decrit("Vert")->choisi, std::optional<bool>(true));
  EXPECT_EQ(banc.decrit("Rouge")->choisi, std::optional<bool>(false));
  for (const char* l : {"h1", "Rouge", "k0"}) {
    const RectEcran e = *banc.widget(l);
    ASSERT_TRUE(cliquer(e.cx(), e.cy()));
  }
  const RectEcran plus = *banc.widget(kestrani::textes().un_de_plus);
  ASSERT_TRUE(cliquer(plus.cx(), plus.cy()));
  ASSERT_TRUE(banc.attendre([&] { return actions.size() >= 4; }));
  banc.tours_de_plus(3);
  banc.sous_verrou([&] {
    EXPECT_EQ(actions, (std::vector<ActionDeBarre>{ActionDeBarre::Clic{"epaisseur", 1}, ActionDeBarre::Clic{"couleur", 0},
                                                   ActionDeBarre::Clic{"droite", 0}, ActionDeBarre::Valeur{"taille", 4}}));
    return 0;
  });
}

// A second bar too narrow for its groups: the right zone stays at the first row's end; a group
// that does not hold on its row starts the next one, in the column; one wider than a whole row is
// cut into as few rows as it needs, evenly filled, and its items report their place in the whole
// group. The bar is as high as its rows.
TEST(BarreSecondaire, SurPlusieursRangees) {
  std::vector<ActionDeBarre> actions;
  float hauteur = 0;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    GroupeDeBarre::Couleurs teintes{5, {}, "teinte"};
    for (int i = 0; i < 7; ++i) teintes.couleurs.emplace_back("Teinte" + std::to_string(i), Couleur::opaque(30 * i, 0, 0));
    const BarreSecondaire s{{GroupeDeBarre::Texte{"Etroite", std::nullopt}, GroupeDeBarre::Boutons{choix("m", 3), "m"},
                             std::move(teintes)},
                            {GroupeDeBarre::Boutons{choix("s", 1), "supprimer"}}};
    hauteur = kestrani::hauteur_barre_secondaire(ui.contexte(), s, 300);
    Ui b = ui.enfant(Rect({0, 100}, {300, 100 + hauteur}), boite::Disposition::haut_bas());
    auto a = kestrani::afficher_barre_secondaire(b, s);
    actions.insert(actions.end(), a.begin(), a.end());
  });
  const kestrani::Mesures m = banc.mesures();
  std::vector<std::string> libelles{"Etroite", "m0", "m1", "m2", "s0"};
  for (int i = 0; i < 7; ++i) libelles.push_back("Teinte" + std::to_string(i));
  std::map<std::string, Rect> r;
  for (const std::string& l : libelles) {
    const auto w = banc.decrit(l);
    ASSERT_TRUE(w) << l;
    r[l] = w->rect;
  }
  const float premiere = 100 + m.hauteur_barre_outils, ecart = (m.hauteur_barre_outils - m.hauteur_bouton_icone) / 2;
  EXPECT_FLOAT_EQ(r["s0"].max.x, 300 - 14);
  EXPECT_FLOAT_EQ(r["s0"].centre().y, 100 + m.hauteur_barre_outils / 2);
  // The buttons after the separator in the column, on the second row.
  EXPECT_FLOAT_EQ(r["m0"].min.x, 14 + 132 + 9 + 6);
  EXPECT_FLOAT_EQ(r["m0"].min.y, premiere);
  // The swatches on the next two rows, four then three.
  for (int i = 0; i < 7; ++i) {
    const Rect& t = r["Teinte" + std::to_string(i)];
    EXPECT_FLOAT_EQ(t.centre().y, r[i < 4 ? "Teinte0" : "Teinte4"].centre().y) << i;
    EXPECT_FLOAT_EQ(t.min.x, 14 + 132 + 9 + 6 + 24 * (i % 4)) << i;
  }
  EXPECT_GT(r["Teinte0"].min.y, r["m0"].max.y);
  EXPECT_GT(r["Teinte4"].min.y, r["Teinte0"].max.y);
  // Each row as high as what it holds, and as far from the next.
  EXPECT_FLOAT_EQ(hauteur, premiere + m.hauteur_bouton_icone + 2 * kestrani::TAILLE_DE_PASTILLE.y + 3 * ecart - 100);
  for (const auto& [a, ra] : r) {
    EXPECT_GE(ra.min.x, 14) << a;
    EXPECT_LE(ra.max.x, 300 - 14) << a;
    for (const auto& [b, rb] : r)
      if (a < b) {
        EXPECT_FALSE(ra.inter(rb).largeur() > 0 && ra.inter(rb).hauteur() > 0) << a << " over " << b;
      }
  }
  // The chosen swatch is the whole group's sixth; a click on it reports that place.
  EXPECT_EQ(banc.decrit("Teinte5")->choisi, std::optional<bool>(true));
  const RectEcran t5 = *banc.widget("Teinte5");
  ASSERT_TRUE(cliquer(t5.cx(), t5.cy()));
  ASSERT_TRUE(banc.attendre([&] { return !actions.empty(); }));
  banc.tours_de_plus(3);
  banc.sous_verrou([&] {
    EXPECT_EQ(actions, (std::vector<ActionDeBarre>{ActionDeBarre::Clic{"teinte", 5}}));
    return 0;
  });
}

}  // namespace
