// Waiting in tests for something another thread or process does: polled, never longer than a bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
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

// Whether process `pid` has ended: gone, or a zombie that nobody reaped yet.
inline bool processus_termine(pid_t pid) {
  std::ifstream etat("/proc/" + std::to_string(pid) + "/stat");
  std::string ligne;
  if (!std::getline(etat, ligne)) return true;
  const std::size_t fin_du_nom = ligne.rfind(')');
  return fin_du_nom != std::string::npos && ligne.compare(fin_du_nom, 3, ") Z") == 0;
}

// Whether thread `tid` of this process is inside the system call `numero` (waiting there).
inline bool dans_l_appel(pid_t tid, long numero) {
  std::ifstream etat("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long appel = -1;
  return static_cast<bool>(etat >> appel) && appel == numero;
}
