#include "image.hpp"
#include "motif.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using namespace coeur;

namespace {

using Octets = std::vector<std::uint8_t>;

// One SplitMix64 step: a cheap, repeatable stream of pseudo-random values.
std::uint64_t melanger(std::uint64_t x) { return coeur::melanger_64(x + 0x9e3779b97f4a7c15ull); }

// ---- PNG files made with libpng, in any colour type and depth --------------------------------

struct Modele {
  std::uint32_t largeur = 1;
  std::uint32_t hauteur = 1;
  int type = PNG_COLOR_TYPE_RGB_ALPHA;
  int profondeur = 8;
  bool entrelace = false;
  std::vector<png_color> palette;
  std::vector<png_byte> alphas_palette;            // tRNS of a palette image
  std::optional<png_color_16> couleur_transparente;  // tRNS of a grey or RGB image
};

int canaux(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY: case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
  }
}

void ajouter_octets(png_structp png, png_bytep d, std::size_t n) {
  auto* o = static_cast<Octets*>(png_get_io_ptr(png));
  o->insert(o->end(), d, d + n);
}
void sans_vidage(png_structp) {}

// Plain frame around setjmp: the caller owns every object.
void ecrire_modele(const Modele* m, png_bytepp lignes, Octets* sortie) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, sortie, ajouter_octets, sans_vidage);
  png_set_IHDR(png, info, m->largeur, m->hauteur, m->profondeur, m->type,
               m->entrelace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!m->palette.empty()) {
    png_set_PLTE(png, info, m->palette.data(), static_cast<int>(m->palette.size()));
  }
  if (!m->alphas_palette.empty()) {
    png_set_tRNS(png, info, m->alphas_palette.data(), static_cast<int>(m->alphas_palette.size()),
                 nullptr);
  }
  if (m->couleur_transparente) {
    png_color_16 c = *m->couleur_transparente;
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  png_write_info(png, info);
  png_write_image(png, lignes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
}

// Samples (one value per channel per pixel, at the file's depth) packed into rows and written.
Octets fabriquer(const Modele& m, const std::vector<std::uint16_t>& echantillons) {
  const int n = canaux(m.type);
  const std::size_t octets_ligne = (std::size_t{m.largeur} * n * m.profondeur + 7) / 8;
  std::vector<Octets> rangees(m.hauteur, Octets(octets_ligne, 0));
  for (std::uint32_t y = 0; y < m.hauteur; ++y) {
    for (std::size_t i = 0; i < std::size_t{m.largeur} * n; ++i) {
      const std::uint16_t v = echantillons[y * m.largeur * n + i];
      Octets& r = rangees[y];
      if (m.profondeur == 16) {
        r[2 * i] = static_cast<std::uint8_t>(v >> 8);
        r[2 * i + 1] = static_cast<std::uint8_t>(v);
      } else if (m.profondeur == 8) {
        r[i] = static_cast<std::uint8_t>(v);
      } else {
        const std::size_t bit = i * m.profondeur;
        r[bit / 8] |= static_cast<std::uint8_t>(v << (8 - m.profondeur - bit % 8));
      }
    }
  }
  std::vector<png_bytep> lignes;
  for (auto& r : rangees) lignes.push_back(r.data());
  Octets sortie;
  ecrire_modele(&m, lignes.data(), &sortie);
  return sortie;
}

// The RGBA bytes a decoder must give for those samples.
Octets attendus(const Modele& m, const std::vector<std::uint16_t>& e) {
  const int n = canaux(m.type);
  const unsigned max = (1u << m.profondeur) - 1;
  auto huit = [&](unsigned v) -> std::uint8_t {
    return static_cast<std::uint8_t>(m.profondeur == 16 ? (v + 128) / 257 : v * 255 / max);
  };
  Octets o;
  for (std::size_t p = 0; p < std::size_t{m.largeur} * m.hauteur; ++p) {
    const std::uint16_t* s = &e[p * n];
    std::uint8_t r, v, b, a = 255;
    switch (m.type) {
      case PNG_COLOR_TYPE_PALETTE:
        r = m.palette[s[0]].red, v = m.palette[s[0]].green, b = m.palette[s[0]].blue;
        if (s[0] < m.alphas_palette.size()) a = m.alphas_palette[s[0]];
        break;
      case PNG_COLOR_TYPE_GRAY:
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        r = v = b = huit(s[0]);
        if (n == 2) a = huit(s[1]);
        if (m.couleur_transparente && s[0] == m.couleur_transparente->gray) a = 0;
        break;
      default:
        r = huit(s[0]), v = huit(s[1]), b = huit(s[2]);
        if (n == 4) a = huit(s[3]);
        if (m.couleur_transparente && s[0] == m.couleur_transparente->red &&
            s[1] == m.couleur_transparente->green && s[2] == m.couleur_transparente->blue) {
          a = 0;
        }
    }
    o.insert(o.end(), {r, v, b, a});
  }
  return o;
}

// Pseudo-random samples below `limite`, the first pixels at the extremes.
std::vector<std::uint16_t> echantillons(const Modele& m, unsigned limite, std::uint64_t germe) {
  std::vector<std::uint16_t> e(std::size_t{m.largeur} * m.hauteur * canaux(m.type));
  for (std::size_t i = 0; i < e.size(); ++i) {
    germe = melanger(germe);
    e[i] = static_cast<std::uint16_t>(i < 4 ? (i % 2 ? limite - 1 : 0) : germe % limite);
  }
  return e;
}

std::vector<png_color> palette_de_test(int taille) {
  std::vector<png_color> p;
  for (int i = 0; i < taille; ++i) {
    p.push_back({static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i),
                 static_cast<png_byte>(i * 11 + 3)});
  }
  return p;
}

// ---- Chunk-level surgery ----------------------------------------------------------------------

