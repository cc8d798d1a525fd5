/*
 * Tests how capture files are named and found. horodatage checks each date-time field.
 * nom_de_capture builds a month folder and a file stem from a timestamp, a cleaned source name and
 * a counter. nettoyer_nom_source turns free text into a bounded file-name part. est_un_mois,
 * lire_chemin_image and lire_chemin_document recognise folders and files on the way back. The last
 * test checks that the image, original and document paths built from one name all read back to
 * that same NomDeCapture.
 */
#include "bibliotheque.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace coeur;

namespace {

// Single-digit month, day, hour, minute and second, so the expected names show the zero padding.
const Horodatage MARS{2025, 3, 7, 9, 5, 2};

}  // namespace

TEST(Bibliotheque, HorodatageVerifieChaqueBorne) {
  struct Cas {
    std::uint32_t a, mo, j, h, mi, s;
    bool accepte;
  };
  // Each bound is probed from both sides. The day is only checked against 1–31, so 31 February
  // passes, and second 60 is accepted. Values too large for their stored width must be refused
  // rather than wrapped into range: minute 256 would become 0 in a uint8, and year 67561 would
  // become 2025 in a uint16.
  const Cas cas[] = {
      {2025, 3, 7, 9, 5, 2, true},     {1, 1, 1, 0, 0, 0, true},
      {9999, 12, 31, 23, 59, 60, true}, {2025, 2, 31, 0, 0, 0, true},
      {0, 1, 1, 0, 0, 0, false},       {10000, 1, 1, 0, 0, 0, false},
      {2025, 0, 1, 0, 0, 0, false},    {2025, 13, 1, 0, 0, 0, false},
      {2025, 1, 0, 0, 0, 0, false},    {2025, 1, 32, 0, 0, 0, false},
      {2025, 1, 1, 24, 0, 0, false},   {2025, 1, 1, 0, 60, 0, false},
      {2025, 1, 1, 0, 0, 61, false},   {2025, 1, 1, 0, 256, 0, false},
      {65536 + 2025, 1, 1, 0, 0, 0, false},
  };
  for (const auto& c : cas) {
    auto h = horodatage(c.a, c.mo, c.j, c.h, c.mi, c.s);
    EXPECT_EQ(h.has_value(), c.accepte) << c.a << "-" << c.mo << "-" << c.j << " " << c.h << ":"
                                        << c.mi << ":" << c.s;
    if (h) {
      // Accepted values fit their narrow fields, so the casts give back the numbers passed in.
      EXPECT_EQ(*h, (Horodatage{static_cast<std::uint16_t>(c.a), static_cast<std::uint8_t>(c.mo),
                                static_cast<std::uint8_t>(c.j), static_cast<std::uint8_t>(c.h),
                                static_cast<std::uint8_t>(c.mi), static_cast<std::uint8_t>(c.s)}));
    }
  }
}

TEST(Bibliotheque, NomDeCapture) {
  struct Cas {
    Horodatage h;
    std::optional<std::string_view> source;
    std::uint32_t compteur;
    std::string mois, nom;
  };
  // The stem is the date, the time with dots, the cleaned source if any, then the counter only
  // when it is above 1; a counter of 0 is treated like 1. A source that cleans to nothing (empty,
  // spaces, dots, slashes) is dropped, and the counter remains. Years below 1000 are zero-padded
  // to four digits in both the month and the name.
  const Cas cas[] = {
      {MARS, "Visionneuse", 1, "2025-03", "2025-03-07 09.05.02 Visionneuse"},
      {MARS, "Visionneuse", 3, "2025-03", "2025-03-07 09.05.02 Visionneuse 3"},
      {MARS, std::nullopt, 2, "2025-03", "2025-03-07 09.05.02 2"},
      {MARS, std::nullopt, 1, "2025-03", "2025-03-07 09.05.02"},
      {MARS, "Visionneuse", 0, "2025-03", "2025-03-07 09.05.02 Visionneuse"},
      {MARS, "", 1, "2025-03", "2025-03-07 09.05.02"},
      {MARS, "   ", 1, "2025-03", "2025-03-07 09.05.02"},
      {MARS, "...", 2, "2025-03", "2025-03-07 09.05.02 2"},
      {MARS, "///", 1, "2025-03", "2025-03-07 09.05.02"},
      {MARS, "Visionneuse", 4294967295u, "2025-03", "2025-03-07 09.05.02 Visionneuse 4294967295"},
      {{987, 1, 2, 3, 4, 5}, "a", 1, "0987-01", "0987-01-02 03.04.05 a"},
      {{1, 12, 31, 23, 59, 60}, std::nullopt, 1, "0001-12", "0001-12-31 23.59.60"},
  };
  for (const auto& c : cas) {
    const NomDeCapture n = nom_de_capture(c.h, c.source, c.compteur);
    EXPECT_EQ(n.mois, c.mois);
    EXPECT_EQ(n.nom, c.nom);
  }
}

