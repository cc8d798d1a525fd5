// The swap of the executables, its undoing, and the putting back of a swap that did not end.
#include "mise_a_jour/remplacement.hpp"

#include <cerrno>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "ecriture_atomique.hpp"
#include "langue.hpp"
#include "plateforme/descripteur.hpp"
#include "plateforme/fichiers.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace fs = std::filesystem;
using plateforme::Descripteur;

namespace {

// In "ancienne" while a swap runs: the installed files it replaces, in pair order, each path
// ended by a NUL and written from the installation's folder (installation_de).
constexpr char RELEVE[] = "remplacement-en-cours";

// The folder of the installation whose staging folder holds `ancienne`: the record names the
// installed files from there, so that it stays true of an installation moved or copied whole, and
// a copy never puts its kept programs into the folder it was copied from.
fs::path installation_de(const fs::path& ancienne) {
  return fs::absolute(ancienne).lexically_normal().parent_path().parent_path();
}

// The most a record holds: the names of the few programs a swap replaces.
constexpr std::size_t TAILLE_MAX_DU_RELEVE = 4096;

// A name the record may give: the plain name of a file of the installation folder, which is
// neither the staging folder holding the record nor the record itself.
bool nom_d_installe(std::string_view nom, std::string_view preparation) {
  return !nom.empty() && nom != "." && nom != ".." && nom.find('/') == std::string_view::npos && nom != preparation &&
         nom != RELEVE;
}

std::error_code erreur_systeme() { return plateforme::erreur_systeme(); }

// The "ancienne" folder of the staging folder `preparation`, both reached held, never through a
// link; none when either is missing.
tl::expected<std::optional<plateforme::DossierTenu>, plateforme::Refus> tenir_ancienne(
    const plateforme::DossierTenu& installation, const std::string& preparation) {
  auto dossier = plateforme::tenir_dans(installation, preparation);
  if (!dossier || !*dossier) return dossier;
  return plateforme::tenir_dans(**dossier, "ancienne");
}

// The name of the old program of pair `i`, kept in "ancienne".
std::string nom_de_gardee(std::size_t i) { return fmt::format("ancienne-{}", i); }
fs::path gardee(const fs::path& ancienne, std::size_t i) { return ancienne / nom_de_gardee(i); }

std::error_code renommer(const fs::path& de, const fs::path& vers) {
  return ::rename(de.c_str(), vers.c_str()) == 0 ? std::error_code() : erreur_systeme();
}

std::error_code synchroniser_dossier(const fs::path& dossier) {
  auto tenu = plateforme::DossierTenu::ouvrir(dossier);
  if (!tenu) return tenu.error();
  auto r = plateforme::synchroniser_dossier(*tenu);
  return r ? std::error_code() : r.error();
}

std::error_code synchroniser_fichier(const fs::path& chemin) {
  const Descripteur fichier(::open(chemin.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fichier.valide() || ::fsync(fichier.get()) != 0) return erreur_systeme();
  return {};
}

// The file systems that have no hard links (or none across these names) say so with these.
bool liens_refuses(int erreur) {
  return erreur == EPERM || erreur == EXDEV || erreur == EMLINK || erreur == ENOTSUP || erreur == EOPNOTSUPP ||
         erreur == ENOSYS;
}

// A copy of `source` made at `copie`, a new name, with its mode, flushed to the disk.
std::error_code copier(const fs::path& source, const fs::path& copie) {
  const Descripteur lu(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat etat {};
  if (!lu.valide() || ::fstat(lu.get(), &etat) != 0) return erreur_systeme();
  Descripteur ecrit(::open(copie.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, etat.st_mode & 07777));
  if (!ecrit.valide()) return erreur_systeme();
  // The mode again: the creation's went through the umask.
  if (::fchmod(ecrit.get(), etat.st_mode & 07777) != 0) return erreur_systeme();
  std::vector<char> tampon(1 << 20);
  for (;;) {
    const ssize_t n = ::read(lu.get(), tampon.data(), tampon.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return erreur_systeme();
    if (n == 0) break;
    for (ssize_t fait = 0; fait < n;) {
      const ssize_t w = ::write(ecrit.get(), tampon.data() + fait, static_cast<std::size_t>(n - fait));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return erreur_systeme();
      fait += w;
    }
  }
  if (::fsync(ecrit.get()) != 0 || ecrit.fermer() != 0) return erreur_systeme();
  return {};
}

// Keeps the installed program `cible` as `garde`: a hard link, or a copy where links are refused,
// made under a temporary name and given its name once whole on the disk, then the folder
// flushed. A kept program is never a part of one.
std::error_code garder(const fs::path& cible, const fs::path& garde) {
  const fs::path provisoire = garde.parent_path() / plateforme::nom_provisoire(garde.filename().string());
  std::error_code erreur;
  if (::link(cible.c_str(), provisoire.c_str()) != 0) {
    if (!liens_refuses(errno)) return erreur_systeme();
    erreur = copier(cible, provisoire);
  }
  if (!erreur) erreur = renommer(provisoire, garde);
  if (!erreur) erreur = synchroniser_dossier(garde.parent_path());
  if (erreur) ::unlink(provisoire.c_str());
  return erreur;
}

}  // namespace

tl::expected<void, std::string> remplacer_executables(const std::vector<Remplacement>& paires, const fs::path& ancienne,
                                                      const std::function<void()>& entre_les_etapes) {
  const auto etape = [&] {
    if (entre_les_etapes) entre_les_etapes();
  };
  if (auto fait = plateforme::creer_dossiers(ancienne); !fait)
    return tl::unexpected(texte_chemin_et_erreur(ancienne, fait.error()));
  const fs::path releve = ancienne / RELEVE;
  std::string cibles;
  const fs::path installation = installation_de(ancienne);
  for (const Remplacement& p : paires)
    cibles += fs::absolute(p.cible).lexically_normal().lexically_relative(installation).string() + '\0';
  if (auto fait = ecrire_fichier_atomique(releve, cibles); !fait) return tl::unexpected(std::move(fait.error()));
  etape();

  std::size_t faites = 0;
  std::error_code erreur;
  fs::path en_echec;  // what the failure names
  for (std::size_t i = 0; i < paires.size(); ++i) {
    const Remplacement& p = paires[i];
    en_echec = p.cible;
    if ((erreur = garder(p.cible, gardee(ancienne, i)))) break;
    etape();
    if ((erreur = synchroniser_fichier(p.nouveau))) break;
    etape();
    if ((erreur = renommer(p.nouveau, p.cible))) break;
    faites = i + 1;
    etape();
    // Replaced, but perhaps not for good: undone with the others when the flush fails.
    if ((erreur = synchroniser_dossier(p.cible.parent_path()))) break;
    etape();
  }
  // Every file in place: the record goes, and with it any putting back.
  if (!erreur) {
    if (::unlink(releve.c_str()) == 0) {
      (void)synchroniser_dossier(ancienne);
      etape();
      return {};
    }
    erreur = erreur_systeme();
    en_echec = releve;
  }

  bool tout_defait = true;
  for (std::size_t j = faites; j-- > 0;) {
    const fs::path& cible = paires[j].cible;
    // The new file stays aside; the old one takes its name back in one step.
    ::link(cible.c_str(), (ancienne / fmt::format("refusee-{}", j)).c_str());
    if (renommer(gardee(ancienne, j), cible) || synchroniser_dossier(cible.parent_path())) tout_defait = false;
  }
  // A pair that could not be undone stays recorded: its old program goes back at the next start.
  if (tout_defait) ::unlink(releve.c_str());
  if (en_echec == releve) return tl::unexpected(texte_chemin_et_erreur(releve, erreur));
  return tl::unexpected(textes().remplacement_impossible(texte_affichable(en_echec), texte_affichable(erreur)));
}

std::string texte_du_refus(const plateforme::Refus& refus) {
  return phrase_du_refus(refus, textes().lien_non_suivi_par_la_mise_a_jour);
}

tl::expected<bool, std::string> remettre_en_place(const plateforme::DossierTenu& installation,
                                                  const std::string& preparation) {
  auto tenu = tenir_ancienne(installation, preparation);
  if (!tenu) return tl::unexpected(texte_du_refus(tenu.error()));
  if (!*tenu) return false;
  const plateforme::DossierTenu& ancienne = **tenu;

  const fs::path releve = ancienne.chemin() / RELEVE;
  auto fichier = plateforme::FichierALire::ouvrir(ancienne, RELEVE);
  if (!fichier) {
    if (plateforme::signifie_absent(fichier.error())) return false;
    return tl::unexpected(
        phrase_de_lecture_refusee(releve, fichier.error(), textes().lien_non_suivi_par_la_mise_a_jour));
  }
  std::string texte;
  if (auto lu = fichier->lire(texte, TAILLE_MAX_DU_RELEVE + 1); !lu)
    return tl::unexpected(texte_chemin_et_erreur(releve, lu.error()));
  if (texte.size() > TAILLE_MAX_DU_RELEVE)
    return tl::unexpected(texte_chemin_et_erreur(releve, std::make_error_code(std::errc::file_too_large)));
  // Every name is checked before anything moves: a record that is not one of ours moves nothing.
  std::vector<std::string> noms;
  for (std::string_view reste = texte; !reste.empty();) {
    const std::size_t fin = reste.find('\0');
    noms.emplace_back(reste.substr(0, fin));
    reste = fin == std::string_view::npos ? std::string_view() : reste.substr(fin + 1);
    if (!nom_d_installe(noms.back(), preparation))
      return tl::unexpected(formater_libelle_valeur(releve, textes().releve_nom_refuse(citation(noms.back()))));
  }
  for (std::size_t i = 0; i < noms.size(); ++i) {
    // Not kept: its installed file was never replaced.
    const std::string garde = nom_de_gardee(i);
    struct stat etat {};
    if (::fstatat(ancienne.fd(), garde.c_str(), &etat, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(etat.st_mode)) continue;
    if (::renameat(ancienne.fd(), garde.c_str(), installation.fd(), noms[i].c_str()) != 0)
      return tl::unexpected(texte_chemin_et_erreur(installation.chemin() / noms[i], erreur_systeme()));
    if (auto r = plateforme::synchroniser_dossier(installation); !r)
      return tl::unexpected(texte_chemin_et_erreur(installation.chemin(), r.error()));
  }
  if (::unlinkat(ancienne.fd(), RELEVE, 0) != 0)
    return tl::unexpected(texte_chemin_et_erreur(releve, erreur_systeme()));
  (void)plateforme::synchroniser_dossier(ancienne);
  return true;
}

void oublier_le_remplacement(const plateforme::DossierTenu& installation, const std::string& preparation) {
  auto ancienne = tenir_ancienne(installation, preparation);
  if (ancienne && *ancienne && ::unlinkat((*ancienne)->fd(), RELEVE, 0) == 0)
    (void)plateforme::synchroniser_dossier(**ancienne);
}

}  // namespace kestrani
