// The update worker: its start-up values, its decisions and schedule under an injected clock, its
// checks and installs through a stand-in installer, and its thread answering requests.
#include <chrono>
#include <condition_variable>
#include <future>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dossier_temporaire.hpp"
#include "mise_a_jour/travailleur.hpp"
#include "textes/outils.hpp"

using namespace kestrani;
using namespace std::chrono_literals;
using coeur::ModeDeMiseAJour;
using Genre = DecisionMiseAJour::Genre;

namespace {

// A fixed instant: 2025-03-03 14:05:00 UTC.
const InstantMural T0 = InstantMural(std::chrono::seconds(1741010700));

// Every link built under this prefix passes the origin check in the ChercherVersion cases; links
// under any other host, and feeds not starting with it, are refused.
const std::string SERVEUR = "https://gitlab.com/";
// The feed address handed to chercher_version and set on the fixture's state; the download stub in
// EtapesDansLOrdre asserts that it receives exactly this string.
const std::string URL = SERVEUR + "api/v4/projects/tovald%2Fkestrani/releases/permalink/latest";

// The release object the server would send for `tag`, with links to its archive and SHA256SUMS.
std::string release(const std::string& tag, bool a_venir = false, std::vector<std::string> liens = {}) {
  // With no links given, the defaults are an archive named from the tag minus its first character,
  // plus SHA256SUMS: "v0.5.0" gives v = "0.5.0" and
  // ".../t/uploads/1/kestrani-0.5.0-linux-x86_64.tar.gz".
  if (liens.empty()) {
    const std::string v = tag.substr(1);
    liens = {SERVEUR + "t/uploads/1/kestrani-" + v + "-linux-x86_64.tar.gz", SERVEUR + "t/uploads/2/SHA256SUMS"};
  }
  std::string json;
  // Each link becomes {"url": "..."}, joined by ", "; the first gets no separator because json is
  // still empty at that point.
  for (const std::string& l : liens) json += fmt::format("{}{{\"url\": \"{}\"}}", json.empty() ? "" : ", ", l);
  // fmt writes the bool as true or false, so upcoming_release is a JSON boolean; the doubled
  // braces print as single literal braces.
  return fmt::format(R"({{"tag_name": "{}", "upcoming_release": {}, "assets": {{"links": [{}]}}}})", tag, a_venir,
                     json);
}

// The InfoVersion that chercher_version should return for release() with default links: the
// archive name comes from info_de_version and the two links use the same upload paths, so the two
// compare equal in the check cases.
InfoVersion info(Version v) {
  InfoVersion i = info_de_version(v);
  i.lien_archive = SERVEUR + "t/uploads/1/" + i.nom_archive;
  i.lien_sommes = SERVEUR + "t/uploads/2/SHA256SUMS";
  return i;
}

// Answers as told and counts what it was asked.
class InstallateurFactice final : public Installateur {
 public:
  // By default the server offers v0.5.0, which is newer than the built-in 0.4.0 seen when the
  // environment is unset, and every install reports that the asked version is now in place.
  std::function<tl::expected<std::string, std::string>(std::string_view)> telecharger =
      [](std::string_view) { return release("v0.5.0"); };
  std::function<tl::expected<Version, std::string>(const InfoVersion&, const SuiviDInstallation&)> installer =
      [](const InfoVersion& i, const SuiviDInstallation&) { return tl::expected<Version, std::string>(i.version); };
  // What versions_installees answers; it is empty unless a test fills it, as the mismatch test
  // does.
  std::vector<ProgrammeInterroge> programmes;
  // Atomic because the thread tests increment these on the worker thread while the test thread
  // reads them.
  std::atomic<int> telechargements = 0;
  std::atomic<int> installations = 0;

