// The buttons' values: the easing, the fills at rest, hovered, pressed and disabled in every
// palette, the margins and icon size, and the success flash's timeline with and without motion.
#include "composants/boutons.hpp"

#include <gtest/gtest.h>

namespace {

using boite::Couleur;
using kestrani::Palette;
using kestrani::Systeme;

std::vector<Palette> palettes() {
  std::vector<Palette> v;
  for (Systeme s : {Systeme::MacOs, Systeme::Windows, Systeme::Linux})
    for (bool sombre : {false, true}) v.push_back(kestrani::palette_du_theme(s, sombre, std::nullopt));
  return v;
}

TEST(Boutons, SortieCubique) {
  EXPECT_FLOAT_EQ(kestrani::sortie_cubique(0), 0);
  EXPECT_FLOAT_EQ(kestrani::sortie_cubique(1), 1);
  EXPECT_FLOAT_EQ(kestrani::sortie_cubique(0.5f), 0.875f);
}

TEST(Boutons, FondsDuBoutonCalme) {
  for (const Palette& p : palettes()) {
    using kestrani::composer_sur;
    // At rest exactly the control colour; fully hovered or pressed, its veil laid over it.
    auto repos = kestrani::couleurs_bouton_anime(p, true, true, 0, 0);
    EXPECT_EQ(repos.fond, p.fond_controle);
    EXPECT_EQ(repos.texte, p.texte);
    EXPECT_EQ(kestrani::couleurs_bouton_anime(p, true, true, 1, 0).fond, composer_sur(p.fond_controle, p.voile_survol));
    EXPECT_EQ(kestrani::couleurs_bouton_anime(p, true, true, 1, 1).fond,
              composer_sur(p.fond_controle, p.voile_pression));
    EXPECT_EQ(kestrani::couleurs_bouton_anime(p, true, true, 0, 1).fond,
              composer_sur(p.fond_controle, p.voile_pression));
    // Half hovered: the veil at half strength, still an opaque fill.
    EXPECT_EQ(kestrani::couleurs_bouton_anime(p, true, true, 0.5f, 0).fond,
              composer_sur(p.fond_controle, p.voile_survol.multipliee(0.5f)));
    EXPECT_EQ(kestrani::couleurs_bouton_anime(p, true, true, 0.5f, 0).fond.a, 255);
    auto inactif = kestrani::couleurs_bouton_anime(p, true, false, 0, 0);
    EXPECT_EQ(inactif.fond, p.fond_controle);
    EXPECT_EQ(inactif.texte, p.texte_desactive);
  }
}

TEST(Boutons, FondsDuBoutonAccent) {
  for (const Palette& p : palettes()) {
    EXPECT_EQ(kestrani::couleurs_bouton_anime(p, false, true, 0, 0).fond, p.accent);
    EXPECT_EQ(kestrani::couleurs_bouton_anime(p, false, true, 1, 0).fond, p.accent_survol);
    EXPECT_EQ(kestrani::couleurs_bouton_anime(p, false, true, 1, 1).fond, p.accent_presse);
    EXPECT_EQ(kestrani::couleurs_bouton_anime(p, false, true, 0, 0).texte, p.texte_sur_accent);
    auto inactif = kestrani::couleurs_bouton_anime(p, false, false, 1, 1);
    EXPECT_EQ(inactif.fond, p.fond_desactive);
    EXPECT_EQ(inactif.texte, p.texte_desactive);
  }
}

TEST(Boutons, FondDuBoutonChoisi) {
  const Palette w = kestrani::palette_du_theme(Systeme::Windows, false, std::nullopt);
  EXPECT_EQ(kestrani::fond_bouton_choisi(w, Systeme::Windows, 0, 0), w.fond_choisi);
  EXPECT_EQ(kestrani::fond_bouton_choisi(w, Systeme::Windows, 1, 0), w.accent_survol);
  EXPECT_EQ(kestrani::fond_bouton_choisi(w, Systeme::Windows, 1, 1), w.accent_presse);
  const Palette l = kestrani::palette_du_theme(Systeme::Linux, true, std::nullopt);
  EXPECT_EQ(kestrani::fond_bouton_choisi(l, Systeme::Linux, 0, 0), l.fond_choisi);
  EXPECT_EQ(kestrani::fond_bouton_choisi(l, Systeme::Linux, 1, 0), kestrani::composer_sur(l.fond_choisi, l.voile_survol));
  // The veil of an unselected button moves towards the press veil and scales with the larger value.
  EXPECT_EQ(kestrani::voile_de_bouton(l, 0, 0), Couleur::transparente());
  EXPECT_EQ(kestrani::voile_de_bouton(l, 0.2f, 1), l.voile_pression);
}

TEST(Boutons, MargesEtTailleDIcone) {
  using kestrani::StyleBouton;
  struct Cas {
    float hauteur;
    std::uint8_t arrondi;
    float marge;
  };
  for (const Cas& c : {Cas{32, 255, 16}, Cas{32, 4, 14}, Cas{20, 4, 11}, Cas{24, 6, 12}, Cas{100, 255, 16}})
    EXPECT_EQ(kestrani::marge_de_bouton(StyleBouton{std::nullopt, std::nullopt, c.hauteur, c.arrondi}), c.marge)
        << c.hauteur << " " << int(c.arrondi);
  const boite::Rect r({0, 0}, {90, 32});
  EXPECT_EQ(kestrani::arrondi_pilule(r, 255), boite::Arrondis(16));
  EXPECT_EQ(kestrani::arrondi_pilule(r, 4), boite::Arrondis(4));
  EXPECT_EQ(kestrani::taille_icone_de_bouton(kestrani::mesures_de(Systeme::Windows)), 17);
  EXPECT_EQ(kestrani::taille_icone_de_bouton(kestrani::mesures_de(Systeme::MacOs)), 16);
  EXPECT_EQ(kestrani::taille_icone_de_bouton(kestrani::mesures_de(Systeme::Linux)), 18);  // 17.67
}

TEST(Boutons, CleDeReussite) {
  EXPECT_EQ(kestrani::id_reussite(kestrani::REUSSITE_COPIER_VIGNETTE), boite::Id::de("reussite").avec("copier-vignette"));
  EXPECT_NE(kestrani::id_reussite("copier-editeur"), kestrani::id_reussite("copier-bibliotheque"));
}

TEST(Boutons, ChronologieDuFlash) {
  using kestrani::progression_reussite;
  // Springy rise from 0 over 0.22 s, overshooting near 1.38, then 1, then a linear fade over
  // the last 0.2 s; over at 1.4 s.
  EXPECT_NEAR(*progression_reussite(0, 0.22f, 0.2f), 0, 1e-5f);
  float sommet = 0;
  for (int i = 0; i < 220; ++i) sommet = std::max(sommet, *progression_reussite(i / 1000.0, 0.22f, 0.2f));
  EXPECT_NEAR(sommet, 1.38f, 0.02f);
  EXPECT_GT(sommet, 1.2f);  // so the size factor 0.7 + 0.3 x min(s, 1.2) is capped at 1.06
  EXPECT_EQ(*progression_reussite(0.22, 0.22f, 0.2f), 1);
  EXPECT_EQ(*progression_reussite(0.7, 0.22f, 0.2f), 1);
  EXPECT_EQ(*progression_reussite(1.2, 0.22f, 0.2f), 1);
  EXPECT_NEAR(*progression_reussite(1.3, 0.22f, 0.2f), 0.5f, 1e-4f);
  EXPECT_NEAR(*progression_reussite(1.3999, 0.22f, 0.2f), 0.0005f, 1e-4f);
  EXPECT_FALSE(progression_reussite(1.4, 0.22f, 0.2f));
  EXPECT_FALSE(progression_reussite(60, 0.22f, 0.2f));
  EXPECT_NEAR(*progression_reussite(-1, 0.22f, 0.2f), 0, 1e-5f);  // a start instant after now
  // Without animations the check mark is still for the whole 1.4 s.
  for (double e : {0.0, 0.1, 0.22, 1.3, 1.3999}) EXPECT_EQ(*progression_reussite(e, 0, 0), 1) << e;
  EXPECT_FALSE(progression_reussite(1.4, 0, 0));
}

}  // namespace
