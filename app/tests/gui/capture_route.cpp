// The capture road of the program on its simulated source, under the private display: the
// Print Screen key opens one overlay per simulated screen where that screen lies, showing its
// frozen image dimmed; a dragged region or a picked window is filed in the library with its
// name, size, pixels, document and provenance, and the popup opens at the bottom right of the
// screen's work area; a region runs from any pixel, each screen's corners included; Escape
// cancels without writing anything.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bibliotheque.hpp"
#include "boite/boite.hpp"
#include "capture/factice.hpp"
#include "capture/geometrie.hpp"
#include "document.hpp"
#include "image.hpp"
#include "../dossier_en_lecture_seule.hpp"
#include "kestrani_essai.hpp"

using namespace essai_gui;
using namespace std::chrono_literals;

namespace {

// The simulated screens: A at (0, 0), 1280 × 720 pixels for as many points; B at (1280, 0),
// 800 × 600 points shown from 1600 × 1200 pixels.
const coeur::ImageRvba& mire_a() {
  static const coeur::ImageRvba m = kestrani::dessiner_mire(1280, 720, {70, 110, 180});
  return m;
}
const coeur::ImageRvba& mire_b() {
  static const coeur::ImageRvba m = kestrani::dessiner_mire(1600, 1200, {180, 110, 70});
  return m;
}

// A pixel under the overlays' black veil at alpha 36.
std::array<int, 3> voile(const coeur::ImageRvba& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.largeur + x) * 4];
  auto v = [](int c) { return static_cast<int>(std::lround(c * (255.0 - 36.0) / 255.0)); };
  return {v(p[0]), v(p[1]), v(p[2])};
}

bool proche(std::array<int, 3> a, std::array<int, 3> b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 2) return false;
  return true;
}

std::string lire(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::optional<coeur::ImageRvba> decoder_octets(const std::string& octets) {
  auto d = coeur::decoder_png(std::span(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()));
  if (!d) return std::nullopt;
  return std::move(d->image);
}

coeur::ImageRvba decoder(const std::filesystem::path& p) {
  auto d = decoder_octets(lire(p));
  EXPECT_TRUE(d) << p;
  return d ? std::move(*d) : coeur::ImageRvba{};
}

// A widget the window drew last whose label starts with this text.
std::optional<WidgetDuReleve> widget_commencant(const Releve& r, const std::string& fenetre, const std::string& debut) {
  for (const std::string& ligne : r.widgets) {
    WidgetDuReleve w = lire_widget(ligne, true);
    if (w.fenetre == fenetre && w.libelle.starts_with(debut)) return w;
  }
  return std::nullopt;
}

// Every file under the library folder, as paths relative to it, named from the listing alone: a
// temporary the program renames meanwhile is gone before a look at the disk.
std::vector<std::string> fichiers(const std::filesystem::path& racine) {
  std::vector<std::string> liste;
  for (const auto& e : std::filesystem::recursive_directory_iterator(racine))
    if (e.is_regular_file()) liste.push_back(e.path().lexically_relative(racine).string());
  std::sort(liste.begin(), liste.end());
  return liste;
}

class RouteDeCapture : public testing::Test {
 protected:
  virtual OptionsKestrani options() const { return OptionsKestrani().arguments({"--factice"}); }

  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    // The overlays come and go while their windows are listed: a window gone between the list
    // and the question about it is no reason to end the test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    x.emplace();
    ASSERT_TRUE(x->ouverte());
    k.emplace(options());
    // The pointer away from the probes, on screen A.
    ASSERT_TRUE(xdotool({"mousemove", "50", "50"}));
    ASSERT_TRUE(k->attendre([](const Releve& r) { return r.valeurs.count("etape") != 0; }));
  }

  std::string etape() const {
    const Releve r = k->releve();
    auto it = r.valeurs.find("etape");
    return it == r.valeurs.end() ? "" : it->second;
  }
  bool attendre_etape(const std::string& e, std::chrono::milliseconds max = 15000ms) const {
    return attendre_que([&] { return etape() == e; }, max);
  }

  // Print Screen, then both overlays mapped over their screens and the one under the cursor
  // holding the keyboard.
  void ouvrir_les_calques() {
    ASSERT_TRUE(xdotool({"key", "Print"}));
    std::optional<FenetreX11> a, b;
    ASSERT_TRUE(attendre_que([&] {
      a = x->fenetre("kestrani-selection-0");
      b = x->fenetre("kestrani-selection-1");
      return a && b && a->visible && b->visible;
    }));
    EXPECT_EQ(etape(), "Selection");
    EXPECT_EQ((std::array{a->x, a->y, a->largeur, a->hauteur}), (std::array{0, 0, 1280, 720}));
    EXPECT_EQ((std::array{b->x, b->y, b->largeur, b->hauteur}), (std::array{1280, 0, 800, 600}));
    ASSERT_TRUE(k->attendre([](const Releve& r) {
      for (const auto& [cle, valeur] : r.valeurs)
        if (cle.starts_with("focus ") && cle != "focus racine" && valeur == "1") return true;
      return false;
    })) << "no overlay took the keyboard";
  }

  // A region of screen A dragged over its overlay: 300 × 200 of the test card, shown in a popup
  // 304 × 258 points.
  void capturer_une_zone() {
    ouvrir_les_calques();
    ASSERT_TRUE(xdotool({"mousemove", "200", "150", "mousedown", "1", "mousemove", "350", "250", "mousemove", "500",
                         "350", "mouseup", "1"}));
    ASSERT_TRUE(attendre_etape("Vignette"));
  }

  // The library's files once there are `n` of them in place (or after the time limit), none being
  // written.
  std::vector<std::string> fichiers_ecrits(std::size_t n) const {
    std::vector<std::string> liste;
    attendre_que([&] {
      liste = fichiers(k->bibliotheque());
      return liste.size() >= n && std::none_of(liste.begin(), liste.end(), [](const std::string& f) {
               return std::filesystem::path(f).filename().string().starts_with(".");
             });
    });
    return liste;
  }

  bool calques_fermes() const {
    for (const char* titre : {"kestrani-selection-0", "kestrani-selection-1"})
      if (auto f = x->fenetre(titre); f && f->visible) return false;
    return true;
  }

  std::optional<ConnexionX11> x;
  std::optional<ProgrammeKestrani> k;
};

