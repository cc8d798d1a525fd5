// PNG encoding and decoding of 3840 × 2160 frames: a screen-like one (flat areas, panels, text)
// and a photo-like one (smooth gradients and noise). Our encoder is measured beside plain libpng
// at zlib level 6 with its adaptive choice over all five filters, the usual default.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "image.hpp"
#include "motif.hpp"

namespace {

using coeur::ImageRvba;
using Octets = std::vector<std::uint8_t>;

constexpr std::uint32_t LARGEUR = 3840;
constexpr std::uint32_t HAUTEUR = 2160;

// One SplitMix64 step: a cheap, repeatable stream of pseudo-random values.
std::uint64_t melanger(std::uint64_t x) { return coeur::melanger_64(x + 0x9e3779b97f4a7c15ull); }

struct Toile {
  std::uint32_t l, h;
  Octets px;
  std::uint8_t* at(int x, int y) { return &px[(std::size_t(y) * l + std::size_t(x)) * 4]; }
  void rectangle(int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t v, std::uint8_t b) {
    for (int y = std::max(0, y0); y < std::min<int>(int(h), y1); ++y) {
      for (int x = std::max(0, x0); x < std::min<int>(int(l), x1); ++x) {
        std::uint8_t* q = at(x, y);
        q[0] = r, q[1] = v, q[2] = b, q[3] = 255;
      }
    }
  }
};

// A desktop: title bar, side panel, overlapping windows with title bars and ragged paragraphs of
// anti-aliased glyphs from a small alphabet, icons, a picture and a gradient banner.
ImageRvba image_d_ecran() {
  Toile t{LARGEUR, HAUTEUR, Octets(std::size_t(LARGEUR) * HAUTEUR * 4)};
  const int w = int(LARGEUR), h = int(HAUTEUR);
  t.rectangle(0, 0, w, h, 243, 243, 243);
  t.rectangle(0, 0, w, 40, 32, 32, 36);
  t.rectangle(0, 40, 300, h, 230, 232, 236);
  std::vector<std::uint8_t> alphabet(70 * 84);
  for (int k = 0; k < 70; ++k) {
    const std::uint64_t f = melanger(1000 + k);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 7; ++x) {
        const bool plein = ((x == 1 || x == 5) && ((f >> (y % 8)) & 1)) ||
                           ((y == 2 || y == 6 || y == 10) && ((f >> (16 + x)) & 1)) ||
                           (x == 3 && ((f >> (32 + y)) & 1));
        const bool bord = !plein && (x % 2 == 0) && ((f >> (y % 8)) & 1);
        alphabet[k * 84 + y * 7 + x] =
            plein ? 255 : bord ? std::uint8_t(60 + (f >> (48 + x)) % 80) : 0;
      }
    }
  }
  std::uint64_t g = 1;
  for (int k = 0; k < 14; ++k) {
    g = melanger(g);
    const int x0 = 320 + int(g % std::uint64_t(w - 1200));
    g = melanger(g);
    const int y0 = 60 + int(g % std::uint64_t(h - 700));
    g = melanger(g);
    const int ww = std::min(400 + int(g % 800), w - x0 - 10);
    g = melanger(g);
    const int hh = std::min(200 + int(g % 600), h - y0 - 10);
    t.rectangle(x0 - 1, y0 - 1, x0 + ww + 1, y0 + hh + 1, 200, 200, 205);
    t.rectangle(x0, y0, x0 + ww, y0 + hh, std::uint8_t(250 - k), std::uint8_t(250 - k),
                std::uint8_t(255 - k * 3));
    t.rectangle(x0, y0, x0 + ww, y0 + 28, std::uint8_t(60 + k * 10), 90, 160);
    for (int ly = y0 + 40; ly + 14 < y0 + hh; ly += 20) {
      g = melanger(g);
      if (g % 4 == 0) continue;  // paragraph break
      const int fin = x0 + 10 + (ww - 30) * int(30 + (g >> 8) % 71) / 100;
      int x = x0 + 10;
      while (x < fin) {
        g = melanger(g);
        const int mot = 2 + int(g % 9);
        for (int n = 0; n < mot && x < fin; ++n, x += 8) {
          g = melanger(g);
          const std::uint8_t* glyphe = &alphabet[(g % 70) * 84];
          for (int y = 0; y < 12; ++y) {
            for (int xx = 0; xx < 7; ++xx) {
              const int couverture = glyphe[y * 7 + xx];
              std::uint8_t* q = t.at(x + xx, ly + y);
              for (int c = 0; c < 3; ++c) q[c] = std::uint8_t(q[c] - (q[c] - 20) * couverture / 255);
            }
          }
        }
        x += 6;
      }
    }
  }
  for (int k = 0; k < 40; ++k) {
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        std::uint8_t* q = t.at(20 + x, 60 + k * 48 + y);
        q[0] = std::uint8_t(40 + x * 6), q[1] = std::uint8_t(80 + y * 4 + k), q[2] = std::uint8_t(200 - x * 2);
      }
    }
  }
  std::uint64_t b = 99;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      b = melanger(b);
      std::uint8_t* q = t.at(1600 + x, 500 + y);
      q[0] = std::uint8_t(100 + y / 3 + (b & 1)), q[1] = std::uint8_t(60 + x / 4),
      q[2] = std::uint8_t(90 + ((x * y) >> 12));
    }
  }
  for (int y = h - 200; y < h - 40; ++y) {
    for (int x = 320; x < w - 20; ++x) {
      std::uint8_t* q = t.at(x, y);
      q[0] = std::uint8_t(200 + (x * 40) / w), q[1] = std::uint8_t(210 + (y % 20)), q[2] = 235;
    }
  }
  return *coeur::nouvelle_image(LARGEUR, HAUTEUR, std::move(t.px));
}

