// The form widgets, the badge, the alert line and the separators in a real window: in every look
// and in light and dark the pixels the drawing fixes, then what the stepper, the swatches and the
// rows do under the pointer and the keyboard.
#include <gtest/gtest.h>

#include <cmath>

#include "banc.hpp"
#include "composants/formulaires.hpp"
#include "textes/textes.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;
using boite::Couleur;
using boite::Rect;
using boite::Reponse;
using boite::Ui;
using boite::Vec2;
using kestrani::ChoixDeRangee;
using kestrani::Icone;

class Vitrine : public ::testing::TestWithParam<std::tuple<const char*, bool>> {
 protected:
  ReglagesDuBanc reglages() const { return {std::get<0>(GetParam()), std::get<1>(GetParam())}; }
};

TEST_P(Vitrine, LesPixelsQueFixeLeDessin) {
  struct {
    Reponse blanche, fond, choisie, badge;
    std::vector<Reponse> rangee, calme;
    Rect separateur;
    Rect alerte;
    float cote = 0;
  } r;
  std::uint32_t zero = 0, max = 4294967295u;
  DEMARRER_BANC(banc, reglages(), [&](Ui& ui) {
    const kestrani::Palette p = kestrani::palette_courante(ui.ctx());
    ui.espace(20);
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(20);
      r.blanche = kestrani::pastille_de_couleur(rangee, Couleur::opaque(255, 255, 255), false, "blanche");
      r.fond = kestrani::pastille_de_couleur(rangee, p.fond, false, "fond");
      r.choisie = kestrani::pastille_de_couleur(rangee, Couleur::opaque(200, 30, 30), true, "choisie");
    });
    ui.espace(12);
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(20);
      kestrani::compteur(rangee, zero, "zero");
      rangee.espace(20);
      kestrani::compteur(rangee, max, "max");
    });
    ui.espace(12);
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(20);
      const ChoixDeRangee choix[] = {{std::nullopt, "Fleche", Icone::Fleche, true, true},
                                     {"R", "Rectangle", Icone::Rectangle, false, true},
                                     {std::nullopt, "Texte", Icone::Texte, false, false}};
      r.rangee = kestrani::rangee_de_choix(rangee, choix, true);
      rangee.espace(20);
      const ChoixDeRangee calmes[] = {{std::nullopt, "Un", Icone::Ligne, false, true},
                                      {std::nullopt, "Deux", Icone::Ellipse, false, true}};
      r.calme = kestrani::rangee_de_choix(rangee, calmes, true);
    });
    ui.espace(12);
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(20);
      r.badge = kestrani::pastille_de_texte(rangee, "K");
      rangee.espace(20);
      const float avant = rangee.rect_disponible().min.x;
      kestrani::separateur_vertical(rangee, 20);
      r.separateur = Rect({avant, rangee.rect_max().min.y}, {rangee.rect_utilise().max.x, rangee.rect_max().max.y});
    });
    ui.espace(12);
    r.cote = std::round(ui.ctx().hauteur_ligne({boite::Famille::Proportionnelle, kestrani::mesures_du_theme().taille_texte}));
    r.alerte = ui.avec_disposition(boite::Disposition::haut_bas(), [&](Ui& u) { kestrani::ligne_d_alerte(u, "Une alerte"); });
  });
  const kestrani::Palette p = banc.palette();
  const kestrani::Mesures m = banc.mesures();
  banc.tours_de_plus(3);
  const auto c = banc.capture();
  ASSERT_TRUE(c);
  banc.sous_verrou([&] {
    // Swatches: the disc in its colour; the selection ring in the accent; a swatch of the
    // background's own colour shows by its thin outline.
    EXPECT_EQ(pixel(banc, *c, r.blanche.rect.centre()), Rvb({255, 255, 255}));
    EXPECT_EQ(pixel(banc, *c, r.choisie.rect.centre()), Rvb({200, 30, 30}));
    EXPECT_EQ(pixel(banc, *c, r.choisie.rect.centre() + Vec2{10.5f, 0}), rvb(p.accent));
    EXPECT_EQ(pixel(banc, *c, r.blanche.rect.centre() + Vec2{10.5f, 0}), rvb(p.fond));
    EXPECT_GE(ecart(pixel(banc, *c, r.fond.rect.centre() + Vec2{7.5f, 0}), rvb(p.fond)), 20);
    EXPECT_EQ(r.blanche.rect.taille(), Vec2(24, 28));

    // Rows: the selected button's fill; a grouped row stands in its container with a line
    // between two unlit buttons; the other looks have gaps and no container.
    const Rect f = r.rangee[0].rect;
    EXPECT_EQ(pixel(banc, *c, {f.min.x + 6.5f, f.centre().y}), rvb(p.fond_choisi));
    EXPECT_EQ(f.taille(), Vec2(m.largeur_bouton_icone, m.hauteur_bouton_icone));
    EXPECT_FLOAT_EQ(r.rangee[1].rect.min.x - f.max.x, m.ecart_boutons);
    const Vec2 entre{(r.calme[0].rect.max.x + r.calme[1].rect.min.x) / 2, r.calme[0].rect.centre().y};
    if (m.boutons_groupes) {
      EXPECT_EQ(pixel(banc, *c, {f.min.x - 1.5f, f.centre().y}), rvb(p.fond_groupe));
      const Rvb trait = rvb(kestrani::couleur_du_trait_de_rangee(p));
      const Rvb moitie{(trait[0] + p.fond_groupe.r) / 2, (trait[1] + p.fond_groupe.g) / 2, (trait[2] + p.fond_groupe.b) / 2};
      EXPECT_LE(ecart(pixel(banc, *c, entre + Vec2{-0.5f, 0}), moitie), 4);
      EXPECT_LE(ecart(pixel(banc, *c, entre + Vec2{0.5f, 0}), moitie), 4);
    } else {
      EXPECT_EQ(pixel(banc, *c, {f.min.x - 1.5f, f.centre().y}), rvb(p.fond));
      EXPECT_EQ(pixel(banc, *c, entre), rvb(p.fond));
    }

    // The badge: one character makes it square; its fill is the surface colour.
    const float h = std::round(m.taille_petit_texte + 7);
    EXPECT_EQ(r.badge.rect.taille(), Vec2(h, h));
    EXPECT_EQ(pixel(banc, *c, {r.badge.rect.min.x + 2.5f, r.badge.rect.centre().y}), rvb(p.fond_surface));

    // The separator: a 1-point line in the border colour across the middle of its 9 points (half
    // on each of the two pixels about the snapped centre), nothing beside it.
    EXPECT_FLOAT_EQ(r.separateur.largeur(), 9);
    const float x = std::round(r.separateur.centre().x);
    const Vec2 milieu{x, r.separateur.centre().y};
    const Rvb moitie{(p.bordure.r + p.fond.r) / 2, (p.bordure.g + p.fond.g) / 2, (p.bordure.b + p.fond.b) / 2};
    EXPECT_LE(ecart(pixel(banc, *c, milieu + Vec2{-0.5f, 0}), moitie), 3);
    EXPECT_LE(ecart(pixel(banc, *c, milieu + Vec2{0.5f, 0}), moitie), 3);
    EXPECT_EQ(pixel(banc, *c, milieu + Vec2{-2.5f, 0}), rvb(p.fond));
    EXPECT_EQ(pixel(banc, *c, milieu + Vec2{1.5f, 0}), rvb(p.fond));

    // The alert line: the alert sign in the danger colour, in a square as tall as a body line.
    EXPECT_TRUE(contient(banc, *c, Rect(r.alerte.min, r.alerte.min + Vec2{18, 18}), p.danger, 24));
  });
  // Disabled ends of the steppers; the alert's text is described as a label beside its sign.
  std::vector<std::pair<std::string, bool>> etats;
  for (const boite::WidgetDecrit& w : banc.widgets())
    if (w.libelle == kestrani::textes().un_de_moins || w.libelle == kestrani::textes().un_de_plus)
      etats.emplace_back(w.libelle, w.actif);
  const std::string moins(kestrani::textes().un_de_moins), plus(kestrani::textes().un_de_plus);
  EXPECT_EQ(etats, (std::vector<std::pair<std::string, bool>>{{moins, false}, {plus, true}, {moins, true}, {plus, false}}));
  const auto texte = banc.decrit("Une alerte");
  ASSERT_TRUE(texte);
  EXPECT_FLOAT_EQ(texte->rect.min.x, r.alerte.min.x + r.cote + 6);
}

