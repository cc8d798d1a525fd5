// Filing new captures in the library folder.
#include "bibliotheque/classement.hpp"

#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "bibliotheque/reprise.hpp"
#include "ecriture_atomique.hpp"
#include "filigrane_dessin.hpp"
#include "langue.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/parallele.hpp"
#include "plateforme/sous_la_racine.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t COMPTEUR_MAX = 9999;

// The largest user-dirs.dirs read: a few lines of shell, a kibibyte at most when written by hand.
constexpr std::size_t DOSSIERS_DE_L_UTILISATEUR_OCTETS_MAX = std::size_t{64} << 10;

// The value of `XDG_PICTURES_DIR="..."` in a user-dirs.dirs text: "$HOME/..." or an absolute
// path, with backslash escapes. None when the line is missing or has another form.
std::optional<fs::path> dossier_images_declare(std::string_view texte, const std::optional<fs::path>& maison) {
  constexpr std::string_view CLE = "XDG_PICTURES_DIR=";
  std::optional<fs::path> trouve;
  while (!texte.empty()) {
    const std::size_t fin = texte.find('\n');
    std::string_view ligne = texte.substr(0, fin);
    texte = fin == std::string_view::npos ? std::string_view() : texte.substr(fin + 1);
    while (!ligne.empty() && (ligne.front() == ' ' || ligne.front() == '\t')) ligne.remove_prefix(1);
    if (!ligne.starts_with(CLE)) continue;
    ligne.remove_prefix(CLE.size());
    while (!ligne.empty() && (ligne.back() == ' ' || ligne.back() == '\t' || ligne.back() == '\r')) {
      ligne.remove_suffix(1);
    }
    if (ligne.size() < 2 || ligne.front() != '"' || ligne.back() != '"') continue;
    ligne = ligne.substr(1, ligne.size() - 2);
    std::string valeur;
    for (std::size_t i = 0; i < ligne.size(); ++i) {
      if (ligne[i] == '\\' && i + 1 < ligne.size()) ++i;
      valeur += ligne[i];
    }
    constexpr std::string_view MAISON = "$HOME";
    if (valeur.starts_with(MAISON) && (valeur.size() == MAISON.size() || valeur[MAISON.size()] == '/')) {
      if (!maison) continue;
      // Every slash after $HOME goes: joined with "/Pictures", an absolute path, the home
      // folder would be dropped; "$HOME//Pictures" is "$HOME/Pictures" to a shell.
      std::string_view reste = std::string_view(valeur).substr(MAISON.size());
      while (reste.starts_with('/')) reste.remove_prefix(1);
      trouve = reste.empty() ? *maison : *maison / reste;
    } else if (valeur.starts_with('/')) {
      trouve = fs::path(valeur);
    }
  }
  return trouve;  // the last valid line wins, as when the file is sourced by a shell
}

std::optional<fs::path> dossier_images() {
  const std::optional<fs::path> maison = plateforme::dossier_personnel();
  std::optional<fs::path> configuration;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
    configuration = fs::path(xdg);
  } else if (maison) {
    configuration = *maison / ".config";
  }
  if (configuration) {
    // One that cannot be read, that is no regular file or that is larger declares nothing.
    const fs::path dossiers = *configuration / "user-dirs.dirs";
    auto texte = plateforme::lire_texte_ordinaire(dossiers, DOSSIERS_DE_L_UTILISATEUR_OCTETS_MAX);
    if (texte && texte->size() <= DOSSIERS_DE_L_UTILISATEUR_OCTETS_MAX) {
      if (auto declare = dossier_images_declare(*texte, maison)) return declare;
    }
  }
  if (maison) return *maison / "Pictures";
  return std::nullopt;
}

// The three paths of one stem.
struct Emplacement {
  std::uint32_t compteur = 0;
  coeur::NomDeCapture nom;
  fs::path image;
  fs::path document;
  fs::path original;
};

