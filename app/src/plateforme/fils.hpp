// Starting the program's threads, and the program's end. A thread the system cannot make (its
// limit on threads, or memory) is a failure handed back to the caller, which reports it as its
// operation's own: never an exception that would end the program with the user's work.
// The end is bounded: once it is asked (demander_la_fin), every thread is asked to stop, and the
// process is gone DUREE_DE_LA_FIN later at most, whatever its threads are doing; the user's own
// work being written then (a capture being filed, a document being saved, an export) is finished
// first, for DUREE_DU_TRAVAIL_EN_COURS at most. A thread that runs to its end on its own says what
// the end does with it (FinDuFil): when those the end waits for have all ended in time, the
// process exits as usual; otherwise it ends without running its exit handlers (the libraries' own
// cleanup, the program's statics) beneath the threads still at work. Every file is written
// through the atomic writer: what such an end cuts is left as a kill leaves it, whole or not there.
#pragma once

#include <chrono>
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

// How long the end lasts at most, from its request.
inline constexpr std::chrono::milliseconds DUREE_DE_LA_FIN{2000};
// How long it lasts at most while the user's own work is being written.
inline constexpr std::chrono::milliseconds DUREE_DU_TRAVAIL_EN_COURS{10000};
// The status the process ends with after a quit, whatever asked it (an end signal included).
inline constexpr int STATUT_D_UN_QUITTER = 0;

// What the program's end does with a thread that runs to its end on its own.
enum class FinDuFil {
  // What can be done again later (a redraw, thumbnails, an open or a paste being read, a
  // clipboard transfer, the update): dropped at once. Its work stops at the request
  // (arret_demande), a wait of its own ends at it; the end waits for it no longer than its bound.
  Abandonnee,
  // The user's own work being written (a capture being filed): finished first, as
  // TravailDeLUtilisateur is.
  Achevee,
  // Left as it is: it waits on the system for as long as the process runs (a child's end) and
  // touches nothing the process takes down.
  Laissee,
};

// The program's end asked (demander_la_fin): long work stops between two steps, leaving what it
// did whole.
bool arret_demande() noexcept;
// The same as a token, for waits that end at it (std::condition_variable_any, std::stop_callback,
// a program run with executer_programme).
std::stop_token jeton_d_arret() noexcept;
// Waits `duree`, or less when the end is asked meanwhile: false then.
bool dormir(std::chrono::milliseconds duree);

// The user's own work being written on the calling thread (a save, an export) while it lives: an
// end asked meanwhile waits for it, DUREE_DU_TRAVAIL_EN_COURS at most from its request.
class TravailDeLUtilisateur {
 public:
  TravailDeLUtilisateur() noexcept;
  ~TravailDeLUtilisateur();
  TravailDeLUtilisateur(const TravailDeLUtilisateur&) = delete;
  TravailDeLUtilisateur& operator=(const TravailDeLUtilisateur&) = delete;
};

// Asks the program's end, which the process ends with `statut` (the first request's; the display
// lost keeps its own): every thread is asked to stop, and from here the process is gone within
// the end's bound (a thread of its own ends it then, when the system makes one).
void demander_la_fin(int statut) noexcept;
// The last thing main does: asks the end (demander_la_fin), then waits for the threads started
// with FinDuFil::Abandonnee or FinDuFil::Achevee. Returns once each has ended and let go of all
// its work held, for main to return `statut`; at the end's bound, ends the process (terminer).
void finir_les_fils(int statut) noexcept;
// Ends the process at once with the end's status, without its exit handlers. Nothing waits in
// a buffer of ours: the standard error has none, the standard output is flushed by what writes
// there, and the test record goes through the atomic writer at each frame.
[[noreturn]] void terminer() noexcept;

namespace detail {

// Counts a thread the program's end waits for, from the making of its work to its destruction;
// one of the user's work counts as TravailDeLUtilisateur too.
class FilAttendu {
 public:
  explicit FilAttendu(FinDuFil fin) noexcept;
  FilAttendu(FilAttendu&& autre) noexcept : fin_(std::exchange(autre.fin_, FinDuFil::Laissee)) {}
  FilAttendu& operator=(FilAttendu&&) = delete;
  ~FilAttendu();

 private:
  FinDuFil fin_;
};

}  // namespace detail

// `travail` on a thread that runs to its end on its own, or the system's reason why none could
// be made; the program's end meets it as `fin` says.
template <class Travail>
tl::expected<void, std::error_code> detacher_fil(Travail&& travail, FinDuFil fin) noexcept {
  auto corps = [compte = detail::FilAttendu(fin),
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
