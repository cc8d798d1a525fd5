// Flattening a 4K capture: 50 mixed annotations, a framed image with a wide shadow and a tiled
// watermark. The first render prepares the frame, the second finds it in the loaded original.
// The editor's live picture of the same capture, flattened whole or incrementally.
// For scale, ImageMagick draws comparable shapes on the same pixels in the same run.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "filigrane_dessin.hpp"
#include "rendu.hpp"
#include "rendu_progressif.hpp"

using namespace coeur;

// The process environment, handed to posix_spawn so convert runs with the same variables.
extern char** environ;

namespace {

constexpr std::uint32_t LARGEUR = 3840;
constexpr std::uint32_t HAUTEUR = 2160;

// Something like a screen: a soft gradient, flat panels and dark lines of "text".
ImageRvba capture_4k() {
  // Four bytes per pixel, row by row, 3840 × 2160 × 4 bytes.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(LARGEUR) * HAUTEUR * 4);
  for (std::uint32_t y = 0; y < HAUTEUR; ++y) {
    for (std::uint32_t x = 0; x < LARGEUR; ++x) {
      std::uint8_t* p = px.data() + 4 * (static_cast<std::size_t>(y) * LARGEUR + x);
      // Red rises from 200 at the left edge to 239 at the right; at x = 1920 it is 200 + 76800 /
      // 3840 = 220.
      p[0] = static_cast<std::uint8_t>(200 + x * 40 / LARGEUR);
      // Green rises from 210 at the top to 239 at the bottom; blue and alpha stay constant.
      p[1] = static_cast<std::uint8_t>(210 + y * 30 / HAUTEUR);
      p[2] = 235;
      p[3] = 255;
    }
  }
  // A fixed seed draws the same 120 rectangles on every run.
  std::mt19937 gen(4);
  for (int i = 0; i < 120; ++i) {
    const std::uint32_t x0 = gen() % LARGEUR, y0 = gen() % HAUTEUR;
    // Every third rectangle (i = 0, 3, 6…) may be up to 405 pixels tall, a panel; the others are 6
    // to 19 pixels, lines of text.
    const std::uint32_t l = 40 + gen() % 600, h = 6 + gen() % (i % 3 == 0 ? 400 : 14);
    const std::uint8_t gris = static_cast<std::uint8_t>(gen() % 256);
    // The bounds are clipped to the image, so rectangles near the right or bottom edge are cut
    // short.
    for (std::uint32_t y = y0; y < std::min(HAUTEUR, y0 + h); ++y) {
      for (std::uint32_t x = x0; x < std::min(LARGEUR, x0 + l); ++x) {
        std::uint8_t* p = px.data() + 4 * (static_cast<std::size_t>(y) * LARGEUR + x);
        // Red and green take the grey value, blue is half of it plus 100; alpha is left at 255.
        p[0] = p[1] = gris;
        p[2] = static_cast<std::uint8_t>(gris / 2 + 100);
      }
    }
  }
  // The buffer has exactly LARGEUR × HAUTEUR × 4 bytes, and the result of nouvelle_image is
  // dereferenced directly.
  return *nouvelle_image(LARGEUR, HAUTEUR, std::move(px));
}

// Random walk of n points including depart: each step adds the drift plus a uniform draw in [-pas,
// pas] to x, and a third of another draw to y, clamped to the image.
std::vector<Point> marche(std::mt19937& gen, Point depart, int n, float pas, float derive) {
  std::uniform_real_distribution<float> d(-pas, pas);
  std::vector<Point> points{depart};
  for (int i = 1; i < n; ++i) {
    const Point p = points.back();
    points.push_back({std::clamp(p.x + derive + d(gen), 0.0f, float(LARGEUR)),
                      std::clamp(p.y + d(gen) / 3, 0.0f, float(HAUTEUR))});
  }
  return points;
}

// 50 annotations: 8 texts, 8 steps, 9 masks (each pattern on each zone shape), 5 highlighter
// strokes, 8 arrows, 4 lines, 3 rectangles, 3 ellipses and 2 pencil strokes.
std::vector<Annotation> annotations_melangees() {
  // Fixed seed, so the highlighter and pencil walks are the same on every run.
  std::mt19937 gen(9);
  std::vector<Annotation> a;
  const Couleur rouge{230, 40, 40, 255}, bleu{30, 111, 255, 255}, jaune{255, 212, 0, 255};
  const char* textes[] = {"Cliquez ici", "Erreur 404 : page introuvable",
                          "Nouveau",     "Ligne un\nLigne deux",
                          "Important !", "Version 2.4.1",
                          "Attention",   "Fin du parcours"};
  // Texts step 430 right and 230 down, size 24 to 73; blue when i is a multiple of 3, red
  // otherwise; even i are bold with a white contour of 3.
  for (int i = 0; i < 8; ++i) {
    std::optional<Trace> contour;
    if (i % 2 == 0) contour = Trace{{255, 255, 255, 255}, 3};
    a.push_back({Annotation::Texte{{float(200 + 430 * i), float(150 + 230 * i)},
                                   textes[i],
                                   float(24 + 7 * i),
                                   i % 3 ? rouge : bleu,
                                   i % 2 ? Graisse::normale : Graisse::grasse,
                                   contour}});
  }
  // Steps are numbered 1 to 8 along a rising diagonal; odd ones are yellow squares, even ones blue
  // circles.
  for (int i = 0; i < 8; ++i) {
    a.push_back({Annotation::Etape{static_cast<std::uint32_t>(i + 1),
                                   {float(300 + 440 * i), float(1900 - 120 * i)},
                                   float(40 + 3 * i),
                                   i % 2 ? FormeEtape::carre : FormeEtape::cercle,
                                   i % 2 ? jaune : bleu}});
  }
  const GenreMasque motifs[] = {{GenreMasque::Aplat{{20, 20, 20, 255}}},
                                {GenreMasque::Mosaique{{90, 90, 120, 255}, 14, 7}},
                                {GenreMasque::Pixelisation{16}}};
  // i / 3 picks the zone shape and i % 3 the pattern, so each pattern appears once on each shape.
  for (int i = 0; i < 9; ++i) {
    const std::uint32_t x = 250 + 390 * i, y = 600 + 70 * (i % 4);
    ZoneMasque zone;
    if (i / 3 == 0) {
      zone.variante = ZoneMasque::Rectangle{{x, y, 320, 90}};
    } else if (i / 3 == 1) {
      zone.variante = ZoneMasque::Ellipse{{x, y, 300, 160}};
    } else {
      zone.variante = ZoneMasque::Contour{
          {{x, y}, {x + 300, y + 20}, {x + 340, y + 150}, {x + 120, y + 200}, {x - 20, y + 110}}};
    }
    a.push_back({Annotation::Masque{zone, motifs[i % 3]}});
  }
  // Highlighter strokes of 20 points drifting 25 to the right per point, 28 wide, alternating
  // yellow and green.
  for (int i = 0; i < 5; ++i) {
    a.push_back({Annotation::Surligneur{
        marche(gen, {float(150 + 700 * i), float(1100 + 60 * i)}, 20, 6, 25),
        Trace{i % 2 ? Couleur{120, 255, 120, 255} : Couleur{255, 240, 60, 255}, 28}}});
  }
  for (int i = 0; i < 8; ++i) {
    const Point de{float(400 + 420 * i), float(1500 + 40 * (i % 3))};
    // Angles step 0.7 radians and lengths 50 pixels; y subtracts the sine because image y grows
    // downward.
    const float angle = 0.7f * i, longueur = 200 + 50 * i;
    a.push_back(
        {Annotation::Fleche{de,
                            {de.x + longueur * std::cos(angle), de.y - longueur * std::sin(angle)},
                            Trace{rouge, float(6 + i % 4)}}});
  }
  for (int i = 0; i < 4; ++i) {
    a.push_back({Annotation::Ligne{
        {float(100 + 900 * i), 2050}, {float(700 + 900 * i), 1980}, Trace{bleu, 5}}});
  }
  a.push_back(
      {Annotation::Rectangle{{2900, 300, 500, 260}, Trace{rouge, 6}, Couleur{255, 255, 255, 180}}});
  a.push_back({Annotation::Rectangle{{100, 900, 700, 120}, Trace{bleu, 4}, std::nullopt}});
  a.push_back({Annotation::Rectangle{{1800, 1250, 420, 300}, Trace{rouge, 8}, std::nullopt}});
  a.push_back({Annotation::Ellipse{{3100, 1400, 500, 300}, Trace{rouge, 6}, std::nullopt}});
  a.push_back(
      {Annotation::Ellipse{{900, 1700, 300, 200}, std::nullopt, Couleur{30, 111, 255, 90}}});
  a.push_back({Annotation::Ellipse{{2400, 150, 260, 260}, Trace{bleu, 5}, std::nullopt}});
  // The pencil strokes come last; document_en_direct relies on the final annotation being a
  // Crayon, or std::get throws.
  a.push_back({Annotation::Crayon{marche(gen, {500, 400}, 200, 18, 6), Trace{rouge, 4}}});
  a.push_back({Annotation::Crayon{marche(gen, {2600, 1800}, 200, 18, -5), Trace{bleu, 3}}});
  return a;
}

Cadre cadre_ombre() {
  Cadre c;
  c.bord.variante = Bord::Arrondi{24};
  c.bordure = Bordure{{200, 200, 210, 255}, 6, Relief::saillant};
  // The shadow blur of 100 is what makes preparing the frame costly in the first render.
  c.ombre = Ombre{{0, 0, 0, 140}, 100, {20, 30}};
  c.marge = 40;
  c.fond = Couleur{240, 240, 240, 255};
  return c;
}

Filigrane filigrane_en_mosaique() {
  Filigrane f;
  f.texte = "Kestrani © 2026";
  f.graisse = Graisse::grasse;
  f.couleur = {230, 40, 40, 255};
  f.lisere = Couleur{255, 255, 255, 255};
  f.opacite = 35;
  f.hauteur = Hauteur::Relative{4};
  f.angle = 30;
  f.disposition = Disposition::Mosaique{8};
  return f;
}

struct Scene {
  ImageRvba image;
  Document document;
  std::optional<FiligraneVerifie> filigrane;
};

// Built once; any validation failure aborts, so every benchmark runs on a checked document and
// watermark.
const Scene& scene() {
  static const Scene s = [] {
    Scene s;
    s.image = capture_4k();
    s.document.format = std::string(FORMAT_DOCUMENT);
    s.document.origine = Origine{"capture.png", std::string(64, 'c'), LARGEUR, HAUTEUR};
    s.document.annotations = annotations_melangees();
    s.document.cadre = cadre_ombre();
    Resultat<FiligraneVerifie> f = valider_filigrane(filigrane_en_mosaique());
    if (!f || !valider_document(s.document)) std::abort();
    s.filigrane = std::move(*f);
    return s;
  }();
  return s;
}

// Copies the pixels into a new OriginalCharge, so its frame cache starts empty on each call.
OriginalCharge charger(const Scene& s) {
  OriginalCharge o;
  o.empreinte = s.document.origine.sha256;
  o.image = s.image;
  return o;
}

// The first render of a capture: the frame is prepared.
void flatten_4k_premier(benchmark::State& etat) {
  const Scene& s = scene();
  for (auto _ : etat) {
    // The copy of the 4K image is left out of the timing.
    etat.PauseTiming();
    const OriginalCharge o = charger(s);
    etat.ResumeTiming();
    benchmark::DoNotOptimize(aplatir_document(o, s.document, &*s.filigrane));
  }
}
BENCHMARK(flatten_4k_premier)
    ->Name("flatten_4k/premier_rendu")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The next renders: the frame comes from the loaded original's cache.
void flatten_4k_second(benchmark::State& etat) {
  const Scene& s = scene();
  const OriginalCharge o = charger(s);
  // This untimed render prepares the frame in o, so the loop measures only the cached path.
  if (!aplatir_document(o, s.document, &*s.filigrane)) std::abort();
  for (auto _ : etat) benchmark::DoNotOptimize(aplatir_document(o, s.document, &*s.filigrane));
}
BENCHMARK(flatten_4k_second)
    ->Name("flatten_4k/second_rendu")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each part on its own, to see where the time goes.
void flatten_4k_annotations_seules(benchmark::State& etat) {
  const Scene& s = scene();
  // A copy without the frame, so only the original and its annotations are flattened.
  Document d = s.document;
  d.cadre.reset();
  const OriginalCharge o = charger(s);
  for (auto _ : etat) benchmark::DoNotOptimize(aplatir_sans_filigrane(o, d));
}
BENCHMARK(flatten_4k_annotations_seules)
    ->Name("flatten_4k/annotations_seules")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void flatten_4k_filigrane_seul(benchmark::State& etat) {
  const Scene& s = scene();
  for (auto _ : etat) benchmark::DoNotOptimize(apposer_filigrane(*s.filigrane, s.image));
}
BENCHMARK(flatten_4k_filigrane_seul)
    ->Name("flatten_4k/filigrane_seul")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------------------------
// The editor's live picture (no watermark): the last annotation, a pencil stroke, moved back and
// forth as while it is dragged, flattened whole each time or by the incremental state; with the
// frame of the scene (shadow of blur 100) and without a frame. "premier" is the first picture of
// a capture: nothing kept yet, the frame not prepared.

Document document_en_direct(bool encadre, float decalage) {
  // Copies the scene document and shifts every point of the last pencil stroke by decalage on both
  // axes.
  Document d = scene().document;
  if (!encadre) d.cadre.reset();
  auto& crayon = std::get<Annotation::Crayon>(d.annotations.back().variante);
  for (Point& p : crayon.points) {
    p.x += decalage;
    p.y += decalage;
  }
  return d;
}

// RenduProgressif takes the original by shared pointer.
std::shared_ptr<const OriginalCharge> original_partage() {
  return std::make_shared<const OriginalCharge>(charger(scene()));
}

void en_direct_entier(benchmark::State& etat) {
  // Argument 1 keeps the scene's frame, 0 drops it.
  const bool encadre = etat.range(0) == 1;
  const Document a = document_en_direct(encadre, 0), b = document_en_direct(encadre, 7);
  const auto o = original_partage();
  if (!aplatir_sans_filigrane(*o, a)) std::abort();  // the frame prepared
  bool pair = false;
  for (auto _ : etat) {
    // Alternating a and b makes each render differ from the one before, as a drag does.
    pair = !pair;
    benchmark::DoNotOptimize(aplatir_sans_filigrane(*o, pair ? b : a));
  }
}

// `aplatir` hands over a whole picture of its own; `rendre` only the rectangles that changed
// since the picture the caller holds, as the editor's texture takes them.
template <bool ENTIERE>
void en_direct_progressif(benchmark::State& etat) {
  const bool encadre = etat.range(0) == 1;
  const Document a = document_en_direct(encadre, 0), b = document_en_direct(encadre, 7);
  const auto o = original_partage();
  RenduProgressif rendu;
  std::uint64_t numero = 1;
  // The first render has no earlier picture; the second is numbered 2 relative to 1, and numero is
  // then 2, the number of the picture b the caller holds.
  if (!rendu.rendre(o, a, numero, std::nullopt) || !rendu.rendre(o, b, numero + 1, numero)) std::abort();
  ++numero;
  bool pair = false;
  for (auto _ : etat) {
    pair = !pair;
    if constexpr (ENTIERE) {
      benchmark::DoNotOptimize(rendu.aplatir(o, pair ? a : b));
    } else {
      // Each render gets the next number relative to the one just held: the first iteration draws
      // a as 3 relative to 2, the next b as 4 relative to 3.
      benchmark::DoNotOptimize(rendu.rendre(o, pair ? a : b, numero + 1, numero));
      ++numero;
    }
  }
}

void premier_entier(benchmark::State& etat) {
  const Document d = document_en_direct(etat.range(0) == 1, 0);
  for (auto _ : etat) {
    etat.PauseTiming();
    // A fresh original each time, so the frame is prepared inside the timed render.
    const OriginalCharge o = charger(scene());
    etat.ResumeTiming();
    benchmark::DoNotOptimize(aplatir_sans_filigrane(o, d));
  }
}

void premier_progressif(benchmark::State& etat) {
  const Document d = document_en_direct(etat.range(0) == 1, 0);
  for (auto _ : etat) {
    etat.PauseTiming();
    // A new incremental state and a new original each iteration, built and destroyed outside the
    // timing, so only the first render is measured.
    std::optional<RenduProgressif> rendu(std::in_place);
    const auto o = original_partage();
    etat.ResumeTiming();
    benchmark::DoNotOptimize(rendu->rendre(o, d, 1, std::nullopt));
    etat.PauseTiming();
    rendu.reset();
    etat.ResumeTiming();
  }
}

// Each live benchmark runs with the frame (cadre 1) and without (cadre 0).
#define EN_DIRECT(fonction, nom)                                                             \
  BENCHMARK(fonction)->Name(nom)->ArgName("cadre")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond) \
      ->UseRealTime()
