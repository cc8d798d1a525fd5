// The toolkit's pure values: premultiplied colours and their one conversion for drawing,
// identifiers, rectangles, the desktop's scale, where a wrapped line ends, what a text shows of the
// characters its typeface lacks.
#include "boite/boite.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "boite/noyau.hpp"
#include "polices.hpp"

namespace {

using boite::Couleur;
using boite::Id;
using boite::Rect;
using boite::Vec2;

TEST(BoiteCouleur, PremultiplieeRameneeDroiteAuDessin) {
  struct Cas {
    Couleur c;
    std::uint32_t attendu;  // R | G << 8 | B << 16 | A << 24
  };
  const Cas cas[] = {
      {Couleur::opaque(10, 20, 30), 0xff1e140au},
      {Couleur::premultipliee(0, 0, 0, 0x2e), 0x2e000000u},
      {Couleur::premultipliee(12, 12, 12, 12), 0x0cffffffu},             // translucent white
      {Couleur::premultipliee(0x26, 0x26, 0x28, 0xf2), 0xf22a2828u},     // 38 * 255 / 242 = 40.04
      {Couleur::transparente(), 0u},
      {Couleur::premultipliee(200, 0, 0, 100), 0x640000ffu},             // out of range: clamped
  };
  for (const Cas& c : cas) EXPECT_EQ(c.c.pour_rendu(), c.attendu) << std::hex << c.attendu;
}

TEST(BoiteCouleur, MultiplieeEtMelangee) {
  EXPECT_EQ(Couleur::opaque(0, 103, 192).multipliee(0.3f), Couleur::premultipliee(0, 31, 58, 77));
  EXPECT_EQ(Couleur::opaque(255, 255, 255).multipliee(0.0f), Couleur::transparente());
  EXPECT_EQ(Couleur::opaque(100, 100, 100).multipliee(3.0f), Couleur::opaque(255, 255, 255).multipliee(1.0f));
  EXPECT_EQ(Couleur::premultipliee(0, 0, 0, 9).melangee(Couleur::premultipliee(0, 0, 0, 6), 0.5f),
            Couleur::premultipliee(0, 0, 0, 8));
  EXPECT_EQ(Couleur::droite(255, 0, 0, 128), Couleur::premultipliee(128, 0, 0, 128));
  EXPECT_EQ(Couleur::hex(0x3584e4ff), Couleur::opaque(0x35, 0x84, 0xe4));
}

TEST(BoiteId, StablesEtDistincts) {
  EXPECT_EQ(Id::de("survol"), Id::de("survol"));
  EXPECT_NE(Id::de("survol"), Id::de("presse"));
  EXPECT_EQ(Id::de("reussite").avec("copier-vignette"), Id::de("reussite").avec("copier-vignette"));
  EXPECT_NE(Id::de("reussite").avec("copier-vignette"), Id::de("reussite").avec("copier-editeur"));
  EXPECT_NE(Id::de("a").avec("b"), Id::de("b").avec("a"));
  EXPECT_NE(Id::de("selection").avec(0), Id::de("selection").avec(1));
  EXPECT_NE(boite::ID_RACINE, Id::de("editeur"));
}

TEST(BoiteRect, Operations) {
  Rect r({10, 20}, {110, 50});
  EXPECT_EQ(r.largeur(), 100);
  EXPECT_EQ(r.hauteur(), 30);
  EXPECT_EQ(r.centre(), (Vec2{60, 35}));
  EXPECT_TRUE(r.contient({10, 20}));
  EXPECT_FALSE(r.contient({9.9f, 20}));
  EXPECT_EQ(r.reduit(5), Rect({15, 25}, {105, 45}));
  EXPECT_TRUE(Rect::rien().est_vide());
  EXPECT_EQ(Rect::rien().union_avec(r), r);
  EXPECT_EQ(r.inter(Rect({100, 0}, {200, 30})), Rect({100, 20}, {110, 30}));
}

// ---- The desktop's scale ----

// Xft.dpi ÷ 96 from the resources the desktop publishes; nothing usable gives none.
TEST(BoiteEchelle, LuDesRessourcesDuBureau) {
  struct Cas {
    std::string_view ressources;
    std::optional<float> attendue;
  };
  const Cas cas[] = {
      {"Xft.dpi:\t192\n", 2.0f},
      {"Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 1.25f},
      {"Xft.dpi: 144", 1.5f},
      {"Xft.dpi :\t96.0\r\n", 1.0f},
      {"Xft.dpi:\t96\nXft.dpi:\t192\n", 2.0f},       // the last one wins
      {"Xft.dpi:\t192\nXft.dpi:\tbeaucoup\n", 2.0f},  // a later unreadable one says nothing
      {"", std::nullopt},
      {"Xcursor.size:\t48\n", std::nullopt},
      {"*dpi:\t192\n", std::nullopt},
      {"Xft.dpix:\t192\n", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"Xft.dpi:\t-96\n", std::nullopt},
      {"Xft.dpi:\t192 dpi\n", std::nullopt},
      {"Xft.dpi:\tnan\n", std::nullopt},
      {"Xft.dpi:\n", std::nullopt},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.ressources));
    EXPECT_EQ(boite::echelle_des_ressources(c.ressources), c.attendue);
  }
}

