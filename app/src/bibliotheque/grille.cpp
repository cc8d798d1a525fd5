// The library view's central area (boxes, notice, month headers, cards) and its state line.
#include "bibliotheque/grille.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "composants/boutons.hpp"
#include "composants/recherche.hpp"
#include "icones.hpp"
#include "langue.hpp"
#include "raccourcis.hpp"
#include "textes/outils.hpp"
#include "theme.hpp"

namespace kestrani {

namespace fs = std::filesystem;
using boite::Couleur;
using boite::Rect;
using boite::Vec2;

namespace {

// The thumbnail area of a card at (0, 0).
constexpr Rect ZONE_APERCU({8, 6}, {180, 114});
// Width of a card's two labels, and of the plain first label before it is cut.
constexpr float LARGEUR_LIBELLE = 176;
// Cap on the notice box's width, however wide the window.
constexpr float LARGEUR_AVIS_MAX = 760;

// Scales all four channels, alpha included, rounding and clamping to 0–255: 200 × 0.6 gives 120,
// and 200 × 1.5 gives 255.
Couleur fois(Couleur c, float f) {
  auto m = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v * f, 0.0f, 255.0f))); };
  return {m(c.r), m(c.g), m(c.b), m(c.a)};
}


// One line at that size; past the maximum width it is cut at a character and ends with "…".
boite::Galerie libelle_tronque(const boite::Contexte& ctx, std::string_view texte, float taille, Couleur c,
                               float largeur_max) {
  // The text is cut first and then laid out on one line.
  const boite::Police police{boite::Famille::Proportionnelle, taille};
  return ctx.disposer(couper_a_la_largeur(ctx, texte, police, largeur_max), police, c);
}

// Paints a laid-out text with its top-left corner there and describes it as a label, for screen
// readers; gives its rectangle.
Rect libelle_decrit(boite::Ui& ui, const boite::Peintre& peintre, Vec2 coin, const boite::Galerie& g,
                    std::string_view texte, std::string_view id) {
  // The rectangle is the laid-out text's own size at the corner, so the description covers exactly
  // what was painted.
  const Rect r = Rect::depuis_taille(coin, g.taille);
  peintre.galerie(r.min, g);
  ui.contexte().decrire(boite::Id::de(id), r, boite::Role::Libelle, texte, true, std::nullopt);
  return r;
}

void encart_vide(boite::Ui& ui, const Rect& zone, const Palette& p, Icone icone, std::string_view titre,
                 std::string_view sous_titre) {
  const boite::Contexte& ctx = ui.contexte();
  const Mesures& m = mesures_du_theme();
  // The box is 32 narrower than the zone, between 0 and 460: a zone 300 wide gives 268, one 20
  // wide gives 0.
  const float largeur = std::clamp(zone.largeur() - 32, 0.0f, 460.0f);
  // Both texts wrap inside the box: a narrow drawer holds neither on one line. The box grows
  // past its height when they need more, and stays centred.
  boite::Galerie g_titre = ctx.disposer(titre, {boite::Famille::Grasse, m.taille_grand_titre}, p.texte, largeur);
  g_titre.alignement = boite::AlignementTexte::Centre;
  boite::Galerie g_sous;
  if (!sous_titre.empty()) {
    g_sous = ctx.disposer(sous_titre, {boite::Famille::Proportionnelle, m.taille_texte}, p.texte_secondaire, largeur);
    g_sous.alignement = boite::AlignementTexte::Centre;
  }
  // 44 for the icon, 10 of gap, the title, then 2 and the subtitle when there is one; the box is
  // never lower than 140.
  const float hauteur = 44 + 10 + g_titre.taille.y + (sous_titre.empty() ? 0 : 2 + g_sous.taille.y);
  const Rect boite_ = Rect::centre_sur(zone.centre(), {largeur, std::max(140.0f, hauteur)});
  const boite::Peintre peintre = ui.peintre();
  // The 44 × 44 icon is centred at the top of the box; the texts are placed under it, each centred
  // on the box's middle.
  const Rect carre_icone = Rect::depuis_taille({boite_.centre().x - 22, boite_.min.y}, {44, 44});
  dessiner_icone(peintre, carre_icone, icone, p.texte_secondaire, p.fond_secondaire, 0);
  const float x = boite_.centre().x;
  const Rect r =
      libelle_decrit(ui, peintre, {x - g_titre.taille.x / 2, carre_icone.max.y + 10}, g_titre, titre, "encart-titre");
  // The subtitle starts 2 below the title's painted rectangle.
  if (!sous_titre.empty())
    libelle_decrit(ui, peintre, {x - g_sous.taille.x / 2, r.max.y + 2}, g_sous, sous_titre, "encart-sous-titre");
}

