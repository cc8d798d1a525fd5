// A fork held to limits: the child sets its limits from what it holds at the fork, runs the
// function and writes its answer on its output; a setup that fails hands its errno back through a
// page shared with the parent. A program run from such a child: the child, a subreaper that our
// end signals, runs it, writes how it ended as its answer, then kills and reaps what it left.
#include "plateforme/enfant_borne.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plateforme/suivi_d_enfant.hpp"

namespace kestrani::plateforme {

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

// A word shared with the child across the fork, where it leaves the errno of a setup that failed.
class ErreurPartagee {
 public:
  ErreurPartagee() {
    void* page = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) valeur_ = new (page) std::atomic<int>(0);
  }
  ErreurPartagee(const ErreurPartagee&) = delete;
  ErreurPartagee& operator=(const ErreurPartagee&) = delete;
  ~ErreurPartagee() {
    if (valeur_ != nullptr) ::munmap(valeur_, sizeof(std::atomic<int>));
  }
  bool valide() const { return valeur_ != nullptr; }
  void poser(int erreur) { valeur_->store(erreur); }
  int lire() const { return valeur_->load(); }

 private:
  std::atomic<int>* valeur_ = nullptr;
};

// How much longer than its program the child that runs it may take: it only kills what the
// program left, reaps it and writes a few bytes.
constexpr std::chrono::seconds MARGE_DE_L_INTERMEDIAIRE{2};

// Kills (SIGKILL) every child of this process that /proc lists: the processes whose parent it is
// (the fourth field of /proc/<pid>/stat, after the name in parentheses). How many, or -1 when
// /proc cannot be listed. Safe in a signal handler: system calls and buffers on the stack only.
int tuer_les_enfants() {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return -1;
  const pid_t nous = ::getpid();
  int tues = 0;
  alignas(dirent64) char entrees[8192];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, proc, entrees, sizeof entrees);
    if (n <= 0) break;
    for (long i = 0; i < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(entrees + i);
      i += e->d_reclen;
      const std::string_view nom = e->d_name;
      pid_t pid = 0;
      if (std::from_chars(nom.data(), nom.data() + nom.size(), pid).ptr != nom.data() + nom.size()) continue;
      // "<pid>/stat", read from /proc held.
      char chemin[32], texte[512];
      constexpr std::string_view STAT = "/stat";
      if (nom.size() + STAT.size() >= sizeof chemin) continue;
      std::memcpy(chemin, nom.data(), nom.size());
      std::memcpy(chemin + nom.size(), STAT.data(), STAT.size());
      chemin[nom.size() + STAT.size()] = '\0';
      const int fd = ::openat(proc, chemin, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      const ssize_t lus = ::read(fd, texte, sizeof texte);
      ::close(fd);
      if (lus <= 0) continue;
      const std::string_view etat(texte, static_cast<std::size_t>(lus));
      const std::size_t fin_du_nom = etat.rfind(')');
      // ") S 1234 ...": the state, then the parent's pid.
      if (fin_du_nom == std::string_view::npos || fin_du_nom + 4 >= etat.size()) continue;
      pid_t parent = 0;
      const char* debut = etat.data() + fin_du_nom + 4;
      if (std::from_chars(debut, etat.data() + etat.size(), parent).ec == std::errc() && parent == nous) {
        ::kill(pid, SIGKILL);
        ++tues;
      }
    }
  }
  ::close(proc);
  return tues;
}

// Kills every child of this process and reaps it, until none is left. This process is a
// subreaper: each descendant becomes its child once its own parent is gone, so the killing goes
// down the whole tree, and what is adopted after a listing is found by the next one. Every end
// is reaped before /proc is listed again, so a listing costs one level of the tree, not one
// process. Safe in a signal handler.
void tuer_la_descendance() {
  for (;;) {
    const int tues = tuer_les_enfants();
    if (tues < 0) return;
    int statut = 0;
    // As many ends as children killed (one adopted since and ended by itself may come first: it
    // is reaped all the same, and a killed one left then is found by what follows).
    for (int i = 0; i < tues;) {
      if (::waitpid(-1, &statut, 0) > 0)
        ++i;
      else if (errno != EINTR)
        return;  // no child left
    }
    pid_t fini = 0;
    while ((fini = ::waitpid(-1, &statut, WNOHANG)) > 0) {
    }
    if (fini < 0 && errno != EINTR) return;  // no child left
    // One still runs, adopted after the listing: the next one finds it.
  }
}

