// The Print Screen key on the test display: the grab covers every Caps Lock / Num Lock state and
// is given back with the state; a grab held by another client is the registration failure, and
// Try Again succeeds once it is released; a real press reaches the queue; the grab follows the
// key when the keyboard map moves it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/raccourci.hpp"
#include "client_xcb.hpp"
#include "langue.hpp"
#include "outils_gui.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
using namespace std::chrono_literals;

namespace {

constexpr xcb_keysym_t PRINT = 0xff61;

class RaccourciX11 : public testing::Test {
 protected:
  void SetUp() override {
    if (!essai_gui::affichage_present()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(autre_.ouvert());
    const auto codes = autre_.codes(PRINT);
    ASSERT_FALSE(codes.empty()) << "the test display's keyboard has no Print key";
    code_ = codes.front();
    const std::uint16_t verr = autre_.masque_verr_num();
    ASSERT_NE(verr, 0) << "the test display's keyboard has no Num Lock modifier";
    variantes_ = {0, XCB_MOD_MASK_LOCK, verr, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | verr)};
  }

  EtatRaccourci demarrer() {
    return demarrer_raccourci_avec([this] { reveils_.fetch_add(1); });
  }

  // Presses and releases Print as a user would; true once both events were handed over.
  bool appuyer(EtatRaccourci& etat, std::chrono::milliseconds max = 10000ms) {
    const int avant = reveils_.load();
    if (!essai_gui::xdotool({"key", "Print"})) return false;
    return essai_gui::attendre_que([&] { return reveils_.load() >= avant + 2; }, max) && raccourci_presse(etat);
  }

  essai_gui::ClientXcb autre_;
  xcb_keycode_t code_ = 0;
  std::vector<std::uint16_t> variantes_;
  std::atomic<int> reveils_{0};
};

TEST_F(RaccourciX11, GrabbedInEveryLockStateAndGivenBack) {
  {
    EtatRaccourci etat = demarrer();
    EXPECT_TRUE(etat.enregistree);
    EXPECT_EQ(etat.statut, StatutRaccourci(StatutRaccourci::Enregistree{}));
    for (std::uint16_t v : variantes_) EXPECT_FALSE(autre_.saisir(code_, v)) << "modifiers " << v;
    // Registering again (Try Again, or the tray's show item) keeps the one grab.
    enregistrer_raccourci(etat);
    EXPECT_EQ(etat.statut, StatutRaccourci(StatutRaccourci::Enregistree{}));
    EXPECT_TRUE(appuyer(etat));
  }
  for (std::uint16_t v : variantes_) {
    EXPECT_TRUE(autre_.saisir(code_, v)) << "modifiers " << v;
    autre_.relacher(code_, v);
  }
}

TEST_F(RaccourciX11, KeyHeldByAnotherClientThenTryAgain) {
  // One lock state is enough to keep the key from us.
  ASSERT_TRUE(autre_.saisir(code_, variantes_[2]));
  EtatRaccourci etat = demarrer();
  EXPECT_FALSE(etat.enregistree);
  ASSERT_NE(etat.gestionnaire_de_touches, nullptr);
  EXPECT_EQ(etat.statut, StatutRaccourci(StatutRaccourci::Echec{std::string(textes().touche_tenue),
                                                                std::string(textes().conseil_autre_application)}));
  // The states that were granted were handed back.
  EXPECT_TRUE(autre_.saisir(code_, 0));
  autre_.relacher(code_, 0);

  autre_.relacher(code_, variantes_[2]);
  enregistrer_raccourci(etat);
  EXPECT_TRUE(etat.enregistree);
  EXPECT_EQ(etat.statut, StatutRaccourci(StatutRaccourci::Enregistree{}));
  EXPECT_TRUE(appuyer(etat));
}

TEST_F(RaccourciX11, TheGrabFollowsTheKeyToAnotherKeyCode) {
  const auto clavier = autre_.clavier();
  // A key code with no keysym at all to move Print onto.
  std::optional<xcb_keycode_t> libre;
  for (int code = 255; code >= clavier.premier && !libre; --code) {
    const auto k = clavier.de(static_cast<xcb_keycode_t>(code));
    if (static_cast<std::size_t>(code - clavier.premier + 1) * clavier.par_code <= clavier.keysyms.size() &&
        std::all_of(k.begin(), k.end(), [](xcb_keysym_t s) { return s == 0; }))
      libre = static_cast<xcb_keycode_t>(code);
  }
  ASSERT_TRUE(libre.has_value());
  const std::vector<xcb_keysym_t> origine = clavier.de(code_);
  struct Restauration {
    essai_gui::ClientXcb& c;
    xcb_keycode_t code, libre;
    std::vector<xcb_keysym_t> origine;
    ~Restauration() {
      c.changer_touche(code, origine);
      c.changer_touche(libre, std::vector<xcb_keysym_t>(origine.size(), 0));
    }
  } restauration{autre_, code_, *libre, origine};

  EtatRaccourci etat = demarrer();
  ASSERT_TRUE(etat.enregistree);
  std::vector<xcb_keysym_t> print(origine.size(), 0);
  print[0] = PRINT;
  autre_.changer_touche(*libre, print);
  autre_.changer_touche(code_, std::vector<xcb_keysym_t>(origine.size(), 0));
  // The listener grabs the new key code when the mapping change reaches it: Print, pressed on
  // that code now, reaches the queue. (A grab of the test's own to probe it could hold the key
  // just when the listener asks, and a refused grab waits for the next change.)
  EXPECT_TRUE(essai_gui::attendre_que([&] { return appuyer(etat, 1000ms); }, 20000ms));
  // The old key code is given back once the second change has reached it too.
  EXPECT_TRUE(essai_gui::attendre_que([&] {
    if (!autre_.saisir(code_, 0)) return false;
    autre_.relacher(code_, 0);
    return true;
  })) << "the old key code is given back";
}

}  // namespace
