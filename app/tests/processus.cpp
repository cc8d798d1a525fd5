// Running programs to their end, starting them detached, and waiting for processes.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <new>
#include <span>
#include <stop_token>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "aides/releve.hpp"
#include "attente.hpp"
#include "dossier_temporaire.hpp"
#include "plateforme/descripteur.hpp"
#include "plateforme/enfant_borne.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/processus.hpp"

using namespace kestrani::plateforme;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A shell runs the test scripts; the code under test never uses one.
tl::expected<FinDeProgramme, EchecDeDemarrage> sh(const std::string& script,
                                                  std::optional<std::size_t> limite = std::nullopt) {
  return executer_programme("/bin/sh", {"-c", script}, limite);
}

struct CasDeFin {
  const char* script;
  const char* sortie;
  const char* erreurs;
  const char* fin;
  bool reussi;
};

TEST(ExecuterProgramme, SortiesEtFins) {
  const CasDeFin cas[] = {
      {"printf out; printf err >&2", "out", "err", "exit code: 0", true},
      {"printf out; printf 'e1\\ne2\\n' >&2; exit 3", "out", "e1\ne2\n", "exit code: 3", false},
      {"exit 255", "", "", "exit code: 255", false},
      {"printf avant; kill -9 $$", "avant", "", "signal: 9", false},
      {"kill -TERM $$", "", "", "signal: 15", false},
      // Standard input is /dev/null: a reader of it ends at once instead of waiting.
      {"cat; echo fin", "fin\n", "", "exit code: 0", true},
  };
  for (const CasDeFin& c : cas) {
    SCOPED_TRACE(c.script);
    auto r = sh(c.script);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->sortie, c.sortie);
    EXPECT_EQ(r->erreurs, c.erreurs);
    EXPECT_EQ(r->texte_de_fin(), c.fin);
    EXPECT_EQ(r->reussi(), c.reussi);
    EXPECT_FALSE(r->sortie_tronquee);
  }
}

// A program that would run forever ends when the caller asks for a stop from another thread; a
// stop asked before the start ends it as soon as it started.
TEST(ExecuterProgramme, UnArretDemandeTermineLeProgramme) {
  for (const bool d_avance : {false, true}) {
    SCOPED_TRACE(d_avance ? "asked before" : "asked while it runs");
    DossierTemporaire dossier;
    std::stop_source arret;
    if (d_avance) arret.request_stop();
    // The program says it started, then sleeps; the stop comes once it said so.
    std::thread demandeur;
    if (!d_avance)
      demandeur = std::thread([&] {
        EXPECT_TRUE(attendre_que([&] { return fs::exists(dossier / "parti"); }, 20s)) << "the program never started";
        arret.request_stop();
      });
    auto r = executer_programme("/bin/sh", {"-c", "touch '" + (dossier / "parti").string() + "'; exec sleep 1000"},
                                std::nullopt, arret.get_token());
    if (demandeur.joinable()) demandeur.join();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->texte_de_fin(), "signal: 15");
  }
}

// The caller's reader sees the output as it comes, and stops an endless program the moment it
// has seen enough; a reader that never says stop changes nothing.
TEST(ExecuterProgramme, LeLecteurVoitLaSortieEtPeutLArreter) {
  std::size_t vus = 0;
  auto r = executer_programme("/bin/sh", {"-c", "yes ligne"}, std::nullopt, {}, [&](std::string_view morceau) {
    vus += morceau.size();
    return vus < 100000;
  });
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->arretee_par_le_lecteur);
  EXPECT_EQ(r->texte_de_fin(), "signal: 9");
  EXPECT_GE(vus, 100000u);
  EXPECT_LT(r->sortie.size(), 100000u) << "the piece that said stop is not kept";

  std::string copie;
  r = executer_programme("/usr/bin/printf", {"a\\nb"}, std::nullopt, {}, [&](std::string_view morceau) {
    copie += morceau;
    return true;
  });
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->arretee_par_le_lecteur);
  EXPECT_EQ(copie, "a\nb");
  EXPECT_EQ(r->sortie, "a\nb");
  EXPECT_TRUE(r->reussi());
}

TEST(ExecuterProgramme, ArgumentsPassesTelsQuels) {
  auto r = executer_programme("/usr/bin/printf", {"[%s]", "a b", "$HOME", "", "*", "'\"", "é"});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->sortie, "[a b][$HOME][][*]['\"][é]");
}

