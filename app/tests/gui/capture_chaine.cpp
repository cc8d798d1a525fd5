// The capture chain run inside the shell with a source of the test's making: every failure of a
// capture and of its filing ends on the home window with its sentence; a screen that failed
// beside one that did not is a note; two requests in quick succession capture once; the
// watermark's failure and the capture's notes on the popup's status line; the overlays kept
// ready between captures follow the monitors and show nothing of an earlier capture; an overlay's
// first picture is the frozen image under the veil to the unit, however its background is made;
// its frames painted in parts show what whole frames show, to the unit.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "capture/chaine.hpp"
#include "capture/selection.hpp"
#include "capture/x11.hpp"
#include "configuration.hpp"
#include "coquille/accueil.hpp"
#include "../bibliotheque_essais.hpp"
#include "../dossier_en_lecture_seule.hpp"
#include "essai_coquille.hpp"
#include "langue.hpp"
#include "outils_gui.hpp"

// Xlib's macros (None, Status...) come after every name they would clash with.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

using namespace essai_gui;
using namespace kestrani;

namespace {

// A 64 × 48 image of distinct pixels, or of one colour.
coeur::ImageRvba image(bool unie) {
  std::vector<std::uint8_t> p;
  for (std::uint32_t y = 0; y < 48; ++y)
    for (std::uint32_t x = 0; x < 64; ++x)
      p.insert(p.end(), {static_cast<std::uint8_t>(unie ? 9 : x * 4), static_cast<std::uint8_t>(unie ? 9 : y * 5), 9, 255});
  return *coeur::nouvelle_image(64, 48, std::move(p));
}

// A 400 × 300 image of one colour but for its top-left pixel (so that it is not blank).
coeur::ImageRvba image_de_couleur(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> p;
  for (std::uint32_t i = 0; i < 400 * 300; ++i) p.insert(p.end(), {r, g, b, 255});
  p[0] = p[1] = p[2] = 0;
  return *coeur::nouvelle_image(400, 300, std::move(p));
}

// The display as another client sees it: pixels of the screen and the overlays' windows.
class Affichage {
 public:
  Affichage() : d_(XOpenDisplay(nullptr)) {}
  ~Affichage() {
    if (d_) XCloseDisplay(d_);
  }
  Display* d() const { return d_; }
  std::array<int, 3> pixel(int x, int y) const {
    std::array<int, 3> c{-1, -1, -1};
    if (XImage* i = XGetImage(d_, DefaultRootWindow(d_), x, y, 1, 1, AllPlanes, ZPixmap)) {
      const unsigned long p = XGetPixel(i, 0, 0);
      c = {static_cast<int>(p >> 16 & 0xff), static_cast<int>(p >> 8 & 0xff), static_cast<int>(p & 0xff)};
      XDestroyImage(i);
    }
    return c;
  }
  // Mapped, and its size.
  std::optional<std::array<int, 3>> fenetre(std::uint64_t w) const {
    XWindowAttributes a{};
    if (!w || !XGetWindowAttributes(d_, static_cast<Window>(w), &a)) return std::nullopt;
    return std::array<int, 3>{a.map_state == IsViewable, a.width, a.height};
  }

 private:
  Display* d_;
};

// Under the overlay's veil (black at alpha 36).
std::array<int, 3> voilee(int r, int g, int b) {
  auto v = [](int c) { return static_cast<int>(std::lround(c * (255.0 - 36.0) / 255.0)); };
  return {v(r), v(g), v(b)};
}
bool proche(std::array<int, 3> a, std::array<int, 3> b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 3) return false;
  return true;
}

EcranCapture ecran(std::string nom, double x, tl::expected<coeur::ImageRvba, std::string> im,
                   std::vector<std::string> notes = {}) {
  EcranCapture e;
  e.rectangle = RectBureau{x, 0, 64, 48};
  e.zone_de_travail = e.rectangle;
  e.nom = std::move(nom);
  e.placement = PlacementEcran::Zone{static_cast<float>(x), 0, 64, 48};
  e.index = x == 0 ? 0 : 1;
  e.notes = std::move(notes);
  e.image = std::move(im);
  return e;
}

class SourceEssai final : public SourceCapture {
 public:
  using Ecrans = tl::expected<std::vector<EcranCapture>, std::string>;
  explicit SourceEssai(std::function<Ecrans()> ecrans, bool autorisee = true)
      : ecrans_(std::move(ecrans)), autorisee_(autorisee) {}
  std::string nom() const override { return "Test"; }
  Autorisation autorisation() const override { return {"the test's note", autorisee_}; }
  // A system that may blank what it refuses to capture.
  bool refus_silencieux_possible() const override { return true; }
  std::vector<FenetreCapturable> fenetres() const override { return {}; }
  std::optional<PointBureau> position_curseur() const override { return curseur; }
  Ecrans capturer_ecrans() const override {
    ++captures;
    return ecrans_();
  }
  std::optional<PointBureau> curseur;
  mutable int captures = 0;

 private:
  std::function<Ecrans()> ecrans_;
  bool autorisee_;
};

// Two screens side by side: A captured, B as given.
SourceEssai::Ecrans deux_ecrans(tl::expected<coeur::ImageRvba, std::string> b, std::vector<std::string> notes_a = {}) {
  std::vector<EcranCapture> v;
  v.push_back(ecran("A", 0, image(false), std::move(notes_a)));
  v.push_back(ecran("B", 64, std::move(b)));
  return v;
}

// One 400 × 300 screen at the desktop's top-left corner.
SourceEssai::Ecrans un_ecran(coeur::ImageRvba im) {
  EcranCapture e;
  e.rectangle = RectBureau{0, 0, 400, 300};
  e.zone_de_travail = e.rectangle;
  e.nom = "A";
  e.placement = PlacementEcran::Zone{0, 0, 400, 300};
  e.image = std::move(im);
  std::vector<EcranCapture> v;
  v.push_back(std::move(e));
  return v;
}

boite::IdFenetre id_du_calque(std::uint64_t index) {
  EcranSelection e;
  e.index = index;
  return id_de_selection(e);
}

