// Vector path: moves, lines, quadratic and cubic curves, closes, in 32-bit float pixels.
// Text outlines are written into it (quadratics kept) and the drawing surface replays it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace coeur {

struct PointF {
  float x = 0;
  float y = 0;
  bool operator==(const PointF&) const = default;
};

// Bounds of a path, control points included.
struct Bornes {
  float gauche, haut, droite, bas;
  bool operator==(const Bornes&) const = default;
};

// Affine map: x' = xx·x + xy·y + x0, y' = yx·x + yy·y + y0.
struct Transformation {
  float xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
  static Transformation translation(float dx, float dy) { return {1, 0, 0, 1, dx, dy}; }
  static Transformation echelle(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  PointF appliquer(PointF p) const { return {xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0}; }
};

class Chemin {
 public:
  enum class Verbe : std::uint8_t { Deplacer, Ligne, Quadratique, Cubique, Fermer };

  void deplacer(float x, float y);
  void ligne(float x, float y);
  void quadratique(float cx, float cy, float x, float y);
  void cubique(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void fermer();
  // Appends another path's contours as they are.
  void ajouter(const Chemin& autre);

  const std::vector<Verbe>& verbes() const { return verbes_; }
  const std::vector<PointF>& points() const { return points_; }
  bool est_vide() const { return points_.empty(); }
  // Every coordinate finite.
  bool est_fini() const;
  // Bounds over every point, control points included; none for an empty path.
  std::optional<Bornes> bornes() const;
  Chemin transforme(const Transformation& t) const;

  bool operator==(const Chemin&) const = default;

 private:
  std::vector<Verbe> verbes_;
  std::vector<PointF> points_;
};

}  // namespace coeur
