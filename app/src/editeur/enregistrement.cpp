// Saving, exporting and copying the open capture.
#include "editeur/enregistrement.hpp"

#include <fmt/format.h>

#include "bibliotheque/gestionnaire.hpp"
#include "bibliotheque/visible.hpp"
#include "composants/boutons.hpp"
#include "composants/choix_de_fichier.hpp"
#include "ecriture_atomique.hpp"
#include "editeur/etat.hpp"
#include "editeur/original.hpp"
#include "editeur/ouverture.hpp"
#include "editeur/saisie_de_texte.hpp"
#include "langue.hpp"
#include "lecture_bornee.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/fils.hpp"
#include "plateforme/presse_papiers.hpp"
#include "presse_papiers_du_bureau.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace fs = std::filesystem;

namespace {

// ": name" in the catalogue's form of a label and a value, with an empty label.
std::string fin_avec_nom(std::string_view nom) { return textes().libelle_et_valeur("", nom); }

// A success message, or a failure one when the watermark could not be applied.
void annoncer_selon_filigrane(EtatEditeur& etat, std::string texte, const ChoixDeFiligrane& choix) {
  if (choix.erreur() != nullptr) annoncer_echec(etat, std::move(texte));
  else informer(etat, std::move(texte));
}

// Commits the text being typed; false after showing why it cannot be.
bool valider_le_texte_en_cours(EtatEditeur& etat) {
  auto valide = valider_texte(etat.edition->modele);
  if (valide) return true;
  annoncer_echec(etat, textes().texte_en_cours_non_ecrit(valide.error()));
  return false;
}

// The writes and messages of a save, once the capture has its place; `apres` runs once it is
// saved, now or after the question about a document changed elsewhere. The program's end waits for
// the writes as the user's own work.
void terminer_enregistrement(EtatEditeur& etat, SiModifieAilleurs si_modifie,
                             std::function<void(EtatEditeur&)> apres) {
  const plateforme::TravailDeLUtilisateur ecriture;
  if (auto repris = reprendre_l_original(etat); !repris) {
    annoncer_echec(etat, textes().enregistrement_impossible(repris.error()));
    return;
  }
  SessionEditeur& s = *etat.edition;
  const ChoixDeFiligrane choix = filigrane_du_magasin(etat.magasin_configuration, coeur::MomentDuFiligrane::enregistrement);
  auto ecrit = enregistrer_dans_bibliotheque(s.capture_ouverte, s.modele.document, choix, si_modifie);
  if (!ecrit) {
    if (std::holds_alternative<ModifieAilleurs>(ecrit.error())) {
      // The user chooses; the edits stay unsaved until then.
      etat.modifie_ailleurs = ConflitDEnregistrement{std::move(apres)};
      return;
    }
    annoncer_echec(etat, textes().enregistrement_impossible(std::get<std::string>(ecrit.error())));
    return;
  }
  marquer_enregistre(s.modele);
  if (!s.capture_ouverte.image_visible) {
    informer(etat, textes().enregistre_a_cote(texte_affichable(ecrit->document.filename())));
  } else {
    const fs::path image = *s.capture_ouverte.image_visible;
    etat.capture_enregistree = image;
    if (Gestionnaire* vue = std::get_if<Gestionnaire>(&etat.tiroir)) lancer_lecture_bibliotheque(*vue);
    std::string texte =
        ecrit->image_non_ecrite
            ? textes().image_pas_enregistree(raison_citee(*ecrit->image_non_ecrite))
            : suffixe_filigrane(textes().enregistre_dans_bibliotheque, fin_avec_nom(texte_affichable(image.filename())), choix);
    if (ecrit->original_reecrit) texte = textes().original_reecrit(texte);
    if (ecrit->image_non_ecrite) annoncer_echec(etat, std::move(texte));
    else annoncer_selon_filigrane(etat, std::move(texte), choix);
  }
  if (apres) apres(etat);
}

// Whether the document at the capture's place is no longer the one it last read or wrote: another
// text there, or one where there was none, or for a library capture none where there was one (the
// capture moved to the bin, or its document deleted, while it was open: writing would bring it
// back). It is read in `dossier`, the folder held that the save writes in, whatever stands at the
// folder's path by then; a library document's own name is not followed when it is a link (refused
// as one). Any other capture's document gone meanwhile is put back. A file too large to be a
// document is none this editor wrote.
tl::expected<bool, std::string> document_change_ailleurs(const CaptureOuverte& capture,
                                                         const plateforme::DossierTenu& dossier) {
  const fs::path& document = *capture.emplacement;
  const bool bibliotheque = capture.image_visible.has_value();
  auto texte = lire_texte_de_document(dossier, document.filename().native(), !bibliotheque);
  if (texte) return empreinte_du_texte(*texte) != capture.empreinte_du_document;
  const auto* erreur = std::get_if<std::error_code>(&texte.error());
  if (!erreur) return true;
  if (plateforme::signifie_absent(*erreur)) return bibliotheque && capture.empreinte_du_document.has_value();
  if (bibliotheque) return tl::unexpected(phrase_de_lecture_refusee(document, *erreur));
  return tl::unexpected(texte_chemin_et_erreur(document, *erreur));
}

// A library capture's visible image and document as the library finds them now, by the rule of
// its listing: one renamed since it was read (its extension put in capitals from a file manager)
// is followed; a document it no longer finds keeps its place.
void suivre_les_fichiers(CaptureOuverte& capture) {
  if (std::optional<fs::path> image = image_d_un_document(*capture.emplacement)) capture.image_visible = std::move(image);
  if (std::optional<fs::path> document = document_d_une_image(*capture.image_visible))
    capture.emplacement = std::move(document);
}

}  // namespace

