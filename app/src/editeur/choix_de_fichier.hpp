// How the editor asks the user for a file: the desktop's chooser, awaited while the editor keeps
// drawing, else a plain chooser of our own drawn over the editor window until the user answers.
// Either way the answer goes to a continuation at a later frame, so that what asked for the file
// goes on the same way.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "boite/boite.hpp"
#include "composants/choix_de_fichier.hpp"
#include "plateforme/dialogues.hpp"

namespace kestrani {

struct EtatEditeur;

// What runs once the user chose a path (none: cancelled).
using SuiteDuChoix = std::function<void(EtatEditeur& etat, std::optional<std::filesystem::path> chemin)>;

// A file being asked for, and what follows the answer.
struct DialogueDeFichier {
  SelecteurDeFichier selecteur;
  SuiteDuChoix suite;
  // The editor's message around the reason a chooser failed.
  std::string (*echec)(std::string_view) = nullptr;
};

// Asks for a file; the suite runs with the answer at a later frame. A chooser that fails shows
// `echec` around its reason as the editor's message, and the suite does not run. Nothing happens
// while a file is already being asked for.
void demander_un_fichier(EtatEditeur& etat, plateforme::DemandeDeFichier demande, SuiteDuChoix suite,
                         std::string (*echec)(std::string_view));

// In each frame while a file is asked for: draws our own chooser when it is the one shown, and
// hands the answer to the suite when it comes.
void afficher_dialogue_de_fichier(EtatEditeur& etat, boite::Ui& ui);

// Hands an answer to the suite (or the failure to the editor's message) and ends the request.
void repondre_au_dialogue(EtatEditeur& etat, plateforme::ChoixDeFichier reponse);

// The file is no longer wanted (the window is closing): a chooser still open is closed, and what
// asked for the file does not go on.
void abandonner_le_choix(EtatEditeur& etat);

}  // namespace kestrani
