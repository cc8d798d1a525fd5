// A child's pipes, its first steps, and reading its output until it and its pipes are done: poll
// over both pipes and the child's end (a pidfd, or a probe every 50 ms without one), then its
// process group killed and the child reaped.
#include "plateforme/suivi_d_enfant.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrani::plateforme {

namespace {

// Without a pidfd, how often the child's end is looked for while its pipes stay open.
constexpr std::chrono::milliseconds SONDAGE_DE_LA_FIN{50};

// Appends a chunk of standard error, keeping only its last 64 KiB.
void garder_fin(std::string& erreurs, const char* octets, std::size_t n) {
  erreurs.append(octets, n);
  if (erreurs.size() > 2 * FIN_D_ERREURS_GARDEE) erreurs.erase(0, erreurs.size() - FIN_D_ERREURS_GARDEE);
}

// Whether the child has ended, without reaping it.
bool a_fini(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

}  // namespace

tl::expected<Tubes, int> ouvrir_tubes() {
  int tubes[2][2];
  if (::pipe2(tubes[0], O_CLOEXEC) != 0) return tl::unexpected(errno);
  Tubes t;
  t.sortie_lue = Descripteur(tubes[0][0]);
  t.sortie_ecrite = Descripteur(tubes[0][1]);
  if (::pipe2(tubes[1], O_CLOEXEC) != 0) return tl::unexpected(errno);
  t.erreurs_lues = Descripteur(tubes[1][0]);
  t.erreurs_ecrites = Descripteur(tubes[1][1]);
  // Each end is above the standard streams' numbers, open from the program's start
  // (ouvrir_les_flux_standard_fermes), so the child's dup2 onto 1 or 2 never meets one of them;
  // none is there when no descriptor was left for that.
  for (const Descripteur* bout : {&t.sortie_lue, &t.sortie_ecrite, &t.erreurs_lues, &t.erreurs_ecrites})
    if (!bout->valide()) return tl::unexpected(errno);
  return t;
}

std::error_code code_systeme(int numero) { return {numero, std::system_category()}; }

tl::unexpected<EchecDeDemarrage> echec_de_demarrage(int numero) {
  return tl::unexpected(EchecDeDemarrage{numero == ENOENT, code_systeme(numero)});
}

int preparer_l_enfant(pid_t parent, int sortie, int erreurs, std::span<const int> gardes) {
  struct sigaction defaut {};
  defaut.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &defaut, nullptr);
  if (::setpgid(0, 0) != 0) return errno;
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return errno;
  if (::getppid() != parent) return ESRCH;
  sigset_t aucun;
  sigemptyset(&aucun);
  const int entree = ::open("/dev/null", O_RDONLY);
  if (entree < 0 || ::dup2(entree, 0) < 0 || ::dup2(sortie, 1) < 0 || ::dup2(erreurs, 2) < 0) return errno;
  // Everything above the standard streams is closed but what is kept, range by range, from the
  // lowest kept up (nothing allocated: the parent may have had other threads).
  unsigned depuis = 3;
  for (;;) {
    unsigned prochain = ~0U;
    for (const int g : gardes) {
      const auto n = static_cast<unsigned>(g);
      if (g >= 0 && n >= depuis && n < prochain) prochain = n;
    }
    if (prochain == ~0U) break;
    if (prochain > depuis && ::close_range(depuis, prochain - 1, 0) != 0) return errno;
    depuis = prochain + 1;
  }
  if (::close_range(depuis, ~0U, 0) != 0 || ::sigprocmask(SIG_SETMASK, &aucun, nullptr) != 0) return errno;
  return 0;
}

void attendre_enfant(pid_t pid, int& statut) {
  while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
  }
}

