// Painting: shapes with per-corner radii, any polygon, text, images and soft shadows.
// Colours arrive premultiplied and are turned back to straight alpha here, once.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui_internal.h>

#include "boite/noyau.hpp"

namespace boite {

using detail::im;
using detail::vec;

// Without shared state every accessor answers empty: a GL name of 0, which image, image_arrondie
// and ombre take as nothing to draw, a zero size and an empty name.
std::uint32_t Texture::nom_gl() const { return etat_ ? etat_->gl.load() : 0; }
Vec2 Texture::taille() const {
  return etat_ ? Vec2{static_cast<float>(etat_->largeur), static_cast<float>(etat_->hauteur)} : Vec2{};
}
// The name is returned by reference, so the empty case needs a function-local static string rather
// than a temporary.
const std::string& Texture::nom() const {
  static const std::string vide;
  return etat_ ? etat_->nom : vide;
}

namespace {

// ImGui names textures by ImTextureID, so the GL name is widened to a pointer-sized integer before
// the cast.
ImTextureID id_tex(unsigned gl) { return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(gl)); }

// A rounded rectangle as a path, each corner with its own radius (clamped to fit).
void chemin_rect(ImDrawList* dl, const Rect& r, const Arrondis& a) {
  // No radius may pass half the shorter side: in a 40×10 rectangle a corner asked for 8 gets 5, so
  // opposite arcs meet without crossing; negative radii become 0.
  float lim = std::max(0.0f, std::min(r.largeur(), r.hauteur()) / 2);
  auto c = [lim](float v) { return std::clamp(v, 0.0f, lim); };
  float no = c(a.no), ne = c(a.ne), so = c(a.so), se = c(a.se);
  constexpr float pi = std::numbers::pi_v<float>;
  // With a zero radius the centre is the corner itself, so a single point stands in for the arc;
  // angles are in screen space with y down, so pi to 1.5 pi is the top-left quarter.
  auto coin = [&](float rayon, ImVec2 centre, float de, float a) {
    if (rayon <= 0) dl->PathLineTo(centre);
    else dl->PathArcTo(centre, rayon, de, a);
  };
  // Corners go top-left, top-right, bottom-right, bottom-left, clockwise on screen, so the path is
  // convex and a closed stroke or convex fill joins back to the start.
  coin(no, ImVec2(r.min.x + no, r.min.y + no), pi, 1.5f * pi);
  coin(ne, ImVec2(r.max.x - ne, r.min.y + ne), 1.5f * pi, 2 * pi);
  coin(se, ImVec2(r.max.x - se, r.max.y - se), 0, 0.5f * pi);
  coin(so, ImVec2(r.min.x + so, r.max.y - so), 0.5f * pi, pi);
}

// Twice the signed (shoelace) area, with j trailing i from the last point so the closing edge
// counts; only called with three points or more. For (0,0),(1,0),(1,1) it gives 1, positive,
// clockwise on screen.
float aire2(std::span<const Vec2> p) {
  float a = 0;
  for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) a += p[j].x * p[i].y - p[i].x * p[j].y;
  return a;
}

// Positive when c turns the same way as a positive aire2: a=(0,0), b=(1,0), c=(1,1) gives 1.
float croix(Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Edges count as inside, so a vertex lying on a candidate ear also blocks it.
bool dans_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  return croix(a, b, p) >= 0 && croix(b, c, p) >= 0 && croix(c, a, p) >= 0;
}

// Triangles of a simple polygon whose area2 is positive (clockwise on screen), by ear clipping.
std::vector<int> trianguler(std::span<const Vec2> p) {
  std::vector<int> reste(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) reste[i] = static_cast<int>(i);
  std::vector<int> tri;
  // garde counts failed tries since the last ear; after twice as many tries as vertices remain,
  // the loop stops instead of spinning on degenerate or self-crossing input.
  std::size_t garde = 0;
  std::size_t i = 0;
  while (reste.size() > 3 && garde < reste.size() * 2) {
    std::size_t n = reste.size();
    // i only ever grows and is taken modulo the current size, so b is the candidate tip with its
    // two neighbours on either side.
    int a = reste[(i + n - 1) % n], b = reste[i % n], c = reste[(i + 1) % n];
    bool oreille = croix(p[a], p[b], p[c]) > 0;
    for (std::size_t k = 0; oreille && k < n; ++k) {
      int q = reste[k];
      if (q != a && q != b && q != c && dans_triangle(p[q], p[a], p[b], p[c])) oreille = false;
    }
    if (oreille) {
      tri.insert(tri.end(), {a, b, c});
      // Erasing the tip moves the next vertex into position i, so the walk resumes there.
      reste.erase(reste.begin() + static_cast<std::ptrdiff_t>(i % n));
      garde = 0;
    } else {
      ++i;
      ++garde;
    }
  }
  // When the loop stopped early, the remaining vertices are fanned from the first one so every one
  // still lands in some triangle.
  if (reste.size() == 3) tri.insert(tri.end(), {reste[0], reste[1], reste[2]});
  else for (std::size_t k = 2; k < reste.size(); ++k) tri.insert(tri.end(), {reste[0], reste[k - 1], reste[k]});
  return tri;
}

}  // namespace

