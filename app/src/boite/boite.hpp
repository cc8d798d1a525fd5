// The GUI toolkit layer over Dear ImGui, GLFW and OpenGL: native windows each with their own
// ImGui context, input routed to the window it happened in, repaints from any thread, styles,
// fonts, textures, animations, per-id memory, a small layout engine and a painter.
#pragma once

#include "boite/contexte.hpp"
#include "boite/couleur.hpp"
#include "boite/entree.hpp"
#include "boite/fenetre.hpp"
#include "boite/geometrie.hpp"
#include "boite/id.hpp"
#include "boite/style.hpp"
#include "boite/texture.hpp"
#include "boite/ui.hpp"
