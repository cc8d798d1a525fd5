// The first screen of a library view: a library of 1,000 captures of 3840 × 2160 read back, then
// the thumbnails of its first 30 cards made by the view's pool, from the first request to the last
// thumbnail taken in. Then what one thumbnail costs, step by step (reading the file, decoding the
// PNG, the box reduction beside stb_image_resize's triangle filter, handing the pixels to the
// toolkit; the upload to the GPU is banc_apercus's, which needs a display).
#include <benchmark/benchmark.h>

#define STBIR_ASSERT(x) static_cast<void>(sizeof(x))
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bibliotheque/apercus.hpp"
#include "bibliotheque/classement.hpp"
#include "bibliotheque/lecture.hpp"
#include "boite/noyau.hpp"
#include "bureau.hpp"
#include "document.hpp"
#include "plateforme/fichiers.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t CAPTURES = 1000;
constexpr std::uint32_t DIFFERENTES = 30;  // distinct screens; the other captures share their bytes
constexpr std::size_t PREMIER_ECRAN = 30;
constexpr boite::IdFenetre VUE = boite::Id::de("banc-apercus");

// 1,000 captures, one a minute, each with its original, document and visible image. Any 30 in a
// row are 30 different screens; files of the same screen are hard links to one copy.
struct GrandeBibliotheque {
  banc::Dossier dossier{"kestrani-banc-apercus"};
  LectureBibliotheque lecture;

  GrandeBibliotheque() {
    struct Ecran {
      std::vector<std::uint8_t> png;
      coeur::Document document;
      fs::path image, original;
    };
    std::vector<Ecran> ecrans(DIFFERENTES);
    for (std::uint32_t i = 0; i < CAPTURES; ++i) {
      const coeur::Horodatage quand = *coeur::horodatage(2025, 3 - i / 700, 1 + i / 60 / 24 % 28, i / 60 % 24, i % 60, 0);
      const coeur::NomDeCapture nom = coeur::nom_de_capture(quand, "Firefox", 1);
      const fs::path image = chemin_dans(dossier.chemin, coeur::chemin_image(nom));
      const fs::path original = chemin_dans(dossier.chemin, coeur::chemin_original(nom));
      const fs::path document = chemin_dans(dossier.chemin, coeur::chemin_document(nom));
      fs::create_directories(image.parent_path());
      fs::create_directories(original.parent_path());
      Ecran& e = ecrans[i % DIFFERENTES];
      if (e.png.empty()) {
        e.png = *coeur::encoder_png(banc::ecran_de_bureau(11 + i));
        e.document = coeur::nouveau_document(coeur::fichier_png(nom), e.png)->first;
        std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(e.png.data()), std::streamsize(e.png.size()));
        fs::create_hard_link(image, original);
        e.image = image;
      } else {
        fs::create_hard_link(e.image, image);
        fs::create_hard_link(e.image, original);
      }
      coeur::Document d = e.document;
      d.origine.fichier = coeur::fichier_png(nom);
      d.provenance = coeur::Provenance{"2025-03-01T09:00:00+01:00", "Firefox", "Kestrani — Mozilla Firefox"};
      std::ofstream(document, std::ios::binary) << coeur::ecrire_document(d);
    }
    lecture = lire_bibliotheque(dossier.chemin);
    if (lecture.visibles.size() != CAPTURES) std::abort();
  }

  std::vector<const EntreeBibliotheque*> premier_ecran() const {
    std::vector<const EntreeBibliotheque*> v;
    for (std::size_t i = 0; i < PREMIER_ECRAN; ++i) v.push_back(&lecture.visibles[i]);
    return v;
  }
};

const GrandeBibliotheque& bibliotheque() {
  static const GrandeBibliotheque b;
  return b;
}