EN_DIRECT(en_direct_entier, "rendu_en_direct/entier");
EN_DIRECT(en_direct_progressif<true>, "rendu_en_direct/progressif");
EN_DIRECT(en_direct_progressif<false>, "rendu_en_direct/progressif_en_morceaux");
EN_DIRECT(premier_entier, "rendu_en_direct/premier/entier");
EN_DIRECT(premier_progressif, "rendu_en_direct/premier/progressif");

// ---------------------------------------------------------------------------------------------
// ImageMagick on the same pixels: the same annotations as -draw primitives, the highlighter
// through a multiply layer, masks as a crop scaled down and up (their boxes) or a solid shape,
// the watermark as a rotated tile repeated over the image, then a border and a shadow of about
// the same spread (sigma 34: three box passes of radii 34, 33 and 33 have that deviation).

std::string couleur_im(Couleur c) {
  // Alpha becomes a fraction with three decimals: 180 gives 0.706.
  return fmt::format("rgba({},{},{},{:.3f})", c.r, c.v, c.b, c.a / 255.0);
}

std::string points_im(const std::vector<Point>& points) {
  std::string s;
  // Every point is followed by a space, as a polyline's list accepts.
  for (const Point& p : points) s += fmt::format("{:.1f},{:.1f} ", p.x, p.y);
  return s;
}

