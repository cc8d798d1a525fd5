// Text with the embedded Inter faces: shaping, outlines and measures.
#include "texte.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "chemin.hpp"
#include "polices.hpp"

using namespace coeur;

namespace {

// Non-finite sizes and positions that the outline cases below expect to give no drawing rather
// than an error.
constexpr float INFINI = std::numeric_limits<float>::infinity();
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();

// Lays the text out and records a test failure with the layout's error text, but still returns an
// empty MiseEnPage so that the calling test carries on to its own checks.
MiseEnPage mise_en_page_de(std::string_view texte, Graisse graisse = Graisse::normale) {
  auto m = mettre_en_page(texte, graisse);
  EXPECT_TRUE(m.has_value()) << texte << " : " << (m ? "" : m.error());
  return m ? *m : MiseEnPage{};
}

// The result is an error or an optional outline, and both must be present; if either is missing,
// the failure is recorded and an empty Chemin is returned.
Chemin chemin_de(const MiseEnPage& m, Point position, float taille) {
  auto c = chemin_du_texte(m, position, taille);
  EXPECT_TRUE(c.has_value()) << c.error();
  EXPECT_TRUE(c.has_value() && c->has_value());
  return c && *c ? **c : Chemin{};
}

// Builds the refusal message for a control character; the code is passed as its hex digits, for
// example "0009" for a tab.
std::string controle(std::string_view code) {
  return "le caractère de contrôle U+" + std::string(code) +
         " n'a pas de dessin ; les lignes se séparent par « \\n »";
}

// Builds the refusal message for a character the embedded face cannot draw; both the character
// itself and its hex code appear in it.
std::string manquant(std::string_view caractere, std::string_view code) {
  return "le caractère « " + std::string(caractere) + " » (U+" + std::string(code) +
         ") n'existe pas dans la police de l'outil, Inter : il ne serait pas dessiné";
}

}  // namespace

// First in the file, so the faces are made here: several threads ask for them at once.
TEST(Texte, PlusieursFilsAuDemarrage) {
  // Mixes an accented Latin capital, a line break, Greek and Cyrillic, so each thread shapes
  // several scripts over two lines.
  const std::string texte = "Étape 1\nΑλφα Жж";
  std::vector<MiseEnPage> mises(8);
  std::vector<Chemin> chemins(8);
  std::vector<std::thread> fils;
  for (std::size_t i = 0; i < mises.size(); ++i)
    fils.emplace_back([&, i] {
      // Odd threads ask for the bold face and even ones for the regular, so two faces are first
      // built concurrently.
      auto m = mettre_en_page(texte, i % 2 ? Graisse::grasse : Graisse::normale);
      // A failed layout leaves this slot default-constructed, which then makes the comparisons
      // below fail.
      if (!m) return;
      mises[i] = *m;
      auto c = chemin_du_texte(*m, {0, 0}, 32);
      if (c && *c) chemins[i] = **c;
    });
  for (auto& f : fils) f.join();
  // Each result from index 2 on must equal the first result of the same weight (index 0 or 1).
  for (std::size_t i = 2; i < mises.size(); ++i) {
    EXPECT_EQ(mises[i], mises[i % 2]);
    EXPECT_EQ(chemins[i], chemins[i % 2]);
  }
  // Rules out a pass where every thread produced the same empty outline, and shows the two weights
  // really differ.
  EXPECT_FALSE(chemins[0].est_vide());
  EXPECT_NE(chemins[0], chemins[1]);
}

TEST(PoliceDeathTest, OctetsIllisiblesArretentLeProgramme) {
  // 4096 bytes that cannot be a font, plus an empty input below: both must abort with the same
  // message.
  static const std::vector<std::uint8_t> pas_une_police(4096, 0x5A);
  EXPECT_DEATH(charger_police(pas_une_police), "police embarquée illisible");
  EXPECT_DEATH(charger_police({}), "police embarquée illisible");
}

