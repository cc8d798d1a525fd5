// Screen contents at 3840 × 2160 for the PNG benchmarks, drawn once per run: a text-heavy
// document, a sparse interface with flat areas, a photo, and a dense desktop with small glyphs.
// Real text is drawn with the embedded Inter faces, so its anti-aliased edges are those of
// real screens.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "image.hpp"
#include "motif.hpp"
#include "surface.hpp"
#include "texte.hpp"

namespace ecrans {

using coeur::Couleur;
using coeur::ImageRvba;
using Octets = std::vector<std::uint8_t>;

// Every screen in this header is drawn at this size, and Peintre builds its surface with it.
inline constexpr std::uint32_t LARGEUR = 3840;
inline constexpr std::uint32_t HAUTEUR = 2160;

// One SplitMix64 step: a cheap, repeatable stream of pseudo-random values.
inline std::uint64_t melanger(std::uint64_t x) {
  // Callers feed each result back in, as in g = melanger(g), so a seed walks one fixed sequence
  // and every run draws identical screens.
  return coeur::melanger_64(x + 0x9e3779b97f4a7c15ull);
}

// RGBA canvas of l × h pixels, four bytes each, stored row by row.
struct Toile {
  std::uint32_t l, h;
  Octets px;
  // No bounds check: callers must keep 0 ≤ x < l and 0 ≤ y < h.
  std::uint8_t* at(int x, int y) { return &px[(std::size_t(y) * l + std::size_t(x)) * 4]; }
  // Fills the half-open box [x0, x1) × [y0, y1), clipped to the canvas, with an opaque colour; so
  // the one-pixel outline drawn at x0 − 1 is safe even at an edge.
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
// anti-aliased glyphs from a small alphabet, icons, a picture and a gradient banner. Its glyphs
// are denser than real text.
inline ImageRvba image_d_ecran() {
  // The canvas starts zeroed; the full-screen rectangle below is what sets alpha 255 everywhere,
  // which later direct pixel writes rely on because they leave byte 3 alone.
  Toile t{LARGEUR, HAUTEUR, Octets(std::size_t(LARGEUR) * HAUTEUR * 4)};
  const int w = int(LARGEUR), h = int(HAUTEUR);
  t.rectangle(0, 0, w, h, 243, 243, 243);
  t.rectangle(0, 0, w, 40, 32, 32, 36);
  t.rectangle(0, 40, 300, h, 230, 232, 236);
  // 70 glyphs of 7 × 12 coverage bytes, 84 each, indexed as k × 84 + y × 7 + x.
  std::vector<std::uint8_t> alphabet(70 * 84);
  for (int k = 0; k < 70; ++k) {
    // One hash per glyph decides its shape: columns 1 and 5 use bit y % 8, rows 2, 6 and 10 use
    // bit 16 + x, and column 3 uses bit 32 + y.
    const std::uint64_t f = melanger(1000 + k);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 7; ++x) {
        const bool plein = ((x == 1 || x == 5) && ((f >> (y % 8)) & 1)) ||
                           ((y == 2 || y == 6 || y == 10) && ((f >> (16 + x)) & 1)) ||
                           (x == 3 && ((f >> (32 + y)) & 1));
        // Uncovered even columns may get partial coverage from 60 to 139, giving the anti-aliased
        // edges.
        const bool bord = !plein && (x % 2 == 0) && ((f >> (y % 8)) & 1);
        alphabet[k * 84 + y * 7 + x] =
            plein ? 255 : bord ? std::uint8_t(60 + (f >> (48 + x)) % 80) : 0;
      }
    }
  }
  std::uint64_t g = 1;
  // For each of 14 windows, x0 falls in 320..2959 and y0 in 60..1519; width 400..1199 and height
  // 200..799 are clipped to stop 10 pixels before the right and bottom edges.
  for (int k = 0; k < 14; ++k) {
    g = melanger(g);
    const int x0 = 320 + int(g % std::uint64_t(w - 1200));
    g = melanger(g);
    const int y0 = 60 + int(g % std::uint64_t(h - 700));
    g = melanger(g);
    const int ww = std::min(400 + int(g % 800), w - x0 - 10);
    g = melanger(g);
    const int hh = std::min(200 + int(g % 600), h - y0 - 10);
    // The one-pixel grey outline is drawn first and the body over it, so only the ring stays
    // visible; the 28-pixel title bar then covers the body's top.
    t.rectangle(x0 - 1, y0 - 1, x0 + ww + 1, y0 + hh + 1, 200, 200, 205);
    t.rectangle(x0, y0, x0 + ww, y0 + hh, std::uint8_t(250 - k), std::uint8_t(250 - k),
                std::uint8_t(255 - k * 3));
    t.rectangle(x0, y0, x0 + ww, y0 + 28, std::uint8_t(60 + k * 10), 90, 160);
    // Lines are 20 pixels apart from 40 below the window's top, and a line is drawn only if its
    // 12-pixel glyphs end inside the window.
    for (int ly = y0 + 40; ly + 14 < y0 + hh; ly += 20) {
      g = melanger(g);
      if (g % 4 == 0) continue;  // paragraph break
      // Each line spans 30 to 100 % of ww − 30, giving ragged right edges.
      const int fin = x0 + 10 + (ww - 30) * int(30 + (g >> 8) % 71) / 100;
      int x = x0 + 10;
      while (x < fin) {
        g = melanger(g);
        // Words run 2 to 10 glyphs at an 8-pixel advance, with 6 more pixels between words.
        const int mot = 2 + int(g % 9);
        for (int n = 0; n < mot && x < fin; ++n, x += 8) {
          g = melanger(g);
          const std::uint8_t* glyphe = &alphabet[(g % 70) * 84];
          for (int y = 0; y < 12; ++y) {
            for (int xx = 0; xx < 7; ++xx) {
              const int couverture = glyphe[y * 7 + xx];
              std::uint8_t* q = t.at(x + xx, ly + y);
              // Each channel moves toward 20 by the coverage: 255 gives 20, 0 leaves it; for 250
              // at coverage 120, 250 − 230 × 120 / 255 = 142.
              for (int c = 0; c < 3; ++c) q[c] = std::uint8_t(q[c] - (q[c] - 20) * couverture / 255);
            }
          }
        }
        x += 6;
      }
    }
  }
  // 40 icons of 32 × 32 at x = 20, one every 48 pixels from y = 60, the last ending at 1964.
  for (int k = 0; k < 40; ++k) {
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        std::uint8_t* q = t.at(20 + x, 60 + k * 48 + y);
        q[0] = std::uint8_t(40 + x * 6), q[1] = std::uint8_t(80 + y * 4 + k), q[2] = std::uint8_t(200 - x * 2);
      }
    }
  }
  // A 400 × 300 picture whose red channel carries one bit of noise, so the region does not
  // compress as a plain gradient.
  std::uint64_t b = 99;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      b = melanger(b);
      std::uint8_t* q = t.at(1600 + x, 500 + y);
      q[0] = std::uint8_t(100 + y / 3 + (b & 1)), q[1] = std::uint8_t(60 + x / 4),
      q[2] = std::uint8_t(90 + ((x * y) >> 12));
    }
  }
  // Banner from 200 to 40 pixels above the bottom; red rises from 200 to 239 across its width.
  for (int y = h - 200; y < h - 40; ++y) {
    for (int x = 320; x < w - 20; ++x) {
      std::uint8_t* q = t.at(x, y);
      q[0] = std::uint8_t(200 + (x * 40) / w), q[1] = std::uint8_t(210 + (y % 20)), q[2] = 235;
    }
  }
  return *coeur::nouvelle_image(LARGEUR, HAUTEUR, std::move(t.px));
}

