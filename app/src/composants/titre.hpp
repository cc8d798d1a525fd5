// What windows share around their title: the title-bar area that the macOS look draws itself
// (drag to move the window, double-click to maximize or restore it), and the application icon as
// a texture, made once.
#pragma once

#include <cstdint>

#include "boite/boite.hpp"

namespace kestrani {

// Makes the rectangle a window-moving area on the look that draws its own title bar; does nothing
// on the others. Widgets drawn earlier in the frame over the same rectangle keep their pointer.
void barre_de_titre(boite::Ui& ui, const boite::Rect& rect);

// The application icon at 128 pixels, as a texture named "icone-de-l-application", made on the
// first call and then taken from the toolkit's memory.
boite::Texture texture_icone_application(const boite::Contexte& ctx);

// ---- The decision of the title bar, as a value ----

enum class GesteDeBarreDeTitre : std::uint8_t { Aucun, Deplacer, Maximiser, Restaurer };
// What a frame's interaction with the bar asks of the window.
GesteDeBarreDeTitre geste_de_barre_de_titre(bool dessinee, const boite::Reponse& r, bool maximisee);

}  // namespace kestrani
