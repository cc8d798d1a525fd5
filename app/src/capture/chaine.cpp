// The capture chain.
#include "capture/chaine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "bibliotheque/classement.hpp"
#include "bibliotheque/visible.hpp"
#include "boite/jalons.hpp"
#include "capture/geometrie.hpp"
#include "capture/rangement.hpp"
#include "capture/vignette.hpp"
#include "coquille/accueil.hpp"
#include "coquille/application.hpp"
#include "coquille/fenetres.hpp"
#include "erreur.hpp"
#include "langue.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

// Time the hidden window takes to leave the screen before the monitors are captured.
constexpr auto DELAI_DE_CAPTURE = std::chrono::milliseconds(250);

// Every failure of the chain: the reason as the status message, back on the home window.
void echouer(EtatApplication& app, const boite::Contexte& ctx, std::string raison) {
  annoncer_echec(app, std::move(raison));
  afficher_accueil(app, ctx);
}

// The library views read the library again: the library window's and the editor's drawer.
void relire_les_vues(EtatApplication& app) {
  relire_bibliotheque(app.bibliotheque);
  if (!app.editeur) return;
  std::lock_guard l(app.editeur->verrou);
  if (Gestionnaire* vue = std::get_if<Gestionnaire>(&app.editeur->valeur.etat.tiroir)) lancer_lecture_bibliotheque(*vue);
}

// The window the capture shows: the one picked, or the first window holding the region's centre.
const FenetreCapturable* fenetre_de_la_capture(const SelectionEnCours& s, const EcranSelection& ecran,
                                               const RectPx& zone, ModeDeSelection mode, std::uint64_t fenetre) {
  if (mode == ModeDeSelection::Fenetre) return fenetre < s.fenetres.size() ? &s.fenetres[fenetre] : nullptr;
  if (!ecran.rectangle || s.fenetres.empty()) return nullptr;
  const RectBureau r = pixels_en_logique(zone, ecran.image->largeur, ecran.image->hauteur, *ecran.rectangle);
  return fenetre_au_centre(r, s.fenetres);
}

}  // namespace

LectureHorloge lire_horloge() {
  const std::time_t t = std::time(nullptr);
  LectureHorloge l;
  localtime_r(&t, &l.local);
  l.decalage = l.local.tm_gmtoff;
  return l;
}

