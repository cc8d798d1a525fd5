// The toolkit layer under a real display: two windows of the test program, driven with
// xdotool, checked through the widget record and the pixels of screenshots.
#include <gtest/gtest.h>

#include <tuple>

#include "icone_application.hpp"
#include "outils_gui.hpp"
#include "theme.hpp"
#include "touches_unicode.hpp"
// Xlib's Bool would hide GoogleTest's.
#undef Bool

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;

constexpr int X0 = 40, Y0 = 60;          // the root window's inner top-left corner on screen
constexpr int XB = X0 + 420, YB = Y0;    // the second window's
constexpr int LARGEUR = 360, HAUTEUR = 280;

class Fenetres : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    dossier_ = std::filesystem::temp_directory_path() /
               ("boite-gui-" + std::to_string(getpid()) + "-" + std::to_string(++compteur_));
    std::filesystem::remove_all(dossier_);
    std::filesystem::create_directories(dossier_);
    releve_ = dossier_ / "releve.txt";
  }
  void TearDown() override {
    programme_.reset();
    if (HasFailure()) xdotool({"mouseup", "1"});  // a drag cut short by a failure
    if (!HasFailure() && !dossier_.empty()) std::filesystem::remove_all(dossier_);
  }

  void lancer(std::vector<std::pair<std::string, std::string>> env, std::vector<std::string> args = {}) {
    std::vector<std::string> argv{ESSAI_FENETRES, "--sortie", releve_.string(), "--x0", std::to_string(X0), "--y0",
                                  std::to_string(Y0)};
    argv.insert(argv.end(), args.begin(), args.end());
    env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "");
    programme_ = std::make_unique<Processus>(argv, env, dossier_ / "sortie.txt");
    ASSERT_GT(programme_->pid(), 0);
    ASSERT_TRUE(attendre_que([&] {
      Releve r = lire_releve(releve_);
      return r.entier("tours A") >= 2 && r.entier("tours B") >= 2 && r.entier("b_ouverte") == 1 &&
             chercher(r, "B", "Bouton B");
    })) << "the two windows did not draw";
  }

  Releve releve() const { return lire_releve(releve_); }

  // Clicks B's text field, then waits until B has the keyboard: without a window manager the
  // window takes the display's keyboard only once it reads the click, and keys sent before that
  // go elsewhere.
  void cliquer_le_champ(const RectEcran& champ) {
    ASSERT_TRUE(cliquer(champ.cx(), champ.cy()));
    ASSERT_TRUE(attendre_que([&] { return releve().entier("focus B") == 1; }, 5000ms));
  }

  // Runs the xdotool commands while the program is held up inside a frame (F8, with --gel), so
  // that all they do reaches it at once, as after a frame slowed down by a loaded machine.
  void en_un_seul_tour(const std::vector<std::vector<std::string>>& commandes) {
    const std::filesystem::path gel = dossier_ / "gel";
    std::ofstream(gel) << "1";
    const long gels = releve().entier("gels");
    ASSERT_TRUE(xdotool({"key", "F8"}));
    const bool tenu = attendre_que([&] { return releve().entier("gels") == gels + 1; }, 5000ms);
    if (tenu) {
      for (const std::vector<std::string>& c : commandes) EXPECT_TRUE(xdotool(c));
    }
    // A round trip to the server: what the commands did is on its way to the program.
    EXPECT_TRUE(xdotool({"getmouselocation"}));
    std::filesystem::remove(gel);
    ASSERT_TRUE(tenu) << "no frame held up";
    ASSERT_TRUE(attendre_que([&] { return releve().entier("degels") == gels + 1; }, 5000ms));
  }
  std::vector<std::string> avec_gel() const { return {"--gel", (dossier_ / "gel").string()}; }

  // The strip of B saw one drag, from its start to its end, 40 points to the right.
  void un_glisser_de_40_points() {
    ASSERT_TRUE(attendre_que([&] { return releve().entier("fins_glisse B") == 1; }, 5000ms))
        << "debuts " << releve().entier("debuts_glisse B");
    EXPECT_EQ(releve().entier("debuts_glisse B"), 1);
    EXPECT_EQ(releve().entier("glisse_x B"), 40);
  }

  // Stops the program, for another start in the same test.
  void arreter() {
    programme_.reset();
    std::filesystem::remove(releve_);
  }

  // The rectangle of a widget of window A or B, in screen coordinates.
  static std::optional<RectEcran> chercher(const Releve& r, const std::string& fenetre, const std::string& libelle) {
    for (const std::string& ligne : r.widgets) {
      const WidgetDuReleve w = lire_widget(ligne, true);
      if (w.fenetre != fenetre || w.libelle != libelle) continue;
      const RectEcran& e = w.rect;
      float dx = w.fenetre == "A" ? X0 : XB, dy = w.fenetre == "A" ? Y0 : YB;
      return RectEcran{e.x0 + dx, e.y0 + dy, e.x1 + dx, e.y1 + dy};
    }
    return std::nullopt;
  }

  // Screenshots until the test holds (a frame may still be on its way to the screen).
  template <class F>
  std::optional<Capture> capture_ou(F test) {
    std::optional<Capture> c;
    for (int essai = 0; essai < 20; ++essai) {
      c = capturer_ecran(dossier_);
      if (c && test(*c)) return c;
      std::this_thread::sleep_for(50ms);
    }
    return c;
  }

  static inline int compteur_ = 0;
  std::filesystem::path dossier_;
  std::filesystem::path releve_;
  std::unique_ptr<Processus> programme_;
};

