// The program's one question dialog: drawn inside the calling window as a modal layer over a
// dimmed backdrop, a panel with a bold title, a message, on the macOS look the application icon,
// and three buttons laid out in the look's dialog style. It reports which button was chosen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "boite/boite.hpp"
#include "composants/boutons.hpp"
#include "theme.hpp"

namespace kestrani {

// The answer while the user has not chosen.
inline constexpr std::uint8_t SANS_REPONSE = 255;

// The three button labels in logical order: 0 the affirmative action (the accent button), 1 the
// alternative action, 2 the cancellation.
using LibellesDAlerte = std::array<std::string_view, 3>;
// Logical indices in the order the buttons are drawn.
using OrdreDesBoutons = std::array<std::uint8_t, 3>;

// Draws the alert for this frame under the layer's id and returns the logical index of the chosen
// button, or SANS_REPONSE. The caller calls it every frame while the question stands. Enter
// answers 0 (only a fresh press, made while the alert was showing); Escape, when this layer is
// the topmost modal and no popup menu is open, or a click on the backdrop, answers 2.
std::uint8_t alerte_modale(boite::Ui& ui, boite::Id id, std::string_view titre, std::string_view message,
                           const LibellesDAlerte& libelles);

// What the alert hands its body for one frame.
struct ContenuDAlerte {
  Mesures mesures;
  std::string_view titre;
  std::string_view message;
  boite::Couleur bordure;
  boite::Couleur texte;
  boite::Couleur fond_pied;
  OrdreDesBoutons ordre;
  LibellesDAlerte libelles;
};

// The panel's contents in the look's dialog style; a clicked button writes its logical index into
// `reponse` (the last one drawn wins).
void corps_de_l_alerte(boite::Ui& ui, const ContenuDAlerte& contenu, std::uint8_t& reponse);

// ---- The pieces of the alert, as values ----

// By `style_de_plateforme`: macOS [0, 2, 1], Windows [0, 1, 2], Linux (and any other) [2, 1, 0].
OrdreDesBoutons ordre_des_boutons(std::uint8_t style);
// The panel's shadow by dialog style and palette.
boite::Ombre ombre_de_l_alerte(std::uint8_t style, bool sombre);
// The backdrop: black of alpha 90 over a dark palette, 40 over a light one.
boite::Couleur voile_de_l_alerte(bool sombre);
// Linux look: the buttons stack when the widest label's one-line width with the button's margins
// does not fit one of three equal buttons in a row.
inline constexpr float LARGEUR_BOUTON_EN_LIGNE = 122.666664f;
bool boutons_empiles(float largeur_du_plus_long);
// The same for these labels, measured on one line in the body text.
bool boutons_empiles(const boite::Contexte& ctx, const Mesures& m, const LibellesDAlerte& libelles);
// The buttons' size and shape in the look of `m` (on the Linux look, in a row or stacked): three
// of 152 in the Windows bar, pills of 228 stacked on macOS, pills in a row or across it on Linux.
StyleBouton style_des_boutons(const Mesures& m, bool empiles);
// A fresh Enter of this frame's keys: pressed, not a repeat, not consumed, any modifiers.
bool entree_fraiche(const boite::EntreeDuTour& touches);

}  // namespace kestrani
