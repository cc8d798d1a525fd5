// The one routine through which the program writes a file of its own (library images and
// documents, editor saves and exports, the configuration), with the sentence its windows show, and
// the folders it writes in held first, those below the library root reached without any link (with
// the sentences of a place there not reached, or of a file there not read).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "plateforme/fichiers.hpp"
#include "plateforme/sous_la_racine.hpp"

namespace kestrani {

// The contents go to a temporary file beside the target, reach the disk, then take the target's
// place in one rename: a reader sees the old file or the new one, never a part. Creates no
// folder. Failures: "<path>: unreadable file name" when the path has no usable file name, else
// "<path>: <system error>"; the target is then as it was. The new file has the given
// `permissions`, else those the umask leaves.
tl::expected<void, std::string> ecrire_fichier_atomique(const std::filesystem::path& cible,
                                                        std::span<const std::uint8_t> contenu,
                                                        std::optional<mode_t> permissions = std::nullopt);
// A text written as its UTF-8 bytes.
tl::expected<void, std::string> ecrire_fichier_atomique(const std::filesystem::path& cible,
                                                        std::string_view contenu,
                                                        std::optional<mode_t> permissions = std::nullopt);

// The same for the file `nom` of a folder held; the sentences name the folder's path and `nom`.
tl::expected<void, std::string> ecrire_fichier_atomique(const plateforme::DossierTenu& dossier, const std::string& nom,
                                                        std::span<const std::uint8_t> contenu);
tl::expected<void, std::string> ecrire_fichier_atomique(const plateforme::DossierTenu& dossier, const std::string& nom,
                                                        std::string_view contenu);

// The folder of `fichier`, whose last `profondeur` names lie below the library root (0: a folder
// anywhere, links followed), held as plateforme::tenir_sous_la_racine holds it, made with `creer`.
// Failures: "<link>: a link, and the library doesn't follow links inside it", "<path>: <system
// error>", and for a missing folder "<fichier>: No such file or directory", as a write there says.
tl::expected<plateforme::DossierTenu, std::string> tenir_le_dossier_de(const std::filesystem::path& fichier,
                                                                       std::size_t profondeur, bool creer);

// The sentence of a place not reached: "<link>: <lien>" for a link, else "<path>: <system error>".
// `lien` says who does not follow links (without it, the library).
std::string phrase_du_refus(const plateforme::Refus& refus);
std::string phrase_du_refus(const plateforme::Refus& refus, std::string_view lien);
// The sentence of a file not read from its folder held, where a link at its name is not followed:
// a link as phrase_du_refus says it, else "<path>: <system error>".
std::string phrase_de_lecture_refusee(const std::filesystem::path& fichier, const std::error_code& erreur);
std::string phrase_de_lecture_refusee(const std::filesystem::path& fichier, const std::error_code& erreur,
                                      std::string_view lien);

// The sentence of a failed write to `cible`.
std::string phrase_d_echec_d_ecriture(const std::filesystem::path& cible,
                                      const plateforme::EchecDEcriture& echec);

}  // namespace kestrani
