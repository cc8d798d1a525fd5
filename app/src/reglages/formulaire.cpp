// The settings form: the language and updates sections, then the watermark's.
#include "reglages/formulaire.hpp"

#include <array>
#include <chrono>

#include "composants/boutons.hpp"
#include "reglages/elements.hpp"
#include "reglages/formulaire_filigrane.hpp"
#include "textes/textes.hpp"

namespace kestrani {

using boite::Ui;

// The index follows the order of the options array in section_langue: 0 is the system entry, which
// is also shown for no language or for any code other than "fr" and "en".
std::size_t option_de_langue(const std::optional<std::string>& langue) {
  if (langue == "fr") return 1;
  if (langue == "en") return 2;
  return 0;
}

// Inverse of option_de_langue; option 0 gives no language, so picking the system entry removes the
// configured one.
std::optional<std::string> langue_de_l_option(std::size_t option) {
  if (option == 1) return "fr";
  if (option == 2) return "en";
  return std::nullopt;
}

// One note for where the language came from (none when it is configured, an attention note when
// the configured code is unknown), then an attention note when the resolved language is not the
// one running.
std::vector<NoteDuFormulaire> notes_de_langue(const std::optional<std::string>& langue,
                                              std::span<const std::string> systeme, Langue en_cours,
                                              const Textes& t) {
  const ChoixDeLangue choix = choisir_langue(langue, systeme);
  const std::string nom(t.nom_de_langue(choix.langue));
  std::vector<NoteDuFormulaire> notes;
  switch (choix.origine.genre) {
    case OrigineDeLangue::Genre::Configuree: break;
    case OrigineDeLangue::Genre::Systeme: notes.push_back({false, t.langue_du_systeme(nom)}); break;
    case OrigineDeLangue::Genre::ParDefaut: notes.push_back({false, t.langue_par_defaut(nom)}); break;
    case OrigineDeLangue::Genre::Inconnue: notes.push_back({true, t.langue_inconnue(choix.origine.code, nom)}); break;
  }
  if (choix.langue != en_cours) notes.push_back({true, std::string(t.langue_au_prochain_lancement)});
  return notes;
}

// Order of notes: the version line (an attention note when an embedded version is given), the
// unknown-mode note when the configuration is unreadable, then exactly one note for the status.
std::vector<NoteDuFormulaire> notes_de_mise_a_jour(const StatutMiseAJour& statut, Version installee,
                                                   std::optional<Version> integree, bool configuration_illisible,
                                                   InstantMural maintenant, const Textes& t) {
  std::vector<NoteDuFormulaire> notes;
  if (integree)
    notes.push_back({true, t.version_d_essai_deguisee(afficher_version(*integree), afficher_version(installee))});
  else
    notes.push_back({false, t.version_installee(afficher_version(installee))});
  if (configuration_illisible) notes.push_back({true, std::string(t.mode_inconnu)});
  const auto heure = [&](InstantMural quand) { return texte_heure_verification(quand, maintenant); };
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, StatutMiseAJour::PasEncoreCherche>)
          notes.push_back({false, std::string(t.pas_encore_cherche)});
        else if constexpr (std::is_same_v<S, StatutMiseAJour::Recherche>)
          notes.push_back({false, std::string(t.recherche_en_cours)});
        else if constexpr (std::is_same_v<S, StatutMiseAJour::AJour>)
          notes.push_back({false, t.a_jour(heure(s.verifie_le))});
        else if constexpr (std::is_same_v<S, StatutMiseAJour::Disponible>)
          notes.push_back({false, t.version_disponible(afficher_version(s.info.version))});
        else if constexpr (std::is_same_v<S, StatutMiseAJour::Installation>)
          notes.push_back({false, s.autre_copie ? t.autre_copie_installe(afficher_version(s.version))
                                                : t.telechargement_en_cours(afficher_version(s.version))});
        else if constexpr (std::is_same_v<S, StatutMiseAJour::Installee>)
          notes.push_back({false, t.version_installee_au_relancement(afficher_version(s.version))});
        else
          notes.push_back({true, t.echec_mise_a_jour(s.erreur, heure(s.le))});
      },
      static_cast<const StatutMiseAJour::variant&>(statut));
  return notes;
}

// An installed update only offers relaunch; otherwise check is always shown, disabled while the
// worker is busy, and install appears when an update is available or a failure still carries a
// version.
BoutonsDeMiseAJour boutons_de_mise_a_jour(const StatutMiseAJour& statut) {
  if (std::holds_alternative<StatutMiseAJour::Installee>(statut)) return {.relancer = true};
  BoutonsDeMiseAJour b{.verifier = true, .verifier_actif = !suivre_le_travailleur(statut)};
  const auto* echec = std::get_if<StatutMiseAJour::Echec>(&statut);
  b.installer = std::holds_alternative<StatutMiseAJour::Disponible>(statut) || (echec && echec->version);
  return b;
}

