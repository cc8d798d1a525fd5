// What the kill campaign checks after each kill, with the program's own readers:
//
//   verifier configuration-par-defaut        prints a configuration with manual updates, in English
//   verifier configuration FILE              the configuration reads (exit 1 otherwise)
//   verifier bibliotheque ROOT MEMOIRE MAX   every document reads and names an original with its
//                                            SHA-256; no original changed or vanished since the
//                                            last run (their SHA-256 kept in MEMOIRE); no visible
//                                            image shows other than its document unless it is older
//                                            than it (then it counts as stale: at most MAX of them)
//   verifier provisoires DIR...              counts temporary files, and those over a minute old
//
// A broken rule prints one line and the exit status is 1.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "configuration.hpp"
#include "document.hpp"
#include "image.hpp"
#include "rendu.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> lire(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::int64_t modifie(const fs::path& p) {
  struct stat s {};
  if (::stat(p.c_str(), &s) != 0) return -1;
  return std::int64_t(s.st_mtim.tv_sec) * 1'000'000'000 + s.st_mtim.tv_nsec;
}

int fautes = 0;
void faute(const std::string& texte) {
  std::cout << "FAUTE " << texte << "\n";
  ++fautes;
}

int bibliotheque(const fs::path& racine, const fs::path& memoire, int perimees_permises) {
  std::map<std::string, std::string> connus;
  {
    std::ifstream f(memoire);
    std::string chemin, sha;
    while (f >> std::quoted(chemin) >> sha) connus[chemin] = sha;
  }
  int documents = 0, originaux = 0, visibles = 0, perimees = 0, orphelins = 0;
  std::map<std::string, std::string> vus;
  const fs::path originaux_dossier = racine / ".originaux";
  if (fs::is_directory(originaux_dossier)) {
    for (const auto& mois : fs::directory_iterator(originaux_dossier)) {
      // Beside the month folders, the records of operations under way.
      if (!mois.is_directory()) continue;
      for (const auto& e : fs::directory_iterator(mois.path())) {
        const fs::path p = e.path();
        const std::string nom = p.filename().string();
        if (nom.starts_with(".")) continue;
        if (p.extension() == ".png") {
          ++originaux;
          vus[p.string()] = coeur::empreinte_sha256(lire(p));
          if (!fs::exists(fs::path(p).replace_extension(".json"))) ++orphelins;
          continue;
        }
        if (p.extension() != ".json") continue;
        ++documents;
        const std::vector<std::uint8_t> octets = lire(p);
        auto document = coeur::lire_document(std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()));
        if (!document) {
          faute("document illisible " + p.string() + " : " + coeur::afficher_erreur(document.error()));
          continue;
        }
        const fs::path original = p.parent_path() / document->origine.fichier;
        const std::vector<std::uint8_t> png = lire(original);
        if (coeur::empreinte_sha256(png) != document->origine.sha256) {
          faute("original différent de son document " + original.string());
          continue;
        }
        const fs::path visible = racine / mois.path().filename() / (p.stem().string() + ".png");
        if (!fs::exists(visible)) continue;
        ++visibles;
        auto attendue = coeur::aplatir_depuis_octets(*document, png, nullptr);
        auto montree = coeur::decoder_png(lire(visible));
        if (attendue && montree && attendue->image == montree->image) continue;
        if (modifie(visible) < modifie(p)) {
          ++perimees;
          continue;
        }
        faute("image visible autre que son document, et pas plus ancienne " + visible.string());
      }
    }
  }
  for (const auto& [chemin, sha] : connus) {
    const auto v = vus.find(chemin);
    if (v == vus.end()) faute("original disparu " + chemin);
    else if (v->second != sha) faute("original modifié " + chemin);
  }
  if (perimees > perimees_permises) faute(std::to_string(perimees) + " images visibles périmées");
  std::ofstream f(memoire);
  for (const auto& [chemin, sha] : vus) f << std::quoted(chemin) << " " << sha << "\n";
  std::cout << "documents " << documents << " originaux " << originaux << " sans-document " << orphelins
            << " visibles " << visibles << " perimees " << perimees << "\n";
  return fautes == 0 ? 0 : 1;
}

int provisoires(int argc, char** argv) {
  int tous = 0, vieux = 0;
  const auto maintenant = fs::file_time_type::clock::now();
  for (int i = 2; i < argc; ++i) {
    if (!fs::exists(argv[i])) continue;
    for (const auto& e : fs::recursive_directory_iterator(argv[i])) {
      const std::string nom = e.path().filename().string();
      if (!nom.starts_with(".") || !nom.ends_with(".provisoire")) continue;
      ++tous;
      if (maintenant - e.last_write_time() > std::chrono::minutes(1)) {
        ++vieux;
        faute("provisoire de plus d'une minute " + e.path().string());
      }
    }
  }
  std::cout << "provisoires " << tous << " vieux " << vieux << "\n";
  return vieux == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string quoi = argc > 1 ? argv[1] : "";
  if (quoi == "configuration-par-defaut") {
    coeur::Configuration c = coeur::configuration_par_defaut();
    c.langue = "en";
    c.mise_a_jour = coeur::ModeDeMiseAJour::manuelle;
    std::cout << coeur::ecrire_configuration(c);
    return 0;
  }
  if (quoi == "configuration" && argc == 3) {
    const std::vector<std::uint8_t> octets = lire(argv[2]);
    auto c = coeur::lire_configuration(std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()));
    if (!c) faute(std::string("configuration illisible : ") + coeur::afficher_erreur(c.error()));
    return c ? 0 : 1;
  }
  if (quoi == "bibliotheque" && argc == 5) return bibliotheque(argv[2], argv[3], std::stoi(argv[4]));
  if (quoi == "provisoires") return provisoires(argc, argv);
  std::cerr << "usage: see the top of verifier.cpp\n";
  return 2;
}