TEST(ExecuterProgramme, LesDeuxTubesSontLusEnsemble) {
  // Far more than a pipe holds on each stream, standard error first: reading one stream to its
  // end before the other would block both programs for ever.
  auto r = sh("head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr '\\0' o");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->sortie, std::string(2000000, 'o'));
  // Only the end of a long standard error is kept.
  EXPECT_EQ(r->erreurs, std::string(64 * 1024, 'e'));
  EXPECT_TRUE(r->reussi());
}

TEST(ExecuterProgramme, LimiteDeSortie) {
  struct Cas {
    const char* script;
    std::size_t limite;
    std::size_t lus;
    bool tronquee;
    bool arrete;  // it cannot have ended by itself before it was stopped
  };
  const Cas cas[] = {
      {"head -c 1000 /dev/zero", 1000, 1000, false, false},
      {"head -c 1001 /dev/zero", 1000, 1001, true, false},
      {"head -c 50000000 /dev/zero", 1048576, 1048577, true, true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.script);
    auto r = sh(c.script, c.limite);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->sortie.size(), c.lus);
    EXPECT_EQ(r->sortie_tronquee, c.tronquee);
    if (c.arrete) {
      EXPECT_EQ(r->texte_de_fin(), "signal: 9");
    }
  }
}

TEST(ExecuterProgramme, ProgrammeIntrouvableOuNonExecutable) {
  auto absent = executer_programme("/nulle/part/curl", {});
  ASSERT_FALSE(absent.has_value());
  EXPECT_TRUE(absent.error().introuvable);
  EXPECT_EQ(absent.error().erreur, std::errc::no_such_file_or_directory);

  // A file without any execute bit is refused even to root.
  char modele[] = "/tmp/kestrani-processus-XXXXXX";
  const int fd = mkstemp(modele);
  ASSERT_GE(fd, 0);
  ::write(fd, "#!/bin/sh\n", 10);
  ::close(fd);
  fs::permissions(modele, fs::perms::owner_read | fs::perms::owner_write);
  auto refuse = executer_programme(modele, {});
  fs::remove(modele);
  ASSERT_FALSE(refuse.has_value());
  EXPECT_FALSE(refuse.error().introuvable);
  EXPECT_EQ(refuse.error().erreur, std::errc::permission_denied);
}

// Started with some of our standard streams closed, our descriptors would take their numbers,
// which every child of ours makes its own input, output and error: the pipes to a program, a
// folder held to run a program from, a file kept for a function of ours run in a child. Opened on
// /dev/null at start, as the program does, they leave each to reach the child: the program's
// output and errors come through, its input still /dev/null; the program in the folder held
// answers; the function reads the file.
TEST(ExecuterProgramme, NosFluxStandardFermes) {
  DossierTemporaire dossier;
  {
    std::ofstream(dossier / "repond") << "#!/bin/sh\necho ici\n";
    std::ofstream(dossier / "lu") << "contenu";
  }
  fs::permissions(dossier / "repond", fs::perms(0755));
  const BornesDEnfant bornes{64 << 20, 20s, std::chrono::steady_clock::now() + 20s};
  for (const int fermes : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "0 to " << fermes - 1 << " closed");
    const pid_t enfant = ::fork();
    ASSERT_GE(enfant, 0);
    if (enfant == 0) {
      for (int fd = 0; fd < fermes; ++fd) ::close(fd);
      ouvrir_les_flux_standard_fermes();
      auto dans = DossierTenu::ouvrir(dossier.chemin());
      const Descripteur lu(::open((dossier / "lu").c_str(), O_RDONLY | O_CLOEXEC));
      if (!dans || !lu.valide()) ::_exit(5);
      auto r = sh("cat; printf out; printf err >&2");
      if (!r || r->sortie != "out" || r->erreurs != "err" || !r->reussi()) ::_exit(1);
      auto depuis_le_dossier = executer_programme_borne("./repond", {}, 1024, bornes, {}, dans->fd());
      if (!depuis_le_dossier || depuis_le_dossier->sortie != "ici\n") ::_exit(2);
      const int garde = lu.get();
      auto lecture = executer_dans_un_enfant(
          [&] {
            std::string texte(16, '\0');
            const ssize_t n = ::pread(garde, texte.data(), texte.size(), 0);
            texte.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            return texte;
          },
          bornes, 1024, std::span<const int>(&garde, 1));
      ::_exit(lecture && lecture->sortie == "contenu" ? 0 : 3);
    }
    int statut = 0;
    ASSERT_EQ(::waitpid(enfant, &statut, 0), enfant);
    ASSERT_TRUE(WIFEXITED(statut));
    EXPECT_EQ(WEXITSTATUS(statut), 0);
  }
}

