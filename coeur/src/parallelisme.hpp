// What the core asks of its caller to spread one piece of work over several cores. The core
// starts no thread of its own: the application hands it a facility that runs a batch of
// numbered tasks, and a caller without one gets the same work done on its own thread.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace coeur {

// A borrowed callable taking a task number: no allocation, no copy of the callable. It must
// outlive the call it is handed to, as a lambda written in the call's arguments does.
class TacheNumerotee {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TacheNumerotee> &&
             std::is_invocable_v<F&, std::size_t>)
  TacheNumerotee(F&& f) noexcept  // NOLINT: implicit from any callable, like a function reference
      : objet_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        appel_([](void* objet, std::size_t i) {
          (*static_cast<std::remove_reference_t<F>*>(objet))(i);
        }) {}

  void operator()(std::size_t i) const { appel_(objet_, i); }

 private:
  void* objet_;
  void (*appel_)(void*, std::size_t);
};

// Runs tasks 0 to nombre − 1, each exactly once, possibly several at once on other threads,
// and returns when all of them have finished. Tasks must not depend on one another's order.
// When a task throws, the tasks not yet started may be skipped, and the first exception is
// thrown again here once every started task has ended.
class Parallelisme {
 public:
  virtual void executer(std::size_t nombre, TacheNumerotee tache) = 0;

 protected:
  ~Parallelisme() = default;
};

// Every task on the calling thread, in order: what the core does when it is given nothing.
class SansParallelisme final : public Parallelisme {
 public:
  void executer(std::size_t nombre, TacheNumerotee tache) override {
    for (std::size_t i = 0; i < nombre; ++i) tache(i);
  }
};

}  // namespace coeur
