// The desktop's scale changed while the program's windows are open: each follows at once, and a
// size the program gave a window only to fit the screen does not outlast the scale that needed it.
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kestrani_essai.hpp"
#include "ressources_du_bureau.hpp"

using namespace essai_gui;

namespace {

// The program as the tests here start it: the scale comes from the desktop alone.
OptionsKestrani options() { return OptionsKestrani().avec("KESTRANI_ECHELLE", ""); }

// The window of that title, as X shows it now.
std::optional<FenetreX11> fenetre_titree(const std::string& titre) {
  for (const FenetreX11& w : ConnexionX11().fenetres())
    if (w.visible && w.titre == titre) return w;
  return std::nullopt;
}

std::string decrire(const std::optional<FenetreX11>& f) {
  return f ? testing::PrintToString(std::array{f->x, f->y, f->largeur, f->hauteur}) : "no window";
}

class EchelleEnDirect : public testing::Test {
 protected:
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    // The program's windows come and go while they are listed.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }

  // Waits until the window `nom` of title `titre` shows at the scale of `valeur` dpi with a frame
  // drawn at its size on screen, `largeur` × `hauteur` pixels when given.
  static std::optional<FenetreX11> attendre_a(const ProgrammeKestrani& k, const std::string& nom, const std::string& titre,
                                              int valeur, std::optional<std::array<int, 2>> taille = std::nullopt) {
    std::optional<FenetreX11> f;
    const double e = valeur / 96.0;
    const bool vu = attendre_que([&] {
      f = fenetre_titree(titre);
      const Releve r = k.releve();
      return f && r.reel("echelle " + nom) == e &&
             std::abs(r.reel("largeur " + nom).value_or(0) * e - f->largeur) <= 1 &&
             std::abs(r.reel("hauteur " + nom).value_or(0) * e - f->hauteur) <= 1 &&
             (!taille || (f->largeur == (*taille)[0] && f->hauteur == (*taille)[1]));
    });
    EXPECT_TRUE(vu) << nom << " at " << valeur << " dpi: " << decrire(f);
    return vu ? f : std::nullopt;
  }
};

// On the 2080 × 1200 screen, 192 dpi makes the library and the editor too large for it: the
// program fits them to it. Back at 96 dpi they take their own sizes again.
TEST_F(EchelleEnDirect, ASizeMadeOnlyToFitTheScreenGoesWithTheScaleThatNeededIt) {
  RessourcesDuBureau ressources(dpi(96));
  ASSERT_TRUE(ressources.ouverte());
  ProgrammeKestrani k(options());
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  struct Fenetre {
    std::string nom, bouton, titre;
    std::array<int, 2> taille;  // at 96 dpi
  };
  const Fenetre fenetres[] = {{"bibliotheque", "Open Library", "Library — Kestrani", {1000, 700}},
                              {"editeur", "Open Editor", "Editor — Kestrani", {1280, 820}}};
  for (const Fenetre& f : fenetres) {
    ASSERT_TRUE(k.cliquer("racine", f.bouton));
    const std::optional<FenetreX11> w = attendre_a(k, f.nom, f.titre, 96, f.taille);
    ASSERT_TRUE(w);
    // Out of the way of the home window's buttons (no window manager places it).
    ASSERT_TRUE(xdotool({"windowmove", std::to_string(w->id), "2080", "0"}));
  }
  ressources.ecrire(dpi(192));
  for (const Fenetre& f : fenetres) {
    const std::optional<FenetreX11> a_192 = attendre_a(k, f.nom, f.titre, 192);
    ASSERT_TRUE(a_192);
    EXPECT_LE(a_192->hauteur, 1200) << f.nom;
  }
  ressources.ecrire(dpi(96));
  for (const Fenetre& f : fenetres) EXPECT_TRUE(attendre_a(k, f.nom, f.titre, 96, f.taille));
}

// A size the user gives the library (xdotool resizes it from outside the program) is its own: kept
// in points at another scale, made smaller only while the screen needs it.
TEST_F(EchelleEnDirect, ASizeTheUserGaveIsKeptAcrossTheScales) {
  RessourcesDuBureau ressources(dpi(96));
  ASSERT_TRUE(ressources.ouverte());
  ProgrammeKestrani k(options());
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  ASSERT_TRUE(k.cliquer("racine", "Open Library"));
  const std::string titre = "Library — Kestrani";
  std::optional<FenetreX11> f = attendre_a(k, "bibliotheque", titre, 96);
  ASSERT_TRUE(f);
  struct Pas {
    int dpi;
    std::optional<std::array<int, 2>> glisse;  // the size the user gives it at that scale
    std::array<int, 2> attendue;               // its size then
  };
  const Pas pas[] = {
      {96, {{900, 650}}, {900, 650}},
      {192, std::nullopt, {1800, 1200}},  // 1300 pixels high fitted to the screen
      {96, std::nullopt, {900, 650}},
      {192, {{1600, 1000}}, {1600, 1000}},
      {96, std::nullopt, {800, 500}},
  };
  for (const Pas& p : pas) {
    SCOPED_TRACE(testing::Message() << p.dpi << " dpi, " << testing::PrintToString(p.attendue));
    ressources.ecrire(dpi(p.dpi));
    if (p.glisse) {
      ASSERT_TRUE(attendre_a(k, "bibliotheque", titre, p.dpi));
      ASSERT_TRUE(xdotool({"windowsize", std::to_string(f->id), std::to_string((*p.glisse)[0]),
                           std::to_string((*p.glisse)[1])}));
    }
    ASSERT_TRUE(attendre_a(k, "bibliotheque", titre, p.dpi, p.attendue));
  }
}

}  // namespace
