// Keyboard navigation between the widgets of a real window: Tab and Shift+Tab through buttons, a
// check box and a text field in the order they are drawn, Space and Enter on the focused widget,
// the focus ring, the keys a window keeps when no widget holds the focus, a text field the window
// gives the keyboard to, a multi-line edit that keeps the keyboard when Enter's text is refused,
// and editing keys typed quickly in their order.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "banc.hpp"
#include "composants/boutons.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;
using boite::Rect;
using boite::Ui;

// Three buttons, a check box and a text field, one under the other; what each received, and the
// Space and Enter presses that reached the window itself (its own shortcuts).
struct Formulaire {
  std::map<std::string, int> clics;
  bool cochee = false;
  std::string texte;
  int espaces = 0, entrees = 0;
  std::map<std::string, bool> focus;
  void dessiner(Ui& ui) {
    const kestrani::Palette p = kestrani::palette_courante(ui.ctx());
    ui.espace(20);
    for (const char* libelle : {"One", "Two", "Three"}) {
      ui.horizontal([&](Ui& rangee) {
        rangee.espace(20);
        const boite::Reponse r = kestrani::bouton_secondaire(rangee, libelle);
        if (r.clique) ++clics[libelle];
        focus[libelle] = r.focus;
      });
    }
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(20);
      rangee.case_a_cocher(cochee, "Check", boite::Id::de("case"), {boite::Famille::Proportionnelle, 14}, p.texte,
                           p.bordure);
    });
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(20);
      const Rect champ = rangee.reserver({180, 28});
      rangee.peintre().rect_plein(champ, 4, p.fond_champ);
      rangee.champ_de_texte(champ.reduit(4), texte, boite::Id::de("champ"), "Type here", p.texte_secondaire,
                            {boite::Famille::Proportionnelle, 14}, p.texte);
    });
    boite::EntreeDuTour& touches = ui.contexte().touches();
    espaces += touches.pressee_quelconque(boite::Touche::Espace);
    entrees += touches.pressee_quelconque(boite::Touche::Entree);
  }
};

TEST(Navigation, TabParcourtLesWidgetsEtEspaceOuEntreeCliquent) {
  Formulaire f;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) { f.dessiner(ui); });
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Three").has_value(); }));
  struct Cas {
    const char* nom;
    std::vector<std::string> touches;  // then the activating key
    std::string active;                // the button clicked once, none when empty
    bool cochee = false;
    int espaces = 0, entrees = 0;      // the presses that reached the window
  };
  const Cas cas[] = {
      {"Tab", {"Tab", "space"}, "One"},
      {"Tab twice", {"Tab", "Tab", "Return"}, "Two"},
      {"Tab round the window", {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"}, "One"},
      {"Shift+Tab from none", {"shift+Tab", "shift+Tab", "shift+Tab", "space"}, "Three"},
      {"Shift+Tab round, through the field", {"Tab", "shift+Tab", "shift+Tab", "shift+Tab", "Return"}, "Three"},
      {"Space toggles the check box, Enter does not", {"Tab", "Tab", "Tab", "Tab", "Return", "space"}, "", true, 0, 1},
      {"Escape lets go of the focus", {"Tab", "Escape", "space"}, "", false, 1},
      {"no focus: the window's keys", {"space", "Return"}, "", false, 1, 1},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    banc.prendre_le_focus();  // a click: no widget holds the focus
    banc.sous_verrou([&] { return f = Formulaire{}, 0; });
    banc.tours_de_plus(2);
    ASSERT_TRUE(presser_touches(c.touches));
    banc.tours_de_plus(4);
    banc.sous_verrou([&] {
      for (const char* b : {"One", "Two", "Three"}) EXPECT_EQ(f.clics[b], b == c.active ? 1 : 0) << b;
      EXPECT_EQ(f.cochee, c.cochee);
      EXPECT_EQ(f.espaces, c.espaces);
      EXPECT_EQ(f.entrees, c.entrees);
      return 0;
    });
  }
}

// Tab goes into the text field, which takes the typing, and out of it again.
TEST(Navigation, LeChampDeTexteEstDansLOrdre) {
  Formulaire f;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) { f.dessiner(ui); });
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Three").has_value(); }));
  ASSERT_TRUE(presser_touches({"shift+Tab"}));
  ASSERT_TRUE(banc.tours_de_plus(3));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "abc"}));
  ASSERT_TRUE(banc.attendre([&] { return f.texte == "abc"; })) << banc.sous_verrou([&] { return f.texte; });
  ASSERT_TRUE(presser_touches({"Tab", "space"}));  // out of the field, round to the first button
  EXPECT_TRUE(banc.attendre([&] { return f.clics["One"] == 1; }));
  EXPECT_EQ(banc.sous_verrou([&] { return f.texte; }), "abc");
  EXPECT_EQ(banc.sous_verrou([&] { return f.espaces; }), 0);
}