TEST(Police, MetriquesDesDeuxFaces) {
  for (const Police* p : {&police_embarquee_reguliere(), &police_embarquee_grasse()}) {
    EXPECT_EQ(p->unites_par_em, 2048.0f);
    EXPECT_EQ(p->ascendante, 1984.0f);
    EXPECT_EQ(p->descendante, -494.0f);
    EXPECT_EQ(p->interligne, 0.0f);
    // The expected 2478 is 1984 − (−494) + 0, ascender minus descender plus line gap.
    EXPECT_EQ(p->hauteur_de_ligne(), 2478.0f);
    ASSERT_GE(p->octets.size(), 4u);
    // TrueType outlines: the file starts with version 1.0.
    EXPECT_EQ(p->octets[0], 0);
    EXPECT_EQ(p->octets[1], 1);
  }
  // Each face refers to the embedded byte arrays themselves, since the data pointers are equal.
  EXPECT_EQ(police_embarquee_reguliere().octets.data(), octets_inter_regulier().data());
  EXPECT_EQ(police_embarquee_grasse().octets.data(), octets_inter_gras().data());
  EXPECT_NE(octets_inter_regulier().data(), octets_inter_gras().data());
  EXPECT_EQ(&police_de(Graisse::grasse), &police_embarquee_grasse());
  EXPECT_EQ(&police_de(Graisse::normale), &police_embarquee_reguliere());
  // Repeated calls return the same object.
  EXPECT_EQ(&police_embarquee_reguliere(), &police_embarquee_reguliere());
}

TEST(MiseEnPage, LignesGlyphesEtLargeur) {
  struct Cas {
    const char* nom;
    std::string texte;
    Graisse graisse;
    std::uint64_t lignes;
    std::size_t glyphes;
    float largeur;
  };
  // Widths are in font units, which is the widest line's advance: "H\nHé" gives max(1522, 1522 +
  // 1194) = 2716. A trailing "\n" still opens a line, and the zero-width joiner gets a glyph of
  // its own with no advance.
  const Cas cas[] = {
      {"vide", "", Graisse::normale, 1, 0, 0},
      {"espace", " ", Graisse::normale, 1, 1, 576},
      {"espace gras", " ", Graisse::grasse, 1, 1, 485},
      {"espace insécable", "\u00A0", Graisse::normale, 1, 1, 576},
      {"saut final", "a\n", Graisse::normale, 2, 1, 1150},
      {"deux sauts seuls", "\n\n", Graisse::normale, 3, 0, 0},
      {"ligne vide au milieu", "a\n\na", Graisse::grasse, 3, 2, 1189},
      {"ligne la plus large", "H\nHé", Graisse::normale, 2, 3, 2716},
      {"crénage", "AV", Graisse::normale, 1, 2, 2686},
      {"grec et cyrillique", "α Ж", Graisse::normale, 1, 3, 1360 + 576 + 1966},
      {"chiffres gras", "1234", Graisse::grasse, 1, 4, 4880},
      {"liant invisible", "a\u200Db", Graisse::normale, 1, 3, 1150 + 1254},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const MiseEnPage m = mise_en_page_de(c.texte, c.graisse);
    EXPECT_EQ(m.lignes, c.lignes);
    EXPECT_EQ(m.glyphes.size(), c.glyphes);
    EXPECT_EQ(m.largeur, c.largeur);
    EXPECT_EQ(m.graisse, c.graisse);
    for (const GlyphePose& g : m.glyphes) {
      // No placed glyph may be glyph 0, and each one's line must lie within the line count.
      EXPECT_NE(g.glyphe, 0u);
      EXPECT_LT(g.ligne, m.lignes);
    }
  }
}

// GlyphePose is read here as {line, glyph, x, y}; "é" starts at 1522, the advance of the H before
// it.
TEST(MiseEnPage, PositionsDesGlyphes) {
  // Each line starts its pen at 0; glyphs are numbered with their line.
  EXPECT_EQ(mise_en_page_de("H\nHé").glyphes,
            (std::vector<GlyphePose>{{0, 161, 0, 0}, {1, 161, 0, 0}, {1, 618, 1522, 0}}));
  // Combining marks: the pen plus the shaper's offsets, the second accent raised.
  EXPECT_EQ(mise_en_page_de("x\u0301\u0301").glyphes,
            (std::vector<GlyphePose>{{0, 993, 0, 0}, {0, 1770, 1118 - 806, 0},
                                     {0, 1770, 1118 - 806, 440}}));
  // A line of spaces only still counts for the width.
  EXPECT_EQ(mise_en_page_de("a\n   ").largeur, 3 * 576.0f);
}

