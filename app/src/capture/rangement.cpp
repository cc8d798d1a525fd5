// Making and filing a new capture on a thread of its own.
#include "capture/rangement.hpp"

#include <pthread.h>

#include "boite/jalons.hpp"
#include "filigrane_dessin.hpp"
#include "langue.hpp"
#include "plateforme/fils.hpp"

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

namespace {

// What a filing works on, shared by the caller and the thread: the popup may go, or a new
// capture come, while the thread holds it; the caller makes the capture itself when no thread can
// start.
struct AFaire {
  tl::expected<std::filesystem::path, std::string> racine;
  std::shared_ptr<const coeur::ImageRvba> ecran;
  RectPx zone;
  ChoixDeFiligrane choix;
  coeur::Horodatage horodatage;
  coeur::Provenance provenance;
  std::function<void()> fini;
};

}  // namespace

std::shared_ptr<RangementEnCours> RangementEnCours::lancer(tl::expected<std::filesystem::path, std::string> racine,
                                                           std::shared_ptr<const coeur::ImageRvba> ecran, RectPx zone,
                                                           ChoixDeFiligrane choix, coeur::Horodatage horodatage,
                                                           coeur::Provenance provenance, std::function<void()> fini) {
  auto rangement = std::make_shared<RangementEnCours>();
  auto a_faire = std::make_shared<AFaire>(AFaire{std::move(racine), std::move(ecran), zone, std::move(choix),
                                                 horodatage, std::move(provenance), std::move(fini)});
  auto lance = plateforme::detacher_fil([rangement, a_faire] {
    pthread_setname_np(pthread_self(), "rangement");
    AFaire& a = *a_faire;
    Capture capture = rangement->faire_la_capture(*a.ecran, a.zone, a.choix);
    a.ecran.reset();
    Issue issue = tl::unexpected(std::string());
    if (!capture) {
      issue = tl::unexpected(capture.error());
    } else if (!a.racine) {
      issue = tl::unexpected(a.racine.error());
    } else {
      const ImageAnnotee& visible = **capture;
      const coeur::ImageRvba& originale = image_sans_filigrane(visible, std::get<SansDocument>(visible.source));
      issue = ranger_capture(*a.racine, originale, &originale == &visible.image ? nullptr : &visible.image,
                             a.horodatage, std::move(a.provenance));
      boite::jalon(issue ? "rangee" : "non rangee");
    }
    // The popup holds the capture from here on.
    capture = tl::unexpected(std::string());
    rangement->conclure(std::move(issue), a.fini);
  }, plateforme::FinDuFil::Achevee);
  if (!lance) {
    // No thread: the capture is made here and kept in memory by the popup, not filed, as when
    // the folder refuses it.
    AFaire& a = *a_faire;
    const Capture capture = rangement->faire_la_capture(*a.ecran, a.zone, a.choix);
    const std::string raison = capture ? texte_affichable(lance.error()) : capture.error();
    rangement->conclure(tl::unexpected(raison), a.fini);
  }
  return rangement;
}

RangementEnCours::Capture RangementEnCours::faire_la_capture(const coeur::ImageRvba& ecran, const RectPx& zone,
                                                             const ChoixDeFiligrane& choix) {
  auto faite = capture_en_memoire(ecran, zone, choix);
  Capture capture = faite ? Capture(std::make_shared<const ImageAnnotee>(std::move(*faite)))
                          : tl::unexpected(std::move(faite.error()));
  boite::jalon("capture faite");
  {
    std::lock_guard l(verrou_);
    capture_ = capture;
  }
  change_.notify_all();
  return capture;
}

void RangementEnCours::conclure(Issue issue, const std::function<void()>& fini) {
  {
    std::lock_guard l(verrou_);
    issue_ = std::move(issue);
  }
  if (fini) fini();
  // Whoever waits for the end (the program quitting) finds the filing done with what it shares.
  {
    std::lock_guard l(verrou_);
    termine_ = true;
  }
  change_.notify_all();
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
