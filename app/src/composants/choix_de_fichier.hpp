// Asking the user for a file from one of our windows: the desktop's chooser, shown off the UI
// thread so that every window keeps drawing while it is open, else a plain chooser of our own
// drawn over the window as a modal layer. A window asks for one file at a time.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boite/boite.hpp"
#include "plateforme/dialogues.hpp"

namespace kestrani {

// Our own chooser while it is shown.
struct DialogueInterne;

// The name a file is saved under when it must bear one of these extensions: unchanged when it ends
// with "." and one of them in any ASCII case (or when none is given), else followed by "." and the
// first. On a path, its file name.
std::string nom_avec_extension(std::string nom, const std::vector<std::string>& extensions);
std::filesystem::path chemin_avec_extension(std::filesystem::path chemin, const std::vector<std::string>& extensions);

class SelecteurDeFichier {
 public:
  SelecteurDeFichier();
  ~SelecteurDeFichier();
  SelecteurDeFichier(SelecteurDeFichier&&) noexcept;
  SelecteurDeFichier& operator=(SelecteurDeFichier&&) noexcept;

  // Asks for a file on behalf of window `fenetre` (the chooser belongs to it, and the window is
  // asked to repaint when the answer comes). A context that names no toolkit (no display) asks
  // nothing of windows. False, and nothing started, while a file is already being asked for.
  bool demander(const boite::Contexte& ctx, boite::IdFenetre fenetre, plateforme::DemandeDeFichier demande);
  // A file is being asked for (by either chooser).
  bool en_cours() const;
  // Our own chooser is the one shown: it takes the window's input.
  bool interne() const;
  // Our own chooser's folder and name as they stand (empty when it is not shown).
  std::filesystem::path dossier_interne() const;
  std::string nom_interne() const;

  // In each frame of the window, after what the chooser covers: takes the desktop's answer, or
  // opens our own chooser when the desktop has none, and draws ours. Gives the answer in the
  // frame it comes; the request is then over.
  std::optional<plateforme::ChoixDeFichier> tour(boite::Ui& ui);
  // Without frames: waits for the desktop's answer and gives it; when the desktop has no chooser,
  // ours is opened, and when it must be asked again (see avancer), it is; nothing is given then.
  std::optional<plateforme::ChoixDeFichier> attendre();

 private:
  // The desktop's answer once it came; opens our own chooser when the desktop has none. A name
  // that must take an extension and so names a file that exists is asked again, that name proposed:
  // the desktop's chooser asked before replacing the name chosen, not this one. A blank name to save
  // under is asked again too, as our own chooser takes none.
  std::optional<plateforme::ChoixDeFichier> avancer();
  void demander_au_bureau();

  plateforme::DemandeDeFichier demande_;
  std::function<void()> reveil_;
  std::unique_ptr<plateforme::ChoixEnArrierePlan> bureau_;
  std::unique_ptr<DialogueInterne> interne_;
};

}  // namespace kestrani
