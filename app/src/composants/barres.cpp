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

// The width of a search field of the left zone, when no width is imposed, and its bounds there.
constexpr float LARGEUR_DE_RECHERCHE = 240, LARGEUR_MIN_DE_RECHERCHE = 140, LARGEUR_MAX_DE_RECHERCHE = 320;

bool est_un_bouton(const ElementDeBarre& e) { return std::holds_alternative<ElementDeBarre::Bouton>(e.genre); }

// Between two neighbours of a zone: 8 points beside a button, else the look's gap between rows.
void espacer(Ui& ui, const ElementDeBarre& a, const ElementDeBarre& b) {
  if (est_un_bouton(a) || est_un_bouton(b)) ui.espace(8);
  else espace_ou_separateur(ui);
}

// The width espacer takes: a vertical separator is 9 wide.
float largeur_d_ecart(const ElementDeBarre& a, const ElementDeBarre& b) {
  return est_un_bouton(a) || est_un_bouton(b) || mesures_du_theme().boutons_groupes ? 8 : 9;
}

StyleBouton style_de_bouton(const ElementDeBarre::Bouton& b) {
  const Mesures& m = mesures_du_theme();
  std::optional<Id> flash;
  if (b.cle_de_reussite) flash = id_reussite(*b.cle_de_reussite);
  return {std::nullopt, flash, m.hauteur_bouton, m.arrondi_bouton};
}

float hauteur_de_recherche() {
  const Mesures& m = mesures_du_theme();
  return m.boutons_groupes ? m.hauteur_groupe : m.hauteur_controle;
}

// An element's size as drawn; a search field at its least width.
boite::Vec2 taille_d_element(const boite::Contexte& ctx, const ElementDeBarre& element) {
  return std::visit(Surcharge{
                        [&](const ElementDeBarre::Bouton& b) {
                          const StyleBouton style = style_de_bouton(b);
                          return boite::Vec2{largeur_bouton_anime(ctx, style, b.icone.has_value(), b.libelle),
                                             style.hauteur};
                        },
                        [](const ElementDeBarre::Choix& c) { return taille_rangee(c.choix.size()); },
                        [](const ElementDeBarre::Recherche&) {
                          return boite::Vec2{LARGEUR_MIN_DE_RECHERCHE, hauteur_de_recherche()};
                        },
                    },
                    element.genre);
}

// A zone's width and height as drawn in one row.
boite::Vec2 taille_de_zone(const boite::Contexte& ctx, const std::vector<ElementDeBarre>& zone) {
  boite::Vec2 t{0, 0};
  for (std::size_t i = 0; i < zone.size(); ++i) {
    const boite::Vec2 e = taille_d_element(ctx, zone[i]);
    t = {t.x + e.x + (i > 0 ? largeur_d_ecart(zone[i - 1], zone[i]) : 0), std::max(t.y, e.y)};
  }
  return t;
}

// Room kept between the centred row and each zone.
constexpr float ECART_DU_CENTRE = 16;
// The left inset of the first row on the look whose window buttons the bar holds.
constexpr float RETRAIT_DES_BOUTONS_DE_FENETRE = 92;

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
  const Reponse place =
      ui.allouer({largeur_imposee.value_or(LARGEUR_DE_RECHERCHE), hauteur_de_recherche()}, boite::Sens::Survol);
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
  return std::max(std::min(centre - largeur / 2, debut_droite - ECART_DU_CENTRE - largeur), fin_gauche + ECART_DU_CENTRE);
}

float largeur_de_recherche(float position, float debut_droite) {
  return std::clamp(debut_droite - position - 16, LARGEUR_MIN_DE_RECHERCHE, LARGEUR_MAX_DE_RECHERCHE);
}

