// The icons as shapes on a 20-unit grid. A Trace turns grid coordinates into pixels, through the
// pose of the part being drawn (an offset and a turn about a pivot), and gathers the shapes.
#include "icones.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace kestrani {

using boite::Couleur;
using boite::Rect;
using boite::Vec2;

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TRAIT = 1.5f;           // default stroke width
constexpr float SEUIL_MARQUES = 0.01f;  // extra marks appear above this progress

Vec2 lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }

// Where a moving part sits: turned by `angle` about `pivot`, then moved by `decalage`.
struct Pose {
  Vec2 decalage;
  float angle = 0;
  Vec2 pivot;
  // Turns about the pivot before adding the offset, so decalage moves the already-turned part. An
  // angle of 0 skips the trigonometry and leaves a pure translation.
  Vec2 appliquer(Vec2 p) const {
    if (angle != 0) {
      float c = std::cos(angle), s = std::sin(angle);
      Vec2 d = p - pivot;
      p = pivot + Vec2{d.x * c - d.y * s, d.x * s + d.y * c};
    }
    return p + decalage;
  }
};

// Collects one icon's shapes in pixel space. Every point goes through the current pose, then
// through origin + point × unit, where the unit is the rect's width over 20; a 40-pixel-wide rect
// gives 2 pixels per grid unit. Widths and radii scale by the same unit. Every drawing call whose
// colour has zero alpha adds nothing.
class Trace {
 public:
  // The unit comes from the width alone; heights in grid units scale by the same factor.
  Trace(const Rect& r, Couleur teinte, Couleur seconde)
      : T(teinte), C(seconde), origine_(r.min), unite_(r.largeur() / 20) {}

  // Main and second colours, read directly by the drawing code as d.T and d.C.
  const Couleur T;
  const Couleur C;
  std::vector<FormeIcone> formes;
  // Applies to every point added until the next deplacer, tourner or repos. Each of these replaces
  // the pose rather than composing with it.
  Pose pose;

  void deplacer(Vec2 d) { pose = {d, 0, {}}; }
  void tourner(float angle, Vec2 pivot, Vec2 d = {}) { pose = {d, angle, pivot}; }
  void repos() { pose = {}; }

  // A straight stroke with round ends.
  void ligne(Vec2 a, Vec2 b, float l = TRAIT) { ligne(a, b, l, T); }
  void ligne(Vec2 a, Vec2 b, float l, Couleur c) {
    if (!c.a) return;
    ajouter({FormeIcone::Genre::Ligne, {px(a), px(b)}, l * unite_, 0, false, c});
  }
  // A line between each pair of neighbours and a disc at every point: round joins and ends.
  void polyligne(std::span<const Vec2> p, bool fermee = false, float l = TRAIT, std::optional<Couleur> c = {}) {
    const Couleur coul = c.value_or(T);
    // A single point becomes a disc of half the width, and the loop then draws nothing. An empty
    // span draws nothing at all.
    if (p.size() == 1) disque(p[0], l / 2, coul);
    for (std::size_t i = 1; i < p.size(); ++i) ligne(p[i - 1], p[i], l, coul);
    // Only closes with three or more points, so a two-point path is not drawn twice over.
    if (fermee && p.size() > 2) ligne(p.back(), p.front(), l, coul);
  }
  void polyligne(std::initializer_list<Vec2> p, bool fermee = false, float l = TRAIT, std::optional<Couleur> c = {}) {
    polyligne(std::span<const Vec2>(p.begin(), p.size()), fermee, l, c);
  }
  // One stroked path with the painter's joins, a disc at its first and last point.
  void trait(std::span<const Vec2> p, float l = TRAIT) { trait(p, l, T); }
  void trait(std::span<const Vec2> p, float l, Couleur c) {
    // Paths of fewer than two points are dropped. The two discs of radius l/2 round the ends,
    // whatever ends the painter gives its path.
    if (p.size() < 2 || !c.a) return;
    chemin_peint(p, false, l, c);
    disque(p.front(), l / 2, c);
    disque(p.back(), l / 2, c);
  }
  // A path stroked with the painter's joins (no end discs).
  void chemin_peint(std::span<const Vec2> p, bool fermee, float l, Couleur c) {
    if (p.size() < 2 || !c.a) return;
    // Width scales by the unit, and the radius is unused. The closed flag is handed on to the
    // painter's polyline.
    FormeIcone f{FormeIcone::Genre::Trait, {}, l * unite_, 0, fermee, c};
    f.points.reserve(p.size());
    for (Vec2 q : p) f.points.push_back(px(q));
    ajouter(std::move(f));
  }
  // Dashes 2 long and gaps 1.6 long along the segments, the pattern running on across corners.
  void pointilles(std::span<const Vec2> p, bool ferme) {
    constexpr float TIRET = 2.0f, ESPACE = 1.6f, LARGEUR = 1.275f;
    if (p.size() < 2) return;
    // A closed outline repeats its first vertex, so the pattern also runs along the closing side.
    std::vector<Vec2> sommets(p.begin(), p.end());
    if (ferme) sommets.push_back(p.front());
    // State carried from segment to segment: whether the pen is in a dash, the length left in the
    // current dash or gap, and the points of the dash being built, which starts at the first
    // vertex.
    bool dans_tiret = true;
    float reste = TIRET;
    std::vector<Vec2> tiret{sommets[0]};
    auto finir = [&] {
      if (tiret.size() >= 2) chemin_peint(tiret, false, LARGEUR, T);
      tiret.clear();
    };
    for (std::size_t i = 1; i < sommets.size(); ++i) {
      Vec2 a = sommets[i - 1], b = sommets[i];
      float longueur = (b - a).longueur();
      float s = 0;
      // Walks the segment in steps that end either at its end or where the current dash or gap
      // runs out. Starting a fresh dash on a side 5 long, the steps are 2 (dash ends), 1.6 (gap
      // ends) and 1.4, leaving 0.6 of the new dash for the next segment. A dash running over a
      // corner keeps that corner as one of its points. A zero-length segment skips the loop, so s
      // / longueur never divides by zero.
      while (longueur - s > 0) {
        float pas = std::min(reste, longueur - s);
        s += pas;
        reste -= pas;
        Vec2 q = lerp(a, b, s / longueur);
        if (dans_tiret) tiret.push_back(q);
        // The end of a dash paints it. The end of a gap makes the current point the first point of
        // the next dash.
        if (reste <= 0) {
          if (dans_tiret) finir();
          else tiret.push_back(q);
          dans_tiret = !dans_tiret;
          reste = dans_tiret ? TIRET : ESPACE;
        }
      }
    }
    // A dash still open at the end of the path is painted, provided it has at least two points.
    if (dans_tiret) finir();
  }
  void pointilles(std::initializer_list<Vec2> p, bool ferme) {
    pointilles(std::span<const Vec2>(p.begin(), p.size()), ferme);
  }