TEST_F(RouteDeCapture, ARegionIsFiledAndThePopupOpensAtTheScreensCorner) {
  ouvrir_les_calques();
  // Each overlay shows its screen's frozen image, dimmed (screen B's at half its pixel size).
  std::optional<Capture> ecran;
  EXPECT_TRUE(attendre_que([&] {
    ecran = capturer_ecran(k->dossier());
    return ecran && proche(ecran->pixel(1050, 450), voile(mire_a(), 1050, 450)) &&
           proche(ecran->pixel(1280 + 325, 225), voile(mire_b(), 650, 450));
  })) << "the frozen images are not on screen";

  ASSERT_TRUE(xdotool({"mousemove", "200", "150", "mousedown", "1", "mousemove", "350", "250", "mousemove", "500",
                       "350", "mouseup", "1"}));
  ASSERT_TRUE(attendre_etape("Vignette"));
  EXPECT_TRUE(attendre_que([&] { return calques_fermes(); }));

  // The three files of one capture (written while the popup shows it), named by its second and
  // the window under the region's centre.
  const std::vector<std::string> liste = fichiers_ecrits(3);
  ASSERT_EQ(liste.size(), 3u) << testing::PrintToString(liste);
  const std::filesystem::path image = liste[2], original = liste[1], document = liste[0];
  ASSERT_EQ(original, std::filesystem::path(".originaux") / image.parent_path() / image.filename());
  EXPECT_EQ(document, std::filesystem::path(".originaux") / image.parent_path() / image.stem() += ".json");
  const auto nom = coeur::lire_chemin_image(image.parent_path().string(), image.filename().string());
  ASSERT_TRUE(nom);
  EXPECT_TRUE(std::regex_match(nom->nom, std::regex(R"(\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d Test Card)"))) << nom->nom;

  const coeur::ImageRvba attendue = *kestrani::decouper_zone(mire_a(), {200, 150, 300, 200});
  EXPECT_TRUE(decoder(k->bibliotheque() / original) == attendue);
  EXPECT_TRUE(decoder(k->bibliotheque() / image) == attendue);  // no watermark by default

  auto doc = coeur::lire_document(lire(k->bibliotheque() / document));
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->provenance);
  EXPECT_EQ(doc->provenance->application, "Test Card");
  EXPECT_EQ(doc->provenance->fenetre, "Test card of screen A");
  EXPECT_TRUE(std::regex_match(doc->provenance->date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
      << doc->provenance->date;

  // The popup: 304 wide, the 300 × 200 image shown 172 high plus 86; 16 in from the right and
  // the bottom of screen A's work area.
  std::optional<FenetreX11> popup;
  EXPECT_TRUE(attendre_que([&] {
    popup = x->fenetre("Kestrani");
    return popup && popup->visible && popup->x == 960 && popup->y == 720 - 258 - 16;
  })) << (popup ? testing::PrintToString(std::array{popup->x, popup->y}) : "no popup");
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->largeur, 304);
  EXPECT_EQ(popup->hauteur, 258);
  EXPECT_TRUE(k->widget("racine", "Copy"));
}

