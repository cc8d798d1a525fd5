// Reading files that may come from anywhere, never more than what they may hold: a PNG file's
// signature and header first, then the rest as it comes, decoded as it arrives
// (coeur::decoder_png_au_fil), never more than the image it declares can take; a document's
// original the same way, and never larger than a PNG of the document's image; a document's text
// when its size is that of a document. What fails is refused at once. Each is read
// by its path, or as the file of a folder held (plateforme::FichierALire), there whatever is put in
// the folder's place, a link at its name refused unless it is to be followed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "document.hpp"
#include "erreur.hpp"
#include "image.hpp"
#include "plateforme/fichiers.hpp"

namespace kestrani {

// Why a file was not read: the system's reason, or the core's refusal of what it saw first.
using RefusDeLecture = std::variant<std::error_code, coeur::Erreur>;

// A PNG file's bytes, as read, and the image they decode to.
struct PngLu {
  std::vector<std::uint8_t> octets;
  coeur::ImageDecodee decodee;
};

// A regular file's bytes and image, once its first bytes show a PNG that the decoder would take,
// decoded as they are read: refused as soon as the bytes read show what the decoder refuses, a
// damaged chunk or damaged image data, and never holding more than the bytes read and the rows
// they decode to (a folder, a FIFO or a device is refused as lire_fichier_ordinaire refuses it).
tl::expected<PngLu, RefusDeLecture> lire_fichier_png(const std::filesystem::path& chemin);
tl::expected<PngLu, RefusDeLecture> lire_fichier_png(const plateforme::DossierTenu& dossier, const std::string& nom,
                                                     bool suivre_un_lien = false);

// The original a document records, read as lire_fichier_png reads a PNG file and, besides, never
// larger than a PNG of the document's image can be (coeur::taille_max_de_l_original refuses a
// larger file before a byte of it is read): the smaller bound holds. Its fingerprint is left to
// the caller (coeur::verifier_origine).
tl::expected<PngLu, RefusDeLecture> lire_original(const std::filesystem::path& chemin, const coeur::Origine& origine);
tl::expected<PngLu, RefusDeLecture> lire_original(const plateforme::DossierTenu& dossier, const std::string& nom,
                                                  const coeur::Origine& origine, bool suivre_un_lien = false);

// A regular file's text, when it is not larger than a document can be.
tl::expected<std::string, RefusDeLecture> lire_texte_de_document(const std::filesystem::path& chemin);
tl::expected<std::string, RefusDeLecture> lire_texte_de_document(const plateforme::DossierTenu& dossier,
                                                                 const std::string& nom, bool suivre_un_lien = false);

// The refusal as a message quotes it: the system's text, or the core's French one.
std::string texte_affichable(const RefusDeLecture& refus);

}  // namespace kestrani
