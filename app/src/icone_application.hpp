// The application icon, computed at any size from signed distances.
#pragma once

#include <cstdint>

#include "boite/fenetre.hpp"
#include "image.hpp"

namespace kestrani {

// n x n straight RGBA: a blue rounded square, four white corner brackets and, from 48 pixels,
// a yellow arrow.
coeur::ImageRvba dessiner_icone_application(std::uint32_t n);
// The icon at 256 pixels, for the home window.
boite::IconeFenetre icone_de_fenetre();

}  // namespace kestrani
