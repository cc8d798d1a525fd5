// A new capture filed in the library on a thread of its own, while the popup already shows it
// from memory: its outcome, known once every file is on the disk for good, and a wait for it.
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
#include "document.hpp"

namespace kestrani {

class RangementEnCours {
 public:
  // The filed capture's paths, or the sentence saying why it could not be filed.
  using Issue = tl::expected<CheminsDeCapture, std::string>;

  // Files `capture` (its visible image, and the image without watermark it was made from) under
  // the root on the thread "rangement"; `fini` is called on that thread once the outcome is known.
  static std::shared_ptr<RangementEnCours> lancer(std::filesystem::path racine,
                                                  std::shared_ptr<const ImageAnnotee> capture,
                                                  coeur::Horodatage horodatage, coeur::Provenance provenance,
                                                  std::function<void()> fini);

  // The outcome; none while the capture is being filed.
  std::optional<Issue> issue() const;
  // Waits for the outcome.
  Issue attendre() const;

 private:
  mutable std::mutex verrou_;
  mutable std::condition_variable fin_;
  std::optional<Issue> issue_;
  bool termine_ = false;
};

}  // namespace kestrani
