/*
 * Exercises the JSON engine from json.hpp through GoogleTest. On the writing side it checks float,
 * escape and layout output. On the reading side it checks syntax, record and tagged-union reading,
 * defaults, the depth limit and number parsing, comparing against exact text or exact messages
 * with line and column. Local records mirror the core's shapes: each lire_json hands an ordered
 * list of champ descriptors to lire_enregistrement, lire_union_etiquetee, lire_nom or
 * lire_n_uplet, and a few records also get an ecrire_json for round trips. The order of a champ
 * list fixes the positions in the array form and the order of names in messages. The tests go
 * through json_de_test's lire and ecrire, and echec<T> turns an expected failure into its message
 * text.
 */
#include "json.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "couleur.hpp"
#include "geometrie.hpp"
#include "json_de_test.hpp"

// Small records shaped like the core's own (an origin, an annotation union with a nested
// pattern union, a frame edge union, a frame with defaults), so the engine is tested on the
// forms it serves without depending on them.
namespace coeur {
namespace {

// Read both as an object with these four keys and as a four-element array in the same order. The
// defaulted == lets tests compare whole records.
struct Origine {
  std::string fichier;
  std::string sha256;
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  bool operator==(const Origine&) const = default;
};

// The champ order is the array-form order and the order of names in "expected one of" messages.
// When several keys are absent, the first in this order is reported, e.g. {"largeur": 1,
// "fichier": "a"} fails on `sha256`.
StatutJson lire_json(EntreeJson& e, Origine& o) {
  return lire_enregistrement(e, "struct Origine",
                             {champ("fichier", o.fichier), champ("sha256", o.sha256),
                              champ("largeur", o.largeur), champ("hauteur", o.hauteur)});
}

// Keys go out in the order lire_json lists them, so the written text reads back into an equal
// record, as EnregistrementObjetEtTableau checks.
void ecrire_json(EcrivainJson& w, const Origine& o) {
  w.ouvrir_objet();
  ecrire_champ_texte(w, "fichier", o.fichier);
  ecrire_champ_texte(w, "sha256", o.sha256);
  ecrire_champ_u32(w, "largeur", o.largeur);
  ecrire_champ_u32(w, "hauteur", o.hauteur);
  fermer_objet_json(w);
}

constexpr std::string_view NOMS_MOTIF[] = {"aplat", "mosaique", "pixelisation"};
// A name's position in NOMS_MOTIF is the variant index handed to the read callback. "GenreMasque"
// is the name shown in "internally tagged enum" messages, and "genre" is the tag key.
constexpr UnionJson UNION_MOTIF{"GenreMasque", "genre", NOMS_MOTIF};

// One flat value for the three pattern variants. genre keeps the index read from the tag, and
// fields a variant does not list keep their initial values.
struct Motif {
  std::size_t genre = 0;
  Couleur couleur;
  std::uint32_t grain = 0;
  std::uint32_t graine = 0;
};

StatutJson lire_json(EntreeJson& e, Motif& m) {
  // lire_union_etiquetee finds the tag, then calls this lambda with the variant index v and an
  // input c over the record's other members; the switch picks which fields that variant accepts.
  // The quoted names appear in length messages: a mosaique array holding only a colour gives
  // "expected struct variant GenreMasque::Mosaique with 3 elements".
  return lire_union_etiquetee(e, UNION_MOTIF, [&](EntreeJson& c, std::size_t v) -> StatutJson {
    m.genre = v;
    switch (v) {
      case 0:
        return lire_enregistrement(c, "struct variant GenreMasque::Aplat",
                                   {champ("couleur", m.couleur)});
      case 1:
        return lire_enregistrement(
            c, "struct variant GenreMasque::Mosaique",
            {champ("couleur", m.couleur), champ("grain", m.grain), champ("graine", m.graine)});
      // Only index 2, pixelisation, reaches here, since an index of 3 or more is refused before
      // the callback ("expected variant index 0 <= i < 3").
      default:
        return lire_enregistrement(c, "struct variant GenreMasque::Pixelisation",
                                   {champ("grain", m.grain)});
    }
  });
}

constexpr std::string_view NOMS_ANNOTATION[] = {"ligne",      "fleche", "rectangle",
                                                "ellipse",    "crayon", "surligneur",
                                                "masque",     "texte",  "etape"};
// Nine names, indices 0 to 8, under the tag key "type". Their order must match the cases in
// lire_json and the lookup in ecrire_json.
constexpr UnionJson UNION_ANNOTATION{"Annotation", "type", NOMS_ANNOTATION};

// One flat value for every variant: enough to see what was read.
struct Annotation {
  // Index into NOMS_ANNOTATION. ecrire_json indexes that array with it, so it must stay below 9.
  std::size_t type = 0;
  // de also receives Texte's "position" and Etape's "centre".
  Point de, vers;
  Trace trace;
  Rect zone;
  // Filled from Rectangle's "trace" key and Texte's "contour" key. It stays empty when the key is
  // absent or null.
  std::optional<Trace> contour;
  std::optional<Couleur> fond;
  std::vector<Point> points;
  Motif motif;
  std::string texte;
  float taille = 0;
  Couleur couleur;
  Graisse graisse = Graisse::normale;
  FormeEtape forme = FormeEtape::cercle;
  std::uint32_t numero = 0;
};

// Only indices 0, 2, 4, 6, 7 and 8 have their own field lists. fleche, ellipse and surligneur fall
// to the default branch, which is read with an empty list.
StatutJson lire_json(EntreeJson& e, Annotation& a) {
  return lire_union_etiquetee(e, UNION_ANNOTATION, [&](EntreeJson& c, std::size_t v) -> StatutJson {
    a.type = v;
    switch (v) {
      case 0:
        return lire_enregistrement(c, "struct variant Annotation::Ligne",
                                   {champ("de", a.de), champ("vers", a.vers), champ("trace", a.trace)});
      case 2:
        // .defaut() lets trace and fond be left out in both forms, so ["rectangle", {zone}] is
        // accepted. Without it, an optional key may be missing from an object, but its element
        // must still be present in the array form, as the Reglage tests show.
        return lire_enregistrement(
            c, "struct variant Annotation::Rectangle",
            {champ("zone", a.zone), champ("trace", a.contour).defaut(), champ("fond", a.fond).defaut()});
      case 4:
        return lire_enregistrement(c, "struct variant Annotation::Crayon",
                                   {champ("points", a.points), champ("trace", a.trace)});
      case 6:
        return lire_enregistrement(c, "struct variant Annotation::Masque", {champ("motif", a.motif)});
      // graisse carries no .defaut(), so leaving it out fails with "missing field `graisse`" even
      // though the member has an initial value.
      case 7:
        return lire_enregistrement(
            c, "struct variant Annotation::Texte",
            {champ("position", a.de), champ("texte", a.texte), champ("taille", a.taille),
             champ("couleur", a.couleur), champ("graisse", a.graisse),
             champ("contour", a.contour).defaut()});
      case 8:
        return lire_enregistrement(
            c, "struct variant Annotation::Etape",
            {champ("numero", a.numero), champ("centre", a.de), champ("taille", a.taille),
             champ("forme", a.forme), champ("couleur", a.couleur)});
      default:
        return lire_enregistrement(c, "struct variant Annotation::Autre", {});
    }
  });
}

// Writes the tag first, then fields only for ligne (0) and rectangle (2); any other type writes
// the tag alone. An empty optional such as contour is left out rather than written as null, as
// EtiquetteDAbordOptionnelsAbsentsOmis shows.
void ecrire_json(EcrivainJson& w, const Annotation& a) {
  w.ouvrir_objet();
  ecrire_champ_etiquette(w, "type", NOMS_ANNOTATION[a.type]);
  if (a.type == 0) {
    ecrire_champ(w, "de", a.de);
    ecrire_champ(w, "vers", a.vers);
    ecrire_champ(w, "trace", a.trace);
  } else if (a.type == 2) {
    ecrire_champ(w, "zone", a.zone);
    ecrire_champ(w, "trace", a.contour);
    ecrire_champ(w, "fond", a.fond);
  }
  fermer_objet_json(w);
}

constexpr std::string_view NOMS_COTE[] = {"haut", "droite", "bas", "gauche"};
enum class Cote : std::uint8_t { haut, droite, bas, gauche };
// lire_nom maps a name to the enum value at the same index in NOMS_COTE, so the array and the enum
// must keep the same order. Besides a plain string, a single-key map such as {"haut": null} is
// accepted.
StatutJson lire_json(EntreeJson& e, Cote& c) { return lire_nom(e, "Cote", NOMS_COTE, c); }

constexpr std::string_view NOMS_BORD[] = {"droit", "arrondi", "dechire"};
constexpr UnionJson UNION_BORD{"Bord", "genre", NOMS_BORD};

// rayon belongs to arrondi and cotes to dechire; droit uses neither.
struct Bord {
  std::size_t genre = 0;
  std::uint32_t rayon = 0;
  std::vector<Cote> cotes;
};

StatutJson lire_json(EntreeJson& e, Bord& b) {
  return lire_union_etiquetee(e, UNION_BORD, [&](EntreeJson& c, std::size_t v) -> StatutJson {
    b.genre = v;
    // droit takes no fields. In object form its other keys are passed over ("marge" and "rayon"
    // are accepted), while in array form any element after the tag is refused with "expected 0
    // elements".
    if (v == 0) return variante_sans_champ(c);
    if (v == 1) {
      return lire_enregistrement(c, "struct variant Bord::Arrondi", {champ("rayon", b.rayon)});
    }
    // Reached only for index 2, dechire. "cotes" must be an array, each element read through the
    // Cote lire_json.
    return lire_enregistrement(c, "struct variant Bord::Dechire", {champ("cotes", b.cotes)});
  });
}

// Every key has a default.
struct Cadre {
  Bord bord;
  std::uint32_t marge = 0;
  std::optional<Couleur> fond;
  std::int32_t decalage_x = 0;
  std::int32_t decalage_y = 0;
};

// Every champ carries .defaut(), so {} and [] are accepted, and a short array fills the leading
// fields: [{bord}, 7] sets bord and marge and leaves the rest. A default does not make a key
// optional, so null for bord is still refused.
StatutJson lire_json(EntreeJson& e, Cadre& c) {
  return lire_enregistrement(
      e, "struct Cadre",
      {champ("bord", c.bord).defaut(), champ("marge", c.marge).defaut(), champ("fond", c.fond).defaut(),
       champ("decalage",
             [&](EntreeJson& d) {
               // decalage has no struct of its own, so this lambda reads it with lire_n_uplet as a
               // fixed two-element array into decalage_x and decalage_y. The label is the one
               // shown in its messages, and a map is refused.
               return lire_n_uplet(d, "an array of length 2",
                                   {champ("x", c.decalage_x), champ("y", c.decalage_y)});
             })
           .defaut()});
}

// opacite goes through the u8 range check (256 is refused), langue is optional without a default,
// and graisse is a named enum.
struct Reglage {
  std::uint8_t opacite = 0;
  bool actif = false;
  std::optional<std::string> langue;
  Graisse graisse = Graisse::normale;
};

StatutJson lire_json(EntreeJson& e, Reglage& r) {
  return lire_enregistrement(e, "struct Reglage",
                             {champ("opacite", r.opacite), champ("actif", r.actif),
                              champ("langue", r.langue), champ("graisse", r.graisse)});
}

// The top record of a document, for the messages at its top level.
struct Lu {
  std::string format;
  std::uint32_t version = 0;
  Origine origine;
  std::optional<Origine> provenance;
  std::vector<Annotation> annotations;
  std::optional<Cadre> cadre;
};

// No field has .defaut(): format, version, origine and annotations must be present, while
// provenance and cadre, being optional, may be absent from an object or null.
StatutJson lire_json(EntreeJson& e, Lu& l) {
  return lire_enregistrement(
      e, "struct Lu",
      {champ("format", l.format), champ("version", l.version), champ("origine", l.origine),
       champ("provenance", l.provenance), champ("annotations", l.annotations),
       champ("cadre", l.cadre)});
}

using json_de_test::ecrire;
using json_de_test::lire;

// Reads the text as T and records a test failure if it was accepted. It returns the error message
// with its position, or "(accepted)", so a following EXPECT_EQ against a message also fails with
// readable output.
template <class T>
std::string echec(std::string_view texte) {
  auto r = lire<T>(texte);
  EXPECT_FALSE(r.has_value()) << texte;
  return r ? std::string("(accepted)") : r.error();
}

// ------------------------------------------------------------------------------------ writing

TEST(EcritureJson, FlottantsEnLaForme32Bits) {
  struct Cas {
    float valeur;
    const char* texte;
  };
  // Each float is written as the shortest decimal that reads back as the same float: 1/3 gives
  // 0.33333334 and 123456789 gives 123456790.0. Whole values get ".0". The exponent form appears
  // from 1e13 up and for small values such as 1e-7. NaN and the infinities become null.
  const Cas cas[] = {
      {10.0f, "10.0"},
      {4.0f, "4.0"},
      {0.5f, "0.5"},
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.33333334"},
      {0.000001f, "0.000001"},
      {0.0000001f, "1e-7"},
      {1.5e13f, "1.5e+13"},
      {1e13f, "1e+13"},
      {1e12f, "1000000000000.0"},
      {123456789.0f, "123456790.0"},
      {-2.5f, "-2.5"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e-45f, "1e-45"},
      {0.00012345f, "0.00012345"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cas) {
    std::string s;
    ecrire_f32_json(c.valeur, s);
    EXPECT_EQ(s, c.texte);
  }
}

TEST(EcritureJson, EchappementsDesTextes) {
  EcrivainJson w;
  w.texte(std::string_view("a\tb\"c\x01\x1f\b\f\n\r\\d\x7f é/", 18));
  EXPECT_EQ(w.tampon(), "\"a\\tb\\\"c\\u0001\\u001f\\b\\f\\n\\r\\\\d\x7f é/\"");
  EcrivainJson nul;
  nul.texte(std::string_view("\0", 1));
  EXPECT_EQ(nul.tampon(), "\"\\u0000\"");
}

// A title or file name taken from the desktop may hold ill-formed UTF-8; what is written must
// read back, so each ill-formed sequence becomes U+FFFD and well-formed ones stay as they are.
TEST(EcritureJson, TextesMalFormesRemplacesEtRelisibles) {
  struct Cas {
    std::string_view entree;
    std::string_view ecrit;
  };
  // Traced cases: a lone 0xff and a truncated 0xc3 each give one replacement, while the encoded
  // surrogate and the overlong pair give one replacement per byte.
  const Cas cas[] = {
      {"\xff", "\"\xEF\xBF\xBD\""},
      {"a\xc3", "\"a\xEF\xBF\xBD\""},                     // cut before its last byte
      {"\xed\xa0\x80x", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx\""},  // an encoded surrogate
      {"\xc0\xaf", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},         // overlong slash
      {"é€😀", "\"é€😀\""},
  };
  for (const auto& c : cas) {
    EcrivainJson w;
    w.texte(c.entree);
    EXPECT_EQ(w.tampon(), c.ecrit);
    std::string relu;
    // Reading each output back checks that the writer leaves nothing the reader's UTF-8 check
    // would refuse.
    auto s = lire_texte_json(w.tampon(), [&](EntreeJson& e) { return lire_json(e, relu); });
    EXPECT_TRUE(s.has_value()) << s.error().texte();
  }
}

// The layout uses two spaces per nesting level, "key": value, and a comma at line end. Empty
// arrays and objects stay on one line as [] and {}, and a Point is written as a two-element array
// of floats.
TEST(EcritureJson, MiseEnPageAvecTableauxVidesEtImbriques) {
  std::string t = ecrire_texte_json([](EcrivainJson& w) {
    w.ouvrir_objet();
    ecrire_champ_u32(w, "version", 1);
    w.cle("annotations");
    w.ouvrir_tableau();
    w.fermer_tableau();
    w.cle("vide");
    w.ouvrir_objet();
    w.fermer_objet();
    w.cle("points");
    w.ouvrir_tableau();
    ecrire_json(w, Point{1, 2});
    ecrire_json(w, Point{-0.5f, 3});
    w.fermer_tableau();
    // -2147483647 - 1 forms the i32 minimum without the literal 2147483648, which does not fit in
    // int.
    ecrire_champ_i32(w, "n", -2147483647 - 1);
    ecrire_champ_booleen(w, "b", false);
    fermer_objet_json(w);
  });
  EXPECT_EQ(t,
            "{\n"
            "  \"version\": 1,\n"
            "  \"annotations\": [],\n"
            "  \"vide\": {},\n"
            "  \"points\": [\n"
            "    [\n"
            "      1.0,\n"
            "      2.0\n"
            "    ],\n"
            "    [\n"
            "      -0.5,\n"
            "      3.0\n"
            "    ]\n"
            "  ],\n"
            "  \"n\": -2147483648,\n"
            "  \"b\": false\n"
            "}\n");
}

TEST(EcritureJson, EtiquetteDAbordOptionnelsAbsentsOmis) {
  Annotation a;
  a.type = 2;
  a.zone = {40, 30, 200, 120};
  a.fond = Couleur{255, 0, 0, 128};
  // The tag comes first, the empty contour is left out, and zone is written as an object. The
  // colour becomes #rrvvbbaa hex, with alpha 128 giving 80.
  EXPECT_EQ(ecrire(a),
            "{\n"
            "  \"type\": \"rectangle\",\n"
            "  \"zone\": {\n"
            "    \"x\": 40.0,\n"
            "    \"y\": 30.0,\n"
            "    \"largeur\": 200.0,\n"
            "    \"hauteur\": 120.0\n"
            "  },\n"
            "  \"fond\": \"#ff000080\"\n"
            "}\n");
  // Written then read back: the same record.
  auto relu = lire<Annotation>(ecrire(a));
  ASSERT_TRUE(relu) << relu.error();
  EXPECT_EQ(relu->zone, a.zone);
  EXPECT_EQ(relu->fond, a.fond);
  EXPECT_FALSE(relu->contour);
}

// afficher_f32 is the form used inside messages: whole values lose the ".0", no exponent is used
// (1e20 is written out in full), and NaN and the infinities are named. afficher_f64_trouve keeps
// the ".0", as in "floating point `2.0`".
TEST(EcritureJson, AffichageDesFlottantsDansLesMessages) {
  struct Cas {
    float valeur;
    const char* texte;
  };
  const Cas cas[] = {
      {12.5f, "12.5"}, {10.0f, "10"},  {-3.0f, "-3"},         {0.1f, "0.1"},
      {-0.0f, "-0"},   {0.0f, "0"},    {1e20f, "100000000000000000000"},
      {1e-7f, "0.0000001"},             {4.5f, "4.5"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const auto& c : cas) EXPECT_EQ(afficher_f32(c.valeur), c.texte);
  EXPECT_EQ(afficher_f64_trouve(2.0), "2.0");
  EXPECT_EQ(afficher_f64_trouve(-0.0), "-0.0");
  EXPECT_EQ(afficher_f64_trouve(1e22), "10000000000000000000000.0");
  EXPECT_EQ(afficher_f64_trouve(1.5e-7), "0.00000015");
}

// ------------------------------------------------------------------------------------ syntax

TEST(LectureJson, TexteEntierEtEspaces) {
  // Only space, tab, CR and LF count as whitespace around the value. A form feed after the value
  // counts as trailing characters, and a leading byte-order mark is not a value.
  EXPECT_TRUE(lire<Origine>(" \t\r\n[\"a\",\"b\",1,2] \n\t\r"));
  EXPECT_EQ(echec<Origine>(""), "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(echec<Origine>("   \n "), "EOF while parsing a value at line 2 column 1");
  EXPECT_EQ(echec<Origine>("[\"a\",\"b\",1,2] x"), "trailing characters at line 1 column 15");
  EXPECT_EQ(echec<Origine>("[\"a\",\"b\",1,2]\f"), "trailing characters at line 1 column 14");
  EXPECT_EQ(echec<Origine>("\xef\xbb\xbf[\"a\",\"b\",1,2]"), "expected value at line 1 column 1");
}

// The column is that of the byte where the fault is seen; in {"fichier" "a"} the quote opening "a"
// is byte 12. At the end of the text it is the last byte read.
TEST(LectureJson, EchecsDeSyntaxe) {
  struct Cas {
    const char* texte;
    const char* message;
  };
  // Numbers follow the JSON grammar: no leading '+', no leading '.', no extra leading zero, and
  // digits are required after '.' and in the exponent. A value beyond the double range such as
  // 1e400 is refused. Raw string bytes must be well-formed UTF-8 no higher than U+10FFFF.
  const Cas cas[] = {
      {"{\"fichier\" \"a\"}", "expected `:` at line 1 column 12"},
      {"{\"fichier\": \"a\" \"sha256\": \"b\"}", "expected `,` or `}` at line 1 column 17"},
      {"{\"fichier\": \"a\",}", "trailing comma at line 1 column 17"},
      {"{\"fichier\": \"a\"", "EOF while parsing an object at line 1 column 15"},
      {"{fichier: 1}", "key must be a string at line 1 column 2"},
      {"[\"a\" \"b\"]", "expected `,` or `]` at line 1 column 6"},
      {"[\"a\",]", "trailing comma at line 1 column 6"},
      {"[\"a\"", "EOF while parsing a list at line 1 column 4"},
      {"[\"a", "EOF while parsing a string at line 1 column 3"},
      {"[\"a\\x\"]", "invalid escape at line 1 column 5"},
      {"[\"\\u12G4\"]", "invalid escape at line 1 column 7"},
      {"[\"\\ud800\"]", "lone leading surrogate in hex escape at line 1 column 9"},
      {"[\"\\ud800\\u0041\"]", "lone leading surrogate in hex escape at line 1 column 14"},
      {"[\"\\ud800\\n\"]", "unexpected end of hex escape at line 1 column 10"},
      {"[\"\\udc00\"]", "lone trailing surrogate in hex escape at line 1 column 8"},
      {"[\"a\tb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                      "column 4"},
      {"[\"a\xff\"]", "invalid unicode code point at line 1 column 4"},
      {"[\"\xc0\xaf\"]", "invalid unicode code point at line 1 column 3"},         // overlong
      {"[\"\xed\xa0\x80\"]", "invalid unicode code point at line 1 column 3"},     // surrogate
      {"[\"\xf4\x90\x80\x80\"]", "invalid unicode code point at line 1 column 3"}, // > U+10FFFF
      {"[\"\xe2\x82\"]", "invalid unicode code point at line 1 column 3"},         // cut short
      {"[nul]", "expected ident at line 1 column 5"},
      {"[tru", "EOF while parsing a value at line 1 column 4"},
      {"[+1]", "expected value at line 1 column 2"},
      {"[.5]", "expected value at line 1 column 2"},
      {"[01]", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[1e+]", "invalid number at line 1 column 5"},
      {"[-x]", "invalid number at line 1 column 3"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"[-1e400]", "number out of range at line 1 column 7"},
      {"[\n  \"a\",\n  ]", "trailing comma at line 3 column 3"},
  };
  for (const auto& c : cas) EXPECT_EQ(echec<Origine>(c.texte), c.message) << c.texte;
}

TEST(LectureJson, TextesEchappesEtCles) {
  auto o = lire<Origine>(
      R"({"fich\u0069er": "\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00", "sha256": "é", "largeur": 1, "hauteur": 2})");
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->fichier, "\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(o->sha256, "é");
  // \u0000 is a character like any other.
  auto nul = lire<Origine>(R"(["a\u0000b", "", 0, 0])");
  ASSERT_TRUE(nul);
  EXPECT_EQ(nul->fichier, std::string("a\0b", 3));
  // A key is compared once unescaped, and shown so.
  EXPECT_EQ(echec<Origine>(R"({"\u0078": 1})"),
            "unknown field `x`, expected one of `fichier`, `sha256`, `largeur`, `hauteur` at line 1 "
            "column 9");
}

// profond(n) nests n+1 arrays: 127 levels pass, and the 128th '[' is refused at its own column. In
// the crayon case the outer object is a level too, so the 127th '[' after the 29-byte prefix is
// level 128, at column 29+127=156.
TEST(LectureJson, ProfondeurLimiteeA127Niveaux) {
  // 126 arrays inside a record's array form: 127 levels in all.
  auto profond = [](int niveaux) {
    return "[" + std::string(niveaux, '[') + std::string(niveaux, ']') + "]";
  };
  auto passer = [](std::string_view t) {
    // passer skips one whole value without building anything, so only syntax and depth are
    // checked.
    return lire_texte_json(t, [](EntreeJson& e) { return e.passer(); });
  };
  EXPECT_TRUE(passer(profond(126)));
  auto trop = passer(profond(127));
  ASSERT_FALSE(trop);
  EXPECT_EQ(trop.error().texte(), "recursion limit exceeded at line 1 column 128");
  // 100000 unclosed '[' fail on depth before the end of the text is reached. 200000 '{' fail at
  // the second '{', because a key must follow an opening brace.
  auto hostile = passer(std::string(100000, '['));
  ASSERT_FALSE(hostile);
  EXPECT_EQ(hostile.error().message, "recursion limit exceeded");
  auto objets = passer(std::string(200000, '{'));
  ASSERT_FALSE(objets);
  EXPECT_EQ(objets.error().message, "key must be a string");
  std::string cles;
  // Objects nest through their values too: each {"a": adds a level, so 1000 of them reach the
  // limit.
  for (int k = 0; k < 1000; ++k) cles += "{\"a\":";
  EXPECT_EQ(passer(cles).error().message, "recursion limit exceeded");
  // The held members of a tagged record count too.
  EXPECT_EQ(echec<Annotation>("{\"type\": \"crayon\", \"points\": " + profond(126) + "}"),
            "recursion limit exceeded at line 1 column 156");
}

TEST(LectureJson, NombresLus) {
  struct Cas {
    const char* texte;
    const char* trouve;
  };
  // An integer stays an integer while it fits u64 or i64, e.g. 18446744073709551615; one past
  // either end becomes a double. "-0" is read as the double -0.0, keeping its sign. An exponent
  // that underflows gives 0.0 or -0.0 rather than an error, and 0 with any exponent is 0.0.
  const Cas cas[] = {
      {"0", "integer `0`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"18446744073709551616", "floating point `18446744073709552000.0`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"-9223372036854775809", "floating point `-9223372036854776000.0`"},
      {"-0", "floating point `-0.0`"},
      {"2.0", "floating point `2.0`"},
      {"1E2", "floating point `100.0`"},
      {"1.5e-7", "floating point `0.00000015`"},
      {"1e-400", "floating point `0.0`"},
      {"-1e-400", "floating point `-0.0`"},
      {"0e99999999999999999999", "floating point `0.0`"},
      {"1e-310", nullptr},  // a subnormal double is kept
  };
  for (const auto& c : cas) {
    NombreJson n;
    auto s = lire_texte_json(c.texte, [&](EntreeJson& e) -> StatutJson {
      auto r = e.lire_nombre("un nombre");
      if (!r) return tl::unexpected(r.error());
      n = *r;
      return {};
    });
    ASSERT_TRUE(s) << c.texte << " : " << s.error().texte();
    if (c.trouve) {
      EXPECT_EQ(n.trouve(), c.trouve) << c.texte;
    } else {
      EXPECT_EQ(n.flottant, 1e-310);
    }
  }
  // Decimal texts of every length and exponent read as the correctly rounded double.
  std::uint64_t graine = 88172645463325252ull;
  auto aleatoire = [&] {
    graine ^= graine << 13;
    graine ^= graine >> 7;
    graine ^= graine << 17;
    return graine;
  };
  // Each text has an optional minus, 1 to 12 integer digits, 1 to 12 fraction digits and an
  // optional exponent from -30 to 30. The result must equal std::strtod's double exactly.
  for (int k = 0; k < 20000; ++k) {
    std::string texte = (aleatoire() & 1) ? "-" : "";
    const int entiers = 1 + static_cast<int>(aleatoire() % 12);
    // The first digit is 1 to 9, since a leading zero followed by more digits is refused.
    texte += static_cast<char>('1' + aleatoire() % 9);
    for (int j = 1; j < entiers; ++j) texte += static_cast<char>('0' + aleatoire() % 10);
    texte += '.';
    const int fraction = 1 + static_cast<int>(aleatoire() % 12);
    for (int j = 0; j < fraction; ++j) texte += static_cast<char>('0' + aleatoire() % 10);
    if (aleatoire() & 1) texte += "e" + std::to_string(static_cast<int>(aleatoire() % 61) - 30);
    double lu = 0;
    auto s = lire_texte_json(texte, [&](EntreeJson& e) -> StatutJson {
      auto r = e.lire_nombre("");
      if (!r) return tl::unexpected(r.error());
      lu = r->flottant;
      return {};
    });
    ASSERT_TRUE(s) << texte;
    ASSERT_EQ(lu, std::strtod(texte.c_str(), nullptr)) << texte;
  }
  // A number of thousands of digits is read in one pass, exactly.
  std::string long_entier = "1" + std::string(5000, '0');
  EXPECT_EQ(echec<Origine>("[" + long_entier + "]").substr(0, 19), "number out of range");
  // 0.(5000 zeros)1e5000 is 10^-5001 times 10^5000, which is 0.1, so digits and exponent must be
  // combined before rounding. The float in a string field then gives a type error at column 5009,
  // the last byte of the 5008-byte number after '['.
  std::string long_decimal = "0." + std::string(5000, '0') + "1e5000";
  EXPECT_EQ(echec<Origine>("[" + long_decimal + "]"),
            "invalid type: floating point `0.1`, expected a string at line 1 column 5009");
}

// ------------------------------------------------------------------------------------ records

TEST(LectureJson, EnregistrementObjetEtTableau) {
  // The same record must come out whether the keys come in order, reversed, or as a four-element
  // array.
  const Origine attendu{"a.png", "0f", 800, 600};
  for (const char* texte : {
           R"({"fichier": "a.png", "sha256": "0f", "largeur": 800, "hauteur": 600})",
           R"({"hauteur": 600, "largeur": 800, "sha256": "0f", "fichier": "a.png"})",
           R"(["a.png", "0f", 800, 600])",
       }) {
    auto o = lire<Origine>(texte);
    ASSERT_TRUE(o) << o.error();
    EXPECT_EQ(*o, attendu);
  }
  auto relu = lire<Origine>(ecrire(attendu));
  ASSERT_TRUE(relu);
  EXPECT_EQ(*relu, attendu);
}

TEST(LectureJson, MessagesDesEnregistrements) {
  struct Cas {
    const char* texte;
    const char* message;
  };
  // Unknown and duplicate keys are reported at the key just read, and names are matched case for
  // case; missing keys are found only at the closing brace. A short array names the expected
  // length, while a fifth element counts as trailing characters at that element. Whole-valued
  // floats such as 2.0 and 1e2 are a type error for u32, and integers outside its range are an
  // invalid value. In the last case the escaped \n counts as two bytes, not as a new line.
  const Cas cas[] = {
      {R"({"fichier": "a", "x": 1})",
       "unknown field `x`, expected one of `fichier`, `sha256`, `largeur`, `hauteur` at line 1 "
       "column 20"},
      {R"({"Fichier": "a"})",
       "unknown field `Fichier`, expected one of `fichier`, `sha256`, `largeur`, `hauteur` at "
       "line 1 column 10"},
      {R"({"fichier": "a", "fichier": "b"})", "duplicate field `fichier` at line 1 column 26"},
      {R"({"largeur": 1, "fichier": "a"})", "missing field `sha256` at line 1 column 30"},
      {"{\n  \"fichier\": \"a\",\n  \"sha256\": \"b\"\n}", "missing field `largeur` at line 4 column 1"},
      {R"(["a", "b", 1])", "invalid length 3, expected struct Origine with 4 elements at line 1 column 13"},
      {R"([])", "invalid length 0, expected struct Origine with 4 elements at line 1 column 2"},
      {R"(["a", "b", 1, 2, 3])", "trailing characters at line 1 column 18"},
      {R"(["a", "b", 1, 2,])", "trailing comma at line 1 column 17"},
      {R"(null)", "invalid type: null, expected struct Origine at line 1 column 4"},
      {R"(5)", "invalid type: integer `5`, expected struct Origine at line 1 column 1"},
      {R"("o")", "invalid type: string \"o\", expected struct Origine at line 1 column 3"},
      {R"(true)", "invalid type: boolean `true`, expected struct Origine at line 1 column 4"},
      {R"({"fichier": 5})", "invalid type: integer `5`, expected a string at line 1 column 13"},
      {R"({"fichier": ["a"]})", "invalid type: sequence, expected a string at line 1 column 13"},
      {R"({"fichier": {}})", "invalid type: map, expected a string at line 1 column 13"},
      {R"({"fichier": "a", "sha256": "b", "largeur": 2.0})",
       "invalid type: floating point `2.0`, expected u32 at line 1 column 46"},
      {R"({"fichier": "a", "sha256": "b", "largeur": 1e2})",
       "invalid type: floating point `100.0`, expected u32 at line 1 column 46"},
      {R"({"fichier": "a", "sha256": "b", "largeur": -1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 45"},
      {R"({"fichier": "a", "sha256": "b", "largeur": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 53"},
      {R"({"fichier": "a\"\n", "x": 0})",
       "unknown field `x`, expected one of `fichier`, `sha256`, `largeur`, `hauteur` at line 1 "
       "column 24"},
  };
  for (const auto& c : cas) EXPECT_EQ(echec<Origine>(c.texte), c.message) << c.texte;
  // 4294967295, the largest u32, is accepted.
  EXPECT_TRUE(lire<Origine>(R"({"fichier": "a", "sha256": "b", "largeur": 4294967295, "hauteur": 0})"));
}

TEST(LectureJson, ChampsSimplesEtOptionnels) {
  auto r = lire<Reglage>(R"({"opacite": 255, "actif": true, "langue": null, "graisse": "grasse"})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->opacite, 255);
  EXPECT_TRUE(r->actif);
  EXPECT_FALSE(r->langue);
  EXPECT_EQ(r->graisse, Graisse::grasse);
  // A missing optional key is absent; in the array form its element must be there.
  auto sans = lire<Reglage>(R"({"opacite": 1, "actif": false, "graisse": "normale"})");
  ASSERT_TRUE(sans);
  EXPECT_FALSE(sans->langue);
  auto tableau = lire<Reglage>(R"([1, false, "fr", "normale"])");
  ASSERT_TRUE(tableau);
  EXPECT_EQ(tableau->langue, "fr");
  struct Cas {
    const char* texte;
    const char* message;
  };
  // graisse, read straight from the text, takes a name or a single-key map whose value is null. An
  // empty map as that value is refused here as not a unit, unlike among a tagged record's held
  // members (see NomsParmiLesMembresRetenus).
  const Cas cas[] = {
      {R"([1, false, "fr"])", "invalid length 3, expected struct Reglage with 4 elements at line 1 column 16"},
      {R"({"opacite": 256})", "invalid value: integer `256`, expected u8 at line 1 column 15"},
      {R"({"opacite": 1, "actif": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 25"},
      {R"({"opacite": 1, "actif": null})", "invalid type: null, expected a boolean at line 1 column 28"},
      {R"({"opacite": 1, "actif": true, "langue": 5})", "invalid type: integer `5`, expected a string at line 1 column 41"},
      {R"({"opacite": 1, "actif": true, "graisse": 1})",
       "invalid type: integer `1`, expected enum Graisse at line 1 column 42"},
      {R"({"opacite": 1, "actif": true, "graisse": [1]})",
       "invalid type: sequence, expected enum Graisse at line 1 column 42"},
      {R"({"opacite": 1, "actif": true, "graisse": "Grasse"})",
       "unknown variant `Grasse`, expected `normale` or `grasse` at line 1 column 49"},
      {R"({"opacite": 1, "actif": true, "graisse": {"grasse": {}}})",
       "invalid type: map, expected unit at line 1 column 53"},
      {R"({"opacite": 1, "actif": true, "graisse": {"grasse": 0}})",
       "invalid type: integer `0`, expected unit at line 1 column 53"},
      {R"({"opacite": 1, "actif": true, "graisse": {}})",
       "invalid value: map, expected map with a single key at line 1 column 43"},
      {R"({"opacite": 1, "actif": true, "graisse": {"grasse": null, "normale": null}})",
       "invalid value: map, expected map with a single key at line 1 column 67"},
  };
  for (const auto& c : cas) EXPECT_EQ(echec<Reglage>(c.texte), c.message) << c.texte;
  auto objet = lire<Reglage>(R"({"opacite": 1, "actif": true, "graisse": {"grasse": null}})");
  ASSERT_TRUE(objet) << objet.error();
  EXPECT_EQ(objet->graisse, Graisse::grasse);
}

TEST(LectureJson, EntiersSignesEtDefauts) {
  // Both i32 extremes are accepted, and the keys left out take their defaults.
  auto c = lire<Cadre>(R"({"decalage": [-2147483648, 2147483647]})");
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->decalage_x, -2147483647 - 1);
  EXPECT_EQ(c->decalage_y, 2147483647);
  EXPECT_EQ(c->marge, 0u);
  EXPECT_EQ(c->bord.genre, 0u);
  // Every key has a default: any shorter array is accepted.
  for (const char* t : {"{}", "[]", R"([{"genre": "arrondi", "rayon": 3}, 7])"}) {
    EXPECT_TRUE(lire<Cadre>(t)) << t;
  }
  EXPECT_EQ(lire<Cadre>(R"([{"genre": "arrondi", "rayon": 3}, 7])")->marge, 7u);
  // One past either i32 end is an invalid value, reported at the number.
  EXPECT_EQ(echec<Cadre>(R"({"decalage": [2147483648, 0]})"),
            "invalid value: integer `2147483648`, expected i32 at line 1 column 24");
  EXPECT_EQ(echec<Cadre>(R"({"decalage": [-2147483649, 0]})"),
            "invalid value: integer `-2147483649`, expected i32 at line 1 column 25");
  EXPECT_EQ(echec<Cadre>(R"({"decalage": [1]})"),
            "invalid length 1, expected an array of length 2 at line 1 column 16");
  EXPECT_EQ(echec<Cadre>(R"({"decalage": {"x": 1}})"),
            "invalid type: map, expected an array of length 2 at line 1 column 14");
  EXPECT_EQ(echec<Cadre>(R"({"decalage": [1, 2, 3]})"), "trailing characters at line 1 column 21");
  // Cadre has four fields, so a fifth element counts as trailing characters at column 30, where
  // the 5 stands.
  EXPECT_EQ(echec<Cadre>(R"([["droit"], 0, null, [0, 0], 5])"),
            "trailing characters at line 1 column 30");
  // A key with a default is not optional: null is still refused.
  EXPECT_EQ(echec<Cadre>("[null]"),
            "invalid type: null, expected internally tagged enum Bord at line 1 column 5");
}

TEST(LectureJson, EnteteNeLitQueFormatEtVersion) {
  // Only format and version are taken. Other keys, known or not, are skipped whatever they hold,
  // but their values are still checked for syntax, as the trailing-comma case below shows.
  auto h = entete_depuis_texte_json(
      R"({"origine": {"x": [1, {"y": null}]}, "version": 2, "annotations": [], "format": "kestrani/document", "z": "\u00e9"})");
  ASSERT_TRUE(h) << h.error().texte();
  EXPECT_EQ(h->format, "kestrani/document");
  EXPECT_EQ(h->version, 2u);
  auto tableau = entete_depuis_texte_json(R"(["f", 1])");
  ASSERT_TRUE(tableau);
  EXPECT_EQ(tableau->version, 1u);
  struct Cas {
    const char* texte;
    const char* message;
  };
  // Entete is read like a two-field record: duplicates, range and length are checked, and nothing
  // may follow the closing brace.
  const Cas cas[] = {
      {R"({"format": "f"})", "missing field `version` at line 1 column 15"},
      {R"({"format": "f", "format": "g", "version": 1})", "duplicate field `format` at line 1 column 24"},
      {R"({"format": "f", "version": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 29"},
      {R"({"format": "f", "version": 1, "x": [1,]})", "trailing comma at line 1 column 39"},
      {R"(["f", 1, 2])", "trailing characters at line 1 column 10"},
      {R"(["f"])", "invalid length 1, expected struct Entete with 2 elements at line 1 column 5"},
      {R"({"format": "f", "version": 1} {})", "trailing characters at line 1 column 31"},
  };
  for (const auto& c : cas) {
    auto r = entete_depuis_texte_json(c.texte);
    ASSERT_FALSE(r) << c.texte;
    EXPECT_EQ(r.error().texte(), c.message) << c.texte;
  }
}

TEST(LectureJson, CleInconnueEnTeteDeDocument) {
  EXPECT_EQ(echec<Lu>("{\n  \"format\": \"kestrani/document\",\n  \"x\": 1\n}"),
            "unknown field `x`, expected one of `format`, `version`, `origine`, `provenance`, "
            "`annotations`, `cadre` at line 3 column 5");
  // annotations, a plain vector, refuses null; the optional provenance and cadre below read null
  // as absent.
  EXPECT_EQ(echec<Lu>(R"({"format": "f", "version": 1, "origine": ["a", "b", 1, 2], "annotations": null})"),
            "invalid type: null, expected a sequence at line 1 column 78");
  auto lu = lire<Lu>(
      R"({"format": "f", "version": 1, "origine": ["a", "b", 1, 2], "provenance": null, "annotations": [], "cadre": null})");
  ASSERT_TRUE(lu) << lu.error();
  EXPECT_FALSE(lu->provenance);
  EXPECT_FALSE(lu->cadre);
}

// ------------------------------------------------------------------------------------ tagged

TEST(LectureJson, EnregistrementEtiquete) {
  // The tag may open the object, close it, or be the first element of the array form. The nested
  // Trace is read from an object in any key order or from a [colour, width] array, and a six-digit
  // colour gets alpha 255.
  const char* ligne_d_abord =
      R"({"type": "ligne", "de": [0, 0], "vers": [10, 5], "trace": {"couleur": "#ff0000", "epaisseur": 3}})";
  const char* ligne_a_la_fin =
      R"({"de": [0, 0], "vers": [10, 5], "trace": {"epaisseur": 3, "couleur": "#ff0000"}, "type": "ligne"})";
  const char* ligne_en_tableau = R"(["ligne", [0, 0], [10, 5], ["#ff0000", 3]])";
  for (const char* t : {ligne_d_abord, ligne_a_la_fin, ligne_en_tableau}) {
    auto a = lire<Annotation>(t);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->type, 0u);
    EXPECT_EQ(a->vers, (Point{10, 5}));
    EXPECT_EQ(a->trace, (Trace{Couleur{255, 0, 0, 255}, 3}));
  }
  auto rect = lire<Annotation>(R"(["rectangle", {"x": 0, "y": 0, "largeur": 10, "hauteur": 10}])");
  ASSERT_TRUE(rect) << rect.error();
  EXPECT_FALSE(rect->contour);
  EXPECT_FALSE(rect->fond);
  auto nul = lire<Annotation>(
      R"({"type": "rectangle", "zone": [0, 0, 1, 1], "trace": null, "fond": "#000000"})");
  ASSERT_TRUE(nul) << nul.error();
  EXPECT_FALSE(nul->contour);
  EXPECT_EQ(nul->fond, (Couleur{0, 0, 0, 255}));
  auto crayon = lire<Annotation>(R"({"type": "crayon", "points": [], "trace": ["#000000", 1]})");
  ASSERT_TRUE(crayon) << crayon.error();
  EXPECT_TRUE(crayon->points.empty());
}

TEST(LectureJson, MessagesDesEnregistrementsEtiquetes) {
  struct Cas {
    const char* texte;
    const char* message;
  };
  // A tag problem is reported where the tag stands. In these one-line texts, faults among the
  // other members land on the final '}'. Short arrays name the variant and its count, while long
  // ones say "elements in sequence". Columns count bytes, so "ligné" ends one column later than
  // "Ligne".
  const Cas cas[] = {
      // The tag, read straight from the text, fails where it stands.
      {R"({"type": "ligne", "type": "ligne"})", "duplicate field `type` at line 1 column 24"},
      {R"({"de": [0, 0]})", "missing field `type` at line 1 column 14"},
      {R"({"type": 0, "de": [0, 0]})", "invalid type: integer `0`, expected variant identifier at line 1 column 10"},
      {R"({"type": null})", "invalid type: null, expected variant identifier at line 1 column 13"},
      {R"({"type": "Ligne"})",
       "unknown variant `Ligne`, expected one of `ligne`, `fleche`, `rectangle`, `ellipse`, "
       "`crayon`, `surligneur`, `masque`, `texte`, `etape` at line 1 column 16"},
      {R"({"type": "ligné"})",
       "unknown variant `ligné`, expected one of `ligne`, `fleche`, `rectangle`, `ellipse`, "
       "`crayon`, `surligneur`, `masque`, `texte`, `etape` at line 1 column 17"},
      {R"([])", "missing field `type` at line 1 column 2"},
      {R"(5)", "invalid type: integer `5`, expected internally tagged enum Annotation at line 1 column 1"},
      {R"("ligne")", "invalid type: string \"ligne\", expected internally tagged enum Annotation at line 1 column 7"},
      // Failures among held members are placed past the record.
      {R"({"type": "ligne", "de": [0, 0], "vers": [1, 1], "fond": "#000000", "trace": ["#000000", 1]})",
       "unknown field `fond`, expected one of `de`, `vers`, `trace` at line 1 column 91"},
      {R"({"type": "ligne", "de": [0, 0], "vers": [1, 1]})", "missing field `trace` at line 1 column 47"},
      {R"({"type": "ligne", "de": [0, 0], "de": [0, 0]})", "duplicate field `de` at line 1 column 45"},
      {R"({"type": "ligne", "de": [0, 0], "vers": [1, 1], "trace": null})",
       "invalid type: null, expected struct Trace at line 1 column 62"},
      {R"({"type": "ligne", "de": [0, 0], "vers": [1, 1], "trace": {"couleur": "#000000", "epaisseur": 1, "type": 1}})",
       "unknown field `type`, expected `couleur` or `epaisseur` at line 1 column 107"},
      {R"({"type": "ligne", "de": {"x": 0, "y": 0}})",
       "invalid type: map, expected an array of length 2 at line 1 column 41"},
      {R"({"type": "ligne", "de": [0, 0, 0]})",
       "invalid length 3, expected 2 elements in sequence at line 1 column 34"},
      {R"({"type": "ligne", "de": [0]})", "invalid length 1, expected an array of length 2 at line 1 column 28"},
      {R"({"type": "ligne", "de": [0, "0"]})", "invalid type: string \"0\", expected f32 at line 1 column 33"},
      {R"(["ligne", [0, 0], [1, 1]])",
       "invalid length 2, expected struct variant Annotation::Ligne with 3 elements at line 1 column 25"},
      {R"(["ligne", [0, 0], [1, 1], ["#000000", 1], 5])",
       "invalid length 4, expected 3 elements in sequence at line 1 column 44"},
      {R"(["masque", ["aplat", "#000000", 1]])",
       "invalid length 2, expected 1 element in sequence at line 1 column 35"},
      {R"(["masque", ["mosaique", "#000000"]])",
       "invalid length 1, expected struct variant GenreMasque::Mosaique with 3 elements at line 1 column 35"},
      {R"({"type": "texte", "position": [0, 0], "texte": "a", "taille": 3, "couleur": "#000000"})",
       "missing field `graisse` at line 1 column 86"},
      {R"({"type": "etape", "numero": 2.0})", "invalid type: floating point `2.0`, expected u32 at line 1 column 32"},
      {R"({"type": "etape", "numero": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 31"},
      {R"({"type": "etape", "numero": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 39"},
      // A colour check among held members: its own message, placed past the record.
      {R"({"type": "rectangle", "zone": [0, 0, 1, 1], "fond": "#ffaa0"})",
       "couleur « #ffaa0 » : attendu #rrvvbb ou #rrvvbbaa, en hexadécimal at line 1 column 61"},
      {R"({"type": "rectangle", "zone": [0, 0, 1, 1], "fond": 5})",
       "invalid type: integer `5`, expected a string at line 1 column 54"},
      // A syntax error anywhere in the record comes before a shape error in it.
      {R"({"type": "ligne", "x": 1, "de": [0, 0,]})", "trailing comma at line 1 column 39"},
      {R"({"type": "ligne", "x": 1, "de": 1e400})", "number out of range at line 1 column 37"},
      // ... but after a bad tag, which is read as it comes.
      {R"({"type": "x", "de": [0, 0,]})",
       "unknown variant `x`, expected one of `ligne`, `fleche`, `rectangle`, `ellipse`, `crayon`, "
       "`surligneur`, `masque`, `texte`, `etape` at line 1 column 12"},
  };
  for (const auto& c : cas) EXPECT_EQ(echec<Annotation>(c.texte), c.message) << c.texte;
}

TEST(LectureJson, PositionDesEchecsParmiLesMembresRetenus) {
  // Several lines: the failure is reported where the reader stood after the record.
  const char* texte =
      "[\n"
      "  {\n"
      "    \"type\": \"ligne\",\n"
      "    \"de\": [0, 0]\n"
      "  }\n"
      "]";
  std::vector<Annotation> liste;
  auto s = lire_texte_json(texte, [&](EntreeJson& e) { return lire_json(e, liste); });
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().texte(), "missing field `vers` at line 5 column 3");
}

TEST(LectureJson, MotifEtiqueteParmiLesMembresRetenus) {
  auto lire_motif = [](const std::string& motif) {
    return lire<Annotation>(R"({"type": "masque", "motif": )" + motif + "}");
  };
  // Among held members the nested tag may be the integer index and may follow the fields, and in
  // the array form [2, 8] index 2 is pixelisation with grain 8.
  auto mosaique = lire_motif(R"({"genre": 1, "couleur": "#000000", "grain": 4, "graine": 9})");
  ASSERT_TRUE(mosaique) << mosaique.error();
  EXPECT_EQ(mosaique->motif.genre, 1u);
  EXPECT_EQ(mosaique->motif.graine, 9u);
  auto pixel = lire_motif(R"({"grain": 8, "genre": "pixelisation"})");
  ASSERT_TRUE(pixel) << pixel.error();
  EXPECT_EQ(pixel->motif.genre, 2u);
  EXPECT_EQ(pixel->motif.grain, 8u);
  auto tableau = lire_motif(R"([2, 8])");
  ASSERT_TRUE(tableau) << tableau.error();
  EXPECT_EQ(tableau->motif.grain, 8u);
  struct Cas {
    const char* motif;
    const char* message;
  };
  // Every failure inside the motif lands at the end of the whole text, so the expected column is
  // texte.size(). Indices outside 0 to 2, negatives and floats are refused.
  const Cas cas[] = {
      {R"({"genre": 3, "grain": 8})", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"genre": -1, "grain": 8})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"genre": 1.0, "grain": 8})", "invalid type: floating point `1.0`, expected variant identifier"},
      {R"({"genre": "Aplat"})",
       "unknown variant `Aplat`, expected one of `aplat`, `mosaique`, `pixelisation`"},
      {R"({"genre": "aplat", "couleur": "#000000", "x": 1})", "unknown field `x`, expected `couleur`"},
      {R"({"genre": "pixelisation"})", "missing field `grain`"},
      {R"({"grain": 8})", "missing field `genre`"},
      {R"({"genre": 2, "grain": 8, "genre": 2})", "duplicate field `genre`"},
      {R"([])", "missing field `genre`"},
      {R"(["pixelisation", 8, 9])", "invalid length 2, expected 1 element in sequence"},
      {R"(4)", "invalid type: integer `4`, expected internally tagged enum GenreMasque"},
  };
  for (const auto& c : cas) {
    std::string texte = std::string(R"({"type": "masque", "motif": )") + c.motif + "}";
    EXPECT_EQ(echec<Annotation>(texte),
              std::string(c.message) + " at line 1 column " + std::to_string(texte.size()))
        << c.motif;
  }
}

TEST(LectureJson, NomsParmiLesMembresRetenus) {
  auto etape = [](const std::string& forme) {
    return std::string(R"({"type": "etape", "numero": 1, "centre": [0, 0], "taille": 9, "forme": )") +
           forme + R"(, "couleur": "#000000"})";
  };
  // Among held members forme accepts a name, or a single-key map whose value is null or an empty
  // map.
  for (const char* forme : {R"("carre")", R"({"carre": null})", R"({"carre": {}})"}) {
    auto a = lire<Annotation>(etape(forme));
    ASSERT_TRUE(a) << forme << " : " << a.error();
    EXPECT_EQ(a->forme, FormeEtape::carre);
  }
  struct Cas {
    const char* forme;
    const char* message;
  };
  const Cas cas[] = {
      {"1", "invalid type: integer `1`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {R"(["carre"])", "invalid type: sequence, expected string or map"},
      {R"("Carre")", "unknown variant `Carre`, expected `cercle` or `carre`"},
      {R"({"Carre": null})", "unknown variant `Carre`, expected `cercle` or `carre`"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"carre": null, "cercle": null})", "invalid value: map, expected map with a single key"},
      {R"({"carre": 0})", "invalid type: integer `0`, expected unit"},
      {R"({"carre": {"a": 1}})", "invalid type: map, expected unit"},
  };
  for (const auto& c : cas) {
    std::string texte = etape(c.forme);
    EXPECT_EQ(echec<Annotation>(texte),
              std::string(c.message) + " at line 1 column " + std::to_string(texte.size()))
        << c.forme;
  }
}

// droit reads from an object that also carries other keys, or from a one-element array.
TEST(LectureJson, VarianteSansChamp) {
  for (const char* t : {R"({"genre": "droit"})", R"({"marge": 3, "genre": "droit", "rayon": [1]})",
                        R"(["droit"])"}) {
    auto b = lire<Bord>(t);
    ASSERT_TRUE(b) << t << " : " << b.error();
    EXPECT_EQ(b->genre, 0u);
  }
  EXPECT_EQ(echec<Bord>(R"(["droit", 5])"),
            "invalid length 1, expected 0 elements in sequence at line 1 column 12");
  EXPECT_EQ(echec<Bord>(R"(["arrondi"])"),
            "invalid length 0, expected struct variant Bord::Arrondi with 1 element at line 1 column 11");
  // Straight from the text the tag must be a name; the integer index accepted for the motif among
  // held members is refused here.
  EXPECT_EQ(echec<Bord>(R"({"genre": 1, "rayon": 3})"),
            "invalid type: integer `1`, expected variant identifier at line 1 column 11");
  EXPECT_EQ(echec<Bord>(R"(null)"),
            "invalid type: null, expected internally tagged enum Bord at line 1 column 4");
  // Each Cote may be a name, or a single-key map with null or {} as its value.
  auto dechire = lire<Bord>(R"({"genre": "dechire", "cotes": ["bas", {"haut": null}, {"gauche": {}}]})");
  ASSERT_TRUE(dechire) << dechire.error();
  EXPECT_EQ(dechire->cotes, (std::vector<Cote>{Cote::bas, Cote::haut, Cote::gauche}));
  EXPECT_EQ(echec<Bord>(R"({"genre": "dechire", "cotes": "bas"})"),
            "invalid type: string \"bas\", expected a sequence at line 1 column 36");
}

TEST(LectureJson, FlottantsLus) {
  struct Cas {
    const char* texte;
    Point attendu;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Out-of-range values give infinities rather than errors: 3.40282356e38 still rounds to the
  // largest float, but 3.4028236e38 rounds to inf. Integers and long decimals round to the nearest
  // float, e.g. 16777217 to 16777216 and 0.30000000000000004 to 0.3f, and 1e-50 underflows to 0.
  const Cas cas[] = {
      {"[1, 2]", {1, 2}},
      {"[1.5, -2e3]", {1.5f, -2000}},
      {"[1e39, -1e39]", {inf, -inf}},
      {"[3.40282356e38, 3.4028236e38]", {3.4028235e38f, inf}},
      {"[18446744073709551615, -9223372036854775808]", {1.8446744e19f, -9.223372e18f}},
      {"[0.1, 1e-50]", {0.1f, 0}},
      {"[16777217, 0.30000000000000004]", {16777216.0f, 0.3f}},
  };
  for (const auto& c : cas) {
    auto a = lire<Annotation>(std::string(R"({"type": "ligne", "de": )") + c.texte +
                              R"(, "vers": [0, 0], "trace": ["#000000", 3]})");
    ASSERT_TRUE(a) << c.texte << " : " << a.error();
    EXPECT_EQ(a->de, c.attendu) << c.texte;
    EXPECT_EQ(a->trace.epaisseur, 3.0f);
  }
  // A float written as null (NaN, infinities) does not read back.
  Annotation nan;
  nan.trace.epaisseur = std::numeric_limits<float>::quiet_NaN();
  const std::string texte = ecrire(nan);
  EXPECT_NE(texte.find("\"epaisseur\": null"), std::string::npos);
  EXPECT_EQ(echec<Annotation>(texte), "invalid type: null, expected f32 at line 15 column 1");
}

TEST(LectureJson, TypesTrouvesDansLesMessages) {
  struct Cas {
    const char* valeur;
    const char* trouve;
  };
  const Cas cas[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-5", "integer `-5`"},
      {"2.0", "floating point `2.0`"},
      {"2.5e-3", "floating point `0.0025`"},
      {R"("x\"\n\u0001")", R"(string "x\"\n\u{1}")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  // Straight from the text, and among the held members of a tagged record.
  auto direct = [](const std::string& valeur) {
    // Fails at once on the whole value, describing what it found.
    auto s = lire_texte_json(valeur, [](EntreeJson& e) -> StatutJson {
      return tl::unexpected(e.type_invalide("x"));
    });
    return s.error().message;
  };
  auto retenu = [](const std::string& valeur) {
    auto s = lire_texte_json(R"({"type": "ligne", "v": )" + valeur + "}", [](EntreeJson& e) {
      // The union reader has taken the tag, so the first remaining key is "v", and type_invalide
      // describes its value from the held members.
      return lire_union_etiquetee(e, UNION_ANNOTATION, [](EntreeJson& c, std::size_t) -> StatutJson {
        if (auto o = c.ouvrir_objet(""); !o) return o;
        if (auto k = c.cle_suivante(); !k) return tl::unexpected(k.error());
        return tl::unexpected(c.type_invalide("x"));
      });
    });
    return s.error().message;
  };
  for (const auto& c : cas) {
    const std::string attendu = std::string("invalid type: ") + c.trouve + ", expected x";
    EXPECT_EQ(direct(c.valeur), attendu);
    EXPECT_EQ(retenu(c.valeur), attendu);
  }
}

// One name stands alone, two are joined by "or", and three or more are listed after "one of". An
// empty field list gets its own wording.
TEST(LectureJson, ListesDeNoms) {
  const std::string_view un[] = {"a"};
  const std::string_view deux[] = {"a", "b"};
  const std::string_view trois[] = {"a", "b", "c"};
  EXPECT_EQ(liste_de_noms(un), "`a`");
  EXPECT_EQ(liste_de_noms(deux), "`a` or `b`");
  EXPECT_EQ(liste_de_noms(trois), "one of `a`, `b`, `c`");
  EXPECT_EQ(message_champ_inconnu("x", {}), "unknown field `x`, there are no fields");
}

}  // namespace
}  // namespace coeur
