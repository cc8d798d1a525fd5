// Reading a PNG file from disk with its header checked before the rest is read.
#include "lecture_png.hpp"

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

std::string texte_affichable(const RefusDeLecture& refus) {
  return std::visit([](const auto& raison) { return kestrani::texte_affichable(raison); }, refus);
}

}  // namespace kestrani
