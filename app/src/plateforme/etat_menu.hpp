// Inside of the notification menu model, shared by the model and the icon's bus service.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plateforme/notification.hpp"

namespace kestrani::plateforme::detail {

struct EntreeDuModele {
  IdEntreeMenu id;
  bool separateur = false;
  std::string texte;
  std::string raccourci;
  bool actif = true;
  bool placee = false;
};

// What changed: the order of the entries, or only the text of one.
struct ChangementDeMenu {
  bool disposition = true;
  IdEntreeMenu renommee;
};

struct EtatMenu {
  mutable std::mutex m;
  std::int32_t prochain = 1;  // 0 is the menu's root for the bus
  std::vector<EntreeDuModele> entrees;
  std::vector<IdEntreeMenu> ordre;
  std::uint32_t revision = 1;
  // Told of each change, outside the lock; an observer goes when its owner drops it.
  std::vector<std::weak_ptr<std::function<void(ChangementDeMenu)>>> observateurs;

  EntreeDuModele* trouver(IdEntreeMenu id);
  // The placed entry of that id, or nullptr.
  const EntreeDuModele* placee(IdEntreeMenu id) const;
  // The placed entries from top to bottom (the caller holds m).
  std::vector<LigneDeMenu> lignes() const;
  void observer(const std::shared_ptr<std::function<void(ChangementDeMenu)>>& o);
};

}  // namespace kestrani::plateforme::detail
