// The selection overlays: records, window, input, hit tests and drawing.
#include "capture/selection.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "erreur.hpp"
#include "icones.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

using boite::Couleur;
using boite::Rect;
using boite::Vec2;

namespace {

// The black veil over the frozen image while nothing is chosen.
constexpr std::uint8_t VOILE = 36;

// The overlay's texts: the size label, the bar's buttons and its hint.
constexpr boite::Police POLICE_ETIQUETTE{boite::Famille::Proportionnelle, 13};
// The buttons' and the hint's fonts read the theme's sizes on each call, so they follow the theme
// in force; barre_de measures the same texts with the same sizes, which keeps the bar's layout and
// its drawn text in step.
boite::Police police_des_boutons() { return {boite::Famille::Proportionnelle, mesures_du_theme().taille_texte}; }
boite::Police police_de_l_aide() { return {boite::Famille::Proportionnelle, mesures_du_theme().taille_petit_texte}; }

// Premultiplied colours: black carries only an alpha, and white has all three channels equal to
// its alpha, so blanc(52) is (52, 52, 52, 52), a faint white veil rather than opaque white.
constexpr Couleur noir(std::uint8_t a) { return Couleur::premultipliee(0, 0, 0, a); }
constexpr Couleur blanc(std::uint8_t a) { return Couleur::premultipliee(a, a, a, a); }

bool dans(const Rect& r, Vec2 p) { return r.contient(p); }

// Black at that alpha over the four bands of the zone around r (r inside the zone).
void voiler_autour(const boite::Peintre& p, const Rect& zone, const Rect& r, std::uint8_t alpha) {
  // Top and bottom bands span the zone's full width; left and right bands span only r's height, so
  // no pixel is darkened twice. Example: zone (0,0)-(100,100) and r (20,30)-(80,60) give y 0..30,
  // y 60..100, then x 0..20 and x 80..100 over y 30..60.
  p.rect_plein(Rect(zone.min, {zone.max.x, r.min.y}), {}, noir(alpha));
  p.rect_plein(Rect({zone.min.x, r.max.y}, zone.max), {}, noir(alpha));
  p.rect_plein(Rect({zone.min.x, r.min.y}, {r.min.x, r.max.y}), {}, noir(alpha));
  p.rect_plein(Rect({r.max.x, r.min.y}, {zone.max.x, r.max.y}), {}, noir(alpha));
}

// There are only two modes, so the toggle key always swaps one for the other.
ModeDeSelection autre(ModeDeSelection m) {
  return m == ModeDeSelection::Zone ? ModeDeSelection::Fenetre : ModeDeSelection::Zone;
}

// The mode and the active screen are shared, so a change made on one screen's window must repaint
// every screen's window, not only the one that saw it.
void repeindre_les_ecrans(const boite::Contexte& ctx, const SelectionPartagee& s) {
  for (boite::IdFenetre f : s.identifiants) ctx.repeindre_fenetre(f);
}

// Image pixels per window point on each axis, with the zone's side floored at 1 so an empty zone
// never divides by zero. Example: a 3840-pixel-wide image in a 1920-point zone gives 2.
Vec2 echelle_de(const EcranSelection& e, const Rect& zone) {
  return {static_cast<float>(e.image->largeur) / std::max(zone.largeur(), 1.0f),
          static_cast<float>(e.image->hauteur) / std::max(zone.hauteur(), 1.0f)};
}

}  // namespace

// Moves a screen's capture into its selection record. The image becomes one shared, immutable
// image that the window's background, the texture and later cuts all read. Windows are kept only
// when the screen's desktop rectangle is known; each is passed its position i in `fenetres`, and
// those fenetre_en_pixels gives nothing for are dropped.
EcranSelection ecran_de_selection(EcranCapture ecran, std::span<const FenetreCapturable> fenetres) {
  // A selection screen without an image could neither be drawn nor cut, so its absence stops here
  // rather than later.
  if (!ecran.image) coeur::invariant_rompu("un écran de sélection a son image");
  EcranSelection s;
  s.rectangle = ecran.rectangle;
  s.zone_de_travail = ecran.zone_de_travail;
  s.nom = std::move(ecran.nom);
  s.placement = ecran.placement;
  s.index = ecran.index;
  s.echelle = ecran.echelle;
  s.image = std::make_shared<const coeur::ImageRvba>(std::move(*ecran.image));
  s.au_serveur = std::move(ecran.au_serveur);
  // Without the desktop rectangle no window can be placed in this image, so window mode finds
  // nothing to pick on this screen.
  if (s.rectangle) {
    for (std::size_t i = 0; i < fenetres.size(); ++i)
      if (auto f = fenetre_en_pixels(fenetres[i], i, *s.rectangle, s.image->largeur, s.image->hauteur))
        s.fenetres.push_back(std::move(*f));
  }
  return s;
}

// Each screen gets a heap record of its own, so a window's drawing callback and its caller can
// hold the same record through shared pointers.
std::vector<std::shared_ptr<EcranPartage>> partager_ecrans(std::vector<EcranSelection> ecrans) {
  std::vector<std::shared_ptr<EcranPartage>> partages;
  partages.reserve(ecrans.size());
  for (EcranSelection& e : ecrans) {
    auto p = std::make_shared<EcranPartage>();
    p->ecran = std::move(e);
    partages.push_back(std::move(p));
  }
  return partages;
}

