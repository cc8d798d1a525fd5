/*
 * Tests frame settings and their JSON form. valider_cadre checks fields in a fixed order and
 * returns the French message of the first fault, ending with a cap on the framed image size.
 * disposition_du_cadre computes the framed size and the image's offset, stopping at 2^32 − 1
 * instead of wrapping. Equality compares torn sides in order. Reading and writing through
 * json_de_test leave defaults out, accept an object form and an array form, and report errors with
 * line and column.
 */
#include "cadre.hpp"

#include <gtest/gtest.h>

#include "json_de_test.hpp"

using namespace coeur;

namespace {

// Each helper sets one part and leaves the rest at default, so every case exercises a single
// check.
Cadre avec_bord(Bord bord) {
  Cadre c;
  c.bord = std::move(bord);
  return c;
}
Cadre arrondi(std::uint32_t rayon) { return avec_bord(Bord{Bord::Arrondi{rayon}}); }
Cadre dechire(std::vector<Cote> cotes, std::uint32_t profondeur = 10, std::uint32_t pas = 8) {
  return avec_bord(Bord{Bord::Dechire{std::move(cotes), profondeur, pas, 0}});
}
Cadre avec_marge(std::uint32_t marge) {
  Cadre c;
  c.marge = marge;
  return c;
}
Cadre avec_ombre(Couleur couleur, std::uint32_t flou, Decalage d) {
  Cadre c;
  c.ombre = Ombre{couleur, flou, d};
  return c;
}
Cadre avec_bordure(Bord bord, std::uint32_t epaisseur, std::optional<Relief> relief) {
  Cadre c = avec_bord(std::move(bord));
  c.bordure = Bordure{Couleur{}, epaisseur, relief};
  return c;
}

// An empty string stands for a valid frame, so valid and invalid cases share one comparison. The
// 100 × 100 default keeps the size cap out of the way.
std::string message(const Cadre& c, std::uint32_t l = 100, std::uint32_t h = 100) {
  const auto r = valider_cadre(c, l, h);
  return r ? "" : r.error();
}

const Couleur NOIR{0, 0, 0, 255};

}  // namespace

TEST(Cadre, ChecksInOrder) {
  struct Cas {
    Cadre cadre;
    std::string attendu;
  };
  // Ranges: corner radius 1–1000, tear depth 1–1000, tear step 2–1000, border 1–1000, blur 0–1000,
  // each shadow offset within ±1000, margin 0–1000. The horizontal offset is checked before the
  // vertical one, and INT_MIN prints in full. In {gauche, droite, droite, gauche} the reported
  // side is droite, the first repeat met in order. A frame with nothing set is refused, but a
  // fully transparent background alone is accepted.
  const std::vector<Cas> cas = {
      {arrondi(12), ""},
      {arrondi(0), "rayon des coins 0 : attendu de 1 à 1000 pixels"},
      {arrondi(1001), "rayon des coins 1001 : attendu de 1 à 1000 pixels"},
      {arrondi(1000), ""},
      {dechire({}), "bord déchiré sans côté : il faut en nommer un au moins, ou un bord droit"},
      {dechire({Cote::bas, Cote::haut, Cote::bas}), "bord déchiré : le côté bas est nommé deux fois"},
      {dechire({Cote::gauche, Cote::droite, Cote::droite, Cote::gauche}),
       "bord déchiré : le côté droite est nommé deux fois"},
      {dechire({Cote::haut}, 0), "profondeur de la déchirure 0 : attendu de 1 à 1000 pixels"},
      {dechire({Cote::haut}, 10, 1), "pas de la déchirure 1 : attendu de 2 à 1000 pixels"},
      {dechire({Cote::haut}, 1000, 1000), ""},
      {avec_bordure(Bord{}, 0, {}), "épaisseur de la bordure 0 : attendu de 1 à 1000 pixels"},
      {avec_bordure(Bord{Bord::Dechire{{Cote::bas}, 5, 5, 1}}, 3, Relief::creux),
       "une bordure en relief suit un bord droit ou arrondi, pas un bord déchiré"},
      {avec_bordure(Bord{Bord::Dechire{{Cote::bas}, 5, 5, 1}}, 3, {}), ""},
      {avec_bordure(Bord{Bord::Arrondi{4}}, 3, Relief::saillant), ""},
      {avec_ombre(NOIR, 1001, {}), "flou de l'ombre 1001 : attendu de 0 à 1000 pixels"},
      {avec_ombre(NOIR, 0, {1000, -1000}), ""},
      {avec_ombre(NOIR, 0, {1001, 5000}),
       "décalage de l'ombre 1001 : attendu d'au plus 1000 pixels dans un sens ou dans l'autre"},
      {avec_ombre(NOIR, 0, {5, -1001}),
       "décalage de l'ombre -1001 : attendu d'au plus 1000 pixels dans un sens ou dans l'autre"},
      {avec_ombre(NOIR, 0, {-2147483647 - 1, 0}),
       "décalage de l'ombre -2147483648 : attendu d'au plus 1000 pixels dans un sens ou dans "
       "l'autre"},
      {avec_ombre(Couleur{16, 32, 48, 0}, 4, {}),
       "ombre de couleur #10203000 entièrement transparente : elle ne dessinerait rien"},
      {avec_marge(1001), "marge 1001 : attendu de 0 à 1000 pixels"},
      {avec_marge(1000), ""},
      {Cadre{}, "cadre vide : il ne changerait rien à l'image"},
      {[] {
         Cadre c;
         c.fond = Couleur{1, 2, 3, 0};
         return c;
       }(),
       ""},
  };
  for (std::size_t i = 0; i < cas.size(); ++i) EXPECT_EQ(message(cas[i].cadre), cas[i].attendu) << i;

  // Several faults: the earliest check speaks.
  Cadre plusieurs = dechire({Cote::haut, Cote::haut}, 0, 0);
  // The duplicate side is reported ahead of the zero depth, the zero step and the oversized
  // margin.
  plusieurs.marge = 5000;
  EXPECT_EQ(message(plusieurs), "bord déchiré : le côté haut est nommé deux fois");
  Cadre ombre_et_marge = avec_ombre(Couleur{0, 0, 0, 0}, 2000, {});
  // The blur is checked before the shadow colour's transparency and before the margin.
  ombre_et_marge.marge = 5000;
  EXPECT_EQ(message(ombre_et_marge), "flou de l'ombre 2000 : attendu de 0 à 1000 pixels");
}

