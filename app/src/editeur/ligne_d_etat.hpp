// The editor's status line: on the left the capture's name, its size, its framed size and its
// annotation count; on the right the display scale and the "Not saved" mark. The texts and the
// sharing of the width between them are plain functions; the drawing fills the bottom panel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "document.hpp"
#include "editeur/modele.hpp"
#include "textes/textes.hpp"

namespace kestrani {

// The texts of the line, in the current language.
struct TextesDeLEtat {
  std::string taille;                   // "1920 × 1080 px"
  std::optional<std::string> encadree;  // the framed size, when a frame changes it
  std::string nombre;                   // "no annotations", "1 annotation", "3 annotations"
  std::optional<std::string> echelle;   // "50%", once the canvas has shown the picture
  bool non_enregistre = false;          // the annotations or the frame differ from the saved copy
};
// `echelle`: the canvas's points per image pixel, none until it showed the picture.
TextesDeLEtat textes_de_l_etat(const Modele& modele, std::optional<float> echelle, float pixels_par_point,
                               const Textes& t);

// The display scale in percent, rounded: one image pixel on one physical pixel is 100.
std::int64_t pourcentage_d_affichage(float echelle, float pixels_par_point);

// How the left part shares its width W: the framed size inline only when it fits with 72 points
// to spare, otherwise in the size's tooltip; the name gets what is left (nothing when it is not
// positive).
struct PartageDeLEtat {
  bool encadree_en_ligne = false;
  float largeur_du_nom = 0;
};
PartageDeLEtat partager_la_gauche(float largeur, float largeur_taille, float largeur_nombre,
                                  std::optional<float> largeur_encadree);

// Where the left part ends: 14 points before the right part when that one took more than a point,
// else at the bar's right edge; never before the bar's left edge.
float fin_de_la_gauche(float gauche_de_la_barre, float droite_de_la_barre, float largeur_de_la_droite);

}  // namespace kestrani