SourceEssai* installer(EtatApplication& app, std::function<SourceEssai::Ecrans()> ecrans, bool autorisee = true) {
  auto s = std::make_unique<SourceEssai>(std::move(ecrans), autorisee);
  SourceEssai* brut = s.get();
  app.source = std::move(s);
  return brut;
}

// The capture key pressed with the program hidden, on the given screens.
void capturer(EtatApplication& app, const boite::Contexte& ctx, std::function<SourceEssai::Ecrans()> ecrans,
              bool autorisee = true) {
  installer(app, std::move(ecrans), autorisee);
  app.etape = etape::Masquee{};
  effectuer_capture(app, ctx, false);
}

std::string message(const EtatApplication& app) {
  if (!app.message) return "(none)";
  return (app.message->genre == GenreMessage::Echec ? "failure: " : "information: ") + app.message->texte;
}

const char* nom_d_etape(const EtatApplication& app) {
  static constexpr const char* NOMS[] = {"Accueil", "Masquee", "Selection", "Vignette"};
  return NOMS[app.etape.index()];
}

class ChaineDeCapture : public CoquilleEnEssai {
 protected:
  ChaineDeCapture() : CoquilleEnEssai("kestrani-chaine") {}
  void SetUp() override {
    CoquilleEnEssai::SetUp();
    installer_langue(std::string("en"), {});
  }
  std::size_t fichiers() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(bibliotheque())) n += e.is_regular_file();
    return n;
  }
};

TEST_F(ChaineDeCapture, EveryFailureEndsOnTheHomeWindowWithItsSentence) {
  struct Cas {
    const char* nom;
    std::function<SourceEssai::Ecrans()> ecrans;
    bool autorisee;
    std::string attendu;
  };
  const Cas cas[] = {
      {"the source refuses", [] { return deux_ecrans(image(false)); }, false, "failure: the test's note"},
      {"the capture fails", [] { return SourceEssai::Ecrans(tl::unexpected(std::string("the server went away"))); }, true,
       "failure: the server went away"},
      {"no screen captured",
       [] {
         std::vector<EcranCapture> v;
         v.push_back(ecran("A", 0, tl::unexpected(std::string("broken"))));
         v.push_back(ecran("B", 64, tl::unexpected(std::string("gone"))));
         return SourceEssai::Ecrans(std::move(v));
       },
       true, "failure: No screen could be captured — A: broken; B: gone"},
      {"no screen at all", [] { return SourceEssai::Ecrans(std::vector<EcranCapture>{}); }, true,
       "failure: No screen could be captured — "},
      {"every screen blank",
       [] {
         std::vector<EcranCapture> v;
         v.push_back(ecran("A", 0, image(true)));
         v.push_back(ecran("B", 64, image(true)));
         return SourceEssai::Ecrans(std::move(v));
       },
       true,
       "failure: The system only returned blank images (Test): it is probably refusing the capture without saying "
       "so. No image was kept. the test's note"},
  };
  std::vector<std::pair<std::string, std::string>> vus;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    if (!vus.empty()) return;
    for (const Cas& c : cas) {
      capturer(app, ctx, c.ecrans, c.autorisee);
      vus.emplace_back(nom_d_etape(app), message(app));
    }
    demander_de_quitter(app, ctx);
  });
  EXPECT_TRUE(fini);
  ASSERT_EQ(vus.size(), std::size(cas));
  for (std::size_t i = 0; i < vus.size(); ++i) {
    SCOPED_TRACE(cas[i].nom);
    EXPECT_EQ(vus[i].first, "Accueil");
    EXPECT_EQ(vus[i].second, cas[i].attendu);
  }
  EXPECT_EQ(fichiers(), 0u);
}

TEST_F(ChaineDeCapture, TwoQuickRequestsCaptureOnceAndTheCursorsScreenLeads) {
  SourceEssai* source = nullptr;
  int phase = 0;
  SelectionEnCours* selection = nullptr;
  std::chrono::steady_clock::time_point depuis;
  bool meme_selection = false;
  int captures = -1;
  std::size_t ecran_du_curseur = 9, actif = 9;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    switch (phase) {
      case 0:
        source = installer(app, [] { return deux_ecrans(image(false)); });
        source->curseur = PointBureau{100, 10};  // on screen B
        // From the home window: hidden, the capture waits 250 ms; the second request captures
        // at once.
        demarrer_capture(app, ctx);
        demarrer_capture(app, ctx);
        selection = std::get<etape::Selection>(app.etape).selection.get();
        ecran_du_curseur = selection->ecran_du_curseur;
        actif = selection->partagee->ecran_actif;
        depuis = std::chrono::steady_clock::now();
        phase = 1;
        break;
      case 1:
        // The first request's deadline has passed: it captured nothing more.
        if (std::chrono::steady_clock::now() - depuis < std::chrono::milliseconds(600)) break;
        meme_selection = std::holds_alternative<etape::Selection>(app.etape) &&
                         std::get<etape::Selection>(app.etape).selection.get() == selection;
        captures = source->captures;
        demander_de_quitter(app, ctx);
        phase = 2;
        break;
      default: break;
    }
  });
  EXPECT_TRUE(fini);
  EXPECT_EQ(captures, 1);
  EXPECT_TRUE(meme_selection);
  EXPECT_EQ(ecran_du_curseur, 1u);
  EXPECT_EQ(actif, 1u);
}

// The popup's capture once its filing ended (at once when it could not start).
EtatVignette* popup_range(EtatApplication& app, const boite::Contexte& ctx) {
  auto* v = std::get_if<etape::Vignette>(&app.etape);
  if (!v) return nullptr;
  attendre_le_rangement(app, ctx, *v->vignette);
  return v->vignette.get();
}

