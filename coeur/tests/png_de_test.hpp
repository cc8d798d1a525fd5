// PNG files built chunk by chunk for the watermark tests and benchmarks: the header may
// announce any size, and a private ancillary chunk can pad a file to an exact byte count.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace png_de_test {

inline void ajouter_u32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  o.push_back(static_cast<std::uint8_t>(v >> 24));
  o.push_back(static_cast<std::uint8_t>(v >> 16));
  o.push_back(static_cast<std::uint8_t>(v >> 8));
  o.push_back(static_cast<std::uint8_t>(v));
}

inline void ajouter_chunk(std::vector<std::uint8_t>& o, std::string_view type,
                          const std::vector<std::uint8_t>& donnees) {
  ajouter_u32(o, static_cast<std::uint32_t>(donnees.size()));
  const std::size_t debut = o.size();
  o.insert(o.end(), type.begin(), type.end());
  o.insert(o.end(), donnees.begin(), donnees.end());
  ajouter_u32(o, static_cast<std::uint32_t>(
                     crc32(0, o.data() + debut, static_cast<uInt>(o.size() - debut))));
}

inline std::vector<std::uint8_t> signature_et_entete(std::uint32_t largeur, std::uint32_t hauteur,
                                                     std::uint8_t profondeur,
                                                     std::uint8_t type_couleur) {
  std::vector<std::uint8_t> o = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> ihdr;
  ajouter_u32(ihdr, largeur);
  ajouter_u32(ihdr, hauteur);
  ihdr.insert(ihdr.end(), {profondeur, type_couleur, 0, 0, 0});
  ajouter_chunk(o, "IHDR", ihdr);
  return o;
}

inline std::vector<std::uint8_t> comprimer(const std::vector<std::uint8_t>& brut, int niveau) {
  uLongf taille = compressBound(static_cast<uLong>(brut.size()));
  std::vector<std::uint8_t> z(taille);
  if (compress2(z.data(), &taille, brut.data(), static_cast<uLong>(brut.size()), niveau) != Z_OK) {
    throw std::runtime_error("compress2");
  }
  z.resize(taille);
  return z;
}

// A PNG of these unfiltered rows (each without its filter byte), optionally padded with a
// private chunk so that the file is exactly `taille_totale` bytes (0: no padding).
inline std::vector<std::uint8_t> png(std::uint32_t largeur, std::uint32_t hauteur,
                                     std::uint8_t profondeur, std::uint8_t type_couleur,
                                     const std::vector<std::uint8_t>& rangees,
                                     std::size_t octets_par_rangee, int niveau = 6,
                                     std::size_t taille_totale = 0) {
  std::vector<std::uint8_t> brut;
  brut.reserve(rangees.size() + hauteur);
  for (std::uint32_t y = 0; y < hauteur; ++y) {
    brut.push_back(0);
    brut.insert(brut.end(), rangees.begin() + static_cast<std::ptrdiff_t>(y * octets_par_rangee),
                rangees.begin() + static_cast<std::ptrdiff_t>((y + 1) * octets_par_rangee));
  }
  std::vector<std::uint8_t> o = signature_et_entete(largeur, hauteur, profondeur, type_couleur);
  ajouter_chunk(o, "IDAT", comprimer(brut, niveau));
  constexpr std::size_t IEND = 12;
  constexpr std::size_t CHUNK_VIDE = 12;
  if (taille_totale != 0) {
    if (taille_totale < o.size() + CHUNK_VIDE + IEND) throw std::runtime_error("trop petit");
    ajouter_chunk(o, "prVt", std::vector<std::uint8_t>(taille_totale - o.size() - CHUNK_VIDE - IEND));
  }
  ajouter_chunk(o, "IEND", {});
  return o;
}

// A black-and-white picture, 1 bit per pixel: cheap to build and to compress at any size.
inline std::vector<std::uint8_t> png_noir(std::uint32_t largeur, std::uint32_t hauteur,
                                          std::size_t taille_totale = 0) {
  const std::size_t par_rangee = (largeur + 7) / 8;
  return png(largeur, hauteur, 1, 0, std::vector<std::uint8_t>(par_rangee * hauteur), par_rangee, 6,
             taille_totale);
}

// An 8-bit RGBA picture of the given pixels.
inline std::vector<std::uint8_t> png_rvba(std::uint32_t largeur, std::uint32_t hauteur,
                                          const std::vector<std::uint8_t>& pixels,
                                          int niveau = 6) {
  return png(largeur, hauteur, 8, 6, pixels, std::size_t{largeur} * 4, niveau);
}

}  // namespace png_de_test