  // Counts each call before delegating, so failed downloads count too; EtapesDansLOrdre expects
  // exactly one per check, and the plain-text feed test expects zero.
  tl::expected<std::string, std::string> telecharger_texte(std::string_view url) override {
    ++telechargements;
    return telecharger(url);
  }
  // Counted the same way, so a test can tell that a decision did not lead to an install.
  tl::expected<Version, std::string> installer_version(const InfoVersion& i, const SuiviDInstallation& suivi) override {
    ++installations;
    return installer(i, suivi);
  }
  ProgrammesInstalles versions_installees(const SuiviDInstallation&) override { return programmes; }
};

// Wraps a configuration in the shared store; with no mode it records a load error instead, which
// mode_de_mise_a_jour reports as nullopt rather than as some default mode.
Magasin magasin_en_mode(std::optional<ModeDeMiseAJour> mode) {
  MagasinDeConfiguration valeur;
  if (mode)
    valeur.configuration.mise_a_jour = *mode;
  else
    valeur.erreur_de_chargement = "la configuration est illisible";
  return std::make_shared<MagasinPartage>(std::move(valeur));
}

// ------------------------------------------------------------------ start-up values

class Creation : public testing::Test {
 protected:
  // setenv affects the whole process and creer_etat_mise_a_jour reads these variables, so clearing
  // them after each test keeps one test's values out of the next.
  void TearDown() override {
    unsetenv("KESTRANI_VERSION_INSTALLEE");
    unsetenv("KESTRANI_MISES_A_JOUR");
  }
};

// In these cases the installed version comes from the variable only when, after trimming
// whitespace, it parses as three numbers: " \t0.3.0\n " gives 0.3.0, and "00.4.0" gives 0.4.0.
// "0.3", "v0.3.0", the empty string and a trailing invalid byte all fall back to 0.4.0.
// version_integree holds 0.4.0 only when the value read differs from it, so "0.4.0" and "00.4.0"
// leave it empty.
TEST_F(Creation, VersionInstalleeDeLEnvironnement) {
  struct Cas {
    const char* valeur;  // null: unset
    Version installee;
    std::optional<Version> integree;
  };
  const Cas cas[] = {
      {nullptr, {0, 4, 0}, std::nullopt},
      {"0.3.0", {0, 3, 0}, Version{0, 4, 0}},
      {" \t0.3.0\n ", {0, 3, 0}, Version{0, 4, 0}},
      {"1.0.0", {1, 0, 0}, Version{0, 4, 0}},
      {"0.4.0", {0, 4, 0}, std::nullopt},
      {"00.4.0", {0, 4, 0}, std::nullopt},
      {"0.3", {0, 4, 0}, std::nullopt},
      {"v0.3.0", {0, 4, 0}, std::nullopt},
      {"", {0, 4, 0}, std::nullopt},
      {"0.3.0\xff", {0, 4, 0}, std::nullopt},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.valeur ? c.valeur : "(unset)");
    if (c.valeur)
      setenv("KESTRANI_VERSION_INSTALLEE", c.valeur, 1);
    else
      unsetenv("KESTRANI_VERSION_INSTALLEE");
    // A fresh state per case, because the variable is read only when the state is created.
    auto etat = creer_etat_mise_a_jour({}, T0);
    EXPECT_EQ(etat->version_installee, c.installee);
    EXPECT_EQ(etat->version_integree, c.integree);
  }
}

// A non-empty variable replaces the default feed and is kept verbatim, spaces included; refusing
// it is left to the check. Every new state is also checked for its starting values.
TEST_F(Creation, AdresseDuFluxEtPremiereVerification) {
  struct Cas {
    const char* valeur;
    std::string url;
  };
  const std::string defaut = "https://gitlab.com/api/v4/projects/tovald%2Fkestrani/releases/permalink/latest";
  const Cas cas[] = {
      {nullptr, defaut},
      {"", defaut},
      {"https://127.0.0.1:8443/api/v4/projects/tovald%2Fkestrani/releases/permalink/latest",
       "https://127.0.0.1:8443/api/v4/projects/tovald%2Fkestrani/releases/permalink/latest"},
      {" http://ailleurs/ ", " http://ailleurs/ "},  // taken unchanged; the check refuses it
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.valeur ? c.valeur : "(unset)");
    if (c.valeur)
      setenv("KESTRANI_MISES_A_JOUR", c.valeur, 1);
    else
      unsetenv("KESTRANI_MISES_A_JOUR");
    auto etat = creer_etat_mise_a_jour({}, T0);
    EXPECT_EQ(etat->url_des_versions, c.url);
    EXPECT_EQ(etat->interne.statut, StatutMiseAJour(StatutMiseAJour::PasEncoreCherche{}));
    // The first automatic check comes 15 s after the given start instant, not at once.
    EXPECT_EQ(etat->interne.prochaine_verification, T0 + 15s);
    EXPECT_EQ(etat->interne.demande, DemandeMiseAJour::Aucune);
    EXPECT_FALSE(etat->relance_demandee);
  }
  // The test program's own place.
  auto etat = creer_etat_mise_a_jour({}, T0);
  // The location is taken from the running test binary itself, so its file name is the test
  // program's, and the folder is its parent.
  ASSERT_TRUE(etat->installation.has_value());
  EXPECT_EQ(etat->installation->executable.filename(), "app_mise_a_jour");
  EXPECT_EQ(etat->installation->dossier_executable, etat->installation->executable.parent_path());
}

// Each mode survives a round trip through the store; an unreadable configuration yields no mode at
// all.
TEST(ModeDeMiseAJour, LuDuMagasin) {
  for (auto mode : {ModeDeMiseAJour::automatique, ModeDeMiseAJour::proposee, ModeDeMiseAJour::manuelle})
    EXPECT_EQ(mode_de_mise_a_jour(magasin_en_mode(mode)), mode);
  EXPECT_EQ(mode_de_mise_a_jour(magasin_en_mode(std::nullopt)), std::nullopt);
}

// ------------------------------------------------------------------ decisions

