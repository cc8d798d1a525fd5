// The record of what each window drew, for the program's tests: when KESTRANI_RELEVE names a
// file, each window's frame rewrites it whole (through the program's atomic writer; a device or a
// FIFO named there is written into, a FIFO only while it has a reader, never replaced) with
// one block per open window: "fenetre NAME FRAMES", its inner rectangle ("x NAME", "y NAME",
// "largeur NAME", "hauteur NAME", desktop points), "visible NAME", "focus NAME" and "clavier NAME"
// (0 or 1; the last: typing goes to a text edit or a popup menu of the window), then
// one "widget NAME role enabled chosen x0 y0 x1 y1 label" line per widget it described (the
// rectangle in the window's points); the root's block also gives "etape NAME" and
// "hauteur_bandeau NAME", a selection overlay's block "mode NAME Zone" or "mode NAME Fenetre" (the
// mode the overlays select in, from the frame that took the key or click that switched it). NAME
// is racine, editeur, bibliotheque or reglages, else the window's id in hexadecimal.
#pragma once

#include "boite/boite.hpp"

namespace kestrani {

struct EtatApplication;

// Whether KESTRANI_RELEVE names a file (read once).
bool releve_actif();
// After a frame of window f, while it is still the window being drawn.
void noter_le_tour(const boite::Contexte& ctx, boite::IdFenetre f, const EtatApplication& app);

}  // namespace kestrani
