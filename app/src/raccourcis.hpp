// The small questions every window asks the toolkit each frame: its keyboard shortcuts, its
// close request, focus, scale and rectangle, text layout, per-id values and what its widgets
// tell the accessibility record.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "boite/boite.hpp"

namespace kestrani {

using Instant = std::chrono::steady_clock::time_point;

// ---- Keyboard (the window being drawn; consumed shortcuts are hidden from later widgets) ----
struct RaccourcisTiroir {
  bool basculer = false;   // Ctrl+B
  bool rechercher = false; // Ctrl+F
};
struct RaccourcisEditeur {
  bool retablir = false;   // Ctrl+Shift+Z, else Ctrl+Y
  bool annuler = false;    // Ctrl+Z
  bool enregistrer = false;
  bool ouvrir = false;
  bool exporter = false;
};
struct TouchesBibliotheque {
  bool supprimer = false;  // Delete, else Ctrl+Backspace
  bool entree = false;
  bool gauche = false;
  bool droite = false;
  bool haut = false;
  bool bas = false;
  bool echap = false;
};

RaccourcisTiroir raccourcis_du_tiroir(const boite::Contexte& ctx, boite::IdFenetre fenetre);
RaccourcisEditeur raccourcis_editeur(const boite::Contexte& ctx, boite::IdFenetre fenetre);
// Ctrl+S alone (one of raccourcis_editeur's), for a window that takes it while a field holds the keyboard.
bool raccourci_enregistrer(const boite::Contexte& ctx, boite::IdFenetre fenetre);
// Ctrl+A, select all, for a window whose fields do not hold the keyboard (theirs selects their text).
bool raccourci_tout_choisir(const boite::Contexte& ctx, boite::IdFenetre fenetre);
TouchesBibliotheque touches_de_la_bibliotheque(const boite::Contexte& ctx, boite::IdFenetre fenetre);
bool raccourci_recherche(const boite::Contexte& ctx, boite::IdFenetre fenetre);
bool raccourci_copie_accueil(const boite::Contexte& ctx, boite::IdFenetre fenetre);
// Enter pressed in this frame without Shift; read only.
bool touche_entree(const boite::Contexte& ctx);

// The same queries over one frame's key events, without a toolkit.
RaccourcisTiroir raccourcis_du_tiroir(boite::EntreeDuTour& e);
RaccourcisEditeur raccourcis_editeur(boite::EntreeDuTour& e);
bool raccourci_enregistrer(boite::EntreeDuTour& e);
bool raccourci_tout_choisir(boite::EntreeDuTour& e);
TouchesBibliotheque touches_de_la_bibliotheque(boite::EntreeDuTour& e);
bool raccourci_recherche(boite::EntreeDuTour& e);
bool raccourci_copie_accueil(boite::EntreeDuTour& e);
bool touche_entree(const boite::EntreeDuTour& e);

// ---- The window being drawn ----
bool fermeture_demandee(const boite::Contexte& ctx);
bool fenetre_maximisee(const boite::Contexte& ctx);
bool fenetre_active(const boite::Contexte& ctx);
float echelle_native(const boite::Contexte& ctx);
std::optional<boite::Rect> rectangle_interieur(const boite::Contexte& ctx);
std::optional<std::filesystem::path> fichier_depose(const boite::Contexte& ctx);
bool a_le_focus(const boite::Ui& ui, boite::Id id);

// ---- Text layout through the toolkit's fonts (only while drawing a frame) ----
boite::Galerie disposer_texte(const boite::Contexte& ctx, std::string_view texte, boite::Police p, boite::Couleur c);
// Proportional family at the body size, wrapped at largeur - 60.
boite::Galerie mesurer_texte(const boite::Contexte& ctx, std::string_view texte, boite::Couleur c, float largeur);
boite::Galerie disposer_texte_enveloppe(const boite::Contexte& ctx, std::string_view texte, boite::Police p,
                                        boite::Couleur c, float largeur);
boite::Galerie disposer_travail_de_texte(boite::Galerie travail);
float largeur_de_texte(const boite::Contexte& ctx, std::string_view texte, float taille);
// The text itself when it fits the width on one line, else its longest start that fits with "…"
// after it, cut between characters; empty when even "…" does not fit.
std::string couper_a_la_largeur(const boite::Contexte& ctx, std::string_view texte, boite::Police p, float largeur);

// ---- Per-id memory ----
std::optional<bool> lire_tiroir_ouvert(const boite::Contexte& ctx);
void memoriser_tiroir_ouvert(const boite::Contexte& ctx, bool ouvert);
void memoriser_instant(const boite::Contexte& ctx, boite::Id id);
std::optional<Instant> lire_instant(const boite::Contexte& ctx, boite::Id id);
void oublier_instant(const boite::Contexte& ctx, boite::Id id);
std::optional<boite::Texture> lire_texture_memorisee(const boite::Contexte& ctx, boite::Id id);
void memoriser_texture(const boite::Contexte& ctx, boite::Id id, const boite::Texture& t);

// ---- Accessibility descriptions of a widget's response ----
void decrire_bouton_anime(const boite::Contexte& ctx, const boite::Reponse& r, bool actif, std::string_view libelle);
void decrire_bouton_icone(const boite::Contexte& ctx, const boite::Reponse& r, bool actif, bool choisi,
                          std::string_view libelle);
void decrire_pastille(const boite::Contexte& ctx, const boite::Reponse& r, bool choisie, std::string_view description);
void decrire_choix_aucun(const boite::Contexte& ctx, const boite::Reponse& r, bool choisi);
void decrire_option(const boite::Contexte& ctx, const boite::Reponse& r, bool choisi, std::string_view texte);

}  // namespace kestrani
