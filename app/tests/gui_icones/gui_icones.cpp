// The icons and buttons in a real window: pixels that the icons' geometry fixes, the fills of the
// buttons at rest, hovered, pressed and disabled, the success flash and the shortcut tooltip.
#include <gtest/gtest.h>

#include <cmath>

#include "outils_gui.hpp"
#include "theme.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;
using boite::Couleur;
using kestrani::Palette;

constexpr int X0 = 40, Y0 = 60;  // the window's inner top-left corner on screen

std::array<int, 3> rvb(Couleur c) { return {c.r, c.g, c.b}; }

bool proche(std::array<int, 3> a, std::array<int, 3> b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

class IconesEtBoutons : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    dossier_ = std::filesystem::temp_directory_path() /
               ("icones-gui-" + std::to_string(getpid()) + "-" + std::to_string(++compteur_));
    std::filesystem::remove_all(dossier_);
    std::filesystem::create_directories(dossier_);
    releve_ = dossier_ / "releve.txt";
    std::vector<std::string> argv{ESSAI_ICONES, "--sortie", releve_.string(), "--x0", std::to_string(X0), "--y0",
                                  std::to_string(Y0)};
    programme_ = std::make_unique<Processus>(
        argv,
        std::vector<std::pair<std::string, std::string>>{
            {"KESTRANI_SYSTEME", "windows"}, {"KESTRANI_THEME", "clair"}, {"DBUS_SESSION_BUS_ADDRESS", ""}},
        dossier_ / "sortie.txt");
    ASSERT_GT(programme_->pid(), 0);
    ASSERT_TRUE(attendre_que([&] { return lire_releve(releve_).entier("tours") >= 2 && chercher("Calme"); }))
        << "the window did not draw";
    // Without a window manager the first press on an unfocused window gives it the focus and
    // is cut short: click an empty corner of the window first, then park the pointer away.
    ASSERT_TRUE(cliquer(X0 + 730, Y0 + 890));
    ASSERT_TRUE(xdotool({"mousemove", "1500", "1000"}));
    // A frame drawn is not yet a frame on screen: the tests read pixels once that empty corner
    // shows the window's background.
    const auto affichee = [&](const Capture& k) { return k.pixel(X0 + 730, Y0 + 890) == rvb(p_.fond); };
    const auto ecran = capture_ou(affichee);
    ASSERT_TRUE(ecran && affichee(*ecran)) << "the window's frame never reached the screen";
  }
  void TearDown() override {
    programme_.reset();
    if (!HasFailure() && !dossier_.empty()) std::filesystem::remove_all(dossier_);
  }

  Releve releve() const { return lire_releve(releve_); }

  // The screen rectangle of a widget of the record, by its label.
  std::optional<RectEcran> chercher(const std::string& libelle, int role = -1) const {
    for (const std::string& ligne : releve().widgets) {
      const WidgetDuReleve w = lire_widget(ligne, false);
      if (w.libelle != libelle || (role >= 0 && w.role != role)) continue;
      const RectEcran& e = w.rect;
      return RectEcran{e.x0 + X0, e.y0 + Y0, e.x1 + X0, e.y1 + Y0};
    }
    return std::nullopt;
  }

  // Screenshots until the test holds, at most a few seconds.
  template <class F>
  std::optional<Capture> capture_ou(F test, int essais = 40) {
    std::optional<Capture> c;
    for (int i = 0; i < essais; ++i) {
      c = capturer_ecran(dossier_);
      if (c && test(*c)) return c;
      std::this_thread::sleep_for(50ms);
    }
    return c;
  }

  static std::array<int, 3> pixel(const Capture& c, int x, int y) { return c.pixel(x, y); }

  // The pixel at grid point (ux, uy) of the icon drawn at 40 pixels (a unit of 2 pixels).
  std::array<int, 3> pixel_icone(const Capture& c, int index, float ux, float uy) const {
    auto r = chercher("icone 40 " + std::to_string(index));
    EXPECT_TRUE(r);
    if (!r) return {-1, -1, -1};
    return c.pixel(static_cast<int>(std::floor(r->x0 + ux * 2)), static_cast<int>(std::floor(r->y0 + uy * 2)));
  }

  const Palette p_ = kestrani::palette_du_theme(kestrani::Systeme::Windows, false, std::nullopt);
  std::filesystem::path dossier_, releve_;
  std::unique_ptr<Processus> programme_;
  static inline int compteur_ = 0;
};

