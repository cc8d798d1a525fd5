// Hit testing over a heavily annotated capture: the canvas asks on every click and on every
// frame the pointer hovers, so one question must fit well inside a 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document.hpp"
#include "editeur/modele.hpp"
#include "editeur/touche.hpp"
#include "motif.hpp"

using namespace kestrani;
using coeur::Annotation;
using coeur::Point;

namespace {

constexpr std::uint32_t LARGEUR = 3840;
constexpr std::uint32_t HAUTEUR = 2160;

struct Hasard {
  std::uint64_t n = 0;
  float entre(float bas, float haut) {
    const std::uint64_t v = coeur::melanger_64(++n);
    return bas + (haut - bas) * static_cast<float>(v >> 40) / static_cast<float>(1u << 24);
  }
  std::uint32_t entier(std::uint32_t bas, std::uint32_t haut) {
    return static_cast<std::uint32_t>(entre(static_cast<float>(bas), static_cast<float>(haut)));
  }
};

// One annotation of every kind in turn, scattered over a 4K capture, with the sizes the editor
// gives them; strokes of 40 points, texts of a few words.
Annotation annotation(std::size_t i, Hasard& h) {
  const coeur::Couleur rouge{229, 72, 77, 255};
  const coeur::Trace trait{rouge, 4};
  const Point p{h.entre(0, LARGEUR - 300), h.entre(0, HAUTEUR - 200)};
  const Point q{p.x + h.entre(20, 300), p.y + h.entre(20, 200)};
  static const char* const MOTS[] = {"Cliquez ici", "Étape suivante", "Erreur 404",
                                     "Ne pas toucher\nà ce réglage", "OK"};
  switch (i % 9) {
    case 0: return {Annotation::Ligne{p, q, trait}};
    case 1: return {Annotation::Fleche{p, q, trait}};
    case 2: return {Annotation::Rectangle{{p.x, p.y, q.x - p.x, q.y - p.y}, trait, std::nullopt}};
    case 3: return {Annotation::Ellipse{{p.x, p.y, q.x - p.x, q.y - p.y}, trait, std::nullopt}};
    case 4:
    case 5: {
      std::vector<Point> points;
      for (int k = 0; k < 40; ++k) points.push_back({p.x + 5.0f * k, p.y + h.entre(-10, 10)});
      if (i % 9 == 4) return {Annotation::Crayon{std::move(points), trait}};
      return {Annotation::Surligneur{std::move(points), coeur::Trace{rouge, 20}}};
    }
    case 6: {
      const coeur::RectPx r{h.entier(0, LARGEUR - 200), h.entier(0, HAUTEUR - 100), 150, 60};
      return {Annotation::Masque{{coeur::ZoneMasque::Rectangle{r}},
                                 {coeur::GenreMasque::Aplat{{0, 0, 0, 255}}}}};
    }
    case 7:
      return {Annotation::Texte{p, MOTS[i % 5], 24, rouge, coeur::Graisse::grasse,
                                contour_contrastant(rouge, 24)}};
    default:
      return {Annotation::Etape{static_cast<std::uint32_t>(i / 9 + 1), p, 30,
                                coeur::FormeEtape::cercle, rouge}};
  }
}

Modele modele_charge(bool textes_seulement) {
  coeur::Document d;
  d.format = std::string(coeur::FORMAT_DOCUMENT);
  d.origine = coeur::Origine{"capture.png", std::string(64, '0'), LARGEUR, HAUTEUR};
  Hasard h;
  for (std::size_t i = 0; i < 10000; ++i)
    d.annotations.push_back(annotation(textes_seulement ? 7 : i, h));
  return nouveau_modele(std::move(d));
}

// The pointer outside the capture: every annotation is asked, none answers. The pointer hovers,
// so texts and badges are laid out once and their boxes reused.
void BM_SousPointeur10000_Rien(benchmark::State& etat) {
  const Modele m = modele_charge(false);
  for (auto _ : etat)
    benchmark::DoNotOptimize(annotation_sous_pointeur(m, LARGEUR + 50.0f, HAUTEUR + 50.0f, 6));
}
BENCHMARK(BM_SousPointeur10000_Rien)->Unit(benchmark::kMillisecond);

// Ten thousand texts: each one laid out to find its box.
void BM_SousPointeur10000Textes_Rien(benchmark::State& etat) {
  const Modele m = modele_charge(true);
  for (auto _ : etat)
    benchmark::DoNotOptimize(annotation_sous_pointeur(m, LARGEUR + 50.0f, HAUTEUR + 50.0f, 6));
}
BENCHMARK(BM_SousPointeur10000Textes_Rien)->Unit(benchmark::kMillisecond);

// The first question after every annotation moved: nothing of the previous layouts is reused.
void BM_SousPointeur10000_Froid(benchmark::State& etat) {
  Modele m = modele_charge(false);
  for (auto _ : etat) {
    etat.PauseTiming();
    for (Annotation& a : m.document.annotations)
      a = deplacer_annotation(a, 0.1f, 0, LARGEUR, HAUTEUR);
    etat.ResumeTiming();
    benchmark::DoNotOptimize(annotation_sous_pointeur(m, LARGEUR + 50.0f, HAUTEUR + 50.0f, 6));
  }
}
BENCHMARK(BM_SousPointeur10000_Froid)->Unit(benchmark::kMillisecond);

// Hovering over the capture: points spread over the image, answered from the top.
void BM_SousPointeur10000_Survol(benchmark::State& etat) {
  const Modele m = modele_charge(false);
  Hasard h{12345};
  for (auto _ : etat)
    benchmark::DoNotOptimize(
        annotation_sous_pointeur(m, h.entre(0, LARGEUR), h.entre(0, HAUTEUR), 6));
}
BENCHMARK(BM_SousPointeur10000_Survol)->Unit(benchmark::kMicrosecond);

}  // namespace
