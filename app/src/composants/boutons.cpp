// Animated buttons: their hover and press values kept by the toolkit under the widget's id,
// their fills, their icon (or the check mark of a success flash) and their tooltips.
#include "composants/boutons.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "composants/formulaires.hpp"
#include "raccourcis.hpp"

namespace kestrani {

using boite::Couleur;
using boite::Galerie;
using boite::Id;
using boite::Police;
using boite::Rect;
using boite::Reponse;
using boite::Sens;
using boite::Ui;
using boite::Vec2;

namespace {

// Both durations are in seconds and go through duree_d_animation before use, so under reduced
// motion they can fall to 0, which skips the rise or the fade in progression_reussite.
constexpr float MONTEE_REUSSITE = 0.22f;  // the check mark's springy rise
constexpr float FONDU_REUSSITE = 0.2f;    // its fade at the end

// Negative spans are clamped to zero, so a repaint whose moment has already passed is asked for at
// once rather than with a negative delay.
boite::Duree en_duree(double secondes) {
  return std::chrono::duration_cast<boite::Duree>(std::chrono::duration<double>(std::max(secondes, 0.0)));
}

Police police_de_bouton(const Mesures& m) { return {boite::Famille::Proportionnelle, m.taille_texte}; }

}  // namespace

// This curve starts fast and slows at the end: t = 0 gives 0, t = 0.5 gives 1 - 0.125 = 0.875, and
// t = 1 gives 1.
float sortie_cubique(float t) {
  const float u = t - 1;
  return 1 + u * u * u;
}

// For example, when the pointer has just entered and the eased hover value is still exactly 0, one
// repaint is asked for so the next frame can start moving it.
void relancer_animation(const boite::Contexte& ctx, bool cible, float valeur) {
  if ((cible && valeur <= 0) || (!cible && valeur >= 1)) ctx.repeindre();
}

// The toolkit keeps the raw 0..1 value under the response's id extended with "survol", so each
// widget keeps its own hover state across frames.
float facteur_survol(Ui& ui, const Reponse& r, bool permis) {
  const boite::Contexte& ctx = ui.contexte();
  const bool cible = permis && r.survole;
  const float duree = duree_d_animation(cible ? 0.18f : 0.14f);
  const float v = ctx.animer_bool(r.id.avec("survol"), cible, duree);
  // When moving out, the curve is mirrored so the fall also starts fast. For example, raw v = 0.9
  // gives 1 - sortie_cubique(0.1) = 0.729.
  const float s = cible ? sortie_cubique(v) : 1 - sortie_cubique(1 - v);
  relancer_animation(ctx, cible, s);
  return s;
}

// The press value is left linear, with no easing, and is stored under a separate "presse" id so it
// never mixes with the hover value.
float facteur_pression(Ui& ui, const Reponse& r, bool actif) {
  return ui.contexte().animer_bool(r.id.avec("presse"), actif && r.enfonce, duree_d_animation(0.07f));
}

// For example, a text size of 13 gives an icon of 16. The 6-point gap after the icon is added
// wherever this size is used.
float taille_icone_de_bouton(const Mesures& m) { return std::round(m.taille_texte + 3); }

// For example, a height of 32 gives 16, clamped to 14; a height of 24 gives 12. A pill always gets
// 16.
float marge_de_bouton(const StyleBouton& style) {
  if (style.arrondi_max == 255) return 16;
  return std::clamp(style.hauteur / 2, 11.0f, 14.0f);
}

Couleur voile_de_bouton(const Palette& p, float survol, float pression) {
  // Scaling by the larger of the two values keeps the veil visible while a press lingers after the
  // pointer has left.
  return p.voile_survol.melangee(p.voile_pression, pression).multipliee(std::max(survol, pression));
}

CouleursBouton couleurs_bouton_anime(const Palette& p, bool calme, bool actif, float survol, float pression) {
  // The quiet look lays the veil over the control fill. When disabled, it keeps that fill and only
  // greys the text.
  if (calme) return {composer_sur(p.fond_controle, voile_de_bouton(p, survol, pression)),
                     actif ? p.texte : p.texte_desactive};
  if (!actif) return {p.fond_desactive, p.texte_desactive};
  return {p.accent.melangee(p.accent_survol, survol).melangee(p.accent_presse, pression), p.texte_sur_accent};
}

Couleur fond_bouton_choisi(const Palette& p, Systeme s, float survol, float pression) {
  // On Windows the selected fill leans towards the accent colours. Elsewhere a veil is composed
  // over it, and this is skipped entirely at rest.
  if (s == Systeme::Windows) return p.fond_choisi.melangee(p.accent_survol, survol).melangee(p.accent_presse, pression);
  if (survol > 0 || pression > 0) return composer_sur(p.fond_choisi, voile_de_bouton(p, survol, pression));
  return p.fond_choisi;
}

Reponse bouton_anime(Ui& ui, bool calme, const StyleBouton& style, std::optional<Icone> icone,
                     std::string_view libelle, bool actif) {
  boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const float e = taille_icone_de_bouton(m);
  // This gap must match the one in largeur_bouton_anime and libelle_visible, or a cut label would
  // no longer fit the width computed for it.
  const float part_icone = icone ? e + 6 : 0;
  // A label cut is shown whole in the tooltip; the button is still described by its whole label.
  const std::string visible = libelle_visible(ctx, style, icone.has_value(), libelle);
  Galerie g = disposer_texte(ctx, visible, police_de_bouton(m), p.texte);
  // The width is measured from the visible text, not the full label, so a fixed-width style keeps
  // its width.
  Reponse r = ui.allouer({largeur_bouton_anime(g.taille.x, style, icone.has_value()), style.hauteur},
                         actif ? Sens::Clic : Sens::Survol);
  decrire_bouton_anime(ctx, r, actif, libelle);
  if (visible != libelle) infobulle_de_bouton(ui, r, libelle);
  // Description and tooltip come before this return, so a button out of view is still described
  // and can still show its tooltip. Only painting and the animation reads are skipped.
  if (!ui.est_visible(r.rect)) return r;

  const float survol = facteur_survol(ui, r, actif);
  const float pression = facteur_pression(ui, r, actif);
  const boite::Arrondis rayon = arrondi_pilule(r.rect, style.arrondi_max);
  // This keeps the focus ring's corners on the same radius as the fill.
  ui.arrondir_focus(r.id, rayon.no);
  const CouleursBouton c = couleurs_bouton_anime(p, calme, actif, survol, pression);
  const boite::Peintre pt = ui.peintre();
  pt.rect_plein(r.rect, rayon, c.fond);
  if (systeme_du_theme() == Systeme::Windows && actif) {
    const float ppp = ctx.infos().pixels_par_point;
    pt.rect_contour(r.rect, rayon, {1.0f, calme ? p.bordure_controle : Couleur::premultipliee(20, 20, 20, 20)});
    // The line sits half a physical pixel above the bottom, so its one-pixel width fills exactly
    // the last pixel row. For example, at 2 pixels per point it sits 0.25 points up.
    const float y = r.rect.max.y - 0.5f / ppp;
    const Couleur bas = calme ? p.bordure_basse_controle : Couleur::premultipliee(0, 0, 0, p.sombre ? 36 : 102);
    // A path rather than the painter's segment, which shifts its ends by half a pixel and would lay
    // half of this edge below the button.
    const std::array<Vec2, 2> bord{Vec2{r.rect.min.x + rayon.no, y}, Vec2{r.rect.max.x - rayon.no, y}};
    pt.polyligne(bord, false, {1 / ppp, bas});
  }

  // The content is centred on the button.
  float x = r.rect.centre().x - (part_icone + g.taille.x) / 2;
  const float cy = r.rect.centre().y;
  if (icone) {
    peindre_icone_de_bouton(ui, style.id_de_reussite, Rect::depuis_taille({x, cy - e / 2}, {e, e}), e, pression,
                            *icone, c.texte, c.fond, survol);
    x += e + 6;
  }
  pt.galerie({x, cy - g.taille.y / 2}, g, c.texte);
  return r;
}

Reponse bouton_icone(Ui& ui, Icone icone, bool choisi, bool actif, std::string_view libelle,
                     std::optional<std::string_view> raccourci, std::optional<Couleur> fond,
                     std::optional<Id> reussite) {
  boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  Reponse r = ui.allouer({m.largeur_bouton_icone, m.hauteur_bouton_icone}, actif ? Sens::Clic : Sens::Survol);
  decrire_bouton_icone(ctx, r, actif, choisi, libelle);
  // Unlike bouton_anime, an icon button out of view returns before its tooltip is attached.
  if (!ui.est_visible(r.rect)) return r;

  const float survol = facteur_survol(ui, r, actif);
  const float pression = facteur_pression(ui, r, actif);
  const boite::Arrondis rayon = arrondi_pilule(r.rect, m.arrondi_bouton_icone);
  ui.arrondir_focus(r.id, rayon.no);
  const boite::Peintre pt = ui.peintre();
  // dessous follows the colour actually painted under the icon: the given or palette background,
  // the selected fill, or the veil composed over the background. It is passed on as the icon's
  // second colour.
  Couleur dessous = fond.value_or(p.fond);
  if (choisi) {
    dessous = fond_bouton_choisi(p, systeme_du_theme(), survol, pression);
    pt.rect_plein(r.rect, rayon, dessous);
  } else if (actif && (survol > 0 || pression > 0)) {
    const Couleur voile = voile_de_bouton(p, survol, pression);
    pt.rect_plein(r.rect, rayon, voile);
    dessous = composer_sur(dessous, voile);
  }
  const Couleur teinte = choisi ? p.texte_choisi : actif ? p.texte : p.texte_desactive;
  peindre_icone_de_bouton(ui, reussite, r.rect, m.taille_icone, pression, icone, teinte, dessous, survol);
  infobulle_de_bouton(ui, r, libelle, raccourci);
  return r;
}

Reponse bouton_icone_simple(Ui& ui, Icone icone, bool choisi, bool actif, std::string_view libelle,
                            std::optional<std::string_view> raccourci) {
  return bouton_icone(ui, icone, choisi, actif, libelle, raccourci, std::nullopt, std::nullopt);
}

Reponse bouton_icone_reussite(Ui& ui, Icone icone, std::string_view libelle, std::optional<std::string_view> raccourci,
                              Id reussite) {
  return bouton_icone(ui, icone, false, true, libelle, raccourci, std::nullopt, reussite);
}

// A fixed width always wins. Otherwise, for example, text 60 wide with no icon and a non-pill
// height of 32 gives 60 + 2 × 14 = 88.
float largeur_bouton_anime(float largeur_du_texte, const StyleBouton& style, bool avec_icone) {
  const float part_icone = avec_icone ? taille_icone_de_bouton(mesures_du_theme()) + 6 : 0;
  return style.largeur.value_or(largeur_du_texte + part_icone + 2 * marge_de_bouton(style));
}

std::string libelle_visible(const boite::Contexte& ctx, const StyleBouton& style, bool avec_icone,
                            std::string_view libelle) {
  // Without a fixed width the label is never cut, so bouton_anime attaches no tooltip of its own.
  if (!style.largeur) return std::string(libelle);
  const Mesures& m = mesures_du_theme();
  const float part_icone = avec_icone ? taille_icone_de_bouton(m) + 6 : 0;
  return couper_a_la_largeur(ctx, libelle, police_de_bouton(m), *style.largeur - part_icone - 2 * marge_de_bouton(style));
}

float largeur_bouton_anime(const boite::Contexte& ctx, const StyleBouton& style, bool avec_icone,
                           std::string_view libelle) {
  // The colour is irrelevant here; only the laid-out size is used.
  const float texte = disposer_texte(ctx, libelle, police_de_bouton(mesures_du_theme()), Couleur{}).taille.x;
  return largeur_bouton_anime(texte, style, avec_icone);
}

namespace {
StyleBouton style_secondaire() {
  const Mesures& m = mesures_du_theme();
  // The style has no fixed width and no success flash, so its width always comes from the label.
  return {std::nullopt, std::nullopt, m.hauteur_controle, m.arrondi_controle};
}
}  // namespace

Reponse bouton_secondaire(Ui& ui, std::string_view libelle) {
  return bouton_anime(ui, true, style_secondaire(), std::nullopt, libelle, true);
}

float largeur_bouton_secondaire(const boite::Contexte& ctx, std::string_view libelle) {
  return largeur_bouton_anime(ctx, style_secondaire(), false, libelle);
}

Reponse bouton_dimensionne(Ui& ui, std::string_view libelle, bool accent, float largeur, float hauteur,
                           std::uint8_t arrondi_max) {
  return bouton_anime(ui, !accent, {largeur, std::nullopt, hauteur, arrondi_max}, std::nullopt, libelle, true);
}

Reponse bouton_principal(Ui& ui, std::optional<Icone> icone, std::string_view libelle, bool actif,
                         std::optional<std::string_view> raccourci, std::optional<std::string_view> infobulle,
                         std::optional<Id> reussite) {
  const Mesures& m = mesures_du_theme();
  // With no fixed width the label is never cut, so only the tooltips below can be attached.
  Reponse r = bouton_anime(ui, false, {std::nullopt, reussite, m.hauteur_bouton, m.arrondi_bouton}, icone, libelle,
                           actif);
  if (infobulle) return infobulle_de_bouton(ui, r, *infobulle, raccourci);
  if (raccourci) return infobulle_de_bouton(ui, r, libelle, raccourci);
  return r;
}

std::optional<float> progression_reussite(double ecoule, float montee, float fondu) {
  if (ecoule >= DUREE_REUSSITE) return std::nullopt;
  ecoule = std::max(ecoule, 0.0);
  if (montee > 0 && ecoule < montee) {
    const float w = 1 - static_cast<float>(ecoule) / montee;
    return 1 - w * w * w + w * std::sin(std::numbers::pi_v<float> * w);
  }
  if (fondu > 0 && ecoule > DUREE_REUSSITE - fondu) return static_cast<float>((DUREE_REUSSITE - ecoule) / fondu);
  return 1.0f;
}

std::optional<float> avancer_reussite(const boite::Contexte& ctx, Id id, std::chrono::steady_clock::time_point maintenant) {
  const std::optional<Instant> debut = lire_instant(ctx, id);
  // With no stored start instant, no flash is running for this id.
  if (!debut) return std::nullopt;
  const double e = std::chrono::duration<double>(maintenant - *debut).count();
  const float montee = duree_d_animation(MONTEE_REUSSITE), fondu = duree_d_animation(FONDU_REUSSITE);
  const std::optional<float> s = progression_reussite(e, montee, fondu);
  if (!s) {
    oublier_instant(ctx, id);
    return std::nullopt;
  }
  // Frames while the check mark moves; while it holds still, one frame when it starts to fade
  // (or, without animations, when the flash ends).
  const double debut_fondu = DUREE_REUSSITE - fondu;
  if ((montee > 0 && e < montee) || (fondu > 0 && e > debut_fondu)) ctx.repeindre();
  else ctx.repeindre_apres(en_duree((fondu > 0 ? debut_fondu : DUREE_REUSSITE) - e));
  return s;
}

void peindre_icone_de_bouton(Ui& ui, std::optional<Id> reussite, const Rect& zone, float taille, float pression,
                             Icone icone, Couleur teinte, Couleur couleur_seconde, float survol) {
  const boite::Contexte& ctx = ui.contexte();
  std::optional<float> flash;
  if (reussite) flash = avancer_reussite(ctx, *reussite, std::chrono::steady_clock::now());
  float t = survol;
  // During a flash the check mark replaces the icon, and the hover animation is switched off. The
  // size runs from 0.7 up to 1.06 of the side, since the overshoot is capped at 1.2, and the tint
  // fades with the progress.
  if (flash) {
    const float s = std::max(*flash, 0.0f);
    taille *= 0.7f + 0.3f * std::min(s, 1.2f);
    teinte = teinte.multipliee(std::min(s, 1.0f));
    icone = Icone::Coche;
    t = 0;
  } else {
    // Without a flash, a full press shrinks the icon by 8 percent.
    taille *= 1 - 0.08f * pression;
  }
  const float ppp = ctx.infos().pixels_par_point;
  Vec2 coin = zone.centre() - Vec2{taille / 2, taille / 2};
  // Snapping the corner to physical pixels keeps the icon sharp. For example, at 1.5 pixels per
  // point, x = 10.1 becomes round(15.15) / 1.5 = 10.
  coin = {std::round(coin.x * ppp) / ppp, std::round(coin.y * ppp) / ppp};
  dessiner_icone(ui.peintre(), Rect::depuis_taille(coin, {taille, taille}), icone, teinte, couleur_seconde, t);
}

Reponse infobulle_de_bouton(Ui& ui, const Reponse& r, std::string_view texte, std::optional<std::string_view> second) {
  ui.infobulle(r, [&](Ui& u) {
    boite::Contexte& ctx = u.contexte();
    const Palette p = palette_courante(ctx);
    const Mesures& m = mesures_du_theme();
    const Police police = police_de_bouton(m);
    float h = ctx.hauteur_ligne(police);
    // With a shortcut badge, the row grows to the small text size plus 7, rounded, so the badge
    // fits.
    if (second) h = std::max(h, std::round(m.taille_petit_texte + 7));
    const Vec2 debut = u.rect_disponible().min;
    Ui rangee = u.enfant(Rect(debut, {u.rect_max().max.x, debut.y + h}), boite::Disposition::gauche_droite());
    rangee.fixer_espacement_x(8);
    rangee.libelle(texte, police, p.texte, false);
    if (second) pastille_de_texte(rangee, *second);
    u.adopter(rangee);
  });
  // The response is returned unchanged, so callers like bouton_principal can return the call
  // directly.
  return r;
}

// The same key always gives the same id, so the code that starts a flash and the button that shows
// it meet without sharing any other state.
Id id_reussite(std::string_view cle) { return Id::de("reussite").avec(cle); }

void lancer_reussite(const boite::Contexte& ctx, Id id) {
  // Storing a new instant over an old one restarts a running flash from its rise. The repaint lets
  // the next frame begin drawing it.
  memoriser_instant(ctx, id);
  ctx.repeindre();
}

}  // namespace kestrani
