// What a closed library view leaves for the next one: its last read and the thumbnails of the
// first captures of its list. A view opened on the same library starts from it at once, with
// every capture that is no longer on disk left out, every changed one stamped anew and its old
// thumbnail dropped; its own read then confirms or corrects the list.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "bibliotheque/apercus.hpp"
#include "bibliotheque/lecture.hpp"

namespace kestrani {

// One per program, shared by the library window and the editor's drawer. Holds what the last
// view dropped until a new view takes it: one read and at most TEXTURES_GARDEES thumbnails.
struct SouvenirBibliotheque {
  using ApercusGardes = std::unordered_map<std::filesystem::path, EntreeApercu, CheminHache>;
  struct Contenu {
    std::filesystem::path racine;
    LectureBibliotheque lecture;
    ApercusGardes apercus;  // by visible image, each with the stamp it was made from
  };
  std::mutex verrou;
  std::optional<Contenu> contenu;
};

// Keeps a dropped view's read and the thumbnails (or their errors) of the first visible captures
// of that read, at most TEXTURES_GARDEES of them with a texture, in place of what was kept before.
void deposer_souvenir(SouvenirBibliotheque& souvenir, const std::filesystem::path& racine,
                      LectureBibliotheque lecture, Apercus& apercus);

// What is kept of that library, taken out of the memory and checked against the disk: a visible
// capture whose image is gone leaves the list, one whose image changed takes its new stamp, and a
// thumbnail is kept only when made from the stamp its capture now has. Nothing for another library.
std::optional<SouvenirBibliotheque::Contenu> reprendre_souvenir(SouvenirBibliotheque& souvenir,
                                                                const std::filesystem::path& racine);

}  // namespace kestrani
