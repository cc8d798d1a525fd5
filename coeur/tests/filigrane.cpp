/*
 * Exercises the watermark settings from validation through to JSON. valider_filigrane checks
 * limits in a fixed order and reports only the first failure as a Filigrane error. A valid
 * watermark comes back as a FiligraneVerifie that holds the text layout, the logo decoded once and
 * the unit measures, or none of these when the text is blank. The logo readers refuse by byte
 * size, pixel size and base64 form, and texte_blanc follows Unicode White_Space. The JSON writer
 * and reader round-trip a Filigrane, and refusals are compared by message alone.
 */
#include "filigrane.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

#include <sys/mman.h>

#include <gtest/gtest.h>

#include "png_de_test.hpp"

namespace coeur {
// Failures print the byte count of a logo, never its bytes.
void PrintTo(const Logo& logo, std::ostream* os) { *os << deboguer_logo(logo); }
// These overloads let gtest print a failing Logo or Erreur through their debug forms rather than
// as raw bytes.
void PrintTo(const Erreur& e, std::ostream* os) { *os << deboguer_erreur(e); }
}  // namespace coeur

namespace {

using namespace coeur;

// The "de base" case shows this watermark is accepted as it is, so each case below changes only
// what it tests and the message names that one limit.
Filigrane filigrane_de_base() {
  return Filigrane{
      .texte = "Kestrani",
      .graisse = Graisse::grasse,
      .couleur = Couleur{255, 255, 255, 255},
      .lisere = Couleur{17, 17, 17, 255},
      .logo = std::nullopt,
      .opacite = 70,
      .hauteur = Hauteur::Relative{4},
      .angle = 0,
      .disposition = Disposition::Ancre{Ancre::bas_droite, 2},
  };
}

// Returns an empty string on success, which is how the case tables spell "accepted"; on failure it
// also asserts that the error is of the Filigrane variant before handing back its text.
std::string message_de(const Resultat<FiligraneVerifie>& r) {
  if (r) return "";
  EXPECT_EQ(r.error().variante, Erreur::Variante::Filigrane);
  return r.error().texte;
}

// Repeats whole code units, so repeter("é", 300) gives 600 bytes but 300 characters, and that case
// passing shows the text limit counts characters, not bytes.
std::string repeter(std::string_view motif, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += motif;
  return s;
}

// ------------------------------------------------------------------ valider_filigrane

TEST(ValiderFiligrane, ChaqueLimiteDansSonOrdre) {
  // Non-finite values must fail the range checks rather than slip past comparisons, and their
  // messages print them as "inf", "-inf" and "NaN".
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Cas {
    const char* nom;
    std::function<void(Filigrane&)> modifier;
    std::string attendu;  // empty: accepted
  };
  // Bounds shown: opacity 1 to 100, fixed height 4 to 2000 pixels (2000.5 refused), relative
  // height 1 to 50 %, angle -90 to 90, margin 0 to 25 %, gap 0 to 50 %, 300 characters, 5 lines.
  // "301 espaces" and "six lignes vides" are refused although blank, so the count and line checks
  // run before blank text is let through; five newlines make six lines.
  const Cas cas[] = {
      {"de base", [](Filigrane&) {}, ""},
      {"opacité 0", [](Filigrane& f) { f.opacite = 0; }, "opacité de 0 % : entre 1 et 100 %"},
      {"opacité 101", [](Filigrane& f) { f.opacite = 101; }, "opacité de 101 % : entre 1 et 100 %"},
      {"opacité 100 et 1", [](Filigrane& f) { f.opacite = 100; }, ""},
      {"opacité 1", [](Filigrane& f) { f.opacite = 1; }, ""},
      {"hauteur 3 px", [](Filigrane& f) { f.hauteur = Hauteur::Fixe{3}; },
       "hauteur de 3 pixels : entre 4 et 2000 pixels"},
      {"hauteur 2000.5 px", [](Filigrane& f) { f.hauteur = Hauteur::Fixe{2000.5f}; },
       "hauteur de 2000.5 pixels : entre 4 et 2000 pixels"},
      {"hauteur 2000 px", [](Filigrane& f) { f.hauteur = Hauteur::Fixe{2000}; }, ""},
      {"hauteur 4.5 px", [](Filigrane& f) { f.hauteur = Hauteur::Fixe{4.5f}; }, ""},
      {"hauteur 4 px", [](Filigrane& f) { f.hauteur = Hauteur::Fixe{4}; }, ""},
      {"hauteur 0.5 %", [](Filigrane& f) { f.hauteur = Hauteur::Relative{0.5f}; },
       "hauteur de 0.5 % : entre 1 et 50 %"},
      {"hauteur NaN %", [](Filigrane& f) { f.hauteur = Hauteur::Relative{nan}; },
       "hauteur de NaN % : entre 1 et 50 %"},
      {"hauteur 50 %", [](Filigrane& f) { f.hauteur = Hauteur::Relative{50}; }, ""},
      {"angle 120", [](Filigrane& f) { f.angle = 120; }, "angle de 120° : entre -90 et 90°"},
      {"angle -inf", [](Filigrane& f) { f.angle = -inf; }, "angle de -inf° : entre -90 et 90°"},
      {"angle inf", [](Filigrane& f) { f.angle = inf; }, "angle de inf° : entre -90 et 90°"},
      {"angle -90", [](Filigrane& f) { f.angle = -90; }, ""},
      {"angle 90", [](Filigrane& f) { f.angle = 90; }, ""},
      {"marge 25.5", [](Filigrane& f) { f.disposition = Disposition::Ancre{Ancre::haut, 25.5f}; },
       "marge de 25.5 % : entre 0 et 25 %"},
      {"marge -1", [](Filigrane& f) { f.disposition = Disposition::Ancre{Ancre::haut, -1}; },
       "marge de -1 % : entre 0 et 25 %"},
      {"écart 50.25", [](Filigrane& f) { f.disposition = Disposition::Mosaique{50.25f}; },
       "écart de 50.25 % : entre 0 et 50 %"},
      // The margin's range is not the gap's: 40 is a fine gap.
      {"écart 40", [](Filigrane& f) { f.disposition = Disposition::Mosaique{40}; }, ""},
      {"écart 0", [](Filigrane& f) { f.disposition = Disposition::Mosaique{0}; }, ""},
      {"300 caractères", [](Filigrane& f) { f.texte = repeter("a", 300); }, ""},
      {"300 caractères de deux octets", [](Filigrane& f) { f.texte = repeter("é", 300); }, ""},
      {"301 caractères", [](Filigrane& f) { f.texte = repeter("a", 301); },
       "texte de 301 caractères : 300 au plus"},
      {"301 espaces", [](Filigrane& f) { f.texte = repeter(" ", 301); },
       "texte de 301 caractères : 300 au plus"},
      {"cinq lignes", [](Filigrane& f) { f.texte = "a\nb\nc\nd\ne"; }, ""},
      {"six lignes vides", [](Filigrane& f) { f.texte = "\n\n\n\n\n"; },
       "texte de 6 lignes : 5 au plus"},
      {"tabulation",
       [](Filigrane& f) { f.texte = "a\tb"; },
       "texte : le caractère de contrôle U+0009 n'a pas de dessin ; les lignes se séparent par « "
       "\\n »"},
      {"caractère absent d'Inter", [](Filigrane& f) { f.texte = "a\u05D0"; },
       "texte : le caractère « \u05D0 » (U+05D0) n'existe pas dans la police de l'outil, Inter : "
       "il ne serait pas dessiné"},
      // Blank texts are neither shaped nor drawn: a lone tab or an ideographic space passes.
      {"tabulation seule", [](Filigrane& f) { f.texte = "\t"; }, ""},
      {"espace idéographique seule", [](Filigrane& f) { f.texte = "\u3000 \u00A0"; }, ""},
      {"seules les premières erreurs comptent",
       [](Filigrane& f) {
         // Opacity and angle are both out of range, and only the opacity message comes back.
         f.opacite = 0;
         f.angle = 200;
       },
       "opacité de 0 % : entre 1 et 100 %"},
      {"la hauteur avant l'angle",
       [](Filigrane& f) {
         // Height, angle and text length are all wrong at once; the height is reported, so it is
         // checked before both the angle and the text.
         f.hauteur = Hauteur::Fixe{1};
         f.angle = 200;
         f.texte = repeter("a", 400);
       },
       "hauteur de 1 pixels : entre 4 et 2000 pixels"},
      {"la disposition avant le texte",
       [](Filigrane& f) {
         // An out-of-range gap together with a 400-character text gives the gap message: the
         // placement is checked before the text.
         f.disposition = Disposition::Mosaique{51};
         f.texte = repeter("a", 400);
       },
       "écart de 51 % : entre 0 et 50 %"},
      {"le nombre de caractères avant les lignes",
       [](Filigrane& f) { f.texte = repeter("\n", 400); }, "texte de 400 caractères : 300 au plus"},
      {"les lignes avant le façonnage", [](Filigrane& f) { f.texte = "\t\n\n\n\n\nx"; },
       "texte de 6 lignes : 5 au plus"},
  };
  // Each case starts from a fresh base watermark, and the trace names the case in any failure.
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    Filigrane f = filigrane_de_base();
    c.modifier(f);
    EXPECT_EQ(message_de(valider_filigrane(f)), c.attendu);
  }
}

