// Waiting in tests for something another thread or process does: polled, never longer than a bound.
#pragma once

#include <chrono>
#include <thread>

// Polls the condition every few milliseconds, at most that long; whether it came true.
template <class F>
bool attendre_que(F condition, std::chrono::milliseconds max = std::chrono::milliseconds(10000)) {
  auto limite = std::chrono::steady_clock::now() + max;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
