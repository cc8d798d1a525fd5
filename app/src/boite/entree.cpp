/*
 * Builds the written form of shortcuts and matches shortcuts against one frame's key events:
 * correspond decides each match, pressee and pressee_si only read, while consommer and
 * consommer_sans_commande mark matching presses consumed so that later queries in the frame skip
 * them, passing each consumed key code to sur_consommation when it is set.
 */
#include "boite/entree.hpp"

namespace boite {

namespace {

std::string nom_de_touche(Touche t) {
  const int n = static_cast<int>(t);
  // This relies on A..Z, Chiffre0..Chiffre9 and F1..F12 being contiguous in the enum: Touche::C is
  // A+2 and gives "C", and F1+9 gives "F10".
  if (t >= Touche::A && t <= Touche::Z) return std::string(1, static_cast<char>('A' + (n - static_cast<int>(Touche::A))));
  if (t >= Touche::Chiffre0 && t <= Touche::Chiffre9)
    return std::string(1, static_cast<char>('0' + (n - static_cast<int>(Touche::Chiffre0))));
  if (t >= Touche::F1 && t <= Touche::F12) return "F" + std::to_string(n - static_cast<int>(Touche::F1) + 1);
  switch (t) {
    case Touche::Entree: return "Enter";
    case Touche::Echap: return "Esc";
    case Touche::Espace: return "Space";
    case Touche::Tab: return "Tab";
    case Touche::Retour: return "Backspace";
    case Touche::Suppr: return "Delete";
    case Touche::Inser: return "Insert";
    case Touche::Debut: return "Home";
    case Touche::Fin: return "End";
    case Touche::PageHaut: return "PageUp";
    case Touche::PageBas: return "PageDown";
    case Touche::Gauche: return "Left";
    case Touche::Droite: return "Right";
    case Touche::Haut: return "Up";
    case Touche::Bas: return "Down";
    case Touche::ImprEcran: return "Print";
    case Touche::Plus: return "+";
    case Touche::Moins: return "-";
    // Inconnue and any other key not named above come out as "?".
    default: return "?";
  }
}

}  // namespace

std::string texte_du_raccourci(const Raccourci& r) {
  std::string s;
  if (r.mods.alt) s += "Alt+";
  if (r.mods.ctrl) s += "Ctrl+";
  if (r.mods.maj) s += "Shift+";
  if (r.mods.super) s += "Super+";
  return s + nom_de_touche(r.touche);
}

bool correspond(const Raccourci& r, const EvenementTouche& e) {
  // An unknown key never matches, even a shortcut on Inconnue; Ctrl must agree both ways, while
  // Shift, Alt and Super only need to be held when named: Ctrl+Shift+Z matches Ctrl+Z, but Z alone
  // does not.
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
    // Every matching press is consumed, not just the first, so repeats of the same frame are all
    // hidden; the result is true if any was.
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

std::vector<EvenementTouche> EntreeDuTour::consommer_sans_commande(Touche t) {
  std::vector<EvenementTouche> prises;
  for (auto& e : evenements) {
    // Key-ups are skipped and Shift is allowed, so Shift+Tab is taken while Ctrl+Tab is left for
    // commands.
    if (e.consomme || !e.enfoncee || e.touche != t || e.mods.ctrl || e.mods.alt || e.mods.super) continue;
    e.consomme = true;
    if (sur_consommation) sur_consommation(e.code);
    prises.push_back(e);
  }
  return prises;
}

}  // namespace boite
