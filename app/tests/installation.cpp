// Downloading and installing an update against a release server on this machine: a small HTTPS
// server with its own certificate authority made for the run, curl pointed at that authority.
// Each case checks the exact sentence and that the installed program is left as it was.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "arret_sur_appel.hpp"
#include "attente.hpp"
#include "disque_btrfs.hpp"
#include "dossier_temporaire.hpp"
#include "document.hpp"
#include "mise_a_jour/installation.hpp"
#include "mise_a_jour/travailleur.hpp"
#include "plateforme/enfant_borne.hpp"
#include "plateforme/processus.hpp"
#include "serveur_http_essai.hpp"
#include "superposition.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

std::string lire(const fs::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void ecrire(const fs::path& chemin, std::string_view contenu, fs::perms droits = fs::perms::owner_read |
                                                                                  fs::perms::owner_write) {
  fs::create_directories(chemin.parent_path());
  std::ofstream(chemin, std::ios::binary) << contenu;
  fs::permissions(chemin, droits);
}

std::string empreinte(std::string_view octets) {
  return coeur::empreinte_sha256(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()));
}

// "réussi" or the failure's sentence.
std::string issue(const tl::expected<void, std::string>& r) { return r ? "réussi" : r.error(); }
std::string issue(const tl::expected<Version, std::string>& r) { return r ? "réussi" : r.error(); }

// Runs a tool the tests need, failing the test loudly when it fails.
void executer(const char* programme, const std::vector<std::string>& arguments) {
  auto r = plateforme::executer_programme(programme, arguments);
  if (!r || !r->reussi())
    throw std::runtime_error(fmt::format("{} failed: {}", programme, r ? r->erreurs : r.error().erreur.message()));
}

// ------------------------------------------------------------------ tar bytes made by hand

// Writes `valeur` into the header `h` at `position`.
void poser(std::string& h, std::size_t position, std::string_view valeur) {
  h.replace(position, valeur.size(), valeur);
}

// The header's checksum, over its bytes with the checksum field as spaces.
void signer(std::string& h) {
  poser(h, 148, "        ");
  unsigned somme = 0;
  for (unsigned char c : h) somme += c;
  poser(h, 148, fmt::format("{:06o}", somme));
  h[154] = '\0';
}

// Zeros up to the next 512-byte block after `n` bytes.
std::string bourrage(std::size_t n) { return std::string((512 - n % 512) % 512, '\0'); }

// One tar header (ustar), for members that no tar program makes: a type and a name that disagree,
// a path that leaves its folder. Names past 99 bytes go in a GNU long-name member before it.
std::string entete_tar(std::string_view nom, char type, std::size_t taille, std::string_view lien = "",
                       unsigned mode = 0644) {
  std::string avant;
  if (nom.size() > 99) {
    const std::string long_nom = std::string(nom) + '\0';
    avant = entete_tar("././@LongLink", 'L', long_nom.size()) + long_nom +
            std::string((512 - long_nom.size() % 512) % 512, '\0');
    nom = nom.substr(0, 99);
  }
  std::string h(512, '\0');
  poser(h, 0, nom);
  poser(h, 100, fmt::format("{:07o}", mode));
  poser(h, 108, "0000000");
  poser(h, 116, "0000000");
  poser(h, 124, fmt::format("{:011o}", taille));
  poser(h, 136, fmt::format("{:011o}", 1700000000));
  h[156] = type;
  poser(h, 157, lien.substr(0, 99));
  poser(h, 257, std::string_view("ustar\0" "00", 8));
  signer(h);
  return avant + h;
}

// A member: its header, its bytes, padding to the next 512-byte block.
std::string membre_tar(std::string_view nom, char type, std::string_view octets = "", std::string_view lien = "",
                       unsigned mode = 0644) {
  return entete_tar(nom, type, octets.size(), lien, mode) + std::string(octets) + bourrage(octets.size());
}

// A sparse file's pieces of data: offset and size.
using Morceaux = std::vector<std::pair<std::uintmax_t, std::uintmax_t>>;

// The old GNU header of a sparse file (type 'S'): `taille` bytes of data, its first four pieces in
// the header itself, more in extension blocks after it when `etendu`.
std::string entete_gnu_creux(std::string_view nom, std::size_t taille, std::uintmax_t taille_reelle,
                             const Morceaux& morceaux, bool etendu) {
  std::string h = entete_tar(nom, 'S', taille);
  poser(h, 257, std::string_view("ustar  \0", 8));
  for (std::size_t i = 0; i < morceaux.size() && i < 4; ++i) {
    poser(h, 386 + 24 * i, fmt::format("{:011o}", morceaux[i].first));
    poser(h, 398 + 24 * i, fmt::format("{:011o}", morceaux[i].second));
  }
  h[482] = etendu ? 1 : 0;
  poser(h, 483, fmt::format("{:011o}", taille_reelle));
  signer(h);
  return h;
}

// One extension block of an old GNU sparse header: 21 pieces, then whether another block follows.
std::string bloc_gnu_creux(const Morceaux& morceaux, bool suite) {
  std::string b(512, '\0');
  for (std::size_t i = 0; i < morceaux.size() && i < 21; ++i) {
    poser(b, 24 * i, fmt::format("{:011o}", morceaux[i].first));
    poser(b, 24 * i + 12, fmt::format("{:011o}", morceaux[i].second));
  }
  b[504] = suite ? 1 : 0;
  return b;
}

// A pax record: "<length> <key>=<value>\n", the length counting its own digits.
std::string enregistrement_pax(std::string_view cle, std::string_view valeur) {
  const std::string reste = fmt::format(" {}={}\n", cle, valeur);
  std::size_t n = reste.size() + 1;
  while (std::to_string(n).size() + reste.size() != n) ++n;
  return std::to_string(n) + reste;
}

// A sparse file as GNU tar writes one in a pax archive (format 1.0): a pax header giving its name
// and real size, then the header of a member under a stand-in name, whose `taille` bytes open
// with the map of its pieces ("<count>\n", then "<offset>\n<size>\n" for each, to a whole block).
std::string entetes_creux_1_0(const std::string& nom, std::uintmax_t taille_reelle, std::size_t taille) {
  const fs::path p(nom);
  const std::string pax = enregistrement_pax("GNU.sparse.major", "1") + enregistrement_pax("GNU.sparse.minor", "0") +
                          enregistrement_pax("GNU.sparse.name", nom) +
                          enregistrement_pax("GNU.sparse.realsize", std::to_string(taille_reelle));
  return membre_tar((p.parent_path() / "PaxHeaders" / p.filename()).string(), 'x', pax) +
         entete_tar((p.parent_path() / "GNUSparseFile.0" / p.filename()).string(), '0', taille);
}

// gzip over the tar file `tar`, which goes.
std::string compresser(const fs::path& tar) {
  auto r = plateforme::executer_programme("/usr/bin/gzip", {"-n", "-c", tar.string()});
  if (!r || !r->reussi()) throw std::runtime_error("gzip failed");
  fs::remove(tar);
  return r->sortie;
}

// The end of the archive, then gzip over the whole.
std::string tar_gz(const std::string& membres, const fs::path& dossier) {
  const fs::path tar = dossier / "fait-main.tar";
  ecrire(tar, membres + std::string(1024, '\0'));
  return compresser(tar);
}

// The folder at this path, held: the swap and the unpacking work from folders held.
plateforme::DossierTenu tenir(const fs::path& dossier) {
  fs::create_directories(dossier);
  auto tenu = plateforme::DossierTenu::ouvrir(dossier);
  if (!tenu) throw std::runtime_error(fmt::format("{}: {}", dossier.string(), tenu.error().message()));
  return std::move(*tenu);
}

// The swap of the pairs (names in `installation` and in `nouveaux`), keeping the old programs in
// the staging folder `preparation`.
tl::expected<void, std::string> remplacer(const fs::path& installation, const fs::path& nouveaux,
                                          const std::vector<Remplacement>& paires, const fs::path& preparation,
                                          const std::function<void()>& entre_les_etapes = {}) {
  return remplacer_executables(tenir(installation), tenir(nouveaux), paires, tenir(preparation), entre_les_etapes);
}

// The swap run in a child killed by SIGKILL after its step `arret`: the child's wait status.
int remplacer_jusqu_a(const fs::path& installation, const fs::path& nouveaux, const std::vector<Remplacement>& paires,
                      const fs::path& preparation, int arret) {
  const pid_t enfant = ::fork();
  if (enfant < 0) return -1;
  if (enfant == 0) {
    int etapes = 0;
    const auto fait = remplacer(installation, nouveaux, paires, preparation, [&] {
      if (++etapes == arret) ::raise(SIGKILL);
    });
    ::_exit(fait ? 0 : 1);
  }
  int statut = 0;
  if (::waitpid(enfant, &statut, 0) != enfant) return -1;
  return statut;
}

// Unpacks the archive at `tarball` into the folder `cible`.
tl::expected<void, std::string> extraire(const fs::path& tarball, const fs::path& cible,
                                         const LimitesDeDeballage& limites = {}) {
  const plateforme::Descripteur archive(::open(tarball.c_str(), O_RDONLY | O_CLOEXEC));
  if (!archive.valide()) throw std::runtime_error("open " + tarball.string());
  return extraire_archive(archive.get(), tarball.filename(), tenir(cible), limites);
}

// The most memory this process (RUSAGE_SELF), or the largest of its children waited for
// (RUSAGE_CHILDREN), has held at once, in bytes.
std::uint64_t pic_de_memoire(int qui) {
  rusage usage{};
  ::getrusage(qui, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// ------------------------------------------------------------------ the server's answers

using Reponse = essai::ReponseHttp;
Reponse contenu(std::string corps, bool longueur_connue = true) { return {200, std::move(corps), "", longueur_connue}; }
Reponse erreur_http(int code) { return {code, "gone", "", true}; }
Reponse redirection(std::string lieu) { return {302, "", std::move(lieu), true}; }

// ------------------------------------------------------------------ fixtures

const std::string RACINE = "kestrani-0.5.0-linux-x86_64";
const std::string ARCHIVE = RACINE + ".tar.gz";
const std::string PERMALIEN = "/api/v4/projects/tovald%2Fkestrani/releases/permalink/latest";
const std::string RELEASE = "/api/v4/projects/tovald%2Fkestrani/releases/v0.5.0";
const std::string CHEMIN_ARCHIVE = "/uploads/1f2e/" + ARCHIVE;
const std::string CHEMIN_SOMMES = "/uploads/3c4d/SHA256SUMS";
const std::string ANCIEN = "#!/bin/sh\necho kestrani 0.4.0\n";
// "kestri" answers as "kestrani" does, being the same program; a comment tells the files apart.
const std::string ANCIEN_COURT = "#!/bin/sh\n# kestri\necho kestrani 0.4.0\n";
// A new version answers "--version" as the real program does.
const std::string NOUVEAU = "#!/bin/sh\ntest \"$1\" = --version && echo kestrani 0.5.0\n";
const std::string NOUVEAU_COURT = "#!/bin/sh\n# kestri\necho kestrani 0.5.0\n";

// What an archive holds under its top folder.
struct Membre {
  std::string nom;
  std::string contenu;
  // A link points at `contenu`; a hard link is made to the member named `contenu`, after it.
  enum class Genre { Fichier, Lien, Dossier, Tube, LienDur } genre = Genre::Fichier;
};

class Installation : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string modele = (fs::temp_directory_path() / "kestrani-serveur-XXXXXX").string();
    ASSERT_NE(mkdtemp(modele.data()), nullptr);
    certificats_ = modele;
    const fs::path d = certificats_;
    // A certificate authority and a server certificate for 127.0.0.1, made for this run.
    executer("/usr/bin/openssl",
             {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
              (d / "ac.key").string(), "-out", (d / "ac.pem").string(), "-days", "2", "-subj", "/CN=Essai Kestrani",
              "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
    executer("/usr/bin/openssl",
             {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
              (d / "serveur.key").string(), "-out", (d / "serveur.csr").string(), "-subj", "/CN=127.0.0.1"});
    ecrire(d / "extensions", "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                             "extendedKeyUsage=serverAuth\n");
    executer("/usr/bin/openssl",
             {"x509", "-req", "-in", (d / "serveur.csr").string(), "-CA", (d / "ac.pem").string(), "-CAkey",
              (d / "ac.key").string(), "-CAcreateserial", "-out", (d / "serveur.pem").string(), "-days", "2",
              "-extfile", (d / "extensions").string()});
    // curl trusts that authority alone, reads no configuration file of the machine and goes
    // through no proxy.
    setenv("CURL_CA_BUNDLE", (d / "ac.pem").c_str(), 1);
    setenv("CURL_HOME", d.c_str(), 1);
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    setenv("no_proxy", "*", 1);
    serveur_ = new essai::ServeurHttp(essai::ServeurHttp::Tls{d / "serveur.pem", d / "serveur.key"});
  }
  static void TearDownTestSuite() {
    delete serveur_;
    serveur_ = nullptr;
    std::error_code ignore;
    fs::remove_all(certificats_, ignore);
  }

  void SetUp() override {
    std::string modele = (fs::temp_directory_path() / "kestrani-installation-XXXXXX").string();
    ASSERT_NE(mkdtemp(modele.data()), nullptr);
    dossier_ = modele;
    programme_ = dossier_ / "programme";
    emplacement_ = {programme_ / "kestrani", programme_};
    ecrire(emplacement_.executable, ANCIEN, fs::perms(0755));
    serveur_->oublier();
  }
  void TearDown() override {
    std::error_code ignore;
    fs::remove_all(dossier_, ignore);
  }

  std::string url() const { return serveur_->origine() + PERMALIEN.substr(1); }

  // A gzip tarball made by tar from these members.
  std::string archive(const std::vector<Membre>& membres, const std::string& racine = RACINE) {
    const fs::path source = dossier_ / fmt::format("source-{}", compteur_++);
    fs::create_directories(source / racine);
    for (const Membre& m : membres) {
      const fs::path p = source / racine / m.nom;
      switch (m.genre) {
        case Membre::Genre::Fichier: ecrire(p, m.contenu); break;
        case Membre::Genre::Lien: fs::create_symlink(m.contenu, p); break;
        case Membre::Genre::Dossier: fs::create_directories(p / "dedans"); break;
        case Membre::Genre::Tube:
          if (::mkfifo(p.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + p.string());
          break;
        case Membre::Genre::LienDur: fs::create_hard_link(source / racine / m.contenu, p); break;
      }
    }
    // The members in the order given, so that a hard link comes after its target.
    std::vector<std::string> arguments{"-c", "-z", "-f", source.string() + ".tar.gz", "-C", source.string(),
                                       "--no-recursion", racine};
    for (const Membre& m : membres) {
      arguments.push_back(racine + "/" + m.nom);
      if (m.genre == Membre::Genre::Dossier) arguments.push_back(racine + "/" + m.nom + "/dedans");
    }
    executer("/usr/bin/tar", arguments);
    return lire(source.string() + ".tar.gz");
  }

  // The release: the permalink redirects to it; its links name the archive and SHA256SUMS.
  void publier(const std::string& octets_archive, const std::string& sommes,
               std::string json = "") {
    if (json.empty())
      json = fmt::format(R"({{"name": "Kestrani 0.5.0", "tag_name": "v0.5.0", "upcoming_release": false,
                             "assets": {{"count": 2, "links": [
                               {{"id": 7, "name": "{}", "url": "{}{}"}},
                               {{"id": 8, "name": "SHA256SUMS", "url": "{}{}"}}]}}}})",
                         ARCHIVE, serveur_->origine(), CHEMIN_ARCHIVE.substr(1), serveur_->origine(),
                         CHEMIN_SOMMES.substr(1));
    serveur_->servir(PERMALIEN, redirection(RELEASE));
    serveur_->servir(RELEASE, contenu(json));
    serveur_->servir(CHEMIN_ARCHIVE, contenu(octets_archive));
    serveur_->servir(CHEMIN_SOMMES, contenu(sommes));
  }
  void publier(const std::string& octets_archive) {
    publier(octets_archive, fmt::format("{}  autre.tar.gz\n{}  {}\n", std::string(64, '0'), empreinte(octets_archive),
                                        ARCHIVE));
  }

  // Check, then install what was found: "réussi" or the failure's sentence.
  std::string mettre_a_jour() {
    InstallateurSysteme installateur(emplacement_);
    auto info = chercher_version(installateur, url());
    if (!info) return info.error();
    return issue(installateur.installer_version(*info, {}));
  }
  // The same within lower limits than the program's, told when it waits for another copy.
  std::string mettre_a_jour(const LimitesDInstallation& limites, const SuiviDInstallation& suivi = {}) {
    InstallateurSysteme installateur(emplacement_);
    auto info = chercher_version(installateur, url());
    if (!info) return info.error();
    return issue(installer_version(emplacement_, *info, limites, suivi));
  }

  // The swap of the installed "kestrani" and "kestri" for 0.5.0's, killed by SIGKILL after its
  // step `arret`, which leaves its record.
  void interrompre_le_remplacement(int arret) {
    const fs::path preparation = dossier_de_mise_a_jour(emplacement_);
    const fs::path nouvelle = preparation / "nouvelle" / RACINE;
    ecrire(nouvelle / "kestrani", NOUVEAU, fs::perms(0755));
    ecrire(nouvelle / "kestri", NOUVEAU_COURT, fs::perms(0755));
    const int statut =
        remplacer_jusqu_a(programme_, nouvelle, {{"kestrani", "kestrani"}, {"kestri", "kestri"}}, preparation, arret);
    ASSERT_TRUE(WIFSIGNALED(statut) && WTERMSIG(statut) == SIGKILL) << statut;
    ASSERT_TRUE(fs::exists(preparation / "ancienne" / "remplacement-en-cours"));
  }

  // The status the worker's first step gives, as a start runs it.
  StatutMiseAJour statut_au_lancement() const {
    auto etat = creer_etat_mise_a_jour({}, std::chrono::system_clock::now());
    etat->installation = emplacement_;
    nettoyer_au_lancement(*etat, [] { return InstantMural{}; });
    return etat_mise_a_jour(*etat);
  }

  // The program as installed: its bytes and mode, "kestri" beside it, no staging folder left.
  void verifier_programme(const std::string& principal, const std::string& court = "") const {
    EXPECT_EQ(lire(emplacement_.executable), principal);
    EXPECT_EQ(fs::status(emplacement_.executable).permissions(), fs::perms(0755));
    if (court.empty())
      EXPECT_FALSE(fs::exists(fs::symlink_status(programme_ / "kestri")));
    else
      EXPECT_EQ(lire(programme_ / "kestri"), court);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dossier_de_mise_a_jour(emplacement_))));
  }

  static inline essai::ServeurHttp* serveur_ = nullptr;
  static inline fs::path certificats_;
  fs::path dossier_, programme_;
  EmplacementDuProgramme emplacement_;
  int compteur_ = 0;
};

