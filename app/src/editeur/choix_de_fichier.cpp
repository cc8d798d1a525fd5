// Asking the user for a file from the editor, and handing the answer on.
#include "editeur/choix_de_fichier.hpp"

#include <utility>

#include "editeur/etat.hpp"

namespace kestrani {

void demander_un_fichier(EtatEditeur& etat, plateforme::DemandeDeFichier demande, SuiteDuChoix suite,
                         std::string (*echec)(std::string_view)) {
  // Only one dialogue at a time: a request made while one is open is dropped, and its suite never
  // runs.
  if (etat.dialogue) return;
  DialogueDeFichier dialogue;
  dialogue.selecteur.demander(etat.contexte, ID_FENETRE_EDITEUR, std::move(demande));
  dialogue.suite = std::move(suite);
  dialogue.echec = echec;
  etat.dialogue = std::move(dialogue);
}

void afficher_dialogue_de_fichier(EtatEditeur& etat, boite::Ui& ui) {
  if (!etat.dialogue) return;
  // Called every frame. The selector's tour yields an answer only once the user has chosen or
  // failed.
  if (auto reponse = etat.dialogue->selecteur.tour(ui)) repondre_au_dialogue(etat, std::move(*reponse));
}

void repondre_au_dialogue(EtatEditeur& etat, plateforme::ChoixDeFichier reponse) {
  // The dialogue is cleared before the continuation runs, so the suite can open another dialogue
  // and a late second answer finds nothing.
  std::optional<DialogueDeFichier> dialogue = std::exchange(etat.dialogue, std::nullopt);
  if (!dialogue) return;
  if (!reponse) {
    // Without echec, a failure passes silently.
    if (dialogue->echec) annoncer_echec(etat, dialogue->echec(reponse.error()));
    return;
  }
  if (dialogue->suite) dialogue->suite(etat, std::move(*reponse));
}

// Dropping the dialogue calls neither suite nor echec.
void abandonner_le_choix(EtatEditeur& etat) { etat.dialogue.reset(); }

}  // namespace kestrani