// The only widget of a window, a text field, keeps the keyboard when Tab comes round to it.
TEST(Navigation, UnChampSeulGardeLeClavier) {
  std::string texte;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    const kestrani::Palette p = kestrani::palette_courante(ui.ctx());
    ui.champ_de_texte(Rect::depuis_taille({20, 30}, {180, 28}), texte, boite::Id::de("champ"), "Type here",
                      p.texte_secondaire, {boite::Famille::Proportionnelle, 14}, p.texte);
  });
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Type here").has_value(); }));
  const RectEcran champ = *banc.widget("Type here");
  ASSERT_TRUE(cliquer(champ.cx(), champ.cy()));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "a"}));
  ASSERT_TRUE(banc.attendre([&] { return texte == "a"; }));
  ASSERT_TRUE(presser_touches({"Tab"}));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "b"}));
  EXPECT_TRUE(banc.attendre([&] { return texte == "ab"; })) << banc.sous_verrou([&] { return texte; });
}

// A text field the window gives the keyboard to (a shortcut) takes the focus from the button that
// held it: the spaces typed there are the field's and click nothing.
TEST(Navigation, UnChampQuiPrendLeClavierLeGardePourLui) {
  Formulaire f;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    if (ui.contexte().touches().consommer(boite::Raccourci::ctrl(boite::Touche::F)))
      ui.donner_focus(boite::Id::de("champ"));
    f.dessiner(ui);
  });
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Three").has_value(); }));
  ASSERT_TRUE(presser_touches({"Tab"}));
  ASSERT_TRUE(banc.attendre([&] { return f.focus["One"]; }));
  ASSERT_TRUE(presser_touches({"ctrl+f"}));
  ASSERT_TRUE(banc.tours_de_plus(3));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "a b"}));
  EXPECT_TRUE(banc.attendre([&] { return f.texte == "a b"; })) << banc.sous_verrou([&] { return f.texte; });
  banc.tours_de_plus(2);
  banc.sous_verrou([&] {
    EXPECT_EQ(f.clics["One"], 0);
    EXPECT_FALSE(f.focus["One"]);
    return 0;
  });
}

// A text field the window gives the keyboard to (a chooser proposing a name) takes it with no key
// or move to bring the frames that hand it over, its whole text selected, each time it is given
// it: what is typed then replaces the text.
TEST(Navigation, UnChampAQuiLaFenetreDonneLeClavierLePrendToutChoisi) {
  std::string texte;
  bool clavier_pris = false;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    const kestrani::Palette p = kestrani::palette_courante(ui.ctx());
    const boite::Id champ = boite::Id::de("champ");
    if (kestrani::bouton_secondaire(ui, "Propose").clique) {
      texte = "proposed.png";
      ui.donner_focus(champ);
    }
    ui.champ_de_texte(Rect::depuis_taille({20, 60}, {180, 28}), texte, champ, "Type here", p.texte_secondaire,
                      {boite::Famille::Proportionnelle, 14}, p.texte);
    clavier_pris = ui.contexte().clavier_pris() && ui.a_le_focus(champ);
  });
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Propose").has_value(); }));
  const RectEcran bouton = *banc.widget("Propose");
  for (const std::string tape : {"first", "second"}) {
    SCOPED_TRACE(tape);
    ASSERT_TRUE(cliquer(bouton.cx(), bouton.cy()));
    EXPECT_TRUE(banc.attendre_sans_repeindre([&] { return clavier_pris && texte == "proposed.png"; }, 3000ms))
        << "the field waits for a key to take the keyboard";
    ASSERT_TRUE(xdotool({"type", "--delay", "40", tape}));
    EXPECT_TRUE(banc.attendre([&] { return texte == tape; })) << banc.sous_verrou([&] { return texte; });
  }
}

