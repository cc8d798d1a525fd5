// What the program costs the machine, seen from outside as the user's system sees it: the real
// kestrani resident in the notification area of a 3840 × 2160 display, its CPU and wake-ups while
// idle, its memory (RSS and PSS from /proc) before and after each of 20 full-screen captures
// filed and their popups closed, with one capture open in the editor and once the editor is
// closed, where that memory lies (the process's mappings by kind), and the road's latencies side
// by side in one run: key → overlay on screen, release of the selection → popup shown,
// Annotate → the editor showing the capture, Save → its message.
//
// The reference measured in the same run: a bare X client creating, mapping and filling a
// 3840 × 2160 window with an image put by the server (what any program pays to show a 4K image
// on this display); the anonymous memory gained over the resting program is also told in 4K
// RGBA frames (33.2 MB each).
//
// Given a reference program (another build), it is measured first in the same run, on the same
// display, and the memory figures of both are set side by side at the end.
//
// Before all that, two series of rounds, each round measuring the reference (when given) and
// kestrani one after the other, with the machine's load noted; then medians and spreads:
// - the editor with one 4K capture (EDITEUR_TOURS rounds, 10 by default): the desktop written as
//   a PNG, opened from the command line by each program and by ksnip's editor ("ksnip -e", when
//   installed), each one's memory read once the image shows and a few seconds have passed;
// - the library window on 10,000 captures (BIBLIOTHEQUE_TOURS, 10) opened, closed and opened
//   again: from the click on "Open Library" to the list, and to the first screen of thumbnails.
// With 0 captures only these two series run.
//
// Run by scripts/banc-empreinte under a private Xvfb and session bus, where this program plays
// the notification area's watcher.
//
//   banc_empreinte <kestrani> [captures] [reference kestrani]
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bibliotheque.hpp"
#include "bibliotheque/classement.hpp"
#include "boite/boite.hpp"
#include "bureau_x11.hpp"
#include "document.hpp"
#include "outils_gui.hpp"
#include "plateforme/connexion_xcb.hpp"
#include "programme_x11.hpp"

namespace {

using namespace banc;

constexpr double TRAME_4K_MO = 3840.0 * 2160.0 * 4.0 / 1e6;
// A pure green window of the desktop: the editor shows the capture once its picture holds it.
constexpr unsigned long VERT = 0x00ff00;

// ---------------------------------------------------------------------------------------------
// What /proc says of a process.

struct Memoire {
  long rss_ko = 0, pss_ko = 0, pss_anon_ko = 0, pss_fichiers_ko = 0;
};

long valeur_ko(const std::string& ligne) { return std::atol(ligne.c_str() + ligne.find(':') + 1); }

Memoire memoire(pid_t pid) {
  Memoire m;
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string l; std::getline(f, l);) {
    if (l.starts_with("Rss:")) m.rss_ko = valeur_ko(l);
    else if (l.starts_with("Pss:")) m.pss_ko = valeur_ko(l);
    else if (l.starts_with("Pss_Anon:")) m.pss_anon_ko = valeur_ko(l);
    else if (l.starts_with("Pss_File:")) m.pss_fichiers_ko = valeur_ko(l);
  }
  return m;
}

// Resident memory by kind of mapping: the heap, anonymous blocks of 8 MB or more (images and
// other large buffers, one line each), smaller anonymous mappings (thread arenas, stacks,
// small blocks), the GL driver's code, other code and files.
struct Repartition {
  std::map<std::string, long> rss_ko;
  std::vector<long> grands_blocs_ko;  // resident part of each large anonymous mapping
};

Repartition repartition(pid_t pid) {
  Repartition r;
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps");
  std::string genre;
  long taille_ko = 0;
  for (std::string l; std::getline(f, l);) {
    const auto tiret = l.find('-');
    if (tiret != std::string::npos && tiret < 17 && std::isxdigit(static_cast<unsigned char>(l[0])) &&
        l.find(':') > tiret) {
      // "debut-fin perms offset dev inode [chemin]"
      std::istringstream s(l);
      std::string plage, perms, decalage, dev, inode, chemin;
      s >> plage >> perms >> decalage >> dev >> inode;
      std::getline(s, chemin);
      chemin.erase(0, chemin.find_first_not_of(' '));
      const unsigned long debut = std::stoul(plage.substr(0, tiret), nullptr, 16);
      const unsigned long fin = std::stoul(plage.substr(tiret + 1), nullptr, 16);
      taille_ko = static_cast<long>((fin - debut) / 1024);
      if (chemin == "[heap]") genre = "heap (main arena)";
      else if (chemin.empty()) genre = taille_ko >= 8 * 1024 ? "large anonymous blocks" : "small anonymous mappings";
      else if (chemin.starts_with("[stack")) genre = "small anonymous mappings";
      else if (chemin.starts_with("/dev/shm") || chemin.starts_with("/memfd:") || chemin.starts_with("/SYSV"))
        genre = "shared memory";
      else if (chemin.find("dri") != std::string::npos || chemin.find("LLVM") != std::string::npos ||
               chemin.find("gallium") != std::string::npos || chemin.find("libGL") != std::string::npos ||
               chemin.find("glapi") != std::string::npos)
        genre = "GL driver (code and data)";
      else if (chemin.starts_with("["))
        genre = "kernel ([vdso], [vvar])";
      else
        genre = "program, libraries, fonts";
      continue;
    }
    if (l.starts_with("Rss:") && !genre.empty()) {
      const long ko = valeur_ko(l);
      r.rss_ko[genre] += ko;
      if (genre == "large anonymous blocks" && ko > 0) r.grands_blocs_ko.push_back(ko);
    }
  }
  std::sort(r.grands_blocs_ko.rbegin(), r.grands_blocs_ko.rend());
  return r;
}

// CPU time and context switches of each thread of the process: a thread woken while nothing
// happens shows as switches between two readings.
struct Fil {
  std::string nom;
  long ticks = 0, reveils = 0;
};