void ecrire_u32(Octets& o, std::uint32_t v) {
  o.insert(o.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                     static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

Octets morceau(std::string_view type, const Octets& donnees) {
  Octets o;
  ecrire_u32(o, static_cast<std::uint32_t>(donnees.size()));
  o.insert(o.end(), type.begin(), type.end());
  o.insert(o.end(), donnees.begin(), donnees.end());
  ecrire_u32(o, static_cast<std::uint32_t>(crc32(0, o.data() + 4, static_cast<uInt>(o.size() - 4))));
  return o;
}

constexpr std::size_t APRES_IHDR = 8 + 25;

Octets inserer(Octets png, std::size_t position, const Octets& morceau_) {
  png.insert(png.begin() + static_cast<long>(position), morceau_.begin(), morceau_.end());
  return png;
}

Octets comprimer(const Octets& brut, int niveau = 9) {
  uLongf taille = compressBound(static_cast<uLong>(brut.size()));
  Octets z(taille);
  EXPECT_EQ(compress2(z.data(), &taille, brut.data(), static_cast<uLong>(brut.size()), niveau), Z_OK);
  z.resize(taille);
  return z;
}

Octets morceau_iccp(const Octets& profil_comprime) {
  Octets d = {'i', 'c', 'c', 0, 0};  // name, NUL, compression method 0
  d.insert(d.end(), profil_comprime.begin(), profil_comprime.end());
  return morceau("iCCP", d);
}

// A made-up sRGB-like profile: its content is never used, only its presence matters.
Octets profil_icc() {
  Octets p(132, 0);
  p[3] = 132;
  std::memcpy(&p[12], "mntrRGB XYZ ", 12);
  std::memcpy(&p[36], "acsp", 4);
  return p;
}

Octets entete(std::uint32_t largeur, std::uint32_t hauteur, std::uint8_t profondeur,
              std::uint8_t type) {
  Octets o = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Octets ihdr;
  ecrire_u32(ihdr, largeur);
  ecrire_u32(ihdr, hauteur);
  ihdr.insert(ihdr.end(), {profondeur, type, 0, 0, 0});
  const Octets m = morceau("IHDR", ihdr);
  o.insert(o.end(), m.begin(), m.end());
  return o;
}

Octets avec_idat_et_fin(Octets o, const Octets& idat) {
  for (const Octets& m : {morceau("IDAT", idat), morceau("IEND", {})}) {
    o.insert(o.end(), m.begin(), m.end());
  }
  return o;
}

std::vector<std::string> types_des_morceaux(const Octets& png) {
  std::vector<std::string> types;
  for (std::size_t p = 8; p + 12 <= png.size();) {
    const std::uint32_t n = std::uint32_t{png[p]} << 24 | png[p + 1] << 16 | png[p + 2] << 8 | png[p + 3];
    types.emplace_back(reinterpret_cast<const char*>(&png[p + 4]), 4);
    p += 12 + n;
  }
  return types;
}

void attendre_refus(const Octets& png, const std::string& contexte) {
  auto r = decoder_png(png);
  ASSERT_FALSE(r.has_value()) << contexte;
  EXPECT_EQ(r.error().variante, Erreur::Variante::Image) << contexte;
  EXPECT_EQ(r.error().texte.rfind("PNG illisible : ", 0), 0u) << contexte << " : " << r.error().texte;
}

Octets image_rvba(std::uint32_t l, std::uint32_t h, std::uint64_t germe) {
  Octets px(std::size_t{l} * h * 4);
  for (auto& o : px) o = static_cast<std::uint8_t>(germe = melanger(germe));
  return px;
}

}  // namespace

// ---- The image type ---------------------------------------------------------------------------

TEST(Image, ConstructionEtSesRefus) {
  struct Cas {
    std::uint32_t l, h;
    std::size_t octets;
    std::string message;
  };
  const Cas cas[] = {
      {0, 5, 0, "image vide (0 × 5)"},
      {5, 0, 0, "image vide (5 × 0)"},
      {0, 0, 4, "image vide (0 × 0)"},
      {2, 2, 15, "15 octets pour une image de 2 × 2, il en faut 16"},
      {2, 2, 17, "17 octets pour une image de 2 × 2, il en faut 16"},
      {2147483648u, 2147483648u, 0,
       "0 octets pour une image de 2147483648 × 2147483648, il en faut 18446744073709551616"},
      {4294967295u, 4294967295u, 0,
       "0 octets pour une image de 4294967295 × 4294967295, il en faut 73786976260478468100"},
  };
  for (const auto& c : cas) {
    auto r = nouvelle_image(c.l, c.h, Octets(c.octets));
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error(), Erreur::image(c.message));
  }
  Octets px(16, 7);
  const std::uint8_t* tampon = px.data();
  auto r = nouvelle_image(2, 2, std::move(px));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->largeur, 2u);
  EXPECT_EQ(r->hauteur, 2u);
  EXPECT_EQ(r->pixels.data(), tampon);  // taken over, not copied
}

TEST(Image, PixelDeLImage) {
  Octets px(3 * 2 * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i);
  const ImageRvba image = *nouvelle_image(3, 2, px);
  EXPECT_EQ(pixel_de_l_image(image, 2, 1), (Couleur{20, 21, 22, 23}));
  EXPECT_EQ(pixel_de_l_image(image, 0, 0), (Couleur{0, 1, 2, 3}));
  EXPECT_EQ(pixel_de_l_image(image, 1, 1), (Couleur{16, 17, 18, 19}));
  EXPECT_DEATH(pixel_de_l_image(image, 3, 0), "pixel \\(3, 0\\) hors de l'image");
  EXPECT_DEATH(pixel_de_l_image(image, 0, 2), "pixel \\(0, 2\\) hors de l'image");
  EXPECT_DEATH(pixel_de_l_image(image, 4294967295u, 4294967295u),
               "pixel \\(4294967295, 4294967295\\) hors de l'image");
}

TEST(Image, TextesDesAvertissements) {
  EXPECT_EQ(afficher_avertissement(Avertissement::ProfilDeCouleur),
            "l'image d'origine porte un profil de couleur, absent de l'image aplatie : ses "
            "couleurs peuvent paraître décalées une fois ouverte ailleurs");
  EXPECT_EQ(afficher_avertissement(Avertissement::PlusDeHuitBits),
            "l'image d'origine a plus de 8 bits par composante : elle a été ramenée à 8");
  std::string s = "« ";
  afficher_avertissement(Avertissement::PlusDeHuitBits, s);
  EXPECT_EQ(s.rfind("« l'image d'origine a plus", 0), 0u);
  EXPECT_EQ(static_cast<int>(Avertissement::ProfilDeCouleur), 0);
  EXPECT_EQ(static_cast<int>(Avertissement::PlusDeHuitBits), 1);
}

// ---- Decoding ---------------------------------------------------------------------------------

TEST(DecodagePng, ChaqueTypeDeCouleurEtProfondeurEntrelaceOuNon) {
  struct Forme {
    int type, profondeur;
  };
  const Forme formes[] = {
      {PNG_COLOR_TYPE_GRAY, 1},       {PNG_COLOR_TYPE_GRAY, 2},      {PNG_COLOR_TYPE_GRAY, 4},
      {PNG_COLOR_TYPE_GRAY, 8},       {PNG_COLOR_TYPE_GRAY, 16},     {PNG_COLOR_TYPE_RGB, 8},
      {PNG_COLOR_TYPE_RGB, 16},       {PNG_COLOR_TYPE_PALETTE, 1},   {PNG_COLOR_TYPE_PALETTE, 2},
      {PNG_COLOR_TYPE_PALETTE, 4},    {PNG_COLOR_TYPE_PALETTE, 8},   {PNG_COLOR_TYPE_GRAY_ALPHA, 8},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 16}, {PNG_COLOR_TYPE_RGB_ALPHA, 8}, {PNG_COLOR_TYPE_RGB_ALPHA, 16},
  };
  // Odd sizes leave partial Adam7 tiles; 1-pixel sides leave whole passes empty.
  const std::pair<std::uint32_t, std::uint32_t> tailles[] = {{13, 11}, {1, 1}, {1, 9}, {9, 1}, {33, 4}};
  std::uint64_t germe = 1;
  for (const Forme& f : formes) {
    for (bool entrelace : {false, true}) {
      for (auto [l, h] : tailles) {
        Modele m;
        m.largeur = l, m.hauteur = h, m.type = f.type, m.profondeur = f.profondeur;
        m.entrelace = entrelace;
        unsigned limite = 1u << f.profondeur;
        if (f.type == PNG_COLOR_TYPE_PALETTE) {
          m.palette = palette_de_test(static_cast<int>(std::min(limite, 200u)));
          limite = static_cast<unsigned>(m.palette.size());
        }
        const auto e = echantillons(m, limite, ++germe);
        const std::string contexte = fmt::format("type {} profondeur {} {}{} × {}", f.type,
                                                 f.profondeur, entrelace ? "Adam7 " : "", l, h);
        auto r = decoder_png(fabriquer(m, e));
        ASSERT_TRUE(r.has_value()) << contexte << " : " << afficher_erreur(r.error());
        EXPECT_EQ(r->image.largeur, l) << contexte;
        EXPECT_EQ(r->image.hauteur, h) << contexte;
        EXPECT_EQ(r->image.pixels, attendus(m, e)) << contexte;
        const std::vector<Avertissement> avertissements =
            f.profondeur == 16 ? std::vector{Avertissement::PlusDeHuitBits}
                               : std::vector<Avertissement>{};
        EXPECT_EQ(r->avertissements, avertissements) << contexte;
      }
    }
  }
}

