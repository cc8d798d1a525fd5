// Builders of documents and annotations for the editing model's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document.hpp"
#include "editeur/modele.hpp"

namespace essai {

using coeur::Annotation;
using coeur::Couleur;
using coeur::GenreMasque;
using coeur::Point;
using coeur::PointPx;
using coeur::Rect;
using coeur::RectPx;
using coeur::Trace;
using coeur::ZoneMasque;

// The tests' palette: every colour here has 255 as its fourth component.
inline constexpr Couleur ROUGE{229, 72, 77, 255};
inline constexpr Couleur BLEU{0, 144, 255, 255};
inline constexpr Couleur JAUNE{255, 214, 10, 255};
inline constexpr Couleur NOIR{17, 17, 17, 255};
inline constexpr Couleur BLANC{255, 255, 255, 255};

// A valid document over a largeur × hauteur original.
inline coeur::Document document(std::vector<Annotation> annotations = {},
                                std::uint32_t largeur = 200, std::uint32_t hauteur = 100) {
  coeur::Document d;
  // Format and origin are both filled in: the origin gets the name "capture.png", a 64-character
  // string of 'a', and the given size, so only the annotations vary between tests.
  d.format = std::string(coeur::FORMAT_DOCUMENT);
  d.origine = coeur::Origine{"capture.png", std::string(64, 'a'), largeur, hauteur};
  d.annotations = std::move(annotations);
  return d;
}

// Passes its arguments straight to `document`, so a model's original is 200 × 100 unless a test
// says otherwise.
inline kestrani::Modele modele(std::vector<Annotation> annotations = {},
                               std::uint32_t largeur = 200, std::uint32_t hauteur = 100) {
  return kestrani::nouveau_modele(document(std::move(annotations), largeur, hauteur));
}

// The builder takes the thickness before the colour, but `Trace` is built colour first; `ligne`
// and `fleche` differ only in the annotation alternative they fill.
inline Annotation ligne(Point de, Point vers, float epaisseur = 4, Couleur c = ROUGE) {
  return {Annotation::Ligne{de, vers, Trace{c, epaisseur}}};
}
inline Annotation fleche(Point de, Point vers, float epaisseur = 4, Couleur c = ROUGE) {
  return {Annotation::Fleche{de, vers, Trace{c, epaisseur}}};
}
// By default the shape has a red outline of thickness 4 and no fill; passing `std::nullopt` as the
// trace leaves a shape with only a fill, or with neither.
inline Annotation rectangle(Rect zone, std::optional<Trace> trace = Trace{ROUGE, 4},
                            std::optional<Couleur> fond = std::nullopt) {
  return {Annotation::Rectangle{zone, trace, fond}};
}
inline Annotation ellipse(Rect zone, std::optional<Trace> trace = Trace{ROUGE, 4},
                          std::optional<Couleur> fond = std::nullopt) {
  return {Annotation::Ellipse{zone, trace, fond}};
}
inline Annotation crayon(std::vector<Point> points, float epaisseur = 4, Couleur c = ROUGE) {
  return {Annotation::Crayon{std::move(points), Trace{c, epaisseur}}};
}
// Unlike the other strokes, the highlighter defaults to thickness 20 and yellow.
inline Annotation surligneur(std::vector<Point> points, float epaisseur = 20, Couleur c = JAUNE) {
  return {Annotation::Surligneur{std::move(points), Trace{c, epaisseur}}};
}

inline GenreMasque aplat() { return {GenreMasque::Aplat{Couleur{0, 0, 0, 255}}}; }
// The seed comes first here but last in `Mosaique`, after the grain, so callers must give it while
// the grain defaults to 6.
inline GenreMasque mosaique(std::uint32_t graine, std::uint32_t grain = 6) {
  return {GenreMasque::Mosaique{Couleur{90, 96, 112, 255}, grain, graine}};
}
inline GenreMasque pixelisation(std::uint32_t grain = 12) {
  return {GenreMasque::Pixelisation{grain}};
}
// The mask builders take pixel coordinates (`RectPx`, `PointPx`), unlike the shape builders; the
// `ZoneMasque` alternative fixes the mask's outline.
inline Annotation masque(RectPx r, GenreMasque motif = aplat()) {
  return {Annotation::Masque{{ZoneMasque::Rectangle{r}}, std::move(motif)}};
}
inline Annotation masque_ellipse(RectPx r, GenreMasque motif = aplat()) {
  return {Annotation::Masque{{ZoneMasque::Ellipse{r}}, std::move(motif)}};
}
inline Annotation masque_contour(std::vector<PointPx> sommets, GenreMasque motif = aplat()) {
  return {Annotation::Masque{{ZoneMasque::Contour{std::move(sommets)}}, std::move(motif)}};
}

inline Annotation texte(Point position, std::string t, float taille = 24, Couleur c = ROUGE,
                        std::optional<Trace> contour = std::nullopt,
                        coeur::Graisse graisse = coeur::Graisse::grasse) {
  // `Annotation::Texte` takes the weight before the outline, the reverse of this builder's
  // parameters.
  return {Annotation::Texte{position, std::move(t), taille, c, graisse, contour}};
}
// Only the number is required; the rest defaults to a red circle of size 30 centred at (50, 50).
inline Annotation etape(std::uint32_t numero, Point centre = {50, 50}, float taille = 30,
                        coeur::FormeEtape forme = coeur::FormeEtape::cercle, Couleur c = ROUGE) {
  return {Annotation::Etape{numero, centre, taille, forme, c}};
}

}  // namespace essai
