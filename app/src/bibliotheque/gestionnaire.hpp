// The library window's view as the shell drives it: its state, its window's description and
// its frame. The window opens with its title and size and an empty body, and closes when asked;
// the library's grid, search and actions come with the library window itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "boite/boite.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

// The library window's fixed identifier: its native window and its view use the same.
inline constexpr boite::IdFenetre ID_FENETRE_BIBLIOTHEQUE = boite::Id::de("bibliotheque");

// One view of the library (here only the library window's).
struct Gestionnaire {
  boite::Contexte contexte;
  std::string titre;
  std::filesystem::path racine;
  Magasin reglages;
  // Requests to the owner, in the order made: a path asks it to open that capture in the editor,
  // none asks it to open the library window. The owner takes them every frame.
  std::vector<std::optional<std::filesystem::path>> requetes;
  // Reads of the library asked for so far.
  unsigned lectures = 0;
  bool fermeture_demandee = false;
};

Gestionnaire nouveau_gestionnaire_fenetre(const boite::Contexte& ctx, const std::filesystem::path& racine,
                                          Magasin magasin);
// Title "Library — Kestrani", application id "kestrani", 1000 × 700, at least 620 × 400.
boite::DescriptionFenetre viewport_bibliotheque();
// One frame of the library window; false once its close was requested.
bool fenetre_bibliotheque(Gestionnaire& gestionnaire, boite::Ui& ui);
// Reads the library folder again.
void lancer_lecture_bibliotheque(Gestionnaire& gestionnaire);

}  // namespace kestrani