// The window gives the keyboard to a text field (a search field given it back, say); ImGui hands
// it over in the frame after the one it is asked for in. A click on a button that reaches the
// window before then, in the frame the field is drawn with the request or in the one after it, is
// the button's, and the field is left without the keyboard. The frame that asks is held until
// the click is queued, so that it comes in the very next one.
TEST(Navigation, UnClicQuiDevanceLeClavierDonneAUnChamp) {
  struct Cas {
    const char* nom;
    bool avant_le_champ;  // asked before the field is drawn in that frame, or after
  };
  std::string texte;
  bool donner = false, avant = true, champ_actif = false;
  int clics = 0;
  ImageTenue tenue;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    const kestrani::Palette p = kestrani::palette_courante(ui.ctx());
    const boite::Id champ = boite::Id::de("champ");
    const bool maintenant = std::exchange(donner, false);
    if (maintenant && avant) ui.donner_focus(champ);
    ui.champ_de_texte(Rect::depuis_taille({20, 30}, {180, 28}), texte, champ, "Type here", p.texte_secondaire,
                      {boite::Famille::Proportionnelle, 14}, p.texte);
    champ_actif = ui.a_le_focus(champ);
    if (maintenant && !avant) ui.donner_focus(champ);
    const boite::Reponse b = ui.interagir(Rect::depuis_taille({20, 120}, {120, 40}), boite::Id::de("cible"),
                                          boite::Sens::Clic);
    ui.contexte().decrire(b.id, b.rect, boite::Role::Bouton, "Target", true, std::nullopt);
    if (b.clique) ++clics;
    if (maintenant) tenue.tenir();
  });
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Target").has_value(); }));
  const RectEcran cible = *banc.widget("Target");
  for (const Cas c : {Cas{"asked before the field", true}, Cas{"asked after the field", false}}) {
    SCOPED_TRACE(c.nom);
    banc.sous_verrou([&] {
      donner = true;
      avant = c.avant_le_champ;
      clics = 0;
    });
    banc.repeindre();
    ASSERT_TRUE(tenue.pendant([&] { return cliquer(cible.cx(), cible.cy()); }));
    EXPECT_TRUE(banc.attendre([&] { return clics == 1; })) << "the click was lost";
    banc.tours_de_plus(3);
    EXPECT_FALSE(banc.sous_verrou([&] { return champ_actif; })) << "the field took the keyboard";
    Banc::garer_le_pointeur();
  }
}

// The empty field drawn with the hint "Type here" clicked, the text typed into it; true once the
// scene's text (read under the bench's lock) holds it.
bool taper_dans_le_champ(Banc& banc, const std::string& texte_de_la_scene, const std::string& tape) {
  if (!banc.attendre([&] { return banc.widget("Type here").has_value(); })) return false;
  const RectEcran champ = *banc.widget("Type here");
  if (!cliquer(champ.cx(), champ.cy())) return false;
  Banc::garer_le_pointeur();
  return xdotool({"type", "--delay", "40", tape}) && banc.attendre([&] { return texte_de_la_scene == tape; });
}

// Enter ends a multi-line edit; a caller that refuses the text (as the editor's text popup does one
// its typeface cannot draw) draws the edit on, and the edit kept the keyboard: a key typed in the
// very next frame goes on into it. The frame that reports Enter is held until that key is queued.
// A caller that takes the text stops drawing the edit, and the keyboard is let go.
TEST(Navigation, UnTexteRefuseGardeLeClavier) {
  std::string texte;
  bool refuser = true, dessine = true, actif = false, clavier_pris = false;
  int valides = 0;
  ImageTenue tenue;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    clavier_pris = ui.contexte().clavier_pris();
    if (!dessine) return;
    const kestrani::Palette p = kestrani::palette_courante(ui.ctx());
    const boite::Reponse r = ui.champ_multiligne(Rect::depuis_taille({20, 30}, {240, 60}), texte, boite::Id::de("lignes"),
                                                 "Type here", p.texte_secondaire, {boite::Famille::Proportionnelle, 14},
                                                 p.texte);
    actif = r.focus;
    if (!r.valide) return;
    ++valides;
    if (refuser) tenue.tenir();
    else dessine = false;
  });
  ASSERT_TRUE(taper_dans_le_champ(banc, texte, "ab"));

  ASSERT_TRUE(presser_touches({"Return"}));
  ASSERT_TRUE(tenue.pendant([] { return xdotool({"key", "BackSpace"}); }));
  EXPECT_TRUE(banc.attendre([&] { return texte == "a"; })) << "the key after the refusal was lost: "
                                                            << banc.sous_verrou([&] { return texte; });
  banc.tours_de_plus(2);
  banc.sous_verrou([&] {
    EXPECT_EQ(valides, 1);
    EXPECT_TRUE(actif) << "the refused edit let go of the keyboard";
    refuser = false;
    return 0;
  });

  ASSERT_TRUE(presser_touches({"Return"}));
  ASSERT_TRUE(banc.attendre([&] { return !dessine; }));
  EXPECT_TRUE(banc.attendre([&] { return !clavier_pris; })) << "the edit taken and no longer drawn kept the keyboard";
  EXPECT_EQ(banc.sous_verrou([&] { return texte; }), "a");
}

