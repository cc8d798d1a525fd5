// Where the running copy lives, downloading, checking and unpacking a release, trying its
// programs and swapping them in, under the lock and in a staging folder.
#include "mise_a_jour/installation.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <unicode/utf8.h>

#include "document.hpp"
#include "erreur.hpp"
#include "langue.hpp"
#include "mise_a_jour/preparation.hpp"
#include "mise_a_jour/verrou.hpp"
#include "plateforme/descripteur.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/fils.hpp"
#include "plateforme/processus.hpp"
#include "plateforme/programme_en_cours.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace fs = std::filesystem;

namespace {

// What a small download may be.
constexpr std::size_t LIMITE_TEXTE = 1048576;
// What curl says when it knows a download is over its --max-filesize; said the same when it only
// finds out as the bytes arrive (it does not stop such downloads itself).
constexpr std::string_view TROP_GROS = "curl: (63) Maximum file size exceeded";
// What curl says at its --max-time; said the same when the install's deadline stops it.
constexpr std::string_view TROP_LONG = "curl: (28) Operation timed out";
// A small download's own limit on its time, within the install's deadline when there is one. The
// archive has none of its own: the install's deadline holds all of its downloads.
constexpr std::chrono::seconds DUREE_D_UN_TEXTE{60};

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

// The installed programs and their answers, asked in the installation folder held.
ProgrammesEnPlace programmes_en_place(const plateforme::DossierTenu& installation,
                                      const EmplacementDuProgramme& emplacement, std::chrono::seconds delai) {
  return [&installation, programme = emplacement.executable.filename().string(), delai] {
    return interroger_les_programmes(installation, programme, delai);
  };
}

// curl's --max-time in seconds: what is left before the deadline (rounded up: the deadline itself
// stops curl), or the download's own limit when that is less. Nothing once the deadline passed.
std::optional<std::string> duree_max(Echeance echeance, std::chrono::seconds propre = std::chrono::seconds::max()) {
  using namespace std::chrono;
  const auto reste = ceil<seconds>(echeance - steady_clock::now());
  if (reste <= seconds::zero()) return std::nullopt;
  return std::to_string(std::min(reste, propre).count());
}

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

// What the installed programs answer decides before anything is fetched (juger_les_programmes):
// every one of them must answer as Kestrani does (only Kestrani's own files are ever replaced); a
// newer version than `info`'s is never replaced by it, and is this install's outcome when every
// program answers it; after a wait for another copy, so is `info`'s own version, which that copy
// installed. Nothing when this copy has to install `info`.
std::optional<tl::expected<Version, std::string>> deja_en_place(const plateforme::DossierTenu& installation,
                                                                const std::vector<ProgrammeInterroge>& programmes,
                                                                const InfoVersion& info, bool apres_attente) {
  using Genre = Jugement::Genre;
  const Jugement j = juger_les_programmes(programmes, info.version);
  switch (j.genre) {
    case Genre::Etrangere: {
      const ProgrammeInterroge& etranger = programmes[j.programme];
      return tl::unexpected(textes().programme_installe_inconnu(
          texte_affichable(installation.chemin() / etranger.paire.cible), etranger.version.error()));
    }
    case Genre::PlusRecente:
      return tl::unexpected(
          textes().version_plus_recente_installee(afficher_version(j.version), afficher_version(info.version)));
    case Genre::EnPlace:
      if (j.version > info.version || apres_attente) return j.version;
      return std::nullopt;
    case Genre::Anterieure:
    case Genre::Melangee: return std::nullopt;
  }
  return std::nullopt;
}

// What an install says when the program's end stopped it between two steps: nothing more is
// fetched, unpacked or tried, and the swap never begins; the staging folder goes as after any
// failure (what could not go, the next start's cleanup takes).
tl::unexpected<std::string> arretee() { return tl::unexpected(std::string(textes().installation_arretee)); }

// The names of the release's files the pairs take, each once, in order.
std::vector<std::string> nouveaux_de(const std::vector<Remplacement>& paires) {
  std::vector<std::string> noms;
  for (const Remplacement& p : paires)
    if (std::find(noms.begin(), noms.end(), p.nouveau) == noms.end()) noms.push_back(p.nouveau);
  return noms;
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

ContexteInstallation emplacement_retrouve(const ContexteInstallation& connu) {
  if (!connu || plateforme::DossierTenu::ouvrir(connu->dossier_executable)) return connu;
  ContexteInstallation trouve = contexte_installation();
  return trouve ? trouve : connu;
}

fs::path dossier_de_mise_a_jour(const EmplacementDuProgramme& emplacement) {
  return emplacement.dossier_executable / NOM_DE_PREPARATION;
}

fs::path verrou_de_mise_a_jour(const EmplacementDuProgramme& emplacement) {
  return emplacement.dossier_executable / NOM_DU_VERROU;
}

std::optional<std::string> nettoyer_dossier_de_mise_a_jour(const EmplacementDuProgramme& emplacement) {
  auto installation = plateforme::DossierTenu::ouvrir(emplacement.dossier_executable);
  if (installation)
    return nettoyer(*installation, SortDuRemplacement::Remis,
                    programmes_en_place(*installation, emplacement, DUREE_DE_LA_VERSION))
        .reste;
  if (plateforme::signifie_absent(installation.error())) return std::nullopt;
  return texte_chemin_et_erreur(emplacement.dossier_executable, installation.error());
}

tl::expected<RemiseEnPlace, std::string> nettoyer_au_demarrage(const EmplacementDuProgramme& emplacement) {
  auto installation = plateforme::DossierTenu::ouvrir(emplacement.dossier_executable);
  // Nothing to clean: no need to create the lock file (the folder may not be ours to write in).
  if (!installation || !preparation_presente(*installation)) return RemiseEnPlace::Aucune;
  const VerrouDeMiseAJour verrou(*installation);
  if (auto refus = verrou.refus()) return tl::unexpected(std::move(*refus));
  if (!verrou.tenu()) return RemiseEnPlace::Aucune;
  const Nettoyage fait = nettoyer(*installation, SortDuRemplacement::Remis,
                                  programmes_en_place(*installation, emplacement, DUREE_DE_LA_VERSION));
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
  // The program's end stops it.
  auto fin = plateforme::executer_programme(commande.programme, commande.arguments, limite_sortie,
                                            plateforme::jeton_d_arret(), lecteur, echeance, {}, fichier_de_sortie);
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

tl::expected<std::string, std::string> telecharger_texte(std::string_view url, std::optional<Echeance> echeance) {
  const std::optional<std::string> duree =
      echeance ? duree_max(*echeance, DUREE_D_UN_TEXTE) : std::to_string(DUREE_D_UN_TEXTE.count());
  if (!duree) return tl::unexpected(textes().commande_echouee("curl", TROP_LONG));
  CommandeOutil c = commande_curl(url);
  for (std::string a : {std::string("--max-time"), *duree, std::string("--max-filesize"), std::to_string(LIMITE_TEXTE),
                        std::string(url)})
    c.arguments.push_back(std::move(a));
  auto texte = executer_outil(c, "curl", LIMITE_TEXTE, {}, echeance);
  if (!texte) return texte;
  if (texte->size() > LIMITE_TEXTE) return tl::unexpected(textes().commande_echouee("curl", TROP_GROS));
  if (auto i = premier_octet_invalide(*texte))
    return tl::unexpected(textes().release_illisible(fmt::format("invalid UTF-8 at byte {}", *i)));
  return texte;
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
  // The folder is opened to be read: one that can be written in but not read stops here.
  auto tenue = plateforme::DossierTenu::ouvrir(emplacement.dossier_executable);
  if (!tenue)
    return tl::unexpected(textes().lecture_impossible(texte_affichable(emplacement.dossier_executable),
                                                      texte_affichable(tenue.error())));
  const plateforme::DossierTenu& installation = *tenue;
  const ProgrammesEnPlace en_place = programmes_en_place(installation, emplacement, limites.version);

  // Another running copy may be installing: the staging folder is its own until it is done. This
  // one waits for it (its install is held to the same limits).
  VerrouDeMiseAJour verrou(installation);
  if (auto refus = verrou.refus()) return tl::unexpected(std::move(*refus));
  if (!verrou.ouvert()) return ecriture_impossible(verrou.erreur());
  const bool apres_attente = verrou.occupe();
  if (apres_attente) {
    if (suivi) suivi(true);
    verrou.attendre(std::chrono::steady_clock::now() + limites.autre_copie);
  }
  if (plateforme::arret_demande()) return arretee();
  if (verrou.occupe()) return tl::unexpected(std::string(textes().autre_copie_installe_encore));
  if (!verrou.tenu())
    return tl::unexpected(texte_chemin_et_erreur(verrou_de_mise_a_jour(emplacement), verrou.erreur()));

  // An earlier install's staging folder goes first, a swap that did not end undone, as at
  // start-up. After a wait that swap was the other copy's, which was stopped: the user is told,
  // and nothing is called installed. When something cannot be removed (that was reported), a
  // fresh folder beside it takes its place.
  const Nettoyage avant = nettoyer(installation, SortDuRemplacement::Remis, en_place);
  if (apres_attente && avant.remise_impossible) return tl::unexpected(*avant.remise_impossible);
  if (apres_attente && avant.remise == RemiseEnPlace::Defaite)
    return tl::unexpected(std::string(textes().mise_a_jour_defaite));
  if (apres_attente && avant.remise == RemiseEnPlace::Laissee)
    return tl::unexpected(std::string(textes().rien_remis_en_place));
  // The pairs carry each installed program's identity as it answered: the swap replaces only those
  // very files.
  const std::vector<ProgrammeInterroge> programmes = en_place();
  if (plateforme::arret_demande()) return arretee();
  if (auto issue = deja_en_place(installation, programmes, info, apres_attente)) return std::move(*issue);
  if (apres_attente && suivi) suivi(false);
  std::vector<Remplacement> paires;
  for (const ProgrammeInterroge& p : programmes) paires.push_back(p.paire);

  auto creee = creer_la_preparation(installation);
  if (!creee) return ecriture_impossible(creee.error());
  const plateforme::DossierTenu& preparation = *creee;
  NettoyageEnSortant nettoyage{installation, en_place};

  const Echeance echeance = std::chrono::steady_clock::now() + limites.telechargements;
  auto archive = telecharger_archive(info.lien_archive, preparation, info.nom_archive, limites.archive, echeance);
  if (plateforme::arret_demande()) return arretee();
  if (!archive) return tl::unexpected(std::move(archive.error()));

  auto sommes = kestrani::telecharger_texte(info.lien_sommes, echeance);
  if (plateforme::arret_demande()) return arretee();
  if (!sommes) return tl::unexpected(std::move(sommes.error()));
  auto attendue = lire_sha256sums(*sommes, info.nom_archive);
  if (!attendue) return tl::unexpected(std::move(attendue.error()));

  auto empreinte = empreinte_du_fichier(archive->get());
  if (!empreinte) return tl::unexpected(chemin_et_erreur(preparation.chemin() / info.nom_archive, empreinte.error()));
  if (*empreinte != *attendue) return tl::unexpected(textes().empreinte_differente(info.nom_archive));

  // A fresh, empty folder: nothing is unpacked anywhere else.
  auto nouvelle = creer_et_tenir(preparation, "nouvelle");
  if (!nouvelle) return tl::unexpected(std::move(nouvelle.error()));
  auto deballee = extraire_archive(archive->get(), info.nom_archive, *nouvelle, limites.deballage);
  if (plateforme::arret_demande()) return arretee();
  if (!deballee) return tl::unexpected(std::move(deballee.error()));

  const std::vector<std::string> nouveaux = nouveaux_de(paires);
  auto extraite = tenir_les_executables_extraits(*nouvelle, info, nouveaux);
  if (!extraite) return tl::unexpected(std::move(extraite.error()));
  auto essai = essayer_les_nouveaux(*extraite, nouveaux, info.version, limites.version);
  if (plateforme::arret_demande()) return arretee();
  if (!essai) return tl::unexpected(std::move(essai.error()));
  if (auto fait = remplacer_executables(installation, *extraite, paires, preparation); !fait)
    return tl::unexpected(std::move(fait.error()));
  nettoyage.installee = true;
  return info.version;
}

ProgrammesInstalles versions_installees(const EmplacementDuProgramme& emplacement, const LimitesDInstallation& limites,
                                        const SuiviDInstallation& suivi) {
  auto installation = plateforme::DossierTenu::ouvrir(emplacement.dossier_executable);
  if (!installation)
    return tl::unexpected(textes().lecture_impossible(texte_affichable(emplacement.dossier_executable),
                                                      texte_affichable(installation.error())));
  // While another copy installs, the programs may disagree for a moment: they are asked once it
  // has ended, as an install waits for it. The lock, taken at the end of the wait, goes at once.
  if (une_autre_copie_installe(*installation)) {
    if (suivi) suivi(true);
    VerrouDeMiseAJour verrou(*installation);
    verrou.attendre(std::chrono::steady_clock::now() + limites.autre_copie);
    if (verrou.occupe()) return tl::unexpected(std::string(textes().autre_copie_installe_encore));
    if (suivi) suivi(false);
  }
  return interroger_les_programmes(*installation, emplacement.executable.filename().string(), limites.version);
}

tl::expected<std::string, std::string> InstallateurSysteme::telecharger_texte(std::string_view url) {
  return kestrani::telecharger_texte(url);
}

tl::expected<Version, std::string> InstallateurSysteme::installer_version(const InfoVersion& info,
                                                                       const SuiviDInstallation& suivi) {
  return kestrani::installer_version(contexte(), info, {}, suivi);
}

ProgrammesInstalles InstallateurSysteme::versions_installees(const SuiviDInstallation& suivi) {
  const ContexteInstallation& lieu = contexte();
  if (!lieu) return tl::unexpected(lieu.error());
  return kestrani::versions_installees(*lieu, {}, suivi);
}

const ContexteInstallation& InstallateurSysteme::contexte() {
  if (emplacement_ == Emplacement::DuProgramme) contexte_ = emplacement_retrouve(contexte_);
  return contexte_;
}

}  // namespace kestrani
