// Drawing gestures of the editing model.
#include "editeur/gestes.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "editeur/calculs.hpp"
#include "editeur/etapes.hpp"
#include "editeur/touche.hpp"

namespace kestrani {

using coeur::Annotation;
using coeur::Point;
using coeur::PointPx;
using coeur::ZoneMasque;

namespace {

// Both coordinates go through kestrani::au_dixieme, so every point a gesture stores or compares
// has had the same rounding.
Point au_dixieme(float x, float y) { return {kestrani::au_dixieme(x), kestrani::au_dixieme(y)}; }

// Euclidean length; a NaN coordinate makes the result NaN, so every `>=` or `<=` test on it is
// false.
float distance(Point a, Point b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// A point more for a stroke or mask outline, unless it holds all the points it may, or the
// document's others leave it no more; the cap met is noted. Selection regions are not kept.
void ajouter_point(Modele& modele, std::vector<Point>& points, Point p, bool dans_le_document) {
  // Only strokes and mask outlines count against the caps. The per-stroke cap is checked first, so
  // PointsDuTrait is noted when both caps are met. The document's count does not yet include this
  // stroke, hence the sum with points.size().
  if (dans_le_document) {
    if (points.size() >= coeur::POINTS_PAR_TRAIT_MAX) {
      modele.plafond_atteint = Plafond::PointsDuTrait;
      return;
    }
    if (coeur::points_du_document(modele.document) + points.size() >= coeur::POINTS_MAX) {
      modele.plafond_atteint = Plafond::PointsDuDocument;
      return;
    }
  }
  points.push_back(p);
}

// Freehand points are kept one pixel apart at least (a NaN distance keeps nothing).
void ajouter_si_eloigne(Modele& modele, std::vector<Point>& points, Point p, bool dans_le_document) {
  // The first point is always offered. Later points need a distance of at least 1 from the last
  // kept point; a NaN distance fails that test.
  if (points.empty() || distance(points.back(), p) >= 1) ajouter_point(modele, points, p, dans_le_document);
}

// The lasso drawn point by point in progress, if any.
template <class G>
auto lasso_de(G& geste) -> decltype(std::get_if<Geste::Zone>(&geste->variante)) {
  // Templated so it serves both the const model (lasso_en_cours) and the mutable one
  // (appui_pointeur, point_de_lasso).
  if (!geste) return nullptr;
  auto* zone = std::get_if<Geste::Zone>(&geste->variante);
  return zone != nullptr && zone->mode == ModeZone::Lasso ? zone : nullptr;
}

// A move of the selection starting at p, which keeps the whole selection: the indices of the
// annotations it holds, with copies of them.
void commencer_deplacement(Modele& modele, Point p) {
  // indices and originaux grow together, so the k-th copy belongs to the k-th index; selected
  // indices past the end of the annotations are skipped.
  Geste::Deplacement d{{}, {}, p, p};
  for (std::size_t i : modele.selection)
    if (i < modele.document.annotations.size()) {
      d.indices.push_back(i);
      d.originaux.push_back(modele.document.annotations[i]);
    }
  modele.geste = Geste{std::move(d)};
}

// The gesture taken out of the model.
Geste sortir_geste(Modele& modele) {
  // Precondition: the model holds a gesture. After the reset the model holds none, so callers must
  // store the gesture back if it goes on.
  Geste geste = std::move(*modele.geste);
  modele.geste.reset();
  return geste;
}

// Mosaique is also where any value outside the three cases lands. Its pattern carries
// compteur_masques from the model.
coeur::GenreMasque motif_du_style(const Modele& modele, const StyleOutil& style) {
  switch (style.motif_masque) {
    case MotifMasque::Aplat:
      return {coeur::GenreMasque::Aplat{COULEUR_APLAT}};
    case MotifMasque::Pixelisation:
      return {coeur::GenreMasque::Pixelisation{grain_pixelisation(style)}};
    case MotifMasque::Mosaique:
      break;
  }
  return {coeur::GenreMasque::Mosaique{COULEUR_MOSAIQUE, grain_mosaique(style),
                                       modele.compteur_masques}};
}

// Points of a lasso or freehand outline in whole pixels of the image, the straight-through ones
// left out.
std::vector<PointPx> contour_de_masque(const std::vector<Point>& points, std::uint32_t largeur,
                                       std::uint32_t hauteur) {
  // Each point is rounded, then clamped to 0..largeur or 0..hauteur. A point equal to the previous
  // kept one is dropped.
  std::vector<PointPx> s;
  for (Point p : points) {
    const PointPx q{u32_sature(borne(std::round(static_cast<double>(p.x)), 0, largeur)),
                    u32_sature(borne(std::round(static_cast<double>(p.y)), 0, hauteur))};
    if (s.empty() || s.back() != q) s.push_back(q);
  }
  while (s.size() >= 2 && s.back() == s.front()) s.pop_back();
  // Exact products: coordinates reach 2^32, so their products overflow 64 bits.
  using Entier = __int128;
  // Removes middle points of straight runs, stopping at 3 points. After an erase k stays put, so
  // the point that slid into place is tested too; indices wrap, so the first and last points are
  // tested against their neighbours across the seam. Example: (0,0),(5,0),(10,0),(10,10) at k=1
  // gives a=(5,0), b=(5,0); the cross products are both 0 and the dot product 25>0, so (5,0) goes
  // and three points remain.
  std::size_t k = 0;
  while (s.size() >= 4 && k < s.size()) {
    const std::size_t n = s.size();
    const PointPx prec = s[(k + n - 1) % n];
    const PointPx cour = s[k];
    const PointPx suiv = s[(k + 1) % n];
    const Entier ax = Entier(cour.x) - prec.x, ay = Entier(cour.y) - prec.y;
    const Entier bx = Entier(suiv.x) - cour.x, by = Entier(suiv.y) - cour.y;
    // Aligned and going on the same way: the point adds nothing. A turn back stays.
    if (by * ax == bx * ay && bx * ax + by * ay > 0)
      s.erase(s.begin() + static_cast<std::ptrdiff_t>(k));
    else
      ++k;
  }
  return s;
}

}  // namespace

// True only while a point-by-point lasso is being drawn, whatever the tool.
bool lasso_en_cours(const Modele& modele) { return lasso_de(modele.geste) != nullptr; }

// Rectangles and ellipses start with the press twice, as both corners. A lasso starts with the
// press and a floating cursor on it. Freehand starts with the press alone.
Geste nouvelle_zone(Outil outil, ModeZone mode, Point p) {
  switch (mode) {
    case ModeZone::Rectangle:
    case ModeZone::Ellipse:
      return {Geste::Zone{{p, p}, std::nullopt, mode, outil}};
    case ModeZone::Lasso:
      return {Geste::Zone{{p}, p, mode, outil}};
    case ModeZone::MainLevee:
      break;
  }
  return {Geste::Zone{{p}, std::nullopt, mode, outil}};
}

void appui_pointeur(Modele& modele, Outil outil, float x, float y, float tolerance,
                    const StyleOutil& style) {
  // While a lasso is open, every press adds a point to it, whichever tool is chosen.
  if (lasso_de(modele.geste) != nullptr) {
    point_de_lasso(modele, outil, x, y, tolerance, style);
    return;
  }
  // Any gesture in progress is dropped before a new one starts.
  const Point p = au_dixieme(x, y);
  modele.geste.reset();
  switch (outil) {
    case Outil::Selection: {
      // A press on empty canvas clears the selection and starts a selection zone in the style's
      // mode.
      const std::optional<std::size_t> dessous = annotation_sous_pointeur(modele, p.x, p.y, tolerance);
      if (!dessous) {
        modele.selection.clear();
        modele.geste = nouvelle_zone(Outil::Selection, style.zone_selection, p);
        return;
      }
      // A press on a selected annotation keeps the whole selection, so it all moves.
      if (!std::binary_search(modele.selection.begin(), modele.selection.end(), *dessous))
        modele.selection = {*dessous};
      commencer_deplacement(modele, p);
      return;
    }
    case Outil::Fleche:
    case Outil::Ligne:
    case Outil::Rectangle:
    case Outil::Ellipse:
      modele.selection.clear();
      modele.geste = Geste{Geste::Forme{p, p, outil}};
      return;
    // Freehand strokes leave the selection as it is; the other drawing tools clear it.
    case Outil::Crayon:
    case Outil::Surligneur:
      modele.geste = Geste{Geste::MainLevee{{p}, outil}};
      return;
    case Outil::Masque:
      modele.selection.clear();
      modele.geste = nouvelle_zone(Outil::Masque, style.zone_masque, p);
      return;
    case Outil::Numero:
      modele.selection.clear();
      modele.geste = Geste{Geste::PoseEtape{p}};
      return;
    // Text and frame start no gesture here, though the previous gesture has already been dropped.
    case Outil::Texte:
    case Outil::Cadre:
      return;
  }
}

// Returns false without touching the model unless the press lands on an annotation that is already
// selected.
bool appui_autour_de_l_image(Modele& modele, float x, float y, float tolerance) {
  const Point p = au_dixieme(x, y);
  const std::optional<std::size_t> dessous = annotation_sous_pointeur(modele, p.x, p.y, tolerance);
  if (!dessous || !std::binary_search(modele.selection.begin(), modele.selection.end(), *dessous)) return false;
  commencer_deplacement(modele, p);
  return true;
}

// A drag without a gesture is ignored.
void glisser_pointeur(Modele& modele, float x, float y) {
  if (!modele.geste) return;
  const Point p = au_dixieme(x, y);
  std::visit(Surcharges{
                 [&](Geste::Forme& f) { f.courant = p; },
                 [&](Geste::MainLevee& m) { ajouter_si_eloigne(modele, m.points, p, true); },
                 [&](Geste::PoseEtape& e) { e.position = p; },
                 [&](Geste::Deplacement& d) { d.courant = p; },
                 [&](Geste::Zone& z) {
                   // A lasso only moves its floating cursor on drag. A freehand selection outline
                   // skips the document caps. A rectangle or ellipse keeps its first corner and
                   // replaces the second.
                   switch (z.mode) {
                     case ModeZone::Lasso:
                       z.curseur = p;
                       break;
                     case ModeZone::MainLevee:
                       ajouter_si_eloigne(modele, z.points, p, z.outil == Outil::Masque);
                       break;
                     case ModeZone::Rectangle:
                     case ModeZone::Ellipse:
                       z.points.resize(2);
                       z.points[1] = p;
                       break;
                   }
                 },
             },
             modele.geste->variante);
}

// Returns true only when the document changed: a selection moved or an annotation added.
bool relacher_pointeur(Modele& modele, const StyleOutil& style) {
  if (!modele.geste) return false;
  Geste geste = sortir_geste(modele);

  if (auto* d = std::get_if<Geste::Deplacement>(&geste.variante)) {
    const float dx = d->courant.x - d->depart.x;
    const float dy = d->courant.y - d->depart.y;
    // Moves shorter than half a pixel, or with a NaN offset, do nothing. The gesture has already
    // been taken out, so none is left.
    if (!(std::sqrt(dx * dx + dy * dy) >= 0.5f)) return false;
    const auto& origine = modele.document.origine;
    std::vector<Annotation> deplacees =
        deplacer_selection(d->originaux, dx, dy, origine.largeur, origine.hauteur);
    // The snapshot is taken before the annotations are overwritten and recorded after, so an undo
    // brings back the positions before the move.
    Instantane avant = instantane(modele);
    auto& annotations = modele.document.annotations;
    // Both bounds are checked because the stored indices and copies come from the press and may no
    // longer match the annotations.
    for (std::size_t k = 0; k < d->indices.size() && k < deplacees.size(); ++k)
      if (d->indices[k] < annotations.size()) annotations[d->indices[k]] = std::move(deplacees[k]);
    enregistrer_annulation(modele, std::move(avant));
    return true;
  }

  if (auto* z = std::get_if<Geste::Zone>(&geste.variante); z != nullptr && z->mode == ModeZone::Lasso) {
    // A lasso is drawn by clicks: the release leaves it going, its floating point kept.
    if (z->curseur) ajouter_si_eloigne(modele, z->points, *z->curseur, z->outil == Outil::Masque);
    // The lasso goes back into the model, so the next press adds to it (appui_pointeur).
    modele.geste = std::move(geste);
    return false;
  }

  return terminer_geste(modele, std::move(geste), style);
}

// A selection zone only selects and returns false. Any other gesture adds an annotation when
// annotation_du_geste yields one.
bool terminer_geste(Modele& modele, Geste geste, const StyleOutil& style) {
  if (const auto* z = std::get_if<Geste::Zone>(&geste.variante);
      z != nullptr && z->outil == Outil::Selection) {
    selectionner_dans_la_zone(modele, *z);
    return false;
  }
  std::optional<Annotation> annotation = annotation_du_geste(modele, geste, style);
  if (!annotation) return false;
  ajouter_annotation(modele, std::move(*annotation));
  return true;
}

// Example for a rectangle: corners (3.4,2.0) and (1.2,7.9) give x0=floor 1.2=1, x1=ceil 3.4=4,
// y0=2, y1=8, so the rectangle is {1,2,3,6}. Each side must reach 2 pixels; the checks in 64 bits
// keep x0+2 from wrapping.
std::optional<ZoneMasque> zone_de_masque(const Geste::Zone& zone, std::uint32_t largeur,
                                         std::uint32_t hauteur) {
  std::optional<ZoneMasque> resultat;
  if (zone.mode == ModeZone::Rectangle || zone.mode == ModeZone::Ellipse) {
    if (zone.points.empty()) return std::nullopt;
    const Point a = zone.points.front();
    const Point b = zone.points.back();
    const auto borne_x = [&](double v) { return u32_sature(borne(v, 0, largeur)); };
    const auto borne_y = [&](double v) { return u32_sature(borne(v, 0, hauteur)); };
    const std::uint32_t x0 = borne_x(std::floor(std::min(a.x, b.x)));
    const std::uint32_t y0 = borne_y(std::floor(std::min(a.y, b.y)));
    const std::uint32_t x1 = borne_x(std::ceil(std::max(a.x, b.x)));
    const std::uint32_t y1 = borne_y(std::ceil(std::max(a.y, b.y)));
    if (std::uint64_t{x1} < std::uint64_t{x0} + 2 || std::uint64_t{y1} < std::uint64_t{y0} + 2)
      return std::nullopt;
    const coeur::RectPx r{x0, y0, x1 - x0, y1 - y0};
    if (zone.mode == ModeZone::Rectangle)
      resultat = ZoneMasque{ZoneMasque::Rectangle{r}};
    else
      resultat = ZoneMasque{ZoneMasque::Ellipse{r}};
  } else {
    // Lasso and freehand outlines need three distinct corners after straight points are removed.
    std::vector<PointPx> sommets = contour_de_masque(zone.points, largeur, hauteur);
    if (sommets.size() < 3) return std::nullopt;
    resultat = ZoneMasque{ZoneMasque::Contour{std::move(sommets)}};
  }
  // Zones that zone_couvre_l_image rejects make no mask.
  if (!coeur::zone_couvre_l_image(*resultat, largeur, hauteur)) return std::nullopt;
  return resultat;
}

std::optional<Annotation> annotation_du_geste(const Modele& modele, const Geste& geste,
                                              const StyleOutil& style) {
  // Lines, arrows, rectangles, ellipses and pencil strokes share the Trait size. The highlighter
  // uses its own size.
  const coeur::Trace trait{style.couleur, taille_du_style(style, Dimension::Trait)};
  const auto& origine = modele.document.origine;
  // A line or a stroke drawn wholly beside the picture (in a frame's margin) would lie where
  // nothing shows it and no click takes it: none is made, as no mask is.
  const auto si_a_portee = [&](Annotation a) -> std::optional<Annotation> {
    if (!kestrani::a_portee(a, origine.largeur, origine.hauteur)) return std::nullopt;
    return a;
  };
  return std::visit(
      Surcharges{
          [&](const Geste::Forme& f) -> std::optional<Annotation> {
            const float dx = f.courant.x - f.depart.x;
            const float dy = f.courant.y - f.depart.y;
            if (f.outil == Outil::Fleche || f.outil == Outil::Ligne) {
              // Lines and arrows need a length of at least 2; a NaN length fails the test.
              if (!(std::sqrt(dx * dx + dy * dy) >= 2)) return std::nullopt;
              if (f.outil == Outil::Fleche) return si_a_portee({Annotation::Fleche{f.depart, f.courant, trait}});
              return si_a_portee({Annotation::Ligne{f.depart, f.courant, trait}});
            }
            const float largeur = std::fabs(dx);
            const float hauteur = std::fabs(dy);
            // Both sides must reach 2, so a flat drag makes nothing.
            if (!(largeur >= 2) || !(hauteur >= 2)) return std::nullopt;
            const coeur::Rect zone{std::min(f.depart.x, f.courant.x),
                                   std::min(f.depart.y, f.courant.y), largeur, hauteur};
            if (f.outil == Outil::Ellipse) return si_a_portee({Annotation::Ellipse{zone, trait, std::nullopt}});
            return si_a_portee({Annotation::Rectangle{zone, trait, std::nullopt}});
          },
          [&](const Geste::MainLevee& m) -> std::optional<Annotation> {
            // A single click with the pencil or highlighter makes no stroke.
            if (m.points.size() < 2) return std::nullopt;
            if (m.outil == Outil::Surligneur)
              return si_a_portee({Annotation::Surligneur{
                  m.points, {style.couleur, taille_du_style(style, Dimension::Surligneur)}}});
            return si_a_portee({Annotation::Crayon{m.points, trait}});
          },
          [&](const Geste::PoseEtape& e) -> std::optional<Annotation> {
            return nouvelle_etape(modele, e.position, style);
          },
          [&](const Geste::Zone& z) -> std::optional<Annotation> {
            // Selection zones reach here only through terminer_geste's earlier branch, and they
            // make no annotation.
            if (z.outil != Outil::Masque) return std::nullopt;
            std::optional<ZoneMasque> zone = zone_de_masque(z, origine.largeur, origine.hauteur);
            if (!zone) return std::nullopt;
            // Masks skip si_a_portee: zone_de_masque has already clamped and checked the zone
            // against the picture.
            return Annotation{Annotation::Masque{std::move(*zone), motif_du_style(modele, style)}};
          },
          [](const Geste::Deplacement&) -> std::optional<Annotation> { return std::nullopt; },
      },
      geste.variante);
}

// Example: with tolerance 5, first point (10,10) and a press at (13,14), the distance is exactly
// 5. With three points or more, the press closes the lasso.
bool point_de_lasso(Modele& modele, Outil outil, float x, float y, float tolerance,
                    const StyleOutil& style) {
  const Point p = au_dixieme(x, y);
  if (Geste::Zone* z = lasso_de(modele.geste)) {
    z->curseur = p;
    if (z->points.size() >= 3 && distance(p, z->points.front()) <= tolerance)
      return terminer_geste(modele, sortir_geste(modele), style);
    // A double click does not add its point twice.
    if (!z->points.empty() && distance(p, z->points.back()) <= tolerance) return false;
    ajouter_point(modele, z->points, p, z->outil == Outil::Masque);
    return false;
  }
  // Without an open lasso, only the selection and mask tools start one; other tools leave the
  // model untouched.
  if (outil == Outil::Selection || outil == Outil::Masque) {
    modele.selection.clear();
    modele.geste = Geste{Geste::Zone{{p}, p, ModeZone::Lasso, outil}};
  }
  return false;
}

// Closes the open lasso with the points it has; terminer_geste drops outlines of fewer than three
// corners.
bool fermer_lasso(Modele& modele, const StyleOutil& style) {
  if (lasso_de(modele.geste) == nullptr) return false;
  return terminer_geste(modele, sortir_geste(modele), style);
}

bool retirer_point_de_lasso(Modele& modele) {
  Geste::Zone* z = lasso_de(modele.geste);
  if (z == nullptr) return false;
  // Taking away the last point cancels the lasso altogether.
  if (!z->points.empty()) z->points.pop_back();
  if (z->points.empty()) modele.geste.reset();
  return true;
}

std::optional<PointsDuLasso> points_du_lasso(const Modele& modele) {
  if (!modele.geste) return std::nullopt;
  const auto* z = std::get_if<Geste::Zone>(&modele.geste->variante);
  if (z == nullptr) return std::nullopt;
  PointsDuLasso r{z->mode, z->points};
  // The floating cursor is added to the copy for display only; the stored outline does not get it.
  if (z->mode == ModeZone::Lasso && z->curseur) r.points.push_back(*z->curseur);
  return r;
}

// Drops any gesture in progress without adding an annotation or recording an undo.
void annuler_geste(Modele& modele) { modele.geste.reset(); }

}  // namespace kestrani