std::map<std::string, Fil> fils(pid_t pid) {
  std::map<std::string, Fil> t;
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  std::error_code e;
  for (const auto& d : std::filesystem::directory_iterator(base, e)) {
    const std::string tid = d.path().filename().string();
    Fil f;
    f.ticks = essai_gui::ticks_cpu(static_cast<pid_t>(std::atoi(tid.c_str())));
    std::ifstream s(d.path() / "status");
    for (std::string l; std::getline(s, l);) {
      if (l.starts_with("Name:")) f.nom = l.substr(l.find_first_not_of(" \t", 5));
      else if (l.starts_with("voluntary_ctxt_switches:") || l.starts_with("nonvoluntary_ctxt_switches:"))
        f.reveils += std::atol(l.c_str() + l.find(':') + 1);
    }
    if (f.ticks >= 0) t[tid] = f;
  }
  return t;
}

double mo(long ko) { return static_cast<double>(ko) / 1024.0; }

// The size of the first PNG image in a folder, from its header.
std::optional<std::pair<std::uint32_t, std::uint32_t>> taille_d_une_image(const std::filesystem::path& dossier) {
  std::error_code e;
  for (const auto& f : std::filesystem::recursive_directory_iterator(dossier, e)) {
    if (f.path().extension() != ".png") continue;
    unsigned char entete[24] = {};
    std::ifstream(f.path(), std::ios::binary).read(reinterpret_cast<char*>(entete), sizeof entete);
    auto lire = [&](int i) {
      return std::uint32_t{entete[i]} << 24 | std::uint32_t{entete[i + 1]} << 16 | std::uint32_t{entete[i + 2]} << 8 |
             entete[i + 3];
    };
    return std::pair{lire(16), lire(20)};
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The program's windows, seen by an X client.

class Observation {
 public:
  explicit Observation(Ecran& x) : x_(x) {}

  // Reads the events waiting; remembers when a window of that title was last mapped or unmapped.
  void lire() {
    Display* d = x_.d();
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      const auto t = Horloge::now();
      if (e.type == MapNotify) {
        const std::string nom = x_.titre(e.xmap.window);
        cartes_[nom] = t;
        if (nom == "kestrani-selection-0") calque_ = e.xmap.window;
      } else if (e.type == UnmapNotify || e.type == DestroyNotify) {
        const Window w = e.type == UnmapNotify ? e.xunmap.window : e.xdestroywindow.window;
        if (w == calque_) {
          calque_parti_ = t;
          calque_ = 0;
        }
      }
    }
  }
  void oublier() {
    lire();
    cartes_.clear();
    calque_parti_.reset();
  }
  // When a window whose title is, or ends with, `titre` was mapped since the last `oublier`.
  std::optional<Horloge::time_point> carte(const std::string& titre) const {
    for (const auto& [nom, t] : cartes_)
      if (nom == titre || (nom.size() > titre.size() && nom.ends_with(titre))) return t;
    return std::nullopt;
  }
  bool calque_parti() const { return calque_parti_.has_value(); }

 private:
  Ecran& x_;
  std::map<std::string, Horloge::time_point> cartes_;
  Window calque_ = 0;
  std::optional<Horloge::time_point> calque_parti_;
};

// Polls until the condition holds, reading the X events meanwhile; the moment it held.
template <class F>
std::optional<Horloge::time_point> guetter(Observation& o, F condition, Horloge::duration max) {
  const auto limite = Horloge::now() + max;
  for (;;) {
    o.lire();
    if (condition()) return Horloge::now();
    if (Horloge::now() >= limite) return std::nullopt;
    std::this_thread::sleep_for(500us);
  }
}

void clic(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

// Waits for the widget a window of the program drew with that label; its place on screen.
bool attendre_widget(Observation& o, const std::filesystem::path& releve, const std::string& fenetre,
                     const std::string& libelle, int& x, int& y) {
  return guetter(
             o,
             [&] {
               const auto w = widget(releve, fenetre, libelle);
               if (w) std::tie(x, y) = *w;
               return w.has_value();
             },
             10s)
      .has_value();
}

// The frames the overlays have drawn (the record names them by their ids).
long tours_des_calques(const std::filesystem::path& releve) {
  long n = 0;
  for (const auto& [cle, valeur] : essai_gui::lire_releve(releve).valeurs)
    if (cle.starts_with("fenetre ") && cle != "fenetre racine" && cle != "fenetre editeur" &&
        cle != "fenetre bibliotheque" && cle != "fenetre reglages")
      n += std::atol(valeur.c_str());
  return n;
}

// Whether a rectangle of the screen holds a pixel of that colour (within 3 per channel).
bool contient(Display* d, int x, int y, int w, int h, unsigned long couleur) {
  if (w <= 0 || h <= 0) return false;
  XImage* i = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                        ZPixmap);
  if (!i) return false;
  bool trouve = false;
  const int r = static_cast<int>(couleur >> 16 & 0xff), v = static_cast<int>(couleur >> 8 & 0xff),
            b = static_cast<int>(couleur & 0xff);
  for (int yy = 0; yy < h && !trouve; yy += 2)
    for (int xx = 0; xx < w && !trouve; xx += 2) {
      const unsigned long p = XGetPixel(i, xx, yy);
      trouve = std::abs(static_cast<int>(p >> 16 & 0xff) - r) <= 3 && std::abs(static_cast<int>(p >> 8 & 0xff) - v) <= 3 &&
               std::abs(static_cast<int>(p & 0xff) - b) <= 3;
    }
  XDestroyImage(i);
  return trouve;
}

// ---------------------------------------------------------------------------------------------
// The reference: a bare X client shows a 3840 × 2160 image in a window of its own.

double reference_4k(Display* d) {
  const int l = 3840, h = 2160;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(l) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < l; ++x) pixels[static_cast<std::size_t>(y) * l + x] = static_cast<std::uint32_t>(x * 7 ^ y * 13);
  pixels[static_cast<std::size_t>(h / 2) * l + l / 2] = 0xff00ff;
  const auto t0 = Horloge::now();
  XSetWindowAttributes a{};
  a.override_redirect = True;
  const Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, l, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect, &a);
  XMapWindow(d, w);
  XImage* i = XCreateImage(d, DefaultVisual(d, 0), static_cast<unsigned>(DefaultDepth(d, 0)), ZPixmap, 0,
                           reinterpret_cast<char*>(pixels.data()), l, h, 32, 0);
  const GC gc = XCreateGC(d, w, 0, nullptr);
  XPutImage(d, w, gc, i, 0, 0, 0, 0, l, h);
  XSync(d, False);
  const double duree = ms(Horloge::now() - t0);
  XFreeGC(d, gc);
  i->data = nullptr;
  XDestroyImage(i);
  XDestroyWindow(d, w);
  XSync(d, False);
  return duree;
}

