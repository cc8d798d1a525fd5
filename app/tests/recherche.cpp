// Searching the library: folding (case, accents, the letters that lower-case to two characters,
// what passes unchanged) and matching (words, white space, month titles in both languages, the
// stem's dots, parts that words never cross).
#include "bibliotheque/recherche.hpp"

#include <gtest/gtest.h>

using namespace kestrani;

namespace {

EntreeBibliotheque entree(std::string mois, std::string nom, std::optional<std::string> application = std::nullopt,
                          std::optional<std::string> fenetre = std::nullopt, bool provenance = true) {
  EntreeBibliotheque e;
  e.mois = std::move(mois);
  e.nom = std::move(nom);
  if (provenance) e.provenance = coeur::Provenance{"2025-03-14T10:22:05+01:00", std::move(application), std::move(fenetre)};
  return e;
}

TEST(Recherche, Repliement) {
  struct Cas {
    std::string_view texte, attendu;
  };
  const Cas cas[] = {
      {"", ""},
      {"Hello World 10.22", "hello world 10.22"},
      {"ÉCRAN", "ecran"},
      {"àáâãäåāăą", "aaaaaaaaa"},
      {"ÇĆČ ÈÉÊËĒĖĘĚ ÌÍÎÏĪĮ ÑŃŇ", "ccc eeeeeeee iiiiii nnn"},
      {"ÒÓÔÕÖØŌŐ ÙÚÛÜŪŮŰ ÝŸ", "oooooooo uuuuuuu yy"},
      {"Æ æ Œ œ", "ae ae oe oe"},
      {"Straße STRASSE ẞ", "strasse strasse ss"},
      // The one capital whose lower case is two characters: a plain i and the combining dot.
      {"İstanbul", "i\u0307stanbul"},
      // Letters outside the table keep their accent or stroke once lower-cased.
      {"Łódź", "łodź"},
      {"ð þ ĉ Ď Đ ğ ı Ř ś ş š ť ź ż Ž", "ð þ ĉ ď đ ğ ı ř ś ş š ť ź ż ž"},
      // A plain letter followed by a combining accent keeps its mark.
      {"E\u0301cran", "e\u0301cran"},
      // Each character on its own: no final sigma.
      {"ΟΔΟΣ", "οδοσ"},
      {"Дом — «Ёлка»", "дом — «ёлка»"},
      // Long runs of ASCII, and the neighbours of the capitals, which stay as they are.
      {"@AZ[`az{\x7f\t THE QUICK BROWN FOX: 0123456789 Jumps Over", "@az[`az{\x7f\t the quick brown fox: 0123456789 jumps over"},
      // Characters that fold to more bytes than they take, after a run and in a row.
      {"ABCDEFGHİ", "abcdefghi\u0307"},
      {"xİİİİİİ", "xi\u0307i\u0307i\u0307i\u0307i\u0307i\u0307"},
      // Bytes that are not UTF-8 pass as they are.
      {"A\xff" "B", "a\xff" "b"},
  };
  for (const Cas& c : cas) EXPECT_EQ(replier_pour_recherche(c.texte), c.attendu) << c.texte;
}

TEST(Recherche, MotsDansLesPartiesDeLEntree) {
  const EntreeBibliotheque e = entree("2025-03", "2025-03-14 10.22.05 Photoshop", "Photoshop",
                                      "Écran d'accueil — Straße, Œuvre, æ, Łódź");
  struct Cas {
    std::string_view recherche;
    bool attendue;
  };
  const Cas cas[] = {
      {"", true},
      {" \t\n ", true},
      {"écran", true},
      {"ÉCRAN", true},
      {"ecran", true},
      {"strasse", true},
      {"STRASSE", true},
      {"oeuvre", true},
      {"ae", true},
      {"łódź", true},
      {"łodz", false},  // ź is not folded
      {"lodz", false},  // nor is ł
      {"mars", true},
      {"march", true},
      {"MARS 2025", true},
      {"2025-03", true},
      {"10.22", true},
      {"10:22", false},  // the stem writes the time with dots, and the provenance's date is not searched
      {"photo shop", true},
      {"shop photo", true},
      {"hot", true},
      {"accueil\u00a0ecran", true},  // no-break space
      {"accueil\u3000ecran", true},  // ideographic space
      {"photo shop absent", false},
      {"shopphoto", false},  // would run across the stem and the application
      {"photoshopecran", false},
      {"2025-03-14T10", false},
  };
  for (const Cas& c : cas) EXPECT_EQ(correspond_a_la_recherche(e, c.recherche), c.attendue) << c.recherche;
}

TEST(Recherche, EntreeSansProvenanceOuSansApplication) {
  const EntreeBibliotheque sans = entree("2025-03", "2025-03-14 10.22.05 Firefox", "ignored", "Écran", false);
  EXPECT_TRUE(correspond_a_la_recherche(sans, "firefox mars"));
  EXPECT_FALSE(correspond_a_la_recherche(sans, "ecran"));
  const EntreeBibliotheque fenetre_seule = entree("2025-03", "2025-03-14 10.22.05", std::nullopt, "Écran");
  EXPECT_TRUE(correspond_a_la_recherche(fenetre_seule, "ecran"));
  // A stem that names no month has no title to search: the folder name comes back as it is.
  const EntreeBibliotheque autre = entree("brouillons", "note", std::nullopt, std::nullopt, false);
  EXPECT_TRUE(correspond_a_la_recherche(autre, "brouillons"));
  EXPECT_FALSE(correspond_a_la_recherche(autre, "march"));
}

// Month titles in both languages, whatever the interface language, accents folded.
TEST(Recherche, MoisDansLesDeuxLangues) {
  struct Cas {
    std::string_view mois, recherche;
    bool attendue;
  };
  const Cas cas[] = {
      {"2024-01", "janvier", true},   {"2024-01", "January", true},  {"2024-02", "février", true},
      {"2024-02", "fevrier", true},   {"2024-02", "FEVRIER", true},  {"2024-02", "february 2024", true},
      {"2024-08", "août", true},      {"2024-08", "aout", true},     {"2024-08", "august", true},
      {"2024-12", "décembre", true},  {"2024-12", "december", true}, {"2024-05", "mai", true},
      {"2024-05", "may", true},       {"2024-05", "juin", false},    {"2024-05", "2023", false},
  };
  for (const Cas& c : cas) {
    const EntreeBibliotheque e = entree(std::string(c.mois), std::string(c.mois) + "-01 09.00.00");
    EXPECT_EQ(correspond_a_la_recherche(e, c.recherche), c.attendue) << c.mois << " " << c.recherche;
  }
}

// The filter over a list gives the same answers as the match entry by entry, month after month.
TEST(Recherche, FiltreDUneListe) {
  const std::vector<EntreeBibliotheque> entrees = {
      entree("2025-03", "2025-03-14 10.22.05 Firefox", "Firefox", "Page"),
      entree("2025-03", "2025-03-02 08.00.00 Terminal", "Terminal", "bash"),
      entree("2024-02", "2024-02-29 12.00.00 Firefox", "Firefox", "Février"),
      entree("2024-02", "2024-02-01 12.00.00", std::nullopt, std::nullopt, false),
      entree("2023-03", "2023-03-01 12.00.00 Gimp", "Gimp", "Mars"),
  };
  struct Cas {
    std::string_view recherche;
    std::vector<std::size_t> positions;
  };
  const Cas cas[] = {
      {"", {0, 1, 2, 3, 4}},
      {"mars", {0, 1, 4}},
      {"march 2025", {0, 1}},
      {"fevrier", {2, 3}},
      {"firefox", {0, 2}},
      {"firefox fevrier", {2}},
      {"rien", {}},
  };
  for (const Cas& c : cas) {
    EXPECT_EQ(filtrer_par_recherche(entrees, c.recherche), c.positions) << c.recherche;
    for (std::size_t i = 0; i < entrees.size(); ++i) {
      const bool dans = std::find(c.positions.begin(), c.positions.end(), i) != c.positions.end();
      EXPECT_EQ(correspond_a_la_recherche(entrees[i], c.recherche), dans) << c.recherche << " " << i;
    }
  }
}

}  // namespace
