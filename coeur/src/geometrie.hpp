// Values that place annotations and masks on an image, in pixels of the original.
#pragma once

#include <cstdint>

#include "couleur.hpp"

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

}  // namespace coeur
