// A fresh folder under the system's temporary folder for one test, removed with what it holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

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