// Smooth colour fields with ±8 of noise on every component.
inline ImageRvba image_de_photo() {
  Octets px(std::size_t(LARGEUR) * HAUTEUR * 4);
  std::uint64_t g = 7;
  // Rounds and clamps to 0..255, so the noise cannot wrap at either end.
  auto octet = [](double d) { return std::uint8_t(std::lround(std::clamp(d, 0.0, 255.0))); };
  for (std::uint32_t y = 0; y < HAUTEUR; ++y) {
    for (std::uint32_t x = 0; x < LARGEUR; ++x) {
      g = melanger(g);
      const double fx = double(x) / LARGEUR, fy = double(y) / HAUTEUR;
      const double r = 120 + 80 * std::sin(fx * 6.1 + fy * 2.3) + 30 * std::cos(fy * 9.0);
      const double v = 110 + 70 * std::sin(fy * 4.7 - fx * 1.9) + 20 * std::sin(fx * 17.0);
      const double b = 100 + 60 * std::cos(fx * 3.3 + fy * 5.1);
      std::uint8_t* q = &px[(std::size_t(y) * LARGEUR + x) * 4];
      // Three 4-bit fields of the same draw give each channel noise from −8 to +7.
      q[0] = octet(r + int(g & 15) - 8);
      q[1] = octet(v + int((g >> 8) & 15) - 8);
      q[2] = octet(b + int((g >> 16) & 15) - 8);
      q[3] = 255;
    }
  }
  return *coeur::nouvelle_image(LARGEUR, HAUTEUR, std::move(px));
}

