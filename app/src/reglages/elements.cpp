// The settings form's pieces: titles, help, notes, rows, the option selector, sliders, colour names.
#include "reglages/elements.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "composants/boutons.hpp"
#include "editeur/vocabulaire.hpp"
#include "icones.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"
#include "typographie.hpp"

namespace kestrani {

using boite::Rect;
using boite::Reponse;
using boite::Sens;
using boite::Ui;
using boite::Vec2;

namespace {

// Proportional family at the given size.
boite::Police police(float taille) { return {boite::Famille::Proportionnelle, taille}; }

TaillesDesReglages tailles() { return tailles_des_reglages(mesures_du_theme()); }

}  // namespace

TaillesDesReglages tailles_des_reglages(const Mesures& m) {
  // Section titles are 3 points above body text; rows are never lower than 28 points.
  return {
      .titre_de_section = m.taille_texte + 3,
      .libelle = m.taille_texte,
      .aide = m.taille_legende,
      .etat = m.taille_legende,
      .hauteur_de_rangee = std::max(m.hauteur_controle, 28.0f),
      .arrondi_controle = static_cast<float>(m.arrondi_controle),
  };
}

float hauteur_de_rangee() { return tailles().hauteur_de_rangee; }

void titre_de_section(Ui& ui, const Palette& p, std::string_view titre, std::optional<std::string_view> sous_titre) {
  const Rect deja = ui.rect_utilise();
  // The separator is drawn only when something has already been placed above, so the first section
  // has none.
  if (!deja.est_vide() && deja.hauteur() >= 1) {
    ui.espace(14);
    const Rect ligne = ui.reserver({ui.rect_disponible().largeur(), 1});
    ui.peintre().rect_plein(ligne, 0, p.bordure);
    ui.espace(6);
  }
  ui.libelle(titre, police_grasse(tailles().titre_de_section), p.texte);
  if (sous_titre) ui.libelle(*sous_titre, police(tailles().aide), p.texte_secondaire);
}

void intertitre(Ui& ui, boite::Couleur couleur, std::string_view texte) {
  ui.libelle(texte, police_grasse(tailles().libelle), couleur);
}

void texte_d_aide(Ui& ui, boite::Couleur couleur, std::string_view texte) {
  ui.libelle(texte, police(tailles().aide), couleur);
}

void note_d_attention(Ui& ui, const Palette& p, std::string_view texte) {
  ui.avec_disposition(boite::Disposition::gauche_droite(boite::Alignement::Debut), [&](Ui& r) {
    r.fixer_espacement_x(6);
    const Reponse signe = r.allouer({16, 16}, Sens::Survol);
    if (r.est_visible(signe.rect)) dessiner_icone(r.peintre(), signe.rect, Icone::Alerte, p.danger, p.fond, 0);
    r.libelle(texte, police(tailles().aide), p.texte);
  });
}

void rangee(Ui& ui, std::optional<std::string_view> libelle, const std::function<void(Ui&)>& controle) {
  const float h = hauteur_de_rangee();
  const Rect d = ui.rect_disponible();
  // The child row spans the full available width at one row height and centres its content
  // vertically.
  Ui r = ui.enfant(Rect(d.min, {d.max.x, d.min.y + h}), boite::Disposition::gauche_droite(boite::Alignement::Centre));
  // The label column is reserved even without a label, so the controls of every row line up.
  const Rect colonne = r.reserver({LARGEUR_DES_LIBELLES, h});
  if (libelle) {
    const Palette p = palette_courante(ui.contexte());
    const Rect t = r.peintre().texte({colonne.min.x, colonne.centre().y}, {0, 0.5f}, *libelle, police(tailles().libelle),
                                     p.texte);
    // The label's accessibility id is derived from the row's own id.
    ui.contexte().decrire(r.id().avec("libelle"), t, boite::Role::Libelle, *libelle, true, std::nullopt);
  }
  controle(r);
  // Adopted after the control has drawn, so the parent takes up the space the row actually used.
  ui.adopter(r);
}

std::optional<std::size_t> selecteur_a_options(Ui& ui, const Palette& p, std::string_view id,
                                               std::span<const std::string_view> options,
                                               std::optional<std::size_t> choisie) {
  boite::Contexte& ctx = ui.contexte();
  const boite::Police pl = police(tailles().libelle);
  std::vector<float> largeurs;
  float somme = 0;
  for (std::string_view o : options) {
    // Each option is its text width plus 24; the track adds 4 for a 2-point inset on each side, so
    // texts 40 and 60 wide give 64 + 84 + 4 = 152.
    largeurs.push_back(disposer_texte(ctx, o, pl, p.texte).taille.x + 24);
    somme += largeurs.back();
  }
  const float h = hauteur_de_rangee();
  const Reponse piste = ui.allouer({somme + 4, h}, Sens::Survol);
  const Rect& r = piste.rect;
  // Half the smaller side, rounded, but never above the theme's control rounding.
  const float rayon = std::min(std::round(std::min(r.largeur(), r.hauteur()) / 2), tailles().arrondi_controle);
  const boite::Peintre pt = ui.peintre();
  pt.rect_plein(r, rayon, p.fond_desactive);
  pt.rect_contour(r, rayon, {1.0f, p.bordure});
  // The inner radius is 2 less than the track's, to match the 2-point inset, and never below 0.
  const float rayon_option = std::max(0.0f, rayon - 2);
  const boite::Id base = boite::Id::de("selecteur").avec(id);
  std::optional<std::size_t> choix;
  float x = r.min.x + 2;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const Rect zone = Rect::depuis_taille({x, r.min.y + 2}, {largeurs[i], h - 4});
    x += largeurs[i];
    const Reponse o = ui.interagir(zone, base.avec(static_cast<std::uint64_t>(i)), Sens::Clic);
    // With choisie empty, no option is current.
    const bool courante = i == choisie;
    decrire_option(ctx, o, courante, options[i]);
    const float survol = facteur_survol(ui, o, !courante);
    if (courante) {
      pt.rect_plein(zone, rayon_option, p.fond_choisi);
    } else if (survol > 0) {
      pt.rect_plein(zone, rayon_option, p.voile_survol.multipliee(survol));
    }
    pt.texte(zone.centre(), {0.5f, 0.5f}, options[i], pl, courante ? p.texte_choisi : p.texte);
    // Only a click on an option that is not current counts; the function returns nullopt
    // otherwise, and the last clicked option wins.
    if (o.clique && !courante) choix = i;
  }
  return choix;
}