TEST_F(ChaineDeCapture, FilingItsFailuresAndWhatThePopupSays) {
  struct Cas {
    const char* nom;
    std::function<SourceEssai::Ecrans()> ecrans;
    std::size_t ecran;
    RectPx zone;
    std::function<void(EtatApplication&)> avant;  // what else is wrong
    const char* etape;
    std::string attendu;
    std::size_t fichiers;  // in the library afterwards
  };
  const Cas cas[] = {
      {"filed, nothing to say", [] { return deux_ecrans(image(false)); }, 0, {10, 10, 20, 20}, {}, "Vignette",
       "information: Filed", 3},
      {"a screen's note and a screen not captured",
       [] { return deux_ecrans(tl::unexpected(std::string("gone")), {"HDR shown as SDR"}); }, 0, {10, 10, 20, 20}, {},
       "Vignette", "information: A: HDR shown as SDR; not captured — B: gone", 6},
      {"the watermark for saving cannot be had",
       [] { return deux_ecrans(image(false)); }, 1, {0, 0, 64, 48},
       [](EtatApplication& app) {
         app.magasin->verrouiller()->filigrane_enregistrement = ChoixDeFiligrane::Erreur{"the file is unreadable"};
       },
       "Vignette", "failure: Filed, without a watermark: the file is unreadable", 9},
      {"an unknown screen", [] { return deux_ecrans(image(false)); }, 2, {0, 0, 10, 10}, {}, "Accueil",
       "failure: The capture couldn't be filed — unknown screen", 9},
      {"an empty region", [] { return deux_ecrans(image(false)); }, 0, {5, 5, 0, 10}, {}, "Accueil",
       "failure: The capture couldn't be filed — empty region", 9},
      // Nowhere to file it: the capture is still offered.
      {"no library folder", [] { return deux_ecrans(image(false)); }, 0, {0, 0, 10, 10},
       [](EtatApplication& app) { app.dossier_de_la_bibliotheque = tl::unexpected(std::string("no home folder")); },
       "Vignette", "failure: The capture couldn't be filed — no home folder", 9},
  };
  std::vector<std::array<std::string, 2>> vus;
  std::vector<std::size_t> comptes;
  std::string pendant_le_rangement;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    if (!vus.empty()) return;
    const auto dossier = app.dossier_de_la_bibliotheque;
    for (const Cas& c : cas) {
      app.dossier_de_la_bibliotheque = dossier;
      app.magasin->verrouiller()->filigrane_enregistrement = ChoixDeFiligrane::Aucun{};
      capturer(app, ctx, c.ecrans);
      if (c.avant) c.avant(app);
      terminer_selection(app, ctx, c.ecran, c.zone, ModeDeSelection::Zone, 0);
      // The popup opens before the files are written, and says nothing of them yet.
      if (pendant_le_rangement.empty())
        pendant_le_rangement = std::string(nom_d_etape(app)) + " " + message(app) + " " +
                               std::to_string(std::get<etape::Vignette>(app.etape).vignette->place.index());
      popup_range(app, ctx);
      vus.push_back({nom_d_etape(app), message(app)});
      comptes.push_back(fichiers());
    }
    app.dossier_de_la_bibliotheque = dossier;
    demander_de_quitter(app, ctx);
  });
  EXPECT_TRUE(fini);
  ASSERT_EQ(vus.size(), std::size(cas));
  for (std::size_t i = 0; i < vus.size(); ++i) {
    SCOPED_TRACE(cas[i].nom);
    EXPECT_EQ(vus[i][0], cas[i].etape);
    EXPECT_EQ(vus[i][1], cas[i].attendu);
    EXPECT_EQ(comptes[i], cas[i].fichiers);
  }
  EXPECT_EQ(pendant_le_rangement, "Vignette (none) 0");
}

// The files are written while the popup shows the capture: quitting at once still files it whole
// before the program ends.
TEST_F(ChaineDeCapture, QuittingRightAfterTheSelectionStillFilesTheCapture) {
  // A screen of noise, long enough to encode that the program would be gone before its files.
  std::vector<std::uint8_t> bruit(std::size_t{3000} * 2000 * 4);
  std::uint64_t graine = 7;
  for (std::size_t i = 0; i < bruit.size(); ++i) {
    graine = graine * 6364136223846793005ull + 1442695040888963407ull;
    bruit[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(graine >> 56);
  }
  const coeur::ImageRvba ecran = *coeur::nouvelle_image(3000, 2000, std::move(bruit));
  std::string pendant;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    if (!pendant.empty()) return;
    capturer(app, ctx, [&] { return un_ecran(ecran); });
    terminer_selection(app, ctx, 0, {0, 0, 3000, 2000}, ModeDeSelection::Zone, 0);
    pendant = nom_d_etape(app);
    demander_de_quitter(app, ctx);
  });
  EXPECT_TRUE(fini);
  EXPECT_EQ(pendant, "Vignette");
  EXPECT_EQ(fichiers(), 3u);
}

