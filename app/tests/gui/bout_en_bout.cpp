// The whole program as a new user meets it, in one run of the real executable under the private
// display: the real X11 capture source, a notification area on the test's session bus, a stand-in
// file chooser, a release server on the loopback, and a home folder of its own (XDG variables)
// holding the library and the configuration. Driven with xdotool like a hand, checked through the
// screen, the files and the clipboard read by another client.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../editeur_essais.hpp"
#include "../serveur_http_essai.hpp"
#include "configuration.hpp"
#include "document.hpp"
#include "filigrane_dessin.hpp"
#include "image.hpp"
#include "kestrani_essai.hpp"
#include "zone_de_notification_essai.hpp"
#include "fenetre_coloree.hpp"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace essai_gui;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string lire(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::optional<coeur::ImageRvba> decoder(const std::string& octets) {
  auto d = coeur::decoder_png(std::span(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()));
  if (!d) return std::nullopt;
  return std::move(d->image);
}

std::string empreinte(const fs::path& p) {
  const std::string octets = lire(p);
  return coeur::empreinte_sha256(std::span(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()));
}

// The release server on the loopback, plain HTTP: the release's JSON at one path, a 404 anywhere
// else.
class ServeurDesVersions : public essai::ServeurHttp {
 public:
  static constexpr const char* CHEMIN = "/releases/latest";

  ServeurDesVersions() { servir(CHEMIN, {200, release(), "", true}); }
  std::string url() const { return origine() + std::string(CHEMIN + 1); }

 private:
  std::string release() const {
    const std::string archive = "kestrani-0.5.0-linux-x86_64.tar.gz";
    return R"({"name": "Kestrani 0.5.0", "tag_name": "v0.5.0", "upcoming_release": false, "assets": {"links": [)"
           R"({"name": ")" + archive + R"(", "url": ")" + origine() + "uploads/" + archive + R"("},)"
           R"({"name": "SHA256SUMS", "url": ")" + origine() + R"(uploads/SHA256SUMS"}]}})";
  }
};

// The image on the display's clipboard, read as PNG by another program (xclip).
std::optional<coeur::ImageRvba> image_du_presse_papiers(const fs::path& dossier) {
  const std::optional<std::string> png = png_du_presse_papiers(dossier);
  if (!png) return std::nullopt;
  return decoder(*png);
}

// Every regular file under a folder, relative to it, sorted.
std::vector<std::string> fichiers(const fs::path& racine) {
  std::vector<std::string> liste;
  std::error_code e;
  for (auto it = fs::recursive_directory_iterator(racine, e); !e && it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) liste.push_back(it->path().lexically_relative(racine).string());
  std::sort(liste.begin(), liste.end());
  return liste;
}

// The record's role number of a text field (boite::Role::ChampDeTexte).
constexpr int CHAMP_DE_TEXTE = 4;

// One capture's three files in the library.
struct FichiersDeCapture {
  fs::path image, original, document;
};

