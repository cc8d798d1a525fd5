// The small widgets that sit beside the buttons: a colour swatch, a stepper over a whole number,
// a row of icon buttons (one grouped container on the macOS look), a text badge for shortcuts and
// short notes, a one-line alert, vertical separators, and the one-physical-pixel stroke that
// every hairline of the interface uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "boite/boite.hpp"
#include "icones.hpp"
#include "theme.hpp"

namespace kestrani {

// One button of a rangee_de_choix, borrowed for the frame.
struct ChoixDeRangee {
  std::optional<std::string_view> raccourci;  // shown in the tooltip
  std::string_view libelle;                   // tooltip and accessible name
  Icone icone;
  bool choisi = false;
  bool actif = true;
};

// A stroke one physical pixel wide in that colour.
boite::Trait trait_d_un_pixel(const boite::Contexte& ctx, boite::Couleur couleur);

// The size of a colour swatch.
constexpr boite::Vec2 TAILLE_DE_PASTILLE{24, 28};
// A circular swatch of the colour, TAILLE_DE_PASTILLE; `choisie` draws the selection ring; the name
// is the tooltip and the accessible description.
boite::Reponse pastille_de_couleur(boite::Ui& ui, boite::Couleur couleur, bool choisie, std::string_view nom);
// Minus, a drag field and plus over the value; true when the value changed during the call.
bool compteur(boite::Ui& ui, std::uint32_t& valeur, std::string_view infobulle);
// The size that stepper takes.
boite::Vec2 taille_compteur();
// A row of icon buttons; one response per item, in order.
std::vector<boite::Reponse> rangee_de_choix(boite::Ui& ui, std::span<const ChoixDeRangee> choix, bool separateurs);
// The size of a row of n icon buttons.
boite::Vec2 taille_rangee(std::size_t n);
// A small bordered badge with the text.
boite::Reponse pastille_de_texte(boite::Ui& ui, std::string_view texte);
// The size that badge takes.
boite::Vec2 taille_pastille_de_texte(const boite::Contexte& ctx, std::string_view texte);
// The alert sign, then the text, in one row.
void ligne_d_alerte(boite::Ui& ui, std::string_view texte);
// The width of a vertical separator.
constexpr float LARGEUR_DE_SEPARATEUR = 9;
// A column LARGEUR_DE_SEPARATEUR wide with a vertical line down its middle.
void separateur_vertical(boite::Ui& ui, float hauteur);
// 8 points of space where the look groups its icon buttons, else a separator 20 high.
void espace_ou_separateur(boite::Ui& ui);

// Changes the layout's horizontal item spacing for what follows, after the gap that the item
// already placed was given under the spacing in force.
void changer_espacement_x(boite::Ui& ui, float x);

// ---- The pieces of the widgets above, as values ----

// Whether a swatch needs its thin outline to stand out from the background: the sums of the
// R, G and B bytes differ by at most 239.
bool pastille_a_un_contour(boite::Couleur couleur, boite::Couleur fond);
// The colour of the line between two unlit buttons of a grouped row: `fond_groupe` half-way
// to `texte`, opaque.
boite::Couleur couleur_du_trait_de_rangee(const Palette& p);
// x snapped to the physical pixel grid.
float sur_la_grille(float x, float pixels_par_point);

}  // namespace kestrani
