/*
 * Tests for the interface theme. They check how KESTRANI_SYSTEME picks a platform flavour, and how
 * palette_du_theme builds light and dark palettes with or without a system accent. They cover the
 * choice of readable text on the accent, how premultiplied colours are composed over an opaque
 * one, and the pill radius. They also check each flavour's measures and text styles, the visuals
 * handed to the boite library, and how construire_theme takes the system's accent and
 * reduced-motion setting.
 */
#include "theme.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "typographie.hpp"

namespace {

using boite::Couleur;
using kestrani::Systeme;

// Builds an opaque colour from plain ints so the expectations stay short. Each channel is cast to
// uint8_t, so the values are meant to be in 0–255.
Couleur op(int r, int g, int b) {
  return Couleur::opaque(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
}

// Only the exact lowercase bytes "macos" and "linux" choose a flavour. Anything else gives
// Windows: unset, empty, a different case or a trailing space. The variable is unset at the end so
// later tests do not inherit it.
TEST(Theme, LaSaveurSuitLaVariableALOctetPres) {
  struct Cas {
    const char* valeur;
    Systeme attendu;
  };
  const Cas cas[] = {{nullptr, Systeme::Windows}, {"macos", Systeme::MacOs},  {"linux", Systeme::Linux},
                     {"MacOS", Systeme::Windows}, {"macos ", Systeme::Windows}, {"Linux", Systeme::Windows},
                     {"", Systeme::Windows},      {"windows", Systeme::Windows}};
  for (const Cas& c : cas) {
    if (c.valeur) setenv("KESTRANI_SYSTEME", c.valeur, 1);
    else unsetenv("KESTRANI_SYSTEME");
    EXPECT_EQ(kestrani::systeme_d_interface(), c.attendu) << (c.valeur ? c.valeur : "(unset)");
  }
  unsetenv("KESTRANI_SYSTEME");
}

// With no accent, each palette keeps its fixed accent shades, and texte_sur_accent follows from
// that accent: black on the light blue of the dark palette.
TEST(Theme, SansAccentLesPalettesGardentLeursTeintes) {
  auto clair = kestrani::palette_du_theme(Systeme::Windows, false, std::nullopt);
  auto sombre = kestrani::palette_du_theme(Systeme::Windows, true, std::nullopt);
  EXPECT_EQ(clair.accent, op(0, 103, 192));
  EXPECT_EQ(clair.accent_survol, op(25, 117, 197));
  EXPECT_EQ(sombre.accent, op(76, 194, 255));
  EXPECT_EQ(sombre.texte_sur_accent, op(0, 0, 0));
  EXPECT_FALSE(clair.sombre);
  EXPECT_TRUE(sombre.sombre);
  // Translucent roles keep their premultiplied bytes; roles a look does not draw are empty.
  EXPECT_EQ(kestrani::palette_du_theme(Systeme::MacOs, true, std::nullopt).voile_survol,
            Couleur::premultipliee(12, 12, 12, 12));
  EXPECT_EQ(clair.fond_groupe, Couleur::transparente());
  EXPECT_EQ(kestrani::palette_du_theme(Systeme::Linux, false, std::nullopt).fond_bandeau,
            Couleur::premultipliee(0x30, 0x30, 0x33, 0xf2));
  EXPECT_EQ(kestrani::palette_du_theme(Systeme::Linux, true, std::nullopt).fond_pied, op(0x36, 0x36, 0x3a));
}

// Given an accent, the hover shade mixes it 10% and the pressed shade 20% towards the palette's
// background. For the dark palette, red 100 gives 100 + 0.1 × (32 − 100) = 93.2, so 93, and 100 +
// 0.2 × (32 − 100) = 86.4, so 86.
TEST(Theme, LesNuancesDeLAccentSeMelangentAuFondDeLaPalette) {
  auto p = kestrani::palette_du_theme(Systeme::Windows, false, op(0, 103, 192));
  EXPECT_EQ(p.accent, op(0, 103, 192));
  EXPECT_EQ(p.fond_choisi, op(0, 103, 192));
  EXPECT_EQ(p.accent_plein, op(0, 103, 192));
  EXPECT_EQ(p.accent_survol, op(24, 117, 197));
  EXPECT_EQ(p.accent_presse, op(49, 131, 202));
  EXPECT_EQ(p.texte_sur_accent, op(255, 255, 255));
  // The dark palette mixes towards its own background (32, 32, 32).
  auto s = kestrani::palette_du_theme(Systeme::Windows, true, op(100, 200, 50));
  EXPECT_EQ(s.accent_survol, op(93, 183, 48));   // 100 - 6.8, 200 - 16.8, 50 - 1.8
  EXPECT_EQ(s.accent_presse, op(86, 166, 46));   // 100 - 13.6, 200 - 33.6, 50 - 3.6
}

// contraste_lisible takes a background and a preferred text colour. It keeps the preferred colour
// when it reads well, and otherwise answers white or near-black (29, 29, 29). Yellow gets
// near-black, navy gets white, and grey 120 takes white while grey 130 takes near-black.
TEST(Theme, LeTexteSurLAccentResteLisible) {
  // Yellow fails the 3.0 ratio against white: near-black instead.
  auto jaune = kestrani::palette_du_theme(Systeme::Windows, false, op(255, 200, 0));
  EXPECT_EQ(jaune.texte_sur_accent, op(29, 29, 29));
  EXPECT_EQ(jaune.texte_choisi, op(29, 29, 29));
  EXPECT_EQ(jaune.texte_sur_accent_plein, op(29, 29, 29));
  // Navy fails against black in the dark palette: white instead.
  auto marine = kestrani::palette_du_theme(Systeme::Windows, true, op(0, 0, 128));
  EXPECT_EQ(marine.texte_sur_accent, op(255, 255, 255));
  // A colour that reads well is kept as it is.
  EXPECT_EQ(kestrani::contraste_lisible(op(0, 103, 192), op(255, 255, 255)), op(255, 255, 255));
  EXPECT_EQ(kestrani::contraste_lisible(op(76, 194, 255), op(0, 0, 0)), op(0, 0, 0));
  // Around the grey where both answers read alike, the darker background takes white.
  EXPECT_EQ(kestrani::contraste_lisible(op(120, 120, 120), op(128, 128, 128)), op(255, 255, 255));
  EXPECT_EQ(kestrani::contraste_lisible(op(130, 130, 130), op(128, 128, 128)), op(29, 29, 29));
}

// The premultiplied source is laid over the opaque base as src + dst × (1 − a/255). For example,
// 251 × 246/255 = 242.1 gives 242, and 15 + 45 × 240/255 = 57.4 gives 57. A transparent source
// leaves the base as it is, and an opaque source replaces it.
TEST(Theme, ComposerSurUnFondOpaque) {
  EXPECT_EQ(kestrani::composer_sur(op(251, 251, 251), Couleur::premultipliee(0, 0, 0, 9)), op(242, 242, 242));
  EXPECT_EQ(kestrani::composer_sur(op(45, 45, 45), Couleur::premultipliee(15, 15, 15, 15)), op(57, 57, 57));
  EXPECT_EQ(kestrani::composer_sur(op(10, 20, 30), Couleur::transparente()), op(10, 20, 30));
  EXPECT_EQ(kestrani::composer_sur(op(10, 20, 30), op(200, 100, 0)), op(200, 100, 0));
}

// The radius is the smaller of the second argument and half the shorter side, halved in integers.
// For example, 100 × 30 gives 15 with a limit of 255 and 6 with a limit of 6. A width of 0 gives
// 0, and 33 gives 16.
TEST(Theme, ArrondiEnPilule) {
  using boite::Rect;
  EXPECT_EQ(kestrani::arrondi_pilule(Rect({0, 0}, {100, 30}), 255).no, 15);
  EXPECT_EQ(kestrani::arrondi_pilule(Rect({0, 0}, {100, 30}), 6).se, 6);
  EXPECT_EQ(kestrani::arrondi_pilule(Rect({0, 0}, {0, 30}), 255).ne, 0);
  EXPECT_EQ(kestrani::arrondi_pilule(Rect({0, 0}, {33, 33}), 255).so, 16);      // rounded down
  EXPECT_EQ(kestrani::arrondi_pilule(Rect({0, 0}, {900, 800}), 255).no, 255);   // at most 255
}

// styles_de_texte always returns five styles in a fixed order: index 2 is monospace and index 4 is
// bold. On macOS the last style is 13, the same size as the body text.
TEST(Theme, MesuresEtStylesDeTexteDeChaqueSaveur) {
  auto w = kestrani::mesures_de(Systeme::Windows);
  auto m = kestrani::mesures_de(Systeme::MacOs);
  auto l = kestrani::mesures_de(Systeme::Linux);
  EXPECT_EQ(w.hauteur_controle, 32);
  EXPECT_EQ(m.arrondi_bouton, 255);
  EXPECT_FLOAT_EQ(l.taille_texte, 14.67f);
  EXPECT_EQ(m.boutons_groupes, 1);
  EXPECT_EQ(l.bouton_principal_a_droite, 1);
  EXPECT_EQ(w.bouton_principal_a_droite, 0);
  EXPECT_EQ(w.barre_des_modes_en_haut, 1);
  EXPECT_EQ(m.barre_de_titre_dessinee, 1);
  EXPECT_EQ(l.style_de_plateforme, 2);
  EXPECT_EQ(l.largeur_min_editeur, 840);
  using boite::Famille;
  struct Cas {
    Systeme s;
    float tailles[5];
  };
  const Cas cas[] = {{Systeme::Windows, {12, 14, 12, 14, 20}},
                     {Systeme::MacOs, {11, 13, 11, 13, 13}},
                     {Systeme::Linux, {12, 14.67f, 12, 14.67f, 20}}};
  const Famille familles[5] = {Famille::Proportionnelle, Famille::Proportionnelle, Famille::Monospace,
                               Famille::Proportionnelle, Famille::Grasse};
  for (const Cas& c : cas) {
    auto styles = kestrani::styles_de_texte(kestrani::mesures_de(c.s));
    for (int i = 0; i < 5; ++i) {
      EXPECT_FLOAT_EQ(styles[i].taille, c.tailles[i]) << static_cast<int>(c.s) << " " << i;
      EXPECT_EQ(styles[i].famille, familles[i]);
    }
  }
}

// The selection is the accent's premultiplied channels times 0.3, rounded. For the light accent
// (0, 103, 192, 255) that gives 30.9 → 31, 57.6 → 58 and 76.5 → 77. Hover fills come from
// composer_sur: the surface plus the hover veil on Windows, the accent plus the veil on macOS.
TEST(Theme, AllureDonneeALaBoite) {
  auto mesures = kestrani::mesures_de(Systeme::Windows);
  auto clair = kestrani::palette_du_theme(Systeme::Windows, false, std::nullopt);
  auto a = kestrani::visuels_du_theme(clair, mesures);
  EXPECT_EQ(a.fond_panneau, clair.fond);
  EXPECT_EQ(a.fond_fenetre, clair.fond_surface);
  EXPECT_EQ(a.ombre_fenetre.decalage, (boite::Vec2{0, 32}));
  EXPECT_EQ(a.ombre_fenetre.flou, 64);
  EXPECT_EQ(a.ombre_fenetre.couleur, Couleur::premultipliee(0, 0, 0, 48));
  EXPECT_EQ(a.ombre_popup.couleur, Couleur::premultipliee(0, 0, 0, 36));
  // Selection: the accent's premultiplied channels times 0.3, rounded.
  EXPECT_EQ(a.fond_selection, Couleur::premultipliee(0, 31, 58, 77));
  EXPECT_EQ(a.largeur_curseur, 1.0f);
  EXPECT_EQ(a.repos.arrondi, 4);
  EXPECT_EQ(a.repos.fond, Couleur::transparente());
  EXPECT_EQ(a.survole.fond, kestrani::composer_sur(clair.fond_surface, clair.voile_survol));
  // The macOS look hovers in the accent, radius capped at 12 elsewhere too.
  auto mac = kestrani::mesures_de(Systeme::MacOs);
  auto sombre = kestrani::palette_du_theme(Systeme::MacOs, true, std::nullopt);
  auto b = kestrani::visuels_du_theme(sombre, mac);
  EXPECT_EQ(b.survole.fond, kestrani::composer_sur(sombre.accent, sombre.voile_survol));
  EXPECT_EQ(b.survole.texte.couleur, sombre.texte_sur_accent);
  EXPECT_EQ(b.ombre_popup.couleur, Couleur::premultipliee(0, 0, 0, 110));
  EXPECT_EQ(b.fond_selection, Couleur::premultipliee(0, 67, 140, 140));
  EXPECT_EQ(b.largeur_curseur, 1.5f);
}

// construire_theme copies mouvement_reduit and puts accent_clair into the light palette only. The
// dark palette keeps the Linux default accent when no dark accent is given. The last checks expect
// lire_accent_systeme to find no accent and no reduced-motion setting, and duree_d_animation to
// leave 0.18 unchanged.
TEST(Theme, MouvementReduitCopieDuSysteme) {
  kestrani::CouleursDuSysteme c;
  c.mouvement_reduit = true;
  c.accent_clair = op(255, 200, 0);
  auto t = kestrani::construire_theme(Systeme::Linux, c);
  EXPECT_TRUE(t.mouvement_reduit);
  EXPECT_EQ(t.plateforme, Systeme::Linux);
  EXPECT_EQ(t.palette_claire.accent, op(255, 200, 0));
  EXPECT_EQ(t.palette_sombre.accent, op(0x35, 0x84, 0xe4));
  // This desktop offers no accent and no animation setting.
  auto systeme = kestrani::lire_accent_systeme();
  EXPECT_FALSE(systeme.accent_clair);
  EXPECT_FALSE(systeme.mouvement_reduit);
  EXPECT_EQ(kestrani::duree_d_animation(0.18f), 0.18f);
}

}  // namespace
