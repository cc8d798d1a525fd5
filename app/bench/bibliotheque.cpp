// The library on disk. Filing a 4K screen capture (original PNG, document, visible PNG, each
// written durably), beside what a typical screenshot tool does to save one capture (libpng at zlib
// level 6, one plain write), with the parts that make up the filing, what the capture road does
// around it (the popup's thumbnail, the capture cut out), and the rendering of a visible image
// from its files. Reading back a library of
// 10,000 captures spread over 24 months, with its listing and its document parsing apart.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bibliotheque/classement.hpp"
#include "bibliotheque/lecture.hpp"
#include "bibliotheque/visible.hpp"
#include "bureau.hpp"
#include "capture/geometrie.hpp"
#include "capture/rangement.hpp"
#include "configuration.hpp"
#include "document.hpp"
#include "ecriture_atomique.hpp"
#include "filigrane.hpp"
#include "image.hpp"
#include "motif.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/parallele.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

using banc::Dossier;

std::uint64_t alea(std::uint64_t& etat) { return coeur::melanger_64(++etat); }

const coeur::ImageRvba& capture() {
  static const coeur::ImageRvba image = banc::ecran_de_bureau();
  return image;
}

// One capture time per call: a new stem each time, never 10,000 in one second.
coeur::Horodatage prochain_horodatage() {
  static std::uint32_t n = 0;
  ++n;
  return *coeur::horodatage(2024, 1 + n / (31 * 86400) % 12, 1 + n / 86400 % 28, n / 3600 % 24, n / 60 % 60, n % 60);
}

coeur::Provenance provenance() { return {"2024-05-17T09:05:02+02:00", "Firefox", "Kestrani — Mozilla Firefox"}; }

