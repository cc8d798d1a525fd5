// The words and colours the editor's toolbar and keyboard share: tool names and letters, stroke
// size names, the annotation palette. Names come from the current language's catalogue.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "couleur.hpp"
#include "editeur/modele.hpp"

namespace kestrani {

// The tool of a keyboard letter (capital or small): v f l r e c s t m n b; none for any other
// character.
std::optional<Outil> outil_par_lettre(char32_t caractere);
std::string_view nom_outil(Outil outil);
std::string_view nom_calibre_trait(Calibre calibre);

struct CouleurNommee {
  std::string_view nom;
  coeur::Couleur couleur;
};
// Red, orange, yellow, green, blue, black, white; red is the style's default colour.
std::array<CouleurNommee, 7> palette_annotations();

}  // namespace kestrani
