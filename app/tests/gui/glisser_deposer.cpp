// Drag and drop under the private display, against small XDND peers written here on Xlib: a
// target window that takes what our drag-out offers (driven with the real pointer through
// xdotool), and a source that drags a file over a toolkit window joined to our drop target.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

#include "image.hpp"
#include "cible_xdnd.hpp"
#include "source_xdnd.hpp"
#include "outils_gui.hpp"
#include "plateforme/glisser.hpp"
#include "plateforme/uri.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;

std::optional<long> propriete_32(Display* d, Window w, Atom p) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, reste = 0;
  unsigned char* v = nullptr;
  std::optional<long> r;
  if (XGetWindowProperty(d, w, p, 0, 1, False, AnyPropertyType, &type, &format, &n, &reste, &v) == Success && v) {
    if (format == 32 && n == 1) r = *reinterpret_cast<long*>(v);
    XFree(v);
  }
  return r;
}

class GlisserDeposer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    d_ = XOpenDisplay(nullptr);
    ASSERT_NE(d_, nullptr);
    dossier_ = std::filesystem::temp_directory_path() / ("glisser-" + std::to_string(getpid()) + "-" + std::to_string(++n_));
    std::filesystem::create_directories(dossier_);
  }
  void TearDown() override {
    xdotool({"mouseup", "1"});
    programme_.reset();
    if (d_) XCloseDisplay(d_);
    if (!HasFailure()) std::filesystem::remove_all(dossier_);
  }

  // A plain window of ours that the drag starts from.
  Window fenetre_de_depart() {
    Window w = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 40, 40, 200, 150, 0, 0, 0x884422);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(d_, w, CWOverrideRedirect, &a);
    XMapRaised(d_, w);
    XSync(d_, False);
    return w;
  }

  // A toolkit window joined to our drop target, its inner corner at (300, 200), 300 × 200.
  void lancer_essai_depot() {
    programme_ = std::make_unique<Processus>(
        std::vector<std::string>{ESSAI_DEPOT, "--sortie", (dossier_ / "releve.txt").string(), "--x0", "300", "--y0", "200"},
        std::vector<std::pair<std::string, std::string>>{}, dossier_ / "sortie.txt");
    ASSERT_TRUE(attendre_que([&] { return releve()["tours"].size() && std::stol(releve()["tours"]) >= 2; }));
    ASSERT_EQ(releve()["branchement"], "ok");
  }

  // The record of essai_depot: key and the rest of its line (paths may hold spaces).
  std::map<std::string, std::string> releve() {
    std::map<std::string, std::string> r;
    std::ifstream f(dossier_ / "releve.txt");
    std::string ligne;
    while (std::getline(f, ligne)) {
      auto pos = ligne.find(' ');
      if (pos != std::string::npos) r[ligne.substr(0, pos)] = ligne.substr(pos + 1);
    }
    return r;
  }

  static inline int n_ = 0;
  Display* d_ = nullptr;
  std::filesystem::path dossier_;
  std::unique_ptr<Processus> programme_;
};

struct Fin {
  std::mutex m;
  std::optional<kestrani::plateforme::FinDuGlisser> fin;
  std::function<void(kestrani::plateforme::FinDuGlisser)> rappel() {
    return [this](kestrani::plateforme::FinDuGlisser f) {
      std::lock_guard l(m);
      fin = f;
    };
  }
  std::optional<kestrani::plateforme::FinDuGlisser> lue() {
    std::lock_guard l(m);
    return fin;
  }
};

TEST_F(GlisserDeposer, AProgramThatTakesFilesReceivesTheDraggedFileAsAUri) {
  CiblePair cible(700, 300, 300, 200);
  const Window depart = fenetre_de_depart();
  const auto fichier = dossier_ / "une capture #1 été.png";
  std::ofstream(fichier) << "png";
  ASSERT_TRUE(xdotool({"mousemove", "100", "100", "mousedown", "1"}));
  Fin fin;
  // With a preview riding beside the pointer, which must not hide the target from the drag.
  auto apercu = coeur::encoder_png(*coeur::nouvelle_image(48, 32, std::vector<std::uint8_t>(48 * 32 * 4, 200)));
  ASSERT_TRUE(apercu);
  ASSERT_TRUE(kestrani::plateforme::demarrer_glisser(depart, fichier, *apercu, fin.rappel()));
  ASSERT_TRUE(xdotool({"mousemove", "400", "250", "mousemove", "850", "400"}));
  ASSERT_TRUE(attendre_que([&] { return cible.positions() > 0; })) << "the target was never told of the drag";
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(attendre_que([&] { return fin.lue().has_value(); }));
  EXPECT_EQ(fin.lue()->issue, kestrani::plateforme::IssueDuGlisser::Depose);
  EXPECT_EQ(fin.lue()->x, 850);
  EXPECT_EQ(fin.lue()->y, 400);
  EXPECT_EQ(cible.recus(), std::vector<std::string>{kestrani::plateforme::uri_de_fichier(fichier) + "\r\n"});
  EXPECT_NE(cible.recus().at(0).find("%20%231%20%C3%A9t%C3%A9.png"), std::string::npos);
}

