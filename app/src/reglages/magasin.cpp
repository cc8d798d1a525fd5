#include "reglages/magasin.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "filigrane_dessin.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

std::optional<std::string> variable_non_vide(const char* nom) {
  const char* valeur = std::getenv(nom);
  if (valeur == nullptr || *valeur == '\0') return std::nullopt;
  return std::string(valeur);
}

// The user's home folder: $HOME, else the password database.
std::optional<std::filesystem::path> dossier_personnel() {
  if (auto home = variable_non_vide("HOME")) return std::filesystem::path(*home);
  long taille = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string tampon(taille > 0 ? static_cast<std::size_t>(taille) : 16384, '\0');
  passwd entree{};
  passwd* trouvee = nullptr;
  if (getpwuid_r(getuid(), &entree, tampon.data(), tampon.size(), &trouvee) == 0 && trouvee != nullptr &&
      trouvee->pw_dir != nullptr && *trouvee->pw_dir != '\0')
    return std::filesystem::path(trouvee->pw_dir);
  return std::nullopt;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool utf8_valide(std::string_view texte) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(texte.data());
  const std::size_t taille = texte.size();
  std::size_t i = 0;
  while (i < taille) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    // A character is at most four bytes: a short window keeps ICU's 32-bit offsets safe.
    std::int32_t j = 0;
    const std::int32_t n = static_cast<std::int32_t>(std::min<std::size_t>(taille - i, 4));
    UChar32 c;
    U8_NEXT(p + i, j, n, c);
    if (c < 0) return false;
    i += static_cast<std::size_t>(j);
  }
  return true;
}

enum class Lecture { Lu, Absent, Echec };

// The whole file, or whether it is missing, or the system's error.
Lecture lire_fichier(const std::filesystem::path& chemin, std::string& contenu, std::error_code& erreur) {
  const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Lecture::Absent;
    erreur = std::error_code(errno, std::system_category());
    return Lecture::Echec;
  }
  char tampon[65536];
  for (;;) {
    const ssize_t lu = ::read(fd, tampon, sizeof tampon);
    if (lu == 0) break;
    if (lu < 0) {
      if (errno == EINTR) continue;
      erreur = std::error_code(errno, std::system_category());
      ::close(fd);
      return Lecture::Echec;
    }
    contenu.append(tampon, static_cast<std::size_t>(lu));
  }
  ::close(fd);
  return Lecture::Lu;
}

}  // namespace

CheminDeConfiguration chemin_de_configuration() {
  if (const char* valeur = std::getenv("KESTRANI_CONFIGURATION"); valeur != nullptr && *valeur != '\0')
    return std::filesystem::path(valeur);
  std::filesystem::path dossier;
  if (auto xdg = variable_non_vide("XDG_CONFIG_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
    dossier = *xdg;
  } else if (auto home = dossier_personnel()) {
    dossier = *home / ".config";
  } else {
    return tl::unexpected(std::string(textes().dossier_configuration_inconnu));
  }
  return dossier / "Kestrani" / "configuration.json";
}

tl::expected<coeur::Configuration, std::string> charger_configuration(const std::filesystem::path& chemin) {
  std::string texte;
  std::error_code erreur;
  switch (lire_fichier(chemin, texte, erreur)) {
    case Lecture::Absent: return coeur::configuration_par_defaut();
    case Lecture::Echec: return tl::unexpected(texte_chemin_et_erreur(chemin, erreur));
    case Lecture::Lu: break;
  }
  if (!utf8_valide(texte))
    return tl::unexpected(texte_chemin_et_erreur(chemin, std::make_error_code(std::errc::illegal_byte_sequence)));
  auto configuration = coeur::lire_configuration(texte);
  if (!configuration) return tl::unexpected(coeur::afficher_erreur(configuration.error()));
  return std::move(*configuration);
}

std::optional<std::string> langue_configuree() {
  const CheminDeConfiguration chemin = chemin_de_configuration();
  if (!chemin) return std::nullopt;
  auto configuration = charger_configuration(*chemin);
  if (!configuration) return std::nullopt;
  return std::move(configuration->langue);
}

tl::expected<void, std::string> resoudre_filigranes(MagasinDeConfiguration& valeur,
                                                    coeur::Configuration configuration) {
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
  ++valeur.revision;
  return {};
}

Magasin construire_magasin() {
  MagasinDeConfiguration valeur;
  valeur.chemin = chemin_de_configuration();
  std::string message;
  if (!valeur.chemin) {
    message = valeur.chemin.error();
  } else {
    auto charge = charger_configuration(*valeur.chemin);
    if (!charge) {
      message = fmt::format("{} ({})", charge.error(), texte_affichable(*valeur.chemin));
    } else {
      auto resolu = resoudre_filigranes(valeur, std::move(*charge));
      if (resolu) return std::make_shared<MagasinPartage>(std::move(valeur));
      message = std::move(resolu.error());
    }
  }
  const std::string t = textes().configuration_illisible(message);
  valeur.filigrane_copie = ChoixDeFiligrane::Erreur{t};
  valeur.filigrane_enregistrement = ChoixDeFiligrane::Erreur{t};
  valeur.erreur_de_chargement = t;
  return std::make_shared<MagasinPartage>(std::move(valeur));
}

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
  if (filigrane == nullptr) return image;
  auto resultat = coeur::apposer_filigrane(*filigrane, image);
  if (!resultat) return tl::unexpected(textes().filigrane_impossible(coeur::afficher_erreur(resultat.error())));
  return std::move(*resultat);
}

std::string suffixe_filigrane(std::string_view message, std::string_view fin, const ChoixDeFiligrane& choix) {
  const Textes& t = textes();
  if (choix.a_appliquer() != nullptr) return fmt::format("{}, {}{}", message, t.avec_filigrane, fin);
  if (const std::string* phrase = choix.erreur()) return fmt::format("{}, {}{}", message, t.sans_filigrane(*phrase), fin);
  return fmt::format("{}{}", message, fin);
}

}  // namespace kestrani