void BM_lire_la_bibliotheque_de_1000(benchmark::State& etat) {
  const fs::path& racine = bibliotheque().dossier.chemin;
  for (auto _ : etat) benchmark::DoNotOptimize(lire_bibliotheque(racine));
}
BENCHMARK(BM_lire_la_bibliotheque_de_1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh pool for each run, as a newly opened window has; its workers as many as on this machine
// (at most 3). The files are in the page cache.
void BM_trente_premiers_apercus(benchmark::State& etat) {
  const auto cartes = bibliotheque().premier_ecran();
  auto noyau = std::make_shared<boite::detail::Noyau>();
  boite::Contexte ctx(noyau);
  for (auto _ : etat) {
    Apercus apercus = demarrer_apercus(ctx, VUE);
    std::size_t prets = 0;
    while (prets < cartes.size()) {
      recevoir_apercus(apercus);
      prets = 0;
      for (const EntreeBibliotheque* e : cartes) {
        prets += std::holds_alternative<EtatApercu::Pret>(demander_apercu(apercus, e->fichier_image, *e->estampille).etat);
      }
      if (prets < cartes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    etat.PauseTiming();
    std::lock_guard l(noyau->textures->m);
    noyau->textures->a_charger.clear();
    etat.ResumeTiming();
  }
  etat.counters["ouvriers"] = double(nombre_d_ouvriers_apercus());
}
BENCHMARK(BM_trente_premiers_apercus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// ---- One thumbnail, step by step, on one thread ----

const std::vector<std::uint8_t>& octets(std::size_t i) {
  static const std::vector<std::vector<std::uint8_t>> tous = [] {
    std::vector<std::vector<std::uint8_t>> v;
    for (const EntreeBibliotheque* e : bibliotheque().premier_ecran()) v.push_back(*plateforme::lire_fichier(e->fichier_image));
    return v;
  }();
  return tous[i % tous.size()];
}

const coeur::ImageRvba& decodee(std::size_t i) {
  static const std::vector<coeur::ImageRvba> toutes = [] {
    std::vector<coeur::ImageRvba> v;
    for (std::size_t k = 0; k < 4; ++k) v.push_back(coeur::decoder_png(octets(k))->image);
    return v;
  }();
  return toutes[i % toutes.size()];
}

void BM_apercu_lire_le_fichier(benchmark::State& etat) {
  const auto cartes = bibliotheque().premier_ecran();
  std::size_t i = 0;
  for (auto _ : etat) benchmark::DoNotOptimize(plateforme::lire_fichier(cartes[i++ % cartes.size()]->fichier_image));
  etat.counters["octets"] = double(octets(0).size());
}
BENCHMARK(BM_apercu_lire_le_fichier)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_apercu_decoder_png(benchmark::State& etat) {
  octets(0);
  std::size_t i = 0;
  for (auto _ : etat) benchmark::DoNotOptimize(coeur::decoder_png(octets(i++)));
}
BENCHMARK(BM_apercu_decoder_png)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_apercu_reduire_image(benchmark::State& etat) {
  decodee(0);
  std::size_t i = 0;
  for (auto _ : etat) benchmark::DoNotOptimize(reduire_image(decodee(i++), LARGEUR_APERCU, HAUTEUR_APERCU));
}
BENCHMARK(BM_apercu_reduire_image)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resampler the program uses for watermark logos, its triangle filter weighting colours by
// alpha, to the same size.
void BM_apercu_stb_image_resize(benchmark::State& etat) {
  decodee(0);
  std::size_t i = 0;
  std::vector<std::uint8_t> sortie(std::size_t(344) * 194 * 4);
  for (auto _ : etat) {
    const coeur::ImageRvba& image = decodee(i++);
    stbir_resize_uint8_generic(image.pixels.data(), int(image.largeur), int(image.hauteur), 0, sortie.data(), 344, 194, 0,
                               4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
    benchmark::DoNotOptimize(sortie.data());
  }
}
BENCHMARK(BM_apercu_stb_image_resize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_apercu_creer_texture(benchmark::State& etat) {
  auto noyau = std::make_shared<boite::detail::Noyau>();
  boite::Contexte ctx(noyau);
  const coeur::ImageRvba petite = reduire_image(decodee(0), LARGEUR_APERCU, HAUTEUR_APERCU);
  for (auto _ : etat) {
    benchmark::DoNotOptimize(ctx.creer_texture("apercu", petite.largeur, petite.hauteur, petite.pixels, boite::Filtrage::Lineaire));
    std::lock_guard l(noyau->textures->m);
    noyau->textures->a_charger.clear();
  }
}
BENCHMARK(BM_apercu_creer_texture)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
