// The thumbnail popup: making and reloading it, its body, the clipboard copy and the drag-out.
#include "capture/vignette.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "capture/geometrie.hpp"
#include "composants/boutons.hpp"
#include "icones.hpp"
#include "langue.hpp"
#include "plateforme/glisser.hpp"
#include "plateforme/presse_papiers.hpp"
#include "presse_papiers_du_bureau.hpp"
#include "raccourcis.hpp"
#include "rendu.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

using boite::Rect;
using boite::Vec2;

namespace {

// How the toolkit writes the copy shortcut in a tooltip's badge.
constexpr std::string_view RACCOURCI_COPIE = "Ctrl+C";

// Fits w × h inside 280 × 172 points and never enlarges. For example, 1920 × 1080 gives min(0.146,
// 0.159, 1) = 0.146, which makes a thumbnail of about 280 × 157.
float echelle_de_la_vignette(std::uint32_t w, std::uint32_t h) {
  return std::min({280.0f / static_cast<float>(w), 172.0f / static_cast<float>(h), 1.0f});
}

// A drag that starts on the response: the primary button went down on it and the pointer has
// moved 6 points away since, the button still held. Remembered per response until the release.
bool glisse_commence(const boite::Contexte& ctx, const boite::Reponse& r) {
  // Both keys come from the response's own id, so each response remembers its own press point and
  // its own "already reported" flag.
  const boite::Id depart = r.id.avec("depart-du-glisser");
  const boite::Id parti = r.id.avec("glisser-parti");
  const boite::Pointeur& p = ctx.pointeur();
  // A fresh press on the response records where it went down and clears the flag, so every new
  // press can start one new drag.
  if (p.presse[0] && r.survole && p.position) {
    ctx.memoriser<Vec2>(depart, *p.position);
    ctx.oublier<bool>(parti);
  }
  // Once the button is up, both memories are dropped, so a later press elsewhere cannot resume an
  // old drag.
  if (!p.enfonce[0]) {
    ctx.oublier<Vec2>(depart);
    ctx.oublier<bool>(parti);
    return false;
  }
  const std::optional<Vec2> origine = ctx.lire<Vec2>(depart);
  // This returns false when the press was not on this response, when the pointer position is
  // unknown, or when this press already reported its drag. True therefore comes at most once per
  // press.
  if (!origine || !p.position || ctx.lire<bool>(parti)) return false;
  // Under 6 points of travel, the press is still a possible click.
  if ((*p.position - *origine).longueur() < 6) return false;
  ctx.memoriser<bool>(parti, true);
  return true;
}

// The Drag button: a drag that starts on it drags the file out; a click only says how.
void glisser_depuis_le_bouton(boite::Ui& ui, ActionsVignette& actions) {
  const Textes& t = textes();
  const boite::Contexte& ctx = ui.contexte();
  const boite::Reponse glisser = bouton_icone(ui, Icone::Glisser, false, true, t.glisser_vers_une_appli);
  // A press that became a drag is no click when it ends on the button.
  const bool deja_parti = ctx.lire<bool>(glisser.id.avec("glisser-parti")).value_or(false);
  if (glisse_commence(ctx, glisser)) actions.glisser = true;
  else if (glisser.clique && !deja_parti) actions.astuce_glisser = true;
}

}  // namespace

tl::expected<ApercuDeVignette, std::string> ouvrir_vignette(const boite::Contexte& ctx, const coeur::ImageRvba& image,
                                                            const RectPx& zone) {
  // The 720-limited reduction feeds the shown texture; the 192-limited one, encoded as PNG, is
  // later handed to the drag start as its preview.
  coeur::ImageRvba vignette = reduire_zone_pour_affichage(image, zone, 720);
  boite::Texture texture = ctx.creer_texture("vignette", vignette.largeur, vignette.hauteur,
                                             std::move(vignette.pixels), boite::Filtrage::Lineaire);
  auto png = coeur::encoder_png(reduire_zone_pour_affichage(image, zone, 192));
  // The texture just made goes with its handle.
  if (!png) return tl::unexpected(texte_affichable(png.error()));
  return ApercuDeVignette{std::move(texture), std::move(*png)};
}