namespace {

// The slider's track, then its value in a column as wide as the widest value of its range: the
// column, and what follows the slider, keep their place as the value changes.
bool glissiere(Ui& ui, float& valeur, float min, float max, float pas,
               const std::function<std::string(float)>& ecrire, std::string_view id) {
  const boite::Contexte& ctx = ui.contexte();
  const boite::Police corps = ctx.style().police(boite::StyleTexte::Corps);
  float colonne = 0;
  for (const float v : {min, max, max - pas})
    if (v >= min) colonne = std::max(colonne, ctx.disposer(ecrire(v), corps, boite::Couleur{}).taille.x);
  // Rounded up to whole points, so the column stays the same width as the value changes.
  colonne = std::ceil(colonne);
  const Rect r = ui.reserver({LARGEUR_DES_GLISSIERES + ui.espacement().x + colonne, hauteur_de_rangee()});
  return ui.glissiere(r, valeur, min, max, pas, ecrire(valeur), colonne, boite::Id::de("glissiere").avec(id)).modifie;
}

}  // namespace

bool glissiere_entiere(Ui& ui, float& valeur, float min, float max, std::string_view suffixe, std::string_view id) {
  // Values are rounded to the nearest integer before the suffix, so 2.5 shows as 3.
  return glissiere(ui, valeur, min, max, 1, [&](float v) { return fmt::format("{}{}", std::lround(v), suffixe); }, id);
}

std::string texte_pour_cent(float valeur, const Textes& t) {
  // Whole values print without decimals (12 becomes "12" plus the suffix); others go through the
  // catalogue's decimal format.
  const bool entier = std::floor(valeur) == valeur;
  const std::string nombre = entier ? fmt::format("{}", static_cast<long>(valeur)) : t.nombre_decimal(valeur);
  return nombre + std::string(t.suffixe_pour_cent);
}

bool valeur_en_pourcent(Ui& ui, float& valeur, float min, float max, std::string_view id) {
  return glissiere(ui, valeur, min, max, 0.5f, [](float v) { return texte_pour_cent(v, textes()); }, id);
}

std::string nom_de_couleur(coeur::Couleur couleur, const Textes& t) {
  // The annotation palette's colours, in the catalogue's order of colour names.
  const auto palette = palette_annotations();
  const auto noms = t.couleurs();
  // Only fully opaque colours can match a palette entry; anything else is written out by
  // couleur_en_texte.
  if (couleur.a == 255)
    for (std::size_t i = 0; i < palette.size(); ++i) {
      const coeur::Couleur& c = palette[i].couleur;
      // The name is taken at the same index as the palette entry, so both lists must keep the same
      // order.
      if (c.r == couleur.r && c.v == couleur.v && c.b == couleur.b) return std::string(noms[i]);
    }
  return coeur::couleur_en_texte(couleur);
}

std::string nom_de_couleur(coeur::Couleur couleur) { return nom_de_couleur(couleur, textes()); }

}  // namespace kestrani
