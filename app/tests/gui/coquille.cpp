// The program itself under the private display: "--version" without a display, the home
// window's size per flavour and its background per theme, quitting by the window manager's
// close, the buttons that open the child windows, in English and in French, a window another
// program destroys coming back, why the tray icon is missing said in either, the home window
// following a settings change without input, the home window back where the user put it after a
// capture, with and without a window manager, and an update installed from an overlay.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "../dossier_temporaire.hpp"
#include "../serveur_http_essai.hpp"
#include "../superposition.hpp"
#include "configuration.hpp"
#include "document.hpp"
#include "kestrani_essai.hpp"
#include "plateforme/processus.hpp"
#include "theme.hpp"
// Last: Xlib's macros would break the headers above.
#include "fenetre_coloree.hpp"
#include "openbox_essai.hpp"

using namespace essai_gui;

namespace {

// The root window: it has drawn, and the X server shows it under its title.
std::optional<FenetreX11> attendre_racine(const ProgrammeKestrani& k, const ConnexionX11& x) {
  std::optional<FenetreX11> f;
  attendre_que([&] {
    if (!k.releve().valeurs.count("fenetre racine")) return false;
    f = x.fenetre("Kestrani");
    return f && f->visible;
  });
  return f;
}

std::string lire(const std::filesystem::path& p) {
  std::ifstream f(p);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(Kestrani, VersionWithoutADisplay) {
  const char* avant = std::getenv("DISPLAY");
  std::string display = avant ? avant : "";
  unsetenv("DISPLAY");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--version"}, {"a.png", "--version", "--factice"}}) {
    ProgrammeKestrani k(OptionsKestrani().arguments(arguments));
    EXPECT_EQ(k.attendre_fin(), 0);
    EXPECT_EQ(lire(k.dossier() / "sortie"), "kestrani 0.4.0\n");
    EXPECT_FALSE(std::filesystem::exists(k.releve_chemin()));
  }
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

TEST(Kestrani, HomeWindowSizePerFlavour) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  struct Cas {
    const char* systeme;
    int largeur, hauteur;
  };
  for (const Cas& c : {Cas{"macos", 520, 356}, Cas{"linux", 600, 388}, Cas{"windows", 580, 378}, Cas{"Linux", 580, 378}}) {
    SCOPED_TRACE(c.systeme);
    ProgrammeKestrani k(OptionsKestrani().avec("KESTRANI_SYSTEME", c.systeme));
    std::optional<FenetreX11> f = attendre_racine(k, x);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->largeur, c.largeur);
    // Its notices fit: the window keeps its base height.
    EXPECT_EQ(k.releve().reel("hauteur_bandeau"), 0.0);
    EXPECT_EQ(f->hauteur, c.hauteur);
    EXPECT_EQ(x.propriete(f->id, "WM_CLASS"), std::string("kestrani\0kestrani\0", 18));
  }
}

TEST(Kestrani, BackgroundAndTitleBarFollowTheTheme) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  for (bool sombre : {false, true}) {
    SCOPED_TRACE(sombre ? "sombre" : "clair");
    ProgrammeKestrani k(OptionsKestrani().avec("KESTRANI_THEME", sombre ? "sombre" : "clair"));
    std::optional<FenetreX11> f = attendre_racine(k, x);
    ASSERT_TRUE(f);
    EXPECT_TRUE(attendre_que([&] { return x.propriete(f->id, "_GTK_THEME_VARIANT") == (sombre ? "dark" : "light"); }));
    const kestrani::Palette p = kestrani::palette_du_theme(kestrani::Systeme::Windows, sombre, std::nullopt);
    // A point of the 22-point margin, left of the notices.
    std::array<int, 3> attendu{p.fond.r, p.fond.g, p.fond.b};
    std::optional<Capture> ecran;
    EXPECT_TRUE(attendre_que([&] {
      ecran = capturer_ecran(k.dossier());
      return ecran && ecran->pixel(f->x + 8, f->y + 200) == attendu;
    }));
  }
}

TEST(Kestrani, ClosingTheHomeWindowWithoutATrayQuits) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  ProgrammeKestrani k;
  std::optional<FenetreX11> f = attendre_racine(k, x);
  ASSERT_TRUE(f);
  x.demander_fermeture(f->id);
  EXPECT_EQ(k.attendre_fin(), 0);
}

