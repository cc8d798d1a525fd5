// The library window's frame and the editor's drawer in a real window, in English, over a
// generated library (two months, a capture without its visible image, one with an unreadable
// document): the cards and the notice's buttons, selecting with a click and the arrows, Escape,
// restoring the missing image, dragging a card into another program, a card's context menu and
// its items, and the drawer opening a capture with one click and following the capture the editor
// shows; the drawer at its narrowest, in both languages, keeping its texts in their places; in the
// program, a damaged picture's thumbnail refused without costing the picture's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "banc.hpp"
#include "kestrani_essai.hpp"
#include "bibliotheque/classement.hpp"
#include "bibliotheque/fenetre.hpp"
#include "bibliotheque/grille.hpp"
#include "bibliotheque/tiroir.hpp"
#include "cible_xdnd.hpp"
#include "plateforme/uri.hpp"
#include "bibliotheque_essais.hpp"
#include "dossier_temporaire.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;
using kestrani::Gestionnaire;
namespace fs = std::filesystem;

// Carries the drag under way onto the target at (1300, 300) and lets go there, then gives the
// target time to fetch what was dropped.
void deposer_sur(Banc& banc, CiblePair& cible) {
  ASSERT_TRUE(xdotool({"mousemove", "1400", "380", "mousemove", "1420", "400"}));
  ASSERT_TRUE(banc.attendre_sans_repeindre([&] { return cible.positions() > 0; }, std::chrono::seconds(20)));
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  // Whether it came is the caller's to check, against what it dragged.
  attendre_que([&] { return !cible.recus().empty(); }, std::chrono::seconds(20));
}

class FenetreDeLaBibliotheque : public testing::Test {
 protected:
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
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

  // The window's view, made in the first frame and drawn in every one; its bin only notes what it
  // is handed.
  void dessiner(boite::Ui& ui) {
    if (!vue) {
      vue = kestrani::nouveau_gestionnaire(ui.contexte(), racine, kestrani::ModeBibliotheque::Fenetre,
                                           boite::ID_RACINE, "Banc", magasin);
      vue->corbeille = [this](const kestrani::plateforme::DossierTenu& dossier,
                              const std::string& nom) -> tl::expected<kestrani::RemiseDeCorbeille, std::string> {
        jetes.push_back(dossier.chemin() / nom);
        return {};
      };
    }
    kestrani::fenetre_bibliotheque(*vue, ui);
  }
  static std::string nom(const kestrani::CheminsDeCapture& c) { return c.image.stem().string(); }
  static ReglagesDuBanc banc() { return {"windows", false, {1000, 700}, {0, 40}}; }
  // The middle of a widget on screen.
  static std::pair<int, int> milieu(const RectEcran& r) { return {int((r.x0 + r.x1) / 2), int((r.y0 + r.y1) / 2)}; }
  // A secondary click (press and release) on a widget.
  static bool clic_droit(const RectEcran& r) {
    const auto [x, y] = milieu(r);
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "3"});
  }
  // The last widget described with that label: a menu's items come after the bar's buttons.
  static std::optional<boite::WidgetDecrit> dernier(Banc& banc, std::string_view libelle) {
    std::optional<boite::WidgetDecrit> trouve;
    for (const boite::WidgetDecrit& w : banc.widgets())
      if (w.libelle == libelle) trouve = w;
    return trouve;
  }

  DossierTemporaire d;
  const fs::path racine = d / "bib";
  std::vector<kestrani::CheminsDeCapture> captures;
  kestrani::Magasin magasin = std::make_shared<kestrani::MagasinPartage>(kestrani::MagasinDeConfiguration{});
  std::optional<Gestionnaire> vue;
  std::vector<fs::path> jetes;  // what the view's bin was handed
};

