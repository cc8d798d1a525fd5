// The end signals read by a thread of their own.
#include "plateforme/signaux_de_fin.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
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

// Reads them from `signaux` until `reveil` is written: no code then, else why reading failed.
std::error_code lire_les_signaux(const Descripteur& signaux, const Descripteur& reveil, std::atomic<bool>& recu,
                                 const std::function<void()>& reveiller) {
  for (;;) {
    pollfd attentes[2] = {{signaux.get(), POLLIN, 0}, {reveil.get(), POLLIN, 0}};
    if (::poll(attentes, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return std::error_code(errno, std::system_category());
    }
    if (attentes[1].revents != 0) return {};
    signalfd_siginfo info;
    if (::read(signaux.get(), &info, sizeof info) != sizeof info) {
      if (errno == EINTR) continue;
      return std::error_code(errno, std::system_category());
    }
    recu = true;
    reveiller();
  }
}

}  // namespace

void bloquer_les_signaux_de_fin() {
  const sigset_t s = signaux_de_fin();
  ::pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

VeilleDesSignauxDeFin::VeilleDesSignauxDeFin(std::function<void()> reveiller) {
  const sigset_t s = signaux_de_fin();
  signaux_ = Descripteur(::signalfd(-1, &s, SFD_CLOEXEC));
  reveil_ = Descripteur(::eventfd(0, EFD_CLOEXEC));
  if (!signaux_.valide() || !reveil_.valide()) {
    laisser_passer(std::error_code(errno, std::system_category()));
    return;
  }
  auto fil = demarrer_fil<std::jthread>([this, reveiller = std::move(reveiller)] {
    const std::error_code echec = lire_les_signaux(signaux_, reveil_, recu_, reveiller);
    if (!echec) return;
    // Reading failed: this thread lets them through and stays until the destructor ends it. The
    // only thread that does not block them, it takes them, and their default action ends the
    // program.
    laisser_passer(echec);
    std::uint64_t compte = 0;
    while (::read(reveil_.get(), &compte, sizeof compte) < 0 && errno == EINTR) {
    }
  });
  if (!fil) {
    laisser_passer(fil.error());
    return;
  }
  fil_ = std::move(*fil);
}

VeilleDesSignauxDeFin::~VeilleDesSignauxDeFin() {
  if (!fil_.joinable()) return;
  const std::uint64_t un = 1;
  // An eventfd's counter takes this write at once, whatever the thread is doing.
  [[maybe_unused]] const ssize_t ecrit = ::write(reveil_.get(), &un, sizeof un);
  fil_.join();
}

}  // namespace kestrani::plateforme
