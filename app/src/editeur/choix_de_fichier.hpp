// How the editor asks the user for a file: the desktop's chooser when it offers one (the editor's
// frame waits for it), else a plain chooser of our own drawn over the editor window until the user
// answers. Either way the answer goes to a continuation, so that what asked for the file goes on
// the same way.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "boite/boite.hpp"
#include "plateforme/dialogues.hpp"

namespace kestrani {

struct EtatEditeur;

// What runs once the user chose a path (none: cancelled).
using SuiteDuChoix = std::function<void(EtatEditeur& etat, std::optional<std::filesystem::path> chemin)>;

// Our own chooser while it is shown.
struct DialogueDeFichier {
  plateforme::DemandeDeFichier demande;
  SuiteDuChoix suite;
  std::filesystem::path dossier;  // the folder listed
  std::string nom;                // the name typed (to save) or picked
  bool focus = true;              // the name field takes the keyboard focus at its next drawing
  // A file that exists under the name confirmed once: confirming it again replaces it.
  std::optional<std::filesystem::path> a_remplacer;
};

// Asks for a file: the suite runs now after the desktop's chooser, or later from our own. A
// chooser that fails shows `echec` around its reason as the editor's message, and the suite
// does not run.
void demander_un_fichier(EtatEditeur& etat, plateforme::DemandeDeFichier demande, SuiteDuChoix suite,
                         std::string (*echec)(std::string_view));

// Draws our own chooser while one is shown, and hands its answer to its suite.
void afficher_dialogue_de_fichier(EtatEditeur& etat, boite::Ui& ui);

}  // namespace kestrani