// ------------------------------------------------------------------ installing

TEST_F(Installation, LaNouvelleVersionPrendLaPlace) {
  // Left by an earlier install that stopped half-way: removed first.
  ecrire(dossier_de_mise_a_jour(emplacement_) / "nouvelle" / "vieux", "x");
  publier(archive({{"kestrani", NOUVEAU}, {"kestri", NOUVEAU_COURT}, {"LISEZMOI", "?"}}));
  EXPECT_EQ(mettre_a_jour(), "réussi");
  // No "kestri" beside the program: only the main executable is replaced.
  verifier_programme(NOUVEAU);
  // The server was asked for the raw paths, %2F included, and the permalink led to the release.
  EXPECT_EQ(serveur_->demandes(), (std::vector<std::string>{PERMALIEN, RELEASE, CHEMIN_ARCHIVE, CHEMIN_SOMMES}));
}

TEST_F(Installation, LesDeuxExecutablesEtUnAutreNom) {
  // The user renamed the program: the new version keeps that name.
  fs::remove(emplacement_.executable);
  emplacement_ = {programme_ / "capture-d-ecran", programme_};
  ecrire(emplacement_.executable, ANCIEN, fs::perms(0700));
  ecrire(programme_ / "kestri", ANCIEN_COURT, fs::perms(0755));
  publier(archive({{"kestrani", NOUVEAU}, {"kestri", NOUVEAU_COURT}}));
  EXPECT_EQ(mettre_a_jour(), "réussi");
  verifier_programme(NOUVEAU, NOUVEAU_COURT);
  EXPECT_EQ(fs::status(programme_ / "kestri").permissions(), fs::perms(0755));
  EXPECT_FALSE(fs::exists(programme_ / "kestrani"));
}

// Started as "kestri", the program replaces "kestri" by the release's "kestri" and "kestrani"
// beside it by the release's "kestrani": each installed program once, by its own.
TEST_F(Installation, LanceCommeKestriChaqueProgrammeEstRemplaceParLeSien) {
  ecrire(programme_ / "kestri", ANCIEN_COURT, fs::perms(0755));
  emplacement_ = {programme_ / "kestri", programme_};
  publier(archive({{"kestrani", NOUVEAU}, {"kestri", NOUVEAU_COURT}}));
  EXPECT_EQ(mettre_a_jour(), "réussi");
  EXPECT_EQ(lire(programme_ / "kestrani"), NOUVEAU);
  EXPECT_EQ(lire(programme_ / "kestri"), NOUVEAU_COURT);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dossier_de_mise_a_jour(emplacement_))));
}

// An installation that holds the program under another name beside "kestrani" (a hard link to
// it, or a copy), started by that name: the release's one "kestrani" takes both places.
TEST_F(Installation, UnAutreNomACoteDeKestraniPrendAussiLaNouvelleVersion) {
  const fs::path capture = programme_ / "capture";
  publier(archive({{"kestrani", NOUVEAU}, {"kestri", NOUVEAU_COURT}}));
  for (const bool lien : {true, false}) {
    SCOPED_TRACE(lien ? "a hard link" : "a copy");
    fs::remove(capture);
    ecrire(emplacement_.executable, ANCIEN, fs::perms(0755));
    if (lien)
      fs::create_hard_link(emplacement_.executable, capture);
    else
      ecrire(capture, ANCIEN, fs::perms(0755));
    InstallateurSysteme installateur(EmplacementDuProgramme{capture, programme_});
    auto info = chercher_version(installateur, url());
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(issue(installateur.installer_version(*info, {})), "réussi");
    EXPECT_EQ(lire(capture), NOUVEAU);
    verifier_programme(NOUVEAU);
  }
}

// What is in place is asked its version before anything is fetched, and checked again right
// before the swap: a program put in its place meanwhile (here a newer one, by hand, while the
// archive downloads) is not the one that answered, and nothing is replaced.
TEST_F(Installation, UnProgrammeChangeAvantLeRemplacementNEstPasRemplace) {
  const std::string plus_recent = "#!/bin/sh\necho kestrani 0.6.0\n";
  struct Cas {
    const char* nom;
    std::function<void()> changer;
  };
  const Cas cas[] = {
      {"another file put in its place",
       [&] {
         ecrire(dossier_ / "a-poser", plus_recent, fs::perms(0755));
         fs::rename(dossier_ / "a-poser", emplacement_.executable);
       }},
      {"written over",
       [&] { std::ofstream(emplacement_.executable, std::ios::binary | std::ios::trunc) << plus_recent; }},
  };
  const std::string octets = archive({{"kestrani", NOUVEAU}});
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ecrire(emplacement_.executable, ANCIEN, fs::perms(0755));
    serveur_->oublier();
    publier(octets);
    Reponse archive_retenue = contenu(octets);
    archive_retenue.avant_le_corps = c.changer;
    serveur_->servir(CHEMIN_ARCHIVE, archive_retenue);
    EXPECT_EQ(mettre_a_jour(), emplacement_.executable.string() +
                                   " a changé pendant que la mise à jour se préparait : rien n'est remplacé");
    verifier_programme(plus_recent);
  }
}

// Every new program that would be put in place is asked its version before anything is
// replaced: a release whose "kestri" is not the program, or an older one, installs nothing, and
// the sentence names the file.
TEST_F(Installation, ChaqueNouveauProgrammeRepondAvantQueRienNeSoitRemplace) {
  struct Cas {
    const char* nom;
    std::string court;  // the release's "kestri"
    std::string raison;
  };
  const Cas cas[] = {
      {"a script that is not the program", "#!/bin/sh\necho not a program\n",
       "« not a program » n'est pas un numéro de version"},
      {"the older program", "#!/bin/sh\n# kestri\necho kestrani 0.3.9\n",
       "l'archive contient la version 0.3.9, la release annonce la 0.5.0"},
      {"an empty file", "", "Exec format error"},
      {"crashes", "#!/bin/sh\nkill -SEGV $$\n", "signal: 11"},
  };
  ecrire(programme_ / "kestri", ANCIEN_COURT, fs::perms(0755));
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    serveur_->oublier();
    publier(archive({{"kestrani", NOUVEAU}, {"kestri", c.court}}));
    EXPECT_EQ(mettre_a_jour(), "la nouvelle version ne s'est pas lancée — kestri : " + c.raison);
    verifier_programme(ANCIEN, ANCIEN_COURT);
  }
}

// Only Kestrani's own files are ever replaced: every installed program is asked its version
// before anything is fetched, and one that does not answer as Kestrani does (the dynamic loader
// that started the program, a "kestri" that is something else) stops the update with a sentence
// naming it, nothing replaced.
TEST_F(Installation, SeulsLesProgrammesDeKestraniSontRemplaces) {
  struct Cas {
    const char* nom;
    std::string lance_comme;
    std::string etranger;  // the program that does not answer as Kestrani, and what it is
    std::string contenu;
    std::string raison;
  };
  const Cas cas[] = {
      {"the running program is a loader", "ld.so", "ld.so",
       "#!/bin/sh\necho 'ld.so (GNU libc) stable release version 2.36'\n",
       "« ld.so (GNU libc) stable release version 2.36 » n'est pas un numéro de version"},
      {"kestri beside is something else", "kestrani", "kestri", "#!/bin/sh\nexit 3\n", "exit code: 3"},
  };
  publier(archive({{"kestrani", NOUVEAU}, {"kestri", NOUVEAU_COURT}}));
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ecrire(programme_ / c.etranger, c.contenu, fs::perms(0755));
    emplacement_ = {programme_ / c.lance_comme, programme_};
    serveur_->oublier_demandes();
    EXPECT_EQ(mettre_a_jour(), (programme_ / c.etranger).string() + " ne répond pas comme Kestrani — " + c.raison +
                                   " : rien n'est remplacé");
    EXPECT_EQ(lire(programme_ / "kestrani"), ANCIEN);
    EXPECT_EQ(lire(programme_ / c.etranger), c.contenu);
    EXPECT_EQ(serveur_->demandes(), (std::vector<std::string>{PERMALIEN, RELEASE}));  // nothing else fetched
    fs::remove(programme_ / c.etranger);
  }
}

// A check calls the installation up to date only when every installed program answers the
// release's version: after a swap undone at the start (this copy, 0.5.0, still running, both
// programs back at 0.4.0), the release is on offer, and installed at once in automatic mode.
// Programs that answer different versions are said, with the install on offer only where it can
// mend them: not over one that does not answer as Kestrani does, nor under a newer one. A copy
// still running 0.4.0 once another copy installed 0.5.0 is not offered 0.5.0 again: it is
// installed, and a relaunch runs it.
TEST_F(Installation, UnControleNeDitAJourQueCeQueLesProgrammesInstallesRepondent) {
  const fs::path kestri = programme_ / "kestri";
  const InstantMural t{std::chrono::seconds(1741010700)};
  publier(archive({{"kestrani", NOUVEAU}, {"kestri", NOUVEAU_COURT}}));
  InstallateurSysteme installateur(emplacement_);
  const auto info = chercher_version(installateur, url());
  ASSERT_TRUE(info.has_value()) << info.error();
  const auto installer = [&](const std::string& principal, const std::string& court) {
    ecrire(emplacement_.executable, principal, fs::perms(0755));
    ecrire(kestri, court, fs::perms(0755));
  };
  const auto defaire_un_remplacement = [&] {
    installer(ANCIEN, ANCIEN_COURT);
    interrompre_le_remplacement(4);
    ASSERT_EQ(lire(kestri), ANCIEN_COURT);
    ASSERT_EQ(statut_au_lancement(),
              StatutMiseAJour(StatutMiseAJour::Echec{
                  "la dernière mise à jour s'est arrêtée avant la fin et a été défaite : rien n'est installé",
                  std::nullopt, InstantMural{}}));
  };
  const std::string plus_recent_court = "#!/bin/sh\n# kestri\necho kestrani 0.6.0\n";
  const std::string sans_remede = "installer la mise à jour ne peut pas remettre en ordre les programmes de Kestrani — ";
  struct Cas {
    const char* nom;
    std::function<void()> preparer;
    coeur::ModeDeMiseAJour mode;
    StatutMiseAJour attendu;
    std::pair<std::string, std::string> installes;  // "kestrani" and "kestri" afterwards
    Version copie = {0, 5, 0};                      // the version of the copy that checks
  };
  const Cas cas[] = {
      {"both 0.5.0", [&] { installer(NOUVEAU, NOUVEAU_COURT); }, coeur::ModeDeMiseAJour::proposee,
       StatutMiseAJour::AJour{t}, {NOUVEAU, NOUVEAU_COURT}},
      {"0.5.0 installed by another copy",
       [&] {
         installer(ANCIEN, ANCIEN_COURT);
         ASSERT_EQ(mettre_a_jour(), "réussi");
       },
       coeur::ModeDeMiseAJour::proposee, StatutMiseAJour::Installee{{0, 5, 0}}, {NOUVEAU, NOUVEAU_COURT}, {0, 4, 0}},
      {"a swap undone at the start", defaire_un_remplacement, coeur::ModeDeMiseAJour::proposee,
       StatutMiseAJour::Disponible{*info}, {ANCIEN, ANCIEN_COURT}},
      {"a swap undone at the start, automatic mode", defaire_un_remplacement, coeur::ModeDeMiseAJour::automatique,
       StatutMiseAJour::Installee{{0, 5, 0}}, {NOUVEAU, NOUVEAU_COURT}},
      {"kestri still 0.4.0", [&] { installer(NOUVEAU, ANCIEN_COURT); }, coeur::ModeDeMiseAJour::automatique,
       StatutMiseAJour::Echec{"les programmes de Kestrani répondent des versions différentes — kestrani : 0.5.0, "
                              "kestri : 0.4.0. Installe à nouveau la mise à jour, ou Kestrani à la main",
                              *info, t},
       {NOUVEAU, ANCIEN_COURT}},
      {"kestri something else", [&] { installer(NOUVEAU, "#!/bin/sh\nexit 3\n"); }, coeur::ModeDeMiseAJour::proposee,
       StatutMiseAJour::Echec{sans_remede + "kestrani : 0.5.0, kestri : exit code: 3 ; kestri ne répond pas comme "
                                            "Kestrani. Installe Kestrani à la main",
                              std::nullopt, t},
       {NOUVEAU, "#!/bin/sh\nexit 3\n"}},
      {"kestri newer", [&] { installer(NOUVEAU, plus_recent_court); }, coeur::ModeDeMiseAJour::proposee,
       StatutMiseAJour::Echec{sans_remede + "kestrani : 0.5.0, kestri : 0.6.0 ; la version 0.6.0 est déjà "
                                            "installée, plus récente que la 0.5.0. Installe Kestrani à la main",
                              std::nullopt, t},
       {NOUVEAU, plus_recent_court}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    c.preparer();
    if (HasFatalFailure()) return;
    auto etat = creer_etat_mise_a_jour({}, t);
    etat->url_des_versions = url();
    etat->installation = emplacement_;
    etat->version_installee = c.copie;
    verifier(*etat, c.mode, installateur, [&] { return t; });
    EXPECT_EQ(etat_mise_a_jour(*etat), c.attendu);
    EXPECT_EQ(std::pair(lire(emplacement_.executable), lire(kestri)), c.installes);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dossier_de_mise_a_jour(emplacement_))));
  }
}

