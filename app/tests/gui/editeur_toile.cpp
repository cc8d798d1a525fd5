// The editor window of the real program under the private display: a tool chosen from the
// keyboard, a rectangle drawn on the canvas with the pointer, undo from the keyboard with its
// "Nothing to undo" notice, the status line's texts in both languages, an image or a text pasted
// from another program (or refused, said), files dropped from another program, the text-entry
// popup's keys, pastes, style and Ctrl+S, a text being typed counted as unsaved, the keys typed
// right after it is confirmed or around a paste, no paste held up by a key held as the window took
// the keyboard, the keyboard kept for it whatever else takes it a while, with its
// caret and selection (a click in its box's margin as well), undo and redo while it is
// typed, the Select lasso drawn by clicks, the style bar's choices given to the next shapes, no
// annotation out of reach, and the window destroyed by another program coming back with its work
// (beside the capture's popup under a window manager as well) and where it was moved to, or taken
// off the screen by another program shown again wherever the program shows it.
#include <array>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "../selecteur_factice.hpp"
#include "document.hpp"
#include "editeur/modele.hpp"
#include "image.hpp"
#include "kestrani_essai.hpp"
#include "gestionnaire_essai.hpp"
#include "proprietaire_essai.hpp"
#include "source_xdnd.hpp"
#include "touches_unicode.hpp"

// Last: its macros would break the headers above.
#include <X11/extensions/XTest.h>

using namespace essai_gui;

namespace {

// Plain captures in a folder of their own, removed with it.
struct CapturesDEssai {
  std::filesystem::path dossier;
  CapturesDEssai() {
    static int compteur = 0;
    dossier = std::filesystem::temp_directory_path() /
              ("kestrani-capture-" + std::to_string(getpid()) + "-" + std::to_string(compteur++));
    std::filesystem::create_directories(dossier);
  }
  ~CapturesDEssai() {
    std::error_code e;
    std::filesystem::remove_all(dossier, e);
  }
  // A PNG of one colour under that name.
  std::filesystem::path ajouter(const std::string& nom, std::uint32_t largeur, std::uint32_t hauteur) const {
    std::vector<std::uint8_t> rvba(std::size_t(largeur) * hauteur * 4);
    for (std::size_t i = 0; i < rvba.size(); i += 4) {
      rvba[i] = 40;
      rvba[i + 1] = 120;
      rvba[i + 2] = 200;
      rvba[i + 3] = 255;
    }
    const std::vector<std::uint8_t> png =
        coeur::encoder_png(*coeur::nouvelle_image(largeur, hauteur, std::move(rvba))).value();
    const std::filesystem::path chemin = dossier / nom;
    std::ofstream(chemin, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                  static_cast<std::streamsize>(png.size()));
    return chemin;
  }
};

// The usual one: a 240 × 160 capture named essai.png.
struct CaptureDEssai : CapturesDEssai {
  std::filesystem::path chemin = ajouter("essai.png", 240, 160);
};

bool touche(const std::string& t) { return xdotool({"key", "--clearmodifiers", t}); }

// A widget of the editor is shown (with that label), within the time limit.
bool montre(const ProgrammeKestrani& k, const std::string& libelle) {
  return k.attendre([&](const Releve&) { return k.widget("editeur", libelle).has_value(); });
}

bool choisi(const ProgrammeKestrani& k, const std::string& libelle) {
  return k.attendre([&](const Releve&) {
    std::optional<WidgetDuReleve> w = k.widget("editeur", libelle);
    return w && w->choisi == "1";
  });
}

// The screen point of a point of the canvas's area, once the canvas is shown.
std::optional<std::pair<int, int>> sur_la_toile(const ProgrammeKestrani& k, int x, int y) {
  std::optional<WidgetDuReleve> toile;
  if (!k.attendre([&](const Releve&) { return (toile = k.widget("editeur", "toile")).has_value(); }))
    return std::nullopt;
  const Releve r = k.releve();
  return std::pair{static_cast<int>(r.entier("x editeur", 0) + toile->rect.x0) + x,
                   static_cast<int>(r.entier("y editeur", 0) + toile->rect.y0) + y};
}

// A drag with the first button across the canvas, between two points of its area.
bool tirer(const ProgrammeKestrani& k, std::pair<int, int> de, std::pair<int, int> vers) {
  const std::optional<std::pair<int, int>> a = sur_la_toile(k, de.first, de.second);
  if (!a) return false;
  const auto [x, y] = *a;
  return glisser(x, y, x + vers.first - de.first, y + vers.second - de.second, 8);
}

// A click of the first button on a point of the canvas's area.
bool pointer(const ProgrammeKestrani& k, int x, int y) {
  const std::optional<std::pair<int, int>> a = sur_la_toile(k, x, y);
  return a && cliquer(a->first, a->second);
}

// Clicks a widget once it stays in place (a modal panel finds its place in its first frames).
bool cliquer_en_place(const ProgrammeKestrani& k, const std::string& libelle) {
  std::optional<WidgetDuReleve> avant;
  const bool stable = attendre_que([&] {
    std::optional<WidgetDuReleve> w = k.widget("editeur", libelle);
    const bool pareil = w && avant && w->rect.x0 == avant->rect.x0 && w->rect.y0 == avant->rect.y0 &&
                        w->rect.x1 == avant->rect.x1 && w->rect.y1 == avant->rect.y1;
    avant = w;
    if (!pareil) un_temps();
    return pareil;
  });
  return stable && k.cliquer("editeur", libelle);
}

// The text popup's help line, shown while a text is being typed.
const std::string AIDE_DU_TEXTE = "Enter: confirm · Shift+Enter: new line · Esc: cancel";

// The refusal of a text holding U+1F600, a face the tool's typeface lacks.
const std::string REFUS_DU_VISAGE = "This text can't be written: le caractère « \U0001F600 » (U+1F600) n'existe pas dans "
                                    "la police de l'outil, Inter : il ne serait pas dessiné";

// The Text tool chosen and its popup opened by a click on that point of the canvas, its field taking
// what is typed next.
bool ouvrir_un_texte(const ProgrammeKestrani& k, int x, int y) {
  return touche("t") && choisi(k, "Text") && pointer(k, x, y) && montre(k, AIDE_DU_TEXTE) && k.attendre_le_clavier("editeur");
}

// The document saved beside the capture, once it satisfies the condition; its text otherwise.
std::string document_lu(const std::filesystem::path& chemin, const std::function<bool(const coeur::Document&)>& condition,
                        bool& trouve) {
  std::string texte;
  trouve = attendre_que([&] {
    std::ifstream f(chemin);
    texte.assign(std::istreambuf_iterator<char>(f), {});
    const auto d = coeur::lire_document(texte);
    return d && condition(*d);
  });
  return texte;
}

// Saved with Ctrl+S, the document beside the capture holds that one text and nothing else.
void enregistrer_et_trouver_le_texte(const CaptureDEssai& capture, const std::string& attendu) {
  ASSERT_TRUE(touche("ctrl+s"));
  bool trouve = false;
  const std::string texte = document_lu(capture.dossier / "essai.json", [&](const coeur::Document& d) {
    if (d.annotations.size() != 1) return false;
    const auto* t = std::get_if<coeur::Annotation::Texte>(&d.annotations[0].variante);
    return t && t->texte == attendu;
  }, trouve);
  EXPECT_TRUE(trouve) << texte;
}

// The editor's X window, by its title.
std::optional<Window> fenetre_de_l_editeur(const std::string& titre) {
  ConnexionX11 x;
  std::optional<FenetreX11> f;
  if (!attendre_que([&] { return (f = x.fenetre(titre)).has_value(); })) return std::nullopt;
  return f->id;
}

TEST(Editeur, DrawingWithTheKeyboardsToolThenUndoing) {
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "no annotations"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));
  ASSERT_TRUE(montre(k, "essai.png"));
  ASSERT_TRUE(montre(k, "100%")) << "a small capture is shown at its size";

  // "r" picks the Rectangle; Arrow was the tool.
  ASSERT_TRUE(choisi(k, "Arrow"));
  ASSERT_TRUE(touche("r"));
  ASSERT_TRUE(choisi(k, "Rectangle"));

  // A drag across the picture draws one rectangle.
  ASSERT_TRUE(tirer(k, {40, 30}, {160, 110}));
  ASSERT_TRUE(montre(k, "1 annotation"));
  ASSERT_TRUE(montre(k, "Not saved"));

  // Undo, then once more with nothing left to undo.
  ASSERT_TRUE(touche("ctrl+z"));
  ASSERT_TRUE(montre(k, "no annotations"));
  ASSERT_TRUE(touche("ctrl+z"));
  EXPECT_TRUE(montre(k, "Nothing to undo"));
}

