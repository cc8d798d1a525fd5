// The freedesktop bin: files move with a .trashinfo that reads back with their real path, names
// never clash, links go as links, another file system uses the bin at its own top, and the bin's
// own folders are never reached through a link.
#include "plateforme/corbeille.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <regex>

#include "arret_sur_appel.hpp"
#include "bibliotheque/classement.hpp"
#include "bibliotheque/lecture.hpp"
#include "bibliotheque/visible.hpp"
#include "bibliotheque_essais.hpp"
#include "dossier_temporaire.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"
#include "variable_d_environnement.hpp"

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

// Unmounts what the test mounted there when it ends, however it ends.
struct Demontage {
  fs::path point;
  ~Demontage() { ::umount2(point.c_str(), MNT_DETACH); }
};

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
  ASSERT_TRUE(jete) << jete.error().erreur.message();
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
    ASSERT_TRUE(jete) << jete.error().erreur.message();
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
  ASSERT_TRUE(lien) << lien.error().erreur.message();
  EXPECT_TRUE(fs::is_symlink(lien->fichier));
  EXPECT_EQ(contenu_de(d_ / "cible.png"), "cible");

  poser_fichier(d_ / "dossier" / "dedans.png", "x");
  auto dossier = plateforme::deplacer_vers_la_corbeille(d_ / "dossier");
  ASSERT_TRUE(dossier) << dossier.error().erreur.message();
  EXPECT_EQ(contenu_de(dossier->fichier / "dedans.png"), "x");

  const std::string long_nom = std::string(246, 'n') + "é.png";  // 253 bytes: the info file's name would pass 255
  poser_fichier(d_ / long_nom, "long");
  auto longue = plateforme::deplacer_vers_la_corbeille(d_ / long_nom);
  ASSERT_TRUE(longue) << longue.error().erreur.message();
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
  ASSERT_TRUE(jete) << jete.error().erreur.message();
  const fs::path sommet = "/dev/shm/.Trash-" + std::to_string(::getuid());
  EXPECT_EQ(jete->fichier.parent_path(), sommet / "files");
  EXPECT_EQ(contenu_de(jete->fichier), "ailleurs");
  EXPECT_EQ(fs::path("/dev/shm") / lire_info(jete->info).chemin, dossier / "a.png");
  // The bin's own folders stay: another run may be using them.
  fs::remove(jete->fichier);
  fs::remove(jete->info);
  EXPECT_FALSE(fs::exists(corbeille() / "files"));
}