  void disque(Vec2 c, float r, Couleur coul) {
    // Non-positive radii are dropped, as well as transparent colours.
    if (!coul.a || r <= 0) return;
    ajouter({FormeIcone::Genre::Disque, {px(c)}, 0, r * unite_, false, coul});
  }
  void disque(Vec2 c, float r) { disque(c, r, T); }
  void cercle(Vec2 c, float r, float l = TRAIT) { cercle(c, r, l, T); }
  void cercle(Vec2 c, float r, float l, Couleur coul) {
    if (!coul.a || r <= 0) return;
    ajouter({FormeIcone::Genre::Cercle, {px(c)}, l * unite_, r * unite_, false, coul});
  }
  // Rectangles only move (no part that carries one turns).
  void rect_plein(Vec2 a, Vec2 b, float r, Couleur c) {
    if (!c.a) return;
    ajouter({FormeIcone::Genre::RectPlein, {px(a), px(b)}, 0, rayon(r), false, c});
  }
  void rect_contour(Vec2 a, Vec2 b, float r, float l = TRAIT) { rect_contour(a, b, r, l, T); }
  void rect_contour(Vec2 a, Vec2 b, float r, float l, Couleur c) {
    if (!c.a) return;
    ajouter({FormeIcone::Genre::RectContour, {px(a), px(b)}, l * unite_, rayon(r), false, c});
  }
  // An optional fill, then the outline 1.5 wide in the main colour.
  void rect_arrondi(Vec2 a, Vec2 b, float r, std::optional<Couleur> remplissage = std::nullopt) {
    if (remplissage) rect_plein(a, b, r, *remplissage);
    rect_contour(a, b, r);
  }
  void polygone(std::span<const Vec2> p, Couleur c) {
    // Fewer than three points enclose no area and are dropped.
    if (p.size() < 3 || !c.a) return;
    FormeIcone f{FormeIcone::Genre::Polygone, {}, 0, 0, true, c};
    for (Vec2 q : p) f.points.push_back(px(q));
    ajouter(std::move(f));
  }
  void polygone(std::initializer_list<Vec2> p, Couleur c) { polygone(std::span<const Vec2>(p.begin(), p.size()), c); }

 private:
  // Grid to pixels: the pose first, then scaling by the unit and offsetting by the rect's
  // top-left. With unit 1.2 and origin (100, 50), grid point (10, 10) lands at (112, 62).
  Vec2 px(Vec2 q) const { return origine_ + pose.appliquer(q) * unite_; }
  // Corner radii: scaled, then rounded to whole pixels and kept to 0..255.
  float rayon(float r) const { return std::clamp(std::round(r * unite_), 0.0f, 255.0f); }
  void ajouter(FormeIcone f) { formes.push_back(std::move(f)); }

  Vec2 origine_;
  float unite_;
};

// Called with t as k for marks that come in during the transition, and with fixed fractions for
// faces, cells and fills.
Couleur a_opacite(Couleur c, float k) { return c.multipliee(k); }

// The icon's level capped at 2, so it can index the three-entry tables below; valeur 5 gives 2.
std::uint8_t niveau(Icone i) { return std::min<std::uint8_t>(i.valeur, 2); }

// The undo arrow: a stroke along the top, round the right side and back, with its head.
void dessiner_annuler(Trace& d, float t, bool miroir) {
  // Mirroring flips x about the grid's middle (x → 20 − x), and the turn's sign flips with it, so
  // the two arrows turn in opposite directions.
  auto m = [miroir](Vec2 p) { return miroir ? Vec2{20 - p.x, p.y} : p; };
  d.tourner((miroir ? 0.26f : -0.26f) * t, {10, 10.5f});
  std::vector<Vec2> p{m({4.4f, 8})};
  // Half circle of radius 4 about (11.6, 12), from the top (−π/2) round the right side to the
  // bottom (π/2) in 16 steps. It starts at (11.6, 8), level with the first point, and the points
  // are mirrored one by one.
  for (Vec2 q : points_d_arc({11.6f, 12}, 4, -PI / 2, PI / 2, 16)) p.push_back(m(q));
  p.push_back(m({8, 16}));
  d.trait(p);
  d.polyligne({m({7.6f, 4.8f}), m({4.4f, 8}), m({7.6f, 11.2f})});
  // Leaves the Trace unposed for anything drawn after the arrow.
  d.repos();
}

