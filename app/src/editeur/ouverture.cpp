// Opening captures in the editor.
#include "editeur/ouverture.hpp"

#include <ctime>

#include <fmt/format.h>

#include "bibliotheque/visible.hpp"
#include "ecriture_atomique.hpp"
#include "editeur/etat.hpp"
#include "langue.hpp"
#include "lecture_bornee.hpp"
#include "plateforme/fichiers.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace fs = std::filesystem;

namespace {

// The part of a "/"-separated path after its last "/".
std::string_view dernier_morceau(std::string_view fichier) {
  const std::size_t barre = fichier.rfind('/');
  return barre == std::string_view::npos ? fichier : fichier.substr(barre + 1);
}

std::vector<std::string> textes_des_avertissements(const std::vector<coeur::Avertissement>& avertissements) {
  std::vector<std::string> textes;
  for (coeur::Avertissement a : avertissements) textes.push_back(coeur::afficher_avertissement(a));
  return textes;
}

// A document beside a plain image, or why it does not read.
tl::expected<coeur::Document, std::string> lire_document_voisin(const fs::path& chemin) {
  auto texte = lire_texte_de_document(chemin);
  if (!texte) return tl::unexpected(texte_affichable(texte.error()));
  if (!plateforme::utf8_valide(*texte))
    return tl::unexpected(texte_affichable(std::make_error_code(std::errc::illegal_byte_sequence)));
  auto document = coeur::lire_document(*texte);
  if (!document) return tl::unexpected(coeur::afficher_erreur(document.error()));
  return std::move(*document);
}

// What the names a plain image's document may bear hold: "{stem}.json", then "{stem}-2.json",
// "{stem}-3.json"… up to the first name nothing bears (a dangling link counts as taken, so that
// no link is ever written through).
struct DocumentsVoisins {
  std::optional<fs::path> le_sien;          // the first made for exactly these image bytes
  fs::path place_libre;                     // where a new document goes otherwise
  std::vector<std::string> illisibles;      // "name: why" of each one that does not read
};

DocumentsVoisins documents_voisins(const fs::path& dossier, const std::string& tronc, std::string_view nom,
                                   std::string_view empreinte) {
  DocumentsVoisins voisins;
  for (std::uint64_t n = 1;; ++n) {
    const std::string fichier = n == 1 ? tronc + ".json" : fmt::format("{}-{}.json", tronc, n);
    const fs::path candidat = dossier / fichier;
    if (!plateforme::metadonnees_du_lien(candidat)) {
      voisins.place_libre = candidat;
      return voisins;
    }
    auto document = lire_document_voisin(candidat);
    if (!document) {
      voisins.illisibles.push_back(textes().libelle_et_valeur(texte_affichable(fichier), document.error()));
    } else if (document->origine.fichier == nom && document->origine.sha256 == empreinte) {
      voisins.le_sien = candidat;
      return voisins;
    }
  }
}

// A new document for these PNG bytes and the image they decoded to, whose fingerprint the caller
// has taken, with their original: the document takes the decoded size. Fails as validation does.
coeur::Resultat<CaptureOuverte> nouvelle_capture(std::string nom, const std::string& empreinte, PngLu png) {
  std::shared_ptr<const coeur::OriginalCharge> original =
      original_partage_d_empreinte(empreinte, std::move(png.decodee));
  auto document = coeur::document_vierge({std::move(nom), empreinte, original->image.largeur, original->image.hauteur});
  if (!document) return tl::unexpected(std::move(document.error()));
  CaptureOuverte capture;
  capture.document = std::move(*document);
  capture.avertissements = textes_des_avertissements(original->avertissements);
  capture.octets_original = std::move(png.octets);
  capture.original = std::move(original);
  return capture;
}

// A new document on the original the library keeps at `chemin`, read from its folder held (a
// link at its name is not followed); none when it does not read or decode.
std::optional<CaptureOuverte> capture_sur_l_original(const fs::path& chemin) {
  auto dossier = tenir_le_dossier_de(chemin, 2, false);
  if (!dossier) return std::nullopt;
  auto png = lire_fichier_png(*dossier, chemin.filename().native());
  if (!png) return std::nullopt;
  const std::string empreinte = coeur::empreinte_sha256(png->octets);
  auto capture = nouvelle_capture(chemin.filename().string(), empreinte, std::move(*png));
  if (!capture) return std::nullopt;
  return std::move(*capture);
}

}  // namespace

