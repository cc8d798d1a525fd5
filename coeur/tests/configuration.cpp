/*
 * Tests the JSON configuration. It checks that the default is written byte for byte and read back,
 * and that each file is written at the lowest version its fields need. It also checks which inputs
 * are accepted, with null or absent optional fields and keys in any order, and the exact message
 * for each refused file. Separate tests show that an invalid watermark drawing makes reading fail,
 * and how filigrane_a_appliquer chooses between nothing, a checked watermark and an error from the
 * moment switches, text, logo and opacity. fichier builds one-line files around a default drawing,
 * so the column numbers in error messages depend on its exact layout.
 */
#include "configuration.hpp"

#include <functional>
#include <ostream>

#include <gtest/gtest.h>

#include "png_de_test.hpp"

namespace coeur {
// Failures print the byte count of a logo, never its bytes.
void PrintTo(const Logo& logo, std::ostream* os) { *os << deboguer_logo(logo); }
// gtest finds PrintTo through argument-dependent lookup, so these overloads must sit in namespace
// coeur next to Logo and Erreur.
void PrintTo(const Erreur& e, std::ostream* os) { *os << deboguer_erreur(e); }
}  // namespace coeur

namespace {

using namespace coeur;

// The written form uses two-space indents, a final newline and floats with ".0". It is version 1
// because neither langue nor mise_a_jour is written.
constexpr std::string_view TEXTE_PAR_DEFAUT =
    "{\n"
    "  \"format\": \"kestrani/configuration\",\n"
    "  \"version\": 1,\n"
    "  \"filigrane\": {\n"
    "    \"a_la_copie\": false,\n"
    "    \"a_l_enregistrement\": false,\n"
    "    \"dessin\": {\n"
    "      \"graisse\": \"grasse\",\n"
    "      \"couleur\": \"#ffffff\",\n"
    "      \"lisere\": \"#111111\",\n"
    "      \"opacite\": 70,\n"
    "      \"hauteur\": {\n"
    "        \"type\": \"relative\",\n"
    "        \"pourcent\": 4.0\n"
    "      },\n"
    "      \"angle\": 0.0,\n"
    "      \"disposition\": {\n"
    "        \"type\": \"ancre\",\n"
    "        \"ancre\": \"bas_droite\",\n"
    "        \"marge\": 2.0\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n";

// The default watermark's members, for hand-written files.
constexpr std::string_view DESSIN =
    R"({"graisse": "grasse", "couleur": "#ffffff", "lisere": "#111111", "opacite": 70,)"
    R"( "hauteur": {"type": "relative", "pourcent": 4}, "angle": 0,)"
    R"( "disposition": {"type": "ancre", "ancre": "bas_droite", "marge": 2}})";

// A file of this version with `suite` after "filigrane" (", ..." or nothing).
std::string fichier(std::uint32_t version, std::string_view suite = "",
                    std::string_view dessin = DESSIN) {
  // Doubled braces are literal JSON braces for fmt. suite is placed just after the "filigrane"
  // object, before the file's closing brace.
  return fmt::format(
      R"({{"format": "kestrani/configuration", "version": {}, "filigrane": {{"a_la_copie": false,)"
      R"( "a_l_enregistrement": false, "dessin": {}}}{}}})",
      version, dessin, suite);
}

TEST(Configuration, DefautEcritOctetPourOctetEtRelu) {
  const Configuration defaut = configuration_par_defaut();
  // The comparison is against the exact text, so any change in key order, spacing or number format
  // fails here.
  EXPECT_EQ(ecrire_configuration(defaut), TEXTE_PAR_DEFAUT);
  auto relue = lire_configuration(TEXTE_PAR_DEFAUT);
  ASSERT_TRUE(relue) << afficher_erreur(relue.error());
  EXPECT_EQ(*relue, defaut);
  EXPECT_EQ(relue->format, "kestrani/configuration");
  EXPECT_EQ(relue->filigrane.dessin.graisse, Graisse::grasse);
  EXPECT_EQ(relue->filigrane.dessin.opacite, 70);
}

TEST(Configuration, VersionEcriteLaPlusBasse) {
  struct Cas {
    const char* nom;
    std::function<void(Configuration&)> modifier;
    std::string_view version;
    std::string_view fin;  // what follows the "filigrane" object
  };
  // langue needs version 2 and a non-default mise_a_jour needs version 3. The default mode,
  // automatique, is never written, so an unchanged configuration stays at version 1.
  const Cas cas[] = {
      {"langue", [](Configuration& c) { c.langue = "fr"; }, "\"version\": 2,",
       ",\n  \"langue\": \"fr\"\n}\n"},
      {"manuelle",
       [](Configuration& c) { c.mise_a_jour = ModeDeMiseAJour::manuelle; },
       "\"version\": 3,", ",\n  \"mise_a_jour\": \"manuelle\"\n}\n"},
      {"proposee et langue",
       [](Configuration& c) {
         c.mise_a_jour = ModeDeMiseAJour::proposee;
         c.langue = "fra";
       },
       "\"version\": 3,", ",\n  \"langue\": \"fra\",\n  \"mise_a_jour\": \"proposee\"\n}\n"},
      {"automatique jamais écrite", [](Configuration&) {}, "\"version\": 1,", "  }\n}\n"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    Configuration configuration = configuration_par_defaut();
    c.modifier(configuration);
    const std::string texte = ecrire_configuration(configuration);
    EXPECT_NE(texte.find(c.version), std::string::npos) << texte;
    EXPECT_TRUE(texte.ends_with(c.fin)) << texte;
    // The default update mode must not show up anywhere in the text.
    EXPECT_EQ(texte.find("automatique"), std::string::npos);
    auto relue = lire_configuration(texte);
    ASSERT_TRUE(relue) << afficher_erreur(relue.error());
    EXPECT_EQ(*relue, configuration);
  }
}

TEST(Configuration, LogoRelitSesOctets) {
  Configuration configuration = configuration_par_defaut();
  const std::vector<std::uint8_t> octets = png_de_test::png_noir(3, 3, 1000);
  // The logo's PNG bytes must come back identical after writing and reading, and the non-ASCII ©
  // in the text must survive too.
  configuration.filigrane.dessin.logo = Logo(octets);
  configuration.filigrane.dessin.texte = "© Kestrani";
  auto relue = lire_configuration(ecrire_configuration(configuration));
  ASSERT_TRUE(relue) << afficher_erreur(relue.error());
  EXPECT_EQ(*relue, configuration);
  EXPECT_TRUE(std::ranges::equal(relue->filigrane.dessin.logo->octets(), octets));
}

TEST(Configuration, Lectures) {
  struct Cas {
    std::string texte;
    std::function<void(Configuration&)> attendu;
  };
  // null reads the same as an absent field. An explicit "automatique" reads as the default.
  // {"proposee": null} is accepted as another spelling of the variant.
  const Cas cas[] = {
      {fichier(1, R"(, "langue": null)"), [](Configuration&) {}},
      {fichier(1, R"(, "mise_a_jour": null)"), [](Configuration&) {}},
      {fichier(2, R"(, "langue": "fra")"), [](Configuration& c) { c.langue = "fra"; }},
      {fichier(3), [](Configuration&) {}},
      {fichier(3, R"(, "mise_a_jour": "automatique")"), [](Configuration&) {}},
      {fichier(3, R"(, "mise_a_jour": {"proposee": null}, "langue": "en")"),
       [](Configuration& c) {
         c.mise_a_jour = ModeDeMiseAJour::proposee;
         c.langue = "en";
       }},
      // The header's keys may come last.
      {R"({"filigrane": {"dessin": )" + std::string(DESSIN) +
           R"(, "a_l_enregistrement": true, "a_la_copie": true}, "version": 1,)"
           R"( "format": "kestrani/configuration"})",
       [](Configuration& c) {
         c.filigrane.a_la_copie = true;
         c.filigrane.a_l_enregistrement = true;
       }},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.texte);
    Configuration attendu = configuration_par_defaut();
    c.attendu(attendu);
    auto r = lire_configuration(c.texte);
    ASSERT_TRUE(r) << afficher_erreur(r.error());
    EXPECT_EQ(*r, attendu);
  }
}

TEST(Configuration, Refus) {
  const std::string inconnue =
      "version {} du format, inconnue de cet outil (il lit les versions 1 à 3) : elle n'est pas "
      "appliquée, plutôt qu'appliquée sans ce que cette version y a ajouté";
  const std::string langue =
      "« {} » n'est pas un code de langue : deux ou trois lettres minuscules, comme « fr » ou "
      "« en »";
  const std::string trop_recent =
      "le champ « {} » est de la version {} du format, et la configuration se déclare en version {}";
  struct Cas {
    std::string texte;
    std::string attendu;  // the message held by the Configuration error
  };
  // The version is checked before unknown keys: version 4 with "theme" is refused for its version,
  // and version 3 with "theme" is refused for the key. When two fields are too recent, langue is
  // reported first. A language code needs two or three lowercase letters, so "FR", "é" and the
  // empty string are refused.
  const Cas cas[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"format": "kestrani/configuration"})", "missing field `version` at line 1 column 36"},
      {R"({"format": "kestrani/configuration", "version": -1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 50"},
      {R"({"format": "kestrani/document", "version": 1})",
       "le champ « format » vaut « kestrani/document », attendu « kestrani/configuration »"},
      {fichier(0), fmt::format(fmt::runtime(inconnue), 0)},
      {fichier(4), fmt::format(fmt::runtime(inconnue), 4)},
      // A newer file is refused for its version, not for the keys this one does not know.
      {fichier(4, R"(, "theme": "sombre")"), fmt::format(fmt::runtime(inconnue), 4)},
      {fichier(3, R"(, "theme": "sombre")"),
       "unknown field `theme`, expected one of `format`, `version`, `filigrane`, `langue`, "
       "`mise_a_jour` at line 1 column 343"},
      {R"({"format": "kestrani/configuration", "version": 1})",
       "missing field `filigrane` at line 1 column 50"},
      {R"({"format": "kestrani/configuration", "version": 1, "filigrane": {"a_la_copie": true}})",
       "missing field `a_l_enregistrement` at line 1 column 84"},
      {fichier(1, R"(, "mise_a_jour": "jamais")"),
       "unknown variant `jamais`, expected one of `automatique`, `proposee`, `manuelle` at line 1 "
       "column 359"},
      {fichier(3, R"(, "mise_a_jour": 2)"),
       "invalid type: integer `2`, expected enum ModeDeMiseAJour at line 1 column 352"},
      {fichier(1, R"(, "langue": "fr")"), fmt::format(fmt::runtime(trop_recent), "langue", 2, 1)},
      {fichier(2, R"(, "mise_a_jour": "automatique")"),
       fmt::format(fmt::runtime(trop_recent), "mise_a_jour", 3, 2)},
      {fichier(1, R"(, "langue": "fr", "mise_a_jour": "manuelle")"),
       fmt::format(fmt::runtime(trop_recent), "langue", 2, 1)},
      {fichier(2, R"(, "langue": "FR")"), fmt::format(fmt::runtime(langue), "FR")},
      {fichier(2, R"(, "langue": "f")"), fmt::format(fmt::runtime(langue), "f")},
      {fichier(2, R"(, "langue": "fran")"), fmt::format(fmt::runtime(langue), "fran")},
      {fichier(2, R"(, "langue": "fr-ca")"), fmt::format(fmt::runtime(langue), "fr-ca")},
      {fichier(2, R"(, "langue": "")"), fmt::format(fmt::runtime(langue), "")},
      {fichier(2, R"(, "langue": "é")"), fmt::format(fmt::runtime(langue), "é")},
      {fichier(1, "", R"({"graisse": "grasse"})"), "missing field `couleur` at line 1 column 146"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.texte);
    auto r = lire_configuration(c.texte);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Erreur::configuration(c.attendu));
  }
  // afficher_erreur prefixes the message with "configuration illisible : ".
  EXPECT_EQ(afficher_erreur(lire_configuration(fichier(4)).error()),
            "configuration illisible : " + fmt::format(fmt::runtime(inconnue), 4));
}