// One window id per screen, in the order of `ecrans`; ecran_actif is a position in that same
// order, the screen that shows the bar.
std::shared_ptr<SelectionPartagee> creer_selection_partagee(std::span<const EcranSelection> ecrans,
                                                            std::size_t ecran_actif) {
  auto s = std::make_shared<SelectionPartagee>();
  for (const EcranSelection& e : ecrans) s->identifiants.push_back(id_de_selection(e));
  s->ecran_actif = ecran_actif;
  return s;
}

// The id depends only on the screen's index, so the layer garder_les_calques_prets keeps ready for
// monitor i and the selection later opened for index i share one id.
boite::IdFenetre id_de_selection(const EcranSelection& ecran) { return boite::Id::de("selection").avec(ecran.index); }

std::string titre_de_selection(const EcranSelection& ecran) {
  // Example: the screen of index 2 is titled "kestrani-selection-2".
  return fmt::format("{}-{}", "kestrani-selection", ecran.index);
}

// A non-resizable, undecorated, shadowless, always-in-front window outside the taskbar, covering
// the whole screen.
boite::DescriptionFenetre description_de_selection(const EcranSelection& ecran) {
  boite::DescriptionFenetre d;
  d.titre = titre_de_selection(ecran);
  d.id_application = "kestrani";
  d.redimensionnable = false;
  d.decorations = false;
  d.ombre = false;
  d.hors_barre_des_taches = true;
  d.niveau = boite::Niveau::ToujoursDevant;
  // Placement is chosen in this order: an explicit zone in points; else the captured desktop
  // rectangle converted to points; else the monitor by index.
  if (const auto* zone = std::get_if<PlacementEcran::Zone>(&ecran.placement)) {
    d.recouvrement = true;
    d.position = Vec2{zone->x, zone->y};
    d.taille_interieure = Vec2{zone->largeur, zone->hauteur};
  } else if (ecran.rectangle) {
    // The monitor's own rectangle, as the capture saw it: the same screen whatever order the
    // window system lists its monitors in now.
    const double e = std::max(ecran.echelle, 0.1);
    const RectBureau& r = *ecran.rectangle;
    d.recouvrement = true;
    d.position = Vec2{static_cast<float>(r.x / e), static_cast<float>(r.y / e)};
    d.taille_interieure = Vec2{static_cast<float>(r.largeur / e), static_cast<float>(r.hauteur / e)};
  } else {
    // Only a placement without zone and a screen without desktop rectangle get here; the toolkit
    // then places the window on the monitor of that index.
    d.moniteur = boite::SurMoniteur{static_cast<std::uint32_t>(std::get<PlacementEcran::Moniteur>(ecran.placement).index)};
  }
  // The frozen image itself is the window's background: the aliasing shared_ptr points at the
  // pixel vector while owning the whole image, so the pixels live as long as the image. VOILE goes
  // with it as the veil's alpha.
  if (ecran.image)
    d.fond = boite::FondDeFenetre{ecran.image->largeur, ecran.image->hauteur,
                                  std::shared_ptr<const std::vector<std::uint8_t>>(ecran.image, &ecran.image->pixels),
                                  VOILE, ecran.au_serveur};
  return d;
}

// One ready layer per monitor the toolkit reports now, described from a screen without image:
// placed by the monitor's rectangle and, since image is empty, without background.
void garder_les_calques_prets(const boite::Contexte& ctx) {
  std::vector<std::pair<boite::IdFenetre, boite::DescriptionFenetre>> calques;
  const std::vector<boite::Moniteur> moniteurs = ctx.moniteurs();
  for (std::size_t i = 0; i < moniteurs.size(); ++i) {
    const boite::Rect& r = moniteurs[i].rect;
    EcranSelection e;
    e.index = i;
    e.placement = PlacementEcran::Moniteur{i};
    e.rectangle = RectBureau{r.min.x, r.min.y, r.largeur(), r.hauteur()};
    calques.emplace_back(id_de_selection(e), description_de_selection(e));
  }
  ctx.garder_fenetres_pretes(std::move(calques));
  // Their texts' sizes made before any capture: a size made during the first one would cost it a
  // whole frame more.
  for (const boite::Police& p : {POLICE_ETIQUETTE, police_des_boutons(), police_de_l_aide()}) ctx.precharger_police(p);
}

// A screen's texture is made once; later frames return at the first line.
void preparer_texture(const boite::Contexte& ctx, EcranSelection& ecran) {
  if (ecran.texture) return;
  // The window keeps its background's pixels, which are the frozen image, in memory of its own.
  if (std::optional<boite::Texture> fond = ctx.texture_du_fond();
      fond && fond->taille() == Vec2{static_cast<float>(ecran.image->largeur), static_cast<float>(ecran.image->hauteur)}) {
    ecran.texture = std::move(*fond);
    return;
  }
  const std::string nom = fmt::format("ecran-{}", ecran.index);
  const std::uint32_t max = ctx.taille_max_texture();
  const coeur::ImageRvba& image = *ecran.image;
  // A maximum of 0 is taken as no known limit. Example: a 10000 × 4000 image with a maximum of
  // 8192 is reduced by reduire_pour_affichage before upload.
  if (max > 0 && std::max(image.largeur, image.hauteur) > max) {
    coeur::ImageRvba reduite = reduire_pour_affichage(image, max);
    // Nearest filtering keeps the image's pixels as sharp blocks when the magnifier enlarges them.
    ecran.texture = ctx.creer_texture(nom, reduite.largeur, reduite.hauteur, std::move(reduite.pixels),
                                      boite::Filtrage::Proche);
  } else {
    ecran.texture = ctx.creer_texture(nom, image.largeur, image.hauteur, image.pixels, boite::Filtrage::Proche);
  }
}