TEST(Kestrani, ClosingTheHomeWindowClosesAnOpenEditorThenQuits) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  // A file on the command line opens the editor beside the home window.
  ProgrammeKestrani k(OptionsKestrani().arguments({"capture.png"}));
  std::optional<FenetreX11> f = attendre_racine(k, x);
  ASSERT_TRUE(f);
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  EXPECT_TRUE(x.fenetre("Editor — Kestrani"));
  x.demander_fermeture(f->id);
  EXPECT_EQ(k.attendre_fin(), 0);
}

TEST(Kestrani, ButtonsOpenTheChildWindowsWithTheirTitles) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  struct Fenetre {
    const char* nom;
    const char* bouton;
    const char* titre;
  };
  struct Cas {
    const char* langue;
    std::vector<Fenetre> fenetres;
  };
  const Cas cas[] = {
      {"en",
       {{"reglages", "Settings", "Settings — Kestrani"},
        {"bibliotheque", "Open Library", "Library — Kestrani"},
        {"editeur", "Open Editor", "Editor — Kestrani"}}},
      {"fr",
       {{"reglages", "Paramètres", "Paramètres — Kestrani"},
        {"bibliotheque", "Ouvrir la bibliothèque", "Bibliothèque — Kestrani"},
        {"editeur", "Ouvrir l'éditeur", "Éditeur — Kestrani"}}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.langue);
    ProgrammeKestrani k(OptionsKestrani().langue(c.langue));
    ASSERT_TRUE(attendre_racine(k, x));
    for (const Fenetre& fenetre : c.fenetres) {
      SCOPED_TRACE(fenetre.nom);
      ASSERT_TRUE(k.cliquer("racine", fenetre.bouton));
      ASSERT_TRUE(k.attendre_fenetre(fenetre.nom));
      std::optional<FenetreX11> enfant;
      ASSERT_TRUE(attendre_que([&] { return (enfant = x.fenetre(fenetre.titre)) && enfant->visible; }));
      // It takes the focus, and closes from its title bar (it lies over the home window).
      EXPECT_TRUE(k.attendre([&](const Releve& r) { return r.entier(std::string("focus ") + fenetre.nom) == 1; }));
      x.demander_fermeture(enfant->id);
      EXPECT_TRUE(k.attendre_absence(fenetre.nom));
      EXPECT_TRUE(attendre_que([&] { return !x.fenetre(fenetre.titre); }));
    }
  }
}

// A window of the program destroyed by another program (a session tool, a window manager gone
// wrong): the program goes on, and the window comes back where it stood, drawn and answering: the
// library closes from its title bar, and the home window, itself made again, opens the settings.
TEST(Kestrani, AWindowAnotherProgramDestroysComesBack) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  // The program's windows come and go while they are listed.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  struct Cas {
    const char* nom;     // in the record
    const char* bouton;  // of the home window, that opens it (none: the home window)
    const char* titre;
  };
  const Cas cas[] = {{"bibliotheque", "Open Library", "Library — Kestrani"}, {"racine", nullptr, "Kestrani"}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ProgrammeKestrani k;
    ASSERT_TRUE(attendre_racine(k, x));
    if (c.bouton) {
      ASSERT_TRUE(k.cliquer("racine", c.bouton));
    }
    std::optional<FenetreX11> avant, apres;
    ASSERT_TRUE(attendre_que([&] { return (avant = x.fenetre(c.titre)) && avant->visible; }));
    // A pixel of its bottom-right corner, once drawn.
    const auto coin = [&](const FenetreX11& f) -> std::optional<std::array<int, 3>> {
      const std::optional<Capture> ecran = capturer_ecran(k.dossier());
      if (!ecran) return std::nullopt;
      return ecran->pixel(f.x + f.largeur - 4, f.y + f.hauteur - 4);
    };
    std::optional<std::array<int, 3>> pixel;
    ASSERT_TRUE(attendre_que([&] { return (pixel = coin(*avant)) && *pixel != std::array<int, 3>{0, 0, 0}; }));

    x.detruire(avant->id);
    ASSERT_TRUE(attendre_que([&] { return (apres = x.fenetre(c.titre)) && apres->id != avant->id && apres->visible; }))
        << "the window did not come back";
    EXPECT_EQ((std::array{apres->x, apres->y, apres->largeur, apres->hauteur}),
              (std::array{avant->x, avant->y, avant->largeur, avant->hauteur}));
    EXPECT_TRUE(attendre_que([&] { return coin(*apres) == pixel; })) << "the window is not drawn as it was";
    if (c.bouton) {
      x.demander_fermeture(apres->id);
      EXPECT_TRUE(k.attendre_absence(c.nom));
    }
    ASSERT_TRUE(k.cliquer("racine", "Settings"));
    EXPECT_TRUE(k.attendre_fenetre("reglages"));
  }
}

