// Points, sizes and rectangles of the interface, in logical points.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace boite {

// Plain value types for 2D geometry: Vec2 points with arithmetic, Rect as a min and a max corner,
// and Arrondis for corner radii. Every Rect operation returns a new rectangle. Union and
// intersection take the componentwise min and max of the corners, so disjoint inputs can produce
// min above max, which est_vide reports as empty.
inline constexpr float SANS_LIMITE = std::numeric_limits<float>::infinity();

struct Vec2 {
  float x = 0;
  float y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float k) const { return {x * k, y * k}; }
  constexpr Vec2 operator/(float k) const { return {x / k, y / k}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Vec2&) const = default;
  float longueur() const { return std::sqrt(x * x + y * y); }
};

struct Rect {
  Vec2 min;
  Vec2 max;
  constexpr Rect() = default;
  constexpr Rect(Vec2 a, Vec2 b) : min(a), max(b) {}
  static constexpr Rect depuis_taille(Vec2 coin, Vec2 taille) { return {coin, coin + taille}; }
  // Half the size goes each way from the centre: c (10,10) with size (4,2) gives (8,9) to (12,11).
  static constexpr Rect centre_sur(Vec2 c, Vec2 taille) { return {c - taille / 2, c + taille / 2}; }
  // The empty rectangle that any union replaces.
  static constexpr Rect rien() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Inverted infinite corners make this the identity of union_avec: min and max pick the other
    // rectangle's corners. est_vide is true for it.
    return {{inf, inf}, {-inf, -inf}};
  }
  static constexpr Rect tout() {
    // The identity of inter: intersecting any rectangle with it returns that rectangle.
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{-inf, -inf}, {inf, inf}};
  }
  constexpr float largeur() const { return max.x - min.x; }
  constexpr float hauteur() const { return max.y - min.y; }
  constexpr Vec2 taille() const { return max - min; }
  constexpr Vec2 centre() const { return (min + max) / 2; }
  // Written as a negation so a NaN coordinate counts as empty. A zero-size rectangle (min == max)
  // is not empty.
  constexpr bool est_vide() const { return !(max.x >= min.x && max.y >= min.y); }
  constexpr bool contient(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  constexpr bool touche(const Rect& o) const {
    // Edges are inclusive, so rectangles that share only an edge touch.
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
  }
  constexpr Rect elargi(float d) const { return {min - Vec2{d, d}, max + Vec2{d, d}}; }
  constexpr Rect elargi(Vec2 d) const { return {min - d, max + d}; }
  // Shrinking by more than half the width or height leaves min above max, which is empty.
  constexpr Rect reduit(float d) const { return elargi(-d); }
  constexpr Rect deplace(Vec2 d) const { return {min + d, max + d}; }
  constexpr Rect union_avec(const Rect& o) const {
    return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)}, {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
  }
  constexpr Rect inter(const Rect& o) const {
    // Disjoint inputs such as (0,0)-(1,1) and (2,2)-(3,3) give (2,2)-(1,1), which is empty.
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  }
  constexpr bool operator==(const Rect&) const = default;
};

// Corner radii in points: north-west, north-east, south-west, south-east.
struct Arrondis {
  float no = 0;
  float ne = 0;
  float so = 0;
  float se = 0;
  constexpr Arrondis() = default;
  // Not explicit, so a bare float converts to four equal radii.
  constexpr Arrondis(float r) : no(r), ne(r), so(r), se(r) {}
  constexpr Arrondis(float no_, float ne_, float so_, float se_) : no(no_), ne(ne_), so(so_), se(se_) {}
  constexpr bool operator==(const Arrondis&) const = default;
};

}  // namespace boite
