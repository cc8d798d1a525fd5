// Reading the library folder back.
#include "bibliotheque/lecture.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "bibliotheque.hpp"
#include "bibliotheque/classement.hpp"
#include "bibliotheque/reprise.hpp"
#include "ecriture_atomique.hpp"
#include "langue.hpp"
#include "lecture_bornee.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/sous_la_racine.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view ORIGINAUX = ".originaux";

// What the listing found of one capture: the name it takes for each of its files.
struct Trouvee {
  std::optional<std::string> image, document, original;
};

// Keeps `nom` when no name was taken yet, or when it is taken before the one kept.
void prendre(std::optional<std::string>& pris, std::string nom) {
  if (!pris || nom_pris_avant(nom, *pris)) pris = std::move(nom);
}

// The files listed under ".originaux", by month.
using FichiersDesOriginaux = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;

using Cle = std::pair<std::string, std::string>;  // month, stem

// The document's provenance and content, or why it could not be read (an original named anywhere
// but beside it included); whether the original it names was listed among `originaux`, the files
// of its month folder.
void lire_le_document(EntreeBibliotheque& entree, const FichiersDesOriginaux& originaux) {
  auto texte = lire_texte_de_document(entree.fichier_document);
  if (!texte) {
    entree.erreur_document = texte_affichable(texte.error());
    return;
  }
  if (!plateforme::utf8_valide(*texte)) {
    entree.erreur_document = texte_affichable(std::make_error_code(std::errc::illegal_byte_sequence));
    return;
  }
  auto document = coeur::lire_document(*texte);
  if (!document) {
    entree.erreur_document = coeur::afficher_erreur(document.error());
    return;
  }
  auto original = original_a_sa_place(entree.fichier_document, document->origine.fichier);
  if (!original) {
    entree.erreur_document = std::move(original.error());
    return;
  }
  entree.fichier_original = std::move(*original);
  const auto du_mois = originaux.find(entree.mois);
  entree.a_original = du_mois != originaux.end() && du_mois->second.contains(document->origine.fichier);
  entree.provenance = std::move(document->provenance);
  entree.contenu = ContenuDocument{document->annotations.size(), document->origine.largeur,
                                   document->origine.hauteur};
}

// What bears `nom` in the folder, when that can be said.
std::optional<plateforme::Genre> genre_de(const plateforme::DossierTenu& dossier, const std::string& nom) {
  return dossier.genre_de(nom).value_or(std::nullopt);
}

// A folder below the root that is a link, which the listing does not follow.
DossierNonLu lien_non_suivi(const fs::path& chemin) {
  return {chemin, phrase_du_refus(plateforme::Refus{chemin, {}}), std::string(textes().lien_non_suivi)};
}
// A folder that could not be opened or listed.
DossierNonLu dossier_illisible(const fs::path& chemin, const std::error_code& erreur) {
  return {chemin, texte_chemin_et_erreur(chemin, erreur), texte_affichable(erreur)};
}

// The sentences of the month folders not read, by month.
using MoisNonLus = std::map<std::string, std::string, std::less<>>;

