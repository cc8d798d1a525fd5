// A writer that opens a FIFO and waits there for a reader, as one does before writing into it: what
// opens the FIFO for reading lets it through, and the test sees whether anything did.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "plateforme/descripteur.hpp"

// Dropped, it is let go: the FIFO is opened for reading until its opening went through.
class EcrivainQuiAttend {
 public:
  explicit EcrivainQuiAttend(std::filesystem::path tube)
      : tube_(std::move(tube)), fil_([this] {
          tache_ = static_cast<pid_t>(::syscall(SYS_gettid));
          const int fd = ::open(tube_.c_str(), O_WRONLY | O_CLOEXEC);
          passe_ = true;
          if (fd >= 0) ::close(fd);
        }) {}
  EcrivainQuiAttend(const EcrivainQuiAttend&) = delete;
  EcrivainQuiAttend& operator=(const EcrivainQuiAttend&) = delete;
  ~EcrivainQuiAttend() {
    const kestrani::plateforme::Descripteur lecteur(::open(tube_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    fil_.join();
  }

  // It waits in its opening: the system call its thread is in is the opening.
  bool attend() const {
    if (tache_ == 0) return false;
    std::ifstream f("/proc/self/task/" + std::to_string(tache_) + "/syscall");
    long appel = -1;
    return (f >> appel) && (appel == SYS_openat || appel == SYS_open);
  }
  // Its opening went through: a reader opened the FIFO.
  bool passe() const { return passe_; }

 private:
  std::filesystem::path tube_;
  std::atomic<pid_t> tache_{0};
  std::atomic<bool> passe_{false};
  std::thread fil_;  // last: it runs once the rest is made
};