// KESTRANI_ECHELLE wins over the resources when it holds a number above 0; every scale is kept
// within the bounds; nothing at all gives 1.
TEST(BoiteEchelle, ForceeBorneeOuUn) {
  struct Cas {
    std::optional<std::string> variable;
    std::optional<std::string_view> ressources;
    float attendue;
  };
  const Cas cas[] = {
      {std::nullopt, std::nullopt, 1.0f},
      {std::nullopt, "Xcursor.size:\t48\n", 1.0f},
      {std::nullopt, "Xft.dpi:\t192\n", 2.0f},
      {"1.5", "Xft.dpi:\t192\n", 1.5f},
      {"2", std::nullopt, 2.0f},
      {"", "Xft.dpi:\t192\n", 2.0f},
      {"deux", "Xft.dpi:\t120\n", 1.25f},
      {"-2", std::nullopt, 1.0f},
      {"inf", std::nullopt, 1.0f},
      {"100", std::nullopt, boite::ECHELLE_MAX},
      {std::nullopt, "Xft.dpi:\t9600\n", boite::ECHELLE_MAX},
      {std::nullopt, "Xft.dpi:\t10\n", boite::ECHELLE_MIN},
  };
  const char* avant = std::getenv("KESTRANI_ECHELLE");
  const std::optional<std::string> garde = avant ? std::optional<std::string>(avant) : std::nullopt;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.variable.value_or("(unset)") + " / " + std::string(c.ressources.value_or("(none)")));
    if (c.variable) ::setenv("KESTRANI_ECHELLE", c.variable->c_str(), 1);
    else ::unsetenv("KESTRANI_ECHELLE");
    EXPECT_EQ(boite::echelle_du_bureau(c.ressources), c.attendue);
  }
  if (garde) ::setenv("KESTRANI_ECHELLE", garde->c_str(), 1);
  else ::unsetenv("KESTRANI_ECHELLE");
}

// ---- Font files handed to the toolkit ----

std::uint32_t lu32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
void ecrire32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8), p[3] = std::uint8_t(v);
}
// The table record of a tag in a font's directory.
std::uint8_t* enregistrement(std::vector<std::uint8_t>& o, const char* tag) {
  std::size_t n = std::size_t(o[4]) << 8 | o[5];
  for (std::size_t i = 0; i < n; ++i)
    if (!std::memcmp(&o[12 + i * 16], tag, 4)) return &o[12 + i * 16];
  return nullptr;
}

