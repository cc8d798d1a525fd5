// The library view's actions and the cached annotated image of its selection.
#include "bibliotheque/actions.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "capture/vignette.hpp"
#include "composants/boutons.hpp"
#include "ecriture_atomique.hpp"
#include "langue.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/gestionnaire_de_fichiers.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace fs = std::filesystem;

namespace {

// The drag's picture fits in this square.
constexpr std::uint32_t COTE_APERCU_GLISSER = 192;

using MomentDuFiligrane = coeur::MomentDuFiligrane;

std::vector<EntreeBibliotheque> sans_image(const Gestionnaire& g) {
  return g.derniere_lecture ? g.derniere_lecture->sans_image : std::vector<EntreeBibliotheque>{};
}

// The capture to select once `chemin` has gone: the next one in the filtered list, else the one
// before, else none.
std::optional<fs::path> voisine_dans_le_filtre(const Gestionnaire& g, const fs::path& chemin) {
  const auto& visibles = g.derniere_lecture->visibles;
  const auto place = std::find_if(g.filtre.begin(), g.filtre.end(),
                                  [&](std::size_t i) { return visibles[i].fichier_image == chemin; });
  if (place == g.filtre.end()) return std::nullopt;
  if (place + 1 != g.filtre.end()) return visibles[*(place + 1)].fichier_image;
  if (place != g.filtre.begin()) return visibles[*(place - 1)].fichier_image;
  return std::nullopt;
}

void copier_selection(Gestionnaire& g) {
  const ChoixDeFiligrane choix = filigrane_du_magasin(g.reglages, MomentDuFiligrane::copie);
  const ImageOuverte* ouverte = preparer_image_ouverte(g);
  if (!ouverte) return;
  auto copie = copier_dans_presse_papiers(ouverte->image, choix);
  if (!copie) {
    g.message = message_d_echec(textes().copie_impossible(raison_citee(copie.error())));
    return;
  }
  lancer_reussite(g.contexte, id_reussite(REUSSITE_COPIER_BIBLIOTHEQUE));
  g.contexte.repeindre_fenetre(g.viewport);
  g.message = choix.erreur() ? message_d_echec(std::move(*copie)) : message_de_reussite(std::move(*copie));
}

void glisser_selection(Gestionnaire& g) {
  const ImageOuverte* ouverte = preparer_image_ouverte(g);
  if (!ouverte) return;
  std::error_code erreur;
  fs::path chemin = fs::absolute(ouverte->image.chemin, erreur);
  if (erreur) chemin = ouverte->image.chemin;
  // Our own window is known by its toolkit id: another running copy of the program bears the
  // same title.
  auto glisse = glisser_fichier(g.viewport, chemin, ouverte->apercu_png, g.contexte);
  if (!glisse) g.message = message_d_echec(textes().glisser_impossible(raison_citee(glisse.error())));
}

void montrer(Gestionnaire& g) {
  tl::expected<void, std::string> montre;
  if (const EntreeBibliotheque* e = entree_selectionnee(g)) {
    montre = plateforme::montrer_dans_explorateur(e->fichier_image);
  } else if (auto cree = plateforme::creer_dossiers(g.racine); !cree) {
    montre = tl::unexpected(texte_chemin_et_erreur(g.racine, cree.error()));
  } else {
    montre = plateforme::ouvrir_dossier(g.racine);
  }
  if (!montre) g.message = message_d_echec(textes().dossier_ne_s_ouvre_pas(raison_citee(montre.error())));
}

void mettre_la_selection_a_la_corbeille(Gestionnaire& g) {
  const EntreeBibliotheque* selectionnee = entree_selectionnee(g);
  if (g.mode == ModeBibliotheque::Tiroir || !selectionnee) return;
  const EntreeBibliotheque entree = *selectionnee;
  std::optional<fs::path> suivante = voisine_dans_le_filtre(g, entree.fichier_image);
  if (auto jete = mettre_a_la_corbeille(entree, g.corbeille)) {
    // Said to be in the bin only when nothing of it stayed; gone since the read (deleted from
    // elsewhere), it is not in the bin, and that is what is said.
    const std::string nom = nom_cite(entree.nom);
    if (auto restes = ce_qui_reste(entree, jete->restes))
      g.message = message_d_echec(textes().pas_entierement_dans_la_corbeille(nom, *restes));
    else if (jete->deplaces == 0)
      g.message = message_d_echec(textes().n_etait_plus_la(nom));
    else
      g.message = message_de_reussite(textes().dans_la_corbeille(nom));
    g.selection = std::move(suivante);
    g.image_ouverte.reset();
  } else if (jete.error().dans_la_corbeille.empty()) {
    g.message = message_d_echec(textes().corbeille_rien_deplace(raison_citee(jete.error().raison)));
  } else {
    // What is in the bin is said with why; what is still in the library, by its files.
    g.message = message_d_echec(
        textes().corbeille_interrompue(jete.error().raison, ce_qui_reste(entree, jete.error().restes).value_or("")));
  }
  lancer_lecture_bibliotheque(g);
}

void restaurer_les_images(Gestionnaire& g) {
  const std::vector<EntreeBibliotheque> entrees = sans_image(g);
  const ChoixDeFiligrane choix = filigrane_du_magasin(g.reglages, MomentDuFiligrane::enregistrement);
  std::vector<EchecDUneCapture> erreurs;
  std::size_t restaurees = 0;
  for (const EntreeBibliotheque& e : entrees) {
    auto restauree = restaurer_image_visible(e, choix);
    // One gone since the read (to the bin, from another copy) is no failure, and nothing restored.
    if (!restauree) erreurs.push_back(echec_de_la_capture(e, std::move(restauree.error())));
    else if (*restauree == Restauration::Ecrite) ++restaurees;
  }
  g.message = erreurs.empty()
                  ? message_de_reussite(textes().images_restaurees(restaurees))
                  : message_d_echec(textes().restauration_incomplete(raisons_regroupees(erreurs, textes())));
  lancer_lecture_bibliotheque(g);
}

void mettre_les_originaux_a_la_corbeille(Gestionnaire& g) {
  if (g.mode == ModeBibliotheque::Tiroir) return;
  std::vector<EchecDUneCapture> erreurs;
  std::size_t deplaces = 0;
  for (const EntreeBibliotheque& e : sans_image(g)) {
    // The list comes from the last read: a capture whose visible image came back since (filed,
    // restored, saved from the editor) keeps its original and document, as the move sees it under
    // the capture's lock. So does one with something in its image's place that the library does
    // not show (a link): it is not thrown away unseen. A link standing for its original or its
    // document is none of them: it is refused, as restoring refuses it.
    auto jete = mettre_a_la_corbeille(e, g.corbeille, LiensEnPlace::Refuses);
    if (jete) {
      deplaces += jete->deplaces;
      if (auto restes = ce_qui_reste(e, jete->restes))
        erreurs.push_back({e.nom, textes().pas_entierement_dans_la_corbeille(nom_cite(e.nom), *restes)});
    } else {
      deplaces += jete.error().dans_la_corbeille.size();
      erreurs.push_back(echec_de_la_capture(e, std::move(jete.error().raison)));
    }
  }
  // Nothing moved and nothing refused: every image came back since the read.
  const std::string raisons = erreurs.empty() && deplaces == 0 ? std::string(textes().aucun_original_sans_image)
                                                               : raisons_regroupees(erreurs, textes());
  if (raisons.empty()) g.message = message_de_reussite(std::string(textes().originaux_mis_a_la_corbeille));
  else if (deplaces == 0) g.message = message_d_echec(textes().corbeille_rien_deplace(raisons));
  else g.message = message_d_echec(textes().corbeille_incomplete(raisons));
  lancer_lecture_bibliotheque(g);
}

}  // namespace