void enregistrer_capture_puis(EtatEditeur& etat, std::function<void(EtatEditeur&)> apres) {
  if (!etat.edition) return;
  if (!valider_le_texte_en_cours(etat)) return;
  SessionEditeur& s = *etat.edition;
  if (s.capture_ouverte.emplacement) {
    terminer_enregistrement(etat, SiModifieAilleurs::Refuser, std::move(apres));
    return;
  }
  plateforme::DemandeDeFichier demande;
  demande.genre = plateforme::GenreDeDialogue::Enregistrer;
  demande.titre = std::string(textes().titre_enregistrer_capture);
  demande.nom_du_filtre = std::string(textes().image_png);
  demande.extensions = {"png"};
  demande.nom = nom_affiche(s.capture_ouverte);
  demander_un_fichier(
      etat, std::move(demande),
      [apres = std::move(apres)](EtatEditeur& e, std::optional<fs::path> chemin) {
        // The capture may have changed while our own chooser was shown: nothing is saved then.
        if (!chemin || !e.edition || e.edition->capture_ouverte.emplacement) return;
        SessionEditeur& session = *e.edition;
        if (auto place = enregistrer_a_cote(session.capture_ouverte, session.modele.document, *chemin); !place) {
          annoncer_echec(e, textes().enregistrement_impossible(raison_citee(place.error())));
          return;
        }
        terminer_enregistrement(e, SiModifieAilleurs::Refuser, std::move(apres));
      },
      textes().enregistrement_impossible);
}

LibellesDAlerte libelles_du_conflit(const Textes& t) { return {t.remplacer, t.recharger, t.annuler}; }

