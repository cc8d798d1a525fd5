// The small pieces the settings form is built from: section titles, group headings, help lines,
// attention notes, labelled rows, the segmented option selector, the percentage slider, and the
// names of the watermark's colours. They draw with the current palette and the theme's sizes and
// keep nothing between frames but the toolkit's hover animations.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "boite/boite.hpp"
#include "couleur.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

// The sizes the settings window takes from the theme, by role.
struct TaillesDesReglages {
  float titre_de_section = 0;  // bold
  float libelle = 0;           // row labels, headings, option labels
  float aide = 0;              // help lines, notes, captions
  float etat = 0;              // the status line
  float hauteur_de_rangee = 0; // at least 28
  float arrondi_controle = 0;
};
TaillesDesReglages tailles_des_reglages(const Mesures& m);

// The label column of every row, and the height of a row.
inline constexpr float LARGEUR_DES_LIBELLES = 72;
float hauteur_de_rangee();

// A section's title in bold, then its subtitle; a line (14 above, 6 below) separates it from what
// the area already holds.
void titre_de_section(boite::Ui& ui, const Palette& p, std::string_view titre,
                      std::optional<std::string_view> sous_titre);
// A group heading in bold at the label size.
void intertitre(boite::Ui& ui, boite::Couleur couleur, std::string_view texte);
// A help line at the help size, wrapped to the area.
void texte_d_aide(boite::Ui& ui, boite::Couleur couleur, std::string_view texte);
// The alert sign in a 16 × 16 square, then the text wrapped beside it.
void note_d_attention(boite::Ui& ui, const Palette& p, std::string_view texte);
// One row of the form: the label (or nothing) in the 72-wide column, then the control laid out
// left to right in the rest of the row.
void rangee(boite::Ui& ui, std::optional<std::string_view> libelle, const std::function<void(boite::Ui&)>& controle);

// A segmented control over the options, `choisie` shown chosen (none when it is not known); the
// index the user picked when it is another option.
std::optional<std::size_t> selecteur_a_options(boite::Ui& ui, const Palette& p, std::string_view id,
                                               std::span<const std::string_view> options,
                                               std::optional<std::size_t> choisie);

// The width of the track of the form's sliders; their value follows it.
inline constexpr float LARGEUR_DES_GLISSIERES = 160;
// A slider over whole numbers shown with a suffix ("70%", "32 px", "-15°"); true when moved.
bool glissiere_entiere(boite::Ui& ui, float& valeur, float min, float max, std::string_view suffixe, std::string_view id);
// A slider over a percentage, in steps of 0.5, shown with the language's suffix; true when moved.
bool valeur_en_pourcent(boite::Ui& ui, float& valeur, float min, float max, std::string_view id);
// "4%" or "4.5%" (French "4 %", "4,5 %").
std::string texte_pour_cent(float valeur, const Textes& t);

// The name of one of the seven watermark colours in the catalogue's language, else its text form.
std::string nom_de_couleur(coeur::Couleur couleur, const Textes& t);
std::string nom_de_couleur(coeur::Couleur couleur);

}  // namespace kestrani
