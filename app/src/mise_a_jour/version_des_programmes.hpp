// The installed programs an update replaces, and the question each of them, or each new program
// of a release, is asked: its version, as a user would ask it ("--version"), with no display and
// nothing it starts outliving the question. What the answers make of a release is judged here,
// once, for the check and for the install.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "mise_a_jour/remplacement.hpp"
#include "mise_a_jour/versions.hpp"
#include "plateforme/fichiers.hpp"

namespace kestrani {

// How long a program may take to answer "--version" (each installed one, then each new one): it
// only prints a line.
inline constexpr std::chrono::seconds DUREE_DE_LA_VERSION{10};

// The installed programs an install replaces, each once, in the installation folder held: the
// running one (`programme`, its name), then "kestrani" and "kestri" when a regular file of that
// name sits beside it; each replaced by the release's file of its name, "kestri" for "kestri" and
// "kestrani" for any other (the running program under another name included).
std::vector<Remplacement> programmes_a_remplacer(const plateforme::DossierTenu& installation,
                                                 const std::string& programme);

// Asks the program `nom` of the folder held `dossier` its version, run in that folder and reached
// from there, with no display to open a window on (DISPLAY and WAYLAND_DISPLAY removed), standard
// input on /dev/null, within `delai` and until the program's end, and so that nothing it starts
// outlives the question (plateforme::executer_programme_borne): the version when it answers
// "kestrani <version>" and exits 0; otherwise why it gives none (the system's reason it could not
// start, its last line of errors or how it ended, no answer in time or an answer but no end, too
// much output, an end without an answer while what it started held its output, or what it
// answered).
tl::expected<Version, std::string> demander_version(const plateforme::DossierTenu& dossier, const std::string& nom,
                                                    std::chrono::seconds delai);

// An installed program asked its version: the pair that replaces it, with in `paire.vue` its
// identity as it was asked, and its answer, or why it gives none.
struct ProgrammeInterroge {
  Remplacement paire;
  tl::expected<Version, std::string> version;
  bool operator==(const ProgrammeInterroge&) const = default;
};

// Each program of programmes_a_remplacer asked in turn, its identity taken just before the
// question (a file put in its place after that is not the one that answered).
std::vector<ProgrammeInterroge> interroger_les_programmes(const plateforme::DossierTenu& installation,
                                                          const std::string& programme, std::chrono::seconds delai);

// Whether the programs all answer one version.
bool d_accord(const std::vector<ProgrammeInterroge>& programmes);

// What the installed programs' answers make of a release of version `offerte`.
struct Jugement {
  enum class Genre : std::uint8_t {
    EnPlace,      // all answer `version`, that release's or a newer one
    Anterieure,   // all answer `version`, older than the release's: it updates them
    Melangee,     // they answer different versions, none newer than the release's: it mends them
    Etrangere,    // `programme` does not answer as Kestrani does: no update may replace it
    PlusRecente,  // they disagree, and one answers `version`, newer than the release's
  };
  Genre genre = Genre::EnPlace;
  Version version;
  std::size_t programme = 0;
  bool operator==(const Jugement&) const = default;
};
Jugement juger_les_programmes(const std::vector<ProgrammeInterroge>& programmes, Version offerte);

// Each program with its answer, or why it gives none: "kestrani: 0.4.0, kestri: exit code: 3".
std::string reponses_des_programmes(const std::vector<ProgrammeInterroge>& programmes);

}  // namespace kestrani
