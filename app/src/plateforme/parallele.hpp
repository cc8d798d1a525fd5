// The process-wide data-parallel pool: persistent workers that run batches of numbered tasks
// together with the calling thread (PNG encoding in bands, the copy of a captured frame's rows).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "parallelisme.hpp"

namespace kestrani::plateforme {

// The threads this process may run on at once: the CPUs of its affinity mask, else the
// hardware's concurrency, else 2.
std::size_t fils_disponibles();

// `fils` threads in all work on a batch: the caller and fils − 1 workers started here, which
// wait for batches until the pool is destroyed. A task costs one atomic increment and one
// indirect call, so a task may be as small as copying one row of an image.
//
// One batch runs at a time. A batch submitted while another is running (from another thread,
// or from inside one of its tasks) is run whole on its caller's thread instead of waiting.
class PoolParallele final : public coeur::Parallelisme {
 public:
  explicit PoolParallele(std::size_t fils);
  ~PoolParallele();
  PoolParallele(const PoolParallele&) = delete;
  PoolParallele& operator=(const PoolParallele&) = delete;

  // Threads working on a batch, the caller included; fewer than asked when the system
  // refused to start some workers.
  std::size_t fils() const { return ouvriers_.size() + 1; }

  void executer(std::size_t nombre, coeur::TacheNumerotee tache) override;

 private:
  struct Lot;

  void travailler(std::size_t numero);
  static void vider(Lot& lot);

  std::mutex lot_en_cours_;  // held by the caller of the running batch
  std::mutex etat_;
  std::condition_variable reveil_;
  std::condition_variable fin_;
  Lot* lot_ = nullptr;          // the running batch, null between batches
  std::uint64_t generation_ = 0;  // counts batches, so a worker joins each one at most once
  std::size_t actifs_ = 0;      // workers inside the running batch
  bool arret_ = false;
  std::vector<std::thread> ouvriers_;
};

// The process's pool, sized by fils_disponibles(), started on first use and kept to the end.
PoolParallele& pool_parallele();

}  // namespace kestrani::plateforme