// The clip can only shrink, since the sub-painter's rectangle is the intersection with the current
// one.
Peintre Peintre::avec_clip(const Rect& r) const { return Peintre(liste_, clip_.inter(r), ctx_, libre_); }

// The anti-aliased fringe is one pixel wide at any scale.
#define BOITE_CLIP                                        \
  ImDrawList* dl = liste_;                                \
  dl->_FringeScale = 1 / ctx_.noyau().echelle;            \
  dl->PushClipRect(im(clip_.min), im(clip_.max), !libre_)
// Each draw method returns early only before BOITE_CLIP, so every push of the clip rectangle is
// matched by this pop; the push intersects with ImGui's current clip unless libre_ is set.
#define BOITE_FIN dl->PopClipRect()

void Peintre::rect_plein(const Rect& r, const Arrondis& a, Couleur c) const {
  if (!c.a || r.est_vide()) return;
  BOITE_CLIP;
  // With all four radii zero ImGui's plain rectangle fill is enough; otherwise the per-corner path
  // is filled as a convex shape.
  if (a == Arrondis(0)) {
    dl->AddRectFilled(im(r.min), im(r.max), c.pour_rendu());
  } else {
    chemin_rect(dl, r, a);
    dl->PathFillConvex(c.pour_rendu());
  }
  BOITE_FIN;
}

void Peintre::rect_contour(const Rect& r, const Arrondis& a, const Trait& t) const {
  if (!t.couleur.a || t.largeur <= 0 || r.est_vide()) return;
  BOITE_CLIP;
  // The stroke is centred on its path, so the path is inset by half the width to keep the stroke
  // inside r: width 2 and radius 6 give a path of radius 5 whose outer edge has radius 6.
  float d = t.largeur / 2;
  Rect i = r.reduit(d);
  Arrondis ai(std::max(0.0f, a.no - d), std::max(0.0f, a.ne - d), std::max(0.0f, a.so - d), std::max(0.0f, a.se - d));
  chemin_rect(dl, i, ai);
  dl->PathStroke(t.couleur.pour_rendu(), ImDrawFlags_Closed, t.largeur);
  BOITE_FIN;
}

void Peintre::segment(Vec2 a, Vec2 b, const Trait& t) const {
  if (!t.couleur.a || t.largeur <= 0) return;
  BOITE_CLIP;
  // ImGui's AddLine moves both ends by half a pixel; the segment stays where it is asked.
  dl->PathLineTo(im(a));
  dl->PathLineTo(im(b));
  // Flags 0 leave the path open, with no edge from b back to a.
  dl->PathStroke(t.couleur.pour_rendu(), 0, t.largeur);
  BOITE_FIN;
}

void Peintre::cercle_plein(Vec2 c, float rayon, Couleur coul) const {
  if (!coul.a || rayon <= 0) return;
  BOITE_CLIP;
  // A segment count of 0 lets ImGui choose one from the radius.
  dl->AddCircleFilled(im(c), rayon, coul.pour_rendu(), 0);
  BOITE_FIN;
}

void Peintre::cercle_contour(Vec2 c, float rayon, const Trait& t) const {
  if (!t.couleur.a || t.largeur <= 0 || rayon <= 0) return;
  BOITE_CLIP;
  // ImGui's AddCircle strokes at radius - 0.5; the stroke is centred on the radius asked for.
  const int n = dl->_CalcCircleAutoSegmentCount(rayon);
  // The arc stops one step short of a full turn, and the closed stroke adds the last edge: with n
  // = 32 the points reach 2π·31/32 and no point is doubled.
  dl->PathArcTo(im(c), rayon, 0.0f, 2 * IM_PI * static_cast<float>(n - 1) / static_cast<float>(n), n - 1);
  dl->PathStroke(t.couleur.pour_rendu(), ImDrawFlags_Closed, t.largeur);
  BOITE_FIN;
}

