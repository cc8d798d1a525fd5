// Downloading, checking, unpacking, trying and swapping in a new version of the program, and
// removing the staging folder.
#include "mise_a_jour/installation.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <unicode/utf8.h>

#include "document.hpp"
#include "erreur.hpp"
#include "langue.hpp"
#include "plateforme/descripteur.hpp"
#include "plateforme/enfant_borne.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/processus.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t LIMITE_TEXTE = 1048576;
// What curl says when it knows a download is over its --max-filesize; said the same when it only
// finds out as the bytes arrive (it does not stop such downloads itself).
constexpr std::string_view TROP_GROS = "curl: (63) Maximum file size exceeded";
// What curl says at its --max-time; said the same when the install's deadline stops it.
constexpr std::string_view TROP_LONG = "curl: (28) Operation timed out";
// A small download's own limit on its time, within the install's deadline when there is one. The
// archive has none of its own: the install's deadline holds all of its downloads.
constexpr std::chrono::seconds DUREE_D_UN_TEXTE{60};
// What the new program's "--version" may print: one short line.
constexpr std::size_t LIMITE_DE_LA_VERSION = 4096;

// The name of the staging folder, and the start of the fresh ones made while it cannot be removed.
constexpr std::string_view NOM_DE_PREPARATION = ".kestrani-mise-a-jour";
// The lock's name beside it.
constexpr char NOM_DU_VERROU[] = ".kestrani-mise-a-jour.verrou";
// What the programs asked their version may use beyond what this process holds.
constexpr std::uint64_t MEMOIRE_DE_L_ESSAI = 268435456;

// How often a copy that waits for another one's install looks whether it is done.
constexpr std::chrono::milliseconds SONDAGE_DE_L_AUTRE_COPIE{250};

// The lock file, held from its opening to its destruction.
class Verrou {
 public:
  // Opens (creating it) in the installation folder held, never through a link, and takes the
  // lock without waiting; the descriptor is -1 when opening failed, and the lock not held when
  // another copy has it.
  explicit Verrou(const plateforme::DossierTenu& installation) {
    fd_ = ::openat(installation.fd(), NOM_DU_VERROU, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      erreur_ = plateforme::erreur_systeme();
      return;
    }
    prendre();
  }
  Verrou(const Verrou&) = delete;
  Verrou& operator=(const Verrou&) = delete;
  ~Verrou() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  bool ouvert() const { return fd_ >= 0; }
  bool tenu() const { return tenu_; }
  // Another copy holds it.
  bool occupe() const { return ouvert() && !tenu_ && erreur_ == std::errc::resource_unavailable_try_again; }
  const std::error_code& erreur() const { return erreur_; }
  // A link bears the lock's name: it was not followed.
  bool lien() const { return !ouvert() && erreur_ == std::errc::too_many_symbolic_link_levels; }

  // While another copy holds it, tries again every SONDAGE_DE_L_AUTRE_COPIE until `echeance`.
  void attendre(Echeance echeance) {
    while (occupe() && std::chrono::steady_clock::now() < echeance) {
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(SONDAGE_DE_L_AUTRE_COPIE, echeance - std::chrono::steady_clock::now()));
      prendre();
    }
  }

 private:
  void prendre() {
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      erreur_ = plateforme::erreur_systeme();
      return;
    }
    tenu_ = true;
    erreur_.clear();
  }

  int fd_ = -1;
  bool tenu_ = false;
  std::error_code erreur_;
};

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
    else if (e.nom.starts_with(NOM_DE_PREPARATION) && e.nom.size() == NOM_DE_PREPARATION.size() + 7 &&
             e.nom[NOM_DE_PREPARATION.size()] == '-')
      noms.push_back(e.nom);
  }
  if (usuel) noms.emplace_back(NOM_DE_PREPARATION);
  return noms;
}

// What removing the staging folders did.
struct Nettoyage {
  std::optional<std::string> reste;  // the first thing left, and why
  bool remis_en_place = false;       // a swap that did not end was undone
  // A swap that did not end could not be undone: textes.remise_en_place_impossible.
  std::optional<std::string> remise_impossible;
};

