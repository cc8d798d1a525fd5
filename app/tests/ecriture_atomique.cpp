// The atomic, durable write: temporary file beside the target, one rename, nothing left behind,
// never a write through whatever sits at the temporary name, never a FIFO or a device replaced.
#include "ecriture_atomique.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <functional>
#include <thread>

#include "dossier_temporaire.hpp"
#include "plateforme/fichiers.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

std::string raison(int code) { return std::error_code(code, std::system_category()).message(); }

// The temporary name this thread uses for a target name.
std::string provisoire(std::string_view nom) { return fmt::format(".{}.{}.provisoire", nom, ::getpid()); }

TEST(EcritureAtomique, CreatesThenReplacesAndLeavesOnlyTheTarget) {
  DossierTemporaire d;
  const fs::path cible = d / "a.png";
  ASSERT_TRUE(ecrire_fichier_atomique(cible, std::string_view("premier")));
  EXPECT_EQ(contenu_de(cible), "premier");
  ASSERT_TRUE(ecrire_fichier_atomique(cible, std::string_view("second, plus long")));
  EXPECT_EQ(contenu_de(cible), "second, plus long");
  ASSERT_TRUE(ecrire_fichier_atomique(cible, std::string_view("")));
  EXPECT_EQ(fs::file_size(cible), 0u);
  EXPECT_EQ(noms_dans(d.chemin()), std::vector<std::string>{"a.png"});
}

TEST(EcritureAtomique, TemporaryNameCarriesTheThreadAndFitsInAName) {
  EXPECT_EQ(plateforme::nom_provisoire("a.png"), provisoire("a.png"));  // the main thread's id is the pid
  std::string autre;
  std::thread([&] { autre = plateforme::nom_provisoire("a.png"); }).join();
  EXPECT_NE(autre, provisoire("a.png"));
  EXPECT_TRUE(autre.starts_with(".a.png.") && autre.ends_with(".provisoire"));
  // A second variant of the same thread's: never the name of another thread's first.
  EXPECT_EQ(plateforme::nom_provisoire("a.png", 4), fmt::format(".a.png.{}-4.provisoire", ::getpid()));
  // Cut on a character boundary: "é" is two bytes and is never split.
  for (std::size_t longueur : {200u, 250u, 255u}) {
    std::string nom(longueur - 2, 'x');
    nom.insert(nom.size() - 40, "é");
    const std::string t = plateforme::nom_provisoire(nom);
    EXPECT_LE(t.size(), 255u) << longueur;
    EXPECT_TRUE(plateforme::utf8_valide(t)) << longueur;
    EXPECT_TRUE(t.ends_with(fmt::format(".{}.provisoire", ::getpid())));
  }
}

TEST(EcritureAtomique, FailuresLeaveTheFolderAsItWas) {
  DossierTemporaire d;
  poser_fichier(d / "fichier", "contenu");
  fs::create_directories(d / "dossier" / "plein");
  ASSERT_EQ(::mkfifo((d / "tube").c_str(), 0600), 0);
  const std::string long_256(256, 'n');
  struct Cas {
    fs::path cible;
    std::string attendu;
  };
  const std::vector<Cas> cas = {
      {d / "absent" / "a.png", fmt::format("{} : {}", (d / "absent" / "a.png").string(), raison(ENOENT))},
      // A regular file where a folder should be.
      {d / "fichier" / "a.png", fmt::format("{} : {}", (d / "fichier" / "a.png").string(), raison(ENOTDIR))},
      // The rename onto a folder is refused.
      {d / "dossier", fmt::format("{} : {}", (d / "dossier").string(), raison(EISDIR))},
      // A FIFO, like a device, is never replaced.
      {d / "tube", fmt::format("{} : pas un fichier ordinaire", (d / "tube").string())},
      {d / long_256, fmt::format("{} : {}", (d / long_256).string(), raison(ENAMETOOLONG))},
      {d / "..", fmt::format("{} : nom de fichier illisible", (d / "..").string())},
      {d / "x" / "", fmt::format("{} : nom de fichier illisible", (d / "x" / "").string())},
      {d / "\xff.png", fmt::format("{} : nom de fichier illisible", (d.chemin().string() + "/\xef\xbf\xbd.png"))},
  };
  for (const Cas& c : cas) {
    auto r = ecrire_fichier_atomique(c.cible, std::string_view("octets"));
    ASSERT_FALSE(r) << c.cible;
    EXPECT_EQ(r.error(), c.attendu);
  }
  EXPECT_EQ(noms_dans(d.chemin()), (std::vector<std::string>{"dossier", "fichier", "tube"}));
  EXPECT_EQ(noms_dans(d / "dossier"), std::vector<std::string>{"plein"});
  EXPECT_EQ(contenu_de(d / "fichier"), "contenu");
  EXPECT_TRUE(fs::is_fifo(d / "tube"));
}

