// The settings window: its state, its creation and refresh by the shell, its native window, and
// its frame. There is no OK button: each change in the form is applied to the running program in
// the frame it is made, and the configuration file is written 600 ms after the last change, or at
// once when the window closes (or the program ends with it open, however it ends). An unreadable configuration
// file is set aside under a free name before the first write replaces it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "boite/boite.hpp"
#include "composants/bandeau.hpp"
#include "composants/choix_de_fichier.hpp"
#include "configuration.hpp"
#include "filigrane.hpp"
#include "image.hpp"
#include "mise_a_jour/travailleur.hpp"
#include "raccourcis.hpp"
#include "reglages/magasin.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

inline constexpr boite::IdFenetre ID_FENETRE_REGLAGES = boite::Id::de("reglages");

// How long after the last applied change the configuration is written.
inline constexpr std::chrono::milliseconds DELAI_D_ENREGISTREMENT{600};

// The logo's thumbnail in the form, and the logo it was made from.
struct VignetteDuLogo {
  boite::Texture texture;
  coeur::Logo logo;
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
};

// Owned by the shell behind a mutex; only the UI thread touches it.
struct EtatReglages {
  // The watermark preview ("apercu-du-filigrane"); none until the first one is made.
  std::optional<boite::Texture> apercu;
  std::optional<VignetteDuLogo> vignette_du_logo;
  // What the form shows; every control writes into it.
  coeur::Configuration configuration_editee;
  // The last configuration the window tried to apply; a change is an edit that differs from it,
  // or a choice made while the configuration is unreadable (it makes known what was not).
  coeur::Configuration configuration_appliquee;
  bool choix_a_appliquer = false;
  // The made-up capture the preview is drawn on.
  coeur::ImageRvba exemple;
  // Why the last apply was refused (the core's text); cleared by the next successful apply.
  std::optional<std::string> erreur_d_application;
  // Why the last save failed; cleared by the next successful write.
  std::optional<std::string> erreur_d_enregistrement;
  // The watermark the preview shows.
  std::optional<coeur::Filigrane> filigrane_de_l_apercu;
  // The banner's message (a logo refused, an unreadable file set aside).
  std::optional<MessageHorodate> message;
  // When the pending save is due; present exactly while a save is pending.
  std::optional<Instant> echeance_d_enregistrement;
  boite::Contexte contexte;
  Magasin magasin;
  std::shared_ptr<EtatPartageMiseAJour> mise_a_jour_partagee;
  // The preview panel in this frame: the banner shows there.
  std::optional<boite::Rect> zone_du_bandeau;
  // The value each two-form control had in the form it left, put back when it returns to it.
  float marge_retenue = 2.0f;    // anchored margin, %
  float ecart_retenu = 8.0f;     // tiled gap, %
  float pourcent_retenu = 4.0f;  // height by image, %
  float pixels_retenus = 32.0f;  // height in pixels
  coeur::Ancre ancre_retenue = coeur::Ancre::bas_droite;
  // The logo file being asked for (Choose… or Change…).
  SelecteurDeFichier selecteur_du_logo;
  // The window's close was asked for in this frame.
  bool fermeture = false;
};

// A new state over the store's configuration, with the example capture drawn.
EtatReglages nouvel_etat_reglages(const boite::Contexte& ctx, Magasin magasin,
                                  std::shared_ptr<EtatPartageMiseAJour> mise_a_jour);
// Reloads the form from the store, unless a save is pending or a refused edit is shown.
void recharger_etat_reglages(EtatReglages& etat);
// Title "Settings — Kestrani", application id "kestrani", 1060 × 700, at least 820 × 560.
boite::DescriptionFenetre viewport_des_reglages();
// One frame of the settings window; false once it closes (its pending save written).
bool fenetre_des_reglages(EtatReglages& etat, boite::Ui& ui);
// Writes the store's configuration to its file now, setting an unreadable file aside first; the
// outcome is kept in the state (error, banner message). Anything but a regular file at the file's
// place stays as it is, and the save fails ("not a regular file").
void enregistrer_configuration(EtatReglages& etat);
// What the window does as it closes: a pending save is written now, a logo chooser closed.
void fermer_reglages(EtatReglages& etat);
// The status line at the bottom of the window: its sentence wrapped to the width, beside the
// alert sign of a failure.
void barre_d_etat_des_reglages(const EtatReglages& etat, const Palette& p, boite::Ui& ui);

// ---- The steps of a frame, apart from the drawing ----

// The loaded watermark's values become the remembered ones of the forms it uses.
void retenir_valeurs_du_filigrane(EtatReglages& etat);
// Applies the edited configuration when it differs from the last one tried: the store takes it
// (the save is then due 600 ms after `maintenant`) or refuses its watermark (kept as the error).
void appliquer_modifications(EtatReglages& etat, Instant maintenant);
// Saves when the pending save is due at `maintenant` or the window closes.
void avancer_enregistrement(EtatReglages& etat, Instant maintenant);

// What the status line says.
struct LigneDEtatReglages {
  std::string texte;
  bool echec = false;
  bool operator==(const LigneDEtatReglages&) const = default;
};
LigneDEtatReglages ligne_d_etat(const EtatReglages& etat, const Textes& t);

// The setting-aside name for n = 1, 2, 3…: "configuration illisible.json", then
// "configuration illisible {n}.json", beside the configuration file.
std::filesystem::path nom_de_mise_de_cote(const std::filesystem::path& configuration, std::uint32_t n);

}  // namespace kestrani
