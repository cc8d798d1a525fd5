// A paste in the editor: the clipboard read on a thread of its own while the window goes on
// drawing, the notice that shows it is waiting, and the result taken in at a later frame. Escape,
// a new paste or another capture opened drop the paste waiting.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include <tl/expected.hpp>

#include "boite/boite.hpp"
#include "plateforme/presse_papiers.hpp"

namespace kestrani {

struct EtatEditeur;

// What the editor and the reading thread share.
struct LectureDuCollage {
  std::atomic<bool> abandon{false};
  std::mutex verrou;
  std::optional<tl::expected<plateforme::Collage, plateforme::EchecDuCollage>> resultat;  // under verrou
};

// The paste waiting; dropping it tells the thread to give up.
class CollageEnCours {
 public:
  explicit CollageEnCours(std::shared_ptr<LectureDuCollage> lecture) : lecture_(std::move(lecture)) {}
  CollageEnCours(CollageEnCours&&) noexcept = default;
  CollageEnCours& operator=(CollageEnCours&& autre) noexcept {
    abandonner();
    lecture_ = std::move(autre.lecture_);
    return *this;
  }
  ~CollageEnCours() { abandonner(); }

  // The thread's result once it is in (taken out), else nothing.
  std::optional<tl::expected<plateforme::Collage, plateforme::EchecDuCollage>> prendre();

 private:
  void abandonner() {
    if (lecture_) lecture_->abandon = true;
  }
  std::shared_ptr<LectureDuCollage> lecture_;
};

// Starts reading the clipboard (dropping a paste still waiting). A thread that cannot start is
// said in the editor's message.
void coller(EtatEditeur& etat);
// Each frame: a result that came in opens its image, or says why nothing opens.
void recevoir_le_collage(EtatEditeur& etat);
// Drops the paste waiting, if any: whatever it brings is let go.
void abandonner_le_collage(EtatEditeur& etat);
// While a paste waits: a small notice at the top of the canvas `zone`, with a turning arc, that
// tells what the editor waits for and that Escape gives it up.
void notice_du_collage(const EtatEditeur& etat, boite::Ui& ui, const boite::Rect& zone);

}  // namespace kestrani
