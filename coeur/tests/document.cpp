/*
 * Tests the document model end to end. Reading runs a header pass that checks syntax, format and
 * version, then a full pass over the structure, then validation of the origin, annotations, frame
 * and whole-document caps. Writing must give an exact pretty-printed text that declares the lowest
 * version the content needs and reads back equal. Bounding boxes, fingerprints, the largest file
 * an original may be, and creating a new document from PNG bytes are checked as well. The
 * anonymous-namespace helpers build JSON text or in-memory Documents so that each case changes one
 * detail of an otherwise valid document.
 */
#include "document.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <limits>

using namespace coeur;

namespace {

// A well-formed fingerprint of 64 lower-case hex digits, the only shape validation accepts. Cases
// corrupt it by trimming, extending or changing one digit.
const std::string SHA = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr float INF = std::numeric_limits<float>::infinity();
// The trailing underscore avoids the NAN macro from <cmath>. INF and NAN_ feed the non-finite
// coordinate, width and size cases.
constexpr float NAN_ = std::numeric_limits<float>::quiet_NaN();

// A one-line document: 100 × 80 original, the given annotations and extra top-level members.
std::string doc(std::string_view annotations, int version = 2, std::string_view extra = "",
                std::string_view origine = "") {
  // An empty origine picks the default 100 × 80 origin. Any other value is spliced in verbatim, so
  // callers can pass malformed or extreme origins.
  const std::string o =
      origine.empty()
          ? fmt::format(R"({{"fichier": "a.png", "sha256": "{}", "largeur": 100, "hauteur": 80}})", SHA)
          : std::string(origine);
  // Doubled braces are fmt's escape for literal braces. annotations goes between the brackets, so
  // callers pass comma-separated objects. extra is appended after the closing bracket and must
  // start with its own comma.
  return fmt::format(R"({{"format": "kestrani/document", "version": {}, "origine": {}, "annotations": [{}]{}}})",
                     version, o, annotations, extra);
}

// Returns "" on acceptance, so EXPECT_EQ against "" checks that a text reads and validates.
// Otherwise it returns the full displayed error, prefix and position included.
std::string lecture(std::string_view texte) {
  const auto d = lire_document(texte);
  return d ? "" : afficher_erreur(d.error());
}

// Everything before the position of a reading message.
std::string sans_position(const std::string& m) {
  const auto p = m.rfind(" at line ");
  return p == std::string::npos ? m : m.substr(0, p);
}

// A minimal valid stroke: opaque red, width 4.
const char* TRACE = R"({"couleur": "#ff0000", "epaisseur": 4})";

// de, vers and epaisseur are spliced as raw JSON text. Callers can therefore pass a three-element
// point, an out-of-range number such as 1e39, or "-0.0" and reach read or validation errors.
std::string ligne(std::string_view de, std::string_view vers, std::string_view epaisseur = "4") {
  return fmt::format(R"({{"type": "ligne", "de": {}, "vers": {}, "trace": {{"couleur": "#ff0000", "epaisseur": {}}}}})",
                     de, vers, epaisseur);
}
std::string masque(std::string_view zone, std::string_view motif) {
  return fmt::format(R"({{"type": "masque", "zone": {}, "motif": {}}})", zone, motif);
}
// An opaque black fill motif that passes validation. masque cases pair it with a faulty zone so
// only the zone can fail.
const char* APLAT = R"({"genre": "aplat", "couleur": "#000000"})";
// A rectangle zone that lies inside the default 100 × 80 image. It is paired with faulty motifs so
// only the motif can fail.
const char* ZONE = R"({"x": 1, "y": 2, "largeur": 3, "hauteur": 4})";
// contour is appended raw after "graisse", so a caller passing one must begin it with a comma.
std::string texte(std::string_view t, std::string_view taille = "20", std::string_view contour = "") {
  return fmt::format(
      R"({{"type": "texte", "position": [1, 2], "texte": "{}", "taille": {}, "couleur": "#000000", "graisse": "normale"{}}})",
      t, taille, contour);
}
// Builds an etape annotation, a type the version table marks as version 2. Its default centre lies
// inside the default image.
std::string etape(std::string_view taille, std::string_view centre = "[50, 50]") {
  return fmt::format(
      R"({{"type": "etape", "numero": 3, "centre": {}, "taille": {}, "forme": "cercle", "couleur": "#0000ff"}})",
      centre, taille);
}

// The tail of the unknown-field message at the top level: every accepted key, in the order the
// reader lists them.
const std::string LISTE_DU_DOCUMENT =
    "one of `format`, `version`, `origine`, `provenance`, `annotations`, `cadre`";
// Prefix for texts the reader could not parse into a Document.
const std::string ILLISIBLE = "document illisible : ";
// Prefix for documents that parsed but failed a check afterwards.
const std::string INVALIDE = "document invalide : ";

}  // namespace

