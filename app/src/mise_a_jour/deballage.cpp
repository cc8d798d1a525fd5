// Reading a gzip tarball member by member with libarchive, in a child process held to limits, and
// writing its files under the target folder through descriptors that never follow a link.
#include "mise_a_jour/deballage.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include "langue.hpp"
#include "plateforme/descripteur.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/enfant_borne.hpp"
#include "plateforme/fils.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

namespace kestrani {

using plateforme::Descripteur;

namespace {

// What a member costs on disk beyond its bytes, which are rounded up to whole blocks: an inode and
// its name in its folder, charged as one block. A folder holds a block of its own.
constexpr std::uintmax_t BLOC = 4096;
constexpr std::uintmax_t COUT_D_UNE_ENTREE = BLOC;
// The tar stream around the members' bytes (headers, long names, padding): per member, far less
// than this. The stream is read no further than the limits allow for, so headers that the reader
// skips cannot make it inflate gigabytes either.
constexpr std::uintmax_t EN_TETES_PAR_ENTREE = 8192;
// The mode bits a new file or folder keeps: the owner's write bit, everyone's read and execute.
constexpr mode_t BITS_GARDES = 0755;
// The most folders a member's path goes through: far more than a release's, few enough for the
// folders to be walked and removed with a descriptor open per level.
constexpr std::size_t PROFONDEUR_MAX = 32;
// The child's answer: nothing when the archive unpacked whole, else a sentence (names in it cut).
constexpr std::size_t LIMITE_DE_LA_REPONSE = 65536;

using Refus = tl::unexpected<std::string>;

// The files and folders made so far and what they hold on disk.
class Comptes {
 public:
  explicit Comptes(const LimitesDeDeballage& limites) : limites_(limites) {}

  // The archive itself, which stays on the same disk until the install ends.
  std::optional<std::string> occuper(std::uintmax_t octets) {
    if (octets > limites_.octets) return trop_grande();
    octets_ = octets;
    return std::nullopt;
  }
  // One more file of `taille` bytes (a folder: one block), refused past the limits.
  std::optional<std::string> ajouter(std::uintmax_t taille) {
    if (++entrees_ > limites_.entrees) return textes().archive_trop_d_entrees(limites_.entrees);
    const std::uintmax_t reste = limites_.octets - octets_;
    if (taille > reste) return trop_grande();
    const std::uintmax_t cout = COUT_D_UNE_ENTREE + (taille + BLOC - 1) / BLOC * BLOC;
    if (cout > reste) return trop_grande();
    octets_ += cout;
    return std::nullopt;
  }
  // The tar stream read up to now, as long as the limits can account for it.
  bool flux_admis(std::uintmax_t lus) const {
    return lus <= limites_.octets + (limites_.entrees + 1) * EN_TETES_PAR_ENTREE;
  }
  std::string trop_grande() const { return textes().archive_trop_grande(limites_.octets >> 20); }

 private:
  const LimitesDeDeballage& limites_;
  std::size_t entrees_ = 0;
  std::uintmax_t octets_ = 0;
};

// The pieces of a member's path, without empty and "." pieces; none for an absolute path, one
// with "..", or one deeper than PROFONDEUR_MAX.
std::optional<std::vector<std::string>> pieces_du_chemin(std::string_view chemin) {
  if (chemin.starts_with('/')) return std::nullopt;
  std::vector<std::string> pieces;
  while (!chemin.empty()) {
    const std::size_t barre = chemin.find('/');
    const std::string_view piece = chemin.substr(0, barre);
    chemin = barre == std::string_view::npos ? std::string_view() : chemin.substr(barre + 1);
    if (piece == "..") return std::nullopt;
    if (!piece.empty() && piece != ".") pieces.emplace_back(piece);
  }
  if (pieces.size() > PROFONDEUR_MAX) return std::nullopt;
  return pieces;
}

// The refusal when the reader runs out of the memory it is allowed.
std::string memoire_depassee(const LimitesDeDeballage& limites) {
  return textes().archive_refusee_memoire(limites.memoire >> 20);
}

// The refusal of a member that is neither a plain file nor a folder, named as tar lists it.
std::optional<std::string> refus_du_genre(archive_entry* membre, std::string_view nom) {
  if (const char* cible = archive_entry_hardlink(membre))
    return textes().archive_entree_refusee(citation(fmt::format("{} link to {}", nom, cible)));
  const mode_t genre = archive_entry_filetype(membre);
  if (genre == AE_IFLNK) {
    const char* cible = archive_entry_symlink(membre);
    return textes().archive_entree_refusee(citation(fmt::format("{} -> {}", nom, cible ? cible : "")));
  }
  const bool taille_connue = archive_entry_size_is_set(membre) && archive_entry_size(membre) >= 0;
  // A folder has no bytes: one that has some is a file named like a folder (its bytes would be
  // read as more members), and a file named like a folder is no file either.
  const bool accepte = genre == AE_IFDIR   ? archive_entry_size(membre) == 0
                       : genre == AE_IFREG ? taille_connue && !nom.ends_with('/')
                                           : false;
  if (!accepte) return textes().archive_entree_refusee(citation(nom));
  // A sparse file's holes are no part of a release.
  if (archive_entry_sparse_count(membre) > 0) return textes().archive_fichier_creux(citation(nom));
  return std::nullopt;
}

class Deballage {
 public:
  Deballage(const plateforme::DossierTenu& dossier, const LimitesDeDeballage& limites)
      : dossier_(dossier), limites_(limites), comptes_(limites) {}

