// The atomic, durable write: temporary file beside the target, one rename, nothing left behind,
// never a write through whatever sits at the temporary name, nothing removed but the temporaries
// of its own file, never a FIFO or a device replaced.
#include "ecriture_atomique.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "attente.hpp"
#include "dossier_temporaire.hpp"
#include "ecrivain_qui_attend.hpp"
#include "plateforme/descripteur.hpp"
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

// Whatever sits at the temporary name is never written through. A regular file no one holds (a
// stale file, a second hard link of another file) is taken for one a writer left, and goes;
// anything else is not the program's: it is left as it was, never opened, and the write goes on
// under another name. A FIFO opened to look at it would let its waiting writer through.
TEST(EcritureAtomique, WhatSitsAtTheTemporaryNameIsNeverWrittenThrough) {
  DossierTemporaire d;
  poser_fichier(d / "victime", "intacte");
  const fs::path temporaire = d / provisoire("a.png");
  std::optional<EcrivainQuiAttend> ecrivain;
  struct Pose {
    const char* nom;
    std::function<void()> poser;
    bool reste;
  };
  const Pose poses[] = {
      {"a stale file", [&] { poser_fichier(temporaire, "reste d'un arrêt brutal, plus long que le nouveau contenu"); },
       false},
      {"a second hard link of another file", [&] { fs::create_hard_link(d / "victime", temporaire); }, false},
      {"a link to another file", [&] { fs::create_symlink(d / "victime", temporaire); }, true},
      {"a link to nowhere", [&] { fs::create_symlink(d / "nulle-part", temporaire); }, true},
      {"a folder", [&] { fs::create_directory(temporaire); }, true},
      {"a socket",
       [&] {
         const plateforme::Descripteur s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
         sockaddr_un adresse{};
         adresse.sun_family = AF_UNIX;
         if (temporaire.native().size() >= sizeof adresse.sun_path) return;
         std::memcpy(adresse.sun_path, temporaire.c_str(), temporaire.native().size());
         (void)::bind(s.get(), reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse);
       },
       true},
      // The null device's numbers, where this process may make devices.
      {"a device", [&] { (void)::mknod(temporaire.c_str(), S_IFCHR | 0666, ::makedev(1, 3)); }, true},
      {"a FIFO a writer waits on", [&] { if (::mkfifo(temporaire.c_str(), 0600) == 0) ecrivain.emplace(temporaire); },
       true},
  };
  for (const Pose& p : poses) {
    SCOPED_TRACE(p.nom);
    p.poser();
    if (!fs::exists(fs::symlink_status(temporaire))) {
      std::cout << "[ SKIPPED  ] " << p.nom << ": refused here\n";
      continue;
    }
    if (ecrivain) ASSERT_TRUE(attendre_que([&] { return ecrivain->attend(); }));
    const fs::file_type genre = fs::symlink_status(temporaire).type();
    const std::string contenu = fmt::format("nouveau, {}", p.nom);
    ASSERT_TRUE(ecrire_fichier_atomique(d / "a.png", std::string_view(contenu)));
    EXPECT_EQ(contenu_de(d / "a.png"), contenu);
    EXPECT_EQ(contenu_de(d / "victime"), "intacte");
    if (ecrivain) EXPECT_FALSE(ecrivain->passe());
    std::vector<std::string> noms = {"a.png", "victime"};
    if (p.reste) {
      EXPECT_EQ(fs::symlink_status(temporaire).type(), genre);
      noms.insert(noms.begin(), temporaire.filename());
    }
    EXPECT_EQ(noms_dans(d.chemin()), noms);
    ecrivain.reset();
    fs::remove(temporaire);
  }
}

// Temporary files that the writers of a file which are gone left behind (last written over a
// minute ago) go before a write of that file; one a running write may still own stays, and so does
// anything that only looks like one. Those of other files stay, whatever their age: a user's own
// files may bear such names beside an export.
TEST(EcritureAtomique, LeftoversOfGoneWritersGoBeforeAWrite) {
  DossierTemporaire d;
  const auto il_y_a = [](std::chrono::seconds duree) { return fs::file_time_type::clock::now() - duree; };
  // Long enough that its temporary names are shortened to fit.
  const std::string long_nom = std::string(246, 'n') + ".png";
  const std::string fin = ".4250.provisoire";
  struct Pose {
    std::string nom;
    bool dossier;
    std::chrono::seconds age;
    bool reste;
  };
  const Pose poses[] = {
      {".a.png.4242.provisoire", false, std::chrono::seconds(120), false},
      {".a.png.7.provisoire", false, std::chrono::seconds(3600), false},
      {".a.png.4243.provisoire", false, std::chrono::seconds(5), true},       // a write may be running
      {".a.png.4244.provisoire", true, std::chrono::seconds(120), true},      // a folder
      {".a.png.x1.provisoire", false, std::chrono::seconds(120), true},       // not a thread id
      {"a.png.4245.provisoire", false, std::chrono::seconds(120), true},      // not hidden
      {".provisoire", false, std::chrono::seconds(120), true},
      {".a.png.4246.provisoire.png", false, std::chrono::seconds(120), true},
      {".a.png.4247-2.provisoire", false, std::chrono::seconds(120), false},  // a second variant
      {".a.png.4248-.provisoire", false, std::chrono::seconds(120), true},
      {".a.png.-1.provisoire", false, std::chrono::seconds(120), true},
      {".a.png.4249-1-2.provisoire", false, std::chrono::seconds(120), true},
      {"." + long_nom.substr(0, 255 - 1 - fin.size()) + fin, false, std::chrono::seconds(120), false},
      // Other files' temporary names.
      {".notes.txt.12345.provisoire", false, std::chrono::seconds(300), true},
      {".report.odt.999.provisoire", false, std::chrono::seconds(3600), true},
      {".b.png.4251.provisoire", false, std::chrono::seconds(120), true},
      {".xa.png.4252.provisoire", false, std::chrono::seconds(120), true},
      {"." + long_nom.substr(0, 200) + fin, false, std::chrono::seconds(120), true},
  };
  std::vector<std::string> restent = {"a.png", long_nom};
  for (const Pose& p : poses) {
    if (p.dossier) fs::create_directory(d / p.nom);
    else poser_fichier(d / p.nom, "reste");
    fs::last_write_time(d / p.nom, il_y_a(p.age));
    if (p.reste) restent.push_back(p.nom);
  }
  ASSERT_TRUE(ecrire_fichier_atomique(d / "a.png", std::string_view("octets")));
  ASSERT_TRUE(ecrire_fichier_atomique(d / long_nom, std::string_view("octets")));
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

  const auto dossier = plateforme::DossierTenu::ouvrir(d.chemin());
  for (const std::string& nom : {tenu, abandonne}) plateforme::retirer_provisoire_abandonne(*dossier, nom);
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
