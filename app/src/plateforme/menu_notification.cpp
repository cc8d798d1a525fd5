// The notification menu model: entries made, placed, renamed and taken out, with a revision count
// and observers told of every change.
#include <algorithm>

#include "plateforme/etat_menu.hpp"

namespace kestrani::plateforme {

namespace detail {

// Linear search over every entry, placed or not; nullptr for an unknown id. The pointer is into
// `entrees`, which `nouvelle_entree` grows with push_back, so it is only good while `m` is held.
EntreeDuModele* EtatMenu::trouver(IdEntreeMenu id) {
  for (auto& e : entrees)
    if (e.id == id) return &e;
  return nullptr;
}

// Unlike `trouver`, this also gives nullptr for an entry that exists but is not in the menu.
const EntreeDuModele* EtatMenu::placee(IdEntreeMenu id) const {
  for (const auto& e : entrees)
    if (e.id == id) return e.placee ? &e : nullptr;
  return nullptr;
}

// Builds the shown lines in `ordre`'s order. `e` is not checked because `placer` and `retirer` set
// `placee` and add or remove the id from `ordre` in the same locked step, so every id in `ordre`
// is a placed entry. The caller holds `m`.
std::vector<LigneDeMenu> EtatMenu::lignes() const {
  std::vector<LigneDeMenu> r;
  for (IdEntreeMenu id : ordre) {
    const auto* e = placee(id);
    r.push_back({e->id, e->separateur, e->texte, e->raccourci, e->actif});
  }
  return r;
}

// `modifier` calls `lock()` on each stored observer, so the list keeps only weak references: an
// observer lives as long as its owner holds the shared_ptr.
void EtatMenu::observer(const std::shared_ptr<std::function<void(ChangementDeMenu)>>& o) {
  std::lock_guard l(m);
  observateurs.push_back(o);
}

}  // namespace detail

namespace {

using detail::ChangementDeMenu;
using detail::EtatMenu;

// Runs the change under the lock; when it changed something, moves the revision and tells the
// observers once the lock is released.
template <class F>
tl::expected<void, std::string> modifier(EtatMenu& etat, ChangementDeMenu quoi, F&& changement) {
  // Filled under the lock and called after it: `m` is a plain mutex, so an observer that reads the
  // menu back (lines, revision) from inside the lock would block on itself.
  std::vector<std::shared_ptr<std::function<void(ChangementDeMenu)>>> a_prevenir;
  {
    std::lock_guard l(etat.m);
    tl::expected<void, std::string> r = changement();
    if (!r) return r;
    ++etat.revision;
    // Collects the live observers and drops the expired ones in one pass.
    std::erase_if(etat.observateurs, [&](const auto& faible) {
      auto o = faible.lock();
      if (o) a_prevenir.push_back(std::move(o));
      return !o;
    });
  }
  for (auto& o : a_prevenir) (*o)(quoi);
  return {};
}

// Ids come from a counter that only grows, so a retired entry's id is never given to another. A
// new entry is not placed, so the menu shown is unchanged: no revision and no observer call.
IdEntreeMenu nouvelle_entree(EtatMenu& etat, detail::EntreeDuModele e) {
  std::lock_guard l(etat.m);
  e.id = IdEntreeMenu{etat.prochain++};
  etat.entrees.push_back(std::move(e));
  return etat.entrees.back().id;
}

// Checks every id before changing anything, so a failure leaves the menu as it was. It refuses an
// unknown id, an entry already placed, and an id repeated in `ids`: for {3, 5, 3}, i = 2 finds 3
// among the first two and fails. The block is inserted in the given order, either before or after
// the current lines. An empty span succeeds and still moves the revision.
tl::expected<void, std::string> placer(EtatMenu& etat, std::span<const IdEntreeMenu> ids, bool en_tete) {
  return modifier(etat, {}, [&]() -> tl::expected<void, std::string> {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const auto* e = etat.trouver(ids[i]);
      if (!e) return tl::unexpected("menu entry " + std::to_string(ids[i].valeur) + " does not exist");
      if (e->placee || std::find(ids.begin(), ids.begin() + i, ids[i]) != ids.begin() + i)
        return tl::unexpected("menu entry " + std::to_string(ids[i].valeur) + " is already in the menu");
    }
    for (IdEntreeMenu id : ids) etat.trouver(id)->placee = true;
    etat.ordre.insert(en_tete ? etat.ordre.begin() : etat.ordre.end(), ids.begin(), ids.end());
    return {};
  });
}

}  // namespace

// Copies of the menu share this state: the notification icon copies the menu and reads the same
// entries.
MenuDeNotification::MenuDeNotification() : etat_(std::make_shared<EtatMenu>()) {}

IdEntreeMenu MenuDeNotification::creer_entree(std::string texte, bool actif, std::string raccourci) {
  // Fields in order: id (set by nouvelle_entree), separator, text, shortcut, enabled, placed. The
  // entry appears only after `ajouter` or `inserer_en_tete`.
  return nouvelle_entree(*etat_, {{}, false, std::move(texte), std::move(raccourci), actif, false});
}

IdEntreeMenu MenuDeNotification::creer_separateur() { return nouvelle_entree(*etat_, {{}, true, {}, {}, true, false}); }

tl::expected<void, std::string> MenuDeNotification::ajouter(std::span<const IdEntreeMenu> entrees) {
  return placer(*etat_, entrees, false);
}

tl::expected<void, std::string> MenuDeNotification::inserer_en_tete(std::span<const IdEntreeMenu> entrees) {
  return placer(*etat_, entrees, true);
}

// The entry stays in `entrees` with its id, so it can be placed again later.
tl::expected<void, std::string> MenuDeNotification::retirer(IdEntreeMenu entree) {
  return modifier(*etat_, {}, [&]() -> tl::expected<void, std::string> {
    auto* e = etat_->trouver(entree);
    if (!e || !e->placee) return tl::unexpected("menu entry " + std::to_string(entree.valeur) + " is not in the menu");
    e->placee = false;
    std::erase(etat_->ordre, entree);
    return {};
  });
}

// Works whether or not the entry is placed. It refuses separators. The change carries the entry's
// id, so the icon sends only that label. Setting the same text still counts as a change.
tl::expected<void, std::string> MenuDeNotification::renommer(IdEntreeMenu entree, std::string texte) {
  return modifier(*etat_, {false, entree}, [&]() -> tl::expected<void, std::string> {
    auto* e = etat_->trouver(entree);
    if (!e || e->separateur) return tl::unexpected("menu entry " + std::to_string(entree.valeur) + " has no text");
    e->texte = std::move(texte);
    return {};
  });
}

std::vector<LigneDeMenu> MenuDeNotification::lignes() const {
  std::lock_guard l(etat_->m);
  return etat_->lignes();
}

// Counts successful changes; as a uint32 it wraps after 2^32 of them.
std::uint32_t MenuDeNotification::revision() const {
  std::lock_guard l(etat_->m);
  return etat_->revision;
}

}  // namespace kestrani::plateforme
