/*
 * Finds, reads and checks the configuration file, then builds the shared store from it.
 * chemin_de_configuration picks the path, charger_configuration reads it with a size bound and
 * parses it, configuration_du_fichier joins the two, and construire_magasin installs the result
 * through resoudre_filigranes, falling back to the default configuration with both decisions in
 * error. Each getter locks the store only to copy one field. poser_filigrane_sortant and
 * suffixe_filigrane use one decision to draw the watermark and to word the message.
 */
#include "reglages/magasin.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "filigrane_dessin.hpp"
#include "langue.hpp"
#include "plateforme/fichiers.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

std::optional<std::string> variable_non_vide(const char* nom) {
  const char* valeur = std::getenv(nom);
  // An empty value counts as unset.
  if (valeur == nullptr || *valeur == '\0') return std::nullopt;
  return std::string(valeur);
}

}  // namespace

CheminDeConfiguration chemin_de_configuration() {
  if (const char* valeur = std::getenv("KESTRANI_CONFIGURATION"); valeur != nullptr && *valeur != '\0')
    return std::filesystem::path(valeur);
  std::filesystem::path dossier;
  // A relative XDG_CONFIG_HOME is ignored, and the home folder is used instead.
  if (auto xdg = variable_non_vide("XDG_CONFIG_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
    dossier = *xdg;
  } else if (auto home = plateforme::dossier_personnel()) {
    dossier = *home / ".config";
  } else {
    return tl::unexpected(std::string(textes().dossier_configuration_inconnu));
  }
  return dossier / "Kestrani" / "configuration.json";
}

tl::expected<coeur::Configuration, RefusDeLecture> charger_configuration(const std::filesystem::path& chemin) {
  auto lu = plateforme::lire_texte_ordinaire(chemin, CONFIGURATION_OCTETS_MAX);
  if (!lu) {
    // A missing file is not an error: the default configuration is used.
    if (lu.error() == std::errc::no_such_file_or_directory) return coeur::configuration_par_defaut();
    return tl::unexpected(lu.error());
  }
  const std::string& texte = *lu;
  // A text longer than the limit is refused as too large before parsing.
  if (texte.size() > CONFIGURATION_OCTETS_MAX) return tl::unexpected(std::make_error_code(std::errc::file_too_large));
  if (!plateforme::utf8_valide(texte)) return tl::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
  auto configuration = coeur::lire_configuration(texte);
  if (!configuration) return tl::unexpected(std::move(configuration.error()));
  return std::move(*configuration);
}

ConfigurationLue configuration_du_fichier() {
  ConfigurationLue lue{chemin_de_configuration()};
  // Without a path, chargee keeps its default value; langue_configuree still gives none, because
  // it checks the path first.
  if (lue.chemin) lue.chargee = charger_configuration(*lue.chemin);
  return lue;
}

std::optional<std::string> langue_configuree(const ConfigurationLue& lue) {
  if (!lue.chemin || !lue.chargee) return std::nullopt;
  return lue.chargee->langue;
}

tl::expected<void, std::string> resoudre_filigranes(MagasinDeConfiguration& valeur,
                                                    coeur::Configuration configuration) {
  // Both moments are decided before anything is written, so a failure on either leaves valeur
  // untouched.
  auto copie = coeur::filigrane_a_appliquer(configuration, MomentDuFiligrane::copie);
  if (!copie) return tl::unexpected(coeur::afficher_erreur(copie.error()));
  auto enregistrement = coeur::filigrane_a_appliquer(configuration, MomentDuFiligrane::enregistrement);
  if (!enregistrement) return tl::unexpected(coeur::afficher_erreur(enregistrement.error()));

  ChoixDeFiligrane choix_copie, choix_enregistrement;
  if (copie->has_value()) {
    auto partage = std::make_shared<const coeur::FiligraneVerifie>(std::move(**copie));
    choix_copie = ChoixDeFiligrane::Appliquer{partage};
    // Both come from the same drawing: the saving moment shares the copy's object.
    if (enregistrement->has_value()) choix_enregistrement = ChoixDeFiligrane::Appliquer{partage};
  } else if (enregistrement->has_value()) {
    choix_enregistrement =
        ChoixDeFiligrane::Appliquer{std::make_shared<const coeur::FiligraneVerifie>(std::move(**enregistrement))};
  }
  valeur.configuration = std::move(configuration);
  valeur.filigrane_copie = std::move(choix_copie);
  valeur.filigrane_enregistrement = std::move(choix_enregistrement);
  // Counting the revision lets the access's destructor notice the change and call quand_revise.
  ++valeur.revision;
  return {};
}

Magasin construire_magasin(ConfigurationLue lue) {
  MagasinDeConfiguration valeur;
  valeur.chemin = std::move(lue.chemin);
  std::string message;
  if (!valeur.chemin) {
    message = valeur.chemin.error();
  } else if (!lue.chargee) {
    // A read failure names the file, whose path then shows twice.
    const RefusDeLecture& refus = lue.chargee.error();
    const auto* erreur = std::get_if<std::error_code>(&refus);
    // A system error is worded with the path; any other refusal is shown as it is.
    const std::string raison = erreur ? texte_chemin_et_erreur(*valeur.chemin, *erreur) : texte_affichable(refus);
    message = fmt::format("{} ({})", raison, texte_affichable(*valeur.chemin));
  } else {
    auto resolu = resoudre_filigranes(valeur, std::move(*lue.chargee));
    if (resolu) return std::make_shared<MagasinPartage>(std::move(valeur));
    message = std::move(resolu.error());
  }
  // In every failure case the same sentence goes into both decisions and the load error, and the
  // revision stays 0.
  const std::string t = textes().configuration_illisible(message);
  valeur.filigrane_copie = ChoixDeFiligrane::Erreur{t};
  valeur.filigrane_enregistrement = ChoixDeFiligrane::Erreur{t};
  valeur.erreur_de_chargement = t;
  return std::make_shared<MagasinPartage>(std::move(valeur));
}

Magasin construire_magasin() { return construire_magasin(configuration_du_fichier()); }

coeur::Configuration copier_configuration(const Magasin& magasin) { return magasin->verrouiller()->configuration; }

ChoixDeFiligrane filigrane_du_magasin(const Magasin& magasin, MomentDuFiligrane moment) {
  const auto acces = magasin->verrouiller();
  return moment == MomentDuFiligrane::copie ? acces->filigrane_copie : acces->filigrane_enregistrement;
}

CheminDeConfiguration chemin_du_magasin(const Magasin& magasin) { return magasin->verrouiller()->chemin; }

std::optional<std::string> erreur_de_configuration(const Magasin& magasin) {
  return magasin->verrouiller()->erreur_de_chargement;
}

std::uint64_t revision_du_magasin(const Magasin& magasin) { return magasin->verrouiller()->revision; }

tl::expected<coeur::ImageRvba, std::string> poser_filigrane_sortant(const ChoixDeFiligrane& choix,
                                                                    const coeur::ImageRvba& image) {
  const coeur::FiligraneVerifie* filigrane = choix.a_appliquer();
  // With no watermark or one in error, the image is returned unchanged.
  if (filigrane == nullptr) return image;
  auto resultat = coeur::apposer_filigrane(*filigrane, image);
  if (!resultat) return tl::unexpected(textes().filigrane_impossible(coeur::afficher_erreur(resultat.error())));
  return std::move(*resultat);
}

std::string suffixe_filigrane(std::string_view message, std::string_view fin, const ChoixDeFiligrane& choix) {
  const Textes& t = textes();
  if (choix.a_appliquer() != nullptr) return fmt::format("{}, {}{}", message, t.avec_filigrane, fin);
  // An error decision adds its reason; no decision adds nothing between the message and the
  // ending.
  if (const std::string* phrase = choix.erreur()) return fmt::format("{}, {}{}", message, t.sans_filigrane(*phrase), fin);
  return fmt::format("{}{}", message, fin);
}

}  // namespace kestrani
