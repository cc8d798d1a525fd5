// The desktop's scale: how many pixels of the screen make one point of the interface, as X11
// desktops publish it, or as KESTRANI_ECHELLE forces it.
#pragma once

#include <optional>
#include <string_view>

namespace boite {

// The scales taken: one outside is brought back to the nearest of these bounds.
inline constexpr float ECHELLE_MIN = 0.5f;
inline constexpr float ECHELLE_MAX = 4.0f;

// What GNOME, KDE and Xfce publish on X11: the Xft.dpi resource of the root window's
// RESOURCE_MANAGER text, divided by 96. None when the text gives no Xft.dpi above 0.
std::optional<float> echelle_des_ressources(std::string_view ressources);

// A scale written as a decimal number above 0 (KESTRANI_ECHELLE); none for any other text.
std::optional<float> echelle_ecrite(std::string_view texte);

// KESTRANI_ECHELLE when it holds a scale, else the resources' scale, else 1; within the bounds.
float echelle_du_bureau(std::optional<std::string_view> ressources);

}  // namespace boite