class DeBoutEnBout : public testing::Test {
 protected:
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) GTEST_SKIP() << "no session bus (the test runs under dbus-run-session)";
    bus_ = bus;
    // Windows come and go while they are listed: a window gone between the list and the question
    // about it is no reason to end the test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    maison_ = fs::temp_directory_path() / ("kestrani-maison-" + std::to_string(getpid()));
    fs::remove_all(maison_);
    fs::create_directories(maison_ / ".config" / "Kestrani");
    fs::create_directories(maison_ / ".local" / "share");
    // A user who chose to check for updates by hand, in English; everything else as it comes.
    coeur::Configuration c = coeur::configuration_par_defaut();
    c.langue = "en";
    c.mise_a_jour = coeur::ModeDeMiseAJour::manuelle;
    std::ofstream(configuration()) << coeur::ecrire_configuration(c);
    // The stand-in chooser hides the session bus so that no desktop portal answers; this bus is
    // the notification area's and offers no portal, so it stays.
    selecteur_.emplace(maison_);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
  }
  void TearDown() override {
    k_.reset();
    selecteur_.reset();
    std::error_code e;
    if (!HasFailure()) fs::remove_all(maison_, e);
  }

  fs::path bibliotheque() const { return maison_ / "Pictures" / "Kestrani"; }
  fs::path configuration() const { return maison_ / ".config" / "Kestrani" / "configuration.json"; }

  // The program as the desktop starts it: the home folder's places, no test settings of its own.
  void demarrer() {
    k_.emplace(OptionsKestrani()
                   .langue(std::nullopt)
                   .avec("HOME", maison_.string())
                   .avec("XDG_CONFIG_HOME", (maison_ / ".config").string())
                   .avec("XDG_DATA_HOME", (maison_ / ".local" / "share").string())
                   .avec("KESTRANI_BIBLIOTHEQUE", "")
                   .avec("KESTRANI_CONFIGURATION", "")
                   .avec("KESTRANI_MISES_A_JOUR", serveur_.url())
                   .avec("DBUS_SESSION_BUS_ADDRESS", bus_));
    ASSERT_TRUE(k_->attendre_fenetre("racine"));
    ASSERT_TRUE(attendre_que([&] { return observateur_.inscrits().size() > inscrits_; }, 15s))
        << "the notification icon never registered";
    hote_.emplace(observateur_.inscrits().back());
    inscrits_ = observateur_.inscrits().size();
  }

  std::string etape() const {
    const Releve r = k_->releve();
    auto it = r.valeurs.find("etape");
    return it == r.valeurs.end() ? "" : it->second;
  }

  // The library's captures once all three files of each are written.
  std::vector<FichiersDeCapture> captures() const {
    std::vector<FichiersDeCapture> r;
    for (const std::string& f : fichiers(bibliotheque())) {
      const fs::path p = f;
      if (p.extension() != ".png" || p.begin()->string() == ".originaux") continue;
      FichiersDeCapture c{bibliotheque() / p, bibliotheque() / ".originaux" / p,
                          bibliotheque() / ".originaux" / p.parent_path() / (p.stem().string() + ".json")};
      if (fs::exists(c.original) && fs::exists(c.document)) r.push_back(c);
    }
    return r;
  }

  // A widget a window drew last with this label, within the time limit.
  std::optional<WidgetDuReleve> attendre_widget(const std::string& fenetre, const std::string& libelle,
                                                std::chrono::milliseconds max = 15000ms) const {
    std::optional<WidgetDuReleve> w;
    k_->attendre([&](const Releve&) { return (w = k_->widget(fenetre, libelle)).has_value(); }, max);
    return w;
  }
  // A widget of that role whose label holds that text, within the time limit.
  std::optional<WidgetDuReleve> attendre_widget_contenant(const std::string& fenetre, const std::string& morceau,
                                                          std::optional<int> role = std::nullopt) const {
    std::optional<WidgetDuReleve> trouve;
    k_->attendre([&](const Releve& r) {
      for (const std::string& l : r.widgets)
        if (WidgetDuReleve w = lire_widget(l, true);
            w.fenetre == fenetre && w.libelle.find(morceau) != std::string::npos && (!role || w.role == *role)) {
          trouve = w;
          return true;
        }
      return false;
    });
    return trouve;
  }
  bool choisi(const std::string& fenetre, const std::string& libelle) const {
    return k_->attendre([&](const Releve&) {
      std::optional<WidgetDuReleve> w = k_->widget(fenetre, libelle);
      return w && w->choisi == "1";
    });
  }
  // Where a widget's middle is on screen.
  std::array<int, 2> au_milieu(const std::string& fenetre, const WidgetDuReleve& w) const {
    const Releve r = k_->releve();
    return {static_cast<int>(r.entier("x " + fenetre, 0)) + w.rect.cx(), static_cast<int>(r.entier("y " + fenetre, 0)) + w.rect.cy()};
  }

  static bool touche(const std::string& t) { return xdotool({"key", "--clearmodifiers", t}); }

  // A choice of the notification area's menu that opens one of the program's windows.
  bool ouvrir_depuis_le_menu(const std::string& entree, const std::string& fenetre) {
    hote_->cliquer(id_de(*hote_, entree));
    return k_->attendre_fenetre(fenetre);
  }

  // The library window's card of that capture, clicked: the state line then tells its
  // annotations.
  bool montrer_la_capture(const std::string& nom) const {
    const std::optional<WidgetDuReleve> carte = attendre_widget("bibliotheque", nom);
    if (!carte) return false;
    const auto [x, y] = au_milieu("bibliotheque", *carte);
    return cliquer(x, y) && attendre_widget_contenant("bibliotheque", "4 annotations").has_value();
  }

  // Clicks the first widget of a window that matches, once it is drawn, scrolling the window
  // with the wheel until it is in view.
  template <class F>
  void cliquer_visible(const std::string& fenetre, F voulu) const {
    // The widget and its window's place, read from one record.
    Releve r;
    std::optional<WidgetDuReleve> w;
    const auto chercher = [&] {
      r = k_->releve();
      for (const std::string& l : r.widgets)
        if (WidgetDuReleve v = lire_widget(l, true); v.fenetre == fenetre && voulu(v)) return w = v, true;
      return false;
    };
    ASSERT_TRUE(attendre_que(chercher, 15s)) << fenetre;
    const auto hors_de_vue = [&] { return w->rect.y0 < 0 || w->rect.y1 > r.entier("hauteur " + fenetre, 0); };
    for (int essai = 0; essai < 40 && hors_de_vue(); ++essai) {
      const float avant = w->rect.y0;
      ASSERT_TRUE(xdotool({"mousemove", std::to_string(r.entier("x " + fenetre, 0) + 40),
                           std::to_string(r.entier("y " + fenetre, 0) + r.entier("hauteur " + fenetre, 0) / 2),
                           "click", w->rect.y0 < 0 ? "4" : "5"}));
      // The widget where the frame that took the wheel drew it: out of view, it has room to move
      // towards it. Frames come for other reasons meanwhile (a window just opened draws several):
      // another turn sent after one of those would still be on its way when the click goes, and
      // move the widget from under it. A turn that moved nothing in seconds was spent before the
      // window could scroll (its first frames): the next try sends another.
      attendre_que([&] { return chercher() && w->rect.y0 != avant; }, 5s);
    }
    ASSERT_FALSE(hors_de_vue()) << "the wheel never brought it into view";
    ASSERT_TRUE(cliquer(static_cast<int>(r.entier("x " + fenetre, 0)) + w->rect.cx(),
                        static_cast<int>(r.entier("y " + fenetre, 0)) + w->rect.cy()));
  }

  // The window manager's close request to one of the program's windows, found where its record
  // says it is.
  void fermer(const std::string& nom) const {
    const Releve r = k_->releve();
    const std::array<long, 4> rect{r.entier("x " + nom), r.entier("y " + nom), r.entier("largeur " + nom),
                                   r.entier("hauteur " + nom)};
    ConnexionX11 x;
    bool trouvee = false;
    for (const FenetreX11& f : x.fenetres())
      if (f.visible && std::array<long, 4>{f.x, f.y, f.largeur, f.hauteur} == rect) {
        x.demander_fermeture(f.id);
        trouvee = true;
      }
    ASSERT_TRUE(trouvee) << nom;
    ASSERT_TRUE(k_->attendre_absence(nom)) << nom;
  }

  // Print, then a region dragged over the coloured window on the frozen screen.
  void capturer_une_zone(int x0, int y0, int x1, int y1) {
    ASSERT_TRUE(xdotool({"mousemove", "40", "1150"}));
    const Releve avant = k_->releve();
    ASSERT_TRUE(xdotool({"key", "Print"}));
    ASSERT_TRUE(attendre_que([&] { return etape() == "Selection"; }, 15s)) << etape();
    ASSERT_TRUE(k_->attendre_un_calque_au_clavier(avant)) << "no overlay took the keyboard";
    ASSERT_TRUE(glisser(x0, y0, x1, y1));
    ASSERT_TRUE(attendre_que([&] { return etape() == "Vignette"; }, 15s)) << etape();
  }

  std::string bus_;
  fs::path maison_;
  FauxObservateur observateur_;
  std::size_t inscrits_ = 0;
  ServeurDesVersions serveur_;
  std::optional<essai_editeur::SelecteurFactice> selecteur_;
  std::optional<ProgrammeKestrani> k_;
  std::optional<Hote> hote_;
};