// Smooth colour fields with ±8 of noise on every component.
ImageRvba image_de_photo() {
  Octets px(std::size_t(LARGEUR) * HAUTEUR * 4);
  std::uint64_t g = 7;
  auto octet = [](double d) { return std::uint8_t(std::lround(std::clamp(d, 0.0, 255.0))); };
  for (std::uint32_t y = 0; y < HAUTEUR; ++y) {
    for (std::uint32_t x = 0; x < LARGEUR; ++x) {
      g = melanger(g);
      const double fx = double(x) / LARGEUR, fy = double(y) / HAUTEUR;
      const double r = 120 + 80 * std::sin(fx * 6.1 + fy * 2.3) + 30 * std::cos(fy * 9.0);
      const double v = 110 + 70 * std::sin(fy * 4.7 - fx * 1.9) + 20 * std::sin(fx * 17.0);
      const double b = 100 + 60 * std::cos(fx * 3.3 + fy * 5.1);
      std::uint8_t* q = &px[(std::size_t(y) * LARGEUR + x) * 4];
      q[0] = octet(r + int(g & 15) - 8);
      q[1] = octet(v + int((g >> 8) & 15) - 8);
      q[2] = octet(b + int((g >> 16) & 15) - 8);
      q[3] = 255;
    }
  }
  return *coeur::nouvelle_image(LARGEUR, HAUTEUR, std::move(px));
}

const ImageRvba& ecran() {
  static const ImageRvba image = image_d_ecran();
  return image;
}

const ImageRvba& photo() {
  static const ImageRvba image = image_de_photo();
  return image;
}

void ajouter(png_structp png, png_bytep d, std::size_t n) {
  auto* o = static_cast<Octets*>(png_get_io_ptr(png));
  o->insert(o->end(), d, d + n);
}
void sans_vidage(png_structp) {}

// Plain libpng with a given zlib level and filter set (-1: libpng's defaults).
void encoder_libpng(const ImageRvba* image, int niveau, int filtres, Octets* sortie) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, sortie, ajouter, sans_vidage);
  png_set_IHDR(png, info, image->largeur, image->hauteur, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (niveau >= 0) png_set_compression_level(png, niveau);
  if (filtres >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, filtres);
  png_write_info(png, info);
  const std::size_t pas = std::size_t(image->largeur) * 4;
  for (std::uint32_t y = 0; y < image->hauteur; ++y) png_write_row(png, &image->pixels[y * pas]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

void compter(benchmark::State& etat, const ImageRvba& image, std::size_t octets) {
  etat.counters["octets"] = double(octets);
  etat.counters["rapport"] = double(image.pixels.size()) / double(octets);
  etat.SetBytesProcessed(std::int64_t(etat.iterations()) * std::int64_t(image.pixels.size()));
}

void BM_encoder_png(benchmark::State& etat, const ImageRvba& (*image)()) {
  const ImageRvba& im = image();
  std::size_t octets = 0;
  for (auto _ : etat) {
    auto png = coeur::encoder_png(im);
    if (!png) std::abort();
    octets = png->size();
    benchmark::DoNotOptimize(png->data());
  }
  compter(etat, im, octets);
}

void BM_libpng(benchmark::State& etat, const ImageRvba& (*image)(), int niveau, int filtres) {
  const ImageRvba& im = image();
  std::size_t octets = 0;
  for (auto _ : etat) {
    Octets png;
    encoder_libpng(&im, niveau, filtres, &png);
    octets = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  compter(etat, im, octets);
}

void BM_decoder_png(benchmark::State& etat, const ImageRvba& (*image)(), int niveau) {
  const ImageRvba& im = image();
  Octets png;
  if (niveau < 0) {
    png = *coeur::encoder_png(im);
  } else {
    encoder_libpng(&im, niveau, -1, &png);
  }
  for (auto _ : etat) {
    auto r = coeur::decoder_png(png);
    if (!r) std::abort();
    benchmark::DoNotOptimize(r->image.pixels.data());
  }
  compter(etat, im, png.size());
}

constexpr int QUATRE_FILTRES = PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_PAETH;

}  // namespace

BENCHMARK_CAPTURE(BM_encoder_png, ecran, ecran)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libpng, ecran_niveau6_cinq_filtres, ecran, 6, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libpng, ecran_niveau1_cinq_filtres, ecran, 1, PNG_ALL_FILTERS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libpng, ecran_niveau1_quatre_filtres, ecran, 1, QUATRE_FILTRES)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libpng, ecran_niveau1_sub_up, ecran, 1, PNG_FILTER_SUB | PNG_FILTER_UP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encoder_png, photo, photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libpng, photo_niveau6_cinq_filtres, photo, 6, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libpng, photo_niveau1_cinq_filtres, photo, 1, PNG_ALL_FILTERS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decoder_png, ecran_le_notre, ecran, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decoder_png, ecran_niveau6, ecran, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decoder_png, photo_le_notre, photo, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decoder_png, photo_niveau6, photo, 6)->Unit(benchmark::kMillisecond);
