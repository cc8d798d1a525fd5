// The process-wide look: light and dark palettes, per-flavour metrics, reduced motion, and
// their installation as the toolkit's styles.
#pragma once

#include <cstdint>
#include <optional>

#include "boite/boite.hpp"

namespace kestrani {

using boite::Couleur;

// The interface flavour.
enum class Systeme : std::uint8_t { MacOs = 0, Windows = 1, Linux = 2 };

// 31 colours by role (premultiplied toolkit colours), then the dark flag.
struct Palette {
  Couleur fond;
  Couleur fond_secondaire;
  Couleur bordure;
  Couleur texte;
  Couleur texte_secondaire;
  Couleur texte_desactive;
  Couleur voile_survol;
  Couleur voile_pression;
  Couleur fond_groupe;
  Couleur bordure_groupe;
  Couleur fond_choisi;
  Couleur texte_choisi;
  Couleur accent;
  Couleur accent_survol;
  Couleur accent_presse;
  Couleur texte_sur_accent;
  Couleur accent_plein;
  Couleur texte_sur_accent_plein;
  Couleur danger;
  Couleur fond_bandeau;
  Couleur texte_bandeau;
  Couleur danger_bandeau;
  Couleur ombre;
  Couleur fond_champ;
  Couleur bordure_champ;
  Couleur fond_controle;
  Couleur bordure_controle;
  Couleur bordure_basse_controle;
  Couleur fond_desactive;
  Couleur fond_surface;
  Couleur fond_pied;
  bool sombre = false;
  bool operator==(const Palette&) const = default;
};

// Per-flavour lengths (points), text sizes, corner radii (255 = fully rounded) and layout flags.
struct Mesures {
  float largeur_bouton_icone;
  float hauteur_bouton_icone;
  float hauteur_barre_haute;
  float hauteur_barre_outils;
  float hauteur_barre_basse;
  float taille_icone;
  float ecart_boutons;
  float hauteur_groupe;
  float hauteur_controle;
  float hauteur_bouton;
  float taille_texte;
  float taille_petit_texte;
  float taille_legende;
  float taille_titre;
  float taille_grand_titre;
  float marge_barre_de_titre;
  float largeur_min_editeur;
  std::uint8_t arrondi_controle;
  std::uint8_t arrondi_bouton_icone;
  std::uint8_t arrondi_bouton;
  std::uint8_t arrondi_fenetre;
  std::uint8_t arrondi_menu;
  std::uint8_t arrondi_petit;
  std::uint8_t style_de_plateforme;
  std::uint8_t boutons_groupes;
  std::uint8_t bouton_principal_a_droite;
  std::uint8_t barre_des_modes_en_haut;
  std::uint8_t barre_de_titre_dessinee;
  bool operator==(const Mesures&) const = default;
};

struct Theme {
  Palette palette_claire;
  Palette palette_sombre;
  Mesures mesures;
  Systeme plateforme = Systeme::Windows;
  bool mouvement_reduit = false;
};

// What the desktop gives: an accent per mode, and whether animations are switched off.
struct CouleursDuSysteme {
  std::optional<Couleur> accent_clair;
  std::optional<Couleur> accent_sombre;
  bool mouvement_reduit = false;
};

// KESTRANI_SYSTEME, read at each call: "macos" and "linux" exactly, anything else Windows.
Systeme systeme_d_interface();
// The system's accent colours and animation setting; this desktop offers none.
CouleursDuSysteme lire_accent_systeme();
Theme construire_theme(Systeme s, const CouleursDuSysteme& c);
Palette palette_du_theme(Systeme s, bool sombre, std::optional<Couleur> accent);
Mesures mesures_de(Systeme s);
// The text colour when it reads well on the background (ratio at least 3), else near-black or white.
Couleur contraste_lisible(Couleur fond, Couleur texte);
// A premultiplied colour laid over an opaque background.
Couleur composer_sur(Couleur fond, Couleur c);
// Half the smaller side, rounded down, at most the largest radius, on the four corners.
boite::Arrondis arrondi_pilule(const boite::Rect& r, std::uint8_t rayon_max);

// Accessors of the process-wide theme (built from the flavour alone if nobody installed it yet).
const Theme& theme();
const Palette& palette_claire();
const Palette& palette_sombre();
Palette palette_courante(const boite::Contexte& ctx);
const Mesures& mesures_du_theme();
Systeme systeme_du_theme();
float duree_d_animation(float secondes);

boite::Apparence visuels_du_theme(const Palette& p, const Mesures& m);
void installer_style(const boite::Contexte& ctx, boite::Mode mode, const Palette& p, const Mesures& m);
// Once, when the application object is made: the theme, the fonts, both styles, the preference.
void installer_polices_et_theme(const boite::Contexte& ctx);

}  // namespace kestrani