TEST_F(IconesEtBoutons, LaGeometrieDesIconesFixeCesPixels) {
  auto c = capturer_ecran(dossier_);
  ASSERT_TRUE(c);
  const auto T = rvb(p_.texte), C = rvb(p_.fond);
  // Aplat: a square filled with opaque black; FondBlanc: with opaque white.
  EXPECT_EQ(pixel_icone(*c, 20, 10, 10), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(pixel_icone(*c, 47, 10, 10), (std::array<int, 3>{255, 255, 255}));
  // EtapeRonde: a disc in the main colour, away from its digit.
  EXPECT_EQ(pixel_icone(*c, 26, 7, 12.25f), T);
  // Copier: the back square's left edge (x = 3.4, a 3-pixel stroke over pixels 5.3 to 8.3) is
  // drawn, and where it runs under the front square the front's fill hides it.
  EXPECT_EQ(pixel_icone(*c, 14, 3.0f, 8), T);
  EXPECT_EQ(pixel_icone(*c, 14, 12.2f, 10), C);
  // Masque: the first cell holds the main colour at 0.85.
  EXPECT_TRUE(proche(pixel_icone(*c, 8, 6.0f, 6.0f), rvb(kestrani::composer_sur(p_.fond, p_.texte.multipliee(0.85f))), 3));
  // Epaisseur at level 0: 1.4 units are 2.8 pixels about y = 20, so the row from 19 to 20 is
  // covered and the row from 17 to 18 is not.
  EXPECT_EQ(pixel_icone(*c, 17, 10, 9.5f), T);
  EXPECT_EQ(pixel_icone(*c, 17, 10, 8.5f), C);
  // Alerte: the circle of radius 7.6 (15.2 pixels) has its 3-pixel stroke centred on the radius,
  // 13.7 to 16.7 pixels from the centre: the pixel from 16 to 17 is mostly covered, the one from
  // 13 to 14 mostly not, on both sides.
  auto couverture = [&](std::array<int, 3> v) { return double(C[0] - v[0]) / double(C[0] - T[0]); };
  EXPECT_GT(couverture(pixel_icone(*c, 33, 18, 10)), 0.5);
  EXPECT_LT(couverture(pixel_icone(*c, 33, 16.5f, 10)), 0.5);
  EXPECT_GT(couverture(pixel_icone(*c, 33, 1.5f, 10)), 0.5);
  EXPECT_LT(couverture(pixel_icone(*c, 33, 3, 10)), 0.5);
}

TEST_F(IconesEtBoutons, BoutonsAuRepos) {
  auto c = capturer_ecran(dossier_);
  ASSERT_TRUE(c);
  auto calme = chercher("Calme"), inactif = chercher("Inactif"), choisi = chercher("Choisi");
  ASSERT_TRUE(calme && inactif && choisi);
  // A quiet button at rest is filled with the control colour, exactly.
  EXPECT_EQ(pixel(*c, static_cast<int>(calme->x0) + 6, calme->cy()), rvb(p_.fond_controle));
  // On this look an enabled button has a darker bottom edge (a one-pixel line, softened by the
  // renderer's anti-aliasing); a disabled one has none.
  EXPECT_LE(pixel(*c, static_cast<int>(calme->x0) + 10, static_cast<int>(calme->y1) - 1)[0],
            p_.fond_controle.r - 20);
  EXPECT_EQ(pixel(*c, static_cast<int>(inactif->x0) + 10, static_cast<int>(inactif->y1) - 1), rvb(p_.fond_controle));
  // That edge is the button's last pixel row, in its colour, and nothing of it spills below.
  EXPECT_TRUE(proche(pixel(*c, calme->cx(), static_cast<int>(calme->y1) - 1), rvb(p_.bordure_basse_controle), 2));
  EXPECT_EQ(pixel(*c, calme->cx(), static_cast<int>(calme->y1)), rvb(p_.fond));
  // The selected icon button is filled with the selection colour.
  EXPECT_EQ(pixel(*c, static_cast<int>(choisi->x0) + 4, choisi->cy()), rvb(p_.fond_choisi));
}

TEST_F(IconesEtBoutons, SurvolPressionEtBoutonInactif) {
  auto calme = chercher("Calme"), presse = chercher("Presse"), inactif = chercher("Inactif");
  ASSERT_TRUE(calme && presse && inactif);
  const auto survole = rvb(kestrani::composer_sur(p_.fond_controle, p_.voile_survol));
  const auto enfonce = rvb(kestrani::composer_sur(p_.fond_controle, p_.voile_pression));

  ASSERT_TRUE(xdotool({"mousemove", std::to_string(calme->cx()), std::to_string(calme->cy())}));
  auto c = capture_ou([&](const Capture& k) { return pixel(k, static_cast<int>(calme->x0) + 6, calme->cy()) == survole; });
  ASSERT_TRUE(c);
  EXPECT_EQ(pixel(*c, static_cast<int>(calme->x0) + 6, calme->cy()), survole);

  ASSERT_TRUE(xdotool({"mousemove", std::to_string(presse->cx()), std::to_string(presse->cy()), "mousedown", "1"}));
  c = capture_ou([&](const Capture& k) { return pixel(k, static_cast<int>(presse->x0) + 6, presse->cy()) == enfonce; });
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(c);
  EXPECT_EQ(pixel(*c, static_cast<int>(presse->x0) + 6, presse->cy()), enfonce);
  EXPECT_TRUE(attendre_que([&] { return releve().entier("clics Presse") == 1; }));

  // The disabled button neither lights up nor takes the click; the click after it does land.
  ASSERT_TRUE(cliquer(inactif->cx(), inactif->cy()));
  for (int i = 0; i < 6; ++i) {
    c = capturer_ecran(dossier_);
    ASSERT_TRUE(c);
    EXPECT_EQ(pixel(*c, static_cast<int>(inactif->x0) + 6, inactif->cy()), rvb(p_.fond_controle));
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(cliquer(calme->cx(), calme->cy()));
  EXPECT_TRUE(attendre_que([&] { return releve().entier("clics Calme") == 1; }));
  EXPECT_EQ(releve().entier("clics Inactif"), -1);
}

TEST_F(IconesEtBoutons, LeFlashFinit1v4SecondeApresLeDernierClic) {
  EXPECT_EQ(releve().valeurs["horloge"], "ok");
  auto copie = chercher("Copie");
  ASSERT_TRUE(copie);
  const int x0 = static_cast<int>(copie->x0), y0 = static_cast<int>(copie->y0);
  const int x1 = static_cast<int>(copie->x1), y1 = static_cast<int>(copie->y1);
  auto zone = [&](const Capture& k) {
    std::vector<std::array<int, 3>> z;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) z.push_back(k.pixel(x, y));
    return z;
  };
  auto repos = capturer_ecran(dossier_, "repos");
  ASSERT_TRUE(repos);
  const auto au_repos = zone(*repos);

  // Two clicks: the second restarts the flash.
  ASSERT_TRUE(cliquer(copie->cx(), copie->cy()));
  ASSERT_TRUE(attendre_que([&] { return releve().valeurs["flash"] == "1"; }));
  const double premier = *releve().reel("flash_debut");
  ASSERT_TRUE(xdotool({"mousemove", "1500", "1000"}));
  auto flash = capture_ou([&](const Capture& k) { return zone(k) != au_repos; });
  ASSERT_TRUE(flash);
  EXPECT_NE(zone(*flash), au_repos) << "no check mark in place of the icon";
  std::this_thread::sleep_for(500ms);
  // (Another point of the button: GLFW reports no motion when the pointer comes back to the
  // very position it left from.)
  ASSERT_TRUE(cliquer(copie->cx() + 3, copie->cy() + 2));
  ASSERT_TRUE(attendre_que([&] { return releve().reel("flash_debut") > premier; }));
  const double second = *releve().reel("flash_debut");
  ASSERT_TRUE(xdotool({"mousemove", "1500", "1000"}));
  ASSERT_TRUE(attendre_que([&] { return releve().valeurs["flash"] == "0"; }, 5000ms));
  Releve r = releve();
  ASSERT_TRUE(r.reel("flash_fin"));
  EXPECT_GE(*r.reel("flash_fin") - second, 1.4);
  EXPECT_LT(*r.reel("flash_fin") - second, 2.4);
  EXPECT_GE(*r.reel("flash_fin") - premier, 1.8);
  // The icon comes back once the flash is over and the hover has faded.
  auto apres = capture_ou([&](const Capture& k) { return zone(k) == au_repos; });
  ASSERT_TRUE(apres);
  EXPECT_EQ(zone(*apres), au_repos);
  EXPECT_EQ(r.entier("clics Copie"), 2);
}

TEST_F(IconesEtBoutons, InfobulleAvecSonRaccourci) {
  auto annuler = chercher("Annuler");
  ASSERT_TRUE(annuler);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(annuler->cx()), std::to_string(annuler->cy())}));
  // The tooltip's label is recorded as a label widget of the same text.
  constexpr int LIBELLE = static_cast<int>(boite::Role::Libelle);
  ASSERT_TRUE(attendre_que([&] { return chercher("Annuler", LIBELLE).has_value(); }, 5000ms));
  auto libelle = *chercher("Annuler", LIBELLE);
  // A badge follows 8 points to the right: its outline in the border colour on the tooltip.
  auto c = capture_ou([&](const Capture& k) {
    for (int x = static_cast<int>(libelle.x1) + 4; x < static_cast<int>(libelle.x1) + 16; ++x)
      if (proche(k.pixel(x, libelle.cy()), rvb(p_.bordure), 8)) return true;
    return false;
  });
  ASSERT_TRUE(c);
  bool bordure = false;
  for (int x = static_cast<int>(libelle.x1) + 4; x < static_cast<int>(libelle.x1) + 16; ++x)
    bordure = bordure || proche(c->pixel(x, libelle.cy()), rvb(p_.bordure), 8);
  EXPECT_TRUE(bordure) << "no shortcut badge after the tooltip's text";
}

}  // namespace