TEST_F(Installation, EchecsLaissentLeProgrammeEnPlace) {
  const std::string bonne = archive({{"kestrani", NOUVEAU}, {"kestri", NOUVEAU_COURT}});
  const std::string origine = serveur_->origine();
  const std::string lien_archive = origine + CHEMIN_ARCHIVE.substr(1);
  const std::string lien_sommes = origine + CHEMIN_SOMMES.substr(1);
  const auto release = [&](const std::string& tag, bool a_venir, const std::vector<std::string>& liens) {
    std::string l;
    for (const std::string& u : liens) l += fmt::format("{}{{\"url\": \"{}\"}}", l.empty() ? "" : ",", u);
    return fmt::format(R"({{"tag_name": "{}", "upcoming_release": {}, "assets": {{"links": [{}]}}}})", tag, a_venir, l);
  };
  struct Cas {
    const char* nom;
    std::function<void()> preparer;
    std::string attendu;
    bool kestri_a_cote = false;
  };
  const Cas cas[] = {
      {"checksum mismatch",
       [&] { publier(bonne, empreinte(bonne + "x") + "  " + ARCHIVE + "\n"); },
       ARCHIVE + " ne correspond pas à son empreinte : téléchargement abîmé ou substitué, rien n'est installé"},
      {"no checksum line", [&] { publier(bonne, empreinte(bonne) + "  autre.tar.gz\n"); },
       ARCHIVE + " n'a pas d'empreinte dans SHA256SUMS"},
      // Which one the release meant, nobody can tell, even when the right one comes first.
      {"listed twice with two checksums",
       [&] {
         publier(bonne, empreinte(bonne) + "  " + ARCHIVE + "\n" + empreinte(bonne + "x") + "  " + ARCHIVE + "\n");
       },
       ARCHIVE + " a deux empreintes différentes dans SHA256SUMS"},
      {"archive without the executable", [&] { publier(archive({{"kestri", NOUVEAU_COURT}})); },
       "l'archive ne contient pas " + RACINE + "/kestrani"},
      {"executable outside the top folder",
       [&] { publier(archive({{"kestrani", NOUVEAU}}, "kestrani-0.5.0")); },
       "l'archive ne contient pas " + RACINE + "/kestrani"},
      {"kestri missing from the archive", [&] { publier(archive({{"kestrani", NOUVEAU}})); },
       "l'archive ne contient pas " + RACINE + "/kestri", true},
      {"symlinked executable",
       [&] { publier(archive({{"kestrani", "/bin/sh", Membre::Genre::Lien}})); },
       "l'archive contient " + RACINE + "/kestrani -> /bin/sh, qui n'est ni un fichier ni un dossier : rien n'est installé"},
      {"top folder a link to elsewhere",
       [&] {
         ecrire(dossier_ / "ailleurs" / "kestrani", NOUVEAU);
         const fs::path source = dossier_ / "lien";
         fs::create_directories(source);
         fs::create_symlink(dossier_ / "ailleurs", source / RACINE);
         executer("/usr/bin/tar", {"-c", "-z", "-f", (dossier_ / "lien.tar.gz").string(), "-C", source.string(), RACINE});
         publier(lire(dossier_ / "lien.tar.gz"));
       },
       "l'archive contient " + RACINE + " -> " + (dossier_ / "ailleurs").string() +
           ", qui n'est ni un fichier ni un dossier : rien n'est installé"},
      {"folder named like the executable",
       [&] { publier(archive({{"kestrani", "", Membre::Genre::Dossier}})); },
       "l'archive ne contient pas " + RACINE + "/kestrani"},
      {"not a gzip tarball", [&] { publier("ceci n'est pas une archive"); },
       "l'archive " + ARCHIVE + " est illisible — Unrecognized archive format"},
      {"no SHA256SUMS link", [&] { publier(bonne, "", release("v0.5.0", false, {lien_archive})); },
       "la release ne propose pas SHA256SUMS"},
      {"no archive link", [&] { publier(bonne, "", release("v0.5.0", false, {lien_sommes})); },
       "la release ne propose pas " + ARCHIVE},
      {"link outside the release server",
       [&] {
         publier(bonne, "",
                 release("v0.5.0", false,
                         {fmt::format("https://localhost:{}/{}", serveur_->port(), CHEMIN_ARCHIVE.substr(1)),
                          lien_sommes}));
       },
       fmt::format("lien refusé, hors du serveur des versions : https://localhost:{}/{}", serveur_->port(),
                   CHEMIN_ARCHIVE.substr(1))},
      {"404 on the archive",
       [&] {
         publier(bonne);
         serveur_->servir(CHEMIN_ARCHIVE, erreur_http(404));
       },
       "curl a échoué — curl: (22) The requested URL returned error: 404"},
      {"redirect to http",
       [&] {
         publier(bonne);
         serveur_->servir(PERMALIEN, redirection(fmt::format("http://127.0.0.1:{}{}", serveur_->port(), RELEASE)));
       },
       "curl a échoué — curl: (1) Protocol \"http\" not supported or disabled in libcurl"},
      {"unpublished release", [&] { publier(bonne, "", release("v0.5.0", true, {lien_archive, lien_sommes})); },
       "la dernière release n'est pas encore publiée"},
      {"tag that is not a version",
       [&] { publier(bonne, "", release("release-0.5", false, {lien_archive, lien_sommes})); },
       "« release-0.5 » n'est pas un numéro de version"},
      {"release that is not JSON",
       [&] {
         publier(bonne);
         serveur_->servir(RELEASE, contenu("<html>maintenance</html>"));
       },
       "la release lue sur le serveur est illisible — expected value at line 1 column 1"},
      // A text download of unknown length is held to 1 MiB by what is read of it.
      {"SHA256SUMS over 1 MiB, length unknown",
       [&] {
         publier(bonne);
         serveur_->servir(CHEMIN_SOMMES, contenu(std::string(2 << 20, 'a'), false));
       },
       "curl a échoué — curl: (63) Maximum file size exceeded"},
      {"SHA256SUMS over 1 MiB, length announced",
       [&] {
         publier(bonne);
         serveur_->servir(CHEMIN_SOMMES, contenu(std::string((1 << 20) + 1, 'a')));
       },
       "curl a échoué — curl: (63) Maximum file size exceeded"},
      {"SHA256SUMS not UTF-8",
       [&] { publier(bonne, empreinte(bonne) + "  " + ARCHIVE + "\n\xff\n"); },
       "la release lue sur le serveur est illisible — invalid UTF-8 at byte 101"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    serveur_->oublier();
    if (c.kestri_a_cote)
      ecrire(programme_ / "kestri", ANCIEN_COURT, fs::perms(0755));
    else
      fs::remove(programme_ / "kestri");
    c.preparer();
    EXPECT_EQ(mettre_a_jour(), c.attendu);
    verifier_programme(ANCIEN, c.kestri_a_cote ? ANCIEN_COURT : "");
  }
}

// SHA256SUMS is read as sha256sum -c reads it: digits in upper case, a last line ended by a
// carriage return alone.
TEST_F(Installation, LesSommesSeLisentCommeSha256sumLesLit) {
  const std::string octets = archive({{"kestrani", NOUVEAU}});
  std::string majuscules = empreinte(octets);
  for (char& c : majuscules) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& sommes : {majuscules + "  " + ARCHIVE + "\n", empreinte(octets) + "  " + ARCHIVE + "\r"}) {
    SCOPED_TRACE(sommes);
    serveur_->oublier();
    publier(octets, sommes);
    EXPECT_EQ(mettre_a_jour(), "réussi");
    verifier_programme(NOUVEAU);
    ecrire(emplacement_.executable, ANCIEN, fs::perms(0755));
  }
}

// A release whose program cannot start here is never swapped in for the one that works: the new
// program is asked for its version first, without a display, and the status says what went wrong.
TEST_F(Installation, UnProgrammeQuiNeDemarrePasNEstPasInstalle) {
  // A display it must not get: a program that opened its window instead of answering would hang.
  const char* display = std::getenv("DISPLAY");
  const std::optional<std::string> display_avant = display ? std::optional<std::string>(display) : std::nullopt;
  setenv("DISPLAY", ":4242", 1);
  struct Cas {
    const char* nom;
    std::string programme;
    std::string raison;
  };
  const Cas cas[] = {
      {"an interpreter that does not exist", "#!/nulle/part/interprete\n", "No such file or directory"},
      {"an empty file", "", "Exec format error"},
      {"exits 1 at once", "#!/bin/sh\nexit 1\n", "exit code: 1"},
      {"opens its window instead of answering",
       "#!/bin/sh\nif [ -n \"$DISPLAY\" ]; then exec sleep 60; fi\necho 'Error: no display' >&2\nexit 1\n",
       "Error: no display"},
      {"never answers", "#!/bin/sh\nexec sleep 60\n", "pas de réponse en 1 seconde"},
      {"answers, then never ends", "#!/bin/sh\necho kestrani 0.5.0\nexec sleep 60\n",
       "elle a répondu, mais tournait encore après 1 seconde"},
      {"ends at once, what it started answering too late", "#!/bin/sh\n(sleep 60; echo kestrani 0.5.0) &\n",
       "elle s'est arrêtée sans répondre en laissant un processus en marche"},
      // Stopped by us for writing too much, which a crash of its own is not.
      {"writes without end", "#!/bin/sh\nexec yes kestrani 0.5.0\n",
       "elle a écrit plus de 4096 octets sur sa sortie et a été arrêtée"},
      {"crashes", "#!/bin/sh\nkill -SEGV $$\n", "signal: 11"},
      {"another version", "#!/bin/sh\necho kestrani 0.4.0\n",
       "l'archive contient la version 0.4.0, la release annonce la 0.5.0"},
      {"no version", "#!/bin/sh\necho bonjour\n", "« bonjour » n'est pas un numéro de version"},
  };
  LimitesDInstallation limites;
  limites.version = std::chrono::seconds(1);
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    serveur_->oublier();
    publier(archive({{"kestrani", c.programme}}));
    EXPECT_EQ(mettre_a_jour(limites), "la nouvelle version ne s'est pas lancée — kestrani : " + c.raison);
    verifier_programme(ANCIEN);
  }
  if (display_avant)
    setenv("DISPLAY", display_avant->c_str(), 1);
  else
    unsetenv("DISPLAY");
}

// A new program that answers its version and ends, but leaves a process holding its output, is
// judged on its answer: it is installed at once, and what it left is killed.
TEST_F(Installation, UnProgrammeQuiRepondEtLaisseUnProcessusEstJugeSurSaReponse) {
  const fs::path fichier_du_pid = dossier_ / "laisse";
  setenv("KESTRANI_ESSAI_LAISSE", fichier_du_pid.c_str(), 1);
  publier(archive({{"kestrani", "#!/bin/sh\necho kestrani 0.5.0\nsleep 40 &\necho $! > \"$KESTRANI_ESSAI_LAISSE\"\n"}}));
  const std::string fin = mettre_a_jour();
  unsetenv("KESTRANI_ESSAI_LAISSE");
  EXPECT_EQ(fin, "réussi");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dossier_de_mise_a_jour(emplacement_))));
  pid_t laisse = 0;
  std::ifstream(fichier_du_pid) >> laisse;
  ASSERT_GT(laisse, 0);
  EXPECT_TRUE(attendre_que([&] { return processus_termine(laisse); }, std::chrono::seconds(20)));
  ::kill(laisse, SIGKILL);
}

// Nothing the new program starts outlives its trial, even out of its process group: a program
// gone to another group that never answers is stopped at the deadline and the update ends with
// its failure; one that answers and leaves a process in a session of its own is installed, and
// that process is gone by then.
TEST_F(Installation, LEssaiNeLaisseRienDerriereLui) {
  const fs::path fichier_du_pid = dossier_ / "laisse";
  setenv("KESTRANI_ESSAI_LAISSE", fichier_du_pid.c_str(), 1);
  struct Cas {
    const char* nom;
    std::string programme;
    std::chrono::seconds delai;
    std::string issue;
    std::string installe;
  };
  const Cas cas[] = {
      {"gone to another group, silent",
       "#!/bin/sh\necho $$ > \"$KESTRANI_ESSAI_LAISSE\"\nexec perl -e 'setpgrp(0, getpgrp(getppid())); sleep 1000'\n",
       std::chrono::seconds(1), "la nouvelle version ne s'est pas lancée — kestrani : pas de réponse en 1 seconde",
       ANCIEN},
      {"answers, leaves a process in a session of its own",
       "#!/bin/sh\necho kestrani 0.5.0\nsetsid sleep 300 &\necho $! > \"$KESTRANI_ESSAI_LAISSE\"\n",
       DUREE_DE_LA_VERSION, "réussi", ""},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    LimitesDInstallation limites;
    limites.version = c.delai;
    ecrire(emplacement_.executable, ANCIEN, fs::perms(0755));
    fs::remove(fichier_du_pid);
    serveur_->oublier();
    publier(archive({{"kestrani", c.programme}}));
    EXPECT_EQ(mettre_a_jour(limites), c.issue);
    verifier_programme(c.installe.empty() ? c.programme : c.installe);
    pid_t laisse = 0;
    std::ifstream(fichier_du_pid) >> laisse;
    ASSERT_GT(laisse, 0);
    EXPECT_TRUE(processus_termine(laisse)) << "what the trial started still runs";
    ::kill(laisse, SIGKILL);
  }
  unsetenv("KESTRANI_ESSAI_LAISSE");
}

// A sparse file's map is read whole with its header, inside the one call of the reader that no
// check of ours can come before: an archive of a few kilobytes asks for hundreds of megabytes that
// way. Only the child that unpacks pays for it, stopped at its limits, and the status says so;
// the program itself holds none of it. The archives are written block by block, so that making
// them costs this process nothing either.
TEST_F(Installation, UneCarteDeFichierCreuxDemesureeNeCouteRienAuProgramme) {
  const fs::path tar = dossier_ / "bombe.tar";
  // 2^22 pieces of "1\n0\n": a map of 16 MiB, 192 MiB once read.
  const auto creux_1_0 = [&] {
    constexpr std::size_t MORCEAUX = 1 << 22;
    const std::string compte = std::to_string(MORCEAUX) + "\n";
    const std::size_t taille = compte.size() + 4 * MORCEAUX;
    std::string paquet;
    for (int i = 0; i < 16384; ++i) paquet += "1\n0\n";
    std::ofstream f(tar, std::ios::binary);
    f << entetes_creux_1_0(RACINE + "/kestrani", 1, taille + bourrage(taille).size()) << compte;
    for (std::size_t i = 0; i < MORCEAUX / 16384; ++i) f << paquet;
    f << bourrage(taille) << std::string(1024, '\0');
    f.close();
    return compresser(tar);
  };
  // Extension blocks of 21 pieces each for 64 MiB: 2.75 million pieces, 128 MiB once read.
  const auto gnu_ancien = [&] {
    constexpr std::size_t BLOCS = 1 << 17;
    const Morceaux vides(21, {0, 0});
    const std::string bloc = bloc_gnu_creux(vides, true);
    std::ofstream f(tar, std::ios::binary);
    f << entete_gnu_creux(RACINE + "/kestrani", 0, 0, vides, true);
    for (std::size_t i = 0; i + 1 < BLOCS; ++i) f << bloc;
    f << bloc_gnu_creux(vides, false) << std::string(1024, '\0');
    f.close();
    return compresser(tar);
  };
  struct Cas {
    const char* nom;
    std::string archive;
    std::chrono::milliseconds duree;
    std::string attendu;
  };
  const std::string memoire =
      "l'archive est refusée, la déballer prend plus de 64 Mo de mémoire : rien n'est installé";
  const std::string creux = creux_1_0();
  const Cas cas[] = {
      {"a GNU sparse 1.0 map", creux, DUREE_DEBALLAGE, memoire},
      {"old GNU sparse extension blocks", gnu_ancien(), DUREE_DEBALLAGE, memoire},
      {"no time to read the map", creux, std::chrono::milliseconds(1),
       "l'archive est refusée, la déballer prend trop de temps : rien n'est installé"},
  };
  LimitesDInstallation limites;
  limites.deballage.memoire = 64 << 20;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    serveur_->oublier();
    publier(c.archive);
    limites.deballage.duree = c.duree;
    const std::uint64_t avant = pic_de_memoire(RUSAGE_SELF);
    EXPECT_EQ(mettre_a_jour(limites), c.attendu);
    verifier_programme(ANCIEN);
    // This process held nothing of the map; the child that read it (a copy of this process) no
    // more than its limit beyond that.
    EXPECT_LT(pic_de_memoire(RUSAGE_SELF), avant + limites.deballage.memoire / 2);
    EXPECT_LT(pic_de_memoire(RUSAGE_CHILDREN), avant + limites.deballage.memoire + (16 << 20));
  }
}

// The server decides what it sends: a download is stopped at its limit whether or not it announced
// its length, and an archive is unpacked only when its listing holds nothing but files and folders
// within the limits. The program stays as it was, the staging folder goes.
TEST_F(Installation, LesLimitesTiennentQuoiQueLeServeurEnvoie) {
  const std::string bonne = archive({{"kestrani", NOUVEAU}, {"LISEZMOI", std::string(1 << 20, 'l')}});
  struct Cas {
    const char* nom;
    std::function<void()> preparer;
    LimitesDInstallation limites;
    std::string attendu;
  };
  const LimitesDInstallation un_mio{1 << 20, {1 << 20, 100}};
  const std::string trop_gros = "curl a échoué — curl: (63) Maximum file size exceeded";
  const std::string rien = " : rien n'est installé";
  const Cas cas[] = {
      {"endless body",
       [&] {
         publier(bonne);
         Reponse r = contenu(std::string(65536, 'x'));
         r.sans_fin = true;
         serveur_->servir(CHEMIN_ARCHIVE, r);
       },
       un_mio, trop_gros},
      {"announced length over the limit",
       [&] {
         publier(bonne);
         serveur_->servir(CHEMIN_ARCHIVE, contenu(std::string((1 << 20) + 1, 'x')));
       },
       un_mio, trop_gros},
      {"unannounced length one byte over the limit",
       [&] {
         publier(bonne);
         serveur_->servir(CHEMIN_ARCHIVE, contenu(std::string((1 << 20) + 1, 'x'), false));
       },
       un_mio, trop_gros},
      {"archive exactly at its limit", [&] { publier(bonne); }, {bonne.size(), 1 << 21, 3}, "réussi"},
      {"files over the unpacked limit", [&] { publier(bonne); }, un_mio,
       "l'archive occupe plus de 1 Mo une fois décompressée" + rien},
      {"the archive and its files together over the unpacked limit",
       [&] {
         // Bytes that do not compress: the archive takes as much room as its files.
         std::mt19937 alea(7);
         std::string bruit(600 << 10, '\0');
         for (char& c : bruit) c = static_cast<char>(alea());
         publier(archive({{"kestrani", NOUVEAU}, {"bruit", bruit}}));
       },
       un_mio, "l'archive occupe plus de 1 Mo une fois décompressée" + rien},
      {"more entries than allowed", [&] { publier(bonne); }, {1 << 20, 1 << 21, 2},
       "l'archive contient plus de 2 fichiers et dossiers" + rien},
      {"a named pipe",
       [&] { publier(archive({{"kestrani", NOUVEAU}, {"tube", "", Membre::Genre::Tube}})); },
       {},
       "l'archive contient " + RACINE + "/tube, qui n'est ni un fichier ni un dossier" + rien},
      {"a hard link",
       [&] { publier(archive({{"kestrani", NOUVEAU}, {"copie", "kestrani", Membre::Genre::LienDur}})); },
       {},
       "l'archive contient " + RACINE + "/copie link to " + RACINE + "/kestrani, qui n'est ni un fichier ni un dossier" +
           rien},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    serveur_->oublier();
    c.preparer();
    EXPECT_EQ(mettre_a_jour(c.limites), c.attendu);
    verifier_programme(c.attendu == "réussi" ? NOUVEAU : ANCIEN);
    ecrire(emplacement_.executable, ANCIEN, fs::perms(0755));
  }
}

