/*
 * Premultiplied RGBA surfaces and the raster work done on them. Straight images come in through
 * image_en_surface, premultiplied in parallel blocks of rows; shapes, masks and other surfaces are
 * then composited onto them, either source-over or multiply. Pictures leave through
 * surface_en_image or surface_en_zone, which undo the premultiplication but give back the
 * original's own straight bytes wherever a pixel still equals the premultiplied original.
 * Allocation goes through FabriqueDeSurface, which checks the size for overflow and can fault
 * pages in early. Each painting function passes the region it writes to utiliser before it writes,
 * and the rectangle and path builders at the end feed peindre.
 */
#include "surface.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace coeur {

void preparer_memoire([[maybe_unused]] void* debut, [[maybe_unused]] std::size_t taille) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // Buffers under 1 MiB are left alone. Above that, the page size is taken as 4096 bytes and
  // neither madvise result is checked, so a kernel that refuses the hint leaves the buffer as it
  // was allocated.
  if (taille < (std::size_t{1} << 20)) return;
  const std::uintptr_t page = 4096;
  const std::uintptr_t d = reinterpret_cast<std::uintptr_t>(debut);
  // Huge pages first: a canvas-sized buffer then costs a few dozen faults instead of thousands,
  // and under a hypervisor each fault is dear (a fresh 45 MB buffer: about a tenth of the time).
  // The hint spans whole pages around the buffer; it only changes how they are backed.
#if defined(MADV_HUGEPAGE)
  const std::uintptr_t bas = d & ~(page - 1), haut = (d + taille + page - 1) & ~(page - 1);
  madvise(reinterpret_cast<void*>(bas), haut - bas, MADV_HUGEPAGE);
#endif
  // madvise needs a page-aligned start, so populating covers only the whole pages inside the
  // buffer. For example, d = 0x1010 and taille = 0x200000 give a = 0x2000 and b = 0x201000; when
  // no whole page fits, a ≥ b and nothing is populated.
  const std::uintptr_t a = (d + page - 1) & ~(page - 1);
  const std::uintptr_t b = (d + taille) & ~(page - 1);
  if (a < b) madvise(reinterpret_cast<void*>(a), b - a, MADV_POPULATE_WRITE);
#endif
}

struct FabriqueDeSurface {
  // Uninitialised pixels; none when the size cannot be allocated. Its memory is made present at
  // once, unless the surface is to be filled piece by piece.
  enum class Memoire : std::uint8_t { Presente, AuBesoin };
  // Used by nouvelle_surface, surface_a_remplir, surface_depuis_octets and image_en_surface. A
  // zero dimension or a byte count above PTRDIFF_MAX gives none, as does a failed nothrow new.
  static std::optional<Surface> allouer(std::uint32_t largeur, std::uint32_t hauteur,
                                        Memoire memoire = Memoire::Presente) {
    if (largeur == 0 || hauteur == 0) return std::nullopt;
    // The product is taken in 128 bits so that largeur × hauteur × 4 cannot wrap before the limit
    // check. For example, 65,536 × 65,536 × 4 = 2^34.
    const unsigned __int128 taille = static_cast<unsigned __int128>(largeur) * hauteur * 4;
    if (taille > static_cast<unsigned __int128>(std::numeric_limits<std::ptrdiff_t>::max())) {
      return std::nullopt;
    }
    Surface s;
    s.octets_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(taille)]);
    if (!s.octets_) return std::nullopt;
    if (memoire == Memoire::Presente) preparer_memoire(s.octets_.get(), static_cast<std::size_t>(taille));
    s.largeur_ = largeur;
    s.hauteur_ = hauteur;
    return s;
  }
};

namespace {

using Pixel = std::array<std::uint8_t, 4>;

// c × a ÷ 255 for one component. For example, c = 200 and a = 128 give 25,600 ÷ 255 ≈ 100.4.
std::uint8_t premultiplier(std::uint32_t c, std::uint32_t a) {
  return static_cast<std::uint8_t>(diviser_par_255(c * a));
}

// Premultiplies one pixel of 4 bytes.
inline void premultiplier_pixel(const std::uint8_t* p, std::uint8_t* o) {
  const std::uint32_t a = p[3];
  o[0] = premultiplier(p[0], a);
  o[1] = premultiplier(p[1], a);
  o[2] = premultiplier(p[2], a);
  o[3] = static_cast<std::uint8_t>(a);
}

#if defined(__SSE2__)
// Each 16-bit lane × k ÷ 255, rounded, for products up to 65,025:
// (t + (t >> 8)) >> 8 equals t × 257 >> 16 for every t = x + 128 up to 65,153.
inline __m128i fois_sur_255(__m128i lanes, __m128i k) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(lanes, k), _mm_set1_epi16(128));
  return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// Four pixels at once, the same arithmetic on 16-bit lanes: the alpha lane is multiplied by