// ---- Drawing with the core's own painter ------------------------------------------------------

struct Peintre {
  coeur::Surface surface;

  // The surface starts fully painted with the background, so every pixel is opaque before anything
  // else is drawn.
  explicit Peintre(Couleur fond)
      : surface(*coeur::nouvelle_surface(LARGEUR, HAUTEUR)) {
    pave(0, 0, float(LARGEUR), float(HAUTEUR), fond);
  }
  void pave(float x, float y, float l, float h, Couleur c) {
    coeur::remplir_sur_surface(surface, coeur::chemin_rectangle(*coeur::rectangle(x, y, l, h)), c);
  }
  void arrondi(float x, float y, float l, float h, float rayon, Couleur c) {
    coeur::remplir_sur_surface(surface,
                               coeur::chemin_rectangle_arrondi(x, y, x + l, y + h, rayon), c);
  }
  void disque(float x, float y, float diametre, Couleur c) {
    coeur::remplir_sur_surface(surface, *coeur::chemin_ovale(*coeur::rectangle(x, y, diametre, diametre)), c);
  }
  // One line of text with its box's top-left corner at (x, y); returns its width.
  float texte(const std::string& t, float x, float y, float taille, Couleur c,
              coeur::Graisse g = coeur::Graisse::normale) {
    // When layout fails nothing is drawn and the width returned is 0.
    const auto mise = coeur::mettre_en_page(t, g);
    if (!mise) return 0;
    const auto chemin = coeur::chemin_du_texte(*mise, coeur::Point{x, y}, taille);
    // The fill happens only when the path was built and holds a value; otherwise the text is
    // skipped but its width is still returned.
    if (chemin && *chemin) coeur::remplir_sur_surface(surface, **chemin, c);
    return coeur::taille_du_texte(*mise, taille).largeur;
  }
  // A soft shadow under a window: a few widening translucent rounded rectangles.
  void ombre(float x, float y, float l, float h) {
    // Six rings from the widest, 18 pixels out, to the narrowest, 3 pixels out, each at alpha 6
    // and shifted 6 down; where they overlap the darkness adds up toward the window.
    for (int k = 6; k >= 1; --k) {
      const float d = float(k) * 3;
      arrondi(x - d, y - d + 6, l + 2 * d, h + 2 * d, 10 + d, Couleur{0, 0, 0, 6});
    }
  }
  ImageRvba image() {
    // The surface bytes are copied, so the Peintre can keep drawing after an image is taken.
    std::vector<std::uint8_t> px(surface.octets(), surface.octets() + surface.taille_en_octets());
    return *coeur::nouvelle_image(LARGEUR, HAUTEUR, std::move(px));  // opaque: no conversion
  }
};

inline const char* const MOTS[] = {
    "the", "of", "and", "capture", "screen", "window", "image", "library", "folder", "settings",
    "editor", "annotation", "arrow", "text", "which", "when", "every", "their", "would", "about",
    "document", "format", "version", "update", "mask", "frame", "shadow", "border", "watermark",
    "monitor", "selection", "region", "quickly", "user", "pixels", "opens", "saves", "copies",
    "a", "in", "to", "is", "it", "on", "for", "with", "as", "by", "this", "that", "from", "or",
    "be", "are", "was", "at", "an", "not", "have", "has", "can", "its", "one", "all", "new",
    "Kestrani", "PNG", "2024", "JSON", "files", "drawn", "order", "colour", "between", "each",
};

// Words drawn from the vocabulary up to about `caracteres` characters.
inline std::string phrase(std::uint64_t& g, std::size_t caracteres) {
  // Words are added until the length reaches the target, so the result can overshoot by up to one
  // word; about one separator in eleven is a comma.
  std::string s;
  while (s.size() < caracteres) {
    // g is advanced in place, so successive calls continue the caller's stream instead of
    // repeating text.
    g = melanger(g);
    if (!s.empty()) s += g % 11 == 0 ? ", " : " ";
    s += MOTS[(g >> 8) % std::size(MOTS)];
  }
  return s;
}

