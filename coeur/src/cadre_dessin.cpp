#include "cadre_dessin.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chemin.hpp"
#include "couverture.hpp"
#include "motif.hpp"
#include "surface.hpp"

namespace coeur {

namespace {

constexpr std::string_view COMPOSANTE_SOUS_L_OPACITE =
    "la composition garde chaque composante sous l'opacité";

using Px = std::array<std::uint8_t, 4>;

Erreur trop_grande(std::uint32_t largeur, std::uint32_t hauteur) {
  return Erreur::image(fmt::format("image encadrée de {} × {} : trop grande", largeur, hauteur));
}

Px premultiplier(Couleur c) {
  return {static_cast<std::uint8_t>(diviser_par_255(c.r * std::uint32_t{c.a})),
          static_cast<std::uint8_t>(diviser_par_255(c.v * std::uint32_t{c.a})),
          static_cast<std::uint8_t>(diviser_par_255(c.b * std::uint32_t{c.a})), c.a};
}

Px premultiplier(const std::uint8_t* p) { return premultiplier(Couleur{p[0], p[1], p[2], p[3]}); }

Px a_l_echelle(const Px& p, std::uint32_t v) {
  return {static_cast<std::uint8_t>(diviser_par_255(p[0] * v)),
          static_cast<std::uint8_t>(diviser_par_255(p[1] * v)),
          static_cast<std::uint8_t>(diviser_par_255(p[2] * v)),
          static_cast<std::uint8_t>(diviser_par_255(p[3] * v))};
}

// The premultiplied colour at every coverage value.
std::array<Px, 256> echelles(const Px& p) {
  std::array<Px, 256> t;
  for (std::uint32_t v = 0; v < 256; ++v) t[v] = a_l_echelle(p, v);
  return t;
}

// Source-over of the premultiplied s on the premultiplied d.
inline void par_dessus(std::uint8_t* d, const Px& s) {
  const std::uint32_t reste = 255u - s[3];
  for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(s[c] + diviser_par_255(d[c] * reste));
}

inline void depremultiplier(const std::uint8_t* s, std::uint8_t* d, const std::uint8_t* table) {
  const std::uint32_t a = s[3];
  if (a == 255) {
    std::memcpy(d, s, 4);
    return;
  }
  if (s[0] > a || s[1] > a || s[2] > a) invariant_rompu(COMPOSANTE_SOUS_L_OPACITE);
  if (a == 0) {
    std::memset(d, 0, 4);
  } else {
    const std::uint8_t* ligne = table + a * 256;
    d[0] = ligne[s[0]];
    d[1] = ligne[s[1]];
    d[2] = ligne[s[2]];
    d[3] = static_cast<std::uint8_t>(a);
  }
}

// ---------------------------------------------------------------------------------------------
// Coverage of the frame's shape, by windows
//
// A torn outline may hold millions of points (a long side with a small `pas`). Handing such a
// polygon whole to the coverage tiler would make every tile walk every point. The destination
// is therefore split in halves, recursively, each half receiving only the part of the outline
// near it, until a window holds few points or few pixels; only then is its coverage made.

// Each tile of a window's coverage meets every point of its part of a filled outline, so those
// windows stay small; a stroke's pieces are sorted into tiles, and windows only bound how many
// pieces are held at once.
constexpr std::size_t POINTS_PAR_FENETRE = 512;
constexpr std::size_t POINTS_PAR_FENETRE_DE_TRAIT = 32768;
constexpr std::uint32_t COTE_DE_FENETRE = 256;

struct Fenetre {
  std::uint32_t x0, y0, x1, y1;

