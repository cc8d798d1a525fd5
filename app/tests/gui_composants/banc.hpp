// A bench for widget tests in the test's own process: the toolkit runs on a thread of its own
// with one root window at a fixed place on the display; each frame fills it with the palette's
// background and draws the scene the test gives. The test thread drives the pointer and the
// keyboard with xdotool, and reads what the frames left under the bench's lock.
//
// The theme is built once per process, from KESTRANI_SYSTEME: each test runs in its own process
// under ctest; a test whose look differs from the one already built in this process is skipped.
// Variables the scene reads or writes must be declared before the bench (the bench stops the
// toolkit when it goes out of scope), and the test reads them only inside sous_verrou.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "boite/boite.hpp"
#include "outils_gui.hpp"
#include "theme.hpp"

namespace essai_gui {

struct ReglagesDuBanc {
  std::string systeme = "windows";  // KESTRANI_SYSTEME
  bool sombre = false;
  boite::Vec2 taille{640, 420};
  boite::Vec2 origine{40, 60};  // the window's inner top-left corner on screen
};

inline kestrani::Systeme systeme_de(const std::string& s) {
  if (s == "macos") return kestrani::Systeme::MacOs;
  if (s == "linux") return kestrani::Systeme::Linux;
  return kestrani::Systeme::Windows;
}

class Banc {
 public:
  using Scene = std::function<void(boite::Ui&)>;

  Banc(ReglagesDuBanc r, Scene scene) : reglages_(std::move(r)), scene_(std::move(scene)) {
    static int compteur = 0;
    dossier_ = std::filesystem::temp_directory_path() /
               ("banc-" + std::to_string(getpid()) + "-" + std::to_string(++compteur));
    std::filesystem::remove_all(dossier_);
    std::filesystem::create_directories(dossier_);
    setenv("KESTRANI_SYSTEME", reglages_.systeme.c_str(), 1);
    setenv("KESTRANI_THEME", reglages_.sombre ? "sombre" : "clair", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
    fil_ = std::thread([this] { boucler(); });
  }
  Banc(const Banc&) = delete;
  Banc& operator=(const Banc&) = delete;
  ~Banc() {
    {
      std::lock_guard l(m_);
      fermer_ = true;
    }
    repeindre();
    fil_.join();
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dossier_);
  }

  // Waits for the first frames; false (with the reason) when the window did not come, or came
  // with another look than the one asked for.
  bool pret(std::string& pourquoi) {
    if (!attendre([&] { return tours_ >= 3 || fini_; }, std::chrono::milliseconds(20000))) {
      pourquoi = "the window did not draw";
      return false;
    }
    std::lock_guard l(m_);
    if (fini_) {
      pourquoi = "the toolkit stopped: " + erreur_;
      return false;
    }
    if (!theme_conforme_) {
      pourquoi = "another look was built earlier in this process (run each test alone, as ctest does)";
      return false;
    }
    return true;
  }
  bool autre_theme() {
    std::lock_guard l(m_);
    return !fini_ && !theme_conforme_;
  }

  // Without a window manager the first press on a window gives it the keyboard focus and is cut
  // short: click the window's bottom-right corner (tests leave it empty), then park the pointer.
  void prendre_le_focus() {
    const boite::Vec2 coin = reglages_.origine + reglages_.taille - boite::Vec2{4, 4};
    cliquer(static_cast<int>(coin.x), static_cast<int>(coin.y));
    garer_le_pointeur();
    tours_de_plus(2);
  }
  static void garer_le_pointeur() { xdotool({"mousemove", "1900", "1060"}); }

  // A drag with the primary button from one screen point to another in `pas` equal steps. The
  // toolkit reads the pointer's latest position at each frame, so a press followed by moves before
  // the next frame would be seen where the pointer has gone: the press, each step and the release
  // each wait for two frames (the second one starts after they reached the window).
  bool glisser(int x0, int y0, int x1, int y1, int pas) {
    auto aller = [](int x, int y) { return xdotool({"mousemove", std::to_string(x), std::to_string(y)}); };
    if (!aller(x0, y0) || !tours_de_plus(2) || !xdotool({"mousedown", "1"}) || !tours_de_plus(2)) return false;
    for (int i = 1; i <= pas; ++i)
      if (!aller(x0 + (x1 - x0) * i / pas, y0 + (y1 - y0) * i / pas) || !tours_de_plus(2)) return false;
    return xdotool({"mouseup", "1"}) && tours_de_plus(2);
  }

