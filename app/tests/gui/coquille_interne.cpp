// The shell run inside the test: what happens between a child window's last frame and the
// logic step that drops it, and what quitting does to a settings window with a save pending.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "configuration.hpp"
#include "essai_coquille.hpp"
#include "outils_gui.hpp"

using namespace essai_gui;
using namespace kestrani;

namespace {

class CoquilleInterne : public CoquilleEnEssai {
 protected:
  CoquilleInterne() : CoquilleEnEssai("kestrani-coquille") {}
  std::string lire_configuration() const {
    std::ifstream f(configuration());
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
};

TEST_F(CoquilleInterne, AnEditorRequestReachingAClosedEditorOpensAFreshOne) {
  int phase = 0, images = 0;
  Partage<FenetreEditeur>* ancien = nullptr;
  bool remplace = false, ouverte = false, fenetre_gardee = false;
  // The fresh editor took the request: it tried to open the path (which does not exist).
  std::string message;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    switch (phase) {
      case 0:
        ouvrir_editeur(app, ctx, std::filesystem::path("a.png"));
        phase = 1;
        break;
      case 1: {
        if (!ctx.fenetre_existe(ID_FENETRE_EDITEUR)) break;
        // The editor's window has just reported itself closed: its state waits for the next logic
        // step to drop it. A request to open a capture comes in between (the tray's is read
        // before the windows' reports).
        ancien = app.editeur.get();
        app.editeur->valeur.ouverte = false;
        ouvrir_editeur(app, ctx, std::filesystem::path("b.png"));
        remplace = app.editeur.get() != ancien;
        ouverte = app.editeur->valeur.ouverte;
        if (app.editeur->valeur.etat.message) message = app.editeur->valeur.etat.message->texte;
        phase = 2;
        break;
      }
      case 2:
        // The logic steps that follow keep the new editor and its window.
        if (++images < 5) break;
        fenetre_gardee = app.editeur && ctx.fenetre_existe(ID_FENETRE_EDITEUR);
        demander_de_quitter(app, ctx);
        phase = 3;
        break;
      default: break;
    }
  });
  EXPECT_TRUE(fini);
  EXPECT_TRUE(remplace);
  EXPECT_TRUE(ouverte);
  EXPECT_NE(message.find("b.png"), std::string::npos) << message;
  EXPECT_TRUE(fenetre_gardee);
}

TEST_F(CoquilleInterne, QuittingWritesTheSettingsSaveStillPending) {
  enum class Sortie { Menu, FermetureDeLaRacine };
  for (Sortie sortie : {Sortie::Menu, Sortie::FermetureDeLaRacine}) {
    SCOPED_TRACE(sortie == Sortie::Menu ? "quit from the menu" : "the home window closed");
    preparer();
    int phase = 0;
    bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
      if (phase == 0) {
        ouvrir_reglages(app, ctx);
        phase = 1;
      } else if (phase == 1 && ctx.fenetre_existe(ID_FENETRE_REGLAGES)) {
        // A change applied a moment ago: its save is still to come when the program goes.
        app.magasin->verrouiller()->configuration.langue = "fr";
        app.reglages->valeur.etat.echeance_d_enregistrement =
            std::chrono::steady_clock::now() + std::chrono::seconds(30);
        if (sortie == Sortie::Menu) demander_de_quitter(app, ctx);
        else ctx.commande(boite::ID_RACINE, boite::commande::Fermer{});
        phase = 2;
      }
    });
    EXPECT_TRUE(fini);
    EXPECT_NE(lire_configuration().find("\"langue\": \"fr\""), std::string::npos) << lire_configuration();
  }
}

}  // namespace