// Empty text, spaces, and a mix of no-break space, newline and em space all validate without a
// layout or logo image and with zero unit width and height, and the verified value still holds the
// watermark unchanged.
TEST(ValiderFiligrane, TexteVideOuBlancSansMiseEnPage) {
  for (const char* texte : {"", "   ", "\u00A0\n \u2003"}) {
    SCOPED_TRACE(texte);
    Filigrane f = filigrane_de_base();
    f.texte = texte;
    EXPECT_TRUE(filigrane_sans_dessin(f));
    auto v = valider_filigrane(f);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->mise_en_page());
    EXPECT_FALSE(v->image_du_logo());
    EXPECT_EQ(v->largeur_unitaire(), 0);
    EXPECT_EQ(v->hauteur_unitaire(), 0);
    EXPECT_EQ(v->filigrane(), f);
  }
}

// The text keeps its leading and trailing spaces and its newline, which gives two lines.
TEST(ValiderFiligrane, MesuresAUnPixelParEm) {
  Filigrane f = filigrane_de_base();
  f.texte = "Ab\n c ";  // kept whole: neither trimmed nor split
  auto v = valider_filigrane(f);
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->mise_en_page());
  EXPECT_EQ(v->mise_en_page()->lignes, 2u);
  EXPECT_EQ(v->mise_en_page()->graisse, Graisse::grasse);
  // The unit height is the line count times 1.2099609375, and the unit width is the layout's width
  // divided by 2048.
  EXPECT_EQ(v->hauteur_unitaire(), 2 * 1.2099609375f);
  EXPECT_EQ(v->largeur_unitaire(), v->mise_en_page()->largeur / 2048);
  EXPECT_GT(v->largeur_unitaire(), 0);
  EXPECT_FALSE(filigrane_sans_dessin(f));
}