void repondre_au_conflit(EtatEditeur& etat, ReponseAuConflit reponse) {
  std::optional<ConflitDEnregistrement> conflit = std::exchange(etat.modifie_ailleurs, std::nullopt);
  if (!conflit || !etat.edition || reponse == ReponseAuConflit::Annuler) return;
  if (reponse == ReponseAuConflit::Remplacer) {
    terminer_enregistrement(etat, SiModifieAilleurs::Remplacer, std::move(conflit->apres));
    return;
  }
  // The other version is the capture on disk itself, opened in place of the edits: a library
  // capture from its visible image, with the document the library finds for it (or, that document
  // gone, on the original it keeps), any other from its document.
  const CaptureOuverte& capture = etat.edition->capture_ouverte;
  if (const std::optional<fs::path> chemin = capture.image_visible ? capture.image_visible : capture.emplacement)
    ouvrir_source(etat, SourceOuverture{SourceOuverture::Chemin{*chemin}});
}

bool enregistrer_capture(EtatEditeur& etat) {
  // Shared: our own chooser keeps the continuation past this call.
  auto enregistree = std::make_shared<bool>(false);
  enregistrer_capture_puis(etat, [enregistree](EtatEditeur&) { *enregistree = true; });
  return *enregistree;
}

tl::expected<void, std::string> enregistrer_a_cote(CaptureOuverte& capture, coeur::Document& document,
                                                   const fs::path& chemin) {
  const std::optional<std::string> nom = nom_de_fichier(chemin);
  if (!nom) return tl::unexpected(textes().nom_de_fichier_illisible(texte_affichable(chemin)));
  const std::string image = nom_avec_extension(*nom, {"png"});
  const std::string tronc = image.substr(0, image.size() - 4);
  const fs::path dossier = chemin.parent_path();
  const fs::path emplacement = dossier / (tronc + ".json");

  // The user confirmed the chosen path only: a file that already bears another name made from it
  // is not theirs to lose.
  for (const fs::path& derive : {dossier / image, emplacement}) {
    if (derive != chemin && plateforme::metadonnees_du_lien(derive))
      return tl::unexpected(texte_chemin_et_erreur(derive, std::make_error_code(std::errc::file_exists)));
  }

  document.origine.fichier = image;
  capture.document.origine.fichier = image;
  if (auto valide = coeur::valider_document(document); !valide) return tl::unexpected(coeur::afficher_erreur(valide.error()));
  capture.emplacement = emplacement;
  capture.original_a_ecrire = true;
  return {};
}

