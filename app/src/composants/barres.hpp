// Toolbars described as data: each frame a window describes its top bar (left, centred and right
// zones of buttons, rows of choices and search fields) or its second bar (left and right zones of
// labels, icon buttons, colour swatches and steppers); these functions lay the bar out, on as many
// rows as its width needs, draw it and return what the user did, by the action names the window
// chose.
#pragma once

#include <cstdint>
#include <functional>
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
// The same for the second bar, as high as hauteur_barre_secondaire says: right zone, then left zone.
std::vector<ActionDeBarre> afficher_barre_secondaire(boite::Ui& ui, const BarreSecondaire& barre);
// The second bar's height over that width: the look's height of a second bar when everything holds
// in one row, more for each row it wraps onto (see PlanDeBarreSecondaire).
float hauteur_barre_secondaire(const boite::Contexte& ctx, const BarreSecondaire& barre, float largeur);
// One element; a search field takes the imposed width when one is given.
void afficher_element(boite::Ui& ui, const ElementDeBarre& element, std::optional<float> largeur_imposee,
                      std::vector<ActionDeBarre>& actions);
void afficher_groupe(boite::Ui& ui, const GroupeDeBarre& groupe, std::vector<ActionDeBarre>& actions);

// ---- The layout's pieces, as values ----

// The rows of a bar, one below another, which both bars lay out with, so that nothing covers
// anything and every item stays one click away. Runs of like items (a row of choices, a group of
// the second bar) go left to right on the row in progress; a run that does not hold on what is
// left of it starts a new row, and one wider than a whole row is cut into as few rows as it needs,
// as evenly filled as can be. A row starts where the one above ends and is as high as its highest
// run, each run centred on it, with `ecart` to spare below; a first row given its height keeps
// within it.
class Rangees {
 public:
  // Part of a run: the run's items [debut, fin) and where they go.
  struct Morceau {
    std::size_t suite = 0, debut = 0, fin = 0;
    boite::Rect place;
  };
  // Rows from `haut` down, over [gauche, droite], their runs centred on them or from their left.
  Rangees(float gauche, float droite, float haut, float ecart, bool centrees);
  // A first row `hauteur` high, whose runs take [debut, fin] of it.
  void commencer(float debut, float fin, float hauteur);
  // Ends the row in progress: what is placed next starts a new one.
  void a_la_ligne();
  // A row of its own, the whole width, for what the caller lays out there.
  boite::Rect rangee_entiere(float hauteur);
  // Run `suite` of n items `hauteur` high, k of them `largeur(k)` wide, `avant` after what comes
  // before it on its row.
  void placer(std::size_t suite, std::size_t n, const std::function<float(std::size_t)>& largeur, float hauteur,
              float avant);
  // Where the row in progress ends so far.
  float position() const { return x_; }
  // Ends the last row: the parts in the order placed, and the bottom of the rows.
  std::vector<Morceau> finir();
  float bas() const { return bas_; }

 private:
  void ouvrir(float debut, float fin, std::optional<float> hauteur);
  void poser(std::size_t suite, std::size_t debut, std::size_t fin, float x, float largeur, float hauteur);

  float gauche_, droite_, bas_, ecart_;
  bool centrees_;
  bool ouverte_ = false;            // a row is in progress
  float debut_ = 0, fin_ = 0, x_ = 0;
  std::optional<float> hauteur_;    // of a first row
  std::size_t premier_morceau_ = 0;  // of the row in progress
  std::vector<Morceau> morceaux_;
};

// Where the parts of a top bar go in its area. The first row holds the left and right zones, and
// the rows of choices of the centre between them when they hold there. What does not is put on
// rows of its own below: the right zone, at the end of a row, when it does not hold beside the
// left one; then each row of choices, centred, cut into as many rows as the bar's width needs.
struct PlanDeBarreHaute {
  boite::Rect gauche, droite;    // the zones' rows, their insets taken off
  bool centre_entre_les_zones = true;
  std::vector<Rangees::Morceau> centre;  // when the centre is not between the zones: the elements of `milieu`
  float hauteur = 0;             // of the whole bar
};
PlanDeBarreHaute planifier_barre_haute(const boite::Contexte& ctx, const BarreHaute& barre, const boite::Rect& zone);

// Where the groups of a second bar go in its area, 14 in from each side. The right zone's groups
// side by side at the end of the first row, or of a row of their own at the end when they do not
// hold beside the first group of the left zone. The left zone's groups from the first row's start,
// each but a label after a separator, the first after a label in a column 132 in; what does not
// hold on a row goes on to the next, which starts in that column, and a group wider than a whole
// row is cut into as few rows as it needs.
struct PlanDeBarreSecondaire {
  std::vector<boite::Rect> droite;         // each group of `droite`
  std::vector<Rangees::Morceau> gauche;    // each group of `gauche`, or its parts, its separator included
  float hauteur = 0;                       // of the whole bar
};
PlanDeBarreSecondaire planifier_barre_secondaire(const boite::Contexte& ctx, const BarreSecondaire& barre,
                                                 const boite::Rect& zone);

// The left edge of a centred row of width w in a bar over [gauche, droite]: centred on `centre`
// while it fits, pushed left of the right zone (D) with 16 to spare, never over the left zone (G).
float place_du_centre(float centre, float largeur, float fin_gauche, float debut_droite);
// The width of a search field in the left zone: what is left before the right zone less 16,
// within 140..320.
float largeur_de_recherche(float position, float debut_droite);

}  // namespace kestrani