// A library folder that takes no file: the capture is offered all the same, from memory, with
// the failure on the popup's status line for as long as it shows; a copy makes the image with
// the copy's watermark, and nothing at all is written.
TEST_F(ChaineDeCapture, ACaptureThatCannotBeFiledIsStillOffered) {
  struct Cas {
    const char* nom;
    DossierEnLectureSeule::Genre genre;
    const char* erreur;
  };
  const Cas cas[] = {
      {"a read-only library", DossierEnLectureSeule::Genre::LectureSeule, "Read-only file system"},
      {"a full library", DossierEnLectureSeule::Genre::Plein, "No space left on device"},
  };
  installer_langue(std::string("en"), {});
  const coeur::ImageRvba attendue = *decouper_zone(image(false), {8, 4, 40, 30});
  const ChoixDeFiligrane a_la_copie = un_filigrane("© copied");
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierEnLectureSeule dossier(dossier_ / "bibliotheque-close", c.genre);
    if (!dossier.pret()) {
      std::printf("skipped: %s cannot be made here\n", c.nom);
      continue;
    }
    setenv("KESTRANI_BIBLIOTHEQUE", dossier.chemin().c_str(), 1);
    std::string etape, dit, ligne;
    std::optional<coeur::ImageRvba> copiee, sans_filigrane;
    bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
      if (!etape.empty()) return;
      capturer(app, ctx, [] { return deux_ecrans(image(false)); });
      terminer_selection(app, ctx, 0, {8, 4, 40, 30}, ModeDeSelection::Zone, 0);
      EtatVignette* v = popup_range(app, ctx);
      etape = nom_d_etape(app);
      dit = message(app);
      if (v) {
        ligne = ligne_d_etat(app.message, std::chrono::steady_clock::now() + std::chrono::seconds(60), 40, 30, v->place)
                    .texte;
        if (auto rendu = capture_de_la_vignette(*v)) {
          if (auto i = image_pour_le_presse_papiers(**rendu, a_la_copie)) copiee = std::move(*i);
          if (auto i = image_pour_le_presse_papiers(**rendu, ChoixDeFiligrane::Aucun{})) sans_filigrane = std::move(*i);
        }
      }
      demander_de_quitter(app, ctx);
    });
    EXPECT_TRUE(fini);
    EXPECT_EQ(etape, "Vignette");
    EXPECT_TRUE(dit.starts_with("failure: The capture couldn't be filed — " + dossier.chemin().string()) &&
                dit.ends_with(c.erreur))
        << dit;
    EXPECT_EQ("failure: " + ligne, dit);
    EXPECT_TRUE(copiee && *copiee == *poser_filigrane_sortant(a_la_copie, attendue));
    EXPECT_TRUE(sans_filigrane && *sans_filigrane == attendue);
    EXPECT_EQ(dossier.fichiers(), 0u);
  }
}

// A capture over a ready overlay, then another: the second shows its own frozen image from the
// moment its overlay is mapped, never the first one's, and its frames (the pointer's crosshair)
// come over it; hidden in between, the overlay is one pixel.
TEST_F(ChaineDeCapture, AReadyOverlayShowsOnlyItsOwnCapture) {
  Affichage x;
  ASSERT_TRUE(x.d());
  XWarpPointer(x.d(), 0, DefaultRootWindow(x.d()), 0, 0, 0, 0, 100, 50);
  XSync(x.d(), False);
  const std::array<int, 3> rouge = voilee(200, 30, 30), bleu = voilee(30, 60, 200);
  int phase = 0;
  std::optional<std::array<int, 3>> en_reserve;
  std::optional<std::array<int, 3>> montre;
  bool ancienne_vue = false;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    const boite::IdFenetre calque = id_du_calque(0);
    const auto f = x.fenetre(ctx.handle_natif(calque));
    switch (phase) {
      case 0:
        if (!ctx.fenetre_prete(calque)) break;
        capturer(app, ctx, [] { return un_ecran(image_de_couleur(200, 30, 30)); });
        phase = 1;
        break;
      case 1:
        if (!f || !(*f)[0] || !proche(x.pixel(350, 280), rouge)) break;
        annuler_selection(app, ctx);
        phase = 2;
        break;
      case 2:
        if (!ctx.fenetre_prete(calque)) break;
        en_reserve = f;
        capturer(app, ctx, [] { return un_ecran(image_de_couleur(30, 60, 200)); });
        phase = 3;
        break;
      case 3: {
        if (!f || !(*f)[0]) break;
        const std::array<int, 3> p = x.pixel(350, 280), croix = x.pixel(300, 50);
        ancienne_vue = ancienne_vue || proche(p, rouge);
        if (!proche(p, bleu) || !proche(croix, {255, 255, 255})) break;
        montre = f;
        annuler_selection(app, ctx);
        demander_de_quitter(app, ctx);
        phase = 4;
        break;
      }
      default: break;
    }
  });
  EXPECT_TRUE(fini) << "stopped at step " << phase;
  // Hidden at one pixel: its screen-sized buffers given back between captures.
  EXPECT_EQ(en_reserve, (std::array<int, 3>{0, 1, 1}));
  EXPECT_EQ(montre, (std::array<int, 3>{1, 400, 300}));
  EXPECT_FALSE(ancienne_vue);
}

// A ready overlay is older than the windows opened since it was made: shown, it lies over them
// from its first frame, not only once it takes the keyboard (a press meanwhile would go to the
// window beneath).
TEST_F(ChaineDeCapture, AReadyOverlayComesOverTheWindowsOpenedSince) {
  Affichage x;
  ASSERT_TRUE(x.d());
  XWarpPointer(x.d(), 0, DefaultRootWindow(x.d()), 0, 0, 0, 0, 100, 50);
  XSync(x.d(), False);
  const std::array<int, 3> vert{40, 200, 60};
  Window dessus = 0;
  int phase = 0;
  std::optional<std::array<int, 3>> au_premier_tour;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    const boite::IdFenetre calque = id_du_calque(0);
    switch (phase) {
      case 0: {
        if (!ctx.fenetre_prete(calque)) break;
        // Another program's window over the place of the capture, opened after the overlay was made.
        XSetWindowAttributes attr{};
        attr.override_redirect = True;
        attr.background_pixel = 40ul << 16 | 200ul << 8 | 60ul;
        dessus = XCreateWindow(x.d(), DefaultRootWindow(x.d()), 0, 0, 400, 300, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &attr);
        XMapRaised(x.d(), dessus);
        XSync(x.d(), False);
        phase = 1;
        break;
      }
      case 1:
        if (!proche(x.pixel(350, 280), vert)) break;
        capturer(app, ctx, [] { return un_ecran(image_de_couleur(200, 30, 30)); });
        phase = 2;
        break;
      case 2: {
        // The first frame that sees the overlay mapped: it has not been given the keyboard yet.
        const auto f = x.fenetre(ctx.handle_natif(calque));
        if (!f || !(*f)[0]) break;
        au_premier_tour = x.pixel(350, 280);
        annuler_selection(app, ctx);
        demander_de_quitter(app, ctx);
        phase = 3;
        break;
      }
      default: break;
    }
  });
  if (dessus) XDestroyWindow(x.d(), dessus);
  XSync(x.d(), False);
  EXPECT_TRUE(fini) << "stopped at step " << phase;
  ASSERT_TRUE(au_premier_tour);
  EXPECT_TRUE(proche(*au_premier_tour, voilee(200, 30, 30))) << testing::PrintToString(*au_premier_tour);
}

