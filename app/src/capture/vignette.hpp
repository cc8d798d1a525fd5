// The thumbnail popup that follows a filed capture: its state, how it is made and reloaded, its
// body (the thumbnail, Copy, Drag, Annotate and Close, the status line), and the ways an image
// leaves the program from it: the clipboard with the watermark chosen for copying, and a drag of
// the file into another program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "bibliotheque/classement.hpp"
#include "bibliotheque/visible.hpp"
#include "boite/boite.hpp"
#include "capture/rangement.hpp"
#include "capture/source.hpp"
#include "composants/bandeau.hpp"
#include "image.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

// Where the popup's capture stands with the library: being filed, filed, or not filed for a
// reason (the capture then exists in the popup alone).
struct EnRangement {};
struct Rangee {
  CheminsDeCapture chemins;
};
struct NonRangee {
  std::string raison;
};
using PlaceDeLaCapture = std::variant<EnRangement, Rangee, NonRangee>;

struct EtatVignette {
  // The visible image reduced to 720 pixels at most on its longer side.
  boite::Texture texture;
  // The screen the capture was taken on.
  std::optional<RectBureau> rectangle;
  std::optional<RectBureau> zone_de_travail;
  std::string nom;
  PlacementEcran placement;
  std::uint64_t index = 0;
  // Its scale; it follows the desktop's changes of scale while the popup shows.
  double echelle = 1;
  // The root window's pixels per point when the popup was last placed; 0 before.
  float pixels_par_point = 0;
  // Where the capture stands with the library, and the filing under way while it is being filed.
  PlaceDeLaCapture place;
  std::shared_ptr<RangementEnCours> rangement;
  // What the status line says once the capture is filed: its notes, the watermark's failure, or
  // that it is filed.
  MessageHorodate annonce;
  // The visible image as last rendered; none until the filing under way has made it (see
  // capture_de_la_vignette).
  std::shared_ptr<const ImageAnnotee> rendu;
  // The visible image's size, known before the image itself.
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  // The visible image reduced to 192 pixels at most, as PNG: the picture that follows a drag.
  std::vector<std::uint8_t> apercu_png;
  // The configuration store's revision read just before `rendu` was rendered.
  std::uint64_t revision = 0;
};

// What one frame of the popup asks for.
struct ActionsVignette {
  bool copier = false;
  bool glisser = false;
  bool annoter = false;
  bool fermer = false;
  bool astuce_glisser = false;
};

struct ApercuDeVignette {
  boite::Texture texture;
  std::vector<std::uint8_t> apercu_png;
};

// The thumbnail texture ("vignette", linear filtering) and the drag preview's PNG of a region of an
// image (checked by verifier_zone), as if it were cut out first; the encoder's error text when
// the preview cannot be encoded.
tl::expected<ApercuDeVignette, std::string> ouvrir_vignette(const boite::Contexte& ctx, const coeur::ImageRvba& image,
                                                            const RectPx& zone);

// The popup's visible image, waiting for the filing under way to make it when it has not yet;
// why it could not be made otherwise.
tl::expected<std::shared_ptr<const ImageAnnotee>, std::string> capture_de_la_vignette(EtatVignette& vignette);

// Renders the visible image of the filed capture again with the watermark chosen for saving now,
// then the thumbnail and preview (nothing for a capture not filed). On a failure the text is
// returned and the popup keeps a usable state: a rendering that succeeded is kept, but the old
// thumbnail and revision stay when the thumbnail failed.
tl::expected<void, std::string> recharger_vignette(EtatVignette& vignette, const boite::Contexte& ctx,
                                                   const Magasin& magasin);

// The thumbnail's size on screen for an image of w × h pixels: at most 280 × 172, never enlarged,
// each side at least 24.
boite::Vec2 taille_de_la_vignette(std::uint32_t largeur, std::uint32_t hauteur);
// The popup's inner size: 304 wide, the thumbnail's height plus 86.
boite::Vec2 taille_du_popup(std::uint32_t largeur, std::uint32_t hauteur);
// The popup's outer position: 16 logical pixels in from the right and the bottom of the area (in
// desktop units), `echelle` desktop units per logical pixel, `pixels_par_point` of the window.
boite::Vec2 position_du_popup(const RectBureau& zone, double echelle, float pixels_par_point, float hauteur_popup);
// Gives the root window the popup's inner size and its place in the corner of the capture's
// monitor's work area (else of the monitor; no place when neither is known), at the window's scale
// now: when the popup opens, and again when the desktop's scale changed since.
void placer_le_popup(const boite::Contexte& ctx, EtatVignette& vignette);

struct LigneDuPopup {
  std::string texte;
  bool message = false;  // the message shows
  bool echec = false;    // what shows is a failure
};
// The status line: a message young enough to show (a failure for 12 s, information for 5 s), else
// where the capture stands: "{} × {} · {}" with the image's size and file name once filed, that it
// is being filed, or the failure that kept it from the library.
LigneDuPopup ligne_d_etat(const std::optional<MessageHorodate>& message, std::chrono::steady_clock::time_point maintenant,
                          std::uint32_t largeur, std::uint32_t hauteur, const PlaceDeLaCapture& place);

// The popup's content: the thumbnail (a drag starts a drag-out, a double click annotates), the
// row of buttons, the status line.
void corps_vignette(boite::Ui& ui, const boite::Texture& texture, boite::Vec2 taille, ActionsVignette& actions,
                    const std::optional<MessageHorodate>& message, boite::Couleur texte, boite::Couleur texte_secondaire,
                    std::uint32_t largeur, std::uint32_t hauteur, const PlaceDeLaCapture& place);
// Copy, Drag into another app (disabled, saying why, for a capture that could not be filed: there
// is no file to drag), Annotate, and Close at the right end.
void boutons_vignette(boite::Ui& ui, ActionsVignette& actions, const PlaceDeLaCapture& place);

// The image to put on the clipboard for this copy choice: the visible image itself when it
// already carries exactly that watermark (the same watermark object) or when neither applies
// one, else made again from the document (or from the image without document).
tl::expected<coeur::ImageRvba, std::string> image_pour_le_presse_papiers(const ImageAnnotee& rendu,
                                                                        const ChoixDeFiligrane& choix);
// Puts that image on the clipboard; returns the confirmation sentence, or the failure's text.
tl::expected<std::string, std::string> copier_dans_presse_papiers(const ImageAnnotee& rendu,
                                                                 const ChoixDeFiligrane& choix);

// The file's canonical absolute path (links followed); the path as given when it cannot be had.
std::filesystem::path chemin_canonique(const std::filesystem::path& chemin);
// Starts dragging the file out of our native window `fenetre` with the preview under the pointer;
// the toolkit repaints when the drag ends. The drag's error text on failure.
tl::expected<void, std::string> glisser_derniere_capture(std::uint64_t fenetre, const std::filesystem::path& chemin,
                                                         std::vector<std::uint8_t> apercu_png,
                                                         const boite::Contexte& ctx);
// The same from one of our windows named by its toolkit id (the library window's own).
tl::expected<void, std::string> glisser_fichier(boite::IdFenetre fenetre, const std::filesystem::path& chemin,
                                                std::vector<std::uint8_t> apercu_png, const boite::Contexte& ctx);

}  // namespace kestrani