tl::expected<CaptureOuverte, std::string> charger_original(const fs::path& chemin_document) {
  // The document and its original are read from the document's folder held, as a save holds it: a
  // library document's reached from the library root without following any link below it, and
  // neither file's own name followed when it is a link (said to be one). Any other document's
  // folder is wherever the user placed it, links followed.
  std::optional<fs::path> image_visible = image_d_un_document(chemin_document);
  const bool bibliotheque = image_visible.has_value();
  auto dossier = tenir_le_dossier_de(chemin_document, bibliotheque ? 2 : 0, false);
  if (!dossier) return tl::unexpected(std::move(dossier.error()));
  const auto illisible = [&](const fs::path& chemin, const std::error_code& erreur) {
    return bibliotheque ? phrase_de_lecture_refusee(chemin, erreur) : texte_chemin_et_erreur(chemin, erreur);
  };
  // Only a regular file is read: a path from the user may name a FIFO or /dev/zero, whose
  // reading would never end.
  auto texte = lire_texte_de_document(*dossier, chemin_document.filename().native(), !bibliotheque);
  if (!texte) {
    if (const auto* erreur = std::get_if<std::error_code>(&texte.error()))
      return tl::unexpected(illisible(chemin_document, *erreur));
    return tl::unexpected(formater_libelle_valeur(chemin_document, texte_affichable(texte.error())));
  }
  if (!plateforme::utf8_valide(*texte))
    return tl::unexpected(
        texte_chemin_et_erreur(chemin_document, std::make_error_code(std::errc::illegal_byte_sequence)));
  auto document = coeur::lire_document(*texte);
  if (!document) return tl::unexpected(formater_libelle_valeur(chemin_document, document.error()));
  // A library document's original lies beside it under its own stem; one named anywhere else is
  // never read (nor written back by a save). Any other document's may lie in a folder below or
  // above it.
  if (bibliotheque)
    if (auto place = original_a_sa_place(chemin_document, document->origine.fichier); !place)
      return tl::unexpected(std::move(place.error()));

  const fs::path chemin = chemin_de_l_original(chemin_document, document->origine.fichier);
  auto png = lire_fichier_png(*dossier, document->origine.fichier, !bibliotheque);
  if (!png) {
    // Refused as it was read, the original fails as one that does not decode.
    if (const auto* erreur = std::get_if<coeur::Erreur>(&png.error())) return tl::unexpected(coeur::afficher_erreur(*erreur));
    return tl::unexpected(
        textes().image_annotee_illisible(illisible(chemin, std::get<std::error_code>(png.error()))));
  }
  auto original = original_partage(document->origine, png->octets, std::move(png->decodee));
  if (!original) return tl::unexpected(coeur::afficher_erreur(original.error()));

  CaptureOuverte capture;
  capture.avertissements = textes_des_avertissements((*original)->avertissements);
  capture.document = std::move(*document);
  capture.octets_original = std::move(png->octets);
  capture.emplacement = chemin_document;
  capture.image_visible = std::move(image_visible);
  capture.original = std::move(*original);
  capture.empreinte_du_document = empreinte_du_texte(*texte);
  return capture;
}

tl::expected<CaptureOuverte, std::string> charger_capture(const fs::path& chemin) {
  const std::string extension = chemin.extension().string();
  if (extension.size() == 5 && plateforme::utf8_valide(extension)) {
    std::string minuscules = extension;
    for (char& c : minuscules)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (minuscules == ".json") return charger_original(chemin);
  }
  if (std::optional<fs::path> document = document_d_une_image(chemin)) return charger_original(*document);

  // A plain image file, or one the library lists without a document of its own.
  auto png = lire_fichier_png(chemin);
  if (!png) return tl::unexpected(formater_libelle_valeur(chemin, texte_affichable(png.error())));
  const std::optional<std::string> nom = nom_de_fichier(chemin);
  if (!nom) return tl::unexpected(textes().nom_de_fichier_illisible(texte_affichable(chemin)));
  const std::string empreinte = coeur::empreinte_sha256(png->octets);

  // The library's is one of its captures all the same, wherever it came from (an export to its
  // month folder, a file put there, a capture whose document went): its first save writes a
  // document where the library keeps them, the image becoming their picture. Its original is the
  // one the library keeps beside that place, when one is there that reads (the annotations went
  // with the document); else the image's own bytes, untouched, which that save writes there.
  if (std::optional<PlaceDuDocument> place = place_du_document(chemin)) {
    std::optional<CaptureOuverte> capture;
    if (place->original) capture = capture_sur_l_original(*place->original);
    if (!capture) {
      auto sur_l_image = nouvelle_capture(fs::path(place->document).replace_extension(".png").filename().string(),
                                          empreinte, std::move(*png));
      if (!sur_l_image) return tl::unexpected(formater_libelle_valeur(chemin, sur_l_image.error()));
      capture = std::move(*sur_l_image);
      capture->original_a_ecrire = true;
    }
    capture->emplacement = std::move(place->document);
    capture->image_visible = chemin;
    return std::move(*capture);
  }

  const fs::path dossier = chemin.parent_path();
  const std::string tronc = chemin.stem().string();
  DocumentsVoisins voisins = documents_voisins(dossier, tronc, *nom, empreinte);
  if (voisins.le_sien) return charger_original(*voisins.le_sien);

  auto capture = nouvelle_capture(*nom, empreinte, std::move(*png));
  if (!capture) return tl::unexpected(formater_libelle_valeur(chemin, capture.error()));
  capture->emplacement = std::move(voisins.place_libre);
  capture->documents_illisibles = std::move(voisins.illisibles);
  return std::move(*capture);
}

