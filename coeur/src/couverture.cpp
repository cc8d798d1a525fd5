#include "couverture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

#include <cairo.h>
#include <fmt/format.h>

#include "erreur.hpp"

namespace coeur {

Affine Affine::puis(const Affine& e) const {
  return {e.xx * xx + e.xy * yx, e.yx * xx + e.yy * yx, e.xx * xy + e.xy * yy,
          e.yx * xy + e.yy * yy, e.xx * x0 + e.xy * y0 + e.x0, e.yx * x0 + e.yy * y0 + e.y0};
}

bool Affine::est_fini() const {
  return std::isfinite(xx) && std::isfinite(yx) && std::isfinite(xy) && std::isfinite(yy) &&
         std::isfinite(x0) && std::isfinite(y0);
}

std::optional<Affine> Affine::inverse() const {
  const double det = xx * yy - xy * yx;
  if (!est_fini() || det == 0 || !std::isfinite(det)) return std::nullopt;
  Affine i{yy / det, -yx / det, -xy / det, xx / det, 0, 0};
  i.x0 = -(i.xx * x0 + i.xy * y0);
  i.y0 = -(i.yx * x0 + i.yy * y0);
  if (!i.est_fini()) return std::nullopt;
  return i;
}

Forme Forme::deplacee(double dx, double dy) const {
  return transformee(Affine::translation(dx, dy));
}

Forme Forme::transformee(const Affine& t) const {
  Forme f = *this;
  f.placement = placement.puis(t);
  return f;
}

Forme Forme::sans_anticrenelage() const {
  Forme f = *this;
  f.anticrenelage = false;
  return f;
}

namespace {

// Largest distance between a curve or an arc and the polyline that stands for it, in pixels.
constexpr double TOLERANCE = 0.05;
// Subdivision stops here whatever the curve: at most 2^18 segments per curve.
constexpr int PROFONDEUR_MAX = 18;
// Polygons reaching farther than this from a tile are clipped before Cairo sees them; nearer
// ones are well inside the range of its fixed-point coordinates.
constexpr double PORTEE_SURE = 65536;
// A tile holds at most this many pixels (the coverage buffer stays in cache).
constexpr std::uint64_t AIRE_DE_TUILE = 131072;
constexpr std::uint32_t COTE_DE_TUILE = 256;
constexpr std::uint32_t LARGEUR_MAX_DE_TUILE = 8192;

Boite elargie(const Boite& b, double m) { return {b.x0 - m, b.y0 - m, b.x1 + m, b.y1 + m}; }

bool hors_de(const Boite& b, const Boite& zone) {
  return b.x1 < zone.x0 || b.x0 > zone.x1 || b.y1 < zone.y0 || b.y0 > zone.y1;
}

// Every point lies beyond one and the same side of the zone. Such a run of points can be
// replaced by its end points: the winding number of every point of the zone stays the same,
// and a stroke reaching less far than the zone's margin does not get into it.
bool hors_d_un_cote(const PointD* p, std::size_t n, const Boite& zone) {
  bool gauche = true, droite = true, haut = true, bas = true;
  for (std::size_t i = 0; i < n; ++i) {
    gauche = gauche && p[i].x < zone.x0;
    droite = droite && p[i].x > zone.x1;
    haut = haut && p[i].y < zone.y0;
    bas = bas && p[i].y > zone.y1;
  }
  return gauche || droite || haut || bas;
}

PointD operator+(PointD a, PointD b) { return {a.x + b.x, a.y + b.y}; }
PointD operator-(PointD a, PointD b) { return {a.x - b.x, a.y - b.y}; }
PointD operator*(double k, PointD a) { return {k * a.x, k * a.y}; }
PointD milieu(PointD a, PointD b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// Double-double numbers (about 106 significant bits), so that a line given by two far-away
// points is still placed to a fraction of a pixel where it crosses the drawn area.
struct Double2 {
  double hi, lo;
};

Double2 somme_rapide(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}
Double2 somme_exacte(double a, double b) {
  const double s = a + b;
  const double v = s - a;
  return {s, (a - (s - v)) + (b - v)};
}
Double2 operator+(Double2 a, Double2 b) {
  Double2 s = somme_exacte(a.hi, b.hi);
  s.lo += a.lo + b.lo;
  return somme_rapide(s.hi, s.lo);
}
Double2 operator-(Double2 a) { return {-a.hi, -a.lo}; }
Double2 operator*(Double2 a, Double2 b) {
  const double p = a.hi * b.hi;
  const double e = std::fma(a.hi, b.hi, -p) + (a.hi * b.lo + a.lo * b.hi);
  return somme_rapide(p, e);
}
Double2 operator/(Double2 a, Double2 b) {
  const double q1 = a.hi / b.hi;
  const Double2 r = a + -(b * Double2{q1, 0});
  const double q2 = r.hi / b.hi;
  const Double2 r2 = r + -(b * Double2{q2, 0});
  return somme_rapide(q1, q2) + Double2{r2.hi / b.hi, 0};
}

// Where the line through a and b crosses x = x (a.x ≠ b.x), and y = y (a.y ≠ b.y).
double ordonnee_en(PointD a, PointD b, double x) {
  const Double2 t = somme_exacte(x, -a.x) * somme_exacte(b.y, -a.y) / somme_exacte(b.x, -a.x);
  return (Double2{a.y, 0} + t).hi;
}
double abscisse_en(PointD a, PointD b, double y) {
  const Double2 t = somme_exacte(y, -a.y) * somme_exacte(b.x, -a.x) / somme_exacte(b.y, -a.y);
  return (Double2{a.x, 0} + t).hi;
}

// Closed polygons in destination pixels, each with its bounds. Polygons that lie wholly outside
// the zone are dropped as they are finished: a closed polygon winds nowhere outside its bounds.
struct Piece {
  std::size_t debut;
  std::size_t nombre;
  Boite boite;
};

class Polygones {
 public:
  explicit Polygones(Boite zone) : zone_(zone) {}

  void commencer() { debut_ = points.size(); }
  void ajouter(PointD p) { points.push_back(p); }
  // `orienter` turns the polygon counter-clockwise (in the axes' sense) and drops it when it
  // has no area: stroke pieces are convex, and all turned the same way their non-zero fill is
  // their union.
  void finir(bool orienter);

  std::vector<PointD> points;
  std::vector<Piece> pieces;

 private:
  Boite zone_;
  std::size_t debut_ = 0;
};

void Polygones::finir(bool orienter) {
  const std::size_t n = points.size() - debut_;
  if (n < 3) {
    points.resize(debut_);
    return;
  }
  const PointD* p = points.data() + debut_;
  Boite b{p[0].x, p[0].y, p[0].x, p[0].y};
  for (std::size_t i = 1; i < n; ++i) {
    b.x0 = std::min(b.x0, p[i].x);
    b.y0 = std::min(b.y0, p[i].y);
    b.x1 = std::max(b.x1, p[i].x);
    b.y1 = std::max(b.y1, p[i].y);
  }
  if (hors_de(b, zone_)) {
    points.resize(debut_);
    return;
  }
  if (orienter) {
    double aire = 0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      aire += (p[i].x - p[0].x) * (p[i + 1].y - p[0].y) - (p[i + 1].x - p[0].x) * (p[i].y - p[0].y);
    }
    if (!(aire != 0)) {
      points.resize(debut_);
      return;
    }
    if (aire < 0) std::reverse(points.begin() + static_cast<std::ptrdiff_t>(debut_), points.end());
  }
  pieces.push_back({debut_, n, b});
}

// A subpath as a polyline in destination pixels.
struct SousChemin {
  std::vector<PointD> points;
  bool ferme = false;
  bool a_des_segments = false;  // a lone move draws nothing, a zero-length segment may
};

// Turns a path into polylines: points placed, quadratics raised to cubics, cubics subdivided
// until flat. Pieces of curves lying beyond one side of the zone become straight lines.
class Aplatisseur {
 public:
  Aplatisseur(const Affine& placement, Boite zone) : placement_(placement), zone_(zone) {}

