// The X11 source over made-up monitors (Xvfb shows only one): every monitor keeps its record in
// the server's order, one failing never stops the others, and the ways a monitor fails become
// its failure text.
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/x11.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
using namespace std::chrono_literals;

namespace {

// The second monitor's way of failing.
enum class Echec { Aucun, Lecture, Demarrage, Panique, SansImage, MauvaiseTaille };

// A made-up X11 desktop. `moniteurs` returns whatever `liste` holds. `fil_de_capture` counts each
// call and sends a full image for the monitor. The exception is "DP-2", which fails in the way
// `echec` names.
class BureauFactice final : public AccesX11 {
 public:
  // Set by each test: an error here makes listing fail, and an empty vector lists no monitor.
  tl::expected<std::vector<Moniteur>, std::string> liste;
  Echec echec = Echec::Aucun;
  // Counted with `fetch_add` at each capture started; the listing test checks it stays 0 when no
  // monitor could be listed.
  std::atomic<int> captures{0};

  tl::expected<std::vector<Moniteur>, std::string> moniteurs() override { return liste; }

  tl::expected<void, std::string> fil_de_capture(const Moniteur& m, ExpediteurCapture envoi) override {
    captures.fetch_add(1);
    // The image size comes from the monitor's full rectangle, not its work area: 16 × 8 for DP-1,
    // 12 × 10 for DP-2.
    const auto w = static_cast<std::uint32_t>(m.rectangle.largeur), h = static_cast<std::uint32_t>(m.rectangle.hauteur);
    if (m.nom == "DP-2") {
      switch (echec) {
        case Echec::Aucun: break;
        // The failure is sent through `envoi` while the thread itself returns success; the source
        // is expected to report the sent text unchanged.
        case Echec::Lecture: envoi.envoyer(tl::unexpected(std::string("BadMatch"))); return {};
        // A returned error instead, which the source wraps with `session_echouee`.
        case Echec::Demarrage: return tl::unexpected(std::string("no shared memory"));
        case Echec::Panique: throw std::runtime_error("boom");
        // Returns success without ever sending: the source must notice that no image came.
        case Echec::SansImage: return {};
        // Four bytes where 12 × 10 × 4 = 480 are needed, which gives the expected "4 octets … il
        // en faut 480" text.
        case Echec::MauvaiseTaille: envoi.envoyer(ImageBrute{std::vector<std::uint8_t>(4), w, h}); return {};
      }
    }
    // Every byte is the width cut to 8 bits, so DP-1's first byte is 16, as checked below.
    envoi.envoyer(ImageBrute{std::vector<std::uint8_t>(std::size_t{w} * h * 4, static_cast<std::uint8_t>(w)), w, h});
    return {};
  }
  std::vector<FenetreCapturable> lister_les_fenetres() override { return {{"Terminal", "~", {10, 10, 100, 100}}}; }
  std::optional<PointBureau> position_du_curseur() override { return PointBureau{2000, 300}; }
  // Returned by `echelle()`; a test changes it to check that every screen carries it.
  double echelle_publiee = 1;
  double echelle() override { return echelle_publiee; }
};

// DP-1 at the origin, 16 × 8, its work area starting 2 lower; DP-2 to its right at x 16, y −4, 12
// × 10, its work area the whole rectangle.
std::shared_ptr<BureauFactice> deux_moniteurs() {
  auto b = std::make_shared<BureauFactice>();
  b->liste = std::vector<AccesX11::Moniteur>{
      {{0, 0, 16, 8}, {0, 2, 16, 6}, "DP-1"},
      {{16, -4, 12, 10}, {16, -4, 12, 10}, "DP-2"},
  };
  return b;
}

TEST(SourceX11, TwoMonitorsOneFailing) {
  const Textes& t = textes();
  struct Cas {
    Echec echec;
    std::string attendu;  // the second monitor's failure, empty when it is captured
  };
  const Cas cas[] = {
      {Echec::Aucun, ""},
      {Echec::Lecture, "BadMatch"},
      {Echec::Demarrage, t.session_echouee("no shared memory")},
      {Echec::Panique, std::string(t.fil_de_capture_panique)},
      {Echec::SansImage, std::string(t.session_terminee_sans_image)},
      {Echec::MauvaiseTaille, "image : 4 octets pour une image de 12 × 10, il en faut 480"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(static_cast<int>(c.echec));
    auto bureau = deux_moniteurs();
    bureau->echec = c.echec;
    // A fresh desktop per case, so one case's failure mode never reaches the next.
    const SourceX11 source(bureau);
    const auto ecrans = source.capturer_ecrans();
    ASSERT_TRUE(ecrans.has_value()) << ecrans.error();
    ASSERT_EQ(ecrans->size(), 2u);
    const EcranCapture& a = (*ecrans)[0];
    const EcranCapture& b = (*ecrans)[1];
    EXPECT_EQ(a.nom, "DP-1");
    EXPECT_EQ(a.index, 0u);
    EXPECT_EQ(a.placement, PlacementEcran(PlacementEcran::Moniteur{0}));
    EXPECT_EQ(a.rectangle, (RectBureau{0, 0, 16, 8}));
    EXPECT_EQ(a.zone_de_travail, (RectBureau{0, 2, 16, 6}));
    EXPECT_EQ(a.echelle, 1.0);
    ASSERT_TRUE(a.image.has_value()) << a.image.error();
    EXPECT_EQ(a.image->largeur, 16u);
    EXPECT_EQ(a.image->pixels[0], 16);
    // The failed monitor keeps its name, rectangle and place.
    EXPECT_EQ(b.nom, "DP-2");
    EXPECT_EQ(b.index, 1u);
    EXPECT_EQ(b.placement, PlacementEcran(PlacementEcran::Moniteur{1}));
    EXPECT_EQ(b.rectangle, (RectBureau{16, -4, 12, 10}));
    // A failure goes into the screen's image error, never into its notes.
    EXPECT_TRUE(b.notes.empty());
    if (c.attendu.empty()) {
      ASSERT_TRUE(b.image.has_value()) << b.image.error();
      EXPECT_EQ(b.image->hauteur, 10u);
    } else {
      ASSERT_FALSE(b.image.has_value());
      EXPECT_EQ(b.image.error(), c.attendu);
    }
  }
}

// Every screen, captured or not, has the desktop's scale: points of the interface to its pixels.
TEST(SourceX11, EveryScreenHasTheDesktopsScale) {
  auto bureau = deux_moniteurs();
  // DP-2 fails here, yet it must still carry the published 1.5 scale.
  bureau->echec = Echec::Lecture;
  bureau->echelle_publiee = 1.5;
  const auto ecrans = SourceX11(bureau).capturer_ecrans();
  ASSERT_TRUE(ecrans.has_value()) << ecrans.error();
  ASSERT_EQ(ecrans->size(), 2u);
  EXPECT_EQ((*ecrans)[0].echelle, 1.5);
  EXPECT_EQ((*ecrans)[1].echelle, 1.5);
}

// A monitor whose capture never answers is given up at the deadline; the others are kept.
TEST(SourceX11, MonitorThatNeverAnswers) {
  class Bloque final : public AccesX11 {
   public:
    // Monitor A's capture checks this every 5 ms and sends only once it is true; the test sets it
    // after `capturer_ecrans` returns.
    std::shared_ptr<std::atomic<bool>> liberer = std::make_shared<std::atomic<bool>>(false);
    tl::expected<std::vector<Moniteur>, std::string> moniteurs() override {
      return std::vector<Moniteur>{{{0, 0, 2, 2}, {0, 0, 2, 2}, "A"}, {{2, 0, 2, 2}, {2, 0, 2, 2}, "B"}};
    }
    tl::expected<void, std::string> fil_de_capture(const Moniteur& m, ExpediteurCapture envoi) override {
      if (m.nom == "A")
        while (!liberer->load()) std::this_thread::sleep_for(5ms);
      envoi.envoyer(ImageBrute{std::vector<std::uint8_t>(16, 9), 2, 2});
      return {};
    }
    std::vector<FenetreCapturable> lister_les_fenetres() override { return {}; }
    std::optional<PointBureau> position_du_curseur() override { return std::nullopt; }
  };
  auto bureau = std::make_shared<Bloque>();
  // A one-second deadline, so A is given up with `aucune_image_en_secondes(1)` while B's image is
  // kept.
  const auto ecrans = SourceX11(bureau, 1s).capturer_ecrans();
  // Lets A's still-running capture send its image and return.
  bureau->liberer->store(true);
  ASSERT_TRUE(ecrans.has_value());
  ASSERT_EQ(ecrans->size(), 2u);
  ASSERT_FALSE((*ecrans)[0].image.has_value());
  EXPECT_EQ((*ecrans)[0].image.error(), textes().aucune_image_en_secondes(1));
  EXPECT_TRUE((*ecrans)[1].image.has_value());
}

TEST(SourceX11, MonitorsThatCannotBeListed) {
  const Textes& t = textes();
  auto bureau = deux_moniteurs();
  // A listing error is reported wrapped by `enumeration_ecrans`, not as a list of failed screens.
  bureau->liste = tl::unexpected(std::string("cannot connect to the X display \":99\""));
  const auto refus = SourceX11(bureau).capturer_ecrans();
  ASSERT_FALSE(refus.has_value());
  EXPECT_EQ(refus.error(), t.enumeration_ecrans("cannot connect to the X display \":99\""));
  // An empty list is refused too, with its own text.
  bureau->liste = std::vector<AccesX11::Moniteur>{};
  const auto aucun = SourceX11(bureau).capturer_ecrans();
  ASSERT_FALSE(aucun.has_value());
  EXPECT_EQ(aucun.error(), t.aucun_ecran_liste);
  // Neither refusal started a single capture.
  EXPECT_EQ(bureau->captures.load(), 0);
}

TEST(SourceX11, NameNoteWindowsAndPointer) {
  // English is installed so the permission sentence compares against its English text.
  installer_langue(std::string("en"), {});
  const SourceX11 source(deux_moniteurs());
  EXPECT_EQ(source.nom(), "X11");
  EXPECT_EQ(source.autorisation(), (Autorisation{"X11 asks for no permission to capture the screen", true}));
  EXPECT_EQ(source.fenetres().size(), 1u);
  EXPECT_EQ(source.position_curseur(), (PointBureau{2000, 300}));
}

}  // namespace