void BM_ranger_capture(benchmark::State& etat, bool avec_filigrane) {
  const Dossier bibliotheque("kestrani-banc-rangement");
  ChoixDeFiligrane choix = ChoixDeFiligrane::Aucun{};
  if (avec_filigrane) {
    coeur::Configuration c = coeur::configuration_par_defaut();
    c.filigrane.a_l_enregistrement = true;
    c.filigrane.dessin.texte = "© Kestrani";
    choix = ChoixDeFiligrane::Appliquer{std::make_shared<const coeur::FiligraneVerifie>(
        std::move(**coeur::filigrane_a_appliquer(c, coeur::MomentDuFiligrane::enregistrement)))};
  }
  capture();
  for (auto _ : etat) {
    auto chemins = ranger_capture(bibliotheque.chemin, capture(), prochain_horodatage(), provenance(), choix);
    if (!chemins) std::abort();
  }
}
BENCHMARK_CAPTURE(BM_ranger_capture, sans_filigrane, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ranger_capture, avec_filigrane, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The visible image rendered again from the files of a capture (nothing drawn, no watermark: the
// file already holds the right bytes and is not rewritten), as the popup does when the settings
// changed since.
void BM_rendre_image_visible(benchmark::State& etat) {
  const Dossier bibliotheque("kestrani-banc-rendu");
  auto chemins = ranger_capture(bibliotheque.chemin, capture(), prochain_horodatage(), provenance(), ChoixDeFiligrane::Aucun{});
  if (!chemins) std::abort();
  for (auto _ : etat) {
    if (!rendre_image_visible(*chemins, ChoixDeFiligrane::Aucun{})) std::abort();
  }
}
BENCHMARK(BM_rendre_image_visible)->Unit(benchmark::kMillisecond)->UseRealTime();

// The end of the capture road for a selection of the whole screen. On the interface thread
// between the release and the popup: the thumbnail's pixels and the drag preview, from the
// screen's image. On the filing's thread: the capture cut out of it.
void BM_vignette_de_l_ecran(benchmark::State& etat) {
  const RectPx ecran{0, 0, capture().largeur, capture().hauteur};
  for (auto _ : etat) {
    benchmark::DoNotOptimize(reduire_zone_pour_affichage(capture(), ecran, 720));
    benchmark::DoNotOptimize(coeur::encoder_png(reduire_zone_pour_affichage(capture(), ecran, 192)));
  }
}
BENCHMARK(BM_vignette_de_l_ecran)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_capture_en_memoire(benchmark::State& etat) {
  const RectPx ecran{0, 0, capture().largeur, capture().hauteur};
  for (auto _ : etat) benchmark::DoNotOptimize(capture_en_memoire(capture(), ecran, ChoixDeFiligrane::Aucun{}));
}
BENCHMARK(BM_capture_en_memoire)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_decoder_png(benchmark::State& etat) {
  const std::vector<std::uint8_t> png = *coeur::encoder_png(capture());
  for (auto _ : etat) benchmark::DoNotOptimize(coeur::decoder_png(png));
}
BENCHMARK(BM_decoder_png)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of filing a capture without watermark.
void BM_encoder_png(benchmark::State& etat) {
  for (auto _ : etat) benchmark::DoNotOptimize(coeur::encoder_png(capture(), plateforme::pool_parallele()));
  etat.counters["octets"] = double(coeur::encoder_png(capture())->size());
}
BENCHMARK(BM_encoder_png)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ecriture_durable(benchmark::State& etat) {
  const Dossier dossier("kestrani-banc-ecriture");
  const std::vector<std::uint8_t> png = *coeur::encoder_png(capture());
  for (auto _ : etat) {
    if (!ecrire_fichier_atomique(dossier.chemin / "a.png", png)) std::abort();
  }
}
BENCHMARK(BM_ecriture_durable)->Unit(benchmark::kMillisecond)->UseRealTime();

void ajouter(png_structp png, png_bytep d, std::size_t n) {
  std::fwrite(d, 1, n, static_cast<std::FILE*>(png_get_io_ptr(png)));
}
void vider(png_structp) {}

// What screenshot tools commonly do: libpng at zlib level 6, adaptive filters, one plain file.
void BM_libpng_niveau_6_et_fichier(benchmark::State& etat) {
  const Dossier dossier("kestrani-banc-libpng");
  const coeur::ImageRvba& image = capture();
  for (auto _ : etat) {
    std::FILE* f = std::fopen((dossier.chemin / "a.png").c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, f, ajouter, vider);
    png_set_IHDR(png, info, image.largeur, image.hauteur, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < image.hauteur; ++y) {
      png_write_row(png, &image.pixels[std::size_t(y) * image.largeur * 4]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
  }
}
BENCHMARK(BM_libpng_niveau_6_et_fichier)->Unit(benchmark::kMillisecond)->UseRealTime();

// A library of 10,000 captures over 24 months, each with its visible image, original and document
// (provenance and 0 to 5 annotations), written once without flushing.
constexpr std::uint32_t CAPTURES = 10000;

const fs::path& grande_bibliotheque() {
  static const Dossier dossier("kestrani-banc-lecture");
  static const bool faite = [] {
    std::uint64_t h = 3;
    const std::string png(40000, 'p');  // only the sizes matter: reading never decodes
    for (std::uint32_t i = 0; i < CAPTURES; ++i) {
      const std::uint32_t mois = i % 24;
      const coeur::Horodatage quand = *coeur::horodatage(2023 + mois / 12, 1 + mois % 12, 1 + i % 28, i / 600 % 24,
                                                         i / 10 % 60, i % 60);
      const coeur::NomDeCapture nom = coeur::nom_de_capture(quand, i % 3 ? "Firefox" : "Terminal", 1);
      coeur::Document d{std::string(coeur::FORMAT_DOCUMENT),
                        {coeur::fichier_png(nom), coeur::empreinte_sha256(std::span(reinterpret_cast<const std::uint8_t*>(nom.nom.data()), nom.nom.size())), 1920, 1080},
                        provenance(), {}, std::nullopt};
      for (std::uint64_t k = alea(h) % 6; k > 0; --k) {
        d.annotations.push_back({coeur::Annotation::Fleche{{100, 100}, {float(200 + k), 300}, {{229, 72, 77, 255}, 4}}});
      }
      for (const auto& [parties, contenu] : {std::pair{coeur::chemin_image(nom), png}, std::pair{coeur::chemin_original(nom), png},
                                             std::pair{coeur::chemin_document(nom), coeur::ecrire_document(d)}}) {
        const fs::path chemin = chemin_dans(dossier.chemin, parties);
        fs::create_directories(chemin.parent_path());
        std::ofstream(chemin, std::ios::binary) << contenu;
      }
    }
    return true;
  }();
  (void)faite;
  return dossier.chemin;
}

void BM_lire_bibliotheque(benchmark::State& etat) {
  const fs::path& racine = grande_bibliotheque();
  for (auto _ : etat) {
    const LectureBibliotheque l = lire_bibliotheque(racine);
    if (l.visibles.size() != CAPTURES) std::abort();
  }
}
BENCHMARK(BM_lire_bibliotheque)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its parts: listing the folders (no file opened), then reading and parsing the documents.
void BM_lister_la_bibliotheque(benchmark::State& etat) {
  const fs::path& racine = grande_bibliotheque();
  for (auto _ : etat) {
    std::vector<FichierDeMois> fichiers;
    std::vector<DossierNonLu> erreurs;
    lister_dossier_de_mois(racine, DossierDeMois::Images, fichiers, erreurs);
    lister_dossier_de_mois(racine / ".originaux", DossierDeMois::Originaux, fichiers, erreurs);
    for (const FichierDeMois& f : fichiers) benchmark::DoNotOptimize(plateforme::metadonnees(f.chemin));
  }
}
BENCHMARK(BM_lister_la_bibliotheque)->Unit(benchmark::kMillisecond)->UseRealTime();

// The documents of the big library.
std::vector<fs::path> documents() {
  std::vector<FichierDeMois> fichiers;
  std::vector<DossierNonLu> erreurs;
  lister_dossier_de_mois(grande_bibliotheque() / ".originaux", DossierDeMois::Originaux, fichiers, erreurs);
  std::vector<fs::path> chemins;
  for (const FichierDeMois& f : fichiers) {
    if (f.nom.ends_with(".json")) chemins.push_back(f.chemin);
  }
  return chemins;
}

void BM_lire_les_documents(benchmark::State& etat) {
  const std::vector<fs::path> chemins = documents();
  for (auto _ : etat) {
    for (const fs::path& chemin : chemins) benchmark::DoNotOptimize(plateforme::lire_texte(chemin));
  }
}
BENCHMARK(BM_lire_les_documents)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_analyser_les_documents(benchmark::State& etat) {
  std::vector<std::string> textes;
  for (const fs::path& chemin : documents()) textes.push_back(*plateforme::lire_texte(chemin));
  for (auto _ : etat) {
    for (const std::string& t : textes) benchmark::DoNotOptimize(coeur::lire_document(t));
  }
}
BENCHMARK(BM_analyser_les_documents)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
