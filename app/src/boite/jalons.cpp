// Timestamps of the road from a key to its window, on the monotonic clock that other processes
// read too (the benchmark sets them beside its own).
#include "boite/jalons.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace boite {

namespace {

std::FILE* fichier_des_jalons() {
  static std::FILE* const f = [] {
    const char* chemin = std::getenv("KESTRANI_JALONS");
    return chemin && *chemin ? std::fopen(chemin, "a") : nullptr;
  }();
  return f;
}

}  // namespace

void jalon(std::string_view etape) {
  std::FILE* f = fichier_des_jalons();
  if (!f) return;
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // One call per line: stdio locks the stream, so lines of several threads never mix.
  std::fprintf(f, "%lld %.*s\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec,
               static_cast<int>(etape.size()), etape.data());
  std::fflush(f);
}

}  // namespace boite