// The month's title and its count share one baseline region near the row's bottom (12 and 13 above
// it), leaving the top of the row as space after the previous month.
void dessiner_en_tete(boite::Ui& ui, const Rect& r, const RangeeMois& mois, const Palette& p) {
  const boite::Contexte& ctx = ui.contexte();
  const Mesures& m = mesures_du_theme();
  const boite::Peintre peintre = ui.peintre();
  const std::string titre = titre_d_en_tete(mois.mois, textes());
  const std::string nombre = textes().nombre_de_captures(mois.nombre);
  const boite::Galerie g_titre = ctx.disposer(titre, {boite::Famille::Grasse, m.taille_texte + 1}, p.texte);
  const Rect r_titre =
      libelle_decrit(ui, peintre, {r.min.x, r.max.y - 12 - g_titre.taille.y}, g_titre, titre, "titre-de-mois");
  // The count stops at the row's end, before the scroll bar: a narrow drawer cuts it with "…".
  const float x = r_titre.max.x + 10;
  // The count gets only what is left between the title and the row's right edge.
  const boite::Galerie g_nombre = libelle_tronque(ctx, nombre, m.taille_petit_texte, p.texte_secondaire, r.max.x - x);
  libelle_decrit(ui, peintre, {x, r.max.y - 13 - g_nombre.taille.y}, g_nombre, nombre, "nombre-du-mois");
  // The row too, for the program's tests.
  ctx.decrire(boite::Id::de("en-tete-de-mois"), r, boite::Role::Autre, "en-tete-de-mois", true, std::nullopt);
}

void dessiner_avis(boite::Ui& ui, const Rect& r, const AvisDeGrille& avis, const boite::Galerie& texte,
                   const Gestionnaire& g, const Palette& p, std::vector<ActionBibliotheque>& actions) {
  const Mesures& m = mesures_du_theme();
  const boite::Peintre peintre = ui.peintre();
  peintre.rect_plein(r, 10, p.fond);
  peintre.rect_contour(r, 10, {1, p.bordure});
  dessiner_icone(peintre, Rect::depuis_taille(r.min + Vec2{14, 14}, {20, 20}), Icone::Alerte, p.danger, p.fond, 0);
  peintre.galerie(r.min + Vec2{46, 14}, texte);
  // Each of its paragraphs is described as a label, for screen readers and the program's tests.
  const Rect r_texte = Rect::depuis_taille(r.min + Vec2{46, 14}, texte.taille);
  std::size_t debut = 0;
  // One label per line of the notice, split on '\n'. Because the test is `debut <= size`, an empty
  // text or a trailing newline still gives a last, empty label. For "a\nb": "a" (i 0), then "b" (i
  // 1); debut becomes 4, past 3, and the loop ends.
  for (std::uint64_t i = 0; debut <= avis.texte.size(); ++i) {
    const std::size_t fin = std::min(avis.texte.find('\n', debut), avis.texte.size());
    ui.contexte().decrire(boite::Id::de("avis").avec(i), r_texte, boite::Role::Libelle,
                          std::string_view(avis.texte).substr(debut, fin - debut), true, std::nullopt);
    debut = fin + 1;
  }
  if (!avis.avec_boutons) return;
  // The buttons' row sits 10 under the text and is 28 high, the 38 that grille_des_captures adds
  // to the box's height when there are buttons.
  const float haut = r.min.y + 14 + texte.taille.y + 10;
  const bool tiroir = g.mode == ModeBibliotheque::Tiroir;
  // In the drawer the button starts at the box's inner edge; in the window it lines up with the
  // text, past the icon.
  boite::Ui rangee = ui.enfant(Rect({r.min.x + (tiroir ? 14.0f : 46.0f), haut}, {r.max.x - 14, haut + 28}),
                               boite::Disposition::gauche_droite(boite::Alignement::Centre));
  rangee.fixer_espacement_x(10);
  StyleBouton style{std::nullopt, std::nullopt, m.hauteur_controle, std::max<std::uint8_t>(m.arrondi_controle, 4)};
  if (tiroir) {
    // A narrow drawer cuts the label rather than letting the button cross the box.
    const std::string_view libelle = textes().ouvrir_bibliotheque;
    const float place = rangee.rect_disponible().largeur();
    // The button is narrowed to the room left only when its natural width would not fit.
    if (largeur_bouton_anime(ui.contexte(), style, false, libelle) > place) style.largeur = place;
    if (bouton_anime(rangee, true, style, std::nullopt, libelle, true).clique)
      actions.emplace_back(std::in_place_type<action::OuvrirLaFenetre>);
    return;
  }
  // In the window, each of the two buttons adds its own action when clicked.
  if (bouton_anime(rangee, true, style, std::nullopt, textes().restaurer_images, true).clique)
    actions.emplace_back(std::in_place_type<action::RestaurerLesImages>);
  if (bouton_anime(rangee, true, style, std::nullopt, textes().mettre_originaux_a_la_corbeille, true).clique)
    actions.emplace_back(std::in_place_type<action::MettreLesOriginauxALaCorbeille>);
}

