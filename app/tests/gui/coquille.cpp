// The program itself under the private display: "--version" without a display, the home
// window's size per flavour and its background per theme, quitting by the window manager's
// close, the buttons that open the child windows, in English and in French, a window another
// program destroys coming back, why the tray icon is missing said in either, the home window
// following a settings change without input, the standard streams it was started without, its
// configuration that never ends said unreadable at once, a socket or a FIFO as its configuration
// said not a regular file and never opened, its record written into a FIFO, a FIFO no one reads
// never opened for reading, and never through a link at its temporary name, a settings change
// just before the session's end (an end signal, the X server gone), an end signal while the start
// waits for a previous copy, an end signal while the library draws old images again, the end
// within its bound while another process holds a capture's lock, while a filing waits (a second
// signal ending it at once), while an installed program is slow to answer its version, during an
// install's trial and while another client takes a large copied image, and with and without a
// window manager, the home window back where the user put it after a capture and the overlay's
// keys kept from a window that takes the focus, the overlay another program takes off the screen
// coming back with them, and the capture's popup destroyed by another program coming back as it
// was; under a window manager, the program answering while the home window is minimized, and a
// capture's popup shown on the desktop the user is on; under openbox, icewm and fluxbox, the popup
// kept above a window clicked after a capture made while the home window was on another desktop
// or minimized, and the home window back from the popup at the normal level, with its frame and
// place; the home window within a small screen after Print then Escape; a move to the bin a kill
// cut, finished when the program starts again; a linked folder of originals named by the
// library's notice, no capture said to have no document; a filing a kill cut, its capture's lock
// held by another copy, left for a later start; an update installed from an overlay, one that
// another copy made as this one started, and a check after the installation's folder moved.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../arret_sur_appel.hpp"
#include "../bibliotheque_essais.hpp"
#include "../dossier_temporaire.hpp"
#include "../ecrivain_qui_attend.hpp"
#include "../plafond_d_adresses.hpp"
#include "../serveur_http_essai.hpp"
#include "../superposition.hpp"
#include "../variable_d_environnement.hpp"
#include "bibliotheque/classement.hpp"
#include "bibliotheque/lecture.hpp"
#include "bibliotheque/reprise.hpp"
#include "bibliotheque/visible.hpp"
#include "configuration.hpp"
#include "document.hpp"
#include "image.hpp"
#include "kestrani_essai.hpp"
#include "mise_a_jour/versions.hpp"
#include "plateforme/descripteur.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/parallele.hpp"
#include "plateforme/processus.hpp"
#include "theme.hpp"
#include "xvfb_prive.hpp"
// Last: Xlib's macros would break the headers above.
#include "fenetre_coloree.hpp"
#include "gestionnaire_essai.hpp"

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

// A change in the settings window, applied and not written yet: the update mode from Manual (the
// tests' configuration) to Ask first. The file is written 600 ms later.
bool changer_le_mode_de_mise_a_jour(const ProgrammeKestrani& k) {
  return k.attendre_fenetre("racine") && k.cliquer("racine", "Settings") && k.attendre_fenetre("reglages") &&
         k.cliquer("reglages", "Ask first") &&
         attendre_que([&] { return k.widget("reglages", "Applied; saving…").has_value(); });
}

// How long the tests give the program's end from its request: its bound of 2 s, and as much again
// for a loaded machine.
constexpr std::chrono::seconds FIN_BORNEE{4};

// Whether a thread of process `pid` is inside the system call `numero` (waiting there).
bool un_fil_dans_l_appel(pid_t pid, long numero) {
  std::error_code e;
  for (const auto& tache : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", e)) {
    std::ifstream f(tache.path() / "syscall");
    long appel = -1;
    if ((f >> appel) && appel == numero) return true;
  }
  return false;
}

// Whether signal `signal` sent to process `pid` waits there, untaken.
bool signal_en_attente(pid_t pid, int signal) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string ligne; std::getline(f, ligne);)
    if (ligne.starts_with("ShdPnd:")) return (std::stoull(ligne.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// The folder `dossier` locked (flock) by this process while it lives, as another copy of the
// program at work in it, or stuck, holds it.
class VerrouTenu {
 public:
  explicit VerrouTenu(const std::filesystem::path& dossier)
      : fd_(::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        tenu_(fd_.valide() && ::flock(fd_.get(), LOCK_EX) == 0) {}
  bool tenu() const { return tenu_; }

 private:
  kestrani::plateforme::Descripteur fd_;
  bool tenu_;
};

// The update mode the configuration file holds; none when it does not read.
std::optional<coeur::ModeDeMiseAJour> mode_enregistre(const ProgrammeKestrani& k) {
  const auto configuration = coeur::lire_configuration(lire(k.configuration()));
  if (!configuration) return std::nullopt;
  return configuration->mise_a_jour;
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

// Started with its standard streams closed, the program opens them on /dev/null before anything
// else takes their numbers (its X connection, a pipe of the windowing library): what it writes on
// its standard error goes nowhere, and it works as usual.
TEST(Kestrani, StartedWithItsStandardStreamsClosedItHasThemOnDevNull) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  ProgrammeKestrani k(OptionsKestrani().flux_standard_fermes());
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  const std::filesystem::path descripteurs = "/proc/" + std::to_string(k.processus().pid()) + "/fd";
  for (const char* flux : {"0", "1", "2"}) {
    std::error_code e;
    EXPECT_EQ(std::filesystem::read_symlink(descripteurs / flux, e), "/dev/null") << "descriptor " << flux;
  }
  ASSERT_TRUE(k.cliquer("racine", "Settings"));
  EXPECT_TRUE(k.attendre_fenetre("reglages"));
}

// A configuration linked to the zero device, which never ends: the home window says at once why it
// is unreadable, in the interface's language. The program inherits an address space capped 2 GiB
// above the test's: a file read whole fails there instead of taking the machine's memory.
TEST(Kestrani, AConfigurationThatNeverEndsIsSaidUnreadableAtOnce) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire d;
  const std::string configuration = (d / "configuration.json").string();
  std::filesystem::create_symlink("/dev/zero", configuration);
  std::optional<ProgrammeKestrani> k;
  {
    const PlafondDAdresses plafond(std::uint64_t{2} << 30);
    k.emplace(OptionsKestrani().avec("KESTRANI_CONFIGURATION", configuration));
  }
  const std::string avertissement = "Configuration unreadable, no watermark is applied: the configuration is "
                                    "unreadable — " + configuration + ": not a regular file (" + configuration + ")";
  EXPECT_TRUE(k->attendre([&](const Releve&) { return k->widget("racine", avertissement).has_value(); }));
}

// A socket, and a FIFO a writer waits on, at the configuration's place: the home window says each
// is not a regular file, and the FIFO was never opened (its writer still waits).
TEST(Kestrani, ASocketOrAFifoAsTheConfigurationIsSaidNotARegularFile) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  enum class Genre { Socket, Tube };
  for (const Genre genre : {Genre::Socket, Genre::Tube}) {
    SCOPED_TRACE(genre == Genre::Socket ? "socket" : "FIFO");
    DossierTemporaire d;
    const std::string configuration = (d / "configuration.json").string();
    std::optional<EcrivainQuiAttend> ecrivain;
    if (genre == Genre::Socket) {
      const kestrani::plateforme::Descripteur s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_un adresse{};
      adresse.sun_family = AF_UNIX;
      ASSERT_LT(configuration.size(), sizeof adresse.sun_path);
      std::memcpy(adresse.sun_path, configuration.c_str(), configuration.size());
      ASSERT_EQ(::bind(s.get(), reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse), 0);
    } else {
      ASSERT_EQ(::mkfifo(configuration.c_str(), 0600), 0);
      ecrivain.emplace(configuration);
      ASSERT_TRUE(attendre_que([&] { return ecrivain->attend(); }));
    }
    ProgrammeKestrani k(OptionsKestrani().avec("KESTRANI_CONFIGURATION", configuration));
    const std::string avertissement = "Configuration unreadable, no watermark is applied: the configuration is "
                                      "unreadable — " + configuration + ": not a regular file (" + configuration + ")";
    EXPECT_TRUE(k.attendre([&](const Releve&) { return k.widget("racine", avertissement).has_value(); }));
    if (ecrivain) {
      EXPECT_FALSE(ecrivain->passe());
      EXPECT_TRUE(std::filesystem::is_fifo(configuration));
    }
  }
}

// Its record named at a FIFO (as at the null device, to keep nothing) goes into it as it stands,
// and the FIFO is never replaced by a file.
TEST(Kestrani, ItsRecordNamedAtAFifoGoesIntoIt) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire d;
  const std::filesystem::path tube = d / "releve";
  ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
  // Open until the program is gone.
  const kestrani::plateforme::Descripteur lecteur(::open(tube.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(lecteur.valide());
  ProgrammeKestrani k(OptionsKestrani().avec("KESTRANI_RELEVE", tube.string()));
  std::string lu;
  EXPECT_TRUE(attendre_que([&] {
    char morceau[4096];
    for (ssize_t n; (n = ::read(lecteur.get(), morceau, sizeof morceau)) > 0;)
      lu.append(morceau, static_cast<std::size_t>(n));
    return lu.find("fenetre racine ") != std::string::npos;
  }));
  EXPECT_TRUE(std::filesystem::is_fifo(tube));
}

// Its record named at a FIFO that no one reads, a writer waiting there for a reader: the program
// shows its home window and draws its frames, the record going nowhere, and never lets that writer
// through, as opening the FIFO for reading would.
TEST(Kestrani, ItsRecordNamedAtAFifoNoOneReadsNeverLetsAWaitingWriterThrough) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire d;
  const std::filesystem::path tube = d / "releve";
  ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
  EcrivainQuiAttend ecrivain(tube);
  ASSERT_TRUE(attendre_que([&] { return ecrivain.attend(); }));
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  ProgrammeKestrani k(OptionsKestrani().avec("KESTRANI_RELEVE", tube.string()));
  ASSERT_TRUE(attendre_que([&] {
    const std::optional<FenetreX11> f = x.fenetre("Kestrani");
    return f && f->visible;
  }));
  ASSERT_TRUE(k.au_repos());
  EXPECT_FALSE(ecrivain.passe());
  EXPECT_TRUE(std::filesystem::is_fifo(tube));
}

// Its record's temporary names taken by links to other files, the one it was once written through
// and the one its writer makes: the record is written afresh beside them, each link left as it
// is, the files they lead to untouched.
TEST(Kestrani, ItsRecordIsNeverWrittenThroughALinkAtItsTemporaryName) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire d;
  const std::filesystem::path releve = d / "releve";
  poser_fichier(d / "autre", "intact");
  std::filesystem::create_symlink(d / "autre", d / "releve.provisoire");
  ProgrammeKestrani k(OptionsKestrani().avec("KESTRANI_RELEVE", releve.string()));
  ASSERT_TRUE(attendre_que([&] { return lire_releve(releve).valeurs.count("fenetre racine") != 0; }));
  // The interface thread writes it, under the process's id.
  const std::filesystem::path provisoire = d / (".releve." + std::to_string(k.processus().pid()) + ".provisoire");
  poser_fichier(d / "encore", "intact");
  std::filesystem::create_symlink(d / "encore", provisoire);
  // Frames more, each written: the pointer moves over the home window.
  const Releve avant = lire_releve(releve);
  const long x = avant.entier("x racine", 0), y = avant.entier("y racine", 0);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(x + 10), std::to_string(y + 10), "mousemove",
                       std::to_string(x + 30), std::to_string(y + 30)}));
  EXPECT_TRUE(attendre_que(
      [&] { return lire_releve(releve).entier("fenetre racine", 0) > avant.entier("fenetre racine", 0); }));
  EXPECT_EQ(lire(d / "autre"), "intact");
  EXPECT_EQ(lire(d / "encore"), "intact");
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(provisoire)));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(releve)));
}