// The relief frames: two faces filled, the outer and inner squares, four corner lines.
void dessiner_relief(Trace& d, bool en_creux) {
  // Faces at 0.45 of the main colour. en_creux fills the top and left faces, otherwise the bottom
  // and right ones are filled; the outlines and corner lines are the same for both.
  Couleur face = a_opacite(d.T, 0.45f);
  if (en_creux) {
    d.polygone({{3.4f, 3.4f}, {16.6f, 3.4f}, {12.4f, 7.6f}, {7.6f, 7.6f}}, face);
    d.polygone({{3.4f, 3.4f}, {7.6f, 7.6f}, {7.6f, 12.4f}, {3.4f, 16.6f}}, face);
  } else {
    d.polygone({{3.4f, 16.6f}, {7.6f, 12.4f}, {12.4f, 12.4f}, {16.6f, 16.6f}}, face);
    d.polygone({{16.6f, 3.4f}, {16.6f, 16.6f}, {12.4f, 12.4f}, {12.4f, 7.6f}}, face);
  }
  d.rect_contour({3.4f, 3.4f}, {16.6f, 16.6f}, 0.6f);
  d.rect_contour({7.6f, 7.6f}, {12.4f, 12.4f}, 0.4f);
  d.ligne({3.4f, 3.4f}, {7.6f, 7.6f}, 1.1f);
  d.ligne({16.6f, 3.4f}, {12.4f, 7.6f}, 1.1f);
  d.ligne({3.4f, 16.6f}, {7.6f, 12.4f}, 1.1f);
  d.ligne({16.6f, 16.6f}, {12.4f, 12.4f}, 1.1f);
}

// Cells of a square grid filled row by row with the main colour at the given opacities.
void cellules(Trace& d, Vec2 depart, float cote, int n, std::span<const float> opacites) {
  // opacites must hold at least n·n entries, read row by row (i rows, j columns). Each cell is a
  // square of side cote with sharp corners, starting at depart.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      Vec2 a = depart + Vec2{cote * static_cast<float>(j), cote * static_cast<float>(i)};
      d.rect_plein(a, a + Vec2{cote, cote}, 0, a_opacite(d.T, opacites[static_cast<std::size_t>(i * n + j)]));
    }
}

