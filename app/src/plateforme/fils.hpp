// Starting the program's threads. A thread the system cannot make (its limit on threads, or
// memory) is a failure handed back to the caller, which reports it as its operation's own: never
// an exception that would end the program with the user's work.
#pragma once

#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <tl/expected.hpp>

namespace kestrani::plateforme {

// `travail` on a thread of its own (a std::thread, or a std::jthread whose work may take a
// std::stop_token), or the system's reason why none could be made. `travail` is taken in either
// case: what the caller needs back after a failure is best shared with it, not moved in.
template <class Fil = std::thread, class Travail>
tl::expected<Fil, std::error_code> demarrer_fil(Travail&& travail) noexcept {
  try {
    return Fil(std::forward<Travail>(travail));
  } catch (const std::system_error& e) {
    return tl::unexpected(e.code());
  } catch (const std::bad_alloc&) {
    return tl::unexpected(std::make_error_code(std::errc::not_enough_memory));
  }
}

// The same for a thread that runs to its end on its own.
template <class Travail>
tl::expected<void, std::error_code> detacher_fil(Travail&& travail) noexcept {
  auto fil = demarrer_fil(std::forward<Travail>(travail));
  if (!fil) return tl::unexpected(fil.error());
  fil->detach();
  return {};
}

}  // namespace kestrani::plateforme
