// The data-parallel pool at its finest grain: a captured 3840 × 2160 frame whose rows are
// padded, copied into a tight image one row per task, beside the same copy on one thread, and
// an empty batch of as many tasks (what one task costs the pool).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "plateforme/parallele.hpp"

namespace {

constexpr std::size_t LARGEUR = 3840, HAUTEUR = 2160;
constexpr std::size_t PAS_SOURCE = LARGEUR * 4 + 256;  // a row as the display server pads it

struct Copie {
  std::vector<std::uint8_t> source = std::vector<std::uint8_t>(PAS_SOURCE * HAUTEUR, 7);
  std::vector<std::uint8_t> cible = std::vector<std::uint8_t>(LARGEUR * 4 * HAUTEUR);
  void ligne(std::size_t y) {
    std::memcpy(&cible[y * LARGEUR * 4], &source[y * PAS_SOURCE], LARGEUR * 4);
  }
};

void BM_copie_des_lignes_un_fil(benchmark::State& etat) {
  Copie c;
  for (auto _ : etat) {
    for (std::size_t y = 0; y < HAUTEUR; ++y) c.ligne(y);
    benchmark::DoNotOptimize(c.cible.data());
  }
  etat.SetBytesProcessed(std::int64_t(etat.iterations() * c.cible.size()));
}

void BM_copie_des_lignes_pool(benchmark::State& etat) {
  Copie c;
  auto& pool = kestrani::plateforme::pool_parallele();
  for (auto _ : etat) {
    pool.executer(HAUTEUR, [&](std::size_t y) { c.ligne(y); });
    benchmark::DoNotOptimize(c.cible.data());
  }
  etat.SetBytesProcessed(std::int64_t(etat.iterations() * c.cible.size()));
  etat.counters["fils"] = double(pool.fils());
}

void BM_lot_de_taches_vides(benchmark::State& etat) {
  auto& pool = kestrani::plateforme::pool_parallele();
  for (auto _ : etat) pool.executer(HAUTEUR, [](std::size_t y) { benchmark::DoNotOptimize(y); });
  etat.SetItemsProcessed(std::int64_t(etat.iterations() * HAUTEUR));
}

}  // namespace

BENCHMARK(BM_copie_des_lignes_un_fil)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_copie_des_lignes_pool)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_lot_de_taches_vides)->Unit(benchmark::kMicrosecond)->UseRealTime();