void dessiner(Trace& d, Icone icone, float t) {
  // Marks that come in with the transition appear only once t passes 0.01. Most icons below shift,
  // turn or grow by amounts proportional to t, where t lies in [0, 1].
  const bool marques = t > SEUIL_MARQUES;
  const Couleur T = d.T, C = d.C;
  switch (icone.genre) {
    case GenreIcone::Selection: {
      d.deplacer(Vec2{-0.6f, -0.6f} * t);
      d.polyligne({{7, 5}, {7, 16.6f}, {9.9f, 13.9f}, {12, 18.2f}, {14.1f, 17.2f}, {12, 12.9f}, {15.8f, 12.7f}}, true);
      if (marques) {
        // Three rays around the cursor tip point left, up-left and up; r = 1/√2 gives the diagonal
        // unit length. They start 1.6 out, grow from 0 to 1.9 long and fade in with t.
        const float r = 1 / std::numbers::sqrt2_v<float>;
        for (Vec2 dir : {Vec2{-1, 0}, Vec2{-r, -r}, Vec2{0, -1}})
          d.ligne(Vec2{7, 5} + dir * 1.6f, Vec2{7, 5} + dir * (1.6f + 1.9f * t), 1.3f, a_opacite(T, t));
      }
      break;
    }
    case GenreIcone::Fleche: {
      // The tip slides 1.7 up and right with t. Both barbs start from the moved tip, so the head
      // stays joined to the shaft.
      Vec2 pointe = Vec2{14.2f, 5.8f} + Vec2{1.7f, -1.7f} * t;
      d.ligne({4.5f, 15.5f}, pointe);
      d.ligne(pointe, pointe + Vec2{-5.6f, 0});
      d.ligne(pointe, pointe + Vec2{0, 5.6f});
      break;
    }
    case GenreIcone::Ligne: {
      const Vec2 a{4.5f, 15.5f}, b{15.5f, 4.5f};
      // Unit vector along the line. Both ends pull in by 2.1·t, which leaves room for the circles
      // of radius 2.1·t around the original ends.
      const Vec2 u = (b - a) / (b - a).longueur();
      d.ligne(a + u * (2.1f * t), b - u * (2.1f * t));
      if (marques) {
        d.cercle(a, 2.1f * t, TRAIT, a_opacite(T, t));
        d.cercle(b, 2.1f * t, TRAIT, a_opacite(T, t));
      }
      break;
    }
    case GenreIcone::Rectangle: {
      // The bottom-right corner moves out with t and carries a square handle of half side 1.5·t.
      Vec2 coin = Vec2{16, 14.5f} + Vec2{1.2f, 1.3f} * t;
      d.rect_arrondi({3.8f, 5.2f}, coin, 2);
      if (marques) {
        Vec2 h{1.5f * t, 1.5f * t};
        d.rect_plein(coin - h, coin + h, 0.6f, a_opacite(T, t));
      }
      break;
    }
    case GenreIcone::Ellipse: {
      std::vector<Vec2> p;
      // A 48-point closed polygon stands for the ellipse. Its radii grow by 0.2·t, and it is
      // turned by up to −0.32 radians about the centre.
      const float rx = 7.2f + 0.2f * t, ry = 5 + 0.2f * t;
      for (int k = 0; k < 48; ++k) {
        float a = 2 * PI * static_cast<float>(k) / 48;
        p.push_back(Vec2{10 + rx * std::cos(a), 10 + ry * std::sin(a)});
      }
      d.tourner(-0.32f * t, {10, 10});
      d.chemin_peint(p, true, TRAIT, T);
      d.repos();
      break;
    }
    case GenreIcone::Crayon: {
      if (marques) {
        std::vector<Vec2> p;
        for (int k = 0; k < 25; ++k) {
          // 25 points over a length of 9·t, so the wave under the pencil grows from its start as t
          // rises.
          float s = 9 * t * static_cast<float>(k) / 24;
          p.push_back({4.4f + s, 18.2f + 0.9f * std::sin(-1.6f * s)});
        }
        d.trait(p, 1.3f);
      }
      // The pencil body and its two cross lines move together by (0.5, −0.9)·t.
      d.deplacer(Vec2{0.5f, -0.9f} * t);
      d.polyligne({{4, 16}, {5.1f, 12.1f}, {13.2f, 4}, {16, 6.8f}, {7.9f, 14.9f}, {4, 16}});
      d.ligne({5.1f, 12.1f}, {7.9f, 14.9f});
      d.ligne({11.1f, 6.1f}, {13.9f, 8.9f});
      d.repos();
      break;
    }
    case GenreIcone::Surligneur: {
      // The band's length runs from 0.42 of 14 to all of 14. Its right edge is at about 8.9 when t
      // = 0 and at 17 when t = 1.
      d.rect_plein({3, 15.4f}, {3 + 14 * (0.42f + 0.58f * t), 18.4f}, 0.8f, a_opacite(T, 0.38f));
      d.polyligne({{5.3f, 8.8f}, {11.7f, 2.4f}, {15.6f, 6.3f}, {9.2f, 12.7f}}, true);
      d.polyligne({{5.3f, 8.8f}, {4.4f, 11.7f}, {6.4f, 13.6f}, {9.2f, 12.7f}});
      d.ligne({10.2f, 3.9f}, {14.1f, 7.8f}, 1.2f);
      break;
    }
    case GenreIcone::Texte: {
      // The T slides left by 1.6·t. The upright at x 16.6 is drawn after repos, so it stays put
      // while fading in.
      d.deplacer({-1.6f * t, 0});
      d.polyligne({{4.6f, 6.2f}, {4.6f, 4.4f}, {15.4f, 4.4f}, {15.4f, 6.2f}});
      d.ligne({10, 4.4f}, {10, 15.8f});
      d.ligne({7.8f, 15.8f}, {12.2f, 15.8f});
      d.repos();
      if (marques) d.ligne({16.6f, 9}, {16.6f, 16.4f}, 1.3f, a_opacite(T, t));
      break;
    }
    case GenreIcone::Masque: {
      constexpr std::array<float, 9> repos{0.85f, 0.3f, 0.62f, 0.22f, 0.75f, 0.4f, 0.55f, 0.26f, 0.9f};
      constexpr std::array<float, 9> survol{0.3f, 0.8f, 0.36f, 0.7f, 0.24f, 0.86f, 0.32f, 0.78f, 0.46f};
      std::array<float, 9> o{};
      // Each of the nine cells blends linearly from its repos opacity to its survol opacity as t
      // goes from 0 to 1.
      for (std::size_t i = 0; i < 9; ++i) o[i] = repos[i] + (survol[i] - repos[i]) * t;
      cellules(d, {4.3f, 4.3f}, 3.8f, 3, o);
      d.rect_contour({3.6f, 3.6f}, {16.4f, 16.4f}, 1.6f);
      break;
    }
    case GenreIcone::Numero: {
      d.cercle({10, 10}, 7.4f);
      d.deplacer({0, -1.2f * t});
      // The first figure fades out with 1 − t as it rises by 1.2·t. The second one below fades in
      // as it settles from 1.2 lower, so the two cross over.
      d.polyligne({{8.4f, 8.592f}, {10.768f, 6.8f}, {10.768f, 13.2f}}, false, TRAIT, a_opacite(T, 1 - t));
      d.repos();
      if (marques) {
        // The 2: an arc over the top that leaves tangentially towards the lower-left corner.
        const Vec2 c{10, 8.7f}, coin{7.7f, 13.2f};
        const float r = 1.9f;
        Vec2 v = coin - c;
        // The angle where the arc meets the tangent from the corner: atan2 gives the corner's
        // direction from the centre, and acos(r/|v|) the angle between that direction and the
        // tangent point. The straight leg therefore leaves the arc without a kink.
        float fin = std::atan2(v.y, v.x) - std::acos(r / v.longueur());
        std::vector<Vec2> p = points_d_arc(c, r, PI, 2 * PI + fin, 16);
        p.push_back(coin);
        p.push_back({12.43f, 13.2f});
        d.deplacer({0, 1.2f * (1 - t)});
        d.trait(p, TRAIT, a_opacite(T, t));
        d.repos();
      }
      break;
    }
    case GenreIcone::Ouvrir: {
      d.polyligne({{2.6f, 15.6f}, {2.6f, 4.9f}, {7.3f, 4.9f}, {8.9f, 6.6f}, {15.4f, 6.6f}, {15.4f, 8.8f}});
      // The front flap's top corners slide down and to the right with t.
      d.polyligne({{2.6f, 15.6f}, lerp({4.7f, 9}, {5.3f, 10.7f}, t), lerp({17.6f, 9}, {18.1f, 10.7f}, t), {15.4f, 15.6f}},
                  true);
      break;
    }
    case GenreIcone::Enregistrer:
    case GenreIcone::Exporter: {
      // Both share the tray. Enregistrer's arrow points down into it and moves 1.4·t down;
      // Exporter's points up and rises 1.6·t.
      const bool bas = icone.genre == GenreIcone::Enregistrer;
      d.polyligne({{3.4f, 11.8f}, {3.4f, 15.8f}, {16.6f, 15.8f}, {16.6f, 11.8f}});
      if (bas) {
        d.deplacer({0, 1.4f * t});
        d.ligne({10, 3.2f}, {10, 11.6f});
        d.polyligne({{6.6f, 8.2f}, {10, 11.6f}, {13.4f, 8.2f}});
      } else {
        d.deplacer({0, -1.6f * t});
        d.ligne({10, 12.6f}, {10, 3.4f});
        d.polyligne({{6.6f, 6.8f}, {10, 3.4f}, {13.4f, 6.8f}});
      }
      d.repos();
      break;
    }
    case GenreIcone::Annuler: dessiner_annuler(d, t, false); break;
    case GenreIcone::Retablir: dessiner_annuler(d, t, true); break;
    case GenreIcone::Copier: {
      // The second deplacer replaces the first, so the back square moves by −0.6·t and the front
      // one by +0.8·t, away from each other. The front one is filled with the second colour and
      // drawn last, so it covers the back outline where they overlap.
      d.deplacer(Vec2{-0.6f, -0.6f} * t);
      d.rect_arrondi({3.4f, 3.4f}, {12.2f, 12.2f}, 2);
      d.deplacer(Vec2{0.8f, 0.8f} * t);
      d.rect_arrondi({7.6f, 7.6f}, {16.6f, 16.6f}, 2, C);
      d.repos();
      break;
    }
    case GenreIcone::Corbeille: {
      // The lid and handle tilt about the lid's left end while lifting 0.6·t. The body and its two
      // lines are drawn after repos, unmoved.
      d.tourner(-0.22f * t, {3.6f, 6}, {0, -0.6f * t});
      d.ligne({3.6f, 6}, {16.4f, 6});
      d.polyligne({{7.6f, 6}, {7.6f, 3.9f}, {12.4f, 3.9f}, {12.4f, 6}});
      d.repos();
      d.polyligne({{5.1f, 6}, {6, 16.4f}, {14, 16.4f}, {14.9f, 6}});
      d.ligne({8.5f, 9}, {8.7f, 13.6f}, 1.3f);
      d.ligne({11.5f, 9}, {11.3f, 13.6f}, 1.3f);
      break;
    }
    case GenreIcone::Epaisseur: {
      constexpr float largeurs[3] = {1.4f, 2.8f, 4.8f};
      // The width is chosen by level, so any valeur above 2 shows the thickest stroke.
      d.ligne({4.6f, 10}, {15.4f, 10}, largeurs[niveau(icone)]);
      break;
    }
    case GenreIcone::TailleDuTexte: {
      constexpr float y[3] = {9.4f, 6.4f, 3.4f}, h[3] = {2.94f, 4.2f, 5.46f};
      const int n = niveau(icone);
      d.ligne({10 - h[n], y[n]}, {10 + h[n], y[n]});
      d.ligne({10, y[n]}, {10, 16.4f});
      break;
    }
    case GenreIcone::Grain: {
      // A higher level gives fewer, larger cells over the same 12.8 square, always as a
      // checkerboard. Level 0 gives 4 × 4 cells of side 3.2; level 2 gives 2 × 2 cells of side
      // 6.4.
      const int n = 4 - niveau(icone);
      const float cote = 12.8f / static_cast<float>(n);
      std::array<float, 16> o{};
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) o[static_cast<std::size_t>(i * n + j)] = (i + j) % 2 == 0 ? 0.85f : 0.25f;
      cellules(d, {3.6f, 3.6f}, cote, n, o);
      d.rect_contour({3.6f, 3.6f}, {16.4f, 16.4f}, 1.6f);
      break;
    }
    case GenreIcone::Aplat:
      d.rect_arrondi({3.6f, 3.6f}, {16.4f, 16.4f}, 1.6f, Couleur::opaque(0, 0, 0));
      break;
    case GenreIcone::Mosaique: {
      constexpr std::array<float, 16> o{0.2f,  0.42f, 0.48f, 0.24f, 0.44f, 0.9f,  0.82f, 0.46f,
                                        0.4f,  0.78f, 0.94f, 0.5f,  0.18f, 0.36f, 0.44f, 0.22f};
      cellules(d, {3.6f, 3.6f}, 3.2f, 4, o);
      d.rect_contour({3.6f, 3.6f}, {16.4f, 16.4f}, 1.6f);
      break;
    }
    case GenreIcone::ChoixRectangle:
      d.pointilles({{3.4f, 4.6f}, {16.6f, 4.6f}, {16.6f, 15.4f}, {3.4f, 15.4f}}, true);
      break;
    case GenreIcone::ChoixEllipse:
      // An arc over a full turn already ends on its first point, so the dashes are not closed a
      // second time.
      d.pointilles(points_d_arc({10, 10}, 6.8f, 0, 2 * PI, 48), false);
      break;
    case GenreIcone::Lasso: {
      const std::array<Vec2, 5> p{Vec2{4, 6}, Vec2{11.6f, 3.6f}, Vec2{16.4f, 9}, Vec2{12.4f, 16.2f}, Vec2{5.2f, 13.6f}};
      d.pointilles(p, true);
      for (Vec2 q : p) d.disque(q, 1.3f);
      break;
    }
    case GenreIcone::MainLevee: {
      std::vector<Vec2> p;
      // A wavy loop: radius 6 changed by two harmonics. k runs from 0 to 60 inclusive, so the last
      // point repeats the first and the dashes close on their own.
      for (int k = 0; k <= 60; ++k) {
        float a = 2 * PI * static_cast<float>(k) / 60;
        float r = 6 + 0.9f * std::sin(3 * a) + 0.5f * std::cos(5 * a + 1);
        p.push_back({10 + r * std::cos(a), 10 + 0.92f * r * std::sin(a)});
      }
      d.pointilles(p, false);
      break;
    }
    case GenreIcone::EtapeRonde:
    case GenreIcone::EtapeCarree: {
      if (icone.genre == GenreIcone::EtapeRonde) d.disque({10, 10}, 7.2f);
      else d.rect_plein({3, 3}, {17, 17}, 3.2f, T);
      const std::array<Vec2, 3> un{Vec2{8.25f, 8.46f}, Vec2{10.84f, 6.5f}, Vec2{10.84f, 13.5f}};
      // The figure is drawn in the second colour over the filled disc or square.
      d.polyligne(un, false, TRAIT, C);
      break;
    }
    case GenreIcone::Taille: {
      const int n = niveau(icone);
      // Square or round according to icone.carree, in three sizes by level. The square's corner
      // radius is 0.22 of its side.
      if (icone.carree) {
        constexpr float cotes[3] = {7.2f, 10.8f, 14.8f};
        Vec2 h{cotes[n] / 2, cotes[n] / 2};
        d.rect_plein(Vec2{10, 10} - h, Vec2{10, 10} + h, 0.22f * cotes[n], T);
      } else {
        constexpr float rayons[3] = {3.6f, 5.4f, 7.4f};
        d.disque({10, 10}, rayons[n]);
      }
      break;
    }
    case GenreIcone::Moins:
      // The minus shrinks by 0.8·t at each end, while the plus's arms grow by the same amount.
      d.ligne({5 + 0.8f * t, 10}, {15 - 0.8f * t, 10});
      break;
    case GenreIcone::Plus:
      d.ligne({5 - 0.8f * t, 10}, {15 + 0.8f * t, 10});
      d.ligne({10, 5 - 0.8f * t}, {10, 15 + 0.8f * t});
      break;
    case GenreIcone::Deposer:
      d.rect_arrondi({2.6f, 4}, {17.4f, 16}, 2.2f);
      d.disque({13.3f, 8 - 0.9f * t}, 1.5f);
      d.polyligne({{2.9f, 14.6f}, {7.4f, 9.8f}, {11.2f, 13.6f}, {12.8f, 12}, {17.1f, 15.8f}});
      break;
    case GenreIcone::Coche:
      d.polyligne({{4.5f, 10.5f}, {8.3f, 14.3f}, {15.5f, 6.2f}});
      break;
    case GenreIcone::Alerte:
      d.cercle({10, 10}, 7.6f);
      d.ligne({10, 6.2f}, {10, 10.8f});
      d.disque({10, 13.9f}, 1);
      break;
    case GenreIcone::Zone: {
      // Four corner brackets, each arm 4.5 long, close in by t from every side. A dot of radius t
      // appears in the middle.
      const float a = 3.5f + t, b = 16.5f - t, l = 4.5f;
      d.polyligne({{a, a + l}, {a, a}, {a + l, a}});
      d.polyligne({{b - l, a}, {b, a}, {b, a + l}});
      d.polyligne({{b, b - l}, {b, b}, {b - l, b}});
      d.polyligne({{a + l, b}, {a, b}, {a, b - l}});
      if (marques) d.disque({10, 10}, t);
      break;
    }
    case GenreIcone::Fenetre:
      d.rect_contour({3.5f, 4.5f}, {16.5f, 15.5f}, 2.2f);
      d.ligne({3.5f, 7.8f}, {16.5f, 7.8f}, 1.1f);
      for (float x : {5.6f, 7.6f, 9.6f}) d.disque({x, 6.15f}, 0.55f);
      if (marques) {
        Vec2 e{1.6f * t, 1.6f * t};
        // An outer outline grows 1.6·t around the window and fades in. Its corner radius widens by
        // the same 1.6·t, so its corners stay concentric with the window's.
        d.rect_contour(Vec2{3.5f, 4.5f} - e, Vec2{16.5f, 15.5f} + e, 2.2f + 1.6f * t, 0.9f, a_opacite(T, t));
      }
      break;
    case GenreIcone::Glisser: {
      // The frame moves by t and the pointer by 0.6·t, because the second deplacer replaces the
      // first.
      d.deplacer(Vec2{1, 1} * t);
      d.rect_contour({2.8f, 2.8f}, {12.6f, 10.4f}, 1.8f);
      d.deplacer(Vec2{0.6f, 0.6f} * t);
      const std::array<Vec2, 7> p{Vec2{9.6f, 8.6f},  Vec2{9.6f, 17},    Vec2{11.9f, 14.9f}, Vec2{13.5f, 18},
                                  Vec2{15, 17.3f},   Vec2{13.5f, 14.3f}, Vec2{16.6f, 14}};
      // The pointer is filled with the second colour, then outlined in the main one.
      d.polygone(p, C);
      d.polyligne(p, true, 1.3f);
      d.repos();
      break;
    }
    case GenreIcone::Fermer:
      // Turns up to t·π/4. At t = 1 the two diagonals lie upright and level.
      d.tourner(t * PI / 4, {10, 10});
      d.ligne({5.5f, 5.5f}, {14.5f, 14.5f});
      d.ligne({14.5f, 5.5f}, {5.5f, 14.5f});
      d.repos();
      break;
    case GenreIcone::Loupe:
      d.cercle({8.6f, 8.6f}, 5.2f);
      d.ligne({12.4f, 12.4f}, {16.6f, 16.6f}, 1.8f);
      break;
    case GenreIcone::Cadre: {
      Vec2 e{0.9f * t, 0.9f * t};
      d.rect_contour(Vec2{3.6f, 3.6f} - e, Vec2{16.4f, 16.4f} + e, 1.6f);
      d.rect_contour({6.9f, 6.9f}, {13.1f, 13.1f}, 0.6f);
      break;
    }
    case GenreIcone::CadreAucun:
      d.rect_contour({4.6f, 4.6f}, {15.4f, 15.4f}, 1.4f);
      d.ligne({3.4f, 16.6f}, {16.6f, 3.4f});
      break;
    case GenreIcone::CadreFilet:
      d.rect_plein({5.4f, 5.4f}, {14.6f, 14.6f}, 0.8f, a_opacite(T, 0.35f));
      d.rect_contour({4, 4}, {16, 16}, 2, 2.2f);
      break;
    case GenreIcone::CadreOmbre:
      d.rect_plein({6.2f, 6.8f}, {17.4f, 17.6f}, 2.4f, a_opacite(T, 0.4f));
      d.rect_arrondi({3, 3}, {14.2f, 14.2f}, 2, C);
      break;
    case GenreIcone::CadreDechire:
      d.polyligne({{4, 12.6f}, {4, 4}, {16, 4}, {16, 12.6f}, {14, 15.4f}, {12, 12.4f}, {10, 15.4f}, {8, 12.4f},
                   {6, 15.4f}},
                  true);
      break;
    case GenreIcone::CadreRelief: dessiner_relief(d, false); break;
    case GenreIcone::EnCreux: dessiner_relief(d, true); break;
    case GenreIcone::CadrePassePartout:
      d.rect_plein({3, 3}, {17, 17}, 1.6f, a_opacite(T, 0.4f));
      d.rect_arrondi({6.8f, 6.8f}, {13.2f, 13.2f}, 0.6f, C);
      break;
    case GenreIcone::CoinsArrondis: {
      std::vector<Vec2> p{{4.2f, 16.4f}};
      for (Vec2 q : points_d_arc({10.2f, 10.2f}, 6, PI, 1.5f * PI, 12)) p.push_back(q);
      p.push_back({16.4f, 4.2f});
      d.trait(p);
      break;
    }
    case GenreIcone::FondBlanc:
      d.rect_arrondi({3.4f, 3.4f}, {16.6f, 16.6f}, 1.6f, Couleur::opaque(255, 255, 255));
      d.rect_contour({7.4f, 7.4f}, {12.6f, 12.6f}, 0.4f, 1.1f);
      break;
    case GenreIcone::BordDechire: {
      const std::array<Vec2, 4> coins{Vec2{4.4f, 4.4f}, Vec2{15.6f, 4.4f}, Vec2{15.6f, 15.6f}, Vec2{4.4f, 15.6f}};
      // valeur % 4 picks the torn side, with y growing downward: 0 is the top, 1 the right, 2 the
      // bottom and 3 the left.
      const int c = icone.valeur % 4;
      const Vec2 a = coins[static_cast<std::size_t>(c)], b = coins[static_cast<std::size_t>((c + 1) % 4)];
      // Unit vector from the torn side's midpoint toward the centre. The odd points among the
      // seven along that side are pushed 2 inward to make the zigzag, and the two remaining
      // corners close the outline.
      const Vec2 dedans = (Vec2{10, 10} - (a + b) / 2) / (Vec2{10, 10} - (a + b) / 2).longueur();
      std::vector<Vec2> p;
      for (int k = 0; k <= 6; ++k) p.push_back(lerp(a, b, static_cast<float>(k) / 6) + dedans * (k % 2 ? 2.0f : 0.0f));
      p.push_back(coins[static_cast<std::size_t>((c + 2) % 4)]);
      p.push_back(coins[static_cast<std::size_t>((c + 3) % 4)]);
      d.polyligne(p, true);
      break;
    }
    case GenreIcone::Tiroir:
      d.rect_contour({2.6f, 4}, {17.4f, 16}, 2.2f);
      d.ligne({7.6f + 1.4f * t, 4}, {7.6f + 1.4f * t, 16});
      d.ligne({4.7f, 7.4f}, {5.5f + 1.4f * t, 7.4f});
      d.ligne({4.7f, 10.2f}, {5.5f + 1.4f * t, 10.2f});
      break;
    case GenreIcone::Reglages: {
      // Each knob slides along its rail with t, by its own amount and direction. The rails are
      // drawn first, so the knobs, filled with the second colour, cover them.
      const float x[3] = {13 - 6 * t, 7 + 5.5f * t, 11 - 3 * t};
      for (int i = 0; i < 3; ++i) {
        const float y = 5 + 5 * static_cast<float>(i);
        d.ligne({3.5f, y}, {16.5f, y});
      }
      for (int i = 0; i < 3; ++i) {
        const Vec2 c{x[i], 5 + 5 * static_cast<float>(i)};
        d.disque(c, 2.4f, C);
        d.cercle(c, 2.4f);
      }
      break;
    }
  }
}

