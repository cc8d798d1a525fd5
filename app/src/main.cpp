// Kestrani's entry point: the standard streams open, the end signals read for the whole process,
// the allocator set to one arena, the arguments to the start-up; an event loop that cannot start
// ends the process with status 1. Either way the program's end is asked and its threads are
// waited for, within the end's bound: once they have all ended the process exits as usual, else it
// ends at the bound without its exit handlers.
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
  kestrani::plateforme::veiller_sur_les_signaux_de_fin();
  kestrani::plateforme::une_seule_arene();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto fin = kestrani::lancer_application(arguments);
  if (!fin) std::fprintf(stderr, "Error: %s\n", fin.error().c_str());
  const int statut = fin ? kestrani::plateforme::STATUT_D_UN_QUITTER : 1;
  kestrani::plateforme::finir_les_fils(statut);
  return statut;
}