std::filesystem::path police_grasse() {
  // The font is found two directories above this source file, in polices.
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "polices" / "Inter-Bold.ttf";
}

std::vector<std::string> arguments_imagemagick(const Scene& s, const std::string& entree,
                                               bool un_seul_fil) {
  const std::string police = police_grasse().string();
  // posix_spawn runs the first argument as the program path.
  std::vector<std::string> a = {"/usr/bin/convert"};
  // Argument 1 limits ImageMagick to one thread.
  if (un_seul_fil) a.insert(a.end(), {"-limit", "thread", "1"});
  // Raw RGBA has no header, so size and depth must precede the input.
  a.insert(a.end(), {"-size", fmt::format("{}x{}", LARGEUR, HAUTEUR), "-depth", "8",
                     "rgba:" + entree, "-font", police});
  // Fill and stroke settings carry over to later draws, so each call sets both, +stroke removing
  // any earlier stroke.
  auto dessiner = [&](Couleur remplissage, std::optional<Trace> trait, std::string primitive) {
    a.insert(a.end(), {"-fill", couleur_im(remplissage)});
    if (trait) {
      a.insert(a.end(), {"-stroke", couleur_im(trait->couleur), "-strokewidth",
                         fmt::format("{}", trait->epaisseur)});
    } else {
      a.push_back("+stroke");
    }
    a.insert(a.end(), {"-draw", std::move(primitive)});
  };
  const Couleur aucune{0, 0, 0, 0};
  for (const Annotation& annotation : s.document.annotations) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, Annotation::Ligne>) {
            dessiner(aucune, x.trace,
                     fmt::format("stroke-linecap round line {},{} {},{}", x.de.x, x.de.y, x.vers.x,
                                 x.vers.y));
          } else if constexpr (std::is_same_v<T, Annotation::Fleche>) {
            // The shaft stops 4 widths short of the tip; the head is a triangle from the tip to
            // two points 2 widths to each side. With width 6 on a rightward arrow, the shaft ends
            // 24 pixels early and the base spans ±12 vertically.
            const float dx = x.vers.x - x.de.x, dy = x.vers.y - x.de.y, l = std::hypot(dx, dy);
            const float w = x.trace.epaisseur, ux = dx / l, uy = dy / l;
            const float cx = x.vers.x - 4 * w * ux, cy = x.vers.y - 4 * w * uy;
            dessiner(aucune, x.trace, fmt::format("line {},{} {},{}", x.de.x, x.de.y, cx, cy));
            dessiner(x.trace.couleur, std::nullopt,
                     fmt::format("polygon {},{} {},{} {},{}", x.vers.x, x.vers.y, cx - 2 * w * uy,
                                 cy + 2 * w * ux, cx + 2 * w * uy, cy - 2 * w * ux));
          } else if constexpr (std::is_same_v<T, Annotation::Rectangle>) {
            dessiner(x.fond.value_or(aucune), x.trace,
                     fmt::format("rectangle {},{} {},{}", x.zone.x, x.zone.y,
                                 x.zone.x + x.zone.largeur, x.zone.y + x.zone.hauteur));
          } else if constexpr (std::is_same_v<T, Annotation::Ellipse>) {
            // Centre and radii from the zone; 0,360 draws the full ellipse.
            dessiner(
                x.fond.value_or(aucune), x.trace,
                fmt::format("ellipse {},{} {},{} 0,360", x.zone.x + x.zone.largeur / 2,
                            x.zone.y + x.zone.hauteur / 2, x.zone.largeur / 2, x.zone.hauteur / 2));
          } else if constexpr (std::is_same_v<T, Annotation::Crayon>) {
            dessiner(aucune, x.trace,
                     "stroke-linecap round stroke-linejoin round polyline " + points_im(x.points));
          } else if constexpr (std::is_same_v<T, Annotation::Surligneur>) {
            // On a white copy, the stroke is the only non-white part; multiplying leaves white
            // areas unchanged and darkens under the stroke.
            a.insert(a.end(), {"(", "+clone", "-fill", "white", "-colorize", "100"});
            dessiner(aucune, x.trace, "stroke-linejoin round polyline " + points_im(x.points));
            a.insert(a.end(), {")", "-compose", "multiply", "-composite", "-compose", "over"});
          } else if constexpr (std::is_same_v<T, Annotation::Masque>) {
            const RectPx b = boite_zone(x.zone);
            if (const auto* aplat = std::get_if<GenreMasque::Aplat>(&x.motif.variante)) {
              std::string forme;
              // A flat mask follows the polygon of a contour zone; rectangle and ellipse zones are
              // drawn as their bounding box.
              if (const auto* c = std::get_if<ZoneMasque::Contour>(&x.zone.variante)) {
                forme = "polygon ";
                for (PointPx p : c->sommets) forme += fmt::format("{},{} ", p.x, p.y);
              } else {
                forme = fmt::format("rectangle {},{} {},{}", b.x, b.y, b.x + b.largeur,
                                    b.y + b.hauteur);
              }
              dessiner(aplat->couleur, std::nullopt, forme);
            } else {
              const std::string g = fmt::format("{}x{}+{}+{}", b.largeur, b.hauteur, b.x, b.y);
              // Other masks shrink the crop to 7% and scale it back to exactly the box size (the !
              // forces it), composite it at the box origin, then reset the offset.
              a.insert(a.end(),
                       {"(", "+clone", "-crop", g, "+repage", "-scale", "7%", "-scale",
                        fmt::format("{}x{}!", b.largeur, b.hauteur), ")", "-geometry",
                        fmt::format("+{}+{}", b.x, b.y), "-composite", "-geometry", "+0+0"});
            }
          } else if constexpr (std::is_same_v<T, Annotation::Texte>) {
            a.insert(a.end(), {"-pointsize", fmt::format("{}", x.taille)});
            std::string t = x.texte;
            // Each newline becomes a backslash and n, keeping the -draw argument on one line.
            for (std::size_t i; (i = t.find('\n')) != std::string::npos;) t.replace(i, 1, "\\n");
            std::optional<Trace> contour;
            // The contour width is doubled for the text stroke.
            if (x.contour) contour = Trace{x.contour->couleur, 2 * x.contour->epaisseur};
            // The y coordinate is moved down by 0.96875 × size; a size of 24 gives 23.25.
            dessiner(x.couleur, contour,
                     fmt::format("text {},{} '{}'", x.position.x,
                                 x.position.y + 0.96875f * x.taille, t));
          } else if constexpr (std::is_same_v<T, Annotation::Etape>) {
            const float r = x.taille / 2;
            // A circle is given by its centre and a point on its edge; a square by its corners,
            // with corner radius 9.
            dessiner(x.couleur, std::nullopt,
                     x.forme == FormeEtape::cercle
                         ? fmt::format("circle {},{} {},{}", x.centre.x, x.centre.y, x.centre.x + r,
                                       x.centre.y)
                         : fmt::format("roundrectangle {},{} {},{} 9,9", x.centre.x - r,
                                       x.centre.y - r, x.centre.x + r, x.centre.y + r));
            // The number is written at 0.6 of the badge size, offset left and down so it sits near
            // the centre.
            a.insert(a.end(), {"-pointsize", fmt::format("{}", 0.6f * x.taille)});
            dessiner({255, 255, 255, 255}, std::nullopt,
                     fmt::format("text {},{} '{}'", x.centre.x - 0.17f * x.taille,
                                 x.centre.y + 0.22f * x.taille, x.numero));
          }
        },
        annotation.variante);
  }
  // The watermark: one rotated tile, repeated.
  const Filigrane& f = s.filigrane->filigrane();
  // 4% of the height, 86.4 pixels, as Hauteur::Relative{4}; the tile is 777 × 216 and alpha 89 is
  // about 35% of 255, as opacite 35.
  const float h = 0.04f * HAUTEUR;
  a.insert(a.end(), {"(",
                     "-size",
                     fmt::format("{}x{}", int(h * 9), int(h * 2.5f)),
                     "xc:none",
                     "-pointsize",
                     fmt::format("{}", h / 1.21f),
                     "-fill",
                     couleur_im({f.couleur.r, f.couleur.v, f.couleur.b, 89}),
                     "-stroke",
                     couleur_im({255, 255, 255, 89}),
                     "-strokewidth",
                     "3",
                     "-draw",
                     fmt::format("text 10,{} '{}'", h, f.texte),
                     "-background",
                     "none",
                     "-rotate",
                     "-30",
                     "-write",
                     "mpr:filigrane",
                     "+delete",
                     ")"});
  // A transparent layer of the image's size is filled with the stored tile repeated, then
  // composited over the image.
  a.insert(a.end(), {"(", "-size", fmt::format("{}x{}", LARGEUR, HAUTEUR), "xc:none", "-tile",
                     "mpr:filigrane", "-draw", "color 0,0 reset", "+tile", ")", "-compose", "over",
                     "-composite"});
  // The frame: border, shadow, margin.
  a.insert(a.end(), {"-bordercolor",
                     "rgb(200,200,210)",
                     "-border",
                     "6",
                     "-alpha",
                     "set",
                     "(",
                     "+clone",
                     "-background",
                     "black",
                     "-shadow",
                     "55x34+20+30",
                     ")",
                     "+swap",
                     "-background",
                     "rgb(240,240,240)",
                     "-layers",
                     "merge",
                     "+repage",
                     "-bordercolor",
                     "rgb(240,240,240)",
                     "-border",
                     "40",
                     "null:"});
  // The frame adds a 6-pixel border, a 55% black shadow of sigma 34 offset by 20, 30, merges it on
  // the background and adds a 40-pixel margin; null: discards the result, so no file is written.
  return a;
}

