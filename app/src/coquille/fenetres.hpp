// The child windows (editor, library, settings): their shared states, how they open or come
// forward, are declared and drawn each frame and report back, and how the program quits.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "bibliotheque/fenetre.hpp"
#include "boite/boite.hpp"
#include "editeur/etat.hpp"
#include "reglages/fenetre.hpp"

namespace kestrani {

struct EtatApplication;

// A window's state shared by the application and the window's deferred callback. Only the UI
// thread locks it: the callback for its whole frame, the application briefly.
template <class T>
struct Partage {
  std::mutex verrou;
  T valeur;
};

struct FenetreEditeur {
  EtatEditeur etat;
  // The capture the editor saved most recently; taken by the logic step.
  std::optional<std::filesystem::path> derniere_capture_enregistree;
  // False once the window reported itself closed; the next logic step drops the state.
  bool ouverte = true;
  // The shell asked the editor to close because the program quits.
  bool quitter_demande = false;
  // The user cancelled that close; taken by the logic step.
  bool quitter_annule = false;
  // The editor asked for the library window; taken by the logic step.
  bool bibliotheque_demandee = false;
};

struct FenetreBibliotheque {
  Gestionnaire gestionnaire;
  bool ouverte = true;
};

struct FenetreReglages {
  EtatReglages etat;
  bool ouverte = true;
};

// Opens the editor, or brings it forward and hands it the capture. A request that finds the
// editor closed but not yet dropped opens a fresh editor.
void ouvrir_editeur(EtatApplication& app, const boite::Contexte& ctx, std::optional<std::filesystem::path> chemin);
// The same with a path or an image that has no place yet (saved where the user says).
void ouvrir_source_dans_l_editeur(EtatApplication& app, const boite::Contexte& ctx,
                                  std::optional<SourceOuverture> source);
// Opens the settings window, or brings it forward with its values reloaded.
void ouvrir_reglages(EtatApplication& app, const boite::Contexte& ctx);
// Opens the library window, or brings it forward and reads the library again; without a library
// folder, shows the home window saying why.
void ouvrir_bibliotheque(EtatApplication& app, const boite::Contexte& ctx);
// An open library window reads the library again.
void relire_bibliotheque(const std::shared_ptr<Partage<FenetreBibliotheque>>& bibliotheque);

// The deferred callbacks' frames.
void montrer_editeur(boite::Ui& ui, Partage<FenetreEditeur>& fenetre);
void montrer_bibliotheque(boite::Ui& ui, Partage<FenetreBibliotheque>& fenetre);
void montrer_reglages(boite::Ui& ui, Partage<FenetreReglages>& fenetre);

// An open child window (library, editor, settings) comes forward with the keyboard, as when it
// opens; any other window is left as it is.
void rendre_le_clavier(EtatApplication& app, const boite::Contexte& ctx, boite::IdFenetre f);

// Declares the open child windows to the toolkit (library, editor, settings), with their focus
// frames; at the end of every drawing step.
void declarer_fenetres_enfants(EtatApplication& app, const boite::Contexte& ctx);

// The quit is marked pending and an open editor is asked to close.
void demander_de_quitter(EtatApplication& app, const boite::Contexte& ctx);
// Once no editor remains: the relaunch when asked, then the root window's close. A relaunch that
// fails cancels the quit.
void fermer_le_programme(EtatApplication& app, const boite::Contexte& ctx);
// The settings window closes with the program: its own closing frame never comes, so what it
// does as it closes (a pending save) is done as the program ends, however it ends.
void fermer_reglages_avec_le_programme(EtatApplication& app);

}  // namespace kestrani
