// The program's end and its bound, in a child process of the test that ends the way the program
// does.
#include <chrono>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "attente.hpp"
#include "plateforme/descripteur.hpp"
#include "plateforme/fils.hpp"

using namespace kestrani::plateforme;
using namespace std::chrono_literals;

namespace {

// The status of a child whose exit handlers ran.
constexpr int GESTIONNAIRES_DE_SORTIE = 101;

}  // namespace

// A thread the end drops, stuck in a system call that never returns (a read nobody answers): once
// the end is asked, the process is gone at the end's bound, with the status it was asked with, and
// its exit handlers are not run beneath that thread.
TEST(FinDuProgramme, AThreadStuckInTheSystemIsLeftAtTheEndsBound) {
  int tube[2];
  ASSERT_EQ(::pipe(tube), 0);
  const Descripteur lu(tube[0]), ecrit(tube[1]);
  const auto debut = std::chrono::steady_clock::now();
  const pid_t enfant = ::fork();
  ASSERT_GE(enfant, 0);
  if (enfant == 0) {
    std::atexit([] { ::_exit(GESTIONNAIRES_DE_SORTIE); });
    (void)detacher_fil(
        [fd = lu.get()] {
          char c = 0;
          (void)!::read(fd, &c, 1);
        },
        FinDuFil::Abandonnee);
    finir_les_fils(3);
    std::exit(0);
  }
  int statut = 0;
  const bool fini = attendre_que([&] { return ::waitpid(enfant, &statut, WNOHANG) == enfant; }, 10s);
  const auto duree = std::chrono::steady_clock::now() - debut;
  if (!fini) {
    ::kill(enfant, SIGKILL);
    ::waitpid(enfant, &statut, 0);
    FAIL() << "the end waited for the thread";
  }
  ASSERT_TRUE(WIFEXITED(statut));
  EXPECT_EQ(WEXITSTATUS(statut), 3);
  EXPECT_GE(duree, DUREE_DE_LA_FIN);
  EXPECT_LT(duree, DUREE_DE_LA_FIN + 2s);
}
