// The Print Screen key without a display: the status and advice after a registration, the home
// window's sentence, and the per-frame drain of queued key events.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "capture/raccourci.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
using plateforme::EtatTouche;
using plateforme::EvenementTouche;
using plateforme::ReglageOutilCapture;

namespace {

TEST(Raccourci, StatusFromTheRegistrationAndTheSystemSetting) {
  const Textes& t = textes();
  const std::string outil(t.conseil_touche_impr_ecran);
  const std::string autre(t.conseil_autre_application);
  const std::string refus = "BadAccess: another X client already holds this key";
  struct Cas {
    std::optional<std::string> echec;
    ReglageOutilCapture reglage;
    StatutRaccourci attendu;
  };
  const Cas cas[] = {
      {std::nullopt, ReglageOutilCapture::Absent, StatutRaccourci::EnregistreeMais{t.outil_capture_windows(outil)}},
      {std::nullopt, ReglageOutilCapture::Active, StatutRaccourci::EnregistreeMais{t.outil_capture_windows(outil)}},
      {std::nullopt, ReglageOutilCapture::Desactive, StatutRaccourci::Enregistree{}},
      {std::nullopt, ReglageOutilCapture::Illisible, StatutRaccourci::Enregistree{}},
      {refus, ReglageOutilCapture::Absent, StatutRaccourci::Echec{refus, outil}},
      {refus, ReglageOutilCapture::Active, StatutRaccourci::Echec{refus, outil}},
      {refus, ReglageOutilCapture::Desactive, StatutRaccourci::Echec{refus, autre}},
      {refus, ReglageOutilCapture::Illisible, StatutRaccourci::Echec{refus, autre}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << (c.echec ? "refused" : "registered") << ", setting " << static_cast<int>(c.reglage));
    EXPECT_EQ(statut_du_raccourci(c.echec, c.reglage), c.attendu);
  }
}

// There is no system capture tool setting on this platform: it reads as unreadable, never as
// absent, so a registered key shows no warning and a refused one points at another program.
TEST(Raccourci, TheSystemToolSettingIsUnreadableHere) {
  EXPECT_EQ(plateforme::lire_reglage_outil_capture(), ReglageOutilCapture::Illisible);
}

TEST(Raccourci, SentenceOfTheHomeWindow) {
  installer_langue(std::string("en"), {});
  const Textes& t = textes();
  const std::string libelle(t.impr_ecran);
  EXPECT_EQ(texte_statut_raccourci(StatutRaccourci::Enregistree{}, libelle), "Print Screen captures a region of the screen.");
  EXPECT_EQ(texte_statut_raccourci(StatutRaccourci::Echec{"BadAccess", std::string(t.conseil_autre_application)}, libelle),
            "Print Screen couldn't be registered (BadAccess). The desktop's own screenshot shortcut (in its keyboard "
            "settings) or another screenshot tool, such as Flameshot or Spectacle, may already hold it: free the key "
            "there, then Try Again.");
  EXPECT_EQ(texte_statut_raccourci(statut_du_raccourci(std::nullopt, ReglageOutilCapture::Absent), libelle),
            "Print Screen is registered, but Windows may also open the Snipping Tool; if it does: Settings › "
            "Accessibility › Keyboard: turn off “Use the Print screen key to open screen capture”, then Try Again.");
}

// Events queued the way the listener queues them; each call drains everything waiting.
TEST(Raccourci, PressesOfTheKeyInTheQueue) {
  auto canal = CanalRaccourci::creer();
  EtatRaccourci etat{nullptr, std::move(canal.second)};
  const auto& expediteur = canal.first;
  const EvenementTouche presse{117, EtatTouche::Pressee};
  const EvenementTouche relache{117, EtatTouche::Relachee};
  const EvenementTouche autre{5, EtatTouche::Pressee};
  struct Lot {
    std::vector<EvenementTouche> evenements;
    bool attendu;
  };
  const Lot lots[] = {
      {{}, false},
      {{relache}, false},                 // a release alone starts nothing
      {{autre, {5, EtatTouche::Relachee}}, false},  // another key's identifier
      {{presse, relache, presse, relache, presse}, true},  // several presses in one frame: one capture
      {{}, false},                        // ... and nothing left for the next frame
      {{autre, presse}, true},
  };
  for (const Lot& l : lots) {
    for (const EvenementTouche& e : l.evenements) ASSERT_TRUE(expediteur.envoyer(e));
    EXPECT_EQ(raccourci_presse(etat), l.attendu);
  }
  // Once the state is gone, the handler's sends fail quietly.
  { EtatRaccourci abandonne = std::move(etat); }
  EXPECT_FALSE(expediteur.envoyer(presse));
}

}  // namespace
