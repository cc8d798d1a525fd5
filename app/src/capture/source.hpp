// The capture source: the one interface through which the capture chain reaches the screens,
// the windows and the pointer, with the records it returns. Two sources implement it: the X11
// desktop and a simulated desktop of two made-up screens.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "boite/fenetre.hpp"
#include "image.hpp"

namespace kestrani {

// A rectangle in desktop coordinates: the coordinates shared by every screen, window and the
// pointer (the root window's pixels on X11, logical points on the simulated desktop). A point
// lies inside when x <= px < x + largeur and y <= py < y + hauteur.
struct RectBureau {
  double x = 0;
  double y = 0;
  double largeur = 0;
  double hauteur = 0;
  bool operator==(const RectBureau&) const = default;
};

// A point in desktop coordinates.
struct PointBureau {
  double x = 0;
  double y = 0;
  bool operator==(const PointBureau&) const = default;
};

// Whether a capture may be taken now; the note is a localized sentence, always present.
struct Autorisation {
  std::string note;
  bool autorisee = false;
  bool operator==(const Autorisation&) const = default;
};

// The overlay goes onto the system monitor with that enumeration index.
struct PlacementMoniteur {
  std::uint64_t index = 0;
  bool operator==(const PlacementMoniteur&) const = default;
};
// The overlay window is put at that outer position with that inner size, in logical points.
struct PlacementZone {
  float x = 0;
  float y = 0;
  float largeur = 0;
  float hauteur = 0;
  bool operator==(const PlacementZone&) const = default;
};

// Where the selection overlay of a screen goes.
struct PlacementEcran : std::variant<PlacementMoniteur, PlacementZone> {
  using Moniteur = PlacementMoniteur;
  using Zone = PlacementZone;
  using variant::variant;
};

// One screen of one capture; it owns its texts and its image.
struct EcranCapture {
  // Absent when the system gave no geometry for the screen; the work area is present exactly
  // when the rectangle is.
  std::optional<RectBureau> rectangle;
  std::optional<RectBureau> zone_de_travail;
  std::string nom;  // may be empty when the system names the screen so
  PlacementEcran placement;
  std::uint64_t index = 0;  // position in the returned list, from 0
  double echelle = 1;       // desktop units per logical point of the interface on this screen
  std::vector<std::string> notes;  // localized, in the order they arose
  // The captured image (straight RGBA, tight rows), or the localized sentence saying why not.
  tl::expected<coeur::ImageRvba, std::string> image;
  // The same image kept by the window system, when the source can leave it there: the overlay's
  // background is then made without sending its pixels.
  std::shared_ptr<const boite::ImageDuServeur> au_serveur{};
};

// One top-level window on view: one the user may pick, or one of this program's own, listed only
// for what it hides (the frozen image shows it there, not what lies under it) and never offered.
struct FenetreCapturable {
  std::optional<std::string> application;
  std::optional<std::string> titre;  // absent when empty or only blanks
  RectBureau rectangle;              // the window's visible frame
  bool notre = false;                // one of this program's own: no application nor title
  bool operator==(const FenetreCapturable&) const = default;
};

// The operations, called on the UI thread only, in this order for one capture: autorisation (stop
// there when refused), position_curseur, fenetres, capturer_ecrans. None of them changes what the
// next call answers.
class SourceCapture {
 public:
  virtual ~SourceCapture() = default;
  // The name shown on the home window's source line.
  virtual std::string nom() const = 0;
  // Cheap and free of side effects.
  virtual Autorisation autorisation() const = 0;
  // Whether the system may hand back screens of one colour for a capture it refuses without a
  // word: a capture whose every screen comes back uniform is then taken for such a refusal. A
  // source that never does captures a plain screen like any other.
  virtual bool refus_silencieux_possible() const = 0;
  // The windows that qualify, top-most first, the program's own among them where they lie;
  // empty when none does.
  virtual std::vector<FenetreCapturable> fenetres() const = 0;
  // The pointer in desktop coordinates; absent when it cannot be read.
  virtual std::optional<PointBureau> position_curseur() const = 0;
  // Every screen now, in the system's monitor order, one record each (a screen that failed
  // carries its failure text); blocks until every screen has an image or a failure. A text only
  // when the screens cannot be listed at all.
  virtual tl::expected<std::vector<EcranCapture>, std::string> capturer_ecrans() const = 0;
};

// The simulated source (curseur absent, capture allowed) when `factice`, else the X11 desktop.
std::unique_ptr<SourceCapture> choisir_source(bool factice);

}  // namespace kestrani