void dessiner_carte(boite::Ui& ui, const Rect& r, Gestionnaire& g, const EntreeBibliotheque& e, bool courante,
                    const Palette& p, std::vector<ActionBibliotheque>& actions) {
  const boite::Contexte& ctx = ui.contexte();
  const Mesures& m = mesures_du_theme();
  const Systeme systeme = systeme_du_theme();
  // The thumbnail is asked for under this entry's stamp, so an image rewritten since the last read
  // is made again.
  const EtatApercu apercu = demander_apercu(g.apercus, e.fichier_image, *e.estampille);
  const boite::Texture* texture = nullptr;
  const std::string* illisible = nullptr;
  // While a new thumbnail is being made, the previous one, if any, is shown; `illisible` is set
  // only when the thumbnail could not be read.
  if (const auto* pret = std::get_if<EtatApercu::Pret>(&apercu.etat)) texture = pret->texture;
  if (const auto* attente = std::get_if<EtatApercu::EnAttente>(&apercu.etat)) texture = attente->ancienne;
  if (const auto* i = std::get_if<EtatApercu::Illisible>(&apercu.etat)) illisible = i->erreur;

  // The mode and the image path make the id, so the window's and the drawer's cards for the same
  // capture never share one.
  const boite::Id id = boite::Id::de("carte").avec(static_cast<std::uint64_t>(g.mode)).avec(e.fichier_image.native());
  const boite::Reponse rep = ui.interagir(r, id, boite::Sens::ClicEtGlisser);
  const float survol = facteur_survol(ui, rep, true);
  ctx.decrire(id, r, boite::Role::Bouton, e.nom, true, courante);
  const boite::Peintre peintre = ui.peintre();

  // Highlight.
  const Rect fond = systeme == Systeme::MacOs ? ZONE_APERCU.deplace(r.min).elargi(5)
                                              : Rect({r.min.x + 2, r.min.y}, {r.min.x + 186, r.max.y});
  const float arrondi = systeme == Systeme::MacOs ? 9.0f : std::max<float>(m.arrondi_controle, 4);
  if (courante) {
    const Couleur c = systeme == Systeme::MacOs ? p.voile_pression
                                                : composer_sur(p.fond_secondaire, fois(p.accent, p.sombre ? 0.30f : 0.16f));
    peintre.rect_plein(fond, arrondi, c);
    if (systeme == Systeme::Windows) peintre.rect_contour(fond, arrondi, {1, fois(p.accent, 0.6f)});
  } else if (survol > 0) {
    peintre.rect_plein(fond, arrondi, fois(p.voile_survol, survol));
  }

  // The image, never drawn larger than one of its pixels per physical pixel.
  const Rect zone = ZONE_APERCU.deplace(r.min);
  // Size source, by preference: the texture, then the capture's recorded size, then the area
  // itself.
  Vec2 taille = zone.taille();
  if (texture) taille = {float(texture->taille().x), float(texture->taille().y)};
  else if (e.contenu && e.contenu->largeur > 0 && e.contenu->hauteur > 0)
    taille = {float(e.contenu->largeur), float(e.contenu->hauteur)};
  const float pixels_par_point = echelle_native(ctx);
  // One scale fits the image within 172 × 108 and never past one image pixel per physical pixel.
  // At 2 physical pixels per point, 1920 × 1080 gives min(0.0896, 0.1, 0.5), so 172 × 96.75; a 100
  // × 50 image gives 0.5, so 50 × 25 points, its 100 × 50 pixels one for one.
  const float s = std::min({172 / taille.x, 108 / taille.y, 1 / pixels_par_point});
  // Each side is at least 4 points, so a very thin image still shows.
  taille = {std::max(taille.x * s, 4.0f), std::max(taille.y * s, 4.0f)};
  Vec2 coin = zone.centre() - taille / 2;
  // The corner is put on the physical pixel grid: at 2 pixels per point, x 10.3 becomes
  // round(20.6) / 2 = 10.5.
  coin = {std::round(coin.x * pixels_par_point) / pixels_par_point, std::round(coin.y * pixels_par_point) / pixels_par_point};
  const Rect image = Rect::depuis_taille(coin, taille);
  if (texture) {
    peintre.ombre(image, 0, {{0, 2}, 8, 0, fois(p.ombre, 0.6f)});
    peintre.image(*texture, image);
  } else {
    peintre.rect_plein(image, 0, p.fond_desactive);
  }
  peintre.rect_contour(image.elargi(1), 0,
                       {1, p.sombre ? Couleur::premultipliee(18, 18, 18, 18) : Couleur::premultipliee(0, 0, 0, 26)});
  if (illisible) {
    dessiner_icone(peintre, Rect::centre_sur(image.centre(), {22, 22}), Icone::Alerte, p.danger, p.fond_desactive, 0);
  }

  // Labels.
  const float centre_x = r.min.x + LARGEUR_CARTE / 2;
  const std::string premier = premier_libelle(e);
  // On macOS the current card's first label sits on an accent-filled pill, cut at 164 so that the
  // pill's 12 of padding stays within the card.
  if (systeme == Systeme::MacOs && courante) {
    const boite::Galerie g1 = libelle_tronque(ctx, premier, m.taille_texte - 0.5f, p.texte_sur_accent_plein, 164);
    const Rect pilule = Rect::depuis_taille({centre_x - (g1.taille.x + 12) / 2, r.min.y + 123}, {g1.taille.x + 12, 18});
    peintre.rect_plein(pilule, 5, p.accent_plein);
    peintre.galerie(pilule.centre() - g1.taille / 2, g1);
  } else {
    const boite::Galerie g1 = libelle_tronque(ctx, premier, m.taille_texte - 0.5f, p.texte, LARGEUR_LIBELLE);
    peintre.galerie({centre_x - g1.taille.x / 2, r.min.y + 132 - g1.taille.y / 2}, g1);
  }
  const SecondLibelle second = second_libelle(e, textes());
  // Room for the alert icon is taken from the second label's width, and the icon and the label are
  // centred as one block.
  const float icone = second.alerte ? 16.0f : 0.0f;
  const boite::Galerie g2 = libelle_tronque(ctx, second.texte, m.taille_petit_texte, p.texte_secondaire,
                                            LARGEUR_LIBELLE - icone);
  const float gauche = centre_x - (g2.taille.x + icone) / 2;
  if (second.alerte) {
    dessiner_icone(peintre, Rect::centre_sur({gauche + 6, r.min.y + 144 + g2.taille.y / 2}, {12, 12}), Icone::Alerte,
                   p.danger, p.fond_secondaire, 0);
  }
  peintre.galerie({gauche + icone, r.min.y + 144}, g2);

  if (rep.survole) {
    const std::string bulle = infobulle_de_carte(e, illisible, textes());
    ui.infobulle(rep, [&](boite::Ui& u) { u.libelle(bulle, {boite::Famille::Proportionnelle, m.taille_texte}, p.texte); });
  }

  // Gestures.
  const action::Selectionner selectionner{e.fichier_image};
  // Each gesture pushes Selectionner before its action, so the action applies to this card. In the
  // window a click or right-click selects and a double-click also opens; in the drawer one click
  // does both.
  if (g.mode == ModeBibliotheque::Fenetre) {
    if (rep.clique || rep.clique_secondaire) actions.push_back(selectionner);
    if (rep.double_clic) {
      actions.push_back(selectionner);
      actions.emplace_back(std::in_place_type<action::Annoter>);
    }
  } else if (rep.clique) {
    actions.push_back(selectionner);
    actions.emplace_back(std::in_place_type<action::Annoter>);
  }
  // Starting a drag selects the card first, in either mode.
  if (rep.debut_glisse) {
    actions.push_back(selectionner);
    actions.emplace_back(std::in_place_type<action::Glisser>);
  }
  ui.menu_contextuel(rep, [&](boite::Menu& menu) { menu_contextuel_capture(menu, g.mode, actions, selectionner); });
}