  tl::expected<void, std::string> lire(int archive, const std::string& nom_archive) {
    nom_archive_ = nom_archive;
    struct stat etat {};
    if (::lseek(archive, 0, SEEK_SET) != 0 || ::fstat(archive, &etat) != 0)
      return Refus(texte_chemin_et_erreur(nom_archive, plateforme::erreur_systeme()));
    if (auto refus = comptes_.occuper(static_cast<std::uintmax_t>(etat.st_blocks) * 512)) return Refus(*refus);
    lecteur_.reset(archive_read_new());
    if (!lecteur_)
      return Refus(texte_chemin_et_erreur(nom_archive, std::make_error_code(std::errc::not_enough_memory)));
    archive_read_support_filter_gzip(lecteur_.get());
    archive_read_support_format_tar(lecteur_.get());
    if (archive_read_open_fd(lecteur_.get(), archive, 1 << 16) != ARCHIVE_OK) return illisible();
    for (;;) {
      archive_entry* membre = nullptr;
      const int r = archive_read_next_header(lecteur_.get(), &membre);
      if (r == ARCHIVE_EOF) return {};
      // A warning or a retry (a header whose checksum is wrong) leaves a member that is not what
      // the archive holds.
      if (r != ARCHIVE_OK) return illisible();
      if (!comptes_.flux_admis(static_cast<std::uintmax_t>(archive_filter_bytes(lecteur_.get(), 0))))
        return Refus(comptes_.trop_grande());
      if (auto fait = deballer(membre); !fait) return fait;
    }
  }

 private:
  tl::expected<void, std::string> deballer(archive_entry* membre) {
    const char* brut = archive_entry_pathname(membre);
    const std::string_view nom = brut ? brut : "";
    if (auto refus = refus_du_genre(membre, nom)) return Refus(std::move(*refus));
    const bool est_dossier = archive_entry_filetype(membre) == AE_IFDIR;
    const auto pieces = pieces_du_chemin(nom);
    if (!pieces || (pieces->empty() && !est_dossier)) return Refus(textes().archive_chemin_refuse(citation(nom)));
    if (pieces->empty()) return {};  // "./": the target folder itself

    // The folders on the way, made when the archive did not list them first.
    Descripteur parent;
    int dans = dossier_.fd();
    for (std::size_t i = 0; i + 1 < pieces->size(); ++i) {
      auto suivant = ouvrir_dossier(dans, (*pieces)[i], 0755, nom);
      if (!suivant) return Refus(std::move(suivant.error()));
      parent = std::move(*suivant);
      dans = parent.get();
    }
    const std::string& dernier = pieces->back();
    const mode_t bits = archive_entry_perm(membre) & BITS_GARDES;
    if (est_dossier) {
      auto d = ouvrir_dossier(dans, dernier, bits | 0700, nom);
      if (!d) return Refus(std::move(d.error()));
      return {};
    }
    return ecrire_fichier(membre, dans, dernier, bits | 0600, nom);
  }