// Back in reserve after its capture, the ready overlay keeps nothing of it: neither the frozen
// image (its background's pixels) nor the record its drawing used.
TEST_F(ChaineDeCapture, AReadyOverlayLetsItsCaptureGo) {
  Affichage x;
  ASSERT_TRUE(x.d());
  int phase = 0;
  std::weak_ptr<const coeur::ImageRvba> image;
  std::weak_ptr<EcranPartage> partage;
  bool image_gardee = true, partage_garde = true;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    const boite::IdFenetre calque = id_du_calque(0);
    switch (phase) {
      case 0:
        if (!ctx.fenetre_prete(calque)) break;
        capturer(app, ctx, [] { return un_ecran(image_de_couleur(200, 30, 30)); });
        if (const auto* s = std::get_if<etape::Selection>(&app.etape)) {
          image = s->selection->ecrans.at(0).image;
          partage = s->selection->etats_des_ecrans.at(0);
        }
        phase = 1;
        break;
      case 1: {
        // Shown, its frame drawn over its background.
        const auto f = x.fenetre(ctx.handle_natif(calque));
        if (!f || !(*f)[0]) break;
        annuler_selection(app, ctx);
        phase = 2;
        break;
      }
      case 2:
        if (!ctx.fenetre_prete(calque)) break;
        // While the program runs on: once it quits, every window goes anyway.
        image_gardee = !image.expired();
        partage_garde = !partage.expired();
        demander_de_quitter(app, ctx);
        phase = 3;
        break;
      default: break;
    }
  });
  EXPECT_TRUE(fini) << "stopped at step " << phase;
  ASSERT_EQ(phase, 3);
  EXPECT_FALSE(image_gardee);
  EXPECT_FALSE(partage_garde);
}

// One ready overlay per monitor: a monitor added is ready after the next capture, and one
// removed goes.
TEST_F(ChaineDeCapture, ReadyOverlaysFollowTheMonitors) {
  Affichage x;
  ASSERT_TRUE(x.d());
  Window racine = DefaultRootWindow(x.d());
  auto moniteurs = [&] {
    int n = 0;
    if (XRRMonitorInfo* m = XRRGetMonitors(x.d(), racine, True, &n)) XRRFreeMonitors(m);
    return std::max(n, 1);
  };
  const int avant = moniteurs();
  const Atom nom = XInternAtom(x.d(), "KESTRANI-ESSAI", False);
  bool ajoute = false;
  auto ajouter = [&] {
    ajoute = true;
    XRRMonitorInfo* m = XRRAllocateMonitor(x.d(), 0);
    m->name = nom;
    m->x = DisplayWidth(x.d(), 0) / 2;
    m->width = DisplayWidth(x.d(), 0) - m->x;
    m->height = DisplayHeight(x.d(), 0);
    m->mwidth = m->mheight = 100;
    XRRSetMonitor(x.d(), racine, m);
    XRRFreeMonitors(m);
    XSync(x.d(), False);
  };
  auto retirer = [&] {
    if (!std::exchange(ajoute, false)) return;
    XRRDeleteMonitor(x.d(), racine, nom);
    XSync(x.d(), False);
  };
  ajouter();
  const int pendant = moniteurs();
  retirer();
  if (pendant != avant + 1) GTEST_SKIP() << "the display cannot take one more monitor";

  // The ready overlays are exactly those of the first n monitors.
  auto pretes = [&](const boite::Contexte& ctx, int n) {
    for (int i = 0; i < n; ++i)
      if (!ctx.fenetre_prete(id_du_calque(static_cast<std::uint64_t>(i)))) return false;
    return !ctx.fenetre_existe(id_du_calque(static_cast<std::uint64_t>(n)));
  };
  auto capturer_puis_annuler = [](EtatApplication& app, const boite::Contexte& ctx) {
    capturer(app, ctx, [] { return un_ecran(image_de_couleur(200, 30, 30)); });
    annuler_selection(app, ctx);
  };
  int phase = 0;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    switch (phase) {
      case 0:
        if (!pretes(ctx, avant)) break;
        ajouter();
        capturer_puis_annuler(app, ctx);
        phase = 1;
        break;
      case 1:
        if (!pretes(ctx, pendant)) break;
        retirer();
        capturer_puis_annuler(app, ctx);
        phase = 2;
        break;
      case 2:
        if (!pretes(ctx, avant)) break;
        demander_de_quitter(app, ctx);
        phase = 3;
        break;
      default: break;
    }
  });
  retirer();
  EXPECT_TRUE(fini) << "stopped at step " << phase;
  EXPECT_EQ(phase, 3);
}

}  // namespace