std::string date_rfc3339(const LectureHorloge& l) {
  const std::tm& t = l.local;
  const long minutes = std::labs(l.decalage) / 60;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                     t.tm_hour, t.tm_min, t.tm_sec, l.decalage < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

coeur::Horodatage horodatage_de(const LectureHorloge& l) {
  const std::tm& t = l.local;
  const long annee = std::clamp<long>(static_cast<long>(t.tm_year) + 1900, 1, 9999);
  auto h = coeur::horodatage(static_cast<std::uint32_t>(annee), static_cast<std::uint32_t>(t.tm_mon + 1),
                             static_cast<std::uint32_t>(t.tm_mday), static_cast<std::uint32_t>(t.tm_hour),
                             static_cast<std::uint32_t>(t.tm_min),
                             // A leap second (60, from a clock that counts them) is named as 59.
                             static_cast<std::uint32_t>(std::min(t.tm_sec, 59)));
  if (!h) coeur::invariant_rompu("une date de l'horloge est une date");
  return *h;
}

void demarrer_capture(EtatApplication& app, const boite::Contexte& ctx) {
  if (std::holds_alternative<etape::Selection>(app.etape)) return;
  app.clavier_avant_la_capture = app.fenetre_au_clavier;
  if (std::holds_alternative<etape::Masquee>(app.etape)) {
    effectuer_capture(app, ctx, false);
    return;
  }
  const bool accueil = std::holds_alternative<etape::Accueil>(app.etape);
  masquer_la_racine(app, ctx);
  app.echeance_capture = std::chrono::steady_clock::now() + DELAI_DE_CAPTURE;
  app.accueil_visible = accueil;
  ctx.repeindre_apres(DELAI_DE_CAPTURE);
}

void effectuer_capture(EtatApplication& app, const boite::Contexte& ctx, bool accueil_visible) {
  // A capture starting now makes a pending delayed one pointless: it would capture again, over
  // the selection this one opens.
  app.echeance_capture.reset();
  boite::jalon("capture");
  const LectureHorloge horloge = lire_horloge();
  const Textes& t = textes();

  const Autorisation autorisation = app.source->autorisation();
  if (!autorisation.autorisee) return echouer(app, ctx, autorisation.note);
  const std::optional<PointBureau> curseur = app.source->position_curseur();
  std::vector<FenetreCapturable> fenetres = app.source->fenetres();
  auto capture = app.source->capturer_ecrans();
  boite::jalon("ecrans captures");
  if (!capture) return echouer(app, ctx, std::move(capture.error()));

  SelectionEnCours s;
  std::vector<std::string> echecs;
  for (EcranCapture& ecran : *capture) {
    for (const std::string& note : ecran.notes) s.notes.push_back(t.libelle_et_valeur(ecran.nom, note));
    if (!ecran.image) {
      echecs.push_back(t.libelle_et_valeur(ecran.nom, ecran.image.error()));
      continue;
    }
    s.ecrans.push_back(ecran_de_selection(std::move(ecran), fenetres));
  }
  capture->clear();
  if (s.ecrans.empty()) return echouer(app, ctx, t.aucun_ecran_capture(joindre_en_liste(echecs, t)));
  // Only where the system may refuse without a word is a capture of uniform screens no capture.
  if (app.source->refus_silencieux_possible() &&
      std::all_of(s.ecrans.begin(), s.ecrans.end(), [](const EcranSelection& e) { return image_uniforme(*e.image); }))
    return echouer(app, ctx, t.images_unies(app.source->nom(), autorisation.note));
  for (const std::string& echec : echecs) s.notes.push_back(t.non_capture(echec));

  if (curseur) {
    std::vector<std::optional<RectBureau>> rectangles;
    for (const EcranSelection& e : s.ecrans) rectangles.push_back(e.rectangle);
    s.ecran_du_curseur = moniteur_au_point(*curseur, rectangles).value_or(0);
  }
  s.horodatage = horodatage_de(horloge);
  s.date = date_rfc3339(horloge);
  s.fenetres = std::move(fenetres);

  s.etats_des_ecrans = partager_ecrans(s.ecrans);
  s.partagee = creer_selection_partagee(s.ecrans, s.ecran_du_curseur);
  s.accueil_visible = accueil_visible;
  app.etape = etape::Selection{std::make_unique<SelectionEnCours>(std::move(s))};
  ctx.commande(boite::ID_RACINE, boite::commande::PeindreMasquee{});
  ctx.repeindre();
}

void annuler_selection(EtatApplication& app, const boite::Contexte& ctx) {
  // The monitors may have changed since the overlays were made ready.
  garder_les_calques_prets(ctx);
  const auto* s = std::get_if<etape::Selection>(&app.etape);
  if ((s && s->selection->accueil_visible) || !app.icone_presente()) afficher_accueil(app, ctx);
  else masquer_la_racine(app, ctx);
  // The window the capture was asked from gets the keyboard back (a text being typed there goes on).
  if (std::optional<boite::IdFenetre> f = std::exchange(app.clavier_avant_la_capture, std::nullopt))
    rendre_le_clavier(app, ctx, *f);
}

void terminer_selection(EtatApplication& app, const boite::Contexte& ctx, std::size_t position, const RectPx& zone,
                        ModeDeSelection mode, std::uint64_t fenetre) {
  boite::jalon("selection terminee");
  EtapeCapture ancienne = std::exchange(app.etape, etape::Masquee{});
  auto* selection = std::get_if<etape::Selection>(&ancienne);
  if (!selection) return;
  garder_les_calques_prets(ctx);
  SelectionEnCours& s = *selection->selection;
  // The overlays close.
  s.etats_des_ecrans.clear();
  s.partagee.reset();
  const Textes& t = textes();

  // The settings' revision first: a change made while the image is made outdates it.
  const std::uint64_t revision = revision_du_magasin(app.magasin);
  const ChoixDeFiligrane choix_enregistrement = filigrane_du_magasin(app.magasin, MomentDuFiligrane::enregistrement);
  if (position >= s.ecrans.size()) return echouer(app, ctx, t.capture_non_rangee(t.ecran_inconnu));
  const EcranSelection& ecran = s.ecrans[position];
  if (auto dedans = verifier_zone(*ecran.image, zone); !dedans)
    return echouer(app, ctx, t.capture_non_rangee(dedans.error()));

  // The capture is cut out and filed on a thread of its own while the popup shows it.
  const FenetreCapturable* f = fenetre_de_la_capture(s, ecran, zone, mode, fenetre);
  coeur::Provenance provenance{s.date, f ? f->application : std::nullopt, f ? f->titre : std::nullopt};
  auto rangement = RangementEnCours::lancer(app.dossier_de_la_bibliotheque, ecran.image, zone, choix_enregistrement,
                                            s.horodatage, std::move(provenance),
                                            [ctx] { ctx.repeindre_fenetre(boite::ID_RACINE); });
  app.rangements.push_back(rangement);
  // The thumbnail: from the screen's image as it stands, or from the capture once its watermark
  // is on.
  tl::expected<ApercuDeVignette, std::string> apercu = tl::unexpected(std::string());
  std::shared_ptr<const ImageAnnotee> rendu;
  if (choix_enregistrement.a_appliquer() == nullptr) {
    apercu = ouvrir_vignette(ctx, *ecran.image, zone);
  } else {
    auto capture = rangement->capture();
    if (!capture) return echouer(app, ctx, t.capture_non_rangee(capture.error()));
    rendu = std::move(*capture);
    apercu = ouvrir_vignette(ctx, rendu->image, {0, 0, rendu->image.largeur, rendu->image.hauteur});
  }
  if (!apercu) return echouer(app, ctx, t.libelle_et_valeur(t.rangee, apercu.error()));
  boite::jalon("vignette faite");

  auto v = std::make_unique<EtatVignette>();
  v->texture = std::move(apercu->texture);
  v->rectangle = ecran.rectangle;
  v->zone_de_travail = ecran.zone_de_travail;
  v->nom = ecran.nom;
  v->placement = ecran.placement;
  v->index = ecran.index;
  v->echelle = ecran.echelle;
  v->rangement = std::move(rangement);
  v->rendu = std::move(rendu);
  v->largeur = zone.largeur;
  v->hauteur = zone.hauteur;
  v->apercu_png = std::move(apercu->apercu_png);
  v->revision = revision;
  // Said once the files are on the disk for good.
  if (!s.notes.empty()) v->annonce = {joindre_en_liste(s.notes, t), {}, GenreMessage::Information};
  else if (std::holds_alternative<ChoixDeFiligrane::Erreur>(choix_enregistrement))
    v->annonce = {suffixe_filigrane(t.rangee, "", choix_enregistrement), {}, GenreMessage::Echec};
  else v->annonce = {std::string(t.rangee), {}, GenreMessage::Information};
  app.message.reset();
  namespace cmd = boite::commande;
  ctx.commande(boite::ID_RACINE, cmd::Decorations{false});
  ctx.commande(boite::ID_RACINE, cmd::NiveauFenetre{boite::Niveau::ToujoursDevant});
  placer_le_popup(ctx, *v);
  app.etape = etape::Vignette{std::move(v)};
  ctx.commande(boite::ID_RACINE, cmd::Visible{true});
  ctx.commande(boite::ID_RACINE, cmd::Focus{});
  ctx.repeindre();
}

void suivre_les_rangements(EtatApplication& app, const boite::Contexte& ctx) {
  const Textes& t = textes();
  auto* vignette = std::get_if<etape::Vignette>(&app.etape);
  EtatVignette* v = vignette ? vignette->vignette.get() : nullptr;
  for (auto it = app.rangements.begin(); it != app.rangements.end();) {
    std::optional<RangementEnCours::Issue> issue = (*it)->issue();
    if (!issue) {
      ++it;
      continue;
    }
    const bool du_popup = v && v->rangement == *it;
    it = app.rangements.erase(it);
    if (*issue) relire_les_vues(app);
    if (du_popup) {
      // The capture is made by now: the popup takes it, and lets the filing go.
      (void)capture_de_la_vignette(*v);
      v->rangement.reset();
      if (*issue) {
        v->place = Rangee{std::move(**issue)};
        app.message = v->annonce;
        app.message->instant = std::chrono::steady_clock::now();
      } else {
        v->place = NonRangee{issue->error()};
        annoncer_echec(app, t.capture_non_rangee(issue->error()));
      }
      ctx.repeindre();
    } else if (!*issue) {
      // The popup is gone: the home window says it.
      annoncer_echec(app, t.capture_non_rangee(issue->error()));
      ctx.repeindre();
    }
  }
}

void attendre_le_rangement(EtatApplication& app, const boite::Contexte& ctx, EtatVignette& v) {
  if (!v.rangement) return;
  v.rangement->attendre();
  suivre_les_rangements(app, ctx);
}

}  // namespace kestrani
