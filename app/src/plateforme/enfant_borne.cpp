// A fork held to limits: the child sets its limits from what it holds at the fork, runs the
// function and writes its answer on its output; a setup that fails hands its errno back through a
// page shared with the parent.
#include "plateforme/enfant_borne.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <new>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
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

}  // namespace

tl::expected<FinDeProgramme, EchecDeDemarrage> executer_dans_un_enfant(const std::function<std::string()>& corps,
                                                                      const BornesDEnfant& bornes,
                                                                      std::size_t limite_sortie) {
  auto tubes = ouvrir_tubes();
  if (!tubes) return echec_de_demarrage(tubes.error());
  ErreurPartagee erreur_de_l_enfant;
  if (!erreur_de_l_enfant.valide()) return echec_de_demarrage(errno);
  const pid_t parent = ::getpid();
  const pid_t pid = sans_signaux([&] {
    const pid_t p = ::fork();
    if (p != 0) return p;
    int erreur = preparer_l_enfant(parent, tubes->sortie_ecrite.get(), tubes->erreurs_ecrites.get());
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
  FinDeProgramme fin = suivre_l_enfant(pid, std::move(*tubes), limite_sortie, {}, {}, bornes.echeance);
  if (const int erreur = erreur_de_l_enfant.lire(); erreur != 0) return echec_de_demarrage(erreur);
  return fin;
}

}  // namespace kestrani::plateforme