// The popup says "Filed" for five seconds, then where the capture stands, with neither pointer nor
// key coming to it: waiting for its message's end, it draws nothing meanwhile.
TEST_F(RouteDeCapture, ThePopupsMessageGoesAtItsTimeWithoutDrawingMeanwhile) {
  capturer_une_zone();
  ASSERT_TRUE(k->attendre([](const Releve& r) { return widget_commencant(r, "racine", "Filed").has_value(); }));
  const long tours = k->releve().entier("fenetre racine");
  ASSERT_TRUE(k->attendre([](const Releve& r) { return widget_commencant(r, "racine", "300 × 200 · ").has_value(); }))
      << "the message never went";
  EXPECT_LE(k->releve().entier("fenetre racine") - tours, 6) << "frames drawn while the message waited for its end";
}

// Another program's window, opened after the first capture, lies over the place of the next
// drag: the second capture's overlays come over it at once, and a drag begun as soon as they
// are mapped, before one of them takes the keyboard, is theirs.
TEST_F(RouteDeCapture, ASecondCaptureTakesADragBegunAsSoonAsItsOverlaysShow) {
  ouvrir_les_calques();
  ASSERT_TRUE(xdotool({"mousemove", "200", "150", "mousedown", "1", "mousemove", "500", "350", "mouseup", "1"}));
  ASSERT_TRUE(attendre_etape("Vignette"));
  ASSERT_TRUE(attendre_que([&] { return calques_fermes(); }));
  const std::vector<std::string> premiere = fichiers_ecrits(3);

  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  XSetWindowAttributes attr{};
  attr.override_redirect = True;
  attr.background_pixel = 0x30c040;
  const Window autre = XCreateWindow(d, DefaultRootWindow(d), 100, 80, 600, 400, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &attr);
  XMapRaised(d, autre);
  XSync(d, False);

  ASSERT_TRUE(xdotool({"key", "Print"}));
  ASSERT_TRUE(attendre_que([&] {
    auto a = x->fenetre("kestrani-selection-0");
    return a && a->visible;
  }));
  ASSERT_TRUE(xdotool({"mousemove", "250", "200", "mousedown", "1", "mousemove", "450", "300", "mousemove", "550",
                       "400", "mouseup", "1"}));
  const bool choisie = attendre_etape("Vignette");
  XDestroyWindow(d, autre);
  XCloseDisplay(d);
  ASSERT_TRUE(choisie) << "the drag did not reach the overlay";
  std::vector<std::string> nouveaux;
  for (const std::string& f : fichiers_ecrits(6))
    if (std::find(premiere.begin(), premiere.end(), f) == premiere.end()) nouveaux.push_back(f);
  ASSERT_EQ(nouveaux.size(), 3u) << testing::PrintToString(nouveaux);
  EXPECT_TRUE(decoder(k->bibliotheque() / nouveaux[2]) == *kestrani::decouper_zone(mire_a(), {250, 200, 300, 200}));
}

