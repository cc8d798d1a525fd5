// The shared widgets' values: the swatch's outline rule, the grouped row's line colour, the
// banner's durations, wrap width, size and slide, the drawn title bar's gestures, the top bar's
// centre row and search width, and the alert's choice of a button row and its Enter.
#include <gtest/gtest.h>

#include "composants/alerte.hpp"
#include "composants/bandeau.hpp"
#include "composants/barres.hpp"
#include "composants/formulaires.hpp"
#include "composants/titre.hpp"

namespace {

using boite::Couleur;
using boite::Rect;
using boite::Vec2;
using kestrani::Systeme;

TEST(Pastille, ContourSelonLaSommeDesCanaux) {
  const Couleur mac_clair = kestrani::palette_du_theme(Systeme::MacOs, false, std::nullopt).fond;        // 765
  const Couleur windows_clair = kestrani::palette_du_theme(Systeme::Windows, false, std::nullopt).fond;  // 729
  const Couleur windows_sombre = kestrani::palette_du_theme(Systeme::Windows, true, std::nullopt).fond;  // 96
  struct Cas {
    Couleur couleur, fond;
    bool contour;
  };
  const Cas cas[] = {
      {Couleur::opaque(255, 255, 255), mac_clair, true},       // white on white
      {Couleur::opaque(0, 0, 0), mac_clair, false},            // 765 apart
      {Couleur::opaque(170, 160, 160), windows_clair, true},   // 490: 239 apart
      {Couleur::opaque(169, 160, 160), windows_clair, false},  // 489: 240 apart
      {Couleur::opaque(255, 255, 255), windows_clair, true},   // 36 above the background
      {Couleur::opaque(112, 112, 111), windows_sombre, true},  // 335: 239 above
      {Couleur::opaque(112, 112, 112), windows_sombre, false}, // 336
      {Couleur::opaque(0, 0, 0), windows_sombre, true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << int(c.couleur.r) << "," << int(c.couleur.g) << "," << int(c.couleur.b) << " on "
                                    << int(c.fond.r));
    EXPECT_EQ(kestrani::pastille_a_un_contour(c.couleur, c.fond), c.contour);
  }
}

TEST(Rangee, TraitEntreDeuxBoutonsAMiCheminDuTexte) {
  const auto p = kestrani::palette_du_theme(Systeme::MacOs, false, std::nullopt);  // fbfbfb and 272727
  EXPECT_EQ(kestrani::couleur_du_trait_de_rangee(p), Couleur::opaque(145, 145, 145));
  const auto s = kestrani::palette_du_theme(Systeme::MacOs, true, std::nullopt);  // 1c1c1c and dddddd
  EXPECT_EQ(kestrani::couleur_du_trait_de_rangee(s), Couleur::opaque(125, 125, 125));
  EXPECT_FLOAT_EQ(kestrani::sur_la_grille(10.5f, 1), 11);
  EXPECT_FLOAT_EQ(kestrani::sur_la_grille(10.3f, 2), 10.5f);
}

TEST(Bandeau, Durees) {
  using namespace std::chrono_literals;
  EXPECT_EQ(kestrani::duree_du_message(kestrani::GenreMessage::Information), 4s);
  EXPECT_EQ(kestrani::duree_du_message(kestrani::GenreMessage::Echec), 10s);
}

TEST(Bandeau, LargeurDEnveloppeBornee) {
  EXPECT_FLOAT_EQ(kestrani::largeur_d_enveloppe(200), 120);
  EXPECT_FLOAT_EQ(kestrani::largeur_d_enveloppe(216), 120);
  EXPECT_FLOAT_EQ(kestrani::largeur_d_enveloppe(500), 404);
  EXPECT_FLOAT_EQ(kestrani::largeur_d_enveloppe(716), 620);
  EXPECT_FLOAT_EQ(kestrani::largeur_d_enveloppe(1000), 620);
}

TEST(Bandeau, TailleSelonLeStyle) {
  // Windows: margins of 14 and a minimum height of 48; elsewhere 16 and 36.
  EXPECT_EQ(kestrani::taille_du_bandeau({100, 17}, 1), Vec2(158, 48));
  EXPECT_EQ(kestrani::taille_du_bandeau({100, 17}, 0), Vec2(162, 36));
  EXPECT_EQ(kestrani::taille_du_bandeau({100, 17}, 2), Vec2(162, 36));
  EXPECT_EQ(kestrani::taille_du_bandeau({100, 51}, 1), Vec2(158, 69));
  EXPECT_EQ(kestrani::taille_du_bandeau({100, 51}, 2), Vec2(162, 69));
}

TEST(Bandeau, GlissementEtMouvementReduit) {
  const Rect zone({0, 0}, {400, 300});
  const Vec2 t{160, 36};
  EXPECT_EQ(kestrani::coin_du_bandeau(zone, t, 1, false), Vec2(120, 258));
  EXPECT_EQ(kestrani::coin_du_bandeau(zone, t, 0, false), Vec2(120, 238));
  EXPECT_EQ(kestrani::coin_du_bandeau(zone, t, 0.5f, false), Vec2(120, 248));
  // Without motion it shows and hides in place.
  EXPECT_EQ(kestrani::coin_du_bandeau(zone, t, 0, true), Vec2(120, 258));
}

TEST(BarreDeTitre, Gestes) {
  using G = kestrani::GesteDeBarreDeTitre;
  boite::Reponse glisse, double_clic, clic;
  glisse.debut_glisse = true;
  double_clic.double_clic = true;
  clic.clique = true;
  EXPECT_EQ(kestrani::geste_de_barre_de_titre(true, glisse, false), G::Deplacer);
  EXPECT_EQ(kestrani::geste_de_barre_de_titre(true, double_clic, false), G::Maximiser);
  EXPECT_EQ(kestrani::geste_de_barre_de_titre(true, double_clic, true), G::Restaurer);
  EXPECT_EQ(kestrani::geste_de_barre_de_titre(true, clic, false), G::Aucun);
  // Looks that leave the title bar to the system do nothing with it.
  for (const boite::Reponse& r : {glisse, double_clic, clic})
    EXPECT_EQ(kestrani::geste_de_barre_de_titre(false, r, false), G::Aucun);
}

TEST(BarreHaute, PlaceDuCentre) {
  struct Cas {
    float centre, largeur, fin_gauche, debut_droite, x;
  };
  const Cas cas[] = {
      {400, 116, 100, 700, 342},  // room on both sides: centred
      {400, 116, 100, 450, 318},  // a wide right zone: its right edge 16 before it
      {400, 116, 300, 350, 316},  // no room for both bounds: 16 after the left zone wins
      {400, 116, 400, 300, 416},
  };
  for (const Cas& c : cas) EXPECT_FLOAT_EQ(kestrani::place_du_centre(c.centre, c.largeur, c.fin_gauche, c.debut_droite), c.x);
}

TEST(BarreHaute, LargeurDeRecherche) {
  EXPECT_FLOAT_EQ(kestrani::largeur_de_recherche(100, 800), 320);
  EXPECT_FLOAT_EQ(kestrani::largeur_de_recherche(100, 350), 234);
  EXPECT_FLOAT_EQ(kestrani::largeur_de_recherche(100, 200), 140);  // even with less room
  EXPECT_FLOAT_EQ(kestrani::largeur_de_recherche(300, 100), 140);
}

// The Linux look keeps the buttons in a row while the widest label plus the button's margins fits
// a third of the row (equality included), and never stacks on a width below zero.
TEST(Alerte, EmpilementSelonLeLibelleLePlusLong) {
  struct Cas {
    float largeur;
    bool empiles;
  };
  const Cas cas[] = {{90.666664f, false}, {91.666664f, true}, {0, false}, {-40, false}, {300, true}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.largeur);
    EXPECT_EQ(kestrani::boutons_empiles(c.largeur), c.empiles);
  }
}