TEST(MiseEnPage, CaracteresRefuses) {
  struct Cas {
    const char* nom;
    std::string texte;
    std::string message;
  };
  // Only the first offending character is reported. A control character is reported before a
  // missing glyph even when it comes later, as in the "contrôle avant glyphe manquant" case. An
  // invalid UTF-8 byte turns into U+FFFD, which the face lacks.
  const Cas cas[] = {
      {"tabulation", "a\tb", controle("0009")},
      {"retour chariot avant saut", "a\r\nb", controle("000D")},
      {"retour chariot seul", "\r", controle("000D")},
      {"nul", std::string("a\0b", 3), controle("0000")},
      {"U+001F", "\x1F", controle("001F")},
      {"suppression", "\x7F", controle("007F")},
      {"U+0085", "\u0085", controle("0085")},
      {"U+009F", "\u009F", controle("009F")},
      {"le premier dans l'ordre", "ok\t\r", controle("0009")},
      {"contrôle avant glyphe manquant", "\u05D0 \x1B", controle("001B")},
      {"hébreu", "\u05D0", manquant("\u05D0", "05D0")},
      {"arabe", "\u0627", manquant("\u0627", "0627")},
      {"idéogramme", "\u4E00", manquant("\u4E00", "4E00")},
      {"emoji sur cinq chiffres", "\U0001F600", manquant("\U0001F600", "1F600")},
      {"sur la deuxième ligne", "ab\nc\u05D0d", manquant("\u05D0", "05D0")},
      {"accent que la police n'a pas", "e\u0591", manquant("\u0591", "0591")},
      {"octet qui n'est pas de l'UTF-8", "a\xFF", manquant("\uFFFD", "FFFD")},
  };
  // Both weights must refuse the same texts with the same messages.
  for (Graisse graisse : {Graisse::normale, Graisse::grasse})
    for (const Cas& c : cas) {
      SCOPED_TRACE(c.nom);
      auto m = mettre_en_page(c.texte, graisse);
      ASSERT_FALSE(m.has_value());
      EXPECT_EQ(m.error(), c.message);
    }
}

TEST(CheminDuTexte, RienADessiner) {
  struct Cas {
    const char* nom;
    std::string texte;
    Point position;
    float taille;
  };
  // Each case succeeds with no outline: the text has no ink, or the size or position is not
  // finite, or the placement overflows float.
  const Cas cas[] = {
      {"vide", "", {0, 0}, 16},
      {"espace", " ", {0, 0}, 16},
      {"espaces sur deux lignes", "  \n \u00A0", {0, 0}, 16},
      {"taille infinie", "H", {0, 0}, INFINI},
      {"taille NaN", "H", {0, 0}, NAN_F},
      {"placé au-delà des flottants", "H", {std::numeric_limits<float>::max(), 0}, 1e36f},
      {"position NaN", "H", {NAN_F, 0}, 16},
      {"position infinie", "H", {0, -INFINI}, 16},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    auto chemin = chemin_du_texte(mise_en_page_de(c.texte), c.position, c.taille);
    ASSERT_TRUE(chemin.has_value()) << chemin.error();
    // The outer result holds a value and the inner optional is empty, which is distinct from an
    // error.
    EXPECT_FALSE(chemin->has_value());
  }
}

// At 2048 pixels per em the scale is 1, so the outline coordinates equal font units offset by the
// position. The position is the top-left corner and y grows downward.
TEST(CheminDuTexte, UnitesDeLaPoliceA2048PixelsParEm) {
  // H is straight-sided: its ink box is 180..1342 wide and 0..1490 above the baseline.
  const Chemin c = chemin_de(mise_en_page_de("H\nH"), {10, 20}, 2048);
  ASSERT_TRUE(c.est_fini());
  const Bornes b = *c.bornes();
  EXPECT_EQ(b.gauche, 10 + 180.0f);
  EXPECT_EQ(b.droite, 10 + 1342.0f);
  // The baseline lies one ascender (1984) below the top, and the H rises 1490 above it.
  EXPECT_EQ(b.haut, 20 + 1984.0f - 1490);
  // The second line's baseline lies a line height plus the ascender below the top.
  EXPECT_EQ(b.bas, 20 + 2478.0f + 1984);

  // Half the size halves every point around the position.
  const Chemin moitie = chemin_de(mise_en_page_de("H\nH"), {10, 20}, 1024);
  // Scaling must keep the same verb sequence and point count and only halve the distances from
  // (10, 20).
  ASSERT_EQ(moitie.verbes(), c.verbes());
  ASSERT_EQ(moitie.points().size(), c.points().size());
  for (std::size_t i = 0; i < c.points().size(); ++i) {
    EXPECT_EQ(moitie.points()[i].x - 10, (c.points()[i].x - 10) / 2);
    EXPECT_EQ(moitie.points()[i].y - 20, (c.points()[i].y - 20) / 2);
  }
}