TEST(Configuration, FiligraneInvalideRefuseLeFichier) {
  Configuration c = configuration_par_defaut();
  // Reading validates the drawing even when both moments are off. filigrane_a_appliquer, by
  // contrast, returns nothing in that case without checking.
  c.filigrane.dessin.opacite = 0;  // both moments stay off
  auto r = lire_configuration(ecrire_configuration(c));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), Erreur::filigrane("opacité de 0 % : entre 1 et 100 %"));

  // A base64 logo that is no PNG reads as JSON, then fails the watermark's check.
  c = configuration_par_defaut();
  c.filigrane.dessin.logo = Logo({'n', 'o', 'n'});
  r = lire_configuration(ecrire_configuration(c));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().variante, Erreur::Variante::Filigrane);
  // Only the start of the message is fixed, because the PNG decoder supplies the rest.
  EXPECT_TRUE(r.error().texte.starts_with("logo : image : PNG illisible : ")) << r.error().texte;
}

TEST(FiligraneAAppliquer, SelonLeMomentEtLeDessin) {
  struct Cas {
    const char* nom;
    bool a_la_copie;
    bool a_l_enregistrement;
    std::string texte;
    bool avec_logo;
    std::uint8_t opacite;
    // Expected for copying then for saving: 'r' nothing, 'v' checked, 'e' error.
    const char* attendu;
  };
  // Blank text (spaces, including the ideographic space U+3000) without a logo means nothing to
  // apply, even with an invalid opacity. A logo alone is enough for a checked watermark. An
  // invalid drawing is reported only for a moment that is switched on.
  const Cas cas[] = {
      {"moments éteints, filigrane invalide", false, false, "a", false, 0, "rr"},
      {"copie seulement", true, false, "a", false, 70, "vr"},
      {"enregistrement seulement", false, true, "a", false, 70, "rv"},
      {"espaces sans logo", true, true, "   ", false, 70, "rr"},
      {"espaces sans logo, invalide", true, true, " \u3000", false, 0, "rr"},
      {"logo seul", true, true, "", true, 70, "vv"},
      {"invalide", true, false, "a", false, 0, "er"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    Configuration configuration = configuration_par_defaut();
    configuration.filigrane.a_la_copie = c.a_la_copie;
    configuration.filigrane.a_l_enregistrement = c.a_l_enregistrement;
    Filigrane& dessin = configuration.filigrane.dessin;
    dessin.texte = c.texte;
    dessin.opacite = c.opacite;
    if (c.avec_logo) dessin.logo = Logo(png_de_test::png_noir(4, 4));
    // The order of moments matches the two characters of attendu: copying first, then saving.
    const MomentDuFiligrane moments[] = {MomentDuFiligrane::copie,
                                         MomentDuFiligrane::enregistrement};
    for (int i = 0; i < 2; ++i) {
      auto r = filigrane_a_appliquer(configuration, moments[i]);
      switch (c.attendu[i]) {
        case 'r':
          ASSERT_TRUE(r) << afficher_erreur(r.error());
          EXPECT_FALSE(*r);
          break;
        case 'v':
          ASSERT_TRUE(r) << afficher_erreur(r.error());
          ASSERT_TRUE(*r);
          EXPECT_EQ((*r)->filigrane(), dessin);
          // A layout exists only when the text is not blank, and a logo image only when a logo was
          // set.
          EXPECT_EQ((*r)->mise_en_page().has_value(), !texte_blanc(c.texte));
          EXPECT_EQ((*r)->image_du_logo().has_value(), c.avec_logo);
          break;
        default:
          ASSERT_FALSE(r);
          EXPECT_EQ(r.error(), Erreur::filigrane("opacité de 0 % : entre 1 et 100 %"));
      }
    }
  }
}

}  // namespace
