/*
 * Tests how geometry values are read from and written to JSON, and the check that a rectangle has
 * positive size. Points are two-element arrays of f32, or u32 for `PointPx`. Rectangles and traces
 * accept either an array or an object. Each refusal carries a message with its line and column.
 * Written output is indented by two spaces, and an absent optional field is left out. A further
 * test reads the same values as members of a tagged record through the `*_contenu` readers, whose
 * messages carry no position.
 */
#include "geometrie.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "json_de_test.hpp"

namespace coeur {
namespace {

using json_de_test::ecrire;
using json_de_test::lire;

TEST(Geometrie, PointsLus) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(lire<Point>("[1, 2]"), (Point{1, 2}));
  EXPECT_EQ(lire<Point>("[1.5, -2e3]"), (Point{1.5f, -2000}));
  // 1e39 is beyond the float range, so it is read as infinity rather than refused.
  EXPECT_EQ(lire<Point>("[1e39, 0]"), (Point{inf, 0}));
  // The extra element is reported as trailing characters; column 8 is the `3`.
  EXPECT_EQ(lire<Point>("[1, 2, 3]").error(), "trailing characters at line 1 column 8");
  EXPECT_EQ(lire<Point>("[1]").error(), "invalid length 1, expected an array of length 2 at line 1 column 3");
  EXPECT_EQ(lire<Point>(R"({"x": 1, "y": 2})").error(),
            "invalid type: map, expected an array of length 2 at line 1 column 1");
  EXPECT_EQ(lire<Point>("null").error(), "invalid type: null, expected an array of length 2 at line 1 column 4");
  EXPECT_EQ(lire<Point>("[true, 0]").error(), "invalid type: boolean `true`, expected f32 at line 1 column 5");