// Every message a document text can be refused with, once; the first failure in check order.
TEST(Document, TableDesRefus) {
  struct Cas {
    std::string texte;
    std::string attendu;  // full display text; reading messages compared without position
  };
  // The groups follow the reader's order, so each case shows the first failure, not just any
  // failure. The version-range message has neither prefix. A version-1 document with version-2
  // content parses, then is refused as invalid. In the last case, an annotation's fault wins over
  // the empty frame, so annotations are checked before the frame.
  const std::vector<Cas> cas = {
      // Header pass, format, version.
      {"", ILLISIBLE + "EOF while parsing a value"},
      {doc("") + " x", ILLISIBLE + "trailing characters"},
      {R"({"format": "kestrani/document"})", ILLISIBLE + "missing field `version`"},
      {R"({"format": "a", "format": "b", "version": 1})", ILLISIBLE + "duplicate field `format`"},
      {R"({"format": "kestrani/document", "version": -1})",
       ILLISIBLE + "invalid value: integer `-1`, expected u32"},
      {R"({"format": "Kestrani/document", "version": 7})",
       ILLISIBLE + "le champ « format » vaut « Kestrani/document », attendu « kestrani/document »"},
      {doc("", 3),
       "document en version 3 du format, inconnue de cet outil (il lit les versions 1 à 2) : il "
       "n'est pas rendu, plutôt que rendu sans ce que cette version y a ajouté"},
      {doc("", 0),
       "document en version 0 du format, inconnue de cet outil (il lit les versions 1 à 2) : il "
       "n'est pas rendu, plutôt que rendu sans ce que cette version y a ajouté"},
      // Full pass.
      {doc("", 1, R"(, "x": 1)"), ILLISIBLE + "unknown field `x`, expected " + LISTE_DU_DOCUMENT},
      {R"({"format": "kestrani/document", "version": 1, "origine": {"fichier": "a.png", "sha256": "x", "largeur": 1, "hauteur": 1}})",
       ILLISIBLE + "missing field `annotations`"},
      {doc("", 1, R"(, "annotations": null)"), ILLISIBLE + "duplicate field `annotations`"},
      {fmt::format(R"({{"format": "kestrani/document", "version": 1, "origine": {{"fichier": "a.png", "sha256": "{}", "largeur": 1, "hauteur": 1}}, "annotations": null}})", SHA),
       ILLISIBLE + "invalid type: null, expected a sequence"},
      {R"({"format": "kestrani/document", "version": 1, "origine": ["a.png", "x", 1], "annotations": []})",
       ILLISIBLE + "invalid length 3, expected struct Origine with 4 elements"},
      {doc("5"), ILLISIBLE + "invalid type: integer `5`, expected internally tagged enum Annotation"},
      {doc(R"({"type": 0})"), ILLISIBLE + "invalid type: integer `0`, expected variant identifier"},
      {doc(R"({"type": "Ligne"})"),
       ILLISIBLE + "unknown variant `Ligne`, expected one of `ligne`, `fleche`, `rectangle`, "
                   "`ellipse`, `crayon`, `surligneur`, `masque`, `texte`, `etape`"},
      {doc(R"({"de": [0, 0]})"), ILLISIBLE + "missing field `type`"},
      {doc(R"({"type": "ligne", "type": "ligne"})"), ILLISIBLE + "duplicate field `type`"},
      {doc(R"(["ligne", [0, 0], [1, 1]])"),
       ILLISIBLE + "invalid length 2, expected struct variant Annotation::Ligne with 3 elements"},
      {doc(R"({"type": "ligne", "de": [0, 0], "vers": [1, 1], "trace": null})"),
       ILLISIBLE + "invalid type: null, expected struct Trace"},
      {doc(fmt::format(R"({{"type": "ligne", "de": [0, 0], "vers": [1, 1], "trace": {}, "fond": "#000000"}})", TRACE)),
       ILLISIBLE + "unknown field `fond`, expected one of `de`, `vers`, `trace`"},
      {doc(ligne("[0, 0, 1]", "[1, 1]")), ILLISIBLE + "invalid length 3, expected 2 elements in sequence"},
      {doc(masque(R"({"x": 1, "y": 2, "largeur": 3})", APLAT)),
       ILLISIBLE + "rectangle de masque incomplet : il manque « hauteur »"},
      {doc(masque(R"({"x": 1, "ellipse": {"x": 0, "y": 0, "largeur": 10, "hauteur": 5}})", APLAT)),
       ILLISIBLE + "la zone d'un masque est un rectangle { x, y, largeur, hauteur }, une { ellipse } "
                   "ou un { contour }, et une seule des trois"},
      {doc(masque(ZONE, R"({"genre": 3, "grain": 8})")),
       ILLISIBLE + "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {doc(masque(ZONE, R"({"genre": "aplat", "couleur": "#000000", "grain": 8})")),
       ILLISIBLE + "unknown field `grain`, expected `couleur`"},
      {doc(masque(ZONE, R"(["mosaique", "#000000", 8])")),
       ILLISIBLE + "invalid length 2, expected struct variant GenreMasque::Mosaique with 3 elements"},
      {doc(R"({"type": "texte", "position": [0, 0], "texte": "a", "taille": 20, "couleur": "#000000"})"),
       ILLISIBLE + "missing field `graisse`"},
      {doc(R"({"type": "ligne", "de": [0, 0], "vers": [1, 1], "trace": {"couleur": "rouge", "epaisseur": 1}})"),
       ILLISIBLE + "couleur « rouge » : attendu #rrvvbb ou #rrvvbbaa, en hexadécimal"},
      {doc("", 2, R"(, "cadre": {"bord": {"genre": "droit"}, "marge": 1.5})"),
       ILLISIBLE + "invalid type: floating point `1.5`, expected u32"},
      // Versions of the content.
      {doc(ligne("[0, 0]", "[1, 1]") + ", " + ligne("[0, 0]", "[1, 1]") + ", " + etape("40"), 1),
       INVALIDE + "annotation n° 3 (etape) : ce type est de la version 2 du format, et le document "
                  "se déclare en version 1"},
      {doc(masque(ZONE, R"({"genre": "pixelisation", "grain": 8})"), 1),
       INVALIDE + "annotation n° 1 (masque) : cette zone ou ce motif de masque est de la version 2 "
                  "du format, et le document se déclare en version 1"},
      {doc(etape("40"), 1, R"(, "cadre": {"marge": 4})"),
       INVALIDE + "annotation n° 1 (etape) : ce type est de la version 2 du format, et le document "
                  "se déclare en version 1"},
      {doc("", 1, R"(, "cadre": {"marge": 4})"),
       INVALIDE + "le cadre est de la version 2 du format, et le document se déclare en version 1"},
      // Validation: the original.
      {doc("", 1, "", fmt::format(R"({{"fichier": "captures\\image.png", "sha256": "{}", "largeur": 1, "hauteur": 1}})", SHA)),
       INVALIDE + "chemin de l'image d'origine « captures\\image.png » : il contient « \\ » : les "
                  "dossiers se séparent par « / » sur tous les systèmes"},
      {doc("", 1, "", fmt::format(R"({{"fichier": "a.png", "sha256": "{}A", "largeur": 1, "hauteur": 1}})", SHA.substr(1))),
       INVALIDE + "l'empreinte de l'image d'origine n'est pas un SHA-256 en hexadécimal minuscule"},
      {doc("", 1, "", fmt::format(R"({{"fichier": "a.png", "sha256": "{}", "largeur": 0, "hauteur": 600}})", SHA)),
       INVALIDE + "image d'origine vide (0 × 600)"},
      {doc("", 1, R"(, "provenance": {"date": "2026-11-19T14:02:11.250Z"})"),
       INVALIDE + "date de provenance « 2026-11-19T14:02:11.250Z » : attendue au format "
                  "2026-11-19T14:02:11+01:00"},
      // Validation: annotations, one detail each.
      {doc(ligne("[0, 1e39]", "[1, 1]")), INVALIDE + "annotation n° 1 (ligne) : une coordonnée n'est pas un nombre fini"},
      {doc(ligne("[10, 10]", "[10, 10]")), INVALIDE + "annotation n° 1 (ligne) : ses deux extrémités sont confondues"},
      {doc(ligne("[0, 0]", "[1, 1]", "-0.0")),
       INVALIDE + "annotation n° 1 (ligne) : épaisseur de trait -0 : elle doit être positive"},
      {doc(R"({"type": "rectangle", "zone": {"x": 5, "y": 5, "largeur": 0, "hauteur": 10}})"),
       INVALIDE + "annotation n° 1 (rectangle) : zone 0 × 10 en (5, 5) : il lui faut une largeur et "
                  "une hauteur positives"},
      {doc(R"(["ellipse", {"x": 0, "y": 0, "largeur": 10, "hauteur": 10}])"),
       INVALIDE + "annotation n° 1 (ellipse) : ni contour ni fond : elle ne dessinerait rien"},
      {doc(R"({"type": "crayon", "points": [[5, 5]], "trace": {"couleur": "#000000", "epaisseur": 2}})"),
       INVALIDE + "annotation n° 1 (crayon) : 1 point(s), il en faut au moins 2"},
      {doc(masque(R"({"contour": [[0, 0], [50, 50]]})", APLAT)),
       INVALIDE + "annotation n° 1 (masque) : contour de 2 sommet(s), il en faut au moins 3"},
      {doc(masque(R"({"contour": [[200, 5], [300, 9], [250, 90]]})", APLAT)),
       INVALIDE + "annotation n° 1 (masque) : zone 100 × 85 en (200, 5) : elle ne couvre aucun "
                  "pixel d'une image de 100 × 80"},
      {doc(masque(ZONE, R"({"genre": "pixelisation", "grain": 3})")),
       INVALIDE + "annotation n° 1 (masque) : pixelisation de grain 3 : il faut au moins 4 pixels, "
                  "en deçà la zone se lit presque"},
      {doc(masque(ZONE, R"({"genre": "mosaique", "couleur": "#00000080", "grain": 0, "graine": 1})")),
       INVALIDE + "annotation n° 1 (masque) : mosaïque de grain 0 : il faut au moins 1 pixel"},
      {doc(masque(ZONE, R"({"genre": "mosaique", "couleur": "#102030fe", "grain": 1, "graine": 1})")),
       INVALIDE + "annotation n° 1 (masque) : couleur #102030fe translucide : un masque est opaque, "
                  "sans quoi il laisse voir ce qu'il couvre"},
      {doc(texte("a", "10000.001")),
       INVALIDE + "annotation n° 1 (texte) : taille 10000.001 : elle doit être positive, et d'au "
                  "plus 10000 pixels"},
      {doc(texte("a", "20", R"(, "contour": {"couleur": "#ffffff", "epaisseur": 0})")),
       INVALIDE + "annotation n° 1 (texte) : épaisseur de trait 0 : elle doit être positive"},
      {doc(texte("a\\tb")),
       INVALIDE + "annotation n° 1 (texte) : le caractère de contrôle U+0009 n'a pas de dessin ; "
                  "les lignes se séparent par « \\n »"},
      {doc(texte("\u05d0")),
       INVALIDE + "annotation n° 1 (texte) : le caractère « \u05d0 » (U+05D0) n'existe pas dans la "
                  "police de l'outil, Inter : il ne serait pas dessiné"},
      {doc(texte("   ")), INVALIDE + "annotation n° 1 (texte) : aucun signe visible : il ne dessinerait rien"},
      {doc(etape("0")),
       INVALIDE + "annotation n° 1 (etape) : taille 0 : elle doit être positive, et d'au plus 10000 pixels"},
      {doc(etape("40", "[1e39, 0]")), INVALIDE + "annotation n° 1 (etape) : une coordonnée n'est pas un nombre fini"},
      // Validation: the frame, and the first failure wins.
      {doc("", 2, R"(, "cadre": {})"), INVALIDE + "cadre : cadre vide : il ne changerait rien à l'image"},
      {doc(ligne("[0, 0]", "[1, 1]") + ", " + ligne("[0, 0]", "[0, 0]"), 2, R"(, "cadre": {})"),
       INVALIDE + "annotation n° 2 (ligne) : ses deux extrémités sont confondues"},
  };
  // SCOPED_TRACE tags each failure with its index and input, so one wrong message shows which case
  // produced it.
  for (std::size_t i = 0; i < cas.size(); ++i) {
    SCOPED_TRACE(fmt::format("cas {} : {}", i, cas[i].texte));
    // Positions are stripped because columns shift with the builders' spacing.
    // PositionsDesMessages pins positions on their own.
    EXPECT_EQ(sans_position(lecture(cas[i].texte)), cas[i].attendu);
  }
}

TEST(Document, PositionsDesMessages) {
  // On the offending key, straight from the text.
  const std::string d = doc("", 1, R"(, "x": 1)");
  // find gives the 0-based offset of the key's opening quote. The key "x" spans three characters,
  // so offset + 3 is the 1-based column of its closing quote.
  EXPECT_EQ(lecture(d), ILLISIBLE + "unknown field `x`, expected " + LISTE_DU_DOCUMENT +
                            fmt::format(" at line 1 column {}", d.find("\"x\"") + 3));
  // Over several lines: the line counts from 1.
  EXPECT_EQ(lecture("{\n  \"format\": \"kestrani/document\",\n  \"version\": 9\n}\n"),
            "document en version 9 du format, inconnue de cet outil (il lit les versions 1 à 2) : "
            "il n'est pas rendu, plutôt que rendu sans ce que cette version y a ajouté");
  EXPECT_EQ(lecture("{\n  \"format\": \"kestrani/document\"\n}"),
            ILLISIBLE + "missing field `version` at line 3 column 1");
}

namespace {

// Only format and origin are set. With no annotations, provenance or frame, this document needs
// version 1, and the origin is 100 × 80 like the one doc writes.
Document document_de_base() {
  Document d;
  d.format = "kestrani/document";
  d.origine = Origine{"a.png", SHA, 100, 80};
  return d;
}

// A rectangle with no stroke and a half-transparent red fill of alpha 128. Its width 3.5 shows
// that float fields keep their fractional part when written.
Annotation rect_fond() {
  return Annotation{Annotation::Rectangle{Rect{1, 2, 3.5f, 4}, std::nullopt, Couleur{255, 0, 0, 128}}};
}

}  // namespace

TEST(Document, EcritureExacte) {
  Document d = document_de_base();
  // The version written is derived from the content, 1 here. Absent provenance and frame leave no
  // keys, and the integer origin fields print with no decimal point.
  EXPECT_EQ(ecrire_document(d), fmt::format(R"({{
  "format": "kestrani/document",
  "version": 1,
  "origine": {{
    "fichier": "a.png",
    "sha256": "{}",
    "largeur": 100,
    "hauteur": 80
  }},
  "annotations": []
}}
)",
                                            SHA));

  // The provenance has no application field. Its window title holds a quote, a tab and a non-ASCII
  // letter, and the expected text shows the quote and tab escaped and the letter kept as raw
  // UTF-8.
  d.provenance = Provenance{"2026-11-19T14:02:11+01:00", std::nullopt, "Titre \"1\"\t/é"};
  // The expected output writes Couleur{} as "#000000", six digits, so the default colour has alpha
  // 255.
  d.annotations.push_back(Annotation{Annotation::Ligne{Point{0, 0}, Point{10, 5}, Trace{Couleur{}, 0.5f}}});
  d.annotations.push_back(rect_fond());
  // Pixel-unit fields (RectPx, grain, graine) are written as integers. The float fields of Rect
  // and Point are written with ".0".
  d.annotations.push_back(Annotation{Annotation::Masque{
      ZoneMasque{ZoneMasque::Rectangle{RectPx{1, 2, 3, 4}}},
      GenreMasque{GenreMasque::Mosaique{Couleur{0, 0, 0, 255}, 10, 7}}}});
  // The newline in the text is written as the escape \n, and the absent contour leaves no
  // "contour" key.
  d.annotations.push_back(Annotation{Annotation::Texte{Point{1, 2}, "a\nb", 20, Couleur{1, 2, 3, 255},
                                                       Graisse::grasse, std::nullopt}});
  EXPECT_EQ(ecrire_document(d), fmt::format(R"({{
  "format": "kestrani/document",
  "version": 1,
  "origine": {{
    "fichier": "a.png",
    "sha256": "{}",
    "largeur": 100,
    "hauteur": 80
  }},
  "provenance": {{
    "date": "2026-11-19T14:02:11+01:00",
    "fenetre": "Titre \"1\"\t/é"
  }},
  "annotations": [
    {{
      "type": "ligne",
      "de": [
        0.0,
        0.0
      ],
      "vers": [
        10.0,
        5.0
      ],
      "trace": {{
        "couleur": "#000000",
        "epaisseur": 0.5
      }}
    }},
    {{
      "type": "rectangle",
      "zone": {{
        "x": 1.0,
        "y": 2.0,
        "largeur": 3.5,
        "hauteur": 4.0
      }},
      "fond": "#ff000080"
    }},
    {{
      "type": "masque",
      "zone": {{
        "x": 1,
        "y": 2,
        "largeur": 3,
        "hauteur": 4
      }},
      "motif": {{
        "genre": "mosaique",
        "couleur": "#000000",
        "grain": 10,
        "graine": 7
      }}
    }},
    {{
      "type": "texte",
      "position": [
        1.0,
        2.0
      ],
      "texte": "a\nb",
      "taille": 20.0,
      "couleur": "#010203",
      "graisse": "grasse"
    }}
  ]
}}
)",
                                            SHA));
  // The writer and reader must agree on every field set here: reading the written text gives back
  // an equal Document.
  const auto relu = lire_document(ecrire_document(d));
  ASSERT_TRUE(relu) << afficher_erreur(relu.error());
  EXPECT_EQ(*relu, d);
}

TEST(Document, EcritureDesFormesDeVersion2) {
  Document d = document_de_base();
  // Every feature added here needs version 2: an ellipse zone with pixelisation, a contour zone,
  // an etape and a frame. The writer must therefore declare version 2 (checked below).
  d.annotations.push_back(Annotation{Annotation::Masque{
      ZoneMasque{ZoneMasque::Ellipse{RectPx{40, 30, 20, 12}}}, GenreMasque{GenreMasque::Pixelisation{12}}}});
  d.annotations.push_back(Annotation{Annotation::Masque{
      ZoneMasque{ZoneMasque::Contour{{{5, 7}, {1, 9}, {3, 2}}}}, GenreMasque{GenreMasque::Aplat{Couleur{9, 9, 9, 255}}}}});
  d.annotations.push_back(Annotation{Annotation::Etape{7, Point{50, 40}, 30, FormeEtape::carre, Couleur{0, 0, 255, 255}}});
  Cadre cadre;
  // A torn edge on two sides, with depth, step and seed. The border's optional third field is
  // absent, so only couleur and epaisseur are written.
  cadre.bord = Bord{Bord::Dechire{{Cote::bas, Cote::haut}, 12, 8, 42}};
  cadre.bordure = Bordure{Couleur{255, 255, 255, 255}, 3, std::nullopt};
  // Shadow alpha 100 is 0x64, hence "#00000064". The negative vertical offset stays signed.
  cadre.ombre = Ombre{Couleur{0, 0, 0, 100}, 10, Decalage{15, -4}};
  cadre.marge = 8;
  d.cadre = cadre;
  const std::string t = ecrire_document(d);
  // Fragments are searched instead of comparing the whole text. They pin nested-zone indentation,
  // the one-key map around ellipse and contour, and the frame as the last top-level key before the
  // closing brace.
  EXPECT_NE(t.find(R"(      "zone": {
        "ellipse": {
          "x": 40,
          "y": 30,
          "largeur": 20,
          "hauteur": 12
        }
      },
      "motif": {
        "genre": "pixelisation",
        "grain": 12
      })"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find(R"(      "zone": {
        "contour": [
          [
            5,
            7
          ],
          [
            1,
            9
          ],
          [
            3,
            2
          ]
        ]
      },)"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find(R"(  "cadre": {
    "bord": {
      "genre": "dechire",
      "cotes": [
        "bas",
        "haut"
      ],
      "profondeur": 12,
      "pas": 8,
      "graine": 42
    },
    "bordure": {
      "couleur": "#ffffff",
      "epaisseur": 3
    },
    "ombre": {
      "couleur": "#00000064",
      "flou": 10,
      "decalage": [
        15,
        -4
      ]
    },
    "marge": 8
  }
}
)"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find(R"("version": 2,)"), std::string::npos);
  const auto relu = lire_document(t);
  ASSERT_TRUE(relu) << afficher_erreur(relu.error());
  // The version-2 forms round-trip exactly like the version-1 ones.
  EXPECT_EQ(*relu, d);
}

TEST(Document, VersionLaPlusBasse) {
  // A version-2 file holding only version-1 content is written back as version 1.
  const auto d = lire_document(doc(ligne("[0, 0]", "[1, 1]"), 2));
  ASSERT_TRUE(d) << afficher_erreur(d.error());
  // version_du_document looks at content only, so the 2 declared in the file is dropped on
  // writing.
  EXPECT_EQ(version_du_document(*d), 1u);
  EXPECT_NE(ecrire_document(*d).find("\"version\": 1,"), std::string::npos);

  Document v = document_de_base();
  EXPECT_EQ(version_du_document(v), 1u);
  // An empty Cadre is enough to need version 2, even though validation refuses an empty frame
  // (TableDesRefus).
  v.cadre = Cadre{};
  EXPECT_EQ(version_du_document(v), 2u);
  v.cadre.reset();
  // A default-constructed Etape needs version 2 whatever its field values.
  v.annotations.push_back(Annotation{Annotation::Etape{}});
  EXPECT_EQ(version_du_document(v), 2u);

  struct Cas {
    Annotation annotation;
    std::uint32_t version;
    const char* nom;
  };
  // A mask needs the higher version of its zone and its motif. A rectangle with a mosaic or solid
  // fill stays at 1, while pixelisation, an ellipse or a contour raises it to 2.
  const ZoneMasque rectangle{ZoneMasque::Rectangle{RectPx{0, 0, 1, 1}}};
  const GenreMasque mosaique{GenreMasque::Mosaique{Couleur{}, 1, 1}};
  const GenreMasque pixelisation{GenreMasque::Pixelisation{4}};
  const Cas cas[] = {
      {Annotation{Annotation::Ligne{}}, 1, "ligne"},
      {Annotation{Annotation::Fleche{}}, 1, "fleche"},
      {Annotation{Annotation::Rectangle{}}, 1, "rectangle"},
      {Annotation{Annotation::Ellipse{}}, 1, "ellipse"},
      {Annotation{Annotation::Crayon{}}, 1, "crayon"},
      {Annotation{Annotation::Surligneur{}}, 1, "surligneur"},
      {Annotation{Annotation::Masque{rectangle, mosaique}}, 1, "masque"},
      {Annotation{Annotation::Masque{rectangle, GenreMasque{GenreMasque::Aplat{}}}}, 1, "masque"},
      {Annotation{Annotation::Masque{rectangle, pixelisation}}, 2, "masque"},
      {Annotation{Annotation::Masque{ZoneMasque{ZoneMasque::Ellipse{}}, mosaique}}, 2, "masque"},
      {Annotation{Annotation::Masque{ZoneMasque{ZoneMasque::Contour{}}, mosaique}}, 2, "masque"},
      {Annotation{Annotation::Texte{}}, 1, "texte"},
      {Annotation{Annotation::Etape{}}, 2, "etape"},
  };
  for (const Cas& c : cas) {
    EXPECT_EQ(version_requise(c.annotation), c.version) << c.nom;
    // nom_du_type gives the variant's JSON tag, the same "masque" for every zone and motif.
    EXPECT_EQ(nom_du_type(c.annotation), c.nom);
  }
}

TEST(Document, LecturesAcceptees) {
  // The internal "type" tag may come after the fields. Reading must then give the same annotation
  // as with the tag first.
  const std::string ligne_type_a_la_fin =
      fmt::format(R"({{"de": [0, 0], "vers": [10, 5], "trace": {}, "type": "ligne"}})", TRACE);
  const auto a = lire_document(doc(ligne_type_a_la_fin));
  const auto b = lire_document(doc(ligne("[0, 0]", "[10, 5]")));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->annotations, b->annotations);

  struct Cas {
    std::string annotations;
    std::string extra;
    Annotation attendue;
  };
  const Couleur noir{0, 0, 0, 255};
  // Equivalent spellings that must all read the same: an annotation as an array of fields, a Rect
  // as an array, null for an absent stroke, a motif tagged by index 1 with keys reordered, a zone
  // map with null beside the key used, a zone array with five nulls before the contour, Graisse
  // and FormeEtape as maps, numero at the u32 maximum, a Trace as an array, and null provenance
  // and frame.
  const std::vector<Cas> cas = {
      {R"(["rectangle", {"x": 0, "y": 0, "largeur": 10, "hauteur": 10}, null, "#000000"])", "",
       Annotation{Annotation::Rectangle{Rect{0, 0, 10, 10}, std::nullopt, noir}}},
      {R"({"type": "rectangle", "zone": [0, 0, 10, 10], "trace": null, "fond": "#000000"})", "",
       Annotation{Annotation::Rectangle{Rect{0, 0, 10, 10}, std::nullopt, noir}}},
      {masque(ZONE, R"({"grain": 8, "graine": 2, "couleur": "#000000", "genre": 1})"), "",
       Annotation{Annotation::Masque{ZoneMasque{ZoneMasque::Rectangle{RectPx{1, 2, 3, 4}}},
                                     GenreMasque{GenreMasque::Mosaique{noir, 8, 2}}}}},
      {masque(R"({"x": null, "ellipse": {"x": 0, "y": 0, "largeur": 10, "hauteur": 5}})",
              R"(["pixelisation", 8])"),
       "",
       Annotation{Annotation::Masque{ZoneMasque{ZoneMasque::Ellipse{RectPx{0, 0, 10, 5}}},
                                     GenreMasque{GenreMasque::Pixelisation{8}}}}},
      {masque(R"([null, null, null, null, null, [[0, 0], [9, 0], [0, 9]]])", APLAT), "",
       Annotation{Annotation::Masque{ZoneMasque{ZoneMasque::Contour{{{0, 0}, {9, 0}, {0, 9}}}},
                                     GenreMasque{GenreMasque::Aplat{noir}}}}},
      {R"({"type": "texte", "position": [1.5, -2e3], "texte": "a", "taille": 3, "couleur": "#000000", "graisse": {"grasse": {}}})",
       "", Annotation{Annotation::Texte{Point{1.5f, -2000}, "a", 3, noir, Graisse::grasse, std::nullopt}}},
      {R"({"type": "etape", "numero": 4294967295, "centre": [50, 50], "taille": 30, "forme": {"carre": null}, "couleur": "#000000"})",
       "", Annotation{Annotation::Etape{4294967295u, Point{50, 50}, 30, FormeEtape::carre, noir}}},
      {R"({"type": "crayon", "points": [[0, 0], [3, 4]], "trace": ["#000000", 2]})",
       R"(, "provenance": null, "cadre": null)",
       Annotation{Annotation::Crayon{{Point{0, 0}, Point{3, 4}}, Trace{noir, 2}}}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.annotations);
    // Every case declares version 2 because some hold version-2 forms. Declaring version 1 would
    // refuse those.
    const auto d = lire_document(doc(c.annotations, 2, c.extra));
    ASSERT_TRUE(d) << afficher_erreur(d.error());
    ASSERT_EQ(d->annotations.size(), 1u);
    EXPECT_EQ(d->annotations[0], c.attendue);
    // Explicit null for provenance and cadre reads as absent, the same as leaving the key out.
    EXPECT_FALSE(d->provenance);
    EXPECT_FALSE(d->cadre);
  }

  // The header pass skips every other key whatever its value; the origin may be an array.
  const auto tableau = lire_document(fmt::format(
      R"({{"annotations": [], "origine": ["a.png", "{}", 4, 3], "version": 1, "format": "kestrani/document"}})", SHA));
  ASSERT_TRUE(tableau) << afficher_erreur(tableau.error());
  // An origin written as an array of its four fields in order reads as the struct.
  EXPECT_EQ(tableau->origine, (Origine{"a.png", SHA, 4, 3}));
  // A whole document as an array never reads.
  EXPECT_FALSE(lire_document(R"(["kestrani/document", 1])"));
  // With a third element, the reader stops on "trailing characters" instead of a type error.
  EXPECT_EQ(sans_position(lecture(R"(["kestrani/document", 1, {}])")), ILLISIBLE + "trailing characters");
  // A straight frame edge ignores the keys beside its tag.
  const auto droit = lire_document(doc("", 2, R"(, "cadre": {"bord": {"rayon": 3, "genre": "droit"}, "marge": 2})"));
  ASSERT_TRUE(droit) << afficher_erreur(droit.error());
  // Only the tag decides a straight edge, so the "rayon" key beside it is neither read nor
  // refused.
  EXPECT_TRUE(std::holds_alternative<Bord::Droit>(droit->cadre->bord.variante));
  EXPECT_EQ(droit->cadre->marge, 2u);
}

namespace {

// Like lecture, but for an in-memory Document: "" when valider_document accepts it, else the
// displayed error.
std::string validation(const Document& d) {
  const auto r = valider_document(d);
  return r ? "" : afficher_erreur(r.error());
}

// One annotation on the base document, so any message names it "annotation n° 1".
Document avec(Annotation a) {
  Document d = document_de_base();
  d.annotations.push_back(std::move(a));
  return d;
}

}  // namespace

TEST(Validation, CheminsDeLOriginal) {
  const std::string barre = "il contient « \\ » : les dossiers se séparent par « / » sur tous les systèmes";
  const std::string absolu = "absolu : il doit être relatif au dossier du document";
  const std::string vide = "il contient un élément vide ou « . »";
  const std::string dossier = "il désigne un dossier, pas un fichier";
  // Backslash is reported before anything else, even in "\\/x". A drive form ("C:image.png", "z:")
  // counts as absolute, but "1:a.png" does not. Empty or "." segments share one message, a
  // trailing slash included. A path ending in ".." names a folder, while ".." leading or inside is
  // accepted. "..." is an ordinary name, and the empty path gets its own detail.
  const std::pair<std::string, std::string> cas[] = {
      {"", "vide"},          {"captures\\image.png", barre}, {"/tmp/a.png", absolu},
      {"C:image.png", absolu}, {"z:", absolu},              {"a//b.png", vide},
      {"a/b/", vide},        {"./a.png", vide},             {".", vide},
      {"a/./b", vide},       {"a/..", dossier},             {"..", dossier},
      {"../a.png", ""},      {"a/../b.png", ""},            {"1:a.png", ""},
      {"...", ""},           {"a.png", ""},                 {"\\/x", barre},
  };
  for (const auto& [chemin, detail] : cas) {
    Document d = document_de_base();
    d.origine.fichier = chemin;
    // An empty detail means the path must be accepted; otherwise the full message is rebuilt from
    // prefix, path and detail.
    EXPECT_EQ(validation(d), detail.empty() ? "" : fmt::format("{}chemin de l'image d'origine « {} » : {}", INVALIDE, chemin, detail))
        << chemin;
  }
}

TEST(Validation, OriginalEtProvenance) {
  Document d = document_de_base();
  // Two faults at once: the format message wins over the empty path, so format is checked before
  // the origin's file.
  d.format = "kestrani/documents";
  d.origine.fichier = "";
  EXPECT_EQ(validation(d), INVALIDE + "format « kestrani/documents », attendu « kestrani/document »");
  // Lengths 63 and 65, an upper-case hex digit, and a non-hex letter each give the same
  // fingerprint message.
  for (const std::string& sha : {SHA.substr(1), SHA + "0", SHA.substr(1) + "A", SHA.substr(1) + "g"}) {
    d = document_de_base();
    d.origine.sha256 = sha;
    EXPECT_EQ(validation(d), INVALIDE + "l'empreinte de l'image d'origine n'est pas un SHA-256 en hexadécimal minuscule");
  }
  d = document_de_base();
  d.origine.hauteur = 0;
  // The message prints width × height, here 100 × 0.
  EXPECT_EQ(validation(d), INVALIDE + "image d'origine vide (100 × 0)");

  // Only the shape is checked, so a month, day and time out of range still pass. Refused shapes:
  // fractional seconds, a space or lower-case separators, an offset without a colon, no offset, a
  // non-ASCII character in the offset, slashes, and empty text.
  const std::pair<const char*, bool> dates[] = {
      {"2026-11-19T14:02:11Z", true},       {"2026-11-19T14:02:11-05:30", true},
      {"2026-13-45T99:99:99Z", true},       {"2026-11-19T14:02:11+01:00", true},
      {"2026-11-19T14:02:11.250Z", false},  {"2026-11-19 14:02:11Z", false},
      {"2026-11-19t14:02:11z", false},      {"2026-11-19T14:02:11+0100", false},
      {"2026-11-19T14:02:11", false},       {"2026-11-19T14:02:11+01:0é", false},
      {"2026/11/19T14:02:11Z", false},      {"", false},
  };
  for (const auto& [date, valide] : dates) {
    // The standalone checker and document validation must agree on each date.
    EXPECT_EQ(date_rfc3339_valide(date), valide) << date;
    d = document_de_base();
    d.provenance = Provenance{date, "app", std::nullopt};
    EXPECT_EQ(validation(d).empty(), valide) << date;
  }
  // After the loop d still holds the last case, the empty date, so the message shows empty
  // guillemets.
  EXPECT_EQ(validation(d), INVALIDE + "date de provenance «  » : attendue au format 2026-11-19T14:02:11+01:00");
}

TEST(Validation, LimitesDesAnnotations) {
  const Trace t{Couleur{}, 2};
  const ZoneMasque z{ZoneMasque::Rectangle{RectPx{0, 0, 10, 10}}};
  const auto m = [&](GenreMasque g) { return Annotation{Annotation::Masque{z, g}}; };
  const auto txt = [](float taille) {
    return Annotation{Annotation::Texte{Point{0, 0}, "a", taille, Couleur{}, Graisse::normale, std::nullopt}};
  };
  struct Cas {
    Annotation a;
    std::string detail;  // "" when valid
  };
  // -0 equals 0, so those endpoints coincide. NaN and infinite widths print as "NaN" and "inf". A
  // transparent stroke of the smallest subnormal width passes. Drawn shapes may lie off the image,
  // but mask zones must cover a pixel. 10000 is the largest size and width allowed, and nextafter
  // gives the float just above, printed 10000.001. An oversized width gets its own message, apart
  // from the non-positive one.
  const std::vector<Cas> cas = {
      {Annotation{Annotation::Ligne{Point{0, 0}, Point{-0.0f, 0}, t}}, "ses deux extrémités sont confondues"},
      {Annotation{Annotation::Fleche{Point{0, 0}, Point{1, 0}, Trace{Couleur{}, 0}}},
       "épaisseur de trait 0 : elle doit être positive"},
      {Annotation{Annotation::Fleche{Point{0, 0}, Point{1, 0}, Trace{Couleur{}, NAN_}}},
       "épaisseur de trait NaN : elle doit être positive"},
      {Annotation{Annotation::Fleche{Point{0, 0}, Point{1, 0}, Trace{Couleur{}, INF}}},
       "épaisseur de trait inf : elle doit être positive"},
      {Annotation{Annotation::Fleche{Point{NAN_, 0}, Point{NAN_, 0}, t}}, "une coordonnée n'est pas un nombre fini"},
      {Annotation{Annotation::Ligne{Point{0, 0}, Point{1, 0}, Trace{Couleur{0, 0, 0, 0}, 1e-45f}}}, ""},
      {Annotation{Annotation::Rectangle{Rect{-20, -20, 10, 10}, std::nullopt, Couleur{}}}, ""},
      {Annotation{Annotation::Ellipse{Rect{0, 0, NAN_, 10}, t, std::nullopt}},
       "zone NaN × 10 en (0, 0) : il lui faut une largeur et une hauteur positives"},
      {Annotation{Annotation::Rectangle{Rect{0, 0, 1, 1}, Trace{Couleur{}, -1}, Couleur{}}},
       "épaisseur de trait -1 : elle doit être positive"},
      {Annotation{Annotation::Surligneur{{Point{0, 0}, Point{INF, 0}}, t}}, "une coordonnée n'est pas un nombre fini"},
      {Annotation{Annotation::Surligneur{{}, t}}, "0 point(s), il en faut au moins 2"},
      {Annotation{Annotation::Crayon{{Point{0, 0}, Point{0, 0}}, t}}, ""},
      {m(GenreMasque{GenreMasque::Pixelisation{4}}), ""},
      {m(GenreMasque{GenreMasque::Mosaique{Couleur{1, 2, 3, 255}, 1, 0}}), ""},
      {m(GenreMasque{GenreMasque::Aplat{Couleur{1, 2, 3, 0}}}),
       "couleur #01020300 translucide : un masque est opaque, sans quoi il laisse voir ce qu'il couvre"},
      {Annotation{Annotation::Masque{ZoneMasque{ZoneMasque::Ellipse{RectPx{100, 0, 10, 10}}}, GenreMasque{}}},
       "zone 10 × 10 en (100, 0) : elle ne couvre aucun pixel d'une image de 100 × 80"},
      {Annotation{Annotation::Masque{ZoneMasque{ZoneMasque::Contour{{{0, 3}, {50, 3}, {20, 3}}}},
                                     GenreMasque{GenreMasque::Pixelisation{1}}}},
       "zone 50 × 0 en (0, 3) : elle ne couvre aucun pixel d'une image de 100 × 80"},
      {txt(10000), ""},
      {txt(-1), "taille -1 : elle doit être positive, et d'au plus 10000 pixels"},
      {txt(std::nextafter(10000.0f, 20000.0f)),
       "taille 10000.001 : elle doit être positive, et d'au plus 10000 pixels"},
      {Annotation{Annotation::Texte{Point{0, 0}, "", 10, Couleur{}, Graisse::normale, std::nullopt}},
       "aucun signe visible : il ne dessinerait rien"},
      {Annotation{Annotation::Texte{Point{0, 0}, "a\rb", 10, Couleur{}, Graisse::grasse, std::nullopt}},
       "le caractère de contrôle U+000D n'a pas de dessin ; les lignes se séparent par « \\n »"},
      {Annotation{Annotation::Texte{Point{0, 0}, "a\nb", 10, Couleur{}, Graisse::grasse, t}}, ""},
      {Annotation{Annotation::Etape{0, Point{-100, -100}, 10000, FormeEtape::carre, Couleur{}}}, ""},
      {Annotation{Annotation::Etape{0, Point{0, 0}, 10001, FormeEtape::carre, Couleur{}}},
       "taille 10001 : elle doit être positive, et d'au plus 10000 pixels"},
      {Annotation{Annotation::Fleche{Point{0, 0}, Point{1, 0}, Trace{Couleur{}, 10000}}}, ""},
      {Annotation{Annotation::Fleche{Point{0, 0}, Point{1, 0}, Trace{Couleur{}, std::nextafter(10000.0f, 20000.0f)}}},
       "épaisseur de trait 10000.001 : elle doit être d'au plus 10000 pixels"},
      {Annotation{Annotation::Ellipse{Rect{0, 0, 5, 5}, Trace{Couleur{}, 3e38f}, std::nullopt}},
       "épaisseur de trait 300000000000000000000000000000000000000 : elle doit être d'au plus 10000 pixels"},
      {Annotation{Annotation::Texte{Point{0, 0}, "a", 10, Couleur{}, Graisse::grasse, Trace{Couleur{}, 20000}}},
       "épaisseur de trait 20000 : elle doit être d'au plus 10000 pixels"},
      {Annotation{Annotation::Crayon{std::vector<Point>(POINTS_PAR_TRAIT_MAX, Point{1, 1}), t}}, ""},
      {Annotation{Annotation::Surligneur{std::vector<Point>(POINTS_PAR_TRAIT_MAX + 1, Point{1, 1}), t}},
       "100001 points, plus que les 100000 qu'un trait peut avoir"},
      {Annotation{Annotation::Masque{ZoneMasque{ZoneMasque::Contour{std::vector<PointPx>(POINTS_PAR_TRAIT_MAX + 1, PointPx{1, 1})}},
                                     GenreMasque{}}},
       "contour de 100001 sommets, plus que les 100000 qu'un contour peut avoir"},
  };
  for (std::size_t i = 0; i < cas.size(); ++i) {
    const std::string attendu =
        cas[i].detail.empty() ? ""
                              : fmt::format("{}annotation n° 1 ({}) : {}", INVALIDE, nom_du_type(cas[i].a), cas[i].detail);
    // The expected message is assembled from the prefix, the variant tag and the detail, matching
    // what validation prints for annotation n° 1.
    EXPECT_EQ(validation(avec(cas[i].a)), attendu) << i;
  }
  // The frame is checked for the document's own size.
  Document d = document_de_base();
  // A 16384-pixel square with a rounded edge alone is accepted. A margin of 1 adds a pixel on each
  // side, 16384 + 2 = 16386, which is refused.
  d.origine.largeur = 16384;
  d.origine.hauteur = 16384;
  d.cadre = Cadre{};
  d.cadre->bord = Bord{Bord::Arrondi{4}};
  EXPECT_EQ(validation(d), "");
  d.cadre->marge = 1;
  EXPECT_EQ(validation(d), INVALIDE + "cadre : l'image encadrée ferait 16386 × 16386 pixels : c'est plus que ce que l'outil rend");
}

// The caps on the whole document, each at its limit and one past it, checked alone and on
// every document read or checked.
TEST(Validation, PlafondsDuDocument) {
  const Trace t{Couleur{}, 2};
  const auto fleche = [&] { return Annotation{Annotation::Fleche{Point{0, 0}, Point{1, 0}, t}}; };
  const auto trait = [&](std::size_t n) { return Annotation{Annotation::Crayon{std::vector<Point>(n, Point{1, 1}), t}}; };
  const auto ecrit = [](std::size_t n) {
    return Annotation{Annotation::Texte{Point{0, 0}, std::string(n, 'a'), 10, Couleur{}, Graisse::normale, std::nullopt}};
  };
  struct Cas {
    const char* nom;
    std::vector<Annotation> annotations;
    std::string detail;  // "" when within the caps
  };
  std::vector<Cas> cas;
  // ANNOTATIONS_MAX arrows pass; one more gives the count in the message, 10001.
  cas.push_back({"annotations au plafond", std::vector<Annotation>(ANNOTATIONS_MAX, fleche()), ""});
  cas.push_back({"une annotation de trop", std::vector<Annotation>(ANNOTATIONS_MAX + 1, fleche()),
                 "10001 annotations, plus que les 10000 qu'un document peut porter"});
  // POINTS_MAX / POINTS_PAR_TRAIT_MAX strokes of POINTS_PAR_TRAIT_MAX points reach exactly
  // POINTS_MAX, 500000 by the messages below.
  cas.push_back({"points au plafond", std::vector<Annotation>(POINTS_MAX / POINTS_PAR_TRAIT_MAX, trait(POINTS_PAR_TRAIT_MAX)), ""});
  // Copies the full set. The 2-point stroke added after it makes 500000 + 2 = 500002.
  cas.push_back({"deux points de trop", cas.back().annotations, "500002 points dans les traits et les contours, plus que les "
                                                                "500000 qu'un document peut porter"});
  cas.back().annotations.push_back(trait(2));
  cas.push_back({"un sommet de trop", std::vector<Annotation>(POINTS_MAX / POINTS_PAR_TRAIT_MAX, trait(POINTS_PAR_TRAIT_MAX)),
                 "500001 points dans les traits et les contours, plus que les 500000 qu'un document peut porter"});
  // The first stroke loses 2 points and a 3-vertex contour is added: 500000 - 2 + 3 = 500001.
  // Contour vertices count toward the same total as stroke points.
  cas.back().annotations.front() = trait(POINTS_PAR_TRAIT_MAX - 2);
  cas.back().annotations.push_back(Annotation{Annotation::Masque{
      ZoneMasque{ZoneMasque::Contour{{{0, 0}, {10, 0}, {0, 10}}}}, GenreMasque{}}});
  // Two texts of OCTETS_DE_TEXTE_MAX / 2 bytes each reach the 100000-byte cap together. One byte
  // more in the second makes 100001.
  cas.push_back({"texte au plafond", {ecrit(OCTETS_DE_TEXTE_MAX / 2), ecrit(OCTETS_DE_TEXTE_MAX / 2)}, ""});
  cas.push_back({"un octet de texte de trop", {ecrit(OCTETS_DE_TEXTE_MAX / 2), ecrit(OCTETS_DE_TEXTE_MAX / 2 + 1)},
                 "100001 octets de texte, plus que les 100000 qu'un document peut porter"});
  for (const Cas& c : cas) {
    Document d = document_de_base();
    d.annotations = c.annotations;
    const auto seul = verifier_plafonds(d);
    // verifier_plafonds alone and full validation must give the same cap message.
    EXPECT_EQ(seul ? "" : afficher_erreur(seul.error()), c.detail.empty() ? "" : INVALIDE + c.detail) << c.nom;
    if (!c.detail.empty()) {
      EXPECT_EQ(validation(d), INVALIDE + c.detail) << c.nom;
    }
  }
  // Read from a file, refused before any annotation is checked or drawn.
  std::string fleches;
  // Builds 10001 valid lines as text. Reading refuses them with the count message, not with any
  // message about an annotation.
  for (std::size_t i = 0; i <= ANNOTATIONS_MAX; ++i) fleches += fmt::format("{}{}", i ? ", " : "", ligne("[0, 0]", "[5, 5]"));
  EXPECT_EQ(lecture(doc(fleches)), INVALIDE + "10001 annotations, plus que les 10000 qu'un document peut porter");
  // The largest document within the caps, as written, is read back.
  Document plein = document_de_base();
  // 10000 - 5 = 9995 masks plus 5 highlighter strokes of 100000 points reach both caps. k % 97
  // gives the points varied non-integer floats, and reading back must reproduce each one exactly.
  plein.annotations.assign(ANNOTATIONS_MAX - POINTS_MAX / POINTS_PAR_TRAIT_MAX,
                           Annotation{Annotation::Masque{ZoneMasque{ZoneMasque::Rectangle{RectPx{1, 2, 3, 4}}},
                                                         GenreMasque{GenreMasque::Mosaique{Couleur{1, 2, 3, 255}, 5, 6}}}});
  for (std::size_t i = 0; i < POINTS_MAX / POINTS_PAR_TRAIT_MAX; ++i) {
    std::vector<Point> points;
    for (std::size_t k = 0; k < POINTS_PAR_TRAIT_MAX; ++k) points.push_back({-12345.6f + static_cast<float>(k % 97), 23456.7f});
    plein.annotations.push_back(Annotation{Annotation::Surligneur{std::move(points), t}});
  }
  // Provenance strings of 1000 characters each make the text larger as well.
  plein.provenance = Provenance{"2026-11-19T14:02:11+01:00", std::string(1000, ','), std::string(1000, ',')};
  const auto relu = lire_document(ecrire_document(plein));
  ASSERT_TRUE(relu.has_value()) << afficher_erreur(relu.error());
  EXPECT_EQ(*relu, plein);
  // Far more values than such a document has are refused before they are parsed, even in a
  // record whose tag comes last, which reading would hold whole first.
  std::string points;
  // 700000 points in one crayon exceed the value bound. The type tag comes last, so the record
  // would be held whole before its variant is known, and the bound refuses it first.
  for (std::size_t i = 0; i < 700000; ++i) points += i ? ",[0,0]" : "[0,0]";
  const std::string valeurs = INVALIDE + "plus de 1201000 valeurs, plus qu'un document n'en a avec 10000 annotations et 500000 points au plus";
  EXPECT_EQ(lecture(doc(fmt::format(R"({{"points": [{}], "trace": {}, "type": "crayon"}})", points, TRACE))), valeurs);
  // The byte limit is inclusive: DOCUMENT_OCTETS_MAX passes, and one more byte is refused with
  // 67108864 in the message.
  EXPECT_TRUE(verifier_taille_du_document(DOCUMENT_OCTETS_MAX).has_value());
  EXPECT_EQ(afficher_erreur(verifier_taille_du_document(DOCUMENT_OCTETS_MAX + 1).error()),
            INVALIDE + "le document dépasse 67108864 octets, la taille la plus grande qu'il peut avoir");
  // A text larger than any document is refused before it is parsed; one byte less is parsed.
  std::string lourd = doc("");
  // Spaces go before the final '}' until the text is exactly DOCUMENT_OCTETS_MAX bytes long. That
  // text reads, and one more space puts it a byte over.
  lourd.insert(lourd.size() - 1, DOCUMENT_OCTETS_MAX - lourd.size(), ' ');
  EXPECT_EQ(lecture(lourd), "");
  lourd.insert(lourd.size() - 1, " ");
  EXPECT_EQ(lecture(lourd), INVALIDE + "le document dépasse 67108864 octets, la taille la plus grande qu'il peut avoir");
}

TEST(Document, TailleAplatie) {
  Document d = document_de_base();
  d.origine.largeur = 800;
  d.origine.hauteur = 600;
  // With no frame, the flattened size is the origin's, with the image at offset (0, 0).
  EXPECT_EQ(taille_aplatie(d), (DispositionDuCadre{800, 600, 0, 0}));
  d.cadre = Cadre{};
  d.cadre->marge = 8;
  // A margin of 8 adds 8 on each side: 800 + 2 × 8 = 816 and 600 + 16 = 616, with the image placed
  // at (8, 8).
  EXPECT_EQ(taille_aplatie(d), (DispositionDuCadre{816, 616, 8, 8}));
}

TEST(Document, Egalite) {
  // Floats compare by value: 0 and -0 are equal, NaN never is.
  const Annotation a{Annotation::Ligne{Point{0, 1}, Point{2, 3}, Trace{Couleur{}, 1}}};
  const Annotation b{Annotation::Ligne{Point{-0.0f, 1}, Point{2, 3}, Trace{Couleur{}, 1}}};
  const Annotation n{Annotation::Ligne{Point{NAN_, 1}, Point{2, 3}, Trace{Couleur{}, 1}}};
  EXPECT_EQ(a, b);
  EXPECT_NE(n, n);
  const Annotation f{Annotation::Fleche{Point{0, 1}, Point{2, 3}, Trace{Couleur{}, 1}}};
  EXPECT_NE(a, f);  // same fields, another variant
  // A present stroke, even a default Trace{}, differs from an absent one.
  EXPECT_NE(rect_fond(), (Annotation{Annotation::Rectangle{Rect{1, 2, 3.5f, 4}, Trace{}, Couleur{255, 0, 0, 128}}}));
  // Copies are deep.
  std::vector<Annotation> liste{Annotation{Annotation::Crayon{{Point{1, 1}, Point{2, 2}}, Trace{}}}};
  std::vector<Annotation> copie = liste;
  // Changing the copy's first point leaves the original unchanged, so the two vectors compare
  // unequal.
  std::get<Annotation::Crayon>(copie[0].variante).points[0].x = 9;
  EXPECT_NE(liste, copie);
}

TEST(Document, Boites) {
  const Trace t4{Couleur{}, 4};
  struct Cas {
    Annotation a;
    std::optional<Rect> boite;
  };
  // A stroke of the largest float on a zone of the largest float width overflows when widened;
  // that case has no box.
  const float MAX = std::numeric_limits<float>::max();
  // A line from (0,0) to (10,10) with width 4 grows by 2 on each side: -2 to 12, size 14. The
  // arrow reaches further, -8 to 18. A stroke of 3 moves a rectangle out by 1.5: 8.5, size 23. A
  // fill alone keeps the zone. The contour spans x 1..5 and y 2..9, giving {1, 2, 4, 7}. An empty
  // contour gives a zero box, but an empty highlighter, a tab in text, or NaN anywhere gives none.
  // An etape of size 40 at 100 spans 80..120.
  const std::vector<Cas> cas = {
      {Annotation{Annotation::Ligne{Point{10, 10}, Point{0, 0}, t4}}, Rect{-2, -2, 14, 14}},
      {Annotation{Annotation::Fleche{Point{0, 0}, Point{10, 0}, t4}}, Rect{-8, -8, 26, 16}},
      {Annotation{Annotation::Rectangle{Rect{10, 10, 20, 20}, Trace{Couleur{}, 3}, std::nullopt}}, Rect{8.5f, 8.5f, 23, 23}},
      {Annotation{Annotation::Ellipse{Rect{10, 10, 20, 20}, std::nullopt, Couleur{}}}, Rect{10, 10, 20, 20}},
      {Annotation{Annotation::Crayon{{Point{5, 5}}, Trace{Couleur{}, 2}}}, Rect{4, 4, 2, 2}},
      {Annotation{Annotation::Surligneur{{}, Trace{Couleur{}, 2}}}, std::nullopt},
      {Annotation{Annotation::Masque{ZoneMasque{ZoneMasque::Contour{{{5, 7}, {1, 9}, {3, 2}}}}, GenreMasque{}}},
       Rect{1, 2, 4, 7}},
      {Annotation{Annotation::Masque{ZoneMasque{ZoneMasque::Contour{}}, GenreMasque{}}}, Rect{0, 0, 0, 0}},
      {Annotation{Annotation::Etape{7, Point{100, 100}, 40, FormeEtape::cercle, Couleur{}}}, Rect{80, 80, 40, 40}},
      {Annotation{Annotation::Texte{Point{0, 0}, "a\tb", 10, Couleur{}, Graisse::normale, std::nullopt}}, std::nullopt},
      {Annotation{Annotation::Rectangle{Rect{0, 0, MAX, 1}, Trace{Couleur{}, MAX}, std::nullopt}}, std::nullopt},
      {Annotation{Annotation::Ligne{Point{NAN_, 0}, Point{0, 0}, t4}}, std::nullopt},
      // A NaN past the first point leaves no box either.
      {Annotation{Annotation::Ligne{Point{0, 0}, Point{10, NAN_}, t4}}, std::nullopt},
      {Annotation{Annotation::Crayon{{Point{0, 0}, Point{NAN_, 3}, Point{5, 5}}, t4}}, std::nullopt},
  };
  // The index tags a failing case, since Annotation values may not print readably.
  for (std::size_t i = 0; i < cas.size(); ++i) EXPECT_EQ(boite_annotation(cas[i].a), cas[i].boite) << i;

  // A text's outline widens its box by its whole width on every side; an empty text is one line.
  Annotation::Texte texte{Point{10, 20}, "Kestrani", 30, Couleur{}, Graisse::normale, std::nullopt};
  const auto sans = boite_annotation(Annotation{texte});
  texte.contour = Trace{Couleur{}, 2};
  const auto avec_contour = boite_annotation(Annotation{texte});
  ASSERT_TRUE(sans && avec_contour);
  EXPECT_GT(sans->largeur, 0);
  // A contour of width 2 moves the box out by 2: x 10 becomes 8, y 20 becomes 18, and each size
  // grows by 4.
  EXPECT_EQ(*avec_contour, (Rect{8, 18, sans->largeur + 4, sans->hauteur + 4}));
  texte.texte = "";
  // With empty text, the width is only the contour's 2 + 2. The height is one line at size 30 plus
  // the same 4.
  EXPECT_EQ(boite_annotation(Annotation{texte}), (Rect{8, 18, 4, 1.2099609375f * 30 + 4}));
}

TEST(Document, Empreintes) {
  const std::uint8_t octets[] = {0, 15, 16, 171};
  // Each byte becomes two lower-case digits, zero-padded: 0 gives "00", 15 "0f", 16 "10", 171
  // "ab". Empty input gives an empty string.
  EXPECT_EQ(hex_minuscule(octets), "000f10ab");
  EXPECT_EQ(hex_minuscule({}), "");
  // The digests of empty input and of "abc" are compared with their known SHA-256 values.
  EXPECT_EQ(empreinte_sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(empreinte_sha256(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  Origine o{"captures/a.png", empreinte_sha256(abc), 1, 1};
  // verifier_origine hashes the given bytes and compares the digest with origine.sha256. On a
  // mismatch the message gives the computed digest first, then the expected one.
  EXPECT_TRUE(verifier_origine(o, abc));
  const std::uint8_t abd[] = {'a', 'b', 'd'};
  const auto r = verifier_origine(o, abd);
  ASSERT_FALSE(r);
  EXPECT_EQ(afficher_erreur(r.error()),
            fmt::format("image d'origine refusée : « captures/a.png » n'est pas l'image que ce "
                        "document annote : empreinte {}, attendue {}",
                        empreinte_sha256(abd), o.sha256));
  // No case folding: an upper-case fingerprint never matches.
  for (char& c : o.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Upper-casing the stored fingerprint makes the same bytes fail, so the comparison is exact text
  // equality.
  EXPECT_FALSE(verifier_origine(o, abc));
}

// An original is read only when its file is no larger than the widest PNG of the image the
// document records (16-bit RGBA, interlaced), and not at all for an image the decoder refuses.
TEST(Document, TheLargestFileAnOriginalCanBe) {
  const Origine o{"captures/a.png", std::string(64, 'a'), 3, 2};
  // Adam7 leaves 3 × 2 pixels in one row of passes 1, 4, 6 and 7: 1, 1, 1 and 3 pixels of 8 bytes,
  // each row behind its filter byte; each byte may come in an image data chunk of its own, which
  // 12 bytes frame.
  const std::uint64_t max = 13 * (2 * (3 * (1 + 8) + (1 + 3 * 8)) + (std::uint64_t{64} << 20));
  // Exactly max is accepted and returned. One byte more is refused with both sizes and the
  // declared dimensions in the message.
  EXPECT_EQ(taille_max_de_l_original(o, max), max);
  const auto trop = taille_max_de_l_original(o, max + 1);
  ASSERT_FALSE(trop);
  EXPECT_EQ(afficher_erreur(trop.error()),
            fmt::format("image d'origine refusée : « captures/a.png » n'est pas l'image que ce document annote : le "
                        "fichier fait {} octets, plus que les {} qu'un PNG de 3 × 2 peut faire",
                        max + 1, max));
  // 32768 × 16384 = 536870912 pixels, twice the 268435456 limit. The declared size is refused
  // before any file size is considered, even with 0.
  const Origine geante{"a.png", o.sha256, 1u << 15, 1u << 14};
  EXPECT_EQ(afficher_erreur(taille_max_de_l_original(geante, 0).error()),
            "image : PNG illisible : l'image déclarée (32768 × 16384) a 536870912 pixels, plus que les 268435456 que "
            "l'outil décode");
}

// Documents made to hurt: each is refused or accepted without walking billions of rows,
// wrapping an integer or exhausting memory.
TEST(Document, DocumentsHostiles) {
  // The largest u32, 2^32 - 1, used for declared image sizes.
  const std::string M = "4294967295";
  const auto origine = [&](std::string_view l, std::string_view h) {
    return fmt::format(R"({{"fichier": "a.png", "sha256": "{}", "largeur": {}, "hauteur": {}}})", SHA, l, h);
  };
  // A contour of as many vertices as it may have, zig-zagging over the whole image.
  std::string sommets;
  // 100000 vertices, the per-contour maximum. x cycles 0..99 and y alternates between 0 and 79, so
  // the polygon crosses every row of the 100 × 80 image, and it must be accepted.
  for (std::size_t i = 0; i < POINTS_PAR_TRAIT_MAX; ++i)
    sommets += fmt::format("{}[{}, {}]", i ? ", " : "", i % 100, i % 2 ? 79 : 0);
  EXPECT_EQ(lecture(doc(masque(fmt::format(R"({{"contour": [{}]}})", sommets), APLAT))), "");
  // Coordinates near 2^32 in a small image: no row is visited.
  EXPECT_EQ(lecture(doc(masque(R"({"contour": [[4294967295, 4294967295], [4000000000, 4294967295], [4294967295, 4000000000]]})", APLAT))),
            INVALIDE + "annotation n° 1 (masque) : zone 294967295 × 294967295 en (4000000000, 4000000000) : elle ne "
                       "couvre aucun pixel d'une image de 100 × 80");
  // The largest declared image: zones are decided without walking their rows.
  const std::string geante = origine(M, M);
  // An ellipse and a thin contour as large as the largest declared image are both accepted.
  EXPECT_EQ(lecture(doc(masque(R"({"ellipse": {"x": 0, "y": 0, "largeur": 4294967295, "hauteur": 4294967295}})", APLAT), 2, "", geante)), "");
  EXPECT_EQ(lecture(doc(masque(R"({"contour": [[0, 0], [1, 4000000000], [0, 4000000000]]})", APLAT), 2, "", geante)), "");
  // The bounding box of this triangle is huge, yet the message says it covers no pixel. Coverage
  // is decided on the shape, not on its box.
  EXPECT_EQ(lecture(doc(masque(R"({"contour": [[0, 0], [2000000000, 4000000000], [1, 2]]})", APLAT), 2, "", geante)),
            INVALIDE + "annotation n° 1 (masque) : zone 2000000000 × 4000000000 en (0, 0) : elle ne couvre "
                       "aucun pixel d'une image de 4294967295 × 4294967295");
  // A frame around it: the framed size is told unclamped, then clamped for the layout.
  EXPECT_EQ(lecture(doc("", 2, R"(, "cadre": {"marge": 1})", origine("4294967294", "1"))),
            INVALIDE + "cadre : l'image encadrée ferait 4294967296 × 3 pixels : c'est plus que ce que l'outil rend");
  Document d = document_de_base();
  d.origine.largeur = 4294967294u;
  d.cadre = Cadre{};
  d.cadre->marge = 1000;
  // The layout clamps the width to 4294967295, while the height 80 + 2 × 1000 = 2080 and both
  // offsets of 1000 are exact.
  EXPECT_EQ(taille_aplatie(d), (DispositionDuCadre{4294967295u, 2080, 1000, 1000}));
  // Numbers past the float range read as infinities and are refused by validation.
  EXPECT_EQ(lecture(doc(ligne("[1e300, 0]", "[0, 0]"))),
            INVALIDE + "annotation n° 1 (ligne) : une coordonnée n'est pas un nombre fini");
  // Deep nesting stops at the reader's limit instead of the stack.
  std::string profond = doc(masque(ZONE, std::string(100000, '[') + std::string(100000, ']')));
  // 100000 nested brackets must fail as unreadable. Only the prefix is checked, not the reader's
  // exact message.
  EXPECT_EQ(sans_position(lecture(profond)).rfind(ILLISIBLE, 0), 0u);
}

namespace {

// A one-pixel PNG written with libpng's defaults and a text chunk.
std::vector<std::uint8_t> png_libpng(int profondeur, int type, std::vector<png_byte> ligne) {
  // Bytes from libpng's write callbacks collect here.
  std::vector<std::uint8_t> sortie;
  // No custom error or warning handlers are given, so libpng's defaults apply.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Output is routed to the vector through the io pointer. The flush callback is null.
  png_set_write_fn(
      png, &sortie,
      [](png_structp p, png_bytep donnees, png_size_t n) {
        // png_get_io_ptr returns the &sortie given to png_set_write_fn above.
        auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), donnees, donnees + n);
      },
      nullptr);
  // A single pixel, not interlaced, with default compression and filtering, at the caller's bit
  // depth and colour type.
  png_set_IHDR(png, info, 1, 1, profondeur, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // A "Comment" text chunk is added, so these bytes need not match the tool's own encoding of the
  // same pixels.
  png_text texte{};
  texte.compression = PNG_TEXT_COMPRESSION_NONE;
  texte.key = const_cast<char*>("Comment");
  texte.text = const_cast<char*>("autre");
  png_set_text(png, info, &texte, 1);
  png_write_info(png, info);
  // The one row holds the single pixel: 4 bytes of 8-bit RGBA, or 2 samples of 2 bytes for 16-bit
  // grey with alpha.
  png_write_row(png, ligne.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return sortie;
}

// An l × h RGBA image with every byte 200, encoded by the tool's own encoder. The size is computed
// in std::size_t before multiplying.
std::vector<std::uint8_t> png_rvba(std::uint32_t l, std::uint32_t h) {
  auto image = nouvelle_image(l, h, std::vector<std::uint8_t>(std::size_t{l} * h * 4, 200));
  return *encoder_png(*image);
}

}  // namespace

TEST(Document, NouveauDocument) {
  const std::vector<std::uint8_t> png = png_rvba(1, 1);
  // nouveau_document takes the file's path and bytes. Here it yields a document whose origin holds
  // the bytes' fingerprint and the 1 × 1 size, plus a list of warnings.
  const auto n = nouveau_document("capture-1.png", png);
  ASSERT_TRUE(n) << afficher_erreur(n.error());
  const auto& [d, avertissements] = *n;
  EXPECT_EQ(d.format, "kestrani/document");
  EXPECT_EQ(d.origine, (Origine{"capture-1.png", empreinte_sha256(png), 1, 1}));
  EXPECT_FALSE(d.provenance);
  EXPECT_TRUE(d.annotations.empty());
  EXPECT_FALSE(d.cadre);
  EXPECT_TRUE(avertissements.empty());
  // A new document has no version-2 content, so it is written as version 1.
  EXPECT_NE(ecrire_document(d).find("\"version\": 1,"), std::string::npos);
  EXPECT_TRUE(verifier_origine(d.origine, png));

  // The same pixels in other bytes are another original.
  const std::vector<std::uint8_t> autre = png_libpng(8, PNG_COLOR_TYPE_RGBA, {200, 200, 200, 200});
  ASSERT_NE(autre, png);
  // Both files decode to the same image, yet the origin is refused. The fingerprint covers file
  // bytes, not pixels.
  ASSERT_EQ(decoder_png(autre)->image, decoder_png(png)->image);
  EXPECT_EQ(verifier_origine(d.origine, autre).error().variante, Erreur::Variante::OrigineDifferente);

  // A 16-bit grey-with-alpha PNG still gives a document, with only the PlusDeHuitBits warning.
  const auto seize = nouveau_document("a.png", png_libpng(16, PNG_COLOR_TYPE_GRAY_ALPHA, {0x12, 0x34, 0xff, 0xff}));
  ASSERT_TRUE(seize) << afficher_erreur(seize.error());
  EXPECT_EQ(seize->second, std::vector<Avertissement>{Avertissement::PlusDeHuitBits});

  // The path is validated here too, with the same message as when reading a document.
  const auto chemin = nouveau_document("captures\\a.png", png);
  ASSERT_FALSE(chemin);
  EXPECT_EQ(afficher_erreur(chemin.error()),
            "document invalide : chemin de l'image d'origine « captures\\a.png » : il contient « \\ » : "
            "les dossiers se séparent par « / » sur tous les systèmes");
  const std::uint8_t pas_un_png[] = {1, 2, 3};
  // Three bytes that are not a PNG give an error of the Image variant.
  const auto illisible = nouveau_document("a.png", pas_un_png);
  ASSERT_FALSE(illisible);
  EXPECT_EQ(illisible.error().variante, Erreur::Variante::Image);
}
