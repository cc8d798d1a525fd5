// The freedesktop.org Trash: the user's own bin and the bins at the top of other file systems.
#include "plateforme/corbeille.hpp"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <span>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fmt/format.h>

namespace kestrani::plateforme {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view SUFFIXE_INFO = ".trashinfo";
constexpr std::size_t NOM_MAX = 255;
constexpr int ESSAIS_DE_NOMS = 10000;

using Echec = tl::unexpected<Refus>;

// The folders made for the user's own data (the data folder and its ancestors, the bin and its
// two folders) and a bin at the top of another disk: for the user alone.
constexpr mode_t MODE_PRIVE = 0700;
// Its info files, which say where the files came from: readable by the user alone.
constexpr mode_t MODE_D_INFO = 0600;

// The most bytes an info file this layer writes holds: its path, encoded, within a few lines.
constexpr std::size_t TAILLE_MAX_D_INFO = 3 * PATH_MAX + 256;

// How a bin's folders are reached: made where missing (a file goes in), or only looked at.
enum class Acces : std::uint8_t { Creer, Regarder };

Echec echec(fs::path chemin, int code = errno) {
  return Echec(Refus{std::move(chemin), std::error_code(code, std::system_category())});
}

// A bin reached: its "files" and "info" folders held, and the folder its "Path=" values are
// relative to (none: absolute).
struct Corbeille {
  DossierTenu fichiers;
  DossierTenu infos;
  std::optional<fs::path> base;
};

// The folder `nom` of a folder held, never through a link, made with owner-only access when
// missing (unless only looked at).
tl::expected<DossierTenu, Refus> dossier_prive(const DossierTenu& dossier, const std::string& nom, Acces acces) {
  auto tenu = tenir_dans(dossier, nom, acces == Acces::Creer, MODE_PRIVE);
  if (!tenu) return Echec(std::move(tenu.error()));
  if (!*tenu) return echec(dossier.chemin() / nom, ENOENT);
  return std::move(**tenu);
}

// The bin `dossier`: its two folders, held from it.
tl::expected<Corbeille, Refus> preparer(const DossierTenu& dossier, std::optional<fs::path> base, Acces acces) {
  auto fichiers = dossier_prive(dossier, "files", acces);
  if (!fichiers) return Echec(std::move(fichiers.error()));
  auto infos = dossier_prive(dossier, "info", acces);
  if (!infos) return Echec(std::move(infos.error()));
  return Corbeille{std::move(*fichiers), std::move(*infos), std::move(base)};
}

// The folder the user's own bin lies in: $XDG_DATA_HOME, else ~/.local/share.
std::optional<fs::path> donnees_de_l_utilisateur() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
    return fs::path(xdg);
  }
  if (auto maison = dossier_personnel()) return *maison / ".local" / "share";
  return std::nullopt;
}

// The user's own bin, "Trash" in the data folder: that folder (made with its ancestors) may be a
// link, as the library's root may; nothing below it is ever followed.
tl::expected<Corbeille, Refus> corbeille_de_l_utilisateur(const fs::path& donnees, Acces acces) {
  auto racine = tenir_sous_la_racine(donnees, 0, acces == Acces::Creer, MODE_PRIVE);
  if (!racine) return Echec(std::move(racine.error()));
  if (!*racine) return echec(donnees, ENOENT);
  auto corbeille = dossier_prive(**racine, "Trash", acces);
  if (!corbeille) return Echec(std::move(corbeille.error()));
  return preparer(*corbeille, std::nullopt, acces);
}

// What tells one mount from another: the kernel's mount id, with the device. A kernel that does
// not give the mount id (before Linux 5.8) leaves the device alone, which does not tell a bind
// mount from the file system it shows.
struct Montage {
  std::optional<std::uint64_t> id;
  dev_t appareil = 0;
  bool operator==(const Montage&) const = default;
};

// The mount of what bears this name in the folder `dossier` (AT_FDCWD: a path), never following
// it; none when it cannot be examined.
std::optional<Montage> montage_de(int dossier, const char* nom) {
  struct statx s {};
  if (::statx(dossier, nom, AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &s) != 0) return std::nullopt;
  Montage m;
  if ((s.stx_mask & STATX_MNT_ID) != 0) m.id = s.stx_mnt_id;
  m.appareil = makedev(s.stx_dev_major, s.stx_dev_minor);
  return m;
}