  // Empty when a placed point is not finite.
  std::vector<SousChemin> aplatir(const Chemin& chemin);

 private:
  void cubique(const PointD (&c)[4], int profondeur, std::vector<PointD>& sortie) const;

  Affine placement_;
  Boite zone_;
};

bool est_plate(const PointD (&c)[4]) {
  const double ux = 3 * c[1].x - 2 * c[0].x - c[3].x;
  const double uy = 3 * c[1].y - 2 * c[0].y - c[3].y;
  const double vx = 3 * c[2].x - c[0].x - 2 * c[3].x;
  const double vy = 3 * c[2].y - c[0].y - 2 * c[3].y;
  return std::max(ux * ux, vx * vx) + std::max(uy * uy, vy * vy) <= 16 * TOLERANCE * TOLERANCE;
}

void Aplatisseur::cubique(const PointD (&c)[4], int profondeur,
                          std::vector<PointD>& sortie) const {
  if (profondeur >= PROFONDEUR_MAX || hors_d_un_cote(c, 4, zone_) || est_plate(c)) {
    sortie.push_back(c[3]);
    return;
  }
  const PointD ab = milieu(c[0], c[1]), bc = milieu(c[1], c[2]), cd = milieu(c[2], c[3]);
  const PointD abc = milieu(ab, bc), bcd = milieu(bc, cd), m = milieu(abc, bcd);
  const PointD gauche[4] = {c[0], ab, abc, m};
  const PointD droite[4] = {m, bcd, cd, c[3]};
  cubique(gauche, profondeur + 1, sortie);
  cubique(droite, profondeur + 1, sortie);
}

std::vector<SousChemin> Aplatisseur::aplatir(const Chemin& chemin) {
  std::vector<SousChemin> res;
  const auto& pts = chemin.points();
  std::size_t k = 0;
  bool fini = true;
  auto point = [&]() {
    const PointF p = pts[k++];
    const PointD q = placement_.appliquer({p.x, p.y});
    fini = fini && std::isfinite(q.x) && std::isfinite(q.y);
    return q;
  };
  // The subpath being drawn is always the last one; after a close none is.
  bool ouvert = false;
  PointD depart{};
  // A segment after a close starts a new subpath at the closed one's start.
  auto sous_chemin = [&]() -> SousChemin& {
    if (!ouvert) {
      res.push_back({{depart}, false, false});
      ouvert = true;
    }
    res.back().a_des_segments = true;
    return res.back();
  };
  for (Chemin::Verbe v : chemin.verbes()) {
    switch (v) {
      case Chemin::Verbe::Deplacer:
        depart = point();
        res.push_back({{depart}, false, false});
        ouvert = true;
        break;
      case Chemin::Verbe::Ligne: {
        const PointD p = point();
        sous_chemin().points.push_back(p);
        break;
      }
      case Chemin::Verbe::Quadratique: {
        SousChemin& sc = sous_chemin();
        const PointD p0 = sc.points.back(), q = point(), p3 = point();
        const PointD c[4] = {p0, p0 + (2.0 / 3.0) * (q - p0), p3 + (2.0 / 3.0) * (q - p3), p3};
        if (fini) cubique(c, 0, sc.points);
        break;
      }
      case Chemin::Verbe::Cubique: {
        SousChemin& sc = sous_chemin();
        const PointD p0 = sc.points.back(), p1 = point(), p2 = point(), p3 = point();
        const PointD c[4] = {p0, p1, p2, p3};
        if (fini) cubique(c, 0, sc.points);
        break;
      }
      case Chemin::Verbe::Fermer:
        if (ouvert) res.back().ferme = true;
        ouvert = false;
        break;
    }
    if (!fini) return {};
  }
  return res;
}

// Angle between two points of a polyline standing for an arc of radius r.
double pas_angulaire(double r) {
  const double x = TOLERANCE / r;
  if (!(x < 0.5)) return std::numbers::pi / 2;
  return x > 1e-8 ? 2 * std::acos(1 - x) : 2 * std::sqrt(2 * x);
}

// An arc of a circle, drawn as a polyline whose inner points stand a little outside the circle
// so that the polygon keeps the area of the disc.
struct Arc {
  PointD centre;
  double rayon;
  double pas;  // angle between two points

