// The search field: background and focus mark by flavour, magnifier, text edit, clear button.
#include "composants/recherche.hpp"

#include <algorithm>

#include "composants/boutons.hpp"
#include "composants/formulaires.hpp"
#include "icones.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

using boite::Couleur;
using boite::Id;
using boite::Rect;
using boite::Reponse;
using boite::Ui;
using boite::Vec2;

namespace {

// The corner radius and fill that peindre_fond used: the fill is what the magnifier and clear
// icons are drawn over, and the radius sets the focus mark's shape and the magnifier's inset.
struct FondDeChamp {
  float rayon = 0;
  Couleur remplissage;
};

// The field's background by flavour, painted under everything else.
FondDeChamp peindre_fond(Ui& ui, const Rect& r, const Palette& p, const Mesures& m, bool focus) {
  const boite::Contexte& ctx = ui.contexte();
  const boite::Peintre pt = ui.peintre();
  const float arrondi = m.arrondi_controle;
  switch (systeme_du_theme()) {
    case Systeme::MacOs:
      // The grouped look uses the same shadowed pill as rangee_de_choix, so a search field in a
      // toolbar matches the button groups.
      if (m.boutons_groupes) {
        const float pilule = arrondi_pilule(r, 255).no;
        pt.ombre(r, pilule, {{0, 1}, 4, 0, Couleur::premultipliee(0, 0, 0, p.sombre ? 40 : 12)});
        pt.rect_plein(r, pilule, p.fond_groupe);
        pt.rect_contour(r, pilule, trait_d_un_pixel(ctx, p.bordure_groupe));
        return {pilule, p.fond_groupe};
      }
      pt.rect_plein(r, arrondi, p.fond_champ);
      pt.rect_contour(r, arrondi, trait_d_un_pixel(ctx, p.bordure_champ));
      return {arrondi, p.fond_champ};
    case Systeme::Windows: {
      // On Windows the field turns to the surface colour while it has the focus.
      const Couleur fond = focus ? p.fond_surface : p.fond_champ;
      pt.rect_plein(r, arrondi, fond);
      pt.rect_contour(r, arrondi, trait_d_un_pixel(ctx, p.bordure_champ));
      return {arrondi, fond};
    }
    // On Linux the field is a plain fill with no outline.
    case Systeme::Linux:
      pt.rect_plein(r, arrondi, p.fond_champ);
      return {arrondi, p.fond_champ};
  }
  // Reached only for a value outside the enumerators, which none of the switch's cases return for.
  return {arrondi, p.fond_champ};
}

void peindre_marque_de_focus(Ui& ui, const Rect& r, float rayon, const Palette& p, bool focus) {
  const boite::Peintre pt = ui.peintre();
  const Systeme s = systeme_du_theme();
  if (s == Systeme::Windows) {
    // A bar along the bottom edge, thicker and in the accent while the field has the focus.
    const float epaisseur = focus ? 2.0f : 1.0f;
    // The bar is inset by half the radius at each end so it stays inside the rounded corners; only
    // its bottom corners are rounded.
    const Rect barre({r.min.x + rayon / 2, r.max.y - epaisseur}, {r.max.x - rayon / 2, r.max.y});
    pt.rect_plein(barre, boite::Arrondis(0, 0, rayon, rayon), focus ? p.accent : p.texte_secondaire);
    return;
  }
  if (!focus) return;
  const bool mac = s == Systeme::MacOs;
  const Rect anneau = r.elargi(mac ? 2.0f : 1.0f);
  const float demi = std::min(anneau.largeur(), anneau.hauteur()) / 2;
  // The ring sits outside the field, so its radius is the field's plus 2, capped at the toolkit's
  // 255 and at half the ring's smaller side: a 28-high pill (radius 14) grows to 32 high on macOS,
  // giving min(16, 16) = 16.
  const float arrondi = std::min(std::min(rayon + 2, 255.0f), demi);
  pt.rect_contour(anneau, arrondi, {mac ? 3.0f : 2.0f, p.accent.multipliee(0.5f)});
}

}  // namespace

Reponse champ_de_recherche(Ui& ui, const Rect& r, std::string& texte, Id id, std::string_view indice) {
  boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const bool focus = a_le_focus(ui, id);
  const bool vide = texte.empty();  // before the edit runs
  const FondDeChamp fond = peindre_fond(ui, r, p, m, focus);
  peindre_marque_de_focus(ui, r, fond.rayon, p, focus);

  const float cy = r.centre().y;
  const float k = std::min(m.taille_icone, 16.0f);
  // A pill field has rounder ends, so the magnifier sits further in.
  const float gauche = r.min.x + (fond.rayon < r.hauteur() / 2 ? 9.0f : 12.0f);
  const boite::Peintre pt = ui.peintre();
  dessiner_icone(pt, Rect::depuis_taille({gauche, cy - k / 2}, {k, k}), Icone::Loupe, p.texte_secondaire,
                 fond.remplissage, 0);

  const boite::Police corps{boite::Famille::Proportionnelle, m.taille_texte};
  const float demi_hauteur = (ctx.hauteur_ligne(corps) + 4) / 2;
  // The edit's right end leaves 30 points for the clear button when there is text, else 10.
  const Rect edition({gauche + k + 6, cy - demi_hauteur}, {r.max.x - (vide ? 10.0f : 30.0f), cy + demi_hauteur});
  const Reponse reponse = ui.champ_de_texte(edition, texte, id, indice, p.texte_secondaire, corps, p.texte);
  // Empty text has nothing to clear, so no button is placed.
  if (vide) return reponse;

  // The clear button. Its press takes the pointer from the text edit, which lets go of the
  // keyboard: when the edit had it at the press, it gets it back once the text is cleared.
  const Id id_effacer = id.avec("effacer");
  const Id focus_au_clic = id_effacer.avec("focus");
  const Vec2 centre{r.max.x - 16, cy};
  const Reponse b = ui.interagir(Rect::centre_sur(centre, {22, 22}), id_effacer, boite::Sens::Clic);
  ctx.decrire(b.id, b.rect, boite::Role::Bouton, textes().effacer_recherche, true, std::nullopt);
  // The focus is recorded only on the frame of the press, before the press takes it away from the
  // edit.
  if (b.enfonce && ctx.pointeur().presse[0]) ctx.memoriser<bool>(focus_au_clic, focus);
  const float survol = facteur_survol(ui, b, true);
  if (survol > 0) pt.cercle_plein(centre, 10, p.voile_survol.multipliee(survol));
  dessiner_icone(pt, Rect::centre_sur(centre, {14, 14}), Icone::Fermer, p.texte_secondaire, fond.remplissage, survol);
  infobulle_de_bouton(ui, b, textes().effacer_recherche);
  if (b.clique) {
    texte.clear();
    // The focus is given back only when the edit had it at the press.
    if (ctx.lire<bool>(focus_au_clic).value_or(false)) ui.donner_focus(id);
  }
  // Forgotten once the button is released, so no stale value outlives the press.
  if (!b.enfonce) ctx.oublier<bool>(focus_au_clic);
  return reponse;
}

}  // namespace kestrani
