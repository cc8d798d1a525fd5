#include "boite/entree.hpp"

namespace boite {

bool correspond(const Raccourci& r, const EvenementTouche& e) {
  if (!e.enfoncee || e.touche != r.touche || e.touche == Touche::Inconnue) return false;
  if (r.mods.ctrl != e.mods.ctrl) return false;
  if (r.mods.maj && !e.mods.maj) return false;
  if (r.mods.alt && !e.mods.alt) return false;
  if (r.mods.super && !e.mods.super) return false;
  return true;
}

bool EntreeDuTour::pressee(const Raccourci& r) const {
  for (const auto& e : evenements)
    if (!e.consomme && correspond(r, e)) return true;
  return false;
}

bool EntreeDuTour::consommer(const Raccourci& r) {
  bool trouve = false;
  for (auto& e : evenements) {
    if (e.consomme || !correspond(r, e)) continue;
    e.consomme = true;
    trouve = true;
    if (sur_consommation) sur_consommation(e.code);
  }
  return trouve;
}

bool EntreeDuTour::pressee_si(Touche t, const std::function<bool(const Modificateurs&)>& test) const {
  for (const auto& e : evenements)
    if (!e.consomme && e.enfoncee && e.touche == t && test(e.mods)) return true;
  return false;
}

bool EntreeDuTour::pressee_quelconque(Touche t) const {
  return pressee_si(t, [](const Modificateurs&) { return true; });
}

}  // namespace boite
