// Selection overlays without a display: the screen's record and its windows, what one frame's
// input does (gestures, results, mode switches), the mode bar's geometry and hit tests, the
// windows under the pointer, the magnifier's and the size label's places, the overlay's window.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/selection.hpp"

using namespace kestrani;
using boite::Rect;
using boite::Vec2;

namespace {

coeur::ImageRvba image(std::uint32_t w, std::uint32_t h) {
  return *coeur::nouvelle_image(w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 9));
}

EcranCapture ecran_capture(std::optional<RectBureau> rectangle, std::uint32_t w, std::uint32_t h, std::uint64_t index) {
  EcranCapture e;
  e.rectangle = rectangle;
  if (rectangle) e.zone_de_travail = RectBureau{rectangle->x, rectangle->y, rectangle->largeur, rectangle->hauteur - 40};
  e.nom = "screen " + std::to_string(index + 1);
  e.placement = PlacementEcran::Moniteur{index};
  e.index = index;
  e.image = image(w, h);
  return e;
}

FenetreCapturable fenetre(double x, double y, double w, double h, std::optional<std::string> application = {}) {
  return {std::move(application), std::nullopt, {x, y, w, h}};
}

std::string texte(const std::optional<ResultatSelection>& r) {
  if (!r) return "none";
  if (std::holds_alternative<ResultatSelection::Annulee>(*r)) return "cancelled";
  if (const auto* z = std::get_if<ResultatSelection::Zone>(&*r)) return "region " + deboguer_rect_px(z->zone);
  const auto& f = std::get<ResultatSelection::Fenetre>(*r);
  return "window " + std::to_string(f.index) + " " + deboguer_rect_px(f.zone);
}

}  // namespace

TEST(Selection, TheScreensRecordKeepsTheWindowsShowingEightPixelsOfIt) {
  // A 1000 × 500 screen at (1000, 0) captured at twice its size (2000 × 1000 pixels).
  const std::vector<FenetreCapturable> fenetres = {
      fenetre(1100, 50, 200, 100, "front"),  // wholly on it
      fenetre(-100, -100, 50, 50),           // on another screen
      fenetre(900, 10, 200, 100, "across"),  // half on it: its part here
      fenetre(1500, 200, 3.7, 300),          // 7 pixels wide here
      fenetre(1500, 200, 4, 300),            // 8 pixels
  };
  const EcranSelection s = ecran_de_selection(ecran_capture(RectBureau{1000, 0, 1000, 500}, 2000, 1000, 1), fenetres);
  EXPECT_EQ(s.nom, "screen 2");
  EXPECT_EQ(s.index, 1u);
  EXPECT_EQ(s.image->largeur, 2000u);
  const std::vector<FenetreEcran> attendues = {
      {"front", RectPx{200, 100, 400, 200}, 0},
      {"across", RectPx{0, 20, 200, 200}, 2},
      {std::nullopt, RectPx{1000, 400, 8, 600}, 4},
  };
  EXPECT_EQ(s.fenetres, attendues);
  EXPECT_FALSE(s.texture);
  EXPECT_FALSE(s.geste);

  // Without a rectangle nothing says where the windows fall: none.
  EXPECT_TRUE(ecran_de_selection(ecran_capture(std::nullopt, 100, 100, 0), fenetres).fenetres.empty());
}

