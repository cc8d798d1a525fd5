// What an arrow drawn in the editor costs the render worker on captures of 3840 × 2160,
// 7680 × 4320 and 12000 × 9000 (desktops side by side), through the renderer the worker uses
// (rendeur_progressif, answering with the rectangles that changed since the picture the window
// holds): the first arrow on a capture just shown (nothing kept yet), and an arrow dragged on
// over a text, a frame of a window and a pixelated area. Each case tells, as `fois_moins`, how
// many times less it takes than the whole flattening of the same document measured in the same
// run (aplatir_pour_l_apercu, the whole-image path the worker took before), and as `octets` what
// the window then uploads. Last, what the window's thread does for every edit whatever the
// image's size: the undo step, the document to show and its comparison with the last one sent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "bureau.hpp"
#include "document.hpp"
#include "editeur/fil_de_rendu.hpp"
#include "editeur/modele.hpp"
#include "rendu.hpp"

using namespace kestrani;

namespace {

using Horloge = std::chrono::steady_clock;

// One capture at a time: the largest is 432 MB.
std::shared_ptr<const coeur::OriginalCharge> capture(std::uint32_t largeur, std::uint32_t hauteur) {
  static std::shared_ptr<const coeur::OriginalCharge> derniere;
  if (!derniere || derniere->image.largeur != largeur || derniere->image.hauteur != hauteur) {
    derniere.reset();
    auto o = std::make_shared<coeur::OriginalCharge>();
    o->empreinte = std::string(64, 'a');
    o->image = banc::bureau_de_taille(largeur, hauteur);
    derniere = std::move(o);
  }
  return derniere;
}

coeur::Document document_nu(const coeur::OriginalCharge& o) {
  coeur::Document d;
  d.format = std::string(coeur::FORMAT_DOCUMENT);
  d.origine = coeur::Origine{"capture.png", o.empreinte, o.image.largeur, o.image.hauteur};
  return d;
}

// A text, the frame of a window and a pixelated area spread over the capture.
coeur::Document avec_des_annotations(const coeur::OriginalCharge& o) {
  coeur::Document d = document_nu(o);
  const float l = static_cast<float>(o.image.largeur), h = static_cast<float>(o.image.hauteur);
  d.annotations.push_back({coeur::Annotation::Texte{{l * 0.1f, h * 0.1f}, "Click Save, then wait", 36, {229, 72, 77, 255},
                                                    coeur::Graisse::grasse, coeur::Trace{{255, 255, 255, 255}, 2}}});
  d.annotations.push_back({coeur::Annotation::Rectangle{{l * 0.6f, h * 0.2f, 900, 500}, coeur::Trace{{229, 72, 77, 255}, 6},
                                                        std::nullopt}});
  coeur::ZoneMasque zone{coeur::ZoneMasque::Rectangle{
      {static_cast<std::uint32_t>(l * 0.2f), static_cast<std::uint32_t>(h * 0.7f), 700, 200}}};
  d.annotations.push_back({coeur::Annotation::Masque{zone, {coeur::GenreMasque::Pixelisation{12}}}});
  return d;
}

// The document with an arrow 600 × 250 pixels large near the middle, `decalage` pixels right.
coeur::Document avec_une_fleche(coeur::Document d, const coeur::OriginalCharge& o, float decalage) {
  const float x = static_cast<float>(o.image.largeur) * 0.45f + decalage, y = static_cast<float>(o.image.hauteur) * 0.45f;
  d.annotations.push_back({coeur::Annotation::Fleche{{x, y}, {x + 600, y + 250}, coeur::Trace{{229, 72, 77, 255}, 6}}});
  return d;
}

void exiger(bool ok) {
  if (!ok) std::abort();
}

std::size_t octets(const coeur::ChangementDImage& c) {
  if (c.entiere) return c.entiere->pixels.size();
  std::size_t n = 0;
  for (const coeur::MorceauDImage& m : c.morceaux) n += m.pixels.size();
  return n;
}

// Milliseconds of the whole flattening of the document, the best of a few.
double reference(const std::shared_ptr<const coeur::OriginalCharge>& o, const coeur::Document& d) {
  double meilleure = 1e300;
  for (int i = 0; i < 2; ++i) {
    const auto t0 = Horloge::now();
    exiger(aplatir_pour_l_apercu(o, d).has_value());
    meilleure = std::min(meilleure, std::chrono::duration<double, std::milli>(Horloge::now() - t0).count());
  }
  return meilleure;
}

void rapporter(benchmark::State& etat, double reference_ms, double total_ms, std::size_t octets_par_rendu) {
  const double par_rendu = total_ms / static_cast<double>(etat.iterations());
  etat.counters["reference_ms"] = reference_ms;
  etat.counters["fois_moins"] = reference_ms / par_rendu;
  etat.counters["octets"] = static_cast<double>(octets_par_rendu);
}

// The first arrow on a capture just shown bare: a fresh renderer made its first picture (untimed),
// then the arrow.
void premiere_fleche(benchmark::State& etat) {
  const auto o = capture(static_cast<std::uint32_t>(etat.range(0)), static_cast<std::uint32_t>(etat.range(1)));
  const coeur::Document nu = document_nu(*o), fleche = avec_une_fleche(nu, *o, 0);
  const double ref = reference(o, fleche);
  double total = 0;
  std::size_t envoyes = 0;
  for (auto _ : etat) {
    etat.PauseTiming();
    std::optional<Rendeur> rendeur(rendeur_progressif());
    exiger((*rendeur)(o, nu, 1, std::nullopt).has_value());
    etat.ResumeTiming();
    const auto t0 = Horloge::now();
    const coeur::Resultat<coeur::ChangementDImage> c = (*rendeur)(o, fleche, 2, 1);
    total += std::chrono::duration<double, std::milli>(Horloge::now() - t0).count();
    exiger(c.has_value());
    envoyes = octets(*c);
    etat.PauseTiming();
    rendeur.reset();
    etat.ResumeTiming();
  }
  rapporter(etat, ref, total, envoyes);
}

// An arrow dragged back and forth over the other annotations, the window holding the last picture.
void fleche_deplacee(benchmark::State& etat) {
  const auto o = capture(static_cast<std::uint32_t>(etat.range(0)), static_cast<std::uint32_t>(etat.range(1)));
  const coeur::Document fond = avec_des_annotations(*o);
  const coeur::Document a = avec_une_fleche(fond, *o, 0), b = avec_une_fleche(fond, *o, 9);
  const double ref = reference(o, b);
  Rendeur rendeur = rendeur_progressif();
  std::uint64_t numero = 1;
  exiger(rendeur(o, a, numero, std::nullopt).has_value());
  double total = 0;
  std::size_t envoyes = 0;
  for (auto _ : etat) {
    ++numero;
    const auto t0 = Horloge::now();
    const coeur::Resultat<coeur::ChangementDImage> c = rendeur(o, numero % 2 ? a : b, numero, numero - 1);
    total += std::chrono::duration<double, std::milli>(Horloge::now() - t0).count();
    exiger(c.has_value());
    envoyes = octets(*c);
  }
  rapporter(etat, ref, total, envoyes);
}

// The window's thread for one edit of a document of 50 annotations: the undo step taken, the
// document to show made and compared with the one last sent.
void fil_de_la_fenetre(benchmark::State& etat) {
  const auto o = capture(banc::LARGEUR_ECRAN, banc::HAUTEUR_ECRAN);
  coeur::Document d = avec_des_annotations(*o);
  for (int i = 0; i < 47; ++i) d = avec_une_fleche(std::move(d), *o, static_cast<float>(i));
  Modele modele = nouveau_modele(d);
  const StyleOutil style;
  coeur::Document envoye = d;
  for (auto _ : etat) {
    Instantane avant = instantane(modele);
    benchmark::DoNotOptimize(avant);
    DocumentARendre a_rendre = document_a_rendre(modele, style);
    benchmark::DoNotOptimize(a_rendre.document == envoye);
  }
}

void tailles(benchmark::internal::Benchmark* b) {
  b->ArgNames({"largeur", "hauteur"})->Args({3840, 2160})->Args({7680, 4320})->Args({12000, 9000});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(premiere_fleche)->Name("editeur_rendu/premiere_fleche")->Apply(tailles);
BENCHMARK(fleche_deplacee)->Name("editeur_rendu/fleche_deplacee")->Apply(tailles);
BENCHMARK(fil_de_la_fenetre)->Name("editeur_rendu/fil_de_la_fenetre")->Unit(benchmark::kMicrosecond);
