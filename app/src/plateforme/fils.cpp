// The program's end: its request, the threads and the user's work it waits for, and its bound.
#include "plateforme/fils.hpp"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

#include "plateforme/erreurs_x11.hpp"

namespace kestrani::plateforme {

namespace {

using Horloge = std::chrono::steady_clock;

// Never destroyed: a thread left running may look at them while the process exits.
std::stop_source& arret() {
  static std::stop_source& source = *new std::stop_source;
  return source;
}

struct Fin {
  std::mutex m;
  std::condition_variable change;
  std::size_t attendus = 0;  // the threads the end waits for
  std::size_t travaux = 0;   // the user's work being written
  std::optional<Horloge::time_point> demandee;
  std::atomic<int> statut{0};
};

Fin& fin() {
  static Fin& f = *new Fin;
  return f;
}

// Waits, the end asked and `l` held on its state, until `fini` holds or the end's bound comes:
// false then.
template <class Predicat>
bool attendre_dans_la_borne(std::unique_lock<std::mutex>& l, Predicat fini) {
  Fin& f = fin();
  const Horloge::time_point debut = *f.demandee;
  if (f.change.wait_until(l, debut + DUREE_DE_LA_FIN, fini)) return true;
  f.change.wait_until(l, debut + DUREE_DU_TRAVAIL_EN_COURS, [&] { return fini() || f.travaux == 0; });
  return fini();
}

// Ends the process at the end's bound, wherever the other threads are.
void garder_la_borne() {
  {
    std::unique_lock l(fin().m);
    attendre_dans_la_borne(l, [] { return false; });
  }
  terminer();
}

void compter(std::size_t Fin::*compte, bool plus) {
  Fin& f = fin();
  std::lock_guard l(f.m);
  if (plus) {
    ++(f.*compte);
  } else {
    --(f.*compte);
    f.change.notify_all();
  }
}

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

TravailDeLUtilisateur::TravailDeLUtilisateur() noexcept { compter(&Fin::travaux, true); }

TravailDeLUtilisateur::~TravailDeLUtilisateur() { compter(&Fin::travaux, false); }

void demander_la_fin(int statut) noexcept {
  Fin& f = fin();
  {
    std::lock_guard l(f.m);
    if (f.demandee) return;
    f.demandee = Horloge::now();
    f.statut = statut;
  }
  // Without a thread to keep the bound, finir_les_fils keeps it once main reaches it.
  (void)detacher_fil(garder_la_borne, FinDuFil::Laissee);
  arret().request_stop();
}

void finir_les_fils(int statut) noexcept {
  demander_la_fin(statut);
  Fin& f = fin();
  std::unique_lock l(f.m);
  if (attendre_dans_la_borne(l, [&f] { return f.attendus == 0; })) return;
  l.unlock();
  terminer();
}

void terminer() noexcept {
  if (connexion_x11_perdue()) finir_sans_affichage();
  ::_exit(fin().statut.load());
}

namespace detail {

FilAttendu::FilAttendu(FinDuFil fin) noexcept : fin_(fin) {
  if (fin_ == FinDuFil::Laissee) return;
  compter(&Fin::attendus, true);
  if (fin_ == FinDuFil::Achevee) compter(&Fin::travaux, true);
}

FilAttendu::~FilAttendu() {
  if (fin_ == FinDuFil::Laissee) return;
  if (fin_ == FinDuFil::Achevee) compter(&Fin::travaux, false);
  compter(&Fin::attendus, false);
}

}  // namespace detail

}  // namespace kestrani::plateforme