  EXPECT_EQ(lire<PointPx>("[0, 4294967295]"), (PointPx{0, 4294967295u}));
  // A negative integer is a value error for u32, while `1.0` below is a type error even though it
  // is integral.
  EXPECT_EQ(lire<PointPx>("[-1, 0]").error(), "invalid value: integer `-1`, expected u32 at line 1 column 3");
  EXPECT_EQ(lire<PointPx>("[1.0, 0]").error(),
            "invalid type: floating point `1.0`, expected u32 at line 1 column 4");
}

TEST(Geometrie, RectanglesLus) {
  const Rect attendu{1, 2, 3, 4};
  EXPECT_EQ(lire<Rect>("[1, 2, 3, 4]"), attendu);
  // Object keys may come in any order; the array form takes x, y, largeur, hauteur.
  EXPECT_EQ(lire<Rect>(R"({"hauteur": 4, "largeur": 3, "y": 2, "x": 1})"), attendu);
  EXPECT_EQ(lire<Rect>("[1, 2, 3]").error(), "invalid length 3, expected struct Rect with 4 elements at line 1 column 9");
  EXPECT_EQ(lire<Rect>("1").error(), "invalid type: integer `1`, expected struct Rect at line 1 column 1");

  EXPECT_EQ(lire<RectPx>(R"({"x": 4294967295, "y": 0, "largeur": 1, "hauteur": 1})"),
            (RectPx{4294967295u, 0, 1, 1}));
  struct Cas {
    const char* x;
    const char* message;
  };
  // Each case replaces x in an otherwise valid object, so the column is 6 plus the length of x:
  // `4294967296` has 10 characters, giving column 16. `1e2` is reported as the float `100.0`.
  const Cas cas[] = {
      {"-1", "invalid value: integer `-1`, expected u32 at line 1 column 8"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 16"},
      {"1.0", "invalid type: floating point `1.0`, expected u32 at line 1 column 9"},
      {"1e2", "invalid type: floating point `100.0`, expected u32 at line 1 column 9"},
      {"\"1\"", "invalid type: string \"1\", expected u32 at line 1 column 9"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(lire<RectPx>(std::string(R"({"x": )") + c.x + R"(, "y": 0, "largeur": 1, "hauteur": 1})")
                  .error(),
              c.message);
  }
  EXPECT_EQ(lire<RectPx>("[0, 0, 1]").error(),
            "invalid length 3, expected struct RectPx with 4 elements at line 1 column 9");
}

TEST(Geometrie, TracesLus) {
  // Six hex digits give alpha 255; eight carry alpha, so `80` gives 128.
  EXPECT_EQ(lire<Trace>(R"({"couleur": "#FF0000", "epaisseur": 3})"), (Trace{{255, 0, 0, 255}, 3}));
  EXPECT_EQ(lire<Trace>(R"(["#ff000080", 0.5])"), (Trace{{255, 0, 0, 128}, 0.5f}));
  // An unknown field is refused rather than skipped.
  EXPECT_EQ(lire<Trace>(R"({"couleur": "#ff0000", "epaisseur": 3, "type": "x"})").error(),
            "unknown field `type`, expected `couleur` or `epaisseur` at line 1 column 45");
  EXPECT_EQ(lire<Trace>(R"({"epaisseur": 3})").error(), "missing field `couleur` at line 1 column 16");
  EXPECT_EQ(lire<Trace>(R"(["#ff0000"])").error(),
            "invalid length 1, expected struct Trace with 2 elements at line 1 column 11");
  EXPECT_EQ(lire<Trace>("null").error(), "invalid type: null, expected struct Trace at line 1 column 4");
  // The optional form reads null as an absent trace, where a plain `Trace` refuses it.
  auto absente = lire<std::optional<Trace>>("null");
  ASSERT_TRUE(absente);
  EXPECT_FALSE(*absente);
}

TEST(Geometrie, Ecriture) {
  // Floats are written with a fractional part (`1.0`), integers without.
  EXPECT_EQ(ecrire(Point{1, 2.5f}), "[\n  1.0,\n  2.5\n]\n");
  EXPECT_EQ(ecrire(PointPx{3, 4}), "[\n  3,\n  4\n]\n");
  EXPECT_EQ(ecrire(Rect{40, 30, 200, 120}),
            "{\n  \"x\": 40.0,\n  \"y\": 30.0,\n  \"largeur\": 200.0,\n  \"hauteur\": 120.0\n}\n");
  EXPECT_EQ(ecrire(RectPx{40, 30, 200, 120}),
            "{\n  \"x\": 40,\n  \"y\": 30,\n  \"largeur\": 200,\n  \"hauteur\": 120\n}\n");
  // NaN is written as null, which cannot be read back as f32, so this trace does not survive a
  // round trip.
  const std::string nan = ecrire(Trace{{0, 0, 0, 255}, std::numeric_limits<float>::quiet_NaN()});
  EXPECT_EQ(nan, "{\n  \"couleur\": \"#000000\",\n  \"epaisseur\": null\n}\n");
  EXPECT_EQ(lire<Trace>(nan).error(), "invalid type: null, expected f32 at line 3 column 19");
  // An absent optional Trace leaves its key out.
  const std::string t = ecrire_texte_json([](EcrivainJson& w) {
    w.ouvrir_objet();
    // Negative zero keeps its sign, and 1e13 is written in exponent form.
    ecrire_champ_point(w, "position", Point{-0.0f, 1e13f});
    ecrire_champ(w, "trace", std::optional<Trace>());
    // An alpha other than 255 makes the colour eight hex digits: 1, 2, 3, 4 gives `#01020304`.
    ecrire_champ(w, "contour", std::optional<Trace>(Trace{{1, 2, 3, 4}, 2}));
    fermer_objet_json(w);
  });
  EXPECT_EQ(t, "{\n  \"position\": [\n    -0.0,\n    1e+13\n  ],\n  \"contour\": {\n    \"couleur\": \"#01020304\",\n    \"epaisseur\": 2.0\n  }\n}\n");
  const std::vector<Point> points{{0, 0}, {1, 1}};
  EXPECT_EQ(lire<std::vector<Point>>(ecrire(points)), points);
}

// Geometry values always stand inside an annotation: read here from the held members of a small
// tagged record, where a point that is too long gets the length message, not trailing characters.
TEST(Geometrie, LusParmiLesMembresRetenus) {
  // The union has a single variant, "forme", selected by the key "type"; the variant index passed
  // to the reader is ignored.
  static constexpr std::string_view NOMS[] = {"forme"};
  static constexpr UnionJson UNION{"Forme", "type", NOMS};
  struct Lue {
    Point p;
    Rect r;
    Trace t;
    Couleur c;
    FormeEtape f = FormeEtape::cercle;
  };
  // Wraps the given members in an object tagged "forme" and fills one `Lue`, returning it or only
  // the error text.
  auto lire_forme = [&](std::string_view membres) -> tl::expected<Lue, std::string> {
    Lue l;
    const std::string texte = std::string(R"({"type": "forme", )") + std::string(membres) + "}";
    auto s = lire_texte_json(texte, [&](EntreeJson& e) {
      return lire_union_etiquetee(e, UNION, [&](EntreeJson& champs, std::size_t) {
        return lire_enregistrement(
            champs, "struct variant Forme::Forme",
            {champ("p", [&](EntreeJson& v) { return lire_point_contenu(v, l.p); }),
             champ("r", [&](EntreeJson& v) { return lire_rect_contenu(v, l.r); }),
             champ("t", [&](EntreeJson& v) { return lire_trace_contenu(v, l.t); }),
             champ("c", [&](EntreeJson& v) { return lire_couleur_contenu(v, l.c); }),
             champ("f", [&](EntreeJson& v) { return lire_forme_etape_contenu(v, l.f); })});
      });
    });
    // Only the message is kept, so the cases below compare text without a line or column.
    if (!s) return tl::unexpected(s.error().message);
    return l;
  };
  auto l = lire_forme(
      R"("p": [1, -2e3], "r": {"hauteur": 4, "largeur": 3, "y": 2, "x": 1}, "t": ["#ff0000", 1e39], )"
      R"("c": "#0000ff80", "f": {"carre": {}})");
  ASSERT_TRUE(l) << l.error();
  EXPECT_EQ(l->p, (Point{1, -2000}));
  EXPECT_EQ(l->r, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(l->t, (Trace{{255, 0, 0, 255}, std::numeric_limits<float>::infinity()}));
  EXPECT_EQ(l->c, (Couleur{0, 0, 255, 128}));
  EXPECT_EQ(l->f, FormeEtape::carre);
  struct Cas {
    const char* p;
    const char* message;
  };
  // Inside a record, a point that is too long gets a length message, "expected 2 elements in
  // sequence", rather than trailing characters.
  const Cas cas[] = {
      {"[1, 2, 3]", "invalid length 3, expected 2 elements in sequence"},
      {"[1]", "invalid length 1, expected an array of length 2"},
      {R"({"x": 1, "y": 2})", "invalid type: map, expected an array of length 2"},
      {"null", "invalid type: null, expected an array of length 2"},
      {R"([1, "2"])", "invalid type: string \"2\", expected f32"},
  };
  for (const auto& c : cas) {
    auto r = lire_forme(std::string(R"("p": )") + c.p);
    ASSERT_FALSE(r) << c.p;
    EXPECT_EQ(r.error(), c.message) << c.p;
  }
}

TEST(Geometrie, RectanglePositif) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // A negative position is accepted; only the size must be positive.
  EXPECT_TRUE(verifier_rect_positif({-20, -20, 10, 10}));
  // Very small and very large finite sizes both pass.
  EXPECT_TRUE(verifier_rect_positif({0, 0, 1e-30f, 3e38f}));
  struct Cas {
    Rect r;
    const char* message;
  };
  // Zero, negative zero, NaN and negative sizes are refused, and so are infinite positions. The
  // message prints them as `0`, `-0`, `NaN` and `inf`.
  const Cas cas[] = {
      {{5, 5, 0, 10}, "zone 0 × 10 en (5, 5) : il lui faut une largeur et une hauteur positives"},
      {{-3, 0.1f, 12.5f, -0.0f},
       "zone 12.5 × -0 en (-3, 0.1) : il lui faut une largeur et une hauteur positives"},
      {{0, 0, nan, 1}, "zone NaN × 1 en (0, 0) : il lui faut une largeur et une hauteur positives"},
      {{inf, 0, 1, 1}, "zone 1 × 1 en (inf, 0) : il lui faut une largeur et une hauteur positives"},
      {{0, -inf, 1, 1}, "zone 1 × 1 en (0, -inf) : il lui faut une largeur et une hauteur positives"},
      {{0, 0, 1, -2}, "zone 1 × -2 en (0, 0) : il lui faut une largeur et une hauteur positives"},
  };
  for (const auto& c : cas) {
    auto r = verifier_rect_positif(c.r);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
}

}  // namespace
}  // namespace coeur
