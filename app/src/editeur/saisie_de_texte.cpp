// Text entry of the editing model.
#include "editeur/saisie_de_texte.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "boite/ui.hpp"
#include "editeur/calculs.hpp"
#include "editeur/touche.hpp"
#include "erreur.hpp"
#include "textes/outils.hpp"

namespace kestrani {

using coeur::Annotation;

// A click over a text annotation reopens it for editing; anywhere else, even over another kind of
// annotation, the selection is cleared and a new text starts at the click point, rounded to a
// tenth, with the style's text size and colour.
void clic_outil_texte(Modele& modele, float x, float y, const StyleOutil& style, float tolerance) {
  const coeur::Point p{au_dixieme(x), au_dixieme(y)};
  const std::optional<std::size_t> dessous = annotation_sous_pointeur(modele, p.x, p.y, tolerance);
  if (dessous && std::holds_alternative<Annotation::Texte>(
                     modele.document.annotations[*dessous].variante)) {
    editer_texte(modele, *dessous);
    return;
  }
  modele.selection.clear();
  modele.texte_en_cours = TexteEnCours{{CibleDuTexte::Nouveau{}}, {}, p,
                                       taille_du_style(style, Dimension::Texte), style.couleur};
}

// An index out of range or naming a non-text annotation is ignored. The entry copies the
// annotation's fields, so the document is untouched until the text is validated.
void editer_texte(Modele& modele, std::size_t index) {
  if (index >= modele.document.annotations.size()) return;
  const auto* t = std::get_if<Annotation::Texte>(&modele.document.annotations[index].variante);
  if (t == nullptr) return;
  modele.selection.clear();
  modele.texte_en_cours =
      TexteEnCours{{CibleDuTexte::Existant{index}}, t->texte, t->position, t->taille, t->couleur};
}

void abandonner_texte(Modele& modele) { modele.texte_en_cours.reset(); }

// The index of the existing text being edited, only while it still names a text annotation; none
// for a new text or a stale target, which callers then treat as new.
std::optional<std::size_t> texte_edite(const Modele& modele) {
  if (!modele.texte_en_cours) return std::nullopt;
  const std::optional<std::size_t> i = modele.texte_en_cours->cible.existant();
  const auto& annotations = modele.document.annotations;
  if (!i || *i >= annotations.size() ||
      !std::holds_alternative<Annotation::Texte>(annotations[*i].variante))
    return std::nullopt;
  return i;
}

std::optional<Annotation> normaliser_texte(const Modele& modele) {
  if (!modele.texte_en_cours) return std::nullopt;
  const TexteEnCours& t = modele.texte_en_cours.value();
  // Text that is only blanks gives none, which validation reads as "remove the target".
  std::string texte = boite::lignes_et_espaces(t.texte);
  if (sans_blancs(texte).empty()) return std::nullopt;
  Annotation a{Annotation::Texte{t.position, std::move(texte), t.taille, t.couleur,
                                 coeur::Graisse::grasse, contour_contrastant(t.couleur, t.taille)}};
  // Written, it stays within reach as any reshaped annotation does: it grows from the text it
  // edits, or from the point a new one was started at.
  const std::optional<std::size_t> cible = texte_edite(modele);
  const std::optional<coeur::Rect> avant =
      cible ? boite_de(modele.document.annotations[*cible])
            : coeur::Rect{t.position.x, t.position.y, 0, 0};
  // An edited annotation without a box is returned as it is, not kept within reach.
  if (!avant) return a;
  return garder_a_portee(std::move(a), *avant, modele.document.origine.largeur,
                         modele.document.origine.hauteur);
}

// The other texts' bytes leave this budget; the edited annotation's own bytes are not counted,
// since it is replaced. The min keeps the result at zero rather than wrapping around when the
// others already exceed the maximum.
std::size_t octets_permis_au_texte(const Modele& modele) {
  std::size_t autres = coeur::octets_de_texte(modele.document);
  if (const std::optional<std::size_t> i = texte_edite(modele))
    autres -= std::get<Annotation::Texte>(modele.document.annotations[*i].variante).texte.size();
  return coeur::OCTETS_DE_TEXTE_MAX - std::min(autres, coeur::OCTETS_DE_TEXTE_MAX);
}

// True when validating would change the document: a new non-blank text, or, for an existing one, a
// blank text (removal) or a text that differs from the annotation.
bool texte_a_valider(const Modele& modele) {
  if (!modele.texte_en_cours) return false;
  const std::optional<std::size_t> cible = texte_edite(modele);
  const std::optional<Annotation> texte = normaliser_texte(modele);
  if (!cible) return texte.has_value();
  return !texte || !(*texte == modele.document.annotations[*cible]);
}

// True when the document changed and an undo step was recorded. On an error the entry stays open,
// because it is reset only after the candidate validates.
tl::expected<bool, std::string> valider_texte(Modele& modele) {
  if (!modele.texte_en_cours) return false;
  // A target that no longer names a text annotation (removed or replaced meanwhile) is never
  // written into: the text counts as a new one.
  const std::optional<std::size_t> cible = texte_edite(modele);
  std::optional<Annotation> texte = normaliser_texte(modele);

  // Blank text closes the entry; an existing target is removed, with the snapshot taken before the
  // removal.
  if (!texte) {
    modele.texte_en_cours.reset();
    if (!cible) return false;
    Instantane avant = instantane(modele);
    const std::size_t retire[] = {*cible};
    retirer_annotations(modele, retire);
    enregistrer_annulation(modele, std::move(avant));
    return true;
  }

  // The change is checked on a copy, so a failing text leaves the document untouched.
  coeur::Document candidat = modele.document;
  if (cible)
    candidat.annotations[*cible] = std::move(*texte);
  else
    candidat.annotations.push_back(std::move(*texte));
  if (auto v = coeur::valider_document(candidat); !v)
    return tl::unexpected(message_annotation_fautive(coeur::afficher_erreur(v.error())));

  modele.texte_en_cours.reset();
  // A text that normalises back to the same annotations records no undo step.
  if (candidat.annotations == modele.document.annotations) return false;
  // The old annotations are moved into the snapshot rather than copied; the next line replaces
  // them.
  Instantane avant{std::move(modele.document.annotations), modele.document.cadre,
                   modele.numero_suivant};
  modele.document.annotations = std::move(candidat.annotations);
  enregistrer_annulation(modele, std::move(avant));
  return true;
}

// Keeps only the reason after ") : " when the part before it names "annotation n°": "x (annotation
// n°3) : reason" gives "reason". Any other message is returned whole.
std::string message_annotation_fautive(std::string_view message) {
  constexpr std::string_view SEPARATEUR = ") : ";
  const std::size_t p = message.find(SEPARATEUR);
  if (p != std::string_view::npos &&
      message.substr(0, p).find("annotation n°") != std::string_view::npos)
    return std::string(message.substr(p + SEPARATEUR.size()));
  return std::string(message);
}

}  // namespace kestrani
