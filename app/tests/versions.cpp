// Version numbers, the release object, the server's origin, download links and checksum lines.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mise_a_jour/versions.hpp"

using namespace kestrani;

namespace {

// Each text goes through lire_version and must give the expected result, std::nullopt meaning
// refusal. Accepted texts are three runs of ASCII digits joined by single dots, with leading zeros
// allowed and each part fitting 32 bits: 4294967295 passes, while 4294967296 and a twenty-digit
// part are refused. Any sign, space, suffix, prefix, missing or extra part, or non-ASCII digit is
// refused.
TEST(LireVersion, AccepteesEtRefusees) {
  struct Cas {
    const char* texte;
    std::optional<Version> attendue;
  };
  const Cas cas[] = {
      {"1.2.3", Version{1, 2, 3}},
      {"01.002.0003", Version{1, 2, 3}},
      {"0.0.0", Version{0, 0, 0}},
      {"4294967295.0.0", Version{4294967295u, 0, 0}},
      {"0.0.4294967295", Version{0, 0, 4294967295u}},
      {"4294967296.0.0", std::nullopt},
      {"0.0.99999999999999999999", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1.2.3.", std::nullopt},
      {".1.2.3", std::nullopt},
      {"1..3", std::nullopt},
      {"1.2.", std::nullopt},
      {"+1.2.3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"1.-2.3", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"1.2.3 ", std::nullopt},
      {"1.2.3-rc1", std::nullopt},
      {"1.2.٣", std::nullopt},  // an Arabic-Indic digit
      {"", std::nullopt},
      {"v1.2.3", std::nullopt},
  };
  for (const Cas& c : cas) {
    // SCOPED_TRACE puts the text in any failure message, so a failing case can be found among the
    // others.
    SCOPED_TRACE(c.texte);
    EXPECT_EQ(lire_version(c.texte), c.attendue);
  }
}

TEST(Version, OrdreEtTexte) {
  EXPECT_GT(*lire_version("0.10.0"), *lire_version("0.9.9"));
  EXPECT_GT(*lire_version("1.0.0"), *lire_version("0.99.99"));
  EXPECT_GT(*lire_version("0.4.1"), *lire_version("0.4.0"));
  EXPECT_FALSE(*lire_version("0.4.0") > *lire_version("00.4.000"));
  EXPECT_EQ(afficher_version(*lire_version("007.010.000")), "7.10.0");
  EXPECT_EQ(afficher_version({4294967295u, 0, 12}), "4294967295.0.12");
}

// Only a lower-case "v" directly followed by text that lire_version accepts is a tag. Every other
// tag gives the same message, which quotes the tag.
TEST(VersionDuTag, LeVPuisUneVersion) {
  EXPECT_EQ(version_du_tag("v0.5.0"), Version({0, 5, 0}));
  for (const char* tag : {"0.5.0", "V0.5.0", "v", "", "v 0.5.0", "v0.5", "vv0.5.0", "release-5"}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(version_du_tag(tag), tl::unexpected(fmt::format("« {} » n'est pas un numéro de version", tag)));
  }
}

// Keys lire_release does not use, at any depth and of any type (name, _links, count, sources, id,
// released_at, url_type), are skipped. White space after the object is allowed. An absent
// upcoming_release reads as false.
TEST(LireRelease, ClesLuesEtClesIgnorees) {
  auto r = lire_release(
      R"( {"name": "Kestrani 0.5.0", "tag_name": "v0.5.0", "_links": {"self": [1, {"x": null}]},
           "assets": {"count": 2, "sources": [], "links": [
             {"id": 1, "url": "https://h/a", "name": "a"}, {"url": "https://h/b", "url_type": null}]},
           "released_at": "2025-01-01"} )"
      "\t\r\n");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->tag_name, "v0.5.0");
  EXPECT_FALSE(r->upcoming_release);
  ASSERT_EQ(r->assets.links.size(), 2u);
  EXPECT_EQ(r->assets.links[0].url, "https://h/a");
  EXPECT_EQ(r->assets.links[1].url, "https://h/b");

  auto a_venir = lire_release(R"({"upcoming_release": true, "tag_name": "v1.0.0", "assets": {"links": []}})");
  ASSERT_TRUE(a_venir.has_value());
  EXPECT_TRUE(a_venir->upcoming_release);
}

