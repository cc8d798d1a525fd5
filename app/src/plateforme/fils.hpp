// Starting the program's threads, and their end before the program's. A thread the system cannot
// make (its limit on threads, or memory) is a failure handed back to the caller, which reports it
// as its operation's own: never an exception that would end the program with the user's work.
// A thread that runs to its end on its own is asked to stop when the program ends, and the
// program's end waits for it: nothing of its work runs beneath what the process takes down as it
// exits (the libraries' own cleanup, the program's statics).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <new>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <type_traits>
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

// What the program's end does with a thread that runs to its end on its own.
enum class FinDuFil {
  // Asked to stop (arret_demande) and waited for: its work polls the request between its steps,
  // and a wait of its own ends at it.
  Attendue,
  // Left as it is: it waits on the system for as long as the program runs (a child's end) and
  // touches nothing the process takes down.
  Laissee,
};

// The program's end asked of its threads (finir_les_fils): long work stops between two steps,
// leaving what it did whole.
bool arret_demande() noexcept;
// The same as a token, for waits that end at it (std::condition_variable_any, std::stop_callback,
// a program run with executer_programme).
std::stop_token jeton_d_arret() noexcept;
// Waits `duree`, or less when the end is asked meanwhile: false then.
bool dormir(std::chrono::milliseconds duree);
// Asks every thread started with FinDuFil::Attendue to stop, and returns once each has ended and
// let go of all its work held: the last thing main does.
void finir_les_fils() noexcept;

namespace detail {

// Counts a thread the program's end waits for, from the making of its work to its destruction.
class FilAttendu {
 public:
  FilAttendu() noexcept;
  FilAttendu(FilAttendu&& autre) noexcept : compte_(std::exchange(autre.compte_, false)) {}
  FilAttendu& operator=(FilAttendu&&) = delete;
  ~FilAttendu();

 private:
  bool compte_ = true;
};

}  // namespace detail

// `travail` on a thread that runs to its end on its own, or the system's reason why none could
// be made; the program's end meets it as `fin` says.
template <class Travail>
tl::expected<void, std::error_code> detacher_fil(Travail&& travail, FinDuFil fin = FinDuFil::Attendue) noexcept {
  std::optional<detail::FilAttendu> compte;
  if (fin == FinDuFil::Attendue) compte.emplace();
  auto corps = [compte = std::move(compte),
                travail = std::optional<std::decay_t<Travail>>(std::forward<Travail>(travail))]() mutable {
    (*travail)();
    // What the work holds goes before the count does: the end waits for all of it.
    travail.reset();
  };
  auto fil = demarrer_fil(std::move(corps));
  if (!fil) return tl::unexpected(fil.error());
  fil->detach();
  return {};
}

}  // namespace kestrani::plateforme