// With empty text but a logo, the watermark still draws something, and validation decodes the PNG
// into an RGBA image.
TEST(ValiderFiligrane, LogoDecodeUneFois) {
  Filigrane f = filigrane_de_base();
  f.texte.clear();
  f.logo = Logo(png_de_test::png_noir(3, 2));
  EXPECT_FALSE(filigrane_sans_dessin(f));
  auto v = valider_filigrane(f);
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->mise_en_page());
  ASSERT_TRUE(v->image_du_logo());
  EXPECT_EQ(v->image_du_logo()->largeur, 3u);
  EXPECT_EQ(v->image_du_logo()->hauteur, 2u);
  for (std::size_t i = 0; i < v->image_du_logo()->pixels.size(); ++i) {
    // A black opaque PNG of 3 × 2 decodes to four bytes per pixel, with only every fourth byte,
    // the alpha, set to 255.
    EXPECT_EQ(v->image_du_logo()->pixels[i], i % 4 == 3 ? 255 : 0) << i;
  }
  // A logo that does not decode refuses the watermark with the logo's own error.
  f.logo = Logo(std::vector<std::uint8_t>{1, 2, 3});
  // The error keeps its chain of prefixes, logo then image then the PNG decoder's reason.
  EXPECT_TRUE(message_de(valider_filigrane(f)).starts_with("logo : image : PNG illisible : "));
}

// ------------------------------------------------------------------ the logo