// A stand-in xdg-open first on PATH, and no session bus to ask a file manager: the folder the
// program asks to show is noted in a file.
class FauxXdgOpen {
 public:
  explicit FauxXdgOpen(const fs::path& dossier) : dossier_(dossier) {
    fs::create_directories(dossier_ / "bin");
    fs::create_directories(dossier_ / "execution");
    const fs::path script = dossier_ / "bin" / "xdg-open";
    const std::string note = (dossier_ / "dossier").string();
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << note << ".tmp'\nmv '" << note << ".tmp' '" << note
                          << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    const std::string chemin = ancien_path_ ? *ancien_path_ : std::string("/usr/bin:/bin");
    setenv("PATH", ((dossier_ / "bin").string() + ":" + chemin).c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dossier_ / "execution").c_str(), 1);
  }
  FauxXdgOpen(const FauxXdgOpen&) = delete;
  FauxXdgOpen& operator=(const FauxXdgOpen&) = delete;
  ~FauxXdgOpen() {
    remettre("PATH", ancien_path_);
    remettre("XDG_RUNTIME_DIR", ancienne_execution_);
  }
  std::optional<std::string> dossier_montre() const {
    std::ifstream f(dossier_ / "dossier");
    if (!f) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

 private:
  static std::optional<std::string> lire(const char* nom) {
    const char* v = std::getenv(nom);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void remettre(const char* nom, const std::optional<std::string>& v) {
    if (v) setenv(nom, v->c_str(), 1);
    else unsetenv(nom);
  }
  fs::path dossier_;
  std::optional<std::string> ancien_path_ = lire("PATH");
  std::optional<std::string> ancienne_execution_ = lire("XDG_RUNTIME_DIR");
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
  ASSERT_NO_FATAL_FAILURE(deposer_sur(banc, cible));
  ASSERT_EQ(cible.recus().size(), 1u);
  EXPECT_EQ(cible.recus()[0], kestrani::plateforme::uri_de_fichier(captures[1].image) + "\r\n");
  banc.sous_verrou([&] { EXPECT_FALSE(vue->message) << vue->message->texte; });
}

// A card clicked once its tooltip showed is drawn chosen, and the one chosen before is not, without
// the pointer moving again: the click hides the tooltip, and nothing else is left to bring a frame.
TEST_F(FenetreDeLaBibliotheque, UnClicApresLInfobulleSeVoitSansBougerLePointeur) {
  DEMARRER_BANC(banc, this->banc(), [&](boite::Ui& ui) { dessiner(ui); });
  ASSERT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[1])).has_value(); }, std::chrono::seconds(30)));
  banc.sous_verrou([&] { vue->selection = captures[0].image; });
  ASSERT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[0]))->choisi == true; }));
  // The pointer rests on a card, then on the next one, each time until that card's tooltip shows.
  for (const kestrani::CheminsDeCapture* c : {&captures[0], &captures[1]}) {
    const boite::Rect carte = banc.decrit(nom(*c))->rect;
    const auto [x, y] = milieu(banc.a_l_ecran(carte));
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y)}));
    ASSERT_TRUE(banc.attendre_sans_repeindre(
        [&] {
          const auto bulle = banc.decrit("infobulle");
          return bulle && bulle->rect.min.x > carte.centre().x;
        },
        std::chrono::seconds(5)));
  }
  // A hand's click: press, 80 ms, release.
  ASSERT_TRUE(xdotool({"mousedown", "1", "sleep", "0.08", "mouseup", "1"}));
  EXPECT_TRUE(banc.attendre_sans_repeindre(
      [&] { return banc.decrit(nom(captures[1]))->choisi == true && banc.decrit(nom(captures[0]))->choisi == false; },
      std::chrono::seconds(3)));
  EXPECT_EQ(banc.sous_verrou([&] { return vue->selection; }), captures[1].image);
}