tl::expected<CaptureEnregistree, EchecDEnregistrement> enregistrer_dans_bibliotheque(CaptureOuverte& capture,
                                                                                    const coeur::Document& document,
                                                                                    const ChoixDeFiligrane& choix,
                                                                                    SiModifieAilleurs si_modifie) {
  using Echec = tl::unexpected<EchecDEnregistrement>;
  // A file or folder not written or not reached, its path shortened in its middle however long.
  const auto refus = [](std::string_view raison) { return Echec(raison_citee(raison)); };
  if (!capture.emplacement) return Echec(std::string(textes().aucun_emplacement));
  if (auto valide = coeur::valider_document(document); !valide) return Echec(coeur::afficher_erreur(valide.error()));

  // The visible image is made before anything is written: a render that fails writes nothing.
  std::optional<std::vector<std::uint8_t>> png;
  if (capture.image_visible) {
    auto image = coeur::aplatir_document(*capture.original, document, choix.a_appliquer());
    if (!image) return Echec(coeur::afficher_erreur(image.error()));
    auto encode = coeur::encoder_png(*image);
    if (!encode) return Echec(coeur::afficher_erreur(encode.error()));
    png = std::move(*encode);
  }

  // So are the folders written in, held: a library capture's are reached from the library root
  // without following any link below it (a link met there refuses the save), and every write goes
  // into the very folder reached, whatever is put in its place meanwhile. Any other capture's
  // folder is wherever the user placed it. A library image saved for the first time may be the
  // first of its month to have its original and document kept: their folder is made then.
  const bool nouvelle_dans_la_bibliotheque = capture.image_visible && capture.original_a_ecrire;
  auto dossier =
      tenir_le_dossier_de(*capture.emplacement, capture.image_visible ? 2 : 0, nouvelle_dans_la_bibliotheque);
  if (!dossier) return refus(dossier.error());
  std::optional<plateforme::DossierTenu> mois;
  if (capture.image_visible) {
    auto tenu = tenir_le_dossier_de(*capture.image_visible, 1, true);
    if (!tenu) return refus(tenu.error());
    mois = std::move(*tenu);
  }

  // The original the document names, then the document, then the picture drawn from it: stopped
  // at any point, the document on disk holds at least what the visible image shows, and a visible
  // image left older than its document is rendered again when the library reads it. Another
  // running copy saving this capture waits for the lock, then finds the document changed and asks
  // its user before replacing it.
  const plateforme::VerrouDeDossier verrou(*dossier);
  // A library capture's files are taken, under the lock, as the library finds them now, as every
  // action of the library takes them: one renamed since it was read is the one written. Only
  // their names may change, within the folders held.
  if (capture.image_visible) suivre_les_fichiers(capture);
  const fs::path& emplacement = *capture.emplacement;
  CaptureEnregistree enregistree;
  enregistree.document = emplacement;
  const std::string& fichier_original = document.origine.fichier;
  // A library capture's original moved to the bin (or deleted) while it was open comes back: the
  // very bytes the document's fingerprint names, at the place the library keeps it (the capture
  // opened only with its original there). Something else standing at its name is no original, as
  // the library's listing sees it: a link (dangling, or to another file) or a folder is neither
  // followed nor replaced, and the save is refused, saying what it is. Whenever the original
  // cannot be had back, the save is refused, and the edits stay unsaved. The original of a library
  // image saved for the first time never takes the place of anything bearing its name.
  if (capture.image_visible) {
    const fs::path original = emplacement.parent_path() / fichier_original;
    const auto present = dossier->genre_de(fichier_original);
    if (!present) return refus(texte_chemin_et_erreur(original, present.error()));
    if (*present && nouvelle_dans_la_bibliotheque)
      return Echec(textes().place_de_l_original_prise(raison_citee(texte_affichable(original))));
    if (*present)
      if (auto autre = refus_d_un_fichier_de_capture(original, **present)) return refus(phrase_du_refus(*autre));
    enregistree.original_reecrit = !*present && !nouvelle_dans_la_bibliotheque;
  }
  // Asked before anything is written: a save that stops at the question leaves every file as it
  // was, and the original still to be written back by the save that replaces.
  if (si_modifie == SiModifieAilleurs::Refuser) {
    auto change = document_change_ailleurs(capture, *dossier);
    if (!change) return refus(change.error());
    if (*change) return Echec(ModifieAilleurs{});
  }
  if (capture.original_a_ecrire || enregistree.original_reecrit) {
    if (auto ecrit = ecrire_fichier_atomique(*dossier, fichier_original, capture.octets_original); !ecrit) {
      if (enregistree.original_reecrit) return Echec(textes().original_pas_reecrit(raison_citee(ecrit.error())));
      return refus(ecrit.error());
    }
    capture.original_a_ecrire = false;
  }
  const std::string texte = coeur::ecrire_document(document);
  if (auto ecrit = ecrire_fichier_atomique(*dossier, emplacement.filename().native(), texte); !ecrit)
    return refus(ecrit.error());
  capture.empreinte_du_document = empreinte_du_texte(texte);
  // The annotations are saved: a picture that cannot be put in place is said, not a failure of
  // the save.
  if (png)
    if (auto ecrit = ecrire_fichier_atomique(*mois, capture.image_visible->filename().native(), *png); !ecrit)
      enregistree.image_non_ecrite = std::move(ecrit.error());
  return enregistree;
}