TEST(DecoderLogo, LimitesDeTailleEtDeDimensions) {
  using png_de_test::png_noir;
  struct Cas {
    const char* nom;
    std::vector<std::uint8_t> octets;
    std::string attendu;  // empty: decoded
  };
  // A header announcing 100000 × 100000 pixels over a few bytes of data: refused from the
  // header, before the decoder could try to allocate 40 GB.
  std::vector<std::uint8_t> immense = png_de_test::signature_et_entete(100000, 100000, 8, 6);
  png_de_test::ajouter_chunk(immense, "IDAT", png_de_test::comprimer({0, 0, 0, 0, 0}, 6));
  png_de_test::ajouter_chunk(immense, "IEND", {});
  // The byte limit is 4 Mio, that is 4194304 bytes; the third argument of png_noir sets the file's
  // size. Sizes show in whole Kio rounded down: 4194305 bytes are 4096 Kio, and 9437183 bytes are
  // 9215 Kio. Each side is checked on its own against 4096 pixels.
  const Cas cas[] = {
      {"exactement 4 Mio", png_noir(8, 8, 4194304), ""},
      {"un octet de trop", png_noir(8, 8, 4194305), "logo de 4096 Kio : il en faut 4096 au plus"},
      {"9 Mio moins un octet", png_noir(8, 8, 9 * 1048576 - 1),
       "logo de 9215 Kio : il en faut 4096 au plus"},
      {"4096 × 4096", png_noir(4096, 4096), ""},
      {"4097 × 10", png_noir(4097, 10), "logo de 4097 × 10 pixels : 4096 au plus de chaque côté"},
      {"10 × 4097", png_noir(10, 4097), "logo de 10 × 4097 pixels : 4096 au plus de chaque côté"},
      {"annoncé immense", immense,
       "logo de 100000 × 100000 pixels : 4096 au plus de chaque côté"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    auto r = decoder_logo(c.octets);
    // An empty expected message means the bytes must decode; otherwise the error must match
    // exactly, variant and text.
    if (c.attendu.empty()) {
      EXPECT_TRUE(r) << afficher_erreur(r.error());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), Erreur::filigrane(c.attendu));
    }
  }
}

TEST(DecoderLogo, PngIllisible) {
  // An announced size is only trusted from a sound header: a bad CRC goes to the decoder.
  std::vector<std::uint8_t> crc_faux = png_de_test::png_noir(5000, 1);
  // Byte 29 is the first byte of the IHDR chunk's CRC (8 signature bytes, 4 length, 4 type, 13
  // data). The header's 5000 × 1 is therefore not believed, and no size error is given.
  crc_faux[29] ^= 1;
  // Empty input, a GIF signature and a corrupt header must all fail with the same unreadable-PNG
  // prefix.
  const std::vector<std::uint8_t> cas[] = {{}, {'G', 'I', 'F', '8', '9', 'a'}, crc_faux};
  for (const auto& octets : cas) {
    auto r = decoder_logo(octets);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variante, Erreur::Variante::Filigrane);
    EXPECT_TRUE(r.error().texte.starts_with("logo : image : PNG illisible : ")) << r.error().texte;
  }
}

// logo_depuis_png keeps the exact bytes it was given and applies the same pixel limits as
// decoder_logo; its debug and formatted forms give only the byte count.
TEST(Logo, DepuisPngGardeLesOctets) {
  const std::vector<std::uint8_t> octets = png_de_test::png_noir(2, 2, 300);
  auto logo = logo_depuis_png(octets);
  ASSERT_TRUE(logo);
  EXPECT_TRUE(std::ranges::equal(logo->octets(), octets));
  EXPECT_EQ(deboguer_logo(*logo), "Logo(300 octets)");
  EXPECT_EQ(fmt::format("{}", *logo), "Logo(300 octets)");

  auto refuse = logo_depuis_png(png_de_test::png_noir(4097, 1));
  ASSERT_FALSE(refuse);
  EXPECT_EQ(refuse.error(),
            Erreur::filigrane("logo de 4097 × 1 pixels : 4096 au plus de chaque côté"));
}

