// The X11 source on the test display, with coloured windows of a test client mapped first: the
// pixels of a region over a red window, the windows offered with their class and title (never
// hidden or auxiliary ones; the program's own listed only for what they hide), what a window
// manager publishes (stacking list, frames, desktops, work area), the pointer, and a bare screen
// that comes back uniform, which X11 gives for what it shows, not for a refusal.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/geometrie.hpp"
#include "capture/x11.hpp"
#include "client_xcb.hpp"
#include "outils_gui.hpp"

using namespace kestrani;

namespace {

class SourceX11Affichage : public testing::Test {
 protected:
  void SetUp() override {
    if (!essai_gui::affichage_present()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(x_.ouvert());
  }
  void TearDown() override {
    if (!x_.ouvert()) return;  // skipped: no display
    for (xcb_window_t w : fenetres_) x_.detruire_fenetre(w);
    for (const char* p : {"_NET_CLIENT_LIST_STACKING", "_NET_WORKAREA", "_NET_CURRENT_DESKTOP"}) x_.effacer(x_.racine(), p);
  }

  // A window of the test client: its WM_CLASS class, and a title when one is given.
  xcb_window_t fenetre(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h, std::uint32_t couleur,
                       const std::string& classe, bool montrer = true, bool redirection = false) {
    const xcb_window_t f = x_.creer_fenetre(x, y, w, h, couleur, redirection, montrer);
    fenetres_.push_back(f);
    x_.poser_texte(f, "WM_CLASS", "STRING", "essai" + std::string(1, '\0') + classe + std::string(1, '\0'));
    return f;
  }

  // The windows offered that belong to this test (their class starts with "Essai").
  std::vector<FenetreCapturable> offertes() const {
    std::vector<FenetreCapturable> r;
    for (FenetreCapturable& f : SourceX11().fenetres())
      if (f.application && f.application->rfind("Essai", 0) == 0) r.push_back(std::move(f));
    return r;
  }

  essai_gui::ClientXcb x_;
  std::vector<xcb_window_t> fenetres_;
};

std::vector<std::string> applications(const std::vector<FenetreCapturable>& liste) {
  std::vector<std::string> r;
  for (const FenetreCapturable& f : liste) r.push_back(f.application.value_or("?"));
  return r;
}

TEST_F(SourceX11Affichage, RegionOverARedWindowIsRed) {
  fenetre(100, 120, 300, 200, 0xff0000, "EssaiRouge");
  fenetre(500, 500, 50, 50, 0x0000ff, "EssaiBleu");
  const auto ecrans = SourceX11().capturer_ecrans();
  ASSERT_TRUE(ecrans.has_value()) << ecrans.error();
  ASSERT_FALSE(ecrans->empty());
  const EcranCapture& e = ecrans->front();
  ASSERT_TRUE(e.image.has_value()) << e.image.error();
  ASSERT_TRUE(e.rectangle.has_value());
  EXPECT_EQ(e.placement, PlacementEcran(PlacementEcran::Moniteur{0}));
  EXPECT_EQ(e.zone_de_travail, e.rectangle);  // no window manager publishes a work area
  EXPECT_EQ(e.image->largeur, static_cast<std::uint32_t>(e.rectangle->largeur));
  EXPECT_EQ(e.image->hauteur, static_cast<std::uint32_t>(e.rectangle->hauteur));
  EXPECT_FALSE(image_uniforme(*e.image));

  const auto zone = rect_en_pixels({100, 120, 300, 200}, e.image->largeur, e.image->hauteur, *e.rectangle);
  ASSERT_TRUE(zone.has_value());
  const auto rouge = decouper_zone(*e.image, *zone);
  ASSERT_TRUE(rouge.has_value()) << rouge.error();
  for (std::size_t i = 0; i < rouge->pixels.size(); i += 4)
    ASSERT_EQ((std::array<int, 4>{rouge->pixels[i], rouge->pixels[i + 1], rouge->pixels[i + 2], rouge->pixels[i + 3]}),
              (std::array<int, 4>{255, 0, 0, 255}))
        << "pixel " << i / 4;
  // Around it, the black screen; the blue window keeps its colour (bytes come out as R, G, B, A).
  const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * e.image->largeur + x) * 4;
    return std::array<int, 4>{e.image->pixels[i], e.image->pixels[i + 1], e.image->pixels[i + 2], e.image->pixels[i + 3]};
  };
  EXPECT_EQ(pixel(99, 150), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(400, 150), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(520, 520), (std::array<int, 4>{0, 0, 255, 255}));
}