TEST(DecodagePng, ValeursRemarquables) {
  // 1-bit grey: black and white.
  Modele gris;
  gris.largeur = 2, gris.type = PNG_COLOR_TYPE_GRAY, gris.profondeur = 1;
  auto r = decoder_png(fabriquer(gris, {0, 1}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->image.pixels, (Octets{0, 0, 0, 255, 255, 255, 255, 255}));

  // 16 bits: (v + 128) div 257, the nearest 8-bit value.
  Modele seize;
  seize.largeur = 2, seize.type = PNG_COLOR_TYPE_RGB_ALPHA, seize.profondeur = 16;
  r = decoder_png(fabriquer(seize, {0x8080, 0x00ff, 0xffff, 0x0000, 0x0080, 0x0081, 0x8000, 0x7f7f}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->image.pixels, (Octets{128, 1, 255, 0, 0, 1, 128, 127}));
  EXPECT_EQ(r->avertissements, std::vector{Avertissement::PlusDeHuitBits});

  // 2 and 4 bits scale to the full range.
  Modele deux;
  deux.largeur = 4, deux.type = PNG_COLOR_TYPE_GRAY, deux.profondeur = 2;
  r = decoder_png(fabriquer(deux, {0, 1, 2, 3}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->image.pixels,
            (Octets{0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}));
}

TEST(DecodagePng, Transparence) {
  std::uint64_t germe = 100;
  for (bool entrelace : {false, true}) {
    // Palette with fewer alpha values than entries: the rest are opaque.
    Modele p;
    p.largeur = 10, p.hauteur = 7, p.type = PNG_COLOR_TYPE_PALETTE, p.profondeur = 4;
    p.entrelace = entrelace;
    p.palette = palette_de_test(16);
    p.alphas_palette = {0, 128, 255, 7};
    auto e = echantillons(p, 16, ++germe);
    auto r = decoder_png(fabriquer(p, e));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->image.pixels, attendus(p, e));
    EXPECT_TRUE(r->avertissements.empty());
    // The same palette without tRNS: every alpha is 255.
    p.alphas_palette.clear();
    r = decoder_png(fabriquer(p, e));
    ASSERT_TRUE(r.has_value());
    for (std::size_t i = 3; i < r->image.pixels.size(); i += 4) ASSERT_EQ(r->image.pixels[i], 255);

    // A listed grey or RGB value becomes transparent, at every depth.
    for (int profondeur : {1, 4, 8, 16}) {
      Modele g;
      g.largeur = 9, g.hauteur = 5, g.type = PNG_COLOR_TYPE_GRAY, g.profondeur = profondeur;
      g.entrelace = entrelace;
      png_color_16 t{};
      t.gray = 1;
      g.couleur_transparente = t;
      e = echantillons(g, profondeur == 16 ? 3 : 1u << profondeur, ++germe);
      r = decoder_png(fabriquer(g, e));
      ASSERT_TRUE(r.has_value()) << profondeur;
      EXPECT_EQ(r->image.pixels, attendus(g, e)) << profondeur;
    }
    for (int profondeur : {8, 16}) {
      Modele c;
      c.largeur = 9, c.hauteur = 5, c.type = PNG_COLOR_TYPE_RGB, c.profondeur = profondeur;
      c.entrelace = entrelace;
      png_color_16 t{};
      t.red = 1, t.green = 0, t.blue = 1;
      c.couleur_transparente = t;
      e = echantillons(c, 2, ++germe);
      r = decoder_png(fabriquer(c, e));
      ASSERT_TRUE(r.has_value()) << profondeur;
      EXPECT_EQ(r->image.pixels, attendus(c, e)) << profondeur;
    }
  }
}

TEST(DecodagePng, ProfilDeCouleur) {
  Modele huit;
  huit.largeur = 3, huit.hauteur = 2;
  const auto e8 = echantillons(huit, 256, 5);
  const Octets png8 = fabriquer(huit, e8);
  Modele seize = huit;
  seize.profondeur = 16;
  const auto e16 = echantillons(seize, 65536, 6);
  const Octets png16 = fabriquer(seize, e16);

  const Octets valide = morceau_iccp(comprimer(profil_icc()));
  const Octets donnees_abimees = morceau_iccp({0x78, 0x9c, 1, 2, 3, 4, 5});
  Octets crc_faux = valide;
  crc_faux.back() ^= 0xff;
  Octets sans_nom = morceau("iCCP", {0, 0, 0x78, 0x9c});
  struct Cas {
    const char* nom;
    Octets morceau_;
  };
  const Cas cas[] = {{"valide", valide},
                     {"données abîmées", donnees_abimees},
                     {"CRC faux", crc_faux},
                     {"sans nom", sans_nom}};
  for (const auto& c : cas) {
    auto r = decoder_png(inserer(png8, APRES_IHDR, c.morceau_));
    ASSERT_TRUE(r.has_value()) << c.nom << " : " << afficher_erreur(r.error());
    EXPECT_EQ(r->image.pixels, attendus(huit, e8)) << c.nom;
    EXPECT_EQ(r->avertissements, std::vector{Avertissement::ProfilDeCouleur}) << c.nom;

    r = decoder_png(inserer(png16, APRES_IHDR, c.morceau_));
    ASSERT_TRUE(r.has_value()) << c.nom;
    EXPECT_EQ(r->image.pixels, attendus(seize, e16)) << c.nom;
    EXPECT_EQ(r->avertissements,
              (std::vector{Avertissement::ProfilDeCouleur, Avertissement::PlusDeHuitBits}))
        << c.nom;
  }
  // Two profiles give one warning; other information chunks give none.
  auto r = decoder_png(inserer(inserer(png8, APRES_IHDR, valide), APRES_IHDR, valide));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->avertissements, std::vector{Avertissement::ProfilDeCouleur});
  Octets gama;
  ecrire_u32(gama, 45455);
  r = decoder_png(inserer(inserer(png8, APRES_IHDR, morceau("gAMA", gama)), APRES_IHDR,
                          morceau("sRGB", {0})));
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->avertissements.empty());
  EXPECT_EQ(r->image.pixels, attendus(huit, e8));  // stored values, no gamma applied
}

