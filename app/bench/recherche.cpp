// Searching a library of 10,000 captures over 24 months, as the view filters it at each keystroke
// (the search folded once, each month's titles once per month), beside the plain way of asking
// each entry on its own (search and month titles folded again for every entry).
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bibliotheque/lecture.hpp"
#include "bibliotheque/recherche.hpp"
#include "motif.hpp"

using namespace kestrani;

namespace {

constexpr std::size_t CAPTURES = 10000;

// Applications and window titles as a desktop's, some accented, most with dashes.
const std::vector<EntreeBibliotheque>& bibliotheque() {
  static const std::vector<EntreeBibliotheque> entrees = [] {
    struct Source {
      const char* application;
      const char* fenetre;
    };
    const std::array<Source, 10> sources = {{
        {"Firefox", "Kestrani — Captures d'écran annotées — Mozilla Firefox"},
        {"Terminal", "~/projets/kestrani/app/src : bash — 120×40"},
        {"Code", "recherche.cpp — kestrani — Visual Studio Code"},
        {"Thunderbird", "Boîte de réception — Courrier — Thunderbird"},
        {"soffice", "Rapport annuel 2024 (révisé).odt — LibreOffice Writer"},
        {"gimp", "[Sans titre]-1.0 (Couleur RVB 8 bits gamma, GIMP intégré, 1 calque) 1920×1080 – GIMP"},
        {"Nautilus", "Téléchargements"},
        {"Slack", "Slack | #général | Équipe produit"},
        {"evince", "Facture n° 2024-117 — Café des Arts.pdf"},
        {"Firefox", "Straße & Œuvres complètes – Wikipédia — Mozilla Firefox"},
    }};
    std::vector<EntreeBibliotheque> v;
    v.reserve(CAPTURES);
    std::uint64_t h = 7;
    for (std::size_t i = 0; i < CAPTURES; ++i) {
      const std::size_t mois = 23 - i * 24 / CAPTURES;  // newest first, like a read
      EntreeBibliotheque e;
      e.mois = fmt::format("{:04}-{:02}", 2023 + mois / 12, 1 + mois % 12);
      const Source& s = sources[coeur::melanger_64(++h) % sources.size()];
      e.nom = fmt::format("{}-{:02} {:02}.{:02}.{:02} {}", e.mois, 1 + i % 28, i / 600 % 24, i / 10 % 60, i % 60,
                          s.application);
      if (i % 10 != 0) e.provenance = coeur::Provenance{"2024-05-17T09:05:02+02:00", s.application, s.fenetre};
      e.estampille = Estampille{400000, 1};
      v.push_back(std::move(e));
    }
    return v;
  }();
  return entrees;
}

const std::array<const char*, 9> RECHERCHES = {"f", "fi", "fire", "firefox", "écran", "mars 2024", "2024-03-1",
                                               "rapport revise", "introuvable"};

void BM_filtrer_par_recherche(benchmark::State& etat) {
  const auto& entrees = bibliotheque();
  const char* recherche = RECHERCHES[static_cast<std::size_t>(etat.range(0))];
  std::size_t trouvees = 0;
  for (auto _ : etat) {
    const std::vector<std::size_t> positions = filtrer_par_recherche(entrees, recherche);
    trouvees = positions.size();
    benchmark::DoNotOptimize(positions.data());
  }
  etat.SetLabel(recherche);
  etat.counters["trouvees"] = double(trouvees);
}
BENCHMARK(BM_filtrer_par_recherche)->DenseRange(0, RECHERCHES.size() - 1)->Unit(benchmark::kMillisecond);

// Each entry asked on its own: the search folded and cut, and both month titles made and folded,
// 10,000 times.
void BM_correspondance_entree_par_entree(benchmark::State& etat) {
  const auto& entrees = bibliotheque();
  const char* recherche = RECHERCHES[static_cast<std::size_t>(etat.range(0))];
  for (auto _ : etat) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < entrees.size(); ++i) {
      if (correspond_a_la_recherche(entrees[i], recherche)) positions.push_back(i);
    }
    benchmark::DoNotOptimize(positions.data());
  }
  etat.SetLabel(recherche);
}
BENCHMARK(BM_correspondance_entree_par_entree)->Arg(3)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// The folding alone, over a window title with accents and dashes.
void BM_replier_pour_recherche(benchmark::State& etat) {
  const std::string titre = "Rapport annuel 2024 (révisé).odt — LibreOffice Writer";
  for (auto _ : etat) benchmark::DoNotOptimize(replier_pour_recherche(titre));
  etat.SetBytesProcessed(std::int64_t(etat.iterations()) * std::int64_t(titre.size()));
}
BENCHMARK(BM_replier_pour_recherche);

}  // namespace