tl::expected<CaptureOuverte, std::string> preparer_image_collee(const coeur::ImageRvba& image,
                                                                std::string_view date) {
  auto png = coeur::encoder_png(image);
  if (!png) return tl::unexpected(coeur::afficher_erreur(png.error()));
  const std::string empreinte = coeur::empreinte_sha256(*png);
  // The encoding loses nothing: its bytes decode to the image itself.
  auto capture =
      nouvelle_capture(fmt::format("capture-{}.png", date), empreinte, PngLu{std::move(*png), {image, {}}});
  if (!capture) return tl::unexpected(coeur::afficher_erreur(capture.error()));
  capture->original_a_ecrire = true;
  return std::move(*capture);
}

std::string date_de_collage(std::chrono::system_clock::time_point instant) {
  const auto secondes = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  const std::time_t t = static_cast<std::time_t>(secondes < 0 ? 0 : secondes);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", static_cast<long long>(utc.tm_year) + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::string empreinte_du_texte(std::string_view texte) {
  return coeur::empreinte_sha256(std::span(reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()));
}

std::optional<std::string> nom_de_fichier(const fs::path& chemin) {
  if (!chemin.has_filename()) return std::nullopt;
  std::string nom = chemin.filename().string();
  if (!plateforme::utf8_valide(nom)) return std::nullopt;
  return nom;
}

std::string nom_affiche(const CaptureOuverte& capture) {
  if (capture.image_visible)
    if (std::optional<std::string> nom = nom_de_fichier(*capture.image_visible)) return *nom;
  return std::string(dernier_morceau(capture.document.origine.fichier));
}

std::string message_d_ouverture(const CaptureOuverte& capture) {
  const Textes& t = textes();
  std::string message = t.ouvert(nom_affiche(capture));
  if (!capture.documents_illisibles.empty()) {
    message += " — ";
    message += joindre_en_liste(capture.documents_illisibles, t);
  }
  if (!capture.avertissements.empty()) {
    message += " — ";
    message += joindre_en_liste(capture.avertissements, t);
  }
  if (!capture.document.annotations.empty()) {
    message += " — ";
    message += t.annotations_reprises(capture.document.annotations.size());
  }
  return message;
}

void ouvrir_source(EtatEditeur& etat, SourceOuverture source) {
  std::optional<fs::path> chemin;
  tl::expected<CaptureOuverte, std::string> capture;
  if (auto* c = std::get_if<SourceOuverture::Chemin>(&source.genre)) {
    chemin = c->chemin;
    capture = charger_capture(c->chemin);
  } else {
    const coeur::ImageRvba& image = std::get<SourceOuverture::Image>(source.genre).image;
    capture = preparer_image_collee(image, date_de_collage(std::chrono::system_clock::now()));
  }
  if (!capture) {
    annoncer_echec(etat, textes().ouverture_impossible(capture.error()));
    return;
  }
  // A library image that an interrupted save left behind its document is drawn again; should that
  // fail, the next save draws it.
  if (capture->image_visible && capture->emplacement && etat.magasin_configuration)
    (void)rafraichir_image_perimee({*capture->image_visible, *capture->emplacement},
                                   filigrane_du_magasin(etat.magasin_configuration, MomentDuFiligrane::enregistrement));
  std::string message = message_d_ouverture(*capture);
  installer_capture(etat, std::move(*capture), std::move(chemin));
  informer(etat, std::move(message));
}

}  // namespace kestrani