// A secondary click on a card selects it and opens its menu; each item selects the card again,
// whatever was selected meanwhile, then acts on it, and the menu closes.
TEST_F(FenetreDeLaBibliotheque, MenuDUneCarte) {
  const kestrani::Textes& t = kestrani::textes();
  FauxXdgOpen xdg_open(d / "xdg");
  DEMARRER_BANC(banc, this->banc(), [&](boite::Ui& ui) { dessiner(ui); });
  ASSERT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[4])).has_value(); }, std::chrono::seconds(30)));
  const auto menu_ouvert = [&] { return dernier(banc, t.annoter).has_value(); };
  struct Cas {
    std::string_view element;
    const kestrani::CheminsDeCapture& carte;
    const kestrani::CheminsDeCapture& autre;  // selected while the menu is open
    std::function<bool()> fait;
  };
  const Cas cas[] = {
      {t.copier, captures[0], captures[1],
       [&] { return vue->image_ouverte && vue->image_ouverte->chemin == captures[0].image; }},
      {t.annoter, captures[1], captures[0],
       [&] { return vue->requetes == std::vector<std::optional<fs::path>>{captures[1].image}; }},
      {t.afficher_dans_explorateur, captures[3], captures[0],
       [&] { return xdg_open.dossier_montre() == captures[3].image.parent_path().string(); }},
      // The bottom card's menu opens where the copy's message banner lies: the menu stays above it.
      {t.mettre_a_la_corbeille, captures[4], captures[0],
       [&] { return std::find(jetes.begin(), jetes.end(), captures[4].image) != jetes.end(); }},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.element);
    banc.sous_verrou([&] { vue->selection.reset(); });
    ASSERT_TRUE(clic_droit(*banc.widget(nom(c.carte))));
    Banc::garer_le_pointeur();
    ASSERT_TRUE(banc.attendre(menu_ouvert));
    EXPECT_EQ(banc.sous_verrou([&] { return vue->selection; }), c.carte.image);
    banc.tours_de_plus(3);  // the menu takes its size and place
    // The window's items in order, the bin after a separator.
    std::optional<boite::WidgetDecrit> elements[4];
    for (std::size_t i = 0; i < 4; ++i) {
      elements[i] = dernier(banc, std::array{t.copier, t.annoter, t.afficher_dans_explorateur, t.mettre_a_la_corbeille}[i]);
      ASSERT_TRUE(elements[i]) << i;
    }
    EXPECT_FLOAT_EQ(elements[1]->rect.min.y, elements[0]->rect.max.y);
    EXPECT_FLOAT_EQ(elements[2]->rect.min.y, elements[1]->rect.max.y);
    EXPECT_GT(elements[3]->rect.min.y, elements[2]->rect.max.y);

    banc.sous_verrou([&] { vue->selection = c.autre.image; });
    const auto element = dernier(banc, c.element);
    ASSERT_TRUE(element);
    const auto [x, y] = milieu(banc.a_l_ecran(element->rect));
    cliquer(x, y);
    Banc::garer_le_pointeur();
    EXPECT_TRUE(banc.attendre(c.fait));
    EXPECT_TRUE(banc.attendre([&] { return !menu_ouvert(); }));
    banc.sous_verrou([&] { vue->requetes.clear(); });
  }
}

// Escape closes the menu and nothing else: the search and the selection stay, and the window's
// Escape acts again once the menu is gone. A click outside closes it without reaching the card. A
// menu whose card goes from the grid closes with it and leaves the keys to the window.
TEST_F(FenetreDeLaBibliotheque, CeQuiFermeLeMenu) {
  const kestrani::Textes& t = kestrani::textes();
  DEMARRER_BANC(banc, this->banc(), [&](boite::Ui& ui) { dessiner(ui); });
  ASSERT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[1])).has_value(); }, std::chrono::seconds(30)));
  const auto menu_ouvert = [&] { return dernier(banc, t.annoter).has_value(); };
  const auto selection = [&] { return banc.sous_verrou([&] { return vue->selection; }); };
  banc.sous_verrou([&] { vue->recherche = "Firefox"; });
  ASSERT_TRUE(banc.attendre([&] { return !banc.decrit(nom(captures[1])); }));

  ASSERT_TRUE(clic_droit(*banc.widget(nom(captures[3]))));
  Banc::garer_le_pointeur();
  ASSERT_TRUE(banc.attendre(menu_ouvert));
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(banc.attendre([&] { return !menu_ouvert(); }));
  banc.tours_de_plus(3);
  EXPECT_EQ(banc.sous_verrou([&] { return vue->recherche; }), "Firefox");
  EXPECT_EQ(selection(), captures[3].image);
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(banc.attendre([&] { return vue->recherche.empty(); }));
  EXPECT_EQ(selection(), captures[3].image);

  ASSERT_TRUE(banc.attendre([&] { return banc.decrit(nom(captures[1])).has_value(); }));
  ASSERT_TRUE(clic_droit(*banc.widget(nom(captures[0]))));
  Banc::garer_le_pointeur();
  ASSERT_TRUE(banc.attendre(menu_ouvert));
  EXPECT_EQ(selection(), captures[0].image);
  const auto [x, y] = milieu(*banc.widget(nom(captures[1])));
  cliquer(x, y);
  Banc::garer_le_pointeur();
  EXPECT_TRUE(banc.attendre([&] { return !menu_ouvert(); }));
  banc.tours_de_plus(3);
  EXPECT_EQ(selection(), captures[0].image);

  ASSERT_TRUE(clic_droit(*banc.widget(nom(captures[0]))));
  Banc::garer_le_pointeur();
  ASSERT_TRUE(banc.attendre(menu_ouvert));
  banc.sous_verrou([&] { vue->recherche = "Terminal"; });
  EXPECT_TRUE(banc.attendre([&] { return !banc.decrit(nom(captures[0])) && !menu_ouvert(); }));
  banc.tours_de_plus(3);
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(banc.attendre([&] { return vue->recherche.empty(); }));
}

