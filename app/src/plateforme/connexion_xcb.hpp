// A connection of our own to the X display through XCB, which hands each request's error back to
// the code that made it instead of a process-wide handler.
#pragma once

#include <cstdint>
#include <string>

#include <tl/expected.hpp>
#include <xcb/xcb.h>

namespace kestrani::plateforme {

struct ConnexionXcb {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* ecran = nullptr;  // the screen DISPLAY names
};

// Why the display named by DISPLAY (`ecran`) cannot be reached, as far as the connection says; the
// caller says it in the user's language.
struct EchecDeConnexionXcb {
  enum class Genre : std::uint8_t { Refusee, NomMalForme, EcranAbsent, MemoireInsuffisante };
  Genre genre = Genre::Refusee;
  std::string ecran;
  bool operator==(const EchecDeConnexionXcb&) const = default;
};

// Connects to the display named by DISPLAY. A socket error is tried again a few times (a server
// still busy with a client that just left may reset a new connection: Xvfb under load does).
// Why, when it cannot; the caller disconnects a connection it got.
tl::expected<ConnexionXcb, EchecDeConnexionXcb> connecter_xcb();

// Returns once the server has handled every request sent so far on the connection.
void synchroniser_xcb(xcb_connection_t* c);

// The name of a core X error ("BadAccess", "BadWindow"…), or its number.
std::string nom_d_erreur_x(std::uint8_t code);

}  // namespace kestrani::plateforme