// 255, which keeps it.
inline __m128i premultiplier_2(__m128i deux) {
  // The two shuffles copy each pixel's alpha (lanes 3 and 7) into all four of its lanes. The mask
  // then puts 255 back in the alpha lanes so that alpha itself comes through unchanged.
  __m128i alpha = _mm_shufflelo_epi16(deux, _MM_SHUFFLE(3, 3, 3, 3));
  alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
  const __m128i voie_alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i facteur = _mm_or_si128(_mm_andnot_si128(voie_alpha, alpha),
                                       _mm_and_si128(voie_alpha, _mm_set1_epi16(255)));
  return fois_sur_255(deux, facteur);
}

inline __m128i premultiplier_4(__m128i quatre) {
  // The sixteen bytes are widened into two halves of two pixels each and narrowed back with
  // saturation. Every result is at most 255, so nothing is clipped.
  const __m128i zero = _mm_setzero_si128();
  return _mm_packus_epi16(premultiplier_2(_mm_unpacklo_epi8(quatre, zero)),
                          premultiplier_2(_mm_unpackhi_epi8(quatre, zero)));
}
#endif

// Reads the four bytes of a pixel as one word in machine order, so it can be broadcast to every
// pixel of a vector.
std::uint32_t mot(const Pixel& p) {
  std::uint32_t m;
  std::memcpy(&m, p.data(), 4);
  return m;
}

Pixel premultiplier(const Couleur& c) {
  return {premultiplier(c.r, c.a), premultiplier(c.v, c.a), premultiplier(c.b, c.a), c.a};
}

// Source-over of the premultiplied source s on d.
inline void par_dessus(std::uint8_t* d, const std::uint8_t* s) {
  // Each component becomes s + d × (255 − sa) ÷ 255. An opaque source gives reste = 0 and replaces
  // d, and a fully transparent premultiplied source (all zero) leaves d as it was.
  const std::uint32_t reste = 255u - s[3];
  d[0] = static_cast<std::uint8_t>(s[0] + diviser_par_255(d[0] * reste));
  d[1] = static_cast<std::uint8_t>(s[1] + diviser_par_255(d[1] * reste));
  d[2] = static_cast<std::uint8_t>(s[2] + diviser_par_255(d[2] * reste));
  d[3] = static_cast<std::uint8_t>(s[3] + diviser_par_255(d[3] * reste));
}

// Multiply of the premultiplied source s on d, each component in one rounded division:
// (s·d + s·(255 − da) + d·(255 − sa)) ÷ 255, which never exceeds 255 nor the new alpha.
inline void produit(std::uint8_t* d, const std::uint8_t* s) {
  // For example, an opaque white d (da = dc = 255) under an opaque source gives s·255 ÷ 255, which
  // is the source itself, while an opaque black d gives 0: multiply keeps the darker of the two.
  const std::uint32_t sa = s[3], da = d[3];
  const std::uint32_t hors_d = 255 - da, hors_s = 255 - sa;
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t dc = d[c];
    d[c] = static_cast<std::uint8_t>(diviser_par_255(s[c] * (hors_d + dc) + dc * hors_s));
  }
  d[3] = static_cast<std::uint8_t>(diviser_par_255(255 * (sa + da) - sa * da));
}

// The premultiplied paint at each coverage value: every byte × v ÷ 255.
struct PeintureCouverte {
  // selon[v] holds the premultiplied paint scaled by coverage v, so selon[0] is all zero and
  // selon[255] is the paint at full coverage. Each pixel then costs one table lookup instead of
  // four multiplications.
  std::array<Pixel, 256> selon;
  bool opaque;  // full coverage is fully opaque
  Fusion fusion;

  PeintureCouverte(const Couleur& couleur, Fusion f) : fusion(f) {
    const Pixel p = premultiplier(couleur);
    for (std::uint32_t v = 0; v < 256; ++v) {
      for (int c = 0; c < 4; ++c) selon[v][c] = static_cast<std::uint8_t>(diviser_par_255(p[c] * v));
    }
    opaque = p[3] == 255;
  }

  void appliquer(std::uint8_t* d, std::uint32_t v) const {
    const Pixel& s = selon[v];
    if (fusion == Fusion::par_dessus) {
      // Under source-over, an opaque source at full coverage would give back the source anyway, so
      // it is written directly.
      if (v == 255 && opaque) {
        std::memcpy(d, s.data(), 4);
      } else {
        par_dessus(d, s.data());
      }
    } else {
      produit(d, s.data());
    }
  }