// Each error carries a line and column. In the first case, column 22 is the closing brace of the
// 22-character text, where the missing assets field is noticed. A repeated key is refused. Text
// after the object is refused. Empty text fails at column 0.
TEST(LireRelease, Erreurs) {
  struct Cas {
    const char* texte;
    const char* erreur;
  };
  const Cas cas[] = {
      {R"({"tag_name": "v1.0.0"})", "missing field `assets` at line 1 column 22"},
      {R"({"tag_name": "v1.0.0", "assets": {}})", "missing field `links` at line 1 column 35"},
      {R"({"tag_name": "v1.0.0", "assets": {"links": [{"name": "x"}]}})",
       "missing field `url` at line 1 column 57"},
      {R"({"assets": {"links": []}})", "missing field `tag_name` at line 1 column 25"},
      {R"({"tag_name": 5, "assets": {"links": []}})",
       "invalid type: integer `5`, expected a string at line 1 column 14"},
      {R"({"tag_name": "v1.0.0", "upcoming_release": "yes", "assets": {"links": []}})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 48"},
      {R"({"tag_name": "v1.0.0", "assets": {"links": {}}})",
       "invalid type: map, expected a sequence at line 1 column 44"},
      {R"({"tag_name": "v1.0.0", "tag_name": "v2.0.0", "assets": {"links": []}})",
       "duplicate field `tag_name` at line 1 column 33"},
      {R"({"tag_name": "v1.0.0", "assets": {"links": []}} x)", "trailing characters at line 1 column 49"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.texte);
    auto r = lire_release(c.texte);
    // ASSERT_FALSE stops the test at the first case that parses, so error() is never read from a
    // success.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.erreur);
  }
}

TEST(OrigineDuServeur, OrigineOuRefus) {
  struct Cas {
    const char* url;
    const char* origine;  // null: refused
  };
  const Cas cas[] = {
      {"https://gitlab.com/api/v4/projects/tovald%2Fkestrani/releases/permalink/latest", "https://gitlab.com/"},
      {"https://gitlab.com:8443/x", "https://gitlab.com:8443/"},
      {"https://gitlab.com/", "https://gitlab.com/"},
      {"gitlab.com/api", nullptr},      // no "://"
      {"https://gitlab.com", nullptr},  // nothing after the host
      {"https:///api", nullptr},        // empty host
      // Code never comes over a clear channel, except from this machine.
      {"http://gitlab.com/api", nullptr},
      {"HTTPS://gitlab.com/api", nullptr},
      {"ftp://gitlab.com/api", nullptr},
      {"file://localhost/etc/x", nullptr},
      {"http://127.0.0.1:8080/api", "http://127.0.0.1:8080/"},
      {"http://localhost/api", "http://localhost/"},
      {"http://[::1]:9/api", "http://[::1]:9/"},
      {"http://localhost.example.com/api", nullptr},
      {"http://localhost@example.com/api", nullptr},
      {"http://127.0.0.1:80x/api", nullptr},
      {"http://127.0.0.10/api", nullptr},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.url);
    auto r = origine_du_serveur(c.url);
    if (c.origine != nullptr)
      EXPECT_EQ(r, std::string(c.origine));
    else
      EXPECT_EQ(r, tl::unexpected(fmt::format("lien refusé, hors du serveur des versions : {}", c.url)));
  }
}

// trouver_lien takes the first link whose text after its last "/" equals the file name exactly.
// That link is returned only if it starts with the origin. A refused first match is not replaced
// by a later one that would pass.
TEST(TrouverLien, PremierLienDuNom) {
  const std::string origine = "https://gitlab.com/";
  struct Cas {
    std::vector<Lien> liens;
    const char* fichier;
    tl::expected<std::string, std::string> attendu;
  };
  // This is the same refusal message that origine_du_serveur gives, so a link outside the server
  // reads alike from either function.
  const auto refus = [](const char* url) {
    return tl::unexpected(fmt::format("lien refusé, hors du serveur des versions : {}", url));
  };
  const Cas cas[] = {
      {{{"https://gitlab.com/a/SHA256SUMS"}, {"https://gitlab.com/b/k.tar.gz"}}, "k.tar.gz",
       "https://gitlab.com/b/k.tar.gz"},
      // The first link of that name decides, even outside the server.
      {{{"https://ailleurs.com/k.tar.gz"}, {"https://gitlab.com/k.tar.gz"}}, "k.tar.gz",
       refus("https://ailleurs.com/k.tar.gz")},
      {{{"https://gitlab.com/k.tar.gz"}, {"https://ailleurs.com/k.tar.gz"}}, "k.tar.gz",
       "https://gitlab.com/k.tar.gz"},
      // Same host name followed by more before its first "/".
      {{{"https://gitlab.com.evil.org/k.tar.gz"}}, "k.tar.gz", refus("https://gitlab.com.evil.org/k.tar.gz")},
      {{{"http://gitlab.com/k.tar.gz"}}, "k.tar.gz", refus("http://gitlab.com/k.tar.gz")},
      // A query, a fragment, another case or a folder do not match.
      {{{"https://gitlab.com/k.tar.gz?x=1"}, {"https://gitlab.com/k.tar.gz#a"}, {"https://gitlab.com/K.tar.gz"},
        {"https://gitlab.com/k.tar.gz/"}},
       "k.tar.gz",
       tl::unexpected(std::string("la release ne propose pas k.tar.gz"))},
      {{{"k.tar.gz"}}, "k.tar.gz", refus("k.tar.gz")},  // no "/": the whole URL is its name
      {{}, "SHA256SUMS", tl::unexpected(std::string("la release ne propose pas SHA256SUMS"))},
  };
  for (const Cas& c : cas) {
    // An empty list has no first URL, so the trace is then an empty string.
    SCOPED_TRACE(c.liens.empty() ? "" : c.liens[0].url);
    EXPECT_EQ(trouver_lien(c.liens, origine, c.fichier), c.attendu);
  }
}