  explicit Arc(PointD c, double r) : centre(c), rayon(r), pas(pas_angulaire(r)) {}
  PointD point(double angle, double r) const {
    return {centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)};
  }
};

// Builds the outline of a stroke as a union of convex pieces: one rectangle per segment, one
// wedge per join, one half-disc per round cap, one disc for a dot. All are turned the same way,
// so the non-zero fill of their borders is their union and each pixel is covered once. Runs of
// segments are handed out as the sum of their pieces' borders: one outline per run.
//
// For a stroke wider than the zone, every piece is cut down to the zone's reach before its corners are computed: a point of the
// zone lies within the same distance of the piece's anchor, so a piece scaled down to that
// distance still holds every point of the zone it held. This keeps the corners near the zone,
// where 64-bit floats locate them to a fraction of a pixel, whatever the stroke's width.
class Contourneur {
 public:
  Contourneur(const Trait& trait, double rayon, double portee, Polygones& sortie, Boite zone)
      : trait_(trait), rayon_(rayon), portee_(portee), sortie_(sortie), zone_(zone),
        par_troncons_(rayon < std::hypot(zone.x1 - zone.x0, zone.y1 - zone.y0) / 2) {}

  void sous_chemin(const SousChemin& sc);

 private:
  void polyligne(const std::vector<PointD>& pts, bool ferme, bool bout_debut, bool bout_fin);
  // The stroke's half-width, or less when the farthest corner of the zone is nearer to p.
  double rayon_utile(PointD p) const {
    double d = 0;
    for (PointD coin : {PointD{zone_.x0, zone_.y0}, PointD{zone_.x1, zone_.y0},
                        PointD{zone_.x0, zone_.y1}, PointD{zone_.x1, zone_.y1}}) {
      d = std::max(d, std::hypot(coin.x - p.x, coin.y - p.y));
    }
    return std::min(rayon_, d + 1);
  }
  // Miter length ÷ width = 1 ÷ cos(turn ÷ 2): past the limit a miter join is bevelled.
  // `scalaire` is the cosine of the turn.
  bool biseau(double scalaire) const {
    const double limite = trait_.limite_d_angle;
    return !(limite * limite * (1 + scalaire) >= 2);
  }
  void arc_interieur(const Arc& arc, double a0, double a1, int profondeur);
  void exterieur(PointD p, PointD u1, PointD u2, double cote, double r);
  void sommet(PointD p, PointD u1, PointD u2, double bord, bool a_rebours);
  void troncon(const std::vector<PointD>& pts, const std::vector<PointD>& directions,
               std::size_t premier, std::size_t dernier);
  void disque(PointD c);
  void demi_disque(PointD c, PointD normale, double balayage);
  void jointure(PointD p, PointD u1, PointD u2);
  bool loin(PointD p) const {
    return p.x < zone_.x0 - portee_ || p.x > zone_.x1 + portee_ || p.y < zone_.y0 - portee_ ||
           p.y > zone_.y1 + portee_;
  }