// The editor's window destroyed by another program (a session tool, a window manager gone wrong)
// with an annotation not saved: the program goes on, and the capture comes back in a new editor
// window, its annotation there and still unsaved, which takes the next shapes.
TEST(Editeur, AWindowAnotherProgramDestroysComesBackUnsaved) {
  // The program's windows come and go while they are listed.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(touche("r"));
  ASSERT_TRUE(choisi(k, "Rectangle"));
  ASSERT_TRUE(tirer(k, {40, 30}, {160, 110}));
  ASSERT_TRUE(montre(k, "1 annotation"));
  const std::string titre = "essai.png • — Kestrani";
  const std::optional<Window> perdue = fenetre_de_l_editeur(titre);
  ASSERT_TRUE(perdue);

  ConnexionX11 x;
  x.detruire(*perdue);
  std::optional<FenetreX11> nouvelle;
  ASSERT_TRUE(attendre_que([&] {
    nouvelle = x.fenetre(titre);
    return nouvelle && nouvelle->id != *perdue && nouvelle->visible;
  })) << "no editor window came back";
  const long tours = k.releve().entier("fenetre editeur");
  ASSERT_TRUE(k.attendre([&](const Releve& r) { return r.entier("fenetre editeur") > tours; }));
  EXPECT_TRUE(montre(k, "1 annotation"));
  EXPECT_TRUE(montre(k, "Not saved"));
  ASSERT_TRUE(tirer(k, {60, 50}, {200, 140}));
  EXPECT_TRUE(montre(k, "2 annotations"));
}

// The editor's window, once X shows it under a title that ends with this.
std::optional<FenetreX11> editeur_montre(const ConnexionX11& x, const std::string& fin_du_titre) {
  std::optional<FenetreX11> f;
  attendre_que([&] {
    for (const FenetreX11& g : x.fenetres())
      if (g.titre.ends_with(fin_du_titre) && g.visible) return (f = g).has_value();
    return false;
  });
  return f;
}

// Under a window manager: Print, a region, Annotate (the popup stays open), an arrow not saved,
// then the editor's window destroyed by another program: the editor comes back with its arrow,
// still unsaved (its title says so), and the program goes back to rest.
TEST(Editeur, DestroyedBesideThePopupUnderAWindowManagerItComesBackWithItsWork) {
  // The program's windows come and go while they are listed.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  GestionnaireDeFenetres gestionnaire(Gestionnaire::Openbox);
  ASSERT_TRUE(gestionnaire.pret()) << "openbox did not start";
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({"--factice"}));
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  ASSERT_TRUE(xdotool({"mousemove", "1000", "600"}));
  ASSERT_TRUE(k.capturer_une_zone());
  ASSERT_TRUE(k.cliquer("racine", "Annotate"));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(tirer(k, {20, 20}, {120, 90}));
  ASSERT_TRUE(montre(k, "1 annotation"));
  const std::optional<FenetreX11> perdue = editeur_montre(x, " • — Kestrani");
  ASSERT_TRUE(perdue);
  ASSERT_TRUE(k.attendre_etape("Vignette")) << "the popup did not stay";

  x.detruire(perdue->id);
  std::optional<FenetreX11> nouvelle;
  ASSERT_TRUE(attendre_que([&] {
    nouvelle = x.fenetre(perdue->titre);
    return nouvelle && nouvelle->id != perdue->id && nouvelle->visible;
  })) << "no editor window came back";
  const long tours = k.releve().entier("fenetre editeur");
  ASSERT_TRUE(k.attendre([&](const Releve& r) { return r.entier("fenetre editeur") > tours; }));
  EXPECT_TRUE(montre(k, "1 annotation"));
  EXPECT_TRUE(montre(k, "Not saved"));
  EXPECT_TRUE(k.au_repos()) << "the program does not come back to rest";
}

// Under a window manager, the editor moved by another program (`xdotool windowmove`, as the user
// dragging its title bar moves it), the pointer away from it (no frame of it follows the move),
// then destroyed: it comes back where it was moved to, at its size.
TEST(Editeur, MovedThenDestroyedUnderAWindowManagerItComesBackWhereItWasMoved) {
  // The program's windows come and go while they are listed.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  GestionnaireDeFenetres gestionnaire(Gestionnaire::Openbox);
  ASSERT_TRUE(gestionnaire.pret()) << "openbox did not start";
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  const std::optional<FenetreX11> ouvert = editeur_montre(x, "essai.png — Kestrani");
  ASSERT_TRUE(ouvert);
  ASSERT_TRUE(xdotool({"mousemove", "2070", "1190"}));
  ASSERT_TRUE(xdotool({"windowmove", std::to_string(ouvert->id), "400", "120"}));
  std::optional<FenetreX11> deplace, apres;
  ASSERT_TRUE(attendre_que([&] {
    return (deplace = x.fenetre(ouvert->titre)) && deplace->visible && deplace->x == 400 && deplace->y == 120;
  })) << "the editor did not move";
  // The program has read what the window manager told it of the move: it came before the ping.
  ASSERT_TRUE(x.attendre_la_reponse_au_ping(deplace->id));

  x.detruire(deplace->id);
  ASSERT_TRUE(attendre_que([&] { return (apres = x.fenetre(ouvert->titre)) && apres->id != ouvert->id && apres->visible; }))
      << "no editor window came back";
  EXPECT_EQ((std::array{apres->x, apres->y, apres->largeur, apres->hauteur}),
            (std::array{400, 120, deplace->largeur, deplace->hauteur}));
}

TEST(Editeur, StatusLineInFrench) {
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("fr").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  EXPECT_TRUE(montre(k, "aucune annotation"));
  EXPECT_TRUE(montre(k, "100\u202f%"));
  EXPECT_TRUE(montre(k, "240 × 160 px"));
}

// The clipboard's owner on the display, none when nobody holds it.
Window proprietaire_du_presse_papiers() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return None;
  const Window w = XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
  XCloseDisplay(d);
  return w;
}