void grille_des_captures(Gestionnaire& g, boite::Ui& ui, std::vector<ActionBibliotheque>& actions) {
  if (!g.derniere_lecture) return;
  const boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const float largeur = ui.rect_max().largeur();
  const float marge = marge_de_la_grille(g.mode);

  // The notice is laid out at min(width − 2 × margin, 760), less 60: 46 to its left for the icon
  // and 14 to its right. Its height adds 14 above and below, plus 38 for the buttons.
  const std::optional<AvisDeGrille> avis = avis_de_la_grille(g, textes());
  boite::Galerie texte_avis;
  std::optional<float> hauteur_avis;
  if (avis) {
    const float largeur_avis = std::min(largeur - 2 * marge, LARGEUR_AVIS_MAX);
    texte_avis = ctx.disposer(avis->texte, {boite::Famille::Proportionnelle, m.taille_texte}, p.texte, largeur_avis - 60);
    hauteur_avis = texte_avis.taille.y + 28 + (avis->avec_boutons ? 38.0f : 0.0f);
  }
  const DispositionDeGrille disposition = disposer_grille(g, largeur, hauteur_avis);
  // Kept for place_voisine, so that Up and Down follow the columns as drawn.
  g.colonnes = disposition.colonnes;
  // The whole grid's height is reserved so the scroll area knows its extent; the rows' rectangles
  // are relative to this origin.
  const Vec2 origine = ui.reserver({largeur, disposition.hauteur}).min;

  // The scroll request is used by this frame only.
  const bool defiler = std::exchange(g.defiler_vers_selection, false);
  // In the window the current card is the selection, in the drawer the capture open in the editor.
  const std::optional<fs::path>& courant = g.mode == ModeBibliotheque::Fenetre ? g.selection : g.surbrillance;
  for (const RangeeDeGrille& rangee : disposition.rangees) {
    const Rect r = rangee.rect.deplace(origine);
    const auto* carte = std::get_if<RangeeCarte>(&rangee.contenu);
    const EntreeBibliotheque* e = carte ? &g.derniere_lecture->visibles[carte->position] : nullptr;
    const bool est_courante = e && courant && e->fichier_image == *courant;
    // Scrolling is asked for before the visibility test, so a selection out of sight is brought
    // into view.
    if (est_courante && defiler) ui.faire_voir(r.elargi(10));
    // Rows out of view are neither drawn nor made interactive.
    if (!ui.est_visible(r)) continue;
    if (e) dessiner_carte(ui, r, g, *e, est_courante, p, actions);
    else if (const auto* mois = std::get_if<RangeeMois>(&rangee.contenu)) dessiner_en_tete(ui, r, *mois, p);
    else dessiner_avis(ui, r, *avis, texte_avis, g, p, actions);
  }
}

