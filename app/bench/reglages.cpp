// The settings window's preview, made again in the frame of each change of the watermark (every
// frame of a slider drag): the watermark checked, then drawn over the 1280 × 800 example capture.
// One anchored text, and tiles of text with an outline turned by 30°, the heaviest usual case.
#include <benchmark/benchmark.h>

#include "configuration.hpp"
#include "filigrane_dessin.hpp"
#include "reglages/exemple.hpp"

using namespace kestrani;

namespace {

const coeur::ImageRvba& exemple() {
  static const coeur::ImageRvba image = dessiner_exemple();
  return image;
}

coeur::Filigrane filigrane(bool en_mosaique) {
  coeur::Filigrane f = coeur::configuration_par_defaut().filigrane.dessin;
  f.texte = "© 2026 Kestrani — capture d'écran";
  if (en_mosaique) {
    f.angle = 30;
    f.lisere = coeur::Couleur{17, 17, 17, 255};
    f.disposition = coeur::Disposition::Mosaique{8};
  }
  return f;
}

void apercu(benchmark::State& etat, bool en_mosaique) {
  const coeur::Filigrane f = filigrane(en_mosaique);
  for (auto _ : etat) {
    auto verifie = coeur::valider_filigrane(f);
    if (!verifie) {
      etat.SkipWithError("watermark refused");
      return;
    }
    benchmark::DoNotOptimize(coeur::apposer_filigrane(*verifie, exemple()));
  }
}

void apercu_ancre(benchmark::State& etat) { apercu(etat, false); }
void apercu_mosaique(benchmark::State& etat) { apercu(etat, true); }

BENCHMARK(apercu_ancre)->Name("apercu_des_reglages/ancre")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(apercu_mosaique)->Name("apercu_des_reglages/mosaique")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
