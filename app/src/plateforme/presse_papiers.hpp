// The desktop's clipboard: an image this program puts on it, and what another program put on it,
// read back for a paste. On X11 it is the CLIPBOARD selection, served by an X connection and a
// thread of our own, so that no window ever waits on another program to copy.
#pragma once

#include <chrono>
#include <string>
#include <variant>

#include <tl/expected.hpp>

#include "image.hpp"

namespace kestrani::plateforme {

// Puts the image (straight RGBA) on the clipboard. Other programs get it as "image/png", encoded
// once on the first request (large ones in chunks); it stays on offer until another program takes
// the clipboard or this one ends. Fails with a short description when there is no display or the
// selection could not be taken.
tl::expected<void, std::string> copier_image(coeur::ImageRvba image);

// What a paste finds on the clipboard.
struct PressePapiersVide {
  bool operator==(const PressePapiersVide&) const = default;
};
// An image (straight RGBA: there is no premultiplication to undo), a text (UTF-8), or nothing this
// program reads.
using Collage = std::variant<PressePapiersVide, coeur::ImageRvba, std::string>;

// Reads the clipboard: its "image/png" decoded when it offers one, else its UTF-8 text when it
// offers some, else PressePapiersVide. Blocks the calling thread while the owner answers; each
// step of the exchange must come within `limite`, so an owner that stopped answering costs at most
// that long. Fails with a short description (no display, no answer in time, an unreadable image).
tl::expected<Collage, std::string> lire_presse_papiers(
    std::chrono::milliseconds limite = std::chrono::milliseconds(1500));

}  // namespace kestrani::plateforme
