/*
 * Checks the hex colour codec in both directions. Text such as "#rrvvbb" or "#rrvvbbaa" is read
 * into a Couleur, then written back in one canonical lower-case form through three output paths.
 * Malformed text is refused with one fixed message that echoes the input. The JSON readers and
 * writer for Couleur, FormeEtape and Graisse are checked too. The local lire helper runs any
 * per-type reader over a JSON literal and yields either the value or the full error text, position
 * included.
 */
#include "couleur.hpp"

#include <gtest/gtest.h>

namespace coeur {
namespace {

// Input digits may be upper or lower case, but output is always lower case and drops an alpha of
// ff. So "#ffaa00ff" reads as alpha 255 and writes back as "#ffaa00", while alpha 0x80 = 128 keeps
// its two digits.
TEST(Couleur, TexteLuEtReecrit) {
  struct Cas {
    const char* texte;
    Couleur couleur;
    const char* canonique;
  };
  const Cas cas[] = {
      {"#FFAA00", {255, 170, 0, 255}, "#ffaa00"},
      {"#ffaa0080", {255, 170, 0, 128}, "#ffaa0080"},
      {"#ffaa00ff", {255, 170, 0, 255}, "#ffaa00"},
      {"#00000000", {0, 0, 0, 0}, "#00000000"},
      {"#0a0B0c", {10, 11, 12, 255}, "#0a0b0c"},
      {"#123456fE", {0x12, 0x34, 0x56, 0xfe}, "#123456fe"},
  };
  for (const auto& c : cas) {
    auto lue = lire_couleur_hexa(c.texte);
    ASSERT_TRUE(lue) << c.texte;
    EXPECT_EQ(*lue, c.couleur) << c.texte;
    EXPECT_EQ(couleur_en_texte(*lue), c.canonique);
    // afficher_couleur appends to the string instead of replacing it, which is why the leading "<"
    // must still be there afterwards.
    std::string s = "<";
    afficher_couleur(*lue, s);
    EXPECT_EQ(s, std::string("<") + c.canonique);
    // The fmt formatter for Couleur must give the same canonical text as couleur_en_texte.
    EXPECT_EQ(fmt::format("{}", *lue), c.canonique);
  }
}

TEST(Couleur, TextesRefuses) {
  // The refused inputs are: no '#', three-digit shorthand, a space before or after, lengths of 5,
  // 7 and 9 digits, a sign, a non-hex letter, full-width and multibyte UTF-8 characters, and a
  // doubled '#'. Each gives the same message with the raw input inside the guillemets.
  for (std::string_view texte : {"ffaa00", "#fa0", "#ffaa00 ", " #ffaa00", "#ffaa0", "#ffaa00f",
                                 "#+faa00", "#ffaa0g", "#ffaa00ffa", "#ＦＦ", "#ff\xc3\xa9" "0a",
                                 "##ffaa0", ""}) {
    auto lue = lire_couleur_hexa(texte);
    ASSERT_FALSE(lue) << texte;
    EXPECT_EQ(lue.error(),
              fmt::format("couleur « {} » : attendu #rrvvbb ou #rrvvbbaa, en hexadécimal", texte));
  }
  // Empty input echoes as nothing, which leaves two spaces between the guillemets.
  EXPECT_EQ(lire_couleur_hexa("").error(),
            "couleur «  » : attendu #rrvvbb ou #rrvvbbaa, en hexadécimal");
}

// Default-constructs a T, lets lecteur fill it from the parsed JSON, and turns a failing status
// into its display text so tests can compare messages as plain strings.
template <class T>
tl::expected<T, std::string> lire(std::string_view texte, StatutJson (*lecteur)(EntreeJson&, T&)) {
  T valeur{};
  auto s = lire_texte_json(texte, [&](EntreeJson& e) { return lecteur(e, valeur); });
  if (!s) return tl::unexpected(s.error().texte());
  return valeur;
}

TEST(Couleur, FormesJson) {
  auto c = lire<Couleur>(R"("#\u0046FAA00")", lire_couleur_json);  // escapes decoded first
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(*c, (Couleur{255, 170, 0, 255}));
  // Messages from inside the JSON reader gain the reader's " at line L column C" suffix. The bare
  // hex reader in TextesRefuses has no such suffix.
  EXPECT_EQ(lire<Couleur>(R"("#ffaa0")", lire_couleur_json).error(),
            "couleur « #ffaa0 » : attendu #rrvvbb ou #rrvvbbaa, en hexadécimal at line 1 column 8");
  EXPECT_EQ(lire<Couleur>("16777215", lire_couleur_json).error(),
            "invalid type: integer `16777215`, expected a string at line 1 column 8");
  EXPECT_EQ(lire<Couleur>("[255, 0, 0]", lire_couleur_json).error(),
            "invalid type: sequence, expected a string at line 1 column 1");

  // FormeEtape accepts a bare string or a one-key map whose value is null. Variant names are
  // case-sensitive, so "Carre" is refused and the message lists both accepted names.
  EXPECT_EQ(lire<FormeEtape>(R"("carre")", lire_forme_etape_json), FormeEtape::carre);
  EXPECT_EQ(lire<FormeEtape>(R"({"carre": null})", lire_forme_etape_json), FormeEtape::carre);
  EXPECT_EQ(lire<FormeEtape>(R"("cercle")", lire_forme_etape_json), FormeEtape::cercle);
  EXPECT_EQ(lire<FormeEtape>("1", lire_forme_etape_json).error(),
            "invalid type: integer `1`, expected enum FormeEtape at line 1 column 1");
  EXPECT_EQ(lire<FormeEtape>(R"("Carre")", lire_forme_etape_json).error(),
            "unknown variant `Carre`, expected `cercle` or `carre` at line 1 column 7");
  EXPECT_EQ(lire<Graisse>(R"({"grasse": null})", lire_graisse_json), Graisse::grasse);
  // Straight from the text (the watermark's weight) only null stands beside the name.
  EXPECT_EQ(lire<Graisse>(R"({"grasse": {}})", lire_graisse_json).error(),
            "invalid type: map, expected unit at line 1 column 12");
  // A value of the wrong JSON type is refused with the enum's name in the message.
  EXPECT_EQ(lire<Graisse>("true", lire_graisse_json).error(),
            "invalid type: boolean `true`, expected enum Graisse at line 1 column 4");

  // The writer pretty-prints with a two-space indent and a final newline. A colour with alpha 255
  // is written with six digits and any other alpha with eight, and enums are written as their
  // lower-case names.
  std::string t = ecrire_texte_json([](EcrivainJson& w) {
    w.ouvrir_tableau();
    ecrire_json(w, Couleur{1, 2, 3, 255});
    ecrire_json(w, Couleur{1, 2, 3, 4});
    ecrire_json(w, Graisse::grasse);
    ecrire_json(w, FormeEtape::carre);
    w.fermer_tableau();
  });
  EXPECT_EQ(t, "[\n  \"#010203\",\n  \"#01020304\",\n  \"grasse\",\n  \"carre\"\n]\n");
}

}  // namespace
}  // namespace coeur
