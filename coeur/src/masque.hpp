// Masks: where a mask hides (its zone, in whole pixels) and how (its pattern).
//
// The zone walk decides, in exact integer arithmetic, which pixels of an image a zone covers and
// hands them out as spans of one row; validation, the editor and the pattern painter all use it,
// so they agree pixel for pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tl/expected.hpp>
#include <utility>
#include <variant>
#include <vector>

#include "couleur.hpp"
#include "geometrie.hpp"
#include "json.hpp"

namespace coeur {

// ---------------------------------------------------------------------------------------------
// Values

struct ZoneMasque {
  struct Rectangle {
    RectPx rect;
    bool operator==(const Rectangle&) const = default;
  };
  // The ellipse inscribed in the rectangle.
  struct Ellipse {
    RectPx rect;
    bool operator==(const Ellipse&) const = default;
  };
  // Closed polygon through the vertices in order (the last joined back to the first).
  struct Contour {
    std::vector<PointPx> sommets;
    bool operator==(const Contour&) const = default;
  };

  std::variant<Rectangle, Ellipse, Contour> variante;
  bool operator==(const ZoneMasque&) const = default;
};

struct GenreMasque {
  struct Aplat {
    Couleur couleur;
    bool operator==(const Aplat&) const = default;
  };
  struct Mosaique {
    Couleur couleur;
    std::uint32_t grain = 0;
    std::uint32_t graine = 0;
    bool operator==(const Mosaique&) const = default;
  };
  struct Pixelisation {
    std::uint32_t grain = 0;
    bool operator==(const Pixelisation&) const = default;
  };

  std::variant<Aplat, Mosaique, Pixelisation> variante;
  bool operator==(const GenreMasque&) const = default;
};

// A zone as read from its JSON object: every key optional, the forms sorted out afterwards.
struct ZoneLue {
  std::optional<std::uint32_t> x;
  std::optional<std::uint32_t> y;
  std::optional<std::uint32_t> largeur;
  std::optional<std::uint32_t> hauteur;
  std::optional<RectPx> ellipse;
  std::optional<std::vector<PointPx>> contour;
  bool operator==(const ZoneLue&) const = default;
};

// Exactly one form among the rectangle keys, "ellipse" and "contour"; the French message otherwise.
tl::expected<ZoneMasque, std::string> zone_depuis_zone_lue(ZoneLue lue);

// Box of the zone: the rectangle itself, or the vertices' extremes (width and height are the
// differences, not one more); (0, 0, 0, 0) for a contour without vertex.
RectPx boite_zone(const ZoneMasque& zone);
// Top-left corner of that box: where the patterns anchor their cells.
PointPx coin_de_zone(const ZoneMasque& zone);

// ---------------------------------------------------------------------------------------------
// JSON forms
//
// A rectangle zone is the flat object {"x", "y", "largeur", "hauteur"}; an ellipse
// {"ellipse": {...}}; a contour {"contour": [[x, y], ...]}. A zone is read as a ZoneLue, then
// sorted out by zone_depuis_zone_lue, whose message fails the reading. A pattern is tagged by
// "genre": {"genre": "mosaique", "couleur": ..., "grain": ..., "graine": ...}.

inline constexpr std::string_view NOMS_GENRE_MASQUE[] = {"aplat", "mosaique", "pixelisation"};

StatutJson lire_json(EntreeJson& e, ZoneLue& lue);
StatutJson lire_zone_masque(EntreeJson& e, ZoneMasque& zone);
void ecrire_zone_masque(EcrivainJson& w, const ZoneMasque& zone);
StatutJson lire_genre_masque(EntreeJson& e, GenreMasque& motif);
void ecrire_genre_masque(EcrivainJson& w, const GenreMasque& motif);

inline StatutJson lire_json(EntreeJson& e, ZoneMasque& z) { return lire_zone_masque(e, z); }
inline void ecrire_json(EcrivainJson& w, const ZoneMasque& z) { ecrire_zone_masque(w, z); }
inline StatutJson lire_json(EntreeJson& e, GenreMasque& m) { return lire_genre_masque(e, m); }
inline void ecrire_json(EcrivainJson& w, const GenreMasque& m) { ecrire_genre_masque(w, m); }

// ---------------------------------------------------------------------------------------------
// Covered pixels

// Covered pixels of one row: columns debut to fin - 1 (debut < fin <= image width).
struct Plage {
  std::uint32_t ligne = 0;
  std::uint32_t debut = 0;
  std::uint32_t fin = 0;
  bool operator==(const Plage&) const = default;
};

// Calls the action for every span of the zone clipped to a largeur × hauteur image: rows from
// top to bottom, spans of a row from left to right, disjoint and never adjacent. A pixel is
// covered when its centre lies inside the zone or on its boundary; a contour fills by the
// non-zero winding rule. Rows at or past hauteur are never visited.
void parcourir_plages(const ZoneMasque& zone, std::uint32_t largeur, std::uint32_t hauteur,
                      FonctionRef<void(const Plage&)> action);

// Whether parcourir_plages would hand out at least one span. It does not walk every row: a
// document may declare a huge image, and this runs on every document read.
bool zone_couvre_un_pixel(const ZoneMasque& zone, std::uint32_t largeur, std::uint32_t hauteur);
// The editor's name for the same question.
bool zone_couvre_l_image(const ZoneMasque& zone, std::uint32_t largeur, std::uint32_t hauteur);

// One non-horizontal edge of a contour, in doubled coordinates (a pixel centre (c, r) is then
// (2c + 1, 2r + 1)); rows premiere_ligne to derniere_ligne have their centre line crossed by it.
struct Arete {
  std::int64_t xa = 0;
  std::int64_t ya = 0;
  std::int64_t xb = 0;
  std::int64_t yb = 0;
  std::uint32_t premiere_ligne = 0;
  std::uint32_t derniere_ligne = 0;
  std::int32_t sens = 0;  // +1 going down the image, -1 going up
  bool operator==(const Arete&) const = default;
};

// The edges of a closed contour in contour order, horizontal ones left out.
std::vector<Arete> aretes_du_contour(const std::vector<PointPx>& sommets);

}  // namespace coeur
