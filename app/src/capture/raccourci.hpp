// The Print Screen key: registered as a global hot key at start-up, its events handed to the UI
// thread over a channel, drained once per frame; and the sentence the home window shows about
// the registration, with advice when it failed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "boite/contexte.hpp"
#include "plateforme/canal.hpp"
#include "plateforme/touche_globale.hpp"

namespace kestrani {

// The key is registered and nothing else is expected to take it.
struct RaccourciEnregistree {
  bool operator==(const RaccourciEnregistree&) const = default;
};
// Creating the manager or registering the key failed: the facility's text and a piece of advice.
struct RaccourciEnEchec {
  std::string erreur;
  std::string conseil;
  bool operator==(const RaccourciEnEchec&) const = default;
};
// The key is registered, but the system's own capture tool may open too.
struct RaccourciEnregistreeMais {
  std::string conseil;
  bool operator==(const RaccourciEnregistreeMais&) const = default;
};

struct StatutRaccourci : std::variant<RaccourciEnregistree, RaccourciEnEchec, RaccourciEnregistreeMais> {
  using Enregistree = RaccourciEnregistree;
  using Echec = RaccourciEnEchec;
  using EnregistreeMais = RaccourciEnregistreeMais;
  using variant::variant;
};

using CanalRaccourci = plateforme::Canal<plateforme::EvenementTouche>;

// Print Screen without modifiers.
inline constexpr plateforme::ToucheGlobale TOUCHE_IMPR_ECRAN{0, plateforme::CodeTouche::ImprEcran, 117};

struct EtatRaccourci {
  // Created by the first registration that can; dropping it ends the registration.
  std::unique_ptr<plateforme::GestionnaireDeTouches> gestionnaire_de_touches;
  CanalRaccourci::Recepteur evenements;
  StatutRaccourci statut = StatutRaccourci::Enregistree{};
  plateforme::ToucheGlobale touche = TOUCHE_IMPR_ECRAN;
  bool enregistree = false;  // set once the key is registered, never reset
};

// Creates the channel, installs the process-wide handler (it forwards each event and asks the
// toolkit to repaint, so the logic step runs even with every window hidden) and registers the key.
EtatRaccourci demarrer_raccourci(boite::Contexte ctx);
// The same with any wake-up in place of the toolkit's repaint.
EtatRaccourci demarrer_raccourci_avec(std::function<void()> reveiller);

// Creates the manager if needed, registers the key if not yet done, reads the system setting and
// sets the status. Called at start-up and by Try Again; later runs only read the setting again.
void enregistrer_raccourci(EtatRaccourci& etat);

// Takes every waiting event without blocking: true when one of them is a press of the key.
bool raccourci_presse(EtatRaccourci& etat);

// The status from the outcome of the registration (the facility's failure text, if any) and the
// system setting as read.
StatutRaccourci statut_du_raccourci(const std::optional<std::string>& echec, plateforme::ReglageOutilCapture reglage);

// The home window's sentence, built with the key's label (textes.impr_ecran).
std::string texte_statut_raccourci(const StatutRaccourci& statut, std::string_view libelle);

}  // namespace kestrani
