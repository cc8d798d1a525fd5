// Mask zone walk and document reading at sizes the editor meets.
#include "document.hpp"

#include <benchmark/benchmark.h>

#include <random>

#include "masque.hpp"

using namespace coeur;

namespace {

// A self-crossing contour: vertices thrown at random over the whole image.
ZoneMasque contour_aleatoire(std::size_t n, std::uint32_t largeur, std::uint32_t hauteur) {
  // The fixed seed gives the same contour on every run, so timings compare across builds.
  std::mt19937 gen(42);
  // uniform_int_distribution bounds are inclusive, so vertices can fall exactly on the right or
  // bottom edge as well as inside.
  std::uniform_int_distribution<std::uint32_t> x(0, largeur), y(0, hauteur);
  ZoneMasque::Contour c;
  c.sommets.resize(n);
  for (PointPx& p : c.sommets) p = {x(gen), y(gen)};
  return ZoneMasque{std::move(c)};
}

void BM_ParcourirPlagesContour10000(benchmark::State& etat) {
  // With 10,000 random vertices the edges cross many times, making the scanline walk far heavier
  // than for a simple shape.
  const ZoneMasque zone = contour_aleatoire(10000, 3840, 2160);
  std::uint64_t pixels = 0;
  for (auto _ : etat) {
    // Resetting each iteration leaves the counter below reporting the pixels of one walk, not a
    // total over all iterations.
    pixels = 0;
    // Each span covers the half-open columns debut to fin, so fin − debut is its pixel count.
    parcourir_plages(zone, 3840, 2160, [&](const Plage& p) { pixels += p.fin - p.debut; });
    benchmark::DoNotOptimize(pixels);
  }
  etat.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_ParcourirPlagesContour10000)->Unit(benchmark::kMillisecond);

void BM_ZoneCouvreUnPixelContour10000(benchmark::State& etat) {
  const ZoneMasque zone = contour_aleatoire(10000, 3840, 2160);
  // The whole zone test sits in the loop, so a quick return on an early covered pixel shows up
  // directly in the timing.
  for (auto _ : etat) benchmark::DoNotOptimize(zone_couvre_un_pixel(zone, 3840, 2160));
}
BENCHMARK(BM_ZoneCouvreUnPixelContour10000)->Unit(benchmark::kMicrosecond);

void BM_ParcourirPlagesEllipse4K(benchmark::State& etat) {
  // The ellipse fills the whole image, giving the largest span count a 4K ellipse can produce.
  const ZoneMasque zone{ZoneMasque::Ellipse{RectPx{0, 0, 3840, 2160}}};
  for (auto _ : etat) {
    std::uint64_t pixels = 0;
    parcourir_plages(zone, 3840, 2160, [&](const Plage& p) { pixels += p.fin - p.debut; });
    benchmark::DoNotOptimize(pixels);
  }
}
BENCHMARK(BM_ParcourirPlagesEllipse4K)->Unit(benchmark::kMicrosecond);

// A busy capture: pencil strokes carry most of the bytes, with texts, badges, masks and a frame.
Document document_de_6_mo() {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> x(0, 3840), y(0, 2160);
  Document d;
  d.format = "kestrani/document";
  d.origine =
      Origine{"2026-11/2026-11-19 14-02-11 Navigateur.png", std::string(64, 'a'), 3840, 2160};
  d.provenance = Provenance{"2026-11-19T14:02:11+01:00", "Navigateur", "Une page"};
  const Trace trace{Couleur{230, 40, 40, 255}, 4};
  // 190 rounds of four annotations give 760 in all; the 190 pencil strokes of 500 points each,
  // 95,000 points, make up most of the written text.
  for (int i = 0; i < 190; ++i) {
    Annotation::Crayon c{{}, trace};
    for (int k = 0; k < 500; ++k) c.points.push_back(Point{x(gen), y(gen)});
    d.annotations.push_back(Annotation{std::move(c)});
    d.annotations.push_back(
        Annotation{Annotation::Texte{Point{x(gen), y(gen)}, "Cliquer ici, puis valider", 24,
                                     Couleur{}, Graisse::grasse, trace}});
    d.annotations.push_back(
        Annotation{Annotation::Etape{static_cast<std::uint32_t>(i + 1), Point{x(gen), y(gen)}, 32,
                                     FormeEtape::cercle, Couleur{0, 90, 200, 255}}});
    // The rectangle's first coordinate is i, so each of the 190 masks sits at a different place.
    d.annotations.push_back(Annotation{Annotation::Masque{
        ZoneMasque{ZoneMasque::Rectangle{RectPx{static_cast<std::uint32_t>(i), 100, 300, 40}}},
        GenreMasque{GenreMasque::Pixelisation{8}}}});
  }
  Cadre cadre;
  cadre.bord = Bord{Bord::Arrondi{16}};
  cadre.marge = 24;
  d.cadre = cadre;
  return d;
}

void BM_LireDocument6Mo(benchmark::State& etat) {
  // The document is serialised once, so the loop times reading alone.
  const std::string texte = ecrire_document(document_de_6_mo());
  for (auto _ : etat) {
    auto d = lire_document(texte);  // reads twice, then validates
    // A failed read marks the benchmark with the formatted error instead of timing the failure
    // path unnoticed.
    if (!d) etat.SkipWithError(afficher_erreur(d.error()).c_str());
    benchmark::DoNotOptimize(d);
  }
  // Bytes processed give a throughput figure; the counter below records the text size that figure
  // rests on.
  etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * texte.size()));
  etat.counters["octets"] = static_cast<double>(texte.size());
}
BENCHMARK(BM_LireDocument6Mo)->Unit(benchmark::kMillisecond);

void BM_ValiderDocument6Mo(benchmark::State& etat) {
  const Document d = document_de_6_mo();
  // Validation runs on the in-memory document, with no text parsing, so its cost can be told apart
  // from lire_document's.
  for (auto _ : etat) benchmark::DoNotOptimize(valider_document(d));
}
BENCHMARK(BM_ValiderDocument6Mo)->Unit(benchmark::kMillisecond);

void BM_EcrireDocument6Mo(benchmark::State& etat) {
  const Document d = document_de_6_mo();
  // Only serialisation is timed; building the document stays outside the loop.
  for (auto _ : etat) benchmark::DoNotOptimize(ecrire_document(d));
}
BENCHMARK(BM_EcrireDocument6Mo)->Unit(benchmark::kMillisecond);

}  // namespace
