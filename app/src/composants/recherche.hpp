// The search field: the look of the current platform around a one-line text edit, a magnifier,
// and a button that clears the text.
#pragma once

#include <string>
#include <string_view>

#include "boite/boite.hpp"

namespace kestrani {

// Paints the field in `rect` (already reserved by the caller) and places its text edit (under
// `id`) and, when the text is not empty, its clear button (under `id` with "effacer") inside.
// Returns the text edit's response; a clear shows as a changed text on the next frame.
boite::Reponse champ_de_recherche(boite::Ui& ui, const boite::Rect& rect, std::string& texte, boite::Id id,
                                  std::string_view indice);

}  // namespace kestrani
