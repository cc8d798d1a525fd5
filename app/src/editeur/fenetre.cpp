// One frame of the editor window: render results, the close request, input, the bars, the library
// drawer, the status line, the canvas, the drawer's requests, the paste's notice and the message
// banner, the text-entry popup, the question about a document changed elsewhere or about unsaved
// changes, the keyboard kept for the text being typed, the render job and the title, in that order.
#include <algorithm>
#include <cmath>

#include "bibliotheque/tiroir.hpp"
#include "composants/alerte.hpp"
#include "composants/bandeau.hpp"
#include "composants/boutons.hpp"
#include "editeur/enregistrement.hpp"
#include "editeur/etat.hpp"
#include "editeur/original.hpp"
#include "editeur/interface.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"
#include "typographie.hpp"

namespace kestrani {

namespace {

// The drawer's side panel: its id, default width and the widths it may be given.
constexpr std::string_view ID_TIROIR = "tiroir-de-la-bibliotheque";
constexpr float LARGEUR_TIROIR = 228;
constexpr float LARGEUR_TIROIR_MIN = 212;
constexpr float LARGEUR_TIROIR_MAX = 604;
// Passed through duree_d_animation for the drawer's slide.
constexpr float DUREE_TIROIR = 0.2f;

// A band of `hauteur` cut from the top (or the bottom) of the area left.
boite::Rect couper_haut(boite::Rect& reste, float hauteur) {
  // The lower bound 0 keeps clamp's range valid when the area left has a negative height. A height
  // of 50 asked from 30 left gives a 30 band and leaves an empty area.
  hauteur = std::clamp(hauteur, 0.0f, std::max(0.0f, reste.hauteur()));
  const boite::Rect bande({reste.min.x, reste.min.y}, {reste.max.x, reste.min.y + hauteur});
  reste.min.y += hauteur;
  return bande;
}
boite::Rect couper_bas(boite::Rect& reste, float hauteur) {
  hauteur = std::clamp(hauteur, 0.0f, std::max(0.0f, reste.hauteur()));
  const boite::Rect bande({reste.min.x, reste.max.y - hauteur}, {reste.max.x, reste.max.y});
  reste.max.y -= hauteur;
  return bande;
}

// The last render result, taken in: an accepted picture replaces the texture's pixels, whole or
// in the rectangles that changed.
void prendre_le_rendu(EtatEditeur& etat, const boite::Contexte& ctx) {
  // Only the latest result is taken; accepter_resultat decides whether it is shown.
  std::optional<ResultatDeRendu> resultat = dernier_resultat_de_rendu(etat.fil_de_rendu);
  if (!resultat) return;
  std::optional<coeur::ChangementDImage> image =
      accepter_resultat(etat, std::move(*resultat), ctx.taille_max_texture());
  if (!image) return;
  std::optional<boite::Texture>& texture = etat.edition->texture_rendu;
  if (const std::shared_ptr<const coeur::ImageRvba>& entiere = image->entiere) {
    // The pixel view is built together with the shared image it points into, and that image is
    // what the texture receives.
    boite::PixelsPartages pixels(entiere, entiere->pixels.data());
    if (texture)
      ctx.remplacer_pixels(*texture, entiere->largeur, entiere->hauteur, std::move(pixels));
    else
      texture = ctx.creer_texture("capture", entiere->largeur, entiere->hauteur, std::move(pixels),
                                  boite::Filtrage::Lineaire);
    return;
  }
  // Rectangles need an existing texture to land in; an empty list changes nothing.
  if (!texture || image->morceaux.empty()) return;
  // The pieces are moved into one shared vector so that every zone can carry it along with the
  // pointer into its own piece.
  auto morceaux = std::make_shared<const std::vector<coeur::MorceauDImage>>(std::move(image->morceaux));
  std::vector<boite::ZoneDeTexture> zones;
  zones.reserve(morceaux->size());
  for (const coeur::MorceauDImage& m : *morceaux)
    zones.push_back({m.x, m.y, m.largeur, m.hauteur, boite::PixelsPartages(morceaux, m.pixels.data())});
  ctx.modifier_pixels(*texture, std::move(zones));
}

// The capture the drawer highlights: the visible image, else the path opened.
std::optional<std::filesystem::path> capture_a_signaler(const EtatEditeur& etat) {
  if (!etat.edition) return std::nullopt;
  // The visible image wins because the drawer lists library captures by that path.
  if (etat.edition->capture_ouverte.image_visible) return etat.edition->capture_ouverte.image_visible;
  return etat.edition->chemin_ouvert;
}

// The drawer: a resizable side panel that slides open and shut, its body drawn by the library.
void tiroir(EtatEditeur& etat, boite::Ui& ui, boite::Rect& reste) {
  const boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const boite::Id id = boite::Id::de(ID_TIROIR);
  const float t = ctx.animer_bool(boite::Id::de("animation").avec(ID_TIROIR), etat.tiroir_ouvert,
                                  duree_d_animation(DUREE_TIROIR));
  // t runs from 0 when shut to 1 when open; at 0 the drawer takes no room and the area left is
  // untouched.
  if (t <= 0) return;
  // The width is stored in the context under the drawer's id and starts at LARGEUR_TIROIR until it
  // is dragged.
  float largeur = ctx.lire<float>(id.avec("largeur")).value_or(LARGEUR_TIROIR);
  const float ouverture = sortie_cubique(t);
  // Eased, rounded to a whole width, and never wider than what is left: 228 at an easing of 0.5
  // shows 114.
  const float visible = std::min(std::round(largeur * ouverture), std::max(0.0f, reste.largeur()));
  const boite::Rect panneau({reste.min.x, reste.min.y}, {reste.min.x + visible, reste.max.y});
  reste.min.x += visible;

  ui.peintre().rect_plein(panneau, 0, p.fond);
  const bool ouvert_avant = etat.tiroir_ouvert;
  // The body keeps its full width, and its right edge follows the panel's, so while the drawer
  // slides its contents move in from the left instead of being squeezed.
  boite::Ui corps = ui.enfant(boite::Rect({panneau.max.x - largeur, panneau.min.y}, panneau.max),
                              boite::Disposition::haut_bas());
  std::variant<Gestionnaire*, std::string_view> vue = std::string_view();
  if (Gestionnaire* g = std::get_if<Gestionnaire>(&etat.tiroir)) vue = g;
  else vue = std::string_view(std::get<std::string>(etat.tiroir));
  panneau_du_tiroir(corps, etat.titre, vue, capture_a_signaler(etat));
  ui.peintre().segment({panneau.max.x - 0.5f, panneau.min.y}, {panneau.max.x - 0.5f, panneau.max.y}, {1, p.bordure});
  // The panel's body may change tiroir_ouvert; only a change is written back to the run's flag.
  if (etat.tiroir_ouvert != ouvert_avant) memoriser_tiroir_ouvert(ctx, etat.tiroir_ouvert);

  // The right edge resizes the open drawer.
  if (t < 1) return;
  // A band 6 wide that straddles the right edge.
  const boite::Rect poignee({panneau.max.x - 3, panneau.min.y}, {panneau.max.x + 3, panneau.max.y});
  const boite::Reponse r = ui.interagir(poignee, id.avec("poignee"), boite::Sens::Glisser);
  if (r.survole || r.glisse) ctx.definir_curseur(boite::Curseur::RedimH);
  if (r.glisse) {
    // A drag of 500 from 228 stops at LARGEUR_TIROIR_MAX, 604; a narrowing drag stops at 212.
    largeur = std::clamp(largeur + r.delta_glisse.x, LARGEUR_TIROIR_MIN, LARGEUR_TIROIR_MAX);
    ctx.memoriser<float>(id.avec("largeur"), largeur);
  }
}

// The drawer's requests and message.
void requetes_du_tiroir(EtatEditeur& etat) {
  Gestionnaire* vue = std::get_if<Gestionnaire>(&etat.tiroir);
  if (!vue) return;
  // Emptied as they are read, so each request is handled once; an empty request asks for the
  // library window.
  std::vector<std::optional<std::filesystem::path>> requetes = std::exchange(vue->requetes, {});
  if (std::optional<MessageHorodate> message = std::exchange(vue->message, std::nullopt)) etat.message = std::move(message);
  for (std::optional<std::filesystem::path>& requete : requetes) {
    if (!requete) {
      etat.demande_fenetre_bibliotheque = true;
      continue;
    }
    const std::optional<std::filesystem::path> ouverte = capture_a_signaler(etat);
    // The capture already open is not opened again, which spares the unsaved-changes question.
    if (ouverte && *ouverte == *requete) continue;
    ouvrir_ou_differer(etat, SourceOuverture{SourceOuverture::Chemin{std::move(*requete)}});
  }
}

void poser_la_question(EtatEditeur& etat, boite::Ui& ui) {
  if (!etat.action_en_attente) return;
  const Textes& t = textes();
  const std::string nom = etat.edition ? nom_affiche(etat.edition->capture_ouverte) : std::string();
  const bool fermer = std::holds_alternative<ActionEnAttente::Fermer>(etat.action_en_attente->genre);
  const std::uint8_t r = alerte_modale(ui, boite::Id::de("confirmation"),
                                       fermer ? t.enregistrer_avant_fermer : t.enregistrer_avant_ouvrir,
                                       t.annotations_non_enregistrees(nom), libelles_de_la_question(t));
  // alerte_modale returns SANS_REPONSE until a button is pressed; the button's index becomes the
  // answer because the buttons follow the enum's order.
  if (r != SANS_REPONSE) repondre_a_la_question(etat, static_cast<ReponseALaQuestion>(r));
}

// The question a save asks when the capture's document was changed elsewhere.
void poser_la_question_du_conflit(EtatEditeur& etat, boite::Ui& ui) {
  if (!etat.modifie_ailleurs || !etat.edition) return;
  const Textes& t = textes();
  const std::uint8_t r = alerte_modale(ui, boite::Id::de("modifiee-ailleurs"), t.modifiee_ailleurs,
                                       t.modifiee_ailleurs_depuis(nom_affiche(etat.edition->capture_ouverte)),
                                       libelles_du_conflit(t));
  if (r != SANS_REPONSE) repondre_au_conflit(etat, static_cast<ReponseAuConflit>(r));
}

}  // namespace

bool editeur_ui(EtatEditeur& etat, boite::Ui& ui) {
  boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  // Stored for the code that runs outside the frame, such as the save continuations.
  etat.contexte = ctx;

  // Taken before input and popups change anything; garder_le_clavier_au_texte uses it at the end.
  const bool recouvert_au_debut = editeur_recouvert(etat, ctx);
  etat.style.facteur_taille = ctx.infos().pixels_par_point;
  prendre_le_rendu(etat, ctx);
  lacher_l_original(etat);
  // A system close that must wait is cancelled here, and the question shown later in this frame
  // holds it.
  if (fermeture_demandee(ctx) && fermeture_systeme(etat)) ctx.commande(ID_FENETRE_EDITEUR, boite::commande::AnnulerFermeture{});
  // While our own file chooser is shown, it alone takes the input.
  if (!etat.dialogue) entrees_editeur(etat, ui);

  boite::Rect reste = ui.rect_max();
  ui.peintre().rect_plein(reste, 0, p.fond_surface);
  const BarresDeLEditeur barres = barres_de_l_editeur(etat);
  // Bars come off the top first, then the drawer from the left and the status line from the
  // bottom; the canvas gets what remains.
  const boite::Rect outils = couper_haut(reste, hauteur_barre_haute(ctx, barres.outils, reste.largeur()));
  const boite::Rect reglages = couper_haut(reste, hauteur_barre_secondaire(ctx, barres.style, reste.largeur()));
  ui.peintre().rect_plein(boite::Rect(outils.min, reglages.max), 0, p.fond);
  ui.peintre().segment({reglages.min.x, reglages.max.y - 0.5f}, {reglages.max.x, reglages.max.y - 0.5f}, {1, p.bordure});
  boite::Ui ui_outils = ui.enfant(outils, boite::Disposition::gauche_droite());
  boite::Ui ui_reglages = ui.enfant(reglages, boite::Disposition::gauche_droite());
  barres_editeur(etat, barres, ui_outils, ui_reglages);

  tiroir(etat, ui, reste);

  // The status line takes room only while a capture is open.
  if (etat.edition) {
    const boite::Rect ligne = couper_bas(reste, m.hauteur_barre_basse);
    ui.peintre().rect_plein(ligne, 0, p.fond);
    ui.peintre().segment({ligne.min.x, ligne.min.y + 0.5f}, {ligne.max.x, ligne.min.y + 0.5f}, {1, p.bordure});
    boite::Ui ui_ligne = ui.enfant(ligne, boite::Disposition::gauche_droite());
    ligne_d_etat_editeur(etat, ui_ligne);
  }

  boite::Ui ui_toile = ui.enfant(reste, boite::Disposition::haut_bas());
  toile_editeur(etat, ui_toile);
  // Called after the canvas, so a cap met by this frame's input or canvas actions is told in this
  // same frame.
  annoncer_plafond(etat);

  requetes_du_tiroir(etat);
  // zone_toile is the canvas area last recorded; until there is one, the notice and the banner
  // have nowhere to go.
  if (etat.zone_toile) {
    notice_du_collage(etat, ui, *etat.zone_toile);
    bandeau_messages(ui, *etat.zone_toile, etat.message, "editeur");
  }
  saisie_du_texte(etat, ui);
  // One modal at a time: the file chooser first, then the conflict question, then the
  // unsaved-changes question; the others wait for later frames.
  if (etat.dialogue) afficher_dialogue_de_fichier(etat, ui);
  else if (etat.modifie_ailleurs) poser_la_question_du_conflit(etat, ui);
  else poser_la_question(etat, ui);
  garder_le_clavier_au_texte(etat, ui, recouvert_au_debut);

  // A job sent means a result will come, so another frame is asked for to take it in.
  if (envoyer_si_change(etat)) ctx.repeindre();
  // The command goes out only when the title differs from the last one sent.
  if (std::string titre = titre_de_l_editeur(etat); titre != etat.titre) {
    ctx.commande(ID_FENETRE_EDITEUR, boite::commande::Titre{titre});
    etat.titre = std::move(titre);
  }
  // The caller keeps the window while this stays true.
  return !etat.fermeture_permise;
}

}  // namespace kestrani