TEST(Selection, OverlaysHaveDistinctStableIdsTitlesAndPlaces) {
  std::vector<EcranSelection> ecrans;
  ecrans.push_back(ecran_de_selection(ecran_capture(RectBureau{0, 0, 1280, 720}, 1280, 720, 0), {}));
  ecrans.push_back(ecran_de_selection(ecran_capture(RectBureau{1280, 0, 1600, 900}, 3200, 1800, 3), {}));
  ecrans[1].echelle = 2;
  const auto partagee = creer_selection_partagee(ecrans, 1);
  ASSERT_EQ(partagee->identifiants.size(), 2u);
  EXPECT_EQ(partagee->identifiants[0], id_de_selection(ecrans[0]));
  EXPECT_EQ(partagee->identifiants[1], id_de_selection(ecrans[1]));
  EXPECT_NE(partagee->identifiants[0], partagee->identifiants[1]);
  EXPECT_EQ(partagee->ecran_actif, 1u);
  EXPECT_EQ(partagee->mode, ModeDeSelection::Zone);
  EXPECT_FALSE(partagee->resultat);
  EXPECT_EQ(titre_de_selection(ecrans[1]), "kestrani-selection-3");

  // Placed by the rectangle the capture saw (in points), never by the system's monitor order.
  const boite::DescriptionFenetre d = description_de_selection(ecrans[1]);
  EXPECT_TRUE(d.recouvrement);
  EXPECT_FALSE(d.decorations);
  EXPECT_TRUE(d.hors_barre_des_taches);
  EXPECT_EQ(d.niveau, boite::Niveau::ToujoursDevant);
  ASSERT_TRUE(d.position && d.taille_interieure);
  EXPECT_EQ(*d.position, (Vec2{640, 0}));
  EXPECT_EQ(*d.taille_interieure, (Vec2{800, 450}));

  EcranSelection zone = ecrans[0];
  zone.placement = PlacementEcran::Zone{10, 20, 300, 200};
  const boite::DescriptionFenetre dz = description_de_selection(zone);
  EXPECT_EQ(*dz.position, (Vec2{10, 20}));
  EXPECT_EQ(*dz.taille_interieure, (Vec2{300, 200}));

  EcranSelection sans = ecrans[1];
  sans.rectangle.reset();
  const boite::DescriptionFenetre dm = description_de_selection(sans);
  ASSERT_TRUE(dm.moniteur);
  EXPECT_EQ(dm.moniteur->index, 3u);
  EXPECT_FALSE(dm.recouvrement);

  auto partages = partager_ecrans(ecrans);
  ASSERT_EQ(partages.size(), 2u);
  EXPECT_EQ(partages[1]->ecran.image, ecrans[1].image);  // shared, not copied
}

TEST(Selection, ModeBarGeometry) {
  const Rect zone({0, 0}, {1000, 800});
  // Labels 50 and 60 wide, hint 200: the bar is 438 wide, centred.
  const BarreDesModes bas = barre_des_modes(zone, 50, 60, 200, false);
  EXPECT_EQ(bas.rect, Rect({281, 664}, {719, 704}));  // bottom 96 above the overlay's
  EXPECT_EQ(bas.boutons[0].mode, ModeDeSelection::Zone);
  EXPECT_EQ(bas.boutons[0].rect, Rect({285, 668}, {381, 700}));
  EXPECT_EQ(bas.boutons[1].mode, ModeDeSelection::Fenetre);
  EXPECT_EQ(bas.boutons[1].rect, Rect({383, 668}, {489, 700}));
  EXPECT_EQ(bas.x_separateur, 496);
  EXPECT_EQ(bas.ancre_aide, (Vec2{505, 684}));
  // 14 points remain after the hint.
  EXPECT_EQ(bas.rect.max.x - (bas.ancre_aide.x + 200), 14);

  EXPECT_EQ(barre_des_modes(zone, 50, 60, 200, true).rect.min.y, 24);
  // A short overlay: 48 below the top at least.
  EXPECT_EQ(barre_des_modes(Rect({0, 100}, {1000, 200}), 50, 60, 200, false).rect.max.y, 148);
  // Offset overlays keep it inside.
  EXPECT_EQ(barre_des_modes(Rect({1280, 0}, {2080, 600}), 50, 60, 200, false).rect.min.x, 1461);

  struct Cas {
    Vec2 p;
    std::optional<ModeDeSelection> attendu;
  };
  const Cas cas[] = {
      {{285, 668}, ModeDeSelection::Zone},     // edges are in
      {{381, 700}, ModeDeSelection::Zone},
      {{382, 680}, std::nullopt},              // between the buttons
      {{383, 680}, ModeDeSelection::Fenetre},
      {{600, 680}, std::nullopt},              // on the hint
      {{300, 500}, std::nullopt},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
    EXPECT_EQ(bouton_sous_pointeur(bas, c.p), c.attendu);
  }
  EXPECT_EQ(bouton_sous_pointeur(std::nullopt, {300, 680}), std::nullopt);
}

