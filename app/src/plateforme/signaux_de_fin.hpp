// The signals that ask the program to end: SIGTERM (the session ends, a service manager stops
// it), SIGINT (Ctrl+C in its terminal) and SIGHUP (its terminal went). No handler of ours runs for
// them: they stay blocked in every thread of the program, a thread of their own reads them, and
// the program ends as a quit does, once what waits to be written is written. Every child of ours
// starts with no signal blocked.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "plateforme/descripteur.hpp"

namespace kestrani::plateforme {

// Blocks them in the calling thread, and so in every thread it starts from then on: the first
// thing main does, before any thread starts (a thread that let one through would take it, and its
// default action would end the program at once).
void bloquer_les_signaux_de_fin();

// Reads them while it lives, one that came before it was made included: `reveiller` runs on its
// thread at each one. Without a thread to read them, or once its reading fails, they are let
// through again, as the standard error says: their default action ends the program.
class VeilleDesSignauxDeFin {
 public:
  explicit VeilleDesSignauxDeFin(std::function<void()> reveiller);
  ~VeilleDesSignauxDeFin();
  VeilleDesSignauxDeFin(const VeilleDesSignauxDeFin&) = delete;
  VeilleDesSignauxDeFin& operator=(const VeilleDesSignauxDeFin&) = delete;

  // One came (from any thread).
  bool recu() const { return recu_.load(); }

 private:
  Descripteur signaux_;  // a signalfd
  Descripteur reveil_;   // an eventfd that ends the thread
  std::atomic<bool> recu_{false};
  std::jthread fil_;
};

}  // namespace kestrani::plateforme
