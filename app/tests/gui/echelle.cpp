// The program on a desktop that publishes its scale as X11 desktops do (Xft.dpi in the root
// window's RESOURCE_MANAGER, set by the test): windows, text and captures at 2× and 1.25×, and a
// change of scale while the program runs.
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "configuration.hpp"
#include "image.hpp"
#include "kestrani_essai.hpp"
#include "fenetre_coloree.hpp"
#include "ressources_du_bureau.hpp"

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace essai_gui;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The program as the tests here start it: the scale comes from the desktop alone.
OptionsKestrani options() { return OptionsKestrani().avec("KESTRANI_ECHELLE", ""); }

// The home window's size on screen, in pixels, once it shows.
std::optional<std::array<int, 2>> taille_de_l_accueil() {
  ConnexionX11 x;
  std::optional<FenetreX11> f;
  if (!attendre_que([&] { return (f = x.fenetre("Kestrani")) && f->visible; })) return std::nullopt;
  return std::array{f->largeur, f->hauteur};
}

// Of the runs of in-between greys that cross a text's rows (from the paper to the ink of a
// stem and back), the share wider than one pixel: text drawn at its size has its stems' edges
// one pixel wide, text stretched from a smaller size has them blurred over two or more.
double part_floue(const Capture& c, int x0, int y0, int x1, int y1) {
  int runs = 0, larges = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, c.hauteur); ++y) {
    std::vector<int> l;
    for (int x = std::max(x0, 0); x < std::min(x1, c.largeur); ++x) {
      const auto p = c.pixel(x, y);
      l.push_back((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
    }
    if (l.empty()) continue;
    const auto [bas, haut] = std::minmax_element(l.begin(), l.end());
    const int lo = *bas, hi = *haut;
    if (hi - lo < 100) continue;  // no ink on this row
    int n = 0;
    l.push_back(hi);
    for (int v : l) {
      if (v > lo + (hi - lo) / 4 && v < hi - (hi - lo) / 4) {
        ++n;
      } else if (n > 0) {
        ++runs;
        if (n > 1) ++larges;
        n = 0;
      }
    }
  }
  return runs ? static_cast<double>(larges) / runs : 1.0;
}

// A widget's rectangle on screen in pixels, from the record's points.
std::array<int, 4> a_l_ecran(const Releve& r, const std::string& fenetre, const WidgetDuReleve& w) {
  const double e = r.reel("echelle " + fenetre).value_or(1);
  const double x = r.reel("x " + fenetre).value_or(0), y = r.reel("y " + fenetre).value_or(0);
  return {static_cast<int>(std::lround((x + w.rect.x0) * e)), static_cast<int>(std::lround((y + w.rect.y0) * e)),
          static_cast<int>(std::lround((x + w.rect.x1) * e)), static_cast<int>(std::lround((y + w.rect.y1) * e))};
}

// The home window of a program at the desktop's scale: its size on screen, and how blurred the
// title and the tagline are.
struct Accueil {
  std::array<int, 2> taille{};
  double flou_titre = 1, flou_devise = 1;
};

Accueil regarder_l_accueil(const ProgrammeKestrani& k) {
  Accueil a;
  EXPECT_TRUE(k.attendre_fenetre("racine"));
  const std::optional<std::array<int, 2>> t = taille_de_l_accueil();
  EXPECT_TRUE(t);
  if (t) a.taille = *t;
  std::optional<WidgetDuReleve> titre, devise;
  EXPECT_TRUE(k.attendre([&](const Releve&) {
    return (titre = k.widget("racine", "Kestrani")) && (devise = k.widget("racine", "Capture, annotate, keep, find."));
  }));
  if (!titre || !devise) return a;
  std::this_thread::sleep_for(300ms);  // the last frame on screen
  const std::optional<Capture> c = capturer_ecran(k.dossier());
  EXPECT_TRUE(c);
  if (!c) return a;
  const Releve r = k.releve();
  const auto [tx0, ty0, tx1, ty1] = a_l_ecran(r, "racine", *titre);
  const auto [dx0, dy0, dx1, dy1] = a_l_ecran(r, "racine", *devise);
  a.flou_titre = part_floue(*c, tx0, ty0, tx1, ty1);
  a.flou_devise = part_floue(*c, dx0, dy0, dx1, dy1);
  return a;
}

// Every widget a window drew, by label, in the order drawn.
std::map<std::string, std::vector<RectEcran>> widgets_de(const Releve& r, const std::string& fenetre) {
  std::map<std::string, std::vector<RectEcran>> m;
  for (const std::string& ligne : r.widgets)
    if (const WidgetDuReleve w = lire_widget(ligne, true); w.fenetre == fenetre) m[w.libelle].push_back(w.rect);
  return m;
}

// Print, and the overlays up, one of them holding the keyboard (in a frame drawn since: the record
// keeps the last frame of the overlays a previous capture hid).
void ouvrir_les_calques(const ProgrammeKestrani& k) {
  const Releve avant = k.releve();
  ASSERT_TRUE(xdotool({"mousemove", "40", "1150"}));
  ASSERT_TRUE(xdotool({"key", "Print"}));
  ASSERT_TRUE(k.attendre([&](const Releve& r) {
    if (r.entier("focus racine", 0) == 1) return false;
    for (const auto& [cle, valeur] : r.valeurs) {
      if (!cle.starts_with("focus ") || valeur != "1") continue;
      const std::string tours = "fenetre " + cle.substr(6);
      if (r.entier(tours, 0) > avant.entier(tours, 0)) return true;
    }
    return false;
  })) << "no overlay took the keyboard";
}

// The image of the first capture filed in the library that is not in `vues`, once it is
// written whole; its path joins `vues`. Names are no guide: two captures within one second are
// told apart by a counter, and "… 2.png" sorts before "….png".
std::optional<coeur::ImageRvba> nouvelle_capture(const ProgrammeKestrani& k, std::set<fs::path>& vues) {
  std::optional<coeur::ImageRvba> image;
  attendre_que([&] {
    for (const auto& e : fs::recursive_directory_iterator(k.bibliotheque())) {
      if (!e.is_regular_file() || e.path().extension() != ".png" ||
          e.path().string().find(".originaux") != std::string::npos || vues.contains(e.path()))
        continue;
      std::ifstream f(e.path(), std::ios::binary);
      const std::string octets((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      auto d = coeur::decoder_png(std::span(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()));
      if (!d) return false;
      vues.insert(e.path());
      image = std::move(d->image);
      return true;
    }
    return false;
  }, 15000ms);
  return image;
}

// The screen's size in pixels.
std::array<int, 2> taille_de_l_ecran() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return {0, 0};
  const std::array<int, 2> t{DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
  XCloseDisplay(d);
  return t;
}

class Echelle : public testing::Test {
 protected:
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    // The program's windows come and go while they are listed.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
};

// At 192 dpi the home window is twice its size at 96 dpi, its text as sharp as there; a region
// of 200 × 100 points dragged over another window is filed as its 400 × 200 pixels, and the
// popup comes 16 points in from the corner of the screen.
TEST_F(Echelle, At192DpiEverythingIsTwiceAsLargeAndAsSharp) {
  Accueil a96, a192;
  {
    RessourcesDuBureau ressources(dpi(96));
    ASSERT_TRUE(ressources.ouverte());
    ProgrammeKestrani k(options());
    a96 = regarder_l_accueil(k);
  }
  FenetreColoree fenetre;
  ASSERT_TRUE(fenetre.ouverte());
  RessourcesDuBureau ressources(dpi(192));
  ProgrammeKestrani k(options());
  a192 = regarder_l_accueil(k);
  EXPECT_EQ(k.releve().reel("echelle racine"), 2.0);
  EXPECT_NEAR(a192.taille[0], 2 * a96.taille[0], 1);
  EXPECT_NEAR(a192.taille[1], 2 * a96.taille[1], 1);
  EXPECT_LE(a192.flou_titre, a96.flou_titre) << "the title is blurred";
  EXPECT_LE(a192.flou_devise, a96.flou_devise) << "the tagline is blurred";

  // Print, and a drag of 400 × 200 pixels over the coloured window.
  constexpr int X0 = 950, Y0 = 250, X1 = 1350, Y1 = 450;
  ASSERT_NO_FATAL_FAILURE(ouvrir_les_calques(k));
  ASSERT_TRUE(glisser(X0, Y0, X1, Y1));
  std::set<fs::path> vues;
  std::optional<coeur::ImageRvba> filee = nouvelle_capture(k, vues);
  ASSERT_TRUE(filee);
  EXPECT_EQ(filee->largeur, 400u);
  EXPECT_EQ(filee->hauteur, 200u);
  EXPECT_TRUE(*filee == FenetreColoree::zone(X0, Y0, X1 - X0, Y1 - Y0)) << "the region is not what the screen showed";

  // The popup: its right and bottom edges 16 points, 32 pixels, in from the screen's.
  ConnexionX11 x;
  std::optional<FenetreX11> popup;
  EXPECT_TRUE(attendre_que([&] {
    popup = x.fenetre("Kestrani");
    return popup && popup->visible && std::abs(popup->x + popup->largeur - (2080 - 32)) <= 1 &&
           std::abs(popup->y + popup->hauteur - (1200 - 32)) <= 1;
  })) << (popup ? testing::PrintToString(std::array{popup->x, popup->y, popup->largeur, popup->hauteur}) : "no popup");
  EXPECT_EQ(popup->largeur, 2 * 304);

  // The window mode picks the coloured window under the pointer, whole.
  ASSERT_NO_FATAL_FAILURE(ouvrir_les_calques(k));
  ASSERT_TRUE(xdotool({"key", "f"}));
  ASSERT_TRUE(k.attendre_le_mode("Fenetre")) << "the overlay did not switch to the window mode";
  ASSERT_TRUE(cliquer(1100, 300));
  filee = nouvelle_capture(k, vues);
  ASSERT_TRUE(filee);
  EXPECT_TRUE(*filee == FenetreColoree::zone(FenetreColoree::X, FenetreColoree::Y, FenetreColoree::LARGEUR,
                                              FenetreColoree::HAUTEUR))
      << "a window of " << filee->largeur << " × " << filee->hauteur << " picked";
}

// The desktop's scale changes while the program runs: its windows follow, keeping their size in
// points.
TEST_F(Echelle, TheWindowsFollowTheDesktopsScaleWhileRunning) {
  RessourcesDuBureau ressources(dpi(96));
  ASSERT_TRUE(ressources.ouverte());
  ProgrammeKestrani k(options());
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  const std::optional<std::array<int, 2>> avant = taille_de_l_accueil();
  ASSERT_TRUE(avant);
  for (const int valeur : {192, 96}) {
    SCOPED_TRACE(valeur);
    ressources.ecrire(dpi(valeur));
    const int attendue_l = (*avant)[0] * valeur / 96, attendue_h = (*avant)[1] * valeur / 96;
    std::optional<std::array<int, 2>> t;
    EXPECT_TRUE(attendre_que([&] {
      t = taille_de_l_accueil();
      return t && std::abs((*t)[0] - attendue_l) <= 1 && std::abs((*t)[1] - attendue_h) <= 1 &&
             k.releve().reel("echelle racine") == valeur / 96.0;
    })) << (t ? testing::PrintToString(*t) : "no window");
  }
}

// At 120 dpi every window lays its widgets out where it does at 96 dpi, in points: nothing is cut
// or overlaps that is not at 96 dpi; the home window's widgets lie inside it, apart; its text is
// as sharp.
TEST_F(Echelle, At120DpiNothingIsCutOrOverlaps) {
  const std::vector<std::pair<std::string, std::string>> fenetres = {
      {"editeur", "Open Editor"}, {"reglages", "Settings"}, {"bibliotheque", "Open Library"}};
  // The home window's look, then each window opened from it and moved off it (no window manager
  // places them), all as they first show.
  struct Vue {
    Accueil accueil;
    Releve releve;
    std::map<std::string, std::map<std::string, std::vector<RectEcran>>> widgets;
  };
  // One library and one configuration for both runs: their paths, in the windows, alike.
  const fs::path dossier = fs::temp_directory_path() / ("kestrani-echelle-" + std::to_string(getpid()));
  fs::create_directories(dossier / "bibliotheque");
  {
    coeur::Configuration c = coeur::configuration_par_defaut();
    c.langue = "en";
    c.mise_a_jour = coeur::ModeDeMiseAJour::manuelle;
    std::ofstream(dossier / "configuration.json") << coeur::ecrire_configuration(c);
  }
  auto regarder = [&](int valeur) {
    RessourcesDuBureau ressources(dpi(valeur));
    ProgrammeKestrani k(options()
                            .avec("KESTRANI_BIBLIOTHEQUE", (dossier / "bibliotheque").string())
                            .avec("KESTRANI_CONFIGURATION", (dossier / "configuration.json").string()));
    Vue v;
    v.accueil = regarder_l_accueil(k);
    for (const auto& [fenetre, bouton] : fenetres) {
      EXPECT_TRUE(k.cliquer("racine", bouton));
      EXPECT_TRUE(k.attendre_fenetre(fenetre));
      EXPECT_TRUE(attendre_que([] {
        bool deplacee = false;
        for (const FenetreX11& w : ConnexionX11().fenetres())
          if (w.visible && w.titre.ends_with(" — Kestrani") && w.x < 800)
            deplacee = xdotool({"windowmove", std::to_string(w.id), "800", "0"});
        return deplacee;
      })) << fenetre;
    }
    std::this_thread::sleep_for(500ms);  // the windows' later frames
    v.releve = k.releve();
    EXPECT_EQ(v.releve.reel("echelle racine"), valeur / 96.0);
    for (const std::string& ligne : v.releve.widgets) {
      const WidgetDuReleve w = lire_widget(ligne, true);
      v.widgets[w.fenetre][w.libelle].push_back(w.rect);
    }
    return v;
  };
  const Vue a = regarder(96), b = regarder(120);
  fs::remove_all(dossier);

  for (const std::string f : {"racine", "editeur", "reglages", "bibliotheque"}) {
    SCOPED_TRACE(f);
    ASSERT_FALSE(a.widgets.at(f).empty());
    // Whole pixels: at 1.25 pixels per point a size in points may take a fifth of a point more.
    EXPECT_NEAR(b.releve.reel("largeur " + f).value_or(0), a.releve.reel("largeur " + f).value_or(-1), 0.5);
    EXPECT_NEAR(b.releve.reel("hauteur " + f).value_or(0), a.releve.reel("hauteur " + f).value_or(-1), 0.5);
    for (const auto& [libelle, rects] : a.widgets.at(f)) {
      const auto it = b.widgets.at(f).find(libelle);
      if (it == b.widgets.at(f).end() || it->second.size() != rects.size()) {
        ADD_FAILURE() << "\"" << libelle << "\" is not drawn the same at 120 dpi";
        continue;
      }
      for (std::size_t i = 0; i < rects.size(); ++i) {
        const RectEcran& p = rects[i];
        const RectEcran& q = it->second[i];
        EXPECT_LE(std::max({std::abs(p.x0 - q.x0), std::abs(p.y0 - q.y0), std::abs(p.x1 - q.x1), std::abs(p.y1 - q.y1)}), 1.0f)
            << "\"" << libelle << "\" moved at 120 dpi";
      }
    }
  }

  // The home window's widgets, inside it and apart.
  const float l = static_cast<float>(b.releve.reel("largeur racine").value_or(0));
  const float h = static_cast<float>(b.releve.reel("hauteur racine").value_or(0));
  std::vector<std::pair<std::string, RectEcran>> accueil;
  for (const auto& [libelle, rects] : b.widgets.at("racine"))
    for (const RectEcran& r : rects) accueil.emplace_back(libelle, r);
  for (std::size_t i = 0; i < accueil.size(); ++i) {
    const auto& [libelle, r] = accueil[i];
    EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= l && r.y1 <= h) << "\"" << libelle << "\" is cut";
    for (std::size_t j = i + 1; j < accueil.size(); ++j) {
      const RectEcran& s = accueil[j].second;
      EXPECT_FALSE(std::min(r.x1, s.x1) > std::max(r.x0, s.x0) && std::min(r.y1, s.y1) > std::max(r.y0, s.y0))
          << "\"" << libelle << "\" overlaps \"" << accueil[j].first << "\"";
    }
  }
  EXPECT_LE(b.accueil.flou_titre, a.accueil.flou_titre) << "the title is blurred";
  EXPECT_LE(b.accueil.flou_devise, a.accueil.flou_devise) << "the tagline is blurred";
}

// At 192 dpi the settings, the library and the editor, each larger in pixels than the 2080 × 1200
// screen, open within it, each laid out at the size it was given.
TEST_F(Echelle, At192DpiAWindowLargerThanTheScreenIsMadeToFitIt) {
  RessourcesDuBureau ressources(dpi(192));
  ASSERT_TRUE(ressources.ouverte());
  ProgrammeKestrani k(options());
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  const auto [ecran_l, ecran_h] = taille_de_l_ecran();
  std::vector<Window> vues;
  for (const FenetreX11& w : ConnexionX11().fenetres()) vues.push_back(w.id);
  const std::vector<std::pair<std::string, std::string>> fenetres = {
      {"reglages", "Settings"}, {"bibliotheque", "Open Library"}, {"editeur", "Open Editor"}};
  for (const auto& [fenetre, bouton] : fenetres) {
    SCOPED_TRACE(fenetre);
    ASSERT_TRUE(k.cliquer("racine", bouton));
    ASSERT_TRUE(k.attendre_fenetre(fenetre));
    // The window that came, once its frames are drawn at its size on screen.
    std::optional<FenetreX11> f;
    EXPECT_TRUE(attendre_que([&] {
      for (const FenetreX11& w : ConnexionX11().fenetres())
        if (w.visible && std::find(vues.begin(), vues.end(), w.id) == vues.end()) f = w;
      const Releve r = k.releve();
      return f && std::abs(r.reel("largeur " + fenetre).value_or(0) * 2 - f->largeur) <= 1 &&
             std::abs(r.reel("hauteur " + fenetre).value_or(0) * 2 - f->hauteur) <= 1;
    })) << (f ? testing::PrintToString(std::array{f->x, f->y, f->largeur, f->hauteur}) : "no window");
    ASSERT_TRUE(f);
    vues.push_back(f->id);
    EXPECT_TRUE(f->x >= 0 && f->y >= 0 && f->x + f->largeur <= ecran_l && f->y + f->hauteur <= ecran_h)
        << testing::PrintToString(std::array{f->x, f->y, f->largeur, f->hauteur}) << " on a screen of " << ecran_l
        << " × " << ecran_h;
    // Out of the way of the home window's buttons.
    EXPECT_TRUE(xdotool({"windowmove", std::to_string(f->id), std::to_string(ecran_l), "0"}));
  }
}

// The desktop's scale goes from 96 to 192 dpi while the settings are open: the window, 1060 × 700
// points, keeps within the 2080 × 1200 screen rather than growing to 2120 × 1400 pixels.
TEST_F(Echelle, AWindowThatTheScaleMakesLargerThanTheScreenStaysWithinIt) {
  RessourcesDuBureau ressources(dpi(96));
  ASSERT_TRUE(ressources.ouverte());
  ProgrammeKestrani k(options());
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  ASSERT_TRUE(k.cliquer("racine", "Settings"));
  ASSERT_TRUE(k.attendre_fenetre("reglages"));
  const auto [ecran_l, ecran_h] = taille_de_l_ecran();
  ressources.ecrire(dpi(192));
  std::optional<FenetreX11> f;
  EXPECT_TRUE(attendre_que([&] {
    f.reset();
    for (const FenetreX11& w : ConnexionX11().fenetres())
      if (w.visible && w.titre == "Settings — Kestrani") f = w;
    return f && k.releve().reel("echelle reglages") == 2.0 && f->largeur > 1060;
  })) << (f ? testing::PrintToString(std::array{f->x, f->y, f->largeur, f->hauteur}) : "no window");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->x >= 0 && f->y >= 0 && f->x + f->largeur <= ecran_l && f->y + f->hauteur <= ecran_h)
      << testing::PrintToString(std::array{f->x, f->y, f->largeur, f->hauteur}) << " on a screen of " << ecran_l
      << " × " << ecran_h;
}

}  // namespace