// A settings change, then at once the signal that ends the session, Ctrl+C in the terminal, or
// the terminal closed: the program ends as a quit does, the change written first.
TEST(Kestrani, AChangeMadeJustBeforeAnEndSignalIsWritten) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ProgrammeKestrani k;
    ASSERT_TRUE(changer_le_mode_de_mise_a_jour(k));
    ASSERT_EQ(kill(k.processus().pid(), signal), 0);
    EXPECT_EQ(k.attendre_fin(), 0);
    EXPECT_EQ(mode_enregistre(k), coeur::ModeDeMiseAJour::proposee);
  }
}

// Started to wait for a process that goes on (as a copy relaunched after an update waits for the
// one before it), then an end signal: the program ends at once, as a quit does, without drawing a
// window first.
TEST(Kestrani, AnEndSignalDuringTheStartsWaitEndsItAtOnce) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ProgrammeKestrani k(OptionsKestrani().avec("KESTRANI_ATTENDRE", std::to_string(getpid())));
    // It waits for this process: one of its descriptors follows it.
    const std::filesystem::path descripteurs = "/proc/" + std::to_string(k.processus().pid()) + "/fd";
    ASSERT_TRUE(attendre_que([&] {
      std::error_code e;
      for (const auto& f : std::filesystem::directory_iterator(descripteurs, e))
        if (std::filesystem::read_symlink(f.path(), e) == "anon_inode:[pidfd]") return true;
      return false;
    }));
    ASSERT_EQ(kill(k.processus().pid(), signal), 0);
    EXPECT_EQ(k.attendre_fin(std::chrono::seconds(2)), 0);
    EXPECT_FALSE(std::filesystem::exists(k.releve_chemin()));
  }
}

// Many captures whose visible images are older than their documents (as a save a kill stopped
// between the two leaves them), the library opened, then an end signal while the program draws
// them again: the drawing stops at the signal, the program ends as a quit does (status 0), every
// capture whole; its next start draws again those it left.
TEST(Kestrani, AnEndSignalWhileTheLibraryDrawsImagesAgainEndsItAsAQuitDoes) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  constexpr std::uint32_t CAPTURES = 400;
  DossierTemporaire d;
  const std::filesystem::path racine = d / "bib";
  std::vector<kestrani::CheminsDeCapture> captures;
  for (std::uint32_t i = 0; i < CAPTURES; ++i) {
    auto c = kestrani::ranger_capture(racine, une_capture(i, 256, 160), a_la_seconde(i % 60, i / 60),
                                      provenance_de("Firefox"), kestrani::ChoixDeFiligrane{});
    ASSERT_TRUE(c) << c.error();
    captures.push_back(*c);
  }
  const auto redessinees = [&] {
    return std::ranges::count_if(captures, [](const kestrani::CheminsDeCapture& c) {
      return std::filesystem::last_write_time(c.image) >= std::filesystem::last_write_time(c.document);
    });
  };
  const OptionsKestrani options = OptionsKestrani().avec("KESTRANI_BIBLIOTHEQUE", racine.string());
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    for (const kestrani::CheminsDeCapture& c : captures)
      std::filesystem::last_write_time(c.image, std::filesystem::last_write_time(c.document) - std::chrono::seconds(5));
    ProgrammeKestrani k(options);
    ASSERT_TRUE(k.cliquer("racine", "Open Library"));
    ASSERT_TRUE(attendre_que([&] { return redessinees() > 0; })) << "no image is drawn again";
    const auto avant = redessinees();
    ASSERT_EQ(kill(k.processus().pid(), signal), 0);
    EXPECT_EQ(k.attendre_fin(), 0);
    // The redraw stopped at the signal: past the image under way then, a few more at most on a
    // loaded machine.
    EXPECT_LE(redessinees(), avant + 8);
    for (const kestrani::CheminsDeCapture& c : captures) {
      const auto image = kestrani::plateforme::lire_fichier(c.image);
      EXPECT_TRUE(image && coeur::decoder_png(*image)) << c.image;
      EXPECT_TRUE(coeur::lire_document(lire(c.document))) << c.document;
    }
  }

  ProgrammeKestrani k(options);
  ASSERT_TRUE(k.cliquer("racine", "Open Library"));
  EXPECT_TRUE(attendre_que([&] { return redessinees() == CAPTURES; }, std::chrono::seconds(60)));
}