// ---------------------------------------------------------------------------------------------
// The editor with one 4K capture beside ksnip's editor with the same image: each program started
// on the image, its memory read once the editor shows it and has settled, round after round.

// The desktop as the screen shows it, as a PNG file.
bool ecrire_l_ecran(Display* d, const std::filesystem::path& chemin) {
  const int l = DisplayWidth(d, 0), h = DisplayHeight(d, 0);
  XImage* i = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(l), static_cast<unsigned>(h), AllPlanes,
                        ZPixmap);
  if (!i) return false;
  std::vector<std::uint8_t> rvba(static_cast<std::size_t>(l) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < l; ++x) {
      const unsigned long p = XGetPixel(i, x, y);
      std::uint8_t* q = &rvba[(static_cast<std::size_t>(y) * l + x) * 4];
      q[0] = static_cast<std::uint8_t>(p >> 16), q[1] = static_cast<std::uint8_t>(p >> 8), q[2] = static_cast<std::uint8_t>(p),
      q[3] = 255;
    }
  XDestroyImage(i);
  auto image = coeur::nouvelle_image(static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(h), std::move(rvba));
  auto png = image ? coeur::encoder_png(*image) : tl::unexpected(image.error());
  if (!png) return false;
  std::ofstream(chemin, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  return true;
}

// A program started with these arguments and this environment; stopped at the end.
class Autre {
 public:
  Autre(std::vector<std::string> args, const std::vector<std::string>& en_plus) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), en_plus.begin(), en_plus.end());
    std::vector<char*> a, e;
    for (auto& x : args) a.push_back(x.data());
    a.push_back(nullptr);
    for (auto& x : env) e.push_back(x.data());
    e.push_back(nullptr);
    posix_spawn_file_actions_t f;
    posix_spawn_file_actions_init(&f);
    posix_spawn_file_actions_addopen(&f, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&f, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, a[0], &f, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&f);
  }
  ~Autre() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Whether a top-level window of that class is on screen.
bool fenetre_de_classe(Display* d, const std::string& nom) {
  Window racine = 0, parent = 0, *enfants = nullptr;
  unsigned n = 0;
  bool trouvee = false;
  if (XQueryTree(d, DefaultRootWindow(d), &racine, &parent, &enfants, &n)) {
    for (unsigned i = 0; i < n && !trouvee; ++i) {
      XWindowAttributes a{};
      XClassHint classe{};
      if (!XGetWindowAttributes(d, enfants[i], &a) || a.map_state != IsViewable || !XGetClassHint(d, enfants[i], &classe))
        continue;
      trouvee = classe.res_class && std::string(classe.res_class) == nom;
      if (classe.res_name) XFree(classe.res_name);
      if (classe.res_class) XFree(classe.res_class);
    }
    if (enfants) XFree(enfants);
  }
  return trouvee;
}

double charge() {
  std::ifstream f("/proc/loadavg");
  double c = 0;
  f >> c;
  return c;
}

// Time for a program's memory to settle once its editor shows the image.
constexpr auto POSE = 4s;

// Kestrani started on the image: its editor shows it (the green window of the desktop seen in
// it), its home window is closed to the tray, and its memory has settled.
std::optional<Memoire> editeur_kestrani(const std::string& exe, const std::filesystem::path& image, Ecran& x,
                                        Observateur& observateur) {
  Display* d = x.d();
  const auto dossier = std::filesystem::temp_directory_path() / ("kestrani-banc-editeur-" + std::to_string(getpid()));
  const auto releve = dossier / "releve";
  const int inscrits = observateur.inscriptions();
  Kestrani k(exe, dossier, false, true, {"KESTRANI_RELEVE=" + releve.string()}, {image.string()});
  if (!k.lance()) return std::nullopt;
  Observation o(x);
  auto montre = guetter(
      o,
      [&] {
        const essai_gui::Releve r = essai_gui::lire_releve(releve);
        return r.valeurs.count("fenetre editeur") &&
               contient(d, static_cast<int>(r.entier("x editeur", 0)), static_cast<int>(r.entier("y editeur", 0)),
                        static_cast<int>(r.entier("largeur editeur", 0)), static_cast<int>(r.entier("hauteur editeur", 0)),
                        VERT);
      },
      30s);
  if (!montre || !guetter(o, [&] { return observateur.inscriptions() > inscrits; }, 10s)) return std::nullopt;
  if (auto accueil = x.accueil()) {
    x.fermer(*accueil);
    guetter(o, [&] { return !x.accueil(); }, 5s);
  }
  std::this_thread::sleep_for(POSE);
  return memoire(k.pid());
}

// ksnip's editor on the image, with a home folder of its own.
std::optional<Memoire> editeur_ksnip(const std::filesystem::path& image, const std::filesystem::path& maison, Ecran& x) {
  Autre ksnip({"ksnip", "-e", image.string()}, {"HOME=" + maison.string(), "XDG_CONFIG_HOME=" + (maison / ".config").string()});
  if (ksnip.pid() <= 0) return std::nullopt;
  Observation o(x);
  if (!guetter(o, [&] { return fenetre_de_classe(x.d(), "ksnip"); }, 60s)) return std::nullopt;
  std::this_thread::sleep_for(POSE);
  return memoire(ksnip.pid());
}

void ligne_serie(const char* qui, const std::vector<double>& rss, const std::vector<double>& pss) {
  if (rss.empty()) {
    std::printf("  %-34s no measure\n", qui);
    return;
  }
  std::printf("  %-34s RSS median %6.1f MB (%6.1f-%6.1f)  PSS median %6.1f MB (%6.1f-%6.1f)  (%zu runs)\n", qui,
              mediane(rss), *std::min_element(rss.begin(), rss.end()), *std::max_element(rss.begin(), rss.end()),
              mediane(pss), *std::min_element(pss.begin(), pss.end()), *std::max_element(pss.begin(), pss.end()),
              rss.size());
}