TEST(Editeur, PasteOpensAnImageAndRefusesText) {
  CapturesDEssai fichiers;
  const std::filesystem::path essai = fichiers.ajouter("essai.png", 240, 160);
  const std::filesystem::path image = fichiers.ajouter("copiee.png", 120, 90);
  const std::filesystem::path texte = fichiers.dossier / "texte.txt";
  std::ofstream(texte) << "a few words";
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({essai.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));

  struct Cas {
    std::string nom;
    std::filesystem::path fichier;
    std::string cible;
    std::vector<std::string> montres;
  };
  // Text and forms the editor does not read first, each said: the capture stays; then an image,
  // opened as a new capture of its own size.
  // Each message differs from the one before it, which it replaces.
  const std::vector<Cas> cas = {
      {"text", texte, "UTF8_STRING", {"The clipboard holds text, not an image", "240 × 160 px"}},
      {"jpeg", texte, "image/jpeg",
       {"The clipboard holds an image in the image/jpeg format, which the editor can't open (PNG only)", "240 × 160 px"}},
      {"plain text", texte, "text/plain", {"The clipboard holds text, not an image", "240 × 160 px"}},
      {"bmp", texte, "image/bmp",
       {"The clipboard holds an image in the image/bmp format, which the editor can't open (PNG only)", "240 × 160 px"}},
      {"other", texte, "application/x-essai", {"Nothing on the clipboard opens in the editor (application/x-essai)"}},
      {"image", image, "image/png", {"120 × 90 px", "no annotations"}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // xclip holds the clipboard in the foreground, as another program's copy, until it is stopped.
    Processus xclip({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", c.cible, "-i", c.fichier.string()}, {},
                    fichiers.dossier / "xclip.txt");
    ASSERT_TRUE(attendre_que([] { return proprietaire_du_presse_papiers() != None; }));
    ASSERT_TRUE(touche("ctrl+v"));
    for (const std::string& m : c.montres) EXPECT_TRUE(montre(k, m)) << m;
  }
}

// Drops the files in the middle of the canvas of the editor window of that title, once the canvas
// invites the drop.
bool deposer(const ProgrammeKestrani& k, const std::string& titre, std::vector<std::string> chemins) {
  const std::optional<Window> fenetre = fenetre_de_l_editeur(titre);
  const std::optional<std::pair<int, int>> point = sur_la_toile(k, 60, 40);
  if (!fenetre || !point) return false;
  SourceXdnd source(std::move(chemins));
  const std::optional<XClientMessageEvent> statut = source.survoler(*fenetre, point->first, point->second);
  if (!statut || (statut->data.l[1] & 1) == 0 || !montre(k, "Drop to open this capture")) return false;
  const std::optional<XClientMessageEvent> fin = source.deposer(*fenetre);
  return fin && (fin->data.l[1] & 1) == 1;
}

TEST(Editeur, DroppedFilesOpenTheFirstOrWaitBehindTheQuestion) {
  CapturesDEssai fichiers;
  const std::filesystem::path essai = fichiers.ajouter("essai.png", 240, 160);
  const std::filesystem::path premier = fichiers.ajouter("premier.png", 120, 90);
  const std::filesystem::path second = fichiers.ajouter("second.png", 200, 100);
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({essai.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));

  // A drag that leaves again opens nothing, and the invitation goes.
  {
    SourceXdnd source({premier.string()});
    const std::optional<Window> fenetre = fenetre_de_l_editeur("essai.png — Kestrani");
    const std::optional<std::pair<int, int>> point = sur_la_toile(k, 60, 40);
    ASSERT_TRUE(fenetre && point);
    ASSERT_TRUE(source.survoler(*fenetre, point->first, point->second));
    ASSERT_TRUE(montre(k, "Drop to open this capture"));
    source.quitter(*fenetre);
    EXPECT_TRUE(k.attendre([&](const Releve&) { return !k.widget("editeur", "Drop to open this capture"); }));
    EXPECT_TRUE(montre(k, "240 × 160 px"));
  }

  // An unchanged capture gives way to the first of the files at once.
  ASSERT_TRUE(deposer(k, "essai.png — Kestrani", {premier.string(), second.string()}));
  ASSERT_TRUE(montre(k, "120 × 90 px"));
  ASSERT_TRUE(montre(k, "premier.png"));

  // Annotated, it asks first. Cancel keeps it with its annotation; Save writes its document
  // beside it, then opens the other; Don't Save opens the other and writes nothing.
  ASSERT_TRUE(touche("r"));
  ASSERT_TRUE(tirer(k, {20, 20}, {90, 70}));
  ASSERT_TRUE(montre(k, "1 annotation"));
  const auto repondre = [&](const std::string& titre, const std::filesystem::path& autre, const char* reponse) {
    SCOPED_TRACE(reponse);
    ASSERT_TRUE(deposer(k, titre, {autre.string()}));
    ASSERT_TRUE(montre(k, "Save before opening the other capture?"));
    ASSERT_TRUE(cliquer_en_place(k, reponse));
  };
  repondre("premier.png • — Kestrani", second, "Cancel");
  EXPECT_TRUE(montre(k, "Not saved"));
  repondre("premier.png • — Kestrani", second, "Save");
  EXPECT_TRUE(montre(k, "200 × 100 px"));
  EXPECT_TRUE(montre(k, "second.png"));
  EXPECT_TRUE(montre(k, "no annotations"));
  bool enregistre = false;
  const std::string texte = document_lu(
      fichiers.dossier / "premier.json", [](const coeur::Document& d) { return d.annotations.size() == 1; }, enregistre);
  EXPECT_TRUE(enregistre) << texte;

  ASSERT_TRUE(tirer(k, {20, 20}, {90, 70}));
  ASSERT_TRUE(montre(k, "1 annotation"));
  repondre("second.png • — Kestrani", premier, "Don't Save");
  EXPECT_TRUE(montre(k, "120 × 90 px"));
  EXPECT_TRUE(montre(k, "premier.png"));
  EXPECT_FALSE(std::filesystem::exists(fichiers.dossier / "second.json"));
}

TEST(Editeur, TheEmptyEditorInvitesADraggedFileAndOpensItWhenDropped) {
  CapturesDEssai fichiers;
  const std::filesystem::path image = fichiers.ajouter("deposee.png", 120, 90);
  ProgrammeKestrani k(OptionsKestrani().langue("en"));
  ASSERT_TRUE(k.attendre_fenetre("racine"));
  ASSERT_TRUE(k.cliquer("racine", "Open Editor"));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "Open a capture"));
  const std::optional<Window> fenetre = fenetre_de_l_editeur("Editor — Kestrani");
  ASSERT_TRUE(fenetre);
  const Releve r = k.releve();
  const int x = static_cast<int>(r.entier("x editeur", 0) + r.entier("largeur editeur", 0) / 2);
  const int y = static_cast<int>(r.entier("y editeur", 0) + r.entier("hauteur editeur", 0) / 2);

  // Over the window the title invites the drop, and says again what it is once the drag left.
  SourceXdnd source({image.string()});
  ASSERT_TRUE(source.survoler(*fenetre, x, y));
  EXPECT_TRUE(montre(k, "Drop your capture"));
  source.quitter(*fenetre);
  EXPECT_TRUE(montre(k, "Open a capture"));

  // Dropped, the file opens.
  ASSERT_TRUE(source.survoler(*fenetre, x, y));
  ASSERT_TRUE(source.deposer(*fenetre));
  EXPECT_TRUE(montre(k, "120 × 90 px"));
  EXPECT_TRUE(montre(k, "deposee.png"));
}

TEST(Editeur, TheTextPopupTypesLettersBreaksLinesCommitsAndCancels) {
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));
  const std::string& aide = AIDE_DU_TEXTE;

  // A click with the Text tool opens the popup; tool letters typed there are text.
  ASSERT_TRUE(ouvrir_un_texte(k, 30, 30));
  for (const char* lettre : {"v", "f"}) ASSERT_TRUE(tenir(lettre));
  ASSERT_TRUE(tenir("shift+Return"));
  for (const char* lettre : {"o", "k"}) ASSERT_TRUE(tenir(lettre));
  EXPECT_TRUE(choisi(k, "Text")) << "the letters went to the text, not to the tools";
  EXPECT_TRUE(montre(k, "no annotations")) << "Shift+Enter breaks the line without committing";
  ASSERT_TRUE(tenir("Return"));
  ASSERT_TRUE(montre(k, "1 annotation"));
  EXPECT_TRUE(k.attendre([&](const Releve&) { return !k.widget("editeur", aide); }));

  // Another text, dropped with Escape.
  ASSERT_TRUE(pointer(k, 30, 110));
  ASSERT_TRUE(montre(k, aide));
  ASSERT_TRUE(tenir("z"));
  ASSERT_TRUE(tenir("Escape"));
  EXPECT_TRUE(k.attendre([&](const Releve&) { return !k.widget("editeur", aide); }));
  EXPECT_TRUE(montre(k, "1 annotation"));

  // What was committed: the two lines, as typed.
  enregistrer_et_trouver_le_texte(capture, "vf\nok");
}

// Characters past U+FFFF typed in the popup stay what they are: one the typeface lacks is named in
// the refusal, one it has is committed. The refused text keeps the keyboard: a Backspace typed
// right after the Enter goes into it.
TEST(Editeur, TheTextPopupKeepsCharactersPastFFFF) {
  TouchesUnicode touches({0x1F600, 0x1F130});
  ASSERT_TRUE(touches.pretes());
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));
  const std::string& aide = AIDE_DU_TEXTE;
  ASSERT_TRUE(ouvrir_un_texte(k, 30, 30));

  for (const char* t : {"a", "U1F600"}) ASSERT_TRUE(tenir(t));
  ASSERT_TRUE(xdotool({"key", "Return", "BackSpace"}));
  EXPECT_TRUE(montre(k, REFUS_DU_VISAGE)) << "the refusal names the character typed";
  EXPECT_TRUE(montre(k, aide)) << "the text stays in progress";

  for (const char* t : {"U1F130", "Return"}) ASSERT_TRUE(tenir(t));
  ASSERT_TRUE(montre(k, "1 annotation"));
  enregistrer_et_trouver_le_texte(capture, "a\U0001F130");
}

