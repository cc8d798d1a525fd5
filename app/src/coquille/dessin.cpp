// The drawing step and the home window's model.
#include "coquille/dessin.hpp"

#include <cmath>

#include "composants/boutons.hpp"
#include "coquille/accueil.hpp"
#include "coquille/application.hpp"
#include "langue.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

// Each handled alternative maps to one genre; any other alternative falls through to the
// default-built notice (genre Rien, no version, empty error). Both readers turn that into nothing:
// no tray item and no home notice.
AvisDeMiseAJour avis_de_statut(const StatutMiseAJour& statut) {
  using G = AvisDeMiseAJour::Genre;
  if (const auto* s = std::get_if<StatutMiseAJour::Disponible>(&statut))
    return {G::Disponible, afficher_version(s->info.version), ""};
  if (const auto* s = std::get_if<StatutMiseAJour::Installation>(&statut))
    return {s->autre_copie ? G::AutreCopie : G::Installation, afficher_version(s->version), ""};
  if (const auto* s = std::get_if<StatutMiseAJour::Installee>(&statut))
    return {G::Installee, afficher_version(s->version), ""};
  if (const auto* s = std::get_if<StatutMiseAJour::Echec>(&statut)) {
    std::optional<std::string> version;
    // A failure keeps a version only while it still has its found update. Without one, the tray
    // gets no item and the home notice offers no Install button.
    if (s->version) version = afficher_version(s->version->version);
    return {G::Echec, std::move(version), s->erreur};
  }
  return {};
}

std::optional<std::string> texte_entree_mise_a_jour(const AvisDeMiseAJour& avis, const Textes& t) {
  using G = AvisDeMiseAJour::Genre;
  // No genre gives a tray item without a version, so a failure that lost its version and the
  // Installation and AutreCopie genres all show nothing there.
  if (!avis.version) return std::nullopt;
  switch (avis.genre) {
    case G::Disponible:
    case G::Echec: return t.installer_la_version(*avis.version);
    case G::Installee: return t.relancer_pour_la_version(*avis.version);
    default: return std::nullopt;
  }
}

namespace {

// Rien gives no notice. Only Installee carries the Relaunch button, and only Echec is an alert.
// Genres without a version put an empty text into their sentence.
std::optional<AvisAccueil> avis_de_mise_a_jour_accueil(const AvisDeMiseAJour& m, const Textes& t) {
  const BoutonDAvis installer{"installer", std::string(t.installer)};
  const std::string version = m.version.value_or("");
  switch (m.genre) {
    case AvisDeMiseAJour::Genre::Disponible:
      return AvisAccueil{t.nouvelle_version_disponible(version), installer, Icone::Enregistrer, false};
    case AvisDeMiseAJour::Genre::Installation:
      return AvisAccueil{t.telechargement_en_cours(version), std::nullopt, Icone::Enregistrer, false};
    case AvisDeMiseAJour::Genre::AutreCopie:
      return AvisAccueil{t.autre_copie_installe(version), std::nullopt, Icone::Enregistrer, false};
    case AvisDeMiseAJour::Genre::Installee:
      return AvisAccueil{t.version_installee_relancer(version), BoutonDAvis{"relancer", std::string(t.relancer)},
                         Icone::Coche, false};
    case AvisDeMiseAJour::Genre::Echec:
      return AvisAccueil{t.mise_a_jour_echouee(m.erreur),
                         m.version ? std::optional<BoutonDAvis>(installer) : std::nullopt, Icone::Alerte, true};
    default: return std::nullopt;
  }
}

}  // namespace