// A capture whose visible image is older than its document, its lock held by another process (a
// copy at work on it, a library on a share that stalls), the library opened: the redraw leaves it
// as it is for a later read, and the end, asked by a signal or by the home window closed, comes
// within its bound, with the status a quit gives.
TEST(Kestrani, TheEndComesWithinItsBoundWhileAnotherProcessHoldsACapturesLock) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire d;
  const std::filesystem::path racine = d / "bib";
  auto c = kestrani::ranger_capture(racine, une_capture(5), a_la_seconde(2), provenance_de("Firefox"),
                                    kestrani::ChoixDeFiligrane{});
  ASSERT_TRUE(c) << c.error();
  const auto perimee = std::filesystem::last_write_time(c->document) - std::chrono::seconds(5);
  std::filesystem::last_write_time(c->image, perimee);
  const std::string image = lire(c->image);
  const VerrouTenu verrou(c->document.parent_path());
  ASSERT_TRUE(verrou.tenu());
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  for (const bool par_un_signal : {true, false}) {
    SCOPED_TRACE(par_un_signal ? "an end signal" : "the home window closed");
    ProgrammeKestrani k(OptionsKestrani().avec("KESTRANI_BIBLIOTHEQUE", racine.string()));
    const std::optional<FenetreX11> accueil = attendre_racine(k, x);
    ASSERT_TRUE(accueil);
    ASSERT_TRUE(k.cliquer("racine", "Open Library"));
    ASSERT_TRUE(k.attendre([&](const Releve&) { return k.widget("bibliotheque", c->image.stem().string()).has_value(); }))
        << "the library never showed the capture";
    if (par_un_signal) ASSERT_EQ(kill(k.processus().pid(), SIGTERM), 0);
    else x.demander_fermeture(accueil->id);
    EXPECT_EQ(k.attendre_fin(FIN_BORNEE), 0);
    EXPECT_EQ(std::filesystem::last_write_time(c->image), perimee);
    EXPECT_TRUE(lire(c->image) == image);
  }
}

// A capture being filed when the end comes, its month's lock held by another process so that the
// filing waits: the end waits for it as the user's own work, 10 s at most, then the process ends
// with the status a quit gives; a second end signal meanwhile ends it at once.
TEST(Kestrani, AFilingHoldsTheEndTenSecondsAtMostAndASecondSignalEndsItAtOnce) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  struct Cas {
    const char* nom;
    bool second_signal;
    std::chrono::seconds apres_le_premier;  // how long after the first signal the end comes at most
  };
  const Cas cas[] = {{"a second signal", true, FIN_BORNEE},
                     {"one signal", false, std::chrono::seconds(10) + FIN_BORNEE}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ProgrammeKestrani k;
    // The month the capture is filed in.
    const std::time_t maintenant = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&maintenant, &local);
    char mois[8];
    std::strftime(mois, sizeof mois, "%Y-%m", &local);
    const std::filesystem::path originaux = k.bibliotheque() / ".originaux" / mois;
    std::filesystem::create_directories(originaux);
    const VerrouTenu verrou(originaux);
    ASSERT_TRUE(verrou.tenu());
    ASSERT_TRUE(k.attendre_fenetre("racine"));
    ASSERT_TRUE(k.capturer_une_zone());
    ASSERT_TRUE(attendre_que([&] { return un_fil_dans_l_appel(k.processus().pid(), SYS_flock); }))
        << "the filing never waited for the lock";
    const auto premier = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(k.processus().pid(), SIGTERM), 0);
    if (c.second_signal) {
      // Sent once the first was taken: two signals pending at once are one.
      ASSERT_TRUE(attendre_que([&] { return !signal_en_attente(k.processus().pid(), SIGTERM); }));
      EXPECT_EQ(k.attendre_fin(std::chrono::seconds(1)), -1) << "the filing was not waited for";
      ASSERT_EQ(kill(k.processus().pid(), SIGTERM), 0);
      EXPECT_EQ(k.attendre_fin(FIN_BORNEE), 0);
    } else {
      EXPECT_EQ(k.attendre_fin(c.apres_le_premier), 0);
      EXPECT_GE(std::chrono::steady_clock::now() - premier, std::chrono::seconds(9))
          << "the filing was not waited for";
    }
  }
}

// A settings change, then at once the X server ends (the session ends under the program, on a
// server of the test's own): the program writes the change, then ends as Xlib ends a program that
// lost its display.
TEST(Kestrani, AChangeMadeJustBeforeTheDisplayEndsIsWritten) {
  if (!kestrani::plateforme::programme_sur_le_path("Xvfb")) GTEST_SKIP() << "no Xvfb";
  XvfbPrive xvfb(1280, 800, 24);
  ASSERT_TRUE(xvfb.pret());
  const Variable affichage("DISPLAY", xvfb.affichage());
  ProgrammeKestrani k;
  if (changer_le_mode_de_mise_a_jour(k)) {
    xvfb.arreter();
    EXPECT_EQ(k.attendre_fin(), 1);
    EXPECT_EQ(mode_enregistre(k), coeur::ModeDeMiseAJour::proposee);
  } else {
    ADD_FAILURE() << "no change made in the settings";
  }
}

// A capture whose move to the bin a kill cut (in a child doing it, here) when its original was in
// the bin and its document's info file too, the document itself not yet: the program started again
// finishes the move before its home window shows. The whole capture is in the bin, each file with
// its info file, nothing of it is left in the library, and no info file is without its file.
TEST(Kestrani, AMoveToTheBinCutByAKillIsFinishedAtTheNextStart) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire d;
  const std::filesystem::path racine = d / "bib", donnees = d / "donnees";
  const std::filesystem::path infos = donnees / "Trash" / "info", fichiers = donnees / "Trash" / "files";
  // The bin of the child that moves the capture; the program gets its own below.
  std::optional<Variable> bin_de_l_enfant(std::in_place, "XDG_DATA_HOME", donnees.string());
  auto c = kestrani::ranger_capture(racine, une_capture(5), a_la_seconde(2), provenance_de("Firefox"),
                                    kestrani::ChoixDeFiligrane{});
  ASSERT_TRUE(c) << c.error();
  const kestrani::EntreeBibliotheque e = kestrani::lire_bibliotheque(racine).visibles.at(0);
  const auto nombre_d_infos = [&] {
    std::size_t n = 0;
    std::error_code erreur;
    for (const auto& f : std::filesystem::directory_iterator(infos, erreur)) n += f.path().extension() == ".trashinfo";
    return n;
  };
  const auto coupee = essai::dans_un_enfant(
      [&] {
        auto jete = kestrani::mettre_a_la_corbeille(e, kestrani::corbeille_systeme);
        return jete ? std::string("jetee") : jete.error().raison;
      },
      {[&](const essai::AppelSysteme& a) {
         return essai::change_le_disque(a) && nombre_d_infos() == 2 && std::filesystem::exists(e.fichier_document);
       },
       {}, false, true});
  bin_de_l_enfant.reset();
  if (!coupee) GTEST_SKIP() << "no child can be traced here";
  ASSERT_EQ(*coupee, "child ended: 9");
  ASSERT_FALSE(std::filesystem::exists(e.fichier_original));

  ProgrammeKestrani k(OptionsKestrani()
                          .avec("KESTRANI_BIBLIOTHEQUE", racine.string())
                          .avec("XDG_DATA_HOME", donnees.string()));
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  const kestrani::LectureBibliotheque lecture = kestrani::lire_bibliotheque(racine);
  EXPECT_TRUE(lecture.visibles.empty() && lecture.sans_image.empty());
  EXPECT_EQ(noms_dans(fichiers).size(), 3u);
  for (const std::string& nom : noms_dans(fichiers))
    EXPECT_TRUE(std::filesystem::exists(infos / (nom + ".trashinfo"))) << nom;
  EXPECT_EQ(nombre_d_infos(), 3u);
}