// Typing goes on at the caret of the text being typed: a text taken up again with a double click
// of the Select tool, its caret after its last letter, or put after it by a click right of it, even
// in the field's margin above it; a text refused by a click on the canvas, its field given the
// keyboard back with its caret where it was. The field's text is what it records.
TEST(Editeur, TheTextPopupTypesAtItsCaret) {
  TouchesUnicode touches({0x1F600});
  ASSERT_TRUE(touches.pretes());
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));
  const auto clavier = [&](long attendu) {
    return k.attendre([&](const Releve& r) { return r.entier("clavier editeur", -1) == attendu; });
  };

  ASSERT_TRUE(ouvrir_un_texte(k, 30, 30));
  for (const char* lettre : {"h", "e", "l", "l", "o"}) ASSERT_TRUE(tenir(lettre));
  ASSERT_TRUE(tenir("Return"));
  ASSERT_TRUE(montre(k, "1 annotation"));
  ASSERT_TRUE(clavier(0));
  ASSERT_TRUE(touche("v"));
  ASSERT_TRUE(choisi(k, "Select"));
  const std::optional<std::pair<int, int>> mot = sur_la_toile(k, 40, 40);
  ASSERT_TRUE(mot);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(mot->first), std::to_string(mot->second), "click", "--repeat", "2",
                       "--delay", "80", "1"}));
  ASSERT_TRUE(montre(k, "hello")) << "the double click takes the text up again";
  ASSERT_TRUE(k.attendre_le_clavier("editeur"));
  ASSERT_TRUE(tenir("x"));
  EXPECT_TRUE(montre(k, "hellox"));
  // Home takes the caret to the line's start; a click right of the line, in the field's top margin
  // above it, takes it to the line's end.
  ASSERT_TRUE(tenir("Home"));
  const std::optional<WidgetDuReleve> champ = k.widget("editeur", "hellox");
  ASSERT_TRUE(champ);
  const Releve releve = k.releve();
  ASSERT_TRUE(cliquer(static_cast<int>(releve.entier("x editeur", 0) + champ->rect.x1) - 10,
                      static_cast<int>(releve.entier("y editeur", 0) + champ->rect.y0) + 2));
  ASSERT_TRUE(tenir("y"));
  EXPECT_TRUE(montre(k, "helloxy"));
  ASSERT_TRUE(tenir("Return"));
  ASSERT_TRUE(clavier(0));

  // A text the typeface cannot draw, refused by a click beside it.
  ASSERT_TRUE(ouvrir_un_texte(k, 30, 110));
  for (const char* t : {"a", "U1F600"}) ASSERT_TRUE(tenir(t));
  ASSERT_TRUE(montre(k, "a\U0001F600"));
  const std::optional<std::pair<int, int>> a_cote = sur_la_toile(k, 170, 60);
  ASSERT_TRUE(a_cote);
  // The press takes the keyboard from the field; once the release refused the text, the keyboard
  // that comes back is the field's own.
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(a_cote->first), std::to_string(a_cote->second), "mousedown", "1"}));
  ASSERT_TRUE(clavier(0));
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(k.attendre(
      [&](const Releve& r) { return k.widget("editeur", REFUS_DU_VISAGE) && r.entier("clavier editeur", -1) == 1; }));
  ASSERT_TRUE(tenir("b"));
  EXPECT_TRUE(montre(k, "a\U0001F600b"));
}

// A click anywhere in the text's box, beside its field, places the caret as a click in the field
// would: in the box's margin above the field, on the first line, after its end right of it; in
// the margin left of the field, at the start of the line beside it.
TEST(Editeur, AClickInTheTextBoxsMarginPlacesTheCaret) {
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));
  ASSERT_TRUE(ouvrir_un_texte(k, 30, 30));
  for (const char* t : {"a", "a", "shift+Return", "b", "b", "shift+Return", "c", "c"}) ASSERT_TRUE(tenir(t));
  // The record shows the field under its text's first line.
  std::optional<WidgetDuReleve> champ;
  ASSERT_TRUE(k.attendre([&](const Releve&) { return (champ = k.widget("editeur", "aa")).has_value(); }));
  const Releve releve = k.releve();
  const double x = releve.entier("x editeur", 0), y = releve.entier("y editeur", 0);
  // Three rows of the field's height, 5 points above and below them.
  const double ligne = (champ->rect.y1 - champ->rect.y0 - 10) / 3;

  ASSERT_TRUE(cliquer(static_cast<int>(x + champ->rect.x1) - 10, static_cast<int>(y + champ->rect.y0) - 4));
  ASSERT_TRUE(tenir("q"));
  EXPECT_TRUE(montre(k, "aaq")) << "the click above the field left the caret where it was";
  ASSERT_TRUE(cliquer(static_cast<int>(x + champ->rect.x0) - 4, static_cast<int>(y + champ->rect.y0 + 5 + 1.5 * ligne)));
  ASSERT_TRUE(tenir("w"));
  ASSERT_TRUE(tenir("Return"));
  ASSERT_TRUE(montre(k, "1 annotation"));
  enregistrer_et_trouver_le_texte(capture, "aaq\nwbb\ncc");
}

// The texts of the document saved beside the capture, once they are these, in order; the saved
// text otherwise.
std::string textes_enregistres(const CapturesDEssai& capture, const std::vector<std::string>& attendus, bool& trouve) {
  return document_lu(capture.dossier / "essai.json", [&](const coeur::Document& d) {
    std::vector<std::string> lus;
    for (const coeur::Annotation& a : d.annotations)
      if (const auto* t = std::get_if<coeur::Annotation::Texte>(&a.variante)) lus.push_back(t->texte);
    return lus == attendus;
  }, trouve);
}

// Saved with Ctrl+S, the document beside the capture holds these texts, in order.
void enregistrer_et_trouver_les_textes(const CapturesDEssai& capture, const std::vector<std::string>& attendus) {
  ASSERT_TRUE(touche("ctrl+s"));
  bool trouve = false;
  const std::string texte = textes_enregistres(capture, attendus, trouve);
  EXPECT_TRUE(trouve) << texte;
}

// The status line's count of annotations.
std::string nombre_d_annotations(std::size_t n) { return n == 1 ? "1 annotation" : std::to_string(n) + " annotations"; }