TEST(Bibliotheque, NettoyageDuNomSource) {
  const std::string soixante_dix(70, 'a');
  const std::string cinquante_neuf_puis_point = std::string(59, 'b') + ".c";
  const std::string cinquante_neuf_puis_espace = std::string(59, 'b') + " c";
  struct Cas {
    std::string texte;
    std::optional<std::string> attendu;
  };
  // Path characters, control characters and Unicode spaces become spaces. Runs of spaces fold into
  // one, and spaces and dots are trimmed from both ends. The result is cut to 60 characters and
  // trimmed again: 59 b followed by ".c" cuts to 59 b plus ".", and the dot is trimmed. A
  // malformed byte becomes U+FFFD. Text with nothing left gives nullopt.
  const Cas cas[] = {
      {"Visionneuse", "Visionneuse"},
      {"C:\\Temp\\a|b", "C Temp a b"},
      {"Titre\tavec\nsauts", "Titre avec sauts"},
      {"  deux   espaces  ", "deux espaces"},
      {"\"*/:<>?\\|", std::nullopt},
      {"a\x7f" "b", "a b"},
      {"a\xc2\x85" "b\xc2\x9f" "c", "a b c"},        // U+0085, U+009F
      {"a\xc2\xa0" "b\xe2\x80\x80" "c\xe3\x80\x80" "d", "a b c d"},  // U+00A0, U+2000, U+3000
      {"a\xe2\x80\x8a\xe2\x80\x8a" "b", "a b"},      // a run of U+200A
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"...", std::nullopt},
      {". . .", std::nullopt},
      {"..a.b..", "a.b"},
      {" . a . ", "a"},
      {soixante_dix, std::string(60, 'a')},
      {cinquante_neuf_puis_point, std::string(59, 'b')},
      {cinquante_neuf_puis_espace, std::string(59, 'b')},
      // Sixty characters, not sixty bytes.
      {std::string(30, 'x') + [] { std::string s; for (int i = 0; i < 40; ++i) s += "é"; return s; }(),
       std::string(30, 'x') + [] { std::string s; for (int i = 0; i < 30; ++i) s += "é"; return s; }()},
      // The 60 characters are counted after white space is folded.
      {"a" + std::string(100, ' ') + std::string(70, 'z'), "a " + std::string(58, 'z')},
      {"Éditeur — « test »", "Éditeur — « test »"},
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(nettoyer_nom_source(c.texte), c.attendu) << c.texte;
  }
}

TEST(Bibliotheque, LeNomSourceTientDansUnNomDeFichier) {
  const auto fois = [](int n, std::string_view morceau) {
    std::string s;
    for (int i = 0; i < n; ++i) s += morceau;
    return s;
  };
  // Four bytes per character. The cases show the cleaned name is capped at 225 bytes and cut only
  // between characters: 56 × 4 = 224 fits, 57 × 4 = 228 does not.
  const std::string rire = "\xf0\x9f\x98\x80";  // U+1F600, four bytes
  struct Cas {
    const char* nom;
    std::string texte;
    std::string attendu;
  };
  // "a" + 57 faces is 229 bytes and keeps "a" + 56 faces, exactly 225 bytes. In the third case the
  // cut lands just after the space, which the final trim then removes.
  const Cas cas[] = {
      // 232 bytes: cut after the 56th character, never inside one.
      {"58 four-byte characters", fois(58, rire), fois(56, rire)},
      {"exactly 225 bytes", "a" + fois(57, rire), "a" + fois(56, rire)},
      {"a cut that leaves a final space", fois(56, rire) + " " + fois(3, rire), fois(56, rire)},
      // Names that fit stay as they are: sixty three-byte characters are 180 bytes.
      {"60 three-byte characters", fois(60, "\xe2\x82\xac"), fois(60, "\xe2\x82\xac")},
      {"60 four-byte characters cut to 225 bytes", fois(70, rire), fois(56, rire)},
  };
  const Horodatage h{2025, 3, 7, 9, 5, 2};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(nettoyer_nom_source(c.texte), c.attendu);
    const NomDeCapture n = nom_de_capture(h, c.texte, 9999);
    // The document name is the longest of the three paths, because ".json" is one byte longer than
    // ".png". At the cap it reaches 19 (date and time) + 1 + 225 + 5 (" 9999") + 5 (".json") = 255
    // bytes exactly.
    EXPECT_LE(chemin_document(n).back().size(), 255u);
  }
}