  // One row of coverage values onto one row of pixels.
  void ligne(std::uint8_t* d, const std::uint8_t* couverture, std::uint32_t n) const {
    std::uint32_t x = 0;
#if defined(__SSE2__)
    // The vector path is used only for source-over. source is selon[255] repeated four times and
    // reste is 255 minus its alpha, the same values appliquer would use at v = 255.
    const bool par_quatre = fusion == Fusion::par_dessus;
    const __m128i source = _mm_set1_epi32(static_cast<int>(mot(selon[255])));
    const __m128i reste = _mm_set1_epi16(static_cast<short>(255 - selon[255][3]));
#endif
    while (x < n) {
      // Eight coverage bytes are read as one word, so eight uncovered pixels are skipped with one
      // test. Fewer than eight remaining pixels always go one at a time below.
      if (x + 8 <= n) {
        std::uint64_t huit;
        std::memcpy(&huit, couverture + x, 8);
        // Runs of zero coverage are skipped eight at a time.
        if (huit == 0) {
          x += 8;
          continue;
        }
#if defined(__SSE2__)
        // Four fully covered pixels source-over at once.
        if (par_quatre && static_cast<std::uint32_t>(huit) == 0xFFFFFFFFu) {
          std::uint8_t* p = d + 4 * static_cast<std::size_t>(x);
          __m128i r = source;
          if (!opaque) {
            __m128i v;
            std::memcpy(&v, p, 16);
            const __m128i zero = _mm_setzero_si128();
            // For a translucent paint, each destination byte × reste ÷ 255 is added bytewise to
            // the paint. This is par_dessus done on four pixels at once.
            r = _mm_add_epi8(source, _mm_packus_epi16(fois_sur_255(_mm_unpacklo_epi8(v, zero), reste),
                                                      fois_sur_255(_mm_unpackhi_epi8(v, zero), reste)));
          }
          std::memcpy(p, &r, 16);
          x += 4;
          continue;
        }
#endif
      }
      const std::uint32_t v = couverture[x];
      if (v != 0) appliquer(d + 4 * static_cast<std::size_t>(x), v);
      ++x;
    }
  }
};

// round(c × opacite) for every byte value.
std::array<std::uint8_t, 256> table_d_opacite(float opacite) {
  std::array<std::uint8_t, 256> t;
  // The opacity is clamped to [0, 1] first. At 0.5, for example, 255 maps to 128 (127.5 rounded
  // away from zero) and 1 maps to 1.
  const double o = std::clamp(static_cast<double>(opacite), 0.0, 1.0);
  for (int c = 0; c < 256; ++c) t[c] = static_cast<std::uint8_t>(std::lround(c * o));
  return t;
}

// Catmull-Rom weights of the four samples around a position t in [0, 1).
std::array<double, 4> poids_bicubiques(double t) {
  // The four weights always add up to 1, and at t = 0 they are {0, 1, 0, 0}. A point on a pixel's
  // centre therefore returns that pixel exactly.
  const double t2 = t * t, t3 = t2 * t;
  return {(-t3 + 2 * t2 - t) * 0.5, (3 * t3 - 5 * t2 + 2) * 0.5, (-3 * t3 + 4 * t2 + t) * 0.5,
          (t3 - t2) * 0.5};
}

class Echantillonneur {
 public:
  // The sampler keeps a pointer to the source's bytes rather than a copy, so the source must
  // outlive it and stay unchanged while it is in use.
  Echantillonneur(const Surface& s, Filtrage f)
      : octets_(s.octets()), largeur_(s.largeur()), hauteur_(s.hauteur()), filtrage_(f) {}

  // The source around the point (u, v) of its own pixels, premultiplied.
  Pixel prendre(double u, double v) const {
    // The point lies on the source's placed rectangle give or take a pixel; the bounds keep
    // the conversions below defined whatever the rounding.
    u = std::clamp(u, -4.0, largeur_ + 4.0);
    v = std::clamp(v, -4.0, hauteur_ + 4.0);
    // Nearest sampling takes the pixel whose square holds the point. For example, u = 3.9 reads
    // column 3.
    if (filtrage_ == Filtrage::plus_proche) {
      return lu(static_cast<std::int64_t>(std::floor(u)), static_cast<std::int64_t>(std::floor(v)));
    }
    // Pixel centres lie at integer + 0.5, so the 0.5 shift puts them on integers. For example, u =
    // 10.5 gives fx = 10, weight 1 on column 10, and reads columns 9 to 12.
    const double fx = u - 0.5, fy = v - 0.5;
    const double bx = std::floor(fx), by = std::floor(fy);
    const std::array<double, 4> px = poids_bicubiques(fx - bx), py = poids_bicubiques(fy - by);
    const auto ix = static_cast<std::int64_t>(bx), iy = static_cast<std::int64_t>(by);
    double somme[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; ++j) {
      double rangee[4] = {0, 0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        const Pixel p = lu(ix - 1 + i, iy - 1 + j);
        for (int c = 0; c < 4; ++c) rangee[c] += px[i] * p[c];
      }
      for (int c = 0; c < 4; ++c) somme[c] += py[j] * rangee[c];
    }
    Pixel r;
    r[3] = octet(somme[3]);
    // Catmull-Rom weights can be negative, so a sum may overshoot. Capping each colour at the
    // rounded alpha keeps the result a valid premultiplied pixel, with colour no greater than
    // alpha.
    for (int c = 0; c < 3; ++c) r[c] = std::min(octet(somme[c]), r[3]);
    return r;
  }

