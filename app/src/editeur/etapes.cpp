// Numbered steps of the editing model.
#include "editeur/etapes.hpp"

#include <limits>
#include <optional>
#include <variant>

#include "editeur/calculs.hpp"

namespace kestrani {

namespace {

// Scans the annotations from the last one back and takes the first step it meets: a last step
// numbered 4 gives 5. At the largest 32-bit number it returns that number unchanged instead of
// wrapping to 0.
std::uint32_t numero_automatique(const Modele& modele) {
  const auto& annotations = modele.document.annotations;
  for (auto a = annotations.rbegin(); a != annotations.rend(); ++a)
    if (const auto* e = std::get_if<coeur::Annotation::Etape>(&a->variante))
      return e->numero == std::numeric_limits<std::uint32_t>::max() ? e->numero : e->numero + 1;
  // No step anywhere in the document.
  return 1;
}

}  // namespace

std::uint32_t prochain_numero_etape(const Modele& modele) {
  return modele.numero_suivant ? *modele.numero_suivant : numero_automatique(modele);
}

std::uint32_t fixer_numero_suivant(Modele& modele, std::uint32_t numero) {
  // The choice is kept only when it differs from the automatic number: with steps up to 4, asking
  // for 5 clears it, while asking for 9 keeps 9.
  const std::uint32_t automatique = numero_automatique(modele);
  modele.numero_suivant =
      numero == automatique ? std::nullopt : std::optional<std::uint32_t>(numero);
  return automatique;
}

coeur::Annotation nouvelle_etape(const Modele& modele, coeur::Point centre,
                                 const StyleOutil& style) {
  const auto& origine = modele.document.origine;
  const coeur::Point place{static_cast<float>(borne(centre.x, 0, origine.largeur)),
                           static_cast<float>(borne(centre.y, 0, origine.hauteur))};
  return {coeur::Annotation::Etape{prochain_numero_etape(modele), place,
                                   taille_du_style(style, Dimension::Etape), style.forme_etape,
                                   style.couleur}};
}

bool ajouter_etape(Modele& modele, float x, float y, const StyleOutil& style) {
  modele.selection.clear();
  // The click point is rounded to a tenth first; nouvelle_etape then clamps it to the image.
  ajouter_annotation(modele, nouvelle_etape(modele, {au_dixieme(x), au_dixieme(y)}, style));
  return true;
}

}  // namespace kestrani