// A slider's track and a stepper's number field lie on the panel: each shows against it in every
// look, by its fill or by its outline, away from the knob and the digits.
TEST_P(Vitrine, LaPisteEtLeChampSeDetachentDuFond) {
  float valeur = 0;
  std::uint32_t nombre = 7;
  Rect piste;
  DEMARRER_BANC(banc, reglages(), [&](Ui& ui) {
    piste = ui.glissiere(Rect({40, 40}, {300, 68}), valeur, 0, 100, 1, "0", 0, boite::Id::de("glissiere")).rect;
    Ui u = ui.enfant(Rect({40, 100}, {400, 160}), boite::Disposition::gauche_droite());
    kestrani::compteur(u, nombre, "Nombre");
  });
  const kestrani::Palette p = banc.palette();
  const auto champ = banc.decrit("7");
  ASSERT_TRUE(champ);
  banc.tours_de_plus(3);
  const auto c = banc.capture();
  ASSERT_TRUE(c);
  // The most a column near the right end of the rectangle, clear of its rounded corners, differs
  // from the panel.
  const auto detache = [&](const Rect& r) {
    int e = 0;
    for (float y = std::floor(r.min.y); y < r.max.y; ++y)
      e = std::max(e, ecart(pixel(banc, *c, {r.max.x - 14.5f, y + 0.5f}), rvb(p.fond)));
    return e;
  };
  banc.sous_verrou([&] {
    EXPECT_GE(detache(piste), 10) << "the slider's track";
    EXPECT_GE(detache(champ->rect), 10) << "the number field";
  });
}

