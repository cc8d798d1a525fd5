// Connections of our own to the X display through XCB.
#include "plateforme/connexion_xcb.hpp"

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <thread>

namespace kestrani::plateforme {

namespace {

// Maps the connection's error code to a Genre: any code without its own case, XCB_CONN_ERROR among
// them, is Refusee. DISPLAY is kept as an empty string when unset.
tl::unexpected<EchecDeConnexionXcb> connexion_impossible(int erreur) {
  using Genre = EchecDeConnexionXcb::Genre;
  const char* ecran = std::getenv("DISPLAY");
  Genre genre = Genre::Refusee;
  switch (erreur) {
    case XCB_CONN_CLOSED_PARSE_ERR: genre = Genre::NomMalForme; break;
    case XCB_CONN_CLOSED_INVALID_SCREEN: genre = Genre::EcranAbsent; break;
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: genre = Genre::MemoireInsuffisante; break;
    default: break;
  }
  return tl::unexpected(EchecDeConnexionXcb{genre, ecran ? ecran : ""});
}

}  // namespace

tl::expected<ConnexionXcb, EchecDeConnexionXcb> connecter_xcb() {
  // Only XCB_CONN_ERROR is tried again, 50 ms apart, at most three attempts in all (essai 0 to 2);
  // any other error, or a third failure, is returned.
  for (int essai = 0;; ++essai) {
    int numero = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &numero);
    const int erreur = xcb_connection_has_error(c);
    if (erreur == 0) {
      xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
      // Walks to the screen number xcb_connect read from DISPLAY. With DISPLAY ":0.2" and two
      // screens, two steps leave rem at 0, so the result is EcranAbsent.
      for (int i = 0; i < numero && it.rem; ++i) xcb_screen_next(&it);
      if (it.rem) return ConnexionXcb{c, it.data};
      xcb_disconnect(c);
      return connexion_impossible(XCB_CONN_CLOSED_INVALID_SCREEN);
    }
    // A connection that failed is released as well before the next try or the report.
    xcb_disconnect(c);
    if (erreur != XCB_CONN_ERROR || essai == 2) return connexion_impossible(erreur);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// GetInputFocus is a round trip: its reply comes only after every earlier request has been
// handled. The reply is freed unread.
void synchroniser_xcb(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

std::string nom_d_erreur_x(std::uint8_t code) {
  static constexpr const char* NOMS[] = {"",          "BadRequest", "BadValue",  "BadWindow", "BadPixmap",
                                         "BadAtom",   "BadCursor",  "BadFont",   "BadMatch",  "BadDrawable",
                                         "BadAccess", "BadAlloc",   "BadColor",  "BadGC",     "BadIDChoice",
                                         "BadName",   "BadLength",  "BadImplementation"};
  // Code 0 and codes past 17 fall back to the number; for example, 18 gives "X error 18".
  if (code > 0 && code < std::size(NOMS)) return NOMS[code];
  return "X error " + std::to_string(code);
}

}  // namespace kestrani::plateforme
