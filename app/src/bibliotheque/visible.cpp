// Visible images, restoring them, the shared decoded originals, library paths and the bin.
#include "bibliotheque/visible.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "bibliotheque/reprise.hpp"
#include "ecriture_atomique.hpp"
#include "langue.hpp"
#include "lecture_bornee.hpp"
#include "plateforme/corbeille.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/fils.hpp"
#include "plateforme/parallele.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

namespace fs = std::filesystem;

template <class T>
using Resultat = tl::expected<T, std::string>;

std::string phrase(const coeur::Erreur& erreur) { return coeur::afficher_erreur(erreur); }

bool existe(const fs::path& chemin) { return plateforme::metadonnees(chemin).has_value(); }

using plateforme::Presence;

// What stands at one of a capture's names (`profondeur` folders below the library root: 1 for the
// visible image, 2 under ".originaux"), taken for one of its files only when it is a regular file
// or a link: anything else there (a user's folder, a FIFO) is none of the capture's, and is left
// alone as if nothing stood there.
plateforme::Place place_d_un_fichier(const fs::path& fichier, std::size_t profondeur) {
  plateforme::Place place = plateforme::examiner_sous_la_racine(fichier, profondeur);
  if (place.presence == Presence::EnPlace && place.genre != plateforme::Genre::Fichier &&
      place.genre != plateforme::Genre::Lien)
    place.presence = Presence::Absente;
  return place;
}

// The same as the library's listing sees it: a link there or on the way is refused, as the listing
// follows none.
plateforme::Place place_dans_la_bibliotheque(const fs::path& fichier, std::size_t profondeur) {
  plateforme::Place place = place_d_un_fichier(fichier, profondeur);
  if (place.presence == Presence::EnPlace && place.genre == plateforme::Genre::Lien) {
    place.presence = Presence::Refusee;
    place.refus = plateforme::Refus{fichier, {}};
  }
  return place;
}

// A file not read: "path: the system's reason" (a link at its name said to be one), or the core's
// refusal of what it saw first, alone as the core's other failures are.
std::string phrase(const fs::path& chemin, const RefusDeLecture& refus) {
  if (const auto* erreur = std::get_if<coeur::Erreur>(&refus)) return phrase(*erreur);
  return phrase_de_lecture_refusee(chemin, std::get<std::error_code>(refus));
}

template <class T>
Resultat<T> lu(const fs::path& chemin, tl::expected<T, RefusDeLecture> lecture) {
  if (!lecture) return tl::unexpected(phrase(chemin, lecture.error()));
  return std::move(*lecture);
}

// Whether the bytes are a PNG as the encoder writes it: 8-bit RGBA without interlacing, and no
// chunk but IHDR, IDAT and IEND. Such a file can stand for an image that decodes to its pixels.
bool png_nu(std::span<const std::uint8_t> o) {
  static constexpr std::uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (o.size() < 8 + 25 || std::memcmp(o.data(), SIGNATURE, 8) != 0) return false;
  const auto mot = [&](std::size_t i) {
    return std::uint32_t{o[i]} << 24 | std::uint32_t{o[i + 1]} << 16 | std::uint32_t{o[i + 2]} << 8 | o[i + 3];
  };
  const auto type = [&](std::size_t i, const char* t) { return std::memcmp(o.data() + i + 4, t, 4) == 0; };
  if (mot(8) != 13 || !type(8, "IHDR") || o[24] != 8 || o[25] != 6 || o[28] != 0) return false;
  std::size_t i = 8 + 25;
  while (o.size() - i >= 12) {
    const std::size_t longueur = mot(i);
    if (type(i, "IEND")) return longueur == 0 && o.size() - i == 12;
    if (!type(i, "IDAT") || longueur > o.size() - i - 12) return false;
    i += 12 + longueur;
  }
  return false;
}

// A folder's own name when it is UTF-8; none otherwise.
std::optional<std::string> nom_utf8(const fs::path& chemin) {
  std::string nom = chemin.filename().native();
  if (nom.empty() || !plateforme::utf8_valide(nom)) return std::nullopt;
  return nom;
}