  std::uint32_t largeur() const { return x1 - x0; }
  std::uint32_t hauteur() const { return y1 - y0; }
  bool est_feuille(std::size_t points, std::size_t seuil) const {
    return points <= seuil ||
           (largeur() <= COTE_DE_FENETRE && hauteur() <= COTE_DE_FENETRE);
  }
  std::pair<Fenetre, Fenetre> moities() const {
    if (largeur() >= hauteur()) {
      const std::uint32_t m = x0 + largeur() / 2;
      return {{x0, y0, m, y1}, {m, y0, x1, y1}};
    }
    const std::uint32_t m = y0 + hauteur() / 2;
    return {{x0, y0, x1, m}, {x0, m, x1, y1}};
  }
  // The tiles of a window's own destination, moved to their place in the whole one.
  RecepteurDeTuile deplacer(const RecepteurDeTuile& recepteur) const {
    return [this, &recepteur](const TuileDeCouverture& t) {
      TuileDeCouverture u = t;
      u.x += x0;
      u.y += y0;
      recepteur(u);
    };
  }
};

Boite elargie(const Fenetre& f, double marge) {
  return {f.x0 - marge, f.y0 - marge, f.x1 + marge, f.y1 + marge};
}

// `polygone` is already clipped to the window with one pixel of margin: a pixel's coverage
// depends only on the outline within the pixel. A half needs one more cut, along the split.
void remplir_par_fenetres(const std::vector<PointD>& polygone, const Fenetre& f,
                          const RecepteurDeTuile& recepteur) {
  if (polygone.size() < 3) return;
  if (f.est_feuille(polygone.size(), POINTS_PAR_FENETRE)) {
    std::vector<PointD> place = polygone;
    for (PointD& p : place) {
      p.x -= f.x0;
      p.y -= f.y0;
    }
    parcourir_couverture_polygone(place, true, f.largeur(), f.hauteur(), f.deplacer(recepteur));
    return;
  }
  const auto [a, b] = f.moities();
  const bool en_y = a.y1 != f.y1;
  const double milieu = en_y ? a.y1 : a.x1;
  std::vector<PointD> moitie;
  couper_polygone(polygone, en_y ? Garder::y_au_plus : Garder::x_au_plus, milieu + 1, moitie);
  remplir_par_fenetres(moitie, a, recepteur);
  couper_polygone(polygone, en_y ? Garder::y_au_moins : Garder::x_au_moins, milieu - 1, moitie);
  remplir_par_fenetres(moitie, b, recepteur);
}

// A run of consecutive outline points, closed or not.
struct Parcours {
  std::vector<PointF> points;
  bool ferme = false;
};

// The parts of the runs whose segments pass within `boite` once moved by (dx, dy). A segment left
// out lies wholly beyond the box's margin, so the joins at its ends do not reach the box either:
// cutting the runs there changes nothing inside it (the caps are butt: they add nothing).
std::vector<Parcours> garder_pres_de(const std::vector<Parcours>& parcours, const Boite& boite,
                                     double dx, double dy) {
  std::vector<Parcours> gardes;
  for (const Parcours& p : parcours) {
    const std::size_t n = p.points.size();
    if (n < 2) continue;
    const std::size_t segments = p.ferme ? n : n - 1;
    auto pres = [&](std::size_t k) {
      const PointF a = p.points[k], b = p.points[(k + 1) % n];
      const double ax = a.x + dx, ay = a.y + dy, bx = b.x + dx, by = b.y + dy;
      return std::max(ax, bx) >= boite.x0 && std::min(ax, bx) <= boite.x1 &&
             std::max(ay, by) >= boite.y0 && std::min(ay, by) <= boite.y1;
    };
    std::size_t depart = 0;
    if (p.ferme) {
      std::size_t k = 0;
      while (k < segments && pres(k)) ++k;
      if (k == segments) {
        gardes.push_back(p);
        continue;
      }
      depart = k + 1;  // just after a segment left out
    }
    Parcours courant;
    for (std::size_t j = 0; j < segments; ++j) {
      const std::size_t k = (depart + j) % segments;
      if (pres(k)) {
        if (courant.points.empty()) courant.points.push_back(p.points[k]);
        courant.points.push_back(p.points[(k + 1) % n]);
      } else if (!courant.points.empty()) {
        gardes.push_back(std::move(courant));
        courant = {};
      }
    }
    if (!courant.points.empty()) gardes.push_back(std::move(courant));
  }
  return gardes;
}

void tracer_par_fenetres(const std::vector<Parcours>& parcours, const Trait& trait, double dx,
                         double dy, double portee, const Fenetre& f,
                         const RecepteurDeTuile& recepteur) {
  std::size_t points = 0;
  for (const Parcours& p : parcours) points += p.points.size();
  if (points == 0) return;
  if (f.est_feuille(points, POINTS_PAR_FENETRE_DE_TRAIT)) {
    Chemin chemin;
    for (const Parcours& p : parcours) {
      chemin.deplacer(p.points[0].x, p.points[0].y);
      for (std::size_t k = 1; k < p.points.size(); ++k) chemin.ligne(p.points[k].x, p.points[k].y);
      if (p.ferme) chemin.fermer();
    }
    const Forme forme = Forme::contour(chemin, trait).deplacee(dx - f.x0, dy - f.y0);
    parcourir_couverture(forme, f.largeur(), f.hauteur(), f.deplacer(recepteur));
    return;
  }
  const auto [a, b] = f.moities();
  tracer_par_fenetres(garder_pres_de(parcours, elargie(a, portee), dx, dy), trait, dx, dy, portee,
                      a, recepteur);
  tracer_par_fenetres(garder_pres_de(parcours, elargie(b, portee), dx, dy), trait, dx, dy, portee,
                      b, recepteur);
}

// The outline of the framed shape on the canvas.
struct Contour {
  // Straight and rounded edges: the path, with its curves.
  Chemin chemin;
  // Torn edges: the closed polygon.
  std::vector<PointF> sommets;
  bool dechire = false;
  bool rectangle = false;  // the outline is the image rectangle itself
};

// The shape's coverage over a largeur × hauteur destination, moved by (dx, dy): the filled
// outline, or the fill of its stroke when a trait is given.
void parcourir_contour(const Contour& contour, const std::optional<Trait>& trait, double dx,
                       double dy, std::uint32_t largeur, std::uint32_t hauteur,
                       const RecepteurDeTuile& recepteur) {
  if (!contour.dechire) {
    const Forme forme =
        trait ? Forme::contour(contour.chemin, *trait) : Forme::remplissage(contour.chemin);
    parcourir_couverture(forme.deplacee(dx, dy), largeur, hauteur, recepteur);
    return;
  }
  const Fenetre tout{0, 0, largeur, hauteur};
  if (trait) {
    const double rayon = trait->largeur / 2.0;
    const double portee =
        (trait->jointure == Jointure::angle ? rayon * std::max(1.0f, trait->limite_d_angle) : rayon) + 2;
    tracer_par_fenetres({Parcours{contour.sommets, true}}, *trait, dx, dy, portee, tout, recepteur);
    return;
  }
  std::vector<PointD> polygone;
  polygone.reserve(contour.sommets.size());
  for (const PointF& p : contour.sommets) polygone.push_back({p.x + dx, p.y + dy});
  std::vector<PointD> decoupe, travail;
  decouper_polygone(polygone, elargie(tout, 1), decoupe, travail);
  remplir_par_fenetres(decoupe, tout, recepteur);
}

// Copies the tiles' coverage into an empty mask (each pixel comes once).
RecepteurDeTuile copier_dans(std::uint8_t* masque, std::uint32_t largeur) {
  return [masque, largeur](const TuileDeCouverture& t) {
    for (std::uint32_t y = 0; y < t.hauteur; ++y) {
      std::memcpy(masque + (static_cast<std::size_t>(t.y) + y) * largeur + t.x, t.valeurs + y * t.pas,
                  t.largeur);
    }
  };
}

// Adds tile coverage c to a mask: m becomes c + m × (255 − c) ÷ 255.
RecepteurDeTuile accumuler_dans(std::uint8_t* masque, std::uint32_t largeur) {
  return [masque, largeur](const TuileDeCouverture& t) {
    for (std::uint32_t y = 0; y < t.hauteur; ++y) {
      const std::uint8_t* c = t.valeurs + y * t.pas;
      std::uint8_t* m = masque + (static_cast<std::size_t>(t.y) + y) * largeur + t.x;
      for (std::uint32_t x = 0; x < t.largeur; ++x) {
        const std::uint32_t v = c[x];
        if (v != 0) m[x] = static_cast<std::uint8_t>(v + diviser_par_255(m[x] * (255 - v)));
      }
    }
  };
}

struct Rectangle {
  float gauche, haut, droite, bas;
};

Contour contour_du_bord(const Bord& bord, const Rectangle& r, std::uint32_t largeur,
                        std::uint32_t hauteur, float& rayon_des_coins) {
  Contour c;
  rayon_des_coins = 0;
  const float L = r.gauche, T = r.haut, R = r.droite, B = r.bas;
  if (const auto* dechire = std::get_if<Bord::Dechire>(&bord.variante)) {
    c.dechire = true;
    const float d = static_cast<float>(std::min(dechire->profondeur, std::min(largeur, hauteur) / 3));
    const float pas = static_cast<float>(dechire->pas);
    const float l = static_cast<float>(largeur), h = static_cast<float>(hauteur);
    auto cote = [&](Cote cote, float longueur, auto placer) {
      for (const PointDeDechirure& p :
           profil_dechire(dechire->cotes, d, dechire->graine, pas, cote, longueur)) {
        c.sommets.push_back(placer(p));
      }
    };
    cote(Cote::haut, l, [&](const PointDeDechirure& p) { return PointF{L + p.a, T + p.t}; });
    cote(Cote::droite, h, [&](const PointDeDechirure& p) { return PointF{R - p.t, T + p.a}; });
    cote(Cote::bas, l, [&](const PointDeDechirure& p) { return PointF{R - p.a, B - p.t}; });
    cote(Cote::gauche, h, [&](const PointDeDechirure& p) { return PointF{L + p.t, B - p.a}; });
    return c;
  }
  std::uint32_t rayon = 0;
  if (const auto* arrondi = std::get_if<Bord::Arrondi>(&bord.variante)) {
    rayon = std::min({arrondi->rayon, largeur / 2, hauteur / 2});
  }
  if (rayon == 0) {
    c.rectangle = true;
    c.chemin.deplacer(L, T);
    c.chemin.ligne(R, T);
    c.chemin.ligne(R, B);
    c.chemin.ligne(L, B);
    c.chemin.fermer();
    return c;
  }
  rayon_des_coins = static_cast<float>(rayon);
  c.chemin = chemin_rectangle_arrondi(L, T, R, B, rayon_des_coins);
  return c;
}

// The pixels a shadow adds over the background, by the shadow's blurred coverage: the shadow is
// the first thing drawn, so every pixel under it is the background and the outcome depends on
// the coverage alone. The coverage is left in the scratch memory.
struct OmbrePosee {
  const std::uint8_t* masque;
  std::array<Px, 256> sur_le_fond;
};

OmbrePosee flouter_ombre(const Ombre& ombre, const Contour& contour,
                         const std::optional<Trait>& trait_bordure, const Px& fond,
                         std::uint32_t largeur, std::uint32_t hauteur, TamponsDuCadre& tampons) {
  const std::size_t n = static_cast<std::size_t>(largeur) * hauteur;
  std::uint8_t* masque = tampons.masque.au_moins(n);
  std::memset(masque, 0, n);  // the tiles below hold only the pixels the outline touches
  const double dx = ombre.decalage.x, dy = ombre.decalage.y;
  parcourir_contour(contour, std::nullopt, dx, dy, largeur, hauteur, copier_dans(masque, largeur));
  if (trait_bordure) {
    parcourir_contour(contour, trait_bordure, dx, dy, largeur, hauteur,
                      accumuler_dans(masque, largeur));
  }

  const RayonsDeFlou rayons = rayons_de_flou(ombre.flou);
  if (ombre.flou > 0) {
    // Each pass writes every byte of the second buffer before reading it.
    std::uint8_t* travail = tampons.travail.au_moins(n);
    for (std::uint32_t r : {rayons.r1, rayons.r2, rayons.r3}) {
      if (r > 0) flou_de_boite(masque, travail, largeur, hauteur, r);
    }
  }

  OmbrePosee posee{masque, {}};
  const std::array<Px, 256> couleur = echelles(premultiplier(ombre.couleur));
  for (std::uint32_t v = 0; v < 256; ++v) {
    posee.sur_le_fond[v] = fond;
    par_dessus(posee.sur_le_fond[v].data(), couleur[v]);
  }
  return posee;
}

// A canvas-sized buffer written once, in blocks held in cache: a vector of that size would first
// be filled with zeros only to be overwritten.
template <class Pixel>
std::vector<std::uint8_t> toile_ecrite_une_fois(std::size_t pixels, Pixel pixel) {
  std::vector<std::uint8_t> toile;
  toile.reserve(4 * pixels);
  preparer_memoire(toile.data(), 4 * pixels);
  constexpr std::size_t BLOC = 4096;  // pixels
  alignas(16) std::uint8_t bloc[4 * BLOC];
  for (std::size_t debut = 0; debut < pixels; debut += BLOC) {
    const std::size_t fin = std::min(pixels, debut + BLOC);
    for (std::size_t i = debut; i < fin; ++i) pixel(i, bloc + 4 * (i - debut));
    toile.insert(toile.end(), bloc, bloc + 4 * (fin - debut));
  }
  return toile;
}

void dessiner_bordure(const Bordure& bordure, const Contour& contour, const Trait& trait,
                      const Rectangle& r, float rayon_des_coins, std::uint32_t largeur,
                      std::uint32_t hauteur, std::uint8_t* sous_couche) {
  const std::array<Px, 256> plate = echelles(premultiplier(bordure.couleur));
  const std::optional<Relief> relief = bordure.relief;
  parcourir_contour(contour, trait, 0, 0, largeur, hauteur, [&](const TuileDeCouverture& t) {
    for (std::uint32_t y = 0; y < t.hauteur; ++y) {
      const std::uint32_t ligne = t.y + y;
      const std::uint8_t* c = t.valeurs + y * t.pas;
      std::uint8_t* d = sous_couche + 4 * (static_cast<std::size_t>(ligne) * largeur + t.x);
      for (std::uint32_t x = 0; x < t.largeur; ++x, d += 4) {
        const std::uint32_t v = c[x];
        if (v == 0) continue;
        if (!relief) {
          par_dessus(d, plate[v]);
          continue;
        }
        const float px = static_cast<float>(t.x + x) + 0.5f;
        const float py = static_cast<float>(ligne) + 0.5f;
        float lumiere = eclairage_du_relief(px, py, r.gauche, r.haut, r.droite, r.bas,
                                            rayon_des_coins);
        if (*relief == Relief::creux) lumiere = -lumiere;
        par_dessus(d, a_l_echelle(premultiplier(couleur_en_relief(bordure.couleur, lumiere)), v));
      }
    }
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------

float eclairage_du_relief(float px, float py, float gauche, float haut, float droite, float bas,
                          float rayon) {
  auto borner = [](float v, float bas_, float haut_) { return v < bas_ ? bas_ : (v > haut_ ? haut_ : v); };
  const float dx = px - borner(px, gauche + rayon, droite - rayon);
  const float dy = py - borner(py, haut + rayon, bas - rayon);
  constexpr float DIAGONALE = 0.70710677f;
  if (rayon > 0) {
    const float carre = dx * dx + dy * dy;
    if (!(carre > 0)) return 0;
    const float n = std::sqrt(carre);
    return -(dx / n + dy / n) * DIAGONALE;
  }
  auto signe = [](float v) { return v >= 0 ? 1.0f : -1.0f; };
  if (std::fabs(dx) >= std::fabs(dy)) return -signe(dx) * DIAGONALE;
  return -signe(dy) * DIAGONALE;
}

Couleur couleur_en_relief(Couleur couleur, float t) {
  auto teinter = [t](std::uint8_t octet) {
    const float c = octet;
    const float v = t >= 0 ? t * ((255.0f - c) * 0.6f) + c : (t * 0.55f + 1.0f) * c;
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
  };
  return {teinter(couleur.r), teinter(couleur.v), teinter(couleur.b), couleur.a};
}

RayonsDeFlou rayons_de_flou(std::uint32_t flou) {
  const std::uint32_t q = flou / 3, reste = flou % 3;
  return {q + (reste != 0 ? 1u : 0u), q + (reste == 2 ? 1u : 0u), q};
}

namespace {

// (S + r) ÷ (2r + 1) for every sum S of 2r + 1 bytes. Below a radius of 2,000 it is worked out as
// ((S + r) + 0.5) × (1 ÷ (2r + 1)) in 32-bit floats, truncated: the quotient's fraction then
// stays at least 0.5 ÷ (2r + 1) away from a whole number, far beyond the product's rounding
// (checked for every sum of every such radius), and the loops below vectorise.
struct DivisionFlottante {
  std::uint32_t r;
  float inverse;

  explicit DivisionFlottante(std::uint32_t rayon)
      : r(rayon), inverse(1.0f / static_cast<float>(2 * rayon + 1)) {}
  template <class Somme>
  std::uint8_t operator()(Somme s) const {
    const auto n = static_cast<std::int32_t>(s + r);
    return static_cast<std::uint8_t>(
        static_cast<std::int32_t>((static_cast<float>(n) + 0.5f) * inverse));
  }
};

struct DivisionEntiere {
  std::uint32_t r;
  std::uint64_t diviseur;

  explicit DivisionEntiere(std::uint32_t rayon) : r(rayon), diviseur(2 * std::uint64_t{rayon} + 1) {}
  template <class Somme>
  std::uint8_t operator()(Somme s) const {
    return static_cast<std::uint8_t>((std::uint64_t{s} + r) / diviseur);
  }
};

#if defined(__SSE2__)
// Sixteen values at a time with SSE2 (part of every x86-64): at -O2 the compiler leaves these
// loops scalar.
constexpr std::uint64_t VOIES = 16;

// DivisionFlottante's arithmetic on four sums, lane by lane.
inline __m128i diviser_quatre(__m128i sommes, __m128i r, __m128 demi, __m128 inverse) {
  const __m128 n = _mm_cvtepi32_ps(_mm_add_epi32(sommes, r));
  return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(n, demi), inverse));
}

// The quotients of sixteen sums as sixteen bytes.
struct DivisionEnVoies {
  __m128i r;
  __m128 demi, inverse;

  explicit DivisionEnVoies(const DivisionFlottante& d)
      : r(_mm_set1_epi32(static_cast<std::int32_t>(d.r))), demi(_mm_set1_ps(0.5f)),
        inverse(_mm_set1_ps(d.inverse)) {}

  void operator()(const __m128i (&s)[4], std::uint8_t* sortie) const {
    const __m128i a = _mm_packs_epi32(diviser_quatre(s[0], r, demi, inverse),
                                      diviser_quatre(s[1], r, demi, inverse));
    const __m128i b = _mm_packs_epi32(diviser_quatre(s[2], r, demi, inverse),
                                      diviser_quatre(s[3], r, demi, inverse));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sortie), _mm_packus_epi16(a, b));
  }
};

inline void charger_quatre(const std::uint32_t* p, __m128i (&v)[4]) {
  for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * k));
}

