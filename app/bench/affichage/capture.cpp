// The grab of every monitor on a 3840 × 2160 display (scripts/banc-capture starts it with
// coloured windows, a photo-like one and text-like stripes): the X11 source's whole capture,
// beside XGetImage (how typical tools read the screen), and the pieces of the capture apart —
// the server's copy into shared memory, making and attaching the segment, the conversion of
// the rows to RGBA (and of 16- and 30-bit screens' rows), the allocation of the image.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bureau_x11.hpp"
#include "capture/ecrans.hpp"
#include "capture/pixels_x11.hpp"
#include "capture/x11.hpp"
#include "plateforme/connexion_xcb.hpp"

using namespace kestrani;

namespace {

struct Ecran {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* s = nullptr;
  std::uint16_t w = 0, h = 0;
};

Ecran& ecran() {
  static Ecran e = [] {
    Ecran r;
    auto x = plateforme::connecter_xcb();
    if (!x) {
      std::fprintf(stderr, "%s\n", phrase_de_connexion_x(x.error()).c_str());
      std::exit(1);
    }
    r.c = x->c;
    r.s = x->ecran;
    r.w = r.s->width_in_pixels;
    r.h = r.s->height_in_pixels;
    return r;
  }();
  return e;
}

// The program's source, as the capture road finds it: connected and prepared.
void CaptureDeTousLesEcrans(benchmark::State& etat) {
  static const SourceX11 source(acces_x11());
  static const bool premiere = source.capturer_ecrans().has_value();
  if (!premiere) etat.SkipWithError("capture refused");
  for (auto _ : etat) {
    auto ecrans = source.capturer_ecrans();
    if (!ecrans || ecrans->empty() || !ecrans->front().image) etat.SkipWithError("capture refused");
    benchmark::DoNotOptimize(ecrans);
  }
}

// A source that was not prepared: its first capture connects to the display, learns its atoms
// and formats, and makes and fills its shared memory.
void PremiereCaptureSansPreparation(benchmark::State& etat) {
  for (auto _ : etat) {
    auto ecrans = SourceX11(acces_x11()).capturer_ecrans();
    benchmark::DoNotOptimize(ecrans);
  }
}

void XGetImageDeLEcran(benchmark::State& etat) {
  Display* d = XOpenDisplay(nullptr);
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  for (auto _ : etat) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, w, h, AllPlanes, ZPixmap);
    benchmark::DoNotOptimize(image->data);
    XDestroyImage(image);
  }
  XCloseDisplay(d);
}

struct Segment {
  int id = -1;
  void* adresse = nullptr;
  xcb_shm_seg_t seg = 0;
  std::size_t taille = 0;

  explicit Segment(std::size_t t) : taille(t) {
    Ecran& e = ecran();
    id = shmget(IPC_PRIVATE, taille, IPC_CREAT | 0600);
    adresse = shmat(id, nullptr, SHM_RDONLY);
    seg = xcb_generate_id(e.c);
    xcb_shm_attach(e.c, seg, static_cast<std::uint32_t>(id), 0);
    plateforme::synchroniser_xcb(e.c);
    shmctl(id, IPC_RMID, nullptr);
  }
  ~Segment() {
    xcb_shm_detach(ecran().c, seg);
    plateforme::synchroniser_xcb(ecran().c);
    shmdt(adresse);
  }
  void lire() const {
    Ecran& e = ecran();
    std::free(xcb_shm_get_image_reply(
        e.c, xcb_shm_get_image(e.c, e.s->root, 0, 0, e.w, e.h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0), nullptr));
  }
};

// The server's copy of the screen into a segment it already holds (pages already mapped).
void ServeurCopieDansLeSegment(benchmark::State& etat) {
  const Segment s(std::size_t{ecran().w} * ecran().h * 4);
  s.lire();
  for (auto _ : etat) s.lire();
}

// A fresh segment each time, as a capture makes it: created, attached by both, filled, dropped.
void SegmentNeufRempli(benchmark::State& etat) {
  for (auto _ : etat) {
    const Segment s(std::size_t{ecran().w} * ecran().h * 4);
    s.lire();
  }
}

