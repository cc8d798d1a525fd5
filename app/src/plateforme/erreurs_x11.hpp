// The X server's protocol errors, and the loss of the connection to it, on every connection of the
// program. Xlib has one handler of each for the whole process, and its own end the program at the
// first one. A protocol error no longer does: a window of ours that another client destroyed, or a
// peer's window gone between two requests about it, would take the user's work with it. The code
// that cares knows what failed otherwise: a request that has a reply gets none, and a window's
// destruction comes as an event. The connection lost (the server ended) still ends the program,
// but only once it has written what waits to be written: the toolkit's connection outlives the
// loss, every call on it failing, so that its loop ends and the program writes and ends
// (finir_sans_affichage); a thread whose own connection finds the loss waits for that end.
#pragma once

struct _XDisplay;

namespace kestrani::plateforme {

// From this call on, no protocol error ends the program, nor the loss of a connection while one
// outlives it (survivre_a_la_perte). Called by whatever opens a connection, before it does, from
// any thread; code that puts a handler of its own for a moment (GLFW, the GL driver) puts this one
// back.
void tolerer_les_erreurs_x11();

// The connection whose thread ends the program once the display is lost (the toolkit's): the call
// that finds the loss there, and every call after it on it, fail rather than end the program, and
// `reveiller` (called from any thread, once the loss is found on any connection) wakes that
// thread's wait. Until one is given, a connection lost ends the program at once, as Xlib does.
void survivre_a_la_perte(_XDisplay* d, void (*reveiller)());

// A connection of the program was lost (from any thread).
bool connexion_x11_perdue();

// Ends the program after the loss, with status 1 as Xlib does, saying so on the standard error.
[[noreturn]] void finir_sans_affichage();

}  // namespace kestrani::plateforme