// Every pixel of a screen is a place like any other, its corners included: the region runs from
// where the button went down to where it came up, wherever the pointer stood before on that screen.
TEST_F(RouteDeCapture, ARegionRunsFromWhereTheButtonWentDownToEachCornerOfEachScreen) {
  struct Cas {
    const char* nom;
    std::array<int, 2> avant, presse, relache;  // on the display, in pixels
    bool ecran_b;
    kestrani::RectPx zone;  // in pixels of the screen's image
  };
  // Screen B has two image pixels per point.
  const Cas cas[] = {
      {"A, from its top-left corner", {700, 500}, {0, 0}, {300, 200}, false, {0, 0, 300, 200}},
      {"A, to its top-left corner", {700, 500}, {300, 200}, {0, 0}, false, {0, 0, 300, 200}},
      {"A, from its top-right corner", {700, 500}, {1279, 0}, {979, 200}, false, {979, 0, 300, 200}},
      {"A, from its bottom-left corner", {700, 500}, {0, 719}, {300, 519}, false, {0, 519, 300, 200}},
      {"A, from its bottom-right corner", {700, 500}, {1279, 719}, {979, 519}, false, {979, 519, 300, 200}},
      {"B, from its top-left corner", {1700, 300}, {1280, 0}, {1580, 200}, true, {0, 0, 600, 400}},
      {"B, from its top-right corner", {1700, 300}, {2079, 0}, {1779, 200}, true, {998, 0, 600, 400}},
      {"B, from its bottom-left corner", {1700, 300}, {1280, 599}, {1580, 399}, true, {0, 798, 600, 400}},
      {"B, from its bottom-right corner", {1700, 300}, {2079, 599}, {1779, 399}, true, {998, 798, 600, 400}},
  };
  std::vector<std::string> vus = fichiers(k->bibliotheque());
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(c.avant[0]), std::to_string(c.avant[1])}));
    ouvrir_les_calques();
    const auto point = [](int v) { return std::to_string(v); };
    const std::array<int, 2> milieu{(c.presse[0] + c.relache[0]) / 2, (c.presse[1] + c.relache[1]) / 2};
    ASSERT_TRUE(xdotool({"mousemove", point(c.presse[0]), point(c.presse[1]), "mousedown", "1", "mousemove",
                         point(milieu[0]), point(milieu[1]), "mousemove", point(c.relache[0]), point(c.relache[1]),
                         "mouseup", "1"}));
    ASSERT_TRUE(attendre_etape("Vignette"));
    const std::vector<std::string> liste = fichiers_ecrits(vus.size() + 3);
    std::vector<std::string> nouveaux;
    for (const std::string& f : liste)
      if (std::find(vus.begin(), vus.end(), f) == vus.end()) nouveaux.push_back(f);
    vus = liste;
    ASSERT_EQ(nouveaux.size(), 3u) << testing::PrintToString(nouveaux);
    const coeur::ImageRvba filee = decoder(k->bibliotheque() / nouveaux[2]);
    EXPECT_EQ((std::array{filee.largeur, filee.hauteur}), (std::array{c.zone.largeur, c.zone.hauteur}));
    EXPECT_TRUE(filee == *kestrani::decouper_zone(c.ecran_b ? mire_b() : mire_a(), c.zone)) << "another region";
  }
}

TEST_F(RouteDeCapture, EscapeCancelsWithoutWritingAnything) {
  ouvrir_les_calques();
  // In the middle of a drag.
  ASSERT_TRUE(xdotool({"mousemove", "200", "150", "mousedown", "1", "mousemove", "400", "300"}));
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(attendre_etape("Accueil"));
  EXPECT_TRUE(attendre_que([&] { return calques_fermes(); }));
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  EXPECT_TRUE(fichiers(k->bibliotheque()).empty());
  auto accueil = x->fenetre("Kestrani");
  ASSERT_TRUE(accueil);
  EXPECT_TRUE(accueil->visible);
}

TEST_F(RouteDeCapture, WindowModePicksTheSimulatedWindow) {
  ouvrir_les_calques();
  ASSERT_TRUE(xdotool({"key", "f"}));
  ASSERT_TRUE(k->attendre_le_mode("Fenetre")) << "the overlay did not switch to the window mode";
  ASSERT_TRUE(cliquer(300, 300));
  ASSERT_TRUE(attendre_etape("Vignette"));
  const std::vector<std::string> liste = fichiers_ecrits(3);
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_TRUE(decoder(k->bibliotheque() / liste[2]) == *kestrani::decouper_zone(mire_a(), {100, 100, 600, 400}));
  auto doc = coeur::lire_document(lire(k->bibliotheque() / liste[0]));
  ASSERT_TRUE(doc && doc->provenance);
  EXPECT_EQ(doc->provenance->application, "Test Card");
  EXPECT_EQ(doc->provenance->fenetre, "Test card of screen A");
}

