// Geometry of a numbered step badge: its outline, its number's outline and its box.
#pragma once

#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "chemin.hpp"
#include "couleur.hpp"
#include "geometrie.hpp"

namespace coeur {

struct DessinDePastille {
  Chemin pastille;   // one closed contour, image pixels, clockwise on screen
  Chemin chiffres;   // the number in Inter Bold, its ink centred on the badge
  Rect boite;        // left, top, width, height of the badge
};

// The badge of `numero` centred on `centre`, `taille` pixels high (positive and finite),
// or a French message saying why it cannot be drawn.
tl::expected<DessinDePastille, std::string> dessin_de_pastille(Point centre, std::uint32_t numero,
                                                               float taille, FormeEtape forme);

}  // namespace coeur
