// The toolkit's threads: how each is started, and what a start the system refuses (a thread or
// memory limit) leaves. Tests put a starter of their own in place to see every start fail.
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>

#include "boite/noyau.hpp"

namespace boite::detail {

namespace {

std::mutex g_m_lanceur;
Lanceur g_lanceur;

}  // namespace

std::jthread lancer_un_fil(std::function<void()> corps) {
  Lanceur lanceur;
  {
    std::lock_guard l(g_m_lanceur);
    lanceur = g_lanceur;
  }
  if (lanceur) return lanceur(std::move(corps));
  return std::jthread(std::move(corps));
}

std::jthread lancer_un_fil_ou_s_en_passer(std::function<void()> corps, std::string_view sans_lui) {
  const auto s_en_passer = [&](const std::exception& e) {
    std::fprintf(stderr, "Warning: %.*s (a thread cannot be started: %s)\n", static_cast<int>(sans_lui.size()),
                 sans_lui.data(), e.what());
    return std::jthread();
  };
  try {
    return lancer_un_fil(std::move(corps));
  } catch (const std::system_error& e) {
    return s_en_passer(e);
  } catch (const std::bad_alloc& e) {
    return s_en_passer(e);
  }
}

Lanceur remplacer_le_lanceur(Lanceur lanceur) {
  std::lock_guard l(g_m_lanceur);
  return std::exchange(g_lanceur, std::move(lanceur));
}

}  // namespace boite::detail
