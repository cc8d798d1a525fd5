// Letting the open capture's decoded original go while the texture on screen holds it, and
// taking it back.
#include "editeur/original.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include "bibliotheque/visible.hpp"
#include "editeur/etat.hpp"
#include "plateforme/memoire.hpp"

namespace kestrani {

namespace {

// The largest original let go: a full HD screen's. Taking one back reads the whole texture into
// fresh memory on the UI thread, in the frame of the edit that needs it, which then shows nothing
// for that long (measured: a tenth of a second for 3840 × 2160, over a second for 12000 × 9000);
// a larger original stays while it is shown.
constexpr std::uint64_t PIXELS_MAX_D_UN_ORIGINAL_LACHE = 1920 * 1080;

}  // namespace

void lacher_l_original(EtatEditeur& etat) {
  if (!etat.edition) return;
  SessionEditeur& s = *etat.edition;
  const std::shared_ptr<const coeur::OriginalCharge>& original = s.capture_ouverte.original;
  if (!original || !s.texture_rendu || s.texture_rendu->nom_gl() == 0 || !s.dernier_envoye) return;
  if (s.dernier_affiche < s.premier_travail || s.dernier_affiche != etat.fil_de_rendu.numero) return;
  if (!s.dernier_envoye->annotations.empty() || s.dernier_envoye->cadre) return;
  if (std::uint64_t{original->image.largeur} * original->image.hauteur > PIXELS_MAX_D_UN_ORIGINAL_LACHE) return;
  const boite::Vec2 taille = s.texture_rendu->taille();
  if (taille.x != static_cast<float>(original->image.largeur) || taille.y != static_cast<float>(original->image.hauteur))
    return;
  s.original_lache = OriginalLache{original, original->empreinte, original->avertissements, original->image.largeur,
                                   original->image.hauteur};
  s.capture_ouverte.original.reset();
  plateforme::rendre_la_memoire_libre_dans(std::chrono::seconds(2));
}

tl::expected<void, std::string> reprendre_l_original(EtatEditeur& etat) {
  if (!etat.edition) return {};
  SessionEditeur& s = *etat.edition;
  if (s.capture_ouverte.original) return {};
  std::shared_ptr<const coeur::OriginalCharge> original;
  if (const OriginalLache* lache = s.original_lache ? &*s.original_lache : nullptr) {
    original = lache->encore.lock();
    if (!original && s.texture_rendu) {
      if (auto pixels = etat.contexte.lire_pixels(*s.texture_rendu)) {
        if (auto image = coeur::nouvelle_image(lache->largeur, lache->hauteur, std::move(*pixels))) {
          original = std::make_shared<const coeur::OriginalCharge>(
              coeur::OriginalCharge{lache->empreinte, std::move(*image), lache->avertissements, {}});
        }
      }
    }
  }
  if (!original) {
    auto decode = original_partage(s.capture_ouverte.document.origine, s.capture_ouverte.octets_original);
    if (!decode) {
      s.reprise_impossible = true;
      return tl::unexpected(coeur::afficher_erreur(decode.error()));
    }
    original = std::move(*decode);
  }
  s.capture_ouverte.original = std::move(original);
  s.original_lache.reset();
  s.reprise_impossible = false;
  return {};
}

}  // namespace kestrani