TEST_F(GlisserDeposer, ReleasedOverNothingTheDragIsCancelledAndNothingIsSent) {
  CiblePair cible(700, 300, 300, 200);
  const Window depart = fenetre_de_depart();
  ASSERT_TRUE(xdotool({"mousemove", "100", "100", "mousedown", "1"}));
  Fin fin;
  ASSERT_TRUE(kestrani::plateforme::demarrer_glisser(depart, dossier_ / "a.png", {}, fin.rappel()));
  ASSERT_TRUE(xdotool({"mousemove", "500", "800"}));
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(attendre_que([&] { return fin.lue().has_value(); }));
  EXPECT_EQ(fin.lue()->issue, kestrani::plateforme::IssueDuGlisser::Annule);
  EXPECT_TRUE(cible.recus().empty());
  EXPECT_FALSE(kestrani::plateforme::demarrer_glisser(0, dossier_ / "a.png", {}, {})) << "no window to drag from";
}

TEST_F(GlisserDeposer, FilesDraggedOverAToolkitWindowAreReportedThenDelivered) {
  lancer_essai_depot();
  const Window fenetre = static_cast<Window>(std::stoul(releve()["fenetre"]));
  ASSERT_NE(fenetre, 0u);

  // The window sends drags to a proxy that names itself.
  const Atom aware = atome(d_, "XdndAware"), proxy_a = atome(d_, "XdndProxy");
  ASSERT_EQ(propriete_32(d_, fenetre, aware), 5);
  auto proxy = propriete_32(d_, fenetre, proxy_a);
  ASSERT_TRUE(proxy);
  ASSERT_EQ(propriete_32(d_, static_cast<Window>(*proxy), proxy_a), proxy);

  // The source's side: it offers one file as a uri list.
  const std::string chemin = (dossier_ / "déposé ici.png").string();
  SourceXdnd source({chemin});
  ASSERT_TRUE(source.ouverte());

  // Over the window, then away: the hover comes and goes, nothing is dropped.
  auto s = source.survoler(fenetre, 350, 250);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->data.l[1] & 1, 1) << "a file list is accepted";
  EXPECT_EQ(static_cast<Atom>(s->data.l[4]), atome(d_, "XdndActionCopy"));
  EXPECT_TRUE(attendre_que([&] { return releve()["survol"] == "1"; }));
  source.quitter(fenetre);
  EXPECT_TRUE(attendre_que([&] { return releve()["survol"] == "0"; }));

  // Over the window again, then dropped: the path arrives and the hover ends.
  ASSERT_TRUE(source.survoler(fenetre, 360, 260));
  EXPECT_TRUE(attendre_que([&] { return releve()["survol"] == "1"; }));
  auto f = source.deposer(fenetre);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->data.l[1] & 1, 1);
  EXPECT_TRUE(attendre_que([&] { return releve()["deposes"] == "1"; }));
  EXPECT_EQ(releve()["depose0"], chemin);
  EXPECT_EQ(releve()["survol"], "0");

  // Something that is not a file is refused and never hovers.
  s = source.survoler(fenetre, 360, 260, "text/plain");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->data.l[1] & 1, 0);
  source.quitter(fenetre);
  EXPECT_EQ(releve()["survol"], "0");
}

// Our two halves together, as when a capture is dragged from one of our windows to another: the
// target window shows the hover while the pointer is over it and gets the path on release.
TEST_F(GlisserDeposer, OurDragOutDroppedOnOurOwnWindowHoversThenDelivers) {
  lancer_essai_depot();
  const Window depart = fenetre_de_depart();
  const auto fichier = dossier_ / "capture à déposer.png";
  ASSERT_TRUE(xdotool({"mousemove", "100", "100", "mousedown", "1"}));
  Fin fin;
  ASSERT_TRUE(kestrani::plateforme::demarrer_glisser(depart, fichier, {}, fin.rappel()));
  ASSERT_TRUE(xdotool({"mousemove", "300", "250", "mousemove", "450", "300"}));
  ASSERT_TRUE(attendre_que([&] { return releve()["survol"] == "1"; })) << "no hover while over the window";
  EXPECT_EQ(releve()["deposes"], "0");
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(attendre_que([&] { return releve()["deposes"] == "1"; }));
  EXPECT_EQ(releve()["depose0"], fichier.string());
  ASSERT_TRUE(attendre_que([&] { return fin.lue().has_value(); }));
  EXPECT_EQ(fin.lue()->issue, kestrani::plateforme::IssueDuGlisser::Depose);
  EXPECT_TRUE(attendre_que([&] { return releve()["survol"] == "0"; }));
}

}  // namespace