void serie_de_l_editeur(const std::string& exe, const std::string& exe_reference, int tours, Ecran& x,
                        Observateur& observateur) {
  if (tours <= 0) return;
  const auto image = std::filesystem::temp_directory_path() / ("kestrani-banc-editeur-" + std::to_string(getpid()) + ".png");
  if (!ecrire_l_ecran(x.d(), image)) {
    std::fprintf(stderr, "banc_empreinte: the screen could not be written as an image\n");
    return;
  }
  const bool avec_ksnip = std::system("command -v ksnip >/dev/null 2>&1") == 0;
  // ksnip's settings and caches, kept from one round to the next as a user's would be.
  const auto maison = std::filesystem::temp_directory_path() / ("kestrani-banc-ksnip-" + std::to_string(getpid()));
  std::filesystem::create_directories(maison);
  std::printf("\nThe editor with one %d x %d capture (the desktop), %d rounds; memory %s after the image shows\n",
              DisplayWidth(x.d(), 0), DisplayHeight(x.d(), 0), tours, "4 s");
  std::printf("  %-5s %-6s %-26s %-26s %s\n", "round", "load", "reference RSS / PSS (MB)", "kestrani RSS / PSS (MB)",
              avec_ksnip ? "ksnip -e RSS / PSS (MB)" : "(ksnip not installed)");
  std::vector<double> rss_r, pss_r, rss_k, pss_k, rss_s, pss_s;
  auto cellule = [](const std::optional<Memoire>& m, std::vector<double>& rss, std::vector<double>& pss) {
    if (!m) return std::string("no measure");
    rss.push_back(mo(m->rss_ko));
    pss.push_back(mo(m->pss_ko));
    char c[64];
    std::snprintf(c, sizeof c, "%6.1f / %6.1f", mo(m->rss_ko), mo(m->pss_ko));
    return std::string(c);
  };
  for (int t = 1; t <= tours; ++t) {
    const double c = charge();
    std::string r = "-", k, s = "-";
    if (!exe_reference.empty()) r = cellule(editeur_kestrani(exe_reference, image, x, observateur), rss_r, pss_r);
    k = cellule(editeur_kestrani(exe, image, x, observateur), rss_k, pss_k);
    if (avec_ksnip) s = cellule(editeur_ksnip(image, maison, x), rss_s, pss_s);
    std::printf("  %-5d %-6.2f %-26s %-26s %s\n", t, c, r.c_str(), k.c_str(), s.c_str());
    std::fflush(stdout);
  }
  if (!exe_reference.empty()) ligne_serie("reference", rss_r, pss_r);
  ligne_serie("kestrani", rss_k, pss_k);
  if (avec_ksnip) ligne_serie("ksnip -e", rss_s, pss_s);
  if (!rss_k.empty() && !rss_s.empty())
    std::printf("  kestrani / ksnip, RSS medians: %.2f (PSS %.2f)\n", mediane(rss_k) / mediane(rss_s),
                mediane(pss_k) / mediane(pss_s));
  if (!rss_k.empty() && !rss_r.empty())
    std::printf("  kestrani / reference, RSS medians: %.2f (PSS %.2f)\n", mediane(rss_k) / mediane(rss_r),
                mediane(pss_k) / mediane(pss_r));
  std::error_code e;
  std::filesystem::remove(image, e);
  std::filesystem::remove_all(maison, e);
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("kestrani-banc-editeur-" + std::to_string(getpid())), e);
}

// ---------------------------------------------------------------------------------------------
// The library window opened on 10,000 captures, then closed and opened again, round after round:
// from the click on the home window's "Open Library" to the list (its newest card drawn) and to
// the first screen (every card wholly in the window showing its thumbnail, which holds the
// desktop's green window).

constexpr int CAPTURES_BIBLIOTHEQUE = 10000;

// 10,000 captures over 24 months, one every ten minutes, each with its visible image and original
// (hard links to one PNG of the desktop) and its document; the newest stem.
std::optional<std::string> grande_bibliotheque(const std::filesystem::path& racine, const std::filesystem::path& png) {
  namespace fs = std::filesystem;
  std::ifstream f(png, std::ios::binary);
  const std::vector<std::uint8_t> octets{std::istreambuf_iterator<char>(f), {}};
  std::string plus_recente;
  std::optional<coeur::Document> modele;
  for (int i = 0; i < CAPTURES_BIBLIOTHEQUE; ++i) {
    const int minutes = i * 10;
    const int mois = minutes / (60 * 24 * 28) % 24;
    auto quand = coeur::horodatage(2023 + mois / 12, 1 + mois % 12, 1 + minutes / (60 * 24) % 28, minutes / 60 % 24,
                                   minutes % 60, 0);
    if (!quand) return std::nullopt;
    const coeur::NomDeCapture nom = coeur::nom_de_capture(*quand, i % 3 ? "Firefox" : "Terminal", 1);
    if (!modele) {
      auto document = coeur::nouveau_document(coeur::fichier_png(nom), octets);
      if (!document) return std::nullopt;
      modele = std::move(document->first);
    }
    coeur::Document document = *modele;
    document.origine.fichier = coeur::fichier_png(nom);
    document.provenance = coeur::Provenance{"2024-05-17T09:05:02+02:00", i % 3 ? "Firefox" : "Terminal", "Page"};
    const fs::path image = kestrani::chemin_dans(racine, coeur::chemin_image(nom));
    const fs::path original = kestrani::chemin_dans(racine, coeur::chemin_original(nom));
    fs::create_directories(image.parent_path());
    fs::create_directories(original.parent_path());
    std::error_code e;
    fs::create_hard_link(png, image, e);
    fs::create_hard_link(png, original, e);
    const fs::path chemin_document = kestrani::chemin_dans(racine, coeur::chemin_document(nom));
    std::ofstream(chemin_document) << coeur::ecrire_document(document);
    // As a save leaves them: the visible image no older than its document.
    fs::last_write_time(chemin_document, fs::last_write_time(png), e);
    if (i == CAPTURES_BIBLIOTHEQUE - 1) plus_recente = nom.nom;
  }
  return plus_recente;
}