// Links are taken as they are: brackets and braces in them are no patterns that curl would expand
// into one request per value.
TEST_F(Installation, LesLiensSontPrisTelsQuels) {
  const std::string octets = archive({{"kestrani", NOUVEAU}});
  const std::string chemin_archive = "/uploads/g[1-3]/" + ARCHIVE;
  const std::string chemin_sommes = "/uploads/{a,b,c}/SHA256SUMS";
  publier(octets, empreinte(octets) + "  " + ARCHIVE + "\n",
          fmt::format(R"({{"tag_name": "v0.5.0", "assets": {{"links": [{{"url": "{}{}"}}, {{"url": "{}{}"}}]}}}})",
                      serveur_->origine(), chemin_archive.substr(1), serveur_->origine(), chemin_sommes.substr(1)));
  serveur_->servir(chemin_archive, contenu(octets));
  serveur_->servir(chemin_sommes, contenu(empreinte(octets) + "  " + ARCHIVE + "\n"));
  EXPECT_EQ(mettre_a_jour(), "réussi");
  verifier_programme(NOUVEAU);
  EXPECT_EQ(serveur_->demandes(), (std::vector<std::string>{PERMALIEN, RELEASE, chemin_archive, chemin_sommes}));
}

// All of an install's downloads share one deadline: a server that sends each file slowly, each
// within the time one transfer may take but not both, is stopped all the same.
TEST_F(Installation, LesTelechargementsOntUneSeuleEcheance) {
  const std::string octets = archive({{"kestrani", NOUVEAU}});
  const std::string sommes = empreinte(octets) + "  " + ARCHIVE + "\n";
  const auto lentement = [](const std::string& corps, std::chrono::milliseconds pause) {
    Reponse r = contenu(corps);
    r.morceau = corps.size() / 8 + 1;
    r.pause = pause;
    return r;
  };
  struct Cas {
    const char* nom;
    std::chrono::milliseconds pause_des_sommes;  // none: served at once
    std::chrono::milliseconds echeance;
  };
  // The archive takes 1.6 s, in eight pieces; the slow sums 3.2 s.
  for (const Cas& c : {Cas{"the archive alone past the deadline", std::chrono::milliseconds(0), std::chrono::milliseconds(1000)},
                       Cas{"each within the deadline, together past it", std::chrono::milliseconds(400), std::chrono::milliseconds(4000)}}) {
    SCOPED_TRACE(c.nom);
    serveur_->oublier();
    publier(octets);
    serveur_->servir(CHEMIN_ARCHIVE, lentement(octets, std::chrono::milliseconds(200)));
    if (c.pause_des_sommes.count()) serveur_->servir(CHEMIN_SOMMES, lentement(sommes, c.pause_des_sommes));
    LimitesDInstallation limites;
    limites.telechargements = c.echeance;
    const std::string fin = mettre_a_jour(limites);
    EXPECT_TRUE(fin.starts_with("curl a échoué — curl: (28) Operation timed out")) << fin;
    // Past the deadline together: the archive came whole, within it, before the sums were asked.
    const std::vector<std::string> demandes = serveur_->demandes();
    const bool sommes_demandees = std::find(demandes.begin(), demandes.end(), CHEMIN_SOMMES) != demandes.end();
    EXPECT_EQ(sommes_demandees, c.pause_des_sommes.count() != 0);
    verifier_programme(ANCIEN);
  }
}

// A file over the limit is refused on its header, before any of its bytes is written; the limit
// counts what the file takes on disk, its inode included (one block), and the archive's own room.
TEST_F(Installation, LExtractionSArreteALaLimite) {
  const fs::path source = dossier_ / "source";
  fs::create_directories(source);
  ecrire(source / "zeros", "");
  fs::resize_file(source / "zeros", 64 << 20);
  const fs::path tarball = dossier_ / "zeros.tar.gz";
  executer("/usr/bin/tar", {"-c", "-z", "-f", tarball.string(), "-C", source.string(), "zeros"});
  const fs::path cible = dossier_ / "nouvelle";
  // The archive stays on the same disk while it is unpacked: its own blocks count too.
  struct stat etat {};
  ASSERT_EQ(::stat(tarball.c_str(), &etat), 0);
  const std::uintmax_t exacte = (std::uintmax_t{64} << 20) + 4096 + static_cast<std::uintmax_t>(etat.st_blocks) * 512;
  for (const std::uintmax_t limite : {std::uintmax_t{1} << 20, exacte - 1}) {
    SCOPED_TRACE(limite);
    fs::create_directories(cible);
    EXPECT_EQ(issue(extraire(tarball, cible, {limite, 1})),
              fmt::format("l'archive occupe plus de {} Mo une fois décompressée : rien n'est installé", limite >> 20));
    EXPECT_FALSE(fs::exists(cible / "zeros"));
    fs::remove_all(cible);
  }
  // The same archive within its limit unpacks whole.
  fs::create_directories(cible);
  EXPECT_EQ(issue(extraire(tarball, cible, {exacte, 1})), "réussi");
  EXPECT_EQ(fs::file_size(cible / "zeros"), std::uintmax_t{64} << 20);
}

// Archives made to deceive a listing, fill a disk or write outside their folder are stopped at the
// first member that breaks a rule, before any byte of it is written: what it hides is never
// unpacked, and what came before it holds nothing but files and folders.
TEST_F(Installation, UneArchiveHostileEstArreteeAvantDEcrire) {
  const std::string& r = RACINE;
  const fs::path cible = dossier_ / "nouvelle";
  const std::string kestrani = membre_tar(r + "/kestrani", '0', NOUVEAU, "", 0755);
  // Behind a file named like a folder: tar reads its bytes as these members.
  const std::string cache = membre_tar(r + "/lien", '2', "", "/etc") + membre_tar(r + "/tube", '6') +
                            membre_tar(r + "/dur", '1', "", r + "/kestrani") +
                            membre_tar(r + "/gros", '0', std::string(4096, 'x'));
  std::string minuscules;
  for (int i = 0; i < 300; ++i) minuscules += membre_tar(fmt::format("{}/petit-{}", r, i), '0', "x");
  std::string profond = r;
  for (int i = 0; i < 40; ++i) profond += "/d";
  const std::string rien = " : rien n'est installé";
  const std::string ni_l_un_ni_l_autre = ", qui n'est ni un fichier ni un dossier" + rien;
  const std::string hors_chemin = ", dont le chemin n'est pas admis" + rien;
  // A byte of the name changed after the checksum was made.
  std::string abime = membre_tar(r + "/abime", '0', "x");
  abime[0] = 'K';
  struct Cas {
    const char* nom;
    std::string membres;
    LimitesDeDeballage limites;
    std::string attendu;
  };
  const Cas cas[] = {
      {"a file named like a folder, hiding a link, a FIFO, a hard link and a file",
       kestrani + membre_tar(r + "/cache/", '0', cache), {}, "l'archive contient " + r + "/cache/" + ni_l_un_ni_l_autre},
      {"a link", kestrani + membre_tar(r + "/lien", '2', "", "/etc"), {},
       "l'archive contient " + r + "/lien -> /etc" + ni_l_un_ni_l_autre},
      {"a hard link", kestrani + membre_tar(r + "/dur", '1', "", r + "/kestrani"), {},
       "l'archive contient " + r + "/dur link to " + r + "/kestrani" + ni_l_un_ni_l_autre},
      {"a FIFO", kestrani + membre_tar(r + "/tube", '6'), {}, "l'archive contient " + r + "/tube" + ni_l_un_ni_l_autre},
      {"a device", kestrani + membre_tar(r + "/console", '3'), {},
       "l'archive contient " + r + "/console" + ni_l_un_ni_l_autre},
      {"an absolute path", kestrani + membre_tar("/tmp/kestrani-evasion", '0', "x"), {},
       "l'archive contient /tmp/kestrani-evasion" + hors_chemin},
      {"a path through ..", kestrani + membre_tar(r + "/../../evasion", '0', "x"), {},
       "l'archive contient " + r + "/../../evasion" + hors_chemin},
      {"a path 41 folders deep", kestrani + membre_tar(profond + "/f", '0', "x"), {},
       "l'archive contient " + profond + "/f" + hors_chemin},
      // The top folder, then a, b, c made for the file's path: the fifth entry is one too many.
      {"folders made for a path count", membre_tar(r + "/a/b/c/f", '0', "x"), {1 << 20, 4},
       "l'archive contient plus de 4 fichiers et dossiers" + rien},
      // 300 bytes, but 300 inodes and 300 blocks.
      {"one-byte files cost a block and an inode each", kestrani + minuscules, {1 << 20, 10000},
       "l'archive occupe plus de 1 Mo une fois décompressée" + rien},
      {"the same file twice", kestrani + membre_tar(r + "/kestrani", '0', "autre"), {},
       (cible / r / "kestrani").string() + " : File exists"},
      // One byte at the end of 4 KiB, the rest a hole.
      {"a GNU sparse 1.0 file",
       kestrani + entetes_creux_1_0(r + "/creux", 4096, 513) + "1\n4095\n1\n" + bourrage(9) + "x" + bourrage(513), {},
       "l'archive contient " + r + "/creux, un fichier creux" + rien},
      {"an old GNU sparse file",
       kestrani + entete_gnu_creux(r + "/creux", 1, 4096, {{4095, 1}}, false) + "x" + bourrage(1), {},
       "l'archive contient " + r + "/creux, un fichier creux" + rien},
      {"a header whose checksum is wrong", kestrani + abime, {},
       "l'archive hostile.tar.gz est illisible — Damaged tar archive"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    fs::create_directories(cible);
    const fs::path tarball = dossier_ / "hostile.tar.gz";
    ecrire(tarball, tar_gz(c.membres, dossier_));
    EXPECT_EQ(issue(extraire(tarball, cible, c.limites)), c.attendu);
    std::size_t fichiers = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(cible)) {
      const fs::file_status s = e.symlink_status();
      EXPECT_TRUE(fs::is_directory(s) || (fs::is_regular_file(s) && e.hard_link_count() == 1)) << e.path();
      fichiers += fs::is_regular_file(s);
    }
    for (const char* cache_ : {"lien", "tube", "dur", "gros", "console", "creux", "abime"})
      EXPECT_FALSE(fs::exists(fs::symlink_status(cible / r / cache_))) << cache_;
    EXPECT_FALSE(fs::exists(dossier_ / "evasion"));
    EXPECT_FALSE(fs::exists("/tmp/kestrani-evasion"));
    // Within 1 MiB, 8 KiB a file: the first 127 or so of the one-byte files, not all 300.
    EXPECT_LE(fichiers, 128u);
    fs::remove_all(cible);
  }

  // A name from the archive is quoted cut, whatever its length.
  fs::create_directories(cible);
  const std::string long_nom = r + "/" + std::string(3000, 'n');
  ecrire(dossier_ / "long.tar.gz", tar_gz(membre_tar(long_nom, '6'), dossier_));
  const std::string refus = issue(extraire(dossier_ / "long.tar.gz", cible));
  EXPECT_TRUE(refus.starts_with("l'archive contient " + r + "/nnn")) << refus;
  EXPECT_NE(refus.find("nnn…, qui n'est ni un fichier ni un dossier"), std::string::npos) << refus;
  EXPECT_LT(refus.size(), 300u);

  // Through the whole install: the program stays as it was, nothing is left.
  publier(tar_gz(kestrani + membre_tar(r + "/cache/", '0', cache), dossier_));
  EXPECT_EQ(mettre_a_jour(), "l'archive contient " + r + "/cache/" + ni_l_un_ni_l_autre);
  verifier_programme(ANCIEN);
}

// What is unpacked is the user's own and stays removable: no folder without its owner's write
// bit, no set-user-ID bit, nothing writable by others, whatever modes the archive gives. Folders
// the archive does not list are made, and "./" before a name changes nothing.
TEST_F(Installation, CeQuiEstDeballeResteAuProprietaire) {
  const std::string& r = RACINE;
  const mode_t masque = ::umask(022);
  const std::string membres =
      membre_tar("./", '5', "", "", 0755) + membre_tar("./" + r + "/", '5', "", "", 0555) +
      membre_tar("./" + r + "/kestrani", '0', NOUVEAU, "", 06777) +
      membre_tar("./" + r + "/lecture-seule/", '5', "", "", 0500) +
      membre_tar("./" + r + "/lecture-seule/f", '0', "f", "", 0444) +
      membre_tar("./" + r + "/sous/dossier/non-liste", '0', "n", "", 0600);
  ecrire(dossier_ / "modes.tar.gz", tar_gz(membres, dossier_));
  const fs::path cible = dossier_ / "nouvelle";
  fs::create_directories(cible);
  EXPECT_EQ(issue(extraire(dossier_ / "modes.tar.gz", cible)), "réussi");
  ::umask(masque);
  const std::pair<const char*, unsigned> attendus[] = {
      {"", 0755}, {"kestrani", 0755}, {"lecture-seule", 0700}, {"lecture-seule/f", 0644},
      {"sous", 0755}, {"sous/dossier", 0755}, {"sous/dossier/non-liste", 0600}};
  for (const auto& [nom, mode] : attendus) {
    SCOPED_TRACE(nom);
    struct stat etat {};
    ASSERT_EQ(::lstat((cible / r / nom).c_str(), &etat), 0);
    EXPECT_EQ(etat.st_mode & 07777, mode);
  }
  EXPECT_EQ(lire(cible / r / "kestrani"), NOUVEAU);
  EXPECT_EQ(lire(cible / r / "sous" / "dossier" / "non-liste"), "n");
}

