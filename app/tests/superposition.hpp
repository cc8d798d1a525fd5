// An overlay file system made for a test, mounted in a mount namespace private to the calling
// thread and what it starts, so that nothing of it shows outside the test: a lower layer the test
// fills before it is mounted (as a live session's or a container's root image), and an upper one
// that takes every change made through it. It needs root and overlayfs in the kernel: `absent`
// says which one is missing here.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

class Superposition {
 public:
  // The layers and the mount point go in `dossier`; `remplir` fills the lower layer first.
  Superposition(const std::filesystem::path& dossier,
                const std::function<void(const std::filesystem::path& dessous)>& remplir)
      : dessous_(dossier / "dessous"), dessus_(dossier / "dessus"), travail_(dossier / "travail"),
        racine_(dossier / "superposition") {
    if (::geteuid() != 0) {
      absent_ = "mounting a file system needs root";
      return;
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      absent_ = "no mount namespace of its own for the test";
      return;
    }
    std::filesystem::create_directories(dessous_);
    std::filesystem::create_directories(racine_);
    remplir(dessous_);
    if (auto pourquoi = monter()) absent_ = "no overlay mounted: " + *pourquoi;
  }
  Superposition(const Superposition&) = delete;
  Superposition& operator=(const Superposition&) = delete;
  ~Superposition() {
    if (monte_) ::umount2(racine_.c_str(), MNT_DETACH);
  }

  const std::optional<std::string>& absent() const { return absent_; }
  const std::filesystem::path& racine() const { return racine_; }

  // Mounted again over the lower layer alone: every change made through it since is gone.
  void remonter() {
    if (::umount2(racine_.c_str(), 0) != 0) throw std::runtime_error("umount " + racine_.string());
    monte_ = false;
    if (auto pourquoi = monter()) throw std::runtime_error("mount again: " + *pourquoi);
  }

 private:
  std::optional<std::string> monter() {
    std::filesystem::remove_all(dessus_);
    std::filesystem::remove_all(travail_);
    std::filesystem::create_directories(dessus_);
    std::filesystem::create_directories(travail_);
    const std::string options =
        "lowerdir=" + dessous_.string() + ",upperdir=" + dessus_.string() + ",workdir=" + travail_.string();
    if (::mount("superposition", racine_.c_str(), "overlay", 0, options.c_str()) != 0) return std::strerror(errno);
    monte_ = true;
    return std::nullopt;
  }

  std::filesystem::path dessous_, dessus_, travail_, racine_;
  bool monte_ = false;
  std::optional<std::string> absent_;
};
