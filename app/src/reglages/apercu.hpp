// The watermark preview of the settings window: the edited watermark drawn over the example
// capture, made again only when the watermark changes, and shown in the central panel with its
// caption and, while the watermark is refused, the reason.
#pragma once

#include "boite/boite.hpp"
#include "reglages/fenetre.hpp"
#include "theme.hpp"

namespace kestrani {

// Makes the preview again when there is none yet or the edited watermark differs from the one it
// shows. A watermark the core refuses leaves the last preview in view (the bare example when there
// is none yet).
void rafraichir_apercu(EtatReglages& etat);
// The preview, its caption and the refusal line, in the central panel.
void dessiner_apercu(const EtatReglages& etat, boite::Ui& ui, const Palette& p);

// The preview's scale in a panel of that size: it fits, keeping 64 points for the caption, never
// above one image pixel per physical pixel nor below 0.05.
float echelle_de_l_apercu(boite::Vec2 taille, float pixels_par_point);

}  // namespace kestrani