FinDeProgramme suivre_l_enfant(pid_t pid, Tubes tubes, std::optional<std::size_t> limite_sortie,
                               std::stop_token arret, const std::function<bool(std::string_view)>& lecteur,
                               std::optional<std::chrono::steady_clock::time_point> echeance) {
  using horloge = std::chrono::steady_clock;
  // Only the child writes now: our ends close so that the pipes end when it does.
  tubes.sortie_ecrite.fermer();
  tubes.erreurs_ecrites.fermer();
  // Asked from another thread: the pid still names our child as long as it is not reaped (until
  // then it is running or a zombie), so the signal never reaches another process. The child alone
  // is asked to end; what it started goes with its group once it has.
  std::mutex garde;
  bool recolte = false;
  std::stop_callback sur_arret(arret, [&] {
    std::lock_guard l(garde);
    if (!recolte) ::kill(pid, SIGTERM);
  });

  FinDeProgramme fin;
  Descripteur sa_fin(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  enum { SORTIE, ERREURS, FIN };
  std::array<pollfd, 3> attente{{{tubes.sortie_lue.get(), POLLIN, 0},
                                 {tubes.erreurs_lues.get(), POLLIN, 0},
                                 {sa_fin.get(), POLLIN, 0}}};
  std::optional<horloge::time_point> fin_de_lecture;  // set once the child has ended
  std::array<char, 65536> tampon;
  // The loop ends when the child and its pipes are done, or when the child must be stopped.
  for (bool arreter = false; !arreter;) {
    if (!fin_de_lecture && !sa_fin.valide() && a_fini(pid)) fin_de_lecture = horloge::now() + LECTURE_APRES_LA_FIN;
    const bool tubes_ouverts = attente[SORTIE].fd >= 0 || attente[ERREURS].fd >= 0;
    if (fin_de_lecture && !tubes_ouverts) break;
    const auto maintenant = horloge::now();
    if (fin_de_lecture && maintenant >= *fin_de_lecture) {
      fin.sortie_retenue = true;
      break;
    }
    if (!fin_de_lecture && echeance && maintenant >= *echeance) {
      fin.delai_depasse = true;
      break;
    }
    int delai = -1;
    if (const auto jusqu_a = fin_de_lecture ? fin_de_lecture : echeance) {
      const auto reste = std::chrono::ceil<std::chrono::milliseconds>(*jusqu_a - maintenant);
      delai = static_cast<int>(std::min<std::chrono::milliseconds::rep>(reste.count(), INT_MAX));
    }
    if (!fin_de_lecture && !sa_fin.valide())
      delai = delai < 0 ? static_cast<int>(SONDAGE_DE_LA_FIN.count())
                        : std::min(delai, static_cast<int>(SONDAGE_DE_LA_FIN.count()));
    const int prets = ::poll(attente.data(), attente.size(), delai);
    if (prets < 0) {
      if (errno == EINTR) continue;
      break;  // unread, it could block on a full pipe and never end: stopped below
    }
    if (attente[FIN].fd >= 0 && attente[FIN].revents != 0) {
      attente[FIN].fd = -1;
      fin_de_lecture = horloge::now() + LECTURE_APRES_LA_FIN;
    }
    for (const int i : {SORTIE, ERREURS}) {
      if (arreter || attente[i].fd < 0 || attente[i].revents == 0) continue;
      const ssize_t n = ::read(attente[i].fd, tampon.data(), tampon.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        attente[i].fd = -1;  // end of this stream (or an error on it)
        continue;
      }
      if (i == ERREURS) {
        garder_fin(fin.erreurs, tampon.data(), static_cast<std::size_t>(n));
        continue;
      }
      if (lecteur && !lecteur(std::string_view(tampon.data(), static_cast<std::size_t>(n)))) {
        fin.arretee_par_le_lecteur = true;
        arreter = true;
        continue;
      }
      fin.sortie.append(tampon.data(), static_cast<std::size_t>(n));
      if (limite_sortie && fin.sortie.size() > *limite_sortie) {
        fin.sortie.resize(*limite_sortie + 1);
        fin.sortie_tronquee = true;
        arreter = true;
      }
    }
  }
  {
    std::lock_guard l(garde);
    // The group bears the child's pid, which stays ours until it is reaped: whatever is left of
    // it is killed, and the child itself, which may have left it for another group.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    recolte = true;
  }
  attendre_enfant(pid, fin.statut);
  if (fin.erreurs.size() > FIN_D_ERREURS_GARDEE) fin.erreurs.erase(0, fin.erreurs.size() - FIN_D_ERREURS_GARDEE);
  return fin;
}

}  // namespace kestrani::plateforme
