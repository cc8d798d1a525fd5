// Values that place annotations and masks on an image, in pixels of the original.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "couleur.hpp"
#include "json.hpp"

namespace coeur {

struct Point {
  float x = 0;
  float y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  float x = 0;
  float y = 0;
  float largeur = 0;
  float hauteur = 0;
  bool operator==(const Rect&) const = default;
};

struct RectPx {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  bool operator==(const RectPx&) const = default;
};

// A vertex of a mask contour, in whole pixels.
struct PointPx {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const PointPx&) const = default;
};

// Colour and width in pixels of a stroke.
struct Trace {
  Couleur couleur;
  float epaisseur = 0;
  bool operator==(const Trace&) const = default;
};

// JSON forms. A Point and a whole-pixel point are the array [x, y] ("an array of length 2");
// Rect, RectPx and Trace are records ("struct Rect", ...), also read as the array of their
// values. Readers serve the text itself and held members alike; floats take any number
// (rounded to the nearest float, infinite beyond its range), whole pixels only integers
// from 0 to 4294967295.
StatutJson lire_json(EntreeJson& e, Point& p);
StatutJson lire_json(EntreeJson& e, PointPx& p);
StatutJson lire_json(EntreeJson& e, Rect& r);
StatutJson lire_json(EntreeJson& e, RectPx& r);
StatutJson lire_json(EntreeJson& e, Trace& t);

void ecrire_json(EcrivainJson& w, const Point& p);
void ecrire_json(EcrivainJson& w, const PointPx& p);
void ecrire_json(EcrivainJson& w, const Rect& r);
void ecrire_json(EcrivainJson& w, const RectPx& r);
void ecrire_json(EcrivainJson& w, const Trace& t);
// Under a key: ecrire_champ(w, "zone", rect); an optional Trace: ecrire_champ(w, "trace", t),
// which leaves out an absent one.
inline void ecrire_champ_point(EcrivainJson& w, std::string_view cle, const Point& p) {
  ecrire_champ(w, cle, p);
}
// Readers under the names used for a tagged record's held members (the same readers).
inline StatutJson lire_point_contenu(EntreeJson& e, Point& p) { return lire_json(e, p); }
inline StatutJson lire_rect_contenu(EntreeJson& e, Rect& r) { return lire_json(e, r); }
inline StatutJson lire_trace_contenu(EntreeJson& e, Trace& t) { return lire_json(e, t); }

// A zone that can be drawn: four finite values, width and height above 0; else the French
// message "zone L × H en (X, Y) : il lui faut une largeur et une hauteur positives".
tl::expected<void, std::string> verifier_rect_positif(const Rect& r);

}  // namespace coeur
