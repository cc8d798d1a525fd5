/*
 * Renders the application icon pixel by pixel at any size. Each pixel centre is placed in [0, 1]
 * coordinates, and a signed distance to a rounded square gives its coverage over a vertical blue
 * gradient. Distances to eight bracket segments, and from 48 pixels to three arrow segments, give
 * white and then yellow coverage composited over it. Colours stay premultiplied during mixing and
 * are divided by the final alpha when stored. icone_de_fenetre wraps the 256-pixel rendering for
 * the window.
 */
#include "icone_application.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "erreur.hpp"

namespace kestrani {

namespace {

struct Segment {
  float ax, ay, bx, by;
};

// Clamps the projection parameter to [0, 1], so a point beyond an end is measured to that end. A
// zero-length segment (l2 = 0) is measured to its single point.
float distance_segment(float px, float py, const Segment& s) {
  float dx = s.bx - s.ax, dy = s.by - s.ay;
  float l2 = dx * dx + dy * dy;
  float t = l2 > 0 ? ((px - s.ax) * dx + (py - s.ay) * dy) / l2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  float qx = s.ax + t * dx - px, qy = s.ay + t * dy - py;
  return std::sqrt(qx * qx + qy * qy);
}

float plus_proche(float px, float py, const Segment* segs, int n) {
  float d = distance_segment(px, py, segs[0]);
  for (int i = 1; i < n; ++i) d = std::min(d, distance_segment(px, py, segs[i]));
  return d;
}

}  // namespace

coeur::ImageRvba dessiner_icone_application(std::uint32_t n) {
  const float M = 0.03125f, S = 0.9375f;
  const float N = static_cast<float>(n);
  const bool grande = n >= 48;
  const float k = grande ? 0.18f : 0.14f;
  const float demi_trait = grande ? 0.032f : 0.05f;
  // Content coordinates to normalised ones.
  auto X = [&](float x) { return M + S * x; };
  const float a0 = 0.22f, b0 = 0.78f;
  const Segment crochets[8] = {
      {X(a0 + k), X(a0), X(a0), X(a0)}, {X(a0), X(a0), X(a0), X(a0 + k)},
      {X(a0 + k), X(b0), X(a0), X(b0)}, {X(a0), X(b0), X(a0), X(b0 - k)},
      {X(b0 - k), X(a0), X(b0), X(a0)}, {X(b0), X(a0), X(b0), X(a0 + k)},
      {X(b0 - k), X(b0), X(b0), X(b0)}, {X(b0), X(b0), X(b0), X(b0 - k)},
  };
  const Segment fleche[3] = {
      {X(0.375f), X(0.625f), X(0.645f), X(0.355f)},
      {X(0.645f), X(0.355f), X(0.495f), X(0.355f)},
      {X(0.645f), X(0.355f), X(0.645f), X(0.505f)},
  };
  const float c = M + S / 2, R = 0.225f * S;

  // From 2^31 pixels per side the byte count no longer fits a size_t: stop before allocating a
  // wrapped-around buffer.
  const unsigned __int128 octets = static_cast<unsigned __int128>(n) * n * 4;
  if (octets > std::numeric_limits<std::size_t>::max())
    coeur::invariant_rompu("une icône a la taille qu'elle annonce");
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(octets), 0);
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      float u = (static_cast<float>(i) + 0.5f) / N, v = (static_cast<float>(j) + 0.5f) / N;
      // Rounded-box signed distance. q is how far past the inner rectangle of half side S/2 − R
      // the point lies. Outside, the corner distance is added; inside, the least negative
      // component is added. Subtracting R then makes d negative inside the square.
      float qx = std::fabs(u - c) - (S / 2 - R), qy = std::fabs(v - c) - (S / 2 - R);
      float mx = std::max(qx, 0.0f), my = std::max(qy, 0.0f);
      float d = std::sqrt(mx * mx + my * my) + std::min(std::max(qx, qy), 0.0f) - R;
      // Turns the distance into a one-pixel antialiasing ramp. d·N = 0.5 gives coverage 0, d = 0
      // gives 0.5, and d·N = −0.5 gives full coverage.
      float A = std::clamp(0.5f - d * N, 0.0f, 1.0f);
      if (A == 0.0f) continue;
      float L = std::clamp((v - M) / S, 0.0f, 1.0f);
      float P[3] = {(76.0f - 66.0f * L) * A, (157.0f - 73.0f * L) * A, (255.0f - 41.0f * L) * A};
      float a = A;
      // White coverage is capped by the square's coverage, so brackets never pass its rounded
      // edge. P is already premultiplied by A, so mixing toward 255·W keeps it premultiplied.
      float W = std::min(std::clamp(0.5f - (plus_proche(u, v, crochets, 8) - demi_trait * S) * N, 0.0f, 1.0f), A);
      for (float& p : P) p = 255.0f * W + (1.0f - W) * p;
      a = W + (1.0f - W) * a;
      if (grande) {
        float Y = std::min(std::clamp(0.5f - (plus_proche(u, v, fleche, 3) - 0.036f * S) * N, 0.0f, 1.0f), A);
        const float jaune[3] = {255.0f, 204.0f, 46.0f};
        for (int q = 0; q < 3; ++q) P[q] = jaune[q] * Y + (1.0f - Y) * P[q];
        a = Y + (1.0f - Y) * a;
      }
      std::uint8_t* px = &pixels[(static_cast<std::size_t>(j) * n + i) * 4];
      // The final alpha is at least A, which is above 0 here, so the division is defined; each
      // channel is rounded to the nearest byte.
      for (int q = 0; q < 3; ++q) px[q] = static_cast<std::uint8_t>(std::clamp(std::floor(P[q] / a + 0.5f), 0.0f, 255.0f));
      px[3] = static_cast<std::uint8_t>(std::floor(a * 255.0f + 0.5f));
    }
  }
  auto image = coeur::nouvelle_image(n, n, std::move(pixels));
  if (!image) coeur::invariant_rompu("une icône a la taille qu'elle annonce");
  return std::move(*image);
}

boite::IconeFenetre icone_de_fenetre() {
  coeur::ImageRvba i = dessiner_icone_application(256);
  return {i.largeur, i.hauteur, std::move(i.pixels)};
}

}  // namespace kestrani