// In the program: a search typed in the library's field, then cleared with the field's button,
// which gives the field the keyboard back. A click on a card that follows at once selects it and
// takes the keyboard from the field: a letter typed then is not searched, and the arrows move the
// selection. Twice, from each card.
TEST(BibliothequeDuProgramme, UnClicSurUneCarteApresLaRecherche) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  ProgrammeKestrani k;
  std::vector<std::string> noms;
  for (const auto& [jour, application] : {std::pair{14, "Firefox"}, std::pair{12, "Terminal"}}) {
    auto chemins = kestrani::ranger_capture(k.bibliotheque(), une_capture(std::uint32_t(jour)),
                                            *coeur::horodatage(2025, 3, std::uint32_t(jour), 10, 22, 5),
                                            provenance_de(application), kestrani::ChoixDeFiligrane{});
    ASSERT_TRUE(chemins) << chemins.error();
    noms.push_back(chemins->image.stem().string());
  }
  const kestrani::Textes& t = kestrani::TEXTES_ANGLAIS;
  ASSERT_TRUE(k.cliquer("racine", std::string(t.ouvrir_bibliotheque)));
  const auto choisie = [&](const std::string& nom) {
    const auto w = k.widget("bibliotheque", nom);
    return w && w->choisi == "1";
  };
  ASSERT_TRUE(k.attendre([&](const Releve&) { return k.widget("bibliotheque", noms[1]).has_value(); }));
  // The cards' places without a search, on screen.
  const Releve r = k.releve();
  const long x = r.entier("x bibliotheque", 0), y = r.entier("y bibliotheque", 0);
  std::vector<std::pair<std::string, std::string>> places;
  for (const std::string& nom : noms) {
    const auto w = k.widget("bibliotheque", nom);
    places.emplace_back(std::to_string(x + w->rect.cx()), std::to_string(y + w->rect.cy()));
  }
  struct Tour {
    const char* recherche;
    std::size_t carte;
    const char* fleche;
    std::size_t suivante;
  };
  for (const Tour& tour : {Tour{"Firefox", 0, "Right", 1}, Tour{"Terminal", 1, "Left", 0}}) {
    SCOPED_TRACE(tour.recherche);
    ASSERT_TRUE(k.cliquer("bibliotheque", std::string(t.aide_recherche)));
    ASSERT_TRUE(xdotool({"type", "--delay", "30", tour.recherche}));
    ASSERT_TRUE(k.attendre([&](const Releve&) { return !k.widget("bibliotheque", noms[tour.suivante]); }));
    const auto effacer = k.widget("bibliotheque", std::string(t.effacer_recherche));
    ASSERT_TRUE(effacer);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x + effacer->rect.cx()), std::to_string(y + effacer->rect.cy()),
                         "click", "1", "mousemove", places[tour.carte].first, places[tour.carte].second, "click",
                         "1"}));
    EXPECT_TRUE(k.attendre([&](const Releve&) { return choisie(noms[tour.carte]); }, 5000ms)) << "the click was lost";
    ASSERT_TRUE(xdotool({"type", "x"}));
    ASSERT_TRUE(xdotool({"key", tour.fleche}));
    EXPECT_TRUE(k.attendre([&](const Releve&) { return choisie(noms[tour.suivante]); }, 5000ms))
        << "the arrows went elsewhere";
    EXPECT_TRUE(k.widget("bibliotheque", std::string(t.aide_recherche))) << "the letter went to the search field";
  }
}

