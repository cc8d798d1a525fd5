// Joins the desktop's drop target to the toolkit's windows.
#include "depots_du_bureau.hpp"

#include "plateforme/depot.hpp"

namespace kestrani {

tl::expected<void, std::string> brancher_depots_du_bureau(boite::Contexte& ctx) {
  // Any window may be the one hovered, so a change repaints them all. ctx is captured by value.
  auto cible = plateforme::CibleDeDepot::ouvrir([ctx](std::uint64_t) { ctx.repeindre_tout(); });
  if (!cible) return tl::unexpected(cible.error());
  // Made shared so that the four callbacks below keep one target alive for as long as the toolkit
  // holds them.
  std::shared_ptr<plateforme::CibleDeDepot> c = std::move(*cible);
  ctx.brancher_depots({
      [c](std::uint64_t f) { c->accueillir(f); },
      [c](std::uint64_t f) { c->oublier(f); },
      [c](std::uint64_t f) { return c->survolee(f); },
      [c](std::uint64_t f) { return c->prendre_deposes(f); },
  });
  return {};
}

}  // namespace kestrani