// Enter answers only from a fresh press: any modifiers, but not a repeat, a release or a press
// some earlier query consumed.
TEST(Alerte, EntreeFraiche) {
  using boite::EvenementTouche;
  using boite::Touche;
  const EvenementTouche entree{Touche::Entree, true, false, {}, 36, false};
  auto avec = [](EvenementTouche e, auto changer) {
    changer(e);
    return e;
  };
  struct Cas {
    const char* nom;
    std::vector<EvenementTouche> evenements;
    bool fraiche;
  };
  const Cas cas[] = {
      {"a press", {entree}, true},
      {"with Shift and Ctrl", {avec(entree, [](auto& e) { e.mods = {true, true, false, false}; })}, true},
      {"a repeat", {avec(entree, [](auto& e) { e.repetition = true; })}, false},
      {"a release", {avec(entree, [](auto& e) { e.enfoncee = false; })}, false},
      {"consumed", {avec(entree, [](auto& e) { e.consomme = true; })}, false},
      {"another key", {avec(entree, [](auto& e) { e.touche = Touche::Espace; })}, false},
      {"a repeat, then a press", {avec(entree, [](auto& e) { e.repetition = true; }), entree}, true},
      {"none", {}, false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    boite::EntreeDuTour touches;
    touches.evenements = c.evenements;
    EXPECT_EQ(kestrani::entree_fraiche(touches), c.fraiche);
  }
}

}  // namespace
