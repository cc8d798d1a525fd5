// Hit testing, selection by region and moving of the editing model.
#include "editeur/touche.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

#include "editeur/calculs.hpp"
#include "masque.hpp"

namespace kestrani {

using coeur::Annotation;
using coeur::Point;
using coeur::PointPx;
using coeur::Rect;
using coeur::RectPx;
using coeur::ZoneMasque;

namespace {

Point point_flottant(PointPx p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

Rect rect_flottant(const RectPx& r) {
  return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.largeur),
          static_cast<float>(r.hauteur)};
}

// The rectangle grown by `marge` on every side contains (x, y), edges included.
bool dans_rect_elargi(const Rect& r, float marge, float x, float y) {
  return x >= r.x - marge && y >= r.y - marge && x <= r.x + r.largeur + marge &&
         y <= r.y + r.hauteur + marge;
}

// Winding number of the closed polygon of `n` points read through `sommet(i)`, as
// point_dans_polygone counts it; shared by float points and whole-pixel contours.
template <class F>
bool dans_polygone(float x, float y, std::size_t n, F&& sommet) {
  if (n < 3) return false;
  int enroulement = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = sommet(i);
    const Point b = sommet(i + 1 == n ? 0 : i + 1);
    const float e = (y - a.y) * (b.x - a.x) - (x - a.x) * (b.y - a.y);
    if (a.y <= y && y < b.y && e > 0)
      ++enroulement;
    else if (b.y <= y && y < a.y && e < 0)
      --enroulement;
  }
  return enroulement != 0;
}

// Some segment between consecutive points of the stroke lies within `marge`.
bool pres_du_trait(const std::vector<Point>& points, float marge, Point p) {
  for (std::size_t i = 1; i < points.size(); ++i)
    if (distance_au_segment(p, points[i - 1], points[i]) <= marge) return true;
  return false;
}

// An outlined shape is touched near its outline, a filled one anywhere inside as well.
template <class Forme>
float marge_de_forme(const Forme& f, float tolerance) {
  return f.trace ? 0.5f * f.trace->epaisseur + tolerance : tolerance;
}

bool masque_touche(const ZoneMasque& zone, float tolerance, Point p) {
  return std::visit(
      Surcharges{
          [&](const ZoneMasque::Rectangle& r) {
            return dans_rect_elargi(rect_flottant(r.rect), tolerance, p.x, p.y);
          },
          [&](const ZoneMasque::Ellipse& e) {
            return ecart_a_l_ellipse(p, rect_flottant(e.rect)) <= tolerance;
          },
          [&](const ZoneMasque::Contour& c) {
            const auto& s = c.sommets;
            if (s.empty()) return false;
            if (dans_polygone(p.x, p.y, s.size(), [&](std::size_t i) { return point_flottant(s[i]); }))
              return true;
            for (std::size_t i = 0; i < s.size(); ++i) {
              const Point a = point_flottant(s[i]);
              const Point b = point_flottant(s[i + 1 == s.size() ? 0 : i + 1]);
              if (distance_au_segment(p, a, b) <= tolerance) return true;
            }
            return false;
          },
      },
      zone.variante);
}

// Boxes of texts and steps, kept from one question to the next: laying out a text or a badge
// costs microseconds, and the canvas asks about every annotation each frame the pointer hovers.
// The key is the annotation itself, so a cached box is the one boite_annotation gives.
class BoitesMemorisees {
 public:
  std::optional<Rect> boite(const Annotation& a) {
    if (const auto p = boites_.find(a); p != boites_.end()) return p->second;
    if (boites_.size() >= CAPACITE) boites_.clear();
    const std::optional<Rect> b = coeur::boite_annotation(a);
    boites_.emplace(a, b);
    return b;
  }

 private:
  static constexpr std::size_t CAPACITE = 1 << 15;