// A capture whose document reads but whose original is gone (a move to the bin stopped between the
// two): it can no longer be opened, and its card says so.
bool sans_original(const EntreeBibliotheque& e) { return e.a_document && !e.erreur_document && !e.a_original; }

}  // namespace

std::optional<AvisDeGrille> avis_de_la_grille(const Gestionnaire& g, const Textes& t) {
  if (!g.derniere_lecture) return std::nullopt;
  const LectureBibliotheque& l = *g.derniere_lecture;
  AvisDeGrille avis;
  // Those whose images the listing cannot see (their month folder not read) are said with why,
  // among the folders not read, never as images gone.
  const auto perdues = static_cast<std::uint64_t>(
      std::count_if(l.sans_image.begin(), l.sans_image.end(), [](const EntreeBibliotheque& e) { return !e.image_non_suivie; }));
  // The buttons only for captures they can act on: those in a folder not read are refused by both.
  if (sans_blancs(g.recherche).empty() && perdues > 0) {
    avis.texte = g.mode == ModeBibliotheque::Tiroir ? t.originaux_sans_image(perdues) : t.captures_sans_image(perdues);
    avis.avec_boutons = true;
  }
  if (!l.erreurs.empty()) {
    // Grouped by cause, each folder shortened: the notice reads at a glance however many folders
    // refuse, and however long their paths.
    std::vector<EchecDUneCapture> dossiers;
    for (const DossierNonLu& d : l.erreurs) dossiers.push_back({texte_affichable(d.chemin), d.phrase, d.cause});
    // The newline makes the folders' part its own paragraph, which dessiner_avis describes as a
    // separate label.
    if (!avis.texte.empty()) avis.texte += '\n';
    avis.texte += t.illisible(raisons_regroupees(dossiers, t, Regroupement::Dossiers));
  }
  // With neither images missing nor folders refused, there is no notice.
  if (avis.texte.empty()) return std::nullopt;
  return avis;
}

float marge_de_la_grille(ModeBibliotheque mode) { return mode == ModeBibliotheque::Tiroir ? 12 : 20; }

// Gives at least one column, even for a zero or negative width.
std::size_t colonnes_de_la_grille(float largeur_de_contenu) {
  const float n = std::floor((largeur_de_contenu + 8) / PAS_COLONNE);
  return n >= 1 ? static_cast<std::size_t>(n) : 1;
}

namespace {

// The runs of filtered captures of one month, each under its header: [start, end) in the filtered
// list, in order.
std::vector<std::pair<std::size_t, std::size_t>> tranches_de_mois(const Gestionnaire& g) {
  // A month split by the filter's order into non-adjacent stretches gives one run for each
  // stretch; an empty filter gives none.
  std::vector<std::pair<std::size_t, std::size_t>> tranches;
  if (!g.derniere_lecture) return tranches;
  const auto& visibles = g.derniere_lecture->visibles;
  for (std::size_t debut = 0; debut < g.filtre.size();) {
    std::size_t fin = debut;
    while (fin < g.filtre.size() && visibles[g.filtre[fin]].mois == visibles[g.filtre[debut]].mois) ++fin;
    tranches.emplace_back(debut, fin);
    debut = fin;
  }
  return tranches;
}

}  // namespace

