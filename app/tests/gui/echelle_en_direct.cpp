// The desktop's scale changed while the program's windows are open: each follows at once, and a
// size or a place the program gave a window only to fit the screen does not outlast the scale that
// needed it, with or without a window manager; the popup keeps to its corner at every scale.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bibliotheque/classement.hpp"
#include "bibliotheque_essais.hpp"
#include "fenetre_coloree.hpp"
#include "kestrani_essai.hpp"
#include "gestionnaire_essai.hpp"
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

// What the screen shows of a window, once it stays the same between two looks while the program
// draws no frame of the window: none when it keeps changing.
std::optional<std::vector<std::uint8_t>> image_posee(const ProgrammeKestrani& k, const std::string& nom,
                                                     const FenetreX11& f) {
  std::optional<std::vector<std::uint8_t>> precedente;
  long tours_precedents = -1;
  std::optional<std::vector<std::uint8_t>> posee;
  attendre_que([&] {
    const long tours = k.releve().entier("fenetre " + nom);
    const std::optional<Capture> c = capturer_ecran(k.dossier());
    if (!c) return false;
    std::vector<std::uint8_t> image;
    for (int y = std::max(f.y, 0); y < std::min(f.y + f.hauteur, c->hauteur); ++y)
      for (int x = std::max(f.x, 0); x < std::min(f.x + f.largeur, c->largeur); ++x) {
        const auto p = c->pixel(x, y);
        image.insert(image.end(), {std::uint8_t(p[0]), std::uint8_t(p[1]), std::uint8_t(p[2])});
      }
    if (precedente && *precedente == image && tours == tours_precedents && tours == k.releve().entier("fenetre " + nom))
      posee = std::move(image);
    else
      precedente = std::move(image);
    tours_precedents = tours;
    return posee.has_value();
  });
  return posee;
}

