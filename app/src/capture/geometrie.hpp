// Capture geometry: pure conversions between desktop coordinates, the pixels of a screen's
// captured image and the logical points of the overlay that shows it; the screen or window under
// a point; cropping, shrinking for display, and recognising an image of one colour.
//
// Rounding is half away from zero, in the float width the function computes in. A float that
// becomes a pixel coordinate is clamped in the float domain first (NaN and negatives give 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include <geometrie.hpp>  // the core's RectPx and Point (a quoted name would find this file)

#include "capture/source.hpp"
#include "image.hpp"

namespace kestrani {

using coeur::RectPx;

// One capturable window as seen on one screen: its application, the part of it on that screen's
// image, in pixels, its position in the capture's window list, and whether it is one of ours.
struct FenetreEcran {
  std::optional<std::string> application;
  RectPx zone;
  std::uint64_t index = 0;
  bool notre = false;
  bool operator==(const FenetreEcran&) const = default;
};

// "RectPx { x: 10, y: 20, largeur: 30, hauteur: 40 }".
std::string deboguer_rect_px(const RectPx& r);

// The first screen whose rectangle holds the point, else the nearest one that has a rectangle
// (ties keep the earlier); none without any rectangle.
std::optional<std::size_t> moniteur_au_point(PointBureau p, std::span<const std::optional<RectBureau>> moniteurs);

// The first rectangle holding the point (left and top edges in, right and bottom out).
std::optional<std::size_t> fenetre_au_point(coeur::Point p, std::span<const RectPx> rectangles);

// The first window of positive size holding the rectangle's centre; null when none does or when
// it is one of ours.
const FenetreCapturable* fenetre_au_centre(const RectBureau& r, std::span<const FenetreCapturable> fenetres);

// Where a desktop rectangle falls on a screen's image of iw × ih pixels, clamped to it; none
// when nothing of it does or the screen or image is empty.
std::optional<RectPx> rect_en_pixels(const RectBureau& fenetre, std::uint32_t iw, std::uint32_t ih,
                                     const RectBureau& moniteur);

// The window on a screen's image when it shows at least 8 × 8 pixels there.
std::optional<FenetreEcran> fenetre_en_pixels(const FenetreCapturable& fenetre, std::uint64_t index,
                                              const RectBureau& moniteur, std::uint32_t iw, std::uint32_t ih);

// The image region a drag from a to b covers on an overlay of vw × vh points showing an image of
// iw × ih pixels, clamped to the image; none for an empty region (a click without movement).
std::optional<RectPx> zone_en_pixels(coeur::Point a, coeur::Point b, float vw, float vh, std::uint32_t iw,
                                     std::uint32_t ih);

// A rectangle of a screen's image in desktop coordinates, unrounded.
RectBureau pixels_en_logique(const RectPx& r, std::uint32_t iw, std::uint32_t ih, const RectBureau& moniteur);

// Nothing when the region lies in the image, else the localized reason: empty region, or region
// outside the image.
tl::expected<void, std::string> verifier_zone(const coeur::ImageRvba& image, const RectPx& r);
// The region of the image, or the reason above.
tl::expected<coeur::ImageRvba, std::string> decouper_zone(const coeur::ImageRvba& image, const RectPx& r);

// The image shrunk by nearest-neighbour sampling so its longer side is at most `cote`; an
// unchanged copy when it already is or `cote` is 0.
coeur::ImageRvba reduire_pour_affichage(const coeur::ImageRvba& image, std::uint32_t cote);
// The same for a region of the image (checked by verifier_zone), as if it were cut out first.
coeur::ImageRvba reduire_zone_pour_affichage(const coeur::ImageRvba& image, const RectPx& zone, std::uint32_t cote);

// Whether every sample of a 48 × 48 grid spanning the image (corners included) equals pixel (0, 0).
bool image_uniforme(const coeur::ImageRvba& image);

}  // namespace kestrani