// A line counts for the file when it holds 64 hexadecimal digits, then white space (space, tab or
// no-break space), then at most one "*", then exactly the name up to the end of the line. Other
// lines are skipped, even those naming the file. Upper-case digits come back in lower case.
// Repeating the same checksum is accepted, but two different ones are an error.
TEST(LireSha256sums, LignesAccepteesEtIgnorees) {
  const std::string a(64, 'a');
  const std::string b = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::string B = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  const std::string nom = "kestrani-0.5.0-linux-x86_64.tar.gz";
  struct Cas {
    std::string texte;
    tl::expected<std::string, std::string> attendu;
  };
  // These are the two failures: no line for the file, or lines that disagree.
  const auto absente = tl::unexpected(nom + " n'a pas d'empreinte dans SHA256SUMS");
  const auto contradictoires = tl::unexpected(nom + " a deux empreintes différentes dans SHA256SUMS");
  const Cas cas[] = {
      {b + "  " + nom + "\n", b},
      {b + " *" + nom + "\n", b},
      {b + "\t" + nom, b},
      {b + " \t  " + nom + "\r\n", b},
      {b + "\u00A0" + nom + "\n", b},  // a no-break space is white space too
      {a + "  autre.tar.gz\n" + b + "  " + nom + "\n", b},
      // Upper case as sha256sum -c reads it, given in lower case: the same checksum twice.
      {B + "  " + nom + "\n" + b + "  " + nom + "\n", b},
      {B + "  " + nom + "\n", b},
      {b + "  " + nom + "\r", b},  // a last line ended by a carriage return alone
      // Two checksums for the file: whichever comes first, nobody can tell which one is meant.
      {b + "  " + nom + "\n" + a + "  " + nom + "\n", contradictoires},
      {a + "  " + nom + "\r\n" + B + " *" + nom, contradictoires},
      // A line that is no checksum line is skipped, also when it names the file.
      {b + "  " + nom + "\n" + a.substr(1) + "  " + nom + "\n", b},
      {a + "  " + nom + ".sig\n", absente},
      {a + "  " + nom + " \n", absente},
      {a + "a  " + nom + "\n", absente},
      {a.substr(1) + "  " + nom + "\n", absente},
      {a + "  **" + nom + "\n", absente},
      {a + nom + "\n", absente},
      {"  " + a + "  " + nom + "\n", absente},
      {"", absente},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.texte);
    EXPECT_EQ(lire_sha256sums(c.texte, nom), c.attendu);
  }
  // Line feeds only, or carriage returns before them: the same reading.
  const std::string fichier = a + "  x\n" + b + "  " + nom + "\n";
  // Each "\n" is replaced by "\r\n", so fichier and crlf differ only in their line ends. For
  // example, "x\n" becomes "x\r\n".
  std::string crlf;
  for (char ch : fichier) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(lire_sha256sums(crlf, nom), lire_sha256sums(fichier, nom));
}

// The archive root is "kestrani-", the shown version and "-linux-x86_64". The archive name adds
// ".tar.gz". cloner_info_version must return a value equal to its input.
TEST(InfoVersion, NomsDeLArchive) {
  const InfoVersion info = info_de_version({0, 5, 0});
  EXPECT_EQ(info.racine_archive, "kestrani-0.5.0-linux-x86_64");
  EXPECT_EQ(info.nom_archive, "kestrani-0.5.0-linux-x86_64.tar.gz");
  EXPECT_EQ(info.version, Version({0, 5, 0}));
  EXPECT_EQ(cloner_info_version(info), info);
}

}  // namespace