// Sixteen bytes widened to sixteen 32-bit values.
inline void elargir(const std::uint8_t* p, __m128i (&v)[4]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i octets = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i bas = _mm_unpacklo_epi8(octets, zero), haut = _mm_unpackhi_epi8(octets, zero);
  v[0] = _mm_unpacklo_epi16(bas, zero);
  v[1] = _mm_unpackhi_epi16(bas, zero);
  v[2] = _mm_unpacklo_epi16(haut, zero);
  v[3] = _mm_unpackhi_epi16(haut, zero);
}
#endif

template <class Somme, class Division>
constexpr bool EN_VOIES =
    std::is_same_v<Somme, std::uint32_t> && std::is_same_v<Division, DivisionFlottante>;

// Rows: with the running sums as differences of a prefix sum padded r wide on each side,
// S(x) = Q[x + 2r + 1] − Q[x].
template <class Somme, class Division>
void flou_des_lignes(const std::uint8_t* masque, std::uint8_t* travail, std::uint64_t l,
                     std::uint64_t h, const Division& diviser) {
  const std::uint64_t r = diviser.r;
  std::vector<Somme> q(l + 2 * r + 1);
  Somme* prefixe = q.data();
  const Somme* fin = prefixe + 2 * r + 1;
  for (std::uint64_t y = 0; y < h; ++y) {
    const std::uint8_t* entree = masque + y * l;
    std::uint8_t* sortie = travail + y * l;
    Somme somme = 0;
    for (std::uint64_t x = 0; x < l; ++x) {
      somme += entree[x];
      prefixe[r + 1 + x] = somme;
    }
    for (std::uint64_t k = r + 1 + l; k < q.size(); ++k) prefixe[k] = somme;
    std::uint64_t x = 0;
#if defined(__SSE2__)
    if constexpr (EN_VOIES<Somme, Division>) {
      const DivisionEnVoies en_voies(diviser);
      for (; x + VOIES <= l; x += VOIES) {
        __m128i a[4], b[4];
        charger_quatre(fin + x, a);
        charger_quatre(prefixe + x, b);
        for (int k = 0; k < 4; ++k) a[k] = _mm_sub_epi32(a[k], b[k]);
        en_voies(a, sortie + x);
      }
    }
#endif
    for (; x < l; ++x) sortie[x] = diviser(static_cast<Somme>(fin[x] - prefixe[x]));
  }
}

