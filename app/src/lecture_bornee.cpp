// Reading PNG files, originals and documents with what they may hold checked before the rest is read.
#include "lecture_bornee.hpp"

#include <algorithm>
#include <limits>

#include "document.hpp"
#include "image.hpp"
#include "langue.hpp"
#include "plateforme/fichiers.hpp"

namespace kestrani {

namespace {

// The first part of a PNG file read after its header; each part after it is as large as all the
// parts before, so that the buffer grows with what was read.
constexpr std::size_t PREMIERE_PART = std::size_t{64} << 10;

// The bytes of a regular file just opened (or why it did not open), once its signature and PNG
// header are read and checked, never more than the header's image can take, nor than the
// document's image when `origine` is given: a file larger than the document allows is refused
// before any byte is read, as it would be whatever it starts with; then the smaller of the two
// bounds holds. The rest is read part by part, its chunks checked as they come: a damaged file is
// refused after the part that shows it.
tl::expected<std::vector<std::uint8_t>, RefusDeLecture> lire_png_borne(
    plateforme::ResultatSysteme<plateforme::FichierALire> fichier, const coeur::Origine* origine) {
  if (!fichier) return tl::unexpected(fichier.error());
  std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  if (origine) {
    auto max_du_document = coeur::taille_max_de_l_original(*origine, fichier->taille());
    if (!max_du_document) return tl::unexpected(std::move(max_du_document.error()));
    max = *max_du_document;
  }
  std::vector<std::uint8_t> octets;
  if (auto lu = fichier->lire(octets, coeur::OCTETS_D_ENTETE_PNG); !lu) return tl::unexpected(lu.error());
  auto entete = coeur::lire_entete_png(octets, fichier->taille());
  if (!entete) return tl::unexpected(std::move(entete.error()));
  max = std::min(max, coeur::taille_max_d_un_png(*entete));
  coeur::ControleDesMorceaux controle;
  // One byte past the bound tells a file that grew since it was opened.
  for (;;) {
    const std::uint64_t limite =
        std::min<std::uint64_t>(max + 1, octets.size() + std::max(octets.size(), PREMIERE_PART));
    // Exactly what this part may take, and never past the size the file had: the bytes kept are
    // held without room to spare.
    octets.reserve(static_cast<std::size_t>(std::min(limite, fichier->taille() + 1)));
    if (auto lu = fichier->lire(octets, static_cast<std::size_t>(limite)); !lu) return tl::unexpected(lu.error());
    if (auto verifie = controle.avancer(octets); !verifie) return tl::unexpected(std::move(verifie.error()));
    if (octets.size() < limite || octets.size() > max) break;
  }
  if (octets.size() > max) {
    if (origine)
      if (auto max_du_document = coeur::taille_max_de_l_original(*origine, octets.size()); !max_du_document)
        return tl::unexpected(std::move(max_du_document.error()));
    return tl::unexpected(coeur::lire_entete_png(octets, octets.size()).error());
  }
  return octets;
}

// The text of a regular file just opened, when it is not larger than a document can be.
tl::expected<std::string, RefusDeLecture> lire_texte_borne(
    plateforme::ResultatSysteme<plateforme::FichierALire> fichier) {
  if (!fichier) return tl::unexpected(fichier.error());
  if (auto taille = coeur::verifier_taille_du_document(fichier->taille()); !taille)
    return tl::unexpected(std::move(taille.error()));
  // One byte past the bound, for the reading to refuse a file that grew since it was opened.
  std::string texte;
  if (auto lu = fichier->lire(texte, coeur::DOCUMENT_OCTETS_MAX + 1); !lu) return tl::unexpected(lu.error());
  return texte;
}

}  // namespace

tl::expected<std::vector<std::uint8_t>, RefusDeLecture> lire_fichier_png(const std::filesystem::path& chemin) {
  return lire_png_borne(plateforme::FichierALire::ouvrir(chemin), nullptr);
}

tl::expected<std::vector<std::uint8_t>, RefusDeLecture> lire_fichier_png(const plateforme::DossierTenu& dossier,
                                                                         const std::string& nom, bool suivre_un_lien) {
  return lire_png_borne(plateforme::FichierALire::ouvrir(dossier, nom, suivre_un_lien), nullptr);
}

tl::expected<std::vector<std::uint8_t>, RefusDeLecture> lire_original(const std::filesystem::path& chemin,
                                                                      const coeur::Origine& origine) {
  return lire_png_borne(plateforme::FichierALire::ouvrir(chemin), &origine);
}

tl::expected<std::vector<std::uint8_t>, RefusDeLecture> lire_original(const plateforme::DossierTenu& dossier,
                                                                      const std::string& nom,
                                                                      const coeur::Origine& origine,
                                                                      bool suivre_un_lien) {
  return lire_png_borne(plateforme::FichierALire::ouvrir(dossier, nom, suivre_un_lien), &origine);
}

tl::expected<std::string, RefusDeLecture> lire_texte_de_document(const std::filesystem::path& chemin) {
  return lire_texte_borne(plateforme::FichierALire::ouvrir(chemin));
}

tl::expected<std::string, RefusDeLecture> lire_texte_de_document(const plateforme::DossierTenu& dossier,
                                                                 const std::string& nom, bool suivre_un_lien) {
  return lire_texte_borne(plateforme::FichierALire::ouvrir(dossier, nom, suivre_un_lien));
}

std::string texte_affichable(const RefusDeLecture& refus) {
  return std::visit([](const auto& raison) { return kestrani::texte_affichable(raison); }, refus);
}

}  // namespace kestrani