TEST(EcritureAtomique, LongestNameIsWritten) {
  DossierTemporaire d;
  const std::string nom = std::string(251, 'n') + ".png";
  ASSERT_TRUE(ecrire_fichier_atomique(d / nom, std::string_view("octets")));
  EXPECT_EQ(noms_dans(d.chemin()), std::vector<std::string>{nom});
}

// Whatever sits at the temporary name is replaced, never written through: a stale file, a
// symbolic link to another file, a second hard link of another file.
TEST(EcritureAtomique, WhatSitsAtTheTemporaryNameIsNeverWrittenThrough) {
  DossierTemporaire d;
  poser_fichier(d / "victime", "intacte");
  const fs::path temporaire = d / provisoire("a.png");
  const std::vector<std::function<void()>> poses = {
      [&] { poser_fichier(temporaire, "reste d'un arrêt brutal, plus long que le nouveau contenu"); },
      [&] { fs::create_symlink(d / "victime", temporaire); },
      [&] { fs::create_symlink(d / "nulle-part", temporaire); },
      [&] { fs::create_hard_link(d / "victime", temporaire); },
  };
  for (std::size_t i = 0; i < poses.size(); ++i) {
    poses[i]();
    const std::string contenu = fmt::format("nouveau {}", i);
    ASSERT_TRUE(ecrire_fichier_atomique(d / "a.png", std::string_view(contenu))) << i;
    EXPECT_EQ(contenu_de(d / "a.png"), contenu) << i;
    EXPECT_EQ(contenu_de(d / "victime"), "intacte") << i;
    EXPECT_EQ(noms_dans(d.chemin()), (std::vector<std::string>{"a.png", "victime"})) << i;
  }
}

// Temporary files that writers which are gone left behind (last written over a minute ago) go
// before a write in their folder; one a running write may still own stays, and so does
// anything that only looks like one.
TEST(EcritureAtomique, LeftoversOfGoneWritersGoBeforeAWrite) {
  DossierTemporaire d;
  const auto il_y_a = [](std::chrono::seconds duree) { return fs::file_time_type::clock::now() - duree; };
  struct Pose {
    std::string nom;
    bool dossier;
    std::chrono::seconds age;
    bool reste;
  };
  const Pose poses[] = {
      {".b.png.4242.provisoire", false, std::chrono::seconds(120), false},
      {".c.json.7.provisoire", false, std::chrono::seconds(3600), false},
      {".d.png.4243.provisoire", false, std::chrono::seconds(5), true},       // a write may be running
      {".e.png.4244.provisoire", true, std::chrono::seconds(120), true},      // a folder
      {".f.png.x1.provisoire", false, std::chrono::seconds(120), true},       // not a thread id
      {"g.png.4245.provisoire", false, std::chrono::seconds(120), true},      // not hidden
      {".provisoire", false, std::chrono::seconds(120), true},
      {".h.png.4246.provisoire.png", false, std::chrono::seconds(120), true},
      {".i.png.4247-2.provisoire", false, std::chrono::seconds(120), false},  // a second variant
      {".j.png.4248-.provisoire", false, std::chrono::seconds(120), true},
      {".k.png.-1.provisoire", false, std::chrono::seconds(120), true},
      {".l.png.4249-1-2.provisoire", false, std::chrono::seconds(120), true},
  };
  std::vector<std::string> restent = {"a.png"};
  for (const Pose& p : poses) {
    if (p.dossier) fs::create_directory(d / p.nom);
    else poser_fichier(d / p.nom, "reste");
    fs::last_write_time(d / p.nom, il_y_a(p.age));
    if (p.reste) restent.push_back(p.nom);
  }
  ASSERT_TRUE(ecrire_fichier_atomique(d / "a.png", std::string_view("octets")));
  std::sort(restent.begin(), restent.end());
  EXPECT_EQ(noms_dans(d.chemin()), restent);
}

