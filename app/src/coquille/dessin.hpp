// The drawing step: the root window's close request, the current stage (home window, nothing,
// selection overlays, thumbnail popup) and the child windows; the home window's model, built
// by a pure function, and its growth rule.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "boite/boite.hpp"
#include "composants/bandeau.hpp"
#include "mise_a_jour/travailleur.hpp"
#include "icones.hpp"
#include "reglages/magasin.hpp"
#include "textes/textes.hpp"

namespace kestrani {

struct EtatApplication;

// What the home window and the tray say of the update status.
struct AvisDeMiseAJour {
  // AutreCopie: another running copy of the installation installs the version, this one waits.
  enum class Genre : std::uint8_t { Rien, Disponible, Installation, AutreCopie, Installee, Echec };
  Genre genre = Genre::Rien;
  // The version concerned ("1.2.3"); for a failure, the version found when it still carries one.
  std::optional<std::string> version;
  std::string erreur;
  bool operator==(const AvisDeMiseAJour&) const = default;
};
// The update worker's status as the home window and the tray read it.
AvisDeMiseAJour avis_de_statut(const StatutMiseAJour& statut);
// The tray's update item: "Install Version {}…" for an available version or a failure that still
// knows it, "Relaunch to Update to {}" for an installed one, none otherwise.
std::optional<std::string> texte_entree_mise_a_jour(const AvisDeMiseAJour& avis, const Textes& textes);

// One of the three main buttons.
struct BoutonAccueil {
  std::string libelle;
  std::optional<std::string> second;  // the key label shown in its tooltip
  std::string id;
  std::optional<Icone> icone;
  bool principal = false;
};

// A notice's button: its GUI id and label.
struct BoutonDAvis {
  std::string id;
  std::string libelle;
  bool operator==(const BoutonDAvis&) const = default;
};

// One notice of the home window.
struct AvisAccueil {
  std::string texte;
  std::optional<BoutonDAvis> bouton;
  std::optional<Icone> icone;
  bool alerte = false;
};

struct ModeleAccueil {
  std::string titre;
  std::string devise;
  std::vector<BoutonAccueil> boutons;
  std::vector<AvisAccueil> avis;
  std::string phrase_icone;
  std::string ligne_source;
  // Without a label there is no settings button.
  std::optional<std::string> libelle_reglages;
  std::string id_reglages = "reglages";
};

// The home window's sentence about the Print Screen key, and whether the key is registered
// without a problem.
struct AvisDuRaccourci {
  std::string texte;
  bool enregistree = false;
};

// What the home window's model is made of, read from the application each frame.
struct EntreesAccueil {
  AvisDuRaccourci raccourci;
  tl::expected<std::filesystem::path, std::string> bibliotheque;
  std::optional<std::string> erreur_de_configuration;
  ChoixDeFiligrane filigrane_copie;
  ChoixDeFiligrane filigrane_enregistrement;
  // Why there is no tray icon; none when it exists.
  std::optional<std::string> icone_absente;
  std::optional<MessageHorodate> message;
  AvisDeMiseAJour mise_a_jour;
  std::string nom_de_la_source;
};

// The notices in their order (Print Screen key, library, configuration or watermark, tray,
// status message, update), the buttons, the footer's texts, from this catalogue.
ModeleAccueil construire_modele_accueil(const EntreesAccueil& entrees, const Textes& textes);

// The extra height the home window wants: the content's height without the spare gap, plus a
// 12-point gap, above the base height; never negative, in whole points, and never past
// `hauteur_max` for the whole inner height (its screen's: however long its notices, the window
// stays within it).
float hauteur_supplementaire_voulue(float hauteur_interieure, float hauteur_libre, float hauteur_de_base,
                                    float hauteur_max);

// The drawing step.
void afficher_fenetres(EtatApplication& app, boite::Ui& ui);

}  // namespace kestrani