// The first two notices, the Print Screen key and the library, are pushed every time. Every later
// one depends on its input, so the list can hold from two to six notices.
ModeleAccueil construire_modele_accueil(const EntreesAccueil& e, const Textes& t) {
  ModeleAccueil m;
  m.titre = "Kestrani";
  m.devise = std::string(t.devise);
  m.boutons = {
      {std::string(t.ouvrir_bibliotheque), std::nullopt, "bibliotheque", std::nullopt, false},
      {std::string(t.ouvrir_editeur), std::nullopt, "editeur", std::nullopt, false},
      {std::string(t.capturer_une_zone), std::string(t.impr_ecran), "capturer", Icone::Zone, true},
  };

  // A key that failed to register becomes an alert with a Retry button, whose id "reessayer" the
  // drawing step sends back to enregistrer_raccourci.
  if (e.raccourci.enregistree)
    m.avis.push_back({e.raccourci.texte, std::nullopt, Icone::Coche, false});
  else
    m.avis.push_back({e.raccourci.texte, BoutonDAvis{"reessayer", std::string(t.reessayer)}, Icone::Alerte, true});
  if (e.bibliotheque)
    m.avis.push_back({t.bibliotheque_dossier(texte_affichable(*e.bibliotheque)), std::nullopt, Icone::Ouvrir, false});
  else
    m.avis.push_back({t.bibliotheque_introuvable(e.bibliotheque.error()), std::nullopt, Icone::Alerte, true});
  // An unreadable configuration replaces the watermark notice with its own alert, and the two
  // watermark choices are then not consulted at all.
  if (e.erreur_de_configuration) {
    m.avis.push_back({t.configuration_illisible_sans_filigrane(*e.erreur_de_configuration), std::nullopt,
                      Icone::Alerte, true});
  } else {
    // Only an Appliquer choice counts here. Any other choice of either moment adds no watermark
    // notice.
    bool copie = std::holds_alternative<ChoixDeFiligrane::Appliquer>(e.filigrane_copie);
    bool enregistrement = std::holds_alternative<ChoixDeFiligrane::Appliquer>(e.filigrane_enregistrement);
    if (copie || enregistrement)
      m.avis.push_back({t.filigrane_pose(copie, enregistrement), std::nullopt, Icone::Reglages, false});
  }
  if (e.icone_absente)
    m.avis.push_back({t.icone_barre_des_menus_indisponible(*e.icone_absente), std::nullopt, Icone::Alerte, true});
  if (e.message) {
    bool echec = e.message->genre == GenreMessage::Echec;
    m.avis.push_back({e.message->texte, std::nullopt, echec ? Icone::Alerte : Icone::Coche, echec});
  }
  if (auto avis = avis_de_mise_a_jour_accueil(e.mise_a_jour, t)) m.avis.push_back(std::move(*avis));

  // The footer follows the tray: without an icon the sentence says closing quits, with one it says
  // the window stays in the notification area.
  m.phrase_icone = std::string(e.icone_absente ? t.fermer_quitte : t.reste_dans_zone_de_notification);
  m.ligne_source = t.source_de_capture(e.nom_de_la_source);
  m.libelle_reglages = std::string(t.parametres);
  return m;
}

// Example: inner 500, free 40, base 400, max 600 gives ceil(500+12-40-400) = 72, capped at
// floor(600-400) = 200, so 72. Content smaller than the base gives 0. A max below the base caps
// the result at 0.
float hauteur_supplementaire_voulue(float hauteur_interieure, float hauteur_libre, float hauteur_de_base,
                                    float hauteur_max) {
  // Removing the spare gap leaves the content's own height. Rounding up keeps the last line from
  // being cut by a fraction of a point.
  const float voulue = std::ceil(std::max(0.0f, hauteur_interieure + 12 - hauteur_libre - hauteur_de_base));
  return std::min(voulue, std::max(0.0f, std::floor(hauteur_max - hauteur_de_base)));
}