DispositionDeGrille disposer_grille(const Gestionnaire& g, float largeur, std::optional<float> hauteur_avis) {
  DispositionDeGrille d;
  if (!g.derniere_lecture) return d;
  const float marge = marge_de_la_grille(g.mode);
  const float contenu = largeur - 2 * marge;
  d.colonnes = colonnes_de_la_grille(contenu);
  // The top padding is 0.6 of the margin: 12 in the window, 7.2 in the drawer.
  float y = 0.6f * marge;
  if (hauteur_avis) {
    // The notice, when any, goes first, 8 above the first header.
    d.rangees.push_back({Rect::depuis_taille({marge, y}, {std::min(contenu, LARGEUR_AVIS_MAX), *hauteur_avis}), RangeeAvis{}});
    y += *hauteur_avis + 8;
  }
  for (const auto& [debut, fin] : tranches_de_mois(g)) {
    const std::size_t n = fin - debut;
    const std::string& mois = g.derniere_lecture->visibles[g.filtre[debut]].mois;
    d.rangees.push_back({Rect({marge, y}, {marge + contenu, y + HAUTEUR_EN_TETE}), RangeeMois{mois, n}});
    for (std::size_t j = 0; j < n; ++j) {
      // Card j of a month is at column j % colonnes and row j / colonnes: with 4 columns, j 5 is
      // at column 1 of row 1.
      const Vec2 coin{marge + float(j % d.colonnes) * PAS_COLONNE, y + HAUTEUR_EN_TETE + float(j / d.colonnes) * PAS_RANGEE};
      RangeeDeGrille& carte = d.rangees.emplace_back();
      carte.rect = Rect::depuis_taille(coin, {LARGEUR_CARTE, HAUTEUR_CARTE});
      carte.contenu.emplace<RangeeCarte>(g.filtre[debut + j]);
    }
    // The month takes its rows rounded up: 5 cards in 4 columns take 2 rows.
    y += HAUTEUR_EN_TETE + PAS_RANGEE * float((n + d.colonnes - 1) / d.colonnes) + ECART_ENTRE_MOIS;
  }
  // Ends one margin below the last month's gap.
  d.hauteur = marge + y;
  return d;
}

std::optional<std::size_t> place_voisine(const Gestionnaire& g, std::size_t place, SensVertical sens) {
  const std::size_t colonnes = std::max<std::size_t>(g.colonnes, 1);
  // Every row of cards from the top: its first place and how many cards it holds.
  std::vector<std::pair<std::size_t, std::size_t>> rangees;
  for (const auto& [debut, fin] : tranches_de_mois(g))
    for (std::size_t r = debut; r < fin; r += colonnes) rangees.emplace_back(r, std::min(colonnes, fin - r));
  const auto ici = std::find_if(rangees.begin(), rangees.end(),
                                [&](const auto& r) { return place >= r.first && place - r.first < r.second; });
  // A place outside the filtered list has no neighbour.
  if (ici == rangees.end()) return std::nullopt;
  // Nothing above the first row nor below the last; the caller then moves to the first or the last
  // card.
  if (sens == SensVertical::Haut ? ici == rangees.begin() : ici + 1 == rangees.end()) return std::nullopt;
  const auto& [debut, cartes] = *(sens == SensVertical::Haut ? ici - 1 : ici + 1);
  // Keeps the column, clamped to the target row's last card. With 4 columns, place 6 (column 2 of
  // the row at 4) goes up to 2; going down to a one-card row at 8, it lands on 8.
  return debut + std::min(place - ici->first, cartes - 1);
}

// A document's provenance may hold megabytes in its fields: each is shown as a quote, cut to a
// readable length, which the card, its tooltip and the status line lay out within a frame.
std::string premier_libelle(const EntreeBibliotheque& e) {
  const std::optional<std::string> application = application_de_l_entree(e);
  return application ? citation(*application) : e.nom;
}

