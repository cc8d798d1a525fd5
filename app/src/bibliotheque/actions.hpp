// What a library view's gestures do (its bar, its keys, a card's clicks and menu): select, copy
// to the clipboard, drag out, open in the editor, show in the file manager, move to the bin,
// restore the missing visible images, throw away the originals left without one, open the
// library window. Copy and drag work on the selection's annotated image, kept until the capture
// or the settings change. Results go to the view's message; what changes the library reads it
// again.
#pragma once

#include <filesystem>
#include <variant>

#include "bibliotheque/gestionnaire.hpp"

namespace kestrani {

namespace action {
struct Selectionner {
  std::filesystem::path chemin;  // the capture's visible image
  bool operator==(const Selectionner&) const = default;
};
struct Copier { bool operator==(const Copier&) const = default; };
struct Glisser { bool operator==(const Glisser&) const = default; };
struct Annoter { bool operator==(const Annoter&) const = default; };
struct Montrer { bool operator==(const Montrer&) const = default; };
struct MettreALaCorbeille { bool operator==(const MettreALaCorbeille&) const = default; };
struct RestaurerLesImages { bool operator==(const RestaurerLesImages&) const = default; };
struct MettreLesOriginauxALaCorbeille { bool operator==(const MettreLesOriginauxALaCorbeille&) const = default; };
struct OuvrirLaFenetre { bool operator==(const OuvrirLaFenetre&) const = default; };
}  // namespace action

using ActionBibliotheque =
    std::variant<action::Selectionner, action::Copier, action::Glisser, action::Annoter, action::Montrer,
                 action::MettreALaCorbeille, action::RestaurerLesImages, action::MettreLesOriginauxALaCorbeille,
                 action::OuvrirLaFenetre>;

// Carries out one action on the view; the outcome is in its fields (message, selection,
// requests, a new read). The bin actions do nothing in the editor's drawer.
void appliquer_action(Gestionnaire& gestionnaire, ActionBibliotheque action);

// The selection's annotated image, made again only when the selection, its visible image's stamp
// or the settings' revision changed. None without a selection in the last read, or when it
// cannot be made (the message then says why). A visible image found changed on disk starts a read.
const ImageOuverte* preparer_image_ouverte(Gestionnaire& gestionnaire);

}  // namespace kestrani