// Only a filed capture is reloaded; any other place succeeds without touching the state. It
// re-renders the saved files with the watermark chosen for saving, then replaces the render, the
// size, the texture, the PNG and the revision.
tl::expected<void, std::string> recharger_vignette(EtatVignette& v, const boite::Contexte& ctx, const Magasin& magasin) {
  const auto* rangee = std::get_if<Rangee>(&v.place);
  if (!rangee) return {};
  // The revision is read before rendering, so the stored revision is the one the watermark choice
  // was read under.
  const std::uint64_t revision = revision_du_magasin(magasin);
  const ChoixDeFiligrane choix = filigrane_du_magasin(magasin, MomentDuFiligrane::enregistrement);
  auto rendu = rendre_image_visible(rangee->chemins, choix);
  if (!rendu) return tl::unexpected(std::move(rendu.error()));
  v.rendu = std::make_shared<const ImageAnnotee>(std::move(*rendu));
  v.largeur = v.rendu->image.largeur;
  v.hauteur = v.rendu->image.hauteur;
  auto apercu = ouvrir_vignette(ctx, v.rendu->image, {0, 0, v.largeur, v.hauteur});
  if (!apercu) return tl::unexpected(std::move(apercu.error()));
  v.texture = std::move(apercu->texture);
  v.apercu_png = std::move(apercu->apercu_png);
  v.revision = revision;
  return {};
}

tl::expected<std::shared_ptr<const ImageAnnotee>, std::string> capture_de_la_vignette(EtatVignette& v) {
  // A render already held is returned as it is; one obtained from the filing is kept, so later
  // calls skip the filing.
  if (v.rendu) return v.rendu;
  if (v.rangement) {
    auto capture = v.rangement->capture();
    if (!capture) return tl::unexpected(std::move(capture.error()));
    v.rendu = std::move(*capture);
    return v.rendu;
  }
  // A filing that ended without making the capture gave that failure as its outcome.
  if (const auto* non = std::get_if<NonRangee>(&v.place)) return tl::unexpected(non->raison);
  coeur::invariant_rompu("une vignette a son image ou la raison de son absence");
}

Vec2 taille_de_la_vignette(std::uint32_t w, std::uint32_t h) {
  // Each side is at least 24 points. For example, 3000 × 20 scales by 0.093 to 280 × 1.9, shown as
  // 280 × 24.
  const float s = echelle_de_la_vignette(w, h);
  return {std::max(static_cast<float>(w) * s, 24.0f), std::max(static_cast<float>(h) * s, 24.0f)};
}

Vec2 taille_du_popup(std::uint32_t w, std::uint32_t h) {
  const float s = echelle_de_la_vignette(w, h);
  // The width is fixed at 304. The height is the thumbnail's height plus fixed gaps, the 10 among
  // them being the space below the thumbnail in corps_vignette. For 1920 × 1080 this gives 157.5 +
  // 86 = 243.5.
  return {304, std::max(static_cast<float>(h) * s, 24.0f) + 24 + 10 + 30 + 22};
}

Vec2 position_du_popup(const RectBureau& zone, double echelle, float pixels_par_point, float hauteur_popup) {
  // Both divisors are held at 0.1 or above, so a zero or negative scale cannot divide by zero or
  // flip the position.
  const double e = std::max(echelle, 0.1);
  const double p = std::max(static_cast<double>(pixels_par_point), 0.1);
  // The popup's corner sits 320 scaled units left of the area's right edge and (height + 16)
  // scaled units above its bottom, converted to points. For example, a 1920 × 1080 area at scale 1
  // with a popup 243.5 high gives (1600, 820.5).
  return {static_cast<float>((zone.x + zone.largeur - 320 * e) / p),
          static_cast<float>((zone.y + zone.hauteur - (static_cast<double>(hauteur_popup) + 16) * e) / p)};
}

void placer_le_popup(const boite::Contexte& ctx, EtatVignette& v) {
  const float p = echelle_native(ctx);
  // The monitor's scale changes with the desktop's, as the window's does.
  if (v.pixels_par_point > 0) v.echelle *= static_cast<double>(p) / v.pixels_par_point;
  v.pixels_par_point = p;
  const Vec2 taille = taille_du_popup(v.largeur, v.hauteur);
  ctx.commande(boite::ID_RACINE, boite::commande::TailleInterieure{taille});
  // The work area is preferred over the full rectangle; with neither, the popup is resized but not
  // moved.
  if (const std::optional<RectBureau> zone = v.zone_de_travail ? v.zone_de_travail : v.rectangle)
    ctx.commande(boite::ID_RACINE, boite::commande::PositionExterieure{position_du_popup(*zone, v.echelle, p, taille.y)});
}

