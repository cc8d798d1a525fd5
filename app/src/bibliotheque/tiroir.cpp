// The editor's library drawer.
#include "bibliotheque/tiroir.hpp"

#include <algorithm>
#include <vector>

#include "bibliotheque/actions.hpp"
#include "bibliotheque/grille.hpp"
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

// Height of the top band that holds the search bar; the grid gets what lies between this band and
// the state line.
constexpr float HAUTEUR_ENTETE = 44;

// The search field from the left margin to the button that opens the library window.
void barre_de_recherche_du_tiroir(std::vector<ActionBibliotheque>& actions, Gestionnaire& g, boite::Ui& ui,
                                  const Rect& zone) {
  const Textes& t = textes();
  // Laid out right to left, so the window button takes the rightmost slot first and the field's
  // right end can be read from what that button used.
  boite::Ui droite = ui.enfant(Rect({zone.min.x + 12, zone.min.y}, {zone.max.x - 12, zone.max.y}),
                               boite::Disposition::droite_gauche(boite::Alignement::Centre));
  if (bouton_icone(droite, Icone::Fenetre, false, true, t.ouvrir_fenetre_bibliotheque).clique)
    actions.emplace_back(std::in_place_type<action::OuvrirLaFenetre>);
  const float hauteur = std::max(mesures_du_theme().hauteur_controle, 28.0f);
  // The field stops 6 short of the button but never before its own start: with zone.min.x at 0 and
  // the button at x 10, fin is max(12, 4) = 12, an empty field rather than an inverted one.
  const float fin = std::max(zone.min.x + 12, droite.rect_utilise().min.x - 6);
  // The field's id is mixed with the view's mode, so each mode value gets a field of its own.
  champ_de_recherche_de_la_vue(ui, Rect({zone.min.x + 12, zone.centre().y - hauteur / 2}, {fin, zone.centre().y + hauteur / 2}),
                               g, boite::Id::de("recherche").avec(static_cast<std::uint64_t>(g.mode)), t.chercher);
}

}  // namespace

void style_du_tiroir(boite::Ui& ui, std::string_view raison) {
  const Palette p = palette_courante(ui.contexte());
  const Mesures& m = mesures_du_theme();
  const Rect zone = ui.rect_disponible();
  // Clamped at zero, so a drawer narrower than 24 gives an empty column rather than a negative
  // width.
  const float largeur = std::max(0.0f, zone.largeur() - 24);
  boite::Ui colonne = ui.enfant(Rect({zone.centre().x - largeur / 2, zone.min.y + 20}, {zone.centre().x + largeur / 2, zone.max.y}),
                                boite::Disposition::haut_bas(boite::Alignement::Centre));
  const Rect icone = colonne.reserver({28, 28});
  dessiner_icone(colonne.peintre(), icone, Icone::Alerte, p.danger, p.fond, 0);
  colonne.espace(8);
  colonne.libelle(textes().bibliotheque_ne_s_ouvre_pas, {boite::Famille::Proportionnelle, m.taille_texte}, p.texte);
  colonne.espace(2);
  colonne.libelle(raison, {boite::Famille::Proportionnelle, m.taille_texte}, p.texte_secondaire, true,
                  boite::AlignementTexte::Centre);
}

void marquer_capture_ouverte(Gestionnaire& g, const std::optional<fs::path>& chemin) {
  // With nothing open, the highlight is cleared and any pending scroll is cancelled, but only if a
  // highlight was set.
  if (!chemin) {
    if (g.surbrillance) {
      g.surbrillance.reset();
      g.defiler_vers_selection = false;
    }
    return;
  }
  // The same capture as before returns here, so the scroll is asked for once per change and not on
  // every frame.
  if (g.surbrillance && *g.surbrillance == *chemin) return;
  g.surbrillance = *chemin;
  g.defiler_vers_selection = true;
}

void tiroir_bibliotheque(Gestionnaire& g, boite::Ui& ui) {
  // Polled before drawing, so this frame shows the latest read.
  actualiser_bibliotheque(g, ui.contexte());
  std::vector<ActionBibliotheque> actions;
  const Palette p = palette_courante(ui.contexte());
  const Rect tout = ui.rect_disponible();
  const Rect haut(tout.min, {tout.max.x, tout.min.y + HAUTEUR_ENTETE});
  const Rect bas({tout.min.x, tout.max.y - mesures_du_theme().hauteur_barre_basse}, tout.max);
  const Rect centre({tout.min.x, haut.max.y}, {tout.max.x, bas.min.y});
  ui.peintre().rect_plein(tout, 0, p.fond);
  barre_de_recherche_du_tiroir(actions, g, ui, haut);
  boite::Ui etat = ui.enfant(bas, boite::Disposition::gauche_droite());
  ligne_d_etat_bibliotheque(g, etat);
  boite::Ui grille = ui.enfant(centre, boite::Disposition::haut_bas());
  for (ActionBibliotheque& a : zone_des_captures(g, grille)) actions.push_back(std::move(a));
  // Actions from the bar and the grid run only after the whole frame is drawn, in the order they
  // were collected, bar first.
  for (ActionBibliotheque& a : actions) appliquer_action(g, std::move(a));
}

void panneau_du_tiroir(boite::Ui& ui, std::string_view titre_de_la_fenetre,
                       std::variant<Gestionnaire*, std::string_view> vue, const std::optional<fs::path>& capture_ouverte) {
  if (const auto* raison = std::get_if<std::string_view>(&vue)) {
    style_du_tiroir(ui, *raison);
    return;
  }
  Gestionnaire& g = *std::get<Gestionnaire*>(vue);
  // The title is assigned only when it differs from the stored one.
  if (g.titre != titre_de_la_fenetre) g.titre = titre_de_la_fenetre;
  marquer_capture_ouverte(g, capture_ouverte);
  tiroir_bibliotheque(g, ui);
}

}  // namespace kestrani