// Another running copy holds the install's lock: its staging folder stays as it is, at start-up
// as during an install. An install waits for it, saying so; past the wait's bound it says that the
// other copy is still installing, with nothing fetched; when the other copy lets go without this
// version in place, this copy installs it.
TEST_F(Installation, UneAutreCopieInstalleDeja) {
  publier(archive({{"kestrani", NOUVEAU}}));
  const int autre = ::open(verrou_de_mise_a_jour(emplacement_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(::flock(autre, LOCK_EX), 0);
  ecrire(dossier_de_mise_a_jour(emplacement_) / "nouvelle" / "a-elle", "x");
  EXPECT_EQ(nettoyer_au_demarrage(emplacement_), RemiseEnPlace::Aucune);
  EXPECT_TRUE(fs::exists(dossier_de_mise_a_jour(emplacement_) / "nouvelle" / "a-elle"));

  LimitesDInstallation courtes;
  courtes.autre_copie = std::chrono::milliseconds(300);
  std::vector<bool> suivi;
  EXPECT_EQ(mettre_a_jour(courtes, [&](bool attente) { suivi.push_back(attente); }),
            "une autre copie de Kestrani installe encore la mise à jour");
  EXPECT_EQ(suivi, std::vector<bool>{true});
  EXPECT_TRUE(fs::exists(dossier_de_mise_a_jour(emplacement_) / "nouvelle" / "a-elle"));
  EXPECT_EQ(lire(emplacement_.executable), ANCIEN);
  EXPECT_EQ(serveur_->demandes(), (std::vector<std::string>{PERMALIEN, RELEASE}));  // nothing else fetched

  suivi.clear();
  std::promise<void> en_attente;
  std::future<std::string> fin = std::async(std::launch::async, [&] {
    return mettre_a_jour({}, [&](bool attente) {
      suivi.push_back(attente);
      if (attente) en_attente.set_value();
    });
  });
  ASSERT_EQ(en_attente.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ::close(autre);
  EXPECT_EQ(fin.get(), "réussi");
  EXPECT_EQ(suivi, (std::vector<bool>{true, false}));
  verifier_programme(NOUVEAU);
}

// A check that finds a release no newer than the copy while another running copy installs: the
// status says that copy installs, never "up to date", and the installed programs are asked once it
// has ended. Its swap, cut, left "kestri" at the version before: that is what the check then says.
TEST_F(Installation, UnControlePendantLInstallationDUneAutreCopieAttendSaFin) {
  const InstantMural t{std::chrono::seconds(1741010700)};
  publier(archive({{"kestrani", NOUVEAU}, {"kestri", NOUVEAU_COURT}}));
  ecrire(emplacement_.executable, NOUVEAU, fs::perms(0755));
  ecrire(programme_ / "kestri", NOUVEAU_COURT, fs::perms(0755));
  InstallateurSysteme installateur(emplacement_);
  const auto info = chercher_version(installateur, url());
  ASSERT_TRUE(info.has_value()) << info.error();

  std::mutex verrou;
  std::vector<StatutMiseAJour> statuts;
  std::shared_ptr<EtatPartageMiseAJour> etat;
  etat = creer_etat_mise_a_jour(
      [&] {
        std::lock_guard l(verrou);
        statuts.push_back(etat_mise_a_jour(*etat));
      },
      t);
  etat->url_des_versions = url();
  etat->installation = emplacement_;
  etat->version_installee = {0, 5, 0};
  std::future<void> controle;
  {
    // The other copy, at work until it lets its lock go.
    const plateforme::Descripteur autre(
        ::open(verrou_de_mise_a_jour(emplacement_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_EQ(::flock(autre.get(), LOCK_EX), 0);
    controle = std::async(std::launch::async, [&] {
      verifier(*etat, coeur::ModeDeMiseAJour::proposee, installateur, [&] { return t; });
    });
    EXPECT_TRUE(attendre_que([&] {
      return etat_mise_a_jour(*etat) == StatutMiseAJour(StatutMiseAJour::Installation{{0, 5, 0}, true});
    })) << testing::PrintToString(statuts.size());
    ecrire(programme_ / "kestri", ANCIEN_COURT, fs::perms(0755));
  }
  ASSERT_EQ(controle.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(etat_mise_a_jour(*etat),
            StatutMiseAJour(StatutMiseAJour::Echec{
                "les programmes de Kestrani répondent des versions différentes — kestrani : 0.5.0, kestri : 0.4.0. "
                "Installe à nouveau la mise à jour, ou Kestrani à la main",
                *info, t}));
  std::lock_guard l(verrou);
  EXPECT_TRUE(std::none_of(statuts.begin(), statuts.end(),
                           [](const StatutMiseAJour& s) { return std::holds_alternative<StatutMiseAJour::AJour>(s); }));
}

// A check is a mere look: it makes no lock file where there is none, and keeps no lock while the
// installed programs answer, so that another copy's install meanwhile never waits for it. Here
// "kestri" itself tries the lock as it answers.
TEST_F(Installation, UnControleNeCreeNiNeGardeLeVerrou) {
  const fs::path verrou = verrou_de_mise_a_jour(emplacement_);
  ecrire(programme_ / "kestri",
         "#!/bin/sh\n# kestri\nif [ -e .kestrani-mise-a-jour.verrou ] && ! flock -n .kestrani-mise-a-jour.verrou "
         "true; then echo held; else echo kestrani 0.4.0; fi\n",
         fs::perms(0755));
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "a lock file there" : "no lock file");
    if (present) ecrire(verrou, "");
    EXPECT_EQ(reponses_des_programmes(InstallateurSysteme(emplacement_).versions_installees({}).value()),
              "kestrani : 0.4.0, kestri : 0.4.0");
    EXPECT_EQ(fs::exists(verrou), present);
  }
}

// Two copies of one installation install the same release at once: one installs it, the other
// waits for it, then finds the version in place and has it installed too, without downloading it
// again or saying anything of the lock.
TEST_F(Installation, DeuxInstallationsDuMemeDossierALaFois) {
  const std::string octets = archive({{"kestrani", NOUVEAU}});
  publier(octets);
  InstallateurSysteme installateur(emplacement_);
  const auto info = chercher_version(installateur, url());
  ASSERT_TRUE(info.has_value()) << info.error();
  // The first copy's download is held until the second one waits.
  std::promise<void> premiere_telecharge, seconde_attend;
  std::once_flag une_fois;
  std::shared_future<void> attente = seconde_attend.get_future().share();
  Reponse archive_retenue = contenu(octets);
  archive_retenue.avant_le_corps = [&] {
    std::call_once(une_fois, [&] { premiere_telecharge.set_value(); });
    attente.wait_for(std::chrono::seconds(20));
  };
  serveur_->servir(CHEMIN_ARCHIVE, archive_retenue);
  serveur_->oublier_demandes();

  std::vector<bool> suivi_premiere, suivi_seconde;
  std::future<std::string> premiere = std::async(std::launch::async, [&] {
    return issue(installer_version(emplacement_, *info, {}, [&](bool a) { suivi_premiere.push_back(a); }));
  });
  ASSERT_EQ(premiere_telecharge.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  std::future<std::string> seconde = std::async(std::launch::async, [&] {
    return issue(installer_version(emplacement_, *info, {}, [&](bool a) {
      suivi_seconde.push_back(a);
      if (a) seconde_attend.set_value();
    }));
  });
  EXPECT_EQ(premiere.get(), "réussi");
  EXPECT_EQ(seconde.get(), "réussi");
  EXPECT_TRUE(suivi_premiere.empty());
  EXPECT_EQ(suivi_seconde, std::vector<bool>{true});
  EXPECT_EQ(serveur_->demandes(), (std::vector<std::string>{CHEMIN_ARCHIVE, CHEMIN_SOMMES}));
  verifier_programme(NOUVEAU);
}

// A copy that waited for another one's install says "installed" only of what is: the other copy,
// killed after any step of its swap, leaves a record that this copy undoes first, saying so; only a
// swap that ended, every installed program answering the release's version, is this copy's
// install too. And a newer version that the other copy installed is never replaced by the older
// one on offer here. Nothing is downloaded meanwhile.
TEST_F(Installation, UneCopieQuiAttendNeDitInstalleQueCeQuiLEst) {
  const fs::path kestri = programme_ / "kestri";
  const fs::path preparation = dossier_de_mise_a_jour(emplacement_);
  const fs::path nouvelle = preparation / "nouvelle" / RACINE;
  const std::pair anciens(ANCIEN, ANCIEN_COURT), nouveaux(NOUVEAU, NOUVEAU_COURT);
  const std::pair plus_recents(std::string("#!/bin/sh\necho kestrani 0.5.1\n"),
                               std::string("#!/bin/sh\n# kestri\necho kestrani 0.5.1\n"));
  publier(archive({{"kestrani", NOUVEAU}, {"kestri", NOUVEAU_COURT}}));
  InstallateurSysteme installateur(emplacement_);
  const auto info = chercher_version(installateur, url());
  ASSERT_TRUE(info.has_value()) << info.error();
  const auto lire_l_installe = [&] { return std::pair(lire(emplacement_.executable), lire(kestri)); };

  // The other copy, in a child: it takes the lock, waits until this copy waits for it, then swaps
  // in `par` and is killed after step `arret` (never when 0). `releve_laisse` tells whether its
  // swap's record was left.
  const auto installer_pendant_l_autre = [&](const std::pair<std::string, std::string>& par, int arret,
                                             bool& releve_laisse, int& statut) {
    fs::remove_all(preparation);
    ecrire(nouvelle / "kestrani", par.first, fs::perms(0755));
    ecrire(nouvelle / "kestri", par.second, fs::perms(0755));
    int pret[2], feu[2], releve[2];
    if (::pipe2(pret, O_CLOEXEC) != 0 || ::pipe2(feu, O_CLOEXEC) != 0 || ::pipe2(releve, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    const pid_t autre = ::fork();
    if (autre == 0) {
      for (const int fd : {pret[0], feu[1], releve[0]}) ::close(fd);
      char c = 'p';
      const int verrou = ::open(verrou_de_mise_a_jour(emplacement_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (verrou < 0 || ::flock(verrou, LOCK_EX) != 0 || ::write(pret[1], &c, 1) != 1 || ::read(feu[0], &c, 1) != 1)
        ::_exit(3);
      const fs::path ancienne = preparation / "ancienne";
      const auto dire = [&] {
        const char laisse = fs::exists(ancienne / "remplacement-en-cours") ? '1' : '0';
        (void)!::write(releve[1], &laisse, 1);
      };
      int etapes = 0;
      const std::vector<Remplacement> paires{{"kestrani", "kestrani"}, {"kestri", "kestri"}};
      const auto fait = remplacer(programme_, nouvelle, paires, preparation, [&] {
        if (++etapes != arret) return;
        dire();
        ::raise(SIGKILL);
      });
      dire();
      ::_exit(fait ? 0 : 1);
    }
    for (const int fd : {pret[1], feu[0], releve[1]}) ::close(fd);
    char c = 0;
    EXPECT_EQ(::read(pret[0], &c, 1), 1) << "the other copy never took the lock";
    std::future<tl::expected<Version, std::string>> ici = std::async(std::launch::async, [&] {
      return installer_version(emplacement_, *info, {}, [&](bool attente) {
        if (attente) (void)!::write(feu[1], "g", 1);
      });
    });
    const auto fin = ici.get();
    ::close(feu[1]);
    EXPECT_EQ(::read(releve[0], &c, 1), 1);
    releve_laisse = c == '1';
    ::waitpid(autre, &statut, 0);
    for (const int fd : {pret[0], releve[0]}) ::close(fd);
    return fin ? afficher_version(*fin) + " installée" : fin.error();
  };

  serveur_->oublier_demandes();
  int interruptions = 0;
  for (int arret = 1;; ++arret) {
    SCOPED_TRACE(testing::Message() << "the other copy killed after step " << arret);
    ecrire(emplacement_.executable, ANCIEN, fs::perms(0755));
    ecrire(kestri, ANCIEN_COURT, fs::perms(0755));
    bool releve_laisse = false;
    int statut = 0;
    const auto issue = installer_pendant_l_autre(nouveaux, arret, releve_laisse, statut);
    if (releve_laisse) {
      EXPECT_EQ(issue, "la dernière mise à jour s'est arrêtée avant la fin et a été défaite : rien n'est installé");
      EXPECT_EQ(lire_l_installe(), anciens);
    } else {
      EXPECT_EQ(issue, "0.5.0 installée");
      EXPECT_EQ(lire_l_installe(), nouveaux);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(preparation)));
    if (WIFEXITED(statut)) {
      EXPECT_EQ(WEXITSTATUS(statut), 0);
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(statut) && WTERMSIG(statut) == SIGKILL) << statut;
    ++interruptions;
  }
  EXPECT_GE(interruptions, 8);

  // The other copy installed 0.5.1: it stays, and is this copy's outcome.
  ecrire(emplacement_.executable, ANCIEN, fs::perms(0755));
  ecrire(kestri, ANCIEN_COURT, fs::perms(0755));
  bool releve_laisse = true;
  int statut = 0;
  EXPECT_EQ(installer_pendant_l_autre(plus_recents, 0, releve_laisse, statut), "0.5.1 installée");
  EXPECT_FALSE(releve_laisse);
  EXPECT_EQ(lire_l_installe(), plus_recents);
  EXPECT_TRUE(serveur_->demandes().empty());
}

// A newer version in place is never replaced by an older release: when every installed program
// answers it, it is the install's outcome; when only one does, the install is refused. Nothing is
// downloaded either way.
TEST_F(Installation, UneVersionPlusRecenteNEstJamaisRemplacee) {
  const std::string plus_recent = "#!/bin/sh\necho kestrani 0.5.1\n";
  publier(archive({{"kestrani", NOUVEAU}, {"kestri", NOUVEAU_COURT}}));
  struct Cas {
    const char* nom;
    std::string court;  // "kestri" beside the newer program
    std::string issue;
  };
  const Cas cas[] = {
      {"every program answers it", "#!/bin/sh\n# kestri\necho kestrani 0.5.1\n", "0.5.1 installée"},
      {"one program answers it", ANCIEN_COURT, "la version 0.5.1 est déjà installée, plus récente que la 0.5.0"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ecrire(emplacement_.executable, plus_recent, fs::perms(0755));
    ecrire(programme_ / "kestri", c.court, fs::perms(0755));
    InstallateurSysteme installateur(emplacement_);
    auto info = chercher_version(installateur, url());
    ASSERT_TRUE(info.has_value()) << info.error();
    serveur_->oublier_demandes();
    const auto fin = installateur.installer_version(*info, {});
    EXPECT_EQ(fin ? afficher_version(*fin) + " installée" : fin.error(), c.issue);
    verifier_programme(plus_recent, c.court);
    EXPECT_TRUE(serveur_->demandes().empty());
  }
}

// A swap whose programs could not be put back (its record names a file inside the folder that
// stands at "kestri") stays whole, and the next install stages beside it. Once that install
// succeeded, the old record is obsolete: its programs are never put back over the new ones, and
// its folder goes.
TEST_F(Installation, UnVieuxRemplacementNeRevientPasSurUneInstallationReussie) {
  const fs::path ancienne = dossier_de_mise_a_jour(emplacement_) / "ancienne";
  const fs::path kestri = programme_ / "kestri";
  ecrire(ancienne / "remplacement-en-cours", std::string("kestri/dedans\0kestrani\0", 23));
  ecrire(ancienne / "ancienne-0", ANCIEN_COURT);
  ecrire(ancienne / "ancienne-1", "#!/bin/sh\necho kestrani 0.3.0\n");
  fs::create_directories(kestri / "dedans");
  // The folder in the way goes while the new version downloads.
  const std::string octets = archive({{"kestrani", NOUVEAU}});
  publier(octets);
  Reponse archive_retenue = contenu(octets);
  archive_retenue.avant_le_corps = [&] { fs::remove_all(kestri); };
  serveur_->servir(CHEMIN_ARCHIVE, archive_retenue);
  EXPECT_EQ(mettre_a_jour(), "réussi");
  verifier_programme(NOUVEAU);
  std::vector<std::string> beside;
  for (const fs::directory_entry& e : fs::directory_iterator(programme_)) beside.push_back(e.path().filename());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{".kestrani-mise-a-jour.verrou", "kestrani"}));
}

// An earlier install's staging folder holding something that cannot be removed (here a mount
// point, which not even root removes) is reported and left; the install stages beside it.
TEST_F(Installation, UnResteQuiNePartPasNeBloquePasLaMiseAJour) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  publier(archive({{"kestrani", NOUVEAU}}));
  const fs::path preparation = dossier_de_mise_a_jour(emplacement_);
  const fs::path monte = preparation / "nouvelle" / "monte";
  fs::create_directories(monte);
  if (::mount("tmpfs", monte.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4k") != 0) GTEST_SKIP() << "no mount here";
  EXPECT_EQ(mettre_a_jour(), "réussi");
  EXPECT_EQ(lire(emplacement_.executable), NOUVEAU);
  EXPECT_EQ(nettoyer_dossier_de_mise_a_jour(emplacement_), monte.string() + " : Device or resource busy");
  // The folder staged in went at the end of the install; the leftover alone stays.
  std::vector<std::string> beside;
  for (const fs::directory_entry& e : fs::directory_iterator(programme_)) beside.push_back(e.path().filename());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{".kestrani-mise-a-jour", ".kestrani-mise-a-jour.verrou", "kestrani"}));
  ::umount2(monte.c_str(), MNT_DETACH);
  nettoyer_au_demarrage(emplacement_);
  EXPECT_FALSE(fs::exists(preparation));
}

TEST_F(Installation, DossierDuProgrammeInutilisable) {
  publier(archive({{"kestrani", NOUVEAU}}));
  const auto illisible = [](const fs::path& dossier, const std::string& raison) {
    return "Kestrani ne peut pas lire le dossier " + dossier.string() + " — " + raison +
           ". Installe la nouvelle version à la main, ou range Kestrani dans un dossier que tu lis et où tu écris";
  };
  // A file where the program's folder should be: no folder can be read there, nothing is fetched.
  const EmplacementDuProgramme ailleurs{dossier_ / "fichier" / "kestrani", dossier_ / "fichier"};
  ecrire(dossier_ / "fichier", "x");
  InstallateurSysteme installateur(ailleurs);
  auto info = chercher_version(installateur, url());
  ASSERT_TRUE(info.has_value()) << info.error();
  serveur_->oublier();
  EXPECT_EQ(issue(installateur.installer_version(*info, {})), illisible(dossier_ / "fichier", "Not a directory"));
  EXPECT_TRUE(serveur_->demandes().empty());

  // The lock's name taken by what cannot serve as a lock file (a folder; a FIFO, whose open would
  // wait for a writer for ever; a lock file that a run as another user left and that cannot be
  // read, alike): the sentence names it, not the folder, which can be written in. Each install
  // runs in a child held to 20 seconds, so that one that waits shows as such.
  const fs::path verrou = verrou_de_mise_a_jour(emplacement_);
  struct Prise {
    const char* nom;
    std::function<void()> prendre;
    const char* erreur;
  };
  const Prise prises[] = {
      {"a folder", [&] { fs::create_directories(verrou); }, "Is a directory"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(verrou.c_str(), 0644), 0); }, "Operation not supported"},
  };
  for (const Prise& p : prises) {
    SCOPED_TRACE(p.nom);
    fs::remove_all(verrou);
    p.prendre();
    const plateforme::BornesDEnfant bornes(std::uint64_t{1} << 30, std::chrono::seconds(20),
                                           std::chrono::steady_clock::now() + std::chrono::seconds(20));
    const auto fin = plateforme::executer_dans_un_enfant(
        [&] { return issue(installer_version(emplacement_, *info)); }, bornes, 4096);
    ASSERT_TRUE(fin.has_value());
    EXPECT_FALSE(fin->delai_depasse) << "the install waited on the lock";
    EXPECT_EQ(fin->sortie, verrou.string() + " : " + p.erreur);
    EXPECT_EQ(lire(emplacement_.executable), ANCIEN);
  }
  EXPECT_TRUE(serveur_->demandes().empty());

  const ContexteInstallation inconnu = tl::unexpected(std::string("le système ne dit pas d'où Kestrani est lancé — x"));
  EXPECT_EQ(issue(installer_version(inconnu, *info)), "le système ne dit pas d'où Kestrani est lancé — x");

  // A folder that can be written in but not read. Root reads any folder: when the tests run as
  // root, the install runs as the user "nobody", in a child process, in a folder nobody owns.
  const fs::path ecrit_seulement = dossier_ / "ecrit-seulement";
  fs::create_directories(ecrit_seulement);
  fs::permissions(dossier_, fs::perms(0711));
  if (::geteuid() == 0) {
    const passwd* personne = ::getpwnam("nobody");
    if (personne == nullptr) GTEST_SKIP() << "no user nobody";
    ASSERT_EQ(::chown(ecrit_seulement.c_str(), personne->pw_uid, personne->pw_gid), 0);
  }
  fs::permissions(ecrit_seulement, fs::perms(0300));
  const EmplacementDuProgramme la{ecrit_seulement / "kestrani", ecrit_seulement};
  const auto dit = essai::dans_un_enfant([&] { return issue(installer_version(la, *info)); }, {{}, {}, true});
  ASSERT_TRUE(dit.has_value());
  EXPECT_EQ(*dit, illisible(ecrit_seulement, "Permission denied"));
  EXPECT_TRUE(serveur_->demandes().empty());
  // A check there that finds a release no newer than the copy cannot tell what is installed: it
  // says why, never that all is up to date.
  const auto controle = essai::dans_un_enfant(
      [&] {
        const StatutMiseAJour s = conclure_verification(*info, {0, 5, 0}, versions_installees(la),
                                                        coeur::ModeDeMiseAJour::proposee, InstantMural{})
                                      .statut;
        const auto* echec = std::get_if<StatutMiseAJour::Echec>(&s);
        return echec && !echec->version ? echec->erreur : std::string("no failure without an install on offer");
      },
      {{}, {}, true});
  ASSERT_TRUE(controle.has_value());
  EXPECT_EQ(*controle, illisible(ecrit_seulement, "Permission denied"));
}

// ------------------------------------------------------------------ the swap

TEST_F(Installation, LeSecondRemplacementEchoueEtLePremierEstDefait) {
  const fs::path preparation = dossier_ / "preparation";
  const fs::path ancienne = preparation / "ancienne";
  ecrire(programme_ / "kestri", ANCIEN_COURT, fs::perms(0755));
  ecrire(dossier_ / "nouveau-kestrani", NOUVEAU, fs::perms(0755));
  ecrire(dossier_ / "nouveau-kestri", NOUVEAU_COURT, fs::perms(0755));
  // The second backup's name is taken by a folder: moving "kestri" there fails, even for root.
  fs::create_directories(ancienne / "ancienne-1" / "occupe");
  EXPECT_EQ(issue(remplacer(programme_, dossier_, {{"kestrani", "nouveau-kestrani"}, {"kestri", "nouveau-kestri"}},
                            preparation)),
            (programme_ / "kestri").string() + " n'a pas pu être remplacé — Is a directory ; la version "
                                                "installée reste");
  EXPECT_EQ(lire(emplacement_.executable), ANCIEN);
  EXPECT_EQ(lire(programme_ / "kestri"), ANCIEN_COURT);
  EXPECT_EQ(lire(ancienne / "refusee-0"), NOUVEAU);  // the first pair's new file, moved aside
  EXPECT_FALSE(fs::exists(ancienne / "ancienne-0"));
}

// The programs of an installation are the running one and, beside it, "kestrani" and "kestri":
// each replaced once, by the release's file of its name, whatever name the program was started
// under; started as "capture", a copy beside "kestrani", the release's one "kestrani" takes both
// places. Stopped at any step of the swap (here killed by SIGKILL between two steps, in a child
// doing the swap), each installed name holds a whole program, the old one or the new one; the
// next start puts exactly the old ones back unless the swap had ended, and says so.
TEST_F(Installation, UnRemplacementInterrompuLaisseUnProgrammeEntierQueLeDemarrageRemetEnPlace) {
  const fs::path preparation = dossier_de_mise_a_jour(emplacement_);
  const fs::path nouvelle = preparation / "nouvelle" / RACINE;
  // What an installed name holds, old or new: "kestri" its own program, any other name the main one.
  const auto programme_de = [](const std::string& nom, bool nouveau) {
    if (nom == "kestri") return nouveau ? NOUVEAU_COURT : ANCIEN_COURT;
    return nouveau ? NOUVEAU : ANCIEN;
  };
  for (const std::string lance_comme : {"kestrani", "kestri", "capture"}) {
    std::vector<std::string> noms{"kestrani", "kestri"};
    if (lance_comme == "capture") noms.push_back(lance_comme);
    const auto tous = [&](bool nouveaux) {
      std::vector<std::string> programmes;
      for (const std::string& nom : noms) programmes.push_back(programme_de(nom, nouveaux));
      return programmes;
    };
    const auto lire_l_installe = [&] {
      std::vector<std::string> programmes;
      for (const std::string& nom : noms) programmes.push_back(lire(programme_ / nom));
      return programmes;
    };
    const auto installer_les_anciens = [&] {
      for (const std::string& nom : noms) ecrire(programme_ / nom, programme_de(nom, false), fs::perms(0755));
    };
    installer_les_anciens();
    const std::vector<Remplacement> paires = programmes_a_remplacer(tenir(programme_), lance_comme);
    ASSERT_EQ(paires.size(), noms.size());
    std::size_t interruptions = 0;
    for (int arret = 1;; ++arret) {
      SCOPED_TRACE(testing::Message() << "started as " << lance_comme << ", killed after step " << arret);
      fs::remove_all(preparation);
      installer_les_anciens();
      ecrire(nouvelle / "kestrani", NOUVEAU, fs::perms(0755));
      ecrire(nouvelle / "kestri", NOUVEAU_COURT, fs::perms(0755));
      const int statut = remplacer_jusqu_a(programme_, nouvelle, paires, preparation, arret);
      ASSERT_NE(statut, -1);
      if (WIFEXITED(statut)) {
        EXPECT_EQ(WEXITSTATUS(statut), 0);
        EXPECT_EQ(lire_l_installe(), tous(true));
        break;
      }
      ASSERT_TRUE(WIFSIGNALED(statut) && WTERMSIG(statut) == SIGKILL) << statut;
      ++interruptions;
      const std::vector<std::string> installes = lire_l_installe();
      for (std::size_t i = 0; i < noms.size(); ++i) {
        EXPECT_TRUE(installes[i] == programme_de(noms[i], false) || installes[i] == programme_de(noms[i], true))
            << noms[i] << ": " << installes[i];
        EXPECT_EQ(fs::status(programme_ / noms[i]).permissions(), fs::perms(0755)) << noms[i];
      }
      // Only the removal of the record comes after the last new file is in place.
      const bool fini = installes == tous(true) && !fs::exists(preparation / "ancienne" / "remplacement-en-cours");
      EXPECT_EQ(nettoyer_au_demarrage(emplacement_), fini ? RemiseEnPlace::Aucune : RemiseEnPlace::Defaite);
      EXPECT_EQ(lire_l_installe(), tous(fini));
      EXPECT_FALSE(fs::exists(fs::symlink_status(preparation)));
    }
    // A kill after each step of every pair, none lost.
    EXPECT_GE(interruptions, 4 * paires.size());
    fs::remove(programme_ / "capture");
  }
}

// Each installed program started as, with the name of the release's file that replaces it.
TEST_F(Installation, LesProgrammesARemplacerChacunUneFois) {
  struct Cas {
    const char* lance_comme;
    std::vector<std::string> a_cote;  // the other files beside it
    std::vector<std::pair<std::string, std::string>> paires;
  };
  const Cas cas[] = {
      {"kestrani", {"kestri"}, {{"kestrani", "kestrani"}, {"kestri", "kestri"}}},
      {"kestri", {"kestrani"}, {{"kestri", "kestri"}, {"kestrani", "kestrani"}}},
      {"kestri", {}, {{"kestri", "kestri"}}},
      {"capture-d-ecran",
       {"kestrani", "kestri", "LISEZMOI"},
       {{"capture-d-ecran", "kestrani"}, {"kestrani", "kestrani"}, {"kestri", "kestri"}}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.lance_comme);
    fs::remove_all(programme_);
    ecrire(programme_ / c.lance_comme, ANCIEN, fs::perms(0755));
    for (const std::string& nom : c.a_cote) ecrire(programme_ / nom, ANCIEN, fs::perms(0755));
    std::vector<std::pair<std::string, std::string>> paires;
    for (const Remplacement& p : programmes_a_remplacer(tenir(programme_), c.lance_comme))
      paires.emplace_back(p.cible, p.nouveau);
    EXPECT_EQ(paires, c.paires);
  }
  // A link is no program of the installation: it goes on naming whatever it names.
  fs::remove(programme_ / "kestri");
  fs::create_symlink("kestrani", programme_ / "kestri");
  EXPECT_EQ(programmes_a_remplacer(tenir(programme_), "kestrani").size(), 1u);
}

// A swap that did not end puts an old program back only over the very file it put in place. Where
// a program was installed since (by hand after the swap was killed, or by a later swap while the
// record could not be dropped), or where the record cannot say which files it put there (written
// by a program that kept no identities), nothing is put back: the programs in place stay, the
// record goes, and the user is told.
TEST_F(Installation, UnRemplacementInterrompuNeDefaitJamaisUneInstallationPlusRecente) {
  const fs::path preparation = dossier_de_mise_a_jour(emplacement_);
  const fs::path kestri = programme_ / "kestri";
  const std::vector<Remplacement> paires{{"kestrani", "kestrani"}, {"kestri", "kestri"}};
  const std::string plus_recent = "#!/bin/sh\necho kestrani 0.5.1\n";
  const std::string plus_recent_court = "#!/bin/sh\n# kestri\necho kestrani 0.5.1\n";
  const auto lire_l_installe = [&] { return std::pair(lire(programme_ / "kestrani"), lire(kestri)); };
  struct Cas {
    const char* nom;
    std::function<void()> preparer;
  };
  const Cas cas[] = {
      {"0.5.1 installed by hand after the swap was killed between its two renames",
       [&] {
         interrompre_le_remplacement(4);
         ASSERT_EQ(lire_l_installe(), std::pair(NOUVEAU, ANCIEN_COURT));
         fs::remove(programme_ / "kestrani");
         fs::remove(kestri);
         ecrire(programme_ / "kestrani", plus_recent, fs::perms(0755));
         ecrire(kestri, plus_recent_court, fs::perms(0755));
       }},
      {"0.5.1 installed by hand, kestri a hard link to kestrani",
       [&] {
         interrompre_le_remplacement(4);
         fs::remove(programme_ / "kestrani");
         fs::remove(kestri);
         ecrire(programme_ / "kestrani", plus_recent, fs::perms(0755));
         fs::create_hard_link(programme_ / "kestrani", kestri);
       }},
      {"0.5.1 swapped in while the record of a swap whose last step was killed stood beside",
       [&] {
         interrompre_le_remplacement(9);
         ASSERT_EQ(lire_l_installe(), std::pair(NOUVEAU, NOUVEAU_COURT));
         fs::rename(preparation, programme_ / ".kestrani-mise-a-jour-Ab12Cd");
         ecrire(dossier_ / "0.5.1" / "kestrani", plus_recent, fs::perms(0755));
         ecrire(dossier_ / "0.5.1" / "kestri", plus_recent_court, fs::perms(0755));
         ASSERT_EQ(issue(remplacer(programme_, dossier_ / "0.5.1", paires, preparation)), "réussi");
         ASSERT_EQ(lire_l_installe(), std::pair(plus_recent, plus_recent_court));
       }},
      {"a record written without identities",
       [&] {
         ecrire(programme_ / "kestrani", plus_recent, fs::perms(0755));
         ecrire(kestri, plus_recent_court, fs::perms(0755));
         ecrire(preparation / "ancienne" / "remplacement-en-cours", std::string("kestrani\0kestri\0", 16));
         ecrire(preparation / "ancienne" / "ancienne-0", ANCIEN, fs::perms(0755));
         ecrire(preparation / "ancienne" / "ancienne-1", ANCIEN_COURT, fs::perms(0755));
       }},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    fs::remove_all(programme_);
    ecrire(programme_ / "kestrani", ANCIEN, fs::perms(0755));
    ecrire(kestri, ANCIEN_COURT, fs::perms(0755));
    c.preparer();
    if (testing::Test::HasFatalFailure()) return;
    const auto en_place = lire_l_installe();
    // The worker's first step, as a start runs it: the user is told.
    EXPECT_EQ(statut_au_lancement(),
              StatutMiseAJour(StatutMiseAJour::Echec{
                  "la dernière mise à jour s'est arrêtée avant la fin, et rien n'a été remis en place : rien ne montre "
                  "que les programmes en place sont ceux qu'elle a laissés",
                  std::nullopt, InstantMural{}}));
    EXPECT_EQ(lire_l_installe(), en_place);
    std::vector<std::string> beside;
    for (const fs::directory_entry& e : fs::directory_iterator(programme_)) beside.push_back(e.path().filename());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{".kestrani-mise-a-jour.verrou", "kestrani", "kestri"}));
  }
}

// A swap killed between its two renames ("kestrani" new, "kestri" old), then the disk mounted
// again under another device number (as after a reboot that numbers the disks otherwise; btrfs
// does at every mount), or the swap's record damaged. From a record it can read the next start
// puts the old programs back. From one it cannot, nothing is called undone: the programs stay as
// they are, the old ones kept with the record, and the sentence says what is in place. Either
// way the next install that succeeds puts every program at the new version and leaves no
// staging folder. The installation is on a btrfs file system the test makes; where none can be
// made, the damaged records are tried where the test runs and the remount is skipped.
TEST_F(Installation, UnRemplacementInterrompuSurUnDisqueRemonteOuAuReleveAbime) {
  DisqueBtrfs disque(dossier_);
  if (!disque.absent()) {
    programme_ = disque.racine() / "programme";
    emplacement_ = {programme_ / "kestrani", programme_};
  }
  const fs::path kestri = programme_ / "kestri";
  const fs::path releve = dossier_de_mise_a_jour(emplacement_) / "ancienne" / "remplacement-en-cours";
  const auto lire_l_installe = [&] { return std::pair(lire(emplacement_.executable), lire(kestri)); };
  const std::string non_remis = "la dernière mise à jour s'est arrêtée avant la fin, et les programmes qu'elle "
                                "remplaçait n'ont pas pu être remis en place — " + releve.string() +
                                " : ce n'est pas un relevé que Kestrani écrit. En place : kestrani : 0.5.0, kestri : "
                                "0.4.0. Installe à nouveau la mise à jour, ou Kestrani à la main";
  struct Cas {
    const char* nom;
    std::function<void()> apres_l_arret;
    std::string statut;
    std::pair<std::string, std::string> installes;
    bool remonte = false;
  };
  const Cas cas[] = {
      {"the disk mounted again", [&] { disque.remonter(); },
       "la dernière mise à jour s'est arrêtée avant la fin et a été défaite : rien n'est installé",
       {ANCIEN, ANCIEN_COURT}, true},
      {"the record emptied", [&] { ecrire(releve, ""); }, non_remis, {NOUVEAU, ANCIEN_COURT}},
      {"the record cut after its mark",
       [&] {
         const std::string texte = lire(releve);
         ecrire(releve, texte.substr(0, texte.find('\0') + 1));
       },
       non_remis, {NOUVEAU, ANCIEN_COURT}},
  };
  publier(archive({{"kestrani", NOUVEAU}, {"kestri", NOUVEAU_COURT}}));
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    if (c.remonte && disque.absent()) continue;
    fs::remove_all(programme_);
    ecrire(emplacement_.executable, ANCIEN, fs::perms(0755));
    ecrire(kestri, ANCIEN_COURT, fs::perms(0755));
    interrompre_le_remplacement(4);
    if (HasFatalFailure()) return;
    ASSERT_EQ(lire_l_installe(), std::pair(NOUVEAU, ANCIEN_COURT));
    c.apres_l_arret();
    EXPECT_EQ(statut_au_lancement(), StatutMiseAJour(StatutMiseAJour::Echec{c.statut, std::nullopt, InstantMural{}}));
    EXPECT_EQ(lire_l_installe(), c.installes);
    // What the swap kept stays while it is needed.
    EXPECT_EQ(fs::exists(releve), c.installes != std::pair(ANCIEN, ANCIEN_COURT));
    EXPECT_EQ(mettre_a_jour(), "réussi");
    verifier_programme(NOUVEAU, NOUVEAU_COURT);
  }
  if (disque.absent()) GTEST_SKIP() << "the disk was not mounted again: " << *disque.absent();
}

// An installation moved after a swap stopped half-way puts its own kept programs back into itself
// at its next start, and never touches the folder it came from. One copied whole holds other
// files than the ones the swap put in place: nothing is put back there either, and as its
// programs answer different versions, what the swap kept stays with its record, and the sentence
// says what is in place.
TEST_F(Installation, UneInstallationDeplaceeOuCopieeApresUnRemplacementInterrompuSeRemetElleMeme) {
  const fs::path kestri = programme_ / "kestri";
  const fs::path preparation = dossier_de_mise_a_jour(emplacement_);
  const fs::path nouvelle = preparation / "nouvelle" / RACINE;
  const auto lire_les_programmes = [](const fs::path& dossier) {
    return std::pair(lire(dossier / "kestrani"), lire(dossier / "kestri"));
  };
  for (const bool copie : {false, true}) {
    SCOPED_TRACE(copie ? "copied" : "moved");
    fs::remove_all(programme_);
    ecrire(emplacement_.executable, ANCIEN, fs::perms(0755));
    ecrire(kestri, ANCIEN_COURT, fs::perms(0755));
    // Killed at the first step that puts the first new program in place, the second one not yet.
    const std::vector<Remplacement> paires{{"kestrani", "kestrani"}, {"kestri", "kestri"}};
    int arret = 0;
    do {
      fs::remove_all(preparation);
      ecrire(nouvelle / "kestrani", NOUVEAU, fs::perms(0755));
      ecrire(nouvelle / "kestri", NOUVEAU_COURT, fs::perms(0755));
      ASSERT_NE(remplacer_jusqu_a(programme_, nouvelle, paires, preparation, ++arret), -1);
    } while (lire(emplacement_.executable) != NOUVEAU && arret < 20);
    ASSERT_EQ(lire_les_programmes(programme_), std::pair(NOUVEAU, ANCIEN_COURT));

    const fs::path ailleurs = dossier_ / "ailleurs";
    fs::remove_all(ailleurs);
    if (copie) fs::copy(programme_, ailleurs, fs::copy_options::recursive);
    else fs::rename(programme_, ailleurs);
    const auto remise = nettoyer_au_demarrage({ailleurs / "kestrani", ailleurs});
    if (copie) {
      EXPECT_EQ(remise, tl::unexpected(std::string(
                            "la dernière mise à jour s'est arrêtée avant la fin, et les programmes qu'elle remplaçait "
                            "n'ont pas pu être remis en place — rien ne montre que les programmes en place sont ceux "
                            "qu'elle a laissés. En place : kestrani : 0.5.0, kestri : 0.4.0. Installe à nouveau la "
                            "mise à jour, ou Kestrani à la main")));
      EXPECT_EQ(lire(ailleurs / ".kestrani-mise-a-jour" / "ancienne" / "ancienne-0"), ANCIEN);
    } else {
      EXPECT_EQ(remise, RemiseEnPlace::Defaite);
    }
    EXPECT_EQ(lire_les_programmes(ailleurs),
              copie ? std::pair(NOUVEAU, ANCIEN_COURT) : std::pair(ANCIEN, ANCIEN_COURT));
    if (copie) EXPECT_EQ(lire_les_programmes(programme_), std::pair(NOUVEAU, ANCIEN_COURT));
    else EXPECT_FALSE(fs::exists(programme_));
    fs::remove_all(ailleurs);
  }
}

// On an overlay whose lower layer holds "kestrani" and its hard link "kestri" (a live session's or a
// container's root), the link that keeps each old program copies it up under another inode. A swap
// killed after any of its steps, at the rename of the release's "kestri" too, or while it keeps an
// old program, its link made but not yet given its name, is undone at the next start all the
// same, and the user is told. That undo killed in turn, after any of its renames, is finished at
// the start after it: the old programs back, and nothing of the swap left.
TEST_F(Installation, SurUnOverlayUnRemplacementInterrompuEstDefait) {
  Superposition overlay(dossier_, [](const fs::path& dessous) {
    ecrire(dessous / "programme" / "kestrani", ANCIEN, fs::perms(0755));
    fs::create_hard_link(dessous / "programme" / "kestrani", dessous / "programme" / "kestri");
  });
  if (overlay.absent()) GTEST_SKIP() << *overlay.absent();
  programme_ = overlay.racine() / "programme";
  emplacement_ = {programme_ / "kestrani", programme_};
  const fs::path preparation = dossier_de_mise_a_jour(emplacement_);
  const fs::path nouvelle = preparation / "nouvelle" / RACINE;
  const std::vector<Remplacement> paires{{"kestrani", "kestrani"}, {"kestri", "kestri"}};
  const auto lire_l_installe = [&] { return std::pair(lire(programme_ / "kestrani"), lire(programme_ / "kestri")); };
  const auto preparer = [&] {
    overlay.remonter();
    ecrire(nouvelle / "kestrani", NOUVEAU, fs::perms(0755));
    ecrire(nouvelle / "kestri", NOUVEAU_COURT, fs::perms(0755));
  };
  // The next start after the kill.
  const auto verifier_la_remise = [&] {
    const bool fini = !fs::exists(preparation / "ancienne" / "remplacement-en-cours");
    EXPECT_EQ(statut_au_lancement(),
              fini ? StatutMiseAJour(StatutMiseAJour::PasEncoreCherche{})
                   : StatutMiseAJour(StatutMiseAJour::Echec{
                         "la dernière mise à jour s'est arrêtée avant la fin et a été défaite : rien n'est installé",
                         std::nullopt, InstantMural{}}));
    EXPECT_EQ(lire_l_installe(), fini ? std::pair(NOUVEAU, NOUVEAU_COURT) : std::pair(ANCIEN, ANCIEN));
    EXPECT_FALSE(fs::exists(fs::symlink_status(preparation)));
  };
  // The swap killed after its step `arret`: false when it ended first.
  const auto tuer_le_remplacement = [&](int arret) {
    preparer();
    const int statut = remplacer_jusqu_a(programme_, nouvelle, paires, preparation, arret);
    EXPECT_NE(statut, -1);
    if (WIFEXITED(statut)) {
      EXPECT_EQ(WEXITSTATUS(statut), 0);
      EXPECT_EQ(lire_l_installe(), std::pair(NOUVEAU, NOUVEAU_COURT));
      return false;
    }
    EXPECT_TRUE(WIFSIGNALED(statut) && WTERMSIG(statut) == SIGKILL) << statut;
    return true;
  };
  std::size_t interruptions = 0;
  for (int arret = 1;; ++arret) {
    SCOPED_TRACE(testing::Message() << "killed after step " << arret);
    if (!tuer_le_remplacement(arret)) break;
    ++interruptions;
    verifier_la_remise();
  }
  // Killed at the steps of both programs (the record, each keeping link and each rename), not
  // only at the first.
  EXPECT_GE(interruptions, 4u * 2);

  // Killed once a new program is in place, then at the next start right after each rename that
  // puts an old program back.
  std::size_t remises_interrompues = 0;
  for (int arret = 1; tuer_le_remplacement(arret); ++arret) {
    const bool a_defaire = fs::exists(preparation / "ancienne" / "remplacement-en-cours");
    if (lire_l_installe() == std::pair(ANCIEN, ANCIEN) || !a_defaire) continue;
    for (int renommage = 1;; ++renommage) {
      SCOPED_TRACE(testing::Message() << "killed after step " << arret << ", then after rename " << renommage
                                      << " of the undo");
      if (renommage > 1) ASSERT_TRUE(tuer_le_remplacement(arret));
      int renommages = 0;
      const auto apres_le_renommage = [&](const essai::AppelSysteme& a) {
        return !a.entree && (a.numero == SYS_renameat || a.numero == SYS_renameat2) && ++renommages == renommage;
      };
      const auto fin = essai::dans_un_enfant(
          [&] {
            (void)nettoyer_au_demarrage(emplacement_);
            return std::string("ended");
          },
          {apres_le_renommage, {}, false, true});
      if (!fin) GTEST_SKIP() << "the undo cannot be traced here";
      if (*fin == "ended") break;
      ASSERT_EQ(*fin, "child ended: " + std::to_string(SIGKILL));
      ++remises_interrompues;
      EXPECT_EQ(statut_au_lancement(),
                StatutMiseAJour(StatutMiseAJour::Echec{
                    "la dernière mise à jour s'est arrêtée avant la fin et a été défaite : rien n'est installé",
                    std::nullopt, InstantMural{}}));
      EXPECT_EQ(lire_l_installe(), std::pair(ANCIEN, ANCIEN));
      EXPECT_FALSE(fs::exists(fs::symlink_status(preparation)));
    }
  }
  // After the rename of the first program back, and after both when both were new.
  EXPECT_GE(remises_interrompues, 1u + 2);

  // Killed on entry to the rename that names each kept program: its link, which copied it up,
  // has only its temporary name.
  for (const std::string garde : {"ancienne-0", "ancienne-1"}) {
    SCOPED_TRACE("killed at the rename that names " + garde);
    preparer();
    const auto au_renommage = [&](const essai::AppelSysteme& a) {
      if (!a.entree || (a.numero != SYS_renameat && a.numero != SYS_renameat2)) return false;
      std::error_code absente;
      for (const fs::directory_entry& e : fs::directory_iterator(preparation / "ancienne", absente))
        if (e.path().filename().string().starts_with("." + garde + ".")) return true;
      return false;
    };
    const auto fin = essai::dans_un_enfant([&] { return issue(remplacer(programme_, nouvelle, paires, preparation)); },
                                           {au_renommage, {}, false, true});
    if (!fin) GTEST_SKIP() << "the swap cannot be traced here";
    ASSERT_EQ(*fin, "child ended: " + std::to_string(SIGKILL));
    ASSERT_FALSE(fs::exists(preparation / "ancienne" / garde));
    verifier_la_remise();
  }
}

// A file system that refuses hard links (here the kept programs' folder is on another one) gets a
// copy of the old program, mode included.
TEST_F(Installation, LAncienProgrammeEstCopieOuLesLiensSontRefuses) {
  struct stat ici {}, ailleurs {};
  if (::stat(dossier_.c_str(), &ici) != 0 || ::stat("/dev/shm", &ailleurs) != 0 || ici.st_dev == ailleurs.st_dev)
    GTEST_SKIP() << "no other file system at hand";
  std::string modele = "/dev/shm/kestrani-ancienne-XXXXXX";
  ASSERT_NE(mkdtemp(modele.data()), nullptr);
  const fs::path ancienne = fs::path(modele) / "ancienne";
  fs::permissions(emplacement_.executable, fs::perms(0750));
  ecrire(dossier_ / "nouveau-kestrani", NOUVEAU, fs::perms(0755));
  EXPECT_EQ(issue(remplacer(programme_, dossier_, {{"kestrani", "nouveau-kestrani"}}, modele)), "réussi");
  EXPECT_EQ(lire(emplacement_.executable), NOUVEAU);
  EXPECT_EQ(lire(ancienne / "ancienne-0"), ANCIEN);
  EXPECT_EQ(fs::status(ancienne / "ancienne-0").permissions(), fs::perms(0750));
  fs::remove_all(modele);
}

TEST_F(Installation, RemplacementsReussis) {
  const fs::path preparation = dossier_ / "preparation";
  ecrire(dossier_ / "nouveau-kestrani", NOUVEAU, fs::perms(0755));
  EXPECT_EQ(issue(remplacer(programme_, dossier_, {{"kestrani", "nouveau-kestrani"}}, preparation)), "réussi");
  EXPECT_EQ(lire(emplacement_.executable), NOUVEAU);
  EXPECT_EQ(lire(preparation / "ancienne" / "ancienne-0"), ANCIEN);  // kept until the staging folder goes
}

// ------------------------------------------------------------------ the tools

TEST(CommandeCurl, ArgumentsCommuns) {
  const std::vector<std::string> communs{"--silent", "--show-error", "--fail", "--location", "--globoff",
                                         "--connect-timeout", "20", "--speed-limit", "1024", "--speed-time", "60"};
  const std::vector<std::string> agent{"--user-agent", "Kestrani/0.4.0"};
  const std::vector<std::string> https{"--proto", "=https", "--proto-redir", "=https"};
  struct Cas {
    const char* url;
    bool https_seulement;
  };
  for (const Cas& c : {Cas{"https://gitlab.com/x", true}, Cas{"http://127.0.0.1:8080/x", false},
                       Cas{"HTTPS://gitlab.com/x", false}}) {
    SCOPED_TRACE(c.url);
    std::vector<std::string> attendus = communs;
    if (c.https_seulement) attendus.insert(attendus.end(), https.begin(), https.end());
    attendus.insert(attendus.end(), agent.begin(), agent.end());
    const CommandeOutil commande = commande_curl(c.url);
    EXPECT_EQ(commande.programme, "/usr/bin/curl");
    EXPECT_EQ(commande.arguments, attendus);
  }
  EXPECT_EQ(outil_systeme("tar"), "/usr/bin/tar");
}

TEST(ExecuterOutil, OutilAbsentOuEnEchec) {
  EXPECT_EQ(executer_outil({"/nulle/part/curl", {}}, "curl"),
            tl::unexpected(std::string("curl introuvable : la mise à jour s'en sert")));
  EXPECT_EQ(executer_outil({"/bin/sh", {"-c", "printf sortie; echo 'curl: (7) Failed to connect' >&2; exit 7"}}, "curl"),
            tl::unexpected(std::string("curl a échoué — curl: (7) Failed to connect")));
  EXPECT_EQ(executer_outil({"/bin/sh", {"-c", "exit 2"}}, "tar"), tl::unexpected(std::string("tar a échoué — exit code: 2")));
  EXPECT_EQ(executer_outil({"/bin/sh", {"-c", "kill -9 $$"}}, "tar"), tl::unexpected(std::string("tar a échoué — signal: 9")));
  EXPECT_EQ(executer_outil({"/bin/sh", {"-c", "printf 'a\\0b'; echo rien >&2"}}, "curl"), std::string("a\0b", 3));
}

TEST(DetailDEchec, LaLigneQuiDitCeQuiSEstPasse) {
  struct Cas {
    const char* outil;
    const char* erreurs;
    const char* detail;
  };
  const Cas cas[] = {
      {"curl", "curl: (6) Could not resolve host: gitlab.com\n", "curl: (6) Could not resolve host: gitlab.com"},
      {"curl", "curl: (22) The requested URL returned error: 404\r\n  \n", "curl: (22) The requested URL returned error: 404"},
      {"curl", "curl: (35) a\ncurl: (56) b\nsome trailer\n", "curl: (56) b"},
      {"curl", "Warning: something\n", "Warning: something"},  // no "curl: (" line: the last one
      {"tar", "tar: x: Cannot open: No such file or directory\ntar: Exiting with failure status due to previous errors\n",
       "tar: x: Cannot open: No such file or directory"},
      {"tar", "tar: a: Cannot open: Permission denied\ntar: Error is not recoverable: exiting now\n",
       "tar: a: Cannot open: Permission denied"},
      {"tar", "gzip: stdin: not in gzip format\ntar: Child returned status 1\ntar: Error is not recoverable: exiting now\n",
       "gzip: stdin: not in gzip format"},
      {"tar", "tar: Exiting with failure status due to previous errors\n",
       "tar: Exiting with failure status due to previous errors"},
      {"tar", "  \n\t\n", "exit code: 2"},
      {"tar", "", "exit code: 2"},
      {"curl", "curl: (6) h\xff\n", "curl: (6) h\uFFFD"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.erreurs);
    EXPECT_EQ(detail_d_echec(c.outil, c.erreurs, "exit code: 2"), c.detail);
  }
}

// The staging folders go whatever modes an archive gave what they hold: folders without their
// owner's write or search bit are given them back before they are emptied; links are removed, not
// followed. Root removes anything, so when the tests run as root the removal runs as the user
// "nobody", in a child process, over folders that nobody owns.
TEST(NettoyageDuDossierDeMiseAJour, DossiersEnLectureSeuleEtLiens) {
  std::string modele = (fs::temp_directory_path() / "kestrani-nettoyage-XXXXXX").string();
  ASSERT_NE(mkdtemp(modele.data()), nullptr);
  const fs::path base = modele;
  fs::permissions(base, fs::perms(0755));
  const fs::path programme = base / "programme";
  const EmplacementDuProgramme emplacement{programme / "kestrani", programme};
  const fs::path preparation = dossier_de_mise_a_jour(emplacement);
  const fs::path fraiche = programme / ".kestrani-mise-a-jour-Ab12Cd";
  const fs::path lecture_seule = preparation / "nouvelle" / RACINE / "lecture-seule";
  ecrire(lecture_seule / "gros", std::string(1 << 20, 'g'), fs::perms(0444));
  ecrire(lecture_seule / "ferme" / "f", "f");
  ecrire(preparation / "ancienne" / "ancienne-0", ANCIEN, fs::perms(0755));
  ecrire(fraiche / "nouvelle" / "f", "f");
  ecrire(base / "dehors", "reste");
  fs::create_symlink(base / "dehors", preparation / "lien");
  fs::create_symlink(base, lecture_seule / "vers-la-base");
  ecrire(programme / "kestrani", ANCIEN, fs::perms(0755));
  ecrire(programme / ".kestrani-mise-a-jour-autre", "pas un dossier de préparation");

  const passwd* personne = ::getpwnam("nobody");
  const bool en_root = ::geteuid() == 0;
  if (en_root) {
    if (personne == nullptr) GTEST_SKIP() << "no user nobody";
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(programme))
      ASSERT_EQ(::lchown(e.path().c_str(), personne->pw_uid, personne->pw_gid), 0) << e.path();
    ASSERT_EQ(::chown(programme.c_str(), personne->pw_uid, personne->pw_gid), 0);
  }
  for (const fs::path& d : {lecture_seule / "ferme", lecture_seule, fraiche / "nouvelle", preparation / "nouvelle"})
    fs::permissions(d, fs::perms(d.filename() == "ferme" ? 0 : 0555));

  const pid_t enfant = ::fork();
  ASSERT_GE(enfant, 0);
  if (enfant == 0) {
    if (en_root && (::setgid(personne->pw_gid) != 0 || ::setuid(personne->pw_uid) != 0)) ::_exit(3);
    ::_exit(nettoyer_dossier_de_mise_a_jour(emplacement) ? 1 : 0);
  }
  int statut = 0;
  ASSERT_EQ(::waitpid(enfant, &statut, 0), enfant);
  EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << "status " << statut;
  EXPECT_FALSE(fs::exists(fs::symlink_status(preparation)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(fraiche)));
  EXPECT_EQ(lire(base / "dehors"), "reste");
  EXPECT_EQ(lire(programme / "kestrani"), ANCIEN);
  EXPECT_TRUE(fs::exists(programme / ".kestrani-mise-a-jour-autre"));
  std::error_code ignore;
  fs::remove_all(base, ignore);
}

// What a folder holds, links not followed: each path with its kind, a link's target, and a file's
// bytes (or only its size past a megabyte).
std::map<std::string, std::string> contenu_de(const fs::path& dossier) {
  std::map<std::string, std::string> contenu;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dossier)) {
    const std::string nom = e.path().lexically_relative(dossier).string();
    if (e.is_symlink())
      contenu[nom] = "lien " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      contenu[nom] = "dossier";
    else if (e.file_size() > (1 << 20))
      contenu[nom] = fmt::format("{} octets", e.file_size());
    else
      contenu[nom] = lire(e.path());
  }
  return contenu;
}