// The cap is on the pixel count, 16384 × 16384 = 268435456. A 268435456 × 1 image passes and one
// more column fails, while a single extra column at 16384 × 16384 fails.
TEST(Cadre, SizeLimit) {
  EXPECT_EQ(message(arrondi(5), 16384, 16384), "");
  EXPECT_EQ(message(avec_marge(1), 16384, 16384),
            "l'image encadrée ferait 16386 × 16386 pixels : c'est plus que ce que l'outil rend");
  Cadre ombre_droite = avec_ombre(NOIR, 0, {1, 0});
  EXPECT_EQ(message(ombre_droite, 16384, 16384),
            "l'image encadrée ferait 16385 × 16384 pixels : c'est plus que ce que l'outil rend");
  // The largest images with the largest frame: the unclamped sizes are printed, no wrap.
  Cadre tout = avec_bordure(Bord{}, 1000, {});
  tout.marge = 1000;
  tout.ombre = Ombre{NOIR, 1000, {-1000, 1000}};
  EXPECT_EQ(message(tout, 4294967295u, 4294967294u),
            "l'image encadrée ferait 4294972295 × 4294972294 pixels : c'est plus que ce que "
            "l'outil rend");
  EXPECT_EQ(message(tout, 4294967295u, 1),
            "l'image encadrée ferait 4294972295 × 5001 pixels : c'est plus que ce que l'outil rend");
  EXPECT_EQ(message(arrondi(1), 268435456, 1), "");
  EXPECT_NE(message(arrondi(1), 268435457, 1), "");
}

TEST(Cadre, Disposition) {
  Cadre c = avec_bordure(Bord{}, 3, {});
  c.marge = 8;
  c.ombre = Ombre{NOIR, 10, {15, -4}};
  // Left: max(margin 8, 10 − 15) = 8. Right: max(8, 10 + 15) = 25. Width 8 + 3 + 100 + 3 + 25 =
  // 139. A −4 vertical offset raises the shadow: top max(8, 14) = 14, bottom max(8, 6) = 8, height
  // 78. The image sits at 8 + 3 = 11 and 14 + 3 = 17.
  EXPECT_EQ(disposition_du_cadre(c, 100, 50), (DispositionDuCadre{139, 78, 11, 17}));
  EXPECT_EQ(disposition_du_cadre(arrondi(5), 800, 600), (DispositionDuCadre{800, 600, 0, 0}));
  // Unchecked values never wrap: each number stops at 2^32 − 1.
  Cadre enorme = avec_bordure(Bord{}, 4294967295u, {});
  enorme.marge = 4294967295u;
  enorme.ombre = Ombre{NOIR, 4294967295u, {-2147483647 - 1, 2147483647}};
  EXPECT_EQ(disposition_du_cadre(enorme, 4294967295u, 4294967295u),
            (DispositionDuCadre{4294967295u, 4294967295u, 4294967295u, 4294967295u}));
  Cadre negatif = avec_ombre(NOIR, 0, {-2147483647 - 1, 0});
  // A shadow pushed INT_MIN to the left reaches 2147483648 pixels before the image, which widens
  // the frame to 2147483658 and offsets the image by that reach.
  EXPECT_EQ(disposition_du_cadre(negatif, 10, 10), (DispositionDuCadre{2147483658u, 10, 2147483648u, 0}));
}