// Removes the staging folders of the installation folder held; what stays is written to the
// standard error. With `remettre`, a folder left by a swap that did not end first has its kept
// programs put back, and one whose programs cannot be put back stays whole. Without, once an
// install succeeded, what an older swap kept is obsolete: its record is dropped first, so that
// nothing of it is ever put back over the new programs, and its folder goes.
Nettoyage nettoyer(const plateforme::DossierTenu& installation, bool remettre = true) {
  Nettoyage fait;
  const auto noter = [&](std::string texte) {
    std::fprintf(stderr, "kestrani: %s\n", texte.c_str());
    if (!fait.reste) fait.reste = std::move(texte);
  };
  for (const std::string& nom : dossiers_de_preparation(installation)) {
    if (remettre) {
      const auto remis = remettre_en_place(installation, nom);
      if (!remis) {
        if (!fait.remise_impossible) fait.remise_impossible = textes().remise_en_place_impossible(remis.error());
        noter(remis.error());
        continue;  // the only copies of old programs may be in there
      }
      fait.remis_en_place = fait.remis_en_place || *remis;
    } else {
      oublier_le_remplacement(installation, nom);
    }
    std::optional<Reste> reste;
    supprimer_entree(installation.fd(), installation.chemin(), nom, reste);
    if (reste) noter(texte_chemin_et_erreur(reste->chemin, reste->erreur));
  }
  return fait;
}

// Removes the staging folders when it goes out of scope: the install's own, and those of swaps
// that did not end, which are obsolete once it has succeeded.
struct NettoyageEnSortant {
  const plateforme::DossierTenu& installation;
  bool installee = false;
  ~NettoyageEnSortant() { nettoyer(installation, !installee); }
};

std::string chemin_et_erreur(const fs::path& chemin, const std::error_code& erreur) {
  return texte_chemin_et_erreur(chemin, erreur);
}

// The file's SHA-256 as 64 lower-case hexadecimal digits, read piece by piece.
tl::expected<std::string, std::error_code> empreinte_du_fichier(const fs::path& chemin) {
  const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(plateforme::erreur_systeme());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexte(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!contexte || EVP_DigestInit_ex(contexte.get(), EVP_sha256(), nullptr) != 1)
    coeur::invariant_rompu("le condensé SHA-256 se calcule toujours");
  std::vector<unsigned char> tampon(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, tampon.data(), tampon.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::error_code e = plateforme::erreur_systeme();
      ::close(fd);
      return tl::unexpected(e);
    }
    if (n == 0) break;
    if (EVP_DigestUpdate(contexte.get(), tampon.data(), static_cast<std::size_t>(n)) != 1)
      coeur::invariant_rompu("le condensé SHA-256 se calcule toujours");
  }
  ::close(fd);
  unsigned char condense[EVP_MAX_MD_SIZE];
  unsigned int taille = 0;
  if (EVP_DigestFinal_ex(contexte.get(), condense, &taille) != 1 || taille != 32)
    coeur::invariant_rompu("le condensé SHA-256 se calcule toujours");
  return coeur::hex_minuscule(std::span<const std::uint8_t>(condense, taille));
}

// Where the first byte that does not begin or continue a valid UTF-8 sequence is; none when the
// whole text is valid.
std::optional<std::size_t> premier_octet_invalide(std::string_view texte) {
  const auto* octets = reinterpret_cast<const std::uint8_t*>(texte.data());
  const auto taille = static_cast<std::int32_t>(texte.size());
  std::int32_t i = 0;
  while (i < taille) {
    const std::int32_t debut = i;
    UChar32 c;
    U8_NEXT(octets, i, taille, c);
    if (c < 0) return static_cast<std::size_t>(debut);
  }
  return std::nullopt;
}

}  // namespace

ContexteInstallation contexte_installation() {
  std::error_code erreur;
  fs::path executable = fs::read_symlink("/proc/self/exe", erreur);
  if (erreur) return tl::unexpected(textes().emplacement_du_programme_inconnu(texte_affichable(erreur)));
  fs::path dossier = executable.parent_path();
  if (dossier.empty() || !executable.has_filename())
    return tl::unexpected(textes().emplacement_du_programme_inconnu(texte_affichable(executable)));
  return EmplacementDuProgramme{std::move(executable), std::move(dossier)};
}

fs::path dossier_de_mise_a_jour(const EmplacementDuProgramme& emplacement) {
  return emplacement.dossier_executable / NOM_DE_PREPARATION;
}

fs::path verrou_de_mise_a_jour(const EmplacementDuProgramme& emplacement) {
  return emplacement.dossier_executable / NOM_DU_VERROU;
}

