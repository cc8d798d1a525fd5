// The data-parallel pool: every task once, on several threads, errors carried back to the
// caller, batches from several threads or from inside a task, the size read from the affinity.
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plateforme/parallele.hpp"

using namespace kestrani::plateforme;

namespace {

// Runs a batch and counts how many times each task ran.
std::vector<int> compter(coeur::Parallelisme& pool, std::size_t nombre) {
  std::vector<std::atomic<int>> fois(nombre);
  pool.executer(nombre, [&](std::size_t i) { fois[i].fetch_add(1); });
  std::vector<int> resultat;
  for (auto& f : fois) resultat.push_back(f.load());
  return resultat;
}

// Generous: only a pool that never runs two tasks at once waits this long.
constexpr auto PATIENCE = std::chrono::seconds(20);

}  // namespace

TEST(PoolParallele, ChaqueTacheUneFoisQuelsQueSoientLaTailleEtLeNombre) {
  for (std::size_t fils : {1, 2, 4, 9}) {
    PoolParallele pool(fils);
    EXPECT_EQ(pool.fils(), fils);
    for (std::size_t nombre : {0, 1, 2, 3, 17, 1000, 100000}) {
      EXPECT_EQ(compter(pool, nombre), std::vector<int>(nombre, 1))
          << fils << " fils, " << nombre << " tâches";
    }
  }
  coeur::SansParallelisme seul;
  EXPECT_EQ(compter(seul, 5), std::vector<int>(5, 1));
}

TEST(PoolParallele, LesTachesTournentEnMemeTemps) {
  // Each of the first four tasks waits until all four have started: only four threads at once
  // get through.
  PoolParallele pool(4);
  std::mutex m;
  std::condition_variable cv;
  int commencees = 0;
  bool toutes = true;
  std::set<std::thread::id> fils;
  pool.executer(4, [&](std::size_t) {
    std::unique_lock verrou(m);
    fils.insert(std::this_thread::get_id());
    ++commencees;
    cv.notify_all();
    if (!cv.wait_for(verrou, PATIENCE, [&] { return commencees == 4; })) toutes = false;
  });
  EXPECT_TRUE(toutes);
  EXPECT_EQ(fils.size(), 4u);
}

TEST(PoolParallele, UneExceptionRevientALAppelantEtLePoolResteUtilisable) {
  PoolParallele pool(3);
  std::atomic<int> faites = 0;
  EXPECT_THROW(pool.executer(1000,
                             [&](std::size_t i) {
                               if (i == 7) throw std::runtime_error("tâche 7");
                               faites.fetch_add(1);
                             }),
               std::runtime_error);
  EXPECT_LT(faites.load(), 1000);
  EXPECT_EQ(compter(pool, 500), std::vector<int>(500, 1));
  // On a pool without workers too.
  PoolParallele seul(1);
  EXPECT_THROW(seul.executer(3, [](std::size_t i) { if (i == 1) throw std::logic_error("1"); }),
               std::logic_error);
}

TEST(PoolParallele, LotsImbriquesEtLotsDePlusieursFils) {
  PoolParallele pool(4);
  // A task that submits its own batch: it runs on its thread instead of waiting for itself.
  std::vector<std::atomic<int>> fois(8 * 50);
  pool.executer(8, [&](std::size_t i) {
    pool.executer(50, [&](std::size_t j) { fois[i * 50 + j].fetch_add(1); });
  });
  for (auto& f : fois) EXPECT_EQ(f.load(), 1);
  // Several threads submitting at once all see their batches complete.
  std::vector<std::thread> appelants;
  std::atomic<int> justes = 0;
  for (int k = 0; k < 6; ++k) {
    appelants.emplace_back([&] {
      for (int tour = 0; tour < 50; ++tour) {
        if (compter(pool, 200) == std::vector<int>(200, 1)) justes.fetch_add(1);
      }
    });
  }
  for (auto& t : appelants) t.join();
  EXPECT_EQ(justes.load(), 6 * 50);
}

TEST(PoolParallele, TailleLueDansLAffiniteDuFil) {
  std::size_t vu_sur_un = 0, vu_sur_deux = 0;
  std::thread t([&] {
    cpu_set_t permis;
    CPU_ZERO(&permis);
    ASSERT_EQ(sched_getaffinity(0, sizeof permis, &permis), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &permis)) cpus.push_back(c);
    }
    cpu_set_t masque;
    CPU_ZERO(&masque);
    CPU_SET(cpus[0], &masque);
    ASSERT_EQ(sched_setaffinity(0, sizeof masque, &masque), 0);
    vu_sur_un = fils_disponibles();
    if (cpus.size() >= 2) {
      CPU_SET(cpus[1], &masque);
      ASSERT_EQ(sched_setaffinity(0, sizeof masque, &masque), 0);
      vu_sur_deux = fils_disponibles();
    } else {
      vu_sur_deux = 2;
    }
  });
  t.join();
  EXPECT_EQ(vu_sur_un, 1u);
  EXPECT_EQ(vu_sur_deux, 2u);
  EXPECT_GE(fils_disponibles(), 1u);
  // The process's pool is one object, as wide as the process may run.
  EXPECT_EQ(&pool_parallele(), &pool_parallele());
  EXPECT_EQ(pool_parallele().fils(), fils_disponibles());
  EXPECT_EQ(compter(pool_parallele(), 3000), std::vector<int>(3000, 1));
}
