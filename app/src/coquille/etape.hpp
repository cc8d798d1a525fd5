// What the root window shows: the stage of the capture chain. The Selection stage's record and
// the chain's operations are the capture chain's (capture/chaine.hpp), the Vignette stage's the
// thumbnail popup's (capture/vignette.hpp).
#pragma once

#include <memory>
#include <variant>

#include "capture/chaine.hpp"
#include "capture/vignette.hpp"

namespace kestrani {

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

}  // namespace kestrani
