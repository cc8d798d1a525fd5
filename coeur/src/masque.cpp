#include "masque.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace coeur {

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

constexpr std::uint32_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

// Floor of a / b for b > 0, any sign of a.
i128 division_plancher(i128 a, i128 b) {
  i128 q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

std::uint32_t somme_saturee(std::uint32_t a, std::uint32_t b) {
  std::uint64_t s = std::uint64_t{a} + b;
  return s > U32_MAX ? U32_MAX : static_cast<std::uint32_t>(s);
}

// Largest s with s² <= q.
std::uint64_t racine_entiere(std::uint64_t q) {
  std::uint64_t s = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(q)));
  while (s > 0 && u128{s} * s > q) --s;
  while (u128{s + 1} * (s + 1) <= q) ++s;
  return s;
}

// Σ ⌊(a·i + b) / m⌋ for i from 0 to n − 1, m > 0, any sign of a and b (the usual reduction
// to smaller moduli). With n < 2^33, |a|, m < 2^36 and |b| < 2^70 every value stays below
// 2^110.
i128 somme_des_planchers(i128 n, i128 m, i128 a, i128 b) {
  if (n <= 0) return 0;
  i128 total = 0;
  const i128 qa = division_plancher(a, m);
  a -= qa * m;
  total += qa * (n * (n - 1) / 2);
  const i128 qb = division_plancher(b, m);
  b -= qb * m;
  total += qb * n;
  for (;;) {
    if (a >= m) {
      total += (n * (n - 1) / 2) * (a / m);
      a %= m;
    }
    if (b >= m) {
      total += n * (b / m);
      b %= m;
    }
    const i128 y_max = a * n + b;
    if (y_max < m) break;
    n = y_max / m;
    b = y_max % m;
    std::swap(m, a);
  }
  return total;
}

// ---------------------------------------------------------------------------------------------
// Rectangle and ellipse: at most one span per row.

struct Bornes {
  std::uint32_t x_fin;
  std::uint32_t y_fin;
};

// Right and bottom ends clipped to the image; none when the zone covers nothing.
std::optional<Bornes> bornes_rect(const RectPx& r, std::uint32_t largeur, std::uint32_t hauteur) {
  std::uint32_t x_fin = std::min(somme_saturee(r.x, r.largeur), largeur);
  std::uint32_t y_fin = std::min(somme_saturee(r.y, r.hauteur), hauteur);
  if (r.x >= x_fin || r.y >= y_fin) return std::nullopt;
  return Bornes{x_fin, y_fin};
}

// The ellipse's span on row `ligne`, clipped to columns below `largeur`.
std::optional<Plage> plage_d_ellipse(const RectPx& r, std::uint32_t largeur, std::uint32_t ligne) {
  const std::int64_t w = r.largeur;
  const std::int64_t h = r.hauteur;
  const std::int64_t dy = 2 * std::int64_t{ligne} + 1 - (2 * std::int64_t{r.y} + h);
  if (dy > h || -dy > h) return std::nullopt;
  const u128 h2 = u128(std::uint64_t(h)) * std::uint64_t(h);
  const u128 reste = h2 - u128(std::uint64_t(dy < 0 ? -dy : dy)) * std::uint64_t(dy < 0 ? -dy : dy);
  const u128 w2 = u128(std::uint64_t(w)) * std::uint64_t(w);
  // (h² − dy²) · w² stays below 2^128; the quotient is at most w².
  const std::uint64_t q = static_cast<std::uint64_t>(reste * w2 / h2);
  const std::int64_t s = static_cast<std::int64_t>(racine_entiere(q));
  const std::int64_t centre = 2 * std::int64_t{r.x} + w - 1;
  std::int64_t premier = -static_cast<std::int64_t>(division_plancher(-(centre - s), 2));
  std::int64_t dernier = static_cast<std::int64_t>(division_plancher(centre + s, 2));
  premier = std::max<std::int64_t>(premier, 0);
  dernier = std::min<std::int64_t>(dernier, std::int64_t{largeur} - 1);
  if (premier > dernier) return std::nullopt;
  return Plage{ligne, static_cast<std::uint32_t>(premier), static_cast<std::uint32_t>(dernier + 1)};
}