const ImageOuverte* preparer_image_ouverte(Gestionnaire& g) {
  const EntreeBibliotheque* selectionnee = entree_selectionnee(g);
  if (!selectionnee) return nullptr;
  const EntreeBibliotheque entree = *selectionnee;
  const std::uint64_t revision = revision_du_magasin(g.reglages);
  if (g.image_ouverte && g.image_ouverte->chemin == entree.fichier_image &&
      g.image_ouverte->estampille == entree.estampille && g.image_ouverte->revision == revision) {
    return &*g.image_ouverte;
  }

  auto image = image_annotee(entree, filigrane_du_magasin(g.reglages, MomentDuFiligrane::enregistrement));
  if (!image) {
    g.message = message_d_echec(textes().capture_illisible(raison_citee(image.error())));
    return nullptr;
  }
  auto apercu = coeur::encoder_png(reduire_image(image->image, COTE_APERCU_GLISSER, COTE_APERCU_GLISSER));
  if (!apercu) {
    g.message = message_d_echec(textes().capture_illisible(texte_affichable(apercu.error())));
    return nullptr;
  }

  // Rendering may have rewritten an outdated visible image, and the file may have changed since
  // the read: the library's list is read again so that the cards and stamps follow.
  const auto fichier = plateforme::metadonnees(entree.fichier_image);
  const std::optional<Estampille> sur_le_disque =
      fichier ? std::optional(Estampille{fichier->taille, fichier->modification}) : std::nullopt;
  if (sur_le_disque != entree.estampille && (sur_le_disque || entree.estampille)) lancer_lecture_bibliotheque(g);

  g.image_ouverte = ImageOuverte{entree.fichier_image, std::move(*image), std::move(*apercu), entree.estampille, revision};
  return &*g.image_ouverte;
}

void appliquer_action(Gestionnaire& g, ActionBibliotheque a) {
  std::visit(
      [&](auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, action::Selectionner>) {
          g.selection = std::move(act.chemin);
        } else if constexpr (std::is_same_v<A, action::Copier>) {
          copier_selection(g);
        } else if constexpr (std::is_same_v<A, action::Glisser>) {
          glisser_selection(g);
        } else if constexpr (std::is_same_v<A, action::Annoter>) {
          if (const EntreeBibliotheque* e = entree_selectionnee(g)) {
            g.requetes.emplace_back(e->fichier_image);
            // The shell takes the library window's requests in the main window's logic step.
            if (g.mode == ModeBibliotheque::Fenetre) g.contexte.repeindre_fenetre(boite::ID_RACINE);
          }
        } else if constexpr (std::is_same_v<A, action::Montrer>) {
          montrer(g);
        } else if constexpr (std::is_same_v<A, action::MettreALaCorbeille>) {
          mettre_la_selection_a_la_corbeille(g);
        } else if constexpr (std::is_same_v<A, action::RestaurerLesImages>) {
          restaurer_les_images(g);
        } else if constexpr (std::is_same_v<A, action::MettreLesOriginauxALaCorbeille>) {
          mettre_les_originaux_a_la_corbeille(g);
        } else {
          static_assert(std::is_same_v<A, action::OuvrirLaFenetre>);
          g.requetes.emplace_back(std::nullopt);
        }
      },
      a);
}

}  // namespace kestrani