PlanDeBarreHaute planifier_barre_haute(const boite::Contexte& ctx, const BarreHaute& barre, const Rect& zone) {
  const Mesures& m = mesures_du_theme();
  const float marge = m.marge_barre_de_titre;
  PlanDeBarreHaute plan;
  plan.gauche = Rect({zone.min.x + (m.barre_de_titre_dessinee ? RETRAIT_DES_BOUTONS_DE_FENETRE : marge), zone.min.y},
                     {zone.max.x - marge, zone.min.y + m.hauteur_barre_haute});
  plan.droite = plan.gauche;
  // The rows below the first are as far apart, and from the bar's end, as the first row's buttons
  // are from its bottom.
  const float ecart = std::max(0.0f, (m.hauteur_barre_haute - taille_rangee(1).y) / 2);
  float bas = plan.gauche.max.y;
  const auto rangee_de_plus = [&](float gauche, float droite, float hauteur) {
    const Rect r({gauche, bas}, {droite, bas + hauteur});
    bas += hauteur + ecart;
    return r;
  };

  const boite::Vec2 g = taille_de_zone(ctx, barre.gauche), d = taille_de_zone(ctx, barre.droite);
  const float place = plan.gauche.largeur();
  const bool droite_a_cote = barre.gauche.empty() || barre.droite.empty() || g.x + ECART_DU_CENTRE + d.x <= place;
  if (!droite_a_cote) plan.droite = rangee_de_plus(zone.min.x + marge, zone.max.x - marge, d.y);
  for (const ElementDeBarre& e : barre.milieu) {
    const auto* choix = std::get_if<ElementDeBarre::Choix>(&e.genre);
    if (choix && (!droite_a_cote || g.x + d.x + taille_rangee(choix->choix.size()).x + 2 * ECART_DU_CENTRE > place))
      plan.centre_entre_les_zones = false;
  }

  if (!plan.centre_entre_les_zones) {
    // Each row of choices on as few rows as the width allows, as evenly filled as can be.
    const float largeur = zone.largeur() - 2 * marge;
    for (std::size_t i = 0; i < barre.milieu.size(); ++i) {
      const auto* choix = std::get_if<ElementDeBarre::Choix>(&barre.milieu[i].genre);
      if (!choix || choix->choix.empty()) continue;
      const std::size_t n = choix->choix.size();
      std::size_t par_rangee = n;
      while (par_rangee > 1 && taille_rangee(par_rangee).x > largeur) --par_rangee;
      const std::size_t rangees = (n + par_rangee - 1) / par_rangee;
      par_rangee = (n + rangees - 1) / rangees;
      for (std::size_t debut = 0; debut < n; debut += par_rangee) {
        const std::size_t fin = std::min(n, debut + par_rangee);
        const boite::Vec2 t = taille_rangee(fin - debut);
        const float x = std::max(zone.centre().x - t.x / 2, zone.min.x + marge);
        plan.centre.push_back({i, debut, fin, rangee_de_plus(x, x + t.x, t.y)});
      }
    }
  }
  plan.hauteur = bas - zone.min.y;
  return plan;
}

float hauteur_barre_haute(const boite::Contexte& ctx, const BarreHaute& barre, float largeur) {
  return planifier_barre_haute(ctx, barre, Rect({0, 0}, {largeur, 0})).hauteur;
}

void afficher_element(Ui& ui, const ElementDeBarre& element, std::optional<float> largeur_imposee,
                      std::vector<ActionDeBarre>& actions) {
  std::visit(Surcharge{
                 [&](const ElementDeBarre::Bouton& b) {
                   const Reponse r = bouton_anime(ui, false, style_de_bouton(b), b.icone, b.libelle, b.actif);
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
  const PlanDeBarreHaute plan = planifier_barre_haute(ui.contexte(), barre, a);
  const Rect& zone = plan.gauche;
  std::vector<ActionDeBarre> droite, gauche, centre;

  // The right zone, from its last element to its first, so that it reads left to right.
  Ui zd = ui.enfant(plan.droite, Disposition::droite_gauche(boite::Alignement::Centre));
  zd.fixer_espacement_x(0);
  for (std::size_t i = barre.droite.size(); i-- > 0;) {
    if (i + 1 < barre.droite.size()) espacer(zd, barre.droite[i + 1], barre.droite[i]);
    afficher_element(zd, barre.droite[i], std::nullopt, droite);
  }
  const float d = zd.rect_utilise().est_vide() || plan.droite != zone ? zone.max.x : zd.rect_utilise().min.x;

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
    if (!choix || !plan.centre_entre_les_zones) continue;
    const boite::Vec2 t = taille_rangee(choix->choix.size());
    const float x = place_du_centre(a.centre().x, t.x, g, d);
    const float y = zone.centre().y - t.y / 2;
    Ui zc = ui.enfant(Rect({x, y}, {x + t.x, y + t.y}), Disposition::gauche_droite(boite::Alignement::Centre));
    afficher_element(zc, e, std::nullopt, centre);
  }
  // Or below, in parts: each part reports its choices by their place in the whole row.
  for (const PlanDeBarreHaute::Morceau& morceau : plan.centre) {
    const auto& choix = std::get<ElementDeBarre::Choix>(barre.milieu[morceau.element].genre);
    const ElementDeBarre part(ElementDeBarre::Choix{
        std::vector<ChoixDeBarre>(choix.choix.begin() + static_cast<std::ptrdiff_t>(morceau.debut),
                                  choix.choix.begin() + static_cast<std::ptrdiff_t>(morceau.fin)),
        choix.action, choix.separateurs});
    Ui zc = ui.enfant(morceau.place, Disposition::gauche_droite(boite::Alignement::Centre));
    const std::size_t avant = centre.size();
    afficher_element(zc, part, std::nullopt, centre);
    for (std::size_t i = avant; i < centre.size(); ++i) {
      std::visit(Surcharge{[&](ActionDeBarre::Clic& c) { c.indice += morceau.debut; },
                           [&](ActionDeBarre::Glissement& gl) { gl.indice += morceau.debut; }, [](auto&) {}},
                 centre[i].genre);
    }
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
