// The form widgets: swatch, stepper, row of choices, text badge, alert line and separators.
#include "composants/formulaires.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "composants/boutons.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"

namespace kestrani {

using boite::Couleur;
using boite::Rect;
using boite::Reponse;
using boite::Sens;
using boite::Ui;
using boite::Vec2;

namespace {

// Adds the three channels as one lightness measure; pastille_a_un_contour compares two such sums.
int somme_rvb(Couleur c) { return c.r + c.g + c.b; }

boite::Police police_du_corps(const Mesures& m) { return {boite::Famille::Proportionnelle, m.taille_texte}; }

// The stepper's field, between its buttons, and the gap on each side of it.
constexpr float LARGEUR_DU_CHAMP_DU_COMPTEUR = 48, ESPACEMENT_DU_COMPTEUR = 2;

}  // namespace

// The width is one point divided by the native scale: at 2 physical pixels per point the stroke is
// 0.5 point, which is one physical pixel.
boite::Trait trait_d_un_pixel(const boite::Contexte& ctx, Couleur couleur) {
  return {1 / echelle_native(ctx), couleur};
}

// The zero-size space lays down the gap owed to the item already placed while the old spacing is
// still in force; setting the spacing first would give that gap the new value x too.
void changer_espacement_x(Ui& ui, float x) {
  ui.espace(0);
  ui.fixer_espacement_x(x);
}

// Rounds in physical pixels, then converts back to points: x = 10.3 at 2 pixels per point gives
// round(20.6) = 21, so 10.5.
float sur_la_grille(float x, float pixels_par_point) { return std::round(x * pixels_par_point) / pixels_par_point; }

// White on white gives 765 against 765, a difference of 0, so the swatch gets an outline; black on
// white gives 765, above 239, so it gets none.
bool pastille_a_un_contour(Couleur couleur, Couleur fond) {
  return std::abs(somme_rvb(couleur) - somme_rvb(fond)) <= 239;
}

// The blend can carry a partial alpha from its inputs; forcing 255 keeps the line fully opaque
// whatever the palette holds.
Couleur couleur_du_trait_de_rangee(const Palette& p) {
  Couleur c = p.fond_groupe.melangee(p.texte, 0.5f);
  c.a = 255;
  return c;
}

Reponse pastille_de_couleur(Ui& ui, Couleur couleur, bool choisie, std::string_view nom) {
  boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  Reponse r = ui.allouer(TAILLE_DE_PASTILLE, Sens::Clic);
  // The description is given before the visibility test, so the swatch is described even in frames
  // where it is not painted.
  decrire_pastille(ctx, r, choisie, nom);
  if (ui.est_visible(r.rect)) {
    const float survol = facteur_survol(ui, r, true);
    const float pression = facteur_pression(ui, r, true);
    const Vec2 c = r.rect.centre();
    // At full hover and no press the radius is 8.3; the press factor is subtracted so the dot
    // shrinks while held. The selection ring at 10.6 sits outside the dot at both extremes.
    const float rayon = 7.5f + 0.8f * survol - pression;
    const boite::Peintre pt = ui.peintre();
    pt.cercle_plein(c, rayon, couleur);
    if (pastille_a_un_contour(couleur, p.fond)) pt.cercle_contour(c, rayon, {1.0f, p.texte_desactive});
    if (choisie) pt.cercle_contour(c, 10.6f, {2.0f, p.accent});
    else if (survol > 0) pt.cercle_contour(c, 10.6f, {1.0f, p.texte_secondaire.multipliee(survol)});
  }
  return infobulle_de_bouton(ui, r, nom);
}

bool compteur(Ui& ui, std::uint32_t& valeur, std::string_view infobulle) {
  constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();
  const std::uint32_t avant = valeur;
  const Mesures& m = mesures_du_theme();
  changer_espacement_x(ui, ESPACEMENT_DU_COMPTEUR);
  // The value is tested again after the click because the value is unsigned: decrementing at 0
  // would wrap to MAX.
  if (bouton_icone_simple(ui, Icone::Moins, false, valeur > 0, textes().un_de_moins).clique && valeur > 0) --valeur;
  const Rect champ = ui.reserver({LARGEUR_DU_CHAMP_DU_COMPTEUR, m.hauteur_bouton_icone - 6});
  // The drag field covers the whole unsigned range; 0.05 is the drag speed passed to the toolkit.
  const Reponse glisse = ui.valeur_glissee(champ, valeur, 0, MAX, 0.05f, ui.id_auto());
  infobulle_de_bouton(ui, glisse, infobulle);
  // Same guard at the top: incrementing at MAX would wrap to 0.
  if (bouton_icone_simple(ui, Icone::Plus, false, valeur < MAX, textes().un_de_plus).clique && valeur < MAX) ++valeur;
  // Compared with the value at entry, so a change from either button or from dragging counts.
  return valeur != avant;
}

// Mirrors compteur's layout: two icon buttons, the field, and the two gaps set by
// changer_espacement_x between them.
Vec2 taille_compteur() {
  const Mesures& m = mesures_du_theme();
  return {2 * m.largeur_bouton_icone + LARGEUR_DU_CHAMP_DU_COMPTEUR + 2 * ESPACEMENT_DU_COMPTEUR, m.hauteur_bouton_icone};
}

boite::Vec2 taille_rangee(std::size_t n) {
  const Mesures& m = mesures_du_theme();
  const float g = m.boutons_groupes ? m.hauteur_groupe - m.hauteur_bouton_icone : 0;
  // n buttons with n - 1 gaps between them, plus g for the inset on both sides of a grouped row:
  // with no grouping, 3 buttons 28 wide and gaps of 4 give 3 × 32 − 4 = 92.
  const float largeur = static_cast<float>(n) * (m.largeur_bouton_icone + m.ecart_boutons) - m.ecart_boutons + g;
  // For n = 0 the formula gives −ecart_boutons (+ g), so the width is clamped at 0.
  return {std::max(largeur, 0.0f), m.hauteur_bouton_icone + g};
}

std::vector<Reponse> rangee_de_choix(Ui& ui, std::span<const ChoixDeRangee> choix, bool separateurs) {
  boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const bool groupes = m.boutons_groupes != 0;
  const float g = groupes ? m.hauteur_groupe - m.hauteur_bouton_icone : 0;
  const Reponse rangee = ui.allouer(taille_rangee(choix.size()), Sens::Survol);
  const Rect& r = rangee.rect;
  // What the buttons are drawn over: the window background, or the pill's fill when the row is
  // grouped; bouton_icone takes it as its backdrop.
  Couleur dessous = p.fond;
  if (groupes) {
    const boite::Arrondis pilule = arrondi_pilule(r, 255);
    const boite::Peintre pt = ui.peintre();
    pt.ombre(r, pilule.no, {{0, 1}, 4, 0, Couleur::premultipliee(0, 0, 0, p.sombre ? 40 : 12)});
    pt.rect_plein(r, pilule, p.fond_groupe);
    pt.rect_contour(r, pilule, trait_d_un_pixel(ctx, p.bordure_groupe));
    dessous = p.fond_groupe;
  }
  // Half of g on each side puts the buttons inside the pill, matching the g that taille_rangee
  // added.
  Ui enfant = ui.enfant(r.reduit(g / 2), boite::Disposition::gauche_droite());
  enfant.fixer_espacement_x(m.ecart_boutons);
  std::vector<Reponse> reponses;
  std::vector<bool> allumes;
  reponses.reserve(choix.size());
  for (const ChoixDeRangee& c : choix) {
    Reponse rep = bouton_icone(enfant, c.icone, c.choisi, c.actif, c.libelle, c.raccourci, dessous, std::nullopt);
    // A button counts as lit when chosen or when active and hovered; separators beside a lit
    // button are skipped.
    allumes.push_back(c.choisi || (c.actif && rep.survole));
    reponses.push_back(rep);
  }
  // Separators are drawn only on the grouped look and need at least two buttons to have a gap
  // between them.
  if (groupes && separateurs && reponses.size() >= 2) {
    const boite::Peintre pt = ui.peintre();
    const float ppp = echelle_native(ctx);
    const float cy = r.centre().y;
    const boite::Trait trait{1.0f, couleur_du_trait_de_rangee(p)};
    for (std::size_t i = 1; i < reponses.size(); ++i) {
      if (allumes[i - 1] || allumes[i]) continue;
      // The line goes midway between the two neighbours, snapped so that a one-point stroke stays
      // sharp; it spans 9 points above and below the row's centre.
      const float x = sur_la_grille((reponses[i - 1].rect.max.x + reponses[i].rect.min.x) / 2, ppp);
      pt.segment({x, cy - 9}, {x, cy + 9}, trait);
    }
  }
  return reponses;
}

namespace {
// Height is the small text size plus 7, rounded; the width is never less than that height, so a
// one-character badge is at least square (small text 11 gives 18 × 18 for text 5 wide).
Vec2 taille_de_pastille(const boite::Galerie& g) {
  const float h = std::round(mesures_du_theme().taille_petit_texte + 7);
  return {std::max(g.taille.x + 10, h), h};
}
boite::Galerie texte_de_pastille(const boite::Contexte& ctx, std::string_view texte, boite::Couleur c) {
  return disposer_texte(ctx, texte, {boite::Famille::Proportionnelle, mesures_du_theme().taille_petit_texte}, c);
}
}  // namespace

Vec2 taille_pastille_de_texte(const boite::Contexte& ctx, std::string_view texte) {
  // The colour does not affect the size, so a default one is used; the same sizing function as
  // pastille_de_texte keeps the two in step.
  return taille_de_pastille(texte_de_pastille(ctx, texte, boite::Couleur{}));
}

Reponse pastille_de_texte(Ui& ui, std::string_view texte) {
  boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const boite::Galerie g = texte_de_pastille(ctx, texte, p.texte_secondaire);
  Reponse r = ui.allouer(taille_de_pastille(g), Sens::Survol);
  // When not visible the space is still taken and the response returned, but nothing is painted.
  if (!ui.est_visible(r.rect)) return r;
  const boite::Peintre pt = ui.peintre();
  pt.rect_plein(r.rect, m.arrondi_petit, p.fond_surface);
  pt.rect_contour(r.rect, m.arrondi_petit, trait_d_un_pixel(ctx, p.bordure));
  pt.galerie(r.rect.centre() - g.taille / 2, g);
  return r;
}

void ligne_d_alerte(Ui& ui, std::string_view texte) {
  const boite::Disposition autour = ui.disposition();
  // The row follows a surrounding layout that prefers to run right to left.
  const bool vers_la_gauche = autour.direction == boite::Direction::DroiteGauche ||
                              (!autour.horizontale() && autour.croise == boite::Alignement::Fin);
  const boite::Disposition d{vers_la_gauche ? boite::Direction::DroiteGauche : boite::Direction::GaucheDroite,
                             boite::Alignement::Debut};
  ui.avec_disposition(d, [&](Ui& rangee) {
    boite::Contexte& ctx = rangee.contexte();
    const Palette p = palette_courante(ctx);
    const Mesures& m = mesures_du_theme();
    rangee.fixer_espacement_x(6);
    // The sign is a square one body-text line high, so it matches the height of the text beside
    // it.
    const float cote = std::round(ctx.hauteur_ligne(police_du_corps(m)));
    const Reponse signe = rangee.allouer({cote, cote}, Sens::Survol);
    if (rangee.est_visible(signe.rect))
      dessiner_icone(rangee.peintre(), signe.rect, Icone::Alerte, p.danger, p.fond_surface, 0);
    rangee.libelle(texte, police_du_corps(m), p.texte);
  });
}

void separateur_vertical(Ui& ui, float hauteur) {
  const Reponse r = ui.allouer({LARGEUR_DE_SEPARATEUR, hauteur}, Sens::Survol);
  if (!ui.est_visible(r.rect)) return;
  const boite::Contexte& ctx = ui.contexte();
  // The line is snapped to the pixel grid so a one-point stroke does not blur across two pixels.
  const float x = sur_la_grille(r.rect.centre().x, echelle_native(ctx));
  ui.peintre().segment({x, r.rect.min.y}, {x, r.rect.max.y}, {1.0f, palette_courante(ctx).bordure});
}

void espace_ou_separateur(Ui& ui) {
  // Icon buttons already sit in their own containers on the grouped look, so plain space is enough
  // there.
  if (mesures_du_theme().boutons_groupes) ui.espace(8);
  else separateur_vertical(ui, 20);
}

}  // namespace kestrani