SecondLibelle second_libelle(const EntreeBibliotheque& e, const Textes& t) {
  // The labels take precedence in this order: an unreadable document, then a missing original,
  // then the date read from the name.
  if (e.erreur_document) return {std::string(t.document_illisible), true};
  if (sans_original(e)) return {std::string(t.sans_original), true};
  // A month outside 1–12 would index past the twelve short names, so such a name falls through to
  // the plain label.
  if (const auto date = date_du_nom(e.nom); date && date->mois >= 1 && date->mois <= 12) {
    // The card is narrow: the month's short name, where the catalogue's date_et_heure has the full one.
    std::string texte = fmt::format("{} {} · {:02}:{:02}", date->jour, t.mois_abreges[date->mois - 1u], date->heure,
                                    date->minute);
    if (e.contenu && e.contenu->annotations > 0) texte += " · " + t.nombre_d_annotations(e.contenu->annotations);
    return {std::move(texte), false};
  }
  // A name without a usable date shows the name, or the no-document text when there is no
  // document.
  return {e.a_document ? e.nom : std::string(t.sans_document), false};
}

// The name comes first, then one more part for each fact that applies.
std::string infobulle_de_carte(const EntreeBibliotheque& e, const std::string* apercu_illisible, const Textes& t) {
  std::string texte = e.nom;
  if (e.provenance && e.provenance->fenetre) texte += "\n" + citation(*e.provenance->fenetre);
  if (apercu_illisible) texte += t.apercu_illisible(*apercu_illisible);
  if (e.erreur_document) texte += "\n" + *e.erreur_document;
  if (sans_original(e)) texte += "\n" + std::string(t.sans_original_infobulle);
  return texte;
}

std::string titre_d_en_tete(std::string_view mois, const Textes& t) {
  std::string titre = titre_de_mois_avec(mois, t);
  std::int32_t i = 0;
  UChar32 c = 0;
  // Only the first code point is taken and uppercased with the root locale; the rest of the title
  // is kept byte for byte.
  U8_NEXT(titre.data(), i, static_cast<std::int32_t>(titre.size()), c);
  // A title that does not start with valid UTF-8 is returned as it is.
  if (c < 0) return titre;
  std::string majuscule;
  icu::UnicodeString(c).toUpper(icu::Locale::getRoot()).toUTF8String(majuscule);
  return majuscule + titre.substr(static_cast<std::size_t>(i));
}

void menu_contextuel_capture(boite::Menu& menu, ModeBibliotheque mode, std::vector<ActionBibliotheque>& actions,
                             const action::Selectionner& selectionner) {
  const Textes& t = textes();
  // An item pushes the card's selection and then its action only on the frame it is clicked.
  auto element = [&](std::string_view libelle, ActionBibliotheque action) {
    if (!menu.element(libelle)) return;
    actions.push_back(selectionner);
    actions.push_back(std::move(action));
  };
  // The drawer offers three items, opening first. The window offers four, with the bin last, after
  // a separator.
  if (mode == ModeBibliotheque::Tiroir) {
    element(t.ouvrir_dans_editeur, action::Annoter{});
    element(t.copier, action::Copier{});
    element(t.afficher_dans_explorateur, action::Montrer{});
    return;
  }
  element(t.copier, action::Copier{});
  element(t.annoter, action::Annoter{});
  element(t.afficher_dans_explorateur, action::Montrer{});
  menu.separateur();
  element(t.mettre_a_la_corbeille, action::MettreALaCorbeille{});
}

void champ_de_recherche_de_la_vue(boite::Ui& ui, const Rect& r, Gestionnaire& g, boite::Id id, std::string_view indice) {
  // A request for focus is served once and then forgotten.
  if (std::exchange(g.focus_recherche, false)) ui.donner_focus(id);
  // Read before the text edit runs: Escape makes it let go of the keyboard.
  const bool echap = ui.a_le_focus(id) && ui.contexte().touches().pressee_quelconque(boite::Touche::Echap);
  champ_de_recherche(ui, r, g.recherche, id, indice);
  // The search is emptied after the field has run, so this frame's edit cannot put the text back.
  if (echap) g.recherche.clear();
}

// The cases are tried in order: no read yet, then no capture matching the search, then a library
// with nothing at all, then the grid. A read with no visible captures but with missing images or
// refused folders still shows the grid, holding only its notice.
std::vector<ActionBibliotheque> zone_des_captures(Gestionnaire& g, boite::Ui& ui) {
  std::vector<ActionBibliotheque> actions;
  const Rect zone = ui.rect_disponible();
  // Kept for placing the message banner over this area.
  g.zone_du_message = zone;
  const Palette p = palette_courante(ui.contexte());
  const Textes& t = textes();
  if (!g.derniere_lecture) {
    encart_vide(ui, zone, p, Icone::Deposer, t.lecture_bibliotheque, "");
  } else if (!g.derniere_lecture->visibles.empty() && g.filtre.empty()) {
    encart_vide(ui, zone, p, Icone::Loupe, t.rien_ne_repond(sans_blancs(g.recherche)), t.portee_recherche);
  } else if (g.derniere_lecture->visibles.empty() && g.derniere_lecture->sans_image.empty() &&
             g.derniere_lecture->erreurs.empty()) {
    encart_vide(ui, zone, p, Icone::Deposer, t.aucune_capture, t.accueil_bibliotheque(t.impr_ecran));
  } else {
    ui.defilement(boite::Id::de("grille").avec(static_cast<std::uint64_t>(g.mode)), zone,
                  [&](boite::Ui& u) { grille_des_captures(g, u, actions); });
  }
  return actions;
}