// Without a session bus the home window says the tray icon is unavailable, and why, in the
// interface's language: the words of the program's own are translated, the system's stay.
TEST(Kestrani, WhyTheTrayIconIsMissingIsSaidInTheInterfacesLanguage) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  const std::string systeme = std::make_error_code(std::errc::no_such_file_or_directory).message();
  struct Cas {
    const char* langue;
    std::string debut;
  };
  const Cas cas[] = {
      {"en", "Notification area icon unavailable (no session bus (" + systeme + ")):"},
      {"fr", "Icône de la zone de notification indisponible (pas de bus de session (" + systeme + ")) :"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.langue);
    ProgrammeKestrani k(OptionsKestrani().langue(c.langue));
    EXPECT_TRUE(k.attendre([&](const Releve& r) {
      return std::ranges::any_of(r.widgets, [&](const std::string& ligne) {
        const WidgetDuReleve w = lire_widget(ligne, true);
        return w.fenetre == "racine" && w.libelle.starts_with(c.debut);
      });
    }));
  }
}

// The home window follows the configuration the settings window changes: started on an unreadable
// file, it warns that no watermark is applied; once an update mode is picked in the settings, the
// warning goes from the home window at once, though neither pointer nor key comes to it.
TEST(Kestrani, TheHomeWindowShowsASettingsChangeWithoutInput) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  ProgrammeKestrani k(OptionsKestrani().configuration("not a configuration"));
  const auto avertit = [](const Releve& r) {
    for (const std::string& ligne : r.widgets)
      if (const WidgetDuReleve w = lire_widget(ligne, true);
          w.fenetre == "racine" && w.libelle.starts_with("Configuration unreadable, no watermark is applied"))
        return true;
    return false;
  };
  ASSERT_TRUE(k.attendre(avertit));
  ASSERT_TRUE(k.cliquer("racine", "Settings"));
  ASSERT_TRUE(k.attendre_fenetre("reglages"));
  ASSERT_TRUE(k.cliquer("reglages", "Manual"));
  EXPECT_TRUE(k.attendre([&](const Releve& r) { return !avertit(r); })) << "the home window still warns";
}

// Installed on an overlay whose lower layer holds the program and its hard link "kestri" (a live
// session's or a container's root), once a change of its mode copied it up: the program finds
// itself all the same, and in automatic mode puts the release server's new version in place of
// both.
TEST(Kestrani, AnUpdateInstallsFromAnOverlayThatCopiedTheProgramUp) {
  namespace fs = std::filesystem;
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire base;
  Superposition overlay(base.chemin(), [](const fs::path& dessous) {
    fs::create_directories(dessous / "bin");
    fs::copy_file(KESTRANI_EXE, dessous / "bin" / "kestrani");
    fs::create_hard_link(dessous / "bin" / "kestrani", dessous / "bin" / "kestri");
  });
  if (overlay.absent()) GTEST_SKIP() << *overlay.absent();
  const fs::path bin = overlay.racine() / "bin";
  fs::permissions(bin / "kestrani", fs::perms(0755));

  // The release 0.5.0, whose programs answer their version as Kestrani's do.
  const std::string racine = "kestrani-0.5.0-linux-x86_64";
  const std::string nouveau = "#!/bin/sh\necho kestrani 0.5.0\n";
  const std::string nouveau_court = "#!/bin/sh\n# kestri\necho kestrani 0.5.0\n";
  poser_fichier(base / "source" / racine / "kestrani", nouveau);
  poser_fichier(base / "source" / racine / "kestri", nouveau_court);
  for (const char* nom : {"kestrani", "kestri"}) fs::permissions(base / "source" / racine / nom, fs::perms(0755));
  const fs::path archive = base / (racine + ".tar.gz");
  const auto tar = kestrani::plateforme::executer_programme(
      "/usr/bin/tar", {"-c", "-z", "-f", archive.string(), "-C", (base / "source").string(), racine});
  ASSERT_TRUE(tar && tar->reussi());
  const std::string octets = lire(archive);
  const std::string empreinte =
      coeur::empreinte_sha256(std::span(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()));
  essai::ServeurHttp serveur;
  serveur.servir("/releases/latest",
                 {200,
                  R"({"name": "Kestrani 0.5.0", "tag_name": "v0.5.0", "upcoming_release": false, "assets": {"links": [)"
                  R"({"name": ")" + archive.filename().string() + R"(", "url": ")" + serveur.origine() + "uploads/" +
                      archive.filename().string() + R"("}, {"name": "SHA256SUMS", "url": ")" + serveur.origine() +
                      R"(uploads/SHA256SUMS"}]}})",
                  "", true});
  serveur.servir("/uploads/" + archive.filename().string(), {200, octets, "", true});
  serveur.servir("/uploads/SHA256SUMS", {200, empreinte + "  " + archive.filename().string() + "\n", "", true});

  coeur::Configuration c = coeur::configuration_par_defaut();
  c.langue = "en";
  c.mise_a_jour = coeur::ModeDeMiseAJour::automatique;
  ProgrammeKestrani k(OptionsKestrani()
                          .programme(bin / "kestrani")
                          .configuration(coeur::ecrire_configuration(c))
                          .avec("KESTRANI_MISES_A_JOUR", serveur.origine() + "releases/latest")
                          .avec("no_proxy", "*"));
  // The first check comes 15 seconds after the start.
  const std::string installee = "Version 0.5.0 is installed: relaunch Kestrani to use it.";
  ASSERT_TRUE(k.attendre([&](const Releve&) { return k.widget("racine", installee).has_value(); },
                         std::chrono::seconds(120)))
      << testing::PrintToString(k.releve().widgets);
  EXPECT_TRUE(lire(bin / "kestrani") == nouveau) << "kestrani was not replaced";
  EXPECT_TRUE(lire(bin / "kestri") == nouveau_court) << "kestri was not replaced";
}

