// Native windows: their description, the commands sent to them and what they report each frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "boite/geometrie.hpp"

namespace boite {

enum class Niveau : std::uint8_t { Normal, ToujoursDevant };

// Straight RGBA pixels of a window icon.
struct IconeFenetre {
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  std::vector<std::uint8_t> rvba;
};

// Covers the whole monitor of that index, in the order the desktop lists its monitors.
struct SurMoniteur {
  std::uint32_t index = 0;
};

// A picture the window system already holds: a pixmap of the screen's default depth and visual,
// made by another connection to the same display. It stays valid while this record lives (its
// maker frees it when the last holder lets it go).
struct ImageDuServeur {
  std::uint64_t pixmap = 0;
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
};

// What the window system shows in a window from the moment it is mapped, and wherever its frames
// have not painted since: straight RGBA pixels of the window's very size (left out when the sizes
// differ), laid under black at alpha `voile`. The window then appears at once, whatever its first
// frame costs to draw. When the window system holds the same pixels (`serveur`), it dims them
// itself, in place where it can (the picture is the window's from then on: its maker reads it no
// more), and none are sent; `rvba` is the way when it cannot. The pixels also make the window's
// background texture (Contexte::texture_du_fond).
struct FondDeFenetre {
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> rvba;
  std::uint8_t voile = 0;
  std::shared_ptr<const ImageDuServeur> serveur;
};

struct DescriptionFenetre {
  std::string titre;
  std::string id_application;                  // the window class
  std::optional<Vec2> taille_interieure;       // points
  std::optional<Vec2> taille_min;
  bool redimensionnable = true;
  bool decorations = true;
  bool ombre = true;
  Niveau niveau = Niveau::Normal;
  bool hors_barre_des_taches = false;
  std::optional<Vec2> position;                // outer position, points
  std::optional<SurMoniteur> moniteur;         // borderless over a whole monitor
  // Override-redirect: no window manager frames, moves or stacks it; it lies exactly at
  // `position` with `taille_interieure` (an overlay over a part of the desktop).
  bool recouvrement = false;
  std::optional<IconeFenetre> icone;
  std::optional<FondDeFenetre> fond;
};

// What one frame of a window changes, for frames the toolkit may paint and present in part: the
// rectangles (points) outside which the frame's picture is the previous frame's, and, when known,
// those outside which it is the window's background (FondDeFenetre) under its veil. The toolkit
// then paints and presents only what the screen needs (the background's part after the window
// was mapped or uncovered); a frame that declares nothing is painted whole.
struct ChangementsDuTour {
  std::vector<Rect> depuis_le_tour_precedent;
  std::optional<std::vector<Rect>> hors_du_fond;
};

namespace commande {
struct Fermer {};
struct AnnulerFermeture {};
struct Visible { bool visible = true; };
struct TailleInterieure { Vec2 taille; };
struct PositionExterieure { Vec2 position; };
struct Decorations { bool decorations = true; };
struct NiveauFenetre { Niveau niveau = Niveau::Normal; };
struct Focus {};
struct Titre { std::string titre; };
struct Maximiser { bool maximisee = true; };
// Let the window's frames run while it is hidden (they always do here; the command asks one).
struct PeindreMasquee {};
// Start moving the window with the pointer (the window manager takes over).
struct CommencerDeplacement {};
// The window manager draws the window's title bar in its dark or its light variant.
struct TitreSombre { bool sombre = false; };
}  // namespace commande

using Commande = std::variant<commande::Fermer, commande::AnnulerFermeture, commande::Visible,
                              commande::TailleInterieure, commande::PositionExterieure,
                              commande::Decorations, commande::NiveauFenetre, commande::Focus,
                              commande::Titre, commande::Maximiser, commande::PeindreMasquee,
                              commande::CommencerDeplacement, commande::TitreSombre>;

// The window manager's frame around a window's content, in points.
struct MargesDuCadre {
  float gauche = 0;
  float haut = 0;
  float droite = 0;
  float bas = 0;
  constexpr bool operator==(const MargesDuCadre&) const = default;
};

// One monitor of the desktop and its work area (the monitor less the panels and docks), in
// desktop points.
struct Moniteur {
  Rect rect;
  Rect zone_de_travail;
};

// What the window being drawn reports in this frame.
struct InfosFenetre {
  bool fermeture_demandee = false;
  bool focus = false;
  bool maximisee = false;
  bool visible = false;
  float pixels_par_point = 1.0f;
  std::optional<Rect> rect_interieur;          // desktop position and inner size, points
  std::vector<std::string> fichiers_deposes;   // paths dropped in this frame
  bool depot_en_survol = false;                // files are being dragged over the window
};

enum class Curseur : std::uint8_t { Defaut, Main, Texte, Croix, RedimH, RedimV, Deplacer, Interdit };

// The state of the pointer in the window being drawn.
struct Pointeur {
  std::optional<Vec2> position;   // latest position in this window
  bool enfonce[3] = {false, false, false};
  bool presse[3] = {false, false, false};    // pressed in this frame
  bool relache[3] = {false, false, false};   // released in this frame
  // Where each button last went down: a press and the moves after it can come in one frame.
  std::optional<Vec2> position_a_la_pression[3];
  Vec2 defilement;                            // wheel in this frame
};

// What a widget declared about itself (the accessibility description), for tests.
enum class Role : std::uint8_t { Bouton, BoutonRadio, CaseACocher, Libelle, ChampDeTexte, Autre };

struct WidgetDecrit {
  Role role = Role::Autre;
  std::string libelle;
  bool actif = true;
  std::optional<bool> choisi;
  Rect rect;
};

}  // namespace boite
