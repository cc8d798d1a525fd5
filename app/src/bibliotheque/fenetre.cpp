// The library window: bar, keys, grid, state line and message banner.
#include "bibliotheque/fenetre.hpp"

#include <algorithm>
#include <vector>

#include "bibliotheque/actions.hpp"
#include "bibliotheque/grille.hpp"
#include "composants/bandeau.hpp"
#include "composants/boutons.hpp"
#include "icones.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

namespace fs = std::filesystem;
using boite::Rect;
using boite::Vec2;

namespace {


// The position in the filtered list after a move of `pas` from the selection (the first one
// when nothing there is selected).
void deplacer_selection(Gestionnaire& g, long long pas) {
  if (!g.derniere_lecture || g.filtre.empty()) return;
  const auto& visibles = g.derniere_lecture->visibles;
  const auto place = std::find_if(g.filtre.begin(), g.filtre.end(), [&](std::size_t i) {
    return g.selection && visibles[i].fichier_image == *g.selection;
  });
  long long i = 0;
  if (place != g.filtre.end()) {
    i = std::clamp<long long>(static_cast<long long>(place - g.filtre.begin()) + pas, 0,
                              static_cast<long long>(g.filtre.size()) - 1);
  }
  g.selection = visibles[g.filtre[static_cast<std::size_t>(i)]].fichier_image;
  g.defiler_vers_selection = true;
}

// The bar: the search field at the start; show in the file manager, bin, annotate, drag and Copy
// at the end.
void barre(Gestionnaire& g, boite::Ui& ui, const Rect& zone, bool valide, std::vector<ActionBibliotheque>& actions) {
  const Mesures& m = mesures_du_theme();
  const Textes& t = textes();
  const float hauteur = m.hauteur_controle;

  boite::Ui droite = ui.enfant(Rect({zone.min.x + 12, zone.min.y}, {zone.max.x - 12, zone.max.y}),
                               boite::Disposition::droite_gauche(boite::Alignement::Centre));
  droite.fixer_espacement_x(m.ecart_boutons);
  if (bouton_principal(droite, Icone::Copier, t.copier, valide, "Ctrl+C", t.copier_infobulle,
                       id_reussite(REUSSITE_COPIER_BIBLIOTHEQUE)).clique)
    actions.emplace_back(std::in_place_type<action::Copier>);
  droite.espace(6);
  if (bouton_icone(droite, Icone::Glisser, false, valide, t.glisser_vers_une_appli).clique)
    g.message = message_de_reussite(std::string(t.glisser_infobulle));
  if (bouton_icone(droite, Icone::Crayon, false, valide, t.annoter_dans_editeur, "↩").clique)
    actions.emplace_back(std::in_place_type<action::Annoter>);
  droite.espace(6);
  if (bouton_icone(droite, Icone::Corbeille, false, valide, t.mettre_a_la_corbeille, t.touche_suppr).clique)
    actions.emplace_back(std::in_place_type<action::MettreALaCorbeille>);
  if (bouton_icone(droite, Icone::Ouvrir, false, true, t.afficher_dans_explorateur).clique)
    actions.emplace_back(std::in_place_type<action::Montrer>);

  const float fin = std::max(zone.min.x + 12, droite.rect_utilise().min.x - 12);
  const float largeur = std::min(fin - zone.min.x - 12, 360.0f);
  champ_de_recherche_de_la_vue(
      ui, Rect::depuis_taille({zone.min.x + 12, zone.centre().y - hauteur / 2}, {largeur, hauteur}), g, ID_RECHERCHE,
      t.aide_recherche);
}

}  // namespace

Gestionnaire nouveau_gestionnaire_fenetre(const boite::Contexte& ctx, const fs::path& racine, Magasin magasin) {
  return nouveau_gestionnaire(ctx, racine, ModeBibliotheque::Fenetre, ID_FENETRE_BIBLIOTHEQUE,
                              titre_complet(textes().bibliotheque), std::move(magasin));
}

boite::DescriptionFenetre viewport_bibliotheque() {
  boite::DescriptionFenetre d;
  d.titre = titre_complet(textes().bibliotheque);
  d.id_application = "kestrani";
  d.taille_interieure = boite::Vec2{1000, 700};
  d.taille_min = boite::Vec2{620, 400};
  return d;
}

void appliquer_touches(Gestionnaire& g, const TouchesBibliotheque& touches) {
  const long long colonnes = static_cast<long long>(std::max<std::uint64_t>(g.colonnes, 1));
  if (touches.gauche) deplacer_selection(g, -1);
  if (touches.droite) deplacer_selection(g, 1);
  if (touches.haut) deplacer_selection(g, -colonnes);
  if (touches.bas) deplacer_selection(g, colonnes);
  if (touches.supprimer) appliquer_action(g, action::MettreALaCorbeille{});
  if (touches.entree) appliquer_action(g, action::Annoter{});
  if (touches.echap) {
    if (!g.recherche.empty()) g.recherche.clear();
    else g.selection.reset();
  }
}

bool fenetre_bibliotheque(Gestionnaire& g, boite::Ui& ui) {
  boite::Contexte& ctx = ui.contexte();
  if (fermeture_demandee(ctx)) g.fermeture_demandee = true;
  actualiser_bibliotheque(g, ctx);

  // Keys: while the search field holds the keyboard, they are the field's.
  const boite::IdFenetre fenetre = ctx.fenetre_courante();
  if (raccourci_recherche(ctx, fenetre)) g.focus_recherche = true;
  if (!ui.a_le_focus(ID_RECHERCHE)) {
    if (ctx.touches().pressee(boite::Raccourci::ctrl(boite::Touche::C))) appliquer_action(g, action::Copier{});
    appliquer_touches(g, touches_de_la_bibliotheque(ctx, fenetre));
  }
  const bool valide = entree_selectionnee(g) != nullptr;

  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const Rect tout = ui.rect_max();
  const Rect haut(tout.min, {tout.max.x, tout.min.y + m.hauteur_barre_haute});
  const Rect bas({tout.min.x, tout.max.y - m.hauteur_barre_basse}, tout.max);
  const Rect centre({tout.min.x, haut.max.y}, {tout.max.x, bas.min.y});
  const boite::Peintre peintre = ui.peintre();
  peintre.rect_plein(haut, 0, p.fond);
  peintre.rect_plein(bas, 0, p.fond);
  peintre.rect_plein(centre, 0, p.fond_secondaire);

  std::vector<ActionBibliotheque> actions;
  barre(g, ui, haut, valide, actions);
  boite::Ui etat = ui.enfant(bas, boite::Disposition::gauche_droite());
  ligne_d_etat_bibliotheque(g, etat);
  boite::Ui grille = ui.enfant(centre, boite::Disposition::haut_bas());
  for (ActionBibliotheque& a : zone_des_captures(g, grille)) actions.push_back(std::move(a));
  for (ActionBibliotheque& a : actions) appliquer_action(g, std::move(a));
  if (g.zone_du_message) bandeau_messages(ui, *g.zone_du_message, g.message, "bibliotheque");
  return !g.fermeture_demandee;
}

}  // namespace kestrani