// Columns, swept row by row with one running sum per column; a missing row adds nothing.
template <class Somme, class Division>
void flou_des_colonnes(std::uint8_t* masque, const std::uint8_t* travail, std::uint64_t l,
                       std::uint64_t h, const Division& diviser) {
  const std::uint64_t r = diviser.r;
  std::vector<Somme> sommes(l, 0);
  const std::vector<std::uint8_t> zeros(l, 0);
  for (std::uint64_t k = 0; k < std::min(r, h - 1) + 1; ++k) {
    for (std::uint64_t x = 0; x < l; ++x) sommes[x] += travail[k * l + x];
  }
  Somme* s = sommes.data();
  for (std::uint64_t y = 0; y < h; ++y) {
    std::uint8_t* sortie = masque + y * l;
    const std::uint8_t* entre = y + r + 1 < h ? travail + (y + r + 1) * l : zeros.data();
    const std::uint8_t* sort = y >= r ? travail + (y - r) * l : zeros.data();
    std::uint64_t x = 0;
#if defined(__SSE2__)
    if constexpr (EN_VOIES<Somme, Division>) {
      const DivisionEnVoies en_voies(diviser);
      for (; x + VOIES <= l; x += VOIES) {
        __m128i v[4], plus[4], moins[4];
        charger_quatre(s + x, v);
        en_voies(v, sortie + x);
        elargir(entre + x, plus);
        elargir(sort + x, moins);
        for (int k = 0; k < 4; ++k) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(s + x + 4 * k),
                           _mm_sub_epi32(_mm_add_epi32(v[k], plus[k]), moins[k]));
        }
      }
    }
