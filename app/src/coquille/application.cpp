// The application object and the logic step.
#include "coquille/application.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "coquille/accueil.hpp"
#include "coquille/releve.hpp"
#include "plateforme/fils.hpp"
#include "plateforme/memoire.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

EtatApplication::EtatApplication(tl::expected<IconeNotification, std::string> icone_, EtatRaccourci raccourci_,
                                 Magasin magasin_, std::shared_ptr<EtatPartageMiseAJour> mise_a_jour_,
                                 std::unique_ptr<SourceCapture> source_,
                                 tl::expected<std::filesystem::path, std::string> dossier)
    : source(std::move(source_)),
      dossier_de_la_bibliotheque(std::move(dossier)),
      raccourci(std::move(raccourci_)),
      icone(std::move(icone_)),
      etape(etape::Accueil{}),
      magasin(std::move(magasin_)),
      mise_a_jour(std::move(mise_a_jour_)) {}

EtatApplication::~EtatApplication() {
  // However the program ends (a quit, an end signal, the display lost), its end is asked first if
  // nothing asked it before: every thread stops what can be done again later, and the process is
  // gone within the end's bound. What waits to be written is written first, as the user's own
  // work: the settings' pending save, the captures being filed. What the editor holds unsaved
  // stays so. Then parts go in the order of the fields: the source, the key's registration, the
  // tray icon, the stage, the message, then the window states (their render threads and thumbnail
  // pools); the shared handles of the store and the update state last.
  fin_du_programme.reset();
  {
    const plateforme::TravailDeLUtilisateur ecriture;
    fermer_reglages_avec_le_programme(*this);
    for (const auto& rangement : rangements) rangement->attendre();
  }
  source.reset();
  raccourci.gestionnaire_de_touches.reset();
  icone = tl::unexpected(std::string());
  etape = etape::Masquee{};
  message.reset();
  editeur.reset();
  bibliotheque.reset();
  reglages.reset();
}

std::optional<std::string> EtatApplication::absence_de_l_icone() const {
  if (!icone) return icone.error();
  if (icone->affichee()) return std::nullopt;
  return icone->raison_de_l_absence().value_or(std::string());
}

void EtatApplication::logique(boite::Contexte& ctx) { traiter_evenements(*this, ctx); }

void EtatApplication::dessiner(boite::Ui& ui) { afficher_fenetres(*this, ui); }

void EtatApplication::fin_de_tour(boite::Contexte& ctx, boite::IdFenetre f) {
  // The holders of images only change in the root's frame (its logic and drawing steps): they
  // are counted once, at its end.
  if (f == boite::ID_RACINE) rendre_la_memoire_des_images(*this);
  if (ctx.infos().focus) fenetre_au_clavier = f;
  else if (fenetre_au_clavier == f) fenetre_au_clavier.reset();
  if (releve_actif()) noter_le_tour(ctx, f, *this);
}

int tient_des_images(const EtatApplication& app) {
  return std::holds_alternative<etape::Selection>(app.etape) + std::holds_alternative<etape::Vignette>(app.etape) +
         (app.editeur != nullptr) + (app.bibliotheque != nullptr);
}

void rendre_la_memoire_des_images(EtatApplication& app) {
  // The images are freed over the next frames (textures, the windows and their buffers in the GL
  // driver), some on other threads (the editor's render): the memory is given back a while later.
  const int tenues = tient_des_images(app);
  if (tenues < app.images_tenues) plateforme::rendre_la_memoire_libre_dans(std::chrono::seconds(2));
  app.images_tenues = tenues;
}