void Peintre::polyligne(std::span<const Vec2> points, bool fermee, const Trait& t) const {
  if (!t.couleur.a || t.largeur <= 0 || points.size() < 2) return;
  BOITE_CLIP;
  std::vector<ImVec2> p(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) p[i] = im(points[i]);
  dl->AddPolyline(p.data(), static_cast<int>(p.size()), t.couleur.pour_rendu(), fermee ? ImDrawFlags_Closed : 0, t.largeur);
  BOITE_FIN;
}

// Going through polygone_plein gives the triangle the same orientation fix and fringe.
void Peintre::triangle_plein(Vec2 a, Vec2 b, Vec2 c, Couleur coul) const {
  Vec2 p[3] = {a, b, c};
  polygone_plein(p, coul);
}

void Peintre::polygone_plein(std::span<const Vec2> points, Couleur c) const {
  if (!c.a || points.size() < 3) return;
  std::vector<Vec2> p(points.begin(), points.end());
  // A repeated closing point is dropped, but only past three points, so a triangle keeps all
  // three.
  if (p.size() > 3 && p.front() == p.back()) p.pop_back();
  float a = aire2(p);
  if (a == 0) return;
  // trianguler and the outward normals below both need positive orientation.
  if (a < 0) std::reverse(p.begin(), p.end());
  BOITE_CLIP;
  // The renderer's own anti-aliasing: a fringe one pixel wide around the filled triangles.
  const int n = static_cast<int>(p.size());
  std::vector<int> tri = trianguler(p);
  const ImU32 col = c.pour_rendu();
  // The outer ring uses the same colour with alpha zero, so the edge fades out.
  const ImU32 col_trans = col & ~IM_COL32_A_MASK;
  const float aa = dl->_FringeScale;
  const ImVec2 uv = dl->_Data->TexUvWhitePixel;
  // Indices for the triangles plus six per edge for the fringe quads; two vertices per point, one
  // inner and one outer.
  dl->PrimReserve(static_cast<int>(tri.size()) + n * 6, n * 2);
  unsigned base = dl->_VtxCurrentIdx;
  // Point k's inner vertex sits at base + 2k and its outer one at 2k + 1, hence the shift.
  for (int k : tri) *dl->_IdxWritePtr++ = static_cast<ImDrawIdx>(base + (k << 1));
  std::vector<ImVec2> normales(static_cast<std::size_t>(n));
  for (int i0 = n - 1, i1 = 0; i1 < n; i0 = i1++) {
    float dx = p[i1].x - p[i0].x, dy = p[i1].y - p[i0].y;
    float l = std::sqrt(dx * dx + dy * dy);
    if (l > 0) dx /= l, dy /= l;
    // The normal of edge i0→i1 is stored at i0; (dy, -dx) points outward: edge (0,0)→(1,0) of the
    // clockwise example gets (0,-1), away from the inside.
    normales[i0] = ImVec2(dy, -dx);
  }
  for (int i0 = n - 1, i1 = 0; i1 < n; i0 = i1++) {
    // The two normals meeting at p[i1] are averaged, and dividing by the squared length, at most
    // 100 times, keeps the fringe width at corners: a right angle gives (0.5,-0.5), d2 = 0.5, so
    // the offset doubles to (1,-1).
    float mx = (normales[i0].x + normales[i1].x) * 0.5f, my = (normales[i0].y + normales[i1].y) * 0.5f;
    float d2 = mx * mx + my * my;
    if (d2 > 0.000001f) {
      float inv = std::min(1.0f / d2, 100.0f);
      mx *= inv, my *= inv;
    }
    // Half a fringe inward, opaque, and half outward, transparent, so the shape's edge lies
    // mid-ramp.
    mx *= aa * 0.5f, my *= aa * 0.5f;
    dl->_VtxWritePtr[0] = {ImVec2(p[i1].x - mx, p[i1].y - my), uv, col};
    dl->_VtxWritePtr[1] = {ImVec2(p[i1].x + mx, p[i1].y + my), uv, col_trans};
    dl->_VtxWritePtr += 2;
    ImDrawIdx in1 = static_cast<ImDrawIdx>(base + (i1 << 1)), in0 = static_cast<ImDrawIdx>(base + (i0 << 1));
    ImDrawIdx out1 = static_cast<ImDrawIdx>(in1 + 1), out0 = static_cast<ImDrawIdx>(in0 + 1);
    ImDrawIdx* w = dl->_IdxWritePtr;
    // Two triangles span the quad between edge i0–i1's inner and outer vertices.
    w[0] = in1, w[1] = in0, w[2] = out0, w[3] = out0, w[4] = out1, w[5] = in1;
    dl->_IdxWritePtr += 6;
  }
  // Vertices were written directly, so the current index has to be moved by hand.
  dl->_VtxCurrentIdx += static_cast<unsigned>(n * 2);
  BOITE_FIN;
}