// A staging folder that someone else damaged never stops the start, nor makes it reach outside
// the installation's folder: a huge or endless record, a record naming itself or a path through a
// link, or with identities that are none, the staging folder, its "ancienne" or the lock a link.
// Nothing is put back, the kept program stays, and the user is told why. The start-up runs in a
// child held to a gigabyte of memory and 20 seconds, so that an abort or an endless read shows as
// such.
TEST(NettoyageDuDossierDeMiseAJour, UnDossierAbimeNArreteRienNiNeSortDuDossier) {
  const std::string lien = "un lien, et la mise à jour ne suit pas les liens du dossier de Kestrani";
  const auto non_remis = [](const std::string& raison) {
    return "la dernière mise à jour s'est arrêtée avant la fin, et les programmes qu'elle remplaçait n'ont pas pu "
           "être remis en place — " + raison + ". En place : kestrani : 0.4.0. Installe à nouveau la mise à jour, "
           "ou Kestrani à la main";
  };
  const auto creux = [](const fs::path& chemin) { poser_fichier_creux(chemin, "", std::uintmax_t{40} << 30); };
  struct Cas {
    const char* nom;
    // Damages the installation `bin`, beside `dehors`, and gives the sentence expected.
    std::function<std::string(const fs::path& bin, const fs::path& dehors)> abimer;
  };
  const Cas cas[] = {
      {"a huge record",
       [&](const fs::path& bin, const fs::path&) {
         const fs::path ancienne = bin / ".kestrani-mise-a-jour" / "ancienne";
         creux(ancienne / "remplacement-en-cours");
         return non_remis((ancienne / "remplacement-en-cours").string() + " : File too large");
       }},
      {"a link to a huge file",
       [&](const fs::path& bin, const fs::path& dehors) {
         const fs::path ancienne = bin / ".kestrani-mise-a-jour" / "ancienne";
         creux(dehors / "gros");
         fs::create_symlink(dehors / "gros", ancienne / "remplacement-en-cours");
         return non_remis((ancienne / "remplacement-en-cours").string() + " : " + lien);
       }},
      {"a link to an endless file",
       [&](const fs::path& bin, const fs::path&) {
         const fs::path ancienne = bin / ".kestrani-mise-a-jour" / "ancienne";
         fs::create_symlink("/dev/zero", ancienne / "remplacement-en-cours");
         return non_remis((ancienne / "remplacement-en-cours").string() + " : " + lien);
       }},
      {"a record naming itself",
       [&](const fs::path& bin, const fs::path&) {
         const fs::path ancienne = bin / ".kestrani-mise-a-jour" / "ancienne";
         ecrire(ancienne / "remplacement-en-cours", std::string(".kestrani-mise-a-jour/ancienne/remplacement-en-cours\0", 54));
         return non_remis((ancienne / "remplacement-en-cours").string() +
                          " : il nomme « .kestrani-mise-a-jour/ancienne/remplacement-en-cours », qui n'est pas un "
                          "fichier du dossier de Kestrani");
       }},
      {"a record of identities that are none",
       [&](const fs::path& bin, const fs::path&) {
         const fs::path ancienne = bin / ".kestrani-mise-a-jour" / "ancienne";
         ecrire(ancienne / "remplacement-en-cours", std::string("kestrani/remplacement/2\0kestrani\0x\0y\0", 37));
         return non_remis((ancienne / "remplacement-en-cours").string() + " : ce n'est pas un relevé que Kestrani écrit");
       }},
      {"a record naming a path through a link",
       [&](const fs::path& bin, const fs::path& dehors) {
         const fs::path ancienne = bin / ".kestrani-mise-a-jour" / "ancienne";
         fs::create_symlink(dehors, bin / "evil");
         ecrire(ancienne / "remplacement-en-cours", std::string("evil/victime\0", 13));
         return non_remis((ancienne / "remplacement-en-cours").string() +
                          " : il nomme « evil/victime », qui n'est pas un fichier du dossier de Kestrani");
       }},
      {"the staging folder a link",
       [&](const fs::path& bin, const fs::path& dehors) {
         fs::remove_all(bin / ".kestrani-mise-a-jour");
         ecrire(dehors / "preparation" / "ancienne" / "remplacement-en-cours", std::string("kestrani\0", 9));
         ecrire(dehors / "preparation" / "ancienne" / "ancienne-0", "dehors");
         fs::create_symlink(dehors / "preparation", bin / ".kestrani-mise-a-jour");
         return non_remis((bin / ".kestrani-mise-a-jour").string() + " : " + lien);
       }},
      {"its ancienne a link",
       [&](const fs::path& bin, const fs::path& dehors) {
         fs::remove_all(bin / ".kestrani-mise-a-jour" / "ancienne");
         ecrire(dehors / "ancienne" / "remplacement-en-cours", std::string("kestrani\0", 9));
         ecrire(dehors / "ancienne" / "ancienne-0", "dehors");
         fs::create_symlink(dehors / "ancienne", bin / ".kestrani-mise-a-jour" / "ancienne");
         return non_remis((bin / ".kestrani-mise-a-jour" / "ancienne").string() + " : " + lien);
       }},
      {"the lock a link leading nowhere",
       [&](const fs::path& bin, const fs::path& dehors) {
         fs::create_symlink(dehors / "cree", bin / ".kestrani-mise-a-jour.verrou");
         return (bin / ".kestrani-mise-a-jour.verrou").string() + " : " + lien;
       }},
      {"the lock a FIFO",
       [&](const fs::path& bin, const fs::path&) {
         if (::mkfifo((bin / ".kestrani-mise-a-jour.verrou").c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
         return (bin / ".kestrani-mise-a-jour.verrou").string() + " : Operation not supported";
       }},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire base;
    const fs::path bin = base / "bin", dehors = base / "dehors";
    ecrire(bin / "kestrani", ANCIEN, fs::perms(0755));
    // What a swap that did not end left: the record is damaged by each case.
    const fs::path gardee = bin / ".kestrani-mise-a-jour" / "ancienne" / "ancienne-0";
    ecrire(gardee, NOUVEAU);
    ecrire(dehors / "victime", "à garder");
    const std::string attendue = c.abimer(bin, dehors);
    const auto avant = contenu_de(dehors);
    const plateforme::BornesDEnfant bornes(std::uint64_t{1} << 30, std::chrono::seconds(20),
                                           std::chrono::steady_clock::now() + std::chrono::seconds(20));
    const auto fin = plateforme::executer_dans_un_enfant(
        [&] {
          const auto r = nettoyer_au_demarrage({bin / "kestrani", bin});
          return r ? std::string(*r == RemiseEnPlace::Aucune ? "rien" : "remis") : r.error();
        },
        bornes, 4096);
    ASSERT_TRUE(fin.has_value());
    EXPECT_FALSE(fin->delai_depasse) << "the start never ended";
    EXPECT_EQ(fin->texte_de_fin(), "exit code: 0") << fin->erreurs;
    EXPECT_EQ(fin->sortie, attendue);
    EXPECT_EQ(lire(bin / "kestrani"), ANCIEN);
    EXPECT_EQ(contenu_de(dehors), avant);
    if (!fs::is_symlink(bin / ".kestrani-mise-a-jour") && !fs::is_symlink(gardee.parent_path())) {
      EXPECT_EQ(lire(gardee), NOUVEAU);
    }
  }
}

// Links put at the staging folder's names once it is made (here while the archive downloads)
// are never followed: everything an install writes goes through the installation and staging
// folders it holds, curl's download included. Nothing outside changes, whatever the install's
// outcome.
TEST_F(Installation, UnLienPoseDansLeDossierDePreparationNEstJamaisSuivi) {
  const fs::path preparation = dossier_de_mise_a_jour(emplacement_);
  const fs::path dehors = dossier_ / "dehors";
  const std::string lien = " : un lien, et la mise à jour ne suit pas les liens du dossier de Kestrani";
  struct Cas {
    const char* nom;
    std::function<void()> poser;
    std::string issue;
    std::string installe;
  };
  const Cas cas[] = {
      {"the staging folder swapped for a link",
       [&] {
         fs::rename(preparation, dossier_ / "ecartee");
         fs::create_symlink(dehors, preparation);
       },
       "réussi", NOUVEAU},
      {"the archive's name a link", [&] {
         fs::remove(preparation / ARCHIVE);
         fs::create_symlink(dehors / "victime", preparation / ARCHIVE);
       },
       "réussi", NOUVEAU},
      {"nouvelle a link", [&] { fs::create_symlink(dehors, preparation / "nouvelle"); },
       (preparation / "nouvelle").string() + lien, ANCIEN},
      {"ancienne a link", [&] { fs::create_symlink(dehors, preparation / "ancienne"); },
       (preparation / "ancienne").string() + lien, ANCIEN},
  };
  const std::string octets = archive({{"kestrani", NOUVEAU}});
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    fs::remove_all(preparation);
    fs::remove_all(dossier_ / "ecartee");
    fs::remove_all(dehors);
    ecrire(dehors / "victime", "à garder");
    ecrire(emplacement_.executable, ANCIEN, fs::perms(0755));
    serveur_->oublier();
    publier(octets);
    Reponse archive_retenue = contenu(octets);
    archive_retenue.avant_le_corps = c.poser;
    serveur_->servir(CHEMIN_ARCHIVE, archive_retenue);
    const auto avant = contenu_de(dehors);
    EXPECT_EQ(mettre_a_jour(), c.issue);
    EXPECT_EQ(lire(emplacement_.executable), c.installe);
    EXPECT_EQ(contenu_de(dehors), avant);
  }
}

// Started through a dynamic loader (a private copy beside the program, as bundles ship one), the
// program is still found as the file its code was loaded from, never the loader that
// /proc/self/exe names. The test program runs itself that way and writes what it found.
TEST(ContexteInstallation, SousUnChargeurPriveCEstLeProgramme) {
  if (const char* releve = std::getenv("KESTRANI_ESSAI_CONTEXTE")) {
    const ContexteInstallation c = contexte_installation();
    std::ofstream(releve) << (c ? c->executable.string() : "failure: " + c.error());
    return;
  }
  const fs::path chargeur = "/lib64/ld-linux-x86-64.so.2";
  if (!fs::exists(chargeur)) GTEST_SKIP() << "no loader at " << chargeur;
  DossierTemporaire base;
  const fs::path bin = base / "bin";
  fs::create_directories(bin);
  fs::copy_file(chargeur, bin / "ld.so");
  fs::permissions(bin / "ld.so", fs::perms(0755));
  // The program beside it: this test program, linked where the file system allows.
  const fs::path moi = fs::read_symlink("/proc/self/exe");
  std::error_code erreur;
  fs::create_hard_link(moi, bin / "kestrani", erreur);
  if (erreur) fs::copy_file(moi, bin / "kestrani");
  const fs::path releve = base / "releve";
  const std::string filtre = "--gtest_filter=ContexteInstallation.SousUnChargeurPriveCEstLeProgramme";
  const auto r = plateforme::executer_programme(bin / "ld.so", {(bin / "kestrani").string(), filtre}, std::nullopt, {},
                                                {}, std::chrono::steady_clock::now() + std::chrono::seconds(60),
                                                {{"KESTRANI_ESSAI_CONTEXTE", releve.string()}});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->reussi()) << r->sortie << r->erreurs;
  EXPECT_EQ(lire(releve), (bin / "kestrani").string());
}

