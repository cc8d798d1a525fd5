// The visible image of a library capture, always produced from its document and original:
// rendering it again, rebuilding it when it is missing, the annotated image in memory for copying
// and dragging, the decoded original shared by every window showing one capture, the library
// paths the editor uses, and moving a capture to the bin.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "bibliotheque/classement.hpp"
#include "bibliotheque/lecture.hpp"
#include "document.hpp"
#include "image.hpp"
#include "langue.hpp"
#include "plateforme/sous_la_racine.hpp"
#include "reglages/magasin.hpp"
#include "rendu.hpp"

namespace kestrani {

struct ImageAnnotee;

// The decoded original and the document, held together so that the image can be rendered again
// with another watermark choice.
struct DepuisDocument {
  std::shared_ptr<const coeur::OriginalCharge> original;
  coeur::Document document;
};
// A capture without document: the image without watermark it is made again from, the decoded
// visible image for a file read alone; none when that is the visible image itself (a new capture
// filed without a watermark).
struct SansDocument {
  std::optional<coeur::ImageRvba> image;
};
using SourceDeLImage = std::variant<DepuisDocument, SansDocument>;

struct ImageAnnotee {
  coeur::ImageRvba image;          // as rendered, or decoded from the file without document
  std::filesystem::path chemin;    // the visible image's path
  std::vector<std::uint8_t> png;   // the bytes of that image, equal to the file's
  SourceDeLImage source;
  ChoixDeFiligrane filigrane;      // what the image was made with; none without document
};

// The image without watermark that a capture without document is made again from.
const coeur::ImageRvba& image_sans_filigrane(const ImageAnnotee& annotee, const SansDocument& source);

// The original of these bytes, as coeur::original_depuis_octets gives it (refusals included),
// decoded once for the whole process: while someone holds it, whoever asks for the same bytes
// again gets that very original instead of a decoded copy of their own (the popup and the editor
// showing one capture hold one image). Nothing is kept once every holder has let it go.
coeur::Resultat<std::shared_ptr<const coeur::OriginalCharge>> original_partage(const coeur::Origine& origine,
                                                                              std::span<const std::uint8_t> octets);
// The same for bytes whose fingerprint (`empreinte`, as coeur::empreinte_sha256 gives it) the
// caller has just taken itself: only decoded, when no one holds them already.
coeur::Resultat<std::shared_ptr<const coeur::OriginalCharge>> original_partage_d_empreinte(
    const std::string& empreinte, std::span<const std::uint8_t> octets);
// The same for bytes already decoded to `decodee` as they were read (lire_fichier_png,
// lire_original): their image is taken over when no one holds them already.
coeur::Resultat<std::shared_ptr<const coeur::OriginalCharge>> original_partage(const coeur::Origine& origine,
                                                                              std::span<const std::uint8_t> octets,
                                                                              coeur::ImageDecodee decodee);
std::shared_ptr<const coeur::OriginalCharge> original_partage_d_empreinte(const std::string& empreinte,
                                                                          coeur::ImageDecodee decodee);

// Renders the capture from its document and original with the watermark when the choice carries
// one, and writes the visible image only when its bytes change. Holds the capture's lock (that of
// the document's folder) throughout, as saves, restores and moves to the bin do, and puts the image
// in place only while the document and original are still there. A link below the library root on
// the way to the document or the image is refused, and nothing is written; so is an original named
// anywhere but where the library keeps it (original_a_sa_place).
tl::expected<ImageAnnotee, std::string> rendre_image_visible(const CheminsDeCapture& chemins,
                                                            const ChoixDeFiligrane& filigrane);

// Renders the visible image again, and writes it, when it was last written before its document
// (a save stopped between the two); true when it did. A capture whose lock another holds is left
// as it is, unwaited: false.
tl::expected<bool, std::string> rafraichir_image_perimee(const CheminsDeCapture& chemins,
                                                         const ChoixDeFiligrane& filigrane);
// The captures of a read whose documents read: those whose visible images may be behind them.
std::vector<CheminsDeCapture> captures_a_document(const LectureBibliotheque& lecture);
// rafraichir_image_perimee for each, with the watermark choice asked once, when one is needed;
// true when an image was written. Failures leave the images as they were; the program's end stops
// it between two captures (plateforme::arret_demande).
bool rafraichir_images_perimees(const std::vector<CheminsDeCapture>& captures,
                                const std::function<ChoixDeFiligrane()>& filigrane);

// Why what stands at one of a capture's names (without following it) is not one of its files, as
// the library's listing sees it: a link is refused as such, anything else but a regular file (a
// folder, a FIFO) as "File exists"; none for a regular file.
std::optional<plateforme::Refus> refus_d_un_fichier_de_capture(const std::filesystem::path& fichier,
                                                               plateforme::Genre genre);

// What stands where a capture's visible image goes, as the library's listing sees it: in place
// only for a regular file in a month folder reached without a link; a link there or on the way,
// or anything else standing there (a folder, a FIFO), is refused, the listing never showing it. A
// file where the month folder goes leaves the image absent: making the folder says what is in the
// way.
plateforme::Place place_de_l_image_visible(const std::filesystem::path& image);

// What restoring a capture's visible image did.
enum class Restauration : std::uint8_t {
  Ecrite,  // the image was written
  DejaLa,  // an image stood there already
  Partie,  // the capture is gone since it was listed (to the bin, or deleted): nothing to restore
};

// Rebuilds a missing visible image under the capture's lock: from the document when there is one,
// else from the original (watermarked when the choice carries one). An image that exists is left
// alone, even outdated; something the library does not show standing in its place (a link, a month
// folder that is a link) is left alone too, and the sentence says what it is. A capture found with
// neither document nor original, there or after a failure, has gone since it was listed: that is
// no failure.
tl::expected<Restauration, std::string> restaurer_image_visible(const EntreeBibliotheque& entree,
                                                                const ChoixDeFiligrane& filigrane);

// The annotated image for copying or dragging: rendered from the document when there is one
// (rewriting an outdated visible image), else the visible file as it stands, without watermark.
tl::expected<ImageAnnotee, std::string> image_annotee(const EntreeBibliotheque& entree,
                                                     const ChoixDeFiligrane& filigrane);

// The library document of root/month/stem.png (".png" in any case): the one the library lists
// (its stem and ".json" in any case), else whatever stands at root/.originaux/month/stem.json;
// none when neither exists.
std::optional<std::filesystem::path> document_d_une_image(const std::filesystem::path& image);
// Where the library keeps the document of an image it lists, for one that has none yet:
// root/.originaux/month/stem.json for root/month/stem.png (".png" in any case, a regular file in a
// month folder reached without a link) when root holds the folder ".originaux", as a library
// does; none for an image anywhere else. With it, the original the library lists beside it (its
// stem and ".png" in any case, picked as nom_pris_avant picks), if any: a capture whose document
// alone is gone.
struct PlaceDuDocument {
  std::filesystem::path document;
  std::optional<std::filesystem::path> original;
};
std::optional<PlaceDuDocument> place_du_document(const std::filesystem::path& image);
// The visible image of root/.originaux/month/stem.json: the file the library lists for it in
// root/month (its stem and ".png" in any case, picked as nom_pris_avant picks), else
// root/month/stem.png, whether or not it exists.
std::optional<std::filesystem::path> image_d_un_document(const std::filesystem::path& document);

// Puts a file the bin took back at its name `nom` in the library folder held it left: nothing, or
// the sentence of why not.
using RemiseDeCorbeille =
    std::function<tl::expected<void, std::string>(const plateforme::DossierTenu& dossier, const std::string& nom)>;
// Moves the entry `nom` of a library folder held to the bin, from that very folder: what puts it
// back, or the sentence to show.
using OperationCorbeille = std::function<tl::expected<RemiseDeCorbeille, std::string>(
    const plateforme::DossierTenu& dossier, const std::string& nom)>;

// The desktop's bin; failures read "<path>: <reason>", the path that of the file or of the bin's
// folder the failure is about, a link there said to be one.
tl::expected<RemiseDeCorbeille, std::string> corbeille_systeme(const plateforme::DossierTenu& dossier,
                                                               const std::string& nom);

// A move to the bin stopped: why, and those of the capture's files (by their paths in the library)
// that had gone and could not be put back. With none, the capture is where it was before; with
// some, those of its files still in the library after it, by path, as fichiers_de_la_capture finds
// them.
struct CorbeilleInterrompue {
  std::string raison;
  std::vector<std::filesystem::path> dans_la_corbeille;
  std::vector<std::filesystem::path> restes{};
};

// What a link standing at one of a capture's names is to a move to the bin, and so what the move
// is: one of its files, moved as itself (the capture thrown away as it stands), or refused as the
// library's listing refuses it (the originals left without their image thrown away: a link is none
// of them, and they go only while the capture still has no visible image).
enum class LiensEnPlace : std::uint8_t { Jetes, Refuses };

// A move to the bin finished: how many of the capture's files went (none when the capture was no
// longer there, or, links refused, when its visible image is back and it is kept whole), and those
// of its files still in the library after it, by path, as fichiers_de_la_capture finds them (one
// renamed since the read, or one beside those it found).
struct CorbeilleFaite {
  std::size_t deplaces = 0;
  std::vector<std::filesystem::path> restes;
};

// Under the capture's lock, the original, then the document, then the visible image, each one that
// exists as a regular file (a dangling link too, unless links are refused; a folder or anything
// else at its name is none of the capture's, and stays) handed to the operation, the visible image
// last so that an interrupted capture stays listed. Before anything moves: a link below the library
// root on the way to any of the three, or a link refused at its name, stops it; so does a folder
// that lets none of its files go (read-only), and, links refused, a visible image found in place
// under the lock keeps the capture whole. The files are the entry's: those the listing found. When
// a move fails, those that went before are put back, the last first. While they move, the operation
// is recorded (reprise.hpp) when the capture has its folder under ".originaux": a kill on the way is
// finished at the next start, and so is a capture left split (files that could not be put back, or
// a split left by an earlier cut), its record then marked as left by a failure.
tl::expected<CorbeilleFaite, CorbeilleInterrompue> mettre_a_la_corbeille(const EntreeBibliotheque& entree,
                                                                        const OperationCorbeille& corbeille,
                                                                        LiensEnPlace liens = LiensEnPlace::Jetes);

// The files of the capture `entree` that stayed in the library after its move to the bin
// (CorbeilleFaite's or CorbeilleInterrompue's restes), as a list to show, each by its folder in the
// library and its name; none when nothing stayed.
std::optional<std::string> ce_qui_reste(const EntreeBibliotheque& entree, const std::vector<std::filesystem::path>& restes);

// The failure of the capture `entree` among those of an action over many (raisons_regroupees): its
// reason, and as its cause what the reason says after the path it starts with, when that is one of
// the capture's files or a folder on their way from the library root ("<path>: <the system's error
// or the refusal>"): captures that met one cause in different files or folders share it.
EchecDUneCapture echec_de_la_capture(const EntreeBibliotheque& entree, std::string raison);

}  // namespace kestrani
