// Swapping the installed executables for new ones so that each installed name names a whole
// program at every moment, the old one or the new one, across a crash or a power cut too; and
// putting the old programs back when a swap did not end.
//
// A swap first records, in the "ancienne" folder, the installed files it is about to replace. For
// each one in turn it then keeps the old program as "ancienne-{i}" (a hard link, or a copy where
// the file system refuses links), flushes the new file to the disk, renames it onto the installed
// name, which replaces the old one in one step, and flushes the folder. The record goes once every
// file is in place. A staging folder still holding the record was left by a swap that did not
// end: its kept programs go back onto their names before anything in it is removed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "plateforme/fichiers.hpp"
#include "plateforme/sous_la_racine.hpp"

namespace kestrani {

// One executable to replace: the installed file and the new one that takes its place.
struct Remplacement {
  std::filesystem::path cible;
  std::filesystem::path nouveau;
};

// Puts each new file in place of its target, keeping the old one as "ancienne-{i}" in `ancienne`
// (made with its missing parents). When a pair fails, the pairs done are undone from the last:
// the new file is kept aside as "refusee-{i}" and the old one renamed back onto its name, in one
// step; textes.remplacement_impossible names the target that failed. `entre_les_etapes` runs after
// each step that changes the disk (tests stop the process there).
tl::expected<void, std::string> remplacer_executables(const std::vector<Remplacement>& paires,
                                                      const std::filesystem::path& ancienne,
                                                      const std::function<void()>& entre_les_etapes = {});

// When the staging folder `preparation` of the installation folder held holds in its "ancienne"
// the record of a swap that did not end, renames each program it kept back onto its installed
// name in that folder (the record names nothing outside it), and drops the record: true then,
// false when there was no such swap. The folders are reached held, never through a link; the
// record is read only as a regular file of a few names, each the plain name of a file of the
// installation folder. On a failure (a link on the way, a record that is not such a file, a
// rename refused) the record stays, and with it the kept programs: nothing of the folder may be
// removed. The failure is the path and why ("{}: {}").
tl::expected<bool, std::string> remettre_en_place(const plateforme::DossierTenu& installation,
                                                  const std::string& preparation);

// Drops the record of a swap that did not end from the staging folder `preparation`, putting
// nothing back: once a later install has succeeded, what that swap kept is obsolete. Reached as
// remettre_en_place reaches it; a record it cannot reach is never put back either.
void oublier_le_remplacement(const plateforme::DossierTenu& installation, const std::string& preparation);

// Why a folder of an update, or a file in it, was not reached: "{path}: a link, …" or the system's
// reason.
std::string texte_du_refus(const plateforme::Refus& refus);

}  // namespace kestrani