// ---------------------------------------------------------------------------------------------
// Contour: row sweep with an active edge list, non-zero winding.

// An edge oriented top to bottom, in doubled coordinates: its doubled abscissa on the doubled
// ordinate Y is (xh·dy + (Y − yh)·dx) / dy exactly.
struct Segment {
  std::int64_t xh;
  std::int64_t yh;
  std::int64_t dx;
  std::int64_t dy;  // > 0
  std::int32_t sens;
  std::uint32_t premiere_ligne;
  std::uint32_t derniere_ligne;
};

struct Actif {
  i128 numerateur;  // over segment->dy
  const Segment* segment;
  double abscisse;  // numerateur / dy, within 2^-18 of the exact value
};

// Calls f(arete) for each non-horizontal edge of the closed contour, in contour order.
template <class F>
void pour_chaque_arete(const std::vector<PointPx>& sommets, F&& f) {
  const std::size_t n = sommets.size();
  for (std::size_t i = 0; i < n; ++i) {
    const PointPx a = sommets[i];
    const PointPx b = sommets[(i + 1) % n];
    if (a.y == b.y) continue;
    Arete e;
    e.xa = 2 * std::int64_t{a.x};
    e.ya = 2 * std::int64_t{a.y};
    e.xb = 2 * std::int64_t{b.x};
    e.yb = 2 * std::int64_t{b.y};
    e.premiere_ligne = std::min(a.y, b.y);
    e.derniere_ligne = std::max(a.y, b.y) - 1;
    e.sens = a.y < b.y ? 1 : -1;
    f(e);
  }
}

Segment segment_de(const Arete& a) {
  const bool descend = a.ya < a.yb;
  Segment s;
  s.xh = descend ? a.xa : a.xb;
  s.yh = descend ? a.ya : a.yb;
  s.dx = (descend ? a.xb : a.xa) - s.xh;
  s.dy = (descend ? a.yb : a.ya) - s.yh;
  s.sens = a.sens;
  s.premiere_ligne = a.premiere_ligne;
  s.derniere_ligne = a.derniere_ligne;
  return s;
}

// p strictly left of q. Abscissas below 2^35 come out of the division within 2^-17 of the
// exact fraction: farther apart than 2^-10 the approximations decide, closer the exact products.
bool avant(const Actif& p, const Actif& q) {
  const double ecart = q.abscisse - p.abscisse;
  if (ecart > 0x1p-10) return true;
  if (ecart < -0x1p-10) return false;
  return p.numerateur * q.segment->dy < q.numerateur * p.segment->dy;
}

class Balayage {
 public:
  explicit Balayage(const std::vector<PointPx>& sommets) {
    segments_.reserve(sommets.size());
    pour_chaque_arete(sommets, [&](const Arete& a) { segments_.push_back(segment_de(a)); });
    std::stable_sort(segments_.begin(), segments_.end(), [](const Segment& a, const Segment& b) {
      return a.premiere_ligne < b.premiere_ligne;
    });
    for (const Segment& s : segments_) derniere_ = std::max(derniere_, s.derniere_ligne);
  }

  // Calls rappel(plage) for every span, in order, while it returns true; false when stopped.
  template <class Rappel>
  bool parcourir(std::uint32_t largeur, std::uint32_t hauteur, Rappel&& rappel) {
    if (segments_.empty() || largeur == 0 || hauteur == 0) return true;
    const std::uint32_t premiere = segments_.front().premiere_ligne;
    if (premiere >= hauteur) return true;
    const std::uint32_t derniere = std::min(hauteur - 1, derniere_);
    std::size_t suivant = 0;
    std::vector<Actif> actifs;
    std::vector<Plage> plages;
    for (std::uint64_t r = premiere; r <= derniere; ++r) {
      const auto ligne = static_cast<std::uint32_t>(r);
      actifs.erase(
          std::remove_if(actifs.begin(), actifs.end(),
                         [&](const Actif& a) { return a.segment->derniere_ligne < ligne; }),
          actifs.end());
      const std::size_t anciens = actifs.size();
      while (suivant < segments_.size() && segments_[suivant].premiere_ligne <= ligne)
        actifs.push_back({0, &segments_[suivant++], 0});
      croiser(actifs, anciens, ligne);
      plages_de_la_ligne(actifs, ligne, largeur, plages);
      for (const Plage& p : plages)
        if (!rappel(p)) return false;
    }
    return true;
  }