TEST(DecodagePng, FichiersQuiNeSontPasDesPng) {
  const Octets jpeg = {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1};
  attendre_refus({}, "vide");
  attendre_refus(jpeg, "JPEG");
  attendre_refus({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, "signature seule");
  attendre_refus(Octets(100, 0), "zéros");
}

TEST(DecodagePng, FichiersAbimes) {
  Modele m;
  m.largeur = 20, m.hauteur = 20;
  const Octets png = fabriquer(m, echantillons(m, 256, 9));
  // Every truncation of a valid file before its last chunk is refused without a crash. The
  // image is whole before IEND, which is not needed.
  ASSERT_EQ(types_des_morceaux(png).back(), "IEND");
  for (std::size_t n = 0; n < png.size(); ++n) {
    const Octets tronque(png.begin(), png.begin() + static_cast<long>(n));
    if (n < png.size() - 12) {
      attendre_refus(tronque, fmt::format("tronqué à {} octets", n));
    } else {
      EXPECT_TRUE(decoder_png(tronque).has_value()) << n;
    }
  }
  // A changed byte in IHDR or IDAT (data or CRC) is caught by the CRCs.
  const auto types = types_des_morceaux(png);
  ASSERT_EQ(types.front(), "IHDR");
  for (std::size_t position : {std::size_t{16}, std::size_t{29}, APRES_IHDR + 10, APRES_IHDR + 8 + 4}) {
    Octets abime = png;
    abime[position] ^= 0x40;
    attendre_refus(abime, fmt::format("octet {} changé", position));
  }
  Octets crc = png;
  crc[APRES_IHDR - 1] ^= 1;
  auto r = decoder_png(crc);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().texte, "PNG illisible : IHDR: CRC error");
  // The CRC of the last IDAT, after the image data.
  ASSERT_EQ(types_des_morceaux(png)[1], "IDAT");
  crc = png;
  crc[png.size() - 12 - 1] ^= 1;
  r = decoder_png(crc);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().texte, "PNG illisible : IDAT : somme de contrôle fausse");

  // A valid zlib stream that holds too little or too much data, a critical unknown chunk.
  const std::size_t brut = 20 * (1 + 20 * 4);
  attendre_refus(avec_idat_et_fin(entete(20, 20, 8, 6), comprimer(Octets(brut - 1, 0))), "court");
  attendre_refus(avec_idat_et_fin(inserer(entete(20, 20, 8, 6), APRES_IHDR, morceau("ABCD", {1})),
                                  comprimer(Octets(brut, 0))),
                 "morceau critique inconnu");
  attendre_refus(avec_idat_et_fin(entete(20, 20, 8, 6), Octets{1, 2, 3, 4}), "pas du zlib");
  attendre_refus(avec_idat_et_fin(entete(0, 20, 8, 6), comprimer(Octets(brut, 0))), "largeur 0");
  attendre_refus(avec_idat_et_fin(entete(20, 20, 3, 6), comprimer(Octets(brut, 0))),
                 "profondeur 3");
  // An IDAT whose CRC is wrong, then one that the end of the file cuts short: the damage met first
  // is what is said.
  {
    const Octets z = comprimer(Octets(brut, 0));
    Octets deux = entete(20, 20, 8, 6);
    Octets premier = morceau("IDAT", Octets(z.begin(), z.begin() + 4));
    premier.back() ^= 1;
    const Octets second = morceau("IDAT", Octets(z.begin() + 4, z.end()));
    deux.insert(deux.end(), premier.begin(), premier.end());
    deux.insert(deux.end(), second.begin(), second.end() - 3);
    r = decoder_png(deux);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().texte, "PNG illisible : IDAT : somme de contrôle fausse");
  }
  // Without the trailing chunks the image is whole: it decodes.
  Octets sans_fin = avec_idat_et_fin(entete(20, 20, 8, 6), comprimer(Octets(brut, 0)));
  sans_fin.resize(sans_fin.size() - 12);
  r = decoder_png(sans_fin);
  ASSERT_TRUE(r.has_value()) << afficher_erreur(r.error());
  EXPECT_EQ(r->image.pixels, Octets(20 * 20 * 4, 0));
}

// A file given part by part, each part as large as all the parts before it: a damaged one is
// refused with the first part that holds what shows the damage, however much follows, with the
// reason the decoder gives for the whole file; one the decoder takes, given in parts or byte by
// byte, never is, and decodes to the same image.
TEST(DecodagePng, MorceauxControlesAuFilDeLaLecture) {
  constexpr std::size_t PREMIERE_PART = std::size_t{64} << 10;
  // The decoding of the file's first `n` bytes (all of them by default) given in parts, and the
  // bytes it was given.
  struct ParParts {
    Resultat<ImageDecodee> decodee;
    std::size_t donnes;
  };
  const auto lire_par_parts = [](const Octets& fichier, bool octet_par_octet = false) {
    Octets octets(fichier.begin(), fichier.begin() + static_cast<long>(std::min(fichier.size(), OCTETS_D_ENTETE_PNG)));
    const SuiteDUnPng suite = [&](Octets& o) {
      std::size_t n = octet_par_octet ? o.size() + 1 : o.size() == OCTETS_D_ENTETE_PNG ? o.size() + PREMIERE_PART : 2 * o.size();
      n = std::min(n, fichier.size());
      o.insert(o.end(), fichier.begin() + static_cast<long>(o.size()), fichier.begin() + static_cast<long>(n));
      return true;
    };
    auto decodee = decoder_png_au_fil(octets, suite);
    const std::size_t donnes = octets.size();
    if (decodee) {
      EXPECT_TRUE(octets == fichier) << "the file kept whole";
    }
    return ParParts{std::move(decodee), donnes};
  };
  const Octets suite(std::size_t{16} << 20, 0);
  const auto et_la_suite = [&](Octets debut) {
    debut.insert(debut.end(), suite.begin(), suite.end());
    return debut;
  };
  Modele m;
  m.largeur = 20, m.hauteur = 20;
  const Octets png = fabriquer(m, echantillons(m, 256, 9));
  const std::size_t fin_idat = png.size() - 12;  // IEND follows

  Octets ihdr_faux = png;
  ihdr_faux[APRES_IHDR - 1] ^= 1;
  Octets idat_faux = png;
  idat_faux[APRES_IHDR + 8] ^= 1;
  // A text chunk longer than a PNG chunk can be, announced after the header.
  Octets texte_trop_long = entete(20, 20, 8, 6);
  ecrire_u32(texte_trop_long, 0x80000000u);
  texte_trop_long.insert(texte_trop_long.end(), {'t', 'E', 'X', 't'});
  // A mebibyte of text chunks, then a chunk whose type is no type.
  Octets loin = entete(20, 20, 8, 6);
  for (int i = 0; i < 16; ++i) loin = inserer(loin, loin.size(), morceau("tEXt", Octets(std::size_t{64} << 10, 'a')));
  const std::size_t avant_le_faux = loin.size();
  loin = inserer(loin, loin.size(), morceau("a1cd", {1}));
  // A text chunk that announces more than a 20 × 20 image may hold.
  Octets texte_trop_grand = entete(20, 20, 8, 6);
  ecrire_u32(texte_trop_grand, std::uint32_t{100} << 20);
  texte_trop_grand.insert(texte_trop_grand.end(), {'t', 'E', 'X', 't'});
  struct Cas {
    const char* nom;
    Octets debut;     // followed by 16 MiB of zeros
    std::size_t fin;  // the end of the bytes that show the damage
  };
  const Cas cas[] = {
      {"16384 × 16384 en 16 bits, puis des zéros", entete(16384, 16384, 16, 6), APRES_IHDR + 8},
      {"morceau critique inconnu", inserer(png, APRES_IHDR, morceau("ABCD", {1})), APRES_IHDR + 13},
      {"somme de contrôle d'IHDR fausse", ihdr_faux, APRES_IHDR},
      {"morceau plus long qu'un PNG ne permet", texte_trop_long, APRES_IHDR + 8},
      {"somme de contrôle d'IDAT fausse", idat_faux, fin_idat},
      {"type invalide après un mébioctet", loin, avant_le_faux + 8},
      {"texte de 100 Mio pour 20 × 20", texte_trop_grand, APRES_IHDR + 8},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const Octets fichier = et_la_suite(c.debut);
    auto decode = decoder_png(fichier);
    ASSERT_FALSE(decode.has_value());
    const ParParts refus = lire_par_parts(fichier);
    ASSERT_FALSE(refus.decodee.has_value());
    EXPECT_EQ(refus.decodee.error(), decode.error());
    // The header is given first, then a first part, then parts as large as all before them.
    std::size_t premiere_qui_montre = OCTETS_D_ENTETE_PNG;
    if (premiere_qui_montre < c.fin) premiere_qui_montre += PREMIERE_PART;
    while (premiere_qui_montre < c.fin) premiere_qui_montre *= 2;
    EXPECT_EQ(refus.donnes, premiere_qui_montre);
  }

  // Image data damaged from its first bytes, or whose second row is damaged, in an IDAT that
  // announces 2 GiB: refused with the first part, by what its compressed data shows, long before
  // the chunk's end (given whole, the file would be refused as cut short).
  {
    Octets ligne(1 + 16384 * 4, 7);
    ligne[0] = 0;
    const Octets deux_lignes = comprimer([&] {
      Octets d = ligne;
      d.insert(d.end(), ligne.begin(), ligne.end());
      d[ligne.size()] = 9;  // no such filter
      return d;
    }());
    const std::tuple<const char*, Octets, const char*> abimees[] = {
        {"en-tête zlib faux", {0x12, 0x34, 0x56}, "IDAT: incorrect header check"},
        {"filtre inconnu à la seconde ligne", deux_lignes, "bad adaptive filter value"},
    };
    for (const auto& [nom, donnees, raison] : abimees) {
      SCOPED_TRACE(nom);
      Octets debut = entete(16384, 16384, 8, 6);
      ecrire_u32(debut, 0x7fff0000u);
      debut.insert(debut.end(), {'I', 'D', 'A', 'T'});
      debut.insert(debut.end(), donnees.begin(), donnees.end());
      const ParParts refus = lire_par_parts(et_la_suite(debut));
      ASSERT_FALSE(refus.decodee.has_value());
      EXPECT_EQ(refus.donnes, OCTETS_D_ENTETE_PNG + PREMIERE_PART);
      EXPECT_EQ(refus.decodee.error().texte, std::string("PNG illisible : ") + raison);
    }
  }

  // Files the decoder takes: every colour type, interlaced or not, with a colour profile, followed
  // by zeros after their end chunk or after their image data.
  Modele palette;
  palette.largeur = 9, palette.hauteur = 7, palette.type = PNG_COLOR_TYPE_PALETTE, palette.profondeur = 4;
  palette.palette = palette_de_test(16);
  palette.alphas_palette = {0, 128};
  Modele seize;
  seize.largeur = 13, seize.hauteur = 11, seize.profondeur = 16, seize.entrelace = true;
  Octets sans_fin = png;
  sans_fin.resize(fin_idat);
  const Octets valides[] = {
      png,
      fabriquer(palette, echantillons(palette, 16, 3)),
      fabriquer(seize, echantillons(seize, 65536, 4)),
      inserer(png, APRES_IHDR, morceau_iccp(comprimer(profil_icc()))),
      et_la_suite(png),
      et_la_suite(sans_fin),
  };
  for (const Octets& valide : valides) {
    const auto decode = decoder_png(valide);
    ASSERT_TRUE(decode.has_value());
    const ParParts parts = lire_par_parts(valide);
    ASSERT_TRUE(parts.decodee.has_value()) << afficher_erreur(parts.decodee.error());
    EXPECT_EQ(parts.decodee->image, decode->image);
    EXPECT_EQ(parts.decodee->avertissements, decode->avertissements);
    if (valide.size() > suite.size()) continue;
    const ParParts octet_par_octet = lire_par_parts(valide, true);
    ASSERT_TRUE(octet_par_octet.decodee.has_value()) << afficher_erreur(octet_par_octet.decodee.error());
    EXPECT_EQ(octet_par_octet.decodee->image, decode->image);
  }
  // A reading that fails stops the decoding.
  Octets octets(png.begin(), png.begin() + static_cast<long>(OCTETS_D_ENTETE_PNG));
  auto r = decoder_png_au_fil(octets, [](Octets&) { return false; });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().texte, "PNG illisible : lecture interrompue");
}