// A library file's root and capture name: root/month/stem.png, root/.originaux/month/stem.json.
struct NomDansLaBibliotheque {
  fs::path racine;
  coeur::NomDeCapture nom;
};
std::optional<NomDansLaBibliotheque> nom_d_une_image(const fs::path& image) {
  const fs::path mois = image.parent_path();
  const auto fichier = nom_utf8(image);
  const auto nom_du_mois = nom_utf8(mois);
  if (!fichier || !nom_du_mois) return std::nullopt;
  auto nom = coeur::lire_chemin_image(*nom_du_mois, *fichier);
  if (!nom) return std::nullopt;
  return NomDansLaBibliotheque{mois.parent_path(), std::move(*nom)};
}
std::optional<NomDansLaBibliotheque> nom_d_un_document(const fs::path& document) {
  const fs::path mois = document.parent_path();
  const fs::path originaux = mois.parent_path();
  const auto fichier = nom_utf8(document);
  const auto nom_du_mois = nom_utf8(mois);
  const auto nom_des_originaux = nom_utf8(originaux);
  if (!fichier || !nom_du_mois || !nom_des_originaux) return std::nullopt;
  auto nom = coeur::lire_chemin_document(*nom_des_originaux, *nom_du_mois, *fichier);
  if (!nom) return std::nullopt;
  return NomDansLaBibliotheque{originaux.parent_path(), std::move(*nom)};
}

}  // namespace

const coeur::ImageRvba& image_sans_filigrane(const ImageAnnotee& annotee, const SansDocument& source) {
  return source.image ? *source.image : annotee.image;
}

coeur::Resultat<std::shared_ptr<const coeur::OriginalCharge>> original_partage(const coeur::Origine& origine,
                                                                              std::span<const std::uint8_t> octets) {
  if (auto v = coeur::verifier_origine(origine, octets); !v) return tl::unexpected(std::move(v.error()));
  return original_partage_d_empreinte(origine.sha256, octets);
}

namespace {

// The original known by this fingerprint while someone holds it, else the one `fabriquer` makes.
template <class Fabrique>
coeur::Resultat<std::shared_ptr<const coeur::OriginalCharge>> partager(const std::string& empreinte,
                                                                       Fabrique&& fabriquer) {
  // Known by the SHA-256 of their bytes: the same fingerprint, the same pixels and warnings.
  // Never destroyed, so that no thread finds it gone at exit.
  struct Registre {
    std::mutex verrou;
    std::map<std::string, std::weak_ptr<const coeur::OriginalCharge>, std::less<>> originaux;
  };
  static Registre& registre = *new Registre;
  {
    std::lock_guard l(registre.verrou);
    std::erase_if(registre.originaux, [](const auto& e) { return e.second.expired(); });
    if (const auto e = registre.originaux.find(empreinte); e != registre.originaux.end())
      if (std::shared_ptr<const coeur::OriginalCharge> connu = e->second.lock()) return connu;
  }
  coeur::Resultat<coeur::OriginalCharge> charge = fabriquer();
  if (!charge) return tl::unexpected(std::move(charge.error()));
  auto nouveau = std::make_shared<const coeur::OriginalCharge>(std::move(*charge));
  std::lock_guard l(registre.verrou);
  std::weak_ptr<const coeur::OriginalCharge>& place = registre.originaux[empreinte];
  // Decoded meanwhile on another thread: that one is kept.
  if (std::shared_ptr<const coeur::OriginalCharge> deja = place.lock()) return deja;
  place = nouveau;
  return nouveau;
}

}  // namespace

coeur::Resultat<std::shared_ptr<const coeur::OriginalCharge>> original_partage_d_empreinte(
    const std::string& empreinte, std::span<const std::uint8_t> octets) {
  return partager(empreinte, [&] { return coeur::decoder_original(empreinte, octets); });
}

