// Typing a text annotation, new or existing, and committing it with the document's checks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "document.hpp"
#include "editeur/modele.hpp"

namespace kestrani {

// A click of the Text tool: edits the text annotation on top under the point, or starts a new
// text there in the style's size and colour. Any text in progress is discarded.
void clic_outil_texte(Modele& modele, float x, float y, const StyleOutil& style, float tolerance);
// Starts editing the text annotation at that index; nothing when it is no text annotation.
void editer_texte(Modele& modele, std::size_t index);
// Drops the text in progress without committing it.
void abandonner_texte(Modele& modele);

// The text being edited, when its target still is a text annotation of the document.
std::optional<std::size_t> texte_edite(const Modele& modele);

// The annotation the text in progress stands for: line ends made line feeds, tabs spaces, bold
// with the contrasting outline, kept within reach (garder_a_portee) as it grows or shrinks; none
// when it is blank (only white space) or nothing is typed.
std::optional<coeur::Annotation> normaliser_texte(const Modele& modele);

// The bytes the text in progress may hold: what the document's other texts leave of those that a
// document's texts hold together.
std::size_t octets_permis_au_texte(const Modele& modele);

// Committing the text in progress would change the document: a new text that is not blank, or an
// edit that differs from the text it edits (a blank one deletes it).
bool texte_a_valider(const Modele& modele);

// Commits the text in progress: true when the document changed. A blank edit deletes the text it
// edited. A text the document's checks refuse stays in progress and the failure says why.
tl::expected<bool, std::string> valider_texte(Modele& modele);

// The detail of a document check's message about one annotation ("… annotation n° 3 (texte) :
// detail"); any other message whole.
std::string message_annotation_fautive(std::string_view message);

}  // namespace kestrani
