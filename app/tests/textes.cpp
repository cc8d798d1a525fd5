// The two catalogue instances: builders over their edge cases, typography, positional groups.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "textes/outils.hpp"
#include "textes/textes.hpp"

using namespace kestrani;

namespace {

// EN and FR bind the two catalogue instances once, so every test makes the same call on both
// languages and compares each result with its own expected text.
const Textes& EN = TEXTES_ANGLAIS;
const Textes& FR = TEXTES_FRANCAIS;

// One table row per builder and count. champ is a pointer to a Constructeur<std::uint64_t> member
// of Textes, so a single table can drive every builder with that signature; nom only labels the
// failure trace.
struct CasDeCompte {
  const char* nom;
  Constructeur<std::uint64_t> Textes::*champ;
  std::uint64_t n;
  const char* anglais;
  const char* francais;
};

// Counts 0, 1 and more are listed because the wording changes by count and by builder. For 0,
// English nombre_d_annotations says "no annotations" while annotations_reprises keeps "0
// annotations restored". For 1, images_restaurees drops the number ("Visible image restored") and
// originaux_sans_image writes "One".
TEST(Textes, BuildersChooseTheirWordingByCount) {
  const CasDeCompte cas[] = {
      {"nombre_d_annotations", &Textes::nombre_d_annotations, 0, "no annotations", "aucune annotation"},
      {"nombre_d_annotations", &Textes::nombre_d_annotations, 1, "1 annotation", "1 annotation"},
      {"nombre_d_annotations", &Textes::nombre_d_annotations, 2, "2 annotations", "2 annotations"},
      {"annotations_reprises", &Textes::annotations_reprises, 0, "0 annotations restored", "aucune annotation reprise"},
      {"annotations_reprises", &Textes::annotations_reprises, 1, "1 annotation restored", "1 annotation reprise"},
      {"annotations_reprises", &Textes::annotations_reprises, 2, "2 annotations restored", "2 annotations reprises"},
      {"annotations_reprises", &Textes::annotations_reprises, 5, "5 annotations restored", "5 annotations reprises"},
      {"nombre_d_annotations_choisies", &Textes::nombre_d_annotations_choisies, 1, "1 selected annotations",
       "1 annotations choisies"},
      {"nombre_de_captures", &Textes::nombre_de_captures, 0, "No captures", "Aucune capture"},
      {"nombre_de_captures", &Textes::nombre_de_captures, 1, "1 capture", "1 capture"},
      {"nombre_de_captures", &Textes::nombre_de_captures, 2, "2 captures", "2 captures"},
      {"nombre_affichees", &Textes::nombre_affichees, 3, ", 3 shown", ", 3 affichées"},
      {"sans_reponse_dans_le_delai", &Textes::sans_reponse_dans_le_delai, 1, "no answer within 1 second",
       "pas de réponse en 1 seconde"},
      {"sans_reponse_dans_le_delai", &Textes::sans_reponse_dans_le_delai, 10, "no answer within 10 seconds",
       "pas de réponse en 10 secondes"},
      {"repondu_sans_finir", &Textes::repondu_sans_finir, 1, "it answered, but was still running after 1 second",
       "elle a répondu, mais tournait encore après 1 seconde"},
      {"repondu_sans_finir", &Textes::repondu_sans_finir, 10, "it answered, but was still running after 10 seconds",
       "elle a répondu, mais tournait encore après 10 secondes"},
      {"images_restaurees", &Textes::images_restaurees, 0, "0 visible images restored", "0 images visibles restaurées"},
      {"images_restaurees", &Textes::images_restaurees, 1, "Visible image restored", "Image visible restaurée"},
      {"images_restaurees", &Textes::images_restaurees, 7, "7 visible images restored", "7 images visibles restaurées"},
      {"originaux_sans_image", &Textes::originaux_sans_image, 1,
       "One original remains without its visible image, unmasked, in the hidden folder.",
       "Un original reste sans son image visible, masques ôtés, dans le dossier caché."},
      {"originaux_sans_image", &Textes::originaux_sans_image, 0,
       "0 originals remain without their visible image, unmasked, in the hidden folder.",
       "0 originaux restent sans leur image visible, masques ôtés, dans le dossier caché."},
      {"captures_sans_image", &Textes::captures_sans_image, 1,
       "A capture no longer has a visible image — deleted outside Kestrani? Its original, with what its masks hid, "
       "remains in the hidden folder .originaux.",
       "Une capture n'a plus d'image visible — effacée hors de Kestrani ? Son original, avec ce que cachaient ses "
       "masques, reste dans le dossier caché .originaux."},
      {"captures_sans_image", &Textes::captures_sans_image, 3,
       "3 captures no longer have a visible image — deleted outside Kestrani? Their originals, with what their masks "
       "hid, remain in the hidden folder .originaux.",
       "3 captures n'ont plus d'image visible — effacées hors de Kestrani ? Leurs originaux, avec ce que cachaient "
       "leurs masques, restent dans le dossier caché .originaux."},
      {"aucune_image_en_secondes", &Textes::aucune_image_en_secondes, 10, "no image received in 10 seconds",
       "aucune image reçue en 10 secondes"},
  };
  // A single loop checks every row, so SCOPED_TRACE adds the builder name and count to any failure
  // to show which row broke.
  for (const auto& c : cas) {
    SCOPED_TRACE(testing::Message() << c.nom << "(" << c.n << ")");
    // (EN.*c.champ) reads the member through the pointer on that instance, then calls it with the
    // count, the same way for both languages.
    EXPECT_EQ((EN.*c.champ)(c.n), c.anglais);
    EXPECT_EQ((FR.*c.champ)(c.n), c.francais);
  }
  // The largest count is written in full.
  EXPECT_EQ(EN.nombre_de_captures(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615 captures");
}

// All four combinations of the copy and save flags are covered. With both flags false,
// filigrane_pose gives the same wording as save-only, while apercu_du_filigrane says "applied
// nowhere for now".
TEST(Textes, BuildersChooseTheirWordingByFlags) {
  struct Cas {
    bool copie, enregistrement;
    const char *pose_en, *pose_fr, *apercu_en, *apercu_fr;
  };
  const Cas cas[] = {
      {true, true, "Watermark applied on copy and on save", "Filigrane posé à la copie et à l'enregistrement",
       "Preview on a made-up 640 × 400 pixel capture — applied on copy and on save",
       "Aperçu sur une capture inventée de 640 × 400 pixels — posé à la copie et à l'enregistrement"},
      {true, false, "Watermark applied on copy", "Filigrane posé à la copie",
       "Preview on a made-up 640 × 400 pixel capture — applied on copy only",
       "Aperçu sur une capture inventée de 640 × 400 pixels — posé à la copie seulement"},
      {false, true, "Watermark applied on save", "Filigrane posé à l'enregistrement",
       "Preview on a made-up 640 × 400 pixel capture — applied on save only",
       "Aperçu sur une capture inventée de 640 × 400 pixels — posé à l'enregistrement seulement"},
      {false, false, "Watermark applied on save", "Filigrane posé à l'enregistrement",
       "Preview on a made-up 640 × 400 pixel capture — applied nowhere for now",
       "Aperçu sur une capture inventée de 640 × 400 pixels — posé nulle part pour l'instant"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(testing::Message() << c.copie << c.enregistrement);
    EXPECT_EQ(EN.filigrane_pose(c.copie, c.enregistrement), c.pose_en);
    EXPECT_EQ(FR.filigrane_pose(c.copie, c.enregistrement), c.pose_fr);
    EXPECT_EQ(EN.apercu_du_filigrane(640, 400, c.copie, c.enregistrement), c.apercu_en);
    EXPECT_EQ(FR.apercu_du_filigrane(640, 400, c.copie, c.enregistrement), c.apercu_fr);
  }
  // The first argument picks the form. With true, only the time is kept ("at 14:05"). With false,
  // the date is placed before the time, and French uses "le … à" in place of "on … at".
  EXPECT_EQ(EN.moment_de_recherche(true, "03/11", "14:05"), "at 14:05");
  EXPECT_EQ(EN.moment_de_recherche(false, "03/11", "09:30"), "on 03/11 at 09:30");
  EXPECT_EQ(FR.moment_de_recherche(true, "03/11", "14:05"), "à 14:05");
  EXPECT_EQ(FR.moment_de_recherche(false, "03/11", "09:30"), "le 03/11 à 09:30");
}

// The month argument of date_et_heure and mois_et_annee starts at 1 (1 gives January), while the
// mois and mois_abreges arrays start at 0. A month of 13 still gives "décembre". Hours and minutes
// are zero-padded to two digits, and an hour of 123 is written in full.
TEST(Textes, DatesAndMonths) {
  EXPECT_EQ(EN.date_et_heure(1, 0, 0, 5), "1 January · 00:05");
  EXPECT_EQ(EN.date_et_heure(5, 3, 9, 7), "5 March · 09:07");
  EXPECT_EQ(FR.date_et_heure(5, 3, 9, 7), "5 mars · 09:07");
  EXPECT_EQ(FR.date_et_heure(31, 13, 23, 59), "31 décembre · 23:59");
  EXPECT_EQ(EN.date_et_heure(2, 12, 123, 4), "2 December · 123:04");
  EXPECT_EQ(EN.mois_et_annee(3, "2026"), "March 2026");
  EXPECT_EQ(FR.mois_et_annee(8, "2026"), "août 2026");
  EXPECT_EQ(EN.mois[0], "January");
  EXPECT_EQ(FR.mois[11], "décembre");
  EXPECT_EQ(FR.mois_abreges[0], "janv.");
  EXPECT_EQ(FR.mois_abreges[1], "févr.");
  EXPECT_EQ(FR.mois_abreges[2], "mars");
  EXPECT_EQ(FR.mois_abreges[7], "août");
  EXPECT_EQ(EN.mois_abreges[8], "Sep");
}

// nombre_decimal keeps one decimal digit and uses the language's separator. 2.46 rounds to 2.5,
// and 0.25 gives 0.2, not 0.3. A small negative value keeps its sign ("-0.0"), and 1234.56 gets no
// thousands grouping.
TEST(Textes, DecimalNumbersAreWrittenWithTheLanguagesSeparator) {
  struct Cas {
    float x;
    const char *anglais, *francais;
  };
  const Cas cas[] = {
      {3.0f, "3.0", "3,0"},     {2.46f, "2.5", "2,5"},      {0.04f, "0.0", "0,0"},
      {-0.04f, "-0.0", "-0,0"}, {1234.56f, "1234.6", "1234,6"}, {0.25f, "0.2", "0,2"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(EN.nombre_decimal(c.x), c.anglais);
    EXPECT_EQ(FR.nombre_decimal(c.x), c.francais);
  }
  // Non-finite values are written as fixed words, not through the separator: infinity as "inf" and
  // NaN as "NaN".
  EXPECT_EQ(EN.nombre_decimal(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(EN.nombre_decimal(std::nanf("")), "NaN");
}

// Reading back: English accepts only '.', French accepts both '.' and ',' (",5" gives 0.5).
// Unicode white space is trimmed at both ends, but a space inside the number is rejected. An
// exponent needs digits after its optional sign. Overflow gives ±infinity and underflow gives 0.
// Hex, grouping marks, doubled signs, partial words and NaN payloads give nullopt, as does empty
// or blank input.
TEST(Textes, DecimalNumbersAreReadBack) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Cas {
    const char* texte;
    std::optional<float> anglais, francais;
  };
  const Cas cas[] = {
      {"1.5", 1.5f, 1.5f},
      {"1,5", std::nullopt, 1.5f},
      {"  2 ", 2.0f, 2.0f},
      {"\u00a0\u20032.5\u3000", 2.5f, 2.5f},  // Unicode white space on both sides
      {"-3", -3.0f, -3.0f},
      {"+3", 3.0f, 3.0f},
      {".5", 0.5f, 0.5f},
      {"5.", 5.0f, 5.0f},
      {",5", std::nullopt, 0.5f},
      {"1e3", 1000.0f, 1000.0f},
      {"1E-2", 0.01f, 0.01f},
      {"1e+2", 100.0f, 100.0f},
      {"1e100", inf, inf},
      {"-1e100", -inf, -inf},
      {"1e-100", 0.0f, 0.0f},
      {"inf", inf, inf},
      {"-Infinity", -inf, -inf},
      {"", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"e5", std::nullopt, std::nullopt},
      {"1e", std::nullopt, std::nullopt},
      {"1e+", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"1.5.0", std::nullopt, std::nullopt},
      {"1,5,0", std::nullopt, std::nullopt},
      {"1 5", std::nullopt, std::nullopt},
      {"infinit", std::nullopt, std::nullopt},
      {"nan(1)", std::nullopt, std::nullopt},
      {"++1", std::nullopt, std::nullopt},
      {"1_000", std::nullopt, std::nullopt},
      {"١", std::nullopt, std::nullopt},  // digits of other scripts are not read
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.texte);
    EXPECT_EQ(EN.lire_nombre_decimal(c.texte), c.anglais);
    EXPECT_EQ(FR.lire_nombre_decimal(c.texte), c.francais);
  }
  // NaN never compares equal, even to itself, so EXPECT_EQ on the optional could not pass. The
  // result is checked with has_value and isnan instead.
  const auto nan = EN.lire_nombre_decimal("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
  // Correct rounding to the nearest float.
  EXPECT_EQ(EN.lire_nombre_decimal("0.1"), 0.1f);
  // 16777217 is 2^24 + 1 and has no float form. It lies exactly halfway between 16777216 and
  // 16777218, and the tie goes to the even mantissa, 16777216.
  EXPECT_EQ(EN.lire_nombre_decimal("16777217"), 16777216.0f);
}

// pour_cent writes the shortest digits that read back: 33.333332, and 100 without ".0". It never
// uses an exponent, so 1e-7 becomes 0.0000001 and 1e20 is written in full. French keeps '.' as the
// separator and puts a narrow no-break space (U+202F) before the sign.
TEST(Textes, PercentagesUseTheShortestFormAndTheLanguagesSign) {
  struct Cas {
    float x;
    const char *anglais, *francais;
  };
  const Cas cas[] = {
      {12.5f, "12.5%", "12.5\u202f%"},
      {100.0f, "100%", "100\u202f%"},
      {50.0f, "50%", "50\u202f%"},
      {0.1f, "0.1%", "0.1\u202f%"},
      {0.0f, "0%", "0\u202f%"},
      {-0.0f, "-0%", "-0\u202f%"},
      {33.333332f, "33.333332%", "33.333332\u202f%"},
      {1e-7f, "0.0000001%", "0.0000001\u202f%"},
      {1e20f, "100000000000000000000%", "100000000000000000000\u202f%"},
      {123456.0f, "123456%", "123456\u202f%"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(EN.pour_cent(c.x), c.anglais);
    EXPECT_EQ(FR.pour_cent(c.x), c.francais);
  }
  // suffixe_pour_cent is a separate field, checked on its own apart from what pour_cent inserts.
  EXPECT_EQ(EN.suffixe_pour_cent, "%");
  EXPECT_EQ(FR.suffixe_pour_cent, " %");
}

TEST(Textes, ShortestFloatFormReadsBackExactly) {
  // The values include the largest float, the smallest subnormal and the smallest normal. Each
  // must come out without 'e', so the round trip has to hold even for very long plain digit
  // strings.
  for (float x : {0.1f, 1.0f / 3.0f, 3.4028235e38f, 1.4e-45f, 1.17549435e-38f, 65504.0f, 0.3f, 7e-10f}) {
    SCOPED_TRACE(x);
    const std::string texte = afficher_flottant(x);
    EXPECT_EQ(texte.find('e'), std::string::npos);
    EXPECT_EQ(lire_flottant(texte), x);
  }
  // Infinities are the exception to the digit form: they are written as "inf" and "-inf".
  EXPECT_EQ(afficher_flottant(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(afficher_flottant(-std::numeric_limits<float>::infinity()), "-inf");
}

TEST(Textes, SentencesThatPlaceValues) {
  EXPECT_EQ(EN.encadree(1920, 1080), "framed: 1920 × 1080 px");
  EXPECT_EQ(FR.encadree(1920, 1080), "encadrée : 1920 × 1080 px");
  EXPECT_EQ(EN.zone_hors_image("(1, 2)", 1920, 1080), "region (1, 2) outside the 1920×1080 image");
  EXPECT_EQ(FR.zone_hors_image("(1, 2)", 1920, 1080), "zone (1, 2) hors de l'image 1920×1080");
  // Nit levels are rounded to the nearest whole number: 203.4 gives 203 and 203.6 gives 204. An
  // invalid white level is printed as given (-80.5), and NaN as "NaN". French puts a space before
  // the colon.
  EXPECT_EQ(EN.ecran_hdr_ramene(203.4f), "HDR screen: brought down to the SDR white of 203 nits");
  EXPECT_EQ(FR.ecran_hdr_ramene(203.6f), "écran HDR : ramené au blanc SDR de 204 nits");
  EXPECT_EQ(EN.blanc_sdr_invalide(-80.5f), "invalid SDR white level: -80.5");
  EXPECT_EQ(FR.blanc_sdr_invalide(std::nanf("")), "niveau du blanc SDR invalide : NaN");
  EXPECT_EQ(EN.avec_code("refused", -2147024891), "refused (code -2147024891)");
  EXPECT_EQ(FR.couleur_avancee_illisible(-5), "état de la couleur avancée illisible (code -5)");
  EXPECT_EQ(EN.demi_flottants_mauvaise_taille(10, 2, 3, 48), "10 bytes received for 2×3 half-float pixels, 48 expected");
  EXPECT_EQ(EN.image_trop_grande(20000, 100, 16384),
            "Image of 20000 × 100 pixels: larger than this screen can display (16384 pixels per side at most)");
  EXPECT_EQ(EN.logo_trop_lourd(700, 512), "700 KiB: a logo is 512 at most");
  // The sentence is built from two catalogue calls, with the language name supplied by
  // nom_de_langue. The French names carry their article ("l'anglais"); the English ones do not
  // ("French").
  EXPECT_EQ(EN.langue_inconnue("es", EN.nom_de_langue(Langue::Anglais)),
            "The configuration asks for the language “es”, which this version doesn't speak: Kestrani follows the "
            "system, in English.");
  EXPECT_EQ(FR.langue_du_systeme(FR.nom_de_langue(Langue::Francais)),
            "Kestrani parle la langue du système : aujourd'hui le français.");
  EXPECT_EQ(FR.nom_de_langue(Langue::Anglais), "l'anglais");
  EXPECT_EQ(EN.nom_de_langue(Langue::Francais), "French");
  EXPECT_EQ(FR.capture_une_zone(FR.impr_ecran), "Impr. écran capture une zone de l'écran.");
  // touche_non_enregistree_conseil joins the key name, the detail in parentheses and the advice,
  // then ends with a period of its own. conseil_autre_application has no final period, as its
  // table row below shows.
  EXPECT_EQ(EN.touche_non_enregistree_conseil(EN.impr_ecran, "code 1409", EN.conseil_autre_application),
            "Print Screen couldn't be registered (code 1409). The desktop's own screenshot shortcut (in its keyboard "
            "settings) or another screenshot tool, such as Flameshot or Spectacle, may already hold it: free the key "
            "there, then Try Again.");
  EXPECT_EQ(EN.nom_de_touche("F"), "Key F");
  EXPECT_EQ(EN.libelle_et_valeur("a", "b"), "a: b");
  EXPECT_EQ(FR.libelle_et_valeur("a", "b"), "a : b");
}

// echec_mise_a_jour trims trailing spaces from the reason before adding one period.
// mise_a_jour_echouee adds a period unless the text already ends in '.' or '…'. An empty reason
// still gets its period.
TEST(Textes, UpdateFailuresEndWithOnePunctuationMark) {
  EXPECT_EQ(EN.echec_mise_a_jour("curl failed", "at 14:05"), "Update failed, at 14:05: curl failed.");
  EXPECT_EQ(FR.echec_mise_a_jour("curl a échoué  ", "à 14:05"), "Échec de la mise à jour, à 14:05 : curl a échoué.");
  EXPECT_EQ(EN.mise_a_jour_echouee("no network."), "The update failed: no network.");
  EXPECT_EQ(EN.mise_a_jour_echouee("no network"), "The update failed: no network.");
  EXPECT_EQ(FR.mise_a_jour_echouee("pas de réseau…"), "La mise à jour a échoué : pas de réseau…");
  EXPECT_EQ(FR.mise_a_jour_echouee(""), "La mise à jour a échoué : .");
}

// Texts from outside, as messages quote them: one line, valid UTF-8, cut on a character with "…".
TEST(Textes, QuotesFromOutsideAreCutOnACharacter) {
  // max is a limit in bytes, not characters, and the "…" added after a cut is not counted in it.
  struct Cas {
    std::string texte;
    std::size_t max;
    std::string citee;
  };
  // "123456789é" is 11 bytes, one over the limit of 10, so the two-byte "é" is dropped whole.
  // "12345678é" is exactly 10 bytes and stays. Control characters, DEL and U+2028 each become one
  // space. The invalid byte 0xff becomes U+FFFD. A 1 MiB input is cut at LONGUEUR_DE_CITATION.
  const Cas cas[] = {
      {"court", 10, "court"},
      {"exactement", 10, "exactement"},
      {"un peu trop", 10, "un peu tro…"},
      // "é" takes two bytes: it does not fit whole in the tenth, so it goes whole.
      {"123456789é", 10, "123456789…"},
      {"12345678é", 10, "12345678é"},
      {"a\nb\rc\td\x7f" "e\u2028f", 40, "a b c d e f"},
      {"a\xff" "b", 10, "a\uFFFDb"},
      {std::string(1 << 20, 'x'), LONGUEUR_DE_CITATION, std::string(LONGUEUR_DE_CITATION, 'x') + "…"},
  };
  for (const Cas& c : cas) {
    // The trace shows the expected quote, which is enough to tell the cases apart.
    SCOPED_TRACE(c.citee);
    EXPECT_EQ(citation(c.texte, c.max), c.citee);
  }
}

TEST(Textes, Typography) {
  // French quotes with no-break spaces in this one sentence, plain spaces elsewhere.
  EXPECT_EQ(FR.annotations_non_enregistrees("x"),
            "Les annotations de «\u00a0x\u00a0» ne sont pas enregistrées. Sans enregistrer, elles sont perdues.");
  EXPECT_EQ(FR.dans_la_corbeille("x"), "« x » est dans la corbeille");
  EXPECT_EQ(EN.annotations_non_enregistrees("x"),
            "The annotations on “x” haven't been saved. If you don't save, they'll be lost.");
  EXPECT_EQ(EN.rien_ne_repond("chat"), "Nothing matches “chat”");
  // French puts a space before ';' and ':' in separators and joined phrases; English puts none.
  EXPECT_EQ(EN.separateur_de_liste, "; ");
  EXPECT_EQ(FR.separateur_de_liste, " ; ");
  EXPECT_EQ(EN.colle_ou_tu_veux, ": paste it wherever you like");
  EXPECT_EQ(FR.colle_ou_tu_veux, " : colle-la où tu veux");
  EXPECT_EQ(EN.apercu_illisible("x"), "\nPreview unreadable — x");
  EXPECT_EQ(FR.apercu_illisible("x"), "\nAperçu illisible — x");
  // "…" is one character.
  EXPECT_EQ(EN.lecture_en_cours, "Reading\u2026");
  // The path separators are the single character U+203A, and the quoted label uses curly quotes.
  EXPECT_EQ(EN.conseil_touche_impr_ecran,
            "Settings \u203a Accessibility \u203a Keyboard: turn off “Use the Print screen key to open screen "
            "capture”, then Try Again");
  // Fixed texts can be handed to C interfaces as they are.
  EXPECT_EQ(EN.copier.data()[EN.copier.size()], '\0');
  // strlen equal to size() shows the stored text has no nul byte before its end.
  EXPECT_EQ(std::strlen(FR.quitter.data()), FR.quitter.size());
}

TEST(Textes, CaptureSourceAndReleaseServerTexts) {
  EXPECT_EQ(EN.source_x11, "X11");
  EXPECT_EQ(FR.source_x11, "X11");
  EXPECT_EQ(EN.x11_sans_autorisation, "X11 asks for no permission to capture the screen");
  EXPECT_EQ(FR.x11_sans_autorisation, "X11 ne demande pas d'autorisation pour capturer l'écran");
  // Both languages must end origine_des_versions with HOTE_DES_VERSIONS followed by a period, so
  // the host name lives in one constant.
  const std::string hote = std::string(HOTE_DES_VERSIONS) + ".";
  EXPECT_TRUE(EN.origine_des_versions.ends_with(hote));
  EXPECT_TRUE(FR.origine_des_versions.ends_with(hote));
}

// The desktop's own things under the names a Linux desktop gives them: the file manager, the
// notification area, and what may hold the Print Screen key.
TEST(Textes, DesktopThingsAreNamedAsOnLinux) {
  // champ points to a std::string_view member of Textes, so fixed texts are compared through one
  // table, just as the count builders were.
  struct Cas {
    std::string_view Textes::*champ;
    const char* anglais;
    const char* francais;
  };
  const Cas cas[] = {
      {&Textes::afficher_dans_explorateur, "Show in File Manager", "Afficher dans le gestionnaire de fichiers"},
      {&Textes::a_l_enregistrement_aide,
       "The library image — the one carried off by drag and drop and by the file manager — and the exported image. "
       "An image already filed takes it when it is rewritten: saved, copied or dragged.",
       "L'image de la bibliothèque — celle qu'emportent le glisser-déposer et le gestionnaire de fichiers — et "
       "l'image exportée. Une image déjà rangée le prend quand elle est réécrite : enregistrée, copiée ou glissée."},
      {&Textes::conseil_autre_application,
       "The desktop's own screenshot shortcut (in its keyboard settings) or another screenshot tool, such as "
       "Flameshot or Spectacle, may already hold it: free the key there, then Try Again",
       "Le raccourci de capture d'écran du bureau (dans ses réglages du clavier) ou un autre outil de capture, comme "
       "Flameshot ou Spectacle, la garde peut-être déjà : y libérer la touche, puis Réessayer"},
  };
  for (const Cas& c : cas) {
    EXPECT_EQ(EN.*c.champ, c.anglais);
    EXPECT_EQ(FR.*c.champ, c.francais);
  }
  // The reason is placed in parentheses, as passed and untranslated, inside both sentences.
  EXPECT_EQ(EN.icone_barre_des_menus_indisponible("no watcher"),
            "Notification area icon unavailable (no watcher): closing this window quits Kestrani.");
  EXPECT_EQ(FR.icone_barre_des_menus_indisponible("no watcher"),
            "Icône de la zone de notification indisponible (no watcher) : fermer cette fenêtre quitte Kestrani.");
}

// These groups are read by index, so each index is tied to one meaning. The checks pin entries at
// given positions, up to index 10 of outils ("Frame").
TEST(Textes, GroupsReadByPosition) {
  EXPECT_EQ(EN.couleurs()[0], "Red");
  EXPECT_EQ(FR.couleurs()[9], "Bois");
  EXPECT_EQ(EN.outils()[0], "Select");
  EXPECT_EQ(EN.outils()[9], "Number");
  EXPECT_EQ(EN.outils()[10], "Frame");
  EXPECT_EQ(FR.tailles_de_grain()[2], "Gros grain");
  EXPECT_EQ(EN.tailles_d_etape()[1], "Medium step");
  EXPECT_EQ(EN.motifs_de_masque()[1], "Black fill — keeps nothing of what it covers");
  EXPECT_EQ(EN.bords_dechires()[3], "Torn left edge");
  EXPECT_EQ(FR.options_de_cadre()[2], "En creux — sinon saillant");
  EXPECT_EQ(EN.positions_du_filigrane()[4], "centre");
  EXPECT_EQ(FR.positions_du_filigrane()[8], "en bas à droite");
  EXPECT_EQ(FR.modes_de_mise_a_jour()[2], "À la demande");
  EXPECT_EQ(EN.aides_des_modes()[2], "Kestrani contacts no server on its own: check from here whenever you like.");
}

}  // namespace
