// The editor's status line: its texts, the sharing of its width, and its drawing.
#include "editeur/ligne_d_etat.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cadre.hpp"

namespace kestrani {

// Computed in double and rounded half away from zero: an echelle of 0.5 point per image pixel on a
// 2-pixels-per-point screen gives 0.5 × 2 × 100 = 100, one image pixel per physical pixel.
std::int64_t pourcentage_d_affichage(float echelle, float pixels_par_point) {
  return std::llround(static_cast<double>(echelle) * pixels_par_point * 100);
}

TextesDeLEtat textes_de_l_etat(const Modele& modele, std::optional<float> echelle, float pixels_par_point,
                               const Textes& t) {
  const coeur::Origine& o = modele.document.origine;
  TextesDeLEtat r;
  r.taille = fmt::format("{} × {} px", o.largeur, o.hauteur);
  if (modele.document.cadre) {
    // The framed text appears only when the frame changes the picture's dimensions; a frame that
    // keeps them adds nothing to the line.
    const coeur::DispositionDuCadre d = coeur::disposition_du_cadre(*modele.document.cadre, o.largeur, o.hauteur);
    if (d.largeur != o.largeur || d.hauteur != o.hauteur) r.encadree = t.encadree(d.largeur, d.hauteur);
  }
  r.nombre = t.nombre_d_annotations(modele.document.annotations.size());
  // The percent is rounded to a whole number first, then handed back as a float to the language's
  // formatter.
  if (echelle) r.echelle = t.pour_cent(static_cast<float>(pourcentage_d_affichage(*echelle, pixels_par_point)));
  r.non_enregistre = modele_modifie(modele);
  return r;
}

PartageDeLEtat partager_la_gauche(float largeur, float largeur_taille, float largeur_nombre,
                                  std::optional<float> largeur_encadree) {
  // The 28 points are the fixed gaps around the size and the count.
  const float base = largeur_taille + largeur_nombre + 28;
  PartageDeLEtat r;
  float en_plus = 0;
  // With W = 400, size 100 and count 80, base is 208; a framed text of 90 needs 90 + 208 + 14 + 72
  // = 384 ≤ 400, so it goes inline and the name keeps 400 − 208 − 104 = 88.
  if (largeur_encadree && largeur >= *largeur_encadree + base + 14 + 72) {
    r.encadree_en_ligne = true;
    en_plus = *largeur_encadree + 14;
  }
  r.largeur_du_nom = largeur - base - en_plus;
  return r;
}

float fin_de_la_gauche(float gauche_de_la_barre, float droite_de_la_barre, float largeur_de_la_droite) {
  // A right part of 1 point or less counts as empty. With the bar from 0 to 600 and a right part
  // of 120, the left ends at 466.
  const float fin = largeur_de_la_droite > 1 ? droite_de_la_barre - largeur_de_la_droite - 14 : droite_de_la_barre;
  return std::max(fin, gauche_de_la_barre);
}

}  // namespace kestrani
