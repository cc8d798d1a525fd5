// The settings form, top to bottom: the interface language (which takes effect at the next
// start), the update mode with the update worker's live status and its buttons, then the
// watermark. Every pick is written straight into the edited configuration; the window applies it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "boite/boite.hpp"
#include "langue.hpp"
#include "mise_a_jour/travailleur.hpp"
#include "reglages/fenetre.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

void formulaire_des_reglages(EtatReglages& etat, boite::Ui& ui, const Palette& p);

// ---- What the two first sections say, as values ----

// A line under a control: a help line, or an attention note with its alert sign.
struct NoteDuFormulaire {
  bool attention = false;
  std::string texte;
  bool operator==(const NoteDuFormulaire&) const = default;
};

// The language option shown (0 System, 1 French, 2 English) and the code a pick writes.
std::size_t option_de_langue(const std::optional<std::string>& langue);
std::optional<std::string> langue_de_l_option(std::size_t option);
// Where the language would come from, and whether it differs from the one running now.
std::vector<NoteDuFormulaire> notes_de_langue(const std::optional<std::string>& langue,
                                              std::span<const std::string> systeme, Langue en_cours,
                                              const Textes& t);

// The version line, the unreadable configuration's note, then the status line.
std::vector<NoteDuFormulaire> notes_de_mise_a_jour(const StatutMiseAJour& statut, Version installee,
                                                   std::optional<Version> integree, bool configuration_illisible,
                                                   InstantMural maintenant, const Textes& t);

// The buttons under the status: Relaunch alone once a version is installed, else Check now
// (disabled while the worker checks or installs) and Install when a version can be installed.
struct BoutonsDeMiseAJour {
  bool relancer = false;
  bool verifier = false;
  bool verifier_actif = false;
  bool installer = false;
  bool operator==(const BoutonsDeMiseAJour&) const = default;
};
BoutonsDeMiseAJour boutons_de_mise_a_jour(const StatutMiseAJour& statut);
// While the worker checks or installs, the window follows it without input.
bool suivre_le_travailleur(const StatutMiseAJour& statut);

}  // namespace kestrani