// Id and description are read under the screen's lock, the same lock dessiner_selection holds
// while it changes the record.
void ouvrir_selection(const boite::Contexte& ctx, std::size_t position, std::shared_ptr<EcranPartage> ecran,
                      std::shared_ptr<SelectionPartagee> partagee) {
  boite::IdFenetre id;
  boite::DescriptionFenetre description;
  {
    std::lock_guard l(ecran->verrou);
    id = id_de_selection(ecran->ecran);
    description = description_de_selection(ecran->ecran);
  }
  // The callback captures both shared pointers by value, so the screen's record and the shared
  // state stay alive as long as the window's callback does.
  ctx.declarer_fenetre(id, std::move(description), [position, ecran, partagee](boite::Ui& ui) {
    dessiner_selection(ui, position, *ecran, *partagee);
  });
}

// The result is taken out and none left behind, so each result is handed over at most once, with
// the position of the screen it came from.
std::optional<std::pair<std::size_t, ResultatSelection>> prendre_resultat(SelectionPartagee& partagee) {
  std::lock_guard l(partagee.verrou);
  return std::exchange(partagee.resultat, std::nullopt);
}

// Callers must not hold partagee.verrou, which this takes; every screen repaints so all of them
// show the new mode.
void changer_de_mode(SelectionPartagee& partagee, const boite::Contexte& ctx, ModeDeSelection mode) {
  std::lock_guard l(partagee.verrou);
  partagee.mode = mode;
  repeindre_les_ecrans(ctx, partagee);
}

// ---- Geometry and input ----

BarreDesModes barre_des_modes(const Rect& zone, float lz, float lf, float la, bool en_haut) {
  // The bar's width is its three texts plus 128 points of fixed room. Example: lz 40, lf 60, la
  // 200 give 428; in a zone 0..1920 it starts at 746. At the bottom it sits 96 above the zone's
  // bottom edge but no higher than 48 below its top, minus its 40 height: zone y 0..1080 gives
  // haut 944.
  const float largeur = la + lz + lf + 128;
  const float gauche = (zone.min.x + zone.max.x) / 2 - largeur / 2;
  const float haut = en_haut ? zone.min.y + 24 : std::max(zone.max.y - 96, zone.min.y + 48) - 40;
  BarreDesModes b;
  b.rect = Rect::depuis_taille({gauche, haut}, {largeur, 40});
  // Each button is its label plus 46 points (icon at +10, label at +34); after the second button
  // come 7 points to the separator and 16 to the hint, which leaves 14 points after the hint.
  const Rect bz({gauche + 4, haut + 4}, {gauche + 4 + lz + 46, haut + 36});
  const Rect bf({bz.max.x + 2, haut + 4}, {bz.max.x + 2 + lf + 46, haut + 36});
  b.boutons = {BarreDesModes::Bouton{ModeDeSelection::Zone, bz}, BarreDesModes::Bouton{ModeDeSelection::Fenetre, bf}};
  b.x_separateur = bf.max.x + 7;
  b.ancre_aide = {bf.max.x + 16, haut + 20};
  return b;
}

// None when the screen has no bar, which is the case on every inactive screen, or when no button
// lies under the point.
std::optional<ModeDeSelection> bouton_sous_pointeur(const std::optional<BarreDesModes>& barre, Vec2 point) {
  if (!barre) return std::nullopt;
  for (const BarreDesModes::Bouton& b : barre->boutons)
    if (dans(b.rect, point)) return b.mode;
  return std::nullopt;
}

// The pointer is taken from window points to image pixels relative to the zone's corner before the
// hit test. Example: pointer (1000, 500) in a zone at (0, 0) with scale 2 is pixel (2000, 1000). A
// window marked notre is never offered, even when it is on top.
std::optional<std::size_t> fenetre_sous_pointeur(std::span<const FenetreEcran> fenetres,
                                                 std::optional<Vec2> pointeur, const Rect& zone, Vec2 echelle) {
  if (!pointeur) return std::nullopt;
  const coeur::Point p{(pointeur->x - zone.min.x) * echelle.x, (pointeur->y - zone.min.y) * echelle.y};
  std::vector<RectPx> rects;
  rects.reserve(fenetres.size());
  for (const FenetreEcran& f : fenetres) rects.push_back(f.zone);
  const std::optional<std::size_t> k = fenetre_au_point(p, rects);
  if (k && fenetres[*k].notre) return std::nullopt;
  return k;
}