  // Whether any span exists, without visiting every row: between two rows where the set of
  // active edges changes, a band whose edges keep one left-to-right order decides each of its
  // inside intervals at once by counting pixel centres (sums of floors); a band whose edges
  // cross is halved until its pieces keep their order or are a few rows tall.
  bool couvre(std::uint32_t largeur, std::uint32_t hauteur) {
    if (segments_.empty() || largeur == 0 || hauteur == 0) return false;
    const std::uint32_t premiere = segments_.front().premiere_ligne;
    if (premiere >= hauteur) return false;
    const std::uint32_t derniere = std::min(hauteur - 1, derniere_);
    std::size_t suivant = 0;
    std::vector<Actif> actifs;
    for (std::uint64_t r = premiere; r <= derniere;) {
      const auto ligne = static_cast<std::uint32_t>(r);
      while (suivant < segments_.size() && segments_[suivant].premiere_ligne <= ligne)
        actifs.push_back({0, &segments_[suivant++], 0});
      actifs.erase(
          std::remove_if(actifs.begin(), actifs.end(),
                         [&](const Actif& a) { return a.segment->derniere_ligne < ligne; }),
          actifs.end());
      std::uint32_t fin = derniere;
      if (suivant < segments_.size()) fin = std::min(fin, segments_[suivant].premiere_ligne - 1);
      for (const Actif& a : actifs) fin = std::min(fin, a.segment->derniere_ligne);
      if (bande_couvre(actifs, ligne, fin, largeur)) return true;
      r = std::uint64_t{fin} + 1;
    }
    return false;
  }

 private:
  // Crossings with the centre line of `ligne`, sorted by abscissa. The first `anciens` edges
  // keep the previous row's order, so an insertion sort moves only the edges that crossed
  // since; past a budget of moves (many crossings in one row) a full sort is cheaper. Edges
  // that start on this row are sorted apart and merged in.
  static void croiser(std::vector<Actif>& actifs, std::size_t anciens, std::uint32_t ligne) {
    const std::int64_t y = 2 * std::int64_t{ligne} + 1;
    for (Actif& a : actifs) {
      const Segment& s = *a.segment;
      a.numerateur = i128{s.xh} * s.dy + i128{y - s.yh} * s.dx;
      a.abscisse = static_cast<double>(a.numerateur) / static_cast<double>(s.dy);
    }
    const auto debut = actifs.begin();
    const auto milieu = debut + static_cast<std::ptrdiff_t>(anciens);
    std::size_t budget = 4 * actifs.size() + 64;
    for (std::size_t i = 1; i < anciens; ++i) {
      if (!avant(actifs[i], actifs[i - 1])) continue;
      Actif courant = actifs[i];
      std::size_t j = i;
      do {
        actifs[j] = actifs[j - 1];
        --j;
      } while (j > 0 && avant(courant, actifs[j - 1]) && --budget > 0);
      actifs[j] = courant;
      if (budget == 0) {
        std::sort(debut, milieu, avant);
        break;
      }
    }
    if (milieu != actifs.end()) {
      std::sort(milieu, actifs.end(), avant);
      std::inplace_merge(debut, milieu, actifs.end(), avant);
    }
  }

