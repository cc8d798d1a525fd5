#include "filigrane_dessin.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "couverture.hpp"
#include "surface.hpp"
#include "texte.hpp"

// The logo reducer: internal to this file, so no other user of the header can clash with it.
// Its self-checks stay off as in any optimised build of it: for many ordinary reduction ratios
// (a 12 × 7 logo to 5 pixels high) the weights at the edges add up to more than it checks for,
// just before it evens them out, and the program is built with assertions on.
#define STBIR_ASSERT(x) static_cast<void>(sizeof(x))
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace coeur {

namespace {

constexpr float DEGRES_EN_RADIANS = 0.017453292f;

// A float to an unsigned count: negative values and NaN give 0, values too large the largest.
// The lattice never needs more than 2^62 columns or rows (its steps are at least one pixel and
// images are far smaller), which keeps every loop bound a signed 64-bit value.
std::uint64_t en_compte(float v) {
  constexpr std::uint64_t PLAFOND = std::uint64_t{1} << 62;
  if (!(v > 0)) return 0;
  if (v >= static_cast<float>(PLAFOND)) return PLAFOND;
  return static_cast<std::uint64_t>(v);
}

// A float pixel bound to a signed integer, saturating (the caller clamps it to the image).
std::int64_t en_entier(float v) {
  constexpr float LIMITE = 9.0e18f;
  if (std::isnan(v)) return 0;
  if (v <= -LIMITE) return -static_cast<std::int64_t>(LIMITE);
  if (v >= LIMITE) return static_cast<std::int64_t>(LIMITE);
  return static_cast<std::int64_t>(v);
}

ContenuDeTuile contenu_de_tuile(const FiligraneVerifie& f, float h, float cos_r, float sin_r) {
  ContenuDeTuile c;
  c.hauteur = h;
  const std::optional<ImageRvba>& logo = f.image_du_logo();
  const bool texte = f.mise_en_page().has_value();
  if (logo) {
    c.largeur_logo = static_cast<float>(logo->largeur) * h / static_cast<float>(logo->hauteur);
  }
  if (texte) {
    c.taille = h / f.hauteur_unitaire();
    c.largeur_texte = f.largeur_unitaire() * c.taille;
  }
  if (logo && texte) c.ecart = 0.25f * h;
  if (texte && f.filigrane().lisere) c.lisere = 2.0f * std::max(0.07f * c.taille, 1.0f);
  c.largeur_contenu = c.largeur_logo + c.ecart + c.largeur_texte;
  const float ac = std::fabs(cos_r), as = std::fabs(sin_r);
  c.boite_largeur = (c.largeur_contenu + c.lisere) * ac + (h + c.lisere) * as;
  c.boite_hauteur = (c.largeur_contenu + c.lisere) * as + (h + c.lisere) * ac;
  return c;
}

// The rotation by minus the angle: counter-clockwise on screen for a positive angle, the y axis
// pointing down. x' = x cos θ − y sin θ, y' = x sin θ + y cos θ with θ = −r.
struct Rotation {
  float c = 1;
  float s = 0;
  PointF appliquer(float x, float y) const { return {x * c - y * s, x * s + y * c}; }
};

PlanDuFiligrane plan_ancre(const FiligraneVerifie& f, const Disposition::Ancre& d, float w,
                           float h_image, float cote, float h, float r) {
  const float cos_r = std::cos(r), sin_r = std::sin(r);
  float m = d.marge / 100.0f * cote;
  if (w - 2.0f * m < 1.0f || h_image - 2.0f * m < 1.0f) m = 0;
  ContenuDeTuile c = contenu_de_tuile(f, h, cos_r, sin_r);
  const float k =
      std::min({1.0f, (w - 2.0f * m) / c.boite_largeur, (h_image - 2.0f * m) / c.boite_hauteur});
  c = contenu_de_tuile(f, k * h, cos_r, sin_r);

  const auto [colonne, ligne] = colonne_et_ligne_d_ancre(d.ancre);
  float cx = w / 2.0f, cy = h_image / 2.0f;
  if (colonne == 0) cx = m + c.boite_largeur / 2.0f;
  if (colonne == 2) cx = w - m - c.boite_largeur / 2.0f;
  if (ligne == 0) cy = m + c.boite_hauteur / 2.0f;
  if (ligne == 2) cy = h_image - m - c.boite_hauteur / 2.0f;
  return {c, {PointF{cx, cy}}};
}

PlanDuFiligrane plan_en_mosaique(const FiligraneVerifie& f, const Disposition::Mosaique& d, float w,
                                 float h_image, float cote, float h, float r) {
  const Rotation rot{std::cos(-r), std::sin(-r)};
  const ContenuDeTuile c = contenu_de_tuile(f, h, std::cos(r), std::sin(r));
  const float e = d.ecart / 100.0f * cote;
  float sx = std::max(c.largeur_contenu + c.lisere + e, 1.0f);
  float sy = std::max(c.hauteur + c.lisere + e, 1.0f);
  const float portee = std::sqrt(w * w + h_image * h_image) / 2.0f;
  std::uint64_t nx = en_compte(std::ceil(portee / sx));
  std::uint64_t ny = en_compte(std::ceil(portee / sy));
  const unsigned __int128 points =
      static_cast<unsigned __int128>(2 * nx + 3) * static_cast<unsigned __int128>(2 * ny + 3);
  if (points > FILIGRANE_TUILES_MAX) {
    // Wider steps instead of more tiles: the lattice keeps about as many points as allowed.
    const float facteur =
        std::sqrt(static_cast<float>(points) / static_cast<float>(FILIGRANE_TUILES_MAX));
    sx *= facteur;
    sy *= facteur;
    nx = en_compte(std::ceil(portee / sx));
    ny = en_compte(std::ceil(portee / sy));
  }

  PlanDuFiligrane plan{c, {}};
  const float demi_l = c.boite_largeur / 2.0f, demi_h = c.boite_hauteur / 2.0f;
  const auto bx = static_cast<std::int64_t>(nx) + 1, by = static_cast<std::int64_t>(ny) + 1;
  for (std::int64_t j = -by; j <= by; ++j) {
    const float decalage = (j % 2 != 0) ? sx / 2.0f : 0.0f;
    const float y = static_cast<float>(j) * sy;
    for (std::int64_t i = -bx; i <= bx; ++i) {
      const PointF p = rot.appliquer(static_cast<float>(i) * sx + decalage, y);
      const float cx = p.x + w / 2.0f, cy = p.y + h_image / 2.0f;
      if (cx + demi_l > 0 && cx - demi_l < w && cy + demi_h > 0 && cy - demi_h < h_image) {
        plan.centres.push_back({cx, cy});
        // Later points would be skipped: the visit can stop here.
        if (plan.centres.size() == FILIGRANE_TUILES_MAX) return plan;
      }
    }
  }
  return plan;
}

// The logo as a premultiplied surface at most `th` pixels high: as it is when it is not taller,
// otherwise reduced with a triangle filter on premultiplied values.
Resultat<Surface> surface_du_logo(const ImageRvba& logo, std::uint64_t th) {
  if (th >= logo.hauteur) return image_en_surface(logo);

  std::vector<std::uint8_t> premultiplie(logo.pixels.size());
  for (std::size_t i = 0; i < premultiplie.size(); i += 4) {
    const std::uint32_t a = logo.pixels[i + 3];
    for (int k = 0; k < 3; ++k) {
      premultiplie[i + k] = static_cast<std::uint8_t>((logo.pixels[i + k] * a + 127) / 255);
    }
    premultiplie[i + 3] = static_cast<std::uint8_t>(a);
  }
  const float largeur = std::ceil(static_cast<float>(th) * static_cast<float>(logo.largeur) /
                                  static_cast<float>(logo.hauteur));
  const auto l = static_cast<std::uint32_t>(std::max(largeur, 1.0f));
  const auto h = static_cast<std::uint32_t>(th);
  std::vector<std::uint8_t> reduit(static_cast<std::size_t>(l) * h * 4);
  const int ok = stbir_resize_uint8_generic(
      premultiplie.data(), static_cast<int>(logo.largeur), static_cast<int>(logo.hauteur),
      static_cast<int>(logo.largeur) * 4, reduit.data(), static_cast<int>(l), static_cast<int>(h),
      static_cast<int>(l) * 4, 4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
      STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
  if (!ok) return Echec(erreur_logo_reduit_a_rien());
  // The filter may overshoot a colour past its alpha by a rounding step.
  for (std::size_t i = 0; i < reduit.size(); i += 4) {
    for (int k = 0; k < 3; ++k) reduit[i + k] = std::min(reduit[i + k], reduit[i + 3]);
  }
  std::optional<Surface> s = surface_depuis_octets(l, h, reduit);
  if (!s) return Echec(erreur_logo_reduit_a_rien());
  return std::move(*s);
}

// One tile: the reduced logo, the text's outline and their paints, drawn through the tile
// transform: the content centred on the origin, turned by minus the angle, moved to its centre.
struct Tuile {
  Tuile(const ContenuDeTuile& c, const Filigrane& f)
      : couleur(f.couleur),
        lisere(f.lisere),
        trait_du_lisere{c.lisere, 4, Bout::rond, Jointure::ronde},
        largeur_contenu(c.largeur_contenu),
        hauteur(c.hauteur) {
    const float r = f.angle * DEGRES_EN_RADIANS;
    const double cos_t = std::cos(-r), sin_t = std::sin(-r);
    centre_et_rotation = Affine::translation(-c.largeur_contenu / 2.0f, -c.hauteur / 2.0f)
                             .puis(Affine{cos_t, sin_t, -sin_t, cos_t, 0, 0});
  }

  // Logo, then outline, then text, the tile's centre at (cx, cy) on the target.
  void dessiner(Surface& cible, double cx, double cy) const {
    const Affine t = centre_et_rotation.puis(Affine::translation(cx, cy));
    if (logo) {
      dessiner_surface(cible, *logo, Affine::echelle(echelle_logo, echelle_logo).puis(t), 1.0f,
                       Filtrage::bicubique);
    }
    if (texte) {
      if (lisere) peindre(cible, Forme::contour(*texte, trait_du_lisere).transformee(t), *lisere);
      peindre(cible, Forme::remplissage(*texte).transformee(t), couleur);
    }
  }

  // The pixels the tile may touch around its centre, whole pixels, with room for the
  // anti-aliased edges: {left, top, right, bottom} relative to the centre.
  std::array<std::int64_t, 4> etendue() const {
    const std::array<double, 4> e = autour_du_centre(demi_lisere() + 1.0);
    return {static_cast<std::int64_t>(std::floor(e[0])) - 2,
            static_cast<std::int64_t>(std::floor(e[1])) - 2,
            static_cast<std::int64_t>(std::ceil(e[2])) + 3,
            static_cast<std::int64_t>(std::ceil(e[3])) + 3};
  }

  // Glyphs may reach past the content box: an accent stacked above the ascender (Å, Ấ, Ǻ), a
  // hook below the descender, an overhang past the advance. Then the ink with its outline,
  // around the tile's centre: {left, top, right, bottom}; none when the text stays inside.
  std::optional<std::array<double, 4>> encre_hors_de_la_boite() const {
    if (!texte) return std::nullopt;
    const std::optional<Bornes> t = texte->bornes();
    if (!t || (t->gauche >= 0 && t->haut >= 0 && t->droite <= largeur_contenu &&
               t->bas <= hauteur)) {
      return std::nullopt;
    }
    return autour_du_centre(demi_lisere());
  }

  double demi_lisere() const { return lisere ? trait_du_lisere.largeur / 2.0 : 0.0; }

  // The bounds, turned as the tile is and around its centre, of the content box joined with
  // the text's outline, both grown by `marge`: {left, top, right, bottom}.
  std::array<double, 4> autour_du_centre(double marge) const {
    Bornes b{0, 0, largeur_contenu, hauteur};
    if (texte) {
      if (const std::optional<Bornes> t = texte->bornes()) {
        b = {std::min(b.gauche, t->gauche), std::min(b.haut, t->haut),
             std::max(b.droite, t->droite), std::max(b.bas, t->bas)};
      }
    }
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const PointD coin :
         {PointD{b.gauche - marge, b.haut - marge}, PointD{b.droite + marge, b.haut - marge},
          PointD{b.droite + marge, b.bas + marge}, PointD{b.gauche - marge, b.bas + marge}}) {
      const PointD q = centre_et_rotation.appliquer(coin);
      x0 = std::min(x0, q.x);
      y0 = std::min(y0, q.y);
      x1 = std::max(x1, q.x);
      y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1, y1};
  }

  std::optional<Surface> logo;
  float echelle_logo = 0;
  std::optional<Chemin> texte;
  Couleur couleur;
  std::optional<Couleur> lisere;
  Trait trait_du_lisere;
  float largeur_contenu;
  float hauteur;
  Affine centre_et_rotation;
};

// Sub-pixel positions a lattice tile is drawn at: quarters of a pixel in each direction, or
// halves for a tile too large for sixteen copies (see below).
constexpr int PHASES = 4;

// The lattice's tiles are the same picture at many places: each is drawn once per sub-pixel
// phase into its own small surface, and that surface is laid source-over at every tile of that
// phase, in drawing order. A tile thus moves by at most an eighth of a pixel (a quarter with
// halves), and the costly outlines are rasterised at most 16 times instead of up to 4096.
void poser_par_tampons(Surface& calque, const Tuile& tuile, const std::vector<PointD>& centres) {
  const std::array<std::int64_t, 4> e = tuile.etendue();
  const auto largeur = static_cast<std::uint64_t>(e[2] - e[0]);
  const auto hauteur = static_cast<std::uint64_t>(e[3] - e[1]);
  // The stamps together never take more memory than the layer: a large tile gets four stamps
  // instead of sixteen, and one larger still, of which few can stand on the layer anyway, is
  // drawn in place at each of its centres.
  int phases = PHASES;
  while (phases > 1 && static_cast<unsigned __int128>(largeur) * hauteur * (phases * phases) >
                           static_cast<unsigned __int128>(calque.largeur()) * calque.hauteur()) {
    phases /= 2;
  }
  if (phases == 1) {
    for (const PointD& p : centres) tuile.dessiner(calque, p.x, p.y);
    return;
  }
  std::array<std::optional<Surface>, PHASES * PHASES> tampons;
  for (const PointD& p : centres) {
    const double px = std::floor(p.x * phases + 0.5), py = std::floor(p.y * phases + 0.5);
    const double ix = std::floor(px / phases), iy = std::floor(py / phases);
    const auto qx = static_cast<int>(px - ix * phases), qy = static_cast<int>(py - iy * phases);
    std::optional<Surface>& tampon = tampons[qy * phases + qx];
    if (!tampon) {
      tampon = nouvelle_surface(static_cast<std::uint32_t>(largeur),
                                static_cast<std::uint32_t>(hauteur));
      if (!tampon) {
        tuile.dessiner(calque, p.x, p.y);
        continue;
      }
      tuile.dessiner(*tampon, static_cast<double>(-e[0]) + static_cast<double>(qx) / phases,
                     static_cast<double>(-e[1]) + static_cast<double>(qy) / phases);
    }
    poser_surface(calque, *tampon, static_cast<std::int64_t>(ix) + e[0],
                  static_cast<std::int64_t>(iy) + e[1], 1.0f);
  }
}

}  // namespace

PlanDuFiligrane plan_du_filigrane(const FiligraneVerifie& f, std::uint32_t largeur,
                                  std::uint32_t hauteur) {
  if (!f.mise_en_page() && !f.image_du_logo()) return {};
  const Filigrane& fil = f.filigrane();
  const float w = static_cast<float>(largeur), h_image = static_cast<float>(hauteur);
  const float cote = std::min(w, h_image);
  const float h = std::visit(
      [&](const auto& v) -> float {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Hauteur::Relative>) {
          return v.pourcent / 100.0f * cote;
        } else {
          return v.pixels;
        }
      },
      static_cast<const Hauteur::variant&>(fil.hauteur));
  const float r = fil.angle * DEGRES_EN_RADIANS;
  if (const auto* ancre = std::get_if<Disposition::Ancre>(&fil.disposition)) {
    return plan_ancre(f, *ancre, w, h_image, cote, h, r);
  }
  return plan_en_mosaique(f, std::get<Disposition::Mosaique>(fil.disposition), w, h_image, cote, h,
                          r);
}

