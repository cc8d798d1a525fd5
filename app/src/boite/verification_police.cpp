// Whether a font file's bytes can be handed to the renderer. The renderer reads a font without
// knowing its length and stops the program on a file it does not recognise, so a face that
// comes from outside the program (a desktop font) is checked here first.
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "boite/contexte.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>
#pragma GCC diagnostic pop

namespace boite {

namespace {

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

struct Table {
  std::size_t debut = 0;
  std::size_t longueur = 0;
  bool presente = false;
};

}  // namespace

bool police_utilisable(std::span<const std::uint8_t> o) {
  if (o.size() < 12) return false;
  // One face: TrueType or OpenType outlines (a collection is not taken).
  std::uint32_t version = u32(o.data());
  if (version != 0x00010000u && version != 0x74727565u /* true */ && version != 0x4F54544Fu /* OTTO */) return false;
  std::size_t n = u16(o.data() + 4);
  if (12 + n * 16 > o.size()) return false;
  Table cmap, head, hhea, hmtx, maxp, loca, glyf, cff;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* e = o.data() + 12 + i * 16;
    std::size_t debut = u32(e + 8), longueur = u32(e + 12);
    if (debut > o.size() || longueur > o.size() - debut) return false;
    Table t{debut, longueur, true};
    if (!std::memcmp(e, "cmap", 4)) cmap = t;
    else if (!std::memcmp(e, "head", 4)) head = t;
    else if (!std::memcmp(e, "hhea", 4)) hhea = t;
    else if (!std::memcmp(e, "hmtx", 4)) hmtx = t;
    else if (!std::memcmp(e, "maxp", 4)) maxp = t;
    else if (!std::memcmp(e, "loca", 4)) loca = t;
    else if (!std::memcmp(e, "glyf", 4)) glyf = t;
    else if (!std::memcmp(e, "CFF ", 4)) cff = t;
  }
  if (!cmap.presente || !head.presente || !hhea.presente || !hmtx.presente || !maxp.presente) return false;
  if (head.longueur < 54 || hhea.longueur < 36 || maxp.longueur < 6 || cmap.longueur < 4) return false;
  if (u16(o.data() + head.debut + 18) == 0) return false;  // units per em
  std::size_t glyphes = u16(o.data() + maxp.debut + 4);
  std::size_t metriques = u16(o.data() + hhea.debut + 34);
  if (glyphes == 0 || metriques == 0 || metriques > glyphes || hmtx.longueur < metriques * 4) return false;
  if (loca.presente && glyf.presente) {
    // Every outline lies inside the outline table.
    bool longue = u16(o.data() + head.debut + 50) != 0;
    std::size_t pas = longue ? 4 : 2;
    if (loca.longueur < (glyphes + 1) * pas) return false;
    const std::uint8_t* l = o.data() + loca.debut;
    for (std::size_t g = 0; g <= glyphes; ++g) {
      std::size_t v = longue ? u32(l + g * 4) : std::size_t(u16(l + g * 2)) * 2;
      if (v > glyf.longueur) return false;
    }
  } else if (!cff.presente) {
    return false;
  }
  // The Unicode character map the renderer takes (the last one listed), inside the map and in
  // a form the renderer reads.
  const std::uint8_t* c = o.data() + cmap.debut;
  std::size_t encodages = u16(c + 2);
  if (4 + encodages * 8 > cmap.longueur) return false;
  std::optional<std::size_t> carte;
  for (std::size_t i = 0; i < encodages; ++i) {
    const std::uint8_t* e = c + 4 + i * 8;
    std::uint16_t plateforme = u16(e), codage = u16(e + 2);
    if (plateforme == 0 || (plateforme == 3 && (codage == 1 || codage == 10))) carte = u32(e + 4);
  }
  if (!carte || *carte > cmap.longueur || cmap.longueur - *carte < 8) return false;
  std::uint16_t format = u16(c + *carte);
  std::size_t longueur = 0;
  if (format == 0 || format == 4 || format == 6) longueur = u16(c + *carte + 2);
  else if (format == 12 || format == 13) longueur = u32(c + *carte + 4);
  else return false;
  if (longueur > cmap.longueur - *carte) return false;
  // Last, the renderer's own reading.
  stbtt_fontinfo info;
  return stbtt_GetFontOffsetForIndex(o.data(), 0) == 0 && stbtt_InitFont(&info, o.data(), 0) != 0;
}

}  // namespace boite