// Escape comes first and cancels, then the toggle; both drop any gesture under way. A press starts
// a gesture from where it landed: the bar, a window in window mode, otherwise a zone corner. A
// release ends it and yields something only when the pointer is known.
IssueDeLEntree traiter_entree(std::optional<GesteSelection>& geste, ModeDeSelection mode, const EntreeSelection& e,
                              const std::optional<BarreDesModes>& barre, const Rect& zone,
                              std::span<const FenetreEcran> fenetres, std::uint32_t iw, std::uint32_t ih) {
  IssueDeLEntree issue;
  if (e.echap) {
    geste.reset();
    issue.resultat = ResultatSelection::Annulee{};
    return issue;
  }
  if (e.bascule) {
    geste.reset();
    issue.mode = autre(mode);
    return issue;
  }
  const Vec2 echelle{static_cast<float>(iw) / std::max(zone.largeur(), 1.0f),
                     static_cast<float>(ih) / std::max(zone.hauteur(), 1.0f)};
  if (e.presse) {
    // The position at the press is preferred, since the pointer may have moved between the press
    // and this frame.
    const std::optional<Vec2> p = e.pression ? e.pression : e.pointeur;
    if (!p) geste.reset();
    else if (barre && dans(barre->rect, *p)) geste = GesteSelection::Bouton{bouton_sous_pointeur(barre, *p)};
    else if (mode == ModeDeSelection::Fenetre) geste = GesteSelection::Fenetre{fenetre_sous_pointeur(fenetres, p, zone, echelle)};
    else geste = GesteSelection::Zone{*p};
  }
  if (e.relache) {
    std::optional<GesteSelection> fini = std::exchange(geste, std::nullopt);
    if (!fini || !e.pointeur) return issue;
    // Both corners are taken relative to the zone; when zone_en_pixels gives no region, the
    // release yields nothing.
    if (const auto* z = std::get_if<GesteSelection::Zone>(&*fini)) {
      const Vec2 a = z->depart - zone.min, b = *e.pointeur - zone.min;
      if (auto r = zone_en_pixels({a.x, a.y}, {b.x, b.y}, zone.largeur(), zone.hauteur(), iw, ih))
        issue.resultat = ResultatSelection::Zone{*r};
    } else if (const auto* f = std::get_if<GesteSelection::Fenetre>(&*fini)) {
      // A window is chosen only when the release lands on the same window as the press; pressing
      // on one and releasing on another chooses none.
      if (f->fenetre && fenetre_sous_pointeur(fenetres, e.pointeur, zone, echelle) == f->fenetre) {
        const FenetreEcran& choisie = fenetres[*f->fenetre];
        issue.resultat = ResultatSelection::Fenetre{choisie.index, choisie.zone};
      }
    } else if (const auto* b = std::get_if<GesteSelection::Bouton>(&*fini)) {
      // A button switches the mode only when released over the button pressed and when that mode
      // is not already the current one.
      if (b->mode && bouton_sous_pointeur(barre, *e.pointeur) == b->mode && *b->mode != mode) issue.mode = *b->mode;
    }
  }
  return issue;
}

// A 168-point square 24 points right of and below the pointer, moved to the other side on any axis
// where it would pass the zone's far edge. Example: x 1800 in a zone ending at 1920 gives 1992 >
// 1920, so it starts at 1608.
Rect rect_de_la_loupe(Vec2 p, const Rect& zone) {
  constexpr float COTE = 168, ECART = 24;
  auto origine = [](float v, float bout) { return v + ECART + COTE > bout ? v - ECART - COTE : v + ECART; };
  return Rect::depuis_taille({origine(p.x, zone.max.x), origine(p.y, zone.max.y)}, {COTE, COTE});
}

Vec2 coin_de_l_etiquette(float haut, Vec2 a) {
  // The label sits 28 points above its anchor unless it would come within 4 points of the top; it
  // then goes 6 points down and right. Example: top 0 and anchor y 20 give -8 < 4, so the corner
  // is at y 26.
  if (a.y - 28 < haut + 4) return {a.x + 6, a.y + 6};
  return {a.x, a.y - 28};
}

// Image pixels back to points by dividing by the scale, clamped to the zone. Example: a window at
// pixel x 200, 800 wide, with scale 2 and the zone at 0 spans 100..500.
Rect rect_de_fenetre(const FenetreEcran& f, const Rect& zone, Vec2 s) {
  const Vec2 coin = zone.min + Vec2{static_cast<float>(f.zone.x) / s.x, static_cast<float>(f.zone.y) / s.y};
  const Vec2 bout = coin + Vec2{static_cast<float>(f.zone.largeur) / s.x, static_cast<float>(f.zone.hauteur) / s.y};
  return Rect({std::max(coin.x, zone.min.x), std::max(coin.y, zone.min.y)},
              {std::min(bout.x, zone.max.x), std::min(bout.y, zone.max.y)});
}

// Example: 1280 and 720 give "1280 × 720", and with an application name, that name, " · ", then
// the size.
std::string texte_de_taille(std::uint32_t largeur, std::uint32_t hauteur, const std::optional<std::string>& application) {
  std::string taille = fmt::format("{} × {}", largeur, hauteur);
  if (!application) return taille;
  return fmt::format("{} · {}", *application, taille);
}

// The plaque reaches 8 points past the text on each side and 4 above and below. It is returned so
// the frame can note where the label paints.
Rect etiquette_de_taille(const boite::Contexte& ctx, const boite::Peintre& peintre, float haut, Vec2 ancre,
                         std::string_view texte) {
  const boite::Galerie g =
      disposer_texte(ctx, texte, POLICE_ETIQUETTE, Couleur::opaque(255, 255, 255));
  const Vec2 coin = coin_de_l_etiquette(haut, ancre);
  const Rect plaque = Rect::depuis_taille(coin, g.taille).elargi(Vec2{8, 4});
  peintre.rect_plein(plaque, 6, noir(200));
  peintre.galerie(coin, g);
  return plaque;
}