std::shared_ptr<const coeur::OriginalCharge> original_partage_d_empreinte(const std::string& empreinte,
                                                                          coeur::ImageDecodee decodee) {
  return *partager(empreinte, [&]() -> coeur::Resultat<coeur::OriginalCharge> {
    return coeur::OriginalCharge{empreinte, std::move(decodee.image), std::move(decodee.avertissements), {}};
  });
}

coeur::Resultat<std::shared_ptr<const coeur::OriginalCharge>> original_partage(const coeur::Origine& origine,
                                                                              std::span<const std::uint8_t> octets,
                                                                              coeur::ImageDecodee decodee) {
  if (auto v = coeur::verifier_origine(origine, octets); !v) return tl::unexpected(std::move(v.error()));
  return original_partage_d_empreinte(origine.sha256, std::move(decodee));
}

namespace {

// The capture's lock: that of its document's folder, which saves, redraws, restores and moves to
// the bin all take while they read or change its files. None when that folder is not there (no
// document nor original to draw from) or cannot be reached: what follows then says why.
std::unique_ptr<plateforme::VerrouDeDossier> verrouiller_la_capture(const fs::path& document) {
  auto originaux = plateforme::tenir_sous_la_racine(document.parent_path(), 2, false);
  if (!originaux || !*originaux) return nullptr;
  return std::make_unique<plateforme::VerrouDeDossier>(**originaux);
}

// Whether the capture is still whole in its document's folder held: its document and the original
// it names bear their names there. Something that takes no lock (another program's bin) may have
// moved them while its image was drawn.
Resultat<void> toujours_en_place(const plateforme::DossierTenu& originaux, const std::string& document,
                                 const std::string& original) {
  for (const std::string* nom : {&document, &original}) {
    const auto genre = originaux.genre_de(*nom);
    if (genre && *genre == plateforme::Genre::Fichier) continue;
    const std::error_code erreur = genre ? std::make_error_code(std::errc::no_such_file_or_directory) : genre.error();
    return tl::unexpected(texte_chemin_et_erreur(originaux.chemin() / *nom, erreur));
  }
  return {};
}

// rendre_image_visible, the caller holding the document's folder `originaux` and its lock: the
// document and its original are read there, the visible image compared and written in its month
// folder held, never by their paths, and put in place only while the capture is still whole. With
// `reecrire` the file is written even when its bytes stay the same, so that it is no longer older
// than its document.
Resultat<ImageAnnotee> rendre_sous_verrou(const plateforme::DossierTenu& originaux, const CheminsDeCapture& chemins,
                                          const ChoixDeFiligrane& filigrane, bool reecrire) {
  const std::string nom_du_document = chemins.document.filename().native();
  auto texte = lu(chemins.document, lire_texte_de_document(originaux, nom_du_document));
  if (!texte) return tl::unexpected(std::move(texte.error()));
  if (!plateforme::utf8_valide(*texte))
    return tl::unexpected(
        texte_chemin_et_erreur(chemins.document, std::make_error_code(std::errc::illegal_byte_sequence)));
  auto document = coeur::lire_document(*texte);
  if (!document) return tl::unexpected(phrase(document.error()));
  auto chemin_original = original_a_sa_place(chemins.document, document->origine.fichier);
  if (!chemin_original) return tl::unexpected(std::move(chemin_original.error()));

  auto png_lu = lu(*chemin_original, lire_original(originaux, document->origine.fichier, document->origine));
  if (!png_lu) return tl::unexpected(std::move(png_lu.error()));
  std::vector<std::uint8_t>& octets = png_lu->octets;
  if (auto valide = coeur::valider_document(*document); !valide) return tl::unexpected(phrase(valide.error()));
  // Shared with the editor when it shows this capture too.
  auto charge = original_partage(document->origine, octets, std::move(png_lu->decodee));
  if (!charge) return tl::unexpected(phrase(charge.error()));
  std::shared_ptr<const coeur::OriginalCharge> original = std::move(*charge);

  const coeur::FiligraneVerifie* marque = filigrane.a_appliquer();
  auto image = coeur::aplatir_document(*original, *document, marque);
  if (!image) return tl::unexpected(phrase(image.error()));
  // Nothing drawn over the original: its own bytes are the visible image's when they have the
  // encoder's form, so it is not encoded a second time.
  std::vector<std::uint8_t> png;
  if (document->annotations.empty() && !document->cadre && marque == nullptr &&
      original->avertissements.empty() && png_nu(octets)) {
    png = std::move(octets);
  } else {
    auto encode = coeur::encoder_png(*image, plateforme::pool_parallele());
    if (!encode) return tl::unexpected(phrase(encode.error()));
    png = std::move(*encode);
  }

  auto mois = tenir_le_dossier_de(chemins.image, 1, false);
  if (!mois) return tl::unexpected(std::move(mois.error()));
  const std::string nom = chemins.image.filename().native();
  bool a_ecrire = reecrire;
  if (!a_ecrire) {
    // Never more than one byte past the new image: a larger file differs.
    auto actuel = plateforme::lire_fichier_ordinaire(*mois, nom, png.size());
    a_ecrire = !actuel || *actuel != png;
  }
  if (a_ecrire) {
    const fs::path cible = mois->chemin() / nom;
    auto provisoire = plateforme::FichierProvisoire::ecrire(*mois, nom, png);
    if (!provisoire) return tl::unexpected(phrase_d_echec_d_ecriture(cible, provisoire.error()));
    // Dropped unpublished when the capture went meanwhile: no image comes back alone.
    if (auto entiere = toujours_en_place(originaux, nom_du_document, document->origine.fichier); !entiere)
      return tl::unexpected(std::move(entiere.error()));
    if (auto publie = provisoire->publier(cible, true); !publie)
      return tl::unexpected(phrase_d_echec_d_ecriture(cible, publie.error()));
  }
  return ImageAnnotee{std::move(*image), chemins.image, std::move(png),
                      DepuisDocument{std::move(original), std::move(*document)}, filigrane};
}

// The root of the library a capture is in.
fs::path racine_de(const EntreeBibliotheque& entree) { return entree.fichier_image.parent_path().parent_path(); }

// A capture's files named in a message, as a list: each by its folder in the library `racine`
// (which tells the visible image from the original, both bearing one name), never by the library's
// own path, and its name quoted as messages quote names.
std::string liste_de_fichiers(const fs::path& racine, const std::vector<fs::path>& fichiers) {
  std::vector<std::string> noms;
  for (const fs::path& f : fichiers)
    noms.push_back(texte_affichable(f.parent_path().lexically_relative(racine) / "") +
                   nom_cite(texte_affichable(f.filename())));
  return joindre_en_liste(noms, textes());
}

// A visible image last written before its document: a save stopped between the two.
bool plus_ancienne_que_son_document(const CheminsDeCapture& chemins) {
  auto image = plateforme::metadonnees(chemins.image);
  auto document = plateforme::metadonnees(chemins.document);
  return image && document && image->modification < document->modification;
}

}  // namespace

