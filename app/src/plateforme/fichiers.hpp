// Files on a POSIX system: whole-file reads, metadata with and without following links, folder
// creation and listing, folders held open, and the durable atomic write through which the program
// writes its own files. Errors are the system's codes; the windows turn them into sentences.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/types.h>

#include <tl/expected.hpp>

#include "plateforme/descripteur.hpp"

namespace kestrani::plateforme {

template <class T>
using ResultatSysteme = tl::expected<T, std::error_code>;

// The code of the last failed system call.
std::error_code erreur_systeme();

// Only "no such file" and "a component is not a folder" mean that nothing bears the name; any
// other failure (too long a name, a loop of links, an I/O error) says nothing about it.
bool signifie_absent(const std::error_code& erreur);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool utf8_valide(std::string_view texte);

enum class Genre : std::uint8_t { Fichier, Dossier, Lien, Autre };

struct Metadonnees {
  Genre genre = Genre::Autre;
  std::uint64_t taille = 0;
  std::int64_t modification = 0;  // last write, nanoseconds since 1970-01-01 UTC
  mode_t permissions = 0;         // the permission bits of its mode (07777)
};

// stat(): links are followed.
ResultatSysteme<Metadonnees> metadonnees(const std::filesystem::path& chemin);
// lstat(): a link is described itself, so a dangling link exists.
ResultatSysteme<Metadonnees> metadonnees_du_lien(const std::filesystem::path& chemin);

// Where the links at the last name of `chemin` lead: each link read in turn (a relative one from
// the folder it lies in) until a name that is not a link, or that nothing bears (a link leading
// nowhere gives the name it leads to); `chemin` itself when it is not a link. Fails with "Too many
// levels of symbolic links" past 40 links, and with the system's reason when a name cannot be read.
ResultatSysteme<std::filesystem::path> destination_des_liens(const std::filesystem::path& chemin);

// Why a file that is not a regular file (a device, a FIFO, a socket) is refused where only a
// regular file is read or replaced: "not a regular file", a code of its own, which the windows say
// in the interface's language.
std::error_code pas_un_fichier_ordinaire();

// A whole regular file, refused as lire_fichier_ordinaire refuses what is not one, with no bound:
// for the system's files (/proc) and the program's own. What a user may put in place is read
// with lire_fichier_ordinaire or lire_texte_ordinaire and the bound that suits it.
ResultatSysteme<std::vector<std::uint8_t>> lire_fichier(const std::filesystem::path& chemin);
ResultatSysteme<std::string> lire_texte(const std::filesystem::path& chemin);

// A regular file's bytes, read until its end but never more than max + 1 of them (one byte past
// the limit tells the caller the file is too large, even when it grew after its size was read). A
// folder fails with "Is a directory", anything else that is not a regular file (a FIFO, a device,
// a socket) with pas_un_fichier_ordinaire, before any read.
ResultatSysteme<std::vector<std::uint8_t>> lire_fichier_ordinaire(const std::filesystem::path& chemin,
                                                                  std::size_t max);
// The same as a text.
ResultatSysteme<std::string> lire_texte_ordinaire(const std::filesystem::path& chemin, std::size_t max);
// The same for the file `nom` of a folder held, a link at that name refused (FichierALire).
class DossierTenu;
ResultatSysteme<std::vector<std::uint8_t>> lire_fichier_ordinaire(const DossierTenu& dossier, const std::string& nom,
                                                                  std::size_t max);

// A regular file open for reading, for readers that look at its first bytes before they read on
// (or not). Opening refuses what lire_fichier_ordinaire refuses, from what bears the name before
// anything is opened: nothing but a regular file is ever opened.
class FichierALire {
 public:
  static ResultatSysteme<FichierALire> ouvrir(const std::filesystem::path& chemin);
  // The file `nom` (a name, or a path relative to the folder) of a folder held, read there
  // whatever is put in the folder's place. A link at its last name fails ("Too many levels of
  // symbolic links") unless `suivre_un_lien`.
  static ResultatSysteme<FichierALire> ouvrir(const DossierTenu& dossier, const std::string& nom,
                                              bool suivre_un_lien = false);
  FichierALire(FichierALire&& autre) noexcept;
  FichierALire& operator=(FichierALire&&) = delete;
  ~FichierALire();

  std::uint64_t taille() const { return taille_; }  // when it was opened
  // Appends the bytes that follow to `contenu` (bytes or a text), until the end of the file or
  // until `contenu` holds `limite` bytes.
  template <class Conteneur>
  ResultatSysteme<void> lire(Conteneur& contenu, std::size_t limite);

