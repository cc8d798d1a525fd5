// A file descriptor owned by one object and closed when that object goes, and the standard
// streams opened at start.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kestrani::plateforme {

// The program starts with its standard streams (0 to 2) open: one closed at its start is opened
// on /dev/null (ouvrir_les_flux_standard_fermes, the first thing main does). Otherwise the next
// descriptor it opened would take that number (its X connection, a pipe of the windowing
// library): what it or a library writes on its standard error would go into it, and every child
// of ours, which makes 0 to 2 its own input, output and error, would lose a descriptor of ours
// kept for it there.
inline void ouvrir_les_flux_standard_fermes() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, those below it being open.
    const int nul = ::open("/dev/null", O_RDWR);
    if (nul >= 0 && nul != fd) ::close(nul);
  }
}

// A file descriptor owned by one object and closed when that object goes.
class Descripteur {
 public:
  explicit Descripteur(int fd = -1) : fd_(fd) {}
  Descripteur(const Descripteur&) = delete;
  Descripteur& operator=(const Descripteur&) = delete;
  Descripteur(Descripteur&& autre) noexcept : fd_(std::exchange(autre.fd_, -1)) {}
  Descripteur& operator=(Descripteur&& autre) noexcept {
    if (this != &autre) {
      fermer();
      fd_ = std::exchange(autre.fd_, -1);
    }
    return *this;
  }
  ~Descripteur() { fermer(); }

  int get() const { return fd_; }
  bool valide() const { return fd_ >= 0; }
  // Closes now and reports the close's own failure (a delayed write error shows here); 0 when
  // nothing was open.
  int fermer() {
    if (fd_ < 0) return 0;
    return ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
};

}  // namespace kestrani::plateforme
