// Giving the memory the program has freed back to the system. The allocator keeps freed blocks
// for later requests; after a capture's images are let go (a few 4K frames of 33 MB each) those
// pages would stay counted against the resident program until it allocates as much again.
#pragma once

#include <chrono>

namespace kestrani::plateforme {

// Returns the free pages the allocator holds, in every thread's arena, to the system. Costs a
// walk of the free lists: call it after large frees, not in a frame's loop.
void rendre_la_memoire_libre();
// The same after that delay, on a short-lived thread of its own: for frees that happen over the
// next frames or on other threads. Done at once when no thread can be started.
void rendre_la_memoire_libre_dans(std::chrono::milliseconds delai);

}  // namespace kestrani::plateforme