  struct Hachage {
    static std::size_t melanger(std::size_t h, std::size_t v) {
      return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
    // Equal floats hash alike: 0 and −0 compare equal.
    static std::size_t flottant(float x) { return x == 0 ? 0 : std::bit_cast<std::uint32_t>(x); }
    std::size_t operator()(const Annotation& a) const {
      std::size_t h = a.variante.index();
      if (const auto* t = std::get_if<Annotation::Texte>(&a.variante)) {
        h = melanger(h, std::hash<std::string>{}(t->texte));
        for (float x : {t->position.x, t->position.y, t->taille}) h = melanger(h, flottant(x));
      } else if (const auto* e = std::get_if<Annotation::Etape>(&a.variante)) {
        h = melanger(h, e->numero);
        for (float x : {e->centre.x, e->centre.y, e->taille}) h = melanger(h, flottant(x));
      }
      return h;
    }
  };
  std::unordered_map<Annotation, std::optional<Rect>, Hachage> boites_;
};

std::optional<Rect> boite_memorisee(const Annotation& a) {
  thread_local BoitesMemorisees memoire;
  return memoire.boite(a);
}

}  // namespace

std::optional<Rect> boite_de(const Annotation& a) {
  if (std::holds_alternative<Annotation::Texte>(a.variante) ||
      std::holds_alternative<Annotation::Etape>(a.variante))
    return boite_memorisee(a);
  return coeur::boite_annotation(a);
}

// ---------------------------------------------------------------------------------------------
// Distances

float distance_au_segment(Point p, Point a, Point b) {
  const float abx = b.x - a.x;
  const float aby = b.y - a.y;
  const float l2 = abx * abx + aby * aby;
  float t = 0;
  if (l2 > 0) t = std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / l2, 0.0f, 1.0f);
  const double dx = p.x - (a.x + t * abx);
  const double dy = p.y - (a.y + t * aby);
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

float ecart_a_l_ellipse(Point p, const Rect& rect) {
  const float a = rect.largeur / 2;
  const float b = rect.hauteur / 2;
  const float dx = p.x - (rect.x + a);
  const float dy = p.y - (rect.y + b);
  const float d = std::sqrt(dx * dx + dy * dy);
  const float ux = dx / a;
  const float uy = dy / b;
  const float f = std::sqrt(ux * ux + uy * uy);
  if (f > 0) return d - d / f;
  return -std::min(a, b);
}

bool point_dans_polygone(float x, float y, std::span<const Point> points) {
  return dans_polygone(x, y, points.size(), [&](std::size_t i) { return points[i]; });
}

// ---------------------------------------------------------------------------------------------
// Hit testing

bool annotation_touchee(const Annotation& annotation, float x, float y, float tolerance) {
  const Point p{x, y};
  return std::visit(
      Surcharges{
          [&](const Annotation::Ligne& l) {
            return distance_au_segment(p, l.de, l.vers) <= 0.5f * l.trace.epaisseur + tolerance;
          },
          [&](const Annotation::Fleche& f) {
            // The head is as wide as four strokes.
            return distance_au_segment(p, f.de, f.vers) <= 2 * f.trace.epaisseur + tolerance;
          },
          [&](const Annotation::Crayon& c) {
            return pres_du_trait(c.points, 0.5f * c.trace.epaisseur + tolerance, p);
          },
          [&](const Annotation::Surligneur& s) {
            return pres_du_trait(s.points, 0.5f * s.trace.epaisseur + tolerance, p);
          },
          [&](const Annotation::Rectangle& r) {
            const float t = marge_de_forme(r, tolerance);
            const Rect& z = r.zone;
            if (!dans_rect_elargi(z, t, x, y)) return false;
            return r.fond.has_value() || x < z.x + t || y > z.y + z.hauteur - t || y < z.y + t ||
                   x > z.x + z.largeur - t;
          },
          [&](const Annotation::Ellipse& e) {
            const float t = marge_de_forme(e, tolerance);
            const float v = ecart_a_l_ellipse(p, e.zone);
            return e.fond ? v <= t : std::fabs(v) <= t;
          },
          [&](const Annotation::Masque& m) { return masque_touche(m.zone, tolerance, p); },
          [&](const auto&) {  // texts and steps: their laid-out box
            const std::optional<Rect> boite = boite_memorisee(annotation);
            return boite && dans_rect_elargi(*boite, tolerance, x, y);
          },
      },
      annotation.variante);
}