// Whether any of the stem's three files bears its name: a link too, dangling or not. Only a
// missing entry or a missing folder on the way frees a name. The listing looks through no link
// below the root (the root itself may be one): a link on the way is refused, as is any other
// failure, with its path.
tl::expected<bool, std::string> nom_pris(const Emplacement& e) {
  const std::pair<const fs::path*, std::size_t> fichiers[] = {{&e.image, 1}, {&e.document, 2}, {&e.original, 2}};
  for (const auto& [fichier, profondeur] : fichiers) {
    const plateforme::Place place = plateforme::examiner_sous_la_racine(*fichier, profondeur);
    switch (place.presence) {
      case plateforme::Presence::Absente: break;
      case plateforme::Presence::EnPlace: return true;
      case plateforme::Presence::Refusee: return tl::unexpected(phrase_du_refus(place.refus));
    }
  }
  return false;
}

// The two folders a capture is written in, held: nothing is ever written through a link below
// the root, whatever is put in the place of a folder once it was made.
struct Dossiers {
  plateforme::DossierTenu originaux;  // root/.originaux/month
  plateforme::DossierTenu mois;       // root/month
};

using Preparation = tl::expected<plateforme::FichierProvisoire, std::string>;

Preparation preparer(const plateforme::DossierTenu& dossier, const fs::path& cible, std::span<const std::uint8_t> octets) {
  auto f = plateforme::FichierProvisoire::ecrire(dossier, cible.filename().native(), octets);
  if (!f) return tl::unexpected(phrase_d_echec_d_ecriture(cible, f.error()));
  return std::move(*f);
}

Preparation preparer(const plateforme::DossierTenu& dossier, const fs::path& cible, std::string_view texte) {
  return preparer(dossier, cible, std::span(reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()));
}

}  // namespace

fs::path chemin_dans(const fs::path& racine, const std::vector<std::string>& parties) {
  fs::path chemin = racine;
  for (const std::string& partie : parties) chemin /= partie;
  return chemin;
}

fs::path chemin_de_l_original(const fs::path& document, std::string_view fichier) {
  fs::path chemin = document.parent_path();
  while (true) {
    const std::size_t barre = fichier.find('/');
    chemin /= std::string(fichier.substr(0, barre));
    if (barre == std::string_view::npos) return chemin;
    fichier.remove_prefix(barre + 1);
  }
}

tl::expected<fs::path, std::string> original_a_sa_place(const fs::path& document, std::string_view fichier) {
  // A separator, or the end of a name as the system reads it, makes a stem no document has.
  const fs::path mois = document.parent_path();
  const std::string nom_du_mois = mois.filename().native();
  const auto du_document = coeur::lire_chemin_document(mois.parent_path().filename().native(), nom_du_mois,
                                                       document.filename().native());
  const auto de_l_original = coeur::lire_chemin_image(nom_du_mois, fichier);
  if (du_document && de_l_original && de_l_original->nom == du_document->nom) return mois / std::string(fichier);
  return tl::unexpected(
      formater_libelle_valeur(chemin_de_l_original(document, fichier), textes().original_hors_de_sa_place));
}

tl::expected<fs::path, std::string> dossier_bibliotheque() {
  if (const char* valeur = std::getenv("KESTRANI_BIBLIOTHEQUE"); valeur != nullptr && *valeur != '\0') {
    return fs::path(valeur);
  }
  if (auto images = dossier_images()) return *images / "Kestrani";
  return tl::unexpected(std::string(textes().dossier_images_inconnu));
}

tl::expected<void, std::string> cacher_dossier(const fs::path&) { return {}; }

tl::expected<CheminsDeCapture, std::string> ranger_capture(const fs::path& racine,
                                                          const coeur::ImageRvba& capture,
                                                          const coeur::Horodatage& horodatage,
                                                          coeur::Provenance provenance,
                                                          const ChoixDeFiligrane& filigrane) {
  // A new document draws nothing and has no frame: flattened, it is the capture itself, with the
  // watermark when one applies.
  std::optional<coeur::ImageRvba> marquee;
  if (const coeur::FiligraneVerifie* f = filigrane.a_appliquer()) {
    auto m = coeur::apposer_filigrane(*f, capture);
    if (!m) return tl::unexpected(coeur::afficher_erreur(m.error()));
    marquee = std::move(*m);
  }
  return ranger_capture(racine, capture, marquee ? &*marquee : nullptr, horodatage, std::move(provenance));
}