 private:
  static std::uint8_t octet(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
  }
  Pixel lu(std::int64_t x, std::int64_t y) const {
    // Reads outside the source repeat its edge pixels, which assumes a source of at least one
    // pixel.
    x = std::clamp<std::int64_t>(x, 0, largeur_ - 1);
    y = std::clamp<std::int64_t>(y, 0, hauteur_ - 1);
    Pixel p;
    std::memcpy(p.data(), octets_ + 4 * (static_cast<std::size_t>(y) * largeur_ + x), 4);
    return p;
  }

  const std::uint8_t* octets_;
  std::int64_t largeur_, hauteur_;
  Filtrage filtrage_;
};

}  // namespace

const std::uint8_t* table_de_depremultiplication() {
  // The table is built once on first use (static local initialisation) and is shared afterwards;
  // it has 256 rows by alpha of 256 entries by component. Row 0 stays zero, and each other entry
  // is c ÷ (a ÷ 255) rounded and capped at 255. For example, a = 128 and c = 100 give 199.7, which
  // becomes 199.
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(256 * 256, 0);
    for (int a = 1; a < 256; ++a) {
      const double k = a / 255.0;
      for (int c = 0; c < 256; ++c) {
        const double v = std::min(255.0, std::max(0.0, c / k + 0.5));
        t[a * 256 + c] = static_cast<std::uint8_t>(std::trunc(v));
      }
    }
    return t;
  }();
  return table.data();
}

// There is no bounds check: the caller keeps x below largeur and y below hauteur.
std::array<std::uint8_t, 4> Surface::pixel(std::uint32_t x, std::uint32_t y) const {
  std::array<std::uint8_t, 4> p;
  std::memcpy(p.data(), octets_.get() + 4 * (static_cast<std::size_t>(y) * largeur_ + x), 4);
  return p;
}

std::optional<Surface> nouvelle_surface(std::uint32_t largeur, std::uint32_t hauteur) {
  std::optional<Surface> s = FabriqueDeSurface::allouer(largeur, hauteur);
  // Every byte is set to zero, which is transparent black everywhere.
  if (s) std::memset(s->octets(), 0, s->taille_en_octets());
  return s;
}

std::optional<Surface> surface_a_remplir(std::uint32_t largeur, std::uint32_t hauteur) {
  // The memory is neither faulted in nor cleared, so every pixel must be written before it is
  // read.
  return FabriqueDeSurface::allouer(largeur, hauteur, FabriqueDeSurface::Memoire::AuBesoin);
}

std::optional<Surface> surface_depuis_octets(std::uint32_t largeur, std::uint32_t hauteur,
                                             const std::vector<std::uint8_t>& octets) {
  // The expected length is worked out in 128 bits, like in allouer. A pixel whose colour exceeds
  // its alpha is not a valid premultiplied pixel, so the whole input is refused.
  if (octets.size() != static_cast<unsigned __int128>(largeur) * hauteur * 4) return std::nullopt;
  for (std::size_t i = 0; i < octets.size(); i += 4) {
    const std::uint8_t a = octets[i + 3];
    if (octets[i] > a || octets[i + 1] > a || octets[i + 2] > a) return std::nullopt;
  }
  std::optional<Surface> s = FabriqueDeSurface::allouer(largeur, hauteur);
  if (s) std::memcpy(s->octets(), octets.data(), octets.size());
  return s;
}

namespace {

// n bytes of straight pixels premultiplied into `dst`.
void premultiplier_octets(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 16 <= n; i += 16) {
    __m128i p;
    std::memcpy(&p, src + i, 16);
    // The test is true only when all four pixels have alpha 0xFF, since the alpha byte is the high
    // byte of each little-endian word. Such groups are copied unchanged and the rest go through
    // the vector premultiply.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, opaque), opaque)) != 0xFFFF) {
      p = premultiplier_4(p);
    }
    std::memcpy(dst + i, &p, 16);
  }
#endif
  // An opaque pixel is multiplied by 255 ÷ 255 and comes out unchanged.
  for (; i < n; i += 4) premultiplier_pixel(src + i, dst + i);
}

std::size_t octets_par_ligne(std::uint32_t largeur) { return std::size_t{largeur} * 4; }

