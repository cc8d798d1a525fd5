// The clipboard on X11 (not yet served).
#include "plateforme/presse_papiers.hpp"

namespace kestrani {

tl::expected<void, std::string> copier_image(coeur::ImageRvba) {
  return tl::unexpected(std::string("the clipboard is not served yet"));
}

tl::expected<Collage, std::string> lire_presse_papiers(std::chrono::milliseconds) {
  return tl::unexpected(std::string("the clipboard is not read yet"));
}

}  // namespace kestrani
