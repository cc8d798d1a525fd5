// The animated buttons: a text button with an optional icon and a square icon button, with their
// hover and press animations, tooltips with a shortcut badge, and the success flash that turns a
// button's icon into a check mark for 1.4 s after an action with no other visible result.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "boite/boite.hpp"
#include "icones.hpp"
#include "theme.hpp"

namespace kestrani {

// The geometry of one bouton_anime.
struct StyleBouton {
  std::optional<float> largeur;            // fixed width; none = from the content
  std::optional<boite::Id> id_de_reussite; // the success flash the button shows (see id_reussite)
  float hauteur = 0;
  std::uint8_t arrondi_max = 0;            // largest corner radius; 255 = pill
};

// The keys of the success flashes in use.
inline constexpr std::string_view REUSSITE_COPIER_VIGNETTE = "copier-vignette";
inline constexpr std::string_view REUSSITE_COPIER_EDITEUR = "copier-editeur";
inline constexpr std::string_view REUSSITE_COPIER_BIBLIOTHEQUE = "copier-bibliotheque";
// How long a success flash lasts, in seconds.
inline constexpr double DUREE_REUSSITE = 1.4;

// 1 + (t - 1)^3: the easing of every hover animation.
float sortie_cubique(float t);

// The hover value 0..1 of a widget (eased in over 0.18 s, out over 0.14 s); "hovered" needs
// `permis` and the pointer over the response.
float facteur_survol(boite::Ui& ui, const boite::Reponse& r, bool permis);
// The press value 0..1: linear over 0.07 s towards "enabled and held down on it".
float facteur_pression(boite::Ui& ui, const boite::Reponse& r, bool actif);
// One repaint when the value still sits at the end opposite its target.
void relancer_animation(const boite::Contexte& ctx, bool cible, float valeur);

// A text button. `calme`: the quiet look (neutral fill, veils on hover and press), else accent.
// An inactive button only senses hovering and is drawn disabled.
boite::Reponse bouton_anime(boite::Ui& ui, bool calme, const StyleBouton& style, std::optional<Icone> icone,
                            std::string_view libelle, bool actif);
// A square icon button. The label is its tooltip (with the shortcut) and accessible name; `fond`
// is the colour the button stands on (default the palette's `fond`).
boite::Reponse bouton_icone(boite::Ui& ui, Icone icone, bool choisi, bool actif, std::string_view libelle,
                            std::optional<std::string_view> raccourci = std::nullopt,
                            std::optional<boite::Couleur> fond = std::nullopt,
                            std::optional<boite::Id> reussite = std::nullopt);

boite::Reponse bouton_icone_simple(boite::Ui& ui, Icone icone, bool choisi, bool actif, std::string_view libelle,
                                   std::optional<std::string_view> raccourci = std::nullopt);
boite::Reponse bouton_icone_reussite(boite::Ui& ui, Icone icone, std::string_view libelle,
                                     std::optional<std::string_view> raccourci, boite::Id reussite);
boite::Reponse bouton_secondaire(boite::Ui& ui, std::string_view libelle);
// The widths these buttons take, for laying out a row before drawing it.
float largeur_bouton_anime(const boite::Contexte& ctx, const StyleBouton& style, bool avec_icone,
                           std::string_view libelle);
float largeur_bouton_secondaire(const boite::Contexte& ctx, std::string_view libelle);
// The label as a bouton_anime of that style shows it: whole, or cut with "…" to a fixed width.
std::string libelle_visible(const boite::Contexte& ctx, const StyleBouton& style, bool avec_icone,
                            std::string_view libelle);
boite::Reponse bouton_dimensionne(boite::Ui& ui, std::string_view libelle, bool accent, float largeur, float hauteur,
                                  std::uint8_t arrondi_max);
// The accent button of a window; its tooltip is `infobulle` with the shortcut, else the label
// with the shortcut when only a shortcut is given, else none.
boite::Reponse bouton_principal(boite::Ui& ui, std::optional<Icone> icone, std::string_view libelle, bool actif,
                                std::optional<std::string_view> raccourci = std::nullopt,
                                std::optional<std::string_view> infobulle = std::nullopt,
                                std::optional<boite::Id> reussite = std::nullopt);

// A button's icon: the check mark of a running flash, else the icon shrunk a little by the press
// and animated by the hover, in a square of side `taille` centred in `zone` on whole pixels.
void peindre_icone_de_bouton(boite::Ui& ui, std::optional<boite::Id> reussite, const boite::Rect& zone, float taille,
                             float pression, Icone icone, boite::Couleur teinte, boite::Couleur couleur_seconde,
                             float survol);
// The hover tooltip of a button: the text, then the second text (a shortcut) in a badge.
boite::Reponse infobulle_de_bouton(boite::Ui& ui, const boite::Reponse& r, std::string_view texte,
                                   std::optional<std::string_view> second = std::nullopt);

// The id of the success flash under a key.
boite::Id id_reussite(std::string_view cle);
// Starts (or restarts) the flash: stores the current instant under id and asks for a repaint.
void lancer_reussite(const boite::Contexte& ctx, boite::Id id);

// ---- The pieces of the widgets above, as values ----

// The progress of a flash `ecoule` seconds after its start, with the rise and fade durations
// given (0 under reduced motion); none once it is over.
std::optional<float> progression_reussite(double ecoule, float montee, float fondu);
// The flash under id at instant `maintenant`: its progress while it runs (asking for the repaints
// it needs); once over, its stored instant is removed and nothing is returned.
std::optional<float> avancer_reussite(const boite::Contexte& ctx, boite::Id id,
                                      std::chrono::steady_clock::time_point maintenant);

// The width of a bouton_anime whose label is that wide.
float largeur_bouton_anime(float largeur_du_texte, const StyleBouton& style, bool avec_icone);
// Icon size E and horizontal margin of a bouton_anime.
float taille_icone_de_bouton(const Mesures& m);
float marge_de_bouton(const StyleBouton& style);

struct CouleursBouton {
  boite::Couleur fond;
  boite::Couleur texte;
};
CouleursBouton couleurs_bouton_anime(const Palette& p, bool calme, bool actif, float survol, float pression);
// The fill of a selected icon button at these values.
boite::Couleur fond_bouton_choisi(const Palette& p, Systeme s, float survol, float pression);
// The veil of an unselected icon button: (survol veil mixed towards the press veil) scaled.
boite::Couleur voile_de_bouton(const Palette& p, float survol, float pression);

}  // namespace kestrani