TEST(DecodagePng, TaillesHostilesRefuseesSansAllouer) {
  // Headers that announce more than the compressed data can hold, up to the largest image
  // decoded.
  struct Cas {
    std::uint32_t l, h;
    std::uint8_t profondeur, type;
  };
  const Cas cas[] = {
      {16384, 16384, 16, 6}, {268435456u, 1, 16, 6}, {1, 268435456u, 1, 0},
      {16384, 16384, 8, 6},  {10000, 10000, 8, 2},
  };
  for (const auto& c : cas) {
    const Octets png = avec_idat_et_fin(entete(c.l, c.h, c.profondeur, c.type),
                                        comprimer(Octets(1000, 0)));
    auto r = decoder_png(png);
    ASSERT_FALSE(r.has_value()) << c.l << " × " << c.h;
    EXPECT_NE(r.error().texte.find("ne peuvent pas contenir"), std::string::npos) << r.error().texte;
  }
  // A decompression bomb: 64 MiB of zeros in about 64 KiB, behind a 16000 × 16000 header.
  {
    const Octets bombe = comprimer(Octets(std::size_t{64} << 20, 0));
    ASSERT_LT(bombe.size(), std::size_t{100} << 10);
    auto r = decoder_png(avec_idat_et_fin(entete(16000, 16000, 8, 6), bombe));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().texte,
              fmt::format("PNG illisible : l'image déclarée (16000 × 16000) demande 1024016000 "
                          "octets décompressés, que {} octets de données compressées ne peuvent "
                          "pas contenir",
                          bombe.size()));
  }
  // A small image whose zlib stream goes on with 16 GiB of zeros (16 MiB of blocks repeated)
  // decodes as soon as its rows are complete, without inflating the rest.
  {
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    auto comprimer_bloc = [&z](Octets brut, int vidage) {
      Octets sortie(compressBound(static_cast<uLong>(brut.size())) + 64);
      z.next_in = brut.data();
      z.avail_in = static_cast<uInt>(brut.size());
      z.next_out = sortie.data();
      z.avail_out = static_cast<uInt>(sortie.size());
      deflate(&z, vidage);
      sortie.resize(sortie.size() - z.avail_out);
      return sortie;
    };
    Octets idat = comprimer_bloc(Octets(4 * (1 + 4 * 4), 0), Z_FULL_FLUSH);
    const Octets zeros = comprimer_bloc(Octets(std::size_t{16} << 20, 0), Z_FULL_FLUSH);
    for (int i = 0; i < 1024; ++i) idat.insert(idat.end(), zeros.begin(), zeros.end());
    const Octets fin = comprimer_bloc({}, Z_FINISH);
    idat.insert(idat.end(), fin.begin(), fin.end());
    deflateEnd(&z);
    auto r = decoder_png(avec_idat_et_fin(entete(4, 4, 8, 6), idat));
    ASSERT_TRUE(r.has_value()) << afficher_erreur(r.error());
    EXPECT_EQ(r->image.pixels, Octets(64, 0));
  }
  // Limits larger than libpng's default of one million pixels per side are lifted.
  {
    const std::uint32_t l = 1000001;
    Octets ligne(1 + (l + 7) / 8, 0xff);
    ligne[0] = 0;  // filter None
    const Octets png = avec_idat_et_fin(entete(l, 1, 1, 0), comprimer(ligne));
    auto r = decoder_png(png);
    ASSERT_TRUE(r.has_value()) << afficher_erreur(r.error());
    EXPECT_EQ(r->image.largeur, l);
    EXPECT_EQ(pixel_de_l_image(r->image, l - 1, 0), (Couleur{255, 255, 255, 255}));
  }
}

TEST(DecodagePng, AuDelaDuPlafondDePixelsRefuseDesLEntete) {
  // 20000 × 20000 in 1 bit: 50 MB of rows, compressed about a thousand times, a file of some
  // fifty kilobytes that would ask for 1.6 GB of RGBA.
  const std::uint32_t cote = 20000;
  const Octets rangees(std::size_t{cote} * (1 + cote / 8), 0);
  const Octets bombe = avec_idat_et_fin(entete(cote, cote, 1, 0), comprimer(rangees));
  ASSERT_LT(bombe.size(), std::size_t{100} << 10);
  auto r = decoder_png(bombe);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().texte,
            "PNG illisible : l'image déclarée (20000 × 20000) a 400000000 pixels, plus que les "
            "268435456 que l'outil décode");
  // The header alone says as much.
  auto e = lire_entete_png(std::span(bombe).first(OCTETS_D_ENTETE_PNG), bombe.size());
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error(), r.error());
}