// lister_dossier_de_mois for a folder held: each month folder is opened from it, never through a
// link, and looked through and swept through its own descriptor, whatever is put in its place.
// Gives the month folders it did not read: links, which it leaves out, and those it could not open
// or list; none when the folder itself could not be listed.
std::optional<MoisNonLus> lister_les_mois(const plateforme::DossierTenu& dossier, DossierDeMois genre,
                                          std::vector<FichierDeMois>& fichiers, std::vector<DossierNonLu>& erreurs) {
  auto entrees = plateforme::lister_dossier(dossier);
  if (!entrees) {
    erreurs.push_back(dossier_illisible(dossier.chemin(), entrees.error()));
    return std::nullopt;
  }
  MoisNonLus non_lus;
  for (const plateforme::EntreeDeDossier& mois : *entrees) {
    if (!plateforme::utf8_valide(mois.nom) || !coeur::est_un_mois(mois.nom)) continue;
    if (mois.genre != plateforme::Genre::Dossier && mois.genre != plateforme::Genre::Lien) continue;
    const fs::path chemin = dossier.chemin() / mois.nom;
    const auto pas_lu = [&](DossierNonLu d) {
      non_lus.emplace(mois.nom, d.phrase);
      erreurs.push_back(std::move(d));
    };
    // This line keeps the spaced colon in both languages.
    const auto signaler = [&](const std::error_code& erreur) {
      pas_lu({chemin, fmt::format("{} : {}", texte_affichable(chemin), texte_affichable(erreur)),
              texte_affichable(erreur)});
    };
    if (mois.genre == plateforme::Genre::Lien) {
      pas_lu(lien_non_suivi(chemin));
      continue;
    }
    auto tenu = dossier.sous_dossier(mois.nom);
    if (!tenu) {
      // A link put there since the folder was listed is left out, as one listed would be.
      if (genre_de(dossier, mois.nom) == plateforme::Genre::Lien) pas_lu(lien_non_suivi(chemin));
      else signaler(tenu.error());
      continue;
    }
    auto contenu = plateforme::lister_dossier(*tenu);
    if (!contenu) {
      signaler(contenu.error());
      continue;
    }
    for (plateforme::EntreeDeDossier& fichier : *contenu) {
      if (fichier.genre != plateforme::Genre::Fichier || !plateforme::utf8_valide(fichier.nom)) continue;
      // A temporary file of a capture file the library writes there: removed once its writer is
      // gone. Those of other files are not the library's.
      if (const auto cible = plateforme::fichier_du_provisoire(fichier.nom);
          cible && fichier_de_capture(genre, mois.nom, *cible)) {
        plateforme::retirer_provisoire_abandonne(*tenu, fichier.nom);
        continue;
      }
      fs::path chemin = tenu->chemin() / fichier.nom;
      fichiers.push_back({mois.nom, std::move(fichier.nom), std::move(chemin)});
    }
  }
  return non_lus;
}

}  // namespace

void lister_dossier_de_mois(const fs::path& dossier, DossierDeMois genre, std::vector<FichierDeMois>& fichiers,
                            std::vector<DossierNonLu>& erreurs) {
  auto tenu = plateforme::DossierTenu::ouvrir(dossier);
  if (!tenu) {
    erreurs.push_back(dossier_illisible(dossier, tenu.error()));
    return;
  }
  lister_les_mois(*tenu, genre, fichiers, erreurs);
}

