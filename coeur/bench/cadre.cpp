// Frame drawing and mask patterns at screen sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "cadre_dessin.hpp"
#include "motif.hpp"

using namespace coeur;

namespace {

// Every frame and render benchmark in this file prepares or draws at this 3840 × 2160 size.
constexpr std::uint32_t LARGEUR_4K = 3840, HAUTEUR_4K = 2160;

Cadre cadre_avec_ombre(Bord bord) {
  Cadre c;
  c.bord = std::move(bord);
  // The shadow's 100 matches the value BM_FlouOmbre100 passes to rayons_de_flou, so that benchmark
  // isolates the blur these preparations include.
  c.ombre = Ombre{{0, 0, 0, 160}, 100, {12, 18}};
  c.bordure = Bordure{{240, 240, 240, 255}, 6, std::nullopt};
  c.marge = 40;
  c.fond = Couleur{30, 60, 90, 255};
  return c;
}

// Each iteration prepares the frame from scratch, so the timing covers the whole preparation and
// not a cached result; a refused preparation is reported as a benchmark error.
void preparer(benchmark::State& etat, const Cadre& cadre) {
  for (auto _ : etat) {
    Resultat<CadrePrepare> p = preparer_cadre(cadre, LARGEUR_4K, HAUTEUR_4K);
    if (!p) etat.SkipWithError("préparation refusée");
    benchmark::DoNotOptimize(p);
  }
}

void BM_PreparerCadreOmbre100Droit(benchmark::State& etat) {
  // A default-constructed Bord gives the straight-edged variant for comparison with the rounded
  // and torn ones.
  preparer(etat, cadre_avec_ombre(Bord{}));
}
BENCHMARK(BM_PreparerCadreOmbre100Droit)->Unit(benchmark::kMillisecond);

void BM_PreparerCadreOmbre100Arrondi(benchmark::State& etat) {
  Cadre c = cadre_avec_ombre(Bord{Bord::Arrondi{40}});
  // bordure was filled in by cadre_avec_ombre, so -> reaches a value here; changing the helper to
  // leave it empty would break this line.
  c.bordure->relief = Relief::saillant;
  preparer(etat, c);
}
BENCHMARK(BM_PreparerCadreOmbre100Arrondi)->Unit(benchmark::kMillisecond);

void BM_PreparerCadreOmbre100Dechire(benchmark::State& etat) {
  // All four sides are listed, so the torn edge is generated around the whole frame.
  preparer(etat, cadre_avec_ombre(Bord{Bord::Dechire{
                     {Cote::haut, Cote::droite, Cote::bas, Cote::gauche}, 30, 2, 7}}));
}
BENCHMARK(BM_PreparerCadreOmbre100Dechire)->Unit(benchmark::kMillisecond);

// The shadow's three box passes alone, over the canvas of the frames above.
void BM_FlouOmbre100(benchmark::State& etat) {
  // The mask is the 4K image plus 100 on each side plus 12, here 4052 × 2372, matching the canvas
  // described above.
  const std::uint32_t l = LARGEUR_4K + 2 * 100 + 12, h = HAUTEUR_4K + 2 * 100 + 12;
  std::vector<std::uint8_t> masque(std::size_t{l} * h, 0), travail(masque.size());
  // Rows and columns from 100 to size − 100 are set to 255, leaving a 100-pixel clear border round
  // an opaque 3852 × 2172 block.
  for (std::uint32_t y = 100; y < h - 100; ++y) {
    std::fill_n(masque.begin() + std::size_t{y} * l + 100, l - 200, 255);
  }
  const RayonsDeFlou r = rayons_de_flou(100);
  for (auto _ : etat) {
    // The same mask buffer is reused without being refilled, so later iterations start from
    // whatever the previous passes left in it.
    for (std::uint32_t rayon : {r.r1, r.r2, r.r3}) flou_de_boite(masque.data(), travail.data(), l, h, rayon);
    benchmark::ClobberMemory();
  }
  // Items are counted as mask pixels per iteration, 4052 × 2372 = 9,611,344, whatever the radii.
  etat.SetItemsProcessed(static_cast<std::int64_t>(etat.iterations()) * l * h);
}
BENCHMARK(BM_FlouOmbre100)->Unit(benchmark::kMillisecond);

// What every render pays once the frame is prepared: an opaque capture, and a translucent one
// whose every pixel is blended.
void poser(benchmark::State& etat, std::uint8_t alpha) {
  // The frame is prepared once, outside the timed loop, so only poser_cadre is measured.
  const Resultat<CadrePrepare> p =
      preparer_cadre(cadre_avec_ombre(Bord{Bord::Arrondi{40}}), LARGEUR_4K, HAUTEUR_4K);
  std::vector<std::uint8_t> octets(std::size_t{LARGEUR_4K} * HAUTEUR_4K * 4, 200);
  // Byte 3 of each 4-byte pixel is alpha: 255 gives the opaque case, 200 forces blending of every
  // pixel.
  for (std::size_t i = 3; i < octets.size(); i += 4) octets[i] = alpha;
  const ImageRvba image = *nouvelle_image(LARGEUR_4K, HAUTEUR_4K, std::move(octets));
  for (auto _ : etat) benchmark::DoNotOptimize(poser_cadre(*p, image));
}
void BM_PoserCadre4KOpaque(benchmark::State& etat) { poser(etat, 255); }
BENCHMARK(BM_PoserCadre4KOpaque)->Unit(benchmark::kMillisecond);
void BM_PoserCadre4KTranslucide(benchmark::State& etat) { poser(etat, 200); }
BENCHMARK(BM_PoserCadre4KTranslucide)->Unit(benchmark::kMillisecond);

// A 1000 × 1000 zone inside a 1920 × 1080 capture of noise.
std::vector<std::uint8_t> capture() {
  // A fixed seed makes every run mask the same noise.
  std::mt19937 alea(3);
  std::vector<std::uint8_t> octets(std::size_t{1920} * 1080 * 4);
  for (std::size_t i = 0; i < octets.size(); i += 4) {
    // One 32-bit draw supplies the three colour bytes from its low three bytes; alpha stays 255.
    const std::uint32_t v = alea();
    octets[i] = static_cast<std::uint8_t>(v);
    octets[i + 1] = static_cast<std::uint8_t>(v >> 8);
    octets[i + 2] = static_cast<std::uint8_t>(v >> 16);
    octets[i + 3] = 255;
  }
  return octets;
}

void masquer(benchmark::State& etat, const GenreMasque& motif,
             std::vector<const ZoneMasque*> suivantes) {
  // The capture is built once, so each iteration masks bytes already masked by the previous one.
  std::vector<std::uint8_t> octets = capture();
  const ZoneMasque zone{ZoneMasque::Rectangle{{300, 40, 1000, 1000}}};
  for (auto _ : etat) {
    appliquer_masque(octets.data(), 1920, 1080, zone, motif, suivantes);
    benchmark::ClobberMemory();
  }
  // Only the 1000 × 1000 zone is counted, 1,000,000 items per iteration, not the whole 1920 × 1080
  // capture.
  etat.SetItemsProcessed(static_cast<std::int64_t>(etat.iterations()) * 1000 * 1000);
}

void BM_Mosaique1000(benchmark::State& etat) {
  masquer(etat, {GenreMasque::Mosaique{{90, 90, 90, 255}, 12, 77}}, {});
}
BENCHMARK(BM_Mosaique1000)->Unit(benchmark::kMillisecond);

void BM_Pixelisation1000(benchmark::State& etat) {
  masquer(etat, {GenreMasque::Pixelisation{12}}, {});
}
BENCHMARK(BM_Pixelisation1000)->Unit(benchmark::kMillisecond);

// With a later opaque ellipse inside the zone: the exclusion grid is built and read.
void BM_Pixelisation1000AvecMasqueSuivant(benchmark::State& etat) {
  // Static storage keeps the ellipse alive while its address sits in the list of later zones; at
  // 500..900 × 300..600 it lies wholly inside the 300..1300 × 40..1040 zone.
  static const ZoneMasque ellipse{ZoneMasque::Ellipse{{500, 300, 400, 300}}};
  masquer(etat, {GenreMasque::Pixelisation{12}}, {&ellipse});
}
BENCHMARK(BM_Pixelisation1000AvecMasqueSuivant)->Unit(benchmark::kMillisecond);

}  // namespace
