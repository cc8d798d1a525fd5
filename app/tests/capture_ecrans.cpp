// What the real capture sources share: a capture thread's message with its deadline and its
// ways of ending without one, the rows of a padded frame made tight and RGBA, and the HDR
// reduction to 8-bit sRGB.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capture/ecrans.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
using namespace std::chrono_literals;

namespace {

// A gate a capture thread waits at until the test opens it (so no thread outlives its test
// stuck forever).
struct Porte {
  std::mutex m;
  std::condition_variable cv;
  bool ouverte = false;
  void attendre() {
    std::unique_lock v(m);
    cv.wait(v, [&] { return ouverte; });
  }
  void ouvrir() {
    std::lock_guard v(m);
    ouverte = true;
    cv.notify_all();
  }
};

ImageBrute image_2x1() { return {{1, 2, 3, 255, 4, 5, 6, 255}, 2, 1}; }

TEST(CaptureEnCours, HowACaptureThreadEnds) {
  const Textes& t = textes();
  struct Cas {
    const char* nom;
    TravailDeCapture travail;
    MessageCapture attendu;
  };
  const Cas cas[] = {
      {"frame sent", [](ExpediteurCapture e) -> tl::expected<void, std::string> {
         e.envoyer(image_2x1());
         return {};
       }, image_2x1()},
      {"reading failed", [](ExpediteurCapture e) -> tl::expected<void, std::string> {
         e.envoyer(tl::unexpected(std::string("unreadable")));
         return {};
       }, tl::unexpected(std::string("unreadable"))},
      {"only the first message counts", [](ExpediteurCapture e) -> tl::expected<void, std::string> {
         e.envoyer(image_2x1());
         e.envoyer(tl::unexpected(std::string("late")));
         throw std::runtime_error("after the frame");
       }, image_2x1()},
      {"could not start", [](ExpediteurCapture) -> tl::expected<void, std::string> {
         return tl::unexpected(std::string("no device"));
       }, tl::unexpected(t.session_echouee("no device"))},
      {"stopped abnormally", [](ExpediteurCapture) -> tl::expected<void, std::string> {
         throw std::runtime_error("boom");
       }, tl::unexpected(std::string(t.fil_de_capture_panique))},
      {"ended without a frame", [](ExpediteurCapture) -> tl::expected<void, std::string> { return {}; },
       tl::unexpected(std::string(t.session_terminee_sans_image))},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const MessageCapture m = CaptureEnCours(c.travail).attendre_resultat_capture(10s);
    ASSERT_EQ(m.has_value(), c.attendu.has_value());
    if (m) {
      EXPECT_EQ(m->pixels, c.attendu->pixels);
      EXPECT_EQ(m->largeur, c.attendu->largeur);
      EXPECT_EQ(m->hauteur, c.attendu->hauteur);
    } else {
      EXPECT_EQ(m.error(), c.attendu.error());
    }
  }
}

TEST(CaptureEnCours, NoFrameBeforeTheDeadline) {
  auto porte = std::make_shared<Porte>();
  const MessageCapture m = CaptureEnCours([porte](ExpediteurCapture e) -> tl::expected<void, std::string> {
                             porte->attendre();
                             e.envoyer(image_2x1());  // too late: nobody is waiting any more
                             return {};
                           }).attendre_resultat_capture(1s);
  porte->ouvrir();
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error(), textes().aucune_image_en_secondes(1));
}

TEST(CaptureEnCours, SenderDroppedButThreadStillRunning) {
  auto porte = std::make_shared<Porte>();
  const MessageCapture m = CaptureEnCours([porte](ExpediteurCapture e) -> tl::expected<void, std::string> {
                             { ExpediteurCapture parti = std::move(e); }
                             porte->attendre();
                             return {};
                           }).attendre_resultat_capture(10s, 50ms);
  porte->ouvrir();
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error(), textes().session_interrompue);
}

// A delay whose deadline would overflow the clock means no deadline at all.
TEST(CaptureEnCours, EndlessDelay) {
  const MessageCapture m = CaptureEnCours([](ExpediteurCapture e) -> tl::expected<void, std::string> {
                             std::this_thread::sleep_for(20ms);
                             e.envoyer(image_2x1());
                             return {};
                           }).attendre_resultat_capture(std::chrono::nanoseconds::max());
  EXPECT_TRUE(m.has_value());
}