std::array<int, 3> rvb(kestrani::Couleur c) { return {c.r, c.g, c.b}; }

// ---- Theme backgrounds of every flavour, light and dark ----

class FondDuTheme : public Fenetres, public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(FondDuTheme, ChaqueFenetreSePeintDuFondDeLaPalette) {
  auto [systeme, sombre] = GetParam();
  lancer({{"KESTRANI_SYSTEME", systeme}, {"KESTRANI_THEME", sombre ? "sombre" : "clair"}});
  EXPECT_EQ(releve().entier("sombre"), sombre ? 1 : 0);
  kestrani::Systeme s = std::string(systeme) == "macos" ? kestrani::Systeme::MacOs
                        : std::string(systeme) == "linux" ? kestrani::Systeme::Linux
                                                          : kestrani::Systeme::Windows;
  auto attendu = rvb(kestrani::palette_du_theme(s, sombre, std::nullopt).fond);
  // Empty corners of both windows.
  auto c = capture_ou([&](const Capture& c) {
    return c.pixel(X0 + LARGEUR - 10, Y0 + HAUTEUR - 10) == attendu && c.pixel(XB + LARGEUR - 10, YB + HAUTEUR - 10) == attendu;
  });
  ASSERT_TRUE(c);
  EXPECT_EQ(c->pixel(X0 + LARGEUR - 10, Y0 + HAUTEUR - 10), attendu);
  EXPECT_EQ(c->pixel(X0 + 5, Y0 + HAUTEUR - 5), attendu);
  EXPECT_EQ(c->pixel(XB + LARGEUR - 10, YB + HAUTEUR - 10), attendu);
  EXPECT_EQ(c->pixel(XB + LARGEUR - 10, YB + 5), attendu);
}

INSTANTIATE_TEST_SUITE_P(Saveurs, FondDuTheme,
                         ::testing::Combine(::testing::Values("macos", "windows", "linux"), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_sombre" : "_clair");
                         });

// ---- Desktop fonts that are no fonts ----

// On the Windows flavour the desktop's Segoe UI pair goes in front of Inter; files under those
// names that the renderer cannot read are left out, and the windows draw in Inter.
TEST_F(Fenetres, DesPolicesDuSystemeIllisiblesSontLaissees) {
  std::filesystem::create_directories(dossier_ / "Fonts");
  for (const char* nom : {"segoeui.ttf", "seguisb.ttf"}) {
    std::ofstream f(dossier_ / "Fonts" / nom, std::ios::binary);
    for (int i = 0; i < 4096; ++i) f.put(static_cast<char>(i * 131 + 7));
  }
  lancer({{"KESTRANI_SYSTEME", "windows"}, {"KESTRANI_THEME", "clair"}, {"SystemRoot", dossier_.string()}});
  EXPECT_FALSE(programme_->attendre_fin(200ms));
  EXPECT_TRUE(chercher(releve(), "A", "Bouton A"));
}

// ---- The application icon at 64 pixels ----

