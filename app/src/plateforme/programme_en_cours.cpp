// The running program's file, found through the mapping of its own code in /proc/self/maps:
// "start-end perms offset major:minor inode   path" on each line.
#include "plateforme/programme_en_cours.hpp"

#include <charconv>
#include <cstdint>
#include <string_view>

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

// What the kernel appends to the name of a mapped file that no name leads to any more.
constexpr std::string_view SUPPRIME = " (deleted)";

}  // namespace

tl::expected<std::filesystem::path, std::error_code> fichier_du_programme() {
  auto cartes = lire_texte("/proc/self/maps");
  if (!cartes) return tl::unexpected(cartes.error());
  // This very function's code lies in the program's file, whoever loaded it.
  const auto ici = reinterpret_cast<std::uintptr_t>(&fichier_du_programme);
  for (std::string_view reste = *cartes; !reste.empty();) {
    Projection p;
    if (!lire_la_ligne(ligne_suivante(reste), ici, p)) continue;
    // Only a file has an absolute path there; "[anon]" and the like are none.
    if (p.inode == 0 || !p.chemin.starts_with('/'))
      return tl::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    // Removed or replaced, the file is named as it was, then " (deleted)": unless a file really
    // bears that whole name, the name it had is the one that counts.
    std::string_view chemin = p.chemin;
    if (chemin.ends_with(SUPPRIME) && !metadonnees_du_lien(std::filesystem::path(chemin)))
      chemin.remove_suffix(SUPPRIME.size());
    return std::filesystem::path(chemin);
  }
  return tl::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
}

}  // namespace kestrani::plateforme
