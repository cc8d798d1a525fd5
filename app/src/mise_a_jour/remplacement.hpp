// Swapping the installed executables for new ones so that each installed name names a whole
// program at every moment, the old one or the new one, across a crash or a power cut too; and
// putting the old programs back when a swap did not end, only over the very files it put there.
//
// A swap first records, in the "ancienne" folder of the staging folder, the installed files it is
// about to replace, each with the identity (Identite) of the file in place and of the new file
// that takes its place. For each one in turn it then keeps the old program as "ancienne-{i}" (a
// hard link, or a copy where the file system refuses links), records the kept program's identity
// when the keeping gave it another one, flushes the new file to the disk, renames it onto the
// installed name, which replaces the old one in one step, and flushes the folder. The record goes
// once every file is in place. A staging folder still holding the record was left by a swap that
// did not end: its kept programs go back onto their names before anything in it is removed, when
// every name still holds the file the swap left there or the old program. Everything is
// reached from folders held (the installation's, the staging folder, the folder of the new
// files), never through a link.
#pragma once

#include <cstdint>
#include <functional>
#include <system_error>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "plateforme/fichiers.hpp"
#include "plateforme/sous_la_racine.hpp"

namespace kestrani {

// What tells one file from another, and holds across a restart: the same file keeps it through
// renames and links, and a file written again or put in its place does not. An overlay's file of
// its lower layer that has other links there is the exception: its first change, a link too,
// copies it up under another inode. No device number: a disk mounted again (after a reboot that
// numbers the disks otherwise, and on btrfs at every mount) bears another one, its files the same
// inodes.
struct Identite {
  std::uint64_t inode = 0, taille = 0;
  std::int64_t secondes = 0, nanosecondes = 0;  // last write
  bool operator==(const Identite&) const = default;
};

// The regular file `nom` of the folder held `dossier`, never followed: its identity; none when
// nothing bears the name, an error when the system cannot tell or it is something else
// (operation_not_supported).
tl::expected<std::optional<Identite>, std::error_code> identite_dans(const plateforme::DossierTenu& dossier,
                                                                    const std::string& nom);

// One executable to replace: the installed file (a name in the installation folder), the new file
// that takes its place (a name in the folder of the new files; one new file may take the place of
// several), and, once its version was asked, the identity the installed file had then.
struct Remplacement {
  std::string cible;
  std::string nouveau;
  std::optional<Identite> vue = std::nullopt;
  bool operator==(const Remplacement&) const = default;
};

// Puts each new file of the folder held `nouveaux` in place of its target in the installation
// folder held, keeping the old one as "ancienne-{i}" in the "ancienne" folder of the staging
// folder held `preparation` (made when missing; a link there is refused). Every target and new
// file must be a regular file. A target whose identity is no longer the one `vue` gives replaces
// nothing: textes.programme_change names it. A new file that takes several places is put in each
// (the later ones get a hard link to it, or a copy, "nouvelle-{i}" in "ancienne"). When a pair
// fails, the pairs done are undone from the last: the new file is kept aside as "refusee-{i}" and
// the old one renamed back onto its name, in one step; textes.remplacement_impossible names the
// target that failed. `entre_les_etapes` runs after each step that changes the disk (tests stop
// the process there).
tl::expected<void, std::string> remplacer_executables(const plateforme::DossierTenu& installation,
                                                      const plateforme::DossierTenu& nouveaux,
                                                      const std::vector<Remplacement>& paires,
                                                      const plateforme::DossierTenu& preparation,
                                                      const std::function<void()>& entre_les_etapes = {});

// What the staging folder of a swap that did not end had put back.
enum class RemiseEnPlace : std::uint8_t {
  Aucune,   // no such swap stopped there
  Defaite,  // one did: its old programs are back on their names, its record gone
  // One did, but a name no longer holds the file it left there (a program installed since, by
  // hand or by a later swap, or the installation copied), or its record, written before the
  // files' identities were kept, cannot show which files it put there: nothing was put back, and
  // the record stays for the caller to judge (oublier_le_remplacement).
  Laissee,
};

// When the staging folder `preparation` of the installation folder held holds in its "ancienne"
// the record of a swap that did not end, renames each program it kept back onto its installed
// name in that folder (the record names nothing outside it) if every name holds what the swap
// left there, and drops the record. The folders are reached held, never through a link; the
// record is read only as a regular file of one or more names, each the plain name of a file of
// the installation folder. On a failure (a link on the way, a record that is not such a file, a
// rename refused) the record stays, and with it the kept programs: nothing of the folder may be
// removed. The failure is the path and why ("{}: {}").
tl::expected<RemiseEnPlace, std::string> remettre_en_place(const plateforme::DossierTenu& installation,
                                                          const std::string& preparation);

// Drops the record of a swap that did not end from the staging folder `preparation`, putting
// nothing back: once a later install has succeeded, what that swap kept is obsolete. Reached as
// remettre_en_place reaches it. The path and why, when a record there could not be dropped.
std::optional<std::string> oublier_le_remplacement(const plateforme::DossierTenu& installation,
                                                   const std::string& preparation);

// Why a folder of an update, or a file in it, was not reached: "{path}: a link, …" or the system's
// reason.
std::string texte_du_refus(const plateforme::Refus& refus);

}  // namespace kestrani
