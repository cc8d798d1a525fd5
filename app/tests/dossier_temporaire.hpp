// A fresh folder under the system's temporary folder for one test, removed with what it holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

class DossierTemporaire {
 public:
  DossierTemporaire() {
    std::string modele = (std::filesystem::temp_directory_path() / "kestrani-test-XXXXXX").string();
    if (::mkdtemp(modele.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
    chemin_ = modele;
  }
  DossierTemporaire(const DossierTemporaire&) = delete;
  DossierTemporaire& operator=(const DossierTemporaire&) = delete;
  ~DossierTemporaire() {
    std::error_code ignore;
    std::filesystem::remove_all(chemin_, ignore);
  }
  const std::filesystem::path& chemin() const { return chemin_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return chemin_ / p; }

 private:
  std::filesystem::path chemin_;
};

// Test files written and read plainly, without the code under test.
inline void poser_fichier(const std::filesystem::path& chemin, std::string_view contenu) {
  std::filesystem::create_directories(chemin.parent_path());
  std::ofstream f(chemin, std::ios::binary);
  f << contenu;
}

// A sparse file: these first bytes, then zeros up to `taille` bytes that take no room on the disk.
inline void poser_fichier_creux(const std::filesystem::path& chemin, std::string_view debut, std::uintmax_t taille) {
  poser_fichier(chemin, debut);
  std::filesystem::resize_file(chemin, taille);
}

// The signature and header of a PNG that declares an 8-bit RGBA image of that size (its CRC left
// at zero: what matters is what a reader makes of the sizes before anything else).
inline std::string entete_png(std::uint32_t largeur, std::uint32_t hauteur) {
  std::string o = "\x89PNG\r\n\x1a\n";
  const auto u32 = [&](std::uint32_t v) {
    for (int k = 3; k >= 0; --k) o.push_back(static_cast<char>(v >> (8 * k)));
  };
  u32(13);
  o += "IHDR";
  u32(largeur);
  u32(hauteur);
  o += std::string("\x08\x06\x00\x00\x00", 5);
  u32(0);
  return o;
}

// The same header declaring samples of that depth, its CRC right: a reader takes it and goes on to
// what follows.
inline std::string entete_png_juste(std::uint32_t largeur, std::uint32_t hauteur, std::uint8_t profondeur) {
  std::string o = entete_png(largeur, hauteur);
  o[24] = static_cast<char>(profondeur);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(o.data()) + 12, 17);
  for (int k = 0; k < 4; ++k) o[29 + k] = static_cast<char>(crc >> (8 * (3 - k)));
  return o;
}
inline std::string entete_png_seize_bits(std::uint32_t largeur, std::uint32_t hauteur) {
  return entete_png_juste(largeur, hauteur, 16);
}

// A chunk of a PNG written by poser_png_creux: it announces `longueur` bytes of data, of which
// `debut` are written and the rest are zeros, and its CRC is that of its type and data, or not.
struct MorceauCreux {
  std::string type;
  std::uint32_t longueur;
  std::string debut;
  bool crc_juste = true;
};

// A PNG file: this start (a signature and a header), then these chunks. The zeros of their data
// take no room on the disk: a file of gigabytes is written in an instant.
inline void poser_png_creux(const std::filesystem::path& chemin, std::string_view entete,
                            const std::vector<MorceauCreux>& morceaux) {
  poser_fichier(chemin, entete);
  std::fstream f(chemin, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(0, std::ios::end);
  std::uint64_t position = entete.size();
  const std::vector<Bytef> zeros(std::size_t{1} << 20, 0);
  const auto u32 = [&](std::uint32_t v) {
    for (int k = 3; k >= 0; --k) f.put(static_cast<char>(v >> (8 * k)));
  };
  for (const MorceauCreux& m : morceaux) {
    u32(m.longueur);
    f << m.type << m.debut;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(m.type.data()), 4);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(m.debut.data()), m.debut.size());
    for (std::uint64_t reste = m.longueur - m.debut.size(); reste > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(reste, zeros.size()));
      crc = crc32_z(crc, zeros.data(), n);
      reste -= n;
    }
    position += 8 + m.longueur;
    f.seekp(static_cast<std::streamoff>(position));
    u32(static_cast<std::uint32_t>(m.crc_juste ? crc : ~crc));
    position += 4;
  }
}

// A damaged PNG of 1.1 MB whose header promises a 16384 × 16384 RGBA image: its image data are
// random bytes under a right CRC.
inline void poser_png_aleatoire(const std::filesystem::path& chemin, std::uint64_t germe) {
  std::string donnees(1100000, '\0');
  std::mt19937_64 alea(germe);
  for (char& c : donnees) c = static_cast<char>(alea());
  poser_png_creux(chemin, entete_png_juste(16384, 16384, 8),
                  {{"IDAT", static_cast<std::uint32_t>(donnees.size()), donnees}, {"IEND", 0, ""}});
}

inline std::string contenu_de(const std::filesystem::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::span<const std::uint8_t> octets_de(std::string_view texte) {
  return {reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()};
}

// The names in a folder, sorted.
inline std::vector<std::string> noms_dans(const std::filesystem::path& dossier) {
  std::vector<std::string> noms;
  for (const auto& e : std::filesystem::directory_iterator(dossier)) noms.push_back(e.path().filename().string());
  std::sort(noms.begin(), noms.end());
  return noms;
}

// Everything under a folder, by path relative to it: a file's contents, "-> " and a link's target
// (never followed), "/" for a folder. Two calls compare equal when nothing was written, moved or
// removed there.
inline std::map<std::string, std::string> arbre_de(const std::filesystem::path& dossier) {
  std::map<std::string, std::string> arbre;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dossier)) {
    const std::string nom = e.path().lexically_relative(dossier).string();
    if (e.is_symlink()) arbre[nom] = "-> " + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_directory()) arbre[nom] = "/";
    else arbre[nom] = contenu_de(e.path());
  }
  return arbre;
}
