// The X11 capture source. For now it names itself and allows the capture but lists no screen;
// the monitors, windows and pointer of the display come next.
#include "capture/x11.hpp"

#include "langue.hpp"
#include "textes/textes.hpp"

namespace kestrani {

std::string SourceX11::nom() const { return std::string(textes().source_x11); }

Autorisation SourceX11::autorisation() const { return {std::string(textes().x11_sans_autorisation), true}; }

std::vector<FenetreCapturable> SourceX11::fenetres() const { return {}; }

std::optional<PointBureau> SourceX11::position_curseur() const { return std::nullopt; }

tl::expected<std::vector<EcranCapture>, std::string> SourceX11::capturer_ecrans() const {
  return tl::unexpected(std::string(textes().aucun_ecran_liste));
}

}  // namespace kestrani