std::optional<std::size_t> annotation_sous_pointeur(const Modele& modele, float x, float y,
                                                    float tolerance) {
  const auto& annotations = modele.document.annotations;
  for (std::size_t i = annotations.size(); i-- > 0;)
    if (annotation_touchee(annotations[i], x, y, tolerance)) return i;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Selection by region

bool dans_rectangle(const Rect& r, float x, float y) { return dans_rect_elargi(r, 0, x, y); }

bool dans_ellipse(const Rect& r, float x, float y) { return ecart_a_l_ellipse({x, y}, r) <= 0; }

bool dans_lasso(std::span<const Point> points, float x, float y) {
  return point_dans_polygone(x, y, points);
}

bool dans_region(const Region& region, float x, float y) {
  return std::visit(Surcharges{
                        [&](const Region::Rectangle& r) { return dans_rectangle(r.rect, x, y); },
                        [&](const Region::Ellipse& e) { return dans_ellipse(e.rect, x, y); },
                        [&](const Region::Lasso& l) { return dans_lasso(l.points, x, y); },
                    },
                    region.variante);
}

namespace {

std::vector<Point> coins(const Rect& r) {
  return {{r.x, r.y}, {r.x + r.largeur, r.y}, {r.x + r.largeur, r.y + r.hauteur},
          {r.x, r.y + r.hauteur}};
}

std::vector<Point> milieux_des_cotes(const Rect& r) {
  return {{r.x + r.largeur / 2, r.y}, {r.x + r.largeur, r.y + r.hauteur / 2},
          {r.x + r.largeur / 2, r.y + r.hauteur}, {r.x, r.y + r.hauteur / 2}};
}

// The points that must lie in a region for the annotation to count as enclosed.
std::vector<Point> points_caracteristiques(const Annotation& annotation) {
  return std::visit(
      Surcharges{
          [](const Annotation::Ligne& l) { return std::vector<Point>{l.de, l.vers}; },
          [](const Annotation::Fleche& f) { return std::vector<Point>{f.de, f.vers}; },
          [](const Annotation::Rectangle& r) { return coins(r.zone); },
          [](const Annotation::Ellipse& e) { return milieux_des_cotes(e.zone); },
          [](const Annotation::Crayon& c) { return c.points; },
          [](const Annotation::Surligneur& s) { return s.points; },
          [](const Annotation::Masque& m) {
            return std::visit(
                Surcharges{
                    [](const ZoneMasque::Rectangle& r) { return coins(rect_flottant(r.rect)); },
                    [](const ZoneMasque::Ellipse& e) {
                      return milieux_des_cotes(rect_flottant(e.rect));
                    },
                    [](const ZoneMasque::Contour& c) {
                      std::vector<Point> points;
                      points.reserve(c.sommets.size());
                      for (PointPx s : c.sommets) points.push_back(point_flottant(s));
                      return points;
                    },
                },
                m.zone.variante);
          },
          [&](const auto&) {  // texts and steps
            const std::optional<Rect> boite = boite_memorisee(annotation);
            return boite ? coins(*boite) : std::vector<Point>{};
          },
      },
      annotation.variante);
}

}  // namespace

bool annotation_entouree(const Annotation& annotation, const Region& region) {
  const std::vector<Point> points = points_caracteristiques(annotation);
  if (points.empty()) return false;
  return std::all_of(points.begin(), points.end(),
                     [&](Point p) { return dans_region(region, p.x, p.y); });
}

std::optional<Region> region_de_zone(const Geste::Zone& zone) {
  if (zone.mode == ModeZone::Lasso || zone.mode == ModeZone::MainLevee)
    return Region{Region::Lasso{zone.points}};
  if (zone.points.size() < 2) return std::nullopt;
  const Point a = zone.points.front();
  const Point b = zone.points.back();
  const float largeur = std::fabs(a.x - b.x);
  const float hauteur = std::fabs(a.y - b.y);
  if (!(largeur >= 1) || !(hauteur >= 1)) return std::nullopt;
  const Rect rect{std::min(a.x, b.x), std::min(a.y, b.y), largeur, hauteur};
  if (zone.mode == ModeZone::Ellipse) return Region{Region::Ellipse{rect}};
  return Region{Region::Rectangle{rect}};
}

void selectionner_dans_la_zone(Modele& modele, const Geste::Zone& zone) {
  const std::optional<Region> region = region_de_zone(zone);
  if (!region) return;
  modele.selection.clear();
  const auto& annotations = modele.document.annotations;
  for (std::size_t i = 0; i < annotations.size(); ++i)
    if (annotation_entouree(annotations[i], *region)) modele.selection.push_back(i);
}

// ---------------------------------------------------------------------------------------------
// Moving

namespace {

// The rule that keeps annotations within reach (see touche.hpp) along one axis of a picture
// `limite` long: the shifts it allows the annotations gathered, the pointer taking them only on the
// picture, so that a good part of each one stays shown there.
class AxeAPortee {
 public:
  explicit AxeAPortee(double limite) : limite_(limite) {}

  // A point that stays on the picture: where it lay before the change (beyond the picture, it may
  // stay as far) and where it lies once the change is made (the same for a move).
  void point(double avant, double apres) {
    points_.restreindre(std::min(0.0, avant) - apres, std::max(limite_, avant) - apres);
  }
  // A mask's box along the axis: its position and its side.
  void masque(double position, double cote) {
    en_pixels_ = true;
    if (cote <= limite_) masques_.restreindre(-position, limite_ - position - cote);
  }

  // Some shift keeps every point on the picture.
  bool possible() const {
    const Bornes b = bornes_des_points();
    return b.bas <= b.haut;
  }
  // The shift nearest to `d` that keeps them all within reach. Where the masks' bound cannot hold
  // with the points' (a mask lying past one edge, another annotation by the other), the points'
  // alone holds: a mask's own clamp (deplacer_annotation) brings it back into the image, whereas
  // nothing would bring back an annotation gone. A shift that is no number stays so.
  double decalage(double d) const {
    Bornes permises = bornes_des_points();
    if (en_pixels_) d = std::round(d);
    Bornes avec_les_masques = permises;
    avec_les_masques.restreindre(masques_.bas, masques_.haut);
    if (avec_les_masques.bas <= avec_les_masques.haut) permises = avec_les_masques;
    return permises.appliquer(d);
  }

 private:
  struct Bornes {
    double bas = -std::numeric_limits<double>::infinity();
    double haut = std::numeric_limits<double>::infinity();
    void restreindre(double b, double h) {
      bas = std::max(bas, b);
      haut = std::min(haut, h);
    }
    double appliquer(double d) const {
      if (d < bas) d = bas;
      if (d > haut) d = haut;
      return d;
    }
  };

  // With masks among the annotations, the shifts are whole pixels.
  Bornes bornes_des_points() const {
    if (!en_pixels_) return points_;
    return {std::ceil(points_.bas), std::floor(points_.haut)};
  }

  double limite_;
  Bornes points_;
  Bornes masques_;
  bool en_pixels_ = false;
};

// A point in 64-bit floats.
struct Position {
  double x = 0;
  double y = 0;
};

// The middle of a box.
Position milieu(const Rect& r) {
  return {double{r.x} + double{r.largeur} / 2, double{r.y} + double{r.hauteur} / 2};
}

// A rectangle by its edges (included), in 64-bit floats.
struct Zone {
  double gauche = 0;
  double haut = 0;
  double droite = 0;
  double bas = 0;

  Zone decalee(double dx, double dy) const { return {gauche + dx, haut + dy, droite + dx, bas + dy}; }
  // The zone grown to take in the point.
  Zone etendue_a(Position p) const {
    return {std::min(gauche, p.x), std::min(haut, p.y), std::max(droite, p.x), std::max(bas, p.y)};
  }
  // The squared distance from the point to the zone: 0 in it.
  double ecart(Position p) const {
    const double dx = std::max({gauche - p.x, 0.0, p.x - droite});
    const double dy = std::max({haut - p.y, 0.0, p.y - bas});
    return dx * dx + dy * dy;
  }
};

// The ends of the segment [a, b], and the points where it crosses the lines of the zone's edges,
// each given to `f` until it answers true; true then.
template <class F>
bool points_du_segment(Position a, Position b, const Zone& z, F& f) {
  if (f(a) || f(b)) return true;
  for (const double x : {z.gauche, z.droite})
    if ((a.x - x) * (b.x - x) < 0 && f({x, a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y)})) return true;
  for (const double y : {z.haut, z.bas})
    if ((a.y - y) * (b.y - y) < 0 && f({a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x), y})) return true;
  return false;
}

