// Making and filing a new capture on a thread of its own.
#include "capture/rangement.hpp"

#include <pthread.h>

#include <thread>

#include "boite/jalons.hpp"
#include "capture/chaine.hpp"

namespace kestrani {

namespace {

// The capture cut out of its screen's image, with the watermark when one applies.
RangementEnCours::Capture faire_la_capture(const coeur::ImageRvba& ecran, const RectPx& zone,
                                           const ChoixDeFiligrane& choix) {
  auto decoupee = decouper_zone(ecran, zone);
  if (!decoupee) return tl::unexpected(std::move(decoupee.error()));
  auto capture = capture_en_memoire(std::move(*decoupee), choix);
  if (!capture) return tl::unexpected(std::move(capture.error()));
  return std::make_shared<const ImageAnnotee>(std::move(*capture));
}

}  // namespace

std::shared_ptr<RangementEnCours> RangementEnCours::lancer(tl::expected<std::filesystem::path, std::string> racine,
                                                           std::shared_ptr<const coeur::ImageRvba> ecran, RectPx zone,
                                                           ChoixDeFiligrane choix, coeur::Horodatage horodatage,
                                                           coeur::Provenance provenance, std::function<void()> fini) {
  auto rangement = std::make_shared<RangementEnCours>();
  // The thread holds what it works on: the popup may go, or a new capture come, meanwhile.
  std::thread([rangement, racine = std::move(racine), ecran = std::move(ecran), zone, choix = std::move(choix),
               horodatage, provenance = std::move(provenance), fini = std::move(fini)]() mutable {
    pthread_setname_np(pthread_self(), "rangement");
    Capture capture = faire_la_capture(*ecran, zone, choix);
    ecran.reset();
    boite::jalon("capture faite");
    {
      std::lock_guard l(rangement->verrou_);
      rangement->capture_ = capture;
    }
    rangement->change_.notify_all();

    Issue issue = tl::unexpected(std::string());
    if (!capture) {
      issue = tl::unexpected(capture.error());
    } else if (!racine) {
      issue = tl::unexpected(racine.error());
    } else {
      const ImageAnnotee& faite = **capture;
      const auto* sans = std::get_if<SansDocument>(&faite.source);
      const bool marquee = sans != nullptr && sans->image.has_value();
      issue = ranger_capture(*racine, marquee ? *sans->image : faite.image, marquee ? &faite.image : nullptr,
                             horodatage, std::move(provenance));
      boite::jalon(issue ? "rangee" : "non rangee");
    }
    capture = tl::unexpected(std::string());
    {
      std::lock_guard l(rangement->verrou_);
      rangement->issue_ = std::move(issue);
    }
    if (fini) fini();
    // Whoever waits for the end (the program quitting) finds this thread done with what it shares.
    {
      std::lock_guard l(rangement->verrou_);
      rangement->termine_ = true;
    }
    rangement->change_.notify_all();
  }).detach();
  return rangement;
}

RangementEnCours::Capture RangementEnCours::capture() const {
  std::unique_lock l(verrou_);
  change_.wait(l, [&] { return capture_.has_value(); });
  return *capture_;
}

std::optional<RangementEnCours::Issue> RangementEnCours::issue() const {
  std::lock_guard l(verrou_);
  return issue_;
}

RangementEnCours::Issue RangementEnCours::attendre() const {
  std::unique_lock l(verrou_);
  change_.wait(l, [&] { return termine_; });
  return *issue_;
}

}  // namespace kestrani
