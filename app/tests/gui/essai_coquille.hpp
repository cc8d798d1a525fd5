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
// Only one toolkit runs per process at a time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "boite/boite.hpp"
#include "coquille/application.hpp"
#include "coquille/demarrage.hpp"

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

}  // namespace essai_gui
