// The parts of the editor window drawn inside its frame.
#include "editeur/interface.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editeur/etat.hpp"
#include "editeur/toile.hpp"
#include "icones.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"
#include "typographie.hpp"

namespace kestrani {

namespace {

// The empty state: what the editor offers with no capture open.
void etat_vide(boite::Ui& ui, const Palette& p) {
  const Mesures& m = mesures_du_theme();
  const boite::Rect zone = ui.rect_max();
  const boite::Vec2 centre = zone.centre();
  dessiner_icone(ui.peintre(), boite::Rect::centre_sur(centre - boite::Vec2{0, 40}, {44, 44}), Icone::Deposer,
                 p.texte_secondaire, p.fond, 0);
  ui.peintre().texte(centre, {0.5f, 0.5f}, textes().ouvre_une_capture, police_grasse(m.taille_titre), p.texte);
  ui.peintre().texte(centre + boite::Vec2{0, 26}, {0.5f, 0.5f}, textes().glisse_un_fichier_ici,
                     boite::Police{boite::Famille::Proportionnelle, m.taille_texte}, p.texte_secondaire);
}

// A turning arc while the first picture of a capture is on its way.
void attente(boite::Ui& ui, const Palette& p) {
  const boite::Contexte& ctx = ui.contexte();
  const float depart = static_cast<float>(std::fmod(ctx.temps() * 4.0, 2 * std::numbers::pi));
  const std::vector<boite::Vec2> arc = points_d_arc(ui.rect_max().centre(), 10, depart, depart + 4.2f, 24);
  ui.peintre().polyligne(arc, false, {2.5f, p.texte_secondaire});
  ctx.repeindre_apres(std::chrono::milliseconds(16));
}

}  // namespace

void entrees_editeur(EtatEditeur& etat, boite::Ui& ui) {
  std::optional<std::filesystem::path> depose = fichier_depose(ui.contexte());
  if (depose && !depose->empty()) ouvrir_ou_differer(etat, SourceOuverture{SourceOuverture::Chemin{std::move(*depose)}});
}

void barres_editeur(EtatEditeur&, boite::Ui&, boite::Ui&) {}

void ligne_d_etat_editeur(EtatEditeur&, boite::Ui&) {}

void saisie_du_texte(EtatEditeur&, boite::Ui&) {}

void toile_editeur(EtatEditeur& etat, boite::Ui& ui) {
  const boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  etat.zone_toile = ui.rect_max();
  if (!etat.edition) {
    etat_vide(ui, p);
    return;
  }
  SessionEditeur& s = *etat.edition;
  if (!s.texture_rendu) {
    attente(ui, p);
    return;
  }
  const float ppp = ctx.infos().pixels_par_point;
  const PlacementDuRendu place = placer_le_rendu(ui.rect_max(), static_cast<float>(s.taille_rendue[0]),
                                                 static_cast<float>(s.taille_rendue[1]), ppp);
  const boite::Vec2 origine =
      place.rect.min + boite::Vec2{static_cast<float>(s.origine_dans_le_rendu[0]), static_cast<float>(s.origine_dans_le_rendu[1])} *
                           place.echelle;
  const coeur::Origine& o = s.capture_ouverte.document.origine;
  s.zone_image = boite::Rect::depuis_taille(
      origine, boite::Vec2{static_cast<float>(o.largeur), static_cast<float>(o.hauteur)} * place.echelle);
  s.echelle = place.echelle;

  const boite::Peintre peintre = ui.peintre();
  if (!s.avec_cadre) peintre.ombre(place.rect, 0, boite::Ombre{{0, 6}, 26, 0, p.ombre});
  peintre.image(*s.texture_rendu, place.rect);
  if (!s.avec_cadre) {
    const boite::Couleur filet = p.sombre ? boite::Couleur::premultipliee(18, 18, 18, 18)
                                          : boite::Couleur::premultipliee(0, 0, 0, 26);
    peintre.rect_contour(place.rect.elargi(1), 0, {1, filet});
  }
}

}  // namespace kestrani
