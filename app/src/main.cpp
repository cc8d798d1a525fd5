// Kestrani's entry point: the allocator set to one arena, the arguments to the start-up; an event
// loop that cannot start ends the process with status 1.
#include <cstdio>
#include <string>
#include <vector>

#include "coquille/demarrage.hpp"
#include "plateforme/memoire.hpp"

int main(int argc, char** argv) {
  kestrani::plateforme::une_seule_arene();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto fin = kestrani::lancer_application(arguments);
  if (!fin) {
    std::fprintf(stderr, "Error: %s\n", fin.error().c_str());
    return 1;
  }
  return 0;
}