LigneDuPopup ligne_d_etat(const std::optional<MessageHorodate>& message, std::chrono::steady_clock::time_point maintenant,
                          std::uint32_t largeur, std::uint32_t hauteur, const PlaceDeLaCapture& place) {
  if (message) {
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(maintenant - message->instant).count();
    const bool echec = message->genre == GenreMessage::Echec;
    // A failure message stays 12 seconds and any other message 5. Past that, the line falls back
    // to the capture's place.
    if (age < (echec ? 12 : 5)) return {message->texte, true, echec};
  }
  const Textes& t = textes();
  if (const auto* rangee = std::get_if<Rangee>(&place))
    return {fmt::format("{} × {} · {}", largeur, hauteur, texte_affichable(rangee->chemins.image.filename()))};
  // An unfiled capture shows its reason, marked as a failure so it takes the main text colour.
  if (const auto* non = std::get_if<NonRangee>(&place)) return {t.capture_non_rangee(non->raison), false, true};
  return {std::string(t.rangement_en_cours)};
}

void corps_vignette(boite::Ui& ui, const boite::Texture& texture, Vec2 taille, ActionsVignette& actions,
                    const std::optional<MessageHorodate>& message, boite::Couleur texte,
                    boite::Couleur texte_secondaire, std::uint32_t largeur, std::uint32_t hauteur,
                    const PlaceDeLaCapture& place) {
  const boite::Contexte& ctx = ui.contexte();
  const Textes& t = textes();
  const bool sans_fichier = std::holds_alternative<NonRangee>(place);
  // The spaces below are the whole gaps between the thumbnail, the buttons and the status line.
  ui.fixer_espacement_y(0);
  ui.avec_disposition(boite::Disposition::haut_bas(boite::Alignement::Centre), [&](boite::Ui& colonne) {
    // The thumbnail takes both clicks and drags, so a double click opens annotation and a drag
    // starts the file drag.
    boite::Reponse r = colonne.allouer(taille, boite::Sens::ClicEtGlisser);
    colonne.peintre().image_arrondie(texture, r.rect, 6);
    if (r.survole) {
      if (!sans_fichier) ctx.definir_curseur(boite::Curseur::Main);
      infobulle_de_bouton(colonne, r, sans_fichier ? t.rien_a_glisser : t.glisser_image_vers_une_appli);
    }
    if (r.debut_glisse && !sans_fichier) actions.glisser = true;
    if (r.double_clic) actions.annoter = true;
  });
  ui.espace(10);
  ui.horizontal([&](boite::Ui& rangee) { boutons_vignette(rangee, actions, place); });

  const LigneDuPopup ligne = ligne_d_etat(message, std::chrono::steady_clock::now(), largeur, hauteur, place);
  if (ligne.message) {
    // The line goes back to where the capture stands when the message is too old to show.
    const auto duree = std::chrono::seconds(message->genre == GenreMessage::Echec ? 12 : 5);
    const auto reste = message->instant + duree - std::chrono::steady_clock::now();
    if (reste > std::chrono::steady_clock::duration::zero()) ctx.repeindre_apres(reste);
  }
  const boite::Couleur couleur = ligne.echec ? texte : texte_secondaire;
  const boite::Police police = ctx.style().police(boite::StyleTexte::Corps);
  // The status line rests on the area's bottom, as far from the window's edge as the content is
  // from its sides (right under the buttons when the popup is too short for more).
  ui.espace(std::max(0.0f, ui.rect_disponible().hauteur() - ctx.hauteur_ligne(police)));
  const std::string visible = couper_a_la_largeur(ctx, ligne.texte, police, ui.rect_disponible().largeur());
  const bool coupe = visible != ligne.texte;
  boite::Reponse r = ui.libelle(visible, police, couleur, false);
  // The full text appears in a tooltip only when it had to be cut.
  if (coupe) ui.infobulle(r, [&](boite::Ui& bulle) { bulle.libelle(ligne.texte, police, texte, true); });
}