Resultat<ImageAnnotee> rendre_image_visible(const CheminsDeCapture& chemins, const ChoixDeFiligrane& filigrane) {
  // Read, rendered and written in one hold of the lock: a save made meanwhile by another copy
  // never ends up under an image drawn from the document it replaced, and a move to the bin waits
  // for the image, then takes it with the rest.
  auto originaux = tenir_le_dossier_de(chemins.document, 2, false);
  if (!originaux) return tl::unexpected(std::move(originaux.error()));
  const plateforme::VerrouDeDossier verrou(*originaux);
  return rendre_sous_verrou(*originaux, chemins, filigrane, false);
}

Resultat<bool> rafraichir_image_perimee(const CheminsDeCapture& chemins, const ChoixDeFiligrane& filigrane) {
  if (!plus_ancienne_que_son_document(chemins)) return false;
  auto originaux = tenir_le_dossier_de(chemins.document, 2, false);
  if (!originaux) return tl::unexpected(std::move(originaux.error()));
  // Another holds the capture (another copy saving it, a stalled share): left as it is for the
  // next read, as the start's repairs leave it, rather than waited for.
  const plateforme::VerrouDeDossier verrou(*originaux, plateforme::AttenteDuVerrou::SansAttendre);
  if (verrou.occupe()) return false;
  // Checked again: a save may have finished since.
  if (!plus_ancienne_que_son_document(chemins)) return false;
  auto rendue = rendre_sous_verrou(*originaux, chemins, filigrane, true);
  if (!rendue) return tl::unexpected(std::move(rendue.error()));
  return true;
}

