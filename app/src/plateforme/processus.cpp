// Starting programs (a clone that shares our memory until it execs, for the programs run to their
// end; posix_spawn for the detached ones), a fork held to limits for a function of ours, reading
// the children's two output pipes with poll, and waiting for a process through a pidfd.
#include "plateforme/processus.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "plateforme/descripteur.hpp"
#include "plateforme/fils.hpp"

extern char** environ;

namespace kestrani::plateforme {

namespace {

std::error_code code_systeme(int numero) { return {numero, std::system_category()}; }

// The posix_spawn records, released when they go out of scope.
class Preparation {
 public:
  Preparation() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributs_);
  }
  Preparation(const Preparation&) = delete;
  Preparation& operator=(const Preparation&) = delete;
  ~Preparation() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributs_);
  }

  // The child starts in a session of its own, with no signal blocked and every signal at its
  // default action (an ignored SIGPIPE would otherwise survive exec).
  int preparer() {
    sigset_t vide, tous;
    sigemptyset(&vide);
    sigfillset(&tous);
    if (int r = posix_spawnattr_setsigmask(&attributs_, &vide)) return r;
    if (int r = posix_spawnattr_setsigdefault(&attributs_, &tous)) return r;
    if (int r = posix_spawnattr_setflags(
            &attributs_, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID)))
      return r;
    return 0;
  }

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributs() { return &attributs_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributs_;
};

// argv: the program's file name (as a shell gives it, so that its messages read "tar: ..."), then
// the arguments. The pointers live as long as the strings.
std::vector<char*> vecteur_d_arguments(const std::string& nom, const std::vector<std::string>& arguments) {
  std::vector<char*> v;
  v.reserve(arguments.size() + 2);
  v.push_back(const_cast<char*>(nom.c_str()));
  for (const std::string& a : arguments) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// Our environment with `changements` applied, as execve takes it: ours without the changed names,
// then the names given a value.
class Environnement {
 public:
  explicit Environnement(const std::vector<VariableDEnvironnement>& changements) {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const std::string_view entree(*e);
      const std::string_view nom = entree.substr(0, entree.find('='));
      const bool change = std::any_of(changements.begin(), changements.end(),
                                      [&](const VariableDEnvironnement& v) { return v.nom == nom; });
      if (!change) variables_.emplace_back(entree);
    }
    for (const VariableDEnvironnement& v : changements)
      if (v.valeur) variables_.push_back(v.nom + "=" + *v.valeur);
    pointeurs_.reserve(variables_.size() + 1);
    for (std::string& v : variables_) pointeurs_.push_back(v.data());
    pointeurs_.push_back(nullptr);
  }
  Environnement(const Environnement&) = delete;
  Environnement& operator=(const Environnement&) = delete;

  char* const* envp() const { return pointeurs_.data(); }

 private:
  std::vector<std::string> variables_;
  std::vector<char*> pointeurs_;
};

constexpr std::size_t FIN_D_ERREURS_GARDEE = 64 * 1024;

// Appends a chunk of standard error, keeping only its last 64 KiB.
void garder_fin(std::string& erreurs, const char* octets, std::size_t n) {
  erreurs.append(octets, n);
  if (erreurs.size() > 2 * FIN_D_ERREURS_GARDEE) erreurs.erase(0, erreurs.size() - FIN_D_ERREURS_GARDEE);
}

void attendre_enfant(pid_t pid, int& statut) {
  while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
  }
}

// What a program run to its end is started with, all prepared before the start: until it execs,
// the child shares our memory and makes system calls only.
struct DepartDEnfant {
  const char* chemin;
  char* const* argv;
  char* const* envp;
  int sortie;   // the pipes' write ends
  int erreurs;
  pid_t parent;
  int erreur = 0;  // the errno of the step that failed, written by the child
};