// In the program: a picture in the library whose header promises gigabytes (16384 × 16384, 16-bit
// RGBA) and whose data is damaged, 2 GiB of zeros after the header. Its thumbnail is refused from
// its first chunks: once the program rests, it has never held anything near the file's size.
TEST(BibliothequeDuProgramme, UneImageAbimeeQuiPrometDesGigaoctetsNeCoutePasSaTaille) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  ProgrammeKestrani k;
  poser_fichier_creux(k.bibliotheque() / "2024-05/geante.png", entete_png_seize_bits(16384, 16384),
                      std::uintmax_t{2} << 30);
  ASSERT_TRUE(k.cliquer("racine", std::string(kestrani::TEXTES_ANGLAIS.ouvrir_bibliotheque)));
  ASSERT_TRUE(k.attendre([&](const Releve&) { return k.widget("bibliotheque", "geante").has_value(); }));
  ASSERT_TRUE(k.au_repos());
  EXPECT_LT(memoire_de_pointe(k.processus().pid()), std::uint64_t{1} << 30);
}

// In the program: three damaged pictures of 1.1 MB whose header promises 16384 × 16384 (random
// image data under right CRCs) and four sparse ones of 1 GiB whose one IDAT announces all of it,
// its CRC wrong. Their thumbnails are refused from their first compressed bytes: together they
// never cost a gigabyte.
TEST(BibliothequeDuProgramme, DesImagesAbimeesNeCoutentQueCeQuEllesTiennent) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  ProgrammeKestrani k;
  std::vector<std::string> noms;
  for (std::uint64_t i = 0; i < 3; ++i) {
    noms.push_back("aleatoire-" + std::to_string(i));
    poser_png_aleatoire(k.bibliotheque() / "2024-05" / (noms.back() + ".png"), i);
  }
  for (int i = 0; i < 4; ++i) {
    noms.push_back("creuse-" + std::to_string(i));
    poser_png_creux(k.bibliotheque() / "2024-05" / (noms.back() + ".png"), entete_png_juste(16384, 16384, 8),
                    {{"IDAT", std::uint32_t{1} << 30, "", false}, {"IEND", 0, ""}});
  }
  ASSERT_TRUE(k.cliquer("racine", std::string(kestrani::TEXTES_ANGLAIS.ouvrir_bibliotheque)));
  ASSERT_TRUE(k.attendre([&](const Releve&) {
    return std::ranges::all_of(noms, [&](const std::string& nom) { return k.widget("bibliotheque", nom).has_value(); });
  }));
  ASSERT_TRUE(k.au_repos());
  EXPECT_LT(memoire_de_pointe(k.processus().pid()), std::uint64_t{1} << 30);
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
  ASSERT_NO_FATAL_FAILURE(deposer_sur(banc, cible));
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

  // A secondary click only opens the card's menu, without the bin; its first item opens the card.
  const kestrani::Textes& t = kestrani::textes();
  ASSERT_TRUE(clic_droit(*banc.widget(nom(captures[1]))));
  Banc::garer_le_pointeur();
  ASSERT_TRUE(banc.attendre([&] { return banc.decrit(t.ouvrir_dans_editeur).has_value(); }));
  banc.tours_de_plus(3);
  EXPECT_TRUE(banc.decrit(t.copier));
  EXPECT_TRUE(banc.decrit(t.afficher_dans_explorateur));
  EXPECT_FALSE(banc.decrit(t.mettre_a_la_corbeille));
  EXPECT_TRUE(banc.sous_verrou([&] { return tiroir->requetes.empty(); }));
  const auto [ox, oy] = milieu(*banc.widget(t.ouvrir_dans_editeur));
  cliquer(ox, oy);
  Banc::garer_le_pointeur();
  ASSERT_TRUE(banc.attendre([&] { return !tiroir->requetes.empty(); }));
  EXPECT_EQ(banc.sous_verrou([&] { return tiroir->requetes; }), (std::vector<std::optional<fs::path>>{captures[1].image}));
  EXPECT_TRUE(banc.attendre([&] { return !banc.decrit(t.ouvrir_dans_editeur); }));

  banc.sous_verrou([&] { sans_bibliotheque = true; });
  EXPECT_TRUE(banc.attendre([&] { return banc.decrit("no Pictures folder").has_value(); }));
  EXPECT_TRUE(banc.decrit(kestrani::textes().bibliotheque_ne_s_ouvre_pas));
}

// The drawer at its narrowest and usual widths, in both languages (one per process: the language
// is set once), drawn in a bench window over libraries made in a temporary folder.
class TiroirEtroit : public testing::TestWithParam<std::string> {
 protected:
  static constexpr float HAUTEUR = 600;
  static constexpr float LARGEURS[] = {212, 228};

