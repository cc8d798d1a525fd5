// The modal alert in a real window: in every look, light and dark, its backdrop, its button order
// and the pixels its layout fixes; then its answers to the pointer and the keyboard, and the Enter
// and Escape presses it must leave alone; and in every look the labels of every question the
// program asks, in both languages, whole on their buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

#include "banc.hpp"
#include "composants/alerte.hpp"
#include "composants/boutons.hpp"
#include "editeur/enregistrement.hpp"
#include "editeur/etat.hpp"
#include "icone_application.hpp"
#include "langue.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;
using boite::Couleur;
using boite::Id;
using boite::Rect;
using boite::Ui;
using boite::Vec2;
using kestrani::SANS_REPONSE;

const Id CONFIRMATION = Id::de("confirmation");
const kestrani::LibellesDAlerte COURTS{"Save", "Don't Save", "Cancel"};

class Saveurs : public ::testing::TestWithParam<std::tuple<const char*, bool>> {
 protected:
  ReglagesDuBanc reglages() const { return {std::get<0>(GetParam()), std::get<1>(GetParam())}; }
};

// The alert over a window: the backdrop's shade, the buttons in the look's order and size, the
// icon on the macOS look only, the Windows button bar.
TEST_P(Saveurs, DispositionEtVoile) {
  DEMARRER_BANC(banc, reglages(), [&](Ui& ui) {
    kestrani::alerte_modale(ui, CONFIRMATION, "Save before closing?", "Your annotations are not saved.", COURTS);
  });
  const kestrani::Palette p = banc.palette();
  const kestrani::Mesures m = banc.mesures();
  std::optional<boite::WidgetDecrit> b[3], titre;
  ASSERT_TRUE(banc.attendre([&] {
    for (int i = 0; i < 3; ++i) b[i] = banc.decrit(COURTS[i]);
    titre = banc.decrit("Save before closing?");
    return b[0] && b[1] && b[2] && titre;
  }));
  const Rect s = b[0]->rect, n = b[1]->rect, a = b[2]->rect;
  float gauche = 0;  // the panel's left edge
  switch (m.style_de_plateforme) {
    case 1:  // in a row, left to right in logical order, filling the bar between its margins
      EXPECT_FLOAT_EQ(n.min.x - s.max.x, 8);
      EXPECT_FLOAT_EQ(a.min.x - n.max.x, 8);
      EXPECT_EQ(s.taille(), Vec2(152, m.hauteur_controle));
      gauche = s.min.x - 24;
      EXPECT_FLOAT_EQ(a.max.x, gauche + 520 - 24);
      EXPECT_FLOAT_EQ(titre->rect.min.x, gauche + 24);
      break;
    case 0:  // stacked pills: Save, Cancel, Don't Save
      EXPECT_FLOAT_EQ(a.min.y - s.max.y, 6);
      EXPECT_FLOAT_EQ(n.min.y - a.max.y, 6);
      EXPECT_EQ(s.taille(), Vec2(228, 28));
      EXPECT_FLOAT_EQ(n.min.x, s.min.x);
      gauche = s.min.x - 16;
      EXPECT_FLOAT_EQ(titre->rect.min.x, gauche + 22);
      break;
    default:  // short labels: side by side, Cancel, Don't Save, Save
      EXPECT_FLOAT_EQ(n.min.x - a.max.x, 12);
      EXPECT_FLOAT_EQ(s.min.x - n.max.x, 12);
      EXPECT_NEAR(s.largeur(), kestrani::LARGEUR_BOUTON_EN_LIGNE, 1e-4);
      EXPECT_FLOAT_EQ(s.hauteur(), 40);
      gauche = a.min.x - 24;
      EXPECT_NEAR(titre->rect.centre().x, gauche + 220, 0.5);  // centred
      break;
  }
  // The panel is centred on the window.
  const float largeur = m.style_de_plateforme == 1 ? 520 : m.style_de_plateforme == 0 ? 260 : 440;
  EXPECT_NEAR(gauche + largeur / 2, banc.reglages().taille.x / 2, 1);

  banc.tours_de_plus(3);
  const auto c = banc.capture();
  ASSERT_TRUE(c);
  banc.sous_verrou([&] {
    // The backdrop: black of alpha 90 on a dark palette, 40 on a light one, over the background.
    const Rvb voile = rvb(kestrani::composer_sur(p.fond, Couleur::premultipliee(0, 0, 0, p.sombre ? 90 : 40)));
    EXPECT_LE(ecart(pixel(banc, *c, {3.5f, 3.5f}), voile), 1);
    // The icon fills its 56-point square under the panel's top margin on the macOS look; on the
    // others the panel is bare above the title.
    const Rect icone = Rect::depuis_taille({gauche + 22, titre->rect.min.y - 14 - 56}, {56, 56});
    const Rect au_dessus({gauche + 4, titre->rect.min.y - 20}, {gauche + largeur - 4, titre->rect.min.y - 4});
    const Rect zone = m.style_de_plateforme == 0 ? icone : au_dessus;
    int autres = 0, total = 0;
    for (float y = zone.min.y; y < zone.max.y; ++y)
      for (float x = zone.min.x; x < zone.max.x; ++x, ++total)
        if (ecart(pixel(banc, *c, {x + 0.5f, y + 0.5f}), rvb(p.fond_surface)) > 40) ++autres;
    if (m.style_de_plateforme == 0) EXPECT_GT(autres, total / 3);
    else EXPECT_EQ(autres, 0);
    if (m.style_de_plateforme == 1) {
      // The button bar: square top corners under a line, bottom corners rounded like the panel.
      const Rect barre({gauche, s.min.y - 24}, {gauche + 520, s.min.y - 24 + 80});
      EXPECT_EQ(pixel(banc, *c, barre.min + Vec2{1.5f, 1.5f}), rvb(p.fond_pied));
      EXPECT_NE(pixel(banc, *c, {barre.min.x + 0.5f, barre.max.y - 0.5f}), rvb(p.fond_pied));
      EXPECT_EQ(pixel(banc, *c, {barre.min.x + 20.5f, barre.max.y - 1.5f}), rvb(p.fond_pied));
      EXPECT_EQ(pixel(banc, *c, {barre.centre().x, barre.min.y - 2.5f}), rvb(p.fond_surface));
    }
    return 0;
  });
}