namespace {

// How far past its rectangle each piece may paint: a stroke astride an edge and a pixel of
// anti-aliasing beyond it.
constexpr float DEBORD = 2;

// The crosshair's two lines through p.
void lignes_de_la_croix(Vec2 p, const Rect& zone, std::vector<Rect>& zones) {
  // Each line of the cross is a band 2 × DEBORD thick across the whole zone.
  zones.push_back(Rect({zone.min.x, p.y - DEBORD}, {zone.max.x, p.y + DEBORD}));
  zones.push_back(Rect({p.x - DEBORD, zone.min.y}, {p.x + DEBORD, zone.max.y}));
}

// The pieces drawn over the veil, each where it paints.
void pieces(const ContenuDuCalque& c, const Rect& zone, std::vector<Rect>& zones) {
  // The magnifier's and the bar's rectangles, as their drawing code records them, already include
  // their outline or shadow; DEBORD is added on top.
  if (c.croix) lignes_de_la_croix(*c.croix, zone, zones);
  for (const std::optional<Rect>& r : {c.loupe, c.etiquette, c.barre})
    if (r) zones.push_back(r->elargi(DEBORD));
}

// The pixels on a different side of an edge of a than of b's (or astride one edge and not the
// other): the bands between their matching edges, across both.
void bandes_entre(const Rect& a, const Rect& b, std::vector<Rect>& zones) {
  // Only edges that moved make a band, across the union of both rectangles. Example: a
  // (10,10)-(50,50) and b (10,10)-(60,50) differ only on the right edge, which gives one band x
  // 48..62 over y 8..52.
  const float x0 = std::min(a.min.x, b.min.x) - DEBORD, x1 = std::max(a.max.x, b.max.x) + DEBORD;
  const float y0 = std::min(a.min.y, b.min.y) - DEBORD, y1 = std::max(a.max.y, b.max.y) + DEBORD;
  const auto verticale = [&](float u, float v) {
    if (u != v) zones.push_back(Rect({std::min(u, v) - DEBORD, y0}, {std::max(u, v) + DEBORD, y1}));
  };
  const auto horizontale = [&](float u, float v) {
    if (u != v) zones.push_back(Rect({x0, std::min(u, v) - DEBORD}, {x1, std::max(u, v) + DEBORD}));
  };
  verticale(a.min.x, b.min.x);
  verticale(a.max.x, b.max.x);
  horizontale(a.min.y, b.min.y);
  horizontale(a.max.y, b.max.y);
}

}  // namespace

std::vector<Rect> zones_hors_du_fond(const ContenuDuCalque& c, const Rect& zone) {
  // Around a choice everything lies under the dark veil.
  if (c.degage) return {zone};
  // Without a choice the frame paints the same VOILE alpha the window's background was described
  // with, so only the pieces over it differ from that background.
  std::vector<Rect> zones;
  pieces(c, zone, zones);
  return zones;
}

std::vector<Rect> zones_changees(const ContenuDuCalque& avant, const ContenuDuCalque& apres, const Rect& zone) {
  // A mode change, or a choice appearing or vanishing, changes the veil everywhere, so the whole
  // zone is given.
  if (avant.mode != apres.mode || avant.degage.has_value() != apres.degage.has_value()) return {zone};
  std::vector<Rect> zones;
  // Both choices are present here whenever the first is, since the check above returned when their
  // presence differed.
  if (avant.degage && *avant.degage != *apres.degage) bandes_entre(*avant.degage, *apres.degage, zones);
  // Both the old and the new rectangles are given, the old so what was there is painted over; the
  // buttons' hover light animates, so a fading hover repaints the bar on each frame.
  if (avant.barre != apres.barre || avant.lumiere_des_boutons != apres.lumiere_des_boutons ||
      avant.barre_pressee != apres.barre_pressee) {
    for (const std::optional<Rect>& r : {avant.barre, apres.barre})
      if (r) zones.push_back(r->elargi(DEBORD));
  }
  // The pointer's pieces when it moved, the label when it moved or its text changed.
  if (avant.croix != apres.croix || avant.loupe != apres.loupe) {
    for (const ContenuDuCalque* c : {&avant, &apres}) {
      if (c->croix) lignes_de_la_croix(*c->croix, zone, zones);
      if (c->loupe) zones.push_back(c->loupe->elargi(DEBORD));
    }
  }
  if (avant.etiquette != apres.etiquette || avant.texte_etiquette != apres.texte_etiquette) {
    for (const std::optional<Rect>& r : {avant.etiquette, apres.etiquette})
      if (r) zones.push_back(r->elargi(DEBORD));
  }
  return zones;
}


// ---- One frame ----