std::optional<std::string> nettoyer_dossier_de_mise_a_jour(const EmplacementDuProgramme& emplacement) {
  auto installation = plateforme::DossierTenu::ouvrir(emplacement.dossier_executable);
  if (installation) return nettoyer(*installation).reste;
  if (plateforme::signifie_absent(installation.error())) return std::nullopt;
  return texte_chemin_et_erreur(emplacement.dossier_executable, installation.error());
}

tl::expected<bool, std::string> nettoyer_au_demarrage(const EmplacementDuProgramme& emplacement) {
  auto installation = plateforme::DossierTenu::ouvrir(emplacement.dossier_executable);
  // Nothing to clean: no need to create the lock file (the folder may not be ours to write in).
  if (!installation || dossiers_de_preparation(*installation).empty()) return false;
  const Verrou verrou(*installation);
  if (verrou.lien()) return tl::unexpected(texte_du_refus({verrou_de_mise_a_jour(emplacement), {}}));
  if (!verrou.tenu()) return false;
  const Nettoyage fait = nettoyer(*installation);
  if (fait.remise_impossible) return tl::unexpected(*fait.remise_impossible);
  return fait.remis_en_place;
}

fs::path outil_systeme(std::string_view nom) { return fs::path("/usr/bin") / nom; }

CommandeOutil commande_curl(std::string_view url) {
  CommandeOutil c{outil_systeme("curl"),
                  {"--silent", "--show-error", "--fail", "--location", "--globoff", "--connect-timeout", "20",
                   "--speed-limit", "1024", "--speed-time", "60"}};
  if (url.starts_with("https://")) {
    for (const char* a : {"--proto", "=https", "--proto-redir", "=https"}) c.arguments.emplace_back(a);
  }
  c.arguments.emplace_back("--user-agent");
  c.arguments.push_back(fmt::format("Kestrani/{}", VERSION_DU_PROGRAMME));
  return c;
}

std::string detail_d_echec(std::string_view nom, std::string_view erreurs, const std::string& fin) {
  const std::string texte = utf8_avec_remplacement(erreurs);
  std::vector<std::string_view> lignes;
  std::string_view reste = texte;
  while (!reste.empty()) {
    const std::size_t saut = reste.find('\n');
    const std::string_view ligne = sans_blancs(reste.substr(0, saut));
    if (!ligne.empty()) lignes.push_back(ligne);
    reste = saut == std::string_view::npos ? std::string_view() : reste.substr(saut + 1);
  }
  // curl and tar end their error output with generic lines; the one before says what happened.
  const auto parlante = [&](std::string_view l) {
    if (nom == "curl") return l.starts_with("curl: (");
    if (nom == "tar")
      return !l.ends_with("previous errors") && !l.ends_with("exiting now") &&
             !l.starts_with("tar: Child returned status");
    return true;
  };
  for (auto l = lignes.rbegin(); l != lignes.rend(); ++l)
    if (parlante(*l)) return citation(*l);
  if (!lignes.empty()) return citation(lignes.back());
  return fin;
}

tl::expected<std::string, std::string> executer_outil(const CommandeOutil& commande, std::string_view nom,
                                                      std::optional<std::size_t> limite_sortie,
                                                      const std::function<bool(std::string_view)>& lecteur,
                                                      std::optional<Echeance> echeance) {
  auto fin =
      plateforme::executer_programme(commande.programme, commande.arguments, limite_sortie, {}, lecteur, echeance);
  if (!fin) {
    if (fin.error().introuvable) return tl::unexpected(textes().outil_introuvable(nom));
    return tl::unexpected(textes().commande_echouee(nom, texte_affichable(fin.error().erreur)));
  }
  // Stopped for writing too much, or by the caller's reader: the caller knows why.
  if (fin->sortie_tronquee || fin->arretee_par_le_lecteur) return std::move(fin->sortie);
  if (fin->delai_depasse) return tl::unexpected(textes().commande_echouee(nom, TROP_LONG));
  if (!fin->reussi())
    return tl::unexpected(textes().commande_echouee(nom, detail_d_echec(nom, fin->erreurs, fin->texte_de_fin())));
  return std::move(fin->sortie);
}

namespace {

// curl's --max-time in seconds: what is left before the deadline (rounded up: the deadline itself
// stops curl), or the download's own limit when that is less. Nothing once the deadline passed.
std::optional<std::string> duree_max(Echeance echeance, std::chrono::seconds propre = std::chrono::seconds::max()) {
  using namespace std::chrono;
  const auto reste = ceil<seconds>(echeance - steady_clock::now());
  if (reste <= seconds::zero()) return std::nullopt;
  return std::to_string(std::min(reste, propre).count());
}

}  // namespace