LigneDEtatBibliotheque ligne_d_etat(const Gestionnaire& g, const Textes& t) {
  LigneDEtatBibliotheque ligne;
  ligne.lecture = g.lecture.has_value();
  // Only the window shows a selection here; the drawer always shows the counts.
  const EntreeBibliotheque* e = g.mode == ModeBibliotheque::Fenetre ? entree_selectionnee(g) : nullptr;
  if (e) {
    ligne.fichier = texte_affichable(e->fichier_image.filename());
    std::vector<std::string> details;
    if (e->contenu) details.push_back(fmt::format("{} × {} px", e->contenu->largeur, e->contenu->hauteur));
    std::optional<std::string> application = application_de_l_entree(*e);
    if (application) application = citation(*application);
    const std::optional<std::string> fenetre =
        e->provenance && e->provenance->fenetre ? std::optional(citation(*e->provenance->fenetre)) : std::nullopt;
    // The application and the window are joined by a dash when both are known, else whichever is
    // known is shown alone.
    if (application && fenetre) details.push_back(fmt::format("{} — {}", *application, *fenetre));
    else if (application || fenetre) details.push_back(application ? *application : *fenetre);
    if (e->erreur_document) details.push_back(*e->erreur_document);
    else if (sans_original(*e)) details.push_back(std::string(t.sans_original_infobulle));
    else if (e->a_document) details.push_back(t.nombre_d_annotations(e->contenu ? e->contenu->annotations : 0));
    else details.push_back(std::string(t.sans_document_infobulle));
    // The details are joined by a spaced middle dot.
    for (const std::string& d : details) {
      if (!ligne.details.empty()) ligne.details += "  ·  ";
      ligne.details += d;
    }
  } else if (g.derniere_lecture) {
    ligne.details = t.nombre_de_captures(g.derniere_lecture->visibles.size());
    // The number shown is added only while a search is typed.
    if (!sans_blancs(g.recherche).empty()) ligne.details += t.nombre_affichees(g.filtre.size());
  }
  return ligne;
}

void ligne_d_etat_bibliotheque(Gestionnaire& g, boite::Ui& ui) {
  const Palette p = palette_courante(ui.contexte());
  const boite::Police police{boite::Famille::Proportionnelle, mesures_du_theme().taille_legende};
  const float marge = g.mode == ModeBibliotheque::Tiroir ? 12 : 14;
  const Rect zone = ui.rect_max();
  const LigneDEtatBibliotheque ligne = ligne_d_etat(g, textes());
  const boite::Peintre peintre = ui.peintre();
  const float milieu = zone.centre().y;
  float droite = zone.max.x - marge;
  // The reading notice is anchored to the right edge; the texts before it are clipped 14 short of
  // it.
  if (ligne.lecture) {
    droite = peintre.texte({droite, milieu}, {1, 0.5f}, textes().lecture_en_cours, police, p.texte_secondaire).min.x - 14;
  }
  const boite::Peintre coupe = peintre.avec_clip(Rect({zone.min.x + marge, zone.min.y}, {droite, zone.max.y}));
  float x = zone.min.x + marge;
  // Each text is also described, as the editor's status line is, for screen readers.
  const auto ecrire = [&](const char* id, std::string_view texte, boite::Couleur c) {
    const Rect r = coupe.texte({x, milieu}, {0, 0.5f}, texte, police, c);
    ui.contexte().decrire(boite::Id::de(id), r, boite::Role::Libelle, texte, true, std::nullopt);
    x = r.max.x + 14;
  };
  if (!ligne.fichier.empty()) ecrire("ligne-d-etat-fichier", ligne.fichier, p.texte);
  if (!ligne.details.empty()) ecrire("ligne-d-etat-details", ligne.details, p.texte_secondaire);
  // In the window, with no file selected, the library's root follows the counts.
  if (g.mode == ModeBibliotheque::Fenetre && ligne.fichier.empty() && g.derniere_lecture) {
    coupe.texte({x, milieu}, {0, 0.5f}, texte_affichable(g.racine), police, p.texte);
  }
}

}  // namespace kestrani
