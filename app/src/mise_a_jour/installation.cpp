// Downloading, checking, unpacking and swapping in a new version of the program.
#include "mise_a_jour/installation.hpp"

#include <array>
#include <charconv>
#include <cerrno>
#include <fstream>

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

// While unpacking, tar prints a dot each time it has read this many records of 10240 bytes of the
// unpacked stream: the dots count what it can have written.
constexpr std::uintmax_t ENREGISTREMENTS_PAR_POINT = 10;
constexpr std::uintmax_t OCTETS_PAR_POINT = ENREGISTREMENTS_PAR_POINT * 10240;
// Each entry's header, long-name records and padding in that stream: far less than this.
constexpr std::uintmax_t EN_TETES_PAR_ENTREE = 8192;
// A line of the listing: a name the system can hold, escaped, makes a far shorter one.
constexpr std::size_t LIGNE_DE_LISTE_MAX = 65536;

// The lock file, held from its opening to its destruction.
class Verrou {
 public:
  // Opens (creating it) and takes the lock without waiting; the descriptor is -1 when opening
  // failed, and the lock not held when another copy has it.
  explicit Verrou(const fs::path& chemin) {
    fd_ = ::open(chemin.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      erreur_ = plateforme::erreur_systeme();
      return;
    }
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      erreur_ = plateforme::erreur_systeme();
      return;
    }
    tenu_ = true;
  }
  Verrou(const Verrou&) = delete;
  Verrou& operator=(const Verrou&) = delete;
  ~Verrou() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  bool ouvert() const { return fd_ >= 0; }
  bool tenu() const { return tenu_; }
  const std::error_code& erreur() const { return erreur_; }

 private:
  int fd_ = -1;
  bool tenu_ = false;
  std::error_code erreur_;
};

// Removes the staging folder when it goes out of scope.
struct NettoyageEnSortant {
  const EmplacementDuProgramme& emplacement;
  ~NettoyageEnSortant() { nettoyer_dossier_de_mise_a_jour(emplacement); }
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

// Reads tar's verbose listing ("-rw-r--r-- 0/0 1234 2024-05-01 10:00 name", numeric owners)
// line by line as it comes, and stops at the first entry that breaks a limit.
class LectureDeListe {
 public:
  explicit LectureDeListe(const LimitesDInstallation& limites) : limites_(limites) {}

  // A piece of the listing; false once an entry was refused.
  bool lire(std::string_view morceau) {
    for (;;) {
      const std::size_t saut = morceau.find('\n');
      if (saut == std::string_view::npos) break;
      reste_.append(morceau.substr(0, saut));
      morceau.remove_prefix(saut + 1);
      const bool suite = ligne(reste_);
      reste_.clear();
      if (!suite) return false;
    }
    reste_.append(morceau);
    if (reste_.size() <= LIGNE_DE_LISTE_MAX) return true;
    return refuser(textes().archive_entree_refusee(utf8_avec_remplacement(std::string_view(reste_).substr(0, 256)) + "…"));
  }
  // The end of the listing: its last line when it had no line feed.
  void finir() {
    if (!refus_ && !reste_.empty()) ligne(reste_);
  }
  const std::optional<std::string>& refus() const { return refus_; }

 private:
  bool ligne(std::string_view l) {
    if (l.empty()) return true;
    if (++entrees_ > limites_.entrees) return refuser(textes().archive_trop_d_entrees(limites_.entrees));
    // Type and mode, owners, size, date, time, then the name.
    const std::vector<std::string_view> champs = premiers_champs(l, 5);
    const auto refuser_l_entree = [&] {
      const std::string_view nom =
          champs.size() == 5 ? sans_blancs(l.substr(champs[4].data() + champs[4].size() - l.data())) : l;
      return refuser(textes().archive_entree_refusee(utf8_avec_remplacement(nom)));
    };
    const char genre = l.front();
    if ((genre != '-' && genre != 'd') || champs.size() < 5) return refuser_l_entree();
    std::uintmax_t taille = 0;
    const char* fin = champs[2].data() + champs[2].size();
    if (const auto [suite, ec] = std::from_chars(champs[2].data(), fin, taille); ec != std::errc() || suite != fin)
      return refuser_l_entree();
    if (genre == '-') {
      if (taille > limites_.deballage - total_) return refuser(textes().archive_trop_grande(limites_.deballage >> 20));
      total_ += taille;
    }
    return true;
  }

