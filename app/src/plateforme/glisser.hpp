// Dragging a file out of one of our windows into another program: on X11 an XDND source that
// offers the file as "text/uri-list".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace kestrani::plateforme {

enum class IssueDuGlisser : std::uint8_t {
  Depose,  // a program took the file
  Annule,  // released where nothing takes files, refused, or Escape
};

struct FinDuGlisser {
  IssueDuGlisser issue = IssueDuGlisser::Annule;
  std::int32_t x = 0, y = 0;  // the pointer on the desktop when the drag ended
};

// Why a drag did not start: the step that failed, and the system's own words for it (empty when it
// gave none). The caller says it in the user's language.
struct EchecDuGlisser {
  enum class Genre : std::uint8_t {
    PasDAffichage,     // no X display
    FenetreDisparue,   // the window to drag from is gone
    PasDeFil,          // the drag's thread cannot start
  };
  Genre genre = Genre::PasDAffichage;
  std::string detail;
  bool operator==(const EchecDuGlisser&) const = default;
};

// Starts dragging `fichier` (made absolute) out of the native window `fenetre` (the toolkit's
// handle of one of our own windows), with the primary button held. The preview, PNG bytes, follows
// the pointer; an empty or unreadable preview is left out. The drag runs on a thread of its own so
// that our windows keep drawing (and can take the drop themselves): the call returns at once, and
// `fin` is called from that thread when the button is released or Escape pressed. Fails at once
// when there is no display, the window is gone or the system makes no thread.
tl::expected<void, EchecDuGlisser> demarrer_glisser(std::uint64_t fenetre, const std::filesystem::path& fichier,
                                                    std::vector<std::uint8_t> apercu_png,
                                                    std::function<void(FinDuGlisser)> fin);

}  // namespace kestrani::plateforme
