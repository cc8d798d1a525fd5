// Toolbars described as data: each frame a window describes its top bar (left, centred and right
// zones of buttons, rows of choices and search fields) or its second bar (left and right zones of
// labels, icon buttons, colour swatches and steppers); these functions lay the bar out, draw it
// and return what the user did, by the action names the window chose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "boite/boite.hpp"
#include "icones.hpp"

namespace kestrani {

// An action name: a short static text chosen by the window (a literal), reported back unchanged.
using NomDAction = std::string_view;

// One button of a row.
struct ChoixDeBarre {
  std::string libelle;
  std::optional<std::string> raccourci;
  Icone icone;
  bool choisi = false;
  bool actif = true;
  bool glissable = false;  // the button can be dragged (a capture out of the window)
};

// One element of a top bar.
struct ElementDeBarre {
  struct Bouton {
    std::string libelle;
    std::string info;  // the tooltip
    std::optional<std::string> raccourci;
    NomDAction action;
    std::optional<std::string> cle_de_reussite;  // the key of the success flash it shows
    std::optional<Icone> icone;
    bool actif = true;
  };
  struct Choix {
    std::vector<ChoixDeBarre> choix;
    NomDAction action;
    bool separateurs = false;
  };
  struct Recherche {
    std::string texte;  // the current search text
    std::string indice;
    std::string cle;     // the field's key
    bool focus = false;  // give it the keyboard focus in this frame
  };
  std::variant<Bouton, Choix, Recherche> genre;
  ElementDeBarre(Bouton b) : genre(std::move(b)) {}
  ElementDeBarre(Choix c) : genre(std::move(c)) {}
  ElementDeBarre(Recherche r) : genre(std::move(r)) {}
};

// One group of a second bar.
struct GroupeDeBarre {
  struct Texte {
    std::string texte;
    std::optional<std::string> detail;  // shown in a badge
  };
  struct Boutons {
    std::vector<ChoixDeBarre> choix;  // `glissable` is not used
    NomDAction action;
  };
  struct Couleurs {
    std::optional<std::size_t> choisie;
    std::vector<std::pair<std::string, boite::Couleur>> couleurs;  // name and colour
    NomDAction action;
  };
  struct Compteur {
    std::string libelle;
    std::string info;  // the value's tooltip
    NomDAction action;
    std::uint32_t valeur = 0;
  };
  std::variant<Texte, Boutons, Couleurs, Compteur> genre;
  GroupeDeBarre(Texte t) : genre(std::move(t)) {}
  GroupeDeBarre(Boutons b) : genre(std::move(b)) {}
  GroupeDeBarre(Couleurs c) : genre(std::move(c)) {}
  GroupeDeBarre(Compteur c) : genre(std::move(c)) {}
};

struct BarreHaute {
  std::vector<ElementDeBarre> gauche, milieu, droite;
};

struct BarreSecondaire {
  std::vector<GroupeDeBarre> gauche, droite;
};

// What the user did, in the order of drawing.
struct ActionDeBarre {
  struct Texte {  // the new text of a search field
    std::string texte;
    std::string cle;
    bool operator==(const Texte&) const = default;
  };
  struct Clic {  // the item clicked in an element or group (0 for a button)
    NomDAction action;
    std::size_t indice = 0;
    bool operator==(const Clic&) const = default;
  };
  struct Glissement {  // a drag started on a button of a row
    NomDAction action;
    std::size_t indice = 0;
    bool operator==(const Glissement&) const = default;
  };
  struct Valeur {  // a stepper's new value
    NomDAction action;
    std::uint32_t valeur = 0;
    bool operator==(const Valeur&) const = default;
  };
  std::variant<Texte, Clic, Glissement, Valeur> genre;
  ActionDeBarre(Texte t) : genre(std::move(t)) {}
  ActionDeBarre(Clic c) : genre(c) {}
  ActionDeBarre(Glissement g) : genre(g) {}
  ActionDeBarre(Valeur v) : genre(v) {}
  bool operator==(const ActionDeBarre&) const = default;
};

// Draws the bar over the whole area of ui, as high as hauteur_barre_haute says for its width; the
// actions in drawing order: right zone, left zone, centre.
std::vector<ActionDeBarre> afficher_barre_haute(boite::Ui& ui, const BarreHaute& barre);
// The height of the bar over that width: the look's bar height when everything holds in one row,
// more for each row it wraps onto (see PlanDeBarreHaute).
float hauteur_barre_haute(const boite::Contexte& ctx, const BarreHaute& barre, float largeur);
// The same for the second bar: right zone, then left zone.
std::vector<ActionDeBarre> afficher_barre_secondaire(boite::Ui& ui, const BarreSecondaire& barre);
// One element; a search field takes the imposed width when one is given.
void afficher_element(boite::Ui& ui, const ElementDeBarre& element, std::optional<float> largeur_imposee,
                      std::vector<ActionDeBarre>& actions);
void afficher_groupe(boite::Ui& ui, const GroupeDeBarre& groupe, std::vector<ActionDeBarre>& actions);

// ---- The layout's pieces, as values ----

// Where the parts of a top bar go in its area. The first row holds the left and right zones, and
// the rows of choices of the centre between them when they hold there. What does not is put on
// rows of its own below, so that nothing covers anything and every button stays one click away:
// the right zone, at the end of a row, when it does not hold beside the left one; then each row
// of choices, centred, cut into as many rows as the bar's width needs.
struct PlanDeBarreHaute {
  // Part of a row of choices of the centre: the element of `milieu` and its choices [debut, fin).
  struct Morceau {
    std::size_t element = 0, debut = 0, fin = 0;
    boite::Rect place;
  };
  boite::Rect gauche, droite;    // the zones' rows, their insets taken off
  bool centre_entre_les_zones = true;
  std::vector<Morceau> centre;   // when the centre is not between the zones
  float hauteur = 0;             // of the whole bar
};
PlanDeBarreHaute planifier_barre_haute(const boite::Contexte& ctx, const BarreHaute& barre, const boite::Rect& zone);

// The left edge of a centred row of width w in a bar over [gauche, droite]: centred on `centre`
// while it fits, pushed left of the right zone (D) with 16 to spare, never over the left zone (G).
float place_du_centre(float centre, float largeur, float fin_gauche, float debut_droite);
// The width of a search field in the left zone: what is left before the right zone less 16,
// within 140..320.
float largeur_de_recherche(float position, float debut_droite);

}  // namespace kestrani
