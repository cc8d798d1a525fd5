// The selection overlays: one borderless window per captured screen showing its frozen image,
// where the user drags a region or picks a window (F or Space switches, Escape cancels). Each
// overlay's record sits behind its own lock; the record shared by the overlays of one capture
// carries the mode, the overlay that has the mode bar and the result an overlay posts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "boite/boite.hpp"
#include "capture/geometrie.hpp"
#include "capture/source.hpp"
#include "image.hpp"

namespace kestrani {

enum class ModeDeSelection : std::uint8_t { Zone = 0, Fenetre = 1 };

// The pointer gesture of one overlay, from a press of the primary button to its release.
struct GesteZone {
  boite::Vec2 depart;  // in the overlay's points
  bool operator==(const GesteZone&) const = default;
};
struct GesteFenetre {
  std::optional<std::size_t> fenetre;  // position in the overlay's window list; none: pressed on no window
  bool operator==(const GesteFenetre&) const = default;
};
struct GesteBouton {
  std::optional<ModeDeSelection> mode;  // none: pressed on the bar between the buttons
  bool operator==(const GesteBouton&) const = default;
};
struct GesteSelection : std::variant<GesteZone, GesteFenetre, GesteBouton> {
  using Zone = GesteZone;
  using Fenetre = GesteFenetre;
  using Bouton = GesteBouton;
  using variant::variant;
};

// What an overlay decided.
struct SelectionAnnulee {
  bool operator==(const SelectionAnnulee&) const = default;
};
struct ZoneChoisie {
  RectPx zone;  // in pixels of the overlay's frozen image
  bool operator==(const ZoneChoisie&) const = default;
};
struct FenetreChoisie {
  std::uint64_t index = 0;  // position in the capture's window list
  RectPx zone;              // the part of the window on this screen, in pixels of its image
  bool operator==(const FenetreChoisie&) const = default;
};
struct ResultatSelection : std::variant<SelectionAnnulee, ZoneChoisie, FenetreChoisie> {
  using Annulee = SelectionAnnulee;
  using Zone = ZoneChoisie;
  using Fenetre = FenetreChoisie;
  using variant::variant;
};

// What a frame of an overlay paints over the frozen image under its light veil: enough to tell
// which pixels two frames paint differently, and which differ from the window's background.
struct ContenuDuCalque {
  ModeDeSelection mode = ModeDeSelection::Zone;
  std::optional<boite::Rect> degage;     // the region dragged or the window picked; the rest lies under the dark veil
  std::optional<boite::Rect> etiquette;  // the size label's plate, and its text
  std::string texte_etiquette;
  std::optional<boite::Vec2> croix;      // the crosshair's point
  std::optional<boite::Rect> loupe;      // the magnifier, its border included
  std::optional<boite::Rect> barre;      // the mode bar, its shadow included, and what its look follows:
  std::array<float, 2> lumiere_des_boutons{};  // each button's hover light
  bool barre_pressee = false;
  bool operator==(const ContenuDuCalque&) const = default;
};

// The overlay record of one captured screen.
struct EcranSelection {
  // Copied from the screen's record.
  std::optional<RectBureau> rectangle;
  std::optional<RectBureau> zone_de_travail;
  std::string nom;
  PlacementEcran placement;
  std::uint64_t index = 0;
  double echelle = 1;
  // The frozen image, shared read-only.
  std::shared_ptr<const coeur::ImageRvba> image;
  // The same image kept by the window system, when the source left it there.
  std::shared_ptr<const boite::ImageDuServeur> au_serveur;
  // Made on the overlay's first frame at the latest.
  std::optional<boite::Texture> texture;
  std::optional<GesteSelection> geste;
  // What the overlay's last frame painted.
  std::optional<ContenuDuCalque> dernier_tour;
  // The capture's windows that show at least 8 × 8 pixels of this screen, front-most first.
  std::vector<FenetreEcran> fenetres;
};

// One overlay's record behind its lock: the overlay's frame holds it for the whole frame.
struct EcranPartage {
  std::mutex verrou;
  EcranSelection ecran;
};

// The record shared by the overlays of one capture and by the shell. It may be locked while an
// overlay's own lock is held, never the other way round.
struct SelectionPartagee {
  std::mutex verrou;
  // The overlays' windows, in overlay order (to repaint them all).
  std::vector<boite::IdFenetre> identifiants;
  // The posting overlay's position and its result; a later result replaces a waiting one.
  std::optional<std::pair<std::size_t, ResultatSelection>> resultat;
  // The overlay that last had the pointer inside it: it carries the mode bar.
  std::size_t ecran_actif = 0;
  ModeDeSelection mode = ModeDeSelection::Zone;
};

// The mode bar of the active overlay, in its points.
struct BarreDesModes {
  struct Bouton {
    ModeDeSelection mode = ModeDeSelection::Zone;
    boite::Rect rect;
  };
  std::array<Bouton, 2> boutons;  // Region, then Window
  boite::Rect rect;
  boite::Vec2 ancre_aide;         // left end of the hint, on the bar's middle line
  float x_separateur = 0;
};

// The screen's record for its overlay: the image taken over and shared, the windows kept that
// show at least 8 × 8 pixels of it (none when the screen has no rectangle). The screen must hold
// an image.
EcranSelection ecran_de_selection(EcranCapture ecran, std::span<const FenetreCapturable> fenetres);
// The records behind their own locks, in the same order.
std::vector<std::shared_ptr<EcranPartage>> partager_ecrans(std::vector<EcranSelection> ecrans);
// The shared record: every overlay's window id, no result, the active overlay given, Region mode.
std::shared_ptr<SelectionPartagee> creer_selection_partagee(std::span<const EcranSelection> ecrans,
                                                            std::size_t ecran_actif);

// The overlay's window id (from "selection" and the screen's index) and title.
boite::IdFenetre id_de_selection(const EcranSelection& ecran);
std::string titre_de_selection(const EcranSelection& ecran);
// Its window: override-redirect, always on top, out of the taskbar, over the screen's rectangle
// (else over that system monitor), or at the given place for a placed screen. With an image, the
// window system shows it dimmed as the first frame does from the moment the window is mapped.
boite::DescriptionFenetre description_de_selection(const EcranSelection& ecran);

// One overlay window per monitor of the desktop kept ready, under the ids and over the places of
// the overlays a capture of these monitors opens: a capture then only places and shows them.
void garder_les_calques_prets(const boite::Contexte& ctx);

// Takes the window's background texture for the frozen image when there is none yet, else makes
// one (reduced when the toolkit cannot hold its size), sampled nearest-neighbour, named
// "ecran-{index}".
void preparer_texture(const boite::Contexte& ctx, EcranSelection& ecran);

// Declares the overlay's window for this frame; its frames run dessiner_selection.
void ouvrir_selection(const boite::Contexte& ctx, std::size_t position, std::shared_ptr<EcranPartage> ecran,
                      std::shared_ptr<SelectionPartagee> partagee);
// One frame of one overlay.
void dessiner_selection(boite::Ui& ui, std::size_t position, EcranPartage& ecran, SelectionPartagee& partagee);
// Takes the posted result out, leaving none.
std::optional<std::pair<std::size_t, ResultatSelection>> prendre_resultat(SelectionPartagee& partagee);
// Sets the mode under the shared lock and repaints every overlay.
void changer_de_mode(SelectionPartagee& partagee, const boite::Contexte& ctx, ModeDeSelection mode);

// ---- The pieces of a frame, as values ----

// The bar on an overlay covering `zone`, from the widths of the two labels and of the hint; at
// the top (24 below it) for the Windows look, else 96 above the bottom but 48 below the top at least.
BarreDesModes barre_des_modes(const boite::Rect& zone, float largeur_zone, float largeur_fenetre,
                              float largeur_aide, bool en_haut);
// The button under the point (edges included); none off the buttons or without a bar.
std::optional<ModeDeSelection> bouton_sous_pointeur(const std::optional<BarreDesModes>& barre, boite::Vec2 point);
// The first window of the list holding the pointer, in pixels of the image (`echelle`: image
// pixels per point on each axis); none when it is one of ours.
std::optional<std::size_t> fenetre_sous_pointeur(std::span<const FenetreEcran> fenetres,
                                                 std::optional<boite::Vec2> pointeur, const boite::Rect& zone,
                                                 boite::Vec2 echelle);

// One frame's input of an overlay.
struct EntreeSelection {
  bool echap = false;    // Escape went down
  bool bascule = false;  // F or Space went down
  bool presse = false;   // primary button pressed, released in this frame; held now
  bool relache = false;
  bool enfonce = false;
  std::optional<boite::Vec2> pointeur = std::nullopt;  // may lie outside the overlay while the button is held
  // Where the button went down, when known: a press and the moves after it may come in one frame.
  std::optional<boite::Vec2> pression = std::nullopt;
};
// What the input of one frame does: a result, and the mode to switch to.
struct IssueDeLEntree {
  std::optional<ResultatSelection> resultat;
  std::optional<ModeDeSelection> mode;
};
// Escape cancels; F or Space drops the gesture and switches the mode; otherwise a press starts a
// gesture and a release ends it (both in that order when they come in the same frame).
IssueDeLEntree traiter_entree(std::optional<GesteSelection>& geste, ModeDeSelection mode, const EntreeSelection& e,
                              const std::optional<BarreDesModes>& barre, const boite::Rect& zone,
                              std::span<const FenetreEcran> fenetres, std::uint32_t largeur_image,
                              std::uint32_t hauteur_image);

// The magnifier's square: 24 points right of and below the pointer, or left of or above it on an
// axis where it would cross the overlay's far edge.
boite::Rect rect_de_la_loupe(boite::Vec2 pointeur, const boite::Rect& zone);
// The size label's top-left corner: above the anchor, or inside the choice when fewer than 32
// points lie above it.
boite::Vec2 coin_de_l_etiquette(float haut, boite::Vec2 ancre);
// A window of the overlay's list in points, kept inside the overlay.
boite::Rect rect_de_fenetre(const FenetreEcran& fenetre, const boite::Rect& zone, boite::Vec2 echelle);
// "{} × {}", or "{} · {}" with the application first.
std::string texte_de_taille(std::uint32_t largeur, std::uint32_t hauteur,
                            const std::optional<std::string>& application = std::nullopt);
// Draws the size label: white 13-point text on a rounded dark plate; returns the plate.
boite::Rect etiquette_de_taille(const boite::Contexte& ctx, const boite::Peintre& peintre, float haut,
                                boite::Vec2 ancre, std::string_view texte);
// The parts of an overlay covering `zone` where a frame that paints `c` differs from the frozen
// image under the light veil (the window's background), and where two frames differ.
std::vector<boite::Rect> zones_hors_du_fond(const ContenuDuCalque& c, const boite::Rect& zone);
std::vector<boite::Rect> zones_changees(const ContenuDuCalque& avant, const ContenuDuCalque& apres,
                                        const boite::Rect& zone);

}  // namespace kestrani