TEST(DecodagePng, EnTeteLuDesPremiersOctets) {
  const Octets jpeg = {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1};
  Octets premier_morceau_autre = entete(20, 20, 8, 6);
  std::memcpy(&premier_morceau_autre[12], "IDAT", 4);
  Octets entrelace_2 = entete(20, 20, 8, 6);
  entrelace_2[28] = 2;
  const Octets petite = entete(1, 1, 8, 6);
  struct Cas {
    const char* nom;
    Octets debut;
    const char* refus;  // nullptr: accepted
  };
  const Cas cas[] = {
      {"vide", {}, "signature PNG absente : ce n'est pas une image PNG"},
      {"JPEG", jpeg, "signature PNG absente : ce n'est pas une image PNG"},
      {"signature seule", Octets(petite.begin(), petite.begin() + 8), "fichier tronqué"},
      {"en-tête coupé", Octets(petite.begin(), petite.end() - 1), "fichier tronqué"},
      {"premier morceau autre", premier_morceau_autre, "le premier morceau n'est pas un en-tête IHDR de 13 octets"},
      {"largeur 0", entete(0, 20, 8, 6), "dimensions 0 × 20 impossibles dans un PNG"},
      {"hauteur 2^31", entete(1, 2147483648u, 1, 0), "dimensions 1 × 2147483648 impossibles dans un PNG"},
      {"type 5", entete(20, 20, 8, 5), "type de couleur 5 inconnu"},
      {"RGBA en 4 bits", entete(20, 20, 4, 6), "profondeur de 4 bits impossible pour le type de couleur 6"},
      {"palette en 16 bits", entete(20, 20, 16, 3), "profondeur de 16 bits impossible pour le type de couleur 3"},
      {"entrelacement 2", entrelace_2, "méthode de compression, de filtrage ou d'entrelacement inconnue (0, 0, 2)"},
      {"au plafond", entete(16384, 16384, 16, 6), nullptr},
      {"un rang de plus", entete(16384, 16385, 1, 0),
       "l'image déclarée (16384 × 16385) a 268451840 pixels, plus que les 268435456 que l'outil décode"},
      {"le plus large PNG", entete(2147483647u, 2147483647u, 8, 6),
       "l'image déclarée (2147483647 × 2147483647) a 4611686014132420609 pixels, plus que les 268435456 que "
       "l'outil décode"},
  };
  for (const Cas& c : cas) {
    auto e = lire_entete_png(c.debut, c.debut.size());
    if (c.refus == nullptr) {
      EXPECT_TRUE(e.has_value()) << c.nom;
      continue;
    }
    ASSERT_FALSE(e.has_value()) << c.nom;
    EXPECT_EQ(e.error(), Erreur::image(std::string("PNG illisible : ") + c.refus)) << c.nom;
    // The decoder gives the same refusal for the same file.
    auto d = decoder_png(avec_idat_et_fin(c.debut, comprimer(Octets(100, 0))));
    ASSERT_FALSE(d.has_value()) << c.nom;
    if (c.debut.size() >= OCTETS_D_ENTETE_PNG) {
      EXPECT_EQ(d.error(), e.error()) << c.nom;
    }
  }
  // What the header declares.
  Octets grise = entete(300, 7, 2, 0);
  grise[28] = 1;
  auto e = lire_entete_png(grise, grise.size());
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->largeur, 300u);
  EXPECT_EQ(e->hauteur, 7u);
  EXPECT_EQ(e->profondeur, 2);
  EXPECT_EQ(e->type_couleur, 0);
  EXPECT_TRUE(e->entrelace);
}

