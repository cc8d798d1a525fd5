// The program capturing the X11 desktop of the private display: a bare screen, one colour, opens
// the overlays and is filed like any other; in window mode, a window of another program that lies
// under one of the program's own windows is offered nowhere, while one in view is.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document.hpp"
#include "image.hpp"
#include "kestrani_essai.hpp"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace essai_gui;

namespace {

using Couleur = std::array<int, 3>;

// A window of another program in one colour, kept by the server as its background, whose class
// names the program; mapped on top of the others, or under them all.
class FenetreUnie {
 public:
  FenetreUnie(std::array<int, 4> rect, Couleur couleur, const char* classe, bool dessous = false) {
    d_ = XOpenDisplay(nullptr);
    if (!d_) return;
    const unsigned long pixel = static_cast<unsigned long>(couleur[0]) << 16 | couleur[1] << 8 | couleur[2];
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), rect[0], rect[1], static_cast<unsigned>(rect[2]),
                             static_cast<unsigned>(rect[3]), 0, 0, pixel);
    XStoreName(d_, w_, classe);
    XClassHint c{const_cast<char*>("essai"), const_cast<char*>(classe)};
    XSetClassHint(d_, w_, &c);
    XMapWindow(d_, w_);
    if (dessous) XLowerWindow(d_, w_);
    XSync(d_, False);
  }
  ~FenetreUnie() {
    if (d_) XCloseDisplay(d_);
  }
  FenetreUnie(const FenetreUnie&) = delete;
  FenetreUnie& operator=(const FenetreUnie&) = delete;
  bool ouverte() const { return w_ != 0; }

 private:
  Display* d_ = nullptr;
  Window w_ = 0;
};

// Under the overlays' light veil (black at alpha 36).
Couleur voilee(Couleur c) {
  for (int& v : c) v = static_cast<int>(std::lround(v * (255.0 - 36.0) / 255.0));
  return c;
}
bool proche(Couleur a, Couleur b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 3) return false;
  return true;
}

std::string lire(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The one capture filed in the library, once its three files are written: its original image and
// its document.
struct CaptureRangee {
  coeur::ImageRvba original;
  coeur::Document document;
};
std::optional<CaptureRangee> capture_rangee(const std::filesystem::path& bibliotheque) {
  std::vector<std::filesystem::path> fichiers;
  for (const auto& e : std::filesystem::recursive_directory_iterator(bibliotheque))
    if (e.is_regular_file()) fichiers.push_back(e.path().lexically_relative(bibliotheque));
  const auto image = std::find_if(fichiers.begin(), fichiers.end(), [](const std::filesystem::path& f) {
    return f.extension() == ".png" && *f.begin() != ".originaux";
  });
  if (fichiers.size() != 3 || image == fichiers.end()) return std::nullopt;
  const std::filesystem::path originaux = bibliotheque / ".originaux" / image->parent_path();
  auto png = lire(originaux / image->filename());
  auto original = coeur::decoder_png(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
  auto document = coeur::lire_document(lire(originaux / (image->stem().string() + ".json")));
  if (!original || !document) return std::nullopt;
  return CaptureRangee{std::move(original->image), std::move(*document)};
}

// Every pixel of the image is this opaque colour.
bool unie(const coeur::ImageRvba& image, Couleur c) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    if (std::array<int, 4>{image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]} !=
        std::array<int, 4>{c[0], c[1], c[2], 255})
      return false;
  return true;
}

class CaptureDuBureau : public testing::Test {
 protected:
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    // The program's windows come and go while they are listed.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    ASSERT_TRUE(x.ouverte());
    k.emplace();
    ASSERT_TRUE(k->attendre_fenetre("racine"));
  }

  // Print, with the pointer away in a corner, then an overlay holding the keyboard.
  void ouvrir_les_calques() {
    ASSERT_TRUE(xdotool({"mousemove", "40", "1150"}));
    const Releve avant = k->releve();
    ASSERT_TRUE(xdotool({"key", "Print"}));
    ASSERT_TRUE(k->attendre_etape("Selection")) << "no overlay opened";
    ASSERT_TRUE(k->attendre_un_calque_au_clavier(avant)) << "no overlay took the keyboard";
  }

  ConnexionX11 x;
  std::optional<ProgrammeKestrani> k;
};