TEST(ExecuterProgramme, AucunDescripteurHerite) {
  const int fd = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(fd, 3);
  auto r = sh("test -e /proc/self/fd/" + std::to_string(fd));
  ::close(fd);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->texte_de_fin(), "exit code: 1");
}

// A program run to its end goes with the process that started it, however that process ends:
// here it dies at once, its program (a long sleep) still running. A go-between adopts the orphan
// (it is a child subreaper) and waits for its end: killed, not left to finish its sleep.
TEST(ExecuterProgramme, LeProgrammeFinitAvecLeProcessus) {
  DossierTemporaire dossier;
  const fs::path fichier_du_pid = dossier / "pid";
  const std::string script = "echo $$ > '" + fichier_du_pid.string() + ".ecrit' && mv '" + fichier_du_pid.string() +
                             ".ecrit' '" + fichier_du_pid.string() + "' && exec sleep 30";
  const pid_t intermediaire = ::fork();
  ASSERT_GE(intermediaire, 0);
  if (intermediaire == 0) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t lanceur = ::fork();
    if (lanceur == 0) {
      // Started from a thread of its own, as the program's downloads are.
      std::thread([&] { executer_programme("/bin/sh", {"-c", script}); }).detach();
      ::_exit(attendre_que([&] { return fs::exists(fichier_du_pid); }, 20s) ? 0 : 3);
    }
    int statut = 0;
    if (::waitpid(lanceur, &statut, 0) != lanceur || !WIFEXITED(statut) || WEXITSTATUS(statut) != 0) ::_exit(2);
    std::ifstream f(fichier_du_pid);
    pid_t programme = 0;
    f >> programme;
    if (programme <= 0 || ::waitpid(programme, &statut, 0) != programme) ::_exit(2);
    ::_exit(WIFSIGNALED(statut) && WTERMSIG(statut) == SIGKILL ? 0 : 1);
  }
  int statut = 0;
  ASSERT_EQ(::waitpid(intermediaire, &statut, 0), intermediaire);
  ASSERT_TRUE(WIFEXITED(statut));
  EXPECT_EQ(WEXITSTATUS(statut), 0) << "1: the program outlived the process that started it; 2: no program seen";
}

// What a program starts goes with it: once it ended, whatever is left of its process group is
// killed, including what held its output open (read a moment more, then let go), and a deadline
// stops the whole group, not the program alone, and the program itself when it left the group.
// Run from a child held to limits, nothing it starts outlives it, even out of its group: gone to
// a session of its own, or orphaned.
TEST(ExecuterProgramme, CeQueLeProgrammeLanceFinitAvecLui) {
  struct Cas {
    const char* nom;
    bool borne;         // run by executer_programme_borne
    std::string lance;  // how the program starts a sleep in the background, then what it does
    std::chrono::milliseconds delai;
    const char* sortie;
    bool retenue;
    bool delai_depasse;
  };
  const Cas cas[] = {
      {"a process left holding its output", false, "sleep 1000 & echo $! > \"$1\"; echo fini", 20s, "fini\n", true,
       false},
      {"a process left with its output elsewhere", false, "sleep 1000 >/dev/null 2>&1 & echo $! > \"$1\"; echo fini",
       20s, "fini\n", false, false},
      {"a deadline passed while both run", false, "sleep 1000 & echo $! > \"$1\"; wait", 300ms, "", false, true},
      {"a deadline passed, the program gone to another group", false,
       "echo $$ > \"$1\"; exec perl -e 'setpgrp(0, getpgrp(getppid())); sleep 1000'", 1s, "", false, true},
      {"held: a session of its own, holding the output", true, "setsid sleep 1000 & echo $! > \"$1\"; echo fini", 20s,
       "fini\n", true, false},
      {"held: orphaned out of the group", true,
       "(setsid sleep 1000 >/dev/null 2>&1 & echo $! > \"$1\"); echo fini", 20s, "fini\n", false, false},
      {"held: a deadline passed, the program gone to another group", true,
       "echo $$ > \"$1\"; exec perl -e 'setpgrp(0, getpgrp(getppid())); sleep 1000'", 1s, "", false, true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire dossier;
    const fs::path fichier_du_pid = dossier / "pid";
    const std::vector<std::string> arguments{"-c", c.lance, "sh", fichier_du_pid.string()};
    const auto echeance = std::chrono::steady_clock::now() + c.delai;
    auto r = c.borne ? executer_programme_borne("/bin/sh", arguments, 1024, BornesDEnfant{64 << 20, 30s, echeance})
                     : executer_programme("/bin/sh", arguments, std::nullopt, {}, {}, echeance);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->sortie, c.sortie);
    EXPECT_EQ(r->sortie_retenue, c.retenue);
    EXPECT_EQ(r->delai_depasse, c.delai_depasse);
    EXPECT_EQ(r->reussi(), !c.delai_depasse);
    std::ifstream f(fichier_du_pid);
    pid_t laisse = 0;
    f >> laisse;
    ASSERT_GT(laisse, 0);
    // Held, it was reaped before the run returned.
    if (c.borne) {
      EXPECT_TRUE(processus_termine(laisse)) << "what it started still runs";
    }
    EXPECT_TRUE(attendre_que([&] { return processus_termine(laisse); }, 20s)) << "what it started still runs";
    ::kill(laisse, SIGKILL);
  }
}