namespace {

// What the frame draws with, read once.
struct Scene {
  const boite::Contexte& ctx;
  const boite::Peintre& peintre;
  const EcranSelection& ecran;
  Rect zone;
  Vec2 echelle;  // image pixels per point
  std::optional<Vec2> pointeur;
  // True only when the pointer is inside this screen's zone and not over the bar; it decides the
  // cross, the magnifier, the window highlight and the cursor.
  bool survole = false;
};

// Returns where it paints.
Rect dessiner_loupe(const Scene& s, Vec2 p) {
  const Rect carre = rect_de_la_loupe(p, s.zone);
  s.peintre.rect_plein(carre, 6, Couleur::opaque(0, 0, 0));
  const float w = static_cast<float>(s.ecran.image->largeur), h = static_cast<float>(s.ecran.image->hauteur);
  // The pointer's position in image pixels. Example: 960 in a 1920-point zone with a
  // 3840-pixel-wide image gives pixel 1920.
  const Vec2 px{(p.x - s.zone.min.x) / std::max(s.zone.largeur(), 1.0f) * w,
                (p.y - s.zone.min.y) / std::max(s.zone.hauteur(), 1.0f) * h};
  // A 21-pixel square around that pixel in texture coordinates from 0 to 1, stretched over the
  // 168-point square, so each image pixel shows about 8 points wide; normalised coordinates also
  // hold for a reduced texture.
  const Rect uv({(px.x - 10.5f) / w, (px.y - 10.5f) / h}, {(px.x + 10.5f) / w, (px.y + 10.5f) / h});
  if (s.ecran.texture) s.peintre.image(*s.ecran.texture, carre.reduit(1), uv);
  s.peintre.rect_contour(carre.elargi(2), 8, {2, blanc(255)});
  const boite::Trait croix{1, Couleur::opaque(255, 80, 80)};
  const Vec2 c = carre.centre();
  s.peintre.segment({carre.min.x, c.y}, {carre.max.x, c.y}, croix);
  s.peintre.segment({c.x, carre.min.y}, {c.x, carre.max.y}, croix);
  // The 2-point outline drawn around a rectangle 2 points past the square reaches 3 points past
  // it.
  return carre.elargi(3);
}

// The window is lit with the accent at 22% inside a 110-alpha veil, then noted as the choice with
// its label at its top-left corner.
void dessiner_fenetre_choisie(const Scene& s, const FenetreEcran& f, ContenuDuCalque& c) {
  const Rect r = rect_de_fenetre(f, s.zone, s.echelle);
  voiler_autour(s.peintre, s.zone, r, 110);
  const Couleur accent = palette_courante(s.ctx).accent;
  s.peintre.rect_plein(r, {}, accent.multipliee(0.22f));
  s.peintre.rect_contour(r, {}, {2, accent});
  c.degage = r;
  c.texte_etiquette = texte_de_taille(f.zone.largeur, f.zone.hauteur, f.application);
  c.etiquette = etiquette_de_taille(s.ctx, s.peintre, s.zone.min.y, r.min, c.texte_etiquette);
}

void dessiner_zone_tiree(const Scene& s, Vec2 depart, Vec2 p, ContenuDuCalque& c) {
  // The two corners are ordered and clamped to the zone, so a drag in any direction gives one
  // rectangle. Example: start (500, 400) and pointer (300, 100) give (300, 100)-(500, 400).
  const Vec2 a{std::max(std::min(depart.x, p.x), s.zone.min.x), std::max(std::min(depart.y, p.y), s.zone.min.y)};
  const Vec2 b{std::min(std::max(depart.x, p.x), s.zone.max.x), std::min(std::max(depart.y, p.y), s.zone.max.y)};
  const Rect r(a, b);
  voiler_autour(s.peintre, s.zone, r, 110);
  s.peintre.rect_contour(r.elargi(1), {}, {1, blanc(255)});
  c.degage = r;
  // The label needs a zone of some size for the pixel conversion; without one, or without a
  // region, the rectangle is shown with no label.
  if (s.zone.largeur() > 0 && s.zone.hauteur() > 0) {
    const Vec2 pa = a - s.zone.min, pb = b - s.zone.min;
    if (auto px = zone_en_pixels({pa.x, pa.y}, {pb.x, pb.y}, s.zone.largeur(), s.zone.hauteur(), s.ecran.image->largeur,
                                 s.ecran.image->hauteur)) {
      c.texte_etiquette = texte_de_taille(px->largeur, px->hauteur);
      c.etiquette = etiquette_de_taille(s.ctx, s.peintre, s.zone.min.y, a, c.texte_etiquette);
    }
  }
  if (s.survole) c.loupe = dessiner_loupe(s, p);
}

// The bar's colours in the look of this flavour.
struct CouleursDeLaBarre {
  float rayon = 0;
  float rayon_bouton = 0;
  float descente_ombre = 0;
  Couleur ombre, fond, contour, encre, separateur, aide;
};

// On Windows the bar follows the window rounding, with buttons 4 points less down to 0, and takes
// the palette's colours. Elsewhere it is a fixed dark translucent plate, radii 14 and 10 on macOS,
// 20 and 16 otherwise.
CouleursDeLaBarre couleurs_de_la_barre(const Palette& p, const Mesures& m) {
  if (m.style_de_plateforme == static_cast<std::uint8_t>(Systeme::Windows)) {
    const float r = m.arrondi_fenetre;
    return {r, std::max(r - 4, 0.0f), 8, noir(46), p.fond_surface, p.bordure, p.texte, p.bordure, p.texte_secondaire};
  }
  const bool mac = m.style_de_plateforme == static_cast<std::uint8_t>(Systeme::MacOs);
  return {mac ? 14.0f : 20.0f, mac ? 10.0f : 16.0f, 6,         noir(60),     Couleur::droite(28, 28, 30, 236),
          blanc(34),           Couleur::opaque(245, 245, 247), blanc(40),   blanc(170)};
}

// Notes where it paints, its shadow included, and what its look follows.
void dessiner_barre(const Scene& s, const BarreDesModes& barre, ModeDeSelection mode, bool presse_sur_la_barre,
                    ContenuDuCalque& contenu) {
  const Palette p = palette_courante(s.ctx);
  const Mesures& m = mesures_du_theme();
  const bool windows = m.style_de_plateforme == static_cast<std::uint8_t>(Systeme::Windows);
  const CouleursDeLaBarre c = couleurs_de_la_barre(p, m);
  const Rect& r = barre.rect;
  // The shadow's radius is held to half the bar's shorter side and rounded. Example: a radius of
  // 24 on a 40-point-high bar gives 20.
  const float rayon_ombre = std::round(std::clamp(c.rayon, 0.0f, std::min(r.largeur(), r.hauteur()) / 2));
  constexpr float FLOU = 16;
  s.peintre.ombre(r, rayon_ombre, boite::Ombre{{0, c.descente_ombre}, FLOU, 0, c.ombre});
  s.peintre.rect_plein(r, c.rayon, c.fond);
  s.peintre.rect_contour(r, c.rayon, {1, c.contour});
  const Textes& t = textes();
  contenu.barre_pressee = presse_sur_la_barre;
  for (const BarreDesModes::Bouton& b : barre.boutons) {
    const bool zone = b.mode == ModeDeSelection::Zone;
    const std::string_view libelle = zone ? t.mode_zone : t.mode_fenetre;
    const bool survole = s.pointeur && dans(b.rect, *s.pointeur);
    // Each button's hover light goes from 0 to 1 over the animation's duration, keyed by its
    // label.
    const float v = s.ctx.animer_bool(boite::Id::de("barre-des-modes").avec(libelle), survole, duree_d_animation(0.18f));
    contenu.lumiere_des_boutons[zone ? 0 : 1] = v;
    // Another frame is asked for on the frame the hover changes while the light still sits at its
    // old end: hovered at 0, or left at 1.
    if (survole ? v <= 0 : v >= 1) s.ctx.repeindre();
    Couleur fond;
    // The current mode's button is always filled, a little brighter while a press on the bar is
    // held; the other one is tinted only as far as its hover light.
    if (b.mode == mode)
      fond = windows ? composer_sur(p.fond_surface, p.voile_pression.multipliee(2.5f))
                     : blanc(presse_sur_la_barre ? 70 : 52);
    else
      fond = windows ? p.voile_survol.multipliee(v) : blanc(22).multipliee(v);
    s.peintre.rect_plein(b.rect, c.rayon_bouton, fond);
    // The offsets 10 and 34 here are what the 46 extra points per button in barre_des_modes make
    // room for; r.min.y + 20 is the middle of the 40-point bar.
    dessiner_icone(s.peintre, Rect::depuis_taille({b.rect.min.x + 10, r.min.y + 11}, {18, 18}),
                   zone ? Icone::Zone : Icone::Fenetre, c.encre, c.fond, v);
    s.peintre.texte({b.rect.min.x + 34, r.min.y + 20}, {0, 0.5f}, libelle,
                    police_des_boutons(), c.encre);
  }
  s.peintre.segment({barre.x_separateur, r.min.y + 10}, {barre.x_separateur, r.max.y - 10}, {1, c.separateur});
  s.peintre.texte(barre.ancre_aide, {0, 0.5f}, mode == ModeDeSelection::Zone ? t.aide_mode_zone : t.aide_mode_fenetre,
                  police_de_l_aide(), c.aide);
  // The shadow's blur reaches twice its radius past the rectangle it is cast from.
  contenu.barre = Rect(r.min - Vec2{2 * FLOU, 2 * FLOU}, r.max + Vec2{2 * FLOU, 2 * FLOU + c.descente_ombre});
}

// The hint measured is the current mode's, so the bar's width changes with the mode.
std::optional<BarreDesModes> barre_de(const boite::Contexte& ctx, const Rect& zone, ModeDeSelection mode) {
  const Mesures& m = mesures_du_theme();
  const Textes& t = textes();
  return barre_des_modes(zone, largeur_de_texte(ctx, t.mode_zone, m.taille_texte),
                         largeur_de_texte(ctx, t.mode_fenetre, m.taille_texte),
                         largeur_de_texte(ctx, mode == ModeDeSelection::Zone ? t.aide_mode_zone : t.aide_mode_fenetre,
                                          m.taille_petit_texte),
                         m.barre_des_modes_en_haut != 0);
}

}  // namespace

