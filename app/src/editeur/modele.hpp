// The editing model of one open capture: the document being edited, its saved copy, the undo and
// redo history, the selection, the gesture in progress and the text being typed; the drawing
// style and the tools that create annotations; the operations that change the document.
//
// Plain data and plain operations: no window, no file, no thread. Every operation that changes the
// annotations or the frame takes an instant of the state first and offers it to
// enregistrer_annulation once the change is made; each reports whether it changed anything.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cadre.hpp"
#include "couleur.hpp"
#include "document.hpp"
#include "geometrie.hpp"

namespace kestrani {

// ---------------------------------------------------------------------------------------------
// Tools and style

// The editor's tools, in toolbar order.
enum class Outil : std::uint8_t {
  Selection = 0,
  Fleche = 1,
  Ligne = 2,
  Rectangle = 3,
  Ellipse = 4,
  Crayon = 5,
  Surligneur = 6,
  Texte = 7,
  Masque = 8,
  Numero = 9,
  Cadre = 10,
};
inline constexpr std::size_t NOMBRE_D_OUTILS = 11;

// How a region is drawn: by its box, by the ellipse inscribed in it, one click per point, or
// as a freehand outline.
enum class ModeZone : std::uint8_t { Rectangle = 0, Ellipse = 1, Lasso = 2, MainLevee = 3 };
enum class Calibre : std::uint8_t { Petit = 0, Moyen = 1, Grand = 2 };
enum class MotifMasque : std::uint8_t { Mosaique = 0, Aplat = 1, Pixelisation = 2 };

// The current drawing style, given to the operations that create or restyle annotations.
struct StyleOutil {
  coeur::Couleur couleur{229, 72, 77, 255};
  // Multiplies every size: the window's physical pixels per point, rewritten every frame.
  float facteur_taille = 1.0f;
  ModeZone zone_masque = ModeZone::Rectangle;
  ModeZone zone_selection = ModeZone::Rectangle;
  Calibre calibre = Calibre::Moyen;
  MotifMasque motif_masque = MotifMasque::Mosaique;
  coeur::FormeEtape forme_etape = coeur::FormeEtape::cercle;
  bool operator==(const StyleOutil&) const = default;
};

// Rows of TAILLES_DE_BASE.
enum class Dimension : std::uint8_t {
  Surligneur = 0,         // highlighter stroke width
  Texte = 1,              // text size, pixels per em
  Etape = 2,              // step badge size
  Trait = 3,              // stroke of lines, arrows, rectangles, ellipses, pencil
  GrainMosaique = 4,
  GrainPixelisation = 5,
};

// Base sizes in image pixels, by dimension then by calibre.
inline constexpr std::array<std::array<float, 3>, 6> TAILLES_DE_BASE{{
    {12, 20, 30},
    {16, 24, 36},
    {22, 30, 42},
    {2, 4, 8},
    {4, 6, 10},
    {8, 12, 18},
}};

// The style's size of a dimension: max(facteur_taille, 0.25) × base, kept to a tenth of a pixel.
float taille_du_style(const StyleOutil& style, Dimension dimension);
// Whole-pixel grains of new and restyled masks: at least 2 for the mosaic, 4 for pixelation.
std::uint32_t grain_mosaique(const StyleOutil& style);
std::uint32_t grain_pixelisation(const StyleOutil& style);

// The outline that keeps a text of that colour and size readable on any background: near-black
// around light colours, white around dark ones, 8 % of the size wide (at least 1 pixel).
coeur::Trace contour_contrastant(coeur::Couleur couleur, float taille);

// Colours given to new and restyled masks.
inline constexpr coeur::Couleur COULEUR_MOSAIQUE{90, 96, 112, 255};
inline constexpr coeur::Couleur COULEUR_APLAT{0, 0, 0, 255};

// ---------------------------------------------------------------------------------------------
// The model's records

// One undo step: the annotations, the frame and the next step's number as they were.
struct Instantane {
  std::vector<coeur::Annotation> annotations;
  std::optional<coeur::Cadre> cadre;
  std::optional<std::uint32_t> numero_suivant;
};

// What the text being typed will become: a new annotation, or the text annotation at `index`.
struct CibleDuTexte {
  struct Nouveau {
    bool operator==(const Nouveau&) const = default;
  };
  struct Existant {
    std::size_t index = 0;
    bool operator==(const Existant&) const = default;
  };
  std::variant<Nouveau, Existant> variante;
  bool operator==(const CibleDuTexte&) const = default;