namespace {

// Read again every frame, so the model follows the key, settings, message and update status as
// they change. `mise_a_jour` and `source` are dereferenced here, so both must exist.
EntreesAccueil entrees_accueil(const EtatApplication& app) {
  return EntreesAccueil{
      AvisDuRaccourci{texte_statut_raccourci(app.raccourci.statut, textes().impr_ecran),
                      std::holds_alternative<StatutRaccourci::Enregistree>(app.raccourci.statut)},
      app.dossier_de_la_bibliotheque,
      erreur_de_configuration(app.magasin),
      filigrane_du_magasin(app.magasin, MomentDuFiligrane::copie),
      filigrane_du_magasin(app.magasin, MomentDuFiligrane::enregistrement),
      app.absence_de_l_icone(),
      app.message,
      avis_de_statut(etat_mise_a_jour(*app.mise_a_jour)),
      app.source->nom(),
  };
}

void dessiner_accueil(EtatApplication& app, boite::Ui& ui) {
  const boite::Contexte& ctx = ui.contexte();
  const ModeleAccueil modele = construire_modele_accueil(entrees_accueil(app), textes());
  const Palette p = palette_courante(ctx);
  const Mesures& mesures = mesures_du_theme();
  // The body fills `cliques` with the ids of the buttons pressed while it is drawn, and `libre`
  // with the unused height. Both are used only after the body is laid out.
  std::vector<std::string> cliques;
  float libre = 0;
  ui.peintre().rect_plein(ui.rect_max(), {}, p.fond);
  const boite::Rect dedans = ui.rect_max().reduit(22);
  boite::Ui corps = ui.enfant(dedans, boite::Disposition::haut_bas());
  corps_accueil(corps, modele, mesures, cliques, p.texte, p.texte_secondaire, libre);

  // The window grows to show its notices and shrinks back when they go.
  const boite::Vec2 base = taille_de_base_accueil(systeme_d_interface());
  // The root's inner rectangle when the toolkit reports one, else this frame's full drawing area.
  std::optional<boite::Rect> interieur = rectangle_interieur(ctx);
  float h = interieur ? interieur->hauteur() : ui.rect_max().hauteur();
  float voulue = hauteur_supplementaire_voulue(h, libre, base.y, hauteur_interieure_max_accueil(ctx));
  // The one-point tolerance keeps rounding differences from sending a new size every frame. A real
  // change keeps the base width and asks for base height plus the extra.
  if (std::fabs(voulue - app.hauteur_bandeau) > 1) {
    app.hauteur_bandeau = voulue;
    ctx.commande(boite::ID_RACINE, boite::commande::TailleInterieure{{base.x, base.y + voulue}});
  }

  for (const std::string& id : cliques) {
    if (id == "bibliotheque") {
      ouvrir_bibliotheque(app, ctx);
    } else if (id == "editeur") {
      ouvrir_editeur(app, ctx, std::nullopt);
    } else if (id == "capturer") {
      // The status message is cleared before capturing so an old notice is not shown when the
      // chain comes back to the home window.
      app.message.reset();
      demarrer_capture(app, ctx);
    } else if (id == "reglages") {
      ouvrir_reglages(app, ctx);
    } else if (id == "reessayer") {
      // Retrying re-registers the key; the notice's new text and icon appear on the next frame,
      // read from the key's status.
      enregistrer_raccourci(app.raccourci);
    } else if (id == "installer") {
      demander_installation(*app.mise_a_jour);
    } else if (id == "relancer") {
      demander_relance(*app.mise_a_jour);
    }
  }
}

// The selection overlays: declared again every frame so that they stay open; the root keeps
// painting while hidden during the first frames, the overlay under the cursor takes the focus on
// the second; then the result an overlay posted.
void dessiner_etape_selection(EtatApplication& app, const boite::Contexte& ctx, SelectionEnCours& s) {
  // One overlay per screen, each with its own state and the state shared by all, declared anew
  // each frame.
  for (std::size_t i = 0; i < s.etats_des_ecrans.size(); ++i) ouvrir_selection(ctx, i, s.etats_des_ecrans[i], s.partagee);
  ++s.images_affichees;
  // The count is raised before the test, so the first frame is 1. For frames 1 to 6 the hidden
  // root keeps painting and asks for another frame, so the loop runs while the overlays appear.
  if (s.images_affichees >= 1 && s.images_affichees <= 6) {
    ctx.commande(boite::ID_RACINE, boite::commande::PeindreMasquee{});
    ctx.repeindre();
  }
  // The focus is sent once, on frame 2, and only when the cursor's screen index is in range.
  if (s.images_affichees == 2 && s.ecran_du_curseur < s.ecrans.size())
    ctx.commande(id_de_selection(s.ecrans[s.ecran_du_curseur]), boite::commande::Focus{});
  auto resultat = prendre_resultat(*s.partagee);
  // No result posted yet: the stage stays and the overlays are declared again next frame.
  if (!resultat) return;
  const std::size_t ecran = resultat->first;
  // The stage (and `s` with it) goes in what follows.
  std::visit(
      [&](auto&& r) {
        using R = std::decay_t<decltype(r)>;
        // Cancelling leaves through annuler_selection; a zone passes index 0, a window passes the
        // index the overlay chose.
        if constexpr (std::is_same_v<R, ResultatSelection::Annulee>) annuler_selection(app, ctx);
        else if constexpr (std::is_same_v<R, ResultatSelection::Zone>)
          terminer_selection(app, ctx, ecran, r.zone, ModeDeSelection::Zone, 0);
        else terminer_selection(app, ctx, ecran, r.zone, ModeDeSelection::Fenetre, r.index);
      },
      resultat->second);
}

// The thumbnail popup: its body in a 12-point frame, then what the body and the keys asked for.
void dessiner_vignette(EtatApplication& app, boite::Ui& ui, EtatVignette& v) {
  const boite::Contexte& ctx = ui.contexte();
  // Back in its corner, at its size, after a change of the desktop's scale.
  if (echelle_native(ctx) != v.pixels_par_point) placer_le_popup(ctx, v);
  const Palette p = palette_courante(ctx);
  ActionsVignette actions;
  // Copy comes from the copy shortcut and close from Escape; the body sets the other actions.
  actions.copier = raccourci_copie_accueil(ctx, boite::ID_RACINE);
  actions.fermer = ctx.touches().pressee_quelconque(boite::Touche::Echap);

  const boite::Rect cadre = ui.rect_max();
  ui.peintre().rect_plein(cadre, {}, p.fond);
  // Its edge: one physical pixel (no system rounds this window's corners here).
  ui.peintre().rect_contour(cadre, {}, {1 / echelle_native(ctx), p.bordure});
  // The body sits 12 points inside the frame, so the one-pixel edge stays clear.
  boite::Ui corps = ui.enfant(cadre.reduit(12), boite::Disposition::haut_bas());
  corps_vignette(corps, v.texture, taille_de_la_vignette(v.largeur, v.hauteur), actions, app.message, p.texte,
                 p.texte_secondaire, v.largeur, v.hauteur, v.place);

  const Textes& t = textes();
  // Copying or dragging renders the visible image of a filed capture again when the settings
  // changed since (the other ones make what they need from the capture in memory).
  auto a_jour = [&]() -> tl::expected<void, std::string> {
    // Same revision: the visible image still matches the settings, and nothing is rendered again.
    if (v.revision == revision_du_magasin(app.magasin)) return {};
    return recharger_vignette(v, ctx, app.magasin);
  };
  if (actions.astuce_glisser) {
    annoncer_reussite(app, std::string(t.glisser_infobulle));
    // A frame is asked for in five seconds so the notice is drawn again then, even without input.
    ctx.repeindre_apres(std::chrono::seconds(5));
  }
  if (actions.copier) {
    const ChoixDeFiligrane choix = filigrane_du_magasin(app.magasin, MomentDuFiligrane::copie);
    auto pret = a_jour();
    auto rendu = capture_de_la_vignette(v);
    // The reload, the render and the clipboard are checked in that order. Only the first failure
    // is reported, with its own reason.
    if (!pret) {
      annoncer_echec(app, t.copie_impossible(pret.error()));
    } else if (!rendu) {
      annoncer_echec(app, t.copie_impossible(rendu.error()));
    } else if (auto copie = copier_dans_presse_papiers(**rendu, choix); !copie) {
      annoncer_echec(app, t.copie_impossible(copie.error()));
    } else {
      // The success animation plays only when the clipboard accepted the image.
      lancer_reussite(ctx, id_reussite(REUSSITE_COPIER_VIGNETTE));
      // An unreadable watermark setting still lets the copy happen, but its message is shown as an
      // alert instead of a success.
      if (std::holds_alternative<ChoixDeFiligrane::Erreur>(choix)) annoncer_echec(app, std::move(*copie));
      else annoncer_reussite(app, std::move(*copie));
    }
    ctx.repeindre_apres(std::chrono::seconds(5));
  }
  // Dragging and annotating need the capture's files: they wait for its filing (a moment), and
  // a capture that could not be filed opens in the editor as an image without a place.
  if (actions.glisser || actions.annoter) attendre_le_rangement(app, ctx, v);
  // Null when the capture has no filed place. Dragging then does nothing, and annotating uses the
  // capture held in memory.
  const Rangee* rangee = std::get_if<Rangee>(&v.place);
  if (actions.glisser && rangee) {
    // Like copying, dragging first renders the filed image again when the settings changed since.
    if (auto pret = a_jour(); !pret) {
      annoncer_echec(app, t.glisser_impossible(pret.error()));
    } else if (auto glisse = glisser_derniere_capture(ctx.handle_natif(boite::ID_RACINE),
                                                      chemin_canonique(rangee->chemins.image), v.apercu_png, ctx);
               !glisse) {
      annoncer_echec(app, t.glisser_impossible(glisse.error()));
    }
  }
  if (actions.annoter) {
    if (rangee) {
      ouvrir_editeur(app, ctx, rangee->chemins.document);
    } else if (auto rendu = capture_de_la_vignette(v)) {
      // The capture as it was taken, without the watermark of its visible image.
      const coeur::ImageRvba& capture = image_sans_filigrane(**rendu, std::get<SansDocument>((*rendu)->source));
      ouvrir_source_dans_l_editeur(app, ctx, SourceOuverture{SourceOuverture::Image{capture}});
    }
  }
  // Escape clears the message. With a tray icon the root hides; without one it goes back to the
  // home window.
  if (actions.fermer) {
    app.message.reset();
    if (app.icone_presente()) masquer_la_racine(app, ctx);
    else afficher_accueil(app, ctx);
  }
}

}  // namespace