// This test program, copied to `programme` (named "app_installation"), runs the two cases around
// from there, started directly and through a loader, its temporary folder `temporaire`.
void se_trouver_depuis(const fs::path& programme, const fs::path& temporaire) {
  const std::string filtre =
      "--gtest_filter=ContexteInstallation.LeProgrammeDeCesEssais:ContexteInstallation.SousUnChargeurPriveCEstLeProgramme";
  const auto r = plateforme::executer_programme(
      programme, {filtre},
      std::nullopt, {}, {}, std::chrono::steady_clock::now() + std::chrono::seconds(120),
      {{"TMPDIR", temporaire.string()}});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->reussi()) << r->sortie << r->erreurs;
  EXPECT_NE(r->sortie.find("[  PASSED  ] 2 tests."), std::string::npos) << r->sortie;
}

// On btrfs the device that /proc/self/maps gives the program's file is the file system's, never
// the subvolume's that stat gives: the program is found there all the same, started directly or
// through a loader. This test program runs the two cases around from a btrfs file system made for
// it, its temporary folder there too.
TEST(ContexteInstallation, DepuisUnBtrfs) {
  DossierTemporaire base;
  DisqueBtrfs disque(base.chemin());
  if (disque.absent()) GTEST_SKIP() << *disque.absent();
  const fs::path bin = disque.racine() / "bin";
  fs::create_directories(bin);
  fs::create_directories(disque.racine() / "tmp");
  fs::copy_file("/proc/self/exe", bin / "app_installation");
  fs::permissions(bin / "app_installation", fs::perms(0755));
  se_trouver_depuis(bin / "app_installation", disque.racine() / "tmp");
}