TEST(Logo, UrlDeDonnees) {
  const std::string prefixe_refuse =
      "un logo s'écrit « data:image/png;base64,… », un PNG en base64";
  struct Cas {
    std::string texte;
    std::string attendu;  // empty: read
    std::vector<std::uint8_t> octets;
  };
  // Only the exact lowercase prefix is taken, and an empty payload reads as zero bytes. "TQ=" has
  // 3 characters, not a multiple of four. In "TR==", T (19) and R (17) give 010011 010001: one
  // byte 01001101, with 0001 left over, which is not zero.
  const Cas cas[] = {
      {"data:image/png;base64,", "", {}},
      {"data:image/png;base64,TWFu", "", {'M', 'a', 'n'}},
      {"DATA:IMAGE/PNG;BASE64,TWFu", prefixe_refuse, {}},
      {"TWFu", prefixe_refuse, {}},
      {"data:image/png;base64", prefixe_refuse, {}},
      {"", prefixe_refuse, {}},
      {"data:image/jpeg;base64,TWFu", prefixe_refuse, {}},
      {"data:image/png;base64,TQ=", "logo : 3 caractères : le base64 en compte un multiple de quatre",
       {}},
      {"data:image/png;base64,TR==", "logo : bits de reste non nuls avant le bourrage", {}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.texte);
    auto r = logo_depuis_url_de_donnees(c.texte);
    if (c.attendu.empty()) {
      // On success the logo's bytes must equal the expected ones; a failure prints the error
      // string the reader gave.
      ASSERT_TRUE(r) << r.error();
      EXPECT_TRUE(std::ranges::equal(r->octets(), c.octets));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.attendu);
    }
  }
  // A zero-byte logo reads, and the check then refuses it as an unreadable PNG.
  Filigrane f = filigrane_de_base();
  // Reading the URL does not decode the PNG, so the empty logo only fails once valider_filigrane
  // decodes it.
  f.logo = *logo_depuis_url_de_donnees("data:image/png;base64,");
  EXPECT_TRUE(message_de(valider_filigrane(f)).starts_with("logo : image : PNG illisible : "));
}

TEST(Ancre, ColonneEtLigne) {
  // The nine anchors give column and row in a 3 × 3 grid, in reading order from top left;
  // NOMS_D_ANCRE, indexed by the enum's value, names the anchor in a failure.
  const std::pair<Ancre, std::pair<int, int>> cas[] = {
      {Ancre::haut_gauche, {0, 0}}, {Ancre::haut, {1, 0}},   {Ancre::haut_droite, {2, 0}},
      {Ancre::gauche, {0, 1}},      {Ancre::centre, {1, 1}}, {Ancre::droite, {2, 1}},
      {Ancre::bas_gauche, {0, 2}},  {Ancre::bas, {1, 2}},    {Ancre::bas_droite, {2, 2}},
  };
  for (const auto& [ancre, attendu] : cas) {
    const auto [colonne, ligne] = colonne_et_ligne_d_ancre(ancre);
    EXPECT_EQ(colonne, attendu.first) << NOMS_D_ANCRE[static_cast<int>(ancre)];
    EXPECT_EQ(ligne, attendu.second) << NOMS_D_ANCRE[static_cast<int>(ancre)];
  }
}

TEST(Filigrane, ErreursDuDessin) {
  // Errors raised while drawing are Filigrane errors, so their messages begin with "filigrane : ".
  EXPECT_EQ(afficher_erreur(erreur_texte_du_filigrane("x")), "filigrane : texte : x");
  EXPECT_EQ(afficher_erreur(erreur_logo_reduit_a_rien()), "filigrane : logo réduit à rien");
}

TEST(Filigrane, TexteBlancAuSensUnicode) {
  // White_Space, not the locale's isspace: U+0085, U+00A0, U+2028 and U+3000 are blank,
  // U+200B (a format character) and U+FEFF are not.
  EXPECT_TRUE(texte_blanc(""));
  // These are the White_Space characters, from the ASCII controls through NEL, NBSP, the Ogham
  // space mark, the En quad to hair space range, the line and paragraph separators, narrow NBSP,
  // the medium mathematical space and the ideographic space.
  EXPECT_TRUE(
      texte_blanc(" \t\r\n\v\f\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000"));
  EXPECT_FALSE(texte_blanc("\u200B"));
  EXPECT_FALSE(texte_blanc("\uFEFF"));
  EXPECT_FALSE(texte_blanc("  a  "));
  EXPECT_FALSE(texte_blanc("\xff"));  // ill-formed UTF-8 is something, not white space
}

