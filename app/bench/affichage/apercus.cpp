// The UI thread's share of a library view's first screen: uploading its 30 thumbnails (344 × 194,
// a 4K screen shrunk) to the GPU through the toolkit, the GPU waited for. Runs under the Xvfb that
// scripts/banc-apercus starts, with an OpenGL 3.3 context of a hidden window.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "../bureau.hpp"
#include "bibliotheque/apercus.hpp"
#include "boite/gl.hpp"
#include "boite/noyau.hpp"

using namespace kestrani;

namespace {

constexpr std::size_t PREMIER_ECRAN = 30;

GLFWwindow* fenetre = nullptr;

void BM_televerser_trente_apercus(benchmark::State& etat) {
  if (fenetre == nullptr) {
    etat.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  auto noyau = std::make_shared<boite::detail::Noyau>();
  boite::Contexte ctx(noyau);
  const coeur::ImageRvba petite = reduire_image(banc::ecran_de_bureau(), LARGEUR_APERCU, HAUTEUR_APERCU);
  for (auto _ : etat) {
    std::vector<boite::Texture> textures;
    for (std::size_t i = 0; i < PREMIER_ECRAN; ++i) {
      textures.push_back(ctx.creer_texture("apercu", petite.largeur, petite.hauteur, petite.pixels, boite::Filtrage::Lineaire));
    }
    const auto debut = std::chrono::steady_clock::now();
    noyau->charger_textures(false);
    glFinish();
    etat.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count());
    textures.clear();
    noyau->charger_textures(true);
  }
  etat.counters["octets"] = double(petite.pixels.size() * PREMIER_ECRAN);
}
BENCHMARK(BM_televerser_trente_apercus)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  if (glfwInit()) {
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    fenetre = glfwCreateWindow(64, 64, "banc-apercus", nullptr, nullptr);
    if (fenetre != nullptr) glfwMakeContextCurrent(fenetre);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (fenetre != nullptr) glfwDestroyWindow(fenetre);
  glfwTerminate();
  return 0;
}
