// Where the library lives and how a new capture is filed in it:
//
//   <root>/<month>/<stem>.png                 visible image (watermark for saving applied)
//   <root>/.originaux/<month>/<stem>.png      untouched original
//   <root>/.originaux/<month>/<stem>.json     annotation document
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "bibliotheque.hpp"
#include "document.hpp"
#include "image.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

// The two paths of a filed capture.
struct CheminsDeCapture {
  std::filesystem::path image;     // visible image
  std::filesystem::path document;  // its document under ".originaux"
  bool operator==(const CheminsDeCapture&) const = default;
};

// The root joined with the parts of chemin_image, chemin_original or chemin_document.
std::filesystem::path chemin_dans(const std::filesystem::path& racine, const std::vector<std::string>& parties);

// The original a document names: the document's folder joined with the "/"-separated pieces of
// the `fichier` of its origin.
std::filesystem::path chemin_de_l_original(const std::filesystem::path& document, std::string_view fichier);

// The original of the library document root/.originaux/month/<stem>.json (".json" in any case):
// the file its `fichier` names beside it, which must be the document's own stem and ".png" in any
// case, as the library names them. Any other `fichier` (another stem, several pieces, "." or "..")
// fails with "<the path it names>: not where the library keeps this capture's original", and
// nothing there is ever read, written or thrown away: no capture takes another's original.
tl::expected<std::filesystem::path, std::string> original_a_sa_place(const std::filesystem::path& document,
                                                                     std::string_view fichier);

// $KESTRANI_BIBLIOTHEQUE when set and not empty, used as it stands; otherwise "Kestrani" in the
// user's Pictures folder (XDG_PICTURES_DIR of user-dirs.dirs, else $HOME/Pictures). Nothing is
// created here. Fails with textes().dossier_images_inconnu when no home folder is known.
tl::expected<std::filesystem::path, std::string> dossier_bibliotheque();

// Files a new capture under the first free stem of its second and application (counter 1 to
// 9999), creating the folders it needs: its three files are written beside their places, then,
// under the capture's lock and recorded as a filing under way (reprise.hpp), put in place: the
// original, then the document, then the visible image. A stem is taken as soon as any of its three
// files exists, and the original is published without ever replacing a file, so a copy of the
// program filing the same stem at the same moment makes this one take the next counter. The
// folders are reached from the root without following any link below it: a link met there
// refuses the capture, named. Returns the visible image's and the document's paths, or the
// sentence of the first failure. A failure leaves nothing of the capture in the library: what was
// put in place is taken back, and what cannot be is named after the failure
// (textes.encore_dans_la_bibliotheque), its filing left for the next start to complete.
tl::expected<CheminsDeCapture, std::string> ranger_capture(const std::filesystem::path& racine,
                                                          const coeur::ImageRvba& capture,
                                                          const coeur::Horodatage& horodatage,
                                                          coeur::Provenance provenance,
                                                          const ChoixDeFiligrane& filigrane);
// The same with the visible image already made: `marquee` is the capture with the watermark for
// saving, null when none applies (the visible image is then the capture, and its PNG the
// original's).
tl::expected<CheminsDeCapture, std::string> ranger_capture(const std::filesystem::path& racine,
                                                          const coeur::ImageRvba& capture,
                                                          const coeur::ImageRvba* marquee,
                                                          const coeur::Horodatage& horodatage,
                                                          coeur::Provenance provenance);

// Hides a folder. A name that starts with "." already hides it on this system: nothing to do.
tl::expected<void, std::string> cacher_dossier(const std::filesystem::path& dossier);

}  // namespace kestrani