  // The row's spans from its sorted crossings: intervals of non-zero winding, each covering the
  // columns whose doubled centre 2c + 1 lies between its ends, merged when they touch.
  static void plages_de_la_ligne(const std::vector<Actif>& actifs, std::uint32_t ligne,
                                 std::uint32_t largeur, std::vector<Plage>& plages) {
    plages.clear();
    std::int32_t enroulement = 0;
    const Actif* ouverture = nullptr;
    for (const Actif& a : actifs) {
      const std::int32_t avant_passage = enroulement;
      enroulement += a.segment->sens;
      if (avant_passage == 0 && enroulement != 0) {
        ouverture = &a;
      } else if (avant_passage != 0 && enroulement == 0) {
        const i128 ds = ouverture->segment->dy;
        const i128 de = a.segment->dy;
        i128 premier = -division_plancher(ds - ouverture->numerateur, 2 * ds);
        i128 dernier = division_plancher(a.numerateur - de, 2 * de);
        premier = std::max<i128>(premier, 0);
        dernier = std::min<i128>(dernier, i128{largeur} - 1);
        if (premier > dernier) continue;
        const auto debut = static_cast<std::uint32_t>(premier);
        const auto fin = static_cast<std::uint32_t>(dernier + 1);
        if (!plages.empty() && plages.back().fin >= debut)
          plages.back().fin = std::max(plages.back().fin, fin);
        else
          plages.push_back({ligne, debut, fin});
      }
    }
  }

  static bool ligne_couverte(std::vector<Actif>& actifs, std::uint32_t ligne,
                             std::uint32_t largeur) {
    std::vector<Plage> plages;
    croiser(actifs, actifs.size(), ligne);
    plages_de_la_ligne(actifs, ligne, largeur, plages);
    return !plages.empty();
  }

  // Rows haut to bas, over which `actifs` stays the same set of edges.
  static bool bande_couvre(std::vector<Actif>& actifs, std::uint32_t haut, std::uint32_t bas,
                           std::uint32_t largeur) {
    constexpr std::uint32_t LIGNES_UNE_A_UNE = 8;
    if (bas - haut < LIGNES_UNE_A_UNE) {
      for (std::uint64_t r = haut; r <= bas; ++r)
        if (ligne_couverte(actifs, static_cast<std::uint32_t>(r), largeur)) return true;
      return false;
    }
    if (const auto ordre = ordre_constant(actifs, haut, bas)) {
      std::int32_t enroulement = 0;
      const Segment* ouverture = nullptr;
      for (const Segment* s : *ordre) {
        const std::int32_t avant_passage = enroulement;
        enroulement += s->sens;
        if (avant_passage == 0 && enroulement != 0)
          ouverture = s;
        else if (avant_passage != 0 && enroulement == 0 &&
                 intervalle_couvre(*ouverture, *s, haut, bas, largeur))
          return true;
      }
      return false;
    }
    const std::uint32_t milieu = haut + (bas - haut) / 2;
    return bande_couvre(actifs, haut, milieu, largeur) ||
           bande_couvre(actifs, milieu + 1, bas, largeur);
  }

  // The edges sorted left to right on row haut (ties by row bas), when that order also holds
  // on row bas: straight edges then keep it, ties aside, on every row in between.
  static std::optional<std::vector<const Segment*>> ordre_constant(const std::vector<Actif>& actifs,
                                                                   std::uint32_t haut,
                                                                   std::uint32_t bas) {
    struct Extremites {
      const Segment* segment;
      i128 en_haut;  // numerators over segment->dy on rows haut and bas
      i128 en_bas;
    };
    const auto numerateur = [](const Segment& s, std::uint32_t ligne) {
      return i128{s.xh} * s.dy + i128{2 * std::int64_t{ligne} + 1 - s.yh} * s.dx;
    };
    std::vector<Extremites> e;
    e.reserve(actifs.size());
    for (const Actif& a : actifs)
      e.push_back({a.segment, numerateur(*a.segment, haut), numerateur(*a.segment, bas)});
    const auto inferieur = [](i128 n1, const Segment* s1, i128 n2, const Segment* s2) {
      return n1 * s2->dy < n2 * s1->dy;
    };
    std::sort(e.begin(), e.end(), [&](const Extremites& p, const Extremites& q) {
      if (inferieur(p.en_haut, p.segment, q.en_haut, q.segment)) return true;
      if (inferieur(q.en_haut, q.segment, p.en_haut, p.segment)) return false;
      return inferieur(p.en_bas, p.segment, q.en_bas, q.segment);
    });
    std::vector<const Segment*> ordre;
    ordre.reserve(e.size());
    for (std::size_t i = 0; i < e.size(); ++i) {
      if (i > 0 && inferieur(e[i].en_bas, e[i].segment, e[i - 1].en_bas, e[i - 1].segment))
        return std::nullopt;
      ordre.push_back(e[i].segment);
    }
    return ordre;
  }

