// Waiting on a library view in tests, with its frames' work done as the window would do it.
#pragma once

#include <chrono>
#include <thread>

#include "bibliotheque/gestionnaire.hpp"

// Refreshes the view (with the keyboard kept) every millisecond until the condition holds, for a
// minute at most.
template <class F>
bool attendre_en_actualisant(kestrani::Gestionnaire& g, F fini) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fini()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kestrani::actualiser_bibliotheque(g, true);
  }
  return true;
}