TEST(DecodagePng, TailleMaxDUnFichierSelonSonEnTete) {
  // A file made by libpng, and one stored without compression in IDAT chunks of 7 bytes: both
  // below the bound of their header, twice the rows they hold and room for metadata.
  Modele m;
  m.largeur = 97, m.hauteur = 31, m.profondeur = 16, m.type = PNG_COLOR_TYPE_RGB_ALPHA;
  const Octets png = fabriquer(m, echantillons(m, 65536, 3));
  Octets stocke = entete(97, 31, 16, 6);
  const Octets rangees = [&] {
    Octets r;
    for (std::uint32_t y = 0; y < 31; ++y) {
      r.push_back(0);
      r.insert(r.end(), 97 * 8, static_cast<std::uint8_t>(y));
    }
    return r;
  }();
  const Octets z = comprimer(rangees, 0);
  for (std::size_t i = 0; i < z.size(); i += 7) {
    const Octets m7 = morceau("IDAT", Octets(z.begin() + static_cast<long>(i), z.begin() + static_cast<long>(std::min(i + 7, z.size()))));
    stocke.insert(stocke.end(), m7.begin(), m7.end());
  }
  const Octets fin = morceau("IEND", {});
  stocke.insert(stocke.end(), fin.begin(), fin.end());
  ASSERT_TRUE(decoder_png(stocke).has_value());
  const EntetePng declare = *lire_entete_png(stocke, stocke.size());
  const std::uint64_t borne = octets_max_d_un_png(declare);
  EXPECT_EQ(borne, 2 * rangees.size() + (std::uint64_t{64} << 20));
  // Each byte counted may come in a chunk of its own.
  EXPECT_EQ(taille_max_d_un_png(declare), 13 * borne);
  EXPECT_LE(png.size(), borne);
  EXPECT_LE(stocke.size(), borne);
  // One byte more than the file bound is refused by the header check and by the decoder; one byte
  // more than the bound, the 12 bytes that frame the image data not counted, by the decoder.
  const Octets un_pixel = fabriquer(Modele{}, {1, 2, 3, 4});
  ASSERT_EQ(types_des_morceaux(un_pixel), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  const EntetePng un = *lire_entete_png(un_pixel, un_pixel.size());
  const std::uint64_t au_plus = octets_max_d_un_png(un), fichier_au_plus = taille_max_d_un_png(un);
  EXPECT_EQ(au_plus, 2 * 5 + (std::uint64_t{64} << 20));
  EXPECT_TRUE(lire_entete_png(un_pixel, fichier_au_plus).has_value());
  const std::string trop = fmt::format(
      "PNG illisible : le fichier fait {} octets, plus que les {} qu'un PNG de 1 × 1 peut faire", fichier_au_plus + 1,
      fichier_au_plus);
  EXPECT_EQ(lire_entete_png(un_pixel, fichier_au_plus + 1).error().texte, trop);
  const auto avec_du_texte = [&](std::uint64_t taille) {
    return inserer(un_pixel, APRES_IHDR, morceau("tEXt", Octets(taille - un_pixel.size() - 12, 'a')));
  };
  EXPECT_TRUE(decoder_png(avec_du_texte(au_plus + 12)).has_value());
  EXPECT_EQ(decoder_png(avec_du_texte(au_plus + 13)).error().texte,
            fmt::format("PNG illisible : le fichier fait au moins {} octets sans compter le cadre de ses morceaux IDAT, "
                        "plus que les {} qu'un PNG de 1 × 1 peut faire",
                        au_plus + 1, au_plus));
  // Interlaced rows count each pass's filter bytes.
  Octets entrelace = entete(3, 3, 8, 0);
  entrelace[28] = 1;
  // The passes of a 3 × 3 image are 1 × 1, none, none, 1 × 1, 2 × 1, 1 × 2 and 3 × 1 pixels,
  // each row behind its filter byte.
  EXPECT_EQ(octets_max_d_un_png(*lire_entete_png(entrelace, entrelace.size())), 2 * (2 + 0 + 0 + 2 + 3 + 4 + 4) + (std::uint64_t{64} << 20));
}

// A valid image whose image data, stored without compression, is cut into IDATs of one byte: a
// file thirteen times its image data, more than twice its rows and the room for metadata, decoded
// whole or part by part, to its pixels.
TEST(DecodagePng, DonneesCoupeesEnMorceauxDUnOctet) {
  const std::uint32_t l = 1600, h = 1200;
  const Octets pixels = image_rvba(l, h, 11);
  Octets rangees;
  for (std::uint32_t y = 0; y < h; ++y) {
    rangees.push_back(0);
    rangees.insert(rangees.end(), pixels.begin() + y * l * 4, pixels.begin() + (y + 1) * l * 4);
  }
  const Octets z = comprimer(rangees, 0);
  Octets fichier = entete(l, h, 8, 6);
  for (std::uint8_t octet : z) {
    const Octets m1 = morceau("IDAT", {octet});
    fichier.insert(fichier.end(), m1.begin(), m1.end());
  }
  const Octets fin = morceau("IEND", {});
  fichier.insert(fichier.end(), fin.begin(), fin.end());
  ASSERT_GT(fichier.size(), 2 * rangees.size() + (std::uint64_t{64} << 20));

  auto r = decoder_png(fichier);
  ASSERT_TRUE(r.has_value()) << afficher_erreur(r.error());
  EXPECT_TRUE(r->image.pixels == pixels);
  Octets octets(fichier.begin(), fichier.begin() + OCTETS_D_ENTETE_PNG);
  r = decoder_png_au_fil(octets, [&](Octets& o) {
    const std::size_t n = std::min(fichier.size(), 2 * o.size());
    o.insert(o.end(), fichier.begin() + static_cast<long>(o.size()), fichier.begin() + static_cast<long>(n));
    return true;
  });
  ASSERT_TRUE(r.has_value()) << afficher_erreur(r.error());
  EXPECT_TRUE(r->image.pixels == pixels);
  EXPECT_TRUE(octets == fichier);
}

// ---- Encoding ---------------------------------------------------------------------------------

TEST(EncodagePng, AllerRetourSansPerte) {
  struct Cas {
    std::uint32_t l, h;
  };
  const Cas cas[] = {{1, 1}, {1, 17}, {17, 1}, {64, 48}, {301, 7}};
  std::uint64_t germe = 40;
  for (const auto& c : cas) {
    Octets px = image_rvba(c.l, c.h, ++germe);
    // Repeated rows, flat runs and transparent pixels with colour: all kept byte for byte.
    if (c.h > 4) {
      std::copy(px.begin(), px.begin() + c.l * 4, px.begin() + c.l * 4);
      std::fill(px.begin() + c.l * 8, px.begin() + c.l * 12, 0);
      for (std::size_t i = c.l * 12; i < c.l * 16; i += 4) px[i + 3] = 0;
    }
    const ImageRvba image = *nouvelle_image(c.l, c.h, px);
    auto png = encoder_png(image);
    ASSERT_TRUE(png.has_value()) << afficher_erreur(png.error());
    auto types = types_des_morceaux(*png);
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    for (std::size_t i = 1; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], "IDAT");
    // Width, height, depth 8, colour type 6, no interlacing.
    Octets ihdr(png->begin() + 16, png->begin() + 29);
    Octets attendu;
    ecrire_u32(attendu, c.l);
    ecrire_u32(attendu, c.h);
    attendu.insert(attendu.end(), {8, 6, 0, 0, 0});
    EXPECT_EQ(ihdr, attendu);

    auto r = decoder_png(*png);
    ASSERT_TRUE(r.has_value()) << afficher_erreur(r.error());
    EXPECT_EQ(r->image, image);
    EXPECT_TRUE(r->avertissements.empty());
  }
}

TEST(EncodagePng, ImageUnieEtImageQuiSeRepete) {
  // A flat image and one whose rows all repeat compress to almost nothing.
  const ImageRvba unie = *nouvelle_image(1000, 1000, Octets(4000000, 200));
  auto png = encoder_png(unie);
  ASSERT_TRUE(png.has_value());
  EXPECT_LT(png->size(), 20000u);
  EXPECT_EQ(decoder_png(*png)->image, unie);

  Octets rayures(4000000);
  for (std::size_t i = 0; i < rayures.size(); ++i) rayures[i] = static_cast<std::uint8_t>(melanger(i % 4000));
  const ImageRvba repetee = *nouvelle_image(1000, 1000, rayures);
  png = encoder_png(repetee);
  ASSERT_TRUE(png.has_value());
  EXPECT_LT(png->size(), 30000u);
  EXPECT_EQ(decoder_png(*png)->image, repetee);
}

// ---- Encoding in bands ------------------------------------------------------------------------

namespace {

// Runs each task on its own thread, the last ones started first: another order and other
// threads than the caller's, as a real pool may give.
class FilsParTache final : public Parallelisme {
 public:
  void executer(std::size_t nombre, TacheNumerotee tache) override {
    std::vector<std::thread> fils;
    for (std::size_t i = nombre; i-- > 0;) fils.emplace_back([&tache, i] { tache(i); });
    for (auto& f : fils) f.join();
  }
};

struct Morceau {
  std::string type;
  Octets donnees;
};

// Chunks of a PNG file, their CRCs checked.
std::vector<Morceau> morceaux(const Octets& png, std::string& erreur) {
  std::vector<Morceau> m;
  for (std::size_t p = 8; p + 12 <= png.size();) {
    const std::uint32_t n = std::uint32_t{png[p]} << 24 | png[p + 1] << 16 | png[p + 2] << 8 | png[p + 3];
    if (png.size() - p - 12 < n) {
      erreur += "morceau tronqué ";
      break;
    }
    const std::uint8_t* c = &png[p + 8 + n];
    const std::uint32_t crc = std::uint32_t{c[0]} << 24 | c[1] << 16 | c[2] << 8 | c[3];
    if (crc != crc32(0, &png[p + 4], n + 4)) erreur += "CRC faux ";
    m.push_back({std::string(reinterpret_cast<const char*>(&png[p + 4]), 4),
                 Octets(png.begin() + static_cast<long>(p + 8), png.begin() + static_cast<long>(p + 8 + n))});
    p += 12 + n;
  }
  return m;
}

// A decoder of our own, sharing nothing with libpng: zlib inflates the image data, which must
// end exactly with the stream, then each row is unfiltered by the book.
std::optional<Octets> decoder_a_part(const Octets& png, std::uint32_t l, std::uint32_t h, std::string& erreur) {
  Octets idat;
  for (const Morceau& m : morceaux(png, erreur)) {
    if (m.type == "IDAT") idat.insert(idat.end(), m.donnees.begin(), m.donnees.end());
  }
  const std::size_t pas = std::size_t{l} * 4;
  Octets filtrees(h * (pas + 1) + 1);
  z_stream z{};
  inflateInit(&z);
  z.next_in = idat.data();
  z.avail_in = static_cast<uInt>(idat.size());
  z.next_out = filtrees.data();
  z.avail_out = static_cast<uInt>(filtrees.size());
  const int r = inflate(&z, Z_FINISH);
  const bool juste = r == Z_STREAM_END && z.avail_in == 0 && z.total_out == h * (pas + 1);
  inflateEnd(&z);
  if (!juste) {
    erreur += "flux zlib ";
    return std::nullopt;
  }
  Octets px(h * pas);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* f = &filtrees[y * (pas + 1)];
    for (std::size_t i = 0; i < pas; ++i) {
      const int a = i >= 4 ? px[y * pas + i - 4] : 0;
      const int b = y > 0 ? px[(y - 1) * pas + i] : 0;
      const int c = y > 0 && i >= 4 ? px[(y - 1) * pas + i - 4] : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      int prediction;
      switch (f[0]) {
        case 0: prediction = 0; break;
        case 1: prediction = a; break;
        case 2: prediction = b; break;
        case 3: prediction = (a + b) / 2; break;
        case 4: prediction = pa <= pb && pa <= pc ? a : pb <= pc ? b : c; break;
        default: erreur += "filtre inconnu "; return std::nullopt;
      }
      px[y * pas + i] = static_cast<std::uint8_t>(f[1 + i] + prediction);
    }
  }
  return px;
}

