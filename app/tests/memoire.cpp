// Freed memory given back to the system: blocks freed below one still in use stay resident in
// the allocator until they are handed back, on the main thread's arena as on another thread's.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plateforme/memoire.hpp"

namespace {

long resident_mo() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

constexpr long MO = 128;

// Fills MO megabytes in 64 KB blocks (the size the allocator serves from its heaps), frees
// them all but a small block made last, which keeps the freed ones from being the heap's top.
// The resident memory gained, and what remains of it once freed.
struct Trace {
  long gagne = 0, apres_liberation = 0;
  void* epingle = nullptr;
};

Trace remplir_puis_liberer() {
  Trace t;
  const long depart = resident_mo();
  std::vector<void*> blocs;
  for (long i = 0; i < MO * 16; ++i) {
    void* b = std::malloc(64 * 1024);
    std::memset(b, 1, 64 * 1024);
    blocs.push_back(b);
  }
  t.epingle = std::malloc(64);
  t.gagne = resident_mo() - depart;
  for (void* b : blocs) std::free(b);
  t.apres_liberation = resident_mo() - depart;
  return t;
}

TEST(MemoireRendue, FreedBlocksLeaveTheResidentProgram) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "only glibc's allocator is known here";
#endif
  struct Cas {
    const char* nom;
    std::function<Trace()> executer;
  };
  const Cas cas[] = {
      {"the main thread's arena", [] { return remplir_puis_liberer(); }},
      {"another thread's arena",
       [] {
         Trace t;
         std::thread([&] { t = remplir_puis_liberer(); }).join();
         return t;
       }},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const long depart = resident_mo();
    const Trace t = c.executer();
    ASSERT_GE(t.gagne, MO * 9 / 10);
    // Freed, many of the blocks still count against the process...
    EXPECT_GE(t.apres_liberation, MO / 4);
    kestrani::plateforme::rendre_la_memoire_libre();
    // ...until they are given back.
    EXPECT_LE(resident_mo() - depart, MO / 10);
    std::free(t.epingle);
  }
}

}  // namespace
