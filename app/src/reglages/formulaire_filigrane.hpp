// The Watermark section of the settings form: when the watermark is applied, its text, weight,
// colours and outline, its logo (thumbnail and picker), opacity, height, angle and placement. Each
// control writes into the edited configuration; the controls with two forms (height by image or in
// pixels, one anchored watermark or tiles) put back the value the user last had in the form they
// return to.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "boite/boite.hpp"
#include "filigrane.hpp"
#include "reglages/fenetre.hpp"
#include "theme.hpp"

namespace kestrani {

void section_filigrane(EtatReglages& etat, boite::Ui& ui, const Palette& p);

// ---- The two-form controls ----

// 0 by image, 1 in pixels; nothing happens when that form is already shown.
void choisir_forme_de_hauteur(EtatReglages& etat, std::size_t forme);
// 0 one anchored watermark, 1 tiles.
void choisir_disposition(EtatReglages& etat, std::size_t forme);

// ---- The logo ----

// A PNG file as a logo: a regular file of at most 4 MiB (read no further than one byte past that)
// that decodes as a logo; otherwise the reason (the system's error, the size, or the core's).
tl::expected<coeur::Logo, std::string> lire_logo(const std::filesystem::path& chemin);
// The chosen file becomes the edited logo, or the banner says why it can't (the logo stays).
void prendre_logo(EtatReglages& etat, const std::filesystem::path& chemin);
// Asks for a PNG file for the logo, from the window being drawn; nothing while one is asked for.
void demander_fichier_du_logo(EtatReglages& etat);
// In each frame: the logo chooser drawn when it is ours, and its answer taken when it comes (the
// chosen file becomes the logo; a cancel changes nothing; a chooser that failed says why).
void suivre_choix_du_logo(EtatReglages& etat, boite::Ui& ui);
// Makes the thumbnail again when the edited logo is not the one it shows; none without a logo.
void rafraichir_vignette_du_logo(EtatReglages& etat);
// The thumbnail's size: the logo fitted in 120 × 28, small ones enlarged.
boite::Vec2 taille_de_vignette(std::uint32_t largeur, std::uint32_t hauteur);

}  // namespace kestrani