// The four ends of the axes of the ellipse inscribed in `rect`, and the points where it crosses the
// lines of the zone's edges, each given to `f` until it answers true.
template <class F>
void points_de_l_ellipse(const Rect& rect, const Zone& z, F& f) {
  const double rx = double{rect.largeur} / 2;
  const double ry = double{rect.hauteur} / 2;
  const double cx = rect.x + rx;
  const double cy = rect.y + ry;
  for (const Position p : {Position{cx - rx, cy}, Position{cx + rx, cy}, Position{cx, cy - ry}, Position{cx, cy + ry}})
    if (f(p)) return;
  for (const double x : {z.gauche, z.droite})
    if (const double u = (x - cx) / rx; std::fabs(u) < 1) {
      const double h = ry * std::sqrt(1 - u * u);
      if (f({x, cy - h}) || f({x, cy + h})) return;
    }
  for (const double y : {z.haut, z.bas})
    if (const double v = (y - cy) / ry; std::fabs(v) < 1) {
      const double l = rx * std::sqrt(1 - v * v);
      if (f({cx - l, y}) || f({cx + l, y})) return;
    }
}

// Gives `f`, until it answers true, points of the line the annotation draws (a line's, an arrow's,
// a stroke's, the outline of an unfilled shape): the ends of its segments or of the ellipse's axes,
// and where it crosses the lines of the zone's edges. Whenever that line meets the zone, some of
// them lie in it. None for a filled shape, a text or a step, for which the middle of its box
// stands, nor for a mask.
template <class F>
void points_du_trace(const Annotation& a, const Zone& z, F&& f) {
  const auto position = [](Point p) { return Position{p.x, p.y}; };
  // A stroke of one point is that point.
  const auto trait = [&](const std::vector<Point>& points) {
    for (std::size_t i = 0; i < points.size(); ++i)
      if (points_du_segment(position(points[i == 0 ? 0 : i - 1]), position(points[i]), z, f)) return;
  };
  std::visit(Surcharges{
                 [&](const Annotation::Ligne& l) { points_du_segment(position(l.de), position(l.vers), z, f); },
                 [&](const Annotation::Fleche& fleche) {
                   points_du_segment(position(fleche.de), position(fleche.vers), z, f);
                 },
                 [&](const Annotation::Crayon& c) { trait(c.points); },
                 [&](const Annotation::Surligneur& s) { trait(s.points); },
                 [&](const Annotation::Rectangle& r) {
                   if (r.fond) return;
                   const std::vector<Point> c = coins(r.zone);
                   for (std::size_t i = 0; i < c.size(); ++i)
                     if (points_du_segment(position(c[i]), position(c[(i + 1) % c.size()]), z, f)) return;
                 },
                 [&](const Annotation::Ellipse& e) {
                   if (!e.fond) points_de_l_ellipse(e.zone, z, f);
                 },
                 [](const auto&) {},
             },
             a.variante);
}