// ---- Under the pointer and the keyboard (one look suffices) ----

void cliquer_sur(const RectEcran& r) { ASSERT_TRUE(cliquer(r.cx(), r.cy())); }

TEST(Compteur, MoinsPlusEtBornes) {
  std::uint32_t valeur = 1;
  int changements = 0;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    ui.espace(40);
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(40);
      if (kestrani::compteur(rangee, valeur, "Valeur")) ++changements;
    });
  });
  const std::string moins(kestrani::textes().un_de_moins), plus(kestrani::textes().un_de_plus);
  auto b_moins = banc.widget(moins), b_plus = banc.widget(plus);
  ASSERT_TRUE(b_moins && b_plus);
  banc.tours_de_plus(5);
  EXPECT_EQ(banc.sous_verrou([&] { return changements; }), 0);  // frames without interaction change nothing

  // One less at 1 gives 0, once; at 0 the minus no longer clicks.
  cliquer_sur(*b_moins);
  ASSERT_TRUE(banc.attendre([&] { return valeur == 0; }));
  ASSERT_TRUE(banc.attendre([&] { return !banc.decrit(moins).value_or(boite::WidgetDecrit{}).actif; }));
  cliquer_sur(*b_moins);
  banc.tours_de_plus(5);
  EXPECT_EQ(banc.sous_verrou([&] { return std::pair(valeur, changements); }), std::pair(0u, 1));
  cliquer_sur(*b_plus);
  ASSERT_TRUE(banc.attendre([&] { return valeur == 1 && changements == 2; }));
  Banc::garer_le_pointeur();

  // A value typed into the field outside the range is clamped to it, not wrapped round.
  auto champ = banc.widget("1", boite::Role::ChampDeTexte);
  ASSERT_TRUE(champ);
  // Ctrl+click turns the field into a text entry with its text selected; each step waits for
  // frames, so that no two of them fall in one frame on a loaded machine.
  for (auto [tape, attendu] : {std::pair("-5", 0u), std::pair("99999999999", 4294967295u), std::pair("42", 42u)}) {
    SCOPED_TRACE(tape);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(champ->cx()), std::to_string(champ->cy()), "keydown", "ctrl"}));
    banc.tours_de_plus(2);
    ASSERT_TRUE(xdotool({"click", "1"}));
    banc.tours_de_plus(2);
    ASSERT_TRUE(xdotool({"keyup", "ctrl"}));
    banc.tours_de_plus(2);
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "--", tape}));
    banc.tours_de_plus(2);
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(banc.attendre([&] { return valeur == attendu; })) << banc.sous_verrou([&] { return valeur; });
  }

  // Dragging the field right by 100 points adds about 100 × 0.05. The drag starts away from the
  // last click, which may be recent enough for a press at the same place to make a double click
  // (and a double click opens the field for typing).
  champ = banc.widget("42", boite::Role::ChampDeTexte);
  ASSERT_TRUE(champ);
  ASSERT_TRUE(banc.glisser(champ->cx() - 15, champ->cy(), champ->cx() + 85, champ->cy(), 10));
  banc.tours_de_plus(3);
  const std::uint32_t apres = banc.sous_verrou([&] { return valeur; });
  EXPECT_GE(apres, 45u);
  EXPECT_LE(apres, 48u);
}

