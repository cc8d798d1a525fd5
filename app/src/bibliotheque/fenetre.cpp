// The library window: bar, keys, grid, state line and message banner.
#include "bibliotheque/fenetre.hpp"

#include <algorithm>
#include <functional>
#include <vector>

#include "bibliotheque/actions.hpp"
#include "bibliotheque/grille.hpp"
#include "composants/bandeau.hpp"
#include "composants/barres.hpp"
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


// Selects the capture at the place in the filtered list that `vers` gives from the selection's
// place (the first place when nothing there is selected).
void deplacer_selection(Gestionnaire& g, const std::function<std::size_t(std::size_t)>& vers) {
  // Nothing moves without a reading or with an empty filter. `filtre` holds indices into
  // `visibles`, so `place` is a position in the filter, not in the list.
  if (!g.derniere_lecture || g.filtre.empty()) return;
  const auto& visibles = g.derniere_lecture->visibles;
  const auto place = std::find_if(g.filtre.begin(), g.filtre.end(), [&](std::size_t i) {
    return g.selection && visibles[i].fichier_image == *g.selection;
  });
  // When no filtered card is selected (nothing selected, or the selection is filtered out), the
  // first filtered card is taken and `vers` is never called. For example, a selection at filter
  // position 3 with the left key gives position 2.
  const std::size_t i = place == g.filtre.end() ? 0 : vers(static_cast<std::size_t>(place - g.filtre.begin()));
  g.selection = visibles[g.filtre[i]].fichier_image;
  // Flags that the newly selected card should be scrolled to.
  g.defiler_vers_selection = true;
}

// The search field's id in the shared bar.
const boite::Id ID_RECHERCHE = boite::Id::de("recherche").avec("recherche");

// The bar: the search field at the start; show in the file manager and bin, annotate and drag
// (a drag source), and Copy at the end.
void barre(Gestionnaire& g, boite::Ui& ui, const Rect& zone, bool valide, std::vector<ActionBibliotheque>& actions) {
  const Textes& t = textes();
  BarreHaute b;
  b.gauche.emplace_back(ElementDeBarre::Recherche{g.recherche, std::string(t.aide_recherche), "recherche",
                                                  std::exchange(g.focus_recherche, false)});
  // Choices are told apart below by their action name and index: in "dossier", index 0 shows the
  // file in the file manager and any other index bins it; in "annoter", index 0 annotates.
  b.droite.emplace_back(ElementDeBarre::Choix{
      {ChoixDeBarre{std::string(t.afficher_dans_explorateur), std::nullopt, Icone::Ouvrir},
       ChoixDeBarre{std::string(t.mettre_a_la_corbeille), std::string(t.touche_suppr), Icone::Corbeille, false, valide}},
      "dossier"});
  b.droite.emplace_back(ElementDeBarre::Choix{
      {ChoixDeBarre{std::string(t.annoter_dans_editeur), std::string("↩"), Icone::Crayon, false, valide},
       ChoixDeBarre{std::string(t.glisser_vers_une_appli), std::nullopt, Icone::Glisser, false, valide, true}},
      "annoter"});
  b.droite.emplace_back(ElementDeBarre::Bouton{std::string(t.copier), std::string(t.copier_infobulle),
                                               std::string("Ctrl+C"), "copier",
                                               std::string(REUSSITE_COPIER_BIBLIOTHEQUE), Icone::Copier, valide});
  boite::Ui u = ui.enfant(zone, boite::Disposition::gauche_droite(boite::Alignement::Centre));
  // Bar actions are collected into `actions`, not applied here. fenetre_bibliotheque applies them
  // together with the grid's, after both are drawn.
  for (ActionDeBarre& a : afficher_barre_haute(u, b)) {
    if (auto* texte = std::get_if<ActionDeBarre::Texte>(&a.genre)) {
      g.recherche = std::move(texte->texte);
    } else if (auto* glisse = std::get_if<ActionDeBarre::Glissement>(&a.genre)) {
      if (glisse->action == "annoter") actions.emplace_back(std::in_place_type<action::Glisser>);
    } else if (auto* clic = std::get_if<ActionDeBarre::Clic>(&a.genre)) {
      if (clic->action == "copier") actions.emplace_back(std::in_place_type<action::Copier>);
      else if (clic->action == "dossier" && clic->indice == 0) actions.emplace_back(std::in_place_type<action::Montrer>);
      else if (clic->action == "dossier") actions.emplace_back(std::in_place_type<action::MettreALaCorbeille>);
      else if (clic->action == "annoter" && clic->indice == 0) actions.emplace_back(std::in_place_type<action::Annoter>);
      else if (clic->action == "annoter") g.message = message_de_reussite(std::string(t.glisser_infobulle));
    }
  }
}

}  // namespace

