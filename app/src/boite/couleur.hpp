// Interface colours: 8-bit R, G, B, A with premultiplied alpha.
#pragma once

#include <algorithm>
#include <cstdint>

namespace boite {

struct Couleur {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  constexpr bool operator==(const Couleur&) const = default;

  // Bytes already premultiplied (a translucent white of alpha a is a, a, a, a).
  static constexpr Couleur premultipliee(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r, g, b, a};
  }
  static constexpr Couleur opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  // From straight components: each channel times a / 255, rounded.
  static constexpr Couleur droite(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    auto m = [a](std::uint8_t c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
    return {m(r), m(g), m(b), a};
  }
  static constexpr Couleur transparente() { return {}; }
  // "0xRRGGBBAA" as written in tables, premultiplied bytes.
  static constexpr Couleur hex(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  }

  // Each of the four channels times k, plus 0.5, truncated and clamped to 0..255.
  Couleur multipliee(float k) const {
    auto f = [k](std::uint8_t c) {
      float v = static_cast<float>(c) * k + 0.5f;
      return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    };
    return {f(r), f(g), f(b), f(a)};
  }
  // Mix towards o at t, channel by channel, plus 0.5, truncated and clamped.
  Couleur melangee(Couleur o, float t) const {
    auto f = [t](std::uint8_t x, std::uint8_t y) {
      float v = static_cast<float>(x) * (1 - t) + static_cast<float>(y) * t + 0.5f;
      return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    };
    return {f(r, o.r), f(g, o.g), f(b, o.b), f(a, o.a)};
  }

  // Straight-alpha form packed for the renderer (ABGR in memory order R, G, B, A):
  // the one place where premultiplied colours are turned back for drawing.
  std::uint32_t pour_rendu() const {
    if (a == 0) return 0;
    auto d = [this](std::uint8_t c) {
      unsigned v = (static_cast<unsigned>(c) * 255 + a / 2) / a;
      return std::min(v, 255u);
    };
    return d(r) | (d(g) << 8) | (d(b) << 16) | (static_cast<std::uint32_t>(a) << 24);
  }
};

}  // namespace boite
