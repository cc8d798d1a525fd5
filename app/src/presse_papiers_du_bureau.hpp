// Joins the desktop's clipboard (plateforme) to the toolkit's text edits: what they copy goes to
// the program's own clipboard owner, and what they paste is read on a thread of its own, within
// the paste's limits, while the window goes on drawing.
#pragma once

#include <optional>
#include <string>

#include "boite/boite.hpp"
#include "plateforme/presse_papiers.hpp"

namespace kestrani {

void brancher_presse_papiers_du_bureau(const boite::Contexte& ctx,
                                       plateforme::LimitesDuCollage limites = plateforme::LIMITES_DU_TEXTE_COLLE);

// Why a copy did not reach the clipboard, in a few words.
std::string raison_de_la_copie_manquee(const plateforme::EchecDeCopie& e);

// Why a paste read within `limites` brought nothing back, in a few words; none when it was given up.
std::optional<std::string> raison_du_collage_manque(const plateforme::EchecDuCollage& e,
                                                    const plateforme::LimitesDuCollage& limites);

}  // namespace kestrani