TEST_F(Fenetres, IconeA64PixelsTelleQueDessinee) {
  lancer({{"KESTRANI_SYSTEME", "linux"}, {"KESTRANI_THEME", "clair"}});
  auto icone = chercher(releve(), "A", "icone");
  ASSERT_TRUE(icone);
  int ix = static_cast<int>(icone->x0), iy = static_cast<int>(icone->y0);
  auto c = capture_ou([&](const Capture& c) { return c.pixel(ix + 32, iy + 32) == std::array<int, 3>{255, 204, 46}; });
  ASSERT_TRUE(c);
  // The values the drawing gives at 64 pixels.
  EXPECT_EQ(c->pixel(ix + 32, iy + 2), (std::array<int, 3>{75, 156, 255}));
  EXPECT_EQ(c->pixel(ix + 5, iy + 32), (std::array<int, 3>{42, 120, 234}));
  EXPECT_EQ(c->pixel(ix + 32, iy + 32), (std::array<int, 3>{255, 204, 46}));
  // Transparent corners show the window's background.
  auto fond = rvb(kestrani::palette_du_theme(kestrani::Systeme::Linux, false, std::nullopt).fond);
  EXPECT_EQ(c->pixel(ix, iy), fond);
  EXPECT_EQ(c->pixel(ix + 63, iy + 63), fond);
  // Every opaque pixel is on screen exactly as drawn.
  coeur::ImageRvba attendue = kestrani::dessiner_icone_application(64);
  int differents = 0, opaques = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const std::uint8_t* p = &attendue.pixels[(static_cast<std::size_t>(y) * 64 + x) * 4];
      if (p[3] != 255) continue;
      ++opaques;
      if (c->pixel(ix + x, iy + y) != std::array<int, 3>{p[0], p[1], p[2]}) ++differents;
    }
  EXPECT_GT(opaques, 3000);
  EXPECT_EQ(differents, 0);
}

// ---- Input goes to the window it happened in ----

TEST_F(Fenetres, UnClicAtteintLaFenetreOuIlALieu) {
  lancer({{"KESTRANI_SYSTEME", "windows"}, {"KESTRANI_THEME", "clair"}});
  Releve r = releve();
  auto a = chercher(r, "A", "Bouton A");
  auto b = chercher(r, "B", "Bouton B");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(cliquer(b->cx(), b->cy()));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("clics B") == 1; }, 5000ms));
  EXPECT_EQ(releve().entier("clics A"), 0);
  ASSERT_TRUE(cliquer(a->cx(), a->cy()));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("clics A") == 1; }, 5000ms));
  EXPECT_EQ(releve().entier("clics B"), 1);
  ASSERT_TRUE(cliquer(a->cx(), a->cy()));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("clics A") == 2; }, 5000ms));
  EXPECT_EQ(releve().entier("clics B"), 1);
}

// A press on a window without the keyboard focus gives it the focus and is held like any
// other: a drag can start there, whether the focus lay with the desktop or with the other window.
TEST_F(Fenetres, UnGlisserCommenceSurUneFenetreSansFocus) {
  for (bool focus_sur_a : {false, true}) {
    SCOPED_TRACE(focus_sur_a ? "focus on the other window" : "focus on the desktop");
    lancer({{"KESTRANI_SYSTEME", "windows"}, {"KESTRANI_THEME", "clair"}});
    Releve r = releve();
    auto a = chercher(r, "A", "Bouton A");
    auto zone = chercher(r, "B", "Glisser B");
    ASSERT_TRUE(a && zone);
    if (focus_sur_a) {
      ASSERT_TRUE(cliquer(a->cx(), a->cy()));
      ASSERT_TRUE(attendre_que([&] { return releve().entier("clics A") == 1; }, 5000ms));
    }
    int x = static_cast<int>(zone->x0) + 20, y = zone->cy();
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "mousedown", "1", "sleep",
                         "0.2", "mousemove", std::to_string(x + 10), std::to_string(y), "sleep", "0.1", "mousemove",
                         std::to_string(x + 40), std::to_string(y), "sleep", "0.1", "mouseup", "1"}));
    un_glisser_de_40_points();
    arreter();
  }
}

// A drag starts where the button went down and goes the whole way, whatever the frames the
// pointer's moves fall in: a press and a move in one slow frame, moves under the drag threshold in
// a frame of their own.
TEST_F(Fenetres, UnGlisserPartDOuLeBoutonEstDescendu) {
  struct Cas {
    const char* nom;
    std::vector<std::vector<std::string>> tours;  // each xdotool command reaches one frame
  };
  const auto a = [](int dx) { return std::to_string(dx); };
  for (const Cas& c : {Cas{"press and move in one frame", {{"mousedown", "1", "mousemove", "+40", "+0", "mouseup", "1"}}},
                       Cas{"a small move first", {{"mousedown", "1", "mousemove", "+3", "+0"},
                                                   {"mousemove", "+40", "+0", "mouseup", "1"}}}}) {
    SCOPED_TRACE(c.nom);
    lancer({{"KESTRANI_SYSTEME", "windows"}, {"KESTRANI_THEME", "clair"}}, avec_gel());
    auto zone = chercher(releve(), "B", "Glisser B");
    ASSERT_TRUE(zone);
    const int x = static_cast<int>(zone->x0) + 20, y = zone->cy();
    ASSERT_TRUE(xdotool({"mousemove", a(x), a(y)}));
    for (std::vector<std::string> tour : c.tours) {
      // Moves are written relative to the press.
      for (std::size_t i = 0; i + 2 < tour.size(); ++i)
        if (tour[i] == "mousemove") {
          tour[i + 1] = a(x + std::stoi(tour[i + 1]));
          tour[i + 2] = a(y + std::stoi(tour[i + 2]));
        }
      en_un_seul_tour({tour});
    }
    un_glisser_de_40_points();
    arreter();
  }
}

