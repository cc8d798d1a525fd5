// The editor's keyboard, apart from its shortcuts (raccourcis.hpp reads those): the frame's key
// events read as editor events in the order they came (copy, paste, a typed tool letter, the keys
// that act on the canvas), and what Escape, Backspace, Delete and Enter do to the editing model.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "boite/boite.hpp"
#include "editeur/modele.hpp"

namespace kestrani {

// One input event the editor acts on.
struct EvenementEditeur {
  enum class Genre : std::uint8_t {
    Copier,     // Ctrl+C
    Coller,     // Ctrl+V
    Outil,      // a tool's letter typed (any case)
    Echap,      // Escape
    Effacer,    // Backspace or Delete
    Entree,     // Enter
  };
  Genre genre = Genre::Copier;
  Outil outil = Outil::Selection;  // for Outil
  bool operator==(const EvenementEditeur&) const = default;
};

// The frame's key presses (repeats included) read as editor events, in their order; events
// already consumed and every other key are left out. A letter typed with Ctrl, Alt or Super held
// chooses no tool.
std::vector<EvenementEditeur> evenements_de_l_editeur(const boite::EntreeDuTour& entree);

// Escape drops the gesture in progress and clears the selection; Backspace and Delete take the
// last point off a lasso drawn point by point (dropping it with its last point), else delete the
// selected annotations; Enter finishes such a lasso. True when the model changed.
bool appliquer_touche(Modele& modele, EvenementEditeur::Genre touche, const StyleOutil& style);

}  // namespace kestrani
