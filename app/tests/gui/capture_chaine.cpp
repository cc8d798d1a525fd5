// The capture chain run inside the shell with a source of the test's making: every failure of a
// capture and of its filing ends on the home window with its sentence; a screen that failed
// beside one that did not is a note; two requests in quick succession capture once; the
// watermark's failure and the capture's notes on the popup's status line.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "capture/chaine.hpp"
#include "configuration.hpp"
#include "coquille/accueil.hpp"
#include "essai_coquille.hpp"
#include "langue.hpp"
#include "outils_gui.hpp"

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

SourceEssai* installer(EtatApplication& app, std::function<SourceEssai::Ecrans()> ecrans, bool autorisee = true) {
  auto s = std::make_unique<SourceEssai>(std::move(ecrans), autorisee);
  SourceEssai* brut = s.get();
  app.source = std::move(s);
  return brut;
}

std::string message(const EtatApplication& app) {
  if (!app.message) return "(none)";
  return (app.message->genre == GenreMessage::Echec ? "failure: " : "information: ") + app.message->texte;
}

const char* nom_d_etape(const EtatApplication& app) {
  static constexpr const char* NOMS[] = {"Accueil", "Masquee", "Selection", "Vignette"};
  return NOMS[app.etape.index()];
}

class ChaineDeCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    installer_langue(std::string("en"), {});
    dossier_ = std::filesystem::temp_directory_path() / ("kestrani-chaine-" + std::to_string(getpid()));
    std::filesystem::remove_all(dossier_);
    std::filesystem::create_directories(bibliotheque());
    coeur::Configuration c = coeur::configuration_par_defaut();
    c.mise_a_jour = coeur::ModeDeMiseAJour::manuelle;
    std::ofstream(dossier_ / "configuration.json") << coeur::ecrire_configuration(c);
    setenv("KESTRANI_CONFIGURATION", (dossier_ / "configuration.json").c_str(), 1);
    setenv("KESTRANI_BIBLIOTHEQUE", bibliotheque().c_str(), 1);
    // No session bus: no tray icon.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dossier_ / "pas-de-bus").string()).c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KESTRANI_CONFIGURATION");
    unsetenv("KESTRANI_BIBLIOTHEQUE");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::error_code e;
    std::filesystem::remove_all(dossier_, e);
  }
  std::filesystem::path bibliotheque() const { return dossier_ / "bibliotheque"; }
  Remise remise() const { return Remise{std::nullopt, std::nullopt, construire_magasin(), false}; }
  std::size_t fichiers() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(bibliotheque())) n += e.is_regular_file();
    return n;
  }

  std::filesystem::path dossier_;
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
      installer(app, c.ecrans, c.autorisee);
      app.etape = etape::Masquee{};
      effectuer_capture(app, ctx, false);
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
       "(none)", 3},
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
      {"no library folder", [] { return deux_ecrans(image(false)); }, 0, {0, 0, 10, 10},
       [](EtatApplication& app) { app.dossier_de_la_bibliotheque = tl::unexpected(std::string("no home folder")); }, "Accueil",
       "failure: The capture couldn't be filed — no home folder", 9},
  };
  std::vector<std::array<std::string, 2>> vus;
  std::vector<std::size_t> comptes;
  std::string apres_rangement;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    if (!vus.empty()) return;
    const auto dossier = app.dossier_de_la_bibliotheque;
    for (const Cas& c : cas) {
      app.dossier_de_la_bibliotheque = dossier;
      app.magasin->verrouiller()->filigrane_enregistrement = ChoixDeFiligrane::Aucun{};
      installer(app, c.ecrans);
      app.etape = etape::Masquee{};
      effectuer_capture(app, ctx, false);
      if (c.avant) c.avant(app);
      terminer_selection(app, ctx, c.ecran, c.zone, ModeDeSelection::Zone, 0);
      vus.push_back({nom_d_etape(app), message(app)});
      comptes.push_back(fichiers());
    }
    app.dossier_de_la_bibliotheque = dossier;
    // Filed, but its visible image cannot be rendered (its files are not there): the failure
    // said as it is, not as a capture that was not filed.
    EcranSelection e = ecran_de_selection(ecran("A", 0, image(false)), {});
    ouvrir_capture_rangee(app, ctx, {bibliotheque() / "x.png", bibliotheque() / ".originaux" / "x.json"}, e, {},
                          ChoixDeFiligrane::Aucun{});
    apres_rangement = std::string(nom_d_etape(app)) + " " + message(app);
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
  EXPECT_TRUE(apres_rangement.starts_with("Accueil failure: Filed: ")) << apres_rangement;
}

}  // namespace
