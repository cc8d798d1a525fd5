// What a window reads of the toolkit each frame: its keyboard shortcuts (drawer, editor, library),
// scale, rectangle and dropped files, text layout, and its widgets' accessibility descriptions.
#include "raccourcis.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "erreur.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

using boite::EntreeDuTour;
using boite::Modificateurs;
using boite::Raccourci;
using boite::Touche;

namespace {

// Each window's input exists while that window is drawn; asking outside is a broken invariant.
const boite::Contexte& dans_la_fenetre(const boite::Contexte& ctx) {
  // Aborts through invariant_rompu when no frame is being drawn; otherwise it returns ctx so
  // callers can chain the query.
  if (!ctx.dans_un_tour()) coeur::invariant_rompu("une fenêtre dessinée a ses entrées");
  return ctx;
}

EntreeDuTour& entree_de(const boite::Contexte& ctx, boite::IdFenetre fenetre) {
  dans_la_fenetre(ctx);
  // Also requires that the frame being drawn belongs to this very window, so one window never
  // consumes another window's keys.
  if (ctx.fenetre_courante() != fenetre) coeur::invariant_rompu("une fenêtre dessinée a ses entrées");
  return ctx.touches();
}

}  // namespace

RaccourcisTiroir raccourcis_du_tiroir(EntreeDuTour& e) {
  RaccourcisTiroir r;
  // Each shortcut is consumed on its own, so Ctrl+B and Ctrl+F can both be true in the same frame.
  r.basculer = e.consommer(Raccourci::ctrl(Touche::B));
  r.rechercher = e.consommer(Raccourci::ctrl(Touche::F));
  return r;
}

RaccourcisEditeur raccourcis_editeur(EntreeDuTour& e) {
  RaccourcisEditeur r;
  // The longer shortcut first: Ctrl+Shift+Z also matches Ctrl+Z.
  r.retablir = e.consommer(Raccourci::ctrl_maj(Touche::Z));
  // Ctrl+Y is tried only when Ctrl+Shift+Z was absent; when both were pressed, Ctrl+Y stays
  // unconsumed for later widgets.
  if (!r.retablir) r.retablir = e.consommer(Raccourci::ctrl(Touche::Y));
  // This runs after retablir, so a Ctrl+Shift+Z that was already consumed cannot also count as
  // undo.
  r.annuler = e.consommer(Raccourci::ctrl(Touche::Z));
  // Goes through the same function as the standalone Ctrl+S query, so both always use the same
  // key.
  r.enregistrer = raccourci_enregistrer(e);
  r.ouvrir = e.consommer(Raccourci::ctrl(Touche::O));
  r.exporter = e.consommer(Raccourci::ctrl(Touche::E));
  return r;
}

bool raccourci_enregistrer(EntreeDuTour& e) { return e.consommer(Raccourci::ctrl(Touche::S)); }

bool raccourci_tout_choisir(EntreeDuTour& e) { return e.consommer(Raccourci::ctrl(Touche::A)); }

TouchesBibliotheque touches_de_la_bibliotheque(EntreeDuTour& e) {
  TouchesBibliotheque t;
  t.supprimer = e.consommer(Raccourci::seule(Touche::Suppr));
  // Ctrl+Backspace is tried only when Delete was not pressed.
  if (!t.supprimer) t.supprimer = e.consommer(Raccourci::ctrl(Touche::Retour));
  t.entree = e.consommer(Raccourci::seule(Touche::Entree));
  t.gauche = e.consommer(Raccourci::seule(Touche::Gauche));
  t.droite = e.consommer(Raccourci::seule(Touche::Droite));
  t.haut = e.consommer(Raccourci::seule(Touche::Haut));
  t.bas = e.consommer(Raccourci::seule(Touche::Bas));
  t.echap = e.consommer(Raccourci::seule(Touche::Echap));
  return t;
}

bool raccourci_recherche(EntreeDuTour& e) { return e.consommer(Raccourci::ctrl(Touche::F)); }
bool raccourci_copie_accueil(EntreeDuTour& e) { return e.consommer(Raccourci::ctrl(Touche::C)); }
bool touche_entree(const EntreeDuTour& e) {
  // pressee_si reads the key without consuming it, as the const input shows; Shift+Enter returns
  // false.
  return e.pressee_si(Touche::Entree, [](const Modificateurs& m) { return !m.maj; });
}