TEST(Decider, TableDesPassages) {
  // One-letter aliases keep each table row on a single line.
  const auto a = ModeDeMiseAJour::automatique;
  const auto p = ModeDeMiseAJour::proposee;
  const auto m = ModeDeMiseAJour::manuelle;
  // The mode when the configuration could not be read; it is tested alongside the three real
  // modes.
  const std::optional<ModeDeMiseAJour> indetermine;
  const InfoVersion offerte = info({0, 5, 0});
  const StatutMiseAJour pas_encore = StatutMiseAJour::PasEncoreCherche{};
  const StatutMiseAJour a_jour = StatutMiseAJour::AJour{T0};
  const StatutMiseAJour disponible = StatutMiseAJour::Disponible{offerte};
  // Echec without a version is a failed check; with a version, as on the next line, it is a failed
  // install that keeps the offer so it can be retried.
  const StatutMiseAJour echec_verif = StatutMiseAJour::Echec{"x", std::nullopt, T0};
  const StatutMiseAJour echec_install = StatutMiseAJour::Echec{"x", offerte, T0};
  const StatutMiseAJour recherche = StatutMiseAJour::Recherche{};
  const StatutMiseAJour installation = StatutMiseAJour::Installation{{0, 5, 0}};
  const StatutMiseAJour installee = StatutMiseAJour::Installee{{0, 5, 0}};
  const auto V = DemandeMiseAJour::Verifier;
  const auto I = DemandeMiseAJour::Installer;
  const auto R = DemandeMiseAJour::Aucune;

  // ligne holds __LINE__, so SCOPED_TRACE names the failing row of the table.
  struct Cas {
    int ligne;
    StatutMiseAJour statut;
    std::optional<ModeDeMiseAJour> mode;
    DemandeMiseAJour demande;
    bool echue;  // the next check's time has come
    Genre genre;
    std::optional<InfoVersion> a_installer = std::nullopt;
  };
  const Cas cas[] = {
      // Busy or done: every request is dropped, no check.
      {__LINE__, recherche, a, V, true, Genre::Attendre},
      {__LINE__, recherche, a, I, true, Genre::Attendre},
      {__LINE__, installation, p, V, true, Genre::Attendre},
      {__LINE__, installation, m, I, false, Genre::Attendre},
      {__LINE__, installee, a, V, true, Genre::Attendre},
      {__LINE__, installee, a, I, true, Genre::Attendre},
      {__LINE__, installee, a, R, true, Genre::Attendre},
      // "Check now" in any mode.
      {__LINE__, pas_encore, m, V, false, Genre::Verifier},
      {__LINE__, a_jour, indetermine, V, false, Genre::Verifier},
      {__LINE__, disponible, p, V, false, Genre::Verifier},
      {__LINE__, echec_install, a, V, false, Genre::Verifier},
      // "Install" needs a version on offer.
      {__LINE__, disponible, m, I, false, Genre::Installer, offerte},
      {__LINE__, echec_install, indetermine, I, false, Genre::Installer, offerte},
      {__LINE__, echec_verif, a, I, true, Genre::Attendre},
      {__LINE__, a_jour, a, I, true, Genre::Attendre},
      {__LINE__, pas_encore, p, I, true, Genre::Attendre},
      // No request: the schedule, in the modes that check on their own.
      {__LINE__, pas_encore, a, R, true, Genre::Verifier},
      {__LINE__, pas_encore, p, R, true, Genre::Verifier},
      {__LINE__, pas_encore, a, R, false, Genre::Attendre},
      {__LINE__, pas_encore, m, R, true, Genre::Attendre},
      {__LINE__, pas_encore, indetermine, R, true, Genre::Attendre},
      {__LINE__, a_jour, a, R, true, Genre::Verifier},
      {__LINE__, disponible, p, R, true, Genre::Verifier},
      {__LINE__, echec_verif, p, R, true, Genre::Verifier},
      {__LINE__, echec_install, m, R, true, Genre::Attendre},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.ligne);
    // The next check is due at T0. A due row decides at T0; the others decide 10 s early, which
    // makes the expected wait below 10 s for them and the 60 s cap for due rows.
    EtatInterneMiseAJour interne{c.statut, T0, c.demande};
    const InstantMural maintenant = c.echue ? T0 : T0 - 10s;
    const DecisionMiseAJour d = decider(interne, c.mode, maintenant);
    EXPECT_EQ(d.genre, c.genre);
    // decider clears the request whether it acted on it or dropped it, so a request refused in a
    // busy status cannot fire later; it never changes the status itself.
    EXPECT_EQ(interne.demande, DemandeMiseAJour::Aucune);  // taken or dropped, never left
    EXPECT_EQ(interne.statut, c.statut);
    if (c.a_installer) {
      EXPECT_EQ(d.a_installer, *c.a_installer);
    }
    // Only Attendre decisions carry a meaningful wait, so the wait is checked just for those.
    if (c.genre == Genre::Attendre) {
      EXPECT_EQ(d.attente, c.echue ? 60s : 10s);
    }
  }
}

