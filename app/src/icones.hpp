// The interface's vector icons: 52 shapes drawn from code on a 20-unit grid, at any size, in one
// or two colours, with a progress value (hover or press) that animates some of their parts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "boite/boite.hpp"

namespace kestrani {

// The icons, in their fixed order (the index is the declaration order).
enum class GenreIcone : std::uint8_t {
  Selection, Fleche, Ligne, Rectangle, Ellipse, Crayon, Surligneur, Texte, Masque, Numero,
  Ouvrir, Enregistrer, Annuler, Retablir, Copier, Exporter, Corbeille, Epaisseur, TailleDuTexte, Grain,
  Aplat, Mosaique, ChoixRectangle, ChoixEllipse, Lasso, MainLevee, EtapeRonde, EtapeCarree, Taille, Moins,
  Plus, Deposer, Coche, Alerte, Zone, Fenetre, Glisser, Fermer, Loupe, Cadre,
  CadreAucun, CadreFilet, CadreOmbre, CadreDechire, CadreRelief, CadrePassePartout, CoinsArrondis, FondBlanc,
  EnCreux, BordDechire, Tiroir, Reglages,
};
inline constexpr int NOMBRE_D_ICONES = 52;

// One icon: its kind and, for five kinds, a small payload. Icone::Copier names a plain icon;
// Icone::Epaisseur(2) or Icone::Taille(1, true) one with a payload.
struct Icone {
  GenreIcone genre = GenreIcone::Selection;
  // Epaisseur, TailleDuTexte, Grain, Taille: 0, 1 or 2 (above 2 draws as 2).
  // BordDechire: the torn side modulo 4 (0 top, 1 right, 2 bottom, 3 left).
  std::uint8_t valeur = 0;
  bool carree = false;  // Taille: a square rather than a disc

  constexpr bool operator==(const Icone&) const = default;

  static constexpr Icone Epaisseur(std::uint8_t niveau) { return {GenreIcone::Epaisseur, niveau}; }
  static constexpr Icone TailleDuTexte(std::uint8_t niveau) { return {GenreIcone::TailleDuTexte, niveau}; }
  static constexpr Icone Grain(std::uint8_t niveau) { return {GenreIcone::Grain, niveau}; }
  static constexpr Icone Taille(std::uint8_t niveau, bool carree) { return {GenreIcone::Taille, niveau, carree}; }
  static constexpr Icone BordDechire(std::uint8_t cote) { return {GenreIcone::BordDechire, cote}; }

  static const Icone Selection, Fleche, Ligne, Rectangle, Ellipse, Crayon, Surligneur, Texte, Masque, Numero,
      Ouvrir, Enregistrer, Annuler, Retablir, Copier, Exporter, Corbeille, Aplat, Mosaique, ChoixRectangle,
      ChoixEllipse, Lasso, MainLevee, EtapeRonde, EtapeCarree, Moins, Plus, Deposer, Coche, Alerte, Zone, Fenetre,
      Glisser, Fermer, Loupe, Cadre, CadreAucun, CadreFilet, CadreOmbre, CadreDechire, CadreRelief,
      CadrePassePartout, CoinsArrondis, FondBlanc, EnCreux, Tiroir, Reglages;
};

#define KESTRANI_ICONE(nom) inline constexpr Icone Icone::nom{GenreIcone::nom};
KESTRANI_ICONE(Selection) KESTRANI_ICONE(Fleche) KESTRANI_ICONE(Ligne) KESTRANI_ICONE(Rectangle)
KESTRANI_ICONE(Ellipse) KESTRANI_ICONE(Crayon) KESTRANI_ICONE(Surligneur) KESTRANI_ICONE(Texte)
KESTRANI_ICONE(Masque) KESTRANI_ICONE(Numero) KESTRANI_ICONE(Ouvrir) KESTRANI_ICONE(Enregistrer)
KESTRANI_ICONE(Annuler) KESTRANI_ICONE(Retablir) KESTRANI_ICONE(Copier) KESTRANI_ICONE(Exporter)
KESTRANI_ICONE(Corbeille) KESTRANI_ICONE(Aplat) KESTRANI_ICONE(Mosaique) KESTRANI_ICONE(ChoixRectangle)
KESTRANI_ICONE(ChoixEllipse) KESTRANI_ICONE(Lasso) KESTRANI_ICONE(MainLevee) KESTRANI_ICONE(EtapeRonde)
KESTRANI_ICONE(EtapeCarree) KESTRANI_ICONE(Moins) KESTRANI_ICONE(Plus) KESTRANI_ICONE(Deposer)
KESTRANI_ICONE(Coche) KESTRANI_ICONE(Alerte) KESTRANI_ICONE(Zone) KESTRANI_ICONE(Fenetre)
KESTRANI_ICONE(Glisser) KESTRANI_ICONE(Fermer) KESTRANI_ICONE(Loupe) KESTRANI_ICONE(Cadre)
KESTRANI_ICONE(CadreAucun) KESTRANI_ICONE(CadreFilet) KESTRANI_ICONE(CadreOmbre) KESTRANI_ICONE(CadreDechire)
KESTRANI_ICONE(CadreRelief) KESTRANI_ICONE(CadrePassePartout) KESTRANI_ICONE(CoinsArrondis)
KESTRANI_ICONE(FondBlanc) KESTRANI_ICONE(EnCreux) KESTRANI_ICONE(Tiroir) KESTRANI_ICONE(Reglages)
#undef KESTRANI_ICONE

// One painted shape of an icon, in pixels of the window (points of the toolkit).
struct FormeIcone {
  enum class Genre : std::uint8_t {
    Ligne,        // points[0]..points[1], width `largeur`, round ends (a capsule)
    Disque,       // centre points[0], radius `rayon`
    Cercle,       // centre points[0], radius `rayon`, stroke `largeur` centred on the circle
    Trait,        // an open or closed (`fermee`) path stroked with the painter's joins, flat ends
    RectPlein,    // points[0] top-left, points[1] bottom-right, corner radius `rayon`
    RectContour,  // the same, stroke `largeur` centred on the rectangle's edge
    Polygone,     // any simple polygon, filled
  };
  Genre genre = Genre::Ligne;
  std::vector<boite::Vec2> points;
  float largeur = 0;
  float rayon = 0;
  bool fermee = false;
  boite::Couleur couleur;
  bool operator==(const FormeIcone&) const = default;
};

// The shapes of an icon drawn into the square whose top-left corner is rect.min and whose side is
// rect's width (the height is not read). `teinte` is the main colour, `couleur_seconde` the fill
// of parts that hide what lies under them; t (clamped to 0..1) is the hover or press amount.
std::vector<FormeIcone> formes_icone(const boite::Rect& rect, Icone icone, boite::Couleur teinte,
                                     boite::Couleur couleur_seconde, float t);
void peindre_formes(const boite::Peintre& peintre, std::span<const FormeIcone> formes);
void dessiner_icone(const boite::Peintre& peintre, const boite::Rect& rect, Icone icone, boite::Couleur teinte,
                    boite::Couleur couleur_seconde, float t);

// Points of an arc at equal angle steps, both ends included: x = cx + r cos a, y = cy + r sin a.
std::vector<boite::Vec2> points_d_arc(boite::Vec2 centre, float rayon, float debut, float fin, int pas);

}  // namespace kestrani