  Trait trait_;
  double rayon_;
  double portee_;
  Polygones& sortie_;
  Boite zone_;
  // A stroke narrower than the zone is drawn as outlines of runs of segments (fewer edges for
  // Cairo); a wider one as separate pieces, each cut down to the zone's reach.
  bool par_troncons_;
};

// Segments per outline: a run is handed to Cairo only in the tiles its bounds reach.
constexpr std::size_t SEGMENTS_PAR_TRONCON = 32;

// The points of the arc strictly between angles a0 and a1. A long arc (a huge radius) is cut in
// halves, and a half lying beyond one side of the zone is left to its chord.
void Contourneur::arc_interieur(const Arc& arc, double a0, double a1, int profondeur) {
  const double n = std::ceil(std::abs(a1 - a0) / arc.pas);
  if (n <= 64 || profondeur >= 64) {
    const int segments = static_cast<int>(std::min(n, 64.0));
    const double pas = (a1 - a0) / segments;
    // Polygon sector ½ρ² sin δ against the disc's ½r² δ.
    const double r = std::abs(pas) > 1e-6 ? arc.rayon * std::sqrt(pas / std::sin(pas)) : arc.rayon;
    for (int k = 1; k < segments; ++k) sortie_.ajouter(arc.point(a0 + pas * k, r));
    return;
  }
  const double am = (a0 + a1) * 0.5;
  auto moitie = [&](double a, double b) {
    const PointD p = arc.point(a, arc.rayon), q = arc.point(b, arc.rayon);
    const double fleche = arc.rayon * (1 - std::cos((b - a) * 0.5));
    const Boite boite = elargie({std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                                 std::max(p.y, q.y)},
                                std::abs(fleche) + 1);
    if (!hors_de(boite, zone_)) arc_interieur(arc, a, b, profondeur + 1);
  };
  moitie(a0, am);
  sortie_.ajouter(arc.point(am, arc.rayon));
  moitie(am, a1);
}

void Contourneur::disque(PointD c) {
  const double r = rayon_utile(c);
  sortie_.commencer();
  if (r < rayon_) {
    // The disc holds the whole zone.
    sortie_.ajouter({c.x - r, c.y - r});
    sortie_.ajouter({c.x + r, c.y - r});
    sortie_.ajouter({c.x + r, c.y + r});
    sortie_.ajouter({c.x - r, c.y + r});
  } else {
    const Arc arc(c, r);
    const double n = std::max(4.0, std::ceil(2 * std::numbers::pi / arc.pas));
    const double pas = 2 * std::numbers::pi / n;
    if (n > 64) {
      sortie_.ajouter(arc.point(0, r));
      arc_interieur(arc, 0, 2 * std::numbers::pi, 0);
    } else {
      const double rho = r * std::sqrt(pas / std::sin(pas));
      for (int k = 0; k < static_cast<int>(n); ++k) sortie_.ajouter(arc.point(pas * k, rho));
    }
  }
  sortie_.finir(true);
}

// Half-disc on the diameter c ± r·normale, swept from +normale by ±π.
void Contourneur::demi_disque(PointD c, PointD normale, double balayage) {
  const double r = rayon_utile(c);
  const Arc arc(c, r);
  sortie_.commencer();
  sortie_.ajouter(c + r * normale);
  const double a0 = std::atan2(normale.y, normale.x);
  arc_interieur(arc, a0, a0 + balayage, 0);
  sortie_.ajouter(c - r * normale);
  sortie_.finir(true);
}

void Contourneur::jointure(PointD p, PointD u1, PointD u2) {
  const double vectoriel = u1.x * u2.y - u1.y * u2.x;
  const double scalaire = u1.x * u2.x + u1.y * u2.y;
  if (vectoriel == 0 && scalaire > 0) return;  // straight on
  if (loin(p)) return;
  const PointD n1{-u1.y, u1.x}, n2{-u2.y, u2.x};
  const bool ronde = trait_.jointure == Jointure::ronde;
  if (vectoriel == 0) {
    // Turning back: a round join is the half-disc ahead; a miter or bevel adds nothing.
    if (ronde) demi_disque(p, n1, -std::numbers::pi);
    return;
  }
  // The outer side is away from the turn.
  const double cote = vectoriel > 0 ? -1 : 1;
  double r = rayon_utile(p);
  if (!ronde && biseau(scalaire) && r < rayon_) {
    // A bevel's edge passes nearer to p than its corners, at r × cos(turn ÷ 2): cut the piece
    // so that this edge, not the corners, lies beyond the zone.
    r = std::min(rayon_, r / std::sqrt((1 + scalaire) / 2));
  }
  sortie_.commencer();
  sortie_.ajouter(p);
  sortie_.ajouter(p + (cote * r) * n1);
  exterieur(p, u1, u2, cote, r);
  sortie_.ajouter(p + (cote * r) * n2);
  sortie_.finir(true);
}

// The points of a join's outer edge strictly between p + r·n1 and p + r·n2 on the side `cote`
// (the unit normals n1, n2 of the directions u1, u2 turned a quarter counter-clockwise).
void Contourneur::exterieur(PointD p, PointD u1, PointD u2, double cote, double r) {
  const double vectoriel = u1.x * u2.y - u1.y * u2.x;
  const double scalaire = u1.x * u2.x + u1.y * u2.y;
  const PointD n1{-u1.y, u1.x}, n2{-u2.y, u2.x};
  if (trait_.jointure == Jointure::ronde) {
    const double a0 = std::atan2(cote * n1.y, cote * n1.x);
    arc_interieur(Arc(p, r), a0, a0 + std::atan2(vectoriel, scalaire), 0);
    return;
  }
  if (!biseau(scalaire)) sortie_.ajouter(p + (cote * r / (1 + scalaire)) * (n1 + n2));
}

// The vertex p seen from one side of a run's outline (`bord` +1 for the side of the normals,
// −1 for the other): the outer edge of the join on the outer side, the vertex itself on the
// inner side. So the outline is the sum of the borders of the run's rectangles and wedges, and
// its non-zero fill their union.
void Contourneur::sommet(PointD p, PointD u1, PointD u2, double bord, bool a_rebours) {
  const double vectoriel = u1.x * u2.y - u1.y * u2.x;
  const double scalaire = u1.x * u2.x + u1.y * u2.y;
  if (vectoriel == 0 && scalaire > 0) return;
  const double cote = vectoriel > 0 ? -1 : 1;
  if (vectoriel == 0 || cote != bord) {
    sortie_.ajouter(p);
    return;
  }
  const std::size_t debut = sortie_.points.size();
  exterieur(p, u1, u2, cote, rayon_);
  if (a_rebours) {
    std::reverse(sortie_.points.begin() + static_cast<std::ptrdiff_t>(debut), sortie_.points.end());
  }
}

// The outline of segments `premier` to `dernier` (indices taken round a closed subpath) with
// the joins between them: forward along one side, back along the other.
void Contourneur::troncon(const std::vector<PointD>& pts, const std::vector<PointD>& directions,
                          std::size_t premier, std::size_t dernier) {
  const std::size_t n = pts.size(), segments = directions.size();
  auto debut = [&](std::size_t j) { return pts[j % n]; };
  auto fin = [&](std::size_t j) { return pts[(j + 1) % n]; };
  auto direction = [&](std::size_t j) { return directions[j % segments]; };
  auto normale = [&](std::size_t j) {
    const PointD u = direction(j);
    return rayon_ * PointD{-u.y, u.x};
  };
  sortie_.commencer();
  for (std::size_t j = premier; j <= dernier; ++j) {
    sortie_.ajouter(debut(j) + normale(j));
    sortie_.ajouter(fin(j) + normale(j));
    if (j < dernier) sommet(fin(j), direction(j), direction(j + 1), 1, false);
  }
  for (std::size_t j = dernier + 1; j-- > premier;) {
    sortie_.ajouter(fin(j) - normale(j));
    sortie_.ajouter(debut(j) - normale(j));
    if (j > premier) sommet(debut(j), direction(j - 1), direction(j), -1, true);
  }
  sortie_.finir(true);
  // Turning back: a round join is the half-disc ahead.
  for (std::size_t j = premier; j < dernier; ++j) {
    const PointD u1 = direction(j), u2 = direction(j + 1);
    if (u1.x * u2.y - u1.y * u2.x == 0 && u1.x * u2.x + u1.y * u2.y < 0 &&
        trait_.jointure == Jointure::ronde) {
      demi_disque(fin(j), {-u1.y, u1.x}, -std::numbers::pi);
    }
  }
}

// A run of a polyline kept inside a box, and whether its ends are the polyline's own ends.
struct Course {
  std::vector<PointD> points;
  bool debut_d_origine = false;
  bool fin_d_origine = false;
};

// The part of segment a → b inside the box, each end cut on the box's edge or kept; none when
// the segment misses the box.
struct SegmentCoupe {
  PointD debut, fin;
  bool debut_coupe, fin_coupe;
};

std::optional<SegmentCoupe> couper_segment(PointD a, PointD b, const Boite& z) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0, t1 = 1;
  int cote0 = -1, cote1 = -1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - z.x0, z.x1 - a.x, a.y - z.y0, z.y1 - a.y};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return std::nullopt;
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0 && r > t0) {
      t0 = r;
      cote0 = k;
    } else if (p[k] > 0 && r < t1) {
      t1 = r;
      cote1 = k;
    }
  }
  if (t0 > t1) return std::nullopt;
  // The cut points are computed from the segment's own ends, not from t.
  auto sur_le_bord = [&](int k) {
    switch (k) {
      case 0: return PointD{z.x0, ordonnee_en(a, b, z.x0)};
      case 1: return PointD{z.x1, ordonnee_en(a, b, z.x1)};
      case 2: return PointD{abscisse_en(a, b, z.y0), z.y0};
      default: return PointD{abscisse_en(a, b, z.y1), z.y1};
    }
  };
  return SegmentCoupe{cote0 < 0 ? a : sur_le_bord(cote0), cote1 < 0 ? b : sur_le_bord(cote1),
                      cote0 >= 0, cote1 >= 0};
}

