// Helpers shared by the X11 services: connections of our own, atoms, server times, properties and
// waiting for an event with a deadline. Only the plateforme sources include this file.
#pragma once

#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace kestrani::plateforme::x11 {

using Horloge = std::chrono::steady_clock;

// A connection of our own to the display named by DISPLAY, or nullptr. Its protocol errors (a
// peer's window destroyed under us) never end the program (tolerer_les_erreurs_x11).
Display* ouvrir();
void fermer(Display* d);

Atom atome(Display* d, const char* nom);

// A hidden window of ours that receives property changes (for server times and transfers).
Window fenetre_cachee(Display* d);

// The server's time now, read from a property change on our window `w` (which must listen to
// property changes). Events that come meanwhile stay queued.
Time horodatage(Display* d, Window w);

struct Propriete {
  Atom type = None;
  int format = 0;
  std::vector<unsigned char> octets;  // format 8: the bytes; format 16 and 32: one value per 32 bits
  std::vector<unsigned long> valeurs() const;  // the 32-bit values of a format-32 property
};
// At most `longueur_max` 32-bit units of it (what is past them stays, and so does the property).
std::optional<Propriete> lire_propriete(Display* d, Window w, Atom propriete, bool effacer,
                                        long longueur_max = LONG_MAX / 4);

// The property that the answer to a selection request goes in: the one named, or the target's
// name for old clients that name none.
Atom propriete_de_reponse(const XSelectionRequestEvent& r);
// Tells the requestor that the answer is in `propriete`, or that its request is refused (None).
void annoncer_reponse(Display* d, const XSelectionRequestEvent& r, Atom propriete);

// Takes events until one satisfies `voulu` (given back in `e`), the others handed to `autre`
// (when given) or dropped. False when `limite` passed first.
bool attendre(Display* d, XEvent& e, const std::function<bool(const XEvent&)>& voulu, Horloge::time_point limite,
              const std::function<void(XEvent&)>& autre = {});

}  // namespace kestrani::plateforme::x11
