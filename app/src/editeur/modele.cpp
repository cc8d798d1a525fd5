// The editing model: sizes of the style, undo and redo, and the operations on the selection.
#include "editeur/modele.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "editeur/calculs.hpp"
#include "editeur/gestes.hpp"
#include "editeur/saisie_de_texte.hpp"
#include "editeur/touche.hpp"

namespace kestrani {

using coeur::Annotation;
using coeur::Couleur;
using coeur::GenreMasque;

// ---------------------------------------------------------------------------------------------
// Sizes

float taille_du_style(const StyleOutil& style, Dimension dimension) {
  // fmax: a factor that is no number counts as the smallest one.
  const float facteur = std::fmax(style.facteur_taille, 0.25f);
  // Rows follow Dimension's values and columns Calibre's, 0 to 5 and 0 to 2, so the casts index
  // the table directly.
  const float base = TAILLES_DE_BASE[static_cast<std::size_t>(dimension)]
                                    [static_cast<std::size_t>(style.calibre)];
  // With facteur_taille 2 and a medium stroke (base 4) the size is 8.0; a NaN factor counts as
  // 0.25, so the same stroke gives 1.0.
  return au_dixieme(facteur * base);
}

std::uint32_t grain_mosaique(const StyleOutil& style) {
  // Rounded to whole pixels, then raised to 2: factor 0.25 with the small mosaic (base 4) gives 1,
  // kept at 2.
  return std::max(u32_sature(std::round(taille_du_style(style, Dimension::GrainMosaique))), 2u);
}

std::uint32_t grain_pixelisation(const StyleOutil& style) {
  // Factor 0.25 with small pixelation (base 8) gives 2, raised to 4.
  return std::max(u32_sature(std::round(taille_du_style(style, Dimension::GrainPixelisation))),
                  4u);
}

coeur::Trace contour_contrastant(Couleur couleur, float taille) {
  // The usual 0.299/0.587/0.114 luma weights; pure yellow (255, 255, 0) gives about 226, above
  // 160, so it gets the near-black outline.
  const float luminance = 0.299f * static_cast<float>(couleur.r) +
                          0.587f * static_cast<float>(couleur.v) +
                          0.114f * static_cast<float>(couleur.b);
  const Couleur teinte = luminance > 160.0f ? Couleur{17, 17, 17, 255} : Couleur{255, 255, 255, 255};
  // A 24-pixel text gets a 1.9-pixel outline (0.08 × 24 = 1.92); a 10-pixel text gets 0.8, raised
  // to 1.0.
  return coeur::Trace{teinte, au_dixieme(std::fmax(0.08f * taille, 1.0f))};
}

// ---------------------------------------------------------------------------------------------
// States and history

namespace {

// Equality of states: annotations and frame compared as values (a NaN equals nothing); the next
// step's number is not part of it.
bool meme_etat(const Instantane& a, const coeur::Document& d) {
  // Comparing numero_suivant too would make a change of the next step's number alone count as an
  // undo step.
  return a.annotations == d.annotations && a.cadre == d.cadre;
}

// Undo and redo: the popped state becomes current, the current one goes on the other stack. What
// was in progress belonged to the state left behind.
bool revenir(Modele& modele, std::vector<Instantane>& depuis, std::vector<Instantane>& vers) {
  if (depuis.empty()) return false;
  // The popped state is moved out before the current one is pushed, since `depuis` and `vers` are
  // the model's two stacks.
  Instantane etat = std::move(depuis.back());
  depuis.pop_back();
  vers.push_back(Instantane{std::move(modele.document.annotations),
                            std::move(modele.document.cadre), modele.numero_suivant});
  modele.document.annotations = std::move(etat.annotations);
  modele.document.cadre = std::move(etat.cadre);
  modele.numero_suivant = etat.numero_suivant;
  // Selection indices, the gesture and the text target may name annotations the restored list no
  // longer has, so all three are dropped.
  modele.selection.clear();
  modele.geste.reset();
  modele.texte_en_cours.reset();
  return true;
}

}  // namespace

Modele nouveau_modele(coeur::Document document) {
  Modele modele;
  // The mosaic pattern counter starts past the annotations already there.
  modele.compteur_masques = static_cast<std::uint32_t>(document.annotations.size() + 1);
  // The saved copy's next-step number is left empty; meme_etat never compares it.
  modele.enregistre = Instantane{document.annotations, document.cadre, std::nullopt};
  modele.document = std::move(document);
  return modele;
}

Instantane instantane(const Modele& modele) {
  return Instantane{modele.document.annotations, modele.document.cadre, modele.numero_suivant};
}

bool enregistrer_annulation(Modele& modele, Instantane avant) {
  // A change that leaves annotations and frame as they were records nothing and keeps the redo
  // stack.
  if (meme_etat(avant, modele.document)) return false;
  modele.annulations.push_back(std::move(avant));
  // At 501 steps the oldest is dropped, keeping at most ANNULATIONS_MAX.
  if (modele.annulations.size() > ANNULATIONS_MAX)
    modele.annulations.erase(modele.annulations.begin());
  // A new change makes the undone steps unreachable.
  modele.retablissements.clear();
  return true;
}

bool annuler(Modele& modele) {
  return revenir(modele, modele.annulations, modele.retablissements);
}

bool retablir(Modele& modele) {
  // No bound here: every redo step came off the undo stack.
  return revenir(modele, modele.retablissements, modele.annulations);
}

bool modele_modifie(const Modele& modele) {
  return !meme_etat(modele.enregistre, modele.document) || texte_a_valider(modele);
}

void marquer_enregistre(Modele& modele) { modele.enregistre = instantane(modele); }

// ---------------------------------------------------------------------------------------------
// Adding, removing, choosing

bool ajouter_annotation(Modele& modele, Annotation annotation) {
  // The cap is noted for the window and nothing is added or recorded.
  if (modele.document.annotations.size() >= coeur::ANNOTATIONS_MAX) {
    modele.plafond_atteint = Plafond::Annotations;
    return false;
  }
  if (std::holds_alternative<Annotation::Masque>(annotation.variante)) ++modele.compteur_masques;
  const bool etape = std::holds_alternative<Annotation::Etape>(annotation.variante);
  Instantane avant = instantane(modele);
  modele.document.annotations.push_back(std::move(annotation));
  // The step is recorded before the number goes back to automatic, so an undo restores the
  // explicit number the step was placed with.
  const bool enregistre = enregistrer_annulation(modele, std::move(avant));
  if (etape) modele.numero_suivant.reset();
  return enregistre;
}

void retirer_annotations(Modele& modele, std::span<const std::size_t> indices) {
  auto& annotations = modele.document.annotations;
  // A sorted, deduplicated copy without indices past the end, so the indices may come in any
  // order, repeated or out of range.
  std::vector<std::size_t> retires(indices.begin(), indices.end());
  std::sort(retires.begin(), retires.end());
  retires.erase(std::unique(retires.begin(), retires.end()), retires.end());
  retires.erase(std::lower_bound(retires.begin(), retires.end(), annotations.size()),
                retires.end());
  if (retires.empty()) return;
  // One pass that closes the gaps, however many annotations go.
  std::size_t garde = 0;
  // With five annotations and retires {1, 3}, annotations 0, 2 and 4 move to places 0, 1 and 2,
  // each moved at most once.
  for (std::size_t i = 0, k = 0; i < annotations.size(); ++i) {
    if (k < retires.size() && retires[k] == i) {
      ++k;
      continue;
    }
    if (garde != i) annotations[garde] = std::move(annotations[i]);
    ++garde;
  }
  annotations.erase(annotations.begin() + static_cast<std::ptrdiff_t>(garde), annotations.end());

  // Where an index of the list before the removal now points, none for a removed one.
  const auto nouvel_index = [&](std::size_t i) -> std::optional<std::size_t> {
    // The count of removed indices below i is how far i moves down: with retires {1, 3}, index 4
    // becomes 2, index 3 gives none.
    const auto p = std::lower_bound(retires.begin(), retires.end(), i);
    if (p != retires.end() && *p == i) return std::nullopt;
    return i - static_cast<std::size_t>(p - retires.begin());
  };

  // Surviving entries keep their relative order, so an ascending selection stays ascending.
  std::vector<std::size_t> selection;
  for (std::size_t i : modele.selection)
    if (auto n = nouvel_index(i)) selection.push_back(*n);
  modele.selection = std::move(selection);

  if (modele.geste)
    if (auto* d = std::get_if<Geste::Deplacement>(&modele.geste->variante)) {
      // Indices and originaux stay paired: an entry survives only with its original annotation.
      Geste::Deplacement garde{{}, {}, d->depart, d->courant};
      for (std::size_t k = 0; k < d->indices.size() && k < d->originaux.size(); ++k)
        if (auto n = nouvel_index(d->indices[k])) {
          garde.indices.push_back(*n);
          garde.originaux.push_back(std::move(d->originaux[k]));
        }
      // A move whose annotations were all removed has nothing left to drag and ends.
      if (garde.indices.empty())
        modele.geste.reset();
      else
        *d = std::move(garde);
    }

  if (modele.texte_en_cours)
    if (auto i = modele.texte_en_cours->cible.existant()) {
      // A text whose edited annotation was removed becomes a new text, so committing it never
      // overwrites another annotation.
      if (auto n = nouvel_index(*i))
        modele.texte_en_cours->cible.variante = CibleDuTexte::Existant{*n};
      else
        modele.texte_en_cours->cible.variante = CibleDuTexte::Nouveau{};
    }
}

bool supprimer_selection(Modele& modele) {
  // The selection is emptied in every case, before the removal shifts indices.
  const std::vector<std::size_t> selection = std::exchange(modele.selection, {});
  if (selection.empty()) return false;
  Instantane avant = instantane(modele);
  retirer_annotations(modele, selection);
  // The result of recording is not passed on: a non-empty selection makes the call report true.
  enregistrer_annulation(modele, std::move(avant));
  return true;
}

void choisir_annotation(Modele& modele, std::optional<std::size_t> index) {
  modele.selection.clear();
  // An index past the end, or none, leaves the selection empty.
  if (index && *index < modele.document.annotations.size()) modele.selection.push_back(*index);
}

void tout_choisir(Modele& modele) {
  // Indices 0 to n − 1, already ascending as the selection requires.
  modele.selection.resize(modele.document.annotations.size());
  std::iota(modele.selection.begin(), modele.selection.end(), std::size_t{0});
}

// ---------------------------------------------------------------------------------------------
// Setters

namespace {

// Applies `modifier` to a copy of each selected annotation, which stays within reach wherever its
// box went; records one undo step when the list changed. The current list becomes the undo step
// itself instead of being copied again.
template <class F>
bool modifier_selection(Modele& modele, F&& modifier) {
  auto& annotations = modele.document.annotations;
  const coeur::Origine& origine = modele.document.origine;
  // The whole list is copied so that the result can be compared with the current one and the
  // current one kept as the undo step.
  std::vector<Annotation> copie = annotations;
  bool touchee = false;
  for (std::size_t i : modele.selection)
    if (i < copie.size()) {
      modifier(copie[i]);
      // Only an annotation the setter changed is pulled back within the picture, measured against
      // its box before the change; an annotation with no box is left as the setter made it.
      if (copie[i] != annotations[i])
        if (const std::optional<coeur::Rect> avant = boite_de(annotations[i]))
          copie[i] = garder_a_portee(std::move(copie[i]), *avant, origine.largeur, origine.hauteur);
      touchee = true;
    }
  // Nothing recorded when no selected annotation changed.
  if (!touchee || copie == annotations) return false;
  // The old list is moved into the undo step rather than copied a second time.
  Instantane avant{std::move(annotations), modele.document.cadre, modele.numero_suivant};
  annotations = std::move(copie);
  return enregistrer_annulation(modele, std::move(avant));
}

// The stroke of a line, arrow, pencil or highlighter stroke, or of an outlined shape.
coeur::Trace* trace_de(Annotation& a) {
  return std::visit(Surcharges{
                        [](Annotation::Ligne& l) -> coeur::Trace* { return &l.trace; },
                        [](Annotation::Fleche& f) -> coeur::Trace* { return &f.trace; },
                        [](Annotation::Crayon& c) -> coeur::Trace* { return &c.trace; },
                        [](Annotation::Surligneur& s) -> coeur::Trace* { return &s.trace; },
                        [](Annotation::Rectangle& r) -> coeur::Trace* {
                          // A rectangle without a stroke gives null, so the colour and size
                          // setters leave it unchanged.
                          return r.trace ? &*r.trace : nullptr;
                        },
                        [](Annotation::Ellipse& e) -> coeur::Trace* {
                          return e.trace ? &*e.trace : nullptr;
                        },
                        [](auto&) -> coeur::Trace* { return nullptr; },
                    },
                    a.variante);
}

}  // namespace

bool changer_couleur(Modele& modele, Couleur couleur) {
  return modifier_selection(modele, [&](Annotation& a) {
    // Texts and steps carry their colour outside a Trace, so each is handled apart.
    if (coeur::Trace* t = trace_de(a)) t->couleur = couleur;
    if (auto* t = std::get_if<Annotation::Texte>(&a.variante)) {
      t->couleur = couleur;
      // The outline is recomputed only for a text that had one, and keeps the text readable on its
      // new colour.
      if (t->contour) t->contour = contour_contrastant(couleur, t->taille);
    }
    if (auto* e = std::get_if<Annotation::Etape>(&a.variante)) e->couleur = couleur;
  });
}

bool changer_taille(Modele& modele, const StyleOutil& style) {
  // The stroke width is worked out once, for every selected annotation that has a stroke.
  const float trait = taille_du_style(style, Dimension::Trait);
  return modifier_selection(modele, [&](Annotation& a) {
    std::visit(Surcharges{
                   [&](Annotation::Surligneur& s) {
                     // Highlighters take their own, wider row rather than the stroke's.
                     s.trace.epaisseur = taille_du_style(style, Dimension::Surligneur);
                   },
                   [&](Annotation::Masque& m) {
                     // A solid-colour mask has no grain, so a size change leaves it unchanged.
                     if (auto* mo = std::get_if<GenreMasque::Mosaique>(&m.motif.variante))
                       mo->grain = grain_mosaique(style);
                     if (auto* p = std::get_if<GenreMasque::Pixelisation>(&m.motif.variante))
                       p->grain = grain_pixelisation(style);
                   },
                   [&](Annotation::Texte& t) {
                     t.taille = taille_du_style(style, Dimension::Texte);
                     // The outline width follows the new size: 8 % of it.
                     if (t.contour) t.contour = contour_contrastant(t.couleur, t.taille);
                   },
                   [&](Annotation::Etape& e) { e.taille = taille_du_style(style, Dimension::Etape); },
                   [&](auto&) {
                     // The other kinds with a stroke take the stroke width; the rest are left
                     // unchanged.
                     if (coeur::Trace* t = trace_de(a)) t->epaisseur = trait;
                   },
               },
               a.variante);
  });
}

bool changer_motif_masque(Modele& modele, const StyleOutil& style) {
  return modifier_selection(modele, [&](Annotation& a) {
    auto* m = std::get_if<Annotation::Masque>(&a.variante);
    if (m == nullptr) return;
    switch (style.motif_masque) {
      case MotifMasque::Mosaique: {
        // A mosaic keeps its graine when restyled, so its pattern does not change; a mask that was
        // not a mosaic starts at 1.
        const auto* avant = std::get_if<GenreMasque::Mosaique>(&m->motif.variante);
        m->motif.variante = GenreMasque::Mosaique{COULEUR_MOSAIQUE, grain_mosaique(style),
                                                  avant != nullptr ? avant->graine : 1u};
        break;
      }
      case MotifMasque::Aplat:
        m->motif.variante = GenreMasque::Aplat{COULEUR_APLAT};
        break;
      case MotifMasque::Pixelisation:
        m->motif.variante = GenreMasque::Pixelisation{grain_pixelisation(style)};
        break;
    }
  });
}

bool changer_forme_etape(Modele& modele, const StyleOutil& style) {
  return modifier_selection(modele, [&](Annotation& a) {
    if (auto* e = std::get_if<Annotation::Etape>(&a.variante)) e->forme = style.forme_etape;
  });
}

bool changer_numero_etape(Modele& modele, std::uint32_t numero) {
  // With no selection or several, nothing changes and nothing is recorded.
  if (modele.selection.size() != 1) return false;
  return modifier_selection(modele, [&](Annotation& a) {
    if (auto* e = std::get_if<Annotation::Etape>(&a.variante)) e->numero = numero;
  });
}

bool changer_cadre(Modele& modele, std::optional<coeur::Cadre> cadre) {
  // Setting the frame it already has records no step and reports false.
  Instantane avant = instantane(modele);
  modele.document.cadre = std::move(cadre);
  return enregistrer_annulation(modele, std::move(avant));
}

// ---------------------------------------------------------------------------------------------
// What the window shows

DocumentARendre document_a_rendre(const Modele& modele, const StyleOutil& style) {
  // A copy: previews change only what is shown, never the model.
  DocumentARendre rendu{modele.document, std::nullopt};
  auto& annotations = rendu.document.annotations;
  if (modele.geste) {
    if (const auto* d = std::get_if<Geste::Deplacement>(&modele.geste->variante)) {
      const auto& origine = modele.document.origine;
      // Each dragged annotation is rebuilt from its state at the press, offset by the whole drag
      // from depart to courant.
      std::vector<Annotation> deplacees =
          deplacer_selection(d->originaux, d->courant.x - d->depart.x, d->courant.y - d->depart.y,
                             origine.largeur, origine.hauteur);
      for (std::size_t k = 0; k < d->indices.size() && k < deplacees.size(); ++k)
        if (d->indices[k] < annotations.size()) annotations[d->indices[k]] = std::move(deplacees[k]);
    } else if (auto apercu = annotation_du_geste(modele, *modele.geste, style)) {
      // Any other gesture yields at most one annotation; none adds nothing.
      annotations.push_back(std::move(*apercu));  // drawn on top while it is drawn
    }
  }
  if (!modele.texte_en_cours) return rendu;

  // The edited text is shown only through the text being typed, on top of everything.
  if (const auto i = texte_edite(modele))
    annotations.erase(annotations.begin() + static_cast<std::ptrdiff_t>(*i));
  std::optional<Annotation> texte = normaliser_texte(modele);
  // When the text gives no annotation, the rest of the document is shown without it.
  if (!texte) return rendu;
  coeur::Document avec_texte = rendu.document;
  avec_texte.annotations.push_back(std::move(*texte));
  // The text is added to a second copy and checked first: if the document with it is not valid, it
  // is left out and `message` explains why, while the rest still shows.
  if (auto v = coeur::valider_document(avec_texte); !v) {
    rendu.message = message_annotation_fautive(coeur::afficher_erreur(v.error()));
    return rendu;
  }
  rendu.document = std::move(avec_texte);
  return rendu;
}

}  // namespace kestrani
