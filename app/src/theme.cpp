/*
 * Builds the interface theme (a light palette, a dark palette and the platform measures) from
 * fixed per-platform tables, keeps one copy for the whole process, and installs it into a boite
 * context as styles. The platform comes from the KESTRANI_SYSTEME variable. palette_du_theme picks
 * a base row by platform and mode and, when an accent is given, rewrites the accent fields and
 * chooses a readable text colour for them. theme() and installer_polices_et_theme share one
 * call_once, so whichever runs first fixes the theme for good, and only a first call from
 * installer_polices_et_theme uses the system colours it reads.
 */
#include "theme.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "typographie.hpp"

namespace kestrani {

namespace {

using boite::Couleur;

// The 31 colours of a base palette, "RRGGBBAA" premultiplied, in field order.
using Table = std::array<std::uint32_t, 31>;

// Flavour then mode: macOS light, macOS dark, Windows light, Windows dark, Linux light, Linux dark.
constexpr Table BASES[6] = {
    {0xffffffff, 0xf6f6f6ff, 0xe6e6e6ff, 0x272727ff, 0x808080ff, 0xbdbdbdff, 0x0000000c, 0x00000019,
     0xfbfbfbff, 0xd6d6d6ff, 0xccccccff, 0x1d1d1dff, 0x007affff, 0x007affff, 0x0068d9ff, 0xffffffff,
     0x0064e1ff, 0xffffffff, 0xff383cff, 0x262628f2, 0xf5f5f5ff, 0xff7a70ff, 0x0000003c, 0xffffffff,
     0xd9d9d9ff, 0xe8e8e8ff, 0x00000000, 0x00000000, 0xf0f0f0ff, 0xfbfbfbff, 0xfbfbfbff},
    {0x1e1e1eff, 0x282828ff, 0x343434ff, 0xddddddff, 0x9a9a9aff, 0x565656ff, 0x0c0c0c0c, 0x19191919,
     0x1c1c1cff, 0x333333ff, 0x464646ff, 0xf2f2f2ff, 0x007affff, 0x007affff, 0x0068d9ff, 0xffffffff,
     0x0059d1ff, 0xffffffff, 0xff4245ff, 0x343436f2, 0xf5f5f5ff, 0xff7a70ff, 0x0000008c, 0x1e1e1eff,
     0x3c3c3cff, 0x2e2e2eff, 0x00000000, 0x00000000, 0x2e2e2eff, 0x1c1c1cff, 0x1c1c1cff},
    {0xf3f3f3ff, 0xeeeeeeff, 0xe5e5e5ff, 0x1a1a1aff, 0x5c5c5cff, 0x9c9c9cff, 0x00000009, 0x00000006,
     0x00000000, 0x00000000, 0x0067c0ff, 0xffffffff, 0x0067c0ff, 0x1975c5ff, 0x3183caff, 0xffffffff,
     0x0067c0ff, 0xffffffff, 0xc42b1cff, 0xf9f9f9ff, 0x1a1a1aff, 0xc42b1cff, 0x0000002e, 0xfbfbfbff,
     0xe5e5e5ff, 0xfbfbfbff, 0xe5e5e5ff, 0xccccccff, 0xe9e9e9ff, 0xffffffff, 0xf3f3f3ff},
    {0x202020ff, 0x1c1c1cff, 0x323232ff, 0xffffffff, 0xccccccff, 0x717171ff, 0x0f0f0f0f, 0x0a0a0a0a,
     0x00000000, 0x00000000, 0x4cc2ffff, 0x000000ff, 0x4cc2ffff, 0x48b2e9ff, 0x43a2d2ff, 0x000000ff,
     0x4cc2ffff, 0x000000ff, 0xff99a4ff, 0x2c2c2cff, 0xffffffff, 0xff99a4ff, 0x00000078, 0x2d2d2dff,
     0x303030ff, 0x2d2d2dff, 0x353535ff, 0x303030ff, 0x2d2d2dff, 0x2c2c2cff, 0x202020ff},
    {0xffffffff, 0xfafafbff, 0xe0e0e1ff, 0x333338ff, 0x75757aff, 0xadadb0ff, 0x0000000e, 0x00000021,
     0x00000000, 0x00000000, 0xdbdbdcff, 0x333338ff, 0x3584e4ff, 0x498fe6ff, 0x2d70c2ff, 0xffffffff,
     0x3584e4ff, 0xffffffff, 0xe01b24ff, 0x303033f2, 0xffffffff, 0xff7b63ff, 0x00000038, 0xebebecff,
     0x00000000, 0xebebecff, 0x00000000, 0x00000000, 0xebebecff, 0xffffffff, 0xffffffff},
    {0x2e2e32ff, 0x222226ff, 0x1d1d21ff, 0xffffffff, 0xa1a1a3ff, 0x6d6d71ff, 0x12121212, 0x29292929,
     0x00000000, 0x00000000, 0x4d4d51ff, 0xffffffff, 0x3584e4ff, 0x498fe6ff, 0x2d70c2ff, 0xffffffff,
     0x3584e4ff, 0xffffffff, 0xff7b63ff, 0x3a3a3ef2, 0xffffffff, 0xff7b63ff, 0x00000082, 0x434347ff,
     0x00000000, 0x434347ff, 0x00000000, 0x00000000, 0x434347ff, 0x36363aff, 0x36363aff},
};

// Maps column i of a BASES row to the Palette field it fills. depuis_table pairs them by index
// only, so this order must match the 31 columns; a swap would paint one role with another's
// colour.
constexpr Couleur Palette::*CHAMPS[31] = {
    &Palette::fond, &Palette::fond_secondaire, &Palette::bordure, &Palette::texte, &Palette::texte_secondaire,
    &Palette::texte_desactive, &Palette::voile_survol, &Palette::voile_pression, &Palette::fond_groupe,
    &Palette::bordure_groupe, &Palette::fond_choisi, &Palette::texte_choisi, &Palette::accent, &Palette::accent_survol,
    &Palette::accent_presse, &Palette::texte_sur_accent, &Palette::accent_plein, &Palette::texte_sur_accent_plein,
    &Palette::danger, &Palette::fond_bandeau, &Palette::texte_bandeau, &Palette::danger_bandeau, &Palette::ombre,
    &Palette::fond_champ, &Palette::bordure_champ, &Palette::fond_controle, &Palette::bordure_controle,
    &Palette::bordure_basse_controle, &Palette::fond_desactive, &Palette::fond_surface, &Palette::fond_pied,
};

// Converts each of the 31 packed values with Couleur::hex and stores it through CHAMPS. The mode
// flag is set separately because the tables hold colours only.
Palette depuis_table(const Table& t, bool sombre) {
  Palette p;
  for (std::size_t i = 0; i < 31; ++i) p.*CHAMPS[i] = Couleur::hex(t[i]);
  p.sombre = sombre;
  return p;
}

// One row per platform, read by mesures_de at the Systeme's integer value. The rows must follow
// the enum's order, and each row's values must follow the field order of Mesures, because
// aggregate initialisation is positional.
constexpr Mesures MESURES[3] = {
    {36, 28, 52, 36, 26, 18, 0, 36, 24, 36, 13, 11, 11, 13, 17, 8, 920, 7, 255, 255, 22, 10, 5, 0, 1, 1, 0, 1},
    {36, 32, 48, 40, 28, 20, 4, 32, 32, 32, 14, 12, 12, 20, 20, 10, 860, 4, 4, 4, 8, 8, 4, 1, 0, 0, 1, 0},
    {34, 34, 47, 40, 30, 16, 6, 34, 34, 34, 14.67f, 12, 12, 20, 20, 6, 840, 6, 6, 6, 12, 12, 5, 2, 0, 1, 0, 0},
};

// Mix a towards f by t on R, G, B: round(a + (f - a) t), halves away from zero, opaque.
Couleur melanger_vers(Couleur a, Couleur f, float t) {
  // Example: a channel of 0 mixed towards 255 at t = 0.1 gives 0 + 255 × 0.1 = 25.5, which rounds
  // to 26. The clamp keeps the cast inside 0 to 255 when t lies outside 0 to 1. Input alphas are
  // ignored.
  auto m = [t](std::uint8_t x, std::uint8_t y) {
    float v = std::round(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  return Couleur::opaque(m(a.r, f.r), m(a.g, f.g), m(a.b, f.b));
}

// Relative luminance in the sRGB and WCAG sense: each channel is linearised, then weighted. White
// gives 1, black gives 0, and alpha plays no part.
double luminance(Couleur c) {
  auto lin = [](std::uint8_t v) {
    double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

// Contrast ratio of two luminances, independent of their order, from 1 to 21. For example, white
// against black gives (1 + 0.05) / (0 + 0.05) = 21.
double rapport(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// g_drapeau guards the single write to g_theme. Every read goes through theme(), whose call_once
// makes the finished write visible to any thread.
std::once_flag g_drapeau;
Theme g_theme;

// The arguments of the first call win. Later calls, even with another platform or other colours,
// leave g_theme unchanged.
void construire_une_fois(Systeme s, const CouleursDuSysteme& c) {
  std::call_once(g_drapeau, [&] { g_theme = construire_theme(s, c); });
}

// Premultiplied black keeps its three colour channels at 0, so only the alpha a varies.
Couleur noir(std::uint8_t a) { return Couleur::premultipliee(0, 0, 0, a); }

}  // namespace

// Compared case-sensitively: only "macos" and "linux" select those platforms, and unset, empty or
// any other value gives Windows.
Systeme systeme_d_interface() {
  const char* v = std::getenv("KESTRANI_SYSTEME");
  if (!v) return Systeme::Windows;
  if (std::strcmp(v, "macos") == 0) return Systeme::MacOs;
  if (std::strcmp(v, "linux") == 0) return Systeme::Linux;
  return Systeme::Windows;
}

CouleursDuSysteme lire_accent_systeme() { return {}; }

// No bounds check: the enum's integer value must be 0, 1 or 2 to stay inside MESURES.
Mesures mesures_de(Systeme s) { return MESURES[static_cast<int>(s)]; }

// The row is platform × 2, plus 1 for dark. With the platforms in the order the BASES comment
// gives, Windows dark is 1 × 2 + 1 = row 3. Without an accent, the base row is returned as it is.
Palette palette_du_theme(Systeme s, bool sombre, std::optional<Couleur> accent) {
  Palette p = depuis_table(BASES[static_cast<int>(s) * 2 + (sombre ? 1 : 0)], sombre);
  if (!accent) return p;
  Couleur a = *accent;
  // Read before the next lines overwrite texte_sur_accent, so the base table's own text-on-accent
  // colour is the first one contraste_lisible tries.
  Couleur t = p.texte_sur_accent;
  p.accent = p.fond_choisi = p.accent_plein = a;
  // Hover and pressed states move the accent 10 % and 20 % towards the background. On a white
  // background, an accent channel of 0 becomes 26 and 51.
  p.accent_survol = melanger_vers(a, p.fond, 0.1f);
  p.accent_presse = melanger_vers(a, p.fond, 0.2f);
  p.texte_sur_accent = p.texte_choisi = p.texte_sur_accent_plein = contraste_lisible(a, t);
  return p;
}

// Each palette gets its own accent, so light and dark can differ. The reduced-motion flag is
// copied for duree_d_animation.
Theme construire_theme(Systeme s, const CouleursDuSysteme& c) {
  Theme t;
  t.palette_claire = palette_du_theme(s, false, c.accent_clair);
  t.palette_sombre = palette_du_theme(s, true, c.accent_sombre);
  t.mesures = mesures_de(s);
  t.plateforme = s;
  t.mouvement_reduit = c.mouvement_reduit;
  return t;
}

Couleur contraste_lisible(Couleur fond, Couleur texte) {
  double lf = luminance(fond);
  if (rapport(lf, luminance(texte)) >= 3.0) return texte;
  Couleur presque_noir = Couleur::opaque(29, 29, 29);
  if (rapport(lf, luminance(presque_noir)) >= rapport(lf, 1.0)) return presque_noir;
  return Couleur::opaque(255, 255, 255);
}

// c is premultiplied, so its channels are added as they stand and the background supplies the
// share that c's alpha leaves. For example, the Windows light hover veil 0x00000009 over its white
// surface gives 255 × (1 − 9/255) = 246. The background's alpha is ignored and the result is
// opaque.
Couleur composer_sur(Couleur fond, Couleur c) {
  float reste = 1.0f - static_cast<float>(c.a) / 255.0f;
  auto m = [reste](std::uint8_t v, std::uint8_t f) {
    float x = std::round(static_cast<float>(v) + static_cast<float>(f) * reste);
    return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f));
  };
  return Couleur::opaque(m(c.r, fond.r), m(c.g, fond.g), m(c.b, fond.b));
}

// Half the shorter side, floored, then held to 0 to 255 and to rayon_max. For example, a 30 × 120
// rectangle with rayon_max 12 gives 15, capped to 12.
boite::Arrondis arrondi_pilule(const boite::Rect& r, std::uint8_t rayon_max) {
  float demi = std::floor(std::min(r.largeur(), r.hauteur()) / 2);
  float v = std::clamp(demi, 0.0f, 255.0f);
  // std::clamp returns a NaN unchanged because both its comparisons are false. The test v == v,
  // false only for NaN, catches that case after the clamp.
  if (!(v == v)) v = 0;  // a NaN side
  return boite::Arrondis(std::min(v, static_cast<float>(rayon_max)));
}

// If it runs before installer_polices_et_theme, it builds the theme with no system colours, and
// that build then stands for the rest of the process.
const Theme& theme() {
  construire_une_fois(systeme_d_interface(), {});
  return g_theme;
}
const Palette& palette_claire() { return theme().palette_claire; }
const Palette& palette_sombre() { return theme().palette_sombre; }
// Returns a copy of the palette for the context's current mode, not a reference.
Palette palette_courante(const boite::Contexte& ctx) { return ctx.sombre() ? palette_sombre() : palette_claire(); }
const Mesures& mesures_du_theme() { return theme().mesures; }
Systeme systeme_du_theme() { return theme().plateforme; }
// Under reduced motion, every requested duration becomes 0.
float duree_d_animation(float secondes) { return theme().mouvement_reduit ? 0.0f : secondes; }

// Starts from the library's default appearance for the palette's mode, then overrides the window,
// menu, shadow, selection and widget-state fields. style_de_plateforme 0 is treated as macOS and 1
// as Windows; any other value takes the default branch of each choice.
boite::Apparence visuels_du_theme(const Palette& p, const Mesures& m) {
  boite::Apparence a = boite::style_par_defaut(p.sombre ? boite::Mode::Sombre : boite::Mode::Clair).apparence;
  bool mac = m.style_de_plateforme == 0, win = m.style_de_plateforme == 1;
  a.sombre = p.sombre;
  a.fond_panneau = p.fond;
  a.fond_fenetre = p.fond_surface;
  a.contour_fenetre = {1, p.bordure};
  a.arrondi_fenetre = m.arrondi_fenetre;
  a.arrondi_menu = m.arrondi_menu;
  std::uint8_t alpha = 0;
  boite::Vec2 decalage;
  float flou = 0;
  switch (m.style_de_plateforme) {
    case 0: decalage = {0, 12}, flou = 40, alpha = p.sombre ? 140 : 60; break;
    case 1: decalage = {0, 32}, flou = 64, alpha = p.sombre ? 94 : 48; break;
    default: decalage = {0, 4}, flou = 24, alpha = p.sombre ? 110 : 50; break;
  }
  a.ombre_fenetre = {decalage, flou, 0, noir(alpha)};
  // Popup shadows separate only Windows from the rest: alpha 66 or 36 with a drop of 8 on Windows,
  // and 110 or 40 with a drop of 4 elsewhere, the larger value in each pair for dark mode.
  std::uint8_t alpha_popup = win ? (p.sombre ? 66 : 36) : (p.sombre ? 110 : 40);
  a.ombre_popup = {{0, win ? 8.0f : 4.0f}, 16, 0, noir(alpha_popup)};
  a.fond_extreme = p.fond_champ;
  a.fond_rayures = p.fond_desactive;
  a.lien = p.accent;
  a.erreur = p.danger;
  a.texte.reset();
  a.fond_selection = p.accent.multipliee(p.sombre ? 0.55f : 0.3f);
  a.contour_selection = {1, p.accent};
  a.curseur_texte = p.accent;
  a.anneau_focus = p.accent;
  a.largeur_curseur = win ? 1.0f : 1.5f;
  // Control rounding is capped at 12 whatever the measures say, and all four widget states share
  // it.
  float r = std::min<float>(m.arrondi_controle, 12);
  a.non_interactif = {p.fond, p.fond, {1, p.bordure}, {1, p.texte}, r, 0};
  a.repos = {p.texte_desactive, Couleur::transparente(), {0, Couleur::transparente()}, {1, p.texte}, r, 0};
  // On macOS the hover veil is laid over the accent and the outline uses text-on-accent. Elsewhere
  // the veil is laid over the surface background and the outline uses ordinary text.
  Couleur survol = mac ? composer_sur(p.accent, p.voile_survol) : composer_sur(p.fond_surface, p.voile_survol);
  a.survole = {p.texte_secondaire, survol, {0, Couleur::transparente()}, {1, mac ? p.texte_sur_accent : p.texte}, r, 0};
  // The active and open states reuse the hover look unchanged.
  a.actif = a.survole;
  a.ouvert = a.survole;
  return a;
}

// Fills a complete style for one mode. Spacing, button margins, window margin and tooltip timing
// are fixed here for every platform; only the menu margin varies, 5 for style 0 and 4 otherwise.
// The animation length follows reduced motion.
void installer_style(const boite::Contexte& ctx, boite::Mode mode, const Palette& p, const Mesures& m) {
  boite::Style s;
  s.apparence = visuels_du_theme(p, m);
  s.textes = styles_de_texte(m);
  s.espacement = {8, 6};
  s.marge_bouton = {12, 5};
  s.hauteur_interaction = m.hauteur_controle;
  s.marge_fenetre = 18;
  s.marge_menu = m.style_de_plateforme == 0 ? 5 : 4;
  s.delai_infobulle = 0.35f;
  s.infobulle_en_mouvement = true;
  s.duree_animation = duree_d_animation(0.14f);
  ctx.definir_style(mode, s);
}

// construire_une_fois runs before palette_sombre() and mesures_du_theme(), so the accent read
// here, asked for only on Windows, is used as long as nothing built the theme earlier.
// KESTRANI_THEME set to "sombre" or "clair" forces that mode; unset or any other value follows the
// system.
void installer_polices_et_theme(const boite::Contexte& ctx) {
  Systeme s = systeme_d_interface();
  CouleursDuSysteme c = s == Systeme::Windows ? lire_accent_systeme() : CouleursDuSysteme{};
  construire_une_fois(s, c);
  installer_polices(ctx);
  installer_style(ctx, boite::Mode::Sombre, palette_sombre(), mesures_du_theme());
  installer_style(ctx, boite::Mode::Clair, palette_claire(), mesures_du_theme());
  const char* choix = std::getenv("KESTRANI_THEME");
  if (choix && std::strcmp(choix, "sombre") == 0) ctx.definir_preference(boite::Preference::Sombre);
  else if (choix && std::strcmp(choix, "clair") == 0) ctx.definir_preference(boite::Preference::Clair);
  else ctx.definir_preference(boite::Preference::Systeme);
}

}  // namespace kestrani