// `f(debut, taille)` over the surface's bytes in blocks of whole rows, spread over the cores.
template <class F>
void par_blocs_de_lignes(const Surface& surface, Parallelisme& parallelisme, F&& f) {
  constexpr std::size_t LIGNES = 64;
  // Each task covers 64 whole rows and the last one is shorter. For example, a 1,000 × 150 surface
  // has 4,000-byte rows and 256,000-byte blocks, so 600,000 bytes become three tasks of 256,000,
  // 256,000 and 88,000 bytes. The blocks never overlap, so the tasks write separate bytes.
  const std::size_t bloc = LIGNES * octets_par_ligne(surface.largeur());
  const std::size_t total = surface.taille_en_octets();
  parallelisme.executer((total + bloc - 1) / bloc, [&](std::size_t i) {
    f(i * bloc, std::min(bloc, total - i * bloc));
  });
}

}  // namespace

Resultat<Surface> image_en_surface(const ImageRvba& image) {
  // Single-threaded form: SansParallelisme stands in for the facility so both forms share one
  // body.
  SansParallelisme seul;
  return image_en_surface(image, seul);
}

Resultat<Surface> image_en_surface(const ImageRvba& image, Parallelisme& parallelisme) {
  std::optional<Surface> s = FabriqueDeSurface::allouer(image.largeur, image.hauteur);
  if (!s) {
    return Echec(Erreur::image(
        fmt::format("image de {} × {} : trop grande", image.largeur, image.hauteur)));
  }
  // The image must carry exactly four bytes per pixel, because each block reads the same offsets
  // from the image that it writes in the surface.
  if (image.pixels.size() != s->taille_en_octets()) {
    invariant_rompu("une image a quatre octets par pixel");
  }
  par_blocs_de_lignes(*s, parallelisme, [&](std::size_t debut, std::size_t taille) {
    premultiplier_octets(image.pixels.data() + debut, s->octets() + debut, taille);
  });
  return std::move(*s);
}

namespace {

bool dans(const ZonePixels& zone, std::uint32_t largeur, std::uint32_t hauteur) {
  // Empty zones such as x0 == x1 pass, and then copy no rows or columns.
  return zone.x0 <= zone.x1 && zone.y0 <= zone.y1 && zone.x1 <= largeur && zone.y1 <= hauteur;
}

// Byte offset of pixel (x, y) in rows of `largeur` pixels.
std::size_t decalage(std::uint32_t largeur, std::uint32_t x, std::uint32_t y) {
  return 4 * (static_cast<std::size_t>(y) * largeur + x);
}

}  // namespace

void image_dans_zone(const ImageRvba& image, Surface& surface, const ZonePixels& zone) {
  if (surface.largeur() != image.largeur || surface.hauteur() != image.hauteur ||
      image.pixels.size() != surface.taille_en_octets() ||
      !dans(zone, image.largeur, image.hauteur)) {
    invariant_rompu("une surface reçoit les pixels d'une image de sa taille");
  }
  for (std::uint32_t y = zone.y0; y < zone.y1; ++y) {
    // The image and the surface have the same width, so one offset serves both buffers.
    const std::size_t d = decalage(image.largeur, zone.x0, y);
    premultiplier_octets(image.pixels.data() + d, surface.octets() + d, 4 * std::size_t{zone.largeur()});
  }
}

void copier_zone(const Surface& de, Surface& vers, const ZonePixels& zone) {
  if (de.largeur() != vers.largeur() || de.hauteur() != vers.hauteur() ||
      !dans(zone, de.largeur(), de.hauteur())) {
    invariant_rompu("une zone se copie entre surfaces de même taille");
  }
  for (std::uint32_t y = zone.y0; y < zone.y1; ++y) {
    const std::size_t d = decalage(de.largeur(), zone.x0, y);
    std::memcpy(vers.octets() + d, de.octets() + d, 4 * std::size_t{zone.largeur()});
  }
}

namespace {

// One output pixel of surface_en_image.
inline void pixel_rendu(const std::uint8_t* s, const std::uint8_t* p, const std::uint8_t* table,
                        std::uint8_t* o) {
  std::uint8_t pp[4];
  // There are three cases. An opaque surface pixel is already its own straight form. A pixel equal
  // to the premultiplied original gives back the original's straight bytes, which keeps colours
  // that the round trip would lose (200 at alpha 128 would come back as 199, and a transparent
  // pixel keeps its hidden colour). Anything else goes through the table.
  if (s[3] == 255) {
    std::memcpy(o, s, 4);
  } else if (premultiplier_pixel(p, pp), std::memcmp(s, pp, 4) == 0) {
    std::memcpy(o, p, 4);
  } else {
    const std::uint8_t* ligne = table + s[3] * 256;
    o[0] = ligne[s[0]];
    o[1] = ligne[s[1]];
    o[2] = ligne[s[2]];
    o[3] = s[3];
  }
}

// n bytes of surface pixels `s` back to straight pixels in `o`, `p` holding the original's.
void convertir_octets(const std::uint8_t* s, const std::uint8_t* p, std::uint8_t* o,
                      std::size_t n) {
  const std::uint8_t* table = table_de_depremultiplication();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four pixels at a time while each is untouched (S = P premultiplied: P) or opaque (S).
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 16 <= n; i += 16) {
    __m128i vs, vp;
    std::memcpy(&vs, s + i, 16);
    // plein marks the opaque pixels. Four opaque pixels are copied as they are, and a mix of
    // opaque and untouched pixels is chosen lane by lane: original bytes where the pixel equals
    // the premultiplied original, surface bytes elsewhere.
    const __m128i plein = _mm_cmpeq_epi32(_mm_and_si128(vs, opaque), opaque);
    if (_mm_movemask_epi8(plein) == 0xFFFF) {
      std::memcpy(o + i, &vs, 16);
      continue;
    }
    std::memcpy(&vp, p + i, 16);
    const __m128i egal = _mm_cmpeq_epi32(vs, premultiplier_4(vp));
    if (_mm_movemask_epi8(_mm_or_si128(egal, plein)) == 0xFFFF) {
      const __m128i r = _mm_or_si128(_mm_and_si128(egal, vp), _mm_andnot_si128(egal, vs));
      std::memcpy(o + i, &r, 16);
    } else {
      for (std::size_t k = i; k < i + 16; k += 4) pixel_rendu(s + k, p + k, table, o + k);
    }
  }
#endif
  for (; i < n; i += 4) pixel_rendu(s + i, p + i, table, o + i);
}