// The point of the annotation's line (points_du_trace) nearest to the zone, the first found in it
// when the line meets it; none for an annotation without such a line.
std::optional<Position> point_du_trace(const Annotation& a, const Zone& z) {
  std::optional<Position> proche;
  double ecart = std::numeric_limits<double>::infinity();
  points_du_trace(a, z, [&](Position p) {
    if (const double e = z.ecart(p); e < ecart) {
      ecart = e;
      proche = p;
    }
    return ecart == 0;
  });
  return proche;
}

// The rule on both axes for the annotations gathered. A mask keeps to its box; any other annotation
// keeps the middle of its box on the picture, which was the middle of `avant` before the change (of
// its own box for a move); and an annotation that draws a line (points_du_trace) keeps a point of
// that line on it as well, where a click takes it again, whereas its box's middle may lie on
// nothing it draws.
class Portee {
 public:
  Portee(std::uint32_t largeur, std::uint32_t hauteur)
      : x_(largeur), y_(hauteur), image_{0, 0, static_cast<double>(largeur), static_cast<double>(hauteur)} {}

  void ajouter(const Annotation& a, const std::optional<Rect>& avant) {
    if (const auto* m = std::get_if<Annotation::Masque>(&a.variante)) {
      const RectPx b = coeur::boite_zone(m->zone);
      x_.masque(b.x, b.largeur);
      y_.masque(b.y, b.hauteur);
      return;
    }
    if (const std::optional<Rect> b = boite_de(a)) {
      const Position depart = milieu(avant.value_or(*b)), apres = milieu(*b);
      x_.point(depart.x, apres.x);
      y_.point(depart.y, apres.y);
    }
    if (const std::optional<Position> p = point_du_trace(a, image_)) traces_.push_back({&a, *p});
  }