Gestionnaire nouveau_gestionnaire_fenetre(const boite::Contexte& ctx, const fs::path& racine, Magasin magasin,
                                          std::shared_ptr<SouvenirBibliotheque> souvenir) {
  // The same manager the library builds elsewhere, in window mode, with this window's id and full
  // title.
  return nouveau_gestionnaire(ctx, racine, ModeBibliotheque::Fenetre, ID_FENETRE_BIBLIOTHEQUE,
                              titre_complet(textes().bibliotheque), std::move(magasin), {}, {}, std::move(souvenir));
}

boite::DescriptionFenetre viewport_bibliotheque() {
  boite::DescriptionFenetre d;
  d.titre = titre_complet(textes().bibliotheque);
  d.id_application = "kestrani";
  // Opens at 1000 × 700 inside and cannot shrink below 620 × 400.
  d.taille_interieure = boite::Vec2{1000, 700};
  d.taille_min = boite::Vec2{620, 400};
  return d;
}

void appliquer_touches(Gestionnaire& g, const TouchesBibliotheque& touches) {
  // Moves stop at both ends: none wraps.
  const auto derniere = [&] { return g.filtre.size() - 1; };
  // At position 0 the left key stays at 0; at the last position the right key stays there.
  if (touches.gauche) deplacer_selection(g, [](std::size_t i) { return i == 0 ? 0 : i - 1; });
  if (touches.droite) deplacer_selection(g, [&](std::size_t i) { return std::min(i + 1, derniere()); });
  // With no neighbouring row, up goes to the first card and down to the last.
  if (touches.haut)
    deplacer_selection(g, [&](std::size_t i) { return place_voisine(g, i, SensVertical::Haut).value_or(0); });
  if (touches.bas)
    deplacer_selection(g, [&](std::size_t i) { return place_voisine(g, i, SensVertical::Bas).value_or(derniere()); });
  if (touches.supprimer) appliquer_action(g, action::MettreALaCorbeille{});
  if (touches.entree) appliquer_action(g, action::Annoter{});
  // The first Escape empties the search; only with an empty search does it clear the selection.
  if (touches.echap) {
    if (!g.recherche.empty()) g.recherche.clear();
    else g.selection.reset();
  }
}

bool fenetre_bibliotheque(Gestionnaire& g, boite::Ui& ui) {
  boite::Contexte& ctx = ui.contexte();
  // The close request is latched in the manager, so the window reports closing on every later
  // frame too.
  if (fermeture_demandee(ctx)) g.fermeture_demandee = true;
  // The refresh comes before the keys, so moves and actions this frame work on the latest reading.
  actualiser_bibliotheque(g, ctx);

  // Keys: while the search field holds the keyboard, they are the field's; while a card's menu is
  // open, the menu's (Escape closes it).
  const boite::IdFenetre fenetre = ctx.fenetre_courante();
  const bool menu_ouvert = ctx.popup_ouvert();
  // While a card's menu is open, the search shortcut is ignored as well.
  if (!menu_ouvert && raccourci_recherche(ctx, fenetre)) g.focus_recherche = true;
  if (!ui.a_le_focus(ID_RECHERCHE) && !menu_ouvert) {
    if (ctx.touches().pressee(boite::Raccourci::ctrl(boite::Touche::C))) appliquer_action(g, action::Copier{});
    appliquer_touches(g, touches_de_la_bibliotheque(ctx, fenetre));
  }
  // Computed after the keys, so the bar's enabled buttons follow a selection the keys changed this
  // frame.
  const bool valide = entree_selectionnee(g) != nullptr;

  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const Rect tout = ui.rect_max();
  // The top and bottom bars take their heights from the theme; the grid gets whatever lies between
  // them.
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
  // The bar's actions are applied first, then the grid's, in the order they were collected.
  for (ActionBibliotheque& a : actions) appliquer_action(g, std::move(a));
  // The banner is drawn only once a message zone is known, on top of everything else.
  if (g.zone_du_message) bandeau_messages(ui, *g.zone_du_message, g.message, "bibliotheque");
  // Returns false once closing is requested.
  return !g.fermeture_demandee;
}

}  // namespace kestrani
