// The notification icon on the session bus (not yet served).
#include <mutex>

#include "plateforme/etat_menu.hpp"

namespace kestrani {

namespace {
std::mutex g_m;
std::function<void(IdEntreeMenu)> g_gestionnaire;
}  // namespace

void installer_gestionnaire_du_menu(std::function<void(IdEntreeMenu)> gestionnaire) {
  std::lock_guard l(g_m);
  g_gestionnaire = std::move(gestionnaire);
}

struct IconeDeNotification::Interne {};

tl::expected<std::unique_ptr<IconeDeNotification>, std::string> IconeDeNotification::creer(const MenuDeNotification&,
                                                                                             DescriptionIcone) {
  return tl::unexpected(std::string("the notification area is not reached yet"));
}
IconeDeNotification::IconeDeNotification(std::unique_ptr<Interne> i) : i_(std::move(i)) {}
IconeDeNotification::~IconeDeNotification() = default;
bool IconeDeNotification::affichee() const { return false; }
std::optional<std::string> IconeDeNotification::raison_de_l_absence() const { return std::nullopt; }
std::string IconeDeNotification::nom_sur_le_bus() const { return {}; }

}  // namespace kestrani
