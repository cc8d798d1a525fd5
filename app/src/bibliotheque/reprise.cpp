// The records of the library's operations under way, and finishing at start those a kill cut.
#include "bibliotheque/reprise.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include <unistd.h>

#include <fmt/format.h>

#include "bibliotheque/lecture.hpp"
#include "bibliotheque/visible.hpp"
#include "ecriture_atomique.hpp"
#include "lecture_bornee.hpp"
#include "plateforme/corbeille.hpp"
#include "plateforme/sous_la_racine.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view ORIGINAUX = ".originaux";

// A record's fields, each ended by a NUL: this form's mark, the kind, the capture's month and
// stem, then the kind's own fields.
constexpr std::string_view MARQUE = "kestrani/operation/1";
// Enough for a new capture's document with a long window title, or three file names.
constexpr std::size_t TAILLE_MAX_DU_RELEVE = 64 * 1024;

constexpr std::string_view JETES = "jetes";
constexpr std::string_view REFUSES = "refuses";
// The last field of a record its operation left after a failure of its own, not cut by a stop.
constexpr std::string_view LAISSEE = "laissee";

std::string_view nom_du_genre(GenreDOperation genre) {
  return genre == GenreDOperation::Classement ? "classement" : "corbeille";
}

// The digits of the stem's fingerprint a record's name keeps.
constexpr std::size_t CHIFFRES_DE_L_EMPREINTE = 16;

// ".<kind>-<month>-<the stem's fingerprint, cut>": one name per capture and kind, whatever its
// stem's length.
std::string nom_du_releve(GenreDOperation genre, const coeur::NomDeCapture& capture) {
  const std::string empreinte = coeur::empreinte_sha256(
      std::span(reinterpret_cast<const std::uint8_t*>(capture.nom.data()), capture.nom.size()));
  return fmt::format(".{}-{}-{}", nom_du_genre(genre), capture.mois, empreinte.substr(0, CHIFFRES_DE_L_EMPREINTE));
}

