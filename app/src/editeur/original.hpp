// The open capture's decoded original while nothing is drawn over it: the texture on screen then
// holds the very same pixels, so the editor lets its own copy go and takes it back (from another
// holder, else read back from the texture, else decoded again from its bytes) the moment a
// render, a copy, an export or a save needs it.
#pragma once

#include <string>

#include <tl/expected.hpp>

namespace kestrani {

struct EtatEditeur;

// Lets the original go when the picture shown is the last one asked for and was made from a
// document without annotations or frame, the texture has the original's size and that size is
// small enough to be read back within a frame.
void lacher_l_original(EtatEditeur& etat);

// The original back in capture_ouverte.original, if it was let go; else why it cannot be had
// (then noted in the session's reprise_impossible until a later call succeeds).
tl::expected<void, std::string> reprendre_l_original(EtatEditeur& etat);

}  // namespace kestrani