TEST_F(CaptureDuBureau, APlainScreenIsCapturedLikeAnyOther) {
  // Nothing but the program's home window, hidden before the capture: the screen is all black.
  ASSERT_NO_FATAL_FAILURE(ouvrir_les_calques());
  ASSERT_TRUE(glisser(200, 150, 600, 450));
  ASSERT_TRUE(k->attendre_etape("Vignette"));
  std::optional<CaptureRangee> capture;
  ASSERT_TRUE(attendre_que([&] { return (capture = capture_rangee(k->bibliotheque())).has_value(); }));
  EXPECT_EQ((std::array{capture->original.largeur, capture->original.hauteur}), (std::array{400u, 300u}));
  EXPECT_TRUE(unie(capture->original, {0, 0, 0}));
}

TEST_F(CaptureDuBureau, WindowModeOffersNothingWhereOneOfOurWindowsLies) {
  ASSERT_TRUE(k->cliquer("racine", "Open Library"));
  std::optional<FenetreX11> bibliotheque;
  ASSERT_TRUE(attendre_que([&] { return (bibliotheque = x.fenetre("Library — Kestrani")) && bibliotheque->visible; }));
  // Another program's window wholly under the Library, and another's in view.
  const std::array<int, 4> cachee{bibliotheque->x + 100, bibliotheque->y + 100, 200, 120};
  const std::array<int, 4> montree{1700, 900, 300, 200};
  ASSERT_GE(bibliotheque->largeur, 300);
  ASSERT_GE(bibliotheque->hauteur, 220);
  ASSERT_LT(bibliotheque->x + bibliotheque->largeur, montree[0]) << "the Library lies over the window in view";
  constexpr Couleur VERT{40, 160, 60};
  FenetreUnie sous(cachee, {200, 40, 40}, "Cachee", true);
  FenetreUnie devant(montree, VERT, "Montree");
  ASSERT_TRUE(sous.ouverte() && devant.ouverte());

  ASSERT_NO_FATAL_FAILURE(ouvrir_les_calques());
  ASSERT_TRUE(xdotool({"key", "f"}));
  ASSERT_TRUE(k->attendre_le_mode("Fenetre")) << "the overlay did not switch to the window mode";
  // The window in view, on screen: under the plain veil, or tinted where it is offered.
  const int vx = montree[0] + montree[2] / 2, vy = montree[1] + montree[3] / 2;
  const auto montre = [&](bool offerte) {
    const std::optional<Capture> ecran = capturer_ecran(k->dossier());
    if (!ecran) return false;
    const Couleur c = ecran->pixel(vx, vy);
    return offerte ? !proche(c, voilee(VERT)) && !proche(c, VERT) : proche(c, voilee(VERT));
  };
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(vx), std::to_string(vy)}));
  ASSERT_TRUE(attendre_que([&] { return montre(true); })) << "the window in view is not offered";

  // Over the Library, where the other window lies under it, nothing is offered: the window in
  // view is back under the plain veil with the rest, and a click there picks nothing.
  const int cx = cachee[0] + cachee[2] / 2, cy = cachee[1] + cachee[3] / 2;
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(cx), std::to_string(cy)}));
  ASSERT_TRUE(attendre_que([&] { return montre(false); })) << "something is offered over the Library";
  ASSERT_TRUE(cliquer(cx, cy));
  // The pointer back over the window in view, once the click is past: that one is taken.
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(vx), std::to_string(vy)}));
  ASSERT_TRUE(attendre_que([&] { return montre(true); })) << "the click over the Library ended the selection";
  ASSERT_TRUE(xdotool({"click", "1"}));
  ASSERT_TRUE(k->attendre_etape("Vignette"));
  std::optional<CaptureRangee> capture;
  ASSERT_TRUE(attendre_que([&] { return (capture = capture_rangee(k->bibliotheque())).has_value(); }))
      << "not one capture filed";
  ASSERT_TRUE(capture->document.provenance);
  EXPECT_EQ(capture->document.provenance->application, "Montree");
  EXPECT_EQ((std::array{capture->original.largeur, capture->original.hauteur}), (std::array{300u, 200u}));
  EXPECT_TRUE(unie(capture->original, VERT));
}

}  // namespace
