// What every child of ours goes through, whether it execs a program or runs a function of ours:
// its two output pipes, its first steps once made, and following it to its end. The child leads a
// process group of its own, so that what it starts goes with it. Used by processus.cpp and
// enfant_borne.cpp; nothing else starts children this way.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <system_error>

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

#include <tl/expected.hpp>

#include "plateforme/descripteur.hpp"
#include "plateforme/processus.hpp"

namespace kestrani::plateforme {

// Two pipes for a child's standard output and error: the ends we read and the ends it writes.
struct Tubes {
  Descripteur sortie_lue, sortie_ecrite, erreurs_lues, erreurs_ecrites;
};

// The pipes; the errno of the failure, if any.
tl::expected<Tubes, int> ouvrir_tubes();

// The system's error of that errno number, and the failure to start a child that it makes.
std::error_code code_systeme(int numero);
tl::unexpected<EchecDeDemarrage> echec_de_demarrage(int numero);

// The first steps of a child, system calls only: every signal at its default action (an ignored
// SIGPIPE would otherwise survive exec), a process group of its own, killed when the thread that
// started it ends (a parent gone before that took hold already made it an orphan: it stops
// there), standard input on /dev/null, output and error on `sortie` and `erreurs`, no other
// descriptor but `gardes` (of ours: above 2, as `sortie` and `erreurs` are, the standard streams
// being open from the program's start), then no signal blocked (the parent blocked them all
// around the start). 0, or the errno of the step that failed.
int preparer_l_enfant(pid_t parent, int sortie, int erreurs, std::span<const int> gardes = {});

// Makes a child with `faire` while every signal is blocked in this thread: no handler of ours may
// run in the child before it reset them. The child starts inside `faire`, signals still blocked;
// here, the mask is put back and errno is left as `faire` left it.
template <class Faire>
pid_t sans_signaux(Faire&& faire) {
  sigset_t tous, avant;
  sigfillset(&tous);
  ::pthread_sigmask(SIG_SETMASK, &tous, &avant);
  const pid_t pid = faire();
  const int erreur = errno;
  ::pthread_sigmask(SIG_SETMASK, &avant, nullptr);
  errno = erreur;
  return pid;
}

// Waits for the child and reaps it, through interruptions.
void attendre_enfant(pid_t pid, int& statut);

// How much of a child's standard error is kept: its end.
inline constexpr std::size_t FIN_D_ERREURS_GARDEE = 64 * 1024;

// How long the pipes are still read once the child has ended: what it wrote is already there;
// what it started may hold them open for ever.
inline constexpr std::chrono::milliseconds LECTURE_APRES_LA_FIN{100};

// Reads the started child's two pipes together until both close and it has ended, or until the
// output limit, the reader, the deadline or a stop ends it, then reaps it. Once it has ended, the
// pipes are read for LECTURE_APRES_LA_FIN at most; whatever is left of its process group is then
// killed (SIGKILL), as it is when the child is stopped. A child stopped is killed itself as well,
// whatever group it moved to, so that its end is never waited for in vain.
FinDeProgramme suivre_l_enfant(pid_t pid, Tubes tubes, std::optional<std::size_t> limite_sortie,
                               std::stop_token arret, const std::function<bool(std::string_view)>& lecteur,
                               std::optional<std::chrono::steady_clock::time_point> echeance);

}  // namespace kestrani::plateforme
