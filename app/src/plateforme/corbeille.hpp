// The desktop's bin, after the freedesktop.org Trash layout: a trashed file moves into
// "<trash>/files/<name>" and "<trash>/info/<name>.trashinfo" records where it was and when.
#pragma once

#include <filesystem>
#include <string>

#include "plateforme/fichiers.hpp"
#include "plateforme/sous_la_racine.hpp"

namespace kestrani::plateforme {

// Where a trashed file went, with the bin's two folders it went into, held.
struct DansLaCorbeille {
  std::filesystem::path fichier;  // <trash>/files/<name>
  std::filesystem::path info;     // <trash>/info/<name>.trashinfo
  DossierTenu fichiers;           // <trash>/files
  DossierTenu infos;              // <trash>/info
};

// Moves the file, folder or link (a link itself, never what it points to) to the bin in one
// rename: the user's own bin ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) when the file lies
// on its mount, else the bin at the top of the file's own mount, where that mount is mounted (for
// a bind mount, the folder it is bound to, never the top of the file system it shows):
// "$top/.Trash/$uid" when "$top/.Trash" is a real folder with the sticky bit and "$uid" the user's
// alone, else "$top/.Trash-$uid", refused unless it is the user's alone. Nothing is made outside
// that mount or the user's own bin. The folders it makes are the user's alone (0700), the data
// folder's missing ancestors included. Nothing is ever copied or deleted: without a bin on the
// file's mount the move fails (EXDEV) and the file stays where it is.
// The bin's folders are reached as the library's are (sous_la_racine.hpp): the folder the user's
// bin lies in may be a link, nothing below it is ever followed, and the info file and the file go
// into the very folders reached. A failure names what it is about: the file, or the bin's folder
// (a link there, named, is refused as such).
tl::expected<DansLaCorbeille, Refus> deplacer_vers_la_corbeille(const std::filesystem::path& chemin);
// The same for the entry `nom` of a folder held: it is moved from that very folder, whatever
// stands at the folder's path by then.
tl::expected<DansLaCorbeille, Refus> deplacer_vers_la_corbeille(const DossierTenu& dossier, const std::string& nom);

// Puts a file the bin took back at the name `nom` of the folder held it left, from the very folders
// of the bin it went into, without replacing anything: then its info file is removed. A failure
// names the file at its place (something else bearing its name there: "File exists"); the file
// then stays in the bin with its info file.
tl::expected<void, Refus> remettre_de_la_corbeille(const DansLaCorbeille& jete, const DossierTenu& dossier,
                                                   const std::string& nom);

// Removes, from the bins a move of the entry `nom` of the folder held may use, the info files that
// describe it and whose file never came: what a move cut between its two steps leaves (the info
// file is made first). Nothing is made; a bin that is not there holds none, and an info file whose
// file stands in the bin, or that cannot be read, stays. The caller holds the lock that every move
// of the entry takes: the temporaries of its info file that a move cut while writing it left there
// go too, whatever their age, once no one holds them (retirer_provisoire_abandonne), no other's.
void retirer_les_infos_sans_fichier(const DossierTenu& dossier, const std::string& nom);

// The "Path=" value of a trash info file: every byte but unreserved URI characters and "/"
// written as %XX.
std::string encoder_pour_corbeille(std::string_view chemin);

}  // namespace kestrani::plateforme
