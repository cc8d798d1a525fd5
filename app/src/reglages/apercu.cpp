// The watermark preview: refresh and drawing.
#include "reglages/apercu.hpp"

#include <algorithm>
#include <cmath>

#include "composants/formulaires.hpp"
#include "filigrane_dessin.hpp"
#include "raccourcis.hpp"
#include "reglages/elements.hpp"
#include "reglages/exemple.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

// Every preview texture gets the same name and linear filtering, since the image is drawn scaled.
boite::Texture texture_de(const boite::Contexte& ctx, const coeur::ImageRvba& image) {
  return ctx.creer_texture("apercu-du-filigrane", image.largeur, image.hauteur, image.pixels,
                           boite::Filtrage::Lineaire);
}

}  // namespace

void rafraichir_apercu(EtatReglages& e) {
  const coeur::Filigrane& edite = e.configuration_editee.filigrane.dessin;
  // Nothing is done when a preview exists and was made from a watermark equal to the edited one.
  if (e.apercu && e.filigrane_de_l_apercu && *e.filigrane_de_l_apercu == edite) return;
  auto verifie = coeur::valider_filigrane(edite);
  if (verifie) {
    auto image = coeur::apposer_filigrane(*verifie, e.exemple);
    // When applying the watermark fails, edite is not recorded, so the next call tries again.
    if (!image) return;
    e.apercu = texture_de(e.contexte, *image);
  } else if (!e.apercu) {
    e.apercu = texture_de(e.contexte, e.exemple);
  } else {
    // A refused watermark with a preview already shown leaves both the texture and the recorded
    // watermark as they were, so validation runs again on every call.
    return;
  }
  // Recorded only once a texture has been made, then a repaint is asked for so the new preview
  // shows.
  e.filigrane_de_l_apercu = edite;
  e.contexte.repeindre();
}

float echelle_de_l_apercu(boite::Vec2 taille, float pixels_par_point) {
  // The smaller of the two fit ratios wins; the height loses 64 points for the caption.
  const float s = std::min(taille.x / LARGEUR_EXEMPLE, (taille.y - 64) / HAUTEUR_EXEMPLE);
  // The cap of 1 / ppp is one image pixel per physical pixel (0.5 at ppp 2); the 0.05 floor is
  // applied last, so it wins even in a tiny panel.
  return std::max(std::min(s, 1 / pixels_par_point), 0.05f);
}

void dessiner_apercu(const EtatReglages& e, boite::Ui& ui, const Palette& p) {
  if (!e.apercu) return;
  const boite::Contexte& ctx = ui.contexte();
  const float ppp = echelle_native(ctx);
  const float s = echelle_de_l_apercu(ui.taille_disponible(), ppp);
  // On whole physical pixels.
  const auto grille = [ppp](float v) { return std::round(v * ppp) / ppp; };
  const boite::Rect r = ui.reserver({grille(LARGEUR_EXEMPLE * s), grille(HAUTEUR_EXEMPLE * s)});
  // Only the origin is snapped; the size stays the one reserved from the snapped dimensions.
  const boite::Rect image = boite::Rect::depuis_taille({grille(r.min.x), grille(r.min.y)}, r.taille());
  const float arrondi = mesures_du_theme().arrondi_controle;
  const boite::Peintre pt = ui.peintre();
  pt.image_arrondie(*e.apercu, image, arrondi);
  pt.rect_contour(image, arrondi, {1.0f, p.bordure});
  ctx.decrire(boite::Id::de("apercu-du-filigrane"), image, boite::Role::Autre, e.apercu->nom(), true, std::nullopt);
  ui.espace(8);
  // A watermark without visible text or logo is applied nowhere, whatever the switches say.
  const coeur::ReglageDuFiligrane& reglage = e.configuration_editee.filigrane;
  const bool dessine = !coeur::filigrane_sans_dessin(reglage.dessin);
  texte_d_aide(ui, p.texte_secondaire,
               textes().apercu_du_filigrane(LARGEUR_EXEMPLE, HAUTEUR_EXEMPLE, dessine && reglage.a_la_copie,
                                            dessine && reglage.a_l_enregistrement));
  if (e.erreur_d_application) ligne_d_alerte(ui, textes().ne_s_applique_pas(*e.erreur_d_application));
}

}  // namespace kestrani