// The library window: the program's window on screen that is not the home window.
std::optional<Window> fenetre_de_la_bibliotheque(Ecran& x) { return fenetre_de_l_editeur(x); }

struct Ouverture {
  double liste = NAN, premier_ecran = NAN;
};

// Says why a measure is missing; nothing to return.
std::nullopt_t echec_de(const char* pourquoi) {
  std::fprintf(stderr, "banc_empreinte: %s\n", pourquoi);
  return std::nullopt;
}

// Clicks "Open Library" on the home window and times the list and the first screen.
std::optional<Ouverture> ouvrir_la_bibliotheque(Ecran& x, Observation& o, const std::filesystem::path& releve,
                                                const std::string& plus_recente) {
  Display* d = x.d();
  int bx = 0, by = 0;
  if (!attendre_widget(o, releve, "racine", "Open Library", bx, by)) return echec_de("no Open Library button");
  const auto t0 = Horloge::now();
  clic(d, bx, by);
  Ouverture r;
  auto liste = guetter(o, [&] { return widget(releve, "bibliotheque", plus_recente).has_value(); }, 60s);
  if (!liste) return echec_de("the newest capture never showed");
  r.liste = ms(*liste - t0);
  auto ecran = guetter(
      o,
      [&] {
        const essai_gui::Releve rl = essai_gui::lire_releve(releve);
        const int wx = static_cast<int>(rl.entier("x bibliotheque", 0)), wy = static_cast<int>(rl.entier("y bibliotheque", 0));
        const int hauteur = static_cast<int>(rl.entier("hauteur bibliotheque", 0));
        int cartes = 0;
        for (const std::string& ligne : rl.widgets) {
          const essai_gui::WidgetDuReleve w = essai_gui::lire_widget(ligne, true);
          // The cards are the buttons named by their stems.
          if (w.fenetre != "bibliotheque" || w.role != static_cast<int>(boite::Role::Bouton) ||
              !w.libelle.starts_with("20") || w.libelle.size() < 19)
            continue;
          if (w.rect.y0 < 0 || w.rect.y1 > hauteur) continue;
          if (!contient(d, wx + w.rect.x0, wy + w.rect.y0, w.rect.x1 - w.rect.x0, w.rect.y1 - w.rect.y0, VERT)) return false;
          ++cartes;
        }
        return cartes > 0;
      },
      60s);
  if (!ecran) return echec_de("the first screen of thumbnails never showed");
  r.premier_ecran = ms(*ecran - t0);
  return r;
}

// One round of one program: opened, closed, opened again.
std::optional<std::pair<Ouverture, Ouverture>> tour_de_bibliotheque(const std::string& exe,
                                                                     const std::filesystem::path& racine,
                                                                     const std::string& plus_recente, Ecran& x) {
  const auto dossier = std::filesystem::temp_directory_path() / ("kestrani-banc-bibliotheque-" + std::to_string(getpid()));
  const auto releve = dossier / "releve";
  Kestrani k(exe, dossier, false, true, {"KESTRANI_RELEVE=" + releve.string(), "KESTRANI_BIBLIOTHEQUE=" + racine.string()});
  if (!k.lance()) return std::nullopt;
  Observation o(x);
  auto premiere = ouvrir_la_bibliotheque(x, o, releve, plus_recente);
  if (!premiere) return std::nullopt;
  std::this_thread::sleep_for(1s);
  auto f = fenetre_de_la_bibliotheque(x);
  if (!f) return echec_de("no library window on screen");
  x.fermer(*f);
  if (!guetter(o, [&] { return essai_gui::lire_releve(releve).valeurs.count("fenetre bibliotheque") == 0; }, 10s))
    return echec_de("the library window stayed");
  std::this_thread::sleep_for(1s);
  auto seconde = ouvrir_la_bibliotheque(x, o, releve, plus_recente);
  if (!seconde) return std::nullopt;
  return std::pair{*premiere, *seconde};
}

void ligne_de_temps(const char* quoi, const std::vector<double>& v) {
  if (v.empty()) {
    std::printf("  %-44s no measure\n", quoi);
    return;
  }
  std::printf("  %-44s median %7.1f ms  (%7.1f-%7.1f, %zu runs)\n", quoi, mediane(v), *std::min_element(v.begin(), v.end()),
              *std::max_element(v.begin(), v.end()), v.size());
}