// The wait until the next check is clamped to between 50 ms and 60 s and rounded up to whole
// milliseconds: 1 234 567 µs is 1234.567 ms, giving 1235 ms; 49 ms and 1 ns are raised to 50 ms. A
// time already due or past gives the 60 s cap, not zero.
TEST(Decider, DureeDAttente) {
  struct Cas {
    std::chrono::system_clock::duration avant_la_prochaine;
    std::chrono::milliseconds attente;
  };
  const Cas cas[] = {
      {15s, 15s},
      {60s, 60s},
      {61s, 60s},
      {24h, 60s},
      {50ms, 50ms},
      {49ms, 50ms},
      {1ns, 50ms},
      {1234567us, 1235ms},  // rounded up: never wakes just before the time
      {0s, 60s},            // due now or past: a minute at most
      {-1h, 60s},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::microseconds>(c.avant_la_prochaine).count());
    EXPECT_EQ(duree_d_attente(T0 + c.avant_la_prochaine, T0), c.attente);
  }
}

// ------------------------------------------------------------------ a check

TEST(ChercherVersion, EtapesDansLOrdre) {
  const std::string archive = SERVEUR + "t/uploads/1/kestrani-0.5.0-linux-x86_64.tar.gz";
  const std::string sommes = SERVEUR + "t/uploads/2/SHA256SUMS";
  struct Cas {
    int ligne;
    tl::expected<std::string, std::string> servi;
    tl::expected<InfoVersion, std::string> attendu;
  };
  const Cas cas[] = {
      {__LINE__, release("v0.5.0"), info({0, 5, 0})},
      {__LINE__, tl::unexpected(std::string("curl a échoué — curl: (6) Could not resolve host: gitlab.com")),
       tl::unexpected(std::string("curl a échoué — curl: (6) Could not resolve host: gitlab.com"))},
      {__LINE__, std::string(R"({"tag_name": "v0.5.0"})"),
       tl::unexpected(std::string(
           "la release lue sur le serveur est illisible — missing field `assets` at line 1 column 22"))},
      {__LINE__, std::string("<html>"),
       tl::unexpected(std::string(
           "la release lue sur le serveur est illisible — expected value at line 1 column 1"))},
      {__LINE__, release("v0.5.0", true),
       tl::unexpected(std::string("la dernière release n'est pas encore publiée"))},
      {__LINE__, release("0.5.0"), tl::unexpected(std::string("« 0.5.0 » n'est pas un numéro de version"))},
      {__LINE__, release("v0.5.0", false, {sommes}),
       tl::unexpected(std::string("la release ne propose pas kestrani-0.5.0-linux-x86_64.tar.gz"))},
      {__LINE__, release("v0.5.0", false, {archive}),
       tl::unexpected(std::string("la release ne propose pas SHA256SUMS"))},
      {__LINE__, release("v0.5.0", false, {archive, "https://ailleurs.org/SHA256SUMS"}),
       tl::unexpected(std::string("lien refusé, hors du serveur des versions : https://ailleurs.org/SHA256SUMS"))},
      // The links fail the check even when the version is not newer.
      {__LINE__, release("v0.1.0", false, {"https://ailleurs.org/kestrani-0.1.0-linux-x86_64.tar.gz"}),
       tl::unexpected(std::string(
           "lien refusé, hors du serveur des versions : https://ailleurs.org/kestrani-0.1.0-linux-x86_64.tar.gz"))},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.ligne);
    InstallateurFactice installateur;
    // Captures the case by reference, asserts the address asked for, and serves the case's body or
    // error.
    installateur.telecharger = [&](std::string_view url) {
      EXPECT_EQ(url, URL);
      return c.servi;
    };
    EXPECT_EQ(chercher_version(installateur, URL), c.attendu);
    EXPECT_EQ(installateur.telechargements, 1);
  }
}