// The runs of a polyline inside the box. A closed polyline that leaves the box becomes open
// runs, the one through its first point joined across it.
std::vector<Course> couper_polyligne(const std::vector<PointD>& pts, bool ferme, const Boite& z) {
  std::vector<Course> courses;
  const std::size_t n = pts.size();
  const std::size_t segments = ferme ? n : n - 1;
  bool ouverte = false;
  for (std::size_t i = 0; i < segments; ++i) {
    const std::optional<SegmentCoupe> c = couper_segment(pts[i], pts[(i + 1) % n], z);
    if (!c) {
      ouverte = false;
      continue;
    }
    if (!ouverte || c->debut_coupe) {
      courses.push_back({{c->debut}, !ferme && i == 0 && !c->debut_coupe, false});
    }
    courses.back().points.push_back(c->fin);
    ouverte = !c->fin_coupe;
    if (ouverte && i + 1 == segments) courses.back().fin_d_origine = !ferme;
  }
  if (ferme && courses.size() > 1 && ouverte && courses.front().points.front() == pts[0]) {
    Course& derniere = courses.back();
    derniere.points.insert(derniere.points.end(), courses.front().points.begin() + 1,
                           courses.front().points.end());
    courses.erase(courses.begin());
  }
  return courses;
}

void Contourneur::sous_chemin(const SousChemin& sc) {
  std::vector<PointD> pts;
  pts.reserve(sc.points.size());
  for (PointD p : sc.points) {
    if (pts.empty() || !(p == pts.back())) pts.push_back(p);
  }
  if (sc.ferme && pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
  if (pts.size() == 1) {
    // A zero-length stroke shows only as a round-capped dot.
    if (sc.a_des_segments && trait_.bout == Bout::rond && !loin(pts[0])) disque(pts[0]);
    return;
  }
  if (pts.size() < 2) return;
  // Segments are cut to the stroke's reach around the zone before they are offset: corners
  // computed from far-away points would lose the stroke's width to rounding. The new ends lie
  // beyond the reach, so what is drawn there does not show.
  const Boite portee = elargie(zone_, portee_);
  const bool dedans = std::all_of(pts.begin(), pts.end(), [&](PointD p) {
    return p.x >= portee.x0 && p.x <= portee.x1 && p.y >= portee.y0 && p.y <= portee.y1;
  });
  if (dedans) {
    polyligne(pts, sc.ferme, true, true);
    return;
  }
  for (Course& c : couper_polyligne(pts, sc.ferme, portee)) {
    std::vector<PointD> sans_doublons;
    for (PointD p : c.points) {
      if (sans_doublons.empty() || !(p == sans_doublons.back())) sans_doublons.push_back(p);
    }
    if (sans_doublons.size() > 1) {
      polyligne(sans_doublons, false, c.debut_d_origine, c.fin_d_origine);
    }
  }
}

// Distinct consecutive points, at least two; caps only at the ends that are the path's own.
void Contourneur::polyligne(const std::vector<PointD>& pts, bool ferme, bool bout_debut,
                            bool bout_fin) {
  const std::size_t n = pts.size();
  const std::size_t segments = ferme ? n : n - 1;
  std::vector<PointD> directions(segments);
  for (std::size_t i = 0; i < segments; ++i) {
    const PointD d = pts[(i + 1) % n] - pts[i];
    const double longueur = std::hypot(d.x, d.y);
    directions[i] = {d.x / longueur, d.y / longueur};
  }
  // Joins between two runs or pieces are pieces of their own.
  std::vector<std::size_t> jointures;
  if (par_troncons_) {
    for (std::size_t premier = 0; premier < segments; premier += SEGMENTS_PAR_TRONCON) {
      const std::size_t dernier = std::min(segments, premier + SEGMENTS_PAR_TRONCON) - 1;
      troncon(pts, directions, premier, dernier);
      if (dernier + 1 < segments || ferme) jointures.push_back(dernier + 1);
    }
  } else {
    for (std::size_t i = 0; i < segments; ++i) {
      const PointD a = pts[i], b = pts[(i + 1) % n];
      const PointD normale = rayon_utile(a) * PointD{-directions[i].y, directions[i].x};
      sortie_.commencer();
      sortie_.ajouter(a + normale);
      sortie_.ajouter(b + normale);
      sortie_.ajouter(b - normale);
      sortie_.ajouter(a - normale);
      sortie_.finir(true);
      if (i + 1 < segments || ferme) jointures.push_back(i + 1);
    }
  }
  // Join j lies at the start of segment j, after segment j − 1.
  for (std::size_t j : jointures) {
    jointure(pts[j % n], directions[(j - 1) % segments], directions[j % segments]);
  }
  if (!ferme && trait_.bout == Bout::rond) {
    const PointD u0 = directions.front(), u1 = directions.back();
    if (bout_debut && !loin(pts.front())) demi_disque(pts.front(), {-u0.y, u0.x}, std::numbers::pi);
    if (bout_fin && !loin(pts.back())) demi_disque(pts.back(), {-u1.y, u1.x}, -std::numbers::pi);
  }
}

Polygones polygones_de_forme(const Forme& forme, std::uint32_t largeur, std::uint32_t hauteur) {
  const Boite zone{-1, -1, largeur + 1.0, hauteur + 1.0};
  Polygones polys(zone);
  if (forme.chemin == nullptr || !forme.chemin->est_fini() || !forme.placement.est_fini()) {
    return polys;
  }
  if (!forme.trait) {
    Aplatisseur aplatisseur(forme.placement, zone);
    for (const SousChemin& sc : aplatisseur.aplatir(*forme.chemin)) {
      polys.commencer();
      for (PointD p : sc.points) polys.ajouter(p);
      polys.finir(false);
    }
    return polys;
  }
  const Trait& trait = *forme.trait;
  const double largeur_du_trait = trait.largeur;
  if (!(largeur_du_trait > 0) || !std::isfinite(largeur_du_trait)) return polys;
  const double rayon = largeur_du_trait / 2;
  // How far from the path the stroke reaches: a miter tip at most limit × half the width.
  const double limite = trait.limite_d_angle;
  const double facteur = trait.jointure == Jointure::angle && limite > 1 ? limite : 1;
  const double portee = rayon * facteur + 2;
  Aplatisseur aplatisseur(forme.placement, elargie(zone, portee));
  Contourneur contourneur(trait, rayon, portee, polys, zone);
  for (const SousChemin& sc : aplatisseur.aplatir(*forme.chemin)) contourneur.sous_chemin(sc);
  return polys;
}

[[noreturn]] void cairo_en_echec(cairo_status_t etat, std::uint32_t l, std::uint32_t h) {
  invariant_rompu(fmt::format("le rastériseur couvre une tuile de {} × {} ({})", l, h,
                              cairo_status_to_string(etat)));
}

// Pixel rows or columns [debut, fin) of a piece inside the destination.
struct Etendue {
  std::uint32_t x0, x1, y0, y1;
};

std::uint32_t hauteur_de_tuile(std::uint32_t hauteur) { return std::min(hauteur, COTE_DE_TUILE); }

// Polygons with more points than this are cut to each tile (rows first, then columns) rather
// than handed whole to every tile they reach.
constexpr std::size_t POINTS_D_UN_GRAND_POLYGONE = 64;

class Tuileur {
 public:
  Tuileur(const Polygones& polys, RegleDeRemplissage regle, bool anticrenelage,
          std::uint32_t largeur, std::uint32_t hauteur)
      : polys_(polys), regle_(regle), anticrenelage_(anticrenelage), largeur_(largeur),
        hauteur_(hauteur) {
    haut_de_tuile_ = hauteur_de_tuile(hauteur);
    const std::uint64_t l = std::clamp<std::uint64_t>(AIRE_DE_TUILE / haut_de_tuile_,
                                                      COTE_DE_TUILE, LARGEUR_MAX_DE_TUILE);
    large_de_tuile_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(l, largeur));
  }

  void parcourir(const RecepteurDeTuile& recepteur);

 private:
  void tuile(const std::vector<std::size_t>& pieces, std::uint32_t tx0, std::uint32_t ty0,
             const RecepteurDeTuile& recepteur);

  const Polygones& polys_;
  RegleDeRemplissage regle_;
  bool anticrenelage_;
  std::uint32_t largeur_, hauteur_;
  std::uint32_t large_de_tuile_ = 0, haut_de_tuile_ = 0;
  std::vector<Etendue> etendues_;
  std::vector<std::uint8_t> tampon_;
  std::vector<PointD> decoupe_, travail_;
};

