// Showing a folder or a file in the desktop's file manager: org.freedesktop.FileManager1 on the
// session bus, else xdg-open on the folder. Programs get their arguments as an array, never
// through a shell; the file manager is never waited for beyond its answer on the bus.
#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace kestrani::plateforme {

// Opens the folder. Fails with "xdg-open: " and the reason when neither way works.
tl::expected<void, std::string> ouvrir_dossier(const std::filesystem::path& dossier);

// Opens the file's folder with the file selected (xdg-open can only open the folder).
tl::expected<void, std::string> montrer_dans_explorateur(const std::filesystem::path& fichier);

}  // namespace kestrani::plateforme