// Without a window manager to move the window, a drag that asked for the move goes on as any
// other: it still ends when the button is released outside the window.
TEST_F(Fenetres, SansGestionnaireDeFenetresLeGlisserDuDeplacementSeTermine) {
  lancer({{"KESTRANI_SYSTEME", "windows"}, {"KESTRANI_THEME", "clair"}});
  auto zone = chercher(releve(), "B", "Deplacer B");
  ASSERT_TRUE(zone);
  int x = zone->cx(), y = zone->cy();
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "mousedown", "1", "sleep",
                       "0.1", "mousemove", std::to_string(x + 20), std::to_string(y), "sleep", "0.2", "mousemove",
                       std::to_string(XB + LARGEUR + 150), std::to_string(y), "sleep", "0.1", "mouseup", "1"}));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("fins_deplacement B") == 1; }, 5000ms));
}

TEST_F(Fenetres, LeRaccourciLePlusLongPasseDAbordEtVaALaFenetreActive) {
  lancer({{"KESTRANI_SYSTEME", "windows"}, {"KESTRANI_THEME", "clair"}});
  auto b = chercher(releve(), "B", "Bouton B");
  ASSERT_TRUE(b);
  // A click gives the second window the keyboard focus (no window manager does it here).
  ASSERT_TRUE(cliquer(b->cx(), b->cy()));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("clics B") == 1; }, 5000ms));
  ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+shift+z"}));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("retablir B") == 1; }, 5000ms));
  EXPECT_EQ(releve().entier("annuler B"), 0);
  ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+z"}));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("annuler B") == 1; }, 5000ms));
  EXPECT_EQ(releve().entier("retablir B"), 1);
  EXPECT_EQ(releve().entier("retablir A"), 0);
  EXPECT_EQ(releve().entier("annuler A"), 0);
}

// ---- Closing one window leaves the other whole ----

TEST_F(Fenetres, FermerUneFenetreNeNoircitPasLAutre) {
  lancer({{"KESTRANI_SYSTEME", "linux"}, {"KESTRANI_THEME", "sombre"}});
  Releve r = releve();
  auto fermer = chercher(r, "B", "Fermer B");
  auto a = chercher(r, "A", "Bouton A");
  auto icone = chercher(r, "A", "icone");
  ASSERT_TRUE(fermer && a && icone);
  ASSERT_TRUE(cliquer(fermer->cx(), fermer->cy()));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("b_ouverte") == 0; }, 5000ms));
  // A frame of the remaining window after the close.
  ASSERT_TRUE(cliquer(a->cx(), a->cy()));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("clics A") == 1; }, 5000ms));
  auto fond = rvb(kestrani::palette_du_theme(kestrani::Systeme::Linux, true, std::nullopt).fond);
  int ix = static_cast<int>(icone->x0), iy = static_cast<int>(icone->y0);
  auto c = capture_ou([&](const Capture& c) { return c.pixel(ix + 32, iy + 32) == std::array<int, 3>{255, 204, 46}; });
  ASSERT_TRUE(c);
  EXPECT_EQ(c->pixel(ix + 32, iy + 32), (std::array<int, 3>{255, 204, 46}));
  EXPECT_EQ(c->pixel(X0 + LARGEUR - 10, Y0 + HAUTEUR - 10), fond);
  // The text still draws: the label's area holds pixels brighter than the background.
  auto titre = chercher(releve(), "A", "Fenêtre A");
  ASSERT_TRUE(titre);
  int clairs = 0;
  for (int y = static_cast<int>(titre->y0); y < static_cast<int>(titre->y1); ++y)
    for (int x = static_cast<int>(titre->x0); x < static_cast<int>(titre->x1); ++x)
      if (c->pixel(x, y)[0] > 200) ++clairs;
  EXPECT_GT(clairs, 20);
}

// ---- Tooltips, text entry, hidden frames, a full-monitor overlay ----

