// The relaunch after an update, with a small program standing in for the new version, and the new
// process's wait for the previous one.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "aides/releve.hpp"
#include "mise_a_jour/relance.hpp"
#include "plateforme/processus.hpp"

using namespace kestrani;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// "réussi" or the failure's sentence.
std::string issue(const tl::expected<void, std::string>& r) { return r ? "réussi" : r.error(); }

using Relance = AvecReleve;

TEST_F(Relance, LaNouvelleVersionDemarreSansRienDeLAncienne) {
  // This copy posed as another version and was itself waiting for someone.
  setenv("KESTRANI_VERSION_INSTALLEE", "0.3.0", 1);
  setenv("KESTRANI_ATTENDRE", "1", 1);
  const EmplacementDuProgramme emplacement{RELEVE_DE_LANCEMENT, fs::path(RELEVE_DE_LANCEMENT).parent_path()};
  ASSERT_EQ(issue(relancer_nouvelle_version(emplacement)), "réussi");
  EXPECT_EQ(lire_releve(),
            "arguments 0\n"
            "KESTRANI_ATTENDRE=" + std::to_string(getpid()) + "\n"
            "KESTRANI_VERSION_INSTALLEE absente\n"
            "KESTRANI_ESSAI_AJOUTEE absente\n"
            "fd0 /dev/null\n"
            "fd1 /dev/null\n"
            "fd2 /dev/null\n"
            "chef de session oui\n"
            "hérités\n");
  // The old process's own environment is left as it was.
  EXPECT_STREQ(std::getenv("KESTRANI_VERSION_INSTALLEE"), "0.3.0");
}

TEST_F(Relance, EchecsDuLancement) {
  const EmplacementDuProgramme absent{dossier_ / "kestrani", dossier_};
  EXPECT_EQ(issue(relancer_nouvelle_version(absent)),
            "la nouvelle version ne s'est pas lancée — No such file or directory");

  // The system never said where the program runs from: that sentence, and nothing started.
  EtatPartageMiseAJour etat;
  etat.installation = tl::unexpected(std::string("le système ne dit pas d'où Kestrani est lancé — x"));
  EXPECT_EQ(issue(relancer_depuis_contexte(etat)), "le système ne dit pas d'où Kestrani est lancé — x");
  etat.installation = EmplacementDuProgramme{RELEVE_DE_LANCEMENT, fs::path(RELEVE_DE_LANCEMENT).parent_path()};
  EXPECT_EQ(issue(relancer_depuis_contexte(etat)), "réussi");
  EXPECT_NE(lire_releve(), "");
}

TEST(AttendreProcessus, JusquALaFinDUnProcessusVivant) {
  auto pid = plateforme::demarrer_detache("/bin/sleep", {"1"});
  ASSERT_TRUE(pid.has_value());
  const auto debut = std::chrono::steady_clock::now();
  attendre_processus(static_cast<std::uint32_t>(*pid));
  const auto duree = std::chrono::steady_clock::now() - debut;
  EXPECT_GE(duree, 900ms);
  EXPECT_LT(duree, 19s);  // it ended well before the 20 s limit
}

TEST(AttendreProcessus, PasDAttentePourUnProcessusFini) {
  auto pid = plateforme::demarrer_detache("/bin/true", {});
  ASSERT_TRUE(pid.has_value());
  const fs::path dans_proc = "/proc/" + std::to_string(*pid);
  for (int i = 0; i < 2000 && fs::exists(dans_proc); ++i) std::this_thread::sleep_for(10ms);
  const auto debut = std::chrono::steady_clock::now();
  attendre_processus(static_cast<std::uint32_t>(*pid));
  attendre_processus(0);
  EXPECT_LT(std::chrono::steady_clock::now() - debut, 19s);
}

}  // namespace