// The hidden folder of originals a link to a folder elsewhere (as a user who moved it to another
// disk has it): the library window's notice, in the program's record as it draws it, names that
// folder with why, says no image is gone and offers no button; the capture, selected, is said to
// have its document out of reach, never to have none.
TEST(Kestrani, TheLibraryNamesALinkedFolderOfOriginalsAndCallsNoCaptureDocumentLess) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire d;
  const std::filesystem::path racine = d / "bib", originaux = racine / ".originaux";
  auto c = kestrani::ranger_capture(racine, une_capture(5), a_la_seconde(2), provenance_de("Firefox"),
                                    kestrani::ChoixDeFiligrane{});
  ASSERT_TRUE(c) << c.error();
  std::filesystem::rename(originaux, d / "ailleurs");
  std::filesystem::create_directory_symlink(d / "ailleurs", originaux);
  ProgrammeKestrani k(OptionsKestrani().avec("KESTRANI_BIBLIOTHEQUE", racine.string()));
  ASSERT_TRUE(k.cliquer("racine", "Open Library"));
  const std::string lien = "a link, and the library doesn't follow links inside it";
  const std::string avis = "Can't be read: " + originaux.string() + ": " + lien;
  ASSERT_TRUE(k.attendre([&](const Releve&) { return k.widget("bibliotheque", avis).has_value(); }))
      << lire(k.releve_chemin());
  // The labels the library window drew last.
  const auto libelles = [&] {
    std::vector<std::string> dits;
    for (const std::string& ligne : k.releve().widgets)
      if (WidgetDuReleve w = lire_widget(ligne, true); w.fenetre == "bibliotheque") dits.push_back(w.libelle);
    return dits;
  };
  for (const std::string& l : libelles()) {
    EXPECT_EQ(l.find("visible image"), std::string::npos) << l;
    EXPECT_NE(l, "Restore the Images");
  }
  ASSERT_TRUE(k.cliquer("bibliotheque", c->image.stem().string()));
  const auto details = [&] {
    for (const std::string& l : libelles())
      if (l.find("Firefox") != std::string::npos && l.ends_with(lien)) return l;
    return std::string();
  };
  ASSERT_TRUE(attendre_que([&] { return !details().empty(); })) << lire(k.releve_chemin());
  EXPECT_EQ(details().find("no document"), std::string::npos) << details();
}

// A filing a kill cut before its visible image, its capture's lock held by another copy (at work on
// it, or stuck): the program started meanwhile shows its home window without waiting for the lock,
// and leaves the capture alone; started again once the lock is let go, it finishes the filing.
TEST(Kestrani, AFilingWhoseLockAnotherHoldsIsFinishedAtALaterStart) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire d;
  const std::filesystem::path racine = d / "bib";
  auto c = kestrani::ranger_capture(racine, une_capture(5), a_la_seconde(2), provenance_de("Firefox"),
                                    kestrani::ChoixDeFiligrane{});
  ASSERT_TRUE(c) << c.error();
  const kestrani::EntreeBibliotheque e = kestrani::lire_bibliotheque(racine).visibles.at(0);
  auto coupe = kestrani::OperationEnregistree::commencer_classement(racine, {e.mois, e.nom}, lire(e.fichier_document));
  ASSERT_TRUE(coupe) << coupe.error();
  ASSERT_TRUE(std::filesystem::remove(e.fichier_image));
  const OptionsKestrani options = OptionsKestrani().avec("KESTRANI_BIBLIOTHEQUE", racine.string());
  {
    const kestrani::plateforme::Descripteur verrou(::open(e.fichier_document.parent_path().c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_EQ(::flock(verrou.get(), LOCK_EX), 0);
    ProgrammeKestrani k(options);
    ASSERT_TRUE(k.attendre_fenetre("racine"));
    EXPECT_FALSE(std::filesystem::exists(e.fichier_image));
  }
  ProgrammeKestrani k(options);
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  const kestrani::LectureBibliotheque lecture = kestrani::lire_bibliotheque(racine);
  ASSERT_EQ(lecture.visibles.size(), 1u);
  EXPECT_TRUE(lecture.visibles[0].contenu && lecture.sans_image.empty());
}

// The release of that version at "/releases/latest" of the server, its archive and SHA256SUMS
// under "/uploads/".
void publier_la_version(essai::ServeurHttp& serveur, const std::string& version) {
  const std::string archive = "kestrani-" + version + "-linux-x86_64.tar.gz";
  serveur.servir("/releases/latest",
                 {200,
                  R"({"name": "Kestrani )" + version + R"(", "tag_name": "v)" + version +
                      R"(", "upcoming_release": false, "assets": {"links": [)"
                      R"({"name": ")" + archive + R"(", "url": ")" + serveur.origine() + "uploads/" + archive +
                      R"("}, {"name": "SHA256SUMS", "url": ")" + serveur.origine() + R"(uploads/SHA256SUMS"}]}})",
                  "", true});
}

// The release 0.5.0 published on the server with its archive and SHA256SUMS: the archive holds
// `programmes` (name, script), made in `dossier`.
void publier_la_0_5_0_avec(essai::ServeurHttp& serveur, const std::filesystem::path& dossier,
                           const std::vector<std::pair<std::string, std::string>>& programmes) {
  namespace fs = std::filesystem;
  const std::string racine = "kestrani-0.5.0-linux-x86_64";
  for (const auto& [nom, script] : programmes) {
    poser_fichier(dossier / "source" / racine / nom, script);
    fs::permissions(dossier / "source" / racine / nom, fs::perms(0755));
  }
  const fs::path archive = dossier / (racine + ".tar.gz");
  const auto tar = kestrani::plateforme::executer_programme(
      "/usr/bin/tar", {"-c", "-z", "-f", archive.string(), "-C", (dossier / "source").string(), racine});
  ASSERT_TRUE(tar && tar->reussi());
  const std::string octets = lire(archive);
  const std::string empreinte =
      coeur::empreinte_sha256(std::span(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()));
  publier_la_version(serveur, "0.5.0");
  serveur.servir("/uploads/" + archive.filename().string(), {200, octets, "", true});
  serveur.servir("/uploads/SHA256SUMS", {200, empreinte + "  " + archive.filename().string() + "\n", "", true});
}

// The program installed at `programme`, in English, updated in that mode from the releases of the
// server.
OptionsKestrani avec_les_versions_de(const essai::ServeurHttp& serveur, const std::filesystem::path& programme,
                                     coeur::ModeDeMiseAJour mode) {
  coeur::Configuration c = coeur::configuration_par_defaut();
  c.langue = "en";
  c.mise_a_jour = mode;
  return OptionsKestrani()
      .programme(programme)
      .configuration(coeur::ecrire_configuration(c))
      .avec("KESTRANI_MISES_A_JOUR", serveur.origine() + "releases/latest")
      .avec("no_proxy", "*");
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
  const std::string nouveau = "#!/bin/sh\necho kestrani 0.5.0\n";
  const std::string nouveau_court = "#!/bin/sh\n# kestri\necho kestrani 0.5.0\n";
  essai::ServeurHttp serveur;
  ASSERT_NO_FATAL_FAILURE(
      publier_la_0_5_0_avec(serveur, base.chemin(), {{"kestrani", nouveau}, {"kestri", nouveau_court}}));

  ProgrammeKestrani k(avec_les_versions_de(serveur, bin / "kestrani", coeur::ModeDeMiseAJour::automatique));
  // The first check comes 15 seconds after the start.
  const std::string installee = "Version 0.5.0 is installed: relaunch Kestrani to use it.";
  ASSERT_TRUE(k.attendre([&](const Releve&) { return k.widget("racine", installee).has_value(); },
                         std::chrono::seconds(120)))
      << testing::PrintToString(k.releve().widgets);
  EXPECT_TRUE(lire(bin / "kestrani") == nouveau) << "kestrani was not replaced";
  EXPECT_TRUE(lire(bin / "kestri") == nouveau_court) << "kestri was not replaced";
}

