// What the shell uses of services that are not built yet, as small stand-ins under their final
// names in a namespace of their own. Each section is a wiring point: the service's owner deletes
// it (and its `using` line at the end) when the real service lands, and the shell's calls reach
// the real one. A `using` that meets the real declaration stops the build, so none is forgotten.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "boite/boite.hpp"
#include "reglages/magasin.hpp"

namespace kestrani::en_attente {

// ---- Update worker (mise_a_jour) ----
struct EtatPartageMiseAJour {
  std::atomic<bool> relance_demandee{false};
  // Where the running copy lives, or why the system doesn't say.
  tl::expected<std::filesystem::path, std::string> contexte_d_installation =
      tl::unexpected(std::string("not available in this version"));
};
inline std::shared_ptr<EtatPartageMiseAJour> lancer_mise_a_jour(Magasin, boite::Contexte) {
  return std::make_shared<EtatPartageMiseAJour>();
}
inline void demander_installation(EtatPartageMiseAJour&) {}
inline void demander_relance(EtatPartageMiseAJour& e) { e.relance_demandee.exchange(true); }
inline tl::expected<void, std::string> relancer_nouvelle_version(const std::filesystem::path&) {
  return tl::unexpected(std::string("not available in this version"));
}

}  // namespace kestrani::en_attente

namespace kestrani {
using en_attente::demander_installation;
using en_attente::demander_relance;
using en_attente::EtatPartageMiseAJour;
using en_attente::lancer_mise_a_jour;
using en_attente::relancer_nouvelle_version;
}  // namespace kestrani
