// Shaping, outlining and badge geometry with the embedded faces.
#include <benchmark/benchmark.h>

#include "pastille.hpp"
#include "texte.hpp"

using namespace coeur;

namespace {

// The text has two lines and a non-ASCII letter, so line breaks and multi-byte characters are both
// part of the layout.
constexpr const char* TEXTE = "Cliquez ici pour enregistrer\nPuis fermez la fenêtre";

void BM_mettre_en_page(benchmark::State& etat) {
  for (auto _ : etat) benchmark::DoNotOptimize(mettre_en_page(TEXTE, Graisse::normale));
}
BENCHMARK(BM_mettre_en_page);

void BM_chemin_du_texte(benchmark::State& etat) {
  // The layout is done once, outside the loop, so only outlining the laid-out glyphs is timed.
  const MiseEnPage m = *mettre_en_page(TEXTE, Graisse::normale);
  for (auto _ : etat) benchmark::DoNotOptimize(chemin_du_texte(m, {10, 10}, 24));
}
BENCHMARK(BM_chemin_du_texte);

void BM_dessin_de_pastille(benchmark::State& etat) {
  // Only the badge geometry is built here; nothing is drawn.
  for (auto _ : etat)
    benchmark::DoNotOptimize(dessin_de_pastille({100, 100}, 12, 32, FormeEtape::cercle));
}
BENCHMARK(BM_dessin_de_pastille);

}  // namespace