// A document viewer at 200 % scaling: tab bar, a sidebar listing files, then a page of
// paragraphs in 30-pixel text with bold headings, a grey code block and a table.
inline ImageRvba document_texte() {
  Peintre p(Couleur{255, 255, 255, 255});
  std::uint64_t g = 314;
  // An 88-pixel tab bar with six tabs 420 apart; tab 1 is white to look selected.
  p.pave(0, 0, float(LARGEUR), 88, Couleur{222, 225, 230, 255});
  for (int k = 0; k < 6; ++k) {
    const float x = 16 + float(k) * 420;
    p.arrondi(x, 16, 400, 72, 12, k == 1 ? Couleur{255, 255, 255, 255} : Couleur{205, 209, 216, 255});
    p.texte(phrase(g, 22), x + 24, 34, 26, Couleur{40, 40, 48, 255});
  }
  p.pave(0, 88, 640, float(HAUTEUR) - 88, Couleur{246, 247, 249, 255});
  p.pave(640, 88, 2, float(HAUTEUR) - 88, Couleur{218, 220, 224, 255});
  // 34 sidebar rows 56 apart from y = 120, indented by 24 pixels per step of k % 3; row 7 gets a
  // highlight band.
  for (int k = 0; k < 34; ++k) {
    const float y = 120 + float(k) * 56;
    if (k == 7) p.pave(0, y - 10, 640, 56, Couleur{219, 231, 252, 255});
    p.disque(40 + float(k % 3) * 24, y + 6, 24, Couleur{120, 140, 170, 255});
    p.texte(phrase(g, 14 + g % 14), 84 + float(k % 3) * 24, y, 28, Couleur{50, 54, 60, 255});
  }
  // The page column runs from 760 to 3700.
  const float gauche = 760, droite = 3700;
  float y = 140;
  int paragraphe = 0;
  while (y < float(HAUTEUR) - 120) {
    // Every third paragraph starts with a bold 48-pixel heading that moves the cursor down 90.
    if (paragraphe % 3 == 0) {
      p.texte(phrase(g, 30), gauche, y, 48, Couleur{20, 20, 24, 255}, coeur::Graisse::grasse);
      y += 90;
    }
    // The code-block test comes first, so paragraphs such as 14 that match both it and the table
    // test become code blocks; blocks indent 0, 4 or 8 spaces by line.
    if (paragraphe % 4 == 2) {
      p.arrondi(gauche, y, droite - gauche, 5 * 44 + 40, 10, Couleur{245, 246, 248, 255});
      for (int l = 0; l < 5; ++l) {
        p.texte(std::string(size_t(4 * (l % 3)), ' ') + phrase(g, 40 + g % 50), gauche + 30,
                y + 20 + float(l) * 44, 28, Couleur{150, 40, 90, 255});
      }
      y += 5 * 44 + 80;
    } else if (paragraphe % 5 == 4) {
      // Six rows of four 700-pixel cells reach 3560, within the column's right edge; row 0 is
      // bold.
      for (int l = 0; l < 6; ++l) {
        for (int c = 0; c < 4; ++c) {
          const float cx = gauche + float(c) * 700;
          p.pave(cx, y + float(l) * 50, 700, 1, Couleur{210, 212, 216, 255});
          p.texte(phrase(g, 8 + g % 20), cx + 16, y + 10 + float(l) * 50, 26,
                  Couleur{30, 30, 36, 255}, l == 0 ? coeur::Graisse::grasse : coeur::Graisse::normale);
        }
      }
      y += 6 * 50 + 40;
    } else {
      // Plain paragraphs have 3 to 7 lines of 170 to 181 characters, the last line shorter at 40
      // to 139, and stop 60 pixels above the bottom.
      const int lignes = 3 + int(g % 5);
      for (int l = 0; l < lignes && y < float(HAUTEUR) - 60; ++l) {
        g = melanger(g);
        const std::size_t n = l + 1 == lignes ? 40 + g % 100 : 170 + g % 12;
        p.texte(phrase(g, n), gauche, y, 30, Couleur{36, 36, 40, 255});
        y += 46;
      }
      y += 30;
    }
    ++paragraphe;
  }
  return p.image();
}