TEST(PastilleEtRangee, ClicsEtInfobulle) {
  int clics_pastille = 0;
  std::vector<int> clics(3, 0);
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    ui.espace(40);
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(40);
      if (kestrani::pastille_de_couleur(rangee, Couleur::opaque(0, 0, 200), false, "Bleu").clique) ++clics_pastille;
      rangee.espace(20);
      const ChoixDeRangee choix[] = {{std::nullopt, "Un", Icone::Ligne, false, true},
                                     {std::nullopt, "Deux", Icone::Ellipse, true, true},
                                     {std::nullopt, "Trois", Icone::Crayon, false, false}};
      const auto reponses = kestrani::rangee_de_choix(rangee, choix, true);
      for (std::size_t i = 0; i < reponses.size(); ++i)
        if (reponses[i].clique) ++clics[i];
    });
  });
  auto pastille = banc.widget("Bleu");
  auto un = banc.widget("Un"), trois = banc.widget("Trois");
  ASSERT_TRUE(pastille && un && trois);
  EXPECT_EQ(banc.decrit("Bleu")->role, boite::Role::BoutonRadio);
  EXPECT_EQ(banc.decrit("Deux")->choisi, std::optional<bool>(true));
  cliquer_sur(*pastille);
  cliquer_sur(*un);
  cliquer_sur(*trois);
  ASSERT_TRUE(banc.attendre([&] { return clics_pastille == 1 && clics[0] == 1; }));
  banc.tours_de_plus(3);
  EXPECT_EQ(banc.sous_verrou([&] { return clics; }), (std::vector<int>{1, 0, 0}));
  // Resting on the swatch shows its name as a tooltip.
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(pastille->cx()), std::to_string(pastille->cy())}));
  EXPECT_TRUE(banc.attendre([&] { return banc.widget("Bleu", boite::Role::Libelle).has_value(); }, 3000ms));
}

INSTANTIATE_TEST_SUITE_P(Saveurs, Vitrine,
                         ::testing::Combine(::testing::Values("macos", "windows", "linux"), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_sombre" : "_clair");
                         });

// A check box's label stands the theme's gap between items (8 points) from its box, at 1× and at
// 2×: across the box's middle, from its right edge to the label's first ink.
class CaseACocher : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { unsetenv("KESTRANI_ECHELLE"); }
};

TEST_P(CaseACocher, SonLibelleSEcarteDeSaBoite) {
  const int e = GetParam();
  setenv("KESTRANI_ECHELLE", std::to_string(e).c_str(), 1);
  bool cochee = false;
  Rect rect;
  const ReglagesDuBanc reglages{};
  DEMARRER_BANC(banc, reglages, [&](Ui& ui) {
    const kestrani::Palette p = kestrani::palette_courante(ui.ctx());
    Ui u = ui.enfant(Rect({20, 20}, {400, 100}), boite::Disposition::haut_bas());
    rect = u.case_a_cocher(cochee, "On copy", boite::Id::de("case"), {boite::Famille::Proportionnelle, 14}, p.texte,
                           p.texte_secondaire)
               .rect;
  });
  const Rect r = banc.sous_verrou([&] { return rect; });
  const Rvb fond = rvb(banc.palette().fond);
  const int y = static_cast<int>((reglages.origine.y + r.centre().y) * e);
  const int x0 = static_cast<int>((reglages.origine.x + r.min.x) * e) - 2;
  const int x1 = static_cast<int>((reglages.origine.x + r.max.x) * e);
  // The runs of ink along the row: the box's left side, its right side, then the label's "O".
  const auto courses = [&](const Capture& c) {
    std::vector<std::pair<int, int>> r;
    for (int x = x0; x < x1; ++x) {
      if (ecart(c.pixel(x, y), fond) <= 60) continue;
      if (!r.empty() && r.back().second == x) ++r.back().second;
      else r.emplace_back(x, x + 1);
    }
    return r;
  };
  const std::optional<Capture> c = banc.capture([&](const Capture& c) { return courses(c).size() >= 3; });
  ASSERT_TRUE(c);
  const auto k = courses(*c);
  ASSERT_GE(k.size(), 3u);
  EXPECT_GE(k[2].first - k[1].second, 8 * e - 1) << "the label nearly touches its box";
}

INSTANTIATE_TEST_SUITE_P(Echelles, CaseACocher, testing::Values(1, 2));

}  // namespace
