// The editor's toolbar and style bar described as data each frame from the editor's state, and
// what their clicks on tools, styles and frame controls do. The shared bar components draw them
// (composants/barres.hpp); the editor's commands (open, save, export, copy, undo) are carried
// out by the window, which knows the files and the clipboard.
#pragma once

#include <optional>
#include <string>

#include "composants/barres.hpp"
#include "editeur/cadres.hpp"
#include "editeur/modele.hpp"
#include "textes/textes.hpp"

namespace kestrani {

// What the bars show, read from the editor's state.
struct VueDesBarres {
  const Modele* modele = nullptr;  // the open capture's, none without one
  Outil outil = Outil::Fleche;
  StyleOutil style;
  ReglagesCadre reglages_cadre;  // the frame controls last chosen
  bool tiroir_ouvert = true;
};

// What the style bar applies to: the tool's rows, or the selection's.
enum class CategorieDeStyle : std::uint8_t { Traits, Texte, Masque, Etape, Selection, Cadre };
CategorieDeStyle categorie_de_l_outil(Outil outil);
// Only texts, only masks or only steps give their own rows; any other selection (lines,
// arrows, shapes, strokes, or a mix) the strokes'. Indices past the document count for nothing;
// none when nothing is selected.
std::optional<CategorieDeStyle> categorie_de_la_selection(const Modele& modele);
// The selected indices that name an annotation.
std::size_t nombre_choisi(const Modele& modele);

// The frame controls as shown: the open document's frame read at the style's scale over the
// record, else the record itself.
ReglagesCadre reglages_affiches(const VueDesBarres& vue);

// The top bar: drawer; open and save; undo and redo | the eleven tools | export, then Copy.
BarreHaute barre_d_outils(const VueDesBarres& vue, const Textes& t);
// The style bar: a title and the rows of the category (frame rows for the Frame tool with nothing
// selected), the delete button at the end while something is selected.
BarreSecondaire barre_de_style(const VueDesBarres& vue, const Textes& t);

// The state the style and tool clicks change.
struct EtatDuStyle {
  Modele* modele = nullptr;  // the open capture's, none without one
  Outil& outil;
  StyleOutil& style;
  ReglagesCadre& reglages_cadre;
};

// A click on a style or frame row ("supprimer", "zone", "couleur", "motif", "forme-etape",
// "taille", "numero", "style", "couleur-du-cadre", "taille-du-cadre", "bascules-du-cadre",
// "cotes"); an index outside its list and any other action are ignored. True when it was one of
// these rows. A colour or a size chosen while a text is being typed goes to that text as well.
bool appliquer_clic_de_style(EtatDuStyle etat, const ActionDeBarre& action);

// Makes the tool current: with a capture open the gesture in progress is dropped, the selection
// cleared unless the tool is Select, and unless the tool is Text the text being typed is committed.
// A text that cannot be committed is dropped: its reason is returned, for "Text discarded: {}".
std::optional<std::string> choisir_outil(EtatDuStyle etat, Outil outil);

}  // namespace kestrani
