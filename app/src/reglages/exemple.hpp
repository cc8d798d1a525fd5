// The made-up capture the watermark preview is drawn on: a stylised desktop with one application
// window (title bar with its three dots, a dark sidebar with a selected item and lines of text, a
// light content area with text lines and a picture), 1280 × 800, opaque, the same pixels every time.
#pragma once

#include <cstdint>

#include "couleur.hpp"
#include "image.hpp"

namespace kestrani {

inline constexpr std::uint32_t LARGEUR_EXEMPLE = 1280;
inline constexpr std::uint32_t HAUTEUR_EXEMPLE = 800;

// The colour of pixel (x, y) of the example, opaque.
coeur::Couleur couleur_de_l_exemple(std::uint32_t x, std::uint32_t y);
// The whole example capture.
coeur::ImageRvba dessiner_exemple();

}  // namespace kestrani
