// The simulated capture source: two made-up screens of different sizes and densities with a
// drawn test card each, and two made-up windows, so the whole capture road runs anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/source.hpp"
#include "image.hpp"

namespace kestrani {

class SourceFactice final : public SourceCapture {
 public:
  std::optional<PointBureau> curseur;  // answered by position_curseur; absent as built
  bool autorisee = true;               // false: refused, and screens captured anyway come back grey

  std::string nom() const override;
  Autorisation autorisation() const override;
  // Its refusal shows as grey screens.
  bool refus_silencieux_possible() const override { return true; }
  std::vector<FenetreCapturable> fenetres() const override;
  std::optional<PointBureau> position_curseur() const override;
  tl::expected<std::vector<EcranCapture>, std::string> capturer_ecrans() const override;
};

// The test card: a white 4-pixel frame, yellow grid lines every 100 pixels, a 64 × 64 one-pixel
// checkerboard in the top-left corner and a gradient from the colour elsewhere; opaque. Both
// sides must be at least 1.
coeur::ImageRvba dessiner_mire(std::uint32_t largeur, std::uint32_t hauteur, std::array<std::uint8_t, 3> couleur);

// The 4-byte pixel repeated `nombre` times.
std::vector<std::uint8_t> remplir_ecran_factice(std::array<std::uint8_t, 4> pixel, std::uint64_t nombre);

}  // namespace kestrani
