// Reading and writing a document holding one pencil stroke of 200,000 points, against a bare
// token scan of the same text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "couleur.hpp"
#include "geometrie.hpp"
#include "json.hpp"

namespace {

using namespace coeur;

// Source-image record, read by name from a JSON object of four fields; the Document writer emits
// it inline instead of through a writer of its own.
struct Origine {
  std::string fichier;
  std::string sha256;
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
};

// The only variant name; lire_union_etiquetee hands the reader the index of the matched name,
// always 0 here.
constexpr std::string_view NOMS_ANNOTATION[] = {"crayon"};
// Annotations are objects whose "type" key selects the variant, the same key and value that
// ecrire_json(Crayon) writes first.
constexpr UnionJson UNION_ANNOTATION{"Annotation", "type", NOMS_ANNOTATION};

struct Crayon {
  std::vector<Point> points;
  Trace trace;
};

struct Document {
  std::string format;
  std::uint32_t version = 0;
  Origine origine;
  std::vector<Crayon> annotations;
};

}  // namespace

namespace coeur {

// Each champ binds a JSON key to the member it fills; the quoted label is the record name given to
// lire_enregistrement.
StatutJson lire_json(EntreeJson& e, Origine& o) {
  return lire_enregistrement(e, "struct Origine",
                             {champ("fichier", o.fichier), champ("sha256", o.sha256),
                              champ("largeur", o.largeur), champ("hauteur", o.hauteur)});
}

// The variant index passed to the lambda is ignored, since "crayon" is the only name the union
// accepts.
StatutJson lire_json(EntreeJson& e, Crayon& c) {
  return lire_union_etiquetee(e, UNION_ANNOTATION, [&](EntreeJson& champs, std::size_t) {
    return lire_enregistrement(champs, "struct variant Annotation::Crayon",
                               {champ("points", c.points), champ("trace", c.trace)});
  });
}

StatutJson lire_json(EntreeJson& e, Document& d) {
  return lire_enregistrement(e, "struct Lu",
                             {champ("format", d.format), champ("version", d.version),
                              champ("origine", d.origine), champ("annotations", d.annotations)});
}

// The tag goes out before the data fields, so the text carries "type": "crayon" that the union
// reader looks up.
void ecrire_json(EcrivainJson& w, const Crayon& c) {
  w.ouvrir_objet();
  ecrire_champ_etiquette(w, "type", "crayon");
  ecrire_champ(w, "points", c.points);
  ecrire_champ(w, "trace", c.trace);
  fermer_objet_json(w);
}

// The origin object is written field by field with the same keys lire_json(Origine) expects, so
// the written text reads back.
void ecrire_json(EcrivainJson& w, const Document& d) {
  w.ouvrir_objet();
  ecrire_champ_texte(w, "format", d.format);
  ecrire_champ_u32(w, "version", d.version);
  w.cle("origine");
  w.ouvrir_objet();
  ecrire_champ_texte(w, "fichier", d.origine.fichier);
  ecrire_champ_texte(w, "sha256", d.origine.sha256);
  ecrire_champ_u32(w, "largeur", d.origine.largeur);
  ecrire_champ_u32(w, "hauteur", d.origine.hauteur);
  fermer_objet_json(w);
  ecrire_champ(w, "annotations", d.annotations);
  fermer_objet_json(w);
}

}  // namespace coeur