// The mount point of `montage`, the mount that holds `dossier` (an absolute path without links):
// the highest folder above it still on that very mount. A bind mount's is where it is mounted,
// never the top of the file system it shows.
fs::path sommet(const fs::path& dossier, const Montage& montage) {
  fs::path p = dossier;
  while (p.has_relative_path()) {
    const fs::path parent = p.parent_path();
    if (montage_de(AT_FDCWD, parent.c_str()) != montage) break;
    p = parent;
  }
  return p;
}

// Whether the user's bin folder held is theirs alone: owned by them, and neither readable,
// writable nor searchable by anyone else. Asked of the folder open, not of its path.
bool a_l_utilisateur_seul(const DossierTenu& dossier) {
  struct stat s {};
  return ::fstat(dossier.fd(), &s) == 0 && s.st_uid == ::getuid() && (s.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The bin at the top of another file system, made when it is missing: "$top/.Trash/$uid" when
// "$top/.Trash" is a real folder (not a link) with the sticky bit and "$uid" in it is the user's
// alone, else "$top/.Trash-$uid", which must be the user's alone too. What someone else made there,
// or made open to others, never receives a file.
tl::expected<Corbeille, Refus> corbeille_du_sommet(const fs::path& haut, Acces acces) {
  const auto uid = std::to_string(::getuid());
  auto sommet = DossierTenu::ouvrir(haut);
  if (!sommet) return Echec(Refus{haut, sommet.error()});
  struct stat s {};
  auto partagee = sommet->sous_dossier(".Trash");
  if (partagee && ::fstat(partagee->fd(), &s) == 0 && (s.st_mode & S_ISVTX) != 0)
    if (auto propre = dossier_prive(*partagee, uid, acces); propre && a_l_utilisateur_seul(*propre))
      if (auto corbeille = preparer(*propre, haut, acces)) return corbeille;
  auto propre = dossier_prive(*sommet, ".Trash-" + uid, acces);
  if (!propre) return Echec(std::move(propre.error()));
  if (!a_l_utilisateur_seul(*propre)) return echec(propre->chemin(), EPERM);
  return preparer(*propre, haut, acces);
}

// "stem.N.ext" for the N-th try, the stem shortened on a character boundary when the info file's
// name would pass 255 bytes.
std::string nom_dans_la_corbeille(const std::string& nom, int essai) {
  std::string_view souche = nom;
  std::string_view extension;
  if (const std::size_t point = nom.rfind('.'); point != std::string::npos && point > 0) {
    souche = std::string_view(nom).substr(0, point);
    extension = std::string_view(nom).substr(point);
  }
  const std::string numero = essai == 1 ? std::string() : fmt::format(".{}", essai);
  const std::size_t reste = souche.size() + numero.size() + extension.size() + SUFFIXE_INFO.size();
  if (reste > NOM_MAX) {
    if (extension.size() + numero.size() + SUFFIXE_INFO.size() + 1 > NOM_MAX) extension = {};
    std::size_t n = std::min(souche.size(), NOM_MAX - numero.size() - extension.size() - SUFFIXE_INFO.size());
    while (n > 0 && (static_cast<unsigned char>(souche[n]) & 0xC0) == 0x80) --n;
    souche = souche.substr(0, n);
  }
  return fmt::format("{}{}{}", souche, numero, extension);
}

// The name of the info file a move first writes for the file `nom`.
std::string nom_de_l_info(const std::string& nom) { return nom_dans_la_corbeille(nom, 1) + std::string(SUFFIXE_INFO); }

std::string date_locale() {
  const std::time_t maintenant = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&maintenant, &local);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}

// The folder held, without links: through the process's own view of its descriptor, else its
// path. None when neither can be resolved.
std::optional<fs::path> chemin_reel(const DossierTenu& dossier) {
  char reel[PATH_MAX];
  const std::string vu = fmt::format("/proc/self/fd/{}", dossier.fd());
  if (::realpath(vu.c_str(), reel) != nullptr) return fs::path(reel);
  const fs::path chemin = dossier.chemin().empty() ? fs::path(".") : dossier.chemin();
  if (::realpath(chemin.c_str(), reel) != nullptr) return fs::path(reel);
  return std::nullopt;
}

// The mount of a folder, or of its nearest existing ancestor when it does not exist yet.
std::optional<Montage> montage_du_dossier(fs::path dossier) {
  for (;;) {
    if (auto m = montage_de(AT_FDCWD, dossier.c_str())) return m;
    if (!dossier.has_relative_path()) return std::nullopt;
    dossier = dossier.parent_path();
  }
}

// The "Path=" line of the info file of `absolu` in this bin.
std::string ligne_du_chemin(const fs::path& absolu, const Corbeille& corbeille) {
  std::string chemin = absolu.native();
  if (corbeille.base) chemin = absolu.lexically_relative(*corbeille.base).native();
  return "Path=" + encoder_pour_corbeille(chemin);
}

// Moves the file into this bin, through its folders held: the info file comes first, written whole
// beside its place, then given a free name without replacing anything (that reserves the name, and
// a stop on the way never leaves an info file that says nothing); then the file is renamed beside
// it without replacing anything.
tl::expected<DansLaCorbeille, Refus> jeter(const DossierTenu& source, const std::string& nom_source,
                                           const fs::path& absolu, Corbeille corbeille) {
  const std::string contenu =
      fmt::format("[Trash Info]\n{}\nDeletionDate={}\n", ligne_du_chemin(absolu, corbeille), date_locale());
  const fs::path fichier_source = source.chemin() / nom_source;
  const std::string nom = absolu.filename().native();
  const auto refus_d_ecriture = [&](const EchecDEcriture& e) {
    return echec(corbeille.infos.chemin(), e.nom_illisible ? EILSEQ : e.erreur.value());
  };
  const auto ecrire_l_info = [&] {
    return FichierProvisoire::ecrire(corbeille.infos, nom_de_l_info(nom),
                                     std::span(reinterpret_cast<const std::uint8_t*>(contenu.data()), contenu.size()),
                                     MODE_D_INFO);
  };
  auto provisoire = ecrire_l_info();
  for (int essai = 1; essai <= ESSAIS_DE_NOMS; ++essai) {
    if (!provisoire) return refus_d_ecriture(provisoire.error());
    const std::string nom_jete = nom_dans_la_corbeille(nom, essai);
    const std::string info = nom_jete + std::string(SUFFIXE_INFO);
    if (auto publie = provisoire->publier(info, false); !publie) {
      if (!publie.error().nom_illisible && publie.error().erreur == std::errc::file_exists) continue;
      return refus_d_ecriture(publie.error());
    }
    if (renommer_sans_remplacer(source.fd(), nom_source.c_str(), corbeille.fichiers.fd(), nom_jete.c_str()) == 0) {
      return DansLaCorbeille{corbeille.fichiers.chemin() / nom_jete, corbeille.infos.chemin() / info,
                             std::move(corbeille.fichiers), std::move(corbeille.infos)};
    }
    const int raison = errno;
    ::unlinkat(corbeille.infos.fd(), info.c_str(), 0);
    if (raison != EEXIST) return echec(fichier_source, raison);
    provisoire = ecrire_l_info();
  }
  return echec(fichier_source, EEXIST);
}

}  // namespace

