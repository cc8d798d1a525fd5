// The program's own file chooser, shown when the desktop offers none, in each language: its
// content keeps a margin from the panel's edges, a long title wraps inside it, a long name ends
// before the row's edge, and once a name that exists is confirmed, the line that says so shows
// with the buttons whole below it; a name typed without the request's extension gets it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "banc.hpp"
#include "composants/choix_de_fichier.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;
using boite::Ui;
using boite::Vec2;
namespace fs = std::filesystem;

constexpr const char* NOM_LONG =
    "a capture whose name is far too long to fit the width of the chooser's list of files.png";

// How many pixels of the colour lie from a point on, step by step, before another colour.
int pixels_de_la_couleur(const Banc& banc, const Capture& c, Vec2 depart, Vec2 pas, boite::Couleur couleur) {
  int n = 0;
  for (Vec2 v = depart; n < 200 && ecart(pixel(banc, c, v), rvb(couleur)) <= 6; v = v + pas) ++n;
  return n;
}

class ChoixDeFichierInterne : public testing::TestWithParam<const char*> {};

TEST_P(ChoixDeFichierInterne, ToutTientDansLeDialogue) {
  kestrani::installer_langue(std::string(GetParam()), {});
  const kestrani::Textes& t = kestrani::textes();
  const fs::path dossier = fs::temp_directory_path() / ("choix-de-fichier-" + std::to_string(getpid()));
  fs::remove_all(dossier);
  fs::create_directories(dossier);
  std::ofstream(dossier / "capture.png") << "x";
  std::ofstream(dossier / NOM_LONG) << "x";
  // No desktop chooser: the bench has no session bus, and the PATH leads to neither zenity nor
  // kdialog until ours shows.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", dossier.c_str(), 1);

  const std::string titre_long = std::string(t.titre_exporter_image) + " — " + NOM_LONG + " — " + NOM_LONG;
  kestrani::SelecteurDeFichier selecteur;
  std::string titre;
  bool a_demander = false;
  std::optional<kestrani::plateforme::ChoixDeFichier> reponse;
  DEMARRER_BANC(banc, ReglagesDuBanc{.taille = {1000, 700}}, [&](Ui& ui) {
    if (a_demander) {
      kestrani::plateforme::DemandeDeFichier d;
      d.genre = kestrani::plateforme::GenreDeDialogue::Enregistrer;
      d.titre = titre;
      d.nom_du_filtre = t.image_png;
      d.extensions = {"png"};
      d.dossier = dossier;
      d.nom = "capture.png";
      a_demander = !selecteur.demander(ui.contexte(), boite::ID_RACINE, d);
    }
    if (auto r = selecteur.tour(ui)) reponse = std::move(r);
  });
  const kestrani::Palette p = banc.palette();

  for (const std::string& cas : {std::string(t.titre_exporter_image), titre_long}) {
    SCOPED_TRACE(cas);
    banc.sous_verrou([&] {
      titre = cas;
      a_demander = true;
      reponse.reset();
    });
    ASSERT_TRUE(banc.attendre([&] { return selecteur.interne() && banc.decrit(t.enregistrer).has_value(); }));
    setenv("PATH", path.c_str(), 1);
    // The proposed name exists: Enter asks for a second confirmation, and the line says so.
    ASSERT_TRUE(xdotool({"key", "Return"}));
    const std::string remplacer = t.remplacer_le_fichier("capture.png");
    ASSERT_TRUE(banc.attendre_sans_repeindre([&] { return banc.decrit(remplacer).has_value(); }, 5000ms));
    // The frames the chooser asks for itself end with the dialog whole: the Save button in its
    // fill under the line, a margin of the panel's colour around the content (left of the title,
    // right of and below Save), the title wrapped inside, the long name stopping 10 points before
    // its row's end. The panel re-centres as it grows: each screenshot is read with the record of
    // the moment.
    std::string ecarts;
    const std::optional<Capture> c = banc.capture([&](const Capture& k) {
      const auto enregistrer = banc.decrit(t.enregistrer), libelle = banc.decrit(titre),
                 ligne = banc.decrit(NOM_LONG), sous = banc.decrit(remplacer);
      if (!enregistrer || !libelle || !ligne || !sous) return false;
      const boite::Rect b = enregistrer->rect;
      ecarts.clear();
      if (b.min.y < sous->rect.max.y) ecarts += " the buttons overlap the line;";
      if (ecart(pixel(banc, k, {b.min.x + 6, b.centre().y}), rvb(p.accent)) > 10) ecarts += " the Save button is cut;";
      const int gauche = pixels_de_la_couleur(banc, k, {libelle->rect.min.x - 1, libelle->rect.min.y + 2}, {-1, 0},
                                              p.fond_surface);
      const int droite = pixels_de_la_couleur(banc, k, {b.max.x + 1, b.centre().y}, {1, 0}, p.fond_surface);
      const int bas = pixels_de_la_couleur(banc, k, {b.centre().x, b.max.y + 1}, {0, 1}, p.fond_surface);
      if (gauche < 16 || droite < 16 || bas < 16)
        ecarts += " margins " + std::to_string(gauche) + " " + std::to_string(droite) + " " + std::to_string(bas) + ";";
      if (libelle->rect.max.x > b.max.x) ecarts += " the title runs past the content;";
      // (Its last pixel is the list's outline.)
      for (float x = ligne->rect.max.x - 9; x < ligne->rect.max.x - 1; ++x)
        if (ecart(pixel(banc, k, {x + 0.5f, ligne->rect.centre().y}), rvb(p.fond_champ)) > 6) {
          ecarts += " the long name reaches its row's end;";
          break;
        }
      return ecarts.empty();
    });
    ASSERT_TRUE(c);
    EXPECT_EQ(ecarts, "");

    const auto annuler = banc.decrit(t.annuler);
    ASSERT_TRUE(annuler);
    const RectEcran bouton = banc.a_l_ecran(annuler->rect);
    ASSERT_TRUE(cliquer(bouton.cx(), bouton.cy()));
    Banc::garer_le_pointeur();
    ASSERT_TRUE(banc.attendre([&] { return reponse.has_value(); }));
    banc.sous_verrou([&] { EXPECT_EQ(*reponse, kestrani::plateforme::ChoixDeFichier(std::nullopt)); });
    setenv("PATH", dossier.c_str(), 1);
  }
  setenv("PATH", path.c_str(), 1);
  fs::remove_all(dossier);
}