// The home window grown tall by its notices (an unreadable configuration, no notification area)
// turns into the much shorter popup: its first frame at the new size may land in buffers of the
// old one, shifted down by the difference, and the popup must not stay that way while nothing
// moves. Twice, from the home window each time.
class RouteDepuisUnAccueilHaut : public RouteDeCapture {
 protected:
  OptionsKestrani options() const override {
    return OptionsKestrani().arguments({"--factice"}).configuration("{}");
  }
};

TEST_F(RouteDepuisUnAccueilHaut, ThePopupIsDrawnAtItsOwnSize) {
  for (int tour = 0; tour < 2; ++tour) {
    SCOPED_TRACE(tour);
    ASSERT_TRUE(attendre_etape("Accueil"));
    ASSERT_TRUE(k->attendre([](const Releve& r) { return r.entier("hauteur racine", 0) > 378; }))
        << "the home window did not grow with its notices";
    capturer_une_zone();
    std::optional<FenetreX11> popup;
    ASSERT_TRUE(attendre_que([&] {
      popup = x->fenetre("Kestrani");
      return popup && popup->visible && popup->hauteur == 258;
    }));
    // The thumbnail (258 × 172 from 12 points in) shows the test card from its top, where a
    // frame drawn at the home window's height leaves the bare background.
    std::optional<Capture> ecran;
    EXPECT_TRUE(attendre_que(
        [&] {
          ecran = capturer_ecran(k->dossier());
          if (!ecran) return false;
          const std::array<int, 3> fond = ecran->pixel(popup->x + 5, popup->y + 5);
          const std::array<int, 3> vignette = ecran->pixel(popup->x + 152, popup->y + 30);
          return std::abs(vignette[2] - fond[2]) + std::abs(vignette[0] - fond[0]) > 80;
        },
        5000ms))
        << "the popup kept a frame drawn at another size";
    ASSERT_TRUE(xdotool({"key", "Escape"}));
  }
}

// The popup's status line keeps the margin its content keeps from the window's sides, under the
// buttons, in every flavour; after Copy the tooltip the click put away leaves "Copied" in sight.
class PopupSelonLaSaveur : public RouteDeCapture, public testing::WithParamInterface<const char*> {
 protected:
  OptionsKestrani options() const override {
    return OptionsKestrani().arguments({"--factice"}).avec("KESTRANI_SYSTEME", GetParam());
  }
  // The popup's status line: its last label (a button's tooltip comes with the button, before).
  std::optional<WidgetDuReleve> ligne_d_etat() const {
    std::optional<WidgetDuReleve> derniere;
    for (const std::string& ligne : k->releve().widgets) {
      const WidgetDuReleve w = lire_widget(ligne, true);
      if (w.fenetre == "racine" && w.role == static_cast<int>(boite::Role::Libelle)) derniere = w;
    }
    return derniere;
  }
};

TEST_P(PopupSelonLaSaveur, TheStatusLineKeepsTheMarginAllRound) {
  capturer_une_zone();
  ASSERT_TRUE(k->attendre([](const Releve& r) { return r.entier("hauteur racine") == 258; }));
  const std::optional<WidgetDuReleve> ligne = ligne_d_etat();
  const std::optional<WidgetDuReleve> copier = k->widget("racine", "Copy");
  ASSERT_TRUE(ligne && copier);
  EXPECT_NEAR(258 - ligne->rect.y1, ligne->rect.x0, 0.5) << "bottom margin against the left one";
  EXPECT_LE(ligne->rect.x1, 304 - ligne->rect.x0);
  EXPECT_GE(ligne->rect.y0, copier->rect.y1) << "the status line runs into the buttons";
}