// However old it looks (a clock behind, a flush that takes minutes), a temporary file whose
// writer still runs stays: the writer, here another running copy, holds it locked until it is
// published. One that no one holds goes once it is over a minute old.
TEST(EcritureAtomique, ALiveWritersTemporaryStaysHoweverOld) {
  DossierTemporaire d;
  int vers_l_ecrivain[2], vers_l_essai[2];
  ASSERT_EQ(::pipe(vers_l_ecrivain), 0);
  ASSERT_EQ(::pipe(vers_l_essai), 0);
  const pid_t ecrivain = ::fork();
  ASSERT_GE(ecrivain, 0);
  if (ecrivain == 0) {
    // Prepares a.png, says so, and publishes it once told to (or once the test is gone).
    auto f = plateforme::FichierProvisoire::ecrire(d / "a.png", octets_de("en cours"));
    char c = f ? 'o' : 'n';
    bool publie = ::write(vers_l_essai[1], &c, 1) == 1;
    ::close(vers_l_ecrivain[1]);
    publie = ::read(vers_l_ecrivain[0], &c, 1) >= 0 && publie && f && f->publier(d / "a.png", true);
    ::_exit(publie ? 0 : 1);
  }
  ::close(vers_l_ecrivain[0]);
  ::close(vers_l_essai[1]);
  char pret = 0;
  EXPECT_EQ(::read(vers_l_essai[0], &pret, 1), 1);
  ::close(vers_l_essai[0]);
  EXPECT_EQ(pret, 'o');
  const std::string tenu = fmt::format(".a.png.{}.provisoire", ecrivain);  // its main thread's id
  const std::string abandonne = ".b.png.4242.provisoire";
  poser_fichier(d / abandonne, "reste");
  for (const std::string& nom : {tenu, abandonne})
    if (fs::exists(d / nom)) fs::last_write_time(d / nom, fs::file_time_type::clock::now() - std::chrono::minutes(2));

  plateforme::retirer_provisoires_abandonnes(*plateforme::DossierTenu::ouvrir(d.chemin()));
  EXPECT_EQ(noms_dans(d.chemin()), std::vector<std::string>{tenu});

  ::close(vers_l_ecrivain[1]);
  int statut = -1;
  ASSERT_EQ(::waitpid(ecrivain, &statut, 0), ecrivain);
  EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << "the writer could not publish";
  EXPECT_EQ(contenu_de(d / "a.png"), "en cours");
  EXPECT_EQ(noms_dans(d.chemin()), std::vector<std::string>{"a.png"});
}

// A thread of the filing pool can prepare the same name for two captures before it publishes
// either: the second temporary file takes another name and leaves the first writer's bytes alone.
TEST(EcritureAtomique, OneThreadPreparingOneNameTwiceKeepsBothFiles) {
  DossierTemporaire d;
  auto premier = plateforme::FichierProvisoire::ecrire(d / "a.png", octets_de("premier"));
  auto second = plateforme::FichierProvisoire::ecrire(d / "a.png", octets_de("second"));
  ASSERT_TRUE(premier && second);
  EXPECT_EQ(noms_dans(d.chemin()).size(), 2u);
  ASSERT_TRUE(premier->publier(d / "a.png", false));
  ASSERT_TRUE(second->publier(d / "a 2.png", false));
  EXPECT_EQ(contenu_de(d / "a.png"), "premier");
  EXPECT_EQ(contenu_de(d / "a 2.png"), "second");
  EXPECT_EQ(noms_dans(d.chemin()), (std::vector<std::string>{"a 2.png", "a.png"}));
}

TEST(EcritureAtomique, PublishingNeverReplaces) {
  DossierTemporaire d;
  ASSERT_TRUE(plateforme::publier_sans_remplacer(d / "a.png", octets_de("premier")));
  auto second = plateforme::publier_sans_remplacer(d / "a.png", octets_de("second"));
  ASSERT_FALSE(second);
  EXPECT_FALSE(second.error().nom_illisible);
  EXPECT_EQ(second.error().erreur, std::errc::file_exists);
  EXPECT_EQ(contenu_de(d / "a.png"), "premier");
  EXPECT_EQ(noms_dans(d.chemin()), std::vector<std::string>{"a.png"});
}

// Threads replacing one target: a reader only ever finds one writer's whole contents.
TEST(EcritureAtomique, ConcurrentWritersAndAReaderSeeWholeFiles) {
  DossierTemporaire d;
  const fs::path cible = d / "a.json";
  const std::string contenus[] = {std::string(200000, 'a'), std::string(100000, 'b')};
  ASSERT_TRUE(ecrire_fichier_atomique(cible, std::string_view(contenus[0])));
  std::atomic<bool> fini = false;
  std::atomic<int> lectures_fausses = 0;
  std::thread lecteur([&] {
    while (!fini) {
      const std::string lu = contenu_de(cible);
      if (lu != contenus[0] && lu != contenus[1]) ++lectures_fausses;
    }
  });
  std::vector<std::thread> ecrivains;
  for (int k = 0; k < 2; ++k) {
    ecrivains.emplace_back([&, k] {
      for (int i = 0; i < 20; ++i) EXPECT_TRUE(ecrire_fichier_atomique(cible, std::string_view(contenus[k])));
    });
  }
  for (auto& t : ecrivains) t.join();
  fini = true;
  lecteur.join();
  EXPECT_EQ(lectures_fausses, 0);
  EXPECT_EQ(noms_dans(d.chemin()), std::vector<std::string>{"a.json"});
}

}  // namespace