// The home window, moved by the user, comes back where they put it after a capture whose popup
// they closed (the root window was the popup, in the screen's bottom-right corner, meanwhile), and
// after Print then Escape (the window hidden, then mapped again).
TEST_P(SurLeBureau, TheHomeWindowComesBackWhereTheUserPutIt) {
  // A desktop with another program's window on it.
  FenetreColoree mire;
  ASSERT_TRUE(mire.ouverte());
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  ProgrammeKestrani k;
  const std::optional<FenetreX11> racine = attendre_racine(k, x);
  ASSERT_TRUE(racine);
  // The window as X shows it, once it shows as wanted.
  const auto montree = [&](const std::function<bool(const FenetreX11&)>& voulue) {
    std::optional<FenetreX11> f;
    attendre_que([&] { return (f = x.fenetre("Kestrani")) && f->visible && voulue(*f); });
    return f;
  };
  struct Cas {
    const char* nom;
    int x, y;
    bool popup;  // a region captured, its popup closed; else Escape on the overlay
  };
  for (const Cas& c : {Cas{"a capture, its popup closed", 300, 200, true}, Cas{"Print, then Escape", 500, 260, false}}) {
    SCOPED_TRACE(c.nom);
    ASSERT_TRUE(xdotool({"windowmove", std::to_string(racine->id), std::to_string(c.x), std::to_string(c.y)}));
    ASSERT_TRUE(montree([&](const FenetreX11& f) { return f.x == c.x && f.y == c.y; })) << "the window did not move";
    ASSERT_TRUE(xdotool({"mousemove", "40", "1150"}));
    const Releve avant = k.releve();
    ASSERT_TRUE(xdotool({"key", "Print"}));
    ASSERT_TRUE(k.attendre_etape("Selection"));
    ASSERT_TRUE(k.attendre_un_calque_au_clavier(avant)) << "no overlay took the keyboard";
    if (c.popup) {
      ASSERT_TRUE(glisser(950, 250, 1300, 480));
      ASSERT_TRUE(k.attendre_etape("Vignette"));
      // The popup in its own place: 16 in from the right and the bottom of the screen.
      const std::optional<FenetreX11> popup =
          montree([](const FenetreX11& f) { return f.largeur == 304 && f.x + f.largeur == 2080 - 16; });
      ASSERT_TRUE(popup) << "no popup in the screen's corner";
      EXPECT_EQ(popup->y + popup->hauteur, 1200 - 16);
      ASSERT_TRUE(k.cliquer("racine", "Close"));
    } else {
      ASSERT_TRUE(xdotool({"key", "Escape"}));
    }
    ASSERT_TRUE(k.attendre_etape("Accueil"));
    std::optional<FenetreX11> f;
    EXPECT_TRUE(attendre_que([&] {
      f = x.fenetre("Kestrani");
      return f && f->visible && std::array{f->x, f->y, f->largeur, f->hauteur} == std::array{c.x, c.y, 580, 378};
    })) << (f ? testing::PrintToString(std::array{f->x, f->y, f->largeur, f->hauteur}) : "no home window");
  }
}

INSTANTIATE_TEST_SUITE_P(Bureaux, SurLeBureau, testing::Values(false, true), nom_du_bureau);

}  // namespace