 private:
  FichierALire() = default;
  // Takes the descriptor just opened (-1 and errno when opening failed) and checks what it is.
  static ResultatSysteme<FichierALire> verifier(int fd);
  int fd_ = -1;
  std::uint64_t taille_ = 0;
};

// The folder and its missing ancestors. An existing folder (or link to one) is a success; a file
// in the way fails with "File exists" or "Not a directory". New folders are made durable, with
// `mode` (before the umask).
ResultatSysteme<void> creer_dossiers(const std::filesystem::path& dossier, mode_t mode = 0777);

struct EntreeDeDossier {
  std::string nom;
  Genre genre = Genre::Autre;  // of the entry itself: a link is Lien
};

// A folder held open. What is made, renamed, linked or removed in it goes through the *at calls
// relative to it, so that a link put in its place, or in the place of a folder above it, once it
// is held changes nothing. sous_la_racine.hpp reaches one below a root without following links.
class DossierTenu {
 public:
  // The folder at this path, links followed all the way ("." for the empty path).
  static ResultatSysteme<DossierTenu> ouvrir(const std::filesystem::path& dossier);
  // The folder `nom` in this one, never through a link: a link there fails (ELOOP or ENOTDIR).
  ResultatSysteme<DossierTenu> sous_dossier(const std::string& nom) const;

  int fd() const { return fd_.get(); }
  const std::filesystem::path& chemin() const { return chemin_; }

  // The kind of the entry `nom` bears here (a name, or a path relative to this folder), never
  // following it: a link is Lien. None when nothing bears it (signifie_absent).
  ResultatSysteme<std::optional<Genre>> genre_de(const std::string& nom) const;

 private:
  DossierTenu(Descripteur fd, std::filesystem::path chemin) : fd_(std::move(fd)), chemin_(std::move(chemin)) {}
  Descripteur fd_;
  std::filesystem::path chemin_;
};

// Every entry but "." and "..", in the system's order. An entry whose kind cannot be read is
// left out.
ResultatSysteme<std::vector<EntreeDeDossier>> lister_dossier(const std::filesystem::path& dossier);
ResultatSysteme<std::vector<EntreeDeDossier>> lister_dossier(const DossierTenu& dossier);

// renameat() that never replaces what bears the new name (then EEXIST): in one step where the
// file system knows how, else through a hard link, and as a last resort a check before the rename
// (which two writers can only race on file systems that have neither). -1 and errno on failure.
int renommer_sans_remplacer(int depuis, const char* ancien, int vers, const char* nouveau);

// ".<name>.<thread id>.provisoire": on the main thread the thread id is the process id. Two
// threads, or two running copies, writing the same target never share a temporary file; a thread
// that prepares the same target again before the first is published, or that finds the name
// borne by something else than a file a writer left, takes a `variante` above 0,
// ".<name>.<thread id>-<variante>.provisoire". The name part is shortened (on a character
// boundary) when the whole would not fit in 255 bytes.
std::string nom_provisoire(std::string_view nom_de_fichier, std::uint32_t variante = 0);
// The temporary names a writer tries for one target, variants 0 and up, while the ones before are
// borne by live writers or by anything else: far more than writers of one file at a time. Past
// them the write fails with "Device or resource busy".
inline constexpr std::uint32_t NOMS_PROVISOIRES_MAX = 64;

// The file a temporary name was made for: its name as nom_provisoire keeps it in
// ".<name>.<digits>.provisoire" or ".<name>.<digits>-<digits>.provisoire" (shortened when the
// whole would not fit); none for any other name.
std::optional<std::string_view> fichier_du_provisoire(std::string_view nom);
// Whether `nom` is a temporary name nom_provisoire makes for the file `nom_de_fichier`, in any
// thread of any process.
bool est_provisoire_de(std::string_view nom, std::string_view nom_de_fichier);

// What shows that the writer of a temporary file is gone. A writer holds its file's lock until the
// file is published or removed.
enum class FinDeLEcrivain : std::uint8_t {
  // No one holds the file's lock, and it was last written over a minute ago: its lock may not be
  // taken yet, or a file system may keep its locks to one machine.
  VerrouLibreDepuisUneMinute,
  // No one holds the file's lock, and the caller holds a lock that every writer of that file takes
  // before it.
  VerrouLibre,
};

// Removes the temporary file `nom` of the folder when it is a regular file whose writer is gone, as
// `fin` tells. Whatever else bears the name is left, never opened. For callers that list a folder
// of their own and meet the temporary names of the files they write there
// (fichier_du_provisoire); every write through FichierProvisoire first removes those of its own
// file so (VerrouLibreDepuisUneMinute), at most once a minute for one file of one folder, and no
// other file's (a user's file may bear such a name in a folder of theirs). Failures leave the file
// where it is.
void retirer_provisoire_abandonne(const DossierTenu& dossier, const std::string& nom,
                                  FinDeLEcrivain fin = FinDeLEcrivain::VerrouLibreDepuisUneMinute);

struct EchecDEcriture {
  bool nom_illisible = false;  // no file name, or one that is not UTF-8: nothing was touched
  std::error_code erreur;      // otherwise, the system's reason
};

// Writes the bytes to the temporary name beside the target (a regular file a writer that is gone
// left there is removed; anything else bearing that name is left as it is, never opened nor
// followed, and another temporary name is taken), flushes them to the disk, renames the file onto
// the target, replacing it, and flushes the folder. A device, a FIFO or a socket at the target's
// name is never replaced: the write fails with pas_un_fichier_ordinaire. On failure the temporary
// file is gone and the target is as it was, except when only the final flush of the folder failed.
// Creates no folder. The new file has the given `permissions`, else those the umask leaves.
tl::expected<void, EchecDEcriture> ecrire_atomiquement(const std::filesystem::path& cible,
                                                       std::span<const std::uint8_t> octets,
                                                       std::optional<mode_t> permissions = std::nullopt);
// The same for the file `nom` of a folder held.
tl::expected<void, EchecDEcriture> ecrire_atomiquement(const DossierTenu& dossier, const std::string& nom,
                                                       std::span<const std::uint8_t> octets);

// The same, except that an existing target is never replaced: the write then fails with
// "File exists" (std::errc::file_exists) and the target keeps its contents.
tl::expected<void, EchecDEcriture> publier_sans_remplacer(const std::filesystem::path& cible,
                                                          std::span<const std::uint8_t> octets);

// The two halves of those writes, for writers that prepare several files at once and publish
// them in an order of their own: a file written under the temporary name beside its target and
// flushed to the disk, held open with an exclusive lock (flock) until it is published, removed
// when dropped unpublished.
class FichierProvisoire {
 public:
  // With the given `permissions`, else those the umask leaves.
  static tl::expected<FichierProvisoire, EchecDEcriture> ecrire(const std::filesystem::path& cible,
                                                                std::span<const std::uint8_t> octets,
                                                                std::optional<mode_t> permissions = std::nullopt);
  // Beside the file `nom` of a folder held: no link is followed to reach the folder again.
  static tl::expected<FichierProvisoire, EchecDEcriture> ecrire(const DossierTenu& dossier, const std::string& nom,
                                                                std::span<const std::uint8_t> octets,
                                                                std::optional<mode_t> permissions = std::nullopt);
  FichierProvisoire(FichierProvisoire&& autre) noexcept;
  FichierProvisoire& operator=(FichierProvisoire&& autre) noexcept;
  ~FichierProvisoire();