// On an overlay whose lower layer holds the program and a hard link to it, any change of the
// program's metadata copies it up: stat gives the upper file's inode from then on, while the
// inode the overlay serves, which /proc/self/maps names on recent kernels, keeps the lower file's
// number. The program is found there all the same, started directly or through a loader (from a
// link the loader's case makes beside it on the overlay).
TEST(ContexteInstallation, DepuisUnOverlayQuiACopieLeProgramme) {
  DossierTemporaire base;
  Superposition overlay(base.chemin(), [](const fs::path& dessous) {
    fs::create_directories(dessous / "bin");
    fs::create_directories(dessous / "tmp");
    fs::copy_file("/proc/self/exe", dessous / "bin" / "app_installation");
    fs::create_hard_link(dessous / "bin" / "app_installation", dessous / "bin" / "kestri");
  });
  if (overlay.absent()) GTEST_SKIP() << *overlay.absent();
  const fs::path programme = overlay.racine() / "bin" / "app_installation";
  fs::permissions(programme, fs::perms(0755));
  se_trouver_depuis(programme, overlay.racine() / "tmp");
}

TEST(ContexteInstallation, LeProgrammeDeCesEssais) {
  const ContexteInstallation c = contexte_installation();
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->executable.filename(), "app_installation");
  EXPECT_TRUE(c->executable.is_absolute());
  EXPECT_EQ(c->dossier_executable, c->executable.parent_path());
  EXPECT_EQ(dossier_de_mise_a_jour(*c), c->dossier_executable / ".kestrani-mise-a-jour");
}

}  // namespace
