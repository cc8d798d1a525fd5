// Frame presets: the Frame tool's controls as a small record, the document's frame they stand
// for, the record recognised back from a frame, the number the torn edges are drawn from and the
// background colours.
// Sizes scale with the screen's pixels per point, so a frame looks the same size on any screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "cadre.hpp"
#include "couleur.hpp"
#include "document.hpp"
#include "editeur/vocabulaire.hpp"

namespace kestrani {

enum class GenreDeCadre : std::uint8_t {
  Aucun = 0,
  Filet = 1,         // a rule
  Ombre = 2,         // a shadow
  Dechire = 3,       // torn edges
  Relief = 4,        // a bevel
  PassePartout = 5,  // a mat
};

struct ReglagesCadre {
  bool coins_arrondis = true;  // rule, shadow and bevel
  bool fond_blanc = false;     // white under the capture: shadow and torn edges
  std::array<bool, 4> cotes_dechires{false, false, true, false};  // top, right, bottom, left
  std::uint8_t en_creux = 0;   // bevel: 0 raised, 1 sunken
  std::uint8_t taille = 1;     // 0 narrow, 1 medium, 2 wide (above 2 counts as wide)
  GenreDeCadre genre = GenreDeCadre::Aucun;
  // The rule or bevel colour, or the mat's background: 8-bit RGBA, red in the lowest byte.
  std::uint32_t couleur = 0xFF9B938Eu;
  bool operator==(const ReglagesCadre&) const = default;
};

coeur::Couleur couleur_de_reglage(std::uint32_t couleur);
std::uint32_t reglage_de_couleur(coeur::Couleur couleur);

// The frame the record stands for at that scale (at least 0.25), torn edges drawn from `graine`;
// none for no frame. Every size is a whole number of pixels, at least 1.
std::optional<coeur::Cadre> cadre_des_reglages(const ReglagesCadre& reglages, float facteur,
                                               std::uint32_t graine);
// The record showing a document's frame: `base` (the current controls) with what the frame
// determines overwritten; sizes read as the nearest level at that scale.
ReglagesCadre reglages_du_cadre(const std::optional<coeur::Cadre>& cadre, float facteur,
                                const ReglagesCadre& base);
// The number a capture's torn edges are drawn from: the first 8 hexadecimal digits of its
// fingerprint, so the same capture always tears the same way; 0 when they cannot be read.
std::uint32_t graine_du_cadre(const coeur::Origine& origine);
// Grey, black, white, cream, wood, blue.
std::array<CouleurNommee, 6> palette_cadre();

}  // namespace kestrani
