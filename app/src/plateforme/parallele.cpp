// The process-wide data-parallel pool: its workers, the hand-out of task numbers, its size.
#include "plateforme/parallele.hpp"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "plateforme/fils.hpp"

namespace kestrani::plateforme {

// One batch, on its caller's stack while it runs. Task numbers are handed out one at a time
// from `suivant`; the first exception stops the hand-out.
struct PoolParallele::Lot {
  Lot(coeur::TacheNumerotee t, std::size_t n) : tache(t), nombre(n) {}
  coeur::TacheNumerotee tache;
  std::size_t nombre;
  std::atomic<std::size_t> suivant{0};
  std::atomic<bool> echec{false};
  std::mutex erreur_;
  std::exception_ptr erreur;
};

std::size_t fils_disponibles() {
  // The mask can be larger than cpu_set_t's 1024 CPUs: grow it until the kernel's fits.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* masque = CPU_ALLOC(cpus);
    if (masque == nullptr) break;
    const std::size_t taille = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(taille, masque);
    const int r = sched_getaffinity(0, taille, masque);
    const int compte = r == 0 ? CPU_COUNT_S(taille, masque) : 0;
    const int erreur = errno;
    CPU_FREE(masque);
    if (r == 0 && compte > 0) return static_cast<std::size_t>(compte);
    if (r != 0 && erreur == EINVAL) continue;
    break;
  }
  const unsigned materiel = std::thread::hardware_concurrency();
  return materiel != 0 ? materiel : 2;
}

PoolParallele::PoolParallele(std::size_t fils) {
  const std::size_t ouvriers = fils > 1 ? fils - 1 : 0;
  ouvriers_.reserve(ouvriers);
  for (std::size_t i = 0; i < ouvriers; ++i) {
    auto fil = demarrer_fil([this, i] { travailler(i); });
    if (!fil) break;  // the system allows no more threads: work with those that started
    ouvriers_.push_back(std::move(*fil));
  }
}

PoolParallele::~PoolParallele() {
  {
    std::lock_guard verrou(etat_);
    arret_ = true;
  }
  reveil_.notify_all();
  for (std::thread& t : ouvriers_) t.join();
}

void PoolParallele::vider(Lot& lot) {
  for (;;) {
    if (lot.echec.load(std::memory_order_relaxed)) return;
    const std::size_t i = lot.suivant.fetch_add(1, std::memory_order_relaxed);
    if (i >= lot.nombre) return;
    try {
      lot.tache(i);
    } catch (...) {
      std::lock_guard verrou(lot.erreur_);
      if (!lot.erreur) lot.erreur = std::current_exception();
      lot.echec.store(true, std::memory_order_relaxed);
    }
  }
}

void PoolParallele::travailler(std::size_t numero) {
  const std::string nom = "parallele-" + std::to_string(numero);
  pthread_setname_np(pthread_self(), nom.substr(0, 15).c_str());
  std::unique_lock verrou(etat_);
  // Batches are counted from the pool's start: one submitted before this thread got here is
  // still joined.
  std::uint64_t vue = 0;
  for (;;) {
    reveil_.wait(verrou, [&] { return arret_ || generation_ != vue; });
    if (arret_) return;
    vue = generation_;
    Lot* lot = lot_;
    if (lot == nullptr) continue;  // that batch has already ended
    ++actifs_;
    verrou.unlock();
    vider(*lot);
    verrou.lock();
    if (--actifs_ == 0) fin_.notify_all();
  }
}

void PoolParallele::executer(std::size_t nombre, coeur::TacheNumerotee tache) {
  Lot lot(tache, nombre);
  std::unique_lock occupe(lot_en_cours_, std::try_to_lock);
  if (nombre > 1 && !ouvriers_.empty() && occupe.owns_lock()) {
    {
      std::lock_guard verrou(etat_);
      lot_ = &lot;
      ++generation_;
    }
    reveil_.notify_all();
    vider(lot);
    // Every number has been handed out: let no late worker join, and wait for those inside.
    std::unique_lock verrou(etat_);
    lot_ = nullptr;
    fin_.wait(verrou, [&] { return actifs_ == 0; });
  } else {
    vider(lot);
  }
  if (lot.erreur) std::rethrow_exception(lot.erreur);
}

PoolParallele& pool_parallele() {
  // Never destroyed: threads still using it while the process exits find it alive.
  static PoolParallele* const pool = new PoolParallele(fils_disponibles());
  return *pool;
}

}  // namespace kestrani::plateforme
