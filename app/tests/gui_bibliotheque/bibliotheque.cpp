// The library window's frame in a real window, in English, over a generated library (two months,
// a capture without its visible image, one with an unreadable document): the cards and the
// notice's buttons, selecting with a click and the arrows, Escape, restoring the missing image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "banc.hpp"
#include "bibliotheque/classement.hpp"
#include "bibliotheque/fenetre.hpp"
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

  DossierTemporaire d;
  const fs::path racine = d / "bib";
  std::vector<kestrani::CheminsDeCapture> captures;
  kestrani::Magasin magasin = std::make_shared<kestrani::MagasinPartage>(kestrani::MagasinDeConfiguration{});
  std::optional<Gestionnaire> vue;
};

TEST_F(FenetreDeLaBibliotheque, CartesSelectionEtRestauration) {
  const kestrani::Textes& t = kestrani::textes();
  DEMARRER_BANC(banc, (ReglagesDuBanc{"windows", false, {1000, 700}, {0, 40}}), [&](boite::Ui& ui) { dessiner(ui); });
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

}  // namespace
