// The application object: what it owns, the logic step run first in every frame, the status
// message, and the title bars' colours.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "boite/boite.hpp"
#include "capture/raccourci.hpp"
#include "capture/source.hpp"
#include "coquille/dessin.hpp"
#include "coquille/etape.hpp"
#include "coquille/fenetres.hpp"
#include "coquille/menu_de_notification.hpp"
#include "mise_a_jour/travailleur.hpp"
#include "plateforme/signaux_de_fin.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

using Instant = std::chrono::steady_clock::time_point;

struct EtatApplication final : boite::Application {
  // Dropped in this order (see the destructor).
  std::unique_ptr<SourceCapture> source;
  // The library folder, or the sentence saying why there is none.
  tl::expected<std::filesystem::path, std::string> dossier_de_la_bibliotheque;
  // What the last closed view of the library leaves for the next one (window or drawer).
  std::shared_ptr<SouvenirBibliotheque> souvenir_bibliotheque = std::make_shared<SouvenirBibliotheque>();
  EtatRaccourci raccourci;
  // The tray icon and its menu, or the sentence saying why there is none.
  tl::expected<IconeNotification, std::string> icone;
  EtapeCapture etape;
  std::optional<MessageHorodate> message;
  // Each exists only while its window is open.
  std::shared_ptr<Partage<FenetreEditeur>> editeur;
  std::shared_ptr<Partage<FenetreBibliotheque>> bibliotheque;
  std::shared_ptr<Partage<FenetreReglages>> reglages;
  Magasin magasin;
  std::shared_ptr<EtatPartageMiseAJour> mise_a_jour;
  // The update status last mirrored into the tray; none until the first frame.
  std::optional<StatutMiseAJour> dernier_statut;

  std::optional<Instant> echeance_capture;
  // The captures being filed, the popup's among them: their outcome is taken in the logic step,
  // and the program waits for them before it ends.
  std::vector<std::shared_ptr<RangementEnCours>> rangements;
  bool accueil_visible = false;
  // The window of the program holding the desktop's keyboard as its last frame found it, and the
  // one that held it when the capture under way was asked for: a cancelled capture gives it back.
  std::optional<boite::IdFenetre> fenetre_au_clavier;
  std::optional<boite::IdFenetre> clavier_avant_la_capture;
  // Frames left during which each window is given the focus.
  std::uint32_t focus_bibliotheque = 0;
  std::uint32_t focus_reglages = 0;
  std::uint32_t focus_editeur = 0;
  // Extra height in whole points kept for the home window's notices.
  float hauteur_bandeau = 0;
  // Where the home window stood when it last left the screen (its outer top-left corner, in
  // desktop pixels): it comes back there, whatever the root window showed meanwhile.
  std::optional<boite::Vec2> place_de_l_accueil;
  bool quitter_en_attente = false;
  bool fermeture_envoyee = false;
  bool relancer_apres_fermeture = false;
  // The program's end, when this application is the program's own (lancer_application): an end
  // signal (the session's end, Ctrl+C, the terminal gone) asks it, which the logic step carries out
  // as a quit, without asking the editor; the application's own end asks it too.
  std::optional<plateforme::FinDeLaBoucle> fin_du_programme;
  // How many holders of a capture's images the last look found (see rendre_la_memoire_des_images).
  int images_tenues = 0;

  EtatApplication(tl::expected<IconeNotification, std::string> icone_, EtatRaccourci raccourci_, Magasin magasin_,
                  std::shared_ptr<EtatPartageMiseAJour> mise_a_jour_, std::unique_ptr<SourceCapture> source_,
                  tl::expected<std::filesystem::path, std::string> dossier);
  ~EtatApplication() override;

  void logique(boite::Contexte& ctx) override;
  void dessiner(boite::Ui& ui) override;
  void fin_de_tour(boite::Contexte& ctx, boite::IdFenetre f) override;

  // Whether a notification area shows the tray icon now: when it does, closing the home window
  // only hides it. An area may leave the session and come back during the run.
  bool icone_presente() const { return icone && icone->affichee(); }
  // Why there is no tray icon now, when there is none.
  std::optional<std::string> absence_de_l_icone() const;
};

// The logic step: title bars, Print Screen, tray menu, delayed capture, the child windows'
// reports, the relaunch request, the update status mirror, an end signal or a pending quit.
void traiter_evenements(EtatApplication& app, const boite::Contexte& ctx);

// How many of the holders of a capture's images are there: the overlays, the popup, an editor
// and a library window.
int tient_des_images(const EtatApplication& app);
// Two seconds after one of them went, the memory freed goes back to the system: the resident
// program in the tray comes back to its resting size.
void rendre_la_memoire_des_images(EtatApplication& app);

// Replace the status message: a success (kind 0) or a failure (kind 1) stamped now.
void annoncer_reussite(EtatApplication& app, std::string texte);
void annoncer_echec(EtatApplication& app, std::string texte);

// The title bars of the process's windows in these colours: on this desktop the window manager
// is told to draw them in their dark variant when the caption is darker than its text. Each
// window is told again only when its pair changes.
void teinter_barres_de_titre(const boite::Contexte& ctx, boite::Couleur legende, boite::Couleur texte);
// Whether a caption colour and its text colour call for the dark variant of a title bar.
bool barre_de_titre_sombre(boite::Couleur legende, boite::Couleur texte);

}  // namespace kestrani