namespace {

Document document_de_crayon() {
  Document d;
  d.format = "kestrani/document";
  d.version = 1;
  d.origine = {"2026-01-01 10-00-00 Terminal.png", std::string(64, 'a'), 3840, 2160};
  Crayon c;
  c.trace = {{255, 0, 0, 255}, 4};
  // Reserving the full count keeps the 200,000 push_back calls from reallocating.
  c.points.reserve(200000);
  // A wandering stroke with fractional coordinates, as a pointer gives them.
  std::uint32_t graine = 12345;
  float x = 1000, y = 800;
  for (int k = 0; k < 200000; ++k) {
    // Linear congruential step; unsigned arithmetic wraps modulo 2^32, and the fixed seed gives
    // the same stroke on every run.
    graine = graine * 1664525u + 1013904223u;
    // The top byte minus 128 lies in -128..127, so x moves at most about ±3.5 per point; e.g. a
    // top byte of 200 gives 72 / 37 ≈ 1.95.
    x += static_cast<float>(static_cast<int>(graine >> 24) - 128) / 37.0f;
    y += static_cast<float>(static_cast<int>((graine >> 16) & 255) - 128) / 41.0f;
    c.points.push_back({x, y});
  }
  d.annotations.push_back(std::move(c));
  return d;
}

// Built once on first use and shared by the reading, header and token benchmarks, so writing the
// text is never inside their timed loops.
const std::string& texte_de_crayon() {
  static const std::string texte =
      ecrire_texte_json([](EcrivainJson& w) { ecrire_json(w, document_de_crayon()); });
  return texte;
}

void JsonLectureCrayon(benchmark::State& etat) {
  const std::string& texte = texte_de_crayon();
  for (auto _ : etat) {
    // A fresh Document each iteration, so every read fills empty vectors rather than adding to the
    // last one.
    Document d;
    auto s = lire_texte_json(texte, [&](EntreeJson& e) { return lire_json(e, d); });
    if (!s || d.annotations[0].points.size() != 200000) etat.SkipWithError("lecture refusée");
    benchmark::DoNotOptimize(d);
  }
  // Throughput counts the whole text once per iteration.
  etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * texte.size()));
}
BENCHMARK(JsonLectureCrayon)->Unit(benchmark::kMillisecond);

void JsonEnteteCrayon(benchmark::State& etat) {
  const std::string& texte = texte_de_crayon();
  for (auto _ : etat) {
    auto h = entete_depuis_texte_json(texte);
    if (!h) etat.SkipWithError("en-tête refusé");
    benchmark::DoNotOptimize(h);
  }
  etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * texte.size()));
}
BENCHMARK(JsonEnteteCrayon)->Unit(benchmark::kMillisecond);

void JsonEcritureCrayon(benchmark::State& etat) {
  const Document d = document_de_crayon();
  std::size_t octets = 0;
  for (auto _ : etat) {
    std::string t = ecrire_texte_json([&](EcrivainJson& w) { ecrire_json(w, d); });
    // d is const, so every iteration writes the same text and the last size stands for all.
    octets = t.size();
    benchmark::DoNotOptimize(t);
  }
  etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * octets));
}
BENCHMARK(JsonEcritureCrayon)->Unit(benchmark::kMillisecond);

// The floor: find every token's bounds, convert nothing, check nothing beyond the characters.
void JsonJetonsSeulement(benchmark::State& etat) {
  const std::string& texte = texte_de_crayon();
  for (auto _ : etat) {
    std::size_t jetons = 0;
    const char* p = texte.data();
    const char* fin = p + texte.size();
    while (p < fin) {
      const char c = *p;
      // Whitespace and separators are skipped without counting as tokens.
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == ',' || c == ':') {
        ++p;
        continue;
      }
      ++jetons;
      if (c == '"') {
        ++p;
        while (p < fin && *p != '"') p += (*p == '\\') ? 2 : 1;
        ++p;
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        // Digits, point, exponent letters and signs all count as part of one number.
        while (p < fin && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' ||
                           *p == '-' || *p == '+')) {
          ++p;
        }
      } else if (c == 't' || c == 'n') {
        // Literals starting with t or n are 4 characters long (true, null); false is 5.
        p += 4;
      } else if (c == 'f') {
        p += 5;
      } else {
        // Brackets and braces count as one token each.
        ++p;
      }
    }
    benchmark::DoNotOptimize(jetons);
  }
  etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * texte.size()));
}
BENCHMARK(JsonJetonsSeulement)->Unit(benchmark::kMillisecond);

}  // namespace