// What a paste brings into the text being typed, and a Tab typed there: a tab is a space, a lone
// carriage return or a pair with a line feed is a line break; the Tab stays in the text, and the
// letters after it are text, not tools. A paste that would make the text longer than a document
// holds is refused at once, said under the field, and what was typed before stays.
TEST(Editeur, ThePopupTakesPastedTabsAndLineEndsAndATypedTabAsTheTextRules) {
  // Room for texts of several lines, one under the other.
  CapturesDEssai capture;
  const std::filesystem::path image = capture.ajouter("essai.png", 800, 500);
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({image.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "800 × 500 px"));
  struct Cas {
    std::string colle;                  // held on the clipboard and pasted, when not empty
    std::vector<std::string> touches;   // then typed
    std::string attendu;
    std::vector<std::string> avant = {};  // typed before the paste
    std::string refus = {};               // what shows in place of the paste, when it is refused
  };
  const std::vector<Cas> cas = {
      {"Name\tValue\rNext", {}, "Name Value\nNext"},
      {"one\r\ntwo\r\n", {}, "one\ntwo\n"},
      {"", {"4", "2", "Tab", "e", "u", "r"}, "42 eur"},
      {std::string(coeur::OCTETS_DE_TEXTE_MAX, 'x'), {"b"}, "Ab", {"A"},
       "Text not pasted — the texts of a capture hold at most 100000 bytes"},
  };
  std::vector<std::string> attendus;
  int y = 20;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.attendu);
    ASSERT_TRUE(ouvrir_un_texte(k, 20, y));
    y += 140;
    for (const std::string& t : c.avant) ASSERT_TRUE(tenir(t));
    if (!c.avant.empty()) {
      ASSERT_TRUE(k.attendre([&](const Releve&) { return !k.widget("editeur", "Your text"); }));
    }
    if (!c.colle.empty()) {
      const std::filesystem::path fichier = capture.dossier / "colle.txt";
      std::ofstream(fichier, std::ios::binary) << c.colle;
      Processus xclip({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", fichier.string()},
                      {}, capture.dossier / "xclip.txt");
      ASSERT_TRUE(attendre_que([] { return proprietaire_du_presse_papiers() != None; }));
      ASSERT_TRUE(touche("ctrl+v"));
      if (c.refus.empty()) {
        ASSERT_TRUE(k.attendre([&](const Releve&) { return !k.widget("editeur", "Your text"); })) << "nothing pasted";
      } else {
        ASSERT_TRUE(montre(k, c.refus));
        // Said under the field, within its width, above the help line.
        const std::optional<WidgetDuReleve> note = k.widget("editeur", c.refus);
        const std::optional<WidgetDuReleve> aide = k.widget("editeur", AIDE_DU_TEXTE);
        const std::optional<WidgetDuReleve> champ = k.widget("editeur", c.avant.front());
        ASSERT_TRUE(note && aide && champ);
        EXPECT_LE(note->rect.y1, aide->rect.y0) << "the refusal covers the help line";
        EXPECT_TRUE(note->rect.x0 >= champ->rect.x0 && note->rect.x1 <= champ->rect.x1)
            << "the refusal sticks out of the field: " << note->rect.x0 << "–" << note->rect.x1 << " under "
            << champ->rect.x0 << "–" << champ->rect.x1;
      }
    }
    for (const std::string& t : c.touches) ASSERT_TRUE(tenir(t));
    ASSERT_TRUE(choisi(k, "Text")) << "a key went to the tools";
    ASSERT_TRUE(tenir("Return"));
    attendus.push_back(c.attendu);
    ASSERT_TRUE(montre(k, nombre_d_annotations(attendus.size())));
  }
  enregistrer_et_trouver_les_textes(capture, attendus);
}

// A text being typed is an unsaved change of its own: Ctrl+S in its field commits and saves it, the
// title marks it, and closing the window asks first (Save writes it).
TEST(Editeur, ATextBeingTypedIsSavedWithCtrlSAndAskedAboutOnClose) {
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());

  ASSERT_TRUE(ouvrir_un_texte(k, 20, 20));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "Meeting notes"}));
  ASSERT_TRUE(montre(k, "Meeting notes"));
  ASSERT_TRUE(attendre_que([&] { return x.fenetre("essai.png • — Kestrani").has_value(); })) << "no unsaved mark";
  ASSERT_TRUE(tenir("ctrl+s"));
  bool trouve = false;
  std::string texte = textes_enregistres(capture, {"Meeting notes"}, trouve);
  EXPECT_TRUE(trouve) << texte;
  ASSERT_TRUE(attendre_que([&] { return x.fenetre("essai.png — Kestrani").has_value(); }));

  ASSERT_TRUE(ouvrir_un_texte(k, 20, 90));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "Draft"}));
  std::optional<FenetreX11> f;
  ASSERT_TRUE(attendre_que([&] { return (f = x.fenetre("essai.png • — Kestrani")).has_value(); }));
  x.demander_fermeture(f->id);
  ASSERT_TRUE(montre(k, "Save before closing?")) << "the window closed, the text lost";
  ASSERT_TRUE(cliquer_en_place(k, "Save"));
  EXPECT_TRUE(k.attendre_absence("editeur"));
  texte = textes_enregistres(capture, {"Meeting notes", "Draft"}, trouve);
  EXPECT_TRUE(trouve) << texte;
}

// A colour and a size chosen while a text is being typed go to that text, and the typing goes on
// in it: the letters after the clicks are text, not tools.
TEST(Editeur, AStyleChosenWhileTypingGoesToTheTextAndTheTypingGoesOn) {
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));
  ASSERT_TRUE(ouvrir_un_texte(k, 20, 20));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "Warning"}));
  ASSERT_TRUE(montre(k, "Warning"));
  ASSERT_TRUE(k.cliquer("editeur", "Green"));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", " read"}));
  ASSERT_TRUE(montre(k, "Warning read"));
  ASSERT_TRUE(k.cliquer("editeur", "Large text"));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", " me"}));
  ASSERT_TRUE(montre(k, "Warning read me"));
  EXPECT_TRUE(choisi(k, "Text"));
  ASSERT_TRUE(tenir("Return"));
  ASSERT_TRUE(montre(k, "1 annotation"));
  ASSERT_TRUE(touche("ctrl+s"));
  kestrani::StyleOutil grand;
  grand.calibre = kestrani::Calibre::Grand;
  const float taille = kestrani::taille_du_style(grand, kestrani::Dimension::Texte);
  bool trouve = false;
  const std::string texte = document_lu(capture.dossier / "essai.json", [&](const coeur::Document& d) {
    if (d.annotations.size() != 1) return false;
    const auto* t = std::get_if<coeur::Annotation::Texte>(&d.annotations[0].variante);
    return t && t->texte == "Warning read me" && t->couleur == coeur::Couleur{48, 164, 108, 255} && t->taille == taille;
  }, trouve);
  EXPECT_TRUE(trouve) << texte;
}

// The Select tool's lasso takes one click per point, as its tooltip says; Enter closes it and
// selects what it encloses.
TEST(Editeur, TheSelectLassoTakesClicks) {
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));
  ASSERT_TRUE(touche("r"));
  ASSERT_TRUE(choisi(k, "Rectangle"));
  ASSERT_TRUE(tirer(k, {60, 50}, {120, 100}));
  ASSERT_TRUE(montre(k, "1 annotation"));
  ASSERT_TRUE(touche("v"));
  ASSERT_TRUE(choisi(k, "Select"));
  const std::string lasso = "Lasso — one click per point; double-click, Enter or click the first point to close it; ⌫ removes the last one";
  ASSERT_TRUE(k.cliquer("editeur", lasso));
  ASSERT_TRUE(choisi(k, lasso));
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{40, 30}, {150, 30}, {150, 120}, {40, 120}}) {
    ASSERT_TRUE(pointer(k, x, y));
    un_temps();
  }
  ASSERT_TRUE(tenir("Return"));
  EXPECT_TRUE(montre(k, "Selected annotation")) << "the clicks drew no lasso";
}

// A click of the first button at a point of the screen and small letters typed right after it, sent
// to the display together: the window reads the letters with the click, before it drew the frame
// the click leads to.
bool cliquer_et_taper(int x, int y, std::string_view lettres) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  for (char c : lettres) {
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(std::string(1, c).c_str()));
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
  }
  XCloseDisplay(d);
  return true;
}

// Letters typed right after the click that starts a text, before its field holds the keyboard, go
// into the field in order: none is lost, none picks a tool.
TEST(Editeur, KeysTypedRightAfterTheTextClickGoIntoTheText) {
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));
  ASSERT_TRUE(touche("t"));
  ASSERT_TRUE(choisi(k, "Text"));
  // Words that start with tool letters, typed by the same command as the click, at once.
  const std::vector<std::string> mots = {"effort", "record", "table"};
  int y = 20;
  for (const std::string& mot : mots) {
    SCOPED_TRACE(mot);
    const std::optional<std::pair<int, int>> point = sur_la_toile(k, 20, y);
    ASSERT_TRUE(point);
    y += 40;
    ASSERT_TRUE(cliquer_et_taper(point->first, point->second, mot));
    EXPECT_TRUE(montre(k, mot));
    ASSERT_TRUE(choisi(k, "Text")) << "a letter picked a tool";
    ASSERT_TRUE(tenir("Return"));
    ASSERT_TRUE(k.attendre([&](const Releve&) { return !k.widget("editeur", AIDE_DU_TEXTE); }));
  }
  enregistrer_et_trouver_les_textes(capture, mots);
}

