// Reading a PNG file from disk: its signature and header first, then the rest, never more than
// the image it declares can take. What is no PNG, or too large for its image, is refused at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "erreur.hpp"

namespace kestrani {

// Why a PNG file was not read: the system's reason, or the core's refusal of its header.
using RefusDeLecture = std::variant<std::error_code, coeur::Erreur>;

// A regular file's bytes, once its first bytes show a PNG that the decoder would take (a folder,
// a FIFO or a device is refused as lire_fichier_ordinaire refuses it).
tl::expected<std::vector<std::uint8_t>, RefusDeLecture> lire_fichier_png(const std::filesystem::path& chemin);

// The refusal as a message quotes it: the system's text, or the core's French one.
std::string texte_affichable(const RefusDeLecture& refus);

}  // namespace kestrani
