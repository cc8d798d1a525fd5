// The interface's fonts (Inter carried in the program, with the desktop's faces in front when
// the flavour asks for them) and its five text styles.
#pragma once

#include <array>
#include <string_view>

#include "boite/boite.hpp"
#include "theme.hpp"

namespace kestrani {

// Small, body, monospace, button, heading: sizes from the flavour's metrics.
std::array<boite::Police, 5> styles_de_texte(const Mesures& m);
// The font steps of installer_polices_et_theme: registers the faces with the toolkit.
void installer_polices(const boite::Contexte& ctx);
// The bold family at a size.
boite::Police police_grasse(float taille);
// The Print Screen key's name in the interface language.
std::string_view nom_touche_impr_ecran();

}  // namespace kestrani
