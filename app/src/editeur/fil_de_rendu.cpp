// The editor's render worker: the thread, its channels and its loop.
#include "editeur/fil_de_rendu.hpp"

#include <pthread.h>

#include <chrono>
#include <system_error>

#include "bibliotheque/apercus.hpp"
#include "langue.hpp"
#include "plateforme/fils.hpp"
#include "plateforme/memoire.hpp"
#include "plateforme/parallele.hpp"
#include "rendu_progressif.hpp"

namespace kestrani {

coeur::Resultat<coeur::ImageRvba> aplatir_pour_l_apercu(const std::shared_ptr<const coeur::OriginalCharge>& original,
                                                        const coeur::Document& document) {
  return coeur::aplatir_sans_filigrane(*original, document);
}

Rendeur rendeur_entier() {
  return [](const std::shared_ptr<const coeur::OriginalCharge>& original, const coeur::Document& document, std::uint64_t,
            std::optional<std::uint64_t>) -> coeur::Resultat<coeur::ChangementDImage> {
    coeur::Resultat<coeur::ImageRvba> image = aplatir_pour_l_apercu(original, document);
    if (!image) return coeur::Echec(std::move(image.error()));
    return coeur::ChangementDImage{std::make_shared<const coeur::ImageRvba>(std::move(*image)), {}};
  };
}

Rendeur rendeur_progressif() {
  // Copies of the renderer share its state; the worker calls one at a time.
  auto rendu = std::make_shared<coeur::RenduProgressif>(plateforme::pool_parallele());
  return [rendu](const std::shared_ptr<const coeur::OriginalCharge>& original, const coeur::Document& document,
                 std::uint64_t numero, std::optional<std::uint64_t> depuis) {
    const std::size_t avant = rendu->octets_gardes();
    coeur::Resultat<coeur::ChangementDImage> image = rendu->rendre(original, document, numero, depuis);
    // Surfaces let go (the last annotation undone, another capture): given back to the system
    // once the picture handed over is freed too.
    if (rendu->octets_gardes() < avant) plateforme::rendre_la_memoire_libre_dans(std::chrono::seconds(2));
    return image;
  };
}

FilDeRendu demarrer_fil_de_rendu(const boite::Contexte& ctx, boite::IdFenetre fenetre) {
  return demarrer_fil_de_rendu(rendeur_progressif(), [ctx, fenetre] { ctx.repeindre_fenetre(fenetre); },
                               ctx.taille_max_texture());
}

// The worker's ends of the channels and what it renders with, kept by the editor's end until the
// worker runs.
struct OuvrierDeRendu {
  plateforme::Canal<TravailDeRendu>::Recepteur travaux;
  plateforme::Canal<ResultatDeRendu>::Expediteur resultats;
  Rendeur rendeur;
  std::function<void()> repeindre;
  std::uint32_t cote_max;
};

namespace {

// Starts the worker unless it runs; the system's reason when it cannot.
std::optional<std::error_code> lancer_l_ouvrier(FilDeRendu& fil) {
  if (!fil.en_attente) return std::nullopt;
  auto lance = plateforme::detacher_fil([ouvrier = fil.en_attente] {
    pthread_setname_np(pthread_self(), "rendu");
    OuvrierDeRendu& o = *ouvrier;
    boucle_de_rendu(std::move(o.travaux), std::move(o.resultats), o.rendeur, o.repeindre, o.cote_max);
  }, plateforme::FinDuFil::Abandonnee);
  if (!lance) return lance.error();
  fil.en_attente.reset();
  return std::nullopt;
}

}  // namespace

FilDeRendu demarrer_fil_de_rendu(Rendeur rendeur, std::function<void()> repeindre, std::uint32_t cote_max) {
  auto [envoi_travaux, reception_travaux] = plateforme::Canal<TravailDeRendu>::creer();
  auto [envoi_resultats, reception_resultats] = plateforme::Canal<ResultatDeRendu>::creer();
  FilDeRendu fil;
  fil.travaux = std::move(envoi_travaux);
  fil.resultats = std::move(reception_resultats);
  fil.en_attente = std::make_shared<OuvrierDeRendu>(OuvrierDeRendu{
      std::move(reception_travaux), std::move(envoi_resultats), std::move(rendeur), std::move(repeindre), cote_max});
  // Tried again with the next job when it cannot start now.
  (void)lancer_l_ouvrier(fil);
  return fil;
}

std::uint64_t envoyer_travail_de_rendu(FilDeRendu& fil, coeur::Document document,
                                       std::shared_ptr<const coeur::OriginalCharge> original,
                                       std::optional<std::uint64_t> image_tenue) {
  ++fil.numero;
  if (std::optional<std::error_code> echec = lancer_l_ouvrier(fil)) {
    // No worker to take the job: it is answered at once with why.
    ResultatDeRendu resultat;
    resultat.numero = fil.numero;
    resultat.image = texte_affichable(*echec);
    fil.en_attente->resultats.envoyer(std::move(resultat));
    return fil.numero;
  }
  fil.travaux.envoyer(TravailDeRendu{fil.numero, std::move(document), std::move(original), image_tenue});
  return fil.numero;
}

std::optional<ResultatDeRendu> dernier_resultat_de_rendu(FilDeRendu& fil) {
  std::optional<ResultatDeRendu> dernier;
  while (auto r = fil.resultats.recevoir()) dernier = std::move(r);
  return dernier;
}

void boucle_de_rendu(plateforme::Canal<TravailDeRendu>::Recepteur travaux,
                     plateforme::Canal<ResultatDeRendu>::Expediteur resultats,
                     const Rendeur& rendeur, const std::function<void()>& repeindre, std::uint32_t cote_max) {
  while (std::optional<TravailDeRendu> travail = travaux.attendre()) {
    // Only the newest job waiting is worth rendering.
    while (std::optional<TravailDeRendu> plus_recent = travaux.recevoir()) travail = std::move(plus_recent);

    ResultatDeRendu resultat;
    resultat.numero = travail->numero;
    resultat.disposition = coeur::taille_aplatie(travail->document);
    // The canvas never shows more than one image pixel per screen pixel: reduced to the largest
    // texture, a picture loses nothing on screen. Copies and exports flatten the whole image.
    const bool a_reduire = resultat.disposition.largeur > cote_max || resultat.disposition.hauteur > cote_max;
    coeur::Resultat<coeur::ChangementDImage> image =
        rendeur(travail->original, travail->document, travail->numero, a_reduire ? std::nullopt : travail->image_tenue);
    if (image) {
      const coeur::ImageRvba* entiere = image->entiere.get();
      if (entiere && (entiere->largeur > cote_max || entiere->hauteur > cote_max))
        image->entiere = std::make_shared<const coeur::ImageRvba>(reduire_image(*entiere, cote_max, cote_max));
      resultat.image = std::move(*image);
    } else {
      resultat.image = coeur::afficher_erreur(image.error());
    }
    resultat.encadre = travail->document.cadre.has_value();
    travail.reset();
    if (!resultats.envoyer(std::move(resultat))) return;
    repeindre();
  }
}

}  // namespace kestrani