TEST(CheminDuTexte, QuadratiquesGardeesEtContoursFermes) {
  const Chemin c = chemin_de(mise_en_page_de("o"), {0, 0}, 100);
  const auto& v = c.verbes();
  // TrueType quadratic segments are kept as they are and are not converted to cubics.
  EXPECT_NE(std::find(v.begin(), v.end(), Chemin::Verbe::Quadratique), v.end());
  EXPECT_EQ(std::find(v.begin(), v.end(), Chemin::Verbe::Cubique), v.end());
  // "o" has two contours, each closed before the next starts.
  EXPECT_EQ(std::count(v.begin(), v.end(), Chemin::Verbe::Deplacer), 2);
  EXPECT_EQ(std::count(v.begin(), v.end(), Chemin::Verbe::Fermer), 2);
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.front(), Chemin::Verbe::Deplacer);
  EXPECT_EQ(v.back(), Chemin::Verbe::Fermer);
  // Every contour after the first must start right after the previous one's Fermer.
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i] == Chemin::Verbe::Deplacer) {
      EXPECT_EQ(v[i - 1], Chemin::Verbe::Fermer);
    }
}

TEST(CheminDuTexte, DecalagesDuGlyphe) {
  // Glyph 161 is "H"; its offsets move the whole outline, y upward.
  const auto chemin = [](GlyphePose g) {
    // A hand-built layout with this one glyph, 2 lines and width 0, so glyph offsets and line
    // placement can be tested without shaping.
    return chemin_de({{g}, 2, 0, Graisse::normale}, {0, 0}, 2048);
  };
  const Chemin base = chemin({0, 161, 0, 0});
  const Chemin decale = chemin({0, 161, 50, 100});
  const Chemin deuxieme_ligne = chemin({1, 161, 0, 0});
  ASSERT_EQ(decale.points().size(), base.points().size());
  for (std::size_t i = 0; i < base.points().size(); ++i) {
    EXPECT_EQ(decale.points()[i].x, base.points()[i].x + 50);
    EXPECT_EQ(decale.points()[i].y, base.points()[i].y - 100);
    EXPECT_EQ(deuxieme_ligne.points()[i].y, base.points()[i].y + 2478);
  }
}

TEST(CheminDuTexte, GlyphesAbsents) {
  for (Graisse graisse : {Graisse::normale, Graisse::grasse}) {
    // 2937 is the first index past the face's last glyph (2936 is accepted below). The error names
    // it before the equally absent 5000.
    const MiseEnPage absents{{{0, 161, 0, 0}, {0, 2937, 0, 0}, {0, 5000, 0, 0}}, 1, 0, graisse};
    auto c = chemin_du_texte(absents, {0, 0}, 16);
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error(), "glyphe n° 2937 absent de la police Inter");

    const MiseEnPage dernier{{{0, 2936, 0, 0}}, 1, 0, graisse};
    EXPECT_TRUE(chemin_du_texte(dernier, {0, 0}, 16).has_value());
  }
}

TEST(CheminDuTexte, GraissesDifferentes) {
  const Chemin normal = chemin_de(mise_en_page_de("H"), {0, 0}, 64);
  const Chemin gras = chemin_de(mise_en_page_de("H", Graisse::grasse), {0, 0}, 64);
  EXPECT_NE(normal, gras);
  // At the same size the bold H has a wider ink box.
  EXPECT_GT(gras.bornes()->droite - gras.bornes()->gauche,
            normal.bornes()->droite - normal.bornes()->gauche);
}

TEST(TailleDuTexte, LargeurEtHauteur) {
  struct Cas {
    const char* nom;
    std::string texte;
    Graisse graisse;
    float taille;
    MesureDuTexte attendu;
  };
  // Height is lines × 2478 × size / 2048. For example, the empty text at 10 gives 1 × 2478 × 10 /
  // 2048 = 12.099609375, and the space at 16 is 576 × 16 / 2048 = 4.5 wide.
  const Cas cas[] = {
      {"vide : une ligne", "", Graisse::normale, 10, {0, 12.099609375f}},
      {"espace à 16", " ", Graisse::normale, 16, {4.5f, 19.359375f}},
      {"deux lignes en unités", "a\n", Graisse::normale, 2048, {1150, 4956}},
      {"trois lignes vides", "\n\n", Graisse::grasse, 2048, {0, 3 * 2478}},
      {"gras", "1234", Graisse::grasse, 2048, {4880, 2478}},
      {"un pixel par em", "H", Graisse::normale, 1, {1522.0f / 2048, 1.2099609375f}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // Exact equality holds because every expected value is representable in float.
    EXPECT_EQ(taille_du_texte(mise_en_page_de(c.texte, c.graisse), c.taille), c.attendu);
  }
}