// One frame of one screen's overlay. The screen's lock is taken first, and the shared lock only
// inside it and briefly, released before changer_de_mode takes it again. The result is published
// after the screen's lock is released.
void dessiner_selection(boite::Ui& ui, std::size_t position, EcranPartage& partage, SelectionPartagee& partagee) {
  const boite::Contexte& ctx = ui.contexte();
  const Rect zone = ui.rect_max();
  std::optional<ResultatSelection> resultat;
  {
    std::lock_guard l(partage.verrou);
    EcranSelection& ecran = partage.ecran;
    // The texture is made on the first frame here, where the toolkit's context is at hand.
    preparer_texture(ctx, ecran);

    const boite::Pointeur& souris = ctx.pointeur();
    boite::EntreeDuTour& touches = ctx.touches();
    EntreeSelection e;
    e.echap = touches.pressee_quelconque(boite::Touche::Echap);
    // F or Space toggles the mode.
    e.bascule = touches.pressee_quelconque(boite::Touche::F) || touches.pressee_quelconque(boite::Touche::Espace);
    e.presse = souris.presse[0];
    e.relache = souris.relache[0];
    e.enfonce = souris.enfonce[0];
    e.pointeur = souris.position;
    e.pression = souris.position_a_la_pression[0];
    const bool dedans = e.pointeur && dans(zone, *e.pointeur);

    ModeDeSelection mode;
    bool actif;
    {
      std::lock_guard ls(partagee.verrou);
      // Moving the pointer onto a screen makes it the active one; every screen repaints so the
      // previous one drops its bar.
      if (dedans && partagee.ecran_actif != position) {
        partagee.ecran_actif = position;
        repeindre_les_ecrans(ctx, partagee);
      }
      mode = partagee.mode;
      actif = partagee.ecran_actif == position;
    }
    // Only the active screen gets a bar, so only there can a press land on it.
    std::optional<BarreDesModes> barre = actif ? barre_de(ctx, zone, mode) : std::nullopt;

    // Each screen keeps its own gesture, so a drag belongs to the screen it began on.
    IssueDeLEntree issue = traiter_entree(ecran.geste, mode, e, barre, zone, ecran.fenetres, ecran.image->largeur,
                                          ecran.image->hauteur);
    resultat = std::move(issue.resultat);
    // The shared lock is no longer held here, which changer_de_mode needs since it takes that lock
    // itself.
    if (issue.mode) {
      changer_de_mode(partagee, ctx, *issue.mode);
      mode = *issue.mode;
      // The hint changes with the mode, and the bar's width with it.
      if (barre) barre = barre_de(ctx, zone, mode);
    }

    // Drawing.
    const boite::Peintre peintre = ui.peintre();
    const bool sur_la_barre = barre && e.pointeur && dans(barre->rect, *e.pointeur);
    const Scene s{ctx, peintre, ecran, zone, echelle_de(ecran, zone), e.pointeur, dedans && !sur_la_barre};
    ContenuDuCalque contenu;
    contenu.mode = mode;
    // The frozen image first; the veil and every piece are painted over it.
    if (ecran.texture) peintre.image(*ecran.texture, zone);
    if (mode == ModeDeSelection::Fenetre) {
      std::optional<std::size_t> k = fenetre_sous_pointeur(ecran.fenetres, e.pointeur, zone, s.echelle);
      // A window is highlighted only while this screen is hovered; otherwise the uniform veil
      // alone covers the zone.
      if (k && s.survole) dessiner_fenetre_choisie(s, ecran.fenetres[*k], contenu);
      else peintre.rect_plein(zone, {}, noir(VOILE));
    } else {
      const auto* tire = ecran.geste ? std::get_if<GesteSelection::Zone>(&*ecran.geste) : nullptr;
      // The drag is drawn only while the button is held and the pointer known; otherwise the cross
      // and magnifier are drawn instead.
      if (tire && e.enfonce && e.pointeur) {
        dessiner_zone_tiree(s, tire->depart, *e.pointeur, contenu);
      } else {
        peintre.rect_plein(zone, {}, noir(VOILE));
        if (s.survole) {
          const Vec2 p = *e.pointeur;
          peintre.segment({zone.min.x, p.y}, {zone.max.x, p.y}, {1, blanc(255)});
          peintre.segment({p.x, zone.min.y}, {p.x, zone.max.y}, {1, blanc(255)});
          contenu.croix = p;
          contenu.loupe = dessiner_loupe(s, p);
        }
      }
    }
    if (barre) {
      // The bar looks pressed only while a press that began on the bar is held.
      const bool presse_sur_la_barre =
          e.enfonce && ecran.geste && std::holds_alternative<GesteSelection::Bouton>(*ecran.geste);
      dessiner_barre(s, *barre, mode, presse_sur_la_barre, contenu);
    }
    // Only what changed goes to the screen where the toolkit can present part of a frame.
    ctx.declarer_changements({ecran.dernier_tour ? zones_changees(*ecran.dernier_tour, contenu, zone) : std::vector{zone},
                              zones_hors_du_fond(contenu, zone)});
    // This frame's content is kept for the next frame's comparison; the first frame has none, so
    // its whole zone is declared changed.
    ecran.dernier_tour = std::move(contenu);
    // A cross for zone mode and a hand for window mode, only while hovering this screen away from
    // the bar.
    if (s.survole) ctx.definir_curseur(mode == ModeDeSelection::Zone ? boite::Curseur::Croix : boite::Curseur::Main);
    else ctx.definir_curseur(boite::Curseur::Defaut);
  }
  // A result not yet taken by prendre_resultat is replaced by this one.
  if (resultat) {
    {
      std::lock_guard l(partagee.verrou);
      partagee.resultat = std::make_pair(position, std::move(*resultat));
    }
    // The root window is asked to repaint so the code drawing it gets a frame in which to take the
    // result.
    ctx.repeindre_fenetre(boite::ID_RACINE);
  }
}

}  // namespace kestrani
