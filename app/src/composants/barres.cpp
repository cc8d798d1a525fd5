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
  return est_un_bouton(a) || est_un_bouton(b) || mesures_du_theme().boutons_groupes ? 8 : LARGEUR_DE_SEPARATEUR;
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

// The second bar: its margins, the column its controls start in after a label, the gap between
// neighbouring groups (and between a separator and its group, a label and its badge or stepper),
// the gap between the buttons of a group, and its separators' height.
constexpr float MARGE_DE_BARRE_SECONDAIRE = 14, COLONNE_DES_CONTROLES = 132, ECART_DES_GROUPES = 6,
                ESPACEMENT_DES_BOUTONS = 2, HAUTEUR_DE_SEPARATEUR = 18;

// Room kept between the centred row and each zone.
constexpr float ECART_DU_CENTRE = 16;
// The left inset of the first row on the look whose window buttons the bar holds.
constexpr float RETRAIT_DES_BOUTONS_DE_FENETRE = 92;

// Items [debut, fin) of a list.
template <class T>
std::vector<T> tranche(const std::vector<T>& v, std::size_t debut, std::size_t fin) {
  return std::vector<T>(v.begin() + static_cast<std::ptrdiff_t>(debut), v.begin() + static_cast<std::ptrdiff_t>(fin));
}