// True while a search or an install is running; it disables the check button and keeps the form
// repainting.
bool suivre_le_travailleur(const StatutMiseAJour& statut) {
  return std::holds_alternative<StatutMiseAJour::Recherche>(statut) ||
         std::holds_alternative<StatutMiseAJour::Installation>(statut);
}

namespace {

// Attention notes get the alert sign; the rest are drawn as secondary help lines.
void dessiner_notes(Ui& ui, const Palette& p, const std::vector<NoteDuFormulaire>& notes) {
  for (const NoteDuFormulaire& n : notes) {
    if (n.attention) note_d_attention(ui, p, n.texte);
    else texte_d_aide(ui, p.texte_secondaire, n.texte);
  }
}

void section_langue(EtatReglages& e, Ui& ui, const Palette& p) {
  const Textes& t = textes();
  titre_de_section(ui, p, t.langue, std::nullopt);
  std::optional<std::string>& langue = e.configuration_editee.langue;
  // Must stay in the order option_de_langue and langue_de_l_option use.
  const std::array<std::string_view, 3> options{t.systeme, "Français", "English"};
  if (auto pris = selecteur_a_options(ui, p, "langue", options, option_de_langue(langue)))
    langue = langue_de_l_option(*pris);
  const std::span<const std::string> systeme = langues_du_systeme_lues();
  // The running language is taken from langue_anglaise, so the next-launch note compares against
  // what is on screen now.
  dessiner_notes(ui, p, notes_de_langue(langue, systeme, langue_anglaise() ? Langue::Anglais : Langue::Francais, t));
}

void section_mises_a_jour(EtatReglages& e, Ui& ui, const Palette& p) {
  const Textes& t = textes();
  titre_de_section(ui, p, t.mises_a_jour, t.origine_des_versions);
  coeur::ModeDeMiseAJour& mode = e.configuration_editee.mise_a_jour;
  // An unreadable configuration leaves the mode unknown: no option shows chosen, nor its help,
  // until the user picks one; that pick is applied even when it is the mode the defaults hold.
  const bool illisible = erreur_de_configuration(e.magasin).has_value();
  const auto modes = t.modes_de_mise_a_jour();
  // The mode's enum value is used directly as the option index, and again to pick its help line,
  // so both text lists must follow the enum's order.
  const std::optional<std::size_t> montre =
      illisible ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(mode));
  if (auto pris = selecteur_a_options(ui, p, "mise-a-jour", modes, montre)) {
    mode = static_cast<coeur::ModeDeMiseAJour>(*pris);
    if (illisible) e.choix_a_appliquer = true;
  }
  if (!illisible) texte_d_aide(ui, p.texte_secondaire, t.aides_des_modes()[static_cast<std::size_t>(mode)]);

  EtatPartageMiseAJour& partage = *e.mise_a_jour_partagee;
  const StatutMiseAJour statut = etat_mise_a_jour(partage);
  dessiner_notes(ui, p,
                 notes_de_mise_a_jour(statut, partage.version_installee, partage.version_integree, illisible,
                                      std::chrono::system_clock::now(), t));

  const BoutonsDeMiseAJour boutons = boutons_de_mise_a_jour(statut);
  const Mesures& m = mesures_du_theme();
  const StyleBouton style{std::nullopt, std::nullopt, m.hauteur_bouton, m.arrondi_bouton};
  ui.avec_disposition(boite::Disposition::gauche_droite(boite::Alignement::Centre), [&](Ui& r) {
    if (boutons.relancer && bouton_anime(r, false, style, std::nullopt, t.relancer, true).clique)
      demander_relance(partage);
    // The click counts only when the button is active, so a click on a disabled check requests
    // nothing.
    if (boutons.verifier &&
        bouton_anime(r, true, style, std::nullopt, t.rechercher_maintenant, boutons.verifier_actif).clique &&
        boutons.verifier_actif)
      demander_verification(partage);
    if (boutons.installer && bouton_anime(r, false, style, std::nullopt, t.installer, true).clique)
      demander_installation(partage);
  });
  // The form is drawn in the settings window's frame: the repaint is that window's.
  if (suivre_le_travailleur(statut)) ui.contexte().repeindre_apres(std::chrono::milliseconds(500));
}

}  // namespace

void formulaire_des_reglages(EtatReglages& e, Ui& ui, const Palette& p) {
  // Sections stack top to bottom, 8 apart, in this order.
  ui.fixer_espacement_y(8);
  section_langue(e, ui, p);
  section_mises_a_jour(e, ui, p);
  section_filigrane(e, ui, p);
}

}  // namespace kestrani