// Whatever the server sends, the sentence quotes at most a line's worth of it: a tag longer than
// any version is refused without being read, and quoted cut; so are a link and the JSON reader's
// quote of a string.
TEST(ChercherVersion, LesTextesDuServeurSontCoupes) {
  // A 1 MiB tag; the expected quote keeps 200 characters (v plus 199 nines) and then an ellipsis.
  const std::string long_texte = "v" + std::string(1 << 20, '9');
  const std::string cite = "v" + std::string(199, '9') + "…";
  // 65 bytes that read as version 1.2.3 but for their length.
  const std::string zeros = "v" + std::string(59, '0') + "1.2.3";
  const std::string lien = "https://ailleurs.org/" + std::string(1 << 20, 'l') + "/SHA256SUMS";
  const std::string archive = SERVEUR + "t/uploads/1/kestrani-0.5.0-linux-x86_64.tar.gz";
  struct Cas {
    const char* nom;
    std::string servi;
    std::string attendu;
  };
  // In the multi-line case, "\\n" in this source is a JSON escape, so the tag holds two real
  // newlines; the quote shows each one as a space, giving "v0.5.0  v0.6.0". The 65-byte tag of
  // zeros is short enough to be quoted whole, yet it is still refused as a version. The reader's
  // message starts with the 22-character text invalid type: string ", so the quoted string keeps
  // LONGUEUR_DE_CITATION minus 22 characters.
  const Cas cas[] = {
      {"a tag of 1 MiB", release(long_texte, false, {archive}), "« " + cite + " » n'est pas un numéro de version"},
      {"a tag too long to be a version", release(zeros, false, {archive}),
       "« " + zeros + " » n'est pas un numéro de version"},
      {"a tag over several lines", release("v0.5.0\\n\\nv0.6.0", false, {archive}),
       "« v0.5.0  v0.6.0 » n'est pas un numéro de version"},
      {"a link of 1 MiB", release("v0.5.0", false, {archive, lien}),
       "lien refusé, hors du serveur des versions : https://ailleurs.org/" + std::string(179, 'l') + "…"},
      {"a string of 1 MiB where a boolean goes",
       fmt::format(R"({{"tag_name": "v0.5.0", "upcoming_release": "{}", "assets": {{"links": []}}}})", long_texte),
       "la release lue sur le serveur est illisible — invalid type: string \"" +
           std::string(long_texte, 0, LONGUEUR_DE_CITATION - 22) + "…"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    InstallateurFactice installateur;
    installateur.telecharger = [&](std::string_view) { return c.servi; };
    EXPECT_EQ(chercher_version(installateur, URL), tl::unexpected(c.attendu));
  }
  // 58 zeros plus "v" and "1.2.3" make 64 bytes, which is accepted, while the 65-byte tag above is
  // refused: this sets the length limit for a tag.
  EXPECT_EQ(version_du_tag("v" + std::string(58, '0') + "1.2.3"), Version({1, 2, 3}));  // 64 bytes
}

// Plain http, an upper-case scheme and an address with no scheme are all refused with zero
// downloads, so nothing is fetched from an address that fails the check.
TEST(ChercherVersion, FluxEnClairRefuseAvantToutTelechargement) {
  for (const char* url : {"http://gitlab.com/api/latest", "HTTPS://gitlab.com/api/latest", "gitlab.com/api"}) {
    SCOPED_TRACE(url);
    InstallateurFactice installateur;
    EXPECT_EQ(chercher_version(installateur, url),
              tl::unexpected(fmt::format("lien refusé, hors du serveur des versions : {}", url)));
    EXPECT_EQ(installateur.telechargements, 0);
  }
}

// The check result is compared with an installed version of 0.4.0. A failure gives an Echec
// without a version and a retry in 1 h. An equal or older release gives AJour and 24 h. A newer
// release gives Recherche with installer set in automatique mode, so the install follows. In every
// other mode, unknown included, it gives Disponible, also with 24 h.
TEST(ConclureVerification, StatutEtProchaineVerification) {
  const InfoVersion v050 = info({0, 5, 0});
  const InfoVersion v040 = info({0, 4, 0});
  const InfoVersion v030 = info({0, 3, 0});
  const tl::expected<InfoVersion, std::string> echec = tl::unexpected(std::string("raison"));
  const auto a = ModeDeMiseAJour::automatique;
  const auto p = ModeDeMiseAJour::proposee;
  const auto m = ModeDeMiseAJour::manuelle;
  struct Cas {
    int ligne;
    tl::expected<InfoVersion, std::string> trouvee;
    std::optional<ModeDeMiseAJour> mode;
    StatutMiseAJour statut;
    std::chrono::seconds delai;
    bool installer;
  };
  const Cas cas[] = {
      {__LINE__, echec, a, StatutMiseAJour::Echec{"raison", std::nullopt, T0}, 3600s, false},
      {__LINE__, echec, m, StatutMiseAJour::Echec{"raison", std::nullopt, T0}, 3600s, false},
      {__LINE__, v040, a, StatutMiseAJour::AJour{T0}, 86400s, false},
      {__LINE__, v030, p, StatutMiseAJour::AJour{T0}, 86400s, false},
      {__LINE__, v050, a, StatutMiseAJour::Recherche{}, 86400s, true},
      {__LINE__, v050, p, StatutMiseAJour::Disponible{v050}, 86400s, false},
      {__LINE__, v050, m, StatutMiseAJour::Disponible{v050}, 86400s, false},
      {__LINE__, v050, std::nullopt, StatutMiseAJour::Disponible{v050}, 86400s, false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.ligne);
    const ConclusionDeVerification r = conclure_verification(c.trouvee, {0, 4, 0}, {}, c.mode, T0);
    EXPECT_EQ(r.statut, c.statut);
    EXPECT_EQ(r.prochaine_verification, T0 + c.delai);
    EXPECT_EQ(r.installer, c.installer);
  }
  // A copy posing as 0.3.0 finds 0.4.0 newer.
  EXPECT_EQ(conclure_verification(v040, {0, 3, 0}, {}, p, T0).statut,
            StatutMiseAJour(StatutMiseAJour::Disponible{v040}));
}

// The statuses one check or install goes through, as the interface is told of them.
class Sequence : public testing::Test {
 protected:
  void SetUp() override {
    // Every notification appends a snapshot of the status, so vus_ records the statuses in order;
    // the URL replaces whatever the environment gave.
    etat_ = creer_etat_mise_a_jour([this] { vus_.push_back(etat_mise_a_jour(*etat_)); }, T0);
    etat_->url_des_versions = URL;
  }
  std::shared_ptr<EtatPartageMiseAJour> etat_;
  std::vector<StatutMiseAJour> vus_;
  InstallateurFactice installateur_;
  // A fixed clock makes the Echec instants and next-check times exact: T0 + 5 s.
  Horloge horloge_ = [] { return T0 + 5s; };
};

TEST_F(Sequence, AutomatiqueInstalleSansPasserParDisponible) {
  // In automatique mode, Recherche is reported twice, once at the start and once at a conclusion
  // that leaves an install pending. Then come Installation and Installee, with no Disponible
  // between them.
  verifier(*etat_, ModeDeMiseAJour::automatique, installateur_, horloge_);
  const std::vector<StatutMiseAJour> attendus{StatutMiseAJour::Recherche{}, StatutMiseAJour::Recherche{},
                                              StatutMiseAJour::Installation{{0, 5, 0}},
                                              StatutMiseAJour::Installee{{0, 5, 0}}};
  EXPECT_EQ(vus_, attendus);
  EXPECT_EQ(etat_->interne.prochaine_verification, T0 + 5s + 86400s);
}

TEST_F(Sequence, InstallationEchoueeGardeSaVersion) {
  // Only the install fails; the check still finds 0.5.0, so the four statuses end in an Echec that
  // keeps that offer.
  installateur_.installer = [](const InfoVersion&, const SuiviDInstallation&) {
    return tl::expected<Version, std::string>(tl::unexpect, "curl a échoué — curl: (22) The requested URL returned error: 404");
  };
  verifier(*etat_, ModeDeMiseAJour::automatique, installateur_, horloge_);
  ASSERT_EQ(vus_.size(), 4u);
  EXPECT_EQ(vus_[3], StatutMiseAJour(StatutMiseAJour::Echec{
                         "curl a échoué — curl: (22) The requested URL returned error: 404", info({0, 5, 0}), T0 + 5s}));
  // The install is asked for again by the user: the same version.
  EtatInterneMiseAJour interne = etat_->interne;
  // A copy of the internal state, so the shared state is left untouched; a manual install request
  // on it offers the same 0.5.0 again.
  interne.demande = DemandeMiseAJour::Installer;
  EXPECT_EQ(decider(interne, ModeDeMiseAJour::manuelle, T0).a_installer, info({0, 5, 0}));
}

// Another running copy installs the version meanwhile: the status says so while this copy waits,
// then the version is installed here too, and the relaunch is on offer. When what is in place is
// newer than the version on offer, the status names the version in place.
TEST_F(Sequence, UneAutreCopieInstalleLaMemeVersion) {
  installateur_.installer = [](const InfoVersion& i, const SuiviDInstallation& suivi) {
    // Reporting through suivi from inside the install adds a second Installation status with the
    // flag set, between the first one and Installee.
    suivi(true);
    return tl::expected<Version, std::string>(i.version);
  };
  installer(*etat_, info({0, 5, 0}), installateur_, horloge_);
  EXPECT_EQ(vus_, (std::vector<StatutMiseAJour>{StatutMiseAJour::Installation{{0, 5, 0}},
                                               StatutMiseAJour::Installation{{0, 5, 0}, true},
                                               StatutMiseAJour::Installee{{0, 5, 0}}}));

  vus_.clear();
  // The install reports 0.5.1, newer than the 0.5.0 asked for, and the final status names 0.5.1.
  installateur_.installer = [](const InfoVersion&, const SuiviDInstallation&) {
    return tl::expected<Version, std::string>(Version{0, 5, 1});
  };
  installer(*etat_, info({0, 5, 0}), installateur_, horloge_);
  EXPECT_EQ(vus_.back(), StatutMiseAJour(StatutMiseAJour::Installee{{0, 5, 1}}));
}

// At the start, when the system does not say where the program runs from, the status says that
// neither an install nor the last update's end can be checked: the home window shows it.
TEST_F(Sequence, UnDemarrageQuiNeSaitOuEstLeProgrammeLeDit) {
  // With no known location, cleaning at start-up reports one Echec with no version, timed by the
  // clock, and the reason is extended by the sentence below.
  etat_->installation = tl::unexpected(std::string("le système ne dit pas d'où Kestrani est lancé — Stale file handle"));
  nettoyer_au_lancement(*etat_, horloge_);
  EXPECT_EQ(vus_, (std::vector<StatutMiseAJour>{StatutMiseAJour::Echec{
                      "le système ne dit pas d'où Kestrani est lancé — Stale file handle ; Kestrani ne peut ni "
                      "installer de mise à jour, ni vérifier que la dernière est allée jusqu'au bout",
                      std::nullopt, T0 + 5s}}));
}

// At the start, a swap that did not end and whose old programs cannot be put back (its record
// names a file inside "kestri", which no swap of ours replaces) is left whole, and the status says
// so: the home window shows it. The first check that finds nothing newer does not turn that into
// "up to date" while the installed programs answer different versions: the status says so, with
// the release found, which can be installed again.
TEST_F(Sequence, UneRemiseEnPlaceImpossibleEstDite) {
  DossierTemporaire dossier;
  const std::filesystem::path bin = dossier / "bin";
  const std::filesystem::path ancienne = bin / ".kestrani-mise-a-jour" / "ancienne";
  poser_fichier(bin / "kestrani", "nouveau");
  poser_fichier(bin / "kestri" / "dedans", "?");
  // The explicit length 23 (8 + 1 + 13 + 1) keeps the embedded NUL separators; building from a
  // plain C string would stop at the first one.
  poser_fichier(ancienne / "remplacement-en-cours", std::string("kestrani\0kestri/dedans\0", 23));
  poser_fichier(ancienne / "ancienne-0", "ancien");
  poser_fichier(ancienne / "ancienne-1", "ancien court");
  etat_->installation = EmplacementDuProgramme{bin / "kestrani", bin};
  nettoyer_au_lancement(*etat_, horloge_);
  const std::string attendue =
      "la dernière mise à jour s'est arrêtée avant la fin, et les programmes qu'elle remplaçait n'ont pas pu être "
      "remis en place — " + (ancienne / "remplacement-en-cours").string() +
      " : il nomme « kestri/dedans », qui n'est pas un fichier du dossier de Kestrani. En place : kestrani : "
      "Permission denied. Installe à nouveau la mise à jour, ou Kestrani à la main";
  EXPECT_EQ(vus_, (std::vector<StatutMiseAJour>{StatutMiseAJour::Echec{attendue, std::nullopt, T0 + 5s}}));
  // The old copies and the record are still in place, so the interrupted swap was left whole.
  EXPECT_TRUE(std::filesystem::exists(ancienne / "ancienne-1"));
  EXPECT_TRUE(std::filesystem::exists(ancienne / "remplacement-en-cours"));

  vus_.clear();
  const std::string desaccord = "les programmes de Kestrani répondent des versions différentes — kestrani : 0.5.0, "
                                "kestri : 0.4.0. Installe à nouveau la mise à jour, ou Kestrani à la main";
  // The two programs answer 0.5.0 and 0.4.0. The release found, 0.5.0, is not newer than the
  // installed 0.5.0, yet the status becomes an Echec carrying that release rather than AJour. The
  // next check is 24 h away, not the 1 h used after a failed check, and nothing is installed.
  installateur_.programmes = {{{"kestrani", "kestrani"}, Version{0, 5, 0}}, {{"kestri", "kestri"}, Version{0, 4, 0}}};
  etat_->version_installee = {0, 5, 0};
  verifier(*etat_, ModeDeMiseAJour::automatique, installateur_, horloge_);
  EXPECT_EQ(vus_, (std::vector<StatutMiseAJour>{StatutMiseAJour::Recherche{},
                                               StatutMiseAJour::Echec{desaccord, info({0, 5, 0}), T0 + 5s}}));
  EXPECT_EQ(etat_->interne.prochaine_verification, T0 + 5s + 86400s);
  EXPECT_EQ(installateur_.installations, 0);
}

TEST_F(Sequence, ProposeeOuEchec) {
  // In proposee mode the check stops at Disponible and does not install.
  verifier(*etat_, ModeDeMiseAJour::proposee, installateur_, horloge_);
  EXPECT_EQ(vus_, (std::vector<StatutMiseAJour>{StatutMiseAJour::Recherche{},
                                               StatutMiseAJour::Disponible{info({0, 5, 0})}}));
  EXPECT_EQ(installateur_.installations, 0);

  vus_.clear();
  installateur_.telecharger = [](std::string_view) {
    return tl::expected<std::string, std::string>(tl::unexpect, "curl introuvable : la mise à jour s'en sert");
  };
  // Once the download fails, even automatique mode ends in an Echec without a version, and the
  // next try comes 1 h after the clock time.
  verifier(*etat_, ModeDeMiseAJour::automatique, installateur_, horloge_);
  EXPECT_EQ(vus_, (std::vector<StatutMiseAJour>{
                      StatutMiseAJour::Recherche{},
                      StatutMiseAJour::Echec{"curl introuvable : la mise à jour s'en sert", std::nullopt, T0 + 5s}}));
  EXPECT_EQ(etat_->interne.prochaine_verification, T0 + 5s + 3600s);
}

// ------------------------------------------------------------------ the thread

// Waits (at most 20 s) until the status satisfies `condition`, woken by the worker's notifications.
class Observateur {
 public:
  // Counts and wakes every waiter under m_, so a waiter cannot miss a notification between testing
  // its condition and going to sleep.
  std::function<void()> notification() {
    return [this] {
      std::lock_guard l(m_);
      ++n_;
      cv_.notify_all();
    };
  }
  int notifications() {
    std::lock_guard l(m_);
    return n_;
  }
  template <class F>
  bool attendre(EtatPartageMiseAJour& etat, F condition) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, 20s, [&] {
      // m_ is released while the status is read and taken back before returning, as wait_for
      // requires, so m_ is never held during that read.
      l.unlock();
      const bool ok = condition(etat_mise_a_jour(etat));
      l.lock();
      return ok;
    });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int n_ = 0;
};

