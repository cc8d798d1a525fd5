// The editor window's state: creation, opening, closing, messages, and the steps of a frame that
// decide without drawing.
#include "editeur/etat.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include "editeur/enregistrement.hpp"
#include "editeur/original.hpp"
#include "langue.hpp"
#include "plateforme/memoire.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

EtatEditeur nouvel_editeur(const boite::Contexte& ctx, std::optional<SourceOuverture> source,
                           tl::expected<std::filesystem::path, std::string> dossier, Magasin magasin,
                           std::shared_ptr<SouvenirBibliotheque> souvenir) {
  EtatEditeur e;
  e.contexte = ctx;
  // The render thread is started before the drawer or any capture, so the first capture's jobs
  // have a thread to go to.
  e.fil_de_rendu = demarrer_fil_de_rendu(ctx, ID_FENETRE_EDITEUR);
  if (dossier) {
    e.tiroir = nouveau_gestionnaire(ctx, *dossier, ModeBibliotheque::Tiroir, ID_FENETRE_EDITEUR, "", magasin, {}, {},
                                    std::move(souvenir));
  } else {
    // Without a library folder, the drawer holds the reason instead of a view, and fenetre.cpp
    // shows that text.
    e.tiroir = std::move(dossier.error());
  }
  e.tiroir_ouvert = lire_tiroir_ouvert(ctx).value_or(true);
  // The store is moved in only after the drawer was built from it, so these two steps must keep
  // this order.
  e.magasin_configuration = std::move(magasin);
  // Opened last, once the state is complete, because opening installs a session that reads
  // fil_de_rendu.
  if (source) ouvrir_source(e, std::move(*source));
  return e;
}

void ouvrir_dans_editeur(EtatEditeur& etat, const std::filesystem::path& chemin) {
  ouvrir_ou_differer(etat, SourceOuverture{SourceOuverture::Chemin{chemin}});
}

void ouvrir_dans_editeur(EtatEditeur& etat, SourceOuverture source) { ouvrir_ou_differer(etat, std::move(source)); }

bool document_modifie(const EtatEditeur& etat) { return etat.edition && modele_modifie(etat.edition->modele); }

void ouvrir_ou_differer(EtatEditeur& etat, SourceOuverture source) {
  // The latest capture asked for wins over a paste still on its way.
  abandonner_le_collage(etat);
  // Nothing to lose: open now. Otherwise the assignment below replaces any action held before.
  if (!document_modifie(etat)) {
    ouvrir_source(etat, std::move(source));
    return;
  }
  etat.action_en_attente = ActionEnAttente{ActionEnAttente::Ouvrir{std::move(source)}};
}

void demander_fermeture(EtatEditeur& etat) {
  abandonner_le_choix(etat);
  // An unmodified document lets the window close at once; otherwise the Fermer action waits for
  // poser_la_question in a later frame.
  if (!document_modifie(etat)) {
    etat.fermeture_permise = true;
    return;
  }
  etat.action_en_attente = ActionEnAttente{ActionEnAttente::Fermer{}};
}

bool fermeture_en_attente(const EtatEditeur& etat) {
  const auto fermer = [](const ActionEnAttente& a) { return std::holds_alternative<ActionEnAttente::Fermer>(a.genre); };
  if (etat.action_en_attente && fermer(*etat.action_en_attente)) return true;
  // The weak pointer is alive only while the save's continuation holds the action, so an expired
  // one means that save finished or was given up.
  const std::shared_ptr<const ActionEnAttente> apres = etat.action_apres_enregistrement.lock();
  return apres && fermer(*apres);
}

boite::DescriptionFenetre constructeur_editeur() {
  boite::DescriptionFenetre d;
  d.titre = titre_complet(textes().editeur);
  d.id_application = "kestrani";
  d.taille_interieure = boite::Vec2{1280, 820};
  d.taille_min = boite::Vec2{mesures_du_theme().largeur_min_editeur, 420};
  return d;
}