// A capsule: the segment widened to l with a half disc at each end, as one convex polygon.
void peindre_ligne(const boite::Peintre& p, Vec2 a, Vec2 b, float l, Couleur c) {
  const float r = l / 2;
  Vec2 d = b - a;
  float n = d.longueur();
  // Shorter than 1e-4 gives no direction to widen along, so a disc of the same radius is drawn
  // instead.
  if (n < 1e-4f) {
    p.cercle_plein(a, r, c);
    return;
  }
  d = d / n;
  // About one step per 0.75 pixel of half circumference, kept between 3 and 24. For l = 3, r = 1.5
  // and π·1.5/0.75 ≈ 6.28, which rounds up to 7.
  const int pas = std::clamp(static_cast<int>(std::ceil(PI * r / 0.75f)), 3, 24);
  const float base = std::atan2(d.y, d.x);
  std::vector<Vec2> contour;
  contour.reserve(static_cast<std::size_t>(2 * (pas + 1)));
  // Half disc round b from −90° to +90° of the direction, then round a from +90° to +270°. The
  // points run once round the capsule in order, and joining b's last point to a's first and a's
  // last back to b's first gives the two straight sides.
  for (int k = 0; k <= pas; ++k) {
    float ang = base - PI / 2 + PI * static_cast<float>(k) / static_cast<float>(pas);
    contour.push_back(b + Vec2{std::cos(ang), std::sin(ang)} * r);
  }
  for (int k = 0; k <= pas; ++k) {
    float ang = base + PI / 2 + PI * static_cast<float>(k) / static_cast<float>(pas);
    contour.push_back(a + Vec2{std::cos(ang), std::sin(ang)} * r);
  }
  p.polygone_plein(contour, c);
}