  // The folder `nom` in `dans`, made (and counted) when nothing bears that name; a link or a file
  // there fails.
  tl::expected<Descripteur, std::string> ouvrir_dossier(int dans, const std::string& nom, mode_t mode,
                                                        std::string_view membre) {
    Descripteur d(::openat(dans, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (d.valide()) return d;
    if (errno != ENOENT) return Refus(erreur_d_ecriture(membre));
    if (auto refus = comptes_.ajouter(BLOC)) return Refus(std::move(*refus));
    if (::mkdirat(dans, nom.c_str(), mode) != 0) return Refus(erreur_d_ecriture(membre));
    d = Descripteur(::openat(dans, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!d.valide()) return Refus(erreur_d_ecriture(membre));
    return d;
  }

  tl::expected<void, std::string> ecrire_fichier(archive_entry* membre, int dans, const std::string& nom_du_fichier,
                                                 mode_t mode, std::string_view nom) {
    const auto taille = static_cast<std::uintmax_t>(archive_entry_size(membre));
    if (auto refus = comptes_.ajouter(taille)) return Refus(std::move(*refus));
    Descripteur fichier(
        ::openat(dans, nom_du_fichier.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fichier.valide()) return Refus(erreur_d_ecriture(nom));
    std::uintmax_t ecrits = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(lecteur_.get(), tampon_.data(), tampon_.size());
      if (n < 0) return illisible();
      if (n == 0) break;
      ecrits += static_cast<std::uintmax_t>(n);
      if (ecrits > taille) return Refus(comptes_.trop_grande());  // more than its header said
      for (la_ssize_t fait = 0; fait < n;) {
        const ssize_t w = ::write(fichier.get(), tampon_.data() + fait, static_cast<std::size_t>(n - fait));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return Refus(erreur_d_ecriture(nom));
        fait += w;
      }
    }
    if (archive_entry_mtime_is_set(membre)) {
      const timespec temps[2] = {{0, UTIME_OMIT}, {archive_entry_mtime(membre), archive_entry_mtime_nsec(membre)}};
      ::futimens(fichier.get(), temps);
    }
    if (fichier.fermer() != 0) return Refus(erreur_d_ecriture(nom));
    return {};
  }

  // The member's path under the target folder, and the last system error.
  std::string erreur_d_ecriture(std::string_view membre) const {
    const std::error_code erreur = plateforme::erreur_systeme();
    return texte_chemin_et_erreur(dossier_.chemin() / citation(membre), erreur);
  }

  // The reader's error; one of memory is the limit the child is held to.
  Refus illisible() const {
    if (archive_errno(lecteur_.get()) == ENOMEM) return Refus(memoire_depassee(limites_));
    const char* erreur = archive_error_string(lecteur_.get());
    return Refus(textes().archive_illisible(nom_archive_, citation(erreur ? erreur : "unreadable archive")));
  }

  const plateforme::DossierTenu& dossier_;
  const LimitesDeDeballage& limites_;
  std::string nom_archive_;
  Comptes comptes_;
  std::unique_ptr<archive, decltype(&archive_read_free)> lecteur_{nullptr, &archive_read_free};
  std::array<char, 1 << 16> tampon_;
};

}  // namespace

tl::expected<void, std::string> extraire_archive(int archive, const std::string& nom_archive,
                                                 const plateforme::DossierTenu& dossier,
                                                 const LimitesDeDeballage& limites) {
  // libarchive builds what a header describes inside the one call that reads it (a sparse map of
  // millions of entries, with no cap of its own) before any check of ours can run: the reading
  // happens in a child, so that only the child holds that memory and the limits end it.
  plateforme::BornesDEnfant bornes{limites.memoire, limites.processeur,
                                   std::chrono::steady_clock::now() + limites.duree};
  // The program's end stops it too.
  bornes.arret = plateforme::jeton_d_arret();
  const int gardes[] = {archive, dossier.fd()};
  auto fin = plateforme::executer_dans_un_enfant(
      [&]() -> std::string {
        try {
          auto fait = Deballage(dossier, limites).lire(archive, nom_archive);
          return fait ? std::string() : std::move(fait.error());
        } catch (const std::bad_alloc&) {
          return memoire_depassee(limites);
        }
      },
      bornes, LIMITE_DE_LA_REPONSE, gardes);
  if (!fin) return Refus(texte_chemin_et_erreur(nom_archive, fin.error().erreur));
  if (fin->delai_depasse || (WIFSIGNALED(fin->statut) && WTERMSIG(fin->statut) == SIGXCPU))
    return Refus(std::string(textes().archive_refusee_duree));
  if (!fin->reussi()) return Refus(textes().archive_refusee_arret(fin->texte_de_fin()));
  if (!fin->sortie.empty()) return Refus(std::move(fin->sortie));
  return {};
}

}  // namespace kestrani