  // Runs f under the lock the frames hold.
  template <class F>
  auto sous_verrou(F f) {
    std::lock_guard l(m_);
    return f();
  }

  // Asks for frames until the condition, checked under the lock, holds.
  bool attendre(const std::function<bool()>& condition,
                std::chrono::milliseconds max = std::chrono::milliseconds(5000)) {
    const auto limite = std::chrono::steady_clock::now() + max;
    std::unique_lock l(m_);
    for (;;) {
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= limite) return false;
      l.unlock();
      repeindre();
      l.lock();
      cv_.wait_for(l, std::chrono::milliseconds(20));
    }
  }
  // Waits without asking for frames: only what the widgets scheduled themselves comes.
  bool attendre_sans_repeindre(const std::function<bool()>& condition, std::chrono::milliseconds max) {
    const auto limite = std::chrono::steady_clock::now() + max;
    std::unique_lock l(m_);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= limite) return false;
      cv_.wait_for(l, std::chrono::milliseconds(20));
    }
    return true;
  }
  bool tours_de_plus(std::uint64_t n) {
    const std::uint64_t but = sous_verrou([&] { return tours_ + n; });
    return attendre([&] { return tours_ >= but; });
  }
  std::uint64_t tours() { return sous_verrou([&] { return tours_; }); }

  void repeindre() {
    std::optional<boite::Contexte> ctx = sous_verrou([&] { return ctx_; });
    if (ctx) ctx->repeindre_tout();
  }

  // The widget record of the last complete frame.
  std::vector<boite::WidgetDecrit> widgets() { return sous_verrou([&] { return widgets_; }); }
  // A window rectangle on screen.
  RectEcran a_l_ecran(const boite::Rect& r) const {
    const boite::Vec2 o = reglages_.origine;
    return {r.min.x + o.x, r.min.y + o.y, r.max.x + o.x, r.max.y + o.y};
  }
  // The first described widget with that label (and that role), on screen.
  std::optional<RectEcran> widget(std::string_view libelle, std::optional<boite::Role> role = std::nullopt) {
    for (const boite::WidgetDecrit& w : widgets())
      if (w.libelle == libelle && (!role || w.role == *role)) return a_l_ecran(w.rect);
    return std::nullopt;
  }
  std::optional<boite::WidgetDecrit> decrit(std::string_view libelle) {
    for (const boite::WidgetDecrit& w : widgets())
      if (w.libelle == libelle) return w;
    return std::nullopt;
  }

  // Screenshots until the test holds (a frame may still be on its way to the screen).
  template <class F>
  std::optional<Capture> capture(F test, int essais = 40) {
    std::optional<Capture> c;
    for (int i = 0; i < essais; ++i) {
      c = capturer_ecran(dossier_);
      if (c && test(*c)) return c;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return c;
  }
  std::optional<Capture> capture() {
    return capture([](const Capture&) { return true; }, 1);
  }

  const ReglagesDuBanc& reglages() const { return reglages_; }
  kestrani::Palette palette() const {
    return kestrani::palette_du_theme(systeme_de(reglages_.systeme), reglages_.sombre, std::nullopt);
  }
  kestrani::Mesures mesures() const { return kestrani::mesures_de(systeme_de(reglages_.systeme)); }

 private:
  class Programme : public boite::Application {
   public:
    Programme(Banc& b, boite::Contexte& ctx) : b_(b) {
      kestrani::installer_polices_et_theme(ctx);
      std::lock_guard l(b_.m_);
      b_.theme_conforme_ = kestrani::systeme_du_theme() == systeme_de(b_.reglages_.systeme);
      b_.ctx_ = ctx;
    }
    void dessiner(boite::Ui& ui) override {
      std::lock_guard l(b_.m_);
      boite::Contexte& ctx = ui.contexte();
      if (b_.fermer_) {
        ctx.commande(boite::ID_RACINE, boite::commande::Fermer{});
        return;
      }
      ui.peintre().rect_plein(ui.rect_max(), 0, kestrani::palette_courante(ctx).fond);
      b_.scene_(ui);
    }
    // A frame counts once complete, with the widgets it described (during the frame, the
    // toolkit still lists those of the frame before).
    void fin_de_tour(boite::Contexte& ctx, boite::IdFenetre f) override {
      if (f != boite::ID_RACINE) return;
      std::lock_guard l(b_.m_);
      b_.widgets_ = ctx.widgets(boite::ID_RACINE);
      ++b_.tours_;
      b_.cv_.notify_all();
    }

   private:
    Banc& b_;
  };

  void boucler() {
    boite::OptionsApplication o;
    o.nom = "Kestrani";
    o.racine.titre = "Banc";
    o.racine.id_application = "kestrani-essai";
    o.racine.taille_interieure = reglages_.taille;
    o.racine.position = reglages_.origine;
    o.racine.redimensionnable = false;
    auto fin = boite::lancer(std::move(o), [this](boite::Contexte& ctx) -> std::unique_ptr<boite::Application> {
      return std::make_unique<Programme>(*this, ctx);
    });
    std::lock_guard l(m_);
    fini_ = true;
    if (!fin) erreur_ = fin.error();
    cv_.notify_all();
  }

  ReglagesDuBanc reglages_;
  Scene scene_;
  std::filesystem::path dossier_;
  std::recursive_mutex m_;  // conditions of attendre may read the record again
  std::condition_variable_any cv_;
  std::optional<boite::Contexte> ctx_;
  std::vector<boite::WidgetDecrit> widgets_;
  std::uint64_t tours_ = 0;
  bool fermer_ = false;
  bool fini_ = false;
  bool theme_conforme_ = false;
  std::string erreur_;
  std::thread fil_;
};