TEST_F(SourceX11Affichage, WindowsOfferedWithTheirClassAndTitle) {
  const xcb_window_t rouge = fenetre(100, 120, 300, 200, 0xff0000, "EssaiRouge");
  x_.poser_texte(rouge, "_NET_WM_NAME", "UTF8_STRING", "Fenêtre rouge");
  x_.poser_texte(rouge, "WM_NAME", "STRING", "ignored when _NET_WM_NAME is there");
  x_.poser_valeurs(rouge, "_NET_WM_PID", XCB_ATOM_CARDINAL, {static_cast<std::uint32_t>(getpid()) + 1});
  const xcb_window_t nous = fenetre(150, 150, 100, 100, 0x0000ff, "EssaiNous");
  x_.poser_valeurs(nous, "_NET_WM_PID", XCB_ATOM_CARDINAL, {static_cast<std::uint32_t>(getpid())});
  const xcb_window_t blanc = fenetre(600, 100, 100, 100, 0x00ff00, "EssaiSansTitre");  // and no pid: not ours
  x_.poser_texte(blanc, "WM_NAME", "STRING", " \t ");
  const xcb_window_t latin = fenetre(800, 100, 100, 100, 0xffff00, "EssaiLatin");
  x_.poser_texte(latin, "WM_NAME", "STRING", "Caf\xe9");
  fenetre(900, 300, 100, 100, 0xff00ff, "EssaiRedirigee", true, true);  // a pop-up placed by its program
  fenetre(900, 500, 100, 100, 0x00ffff, "EssaiCachee", false);          // never mapped
  const xcb_window_t outil = fenetre(900, 700, 100, 100, 0x808080, "EssaiHorsBarre");
  x_.poser_valeurs(outil, "_NET_WM_STATE", XCB_ATOM_ATOM, {x_.atome("_NET_WM_STATE_SKIP_TASKBAR")});
  const xcb_window_t dock = fenetre(0, 1000, 1920, 40, 0x808080, "EssaiDock");
  x_.poser_valeurs(dock, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {x_.atome("_NET_WM_WINDOW_TYPE_DOCK")});

  const std::vector<FenetreCapturable> liste = offertes();
  // Top-most first: the last mapped comes first.
  ASSERT_EQ(applications(liste), (std::vector<std::string>{"EssaiLatin", "EssaiSansTitre", "EssaiRouge"}));
  // Ours is listed where it lies, nameless, for what it hides.
  const std::vector<FenetreCapturable> toutes = SourceX11().fenetres();
  const FenetreCapturable notre{std::nullopt, std::nullopt, {150, 150, 100, 100}, true};
  EXPECT_EQ(std::count(toutes.begin(), toutes.end(), notre), 1);
  EXPECT_EQ(liste[0].titre, "Café");
  EXPECT_EQ(liste[1].titre, std::nullopt);
  EXPECT_EQ(liste[2].titre, "Fenêtre rouge");
  EXPECT_EQ(liste[2].rectangle, (RectBureau{100, 120, 300, 200}));
  // The window under a region picked over it gives the capture its provenance.
  const FenetreCapturable* choisie = fenetre_au_centre({120, 140, 40, 40}, liste);
  ASSERT_NE(choisie, nullptr);
  EXPECT_EQ(choisie->application, "EssaiRouge");
  EXPECT_EQ(choisie->titre, "Fenêtre rouge");
}

TEST_F(SourceX11Affichage, WhatAWindowManagerPublishes) {
  const xcb_window_t rouge = fenetre(100, 120, 300, 200, 0xff0000, "EssaiRouge");
  x_.poser_valeurs(rouge, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {4, 6, 20, 2});  // left, right, top, bottom
  const xcb_window_t ombre = fenetre(600, 100, 200, 100, 0x00ff00, "EssaiOmbre");
  x_.poser_valeurs(ombre, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {10, 10, 8, 12});
  const xcb_window_t partout = fenetre(700, 400, 100, 100, 0xffff00, "EssaiPartout");
  x_.poser_valeurs(partout, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, {0xffffffffu});
  const xcb_window_t ailleurs = fenetre(700, 600, 100, 100, 0x0000ff, "EssaiAilleurs");
  x_.poser_valeurs(ailleurs, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, {0});
  const xcb_window_t reduite = fenetre(900, 600, 100, 100, 0x00ffff, "EssaiReduite");
  x_.poser_valeurs(reduite, "_NET_WM_STATE", XCB_ATOM_ATOM, {x_.atome("_NET_WM_STATE_HIDDEN")});
  const xcb_window_t absente = fenetre(900, 800, 100, 100, 0xff00ff, "EssaiHorsListe");
  (void)absente;
  x_.poser_valeurs(x_.racine(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, {1});
  // The stacking list, bottom-most first, decides the order; what it leaves out is not offered.
  x_.poser_valeurs(x_.racine(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {ombre, partout, ailleurs, reduite, rouge});

  const std::vector<FenetreCapturable> liste = offertes();
  ASSERT_EQ(applications(liste), (std::vector<std::string>{"EssaiRouge", "EssaiPartout", "EssaiOmbre"}));
  EXPECT_EQ(liste[0].rectangle, (RectBureau{96, 100, 310, 222}));
  EXPECT_EQ(liste[2].rectangle, (RectBureau{610, 108, 180, 80}));
}

TEST_F(SourceX11Affichage, PointerAndWorkArea) {
  x_.placer_pointeur(321, 123);
  EXPECT_EQ(SourceX11().position_curseur(), (PointBureau{321, 123}));
  x_.poser_valeurs(x_.racine(), "_NET_WORKAREA", XCB_ATOM_CARDINAL, {0, 30, 100000, 100000});
  const auto ecrans = SourceX11().capturer_ecrans();
  ASSERT_TRUE(ecrans.has_value());
  const EcranCapture& e = ecrans->front();
  ASSERT_TRUE(e.rectangle && e.zone_de_travail);
  EXPECT_EQ(*e.zone_de_travail, (RectBureau{0, 30, e.rectangle->largeur, e.rectangle->hauteur - 30}));
}

// Nothing mapped: the screen is uniformly black, and that is what the screen shows: X11 refuses
// no capture without saying so.
TEST_F(SourceX11Affichage, BareScreenComesBackBlack) {
  const SourceX11 source;
  const auto ecrans = source.capturer_ecrans();
  ASSERT_TRUE(ecrans.has_value()) << ecrans.error();
  for (const EcranCapture& e : *ecrans) {
    ASSERT_TRUE(e.image.has_value()) << e.image.error();
    EXPECT_TRUE(image_uniforme(*e.image));
    EXPECT_EQ(e.image->pixels[0], 0);
  }
  EXPECT_FALSE(source.refus_silencieux_possible());
}

}  // namespace