std::string encoder_pour_corbeille(std::string_view chemin) {
  std::string sortie;
  sortie.reserve(chemin.size());
  for (const char c : chemin) {
    const auto u = static_cast<unsigned char>(c);
    const bool garde = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
                       u == '.' || u == '_' || u == '~' || u == '/';
    if (garde) {
      sortie += c;
    } else {
      sortie += fmt::format("%{:02X}", u);
    }
  }
  return sortie;
}

tl::expected<DansLaCorbeille, Refus> deplacer_vers_la_corbeille(const fs::path& chemin) {
  auto dossier = DossierTenu::ouvrir(chemin.parent_path());
  if (!dossier) return Echec(Refus{chemin, dossier.error()});
  return deplacer_vers_la_corbeille(*dossier, chemin.filename().native());
}

tl::expected<DansLaCorbeille, Refus> deplacer_vers_la_corbeille(const DossierTenu& dossier, const std::string& nom) {
  const fs::path fichier_source = dossier.chemin() / nom;
  if (nom.empty() || nom == "." || nom == ".." || nom.find('/') != std::string::npos)
    return echec(fichier_source, EINVAL);
  const std::optional<Montage> montage = montage_de(dossier.fd(), nom.c_str());
  if (!montage) return echec(fichier_source);
  const std::optional<fs::path> reel = chemin_reel(dossier);
  if (!reel) return echec(fichier_source);
  const fs::path absolu = *reel / nom;

  // A file is renamed only within its own mount: the user's own bin serves the mount it lies on;
  // other mounts have theirs at their top.
  if (const auto donnees = donnees_de_l_utilisateur(); donnees && montage_du_dossier(*donnees / "Trash") == montage) {
    auto corbeille = corbeille_de_l_utilisateur(*donnees, Acces::Creer);
    if (!corbeille) return Echec(std::move(corbeille.error()));
    auto jete = jeter(dossier, nom, absolu, std::move(*corbeille));
    // Told apart by their devices alone, a bind mount and its file system still refuse the rename.
    if (jete || jete.error().erreur != std::errc::cross_device_link) return jete;
  }
  auto corbeille = corbeille_du_sommet(sommet(*reel, *montage), Acces::Creer);
  if (!corbeille) return Echec(std::move(corbeille.error()));
  return jeter(dossier, nom, absolu, std::move(*corbeille));
}