  // The shift nearest to (dx, dy) that keeps them all within reach. Each line keeps the point of it
  // nearest to its zone once the annotations are shifted as their boxes' middles and the masks
  // allow; where those points cannot all stay, the points that lie in their zones before any shift.
  std::pair<double, double> decalage(double dx, double dy) const {
    AxeAPortee x = x_;
    AxeAPortee y = y_;
    if (!accrocher(x, y, x_.decalage(dx), y_.decalage(dy))) {
      x = x_;
      y = y_;
      accrocher(x, y, 0, 0);
    }
    return {x.decalage(dx), y.decalage(dy)};
  }

 private:
  // An annotation drawing a line, and the point of that line nearest to the picture. Some point of
  // the line stays in its zone: the picture, grown to take in that point when it lies beyond.
  struct Trace {
    const Annotation* annotation;
    Position proche;
  };

  // Each line keeps its point nearest to its zone shifted back by (ex, ey): false when one has none,
  // or when no shift keeps them all.
  bool accrocher(AxeAPortee& x, AxeAPortee& y, double ex, double ey) const {
    for (const Trace& t : traces_) {
      const std::optional<Position> p = point_du_trace(*t.annotation, image_.etendue_a(t.proche).decalee(-ex, -ey));
      if (!p) return false;
      x.point(t.proche.x, p->x);
      y.point(t.proche.y, p->y);
    }
    return x.possible() && y.possible();
  }

  AxeAPortee x_;
  AxeAPortee y_;
  Zone image_;
  std::vector<Trace> traces_;
};

// The mask's new position along one axis: whole pixels, inside [0, limite − cote] where it fits.
double position_de_masque(double position, double d, double limite, double cote) {
  double n = std::round(position + d);
  if (std::isnan(n)) n = 0;
  return borne(n, 0, std::max(limite - cote, 0.0));
}

