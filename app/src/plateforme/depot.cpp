// Files dropped on our windows on X11 (not yet served).
#include "plateforme/depot.hpp"

namespace kestrani {

struct CibleDeDepot::Interne {};

tl::expected<std::shared_ptr<CibleDeDepot>, std::string> CibleDeDepot::ouvrir(std::function<void(std::uint64_t)>) {
  return tl::unexpected(std::string("the drop target is not available yet"));
}
CibleDeDepot::CibleDeDepot(std::unique_ptr<Interne> i) : i_(std::move(i)) {}
CibleDeDepot::~CibleDeDepot() = default;
void CibleDeDepot::accueillir(std::uint64_t) {}
void CibleDeDepot::oublier(std::uint64_t) {}
bool CibleDeDepot::survolee(std::uint64_t) const { return false; }
std::vector<std::string> CibleDeDepot::prendre_deposes(std::uint64_t) { return {}; }

}  // namespace kestrani
