// Mask zone walk and document reading at sizes the editor meets.
#include <benchmark/benchmark.h>

#include <random>

#include "masque.hpp"

using namespace coeur;

namespace {

// A self-crossing contour: vertices thrown at random over the whole image.
ZoneMasque contour_aleatoire(std::size_t n, std::uint32_t largeur, std::uint32_t hauteur) {
  std::mt19937 gen(42);
  std::uniform_int_distribution<std::uint32_t> x(0, largeur), y(0, hauteur);
  ZoneMasque::Contour c;
  c.sommets.resize(n);
  for (PointPx& p : c.sommets) p = {x(gen), y(gen)};
  return ZoneMasque{std::move(c)};
}

void BM_ParcourirPlagesContour10000(benchmark::State& etat) {
  const ZoneMasque zone = contour_aleatoire(10000, 3840, 2160);
  std::uint64_t pixels = 0;
  for (auto _ : etat) {
    pixels = 0;
    parcourir_plages(zone, 3840, 2160, [&](const Plage& p) { pixels += p.fin - p.debut; });
    benchmark::DoNotOptimize(pixels);
  }
  etat.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_ParcourirPlagesContour10000)->Unit(benchmark::kMillisecond);

void BM_ZoneCouvreUnPixelContour10000(benchmark::State& etat) {
  const ZoneMasque zone = contour_aleatoire(10000, 3840, 2160);
  for (auto _ : etat) benchmark::DoNotOptimize(zone_couvre_un_pixel(zone, 3840, 2160));
}
BENCHMARK(BM_ZoneCouvreUnPixelContour10000)->Unit(benchmark::kMicrosecond);

void BM_ParcourirPlagesEllipse4K(benchmark::State& etat) {
  const ZoneMasque zone{ZoneMasque::Ellipse{RectPx{0, 0, 3840, 2160}}};
  for (auto _ : etat) {
    std::uint64_t pixels = 0;
    parcourir_plages(zone, 3840, 2160, [&](const Plage& p) { pixels += p.fin - p.debut; });
    benchmark::DoNotOptimize(pixels);
  }
}
BENCHMARK(BM_ParcourirPlagesEllipse4K)->Unit(benchmark::kMicrosecond);

}  // namespace
