// Opening a plain 4K PNG in the editor (charger_capture: the file read, its neighbouring documents
// looked for, the image decoded and its new document made), what the user waits for before the
// capture shows. Measured in the same rounds beside the path that decoded the image twice, once
// for the new document and once for the original (nouveau_document, then original_depuis_octets):
// "deux_decodages_ms" is that path's time and "rapport" how many times longer it takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bureau.hpp"
#include "document.hpp"
#include "editeur/ouverture.hpp"
#include "ecriture_atomique.hpp"
#include "image.hpp"
#include "plateforme/fichiers.hpp"
#include "rendu.hpp"

using namespace kestrani;

namespace {

void exiger(bool ok) {
  if (!ok) std::abort();
}

bool deux_decodages(const std::filesystem::path& chemin) {
  auto octets = plateforme::lire_fichier(chemin);
  if (!octets) return false;
  (void)coeur::empreinte_sha256(*octets);  // for the neighbouring documents
  auto nouveau = coeur::nouveau_document("bureau.png", *octets);
  return nouveau && coeur::original_depuis_octets(nouveau->first.origine, *octets).has_value();
}

void image_simple(benchmark::State& etat) {
  const banc::Dossier dossier("kestrani-banc-ouverture");
  const std::filesystem::path chemin = dossier.chemin / "bureau.png";
  exiger(ecrire_fichier_atomique(chemin, *coeur::encoder_png(banc::ecran_de_bureau())).has_value());
  using Horloge = std::chrono::steady_clock;
  Horloge::duration ouverture{}, reference{};
  for (auto _ : etat) {
    const auto t0 = Horloge::now();
    exiger(charger_capture(chemin).has_value());
    const auto t1 = Horloge::now();
    etat.PauseTiming();
    exiger(deux_decodages(chemin));
    reference += Horloge::now() - t1;
    ouverture += t1 - t0;
    etat.ResumeTiming();
  }
  const double tours = static_cast<double>(etat.iterations());
  etat.counters["deux_decodages_ms"] = std::chrono::duration<double, std::milli>(reference).count() / tours;
  etat.counters["rapport"] = std::chrono::duration<double>(reference) / std::chrono::duration<double>(ouverture);
}

}  // namespace

BENCHMARK(image_simple)->Name("ouverture/image_simple_4k")->Unit(benchmark::kMillisecond)->UseRealTime();
