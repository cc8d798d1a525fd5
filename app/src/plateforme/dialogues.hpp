// The desktop's file chooser for opening and saving: the XDG desktop portal's FileChooser when the
// session bus offers it, else zenity, else kdialog found on PATH. Each shows a title, one named
// filter, a start folder and (to save) a default name. The chooser runs on a thread of its own so
// that the caller's windows keep drawing while the user takes their time; when the desktop offers
// none of them, the caller shows a chooser of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <tl/expected.hpp>

namespace kestrani::plateforme {

enum class GenreDeDialogue : std::uint8_t { Ouvrir, Enregistrer };

struct DemandeDeFichier {
  GenreDeDialogue genre = GenreDeDialogue::Ouvrir;
  std::string titre;
  std::string nom_du_filtre;
  std::vector<std::string> extensions;           // without the dot: "png"
  std::optional<std::filesystem::path> dossier;  // where the chooser starts
  std::optional<std::string> nom;                // the name proposed when saving
  // To save: a name chosen without one of the extensions takes the first, and the answer is that
  // name, asked about before a file of that name is replaced. The desktop's choosers know nothing
  // of it: the caller's SelecteurDeFichier does it for them.
  bool ajouter_l_extension = false;
  std::uint64_t fenetre_parente = 0;             // the X11 window the chooser belongs to, 0 for none
};

// The chosen path, none when the user cancelled, or a short description of why the chooser failed.
using ChoixDeFichier = tl::expected<std::optional<std::filesystem::path>, std::string>;

// The choosers run as programs.
enum class Selecteur : std::uint8_t { Zenity, Kdialog };

// The desktop's chooser shown off the calling thread. Made and read on one thread (the UI's).
class ChoixEnArrierePlan {
 public:
  // Looks for the desktop's chooser and shows it on a thread of its own; `reveil` runs on that
  // thread once the answer is in (to have it read at the window's next frame). When the system
  // makes no thread, the answer is that failure, in at once (`reveil` runs here).
  ChoixEnArrierePlan(DemandeDeFichier demande, std::function<void()> reveil);
  // The answer is no longer wanted: returns at once, without waiting for the desktop. The thread
  // goes on by itself only as long as it takes to close a chooser still open (a portal call in
  // flight is answered or times out first); `reveil` never runs again and is released here.
  ~ChoixEnArrierePlan();
  ChoixEnArrierePlan(const ChoixEnArrierePlan&) = delete;
  ChoixEnArrierePlan& operator=(const ChoixEnArrierePlan&) = delete;

  bool repondu() const { return etat_->repondu.load(std::memory_order_acquire); }
  // Blocks until the answer is in (for callers without frames).
  void attendre() const;
  // Once answered: the user's answer, or none when the desktop offers no chooser.
  std::optional<ChoixDeFichier> reponse() const;

 private:
  // Shared with the thread, which may outlive the request.
  struct Etat {
    std::optional<ChoixDeFichier> reponse;
    std::atomic<bool> repondu{false};
    std::mutex garde;               // for reveil
    std::function<void()> reveil;  // emptied once the answer is no longer wanted
  };
  std::shared_ptr<Etat> etat_;
  std::jthread fil_;
};

// Shows the desktop's chooser and waits for the answer; none when the desktop offers no chooser.
// A stop asked on `arret` closes a chooser still open, or shows none when it comes before; the
// answer is then a cancel.
std::optional<ChoixDeFichier> choisir_fichier(const DemandeDeFichier& demande, std::stop_token arret = {});

// The pieces, for tests.
ChoixDeFichier choisir_par_le_portail(const DemandeDeFichier& demande, std::stop_token arret = {});
ChoixDeFichier choisir_par_programme(Selecteur selecteur, const std::filesystem::path& programme,
                                     const DemandeDeFichier& demande, std::stop_token arret = {});
// The arguments given to zenity or kdialog for the request.
std::vector<std::string> arguments_du_selecteur(Selecteur selecteur, const DemandeDeFichier& demande);

}  // namespace kestrani::plateforme