void afficher_fenetres(EtatApplication& app, boite::Ui& ui) {
  const boite::Contexte& ctx = ui.contexte();
  // 1. The root window's close request; the program's own close is never held back. With no tray
  // icon and no editor, the program ends with this frame.
  if (fermeture_demandee(ctx) && !app.fermeture_envoyee) {
    // The tray takes precedence: the close is cancelled and the root hidden. Only without an icon
    // does an open editor matter.
    if (app.icone_presente()) {
      ctx.commande(boite::ID_RACINE, boite::commande::AnnulerFermeture{});
      masquer_la_racine(app, ctx);
    } else if (app.editeur) {
      ctx.commande(boite::ID_RACINE, boite::commande::AnnulerFermeture{});
      demander_de_quitter(app, ctx);
    }
  }

  // 2. The current stage.
  if (std::holds_alternative<etape::Accueil>(app.etape)) {
    dessiner_accueil(app, ui);
  } else if (auto* s = std::get_if<etape::Selection>(&app.etape)) {
    // The Masquee stage draws nothing; only the home, selection and thumbnail stages paint the
    // root.
    dessiner_etape_selection(app, ctx, *s->selection);
  } else if (auto* v = std::get_if<etape::Vignette>(&app.etape)) {
    dessiner_vignette(app, ui, *v->vignette);
  }

  // 3. The child windows.
  declarer_fenetres_enfants(app, ctx);
}

}  // namespace kestrani
