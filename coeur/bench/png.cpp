// PNG encoding and decoding of 3840 × 2160 screens of four kinds (a text-heavy document, a
// sparse interface with flat areas, a photo, a dense desktop). Our encoder, on 1, 2, 4 and all
// threads, is measured in the same run as libpng at zlib level 6 with its adaptive choice over
// all five filters, what screenshot tools usually write, and as our previous encoder (libpng at
// zlib level 1, each row Up when it repeats the one above and Sub otherwise). Its counters give
// the ratios to libpng's time ("acceleration") and bytes ("octets_sur_libpng6").
#include <benchmark/benchmark.h>
#include <png.h>
#include <sched.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "ecrans.hpp"
#include "image.hpp"
#include "parallelisme.hpp"

namespace {

using coeur::ImageRvba;
using Octets = std::vector<std::uint8_t>;

struct Contenu {
  const char* nom;
  ImageRvba (*dessiner)();
};

const Contenu CONTENUS[] = {
    {"texte", ecrans::document_texte},
    {"interface", ecrans::interface_clairsemee},
    {"photo", ecrans::image_de_photo},
    {"ecran", ecrans::image_d_ecran},
};

const ImageRvba& image(const Contenu& c) {
  static std::map<std::string, ImageRvba> images;
  auto it = images.find(c.nom);
  if (it == images.end()) it = images.emplace(c.nom, c.dessiner()).first;
  return it->second;
}

// The bench's own threads: each batch starts fils − 1 threads that share the task numbers with
// the caller. Starting them costs tens of microseconds, little beside an encoding.
class FilsDuBanc final : public coeur::Parallelisme {
 public:
  explicit FilsDuBanc(unsigned fils) : fils_(fils) {}
  void executer(std::size_t nombre, coeur::TacheNumerotee tache) override {
    std::atomic<std::size_t> suivant{0};
    auto vider = [&] {
      for (std::size_t i; (i = suivant.fetch_add(1)) < nombre;) tache(i);
    };
    std::vector<std::thread> aides;
    for (unsigned k = 1; k < fils_ && k < nombre; ++k) aides.emplace_back(vider);
    vider();
    for (auto& t : aides) t.join();
  }

 private:
  unsigned fils_;
};

unsigned tous_les_fils() {
  cpu_set_t masque;
  if (sched_getaffinity(0, sizeof masque, &masque) == 0) return unsigned(CPU_COUNT(&masque));
  return std::max(2u, std::thread::hardware_concurrency());
}

void ajouter(png_structp png, png_bytep d, std::size_t n) {
  auto* o = static_cast<Octets*>(png_get_io_ptr(png));
  o->insert(o->end(), d, d + n);
}
void sans_vidage(png_structp) {}

// Plain libpng at a zlib level; `sub_ou_up`: each row Up when it repeats the one above, else
// Sub, else libpng's own adaptive choice over all five filters.
void encoder_libpng(const ImageRvba* image, int niveau, bool sub_ou_up, Octets* sortie) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, sortie, ajouter, sans_vidage);
  png_set_IHDR(png, info, image->largeur, image->hauteur, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, niveau);
  if (sub_ou_up) {
    png_set_compression_buffer_size(png, std::size_t{1} << 20);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
  }
  png_write_info(png, info);
  const std::size_t pas = std::size_t(image->largeur) * 4;
  for (std::uint32_t y = 0; y < image->hauteur; ++y) {
    const std::uint8_t* rangee = &image->pixels[y * pas];
    if (sub_ou_up && y > 0) {
      const bool repetee = std::memcmp(rangee, rangee - pas, pas) == 0;
      png_set_filter(png, PNG_FILTER_TYPE_BASE, repetee ? PNG_FILTER_UP : PNG_FILTER_SUB);
    }
    png_write_row(png, rangee);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

// libpng level 6's time per encoding and bytes, by content, for the ratios.
struct Reference {
  double secondes = 0;
  double octets = 0;
};
std::map<std::string, Reference> references;

void compter(benchmark::State& etat, const Contenu& c, std::size_t octets) {
  const ImageRvba& im = image(c);
  etat.counters["octets"] = double(octets);
  etat.SetBytesProcessed(std::int64_t(etat.iterations()) * std::int64_t(im.pixels.size()));
}

void rapporter(benchmark::State& etat, const Contenu& c, double secondes, std::size_t octets) {
  const auto it = references.find(c.nom);
  if (it == references.end()) return;
  etat.counters["acceleration"] = it->second.secondes / secondes;
  etat.counters["octets_sur_libpng6"] = double(octets) / it->second.octets;
}

template <class Encoder>
void mesurer(benchmark::State& etat, const Contenu& c, Encoder encoder, bool reference) {
  const ImageRvba& im = image(c);
  std::size_t octets = 0;
  double secondes = 0;
  for (auto _ : etat) {
    const auto debut = std::chrono::steady_clock::now();
    octets = encoder(im);
    secondes += std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
  }
  secondes /= double(etat.iterations());
  compter(etat, c, octets);
  if (reference) {
    references[c.nom] = {secondes, double(octets)};
  } else {
    rapporter(etat, c, secondes, octets);
  }
}

void BM_libpng_niveau6(benchmark::State& etat, const Contenu& c) {
  mesurer(etat, c, [](const ImageRvba& im) {
    Octets png;
    encoder_libpng(&im, 6, false, &png);
    return png.size();
  }, true);
}

void BM_ancien_encodeur(benchmark::State& etat, const Contenu& c) {
  mesurer(etat, c, [](const ImageRvba& im) {
    Octets png;
    encoder_libpng(&im, 1, true, &png);
    return png.size();
  }, false);
}

void BM_encoder_png(benchmark::State& etat, const Contenu& c) {
  FilsDuBanc fils(unsigned(etat.range(0)));
  mesurer(etat, c, [&](const ImageRvba& im) {
    auto png = coeur::encoder_png(im, fils);
    if (!png) std::abort();
    benchmark::DoNotOptimize(png->data());
    return png->size();
  }, false);
}

void BM_decoder_png(benchmark::State& etat, const Contenu& c) {
  const ImageRvba& im = image(c);
  const Octets png = *coeur::encoder_png(im);
  for (auto _ : etat) {
    auto r = coeur::decoder_png(png);
    if (!r) std::abort();
    benchmark::DoNotOptimize(r->image.pixels.data());
  }
  compter(etat, c, png.size());
}

const int enregistres = [] {
  std::vector<unsigned> fils = {1, 2, 4};
  if (tous_les_fils() > 4) fils.push_back(tous_les_fils());
  for (const Contenu& c : CONTENUS) {
    const std::string nom = c.nom;
    benchmark::RegisterBenchmark(("BM_libpng_niveau6/" + nom).c_str(), BM_libpng_niveau6, c)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("BM_ancien_encodeur/" + nom).c_str(), BM_ancien_encodeur, c)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    auto* b = benchmark::RegisterBenchmark(("BM_encoder_png/" + nom).c_str(), BM_encoder_png, c)
                  ->Unit(benchmark::kMillisecond)->UseRealTime()->ArgName("fils");
    for (unsigned f : fils) b->Arg(f);
    benchmark::RegisterBenchmark(("BM_decoder_png/" + nom).c_str(), BM_decoder_png, c)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace
