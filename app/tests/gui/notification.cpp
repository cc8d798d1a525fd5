// The notification icon on a private session bus (the test runs inside dbus-run-session), seen
// from a small stand-in for the notification area's watcher: registration, the tooltip, the icon's
// pixels, the menu's labels in order, menu clicks reaching the program, and a watcher that leaves
// and comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <systemd/sd-bus.h>

#include "boite/noyau.hpp"
#include "../fils_refuses.hpp"
#include "coquille/menu_de_notification.hpp"
#include "langue.hpp"
#include "outils_gui.hpp"
#include "textes/textes.hpp"
#include "zone_de_notification_essai.hpp"

namespace {

using namespace std::chrono_literals;
using namespace kestrani;
using essai_gui::attendre_que;
using essai_gui::FauxObservateur;
using essai_gui::Hote;
using essai_gui::id_de;
using essai_gui::LigneLue;

// Each test shares one Noyau between the context handed to the icon and the checks on which frames
// were asked for; noyau_ is declared before ctx_ so that it exists when ctx_ is built from it.
class Notification : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An unset or empty address both count as no bus, so every test here is skipped rather than
    // failed outside dbus-run-session.
    if (!bus || !*bus) GTEST_SKIP() << "no session bus (the test runs under dbus-run-session)";
  }
  // Whether a frame of the root window was asked for (the icon's thread asks).
  bool repeint_demande() {
    // The icon's thread adds to attentes from its own thread, so reads take m_planif like the
    // writers.
    std::lock_guard l(noyau_->m_planif);
    return noyau_->attentes.count(boite::ID_RACINE) == 1;
  }
  void oublier_les_demandes() {
    std::lock_guard l(noyau_->m_planif);
    // Clearing the requests lets a later repeint_demande see only what was asked for after this
    // point.
    noyau_->attentes.clear();
  }
  std::shared_ptr<boite::detail::Noyau> noyau_ = std::make_shared<boite::detail::Noyau>();
  boite::Contexte ctx_{noyau_};
};

// No FauxObservateur is alive here, so nothing holds the watcher's name on the bus and creation
// must fail, naming it.
TEST_F(Notification, WithoutAWatcherThereIsNoIconAndTheTextSaysWhy) {
  auto icone = creer_icone_notification(ctx_, textes().impr_ecran);
  ASSERT_FALSE(icone);
  EXPECT_NE(icone.error().find("StatusNotifierWatcher"), std::string::npos) << icone.error();
}

// A thread the system will not make: no icon, and the text says why (the shell then goes on
// without one).
TEST_F(Notification, WithoutAThreadThereIsNoIconAndTheTextSaysWhy) {
  FauxObservateur observateur;
  // Starts as an error so it can be assigned inside the inner scope; the refusal ends with that
  // scope, before the assertions run.
  tl::expected<IconeNotification, std::string> icone = tl::unexpected(std::string());
  {
    const essai::FilsRefuses refus;
    icone = creer_icone_notification(ctx_, textes().impr_ecran);
  }
  ASSERT_FALSE(icone);
  // The expected text is built from the same message the system gives for EAGAIN, the error a
  // refused thread creation reports.
  EXPECT_EQ(icone.error(),
            textes().icone_sans_fil(std::make_error_code(std::errc::resource_unavailable_try_again).message()));
}

TEST_F(Notification, TheIconRegistersWithItsTooltipPixelsAndMenuInOrder) {
  FauxObservateur observateur;
  auto icone = creer_icone_notification(ctx_, textes().impr_ecran);
  ASSERT_TRUE(icone) << icone.error();
  const std::string nom = icone->icone_de_notification->nom_sur_le_bus();
  // Exactly one registration, and it carries the icon's own bus name.
  EXPECT_EQ(observateur.inscrits(), std::vector<std::string>{nom});
  EXPECT_TRUE(icone->affichee());

  Hote hote(nom);
  EXPECT_EQ(hote.infobulle(), "Kestrani — " + std::string(textes().impr_ecran));
  EXPECT_EQ(hote.menu(), "/MenuBar");
  auto [largeur, hauteur, argb] = hote.pixmap();
  const coeur::ImageRvba image = dessiner_icone_notification();
  ASSERT_EQ(largeur, 36);
  ASSERT_EQ(hauteur, 36);
  ASSERT_EQ(argb.size(), image.pixels.size());
  // The drawn image is RGBA bytes while the bus pixmap is ARGB, so each group of four is rotated:
  // RGBA (10, 20, 30, 255) must read as ARGB (255, 10, 20, 30); i / 4 names the pixel that
  // differs.
  for (std::size_t i = 0; i < argb.size(); i += 4) {
    const std::uint8_t* p = &image.pixels[i];
    ASSERT_EQ((std::array<int, 4>{argb[i], argb[i + 1], argb[i + 2], argb[i + 3]}), (std::array<int, 4>{p[3], p[0], p[1], p[2]}))
        << "pixel " << i / 4;
  }

  const Textes& t = textes();
  const std::vector<LigneLue> lignes = hote.lignes();
  // Seven lines in this order: the settings entry gains an ellipsis, and "-" stands for the
  // separator.
  EXPECT_EQ(hote.textes(), (std::vector<std::string>{std::string(t.capturer_une_zone), std::string(t.ouvrir_bibliotheque),
                                                     std::string(t.ouvrir_editeur), std::string(t.parametres) + "…",
                                                     "Kestrani…", "-", std::string(t.quitter)}));
  ASSERT_FALSE(lignes.empty());
  EXPECT_EQ(lignes[0].raccourci, "Print") << "the key goes in the shortcut column, not in the label";

  // The update item comes on top with its separator, is retitled, and leaves with it.
  afficher_entree_mise_a_jour(*icone, "Installer la version 0.5.0…");
  EXPECT_EQ(hote.textes().at(0), "Installer la version 0.5.0…");
  EXPECT_EQ(hote.textes().at(1), "-");
  EXPECT_EQ(hote.textes().at(2), std::string(t.capturer_une_zone));
  afficher_entree_mise_a_jour(*icone, "Relancer");
  EXPECT_EQ(hote.textes().at(0), "Relancer");
  afficher_entree_mise_a_jour(*icone, std::nullopt);
  EXPECT_EQ(hote.textes().at(0), std::string(t.capturer_une_zone));
}

TEST_F(Notification, MenuClicksReachTheProgramInOrder) {
  FauxObservateur observateur;
  auto icone = creer_icone_notification(ctx_, textes().impr_ecran);
  ASSERT_TRUE(icone) << icone.error();
  Hote hote(icone->icone_de_notification->nom_sur_le_bus());
  const Textes& t = textes();
  hote.cliquer(id_de(hote, std::string(t.ouvrir_bibliotheque)));
  hote.cliquer(id_de(hote, std::string(t.quitter)));
  std::vector<ActionMenu> recues;
  // Actions are queued by the icon's thread; each poll drains whatever has arrived until both
  // clicks are seen, and attendre_que gives up after its time limit.
  ASSERT_TRUE(attendre_que([&] {
    while (auto a = icone->prochaine_action()) recues.push_back(*a);
    return recues.size() >= 2;
  }));
  EXPECT_EQ(recues, (std::vector<ActionMenu>{ActionMenu::OuvrirBibliotheque, ActionMenu::Quitter}));
  EXPECT_TRUE(repeint_demande()) << "each choice asks for a frame";

  // A separator and an unknown entry choose nothing.
  for (const LigneLue& l : hote.lignes())
    if (l.texte == "-") hote.cliquer(l.id);
  hote.cliquer(9999);
  afficher_entree_mise_a_jour(*icone, "Relancer");
  hote.cliquer(id_de(hote, "Relancer"));
  ASSERT_TRUE(attendre_que([&] {
    while (auto a = icone->prochaine_action()) recues.push_back(*a);
    return recues.size() >= 3;
  }));
  EXPECT_EQ(recues.back(), ActionMenu::MiseAJour);
  // A count of exactly three shows the separators and the unknown id added no action.
  EXPECT_EQ(recues.size(), 3u);
}

TEST_F(Notification, AWatcherThatLeavesMakesTheIconAbsentUntilAnotherTakesItAgain) {
  // Held by pointer so the watcher can be destroyed mid-test, giving its bus name up.
  auto observateur = std::make_unique<FauxObservateur>();
  auto icone = creer_icone_notification(ctx_, textes().impr_ecran);
  ASSERT_TRUE(icone) << icone.error();
  const std::string nom = icone->icone_de_notification->nom_sur_le_bus();
  EXPECT_TRUE(icone->affichee());
  // Forgets the frames asked for during creation, so the check after the watcher leaves sees only
  // the one its departure causes.
  oublier_les_demandes();

  observateur.reset();
  ASSERT_TRUE(attendre_que([&] { return !icone->affichee(); }));
  EXPECT_TRUE(icone->raison_de_l_absence());
  EXPECT_TRUE(repeint_demande()) << "the shell is woken to change its behaviour";

  // A new watcher under the same name must receive a fresh registration from the same bus name.
  FauxObservateur revenu;
  ASSERT_TRUE(attendre_que([&] { return icone->affichee(); }));
  EXPECT_EQ(revenu.inscrits(), std::vector<std::string>{nom});
  EXPECT_FALSE(icone->raison_de_l_absence());
  // The menu still answers and still reaches the program.
  Hote hote(nom);
  hote.cliquer(id_de(hote, std::string(textes().quitter)));
  // prochaine_action is compared with a value, so an empty result is false and polling goes on
  // until Quitter arrives or time runs out.
  EXPECT_TRUE(attendre_que([&] { return icone->prochaine_action() == ActionMenu::Quitter; }));
}

}  // namespace