// Two pixels (a, b) per row in the given 32-bit layout, then `bourre` padding bytes of 0xee.
std::vector<std::uint8_t> trame(std::uint32_t a, std::uint32_t b, std::uint32_t lignes, std::size_t bourre, bool gros_boutiste) {
  std::vector<std::uint8_t> o;
  for (std::uint32_t l = 0; l < lignes; ++l) {
    for (std::uint32_t v : {a + l, b + l})
      for (int k = 0; k < 4; ++k) o.push_back(static_cast<std::uint8_t>(v >> (gros_boutiste ? 24 - 8 * k : 8 * k)));
    o.insert(o.end(), bourre, 0xee);
  }
  return o;
}

TEST(CopierLignes, PaddedFramesOfEveryLayoutBecomeTightRgba) {
  struct Cas {
    const char* nom;
    FormatPixel format;
    std::uint32_t a, b;  // pixel values of the first row; each later row adds its number
    bool gros_boutiste;
    std::vector<std::uint8_t> attendu;
  };
  const Cas cas[] = {
      {"X, R, G, B little-endian (bytes B, G, R, X)", {0xff0000, 0xff00, 0xff, false}, 0x00102030, 0xff405060, false,
       {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255, 0x10, 0x20, 0x31, 255, 0x40, 0x50, 0x61, 255}},
      {"bytes R, G, B, X", {0xff, 0xff00, 0xff0000, false}, 0x00302010, 0x00605040, false,
       {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255, 0x11, 0x20, 0x30, 255, 0x41, 0x50, 0x60, 255}},
      {"X, R, G, B big-endian", {0xff0000, 0xff00, 0xff, true}, 0x00102030, 0x00405060, true,
       {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255, 0x10, 0x20, 0x31, 255, 0x40, 0x50, 0x61, 255}},
      // Ten bits per channel: 1023 is 255, 0 is 0, 512 rounds to 128.
      {"2-10-10-10", {0x3ff00000, 0xffc00, 0x3ff, false}, 0x3ff00000, 0x200ffc00, false,
       {255, 0, 0, 255, 128, 255, 0, 255, 255, 0, 0, 255, 128, 255, 0, 255}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::vector<std::uint8_t> source = trame(c.a, c.b, 2, 12, c.gros_boutiste);
    const auto r = copier_lignes_en_parallele(source, 20, 2, 2, c.format);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, c.attendu);
  }
  // Rows already tight.
  const auto serre = copier_lignes_en_parallele(trame(0x00102030, 0x00405060, 3, 0, false), 8, 2, 3, {});
  ASSERT_TRUE(serre.has_value());
  EXPECT_EQ(serre->size(), 2u * 3 * 4);
}

// Rows long enough for the wide path over four pixels at a time and its tail.
TEST(CopierLignes, LongRowsOfBothUsualLayouts) {
  constexpr std::uint32_t L = 11;
  std::vector<std::uint8_t> bvrx, rvbx, attendu;
  for (std::uint32_t i = 0; i < L * 2; ++i) {
    const auto r = static_cast<std::uint8_t>(3 * i + 1), g = static_cast<std::uint8_t>(5 * i + 2), b = static_cast<std::uint8_t>(7 * i + 3);
    bvrx.insert(bvrx.end(), {b, g, r, 0xab});
    rvbx.insert(rvbx.end(), {r, g, b, 0xcd});
    attendu.insert(attendu.end(), {r, g, b, 255});
  }
  EXPECT_EQ(copier_lignes_en_parallele(bvrx, L * 4, L, 2, {0xff0000, 0xff00, 0xff, false}), attendu);
  EXPECT_EQ(copier_lignes_en_parallele(rvbx, L * 4, L, 2, {0xff, 0xff00, 0xff0000, false}), attendu);
}

