// Unpacking a release archive (a gzip tarball) in one pass: each member's header is checked before
// any byte of it is written, and this code writes the files itself, so what is checked is what is
// unpacked. The reading runs in a child process held to limits of memory and time; the update
// worker's thread waits for it. Every failure is a finished sentence.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "plateforme/fichiers.hpp"

namespace kestrani {

// What an unpacked archive may put on disk. The server says what it likes of its files: these hold
// whatever it sends.
// All its members together, counted as they land on disk (each file rounded up to whole blocks,
// and each member charged for its inode and its name), with the archive itself, which stays beside
// them until the install ends: twice the download's own limit.
inline constexpr std::uintmax_t LIMITE_DEBALLAGE = 536870912;
// Its files and folders, the folders made for a member's path included: a release holds a handful.
inline constexpr std::size_t LIMITE_ENTREES = 10000;
// What the reader may allocate beyond the program's own footprint: it needs well under a MiB for a
// release, but the archive decides what it builds (a sparse file's map, read whole with its header).
inline constexpr std::uint64_t LIMITE_MEMOIRE_DEBALLAGE = 268435456;
// Its processor time, and the time it may take in all, writing to a slow disk included: a release
// of the largest size allowed unpacks in seconds.
inline constexpr std::chrono::seconds LIMITE_PROCESSEUR_DEBALLAGE{60};
inline constexpr std::chrono::seconds DUREE_DEBALLAGE{300};

struct LimitesDeDeballage {
  std::uintmax_t octets = LIMITE_DEBALLAGE;
  std::size_t entrees = LIMITE_ENTREES;
  std::uint64_t memoire = LIMITE_MEMOIRE_DEBALLAGE;
  std::chrono::seconds processeur = LIMITE_PROCESSEUR_DEBALLAGE;
  std::chrono::milliseconds duree = DUREE_DEBALLAGE;
};

// Unpacks the archive open at `archive` (read from its start; `nom_archive` names it in the
// sentences) into the folder held `dossier`, an empty folder of ours, or refuses it with a
// finished sentence saying why. Only regular files and folders are taken, by a relative path that
// stays inside `dossier` and goes through no link; files are created (never opened when something
// bears the name already), owned by the user who runs this, with no more than the owner's write
// bit and everyone's read and execute bits of their mode, and folders always writable by their
// owner. Each member is judged on its header before any of its bytes is written: the first one
// that breaks a rule (another kind than a file or a folder, a type and a name that disagree, a
// sparse file, a path that leaves the folder or goes too deep, more entries or bytes than
// `limites` allow) stops the unpacking there, as does an archive that cannot be read. The reading
// runs in a child process (plateforme::executer_dans_un_enfant) held to `limites.memoire` bytes,
// `limites.processeur` of processor time and `limites.duree`, and stopped at the program's end.
// What was written before a failure stays for the caller to remove.
tl::expected<void, std::string> extraire_archive(int archive, const std::string& nom_archive,
                                                 const plateforme::DossierTenu& dossier,
                                                 const LimitesDeDeballage& limites = {});

}  // namespace kestrani
