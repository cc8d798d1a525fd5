// The three ways an annotated capture leaves the editor: saving (the document, the original when
// it exists only in memory, and for a library capture its visible image), exporting a flattened PNG
// where the user says, and copying the flattened image to the clipboard. Each flattens on the
// calling thread, with the watermark the configuration store gives for that moment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <tl/expected.hpp>

#include "boite/boite.hpp"
#include "composants/alerte.hpp"
#include "document.hpp"
#include "editeur/ouverture.hpp"
#include "image.hpp"
#include "langue.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

struct EtatEditeur;

// Saves the open capture, asking for a place first when it has none (a pasted image). True when
// it was saved now; false when nothing is open, the text being typed cannot be committed, the
// user cancelled, a write failed (its message shown), or the answer waits for our own chooser or
// for the question about a document changed elsewhere.
bool enregistrer_capture(EtatEditeur& etat);
// The same, then `apres` once the capture is saved: at once, or when our own chooser or the
// question about a document changed elsewhere answered. It never runs when the save does not
// happen.
void enregistrer_capture_puis(EtatEditeur& etat, std::function<void(EtatEditeur&)> apres);

// The answers to the question a save asks when the document on disk was changed elsewhere since
// the editor read or last wrote it: replace it with the editor's version, open the version on
// disk instead (the unsaved edits go), or leave both as they are.
enum class ReponseAuConflit : std::uint8_t { Remplacer = 0, OuvrirLAutre = 1, Annuler = 2 };
// The question's buttons, in the order of the answers.
LibellesDAlerte libelles_du_conflit(const Textes& t);
// Carries out the answer; what was to follow the save goes on only once replacing saved it.
void repondre_au_conflit(EtatEditeur& etat, ReponseAuConflit reponse);

// What a save wrote.
struct CaptureEnregistree {
  std::filesystem::path document;
  // A library capture's original was gone (moved to the bin meanwhile): it was written back.
  bool original_reecrit = false;
  // The document was written and the visible image could not be: why. The library draws the
  // image again from the document, which holds what it must show.
  std::optional<std::string> image_non_ecrite;
};

// Why a save stopped: the sentence of a failure, or the document on disk found changed elsewhere
// (another running copy, another program) since this capture read or last wrote it; neither the
// document nor the visible image was written then.
struct ModifieAilleurs {};
using EchecDEnregistrement = std::variant<std::string, ModifieAilleurs>;

// Whether a save replaces a document changed elsewhere: only once the user said so.
enum class SiModifieAilleurs : std::uint8_t { Refuser, Remplacer };

// Unless the document was changed elsewhere and `si_modifie` refuses (then nothing is written),
// writes the original when it exists only in memory, or when a library capture's original is gone
// (from the bytes the editor holds, which match the document's fingerprint: a library entry is
// never left without its original; only ever at the place the library keeps it), then the
// document, then the visible image (library captures, with the watermark when the choice carries
// one), under the lock of the document's folder; what it wrote, or why it stopped (the later writes
// are not made; a path it names shortened in its middle, raison_citee). A library capture's
// document and visible image are those the library finds at that moment (one renamed since it was
// read is written under its new name), and its document gone since it was read counts as changed
// elsewhere. A library image saved for the first time (its original only in memory) gets its
// original and document where the library keeps them, their folder made when missing, and is
// refused when anything already bears its original's name there, saying to move it away. The
// visible image is rendered, and a library capture's folders reached from the library root without
// following any link below it, before anything is written: a link there refuses the save.
tl::expected<CaptureEnregistree, EchecDEnregistrement> enregistrer_dans_bibliotheque(
    CaptureOuverte& capture, const coeur::Document& document, const ChoixDeFiligrane& choix,
    SiModifieAilleurs si_modifie = SiModifieAilleurs::Refuser);
// Places a capture without one beside the path the user chose: the image under that name with
// ".png" (added unless it ends so in any case) and the document under its stem with ".json".
// Writes nothing; refuses a derived name that differs from the chosen path and already exists.
tl::expected<void, std::string> enregistrer_a_cote(CaptureOuverte& capture, coeur::Document& document,
                                                   const std::filesystem::path& chemin);

// The open capture flattened with the watermark when the choice carries one, the text being typed
// committed first; none after showing why it could not be.
std::optional<coeur::ImageRvba> rendre_image_annotee(EtatEditeur& etat, const ChoixDeFiligrane& choix);
// Encodes and writes an exported image.
tl::expected<void, std::string> ecrire_png_exporte(const std::filesystem::path& chemin,
                                                   const coeur::ImageRvba& image);
// Flattens with the saving watermark and writes where the user says.
void exporter_png(EtatEditeur& etat);
// Flattens with the copying watermark and puts the image on the clipboard.
void copier_image_annotee(EtatEditeur& etat, const boite::Contexte& ctx);

// "stem-annotee.png" from the visible image's name, else the original's, less its ".png" in any
// case.
std::string nom_d_export(const CaptureOuverte& capture);

}  // namespace kestrani
