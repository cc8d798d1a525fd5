// The running program's file, found through the mapping of its own code in /proc/self/maps:
// "start-end perms offset major:minor inode   path" on each line; the file at that path checked
// against it.
#include "plateforme/programme_en_cours.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "plateforme/descripteur.hpp"
#include "plateforme/fichiers.hpp"

namespace kestrani::plateforme {

namespace {

// The first line of `reste`, taken off it.
std::string_view ligne_suivante(std::string_view& reste) {
  const std::size_t saut = reste.find('\n');
  const std::string_view ligne = reste.substr(0, saut);
  reste = saut == std::string_view::npos ? std::string_view() : reste.substr(saut + 1);
  return ligne;
}

// One field of the line, up to `fin`, read in base `base`; the line goes on after `fin`.
template <class T>
bool champ(std::string_view& ligne, char fin, int base, T& valeur) {
  const auto [p, e] = std::from_chars(ligne.data(), ligne.data() + ligne.size(), valeur, base);
  if (e != std::errc() || p == ligne.data() + ligne.size() || *p != fin) return false;
  ligne.remove_prefix(static_cast<std::size_t>(p - ligne.data()) + 1);
  return true;
}

// The mapping a line describes, when it holds `adresse`.
struct Projection {
  std::uint64_t inode = 0;
  std::string_view chemin;
};

bool lire_la_ligne(std::string_view ligne, std::uintptr_t adresse, Projection& p) {
  std::uintptr_t debut = 0, fin = 0;
  std::uint64_t decalage = 0;
  if (!champ(ligne, '-', 16, debut) || !champ(ligne, ' ', 16, fin) || adresse < debut || adresse >= fin) return false;
  const std::size_t apres_droits = ligne.find(' ');
  if (apres_droits == std::string_view::npos) return false;
  ligne.remove_prefix(apres_droits + 1);
  unsigned majeur = 0, mineur = 0;
  if (!champ(ligne, ' ', 16, decalage) || !champ(ligne, ':', 16, majeur) || !champ(ligne, ' ', 16, mineur))
    return false;
  const auto [q, e] = std::from_chars(ligne.data(), ligne.data() + ligne.size(), p.inode);
  if (e != std::errc()) return false;
  ligne.remove_prefix(static_cast<std::size_t>(q - ligne.data()));
  const std::size_t chemin = ligne.find_first_not_of(' ');
  p.chemin = chemin == std::string_view::npos ? std::string_view() : ligne.substr(chemin);
  return true;
}

// The number of the inode open at `fd` as the kernel holds it: the "ino:" line of
// /proc/self/fdinfo; none where the kernel writes no such line (before Linux 5.14).
std::optional<std::uint64_t> numero_en_memoire(int fd) {
  auto infos = lire_texte(fmt::format("/proc/self/fdinfo/{}", fd));
  if (!infos) return std::nullopt;
  for (std::string_view reste = *infos; !reste.empty();) {
    std::string_view ligne = ligne_suivante(reste);
    if (!ligne.starts_with("ino:")) continue;
    ligne.remove_prefix(std::min(ligne.find_first_not_of(" \t", 4), ligne.size()));
    std::uint64_t numero = 0;
    const auto [fin, e] = std::from_chars(ligne.data(), ligne.data() + ligne.size(), numero);
    if (e == std::errc() && fin == ligne.data() + ligne.size()) return numero;
  }
  return std::nullopt;
}

tl::expected<std::filesystem::path, std::error_code> chercher_le_fichier_du_programme() {
  auto cartes = lire_texte("/proc/self/maps");
  if (!cartes) return tl::unexpected(cartes.error());
  // This very function's code lies in the program's file, whoever loaded it.
  const auto ici = reinterpret_cast<std::uintptr_t>(&chercher_le_fichier_du_programme);
  for (std::string_view reste = *cartes; !reste.empty();) {
    Projection p;
    if (!lire_la_ligne(ligne_suivante(reste), ici, p)) continue;
    // Only a file has an absolute path there; "[anon]" and the like are none.
    if (p.inode == 0 || !p.chemin.starts_with('/'))
      return tl::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    const std::filesystem::path chemin(p.chemin);
    const Descripteur fichier(::open(chemin.c_str(), O_PATH | O_CLOEXEC));
    struct stat etat {};
    if (!fichier.valide() || ::fstat(fichier.get(), &etat) != 0) {
      const std::error_code e = erreur_systeme();
      return tl::unexpected(signifie_absent(e) ? std::error_code(ESTALE, std::system_category()) : e);
    }
    // The path is where the mapped file is now (renamed since, it names the new name; removed, it
    // ends in " (deleted)"), and the file open there is that one when its inode bears the number
    // the mapping gives: stat's, or the inode's as the kernel holds it. An overlay that copied a
    // file of its lower layer up (at its first change, when it had other links there) gives stat
    // the upper file's number from then on, while the inode it serves keeps the lower file's,
    // the one the mapping names where the kernel names the overlay's inode there. The device the
    // mapping names is never compared with stat's: on btrfs (a subvolume's device for stat, the
    // file system's in the mapping) and on overlay file systems the two differ for the very same
    // file.
    if (static_cast<std::uint64_t>(etat.st_ino) != p.inode && numero_en_memoire(fichier.get()) != p.inode)
      return tl::unexpected(std::error_code(ESTALE, std::system_category()));
    return chemin;
  }
  return tl::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
}

}  // namespace

const tl::expected<std::filesystem::path, std::error_code>& fichier_du_programme() {
  static const tl::expected<std::filesystem::path, std::error_code> fichier = chercher_le_fichier_du_programme();
  return fichier;
}

}  // namespace kestrani::plateforme
