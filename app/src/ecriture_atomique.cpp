// Atomic writes with the sentences the windows show, and the folders they write in, held.
#include "ecriture_atomique.hpp"

#include "langue.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

// Views the text's bytes without copying them; the view is used at once, while the text still
// lives.
std::span<const std::uint8_t> octets_du_texte(std::string_view texte) {
  return {reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()};
}

}  // namespace

std::string phrase_d_echec_d_ecriture(const std::filesystem::path& cible,
                                      const plateforme::EchecDEcriture& echec) {
  // An unusable file name takes precedence over the error code.
  if (echec.nom_illisible) return textes().nom_de_fichier_illisible(texte_affichable(cible));
  return texte_chemin_et_erreur(cible, echec.erreur);
}

tl::expected<void, std::string> ecrire_fichier_atomique(const std::filesystem::path& cible,
                                                        std::span<const std::uint8_t> contenu,
                                                        std::optional<mode_t> permissions) {
  // On failure the target is left as it was, so only the sentence needs building.
  auto ecrit = plateforme::ecrire_atomiquement(cible, contenu, permissions);
  if (!ecrit) return tl::unexpected(phrase_d_echec_d_ecriture(cible, ecrit.error()));
  return {};
}

tl::expected<void, std::string> ecrire_fichier_atomique(const std::filesystem::path& cible,
                                                        std::string_view contenu,
                                                        std::optional<mode_t> permissions) {
  return ecrire_fichier_atomique(cible, octets_du_texte(contenu), permissions);
}

tl::expected<void, std::string> ecrire_fichier_atomique(const plateforme::DossierTenu& dossier, const std::string& nom,
                                                        std::span<const std::uint8_t> contenu) {
  auto ecrit = plateforme::ecrire_atomiquement(dossier, nom, contenu);
  // The sentence names the folder's path joined with nom, as a plain path write would.
  if (!ecrit) return tl::unexpected(phrase_d_echec_d_ecriture(dossier.chemin() / nom, ecrit.error()));
  return {};
}

tl::expected<void, std::string> ecrire_fichier_atomique(const plateforme::DossierTenu& dossier, const std::string& nom,
                                                        std::string_view contenu) {
  return ecrire_fichier_atomique(dossier, nom, octets_du_texte(contenu));
}

tl::expected<plateforme::DossierTenu, std::string> tenir_le_dossier_de(const std::filesystem::path& fichier,
                                                                       std::size_t profondeur, bool creer) {
  // Only the parent folder is held; profondeur counts the names of fichier below the root.
  auto dossier = plateforme::tenir_sous_la_racine(fichier.parent_path(), profondeur, creer);
  if (!dossier) return tl::unexpected(phrase_du_refus(dossier.error()));
  // Success with no folder means the folder is missing and creer did not make it. This is reported
  // as ENOENT on fichier, matching the sentence a write there would give.
  if (!*dossier) return tl::unexpected(texte_chemin_et_erreur(fichier, std::make_error_code(std::errc::no_such_file_or_directory)));
  return std::move(**dossier);
}

// Without a `lien` text, the library's sentence is used.
std::string phrase_du_refus(const plateforme::Refus& refus) { return phrase_du_refus(refus, textes().lien_non_suivi); }

std::string phrase_du_refus(const plateforme::Refus& refus, std::string_view lien) {
  // A link gets the `lien` sentence instead of a system error.
  if (refus.lien()) return formater_libelle_valeur(refus.chemin, lien);
  return texte_chemin_et_erreur(refus.chemin, refus.erreur);
}

std::string phrase_de_lecture_refusee(const std::filesystem::path& fichier, const std::error_code& erreur) {
  return phrase_de_lecture_refusee(fichier, erreur, textes().lien_non_suivi);
}

std::string phrase_de_lecture_refusee(const std::filesystem::path& fichier, const std::error_code& erreur,
                                      std::string_view lien) {
  // O_NOFOLLOW refuses a link at the file's name with ELOOP.
  if (erreur == std::errc::too_many_symbolic_link_levels) return phrase_du_refus(plateforme::Refus{fichier, {}}, lien);
  // Any other code, missing files included, keeps the path and system error form.
  return texte_chemin_et_erreur(fichier, erreur);
}

}  // namespace kestrani