  // Whether some row of haut..bas has a pixel centre between edge g and edge d (g never right
  // of d there), within columns 0 to largeur − 1.
  static bool intervalle_couvre(const Segment& g, const Segment& d, std::uint32_t haut,
                                std::uint32_t bas, std::uint32_t largeur) {
    // (X − 1) / 2 on row r, X the doubled crossing abscissa: (pente·r + origine) / den.
    struct Droite {
      i128 pente, origine, den;
    };
    const auto droite = [](const Segment& s) {
      return Droite{2 * i128{s.dx}, i128{s.xh} * s.dy + i128{1 - s.yh} * s.dx - s.dy,
                    2 * i128{s.dy}};
    };
    const Droite S = droite(g);  // first column: ⌈S⌉
    const Droite E = droite(d);  // last column: ⌊E⌋
    const i128 dernier = i128{largeur} - 1;
    i128 bas_lignes = bas, haut_lignes = haut;
    // Keeps the rows r with c1·r + c0 >= 0.
    const auto restreindre = [&](i128 c1, i128 c0, i128& min, i128& max) {
      if (c1 > 0)
        min = std::max(min, -division_plancher(c0, c1));
      else if (c1 < 0)
        max = std::min(max, division_plancher(c0, -c1));
      else if (c0 < 0)
        max = min - 1;
    };
    // The interval reaches column 0 (E >= 0) and does not start past the last column.
    restreindre(E.pente, E.origine, haut_lignes, bas_lignes);
    restreindre(-S.pente, dernier * S.den - S.origine, haut_lignes, bas_lignes);
    if (haut_lignes > bas_lignes) return false;
    // A row clipped on either side covers column 0 or the last column.
    const auto existe = [&](i128 c1, i128 c0) {
      i128 min = haut_lignes, max = bas_lignes;
      restreindre(c1, c0, min, max);
      return min <= max;
    };
    if (existe(-S.pente, -S.origine - 1)) return true;                  // S < 0
    if (existe(E.pente, E.origine - dernier * E.den - 1)) return true;  // E > largeur − 1
    // Unclipped everywhere: count the centres, Σ (⌊E⌋ − ⌈S⌉ + 1), each term at least 0.
    const i128 n = bas_lignes - haut_lignes + 1;
    const i128 plafonds =
        -somme_des_planchers(n, S.den, -S.pente, -(S.pente * haut_lignes + S.origine));
    const i128 planchers =
        somme_des_planchers(n, E.den, E.pente, E.pente * haut_lignes + E.origine);
    return planchers - plafonds + n > 0;
  }

  std::vector<Segment> segments_;
  std::uint32_t derniere_ = 0;
};

// Calls rappel(plage) while it returns true; false when stopped early.
template <class Rappel>
bool parcourir(const ZoneMasque& zone, std::uint32_t largeur, std::uint32_t hauteur,
               Rappel&& rappel) {
  if (const auto* z = std::get_if<ZoneMasque::Rectangle>(&zone.variante)) {
    const auto bornes = bornes_rect(z->rect, largeur, hauteur);
    if (!bornes) return true;
    for (std::uint32_t r = z->rect.y; r < bornes->y_fin; ++r)
      if (!rappel(Plage{r, z->rect.x, bornes->x_fin})) return false;
    return true;
  }
  if (const auto* z = std::get_if<ZoneMasque::Ellipse>(&zone.variante)) {
    const auto bornes = bornes_rect(z->rect, largeur, hauteur);
    if (!bornes) return true;
    for (std::uint32_t r = z->rect.y; r < bornes->y_fin; ++r)
      if (const auto p = plage_d_ellipse(z->rect, largeur, r))
        if (!rappel(*p)) return false;
    return true;
  }
  const auto& contour = std::get<ZoneMasque::Contour>(zone.variante);
  if (contour.sommets.size() < 3 || largeur == 0 || hauteur == 0) return true;
  Balayage balayage(contour.sommets);
  return balayage.parcourir(largeur, hauteur, rappel);
}