std::vector<CheminsDeCapture> captures_a_document(const LectureBibliotheque& lecture) {
  std::vector<CheminsDeCapture> captures;
  for (const EntreeBibliotheque& entree : lecture.visibles)
    if (entree.contenu) captures.push_back({entree.fichier_image, entree.fichier_document});
  return captures;
}

bool rafraichir_images_perimees(const std::vector<CheminsDeCapture>& captures,
                                const std::function<ChoixDeFiligrane()>& filigrane) {
  std::optional<ChoixDeFiligrane> choix;
  bool ecrite = false;
  for (const CheminsDeCapture& chemins : captures) {
    // The program ends: those left are drawn again at its next read.
    if (plateforme::arret_demande()) break;
    if (!plus_ancienne_que_son_document(chemins)) continue;
    if (!choix) choix = filigrane();
    // A failure leaves the image as it was: the next save or copy renders it again.
    if (auto fait = rafraichir_image_perimee(chemins, *choix); fait && *fait) ecrite = true;
  }
  return ecrite;
}

std::optional<plateforme::Refus> refus_d_un_fichier_de_capture(const fs::path& fichier, plateforme::Genre genre) {
  if (genre == plateforme::Genre::Fichier) return std::nullopt;
  if (genre == plateforme::Genre::Lien) return plateforme::Refus{fichier, {}};
  return plateforme::Refus{fichier, std::make_error_code(std::errc::file_exists)};
}

plateforme::Place place_de_l_image_visible(const fs::path& image) {
  plateforme::Place place = plateforme::examiner_sous_la_racine(image, 1);
  if (place.presence == Presence::EnPlace)
    if (auto refus = refus_d_un_fichier_de_capture(image, place.genre)) {
      place.presence = Presence::Refusee;
      place.refus = std::move(*refus);
    }
  return place;
}

namespace {

// Whether neither the capture's document nor its original bears its name in the library.
bool plus_dans_la_bibliotheque(const EntreeBibliotheque& entree) {
  return place_dans_la_bibliotheque(entree.fichier_document, 2).presence == Presence::Absente &&
         place_dans_la_bibliotheque(entree.fichier_original, 2).presence == Presence::Absente;
}

// restaurer_image_visible, the caller holding the capture's lock.
Resultat<Restauration> restaurer_sous_verrou(const EntreeBibliotheque& entree, const ChoixDeFiligrane& filigrane) {
  const plateforme::Place image = place_de_l_image_visible(entree.fichier_image);
  if (image.presence == Presence::Refusee) return tl::unexpected(phrase_du_refus(image.refus));
  if (image.presence == Presence::EnPlace) return Restauration::DejaLa;
  auto mois = tenir_le_dossier_de(entree.fichier_image, 1, true);
  if (!mois) return tl::unexpected(std::move(mois.error()));
  const plateforme::Place document = place_dans_la_bibliotheque(entree.fichier_document, 2);
  if (document.presence == Presence::Refusee) return tl::unexpected(phrase_du_refus(document.refus));
  if (document.presence == Presence::EnPlace) {
    auto rendue =
        rendre_sous_verrou(*document.dossier, {entree.fichier_image, entree.fichier_document}, filigrane, false);
    if (!rendue) return tl::unexpected(std::move(rendue.error()));
    return Restauration::Ecrite;
  }
  const plateforme::Place original = place_dans_la_bibliotheque(entree.fichier_original, 2);
  if (original.presence == Presence::Refusee) return tl::unexpected(phrase_du_refus(original.refus));
  if (original.presence == Presence::Absente) return Restauration::Partie;
  auto png = lu(entree.fichier_original, lire_fichier_png(*original.dossier, original.nom));
  if (!png) return tl::unexpected(std::move(png.error()));
  std::vector<std::uint8_t>& octets = png->octets;
  if (filigrane.a_appliquer() != nullptr) {
    auto marquee = poser_filigrane_sortant(filigrane, png->decodee.image);
    if (!marquee) return tl::unexpected(std::move(marquee.error()));
    auto encodee = coeur::encoder_png(*marquee, plateforme::pool_parallele());
    if (!encodee) return tl::unexpected(phrase(encodee.error()));
    octets = std::move(*encodee);
  }
  if (auto ecrit = ecrire_fichier_atomique(*mois, entree.fichier_image.filename().native(), octets); !ecrit)
    return tl::unexpected(std::move(ecrit.error()));
  return Restauration::Ecrite;
}

}  // namespace

