// The parts of the editor window that the frame (editeur/fenetre.cpp) calls, once per frame and
// in this order: the input (dropped files, clipboard events, typed letters, keys, shortcuts), the
// toolbar and the style bar, the status line (only while a capture is open), the canvas, and the
// text-entry popup. Each reads and changes the editor's state; none returns anything.
//
// The toolbar, style bar, status line and popup draw nothing yet; the input takes the first file
// dropped on the window; the canvas shows the last rendered picture of the open capture fitted
// to its area (or the empty state, or a spinner until the first picture), and publishes the areas
// the banner and the popup need.
#pragma once

#include "boite/boite.hpp"

namespace kestrani {

struct EtatEditeur;

// Step 4 of the frame.
void entrees_editeur(EtatEditeur& etat, boite::Ui& ui);
// Step 5: the toolbar in the top panel "outils", the style bar in the top panel "reglages".
void barres_editeur(EtatEditeur& etat, boite::Ui& outils, boite::Ui& reglages);
// Step 7: the status line in the bottom panel "etat".
void ligne_d_etat_editeur(EtatEditeur& etat, boite::Ui& ui);
// Step 8: the canvas in the central area; writes zone_toile, and zone_image and echelle of the
// open capture while its picture is shown.
void toile_editeur(EtatEditeur& etat, boite::Ui& ui);
// Step 11: the text-entry popup, over the whole window.
void saisie_du_texte(EtatEditeur& etat, boite::Ui& ui);

}  // namespace kestrani
