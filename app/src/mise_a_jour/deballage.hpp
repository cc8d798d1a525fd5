// Unpacking a release archive (a gzip tarball) in one pass: each member's header is checked before
// any byte of it is written, and this code writes the files itself, so what is checked is what is
// unpacked. Runs on the update worker's thread; every failure is a finished sentence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace kestrani {

// What an unpacked archive may put on disk. The server says what it likes of its files: these hold
// whatever it sends.
// All its members together, counted as they land on disk (each file rounded up to whole blocks,
// and each member charged for its inode and its name), with the archive itself, which stays beside
// them until the install ends: twice the download's own limit.
inline constexpr std::uintmax_t LIMITE_DEBALLAGE = 536870912;
// Its files and folders, the folders made for a member's path included: a release holds a handful.
inline constexpr std::size_t LIMITE_ENTREES = 10000;

struct LimitesDeDeballage {
  std::uintmax_t octets = LIMITE_DEBALLAGE;
  std::size_t entrees = LIMITE_ENTREES;
};

// Unpacks `archive` into `dossier`, an empty folder of ours. Only regular files and folders are
// taken, by a relative path that stays inside `dossier` and goes through no link; files are
// created (never opened when something bears the name already), owned by the user who runs this,
// with no more than the owner's write bit and everyone's read and execute bits of their mode, and
// folders always writable by their owner. The first member that breaks a rule stops the unpacking
// before any of its bytes is written: textes.archive_entree_refusee for a link, a hard link, a
// FIFO, a device, or a header whose type and name disagree (a file named like a folder, whose
// bytes tar reads as more members); textes.archive_chemin_refuse for an absolute path, one with
// "..", or one too deep; textes.archive_trop_d_entrees or archive_trop_grande past `limites`. An
// archive that cannot be read is textes.commande_echouee with "tar" and the reader's error; a
// failed write, the path and the system's error. Names quoted are cut (`citation`). What was
// written before a failure stays for the caller to remove.
tl::expected<void, std::string> extraire_archive(const std::filesystem::path& archive,
                                                 const std::filesystem::path& dossier,
                                                 const LimitesDeDeballage& limites = {});

}  // namespace kestrani