// Whether `nom` is one a record bears (nom_du_releve).
bool est_nom_de_releve(std::string_view nom) {
  for (const GenreDOperation genre : {GenreDOperation::Classement, GenreDOperation::Corbeille}) {
    const std::string debut = fmt::format(".{}-", nom_du_genre(genre));
    if (!nom.starts_with(debut)) continue;
    const std::string_view reste = nom.substr(debut.size());
    constexpr std::size_t MOIS = 7;  // "YYYY-MM"
    if (reste.size() != MOIS + 1 + CHIFFRES_DE_L_EMPREINTE || !coeur::est_un_mois(reste.substr(0, MOIS)) ||
        reste[MOIS] != '-')
      return false;
    return std::all_of(reste.begin() + MOIS + 1, reste.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  }
  return false;
}

void oublier(const plateforme::DossierTenu& originaux, const std::string& nom) {
  ::unlinkat(originaux.fd(), nom.c_str(), 0);
}

// A record written whole; a failure names the folder, the record's own name being no one's concern.
tl::expected<void, std::string> ecrire_releve(const plateforme::DossierTenu& originaux, const std::string& nom,
                                              std::string_view texte) {
  auto ecrit = plateforme::ecrire_atomiquement(
      originaux, nom, std::span(reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()));
  if (!ecrit) return tl::unexpected(phrase_d_echec_d_ecriture(originaux.chemin(), ecrit.error()));
  return {};
}

// A record's text: its fields, each ended by a NUL.
std::string texte_du_releve(GenreDOperation genre, const coeur::NomDeCapture& capture,
                            const std::vector<std::string>& champs) {
  std::string texte;
  for (const std::string_view champ : {MARQUE, nom_du_genre(genre), std::string_view(capture.mois),
                                       std::string_view(capture.nom)}) {
    texte += champ;
    texte += '\0';
  }
  for (const std::string& champ : champs) {
    texte += champ;
    texte += '\0';
  }
  return texte;
}

// The text of a record its operation leaves after a failure of its own.
std::string laissee(std::string texte) {
  texte += LAISSEE;
  texte += '\0';
  return texte;
}

// Whether a record's field is a plain name, as file names are: nothing it gives reaches past the
// folders the library keeps the capture in.
bool nom_simple(std::string_view nom) { return nom.find('/') == std::string_view::npos; }

// A record read back, its fields checked: its capture's name reads as one, and each file it names
// is one of that capture's, a plain name in its folder.
struct Releve {
  GenreDOperation genre = GenreDOperation::Classement;
  coeur::NomDeCapture capture;
  std::vector<std::string> champs;
  bool laisse_par_un_echec = false;
};

std::optional<Releve> lire_releve(const plateforme::DossierTenu& originaux, const std::string& nom) {
  auto fichier = plateforme::FichierALire::ouvrir(originaux, nom);
  std::string texte;
  if (!fichier || !fichier->lire(texte, TAILLE_MAX_DU_RELEVE + 1) || texte.size() > TAILLE_MAX_DU_RELEVE)
    return std::nullopt;
  std::vector<std::string> champs;
  for (std::string_view reste = texte; !reste.empty();) {
    const std::size_t fin = reste.find('\0');
    if (fin == std::string_view::npos) return std::nullopt;
    champs.emplace_back(reste.substr(0, fin));
    reste.remove_prefix(fin + 1);
  }
  if (champs.size() < 4 || champs[0] != MARQUE) return std::nullopt;
  Releve r;
  if (champs[1] == nom_du_genre(GenreDOperation::Corbeille)) r.genre = GenreDOperation::Corbeille;
  else if (champs[1] != nom_du_genre(GenreDOperation::Classement)) return std::nullopt;
  auto capture = coeur::lire_chemin_image(champs[2], champs[3] + ".png");
  if (!capture || !nom_simple(champs[3]) || capture->nom != champs[3] || nom_du_releve(r.genre, *capture) != nom)
    return std::nullopt;
  r.capture = std::move(*capture);
  r.champs.assign(champs.begin() + 4, champs.end());
  r.laisse_par_un_echec = !r.champs.empty() && r.champs.back() == LAISSEE;
  if (r.laisse_par_un_echec) r.champs.pop_back();
  if (r.genre == GenreDOperation::Classement) return r.champs.size() == 1 ? std::optional(std::move(r)) : std::nullopt;
  if (r.champs.size() != 4 || (r.champs[0] != JETES && r.champs[0] != REFUSES)) return std::nullopt;
  const std::pair<DossierDeMois, RoleDeFichier> roles[] = {{DossierDeMois::Images, RoleDeFichier::Image},
                                                           {DossierDeMois::Originaux, RoleDeFichier::Document},
                                                           {DossierDeMois::Originaux, RoleDeFichier::Original}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto fichier_lu = fichier_de_capture(roles[i].first, r.capture.mois, r.champs[i + 1]);
    // Its stem, a plain name, and an extension: a plain name too.
    if (!fichier_lu || fichier_lu->capture != r.capture || fichier_lu->role != roles[i].second) return std::nullopt;
  }
  return r;
}

// The capture as the library would list it, its files at the names the record gives.
EntreeBibliotheque entree_du_releve(const fs::path& racine, const Releve& r) {
  EntreeBibliotheque e;
  e.mois = r.capture.mois;
  e.nom = r.capture.nom;
  const fs::path originaux = racine / ORIGINAUX / r.capture.mois;
  if (r.genre == GenreDOperation::Corbeille) {
    e.fichier_image = racine / r.capture.mois / r.champs[1];
    e.fichier_document = originaux / r.champs[2];
    e.fichier_original = originaux / r.champs[3];
  } else {
    e.fichier_image = chemin_dans(racine, coeur::chemin_image(r.capture));
    e.fichier_document = chemin_dans(racine, coeur::chemin_document(r.capture));
    e.fichier_original = chemin_dans(racine, coeur::chemin_original(r.capture));
  }
  return e;
}

// Whether the record still bears its name, asked under the capture's lock: an operation under way
// removes its own before it lets the lock go.
bool toujours_la(const plateforme::DossierTenu& originaux, const std::string& nom) {
  const auto genre = originaux.genre_de(nom);
  return genre && *genre == plateforme::Genre::Fichier;
}

// The info files in the bin of the capture's files that never came there, removed, with what a
// stop left of them: those under ".originaux" when their folder `originaux_du_mois` is there, and
// the visible image's. Under the capture's lock.
void retirer_les_infos_orphelines(const fs::path& racine,
                                  const std::optional<plateforme::DossierTenu>& originaux_du_mois,
                                  const EntreeBibliotheque& e) {
  if (originaux_du_mois) {
    plateforme::retirer_les_infos_sans_fichier(*originaux_du_mois, e.fichier_document.filename());
    plateforme::retirer_les_infos_sans_fichier(*originaux_du_mois, e.fichier_original.filename());
  }
  if (auto mois = plateforme::tenir_sous_la_racine(racine / e.mois, 1, false); mois && *mois)
    plateforme::retirer_les_infos_sans_fichier(**mois, e.fichier_image.filename());
}

// Under the capture's lock: the filing's document put in place when its original came and no
// document did. False when the original never came, or is another's (a later filing of the same
// stem): nothing of this filing is in the library.
tl::expected<bool, std::string> completer_le_document(const plateforme::DossierTenu& mois,
                                                      const EntreeBibliotheque& e, const std::string& texte) {
  auto document = coeur::lire_document(texte);
  if (!document) return tl::unexpected(coeur::afficher_erreur(document.error()));
  const std::string original = e.fichier_original.filename();
  auto png = lire_original(mois, original, document->origine);
  if (!png) {
    // What the core refuses (another image than the document's) is not this filing's original.
    const auto* raison = std::get_if<std::error_code>(&png.error());
    if (!raison || plateforme::signifie_absent(*raison)) return false;
    return tl::unexpected(phrase_de_lecture_refusee(e.fichier_original, *raison));
  }
  if (coeur::empreinte_sha256(png->octets) != document->origine.sha256) return false;
  const std::string nom_du_document = e.fichier_document.filename();
  auto la = mois.genre_de(nom_du_document);
  if (!la) return tl::unexpected(texte_chemin_et_erreur(e.fichier_document, la.error()));
  if (!*la)
    if (auto ecrit = ecrire_fichier_atomique(mois, nom_du_document, texte); !ecrit)
      return tl::unexpected(std::move(ecrit.error()));
  return true;
}

}  // namespace

