// Connections of our own to the X display through XCB.
#include "plateforme/connexion_xcb.hpp"

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <thread>

namespace kestrani::plateforme {

namespace {

std::string texte_connexion_impossible(int erreur) {
  const char* ecran = std::getenv("DISPLAY");
  std::string texte = std::string("cannot connect to the X display \"") + (ecran ? ecran : "") + "\"";
  switch (erreur) {
    case XCB_CONN_CLOSED_PARSE_ERR: return texte + " (malformed display name)";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return texte + " (no such screen)";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return texte + " (out of memory)";
    default: return texte;
  }
}

}  // namespace

tl::expected<ConnexionXcb, std::string> connecter_xcb() {
  for (int essai = 0;; ++essai) {
    int numero = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &numero);
    const int erreur = xcb_connection_has_error(c);
    if (erreur == 0) {
      xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
      for (int i = 0; i < numero && it.rem; ++i) xcb_screen_next(&it);
      if (it.rem) return ConnexionXcb{c, it.data};
      xcb_disconnect(c);
      return tl::unexpected(texte_connexion_impossible(XCB_CONN_CLOSED_INVALID_SCREEN));
    }
    xcb_disconnect(c);
    if (erreur != XCB_CONN_ERROR || essai == 2) return tl::unexpected(texte_connexion_impossible(erreur));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void synchroniser_xcb(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

std::string nom_d_erreur_x(std::uint8_t code) {
  static constexpr const char* NOMS[] = {"",          "BadRequest", "BadValue",  "BadWindow", "BadPixmap",
                                         "BadAtom",   "BadCursor",  "BadFont",   "BadMatch",  "BadDrawable",
                                         "BadAccess", "BadAlloc",   "BadColor",  "BadGC",     "BadIDChoice",
                                         "BadName",   "BadLength",  "BadImplementation"};
  if (code > 0 && code < std::size(NOMS)) return NOMS[code];
  return "X error " + std::to_string(code);
}

}  // namespace kestrani::plateforme
