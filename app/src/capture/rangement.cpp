// Filing a new capture on a thread of its own.
#include "capture/rangement.hpp"

#include <pthread.h>

#include <thread>

#include "boite/jalons.hpp"

namespace kestrani {

std::shared_ptr<RangementEnCours> RangementEnCours::lancer(std::filesystem::path racine,
                                                           std::shared_ptr<const ImageAnnotee> capture,
                                                           coeur::Horodatage horodatage, coeur::Provenance provenance,
                                                           std::function<void()> fini) {
  auto rangement = std::make_shared<RangementEnCours>();
  // The thread holds what it files: the popup may go, or a new capture come, meanwhile.
  std::thread([rangement, racine = std::move(racine), capture = std::move(capture), horodatage,
               provenance = std::move(provenance), fini = std::move(fini)]() mutable {
    pthread_setname_np(pthread_self(), "rangement");
    const SansDocument* sans = std::get_if<SansDocument>(&capture->source);
    const bool marquee = sans != nullptr && sans->image.has_value();
    Issue issue = ranger_capture(racine, marquee ? *sans->image : capture->image, marquee ? &capture->image : nullptr,
                                 horodatage, std::move(provenance));
    capture.reset();
    boite::jalon(issue ? "rangee" : "non rangee");
    {
      std::lock_guard l(rangement->verrou_);
      rangement->issue_ = std::move(issue);
    }
    if (fini) fini();
    // Whoever waits (the program quitting) finds this thread done with everything it shares.
    {
      std::lock_guard l(rangement->verrou_);
      rangement->termine_ = true;
    }
    rangement->fin_.notify_all();
  }).detach();
  return rangement;
}

std::optional<RangementEnCours::Issue> RangementEnCours::issue() const {
  std::lock_guard l(verrou_);
  return issue_;
}

RangementEnCours::Issue RangementEnCours::attendre() const {
  std::unique_lock l(verrou_);
  fin_.wait(l, [&] { return termine_; });
  return *issue_;
}

}  // namespace kestrani
