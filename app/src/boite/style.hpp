// Light and dark styles of the toolkit, its fonts and text styles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "boite/couleur.hpp"
#include "boite/geometrie.hpp"

namespace boite {

enum class Famille : std::uint8_t { Proportionnelle, Monospace, Grasse };

// A font choice: a family at a size in points (the size of the em square).
struct Police {
  Famille famille = Famille::Proportionnelle;
  float taille = 14;
  constexpr bool operator==(const Police&) const = default;
};

// The five text styles, in this order.
enum class StyleTexte : std::uint8_t { Petit, Corps, Monospace, Bouton, Titre };

struct Trait {
  float largeur = 0;
  Couleur couleur;
  constexpr bool operator==(const Trait&) const = default;
};

struct Ombre {
  Vec2 decalage;
  float flou = 0;
  float etalement = 0;
  Couleur couleur;
  constexpr bool operator==(const Ombre&) const = default;
};

// The look of a widget in one interaction state.
struct VisuelWidget {
  Couleur fond_faible;  // check boxes, radio buttons, rails
  Couleur fond;         // buttons, selectable items
  Trait contour;
  Trait texte;
  float arrondi = 0;
  float expansion = 0;
};

struct Apparence {
  bool sombre = false;
  Couleur fond_panneau;
  Couleur fond_fenetre;         // floating windows, popups, menus, tooltips
  Trait contour_fenetre;
  float arrondi_fenetre = 6;
  float arrondi_menu = 6;
  Ombre ombre_fenetre;
  Ombre ombre_popup;
  Couleur fond_extreme;         // text fields and the darkest insets
  Couleur fond_rayures;
  Couleur lien;
  Couleur erreur;
  std::optional<Couleur> texte; // replaces the widgets' text colour when given
  Couleur fond_selection;
  Trait contour_selection;
  Couleur curseur_texte;
  Couleur anneau_focus;         // the ring around the widget the keyboard moved the focus to
  float largeur_curseur = 1;
  VisuelWidget non_interactif;
  VisuelWidget repos;
  VisuelWidget survole;
  VisuelWidget actif;
  VisuelWidget ouvert;
};

struct Style {
  Apparence apparence;
  std::array<Police, 5> textes{Police{Famille::Proportionnelle, 12}, Police{Famille::Proportionnelle, 14},
                               Police{Famille::Monospace, 12}, Police{Famille::Proportionnelle, 14},
                               Police{Famille::Grasse, 20}};
  Vec2 espacement{8, 6};
  Vec2 marge_bouton{12, 5};
  float hauteur_interaction = 24;
  float marge_fenetre = 18;
  float marge_menu = 4;
  float delai_infobulle = 0.35f;
  bool infobulle_en_mouvement = true;
  float duree_animation = 0.14f;

  const Police& police(StyleTexte s) const { return textes[static_cast<std::size_t>(s)]; }
};

enum class Mode : std::uint8_t { Clair, Sombre };
// Which mode the toolkit uses: the desktop's, or one forced by the program.
enum class Preference : std::uint8_t { Systeme, Clair, Sombre };

// The toolkit's own default look of each mode, before the program installs its own.
Style style_par_defaut(Mode mode);

}  // namespace boite