RaccourcisTiroir raccourcis_du_tiroir(const boite::Contexte& ctx, boite::IdFenetre f) {
  // Each toolkit overload goes through entree_de, so a call made for a window other than the one
  // being drawn aborts.
  return raccourcis_du_tiroir(entree_de(ctx, f));
}
RaccourcisEditeur raccourcis_editeur(const boite::Contexte& ctx, boite::IdFenetre f) {
  return raccourcis_editeur(entree_de(ctx, f));
}
bool raccourci_enregistrer(const boite::Contexte& ctx, boite::IdFenetre f) { return raccourci_enregistrer(entree_de(ctx, f)); }
bool raccourci_tout_choisir(const boite::Contexte& ctx, boite::IdFenetre f) {
  return raccourci_tout_choisir(entree_de(ctx, f));
}
TouchesBibliotheque touches_de_la_bibliotheque(const boite::Contexte& ctx, boite::IdFenetre f) {
  return touches_de_la_bibliotheque(entree_de(ctx, f));
}
bool raccourci_recherche(const boite::Contexte& ctx, boite::IdFenetre f) { return raccourci_recherche(entree_de(ctx, f)); }
bool raccourci_copie_accueil(const boite::Contexte& ctx, boite::IdFenetre f) {
  return raccourci_copie_accueil(entree_de(ctx, f));
}
// Only checks that a frame is running, not which window it belongs to.
bool touche_entree(const boite::Contexte& ctx) { return touche_entree(dans_la_fenetre(ctx).touches()); }

bool fermeture_demandee(const boite::Contexte& ctx) { return dans_la_fenetre(ctx).infos().fermeture_demandee; }
bool fenetre_maximisee(const boite::Contexte& ctx) { return dans_la_fenetre(ctx).infos().maximisee; }
bool fenetre_active(const boite::Contexte& ctx) { return dans_la_fenetre(ctx).infos().focus; }
float echelle_native(const boite::Contexte& ctx) {
  float e = dans_la_fenetre(ctx).infos().pixels_par_point;
  // A scale that is NaN, infinite, zero or negative falls back to 1.
  return std::isfinite(e) && e > 0 ? e : 1.0f;
}
std::optional<boite::Rect> rectangle_interieur(const boite::Contexte& ctx) {
  return dans_la_fenetre(ctx).infos().rect_interieur;
}
std::optional<std::filesystem::path> fichier_depose(const boite::Contexte& ctx) {
  const auto& f = dans_la_fenetre(ctx).infos().fichiers_deposes;
  if (f.empty()) return std::nullopt;
  // Only the first dropped file is returned; any others in the same frame are left unread.
  return std::filesystem::path(f.front());
}
bool a_le_focus(const boite::Ui& ui, boite::Id id) { return ui.a_le_focus(id); }

