#include "document.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace coeur;

namespace {

const std::string SHA = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NAN_ = std::numeric_limits<float>::quiet_NaN();

// A one-line document: 100 × 80 original, the given annotations and extra top-level members.
std::string doc(std::string_view annotations, int version = 2, std::string_view extra = "",
                std::string_view origine = "") {
  const std::string o =
      origine.empty()
          ? fmt::format(R"({{"fichier": "a.png", "sha256": "{}", "largeur": 100, "hauteur": 80}})", SHA)
          : std::string(origine);
  return fmt::format(R"({{"format": "kestrani/document", "version": {}, "origine": {}, "annotations": [{}]{}}})",
                     version, o, annotations, extra);
}

std::string lecture(std::string_view texte) {
  const auto d = lire_document(texte);
  return d ? "" : afficher_erreur(d.error());
}

// Everything before the position of a reading message.
std::string sans_position(const std::string& m) {
  const auto p = m.rfind(" at line ");
  return p == std::string::npos ? m : m.substr(0, p);
}

const char* TRACE = R"({"couleur": "#ff0000", "epaisseur": 4})";

std::string ligne(std::string_view de, std::string_view vers, std::string_view epaisseur = "4") {
  return fmt::format(R"({{"type": "ligne", "de": {}, "vers": {}, "trace": {{"couleur": "#ff0000", "epaisseur": {}}}}})",
                     de, vers, epaisseur);
}
std::string masque(std::string_view zone, std::string_view motif) {
  return fmt::format(R"({{"type": "masque", "zone": {}, "motif": {}}})", zone, motif);
}
const char* APLAT = R"({"genre": "aplat", "couleur": "#000000"})";
const char* ZONE = R"({"x": 1, "y": 2, "largeur": 3, "hauteur": 4})";
std::string texte(std::string_view t, std::string_view taille = "20", std::string_view contour = "") {
  return fmt::format(
      R"({{"type": "texte", "position": [1, 2], "texte": "{}", "taille": {}, "couleur": "#000000", "graisse": "normale"{}}})",
      t, taille, contour);
}
std::string etape(std::string_view taille, std::string_view centre = "[50, 50]") {
  return fmt::format(
      R"({{"type": "etape", "numero": 3, "centre": {}, "taille": {}, "forme": "cercle", "couleur": "#0000ff"}})",
      centre, taille);
}

const std::string LISTE_DU_DOCUMENT =
    "one of `format`, `version`, `origine`, `provenance`, `annotations`, `cadre`";
const std::string ILLISIBLE = "document illisible : ";
const std::string INVALIDE = "document invalide : ";

}  // namespace

// Every message a document text can be refused with, once; the first failure in check order.
TEST(Document, TableDesRefus) {
  struct Cas {
    std::string texte;
    std::string attendu;  // full display text; reading messages compared without position
  };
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
  for (std::size_t i = 0; i < cas.size(); ++i) {
    SCOPED_TRACE(fmt::format("cas {} : {}", i, cas[i].texte));
    EXPECT_EQ(sans_position(lecture(cas[i].texte)), cas[i].attendu);
  }
}

TEST(Document, PositionsDesMessages) {
  // On the offending key, straight from the text.
  const std::string d = doc("", 1, R"(, "x": 1)");
  EXPECT_EQ(lecture(d), ILLISIBLE + "unknown field `x`, expected " + LISTE_DU_DOCUMENT +
                            fmt::format(" at line 1 column {}", d.find("\"x\"") + 3));
  // Over several lines: the line counts from 1.
  EXPECT_EQ(lecture("{\n  \"format\": \"kestrani/document\",\n  \"version\": 9\n}\n"),
            "document en version 9 du format, inconnue de cet outil (il lit les versions 1 à 2) : "
            "il n'est pas rendu, plutôt que rendu sans ce que cette version y a ajouté");
  EXPECT_EQ(lecture("{\n  \"format\": \"kestrani/document\"\n}"),
            ILLISIBLE + "missing field `version` at line 3 column 1");
}
