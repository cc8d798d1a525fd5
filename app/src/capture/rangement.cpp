// Making and filing a new capture on a thread of its own.
#include "capture/rangement.hpp"

#include <pthread.h>

#include <thread>

#include "boite/jalons.hpp"
#include "filigrane_dessin.hpp"

namespace kestrani {

tl::expected<ImageAnnotee, std::string> capture_en_memoire(const coeur::ImageRvba& ecran, const RectPx& zone,
                                                          const ChoixDeFiligrane& choix) {
  auto capture = decouper_zone(ecran, zone);
  if (!capture) return tl::unexpected(std::move(capture.error()));
  if (const coeur::FiligraneVerifie* f = choix.a_appliquer()) {
    auto marquee = coeur::apposer_filigrane(*f, *capture);
    if (!marquee) return tl::unexpected(coeur::afficher_erreur(marquee.error()));
    return ImageAnnotee{std::move(*marquee), {}, {}, SansDocument{std::move(*capture)}, choix};
  }
  return ImageAnnotee{std::move(*capture), {}, {}, SansDocument{}, choix};
}

std::shared_ptr<RangementEnCours> RangementEnCours::lancer(tl::expected<std::filesystem::path, std::string> racine,
                                                           std::shared_ptr<const coeur::ImageRvba> ecran, RectPx zone,
                                                           ChoixDeFiligrane choix, coeur::Horodatage horodatage,
                                                           coeur::Provenance provenance, std::function<void()> fini) {
  auto rangement = std::make_shared<RangementEnCours>();
  // The thread holds what it works on: the popup may go, or a new capture come, meanwhile.
  std::thread([rangement, racine = std::move(racine), ecran = std::move(ecran), zone, choix = std::move(choix),
               horodatage, provenance = std::move(provenance), fini = std::move(fini)]() mutable {
    pthread_setname_np(pthread_self(), "rangement");
    auto faite = capture_en_memoire(*ecran, zone, choix);
    ecran.reset();
    Capture capture = faite ? Capture(std::make_shared<const ImageAnnotee>(std::move(*faite)))
                            : tl::unexpected(std::move(faite.error()));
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
      const ImageAnnotee& visible = **capture;
      const coeur::ImageRvba& originale = image_sans_filigrane(visible, std::get<SansDocument>(visible.source));
      issue = ranger_capture(*racine, originale, &originale == &visible.image ? nullptr : &visible.image, horodatage,
                             std::move(provenance));
      boite::jalon(issue ? "rangee" : "non rangee");
    }
    // The popup holds the capture from here on.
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