tl::expected<OperationEnregistree, std::string> OperationEnregistree::commencer(const fs::path& racine,
                                                                              GenreDOperation genre,
                                                                              const coeur::NomDeCapture& capture,
                                                                              const std::vector<std::string>& champs) {
  std::string nom = nom_du_releve(genre, capture);
  auto originaux = tenir_le_dossier_de(racine / ORIGINAUX / nom, 1, false);
  if (!originaux) return tl::unexpected(std::move(originaux.error()));
  const auto avant = originaux->genre_de(nom);
  const bool reprise = avant && *avant;
  std::string texte = texte_du_releve(genre, capture, champs);
  if (auto ecrit = ecrire_releve(*originaux, nom, texte); !ecrit) return tl::unexpected(std::move(ecrit.error()));
  return OperationEnregistree(std::move(*originaux), std::move(nom), std::move(texte), reprise);
}

tl::expected<OperationEnregistree, std::string> OperationEnregistree::commencer_classement(
    const fs::path& racine, const coeur::NomDeCapture& capture, const std::string& document) {
  return commencer(racine, GenreDOperation::Classement, capture, {document});
}

tl::expected<OperationEnregistree, std::string> OperationEnregistree::commencer_corbeille(const EntreeBibliotheque& e,
                                                                                        LiensEnPlace liens) {
  return commencer(e.fichier_image.parent_path().parent_path(), GenreDOperation::Corbeille, {e.mois, e.nom},
                   {std::string(liens == LiensEnPlace::Jetes ? JETES : REFUSES), e.fichier_image.filename(),
                    e.fichier_document.filename(), e.fichier_original.filename()});
}

void OperationEnregistree::terminer() { oublier(originaux_, nom_); }

void OperationEnregistree::laisser() { (void)ecrire_releve(originaux_, nom_, laissee(texte_)); }

bool classement_en_cours(const plateforme::DossierTenu& originaux, const coeur::NomDeCapture& capture) {
  const std::optional<Releve> releve = lire_releve(originaux, nom_du_releve(GenreDOperation::Classement, capture));
  return releve && !releve->laisse_par_un_echec;
}