namespace {

void agir_selon_le_menu(EtatApplication& app, const boite::Contexte& ctx, ActionMenu action) {
  switch (action) {
    case ActionMenu::CapturerUneZone: demarrer_capture(app, ctx); break;
    case ActionMenu::OuvrirBibliotheque: ouvrir_bibliotheque(app, ctx); break;
    case ActionMenu::OuvrirEditeur: ouvrir_editeur(app, ctx, std::nullopt); break;
    case ActionMenu::Reglages: ouvrir_reglages(app, ctx); break;
    case ActionMenu::AfficherAccueil:
      enregistrer_raccourci(app.raccourci);
      afficher_accueil(app, ctx);
      break;
    case ActionMenu::Quitter: demander_de_quitter(app, ctx); break;
    case ActionMenu::MiseAJour:
      if (std::holds_alternative<StatutMiseAJour::Installee>(etat_mise_a_jour(*app.mise_a_jour))) {
        demander_relance(*app.mise_a_jour);
      } else {
        demander_installation(*app.mise_a_jour);
        afficher_accueil(app, ctx);
      }
      break;
  }
}

// The child windows' reports: their closing, what they ask of the shell.
void lire_rapport_editeur(EtatApplication& app, const boite::Contexte& ctx) {
  if (!app.editeur) return;
  bool ouverte = false, quitter_annule = false, bibliotheque_demandee = false;
  std::optional<std::filesystem::path> enregistree;
  {
    std::lock_guard l(app.editeur->verrou);
    FenetreEditeur& f = app.editeur->valeur;
    ouverte = f.ouverte;
    quitter_annule = std::exchange(f.quitter_annule, false);
    bibliotheque_demandee = std::exchange(f.bibliotheque_demandee, false);
    enregistree = std::exchange(f.derniere_capture_enregistree, std::nullopt);
  }
  if (bibliotheque_demandee) ouvrir_bibliotheque(app, ctx);
  if (!ouverte) {
    app.editeur.reset();
    ctx.commande(boite::ID_RACINE, boite::commande::PeindreMasquee{});
    ctx.repeindre();
  }
  if (quitter_annule) {
    app.quitter_en_attente = false;
    app.relancer_apres_fermeture = false;
  }
  if (enregistree) {
    relire_bibliotheque(app.bibliotheque);
    // The popup shows this capture: its image follows the saved document.
    const auto* v = std::get_if<etape::Vignette>(&app.etape);
    if (const Rangee* r = v ? std::get_if<Rangee>(&v->vignette->place) : nullptr) {
      const CheminsDeCapture& c = r->chemins;
      if (*enregistree == c.image || *enregistree == c.document)
        if (auto relue = recharger_vignette(*v->vignette, ctx, app.magasin); !relue)
          annoncer_echec(app, textes().vignette_non_relue(relue.error()));
    }
  }
}

void lire_rapport_bibliotheque(EtatApplication& app, const boite::Contexte& ctx) {
  if (!app.bibliotheque) return;
  bool ouverte = false;
  std::vector<std::optional<std::filesystem::path>> requetes;
  {
    std::lock_guard l(app.bibliotheque->verrou);
    ouverte = app.bibliotheque->valeur.ouverte;
    requetes = std::exchange(app.bibliotheque->valeur.gestionnaire.requetes, {});
  }
  if (!ouverte) {
    app.bibliotheque.reset();
    ctx.commande(boite::ID_RACINE, boite::commande::PeindreMasquee{});
    ctx.repeindre();
  }
  // Requests of a window that has just closed are still honoured.
  for (auto& chemin : requetes)
    if (chemin) ouvrir_editeur(app, ctx, std::move(*chemin));
}

void lire_rapport_reglages(EtatApplication& app, const boite::Contexte& ctx) {
  if (!app.reglages) return;
  bool ouverte = false;
  {
    std::lock_guard l(app.reglages->verrou);
    ouverte = app.reglages->valeur.ouverte;
  }
  if (!ouverte) {
    app.reglages.reset();
    ctx.commande(boite::ID_RACINE, boite::commande::PeindreMasquee{});
    ctx.repeindre();
  }
}

}  // namespace

