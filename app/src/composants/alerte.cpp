// The modal alert: its layer, its keyboard and backdrop answers, and its three layouts.
#include "composants/alerte.hpp"

#include <algorithm>
#include <functional>

#include "composants/boutons.hpp"
#include "composants/formulaires.hpp"
#include "composants/titre.hpp"
#include "raccourcis.hpp"
#include "typographie.hpp"

namespace kestrani {

using boite::Alignement;
using boite::Couleur;
using boite::Disposition;
using boite::Rect;
using boite::Ui;

namespace {

constexpr std::uint8_t STYLE_MACOS = 0;
constexpr std::uint8_t STYLE_WINDOWS = 1;

Couleur noir(std::uint8_t alpha) { return Couleur::premultipliee(0, 0, 0, alpha); }

// The frames of the panel paint nothing themselves: they only give inner margins.
Rect marges(Ui& ui, float g, float d, float h, float b, const std::function<void(Ui&)>& f) {
  return ui.cadre(g, d, h, b, Couleur::transparente(), {}, 0, f);
}

// One of the three buttons, quiet but for the affirmative one; a click answers its index.
void bouton(Ui& ui, const ContenuDAlerte& c, std::uint8_t i, const StyleBouton& style, std::uint8_t& reponse) {
  if (bouton_anime(ui, i != 0, style, std::nullopt, c.libelles[i], true).clique) reponse = i;
}

// A wide dialog: the text column, then a bar of three equal buttons along the panel's bottom.
void corps_windows(Ui& ui, const ContenuDAlerte& c, std::uint8_t& reponse) {
  const Mesures& m = c.mesures;
  ui.fixer_largeur(520);
  marges(ui, 24, 24, 24, 24, [&](Ui& colonne) {
    colonne.fixer_largeur(472);
    colonne.libelle(c.titre, police_grasse(m.taille_titre), c.texte);
    colonne.espace(12);
    colonne.libelle(c.message, boite::StyleTexte::Corps, c.texte);
    colonne.espace(4);
  });
  const Rect barre = Rect::depuis_taille(ui.rect_disponible().min, {520, 80});
  const boite::Peintre pt = ui.peintre();
  // Square at the top, rounded at the bottom like the panel it closes.
  const float r = m.arrondi_fenetre;
  pt.rect_plein(barre, boite::Arrondis(0, 0, r, r), c.fond_pied);
  pt.segment(barre.min, {barre.max.x, barre.min.y}, {1.0f, c.bordure});
  Ui rangee = ui.enfant(barre.reduit(24), Disposition::gauche_droite(Alignement::Centre));
  rangee.fixer_espacement_x(8);
  for (std::uint8_t i : c.ordre) bouton(rangee, c, i, style_des_boutons(m, false), reponse);
  ui.allouer_rect(barre, boite::Sens::Survol);
}

// A narrow alert: the icon, the title and the message, then the buttons stacked as pills.
void corps_macos(Ui& ui, const ContenuDAlerte& c, std::uint8_t& reponse) {
  ui.fixer_largeur(260);
  marges(ui, 22, 22, 22, 0, [&](Ui& colonne) {
    colonne.fixer_largeur(216);
    colonne.image(texture_icone_application(colonne.ctx()), {56, 56});
    colonne.espace(14);
    colonne.libelle(c.titre, police_grasse(c.mesures.taille_texte), c.texte);
    colonne.espace(10);
    colonne.libelle(c.message, boite::StyleTexte::Corps, c.texte);
  });
  ui.espace(16);
  marges(ui, 16, 16, 0, 16, [&](Ui& pied) {
    pied.avec_disposition(Disposition::haut_bas(Alignement::Debut), [&](Ui& pile) {
      pile.fixer_espacement_y(6);
      for (std::uint8_t i : c.ordre) bouton(pile, c, i, style_des_boutons(c.mesures, false), reponse);
    });
  });
}

// A centred dialog: the buttons side by side while the longest label fits a third of the row,
// else stacked with the affirmative one on top.
void corps_linux(Ui& ui, const ContenuDAlerte& c, std::uint8_t& reponse) {
  const Mesures& m = c.mesures;
  ui.fixer_largeur(440);
  marges(ui, 30, 30, 32, 24, [&](Ui& colonne) {
    colonne.fixer_largeur(380);
    colonne.avec_disposition(Disposition::haut_bas(Alignement::Centre), [&](Ui& centre) {
      centre.libelle(c.titre, police_grasse(m.taille_titre), c.texte);
      centre.espace(10);
      centre.libelle(c.message, centre.ctx().style().police(boite::StyleTexte::Corps), c.texte, true,
                     boite::AlignementTexte::Centre);
    });
  });
  const bool empiles = boutons_empiles(ui.ctx(), m, c.libelles);
  const StyleBouton style = style_des_boutons(m, empiles);
  marges(ui, 24, 24, 0, 24, [&](Ui& pied) {
    if (!empiles) {
      pied.avec_disposition(Disposition::gauche_droite(Alignement::Debut), [&](Ui& rangee) {
        rangee.fixer_espacement_x(12);
        for (std::uint8_t i : c.ordre) bouton(rangee, c, i, style, reponse);
      });
    } else {
      pied.avec_disposition(Disposition::haut_bas(Alignement::Debut), [&](Ui& pile) {
        pile.fixer_espacement_y(12);
        for (auto i = c.ordre.rbegin(); i != c.ordre.rend(); ++i) bouton(pile, c, *i, style, reponse);
      });
    }
  });
}

}  // namespace

OrdreDesBoutons ordre_des_boutons(std::uint8_t style) {
  if (style == STYLE_MACOS) return {0, 2, 1};
  if (style == STYLE_WINDOWS) return {0, 1, 2};
  return {2, 1, 0};
}

boite::Ombre ombre_de_l_alerte(std::uint8_t style, bool sombre) {
  if (style == STYLE_WINDOWS) return {{0, 32}, 64, 0, noir(sombre ? 94 : 48)};
  if (style == STYLE_MACOS) return {{0, 12}, 40, 0, noir(sombre ? 140 : 60)};
  return {{0, 4}, 24, 0, noir(sombre ? 110 : 50)};
}

Couleur voile_de_l_alerte(bool sombre) { return noir(sombre ? 90 : 40); }

bool boutons_empiles(float largeur_du_plus_long) {
  return std::max(largeur_du_plus_long, 0.0f) + 32 > LARGEUR_BOUTON_EN_LIGNE;
}

bool boutons_empiles(const boite::Contexte& ctx, const Mesures& m, const LibellesDAlerte& libelles) {
  const boite::Police corps{boite::Famille::Proportionnelle, m.taille_texte};
  float plus_long = 0;
  for (std::string_view l : libelles) plus_long = std::max(plus_long, disposer_texte(ctx, l, corps, {}).taille.x);
  return boutons_empiles(plus_long);
}

StyleBouton style_des_boutons(const Mesures& m, bool empiles) {
  if (m.style_de_plateforme == STYLE_WINDOWS) return {152, std::nullopt, m.hauteur_controle, m.arrondi_controle};
  if (m.style_de_plateforme == STYLE_MACOS) return {228, std::nullopt, 28, 255};
  return {empiles ? 392 : LARGEUR_BOUTON_EN_LIGNE, std::nullopt, 40, 255};
}

bool entree_fraiche(const boite::EntreeDuTour& touches) {
  return std::any_of(touches.evenements.begin(), touches.evenements.end(), [](const boite::EvenementTouche& e) {
    return e.touche == boite::Touche::Entree && e.enfoncee && !e.repetition && !e.consomme;
  });
}

void corps_de_l_alerte(Ui& ui, const ContenuDAlerte& contenu, std::uint8_t& reponse) {
  ui.fixer_espacement({8, 0});
  switch (contenu.mesures.style_de_plateforme) {
    case STYLE_WINDOWS: corps_windows(ui, contenu, reponse); break;
    case STYLE_MACOS: corps_macos(ui, contenu, reponse); break;
    default: corps_linux(ui, contenu, reponse); break;
  }
}

std::uint8_t alerte_modale(Ui& ui, boite::Id id, std::string_view titre, std::string_view message,
                           const LibellesDAlerte& libelles) {
  boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const std::uint8_t style = m.style_de_plateforme;
  const ContenuDAlerte contenu{m, titre, message, p.bordure, p.texte, p.fond_pied, ordre_des_boutons(style), libelles};
  std::uint8_t reponse = SANS_REPONSE;
  const Ui::CadreModal cadre{p.fond_surface, trait_d_un_pixel(ctx, p.bordure), static_cast<float>(m.arrondi_fenetre),
                             ombre_de_l_alerte(style, p.sombre), voile_de_l_alerte(p.sombre)};
  const Ui::ReponseModale couche =
      ui.modale(id, cadre, [&](Ui& panneau) { corps_de_l_alerte(panneau, contenu, reponse); });

  boite::EntreeDuTour& touches = ctx.touches();
  // Enter takes the affirmative action, but only from a press made while the alert showed: an
  // Enter still held from a text entry (its repeats), or the very press that led to the question,
  // would otherwise answer it before the user saw it.
  if (reponse == SANS_REPONSE && !couche.apparue && entree_fraiche(touches)) reponse = 0;
  // Escape is taken on every frame the layer is on top, even when a button answered in it.
  const bool fermer = couche.voile_clique || (couche.au_dessus && !couche.popup_ouvert &&
                                              touches.consommer(boite::Raccourci::seule(boite::Touche::Echap)));
  if (fermer && reponse == SANS_REPONSE) reponse = 2;
  // Answered, the alert is closed: asked again in the next frame, it appears anew, and the Enter
  // that asked it is not an answer.
  if (reponse != SANS_REPONSE) ui.modale_fermee(id);
  return reponse;
}

}  // namespace kestrani