OperationsInachevees reprendre_les_operations_interrompues(const fs::path& racine,
                                                          const std::function<ChoixDeFiligrane()>& filigrane) {
  OperationsInachevees inachevees;
  auto tenu = plateforme::tenir_sous_la_racine(racine / ORIGINAUX, 1, false);
  if (!tenu || !*tenu) return inachevees;
  const plateforme::DossierTenu& originaux = **tenu;
  auto entrees = plateforme::lister_dossier(originaux);
  if (!entrees) return inachevees;
  std::optional<ChoixDeFiligrane> choix;
  for (const plateforme::EntreeDeDossier& fichier : *entrees) {
    if (fichier.genre != plateforme::Genre::Fichier) continue;
    // What a stop left of a record being written.
    if (const auto cible = plateforme::fichier_du_provisoire(fichier.nom); cible && est_nom_de_releve(*cible)) {
      plateforme::retirer_provisoire_abandonne(originaux, fichier.nom);
      continue;
    }
    const std::optional<Releve> releve = lire_releve(originaux, fichier.nom);
    if (!releve) continue;
    const EntreeBibliotheque e = entree_du_releve(racine, *releve);
    std::vector<EchecDUneCapture>& echecs =
        releve->laisse_par_un_echec ? inachevees.apres_un_echec : inachevees.apres_un_arret;
    // Left by a failure of its own, the capture is named: nothing else may tell which it is.
    const auto echouer = [&](std::string raison) {
      EchecDUneCapture echec = echec_de_la_capture(e, std::move(raison));
      if (releve->laisse_par_un_echec) {
        if (echec.cause.empty()) echec.cause = echec.raison;
        echec.raison = formater_libelle_valeur(textes().guillemets(e.nom), echec.raison);
      }
      echecs.push_back(std::move(echec));
    };
    // A filing cut by a stop that this start, holding its capture, cannot finish either is over:
    // marked as left by a failure, its files are the library's to list, no longer those of a
    // filing under way, and a later start still finishes it.
    const auto laisser_le_classement = [&] {
      if (!releve->laisse_par_un_echec)
        (void)ecrire_releve(originaux, fichier.nom, laissee(texte_du_releve(releve->genre, releve->capture, releve->champs)));
    };
    auto mois = plateforme::tenir_dans(originaux, e.mois);
    if (!mois) {
      echouer(phrase_du_refus(mois.error()));
      continue;
    }
    // Nothing of the capture left under ".originaux": a filing put nothing in place, a move to the
    // bin has only the visible image left to move.
    if (!*mois && releve->genre == GenreDOperation::Classement) {
      oublier(originaux, fichier.nom);
      continue;
    }
    // The start never waits for a capture's lock: one another copy holds (at work on it, or stuck)
    // is left to that copy, or to a later start.
    if (releve->genre == GenreDOperation::Corbeille) {
      {
        std::optional<plateforme::VerrouDeDossier> verrou;
        if (*mois) verrou.emplace(**mois, plateforme::AttenteDuVerrou::SansAttendre);
        if ((verrou && verrou->occupe()) || !toujours_la(originaux, fichier.nom)) continue;
        retirer_les_infos_orphelines(racine, *mois, e);
      }
      const LiensEnPlace liens = releve->champs[0] == JETES ? LiensEnPlace::Jetes : LiensEnPlace::Refuses;
      auto jete = mettre_a_la_corbeille(e, corbeille_systeme, liens);
      if (!jete) {
        echouer(std::move(jete.error().raison));
        continue;
      }
      // What stayed is said once; the files that stayed are the library's again, not the record's.
      if (auto restes = ce_qui_reste(e, jete->restes))
        echecs.push_back({e.nom, textes().pas_entierement_dans_la_corbeille(nom_cite(e.nom), *restes)});
    } else {
      {
        const plateforme::VerrouDeDossier verrou(**mois, plateforme::AttenteDuVerrou::SansAttendre);
        if (verrou.occupe() || !toujours_la(originaux, fichier.nom)) continue;
        auto complete = completer_le_document(**mois, e, releve->champs[0]);
        if (!complete) {
          echouer(std::move(complete.error()));
          laisser_le_classement();
          continue;
        }
        if (!*complete) {
          oublier(originaux, fichier.nom);
          continue;
        }
      }
      if (!choix) choix = filigrane();
      if (auto restauree = restaurer_image_visible(e, *choix); !restauree) {
        echouer(std::move(restauree.error()));
        laisser_le_classement();
        continue;
      }
    }
    oublier(originaux, fichier.nom);
  }
  return inachevees;
}

}  // namespace kestrani
