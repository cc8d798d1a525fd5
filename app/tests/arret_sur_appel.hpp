// Code run in a child process that this one traces, held still at one system call of its choice
// while the test changes something on disk: what a swap between two steps of the code does,
// met at that very point on every run, not by a race. Linux on x86-64, where ptrace is allowed.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

namespace essai {

// A system call as the child makes it: its number, its first three arguments and, once it has
// run, what it returned.
struct AppelSysteme {
  long numero = 0;
  unsigned long long arguments[3] = {};
  bool entree = true;  // stopped before it runs; after, `retour` holds its result (-errno on failure)
  long long retour = 0;
};

// How the child is run: held at the first call `arreter` picks, where `pendant` runs in this
// process before the child goes on (or is killed there, by SIGKILL, with `tuer`); or as the user
// "nobody" when the test runs as root.
struct Enfant {
  std::function<bool(const AppelSysteme&)> arreter;
  std::function<void()> pendant;
  bool en_personne = false;
  bool tuer = false;
};

// Whether the call changes something on the disk (makes, renames, links or removes a name),
// once it has run.
inline bool change_le_disque(const AppelSysteme& a) {
  if (a.entree) return false;
  switch (a.numero) {
    case SYS_openat: return (a.arguments[2] & O_CREAT) != 0;
    case SYS_mkdirat:
    case SYS_linkat:
    case SYS_unlinkat:
    case SYS_renameat:
    case SYS_renameat2: return true;
    default: return false;
  }
}

// What `f` returned in the child, once it has ended ("child ended: <status>" when it did not end
// well); none when this system lets the child be neither traced nor run as "nobody" as asked
// (the test is then skipped). The text must stay below a pipe's buffer (64 KiB).
inline std::optional<std::string> dans_un_enfant(const std::function<std::string()>& f, const Enfant& comment) {
#if !defined(__x86_64__)
  if (comment.arreter) return std::nullopt;
#endif
  const bool en_root = ::geteuid() == 0;
  const passwd* personne = comment.en_personne && en_root ? ::getpwnam("nobody") : nullptr;
  if (comment.en_personne && en_root && personne == nullptr) return std::nullopt;
  int tube[2];
  if (::pipe2(tube, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  constexpr int PAS_PRET = 3;
  if (pid == 0) {
    ::close(tube[0]);
    if (personne != nullptr && (::setgid(personne->pw_gid) != 0 || ::setuid(personne->pw_uid) != 0)) ::_exit(PAS_PRET);
    if (comment.arreter) {
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(PAS_PRET);
      ::raise(SIGSTOP);
    }
    const std::string texte = f();
    const ssize_t n = ::write(tube[1], texte.data(), texte.size());
    ::_exit(n == static_cast<ssize_t>(texte.size()) ? 0 : 4);
  }
  ::close(tube[1]);
  int statut = 0;
  if (comment.arreter && ::waitpid(pid, &statut, 0) == pid && WIFSTOPPED(statut)) {
    bool suivi = ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0;
    int signal = 0;
    while (suivi) {
      if (::ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0 || ::waitpid(pid, &statut, 0) != pid) {
        suivi = false;
        break;
      }
      if (!WIFSTOPPED(statut)) break;  // ended without meeting the call
      signal = 0;
      if (WSTOPSIG(statut) != (SIGTRAP | 0x80)) {
        signal = WSTOPSIG(statut);  // the child's own signal, handed on
        continue;
      }
#if defined(__x86_64__)
      user_regs_struct r{};
      if (::ptrace(PTRACE_GETREGS, pid, nullptr, &r) != 0) {
        suivi = false;
        break;
      }
      // Before a call runs, its result register holds -ENOSYS.
      const AppelSysteme appel{static_cast<long>(r.orig_rax), {r.rdi, r.rsi, r.rdx},
                               static_cast<long long>(r.rax) == -ENOSYS, static_cast<long long>(r.rax)};
      if (!comment.arreter(appel)) continue;
      if (comment.pendant) comment.pendant();
      if (comment.tuer) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &statut, 0);
        break;
      }
      suivi = ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr) == 0;
      if (suivi) ::waitpid(pid, &statut, 0);
      break;
#endif
    }
    if (!suivi) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &statut, 0);
      ::close(tube[0]);
      return std::nullopt;
    }
  } else if (!comment.arreter) {
    ::waitpid(pid, &statut, 0);
  }
  std::string texte;
  char morceau[4096];
  for (ssize_t n; (n = ::read(tube[0], morceau, sizeof morceau)) > 0;)
    texte.append(morceau, static_cast<std::size_t>(n));
  ::close(tube[0]);
  if (WIFEXITED(statut) && WEXITSTATUS(statut) == PAS_PRET) return std::nullopt;
  if (!WIFEXITED(statut) || WEXITSTATUS(statut) != 0) return "child ended: " + std::to_string(statut);
  return texte;
}

}  // namespace essai
