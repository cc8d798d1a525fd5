/*
 * Reads and writes the JSON forms of points, rectangles and strokes, and checks that a rectangle
 * can be drawn. Points go through the tuple reader and are written as two-element arrays.
 * Rectangles and strokes go through the record reader under a type name and are written as
 * objects. In each case the writer emits the keys or values in the same order as the reader's
 * `champ` list.
 */
#include "geometrie.hpp"

#include <cmath>

#include <fmt/format.h>

namespace coeur {

namespace {
// The shape description both point readers hand to `lire_n_uplet`, so float and whole-pixel points
// name the same expected form.
constexpr std::string_view PAIRE = "an array of length 2";
}  // namespace

StatutJson lire_json(EntreeJson& e, Point& p) {
  return lire_n_uplet(e, PAIRE, {champ("x", p.x), champ("y", p.y)});
}

StatutJson lire_json(EntreeJson& e, PointPx& p) {
  return lire_n_uplet(e, PAIRE, {champ("x", p.x), champ("y", p.y)});
}

StatutJson lire_json(EntreeJson& e, Rect& r) {
  return lire_enregistrement(e, "struct Rect",
                             {champ("x", r.x), champ("y", r.y), champ("largeur", r.largeur),
                              champ("hauteur", r.hauteur)});
}

StatutJson lire_json(EntreeJson& e, RectPx& r) {
  return lire_enregistrement(e, "struct RectPx",
                             {champ("x", r.x), champ("y", r.y), champ("largeur", r.largeur),
                              champ("hauteur", r.hauteur)});
}

StatutJson lire_json(EntreeJson& e, Trace& t) {
  return lire_enregistrement(e, "struct Trace",
                             {champ("couleur", t.couleur), champ("epaisseur", t.epaisseur)});
}

// The array holds x then y, the order of the fields in the Point reader.
void ecrire_json(EcrivainJson& w, const Point& p) {
  w.ouvrir_tableau();
  w.f32(p.x);
  w.f32(p.y);
  w.fermer_tableau();
}

void ecrire_json(EcrivainJson& w, const PointPx& p) {
  w.ouvrir_tableau();
  w.entier(p.x);
  w.entier(p.y);
  w.fermer_tableau();
}

// The keys and their order match the `champ` names `lire_json` uses for Rect.
void ecrire_json(EcrivainJson& w, const Rect& r) {
  w.ouvrir_objet();
  ecrire_champ_f32(w, "x", r.x);
  ecrire_champ_f32(w, "y", r.y);
  ecrire_champ_f32(w, "largeur", r.largeur);
  ecrire_champ_f32(w, "hauteur", r.hauteur);
  fermer_objet_json(w);
}

void ecrire_json(EcrivainJson& w, const RectPx& r) {
  w.ouvrir_objet();
  ecrire_champ_u32(w, "x", r.x);
  ecrire_champ_u32(w, "y", r.y);
  ecrire_champ_u32(w, "largeur", r.largeur);
  ecrire_champ_u32(w, "hauteur", r.hauteur);
  fermer_objet_json(w);
}

void ecrire_json(EcrivainJson& w, const Trace& t) {
  w.ouvrir_objet();
  ecrire_champ(w, "couleur", t.couleur);
  ecrire_champ_f32(w, "epaisseur", t.epaisseur);
  fermer_objet_json(w);
}

tl::expected<void, std::string> verifier_rect_positif(const Rect& r) {
  // An infinite width would pass `largeur > 0` on its own, so finiteness is checked separately; a
  // NaN fails both tests.
  const bool finis = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.largeur) &&
                     std::isfinite(r.hauteur);
  if (finis && r.largeur > 0 && r.hauteur > 0) return {};
  // The message gives the size first and then the position, each number printed with
  // `afficher_f32`.
  return tl::unexpected(fmt::format(
      "zone {} × {} en ({}, {}) : il lui faut une largeur et une hauteur positives",
      afficher_f32(r.largeur), afficher_f32(r.hauteur), afficher_f32(r.x), afficher_f32(r.y)));
}

}  // namespace coeur