ZoneMasque zone_deplacee(const ZoneMasque& zone, float dx, float dy, std::uint32_t largeur,
                         std::uint32_t hauteur) {
  const RectPx b = coeur::boite_zone(zone);
  const double nx = position_de_masque(b.x, dx, largeur, b.largeur);
  const double ny = position_de_masque(b.y, dy, hauteur, b.hauteur);
  return std::visit(
      Surcharges{
          [&](const ZoneMasque::Rectangle& r) -> ZoneMasque {
            return {ZoneMasque::Rectangle{
                {u32_sature(nx), u32_sature(ny), r.rect.largeur, r.rect.hauteur}}};
          },
          [&](const ZoneMasque::Ellipse& e) -> ZoneMasque {
            return {ZoneMasque::Ellipse{
                {u32_sature(nx), u32_sature(ny), e.rect.largeur, e.rect.hauteur}}};
          },
          [&](const ZoneMasque::Contour& c) -> ZoneMasque {
            const double ex = nx - b.x;
            const double ey = ny - b.y;
            ZoneMasque::Contour deplace;
            deplace.sommets.reserve(c.sommets.size());
            for (PointPx s : c.sommets)
              deplace.sommets.push_back({u32_sature(s.x + ex), u32_sature(s.y + ey)});
            return {std::move(deplace)};
          },
      },
      zone.variante);
}

}  // namespace

std::vector<Annotation> deplacer_selection(std::span<const Annotation> annotations, float dx,
                                           float dy, std::uint32_t largeur, std::uint32_t hauteur) {
  Portee portee(largeur, hauteur);
  for (const Annotation& a : annotations) portee.ajouter(a, std::nullopt);
  const auto [ex, ey] = portee.decalage(dx, dy);
  dx = static_cast<float>(ex);
  dy = static_cast<float>(ey);
  std::vector<Annotation> deplacees;
  deplacees.reserve(annotations.size());
  for (const Annotation& a : annotations)
    deplacees.push_back(deplacer_annotation(a, dx, dy, largeur, hauteur));
  return deplacees;
}

Annotation garder_a_portee(Annotation annotation, const Rect& avant, std::uint32_t largeur,
                           std::uint32_t hauteur) {
  Portee portee(largeur, hauteur);
  portee.ajouter(annotation, avant);
  const auto [ex, ey] = portee.decalage(0, 0);
  const auto dx = static_cast<float>(ex);
  const auto dy = static_cast<float>(ey);
  if (dx == 0 && dy == 0) return annotation;
  return deplacer_annotation(annotation, dx, dy, largeur, hauteur);
}

bool a_portee(const Annotation& annotation, std::uint32_t largeur, std::uint32_t hauteur) {
  const Zone image{0, 0, static_cast<double>(largeur), static_cast<double>(hauteur)};
  if (const std::optional<Position> p = point_du_trace(annotation, image)) return image.ecart(*p) == 0;
  const std::optional<Rect> b = boite_de(annotation);
  return b && image.ecart(milieu(*b)) == 0;
}

Annotation deplacer_annotation(const Annotation& annotation, float dx, float dy,
                               std::uint32_t largeur, std::uint32_t hauteur) {
  Annotation a = annotation;
  const auto decaler = [&](Point& p) {
    p.x += dx;
    p.y += dy;
  };
  std::visit(Surcharges{
                 [&](Annotation::Ligne& l) {
                   decaler(l.de);
                   decaler(l.vers);
                 },
                 [&](Annotation::Fleche& f) {
                   decaler(f.de);
                   decaler(f.vers);
                 },
                 [&](Annotation::Rectangle& r) {
                   r.zone.x += dx;
                   r.zone.y += dy;
                 },
                 [&](Annotation::Ellipse& e) {
                   e.zone.x += dx;
                   e.zone.y += dy;
                 },
                 [&](Annotation::Crayon& c) { std::for_each(c.points.begin(), c.points.end(), decaler); },
                 [&](Annotation::Surligneur& s) {
                   std::for_each(s.points.begin(), s.points.end(), decaler);
                 },
                 [&](Annotation::Texte& t) { decaler(t.position); },
                 [&](Annotation::Etape& e) { decaler(e.centre); },
                 [&](Annotation::Masque& m) {
                   ZoneMasque zone = zone_deplacee(m.zone, dx, dy, largeur, hauteur);
                   if (coeur::zone_couvre_l_image(zone, largeur, hauteur)) m.zone = std::move(zone);
                 },
             },
             a.variante);
  return a;
}

}  // namespace kestrani
