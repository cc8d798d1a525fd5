// The toolkit's own threads: each ends with the toolkit (woken, joined, its connection to the X
// server closed), and one that cannot start leaves the program running without what it brings.
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "boite/boite.hpp"
#include "boite/gl.hpp"
#include "boite/noyau.hpp"
#include "outils_gui.hpp"

// Last: Xlib's macros would break the headers above.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xutil.h>

using namespace essai_gui;
using namespace std::chrono_literals;

namespace {

std::size_t entrees(const char* dossier) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dossier)) ++n;
  return n;
}

// An application that closes its root window at its second frame.
class Breve final : public boite::Application {
 public:
  void dessiner(boite::Ui& ui) override {
    const boite::Contexte& ctx = ui.contexte();
    if (++tours_ >= 2) ctx.commande(boite::ID_RACINE, boite::commande::Fermer{});
    else ctx.repeindre();
  }

 private:
  int tours_ = 0;
};

tl::expected<void, std::string> lancer_la_boite() {
  boite::OptionsApplication options;
  options.nom = "Essai";
  options.racine.titre = "Threads of the toolkit";
  options.racine.taille_interieure = boite::Vec2{160, 90};
  return boite::lancer(std::move(options), [](boite::Contexte&) { return std::make_unique<Breve>(); });
}

// How the system refuses a thread: at its limit on threads, or short of memory.
enum class Refus { LimiteDeFils, Memoire };
constexpr Refus REFUS[] = {Refus::LimiteDeFils, Refus::Memoire};
const char* nom(Refus refus) { return refus == Refus::Memoire ? "out of memory" : "thread limit"; }

// While it lives, the toolkit's threads start as the system's would up to the `reussis`-th, and
// every start after fails as the system refuses one.
class LanceurALaLimite {
 public:
  explicit LanceurALaLimite(int reussis, Refus refus = Refus::LimiteDeFils)
      : avant_(boite::detail::remplacer_le_lanceur([this, reussis, refus](std::function<void()> corps) {
          if (demandes_++ >= reussis) {
            if (refus == Refus::Memoire) throw std::bad_alloc();
            throw std::system_error(EAGAIN, std::generic_category(), "thread limit");
          }
          return std::jthread(std::move(corps));
        })) {}
  ~LanceurALaLimite() { boite::detail::remplacer_le_lanceur(std::move(avant_)); }
  LanceurALaLimite(const LanceurALaLimite&) = delete;
  LanceurALaLimite& operator=(const LanceurALaLimite&) = delete;
  int demandes() const { return demandes_; }

 private:
  std::atomic<int> demandes_{0};
  boite::detail::Lanceur avant_;
};

class FilsDeLaBoite : public testing::Test {
 protected:
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    // The desktop's scale followed while the toolkit runs.
    unsetenv("KESTRANI_ECHELLE");
  }
};

// Once the toolkit has ended, none of its threads runs and none of its connections is open: after
// a first run (which leaves what the libraries keep for the process), each run leaves nothing.
TEST_F(FilsDeLaBoite, NothingOfTheToolkitOutlivesIt) {
  ASSERT_TRUE(lancer_la_boite());
  const std::size_t fils = entrees("/proc/self/task"), descripteurs = entrees("/proc/self/fd");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(lancer_la_boite());
    EXPECT_EQ(entrees("/proc/self/fd"), descripteurs) << "files or connections left open";
    // A joined thread leaves the task list a moment after its join returns.
    EXPECT_TRUE(attendre_que([&] { return entrees("/proc/self/task") <= fils; }, 5000ms))
        << entrees("/proc/self/task") << " threads, " << fils << " before";
  }
}

// When no thread can start, the toolkit runs its windows without what those threads bring (the
// desktop's scale followed, its dark or light preference), and says so.
TEST_F(FilsDeLaBoite, WithoutThreadsTheToolkitRunsAndSaysWhatItGoesWithout) {
  for (const Refus refus : REFUS) {
    SCOPED_TRACE(nom(refus));
    const LanceurALaLimite lanceur(0, refus);
    testing::internal::CaptureStderr();
    const auto fin = lancer_la_boite();
    const std::string erreurs = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fin) << fin.error();
    EXPECT_GE(lanceur.demandes(), 2);
    EXPECT_NE(erreurs.find("Warning: the desktop's scale is not followed while the program runs"), std::string::npos)
        << erreurs;
    EXPECT_NE(erreurs.find("Warning: the desktop's dark or light preference is not read"), std::string::npos)
        << erreurs;
  }
}

// A window's background sent to the server is converted on the cores; when the system starts
// none or only some of those threads, the rows they would have taken are converted all the same.
TEST_F(FilsDeLaBoite, AWindowsBackgroundIsWholeWhenItsThreadsCannotStart) {
  constexpr int L = 64, H = 48;
  ASSERT_TRUE(glfwInit());
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* w = glfwCreateWindow(L, H, "Background", nullptr, nullptr);
  ASSERT_TRUE(w);
  auto pixels = std::make_shared<std::vector<std::uint8_t>>();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < L; ++x)
      pixels->insert(pixels->end(), {std::uint8_t(x * 4), std::uint8_t(y * 5), std::uint8_t(x + y), 255});
  const boite::FondDeFenetre fond{L, H, pixels, 0, nullptr};
  for (const int reussis : {0, 2}) {
    for (const Refus refus : REFUS) {
      SCOPED_TRACE(testing::Message() << reussis << ", " << nom(refus));
      const LanceurALaLimite lanceur(reussis, refus);
      boite::detail::FondPose pose;
      ASSERT_NO_THROW(pose = boite::detail::x11_poser_fond(w, fond));
      if (lanceur.demandes() <= reussis) {
        boite::detail::x11_oter_fond(w, pose);
        GTEST_SKIP() << "too few cores here for " << reussis + 1 << " threads";
      }
      ASSERT_TRUE(pose.pixmap);
      Display* d = glfwGetX11Display();
      XImage* image = XGetImage(d, pose.pixmap, 0, 0, L, H, AllPlanes, ZPixmap);
      ASSERT_TRUE(image);
      int fausses = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < L; ++x) {
          const std::uint8_t* p = pixels->data() + (y * L + x) * 4;
          const unsigned long attendu = (unsigned long)p[0] << 16 | (unsigned long)p[1] << 8 | p[2];
          if ((XGetPixel(image, x, y) & 0xffffff) != attendu) ++fausses;
        }
      XDestroyImage(image);
      boite::detail::x11_oter_fond(w, pose);
      EXPECT_EQ(fausses, 0) << "pixels of " << L << " × " << H;
    }
  }
  glfwDestroyWindow(w);
  glfwTerminate();
}

}  // namespace
