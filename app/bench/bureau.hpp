// What the program's benchmarks work on: 4K screen captures that look like a real desktop, larger
// captures made of them, and temporary folders removed at exit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "image.hpp"
#include "motif.hpp"

namespace banc {

inline constexpr std::uint32_t LARGEUR_ECRAN = 3840;
inline constexpr std::uint32_t HAUTEUR_ECRAN = 2160;

// A desktop as screens show it: a wallpaper gradient, a task bar, windows with title bars and
// lines of small dark glyphs on light backgrounds, a few coloured buttons and one photo. Each
// number given places the windows and their text differently.
inline coeur::ImageRvba ecran_de_bureau(std::uint64_t graine = 11) {
  constexpr std::uint32_t L = LARGEUR_ECRAN, H = HAUTEUR_ECRAN;
  auto alea = [](std::uint64_t& etat) { return coeur::melanger_64(++etat); };
  std::vector<std::uint8_t> px(std::size_t(L) * H * 4);
  auto poser = [&](std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t v, std::uint8_t b) {
    std::uint8_t* p = &px[(std::size_t(y) * L + x) * 4];
    p[0] = r, p[1] = v, p[2] = b, p[3] = 255;
  };
  auto pave = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint8_t r,
                  std::uint8_t v, std::uint8_t b) {
    for (std::uint32_t y = y0; y < std::min(y1, H); ++y) {
      for (std::uint32_t x = x0; x < std::min(x1, L); ++x) poser(x, y, r, v, b);
    }
  };
  for (std::uint32_t y = 0; y < H; ++y) {
    for (std::uint32_t x = 0; x < L; ++x) {
      poser(x, y, std::uint8_t(30 + y * 60 / H), std::uint8_t(60 + x * 50 / L), std::uint8_t(110 + y * 40 / H));
    }
  }
  pave(0, H - 64, L, H, 32, 34, 40);
  std::uint64_t h = graine;
  for (int f = 0; f < 6; ++f) {
    const std::uint32_t x0 = 80 + std::uint32_t(alea(h) % 1600), y0 = 60 + std::uint32_t(alea(h) % 700);
    const std::uint32_t x1 = x0 + 1200 + std::uint32_t(alea(h) % 800), y1 = y0 + 700 + std::uint32_t(alea(h) % 500);
    pave(x0, y0, x1, y1, 250, 250, 252);
    pave(x0, y0, x1, y0 + 44, 235, 236, 240);
    for (std::uint32_t b = 0; b < 4; ++b) pave(x0 + 20 + b * 130, y0 + 60, x0 + 130 + b * 130, y0 + 96, 0, 103, 192);
    // Lines of text: 9 × 16 glyph cells with a stroke pattern of their own and soft edges.
    for (std::uint32_t y = y0 + 120; y + 16 < std::min(y1, H - 64); y += 26) {
      const std::uint32_t fin = x0 + 40 + std::uint32_t(alea(h) % (x1 - x0 - 80));
      for (std::uint32_t x = x0 + 24; x + 9 < std::min(fin, L); x += 10) {
        const std::uint64_t g = alea(h);
        if (g % 7 == 0) continue;  // a space
        for (std::uint32_t dy = 2; dy < 14; ++dy) {
          for (std::uint32_t dx = 1; dx < 8; ++dx) {
            if ((g >> ((dy * 7 + dx) % 61)) & 1) {
              const std::uint8_t c = ((g >> dy) & 3) == 0 ? 120 : 28;
              poser(x + dx, y + dy, c, c, std::uint8_t(c + 8));
            }
          }
        }
      }
    }
  }
  std::uint64_t b = 5;
  for (std::uint32_t y = 1200; y < 1800; ++y) {
    for (std::uint32_t x = 2600; x < 3500; ++x) {
      const std::uint64_t n = alea(b);
      poser(x, y, std::uint8_t(90 + (x - 2600) / 8 + (n & 7)), std::uint8_t(120 + (y - 1200) / 6 + ((n >> 3) & 7)),
            std::uint8_t(70 + ((n >> 6) & 15)));
    }
  }
  return *coeur::nouvelle_image(L, H, std::move(px));
}

// A larger capture made of such screens side by side, as several monitors or a long scroll give
// one: each screen drawn with its own number, those of the last column and row cut to the size.
inline coeur::ImageRvba bureau_de_taille(std::uint32_t largeur, std::uint32_t hauteur) {
  std::vector<std::uint8_t> px(std::size_t(largeur) * hauteur * 4);
  std::uint64_t graine = 11;
  for (std::uint32_t y0 = 0; y0 < hauteur; y0 += HAUTEUR_ECRAN) {
    for (std::uint32_t x0 = 0; x0 < largeur; x0 += LARGEUR_ECRAN) {
      const coeur::ImageRvba ecran = ecran_de_bureau(graine++);
      const std::uint32_t l = std::min(LARGEUR_ECRAN, largeur - x0), h = std::min(HAUTEUR_ECRAN, hauteur - y0);
      for (std::uint32_t y = 0; y < h; ++y)
        std::copy_n(&ecran.pixels[std::size_t(y) * LARGEUR_ECRAN * 4], std::size_t(l) * 4,
                    &px[((std::size_t(y0) + y) * largeur + x0) * 4]);
    }
  }
  return *coeur::nouvelle_image(largeur, hauteur, std::move(px));
}

// A folder under the system's temporary folder, removed at exit.
struct Dossier {
  std::filesystem::path chemin;
  explicit Dossier(const char* nom) {
    std::string modele = (std::filesystem::temp_directory_path() / nom).string() + "-XXXXXX";
    if (::mkdtemp(modele.data()) == nullptr) std::abort();
    chemin = modele;
  }
  Dossier(const Dossier&) = delete;
  Dossier& operator=(const Dossier&) = delete;
  ~Dossier() {
    std::error_code ignore;
    std::filesystem::remove_all(chemin, ignore);
  }
};

}  // namespace banc
