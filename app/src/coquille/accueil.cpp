// The home window.
#include "coquille/accueil.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "composants/boutons.hpp"
#include "composants/titre.hpp"
#include "coquille/application.hpp"
#include "raccourcis.hpp"

namespace kestrani {

// Inner sizes in points before the banner is added; any system other than macOS and Linux takes
// the default.
boite::Vec2 taille_de_base_accueil(Systeme s) {
  switch (s) {
    case Systeme::MacOs: return {520, 356};
    case Systeme::Linux: return {600, 388};
    default: return {580, 378};
  }
}

boite::Vec2 position_dans_la_zone(boite::Rect fenetre, boite::Rect zone) {
  auto placer = [](float debut, float taille, float zone_debut, float zone_fin) {
    // The far edge first, so that a window larger than the area keeps its near edge inside.
    return std::max(std::min(debut, zone_fin - taille), zone_debut);
  };
  return {placer(fenetre.min.x, fenetre.largeur(), zone.min.x, zone.max.x),
          placer(fenetre.min.y, fenetre.hauteur(), zone.min.y, zone.max.y)};
}

namespace {

// The work area of the monitor that holds most of the rectangle, or of the first monitor.
std::optional<boite::Rect> zone_de_travail_sous(const boite::Contexte& ctx, boite::Rect r) {
  std::optional<boite::Rect> zone;
  // Starting below zero lets the first monitor win even with no overlap; the strict comparison
  // keeps the earlier monitor on ties. No monitors leaves the result empty.
  float meilleure = -1;
  for (const boite::Moniteur& m : ctx.moniteurs()) {
    boite::Rect commun = m.rect.inter(r);
    float aire = commun.est_vide() ? 0 : commun.largeur() * commun.hauteur();
    if (aire > meilleure) {
      meilleure = aire;
      zone = m.zone_de_travail;
    }
  }
  return zone;
}

}  // namespace

float hauteur_interieure_max_accueil(const boite::Contexte& ctx) {
  const std::optional<boite::Rect> interieur = rectangle_interieur(ctx);
  const boite::MargesDuCadre m = ctx.marges_du_cadre(boite::ID_RACINE);
  // Without an inner rectangle an empty one is used: every overlap is 0, so the first monitor's
  // work area is taken.
  const boite::Rect exterieur =
      interieur ? boite::Rect::depuis_taille({interieur->min.x - m.gauche, interieur->min.y - m.haut},
                                             {interieur->largeur() + m.gauche + m.droite,
                                              interieur->hauteur() + m.haut + m.bas})
                : boite::Rect();
  const std::optional<boite::Rect> zone = zone_de_travail_sous(ctx, exterieur);
  // No monitor known means no limit on the height.
  if (!zone) return std::numeric_limits<float>::infinity();
  // The work area height minus the frame's top and bottom margins gives the largest inner height
  // that fits.
  return zone->hauteur() - m.haut - m.bas;
}

void afficher_accueil(EtatApplication& app, const boite::Contexte& ctx) {
  namespace cmd = boite::commande;
  app.etape = etape::Accueil{};
  const boite::Vec2 base = taille_de_base_accueil(systeme_d_interface());
  // The banner's height is added on top of the system's base height.
  const boite::Vec2 taille{base.x, base.y + app.hauteur_bandeau};
  ctx.commande(boite::ID_RACINE, cmd::NiveauFenetre{boite::Niveau::Normal});
  ctx.commande(boite::ID_RACINE, cmd::Decorations{true});
  ctx.commande(boite::ID_RACINE, cmd::TailleInterieure{taille});
  // Coming back, the window goes where the home window stood when it left the screen (the popup,
  // shown meanwhile, sat in a corner); already shown, it keeps its place. Either way not outside
  // the work area of its monitor, at the home window's size.
  if (ctx.fenetre_courante() == boite::ID_RACINE) {
    // The stored place is consumed here, so it is used only on the first showing after a hide.
    const std::optional<boite::Vec2> place = std::exchange(app.place_de_l_accueil, std::nullopt);
    std::optional<boite::Vec2> coin;
    // masquer_la_racine stores the corner in physical pixels; dividing by the native scale brings
    // it back to points.
    if (place) coin = *place / echelle_native(ctx);
    else if (std::optional<boite::Rect> interieur = rectangle_interieur(ctx)) coin = interieur->min;
    if (coin) {
      const boite::MargesDuCadre m = ctx.marges_du_cadre(boite::ID_RACINE);
      const boite::Rect exterieur =
          boite::Rect::depuis_taille(*coin, {taille.x + m.gauche + m.droite, taille.y + m.haut + m.bas});
      boite::Vec2 position = *coin;
      if (std::optional<boite::Rect> zone = zone_de_travail_sous(ctx, exterieur))
        position = position_dans_la_zone(exterieur, *zone);
      // A command is sent only when a stored place is restored or when clamping moved the window;
      // otherwise it stays where it is.
      if (place || position != *coin) ctx.commande(boite::ID_RACINE, cmd::PositionExterieure{position});
    }
  }
  ctx.commande(boite::ID_RACINE, cmd::Visible{true});
  ctx.commande(boite::ID_RACINE, cmd::Focus{});
  ctx.repeindre();
}

void masquer_la_racine(EtatApplication& app, const boite::Contexte& ctx) {
  if (std::holds_alternative<etape::Accueil>(app.etape) && ctx.fenetre_courante() == boite::ID_RACINE) {
    if (std::optional<boite::Rect> interieur = rectangle_interieur(ctx)) {
      const boite::MargesDuCadre m = ctx.marges_du_cadre(boite::ID_RACINE);
      // The outer corner (the inner corner minus the frame margins), stored in physical pixels,
      // and only when the home window itself is being hidden from the root window.
      app.place_de_l_accueil = (interieur->min - boite::Vec2{m.gauche, m.haut}) * echelle_native(ctx);
    }
  }
  app.etape = etape::Masquee{};
  ctx.commande(boite::ID_RACINE, boite::commande::Visible{false});
}

namespace {

boite::Reponse bouton_du_corps(boite::Ui& ui, const Mesures& mesures, bool calme, std::optional<Icone> icone,
                               std::string_view libelle) {
  StyleBouton style;
  style.hauteur = mesures.hauteur_controle;
  style.arrondi_max = mesures.arrondi_controle;
  // Every body button takes the controls' height and rounding from the theme; calme selects the
  // quieter style.
  return bouton_anime(ui, calme, style, icone, libelle, true);
}

}  // namespace

void corps_accueil(boite::Ui& ui, const ModeleAccueil& modele, const Mesures& mesures,
                   std::vector<std::string>& cliques, boite::Couleur texte, boite::Couleur texte_secondaire,
                   float& hauteur_libre) {
  using boite::Alignement;
  using boite::Disposition;
  const boite::Contexte& ctx = ui.contexte();
  const Palette palette = palette_courante(ctx);
  const boite::Rect zone = ui.rect_max();
  // The rectangle is taken before any widget is placed, so the corner button spans the full area.
  ui.fixer_espacement_y(10);

  // The settings button in the top-right corner, outside the layout.
  if (modele.libelle_reglages) {
    boite::Rect coin({zone.max.x - mesures.largeur_bouton_icone, zone.min.y},
                     {zone.max.x, zone.min.y + mesures.hauteur_bouton_icone});
    boite::Ui enfant = ui.enfant(coin, Disposition::haut_bas());
    if (bouton_icone(enfant, Icone::Reglages, false, true, *modele.libelle_reglages).clique)
      cliques.push_back(modele.id_reglages);
  }

  // Header: the icon, then the title over the tagline.
  ui.avec_disposition(Disposition::gauche_droite(Alignement::Debut), [&](boite::Ui& rangee) {
    rangee.fixer_espacement_x(14);
    rangee.image(texture_icone_application(ctx), {52, 52});
    rangee.avec_disposition(Disposition::haut_bas(Alignement::Debut), [&](boite::Ui& colonne) {
      colonne.espace(5);
      colonne.fixer_espacement_y(2);
      colonne.libelle(modele.titre, boite::Police{boite::Famille::Grasse, 20}, texte, false);
      colonne.libelle(modele.devise, boite::StyleTexte::Corps, texte_secondaire, false);
    });
  });
  ui.espace(6);

  // Notices, each with its button on a row of its own under the text.
  for (const AvisAccueil& avis : modele.avis) {
    ui.avec_disposition(Disposition::gauche_droite(Alignement::Debut), [&](boite::Ui& rangee) {
      rangee.fixer_espacement_x(10);
      boite::Reponse r = rangee.allouer({20, 20}, boite::Sens::Survol);
      if (avis.icone)
        dessiner_icone(rangee.peintre(), r.rect, *avis.icone, avis.alerte ? palette.danger : texte_secondaire,
                       palette.fond, 0);
      rangee.libelle(avis.texte, boite::StyleTexte::Corps, avis.alerte ? texte : texte_secondaire, true);
    });
    if (avis.bouton) {
      ui.avec_disposition(Disposition::gauche_droite(Alignement::Debut), [&](boite::Ui& rangee) {
        rangee.espace(30);
        if (bouton_du_corps(rangee, mesures, true, std::nullopt, avis.bouton->libelle).clique)
          cliques.push_back(avis.bouton->id);
      });
    }
  }
  // Where the notices end, taken before the footer is laid out from the bottom.
  const float apres_les_avis = ui.curseur().y;

  // Footer, from the bottom: the tray sentence, the main buttons, the capture source.
  boite::Rect pied = ui.avec_disposition(Disposition::bas_haut(Alignement::Debut), [&](boite::Ui& bas) {
    bas.libelle(modele.phrase_icone, boite::StyleTexte::Corps, texte_secondaire, true);
    bas.espace(4);
    boite::Rect zone_rangee = bas.reserver({bas.rect_max().largeur(), mesures.hauteur_controle + 4});
    boite::Ui rangee = bas.enfant(zone_rangee, Disposition::droite_gauche(Alignement::Centre));
    rangee.fixer_espacement_x(10);
    std::vector<const BoutonAccueil*> ordre;
    for (const BoutonAccueil& b : modele.boutons) ordre.push_back(&b);
    // When the main button goes on the left, the list is reversed so that it ends up at the other
    // end of the row.
    if (!mesures.bouton_principal_a_droite) std::reverse(ordre.begin(), ordre.end());
    // Right to left from the end: on screen they read in the order of the list.
    for (auto it = ordre.rbegin(); it != ordre.rend(); ++it) {
      const BoutonAccueil& b = **it;
      boite::Reponse r = bouton_du_corps(rangee, mesures, !b.principal, b.principal ? b.icone : std::nullopt,
                                         b.libelle);
      // Only a main button with a second label gets that extra tooltip.
      if (b.principal && b.second) infobulle_de_bouton(rangee, r, b.libelle, *b.second);
      if (r.clique) cliques.push_back(b.id);
    }
    bas.espace(8);
    bas.libelle(modele.ligne_source, boite::StyleTexte::Corps, texte_secondaire, true);
  });
  // The space between the last notice and the footer's top edge; it goes negative when the two
  // overlap.
  hauteur_libre = pied.min.y - apres_les_avis;
}

}  // namespace kestrani