TEST(Selection, WindowUnderThePointerIsTheFrontMostInImagePixels) {
  // A 500 × 400 point overlay at (100, 50) over a 1000 × 800 image: 2 pixels per point.
  const Rect zone({100, 50}, {600, 450});
  const Vec2 s{2, 2};
  const std::vector<FenetreEcran> fenetres = {
      {"front", RectPx{100, 100, 200, 200}, 4},
      {"back", RectPx{0, 0, 1000, 800}, 7},
  };
  struct Cas {
    std::optional<Vec2> p;
    std::optional<std::size_t> attendu;
  };
  const Cas cas[] = {
      {Vec2{150, 100}, 0},  // pixel (100, 100): the front window's corner
      {Vec2{249.9f, 199.9f}, 0},
      {Vec2{250, 100}, 1},  // pixel 300: past the front window's right edge
      {Vec2{100, 50}, 1},
      {Vec2{99, 50}, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.p ? testing::Message() << c.p->x << ", " << c.p->y : testing::Message() << "no pointer");
    EXPECT_EQ(fenetre_sous_pointeur(fenetres, c.p, zone, s), c.attendu);
  }
  // Its highlight in points, kept inside the overlay.
  EXPECT_EQ(rect_de_fenetre(fenetres[0], zone, s), Rect({150, 100}, {250, 200}));
  EXPECT_EQ(rect_de_fenetre({std::nullopt, RectPx{900, 700, 400, 400}, 0}, zone, s), Rect({550, 400}, {600, 450}));
}