#endif
    for (; x < l; ++x) {
      const Somme v = s[x];
      sortie[x] = diviser(v);
      s[x] = v + entre[x] - sort[x];
    }
  }
}

}  // namespace

void flou_de_boite(std::uint8_t* masque, std::uint8_t* travail, std::uint32_t largeur,
                   std::uint32_t hauteur, std::uint32_t r) {
  if (r == 0 || largeur == 0 || hauteur == 0) return;
  auto passe = [&](auto zero, const auto& diviser) {
    using Somme = decltype(zero);
    flou_des_lignes<Somme>(masque, travail, largeur, hauteur, diviser);
    flou_des_colonnes<Somme>(masque, travail, largeur, hauteur, diviser);
  };
  // 32-bit sums hold a whole row or column of bytes below 2^24 of them.
  const bool sommes_courtes = largeur < (1u << 24) && hauteur < (1u << 24);
  if (r < 2000 && sommes_courtes) {
    passe(std::uint32_t{0}, DivisionFlottante(r));
  } else if (sommes_courtes) {
    passe(std::uint32_t{0}, DivisionEntiere(r));
  } else {
    passe(std::uint64_t{0}, DivisionEntiere(r));
  }
}

std::vector<PointDeDechirure> profil_dechire(const std::vector<Cote>& cotes, float profondeur,
                                             std::uint32_t graine, float pas, Cote cote,
                                             float longueur) {
  const bool dechire = std::find(cotes.begin(), cotes.end(), cote) != cotes.end();
  if (!dechire || !(profondeur > 0) || !(pas > 0) || !std::isfinite(pas) ||
      !std::isfinite(longueur)) {
    return {{0, 0}, {longueur, 0}};
  }
  const std::uint64_t melange = melange_de_graine(graine);
  const std::uint64_t cle_du_cote = static_cast<std::uint64_t>(cote) << 40;
  auto tirage = [&](std::uint64_t cle) {
    return static_cast<float>(melanger_64(melange ^ cle) >> 40) * 0x1p-24f;
  };

  // The position advances in 32-bit floats, as the outline is laid out. Far along a very long
  // side a step no longer changes such a float; from there on it advances in 64-bit floats, so
  // the walk always reaches the side's end.
  std::vector<PointDeDechirure> points;
  float p = 0;
  double p_large = 0;
  bool en_flottant = true;
  for (std::uint64_t i = 0;; ++i) {
    const float u = tirage(i | cle_du_cote);
    const float t = i % 2 == 0 ? profondeur * (u * 0.30f + 0.05f) : profondeur * (u * 0.45f + 0.55f);
    const float a = en_flottant ? std::min(p, longueur)
                                : static_cast<float>(std::min(p_large, double{longueur}));
    points.push_back({a, t});
    if (en_flottant ? p >= longueur : p_large >= longueur) break;
    const float pas_ici = (tirage(i | (std::uint64_t{1} << 32) | cle_du_cote) + 0.5f) * pas;
    if (en_flottant) {
      const float suivante = p + pas_ici;
      if (suivante > p) {
        p = suivante;
        continue;
      }
      en_flottant = false;
      p_large = p;
    }
    p_large += pas_ici;
  }
  return points;
}