// What an overlay shows from the moment it is mapped, before its first frame is drawn: the frozen
// image under the veil (black at alpha 36), each channel rounded to the nearest, over a pattern
// holding every channel value. Both ways of making it: by the server from the frame the X11 source
// left there, and from the pixels sent (what a display without shared memory gets). Twice in a
// row on the same ready overlay, the second capture of another pattern: it never shows the first.
TEST_F(ChaineDeCapture, AnOverlaysFirstPictureIsTheDimmedFrozenImageToTheUnit) {
  Affichage x;
  ASSERT_TRUE(x.d());
  constexpr int X0 = 100, Y0 = 800, COTE = 256;
  XWarpPointer(x.d(), 0, DefaultRootWindow(x.d()), 0, 0, 0, 0, 2000, 40);
  XSetWindowAttributes attr{};
  attr.override_redirect = True;
  const Window motif = XCreateWindow(x.d(), DefaultRootWindow(x.d()), X0, Y0, COTE, COTE, 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWOverrideRedirect, &attr);
  XMapRaised(x.d(), motif);
  // The pattern of a capture: red along x, green along y, blue mixed, shifted for the second one.
  const auto peindre = [&](int decalage) {
    GC gc = XCreateGC(x.d(), motif, 0, nullptr);
    for (int y = 0; y < COTE; ++y)
      for (int i = 0; i < COTE; ++i) {
        const unsigned long r = (i + decalage) & 255, g = (y + 3 * decalage) & 255, b = (i * 7 + y * 13) & 255;
        XSetForeground(x.d(), gc, r << 16 | g << 8 | b);
        XDrawPoint(x.d(), motif, gc, i, y);
      }
    XFreeGC(x.d(), gc);
    XSync(x.d(), False);
  };
  const auto lire = [&] {
    std::vector<std::array<int, 3>> p;
    if (XImage* i = XGetImage(x.d(), DefaultRootWindow(x.d()), X0, Y0, COTE, COTE, AllPlanes, ZPixmap)) {
      for (int y = 0; y < COTE; ++y)
        for (int c = 0; c < COTE; ++c) {
          const unsigned long v = XGetPixel(i, c, y);
          p.push_back({static_cast<int>(v >> 16 & 0xff), static_cast<int>(v >> 8 & 0xff), static_cast<int>(v & 0xff)});
        }
      XDestroyImage(i);
    }
    return p;
  };

  struct Route {
    const char* nom;
    bool au_serveur;
  };
  for (const Route route : {Route{"made by the server", true}, Route{"from the pixels sent", false}}) {
    SCOPED_TRACE(route.nom);
    SourceX11 source(acces_x11());
    int phase = 0;
    bool lu = false;
    std::optional<EcranSelection> ecran;
    std::vector<std::vector<std::array<int, 3>>> vus, attendus;
    std::vector<bool> tenus_par_le_serveur;
    std::vector<std::size_t> hors_motif;
    // The server's copy of the first capture, and whether it was let go (its shared memory given
    // back for the next capture) once the overlay went back to the reserve.
    std::weak_ptr<const boite::ImageDuServeur> copie;
    std::optional<bool> copie_lachee;
    bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
      const boite::IdFenetre calque = id_du_calque(0);
      if (phase == 0 || phase == 2) {
        if (!ctx.fenetre_prete(calque)) return;
        if (phase == 2) copie_lachee = copie.expired();
        const int decalage = phase * 20;
        peindre(decalage);
        auto ecrans = source.capturer_ecrans();
        ASSERT_TRUE(ecrans && !ecrans->empty() && (*ecrans)[0].image);
        EcranCapture e = std::move((*ecrans)[0]);
        tenus_par_le_serveur.push_back(e.au_serveur != nullptr);
        if (!route.au_serveur) e.au_serveur.reset();
        ecran = ecran_de_selection(std::move(e), {});
        if (phase == 0) copie = ecran->au_serveur;
        // The frozen image holds the pattern; each channel under the veil, to the nearest.
        std::vector<std::array<int, 3>> a;
        std::size_t autres = 0;
        for (int y = 0; y < COTE; ++y)
          for (int i = 0; i < COTE; ++i) {
            const std::uint8_t* p =
                &ecran->image->pixels[(std::size_t(Y0 + y) * ecran->image->largeur + X0 + i) * 4];
            autres += p[0] != ((i + decalage) & 255) || p[1] != ((y + 3 * decalage) & 255) ||
                      p[2] != ((i * 7 + y * 13) & 255);
            a.push_back({static_cast<int>(std::lround(p[0] * 219 / 255.0)),
                         static_cast<int>(std::lround(p[1] * 219 / 255.0)),
                         static_cast<int>(std::lround(p[2] * 219 / 255.0))});
          }
        hors_motif.push_back(autres);
        attendus.push_back(std::move(a));
        lu = false;
        ++phase;
        return;
      }
      if (phase != 1 && phase != 3) return;
      if (lu) {
        // Not declared any more: back to the reserve.
        ecran.reset();
        if (++phase == 4) demander_de_quitter(app, ctx);
        return;
      }
      // Its first frame reads the screen once the server has mapped it, before drawing anything.
      ctx.declarer_fenetre(calque, description_de_selection(*ecran), [&, calque](boite::Ui& ui) {
        if (lu) return;
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!x.fenetre(ui.contexte().handle_natif(calque)).value_or(std::array<int, 3>{})[0] &&
               std::chrono::steady_clock::now() < limite)
          usleep(1000);
        vus.push_back(lire());
        lu = true;
      });
    });
    EXPECT_TRUE(fini) << "stopped at step " << phase;
    EXPECT_EQ(tenus_par_le_serveur, (std::vector<bool>{true, true}));
    EXPECT_EQ(hors_motif, (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(copie_lachee, true);
    ASSERT_EQ(vus.size(), 2u);
    ASSERT_EQ(attendus.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(k == 0 ? "first capture" : "second capture");
      ASSERT_EQ(vus[k].size(), attendus[k].size());
      std::size_t differents = 0;
      std::optional<std::size_t> premier;
      for (std::size_t i = 0; i < vus[k].size(); ++i)
        if (vus[k][i] != attendus[k][i] && differents++ == 0) premier = i;
      if (premier)
        ADD_FAILURE() << differents << " pixels differ, the first at (" << *premier % COTE << ", " << *premier / COTE
                      << "): seen " << testing::PrintToString(vus[k][*premier]) << ", expected "
                      << testing::PrintToString(attendus[k][*premier]);
    }
  }
  XDestroyWindow(x.d(), motif);
  XSync(x.d(), False);
}