// Another copy's update puts the release's programs in place of "kestrani" and "kestri" (renames
// onto their names, as its swap does) while this copy starts: held right after its exec, before its
// loader mapped its libraries and its main ran, or later, by the wait for a previous copy. This
// copy still knows where it runs from, and its first check finds the release installed, a relaunch
// away, as a copy started after the swap would.
TEST(Kestrani, ACopyWhoseProgramsAnotherCopyReplacesAsItStartsFindsTheNewVersionInstalled) {
  namespace fs = std::filesystem;
  if (!affichage_present()) GTEST_SKIP() << "no display";
  essai::ServeurHttp serveur;
  publier_la_version(serveur, "0.5.0");
  enum class Retenue { ASonExec, ParLAttenteDUneCopie };
  for (const Retenue retenue : {Retenue::ASonExec, Retenue::ParLAttenteDUneCopie}) {
    SCOPED_TRACE(retenue == Retenue::ASonExec ? "held at its exec" : "held by the wait for a previous copy");
    DossierTemporaire base;
    const fs::path bin = base / "bin";
    fs::create_directories(bin);
    for (const char* nom : {"kestrani", "kestri"}) fs::copy_file(KESTRANI_EXE, bin / nom);
    const auto remplacer = [&] {
      for (const auto& [nom, programme] : {std::pair("kestrani", "#!/bin/sh\necho kestrani 0.5.0\n"),
                                           std::pair("kestri", "#!/bin/sh\n# kestri\necho kestrani 0.5.0\n")}) {
        poser_fichier(base / nom, programme);
        fs::permissions(base / nom, fs::perms(0755));
        fs::rename(base / nom, bin / nom);
      }
    };
    OptionsKestrani options = avec_les_versions_de(serveur, bin / "kestrani", coeur::ModeDeMiseAJour::proposee);
    std::optional<ProgrammeKestrani> k;
    if (retenue == Retenue::ASonExec) {
      k.emplace(options.avant_main(remplacer));
    } else {
      // The previous copy it waits for, until the swap is done.
      const pid_t precedente = ::fork();
      ASSERT_GE(precedente, 0);
      if (precedente == 0) {
        ::pause();
        ::_exit(0);
      }
      k.emplace(options.avec("KESTRANI_ATTENDRE", std::to_string(precedente)));
      // It waits once it holds a descriptor of that process.
      const auto attend = [&] {
        const fs::path descripteurs = fs::path("/proc") / std::to_string(k->processus().pid()) / "fdinfo";
        std::error_code e;
        for (const fs::directory_entry& f : fs::directory_iterator(descripteurs, e))
          if (lire(f.path()).find("\nPid:\t" + std::to_string(precedente) + "\n") != std::string::npos) return true;
        return false;
      };
      const bool attendait = attendre_que(attend);
      remplacer();
      ::kill(precedente, SIGKILL);
      ::waitpid(precedente, nullptr, 0);
      ASSERT_TRUE(attendait) << "the program never waited for the previous copy";
    }

    // The first check comes 15 seconds after the start.
    ASSERT_TRUE(k->attendre(
        [&](const Releve& r) {
          return std::any_of(r.widgets.begin(), r.widgets.end(), [](const std::string& l) {
            return lire_widget(l, true).libelle.find("0.5.0") != std::string::npos;
          });
        },
        std::chrono::seconds(120)))
        << testing::PrintToString(k->releve().widgets);
    EXPECT_TRUE(k->widget("racine", "Version 0.5.0 is installed: relaunch Kestrani to use it."))
        << testing::PrintToString(k->releve().widgets);
  }
}

// The installation's folder moved while the program runs (renamed by the user, or by a tool that
// keeps the installations): the check that finds the installed version asks the programs at the
// folder's new place, and says Kestrani is up to date, never that an update failed.
TEST(Kestrani, ACopyWhoseFolderMovedWhileItRunsIsSaidUpToDate) {
  namespace fs = std::filesystem;
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire base;
  const fs::path installation = base / "kestrani", bin = installation / "bin";
  fs::create_directories(bin);
  for (const char* nom : {"kestrani", "kestri"}) fs::copy_file(KESTRANI_EXE, bin / nom);
  essai::ServeurHttp serveur;
  publier_la_version(serveur, std::string(kestrani::VERSION_DU_PROGRAMME));
  ProgrammeKestrani k(avec_les_versions_de(serveur, bin / "kestrani", coeur::ModeDeMiseAJour::proposee));
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  // Before the first check, 15 seconds after the start.
  fs::rename(installation, base / "deplacee");
  ASSERT_TRUE(k.cliquer("racine", "Settings") && k.attendre_fenetre("reglages"));
  std::string dit;
  EXPECT_TRUE(k.attendre(
      [&](const Releve& r) {
        for (const std::string& l : r.widgets) {
          const WidgetDuReleve w = lire_widget(l, true);
          const bool dite = w.libelle.starts_with("Up to date") || w.libelle.starts_with("Update failed");
          if (w.fenetre == "reglages" && dite) return dit = w.libelle, true;
        }
        return false;
      },
      std::chrono::seconds(120)))
      << testing::PrintToString(k.releve().widgets);
  EXPECT_TRUE(dit.starts_with("Up to date — last checked")) << dit;
}

// A program that answers its version slowly: it writes its process id to `pid` as it starts, then
// answers "kestrani <version>" `secondes` later.
std::string programme_lent(const std::filesystem::path& pid, int secondes, const std::string& version) {
  return fmt::format("#!/bin/sh\necho $$ > '{}'\nsleep {}\necho kestrani {}\n", pid.string(), secondes, version);
}

// The process id a slow program wrote, once it did.
std::optional<pid_t> pid_ecrit(const std::filesystem::path& pid) {
  std::optional<pid_t> lu;
  attendre_que([&] {
    std::ifstream f(pid);
    pid_t n = 0;
    if (f >> n && n > 0) lu = n;
    return lu.has_value();
  });
  return lu;
}

// The installed "kestri" slow to answer its version (a loaded machine, a stalled disk), asked it
// by a check for updates, then an end signal: the program ends within the end's bound, with the
// status a quit gives, and the question with it: "kestri" is killed.
TEST(Kestrani, AnEndSignalStopsAQuestionToASlowInstalledProgram) {
  namespace fs = std::filesystem;
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire base;
  const fs::path bin = base / "bin";
  fs::create_directories(bin);
  fs::copy_file(KESTRANI_EXE, bin / "kestrani");
  poser_fichier(bin / "kestri", programme_lent(base / "kestri.pid", 60, "0.4.0"));
  fs::permissions(bin / "kestri", fs::perms(0755));
  essai::ServeurHttp serveur;
  publier_la_version(serveur, "0.5.0");

  ProgrammeKestrani k(avec_les_versions_de(serveur, bin / "kestrani", coeur::ModeDeMiseAJour::manuelle));
  ASSERT_TRUE(k.cliquer("racine", "Settings"));
  ASSERT_TRUE(k.cliquer("reglages", "Check now"));
  const std::optional<pid_t> kestri = pid_ecrit(base / "kestri.pid");
  ASSERT_TRUE(kestri) << "kestri was never asked";
  ASSERT_EQ(kill(k.processus().pid(), SIGTERM), 0);
  EXPECT_EQ(k.attendre_fin(FIN_BORNEE), 0);
  EXPECT_TRUE(attendre_que([&] { return processus_termine(*kestri); }, FIN_BORNEE)) << "kestri still runs";
}

// An install whose trial of the release's programs is slow (its "kestri" answers after 8 s, within
// the question's limit), then an end signal: the program ends within the end's bound, with the
// status a quit gives, the trial's program killed, and the installed programs stay as they were:
// no swap begins once the end was asked.
TEST(Kestrani, AnEndSignalDuringAnInstallsTrialLeavesTheProgramsInPlace) {
  namespace fs = std::filesystem;
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire base;
  const fs::path bin = base / "bin";
  fs::create_directories(bin);
  for (const char* nom : {"kestrani", "kestri"}) fs::copy_file(KESTRANI_EXE, bin / nom);
  const std::string installe = lire(KESTRANI_EXE);
  essai::ServeurHttp serveur;
  ASSERT_NO_FATAL_FAILURE(publier_la_0_5_0_avec(
      serveur, base.chemin(),
      {{"kestrani", "#!/bin/sh\necho kestrani 0.5.0\n"}, {"kestri", programme_lent(base / "kestri.pid", 8, "0.5.0")}}));

  ProgrammeKestrani k(avec_les_versions_de(serveur, bin / "kestrani", coeur::ModeDeMiseAJour::automatique));
  ASSERT_TRUE(k.cliquer("racine", "Settings"));
  ASSERT_TRUE(k.cliquer("reglages", "Check now"));
  const std::optional<pid_t> kestri = pid_ecrit(base / "kestri.pid");
  ASSERT_TRUE(kestri) << "the release's kestri was never tried";
  ASSERT_EQ(kill(k.processus().pid(), SIGTERM), 0);
  EXPECT_EQ(k.attendre_fin(FIN_BORNEE), 0);
  EXPECT_TRUE(attendre_que([&] { return processus_termine(*kestri); }, FIN_BORNEE)) << "the trial still runs";
  for (const char* nom : {"kestrani", "kestri"}) EXPECT_TRUE(lire(bin / nom) == installe) << nom << " was replaced";
}

