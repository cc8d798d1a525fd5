// The file manager (not yet reached).
#include "plateforme/gestionnaire_de_fichiers.hpp"

namespace kestrani::plateforme {

tl::expected<void, std::string> ouvrir_dossier(const std::filesystem::path&) {
  return tl::unexpected(std::string("xdg-open: not available yet"));
}

tl::expected<void, std::string> montrer_dans_explorateur(const std::filesystem::path&) {
  return tl::unexpected(std::string("xdg-open: not available yet"));
}

}  // namespace kestrani::plateforme