// The pixels ImageMagick reads from the file.
std::optional<Octets> decoder_avec_convert(const Octets& png) {
  char modele[] = "/tmp/kestrani-png-XXXXXX";
  const int fd = mkstemp(modele);
  if (fd < 0) return std::nullopt;
  const bool ecrit = write(fd, png.data(), png.size()) == static_cast<ssize_t>(png.size());
  close(fd);
  std::optional<Octets> px;
  if (ecrit) {
    const std::string commande = std::string("/usr/bin/convert png:") + modele + " -depth 8 rgba:- 2>/dev/null";
    if (FILE* f = popen(commande.c_str(), "r")) {
      Octets lus;
      std::uint8_t tampon[65536];
      for (std::size_t n; (n = fread(tampon, 1, sizeof tampon, f)) > 0;) lus.insert(lus.end(), tampon, tampon + n);
      if (pclose(f) == 0) px = std::move(lus);
    }
  }
  unlink(modele);
  return px;
}

// Screen-like pixels: flat runs, repeated rows, soft edges and noise, every alpha.
Octets pixels_varies(std::uint32_t l, std::uint32_t h, std::uint64_t germe) {
  Octets px(std::size_t{l} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < l; ++x) {
      germe = melanger(germe);
      std::uint8_t* p = &px[(std::size_t{y} * l + x) * 4];
      switch ((y / 3 + x / 5) % 4) {
        case 0: p[0] = 250, p[1] = 250, p[2] = 250, p[3] = 255; break;
        case 1: p[0] = static_cast<std::uint8_t>(x * 7), p[1] = static_cast<std::uint8_t>(y * 3), p[2] = 90, p[3] = 255; break;
        case 2: std::memcpy(p, &germe, 4); break;
        default: p[0] = static_cast<std::uint8_t>(germe), p[1] = p[0], p[2] = p[0], p[3] = static_cast<std::uint8_t>(germe >> 8);
      }
    }
  }
  return px;
}

}  // namespace

TEST(EncodagePng, BandesDeToutesHauteursSurTousLesFils) {
  struct Cas {
    std::uint32_t l, h;
    std::vector<std::uint32_t> lignes_par_bande;
  };
  const Cas cas[] = {
      {1, 1, {1, 8}},                 // one pixel
      {1, 300, {1, 7, 300}},          // one pixel wide, bands of one row
      {3, 5, {1, 2, 4, 100}},         // fewer rows than bands or threads
      {37, 23, {1, 5, 22, 23}},       // odd width, a last band of one row
      {301, 64, {3, 16, 64}},         // rows that are no multiple of 16 bytes
      {20000, 3, {1, 2}},             // very wide: one row per band
  };
  SansParallelisme seul;
  FilsParTache fils;
  std::uint64_t germe = 70;
  for (const Cas& c : cas) {
    const ImageRvba image = *nouvelle_image(c.l, c.h, pixels_varies(c.l, c.h, ++germe));
    for (const std::uint32_t lignes : c.lignes_par_bande) {
      const std::string contexte = fmt::format("{} × {} en bandes de {} lignes", c.l, c.h, lignes);
      auto png = encoder_png_par_bandes(image, seul, lignes);
      ASSERT_TRUE(png.has_value()) << contexte << " : " << afficher_erreur(png.error());
      // The same file from other threads in another order.
      auto png_fils = encoder_png_par_bandes(image, fils, lignes);
      ASSERT_TRUE(png_fils.has_value()) << contexte;
      EXPECT_TRUE(*png_fils == *png) << contexte;

      auto r = decoder_png(*png);
      ASSERT_TRUE(r.has_value()) << contexte << " : " << afficher_erreur(r.error());
      EXPECT_EQ(r->image, image) << contexte;
      EXPECT_TRUE(r->avertissements.empty()) << contexte;
      std::string erreur;
      const auto a_part = decoder_a_part(*png, c.l, c.h, erreur);
      EXPECT_EQ(erreur, "") << contexte;
      EXPECT_TRUE(a_part == image.pixels) << contexte;
    }
  }
}

TEST(EncodagePng, LuParUnAutreDecodeur) {
  // ImageMagick reads the files made in several bands, transparent pixels included.
  struct Cas {
    std::uint32_t l, h, lignes_par_bande;
  };
  const Cas cas[] = {{1, 1, 1}, {1, 50, 3}, {37, 23, 4}, {640, 480, 100}};
  FilsParTache fils;
  std::uint64_t germe = 90;
  for (const Cas& c : cas) {
    const ImageRvba image = *nouvelle_image(c.l, c.h, pixels_varies(c.l, c.h, ++germe));
    auto png = encoder_png_par_bandes(image, fils, c.lignes_par_bande);
    ASSERT_TRUE(png.has_value());
    const auto px = decoder_avec_convert(*png);
    ASSERT_TRUE(px.has_value()) << c.l << " × " << c.h << " : /usr/bin/convert n'a pas lu le fichier";
    EXPECT_TRUE(*px == image.pixels) << c.l << " × " << c.h;
  }
}

TEST(EncodagePng, LeMemeFichierAvecOuSansParallelisme) {
  // Large enough for several bands of the default height; IDAT chunks stay small.
  const ImageRvba image = *nouvelle_image(900, 700, pixels_varies(900, 700, 3));
  auto seul = encoder_png(image);
  ASSERT_TRUE(seul.has_value());
  FilsParTache fils;
  auto parallele = encoder_png(image, fils);
  ASSERT_TRUE(parallele.has_value());
  EXPECT_TRUE(*seul == *parallele);
  EXPECT_EQ(decoder_png(*seul)->image, image);
  std::string erreur;
  const auto m = morceaux(*seul, erreur);
  EXPECT_EQ(erreur, "");
  ASSERT_GE(m.size(), 4u);
  EXPECT_EQ(m.front().type, "IHDR");
  EXPECT_EQ(m.back().type, "IEND");
  for (std::size_t i = 1; i + 1 < m.size(); ++i) {
    EXPECT_EQ(m[i].type, "IDAT");
    EXPECT_LE(m[i].donnees.size(), std::size_t{1} << 20);
  }
}

TEST(EncodagePng, CoteAuDelaDeCeQuUnPngDecrit) {
  // PNG sides stop at 2^31 − 1; the size is refused before any pixel is read.
  for (const auto& [l, h] : {std::pair{2147483648u, 1u}, std::pair{1u, 4294967295u}}) {
    const ImageRvba image{l, h, {}};
    auto png = encoder_png(image);
    ASSERT_FALSE(png.has_value());
    EXPECT_EQ(png.error(), Erreur::image(fmt::format(
                               "encodage PNG : une image PNG a au plus 2147483647 pixels de côté, "
                               "pas {} × {}", l, h)));
  }
}
