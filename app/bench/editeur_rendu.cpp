// What the editor's render worker costs on a 4K desktop capture, through the renderer the worker
// uses (rendeur_progressif): the first picture of a capture just opened (no annotation), the first
// pencil stroke drawn after it (what the user waits for once the capture shows), and the same
// stroke dragged on. The reference measured in the same run is the whole flattening of the
// stroke's document (aplatir_pour_l_apercu, what the worker would do without kept state).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "bureau.hpp"
#include "document.hpp"
#include "editeur/fil_de_rendu.hpp"
#include "rendu.hpp"

using namespace kestrani;

namespace {

std::shared_ptr<const coeur::OriginalCharge> capture_ouverte() {
  static const coeur::ImageRvba ecran = banc::ecran_de_bureau();
  auto o = std::make_shared<coeur::OriginalCharge>();
  o->empreinte = std::string(64, 'a');
  o->image = ecran;
  return o;
}

coeur::Document document_nu(const coeur::OriginalCharge& o) {
  coeur::Document d;
  d.format = std::string(coeur::FORMAT_DOCUMENT);
  d.origine = coeur::Origine{"capture.png", o.empreinte, o.image.largeur, o.image.hauteur};
  return d;
}

// The document with one red pencil stroke across a window's text, `decalage` pixels down.
coeur::Document avec_un_trait(const coeur::OriginalCharge& o, float decalage) {
  coeur::Document d = document_nu(o);
  coeur::Annotation::Crayon crayon;
  crayon.trace = coeur::Trace{{230, 30, 40, 255}, 4};
  for (int i = 0; i < 40; ++i)
    crayon.points.push_back({900.0f + 12.0f * static_cast<float>(i), 700.0f + decalage + static_cast<float>(i % 7) * 5});
  d.annotations.push_back({std::move(crayon)});
  return d;
}

void exiger(bool ok) {
  if (!ok) std::abort();
}

// The first picture of a capture just opened (trait 0), or the first pencil stroke after it (trait
// 1: the opening picture made first, untimed). Each round starts with a fresh renderer.
void premier_rendu(benchmark::State& etat) {
  const bool trait = etat.range(0) == 1;
  for (auto _ : etat) {
    etat.PauseTiming();
    std::optional<Rendeur> rendeur(rendeur_progressif());
    const auto o = capture_ouverte();
    const coeur::Document nu = document_nu(*o), avec_trait = avec_un_trait(*o, 0);
    if (trait) exiger((*rendeur)(o, nu).has_value());
    etat.ResumeTiming();
    exiger((*rendeur)(o, trait ? avec_trait : nu).has_value());
    etat.PauseTiming();
    rendeur.reset();
    etat.ResumeTiming();
  }
}

void trait_deplace(benchmark::State& etat) {
  Rendeur rendeur = rendeur_progressif();
  const auto o = capture_ouverte();
  const coeur::Document a = avec_un_trait(*o, 0), b = avec_un_trait(*o, 9);
  exiger(rendeur(o, a).has_value() && rendeur(o, b).has_value());
  bool pair = false;
  for (auto _ : etat) {
    pair = !pair;
    exiger(rendeur(o, pair ? a : b).has_value());
  }
}

void aplatissement_entier(benchmark::State& etat) {
  const auto o = capture_ouverte();
  const coeur::Document trait = avec_un_trait(*o, 0);
  for (auto _ : etat) exiger(aplatir_pour_l_apercu(o, trait).has_value());
}

}  // namespace

BENCHMARK(aplatissement_entier)->Name("editeur_rendu/reference_aplatissement_entier")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(premier_rendu)
    ->Name("editeur_rendu/premier")
    ->ArgName("trait")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(trait_deplace)->Name("editeur_rendu/trait_deplace")->Unit(benchmark::kMillisecond)->UseRealTime();