TEST_F(Fenetres, LInfobulleVientApresLeDelaiDansSaFenetre) {
  lancer({{"KESTRANI_SYSTEME", "windows"}});
  auto b = chercher(releve(), "B", "Bouton B");
  ASSERT_TRUE(b);
  EXPECT_FALSE(chercher(releve(), "B", "Infobulle Bouton B"));
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(b->cx()), std::to_string(b->cy())}));
  // Nothing moves after the pointer stops: the tooltip's own delayed repaint shows it.
  ASSERT_TRUE(attendre_que([&] { return chercher(releve(), "B", "Infobulle Bouton B").has_value(); }, 3000ms));
  EXPECT_FALSE(chercher(releve(), "A", "Infobulle Bouton A"));
  auto bulle = chercher(releve(), "B", "Infobulle Bouton B");
  EXPECT_GT(bulle->y0, b->y0);  // below the pointer
}

TEST_F(Fenetres, LaSaisieVaAuChampQuiALeFocus) {
  lancer({{"KESTRANI_SYSTEME", "windows"}});
  auto champ = chercher(releve(), "B", "Écrire ici");
  ASSERT_TRUE(champ);
  ASSERT_NO_FATAL_FAILURE(cliquer_le_champ(*champ));
  ASSERT_TRUE(xdotool({"type", "--delay", "20", "Kes"}));
  ASSERT_TRUE(attendre_que([&] { return releve().valeurs["texte B"] == "Kes"; }, 5000ms)) << releve().valeurs["texte B"];
  ASSERT_TRUE(xdotool({"key", "BackSpace"}));
  ASSERT_TRUE(attendre_que([&] { return releve().valeurs["texte B"] == "Ke"; }, 5000ms)) << releve().valeurs["texte B"];
  EXPECT_TRUE(chercher(releve(), "B", "Ke"));
}

// Characters past U+FFFF reach the field as they were typed; one the interface's typeface has is
// drawn, not the stand-in of a character it lacks.
TEST_F(Fenetres, LesCaracteresAuDelaDeFFFFSontTapesTelsQuels) {
  TouchesUnicode touches({0x1F600, 0x1F130});
  ASSERT_TRUE(touches.pretes());
  lancer({{"KESTRANI_SYSTEME", "windows"}});
  auto champ = chercher(releve(), "B", "Écrire ici");
  ASSERT_TRUE(champ);
  ASSERT_NO_FATAL_FAILURE(cliquer_le_champ(*champ));
  // The pixels of the field's first characters once the record shows the text.
  auto taper = [&](const std::vector<std::string>& cles, const std::string& texte) -> std::vector<std::array<int, 3>> {
    EXPECT_TRUE(presser_touches({"ctrl+a", "BackSpace"}));
    EXPECT_TRUE(presser_touches(cles));
    EXPECT_TRUE(attendre_que([&] { return releve().valeurs["texte B"] == texte; }, 5000ms))
        << "typed " << texte << ", the field holds " << releve().valeurs["texte B"];
    std::this_thread::sleep_for(200ms);
    std::vector<std::array<int, 3>> pixels;
    std::optional<Capture> c = capturer_ecran(dossier_);
    if (!c) return pixels;
    for (int y = static_cast<int>(champ->y0); y < static_cast<int>(champ->y1); ++y)
      for (int x = static_cast<int>(champ->x0); x < static_cast<int>(champ->x0) + 24; ++x) pixels.push_back(c->pixel(x, y));
    return pixels;
  };
  const auto sans_glyphe = taper({"U1F600"}, "\U0001F600");  // a face: none in the typeface
  const auto avec_glyphe = taper({"U1F130"}, "\U0001F130");  // squared A: the typeface draws it
  ASSERT_FALSE(sans_glyphe.empty());
  EXPECT_NE(sans_glyphe, avec_glyphe) << "the squared A is drawn as the stand-in of a missing character";
  taper({"a", "U1F130", "U1F600", "b"}, "a\U0001F130\U0001F600b");
}