// A circle stroked l wide, the stroke centred on the radius. Drawn as our own closed path: the
// renderer's circle outline lays its stroke half a pixel inside the radius. A radius within half
// the width leaves no hole: the stroke is then a disc.
void peindre_cercle(const boite::Peintre& p, Vec2 c, float r, float l, Couleur coul) {
  if (r <= l / 2) {
    p.cercle_plein(c, r + l / 2, coul);
    return;
  }
  // About one point per 0.75 pixel of circumference, kept between 12 and 256. For r = 10,
  // 2π·10/0.75 ≈ 83.8, which rounds up to 84.
  const int pas = std::clamp(static_cast<int>(std::ceil(2 * PI * r / 0.75f)), 12, 256);
  std::vector<Vec2> contour = points_d_arc(c, r, 0, 2 * PI, pas);
  contour.pop_back();  // the closed path returns to its first point by itself
  p.polyligne(contour, true, {l, coul});
}

}  // namespace

// Returns pas + 1 evenly spaced points from debut to fin, both included. A pas below 1 is taken as
// 1, so there are always at least two points, and a full turn ends on its first point.
std::vector<Vec2> points_d_arc(Vec2 centre, float rayon, float debut, float fin, int pas) {
  std::vector<Vec2> p;
  pas = std::max(pas, 1);
  p.reserve(static_cast<std::size_t>(pas) + 1);
  for (int k = 0; k <= pas; ++k) {
    float a = debut + (fin - debut) * static_cast<float>(k) / static_cast<float>(pas);
    p.push_back(centre + Vec2{rayon * std::cos(a), rayon * std::sin(a)});
  }
  return p;
}