// An overlay's frames paint and present only what changed where the window system lets them:
// after every gesture, what reaches the screen is what a frame painted and presented whole shows
// of the same state, to the unit. The gestures go through each piece the frames draw (crosshair,
// magnifier on both sides of the pointer, the mode bar and its light, a region dragged across its
// start and to the screen's edge, windows picked and left) and through a window that comes over
// the overlay and goes; on the screen as captured, and on an image drawn reduced.
TEST_F(ChaineDeCapture, AnOverlaysFramesShowWhatWholeFramesShowToTheUnit) {
  Affichage x;
  ASSERT_TRUE(x.d());
  Display* d = x.d();
  const Window racine = DefaultRootWindow(d);
  const int largeur = DisplayWidth(d, DefaultScreen(d)), hauteur = DisplayHeight(d, DefaultScreen(d));
  // The button up whatever an earlier program left, the pointer in a corner.
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XTestFakeMotionEvent(d, -1, 5, 5, CurrentTime);
  // A capture of distinct pixels wherever the pieces go: a displaced pixel shows.
  constexpr int MX = 40, MY = 30;
  const int ml = largeur - 2 * MX, mh = hauteur - 2 * MY;
  XSetWindowAttributes attr{};
  attr.override_redirect = True;
  const Window motif = XCreateWindow(d, racine, MX, MY, static_cast<unsigned>(ml), static_cast<unsigned>(mh), 0,
                                     CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attr);
  {
    const Pixmap p = XCreatePixmap(d, motif, static_cast<unsigned>(ml), static_cast<unsigned>(mh),
                                   static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))));
    auto* pixels = static_cast<char*>(std::malloc(std::size_t(ml) * mh * 4));
    XImage* i = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))),
                             ZPixmap, 0, pixels, static_cast<unsigned>(ml), static_cast<unsigned>(mh), 32, 0);
    for (int y = 0; y < mh; ++y)
      for (int c = 0; c < ml; ++c)
        XPutPixel(i, c, y, static_cast<unsigned long>((c * 5 + y) & 255) << 16 | static_cast<unsigned long>((y * 3 + c / 7) & 255) << 8 |
                               static_cast<unsigned long>((c ^ y) & 255));
    GC gc = XCreateGC(d, p, 0, nullptr);
    XPutImage(d, p, gc, i, 0, 0, 0, 0, static_cast<unsigned>(ml), static_cast<unsigned>(mh));
    XFreeGC(d, gc);
    XDestroyImage(i);
    XSetWindowBackgroundPixmap(d, motif, p);
    XFreePixmap(d, p);
  }
  XMapRaised(d, motif);
  XSync(d, False);
  const auto ecran_entier = [&] {
    std::vector<std::uint32_t> p(std::size_t(largeur) * hauteur);
    if (XImage* i = XGetImage(d, racine, 0, 0, static_cast<unsigned>(largeur), static_cast<unsigned>(hauteur), AllPlanes,
                              ZPixmap)) {
      for (int y = 0; y < hauteur; ++y)
        for (int c = 0; c < largeur; ++c) p[std::size_t(y) * largeur + c] = static_cast<std::uint32_t>(XGetPixel(i, c, y) & 0xffffff);
      XDestroyImage(i);
    }
    return p;
  };
  const auto bouger = [&](int px, int py) {
    XTestFakeMotionEvent(d, -1, px, py, CurrentTime);
    XFlush(d);
  };
  const auto bouton = [&](bool bas) { XTestFakeButtonEvent(d, 1, bas ? True : False, CurrentTime); };
  const auto touche = [&](KeySym k) {
    const KeyCode c = XKeysymToKeycode(d, k);
    XTestFakeKeyEvent(d, c, True, CurrentTime);
    XTestFakeKeyEvent(d, c, False, CurrentTime);
  };
  Window dessus = 0;
  struct Geste {
    const char* nom;
    std::function<void()> faire;
  };
  const int cx = largeur / 2, cy = hauteur / 2;
  const std::vector<Geste> gestes = {
      {"the pointer comes in", [&] { bouger(300, 260); }},
      {"a short move", [&] { bouger(303, 262); }},
      {"a long move", [&] { bouger(cx + 200, cy + 100); }},
      {"by the bottom-right corner: the magnifier goes to the other sides", [&] { bouger(largeur - 30, hauteur - 20); }},
      {"back in the middle", [&] { bouger(cx, cy - 200); }},
      {"onto the mode bar", [&] { bouger(cx - 200, 44); }},
      {"along the bar", [&] { bouger(cx - 100, 44); }},
      {"off the bar", [&] { bouger(cx - 100, 300); }},
      {"press", [&] { bouton(true); }},
      {"drag right and down", [&] { bouger(cx + 300, hauteur - 150); }},
      {"drag a little", [&] { bouger(cx + 297, hauteur - 146); }},
      {"drag across the start, up and left", [&] { bouger(120, 90); }},
      // GLFW takes a move to (0, 0) itself for one it made (a warp) and drops it.
      {"drag to the screen's left edge", [&] { bouger(0, 1); }},
      {"drag back in", [&] { bouger(cx - 100, 200); }},
      {"another window comes over the overlay", [&] {
         XSetWindowAttributes a{};
         a.override_redirect = True;
         a.background_pixel = 0x30c050;
         dessus = XCreateWindow(d, racine, cx - 400, 150, 500, 300, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &a);
         XMapRaised(d, dessus);
       }},
      {"and goes", [&] { XDestroyWindow(d, dessus); }},
      {"release", [&] { bouton(false); }},
      {"F: windows", [&] { touche(XK_f); }},
      {"over a window", [&] { bouger(500, 400); }},
      {"over the window inside it", [&] { bouger(900, 500); }},
      {"within that window", [&] { bouger(910, 520); }},
      {"off the windows", [&] { bouger(largeur - 60, 60); }},
      {"Space: regions again", [&] { touche(XK_space); }},
  };

  struct Cas {
    const char* nom;
    bool reduite;
  };
  for (const Cas c : {Cas{"the screen the window system holds, shown as it is", false},
                      Cas{"an image twice the overlay's size, shown reduced", true}}) {
    SCOPED_TRACE(c.nom);
    SourceX11 source(acces_x11());
    std::optional<EcranSelection> ecran;
    std::shared_ptr<EcranPartage> partage;
    std::shared_ptr<SelectionPartagee> partagee;
    int tours = 0;
    enum class Phase { Prete, Temoin, Geste, Partiel, Entier, Fini } phase = Phase::Prete;
    std::size_t etape = 0;
    int tours_vus = -1;
    auto calme_depuis = std::chrono::steady_clock::now();
    std::vector<std::uint32_t> en_parties;
    std::optional<bool> temoin_garde, temoin_efface;
    std::vector<std::string> differences;
    // Frames settled: one at least since the phase began, then none for 150 ms.
    int tours_au_debut = 0;
    const auto calme = [&] {
      const auto t = std::chrono::steady_clock::now();
      if (tours != tours_vus) {
        tours_vus = tours;
        calme_depuis = t;
      }
      return tours > tours_au_debut && t - calme_depuis > std::chrono::milliseconds(150);
    };
    const auto passer = [&](Phase p) {
      phase = p;
      tours_au_debut = tours;
    };
    constexpr unsigned long TEMOIN = 0xff00ff;
    bool fini = executer_coquille(
        remise(),
        [&](EtatApplication& app, const boite::Contexte& ctx) {
          const boite::IdFenetre calque = id_du_calque(0);
          if (phase == Phase::Prete) {
            if (!ctx.fenetre_prete(calque)) return;
            auto ecrans = source.capturer_ecrans();
            ASSERT_TRUE(ecrans && !ecrans->empty() && (*ecrans)[0].image);
            if (c.reduite) {
              // An image twice the overlay's size, of distinct pixels, over the overlay's place.
              std::vector<std::uint8_t> p;
              p.reserve(std::size_t(largeur) * hauteur * 16);
              for (int y = 0; y < 2 * hauteur; ++y)
                for (int i = 0; i < 2 * largeur; ++i)
                  p.insert(p.end(), {static_cast<std::uint8_t>(i * 3 + y), static_cast<std::uint8_t>(y * 5 + i / 3),
                                     static_cast<std::uint8_t>(i ^ y), 255});
              EcranCapture& e = (*ecrans)[0];
              e.image = *coeur::nouvelle_image(static_cast<std::uint32_t>(2 * largeur), static_cast<std::uint32_t>(2 * hauteur),
                                               std::move(p));
              e.au_serveur.reset();
              e.placement = PlacementEcran::Zone{0, 0, static_cast<float>(largeur), static_cast<float>(hauteur)};
            }
            // Two windows to pick, one inside the other.
            const std::vector<FenetreCapturable> fenetres = {
                {"Interieure", "b", RectBureau{800, 450, 300, 200}},
                {"Exterieure", "a", RectBureau{400, 300, 900, 600}},
            };
            std::vector<EcranSelection> liste;
            liste.push_back(ecran_de_selection(std::move((*ecrans)[0]), fenetres));
            partagee = creer_selection_partagee(liste, 0);
            partage = partager_ecrans(std::move(liste))[0];
            passer(Phase::Temoin);
          }
          if (phase == Phase::Fini) {
            if (app.fermeture_envoyee) return;
            partage.reset();
            demander_de_quitter(app, ctx);
            return;
          }
          {
            std::lock_guard l(partage->verrou);
            ecran = partage->ecran;
          }
          ctx.declarer_fenetre(calque, description_de_selection(*ecran), [&](boite::Ui& ui) {
            ++tours;
            dessiner_selection(ui, 0, *partage, *partagee);
          });
          // Each phase but the gesture's own follows something that brings a frame.
          if (phase != Phase::Geste && !calme()) return;
          switch (phase) {
            case Phase::Temoin: {
              // A mark painted in the overlay by another client, far from the pointer: a frame in
              // parts leaves it, a whole frame paints over it.
              if (!temoin_garde) {
                GC gc = XCreateGC(d, static_cast<Window>(ctx.handle_natif(calque)), 0, nullptr);
                XSetForeground(d, gc, TEMOIN);
                XFillRectangle(d, static_cast<Window>(ctx.handle_natif(calque)), gc, largeur - 20, 10, 8, 8);
                XFreeGC(d, gc);
                XSync(d, False);
                bouger(200, 200);
                temoin_garde = false;
                passer(Phase::Temoin);
                return;
              }
              if (!*temoin_garde && !temoin_efface) {
                temoin_garde = x.pixel(largeur - 16, 14) == (std::array<int, 3>{255, 0, 255});
                temoin_efface = false;
                ctx.peindre_en_entier(true);
                ctx.repeindre_fenetre(calque);
                passer(Phase::Temoin);
                return;
              }
              temoin_efface = x.pixel(largeur - 16, 14) != (std::array<int, 3>{255, 0, 255});
              ctx.peindre_en_entier(false);
              passer(Phase::Geste);
              return;
            }
            case Phase::Geste:
              if (etape == gestes.size()) {
                passer(Phase::Fini);
                return;
              }
              gestes[etape].faire();
              XSync(d, False);
              passer(Phase::Partiel);
              return;
            case Phase::Partiel:
              en_parties = ecran_entier();
              ctx.peindre_en_entier(true);
              ctx.repeindre_fenetre(calque);
              passer(Phase::Entier);
              return;
            case Phase::Entier: {
              const std::vector<std::uint32_t> entier = ecran_entier();
              ctx.peindre_en_entier(false);
              std::size_t n = 0;
              std::optional<std::size_t> premier;
              for (std::size_t i = 0; i < entier.size(); ++i)
                if (entier[i] != en_parties[i] && n++ == 0) premier = i;
              if (premier)
                differences.push_back(std::string(gestes[etape].nom) + ": " + std::to_string(n) + " pixels differ, the first at (" +
                                      std::to_string(*premier % largeur) + ", " + std::to_string(*premier / largeur) + ")");
              ++etape;
              passer(Phase::Geste);
              return;
            }
            default:
              return;
          }
        },
        std::chrono::milliseconds(60000));
    // Up again, should the run have stopped during the drag.
    bouton(false);
    XSync(d, False);
    EXPECT_TRUE(fini) << "stopped at gesture " << etape;
    EXPECT_EQ(etape, gestes.size());
    EXPECT_EQ(temoin_garde, true) << "frames are not presented in parts";
    EXPECT_EQ(temoin_efface, true);
    EXPECT_EQ(differences, std::vector<std::string>{});
  }
  XDestroyWindow(d, motif);
  XSync(d, False);
}