TEST(Filigrane, TexteDePlusDeDeuxGioPasPrisPourBlanc) {
  // Zero bytes past 2^31 and 2^32: only the first byte is looked at, and it is not white space.
  // A 32-bit length would wrap to a negative or zero one and call the text blank.
  const std::size_t taille = (std::size_t{1} << 32) + 1;
  // An anonymous mapping reads as zero bytes, and MAP_NORESERVE asks for no swap backing for its 4
  // Gio plus one byte; nothing is written, so no real memory is needed.
  void* zone = mmap(nullptr, taille, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(zone, MAP_FAILED);
  const auto* octets = static_cast<const char*>(zone);
  // A 32-bit length would make these three sizes negative, zero and one byte.
  EXPECT_FALSE(texte_blanc(std::string_view(octets, std::size_t{1} << 31)));
  EXPECT_FALSE(texte_blanc(std::string_view(octets, std::size_t{1} << 32)));
  EXPECT_FALSE(texte_blanc(std::string_view(octets, taille)));
  // The whole mapping is released with the same size it was created with.
  munmap(zone, taille);
}

// ------------------------------------------------------------------ JSON forms

std::string ecrire(const Filigrane& f) {
  // The writer puts two spaces per level, one key per line and a final newline, as the exact
  // strings below require.
  return ecrire_texte_json([&](EcrivainJson& w) { ecrire_json(w, f); });
}

ResultatJson<Filigrane> lire(std::string_view texte) {
  Filigrane f;
  auto s = lire_texte_json(texte, [&](EntreeJson& e) { return lire_json(e, f); });
  // A failed read gives back the reader's error; success gives back the watermark filled by
  // lire_json.
  if (!s) return tl::unexpected(s.error());
  return f;
}

// The message of a refused text, without its position.
std::string refus(std::string_view texte) {
  auto r = lire(texte);
  // "(lu)" can never match an expected refusal message, so a text that reads by mistake fails the
  // comparison with a readable value.
  if (r) return "(lu)";
  return r.error().message;
}

// Empty text and absent outline and logo are left out, which leaves six keys. An opaque colour is
// written with six hex digits, and floats always carry a decimal part ("4.0", "0.0").
TEST(FiligraneJson, SixClesAuMinimum) {
  Filigrane f = filigrane_de_base();
  f.texte.clear();
  f.lisere.reset();
  EXPECT_EQ(ecrire(f),
            "{\n"
            "  \"graisse\": \"grasse\",\n"
            "  \"couleur\": \"#ffffff\",\n"
            "  \"opacite\": 70,\n"
            "  \"hauteur\": {\n"
            "    \"type\": \"relative\",\n"
            "    \"pourcent\": 4.0\n"
            "  },\n"
            "  \"angle\": 0.0,\n"
            "  \"disposition\": {\n"
            "    \"type\": \"ancre\",\n"
            "    \"ancre\": \"bas_droite\",\n"
            "    \"marge\": 2.0\n"
            "  }\n"
            "}\n");
}

TEST(FiligraneJson, ToutesLesClesEtRetour) {
  Filigrane f{
      .texte = "A\n\"b\"",
      .graisse = Graisse::normale,
      .couleur = Couleur{1, 2, 3, 4},
      .lisere = Couleur{0, 0, 0, 255},
      .logo = Logo({'M', 'a', 'n', 0}),
      .opacite = 100,
      .hauteur = Hauteur::Fixe{12.5f},
      .angle = -30,
      .disposition = Disposition::Mosaique{0.1f},
  };
  // An alpha of 4 makes the colour eight digits. The logo bytes "Man" plus a zero byte give
  // "TWFuAA==", and the text escapes its newline and quotes.
  const std::string texte = ecrire(f);
  EXPECT_EQ(texte,
            "{\n"
            "  \"texte\": \"A\\n\\\"b\\\"\",\n"
            "  \"graisse\": \"normale\",\n"
            "  \"couleur\": \"#01020304\",\n"
            "  \"lisere\": \"#000000\",\n"
            "  \"logo\": \"data:image/png;base64,TWFuAA==\",\n"
            "  \"opacite\": 100,\n"
            "  \"hauteur\": {\n"
            "    \"type\": \"fixe\",\n"
            "    \"pixels\": 12.5\n"
            "  },\n"
            "  \"angle\": -30.0,\n"
            "  \"disposition\": {\n"
            "    \"type\": \"mosaique\",\n"
            "    \"ecart\": 0.1\n"
            "  }\n"
            "}\n");
  auto relu = lire(texte);
  ASSERT_TRUE(relu) << relu.error().texte();
  // Reading back the written text must give a watermark equal to the one written, every field
  // included.
  EXPECT_EQ(*relu, f);
}

TEST(FiligraneJson, LogoReluOctetPourOctet) {
  std::vector<std::uint8_t> octets(70000);
  for (std::size_t i = 0; i < octets.size(); ++i) {
    // Bytes that keep changing across 70000 positions make a dropped, doubled or shifted base64
    // group show up in the comparison.
    octets[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  }
  Filigrane f = filigrane_de_base();
  f.logo = Logo(octets);
  auto relu = lire(ecrire(f));
  ASSERT_TRUE(relu);
  ASSERT_TRUE(relu->logo);
  EXPECT_TRUE(std::ranges::equal(relu->logo->octets(), octets));
}

// Fixed 20 pixels and a gap of 5 are the values the expected watermark of the Lectures test starts
// from.
constexpr std::string_view FIN_MINIMALE =
    R"("opacite": 70, "hauteur": {"type": "fixe", "pixels": 20}, "angle": 0,)"
    R"( "disposition": {"type": "mosaique", "ecart": 5})";

// A watermark with the six required keys, and `debut` before them.
std::string avec(std::string_view debut) {
  // The doubled braces are fmt's escape for literal braces around the object.
  return fmt::format(R"({{{} "graisse": "grasse", "couleur": "#ffffff", {}}})", debut,
                     FIN_MINIMALE);
}

TEST(FiligraneJson, Lectures) {
  struct Cas {
    std::string texte;
    std::function<void(Filigrane&)> attendu;
  };
  const Cas cas[] = {
      {avec(""), [](Filigrane&) {}},
      {avec(R"("texte": "x",)"), [](Filigrane& f) { f.texte = "x"; }},
      {avec(R"("lisere": null, "logo": null,)"), [](Filigrane&) {}},
      {avec(R"("lisere": "#123456",)"),
       [](Filigrane& f) { f.lisere = Couleur{0x12, 0x34, 0x56, 255}; }},
      // Keys in any order, tags after their fields, name values as one-key objects; an
      // opacity of 0 reads (the check refuses it later).
      {R"({"opacite": 0, "graisse": {"normale": null}, "couleur": "#ffffff", "angle": 3,)"
       R"( "hauteur": {"pourcent": 7, "type": "relative"},)"
       R"( "disposition": {"marge": 1, "ancre": {"centre": null}, "type": "ancre"}})",
       [](Filigrane& f) {
         // An opacity of 0 reads here even though validation would refuse it; reading checks only
         // types.
         f.opacite = 0;
         f.graisse = Graisse::normale;
         f.angle = 3;
         f.hauteur = Hauteur::Relative{7};
         f.disposition = Disposition::Ancre{Ancre::centre, 1};
       }},
      // Held members accept an empty object as a name value's value.
      {avec("").replace(avec("").find(R"({"type": "mosaique")"), 32,
                        R"({"ancre": {"gauche": {}}, "marge": 0, "type": "ancre"})"),
       [](Filigrane& f) { f.disposition = Disposition::Ancre{Ancre::gauche, 0}; }},
      // Array forms of the record and of its unions.
      {R"(["", "grasse", "#ffffff", null, null, 70, ["fixe", 20], 0, ["ancre", "haut", 2.5]])",
       [](Filigrane& f) { f.disposition = Disposition::Ancre{Ancre::haut, 2.5f}; }},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.texte);
    // Absent optional keys must leave the text empty and the outline and logo empty; the other
    // fields match what avec and FIN_MINIMALE write.
    Filigrane attendu{.texte = {},
                      .graisse = Graisse::grasse,
                      .couleur = Couleur{255, 255, 255, 255},
                      .lisere = std::nullopt,
                      .logo = std::nullopt,
                      .opacite = 70,
                      .hauteur = Hauteur::Fixe{20},
                      .angle = 0,
                      .disposition = Disposition::Mosaique{5}};
    c.attendu(attendu);
    auto r = lire(c.texte);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_EQ(*r, attendu);
  }
}

TEST(FiligraneJson, Refus) {
  const std::string cles =
      "one of `texte`, `graisse`, `couleur`, `lisere`, `logo`, `opacite`, `hauteur`, `angle`, "
      "`disposition`";
  const std::string ancres =
      "one of `haut_gauche`, `haut`, `haut_droite`, `gauche`, `centre`, `droite`, `bas_gauche`, "
      "`bas`, `bas_droite`";
  const std::string prefixe = "un logo s'écrit « data:image/png;base64,… », un PNG en base64";
  // Missing fields are reported as graisse, then couleur, then opacite, whatever other keys are
  // present. Opacity takes only integers from 0 to 255, so 70.0 is refused. Tags are
  // case-sensitive, and each height or placement variant accepts only its own fields.
  const std::pair<std::string, std::string> cas[] = {
      {"{}", "missing field `graisse`"},
      {R"({"angle": 0, "opacite": 1})", "missing field `graisse`"},
      {R"({"graisse": "grasse", "angle": 0})", "missing field `couleur`"},
      {R"({"graisse": "grasse", "couleur": "#000000", "angle": 0})", "missing field `opacite`"},
      {avec(R"("x": 1,)"), "unknown field `x`, expected " + cles},
      {avec(R"("texte": "a", "texte": "b",)"), "duplicate field `texte`"},
      {avec(R"("texte": null,)"), "invalid type: null, expected a string"},
      {R"({"graisse": 1})", "invalid type: integer `1`, expected enum Graisse"},
      {R"({"opacite": 256})", "invalid value: integer `256`, expected u8"},
      {R"({"opacite": 70.0})", "invalid type: floating point `70.0`, expected u8"},
      {R"({"angle": "0"})", "invalid type: string \"0\", expected f32"},
      {R"({"logo": "AAAA"})", prefixe},
      {R"({"logo": "data:image/png;base64,A=BC"})",
       "logo : caractère « = » hors de l'alphabet du base64"},
      {R"({"logo": 5})", "invalid type: integer `5`, expected a string"},
      {R"(["", "grasse"])", "invalid length 2, expected struct Filigrane with 9 elements"},
      {R"(5)", "invalid type: integer `5`, expected struct Filigrane"},
      // Height and placement: tags read straight from the text, names only.
      {R"({"hauteur": 5})", "invalid type: integer `5`, expected internally tagged enum Hauteur"},
      {R"({"hauteur": {"pixels": 5}})", "missing field `type`"},
      {R"({"hauteur": {"type": "Relative"}})",
       "unknown variant `Relative`, expected `relative` or `fixe`"},
      {R"({"hauteur": {"type": 0, "pourcent": 4}})",
       "invalid type: integer `0`, expected variant identifier"},
      {R"({"hauteur": {"type": "fixe", "type": "fixe"}})", "duplicate field `type`"},
      {R"({"hauteur": {"type": "fixe", "pourcent": 4}})",
       "unknown field `pourcent`, expected `pixels`"},
      {R"({"hauteur": {"type": "relative"}})", "missing field `pourcent`"},
      {R"({"hauteur": ["fixe"]})",
       "invalid length 0, expected struct variant Hauteur::Fixe with 1 element"},
      {R"({"hauteur": ["relative"]})",
       "invalid length 0, expected struct variant Hauteur::Relative with 1 element"},
      {R"({"disposition": 1})",
       "invalid type: integer `1`, expected internally tagged enum Disposition"},
      {R"({"disposition": {"type": "ancre", "marge": 2}})", "missing field `ancre`"},
      {R"({"disposition": {"type": "mosaique", "marge": 2}})",
       "unknown field `marge`, expected `ecart`"},
      {R"({"disposition": ["ancre", "haut"]})",
       "invalid length 1, expected struct variant Disposition::Ancre with 2 elements"},
      {R"({"disposition": ["mosaique"]})",
       "invalid length 0, expected struct variant Disposition::Mosaique with 1 element"},
      {R"({"disposition": ["mosaique", 1, 2]})",
       "invalid length 2, expected 1 element in sequence"},
      {R"({"disposition": {"type": "carre"}})",
       "unknown variant `carre`, expected `ancre` or `mosaique`"},
      // The cell is read among the held members of its placement.
      {R"({"disposition": {"type": "ancre", "ancre": "Centre", "marge": 2}})",
       "unknown variant `Centre`, expected " + ancres},
      {R"({"disposition": {"type": "ancre", "ancre": 4, "marge": 2}})",
       "invalid type: integer `4`, expected string or map"},
      {R"({"disposition": {"type": "ancre", "ancre": {}, "marge": 2}})",
       "invalid value: map, expected map with a single key"},
      {R"({"disposition": {"type": "ancre", "ancre": {"haut": null, "bas": null}, "marge": 2}})",
       "invalid value: map, expected map with a single key"},
  };
  for (const auto& [texte, attendu] : cas) {
    SCOPED_TRACE(texte);
    EXPECT_EQ(refus(texte), attendu);
  }
  // Only null stands for the name in a one-key object read straight from the text.
  EXPECT_TRUE(refus(R"({"graisse": {"grasse": {}}})").starts_with("invalid type: map, expected"));
}

}  // namespace