void verifier_retour(const Surface& surface, const ImageRvba& original) {
  // Conversion reads the original's pixel at the same byte offset as the surface's, so both must
  // have the same size.
  if (surface.largeur() != original.largeur || surface.hauteur() != original.hauteur ||
      original.pixels.size() != surface.taille_en_octets()) {
    invariant_rompu("une surface revient à l'image dont elle est faite");
  }
}

}  // namespace

ImageRvba surface_en_image(const Surface& surface, const ImageRvba& original) {
  verifier_retour(surface, original);
  const std::uint8_t* s = surface.octets();
  const std::uint8_t* p = original.pixels.data();
  const std::size_t n = surface.taille_en_octets();
  std::vector<std::uint8_t> sortie;
  // The capacity is reserved and faulted in first, so the inserts below never reallocate. Each 16
  // KiB block is converted in a buffer on the stack and appended, so the output is written only
  // once.
  sortie.reserve(n);
  preparer_memoire(sortie.data(), n);
  // Converted in blocks held in cache, then appended: the output is written once.
  constexpr std::size_t BLOC = 16384;
  alignas(16) std::uint8_t bloc[BLOC];
  for (std::size_t debut = 0; debut < n; debut += BLOC) {
    const std::size_t fin = std::min(n, debut + BLOC);
    convertir_octets(s + debut, p + debut, bloc, fin - debut);
    sortie.insert(sortie.end(), bloc, bloc + (fin - debut));
  }
  Resultat<ImageRvba> image = nouvelle_image(original.largeur, original.hauteur, std::move(sortie));
  // Failing to build an image of the original's own size is treated as a broken invariant.
  if (!image) invariant_rompu("une surface revient à l'image dont elle est faite", image.error());
  return std::move(*image);
}

void surface_en_zone(const Surface& surface, const ImageRvba& original, const ZonePixels& zone,
                     std::uint8_t* sortie, std::size_t pas) {
  verifier_retour(surface, original);
  // Output row y goes to sortie + (y − y0) × pas, with the zone's top-left pixel at sortie[0]. A
  // zone 20 pixels wide, for example, needs pas ≥ 80.
  if (!dans(zone, surface.largeur(), surface.hauteur()) || pas < 4 * std::size_t{zone.largeur()}) {
    invariant_rompu("une surface revient à l'image dont elle est faite");
  }
  for (std::uint32_t y = zone.y0; y < zone.y1; ++y) {
    const std::size_t d = decalage(surface.largeur(), zone.x0, y);
    convertir_octets(surface.octets() + d, original.pixels.data() + d,
                     sortie + (y - zone.y0) * pas, 4 * std::size_t{zone.largeur()});
  }
}

void peindre(Surface& surface, const Forme& forme, Couleur couleur, Fusion fusion) {
  // A multiply paint is not skipped even when its alpha is 0.
  if (fusion == Fusion::par_dessus && couleur.a == 0) return;  // leaves every pixel as it was
  const PeintureCouverte peinture(couleur, fusion);
  const std::uint32_t largeur = surface.largeur();
  std::uint8_t* octets = surface.octets();
  parcourir_couverture(forme, largeur, surface.hauteur(), [&](const TuileDeCouverture& t) {
    for (std::uint32_t y = 0; y < t.hauteur; ++y) {
      // Only the covered stretch of the row: the pixels around it stay as they are.
      const std::uint8_t* c = t.valeurs + y * t.pas;
      // Only the stretch from the first to the last covered pixel of each row is passed to
      // utiliser and painted. For example, coverage 0, 0, 12, 255, 0 gives debut = 2 and fin = 4,
      // so two pixels are painted.
      std::uint32_t debut = 0, fin = t.largeur;
      while (debut < fin && c[debut] == 0) ++debut;
      while (fin > debut && c[fin - 1] == 0) --fin;
      if (debut == fin) continue;
      surface.utiliser({t.x + debut, t.y + y, t.x + fin, t.y + y + 1});
      std::uint8_t* d = octets + 4 * ((static_cast<std::size_t>(t.y) + y) * largeur + t.x + debut);
      peinture.ligne(d, c + debut, fin - debut);
    }
  });
}