std::uint32_t pixel_bas(double v, std::uint32_t max) {
  return static_cast<std::uint32_t>(std::clamp(std::floor(v), 0.0, static_cast<double>(max)));
}
std::uint32_t pixel_haut(double v, std::uint32_t max) {
  return static_cast<std::uint32_t>(std::clamp(std::ceil(v), 0.0, static_cast<double>(max)));
}

void Tuileur::parcourir(const RecepteurDeTuile& recepteur) {
  // Each piece's pixel extent; pieces are then swept by tile rows, and inside a row by tile
  // columns, so only tiles that some piece reaches are drawn.
  std::vector<std::size_t> ordre;
  etendues_.resize(polys_.pieces.size());
  for (std::size_t i = 0; i < polys_.pieces.size(); ++i) {
    const Boite& b = polys_.pieces[i].boite;
    Etendue e{pixel_bas(b.x0, largeur_), pixel_haut(b.x1, largeur_), pixel_bas(b.y0, hauteur_),
              pixel_haut(b.y1, hauteur_)};
    etendues_[i] = e;
    if (e.x0 < e.x1 && e.y0 < e.y1) ordre.push_back(i);
  }
  auto premiere_ligne = [&](std::size_t i) { return etendues_[i].y0 / haut_de_tuile_; };
  auto derniere_ligne = [&](std::size_t i) { return (etendues_[i].y1 - 1) / haut_de_tuile_; };
  auto premiere_colonne = [&](std::size_t i) { return etendues_[i].x0 / large_de_tuile_; };
  auto derniere_colonne = [&](std::size_t i) { return (etendues_[i].x1 - 1) / large_de_tuile_; };
  std::sort(ordre.begin(), ordre.end(),
            [&](std::size_t a, std::size_t b) { return premiere_ligne(a) < premiere_ligne(b); });

  std::vector<std::size_t> actives, rangee, dans_la_tuile;
  std::size_t suivante = 0;
  const std::uint32_t lignes = (hauteur_ - 1) / haut_de_tuile_ + 1;
  for (std::uint32_t ligne = 0; ligne < lignes;) {
    while (suivante < ordre.size() && premiere_ligne(ordre[suivante]) <= ligne) {
      actives.push_back(ordre[suivante++]);
    }
    std::erase_if(actives, [&](std::size_t i) { return derniere_ligne(i) < ligne; });
    if (actives.empty()) {
      if (suivante == ordre.size()) break;
      ligne = premiere_ligne(ordre[suivante]);
      continue;
    }
    rangee = actives;
    std::sort(rangee.begin(), rangee.end(), [&](std::size_t a, std::size_t b) {
      return premiere_colonne(a) < premiere_colonne(b);
    });
    dans_la_tuile.clear();
    std::size_t k = 0;
    const std::uint32_t colonnes = (largeur_ - 1) / large_de_tuile_ + 1;
    for (std::uint32_t colonne = 0; colonne < colonnes;) {
      while (k < rangee.size() && premiere_colonne(rangee[k]) <= colonne) {
        dans_la_tuile.push_back(rangee[k++]);
      }
      std::erase_if(dans_la_tuile, [&](std::size_t i) { return derniere_colonne(i) < colonne; });
      if (dans_la_tuile.empty()) {
        if (k == rangee.size()) break;
        colonne = premiere_colonne(rangee[k]);
        continue;
      }
      tuile(dans_la_tuile, colonne * large_de_tuile_, ligne * haut_de_tuile_, recepteur);
      ++colonne;
    }
    ++ligne;
  }
}

