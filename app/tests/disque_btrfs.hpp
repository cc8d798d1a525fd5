// A btrfs file system made for a test in a file of its own, mounted in a mount namespace private to
// the calling thread and what it starts, so that nothing of it shows outside the test. It needs
// root, a loop device, btrfs in the kernel and mkfs.btrfs (btrfs-progs): `absent` says which one
// is missing here.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "plateforme/processus.hpp"

class DisqueBtrfs {
 public:
  // The image and the mount point go in `dossier`.
  explicit DisqueBtrfs(const std::filesystem::path& dossier)
      : image_(dossier / "btrfs.img"), racine_(dossier / "btrfs"), bouche_trou_(dossier / "bouche-trou") {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) {
      absent_ = "mounting a disk needs root";
      return;
    }
    if (!fs::exists(MKFS)) {
      absent_ = std::string(MKFS) + " is missing (btrfs-progs)";
      return;
    }
    if (!fs::exists("/dev/loop-control")) {
      absent_ = "no loop device here";
      return;
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      absent_ = "no mount namespace of its own for the test";
      return;
    }
    fs::create_directories(racine_);
    fs::create_directories(bouche_trou_);
    { std::ofstream(image_, std::ios::binary); }
    fs::resize_file(image_, TAILLE);
    if (auto pourquoi = executer(MKFS, {"-q", "-f", image_.string()})) {
      absent_ = "no btrfs made: " + *pourquoi;
      return;
    }
    if (auto pourquoi = monter()) absent_ = "no btrfs mounted: " + *pourquoi;
  }
  DisqueBtrfs(const DisqueBtrfs&) = delete;
  DisqueBtrfs& operator=(const DisqueBtrfs&) = delete;
  ~DisqueBtrfs() {
    ::umount2(racine_.c_str(), MNT_DETACH);  // the loop device goes with it (mount -o loop)
    for (int i = 0; i < bouche_trous_; ++i) ::umount2((bouche_trou_ / std::to_string(i)).c_str(), MNT_DETACH);
    std::error_code ignore;
    std::filesystem::remove(image_, ignore);
  }

  const std::optional<std::string>& absent() const { return absent_; }
  const std::filesystem::path& racine() const { return racine_; }

  // Unmounted, then mounted again under another device number, as a reboot may number the disks
  // otherwise. btrfs takes the lowest free device numbers at each mount: a file system mounted in
  // between takes one of those it gave up. The machine's other mounts and unmounts meanwhile (of
  // tests running beside this one) may free a lower one, which that file system takes instead:
  // then one more is mounted, and so on, a few times at most.
  void remonter() {
    const dev_t avant = appareil();
    for (int essai = 0; essai < 8; ++essai) {
      if (::umount2(racine_.c_str(), 0) != 0) throw std::runtime_error("umount " + racine_.string());
      const std::filesystem::path bouche_trou = bouche_trou_ / std::to_string(bouche_trous_);
      std::filesystem::create_directories(bouche_trou);
      if (::mount("bouche-trou", bouche_trou.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4k") != 0)
        throw std::runtime_error("mount tmpfs");
      ++bouche_trous_;
      if (auto pourquoi = monter()) throw std::runtime_error("mount again: " + *pourquoi);
      if (appareil() != avant) return;
    }
    throw std::runtime_error("mounted again under the same device number");
  }

 private:
  static constexpr const char* MKFS = "/usr/sbin/mkfs.btrfs";
  // The smallest btrfs that mkfs.btrfs makes with its defaults, and room to spare; sparse.
  static constexpr std::uintmax_t TAILLE = std::uintmax_t{256} << 20;

  static std::optional<std::string> executer(const std::filesystem::path& programme,
                                             const std::vector<std::string>& arguments) {
    auto fin = kestrani::plateforme::executer_programme(programme, arguments);
    if (!fin) return fin.error().erreur.message();
    if (!fin->reussi()) return fin->texte_de_fin() + " " + fin->erreurs;
    return std::nullopt;
  }
  std::optional<std::string> monter() {
    return executer("/usr/bin/mount", {"-o", "loop", "-t", "btrfs", image_.string(), racine_.string()});
  }
  dev_t appareil() const {
    struct stat etat {};
    if (::stat(racine_.c_str(), &etat) != 0) throw std::runtime_error("stat " + racine_.string());
    return etat.st_dev;
  }

  std::filesystem::path image_, racine_, bouche_trou_;
  int bouche_trous_ = 0;  // the file systems mounted under `bouche_trou_`, named 0, 1, …
  std::optional<std::string> absent_;
};