// The galerie's own colour is used.
void Peintre::galerie(Vec2 pos, const Galerie& g) const { galerie(pos, g, g.couleur); }

void Peintre::galerie(Vec2 pos, const Galerie& g, Couleur c) const {
  if (!g.police || !c.a) return;
  BOITE_CLIP;
  ImU32 col = c.pour_rendu();
  float y = pos.y;
  for (const auto& l : g.lignes) {
    float x = pos.x;
    if (g.alignement == AlignementTexte::Centre) x += (g.taille.x - l.largeur) / 2;
    else if (g.alignement == AlignementTexte::Droite) x += g.taille.x - l.largeur;
    // Empty lines draw nothing but still move y down.
    if (l.fin > l.debut)
      dl->AddText(g.police, g.taille_rendu, ImVec2(x, y), col, g.texte.data() + l.debut, g.texte.data() + l.fin);
    y += g.hauteur_ligne;
  }
  BOITE_FIN;
}

Rect Peintre::texte(Vec2 pos, Vec2 ancre, std::string_view t, Police p, Couleur c) const {
  Galerie g = ctx_.disposer(t, p, c);
  // ancre is a fraction of the text's size: (0.5, 0.5) centres it on pos, (1, 0) puts its
  // top-right corner there.
  Vec2 coin = pos - Vec2{g.taille.x * ancre.x, g.taille.y * ancre.y};
  galerie(coin, g);
  return Rect::depuis_taille(coin, g.taille);
}

void Peintre::image(const Texture& tex, const Rect& r, const Rect& uv, Couleur teinte) const {
  unsigned gl = tex.nom_gl();
  if (!gl || r.est_vide()) return;
  BOITE_CLIP;
  dl->AddImage(id_tex(gl), im(r.min), im(r.max), im(uv.min), im(uv.max), teinte.pour_rendu());
  BOITE_FIN;
}

void Peintre::image_arrondie(const Texture& tex, const Rect& r, float arrondi) const {
  unsigned gl = tex.nom_gl();
  if (!gl || r.est_vide()) return;
  BOITE_CLIP;
  // The whole texture, with no tint.
  dl->AddImageRounded(id_tex(gl), im(r.min), im(r.max), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, arrondi);
  BOITE_FIN;
}

namespace {

// A blurred rounded square with a one-texel middle to stretch: the nine slices of any shadow
// with this radius and blur.
std::vector<std::uint8_t> texture_d_ombre(int rayon, int flou, int& cote, int& marge) {
  // sigma is a third of the blur, at least 0.5, and three sigmas rounded up hold the kernel's
  // tail: blur 6 gives sigma 2, marge 6, and with radius 4, demi 10, s 21, cote 33.
  float sigma = std::max(0.5f, static_cast<float>(flou) / 3.0f);
  marge = static_cast<int>(std::ceil(3 * sigma));
  int demi = rayon + marge;
  int s = 2 * demi + 1;
  cote = s + 2 * marge;
  std::vector<float> a(static_cast<std::size_t>(cote) * cote, 0.0f);
  float c = cote / 2.0f, h = s / 2.0f, r = static_cast<float>(rayon);
  for (int y = 0; y < cote; ++y)
    for (int x = 0; x < cote; ++x) {
      float qx = std::fabs(x + 0.5f - c) - (h - r), qy = std::fabs(y + 0.5f - c) - (h - r);
      // Signed distance to a rounded square of side s centred in the texture, negative inside; 0.5
      // - d makes a one-pixel antialiased edge before the blur.
      float d = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
      a[static_cast<std::size_t>(y) * cote + x] = std::clamp(0.5f - d, 0.0f, 1.0f);
    }
  std::vector<float> noyau(static_cast<std::size_t>(2 * marge + 1));
  float somme = 0;
  for (int k = -marge; k <= marge; ++k) somme += noyau[static_cast<std::size_t>(k + marge)] = std::exp(-0.5f * k * k / (sigma * sigma));
  // The kernel sums to 1, so the inside stays fully opaque.
  for (float& k : noyau) k /= somme;
  std::vector<float> b(a.size(), 0.0f);
  // The blur is separable: a horizontal pass into b, then a vertical one back into a; taps beyond
  // the texture count as zero.
  auto passe = [&](const std::vector<float>& src, std::vector<float>& dst, bool horizontale) {
    for (int y = 0; y < cote; ++y)
      for (int x = 0; x < cote; ++x) {
        float v = 0;
        for (int k = -marge; k <= marge; ++k) {
          int xx = horizontale ? x + k : x, yy = horizontale ? y : y + k;
          if (xx < 0 || yy < 0 || xx >= cote || yy >= cote) continue;
          v += src[static_cast<std::size_t>(yy) * cote + xx] * noyau[static_cast<std::size_t>(k + marge)];
        }
        dst[static_cast<std::size_t>(y) * cote + x] = v;
      }
  };
  passe(a, b, true);
  passe(b, a, false);
  std::vector<std::uint8_t> rvba(a.size() * 4);
  for (std::size_t i = 0; i < a.size(); ++i) {
    // White with coverage as alpha, so the colour given at drawing time becomes the shadow's
    // colour.
    rvba[i * 4] = rvba[i * 4 + 1] = rvba[i * 4 + 2] = 255;
    rvba[i * 4 + 3] = static_cast<std::uint8_t>(std::clamp(a[i] * 255.0f + 0.5f, 0.0f, 255.0f));
  }
  return rvba;
}

}  // namespace

