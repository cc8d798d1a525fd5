// Numbered steps: the number the next step takes, the user's choice of it, and placing a step.
#pragma once

#include <cstdint>

#include "document.hpp"
#include "editeur/modele.hpp"

namespace kestrani {

// The chosen number when there is one; otherwise the topmost step's number plus 1 (staying at
// the largest 32-bit number), or 1 for a document without steps.
std::uint32_t prochain_numero_etape(const Modele& modele);
// Makes n the next step's number (the choice is forgotten when n is the automatic number anyway)
// and returns the automatic number. No undo step: an undo brings back the choice of its state.
std::uint32_t fixer_numero_suivant(Modele& modele, std::uint32_t numero);

// The step the style makes at `centre` (kept within the image; a NaN coordinate gives 0),
// numbered prochain_numero_etape.
coeur::Annotation nouvelle_etape(const Modele& modele, coeur::Point centre, const StyleOutil& style);
// A click of the Number tool: the selection is emptied and the step added. Always true.
bool ajouter_etape(Modele& modele, float x, float y, const StyleOutil& style);

}  // namespace kestrani
