// Giving the memory the program has freed back to the system. The allocator keeps freed blocks
// for later requests; after a capture's images are let go (a few 4K frames of 33 MB each) those
// pages would stay counted against the resident program until it allocates as much again.
#pragma once

#include <chrono>

namespace kestrani::plateforme {

// Makes every thread allocate from one shared arena, before the program starts its threads:
// the allocator only gives back the free top of its main arena, so memory that a worker thread
// freed in an arena of its own would stay resident. Big images are allocated rarely, so threads
// seldom wait on each other for it.
void une_seule_arene();
// Returns the free pages the allocator holds, in every thread's arena, to the system. Costs a
// walk of the free lists: call it after large frees, not in a frame's loop.
void rendre_la_memoire_libre();
// The same after that delay, on a short-lived thread of its own: for frees that happen over the
// next frames or on other threads. Done at once when no thread can be started.
void rendre_la_memoire_libre_dans(std::chrono::milliseconds delai);

}  // namespace kestrani::plateforme
