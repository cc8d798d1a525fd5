// The program beside a notification area on a private session bus (the test runs inside
// dbus-run-session): its icon registers, and the menu's choices reach the program's windows.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrani_essai.hpp"
#include "zone_de_notification_essai.hpp"

using namespace essai_gui;

namespace {

TEST(KestraniEtSonIcone, OpenLibraryOpensTheLibraryWindowAndQuitEndsTheProgram) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) GTEST_SKIP() << "no session bus (the test runs under dbus-run-session)";
  FauxObservateur observateur;
  ProgrammeKestrani k(OptionsKestrani().avec("DBUS_SESSION_BUS_ADDRESS", bus));
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  std::vector<std::string> inscrits;
  ASSERT_TRUE(attendre_que([&] { return !(inscrits = observateur.inscrits()).empty(); })) << "the icon never registered";
  Hote hote(inscrits.front());
  EXPECT_FALSE(k.releve().valeurs.count("fenetre bibliotheque"));
  hote.cliquer(id_de(hote, "Open Library"));
  EXPECT_TRUE(k.attendre_fenetre("bibliotheque"));
  hote.cliquer(id_de(hote, "Quit Kestrani"));
  EXPECT_EQ(k.attendre_fin(), 0);
}

}  // namespace
