// The editor window of the real program under the private display: a tool chosen from the
// keyboard, a rectangle drawn on the canvas with the pointer, undo from the keyboard with its
// "Nothing to undo" notice, and the status line's texts in both languages.
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "image.hpp"
#include "kestrani_essai.hpp"

using namespace essai_gui;

namespace {

// A plain 240 × 160 capture in a folder of its own, removed with it.
struct CaptureDEssai {
  std::filesystem::path dossier;
  std::filesystem::path chemin;
  CaptureDEssai() {
    static int compteur = 0;
    dossier = std::filesystem::temp_directory_path() /
              ("kestrani-capture-" + std::to_string(getpid()) + "-" + std::to_string(compteur++));
    std::filesystem::create_directories(dossier);
    std::vector<std::uint8_t> rvba(240 * 160 * 4);
    for (std::size_t i = 0; i < rvba.size(); i += 4) {
      rvba[i] = 40;
      rvba[i + 1] = 120;
      rvba[i + 2] = 200;
      rvba[i + 3] = 255;
    }
    const std::vector<std::uint8_t> png = coeur::encoder_png(*coeur::nouvelle_image(240, 160, std::move(rvba))).value();
    chemin = dossier / "essai.png";
    std::ofstream(chemin, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                  static_cast<std::streamsize>(png.size()));
  }
  ~CaptureDEssai() {
    std::error_code e;
    std::filesystem::remove_all(dossier, e);
  }
};

bool touche(const std::string& t) { return xdotool({"key", "--clearmodifiers", t}); }

// A widget of the editor is shown (with that label), within the time limit.
bool montre(const ProgrammeKestrani& k, const std::string& libelle) {
  return k.attendre([&](const Releve&) { return k.widget("editeur", libelle).has_value(); });
}

bool choisi(const ProgrammeKestrani& k, const std::string& libelle) {
  return k.attendre([&](const Releve&) {
    std::optional<WidgetDuReleve> w = k.widget("editeur", libelle);
    return w && w->choisi == "1";
  });
}

TEST(Editeur, DrawingWithTheKeyboardsToolThenUndoing) {
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "no annotations"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));
  ASSERT_TRUE(montre(k, "essai.png"));
  ASSERT_TRUE(montre(k, "100%")) << "a small capture is shown at its size";

  // "r" picks the Rectangle; Arrow was the tool.
  ASSERT_TRUE(choisi(k, "Arrow"));
  ASSERT_TRUE(touche("r"));
  ASSERT_TRUE(choisi(k, "Rectangle"));

  // A drag across the picture draws one rectangle.
  std::optional<WidgetDuReleve> toile;
  ASSERT_TRUE(k.attendre([&](const Releve&) { return (toile = k.widget("editeur", "toile")).has_value(); }));
  const Releve r = k.releve();
  const int x = static_cast<int>(r.entier("x editeur", 0) + toile->rect.x0);
  const int y = static_cast<int>(r.entier("y editeur", 0) + toile->rect.y0);
  // Frames pass between the press, each step and the release, as a hand would give them.
  const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(80)); };
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(x + 40), std::to_string(y + 30)}));
  pause();
  ASSERT_TRUE(xdotool({"mousedown", "1"}));
  for (int i = 1; i <= 8; ++i) {
    pause();
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x + 40 + 15 * i), std::to_string(y + 30 + 10 * i)}));
  }
  pause();
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(montre(k, "1 annotation"));
  ASSERT_TRUE(montre(k, "Not saved"));

  // Undo, then once more with nothing left to undo.
  ASSERT_TRUE(touche("ctrl+z"));
  ASSERT_TRUE(montre(k, "no annotations"));
  ASSERT_TRUE(touche("ctrl+z"));
  EXPECT_TRUE(montre(k, "Nothing to undo"));
}

TEST(Editeur, StatusLineInFrench) {
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("fr").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  EXPECT_TRUE(montre(k, "aucune annotation"));
  EXPECT_TRUE(montre(k, "100\u202f%"));
  EXPECT_TRUE(montre(k, "240 × 160 px"));
}

}  // namespace
