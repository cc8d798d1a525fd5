// The screen images an X server hands the capture, read as tight opaque RGBA: 16-bit (565 and
// 555), 24 in 32, 10 bits a channel in 32 and packed 24-bit pixels in either byte order, their
// channels scaled to 8 bits with rounding, their padded rows; the pitch of a row; and the
// layouts refused.
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/ecrans.hpp"
#include "capture/pixels_x11.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

using namespace kestrani;

namespace {

constexpr bool LSB = false, MSB = true;

FormatX11 format(std::uint8_t profondeur, std::uint8_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                 bool poids_fort = LSB, std::uint8_t bourrage = 32) {
  return {profondeur, bits, bourrage, r, g, b, poids_fort};
}

const FormatX11 RVB565 = format(16, 16, 0xf800, 0x07e0, 0x001f);
const FormatX11 RVB555 = format(15, 16, 0x7c00, 0x03e0, 0x001f);
const FormatX11 RVB888 = format(24, 32, 0xff0000, 0x00ff00, 0x0000ff);
const FormatX11 RVB101010 = format(30, 32, 0x3ff00000, 0x000ffc00, 0x000003ff);
const FormatX11 PACKE24 = format(24, 24, 0xff0000, 0x00ff00, 0x0000ff);

// The rows of an image of `f` holding these pixel values, each row padded as the server pads it
// (with 0xee, which must never show).
std::vector<std::uint8_t> image_serveur(const FormatX11& f, const std::vector<std::vector<std::uint32_t>>& lignes) {
  const int octets = f.bits_par_pixel / 8;
  const auto pas = static_cast<std::size_t>(pas_de_ligne(f, static_cast<std::uint32_t>(lignes.front().size())));
  std::vector<std::uint8_t> o;
  for (const auto& ligne : lignes) {
    const std::size_t debut = o.size();
    for (std::uint32_t v : ligne)
      for (int k = 0; k < octets; ++k)
        o.push_back(static_cast<std::uint8_t>(v >> (8 * (f.poids_fort_en_premier ? octets - 1 - k : k))));
    o.resize(debut + pas, 0xee);
  }
  return o;
}

using Rvba = std::vector<std::uint8_t>;

TEST(PixelsX11, EveryReadFormatBecomesOpaqueRgbaRoundedToEightBits) {
  struct Cas {
    const char* nom;
    FormatX11 format;
    std::vector<std::vector<std::uint32_t>> lignes;
    Rvba attendu;
  };
  const Cas cas[] = {
      // 5 and 6 bits: 31 and 63 are 255; 16/31, 32/63 and 15/31 of 255 are 131.6, 129.5, 123.4.
      {"565, least significant byte first, width 3 padded to 8 bytes",
       RVB565,
       {{0xf800, 0x07e0, 0x001f}, {0x0000, 0xffff, (16u << 11) | (32u << 5) | 15u}},
       {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 132, 130, 123, 255}},
      {"565, most significant byte first",
       format(16, 16, 0xf800, 0x07e0, 0x001f, MSB),
       {{0xf800, 0x07e0, 0x001f}, {0x0000, 0xffff, (16u << 11) | (32u << 5) | 15u}},
       {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 132, 130, 123, 255}},
      // Four pixels at a time, then the row's last one, on every row: a tail written to the
      // wrong place, or a row read from the previous one's padding, shows.
      {"565, width 5 padded to 12 bytes",
       RVB565,
       {{0xf800, 0x07e0, 0x001f, 0xffff, (16u << 11) | (32u << 5) | 15u},
        {(16u << 11) | (32u << 5) | 15u, 0x0000, 0x001f, 0x07e0, 0xf800}},
       {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 132, 130, 123, 255,
        132, 130, 123, 255, 0, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255}},
      {"565 with blue in the high bits",
       format(16, 16, 0x001f, 0x07e0, 0xf800),
       {{0x001f, 0xf800}},
       {255, 0, 0, 255, 0, 0, 255, 255}},
      // The unused top bit is not a channel.
      {"555",
       RVB555,
       {{0x7c00, 0x03e0, 0x001f}, {0x8000, 0x7fff, (16u << 10) | (1u << 5) | 30u}},
       {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 132, 8, 247, 255}},
      // The byte in the top of the pixel is never shown.
      {"24 in 32, bytes B, G, R, X",
       RVB888,
       {{0xff102030, 0x00405060}, {0x00ffffff, 0x00000000}},
       {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
      {"24 in 32, most significant byte first",
       format(24, 32, 0xff0000, 0x00ff00, 0x0000ff, MSB),
       {{0xff102030, 0x00405060}},
       {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255}},
      // 10 bits: round(c × 255 / 1023) — 512 is 127.6, 511 is 127.4, 3 is 0.75, 2 is 0.5 less a
      // hair, 7 is 1.74, 1020 is 254.25: dropping the two low bits would give 0 for 3, 1 for 7
      // and 255 for 1020. The two top bits are not a channel.
      {"10 bits a channel in 32",
       RVB101010,
       {{0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000},
        {(512u << 20) | (511u << 10) | 3u, (2u << 20) | (7u << 10) | 1020u, 0x3fffffff, 0}},
       {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255,
        128, 127, 1, 255, 0, 2, 254, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
      {"10 bits a channel in 32, width 5",
       RVB101010,
       {{0x3ff00000, 0x000ffc00, 0x000003ff, 0, (512u << 20) | (511u << 10) | 3u},
        {(2u << 20) | (7u << 10) | 1020u, 0x3fffffff, 0xc0000000, 0x3ff00000, (512u << 20) | (511u << 10) | 3u}},
       {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255, 128, 127, 1, 255,
        0, 2, 254, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 0, 255, 128, 127, 1, 255}},
      {"10 bits a channel in 32, most significant byte first",
       format(30, 32, 0x3ff00000, 0x000ffc00, 0x000003ff, MSB),
       {{(512u << 20) | (511u << 10) | 3u, 0x3fffffff}},
       {128, 127, 1, 255, 255, 255, 255, 255}},
      {"packed 24-bit pixels, width 3 padded to 12 bytes",
       PACKE24,
       {{0x102030, 0xff0000, 0x0000ff}, {0x405060, 0x00ff00, 0xffffff}},
       {0x10, 0x20, 0x30, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0x40, 0x50, 0x60, 255, 0, 255, 0, 255, 255, 255, 255, 255}},
      {"packed 24-bit pixels, most significant byte first",
       format(24, 24, 0xff0000, 0x00ff00, 0x0000ff, MSB),
       {{0x102030, 0x405060}},
       {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255}},
      {"packed 24-bit pixels, rows padded to a byte only",
       format(24, 24, 0xff0000, 0x00ff00, 0x0000ff, LSB, 8),
       {{0x102030}, {0x405060}},
       {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const auto lisible = format_lisible(c.format);
    ASSERT_TRUE(lisible.has_value()) << lisible.error();
    const auto largeur = static_cast<std::uint32_t>(c.lignes.front().size());
    const auto hauteur = static_cast<std::uint32_t>(c.lignes.size());
    const auto rvba = copier_lignes_en_parallele(image_serveur(c.format, c.lignes), pas_de_ligne(c.format, largeur),
                                                 largeur, hauteur, *lisible);
    ASSERT_TRUE(rvba.has_value()) << rvba.error();
    EXPECT_EQ(*rvba, c.attendu);
  }
}

// Every value of a channel lands on its nearest 8-bit value (the ends on 0 and 255), through
// the four-at-a-time road (little-endian 16- and 32-bit pixels) and the one-at-a-time one (the
// other byte order, packed 24-bit pixels, the last pixels of a row).
TEST(PixelsX11, EveryChannelValueRoundsToTheNearest) {
  struct Cas {
    std::string nom;
    FormatX11 format;
    int canal;  // 0 red, 1 green, 2 blue
  };
  std::vector<Cas> cas = {
      {"565 red", RVB565, 0},
      {"565 green", RVB565, 1},
      {"555 blue", RVB555, 2},
      {"565 green, most significant byte first", format(16, 16, 0xf800, 0x07e0, 0x001f, MSB), 1},
      {"10-bit red", RVB101010, 0},
      {"10-bit green", RVB101010, 1},
      {"10-bit blue, most significant byte first", format(30, 32, 0x3ff00000, 0x000ffc00, 0x000003ff, MSB), 2},
      {"packed 24-bit green", PACKE24, 1},
  };
  // Every width the four-at-a-time road takes, in the low bits of 32-bit pixels.
  for (int bits = 1; bits <= 16; ++bits)
    cas.push_back({std::to_string(bits) + "-bit red", format(32, 32, (1u << bits) - 1, 0xff0000, 0xff000000), 0});
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::uint32_t masque = c.canal == 0 ? c.format.rouge : c.canal == 1 ? c.format.vert : c.format.bleu;
    const int decalage = std::countr_zero(masque);
    const std::uint32_t max = masque >> decalage;
    std::vector<std::uint32_t> valeurs;
    for (std::uint32_t v = 0; v <= max; ++v) valeurs.push_back(v);
    valeurs.insert(valeurs.end(), {max, max / 2, 1});  // a width of 4n + 3
    std::vector<std::uint32_t> ligne;
    Rvba attendu;
    for (std::uint32_t v : valeurs) {
      ligne.push_back(v << decalage);
      Rvba p = {0, 0, 0, 255};
      p[c.canal] = static_cast<std::uint8_t>(std::lround(v * 255.0 / max));
      attendu.insert(attendu.end(), p.begin(), p.end());
    }
    const auto lisible = format_lisible(c.format);
    ASSERT_TRUE(lisible.has_value());
    const auto n = static_cast<std::uint32_t>(ligne.size());
    const auto rvba = copier_lignes_en_parallele(image_serveur(c.format, {ligne}), pas_de_ligne(c.format, n), n, 1, *lisible);
    ASSERT_TRUE(rvba.has_value());
    EXPECT_EQ(*rvba, attendu);
  }
}

TEST(PixelsX11, RowPitchFollowsTheServersPadding) {
  struct Cas {
    FormatX11 format;
    std::uint32_t largeur;
    std::uint64_t pas;
  };
  const Cas cas[] = {
      {RVB565, 1, 4},  {RVB565, 2, 4},   {RVB565, 3, 8},
      {format(16, 16, 0xf800, 0x07e0, 0x001f, LSB, 16), 3, 6},
      {PACKE24, 1, 4}, {PACKE24, 4, 12}, {PACKE24, 5, 16},
      {format(24, 24, 0xff0000, 0x00ff00, 0x0000ff, LSB, 8), 3, 9},
      {RVB888, 3, 12}, {RVB101010, 3840, 15360},
      // The widest row the protocol and more: no 32-bit overflow.
      {RVB888, 0xffffffffu, 0x3fffffffcull},
  };
  for (const Cas& c : cas)
    EXPECT_EQ(pas_de_ligne(c.format, c.largeur), c.pas) << int{c.format.bits_par_pixel} << " bits, width " << c.largeur;
}

TEST(PixelsX11, OtherLayoutsAreRefused) {
  struct Cas {
    const char* nom;
    FormatX11 format;
    std::string raison;
  };
  const Cas cas[] = {
      {"8-bit colour map", format(8, 8, 0, 0, 0), "8 bits per pixel at depth 8 are not read"},
      {"one bit a pixel", format(1, 1, 0, 0, 0), "1 bit"},
      {"no pixmap format for the root depth", format(24, 0, 0xff0000, 0xff00, 0xff), "0 bits per pixel at depth 24"},
      {"48 bits a pixel", format(32, 48, 0xff0000, 0xff00, 0xff), "48 bits per pixel at depth 32"},
      {"rows padded to 12 bits", format(16, 16, 0xf800, 0x07e0, 0x001f, LSB, 12), "16 bits per pixel at depth 16"},
      {"a channel without bits", format(16, 16, 0xf800, 0x07e0, 0), "channel masks 0xf800, 0x7e0, 0x0 at depth 16"},
      {"a channel beyond the pixel", format(16, 16, 0xf8000, 0x07e0, 0x001f), "channel masks"},
      {"channels overlapping", format(24, 32, 0xff0000, 0x01ff00, 0xff), "channel masks"},
      {"a channel in two runs", format(24, 32, 0xf0f000, 0x0f00, 0xff), "channel masks"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const auto r = format_lisible(c.format);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().rfind(c.raison, 0), 0u) << r.error();
  }
}

// The checks of the row copy hold for pixels of every size.
TEST(PixelsX11, ShortPitchesAndOddPixelSizesAreRefused) {
  const Textes& t = textes();
  const std::vector<std::uint8_t> deux_lignes = image_serveur(RVB565, {{1, 2, 3}, {4, 5, 6}});  // rows 8 bytes apart
  const FormatPixel f565 = *format_lisible(RVB565);
  // A 565 row of 3 pixels is 6 bytes: a pitch of 5 would read the next row's first byte.
  const auto court = copier_lignes_en_parallele(deux_lignes, 5, 3, 2, f565);
  ASSERT_FALSE(court.has_value());
  EXPECT_EQ(court.error(), t.pas_de_ligne_trop_petit(5, 6));
  // The last row needs its 6 useful bytes, not its padding.
  EXPECT_TRUE(copier_lignes_en_parallele(std::span(deux_lignes).first(14), 8, 3, 2, f565).has_value());
  EXPECT_FALSE(copier_lignes_en_parallele(std::span(deux_lignes).first(13), 8, 3, 2, f565).has_value());
  // A packed 24-bit row of 3 pixels is 9 bytes.
  const auto packe = copier_lignes_en_parallele(std::vector<std::uint8_t>(24), 8, 3, 2, *format_lisible(PACKE24));
  ASSERT_FALSE(packe.has_value());
  EXPECT_EQ(packe.error(), t.pas_de_ligne_trop_petit(8, 9));
  // Pixels of a size no server uses are not read at all.
  for (std::uint8_t octets : {0, 1, 5, 8}) {
    FormatPixel f;
    f.octets = octets;
    const auto r = copier_lignes_en_parallele(std::vector<std::uint8_t>(64), 16, 2, 2, f);
    ASSERT_FALSE(r.has_value()) << int{octets};
    EXPECT_EQ(r.error().rfind(std::string(t.lecture_image("")), 0), 0u) << r.error();
  }
}

}  // namespace