// A picture of 12000 × 9000 open in the editor, copied, and another client taking it as PNG, which
// the program encodes as it is asked: an end signal while it encodes ends the program within the
// end's bound, with the status a quit gives, and that client is refused.
TEST(Kestrani, AnEndSignalWhileAnotherClientTakesALargeCopiedImage) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire d;
  const std::filesystem::path image = d / "grande.png";
  {
    // Noise: the slowest to encode, as a photograph is.
    std::vector<std::uint8_t> pixels(std::size_t{12000} * 9000 * 4);
    std::uint32_t graine = 1;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      graine = graine * 1664525u + 1013904223u;
      pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(graine >> 24);
    }
    const auto png = coeur::encoder_png(*coeur::nouvelle_image(12000, 9000, std::move(pixels)),
                                        kestrani::plateforme::pool_parallele());
    ASSERT_TRUE(png);
    poser_fichier(image, std::string(png->begin(), png->end()));
  }
  ProgrammeKestrani k(OptionsKestrani().arguments({image.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(k.cliquer("editeur", "Copy"));
  ASSERT_TRUE(k.attendre(
      [&](const Releve& r) {
        return std::any_of(r.widgets.begin(), r.widgets.end(), [](const std::string& l) {
          const WidgetDuReleve w = lire_widget(l, true);
          return w.fenetre == "editeur" && w.libelle.starts_with("Annotated image copied");
        });
      },
      std::chrono::seconds(60)))
      << testing::PrintToString(k.releve().widgets);
  ASSERT_TRUE(k.au_repos());
  const long avant = ticks_cpu(k.processus().pid());
  Processus xclip({"/usr/bin/xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, {}, d / "collee.png");
  // The encoding is under way: the program at rest works again.
  ASSERT_TRUE(attendre_que([&] { return ticks_cpu(k.processus().pid()) > avant + 30; }));
  ASSERT_EQ(kill(k.processus().pid(), SIGTERM), 0);
  EXPECT_EQ(k.attendre_fin(FIN_BORNEE), 0);
  ASSERT_TRUE(xclip.attendre_fin(FIN_BORNEE)) << "the client still waits";
  EXPECT_NE(xclip.code_de_sortie(), 0) << "the client was given the image";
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

// A window of another program that opens over the desktop and takes the keyboard's focus, as a
// terminal started by a timer or a notification does: the window manager gives it the focus, or
// it takes it itself without one. It counts the keys typed into it.
class FenetreQuiPrendLeFocus {
 public:
  explicit FenetreQuiPrendLeFocus(bool gestionnaire) : d_(XOpenDisplay(nullptr)) {
    if (!d_) return;
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 200, 150, 480, 320, 0, 0, 0xffffff);
    XSelectInput(d_, w_, KeyPressMask);
    XStoreName(d_, w_, "Terminal");
    XMapRaised(d_, w_);
    XSync(d_, False);
    attendre_que([&] {
      XWindowAttributes a{};
      return XGetWindowAttributes(d_, w_, &a) && a.map_state == IsViewable;
    });
    if (!gestionnaire) XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
    focus_ = attendre_que([&] {
      Window focus = 0;
      int retour = 0;
      XGetInputFocus(d_, &focus, &retour);
      return focus == w_;
    });
  }
  ~FenetreQuiPrendLeFocus() {
    if (d_) XCloseDisplay(d_);
  }
  FenetreQuiPrendLeFocus(const FenetreQuiPrendLeFocus&) = delete;
  FenetreQuiPrendLeFocus& operator=(const FenetreQuiPrendLeFocus&) = delete;

  bool a_le_focus() const { return focus_; }

  // The keys pressed in it so far.
  int touches() {
    XSync(d_, False);
    XEvent e;
    while (XCheckTypedWindowEvent(d_, w_, KeyPress, &e)) ++touches_;
    return touches_;
  }

 private:
  Display* d_ = nullptr;
  Window w_ = 0;
  bool focus_ = false;
  int touches_ = 0;
};

// Print, then a window of another program opens and takes the focus while the selection overlay
// is up: the keys pressed on the overlay stay its own (f and Space switch its mode, Escape cancels
// it), none is typed into that window, and once the overlay is gone the keyboard is free again.
TEST_P(SurLeBureau, TheOverlayKeepsItsKeysFromAWindowThatTakesTheFocus) {
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  ProgrammeKestrani k;
  ASSERT_TRUE(attendre_racine(k, x));
  ASSERT_TRUE(xdotool({"mousemove", "1000", "600"}));
  const Releve avant = k.releve();
  ASSERT_TRUE(xdotool({"key", "Print"}));
  ASSERT_TRUE(k.attendre_etape("Selection"));
  ASSERT_TRUE(k.attendre_un_calque_au_clavier(avant)) << "no overlay took the keyboard";
  FenetreQuiPrendLeFocus autre(GetParam());
  ASSERT_TRUE(autre.a_le_focus());
  ASSERT_TRUE(xdotool({"key", "f"}));
  EXPECT_TRUE(k.attendre_le_mode("Fenetre")) << "f did not reach the overlay";
  ASSERT_TRUE(xdotool({"key", "space"}));
  EXPECT_TRUE(k.attendre_le_mode("Zone")) << "Space did not reach the overlay";
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(k.attendre_etape("Accueil")) << "Escape did not reach the overlay";
  EXPECT_EQ(autre.touches(), 0);
  EXPECT_TRUE(attendre_que([&] { return x.clavier_libre(); })) << "the keyboard is still held";
}

// Print, then the selection overlay taken off the screen by another program (`xdotool
// windowunmap`): it comes back over the screen, holding the keyboard again; Escape reaches it and
// cancels the capture, and Print starts the next one.
TEST_P(SurLeBureau, AnOverlayAnotherProgramTookOffTheScreenComesBackWithTheKeyboard) {
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  ProgrammeKestrani k;
  ASSERT_TRUE(attendre_racine(k, x));
  ASSERT_TRUE(xdotool({"mousemove", "1000", "600"}));
  ASSERT_TRUE(k.ouvrir_la_selection()) << "no overlay took the keyboard";
  std::optional<FenetreX11> calque;
  ASSERT_TRUE(attendre_que([&] { return (calque = x.fenetre("kestrani-selection-0")) && calque->visible; }));

  x.retirer(calque->id);
  ASSERT_TRUE(attendre_que([&] {
    const std::optional<FenetreX11> f = x.fenetre(calque->titre);
    return f && f->visible && !x.clavier_libre();
  })) << "the overlay did not come back with the keyboard";
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(k.attendre_etape("Accueil")) << "Escape did not reach the overlay";
  ASSERT_TRUE(attendre_que([&] { return x.clavier_libre(); })) << "the keyboard is still held";
  EXPECT_TRUE(k.ouvrir_la_selection()) << "Print no longer starts a capture";
}

// The capture's popup destroyed by another program: it comes back as the popup it was, without
// the window manager's frame and above the other windows.
TEST_P(SurLeBureau, APopupDestroyedComesBackWithoutAFrameAndAboveTheOthers) {
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  ProgrammeKestrani k(OptionsKestrani().arguments({"--factice"}));
  ASSERT_TRUE(attendre_racine(k, x));
  ASSERT_TRUE(xdotool({"mousemove", "1000", "600"}));
  ASSERT_TRUE(k.capturer_une_zone());
  std::optional<FenetreX11> avant, apres;
  ASSERT_TRUE(attendre_que([&] { return (avant = x.fenetre("Kestrani")) && avant->visible && avant->largeur == 304; }));
  // No decorations asked of a window manager (Motif's hints); under one, the popup lies above the
  // others, in a frame without a title bar.
  const auto sans_cadre = [&](Window w) {
    const std::optional<std::vector<long>> motif = x.valeurs(w, "_MOTIF_WM_HINTS");
    return motif && motif->size() >= 3 && ((*motif)[0] & 2) != 0 && (*motif)[2] == 0;
  };
  const auto au_dessus = [&](Window w) {
    const std::optional<std::vector<long>> etat = x.valeurs(w, "_NET_WM_STATE");
    return etat && std::ranges::count(*etat, static_cast<long>(x.atome("_NET_WM_STATE_ABOVE"))) == 1;
  };
  const auto sans_barre_de_titre = [&](Window w) {
    const std::optional<std::vector<long>> cadre = x.valeurs(w, "_NET_FRAME_EXTENTS");
    return cadre && cadre->size() == 4 && (*cadre)[2] == (*cadre)[3];
  };
  ASSERT_TRUE(sans_cadre(avant->id));
  if (GetParam()) {
    ASSERT_TRUE(attendre_que([&] { return au_dessus(avant->id) && sans_barre_de_titre(avant->id); }));
  }

  x.detruire(avant->id);
  ASSERT_TRUE(attendre_que([&] { return (apres = x.fenetre("Kestrani")) && apres->id != avant->id && apres->visible; }))
      << "the popup did not come back";
  EXPECT_EQ((std::array{apres->x, apres->y, apres->largeur, apres->hauteur}),
            (std::array{avant->x, avant->y, avant->largeur, avant->hauteur}));
  EXPECT_TRUE(sans_cadre(apres->id)) << "the popup came back with decorations";
  if (GetParam()) {
    EXPECT_TRUE(attendre_que([&] { return au_dessus(apres->id); })) << "the popup is no longer above the others";
    EXPECT_TRUE(attendre_que([&] { return sans_barre_de_titre(apres->id); })) << "the popup came back framed";
  }
  EXPECT_TRUE(k.attendre_etape("Vignette"));
}

// The library open, the home window minimized by the window manager, then the pointer moved over
// the library: the program goes on answering (the library closes from its title bar, the home
// window keeps drawing while minimized), and comes back to rest.
TEST(Kestrani, TheProgramAnswersWhileTheHomeWindowIsMinimized) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  // The program's windows come and go while they are listed.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  GestionnaireDeFenetres gestionnaire(Gestionnaire::Openbox);
  ASSERT_TRUE(gestionnaire.pret()) << "openbox did not start";
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  ProgrammeKestrani k;
  const std::optional<FenetreX11> racine = attendre_racine(k, x);
  ASSERT_TRUE(racine);
  // Where the window manager put it, once the program draws it there.
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(racine->x + 10), std::to_string(racine->y + 10)}));
  ASSERT_TRUE(k.attendre(
      [&](const Releve& r) { return r.entier("x racine") == racine->x && r.entier("y racine") == racine->y; }));
  ASSERT_TRUE(k.cliquer("racine", "Open Library"));
  std::optional<FenetreX11> bibliotheque;
  ASSERT_TRUE(attendre_que(
      [&] { return (bibliotheque = x.fenetre("Library — Kestrani")) && bibliotheque->visible; }));

  x.minimiser(racine->id);
  ASSERT_TRUE(attendre_que([&] {
    const std::optional<std::vector<long>> etat = x.valeurs(racine->id, "WM_STATE");
    return etat && !etat->empty() && (*etat)[0] == IconicState;
  })) << "the home window was not minimized";
  // Moves over the library, and its close asked for among them.
  const auto survoler = [&] {
    for (int i = 0; i < 40; ++i)
      if (!xdotool({"mousemove", std::to_string(bibliotheque->x + 40 + 10 * (i % 20)),
                    std::to_string(bibliotheque->y + 60 + 5 * (i % 10))}))
        return false;
    return true;
  };
  ASSERT_TRUE(survoler());
  const long tours = k.releve().entier("fenetre racine");
  x.demander_fermeture(bibliotheque->id);
  ASSERT_TRUE(survoler());
  EXPECT_TRUE(k.attendre_absence("bibliotheque")) << "the library does not answer";
  EXPECT_TRUE(k.attendre([&](const Releve& r) { return r.entier("fenetre racine") > tours; }));
  EXPECT_TRUE(k.au_repos()) << "the program does not come back to rest";
}