tl::expected<std::string, std::string> telecharger_texte(std::string_view url, std::optional<Echeance> echeance) {
  const std::optional<std::string> duree =
      echeance ? duree_max(*echeance, DUREE_D_UN_TEXTE) : std::to_string(DUREE_D_UN_TEXTE.count());
  if (!duree) return tl::unexpected(textes().commande_echouee("curl", TROP_LONG));
  CommandeOutil c = commande_curl(url);
  for (std::string a : {std::string("--max-time"), *duree, std::string("--max-filesize"), std::string("1048576"),
                        std::string(url)})
    c.arguments.push_back(std::move(a));
  auto texte = executer_outil(c, "curl", LIMITE_TEXTE, {}, echeance);
  if (!texte) return texte;
  if (texte->size() > LIMITE_TEXTE) return tl::unexpected(textes().commande_echouee("curl", TROP_GROS));
  if (auto i = premier_octet_invalide(*texte))
    return tl::unexpected(textes().release_illisible(fmt::format("invalid UTF-8 at byte {}", *i)));
  return texte;
}

tl::expected<void, std::string> telecharger_archive(std::string_view url, const fs::path& sortie,
                                                    std::uintmax_t limite, Echeance echeance) {
  const std::optional<std::string> duree = duree_max(echeance);
  if (!duree) return tl::unexpected(textes().commande_echouee("curl", TROP_LONG));
  CommandeOutil curl = commande_curl(url);
  for (std::string a : {std::string("--max-time"), *duree, std::string("--max-filesize"),
                        std::to_string(limite), std::string("--output"), sortie.string(), std::string(url)})
    curl.arguments.push_back(std::move(a));
  // curl holds an announced length to --max-filesize but writes a body of unknown length to its
  // end: it runs under a file size limit one byte past ours, so the system stops its first
  // write beyond (no core file for that).
  CommandeOutil c{outil_systeme("prlimit"),
                  {fmt::format("--fsize={}", limite + 1), "--core=0", "--", curl.programme.string()}};
  c.arguments.insert(c.arguments.end(), curl.arguments.begin(), curl.arguments.end());
  auto r = executer_outil(c, "curl", std::nullopt, {}, echeance);
  std::error_code erreur;
  const std::uintmax_t taille = fs::file_size(sortie, erreur);
  if (!erreur && taille > limite) return tl::unexpected(textes().commande_echouee("curl", TROP_GROS));
  if (!r) return tl::unexpected(std::move(r.error()));
  if (erreur) return tl::unexpected(chemin_et_erreur(sortie, erreur));
  return {};
}

tl::expected<fs::path, std::string> trouver_executable_extrait(const fs::path& dossier, const InfoVersion& info,
                                                               std::string_view nom) {
  const fs::path chemin = dossier / nom;
  struct stat etat {};
  // A link or a folder under that name would be installed as the program: only a plain file is,
  // in the top folder itself (a link there could lead anywhere).
  if (::lstat(dossier.c_str(), &etat) != 0 || !S_ISDIR(etat.st_mode) || ::lstat(chemin.c_str(), &etat) != 0 ||
      !S_ISREG(etat.st_mode))
    return tl::unexpected(textes().archive_sans_fichier(fmt::format("{}/{}", info.racine_archive, nom)));
  if (::chmod(chemin.c_str(), 0755) != 0) return tl::unexpected(chemin_et_erreur(chemin, plateforme::erreur_systeme()));
  return chemin;
}