LectureBibliotheque lire_bibliotheque(fs::path racine) {
  LectureBibliotheque lecture;
  if (!plateforme::metadonnees(racine)) return lecture;
  auto tenue = plateforme::DossierTenu::ouvrir(racine);
  if (!tenue) {
    lecture.erreurs.push_back(dossier_illisible(racine, tenue.error()));
    return lecture;
  }

  std::map<Cle, Trouvee> trouvees;
  std::vector<FichierDeMois> fichiers;
  // The months of visible images not read: of each capture of theirs, whose image the listing
  // cannot see, that is what is said, never an image missing.
  const MoisNonLus images_non_lues = lister_les_mois(*tenue, DossierDeMois::Images, fichiers, lecture.erreurs).value_or(MoisNonLus{});
  for (FichierDeMois& f : fichiers) {
    if (auto image = fichier_de_capture(DossierDeMois::Images, f.mois, f.nom))
      prendre(trouvees[{std::move(image->capture.mois), std::move(image->capture.nom)}].image, std::move(f.nom));
  }
  // Not followed when it is a link; not listed when it is not a folder. When it is not read, or
  // one of its months is not, that is said among the folders not read, and of each capture there,
  // whose document the listing cannot see, never as a document missing.
  auto originaux = tenue->sous_dossier(std::string(ORIGINAUX));
  std::optional<std::string> originaux_non_lus;
  if (!originaux) {
    const auto genre = genre_de(*tenue, std::string(ORIGINAUX));
    if (genre == plateforme::Genre::Lien || genre == plateforme::Genre::Dossier) {
      lecture.erreurs.push_back(genre == plateforme::Genre::Lien
                                    ? lien_non_suivi(racine / ORIGINAUX)
                                    : dossier_illisible(racine / ORIGINAUX, originaux.error()));
      originaux_non_lus = lecture.erreurs.back().phrase;
    }
  }
  FichiersDesOriginaux fichiers_des_originaux;
  MoisNonLus mois_des_originaux_non_lus;
  if (originaux) {
    fichiers.clear();
    if (auto non_lus = lister_les_mois(*originaux, DossierDeMois::Originaux, fichiers, lecture.erreurs)) mois_des_originaux_non_lus = std::move(*non_lus);
    else originaux_non_lus = lecture.erreurs.back().phrase;
    for (FichierDeMois& f : fichiers) {
      fichiers_des_originaux[f.mois].insert(f.nom);
      if (auto fichier = fichier_de_capture(DossierDeMois::Originaux, f.mois, f.nom)) {
        Trouvee& t = trouvees[{std::move(fichier->capture.mois), std::move(fichier->capture.nom)}];
        prendre(fichier->role == RoleDeFichier::Document ? t.document : t.original, std::move(f.nom));
      }
    }
  }

  // Newest month first; in a month, stems that start with a date first; then stems descending,
  // compared as bytes.
  struct Rang {
    std::map<Cle, Trouvee>::iterator capture;
    bool datee;
  };
  std::vector<Rang> ordre;
  ordre.reserve(trouvees.size());
  for (auto it = trouvees.begin(); it != trouvees.end(); ++it) {
    ordre.push_back({it, date_du_nom(it->first.second).has_value()});
  }
  std::sort(ordre.begin(), ordre.end(), [](const Rang& a, const Rang& b) {
    const Cle& x = a.capture->first;
    const Cle& y = b.capture->first;
    if (x.first != y.first) return x.first > y.first;
    if (a.datee != b.datee) return a.datee;
    return x.second > y.second;
  });

  for (const Rang& rang : ordre) {
    auto& [cle, trouvee] = *rang.capture;
    const std::optional<coeur::NomDeCapture> nom = coeur::lire_chemin_image(cle.first, cle.second + ".png");
    if (!nom) coeur::invariant_rompu("un nom trouvé dans la bibliothèque s'y reconnaît");
    EntreeBibliotheque entree;
    entree.mois = cle.first;
    entree.nom = cle.second;
    // Each file where the listing found it, else where it belongs.
    const auto place = [&](const std::optional<std::string>& trouve, const std::vector<std::string>& parties,
                           const fs::path& dossier) {
      return trouve ? dossier / *trouve : chemin_dans(racine, parties);
    };
    const fs::path originaux_du_mois = racine / ORIGINAUX / cle.first;
    entree.fichier_image = place(trouvee.image, coeur::chemin_image(*nom), racine / cle.first);
    entree.fichier_document = place(trouvee.document, coeur::chemin_document(*nom), originaux_du_mois);
    entree.fichier_original = place(trouvee.original, coeur::chemin_original(*nom), originaux_du_mois);
    entree.a_document = trouvee.document.has_value();
    entree.a_original = trouvee.original.has_value();
    if (trouvee.image) {
      if (auto m = plateforme::metadonnees(entree.fichier_image)) entree.estampille = Estampille{m->taille, m->modification};
    }
    if (trouvee.document) lire_le_document(entree, fichiers_des_originaux);
    else if (originaux_non_lus) entree.erreur_document = originaux_non_lus;
    else if (const auto mois = mois_des_originaux_non_lus.find(cle.first); mois != mois_des_originaux_non_lus.end())
      entree.erreur_document = mois->second;
    if (entree.estampille) {
      lecture.visibles.push_back(std::move(entree));
      continue;
    }
    if (const auto mois = images_non_lues.find(cle.first); mois != images_non_lues.end()) {
      entree.image_non_suivie = mois->second;
    } else if (originaux && (classement_en_cours(*originaux, *nom) ||
                             genre_de(*tenue, fs::path(cle.first) / entree.fichier_image.filename()) ==
                                 plateforme::Genre::Fichier)) {
      // Being filed, by this copy or another: its record is there until its visible image is, which
      // may have come since the month folder was listed. Not one whose image is gone, nor one a
      // filing that failed left behind.
      continue;
    }
    lecture.sans_image.push_back(std::move(entree));
  }
  return lecture;
}