// A program run from a held child ends with us, however we end (killed, asked to stop as at
// logout, or an exit while another of our threads runs the program), and takes with it all it
// started, even a process in a session of its own. A stand-in for the program that runs it, a
// fork of this test, is ended while the program sleeps; it runs the program from a thread of its
// own among many others, as the program does, or from its only one. The held child is told of our
// end once for each of our threads as they end.
TEST(ExecuterProgrammeBorne, CeQuIlLanceFinitAvecNous) {
  enum class Fin : std::uint8_t { Tue, Termine, Sortie };
  struct Cas {
    const char* nom;
    Fin fin;
    int autres_fils;  // threads of the stand-in beside the one that runs the program; none: its only one runs it
  };
  const Cas cas[] = {
      {"killed", Fin::Tue, 0},
      {"asked to stop", Fin::Termine, 0},
      {"an exit", Fin::Sortie, 0},
      {"killed, among many threads", Fin::Tue, 64},
      {"asked to stop, among many threads", Fin::Termine, 64},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire dossier;
    const fs::path fichier_du_pid = dossier / "pid";
    // The pid written whole before the file bears its name.
    const std::string script = "setsid sleep 300 >/dev/null 2>&1 & echo $! > \"$1.ecrit\" && mv \"$1.ecrit\" \"$1\"; "
                               "exec sleep 300";
    const auto pid_ecrit = [&] { return fs::exists(fichier_du_pid); };
    const pid_t lanceur = ::fork();
    ASSERT_GE(lanceur, 0);
    if (lanceur == 0) {
      const auto essai = [&] {
        executer_programme_borne("/bin/sh", {"-c", script, "sh", fichier_du_pid.string()}, 1024,
                                 BornesDEnfant{64 << 20, 600s, std::chrono::steady_clock::now() + 600s});
      };
      if (c.fin == Fin::Sortie) {
        std::thread(essai).detach();
        ::_exit(attendre_que(pid_ecrit, 20s) ? 0 : 3);
      }
      if (c.autres_fils == 0) {
        essai();
        ::_exit(4);
      }
      for (int i = 0; i < c.autres_fils; ++i) {
        if (i == c.autres_fils / 2) std::thread(essai).detach();
        std::thread([] {
          for (;;) ::pause();
        }).detach();
      }
      for (;;) ::pause();
    }
    ASSERT_TRUE(attendre_que(pid_ecrit, 20s)) << "the program never started";
    pid_t laisse = 0;
    std::ifstream(fichier_du_pid) >> laisse;
    ASSERT_GT(laisse, 0);
    if (c.fin != Fin::Sortie) ::kill(lanceur, c.fin == Fin::Tue ? SIGKILL : SIGTERM);
    int statut = 0;
    ASSERT_EQ(::waitpid(lanceur, &statut, 0), lanceur);
    EXPECT_TRUE(attendre_que([&] { return processus_termine(laisse); }, 20s)) << "what it started outlived us";
    ::kill(laisse, SIGKILL);
  }
}

