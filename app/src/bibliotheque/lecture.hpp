// Reading the library folder back: every capture found, newest first, split into those with a
// visible image and those left without one, with the texts of the folders that could not be
// listed. Runs on the reader thread; writes nothing, but removes abandoned temporary files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bibliotheque.hpp"
#include "document.hpp"

namespace kestrani {

// What tells whether something made from an image is still current: its size and last write.
struct Estampille {
  std::uint64_t taille = 0;
  std::optional<std::int64_t> modification;  // nanoseconds since 1970-01-01 UTC
  bool operator==(const Estampille&) const = default;
};

// What was read from a readable document.
struct ContenuDocument {
  std::uint64_t annotations = 0;
  std::uint32_t largeur = 0;  // of the original, as the document records it
  std::uint32_t hauteur = 0;
  bool operator==(const ContenuDocument&) const = default;
};

// One capture, identified by its month folder and stem.
struct EntreeBibliotheque {
  std::string mois;
  std::string nom;                          // the stem shared by the capture's files
  // The capture's files as the listing found them (nom_pris_avant picking one of each kind), else
  // where they belong: root/month/stem.png, root/.originaux/month/stem.json and, unless the
  // document reads and names its original (original_a_sa_place), root/.originaux/month/stem.png.
  std::filesystem::path fichier_image;
  std::filesystem::path fichier_document;
  std::filesystem::path fichier_original;
  std::optional<coeur::Provenance> provenance;
  // Why the document could not be read: it exists and does not read, or, none listed, its folder
  // was not read (".originaux" or its month folder there a link, which the listing does not follow,
  // or a folder it could not list).
  std::optional<std::string> erreur_document;
  std::optional<Estampille> estampille;        // of the visible image, when it was read
  std::optional<ContenuDocument> contenu;
  // Why the listing shows no visible image of it when that is not for want of one: its month folder
  // was not read (a link, which the listing does not follow, or a folder it could not list). None
  // otherwise.
  std::optional<std::string> image_non_suivie;
  bool a_document = false;  // a document was listed
  // An original was listed: the one its document names when the document reads, else stem + ".png"
  // in any case.
  bool a_original = false;
  bool operator==(const EntreeBibliotheque&) const = default;
};

// A folder of the library the listing did not read.
struct DossierNonLu {
  std::filesystem::path chemin;
  std::string phrase;  // what is said of it alone: its path and why
  std::string cause;   // why: the listing's refusal of a link, or the system's error
  bool operator==(const DossierNonLu&) const = default;
};

struct LectureBibliotheque {
  std::vector<EntreeBibliotheque> visibles;    // entries with an estampille
  // The others, in the same order, but those being filed (whose visible image is yet to come).
  std::vector<EntreeBibliotheque> sans_image;
  // One per folder that could not be listed, and per folder below the root that is a link (a month
  // folder, ".originaux" or one of its month folders).
  std::vector<DossierNonLu> erreurs;
};

// A file found in a month folder.
struct FichierDeMois {
  std::string mois;
  std::string nom;
  std::filesystem::path chemin;
};

// The date and time at the start of a stem, digits as they stand (no range check).
struct DateDuNom {
  std::uint16_t annee = 0, mois = 0, jour = 0, heure = 0, minute = 0, seconde = 0;
  bool operator==(const DateDuNom&) const = default;
};

// Never fails as a whole: a missing root gives an empty result; folders that cannot be listed
// give error texts; links are never followed inside the library.
LectureBibliotheque lire_bibliotheque(std::filesystem::path racine);

// The two kinds of month folders: the root's, of visible images, and those of ".originaux".
enum class DossierDeMois : std::uint8_t { Images, Originaux };

// Adds the files of the month folders (real folders named like a month, not links) of `dossier`,
// the library's root or its ".originaux", as `genre` says; names that are not UTF-8, sub-folders
// and links are left out. Temporary files that writers which are gone left in those folders for
// the capture files they hold (fichier_de_capture) are removed on the way, no other file's.
void lister_dossier_de_mois(const std::filesystem::path& dossier, DossierDeMois genre,
                            std::vector<FichierDeMois>& fichiers, std::vector<DossierNonLu>& erreurs);

// Of two names a month folder holds for one file of a capture (its stem and the same extension in
// any case), whether `nom` is the one the library takes before `autre`: the extension in lower
// case, else the first in byte order. One capture has one file of each kind, whatever else stands
// beside it.
bool nom_pris_avant(std::string_view nom, std::string_view autre);

// What a file is to its capture.
enum class RoleDeFichier : std::uint8_t { Image, Document, Original };
struct FichierDeCapture {
  coeur::NomDeCapture capture;
  RoleDeFichier role = RoleDeFichier::Image;
};
// The capture a file listed in a month folder belongs to and what it is of it: in a month folder
// of visible images, its visible image (the stem and ".png" in any case); in one of ".originaux",
// its document (".json" in any case) or its original (".png"). None for any other name.
std::optional<FichierDeCapture> fichier_de_capture(DossierDeMois dossier, std::string_view mois, std::string_view nom);

// The files of the capture `nom` under the library `racine` as a listing made now finds them: the
// regular files of its month folder and of that of ".originaux" that fichier_de_capture gives it
// (two of a kind when their names differ in case), by path, in the system's order. The folders are
// reached without following a link below the root; one not reached holds none.
struct FichierTrouve {
  std::filesystem::path chemin;
  RoleDeFichier role = RoleDeFichier::Image;
};
std::vector<FichierTrouve> fichiers_de_la_capture(const std::filesystem::path& racine, const coeur::NomDeCapture& nom);
// Of those, the one the library takes for `role` (nom_pris_avant), if any.
std::optional<std::filesystem::path> fichier_pris(const std::vector<FichierTrouve>& fichiers, RoleDeFichier role);

// "YYYY-MM-DD hh.mm.ss" at the start of the stem, followed by nothing or a space.
std::optional<DateDuNom> date_du_nom(std::string_view nom);

// The application to show for an entry: its document's, else the text after the date in its
// stem (a counter included), else none.
std::optional<std::string> application_de_l_entree(const EntreeBibliotheque& entree);

}  // namespace kestrani