TEST_F(DeBoutEnBout, ANewUserCapturesAnnotatesFilesAndFindsEverythingAgainAfterARestart) {
  FenetreColoree fenetre;
  ASSERT_TRUE(fenetre.ouverte());
  ASSERT_NO_FATAL_FAILURE(demarrer());

  // Print, a region across the four colours of the test window, and the popup.
  constexpr int X0 = 1000, Y0 = 250, X1 = 1300, Y1 = 450;
  ASSERT_NO_FATAL_FAILURE(capturer_une_zone(X0, Y0, X1, Y1));
  const coeur::ImageRvba attendue = FenetreColoree::zone(X0, Y0, X1 - X0, Y1 - Y0);
  std::vector<FichiersDeCapture> liste;
  ASSERT_TRUE(attendre_que([&] { return !(liste = captures()).empty(); })) << testing::PrintToString(fichiers(bibliotheque()));
  ASSERT_EQ(liste.size(), 1u) << testing::PrintToString(fichiers(bibliotheque()));
  const FichiersDeCapture capture = liste[0];
  EXPECT_TRUE(decoder(lire(capture.original)) == attendue);
  EXPECT_TRUE(decoder(lire(capture.image)) == attendue);
  {
    auto doc = coeur::lire_document(lire(capture.document));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->provenance);
    EXPECT_EQ(doc->provenance->application, "Mire");
    EXPECT_EQ(doc->provenance->fenetre, "Coloured test window");
    EXPECT_EQ(doc->origine.sha256, empreinte(capture.original));
  }
  const std::string empreinte_originale = empreinte(capture.original);

  // Copy: another program reads the PNG off the clipboard, pixel for pixel the region.
  ASSERT_TRUE(k_->cliquer("racine", "Copy"));
  std::optional<coeur::ImageRvba> copiee;
  EXPECT_TRUE(attendre_que([&] { return (copiee = image_du_presse_papiers(maison_)) && *copiee == attendue; }))
      << "the clipboard holds no copy of the region";

  // Annotate: the editor shows the capture; an arrow, a text, a numbered step and a mosaic mask
  // drawn on it, then saved.
  ASSERT_TRUE(k_->cliquer("racine", "Annotate"));
  ASSERT_TRUE(k_->attendre_fenetre("editeur"));
  ASSERT_TRUE(attendre_widget("editeur", "no annotations"));
  const std::optional<WidgetDuReleve> toile = attendre_widget("editeur", "toile");
  ASSERT_TRUE(toile);
  const auto [cx, cy] = au_milieu("editeur", *toile);
  // On screen, the canvas shows the capture at its size around its middle: each quadrant's colour.
  {
    std::optional<Capture> ecran;
    const auto montre = [&](int dx, int dy, int q) {
      const auto c = FenetreColoree::COULEURS[q];
      const auto pixel = ecran->pixel(cx + dx, cy + dy);
      for (int i = 0; i < 3; ++i)
        if (std::abs(pixel[i] - c[i]) > 2) return false;
      return true;
    };
    EXPECT_TRUE(attendre_que([&] {
      return (ecran = capturer_ecran(maison_)) && montre(-100, -50, 0) && montre(100, -50, 1) && montre(-100, 50, 2) &&
             montre(100, 50, 3);
    })) << "the editor does not show the capture";
  }
  struct Trace {
    const char* touche;
    const char* outil;
    std::array<int, 4> geste;  // from and to, around the picture's middle; a click when both meet
    const char* texte;         // typed into the text's box, then Enter
    const char* compte;
  };
  for (const Trace& t : {Trace{"f", "Arrow", {-120, -70, -40, -20}, nullptr, "1 annotation"},
                         Trace{"t", "Text", {10, -70, 10, -70}, "Hello", "2 annotations"},
                         Trace{"n", "Number", {-100, 50, -100, 50}, nullptr, "3 annotations"},
                         Trace{"m", "Mask", {20, 10, 130, 80}, nullptr, "4 annotations"}}) {
    SCOPED_TRACE(t.outil);
    ASSERT_TRUE(touche(t.touche));
    ASSERT_TRUE(choisi("editeur", t.outil));
    const auto [ax, ay, bx, by] = t.geste;
    if (ax == bx && ay == by) ASSERT_TRUE(cliquer(cx + ax, cy + ay));
    else ASSERT_TRUE(glisser(cx + ax, cy + ay, cx + bx, cy + by));
    if (t.texte) {
      ASSERT_TRUE(attendre_widget_contenant("editeur", "", CHAMP_DE_TEXTE)) << "no text box";
      ASSERT_TRUE(k_->attendre_le_clavier("editeur")) << "the text box does not take the keyboard";
      ASSERT_TRUE(xdotool({"type", "--delay", "30", t.texte}));
      ASSERT_TRUE(touche("Return"));
    }
    ASSERT_TRUE(attendre_widget("editeur", t.compte));
  }
  ASSERT_TRUE(touche("ctrl+s"));
  std::optional<coeur::Document> document;
  ASSERT_TRUE(attendre_que([&] {
    auto d = coeur::lire_document(lire(capture.document));
    if (d && d->annotations.size() == 4) document = std::move(*d);
    return document.has_value();
  })) << lire(capture.document);
  {
    std::vector<std::string_view> genres;
    for (const coeur::Annotation& a : document->annotations) genres.push_back(coeur::nom_du_type(a));
    EXPECT_EQ(genres, (std::vector<std::string_view>{"fleche", "texte", "etape", "masque"}));
    const auto* texte = std::get_if<coeur::Annotation::Texte>(&document->annotations[1].variante);
    ASSERT_TRUE(texte);
    EXPECT_EQ(texte->texte, "Hello");
    const auto* masque = std::get_if<coeur::Annotation::Masque>(&document->annotations[3].variante);
    ASSERT_TRUE(masque);
    EXPECT_TRUE(std::holds_alternative<coeur::GenreMasque::Mosaique>(masque->motif.variante));
    EXPECT_EQ(document->origine.sha256, empreinte_originale);
  }
  // The visible image is the annotated one; the original is untouched.
  std::optional<coeur::ImageRvba> visible;
  ASSERT_TRUE(attendre_que([&] { return (visible = decoder(lire(capture.image))) && !(*visible == attendue); }));
  EXPECT_EQ(visible->largeur, attendue.largeur);
  EXPECT_EQ(empreinte(capture.original), empreinte_originale);

  const std::string empreinte_visible = empreinte(capture.image);
  // The popup follows the save: its Copy now gives the annotated picture.
  ASSERT_TRUE(k_->cliquer("racine", "Copy"));
  EXPECT_TRUE(attendre_que([&] { return (copiee = image_du_presse_papiers(maison_)) && *copiee == *visible; }))
      << "the popup still copies the capture as it was before the save";

  const std::string nom = capture.image.stem().string();

  // The library window shows the capture; chosen, its state line counts the annotations.
  ASSERT_TRUE(ouvrir_depuis_le_menu("Open Library", "bibliotheque"));
  ASSERT_TRUE(montrer_la_capture(nom));

  // The editor's drawer opens it again, annotations and all, in a fresh editor.
  ASSERT_NO_FATAL_FAILURE(fermer("editeur"));
  ASSERT_TRUE(ouvrir_depuis_le_menu("Open Editor", "editeur"));
  ASSERT_TRUE(attendre_que([&] { return k_->widget("editeur", "Show the library") || k_->widget("editeur", "Hide the library"); }));
  if (k_->widget("editeur", "Show the library")) {
    ASSERT_TRUE(touche("ctrl+b"));
  }
  std::optional<WidgetDuReleve> carte = attendre_widget("editeur", nom);
  ASSERT_TRUE(carte) << "the drawer shows no card";
  {
    const auto [x, y] = au_milieu("editeur", *carte);
    ASSERT_TRUE(cliquer(x, y));
  }
  ASSERT_TRUE(attendre_widget("editeur", "4 annotations"));
  ASSERT_NO_FATAL_FAILURE(fermer("editeur"));

  // Settings: the watermark on copy, with a text of the user's.
  ASSERT_TRUE(ouvrir_depuis_le_menu("Settings…", "reglages"));
  ASSERT_NO_FATAL_FAILURE(cliquer_visible("reglages", [](const WidgetDuReleve& w) { return w.libelle == "On copy"; }));
  ASSERT_TRUE(choisi("reglages", "On copy"));
  ASSERT_NO_FATAL_FAILURE(cliquer_visible("reglages", [](const WidgetDuReleve& w) { return w.role == CHAMP_DE_TEXTE; }));
  ASSERT_TRUE(k_->attendre_le_clavier("reglages"));
  ASSERT_TRUE(xdotool({"type", "--delay", "30", "Essai"}));
  const auto configuration_ecrite = [&] { return coeur::lire_configuration(lire(configuration())); };
  ASSERT_TRUE(attendre_que([&] {
    auto c = configuration_ecrite();
    return c && c->filigrane.a_la_copie && c->filigrane.dessin.texte == "Essai";
  })) << lire(configuration());

  // Checking for updates finds the newer version on the release server.
  ASSERT_NO_FATAL_FAILURE(cliquer_visible("reglages", [](const WidgetDuReleve& w) { return w.libelle == "Check now"; }));
  EXPECT_TRUE(attendre_widget("reglages", "Version 0.5.0 is available."));
  // The notification area's menu tells of it too.
  EXPECT_TRUE(attendre_que([&] {
    for (const std::string& texte : hote_->textes())
      if (texte.find("0.5.0") != std::string::npos) return true;
    return false;
  })) << testing::PrintToString(hote_->textes());
  EXPECT_EQ(serveur_.demandes(), std::vector<std::string>{ServeurDesVersions::CHEMIN}) << "only the release was fetched";
  ASSERT_NO_FATAL_FAILURE(fermer("reglages"));

  // Copy from the library carries the watermark: the visible image under the watermark the
  // configuration describes. The saved visible image does not.
  const auto filigrane = coeur::filigrane_a_appliquer(*configuration_ecrite(), coeur::MomentDuFiligrane::copie);
  ASSERT_TRUE(filigrane && *filigrane);
  const auto marquee = coeur::apposer_filigrane(**filigrane, *visible);
  ASSERT_TRUE(marquee);
  ASSERT_FALSE(*marquee == *visible);
  ASSERT_TRUE(montrer_la_capture(nom));
  ASSERT_TRUE(k_->cliquer("bibliotheque", "Copy"));
  std::optional<coeur::ImageRvba> copiee_de_la_bibliotheque;
  EXPECT_TRUE(attendre_que([&] {
    return (copiee_de_la_bibliotheque = image_du_presse_papiers(maison_)) && *copiee_de_la_bibliotheque == *marquee;
  })) << "the clipboard holds no watermarked copy";
  EXPECT_EQ(empreinte(capture.image), empreinte_visible);

  // A second capture in the same run, the library window open: its overlay comes over every
  // window of the program and takes the drag.
  ASSERT_NO_FATAL_FAILURE(capturer_une_zone(1150, 380, 1350, 500));
  ASSERT_TRUE(attendre_que([&] { return (liste = captures()).size() == 2; }))
      << testing::PrintToString(fichiers(bibliotheque()));
  for (const FichiersDeCapture& c : liste) {
    if (c.image == capture.image) continue;
    const std::optional<coeur::ImageRvba> seconde = decoder(lire(c.original));
    ASSERT_TRUE(seconde);
    EXPECT_EQ((std::array{seconde->largeur, seconde->hauteur}), (std::array{200u, 120u}));
  }

  // One more word in the watermark, and at once Quit from the notification area's menu: the
  // program ends, and nothing written is lost, the settings' last change included.
  ASSERT_TRUE(ouvrir_depuis_le_menu("Settings…", "reglages"));
  ASSERT_NO_FATAL_FAILURE(cliquer_visible("reglages", [](const WidgetDuReleve& w) { return w.role == CHAMP_DE_TEXTE; }));
  ASSERT_TRUE(k_->attendre_le_clavier("reglages"));
  ASSERT_TRUE(touche("End"));
  ASSERT_TRUE(xdotool({"type", "--delay", "30", " 2"}));
  ASSERT_TRUE(attendre_widget("reglages", "Essai 2"));
  hote_->cliquer(id_de(*hote_, "Quit Kestrani"));
  EXPECT_EQ(k_->attendre_fin(), 0);
  EXPECT_EQ(empreinte(capture.original), empreinte_originale);
  EXPECT_EQ(empreinte(capture.image), empreinte_visible);
  {
    auto d = coeur::lire_document(lire(capture.document));
    ASSERT_TRUE(d);
    EXPECT_TRUE(*d == *document);
    auto c = configuration_ecrite();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->filigrane.a_la_copie);
    EXPECT_EQ(c->filigrane.dessin.texte, "Essai 2");
  }
  EXPECT_EQ(selecteur_->arguments(), "") << "no file chooser was needed";

  // Started again, everything is where it was.
  ASSERT_NO_FATAL_FAILURE(demarrer());
  ASSERT_TRUE(ouvrir_depuis_le_menu("Open Library", "bibliotheque"));
  ASSERT_TRUE(montrer_la_capture(nom));
  ASSERT_NO_FATAL_FAILURE(fermer("bibliotheque"));
  ASSERT_TRUE(ouvrir_depuis_le_menu("Settings…", "reglages"));
  EXPECT_TRUE(choisi("reglages", "On copy"));
  EXPECT_TRUE(attendre_widget("reglages", "Essai 2"));
  hote_->cliquer(id_de(*hote_, "Quit Kestrani"));
  EXPECT_EQ(k_->attendre_fin(), 0);
  EXPECT_EQ(fichiers(bibliotheque()).size(), 6u) << testing::PrintToString(fichiers(bibliotheque()));
  EXPECT_EQ(empreinte(capture.original), empreinte_originale);
  EXPECT_EQ(empreinte(capture.image), empreinte_visible);
}

}  // namespace