TEST(Bibliotheque, DossierDeMois) {
  // Accepts four ASCII digits, a dash and a month from 01 to 12. Year 0000 passes here even though
  // horodatage refuses year 0. Full-width digits, a trailing space and a five-digit year are
  // refused.
  for (std::string_view oui : {"2025-03", "0000-01", "9999-12", "1234-10"}) {
    EXPECT_TRUE(est_un_mois(oui)) << oui;
  }
  for (std::string_view non : {"2025-13", "2025-00", "2025-3", "25-03", "2025_03", "2025-03 ",
                               "２０２５-03", "a025-03", "2025-1a", "", ".originaux", "12025-03"}) {
    EXPECT_FALSE(est_un_mois(non)) << non;
  }
}

// The image lives at month/stem.png. The original and the document share one extra leading
// ".originaux" folder with the same month and stem, and differ only in extension.
TEST(Bibliotheque, CheminsDUneCapture) {
  const NomDeCapture n{"2025-03", "2025-03-07 09.05.02 Visionneuse 2"};
  EXPECT_EQ(chemin_image(n),
            (std::vector<std::string>{"2025-03", "2025-03-07 09.05.02 Visionneuse 2.png"}));
  EXPECT_EQ(chemin_original(n), (std::vector<std::string>{
                                    ".originaux", "2025-03", "2025-03-07 09.05.02 Visionneuse 2.png"}));
  EXPECT_EQ(chemin_document(n), (std::vector<std::string>{
                                    ".originaux", "2025-03", "2025-03-07 09.05.02 Visionneuse 2.json"}));
  EXPECT_EQ(fichier_png(n), "2025-03-07 09.05.02 Visionneuse 2.png");
}

TEST(Bibliotheque, ReconnaissanceDesImages) {
  struct Cas {
    std::string_view mois, fichier;
    std::optional<std::string_view> souche;
  };
  // The .png extension matches in any case. The stem must be non-empty and must not start with a
  // dot. The folder must be a valid month, so ".originaux" itself is not one.
  const Cas cas[] = {
      {"2025-03", "capture.PNG", "capture"},
      {"2025-03", "capture.png", "capture"},
      {"2025-03", "capture.Png", "capture"},
      {"2025-03", "a.b.png", "a.b"},
      {"2025-03", "é.png", "é"},
      {"2025-03", ".png", std::nullopt},
      {"2025-13", "x.png", std::nullopt},
      {"2025-03", ".hidden.png", std::nullopt},
      {"2025-03", "photo.jpeg", std::nullopt},
      {"2025-03", "x.json", std::nullopt},
      {"2025-03", "png", std::nullopt},
      {"2025-03", "xpng", std::nullopt},
      {".originaux", "x.png", std::nullopt},
  };
  for (const auto& c : cas) {
    auto r = lire_chemin_image(c.mois, c.fichier);
    ASSERT_EQ(r.has_value(), c.souche.has_value()) << c.mois << "/" << c.fichier;
    if (r) {
      EXPECT_EQ(*r, (NomDeCapture{std::string(c.mois), std::string(*c.souche)}));
    }
  }
}

TEST(Bibliotheque, ReconnaissanceDesDocuments) {
  struct Cas {
    std::string_view dossier, mois, fichier;
    std::optional<std::string_view> souche;
  };
  // The ".originaux" folder must match exactly, case included, while the .json extension matches
  // in any case.
  const Cas cas[] = {
      {".originaux", "2025-03", "a.json", "a"},
      {".originaux", "2025-03", "a.JSON", "a"},
      {".Originaux", "2025-03", "a.json", std::nullopt},
      {"originaux", "2025-03", "a.json", std::nullopt},
      {".originaux", "2025-03", "a.png", std::nullopt},
      {".originaux", "2025-03", ".json", std::nullopt},
      {".originaux", "2025-03", ".a.json", std::nullopt},
      {".originaux", "2025-3", "a.json", std::nullopt},
  };
  for (const auto& c : cas) {
    auto r = lire_chemin_document(c.dossier, c.mois, c.fichier);
    ASSERT_EQ(r.has_value(), c.souche.has_value()) << c.dossier << "/" << c.mois << "/" << c.fichier;
    if (r) {
      EXPECT_EQ(*r, (NomDeCapture{std::string(c.mois), std::string(*c.souche)}));
    }
  }
}

TEST(Bibliotheque, UnNomFabriqueSeRelit) {
  const NomDeCapture n = nom_de_capture(MARS, "Visionneuse d'images", 12);
  const auto image = chemin_image(n);
  // The original is a PNG under the same month and stem, so its last two parts read back as an
  // image name.
  EXPECT_EQ(lire_chemin_image(image[0], image[1]), n);
  const auto original = chemin_original(n);
  EXPECT_EQ(lire_chemin_image(original[1], original[2]), n);
  const auto document = chemin_document(n);
  EXPECT_EQ(lire_chemin_document(document[0], document[1], document[2]), n);
}