Resultat<CadrePrepare> preparer_cadre(const Cadre& cadre, std::uint32_t largeur,
                                      std::uint32_t hauteur, TamponsDuCadre* tampons) {
  if (auto verdict = valider_cadre(cadre, largeur, hauteur); !verdict) {
    return Echec(Erreur::document_invalide(fmt::format("cadre : {}", verdict.error())));
  }
  if (largeur == 0 || hauteur == 0) invariant_rompu("une image a des pixels");
  const DispositionDuCadre disposition = disposition_du_cadre(cadre, largeur, hauteur);
  const std::uint32_t l = disposition.largeur, h = disposition.hauteur;
  const Rectangle image{static_cast<float>(disposition.x), static_cast<float>(disposition.y),
                        static_cast<float>(std::uint64_t{disposition.x} + largeur),
                        static_cast<float>(std::uint64_t{disposition.y} + hauteur)};

  CadrePrepare prepare;
  prepare.largeur = l;
  prepare.hauteur = h;
  prepare.x = disposition.x;
  prepare.y = disposition.y;
  prepare.largeur_image = largeur;
  prepare.hauteur_image = hauteur;
  try {
    float rayon_des_coins = 0;
    const Contour contour = contour_du_bord(cadre.bord, image, largeur, hauteur, rayon_des_coins);
    if (contour.dechire ? contour.sommets.empty() : !contour.chemin.est_fini()) {
      return Echec(trop_grande(l, h));
    }
    std::optional<Trait> trait_bordure;
    if (cadre.bordure) {
      trait_bordure = Trait{2.0f * static_cast<float>(cadre.bordure->epaisseur), 4, Bout::plat,
                            contour.dechire ? Jointure::ronde : Jointure::angle};
    }

    const std::size_t pixels = static_cast<std::size_t>(l) * h;
    const Px fond = cadre.fond ? premultiplier(*cadre.fond) : Px{0, 0, 0, 0};
    TamponsDuCadre tampons_locaux;
    if (cadre.ombre) {
      const OmbrePosee ombre = flouter_ombre(*cadre.ombre, contour, trait_bordure, fond, l, h,
                                             tampons ? *tampons : tampons_locaux);
      prepare.sous_couche = toile_ecrite_une_fois(pixels, [&](std::size_t i, std::uint8_t* d) {
        const std::uint8_t v = ombre.masque[i];
        std::memcpy(d, v != 0 ? ombre.sur_le_fond[v].data() : fond.data(), 4);
      });
    } else {
      prepare.sous_couche = toile_ecrite_une_fois(
          pixels, [&](std::size_t, std::uint8_t* d) { std::memcpy(d, fond.data(), 4); });
    }
    std::uint8_t* sous_couche = prepare.sous_couche.data();
    if (trait_bordure) {
      dessiner_bordure(*cadre.bordure, contour, *trait_bordure, image, rayon_des_coins, l, h,
                       sous_couche);
    }

    const std::size_t pixels_image = static_cast<std::size_t>(largeur) * hauteur;
    if (contour.rectangle) {
      // The image rectangle covers every image pixel whole.
      prepare.couverture.assign(pixels_image, 255);
    } else {
      prepare.couverture.assign(pixels_image, 0);
      parcourir_contour(contour, std::nullopt, -static_cast<double>(disposition.x),
                        -static_cast<double>(disposition.y), largeur, hauteur,
                        copier_dans(prepare.couverture.data(), largeur));
    }

    const std::uint8_t* table = table_de_depremultiplication();
    prepare.sous_couche_droite = toile_ecrite_une_fois(pixels, [&](std::size_t i, std::uint8_t* d) {
      depremultiplier(sous_couche + 4 * i, d, table);
    });
  } catch (const std::bad_alloc&) {
    return Echec(trop_grande(l, h));
  } catch (const std::length_error&) {
    return Echec(trop_grande(l, h));
  }
  return prepare;
}

