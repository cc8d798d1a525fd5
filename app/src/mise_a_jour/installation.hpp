// The system side of the updater: where the running copy lives, downloading with curl, checking
// the archive against the release's SHA-256 sums, unpacking it with tar and swapping the
// executables, undoing the swap when it fails. The tools write the downloaded and unpacked files;
// this code only makes folders, renames and sets the new executables' mode. Runs on the update
// worker's thread; every failure is a finished sentence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "mise_a_jour/versions.hpp"

namespace kestrani {

// Where the running copy lives.
struct EmplacementDuProgramme {
  std::filesystem::path executable;          // as the system reports it, links resolved
  std::filesystem::path dossier_executable;  // the folder holding it
};
// The place, or the sentence saying why the system cannot tell it.
using ContexteInstallation = tl::expected<EmplacementDuProgramme, std::string>;

// Read once from /proc/self/exe; textes.emplacement_du_programme_inconnu on failure.
ContexteInstallation contexte_installation();

// The staging folder ".kestrani-mise-a-jour" beside the executable, and the lock file beside it
// that two running copies take before touching it.
std::filesystem::path dossier_de_mise_a_jour(const EmplacementDuProgramme& emplacement);
std::filesystem::path verrou_de_mise_a_jour(const EmplacementDuProgramme& emplacement);

// Removes the staging folder and everything in it, ignoring every error.
void nettoyer_dossier_de_mise_a_jour(const EmplacementDuProgramme& emplacement);
// The same at the worker's start, under the lock; skipped while another copy holds it (it is
// installing and the folder is its own).
void nettoyer_au_demarrage(const EmplacementDuProgramme& emplacement);

// A tool's command: the program by absolute path and its arguments.
struct CommandeOutil {
  std::filesystem::path programme;
  std::vector<std::string> arguments;
};

// "/usr/bin/<nom>": the tools never come from the search path.
std::filesystem::path outil_systeme(std::string_view nom);

// curl with the arguments of every download (HTTPS only, redirections included, for an
// "https://" URL); each caller adds its limits, its output and the URL.
CommandeOutil commande_curl(std::string_view url);

// Runs a tool to its end. Its standard output, or a sentence naming the tool (textes.nom):
// textes.outil_introuvable when the program does not exist; textes.commande_echouee with the
// system's error for another start failure, or, for a non-zero exit, with the most telling line
// of its standard error (for curl the last "curl: (" line, for tar the last line that is not one
// of its closing remarks, else the last non-empty line, else "exit code: N").
// With `limite_sortie`, a tool that writes more is stopped and the first limit + 1 bytes come back;
// a `lecteur` that asks for a stop (plateforme::executer_programme) gets what was read before.
tl::expected<std::string, std::string> executer_outil(const CommandeOutil& commande, std::string_view nom,
                                                      std::optional<std::size_t> limite_sortie = std::nullopt,
                                                      const std::function<bool(std::string_view)>& lecteur = {});

// The most telling line of a failed tool's standard error, as above.
std::string detail_d_echec(std::string_view nom, std::string_view erreurs, const std::string& fin);

// A small download (the release information, SHA256SUMS): at most 1 MiB, valid UTF-8, returned
// unchanged.
tl::expected<std::string, std::string> telecharger_texte(std::string_view url);

// How much an install may put on disk. The server says what it likes of its files: these hold
// whatever it sends.
// The archive downloaded: far above any release of the program, small beside a disk.
inline constexpr std::uintmax_t LIMITE_ARCHIVE = 268435456;
// All the files of the archive together, unpacked: twice the archive's own limit.
inline constexpr std::uintmax_t LIMITE_DEBALLAGE = 536870912;
// Its files and folders: a release holds a handful.
inline constexpr std::size_t LIMITE_ENTREES = 10000;

struct LimitesDInstallation {
  std::uintmax_t archive = LIMITE_ARCHIVE;
  std::uintmax_t deballage = LIMITE_DEBALLAGE;
  std::size_t entrees = LIMITE_ENTREES;
};

// Downloads `url` into `sortie` (curl writes it) and stops the download as soon as the file
// passes `limite` bytes, whatever length the server announced or left out; the same curl
// sentence as for an announced length over the limit then says so.
tl::expected<void, std::string> telecharger_archive(std::string_view url, const std::filesystem::path& sortie,
                                                    std::uintmax_t limite);

// Reads the archive's listing (tar -t) before anything is unpacked: only files and folders, at
// most `limites.entrees` of them, their files at most `limites.deballage` bytes together; the
// listing stops at the first entry that breaks a rule (textes.archive_entree_refusee,
// archive_trop_d_entrees, archive_trop_grande).
tl::expected<void, std::string> verifier_contenu_archive(const std::filesystem::path& archive,
                                                         const LimitesDInstallation& limites = {});

// tar -x into `dossier`, files owned by the user who runs it. tar is stopped once it has read
// more of the archive than a listing within `limites` can hold (textes.archive_trop_grande): an
// archive that changed since its listing was checked still cannot fill the disk.
tl::expected<void, std::string> extraire_archive(const std::filesystem::path& archive,
                                                 const std::filesystem::path& dossier,
                                                 const LimitesDInstallation& limites = {});

// `nom` in the unpacked folder, which must be a regular file (not a link, not a folder) in a real
// folder (not a link to one); it is then made executable (0755). Otherwise
// textes.archive_sans_fichier with "<racine>/<nom>".
tl::expected<std::filesystem::path, std::string> trouver_executable_extrait(const std::filesystem::path& dossier,
                                                                           const InfoVersion& info,
                                                                           std::string_view nom);

// One executable to replace: the installed file and the new one that takes its place.
struct Remplacement {
  std::filesystem::path cible;
  std::filesystem::path nouveau;
};

// Puts each new file in place of its target, keeping the old one as "ancienne-{i}" in `ancienne`;
// on a failure, the pairs done are undone from the last (the new file moved aside as
// "refusee-{i}") and textes.remplacement_impossible names the target that failed.
tl::expected<void, std::string> remplacer_executables(const std::vector<Remplacement>& paires,
                                                      const std::filesystem::path& ancienne);

// Downloads the archive and SHA256SUMS, checks the archive's checksum and listing, unpacks it and
// swaps the executables ("kestrani" under the running executable's name, and "kestri" when one
// sits beside it), all within `limites`. The staging folder is gone afterwards, whatever happened.
tl::expected<void, std::string> installer_version(const ContexteInstallation& contexte, const InfoVersion& info,
                                                  const LimitesDInstallation& limites = {});

// How the update worker reaches the network and the disk.
class Installateur {
 public:
  virtual ~Installateur() = default;
  virtual tl::expected<std::string, std::string> telecharger_texte(std::string_view url) = 0;
  virtual tl::expected<void, std::string> installer_version(const InfoVersion& info) = 0;
};

// The system's: the functions above, over the installation context read at start.
class InstallateurSysteme final : public Installateur {
 public:
  explicit InstallateurSysteme(ContexteInstallation contexte) : contexte_(std::move(contexte)) {}
  tl::expected<std::string, std::string> telecharger_texte(std::string_view url) override;
  tl::expected<void, std::string> installer_version(const InfoVersion& info) override;

 private:
  ContexteInstallation contexte_;
};

}  // namespace kestrani
