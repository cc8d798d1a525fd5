// Kestrani's entry point: the arguments go to the start-up; an event loop that cannot start
// ends the process with status 1.
#include <cstdio>
#include <string>
#include <vector>

#include "coquille/demarrage.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto fin = kestrani::lancer_application(arguments);
  if (!fin) {
    std::fprintf(stderr, "Error: %s\n", fin.error().c_str());
    return 1;
  }
  return 0;
}