void boutons_vignette(boite::Ui& ui, ActionsVignette& actions, const PlaceDeLaCapture& place) {
  const Textes& t = textes();
  ui.fixer_espacement_x(4);
  if (bouton_icone(ui, Icone::Copier, false, true, t.copier, RACCOURCI_COPIE, std::nullopt,
                   id_reussite(REUSSITE_COPIER_VIGNETTE))
          .clique)
    actions.copier = true;
  // Without a file, the drag button is drawn with the nothing-to-drag tooltip and its response is
  // ignored.
  if (std::holds_alternative<NonRangee>(place)) {
    bouton_icone(ui, Icone::Glisser, false, false, t.rien_a_glisser);
  } else {
    glisser_depuis_le_bouton(ui, actions);
  }
  if (bouton_icone(ui, Icone::Crayon, false, true, t.annoter).clique) actions.annoter = true;
  // The right-to-left layout pushes the close button to the row's far right.
  ui.avec_disposition(boite::Disposition::droite_gauche(boite::Alignement::Centre), [&](boite::Ui& droite) {
    if (bouton_icone(droite, Icone::Fermer, false, true, t.fermer, t.touche_echap).clique) actions.fermer = true;
  });
}


tl::expected<coeur::ImageRvba, std::string> image_pour_le_presse_papiers(const ImageAnnotee& rendu,
                                                                        const ChoixDeFiligrane& choix) {
  const bool choix_applique = std::holds_alternative<ChoixDeFiligrane::Appliquer>(choix);
  const bool rendu_applique = std::holds_alternative<ChoixDeFiligrane::Appliquer>(rendu.filigrane);
  // The same watermark object, or no watermark on either side: the visible image as it is.
  if (choix_applique ? (rendu_applique && choix == rendu.filigrane) : !rendu_applique) return rendu.image;
  if (const auto* d = std::get_if<DepuisDocument>(&rendu.source)) {
    // A capture with a document is flattened again, applying the chosen watermark.
    auto image = coeur::aplatir_document(*d->original, d->document, choix.a_appliquer());
    if (!image) return tl::unexpected(texte_affichable(image.error()));
    return std::move(*image);
  }
  // Otherwise, the image without watermark is taken from the render and the outgoing watermark is
  // laid on it.
  return poser_filigrane_sortant(choix, image_sans_filigrane(rendu, std::get<SansDocument>(rendu.source)));
}

tl::expected<std::string, std::string> copier_dans_presse_papiers(const ImageAnnotee& rendu,
                                                                 const ChoixDeFiligrane& choix) {
  auto image = image_pour_le_presse_papiers(rendu, choix);
  if (!image) return tl::unexpected(std::move(image.error()));
  if (auto copie = plateforme::copier_image(std::move(*image)); !copie)
    return tl::unexpected(raison_de_la_copie_manquee(copie.error()));
  // The success text gains a suffix that depends on the watermark choice.
  return suffixe_filigrane(textes().copiee, textes().colle_ou_tu_veux, choix);
}

std::filesystem::path chemin_canonique(const std::filesystem::path& chemin) {
  std::error_code e;
  std::filesystem::path c = std::filesystem::canonical(chemin, e);
  // When canonicalization fails, for example for a missing file, the path is returned as given.
  return e ? chemin : c;
}

tl::expected<void, std::string> glisser_derniere_capture(std::uint64_t fenetre, const std::filesystem::path& chemin,
                                                         std::vector<std::uint8_t> apercu_png,
                                                         const boite::Contexte& ctx) {
  auto glisse = plateforme::demarrer_glisser(fenetre, chemin, std::move(apercu_png),
                                             [ctx](plateforme::FinDuGlisser) { ctx.repeindre_tout(); });
  if (glisse) return {};
  using G = plateforme::EchecDuGlisser::Genre;
  const Textes& t = textes();
  switch (glisse.error().genre) {
    case G::PasDAffichage: return tl::unexpected(std::string(t.sans_affichage_x));
    case G::FenetreDisparue: return tl::unexpected(std::string(t.fenetre_du_glisser_disparue));
    // A missing thread, like any kind not named here, reports the error's own detail text.
    case G::PasDeFil: break;
  }
  return tl::unexpected(glisse.error().detail);
}

tl::expected<void, std::string> glisser_fichier(boite::IdFenetre fenetre, const std::filesystem::path& chemin,
                                                std::vector<std::uint8_t> apercu_png, const boite::Contexte& ctx) {
  // The toolkit's window id is turned into the native handle the platform drag needs.
  return glisser_derniere_capture(ctx.handle_natif(fenetre), chemin, std::move(apercu_png), ctx);
}

}  // namespace kestrani