TEST(Cadre, Equality) {
  EXPECT_EQ(dechire({Cote::haut, Cote::bas}), dechire({Cote::haut, Cote::bas}));
  EXPECT_NE(dechire({Cote::haut, Cote::bas}), dechire({Cote::bas, Cote::haut}));
  EXPECT_NE(arrondi(3), arrondi(4));
  // A default Cadre equals one with an explicit straight edge, so Droit is the default edge.
  EXPECT_EQ(Cadre{}, avec_bord(Bord{Bord::Droit{}}));
}

namespace {

auto lire(std::string_view texte) { return json_de_test::lire<Cadre>(texte); }
using json_de_test::ecrire;

}  // namespace

TEST(CadreJson, ValeursParDefautLaisseesDeCote) {
  // Writing leaves out every field at its default, so an empty frame writes "{}". Reading takes
  // explicit nulls, a zero margin and a straight edge as the same defaults. An opaque colour is
  // written as #RRGGBB, and a transparent one keeps its alpha byte.
  EXPECT_EQ(ecrire(Cadre{}), "{}\n");
  EXPECT_EQ(lire("{}"), Cadre{});
  EXPECT_EQ(lire(R"({"bordure": null, "ombre": null, "fond": null, "marge": 0, "bord": {"genre": "droit"}})"), Cadre{});
  Cadre c = arrondi(12);
  c.bordure = Bordure{Couleur{1, 2, 3, 255}, 2, Relief::creux};
  c.fond = Couleur{0, 0, 0, 0};
  const std::string texte =
      "{\n  \"bord\": {\n    \"genre\": \"arrondi\",\n    \"rayon\": 12\n  },\n  \"bordure\": {\n"
      "    \"couleur\": \"#010203\",\n    \"epaisseur\": 2,\n    \"relief\": \"creux\"\n  },\n"
      "  \"fond\": \"#00000000\"\n}\n";
  EXPECT_EQ(ecrire(c), texte);
  EXPECT_EQ(lire(texte), c);
  // The array form: every key has a default, so any shorter array reads.
  EXPECT_EQ(lire(R"([{"genre": "arrondi", "rayon": 12}])"), arrondi(12));
  EXPECT_EQ(lire(R"([])"), Cadre{});
  // Name values read from their one-key object form; the order of the sides is kept.
  EXPECT_EQ(lire(R"({"bord": {"cotes": ["bas", {"haut": null}], "genre": "dechire", "profondeur": 10, "pas": 8, "graine": 0}})"),
            dechire({Cote::bas, Cote::haut}));
}

TEST(CadreJson, Refus) {
  // Each message names the fault and the line and column where reading stopped. A straight edge
  // takes no elements in its array form, and the shadow offset must be exactly two values that fit
  // an i32.
  const std::pair<const char*, const char*> cas[] = {
      {R"({"marge": 1, "marge": 2})", "duplicate field `marge` at line 1 column 20"},
      {R"({"cadre": 1})", "unknown field `cadre`, expected one of `bord`, `bordure`, `ombre`, `marge`, `fond` at line 1 column 8"},
      {R"({"bord": {"genre": "arrondi"}})", "missing field `rayon` at line 1 column 29"},
      {R"({"bord": ["droit", 5]})", "invalid length 1, expected 0 elements in sequence at line 1 column 21"},
      {R"({"bord": {"genre": 1, "rayon": 3}})", "invalid type: integer `1`, expected variant identifier at line 1 column 20"},
      {R"({"bord": ["arrondi"]})", "invalid length 0, expected struct variant Bord::Arrondi with 1 element at line 1 column 20"},
      {R"({"bordure": {"couleur": "#000000", "epaisseur": 1, "relief": "plat"}})",
       "unknown variant `plat`, expected `saillant` or `creux` at line 1 column 67"},
      {R"({"bordure": {"couleur": "#000000", "epaisseur": 1, "relief": 1}})",
       "invalid type: integer `1`, expected enum Relief at line 1 column 62"},
      {R"({"ombre": {"couleur": "#000000", "flou": 1, "decalage": [1]}})",
       "invalid length 1, expected an array of length 2 at line 1 column 59"},
      {R"({"ombre": {"couleur": "#000000", "flou": 1, "decalage": [1, -2147483649]}})",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 71"},
      {R"({"ombre": {"couleur": "#000000", "flou": 1}})", "missing field `decalage` at line 1 column 43"},
  };
  for (const auto& [texte, message] : cas) {
    const auto c = lire(texte);
    ASSERT_FALSE(c) << texte;
    EXPECT_EQ(c.error(), message) << texte;
  }
  // The array form of a straight edge with no payload reads as the default frame.
  const auto droit = lire(R"({"bord": ["droit"]})");
  ASSERT_TRUE(droit);
  EXPECT_EQ(*droit, Cadre{});
}
