// The geometry behind the editor's canvas, its empty state and its text-entry popup.
#include "editeur/toile.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrani {

// Worked example: a 500 × 300 area gives 300 × 0.04 = 12 points. A 100-point side would give 4,
// which is lifted to 8.
float marge_de_toile(const boite::Rect& zone) {
  return std::clamp(std::min(zone.largeur(), zone.hauteur()) * 0.04f, 8.0f, 28.0f);
}

PlacementDuRendu placer_le_rendu(const boite::Rect& zone, float largeur, float hauteur, float pixels_par_point) {
  const boite::Rect interieur = zone.reduit(marge_de_toile(zone));
  // Starting from 1 / pixels_par_point caps the scale so that one image pixel never covers more
  // than one physical pixel. At 2 physical pixels per point, the scale never exceeds 0.5.
  float echelle = 1 / pixels_par_point;
  for (float candidat : {interieur.largeur() / largeur, interieur.hauteur() / hauteur})
    if (!std::isnan(candidat)) echelle = std::fmin(echelle, candidat);
  // The floor also lifts zero or negative candidates, so the divisions in vers_l_image and
  // tolerance_de_toile never divide by zero.
  echelle = std::fmax(echelle, 0.001f);
  const boite::Vec2 taille{largeur * echelle, hauteur * echelle};
  const boite::Vec2 coin = interieur.centre() - taille / 2;
  // Rounds in physical pixels and converts back to points. At 2 px/pt, a corner at x = 10.3
  // becomes 20.6 → 21 → 10.5 points.
  const boite::Vec2 sur_la_grille{std::round(coin.x * pixels_par_point) / pixels_par_point,
                                  std::round(coin.y * pixels_par_point) / pixels_par_point};
  return {boite::Rect::depuis_taille(sur_la_grille, taille), echelle};
}

coeur::Point vers_l_image(boite::Vec2 ecran, boite::Vec2 origine, float echelle) {
  return {(ecran.x - origine.x) / echelle, (ecran.y - origine.y) / echelle};
}

boite::Vec2 vers_l_ecran(coeur::Point image, boite::Vec2 origine, float echelle) {
  return {image.x * echelle + origine.x, image.y * echelle + origine.y};
}

// At a scale of 0.5 points per image pixel, this gives 12 image pixels.
float tolerance_de_toile(float echelle) { return 6 / echelle; }

CurseurDeToile curseur_de_toile(Outil outil, bool lasso, bool geste, bool sur_une_annotation) {
  // Checked before the tool, so a lasso shows the crosshair whatever tool is active.
  if (lasso) return CurseurDeToile::Croix;
  switch (outil) {
    case Outil::Selection:
      if (geste) return CurseurDeToile::MainFermee;
      return sur_une_annotation ? CurseurDeToile::Main : CurseurDeToile::Fleche;
    case Outil::Texte: return CurseurDeToile::Texte;
    case Outil::Cadre: return CurseurDeToile::Fleche;
    default: return CurseurDeToile::Croix;
  }
}

boite::Curseur curseur_de_la_boite(CurseurDeToile c) {
  switch (c) {
    // The desktop's cursor themes reached through the toolkit have no closed hand: the open one
    // stays while the selection is dragged.
    case CurseurDeToile::Main:
    case CurseurDeToile::MainFermee: return boite::Curseur::Main;
    case CurseurDeToile::Texte: return boite::Curseur::Texte;
    case CurseurDeToile::Croix: return boite::Curseur::Croix;
    case CurseurDeToile::Fleche: break;
  }
  return boite::Curseur::Defaut;
}

boite::Rect contour_de_selection(const coeur::Rect& boite, boite::Vec2 origine, float echelle) {
  const boite::Vec2 coin = vers_l_ecran({boite.x, boite.y}, origine, echelle);
  return boite::Rect::depuis_taille(coin, boite::Vec2{boite.largeur, boite.hauteur} * echelle).elargi(3);
}

std::vector<boite::Vec2> contour_de_region(const PointsDuLasso& region, boite::Vec2 origine, float echelle) {
  std::vector<boite::Vec2> points;
  points.reserve(region.points.size());
  for (const coeur::Point& p : region.points) points.push_back(vers_l_ecran(p, origine, echelle));
  // Only a two-point region is read as opposite corners. Any other count comes back as it is,
  // whatever the mode.
  if (points.size() != 2) return points;
  const boite::Vec2 a = points[0], b = points[1];
  if (region.mode == ModeZone::Rectangle) return {a, {b.x, a.y}, b, {a.x, b.y}};
  if (region.mode == ModeZone::Ellipse) {
    const boite::Vec2 centre = (a + b) / 2;
    const float demi_l = std::fabs(b.x - a.x) / 2, demi_h = std::fabs(b.y - a.y) / 2;
    std::vector<boite::Vec2> ellipse;
    ellipse.reserve(64);
    for (int i = 0; i < 64; ++i) {
      // Steps of 1/64 of a turn that stop short of 2π, so the first point is not repeated.
      const float angle = static_cast<float>(i) / 64 * 2 * std::numbers::pi_v<float>;
      ellipse.push_back({centre.x + std::cos(angle) * demi_l, centre.y + std::sin(angle) * demi_h});
    }
    return ellipse;
  }
  return points;
}