namespace {

// Asks a program its version, as a user would, but with no display to open a window on, and so
// that nothing it starts outlives the question (plateforme::executer_programme_borne): the
// version it answers, or why it gives none (it cannot start here: a missing interpreter or
// loader, another architecture; it crashes, hangs, writes without end, or answers something
// else).
tl::expected<Version, std::string> demander_version(const fs::path& programme, std::chrono::seconds delai) {
  const plateforme::BornesDEnfant bornes(MEMOIRE_DE_L_ESSAI, delai + std::chrono::seconds(1),
                                         std::chrono::steady_clock::now() + delai);
  auto fin = plateforme::executer_programme_borne(programme, {"--version"}, LIMITE_DE_LA_VERSION, bornes,
                                                  {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
  if (!fin) return tl::unexpected(texte_affichable(fin.error().erreur));
  // Judged on how it ended and what it said: what it started and left behind was killed, and is
  // no reason to call it silent. A stop of ours says why it was stopped, not our signal.
  const std::string_view reponse = sans_blancs(fin->sortie);
  const auto secondes = static_cast<std::uint64_t>(delai.count());
  if (fin->delai_depasse)
    return tl::unexpected(reponse.empty() ? textes().sans_reponse_dans_le_delai(secondes)
                                          : textes().repondu_sans_finir(secondes));
  if (fin->sortie_tronquee) return tl::unexpected(textes().sortie_trop_longue(LIMITE_DE_LA_VERSION));
  if (!fin->reussi()) return tl::unexpected(detail_d_echec("kestrani", fin->erreurs, fin->texte_de_fin()));
  if (reponse.empty() && fin->sortie_retenue) return tl::unexpected(std::string(textes().parti_sans_repondre));
  constexpr std::string_view NOM = "kestrani ";
  const std::optional<Version> annoncee =
      reponse.starts_with(NOM) ? lire_version(reponse.substr(NOM.size())) : std::nullopt;
  if (!annoncee) return tl::unexpected(textes().numero_de_version_invalide(citation(reponse)));
  return *annoncee;
}

// The unpacked program is swapped in only when it answers the release's version: a release whose
// program cannot start here or that is another version never replaces one that works.
tl::expected<void, std::string> essayer_nouvelle_version(const fs::path& programme, Version attendue,
                                                         std::chrono::seconds delai) {
  auto annoncee = demander_version(programme, delai);
  if (!annoncee) return tl::unexpected(textes().nouvelle_version_non_lancee(annoncee.error()));
  if (*annoncee != attendue)
    return tl::unexpected(textes().nouvelle_version_non_lancee(
        textes().version_de_l_archive_differente(afficher_version(*annoncee), afficher_version(attendue))));
  return {};
}

// The installed programs an install replaces: the running one, under its name, then "kestri"
// when a file of that name sits beside it.
std::vector<fs::path> programmes_installes(const EmplacementDuProgramme& emplacement) {
  std::vector<fs::path> programmes{emplacement.executable};
  const fs::path kestri = emplacement.dossier_executable / "kestri";
  std::error_code erreur;
  if (fs::is_regular_file(fs::symlink_status(kestri, erreur))) programmes.push_back(kestri);
  return programmes;
}

// What the installed programs answer decides before anything is fetched: a newer version than
// `info`'s is never replaced by it, and is this install's outcome when every program answers it;
// after a wait for another copy, so is `info`'s own version, which that copy installed. Nothing
// when this copy has to install `info`.
std::optional<tl::expected<Version, std::string>> deja_en_place(const EmplacementDuProgramme& emplacement,
                                                                const InfoVersion& info, bool apres_attente,
                                                                std::chrono::seconds delai) {
  std::vector<std::optional<Version>> versions;
  for (const fs::path& programme : programmes_installes(emplacement)) {
    auto v = demander_version(programme, delai);
    versions.push_back(v ? std::optional(*v) : std::nullopt);
  }
  const std::optional<Version> commune = versions.front();
  const bool toutes = std::all_of(versions.begin(), versions.end(), [&](const auto& v) { return v && v == commune; });
  if (toutes && (*commune > info.version || (apres_attente && *commune == info.version))) return *commune;
  for (const std::optional<Version>& v : versions)
    if (v && *v > info.version)
      return tl::unexpected(
          textes().version_plus_recente_installee(afficher_version(*v), afficher_version(info.version)));
  return std::nullopt;
}

}  // namespace

tl::expected<Version, std::string> installer_version(const ContexteInstallation& contexte, const InfoVersion& info,
                                                     const LimitesDInstallation& limites,
                                                     const SuiviDInstallation& suivi) {
  if (!contexte) return tl::unexpected(contexte.error());
  const EmplacementDuProgramme& emplacement = *contexte;
  const auto ecriture_impossible = [&](const std::error_code& e) {
    return tl::unexpected(
        textes().ecriture_impossible(texte_affichable(emplacement.dossier_executable), texte_affichable(e)));
  };
  auto tenue = plateforme::DossierTenu::ouvrir(emplacement.dossier_executable);
  if (!tenue) return ecriture_impossible(tenue.error());
  const plateforme::DossierTenu& installation = *tenue;

  // Another running copy may be installing: the staging folder is its own until it is done. This
  // one waits for it (its install is held to the same limits).
  const fs::path chemin_du_verrou = verrou_de_mise_a_jour(emplacement);
  Verrou verrou(installation);
  if (verrou.lien()) return tl::unexpected(texte_du_refus({chemin_du_verrou, {}}));
  if (!verrou.ouvert()) return ecriture_impossible(verrou.erreur());
  const bool apres_attente = verrou.occupe();
  if (apres_attente) {
    if (suivi) suivi(true);
    verrou.attendre(std::chrono::steady_clock::now() + limites.autre_copie);
    if (verrou.occupe()) return tl::unexpected(std::string(textes().autre_copie_installe_encore));
  }
  if (!verrou.tenu()) return tl::unexpected(chemin_et_erreur(chemin_du_verrou, verrou.erreur()));

  // An earlier install's staging folder goes first, a swap that did not end undone, as at
  // start-up. After a wait that swap was the other copy's, which was stopped: the user is told,
  // and nothing is called installed. When something cannot be removed (that was reported), a
  // fresh folder beside it takes its place.
  const Nettoyage avant = nettoyer(installation);
  if (apres_attente && avant.remise_impossible) return tl::unexpected(*avant.remise_impossible);
  if (apres_attente && avant.remis_en_place) return tl::unexpected(std::string(textes().mise_a_jour_defaite));
  if (auto issue = deja_en_place(emplacement, info, apres_attente, limites.version)) return std::move(*issue);
  if (apres_attente && suivi) suivi(false);

  fs::path preparation = dossier_de_mise_a_jour(emplacement);
  if (::mkdirat(installation.fd(), std::string(NOM_DE_PREPARATION).c_str(), 0755) != 0) {
    if (errno != EEXIST) return ecriture_impossible(plateforme::erreur_systeme());
    std::string fraiche = preparation.string() + "-XXXXXX";
    if (::mkdtemp(fraiche.data()) == nullptr) return ecriture_impossible(plateforme::erreur_systeme());
    preparation = fraiche;
  }
  NettoyageEnSortant nettoyage{installation};

  const Echeance echeance = std::chrono::steady_clock::now() + limites.telechargements;
  const fs::path archive = preparation / info.nom_archive;
  if (auto r = telecharger_archive(info.lien_archive, archive, limites.archive, echeance); !r)
    return tl::unexpected(std::move(r.error()));

  auto sommes = kestrani::telecharger_texte(info.lien_sommes, echeance);
  if (!sommes) return tl::unexpected(std::move(sommes.error()));
  auto attendue = lire_sha256sums(*sommes, info.nom_archive);
  if (!attendue) return tl::unexpected(std::move(attendue.error()));

  auto empreinte = empreinte_du_fichier(archive);
  if (!empreinte) return tl::unexpected(chemin_et_erreur(archive, empreinte.error()));
  if (*empreinte != *attendue) return tl::unexpected(textes().empreinte_differente(info.nom_archive));

  // A fresh, empty folder: nothing is unpacked anywhere else.
  const fs::path nouvelle = preparation / "nouvelle";
  if (::mkdir(nouvelle.c_str(), 0755) != 0) return tl::unexpected(chemin_et_erreur(nouvelle, plateforme::erreur_systeme()));
  if (auto r = extraire_archive(archive, nouvelle, limites.deballage); !r) return tl::unexpected(std::move(r.error()));

  const fs::path extraite = nouvelle / info.racine_archive;
  std::vector<Remplacement> paires;
  for (const fs::path& installe : programmes_installes(emplacement)) {
    auto nouveau = trouver_executable_extrait(extraite, info, paires.empty() ? "kestrani" : "kestri");
    if (!nouveau) return tl::unexpected(std::move(nouveau.error()));
    paires.push_back({installe, *nouveau});
  }
  if (auto essai = essayer_nouvelle_version(paires.front().nouveau, info.version, limites.version); !essai)
    return tl::unexpected(std::move(essai.error()));
  if (auto fait = remplacer_executables(paires, preparation / "ancienne"); !fait)
    return tl::unexpected(std::move(fait.error()));
  nettoyage.installee = true;
  return info.version;
}

tl::expected<std::string, std::string> InstallateurSysteme::telecharger_texte(std::string_view url) {
  return kestrani::telecharger_texte(url);
}

tl::expected<Version, std::string> InstallateurSysteme::installer_version(const InfoVersion& info,
                                                                       const SuiviDInstallation& suivi) {
  return kestrani::installer_version(contexte_, info, {}, suivi);
}

}  // namespace kestrani