// A program that answers in time is judged on its answer however many processes it leaves out
// of its group: they are all killed and reaped, every end reaped before /proc is listed again,
// and the answer is handed over before that cleanup. Here the program answers at once, leaves 600
// processes each in a session of its own, and ends three seconds before its deadline (at once
// when starting them took longer: the machine may be busy).
TEST(ExecuterProgrammeBorne, UneReponseDonneeATempsNeSePerdPasAuNettoyage) {
  DossierTemporaire dossier;
  const fs::path fichier_des_pids = dossier / "pids";
  const std::string perl = R"(
use POSIX ();
use Time::HiRes qw(time sleep);
my ($reste, $fichier) = @ARGV;
my $fin = time + $reste;
$| = 1;
print "kestrani 0.5.0\n";
open(my $f, '>', $fichier) or die;
for (1 .. 600) {
  my $p = fork();
  die unless defined $p;
  if ($p == 0) {
    POSIX::setsid();
    open(STDOUT, '>', '/dev/null');
    open(STDERR, '>', '/dev/null');
    sleep 1000;
    exit 0;
  }
  print $f "$p\n";
}
close $f;
my $attente = $fin - time;
sleep $attente if $attente > 0;
)";
  constexpr auto DELAI = 20s;
  const auto r = executer_programme_borne("/usr/bin/perl", {"-e", perl, "17", fichier_des_pids.string()}, 1024,
                                          BornesDEnfant{256 << 20, 60s, std::chrono::steady_clock::now() + DELAI});
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->delai_depasse);
  EXPECT_EQ(r->sortie, "kestrani 0.5.0\n");
  EXPECT_EQ(r->texte_de_fin(), "exit code: 0") << r->erreurs;
  std::ifstream f(fichier_des_pids);
  std::size_t laisses = 0, vivants = 0;
  for (pid_t pid = 0; f >> pid; ++laisses) {
    if (!processus_termine(pid)) ++vivants;
    ::kill(pid, SIGKILL);
  }
  EXPECT_EQ(laisses, 600u);
  EXPECT_EQ(vivants, 0u) << "processes it left still run";
}

// A function of ours run in a child within limits: what it returns comes back; past its memory
// its allocations fail, past its processor time it ends, and at the deadline it is killed, also
// when it hangs on a lock that another of our threads held as the child was made.
TEST(ExecuterDansUnEnfant, ReponseEtLimites) {
  std::mutex verrou;
  std::promise<void> tenu, liberer;
  std::thread autre([&] {
    std::lock_guard l(verrou);
    tenu.set_value();
    liberer.get_future().wait();
  });
  tenu.get_future().wait();
  struct Cas {
    const char* nom;
    std::function<std::string()> corps;
    std::chrono::seconds processeur;
    std::chrono::milliseconds duree;
    const char* sortie;
    const char* fin;
    bool delai_depasse;
  };
  const Cas cas[] = {
      {"an answer", [] { return std::string("réponse"); }, 10s, 60s, "réponse", "exit code: 0", false},
      {"more memory than allowed",
       [] {
         try {
           const std::vector<char> trop(256 << 20, 'x');
           return std::string(1, trop.back());
         } catch (const std::bad_alloc&) {
           return std::string("mémoire refusée");
         }
       },
       10s, 60s, "mémoire refusée", "exit code: 0", false},
      {"more processor time than allowed",
       []() -> std::string {
         std::atomic<unsigned> tours{0};
         for (;;) tours.fetch_add(1, std::memory_order_relaxed);
       },
       1s, 60s, "", "signal: 24", false},
      {"a lock held at the fork", [&] { std::lock_guard l(verrou); return std::string("jamais"); }, 10s, 300ms, "",
       "signal: 9", true},
      {"an exception", []() -> std::string { throw std::runtime_error("x"); }, 10s, 60s, "", "exit code: 1", false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const BornesDEnfant bornes{64 << 20, c.processeur, std::chrono::steady_clock::now() + c.duree};
    auto r = executer_dans_un_enfant(c.corps, bornes, 1024);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->sortie, c.sortie);
    EXPECT_EQ(r->texte_de_fin(), c.fin);
    EXPECT_EQ(r->delai_depasse, c.delai_depasse);
  }
  liberer.set_value();
  autre.join();
}

