// Reading PNG files, originals and documents with what they may hold checked before the rest is read.
#include "lecture_bornee.hpp"

#include "document.hpp"
#include "image.hpp"
#include "langue.hpp"
#include "plateforme/fichiers.hpp"

namespace kestrani {

tl::expected<std::vector<std::uint8_t>, RefusDeLecture> lire_fichier_png(const std::filesystem::path& chemin) {
  auto fichier = plateforme::FichierALire::ouvrir(chemin);
  if (!fichier) return tl::unexpected(fichier.error());
  std::vector<std::uint8_t> octets;
  if (auto lu = fichier->lire(octets, coeur::OCTETS_D_ENTETE_PNG); !lu) return tl::unexpected(lu.error());
  auto entete = coeur::lire_entete_png(octets, fichier->taille());
  if (!entete) return tl::unexpected(std::move(entete.error()));
  // One byte past the bound tells a file that grew since it was opened.
  const std::uint64_t max = coeur::taille_max_d_un_png(*entete);
  if (auto lu = fichier->lire(octets, max + 1); !lu) return tl::unexpected(lu.error());
  if (octets.size() > max) return tl::unexpected(coeur::lire_entete_png(octets, octets.size()).error());
  return octets;
}

tl::expected<std::vector<std::uint8_t>, RefusDeLecture> lire_original(const std::filesystem::path& chemin,
                                                                      const coeur::Origine& origine) {
  auto fichier = plateforme::FichierALire::ouvrir(chemin);
  if (!fichier) return tl::unexpected(fichier.error());
  auto max = coeur::taille_max_de_l_original(origine, fichier->taille());
  if (!max) return tl::unexpected(std::move(max.error()));
  // One byte past the bound tells a file that grew since it was opened.
  std::vector<std::uint8_t> octets;
  if (auto lu = fichier->lire(octets, *max + 1); !lu) return tl::unexpected(lu.error());
  if (octets.size() > *max) return tl::unexpected(coeur::taille_max_de_l_original(origine, octets.size()).error());
  return octets;
}

tl::expected<std::string, RefusDeLecture> lire_texte_de_document(const std::filesystem::path& chemin) {
  auto fichier = plateforme::FichierALire::ouvrir(chemin);
  if (!fichier) return tl::unexpected(fichier.error());
  if (auto taille = coeur::verifier_taille_du_document(fichier->taille()); !taille)
    return tl::unexpected(std::move(taille.error()));
  // One byte past the bound, for the reading to refuse a file that grew since it was opened.
  std::string texte;
  if (auto lu = fichier->lire(texte, coeur::DOCUMENT_OCTETS_MAX + 1); !lu) return tl::unexpected(lu.error());
  return texte;
}

std::string texte_affichable(const RefusDeLecture& refus) {
  return std::visit([](const auto& raison) { return kestrani::texte_affichable(raison); }, refus);
}

}  // namespace kestrani
