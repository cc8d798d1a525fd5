/*
 * Keeps a path as two parallel arrays, verbs and their points: one point per move or line, two per
 * quadratic, three per cubic, none per close. A drawing command on an empty path first adds an
 * implicit move, so a non-empty verb list built by these methods starts with Deplacer. Bounds and
 * transforms read only the points.
 */
#include "chemin.hpp"

#include <algorithm>
#include <cmath>

namespace coeur {

void Chemin::deplacer(float x, float y) {
  verbes_.push_back(Verbe::Deplacer);
  points_.push_back({x, y});
}

void Chemin::ligne(float x, float y) {
  if (verbes_.empty()) {
    deplacer(x, y);
    return;
  }
  verbes_.push_back(Verbe::Ligne);
  points_.push_back({x, y});
}

void Chemin::quadratique(float cx, float cy, float x, float y) {
  // A curve with no start point begins at its first control point.
  if (verbes_.empty()) deplacer(cx, cy);
  verbes_.push_back(Verbe::Quadratique);
  points_.push_back({cx, cy});
  points_.push_back({x, y});
}

void Chemin::cubique(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  if (verbes_.empty()) deplacer(c1x, c1y);
  verbes_.push_back(Verbe::Cubique);
  points_.push_back({c1x, c1y});
  points_.push_back({c2x, c2y});
  points_.push_back({x, y});
}

void Chemin::fermer() {
  // Nothing to close on an empty path or right after a close.
  if (verbes_.empty() || verbes_.back() == Verbe::Fermer) return;
  verbes_.push_back(Verbe::Fermer);
}

void Chemin::ajouter(const Chemin& autre) {
  verbes_.insert(verbes_.end(), autre.verbes_.begin(), autre.verbes_.end());
  points_.insert(points_.end(), autre.points_.begin(), autre.points_.end());
}

bool Chemin::est_fini() const {
  return std::all_of(points_.begin(), points_.end(),
                     [](PointF p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

std::optional<Bornes> Chemin::bornes() const {
  if (points_.empty()) return std::nullopt;
  // Seeded from the first point, so a one-point path bounds to that point.
  Bornes b{points_[0].x, points_[0].y, points_[0].x, points_[0].y};
  for (PointF p : points_) {
    b.gauche = std::min(b.gauche, p.x);
    b.haut = std::min(b.haut, p.y);
    b.droite = std::max(b.droite, p.x);
    b.bas = std::max(b.bas, p.y);
  }
  return b;
}

Chemin Chemin::transforme(const Transformation& t) const {
  // Verbs are copied unchanged; translation(2, 3) maps (1, 1) to (3, 4).
  Chemin c = *this;
  for (PointF& p : c.points_) p = t.appliquer(p);
  return c;
}

}  // namespace coeur
