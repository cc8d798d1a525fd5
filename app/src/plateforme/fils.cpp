// The program's end asked of its threads, and the count of those it waits for.
#include "plateforme/fils.hpp"

#include <condition_variable>
#include <mutex>

namespace kestrani::plateforme {

namespace {

// Never destroyed: a thread left running may look at them while the process exits.
std::stop_source& arret() {
  static std::stop_source& source = *new std::stop_source;
  return source;
}

std::atomic<std::size_t> g_attendus{0};

}  // namespace

bool arret_demande() noexcept { return arret().stop_requested(); }

std::stop_token jeton_d_arret() noexcept { return arret().get_token(); }

bool dormir(std::chrono::milliseconds duree) {
  std::mutex m;
  std::condition_variable_any reveil;
  std::unique_lock verrou(m);
  reveil.wait_for(verrou, jeton_d_arret(), duree, [] { return false; });
  return !arret_demande();
}

void finir_les_fils() noexcept {
  arret().request_stop();
  for (std::size_t n = g_attendus.load(); n != 0; n = g_attendus.load()) g_attendus.wait(n);
}

namespace detail {

FilAttendu::FilAttendu() noexcept { g_attendus.fetch_add(1); }

FilAttendu::~FilAttendu() {
  if (compte_ && g_attendus.fetch_sub(1) == 1) g_attendus.notify_all();
}

}  // namespace detail

}  // namespace kestrani::plateforme
