// The desktop's file chooser for opening and saving: the XDG desktop portal's FileChooser when the
// session bus offers it, else zenity, else kdialog found on PATH. Each shows a title, one named
// filter, a start folder and (to save) a default name, and blocks the calling thread until the
// user answers. When the desktop offers none of them, the caller shows a chooser of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace kestrani::plateforme {

enum class GenreDeDialogue : std::uint8_t { Ouvrir, Enregistrer };

struct DemandeDeFichier {
  GenreDeDialogue genre = GenreDeDialogue::Ouvrir;
  std::string titre;
  std::string nom_du_filtre;
  std::vector<std::string> extensions;           // without the dot: "png"
  std::optional<std::filesystem::path> dossier;  // where the chooser starts
  std::optional<std::string> nom;                // the name proposed when saving
  std::uint64_t fenetre_parente = 0;             // the X11 window the chooser belongs to, 0 for none
};

// The chosen path, none when the user cancelled, or a short description of why the chooser failed.
using ChoixDeFichier = tl::expected<std::optional<std::filesystem::path>, std::string>;

// The choosers run as programs.
enum class Selecteur : std::uint8_t { Zenity, Kdialog };

// Shows the desktop's chooser and waits for the answer; none when the desktop offers no chooser.
std::optional<ChoixDeFichier> choisir_fichier(const DemandeDeFichier& demande);

// The pieces, for tests.
ChoixDeFichier choisir_par_le_portail(const DemandeDeFichier& demande);
ChoixDeFichier choisir_par_programme(Selecteur selecteur, const std::filesystem::path& programme,
                                     const DemandeDeFichier& demande);
// The arguments given to zenity or kdialog for the request.
std::vector<std::string> arguments_du_selecteur(Selecteur selecteur, const DemandeDeFichier& demande);

}  // namespace kestrani::plateforme