// Under a window manager with several desktops, the home window on the first one and the user on
// the second: Print and a region dragged there bring the capture's popup to the desktop the user
// is on.
TEST(Kestrani, ACaptureOnAnotherDesktopShowsItsPopupOnThatDesktop) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  // The program's windows come and go while they are listed.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  GestionnaireDeFenetres gestionnaire(Gestionnaire::Openbox);
  ASSERT_TRUE(gestionnaire.pret()) << "openbox did not start";
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  const std::optional<std::vector<long>> bureaux = x.valeurs(x.racine(), "_NET_NUMBER_OF_DESKTOPS");
  ASSERT_TRUE(bureaux && !bureaux->empty() && (*bureaux)[0] >= 2) << "openbox has one desktop";
  ProgrammeKestrani k(OptionsKestrani().arguments({"--factice"}));
  const std::optional<FenetreX11> racine = attendre_racine(k, x);
  ASSERT_TRUE(racine);

  x.aller_au_bureau(1);
  ASSERT_TRUE(attendre_que([&] {
    const std::optional<FenetreX11> f = x.fenetre("Kestrani");
    return x.valeurs(x.racine(), "_NET_CURRENT_DESKTOP") == std::vector<long>{1} && f && !f->visible;
  })) << "the home window still shows";
  ASSERT_TRUE(xdotool({"mousemove", "1000", "600"}));
  ASSERT_TRUE(k.capturer_une_zone());
  std::optional<FenetreX11> popup;
  EXPECT_TRUE(attendre_que([&] { return (popup = x.fenetre("Kestrani")) && popup->visible && popup->largeur == 304; }))
      << "no popup on the desktop the user is on";
  EXPECT_EQ(x.valeurs(racine->id, "_NET_WM_DESKTOP"), std::vector<long>{1});
}

// The program under each window manager, the parameter.
class SousChaqueGestionnaire : public testing::TestWithParam<Gestionnaire> {
 protected:
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    // The program's windows come and go while they are listed.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }

  // Another program's window, open and shown under the window manager.
  static std::optional<FenetreX11> attendre_la_fenetre_coloree(const ConnexionX11& x) {
    std::optional<FenetreX11> coloree;
    attendre_que([&] { return (coloree = x.fenetre("Coloured test window")) && coloree->visible; });
    return coloree;
  }

  // The capture's popup shown, once the selection is over: its overlays off the screen and the
  // keyboard they held let go (a window manager takes no click for a change of focus meanwhile).
  static bool attendre_le_popup(const ConnexionX11& x) {
    return attendre_que([&] {
      const std::vector<FenetreX11> fenetres = x.fenetres();
      return std::ranges::any_of(fenetres,
                                 [](const FenetreX11& f) { return f.titre == "Kestrani" && f.visible && f.largeur == 304; }) &&
             std::ranges::none_of(fenetres,
                                  [](const FenetreX11& f) { return f.titre.starts_with("kestrani-selection") && f.visible; }) &&
             x.clavier_libre();
    });
  }

  // A click on window `autre` near one of its corners that window `devant` leaves uncovered, both
  // where they stand now (a window manager may move a window it just mapped); true once the manager
  // made `autre` the active window (and raised it).
  static bool cliquer_a_cote(const ConnexionX11& x, Window autre, Window devant) {
    const std::vector<FenetreX11> fenetres = x.fenetres();
    const auto trouver = [&](Window w) { return std::ranges::find(fenetres, w, &FenetreX11::id); };
    const auto a = trouver(autre), d = trouver(devant);
    if (a == fenetres.end() || d == fenetres.end()) return false;
    std::optional<std::array<int, 2>> point;
    for (const int dx : {10, a->largeur - 10})
      for (const int dy : {10, a->hauteur - 10}) {
        const int px = a->x + dx, py = a->y + dy;
        if (px < d->x || px >= d->x + d->largeur || py < d->y || py >= d->y + d->hauteur) point = std::array{px, py};
      }
    EXPECT_TRUE(point) << "the window covers the other one";
    return point && cliquer((*point)[0], (*point)[1]) && attendre_que([&] {
             return x.valeurs(x.racine(), "_NET_ACTIVE_WINDOW") == std::vector<long>{static_cast<long>(autre)};
           });
  }

