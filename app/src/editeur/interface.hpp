// The parts of the editor window that the frame (editeur/fenetre.cpp) calls, once per frame and
// in this order: the input (a dropped file, the drawer's shortcuts, copy and paste, typed tool
// letters, the keys that act on the canvas, the editor's shortcuts), the toolbar and the style
// bar, the status line (only while a capture is open), the canvas (or its empty state), and the
// text-entry popup. Each reads and changes the editor's state; none returns anything.
#pragma once

#include "boite/boite.hpp"
#include "composants/barres.hpp"
#include "editeur/modele.hpp"

namespace kestrani {

struct EtatEditeur;

// Step 4 of the frame.
void entrees_editeur(EtatEditeur& etat, boite::Ui& ui);
// The toolbar and the style bar as the state shows them, described once a frame: the panels
// "outils" and "reglages" take their heights over the window's width (more than one row when a
// bar wraps), then step 5 draws them.
struct BarresDeLEditeur {
  BarreHaute outils;
  BarreSecondaire style;
};
BarresDeLEditeur barres_de_l_editeur(const EtatEditeur& etat);
// Step 5: the toolbar in the top panel "outils", the style bar in the top panel "reglages", then
// their clicks in the order they happened.
void barres_editeur(EtatEditeur& etat, const BarresDeLEditeur& barres, boite::Ui& outils, boite::Ui& reglages);
// Step 7: the status line in the bottom panel "etat".
void ligne_d_etat_editeur(EtatEditeur& etat, boite::Ui& ui);
// Step 8: the canvas in the central area; writes zone_toile, and zone_image and echelle of the
// open capture while its picture is shown.
void toile_editeur(EtatEditeur& etat, boite::Ui& ui);
// Step 11: the text-entry popup, under the text being typed.
void saisie_du_texte(EtatEditeur& etat, boite::Ui& ui);

// Something stands over the window and has the keyboard until it goes: a question, a chooser (the
// desktop's or ours), a menu.
bool editeur_recouvert(const EtatEditeur& etat, const boite::Contexte& ctx);
// Last in the frame: no text stays open while the keys go elsewhere. The text's field gets the
// keyboard back from what took it: at once from what stood over the window (`recouvert_au_debut`,
// gone now); from a click once it is over (on the bars, beside the picture, on the canvas of a
// refused text), caret and all. Another field that took it ends the text, kept as Enter keeps it.
void garder_le_clavier_au_texte(EtatEditeur& etat, boite::Ui& ui, bool recouvert_au_debut);

// The commands the toolbar and the keyboard share: making a tool current (committing or
// dropping the text being typed), and the open dialog.
void choisir_outil(EtatEditeur& etat, Outil outil);
void ouvrir_capture(EtatEditeur& etat);

}  // namespace kestrani
