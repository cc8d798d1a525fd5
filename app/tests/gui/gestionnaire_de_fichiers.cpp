// Showing folders and files on a private session bus (the test runs inside dbus-run-session):
// a stand-in file manager on the bus gets the URI; without one, a stand-in xdg-open first on PATH
// gets exactly the folder as its one argument.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include <systemd/sd-bus.h>

#include "bus_essai.hpp"
#include "outils_gui.hpp"
#include "plateforme/gestionnaire_de_fichiers.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace pf = kestrani::plateforme;

// org.freedesktop.FileManager1 as a file manager offers it: records each call and its URIs.
class FauxGestionnaire {
 public:
  FauxGestionnaire() { EXPECT_EQ(service_.echec(), "") << "the file manager is not on the bus"; }

  std::vector<std::string> appels() {
    std::lock_guard l(m_);
    return appels_;
  }

 private:
  static int noter(sd_bus_message* m, void* donnees, sd_bus_error*) {
    auto* g = static_cast<FauxGestionnaire*>(donnees);
    char** uris = nullptr;
    if (int r = sd_bus_message_read_strv(m, &uris); r < 0) return r;
    std::string appel = sd_bus_message_get_member(m);
    for (char** u = uris; u && *u; ++u) {
      appel += " " + std::string(*u);
      free(*u);
    }
    free(uris);
    {
      std::lock_guard l(g->m_);
      g->appels_.push_back(appel);
    }
    return sd_bus_reply_method_return(m, "");
  }
  static constexpr sd_bus_vtable TABLE[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("ShowFolders", "ass", "", noter, 0),
      SD_BUS_METHOD("ShowItems", "ass", "", noter, 0),
      SD_BUS_VTABLE_END,
  };

  std::mutex m_;
  std::vector<std::string> appels_;
  essai_gui::ServiceDeBus service_{"org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                   "org.freedesktop.FileManager1", TABLE, this};
};

class GestionnaireDeFichiers : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) GTEST_SKIP() << "no session bus (the test runs under dbus-run-session)";
    dossier_ = fs::temp_directory_path() / ("gestionnaire-" + std::to_string(getpid()));
    fs::create_directories(dossier_ / "bin");
    // The stand-in writes its arguments, each ended by a NUL byte, then renames the file whole.
    const fs::path script = dossier_ / "bin" / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << (dossier_ / "args.tmp").string() << "'\nmv '"
                          << (dossier_ / "args.tmp").string() << "' '" << (dossier_ / "args").string() << "'\n";
    chmod(script.c_str(), 0755);
    ancien_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((dossier_ / "bin").string() + ":" + ancien_path_).c_str(), 1);
  }
  void TearDown() override {
    if (dossier_.empty()) return;
    setenv("PATH", ancien_path_.c_str(), 1);
    fs::remove_all(dossier_);
  }

  // The arguments the stand-in xdg-open got, once it ran.
  std::optional<std::vector<std::string>> arguments() {
    if (!attendre_que([&] { return fs::exists(dossier_ / "args"); })) return std::nullopt;
    std::ifstream f(dossier_ / "args", std::ios::binary);
    std::string tout{std::istreambuf_iterator<char>(f), {}};
    fs::remove(dossier_ / "args");
    std::vector<std::string> r;
    for (std::size_t debut = 0, fin; (fin = tout.find('\0', debut)) != std::string::npos; debut = fin + 1)
      r.push_back(tout.substr(debut, fin - debut));
    return r;
  }

  fs::path dossier_;
  std::string ancien_path_;
};

TEST_F(GestionnaireDeFichiers, WithoutAFileManagerOnTheBusXdgOpenGetsExactlyTheFolder) {
  const fs::path captures = dossier_ / "mes captures; $(rm -rf ~) `x`";
  ASSERT_TRUE(pf::ouvrir_dossier(captures));
  EXPECT_EQ(arguments(), std::vector<std::string>{captures.string()});

  // A file: its folder (xdg-open cannot select it).
  ASSERT_TRUE(pf::montrer_dans_explorateur(captures / "2024-05" / "capture 1.png"));
  EXPECT_EQ(arguments(), std::vector<std::string>{(captures / "2024-05").string()});

  // A relative name that looks like an option reaches it as an absolute path.
  ASSERT_TRUE(pf::ouvrir_dossier("-rf"));
  EXPECT_EQ(arguments(), std::vector<std::string>{(fs::current_path() / "-rf").string()});
}

TEST_F(GestionnaireDeFichiers, AFileManagerOnTheBusShowsTheFolderOrSelectsTheFile) {
  FauxGestionnaire gestionnaire;
  ASSERT_TRUE(pf::ouvrir_dossier("/tmp/les captures"));
  ASSERT_TRUE(pf::montrer_dans_explorateur("/tmp/les captures/été #1.png"));
  EXPECT_EQ(gestionnaire.appels(), (std::vector<std::string>{"ShowFolders file:///tmp/les%20captures",
                                                              "ShowItems file:///tmp/les%20captures/%C3%A9t%C3%A9%20%231.png"}));
  EXPECT_FALSE(fs::exists(dossier_ / "args")) << "xdg-open is not needed then";
}

TEST_F(GestionnaireDeFichiers, WithNeitherTheFailureNamesXdgOpen) {
  setenv("PATH", "/nonexistent", 1);
  auto r = pf::ouvrir_dossier("/tmp");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("xdg-open: ", 0), 0u) << r.error();
}

}  // namespace
