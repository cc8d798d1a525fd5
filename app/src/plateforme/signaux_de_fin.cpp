// The end signals read by a thread of their own, for the whole process.
#include "plateforme/signaux_de_fin.hpp"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>

#include "plateforme/fils.hpp"

namespace kestrani::plateforme {

namespace {

sigset_t signaux_de_fin() {
  sigset_t s;
  sigemptyset(&s);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&s, signal);
  return s;
}

// In the calling thread: any thread may take them from then on, since the others block them.
void laisser_passer(const std::error_code& raison) {
  const sigset_t s = signaux_de_fin();
  ::pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
  std::fprintf(stderr, "Warning: the end signals end the program at once, without writing what waits (%s)\n",
               raison.message().c_str());
}

// What a signal wakes while the loop runs. Never destroyed: the reading thread outlives main.
struct Reveil {
  std::mutex m;
  std::function<void()> reveiller;
};

Reveil& reveil() {
  static Reveil& r = *new Reveil;
  return r;
}

void recevoir_un_signal() {
  Reveil& r = reveil();
  std::lock_guard l(r.m);
  if (arret_demande() || !r.reveiller) terminer();
  demander_la_fin(STATUT_D_UN_QUITTER);
  r.reveiller();
}

// Reads them from `signaux` for as long as the process runs; why reading failed.
std::error_code lire_les_signaux(int signaux) {
  for (;;) {
    signalfd_siginfo info;
    if (::read(signaux, &info, sizeof info) == sizeof info) {
      recevoir_un_signal();
      continue;
    }
    if (errno != EINTR) return std::error_code(errno, std::system_category());
  }
}

}  // namespace

void veiller_sur_les_signaux_de_fin() {
  const sigset_t s = signaux_de_fin();
  ::pthread_sigmask(SIG_BLOCK, &s, nullptr);
  const int signaux = ::signalfd(-1, &s, SFD_CLOEXEC);
  if (signaux < 0) {
    laisser_passer(std::error_code(errno, std::system_category()));
    return;
  }
  auto lance = detacher_fil(
      [signaux] {
        // Reading failed: this thread lets them through and stays. The only thread that does not
        // block them, it takes them, and their default action ends the program.
        laisser_passer(lire_les_signaux(signaux));
        for (;;) ::pause();
      },
      FinDuFil::Laissee);
  if (!lance) {
    ::close(signaux);
    laisser_passer(lance.error());
  }
}

FinDeLaBoucle::FinDeLaBoucle(std::function<void()> reveiller) {
  std::lock_guard l(reveil().m);
  reveil().reveiller = std::move(reveiller);
}

FinDeLaBoucle::~FinDeLaBoucle() {
  std::lock_guard l(reveil().m);
  reveil().reveiller = nullptr;
  demander_la_fin(STATUT_D_UN_QUITTER);
}

}  // namespace kestrani::plateforme