TEST(Fil, InstallerDemandePendantLaVerification) {
  // Everything the worker holds lives as long as its thread, which never ends.
  auto observateur = std::make_shared<Observateur>();
  // A real clock, because the worker runs for real on its own thread; the objects it uses are held
  // by shared pointers captured by that detached thread.
  auto etat = creer_etat_mise_a_jour(observateur->notification(), std::chrono::system_clock::now());
  etat->url_des_versions = URL;
  auto installateur = std::make_shared<InstallateurFactice>();
  // The download blocks on this promise, so the test can post its install request while the check
  // is still running.
  auto pendant = std::make_shared<std::promise<void>>();
  auto suite = std::make_shared<std::shared_future<void>>(pendant->get_future().share());
  installateur->telecharger = [suite](std::string_view) {
    suite->wait();
    return tl::expected<std::string, std::string>(release("v0.5.0"));
  };
  // Manual mode: the worker does not check on its own, only after demander_verification.
  const Magasin magasin = magasin_en_mode(ModeDeMiseAJour::manuelle);
  std::thread([etat, magasin, installateur] {
    verifier_mise_a_jour(*etat, magasin, *installateur, [] { return std::chrono::system_clock::now(); });
  }).detach();

  demander_verification(*etat);
  ASSERT_TRUE(observateur->attendre(*etat, [](const StatutMiseAJour& s) {
    return std::holds_alternative<StatutMiseAJour::Recherche>(s);
  }));
  // Posted while the check runs: taken once it concluded with a version on offer.
  demander_installation(*etat);
  // Releasing the download lets the check conclude with 0.5.0 on offer; the pending install
  // request is then taken, and exactly one install follows.
  pendant->set_value();
  ASSERT_TRUE(observateur->attendre(*etat, [](const StatutMiseAJour& s) {
    return s == StatutMiseAJour(StatutMiseAJour::Installee{{0, 5, 0}});
  }));
  EXPECT_EQ(installateur->installations, 1);


  // The relaunch flag, which the shell takes back each frame; the interface is woken for it.
  const int avant = observateur->notifications();
  demander_relance(*etat);
  // exchange(false) reads and clears the flag in one step; the second read is false, so one
  // relaunch request sets the flag once.
  EXPECT_TRUE(etat->relance_demandee.exchange(false));
  EXPECT_FALSE(etat->relance_demandee.exchange(false));
  // demander_relance notifies exactly once.
  EXPECT_EQ(observateur->notifications(), avant + 1);
}