void informer(EtatEditeur& etat, std::string texte) {
  etat.message = MessageHorodate{std::move(texte), std::chrono::steady_clock::now(), GenreMessage::Information};
}

void annoncer_echec(EtatEditeur& etat, std::string texte) {
  etat.message = MessageHorodate{std::move(texte), std::chrono::steady_clock::now(), GenreMessage::Echec};
}

void installer_capture(EtatEditeur& etat, CaptureOuverte capture, std::optional<std::filesystem::path> chemin) {
  SessionEditeur session;
  session.modele = nouveau_modele(capture.document);
  session.taille_rendue = {capture.document.origine.largeur, capture.document.origine.hauteur};
  session.capture_ouverte = std::move(capture);
  session.chemin_ouvert = std::move(chemin);
  // Every job number up to the thread's current one belongs to an earlier capture: with numero 7,
  // premier_travail is 8 and a late result 7 is ignored.
  session.premier_travail = etat.fil_de_rendu.numero + 1;
  etat.edition = std::move(session);
  // A question about the capture that was open goes with it.
  etat.modifie_ailleurs.reset();
}

std::optional<coeur::ChangementDImage> accepter_resultat(EtatEditeur& etat, ResultatDeRendu resultat,
                                                         std::uint32_t cote_max) {
  if (!etat.edition) return std::nullopt;
  SessionEditeur& s = *etat.edition;
  // dernier_affiche starts at 0, below premier_travail, and that test means no picture of this
  // capture has been shown yet.
  if (resultat.numero < s.premier_travail || resultat.numero <= s.dernier_affiche) return std::nullopt;
  // A refused result keeps the picture shown; before the first one, the canvas tells why instead.
  const auto refuser = [&](std::string raison) -> std::optional<coeur::ChangementDImage> {
    // The canvas shows the reason only while it has no picture of this capture; once one is shown
    // it stays and only the message tells.
    if (s.dernier_affiche < s.premier_travail) s.rendu_impossible = raison;
    annoncer_echec(etat, std::move(raison));
    return std::nullopt;
  };
  if (std::string* erreur = std::get_if<std::string>(&resultat.image)) return refuser(textes().rendu_echoue(*erreur));
  coeur::ChangementDImage& image = std::get<coeur::ChangementDImage>(resultat.image);
  if (const coeur::ImageRvba* entiere = image.entiere.get()) {
    // cote_max is the largest texture side the caller allows; a larger picture could not be
    // uploaded.
    if (entiere->largeur > cote_max || entiere->hauteur > cote_max)
      return refuser(textes().image_trop_grande(entiere->largeur, entiere->hauteur, cote_max));
  } else if (s.dernier_affiche < s.premier_travail) {
    return std::nullopt;
  }
  s.rendu_impossible.reset();
  // The capture's first picture: what opening it cost (the file, its decoding, this picture once
  // it is uploaded) is freed by then, and given back to the system.
  if (s.dernier_affiche < s.premier_travail) plateforme::rendre_la_memoire_libre_dans(std::chrono::seconds(2));
  // Recording the number here is what makes older results fail the test above from now on.
  s.dernier_affiche = resultat.numero;
  s.taille_rendue = {resultat.disposition.largeur, resultat.disposition.hauteur};
  s.origine_dans_le_rendu = {resultat.disposition.x, resultat.disposition.y};
  s.avec_cadre = resultat.encadre;
  return std::move(image);
}

void annoncer_plafond(EtatEditeur& etat) {
  if (!etat.edition) return;
  // The cap is cleared as it is read, so each one is announced once.
  const std::optional<Plafond> plafond = std::exchange(etat.edition->modele.plafond_atteint, std::nullopt);
  if (!plafond) return;
  const Textes& t = textes();
  switch (*plafond) {
    case Plafond::Annotations: annoncer_echec(etat, t.annotations_au_plafond(coeur::ANNOTATIONS_MAX)); return;
    case Plafond::PointsDuTrait: annoncer_echec(etat, t.trait_au_plafond(coeur::POINTS_PAR_TRAIT_MAX)); return;
    case Plafond::PointsDuDocument: annoncer_echec(etat, t.points_au_plafond(coeur::POINTS_MAX)); return;
  }
}

