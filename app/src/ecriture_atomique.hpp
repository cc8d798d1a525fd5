// The one routine through which the program writes a file of its own (library images and
// documents, editor saves and exports, the configuration), with the sentence its windows show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "plateforme/fichiers.hpp"

namespace kestrani {

// The contents go to a temporary file beside the target, reach the disk, then take the target's
// place in one rename: a reader sees the old file or the new one, never a part. Creates no
// folder. Failures: "<path>: unreadable file name" when the path has no usable file name, else
// "<path>: <system error>"; the target is then as it was.
tl::expected<void, std::string> ecrire_fichier_atomique(const std::filesystem::path& cible,
                                                        std::span<const std::uint8_t> contenu);
// A text written as its UTF-8 bytes.
tl::expected<void, std::string> ecrire_fichier_atomique(const std::filesystem::path& cible,
                                                        std::string_view contenu);

// The sentence of a failed write to `cible`.
std::string phrase_d_echec_d_ecriture(const std::filesystem::path& cible,
                                      const plateforme::EchecDEcriture& echec);

}  // namespace kestrani
