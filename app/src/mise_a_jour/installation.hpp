// The system side of the updater: where the running copy lives, downloading with curl, checking
// the archive against the release's SHA-256 sums, unpacking it (deballage.hpp), asking the
// installed programs and the new ones for their version (version_des_programmes.hpp) and swapping
// the executables (remplacement.hpp), under the lock (verrou.hpp), in a staging folder
// (preparation.hpp). curl writes the downloads into a file this code makes; this code makes
// folders, renames, sets the new executables' mode and removes the staging folder, all of it
// from the installation folder and the staging folder held, never through a link. Runs on the
// update worker's thread; every failure is a finished sentence.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "mise_a_jour/deballage.hpp"
#include "mise_a_jour/remplacement.hpp"
#include "mise_a_jour/version_des_programmes.hpp"
#include "mise_a_jour/versions.hpp"

namespace kestrani {

// Where the running copy lives.
struct EmplacementDuProgramme {
  std::filesystem::path executable;          // the file the program was loaded from, links resolved
  std::filesystem::path dossier_executable;  // the folder holding it
};
// The place, or the sentence saying why the system cannot tell it.
using ContexteInstallation = tl::expected<EmplacementDuProgramme, std::string>;

// The file this program's code was loaded from, as the system names it now
// (plateforme::fichier_du_programme), whoever started it, a dynamic loader included, and whatever
// was put in its place since; textes.emplacement_du_programme_inconnu on failure.
ContexteInstallation contexte_installation();

// The place known, or, when its folder can no longer be opened (the installation moved or renamed
// while the program runs), the program's place looked up again (contexte_installation), which
// follows its folder. The place known when the new look finds none, or when none was known.
ContexteInstallation emplacement_retrouve(const ContexteInstallation& connu);

// The staging folder ".kestrani-mise-a-jour" beside the executable, and the lock file beside it
// that two running copies take before touching it. When an earlier install left a staging folder
// that cannot be removed, an install stages in a fresh ".kestrani-mise-a-jour-XXXXXX" instead.
std::filesystem::path dossier_de_mise_a_jour(const EmplacementDuProgramme& emplacement);
std::filesystem::path verrou_de_mise_a_jour(const EmplacementDuProgramme& emplacement);

// Removes the staging folders (the usual one and the fresh ones) and everything in them, as
// nettoyer does (preparation.hpp): a folder left by a swap that did not end first has its kept old
// programs put back in place, over the very files that swap left there and no others
// (remettre_en_place); one whose programs are not put back stays whole, unless the programs in
// place all answer one version. What stays is written to the standard error and returned: the
// first path that could not be removed or put back, and why.
std::optional<std::string> nettoyer_dossier_de_mise_a_jour(const EmplacementDuProgramme& emplacement);
// The same at the worker's start, under the lock (verrou.hpp); skipped while another copy holds it
// (it is installing and the folders are its own). What a swap that did not end left (undone, or
// left as the programs in place are); textes.remise_en_place_impossible with why and what is in
// place when what it kept stays, and the sentence of the lock when what bears its name cannot
// serve.
tl::expected<RemiseEnPlace, std::string> nettoyer_au_demarrage(const EmplacementDuProgramme& emplacement);

// A tool's command: the program by absolute path and its arguments.
struct CommandeOutil {
  std::filesystem::path programme;
  std::vector<std::string> arguments;
};

// "/usr/bin/<nom>": the tools never come from the search path.
std::filesystem::path outil_systeme(std::string_view nom);

// curl with the arguments of every download: links taken as they are, never as patterns of
// several ("[1-9]", "{a,b}"); HTTPS only, redirections included, for an "https://" URL. Each caller
// adds its limits, its output and the URL.
CommandeOutil commande_curl(std::string_view url);

// The moment a tool is stopped at, whatever it is doing.
using Echeance = std::chrono::steady_clock::time_point;

// Runs a tool to its end. Its standard output, or a sentence naming the tool (textes.nom):
// textes.outil_introuvable when the program does not exist; textes.commande_echouee with the
// system's error for another start failure, or, for a non-zero exit, with the most telling line
// of its standard error (for curl the last "curl: (" line, for tar the last line that is not one
// of its closing remarks, else the last non-empty line, else "exit code: N").
// With `limite_sortie`, a tool that writes more is stopped and the first limit + 1 bytes come back;
// a `lecteur` that asks for a stop (plateforme::executer_programme) gets what was read before. A
// tool still running at `echeance` is stopped: textes.commande_echouee with curl's own words for
// a timeout; so is one at the program's end (plateforme::jeton_d_arret). With `fichier_de_sortie`,
// its output goes straight to that file of ours (plateforme::executer_programme), and nothing comes
// back.
tl::expected<std::string, std::string> executer_outil(const CommandeOutil& commande, std::string_view nom,
                                                      std::optional<std::size_t> limite_sortie = std::nullopt,
                                                      const std::function<bool(std::string_view)>& lecteur = {},
                                                      std::optional<Echeance> echeance = std::nullopt,
                                                      int fichier_de_sortie = -1);

// The most telling line of a failed tool's standard error, as above, cut (`citation`).
std::string detail_d_echec(std::string_view nom, std::string_view erreurs, const std::string& fin);

// A small download (the release information, SHA256SUMS): at most 1 MiB and 60 seconds (less when
// `echeance` comes first), valid UTF-8, returned unchanged.
tl::expected<std::string, std::string> telecharger_texte(std::string_view url,
                                                         std::optional<Echeance> echeance = std::nullopt);

// How much an install may put on disk and how long it may download. The server says what it likes
// of its files: these hold whatever it sends.
// The archive downloaded: far above any release of the program, small beside a disk.
inline constexpr std::uintmax_t LIMITE_ARCHIVE = 268435456;
// All of an install's downloads together (the archive, then SHA256SUMS), however many
// redirections they follow and however slowly the server sends.
inline constexpr std::chrono::seconds DUREE_DES_TELECHARGEMENTS{1800};
// The most programs an install asks their version (DUREE_DE_LA_VERSION each): the installed ones
// (the running program, "kestrani" and "kestri") before anything is fetched, and once more each
// time the staging folders are cleaned around the install and an earlier swap's kept programs
// are judged by them; then the release's two.
inline constexpr int VERSIONS_DEMANDEES = 3 * 3 + 2;
// How long a copy waits for another running copy's install of the same folder: as long as that
// install may take within these limits, and a minute more.
inline constexpr std::chrono::seconds DUREE_D_UNE_AUTRE_INSTALLATION =
    DUREE_DES_TELECHARGEMENTS + DUREE_DEBALLAGE + VERSIONS_DEMANDEES * DUREE_DE_LA_VERSION + std::chrono::seconds(60);

struct LimitesDInstallation {
  std::uintmax_t archive = LIMITE_ARCHIVE;
  LimitesDeDeballage deballage;
  std::chrono::milliseconds telechargements = DUREE_DES_TELECHARGEMENTS;
  std::chrono::seconds version = DUREE_DE_LA_VERSION;
  std::chrono::milliseconds autre_copie = DUREE_D_UNE_AUTRE_INSTALLATION;
};

// Told, while an install runs, whether it is waiting for another running copy's install of the
// same folder: true when the wait begins, false when it ended and this copy installs after all.
using SuiviDInstallation = std::function<void(bool une_autre_copie_installe)>;

// Downloads the archive and SHA256SUMS, checks the archive's checksum, unpacks it, asks each new
// program that would be put in place its version, and swaps the installed programs for them
// (programmes_a_remplacer), all within `limites`; the version installed. Only when every new
// program answers the release's version (demander_version, within `limites.version`) is anything
// swapped in; otherwise textes.nouvelle_version_non_lancee naming the release's file and why, and
// nothing is replaced. The program's end stops it before its next step (a step under way, its
// tool or its program asked, ends at it): textes.installation_arretee, and the swap never begins
// once the end was asked. The staging folder is gone afterwards, whatever happened (what could not
// be removed is reported, and goes at the next start); once the swap succeeded, a staging folder
// left by an older swap that did not end goes too, without anything of it put back.
// The lock is opened in the installation folder (what bears its name and cannot serve is named,
// not the folder). Under the lock, before anything is fetched: the staging folders are cleaned as
// at start-up, and the installed programs are asked their version (juger_les_programmes). One
// that does not answer as Kestrani does is not Kestrani's to replace:
// textes.programme_installe_inconnu naming it, nothing fetched. A version newer than the release's
// is never replaced by it (it is the outcome when every installed program answers it, else
// textes.version_plus_recente_installee). Right before the swap, each installed program must still
// be the file that answered: one put in its place since (by hand, during the download) replaces
// nothing (textes.programme_change).
// While another running copy installs in the same folder, this one waits for it, `suivi` told,
// within `limites.autre_copie` (else textes.autre_copie_installe_encore). Then a swap of that copy
// that did not end is undone, and the install ends with textes.mise_a_jour_defaite (or
// textes.rien_remis_en_place, textes.remise_en_place_impossible); when every installed program
// answers the release's version, that install is this one's.
tl::expected<Version, std::string> installer_version(const ContexteInstallation& contexte, const InfoVersion& info,
                                                     const LimitesDInstallation& limites = {},
                                                     const SuiviDInstallation& suivi = {});

// The installed programs and what each answers when asked its version, or why they cannot be
// asked.
using ProgrammesInstalles = tl::expected<std::vector<ProgrammeInterroge>, std::string>;

// The installed programs (programmes_a_remplacer) and what each answers when asked its version
// (within `limites.version`). While another running copy installs, they may disagree for a
// moment: they are asked once it has ended, `suivi` told when the wait begins and when it ends,
// within `limites.autre_copie` (else textes.autre_copie_installe_encore). Asked as a mere look: no
// lock file is made, and the lock is not kept while they answer. An installation folder that
// cannot be read tells nothing of them: textes.lecture_impossible.
ProgrammesInstalles versions_installees(const EmplacementDuProgramme& emplacement,
                                        const LimitesDInstallation& limites = {},
                                        const SuiviDInstallation& suivi = {});

// How the update worker reaches the network and the disk.
class Installateur {
 public:
  virtual ~Installateur() = default;
  virtual tl::expected<std::string, std::string> telecharger_texte(std::string_view url) = 0;
  // The version installed. `suivi` is told when the install waits for another running copy's,
  // and when it no longer does.
  virtual tl::expected<Version, std::string> installer_version(const InfoVersion& info,
                                                               const SuiviDInstallation& suivi) = 0;
  // The installed programs and their answers (versions_installees); `suivi` is told when they are
  // asked only once another running copy's install has ended, and when it has.
  virtual ProgrammesInstalles versions_installees(const SuiviDInstallation& suivi) = 0;
};

// Whose place an installer works in: one given as it is, or the running program's, looked up again
// when its folder can no longer be opened (emplacement_retrouve).
enum class Emplacement : std::uint8_t { Donne, DuProgramme };

// The system's: the functions above, over the installation context.
class InstallateurSysteme final : public Installateur {
 public:
  explicit InstallateurSysteme(ContexteInstallation contexte, Emplacement emplacement = Emplacement::Donne)
      : contexte_(std::move(contexte)), emplacement_(emplacement) {}
  tl::expected<std::string, std::string> telecharger_texte(std::string_view url) override;
  tl::expected<Version, std::string> installer_version(const InfoVersion& info,
                                                       const SuiviDInstallation& suivi) override;
  ProgrammesInstalles versions_installees(const SuiviDInstallation& suivi) override;

 private:
  // The place to work in now.
  const ContexteInstallation& contexte();

  ContexteInstallation contexte_;
  Emplacement emplacement_;
};

}  // namespace kestrani
