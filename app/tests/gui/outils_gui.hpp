// Helpers of the GUI tests: start a program with its own environment, read the record file it
// writes, drive the pointer and keyboard with xdotool, capture the screen with ImageMagick,
// read a process's CPU time and the most memory it held. Everything waits by bounded polling.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../attente.hpp"

extern char** environ;

namespace essai_gui {

inline bool affichage_present() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

// Runs argv[0] (an absolute path) with the current environment plus the given variables;
// stdout goes to a file when one is named. With `avant_main`, the program is held right after its
// exec, before its dynamic loader mapped its libraries and before its main ran (traced, stopped
// there), while `avant_main` runs here; then it goes on, no longer traced. The destructor stops it.
class Processus {
 public:
  Processus(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
            const std::filesystem::path& sortie = {}, const std::function<void()>& avant_main = {}) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      bool remplace = false;
      for (auto& [k, val] : env)
        if (v.rfind(k + "=", 0) == 0) remplace = true;
      if (!remplace) envs.push_back(v);
    }
    for (auto& [k, val] : env) envs.push_back(k + "=" + val);
    std::vector<char*> a, e;
    for (auto& s : const_cast<std::vector<std::string>&>(argv)) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : envs) e.push_back(s.data());
    e.push_back(nullptr);
    if (avant_main) {
      lancer_retenu(a, e, sortie, avant_main);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!sortie.empty()) posix_spawn_file_actions_addopen(&actions, 1, sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Processus(const Processus&) = delete;
  Processus& operator=(const Processus&) = delete;
  ~Processus() {
    if (pid_ > 0 && !fini_) {
      kill(pid_, SIGTERM);
      if (!attendre_fin(std::chrono::milliseconds(2000))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &statut_, 0);
      }
    }
  }
  pid_t pid() const { return pid_; }
  // Waits for the end, at most that long; true when it ended.
  bool attendre_fin(std::chrono::milliseconds max) {
    if (fini_) return true;
    auto limite = std::chrono::steady_clock::now() + max;
    while (std::chrono::steady_clock::now() < limite) {
      if (waitpid(pid_, &statut_, WNOHANG) == pid_) {
        fini_ = true;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  int code_de_sortie() const { return fini_ && WIFEXITED(statut_) ? WEXITSTATUS(statut_) : -1; }

 private:
  // The child traces itself from before its exec, so that the exec stops it; only calls safe after
  // a fork in a process with threads are made there. A child that cannot be traced ends at once.
  void lancer_retenu(std::vector<char*>& a, std::vector<char*>& e, const std::filesystem::path& sortie,
                     const std::function<void()>& avant_main) {
    const int fichier = sortie.empty() ? -1 : ::open(sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (fichier >= 0) ::dup2(fichier, 1);
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
      ::execve(a[0], a.data(), e.data());
      ::_exit(127);
    }
    if (fichier >= 0) ::close(fichier);
    if (pid_ < 0) return;
    if (::waitpid(pid_, &statut_, 0) != pid_ || !WIFSTOPPED(statut_)) {
      fini_ = true;
      return;
    }
    avant_main();
    ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
  }

  pid_t pid_ = -1;
  int statut_ = 0;
  bool fini_ = false;
};

// Runs a command and waits for it; its exit code, or -1.
inline int executer(const std::vector<std::string>& argv) {
  Processus p(argv, {});
  if (p.pid() <= 0 || !p.attendre_fin(std::chrono::milliseconds(10000))) return -1;
  return p.code_de_sortie();
}

using ::attendre_que;

// A record file of "key value" lines; repeated keys ("widget ...") are kept in order.
struct Releve {
  std::map<std::string, std::string> valeurs;
  std::vector<std::string> widgets;
  long entier(const std::string& cle, long defaut = -1) const {
    auto it = valeurs.find(cle);
    return it == valeurs.end() ? defaut : std::atol(it->second.c_str());
  }
  std::optional<double> reel(const std::string& cle) const {
    auto it = valeurs.find(cle);
    if (it == valeurs.end()) return std::nullopt;
    return std::atof(it->second.c_str());
  }
};

// A rectangle in pixels, on screen (a widget line gives it in its window's pixels).
struct RectEcran {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int cx() const { return static_cast<int>((x0 + x1) / 2); }
  int cy() const { return static_cast<int>((y0 + y1) / 2); }
};

// A "widget" line of the record (without its "widget " prefix): [window] role enabled chosen
// x0 y0 x1 y1 label, the rectangle in the window's pixels.
struct WidgetDuReleve {
  std::string fenetre;  // when the record names windows
  int role = 0;
  std::string actif, choisi;
  RectEcran rect;
  std::string libelle;
};

inline WidgetDuReleve lire_widget(const std::string& ligne, bool avec_fenetre) {
  WidgetDuReleve w;
  std::istringstream s(ligne);
  if (avec_fenetre) s >> w.fenetre;
  s >> w.role >> w.actif >> w.choisi >> w.rect.x0 >> w.rect.y0 >> w.rect.x1 >> w.rect.y1;
  std::getline(s, w.libelle);
  if (!w.libelle.empty() && w.libelle[0] == ' ') w.libelle.erase(0, 1);
  return w;
}

inline Releve lire_releve(const std::filesystem::path& p) {
  Releve r;
  std::ifstream f(p);
  std::string ligne;
  while (std::getline(f, ligne)) {
    if (ligne.rfind("widget ", 0) == 0) {
      r.widgets.push_back(ligne.substr(7));
      continue;
    }
    // "tours A 3": the key is everything before the last space.
    auto pos = ligne.rfind(' ');
    if (pos != std::string::npos) r.valeurs[ligne.substr(0, pos)] = ligne.substr(pos + 1);
  }
  return r;
}

inline bool xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return executer(argv) == 0;
}

// Each key in turn, as the user types them ("Tab", "shift+Tab", "Return"...).
inline bool presser_touches(const std::vector<std::string>& noms) {
  for (const std::string& n : noms)
    if (!xdotool({"key", "--delay", "40", n})) return false;
  return true;
}

// A moment, as a hand leaves between pressing a key and letting it go.
inline void un_temps() { std::this_thread::sleep_for(std::chrono::milliseconds(80)); }

// A key held for a few frames, as a hand presses it (a tap may fall between two slow frames).
inline bool tenir(const std::string& t) {
  if (!xdotool({"keydown", t})) return false;
  un_temps();
  return xdotool({"keyup", t});
}

inline bool cliquer(int x, int y) {
  // XTEST keeps the order of events: the click lands where the move went (--sync would wait
  // forever for a motion when the pointer is already there).
  return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

// A drag with the first button from one point to another: a press, a few steps, a release, sent
// in one go. The toolkit takes the press, the moves while it is held and the release each in a
// frame of its own however fast they come, as a hand gives them: nothing to wait for between.
inline bool glisser(int x0, int y0, int x1, int y1, int pas = 4) {
  std::vector<std::string> args{"mousemove", std::to_string(x0), std::to_string(y0), "mousedown", "1"};
  for (int i = 1; i <= pas; ++i)
    args.insert(args.end(), {"mousemove", std::to_string(x0 + (x1 - x0) * i / pas), std::to_string(y0 + (y1 - y0) * i / pas)});
  args.insert(args.end(), {"mouseup", "1"});
  return xdotool(args);
}

struct Capture {
  int largeur = 0;
  int hauteur = 0;
  std::vector<std::uint8_t> rvb;
  std::array<int, 3> pixel(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * largeur + x) * 3;
    return {rvb[i], rvb[i + 1], rvb[i + 2]};
  }
};

// The whole screen: `import -window root` to PNG, then ImageMagick's convert (called by its
// absolute path) to raw RGB. The PNG stays in the folder for a look after a failure.
inline std::optional<Capture> capturer_ecran(const std::filesystem::path& dossier, const std::string& nom = "ecran") {
  auto png = dossier / (nom + ".png");
  auto brut = dossier / (nom + ".rgb");
  if (executer({"/usr/bin/import", "-window", "root", png.string()}) != 0) return std::nullopt;
  if (executer({"/usr/bin/convert", png.string(), "-depth", "8", "rgb:" + brut.string()}) != 0) return std::nullopt;
  {
    // The size comes from the PNG header (width and height at bytes 16 and 20).
    std::ifstream f(png, std::ios::binary);
    unsigned char en_tete[24] = {};
    f.read(reinterpret_cast<char*>(en_tete), 24);
    if (!f) return std::nullopt;
    Capture c;
    c.largeur = en_tete[16] << 24 | en_tete[17] << 16 | en_tete[18] << 8 | en_tete[19];
    c.hauteur = en_tete[20] << 24 | en_tete[21] << 16 | en_tete[22] << 8 | en_tete[23];
    std::ifstream b(brut, std::ios::binary);
    c.rvb.assign(std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>());
    if (c.rvb.size() != static_cast<std::size_t>(c.largeur) * c.hauteur * 3) return std::nullopt;
    return c;
  }
}

// The display's clipboard in that target, as another program (xclip) reads it; none when it cannot.
inline std::optional<std::string> presse_papiers_en(const std::filesystem::path& dossier, const std::string& cible) {
  const std::filesystem::path sortie = dossier / "presse-papiers";
  Processus xclip({"/bin/sh", "-c", "exec /usr/bin/xclip -selection clipboard -t '" + cible + "' -o > '" + sortie.string() + "'"},
                  {});
  if (xclip.pid() <= 0 || !xclip.attendre_fin(std::chrono::seconds(10)) || xclip.code_de_sortie() != 0)
    return std::nullopt;
  std::ifstream f(sortie, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
inline std::optional<std::string> png_du_presse_papiers(const std::filesystem::path& dossier) {
  return presse_papiers_en(dossier, "image/png");
}

// User plus system CPU time of a process, in clock ticks.
inline long ticks_cpu(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string tout((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto fin_nom = tout.rfind(')');
  if (fin_nom == std::string::npos) return -1;
  std::istringstream champs(tout.substr(fin_nom + 2));
  std::vector<std::string> c;
  std::string s;
  while (champs >> s) c.push_back(s);
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  if (c.size() < 13) return -1;
  return std::atol(c[11].c_str()) + std::atol(c[12].c_str());
}

// The most memory the process has held at once (VmHWM), in bytes; 0 when it cannot be read.
inline std::uint64_t memoire_de_pointe(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string ligne; std::getline(f, ligne);)
    if (ligne.starts_with("VmHWM:")) return std::strtoull(ligne.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

}  // namespace essai_gui