TEST(BoitePolice, SeuleUneFaceLisibleEstPriseParLaBoite) {
  auto inter = coeur::octets_inter_regulier();
  ASSERT_TRUE(boite::police_utilisable(inter));
  ASSERT_TRUE(boite::police_utilisable(coeur::octets_inter_gras()));
  const std::vector<std::uint8_t> base(inter.begin(), inter.end());
  struct Cas {
    const char* nom;
    std::function<void(std::vector<std::uint8_t>&)> abimer;
  };
  const Cas cas[] = {
      {"empty", [](auto& o) { o.clear(); }},
      {"random bytes", [](auto& o) { for (std::size_t i = 0; i < o.size(); ++i) o[i] = std::uint8_t(i * 131 + 7); }},
      {"cut in half", [](auto& o) { o.resize(o.size() / 2); }},
      {"directory cut", [](auto& o) { o.resize(40); }},
      {"collection", [](auto& o) { std::memcpy(o.data(), "ttcf", 4); }},
      {"table past the end", [](auto& o) { ecrire32(enregistrement(o, "glyf") + 12, std::uint32_t(o.size())); }},
      {"no character map", [](auto& o) { std::memcpy(enregistrement(o, "cmap"), "xmap", 4); }},
      {"outline offset past the outlines", [](auto& o) {
         // The last entry of the long-offset location table.
         std::uint8_t* loca = enregistrement(o, "loca");
         std::size_t debut = lu32(loca + 8), longueur = lu32(loca + 12);
         ecrire32(&o[debut + longueur - 4], 0x7fffffffu);
       }},
      {"character map of an unknown form", [](auto& o) {
         std::uint8_t* cmap = enregistrement(o, "cmap");
         std::size_t debut = lu32(cmap + 8);
         std::size_t n = std::size_t(o[debut + 2]) << 8 | o[debut + 3];
         for (std::size_t i = 0; i < n; ++i) {
           std::size_t sous = debut + lu32(&o[debut + 4 + i * 8 + 4]);
           o[sous] = 0, o[sous + 1] = 2;  // the high-byte form the renderer does not read
         }
       }},
  };
  for (const Cas& c : cas) {
    std::vector<std::uint8_t> o = base;
    c.abimer(o);
    EXPECT_FALSE(boite::police_utilisable(o)) << c.nom;
  }
}

// ---- Wrapping ----

// The lines a text is wrapped into at that width, every character one unit wide, each line trimmed
// of the blanks it ends with (as the toolkit draws them).
std::vector<std::string> lignes_enveloppees(std::string_view texte, float largeur) {
  std::vector<std::string> lignes;
  while (!texte.empty()) {
    const std::size_t fin = boite::detail::fin_de_ligne(texte, largeur, [](unsigned) { return 1.0f; });
    std::string ligne(texte.substr(0, fin));
    while (!ligne.empty() && ligne.back() == ' ') ligne.pop_back();
    lignes.push_back(std::move(ligne));
    texte.remove_prefix(fin);
    while (!texte.empty() && texte.front() == ' ') texte.remove_prefix(1);
  }
  return lignes;
}

// Lines break at blanks only, and inside a word only when it is wider than a whole line: an
// address, a path or a version number stays whole when a line holds it; never where a line would
// start with ; : ! ? » or end with «.
TEST(BoiteEnveloppe, CoupeAuxBlancsSaufDevantLaPonctuationFrancaise) {
  using L = std::vector<std::string>;
  struct Cas {
    std::string_view texte;
    float largeur;
    L attendues;
  };
  const Cas cas[] = {
      {"aaa bbb ccc", 7, L{"aaa bbb", "ccc"}},
      {"aaa bbb ccc", 100, L{"aaa bbb ccc"}},
      {"abcdefghij", 4, L{"abcd", "efgh", "ij"}},
      {"ab abcdefghij", 4, L{"ab", "abcd", "efgh", "ij"}},
      {"un,deux", 5, L{"un,de", "ux"}},
      {"mise à jour de 127.0.0.1", 20, L{"mise à jour de", "127.0.0.1"}},
      {"Fichier ~/.config/kestrani.json illisible", 26, L{"Fichier", "~/.config/kestrani.json", "illisible"}},
      {"La version 0.4.10 est prête.", 13, L{"La version", "0.4.10 est", "prête."}},
      {"x a,b;c!d?e\"f", 12, L{"x", "a,b;c!d?e\"f"}},
      {"Échec : « 1.2.3 » manque", 12, L{"Échec :", "« 1.2.3 »", "manque"}},
      {"voir https://exemple.org/une/adresse", 10, L{"voir", "https://ex", "emple.org/", "une/adress", "e"}},
      {"abc", 0.5f, L{"a", "b", "c"}},
      {"é à ü", 3, L{"é à", "ü"}},  // widths are per character, not per byte
      {"fige les écrans ; ce que tu captures", 16, L{"fige les", "écrans ; ce que", "tu captures"}},
      {"Ne se lit pas : /a", 14, L{"Ne se lit", "pas : /a"}},
      {"Tu es sûr ?", 10, L{"Tu es", "sûr ?"}},
      {"Oui ! Non", 6, L{"Oui !", "Non"}},
      {"a b  !", 5, L{"a", "b  !"}},
      {"répond à « chat »", 12, L{"répond à", "« chat »"}},
      {"ok « chat »", 8, L{"ok", "« chat »"}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.texte) + " at " + std::to_string(c.largeur));
    EXPECT_EQ(lignes_enveloppees(c.texte, c.largeur), c.attendues);
  }
}

