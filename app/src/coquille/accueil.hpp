// The home window: turning the root window back into it, and drawing its content (header,
// notices, main buttons, footer) from the model.
#pragma once

#include <string>
#include <vector>

#include "boite/boite.hpp"
#include "coquille/dessin.hpp"
#include "theme.hpp"

namespace kestrani {

struct EtatApplication;

// Inner size of the home window before its notices grow it: 520 × 356 for the macOS look,
// 600 × 388 for the Linux look, 580 × 378 for the Windows look.
boite::Vec2 taille_de_base_accueil(Systeme s);

// The most inner height the home window may take: the height of its monitor's work area less its
// frame (the first monitor's before it is placed); no bound when the system tells of no monitor.
float hauteur_interieure_max_accueil(const boite::Contexte& ctx);

// Where a window of this outer size goes so that it lies inside the area: its top-left corner
// moved no more than needed (to the area's top-left when the window is larger than the area).
boite::Vec2 position_dans_la_zone(boite::Rect fenetre, boite::Rect zone);

// Shows the home window: stage Accueil, normal level, decorations, its size with the notices'
// extra height, where it stood when it left the screen (or where it is, when it is shown), inside
// the work area of its monitor, visible and focused.
void afficher_accueil(EtatApplication& app, const boite::Contexte& ctx);

// Hides the root window: stage Masquee. When the home window is the one leaving the screen, its
// place is kept for its return.
void masquer_la_racine(EtatApplication& app, const boite::Contexte& ctx);

// Draws the model; appends the id of each button clicked, in drawing order; writes the spare
// height between the notices and the footer (negative when they overlap).
void corps_accueil(boite::Ui& ui, const ModeleAccueil& modele, const Mesures& mesures,
                   std::vector<std::string>& cliques, boite::Couleur texte, boite::Couleur texte_secondaire,
                   float& hauteur_libre);

}  // namespace kestrani
