// Files on a POSIX system, and the durable atomic write.
#include "plateforme/fichiers.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "plateforme/descripteur.hpp"

namespace kestrani::plateforme {

namespace {

// Longest file name the common Linux file systems accept, in bytes.
constexpr std::size_t NOM_MAX = 255;
// Links followed one after the other before the name counts as a loop, as the kernel counts them.
constexpr int LIENS_MAX = 40;

Genre genre_du_mode(mode_t mode) {
  if (S_ISREG(mode)) return Genre::Fichier;
  if (S_ISDIR(mode)) return Genre::Dossier;
  if (S_ISLNK(mode)) return Genre::Lien;
  return Genre::Autre;
}

Metadonnees metadonnees_de(const struct stat& s) {
  Metadonnees m;
  m.genre = genre_du_mode(s.st_mode);
  m.taille = static_cast<std::uint64_t>(s.st_size);
  m.modification = static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1'000'000'000 + s.st_mtim.tv_nsec;
  m.permissions = s.st_mode & 07777;
  return m;
}

ResultatSysteme<void> tout_ecrire(int fd, std::span<const std::uint8_t> octets) {
  std::size_t fait = 0;
  while (fait < octets.size()) {
    // Linux writes at most about 2 GiB per call.
    const std::size_t morceau = std::min<std::size_t>(octets.size() - fait, std::size_t{1} << 30);
    const ssize_t n = ::write(fd, octets.data() + fait, morceau);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(erreur_systeme());
    }
    fait += static_cast<std::size_t>(n);
  }
  return {};
}

// The folder part of a path, "." for a bare name.
std::filesystem::path dossier_de(const std::filesystem::path& chemin) {
  std::filesystem::path dossier = chemin.parent_path();
  return dossier.empty() ? std::filesystem::path(".") : dossier;
}

// A folder opened for its entries ("." for the empty path); -1 and errno on failure.
int ouvrir_dossier(const std::filesystem::path& dossier) {
  return ::open(dossier.empty() ? "." : dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The folder open as `fd` opened once more, with a reading position and a lock of its own.
int rouvrir_dossier(int fd) { return ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// mkdir, an existing folder (or link to one) counting as made; errno tells why otherwise: a link
// that leads nowhere gives the reason its target cannot be reached ("No such file or directory"),
// not "File exists". A new entry reaches the disk with its parent.
bool creer_un_dossier(const std::filesystem::path& dossier, mode_t mode) {
  if (::mkdir(dossier.c_str(), mode) == 0) {
    Descripteur parent(::open(dossier_de(dossier).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.valide()) ::fsync(parent.get());
    return true;
  }
  if (errno != EEXIST) return false;
  struct stat s {};
  if (::stat(dossier.c_str(), &s) != 0) return false;
  if (S_ISDIR(s.st_mode)) return true;
  errno = EEXIST;
  return false;
}

bool nom_utilisable(const std::string& nom) {
  return !nom.empty() && nom != "." && nom != ".." && nom.find('/') == std::string::npos && utf8_valide(nom);
}

// How long a temporary file may go unwritten before its writer counts as gone.
constexpr std::int64_t AGE_D_UN_ABANDON_NS = 60'000'000'000;
// How long one process leaves the temporary files of one file in one folder alone once it looked.
constexpr auto PAUSE_ENTRE_DEUX_REVUES = std::chrono::minutes(1);

// Whether the temporary files of the file `nom` in a folder are due for a look: not looked for by
// this process within the last minute. Marks them as looked for now; looks older than a minute are
// forgotten, as they count for nothing.
bool a_passer_en_revue(const std::filesystem::path& dossier, const std::string& nom) {
  using Cle = std::pair<std::string, std::string>;
  static std::mutex verrou;
  static auto& dernieres = *new std::map<Cle, std::chrono::steady_clock::time_point>;
  const auto maintenant = std::chrono::steady_clock::now();
  std::lock_guard l(verrou);
  std::erase_if(dernieres, [&](const auto& d) { return maintenant - d.second >= PAUSE_ENTRE_DEUX_REVUES; });
  return dernieres.try_emplace(Cle(dossier.native(), nom), maintenant).second;
}

// The last write before which a temporary file no one holds counts as abandoned: a minute ago.
std::int64_t limite_d_abandon() {
  timespec maintenant {};
  ::clock_gettime(CLOCK_REALTIME, &maintenant);
  return static_cast<std::int64_t>(maintenant.tv_sec) * 1'000'000'000 + maintenant.tv_nsec - AGE_D_UN_ABANDON_NS;
}

// Removes the temporary file `nom` of the folder open as `dossier` when it is a regular file whose
// writer is gone: no one holds its lock and, with a `limite`, it was last written before it. Both
// are asked by the sweep: a clock running behind, or a flush that takes minutes, leaves a live
// writer's file old; a file system without locks keeps every file. What bears the name is looked
// at before it is opened: anything but a regular file (a link, a folder, a FIFO, which a reader's
// opening would let its waiting writer through, a device, a socket) is left as it is, unopened.
// Whether the name is free afterwards.
ResultatSysteme<bool> retirer_si_abandonne(int dossier, const char* nom, std::optional<std::int64_t> limite) {
  struct stat s {};
  if (::fstatat(dossier, nom, &s, AT_SYMLINK_NOFOLLOW) != 0) {
    const std::error_code erreur = erreur_systeme();
    if (signifie_absent(erreur)) return true;
    return tl::unexpected(erreur);
  }
  if (!S_ISREG(s.st_mode) || (limite && metadonnees_de(s).modification >= *limite)) return false;
  // Open for writing: where flock is carried by byte-range locks (NFS), an exclusive lock needs it.
  Descripteur fichier(::openat(dossier, nom, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fichier.valide()) return false;
  // Still a regular file once open, and still the one that bears the name once locked: something
  // else may have taken the name meanwhile, a writer may have made a new file under it.
  struct stat ouvert {}, nomme {};
  if (::fstat(fichier.get(), &ouvert) != 0 || !S_ISREG(ouvert.st_mode)) return false;
  while (::flock(fichier.get(), LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return false;
  if (::fstatat(dossier, nom, &nomme, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (ouvert.st_dev != nomme.st_dev || ouvert.st_ino != nomme.st_ino) return false;
  if (limite && metadonnees_de(ouvert).modification >= *limite) return false;
  return ::unlinkat(dossier, nom, 0) == 0;
}

// Removes from the folder open as `fd`, whose path is `dossier`, the temporary files of the file
// `nom` that writers which are gone left, at most once a minute.
void retirer_provisoires_de(int fd, const std::filesystem::path& dossier, const std::string& nom) {
  if (!a_passer_en_revue(dossier, nom)) return;
  const int copie = rouvrir_dossier(fd);
  if (copie < 0) return;
  DIR* flux = ::fdopendir(copie);
  if (flux == nullptr) {
    ::close(copie);
    return;
  }
  const std::int64_t limite = limite_d_abandon();
  while (const dirent* e = ::readdir(flux)) {
    if (est_provisoire_de(e->d_name, nom)) (void)retirer_si_abandonne(fd, e->d_name, limite);
  }
  ::closedir(flux);
}

// Takes the writer's lock on the file it just created as `nom` in `dossier`, then checks that the
// name still leads to it: a sweep that came in between (when the folder's clock makes a new file
// look old) may have removed it. A file system without locks takes none, and the file is kept.
bool verrouiller_sous_son_nom(int dossier, const std::string& nom, int fichier) {
  while (::flock(fichier, LOCK_EX) != 0) {
    if (errno != EINTR) return true;
  }
  struct stat ouvert {}, nomme {};
  return ::fstat(fichier, &ouvert) == 0 && ::fstatat(dossier, nom.c_str(), &nomme, AT_SYMLINK_NOFOLLOW) == 0 &&
         ouvert.st_dev == nomme.st_dev && ouvert.st_ino == nomme.st_ino;
}

tl::unexpected<EchecDEcriture> echec_systeme(std::error_code erreur = erreur_systeme()) {
  return tl::unexpected(EchecDEcriture{false, erreur});
}

}  // namespace

std::error_code erreur_systeme() { return {errno, std::system_category()}; }

std::error_code pas_un_fichier_ordinaire() {
  class Categorie final : public std::error_category {
   public:
    const char* name() const noexcept override { return "kestrani.fichiers"; }
    std::string message(int) const override { return "not a regular file"; }
  };
  static const Categorie categorie;
  return {1, categorie};
}

bool signifie_absent(const std::error_code& erreur) {
  return erreur == std::errc::no_such_file_or_directory || erreur == std::errc::not_a_directory;
}

bool utf8_valide(std::string_view texte) {
  const auto* p = reinterpret_cast<const unsigned char*>(texte.data());
  const std::size_t n = texte.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t longueur;
    unsigned char bas = 0x80, haut = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      longueur = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      longueur = 3;
      if (c == 0xE0) bas = 0xA0;  // overlong
      if (c == 0xED) haut = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      longueur = 4;
      if (c == 0xF0) bas = 0x90;  // overlong
      if (c == 0xF4) haut = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (n - i < longueur || p[i + 1] < bas || p[i + 1] > haut) return false;
    for (std::size_t k = 2; k < longueur; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += longueur;
  }
  return true;
}

ResultatSysteme<Metadonnees> metadonnees(const std::filesystem::path& chemin) {
  struct stat s {};
  if (::stat(chemin.c_str(), &s) != 0) return tl::unexpected(erreur_systeme());
  return metadonnees_de(s);
}

ResultatSysteme<Metadonnees> metadonnees_du_lien(const std::filesystem::path& chemin) {
  struct stat s {};
  if (::lstat(chemin.c_str(), &s) != 0) return tl::unexpected(erreur_systeme());
  return metadonnees_de(s);
}

ResultatSysteme<std::filesystem::path> destination_des_liens(const std::filesystem::path& chemin) {
  std::filesystem::path p = chemin;
  for (int liens = 0;; ++liens) {
    const ResultatSysteme<Metadonnees> m = metadonnees_du_lien(p);
    if (!m) {
      if (signifie_absent(m.error())) return p;
      return tl::unexpected(m.error());
    }
    if (m->genre != Genre::Lien) return p;
    if (liens == LIENS_MAX) return tl::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    std::error_code erreur;
    const std::filesystem::path vers = std::filesystem::read_symlink(p, erreur);
    if (erreur) return tl::unexpected(erreur);
    p = vers.is_absolute() ? vers : p.parent_path() / vers;
  }
}

namespace {

// Why what bears this mode is not read as a file: a folder says so, anything else but a regular
// file (a FIFO, a device, a socket) is pas_un_fichier_ordinaire; none for a regular file. A FIFO
// or a device has no end to wait for, nor a size to believe.
std::optional<std::error_code> refus_du_genre(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return std::make_error_code(std::errc::is_a_directory);
  return pas_un_fichier_ordinaire();
}

}  // namespace

// What bears the name is looked at before it is opened: a FIFO opened to learn that it is one lets
// a writer waiting on it go on, and a socket refuses the opening with "No such device or address".
ResultatSysteme<FichierALire> FichierALire::ouvrir(const std::filesystem::path& chemin) {
  struct stat s {};
  if (::stat(chemin.c_str(), &s) != 0) return tl::unexpected(erreur_systeme());
  if (auto refus = refus_du_genre(s.st_mode)) return tl::unexpected(*refus);
  return verifier(::open(chemin.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

ResultatSysteme<FichierALire> FichierALire::ouvrir(const DossierTenu& dossier, const std::string& nom,
                                                   bool suivre_un_lien) {
  struct stat s {};
  if (::fstatat(dossier.fd(), nom.c_str(), &s, suivre_un_lien ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return tl::unexpected(erreur_systeme());
  // Refused as O_NOFOLLOW refuses it.
  if (S_ISLNK(s.st_mode)) return tl::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
  if (auto refus = refus_du_genre(s.st_mode)) return tl::unexpected(*refus);
  return verifier(
      ::openat(dossier.fd(), nom.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (suivre_un_lien ? 0 : O_NOFOLLOW)));
}

ResultatSysteme<FichierALire> FichierALire::verifier(int fd) {
  FichierALire fichier;  // closes the file on every failure below
  fichier.fd_ = fd;
  if (fichier.fd_ < 0) return tl::unexpected(erreur_systeme());
  // Looked at again: something else may have taken the name since (opened without waiting, a
  // FIFO put there meanwhile has not held the opening).
  struct stat s {};
  if (::fstat(fichier.fd_, &s) != 0) return tl::unexpected(erreur_systeme());
  if (auto refus = refus_du_genre(s.st_mode)) return tl::unexpected(*refus);
  fichier.taille_ = static_cast<std::uint64_t>(s.st_size);
  return fichier;
}

FichierALire::FichierALire(FichierALire&& autre) noexcept
    : fd_(std::exchange(autre.fd_, -1)), taille_(autre.taille_) {}

FichierALire::~FichierALire() {
  if (fd_ >= 0) ::close(fd_);
}

template <class Conteneur>
ResultatSysteme<void> FichierALire::lire(Conteneur& contenu, std::size_t limite) {
  std::size_t lu = contenu.size();
  if (lu >= limite) return {};
  // One byte more than the size known at opening, so the end shows without growing the buffer;
  // read until the end all the same, as the file may grow meanwhile.
  contenu.resize(std::clamp<std::uint64_t>(taille_ + 1, lu + 1, limite));
  while (lu < limite) {
    if (lu == contenu.size()) contenu.resize(std::min(contenu.size() * 2, limite));
    const ssize_t n = ::read(fd_, contenu.data() + lu, contenu.size() - lu);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      contenu.resize(lu);
      return tl::unexpected(erreur_systeme());
    }
    lu += static_cast<std::size_t>(n);
  }
  contenu.resize(lu);
  return {};
}
template ResultatSysteme<void> FichierALire::lire(std::vector<std::uint8_t>&, std::size_t);
template ResultatSysteme<void> FichierALire::lire(std::string&, std::size_t);

namespace {

// The first `limite` bytes of a regular file just opened, or why it was not read.
template <class Conteneur>
ResultatSysteme<Conteneur> lire_au_plus(ResultatSysteme<FichierALire> fichier, std::size_t limite) {
  if (!fichier) return tl::unexpected(fichier.error());
  Conteneur contenu;
  if (auto lu = fichier->lire(contenu, limite); !lu) return tl::unexpected(lu.error());
  return contenu;
}

constexpr std::size_t SANS_LIMITE = std::numeric_limits<std::size_t>::max();

}  // namespace

ResultatSysteme<std::vector<std::uint8_t>> lire_fichier(const std::filesystem::path& chemin) {
  return lire_au_plus<std::vector<std::uint8_t>>(FichierALire::ouvrir(chemin), SANS_LIMITE);
}

ResultatSysteme<std::string> lire_texte(const std::filesystem::path& chemin) {
  return lire_au_plus<std::string>(FichierALire::ouvrir(chemin), SANS_LIMITE);
}

ResultatSysteme<std::vector<std::uint8_t>> lire_fichier_ordinaire(const std::filesystem::path& chemin,
                                                                  std::size_t max) {
  return lire_au_plus<std::vector<std::uint8_t>>(FichierALire::ouvrir(chemin), max + 1);
}

ResultatSysteme<std::vector<std::uint8_t>> lire_fichier_ordinaire(const DossierTenu& dossier, const std::string& nom,
                                                                  std::size_t max) {
  return lire_au_plus<std::vector<std::uint8_t>>(FichierALire::ouvrir(dossier, nom), max + 1);
}

ResultatSysteme<std::string> lire_texte_ordinaire(const std::filesystem::path& chemin, std::size_t max) {
  return lire_au_plus<std::string>(FichierALire::ouvrir(chemin), max + 1);
}

ResultatSysteme<void> creer_dossiers(const std::filesystem::path& dossier, mode_t mode) {
  // "a/b/" names the folder "a/b".
  if (!dossier.has_filename() && dossier.has_relative_path()) return creer_dossiers(dossier.parent_path(), mode);
  if (creer_un_dossier(dossier, mode)) return {};
  const std::error_code erreur = erreur_systeme();
  const std::filesystem::path parent = dossier.parent_path();
  if (erreur != std::errc::no_such_file_or_directory || parent.empty() || parent == dossier) {
    return tl::unexpected(erreur);
  }
  if (auto p = creer_dossiers(parent, mode); !p) return p;
  if (creer_un_dossier(dossier, mode)) return {};
  return tl::unexpected(erreur_systeme());
}

ResultatSysteme<DossierTenu> DossierTenu::ouvrir(const std::filesystem::path& dossier) {
  Descripteur fd(ouvrir_dossier(dossier));
  if (!fd.valide()) return tl::unexpected(erreur_systeme());
  return DossierTenu(std::move(fd), dossier);
}

ResultatSysteme<DossierTenu> DossierTenu::sous_dossier(const std::string& nom) const {
  Descripteur fd(::openat(fd_.get(), nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valide()) return tl::unexpected(erreur_systeme());
  return DossierTenu(std::move(fd), chemin_ / nom);
}

ResultatSysteme<std::optional<Genre>> DossierTenu::genre_de(const std::string& nom) const {
  struct stat s {};
  if (::fstatat(fd_.get(), nom.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0) return genre_du_mode(s.st_mode);
  const std::error_code erreur = erreur_systeme();
  if (signifie_absent(erreur)) return std::nullopt;
  return tl::unexpected(erreur);
}

ResultatSysteme<std::vector<EntreeDeDossier>> lister_dossier(const std::filesystem::path& dossier) {
  auto tenu = DossierTenu::ouvrir(dossier);
  if (!tenu) return tl::unexpected(tenu.error());
  return lister_dossier(*tenu);
}

ResultatSysteme<std::vector<EntreeDeDossier>> lister_dossier(const DossierTenu& dossier) {
  const int copie = rouvrir_dossier(dossier.fd());
  if (copie < 0) return tl::unexpected(erreur_systeme());
  DIR* flux = ::fdopendir(copie);
  if (flux == nullptr) {
    const std::error_code erreur = erreur_systeme();
    ::close(copie);
    return tl::unexpected(erreur);
  }
  std::vector<EntreeDeDossier> entrees;
  const int fd = ::dirfd(flux);
  while (const dirent* e = ::readdir(flux)) {
    const std::string_view nom = e->d_name;
    if (nom == "." || nom == "..") continue;
    Genre genre;
    switch (e->d_type) {
      case DT_REG: genre = Genre::Fichier; break;
      case DT_DIR: genre = Genre::Dossier; break;
      case DT_LNK: genre = Genre::Lien; break;
      case DT_UNKNOWN: {
        struct stat s {};
        if (::fstatat(fd, e->d_name, &s, AT_SYMLINK_NOFOLLOW) != 0) continue;
        genre = genre_du_mode(s.st_mode);
        break;
      }
      default: genre = Genre::Autre; break;
    }
    entrees.push_back({std::string(nom), genre});
  }
  ::closedir(flux);
  return entrees;
}

int renommer_sans_remplacer(int depuis, const char* ancien, int vers, const char* nouveau) {
  if (::renameat2(depuis, ancien, vers, nouveau, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  if (::linkat(depuis, ancien, vers, nouveau, 0) == 0) {
    ::unlinkat(depuis, ancien, 0);
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
  struct stat s {};
  if (::fstatat(vers, nouveau, &s, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return ::renameat(depuis, ancien, vers, nouveau);
}

namespace {

constexpr std::string_view FIN_DU_PROVISOIRE = ".provisoire";

// The file's name as nom_provisoire keeps it before `fin` (".<thread id>[-<variant>].provisoire"):
// shortened, on a character boundary, when the whole would not fit in a name.
std::string_view partie_gardee(std::string_view nom_de_fichier, std::size_t fin) {
  std::string_view garde = nom_de_fichier;
  if (1 + garde.size() + fin <= NOM_MAX) return garde;
  garde = garde.substr(0, NOM_MAX - 1 - fin);
  // Never cut a character in two: drop the continuation bytes left at the end, then their lead.
  std::size_t n = garde.size();
  while (n > 0 && (static_cast<unsigned char>(garde[n - 1]) & 0xC0) == 0x80) --n;
  if (n > 0 && static_cast<unsigned char>(garde[n - 1]) >= 0xC0) {
    const auto lead = static_cast<unsigned char>(garde[n - 1]);
    const std::size_t attendu = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (garde.size() - (n - 1) < attendu) garde = garde.substr(0, n - 1);
  }
  return garde;
}

// A temporary name nom_provisoire makes, in its two parts: the file's name as kept, and what
// follows it, ".<digits>.provisoire" or ".<digits>-<digits>.provisoire".
struct PartiesDuProvisoire {
  std::string_view fichier;
  std::string_view fin;
};

std::optional<PartiesDuProvisoire> parties_du_provisoire(std::string_view nom) {
  if (!nom.starts_with('.') || !nom.ends_with(FIN_DU_PROVISOIRE)) return std::nullopt;
  const std::string_view avant = nom.substr(0, nom.size() - FIN_DU_PROVISOIRE.size());
  const std::size_t point = avant.rfind('.');
  if (point == std::string_view::npos || point < 2) return std::nullopt;
  const auto chiffres = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // The thread id, then the variant after a dash.
  const std::string_view marque = avant.substr(point + 1);
  const std::size_t tiret = marque.find('-');
  const bool lue = tiret == std::string_view::npos
                       ? chiffres(marque)
                       : chiffres(marque.substr(0, tiret)) && chiffres(marque.substr(tiret + 1));
  if (!lue) return std::nullopt;
  return PartiesDuProvisoire{nom.substr(1, point - 1), nom.substr(point)};
}

}  // namespace

std::optional<std::string_view> fichier_du_provisoire(std::string_view nom) {
  const auto parties = parties_du_provisoire(nom);
  if (!parties) return std::nullopt;
  return parties->fichier;
}

bool est_provisoire_de(std::string_view nom, std::string_view nom_de_fichier) {
  const auto parties = parties_du_provisoire(nom);
  return parties && parties->fichier == partie_gardee(nom_de_fichier, parties->fin.size());
}

void retirer_provisoire_abandonne(const DossierTenu& dossier, const std::string& nom, FinDeLEcrivain fin) {
  const std::optional<std::int64_t> limite =
      fin == FinDeLEcrivain::VerrouLibreDepuisUneMinute ? std::optional(limite_d_abandon()) : std::nullopt;
  (void)retirer_si_abandonne(dossier.fd(), nom.c_str(), limite);
}

std::string nom_provisoire(std::string_view nom_de_fichier, std::uint32_t variante) {
  const std::string fin = variante == 0 ? fmt::format(".{}{}", ::gettid(), FIN_DU_PROVISOIRE)
                                        : fmt::format(".{}-{}{}", ::gettid(), variante, FIN_DU_PROVISOIRE);
  return fmt::format(".{}{}", partie_gardee(nom_de_fichier, fin.size()), fin);
}

tl::expected<FichierProvisoire, EchecDEcriture> FichierProvisoire::ecrire(const std::filesystem::path& cible,
                                                                           std::span<const std::uint8_t> octets,
                                                                           std::optional<mode_t> permissions) {
  const std::string nom = cible.filename().native();
  if (!nom_utilisable(nom)) return tl::unexpected(EchecDEcriture{true, {}});
  auto dossier = DossierTenu::ouvrir(cible.parent_path());
  if (!dossier) return echec_systeme(dossier.error());
  return ecrire(*dossier, nom, octets, permissions);
}

tl::expected<FichierProvisoire, EchecDEcriture> FichierProvisoire::ecrire(const DossierTenu& dossier,
                                                                           const std::string& nom,
                                                                           std::span<const std::uint8_t> octets,
                                                                           std::optional<mode_t> permissions) {
  if (!nom_utilisable(nom)) return tl::unexpected(EchecDEcriture{true, {}});
  FichierProvisoire f;
  f.dossier_ = ::fcntl(dossier.fd(), F_DUPFD_CLOEXEC, 0);
  if (f.dossier_ < 0) return echec_systeme();
  // The temporary files that writers of this very file left, and that are theirs alone: never
  // another file's, in a folder the program may share with the user.
  retirer_provisoires_de(f.dossier_, dossier.chemin(), nom);
  // What bears the temporary name is looked at first. A regular file no one holds is one a writer
  // left (a crash, or a process of the same id before): it goes, and the new file is created
  // afresh, so neither a link nor a second hard link of another file is ever written through. One
  // held locked is a live writer's (a thread of the pool may prepare the same target for two
  // captures before either is published); anything else (a link, a folder, a FIFO, a device, a
  // socket) is not the program's: either stays as it is, unopened, and the next name is taken.
  // The file stays open, locked, until it is published or removed: the sweep of abandoned
  // temporary files, in this process or another, leaves a locked one alone.
  for (std::uint32_t variante = 0;; ++variante) {
    if (variante == NOMS_PROVISOIRES_MAX)
      return echec_systeme(std::make_error_code(std::errc::device_or_resource_busy));
    std::string provisoire = nom_provisoire(nom, variante);
    const auto libre = retirer_si_abandonne(f.dossier_, provisoire.c_str(), std::nullopt);
    if (!libre) return echec_systeme(libre.error());
    if (!*libre) continue;
    f.fichier_ = ::openat(f.dossier_, provisoire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (f.fichier_ < 0) {
      const std::error_code erreur = erreur_systeme();
      // Taken since the look, by another writer or anything else: left to it.
      if (erreur == std::errc::file_exists) continue;
      return echec_systeme(erreur);
    }
    if (verrouiller_sous_son_nom(f.dossier_, provisoire, f.fichier_)) {
      f.nom_ = std::move(provisoire);
      break;
    }
    ::close(std::exchange(f.fichier_, -1));
  }
  // Before the flush, so that they reach the disk with the bytes.
  if (permissions && ::fchmod(f.fichier_, *permissions) != 0) return echec_systeme();
  if (auto e = tout_ecrire(f.fichier_, octets); !e) return echec_systeme(e.error());
  if (::fsync(f.fichier_) != 0) return echec_systeme();
  return f;
}

FichierProvisoire::FichierProvisoire(FichierProvisoire&& autre) noexcept
    : dossier_(std::exchange(autre.dossier_, -1)), fichier_(std::exchange(autre.fichier_, -1)),
      nom_(std::move(autre.nom_)) {
  autre.nom_.clear();
}

FichierProvisoire& FichierProvisoire::operator=(FichierProvisoire&& autre) noexcept {
  if (this != &autre) {
    abandonner();
    dossier_ = std::exchange(autre.dossier_, -1);
    fichier_ = std::exchange(autre.fichier_, -1);
    nom_ = std::move(autre.nom_);
    autre.nom_.clear();
  }
  return *this;
}

FichierProvisoire::~FichierProvisoire() { abandonner(); }

void FichierProvisoire::abandonner() {
  // Removed before its lock goes with its descriptor.
  if (dossier_ >= 0 && !nom_.empty()) ::unlinkat(dossier_, nom_.c_str(), 0);
  if (fichier_ >= 0) ::close(std::exchange(fichier_, -1));
  if (dossier_ >= 0) ::close(std::exchange(dossier_, -1));
  nom_.clear();
}

void FichierProvisoire::dater_de_maintenant() {
  if (fichier_ >= 0) ::futimens(fichier_, nullptr);
}

tl::expected<void, EchecDEcriture> FichierProvisoire::publier(const std::filesystem::path& cible, bool remplacer,
                                                              bool synchroniser) {
  const std::string nom = cible.filename().native();
  if (!nom_utilisable(nom)) return tl::unexpected(EchecDEcriture{true, {}});
  if (dossier_ < 0 || nom_.empty()) return echec_systeme(std::make_error_code(std::errc::bad_file_descriptor));
  // A device, a FIFO or a socket bearing the name is never ours to replace (run as root, it may be
  // the system's null device): it stays, and the write fails. A folder refuses the rename by
  // itself; a link is replaced, never what it leads to.
  if (remplacer) {
    struct stat s {};
    if (::fstatat(dossier_, nom.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0 && genre_du_mode(s.st_mode) == Genre::Autre)
      return echec_systeme(pas_un_fichier_ordinaire());
  }
  const int r = remplacer ? ::renameat(dossier_, nom_.c_str(), dossier_, nom.c_str())
                          : renommer_sans_remplacer(dossier_, nom_.c_str(), dossier_, nom.c_str());
  if (r != 0) return echec_systeme();
  nom_.clear();  // published: nothing of ours to remove any more, nor to keep locked
  if (fichier_ >= 0) ::close(std::exchange(fichier_, -1));
  if (synchroniser && ::fsync(dossier_) != 0) return echec_systeme();
  return {};
}

tl::expected<void, EchecDEcriture> ecrire_atomiquement(const std::filesystem::path& cible,
                                                       std::span<const std::uint8_t> octets,
                                                       std::optional<mode_t> permissions) {
  auto provisoire = FichierProvisoire::ecrire(cible, octets, permissions);
  if (!provisoire) return tl::unexpected(provisoire.error());
  return provisoire->publier(cible, true);
}

tl::expected<void, EchecDEcriture> ecrire_atomiquement(const DossierTenu& dossier, const std::string& nom,
                                                       std::span<const std::uint8_t> octets) {
  auto provisoire = FichierProvisoire::ecrire(dossier, nom, octets);
  if (!provisoire) return tl::unexpected(provisoire.error());
  return provisoire->publier(nom, true);
}

tl::expected<void, EchecDEcriture> publier_sans_remplacer(const std::filesystem::path& cible,
                                                          std::span<const std::uint8_t> octets) {
  auto provisoire = FichierProvisoire::ecrire(cible, octets);
  if (!provisoire) return tl::unexpected(provisoire.error());
  return provisoire->publier(cible, false);
}

// A description of its own: the lock goes with it, not with the folder held.
VerrouDeDossier::VerrouDeDossier(const DossierTenu& dossier, AttenteDuVerrou attente)
    : fd_(rouvrir_dossier(dossier.fd())) {
  if (fd_ < 0) return;
  const int operation = attente == AttenteDuVerrou::Attendre ? LOCK_EX : LOCK_EX | LOCK_NB;
  while (::flock(fd_, operation) != 0) {
    if (errno == EINTR) continue;
    occupe_ = errno == EWOULDBLOCK;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

VerrouDeDossier::~VerrouDeDossier() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

ResultatSysteme<void> synchroniser_dossier(const DossierTenu& dossier) {
  if (::fsync(dossier.fd()) != 0) return tl::unexpected(erreur_systeme());
  return {};
}

std::optional<std::filesystem::path> dossier_personnel() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home);
  }
  const long taille = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string tampon(taille > 0 ? static_cast<std::size_t>(taille) : 16384, '\0');
  passwd entree{};
  passwd* trouvee = nullptr;
  if (::getpwuid_r(::getuid(), &entree, tampon.data(), tampon.size(), &trouvee) == 0 &&
      trouvee != nullptr && trouvee->pw_dir != nullptr && *trouvee->pw_dir != '\0') {
    return std::filesystem::path(trouvee->pw_dir);
  }
  return std::nullopt;
}

}  // namespace kestrani::plateforme
