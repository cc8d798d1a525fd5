// Downloading, checking, unpacking, trying and swapping in a new version of the program, and
// removing the staging folder.
#include "mise_a_jour/installation.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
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
#include "plateforme/programme_en_cours.hpp"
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
// The programs of an installation beside the running one, under their own names, as a release
// holds them.
constexpr std::string_view NOM_PRINCIPAL = "kestrani";
constexpr std::string_view NOM_COURT = "kestri";
// What the programs asked their version may use beyond what this process holds.
constexpr std::uint64_t MEMOIRE_DE_L_ESSAI = 268435456;

// How often a copy that waits for another one's install looks whether it is done.
constexpr std::chrono::milliseconds SONDAGE_DE_L_AUTRE_COPIE{250};

// The lock file, held from its opening to its destruction.
class Verrou {
 public:
  // Opens (creating it) in the installation folder held, never through a link, and takes the
  // lock without waiting; the descriptor is -1 when opening failed, and the lock not held when
  // another copy has it. Opened for reading only: a lock needs no more, so a lock file that
  // another user made (a run as root) serves all the same when it can be read.
  explicit Verrou(const plateforme::DossierTenu& installation) {
    fd_ = ::openat(installation.fd(), NOM_DU_VERROU, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      erreur_ = plateforme::erreur_systeme();
      // What failed is the lock file itself when it is there.
      struct stat etat {};
      fichier_en_cause_ = ::fstatat(installation.fd(), NOM_DU_VERROU, &etat, AT_SYMLINK_NOFOLLOW) == 0;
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
  // Not opened, though something bears the lock's name: that is what the failure is about, not
  // the folder.
  bool fichier_en_cause() const { return !ouvert() && fichier_en_cause_; }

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
  bool fichier_en_cause_ = false;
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
  // What a swap that did not end left: undone, or left as the programs in place are (the
  // stronger of the two when several folders held one).
  RemiseEnPlace remise = RemiseEnPlace::Aucune;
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
      fait.remise = std::max(fait.remise, *remis);
    } else if (auto reste = oublier_le_remplacement(installation, nom)) {
      noter(std::move(*reste));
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

// The SHA-256 of the file open at `fd`, from its start, as 64 lower-case hexadecimal digits, read
// piece by piece.
tl::expected<std::string, std::error_code> empreinte_du_fichier(int fd) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return tl::unexpected(plateforme::erreur_systeme());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexte(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!contexte || EVP_DigestInit_ex(contexte.get(), EVP_sha256(), nullptr) != 1)
    coeur::invariant_rompu("le condensé SHA-256 se calcule toujours");
  std::vector<unsigned char> tampon(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, tampon.data(), tampon.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return tl::unexpected(plateforme::erreur_systeme());
    if (n == 0) break;
    if (EVP_DigestUpdate(contexte.get(), tampon.data(), static_cast<std::size_t>(n)) != 1)
      coeur::invariant_rompu("le condensé SHA-256 se calcule toujours");
  }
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
  auto fichier = plateforme::fichier_du_programme();
  if (!fichier) return tl::unexpected(textes().emplacement_du_programme_inconnu(texte_affichable(fichier.error())));
  fs::path executable = std::move(*fichier);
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

tl::expected<RemiseEnPlace, std::string> nettoyer_au_demarrage(const EmplacementDuProgramme& emplacement) {
  auto installation = plateforme::DossierTenu::ouvrir(emplacement.dossier_executable);
  // Nothing to clean: no need to create the lock file (the folder may not be ours to write in).
  if (!installation || dossiers_de_preparation(*installation).empty()) return RemiseEnPlace::Aucune;
  const Verrou verrou(*installation);
  if (verrou.lien()) return tl::unexpected(texte_du_refus({verrou_de_mise_a_jour(emplacement), {}}));
  if (!verrou.tenu()) return RemiseEnPlace::Aucune;
  const Nettoyage fait = nettoyer(*installation);
  if (fait.remise_impossible) return tl::unexpected(*fait.remise_impossible);
  return fait.remise;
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
                                                      std::optional<Echeance> echeance,
                                                      int fichier_de_sortie) {
  auto fin = plateforme::executer_programme(commande.programme, commande.arguments, limite_sortie, {}, lecteur,
                                            echeance, {}, fichier_de_sortie);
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

namespace {

// The folder `nom` made afresh in the folder held `dans` and held: nothing unpacked or kept by an
// install goes anywhere but in a folder it made itself. A link or anything else at the name is
// refused.
tl::expected<plateforme::DossierTenu, std::string> creer_et_tenir(const plateforme::DossierTenu& dans,
                                                                  const std::string& nom) {
  if (::mkdirat(dans.fd(), nom.c_str(), 0755) != 0) {
    const std::error_code e = plateforme::erreur_systeme();
    if (auto genre = dans.genre_de(nom); genre && *genre == plateforme::Genre::Lien)
      return tl::unexpected(texte_du_refus({dans.chemin() / nom, {}}));
    return tl::unexpected(chemin_et_erreur(dans.chemin() / nom, e));
  }
  auto tenu = plateforme::tenir_dans(dans, nom);
  if (!tenu) return tl::unexpected(texte_du_refus(tenu.error()));
  if (!*tenu) {
    const auto absent = std::make_error_code(std::errc::no_such_file_or_directory);
    return tl::unexpected(chemin_et_erreur(dans.chemin() / nom, absent));
  }
  return std::move(**tenu);
}

// The staging folder, made in the installation folder held and held: the usual one, or while it
// cannot be removed a fresh ".kestrani-mise-a-jour-XXXXXX" beside it. The system's reason when
// the folder cannot be written in.
tl::expected<plateforme::DossierTenu, std::error_code> creer_la_preparation(
    const plateforme::DossierTenu& installation) {
  std::string nom(NOM_DE_PREPARATION);
  constexpr std::string_view SIGNES = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device hasard;
  // Each fresh name is taken at random: a handful of tries finds a free one.
  for (int essai = 0;; ++essai) {
    if (::mkdirat(installation.fd(), nom.c_str(), 0755) == 0) break;
    if (errno != EEXIST || essai == 100) return tl::unexpected(plateforme::erreur_systeme());
    nom = std::string(NOM_DE_PREPARATION) + '-';
    for (int i = 0; i < 6; ++i) nom += SIGNES[hasard() % SIGNES.size()];
  }
  auto tenu = plateforme::tenir_dans(installation, nom);
  if (!tenu)
    return tl::unexpected(tenu.error().erreur ? tenu.error().erreur
                                              : std::make_error_code(std::errc::too_many_symbolic_link_levels));
  if (!*tenu) return tl::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  return std::move(**tenu);
}

// Downloads `url` into the new file `nom` of the staging folder held (made here, never through a
// link, and handed to curl as its output, so that curl writes nothing anywhere else), and stops
// the download as soon as the file passes `limite` bytes, whatever length the server announced or
// left out; the same curl sentence as for an announced length over the limit then says so.
// Stopped at `echeance`. The file, open.
tl::expected<plateforme::Descripteur, std::string> telecharger_archive(std::string_view url,
                                                                      const plateforme::DossierTenu& preparation,
                                                                      const std::string& nom, std::uintmax_t limite,
                                                                      Echeance echeance) {
  const std::optional<std::string> duree = duree_max(echeance);
  if (!duree) return tl::unexpected(textes().commande_echouee("curl", TROP_LONG));
  plateforme::Descripteur fichier(
      ::openat(preparation.fd(), nom.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fichier.valide())
    return tl::unexpected(chemin_et_erreur(preparation.chemin() / nom, plateforme::erreur_systeme()));
  CommandeOutil curl = commande_curl(url);
  for (std::string a : {std::string("--max-time"), *duree, std::string("--max-filesize"), std::to_string(limite),
                        std::string(url)})
    curl.arguments.push_back(std::move(a));
  // curl holds an announced length to --max-filesize but writes a body of unknown length to its
  // end: it runs under a file size limit one byte past ours, so the system stops its first
  // write beyond (no core file for that).
  CommandeOutil c{outil_systeme("prlimit"),
                  {fmt::format("--fsize={}", limite + 1), "--core=0", "--", curl.programme.string()}};
  c.arguments.insert(c.arguments.end(), curl.arguments.begin(), curl.arguments.end());
  auto r = executer_outil(c, "curl", std::nullopt, {}, echeance, fichier.get());
  struct stat etat {};
  const bool mesure = ::fstat(fichier.get(), &etat) == 0;
  if (mesure && static_cast<std::uintmax_t>(etat.st_size) > limite)
    return tl::unexpected(textes().commande_echouee("curl", TROP_GROS));
  if (!r) return tl::unexpected(std::move(r.error()));
  if (!mesure) return tl::unexpected(chemin_et_erreur(preparation.chemin() / nom, plateforme::erreur_systeme()));
  return fichier;
}

// The folder at the top of the unpacked archive, held (a real folder, not a link to one), and in
// it each file `noms`, which must be a regular file (not a link, not a folder) and is then made
// executable (0755). Otherwise textes.archive_sans_fichier with "<racine>/<nom>".
tl::expected<plateforme::DossierTenu, std::string> tenir_les_executables_extraits(
    const plateforme::DossierTenu& nouvelle, const InfoVersion& info, const std::vector<std::string>& noms) {
  const auto absent = [&](const std::string& nom) {
    return tl::unexpected(textes().archive_sans_fichier(fmt::format("{}/{}", info.racine_archive, nom)));
  };
  auto racine = plateforme::tenir_dans(nouvelle, info.racine_archive);
  if (!racine || !*racine) return absent(noms.front());
  for (const std::string& nom : noms) {
    struct stat etat {};
    if (::fstatat((*racine)->fd(), nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(etat.st_mode))
      return absent(nom);
    if (::fchmodat((*racine)->fd(), nom.c_str(), 0755, 0) != 0)
      return tl::unexpected(chemin_et_erreur((*racine)->chemin() / nom, plateforme::erreur_systeme()));
  }
  return std::move(**racine);
}

// Asks the program `nom` of the folder held `dossier` its version, as a user would, but with no
// display to open a window on, and so that nothing it starts outlives the question
// (plateforme::executer_programme_borne): the version it answers, or why it gives none (it
// cannot start here: a missing interpreter or loader, another architecture; it crashes, hangs,
// writes without end, or answers something else). It runs in that folder, reached from there.
tl::expected<Version, std::string> demander_version(const plateforme::DossierTenu& dossier, const std::string& nom,
                                                    std::chrono::seconds delai) {
  const plateforme::BornesDEnfant bornes(MEMOIRE_DE_L_ESSAI, delai + std::chrono::seconds(1),
                                         std::chrono::steady_clock::now() + delai);
  auto fin = plateforme::executer_programme_borne(fs::path(".") / nom, {"--version"}, LIMITE_DE_LA_VERSION, bornes,
                                                  {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
                                                  dossier.fd());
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

// Each new program that would be put in place is swapped in only when it answers the release's
// version: a release whose program cannot start here or that is another version never replaces
// one that works. The sentence names the release's file that does not.
tl::expected<void, std::string> essayer_les_nouveaux(const plateforme::DossierTenu& racine,
                                                     const std::vector<std::string>& noms, Version attendue,
                                                     std::chrono::seconds delai) {
  for (const std::string& nom : noms) {
    auto annoncee = demander_version(racine, nom, delai);
    if (annoncee && *annoncee == attendue) continue;
    const std::string pourquoi =
        annoncee ? textes().version_de_l_archive_differente(afficher_version(*annoncee), afficher_version(attendue))
                 : annoncee.error();
    return tl::unexpected(textes().nouvelle_version_non_lancee(formater_libelle_valeur(nom, pourquoi)));
  }
  return {};
}

// The versions the installed programs answer, each asked in the installation folder held, in the
// order of programmes_a_remplacer; why, for one that gives none.
std::vector<tl::expected<Version, std::string>> versions_installees(const plateforme::DossierTenu& installation,
                                                                    const std::vector<Remplacement>& programmes,
                                                                    std::chrono::seconds delai) {
  std::vector<tl::expected<Version, std::string>> versions;
  for (const Remplacement& p : programmes) versions.push_back(demander_version(installation, p.cible, delai));
  return versions;
}

// What the installed programs answer decides before anything is fetched: every one of them must
// answer as Kestrani does (only Kestrani's own files are ever replaced); a newer version than
// `info`'s is never replaced by it, and is this install's outcome when every program answers it;
// after a wait for another copy, so is `info`'s own version, which that copy installed. Nothing
// when this copy has to install `info`.
std::optional<tl::expected<Version, std::string>> deja_en_place(const plateforme::DossierTenu& installation,
                                                                const std::vector<Remplacement>& programmes,
                                                                const InfoVersion& info, bool apres_attente,
                                                                std::chrono::seconds delai) {
  const auto versions = versions_installees(installation, programmes, delai);
  for (std::size_t i = 0; i < versions.size(); ++i)
    if (!versions[i])
      return tl::unexpected(textes().programme_installe_inconnu(
          texte_affichable(installation.chemin() / programmes[i].cible), versions[i].error()));
  const Version commune = *versions.front();
  const bool toutes = std::all_of(versions.begin(), versions.end(), [&](const auto& v) { return *v == commune; });
  if (toutes && (commune > info.version || (apres_attente && commune == info.version))) return commune;
  for (const auto& v : versions)
    if (*v > info.version)
      return tl::unexpected(
          textes().version_plus_recente_installee(afficher_version(*v), afficher_version(info.version)));
  return std::nullopt;
}

// The names of the release's files the pairs take, each once, in order.
std::vector<std::string> nouveaux_de(const std::vector<Remplacement>& paires) {
  std::vector<std::string> noms;
  for (const Remplacement& p : paires)
    if (std::find(noms.begin(), noms.end(), p.nouveau) == noms.end()) noms.push_back(p.nouveau);
  return noms;
}

}  // namespace

std::vector<Remplacement> programmes_a_remplacer(const plateforme::DossierTenu& installation,
                                                 const std::string& programme) {
  std::vector<Remplacement> paires;
  const auto ajouter = [&](const std::string& nom) {
    if (std::any_of(paires.begin(), paires.end(), [&](const Remplacement& p) { return p.cible == nom; })) return;
    paires.push_back({nom, nom == NOM_COURT ? std::string(NOM_COURT) : std::string(NOM_PRINCIPAL)});
  };
  ajouter(programme);
  for (const std::string_view nom : {NOM_PRINCIPAL, NOM_COURT}) {
    struct stat etat {};
    if (::fstatat(installation.fd(), std::string(nom).c_str(), &etat, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(etat.st_mode))
      ajouter(std::string(nom));
  }
  return paires;
}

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
  if (verrou.fichier_en_cause()) return tl::unexpected(chemin_et_erreur(chemin_du_verrou, verrou.erreur()));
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
  if (apres_attente && avant.remise == RemiseEnPlace::Defaite)
    return tl::unexpected(std::string(textes().mise_a_jour_defaite));
  if (apres_attente && avant.remise == RemiseEnPlace::Laissee)
    return tl::unexpected(std::string(textes().rien_remis_en_place));
  const std::vector<Remplacement> paires =
      programmes_a_remplacer(installation, emplacement.executable.filename().string());
  if (auto issue = deja_en_place(installation, paires, info, apres_attente, limites.version)) return std::move(*issue);
  if (apres_attente && suivi) suivi(false);

  auto creee = creer_la_preparation(installation);
  if (!creee) return ecriture_impossible(creee.error());
  const plateforme::DossierTenu& preparation = *creee;
  NettoyageEnSortant nettoyage{installation};

  const Echeance echeance = std::chrono::steady_clock::now() + limites.telechargements;
  auto archive = telecharger_archive(info.lien_archive, preparation, info.nom_archive, limites.archive, echeance);
  if (!archive) return tl::unexpected(std::move(archive.error()));

  auto sommes = kestrani::telecharger_texte(info.lien_sommes, echeance);
  if (!sommes) return tl::unexpected(std::move(sommes.error()));
  auto attendue = lire_sha256sums(*sommes, info.nom_archive);
  if (!attendue) return tl::unexpected(std::move(attendue.error()));

  auto empreinte = empreinte_du_fichier(archive->get());
  if (!empreinte) return tl::unexpected(chemin_et_erreur(preparation.chemin() / info.nom_archive, empreinte.error()));
  if (*empreinte != *attendue) return tl::unexpected(textes().empreinte_differente(info.nom_archive));

  // A fresh, empty folder: nothing is unpacked anywhere else.
  auto nouvelle = creer_et_tenir(preparation, "nouvelle");
  if (!nouvelle) return tl::unexpected(std::move(nouvelle.error()));
  if (auto r = extraire_archive(archive->get(), info.nom_archive, *nouvelle, limites.deballage); !r)
    return tl::unexpected(std::move(r.error()));

  const std::vector<std::string> nouveaux = nouveaux_de(paires);
  auto extraite = tenir_les_executables_extraits(*nouvelle, info, nouveaux);
  if (!extraite) return tl::unexpected(std::move(extraite.error()));
  if (auto essai = essayer_les_nouveaux(*extraite, nouveaux, info.version, limites.version); !essai)
    return tl::unexpected(std::move(essai.error()));
  if (auto fait = remplacer_executables(installation, *extraite, paires, preparation); !fait)
    return tl::unexpected(std::move(fait.error()));
  nettoyage.installee = true;
  return info.version;
}

std::optional<std::string> programmes_en_desaccord(const EmplacementDuProgramme& emplacement,
                                                   std::chrono::seconds delai) {
  auto installation = plateforme::DossierTenu::ouvrir(emplacement.dossier_executable);
  if (!installation) return std::nullopt;
  // While another copy installs, the programs may disagree for a moment: that copy says how it ends.
  const Verrou verrou(*installation);
  if (verrou.occupe()) return std::nullopt;
  const auto programmes = programmes_a_remplacer(*installation, emplacement.executable.filename().string());
  if (programmes.size() < 2) return std::nullopt;
  const auto versions = versions_installees(*installation, programmes, delai);
  if (std::all_of(versions.begin(), versions.end(), [&](const auto& v) { return v && v == versions.front(); }))
    return std::nullopt;
  std::string liste;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    if (!liste.empty()) liste += ", ";
    liste += formater_libelle_valeur(programmes[i].cible,
                                     versions[i] ? afficher_version(*versions[i]) : versions[i].error());
  }
  return textes().programmes_en_desaccord(liste);
}

tl::expected<std::string, std::string> InstallateurSysteme::telecharger_texte(std::string_view url) {
  return kestrani::telecharger_texte(url);
}

tl::expected<Version, std::string> InstallateurSysteme::installer_version(const InfoVersion& info,
                                                                       const SuiviDInstallation& suivi) {
  return kestrani::installer_version(contexte_, info, {}, suivi);
}

std::optional<std::string> InstallateurSysteme::programmes_en_desaccord() {
  if (!contexte_) return std::nullopt;
  return kestrani::programmes_en_desaccord(*contexte_);
}

}  // namespace kestrani