// Typing that reaches a slow frame together with what came before it lands as it was typed: the
// letters after the click that gives the field the focus, Backspace after them, a letter after
// Ctrl+A whose Ctrl is already up, a key pressed again while the last frame showed it held.
TEST_F(Fenetres, LaSaisieDUnTourLentGardeSonOrdre) {
  struct Cas {
    const char* nom;
    std::string avant;  // typed first, frame by frame
    std::vector<std::vector<std::string>> en_un_tour;  // xdotool commands
    std::string attendu;
  };
  const Cas cas[] = {
      {"click then typing", "", {{"click", "1"}, {"type", "Kes"}, {"key", "BackSpace"}, {"type", "x"}}, "Kex"},
      {"select all then a letter", "Kes", {{"key", "ctrl+a"}, {"type", "x"}}, "x"},
      {"one key pressed again and again", "Kesxy", {{"key", "BackSpace", "BackSpace", "BackSpace"}}, "Ke"},
      {"the same with Shift", "Kes", {{"key", "shift+Left", "shift+Left"}, {"type", "x"}}, "Kx"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    lancer({{"KESTRANI_SYSTEME", "windows"}}, avec_gel());
    auto champ = chercher(releve(), "B", "Écrire ici");
    ASSERT_TRUE(champ);
    // The keyboard goes to the window first (a click on its empty corner): here the window takes
    // it only once its frame sees the press.
    ASSERT_TRUE(cliquer(XB + LARGEUR - 10, YB + HAUTEUR - 10));
    ASSERT_TRUE(attendre_que([&] { return releve().entier("focus B") == 1; }, 5000ms));
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(champ->cx()), std::to_string(champ->cy())}));
    if (!c.avant.empty()) {
      ASSERT_TRUE(xdotool({"click", "1"}));
      ASSERT_TRUE(xdotool({"type", "--delay", "20", c.avant}));
      ASSERT_TRUE(attendre_que([&] { return releve().valeurs["texte B"] == c.avant; }, 5000ms));
    }
    en_un_seul_tour(c.en_un_tour);
    EXPECT_TRUE(attendre_que([&] { return releve().valeurs["texte B"] == c.attendu; }, 5000ms)) << releve().valeurs["texte B"];
    arreter();
  }
}

// The window takes Ctrl+Z before its text field is drawn: the field neither sees the press nor,
// while the keys stay down, its repeats, so its own undo never runs.
TEST_F(Fenetres, UnRaccourciPrisEstCacheAuChampJusquAuRelachement) {
  lancer({{"KESTRANI_SYSTEME", "windows"}});
  auto champ = chercher(releve(), "B", "Écrire ici");
  ASSERT_TRUE(champ);
  ASSERT_NO_FATAL_FAILURE(cliquer_le_champ(*champ));
  ASSERT_TRUE(xdotool({"type", "--delay", "20", "Kes"}));
  ASSERT_TRUE(attendre_que([&] { return releve().valeurs["texte B"] == "Kes"; }, 5000ms));
  // Held for longer than the field's repeat delay, with frames coming from the pointer.
  std::vector<std::string> args{"keydown", "ctrl+z"};
  for (int i = 0; i < 12; ++i) {
    for (const std::string& a : {std::string("mousemove"), std::to_string(champ->cx() + (i % 2 ? 3 : -3)),
                                 std::to_string(champ->cy()), std::string("sleep"), std::string("0.05")})
      args.push_back(a);
  }
  // Z goes up before Ctrl: the server repeats a held key, and a Z repeated after Ctrl's release
  // is a plain "z" the field rightly takes.
  args.insert(args.end(), {"keyup", "z", "keyup", "ctrl"});
  ASSERT_TRUE(xdotool(args));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("annuler B") >= 1; }, 5000ms));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(releve().valeurs["texte B"], "Kes");
  EXPECT_EQ(releve().entier("annuler A"), 0);
}

TEST_F(Fenetres, UneFenetreMasqueeContinueSesTours) {
  lancer({{"KESTRANI_SYSTEME", "windows"}});
  auto a = chercher(releve(), "A", "Bouton A");
  ASSERT_TRUE(a);
  ASSERT_TRUE(cliquer(a->cx(), a->cy()));  // the keyboard focus
  ASSERT_TRUE(attendre_que([&] { return releve().entier("clics A") == 1; }, 5000ms));
  ASSERT_TRUE(xdotool({"key", "h"}));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("remontree") == 1; }, 5000ms));
  EXPECT_GE(releve().entier("masque_tours"), 1);
  auto fond = rvb(kestrani::palette_du_theme(kestrani::Systeme::Windows, false, std::nullopt).fond);
  auto c = capture_ou([&](const Capture& c) { return c.pixel(X0 + LARGEUR - 10, Y0 + HAUTEUR - 10) == fond; });
  ASSERT_TRUE(c);
  EXPECT_EQ(c->pixel(X0 + LARGEUR - 10, Y0 + HAUTEUR - 10), fond);
}

