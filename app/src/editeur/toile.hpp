// The geometry behind the editor's canvas, its empty state and its text-entry popup, as plain
// functions: where the rendered picture goes and at what scale, screen points to image pixels and
// back, the pointer's shape over the picture, the outlines drawn over it (selection, region being
// drawn), the dashed drop zone of the empty state and where the text-entry popup stands.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "boite/boite.hpp"
#include "editeur/gestes.hpp"
#include "editeur/modele.hpp"
#include "geometrie.hpp"

namespace kestrani {

// ---- Placing the rendered picture ----

// The space left around the picture: 4 % of the area's smaller side, within 8..28 points.
float marge_de_toile(const boite::Rect& zone);

// Where the rendered picture goes in the canvas area: shrunk to fit inside the margin, never past
// one image pixel per physical pixel, its top-left corner on the physical pixel grid; the scale is
// in points per image pixel, at least 0.001.
struct PlacementDuRendu {
  boite::Rect rect;
  float echelle = 1;
};
PlacementDuRendu placer_le_rendu(const boite::Rect& zone, float largeur, float hauteur, float pixels_par_point);

// A screen point as image pixels, given the screen position A of the capture's pixel (0, 0) and
// the scale; and back.
coeur::Point vers_l_image(boite::Vec2 ecran, boite::Vec2 origine, float echelle);
boite::Vec2 vers_l_ecran(coeur::Point image, boite::Vec2 origine, float echelle);
// 6 screen points in image pixels.
float tolerance_de_toile(float echelle);

// ---- Pointer shape ----

// Over the picture: a crosshair while a lasso is drawn; with the Select tool a grabbing hand while
// a gesture runs, an open hand over an annotation, else the arrow; a text beam for Text, the arrow
// for Frame, a crosshair for the tools that draw.
enum class CurseurDeToile : std::uint8_t { Fleche, Main, MainFermee, Texte, Croix };
CurseurDeToile curseur_de_toile(Outil outil, bool lasso, bool geste, bool sur_une_annotation);
boite::Curseur curseur_de_la_boite(CurseurDeToile c);

// ---- Outlines over the picture ----

// An annotation's box on screen, grown by 3 points on every side.
boite::Rect contour_de_selection(const coeur::Rect& boite, boite::Vec2 origine, float echelle);
// The screen outline of a region being drawn: a rectangle's four corners, 64 points of an
// ellipse, or the points themselves (lasso, freehand).
std::vector<boite::Vec2> contour_de_region(const PointsDuLasso& region, boite::Vec2 origine, float echelle);
// The lasso's markers: every point but the floating last one; radius 5 for the first one when
// there are more than three, else 3.
struct Marqueur {
  boite::Vec2 centre;
  float rayon = 3;
};
std::vector<Marqueur> marqueurs_de_lasso(std::span<const boite::Vec2> contour);

// ---- The empty state's drop zone ----

// The zone centred in the canvas area: 48 points less than the area, at most 440 × 270.
boite::Rect zone_de_depot(const boite::Rect& aire);
// The zone's rounded outline for the dashes: radius min(14, half width, half height), four
// quarter arcs of 9 points from the top-right corner clockwise on screen, then the first point
// again (37 points).
std::vector<boite::Vec2> contour_de_depot(const boite::Rect& zone);
// Dashes of `tiret` points separated by `ecart` points along an open path, starting with a dash;
// a dash or a gap carries over from one segment to the next. Dashes of fewer than two points are
// left out.
std::vector<std::vector<boite::Vec2>> pointilles(std::span<const boite::Vec2> chemin, float tiret, float ecart);

// ---- The text-entry popup ----

// The popup's top-left corner: under the last line of the text (lines × size × 1.25 below its
// position), on screen, 8 points lower.
boite::Vec2 ancre_de_saisie(const TexteEnCours& texte, boite::Vec2 origine, float echelle);
// The corner moved the least so that a popup of that size stays inside the canvas area shrunk by
// 12 points (kept at the area's top-left when it is larger).
boite::Vec2 garder_dans_la_toile(boite::Vec2 coin, boite::Vec2 taille, const boite::Rect& toile);

}  // namespace kestrani
