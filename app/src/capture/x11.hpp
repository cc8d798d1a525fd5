// The capture source of an X11 desktop: the monitors, the windows and the pointer of the display
// named by DISPLAY.
#pragma once

#include "capture/source.hpp"

namespace kestrani {

class SourceX11 final : public SourceCapture {
 public:
  std::string nom() const override;
  Autorisation autorisation() const override;
  std::vector<FenetreCapturable> fenetres() const override;
  std::optional<PointBureau> position_curseur() const override;
  tl::expected<std::vector<EcranCapture>, std::string> capturer_ecrans() const override;
};

}  // namespace kestrani
