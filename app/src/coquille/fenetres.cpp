// The child windows and quitting.
#include "coquille/fenetres.hpp"

#include "coquille/accueil.hpp"
#include "coquille/application.hpp"
#include "mise_a_jour/relance.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

// Frames during which a window that opens or comes forward is given the focus.
constexpr std::uint32_t IMAGES_DE_FOCUS = 3;

// The end of every opening: the window concerned draws, and so does the root even while the
// home window is hidden in the tray (its frame creates or focuses the window).
void faire_venir(const boite::Contexte& ctx, boite::IdFenetre f) {
  ctx.repeindre_fenetre(f);
  ctx.commande(boite::ID_RACINE, boite::commande::PeindreMasquee{});
  ctx.repeindre();
}

}  // namespace

namespace {

// A window asked for while it is open takes the request in its state (`servir`, under its lock);
// otherwise, with no state or a closed one not dropped yet (which would lose the request with
// it), a fresh state is made in its place (`creer`). Either way the window comes forward.
template <class T, class Servir, class Creer>
void ouvrir_ou_creer(const boite::Contexte& ctx, std::shared_ptr<Partage<T>>& etat, boite::IdFenetre id,
                     std::uint32_t& focus, Servir servir, Creer creer) {
  bool ouverte = false;
  if (etat) {
    std::lock_guard l(etat->verrou);
    ouverte = etat->valeur.ouverte;
    if (ouverte) servir(etat->valeur);
  }
  if (!ouverte) {
    auto fenetre = std::make_shared<Partage<T>>();
    creer(fenetre->valeur);
    etat = std::move(fenetre);
  }
  focus = IMAGES_DE_FOCUS;
  faire_venir(ctx, id);
}

}  // namespace

void ouvrir_editeur(EtatApplication& app, const boite::Contexte& ctx, std::optional<std::filesystem::path> chemin) {
  std::optional<SourceOuverture> source;
  if (chemin) source = SourceOuverture{SourceOuverture::Chemin{std::move(*chemin)}};
  ouvrir_source_dans_l_editeur(app, ctx, std::move(source));
}

void ouvrir_source_dans_l_editeur(EtatApplication& app, const boite::Contexte& ctx,
                                  std::optional<SourceOuverture> source) {
  ouvrir_ou_creer(
      ctx, app.editeur, ID_FENETRE_EDITEUR, app.focus_editeur,
      [&](FenetreEditeur& f) {
        if (source) ouvrir_dans_editeur(f.etat, std::move(*source));
      },
      [&](FenetreEditeur& f) {
        f.etat = nouvel_editeur(ctx, std::move(source), app.dossier_de_la_bibliotheque, app.magasin,
                                app.souvenir_bibliotheque);
      });
}

void ouvrir_reglages(EtatApplication& app, const boite::Contexte& ctx) {
  ouvrir_ou_creer(
      ctx, app.reglages, ID_FENETRE_REGLAGES, app.focus_reglages,
      [](FenetreReglages& f) { recharger_etat_reglages(f.etat); },
      [&](FenetreReglages& f) { f.etat = nouvel_etat_reglages(ctx, app.magasin, app.mise_a_jour); });
}

void ouvrir_bibliotheque(EtatApplication& app, const boite::Contexte& ctx) {
  if (!app.dossier_de_la_bibliotheque) {
    annoncer_echec(app, textes().bibliotheque_ne_s_ouvre_pas_car(app.dossier_de_la_bibliotheque.error()));
    afficher_accueil(app, ctx);
    return;
  }
  ouvrir_ou_creer(
      ctx, app.bibliotheque, ID_FENETRE_BIBLIOTHEQUE, app.focus_bibliotheque,
      [](FenetreBibliotheque& f) { lancer_lecture_bibliotheque(f.gestionnaire); },
      [&](FenetreBibliotheque& f) {
        f.gestionnaire = nouveau_gestionnaire_fenetre(ctx, *app.dossier_de_la_bibliotheque, app.magasin,
                                                      app.souvenir_bibliotheque);
      });
}

void rendre_le_clavier(EtatApplication& app, const boite::Contexte& ctx, boite::IdFenetre f) {
  std::uint32_t* focus = nullptr;
  if (f == ID_FENETRE_EDITEUR && app.editeur) focus = &app.focus_editeur;
  else if (f == ID_FENETRE_BIBLIOTHEQUE && app.bibliotheque) focus = &app.focus_bibliotheque;
  else if (f == ID_FENETRE_REGLAGES && app.reglages) focus = &app.focus_reglages;
  if (!focus) return;
  *focus = IMAGES_DE_FOCUS;
  faire_venir(ctx, f);
}

void relire_bibliotheque(const std::shared_ptr<Partage<FenetreBibliotheque>>& bibliotheque) {
  if (!bibliotheque) return;
  std::lock_guard l(bibliotheque->verrou);
  lancer_lecture_bibliotheque(bibliotheque->valeur.gestionnaire);
}

