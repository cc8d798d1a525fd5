// Small numeric rules the editing model shares: coordinates kept to a tenth of a pixel, halves
// rounded away from zero, conversions that saturate, and visiting an annotation's variant.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrani {

// x to the nearest tenth (halves away from zero), in 32-bit floats.
inline float au_dixieme(float x) { return std::round(x * 10.0f) / 10.0f; }

// A float to an unsigned 32-bit number, saturating: a negative value or a NaN gives 0, a value
// above the largest gives the largest. The value is truncated, so round it first.
inline std::uint32_t u32_sature(double x) {
  if (!(x > 0)) return 0;
  if (x >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(x);
}

// The same towards a signed 32-bit number (a NaN gives 0).
inline std::int32_t i32_sature(double x) {
  if (std::isnan(x)) return 0;
  if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(x);
}

// x within [bas, haut]; a NaN gives bas.
inline double borne(double x, double bas, double haut) {
  if (std::isnan(x)) return bas;
  return x < bas ? bas : x > haut ? haut : x;
}

template <class... F>
struct Surcharges : F... {
  using F::operator()...;
};
template <class... F>
Surcharges(F...) -> Surcharges<F...>;

}  // namespace kestrani