// What ends the child that runs a program when we end (its parent-death signal), or when it is
// asked to stop.
constexpr int SIGNAL_DE_FIN = SIGTERM;

// That signal's handler: everything adopted goes, then the child ends by the signal. Our end
// sends it once for each of our threads as they end, the kernel handing the child from a dying
// thread to the next one: the first starts the cleanup, and every signal stays blocked while the
// handler runs (set so by the handler's mask), so the later ones wait for its end instead of
// cutting it short.
void tuer_la_descendance_puis_finir(int signal) {
  tuer_la_descendance();
  struct sigaction defaut {};
  defaut.sa_handler = SIG_DFL;
  ::sigaction(signal, &defaut, nullptr);
  ::raise(signal);  // pending while blocked in here
  sigset_t celui_ci;
  sigemptyset(&celui_ci);
  sigaddset(&celui_ci, signal);
  ::sigprocmask(SIG_UNBLOCK, &celui_ci, nullptr);  // delivered at its default action: the end
}

// How a program run by the child ended, as the child's answer: "E", whether the program was not
// found and the errno; or "F", the wait status, the four stops, the output's length, the output
// and the error output.
template <class T>
void ajouter(std::string& octets, T valeur) {
  octets.append(reinterpret_cast<const char*>(&valeur), sizeof valeur);
}

template <class T>
bool prendre(std::string_view& octets, T& valeur) {
  if (octets.size() < sizeof valeur) return false;
  std::memcpy(&valeur, octets.data(), sizeof valeur);
  octets.remove_prefix(sizeof valeur);
  return true;
}

std::string coder(const tl::expected<FinDeProgramme, EchecDeDemarrage>& issue) {
  std::string octets;
  if (!issue) {
    octets += 'E';
    ajouter<std::uint8_t>(octets, issue.error().introuvable);
    ajouter<std::int32_t>(octets, issue.error().erreur.value());
    return octets;
  }
  const FinDeProgramme& fin = *issue;
  octets += 'F';
  ajouter<std::int32_t>(octets, fin.statut);
  for (const bool arret : {fin.sortie_tronquee, fin.arretee_par_le_lecteur, fin.delai_depasse, fin.sortie_retenue})
    ajouter<std::uint8_t>(octets, arret);
  ajouter<std::uint64_t>(octets, fin.sortie.size());
  octets += fin.sortie;
  octets += fin.erreurs;
  return octets;
}

std::optional<tl::expected<FinDeProgramme, EchecDeDemarrage>> decoder(std::string_view octets) {
  if (octets.empty()) return std::nullopt;
  const char genre = octets.front();
  octets.remove_prefix(1);
  if (genre == 'E') {
    std::uint8_t introuvable = 0;
    std::int32_t erreur = 0;
    if (!prendre(octets, introuvable) || !prendre(octets, erreur) || !octets.empty()) return std::nullopt;
    return tl::unexpected(EchecDeDemarrage{introuvable != 0, code_systeme(erreur)});
  }
  FinDeProgramme fin;
  std::uint8_t arrets[4] = {};
  std::uint64_t taille = 0;
  if (genre != 'F' || !prendre(octets, fin.statut)) return std::nullopt;
  for (std::uint8_t& arret : arrets)
    if (!prendre(octets, arret)) return std::nullopt;
  if (!prendre(octets, taille) || taille > octets.size()) return std::nullopt;
  fin.sortie_tronquee = arrets[0] != 0;
  fin.arretee_par_le_lecteur = arrets[1] != 0;
  fin.delai_depasse = arrets[2] != 0;
  fin.sortie_retenue = arrets[3] != 0;
  fin.sortie = octets.substr(0, taille);
  fin.erreurs = octets.substr(taille);
  return fin;
}

}  // namespace