// A sparse interface: a wallpaper gradient, a large settings window with a few labels, switches
// and buttons on flat panels, a small dialog with a shadow, and a dock of icons.
inline ImageRvba interface_clairsemee() {
  Peintre p(Couleur{34, 58, 94, 255});
  // Wallpaper in 8-pixel bands, green rising from 58 to 97 and blue from 94 to 123 down the
  // screen.
  for (int y = 0; y < int(HAUTEUR); y += 8) {
    const auto t = std::uint8_t(58 + y * 40 / int(HAUTEUR));
    p.pave(0, float(y), float(LARGEUR), 8, Couleur{34, t, std::uint8_t(94 + y * 30 / int(HAUTEUR)), 255});
  }
  std::uint64_t g = 2718;
  // The shadow is drawn before the window, so the window covers its middle and only its outer
  // rings show.
  p.ombre(300, 200, 2400, 1600);
  p.arrondi(300, 200, 2400, 1600, 16, Couleur{250, 250, 251, 255});
  p.pave(300, 216, 2400, 80, Couleur{238, 239, 242, 255});
  p.texte("Settings", 1400, 226, 36, Couleur{30, 30, 30, 255}, coeur::Graisse::grasse);
  p.pave(300, 296, 620, 1490, Couleur{243, 244, 246, 255});
  for (int k = 0; k < 8; ++k) {
    const float y = 340 + float(k) * 90;
    if (k == 2) p.arrondi(320, y - 14, 580, 70, 10, Couleur{225, 232, 245, 255});
    p.arrondi(350, y, 40, 40, 8, Couleur{std::uint8_t(80 + k * 20), 120, 200, 255});
    p.texte(phrase(g, 8 + g % 8), 420, y, 30, Couleur{40, 40, 44, 255});
  }
  // Seven settings rows 180 apart, each with a title, a grey description, a switch and a divider;
  // the switch state depends on g after both phrases were drawn.
  for (int k = 0; k < 7; ++k) {
    const float y = 360 + float(k) * 180;
    p.texte(phrase(g, 20 + g % 20), 1000, y, 32, Couleur{30, 30, 34, 255});
    p.texte(phrase(g, 50 + g % 30), 1000, y + 50, 26, Couleur{110, 112, 118, 255});
    const bool actif = g % 2 == 0;
    p.arrondi(2480, y + 10, 120, 60, 30, actif ? Couleur{40, 110, 230, 255} : Couleur{200, 202, 206, 255});
    // The knob sits at the right end of the 120-pixel track when on, 2546 + 48 = 2594 inside 2600,
    // and at the left when off.
    p.disque(actif ? 2546 : 2486, y + 16, 48, Couleur{255, 255, 255, 255});
    p.pave(1000, y + 140, 1640, 2, Couleur{230, 231, 234, 255});
  }
  p.arrondi(2200, 1680, 200, 70, 12, Couleur{40, 110, 230, 255});
  p.texte("Apply", 2250, 1696, 30, Couleur{255, 255, 255, 255}, coeur::Graisse::grasse);
  p.arrondi(1960, 1680, 200, 70, 12, Couleur{226, 228, 232, 255});
  p.texte("Cancel", 2000, 1696, 30, Couleur{30, 30, 30, 255});
  p.ombre(2900, 700, 760, 420);
  p.arrondi(2900, 700, 760, 420, 16, Couleur{252, 252, 252, 255});
  p.texte("Capture saved", 2950, 750, 40, Couleur{20, 20, 20, 255}, coeur::Graisse::grasse);
  p.texte(phrase(g, 36), 2950, 830, 28, Couleur{80, 80, 86, 255});
  p.arrondi(3420, 1020, 200, 64, 12, Couleur{40, 110, 230, 255});
  p.texte("OK", 3494, 1034, 30, Couleur{255, 255, 255, 255}, coeur::Graisse::grasse);
  // The dock's alpha of 60 lets the wallpaper show through; the ten icons above it are 116 apart,
  // each channel drawn from 40 to 239.
  p.arrondi(1320, 1990, 1200, 140, 28, Couleur{255, 255, 255, 60});
  for (int k = 0; k < 10; ++k) {
    p.arrondi(1350 + float(k) * 116, 2010, 100, 100, 22,
              Couleur{std::uint8_t(melanger(k) % 200 + 40), std::uint8_t(melanger(k + 50) % 200 + 40),
                      std::uint8_t(melanger(k + 99) % 200 + 40), 255});
  }
  return p.image();
}

}  // namespace ecrans