boite::Galerie disposer_texte(const boite::Contexte& ctx, std::string_view texte, boite::Police p, boite::Couleur c) {
  return ctx.disposer(texte, p, c);
}
// The text is wrapped 60 points narrower than largeur, so a width of 400 lays out at 340.
boite::Galerie mesurer_texte(const boite::Contexte& ctx, std::string_view texte, boite::Couleur c, float largeur) {
  // The library card's margins and icon: 14 + 20 + 12 + 14.
  return ctx.disposer(texte, {boite::Famille::Proportionnelle, mesures_du_theme().taille_texte}, c, largeur - 60);
}
boite::Galerie disposer_texte_enveloppe(const boite::Contexte& ctx, std::string_view texte, boite::Police p,
                                        boite::Couleur c, float largeur) {
  return ctx.disposer(texte, p, c, largeur);
}
boite::Galerie disposer_travail_de_texte(boite::Galerie travail) { return travail; }
float largeur_de_texte(const boite::Contexte& ctx, std::string_view texte, float taille) {
  // The width of the text laid out unwrapped on one line, in a default colour.
  return ctx.disposer(texte, {boite::Famille::Proportionnelle, taille}, boite::Couleur{}).taille.x;
}
std::string couper_a_la_largeur(const boite::Contexte& ctx, std::string_view texte, boite::Police p, float largeur) {
  // Each test lays the candidate string out again, so one cut costs about log2 of the character
  // count in layouts.
  const auto tient = [&](std::string_view t) { return ctx.disposer(t, p, {}).taille.x <= largeur; };
  if (tient(texte)) return std::string(texte);
  // The character boundaries, searched for the longest start that fits.
  std::vector<std::size_t> bornes{0};
  for (std::size_t i = 1; i <= texte.size(); ++i)
    if (i == texte.size() || (static_cast<unsigned char>(texte[i]) & 0xC0) != 0x80) bornes.push_back(i);
  // Binary search over boundary indices for the largest prefix that fits with "…" appended; index
  // 0 stands for "…" alone and is never tested inside the loop.
  std::size_t bas = 0, haut = bornes.size() - 1;
  while (bas < haut) {
    // Rounding up keeps the search moving when bas = milieu; with bas 0 and haut 1, rounding down
    // would loop forever.
    const std::size_t milieu = (bas + haut + 1) / 2;
    if (tient(std::string(texte.substr(0, bornes[milieu])) + "…")) bas = milieu;
    else haut = milieu - 1;
  }
  std::string r = std::string(texte.substr(0, bornes[bas])) + "…";
  // Because index 0 was never tested, "…" alone may not fit; in that case the result is empty.
  return tient(r) ? r : std::string();
}

namespace {
// One fixed id, so there is a single drawer-open value per context, whichever window reads or
// writes it.
const boite::Id ID_TIROIR = boite::Id::de("tiroir-de-la-bibliotheque-ouvert");
}

std::optional<bool> lire_tiroir_ouvert(const boite::Contexte& ctx) { return ctx.lire<bool>(ID_TIROIR); }
void memoriser_tiroir_ouvert(const boite::Contexte& ctx, bool ouvert) { ctx.memoriser<bool>(ID_TIROIR, ouvert); }
// Uses the steady clock, so the stored instant does not jump when the wall clock is set.
void memoriser_instant(const boite::Contexte& ctx, boite::Id id) { ctx.memoriser<Instant>(id, std::chrono::steady_clock::now()); }
std::optional<Instant> lire_instant(const boite::Contexte& ctx, boite::Id id) { return ctx.lire<Instant>(id); }
void oublier_instant(const boite::Contexte& ctx, boite::Id id) { ctx.oublier<Instant>(id); }
std::optional<boite::Texture> lire_texture_memorisee(const boite::Contexte& ctx, boite::Id id) {
  return ctx.lire<boite::Texture>(id);
}
void memoriser_texture(const boite::Contexte& ctx, boite::Id id, const boite::Texture& t) {
  ctx.memoriser<boite::Texture>(id, t);
}

void decrire_bouton_anime(const boite::Contexte& ctx, const boite::Reponse& r, bool actif, std::string_view libelle) {
  // A plain button, with no selected state (nullopt).
  ctx.decrire(r.id, r.rect, boite::Role::Bouton, libelle, actif, std::nullopt);
}
void decrire_bouton_icone(const boite::Contexte& ctx, const boite::Reponse& r, bool actif, bool choisi,
                          std::string_view libelle) {
  ctx.decrire(r.id, r.rect, boite::Role::Bouton, libelle, actif, choisi);
}
void decrire_pastille(const boite::Contexte& ctx, const boite::Reponse& r, bool choisie, std::string_view description) {
  // Pastilles, the "none" choice and options are always described as enabled, as radio buttons.
  ctx.decrire(r.id, r.rect, boite::Role::BoutonRadio, description, true, choisie);
}
void decrire_choix_aucun(const boite::Contexte& ctx, const boite::Reponse& r, bool choisi) {
  ctx.decrire(r.id, r.rect, boite::Role::BoutonRadio, textes().aucun, true, choisi);
}
void decrire_option(const boite::Contexte& ctx, const boite::Reponse& r, bool choisi, std::string_view texte) {
  ctx.decrire(r.id, r.rect, boite::Role::BoutonRadio, texte, true, choisi);
}

}  // namespace kestrani