std::optional<coeur::ImageRvba> rendre_image_annotee(EtatEditeur& etat, const ChoixDeFiligrane& choix) {
  if (!etat.edition) return std::nullopt;
  if (!valider_le_texte_en_cours(etat)) return std::nullopt;
  if (auto repris = reprendre_l_original(etat); !repris) {
    annoncer_echec(etat, textes().rendu_echoue(repris.error()));
    return std::nullopt;
  }
  const SessionEditeur& s = *etat.edition;
  auto image = coeur::aplatir_document(*s.capture_ouverte.original, s.modele.document, choix.a_appliquer());
  if (!image) {
    annoncer_echec(etat, textes().rendu_echoue(coeur::afficher_erreur(image.error())));
    return std::nullopt;
  }
  return std::move(*image);
}

tl::expected<void, std::string> ecrire_png_exporte(const fs::path& chemin, const coeur::ImageRvba& image) {
  // The program's end waits for it as the user's own work.
  const plateforme::TravailDeLUtilisateur ecriture;
  auto png = coeur::encoder_png(image);
  if (!png) return tl::unexpected(coeur::afficher_erreur(png.error()));
  return ecrire_fichier_atomique(chemin, *png);
}

std::string nom_d_export(const CaptureOuverte& capture) {
  // The image's stem, its ".png" taken off in whatever case it is written.
  const std::string image = nom_avec_extension(nom_affiche(capture), {"png"});
  return fmt::format("{}-annotee.png", std::string_view(image).substr(0, image.size() - 4));
}

void exporter_png(EtatEditeur& etat) {
  if (!etat.edition) return;
  const ChoixDeFiligrane choix = filigrane_du_magasin(etat.magasin_configuration, coeur::MomentDuFiligrane::enregistrement);
  std::optional<coeur::ImageRvba> image = rendre_image_annotee(etat, choix);
  if (!image) return;
  const CaptureOuverte& capture = etat.edition->capture_ouverte;
  plateforme::DemandeDeFichier demande;
  demande.genre = plateforme::GenreDeDialogue::Enregistrer;
  demande.titre = std::string(textes().titre_exporter_image);
  demande.nom_du_filtre = std::string(textes().image_png);
  demande.extensions = {"png"};
  // The file is a PNG whatever name it is given.
  demande.ajouter_l_extension = true;
  demande.nom = nom_d_export(capture);
  if (capture.image_visible) demande.dossier = capture.image_visible->parent_path();
  else if (capture.emplacement) demande.dossier = capture.emplacement->parent_path();
  demander_un_fichier(
      etat, std::move(demande),
      [image = std::move(*image), choix](EtatEditeur& e, std::optional<fs::path> chemin) {
        if (!chemin) return;
        if (auto ecrit = ecrire_png_exporte(*chemin, image); !ecrit) {
          annoncer_echec(e, textes().export_impossible(raison_citee(ecrit.error())));
          return;
        }
        const std::string nom = chemin->has_filename() ? texte_affichable(chemin->filename()) : std::string();
        annoncer_selon_filigrane(e, suffixe_filigrane(textes().exporte, fin_avec_nom(nom), choix), choix);
      },
      textes().export_impossible);
}

void copier_image_annotee(EtatEditeur& etat, const boite::Contexte& ctx) {
  if (!etat.edition) return;
  const ChoixDeFiligrane choix = filigrane_du_magasin(etat.magasin_configuration, coeur::MomentDuFiligrane::copie);
  std::optional<coeur::ImageRvba> image = rendre_image_annotee(etat, choix);
  if (!image) return;
  if (auto copie = plateforme::copier_image(std::move(*image)); !copie) {
    annoncer_echec(etat, textes().copie_impossible(raison_de_la_copie_manquee(copie.error())));
    return;
  }
  lancer_reussite(ctx, id_reussite(REUSSITE_COPIER_EDITEUR));
  annoncer_selon_filigrane(etat, suffixe_filigrane(textes().image_annotee_copiee, textes().colle_ou_tu_veux, choix),
                           choix);
}

}  // namespace kestrani