  // The edited annotation's index, none for a new text.
  std::optional<std::size_t> existant() const {
    if (const auto* e = std::get_if<Existant>(&variante)) return e->index;
    return std::nullopt;
  }
};

// The text being typed, edited in place by the text-entry popup.
struct TexteEnCours {
  CibleDuTexte cible;
  std::string texte;           // as typed, UTF-8
  coeur::Point position;       // top-left corner, image pixels
  float taille = 0;            // pixels per em
  coeur::Couleur couleur;
  bool operator==(const TexteEnCours&) const = default;
};

// The pointer gesture in progress. Its points are image coordinates kept to a tenth of a pixel
// and never clamped while it runs.
struct Geste {
  // A line, arrow, rectangle or ellipse being dragged.
  struct Forme {
    coeur::Point depart;
    coeur::Point courant;
    Outil outil = Outil::Ligne;
    bool operator==(const Forme&) const = default;
  };
  // A pencil or highlighter stroke.
  struct MainLevee {
    std::vector<coeur::Point> points;
    Outil outil = Outil::Crayon;
    bool operator==(const MainLevee&) const = default;
  };
  // A numbered step following the pointer until it is released.
  struct PoseEtape {
    coeur::Point position;
    bool operator==(const PoseEtape&) const = default;
  };
  // The selection being dragged: its indices and annotations as they were at the press.
  struct Deplacement {
    std::vector<std::size_t> indices;
    std::vector<coeur::Annotation> originaux;
    coeur::Point depart;
    coeur::Point courant;
    bool operator==(const Deplacement&) const = default;
  };
  // A region of the Select tool (marquee, lasso) or of the Mask tool. Rectangle and ellipse
  // modes hold the press point and the current point; `curseur` is a lasso's floating point.
  struct Zone {
    std::vector<coeur::Point> points;
    std::optional<coeur::Point> curseur;
    ModeZone mode = ModeZone::Rectangle;
    Outil outil = Outil::Selection;
    bool operator==(const Zone&) const = default;
  };

  std::variant<Forme, MainLevee, PoseEtape, Deplacement, Zone> variante;
  bool operator==(const Geste&) const = default;
};

inline constexpr std::size_t ANNULATIONS_MAX = 500;

// A cap of the document that an operation met, so that it added nothing more.
enum class Plafond : std::uint8_t {
  Annotations,       // no annotation more
  PointsDuTrait,     // the stroke or outline in progress holds all the points it may
  PointsDuDocument,  // the document's strokes and outlines hold all the points they may
};

struct Modele {
  std::optional<TexteEnCours> texte_en_cours;
  coeur::Document document;
  Instantane enregistre;                   // as last saved or opened
  std::vector<Instantane> annulations;     // oldest first, at most ANNULATIONS_MAX
  std::vector<Instantane> retablissements; // the most recently undone last
  std::vector<std::size_t> selection;      // ascending indices of existing annotations
  std::optional<Geste> geste;
  std::optional<std::uint32_t> numero_suivant;  // the next step's number, when not automatic
  std::uint32_t compteur_masques = 0;           // next mosaic mask's pattern; wraps around
  std::optional<Plafond> plafond_atteint;       // for the window to tell, then forget
};

// ---------------------------------------------------------------------------------------------
// Operations

Modele nouveau_modele(coeur::Document document);

Instantane instantane(const Modele& modele);
// Keeps `avant` as an undo step unless the state did not change (the next step's number aside);
// a kept step empties the redo stack. True when kept.
bool enregistrer_annulation(Modele& modele, Instantane avant);
// Both end the gesture and the text in progress without committing them, and empty the
// selection. False when there was nothing to undo or redo.
bool annuler(Modele& modele);
bool retablir(Modele& modele);

// The annotations or the frame differ from the saved copy, or the text being typed would change
// the document once committed: what a save would write, or a close lose.
bool modele_modifie(const Modele& modele);
void marquer_enregistre(Modele& modele);

// Appends the annotation as the new topmost one; a mask advances the mosaic pattern counter, a step
// brings the next step's number back to automatic. A document that holds all the annotations it
// may takes none more: the cap is noted.
bool ajouter_annotation(Modele& modele, coeur::Annotation annotation);
// Removes the selected annotations, with an undo step; the selection is empty afterwards.
bool supprimer_selection(Modele& modele);
// The selection becomes that index when it names an annotation, nothing otherwise.
void choisir_annotation(Modele& modele, std::optional<std::size_t> index);
// The selection becomes every annotation, wherever it lies.
void tout_choisir(Modele& modele);

// Removes the annotations at these ascending indices without recording anything, and keeps every
// index the model holds valid: the selection, a move in progress and the text being edited lose
// the removed annotations and follow the others down the list.
void retirer_annotations(Modele& modele, std::span<const std::size_t> indices);

// Setters over the selected annotations; each records one undo step when something changed.
bool changer_couleur(Modele& modele, coeur::Couleur couleur);
bool changer_taille(Modele& modele, const StyleOutil& style);
bool changer_motif_masque(Modele& modele, const StyleOutil& style);
bool changer_forme_etape(Modele& modele, const StyleOutil& style);
// Only when exactly one annotation, a step, is selected.
bool changer_numero_etape(Modele& modele, std::uint32_t numero);
bool changer_cadre(Modele& modele, std::optional<coeur::Cadre> cadre);

// The document as it must be shown, saved, exported or copied now: the gesture in progress and
// the text being typed applied. `message` says why the text being typed is left out.
struct DocumentARendre {
  coeur::Document document;
  std::optional<std::string> message;
};
DocumentARendre document_a_rendre(const Modele& modele, const StyleOutil& style);

}  // namespace kestrani