tl::expected<void, Refus> remettre_de_la_corbeille(const DansLaCorbeille& jete, const DossierTenu& dossier,
                                                   const std::string& nom) {
  if (renommer_sans_remplacer(jete.fichiers.fd(), jete.fichier.filename().c_str(), dossier.fd(), nom.c_str()) != 0)
    return echec(dossier.chemin() / nom);
  ::unlinkat(jete.infos.fd(), jete.info.filename().c_str(), 0);
  return {};
}

void retirer_les_infos_sans_fichier(const DossierTenu& dossier, const std::string& nom) {
  // The folder's mount: the entry itself may be gone.
  const std::optional<Montage> montage = montage_de(dossier.fd(), ".");
  const std::optional<fs::path> reel = chemin_reel(dossier);
  if (!montage || !reel) return;
  const fs::path absolu = *reel / nom;
  // Every bin a move of it may have used: the user's own, and the one at the top of its mount.
  std::vector<Corbeille> corbeilles;
  if (const auto donnees = donnees_de_l_utilisateur(); donnees && montage_du_dossier(*donnees / "Trash") == montage)
    if (auto corbeille = corbeille_de_l_utilisateur(*donnees, Acces::Regarder))
      corbeilles.push_back(std::move(*corbeille));
  if (auto corbeille = corbeille_du_sommet(sommet(*reel, *montage), Acces::Regarder))
    corbeilles.push_back(std::move(*corbeille));
  const std::string info = nom_de_l_info(nom);
  for (const Corbeille& corbeille : corbeilles) {
    const std::string attendue = "\n" + ligne_du_chemin(absolu, corbeille) + "\n";
    auto infos = lister_dossier(corbeille.infos);
    if (!infos) continue;
    for (const EntreeDeDossier& e : *infos) {
      if (e.genre != Genre::Fichier) continue;
      // What a move cut while it wrote the info file left: that file's temporaries, no other's.
      // Every move of the entry takes the lock its caller holds.
      if (est_provisoire_de(e.nom, info))
        retirer_provisoire_abandonne(corbeille.infos, e.nom, FinDeLEcrivain::VerrouLibre);
      if (!e.nom.ends_with(SUFFIXE_INFO)) continue;
      const std::string jete = e.nom.substr(0, e.nom.size() - SUFFIXE_INFO.size());
      // Its file is there, or the system cannot say: the info file stays.
      if (auto la = corbeille.fichiers.genre_de(jete); !la || *la) continue;
      auto fichier = FichierALire::ouvrir(corbeille.infos, e.nom);
      std::string texte;
      if (!fichier || !fichier->lire(texte, TAILLE_MAX_D_INFO)) continue;
      if (texte.find(attendue) != std::string::npos) ::unlinkat(corbeille.infos.fd(), e.nom.c_str(), 0);
    }
  }
}

}  // namespace kestrani::plateforme