Resultat<Restauration> restaurer_image_visible(const EntreeBibliotheque& entree, const ChoixDeFiligrane& filigrane) {
  // Under the capture's lock: a move to the bin under way finishes first, and nothing is then
  // left to restore from.
  const auto verrou = verrouiller_la_capture(entree.fichier_document);
  auto restauree = restaurer_sous_verrou(entree, filigrane);
  // Nor is a failure met because the capture went while its image was drawn, taken by something
  // that takes no lock (another program's bin): the file it failed on went with the rest.
  if (!restauree && plus_dans_la_bibliotheque(entree)) return Restauration::Partie;
  return restauree;
}

Resultat<ImageAnnotee> image_annotee(const EntreeBibliotheque& entree, const ChoixDeFiligrane& filigrane) {
  const plateforme::Place document = place_dans_la_bibliotheque(entree.fichier_document, 2);
  if (document.presence == Presence::Refusee) return tl::unexpected(phrase_du_refus(document.refus));
  if (document.presence == Presence::EnPlace) {
    return rendre_image_visible({entree.fichier_image, entree.fichier_document}, filigrane);
  }
  auto png = lu(entree.fichier_image, lire_fichier_png(entree.fichier_image));
  if (!png) return tl::unexpected(std::move(png.error()));
  coeur::ImageRvba copie = png->decodee.image;
  return ImageAnnotee{std::move(png->decodee.image), entree.fichier_image, std::move(png->octets),
                      SansDocument{std::move(copie)}, ChoixDeFiligrane::Aucun{}};
}

std::optional<fs::path> document_d_une_image(const fs::path& image) {
  const std::optional<NomDansLaBibliotheque> nom = nom_d_une_image(image);
  if (!nom) return std::nullopt;
  // The one the library lists, whatever the case of its ".json"; else one that stands at the
  // stem's own name without being listed (a link), for opening to say what it is.
  if (auto liste = fichier_pris(fichiers_de_la_capture(nom->racine, nom->nom), RoleDeFichier::Document))
    return liste;
  fs::path document = chemin_dans(nom->racine, coeur::chemin_document(nom->nom));
  if (!existe(document)) return std::nullopt;
  return document;
}

std::optional<PlaceDuDocument> place_du_document(const fs::path& image) {
  const std::optional<NomDansLaBibliotheque> nom = nom_d_une_image(image);
  if (!nom) return std::nullopt;
  // Only what the listing shows: a regular file, in a month folder reached without a link.
  const auto originaux = plateforme::metadonnees(nom->racine / ".originaux");
  if (!originaux || originaux->genre != plateforme::Genre::Dossier) return std::nullopt;
  if (place_de_l_image_visible(image).presence != Presence::EnPlace) return std::nullopt;
  return PlaceDuDocument{chemin_dans(nom->racine, coeur::chemin_document(nom->nom)),
                         fichier_pris(fichiers_de_la_capture(nom->racine, nom->nom), RoleDeFichier::Original)};
}

