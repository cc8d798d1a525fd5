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
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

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

// What could not be put back, and why.
struct EchecDeRemiseEnPlace {
  std::filesystem::path chemin;
  std::error_code erreur;
};

// When `ancienne` holds the record of a swap that did not end, renames each program it kept back
// onto its installed name, in the folder that holds the staging folder wherever that folder now
// stands (the record names nothing outside it), and drops the record: true then, false when there was no such swap. On
// a failure the record stays, and with it the kept programs: nothing of the folder may be removed.
tl::expected<bool, EchecDeRemiseEnPlace> remettre_en_place(const std::filesystem::path& ancienne);

}  // namespace kestrani