// A child that cannot be held to its limits says why: here the processor time it would be given
// is above the hard limit, which only a privileged process may raise (the test drops to "nobody"
// when it runs as root).
TEST(ExecuterDansUnEnfant, UneMiseEnPlaceRefuseeDitPourquoi) {
  const passwd* personne = ::getpwnam("nobody");
  if (::geteuid() == 0 && personne == nullptr) GTEST_SKIP() << "no user nobody";
  const pid_t essai = ::fork();
  ASSERT_GE(essai, 0);
  if (essai == 0) {
    const rlimit cinq{5, 5};
    if (::setrlimit(RLIMIT_CPU, &cinq) != 0) ::_exit(3);
    if (::geteuid() == 0 && (::setgid(personne->pw_gid) != 0 || ::setuid(personne->pw_uid) != 0)) ::_exit(3);
    const BornesDEnfant bornes{64 << 20, 60s, std::chrono::steady_clock::now() + 60s};
    auto r = executer_dans_un_enfant([] { return std::string("jamais"); }, bornes, 1024);
    if (r) ::_exit(1);
    ::_exit(!r.error().introuvable && r.error().erreur == std::errc::operation_not_permitted ? 0 : 2);
  }
  int statut = 0;
  ASSERT_EQ(::waitpid(essai, &statut, 0), essai);
  ASSERT_TRUE(WIFEXITED(statut));
  EXPECT_EQ(WEXITSTATUS(statut), 0) << "1: the child ran; 2: another failure; 3: the test's own setup failed";
}

using Detache = AvecReleve;

TEST_F(Detache, EnvironnementFluxEtSession) {
  setenv("KESTRANI_ATTENDRE", "ancienne valeur", 1);
  const int fd = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  auto pid = demarrer_detache(RELEVE_DE_LANCEMENT, {"un", "deux mots"},
                              {{"KESTRANI_ESSAI_AJOUTEE", "oui"}, {"KESTRANI_ATTENDRE", std::nullopt}});
  ::close(fd);
  ASSERT_TRUE(pid.has_value()) << pid.error().message();
  EXPECT_EQ(lire_releve(),
            "arguments 2\n"
            "argument un\n"
            "argument deux mots\n"
            "KESTRANI_ATTENDRE absente\n"
            "KESTRANI_VERSION_INSTALLEE absente\n"
            "KESTRANI_ESSAI_AJOUTEE=oui\n"
            "fd0 /dev/null\n"
            "fd1 /dev/null\n"
            "fd2 /dev/null\n"
            "chef de session oui\n"
            "hérités\n");
  // Nobody waits for it, yet it does not stay a zombie once it ended.
  const fs::path dans_proc = "/proc/" + std::to_string(*pid);
  EXPECT_TRUE(attendre_que([&] { return !fs::exists(dans_proc); }, 20s));
}

TEST(DemarrerDetache, ProgrammeIntrouvable) {
  auto r = demarrer_detache("/nulle/part/kestrani", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), std::errc::no_such_file_or_directory);
}

using Attente = bool (*)(std::uint32_t, std::chrono::milliseconds);

class AttendreProcessus : public testing::TestWithParam<Attente> {};

TEST_P(AttendreProcessus, VivantPuisArrete) {
  const Attente attendre = GetParam();
  auto pid = demarrer_detache("/bin/sleep", {"60"});
  ASSERT_TRUE(pid.has_value());
  const auto debut = std::chrono::steady_clock::now();
  EXPECT_FALSE(attendre(static_cast<std::uint32_t>(*pid), 300ms));
  EXPECT_GE(std::chrono::steady_clock::now() - debut, 300ms);
  ::kill(*pid, SIGKILL);
  EXPECT_TRUE(attendre(static_cast<std::uint32_t>(*pid), 20s));
}

TEST_P(AttendreProcessus, ProcessusAbsent) {
  const Attente attendre = GetParam();
  auto pid = demarrer_detache("/bin/true", {});
  ASSERT_TRUE(pid.has_value());
  const fs::path dans_proc = "/proc/" + std::to_string(*pid);
  ASSERT_TRUE(attendre_que([&] { return !fs::exists(dans_proc); }, 20s));
  // An ended process, and ids that name no single process, are not waited for: a wait of an
  // hour that returns proves it.
  for (std::uint32_t p : {static_cast<std::uint32_t>(*pid), 0u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(attendre(p, std::chrono::hours(1)));
  }
}

INSTANTIATE_TEST_SUITE_P(Formes, AttendreProcessus,
                         testing::Values(&attendre_fin_de_processus, &attendre_fin_par_sondage));

}  // namespace
