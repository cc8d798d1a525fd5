#include "ecriture_atomique.hpp"

#include "langue.hpp"
#include "textes/textes.hpp"

namespace kestrani {

std::string phrase_d_echec_d_ecriture(const std::filesystem::path& cible,
                                      const plateforme::EchecDEcriture& echec) {
  if (echec.nom_illisible) return textes().nom_de_fichier_illisible(texte_affichable(cible));
  return texte_chemin_et_erreur(cible, echec.erreur);
}

tl::expected<void, std::string> ecrire_fichier_atomique(const std::filesystem::path& cible,
                                                        std::span<const std::uint8_t> contenu) {
  auto ecrit = plateforme::ecrire_atomiquement(cible, contenu);
  if (!ecrit) return tl::unexpected(phrase_d_echec_d_ecriture(cible, ecrit.error()));
  return {};
}

tl::expected<void, std::string> ecrire_fichier_atomique(const std::filesystem::path& cible,
                                                        std::string_view contenu) {
  return ecrire_fichier_atomique(
      cible, std::span(reinterpret_cast<const std::uint8_t*>(contenu.data()), contenu.size()));
}

}  // namespace kestrani
