// Reading the library folder back.
#include "bibliotheque/lecture.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "bibliotheque.hpp"
#include "bibliotheque/classement.hpp"
#include "langue.hpp"
#include "lecture_bornee.hpp"
#include "plateforme/fichiers.hpp"
#include "textes/outils.hpp"

namespace kestrani {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view ORIGINAUX = ".originaux";

// What the listing found of one capture.
struct Trouvee {
  fs::path image;  // empty when no visible image was listed
  bool document = false;
  bool original = false;
};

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
  if (auto place = original_a_sa_place(entree.fichier_document, document->origine.fichier); !place) {
    entree.erreur_document = std::move(place.error());
    return;
  }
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

// lister_dossier_de_mois for a folder held: each month folder is opened from it, never through a
// link, and looked through and swept through its own descriptor, whatever is put in its place.
void lister_les_mois(const plateforme::DossierTenu& dossier, std::vector<FichierDeMois>& fichiers,
                     std::vector<std::string>& erreurs) {
  auto entrees = plateforme::lister_dossier(dossier);
  if (!entrees) {
    erreurs.push_back(texte_chemin_et_erreur(dossier.chemin(), entrees.error()));
    return;
  }
  for (const plateforme::EntreeDeDossier& mois : *entrees) {
    if (mois.genre != plateforme::Genre::Dossier || !plateforme::utf8_valide(mois.nom) ||
        !coeur::est_un_mois(mois.nom)) {
      continue;
    }
    // This line keeps the spaced colon in both languages.
    const auto signaler = [&](const std::error_code& erreur) {
      erreurs.push_back(fmt::format("{} : {}", texte_affichable(dossier.chemin() / mois.nom), texte_affichable(erreur)));
    };
    auto tenu = dossier.sous_dossier(mois.nom);
    if (!tenu) {
      // A link put there since the folder was listed is left out, as one listed would be.
      if (genre_de(dossier, mois.nom) != plateforme::Genre::Lien) signaler(tenu.error());
      continue;
    }
    plateforme::retirer_provisoires_abandonnes(*tenu);
    auto contenu = plateforme::lister_dossier(*tenu);
    if (!contenu) {
      signaler(contenu.error());
      continue;
    }
    for (plateforme::EntreeDeDossier& fichier : *contenu) {
      if (fichier.genre != plateforme::Genre::Fichier || !plateforme::utf8_valide(fichier.nom)) continue;
      fs::path chemin = tenu->chemin() / fichier.nom;
      fichiers.push_back({mois.nom, std::move(fichier.nom), std::move(chemin)});
    }
  }
}

}  // namespace

void lister_dossier_de_mois(const fs::path& dossier, std::vector<FichierDeMois>& fichiers,
                            std::vector<std::string>& erreurs) {
  auto tenu = plateforme::DossierTenu::ouvrir(dossier);
  if (!tenu) {
    erreurs.push_back(texte_chemin_et_erreur(dossier, tenu.error()));
    return;
  }
  lister_les_mois(*tenu, fichiers, erreurs);
}

LectureBibliotheque lire_bibliotheque(fs::path racine) {
  LectureBibliotheque lecture;
  if (!plateforme::metadonnees(racine)) return lecture;
  auto tenue = plateforme::DossierTenu::ouvrir(racine);
  if (!tenue) {
    lecture.erreurs.push_back(texte_chemin_et_erreur(racine, tenue.error()));
    return lecture;
  }

  std::map<Cle, Trouvee> trouvees;
  std::vector<FichierDeMois> fichiers;
  lister_les_mois(*tenue, fichiers, lecture.erreurs);
  for (FichierDeMois& f : fichiers) {
    if (auto nom = coeur::lire_chemin_image(f.mois, f.nom)) {
      Trouvee& t = trouvees[{std::move(nom->mois), std::move(nom->nom)}];
      if (t.image.empty() || image_prise_avant(f.nom, t.image.filename().native())) t.image = std::move(f.chemin);
    }
  }
  // Not followed when it is a link; not listed when it is not a folder.
  auto originaux = tenue->sous_dossier(std::string(ORIGINAUX));
  if (!originaux && genre_de(*tenue, std::string(ORIGINAUX)) == plateforme::Genre::Dossier)
    lecture.erreurs.push_back(texte_chemin_et_erreur(racine / ORIGINAUX, originaux.error()));
  FichiersDesOriginaux fichiers_des_originaux;
  if (originaux) {
    fichiers.clear();
    lister_les_mois(*originaux, fichiers, lecture.erreurs);
    for (FichierDeMois& f : fichiers) {
      fichiers_des_originaux[f.mois].insert(f.nom);
      if (auto nom = coeur::lire_chemin_document(ORIGINAUX, f.mois, f.nom)) {
        trouvees[{std::move(nom->mois), std::move(nom->nom)}].document = true;
      } else if (auto original = coeur::lire_chemin_image(f.mois, f.nom)) {
        trouvees[{std::move(original->mois), std::move(original->nom)}].original = true;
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
    const bool image_trouvee = !trouvee.image.empty();
    entree.fichier_image = image_trouvee ? std::move(trouvee.image) : chemin_dans(racine, coeur::chemin_image(*nom));
    entree.fichier_document = chemin_dans(racine, coeur::chemin_document(*nom));
    entree.fichier_original = chemin_dans(racine, coeur::chemin_original(*nom));
    entree.a_document = trouvee.document;
    entree.a_original = trouvee.original;
    if (image_trouvee) {
      if (auto m = plateforme::metadonnees(entree.fichier_image)) entree.estampille = Estampille{m->taille, m->modification};
    }
    if (trouvee.document) lire_le_document(entree, fichiers_des_originaux);
    (entree.estampille ? lecture.visibles : lecture.sans_image).push_back(std::move(entree));
  }
  return lecture;
}

bool image_prise_avant(std::string_view nom, std::string_view autre) {
  constexpr std::string_view PNG = ".png";
  if (nom.ends_with(PNG) != autre.ends_with(PNG)) return nom.ends_with(PNG);
  return nom < autre;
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