void Tuileur::tuile(const std::vector<std::size_t>& pieces, std::uint32_t tx0, std::uint32_t ty0,
                    const RecepteurDeTuile& recepteur) {
  const std::uint32_t tx1 = tx0 + std::min(large_de_tuile_, largeur_ - tx0);
  const std::uint32_t ty1 = ty0 + std::min(haut_de_tuile_, hauteur_ - ty0);
  // Only the part of the tile that the pieces' bounds reach is drawn.
  std::uint32_t x0 = tx1, y0 = ty1, x1 = tx0, y1 = ty0;
  for (std::size_t i : pieces) {
    const Etendue& e = etendues_[i];
    x0 = std::min(x0, std::max(e.x0, tx0));
    y0 = std::min(y0, std::max(e.y0, ty0));
    x1 = std::max(x1, std::min(e.x1, tx1));
    y1 = std::max(y1, std::min(e.y1, ty1));
  }
  if (x0 >= x1 || y0 >= y1) return;
  const std::uint32_t l = x1 - x0, h = y1 - y0;
  const int pas = cairo_format_stride_for_width(CAIRO_FORMAT_A8, static_cast<int>(l));
  if (pas <= 0) cairo_en_echec(CAIRO_STATUS_INVALID_STRIDE, l, h);
  tampon_.assign(static_cast<std::size_t>(pas) * h, 0);

  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      tampon_.data(), CAIRO_FORMAT_A8, static_cast<int>(l), static_cast<int>(h), pas);
  cairo_status_t etat = cairo_surface_status(surface);
  if (etat != CAIRO_STATUS_SUCCESS) cairo_en_echec(etat, l, h);
  cairo_t* cr = cairo_create(surface);
  etat = cairo_status(cr);
  if (etat != CAIRO_STATUS_SUCCESS) cairo_en_echec(etat, l, h);
  cairo_set_antialias(cr, anticrenelage_ ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, regle_ == RegleDeRemplissage::non_nul ? CAIRO_FILL_RULE_WINDING
                                                                : CAIRO_FILL_RULE_EVEN_ODD);
  const double ox = x0, oy = y0;
  const Boite sure = elargie({ox, oy, static_cast<double>(x1), static_cast<double>(y1)}, PORTEE_SURE);
  const Boite coupe = elargie({ox, oy, static_cast<double>(x1), static_cast<double>(y1)}, 1);
  for (std::size_t i : pieces) {
    const Piece& piece = polys_.pieces[i];
    const PointD* p = polys_.points.data() + piece.debut;
    std::size_t n = piece.nombre;
    const Boite& b = piece.boite;
    const bool grand = n > POINTS_D_UN_GRAND_POLYGONE && (b.x0 < coupe.x0 || b.x1 > coupe.x1 ||
                                                          b.y0 < coupe.y0 || b.y1 > coupe.y1);
    if (grand || b.x0 < sure.x0 || b.y0 < sure.y0 || b.x1 > sure.x1 || b.y1 > sure.y1) {
      decouper_polygone({p, n}, coupe, decoupe_, travail_);
      p = decoupe_.data();
      n = decoupe_.size();
      if (n < 3) continue;
    }
    cairo_move_to(cr, p[0].x - ox, p[0].y - oy);
    for (std::size_t j = 1; j < n; ++j) cairo_line_to(cr, p[j].x - ox, p[j].y - oy);
    cairo_close_path(cr);
  }
  cairo_fill(cr);
  etat = cairo_status(cr);
  if (etat != CAIRO_STATUS_SUCCESS) cairo_en_echec(etat, l, h);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  etat = cairo_surface_status(surface);
  if (etat != CAIRO_STATUS_SUCCESS) cairo_en_echec(etat, l, h);
  cairo_surface_destroy(surface);
  recepteur({x0, y0, l, h, tampon_.data(), static_cast<std::size_t>(pas)});
}

// The same polygons, the big ones that reach over several rows of tiles cut into one polygon
// per row (none when no polygon needs it).
std::optional<Polygones> en_rangees(const Polygones& polys, std::uint32_t largeur,
                                    std::uint32_t hauteur) {
  const std::uint32_t haut = hauteur_de_tuile(hauteur);
  auto rangee = [&](double y) { return pixel_bas(y, hauteur) / haut; };
  auto a_couper = [&](const Piece& p) {
    return p.nombre > POINTS_D_UN_GRAND_POLYGONE &&
           rangee(p.boite.y0) != rangee(std::max(p.boite.y0, p.boite.y1 - 1));
  };
  if (std::none_of(polys.pieces.begin(), polys.pieces.end(), a_couper)) return std::nullopt;
  const double inf = std::numeric_limits<double>::infinity();
  Polygones sortie({-1, -1, largeur + 1.0, hauteur + 1.0});
  std::vector<PointD> coupe, travail;
  for (const Piece& p : polys.pieces) {
    const PointD* points = polys.points.data() + p.debut;
    if (!a_couper(p)) {
      sortie.commencer();
      for (std::size_t i = 0; i < p.nombre; ++i) sortie.ajouter(points[i]);
      sortie.finir(false);
      continue;
    }
    const std::uint32_t premiere = rangee(p.boite.y0);
    const std::uint32_t derniere = rangee(std::max(p.boite.y0, p.boite.y1 - 1));
    for (std::uint32_t r = premiere; r <= derniere; ++r) {
      const double y0 = static_cast<double>(r) * haut;
      // Cut exactly on the rows' common edges: each pixel row lies in one polygon only.
      decouper_polygone({points, p.nombre}, {-inf, y0, inf, y0 + haut}, coupe, travail);
      sortie.commencer();
      for (PointD q : coupe) sortie.ajouter(q);
      sortie.finir(false);
    }
  }
  return sortie;
}