// One frame's input, as a table: the gesture before, the input, then the gesture after, the
// result and the mode switch. The overlay is 500 × 400 points over a 1000 × 800 image, with the
// bar of the case's mode at its bottom and two windows.
TEST(Selection, WhatAFramesInputDoes) {
  const Rect zone({0, 0}, {500, 400});
  const BarreDesModes barre = barre_des_modes(zone, 50, 60, 200, false);  // buttons at y 268..300
  const Vec2 sur_zone = barre.boutons[0].rect.centre(), sur_fenetre = barre.boutons[1].rect.centre();
  const Vec2 entre{barre.boutons[0].rect.max.x + 1, sur_zone.y};
  const std::vector<FenetreEcran> fenetres = {
      {"editor", RectPx{100, 100, 200, 100}, 3},  // points (50, 50) to (150, 100)
      {std::nullopt, RectPx{0, 0, 1000, 400}, 5},   // points (0, 0) to (500, 200)
  };
  using M = ModeDeSelection;
  using G = std::optional<GesteSelection>;
  auto presse = [](Vec2 p) { return EntreeSelection{.presse = true, .enfonce = true, .pointeur = p}; };
  auto relache = [](Vec2 p) { return EntreeSelection{.relache = true, .pointeur = p}; };
  struct Cas {
    const char* nom;
    M mode;
    G avant;
    EntreeSelection e;
    G apres;
    std::string resultat;
    std::optional<M> nouveau_mode;
  };
  const Cas cas[] = {
      {"a press starts a region drag", M::Zone, {}, presse({10, 20}), GesteSelection::Zone{{10, 20}}, "none", {}},
      {"a drag gives the region in image pixels", M::Zone, GesteSelection::Zone{{10, 20}}, relache({60, 70}), {},
       "region RectPx { x: 20, y: 40, largeur: 100, hauteur: 100 }", {}},
      {"dragged up and left", M::Zone, GesteSelection::Zone{{60, 70}}, relache({10, 20}), {},
       "region RectPx { x: 20, y: 40, largeur: 100, hauteur: 100 }", {}},
      {"a click without moving gives nothing", M::Zone, GesteSelection::Zone{{10, 20}}, relache({10, 20}), {}, "none",
       {}},
      {"a drag rounding to no width gives nothing", M::Zone, GesteSelection::Zone{{10, 20}}, relache({10.2f, 90}), {},
       "none", {}},
      {"released outside: clamped to this overlay", M::Zone, GesteSelection::Zone{{400, 300}}, relache({900, -50}), {},
       "region RectPx { x: 800, y: 0, largeur: 200, hauteur: 600 }", {}},
      {"press and release in one frame, the press where the button went down", M::Zone, {},
       EntreeSelection{.presse = true, .relache = true, .pointeur = Vec2{60, 70}, .pression = Vec2{10, 20}}, {},
       "region RectPx { x: 20, y: 40, largeur: 100, hauteur: 100 }", {}},
      {"no pointer starts nothing", M::Zone, {}, EntreeSelection{.presse = true, .enfonce = true}, {}, "none", {}},
      {"a release without a gesture does nothing", M::Zone, {}, relache({60, 70}), {}, "none", {}},
      {"a release without a pointer drops the gesture", M::Zone, GesteSelection::Zone{{10, 20}},
       EntreeSelection{.relache = true}, {}, "none", {}},
      {"Escape cancels mid-drag", M::Zone, GesteSelection::Zone{{10, 20}},
       EntreeSelection{.echap = true, .relache = true, .pointeur = Vec2{60, 70}}, {}, "cancelled", {}},
      {"F during a drag switches and drops it", M::Zone, GesteSelection::Zone{{10, 20}},
       EntreeSelection{.bascule = true, .relache = true, .pointeur = Vec2{60, 70}}, {}, "none", M::Fenetre},
      {"F in window mode goes back to regions", M::Fenetre, {}, EntreeSelection{.bascule = true}, {}, "none", M::Zone},
      {"a press in window mode on the front window", M::Fenetre, {}, presse({60, 60}), GesteSelection::Fenetre{0},
       "none", {}},
      {"released on the same window picks it", M::Fenetre, GesteSelection::Fenetre{0}, relache({140, 90}), {},
       "window 3 RectPx { x: 100, y: 100, largeur: 200, hauteur: 100 }", {}},
      {"released on another window gives nothing", M::Fenetre, GesteSelection::Fenetre{0}, relache({300, 150}), {},
       "none", {}},
      {"pressed on no window gives nothing", M::Fenetre, GesteSelection::Fenetre{std::nullopt}, relache({300, 350}),
       {}, "none", {}},
      {"a press on the bar starts a button gesture", M::Zone, {}, presse(sur_fenetre),
       GesteSelection::Bouton{M::Fenetre}, "none", {}},
      {"a press on the bar wins over a window", M::Fenetre, {}, presse(sur_zone), GesteSelection::Bouton{M::Zone},
       "none", {}},
      {"clicking the other mode switches", M::Zone, GesteSelection::Bouton{M::Fenetre}, relache(sur_fenetre), {},
       "none", M::Fenetre},
      {"clicking the current mode does nothing", M::Zone, GesteSelection::Bouton{M::Zone}, relache(sur_zone), {},
       "none", {}},
      {"pressed between the buttons, released on one: nothing", M::Zone, GesteSelection::Bouton{std::nullopt},
       relache(sur_fenetre), {}, "none", {}},
      {"pressed on a button, released off it: nothing", M::Zone, GesteSelection::Bouton{M::Fenetre}, relache({10, 10}),
       {}, "none", {}},
      {"a press between the buttons", M::Zone, {}, presse(entre), GesteSelection::Bouton{std::nullopt}, "none", {}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    G geste = c.avant;
    const IssueDeLEntree issue = traiter_entree(geste, c.mode, c.e, barre, zone, fenetres, 1000, 800);
    EXPECT_EQ(geste, c.apres);
    EXPECT_EQ(texte(issue.resultat), c.resultat);
    EXPECT_EQ(issue.mode, c.nouveau_mode);
  }

  // On an overlay without the bar, the same place is an ordinary region.
  G geste;
  traiter_entree(geste, M::Zone, presse(sur_zone), std::nullopt, zone, fenetres, 1000, 800);
  EXPECT_EQ(geste, G(GesteSelection::Zone{sur_zone}));
}

TEST(Selection, MagnifierAndSizeLabelStayOnTheOverlay) {
  const Rect zone({0, 0}, {1000, 800});
  struct Cas {
    Vec2 p;
    Vec2 origine;
  };
  const Cas cas[] = {
      {{100, 100}, {124, 124}},
      {{808, 100}, {832, 124}},  // 808 + 24 + 168 = 1000: still fits
      {{809, 100}, {617, 124}},  // crosses the right edge: to the left
      {{100, 700}, {124, 508}},  // below: above
      {{990, 790}, {798, 598}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
    EXPECT_EQ(rect_de_la_loupe(c.p, zone), Rect::depuis_taille(c.origine, {168, 168}));
  }
  // Overlays not at the origin use their own edges.
  EXPECT_EQ(rect_de_la_loupe({1900, 100}, Rect({1280, 0}, {2080, 600})).min.x, 1708);

  EXPECT_EQ(coin_de_l_etiquette(0, {50, 32}), (Vec2{50, 4}));   // 32 points above: above
  EXPECT_EQ(coin_de_l_etiquette(0, {50, 31}), (Vec2{56, 37}));  // fewer: inside the choice
  EXPECT_EQ(coin_de_l_etiquette(100, {50, 131}), (Vec2{56, 137}));

  EXPECT_EQ(texte_de_taille(1920, 1080), "1920 × 1080");
  EXPECT_EQ(texte_de_taille(640, 480, std::string("Firefox")), "Firefox · 640 × 480");
}
