// Kestrani's entry point: the standard streams open, the end signals kept for the event loop, the
// allocator set to one arena, the arguments to the start-up; an event loop that cannot start ends
// the process with status 1. Either way the program's threads are stopped and finished before the
// process exits.
#include <cstdio>
#include <string>
#include <vector>

#include "coquille/demarrage.hpp"
#include "plateforme/descripteur.hpp"
#include "plateforme/fils.hpp"
#include "plateforme/memoire.hpp"
#include "plateforme/signaux_de_fin.hpp"

int main(int argc, char** argv) {
  kestrani::plateforme::ouvrir_les_flux_standard_fermes();
  kestrani::plateforme::bloquer_les_signaux_de_fin();
  kestrani::plateforme::une_seule_arene();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto fin = kestrani::lancer_application(arguments);
  kestrani::plateforme::finir_les_fils();
  if (!fin) {
    std::fprintf(stderr, "Error: %s\n", fin.error().c_str());
    return 1;
  }
  return 0;
}