bool nom_pris_avant(std::string_view nom, std::string_view autre) {
  const auto en_minuscules = [](std::string_view n) { return n.ends_with(".png") || n.ends_with(".json"); };
  if (en_minuscules(nom) != en_minuscules(autre)) return en_minuscules(nom);
  return nom < autre;
}

std::optional<FichierDeCapture> fichier_de_capture(DossierDeMois dossier, std::string_view mois, std::string_view nom) {
  if (dossier == DossierDeMois::Originaux)
    if (auto document = coeur::lire_chemin_document(ORIGINAUX, mois, nom))
      return FichierDeCapture{std::move(*document), RoleDeFichier::Document};
  auto image = coeur::lire_chemin_image(mois, nom);
  if (!image) return std::nullopt;
  return FichierDeCapture{std::move(*image),
                          dossier == DossierDeMois::Originaux ? RoleDeFichier::Original : RoleDeFichier::Image};
}

std::vector<FichierTrouve> fichiers_de_la_capture(const fs::path& racine, const coeur::NomDeCapture& nom) {
  std::vector<FichierTrouve> trouves;
  for (const DossierDeMois genre : {DossierDeMois::Images, DossierDeMois::Originaux}) {
    const bool originaux = genre == DossierDeMois::Originaux;
    const fs::path dossier = originaux ? racine / ORIGINAUX / nom.mois : racine / nom.mois;
    auto tenu = plateforme::tenir_sous_la_racine(dossier, originaux ? 2 : 1, false);
    if (!tenu || !*tenu) continue;
    auto entrees = plateforme::lister_dossier(**tenu);
    if (!entrees) continue;
    for (const plateforme::EntreeDeDossier& e : *entrees) {
      if (e.genre != plateforme::Genre::Fichier || !plateforme::utf8_valide(e.nom)) continue;
      if (auto fichier = fichier_de_capture(genre, nom.mois, e.nom); fichier && fichier->capture == nom)
        trouves.push_back({dossier / e.nom, fichier->role});
    }
  }
  return trouves;
}

std::optional<fs::path> fichier_pris(const std::vector<FichierTrouve>& fichiers, RoleDeFichier role) {
  std::optional<fs::path> pris;
  for (const FichierTrouve& f : fichiers)
    if (f.role == role && (!pris || nom_pris_avant(f.chemin.filename().native(), pris->filename().native())))
      pris = f.chemin;
  return pris;
}

std::optional<DateDuNom> date_du_nom(std::string_view nom) {
  if (nom.size() < 19) return std::nullopt;
  if (nom.size() > 19 && nom[19] != ' ') return std::nullopt;
  const auto chiffre = [&](std::size_t i) { return nom[i] >= '0' && nom[i] <= '9'; };
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    if (!chiffre(i)) return std::nullopt;
  }
  if (nom[4] != '-' || nom[7] != '-' || nom[10] != ' ' || nom[13] != '.' || nom[16] != '.') return std::nullopt;
  const auto nombre = [&](std::size_t debut, std::size_t longueur) {
    std::uint16_t n = 0;
    for (std::size_t i = debut; i < debut + longueur; ++i) n = static_cast<std::uint16_t>(n * 10 + (nom[i] - '0'));
    return n;
  };
  return DateDuNom{nombre(0, 4), nombre(5, 2), nombre(8, 2), nombre(11, 2), nombre(14, 2), nombre(17, 2)};
}

std::optional<std::string> application_de_l_entree(const EntreeBibliotheque& entree) {
  if (entree.provenance && entree.provenance->application) return *entree.provenance->application;
  if (!date_du_nom(entree.nom)) return std::nullopt;
  const std::string_view reste = sans_blancs(std::string_view(entree.nom).substr(19));
  if (reste.empty()) return std::nullopt;
  return std::string(reste);
}

}  // namespace kestrani
