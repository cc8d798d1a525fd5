// Geometry of the editing model: which annotation lies under the pointer, which annotations a
// marquee or a lasso encloses, and what keeps every annotation within reach: how a dragged
// selection moves, and where a reshaped annotation goes. Image coordinates throughout (32-bit float
// pixels; mask zones in whole pixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "document.hpp"
#include "editeur/modele.hpp"
#include "geometrie.hpp"

namespace kestrani {

// ---------------------------------------------------------------------------------------------
// Distances

// Distance from p to the segment [a, b].
float distance_au_segment(coeur::Point p, coeur::Point a, coeur::Point b);
// Signed distance between p and the ellipse inscribed in the rectangle, measured along the ray
// from its centre: negative inside, 0 on the ellipse; −min(half width, half height) at the centre.
float ecart_a_l_ellipse(coeur::Point p, const coeur::Rect& rect);
// Non-zero winding test of the polygon closed from the last point back to the first; false for
// fewer than 3 points.
bool point_dans_polygone(float x, float y, std::span<const coeur::Point> points);

// ---------------------------------------------------------------------------------------------
// Hit testing

// Whether (x, y) touches the annotation, `tolerance` image pixels around what it draws: strokes
// near their line, outlined shapes near their outline, filled shapes and masks anywhere inside,
// texts and steps within their box.
bool annotation_touchee(const coeur::Annotation& annotation, float x, float y, float tolerance);
// The topmost annotation touched at (x, y), if any.
std::optional<std::size_t> annotation_sous_pointeur(const Modele& modele, float x, float y,
                                                    float tolerance);

// ---------------------------------------------------------------------------------------------
// Selection by region

// What a Select marquee or lasso encloses: a rectangle, the ellipse inscribed in it, or the
// polygon of a lasso.
struct Region {
  struct Rectangle {
    coeur::Rect rect;
  };
  struct Ellipse {
    coeur::Rect rect;
  };
  struct Lasso {
    std::vector<coeur::Point> points;
  };
  std::variant<Rectangle, Ellipse, Lasso> variante;
};

bool dans_rectangle(const coeur::Rect& rect, float x, float y);  // edges included
bool dans_ellipse(const coeur::Rect& rect, float x, float y);    // edge included
bool dans_lasso(std::span<const coeur::Point> points, float x, float y);
bool dans_region(const Region& region, float x, float y);

// Every characteristic point of the annotation (ends, corners, side midpoints, stroke points,
// box corners) lies in the region; false for an annotation without any.
bool annotation_entouree(const coeur::Annotation& annotation, const Region& region);

// The region a Select zone stands for; none for a marquee less than a pixel wide or high.
std::optional<Region> region_de_zone(const Geste::Zone& zone);
// Ends a Select zone: the selection becomes the ascending indices of the annotations it
// encloses. A marquee too small to mean anything leaves the selection as it is.
void selectionner_dans_la_zone(Modele& modele, const Geste::Zone& zone);

// ---------------------------------------------------------------------------------------------
// Moving

// No annotation goes out of the pointer's reach on the largeur × hauteur picture: the middle of
// each one's box stays on it, or goes no farther from it when it lies beyond already; so does a
// point of the line a stroke, a line, an arrow or an unfilled shape's outline draws, where a click
// takes it again; and a mask that fits the image stays inside it (whole pixels then). Every change
// of an annotation's box keeps to it.

// The annotations moved by (dx, dy), same count and order, the move held back so that each of
// them stays within reach; with masks among them the whole move is in whole pixels.
std::vector<coeur::Annotation> deplacer_selection(std::span<const coeur::Annotation> annotations,
                                                  float dx, float dy, std::uint32_t largeur,
                                                  std::uint32_t hauteur);
// The box of an annotation, those of texts and steps (whose text is laid out) from memory.
std::optional<coeur::Rect> boite_de(const coeur::Annotation& a);
// An annotation whose box a change of its own reshaped (a size, a style, a text written), from
// `avant`: shifted by the least that keeps it within reach, `avant`'s middle telling how far
// beyond the picture it may lie. Unchanged when it is within reach.
coeur::Annotation garder_a_portee(coeur::Annotation annotation, const coeur::Rect& avant,
                                  std::uint32_t largeur, std::uint32_t hauteur);
// Within reach where it lies on the largeur × hauteur picture, as the rule above keeps what moves:
// a point of the line it draws (a line's, an arrow's, a stroke's, an unfilled shape's outline) on
// the picture, or, for one drawing no line, the middle of its box.
bool a_portee(const coeur::Annotation& annotation, std::uint32_t largeur, std::uint32_t hauteur);
// One annotation moved. A mask moves by whole pixels, stays in the image where it fits, and keeps
// its place when the move would leave it covering no pixel of the image.
coeur::Annotation deplacer_annotation(const coeur::Annotation& annotation, float dx, float dy,
                                      std::uint32_t largeur, std::uint32_t hauteur);

}  // namespace kestrani
