// The top and second bars: zones, spacing between elements, and the actions they report.
#include "composants/barres.hpp"

#include <algorithm>
#include <cmath>

#include "composants/boutons.hpp"
#include "composants/formulaires.hpp"
#include "composants/recherche.hpp"
#include "composants/titre.hpp"
#include "raccourcis.hpp"
#include "theme.hpp"

namespace kestrani {

using boite::Disposition;
using boite::Id;
using boite::Rect;
using boite::Reponse;
using boite::Ui;

namespace {

template <class... F>
struct Surcharge : F... {
  using F::operator()...;
};
template <class... F>
Surcharge(F...) -> Surcharge<F...>;

std::optional<std::string_view> vue(const std::optional<std::string>& t) {
  if (!t) return std::nullopt;
  return std::string_view(*t);
}

boite::Police police_du_corps() { return {boite::Famille::Proportionnelle, mesures_du_theme().taille_texte}; }

bool est_un_bouton(const ElementDeBarre& e) { return std::holds_alternative<ElementDeBarre::Bouton>(e.genre); }

// Between two neighbours of a zone: 8 points beside a button, else the look's gap between rows.
void espacer(Ui& ui, const ElementDeBarre& a, const ElementDeBarre& b) {
  if (est_un_bouton(a) || est_un_bouton(b)) ui.espace(8);
  else espace_ou_separateur(ui);
}

void afficher_rangee(Ui& ui, const ElementDeBarre::Choix& c, std::vector<ActionDeBarre>& actions) {
  std::vector<ChoixDeRangee> items;
  items.reserve(c.choix.size());
  for (const ChoixDeBarre& x : c.choix) items.push_back({vue(x.raccourci), x.libelle, x.icone, x.choisi, x.actif});
  const std::vector<Reponse> reponses = rangee_de_choix(ui, items, c.separateurs);
  for (std::size_t i = 0; i < reponses.size(); ++i) {
    const ChoixDeBarre& x = c.choix[i];
    // The button's own interaction, sensing drags as well.
    if (x.glissable && x.actif && ui.interagir(reponses[i].rect, reponses[i].id, boite::Sens::Glisser).debut_glisse)
      actions.push_back(ActionDeBarre::Glissement{c.action, i});
    if (reponses[i].clique) actions.push_back(ActionDeBarre::Clic{c.action, i});
  }
}

void afficher_recherche(Ui& ui, const ElementDeBarre::Recherche& r, std::optional<float> largeur_imposee,
                        std::vector<ActionDeBarre>& actions) {
  const Mesures& m = mesures_du_theme();
  const float hauteur = m.boutons_groupes ? m.hauteur_groupe : m.hauteur_controle;
  const Reponse place = ui.allouer({largeur_imposee.value_or(240), hauteur}, boite::Sens::Survol);
  std::string copie = r.texte;
  const Id id = Id::de("recherche").avec(r.cle);
  // Read before the text edit runs: Escape makes it let go of the keyboard.
  const bool echap = a_le_focus(ui, id) && ui.contexte().touches().pressee_quelconque(boite::Touche::Echap);
  champ_de_recherche(ui, place.rect, copie, id, r.indice);
  if (r.focus) ui.donner_focus(id);
  if (echap) copie.clear();
  if (copie != r.texte) actions.push_back(ActionDeBarre::Texte{std::move(copie), r.cle});
}

}  // namespace

float place_du_centre(float centre, float largeur, float fin_gauche, float debut_droite) {
  return std::max(std::min(centre - largeur / 2, debut_droite - 16 - largeur), fin_gauche + 16);
}

float largeur_de_recherche(float position, float debut_droite) {
  return std::clamp(debut_droite - position - 16, 140.0f, 320.0f);
}

void afficher_element(Ui& ui, const ElementDeBarre& element, std::optional<float> largeur_imposee,
                      std::vector<ActionDeBarre>& actions) {
  std::visit(Surcharge{
                 [&](const ElementDeBarre::Bouton& b) {
                   const Mesures& m = mesures_du_theme();
                   std::optional<Id> flash;
                   if (b.cle_de_reussite) flash = id_reussite(*b.cle_de_reussite);
                   const Reponse r = bouton_anime(ui, false, {std::nullopt, flash, m.hauteur_bouton, m.arrondi_bouton},
                                                  b.icone, b.libelle, b.actif);
                   infobulle_de_bouton(ui, r, b.info, vue(b.raccourci));
                   if (r.clique) actions.push_back(ActionDeBarre::Clic{b.action, 0});
                 },
                 [&](const ElementDeBarre::Choix& c) { afficher_rangee(ui, c, actions); },
                 [&](const ElementDeBarre::Recherche& r) { afficher_recherche(ui, r, largeur_imposee, actions); },
             },
             element.genre);
}

std::vector<ActionDeBarre> afficher_barre_haute(Ui& ui, const BarreHaute& barre) {
  const Rect a = ui.rect_max();
  const Mesures& m = mesures_du_theme();
  const float marge = m.marge_barre_de_titre;
  const Rect zone({a.min.x + (m.barre_de_titre_dessinee ? 92.0f : marge), a.min.y}, {a.max.x - marge, a.max.y});
  std::vector<ActionDeBarre> droite, gauche, centre;

  // The right zone, from its last element to its first, so that it reads left to right.
  Ui zd = ui.enfant(zone, Disposition::droite_gauche(boite::Alignement::Centre));
  zd.fixer_espacement_x(0);
  for (std::size_t i = barre.droite.size(); i-- > 0;) {
    if (i + 1 < barre.droite.size()) espacer(zd, barre.droite[i + 1], barre.droite[i]);
    afficher_element(zd, barre.droite[i], std::nullopt, droite);
  }
  const float d = zd.rect_utilise().est_vide() ? zone.max.x : zd.rect_utilise().min.x;

  Ui zg = ui.enfant(zone, Disposition::gauche_droite(boite::Alignement::Centre));
  zg.fixer_espacement_x(0);
  for (std::size_t i = 0; i < barre.gauche.size(); ++i) {
    if (i > 0) espacer(zg, barre.gauche[i - 1], barre.gauche[i]);
    std::optional<float> largeur;
    if (std::holds_alternative<ElementDeBarre::Recherche>(barre.gauche[i].genre))
      largeur = largeur_de_recherche(zg.rect_disponible().min.x, d);
    afficher_element(zg, barre.gauche[i], largeur, gauche);
  }
  const float g = zg.rect_utilise().est_vide() ? zone.min.x : zg.rect_utilise().max.x;

  // The centre holds rows of choices only.
  for (const ElementDeBarre& e : barre.milieu) {
    const auto* choix = std::get_if<ElementDeBarre::Choix>(&e.genre);
    if (!choix) continue;
    const boite::Vec2 t = taille_rangee(choix->choix.size());
    const float x = place_du_centre(a.centre().x, t.x, g, d);
    const float y = a.centre().y - t.y / 2;
    Ui zc = ui.enfant(Rect({x, y}, {x + t.x, y + t.y}), Disposition::gauche_droite(boite::Alignement::Centre));
    afficher_element(zc, e, std::nullopt, centre);
  }

  // Last, so that the bar's own widgets keep the pointer: on the macOS look the rest of the bar
  // moves the window.
  barre_de_titre(ui, a);

  droite.insert(droite.end(), std::make_move_iterator(gauche.begin()), std::make_move_iterator(gauche.end()));
  droite.insert(droite.end(), std::make_move_iterator(centre.begin()), std::make_move_iterator(centre.end()));
  return droite;
}

void afficher_groupe(Ui& ui, const GroupeDeBarre& groupe, std::vector<ActionDeBarre>& actions) {
  const Palette p = palette_courante(ui.contexte());
  std::visit(Surcharge{
                 [&](const GroupeDeBarre::Texte& t) {
                   ui.libelle(t.texte, police_du_corps(), p.texte, false);
                   if (t.detail) pastille_de_texte(ui, *t.detail);
                 },
                 [&](const GroupeDeBarre::Boutons& b) {
                   changer_espacement_x(ui, 2);
                   for (std::size_t i = 0; i < b.choix.size(); ++i) {
                     const ChoixDeBarre& c = b.choix[i];
                     if (bouton_icone(ui, c.icone, c.choisi, c.actif, c.libelle, vue(c.raccourci)).clique)
                       actions.push_back(ActionDeBarre::Clic{b.action, i});
                   }
                 },
                 [&](const GroupeDeBarre::Couleurs& c) {
                   changer_espacement_x(ui, 0);
                   for (std::size_t i = 0; i < c.couleurs.size(); ++i)
                     if (pastille_de_couleur(ui, c.couleurs[i].second, c.choisie == i, c.couleurs[i].first).clique)
                       actions.push_back(ActionDeBarre::Clic{c.action, i});
                 },
                 [&](const GroupeDeBarre::Compteur& c) {
                   ui.libelle(c.libelle, police_du_corps(), p.texte_secondaire, false);
                   std::uint32_t valeur = c.valeur;
                   if (compteur(ui, valeur, c.info)) actions.push_back(ActionDeBarre::Valeur{c.action, valeur});
                 },
             },
             groupe.genre);
}

std::vector<ActionDeBarre> afficher_barre_secondaire(Ui& ui, const BarreSecondaire& barre) {
  const Rect a = ui.rect_max();
  const Rect zone({a.min.x + 14, a.min.y}, {a.max.x - 14, a.max.y});
  std::vector<ActionDeBarre> droite, gauche;

  Ui zd = ui.enfant(zone, Disposition::droite_gauche(boite::Alignement::Centre));
  for (std::size_t i = barre.droite.size(); i-- > 0;) afficher_groupe(zd, barre.droite[i], droite);

  // After a label the controls start in a column 132 points in.
  Ui zg = ui.enfant(zone, Disposition::gauche_droite(boite::Alignement::Centre));
  zg.fixer_espacement_x(6);
  const float colonne = zone.min.x + 132;
  for (const GroupeDeBarre& g : barre.gauche) {
    if (std::holds_alternative<GroupeDeBarre::Texte>(g.genre)) {
      afficher_groupe(zg, g, gauche);
      const float reste = std::max(colonne - zg.rect_disponible().min.x, 4.0f);
      zg.espace(std::round(reste * 32) / 32);
    } else {
      separateur_vertical(zg, 18);
      afficher_groupe(zg, g, gauche);
      zg.espace(4);
    }
  }
  droite.insert(droite.end(), std::make_move_iterator(gauche.begin()), std::make_move_iterator(gauche.end()));
  return droite;
}

}  // namespace kestrani