void serie_de_la_bibliotheque(const std::string& exe, const std::string& exe_reference, int tours, Ecran& x) {
  namespace fs = std::filesystem;
  if (tours <= 0) return;
  const fs::path base = fs::temp_directory_path() / ("kestrani-banc-10000-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  const fs::path png = base / "bureau.png";
  std::optional<std::string> plus_recente;
  if (ecrire_l_ecran(x.d(), png)) plus_recente = grande_bibliotheque(base / "bibliotheque", png);
  if (!plus_recente) {
    std::fprintf(stderr, "banc_empreinte: the library of %d captures could not be made\n", CAPTURES_BIBLIOTHEQUE);
    return;
  }
  std::printf("\nThe library window on %d captures of %d x %d, %d rounds: opened, closed, opened again\n",
              CAPTURES_BIBLIOTHEQUE, DisplayWidth(x.d(), 0), DisplayHeight(x.d(), 0), tours);
  std::printf("  %-5s %-6s %-36s %s\n", "round", "load", "reference list / first screen (ms)",
              "kestrani list / first screen (ms): first open | reopen");
  struct Serie {
    std::vector<double> liste, ecran, liste_re, ecran_re;
  } ref, kes;
  auto cellule = [](const std::optional<std::pair<Ouverture, Ouverture>>& t, Serie& s) {
    if (!t) return std::string("no measure");
    s.liste.push_back(t->first.liste);
    s.ecran.push_back(t->first.premier_ecran);
    s.liste_re.push_back(t->second.liste);
    s.ecran_re.push_back(t->second.premier_ecran);
    char c[96];
    std::snprintf(c, sizeof c, "%6.0f / %6.0f | %6.0f / %6.0f", t->first.liste, t->first.premier_ecran, t->second.liste,
                  t->second.premier_ecran);
    return std::string(c);
  };
  for (int t = 1; t <= tours; ++t) {
    const double c = charge();
    std::string r = "-";
    if (!exe_reference.empty()) r = cellule(tour_de_bibliotheque(exe_reference, base / "bibliotheque", *plus_recente, x), ref);
    const std::string k = cellule(tour_de_bibliotheque(exe, base / "bibliotheque", *plus_recente, x), kes);
    std::printf("  %-5d %-6.2f %-36s %s\n", t, c, r.c_str(), k.c_str());
    std::fflush(stdout);
  }
  for (auto [nom, s] : {std::pair{"reference", &ref}, std::pair{"kestrani", &kes}}) {
    if (nom == std::string("reference") && exe_reference.empty()) continue;
    std::printf("  %s\n", nom);
    ligne_de_temps("first open: list", s->liste);
    ligne_de_temps("first open: first screen of thumbnails", s->ecran);
    ligne_de_temps("reopened: list", s->liste_re);
    ligne_de_temps("reopened: first screen of thumbnails", s->ecran_re);
  }
  if (!kes.ecran_re.empty() && !ref.ecran_re.empty())
    std::printf("  reopened, first screen: reference / kestrani medians = %.1f\n", mediane(ref.ecran_re) / mediane(kes.ecran_re));
  std::error_code e;
  fs::remove_all(base, e);
  fs::remove_all(fs::temp_directory_path() / ("kestrani-banc-bibliotheque-" + std::to_string(getpid())), e);
}

// ---------------------------------------------------------------------------------------------

struct Tour {
  double touche_calque = NAN, relache_vignette = NAN;
  Memoire apres;
};

void ligne_memoire(const char* quoi, const Memoire& m, const Memoire& reference) {
  std::printf("  %-40s RSS %6.1f MB (%+6.1f)  PSS %6.1f MB (anon %6.1f, files %5.1f)  %+6.1f MB anon = %5.2f frames\n",
              quoi, mo(m.rss_ko), mo(m.rss_ko - reference.rss_ko), mo(m.pss_ko), mo(m.pss_anon_ko), mo(m.pss_fichiers_ko),
              mo(m.pss_anon_ko - reference.pss_anon_ko), mo(m.pss_anon_ko - reference.pss_anon_ko) * 1.024 / TRAME_4K_MO);
}

void ligne_repartition(const Repartition& r) {
  for (const auto& [genre, ko] : r.rss_ko) std::printf("      %-36s %8.1f MB\n", genre.c_str(), mo(ko));
  if (!r.grands_blocs_ko.empty()) {
    std::printf("      large blocks (MB):");
    for (long ko : r.grands_blocs_ko)
      if (ko >= 1024) std::printf(" %.1f", mo(ko));
    std::printf("\n");
  }
}

void ligne_latence(const char* etape, const std::vector<double>& v, double reference) {
  if (v.empty()) {
    std::printf("  %-40s no measure\n", etape);
    return;
  }
  const double m = mediane(v);
  std::printf("  %-40s median %7.1f ms  min %7.1f  max %7.1f  (%zu)  %5.1f× the bare 4K show\n", etape, m,
              *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), v.size(), m / reference);
}

// What one run of a program measured, for the side-by-side table.
struct Releves {
  Memoire repos;
  std::optional<Memoire> apres_captures, editeur, seul, ferme;
};

