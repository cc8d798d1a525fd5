#include "configuration.hpp"

#include <cstdlib>
#include <random>

#include <benchmark/benchmark.h>

#include "../tests/png_de_test.hpp"

namespace {

using namespace coeur;

// A configuration whose logo is a 1000 × 1000 picture of noise: its PNG stays just under
// the 4 MiB limit, so the base64 text is about 5.3 MiB and the whole logo must be decoded.
std::string configuration_au_gros_logo() {
  std::mt19937 graine(42);
  std::vector<std::uint8_t> pixels(1000 * 1000 * 4);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(graine());
  std::vector<std::uint8_t> png = png_de_test::png_rvba(1000, 1000, pixels, 1);
  if (png.size() > LOGO_OCTETS_MAX || png.size() < LOGO_OCTETS_MAX - 256 * 1024) std::abort();
  Configuration c = configuration_par_defaut();
  c.filigrane.a_la_copie = true;
  c.filigrane.dessin.texte = "© Kestrani";
  c.filigrane.dessin.logo = Logo(std::move(png));
  return ecrire_configuration(c);
}

void BM_LireConfigurationLogo4Mio(benchmark::State& state) {
  const std::string texte = configuration_au_gros_logo();
  for (auto _ : state) {
    auto c = lire_configuration(texte);
    if (!c) state.SkipWithError(afficher_erreur(c.error()).c_str());
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texte.size()));
  state.counters["octets"] = static_cast<double>(texte.size());
}
BENCHMARK(BM_LireConfigurationLogo4Mio)->Unit(benchmark::kMillisecond);

void BM_LireConfigurationParDefaut(benchmark::State& state) {
  const std::string texte = ecrire_configuration(configuration_par_defaut());
  for (auto _ : state) {
    auto c = lire_configuration(texte);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_LireConfigurationParDefaut)->Unit(benchmark::kMicrosecond);

}  // namespace
