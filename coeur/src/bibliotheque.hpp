// Names of the library's files: month folders, capture stems and the three paths of a capture.
// Nothing here touches the disk: paths are lists of components the caller joins onto the library
// folder with the platform's separator.
//
//   <mois>/<nom>.png                visible image
//   .originaux/<mois>/<nom>.png     original image
//   .originaux/<mois>/<nom>.json    annotation document (its original is "<nom>.png" beside it)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace coeur {

// Local date and time of a capture. Only the ranges are checked: 31 February is accepted, and
// second 60 (a leap second) too.
struct Horodatage {
  std::uint16_t annee = 1;    // 1 to 9999
  std::uint8_t mois = 1;      // 1 to 12
  std::uint8_t jour = 1;      // 1 to 31
  std::uint8_t heure = 0;     // 0 to 23
  std::uint8_t minute = 0;    // 0 to 59
  std::uint8_t seconde = 0;   // 0 to 60
  bool operator==(const Horodatage&) const = default;
};

// The library identity of one capture.
struct NomDeCapture {
  std::string mois;  // month folder, "2025-03"
  std::string nom;   // stem shared by the capture's three files, without extension
  bool operator==(const NomDeCapture&) const = default;
};

// None when a value lies outside its range (wider arguments so that nothing wraps on the way in).
std::optional<Horodatage> horodatage(std::uint32_t annee, std::uint32_t mois, std::uint32_t jour,
                                     std::uint32_t heure, std::uint32_t minute,
                                     std::uint32_t seconde);

// "2025-03-07 09.05.02", then " <cleaned source name>" when anything is left of it, then
// " <compteur>" when the counter is above 1.
NomDeCapture nom_de_capture(const Horodatage& h, std::optional<std::string_view> nom_source,
                            std::uint32_t compteur);

// The application name made fit for a file name: control characters and "*/:<>?\| become spaces,
// white space runs become one space, at most 60 characters and at most 225 bytes (cut between
// characters, so that a stem with its counter and ".json" fits in a 255-byte file name), no
// leading or trailing space or full stop. None when nothing is left. Bytes that are not UTF-8
// count as U+FFFD.
std::optional<std::string> nettoyer_nom_source(std::string_view texte);

// "NNNN-MM" with four ASCII digits and a month 01 to 12.
bool est_un_mois(std::string_view texte);

std::vector<std::string> chemin_image(const NomDeCapture& n);     // mois, "<nom>.png"
std::vector<std::string> chemin_original(const NomDeCapture& n);  // ".originaux", mois, "<nom>.png"
std::vector<std::string> chemin_document(const NomDeCapture& n);  // ".originaux", mois, "<nom>.json"
std::string fichier_png(const NomDeCapture& n);                   // "<nom>.png"

// A visible image or original: a month folder and a ".png" name (any ASCII case) whose stem is
// not empty and does not begin with ".".
std::optional<NomDeCapture> lire_chemin_image(std::string_view mois, std::string_view fichier);
// A document: the folder ".originaux" exactly, a month folder and a ".json" name (any ASCII case)
// with the same stem rule.
std::optional<NomDeCapture> lire_chemin_document(std::string_view dossier, std::string_view mois,
                                                 std::string_view fichier);

}  // namespace coeur