// The first move to the bin makes the user's data folder where it is missing, with its missing
// parents (~/.local and ~/.local/share when $XDG_DATA_HOME is not set), then the bin and its two
// folders: each the user's alone, as is the info file that says where the file came from.
TEST_F(Corbeille, TheFoldersMadeForTheBinAreTheUsersAlone) {
  const fs::path maison = d_ / "maison";
  fs::create_directory(maison);
  const Variable chez_soi("HOME", maison.string()), donnees("XDG_DATA_HOME", std::nullopt);
  poser_fichier(d_ / "a.png", "a");
  auto jete = plateforme::deplacer_vers_la_corbeille(d_ / "a.png");
  ASSERT_TRUE(jete) << jete.error().erreur.message();
  EXPECT_EQ(jete->fichier, maison / ".local/share/Trash/files/a.png");
  for (const char* dossier : {".local", ".local/share", ".local/share/Trash", ".local/share/Trash/files",
                              ".local/share/Trash/info"}) {
    EXPECT_EQ(fs::status(maison / dossier).permissions(), fs::perms::owner_all) << dossier;
  }
  EXPECT_EQ(fs::status(jete->info).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A file on another disk goes to the bin at that disk's top, never into a folder someone else made
// or can read: "$top/.Trash/$uid" only when "$top/.Trash" is a real folder (not a link) with the
// sticky bit and "$uid" there is the user's alone; else "$top/.Trash-$uid", made the user's alone,
// and refused when it is not. What is not used is left as it was. The disk is a tmpfs of the test's
// own, and another user's folders are given away with chown: as root only.
TEST_F(Corbeille, TheBinOnAnotherDiskIsNeverSomeoneElsesFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a disk and giving folders away need root";
  const fs::path haut = d_ / "disque";
  fs::create_directory(haut);
  if (::mount("tmpfs", haut.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  const Demontage demontage{haut};

  const std::string uid = std::to_string(::getuid());
  const std::string propre = ".Trash-" + uid, partagee = ".Trash/" + uid;
  constexpr uid_t AUTRE = 65534;
  constexpr fs::perms COLLANT = fs::perms::all | fs::perms::sticky_bit, OUVERT = fs::perms::all,
                     A_SOI = fs::perms::owner_all, LISIBLE = A_SOI | fs::perms::group_read | fs::perms::others_read;
  const std::error_code REFUS(EPERM, std::system_category());
  const auto dossier = [&](const std::string& relatif, fs::perms mode, uid_t proprietaire = ::getuid()) {
    fs::create_directories(haut / relatif);
    fs::permissions(haut / relatif, mode);
    ASSERT_EQ(::chown((haut / relatif).c_str(), proprietaire, ::getgid()), 0) << relatif;
  };
  const auto lien = [&](const std::string& cible, const std::string& relatif) {
    fs::create_directory_symlink(cible, haut / relatif);
  };
  // The shared .Trash as it should be, and in it the user's own folder so made.
  const auto dans_la_commune = [&](fs::perms mode, uid_t proprietaire = ::getuid()) {
    dossier(".Trash", COLLANT);
    dossier(partagee, mode, proprietaire);
  };
  struct Cas {
    const char* nom;
    std::function<void()> preparer;
    std::optional<std::string> corbeille;  // the bin used; none: refused, naming .Trash-$uid
    std::error_code refus;                 // none: refused as a link
  };
  const Cas cas[] = {
      {"no .Trash", [] {}, propre, {}},
      {".Trash with the sticky bit", [&] { dossier(".Trash", COLLANT); }, partagee, {}},
      {".Trash without the sticky bit", [&] { dossier(".Trash", OUVERT); }, propre, {}},
      {".Trash a link to a folder with the sticky bit", [&] { dossier("commune", COLLANT), lien("commune", ".Trash"); },
       propre, {}},
      {"$uid another user's, open to all",
       [&] {
         dans_la_commune(OUVERT, AUTRE);
         dossier(partagee + "/files", OUVERT, AUTRE);
         dossier(partagee + "/info", OUVERT, AUTRE);
       },
       propre, {}},
      {"$uid another user's, closed", [&] { dans_la_commune(A_SOI, AUTRE); }, propre, {}},
      {"$uid the user's, open to all", [&] { dans_la_commune(OUVERT); }, propre, {}},
      {"$uid the user's, readable by others", [&] { dans_la_commune(LISIBLE); }, propre, {}},
      {"$uid a link to a folder of the user's alone",
       [&] { dossier(".Trash", COLLANT), dossier("a-moi", A_SOI), lien("../a-moi", partagee); }, propre, {}},
      {"$uid the user's alone", [&] { dans_la_commune(A_SOI); }, partagee, {}},
      {".Trash-$uid another user's", [&] { dossier(propre, A_SOI, AUTRE); }, std::nullopt, REFUS},
      {".Trash-$uid open to others", [&] { dossier(propre, A_SOI | fs::perms::others_all); }, std::nullopt, REFUS},
      {".Trash-$uid a link", [&] { dossier("a-moi", A_SOI), lien("a-moi", propre); }, std::nullopt, {}},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    for (const auto& e : fs::directory_iterator(haut)) fs::remove_all(e.path());
    k.preparer();
    poser_fichier(haut / "bib" / "a.png", "a");
    const auto avant = arbre_de(haut);
    auto jete = plateforme::deplacer_vers_la_corbeille(haut / "bib" / "a.png");
    const auto apres = arbre_de(haut);
    if (!k.corbeille) {
      ASSERT_FALSE(jete);
      EXPECT_EQ(jete.error().chemin, haut / propre);
      EXPECT_EQ(jete.error().erreur, k.refus);
      EXPECT_EQ(apres, avant);
      continue;
    }
    ASSERT_TRUE(jete) << jete.error().chemin << ": " << jete.error().erreur.message();
    EXPECT_EQ(jete->fichier, haut / *k.corbeille / "files" / "a.png");
    EXPECT_EQ(contenu_de(jete->fichier), "a");
    struct stat s {};
    ASSERT_EQ(::lstat((haut / *k.corbeille).c_str(), &s), 0);
    EXPECT_EQ(s.st_uid, ::getuid());
    EXPECT_EQ(s.st_mode & 07777, 0700u);
    // Everything else as it was.
    for (const auto& [chemin, contenu] : avant) {
      if (chemin != "bib/a.png") {
        EXPECT_EQ(apres.count(chemin) ? apres.at(chemin) : "(gone)", contenu) << chemin;
      }
    }
    for (const auto& [chemin, contenu] : apres) {
      if (!avant.count(chemin)) {
        EXPECT_TRUE(chemin.starts_with(*k.corbeille)) << chemin;
      }
    }
  }
}

// A library reached through a bind mount (its folder bound to another on the same disk, the disk a
// tmpfs of the test's own) sends a capture's files to the bin at the top of that mount, where it is
// bound: never to the top of the disk it shows (where the rename would fail across the mounts),
// nor to the user's own bin when that lies on the same disk outside the mount. Nothing is made
// outside the mount. As root only, to mount.
TEST_F(Corbeille, ALibraryUnderABindMountUsesTheBinAtTheTopOfThatMount) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  const fs::path disque = d_ / "disque";
  fs::create_directory(disque);
  if (::mount("tmpfs", disque.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0755") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  const Demontage demontage_du_disque{disque};
  const fs::path source = disque / "source", vue = disque / "vue";
  fs::create_directories(source);
  fs::create_directory(vue);
  if (::mount(source.c_str(), vue.c_str(), nullptr, MS_BIND, nullptr) != 0) GTEST_SKIP() << "no bind mount here";
  const Demontage demontage_de_la_vue{vue};
  const std::string corbeille = ".Trash-" + std::to_string(::getuid());

  struct Cas {
    const char* nom;
    fs::path donnees;  // $XDG_DATA_HOME
  };
  const Cas cas[] = {{"the user's bin on another disk", d_ / "donnees"},
                     {"the user's bin on the same disk, outside the mount", disque / "donnees"}};
  std::uint32_t graine = 1;
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    for (const auto& e : fs::directory_iterator(source)) fs::remove_all(e.path());
    fs::remove_all(k.donnees);
    setenv("XDG_DATA_HOME", k.donnees.c_str(), 1);
    auto c = ranger_capture(vue / "bib", une_capture(graine), a_la_seconde(graine), provenance_de("Firefox"),
                            ChoixDeFiligrane{});
    ++graine;
    ASSERT_TRUE(c) << c.error();
    const auto avant = arbre_de(disque);

    auto jete = mettre_a_la_corbeille(lire_bibliotheque(vue / "bib").visibles.at(0), corbeille_systeme);
    ASSERT_TRUE(jete) << jete.error().raison;
    EXPECT_EQ(jete->deplaces, 3u);
    EXPECT_EQ(noms_dans(vue / corbeille / "files").size(), 3u);
    EXPECT_TRUE(noms_dans(c->image.parent_path()).empty());
    EXPECT_FALSE(fs::exists(k.donnees / "Trash"));
    for (const auto& [chemin, contenu] : arbre_de(disque)) {
      if (!avant.count(chemin)) {
        EXPECT_TRUE(chemin.starts_with("vue/" + corbeille) || chemin.starts_with("source/" + corbeille)) << chemin;
      }
    }
  }
}

// One of the bin's folders a link to a folder outside, put there before a capture goes to the bin,
// or while its first file goes (after the bin was reached, as the info file is made or as the file
// is renamed into it): nothing goes outside, ever. Put there before, it stops the move before
// anything moves; put there during it, the first file lands in the real bin, the next one is
// refused, and the first comes back from the real bin. Either way the sentence names the bin's
// folder as a link, and the capture is whole in the library.
TEST_F(Corbeille, TheBinsOwnFoldersAreNeverReachedThroughALink) {
  // The info file's making: the second file the move makes, after the record of the move.
  const auto creation = [n = 0](const essai::AppelSysteme& a) mutable {
    return a.entree && a.numero == SYS_openat && (a.arguments[2] & O_CREAT) != 0 && ++n == 2;
  };
  const auto renommage = [](const essai::AppelSysteme& a) { return a.entree && a.numero == SYS_renameat2; };
  struct Cas {
    const char* dossier;
    std::function<bool(const essai::AppelSysteme&)> pendant;  // none: put there before
  };
  const Cas cas[] = {{"Trash", {}},    {"Trash/files", {}},         {"Trash/info", {}},
                     {"Trash", creation}, {"Trash/files", renommage}, {"Trash/info", creation}};
  std::uint32_t graine = 1;
  for (const Cas& k : cas) {
    SCOPED_TRACE(std::string(k.dossier) + (k.pendant ? ", during" : ", before"));
    const fs::path racine = d_ / ("bib" + std::to_string(graine)), ailleurs = d_ / "ailleurs";
    const fs::path lien = d_ / "donnees" / k.dossier, range = lien.parent_path() / "range";
    fs::remove_all(d_ / "donnees");
    fs::remove_all(ailleurs);
    fs::create_directories(d_ / "donnees" / "Trash" / "files");
    fs::create_directories(d_ / "donnees" / "Trash" / "info");
    fs::create_directories(ailleurs / "files");
    fs::create_directories(ailleurs / "info");
    auto c = ranger_capture(racine, une_capture(graine), a_la_seconde(graine), provenance_de("Firefox"),
                            ChoixDeFiligrane{});
    ++graine;
    ASSERT_TRUE(c) << c.error();
    const EntreeBibliotheque entree = lire_bibliotheque(racine).visibles.at(0);
    const auto dehors = arbre_de(ailleurs);
    const auto capture = arbre_de(racine);
    const auto mettre_en_place = [&] {
      fs::rename(lien, range);
      fs::create_directory_symlink(ailleurs, lien);
    };
    const auto jeter = [&] {
      auto jete = mettre_a_la_corbeille(entree, corbeille_systeme);
      return jete ? std::to_string(jete->deplaces)
                  : std::to_string(jete.error().dans_la_corbeille.size()) + " " + jete.error().raison;
    };

    std::string dit;
    const std::string pourquoi = formater_libelle_valeur(lien, textes().lien_dans_la_corbeille);
    if (k.pendant) {
      bool mis = false;
      const auto enfant = essai::dans_un_enfant(jeter, {k.pendant, [&] { mettre_en_place(), mis = true; }});
      if (!enfant) GTEST_SKIP() << "no child can be traced here";
      EXPECT_TRUE(mis);
      EXPECT_EQ(*enfant, "0 " + pourquoi);
      // The real "files" folder, wherever the link put it.
      const fs::path fichiers = lien.filename() == "Trash" ? range / "files"
                                : lien.filename() == "files" ? range
                                                             : d_ / "donnees" / "Trash" / "files";
      EXPECT_TRUE(noms_dans(fichiers).empty());
    } else {
      mettre_en_place();
      EXPECT_EQ(jeter(), "0 " + pourquoi);
    }
    EXPECT_EQ(arbre_de(racine), capture);
    EXPECT_EQ(arbre_de(ailleurs), dehors);
  }
}

}  // namespace
