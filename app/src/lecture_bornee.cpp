// Reading PNG files, originals and documents with what they may hold checked before the rest is read.
#include "lecture_bornee.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "document.hpp"
#include "image.hpp"
#include "langue.hpp"
#include "plateforme/fichiers.hpp"

namespace kestrani {

namespace {

// The first part of a PNG file read after its header; each part after it is as large as all the
// parts before, so that the buffer grows with what was read.
constexpr std::size_t PREMIERE_PART = std::size_t{64} << 10;

// The bytes of a regular file just opened (or why it did not open) and their image, once its
// signature and PNG header are read and checked, never more than the header's image can take, nor
// than the document's image when `origine` is given: a file larger than the document allows is
// refused before any byte is read, as it would be whatever it starts with; then the smaller of the
// two bounds holds. The rest is read part by part as the decoder asks for it: a damaged file is
// refused after the part that shows it.
tl::expected<PngLu, RefusDeLecture> lire_png_borne(plateforme::ResultatSysteme<plateforme::FichierALire> fichier,
                                                   const coeur::Origine* origine) {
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
  std::optional<RefusDeLecture> refus;
  const coeur::SuiteDUnPng suite = [&](std::vector<std::uint8_t>& lus) {
    // One byte past the bound tells a file that grew since it was opened.
    const std::uint64_t limite = std::min<std::uint64_t>(max + 1, lus.size() + std::max(lus.size(), PREMIERE_PART));
    // Exactly what this part may take, and never past the size the file had: the bytes kept are
    // held without room to spare.
    lus.reserve(static_cast<std::size_t>(std::min(limite, fichier->taille() + 1)));
    if (auto lu = fichier->lire(lus, static_cast<std::size_t>(limite)); !lu) {
      refus = lu.error();
      return false;
    }
    if (lus.size() <= max) return true;
    if (origine)
      if (auto max_du_document = coeur::taille_max_de_l_original(*origine, lus.size()); !max_du_document) {
        refus = std::move(max_du_document.error());
        return false;
      }
    refus = coeur::lire_entete_png(lus, lus.size()).error();
    return false;
  };
  auto decodee = coeur::decoder_png_au_fil(octets, suite);
  if (refus) return tl::unexpected(std::move(*refus));
  if (!decodee) return tl::unexpected(std::move(decodee.error()));
  return PngLu{std::move(octets), std::move(*decodee)};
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

tl::expected<PngLu, RefusDeLecture> lire_fichier_png(const std::filesystem::path& chemin) {
  return lire_png_borne(plateforme::FichierALire::ouvrir(chemin), nullptr);
}

tl::expected<PngLu, RefusDeLecture> lire_fichier_png(const plateforme::DossierTenu& dossier, const std::string& nom,
                                                     bool suivre_un_lien) {
  return lire_png_borne(plateforme::FichierALire::ouvrir(dossier, nom, suivre_un_lien), nullptr);
}

tl::expected<PngLu, RefusDeLecture> lire_original(const std::filesystem::path& chemin, const coeur::Origine& origine) {
  return lire_png_borne(plateforme::FichierALire::ouvrir(chemin), &origine);
}

tl::expected<PngLu, RefusDeLecture> lire_original(const plateforme::DossierTenu& dossier, const std::string& nom,
                                                  const coeur::Origine& origine, bool suivre_un_lien) {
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