tl::expected<FinDeProgramme, EchecDeDemarrage> executer_dans_un_enfant(const std::function<std::string()>& corps,
                                                                      const BornesDEnfant& bornes,
                                                                      std::size_t limite_sortie,
                                                                      std::span<const int> gardes) {
  auto tubes = ouvrir_tubes();
  if (!tubes) return echec_de_demarrage(tubes.error());
  ErreurPartagee erreur_de_l_enfant;
  if (!erreur_de_l_enfant.valide()) return echec_de_demarrage(errno);
  const pid_t parent = ::getpid();
  const pid_t pid = sans_signaux([&] {
    const pid_t p = ::fork();
    if (p != 0) return p;
    int erreur = preparer_l_enfant(parent, tubes->sortie_ecrite.get(), tubes->erreurs_ecrites.get(), gardes);
    if (erreur == 0) erreur = borner(bornes);
    if (erreur != 0) {
      erreur_de_l_enfant.poser(erreur);
      ::_exit(127);
    }
    int code = 1;
    try {
      code = ecrire_tout(1, corps()) ? 0 : 1;
    } catch (...) {
    }
    ::_exit(code);
  });
  if (pid < 0) return echec_de_demarrage(errno);
  // The child makes its group too; made here as well, the group is there before anything
  // signals it, whichever of the two runs first.
  ::setpgid(pid, pid);
  FinDeProgramme fin = suivre_l_enfant(pid, std::move(*tubes), limite_sortie, bornes.arret, {}, bornes.echeance);
  if (const int erreur = erreur_de_l_enfant.lire(); erreur != 0) return echec_de_demarrage(erreur);
  return fin;
}

tl::expected<FinDeProgramme, EchecDeDemarrage> executer_programme_borne(
    const std::filesystem::path& programme, const std::vector<std::string>& arguments, std::size_t limite_sortie,
    const BornesDEnfant& bornes, const std::vector<VariableDEnvironnement>& changements, int dossier) {
  BornesDEnfant intermediaire = bornes;
  intermediaire.echeance += MARGE_DE_L_INTERMEDIAIRE;
  // Its answer: a few bytes of header, the program's output and the end of its error output.
  const std::size_t limite_reponse = 32 + limite_sortie + 1 + FIN_D_ERREURS_GARDEE;
  const pid_t nous = ::getpid();
  auto fin = executer_dans_un_enfant(
      [&] {
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return coder(echec_de_demarrage(errno));
        // Ended with us: our end (even a SIGKILL), as a stop asked of it, makes it kill all it
        // adopted before it goes. Set once the handler is there, then checked: ended already,
        // we would never signal.
        struct sigaction fin_du_parent {};
        fin_du_parent.sa_handler = tuer_la_descendance_puis_finir;
        sigfillset(&fin_du_parent.sa_mask);
        if (::sigaction(SIGNAL_DE_FIN, &fin_du_parent, nullptr) != 0 ||
            ::prctl(PR_SET_PDEATHSIG, SIGNAL_DE_FIN) != 0)
          return coder(echec_de_demarrage(errno));
        if (::getppid() != nous) return coder(echec_de_demarrage(ESRCH));
        if (dossier >= 0 && ::fchdir(dossier) != 0) return coder(echec_de_demarrage(errno));
        auto issue = executer_programme(programme, arguments, limite_sortie, {}, {}, bornes.echeance, changements);
        // The answer first: what the cleanup costs never takes it away.
        (void)ecrire_tout(1, coder(issue));
        tuer_la_descendance();
        return std::string();
      },
      intermediaire, limite_reponse, std::span<const int>(&dossier, dossier >= 0 ? 1 : 0));
  if (!fin) return fin;
  if (auto issue = decoder(fin->sortie)) return std::move(*issue);
  // No answer: the child itself was stopped (its deadline) or killed; its own end says how.
  fin->sortie.clear();
  return fin;
}

}  // namespace kestrani::plateforme
