// The staging folders: their names, making one, and removing them, a swap that did not end put
// back first.
#include "mise_a_jour/preparation.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "langue.hpp"
#include "plateforme/descripteur.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace fs = std::filesystem;

namespace {

// A fresh staging folder's name: the usual one, '-', then this many signs drawn from SIGNES.
constexpr std::size_t SIGNES_D_UN_NOM_FRAIS = 6;
constexpr std::string_view SIGNES = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string nom_frais(std::random_device& hasard) {
  std::string nom = std::string(NOM_DE_PREPARATION) + '-';
  for (std::size_t i = 0; i < SIGNES_D_UN_NOM_FRAIS; ++i) nom += SIGNES[hasard() % SIGNES.size()];
  return nom;
}

bool est_un_nom_frais(std::string_view nom) {
  if (!nom.starts_with(NOM_DE_PREPARATION)) return false;
  const std::string_view suite = nom.substr(NOM_DE_PREPARATION.size());
  return suite.size() == 1 + SIGNES_D_UN_NOM_FRAIS && suite.front() == '-' &&
         suite.find_first_not_of(SIGNES, 1) == std::string_view::npos;
}

// The names of the staging folders in the installation folder: the fresh ones first (each was
// made while the usual one stood, so a swap that did not end there came later), then the usual one.
std::vector<std::string> dossiers_de_preparation(const plateforme::DossierTenu& installation) {
  std::vector<std::string> noms;
  auto entrees = plateforme::lister_dossier(installation);
  if (!entrees) {
    // Not listed: the usual one at least, when it is there.
    if (auto genre = installation.genre_de(std::string(NOM_DE_PREPARATION)); !genre || *genre)
      noms.emplace_back(NOM_DE_PREPARATION);
    return noms;
  }
  bool usuel = false;
  for (const plateforme::EntreeDeDossier& e : *entrees) {
    if (e.nom == NOM_DE_PREPARATION)
      usuel = true;
    else if (est_un_nom_frais(e.nom))
      noms.push_back(e.nom);
  }
  if (usuel) noms.emplace_back(NOM_DE_PREPARATION);
  return noms;
}

// The first thing a removal left, and why.
struct Reste {
  fs::path chemin;
  std::error_code erreur;
};

void vider_dossier(int dossier, const fs::path& chemin, std::optional<Reste>& reste);

// Removes the entry `nom` of the open folder `dossier` (at `chemin`), and all it holds when it is a
// folder: that folder is made readable, writable and searchable by its owner, then emptied. A link
// is removed, never followed. Goes on past a failure; the first one is kept in `reste`.
void supprimer_entree(int dossier, const fs::path& chemin, const std::string& nom, std::optional<Reste>& reste) {
  const auto noter = [&] {
    const std::error_code e = plateforme::erreur_systeme();
    if (!reste) reste = Reste{chemin / nom, e};
  };
  struct stat etat {};
  if (::fstatat(dossier, nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) noter();
    return;
  }
  if (S_ISDIR(etat.st_mode)) {
    if ((etat.st_mode & 0700) != 0700) ::fchmodat(dossier, nom.c_str(), (etat.st_mode & 07777) | 0700, 0);
    const plateforme::Descripteur dedans(::openat(dossier, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dedans.valide()) return noter();
    vider_dossier(dedans.get(), chemin / nom, reste);
  }
  if (::unlinkat(dossier, nom.c_str(), S_ISDIR(etat.st_mode) ? AT_REMOVEDIR : 0) != 0) noter();
}

// Empties the open folder `dossier` (at `chemin`) of everything in it, as supprimer_entree removes
// each entry.
void vider_dossier(int dossier, const fs::path& chemin, std::optional<Reste>& reste) {
  // The names first: the listing's stream is closed before anything is removed under it.
  std::vector<std::string> noms;
  {
    const int copie = ::dup(dossier);
    DIR* flux = copie >= 0 ? ::fdopendir(copie) : nullptr;
    if (flux == nullptr) {
      const std::error_code e = plateforme::erreur_systeme();
      if (copie >= 0) ::close(copie);
      if (!reste) reste = Reste{chemin, e};
      return;
    }
    ::rewinddir(flux);
    while (const dirent* e = ::readdir(flux)) {
      const std::string_view nom = e->d_name;
      if (nom != "." && nom != "..") noms.emplace_back(nom);
    }
    ::closedir(flux);
  }
  for (const std::string& nom : noms) supprimer_entree(dossier, chemin, nom, reste);
}

}  // namespace

tl::expected<plateforme::DossierTenu, std::error_code> creer_la_preparation(
    const plateforme::DossierTenu& installation) {
  std::string nom(NOM_DE_PREPARATION);
  std::random_device hasard;
  // Each fresh name is taken at random: a handful of tries finds a free one.
  for (int essai = 0;; ++essai) {
    if (::mkdirat(installation.fd(), nom.c_str(), 0755) == 0) break;
    if (errno != EEXIST || essai == 100) return tl::unexpected(plateforme::erreur_systeme());
    nom = nom_frais(hasard);
  }
  auto tenu = plateforme::tenir_dans(installation, nom);
  if (!tenu)
    return tl::unexpected(tenu.error().erreur ? tenu.error().erreur
                                              : std::make_error_code(std::errc::too_many_symbolic_link_levels));
  if (!*tenu) return tl::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  return std::move(**tenu);
}

bool preparation_presente(const plateforme::DossierTenu& installation) {
  return !dossiers_de_preparation(installation).empty();
}

Nettoyage nettoyer(const plateforme::DossierTenu& installation, SortDuRemplacement sort,
                   const ProgrammesEnPlace& en_place) {
  Nettoyage fait;
  const auto noter = [&](std::string texte) {
    std::fprintf(stderr, "kestrani: %s\n", texte.c_str());
    if (!fait.reste) fait.reste = std::move(texte);
  };
  const auto supprimer = [&](const std::string& nom) {
    std::optional<Reste> reste;
    supprimer_entree(installation.fd(), installation.chemin(), nom, reste);
    if (reste) noter(texte_chemin_et_erreur(reste->chemin, reste->erreur));
  };
  // The swaps that did not end and were not undone: the folder's name, and why when its record
  // could not even be read or applied.
  std::vector<std::pair<std::string, std::optional<std::string>>> non_defaits;
  for (const std::string& nom : dossiers_de_preparation(installation)) {
    if (sort == SortDuRemplacement::Oublie) {
      if (auto reste = oublier_le_remplacement(installation, nom)) noter(std::move(*reste));
    } else if (auto remis = remettre_en_place(installation, nom); !remis || *remis == RemiseEnPlace::Laissee) {
      non_defaits.emplace_back(nom, remis ? std::nullopt : std::optional(remis.error()));
      continue;  // the only copies of old programs may be in there
    } else {
      fait.remise = std::max(fait.remise, *remis);
    }
    supprimer(nom);
  }
  if (non_defaits.empty()) return fait;
  // Asked once every undo was made: what is in place now.
  const std::vector<ProgrammeInterroge> programmes = en_place();
  for (const auto& [nom, echec] : non_defaits) {
    if (!echec && d_accord(programmes)) {
      if (auto reste = oublier_le_remplacement(installation, nom)) {
        noter(std::move(*reste));
        continue;
      }
      fait.remise = std::max(fait.remise, RemiseEnPlace::Laissee);
      supprimer(nom);
      continue;
    }
    const std::string pourquoi = echec ? *echec : std::string(textes().programmes_non_reconnus);
    noter(echec ? *echec : formater_libelle_valeur(installation.chemin() / nom, pourquoi));
    if (!fait.remise_impossible)
      fait.remise_impossible = textes().remise_en_place_impossible(pourquoi, reponses_des_programmes(programmes));
  }
  return fait;
}

}  // namespace kestrani