bool lancer(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers stay valid only while arguments lives, which covers the wait below.
  for (const std::string& s : arguments) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int statut = 0;
  if (waitpid(pid, &statut, 0) != pid) return false;
  // Success means a normal exit with status 0; a signal or any other status counts as failure.
  return WIFEXITED(statut) && WEXITSTATUS(statut) == 0;
}

void flatten_4k_imagemagick(benchmark::State& etat) {
  // Without an executable convert the benchmark is skipped, not failed.
  if (access("/usr/bin/convert", X_OK) != 0) {
    etat.SkipWithError("ImageMagick absent");
    return;
  }
  const Scene& s = scene();
  // mkstemp replaces the six X's and creates the file; the descriptor is closed and the file
  // reused by name.
  char modele[] = "/tmp/kestrani-bench-XXXXXX";
  const int fd = mkstemp(modele);
  if (fd < 0) {
    etat.SkipWithError("pas de fichier temporaire");
    return;
  }
  close(fd);
  const std::string entree = modele;
  // The stream is a temporary, so it is closed and its bytes flushed before convert reads the
  // file.
  std::ofstream(entree, std::ios::binary)
      .write(reinterpret_cast<const char*>(s.image.pixels.data()),
             static_cast<std::streamsize>(s.image.pixels.size()));
  // Argument 1 passes the single-thread limit.
  const std::vector<std::string> arguments = arguments_imagemagick(s, entree, etat.range(0) == 1);
  for (auto _ : etat) {
    // Every iteration starts a new process that reads the file again, so start-up and reading are
    // part of the time.
    if (!lancer(arguments)) {
      etat.SkipWithError("convert a échoué");
      break;
    }
  }
  // The temporary file is removed even after a failed run.
  std::filesystem::remove(entree);
}
BENCHMARK(flatten_4k_imagemagick)
    ->Name("flatten_4k/imagemagick")
    ->ArgName("un_seul_fil")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