void parcourir_polygones(const Polygones& polys, RegleDeRemplissage regle, bool anticrenelage,
                         std::uint32_t largeur, std::uint32_t hauteur,
                         const RecepteurDeTuile& recepteur) {
  if (polys.pieces.empty() || largeur == 0 || hauteur == 0) return;
  const std::optional<Polygones> rangees = en_rangees(polys, largeur, hauteur);
  Tuileur(rangees ? *rangees : polys, regle, anticrenelage, largeur, hauteur).parcourir(recepteur);
}

}  // namespace

std::optional<Couverture> nouvelle_couverture(std::uint32_t largeur, std::uint32_t hauteur) {
  if (largeur == 0 || hauteur == 0) return std::nullopt;
  const unsigned __int128 taille = static_cast<unsigned __int128>(largeur) * hauteur;
  if (taille > static_cast<unsigned __int128>(std::numeric_limits<std::ptrdiff_t>::max())) {
    return std::nullopt;
  }
  Couverture c;
  try {
    c.valeurs_.assign(static_cast<std::size_t>(taille), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
  c.largeur_ = largeur;
  c.hauteur_ = hauteur;
  return c;
}

void parcourir_couverture(const Forme& forme, std::uint32_t largeur, std::uint32_t hauteur,
                          const RecepteurDeTuile& recepteur) {
  const Polygones polys = polygones_de_forme(forme, largeur, hauteur);
  parcourir_polygones(polys, forme.regle, forme.anticrenelage, largeur, hauteur, recepteur);
}

void parcourir_couverture_polygone(std::span<const PointD> sommets, bool anticrenelage,
                                   std::uint32_t largeur, std::uint32_t hauteur,
                                   const RecepteurDeTuile& recepteur) {
  Polygones polys({-1, -1, largeur + 1.0, hauteur + 1.0});
  for (PointD p : sommets) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  }
  polys.commencer();
  for (PointD p : sommets) polys.ajouter(p);
  polys.finir(false);
  parcourir_polygones(polys, RegleDeRemplissage::non_nul, anticrenelage, largeur, hauteur,
                      recepteur);
}

namespace {

// One side of the clip: `dedans` tells the kept points, `croisement` where an edge from s to e
// crosses the side.
template <class Dedans, class Croisement>
void passe_de_decoupe(std::span<const PointD> entree, Dedans dedans, Croisement croisement,
                      std::vector<PointD>& sortie) {
  sortie.clear();
  if (entree.empty()) return;
  PointD s = entree.back();
  bool ds = dedans(s);
  for (const PointD& e : entree) {
    const bool de = dedans(e);
    if (de) {
      if (!ds) sortie.push_back(croisement(s, e));
      sortie.push_back(e);
    } else if (ds) {
      sortie.push_back(croisement(s, e));
    }
    s = e;
    ds = de;
  }
}

}  // namespace

void couper_polygone(std::span<const PointD> polygone, Garder garder, double limite,
                     std::vector<PointD>& sortie) {
  const auto en_x = [limite](PointD s, PointD e) {
    return PointD{limite, ordonnee_en(s, e, limite)};
  };
  const auto en_y = [limite](PointD s, PointD e) {
    return PointD{abscisse_en(s, e, limite), limite};
  };
  switch (garder) {
    case Garder::x_au_moins:
      return passe_de_decoupe(polygone, [limite](PointD q) { return q.x >= limite; }, en_x, sortie);
    case Garder::x_au_plus:
      return passe_de_decoupe(polygone, [limite](PointD q) { return q.x <= limite; }, en_x, sortie);
    case Garder::y_au_moins:
      return passe_de_decoupe(polygone, [limite](PointD q) { return q.y >= limite; }, en_y, sortie);
    case Garder::y_au_plus:
      return passe_de_decoupe(polygone, [limite](PointD q) { return q.y <= limite; }, en_y, sortie);
  }
}

void decouper_polygone(std::span<const PointD> polygone, const Boite& b,
                       std::vector<PointD>& sortie, std::vector<PointD>& travail) {
  couper_polygone(polygone, Garder::x_au_moins, b.x0, travail);
  couper_polygone(travail, Garder::x_au_plus, b.x1, sortie);
  couper_polygone(sortie, Garder::y_au_moins, b.y0, travail);
  couper_polygone(travail, Garder::y_au_plus, b.y1, sortie);
}

void couvrir(Couverture& masque, const Forme& forme) {
  const std::uint32_t largeur = masque.largeur();
  std::uint8_t* m = masque.octets();
  parcourir_couverture(forme, largeur, masque.hauteur(), [&](const TuileDeCouverture& t) {
    for (std::uint32_t y = 0; y < t.hauteur; ++y) {
      const std::uint8_t* c = t.valeurs + y * t.pas;
      std::uint8_t* ligne = m + (static_cast<std::size_t>(t.y) + y) * largeur + t.x;
      for (std::uint32_t x = 0; x < t.largeur; ++x) {
        const std::uint32_t v = c[x];
        if (v == 0) continue;
        ligne[x] = static_cast<std::uint8_t>(v + diviser_par_255(ligne[x] * (255 - v)));
      }
    }
  });
}

}  // namespace coeur
