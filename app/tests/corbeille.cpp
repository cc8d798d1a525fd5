// The freedesktop bin: files move with a .trashinfo that reads back with their real path, names
// never clash, links go as links, and another file system uses the bin at its own top.
#include "plateforme/corbeille.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>

#include "bibliotheque/visible.hpp"
#include "dossier_temporaire.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

std::string decoder_pourcent(std::string_view t) {
  std::string s;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' && i + 2 < t.size()) {
      s += static_cast<char>(std::stoi(std::string(t.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      s += t[i];
    }
  }
  return s;
}

struct Info {
  std::string chemin;  // decoded
  std::string date;
};

// Reads a .trashinfo, checking its layout.
Info lire_info(const fs::path& info) {
  const std::string texte = contenu_de(info);
  std::smatch m;
  static const std::regex forme("\\[Trash Info\\]\nPath=([A-Za-z0-9._~/%-]+)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n");
  EXPECT_TRUE(std::regex_match(texte, m, forme)) << texte;
  if (m.size() != 3) return {};
  return {decoder_pourcent(m[1].str()), m[2].str()};
}

class Corbeille : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("XDG_DATA_HOME")) sauve_ = v;
    setenv("XDG_DATA_HOME", (d_ / "donnees").c_str(), 1);
  }
  void TearDown() override {
    if (sauve_) {
      setenv("XDG_DATA_HOME", sauve_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  fs::path corbeille() const { return d_ / "donnees" / "Trash"; }

  DossierTemporaire d_;
  std::optional<std::string> sauve_;
};

TEST_F(Corbeille, AFileGoesWithItsRealPathAndTheDate) {
  const fs::path fichier = d_ / "Mes captures" / "2024-05-17 09.05.02 Café & thé 100%.png";
  poser_fichier(fichier, "contenu");
  auto jete = plateforme::deplacer_vers_la_corbeille(fichier);
  ASSERT_TRUE(jete) << jete.error().message();
  EXPECT_FALSE(fs::exists(fichier));
  EXPECT_EQ(jete->fichier, corbeille() / "files" / fichier.filename());
  EXPECT_EQ(jete->info, corbeille() / "info" / (fichier.filename().string() + ".trashinfo"));
  EXPECT_EQ(contenu_de(jete->fichier), "contenu");
  const Info info = lire_info(jete->info);
  EXPECT_EQ(info.chemin, fs::canonical(fichier.parent_path()) / fichier.filename());
  const std::time_t maintenant = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&maintenant, &local);
  EXPECT_EQ(info.date.substr(0, 4), std::to_string(local.tm_year + 1900));
}

TEST_F(Corbeille, TheSameNameTwiceGetsTwoPlaces) {
  poser_fichier(d_ / "a" / "x.png", "a");
  poser_fichier(d_ / "b" / "x.png", "b");
  poser_fichier(d_ / "c" / "x.png", "c");
  std::vector<std::string> noms;
  for (const char* dossier : {"a", "b", "c"}) {
    auto jete = plateforme::deplacer_vers_la_corbeille(d_ / dossier / "x.png");
    ASSERT_TRUE(jete) << jete.error().message();
    EXPECT_EQ(contenu_de(jete->fichier), dossier);
    EXPECT_EQ(lire_info(jete->info).chemin, (fs::canonical(d_ / dossier) / "x.png").string());
    noms.push_back(jete->fichier.filename().string());
  }
  EXPECT_EQ(noms, (std::vector<std::string>{"x.png", "x.2.png", "x.3.png"}));
  EXPECT_EQ(noms_dans(corbeille() / "info"),
            (std::vector<std::string>{"x.2.png.trashinfo", "x.3.png.trashinfo", "x.png.trashinfo"}));
}

TEST_F(Corbeille, LinksFoldersAndLongNames) {
  poser_fichier(d_ / "cible.png", "cible");
  fs::create_symlink(d_ / "cible.png", d_ / "lien.png");
  auto lien = plateforme::deplacer_vers_la_corbeille(d_ / "lien.png");
  ASSERT_TRUE(lien) << lien.error().message();
  EXPECT_TRUE(fs::is_symlink(lien->fichier));
  EXPECT_EQ(contenu_de(d_ / "cible.png"), "cible");

  poser_fichier(d_ / "dossier" / "dedans.png", "x");
  auto dossier = plateforme::deplacer_vers_la_corbeille(d_ / "dossier");
  ASSERT_TRUE(dossier) << dossier.error().message();
  EXPECT_EQ(contenu_de(dossier->fichier / "dedans.png"), "x");

  const std::string long_nom = std::string(246, 'n') + "é.png";  // 253 bytes: the info file's name would pass 255
  poser_fichier(d_ / long_nom, "long");
  auto longue = plateforme::deplacer_vers_la_corbeille(d_ / long_nom);
  ASSERT_TRUE(longue) << longue.error().message();
  EXPECT_LE(longue->info.filename().string().size(), 255u);
  EXPECT_TRUE(plateforme::utf8_valide(longue->info.filename().string()));
  EXPECT_EQ(lire_info(longue->info).chemin, (fs::canonical(d_.chemin()) / long_nom).string());
}

TEST_F(Corbeille, AMissingFileIsAnErrorSentence) {
  auto r = corbeille_systeme(*plateforme::DossierTenu::ouvrir(d_.chemin()), "absent.png");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fmt::format("{} : {}", (d_ / "absent.png").string(),
                                   std::error_code(ENOENT, std::system_category()).message()));
  EXPECT_FALSE(fs::exists(corbeille()));
}

// A file on another file system goes to the bin at that file system's top, its path recorded
// from there; nothing is copied across.
TEST_F(Corbeille, AnotherFileSystemUsesItsOwnBin) {
  struct stat ici {}, la {};
  if (::stat("/dev/shm", &la) != 0 || ::stat(d_.chemin().c_str(), &ici) != 0 || la.st_dev == ici.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  std::string modele = "/dev/shm/kestrani-test-XXXXXX";
  ASSERT_NE(::mkdtemp(modele.data()), nullptr);
  const fs::path dossier = modele;
  poser_fichier(dossier / "a.png", "ailleurs");
  auto jete = plateforme::deplacer_vers_la_corbeille(dossier / "a.png");
  fs::remove_all(dossier);
  ASSERT_TRUE(jete) << jete.error().message();
  const fs::path sommet = "/dev/shm/.Trash-" + std::to_string(::getuid());
  EXPECT_EQ(jete->fichier.parent_path(), sommet / "files");
  EXPECT_EQ(contenu_de(jete->fichier), "ailleurs");
  EXPECT_EQ(fs::path("/dev/shm") / lire_info(jete->info).chemin, dossier / "a.png");
  // The bin's own folders stay: another run may be using them.
  fs::remove(jete->fichier);
  fs::remove(jete->info);
  EXPECT_FALSE(fs::exists(corbeille() / "files"));
}

}  // namespace