void ConversionDesLignes(benchmark::State& etat) {
  const std::uint32_t w = ecran().w, h = ecran().h;
  const std::vector<std::uint8_t> source(std::size_t{w} * h * 4, 0x7f);
  for (auto _ : etat) {
    auto lignes = copier_lignes_en_parallele(source, std::uint64_t{w} * 4, w, h, {});
    benchmark::DoNotOptimize(lignes);
  }
}

// The rows of screens of other depths, beside the usual 24 in 32 above: 16 bits (565) and 10
// bits a channel in 32.
void ConversionDAutresProfondeurs(benchmark::State& etat, FormatX11 f) {
  const std::uint32_t w = ecran().w, h = ecran().h;
  const auto format = format_lisible(f);
  if (!format) {
    etat.SkipWithError(format.error().c_str());
    return;
  }
  const std::uint64_t pas = pas_de_ligne(f, w);
  std::vector<std::uint8_t> source(pas * h);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 37 >> 3);
  for (auto _ : etat) {
    auto lignes = copier_lignes_en_parallele(source, pas, w, h, *format);
    benchmark::DoNotOptimize(lignes);
  }
}

void AllocationDeLImage(benchmark::State& etat) {
  const std::size_t taille = std::size_t{ecran().w} * ecran().h * 4;
  for (auto _ : etat) {
    std::vector<std::uint8_t> pixels(taille);
    benchmark::DoNotOptimize(pixels.data());
  }
}

// Keeps the median of each benchmark, to print the ratios after the table.
class Rapporteur : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medianes;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medianes[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  banc::poser_le_bureau(ecran().c, ecran().s);
  for (auto* b : {benchmark::RegisterBenchmark("CaptureDeTousLesEcrans", CaptureDeTousLesEcrans),
                  benchmark::RegisterBenchmark("PremiereCaptureSansPreparation", PremiereCaptureSansPreparation),
                  benchmark::RegisterBenchmark("XGetImageDeLEcran", XGetImageDeLEcran),
                  benchmark::RegisterBenchmark("ServeurCopieDansLeSegment", ServeurCopieDansLeSegment),
                  benchmark::RegisterBenchmark("SegmentNeufRempli", SegmentNeufRempli),
                  benchmark::RegisterBenchmark("ConversionDesLignes", ConversionDesLignes),
                  benchmark::RegisterBenchmark("ConversionDesLignes565", ConversionDAutresProfondeurs,
                                               FormatX11{16, 16, 32, 0xf800, 0x07e0, 0x001f, false}),
                  benchmark::RegisterBenchmark("ConversionDesLignes101010", ConversionDAutresProfondeurs,
                                               FormatX11{30, 32, 32, 0x3ff00000, 0x000ffc00, 0x000003ff, false}),
                  benchmark::RegisterBenchmark("AllocationDeLImage", AllocationDeLImage)})
    b->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  Rapporteur rapporteur;
  benchmark::RunSpecifiedBenchmarks(&rapporteur);
  const auto& m = rapporteur.medianes;
  if (m.count("CaptureDeTousLesEcrans") && m.count("XGetImageDeLEcran"))
    std::printf("\n%u x %u: every monitor in %.2f ms (median); XGetImage of the screen %.2f ms, %.1f times as long\n",
                ecran().w, ecran().h, m.at("CaptureDeTousLesEcrans"), m.at("XGetImageDeLEcran"),
                m.at("XGetImageDeLEcran") / m.at("CaptureDeTousLesEcrans"));
  for (const char* autre : {"ConversionDesLignes565", "ConversionDesLignes101010"})
    if (m.count(autre) && m.count("ConversionDesLignes"))
      std::printf("%s: %.2f ms, %.2f times the usual 24-in-32 rows\n", autre, m.at(autre),
                  m.at(autre) / m.at("ConversionDesLignes"));
  benchmark::Shutdown();
  return 0;
}