void peindre_a_travers(Surface& surface, const Couverture& masque, std::int64_t x,
                       std::int64_t y, Couleur couleur, Fusion fusion) {
  if (fusion == Fusion::par_dessus && couleur.a == 0) return;
  // The mask may sit partly off the surface. For example, x = −3 with a mask 10 wide on a surface
  // 5 wide clips to x0 = 0 and x1 = 5, and reading starts at mask column x0 − x = 3.
  const std::int64_t x0 = std::max<std::int64_t>(x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(x + masque.largeur(), surface.largeur());
  const std::int64_t y1 = std::min<std::int64_t>(y + masque.hauteur(), surface.hauteur());
  if (x0 >= x1 || y0 >= y1) return;
  surface.utiliser({static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                    static_cast<std::uint32_t>(x1), static_cast<std::uint32_t>(y1)});
  const PeintureCouverte peinture(couleur, fusion);
  for (std::int64_t ly = y0; ly < y1; ++ly) {
    std::uint8_t* d = surface.octets() + 4 * (static_cast<std::size_t>(ly) * surface.largeur() + x0);
    // The mask has one byte per pixel and rows of masque.largeur() bytes.
    const std::uint8_t* c =
        masque.octets() + static_cast<std::size_t>(ly - y) * masque.largeur() + (x0 - x);
    peinture.ligne(d, c, static_cast<std::uint32_t>(x1 - x0));
  }
}

void poser_surface(Surface& cible, const Surface& calque, std::int64_t x, std::int64_t y,
                   float opacite) {
  // The negated test also turns away a NaN opacity.
  if (!(opacite > 0)) return;
  const std::int64_t x0 = std::max<std::int64_t>(x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(x + calque.largeur(), cible.largeur());
  const std::int64_t y1 = std::min<std::int64_t>(y + calque.hauteur(), cible.hauteur());
  if (x0 >= x1 || y0 >= y1) return;
  cible.utiliser({static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                  static_cast<std::uint32_t>(x1), static_cast<std::uint32_t>(y1)});
  const std::array<std::uint8_t, 256> echelle = table_d_opacite(opacite);
  // At full opacity, opaque layer pixels are copied and the rest are laid source-over. Below it,
  // all four bytes are scaled by one rounded table, so the colour stays no greater than the alpha.
  const bool entiere = opacite >= 1;
  for (std::int64_t ly = y0; ly < y1; ++ly) {
    std::uint8_t* d = cible.octets() + 4 * (static_cast<std::size_t>(ly) * cible.largeur() + x0);
    const std::uint8_t* s =
        calque.octets() + 4 * (static_cast<std::size_t>(ly - y) * calque.largeur() + (x0 - x));
    for (std::int64_t n = x1 - x0; n > 0; --n, d += 4, s += 4) {
      if (s[3] == 0) continue;  // transparent: nothing to lay
      if (entiere) {
        if (s[3] == 255) {
          std::memcpy(d, s, 4);
        } else {
          par_dessus(d, s);
        }
      } else {
        const std::uint8_t p[4] = {echelle[s[0]], echelle[s[1]], echelle[s[2]], echelle[s[3]]};
        par_dessus(d, p);
      }
    }
  }
}

void dessiner_surface(Surface& cible, const Surface& source, const Affine& placement,
                      float opacite, Filtrage filtrage) {
  if (!(opacite > 0)) return;
  const std::optional<Affine> inverse = placement.inverse();
  // A placement with no inverse (a zero scale, for example) draws nothing.
  if (!inverse) return;
  const double l = source.largeur(), h = source.hauteur();
  // The source rectangle's four corners, once placed, bound the area whose coverage is walked.
  const PointD coins[4] = {placement.appliquer({0, 0}), placement.appliquer({l, 0}),
                           placement.appliquer({l, h}), placement.appliquer({0, h})};
  const std::array<std::uint8_t, 256> echelle = table_d_opacite(opacite);
  const Echantillonneur echantillonneur(source, filtrage);
  const std::uint32_t largeur = cible.largeur();
  std::uint8_t* octets = cible.octets();
  parcourir_couverture_polygone(coins, true, largeur, cible.hauteur(),
                                [&](const TuileDeCouverture& t) {
    cible.utiliser({t.x, t.y, t.x + t.largeur, t.y + t.hauteur});
    for (std::uint32_t y = 0; y < t.hauteur; ++y) {
      const std::uint8_t* c = t.valeurs + y * t.pas;
      std::uint8_t* d = octets + 4 * ((static_cast<std::size_t>(t.y) + y) * largeur + t.x);
      for (std::uint32_t x = 0; x < t.largeur; ++x, d += 4) {
        const std::uint32_t v = c[x];
        if (v == 0) continue;
        // Each covered pixel's centre is mapped back into the source's own pixels and sampled
        // there. The sample is then scaled by the opacity and by the coverage before being laid
        // source-over.
        const PointD q = inverse->appliquer({t.x + x + 0.5, t.y + y + 0.5});
        const Pixel p = echantillonneur.prendre(q.x, q.y);
        std::uint8_t s[4];
        for (int k = 0; k < 4; ++k) {
          s[k] = static_cast<std::uint8_t>(diviser_par_255(echelle[p[k]] * v));
        }
        par_dessus(d, s);
      }
    }
  });
}

void tracer_sur_surface(Surface& surface, const Chemin& chemin, const Trace& trace, Bout bout,
                        Jointure jointure) {
  peindre(surface, Forme::contour(chemin, Trait{trace.epaisseur, 4, bout, jointure}),
          trace.couleur, Fusion::par_dessus);
}

void surligner_sur_surface(Surface& surface, const Chemin& chemin, const Trace& trace) {
  // A highlight is drawn with flat ends and round joints and multiplied into the surface, so it
  // darkens what lies under it rather than covering it.
  peindre(surface, Forme::contour(chemin, Trait{trace.epaisseur, 4, Bout::plat, Jointure::ronde}),
          trace.couleur, Fusion::produit);
}

void remplir_sur_surface(Surface& surface, const Chemin& chemin, Couleur couleur) {
  peindre(surface, Forme::remplissage(chemin), couleur, Fusion::par_dessus);
}

std::optional<Chemin> chemin_dessinable(Chemin chemin) {
  // Fewer than two points, or any non-finite point, leaves nothing to draw.
  if (chemin.points().size() < 2 || !chemin.est_fini()) return std::nullopt;
  return chemin;
}

std::optional<Rect> rectangle(float x, float y, float largeur, float hauteur) {
  // Each value is checked for being finite, and so are the sums, so x = 3e38 with largeur = 3e38
  // is refused for overflowing. A zero width or height is allowed.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(largeur) ||
      !std::isfinite(hauteur) || largeur < 0 || hauteur < 0 || !std::isfinite(x + largeur) ||
      !std::isfinite(y + hauteur)) {
    return std::nullopt;
  }
  return Rect{x, y, largeur, hauteur};
}

Chemin chemin_rectangle(const Rect& r) {
  Chemin c;
  // The corners are added top-left, top-right, bottom-right, bottom-left, with y growing
  // downwards.
  c.deplacer(r.x, r.y);
  c.ligne(r.x + r.largeur, r.y);
  c.ligne(r.x + r.largeur, r.y + r.hauteur);
  c.ligne(r.x, r.y + r.hauteur);
  c.fermer();
  return c;
}

std::optional<Chemin> chemin_ovale(const Rect& r) {
  // Control points at 0.5522848 of the radius put each quarter within 0.03 % of the ellipse.
  const float k = 0.5522848f;
  const float rx = r.largeur / 2, ry = r.hauteur / 2;
  const float cx = r.x + rx, cy = r.y + ry;
  const float kx = k * rx, ky = k * ry;
  Chemin c;
  // Four cubic quarters start at the rightmost point and pass through the bottom, left and top
  // points. The path is checked afterwards, and none is returned when extreme values made any
  // point infinite or NaN.
  c.deplacer(cx + rx, cy);
  c.cubique(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
  c.cubique(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
  c.cubique(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
  c.cubique(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
  c.fermer();
  if (!c.est_fini()) return std::nullopt;
  return c;
}

Chemin chemin_rectangle_arrondi(float gauche, float haut, float droite, float bas, float rayon) {
  const float r = rayon;
  // For example, a radius of 10 puts the control points about 5.52 from each corner's ends.
  const float k = 0.5522848f * r;  // control distance of a cubic quarter circle
  Chemin c;
  // The outline starts on the top edge just after the top-left corner and runs right, down, left
  // and up, closing each side with its quarter circle.
  c.deplacer(gauche + r, haut);
  c.ligne(droite - r, haut);
  c.cubique(droite - r + k, haut, droite, haut + r - k, droite, haut + r);
  c.ligne(droite, bas - r);
  c.cubique(droite, bas - r + k, droite - r + k, bas, droite - r, bas);
  c.ligne(gauche + r, bas);
  c.cubique(gauche + r - k, bas, gauche, bas - r + k, gauche, bas - r);
  c.ligne(gauche, haut + r);
  c.cubique(gauche, haut + r - k, gauche + r - k, haut, gauche + r, haut);
  c.fermer();
  return c;
}

}  // namespace coeur
