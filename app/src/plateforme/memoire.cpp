// Giving freed memory back to the system: glibc's malloc_trim, which also releases whole free
// pages in the middle of each arena, not only the top of the main one.
#include "plateforme/memoire.hpp"

#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "plateforme/fils.hpp"

namespace kestrani::plateforme {

void une_seule_arene() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
}

void rendre_la_memoire_libre() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void rendre_la_memoire_libre_dans(std::chrono::milliseconds delai) {
  auto lance = detacher_fil([delai] {
    if (dormir(delai)) rendre_la_memoire_libre();
  }, FinDuFil::Abandonnee);
  if (!lance) rendre_la_memoire_libre();
}

}  // namespace kestrani::plateforme
