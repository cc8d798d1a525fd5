// The library window: its view, its description, and one frame of it (the bar with the search
// and the actions, the grid, the state line, the message banner, the keys).
#pragma once

#include <filesystem>

#include "bibliotheque/gestionnaire.hpp"
#include "boite/boite.hpp"
#include "raccourcis.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

// The library window's fixed identifier: its native window and its view use the same.
inline constexpr boite::IdFenetre ID_FENETRE_BIBLIOTHEQUE = boite::Id::de("bibliotheque");

// Given a memory, the view starts from what an earlier view left there and leaves its own.
Gestionnaire nouveau_gestionnaire_fenetre(const boite::Contexte& ctx, const std::filesystem::path& racine,
                                          Magasin magasin, std::shared_ptr<SouvenirBibliotheque> souvenir = nullptr);
// Title "Library — Kestrani", application id "kestrani", 1000 × 700, at least 620 × 400.
boite::DescriptionFenetre viewport_bibliotheque();
// One frame of the library window; false once its close was requested.
bool fenetre_bibliotheque(Gestionnaire& gestionnaire, boite::Ui& ui);

// The window's keys, read while no field holds the keyboard: Left and Right move the selection
// through the filtered captures by one, Up and Down to the card drawn right above or below it
// (place_voisine), else to the first or the last (never wrapping); Delete
// moves the selection to the bin, Enter opens it in the editor, Escape empties the search, else
// clears the selection.
void appliquer_touches(Gestionnaire& gestionnaire, const TouchesBibliotheque& touches);

}  // namespace kestrani
