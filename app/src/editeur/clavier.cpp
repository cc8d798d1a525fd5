// The editor's keyboard events and the keys that act on the canvas.
#include "editeur/clavier.hpp"

#include "editeur/gestes.hpp"
#include "editeur/vocabulaire.hpp"

namespace kestrani {

namespace {

// Counts on the letter keys following each other from A to Z in boite::Touche: a key two past A
// gives U'c', and any key outside that range gives none.
std::optional<char32_t> lettre(boite::Touche t) {
  const auto n = static_cast<int>(t), a = static_cast<int>(boite::Touche::A), z = static_cast<int>(boite::Touche::Z);
  if (n < a || n > z) return std::nullopt;
  return static_cast<char32_t>(U'a' + (n - a));
}

}  // namespace

std::vector<EvenementEditeur> evenements_de_l_editeur(const boite::EntreeDuTour& entree) {
  using G = EvenementEditeur::Genre;
  std::vector<EvenementEditeur> r;
  for (const boite::EvenementTouche& e : entree.evenements) {
    if (e.consomme || !e.enfoncee) continue;
    // Ctrl+C and Ctrl+V are matched before the modifier test further down, which would otherwise
    // drop a letter typed with Ctrl.
    if (boite::correspond(boite::Raccourci::ctrl(boite::Touche::C), e)) {
      r.push_back({G::Copier});
      continue;
    }
    if (boite::correspond(boite::Raccourci::ctrl(boite::Touche::V), e)) {
      r.push_back({G::Coller});
      continue;
    }
    switch (e.touche) {
      case boite::Touche::Echap: r.push_back({G::Echap}); continue;
      case boite::Touche::Retour:
      case boite::Touche::Suppr: r.push_back({G::Effacer}); continue;
      case boite::Touche::Entree: r.push_back({G::Entree}); continue;
      default: break;
    }
    // Shift is not tested, so a capital letter still chooses its tool; a letter with Ctrl, Alt or
    // Super held is left to the shortcuts.
    if (e.mods.ctrl || e.mods.alt || e.mods.super) continue;
    if (std::optional<char32_t> c = lettre(e.touche))
      if (std::optional<Outil> o = outil_par_lettre(*c)) r.push_back({G::Outil, *o});
  }
  return r;
}

bool appliquer_touche(Modele& modele, EvenementEditeur::Genre touche, const StyleOutil& style) {
  using G = EvenementEditeur::Genre;
  switch (touche) {
    case G::Echap: {
      // Read before the two calls below, because after them the gesture and the selection are both
      // empty and the answer would always be false.
      const bool changera = modele.geste.has_value() || !modele.selection.empty();
      annuler_geste(modele);
      choisir_annotation(modele, std::nullopt);
      return changera;
    }
    case G::Effacer:
      // While a lasso is being drawn point by point, the key takes back a point and leaves the
      // selection alone.
      if (lasso_en_cours(modele)) return retirer_point_de_lasso(modele);
      return supprimer_selection(modele);
    case G::Entree:
      if (lasso_en_cours(modele)) {
        fermer_lasso(modele, style);
        return true;
      }
      // Enter with no lasso in progress leaves the model as it was.
      return false;
    default: return false;
  }
}

}  // namespace kestrani