// The whole measure of one program: resident, captures, the editor; its report printed as it goes.
std::optional<Releves> mesurer(const std::string& exe, int captures, Ecran& x, Observateur& observateur,
                              double reference) {
  Display* d = x.d();
  const int largeur = DisplayWidth(d, 0), hauteur = DisplayHeight(d, 0);
  std::printf("\n==== %s\n", exe.c_str());
  const int inscrits = observateur.inscriptions();
  Releves r;
  const auto dossier = std::filesystem::temp_directory_path() / ("kestrani-banc-empreinte-" + std::to_string(getpid()));
  const auto releve = dossier / "releve";
  Kestrani k(exe, dossier, false, true, {"KESTRANI_RELEVE=" + releve.string()});
  if (!k.lance()) return std::nullopt;
  Observation o(x);
  if (!guetter(o, [&] { return x.accueil().has_value(); }, 30s) ||
      !guetter(o, [&] { return observateur.inscriptions() > inscrits; }, 10s)) {
    std::fprintf(stderr, "banc_empreinte: no home window or no tray icon\n");
    return std::nullopt;
  }
  std::this_thread::sleep_for(500ms);
  x.fermer(*x.accueil());
  guetter(o, [&] { return !x.accueil(); }, 5s);
  // Resident in the tray with no window: CPU and wake-ups over an idle interval.
  std::this_thread::sleep_for(2s);
  const double repos_s = std::getenv("REPOS") ? std::atof(std::getenv("REPOS")) : 10.0;
  const auto avant = fils(k.pid());
  std::this_thread::sleep_for(std::chrono::duration<double>(repos_s));
  const auto apres = fils(k.pid());
  long ticks = 0, reveils = 0;
  std::string qui;
  for (const auto& [tid, f] : apres) {
    const auto it = avant.find(tid);
    const long t = f.ticks - (it == avant.end() ? 0 : it->second.ticks);
    const long r = f.reveils - (it == avant.end() ? 0 : it->second.reveils);
    ticks += t;
    reveils += r;
    if (r > 0) qui += " " + f.nom + " " + std::to_string(r);
  }
  const Memoire repos = memoire(k.pid());
  std::printf("Resident in the tray, no window, %.0f s idle (%zu threads)\n", repos_s, apres.size());
  std::printf("  CPU %ld ticks (%.2f%%), %ld wake-ups (%.2f/s)%s%s\n", ticks,
              100.0 * static_cast<double>(ticks) / (repos_s * static_cast<double>(sysconf(_SC_CLK_TCK))), reveils,
              static_cast<double>(reveils) / repos_s, qui.empty() ? "" : ", by:", qui.c_str());
  ligne_memoire("memory", repos, repos);
  ligne_repartition(repartition(k.pid()));

  // Full-screen captures, each filed and its popup closed.
  std::vector<Tour> tours;
  auto echec = [](const char* pourquoi) -> std::optional<Tour> {
    std::fprintf(stderr, "banc_empreinte: %s\n", pourquoi);
    return std::nullopt;
  };
  auto capturer = [&](bool fermer) -> std::optional<Tour> {
    Tour t;
    o.oublier();
    // The selection starts where the pointer is when the overlay comes: at the top-left corner.
    x.pointer(0, 0);
    std::this_thread::sleep_for(200ms);
    const auto t0 = Horloge::now();
    x.impr_ecran();
    if (!guetter(o, [&] { return o.carte("kestrani-selection-0").has_value(); }, 15s)) return echec("no overlay mapped");
    // On screen once the probe (pure green) turns to its veiled colour.
    auto peint = guetter(o, [&] { return contient(d, 3500, 250, 2, 2, 0x00db00); }, 10s);
    if (!peint) return echec("the overlay never showed the veiled desktop");
    t.touche_calque = ms(*peint - t0);
    // The overlay takes the pointer on its next frames: press, move in steps, release.
    // Each step is seen by the overlay (two of its frames drawn after it) before the next one.
    auto vu = [&] {
      XSync(d, False);
      const long avant = tours_des_calques(releve);
      guetter(o, [&] { return tours_des_calques(releve) >= avant + 2; }, 3s);
    };
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    vu();
    for (int pas = 1; pas <= 4; ++pas) {
      XTestFakeMotionEvent(d, -1, (largeur - 1) * pas / 4, (hauteur - 1) * pas / 4, CurrentTime);
      vu();
    }
    o.oublier();
    const auto t1 = Horloge::now();
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    auto carte = guetter(o, [&] { return o.carte("Kestrani").has_value(); }, 20s);
    if (!carte) return echec("no popup mapped");
    // Shown: mapped and its first frame drawn in the popup stage.
    auto dessinee = guetter(
        o,
        [&] {
          const essai_gui::Releve r = essai_gui::lire_releve(releve);
          return r.valeurs.count("etape") && r.valeurs.at("etape") == "Vignette" &&
                 r.entier("visible racine", 0) == 1;
        },
        10s);
    if (!dessinee) {
      std::ifstream f(releve);
      std::fprintf(stderr, "%s\n", std::string(std::istreambuf_iterator<char>(f), {}).c_str());
      return echec("the popup never drew a frame");
    }
    t.relache_vignette = ms(std::max(*carte, *dessinee) - t1);
    if (!fermer) return t;
    std::optional<std::pair<int, int>> bouton;
    if (!guetter(o, [&] { return (bouton = widget(releve, "racine", "Close")).has_value(); }, 10s))
      return echec("no Close button on the popup");
    clic(d, bouton->first, bouton->second);
    if (!guetter(o, [&] { return !x.accueil(); }, 10s)) return echec("the popup stayed");
    std::this_thread::sleep_for(3s);
    t.apres = memoire(k.pid());
    return t;
  };
  std::printf("\n%d full-screen captures, each filed and its popup closed\n", captures);
  for (int i = 0; i < captures; ++i) {
    auto t = capturer(true);
    if (!t) {
      std::fprintf(stderr, "banc_empreinte: capture %d did not go through\n", i + 1);
      break;
    }
    tours.push_back(*t);
    if (i == 0)
      if (auto taille = taille_d_une_image(dossier / "bibliotheque"))
        std::printf("  (each filed image: %u x %u)\n", taille->first, taille->second);
    char quoi[64];
    std::snprintf(quoi, sizeof quoi, "after capture %d", i + 1);
    ligne_memoire(quoi, t->apres, repos);
  }
  if (!tours.empty()) {
    const Memoire& derniere = tours.back().apres;
    r.apres_captures = derniere;
    // The shared files' part of the PSS moves with what other processes map: the resident size
    // and the anonymous part tell what the program itself holds.
    std::printf("  back within 10 MB of the resting RSS: %s (%+.1f MB RSS, %+.1f MB anonymous); from capture 2 to %zu: "
                "%+.1f MB RSS\n",
                std::abs(mo(derniere.rss_ko - repos.rss_ko)) <= 10 ? "yes" : "no", mo(derniere.rss_ko - repos.rss_ko),
                mo(derniere.pss_anon_ko - repos.pss_anon_ko), tours.size(),
                tours.size() > 1 ? mo(derniere.rss_ko - tours[1].apres.rss_ko) : 0.0);
    ligne_repartition(repartition(k.pid()));
  }

  // One more capture, opened in the editor from its popup, then saved.
  std::vector<double> annoter, enregistrer;
  std::optional<Memoire> editeur, seul, ferme;
  std::string fils_ferme;
  std::optional<Repartition> repartition_editeur, repartition_seul;
  if (auto t = capturer(false)) {
    tours.push_back(*t);
    int bx = 0, by = 0;
    if (attendre_widget(o, releve, "racine", "Annotate", bx, by)) {
      o.oublier();
      const auto t0 = Horloge::now();
      clic(d, bx, by);
      auto carte = guetter(o, [&] { return essai_gui::lire_releve(releve).valeurs.count("fenetre editeur") != 0; }, 20s);
      auto montre = carte ? guetter(
                                o,
                                [&] {
                                  const essai_gui::Releve r = essai_gui::lire_releve(releve);
                                  return contient(d, static_cast<int>(r.entier("x editeur", 0)),
                                                  static_cast<int>(r.entier("y editeur", 0)),
                                                  static_cast<int>(r.entier("largeur editeur", 0)),
                                                  static_cast<int>(r.entier("hauteur editeur", 0)), VERT);
                                },
                                20s)
                          : std::nullopt;
      if (montre) annoter.push_back(ms(*montre - t0));
      else echec(carte ? "the editor never showed the capture" : "no editor window drawn");
      std::this_thread::sleep_for(3s);
      editeur = memoire(k.pid());
      repartition_editeur = repartition(k.pid());
      if (attendre_widget(o, releve, "editeur", "Save the document", bx, by)) {
        const auto t1 = Horloge::now();
        clic(d, bx, by);
        auto message = guetter(o, [&] { return widget(releve, "editeur", "Saved").has_value(); }, 20s);
        if (message) enregistrer.push_back(ms(*message - t1));
      }
      // The popup closed, the editor alone.
      if (attendre_widget(o, releve, "racine", "Close", bx, by)) {
        clic(d, bx, by);
        guetter(o, [&] { return !x.accueil(); }, 10s);
        std::this_thread::sleep_for(3s);
        seul = memoire(k.pid());
        repartition_seul = repartition(k.pid());
      }
      // Closed: the editor's window asked to close, and gone.
      if (auto f = fenetre_de_l_editeur(x)) {
        x.fermer(*f);
        if (guetter(o, [&] { return essai_gui::lire_releve(releve).valeurs.count("fenetre editeur") == 0; }, 10s)) {
          std::this_thread::sleep_for(3s);
          ferme = memoire(k.pid());
          for (const auto& [tid, f] : fils(k.pid())) fils_ferme += " " + f.nom;
        }
      }
    }
  }
  std::printf("\nThe editor with one %d x %d capture open\n", largeur, hauteur);
  if (editeur) {
    ligne_memoire("with the popup still open", *editeur, repos);
    ligne_repartition(*repartition_editeur);
  } else {
    std::printf("  no measure\n");
  }
  if (seul) {
    ligne_memoire("the popup closed, the editor alone", *seul, repos);
    ligne_repartition(*repartition_seul);
  }
  if (ferme) {
    ligne_memoire("once the editor is closed too", *ferme, repos);
    std::printf("      threads then:%s\n", fils_ferme.c_str());
  }

  std::vector<double> calque, vignette;
  for (const Tour& t : tours) {
    if (!std::isnan(t.touche_calque)) calque.push_back(t.touche_calque);
    if (!std::isnan(t.relache_vignette)) vignette.push_back(t.relache_vignette);
  }
  std::printf("\nThe road's latencies (X11 source, resident in the tray)\n");
  ligne_latence("key -> overlay on screen", calque, reference);
  ligne_latence("release of the selection -> popup shown", vignette, reference);
  ligne_latence("Annotate -> editor showing the capture", annoter, reference);
  ligne_latence("Save -> its message", enregistrer, reference);
  std::filesystem::remove_all(dossier);
  r.repos = repos;
  r.editeur = editeur;
  r.seul = seul;
  r.ferme = ferme;
  return r;
}