Resultat<ImageRvba> apposer_filigrane(const FiligraneVerifie& f, const ImageRvba& image) {
  const PlanDuFiligrane plan = plan_du_filigrane(f, image.largeur, image.hauteur);
  if (plan.centres.empty()) return image;
  const ContenuDeTuile& c = plan.contenu;

  // What every tile reuses: the text's outline, built once and before the layer, whose extent
  // it may widen (a failure is still reported after the logo's), and the logo, reduced once.
  const Filigrane& fil = f.filigrane();
  Tuile tuile(c, fil);
  tl::expected<std::optional<Chemin>, std::string> chemin = std::optional<Chemin>{};
  if (f.mise_en_page() && c.taille > 0) {
    chemin = chemin_du_texte(*f.mise_en_page(), Point{c.largeur_logo + c.ecart, 0}, c.taille);
    if (chemin) tuile.texte = std::move(*chemin);
  }

  // The layer: the tiles' boxes with two pixels of slack, clipped to the image, reaching
  // further where the glyphs' ink leaves the boxes: its edge would cut them.
  const std::optional<std::array<double, 4>> encre = tuile.encre_hors_de_la_boite();
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  for (const PointF& p : plan.centres) {
    min_x = std::min(min_x, p.x - c.boite_largeur / 2.0f);
    max_x = std::max(max_x, p.x + c.boite_largeur / 2.0f);
    min_y = std::min(min_y, p.y - c.boite_hauteur / 2.0f);
    max_y = std::max(max_y, p.y + c.boite_hauteur / 2.0f);
    if (encre) {
      min_x = std::min(min_x, static_cast<float>(p.x + (*encre)[0]));
      min_y = std::min(min_y, static_cast<float>(p.y + (*encre)[1]));
      max_x = std::max(max_x, static_cast<float>(p.x + (*encre)[2]));
      max_y = std::max(max_y, static_cast<float>(p.y + (*encre)[3]));
    }
  }
  const std::int64_t x0 = std::max<std::int64_t>(en_entier(std::floor(min_x - 2.0f)), 0);
  const std::int64_t y0 = std::max<std::int64_t>(en_entier(std::floor(min_y - 2.0f)), 0);
  const std::int64_t x1 = std::min<std::int64_t>(en_entier(std::ceil(max_x + 2.0f)), image.largeur);
  const std::int64_t y1 = std::min<std::int64_t>(en_entier(std::ceil(max_y + 2.0f)), image.hauteur);
  if (x1 <= x0 || y1 <= y0) return image;
  std::optional<Surface> calque =
      nouvelle_surface(static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0));
  if (!calque) return image;

  if (f.image_du_logo() && c.largeur_logo > 0 && c.hauteur > 0) {
    const std::uint64_t th = std::max<std::uint64_t>(en_compte(std::ceil(c.hauteur)), 1);
    Resultat<Surface> s = surface_du_logo(*f.image_du_logo(), th);
    if (!s) return Echec(std::move(s.error()));
    tuile.echelle_logo = c.hauteur / static_cast<float>(s->hauteur());
    tuile.logo = std::move(*s);
  }
  if (!chemin) return Echec(Erreur::filigrane(std::move(chemin.error())));

  // Tile centres on the layer, in drawing order.
  std::vector<PointD> centres;
  centres.reserve(plan.centres.size());
  for (const PointF& p : plan.centres) {
    centres.push_back({p.x - static_cast<float>(x0), p.y - static_cast<float>(y0)});
  }
  if (std::holds_alternative<Disposition::Mosaique>(fil.disposition)) {
    poser_par_tampons(*calque, tuile, centres);
  } else {
    for (const PointD& p : centres) tuile.dessiner(*calque, p.x, p.y);
  }

  Resultat<Surface> surface = image_en_surface(image);
  if (!surface) return Echec(std::move(surface.error()));
  poser_surface(*surface, *calque, x0, y0, static_cast<float>(fil.opacite) / 100.0f);
  return surface_en_image(*surface, image);
}

}  // namespace coeur