// Two editing keys that reach the window between the same two frames are taken in the order typed,
// each in a frame: a text edit takes one such key a frame, and the other would be lost. The frame
// is held until both are queued.
TEST(Navigation, DeuxTouchesDEditionEntreDeuxImages) {
  std::string texte;
  bool tenir = false;
  ImageTenue tenue;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    const kestrani::Palette p = kestrani::palette_courante(ui.ctx());
    ui.champ_de_texte(Rect::depuis_taille({20, 30}, {180, 28}), texte, boite::Id::de("champ"), "Type here",
                      p.texte_secondaire, {boite::Famille::Proportionnelle, 14}, p.texte);
    if (std::exchange(tenir, false)) tenue.tenir();
  });
  ASSERT_TRUE(taper_dans_le_champ(banc, texte, "abc"));

  banc.sous_verrou([&] { return tenir = true; });
  banc.repeindre();
  ASSERT_TRUE(tenue.pendant([] { return xdotool({"key", "Left", "BackSpace"}); }));
  EXPECT_TRUE(banc.attendre([&] { return texte == "ac"; })) << banc.sous_verrou([&] { return texte; });
}

// The ring shows around the widget the keyboard moved to, in the accent colour; a pointer click
// gives none, and the Space after it is the window's.
TEST(Navigation, AnneauDuClavierEtPasDuPointeur) {
  Formulaire f;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) { f.dessiner(ui); });
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Two").has_value(); }));
  const Rect deux = banc.decrit("Two")->rect;
  const boite::Couleur accent = banc.palette().accent;
  // Left of the button, across the ring's stroke.
  const Rect bord({deux.min.x - 4, deux.centre().y - 2}, {deux.min.x, deux.centre().y + 2});
  ASSERT_TRUE(presser_touches({"Tab", "Tab"}));
  ASSERT_TRUE(banc.attendre([&] { return f.focus["Two"]; }));
  auto c = banc.capture([&](const Capture& c) { return contient(banc, c, bord, accent, 8); });
  ASSERT_TRUE(c);
  EXPECT_TRUE(contient(banc, *c, bord, accent, 8));

  const RectEcran e = banc.a_l_ecran(deux);
  cliquer(e.cx(), e.cy());
  Banc::garer_le_pointeur();
  ASSERT_TRUE(banc.attendre([&] { return f.clics["Two"] == 1; }));
  banc.tours_de_plus(3);
  c = banc.capture([&](const Capture& c) { return !contient(banc, c, bord, accent, 40); });
  ASSERT_TRUE(c);
  EXPECT_FALSE(contient(banc, *c, bord, accent, 40));
  EXPECT_FALSE(banc.sous_verrou([&] { return f.focus["Two"]; }));
  ASSERT_TRUE(presser_touches({"space"}));
  ASSERT_TRUE(banc.attendre([&] { return f.espaces == 1; }));
  EXPECT_EQ(banc.sous_verrou([&] { return f.clics["Two"]; }), 1);
}

// The arrows move a focused slider by its step, within its range, and no longer reach the window.
TEST(Navigation, LesFlechesDeplacentLaGlissiere) {
  float valeur = 5;
  int fleches = 0;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    ui.glissiere(Rect::depuis_taille({20, 30}, {200, 28}), valeur, 0, 10, 1, "Volume", 60, boite::Id::de("glissiere"));
    for (boite::Touche t : {boite::Touche::Gauche, boite::Touche::Droite})
      fleches += ui.contexte().touches().pressee_quelconque(t);
  });
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Volume").has_value(); }));
  struct Cas {
    const char* nom;
    std::vector<std::string> touches;
    float valeur;
    int fleches;  // that reached the window
  };
  const Cas cas[] = {
      {"no focus", {"Right", "Left"}, 5, 2},
      {"by its step", {"Tab", "Right", "Right", "Left"}, 6, 0},
      {"within its range", {"Tab", "Left", "Left", "Left", "Left", "Left", "Left"}, 0, 0},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    banc.prendre_le_focus();
    banc.sous_verrou([&] { return valeur = 5, fleches = 0; });
    banc.tours_de_plus(2);
    ASSERT_TRUE(presser_touches(c.touches));
    banc.tours_de_plus(4);
    EXPECT_EQ(banc.sous_verrou([&] { return valeur; }), c.valeur);
    EXPECT_EQ(banc.sous_verrou([&] { return fleches; }), c.fleches);
  }
}

}  // namespace
