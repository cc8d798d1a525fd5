// The library as a drawer in the editor: its body (a search bar with the button that opens the
// library window, the capture grid, the state line), the capture open in the editor shown as the
// current card, and the state shown when the library cannot be opened. Its actions run in the
// same frame; requests reach the editor through the view's requests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bibliotheque/gestionnaire.hpp"
#include "boite/boite.hpp"

namespace kestrani {

// The drawer's body for one frame: the editor's window title, its drawer view or the sentence
// saying why it has none, and the capture the editor shows.
void panneau_du_tiroir(boite::Ui& ui, std::string_view titre_de_la_fenetre,
                       std::variant<Gestionnaire*, std::string_view> vue,
                       const std::optional<std::filesystem::path>& capture_ouverte);

// "The library won't open" and why, centred.
void style_du_tiroir(boite::Ui& ui, std::string_view raison);

// The capture open in the editor becomes the current card, scrolled into view once when it
// changes; none clears it.
void marquer_capture_ouverte(Gestionnaire& gestionnaire, const std::optional<std::filesystem::path>& chemin);

// One frame of the drawer: poll, search bar, state line, grid, then its actions.
void tiroir_bibliotheque(Gestionnaire& gestionnaire, boite::Ui& ui);

}  // namespace kestrani