// ---- Answers (one look suffices: the keys and the backdrop do not depend on it) ----

// A window that asks the question while `ouverte` is set and keeps each answer; `dessus` draws
// another modal layer above the alert; `sur_entree` opens the alert on the frame an Enter comes;
// `avec_menu` puts a label with a context menu under it, `avec_bouton` a button. `apres_reponse`
// runs once, in the frame of the next answer.
struct Question {
  bool ouverte = false;
  bool dessus = false;
  bool sur_entree = false;
  bool avec_menu = false;
  bool avec_bouton = false;
  std::function<void()> apres_reponse;
  std::vector<int> reponses;
  int tours_ouverte = 0;
  int clics_dessous = 0;
  void dessiner(Ui& ui) {
    if (avec_bouton && kestrani::bouton_secondaire(ui, "Below").clique) ++clics_dessous;
    if (avec_menu) {
      const boite::Reponse r = ui.libelle("Options", boite::StyleTexte::Corps, Couleur::opaque(0, 0, 0));
      ui.menu_contextuel(r, [](boite::Menu& m) { m.element("Rename"); });
    }
    if (sur_entree && !ouverte && ui.ctx().touches().pressee_quelconque(boite::Touche::Entree)) {
      ouverte = true;
      sur_entree = false;
    }
    if (!ouverte) return;
    ++tours_ouverte;
    const std::uint8_t r = kestrani::alerte_modale(ui, CONFIRMATION, "Question", "Message", COURTS);
    if (dessus) {
      const Ui::CadreModal cadre{Couleur::opaque(250, 250, 250), {}, 0, {}, Couleur::transparente()};
      ui.modale(Id::de("dessus"), cadre, [](Ui& u) { u.espace(40); });
    }
    if (r == SANS_REPONSE) return;
    reponses.push_back(r);
    ouverte = false;
    if (apres_reponse) std::exchange(apres_reponse, nullptr)();
  }
};

// Opens the alert and waits until its buttons are drawn.
void ouvrir(Banc& banc, Question& q) {
  banc.sous_verrou([&] {
    q.ouverte = true;
    q.tours_ouverte = 0;
    return 0;
  });
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Cancel").has_value() && q.tours_ouverte > 2; }));
}

// The answer that came, waiting for it, then for a frame drawn without the alert (the answer closed
// it). -1 when no answer came.
int reponse(Banc& banc, Question& q, std::size_t avant) {
  if (!banc.attendre([&] { return q.reponses.size() > avant; }, 3000ms)) return -1;
  EXPECT_TRUE(banc.attendre([&] { return !banc.widget("Cancel"); })) << "the alert stays after its answer";
  return banc.sous_verrou([&] { return q.reponses.back(); });
}

