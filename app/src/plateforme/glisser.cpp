// Dragging a file out on X11 (not yet served).
#include "plateforme/glisser.hpp"

namespace kestrani {

tl::expected<void, std::string> demarrer_glisser(std::uint64_t, const std::filesystem::path&, std::vector<std::uint8_t>,
                                                 std::function<void(FinDuGlisser)>) {
  return tl::unexpected(std::string("dragging files out is not available yet"));
}

}  // namespace kestrani