TEST_F(Fenetres, UneFenetreSurToutLeMoniteurPrendLeClavier) {
  lancer({{"KESTRANI_SYSTEME", "linux"}, {"KESTRANI_THEME", "clair"}}, {"--plein-ecran"});
  ASSERT_TRUE(attendre_que([&] { return releve().entier("plein_ecran") == 1 && releve().entier("plein_ecran_tours") >= 2; }));
  auto accent = rvb(kestrani::palette_du_theme(kestrani::Systeme::Linux, false, std::nullopt).accent);
  auto c = capture_ou([&](const Capture& c) { return c.pixel(c.largeur - 1, c.hauteur - 1) == accent; });
  ASSERT_TRUE(c);
  // It covers the whole screen, above the two windows.
  EXPECT_EQ(c->pixel(0, 0), accent);
  EXPECT_EQ(c->pixel(c->largeur - 1, c->hauteur - 1), accent);
  EXPECT_EQ(c->pixel(X0 + 10, Y0 + 10), accent);
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("plein_ecran") == 0; }, 5000ms));
  auto fond = rvb(kestrani::palette_du_theme(kestrani::Systeme::Linux, false, std::nullopt).fond);
  auto apres = capture_ou([&](const Capture& c) { return c.pixel(X0 + LARGEUR - 10, Y0 + HAUTEUR - 10) == fond; });
  ASSERT_TRUE(apres);
  EXPECT_EQ(apres->pixel(X0 + LARGEUR - 10, Y0 + HAUTEUR - 10), fond);
}

// ---- Repaints: from another thread, after a delay, and none when idle ----

// Nothing else happens to the windows meanwhile (the pointer is away from them): the frame after
// the other thread's request can only come from that request, the next one from what it brought,
// and the one after the deadline from the delayed repaint the first one asked for, once or again
// in every frame. No other frame comes before the deadline: a window waiting for it draws
// nothing. The bounds on the times only say that neither waited for something else; how soon
// they come is the scheduler's business on a loaded machine.
TEST_F(Fenetres, ReveilDUnAutreFilEtRepeinteALEcheance) {
  for (const char* demande : {"une-fois", "chaque-tour"}) {
    SCOPED_TRACE(demande);
    ASSERT_TRUE(xdotool({"mousemove", "1500", "1000"}));
    lancer({{"KESTRANI_SYSTEME", "windows"}}, {"--reveil", demande});
    ASSERT_TRUE(attendre_que([&] { return releve().reel("retard_ms").has_value(); }, 10000ms))
        << "the delayed repaint never came";
    Releve r = releve();
    ASSERT_TRUE(r.reel("reveil_ms"));
    EXPECT_GE(*r.reel("reveil_ms"), 0.0);
    EXPECT_LT(*r.reel("reveil_ms"), 3000.0);
    EXPECT_GE(*r.reel("retard_ms"), 0.0);
    EXPECT_LT(*r.reel("retard_ms"), 3000.0);
    EXPECT_LE(r.entier("avant_l_echeance"), 1) << "frames drawn while the window waited for its deadline";
    // The worker's texture, uploaded on the UI thread, is on screen.
    auto t = chercher(r, "A", "texture");
    ASSERT_TRUE(t);
    auto c = capture_ou([&](const Capture& c) { return c.pixel(t->cx(), t->cy()) == std::array<int, 3>{0, 200, 0}; });
    ASSERT_TRUE(c);
    EXPECT_EQ(c->pixel(t->cx(), t->cy()), (std::array<int, 3>{0, 200, 0}));
    arreter();
  }
}

// What a click changes is drawn in the frame after it without any other input, even where the
// window drew it before the click came (the count left of the button): for a press and a release
// that reach the window together, and for a hand's click.
TEST_F(Fenetres, CeQuUnClicChangeSeVoitSansAutreEntree) {
  lancer({{"KESTRANI_SYSTEME", "windows"}});
  const auto bouton = chercher(releve(), "A", "Appliquer A");
  ASSERT_TRUE(bouton);
  ASSERT_TRUE(chercher(releve(), "A", "appliques : 0"));
  // The keyboard comes first (a click on the window's empty corner): no frame of the focus's
  // own follows the clicks.
  ASSERT_TRUE(cliquer(X0 + LARGEUR - 10, Y0 + HAUTEUR - 10));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("focus A") == 1; }, 5000ms));
  const std::vector<std::string> clics[] = {{"click", "1"}, {"mousedown", "1", "sleep", "0.08", "mouseup", "1"}};
  for (std::size_t i = 0; i < std::size(clics); ++i) {
    std::vector<std::string> args{"mousemove", std::to_string(bouton->cx()), std::to_string(bouton->cy())};
    args.insert(args.end(), clics[i].begin(), clics[i].end());
    ASSERT_TRUE(xdotool(args));
    const std::string compte = "appliques : " + std::to_string(i + 1);
    EXPECT_TRUE(attendre_que([&] { return chercher(releve(), "A", compte).has_value(); }, 3000ms)) << compte;
  }
}

