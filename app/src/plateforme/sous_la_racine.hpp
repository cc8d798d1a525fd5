// The one way to reach what lies below a root folder (the library's) for writing, moving or
// throwing away: the root is opened as it stands (it may be a link: a library kept on another
// disk), every folder below it with openat(O_DIRECTORY | O_NOFOLLOW) from the one above, and the
// folder so reached is held (DossierTenu), so that everything made, renamed, linked or removed in
// it goes relative to it. No link below the root is ever followed, whatever is put in the place of
// a folder once it was reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <sys/types.h>

#include <tl/expected.hpp>

#include "plateforme/fichiers.hpp"

namespace kestrani::plateforme {

// Why a place below the root was not reached: a link met on the way (named by its own path), or
// the system's error (named by the path asked for).
struct Refus {
  std::filesystem::path chemin;
  std::error_code erreur;  // none for a link
  bool lien() const { return !erreur; }
};

// The folder `dossier`, whose last `profondeur` names lie below the root (0: the root itself),
// held. With `creer`, missing folders are made: the root with its ancestors, links followed as in
// any path the user gives; each folder below as a real folder, made durable. A file in the way
// then fails as "mkdir -p" would ("File exists" for the folder itself, "Not a directory" above
// it), and a folder that is there but cannot be opened with the system's reason ("Permission
// denied"). Without `creer`, a folder missing on the way, or a file standing for one, gives none.
// A link met on the way is refused as such, also when it stood there only for the moment the
// folder was opened. Folders made take `mode` (before the umask).
tl::expected<std::optional<DossierTenu>, Refus> tenir_sous_la_racine(const std::filesystem::path& dossier,
                                                                     std::size_t profondeur, bool creer,
                                                                     mode_t mode = 0777);

// The folder `nom` (a plain name) of a folder held, reached as each folder below the root is
// above (one step of that walk): never through a link, which is refused, named by its own path,
// also when it stood there only for the moment the folder was opened. None when nothing bears the
// name, or a file stands there. With `creer`, made with `mode` (before the umask) when missing,
// and a file in the way fails with "File exists"; a folder there that cannot be opened fails with
// the system's reason, named by its path.
tl::expected<std::optional<DossierTenu>, Refus> tenir_dans(const DossierTenu& dossier, const std::string& nom,
                                                           bool creer = false, mode_t mode = 0777);

enum class Presence : std::uint8_t {
  Absente,  // nothing bears the name, or a folder on the way is missing
  EnPlace,  // something bears it (a link too, as itself), in folders reached without a link
  Refusee,  // a link on the way, or the system could not say
};

// What stands at a file whose folder is the root followed by `profondeur` names.
struct Place {
  Presence presence = Presence::Absente;
  std::optional<DossierTenu> dossier;  // its folder, held, whenever it was reached
  std::string nom;                     // the file's name in it
  Genre genre = Genre::Autre;          // of what is in place, never followed: a link is Lien
  Refus refus;                         // why it was refused
};
Place examiner_sous_la_racine(const std::filesystem::path& fichier, std::size_t profondeur);

}  // namespace kestrani::plateforme
