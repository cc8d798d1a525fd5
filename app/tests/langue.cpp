// Choice of the interface language, its set-once cells and the shared sentence helpers.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "langue.hpp"
#include "textes/textes.hpp"

using namespace kestrani;

namespace {

using Genre = OrigineDeLangue::Genre;

// Each row gives a configured code, the system list, the expected origin and the expected
// language. Only "en" or "fr", exactly in lower case, count as configured. Any other configured
// string, even "EN", "fr-CA" or empty, is Inconnue and the system list still decides. A system
// entry matches by its first subtag, in any case, up to '-', '_', '.' or '@'. So "fr-" matches,
// but "-fr" and "fra" do not. The first entry naming French or English wins. With none, English is
// the default.
TEST(Langue, ChoiceFromTheConfigurationAndTheSystemList) {
  struct Cas {
    std::optional<std::string> configuree;
    std::vector<std::string> systeme;
    Genre genre;
    Langue langue;
  };
  const auto F = Langue::Francais;
  const auto A = Langue::Anglais;
  const std::optional<std::string> rien;
  const Cas cas[] = {
      {"en", {"fr-FR"}, Genre::Configuree, A},
      {"fr", {"en-US"}, Genre::Configuree, F},
      {"fr", {}, Genre::Configuree, F},
      {"EN", {"fr-FR"}, Genre::Inconnue, F},
      {"fr-CA", {}, Genre::Inconnue, A},
      {"FR", {"de-DE"}, Genre::Inconnue, A},
      {"es", {"de-DE"}, Genre::Inconnue, A},
      {"", {"fr"}, Genre::Inconnue, F},
      {"", {}, Genre::Inconnue, A},
      {rien, {"de-DE", "FR_ca", "en-US"}, Genre::Systeme, F},
      {rien, {"fr"}, Genre::Systeme, F},
      {rien, {"FR-fr"}, Genre::Systeme, F},
      {rien, {"fr-"}, Genre::Systeme, F},
      {rien, {"En.UTF-8"}, Genre::Systeme, A},
      {rien, {"fr@euro"}, Genre::Systeme, F},
      {rien, {"fr_FR.UTF-8"}, Genre::Systeme, F},
      {rien, {"-fr", "en"}, Genre::Systeme, A},
      {rien, {"-fr"}, Genre::ParDefaut, A},
      {rien, {"english", "fra", "fr1", "de"}, Genre::ParDefaut, A},
      {rien, {""}, Genre::ParDefaut, A},
      {rien, {}, Genre::ParDefaut, A},
  };
  for (const auto& c : cas) {
    // Labels any failure with the configured value, in guillemets or as "none", and the system
    // list, so the failing row of the table can be found.
    SCOPED_TRACE(testing::Message() << (c.configuree ? "« " + *c.configuree + " »" : "none") << " / "
                                    << testing::PrintToString(c.systeme));
    const ChoixDeLangue choix = choisir_langue(c.configuree, c.systeme);
    EXPECT_EQ(choix.origine.genre, c.genre);
    EXPECT_EQ(choix.langue, c.langue);
    // Only an unrecognised configured value is checked here: origine.code must keep it exactly as
    // given, with its case unchanged.
    if (c.genre == Genre::Inconnue) {
      EXPECT_EQ(choix.origine.code, *c.configuree);
    }
  }
}

TEST(Langue, SentenceEnding) {
  const std::pair<const char*, const char*> cas[] = {
      {"", "."},
      {"   ", "."},
      {"ok", "ok."},
      {"ok.", "ok."},
      {"ok. ", "ok."},
      {"Done!", "Done!"},
      {"vraiment ?", "vraiment ?"},
      {"ok…", "ok…"},
      {"ok…\n\t", "ok…"},
      {"le serveur ne répond pas  ", "le serveur ne répond pas."},
      {"fin\u00a0\u2003\u3000", "fin."},  // Unicode white space
      {"fin\u200b", "fin\u200b."},        // a zero-width space is not white space
      {"a.b", "a.b."},
      {"...", "..."},
  };
  for (const auto& [texte, attendu] : cas) EXPECT_EQ(terminer_phrase(texte), attendu) << texte;
}

// The failures of an action over many captures: a reason or a cause shared by several is said once,
// with their number and the first three names, those that concern the most first; past three
// reasons, or past what reads at a glance, how many more captures. Long names and reasons are cut
// in their middle, by characters. Folders not read are grouped alike, by their paths.
TEST(Langue, ReasonsSharedByCapturesAreSaidOnce) {
  struct Cas {
    std::vector<EchecDUneCapture> echecs;
    std::string anglais, francais;
    Regroupement quoi = Regroupement::Captures;
  };
  // Repeats a piece of text n times. "é" is two bytes in UTF-8, so fois(60, "é") is 60 characters
  // but 120 bytes. The expected cuts below count characters, not bytes.
  const auto fois = [](std::size_t n, std::string_view texte) {
    std::string t;
    for (std::size_t i = 0; i < n; ++i) t += texte;
    return t;
  };
  // The cuts keep the head one character longer than the tail: a 60-character name becomes 24 +
  // "…" + 23, and a 200-character reason becomes 80 + "…" + 79.
  const std::string nom_long = fois(60, "é"), raison_longue = fois(200, "r");
  const std::string nom_court = fois(24, "é") + "…" + fois(23, "é");
  const std::string raison_courte = fois(80, "r") + "…" + fois(79, "r");
  // Three 150-character reasons: after two of them, the third no longer reads at a glance and is
  // counted instead of said.
  const std::string a(150, 'a'), b(150, 'b'), c(150, 'c');
  // Twenty captures met first in immutable folders, then eighty in read-only ones, all with long
  // names: the cause of the eighty is said, and the twenty are counted as captures.
  std::vector<EchecDUneCapture> immuables_puis_lecture_seule;
  // Each name is three digits plus 197 'n', so 200 characters, long enough to be cut. Each capture
  // has its own path in the full reason, so grouping rests on the third field, the cause.
  for (int i = 0; i < 100; ++i)
    immuables_puis_lecture_seule.push_back({fmt::format("{:03}{}", i, std::string(197, 'n')), fmt::format("/m{}: E", i),
                                            i < 20 ? "Operation not permitted" : "Read-only file system"});
  // Builds the expected names with nom_cite itself, so these rows check grouping and wording, not
  // the exact cut.
  const auto nom = [&](int i) { return nom_cite(immuables_puis_lecture_seule[i].nom); };
  // Groups are ordered by size, and equal sizes keep first-met order: R,S,R puts R first, but
  // R,S,S puts S first. With R,S,T,U, the fourth reason is counted as "1 more capture".
  const Cas cas[] = {
      {{{"a", "R"}}, "R", "R"},
      {{{"a", "R"}, {"b", "S"}, {"c", "R"}}, "R (2 captures: “a”, “c”); S", "R (2 captures : « a », « c ») ; S"},
      {{{"a", "R"}, {"b", "R"}, {"c", "R"}, {"d", "R"}, {"e", "R"}},
       "R (5 captures: “a”, “b”, “c” and 2 more)",
       "R (5 captures : « a », « b », « c » et 2 autres)"},
      {{{"a", "R"}, {"b", "S"}, {"c", "T"}, {"d", "U"}, {"e", "R"}},
       "R (2 captures: “a”, “e”); S; T and 1 more capture",
       "R (2 captures : « a », « e ») ; S ; T et 1 autre capture"},
      {{{"a", "R"}, {"b", "S"}, {"c", "S"}}, "S (2 captures: “b”, “c”); R", "S (2 captures : « b », « c ») ; R"},
      {immuables_puis_lecture_seule,
       "Read-only file system (80 captures: “" + nom(20) + "”, “" + nom(21) + "”, “" + nom(22) +
           "” and 77 more) and 20 more captures",
       "Read-only file system (80 captures : « " + nom(20) + " », « " + nom(21) + " », « " + nom(22) +
           " » et 77 autres) et 20 autres captures"},
      // Grouped by their cause, whatever file each names; one alone is said by its reason.
      {{{"a", "/m/a.png: E", "E"}, {"b", "/m/b.png: E", "E"}, {"c", "/m/c.png: F", "F"}},
       "E (2 captures: “a”, “b”); /m/c.png: F",
       "E (2 captures : « a », « b ») ; /m/c.png: F"},
      // Several giving one reason whole are said by it, its path with it.
      {{{"a", "/m: E", "E"}, {"b", "/m: E", "E"}}, "/m: E (2 captures: “a”, “b”)", "/m: E (2 captures : « a », « b »)"},
      {{{nom_long, "R"}, {"b", "R"}, {"c", raison_longue}},
       "R (2 captures: “" + nom_court + "”, “b”); " + raison_courte,
       "R (2 captures : « " + nom_court + " », « b ») ; " + raison_courte},
      {{{"a", a}, {"b", b}, {"c", c}}, a + "; " + b + " and 1 more capture", a + " ; " + b + " et 1 autre capture"},
      {{{"/b/x", "/b/x: L", "L"}, {"/b/y", "/b/y: L", "L"}, {"/b/z", "/b/z: M", "M"}},
       "L (2 folders: /b/x, /b/y); /b/z: M",
       "L (2 dossiers : /b/x, /b/y) ; /b/z: M",
       Regroupement::Dossiers},
      {{{"a", a}, {"b", b}, {"c", c}}, a + "; " + b + " and 1 more folder", a + " ; " + b + " et 1 autre dossier",
       Regroupement::Dossiers},
  };
  // Each row is checked in both languages. The French text puts a space before ':' and ';' and
  // uses guillemets where English uses curly quotes.
  for (const Cas& c : cas) {
    EXPECT_EQ(raisons_regroupees(c.echecs, textes_de(Langue::Anglais), c.quoi), c.anglais);
    EXPECT_EQ(raisons_regroupees(c.echecs, textes_de(Langue::Francais), c.quoi), c.francais);
  }
}

// A key is read as four bytes of year, one byte of any separator, then a month. The month may have
// a leading '+' or zeros and must be 1 to 12. Anything else returns the key unchanged: an empty
// key, a month of 0 or 13, extra signs, trailing letters, a space, an overflowing number. The year
// is never checked, so "abcd-05" gives "May abcd". A separator byte inside a multibyte character
// also leaves the key unchanged.
TEST(Langue, MonthTitles) {
  const std::pair<const char*, const char*> anglais[] = {
      {"", ""},
      {"2026", "2026"},
      {"2026-", "2026-"},
      {"2026-03", "March 2026"},
      {"2026-3", "March 2026"},
      {"2026-+03", "March 2026"},
      {"2026-12", "December 2026"},
      {"2026/01", "January 2026"},
      {"2026-0003", "March 2026"},
      {"2026-00", "2026-00"},
      {"2026-13", "2026-13"},
      {"2026-+", "2026-+"},
      {"2026--3", "2026--3"},
      {"2026-3a", "2026-3a"},
      {"2026- 3", "2026- 3"},
      {"2026-99999999999999999999999", "2026-99999999999999999999999"},
      {"abcd-05", "May abcd"},
      {"abcé05", "abcé05"},  // "é" is two bytes: the fifth byte is inside a character
      {"abcdé5", "abcdé5"},  // the sixth byte is inside a character
      {"2026-é", "2026-é"},
  };
  for (const auto& [cle, attendu] : anglais) EXPECT_EQ(titre_de_mois_avec(cle, TEXTES_ANGLAIS), attendu) << cle;
  // French month names are in lower case, "août" keeping its accent.
  EXPECT_EQ(titre_de_mois_avec("2026-03", TEXTES_FRANCAIS), "mars 2026");
  EXPECT_EQ(titre_de_mois_avec("2026-08", TEXTES_FRANCAIS), "août 2026");
}

// LANGUAGE is split on ':' and empty pieces are dropped. It is followed by the first non-empty
// value of LC_ALL, LC_MESSAGES or LANG, in that order. "C", "POSIX" and "C.UTF-8" are left out of
// the result.
TEST(Langue, SystemLanguagesFromTheEnvironment) {
  struct Cas {
    const char *language, *lc_all, *lc_messages, *lang;
    std::vector<std::string> attendu;
  };
  const Cas cas[] = {
      {nullptr, nullptr, nullptr, nullptr, {}},
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", {"fr_FR.UTF-8"}},
      {"de:fr_CA::en", nullptr, nullptr, "fr_FR.UTF-8", {"de", "fr_CA", "en", "fr_FR.UTF-8"}},
      {"", "", "en_GB.UTF-8", "fr_FR.UTF-8", {"en_GB.UTF-8"}},
      {nullptr, "de_DE", "en_GB", "fr_FR", {"de_DE"}},
      {":", nullptr, nullptr, "C", {}},
      {"C:POSIX", nullptr, nullptr, "C.UTF-8", {}},
      {"fr", "POSIX", nullptr, nullptr, {"fr"}},
  };
  // Overwrites or removes the variable in the process environment. Nothing is restored after the
  // test.
  const auto poser = [](const char* nom, const char* valeur) {
    if (valeur)
      setenv(nom, valeur, 1);
    else
      unsetenv(nom);
  };
  // All four variables are set or cleared for each row, so no row sees a value left by the
  // previous one.
  for (const auto& c : cas) {
    poser("LANGUAGE", c.language);
    poser("LC_ALL", c.lc_all);
    poser("LC_MESSAGES", c.lc_messages);
    poser("LANG", c.lang);
    EXPECT_EQ(langues_du_systeme(), c.attendu) << testing::PrintToString(c.attendu);
  }
}

// A byte that is not valid UTF-8 in a path becomes U+FFFD. Error codes show their system message,
// and coeur errors show the same text as afficher_erreur.
TEST(Langue, DisplayForms) {
  EXPECT_EQ(titre_complet("Library"), "Library — Kestrani");
  EXPECT_EQ(texte_affichable(std::filesystem::path("/tmp/a\xff" "b")), "/tmp/a\uFFFDb");
  EXPECT_EQ(texte_affichable(std::filesystem::path("/tmp/é")), "/tmp/é");
  EXPECT_EQ(texte_affichable(std::make_error_code(std::errc::no_such_file_or_directory)),
            "No such file or directory");
  EXPECT_EQ(texte_affichable(coeur::Erreur::configuration("x")), coeur::afficher_erreur(coeur::Erreur::configuration("x")));
}

// The language cells are process-wide: everything that depends on them runs in this one test, in order.
TEST(Langue, CellsAreFilledOnceAndFrenchUntilThen) {
  // Before any installer_langue call, reads give the French table and fill nothing: the system
  // list read so far is still empty.
  EXPECT_EQ(&textes(), &TEXTES_FRANCAIS);
  EXPECT_FALSE(langue_anglaise());
  EXPECT_TRUE(langues_du_systeme_lues().empty());
  // The French form puts a space before the colon, unlike the English one checked later.
  EXPECT_EQ(formater_libelle_valeur(std::filesystem::path("/a/b.json"), std::string("illisible")),
            "/a/b.json : illisible");
  EXPECT_EQ(nom_du_genre_de_cadre(2), TEXTES_FRANCAIS.cadre_ombre);
  EXPECT_EQ(nom_de_taille_de_cadre(2, 7), TEXTES_FRANCAIS.ombre_forte);
  EXPECT_EQ(titre_de_mois("2026-03"), "mars 2026");

  // The first call fixes the language cell and records the system list it was given.
  const ChoixDeLangue premier = installer_langue(std::string("en"), {"fr-FR"});
  EXPECT_EQ(premier, (ChoixDeLangue{OrigineDeLangue::configuree(), Langue::Anglais}));
  EXPECT_EQ(&textes(), &TEXTES_ANGLAIS);
  EXPECT_TRUE(langue_anglaise());
  ASSERT_EQ(langues_du_systeme_lues().size(), 1u);
  EXPECT_EQ(langues_du_systeme_lues()[0], "fr-FR");

  // A second call returns its own choice but changes nothing.
  const ChoixDeLangue second = installer_langue(std::nullopt, {"de"});
  EXPECT_EQ(second.origine.genre, Genre::ParDefaut);
  EXPECT_TRUE(langue_anglaise());
  EXPECT_EQ(langues_du_systeme_lues()[0], "fr-FR");

  // The English form has no space before the colon.
  EXPECT_EQ(formater_libelle_valeur("screen 1", "not captured"), "screen 1: not captured");
  EXPECT_EQ(texte_chemin_et_erreur("/x", std::make_error_code(std::errc::permission_denied)),
            "/x: Permission denied");
  EXPECT_EQ(nom_du_genre_de_cadre(0), "No frame: the capture as annotated");
  EXPECT_EQ(nom_du_genre_de_cadre(5), "Mat: a wide coloured margin, with the capture laid on it");
  // Kind 0, no frame, has no size name. For the other kinds, size 0 reads as thin, 1 as medium,
  // and 2 or more, even 200, as wide.
  EXPECT_EQ(nom_de_taille_de_cadre(0, 1), "");
  EXPECT_EQ(nom_de_taille_de_cadre(1, 0), "Thin rule");
  EXPECT_EQ(nom_de_taille_de_cadre(3, 1), "Medium tear");
  EXPECT_EQ(nom_de_taille_de_cadre(4, 2), "Wide frame");
  EXPECT_EQ(nom_de_taille_de_cadre(5, 200), "Wide mat");
  // Without a table argument, titre_de_mois follows the installed cell and now gives the English
  // title.
  EXPECT_EQ(titre_de_mois("2026-03"), "March 2026");
}

}  // namespace