void Peintre::ombre(const Rect& r0, float arrondi, const Ombre& o) const {
  if (!o.couleur.a) return;
  Rect r = r0.deplace(o.decalage).elargi(o.etalement);
  if (r.est_vide()) return;
  // The radius grows with the spread and still fits half the shorter side.
  float rayon = std::clamp(arrondi + o.etalement, 0.0f, std::min(r.largeur(), r.hauteur()) / 2);
  // Under half a pixel of blur a plain rounded rectangle is drawn instead.
  if (o.flou < 0.5f) {
    rect_plein(r, rayon, o.couleur);
    return;
  }
  auto& n = ctx_.noyau();
  // Radius and blur are rounded to whole pixels so that one cached texture in the core's ombres
  // map serves every shadow with the same pair.
  std::pair<int, int> cle{static_cast<int>(std::lround(rayon)), static_cast<int>(std::lround(o.flou))};
  auto it = n.ombres.find(cle);
  if (it == n.ombres.end()) {
    int cote = 0, marge = 0;
    auto pixels = texture_d_ombre(cle.first, cle.second, cote, marge);
    Texture t = ctx_.creer_texture("ombre", static_cast<std::uint32_t>(cote), static_cast<std::uint32_t>(cote),
                                   std::move(pixels), Filtrage::Lineaire);
    it = n.ombres.emplace(cle, t).first;
  }
  const Texture& tex = it->second;
  unsigned gl = tex.nom_gl();
  if (!gl) return;
  float cote = tex.taille().x;
  // This must stay in step with the margin texture_d_ombre derives from the same blur.
  float marge = std::ceil(3 * std::max(0.5f, cle.second / 3.0f));
  float demi = cle.first + marge + 0.5f;  // from the shape's edge to the middle texel's centre
  // Four edges per axis: outer blur edge, end of the first corner slice, start of the far one, far
  // blur edge; r from 0 to 100 with demi 10.5 and marge 6 gives -6, 10.5, 89.5, 106, and a side
  // shorter than two demis meets at the middle.
  auto axe = [&](float a, float b, float out[4]) {
    float g = a + demi, d = b - demi;
    if (g > d) g = d = (a + b) / 2;
    out[0] = a - marge, out[1] = g, out[2] = d, out[3] = b + marge;
  };
  float xs[4], ys[4];
  axe(r.min.x, r.max.x, xs);
  axe(r.min.y, r.max.y, ys);
  // 0.5 is the middle texel's centre, so the middle slices stretch that single texel.
  const float us[4] = {0, 0.5f, 0.5f, 1};
  (void)cote;
  BOITE_CLIP;
  dl->PushTextureID(id_tex(gl));
  ImU32 col = o.couleur.pour_rendu();
  // Nine quads, each of six indices and four vertices.
  dl->PrimReserve(9 * 6, 9 * 4);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      dl->PrimRectUV(ImVec2(xs[i], ys[j]), ImVec2(xs[i + 1], ys[j + 1]), ImVec2(us[i], us[j]), ImVec2(us[i + 1], us[j + 1]),
                     col);
  dl->PopTextureID();
  BOITE_FIN;
}

}  // namespace boite
