// The library window's frame and the editor's drawer in a real window, in English, over a
// generated library (two months, a capture without its visible image, one with an unreadable
// document): the cards and the notice's buttons, selecting with a click and the arrows, Escape,
// restoring the missing image, dragging a card into another program, and the drawer opening a
// capture with one click and following the capture the editor shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "banc.hpp"
#include "bibliotheque/classement.hpp"
#include "bibliotheque/fenetre.hpp"
#include "bibliotheque/tiroir.hpp"
#include "cible_xdnd.hpp"
#include "plateforme/uri.hpp"
#include "bibliotheque_essais.hpp"
#include "dossier_temporaire.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

namespace {

using namespace essai_gui;
using kestrani::Gestionnaire;
namespace fs = std::filesystem;

class FenetreDeLaBibliotheque : public testing::Test {
 protected:
  void SetUp() override {
    kestrani::installer_langue(std::string("en"), {});
    struct Capture {
      int mois, jour;
      const char* application;
    };
    for (const Capture c : {Capture{3, 14, "Firefox"}, Capture{3, 12, "Terminal"}, Capture{3, 2, "Gimp"},
                            Capture{2, 27, "Firefox"}, Capture{2, 3, "Inkscape"}}) {
      auto chemins = kestrani::ranger_capture(racine, une_capture(std::uint32_t(c.jour)),
                                              *coeur::horodatage(2025, c.mois, c.jour, 10, 22, 5),
                                              provenance_de(c.application), kestrani::ChoixDeFiligrane{});
      ASSERT_TRUE(chemins) << chemins.error();
      captures.push_back(*chemins);
    }
    fs::remove(captures[2].image);                  // Gimp: no visible image
    poser_fichier(captures[4].document, "{ oops");  // Inkscape: unreadable document
  }

  // The window's view, made in the first frame and drawn in every one.
  void dessiner(boite::Ui& ui) {
    if (!vue) {
      vue = kestrani::nouveau_gestionnaire(ui.contexte(), racine, kestrani::ModeBibliotheque::Fenetre,
                                           boite::ID_RACINE, "Banc", magasin);
    }
    kestrani::fenetre_bibliotheque(*vue, ui);
  }
  static std::string nom(const kestrani::CheminsDeCapture& c) { return c.image.stem().string(); }
  static ReglagesDuBanc banc() { return {"windows", false, {1000, 700}, {0, 40}}; }
  // The middle of a widget on screen.
  static std::pair<int, int> milieu(const RectEcran& r) { return {int((r.x0 + r.x1) / 2), int((r.y0 + r.y1) / 2)}; }

  DossierTemporaire d;
  const fs::path racine = d / "bib";
  std::vector<kestrani::CheminsDeCapture> captures;
  kestrani::Magasin magasin = std::make_shared<kestrani::MagasinPartage>(kestrani::MagasinDeConfiguration{});
  std::optional<Gestionnaire> vue;
};

TEST_F(FenetreDeLaBibliotheque, CartesSelectionEtRestauration) {
  const kestrani::Textes& t = kestrani::textes();
  DEMARRER_BANC(banc, this->banc(), [&](boite::Ui& ui) { dessiner(ui); });
  ASSERT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[0])).has_value(); }, std::chrono::seconds(30)));
  for (std::size_t i : {0u, 1u, 3u, 4u}) EXPECT_TRUE(banc.decrit(nom(captures[i]))) << nom(captures[i]);
  EXPECT_FALSE(banc.decrit(nom(captures[2])));
  ASSERT_TRUE(banc.decrit(t.restaurer_images));
  EXPECT_TRUE(banc.decrit(t.mettre_originaux_a_la_corbeille));
  // Four columns at this width: the first and fifth visible cards of March and February.
  EXPECT_EQ(banc.sous_verrou([&] { return vue->colonnes; }), 4u);
  const auto premiere = banc.decrit(nom(captures[0]));
  const auto derniere = banc.decrit(nom(captures[4]));
  EXPECT_LT(premiere->rect.min.y, derniere->rect.min.y);

  // A click selects; Right moves to the next capture of the list; Escape clears.
  const auto carte = banc.widget(nom(captures[0]));
  cliquer(int((carte->x0 + carte->x1) / 2), int((carte->y0 + carte->y1) / 2));
  Banc::garer_le_pointeur();
  EXPECT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[0]))->choisi == true; }));
  xdotool({"key", "Right"});
  EXPECT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[1]))->choisi == true; }));
  EXPECT_EQ(banc.decrit(nom(captures[0]))->choisi, false);
  xdotool({"key", "Escape"});
  EXPECT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[1]))->choisi == false; }));

  // Restoring brings the missing card back and the notice goes.
  const auto restaurer = banc.widget(t.restaurer_images);
  cliquer(int((restaurer->x0 + restaurer->x1) / 2), int((restaurer->y0 + restaurer->y1) / 2));
  Banc::garer_le_pointeur();
  EXPECT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[2])).has_value(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(fs::exists(captures[2].image));
  EXPECT_TRUE(banc.attendre([&] { return !banc.decrit(t.restaurer_images); }));
}