TEST(Alerte, ReponsesAuPointeurEtAuClavier) {
  Question q;
  q.avec_bouton = true;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) { q.dessiner(ui); });
  struct Cas {
    const char* nom;
    std::function<void()> geste;
    int attendu;
  };
  auto clic_sur = [&](const char* libelle) {
    return [&banc, libelle] {
      const RectEcran r = *banc.widget(libelle);
      cliquer(r.cx(), r.cy());
    };
  };
  const RectEcran coin = banc.a_l_ecran(Rect::depuis_taille({6, 6}, {0, 0}));
  const Cas cas[] = {
      {"Save", clic_sur("Save"), 0},
      {"Don't Save", clic_sur("Don't Save"), 1},
      {"Cancel", clic_sur("Cancel"), 2},
      {"Enter, whatever the modifiers", [] { xdotool({"key", "shift+Return"}); }, 0},
      {"Enter of the keypad", [] { xdotool({"key", "KP_Enter"}); }, 0},
      {"Escape", [] { xdotool({"key", "Escape"}); }, 2},
      {"the backdrop", [&] { cliquer(coin.cx(), coin.cy()); }, 2},
      // Tab goes round the alert's buttons only, never to the window's under it.
      {"Tab to Cancel, Enter", [] { ASSERT_TRUE(presser_touches({"Tab", "Tab", "Tab", "Return"})); }, 2},
      {"Tab round the alert, Enter", [] { ASSERT_TRUE(presser_touches({"Tab", "Tab", "Tab", "Tab", "Tab", "Return"})); }, 1},
      {"Shift+Tab, Space", [] { ASSERT_TRUE(presser_touches({"shift+Tab", "space"})); }, 2},
      {"Escape with a button focused", [] { ASSERT_TRUE(presser_touches({"Tab", "Escape"})); }, 2},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ouvrir(banc, q);
    const std::size_t avant = banc.sous_verrou([&] { return q.reponses.size(); });
    c.geste();
    EXPECT_EQ(reponse(banc, q, avant), c.attendu);
    Banc::garer_le_pointeur();
  }
  EXPECT_EQ(banc.sous_verrou([&] { return q.clics_dessous; }), 0);
}

// Escape with Ctrl, or while another modal layer lies above, leaves the question open; so do an
// Enter held down from before the alert (its repeats) and the Enter press that opened it, even in
// the frame right after a previous answer.
TEST(Alerte, TouchesQuiNeRepondentPas) {
  Question q;
  ImageTenue tenue;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) { q.dessiner(ui); });
  // Still open, with no answer since the last one.
  auto sans_reponse = [&] {
    const std::size_t n = banc.sous_verrou([&] { return q.reponses.size(); });
    banc.tours_de_plus(6);
    return banc.sous_verrou([&] { return q.reponses.size() == n && q.ouverte; });
  };
  ouvrir(banc, q);
  ASSERT_TRUE(xdotool({"key", "ctrl+Escape"}));
  EXPECT_TRUE(sans_reponse()) << "Ctrl+Escape";
  banc.sous_verrou([&] { return q.dessus = true; });
  banc.tours_de_plus(3);
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(sans_reponse()) << "Escape under another layer";
  banc.sous_verrou([&] { return q.dessus = false; });
  banc.tours_de_plus(3);
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_EQ(reponse(banc, q, 0), 2);

  // Held from before: the alert opens while the key repeats.
  ASSERT_TRUE(xdotool({"keydown", "Return"}));
  banc.tours_de_plus(3);
  ouvrir(banc, q);
  std::this_thread::sleep_for(1200ms);  // past the display's repeat delay
  EXPECT_TRUE(sans_reponse()) << "a held Enter";
  ASSERT_TRUE(xdotool({"keyup", "Return"}));
  EXPECT_TRUE(sans_reponse());
  ASSERT_TRUE(xdotool({"key", "Return"}));
  EXPECT_EQ(reponse(banc, q, 1), 0);

  // Opened by an Enter: that press is not an answer.
  banc.sous_verrou([&] { return q.sur_entree = true; });
  ASSERT_TRUE(xdotool({"key", "Return"}));
  ASSERT_TRUE(banc.attendre([&] { return q.ouverte; }));
  EXPECT_TRUE(sans_reponse()) << "the Enter that opened it";
  ASSERT_TRUE(xdotool({"key", "Return"}));
  EXPECT_EQ(reponse(banc, q, 2), 0);

  // Asked again by an Enter in the very frame after the one that answered it (an Enter held for a
  // moment, two windows asking in turn): a new alert, which that press does not answer either. The
  // frame of the answer is held until the Enter is queued, so that it comes in the next one.
  banc.sous_verrou([&] {
    q.apres_reponse = [&] {
      q.sur_entree = true;
      tenue.tenir();
    };
    return 0;
  });
  ouvrir(banc, q);
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(tenue.pendant([] { return xdotool({"key", "Return"}); }));
  ASSERT_TRUE(banc.attendre([&] { return q.ouverte; }));
  EXPECT_TRUE(sans_reponse()) << "the Enter that asked it again";
  EXPECT_EQ(banc.sous_verrou([&] { return q.reponses; }), (std::vector<int>{2, 0, 0, 2}));
}

