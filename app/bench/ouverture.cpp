// Opening a plain 4K PNG in the editor (charger_capture: the file read, its neighbouring documents
// looked for, the image decoded and its new document made), what the user waits for before the
// capture shows. Measured in the same rounds beside the path that decoded the image twice, once
// for the new document and once for the original (nouveau_document, then original_depuis_octets):
// "deux_decodages_ms" is that path's time and "rapport" how many times longer it takes.
// Also the opening of a large capture (7680 × 4320, written by libpng at zlib level 6 as other
// tools write it), read and decoded as it comes, beside a plain libpng decode of the same file:
// "libpng_ms" is that decode's time and "rapport" how many times longer the opening takes.
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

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

// The opening of `chemin` timed, and in the same rounds, outside the benchmark's time, `reference`
// on the same file, whose mean time goes in the counter `compteur` (milliseconds): the two totals.
template <class Reference>
std::pair<double, double> ouvrir_a_cote_de(benchmark::State& etat, const std::filesystem::path& chemin,
                                           Reference reference, const char* compteur) {
  using Horloge = std::chrono::steady_clock;
  Horloge::duration ouverture{}, autre{};
  for (auto _ : etat) {
    const auto t0 = Horloge::now();
    exiger(charger_capture(chemin).has_value());
    const auto t1 = Horloge::now();
    etat.PauseTiming();
    exiger(reference(chemin));
    autre += Horloge::now() - t1;
    ouverture += t1 - t0;
    etat.ResumeTiming();
  }
  const std::chrono::duration<double, std::milli> ms_ouverture = ouverture, ms_autre = autre;
  etat.counters[compteur] = ms_autre.count() / static_cast<double>(etat.iterations());
  return {ms_ouverture.count(), ms_autre.count()};
}

void image_simple(benchmark::State& etat) {
  const banc::Dossier dossier("kestrani-banc-ouverture");
  const std::filesystem::path chemin = dossier.chemin / "bureau.png";
  exiger(ecrire_fichier_atomique(chemin, *coeur::encoder_png(banc::ecran_de_bureau())).has_value());
  const auto [ouverture, reference] = ouvrir_a_cote_de(etat, chemin, deux_decodages, "deux_decodages_ms");
  etat.counters["rapport"] = reference / ouverture;
}

// The file decoded by libpng alone into an RGBA buffer, as a plain viewer does.
bool decoder_avec_libpng(const std::filesystem::path& chemin) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, chemin.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  const bool lue = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return lue;
}

void grande_image(benchmark::State& etat) {
  const banc::Dossier dossier("kestrani-banc-ouverture-8k");
  const std::filesystem::path chemin = dossier.chemin / "bureau.png";
  {
    const coeur::ImageRvba bureau = banc::bureau_de_taille(7680, 4320);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = bureau.largeur;
    image.height = bureau.hauteur;
    image.format = PNG_FORMAT_RGBA;
    exiger(png_image_write_to_file(&image, chemin.c_str(), 0, bureau.pixels.data(), 0, nullptr) != 0);
  }
  const auto [ouverture, reference] = ouvrir_a_cote_de(etat, chemin, decoder_avec_libpng, "libpng_ms");
  etat.counters["rapport"] = ouverture / reference;
}

}  // namespace

BENCHMARK(grande_image)->Name("ouverture/grande_image_8k")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(image_simple)->Name("ouverture/image_simple_4k")->Unit(benchmark::kMillisecond)->UseRealTime();