INSTANTIATE_TEST_SUITE_P(Langues, ChoixDeFichierInterne, testing::Values("en", "fr"));

// A save whose file bears the request's extension whatever its name: a name typed without it gets
// it, and when a file of that name is there, the line asking to confirm again names it. A blank
// name, or the extension alone, is no name: Return leaves the chooser as it is, as with no name.
TEST(ChoixDeFichierInterne, UnNomSansExtensionPrendCelleDeLaDemande) {
  kestrani::installer_langue(std::string("en"), {});
  const kestrani::Textes& t = kestrani::textes();
  const fs::path dossier = fs::temp_directory_path() / ("choix-extension-" + std::to_string(getpid()));
  fs::remove_all(dossier);
  fs::create_directories(dossier);
  std::ofstream(dossier / "capture.png") << "x";
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", dossier.c_str(), 1);

  kestrani::SelecteurDeFichier selecteur;
  bool a_demander = false, clavier = false;
  std::optional<kestrani::plateforme::ChoixDeFichier> reponse;
  DEMARRER_BANC(banc, ReglagesDuBanc{.taille = {1000, 700}}, [&](Ui& ui) {
    if (a_demander) {
      kestrani::plateforme::DemandeDeFichier d;
      d.genre = kestrani::plateforme::GenreDeDialogue::Enregistrer;
      d.titre = t.titre_exporter_image;
      d.nom_du_filtre = t.image_png;
      d.extensions = {"png"};
      d.ajouter_l_extension = true;
      d.dossier = dossier;
      d.nom = "capture-annotee.png";
      a_demander = !selecteur.demander(ui.contexte(), boite::ID_RACINE, d);
    }
    if (auto r = selecteur.tour(ui)) reponse = std::move(r);
    clavier = ui.contexte().clavier_pris();
  });
  struct Cas {
    std::vector<std::string> tapes;  // each typed then confirmed with Return; all but the last refused
    bool existe;  // the name with the extension is a file there: Return twice
    const char* choisi;
  };
  for (const Cas& c : {Cas{{"nouveau"}, false, "nouveau.png"}, Cas{{"capture"}, true, "capture.png"},
                       Cas{{"   ", ".png", " .PNG", "bon"}, false, "bon.png"}}) {
    SCOPED_TRACE(c.tapes.back());
    banc.sous_verrou([&] {
      a_demander = true;
      reponse.reset();
    });
    ASSERT_TRUE(banc.attendre([&] { return selecteur.interne() && clavier; }));
    setenv("PATH", path.c_str(), 1);
    for (std::size_t i = 0; i < c.tapes.size(); ++i) {
      // Return let go of the field: a click gives it the keyboard again.
      if (i > 0) {
        const auto champ = banc.widget(c.tapes[i - 1]);
        ASSERT_TRUE(champ) << "the chooser took " << c.tapes[i - 1];
        ASSERT_TRUE(cliquer(champ->cx(), champ->cy()));
        ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
      }
      ASSERT_TRUE(xdotool({"type", "--delay", "40", c.tapes[i]}));
      ASSERT_TRUE(banc.attendre([&] { return banc.decrit(c.tapes[i]).has_value(); }));
      ASSERT_TRUE(xdotool({"key", "Return"}));
    }
    if (c.existe) {
      EXPECT_TRUE(banc.attendre([&] { return banc.decrit(t.remplacer_le_fichier(c.choisi)).has_value(); }));
      EXPECT_FALSE(banc.sous_verrou([&] { return reponse.has_value(); }));
      ASSERT_TRUE(xdotool({"key", "Return"}));
    }
    ASSERT_TRUE(banc.attendre([&] { return reponse.has_value(); }));
    banc.sous_verrou([&] { EXPECT_EQ(*reponse, kestrani::plateforme::ChoixDeFichier(dossier / c.choisi)); });
    setenv("PATH", dossier.c_str(), 1);
  }
  setenv("PATH", path.c_str(), 1);
  fs::remove_all(dossier);
}

}  // namespace