// The actions from `depuis` on came from a part of an element or group whose items start at its
// item `debut`: they report their items by their place in the whole.
void decaler_les_indices(std::vector<ActionDeBarre>& actions, std::size_t depuis, std::size_t debut) {
  for (std::size_t i = depuis; i < actions.size(); ++i)
    std::visit(Surcharge{[&](ActionDeBarre::Clic& c) { c.indice += debut; },
                         [&](ActionDeBarre::Glissement& g) { g.indice += debut; }, [](auto&) {}},
               actions[i].genre);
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

Rangees::Rangees(float gauche, float droite, float haut, float ecart, bool centrees)
    : gauche_(gauche), droite_(droite), bas_(haut), ecart_(ecart), centrees_(centrees) {}

void Rangees::ouvrir(float debut, float fin, std::optional<float> hauteur) {
  a_la_ligne();
  ouverte_ = true;
  debut_ = x_ = debut;
  fin_ = fin;
  hauteur_ = hauteur;
  premier_morceau_ = morceaux_.size();
}

void Rangees::commencer(float debut, float fin, float hauteur) { ouvrir(debut, fin, hauteur); }

void Rangees::a_la_ligne() {
  if (!ouverte_) return;
  ouverte_ = false;
  float hauteur = hauteur_.value_or(0), gauche = fin_, droite = debut_;
  for (std::size_t i = premier_morceau_; i < morceaux_.size(); ++i) {
    const Rect& r = morceaux_[i].place;
    hauteur = std::max(hauteur, r.hauteur());
    gauche = std::min(gauche, r.min.x);
    droite = std::max(droite, r.max.x);
  }
  // Centred, but never before the row's start.
  const float decalage = centrees_ ? std::max((debut_ + fin_ - gauche - droite) / 2, debut_ - gauche) : 0;
  for (std::size_t i = premier_morceau_; i < morceaux_.size(); ++i) {
    Rect& r = morceaux_[i].place;
    const float y = bas_ + (hauteur - r.hauteur()) / 2;
    r = Rect({r.min.x + decalage, y}, {r.max.x + decalage, y + r.hauteur()});
  }
  bas_ += hauteur + (hauteur_ ? 0 : ecart_);
}

Rect Rangees::rangee_entiere(float hauteur) {
  a_la_ligne();
  const Rect r({gauche_, bas_}, {droite_, bas_ + hauteur});
  bas_ += hauteur + ecart_;
  return r;
}

void Rangees::poser(std::size_t suite, std::size_t debut, std::size_t fin, float x, float largeur, float hauteur) {
  // Its height for now; a_la_ligne places it on its row.
  morceaux_.push_back({suite, debut, fin, Rect({x, 0}, {x + largeur, hauteur})});
  x_ = x + largeur;
}

void Rangees::placer(std::size_t suite, std::size_t n, const std::function<float(std::size_t)>& largeur, float hauteur,
                     float avant) {
  if (n == 0) return;
  if (ouverte_) {
    const float x = morceaux_.size() > premier_morceau_ ? x_ + avant : x_;
    if (x + largeur(n) <= fin_) {
      poser(suite, 0, n, x, largeur(n), hauteur);
      return;
    }
  }
  // On rows of its own, as few as the width allows, as evenly filled as can be; the last one goes
  // on with what follows.
  std::size_t par_rangee = n;
  while (par_rangee > 1 && largeur(par_rangee) > droite_ - gauche_) --par_rangee;
  const std::size_t rangees = (n + par_rangee - 1) / par_rangee;
  par_rangee = (n + rangees - 1) / rangees;
  for (std::size_t debut = 0; debut < n; debut += par_rangee) {
    const std::size_t fin = std::min(n, debut + par_rangee);
    ouvrir(gauche_, droite_, std::nullopt);
    poser(suite, debut, fin, gauche_, largeur(fin - debut), hauteur);
  }
}

std::vector<Rangees::Morceau> Rangees::finir() {
  a_la_ligne();
  return std::move(morceaux_);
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
  Rangees rangees(zone.min.x + marge, zone.max.x - marge, plan.gauche.max.y, ecart, true);

  const boite::Vec2 g = taille_de_zone(ctx, barre.gauche), d = taille_de_zone(ctx, barre.droite);
  const float place = plan.gauche.largeur();
  const bool droite_a_cote = barre.gauche.empty() || barre.droite.empty() || g.x + ECART_DU_CENTRE + d.x <= place;
  if (!droite_a_cote) plan.droite = rangees.rangee_entiere(d.y);
  for (const ElementDeBarre& e : barre.milieu) {
    const auto* choix = std::get_if<ElementDeBarre::Choix>(&e.genre);
    if (choix && (!droite_a_cote || g.x + d.x + taille_rangee(choix->choix.size()).x + 2 * ECART_DU_CENTRE > place))
      plan.centre_entre_les_zones = false;
  }

  if (!plan.centre_entre_les_zones) {
    // Each row of choices on rows of its own.
    for (std::size_t i = 0; i < barre.milieu.size(); ++i) {
      const auto* choix = std::get_if<ElementDeBarre::Choix>(&barre.milieu[i].genre);
      if (!choix) continue;
      rangees.a_la_ligne();
      rangees.placer(i, choix->choix.size(), [](std::size_t k) { return taille_rangee(k).x; }, taille_rangee(1).y, 0);
    }
  }
  plan.centre = rangees.finir();
  plan.hauteur = rangees.bas() - zone.min.y;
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
  // Or below, in parts.
  for (const Rangees::Morceau& morceau : plan.centre) {
    const auto& choix = std::get<ElementDeBarre::Choix>(barre.milieu[morceau.suite].genre);
    const ElementDeBarre part(
        ElementDeBarre::Choix{tranche(choix.choix, morceau.debut, morceau.fin), choix.action, choix.separateurs});
    Ui zc = ui.enfant(morceau.place, Disposition::gauche_droite(boite::Alignement::Centre));
    const std::size_t avant = centre.size();
    afficher_element(zc, part, std::nullopt, centre);
    decaler_les_indices(centre, avant, morceau.debut);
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
                   changer_espacement_x(ui, ESPACEMENT_DES_BOUTONS);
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

namespace {

bool est_un_libelle(const GroupeDeBarre& g) { return std::holds_alternative<GroupeDeBarre::Texte>(g.genre); }

// How many items a group has that can go on different rows: its buttons or swatches.
std::size_t nombre_d_items(const GroupeDeBarre& g) {
  if (const auto* b = std::get_if<GroupeDeBarre::Boutons>(&g.genre)) return b->choix.size();
  if (const auto* c = std::get_if<GroupeDeBarre::Couleurs>(&g.genre)) return c->couleurs.size();
  return 1;
}

// The group with only its items [debut, fin).
GroupeDeBarre partie_de_groupe(const GroupeDeBarre& g, std::size_t debut, std::size_t fin) {
  if (const auto* b = std::get_if<GroupeDeBarre::Boutons>(&g.genre))
    return GroupeDeBarre::Boutons{tranche(b->choix, debut, fin), b->action};
  if (const auto* c = std::get_if<GroupeDeBarre::Couleurs>(&g.genre)) {
    std::optional<std::size_t> choisie;
    if (c->choisie && *c->choisie >= debut && *c->choisie < fin) choisie = *c->choisie - debut;
    return GroupeDeBarre::Couleurs{choisie, tranche(c->couleurs, debut, fin), c->action};
  }
  return g;
}

// A group's size as afficher_groupe draws it with k of its items.
boite::Vec2 taille_de_groupe(const boite::Contexte& ctx, const GroupeDeBarre& groupe, std::size_t k) {
  const Mesures& m = mesures_du_theme();
  const auto libelle = [&](std::string_view texte) { return ctx.disposer(texte, police_du_corps(), {}).taille; };
  const auto suivi_de = [](boite::Vec2 a, boite::Vec2 b) {
    return boite::Vec2{a.x + ECART_DES_GROUPES + b.x, std::max(a.y, b.y)};
  };
  const float n = static_cast<float>(k);
  return std::visit(Surcharge{
                        [&](const GroupeDeBarre::Texte& t) {
                          return t.detail ? suivi_de(libelle(t.texte), taille_pastille_de_texte(ctx, *t.detail))
                                          : libelle(t.texte);
                        },
                        [&](const GroupeDeBarre::Boutons&) {
                          return boite::Vec2{n * m.largeur_bouton_icone + std::max(n - 1, 0.0f) * ESPACEMENT_DES_BOUTONS,
                                             m.hauteur_bouton_icone};
                        },
                        [&](const GroupeDeBarre::Couleurs&) {
                          return boite::Vec2{n * TAILLE_DE_PASTILLE.x, TAILLE_DE_PASTILLE.y};
                        },
                        [&](const GroupeDeBarre::Compteur& c) { return suivi_de(libelle(c.libelle), taille_compteur()); },
                    },
                    groupe.genre);
}

// The same in the left zone, with the separator before all but a label.
boite::Vec2 taille_a_gauche(const boite::Contexte& ctx, const GroupeDeBarre& groupe, std::size_t k) {
  const boite::Vec2 t = taille_de_groupe(ctx, groupe, k);
  if (est_un_libelle(groupe)) return t;
  return {LARGEUR_DE_SEPARATEUR + ECART_DES_GROUPES + t.x, std::max(t.y, HAUTEUR_DE_SEPARATEUR)};
}

}  // namespace

PlanDeBarreSecondaire planifier_barre_secondaire(const boite::Contexte& ctx, const BarreSecondaire& barre,
                                                 const Rect& zone) {
  const Mesures& m = mesures_du_theme();
  const float debut = zone.min.x + MARGE_DE_BARRE_SECONDAIRE, fin = zone.max.x - MARGE_DE_BARRE_SECONDAIRE;
  const float colonne = debut + COLONNE_DES_CONTROLES;
  PlanDeBarreSecondaire plan;

  std::vector<boite::Vec2> a_droite;
  boite::Vec2 d{0, 0};
  for (const GroupeDeBarre& g : barre.droite) {
    a_droite.push_back(taille_de_groupe(ctx, g, nombre_d_items(g)));
    d = {d.x + a_droite.back().x, std::max(d.y, a_droite.back().y)};
  }
  const auto taille_entiere_a_gauche = [&](const GroupeDeBarre& g) { return taille_a_gauche(ctx, g, nombre_d_items(g)); };
  const bool droite_a_cote = barre.gauche.empty() || barre.droite.empty() ||
                             taille_entiere_a_gauche(barre.gauche.front()).x + ECART_DES_GROUPES + d.x <= fin - debut;

  // Rows below the first as far apart, and from the bar's end, as its buttons are from its bottom.
  Rangees rangees(colonne, fin, zone.min.y, std::max(0.0f, (m.hauteur_barre_outils - m.hauteur_bouton_icone) / 2),
                  false);
  rangees.commencer(debut, droite_a_cote && d.x > 0 ? fin - d.x - ECART_DES_GROUPES : fin, m.hauteur_barre_outils);
  bool apres_un_libelle = false;
  for (std::size_t i = 0; i < barre.gauche.size(); ++i) {
    const GroupeDeBarre& g = barre.gauche[i];
    // After a label, the controls start in the column (the space before it rounded to 1/32 of a
    // point), or a little after a long label.
    float avant = ECART_DES_GROUPES;
    if (apres_un_libelle) avant += std::round(std::max(colonne - ECART_DES_GROUPES - rangees.position(), 4.0f) * 32) / 32;
    rangees.placer(i, nombre_d_items(g), [&](std::size_t k) { return taille_a_gauche(ctx, g, k).x; },
                   taille_entiere_a_gauche(g).y, avant);
    apres_un_libelle = est_un_libelle(g);
  }

  const Rect droite = droite_a_cote ? Rect({fin - d.x, zone.min.y}, {fin, zone.min.y + m.hauteur_barre_outils})
                                    : rangees.rangee_entiere(d.y);
  float x = droite.max.x;
  plan.droite.resize(barre.droite.size());
  for (std::size_t i = barre.droite.size(); i-- > 0;) {
    const float y = droite.centre().y - a_droite[i].y / 2;
    plan.droite[i] = Rect({x - a_droite[i].x, y}, {x, y + a_droite[i].y});
    x -= a_droite[i].x;
  }
  plan.gauche = rangees.finir();
  plan.hauteur = rangees.bas() - zone.min.y;
  return plan;
}

float hauteur_barre_secondaire(const boite::Contexte& ctx, const BarreSecondaire& barre, float largeur) {
  return planifier_barre_secondaire(ctx, barre, Rect({0, 0}, {largeur, 0})).hauteur;
}

std::vector<ActionDeBarre> afficher_barre_secondaire(Ui& ui, const BarreSecondaire& barre) {
  const PlanDeBarreSecondaire plan = planifier_barre_secondaire(ui.contexte(), barre, ui.rect_max());
  std::vector<ActionDeBarre> actions;
  // The right zone's actions first, from its last group to its first.
  for (std::size_t i = barre.droite.size(); i-- > 0;) {
    Ui z = ui.enfant(plan.droite[i], Disposition::gauche_droite(boite::Alignement::Centre));
    z.fixer_espacement_x(ECART_DES_GROUPES);
    afficher_groupe(z, barre.droite[i], actions);
  }
  for (const Rangees::Morceau& morceau : plan.gauche) {
    const GroupeDeBarre& g = barre.gauche[morceau.suite];
    Ui z = ui.enfant(morceau.place, Disposition::gauche_droite(boite::Alignement::Centre));
    z.fixer_espacement_x(ECART_DES_GROUPES);
    if (!est_un_libelle(g)) separateur_vertical(z, HAUTEUR_DE_SEPARATEUR);
    const std::size_t avant = actions.size();
    afficher_groupe(z, partie_de_groupe(g, morceau.debut, morceau.fin), actions);
    decaler_les_indices(actions, avant, morceau.debut);
  }
  return actions;
}

}  // namespace kestrani