  // The first `n` fields separated by blanks, fewer when the line has fewer.
  static std::vector<std::string_view> premiers_champs(std::string_view l, std::size_t n) {
    std::vector<std::string_view> champs;
    std::size_t i = 0;
    while (champs.size() < n) {
      i = l.find_first_not_of(' ', i);
      if (i == std::string_view::npos) break;
      const std::size_t fin = std::min(l.find(' ', i), l.size());
      champs.push_back(l.substr(i, fin - i));
      i = fin;
    }
    return champs;
  }

  bool refuser(std::string texte) {
    refus_ = std::move(texte);
    return false;
  }

  const LimitesDInstallation& limites_;
  std::string reste_;
  std::size_t entrees_ = 0;
  std::uintmax_t total_ = 0;
  std::optional<std::string> refus_;
};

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
  return emplacement.dossier_executable / ".kestrani-mise-a-jour";
}

fs::path verrou_de_mise_a_jour(const EmplacementDuProgramme& emplacement) {
  return emplacement.dossier_executable / ".kestrani-mise-a-jour.verrou";
}

void nettoyer_dossier_de_mise_a_jour(const EmplacementDuProgramme& emplacement) {
  std::error_code ignore;
  fs::remove_all(dossier_de_mise_a_jour(emplacement), ignore);
}

void nettoyer_au_demarrage(const EmplacementDuProgramme& emplacement) {
  // Nothing to clean: no need to create the lock file (the folder may not be ours to write in).
  std::error_code ignore;
  if (!fs::exists(fs::symlink_status(dossier_de_mise_a_jour(emplacement), ignore))) return;
  const Verrou verrou(verrou_de_mise_a_jour(emplacement));
  if (verrou.tenu()) nettoyer_dossier_de_mise_a_jour(emplacement);
}

fs::path outil_systeme(std::string_view nom) { return fs::path("/usr/bin") / nom; }