void poser_zone(const CadrePrepare& cadre, const std::uint8_t* pixels, const ZonePixels& zone,
                std::uint8_t* toile, std::uint32_t toile_x, std::uint32_t toile_y, std::size_t pas) {
  if (zone.x0 > zone.x1 || zone.y0 > zone.y1 || zone.x1 > cadre.largeur_image ||
      zone.y1 > cadre.hauteur_image || toile_x > cadre.x + zone.x0 || toile_y > cadre.y + zone.y0) {
    invariant_rompu("les pixels posés dans un cadre sont ceux de son image");
  }
  const std::uint8_t* table = table_de_depremultiplication();
  const std::size_t l = cadre.largeur, largeur_image = cadre.largeur_image;
  const std::size_t largeur = zone.largeur();
  for (std::uint32_t ligne = zone.y0; ligne < zone.y1; ++ligne) {
    const std::size_t debut_image = static_cast<std::size_t>(ligne) * largeur_image + zone.x0;
    const std::uint8_t* couverture = cadre.couverture.data() + debut_image;
    const std::uint8_t* source = pixels + 4 * static_cast<std::size_t>(ligne - zone.y0) * largeur;
    const std::size_t x = std::size_t{cadre.x} + zone.x0, y = std::size_t{cadre.y} + ligne;
    std::uint8_t* sortie = toile + (y - toile_y) * pas + 4 * (x - toile_x);
    const std::uint8_t* dessous = cadre.sous_couche.data() + 4 * (y * l + x);
    for (std::size_t c = 0; c < largeur; ++c) {
      const std::uint32_t v = couverture[c];
      const std::uint8_t* s = source + 4 * c;
      std::uint8_t* d = sortie + 4 * c;
      if (v == 0) continue;
      if (v == 255 && s[3] == 255) {
        std::memcpy(d, s, 4);
        continue;
      }
      const Px premultiplie = premultiplier(s);
      Px melange;
      std::memcpy(melange.data(), dessous + 4 * c, 4);
      par_dessus(melange.data(), a_l_echelle(premultiplie, v));
      if (melange == premultiplie) {
        std::memcpy(d, s, 4);
      } else {
        depremultiplier(melange.data(), d, table);
      }
    }
  }
}

