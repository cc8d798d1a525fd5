// The GUI toolkit layer over Dear ImGui, GLFW and OpenGL: native windows each with their own
// ImGui context, input routed to the window it happened in, repaints from any thread, styles,
// fonts, textures, animations, per-id memory, a small layout engine and a painter.
//
// How a program uses it:
//   - boite::lancer(options, createur) opens the root window, calls the creator once (install
//     fonts and styles there) and then, for each frame of the root, Application::logique then
//     Application::dessiner(ui). It returns when the root window closes.
//   - Child windows are declared during the root's frame with Contexte::declarer_fenetre(id,
//     description, callback); each runs its callback in its own frames and goes away when a root
//     frame no longer declares it. Window commands (Contexte::commande) apply after the frame.
//   - Frames run only when asked: input in a window, Contexte::repeindre*() (from any thread),
//     animations still moving, tooltips coming. An idle program sleeps in the event wait.
//   - Widgets are functions over a Ui: reserve a rectangle with Ui::allouer(size, Sens), read the
//     Reponse (hovered, held, clicked, drag), paint with Ui::peintre() in premultiplied colours,
//     describe themselves with Contexte::decrire, keep state with Contexte::animer_bool and the
//     per-id memory under ids made from their response's id (rep.id.avec("survol")).
//   - Keys of the frame: Contexte::touches() (consume a shortcut to hide it from later readers).
//   - Files from other programs: InfosFenetre::fichiers_deposes each frame, and with a desktop drop
//     service joined by Contexte::brancher_depots, InfosFenetre::depot_en_survol while they hover.
//   - Text edits copy and paste through the desktop's clipboard once one is joined by
//     Contexte::brancher_presse_papiers; a paste waits for it off the UI thread.
#pragma once

#include "boite/contexte.hpp"
#include "boite/couleur.hpp"
#include "boite/echelle.hpp"
#include "boite/entree.hpp"
#include "boite/fenetre.hpp"
#include "boite/geometrie.hpp"
#include "boite/id.hpp"
#include "boite/style.hpp"
#include "boite/texture.hpp"
#include "boite/ui.hpp"