std::optional<fs::path> image_d_un_document(const fs::path& document) {
  const std::optional<NomDansLaBibliotheque> nom = nom_d_un_document(document);
  if (!nom) return std::nullopt;
  // The one the library lists, whatever the case of its ".png": a save, a redraw and the bin then
  // all work on that very file, and never make a second one beside it.
  if (auto liste = fichier_pris(fichiers_de_la_capture(nom->racine, nom->nom), RoleDeFichier::Image)) return liste;
  return chemin_dans(nom->racine, coeur::chemin_image(nom->nom));
}

Resultat<RemiseDeCorbeille> corbeille_systeme(const plateforme::DossierTenu& dossier, const std::string& nom) {
  auto jete = plateforme::deplacer_vers_la_corbeille(dossier, nom);
  if (!jete) return tl::unexpected(phrase_du_refus(jete.error(), textes().lien_dans_la_corbeille));
  return [jete = std::make_shared<const plateforme::DansLaCorbeille>(std::move(*jete))](
             const plateforme::DossierTenu& dossier, const std::string& nom) -> Resultat<void> {
    auto remis = plateforme::remettre_de_la_corbeille(*jete, dossier, nom);
    if (!remis) return tl::unexpected(phrase_du_refus(remis.error(), textes().lien_dans_la_corbeille));
    return {};
  };
}

namespace {

// A file of the capture the bin took, from the place it left, and what puts it back there.
using Parti = std::pair<const plateforme::Place*, RemiseDeCorbeille>;

// A move to the bin stopped by `raison` after `partis` went: each is put back, the last first, so
// that the capture is left whole where it was. What cannot come back is said, file by file, by its
// place in the library `racine`.
CorbeilleInterrompue remettre(std::string raison, const std::vector<Parti>& partis, const fs::path& racine) {
  CorbeilleInterrompue interrompue{std::move(raison), {}};
  std::optional<std::string> non_remis;
  for (auto p = partis.rbegin(); p != partis.rend(); ++p) {
    const plateforme::Place& place = *p->first;
    if (auto remis = p->second(*place.dossier, place.nom); !remis) {
      if (!non_remis) non_remis = std::move(remis.error());
      interrompue.dans_la_corbeille.push_back(place.dossier->chemin() / place.nom);
    }
  }
  if (non_remis)
    interrompue.raison = textes().non_remis(raison_citee(interrompue.raison), raison_citee(*non_remis),
                                            liste_de_fichiers(racine, interrompue.dans_la_corbeille));
  return interrompue;
}

// The files of the capture still in the library, looked for again under its lock: one renamed since
// the read, or one beside those it found, is among them.
std::vector<fs::path> fichiers_restants(const EntreeBibliotheque& entree) {
  std::vector<fs::path> restes;
  for (FichierTrouve& f : fichiers_de_la_capture(racine_de(entree), coeur::NomDeCapture{entree.mois, entree.nom}))
    restes.push_back(std::move(f.chemin));
  return restes;
}

}  // namespace