// One line of the side-by-side table: the reference's figures, then the program's.
void ligne_comparee(const char* etat, const std::optional<Memoire>& avant, const Memoire& repos_avant,
                    const std::optional<Memoire>& apres, const Memoire& repos_apres) {
  auto cellule = [](const std::optional<Memoire>& m, const Memoire& repos) {
    if (!m) return std::string("            no measure            ");
    char c[96];
    std::snprintf(c, sizeof c, "%6.1f %6.1f %6.1f %5.2f", mo(m->rss_ko), mo(m->pss_ko), mo(m->pss_anon_ko),
                  mo(m->pss_anon_ko - repos.pss_anon_ko) * 1.024 / TRAME_4K_MO);
    return std::string(c);
  };
  std::printf("  %-36s %s   | %s\n", etat, cellule(avant, repos_avant).c_str(), cellule(apres, repos_apres).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: banc_empreinte <kestrani> [captures] [reference kestrani]\n");
    return 2;
  }
  const std::string exe = argv[1];
  const int captures = argc > 2 ? std::atoi(argv[2]) : 20;
  const std::string exe_reference = argc > 3 ? argv[3] : "";
  auto xcb = kestrani::plateforme::connecter_xcb();
  Ecran x;
  if (!xcb || !x.ouvert()) {
    std::fprintf(stderr, "banc_empreinte: no display\n");
    return 1;
  }
  Display* d = x.d();
  banc::poser_le_bureau(xcb->c, xcb->ecran);
  banc::fenetre_de_couleur(xcb->c, xcb->ecran, 3350, 100, 400, 400, VERT);
  kestrani::plateforme::synchroniser_xcb(xcb->c);

  std::vector<double> references;
  for (int i = 0; i < 5; ++i) references.push_back(reference_4k(d));
  const double reference = mediane(references);
  std::printf("%d x %d display; bare X client showing a 4K image: %.1f ms (median of 5)\n", DisplayWidth(d, 0),
              DisplayHeight(d, 0), reference);

  Observateur observateur;
  const char* tours = std::getenv("EDITEUR_TOURS");
  serie_de_l_editeur(exe, exe_reference, tours ? std::atoi(tours) : 10, x, observateur);
  const char* tours_bibliotheque = std::getenv("BIBLIOTHEQUE_TOURS");
  serie_de_la_bibliotheque(exe, exe_reference, tours_bibliotheque ? std::atoi(tours_bibliotheque) : 10, x);
  if (captures <= 0) return 0;

  std::optional<Releves> avant;
  if (!exe_reference.empty()) {
    avant = mesurer(exe_reference, captures, x, observateur, reference);
    if (!avant) return 1;
  }
  const std::optional<Releves> apres = mesurer(exe, captures, x, observateur, reference);
  if (!apres) return 1;
  if (!avant) return 0;

  std::printf("\nSide by side, in MB (RSS, PSS, anonymous PSS, 4K frames of anonymous memory over the resting figure)\n");
  std::printf("  %-36s %-32s   | %s\n", "", exe_reference.c_str(), exe.c_str());
  std::printf("  %-36s %6s %6s %6s %5s   | %6s %6s %6s %5s\n", "", "RSS", "PSS", "anon", "frm", "RSS", "PSS", "anon", "frm");
  ligne_comparee("resident in the tray, no window", avant->repos, avant->repos, apres->repos, apres->repos);
  ligne_comparee("after the captures (popup closed)", avant->apres_captures, avant->repos, apres->apres_captures,
                 apres->repos);
  ligne_comparee("editor + popup still open", avant->editeur, avant->repos, apres->editeur, apres->repos);
  ligne_comparee("editor alone (popup closed)", avant->seul, avant->repos, apres->seul, apres->repos);
  ligne_comparee("editor closed too", avant->ferme, avant->repos, apres->ferme, apres->repos);
  return 0;
}