bool envoyer_si_change(EtatEditeur& etat) {
  if (!etat.edition) return false;
  SessionEditeur& s = *etat.edition;
  DocumentARendre a_rendre = document_a_rendre(s.modele, etat.style);
  // The text's error follows every frame, even when no job is sent.
  s.erreur_du_texte = std::move(a_rendre.message);
  if (s.dernier_envoye && *s.dernier_envoye == a_rendre.document) return false;
  // After a failed take-back the frames stop trying; only a save, a copy or an export resets this.
  if (s.reprise_impossible) return false;
  // The original may have been let go while the picture shown is the original itself; the job
  // needs it back before it is sent.
  if (auto repris = reprendre_l_original(etat); !repris) {
    // Said once: the frames after this one do not try again.
    annoncer_echec(etat, textes().rendu_echoue(repris.error()));
    return false;
  }
  // What changed since the picture shown is enough.
  const std::optional<std::uint64_t> tenue =
      s.texture_rendu && s.dernier_affiche >= s.premier_travail ? std::optional(s.dernier_affiche) : std::nullopt;
  envoyer_travail_de_rendu(etat.fil_de_rendu, a_rendre.document, s.capture_ouverte.original, tenue);
  // Kept only after the send, so a frame that sent nothing compares against the last job actually
  // sent.
  s.dernier_envoye = std::move(a_rendre.document);
  return true;
}

std::string titre_de_l_editeur(const EtatEditeur& etat) {
  if (!etat.edition) return titre_complet(textes().editeur);
  std::string nom = nom_affiche(etat.edition->capture_ouverte);
  if (modele_modifie(etat.edition->modele)) nom += " •";
  return titre_complet(nom);
}

bool fermeture_systeme(EtatEditeur& etat) {
  abandonner_le_choix(etat);
  // fermeture_confirmee lets the close that follows an answered question pass without asking a
  // second time.
  if (etat.fermeture_confirmee || !document_modifie(etat)) {
    etat.fermeture_permise = true;
    return false;
  }
  etat.action_en_attente = ActionEnAttente{ActionEnAttente::Fermer{}};
  // True makes the caller cancel the system's close; the question then holds it.
  return true;
}

namespace {

void executer_action(EtatEditeur& etat, ActionEnAttente action) {
  // Only Ouvrir and Fermer exist, so whatever is not Ouvrir closes.
  if (auto* ouvrir = std::get_if<ActionEnAttente::Ouvrir>(&action.genre)) {
    ouvrir_source(etat, std::move(ouvrir->source));
    return;
  }
  // Both flags: fermeture_permise ends the window now, and fermeture_confirmee keeps a later
  // system close from asking again.
  etat.fermeture_confirmee = true;
  etat.fermeture_permise = true;
}

}  // namespace

LibellesDAlerte libelles_de_la_question(const Textes& t) { return {t.enregistrer, t.ne_pas_enregistrer, t.annuler}; }

void repondre_a_la_question(EtatEditeur& etat, ReponseALaQuestion reponse) {
  // Taken out first, so the question is not asked again next frame, whatever the answer.
  std::optional<ActionEnAttente> action = std::exchange(etat.action_en_attente, std::nullopt);
  if (!action || reponse == ReponseALaQuestion::Annuler) return;
  if (reponse == ReponseALaQuestion::NePasEnregistrer) {
    executer_action(etat, std::move(*action));
    return;
  }
  // The action goes on once the capture is saved: at once, or when the chooser or the question
  // about a document changed elsewhere answered; a close stays pending meanwhile.
  auto suite = std::make_shared<ActionEnAttente>(std::move(*action));
  etat.action_apres_enregistrement = suite;
  enregistrer_capture_puis(etat, [suite](EtatEditeur& e) { executer_action(e, std::move(*suite)); });
}

}  // namespace kestrani
