// A folder no file can be written in, for root too: a read-only tmpfs mounted over it (or a full
// one, where folders can still be made but no byte fits; or the folder itself bound onto itself
// read-only, what it holds still there), or, for another user, its write permission taken away.
// Undone when it goes. Every thread and child process sees it alike.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class DossierEnLectureSeule {
 public:
  enum class Genre { LectureSeule, Plein, LectureSeuleAvecSonContenu };

  DossierEnLectureSeule(std::filesystem::path chemin, Genre genre = Genre::LectureSeule) : chemin_(std::move(chemin)) {
    std::error_code e;
    std::filesystem::create_directories(chemin_, e);
    if (::geteuid() == 0 && genre == Genre::LectureSeuleAvecSonContenu) {
      monte_ = ::mount(chemin_.c_str(), chemin_.c_str(), nullptr, MS_BIND, nullptr) == 0;
      if (monte_ && ::mount(nullptr, chemin_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        ::umount2(chemin_.c_str(), MNT_DETACH);
        monte_ = false;
      }
    } else if (::geteuid() == 0) {
      // Full: its one page taken by a file of its own; folders can still be made.
      const bool plein = genre == Genre::Plein;
      monte_ = ::mount("tmpfs", chemin_.c_str(), "tmpfs", (plein ? 0 : MS_RDONLY) | MS_NOSUID | MS_NODEV,
                       "size=4k,mode=0755") == 0;
      if (monte_ && plein) std::ofstream(chemin_ / REMPLISSAGE) << std::string(4096, 'x');
    } else if (genre != Genre::Plein) {
      permissions_ = ::chmod(chemin_.c_str(), 0555) == 0;
    }
  }
  ~DossierEnLectureSeule() {
    if (monte_) ::umount2(chemin_.c_str(), MNT_DETACH);
    if (permissions_) ::chmod(chemin_.c_str(), 0755);
  }
  DossierEnLectureSeule(const DossierEnLectureSeule&) = delete;
  DossierEnLectureSeule& operator=(const DossierEnLectureSeule&) = delete;

  // False when this system lets neither be done here (the test is then skipped).
  bool pret() const { return monte_ || permissions_; }
  const std::filesystem::path& chemin() const { return chemin_; }

  // The files written under the folder, its own filling left out.
  std::size_t fichiers() const {
    std::size_t n = 0;
    std::error_code e;
    for (auto it = std::filesystem::recursive_directory_iterator(chemin_, e);
         !e && it != std::filesystem::recursive_directory_iterator(); it.increment(e))
      n += it->is_regular_file() && it->path() != chemin_ / REMPLISSAGE;
    return n;
  }

  static constexpr const char* REMPLISSAGE = "remplissage";

 private:
  std::filesystem::path chemin_;
  bool monte_ = false;
  bool permissions_ = false;
};
