// A file descriptor owned by one object and closed when that object goes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kestrani::plateforme {

// A descriptor of ours never bears a standard stream's number (0 to 2): every child of ours makes
// those its own input, output and error, and a file, folder or pipe of ours kept for it there
// would be lost to it. One handed over on such a number (the program was started with a standard
// stream closed) is moved above at once.
class Descripteur {
 public:
  explicit Descripteur(int fd = -1) : fd_(hors_des_flux_standard(fd)) {}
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
  // `fd` as it is when it is above 2 or none (errno then untouched); otherwise a copy above 2,
  // `fd` closed, or -1 and errno when no descriptor is left.
  static int hors_des_flux_standard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int deplace = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int erreur = errno;
    ::close(fd);
    errno = erreur;
    return deplace;
  }

  int fd_;
};

}  // namespace kestrani::plateforme