// A character the interface's typeface has no glyph for is shown as its code point, never as the
// typeface's sign of a missing glyph, and an invisible one is left out; what it draws stays.
TEST(BoitePolice, UnCaractereSansGlypheSeMontreParSonPointDeCode) {
  ImFontAtlas atlas;
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;
  const auto inter = coeur::octets_inter_regulier();
  // The Latin ranges only: U+2764 lies past them.
  ImFont* police = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(inter.data()), static_cast<int>(inter.size()),
                                              16, &config, atlas.GetGlyphRangesDefault());
  ASSERT_TRUE(police && atlas.Build());
  struct Cas {
    std::string texte, montre;
  };
  const Cas cas[] = {
      {"le caractère « \U0001F600 » (U+1F600)", "le caractère « U+1F600 » (U+1F600)"},
      {"\u2764\uFE0F ok", "U+2764 ok"},
      {"a\u200Db\nété", "ab\nété"},
      {"Rien à changer", "Rien à changer"},
  };
  for (const Cas& c : cas) EXPECT_EQ(boite::detail::avec_les_points_de_code(c.texte, *police), c.montre) << c.texte;
}

// Every size asked of the shared atlas bakes at one of few sizes: a size that is no number or
// below 1 at 1, a huge one at the largest baked size (the text is drawn scaled from it).
TEST(BoitePolice, TaillesCuitesBornees) {
  auto n = std::make_shared<boite::detail::Noyau>();
  boite::Contexte ctx(n);
  using boite::Famille;
  for (float t : {std::nanf(""), -3.0f, 0.0f, 0.5f, 1.0f, 64.0f, 1e9f, std::numeric_limits<float>::infinity()}) {
    ctx.precharger_police({Famille::Proportionnelle, t});
    n->police({Famille::Proportionnelle, t});
  }
  ASSERT_EQ(n->demandees.size(), 2u);
  EXPECT_EQ(n->demandees[0].taille, 1.0f);
  EXPECT_EQ(n->demandees[1].taille, 64.0f);
}

// Pixels that do not make the announced size give a texture that never uploads, also when the
// size's byte count would wrap around 64 bits.
TEST(BoiteTexture, PixelsDUneAutreTailleJamaisCharges) {
  auto n = std::make_shared<boite::detail::Noyau>();
  boite::Contexte ctx(n);
  struct Cas {
    std::uint32_t largeur, hauteur;
    std::size_t octets;
  };
  const Cas cas[] = {{2, 2, 15}, {2, 2, 17}, {0, 4, 0}, {4, 0, 0}, {1u << 31, 1u << 31, 0}, {1u << 31, 1u << 30, 0}};
  for (const Cas& c : cas) {
    boite::Texture t =
        ctx.creer_texture("t", c.largeur, c.hauteur, std::vector<std::uint8_t>(c.octets), boite::Filtrage::Proche);
    EXPECT_TRUE(t.valide());
    EXPECT_EQ(t.nom_gl(), 0u);
  }
  EXPECT_TRUE(n->textures->a_charger.empty());
  ctx.creer_texture("t", 2, 2, std::vector<std::uint8_t>(16), boite::Filtrage::Proche);
  EXPECT_EQ(n->textures->a_charger.size(), 1u);
}

// The style given to a window's own editors follows the mode in use, also when the desktop's
// preference arrives after the window's first frame.
TEST(BoiteStyle, LeModeDuBureauArriveApresLePremierTour) {
  auto n = std::make_shared<boite::detail::Noyau>();
  boite::detail::FenetreNative f;
  ImGuiContext* avant = ImGui::GetCurrentContext();
  ImGuiContext* c = ImGui::CreateContext();
  ImGui::SetCurrentContext(c);
  auto fond = [] { return ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]); };
  auto attendu = [&](boite::Mode m) { return n->styles[static_cast<int>(m)].apparence.fond_panneau.pour_rendu(); };
  n->appliquer_style(f);
  EXPECT_EQ(fond(), attendu(boite::Mode::Clair));
  n->systeme_sombre = 1;
  n->appliquer_style(f);
  EXPECT_EQ(fond(), attendu(boite::Mode::Sombre));
  ImGui::DestroyContext(c);
  ImGui::SetCurrentContext(avant);
}

}  // namespace