std::vector<FormeIcone> formes_icone(const Rect& rect, Icone icone, Couleur teinte, Couleur couleur_seconde, float t) {
  if (!(t > 0)) t = 0;  // NaN too
  t = std::min(t, 1.0f);
  // A fresh Trace on each call, so no pose or shape carries over from one icon to the next.
  Trace d(rect, teinte, couleur_seconde);
  dessiner(d, icone, t);
  return std::move(d.formes);
}

void peindre_formes(const boite::Peintre& p, std::span<const FormeIcone> formes) {
  using G = FormeIcone::Genre;
  // The points were already turned into pixels by Trace. Ligne and Cercle go through the capsule
  // and ring helpers above, and the other kinds map directly onto the painter's calls.
  for (const FormeIcone& f : formes) {
    switch (f.genre) {
      case G::Ligne: peindre_ligne(p, f.points[0], f.points[1], f.largeur, f.couleur); break;
      case G::Disque: p.cercle_plein(f.points[0], f.rayon, f.couleur); break;
      case G::Cercle: peindre_cercle(p, f.points[0], f.rayon, f.largeur, f.couleur); break;
      case G::Trait: p.polyligne(f.points, f.fermee, {f.largeur, f.couleur}); break;
      case G::RectPlein: p.rect_plein(Rect(f.points[0], f.points[1]), f.rayon, f.couleur); break;
      case G::RectContour: {
        // The painter lays an outline inside its rectangle: widen it by half the stroke so the
        // stroke is centred on the edge, with the corner radius kept on that edge.
        const float d = f.largeur / 2;
        p.rect_contour(Rect(f.points[0], f.points[1]).elargi(d), f.rayon + d, {f.largeur, f.couleur});
        break;
      }
      case G::Polygone: p.polygone_plein(f.points, f.couleur); break;
    }
  }
}

void dessiner_icone(const boite::Peintre& peintre, const Rect& rect, Icone icone, Couleur teinte,
                    Couleur couleur_seconde, float t) {
  std::vector<FormeIcone> f = formes_icone(rect, icone, teinte, couleur_seconde, t);
  peindre_formes(peintre, f);
}

}  // namespace kestrani