// Whether the screen shows something drawn where the window's record lays the widget out: more
// than one shade inside its rectangle, as its text gives. A frame drawn for another size or scale
// leaves a status line's place flat.
bool dessine_a_sa_place(const ProgrammeKestrani& k, const std::string& nom, const std::string& libelle,
                        const FenetreX11& f) {
  const std::optional<WidgetDuReleve> w = k.widget(nom, libelle);
  const std::optional<Capture> c = capturer_ecran(k.dossier());
  if (!w || !c) return false;
  const double e = k.releve().reel("echelle " + nom).value_or(1);
  int sombre = 3 * 255, clair = 0;
  for (int y = std::max(f.y + int(w->rect.y0 * e), 0); y < std::min(f.y + int(w->rect.y1 * e), c->hauteur); ++y)
    for (int x = std::max(f.x + int(w->rect.x0 * e), 0); x < std::min(f.x + int(w->rect.x1 * e), c->largeur); ++x) {
      const auto p = c->pixel(x, y);
      sombre = std::min(sombre, p[0] + p[1] + p[2]);
      clair = std::max(clair, p[0] + p[1] + p[2]);
    }
  return clair - sombre >= 3 * 64;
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

// With the editor and the library open at one size (the user gave the editor the library's), the
// desktop goes from 96 to 192 dpi. Each window draws at its new size and scale at once, although the
// other drew at that same size in points just before it: its status line along its bottom edge in
// its record and on screen. What the screen shows of the library then is what a frame drawn afresh
// shows (once a window of another program has covered it and gone).
TEST_F(EchelleEnDirect, TwoWindowsOfOneSizeShowFramesAtTheirNewSizeAndScale) {
  RessourcesDuBureau ressources(dpi(96));
  ASSERT_TRUE(ressources.ouverte());
  ProgrammeKestrani k(options());
  for (const std::uint32_t jour : {12u, 14u}) {
    auto chemins = kestrani::ranger_capture(k.bibliotheque(), une_capture(jour, 400, 300),
                                            *coeur::horodatage(2025, 3, jour, 10, 22, 5), provenance_de("Firefox"),
                                            kestrani::ChoixDeFiligrane{});
    ASSERT_TRUE(chemins) << chemins.error();
  }
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  // The editor opens first, so it draws first in each round; at the library's size, out of the way
  // of the home window's buttons (no window manager places it).
  const std::string titre_editeur = "Editor — Kestrani", titre = "Library — Kestrani";
  ASSERT_TRUE(k.cliquer("racine", "Open Editor"));
  const std::optional<FenetreX11> editeur = attendre_a(k, "editeur", titre_editeur, 96);
  ASSERT_TRUE(editeur);
  ASSERT_TRUE(xdotool({"windowsize", std::to_string(editeur->id), "1000", "700"}));
  ASSERT_TRUE(xdotool({"windowmove", std::to_string(editeur->id), "1080", "0"}));
  ASSERT_TRUE(attendre_a(k, "editeur", titre_editeur, 96, {{1000, 700}}));
  ASSERT_TRUE(k.cliquer("racine", "Open Library"));
  ASSERT_TRUE(attendre_a(k, "bibliotheque", titre, 96, {{1000, 700}}));
  ASSERT_TRUE(k.attendre([&](const Releve&) { return k.widget("bibliotheque", "2 captures").has_value(); }));
  // The pointer away from the windows at either scale: no tooltip comes.
  ASSERT_TRUE(xdotool({"mousemove", "2070", "1190"}));

  ressources.ecrire(dpi(192));
  // Both fitted to the screen's height.
  const std::optional<FenetreX11> editeur_a_192 = attendre_a(k, "editeur", titre_editeur, 192, {{2000, 1200}});
  ASSERT_TRUE(editeur_a_192);
  const std::optional<FenetreX11> f = attendre_a(k, "bibliotheque", titre, 192, {{2000, 1200}});
  ASSERT_TRUE(f);
  // Laid out at its size: the status line along its bottom edge.
  const std::optional<WidgetDuReleve> etat = k.widget("bibliotheque", "2 captures");
  ASSERT_TRUE(etat);
  EXPECT_NEAR(etat->rect.y1 * 2, f->hauteur, 40);
  const std::optional<std::vector<std::uint8_t>> apres = image_posee(k, "bibliotheque", *f);
  ASSERT_TRUE(apres) << "the library's pixels keep changing";
  EXPECT_TRUE(dessine_a_sa_place(k, "bibliotheque", "2 captures", *f))
      << "the library's status line is not on screen where it is laid out";

  const long tours = k.releve().entier("fenetre bibliotheque");
  { FenetreColoree dessus; }
  ASSERT_TRUE(k.attendre([&](const Releve& r) { return r.entier("fenetre bibliotheque") > tours; }));
  const std::optional<std::vector<std::uint8_t>> afresh = image_posee(k, "bibliotheque", *f);
  ASSERT_TRUE(afresh) << "the library's pixels keep changing";
  EXPECT_TRUE(*apres == *afresh) << "the library showed another frame than one drawn afresh";

  // The editor, under the library, brought up: its frame, drawn again as it shows, at its place too.
  const long tours_editeur = k.releve().entier("fenetre editeur");
  ASSERT_TRUE(xdotool({"windowraise", std::to_string(editeur->id)}));
  ASSERT_TRUE(k.attendre([&](const Releve& r) { return r.entier("fenetre editeur") > tours_editeur; }));
  ASSERT_TRUE(image_posee(k, "editeur", *editeur_a_192)) << "the editor's pixels keep changing";
  EXPECT_TRUE(dessine_a_sa_place(k, "editeur", "2 captures", *editeur_a_192))
      << "the editor's library count is not on screen where it is laid out";
}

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

// The same on a desktop without a window manager, or under openbox (no key bindings: Print
// reaches the program), which frames the windows and places those it maps.
class EchelleSurLeBureau : public EchelleEnDirect, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EchelleEnDirect::SetUp();
    if (IsSkipped() || !GetParam()) return;
    gestionnaire.emplace(Gestionnaire::Openbox);
    ASSERT_TRUE(gestionnaire->pret()) << "openbox did not start";
  }

  // Waits until the window of that title shows with its inner top-left corner there.
  static bool attendre_place(const std::string& titre, int x, int y) {
    std::optional<FenetreX11> f;
    const bool vue = attendre_que([&] { return (f = fenetre_titree(titre)) && f->x == x && f->y == y; });
    EXPECT_TRUE(vue) << titre << " at " << x << ", " << y << ": " << decrire(f);
    return vue;
  }

  std::optional<GestionnaireDeFenetres> gestionnaire;
};