Resultat<ImageRvba> poser_cadre(const CadrePrepare& cadre, const ImageRvba& image) {
  if (image.largeur != cadre.largeur_image || image.hauteur != cadre.hauteur_image) {
    return Echec(Erreur::image(
        fmt::format("cadre préparé pour une image de {} × {}, posé sur une image de {} × {}",
                    cadre.largeur_image, cadre.hauteur_image, image.largeur, image.hauteur)));
  }
  std::vector<std::uint8_t> resultat;
  try {
    resultat.reserve(cadre.sous_couche_droite.size());
    preparer_memoire(resultat.data(), resultat.capacity());
    resultat.assign(cadre.sous_couche_droite.begin(), cadre.sous_couche_droite.end());
  } catch (const std::bad_alloc&) {
    return Echec(trop_grande(cadre.largeur, cadre.hauteur));
  }
  poser_zone(cadre, image.pixels.data(), {0, 0, image.largeur, image.hauteur}, resultat.data(), 0, 0,
             4 * std::size_t{cadre.largeur});
  return nouvelle_image(cadre.largeur, cadre.hauteur, std::move(resultat));
}

std::uint8_t* TamponDOctets::au_moins(std::size_t n) {
  if (taille < n) {
    octets.reset();
    taille = 0;
    octets.reset(new std::uint8_t[n]);  // left uninitialised: every user writes before reading
    taille = n;
    preparer_memoire(octets.get(), n);
  }
  return octets.get();
}

CacheDuCadre::CacheDuCadre(CacheDuCadre&& autre) noexcept {
  const std::lock_guard verrou_autre(autre.verrou);
  entree = std::move(autre.entree);
  autre.entree.reset();
}

CacheDuCadre& CacheDuCadre::operator=(CacheDuCadre&& autre) noexcept {
  if (this != &autre) {
    const std::scoped_lock verrous(verrou, autre.verrou);
    entree = std::move(autre.entree);
    autre.entree.reset();
  }
  return *this;
}

Resultat<std::shared_ptr<const CadrePrepare>> cadre_prepare_en_cache(CacheDuCadre& cache,
                                                                     const Cadre& cadre,
                                                                     std::uint32_t largeur,
                                                                     std::uint32_t hauteur,
                                                                     TamponsDuCadre* tampons) {
  const std::lock_guard verrou(cache.verrou);
  if (cache.entree && cache.entree->cadre == cadre &&
      cache.entree->prepare->largeur_image == largeur &&
      cache.entree->prepare->hauteur_image == hauteur) {
    return cache.entree->prepare;
  }
  Resultat<CadrePrepare> prepare = preparer_cadre(cadre, largeur, hauteur, tampons);
  if (!prepare) return Echec(std::move(prepare.error()));
  std::shared_ptr<const CadrePrepare> partage =
      std::make_shared<const CadrePrepare>(std::move(*prepare));
  cache.entree = CacheDuCadre::Entree{cadre, partage};
  return partage;
}

}  // namespace coeur
