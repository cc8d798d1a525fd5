// The status message of a window and the banner that shows it: a floating card at the bottom of
// the window that slides in with the latest success or failure, stays 4 s (success) or 10 s
// (failure) and slides out; a click clears the message.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "boite/boite.hpp"
#include "theme.hpp"

namespace kestrani {

enum class GenreMessage : std::uint8_t { Information = 0, Echec = 1 };

// A status message: its text, the monotonic instant it was set, and its kind (information or
// success, or a failure or warning).
struct MessageHorodate {
  std::string texte;
  std::chrono::steady_clock::time_point instant;
  GenreMessage genre = GenreMessage::Information;
  bool operator==(const MessageHorodate&) const = default;
};

// How long the banner shows a message of that kind.
std::chrono::steady_clock::duration duree_du_message(GenreMessage genre);

// Shows the banner for this frame, centred at the bottom of `zone`, in a floating area of the
// window above its content; sets the message to none when the user clicks the banner. `cle` names
// the banner of one window ("editeur", "reglages", "bibliotheque").
void bandeau_messages(boite::Ui& ui, const boite::Rect& zone, std::optional<MessageHorodate>& message,
                      std::string_view cle);

// ---- The pieces of the banner, as values ----

// The width the text wraps at in a zone that wide: 96 less, within 120..620.
float largeur_d_enveloppe(float largeur_de_zone);
// The banner's size around a laid-out text of that size, on the look of that style.
boite::Vec2 taille_du_bandeau(boite::Vec2 texte, std::uint8_t style_de_plateforme);
// The most lines of text it shows in a zone that high, so that it stays inside the zone, 6 from
// its top as from its bottom: at least one. A longer message ends with "…" on its last line.
std::size_t lignes_du_bandeau(float hauteur_de_zone, float hauteur_de_ligne);
// Its top-left corner at appearance v (0..1): centred on the zone, 6 above its bottom, 20 higher
// when hidden (none of that slide under reduced motion).
boite::Vec2 coin_du_bandeau(const boite::Rect& zone, boite::Vec2 taille, float v, bool mouvement_reduit);

}  // namespace kestrani