void traiter_evenements(EtatApplication& app, const boite::Contexte& ctx) {
  // 1. Title bars.
  const Palette& p = ctx.sombre() ? palette_sombre() : palette_claire();
  teinter_barres_de_titre(ctx, p.fond, p.texte);

  // 2. Print Screen: several presses in one frame start one capture.
  if (raccourci_presse(app.raccourci)) demarrer_capture(app, ctx);

  // 3. Tray menu, in the order the choices came.
  if (app.icone)
    while (std::optional<ActionMenu> action = app.icone->prochaine_action()) agir_selon_le_menu(app, ctx, *action);

  // 4. Delayed capture. The deadline only stands while the root is hidden for it: any other
  // stage means a capture already started, or the program went back to a window.
  if (app.echeance_capture && !std::holds_alternative<etape::Masquee>(app.etape)) app.echeance_capture.reset();
  if (app.echeance_capture) {
    Instant maintenant = std::chrono::steady_clock::now();
    if (maintenant >= *app.echeance_capture) {
      app.echeance_capture.reset();
      effectuer_capture(app, ctx, app.accueil_visible);
    } else {
      ctx.repeindre_apres(*app.echeance_capture - maintenant);
    }
  }

  // Captures whose filing ended since.
  suivre_les_rangements(app, ctx);

  // 5 to 7. The child windows' reports.
  lire_rapport_editeur(app, ctx);
  lire_rapport_bibliotheque(app, ctx);
  lire_rapport_reglages(app, ctx);

  // 8. Relaunch request.
  if (app.mise_a_jour->relance_demandee.exchange(false)) {
    app.relancer_apres_fermeture = true;
    demander_de_quitter(app, ctx);
  }

  // 9. Update status mirror.
  StatutMiseAJour statut = etat_mise_a_jour(*app.mise_a_jour);
  if (!app.dernier_statut || *app.dernier_statut != statut) {
    if (app.icone)
      afficher_entree_mise_a_jour(*app.icone, texte_entree_mise_a_jour(avis_de_statut(statut), textes()));
    app.dernier_statut = std::move(statut);
    if (std::holds_alternative<etape::Accueil>(app.etape)) ctx.repeindre();
  }

  // 10. Quit. The end asked by a signal ends the program at once: the editor is not asked (what it
  // holds unsaved stays so), and no relaunch follows.
  if (plateforme::arret_demande() && !app.fermeture_envoyee) {
    app.relancer_apres_fermeture = false;
    fermer_le_programme(app, ctx);
  }
  if (app.quitter_en_attente && !app.editeur && !app.fermeture_envoyee) fermer_le_programme(app, ctx);
}

void annoncer_reussite(EtatApplication& app, std::string texte) {
  app.message = MessageHorodate{std::move(texte), std::chrono::steady_clock::now(), GenreMessage::Information};
}

void annoncer_echec(EtatApplication& app, std::string texte) {
  app.message = MessageHorodate{std::move(texte), std::chrono::steady_clock::now(), GenreMessage::Echec};
}

bool barre_de_titre_sombre(boite::Couleur legende, boite::Couleur texte) {
  auto luminance = [](boite::Couleur c) { return 299 * c.r + 587 * c.g + 114 * c.b; };
  return luminance(legende) < luminance(texte);
}

void teinter_barres_de_titre(const boite::Contexte& ctx, boite::Couleur legende, boite::Couleur texte) {
  // The pair last applied to each native window: a window made again under the same id is a new
  // native window and is coloured again.
  static std::mutex verrou;
  static std::map<std::pair<boite::IdFenetre, std::uint64_t>, std::pair<boite::Couleur, boite::Couleur>> appliquees;
  std::lock_guard l(verrou);
  for (boite::IdFenetre f : ctx.fenetres()) {
    auto cle = std::make_pair(f, ctx.handle_natif(f));
    auto paire = std::make_pair(legende, texte);
    auto it = appliquees.find(cle);
    if (it != appliquees.end() && it->second == paire) continue;
    ctx.commande(f, boite::commande::TitreSombre{barre_de_titre_sombre(legende, texte)});
    appliquees[cle] = paire;
  }
}

}  // namespace kestrani