// An alert coming up while a menu is open closes the menu: its Escape then answers at once.
TEST(Alerte, EchapQuandUnMenuEtaitOuvert) {
  Question q;
  q.avec_menu = true;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) { q.dessiner(ui); });
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Options").has_value(); }));
  const RectEcran options = *banc.widget("Options");
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(options.cx()), std::to_string(options.cy()), "click", "3"}));
  Banc::garer_le_pointeur();
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Rename").has_value(); }));
  ouvrir(banc, q);
  EXPECT_TRUE(banc.attendre([&] { return !banc.widget("Rename"); }));
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_EQ(reponse(banc, q, 0), 2);
}

// The Linux look stacks the buttons when a label is too long for a third of the row: Save on top,
// then Don't Save, then Cancel, each across the row.
TEST(Alerte, BoutonsEmpilesSurLinux) {
  const kestrani::LibellesDAlerte longs{"Save the annotations", "Don't Save", "Cancel"};
  DEMARRER_BANC(banc, ReglagesDuBanc{"linux"}, [&](Ui& ui) {
    kestrani::alerte_modale(ui, CONFIRMATION, "Question", "Message", longs);
  });
  std::optional<boite::WidgetDecrit> b[3];
  ASSERT_TRUE(banc.attendre([&] {
    for (int i = 0; i < 3; ++i) b[i] = banc.decrit(longs[i]);
    return b[0] && b[1] && b[2];
  }));
  EXPECT_FLOAT_EQ(b[1]->rect.min.y - b[0]->rect.max.y, 12);
  EXPECT_FLOAT_EQ(b[2]->rect.min.y - b[1]->rect.max.y, 12);
  EXPECT_EQ(b[0]->rect.taille(), Vec2(392, 40));
  EXPECT_FLOAT_EQ(b[2]->rect.min.x, b[0]->rect.min.x);
}

// Each label of each question the program asks, in both languages, measured against the button this
// look gives it: none is cut.
class LibellesDesQuestions : public ::testing::TestWithParam<const char*> {};

TEST_P(LibellesDesQuestions, ChaqueLibelleTientDansSonBouton) {
  struct Question {
    const char* nom;
    kestrani::LibellesDAlerte (*libelles)(const kestrani::Textes&);
  };
  const Question questions[] = {{"unsaved changes", kestrani::libelles_de_la_question},
                                {"changed elsewhere", kestrani::libelles_du_conflit}};
  std::vector<std::string> coupes;
  DEMARRER_BANC(banc, ReglagesDuBanc{GetParam()}, [&](Ui& ui) {
    const boite::Contexte& ctx = ui.contexte();
    const kestrani::Mesures& m = kestrani::mesures_du_theme();
    coupes.clear();
    for (const kestrani::Langue langue : {kestrani::Langue::Anglais, kestrani::Langue::Francais})
      for (const Question& q : questions) {
        const kestrani::LibellesDAlerte libelles = q.libelles(kestrani::textes_de(langue));
        const kestrani::StyleBouton style = kestrani::style_des_boutons(m, kestrani::boutons_empiles(ctx, m, libelles));
        for (std::string_view l : libelles)
          if (const std::string vu = kestrani::libelle_visible(ctx, style, false, l); vu != l)
            coupes.push_back(std::string(q.nom) + ": " + vu);
      }
  });
  // Measured in a frame whose fonts were baked in the frames before.
  ASSERT_TRUE(banc.tours_de_plus(3));
  EXPECT_EQ(banc.sous_verrou([&] { return coupes; }), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Alerte, LibellesDesQuestions, ::testing::Values("macos", "windows", "linux"),
                         [](const auto& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Alerte, Saveurs,
                         ::testing::Combine(::testing::Values("macos", "windows", "linux"), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_sombre" : "_clair");
                         });

}  // namespace
