// The update's lock file: opened without waiting and only as a regular file, locked with flock.
#include "mise_a_jour/verrou.hpp"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "langue.hpp"
#include "mise_a_jour/remplacement.hpp"
#include "plateforme/fils.hpp"

namespace kestrani {

namespace {

// How often a copy that waits for another one's install looks whether it is done.
constexpr std::chrono::milliseconds SONDAGE_DE_L_AUTRE_COPIE{250};

// The lock file of the installation folder held, open for reading; `creer` makes it when it is
// missing. A link at its name is not followed (ELOOP), nothing waits on what it opens, and what is
// no regular file is closed again (operation_not_supported, as for any file read here).
tl::expected<plateforme::Descripteur, std::error_code> ouvrir_le_verrou(const plateforme::DossierTenu& installation,
                                                                       bool creer) {
  plateforme::Descripteur fichier(::openat(installation.fd(), NOM_DU_VERROU,
                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (creer ? O_CREAT : 0),
                                           0644));
  struct stat etat {};
  if (!fichier.valide() || ::fstat(fichier.get(), &etat) != 0) return tl::unexpected(plateforme::erreur_systeme());
  if (!S_ISREG(etat.st_mode)) return tl::unexpected(std::make_error_code(std::errc::operation_not_supported));
  return fichier;
}

// Takes the lock of the open lock file without waiting: true, or false and errno.
bool verrouiller(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace

VerrouDeMiseAJour::VerrouDeMiseAJour(const plateforme::DossierTenu& installation)
    : chemin_(installation.chemin() / NOM_DU_VERROU) {
  auto ouvert = ouvrir_le_verrou(installation, true);
  if (!ouvert) {
    erreur_ = ouvert.error();
    // What failed is the lock file itself when it is there.
    struct stat etat {};
    fichier_en_cause_ = ::fstatat(installation.fd(), NOM_DU_VERROU, &etat, AT_SYMLINK_NOFOLLOW) == 0;
    return;
  }
  fichier_ = std::move(*ouvert);
  prendre();
}

std::optional<std::string> VerrouDeMiseAJour::refus() const {
  if (ouvert() || !fichier_en_cause_) return std::nullopt;
  if (erreur_ == std::errc::too_many_symbolic_link_levels) return texte_du_refus({chemin_, {}});
  return texte_chemin_et_erreur(chemin_, erreur_);
}

void VerrouDeMiseAJour::attendre(std::chrono::steady_clock::time_point echeance) {
  using horloge = std::chrono::steady_clock;
  // The program's end stops the wait too.
  while (occupe() && horloge::now() < echeance && !plateforme::arret_demande()) {
    std::this_thread::sleep_for(std::min<horloge::duration>(SONDAGE_DE_L_AUTRE_COPIE, echeance - horloge::now()));
    prendre();
  }
}

void VerrouDeMiseAJour::prendre() {
  if (!verrouiller(fichier_.get())) {
    erreur_ = plateforme::erreur_systeme();
    return;
  }
  tenu_ = true;
  erreur_.clear();
}

bool une_autre_copie_installe(const plateforme::DossierTenu& installation) {
  const auto fichier = ouvrir_le_verrou(installation, false);
  // Taken, the lock goes at once with the descriptor.
  return fichier && !verrouiller(fichier->get()) && errno == EWOULDBLOCK;
}

}  // namespace kestrani