// A texture drawn and then let go in a frame stays until that frame is on screen, even when
// another texture is made later in the same frame.
TEST_F(Fenetres, UneTextureLacheeEnCoursDeTourResteJusquAuRendu) {
  lancer({{"KESTRANI_SYSTEME", "windows"}, {"KESTRANI_THEME", "clair"}}, {"--remplacer"});
  auto t = chercher(releve(), "A", "texture remplacee");
  ASSERT_TRUE(t);
  // Frames come from clicks on the window's empty corner.
  for (int i = 0; i < 3; ++i) {
    long tours = releve().entier("tours A");
    ASSERT_TRUE(cliquer(X0 + LARGEUR - 10, Y0 + HAUTEUR - 10));
    ASSERT_TRUE(attendre_que([&] { return releve().entier("tours A") > tours + 1; }, 5000ms));
  }
  std::this_thread::sleep_for(100ms);
  auto c = capture_ou([&](const Capture& c) { return c.pixel(t->cx(), t->cy()) == std::array<int, 3>{200, 0, 0}; });
  ASSERT_TRUE(c);
  EXPECT_EQ(c->pixel(t->cx(), t->cy()), (std::array<int, 3>{200, 0, 0}));
}

TEST_F(Fenetres, LaModaleAvaleLesClicsDuDessousEtSignaleSonVoile) {
  lancer({{"KESTRANI_SYSTEME", "windows"}, {"KESTRANI_THEME", "clair"}}, {"--modale"});
  Releve r = releve();
  ASSERT_EQ(r.entier("modale"), 1);
  auto a = chercher(r, "A", "Bouton A");
  auto ok = chercher(r, "A", "OK");
  ASSERT_TRUE(a && ok);
  // The backdrop dims the window: black of alpha 40 over the background.
  auto fond = rvb(kestrani::palette_du_theme(kestrani::Systeme::Windows, false, std::nullopt).fond);
  int voile = static_cast<int>(fond[0] * (1 - 40 / 255.0) + 0.5);
  auto c = capture_ou([&](const Capture& c) { return c.pixel(X0 + LARGEUR - 10, Y0 + HAUTEUR - 10)[0] == voile; });
  ASSERT_TRUE(c);
  EXPECT_EQ(c->pixel(X0 + LARGEUR - 10, Y0 + HAUTEUR - 10), (std::array<int, 3>{voile, voile, voile}));
  // A click on the button below reaches the backdrop, not the button.
  ASSERT_TRUE(cliquer(a->x0 + 4, a->cy()));
  ASSERT_TRUE(attendre_que([&] { return releve().entier("voile_clique") == 1; }, 5000ms));
  EXPECT_EQ(releve().entier("clics A"), 0);
  EXPECT_EQ(releve().entier("modale"), 0);
  EXPECT_EQ(releve().entier("reponse_ok"), 0);
}

TEST_F(Fenetres, AuReposLeProgrammeDortDansLAttente) {
  // The pointer away from the windows: nothing happens to them once they have drawn.
  ASSERT_TRUE(xdotool({"mousemove", "1500", "1000"}));
  lancer({{"KESTRANI_SYSTEME", "windows"}});
  // Let the first frames settle (no frame for half a second), then count CPU time over one
  // second of nothing.
  long tours = releve().entier("tours A");
  ASSERT_TRUE(attendre_que([&] {
    std::this_thread::sleep_for(500ms);
    const long precedent = std::exchange(tours, releve().entier("tours A"));
    return precedent == tours;
  })) << "the windows never stopped drawing";
  long avant = ticks_cpu(programme_->pid());
  std::this_thread::sleep_for(1000ms);
  long apres = ticks_cpu(programme_->pid());
  ASSERT_GE(avant, 0);
  EXPECT_LE(apres - avant, 2);
  EXPECT_EQ(releve().entier("tours A"), tours);
}

// ---- The widget record ----

TEST_F(Fenetres, LeReleveDesWidgetsDecritChaqueFenetre) {
  lancer({{"KESTRANI_SYSTEME", "windows"}});
  Releve r = releve();
  auto a = chercher(r, "A", "Bouton A");
  auto b = chercher(r, "B", "Bouton B");
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(chercher(r, "A", "Bouton B"));
  EXPECT_FALSE(chercher(r, "B", "Bouton A"));
  // Buttons are as tall as the Windows interaction height and lie inside their windows.
  EXPECT_FLOAT_EQ(a->y1 - a->y0, 32.0f);
  EXPECT_GE(a->x0, X0);
  EXPECT_LE(a->x1, X0 + LARGEUR);
  EXPECT_GE(b->x0, XB);
  EXPECT_LE(b->x1, XB + LARGEUR);
  int boutons = 0;
  for (const std::string& w : r.widgets)
    if (w.rfind("B 0 1 - ", 0) == 0) ++boutons;
  EXPECT_EQ(boutons, 2);  // "Bouton B" and "Fermer B": role button, enabled, no selection state
}

}  // namespace
