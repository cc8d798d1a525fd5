// Opening a capture in the editor: a library image with its document and original, a document with
// the original it names, any other image with the document saved beside it (or a new one), and an
// image pasted from the clipboard, each turned into the capture the editor holds. Nothing is
// written while opening, except a library image left older than its document, drawn again.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "document.hpp"
#include "image.hpp"
#include "rendu.hpp"

namespace kestrani {

struct EtatEditeur;

// What the editor is asked to open.
struct SourceOuverture {
  struct Chemin {
    std::filesystem::path chemin;
  };
  struct Image {
    coeur::ImageRvba image;  // pasted, straight RGBA
  };
  std::variant<Chemin, Image> genre;
};

// The capture open in the editor.
struct CaptureOuverte {
  // As read or newly made; the editing model works on a copy.
  coeur::Document document;
  // The original's PNG bytes, as read from disk or encoded from a pasted image.
  std::vector<std::uint8_t> octets_original;
  // The display texts of the original's decoding warnings, in order.
  std::vector<std::string> avertissements;
  // A plain image opened with a new document: "name: why" of each document beside it, under a
  // name its own could bear, that does not read (its annotations may be there, unreadable).
  std::vector<std::string> documents_illisibles;
  // Where the document is read from and will be written; none for a pasted image until a place
  // is chosen.
  std::optional<std::filesystem::path> emplacement;
  // The capture's visible image, when the document lies (or is to lie) in a library's ".originaux"
  // tree: a save is then a library save.
  std::optional<std::filesystem::path> image_visible;
  // The decoded original, shared with the render jobs.
  std::shared_ptr<const coeur::OriginalCharge> original;
  // The original exists only in memory: it is written beside the document at the next save (for
  // a library image, only where nothing bears its name).
  bool original_a_ecrire = false;
  // The SHA-256 of the document's text at `emplacement` as this capture last read or wrote it;
  // none when no document stood there. A save that finds another there (or, for a library
  // capture, none where there was one) asks before writing it.
  std::optional<std::string> empreinte_du_document;
};

// A path: a document (".json" in any case), a library image (opened with its library document,
// else with a new one to be kept where the library keeps documents, on the original the library
// keeps beside it when one reads, else on its own bytes, the original to be written there), else
// a plain image (with the first document beside it named "stem.json", "stem-2.json"… that was
// made for it, else a new document at the first of those names that is free). A finished
// sentence on failure.
tl::expected<CaptureOuverte, std::string> charger_capture(const std::filesystem::path& chemin);
// A document and the original it names, whose SHA-256 must match.
tl::expected<CaptureOuverte, std::string> charger_original(const std::filesystem::path& document);
// A pasted image named "capture-<date>.png", with no place yet.
tl::expected<CaptureOuverte, std::string> preparer_image_collee(const coeur::ImageRvba& image,
                                                                std::string_view date);
// The date part of a pasted image's name: UTC, YYYYMMDD-hhmmss (the year on at least four
// digits); a clock before 1970 counts as the start of 1970.
std::string date_de_collage(std::chrono::system_clock::time_point instant);

// The SHA-256 of a document's text, as empreinte_du_document holds it.
std::string empreinte_du_texte(std::string_view texte);

// A path's file name when it has one that is UTF-8.
std::optional<std::string> nom_de_fichier(const std::filesystem::path& chemin);
// The name the editor shows for the capture: the visible image's file name when there is one
// that is UTF-8, else the last part of the document's original path.
std::string nom_affiche(const CaptureOuverte& capture);
// "Opened: name", then the documents beside it that do not read, the decoding warnings and the
// count of annotations restored.
std::string message_d_ouverture(const CaptureOuverte& capture);

// Opens the source in the editor: on success the open capture is replaced (with its history) and
// a success message shown; on failure "Couldn't open — why" is shown and the open capture stays.
// A library capture's visible image older than its document is rendered again first.
void ouvrir_source(EtatEditeur& etat, SourceOuverture source);

}  // namespace kestrani