// The first steps of a child, system calls only: every signal at its default action (an ignored
// SIGPIPE would otherwise survive exec), killed when the thread that started it ends (a parent
// gone before that took hold already made it an orphan: it stops there), standard input on
// /dev/null, output and error on the pipes, no other descriptor, then no signal blocked (the
// parent blocked them all around the start). 0, or the errno of the step that failed.
int preparer_l_enfant(pid_t parent, int sortie, int erreurs) {
  struct sigaction defaut {};
  defaut.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &defaut, nullptr);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return errno;
  if (::getppid() != parent) return ESRCH;
  sigset_t aucun;
  sigemptyset(&aucun);
  const int entree = ::open("/dev/null", O_RDONLY);
  if (entree < 0 || ::dup2(entree, 0) < 0 || ::dup2(sortie, 1) < 0 || ::dup2(erreurs, 2) < 0 ||
      ::close_range(3, ~0U, 0) != 0 || ::sigprocmask(SIG_SETMASK, &aucun, nullptr) != 0)
    return errno;
  return 0;
}

int corps_de_l_enfant(void* p) {
  DepartDEnfant& d = *static_cast<DepartDEnfant*>(p);
  if (const int erreur = preparer_l_enfant(d.parent, d.sortie, d.erreurs)) {
    d.erreur = erreur;
    ::_exit(127);
  }
  ::execve(d.chemin, d.argv, d.envp);
  d.erreur = errno;
  ::_exit(127);
}

// A pipe's end moved above the standard streams' numbers, which pipe2 hands out when we were
// started with those closed: the child's dup2 onto 1 or 2 then never meets one of the ends (an
// end copied onto itself would stay close-on-exec, and the program's output would go nowhere).
// False (errno set) when no descriptor is left.
bool au_dessus_des_flux_standard(Descripteur& bout) {
  if (bout.get() > 2) return true;
  const int deplace = ::fcntl(bout.get(), F_DUPFD_CLOEXEC, 3);
  if (deplace < 0) return false;
  bout = Descripteur(deplace);
  return true;
}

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

// Starts the child and returns once it has exec'd or failed: its pid, or the errno of the failure.
tl::expected<pid_t, int> demarrer_enfant(DepartDEnfant& d) {
  // The child's stack: it only makes a few system calls.
  constexpr std::size_t PILE = 64 * 1024;
  auto pile = std::make_unique<std::uint64_t[]>(PILE / sizeof(std::uint64_t));
  const pid_t pid = sans_signaux([&] {
    return ::clone(corps_de_l_enfant, pile.get() + PILE / sizeof(std::uint64_t), CLONE_VM | CLONE_VFORK | SIGCHLD, &d);
  });
  if (pid < 0) return tl::unexpected(errno);
  if (d.erreur != 0) {
    int statut = 0;
    attendre_enfant(pid, statut);
    return tl::unexpected(d.erreur);
  }
  return pid;
}

}  // namespace

bool FinDeProgramme::reussi() const { return WIFEXITED(statut) && WEXITSTATUS(statut) == 0; }

std::string FinDeProgramme::texte_de_fin() const {
  if (WIFEXITED(statut)) return fmt::format("exit code: {}", WEXITSTATUS(statut));
  if (WIFSIGNALED(statut)) return fmt::format("signal: {}", WTERMSIG(statut));
  return fmt::format("wait status: {}", statut);
}

