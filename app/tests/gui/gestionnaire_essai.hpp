// Window managers for the GUI tests that need one: openbox, icewm or fluxbox on the display named
// by DISPLAY, each with a configuration and a home folder of its own (nothing of the machine's
// user), no key bindings (Print reaches the program), stopped by its process id with the object.
// What it left on the root window is taken away after it, so that the tests after it find the
// display without a window manager, as they expect.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../dossier_temporaire.hpp"
#include "outils_gui.hpp"

// Last: Xlib's macros would break the headers of the including file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace essai_gui {

// The name of a test run on both desktops, its parameter telling which: under openbox (true) or
// without a window manager (false).
inline std::string nom_du_bureau(const testing::TestParamInfo<bool>& i) {
  return i.param ? "UnderOpenbox" : "WithoutAWindowManager";
}

// The window managers of Debian the program is tried under: each follows EWMH and ICCCM in its own
// way (what it keeps of a window's state, when it lets it go).
enum class Gestionnaire { Openbox, Icewm, Fluxbox };

inline const char* nom(Gestionnaire g) {
  switch (g) {
    case Gestionnaire::Openbox: return "Openbox";
    case Gestionnaire::Icewm: return "Icewm";
    case Gestionnaire::Fluxbox: return "Fluxbox";
  }
  return "";
}

// How GoogleTest names the window manager a test runs under, its parameter.
inline void PrintTo(Gestionnaire g, std::ostream* flux) { *flux << nom(g); }
inline std::string nom_du_gestionnaire(const testing::TestParamInfo<Gestionnaire>& i) { return nom(i.param); }

class GestionnaireDeFenetres {
 public:
  explicit GestionnaireDeFenetres(Gestionnaire g) : d_(XOpenDisplay(nullptr)) {
    if (!d_) return;
    // A check window named by a manager that ended before is gone: reading it fails, and that is
    // no reason to end the test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int n = 0;
    if (Atom* proprietes = XListProperties(d_, DefaultRootWindow(d_), &n)) {
      avant_.insert(proprietes, proprietes + n);
      XFree(proprietes);
    }
    // Ended with the test program, should it end without stopping it.
    std::vector<std::string> argv{"/usr/bin/setpriv", "--pdeathsig", "KILL", "--"};
    // What it would read or write under the user's home is in the folder.
    std::vector<std::pair<std::string, std::string>> environnement{
        {"HOME", dossier_.chemin().string()},
        {"XDG_CONFIG_HOME", (dossier_ / "config").string()},
        {"XDG_CACHE_HOME", (dossier_ / "cache").string()},
        {"XDG_DATA_HOME", (dossier_ / "donnees").string()}};
    switch (g) {
      case Gestionnaire::Openbox: {
        const std::filesystem::path configuration = dossier_ / "openbox.xml";
        std::ofstream(configuration) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                        "  <keyboard/>\n"
                                        "</openbox_config>\n";
        argv.insert(argv.end(), {"/usr/bin/openbox", "--sm-disable", "--config-file", configuration.string()});
        break;
      }
      case Gestionnaire::Icewm: {
        // Its preferences as they come, its key bindings none.
        const std::filesystem::path configuration = dossier_ / "icewm";
        std::filesystem::create_directory(configuration);
        std::ofstream{configuration / "preferences"};
        std::ofstream{configuration / "keys"};
        environnement.emplace_back("ICEWM_PRIVCFG", configuration.string());
        argv.push_back("/usr/bin/icewm");
        break;
      }
      case Gestionnaire::Fluxbox: {
        // Its style leaves the root window's background alone (Debian's own would start a program
        // to set a picture there, which says it failed in a window of its own).
        const std::filesystem::path configuration = dossier_ / "fluxbox", touches = dossier_ / "touches",
                                    style = dossier_ / "style";
        std::ofstream{touches};
        std::ofstream(style) << "background: none\n";
        // Without its folder in the home folder, it would put Debian's configuration in place of this one.
        std::filesystem::create_directory(dossier_ / ".fluxbox");
        std::ofstream(configuration) << "session.keyFile: " << touches.string() << "\n"
                                     << "session.styleFile: " << style.string() << "\n";
        // What it says of every resource it takes as it comes goes to a file, not the test's output.
        argv.insert(argv.end(), {"/usr/bin/fluxbox", "-rc", configuration.string(), "-log", (dossier_ / "journal").string()});
        break;
      }
    }
    processus_.emplace(argv, environnement, dossier_ / "sortie");
    // It manages the display once it names its check window and publishes the work area.
    pret_ = attendre_que(
        [&] { return fenetre_de_controle() && propriete_presente("_NET_WORKAREA"); }, std::chrono::seconds(15));
  }
  ~GestionnaireDeFenetres() {
    processus_.reset();
    if (!d_) return;
    int n = 0;
    if (Atom* proprietes = XListProperties(d_, DefaultRootWindow(d_), &n)) {
      for (int i = 0; i < n; ++i)
        if (!avant_.count(proprietes[i])) XDeleteProperty(d_, DefaultRootWindow(d_), proprietes[i]);
      XFree(proprietes);
    }
    XSync(d_, False);
    XCloseDisplay(d_);
  }
  GestionnaireDeFenetres(const GestionnaireDeFenetres&) = delete;
  GestionnaireDeFenetres& operator=(const GestionnaireDeFenetres&) = delete;

  bool pret() const { return pret_; }

 private:
  // The window the manager names as its own on the root window, when that window names itself.
  std::optional<Window> fenetre_de_controle() const {
    const auto lire = [&](Window w) -> std::optional<Window> {
      Atom type = 0;
      int format = 0;
      unsigned long lus = 0, reste = 0;
      unsigned char* donnees = nullptr;
      std::optional<Window> v;
      if (XGetWindowProperty(d_, w, XInternAtom(d_, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW, &type,
                             &format, &lus, &reste, &donnees) == Success && donnees) {
        if (type == XA_WINDOW && format == 32 && lus == 1) v = *reinterpret_cast<const Window*>(donnees);
        XFree(donnees);
      }
      return v;
    };
    const std::optional<Window> w = lire(DefaultRootWindow(d_));
    return w && lire(*w) == w ? w : std::nullopt;
  }

  bool propriete_presente(const char* nom) const {
    Atom type = 0;
    int format = 0;
    unsigned long lus = 0, reste = 0;
    unsigned char* donnees = nullptr;
    const bool presente = XGetWindowProperty(d_, DefaultRootWindow(d_), XInternAtom(d_, nom, False), 0, 0, False,
                                             AnyPropertyType, &type, &format, &lus, &reste, &donnees) == Success &&
                          type != None;
    if (donnees) XFree(donnees);
    return presente;
  }

  Display* d_ = nullptr;
  std::set<Atom> avant_;
  DossierTemporaire dossier_;
  std::optional<Processus> processus_;
  bool pret_ = false;
};

// The program on a desktop without a window manager, or under openbox (the parameter): a window
// manager places a window mapped again anew, unless the program says where it goes, and gives the
// focus as it sees fit.
class SurLeBureau : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    // The program's windows come and go while they are listed.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (GetParam()) {
      gestionnaire.emplace(Gestionnaire::Openbox);
      ASSERT_TRUE(gestionnaire->pret()) << "openbox did not start";
    }
  }
  std::optional<GestionnaireDeFenetres> gestionnaire;
};

}  // namespace essai_gui