tl::expected<CorbeilleFaite, CorbeilleInterrompue> mettre_a_la_corbeille(const EntreeBibliotheque& entree,
                                                                        const OperationCorbeille& corbeille,
                                                                        LiensEnPlace liens) {
  // Under the capture's lock, as saves, redraws, restores and filings take it: a redraw under way
  // puts its image in place before anything moves, and one that comes after finds nothing to draw
  // from.
  const auto verrou = verrouiller_la_capture(entree.fichier_document);
  // All three are reached before any moves, each from its folder held: a link met on the way to
  // one of them leaves the capture whole, and one put in a folder's place later is not followed.
  const std::pair<const fs::path*, std::size_t> fichiers[] = {
      {&entree.fichier_original, 2}, {&entree.fichier_document, 2}, {&entree.fichier_image, 1}};
  std::vector<plateforme::Place> places;
  for (const auto& [chemin, profondeur] : fichiers) {
    plateforme::Place place = liens == LiensEnPlace::Jetes ? place_d_un_fichier(*chemin, profondeur)
                              : chemin == &entree.fichier_image ? place_de_l_image_visible(*chemin)
                                                                : place_dans_la_bibliotheque(*chemin, profondeur);
    if (place.presence == Presence::Refusee)
      return tl::unexpected(CorbeilleInterrompue{phrase_du_refus(place.refus), {}});
    places.push_back(std::move(place));
  }
  // Originals left without their image go only while it is still missing, as seen under the lock:
  // one put in place since the read (a filing that was under way, a restore) keeps them.
  if (liens == LiensEnPlace::Refuses && places.back().presence == Presence::EnPlace) return CorbeilleFaite{};
  const auto en_place = [](const plateforme::Place& p) { return p.presence == Presence::EnPlace; };
  // A folder that lets none of its files go (a read-only disk, which refuses root too) stops the
  // move before anything moves, rather than after the files of the other folder went.
  for (const plateforme::Place& place : places)
    if (en_place(place) && ::faccessat(place.dossier->fd(), ".", W_OK, AT_EACCESS) != 0)
      return tl::unexpected(
          CorbeilleInterrompue{texte_chemin_et_erreur(place.dossier->chemin(), plateforme::erreur_systeme()), {}});
  // Recorded while the files move, when the capture has its folder under ".originaux" (whose lock
  // it holds): a kill between two moves, or inside one, is finished at the next start.
  std::optional<OperationEnregistree> releve;
  if (verrou && std::any_of(places.begin(), places.end(), en_place)) {
    auto commence = OperationEnregistree::commencer_corbeille(entree, liens);
    if (!commence) return tl::unexpected(CorbeilleInterrompue{std::move(commence.error()), {}});
    releve = std::move(*commence);
  }
  std::vector<Parti> partis;
  for (const plateforme::Place& place : places) {
    if (!en_place(place)) continue;
    auto jete = corbeille(*place.dossier, place.nom);
    if (jete) {
      partis.emplace_back(&place, std::move(*jete));
      continue;
    }
    CorbeilleInterrompue interrompue = remettre(std::move(jete.error()), partis, racine_de(entree));
    // The record stays while the capture is split: by files that could not come back, or by a cut
    // before.
    if (!interrompue.dans_la_corbeille.empty()) interrompue.restes = fichiers_restants(entree);
    if (releve && (!interrompue.dans_la_corbeille.empty() || releve->reprise())) releve->laisser();
    else if (releve) releve->terminer();
    return tl::unexpected(std::move(interrompue));
  }
  if (releve) releve->terminer();
  return CorbeilleFaite{partis.size(), fichiers_restants(entree)};
}

std::optional<std::string> ce_qui_reste(const EntreeBibliotheque& entree, const std::vector<fs::path>& restes) {
  if (restes.empty()) return std::nullopt;
  return liste_de_fichiers(racine_de(entree), restes);
}

EchecDUneCapture echec_de_la_capture(const EntreeBibliotheque& entree, std::string raison) {
  // The places a sentence about the capture names before its cause: its files, and the folders
  // on their way from the library root.
  const fs::path racine = racine_de(entree);
  const fs::path lieux[] = {entree.fichier_image,
                            entree.fichier_document,
                            entree.fichier_original,
                            entree.fichier_image.parent_path(),
                            entree.fichier_document.parent_path(),
                            entree.fichier_original.parent_path(),
                            racine / ".originaux",
                            racine};
  std::string cause;
  for (const fs::path& lieu : lieux) {
    const std::string debut = formater_libelle_valeur(lieu, "");
    if (raison.starts_with(debut)) {
      cause = raison.substr(debut.size());
      break;
    }
  }
  return {entree.nom, std::move(raison), std::move(cause)};
}

}  // namespace kestrani