namespace {

// Two pipes for a child's standard output and error: the ends we read and the ends it writes.
struct Tubes {
  Descripteur sortie_lue, sortie_ecrite, erreurs_lues, erreurs_ecrites;
};

// The errno of the failure, if any.
tl::expected<Tubes, int> ouvrir_tubes() {
  int tubes[2][2];
  if (::pipe2(tubes[0], O_CLOEXEC) != 0) return tl::unexpected(errno);
  Tubes t;
  t.sortie_lue = Descripteur(tubes[0][0]);
  t.sortie_ecrite = Descripteur(tubes[0][1]);
  if (::pipe2(tubes[1], O_CLOEXEC) != 0) return tl::unexpected(errno);
  t.erreurs_lues = Descripteur(tubes[1][0]);
  t.erreurs_ecrites = Descripteur(tubes[1][1]);
  if (!au_dessus_des_flux_standard(t.sortie_ecrite) || !au_dessus_des_flux_standard(t.erreurs_ecrites))
    return tl::unexpected(errno);
  return t;
}

tl::unexpected<EchecDeDemarrage> echec_de_demarrage(int numero) {
  return tl::unexpected(EchecDeDemarrage{numero == ENOENT, code_systeme(numero)});
}

// Reads the started child's two pipes together until both close, or until the output limit, the
// reader, the deadline or a stop ends the child, then reaps it.
FinDeProgramme suivre_l_enfant(pid_t pid, Tubes tubes, std::optional<std::size_t> limite_sortie,
                               std::stop_token arret, const std::function<bool(std::string_view)>& lecteur,
                               std::optional<std::chrono::steady_clock::time_point> echeance) {
  // Only the child writes now: our ends close so that the pipes end when it does.
  tubes.sortie_ecrite.fermer();
  tubes.erreurs_ecrites.fermer();
  // Asked from another thread: the pid still names our child as long as it is not reaped (until
  // then it is running or a zombie), so the signal never reaches another process.
  std::mutex garde;
  bool recolte = false;
  std::stop_callback sur_arret(arret, [&] {
    std::lock_guard l(garde);
    if (!recolte) ::kill(pid, SIGTERM);
  });

  FinDeProgramme fin;
  std::array<pollfd, 2> attente{{{tubes.sortie_lue.get(), POLLIN, 0}, {tubes.erreurs_lues.get(), POLLIN, 0}}};
  std::array<char, 65536> tampon;
  while (attente[0].fd >= 0 || attente[1].fd >= 0) {
    int delai = -1;
    if (echeance) {
      const auto reste = std::chrono::ceil<std::chrono::milliseconds>(*echeance - std::chrono::steady_clock::now());
      if (reste <= std::chrono::milliseconds::zero()) {
        fin.delai_depasse = true;
        ::kill(pid, SIGKILL);
        break;
      }
      delai = static_cast<int>(std::min<std::chrono::milliseconds::rep>(reste.count(), INT_MAX));
    }
    const int prets = ::poll(attente.data(), attente.size(), delai);
    if (prets < 0) {
      if (errno == EINTR) continue;
      ::kill(pid, SIGKILL);  // unread, it could block on a full pipe and never end
      break;
    }
    if (prets == 0) continue;  // the deadline, seen above
    for (std::size_t i = 0; i < attente.size(); ++i) {
      if (attente[i].fd < 0 || attente[i].revents == 0) continue;
      const ssize_t n = ::read(attente[i].fd, tampon.data(), tampon.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        attente[i].fd = -1;  // end of this stream (or an error on it)
        continue;
      }
      if (i == 1) {
        garder_fin(fin.erreurs, tampon.data(), static_cast<std::size_t>(n));
        continue;
      }
      if (lecteur && !lecteur(std::string_view(tampon.data(), static_cast<std::size_t>(n)))) {
        fin.arretee_par_le_lecteur = true;
        ::kill(pid, SIGKILL);
        attente[0].fd = attente[1].fd = -1;
        continue;
      }
      fin.sortie.append(tampon.data(), static_cast<std::size_t>(n));
      if (limite_sortie && fin.sortie.size() > *limite_sortie) {
        fin.sortie.resize(*limite_sortie + 1);
        fin.sortie_tronquee = true;
        ::kill(pid, SIGKILL);
        attente[0].fd = attente[1].fd = -1;
      }
    }
  }
  {
    std::lock_guard l(garde);
    recolte = true;
  }
  attendre_enfant(pid, fin.statut);
  if (fin.erreurs.size() > FIN_D_ERREURS_GARDEE) fin.erreurs.erase(0, fin.erreurs.size() - FIN_D_ERREURS_GARDEE);
  return fin;
}

}  // namespace