std::vector<Marqueur> marqueurs_de_lasso(std::span<const boite::Vec2> contour) {
  std::vector<Marqueur> marqueurs;
  if (contour.size() < 2) return marqueurs;
  // Stops one short of the end, so the last contour point gets no marker. For example, 5 contour
  // points give 4 markers, and the first of them has radius 5.
  for (std::size_t i = 0; i + 1 < contour.size(); ++i) marqueurs.push_back({contour[i], 3});
  if (marqueurs.size() > 3) marqueurs.front().rayon = 5;
  return marqueurs;
}

boite::Rect zone_de_depot(const boite::Rect& aire) {
  // Worked example: a 1000 × 600 area gives 440 × 270; a 400 × 300 area gives 352 × 252.
  const boite::Vec2 taille{std::min(aire.largeur() - 48, 440.0f), std::min(aire.hauteur() - 48, 270.0f)};
  return boite::Rect::centre_sur(aire.centre(), taille);
}

std::vector<boite::Vec2> contour_de_depot(const boite::Rect& zone) {
  // The max keeps the radius at zero rather than negative when a side of the zone is negative.
  const float r = std::max(0.0f, std::min({14.0f, zone.largeur() / 2, zone.hauteur() / 2}));
  const float pi = std::numbers::pi_v<float>;
  const boite::Vec2 centres[4] = {{zone.max.x - r, zone.min.y + r},
                                  {zone.max.x - r, zone.max.y - r},
                                  {zone.min.x + r, zone.max.y - r},
                                  {zone.min.x + r, zone.min.y + r}};
  std::vector<boite::Vec2> points;
  points.reserve(37);
  for (int coin = 0; coin < 4; ++coin) {
    // Each corner begins a quarter turn after the previous one. With y pointing down on screen,
    // the first arc runs from the top (−π/2) to the right (0), in 8 steps of π/16.
    const float debut = -pi / 2 + static_cast<float>(coin) * pi / 2;
    for (int i = 0; i <= 8; ++i) {
      const float angle = debut + static_cast<float>(i) * pi / 16;
      points.push_back({centres[coin].x + r * std::cos(angle), centres[coin].y + r * std::sin(angle)});
    }
  }
  // Repeating the first point closes the outline, because pointilles treats every path as open.
  points.push_back(points.front());
  return points;
}

std::vector<std::vector<boite::Vec2>> pointilles(std::span<const boite::Vec2> chemin, float tiret, float ecart) {
  std::vector<std::vector<boite::Vec2>> tirets;
  // The negated tests also reject NaN. A zero dash or gap would make the loop below never advance.
  if (chemin.empty() || !(tiret > 0) || !(ecart > 0)) return tirets;
  bool dans_un_tiret = true;
  float reste = tiret;
  std::vector<boite::Vec2> courant{chemin.front()};
  auto finir = [&] {
    if (courant.size() >= 2) tirets.push_back(std::move(courant));
    courant.clear();
  };
  for (std::size_t i = 1; i < chemin.size(); ++i) {
    const boite::Vec2 a = chemin[i - 1], b = chemin[i];
    const float longueur = (b - a).longueur();
    float parcouru = 0;
    // reste is what is left of the current dash or gap. Example: dash 6, gap 4, a 15-long segment:
    // the dash ends at 6, a new one starts at 10, and 1 is carried over. Because the test is
    // strict, a boundary that falls exactly on the segment's end is settled on the next segment.
    while (longueur - parcouru > reste) {
      parcouru += reste;
      const boite::Vec2 q = a + (b - a) * (parcouru / longueur);
      if (dans_un_tiret) {
        courant.push_back(q);
        finir();
      } else {
        courant = {q};
      }
      dans_un_tiret = !dans_un_tiret;
      reste = dans_un_tiret ? tiret : ecart;
    }
    reste -= longueur - parcouru;
    // Adding the segment's end keeps a dash bending with the path at its corners.
    if (dans_un_tiret) courant.push_back(b);
  }
  // Keeps the dash still open at the path's end.
  if (dans_un_tiret) finir();
  return tirets;
}

boite::Vec2 ancre_de_saisie(const TexteEnCours& texte, boite::Vec2 origine, float echelle) {
  // Example: "a\nb" counts 2 lines; at size 20, the anchor sits 50 image pixels below the
  // position.
  const auto lignes = static_cast<float>(std::count(texte.texte.begin(), texte.texte.end(), '\n') + 1);
  const coeur::Point ancre{texte.position.x, texte.position.y + lignes * texte.taille * 1.25f};
  return vers_l_ecran(ancre, origine, echelle) + boite::Vec2{0, 8};
}

boite::Vec2 garder_dans_la_toile(boite::Vec2 coin, boite::Vec2 taille, const boite::Rect& toile) {
  const boite::Rect permis = toile.reduit(12);
  // Taking max after min makes the low bound win when the popup is larger than the allowed area,
  // which is what pins it to the top-left.
  auto borner = [](float v, float bas, float haut) { return std::max(bas, std::min(v, haut)); };
  return {borner(coin.x, permis.min.x, permis.max.x - taille.x), borner(coin.y, permis.min.y, permis.max.y - taille.y)};
}

}  // namespace kestrani
