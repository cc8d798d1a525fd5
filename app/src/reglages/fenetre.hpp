// The settings window's state as the shell drives it: creation, refresh, its frame, its save
// and what it does when it closes, and its window's description. The window opens with its
// title and size and an empty body; a pending save is written 600 ms after the last change or
// when the window closes, whichever comes first.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "boite/boite.hpp"
#include "configuration.hpp"
#include "mise_a_jour/travailleur.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

inline constexpr boite::IdFenetre ID_FENETRE_REGLAGES = boite::Id::de("reglages");

struct EtatReglages {
  boite::Contexte contexte;
  Magasin magasin;
  std::shared_ptr<EtatPartageMiseAJour> mise_a_jour_partagee;
  coeur::Configuration configuration_editee;
  coeur::Configuration configuration_appliquee;
  // When the pending save is due; present exactly while a save is pending.
  std::optional<std::chrono::steady_clock::time_point> echeance_d_enregistrement;
  // The sentence of the last failed save.
  std::optional<std::string> erreur_d_enregistrement;
  // The window's close was requested in this frame.
  bool fermeture = false;
};

EtatReglages nouvel_etat_reglages(const boite::Contexte& ctx, Magasin magasin,
                                  std::shared_ptr<EtatPartageMiseAJour> mise_a_jour);
// Reloads the edited values from the store, unless a save is pending.
void recharger_etat_reglages(EtatReglages& etat);
// Title "Settings — Kestrani", application id "kestrani", 1060 × 700, at least 820 × 560.
boite::DescriptionFenetre viewport_des_reglages();
// One frame of the settings window; false once it closes (its pending save written).
bool fenetre_des_reglages(EtatReglages& etat, boite::Ui& ui);
// Writes the store's configuration to its file now.
void enregistrer_configuration(EtatReglages& etat);
// What the window does as it closes: a pending save is written now.
void fermer_reglages(EtatReglages& etat);

}  // namespace kestrani
