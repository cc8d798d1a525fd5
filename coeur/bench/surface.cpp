// Drawing surface: the round trip of a large capture, strokes and fills at screen sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "surface.hpp"

using namespace coeur;

namespace {

// An 8K capture: opaque noise, or the same at alpha 128 (every pixel takes the slow road).
ImageRvba capture(std::uint32_t l, std::uint32_t h, bool translucide) {
  // The fixed seed makes every run benchmark the same pixels. Each 32-bit draw gives red, green
  // and blue from its three low bytes, and its top byte is dropped.
  std::mt19937 gen(42);
  std::vector<std::uint8_t> px(static_cast<std::size_t>(l) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    const std::uint32_t v = gen();
    px[i] = static_cast<std::uint8_t>(v);
    px[i + 1] = static_cast<std::uint8_t>(v >> 8);
    px[i + 2] = static_cast<std::uint8_t>(v >> 16);
    px[i + 3] = translucide ? 128 : 255;
  }
  return *nouvelle_image(l, h, std::move(px));
}

void aller_retour(benchmark::State& etat, bool translucide) {
  // The capture is built once, outside the timed loop, so only the two conversions are measured.
  const ImageRvba image = capture(7680, 4320, translucide);
  for (auto _ : etat) {
    // Each iteration converts the image into a surface and back. DoNotOptimize keeps the returned
    // image from being discarded.
    Surface s = *image_en_surface(image);
    benchmark::DoNotOptimize(surface_en_image(s, image));
  }
  // Throughput counts one image per round trip: 7680 × 4320 × 4 = 132,710,400 bytes per iteration.
  etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations()) * 7680 * 4320 * 4);
}

void BM_AllerRetour8KOpaque(benchmark::State& etat) { aller_retour(etat, false); }
BENCHMARK(BM_AllerRetour8KOpaque)->Unit(benchmark::kMillisecond);

void BM_AllerRetour8KTranslucide(benchmark::State& etat) { aller_retour(etat, true); }
BENCHMARK(BM_AllerRetour8KTranslucide)->Unit(benchmark::kMillisecond);

// A pencil stroke of 500 points wandering over a 4K screen.
Chemin trace_de_crayon() {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> pas(-40, 40);
  Chemin c;
  // The stroke starts at the centre of the 3840 × 2160 screen.
  float x = 1920, y = 1080;
  for (int i = 0; i < 500; ++i) {
    c.ligne(x, y);
    // Each step is a random jump of up to ±40 plus a drift of 6 along the angle i × 0.05. The
    // drift makes the walk curl, about four turns over 500 points. The clamps keep every point on
    // screen.
    x = std::clamp(x + pas(gen) + 6 * std::cos(i * 0.05f), 0.0f, 3840.0f);
    y = std::clamp(y + pas(gen) + 6 * std::sin(i * 0.05f), 0.0f, 2160.0f);
  }
  return c;
}

void BM_Trait500Points20pxRond4K(benchmark::State& etat) {
  // The surface is created once, so every iteration draws over the strokes of the previous ones.
  Surface s = *nouvelle_surface(3840, 2160);
  const Chemin c = trace_de_crayon();
  for (auto _ : etat) {
    // An opaque red stroke 20 pixels wide with round caps and round joins.
    tracer_sur_surface(s, c, Trace{Couleur{220, 40, 40, 255}, 20}, Bout::rond, Jointure::ronde);
  }
}
BENCHMARK(BM_Trait500Points20pxRond4K)->Unit(benchmark::kMillisecond);

void BM_Surligneur500Points20px4K(benchmark::State& etat) {
  Surface s = *nouvelle_surface(3840, 2160);
  const Chemin c = trace_de_crayon();
  // Alpha 160 makes every covered pixel blend with what lies below.
  for (auto _ : etat) surligner_sur_surface(s, c, Trace{Couleur{255, 230, 0, 160}, 20});
}
BENCHMARK(BM_Surligneur500Points20px4K)->Unit(benchmark::kMillisecond);

// A translucent ellipse filling most of a 4K screen: compositing throughput.
void BM_RemplirEllipse4K(benchmark::State& etat) {
  Surface s = *nouvelle_surface(3840, 2160);
  const Chemin c = *chemin_ovale(Rect{100, 100, 3600, 1900});
  for (auto _ : etat) remplir_sur_surface(s, c, Couleur{30, 111, 255, 128});
  // Items are the ellipse's bounding box, 3600 × 1900 = 6,840,000 pixels per fill, not the pixels
  // actually inside the ellipse.
  etat.SetItemsProcessed(static_cast<std::int64_t>(etat.iterations()) * 3600 * 1900);
}
BENCHMARK(BM_RemplirEllipse4K)->Unit(benchmark::kMillisecond);

}  // namespace
