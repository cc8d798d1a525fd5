// The staging folders of an installation: ".kestrani-mise-a-jour" beside the program, where an
// install downloads, unpacks and keeps the programs it replaces, or, while one left earlier cannot
// be removed, a fresh ".kestrani-mise-a-jour-XXXXXX" beside it. Making one, and removing them with
// all they hold, a swap that did not end there put back first (remplacement.hpp). Everything is
// reached from the installation folder held, never through a link.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

#include "mise_a_jour/remplacement.hpp"
#include "mise_a_jour/version_des_programmes.hpp"
#include "plateforme/fichiers.hpp"

namespace kestrani {

// The usual staging folder's name, and the start of the fresh ones.
inline constexpr std::string_view NOM_DE_PREPARATION = ".kestrani-mise-a-jour";

// A staging folder made in the installation folder held, and held: the usual one, or while it
// stands a fresh one beside it. The system's reason when the folder cannot be written in.
tl::expected<plateforme::DossierTenu, std::error_code> creer_la_preparation(
    const plateforme::DossierTenu& installation);

// What becomes of a swap that did not end, in a staging folder being removed.
enum class SortDuRemplacement : std::uint8_t {
  // Its kept programs go back first (remettre_en_place). Where they do not, what is in place
  // decides: programs that all answer one version need nothing kept, and the folder goes; else
  // the folder stays whole, the kept programs and the record with it, until an undo or an install
  // that succeeds no longer needs them.
  Remis,
  // An install succeeded since: what the swap kept is obsolete. Its record is dropped first, so
  // that nothing of it is ever put back over the new programs, and its folder goes.
  Oublie,
};

// The installed programs and their answers, asked only when a swap that did not end is not
// undone.
using ProgrammesEnPlace = std::function<std::vector<ProgrammeInterroge>()>;

// What removing the staging folders did.
struct Nettoyage {
  std::optional<std::string> reste;  // the first thing left, and why
  // What a swap that did not end left: undone, or left as the programs in place are (the
  // stronger of the two when several folders held one).
  RemiseEnPlace remise = RemiseEnPlace::Aucune;
  // A swap that did not end was not undone, and what it kept stays: the sentence
  // (textes.remise_en_place_impossible) with why and the programs in place.
  std::optional<std::string> remise_impossible;
};

// Removes the staging folders of the installation folder held, the fresh ones first (each was made
// while the usual one stood, so a swap that did not end there came later), links removed, never
// followed, and each folder made writable by its owner before it is emptied (the folders are ours,
// whatever modes an archive gave). What stays is written to the standard error.
Nettoyage nettoyer(const plateforme::DossierTenu& installation, SortDuRemplacement sort,
                   const ProgrammesEnPlace& en_place);

// Removes the staging folders when it goes out of scope: the install's own, and those of swaps
// that did not end, which are obsolete once it has succeeded (`installee`).
struct NettoyageEnSortant {
  const plateforme::DossierTenu& installation;
  ProgrammesEnPlace en_place;
  bool installee = false;
  ~NettoyageEnSortant() {
    nettoyer(installation, installee ? SortDuRemplacement::Oublie : SortDuRemplacement::Remis, en_place);
  }
};

// Whether the staging folder of an earlier install is there: nothing to clean otherwise.
bool preparation_presente(const plateforme::DossierTenu& installation);

}  // namespace kestrani
