// A private X server for the tests that must not touch the shared display: a screen of another
// depth or size, or a server that ends under the program.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "plateforme/processus.hpp"

extern char** environ;

namespace essai_gui {

// An Xvfb server of one screen, on the first free display from :300, stopped with the object.
class XvfbPrive {
 public:
  XvfbPrive(int largeur, int hauteur, int profondeur) {
    const auto xvfb = kestrani::plateforme::programme_sur_le_path("Xvfb");
    if (!xvfb) return;
    const std::string ecran = std::to_string(largeur) + "x" + std::to_string(hauteur) + "x" + std::to_string(profondeur);
    for (int n = 300; n < 350 && !pret(); ++n) {
      if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
      // The server writes its display number on this pipe once it takes clients, and exits
      // when another server took the display meanwhile (its lock file decides).
      int tube[2];
      if (pipe(tube) != 0) return;
      const std::string nom = ":" + std::to_string(n), fd = std::to_string(tube[1]);
      const char* argv[] = {"Xvfb", nom.c_str(), "-screen", "0", ecran.c_str(), "-nolisten", "tcp",
                            "-noreset", "-displayfd", fd.c_str(), nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addclose(&actions, tube[0]);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      const int echec = posix_spawn(&pid_, xvfb->c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
      posix_spawn_file_actions_destroy(&actions);
      close(tube[1]);
      if (echec != 0) {
        pid_ = 0;
        close(tube[0]);
        return;
      }
      // A server that never answers is given up after a minute (a loaded machine starts one in
      // well under a second). The pipe stays open while the server runs: it writes the number
      // and its newline apart, and a write to a closed pipe would end it.
      tube_ = tube[0];
      pollfd p{tube_, POLLIN, 0};
      char octets[16] = {};
      if (poll(&p, 1, 60'000) == 1 && read(tube_, octets, sizeof octets - 1) > 0) affichage_ = nom;
      if (!pret()) arreter();
    }
  }
  ~XvfbPrive() { arreter(); }
  XvfbPrive(const XvfbPrive&) = delete;
  XvfbPrive& operator=(const XvfbPrive&) = delete;

  bool pret() const { return affichage_.has_value(); }
  const std::string& affichage() const { return *affichage_; }

  // The server ends now, as when its session does.
  void arreter() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
    if (tube_ >= 0) close(tube_);
    tube_ = -1;
  }

 private:
  pid_t pid_ = 0;
  int tube_ = -1;
  std::optional<std::string> affichage_;
};

}  // namespace essai_gui