void montrer_editeur(boite::Ui& ui, Partage<FenetreEditeur>& partage) {
  std::lock_guard l(partage.verrou);
  FenetreEditeur& f = partage.valeur;
  if (!f.ouverte) return;
  const boite::Contexte& ctx = ui.contexte();
  bool reste_ouverte = editeur_ui(f.etat, ui);
  bool rapport = false;
  if (auto chemin = std::exchange(f.etat.capture_enregistree, std::nullopt)) {
    f.derniere_capture_enregistree = std::move(chemin);
    rapport = true;
  }
  if (std::exchange(f.etat.demande_fenetre_bibliotheque, false)) {
    f.bibliotheque_demandee = true;
    rapport = true;
  }
  if (!reste_ouverte) {
    f.ouverte = false;
    ctx.repeindre_fenetre(boite::ID_RACINE);
  } else if (f.quitter_demande && !fermeture_en_attente(f.etat)) {
    // The editor stays open and its close no longer waits, neither for the question nor for the
    // save answered to it: the user refused to quit, or the save did not happen.
    f.quitter_demande = false;
    f.quitter_annule = true;
    ctx.repeindre_fenetre(boite::ID_RACINE);
  } else if (rapport) {
    ctx.repeindre_fenetre(boite::ID_RACINE);
  }
}

void montrer_bibliotheque(boite::Ui& ui, Partage<FenetreBibliotheque>& partage) {
  std::lock_guard l(partage.verrou);
  FenetreBibliotheque& f = partage.valeur;
  if (!f.ouverte) return;
  if (!fenetre_bibliotheque(f.gestionnaire, ui)) {
    f.ouverte = false;
    ui.contexte().repeindre_fenetre(boite::ID_RACINE);
  } else if (!f.gestionnaire.requetes.empty()) {
    ui.contexte().repeindre_fenetre(boite::ID_RACINE);
  }
}

void montrer_reglages(boite::Ui& ui, Partage<FenetreReglages>& partage) {
  std::lock_guard l(partage.verrou);
  FenetreReglages& f = partage.valeur;
  if (!f.ouverte) return;
  if (!fenetre_des_reglages(f.etat, ui)) {
    f.ouverte = false;
    ui.contexte().repeindre_fenetre(boite::ID_RACINE);
  }
}

namespace {

// Declares one child window while its state exists, giving it the focus on its focus frames.
template <class T>
void declarer(const boite::Contexte& ctx, const std::shared_ptr<Partage<T>>& etat, boite::IdFenetre id,
              boite::DescriptionFenetre description, void (*montrer)(boite::Ui&, Partage<T>&),
              std::uint32_t& focus) {
  if (!etat) {
    focus = 0;
    return;
  }
  ctx.declarer_fenetre(id, std::move(description), [etat, montrer](boite::Ui& ui) { montrer(ui, *etat); });
  if (focus > 0) {
    --focus;
    ctx.commande(id, boite::commande::Focus{});
    ctx.commande(boite::ID_RACINE, boite::commande::PeindreMasquee{});
    ctx.repeindre();
  }
}

}  // namespace

void declarer_fenetres_enfants(EtatApplication& app, const boite::Contexte& ctx) {
  declarer(ctx, app.bibliotheque, ID_FENETRE_BIBLIOTHEQUE, viewport_bibliotheque(), &montrer_bibliotheque,
           app.focus_bibliotheque);
  declarer(ctx, app.editeur, ID_FENETRE_EDITEUR, constructeur_editeur(), &montrer_editeur, app.focus_editeur);
  declarer(ctx, app.reglages, ID_FENETRE_REGLAGES, viewport_des_reglages(), &montrer_reglages, app.focus_reglages);
}

void demander_de_quitter(EtatApplication& app, const boite::Contexte& ctx) {
  app.quitter_en_attente = true;
  if (!app.editeur) return;
  {
    std::lock_guard l(app.editeur->verrou);
    FenetreEditeur& f = app.editeur->valeur;
    f.quitter_demande = true;
    f.quitter_annule = false;
    demander_fermeture(f.etat);
  }
  ctx.commande(ID_FENETRE_EDITEUR, boite::commande::Focus{});
  ctx.repeindre_fenetre(ID_FENETRE_EDITEUR);
}

void fermer_le_programme(EtatApplication& app, const boite::Contexte& ctx) {
  if (std::exchange(app.relancer_apres_fermeture, false)) {
    if (tl::expected<void, std::string> relance = relancer_depuis_contexte(*app.mise_a_jour); !relance) {
      app.quitter_en_attente = false;
      annoncer_echec(app, std::move(relance.error()));
      afficher_accueil(app, ctx);
      return;
    }
  }
  app.fermeture_envoyee = true;
  ctx.commande(boite::ID_RACINE, boite::commande::Fermer{});
  ctx.repeindre();
}

void fermer_reglages_avec_le_programme(EtatApplication& app) {
  if (!app.reglages) return;
  std::lock_guard l(app.reglages->verrou);
  if (app.reglages->valeur.ouverte) fermer_reglages(app.reglages->valeur.etat);
}

}  // namespace kestrani