// The ellipse's widest row within the clipped rows holds a span whenever any row does: the
// half-width s only shrinks away from the centre row, and both ends move outward with s.
bool ellipse_couvre(const RectPx& r, std::uint32_t largeur, std::uint32_t hauteur) {
  const auto bornes = bornes_rect(r, largeur, hauteur);
  if (!bornes) return false;
  const std::int64_t centre = 2 * std::int64_t{r.y} + r.hauteur;  // doubled centre ordinate
  const std::int64_t haut = r.y;
  const std::int64_t bas = std::int64_t{bornes->y_fin} - 1;
  const std::int64_t proche = std::clamp<std::int64_t>((centre - 1) / 2, haut, bas);
  for (std::int64_t ligne : {proche, std::min(proche + 1, bas)})
    if (plage_d_ellipse(r, largeur, static_cast<std::uint32_t>(ligne))) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

tl::expected<ZoneMasque, std::string> zone_depuis_zone_lue(ZoneLue lue) {
  const bool rectangle = lue.x || lue.y || lue.largeur || lue.hauteur;
  const int formes = int{rectangle} + int{lue.ellipse.has_value()} + int{lue.contour.has_value()};
  if (formes != 1)
    return tl::unexpected(std::string(
        "la zone d'un masque est un rectangle { x, y, largeur, hauteur }, une { ellipse } ou un "
        "{ contour }, et une seule des trois"));
  if (lue.ellipse) return ZoneMasque{ZoneMasque::Ellipse{*lue.ellipse}};
  if (lue.contour) return ZoneMasque{ZoneMasque::Contour{std::move(*lue.contour)}};
  if (lue.x && lue.y && lue.largeur && lue.hauteur)
    return ZoneMasque{ZoneMasque::Rectangle{RectPx{*lue.x, *lue.y, *lue.largeur, *lue.hauteur}}};
  std::string manque;
  const std::pair<const char*, bool> cles[] = {
      {"x", lue.x.has_value()},
      {"y", lue.y.has_value()},
      {"largeur", lue.largeur.has_value()},
      {"hauteur", lue.hauteur.has_value()},
  };
  for (const auto& [cle, presente] : cles) {
    if (presente) continue;
    if (!manque.empty()) manque += ", ";
    manque += fmt::format("« {} »", cle);
  }
  return tl::unexpected("rectangle de masque incomplet : il manque " + manque);
}

// ---------------------------------------------------------------------------------------------
// JSON forms

StatutJson lire_json(EntreeJson& e, ZoneLue& z) {
  return lire_enregistrement(
      e, "struct ZoneLue",
      {champ("x", z.x), champ("y", z.y), champ("largeur", z.largeur), champ("hauteur", z.hauteur),
       champ("ellipse", z.ellipse), champ("contour", z.contour)});
}

StatutJson lire_zone_masque(EntreeJson& e, ZoneMasque& zone) {
  ZoneLue lue;
  if (auto s = lire_json(e, lue); !s) return s;
  auto z = zone_depuis_zone_lue(std::move(lue));
  if (!z) return tl::unexpected(e.erreur(std::move(z.error())));
  zone = std::move(*z);
  return {};
}

void ecrire_zone_masque(EcrivainJson& w, const ZoneMasque& zone) {
  if (const auto* z = std::get_if<ZoneMasque::Rectangle>(&zone.variante)) {
    ecrire_json(w, z->rect);
    return;
  }
  w.ouvrir_objet();
  if (const auto* z = std::get_if<ZoneMasque::Ellipse>(&zone.variante))
    ecrire_champ(w, "ellipse", z->rect);
  else
    ecrire_champ(w, "contour", std::get<ZoneMasque::Contour>(zone.variante).sommets);
  fermer_objet_json(w);
}

StatutJson lire_genre_masque(EntreeJson& e, GenreMasque& motif) {
  static constexpr UnionJson UNION{"GenreMasque", "genre", NOMS_GENRE_MASQUE};
  return lire_union_etiquetee(
      e, UNION, [&](EntreeJson& champs, std::size_t variante) -> StatutJson {
        switch (variante) {
          case 0: {
            GenreMasque::Aplat a;
            auto s = lire_enregistrement(champs, "struct variant GenreMasque::Aplat",
                                         {champ("couleur", a.couleur)});
            if (s) motif.variante = a;
            return s;
          }
          case 1: {
            GenreMasque::Mosaique m;
            auto s = lire_enregistrement(
                champs, "struct variant GenreMasque::Mosaique",
                {champ("couleur", m.couleur), champ("grain", m.grain), champ("graine", m.graine)});
            if (s) motif.variante = m;
            return s;
          }
          default: {
            GenreMasque::Pixelisation p;
            auto s = lire_enregistrement(champs, "struct variant GenreMasque::Pixelisation",
                                         {champ("grain", p.grain)});
            if (s) motif.variante = p;
            return s;
          }
        }
      });
}

void ecrire_genre_masque(EcrivainJson& w, const GenreMasque& motif) {
  w.ouvrir_objet();
  ecrire_champ_etiquette(w, "genre", NOMS_GENRE_MASQUE[motif.variante.index()]);
  if (const auto* a = std::get_if<GenreMasque::Aplat>(&motif.variante)) {
    ecrire_champ(w, "couleur", a->couleur);
  } else if (const auto* m = std::get_if<GenreMasque::Mosaique>(&motif.variante)) {
    ecrire_champ(w, "couleur", m->couleur);
    ecrire_champ_u32(w, "grain", m->grain);
    ecrire_champ_u32(w, "graine", m->graine);
  } else {
    ecrire_champ_u32(w, "grain", std::get<GenreMasque::Pixelisation>(motif.variante).grain);
  }
  fermer_objet_json(w);
}

// ---------------------------------------------------------------------------------------------

RectPx boite_zone(const ZoneMasque& zone) {
  if (const auto* z = std::get_if<ZoneMasque::Rectangle>(&zone.variante)) return z->rect;
  if (const auto* z = std::get_if<ZoneMasque::Ellipse>(&zone.variante)) return z->rect;
  const auto& sommets = std::get<ZoneMasque::Contour>(zone.variante).sommets;
  if (sommets.empty()) return RectPx{};
  PointPx min = sommets.front();
  PointPx max = sommets.front();
  for (const PointPx& p : sommets) {
    min.x = std::min(min.x, p.x);
    min.y = std::min(min.y, p.y);
    max.x = std::max(max.x, p.x);
    max.y = std::max(max.y, p.y);
  }
  return RectPx{min.x, min.y, max.x - min.x, max.y - min.y};
}

PointPx coin_de_zone(const ZoneMasque& zone) {
  const RectPx boite = boite_zone(zone);
  return PointPx{boite.x, boite.y};
}

std::vector<Arete> aretes_du_contour(const std::vector<PointPx>& sommets) {
  std::vector<Arete> aretes;
  pour_chaque_arete(sommets, [&](const Arete& a) { aretes.push_back(a); });
  return aretes;
}

void parcourir_plages(const ZoneMasque& zone, std::uint32_t largeur, std::uint32_t hauteur,
                      FonctionRef<void(const Plage&)> action) {
  parcourir(zone, largeur, hauteur, [&](const Plage& p) {
    action(p);
    return true;
  });
}

bool zone_couvre_un_pixel(const ZoneMasque& zone, std::uint32_t largeur, std::uint32_t hauteur) {
  if (const auto* z = std::get_if<ZoneMasque::Rectangle>(&zone.variante))
    return bornes_rect(z->rect, largeur, hauteur).has_value();
  if (const auto* z = std::get_if<ZoneMasque::Ellipse>(&zone.variante))
    return ellipse_couvre(z->rect, largeur, hauteur);
  const auto& contour = std::get<ZoneMasque::Contour>(zone.variante);
  if (contour.sommets.size() < 3) return false;
  return Balayage(contour.sommets).couvre(largeur, hauteur);
}

bool zone_couvre_l_image(const ZoneMasque& zone, std::uint32_t largeur, std::uint32_t hauteur) {
  return zone_couvre_un_pixel(zone, largeur, hauteur);
}

}  // namespace coeur
