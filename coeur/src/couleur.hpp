// Colours of the core's files and drawings, and their "#rrvvbb[aa]" text form.
#pragma once

#include <cstdint>

namespace coeur {

// Four straight (not premultiplied) 8-bit components, in pixel order.
struct Couleur {
  std::uint8_t r = 0;
  std::uint8_t v = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  bool operator==(const Couleur&) const = default;
};

enum class Graisse : std::uint8_t { normale, grasse };
enum class FormeEtape : std::uint8_t { cercle, carre };

}  // namespace coeur