TEST(Fil, LancerPuisVerifierAlaDemande) {
  // A feed in clear text: the check fails before anything leaves the machine.
  setenv("KESTRANI_MISES_A_JOUR", "http://example.com/api/latest", 1);
  auto observateur = std::make_shared<Observateur>();
  // The variable is read when the state is created, so unsetting it on the next line does not
  // change this worker's feed.
  auto etat = lancer_mise_a_jour(magasin_en_mode(ModeDeMiseAJour::manuelle), observateur->notification());
  unsetenv("KESTRANI_MISES_A_JOUR");
  // Manual mode, so no check has happened before the explicit request.
  EXPECT_EQ(etat_mise_a_jour(*etat), StatutMiseAJour(StatutMiseAJour::PasEncoreCherche{}));
  demander_verification(*etat);
  ASSERT_TRUE(observateur->attendre(*etat, [](const StatutMiseAJour& s) {
    return std::holds_alternative<StatutMiseAJour::Echec>(s);
  }));
  const auto echec = std::get<StatutMiseAJour::Echec>(etat_mise_a_jour(*etat));
  EXPECT_EQ(echec.erreur, "lien refusé, hors du serveur des versions : http://example.com/api/latest");
  // The refusal is a check failure, so no version is attached.
  EXPECT_EQ(echec.version, std::nullopt);
}

// ------------------------------------------------------------------ time texts

TEST(TexteHeureVerification, AujourdhuiOuUnAutreJour) {
  // On the same local day the text is only the time; on any other day, earlier or later, the date
  // is added.
  struct Cas {
    const char* fuseau;
    InstantMural maintenant;
    const char* texte;
  };
  const Cas cas[] = {
      {"UTC0", T0 + 8h, "à 14:05"},
      {"UTC0", T0 + 10h, "le 03/03 à 14:05"},
      {"UTC0", T0 - 365 * 24h, "le 03/03 à 14:05"},
      // Local dates: 23:05 on the 3rd nine hours east, where midnight comes 55 minutes later.
      {"XXX-9", T0 + 54min, "à 23:05"},
      {"XXX-9", T0 + 55min, "le 03/03 à 23:05"},
  };
  // TZ is saved here and restored below, and tzset makes the C library reread it after each
  // change, so later tests see the original zone.
  const char* avant = std::getenv("TZ");
  const std::string ancien = avant ? avant : "";
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.texte);
    setenv("TZ", c.fuseau, 1);
    tzset();
    EXPECT_EQ(texte_heure_verification(T0, c.maintenant), c.texte);
  }
  if (avant)
    setenv("TZ", ancien.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
