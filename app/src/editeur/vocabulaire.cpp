// Tool names and letters, stroke size names and the annotation palette.
#include "editeur/vocabulaire.hpp"

#include <cstddef>

#include "textes/textes.hpp"

namespace kestrani {

// Folds A–Z to small letters, then rejects anything beyond ASCII before the narrowing cast, so a
// wide character whose low byte is a letter cannot pass as that letter. The letter's position in
// LETTRES is the Outil value; for example 'R' becomes 'r', which is at index 3.
std::optional<Outil> outil_par_lettre(char32_t caractere) {
  // Indexed by Outil.
  constexpr std::string_view LETTRES = "vflrecstmnb";
  if (caractere >= U'A' && caractere <= U'Z') caractere += U'a' - U'A';
  if (caractere > 0x7F) return std::nullopt;
  const std::size_t i = LETTRES.find(static_cast<char>(caractere));
  if (i == std::string_view::npos) return std::nullopt;
  return static_cast<Outil>(i);
}

// Indexes the language catalogue by the tool's enum value, so the catalogue's order must follow
// Outil's.
std::string_view nom_outil(Outil outil) {
  return textes().outils()[static_cast<std::size_t>(outil)];
}

std::string_view nom_calibre_trait(Calibre calibre) {
  return textes().tailles_de_trait()[static_cast<std::size_t>(calibre)];
}

std::array<CouleurNommee, 7> palette_annotations() {
  const Textes& t = textes();
  return {{
      {t.rouge, {229, 72, 77, 255}},
      {t.orange, {247, 107, 21, 255}},
      {t.jaune, {255, 214, 10, 255}},
      {t.vert, {48, 164, 108, 255}},
      {t.bleu, {0, 144, 255, 255}},
      {t.noir, {17, 17, 17, 255}},
      {t.blanc, {255, 255, 255, 255}},
  }};
}

}  // namespace kestrani
