// What the root window shows (the stage of the capture chain) and the request that starts a
// capture. The selection overlays and the thumbnail popup fill in the Selection and Vignette
// stages' records and the capture itself (effectuer_capture).
#pragma once

#include <cstdint>
#include <memory>
#include <variant>

#include "boite/boite.hpp"

namespace kestrani {

struct EtatApplication;

// The monitors were captured and the overlays are open.
struct SelectionEnCours {
  // Frames drawn in this stage (the drawing step counts them).
  std::uint32_t images_affichees = 0;
  // The home window was on screen when the capture was asked for.
  bool accueil_visible = false;
};

// The thumbnail popup's state.
struct EtatVignette {};

namespace etape {
struct Accueil {};
struct Masquee {};
struct Selection {
  std::unique_ptr<SelectionEnCours> selection;
};
struct Vignette {
  std::unique_ptr<EtatVignette> vignette;
};
}  // namespace etape

// What the root window shows: the home window, nothing (also while a stage is replaced), the
// selection overlays (the root hidden), or the thumbnail popup.
using EtapeCapture = std::variant<etape::Accueil, etape::Masquee, etape::Selection, etape::Vignette>;

// A capture is asked for (Print Screen, the tray, the home window's button). Ignored during a
// selection; from the home window or the popup the root is hidden first and the capture waits
// 250 ms for it to leave the screen; with nothing shown it starts at once.
void demarrer_capture(EtatApplication& app, const boite::Contexte& ctx);
// Captures every monitor and opens the overlays, or goes back to the home window saying why not.
void effectuer_capture(EtatApplication& app, const boite::Contexte& ctx, bool accueil_visible);

}  // namespace kestrani
