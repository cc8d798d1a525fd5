// Drawing gestures: the pointer's presses, drags and releases on the canvas turned into
// annotations, marquee and lasso selections and moves of the selection, one gesture at a time.
// While a gesture runs nothing is added to the document; document_a_rendre shows what it would
// add. A lasso drawn point by point lives across several presses and ends when it is closed.
#pragma once

#include <optional>
#include <vector>

#include "document.hpp"
#include "editeur/modele.hpp"
#include "masque.hpp"

namespace kestrani {

// A drag starts at (x, y) with the tool; `tolerance` (image pixels) serves the hit test of the
// Select tool and the closing of a lasso. While a lasso is in progress every press is a lasso
// click, whatever the tool.
void appui_pointeur(Modele& modele, Outil outil, float x, float y, float tolerance,
                    const StyleOutil& style);
// A press of the Select tool beside the picture, where the canvas shows only the outlines of the
// selected annotations: on a selected one, the drag moves the selection as it would on the picture
// (true then); anywhere else the press does nothing. The point is the one appui_pointeur takes.
bool appui_autour_de_l_image(Modele& modele, float x, float y, float tolerance);
void glisser_pointeur(Modele& modele, float x, float y);
// The drag ended: true when the document changed.
bool relacher_pointeur(Modele& modele, const StyleOutil& style);
// Ends a gesture taken out of the model: a Select zone selects what it encloses; any other
// gesture adds its annotation when it makes one. True when an annotation was added.
bool terminer_geste(Modele& modele, Geste geste, const StyleOutil& style);
// What the gesture would add now; none for a gesture too small to mean anything, for a line or a
// stroke out of the picture's reach (a_portee), a Select zone and a move.
std::optional<coeur::Annotation> annotation_du_geste(const Modele& modele, const Geste& geste,
                                                     const StyleOutil& style);
// The whole-pixel zone a Mask zone covers in a largeur × hauteur image: none when it is too
// small, has fewer than 3 distinct turning points, or covers no pixel of the image.
std::optional<coeur::ZoneMasque> zone_de_masque(const Geste::Zone& zone, std::uint32_t largeur,
                                                std::uint32_t hauteur);

Geste nouvelle_zone(Outil outil, ModeZone mode, coeur::Point point);

// A click in lasso mode: adds a point, or closes the lasso near its first point (true when that
// added an annotation); starts a lasso with the Select and Mask tools.
bool point_de_lasso(Modele& modele, Outil outil, float x, float y, float tolerance,
                    const StyleOutil& style);
// Closes the lasso in progress: true when that added an annotation.
bool fermer_lasso(Modele& modele, const StyleOutil& style);
// Removes the lasso's last point, ending it when none is left: true when a lasso was in progress.
bool retirer_point_de_lasso(Modele& modele);

// The region being drawn, for its outline: a lasso's points are followed by its floating point.
struct PointsDuLasso {
  ModeZone mode = ModeZone::Rectangle;
  std::vector<coeur::Point> points;
  bool operator==(const PointsDuLasso&) const = default;
};
std::optional<PointsDuLasso> points_du_lasso(const Modele& modele);

// True while a lasso drawn point by point is in progress.
bool lasso_en_cours(const Modele& modele);
void annuler_geste(Modele& modele);

}  // namespace kestrani