CommandeOutil commande_curl(std::string_view url) {
  CommandeOutil c{outil_systeme("curl"),
                  {"--silent", "--show-error", "--fail", "--location", "--connect-timeout", "20",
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
    if (parlante(*l)) return std::string(*l);
  if (!lignes.empty()) return std::string(lignes.back());
  return fin;
}

tl::expected<std::string, std::string> executer_outil(const CommandeOutil& commande, std::string_view nom,
                                                      std::optional<std::size_t> limite_sortie,
                                                      const std::function<bool(std::string_view)>& lecteur) {
  auto fin = plateforme::executer_programme(commande.programme, commande.arguments, limite_sortie, {}, lecteur);
  if (!fin) {
    if (fin.error().introuvable) return tl::unexpected(textes().outil_introuvable(nom));
    return tl::unexpected(textes().commande_echouee(nom, texte_affichable(fin.error().erreur)));
  }
  // Stopped for writing too much, or by the caller's reader: the caller knows why.
  if (fin->sortie_tronquee || fin->arretee_par_le_lecteur) return std::move(fin->sortie);
  if (!fin->reussi())
    return tl::unexpected(textes().commande_echouee(nom, detail_d_echec(nom, fin->erreurs, fin->texte_de_fin())));
  return std::move(fin->sortie);
}

tl::expected<std::string, std::string> telecharger_texte(std::string_view url) {
  CommandeOutil c = commande_curl(url);
  for (const char* a : {"--max-time", "60", "--max-filesize", "1048576"}) c.arguments.emplace_back(a);
  c.arguments.emplace_back(url);
  auto texte = executer_outil(c, "curl", LIMITE_TEXTE);
  if (!texte) return texte;
  if (texte->size() > LIMITE_TEXTE) return tl::unexpected(textes().commande_echouee("curl", TROP_GROS));
  if (auto i = premier_octet_invalide(*texte))
    return tl::unexpected(textes().release_illisible(fmt::format("invalid UTF-8 at byte {}", *i)));
  return texte;
}

tl::expected<void, std::string> telecharger_archive(std::string_view url, const fs::path& sortie,
                                                    std::uintmax_t limite) {
  CommandeOutil curl = commande_curl(url);
  for (std::string a : {std::string("--max-time"), std::string("1800"), std::string("--max-filesize"),
                        std::to_string(limite), std::string("--output"), sortie.string(), std::string(url)})
    curl.arguments.push_back(std::move(a));
  // curl holds an announced length to --max-filesize but writes a body of unknown length to its
  // end: it runs under a file size limit one byte past ours, so the system stops its first
  // write beyond (no core file for that).
  CommandeOutil c{outil_systeme("prlimit"),
                  {fmt::format("--fsize={}", limite + 1), "--core=0", "--", curl.programme.string()}};
  c.arguments.insert(c.arguments.end(), curl.arguments.begin(), curl.arguments.end());
  auto r = executer_outil(c, "curl");
  std::error_code erreur;
  const std::uintmax_t taille = fs::file_size(sortie, erreur);
  if (!erreur && taille > limite) return tl::unexpected(textes().commande_echouee("curl", TROP_GROS));
  if (!r) return tl::unexpected(std::move(r.error()));
  if (erreur) return tl::unexpected(chemin_et_erreur(sortie, erreur));
  return {};
}

tl::expected<void, std::string> verifier_contenu_archive(const fs::path& archive, const LimitesDInstallation& limites) {
  const CommandeOutil c{outil_systeme("tar"), {"-t", "-v", "--numeric-owner", "-f", archive.string()}};
  LectureDeListe liste(limites);
  auto r = executer_outil(c, "tar", std::nullopt, [&](std::string_view morceau) { return liste.lire(morceau); });
  if (!liste.refus() && r) liste.finir();
  if (liste.refus()) return tl::unexpected(*liste.refus());
  if (!r) return tl::unexpected(std::move(r.error()));
  return {};
}

tl::expected<void, std::string> extraire_archive(const fs::path& archive, const fs::path& dossier,
                                                 const LimitesDInstallation& limites) {
  const CommandeOutil c{outil_systeme("tar"),
                        {"-x", "--no-same-owner", fmt::format("--checkpoint={}", ENREGISTREMENTS_PAR_POINT),
                         "--checkpoint-action=dot", "-f", archive.string(), "-C", dossier.string()}};
  const std::uintmax_t points = (limites.deballage + limites.entrees * EN_TETES_PAR_ENTREE) / OCTETS_PAR_POINT + 1;
  auto r = executer_outil(c, "tar", static_cast<std::size_t>(points));
  if (!r) return tl::unexpected(std::move(r.error()));
  if (r->size() > points) return tl::unexpected(textes().archive_trop_grande(limites.deballage >> 20));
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

tl::expected<void, std::string> remplacer_executables(const std::vector<Remplacement>& paires,
                                                      const fs::path& ancienne) {
  std::error_code erreur;
  fs::create_directories(ancienne, erreur);
  if (erreur) return tl::unexpected(chemin_et_erreur(ancienne, erreur));

  const auto renommer = [](const fs::path& de, const fs::path& vers) -> std::error_code {
    return ::rename(de.c_str(), vers.c_str()) == 0 ? std::error_code() : plateforme::erreur_systeme();
  };
  std::size_t faites = 0;
  for (; faites < paires.size(); ++faites) {
    const Remplacement& p = paires[faites];
    const fs::path sauvegarde = ancienne / fmt::format("ancienne-{}", faites);
    erreur = renommer(p.cible, sauvegarde);
    if (erreur) break;
    erreur = renommer(p.nouveau, p.cible);
    if (erreur) {
      renommer(sauvegarde, p.cible);
      break;
    }
  }
  if (faites == paires.size()) return {};
  for (std::size_t j = faites; j-- > 0;) {
    renommer(paires[j].cible, ancienne / fmt::format("refusee-{}", j));
    renommer(ancienne / fmt::format("ancienne-{}", j), paires[j].cible);
  }
  return tl::unexpected(
      textes().remplacement_impossible(texte_affichable(paires[faites].cible), texte_affichable(erreur)));
}

tl::expected<void, std::string> installer_version(const ContexteInstallation& contexte, const InfoVersion& info,
                                                  const LimitesDInstallation& limites) {
  if (!contexte) return tl::unexpected(contexte.error());
  const EmplacementDuProgramme& emplacement = *contexte;
  const auto ecriture_impossible = [&](const std::error_code& e) {
    return tl::unexpected(
        textes().ecriture_impossible(texte_affichable(emplacement.dossier_executable), texte_affichable(e)));
  };

  // Another running copy may be installing: the staging folder is its own until it is done.
  const fs::path chemin_du_verrou = verrou_de_mise_a_jour(emplacement);
  const Verrou verrou(chemin_du_verrou);
  if (!verrou.ouvert()) return ecriture_impossible(verrou.erreur());
  if (!verrou.tenu()) return tl::unexpected(chemin_et_erreur(chemin_du_verrou, verrou.erreur()));

  const fs::path preparation = dossier_de_mise_a_jour(emplacement);
  nettoyer_dossier_de_mise_a_jour(emplacement);
  if (::mkdir(preparation.c_str(), 0755) != 0) return ecriture_impossible(plateforme::erreur_systeme());
  const NettoyageEnSortant nettoyage{emplacement};

  const fs::path archive = preparation / info.nom_archive;
  if (auto r = telecharger_archive(info.lien_archive, archive, limites.archive); !r) return r;

  auto sommes = kestrani::telecharger_texte(info.lien_sommes);
  if (!sommes) return tl::unexpected(std::move(sommes.error()));
  auto attendue = lire_sha256sums(*sommes, info.nom_archive);
  if (!attendue) return tl::unexpected(std::move(attendue.error()));

  auto empreinte = empreinte_du_fichier(archive);
  if (!empreinte) return tl::unexpected(chemin_et_erreur(archive, empreinte.error()));
  if (*empreinte != *attendue) return tl::unexpected(textes().empreinte_differente(info.nom_archive));
  if (auto r = verifier_contenu_archive(archive, limites); !r) return r;

  // A fresh, empty folder: tar writes nowhere else.
  const fs::path nouvelle = preparation / "nouvelle";
  if (::mkdir(nouvelle.c_str(), 0755) != 0) return tl::unexpected(chemin_et_erreur(nouvelle, plateforme::erreur_systeme()));
  if (auto r = extraire_archive(archive, nouvelle, limites); !r) return r;

  const fs::path extraite = nouvelle / info.racine_archive;
  auto principal = trouver_executable_extrait(extraite, info, "kestrani");
  if (!principal) return tl::unexpected(std::move(principal.error()));
  std::vector<Remplacement> paires{{emplacement.executable, *principal}};
  const fs::path kestri = emplacement.dossier_executable / "kestri";
  std::error_code erreur;
  if (fs::is_regular_file(fs::symlink_status(kestri, erreur))) {
    auto court = trouver_executable_extrait(extraite, info, "kestri");
    if (!court) return tl::unexpected(std::move(court.error()));
    paires.push_back({kestri, *court});
  }
  return remplacer_executables(paires, preparation / "ancienne");
}

tl::expected<std::string, std::string> InstallateurSysteme::telecharger_texte(std::string_view url) {
  return kestrani::telecharger_texte(url);
}

tl::expected<void, std::string> InstallateurSysteme::installer_version(const InfoVersion& info) {
  return kestrani::installer_version(contexte_, info);
}

}  // namespace kestrani