  // Renames the file onto `cible`, a name in the folder it was written in, replacing what bears
  // that name or not ("File exists"); then flushes the folder unless the caller will. A device, a
  // FIFO or a socket bearing the name is never replaced (pas_un_fichier_ordinaire).
  tl::expected<void, EchecDEcriture> publier(const std::filesystem::path& cible, bool remplacer,
                                             bool synchroniser = true);
  // Its last-write time set to now: a file prepared at the same time as others and published
  // after them is then not older than they are. Nothing when the system refuses.
  void dater_de_maintenant();

 private:
  FichierProvisoire() = default;
  void abandonner();

  int dossier_ = -1;  // the folder, open
  int fichier_ = -1;  // the file, open and locked until it is published or removed
  std::string nom_;   // the temporary name, empty once published
};

// Whether taking a lock another holds waits for it, or gives up at once.
enum class AttenteDuVerrou : std::uint8_t { Attendre, SansAttendre };

// An exclusive lock on a folder, shared by every process and thread that takes it there (flock),
// for writers that put several files in place as one: held until dropped, or until the process
// dies. Taking it waits, unless told not to. When the folder cannot be opened or locked it holds
// nothing, and the caller goes on unlocked: its writes then report their own failures.
class VerrouDeDossier {
 public:
  explicit VerrouDeDossier(const DossierTenu& dossier, AttenteDuVerrou attente = AttenteDuVerrou::Attendre);
  VerrouDeDossier(const VerrouDeDossier&) = delete;
  VerrouDeDossier& operator=(const VerrouDeDossier&) = delete;
  ~VerrouDeDossier();

  // Taken without waiting while another held it: it holds nothing, and the caller leaves the
  // folder to its holder.
  bool occupe() const { return occupe_; }

 private:
  int fd_ = -1;
  bool occupe_ = false;
};

// Flushes a folder's entries (renames, new files) to the disk.
ResultatSysteme<void> synchroniser_dossier(const DossierTenu& dossier);

// The user's home folder: $HOME, else the password database.
std::optional<std::filesystem::path> dossier_personnel();

}  // namespace kestrani::plateforme
