// The central area of a library view: the waiting, empty and no-match boxes, else a scrolling
// grid of capture cards grouped by month, after a notice when captures lost their visible image
// or folders cannot be read. Only visible rows are painted and only visible cards ask for their
// thumbnails. Gestures become actions returned to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bibliotheque/actions.hpp"
#include "bibliotheque/gestionnaire.hpp"
#include "boite/boite.hpp"
#include "textes/textes.hpp"

namespace kestrani {

// Card and row measures, in points.
inline constexpr float LARGEUR_CARTE = 188;
inline constexpr float HAUTEUR_CARTE = 160;
inline constexpr float PAS_COLONNE = 196;
inline constexpr float PAS_RANGEE = 170;
inline constexpr float HAUTEUR_EN_TETE = 42;
inline constexpr float ECART_ENTRE_MOIS = 6;

struct RangeeAvis {
  bool operator==(const RangeeAvis&) const = default;
};
struct RangeeMois {
  std::string mois;
  std::size_t nombre = 0;  // the month's captures among the filtered ones
  bool operator==(const RangeeMois&) const = default;
};
struct RangeeCarte {
  std::size_t position = 0;  // in the last read's visible captures
  bool operator==(const RangeeCarte&) const = default;
};

// One placed row, relative to the grid's top-left corner.
struct RangeeDeGrille {
  boite::Rect rect;
  std::variant<RangeeAvis, RangeeMois, RangeeCarte> contenu;
};

struct DispositionDeGrille {
  std::size_t colonnes = 1;
  std::vector<RangeeDeGrille> rangees;
  float hauteur = 0;  // what the scroll area reserves
};

// The notice's text, and whether it offers the repair buttons (captures whose visible image is
// gone, not those the listing shows none of for a month folder it did not read, and not while
// searching); none when there is nothing to say. The folders not read are grouped by cause.
struct AvisDeGrille {
  std::string texte;
  bool avec_boutons = false;
};
std::optional<AvisDeGrille> avis_de_la_grille(const Gestionnaire& gestionnaire, const Textes& t);

// The margin around the grid: 12 in the drawer, 20 in the window.
float marge_de_la_grille(ModeBibliotheque mode);
// As many 196-point columns as the content width takes (8 of it being the last gap), at least 1.
std::size_t colonnes_de_la_grille(float largeur_de_contenu);

// The rows for a grid `largeur` wide: the notice (its box `hauteur_avis` high when there is one),
// then each run of the filtered captures' months, a header and its cards.
DispositionDeGrille disposer_grille(const Gestionnaire& gestionnaire, float largeur, std::optional<float> hauteur_avis);

enum class SensVertical : std::uint8_t { Haut, Bas };
// The place in the filtered list of the card drawn right above or below the one at `place`, in
// the grid as last laid out (its `colonnes`): in the next row of cards that way, across a month's
// header, the card in the same column, else the nearest one (the last of a shorter row). None when
// no row lies that way, or `place` is not in the list.
std::optional<std::size_t> place_voisine(const Gestionnaire& gestionnaire, std::size_t place, SensVertical sens);

// A card's labels: the application, quoted (else the stem); then the document's trouble, or the original
// missing, or the date and time with the annotations count, or the stem, or "no document".
std::string premier_libelle(const EntreeBibliotheque& entree);
struct SecondLibelle {
  std::string texte;
  bool alerte = false;  // the alert mark goes before it: a document unreadable, an original missing
  bool operator==(const SecondLibelle&) const = default;
};
SecondLibelle second_libelle(const EntreeBibliotheque& entree, const Textes& t);
// The stem, the window title (quoted), why the preview and the document cannot be read, or that the
// original is missing, one per line.
std::string infobulle_de_carte(const EntreeBibliotheque& entree, const std::string* apercu_illisible, const Textes& t);
// The month's title with its first letter in capitals ("Mars 2025").
std::string titre_d_en_tete(std::string_view mois, const Textes& t);

// Fills the context menu of a card: in the drawer Open in Editor, Copy, Show in File Manager; in the
// window Copy, Annotate, Show in File Manager, a separator, Move to Bin. A choice adds the card's
// selection, then the item's action.
void menu_contextuel_capture(boite::Menu& menu, ModeBibliotheque mode, std::vector<ActionBibliotheque>& actions,
                             const action::Selectionner& selectionner);

// The search field of a view in r, editing its search; it takes the keyboard when the view asks
// (focus_recherche, then cleared). Escape in the field empties the search.
void champ_de_recherche_de_la_vue(boite::Ui& ui, const boite::Rect& r, Gestionnaire& gestionnaire, boite::Id id,
                                  std::string_view indice);
// The central area for this frame; returns its actions in the order made.
std::vector<ActionBibliotheque> zone_des_captures(Gestionnaire& gestionnaire, boite::Ui& ui);

// The line at the bottom of a view: the selected capture's file and details in the window, else
// the number of captures (and how many the search shows), and "Reading…" while a read runs.
struct LigneDEtatBibliotheque {
  std::string fichier;   // the selected capture's file name (window only)
  std::string details;   // its details, or the counts
  bool lecture = false;  // a read is running
  bool operator==(const LigneDEtatBibliotheque&) const = default;
};
LigneDEtatBibliotheque ligne_d_etat(const Gestionnaire& gestionnaire, const Textes& t);
void ligne_d_etat_bibliotheque(Gestionnaire& gestionnaire, boite::Ui& ui);

}  // namespace kestrani
