// What a closed library view leaves for the next one, and its check against the disk.
#include "bibliotheque/souvenir.hpp"

#include <utility>

#include "plateforme/fichiers.hpp"

namespace kestrani {

void deposer_souvenir(SouvenirBibliotheque& souvenir, const std::filesystem::path& racine,
                      LectureBibliotheque lecture, Apercus& apercus) {
  // The first cards of the list are the ones a new view shows first.
  SouvenirBibliotheque::ApercusGardes gardes;
  std::size_t textures = 0;
  for (const EntreeBibliotheque& e : lecture.visibles) {
    if (textures == TEXTURES_GARDEES) break;
    auto place = apercus.cache.find(e.fichier_image);
    if (place == apercus.cache.end()) continue;
    EntreeApercu& a = place->second;
    if (!a.estampille || a.estampille != e.estampille || (!a.texture && !a.erreur)) continue;
    if (a.texture) ++textures;
    a.demandee.reset();
    a.derniere_image = 0;
    gardes.emplace(place->first, std::move(a));
  }
  SouvenirBibliotheque::Contenu contenu{racine, std::move(lecture), std::move(gardes)};
  // What was kept before is let go outside the lock.
  std::optional<SouvenirBibliotheque::Contenu> ancien;
  std::lock_guard verrou(souvenir.verrou);
  ancien = std::exchange(souvenir.contenu, std::move(contenu));
}

std::optional<SouvenirBibliotheque::Contenu> reprendre_souvenir(SouvenirBibliotheque& souvenir,
                                                                const std::filesystem::path& racine) {
  std::optional<SouvenirBibliotheque::Contenu> contenu;
  {
    std::lock_guard verrou(souvenir.verrou);
    if (!souvenir.contenu || souvenir.contenu->racine != racine) return std::nullopt;
    contenu = std::exchange(souvenir.contenu, std::nullopt);
  }
  std::vector<EntreeBibliotheque>& visibles = contenu->lecture.visibles;
  std::erase_if(visibles, [&](EntreeBibliotheque& e) {
    auto m = plateforme::metadonnees(e.fichier_image);
    const std::optional<Estampille> maintenant =
        m ? std::optional<Estampille>(Estampille{m->taille, m->modification}) : std::nullopt;
    if (e.estampille != maintenant) contenu->apercus.erase(e.fichier_image);
    if (!maintenant) return true;
    e.estampille = maintenant;
    return false;
  });
  return contenu;
}

}  // namespace kestrani