// Keys typed right after a text is confirmed, while the frame that takes it is slow (the document
// holds a long text), are the window's once the field let the keyboard go: a tool's letter picks
// the tool, Ctrl+S saves, Ctrl+V is the editor's own paste; none is lost.
TEST(Editeur, KeysTypedRightAfterATextIsConfirmedAreCarriedOut) {
  CapturesDEssai capture;
  const std::filesystem::path image = capture.ajouter("essai.png", 640, 400);
  std::string long_texte;
  while (long_texte.size() < 90000) long_texte += "Minutes of the meeting, item after item, kept for the record.\n";
  {
    std::ifstream f(image, std::ios::binary);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(f), {}};
    coeur::Document d = coeur::nouveau_document("essai.png", png).value().first;
    d.annotations.push_back(coeur::Annotation{
        coeur::Annotation::Texte{{560, 380}, long_texte, 16, {229, 72, 77, 255}, coeur::Graisse::normale, std::nullopt}});
    std::ofstream(capture.dossier / "essai.json") << coeur::ecrire_document(d);
  }
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({image.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "640 × 400 px"));
  ASSERT_TRUE(montre(k, "1 annotation"));

  // Another program holds a text on the clipboard, which the editor's paste answers.
  const std::filesystem::path copie = capture.dossier / "copie.txt";
  std::ofstream(copie) << "a few words";
  Processus xclip({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", copie.string()}, {},
                  capture.dossier / "xclip.txt");
  ASSERT_TRUE(attendre_que([] { return proprietaire_du_presse_papiers() != None; }));

  struct Cas {
    std::string mot;  // typed, then the keys at once
    std::vector<std::string> touches;
    bool colle = false;  // Ctrl+V among them, else Ctrl+S
  };
  const Cas cas[] = {
      {"s1", {"Return", "ctrl+s", "r"}},
      {"s2", {"Return", "r", "ctrl+s"}},
      {"s3", {"Return", "ctrl+v", "r"}, true},
  };
  std::vector<std::string> attendus{long_texte};
  int y = 30;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.mot);
    ASSERT_TRUE(ouvrir_un_texte(k, 30, y));
    y += 60;
    for (const char t : c.mot) ASSERT_TRUE(tenir(std::string(1, t)));
    ASSERT_TRUE(montre(k, c.mot));
    std::vector<std::string> touches{"key", "--clearmodifiers"};
    touches.insert(touches.end(), c.touches.begin(), c.touches.end());
    ASSERT_TRUE(xdotool(touches));
    if (c.colle) {
      EXPECT_TRUE(montre(k, "The clipboard holds text, not an image")) << "Ctrl+V typed after Enter pasted nothing";
    } else {
      attendus.push_back(c.mot);
      bool trouve = false;
      const std::string texte = textes_enregistres(capture, attendus, trouve);
      EXPECT_TRUE(trouve) << "Ctrl+S typed after Enter saved nothing: " << texte.substr(0, 200);
    }
    EXPECT_TRUE(choisi(k, "Rectangle")) << "the letter typed after Enter picked no tool";
  }
}

// Keys typed around a paste, however fast, come out in the order typed: those typed after Ctrl+V
// wait for the clipboard's text, whether its owner hands it over at once or a while later, and
// Enter typed right after the paste confirms the text with it.
TEST(Editeur, KeysTypedAroundAPasteComeOutInOrder) {
  CapturesDEssai capture;
  const std::filesystem::path image = capture.ajouter("essai.png", 800, 500);
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({image.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "800 × 500 px"));
  // What a text expander pastes.
  std::string long_texte;
  while (long_texte.size() < 20000) long_texte += "Pasted by a text expander, line after line.\n";
  struct Cas {
    std::string colle;
    std::chrono::milliseconds reponse;  // the owner's wait before it hands the text over
    const char* delai;                  // between two keys, in milliseconds
    std::vector<std::string> touches;   // typed in the new text, Enter last
    std::string attendu;
  };
  const std::vector<std::string> autour = {"a", "b", "ctrl+v", "c", "d", "Return"};
  const Cas cas[] = {
      {"XYZ", std::chrono::milliseconds(0), "0", autour, "abXYZcd"},
      {"XYZ", std::chrono::milliseconds(300), "10", autour, "abXYZcd"},
      {long_texte, std::chrono::milliseconds(300), "0", {"ctrl+v", "Return"}, long_texte},
  };
  std::vector<std::string> attendus;
  int y = 30;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.attendu.substr(0, 20) + ", " + c.delai + " ms apart");
    ASSERT_TRUE(ouvrir_un_texte(k, 30, y));
    y += 60;
    ProprietaireFactice proprietaire({0, c.reponse, false, "UTF8_STRING", c.colle.c_str()});
    ASSERT_TRUE(proprietaire.pret());
    std::vector<std::string> touches{"key", "--clearmodifiers", "--delay", c.delai};
    touches.insert(touches.end(), c.touches.begin(), c.touches.end());
    ASSERT_TRUE(xdotool(touches));
    attendus.push_back(c.attendu);
    ASSERT_TRUE(montre(k, nombre_d_annotations(attendus.size()))) << "Enter typed after the paste confirmed no text";
  }
  enregistrer_et_trouver_les_textes(capture, attendus);
}

// A key held down as the window takes the keyboard from the desktop's root is let go with it: GLFW
// makes its release up then and drops the real one. Taken for held ever after, it kept every later
// paste from landing.
TEST(Editeur, AKeyHeldAsTheWindowTakesTheKeyboardHoldsNoPasteUp) {
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));
  // The window took the keyboard as it opened, and is done with it.
  ASSERT_TRUE(k.attendre([](const Releve& r) { return r.entier("focus editeur", 0) == 1; }));
  ASSERT_TRUE(k.au_repos());
  const std::optional<std::pair<int, int>> point = sur_la_toile(k, 20, 20);
  ASSERT_TRUE(point);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const KeyCode t = XKeysymToKeycode(d, XStringToKeysym("t"));
  // T held as long as it takes, without the server repeating it.
  XKeyboardControl sans_repetition{};
  sans_repetition.key = t;
  sans_repetition.auto_repeat_mode = AutoRepeatModeOff;
  XChangeKeyboardControl(d, KBKey | KBAutoRepeatMode, &sans_repetition);
  // The keyboard with the desktop's root again, and the pointer over the canvas: what is typed
  // reaches the window there. T goes down there (the Text tool), a click opens a text and gives
  // the window the keyboard, then T goes up.
  XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
  XTestFakeMotionEvent(d, -1, point->first, point->second, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(k.attendre([](const Releve& r) { return r.entier("focus editeur", 1) == 0; }));
  XTestFakeKeyEvent(d, t, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(k.attendre_le_clavier("editeur"));
  XTestFakeKeyEvent(d, t, False, CurrentTime);
  sans_repetition.auto_repeat_mode = AutoRepeatModeDefault;
  XChangeKeyboardControl(d, KBKey | KBAutoRepeatMode, &sans_repetition);
  XCloseDisplay(d);
  ASSERT_TRUE(montre(k, AIDE_DU_TEXTE));
  ProprietaireFactice proprietaire({0, std::chrono::milliseconds(0), false, "UTF8_STRING", "XYZ"});
  ASSERT_TRUE(proprietaire.pret());
  ASSERT_TRUE(touche("ctrl+v"));
  EXPECT_TRUE(montre(k, "XYZ")) << "the paste waits for a key long let go";
}

TEST(Editeur, TheStyleBarsChoicesGoToTheNextShapes) {
  CaptureDEssai capture;
  const std::filesystem::path document = capture.dossier / "essai.json";
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));

  using coeur::Annotation;
  struct Cas {
    std::string outil;                           // the tool's letter
    std::string option;                          // the style bar's option clicked, by its name
    std::function<bool()> geste;                 // what then draws the shape, if anything
    std::function<bool(const coeur::Document&)> attendu;  // the saved document after it
  };
  const auto dernier = [](const coeur::Document& d) -> const decltype(Annotation::variante)* {
    return d.annotations.empty() ? nullptr : &d.annotations.back().variante;
  };
  const std::vector<Cas> cas = {
      {"r", "Blue", [&] { return tirer(k, {20, 20}, {80, 60}); },
       [&](const coeur::Document& d) {
         const auto* r = std::get_if<Annotation::Rectangle>(dernier(d));
         return r && r->trace && r->trace->couleur == coeur::Couleur{0, 144, 255, 255};
       }},
      {"r", "Thick stroke", [&] { return tirer(k, {100, 20}, {160, 60}); },
       [&](const coeur::Document& d) {
         const auto* r = std::get_if<Annotation::Rectangle>(dernier(d));
         return r && r->trace && r->trace->epaisseur == 8.0f && r->trace->couleur == coeur::Couleur{0, 144, 255, 255};
       }},
      // The size chosen for strokes is the one size of every kind of shape: a large step.
      {"n", "Square step", [&] { return pointer(k, 40, 120); },
       [&](const coeur::Document& d) {
         const auto* e = std::get_if<Annotation::Etape>(dernier(d));
         return e && e->forme == coeur::FormeEtape::carre && e->taille == 42.0f;
       }},
      {"n", "Small step", [&] { return pointer(k, 100, 120); },
       [&](const coeur::Document& d) {
         const auto* e = std::get_if<Annotation::Etape>(dernier(d));
         return e && e->forme == coeur::FormeEtape::carre && e->taille == 22.0f && e->numero == 2;
       }},
      {"m", "Black fill — keeps nothing of what it covers", [&] { return tirer(k, {170, 90}, {220, 140}); },
       [&](const coeur::Document& d) {
         const auto* m = std::get_if<Annotation::Masque>(dernier(d));
         return m && std::holds_alternative<coeur::GenreMasque::Aplat>(m->motif.variante);
       }},
      {"b", "Shadow: the capture floats above the page", nullptr,
       [&](const coeur::Document& d) { return d.cadre && d.cadre->ombre && d.annotations.size() == 5; }},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.option);
    ASSERT_TRUE(touche(c.outil));
    ASSERT_TRUE(k.cliquer("editeur", c.option));
    ASSERT_TRUE(choisi(k, c.option));
    if (c.geste) {
      ASSERT_TRUE(c.geste());
    }
    ASSERT_TRUE(montre(k, "Not saved"));
    // Saved beside its image without a question: the document on disk tells what was drawn.
    ASSERT_TRUE(touche("ctrl+s"));
    bool trouve = false;
    const std::string texte = document_lu(document, c.attendu, trouve);
    EXPECT_TRUE(trouve) << texte;
  }
}

