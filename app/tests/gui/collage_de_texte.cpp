// Pasting into a text field of the shell run inside the test (the library's search): a text
// another program holds comes in as it is, a copy from the field reaches other programs and comes
// back; an owner that trickles holds neither the window nor the field, ends at the deadline with a
// sentence under the field, and Escape gives the paste up.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "bibliotheque/fenetre.hpp"
#include "essai_coquille.hpp"
#include "outils_gui.hpp"
#include "presse_papiers_du_bureau.hpp"
#include "proprietaire_essai.hpp"

using namespace essai_gui;
using namespace kestrani;
using namespace std::chrono_literals;

namespace {

class CollageDeTexte : public CoquilleEnEssai {
 protected:
  CollageDeTexte() : CoquilleEnEssai("kestrani-collage-de-texte") {}
  void SetUp() override {
    CoquilleEnEssai::SetUp();
    if (IsSkipped()) return;
    installer_langue(std::string("en"), {});
  }
};

std::string& recherche(EtatApplication& app) { return app.bibliotheque->valeur.gestionnaire.recherche; }

bool montre(const boite::Contexte& ctx, const std::string& libelle) {
  for (const boite::WidgetDecrit& w : ctx.widgets(ID_FENETRE_BIBLIOTHEQUE))
    if (w.libelle == libelle) return true;
  return false;
}

TEST_F(CollageDeTexte, APasteIntoAFieldWaitsOffTheInterfaceThreadAndTextGoesBothWays) {
  const std::string texte = "Été « ☃ » 𝄞";
  const std::string attente = "Reading the clipboard…";
  const std::string echec = "Text not pasted — the program holding the clipboard didn't hand it over within 3 seconds";

  // Another program holds a text.
  std::ofstream(dossier_ / "texte.txt") << texte;
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  XSetSelectionOwner(d, clipboard, None, CurrentTime);
  XSync(d, False);
  Processus xclip({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i",
                   (dossier_ / "texte.txt").string()},
                  {}, dossier_ / "xclip.txt");
  ASSERT_TRUE(attendre_que([&] { return XGetSelectionOwner(d, clipboard) != None; }));
  XCloseDisplay(d);

  std::optional<ProprietaireFactice> lent;
  int phase = 0, tours = 0, tours_en_attente = 0;
  std::optional<std::string> lu_ailleurs;
  std::vector<std::string> vus;  // the field's text at each step
  const auto touches = [](std::vector<std::string> t) {
    t.insert(t.begin(), "key");
    return xdotool(t);
  };
  bool fini = executer_coquille(
      remise(),
      [&](EtatApplication& app, const boite::Contexte& ctx) {
        ++tours;
        if (phase == 0) {
          ouvrir_bibliotheque(app, ctx);
          phase = 1;
        }
        if (!app.bibliotheque) return;
        std::lock_guard l(app.bibliotheque->verrou);
        switch (phase) {
          case 1:
            app.bibliotheque->valeur.gestionnaire.focus_recherche = true;
            tours = 0;
            phase = 2;
            break;
          case 2:
            // Until the field has the keyboard, the paste goes nowhere: asked again now and then.
            if (recherche(app) == texte) {
              vus.push_back(recherche(app));
              if (touches({"ctrl+a", "ctrl+c"})) phase = 3;
            } else if (tours % 25 == 5) {
              touches({"ctrl+v"});
            }
            break;
          case 3:
            // The copy took the clipboard from the other program, which then ends.
            if (!xclip.attendre_fin(1ms)) break;
            lu_ailleurs = presse_papiers_en(dossier_, "UTF8_STRING");
            if (touches({"ctrl+a", "BackSpace"})) phase = 4;
            break;
          case 4:
            if (recherche(app).empty() && touches({"ctrl+v"})) phase = 5;
            break;
          case 5:
            if (recherche(app).empty()) break;
            vus.push_back(recherche(app));
            // Now an owner that trickles, and a deadline of 3 s on the whole.
            lent.emplace(ProprietaireFactice::Conduite{100, 1200ms, true, "UTF8_STRING"});
            brancher_presse_papiers_du_bureau(ctx, {5000ms, 3000ms, 4 << 20});
            if (lent->pret() && touches({"ctrl+v"})) phase = 6;
            break;
          case 6:
            // Each of these frames is one the interface drew while the owner trickled.
            if (montre(ctx, attente)) ++tours_en_attente;
            if (!montre(ctx, echec)) break;
            vus.push_back(recherche(app));
            if (touches({"ctrl+v"})) phase = 7;
            break;
          case 7:
            if (montre(ctx, attente) && touches({"Escape"})) phase = 8;
            break;
          case 8:
            if (montre(ctx, attente)) break;
            vus.push_back(recherche(app));
            vus.push_back(montre(ctx, echec) ? "failure shown" : "no failure");
            phase = 9;
            ctx.commande(boite::ID_RACINE, boite::commande::Fermer{});
            break;
          default: break;
        }
      },
      40000ms);
  EXPECT_TRUE(fini);
  EXPECT_EQ(phase, 9);
  EXPECT_EQ(lu_ailleurs, texte);
  EXPECT_GE(tours_en_attente, 3);
  EXPECT_EQ(vus, (std::vector<std::string>{texte, texte, texte, texte, "no failure"}));
  ASSERT_TRUE(lent);
  EXPECT_GT(lent->envoyes(), 0u);
}

}  // namespace