tl::expected<FinDeProgramme, EchecDeDemarrage> executer_programme(
    const std::filesystem::path& programme, const std::vector<std::string>& arguments,
    std::optional<std::size_t> limite_sortie, std::stop_token arret,
    const std::function<bool(std::string_view)>& lecteur,
    std::optional<std::chrono::steady_clock::time_point> echeance,
    const std::vector<VariableDEnvironnement>& changements) {
  auto tubes = ouvrir_tubes();
  if (!tubes) return echec_de_demarrage(tubes.error());
  const std::string chemin = programme.string();
  const std::string nom = programme.filename().string();
  std::vector<char*> argv = vecteur_d_arguments(nom, arguments);
  const Environnement environnement(changements);
  DepartDEnfant depart{chemin.c_str(), argv.data(), environnement.envp(), tubes->sortie_ecrite.get(),
                       tubes->erreurs_ecrites.get(), ::getpid()};
  const auto demarre = demarrer_enfant(depart);
  if (!demarre) return echec_de_demarrage(demarre.error());
  return suivre_l_enfant(*demarre, std::move(*tubes), limite_sortie, std::move(arret), lecteur, echeance);
}

namespace {

// Holds the calling process to `bornes`: its address space, and its data (what it can write: the
// heap, anonymous mappings, the reserve of an allocator's arena, which counts in the address space
// before it is used), each to what it has now plus the allowance; its processor time; and no core
// file (it would be as large as this program). The errno of the step that failed, if any.
int borner(const BornesDEnfant& bornes) {
  // statm: the address space's size, resident, shared, text, 0, data and stack, 0; in pages.
  char texte[256];
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const ssize_t n = ::read(fd, texte, sizeof texte);
  ::close(fd);
  if (n <= 0) return n < 0 ? errno : EIO;
  std::uint64_t pages[6] = {};
  const char* p = texte;
  for (std::uint64_t& champ : pages) {
    const auto [fin, erreur] = std::from_chars(p, texte + n, champ);
    if (erreur != std::errc() || fin == texte + n) return EIO;
    p = fin + 1;
  }
  const auto taille_de_page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const rlim_t espace = pages[0] * taille_de_page + bornes.memoire;
  const rlim_t donnees = pages[5] * taille_de_page + bornes.memoire;
  const rlimit memoire{espace, espace}, ecrites{donnees, donnees};
  // Past the soft limit the child gets SIGXCPU, which ends it; the hard one, a second later, kills.
  const auto secondes = static_cast<rlim_t>(bornes.processeur.count());
  const rlimit processeur{secondes, secondes + 1};
  const rlimit pas_de_core{0, 0};
  if (::setrlimit(RLIMIT_CORE, &pas_de_core) != 0 || ::setrlimit(RLIMIT_CPU, &processeur) != 0 ||
      ::setrlimit(RLIMIT_AS, &memoire) != 0 || ::setrlimit(RLIMIT_DATA, &ecrites) != 0)
    return errno;
  return 0;
}

// Writes all of `octets` on `fd`; false when that fails.
bool ecrire_tout(int fd, std::string_view octets) {
  while (!octets.empty()) {
    const ssize_t n = ::write(fd, octets.data(), octets.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

tl::expected<FinDeProgramme, EchecDeDemarrage> executer_dans_un_enfant(const std::function<std::string()>& corps,
                                                                      const BornesDEnfant& bornes,
                                                                      std::size_t limite_sortie) {
  auto tubes = ouvrir_tubes();
  if (!tubes) return echec_de_demarrage(tubes.error());
  const pid_t parent = ::getpid();
  const pid_t pid = sans_signaux([&] {
    const pid_t p = ::fork();
    if (p != 0) return p;
    if (preparer_l_enfant(parent, tubes->sortie_ecrite.get(), tubes->erreurs_ecrites.get()) != 0 ||
        borner(bornes) != 0)
      ::_exit(127);
    int code = 1;
    try {
      code = ecrire_tout(1, corps()) ? 0 : 1;
    } catch (...) {
    }
    ::_exit(code);
  });
  if (pid < 0) return echec_de_demarrage(errno);
  return suivre_l_enfant(pid, std::move(*tubes), limite_sortie, {}, {}, bornes.echeance);
}

tl::expected<std::int32_t, std::error_code> demarrer_detache(
    const std::filesystem::path& programme, const std::vector<std::string>& arguments,
    const std::vector<VariableDEnvironnement>& changements) {
  const Environnement environnement(changements);
  Preparation p;
  int r = p.preparer();
  if (r == 0) r = posix_spawn_file_actions_addopen(p.actions(), 0, "/dev/null", O_RDONLY, 0);
  if (r == 0) r = posix_spawn_file_actions_addopen(p.actions(), 1, "/dev/null", O_WRONLY, 0);
  if (r == 0) r = posix_spawn_file_actions_addopen(p.actions(), 2, "/dev/null", O_WRONLY, 0);
  if (r == 0) r = posix_spawn_file_actions_addclosefrom_np(p.actions(), 3);
  if (r != 0) return tl::unexpected(code_systeme(r));

  const std::string chemin = programme.string();
  const std::string nom = programme.filename().string();
  std::vector<char*> argv = vecteur_d_arguments(nom, arguments);
  pid_t pid = 0;
  r = ::posix_spawn(&pid, chemin.c_str(), p.actions(), p.attributs(), argv.data(), environnement.envp());
  if (r != 0) return tl::unexpected(code_systeme(r));
  // Without a thread the child stays a zombie once it ends: harmless.
  (void)detacher_fil([pid] {
    int statut = 0;
    attendre_enfant(pid, statut);
  });
  return pid;
}

namespace {

bool pid_valable(std::uint32_t pid) { return pid != 0 && pid <= static_cast<std::uint32_t>(INT_MAX); }

}  // namespace

bool attendre_fin_par_sondage(std::uint32_t pid, std::chrono::milliseconds limite) {
  if (!pid_valable(pid)) return true;
  using namespace std::chrono;
  const auto echeance = steady_clock::now() + limite;
  for (;;) {
    // EPERM means it exists but is not ours to signal: still running.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
    const auto reste = echeance - steady_clock::now();
    if (reste <= steady_clock::duration::zero()) return false;
    std::this_thread::sleep_for(std::min<steady_clock::duration>(reste, milliseconds(50)));
  }
}

bool attendre_fin_de_processus(std::uint32_t pid, std::chrono::milliseconds limite) {
  if (!pid_valable(pid)) return true;
  using namespace std::chrono;
  const auto echeance = steady_clock::now() + limite;
  const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
  if (fd < 0) {
    if (errno == ESRCH) return true;
    return attendre_fin_par_sondage(pid, limite);  // no pidfd on this kernel, or refused
  }
  Descripteur processus(static_cast<int>(fd));
  for (;;) {
    const auto reste = ceil<milliseconds>(echeance - steady_clock::now());
    if (reste <= milliseconds::zero()) return false;
    pollfd attente{processus.get(), POLLIN, 0};
    const int n = ::poll(&attente, 1, static_cast<int>(std::min<milliseconds::rep>(reste.count(), INT_MAX)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return attendre_fin_par_sondage(pid, reste);
  }
}

std::optional<std::filesystem::path> programme_sur_le_path(std::string_view nom) {
  const char* path = std::getenv("PATH");
  std::string_view reste = path ? path : "";
  while (!reste.empty()) {
    const std::size_t fin = reste.find(':');
    const std::string_view dossier = reste.substr(0, fin);
    reste = fin == std::string_view::npos ? std::string_view() : reste.substr(fin + 1);
    if (dossier.empty() || dossier.front() != '/') continue;
    std::filesystem::path candidat = std::filesystem::path(dossier) / nom;
    std::error_code e;
    if (std::filesystem::is_regular_file(candidat, e) && access(candidat.c_str(), X_OK) == 0) return candidat;
  }
  return std::nullopt;
}

}  // namespace kestrani::plateforme