// Whatever takes the keyboard from a text being written gives it back once done with, and what is
// typed next goes on into the text where its caret stood, or in place of its selection: the close
// question, the open dialog and the other capture's question, answered with Escape or with Cancel,
// and a click beside the picture with letters typed right after it. The drawer's search, clicked,
// ends the text first, kept as Enter keeps it, and Escape there only empties the search. Neither
// the keys nor the clicks lose the text, nor turn what is typed into tool shortcuts.
TEST(Editeur, WhatTakesTheKeyboardFromATextGivesItBackOrEndsTheText) {
  CapturesDEssai capture;
  const std::filesystem::path image = capture.ajouter("essai.png", 800, 500);
  const std::filesystem::path autre = capture.ajouter("autre.png", 120, 90);
  // Our own chooser, whatever the machine has installed.
  essai::SelecteurFactice selecteur(capture.dossier);
  selecteur.aucun();
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({image.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "800 × 500 px"));
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  // A text being written is a change of the capture.
  const std::string titre = "essai.png • — Kestrani";
  const auto absent = [&](const std::string& libelle) {
    return k.attendre([&](const Releve&) { return !k.widget("editeur", libelle); });
  };

  const auto question_de_fermeture = [&] {
    std::optional<FenetreX11> f;
    if (!attendre_que([&] { return (f = x.fenetre(titre)).has_value(); })) return false;
    x.demander_fermeture(f->id);
    return montre(k, "Save before closing?");
  };
  const auto dialogue = [&] { return k.cliquer("editeur", "Open a capture…") && montre(k, "Open a Capture"); };
  const auto autre_capture = [&] {
    return deposer(k, titre, {autre.string()}) && montre(k, "Save before opening the other capture?");
  };
  const auto recherche = [&] {
    return k.cliquer("editeur", "Search") && absent(AIDE_DU_TEXTE) &&
           xdotool({"type", "--delay", "40", "zz"}) && montre(k, "zz");
  };
  // The click beside the picture and the letters after it, together.
  const auto a_cote = [&] {
    const std::optional<std::pair<int, int>> point = sur_la_toile(k, -40, 250);
    return point && cliquer_et_taper(point->first, point->second, "more");
  };
  const auto echap = [&](std::string parti) { return [&, parti] { return tenir("Escape") && absent(parti); }; };
  const auto annuler = [&](std::string parti) {
    return [&, parti] { return cliquer_en_place(k, "Cancel") && absent(parti); };
  };
  struct Cas {
    const char* nom;
    std::function<bool()> prendre;  // takes the keyboard from the text
    std::function<bool()> rendre;   // then lets it go, if it must be answered
    bool en_cours;                  // the text is still being written afterwards
    std::vector<std::string> avant = {};  // keys pressed in the text first, from its end
    std::string attendu = "Keep more";    // the text once "more" is typed afterwards
  };
  const std::vector<Cas> cas = {
      {"the close question, Escape", question_de_fermeture, echap("Save before closing?"), true},
      {"the close question, Cancel", question_de_fermeture, annuler("Save before closing?"), true},
      {"the open dialog, Escape", dialogue, echap("Open a Capture"), true},
      {"the open dialog, Cancel", dialogue, annuler("Open a Capture"), true},
      // The chooser's name field took the toolkit's one edit state: the caret and the selection
      // come back as they were.
      {"the caret moved, the open dialog, Escape", dialogue, echap("Open a Capture"), true, {"Home"}, "moreKeep "},
      {"a selection, the open dialog, Cancel", dialogue, annuler("Open a Capture"), true,
       {"Home", "Right", "shift+End"}, "Kmore"},
      {"the other capture's question, Escape", autre_capture, echap("Save before opening the other capture?"), true},
      {"a click beside the picture, letters right after it", a_cote, nullptr, true},
      {"the drawer's search, Escape", recherche, echap("zz"), false},
  };
  std::vector<std::string> attendus;
  int y = 20;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ASSERT_TRUE(ouvrir_un_texte(k, 20, y));
    y += 50;
    ASSERT_TRUE(xdotool({"type", "--delay", "40", "Keep "}));
    ASSERT_TRUE(montre(k, "Keep "));
    if (!c.avant.empty()) {
      std::vector<std::string> touches{"key", "--delay", "40"};
      touches.insert(touches.end(), c.avant.begin(), c.avant.end());
      ASSERT_TRUE(xdotool(touches));
    }
    ASSERT_TRUE(c.prendre());
    if (c.rendre) {
      ASSERT_TRUE(c.rendre());
    }
    if (c.en_cours) {
      ASSERT_TRUE(montre(k, AIDE_DU_TEXTE)) << "the text was dropped";
      if (c.rendre) {
        ASSERT_TRUE(xdotool({"type", "--delay", "40", "more"}));
      }
      ASSERT_TRUE(montre(k, c.attendu)) << "what was typed went elsewhere";
      ASSERT_TRUE(choisi(k, "Text")) << "a letter picked a tool";
      ASSERT_TRUE(tenir("Return"));
      attendus.push_back(c.attendu);
    } else {
      attendus.push_back("Keep ");
    }
    ASSERT_TRUE(absent(AIDE_DU_TEXTE));
    ASSERT_TRUE(montre(k, nombre_d_annotations(attendus.size())));
  }
  enregistrer_et_trouver_les_textes(capture, attendus);
}

