// The X server's protocol errors, on every connection of the program. Xlib has one handler of
// them for the whole process, and its own ends the program at the first one: a window of ours
// that another client destroyed, or a peer's window gone between two requests about it, would
// take the user's work with it. The code that cares knows what failed otherwise: a request that
// has a reply gets none, and a window's destruction comes as an event. The connection itself lost
// still ends the program (Xlib's handler of input and output errors).
#pragma once

namespace kestrani::plateforme {

// From this call on, no protocol error ends the program. Called by whatever opens a connection,
// before it does, from any thread; code that puts a handler of its own for a moment (GLFW, the GL
// driver) puts this one back.
void tolerer_les_erreurs_x11();

}  // namespace kestrani::plateforme