// The user puts the library and the editor at their places at 96 dpi. At 192 dpi both are too
// large for the 2080 × 1200 screen: made smaller and moved to fit it. Back at 96 dpi both come back
// where the user put them, at their sizes. Moved by the user at 192 dpi, a window stays at 96 dpi
// where they put it.
TEST_P(EchelleSurLeBureau, APlaceMadeOnlyToFitTheScreenGoesWithTheScaleThatNeededIt) {
  RessourcesDuBureau ressources(dpi(96));
  ASSERT_TRUE(ressources.ouverte());
  ProgrammeKestrani k(options());
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  // The home window at the bottom right, its buttons clear of the windows placed below.
  std::optional<FenetreX11> accueil;
  ASSERT_TRUE(attendre_que([&] { return (accueil = fenetre_titree("Kestrani")).has_value(); }));
  ASSERT_TRUE(xdotool({"windowmove", std::to_string(accueil->id), "1450", "790"}));
  ASSERT_TRUE(attendre_place("Kestrani", 1450, 790));
  // The pointer over it makes it draw a frame, which records where it is now (its buttons are
  // clicked there).
  ASSERT_TRUE(xdotool({"mousemove", "1460", "800"}));
  ASSERT_TRUE(k.attendre([](const Releve& r) { return r.reel("x racine") == 1450 && r.reel("y racine") == 790; }));
  struct Fenetre {
    std::string nom, bouton, titre;
    std::array<int, 2> taille, place;  // at 96 dpi
  };
  const Fenetre fenetres[] = {{"bibliotheque", "Open Library", "Library — Kestrani", {1000, 700}, {700, 300}},
                              {"editeur", "Open Editor", "Editor — Kestrani", {1280, 820}, {200, 150}}};
  for (const Fenetre& f : fenetres) {
    ASSERT_TRUE(k.cliquer("racine", f.bouton));
    const std::optional<FenetreX11> w = attendre_a(k, f.nom, f.titre, 96, f.taille);
    ASSERT_TRUE(w);
    ASSERT_TRUE(xdotool({"windowmove", std::to_string(w->id), std::to_string(f.place[0]), std::to_string(f.place[1])}));
    ASSERT_TRUE(attendre_place(f.titre, f.place[0], f.place[1]));
  }

  ressources.ecrire(dpi(192));
  for (const Fenetre& f : fenetres) {
    const std::optional<FenetreX11> a_192 = attendre_a(k, f.nom, f.titre, 192);
    ASSERT_TRUE(a_192);
    EXPECT_TRUE(a_192->x >= 0 && a_192->y >= 0 && a_192->x + a_192->largeur <= 2080 && a_192->y + a_192->hauteur <= 1200)
        << f.nom << " does not fit the screen: " << decrire(a_192);
  }
  ressources.ecrire(dpi(96));
  for (const Fenetre& f : fenetres) {
    EXPECT_TRUE(attendre_a(k, f.nom, f.titre, 96, f.taille));
    EXPECT_TRUE(attendre_place(f.titre, f.place[0], f.place[1]));
  }

  ressources.ecrire(dpi(192));
  const Fenetre& bibliotheque = fenetres[0];
  const std::optional<FenetreX11> a_192 = attendre_a(k, bibliotheque.nom, bibliotheque.titre, 192);
  ASSERT_TRUE(a_192);
  ASSERT_TRUE(xdotool({"windowmove", std::to_string(a_192->id), "60", "40"}));
  ASSERT_TRUE(attendre_place(bibliotheque.titre, 60, 40));
  ressources.ecrire(dpi(96));
  EXPECT_TRUE(attendre_a(k, bibliotheque.nom, bibliotheque.titre, 96, bibliotheque.taille));
  EXPECT_TRUE(attendre_place(bibliotheque.titre, 60, 40));
}

// The popup shows a capture while the desktop's scale goes from 96 to 192 dpi and back: at each
// scale it sits 16 points in from the right and the bottom of the screen, 304 points wide.
TEST_P(EchelleSurLeBureau, ThePopupStaysInItsCornerAtEveryScale) {
  RessourcesDuBureau ressources(dpi(96));
  ASSERT_TRUE(ressources.ouverte());
  // A desktop with another program's window on it.
  FenetreColoree mire;
  ASSERT_TRUE(mire.ouverte());
  ProgrammeKestrani k(options());
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  ASSERT_TRUE(xdotool({"mousemove", "40", "1150"}));
  const Releve avant = k.releve();
  ASSERT_TRUE(xdotool({"key", "Print"}));
  ASSERT_TRUE(k.attendre_etape("Selection"));
  ASSERT_TRUE(k.attendre_un_calque_au_clavier(avant)) << "no overlay took the keyboard";
  ASSERT_TRUE(glisser(950, 250, 1300, 480));
  ASSERT_TRUE(k.attendre_etape("Vignette"));
  for (const int valeur : {96, 192, 96}) {
    SCOPED_TRACE(valeur);
    ressources.ecrire(dpi(valeur));
    const int e = valeur / 96;
    std::optional<FenetreX11> popup;
    EXPECT_TRUE(attendre_que([&] {
      popup = fenetre_titree("Kestrani");
      return popup && popup->largeur == 304 * e && popup->x + popup->largeur == 2080 - 16 * e &&
             popup->y + popup->hauteur == 1200 - 16 * e;
    })) << decrire(popup);
  }
}

INSTANTIATE_TEST_SUITE_P(Bureaux, EchelleSurLeBureau, testing::Values(false, true), nom_du_bureau);

}  // namespace
