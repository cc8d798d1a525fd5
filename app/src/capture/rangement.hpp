// A new capture made and filed in the library on a thread of its own, while the popup already
// shows it: the capture cut out of its screen's image (with the watermark for saving), then its
// files; each known as soon as it is there, the filing's outcome once every file is on the disk
// for good.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "bibliotheque/classement.hpp"
#include "bibliotheque/visible.hpp"
#include "capture/geometrie.hpp"
#include "document.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

// A capture cut out of its screen's image as the popup holds it: its visible image, with the
// watermark of `choix` when one applies, and the capture itself to make it again with another
// watermark. The region's or the watermark's failure as a sentence.
tl::expected<ImageAnnotee, std::string> capture_en_memoire(const coeur::ImageRvba& ecran, const RectPx& zone,
                                                          const ChoixDeFiligrane& choix);

class RangementEnCours {
 public:
  // The filed capture's paths, or the sentence saying why it could not be filed.
  using Issue = tl::expected<CheminsDeCapture, std::string>;
  // The capture as the popup holds it (capture_en_memoire), or the watermark's failure.
  using Capture = tl::expected<std::shared_ptr<const ImageAnnotee>, std::string>;

  // On the thread "rangement": the zone (checked by verifier_zone) cut out of the screen's image
  // with the watermark of `choix`, then filed under the root, or not when there is none (its
  // reason is then the outcome). `fini` is called on that thread once the outcome is known. When
  // no thread can start, the capture is made on the calling thread and not filed: the system's
  // reason is the outcome, known (and `fini` called) before this returns.
  static std::shared_ptr<RangementEnCours> lancer(tl::expected<std::filesystem::path, std::string> racine,
                                                  std::shared_ptr<const coeur::ImageRvba> ecran, RectPx zone,
                                                  ChoixDeFiligrane choix, coeur::Horodatage horodatage,
                                                  coeur::Provenance provenance, std::function<void()> fini);

  // Waits for the capture to be made (a moment: its pixels copied).
  Capture capture() const;
  // The outcome; none while the capture is being filed.
  std::optional<Issue> issue() const;
  // Waits for the outcome.
  Issue attendre() const;

 private:
  // The capture made, for capture() to give; and given back.
  Capture faire_la_capture(const coeur::ImageRvba& ecran, const RectPx& zone, const ChoixDeFiligrane& choix);
  // The outcome known, then `fini` called, then the filing done.
  void conclure(Issue issue, const std::function<void()>& fini);

  mutable std::mutex verrou_;
  mutable std::condition_variable change_;
  std::optional<Capture> capture_;
  std::optional<Issue> issue_;
  bool termine_ = false;
};

}  // namespace kestrani