TEST_P(PopupSelonLaSaveur, AfterCopyTheTooltipLeavesTheStatusInSight) {
  capturer_une_zone();
  std::optional<FenetreX11> popup;
  ASSERT_TRUE(attendre_que([&] {
    popup = x->fenetre("Kestrani");
    return popup && popup->visible && popup->hauteur == 258;
  }));
  std::optional<WidgetDuReleve> copier;
  ASSERT_TRUE(attendre_que([&] { return (copier = k->widget("racine", "Copy")).has_value(); }));
  // Its tooltip, once the pointer rests on it, lies inside the popup.
  const int x0 = popup->x + copier->rect.cx(), y0 = popup->y + static_cast<int>(copier->rect.y0) + 2;
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(x0), std::to_string(y0)}));
  std::optional<WidgetDuReleve> bulle;
  ASSERT_TRUE(attendre_que([&] { return (bulle = k->widget("racine", "infobulle")).has_value(); }, 5000ms));
  EXPECT_TRUE(attendre_que([&] {
    bulle = k->widget("racine", "infobulle");
    return bulle && bulle->rect.x0 >= 0 && bulle->rect.y0 >= 0 && bulle->rect.x1 <= 304 && bulle->rect.y1 <= 258;
  }, 5000ms));
  // A click copies; resting on the button afterwards shows no tooltip over the status line.
  ASSERT_TRUE(xdotool({"click", "1"}));
  ASSERT_TRUE(k->attendre([&](const Releve&) {
    const auto l = ligne_d_etat();
    return l && l->libelle.starts_with("Copied");
  }));
  EXPECT_FALSE(k->widget("racine", "infobulle"));
  // Past the tooltip's delay, a move on the button asks for a frame: still none.
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(x0 + 1), std::to_string(y0 + 1)}));
  const long tours = k->releve().entier("fenetre racine");
  ASSERT_TRUE(k->attendre([&](const Releve& r) { return r.entier("fenetre racine") > tours; }));
  EXPECT_FALSE(k->widget("racine", "infobulle"));
  const std::optional<WidgetDuReleve> ligne = ligne_d_etat();
  ASSERT_TRUE(ligne);
  EXPECT_TRUE(ligne->libelle.starts_with("Copied")) << ligne->libelle;
}

INSTANTIATE_TEST_SUITE_P(Saveurs, PopupSelonLaSaveur, testing::Values("windows", "linux", "macos"));

// A library folder that takes no file: the popup offers the capture all the same, saying why it
// is not filed; Copy puts it on the clipboard, the drag-out is disabled and says why, Annotate
// opens it in the editor as an image without a place; nothing is written in the folder.
TEST_F(RouteDeCapture, ACaptureThatCannotBeFiledIsStillOffered) {
  DossierEnLectureSeule bibliotheque(k->bibliotheque());
  if (!bibliotheque.pret()) GTEST_SKIP() << "no read-only folder can be made here";
  ouvrir_les_calques();
  ASSERT_TRUE(xdotool({"mousemove", "200", "150", "mousedown", "1", "mousemove", "350", "250", "mousemove", "500",
                       "350", "mouseup", "1"}));
  ASSERT_TRUE(attendre_etape("Vignette")) << etape();
  EXPECT_TRUE(k->attendre([](const Releve& r) {
    return widget_commencant(r, "racine", "The capture couldn't be filed — ").has_value();
  })) << "the status line does not say it";

  std::optional<WidgetDuReleve> glisser;
  ASSERT_TRUE(attendre_que(
      [&] { return (glisser = k->widget("racine", "Nothing to drag: the capture couldn't be filed")).has_value(); }));
  EXPECT_EQ(glisser->actif, "0");
  EXPECT_FALSE(k->widget("racine", "Drag into another app"));

  ASSERT_TRUE(k->cliquer("racine", "Copy"));
  const coeur::ImageRvba attendue = *kestrani::decouper_zone(mire_a(), {200, 150, 300, 200});
  EXPECT_TRUE(attendre_que([&] {
    const std::optional<std::string> png = png_du_presse_papiers(k->dossier());
    return png && decoder_octets(*png) == attendue;
  })) << "the clipboard holds no copy of the region";

  ASSERT_TRUE(k->cliquer("racine", "Annotate"));
  ASSERT_TRUE(k->attendre_fenetre("editeur"));
  EXPECT_TRUE(k->attendre([](const Releve& r) { return widget_commencant(r, "editeur", "Opened: capture-").has_value(); }))
      << "the editor does not show the capture as an image of its own";
  EXPECT_EQ(bibliotheque.fichiers(), 0u);
}

}  // namespace