tl::expected<CheminsDeCapture, std::string> ranger_capture(const fs::path& racine, const coeur::ImageRvba& capture,
                                                          const coeur::ImageRvba* marquee,
                                                          const coeur::Horodatage& horodatage,
                                                          coeur::Provenance provenance) {
  auto png = coeur::encoder_png(capture, plateforme::pool_parallele());
  if (!png) return tl::unexpected(coeur::afficher_erreur(png.error()));

  // The document of a new capture, as nouveau_document would make it from these bytes, without
  // decoding them again: the encoder wrote exactly this image.
  coeur::Document document{std::string(coeur::FORMAT_DOCUMENT),
                           {{}, coeur::empreinte_sha256(*png), capture.largeur, capture.hauteur},
                           std::move(provenance),
                           {},
                           std::nullopt};
  const std::optional<std::string>& application = document.provenance->application;

  // The first free stem from counter `n` on, its document checked; the folders are made the
  // first time a free one is found.
  std::optional<Dossiers> dossiers;
  Emplacement place;
  const auto libre_a_partir_de = [&](std::uint32_t n) -> tl::expected<bool, std::string> {
    for (; n <= COMPTEUR_MAX; ++n) {
      const coeur::NomDeCapture nom = coeur::nom_de_capture(
          horodatage, application ? std::optional<std::string_view>(*application) : std::nullopt, n);
      Emplacement candidat{n, nom, chemin_dans(racine, coeur::chemin_image(nom)),
                           chemin_dans(racine, coeur::chemin_document(nom)),
                           chemin_dans(racine, coeur::chemin_original(nom))};
      auto pris = nom_pris(candidat);
      if (!pris) return tl::unexpected(std::move(pris.error()));
      if (*pris) continue;
      if (!dossiers) {
        const fs::path originaux = racine / ".originaux";
        const bool originaux_existait = plateforme::metadonnees(originaux).has_value();
        auto du_document = tenir_le_dossier_de(candidat.original, 2, true);
        if (!du_document) return tl::unexpected(std::move(du_document.error()));
        auto de_l_image = tenir_le_dossier_de(candidat.image, 1, true);
        if (!de_l_image) return tl::unexpected(std::move(de_l_image.error()));
        if (!originaux_existait) (void)cacher_dossier(originaux);
        dossiers = Dossiers{std::move(*du_document), std::move(*de_l_image)};
      }
      document.origine.fichier = coeur::fichier_png(nom);
      if (auto valide = coeur::valider_document(document); !valide) {
        return tl::unexpected(coeur::afficher_erreur(valide.error()));
      }
      place = std::move(candidat);
      return true;
    }
    return false;
  };
  auto trouve = libre_a_partir_de(1);
  if (!trouve) return tl::unexpected(std::move(trouve.error()));
  if (!*trouve) return tl::unexpected(std::string(textes().aucun_nom_libre));

  // Without a watermark the visible image's PNG is the original's.
  std::optional<std::vector<std::uint8_t>> png_marque;
  if (marquee) {
    auto encodee = coeur::encoder_png(*marquee, plateforme::pool_parallele());
    if (!encodee) return tl::unexpected(coeur::afficher_erreur(encodee.error()));
    png_marque = std::move(*encodee);
  }

  // The three files are written and flushed at the same time, on the process's pool, then put in
  // place in their order: the original, the document, the visible image.
  Preparation original = tl::unexpected(std::string());
  Preparation texte = tl::unexpected(std::string());
  Preparation visible = tl::unexpected(std::string());
  std::string json = coeur::ecrire_document(document);
  plateforme::pool_parallele().executer(3, [&](std::size_t i) {
    if (i == 0) {
      original = preparer(dossiers->originaux, place.original, *png);
    } else if (i == 1) {
      texte = preparer(dossiers->originaux, place.document, json);
    } else {
      visible = preparer(dossiers->mois, place.image, png_marque ? std::span<const std::uint8_t>(*png_marque) : *png);
    }
  });
  // Nothing is put in place unless all three were written: a filing that fails leaves nothing.
  for (Preparation* p : {&original, &texte, &visible})
    if (!*p) return tl::unexpected(std::move(p->error()));
  // Written alongside the document, the visible image may be a moment older than it: it would
  // then be taken for one a save left behind, and drawn again by the library.
  visible->dater_de_maintenant();

  // Put in place under the capture's lock, recorded (reprise.hpp): a kill between two files is
  // completed at the next start. No other filing puts an original in place meanwhile, so the stem
  // found free is looked at again here and stays free; the original still never replaces a file,
  // and a name taken since sends the capture on to the next free counter.
  const plateforme::VerrouDeDossier verrou(dossiers->originaux);
  std::optional<OperationEnregistree> releve;
  for (;;) {
    auto pris = nom_pris(place);
    if (!pris) return tl::unexpected(std::move(pris.error()));
    if (!*pris) {
      auto commence = OperationEnregistree::commencer_classement(racine, place.nom, json);
      if (!commence) return tl::unexpected(std::move(commence.error()));
      releve = std::move(*commence);
      auto publie = original->publier(place.original, false, false);
      if (publie) break;
      releve->terminer();
      if (publie.error().nom_illisible || publie.error().erreur != std::errc::file_exists)
        return tl::unexpected(phrase_d_echec_d_ecriture(place.original, publie.error()));
    }
    trouve = libre_a_partir_de(place.compteur + 1);
    if (!trouve) return tl::unexpected(std::move(trouve.error()));
    if (!*trouve) return tl::unexpected(std::string(textes().aucun_nom_libre));
    json = coeur::ecrire_document(document);
    texte = preparer(dossiers->originaux, place.document, json);
    if (!texte) return tl::unexpected(std::move(texte.error()));
  }

  // From here the original is in place: a failure takes back what was put in place.
  std::optional<std::string> echec;
  std::vector<const fs::path*> en_place{&place.original};
  if (auto publie = texte->publier(place.document, true, false); !publie) {
    echec = phrase_d_echec_d_ecriture(place.document, publie.error());
  } else {
    en_place.push_back(&place.document);
    if (auto publie_aussi = visible->publier(place.image, true, false); !publie_aussi)
      echec = phrase_d_echec_d_ecriture(place.image, publie_aussi.error());
    else
      en_place.push_back(&place.image);
  }
  for (const plateforme::DossierTenu* dossier : {&dossiers->originaux, &dossiers->mois}) {
    if (auto fait = plateforme::synchroniser_dossier(*dossier); !fait && !echec) {
      echec = texte_chemin_et_erreur(dossier->chemin(), fait.error());
    }
  }
  if (echec) {
    // The last put in place first. What cannot be removed is named, and the record stays, marked as
    // left by this failure: the next start completes the capture.
    std::vector<std::string> restes;
    for (auto f = en_place.rbegin(); f != en_place.rend(); ++f) {
      const plateforme::DossierTenu& dossier = *f == &place.image ? dossiers->mois : dossiers->originaux;
      if (::unlinkat(dossier.fd(), (*f)->filename().c_str(), 0) != 0 &&
          !plateforme::signifie_absent(plateforme::erreur_systeme()))
        restes.push_back(texte_affichable(**f));
    }
    for (const plateforme::DossierTenu* dossier : {&dossiers->originaux, &dossiers->mois})
      (void)plateforme::synchroniser_dossier(*dossier);
    if (!restes.empty()) {
      releve->laisser();
      return tl::unexpected(textes().encore_dans_la_bibliotheque(*echec, joindre_en_liste(restes, textes())));
    }
    releve->terminer();
    return tl::unexpected(std::move(*echec));
  }
  releve->terminer();
  return CheminsDeCapture{std::move(place.image), std::move(place.document)};
}

}  // namespace kestrani