  void SetUp() override { kestrani::installer_langue(GetParam(), {}); }

  // A library of n captures of 14 September 2025 (one filed, the others copies of its visible
  // image): the longest month name in both languages.
  fs::path bibliotheque(const std::string& nom, int n) {
    const fs::path racine = d / nom;
    fs::create_directories(racine);
    if (n == 0) return racine;
    auto chemins = kestrani::ranger_capture(racine, une_capture(1), *coeur::horodatage(2025, 9, 14, 10, 22, 5),
                                            provenance_de("Firefox"), kestrani::ChoixDeFiligrane{});
    EXPECT_TRUE(chemins);
    for (int i = 1; i < n && chemins; ++i)
      fs::copy_file(chemins->image, chemins->image.parent_path() / fmt::format("2025-09-14 11.{:02}.{:02}.png", i / 60, i % 60));
    return racine;
  }

  // The drawer of the library at `racine`, `largeur` wide, its view made in the first frame.
  void dessiner_tiroir(boite::Ui& ui, const fs::path& racine, float largeur) {
    if (!tiroir) {
      tiroir = kestrani::nouveau_gestionnaire(ui.contexte(), racine, kestrani::ModeBibliotheque::Tiroir,
                                              boite::ID_RACINE, "", magasin);
    }
    boite::Ui u = ui.enfant(boite::Rect({0, 0}, {largeur, HAUTEUR}), boite::Disposition::haut_bas());
    kestrani::panneau_du_tiroir(u, "Editor", &*tiroir, std::nullopt);
  }

  inline static const ReglagesDuBanc REGLAGES{"windows", false, {300, HAUTEUR}, {0, 40}};
  DossierTemporaire d;
  kestrani::Magasin magasin = std::make_shared<kestrani::MagasinPartage>(kestrani::MagasinDeConfiguration{});
  std::optional<Gestionnaire> tiroir;
};

// The empty and no-match states keep their texts inside the box they centre, 16 in from each
// side: the title wraps as the subtitle does.
TEST_P(TiroirEtroit, EncartsVidesDansLaLargeur) {
  const kestrani::Textes& t = kestrani::textes();
  const fs::path vide = bibliotheque("vide", 0), une = bibliotheque("une", 1);
  float largeur = LARGEURS[0];
  std::optional<Gestionnaire> sans_capture, sans_reponse;
  bool chercher = false;
  DEMARRER_BANC(banc, REGLAGES, [&](boite::Ui& ui) {
    if (!sans_capture) {
      sans_capture = kestrani::nouveau_gestionnaire(ui.contexte(), vide, kestrani::ModeBibliotheque::Tiroir,
                                                    boite::ID_RACINE, "", magasin);
      sans_reponse = kestrani::nouveau_gestionnaire(ui.contexte(), une, kestrani::ModeBibliotheque::Tiroir,
                                                    boite::ID_RACINE, "", magasin);
      sans_reponse->recherche = "introuvable";
    }
    boite::Ui tiroir = ui.enfant(boite::Rect({0, 0}, {largeur, HAUTEUR}), boite::Disposition::haut_bas());
    kestrani::panneau_du_tiroir(tiroir, "Editor", chercher ? &*sans_reponse : &*sans_capture, std::nullopt);
  });
  for (const float l : LARGEURS) {
    for (const bool recherche : {false, true}) {
      banc.sous_verrou([&] {
        largeur = l;
        chercher = recherche;
      });
      ASSERT_TRUE(banc.tours_de_plus(2));  // a frame begun after the change
      const std::string titre = recherche ? t.rien_ne_repond("introuvable") : std::string(t.aucune_capture);
      const std::string sous_titre = recherche ? std::string(t.portee_recherche) : t.accueil_bibliotheque(t.impr_ecran);
      SCOPED_TRACE(titre + " at " + std::to_string(l));
      ASSERT_TRUE(banc.attendre([&] { return banc.decrit(titre) && banc.decrit(sous_titre); }, 30s));
      const boite::Rect r_titre = banc.decrit(titre)->rect, r_sous = banc.decrit(sous_titre)->rect;
      for (const boite::Rect& r : {r_titre, r_sous}) {
        EXPECT_GE(r.min.x, 16.0f);
        EXPECT_LE(r.max.x, l - 16.0f);
        EXPECT_GT(r.min.y, 44.0f);  // below the search bar
        EXPECT_LT(r.max.y, HAUTEUR - 40.0f);
      }
      EXPECT_LE(r_titre.max.y, r_sous.min.y);
    }
  }
}