// A frame of the scene held until the test has sent its input, so that the input comes in the very
// next frame whatever the machine's pace: the scene calls tenir() in that frame, the test sends
// its input through pendant().
class ImageTenue {
 public:
  void tenir() {
    tenue_ = true;
    while (!lachee_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lachee_ = false;
    tenue_ = false;
  }
  // Waits for the held frame, sends, then lets the frame go on; false when no frame was held or
  // the input could not be sent.
  bool pendant(const std::function<bool()>& envoyer) {
    if (!attendre_que([&] { return tenue_.load(); }, std::chrono::milliseconds(5000))) return false;
    const bool envoye = envoyer();
    lachee_ = true;
    return attendre_que([&] { return !tenue_.load(); }) && envoye;
  }

 private:
  std::atomic<bool> tenue_{false}, lachee_{false};
};

// ---- Screenshots of the bench's window ----

using Rvb = std::array<int, 3>;
inline Rvb rvb(boite::Couleur c) { return {c.r, c.g, c.b}; }
// The largest difference of one channel.
inline int ecart(Rvb a, Rvb b) {
  int e = 0;
  for (int i = 0; i < 3; ++i) e = std::max(e, std::abs(a[i] - b[i]));
  return e;
}
// The screen pixel under a point of the window.
inline Rvb pixel(const Banc& banc, const Capture& c, boite::Vec2 v) {
  const RectEcran e = banc.a_l_ecran(boite::Rect(v, v));
  return c.pixel(static_cast<int>(std::floor(e.x0)), static_cast<int>(std::floor(e.y0)));
}
// Whether some pixel of the window's rectangle is within `tolerance` of the colour.
inline bool contient(const Banc& banc, const Capture& c, const boite::Rect& r, boite::Couleur couleur, int tolerance) {
  for (float y = std::floor(r.min.y); y < r.max.y; ++y)
    for (float x = std::floor(r.min.x); x < r.max.x; ++x)
      if (ecart(pixel(banc, c, {x + 0.5f, y + 0.5f}), rvb(couleur)) <= tolerance) return true;
  return false;
}

}  // namespace essai_gui

// Starts a bench named `nom` in the test body (after the variables its scene uses) with the scene
// given last; skips the test without a display or when this process already built another look.
#define DEMARRER_BANC(nom, reglages, ...)                                          \
  if (!::essai_gui::affichage_present()) GTEST_SKIP() << "no display";           \
  ::essai_gui::Banc nom(reglages, __VA_ARGS__);                                   \
  if (std::string pourquoi_; !nom.pret(pourquoi_)) {                              \
    if (nom.autre_theme()) GTEST_SKIP() << pourquoi_;                             \
    FAIL() << pourquoi_;                                                          \
  }                                                                               \
  nom.prendre_le_focus()