TEST_F(FenetreDeLaBibliotheque, UneCarteGlisseeVersUnAutreProgramme) {
  CiblePair cible(1300, 300, 300, 200);
  DEMARRER_BANC(banc, this->banc(), [&](boite::Ui& ui) { dessiner(ui); });
  ASSERT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[1])).has_value(); }, std::chrono::seconds(30)));
  const auto [x, y] = milieu(*banc.widget(nom(captures[1])));
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}));
  banc.tours_de_plus(2);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(x + 30), std::to_string(y + 10)}));
  banc.tours_de_plus(2);
  ASSERT_TRUE(banc.attendre([&] { return vue->selection == captures[1].image; }));
  ASSERT_TRUE(xdotool({"mousemove", "1400", "380", "mousemove", "1420", "400"}));
  ASSERT_TRUE(banc.attendre_sans_repeindre([&] { return cible.positions() > 0; }, std::chrono::seconds(20)));
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (cible.recus().empty() && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(cible.recus().size(), 1u);
  EXPECT_EQ(cible.recus()[0], kestrani::plateforme::uri_de_fichier(captures[1].image) + "\r\n");
  banc.sous_verrou([&] { EXPECT_FALSE(vue->message) << vue->message->texte; });
}

// The bar's drag button is a drag source for the selected capture; clicked, it only explains.
TEST_F(FenetreDeLaBibliotheque, LeBoutonGlisserDeLaBarre) {
  const kestrani::Textes& t = kestrani::textes();
  CiblePair cible(1300, 300, 300, 200);
  DEMARRER_BANC(banc, this->banc(), [&](boite::Ui& ui) { dessiner(ui); });
  ASSERT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[3])).has_value(); }, std::chrono::seconds(30)));
  EXPECT_EQ(banc.decrit(t.glisser_vers_une_appli)->actif, false);
  const auto [cx, cy] = milieu(*banc.widget(nom(captures[3])));
  cliquer(cx, cy);
  ASSERT_TRUE(banc.attendre([&] { return banc.decrit(t.glisser_vers_une_appli)->actif; }));
  banc.tours_de_plus(2);
  const auto [x, y] = milieu(*banc.widget(t.glisser_vers_une_appli));
  cliquer(x, y);
  Banc::garer_le_pointeur();
  EXPECT_TRUE(banc.attendre([&] { return vue->message && vue->message->texte == t.glisser_infobulle; }));
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}));
  banc.tours_de_plus(2);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(x - 20), std::to_string(y + 30)}));
  banc.tours_de_plus(2);
  ASSERT_TRUE(xdotool({"mousemove", "1400", "380", "mousemove", "1420", "400"}));
  ASSERT_TRUE(banc.attendre_sans_repeindre([&] { return cible.positions() > 0; }, std::chrono::seconds(20)));
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (cible.recus().empty() && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(cible.recus(), std::vector<std::string>{kestrani::plateforme::uri_de_fichier(captures[3].image) + "\r\n"});
}

// One click on a drawer card asks the editor to open it; the card of the capture the editor shows
// is the current one. Without a library, the drawer says why.
TEST_F(FenetreDeLaBibliotheque, LeTiroir) {
  std::optional<fs::path> ouverte;
  std::optional<Gestionnaire> tiroir;
  bool sans_bibliotheque = false;
  DEMARRER_BANC(banc, (ReglagesDuBanc{"windows", false, {300, 700}, {0, 40}}), [&](boite::Ui& ui) {
    if (sans_bibliotheque) {
      kestrani::panneau_du_tiroir(ui, "Editor", std::string_view("no Pictures folder"), ouverte);
      return;
    }
    if (!tiroir) {
      tiroir = kestrani::nouveau_gestionnaire(ui.contexte(), racine, kestrani::ModeBibliotheque::Tiroir,
                                              boite::ID_RACINE, "", magasin);
    }
    kestrani::panneau_du_tiroir(ui, "Editor — Kestrani", &*tiroir, ouverte);
  });
  ASSERT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[3])).has_value(); }, std::chrono::seconds(30)));
  EXPECT_EQ(banc.sous_verrou([&] { return tiroir->colonnes; }), 1u);
  EXPECT_EQ(banc.sous_verrou([&] { return tiroir->titre; }), "Editor — Kestrani");
  EXPECT_TRUE(banc.decrit(kestrani::textes().ouvrir_bibliotheque));

  const auto [x, y] = milieu(*banc.widget(nom(captures[0])));
  cliquer(x, y);
  Banc::garer_le_pointeur();
  ASSERT_TRUE(banc.attendre([&] { return !tiroir->requetes.empty(); }));
  banc.sous_verrou([&] {
    EXPECT_EQ(tiroir->requetes, (std::vector<std::optional<fs::path>>{captures[0].image}));
    tiroir->requetes.clear();
    ouverte = captures[3].image;
  });
  EXPECT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[3]))->choisi == true; }));
  banc.sous_verrou([&] { ouverte.reset(); });
  EXPECT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[3]))->choisi == false; }));

  banc.sous_verrou([&] { sans_bibliotheque = true; });
  EXPECT_TRUE(banc.attendre([&] { return banc.decrit("no Pictures folder").has_value(); }));
  EXPECT_TRUE(banc.decrit(kestrani::textes().bibliotheque_ne_s_ouvre_pas));
}

}  // namespace