  // Whether window `haut` lies above window `bas` in the stacking order.
  static bool au_dessus(const ConnexionX11& x, Window haut, Window bas) {
    const std::vector<FenetreX11> pile = x.fenetres();
    return std::ranges::find(pile, haut, &FenetreX11::id) > std::ranges::find(pile, bas, &FenetreX11::id);
  }
};

// Whatever the window manager did with the home window before the capture (left it on another
// desktop, minimized it), the capture's popup lies above the other windows: a click on another
// program's window, which the manager raises, leaves the popup above it.
TEST_P(SousChaqueGestionnaire, ThePopupStaysAboveAWindowClickedWhateverTheManagerDidWithTheHomeWindow) {
  struct Cas {
    const char* nom;
    // What the manager is asked to do with the home window; true once it is done.
    std::function<bool(const ConnexionX11&, Window)> avant;
  };
  const Cas cas[] = {
      {"on another desktop",
       [](const ConnexionX11& x, Window racine) {
         x.aller_au_bureau(1);
         return attendre_que([&] {
           const std::optional<FenetreX11> f = x.fenetre("Kestrani");
           return x.valeurs(x.racine(), "_NET_CURRENT_DESKTOP") == std::vector<long>{1} && f && f->id == racine &&
                  !f->visible;
         });
       }},
      {"minimized",
       [](const ConnexionX11& x, Window racine) {
         x.minimiser(racine);
         return attendre_que([&] {
           const std::optional<std::vector<long>> etat = x.valeurs(racine, "WM_STATE");
           return etat && !etat->empty() && (*etat)[0] == IconicState;
         });
       }},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    GestionnaireDeFenetres gestionnaire(GetParam());
    ASSERT_TRUE(gestionnaire.pret()) << "the window manager did not start";
    ConnexionX11 x;
    ASSERT_TRUE(x.ouverte());
    ProgrammeKestrani k(OptionsKestrani().arguments({"--factice"}));
    const std::optional<FenetreX11> racine = attendre_racine(k, x);
    ASSERT_TRUE(racine);
    ASSERT_TRUE(c.avant(x, racine->id)) << "the window manager did not do it";
    // Another program's window on the desktop the user is on.
    const FenetreColoree autre;
    ASSERT_TRUE(autre.ouverte());
    const std::optional<FenetreX11> coloree = attendre_la_fenetre_coloree(x);
    ASSERT_TRUE(coloree);

    ASSERT_TRUE(xdotool({"mousemove", "1000", "600"}));
    ASSERT_TRUE(k.capturer_une_zone());
    ASSERT_TRUE(attendre_le_popup(x)) << "no popup on the desktop the user is on";
    const std::optional<FenetreX11> popup = x.fenetre("Kestrani");
    ASSERT_TRUE(popup);
    ASSERT_TRUE(cliquer_a_cote(x, coloree->id, popup->id)) << "the click did not reach the other window";
    EXPECT_TRUE(au_dessus(x, popup->id, coloree->id)) << "the popup lies beneath the window clicked";
  }
}

// The home window back from the capture's popup is a window like the others again: a click on
// another program's window puts that window above it, and it has the frame and the place it had
// before the popup.
TEST_P(SousChaqueGestionnaire, TheHomeWindowBackFromThePopupKeepsItsLevelFrameAndPlace) {
  GestionnaireDeFenetres gestionnaire(GetParam());
  ASSERT_TRUE(gestionnaire.pret()) << "the window manager did not start";
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  ProgrammeKestrani k(OptionsKestrani().arguments({"--factice"}));
  const std::optional<FenetreX11> avant = attendre_racine(k, x);
  ASSERT_TRUE(avant);
  // Where the home window stands and the frame the window manager gave it.
  const auto place_et_cadre = [&] {
    const std::optional<FenetreX11> f = x.fenetre("Kestrani");
    return std::pair{f ? std::array{f->x, f->y} : std::array{-1, -1}, x.valeurs(avant->id, "_NET_FRAME_EXTENTS")};
  };
  // Framed, and drawn where the window manager put it.
  ASSERT_TRUE(k.attendre([&](const Releve& r) {
    return place_et_cadre().second && r.entier("x racine") == avant->x && r.entier("y racine") == avant->y;
  }));
  const auto avant_le_popup = place_et_cadre();
  const FenetreColoree autre;
  ASSERT_TRUE(autre.ouverte());
  const std::optional<FenetreX11> coloree = attendre_la_fenetre_coloree(x);
  ASSERT_TRUE(coloree);

  ASSERT_TRUE(xdotool({"mousemove", "1000", "600"}));
  ASSERT_TRUE(k.capturer_une_zone());
  ASSERT_TRUE(attendre_le_popup(x)) << "no popup";
  ASSERT_TRUE(k.cliquer("racine", "Close"));
  ASSERT_TRUE(k.attendre_etape("Accueil"));
  std::optional<FenetreX11> revenue;
  ASSERT_TRUE(attendre_que([&] {
    return (revenue = x.fenetre("Kestrani")) && revenue->visible && revenue->largeur == avant->largeur;
  })) << "the home window did not come back";

  ASSERT_TRUE(cliquer_a_cote(x, coloree->id, revenue->id)) << "the click did not reach the other window";
  EXPECT_TRUE(attendre_que([&] { return au_dessus(x, coloree->id, revenue->id); }))
      << "the home window stays above the window clicked";
  EXPECT_TRUE(attendre_que([&] { return place_et_cadre() == avant_le_popup; }))
      << testing::PrintToString(place_et_cadre()) << " rather than " << testing::PrintToString(avant_le_popup);
}

INSTANTIATE_TEST_SUITE_P(Gestionnaires, SousChaqueGestionnaire,
                         testing::Values(Gestionnaire::Openbox, Gestionnaire::Icewm, Gestionnaire::Fluxbox),
                         nom_du_gestionnaire);

// On a 1024 × 768 screen at twice the scale, the home window, fitted to the screen when it opens,
// keeps within it when it comes back after Print then Escape.
TEST(Kestrani, TheHomeWindowComesBackWithinASmallScreen) {
  if (!kestrani::plateforme::programme_sur_le_path("Xvfb")) GTEST_SKIP() << "no Xvfb";
  XvfbPrive xvfb(1024, 768, 24);
  ASSERT_TRUE(xvfb.pret());
  // The test's own connection and input go to that server too.
  const Variable affichage("DISPLAY", xvfb.affichage());
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  ProgrammeKestrani k(OptionsKestrani().arguments({"--factice"}).avec("KESTRANI_ECHELLE", "2"));
  const auto dans_l_ecran = [](const FenetreX11& f) {
    return f.x >= 0 && f.y >= 0 && f.x + f.largeur <= 1024 && f.y + f.hauteur <= 768;
  };
  const auto geometrie = [](const FenetreX11& f) { return std::array{f.x, f.y, f.largeur, f.hauteur}; };
  const std::optional<FenetreX11> ouverte = attendre_racine(k, x);
  ASSERT_TRUE(ouverte);
  ASSERT_TRUE(dans_l_ecran(*ouverte)) << testing::PrintToString(geometrie(*ouverte));

  ASSERT_TRUE(k.ouvrir_la_selection()) << "no overlay took the keyboard";
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(k.attendre_etape("Accueil"));
  ASSERT_TRUE(k.au_repos());
  const std::optional<FenetreX11> revenue = x.fenetre("Kestrani");
  ASSERT_TRUE(revenue && revenue->visible);
  EXPECT_TRUE(dans_l_ecran(*revenue)) << testing::PrintToString(geometrie(*revenue));
}

INSTANTIATE_TEST_SUITE_P(Bureaux, SurLeBureau, testing::Values(false, true), nom_du_bureau);

}  // namespace