// A frame of several megabytes, whose output memory is made present by all the threads before the
// rows are written: every pixel is still its own row's, and nothing is left of the zero-filling.
TEST(CopierLignes, ALargeFrameIsCopiedWhole) {
  constexpr std::uint32_t L = 1031, H = 777;
  constexpr std::uint64_t PAS = L * 4 + 12;
  std::vector<std::uint8_t> source(PAS * H, 0x5a), attendu;
  attendu.reserve(std::size_t{L} * H * 4);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < L; ++x) {
      const auto r = static_cast<std::uint8_t>(x), g = static_cast<std::uint8_t>(y), b = static_cast<std::uint8_t>(x ^ y);
      std::uint8_t* s = source.data() + y * PAS + std::size_t{x} * 4;
      s[0] = b, s[1] = g, s[2] = r, s[3] = 0;
      attendu.insert(attendu.end(), {r, g, b, 255});
    }
  const auto r = copier_lignes_en_parallele(source, PAS, L, H, {0xff0000, 0xff00, 0xff, false});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(*r == attendu);
}

TEST(CopierLignes, PitchAndLengthAreChecked) {
  const Textes& t = textes();
  const std::vector<std::uint8_t> source = trame(1, 2, 2, 4, false);  // 2 rows 12 bytes apart
  // A pitch shorter than a row would read the next row's pixels, and past the end on the last.
  const auto court = copier_lignes_en_parallele(source, 7, 2, 2, {});
  ASSERT_FALSE(court.has_value());
  EXPECT_EQ(court.error(), t.pas_de_ligne_trop_petit(7, 8));
  // The last row needs only its useful bytes...
  EXPECT_TRUE(copier_lignes_en_parallele(std::span(source).first(20), 12, 2, 2, {}).has_value());
  // ... but all of them; and a huge pitch is not wrapped into a small one.
  for (const auto& [taille, pas] : {std::pair<std::size_t, std::uint64_t>{19, 12}, {24, 1ull << 62}, {24, ~0ull}}) {
    const auto r = copier_lignes_en_parallele(std::span(source).first(taille), pas, 2, 2, {});
    ASSERT_FALSE(r.has_value()) << pas;
    EXPECT_EQ(r.error().rfind(std::string(t.lecture_image("")), 0), 0u) << r.error();
  }
  // No rows at all: nothing to read.
  const auto vide = copier_lignes_en_parallele({}, 8, 2, 0, {});
  ASSERT_TRUE(vide.has_value());
  EXPECT_TRUE(vide->empty());
}

std::vector<std::uint8_t> demi_flottants(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
  std::vector<std::uint8_t> o;
  for (std::uint16_t h : {r, g, b, std::uint16_t{0x3c00}}) o.insert(o.end(), {static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8)});
  return o;
}

TEST(RamenerEnSdr, HalfFloatsToSrgb) {
  constexpr std::uint16_t UN = 0x3c00, DEMI = 0x3800, NAN_H = 0x7e00, INF_H = 0x7c00, NEG = 0xbc00, MINUSCULE = 0x0001;
  struct Cas {
    std::uint16_t r, g, b;
    float blanc;
    std::array<std::uint8_t, 4> attendu;
  };
  const Cas cas[] = {
      {UN, UN, UN, 1.0f, {255, 255, 255, 255}},
      {UN, UN, UN, 2.0f, {188, 188, 188, 255}},
      {DEMI, DEMI, DEMI, 1.0f, {188, 188, 188, 255}},
      {NAN_H, INF_H, NEG, 1.0f, {0, 255, 0, 255}},
      {MINUSCULE, 0x0000, 0x8000, 1.0f, {0, 0, 0, 255}},  // subnormal and signed zeros
      {0x1a00, 0x4400, 0x3400, 1.0f, {10, 255, 137, 255}},  // 0.0029 on the linear segment; 4.0 clamps
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << std::hex << c.r << " " << c.g << " " << c.b << " white " << c.blanc);
    const auto image = ramener_en_sdr(demi_flottants(c.r, c.g, c.b), 1, 1, c.blanc);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->pixels, std::vector<std::uint8_t>(c.attendu.begin(), c.attendu.end()));
  }
}

TEST(RamenerEnSdr, WrongSizeAndInvalidWhite) {
  const Textes& t = textes();
  const auto pixel = demi_flottants(0x3c00, 0x3c00, 0x3c00);
  const auto taille = ramener_en_sdr(pixel, 2, 1, 1.0f);
  ASSERT_FALSE(taille.has_value());
  EXPECT_EQ(taille.error(), t.demi_flottants_mauvaise_taille(8, 2, 1, 16));
  for (float blanc : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    const auto r = ramener_en_sdr(pixel, 1, 1, blanc);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), t.blanc_sdr_invalide(blanc));
  }
}

}  // namespace