// A month's header keeps its count of captures within its row, before the scroll bar, when the
// count is long: the count gives way, never the month.
TEST_P(TiroirEtroit, EnTeteDeMoisDansSaRangee) {
  const kestrani::Textes& t = kestrani::textes();
  const fs::path racine = bibliotheque("cent-quarante", 140);
  float largeur = LARGEURS[0];
  DEMARRER_BANC(banc, REGLAGES, [&](boite::Ui& ui) { dessiner_tiroir(ui, racine, largeur); });
  const std::string mois = kestrani::titre_d_en_tete("2025-09", t), nombre = t.nombre_de_captures(140);
  // The header's texts, not the state line's, which also gives the count.
  const auto dans = [&](const std::string& libelle, const boite::Rect& rangee) {
    std::optional<boite::Rect> r;
    for (const boite::WidgetDecrit& w : banc.widgets())
      if (w.libelle == libelle && w.rect.min.y >= rangee.min.y && w.rect.max.y <= rangee.max.y) r = w.rect;
    return r;
  };
  for (const float l : LARGEURS) {
    banc.sous_verrou([&] { largeur = l; });
    ASSERT_TRUE(banc.tours_de_plus(2));
    SCOPED_TRACE(mois + " " + nombre + " at " + std::to_string(l));
    ASSERT_TRUE(banc.attendre([&] { return banc.decrit("en-tete-de-mois").has_value(); }, 30s));
    const boite::Rect rangee = banc.decrit("en-tete-de-mois")->rect;
    const std::optional<boite::Rect> r_mois = dans(mois, rangee), r_nombre = dans(nombre, rangee);
    ASSERT_TRUE(r_mois && r_nombre);
    EXPECT_LT(rangee.max.x, l - 12.0f);  // the scroll bar is there
    EXPECT_EQ(r_mois->min.x, rangee.min.x);
    EXPECT_LE(r_mois->max.x + 10.0f, r_nombre->min.x);
    EXPECT_LE(r_nombre->max.x, rangee.max.x);
  }
}

// The notice of captures without a visible image keeps its button inside its box, before the
// scroll bar: a label too long for the drawer is cut, and the button still bears its whole name.
TEST_P(TiroirEtroit, BoutonDeLAvisDansSaBoite) {
  const kestrani::Textes& t = kestrani::textes();
  const fs::path racine = bibliotheque("sans-image", 140);
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(racine))
    if (e.path().extension() == ".png" && e.path().filename().string().find("Firefox") != std::string::npos &&
        e.path().parent_path().filename() != ".originaux")
      fs::remove(e.path());
  float largeur = LARGEURS[0];
  DEMARRER_BANC(banc, REGLAGES, [&](boite::Ui& ui) { dessiner_tiroir(ui, racine, largeur); });
  for (const float l : LARGEURS) {
    banc.sous_verrou([&] { largeur = l; });
    ASSERT_TRUE(banc.tours_de_plus(2));
    SCOPED_TRACE(std::to_string(l));
    // The button by its whole name (the drawer's bar has a button whose name starts alike).
    const auto bouton_de_l_avis = [&] {
      std::optional<boite::Rect> r;
      for (const boite::WidgetDecrit& w : banc.widgets())
        if (w.libelle == t.ouvrir_bibliotheque) r = w.rect;
      return r;
    };
    ASSERT_TRUE(banc.attendre([&] { return bouton_de_l_avis() && banc.decrit("en-tete-de-mois"); }, 30s));
    // The notice spans the grid's width, as the month's header below it does.
    const boite::Rect rangee = banc.decrit("en-tete-de-mois")->rect, bouton = *bouton_de_l_avis();
    EXPECT_LT(rangee.max.x, l - 12.0f);  // the scroll bar is there
    EXPECT_GE(bouton.min.x, rangee.min.x + 14);
    EXPECT_LE(bouton.max.x, rangee.max.x - 14);
  }
}

INSTANTIATE_TEST_SUITE_P(Langues, TiroirEtroit, testing::Values("fr", "en"),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
