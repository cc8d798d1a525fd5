// Runs the shell inside the test program, under the display in DISPLAY: the real toolkit loop
// and the real application object, with a scenario called after each frame of the root window
// (after the logic and drawing steps). The scenario sees the application's fields and may call
// the shell's operations as the tray or a window would. The loop ends when the program closes
// its root window, or after a time limit (then `fini` is false).
//
//   bool fini = executer_coquille(remise, [&](EtatApplication& app, const boite::Contexte& ctx) {
//     ...;            // each frame of the root
//   });
//
// Only one toolkit runs per process at a time. CoquilleEnEssai below prepares the folders and
// the environment the shell reads.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "boite/boite.hpp"
#include "configuration.hpp"
#include "coquille/application.hpp"
#include "coquille/demarrage.hpp"
#include "outils_gui.hpp"
#include "reglages/magasin.hpp"

namespace essai_gui {

using Scenario = std::function<void(kestrani::EtatApplication& app, const boite::Contexte& ctx)>;

class ApplicationEnEssai final : public boite::Application {
 public:
  ApplicationEnEssai(std::unique_ptr<kestrani::EtatApplication> app, Scenario scenario,
                     std::chrono::steady_clock::time_point limite, bool& depasse)
      : app_(std::move(app)), scenario_(std::move(scenario)), limite_(limite), depasse_(depasse) {}

  void logique(boite::Contexte& ctx) override { app_->logique(ctx); }
  void dessiner(boite::Ui& ui) override {
    app_->dessiner(ui);
    const boite::Contexte& ctx = ui.contexte();
    if (app_->fermeture_envoyee) return;
    if (std::chrono::steady_clock::now() >= limite_) {
      app_->fermeture_envoyee = true;
      ctx.commande(boite::ID_RACINE, boite::commande::Fermer{});
      depasse_ = true;
      return;
    }
    scenario_(*app_, ctx);
    // Frames keep coming while the scenario runs, whatever it waits for.
    ctx.repeindre_apres(std::chrono::milliseconds(20));
  }
  void fin_de_tour(boite::Contexte& ctx, boite::IdFenetre f) override { app_->fin_de_tour(ctx, f); }

 private:
  std::unique_ptr<kestrani::EtatApplication> app_;
  Scenario scenario_;
  std::chrono::steady_clock::time_point limite_;
  bool& depasse_;
};

// True when the program closed its root window by itself within the time limit.
inline bool executer_coquille(kestrani::Remise remise, Scenario scenario,
                              std::chrono::milliseconds max = std::chrono::milliseconds(20000)) {
  boite::OptionsApplication options;
  options.nom = "Kestrani";
  options.racine.titre = "Kestrani";
  options.racine.id_application = "kestrani";
  options.racine.taille_interieure = boite::Vec2{580, 378};
  options.racine.redimensionnable = false;
  bool depasse = false;
  auto fin = boite::lancer(std::move(options), [&](boite::Contexte& ctx) -> std::unique_ptr<boite::Application> {
    return std::make_unique<ApplicationEnEssai>(kestrani::creer_application(ctx, std::move(remise)),
                                                std::move(scenario), std::chrono::steady_clock::now() + max, depasse);
  });
  return fin.has_value() && !depasse;
}

// The fixture of the shell's tests: a fresh temporary folder with a configuration file (updates
// only on request) and an empty library, both named to the program by its environment, and no
// session bus (so no tray icon). `preparer` starts afresh within a test.
class CoquilleEnEssai : public ::testing::Test {
 protected:
  explicit CoquilleEnEssai(std::string nom) : nom_(std::move(nom)) {}
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    preparer();
  }
  void TearDown() override {
    unsetenv("KESTRANI_CONFIGURATION");
    unsetenv("KESTRANI_BIBLIOTHEQUE");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::error_code e;
    std::filesystem::remove_all(dossier_, e);
  }
  void preparer() {
    dossier_ = std::filesystem::temp_directory_path() / (nom_ + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dossier_);
    std::filesystem::create_directories(bibliotheque());
    coeur::Configuration c = coeur::configuration_par_defaut();
    c.mise_a_jour = coeur::ModeDeMiseAJour::manuelle;
    std::ofstream(configuration()) << coeur::ecrire_configuration(c);
    setenv("KESTRANI_CONFIGURATION", configuration().c_str(), 1);
    setenv("KESTRANI_BIBLIOTHEQUE", bibliotheque().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dossier_ / "pas-de-bus").string()).c_str(), 1);
  }
  std::filesystem::path configuration() const { return dossier_ / "configuration.json"; }
  std::filesystem::path bibliotheque() const { return dossier_ / "bibliotheque"; }
  kestrani::Remise remise() const {
    return kestrani::Remise{std::nullopt, std::nullopt, kestrani::construire_magasin(), false};
  }

  std::filesystem::path dossier_;

 private:
  std::string nom_;
};

}  // namespace essai_gui
