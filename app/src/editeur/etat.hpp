// The editor window's state as the shell drives it: creation, opening a capture, its frame,
// the close request and its window's description. The window opens with its title and size
// and an empty body; it remembers the capture it was asked to open and closes when asked (it
// holds no document yet, so nothing is ever left unsaved).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "bibliotheque/gestionnaire.hpp"
#include "boite/boite.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

inline constexpr boite::IdFenetre ID_FENETRE_EDITEUR = boite::Id::de("editeur");

struct EtatEditeur {
  boite::Contexte contexte;
  // The library folder, or the sentence saying why there is none.
  tl::expected<std::filesystem::path, std::string> dossier_de_la_bibliotheque;
  Magasin magasin_configuration;
  // The capture last asked for.
  std::optional<std::filesystem::path> chemin_ouvert;
  // The capture last saved into the library; the shell takes it every frame.
  std::optional<std::filesystem::path> capture_enregistree;
  // The editor asked for the library window; the shell takes it every frame.
  bool demande_fenetre_bibliotheque = false;
  // The drawer's library view, once the drawer was built (this editor has none yet).
  std::optional<Gestionnaire> tiroir;
  // The window may close; editeur_ui returns its negation.
  bool fermeture_permise = false;
};

EtatEditeur nouvel_editeur(const boite::Contexte& ctx, std::optional<std::filesystem::path> chemin,
                           tl::expected<std::filesystem::path, std::string> dossier, Magasin magasin);
// Opens the capture now, or once the user answered the question about unsaved changes.
void ouvrir_dans_editeur(EtatEditeur& etat, const std::filesystem::path& chemin);
// One frame of the editor window; false once the window closes.
bool editeur_ui(EtatEditeur& etat, boite::Ui& ui);
// The program quits: close at once when nothing is unsaved, else ask first.
void demander_fermeture(EtatEditeur& etat);
// Whether a close waits for the user's answer about unsaved changes.
bool fermeture_en_attente(const EtatEditeur& etat);
// Title "Editor — Kestrani", 1280 × 820.
boite::DescriptionFenetre constructeur_editeur();

}  // namespace kestrani