// Undo and redo while a text is being written: in its field Ctrl+Z undoes the typing and Ctrl+Shift+Z
// redoes it, as outside; the toolbar's Undo ends the text first, kept, then undoes it as one step,
// which Redo brings back.
TEST(Editeur, UndoAndRedoWhileATextIsBeingWritten) {
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));
  ASSERT_TRUE(choisi(k, "Arrow"));
  ASSERT_TRUE(tirer(k, {120, 20}, {200, 60}));
  ASSERT_TRUE(montre(k, "1 annotation"));

  ASSERT_TRUE(ouvrir_un_texte(k, 20, 100));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "Note"}));
  ASSERT_TRUE(montre(k, "Note"));
  ASSERT_TRUE(tenir("ctrl+z"));
  ASSERT_TRUE(montre(k, "Not"));
  ASSERT_TRUE(tenir("ctrl+shift+z"));
  ASSERT_TRUE(montre(k, "Note")) << "Ctrl+Shift+Z does not redo in the text";

  ASSERT_TRUE(k.cliquer("editeur", "Undo"));
  EXPECT_TRUE(k.attendre([&](const Releve&) { return !k.widget("editeur", AIDE_DU_TEXTE); }));
  ASSERT_TRUE(montre(k, "1 annotation")) << "the undo took the arrow";
  ASSERT_TRUE(k.cliquer("editeur", "Redo"));
  ASSERT_TRUE(montre(k, "2 annotations")) << "the text did not come back";
  ASSERT_TRUE(touche("ctrl+s"));
  bool trouve = false;
  const std::string texte = document_lu(capture.dossier / "essai.json", [](const coeur::Document& d) {
    if (d.annotations.size() != 2 || !std::holds_alternative<coeur::Annotation::Fleche>(d.annotations[0].variante))
      return false;
    const auto* t = std::get_if<coeur::Annotation::Texte>(&d.annotations[1].variante);
    return t && t->texte == "Note";
  }, trouve);
  EXPECT_TRUE(trouve) << texte;
}

// Print, then Escape, while a text is being written, with no tray icon: the home window comes back,
// and the editor, which had the keyboard when the capture was asked for, has it again: what is
// typed next goes on into the text.
TEST_P(SurLeBureau, ACaptureCancelledFromTheEditorGivesItsTextTheKeyboardBack) {
  CaptureDEssai capture;
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({"--factice", capture.chemin.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "240 × 160 px"));
  ASSERT_TRUE(ouvrir_un_texte(k, 20, 20));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "Keep"}));
  ASSERT_TRUE(montre(k, "Keep"));

  const Releve avant = k.releve();
  ASSERT_TRUE(xdotool({"key", "Print"}));
  ASSERT_TRUE(k.attendre_etape("Selection"));
  ASSERT_TRUE(k.attendre_un_calque_au_clavier(avant)) << "no overlay took the keyboard";
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(k.attendre_etape("Accueil"));
  ASSERT_TRUE(k.attendre_le_clavier("editeur")) << "the editor did not get the keyboard back";
  ASSERT_TRUE(xdotool({"type", "--delay", "40", " going"}));
  EXPECT_TRUE(montre(k, "Keep going"));
  EXPECT_TRUE(montre(k, AIDE_DU_TEXTE));
}

// The editor, an arrow not saved, taken off the screen by another program (`xdotool windowunmap`):
// it shows again wherever the program shows it, with what the program asks in it: Open Editor,
// another capture to annotate, and the home window closed, both asking about the arrow first.
TEST_P(SurLeBureau, AnEditorAnotherProgramTookOffTheScreenShowsAgainWhenAskedFor) {
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  struct Cas {
    const char* nom;
    std::function<bool(const ProgrammeKestrani&)> demander;
    const char* question;  // what the editor asks then, when it asks
  };
  const Cas cas[] = {
      {"Open Editor", [](const ProgrammeKestrani& k) { return k.cliquer("racine", "Open Editor"); }, nullptr},
      {"Annotate",
       [](const ProgrammeKestrani& k) {
         return xdotool({"mousemove", "1000", "600"}) && k.capturer_une_zone() && k.cliquer("racine", "Annotate");
       },
       "Save before opening the other capture?"},
      {"the home window closed",
       [&x](const ProgrammeKestrani&) {
         const std::optional<FenetreX11> racine = x.fenetre("Kestrani");
         if (racine) x.demander_fermeture(racine->id);
         return racine.has_value();
       },
       "Save before closing?"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    CaptureDEssai capture;
    ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({"--factice", capture.chemin.string()}));
    ASSERT_TRUE(k.attendre_fenetre("editeur"));
    ASSERT_TRUE(tirer(k, {40, 30}, {160, 110}));
    ASSERT_TRUE(montre(k, "1 annotation"));
    const std::optional<FenetreX11> avant = editeur_montre(x, "essai.png • — Kestrani");
    ASSERT_TRUE(avant);

    x.retirer(avant->id);
    ASSERT_TRUE(attendre_que([&] {
      const std::optional<FenetreX11> f = x.fenetre(avant->titre);
      return f && !f->visible;
    }));
    ASSERT_TRUE(c.demander(k));
    std::optional<FenetreX11> apres;
    ASSERT_TRUE(attendre_que([&] { return (apres = x.fenetre(avant->titre)) && apres->visible; }))
        << "the editor stays off the screen";
    EXPECT_EQ((std::array{apres->x, apres->y, apres->largeur, apres->hauteur}),
              (std::array{avant->x, avant->y, avant->largeur, avant->hauteur}));
    if (c.question) {
      EXPECT_TRUE(montre(k, c.question));
    }
    EXPECT_TRUE(k.attendre([](const Releve& r) { return r.entier("visible editeur") == 1; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Bureaux, SurLeBureau, testing::Values(false, true), nom_du_bureau);

// No annotation leaves the picture's reach: one dragged past the picture's corner stops with its
// middle on the picture; one that a document written by another program puts beyond the picture is
// counted, chosen with the others by Ctrl+A, dragged back with them from where it lies beside the
// picture, and deleted with them.
TEST(Editeur, NoAnnotationLeavesThePicturesReach) {
  CapturesDEssai capture;
  const std::filesystem::path image = capture.ajouter("essai.png", 640, 400);
  {
    std::ifstream f(image, std::ios::binary);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(f), {}};
    coeur::Document d = coeur::nouveau_document("essai.png", png).value().first;
    for (const coeur::Rect& zone : {coeur::Rect{100, 100, 100, 80}, coeur::Rect{670, 120, 60, 40}})
      d.annotations.push_back(
          coeur::Annotation{coeur::Annotation::Rectangle{zone, coeur::Trace{{229, 72, 77, 255}, 4}, std::nullopt}});
    std::ofstream(capture.dossier / "essai.json") << coeur::ecrire_document(d);
  }
  ProgrammeKestrani k(OptionsKestrani().langue("en").arguments({image.string()}));
  ASSERT_TRUE(k.attendre_fenetre("editeur"));
  ASSERT_TRUE(montre(k, "640 × 400 px"));
  ASSERT_TRUE(montre(k, "2 annotations"));

  // The rectangle on the picture, taken by its left side and dragged by (+570, +320).
  ASSERT_TRUE(touche("v"));
  ASSERT_TRUE(choisi(k, "Select"));
  ASSERT_TRUE(tirer(k, {100, 140}, {670, 460}));
  ASSERT_TRUE(montre(k, "Not saved"));
  ASSERT_TRUE(touche("ctrl+s"));
  bool trouve = false;
  const std::string texte = document_lu(capture.dossier / "essai.json", [](const coeur::Document& d) {
    if (d.annotations.empty()) return false;
    const auto* r = std::get_if<coeur::Annotation::Rectangle>(&d.annotations[0].variante);
    return r && r->zone.x == 590 && r->zone.y == 360;
  }, trouve);
  EXPECT_TRUE(trouve) << "the move did not stop with the rectangle's middle at the corner: " << texte;

  ASSERT_TRUE(touche("ctrl+a"));
  ASSERT_TRUE(montre(k, "2 selected annotations")) << "Ctrl+A left out the rectangle beyond the picture";
  // Taken by its left side, 30 points right of the picture, and dragged by (−100, 0).
  ASSERT_TRUE(tirer(k, {670, 140}, {570, 140}));
  ASSERT_TRUE(touche("ctrl+s"));
  const std::string ramene = document_lu(capture.dossier / "essai.json", [](const coeur::Document& d) {
    if (d.annotations.size() != 2) return false;
    const auto* r = std::get_if<coeur::Annotation::Rectangle>(&d.annotations[1].variante);
    return r && r->zone.x == 570 && r->zone.y == 120;
  }, trouve);
  EXPECT_TRUE(trouve) << "the drag beside the picture did not bring the rectangle back: " << ramene;
  ASSERT_TRUE(touche("Delete"));
  EXPECT_TRUE(montre(k, "no annotations"));
}

}  // namespace
