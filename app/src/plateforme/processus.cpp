// Starting programs (a clone that shares our memory until it execs, for the programs run to their
// end, followed by suivi_d_enfant.cpp; posix_spawn for the detached ones), and waiting for a
// process through a pidfd.
#include "plateforme/processus.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "plateforme/descripteur.hpp"
#include "plateforme/fils.hpp"
#include "plateforme/suivi_d_enfant.hpp"

extern char** environ;

namespace kestrani::plateforme {

namespace {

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

// What a program run to its end is started with, all prepared before the start: until it execs,
// the child shares our memory and makes system calls only.
struct DepartDEnfant {
  const char* chemin;
  char* const* argv;
  char* const* envp;
  int sortie;   // the write ends: the output's pipe or file, the errors' pipe
  int erreurs;
  pid_t parent;
  int erreur = 0;  // the errno of the step that failed, written by the child
};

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

tl::expected<FinDeProgramme, EchecDeDemarrage> executer_programme(
    const std::filesystem::path& programme, const std::vector<std::string>& arguments,
    std::optional<std::size_t> limite_sortie, std::stop_token arret,
    const std::function<bool(std::string_view)>& lecteur,
    std::optional<std::chrono::steady_clock::time_point> echeance,
    const std::vector<VariableDEnvironnement>& changements, int fichier_de_sortie) {
  auto tubes = ouvrir_tubes();
  if (!tubes) return echec_de_demarrage(tubes.error());
  const std::string chemin = programme.string();
  const std::string nom = programme.filename().string();
  std::vector<char*> argv = vecteur_d_arguments(nom, arguments);
  const Environnement environnement(changements);
  DepartDEnfant depart{chemin.c_str(),
                       argv.data(),
                       environnement.envp(),
                       fichier_de_sortie >= 0 ? fichier_de_sortie : tubes->sortie_ecrite.get(),
                       tubes->erreurs_ecrites.get(),
                       ::getpid()};
  const auto demarre = demarrer_enfant(depart);
  if (!demarre) return echec_de_demarrage(demarre.error());
  return suivre_l_enfant(*demarre, std::move(*tubes), limite_sortie, std::move(arret), lecteur, echeance);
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
  // Without a thread the child stays a zombie once it ends: harmless. The program's end leaves
  // the thread waiting (the child may outlive it: a copy relaunched waits for this one's end).
  (void)detacher_fil(
      [pid] {
        int statut = 0;
        attendre_enfant(pid, statut);
      },
      FinDuFil::Laissee);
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
