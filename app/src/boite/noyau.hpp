// Inside of the toolkit: the windows, the repaint schedule, fonts, styles, textures and memory.
// Only the toolkit's own sources include this file.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "boite/contexte.hpp"
#include "boite/ui.hpp"

struct GLFWwindow;
struct GLFWcursor;

namespace boite::detail {

using Horloge = std::chrono::steady_clock;
using Instant = Horloge::time_point;

// Pixels waiting for the UI thread, then the GPU name; a released handle queues its delete.
struct FileTextures {
  std::mutex m;
  std::vector<std::weak_ptr<EtatTexture>> a_charger;
  std::vector<unsigned> a_liberer;
};

struct EtatTexture {
  std::atomic<unsigned> gl{0};
  std::uint32_t largeur = 0;  // of the last whole pixels given
  std::uint32_t hauteur = 0;
  std::uint32_t largeur_gl = 0;  // of the GPU's storage, once made (UI thread)
  std::uint32_t hauteur_gl = 0;
  std::string nom;
  Filtrage filtrage = Filtrage::Lineaire;
  // Waiting for the UI thread: whole pixels, then rectangles, in the order they came.
  PixelsPartages entiere;
  std::vector<ZoneDeTexture> zones;
  std::shared_ptr<FileTextures> file;
  ~EtatTexture();
};

// A window's background while it shows: its pixmap, and whether it was made for the window (and
// is freed with it) or is the held picture itself.
struct FondPose {
  unsigned long pixmap = 0;
  bool a_liberer = false;
};

// A rectangle of a window's framebuffer in pixels, from its bottom-left corner as GL counts.
struct RectPixels {
  int x = 0, y = 0, largeur = 0, hauteur = 0;
};

struct Animation {
  float valeur = 0;
};

// One input event as the window system gave it, kept when it has to wait for a later frame.
struct EntreeBrute {
  enum class Genre : std::uint8_t { Touche, Caractere, Bouton, Position, Sortie, Molette };
  Genre genre = Genre::Position;
  int code = 0;        // the key, the button or the character
  int scancode = 0;
  int action = 0;      // GLFW_PRESS, GLFW_RELEASE or GLFW_REPEAT
  int mods = 0;
  Vec2 valeur;         // where the pointer is, or the wheel's steps
};

// What the input gathered for the next frame holds so far. A frame sees the state at its start,
// not the order of what happened since the last one: an event whose meaning depends on that order
// waits for the frame after (a move after a press, so that the press is taken where the button went
// down; characters after a click, so that the field the click gives the focus gets them; a key that
// edits after characters, and characters after it, so that Backspace or Enter act where they came;
// the release of Ctrl after Ctrl+A, so that the frame sees A pressed with Ctrl down; a key pressed
// again after going up, when the last frame showed it held, so that a frame shows it up between).
struct LotDEntrees {
  bool quelconque = false;         // any event at all
  bool bouton = false;             // a button went down or up
  bool deplacement_tenu = false;   // the pointer moved with a button down
  bool clavier = false;            // a key went down or up, or a character came
  bool caractere = false;
  bool touche_pressee = false;     // a key other than a modifier went down
  bool touche_d_edition = false;   // a key that writes no character went down
  std::bitset<512> pressees;
  std::bitset<512> montrees_enfoncees;  // the keys the last frame showed held
};

// What takes the keyboard focus, and what the keys do to it.
enum class GenreFocus : std::uint8_t {
  Bouton,     // Space or Enter click it
  Case,       // Space toggles it
  Glissiere,  // the arrows move it by a step
  Edition,    // a text or value edit: ImGui's own keyboard
};

// A widget that can take the keyboard focus, as it was drawn in a frame.
struct Focalisable {
  Id id;
  GenreFocus genre = GenreFocus::Bouton;
  Id couche;                      // the modal layer it lies in (none: the window's content)
  Rect rect;
  float arrondi = 0;              // the corner radius of its shape
  ImGuiWindow* fenetre = nullptr; // the ImGui window it was drawn in, and that window's clip
  Rect clip;
  bool edition_active = false;    // an edit that holds ImGui's keyboard
};

// The keyboard focus of a window, moved by Tab between the widgets it finds in the order they are
// drawn. The ring shows only once the keyboard moved the focus; a pointer press drops it.
struct FocusClavier {
  std::optional<Id> id;
  GenreFocus genre = GenreFocus::Bouton;
  bool anneau = false;
  std::optional<Id> a_activer;    // clicked (or toggled) from the keyboard in this frame
  int pas_glissiere = 0;          // steps the arrows move the focused slider by in this frame
  Id couche;                      // the modal layer being drawn
  std::vector<Focalisable> du_tour, du_tour_precedent;

  // No widget holds the focus any more, until Tab gives it again.
  void lacher() {
    id.reset();
    anneau = false;
  }
};

// Where a window goes, in pixels: the inner size, and the position when it has one.
struct Emplacement {
  int x = 0, y = 0, largeur = 800, hauteur = 600;
  bool place = false;
};

// The window manager's frame around a window, in pixels.
struct CadreEnPixels {
  int gauche = 0, haut = 0, droite = 0, bas = 0;
  constexpr bool operator==(const CadreEnPixels&) const = default;
};

// What a native window is: its description as declared, then as the commands changed it (its
// title, its frame, its level, its title bar's variant). The window system's window is made
// from it, and made again from it when another client destroyed it.
struct ProprietesFenetre {
  DescriptionFenetre description;
  std::optional<bool> titre_sombre;  // none until a command chose the title bar's variant
};

// What the reader of a paste hands back, under its lock.
struct ArriveeDuCollage {
  std::mutex m;
  std::optional<tl::expected<std::string, std::string>> resultat;
};

// A paste into a text edit waiting for the clipboard's text (collage.cpp). Letting it go tells
// the reader that nobody waits any more.
struct CollageDuChamp {
  ImGuiID champ = 0;                // the ImGui edit that asked
  Rect rect;                        // where that edit lay, for the notice
  Instant debut;
  bool notice_due = false;          // the wait lasted long enough, by the frame's start, to be shown
  std::shared_ptr<LectureDuPressePapiers> lecture;
  std::shared_ptr<ArriveeDuCollage> arrivee;
  std::optional<std::string> texte; // come, waiting for a frame that can take it

  CollageDuChamp() = default;
  CollageDuChamp(CollageDuChamp&&) = default;
  CollageDuChamp& operator=(CollageDuChamp&&) = delete;
  ~CollageDuChamp() {
    if (lecture) lecture->abandon = true;
  }
};

// The sentence that came instead of a paste's text, shown under the edit until `fin`.
struct NoteDuCollage {
  std::string texte;
  ImGuiID champ = 0;  // the ImGui edit
  Rect rect;
  Instant fin;
};

// What asked for a window's next frame, from the weakest: requests merge into the strongest.
enum class Reveil : std::uint8_t {
  Aucun,
  // The window itself, in its own frame: its next frame comes one frame interval after that one
  // began, and asks for no other.
  Suite,
  // The window system, for what it brings the window (its input asks for a frame after, tour.cpp).
  Systeme,
  // Anything outside the window's frames: another thread, another window, the program between
  // frames; a later frame, when it is due, is one as well. What it brings is taken as input is:
  // the frame it gives is followed by another.
  Arrivee,
};

struct FenetreNative {
  IdFenetre id;
  GLFWwindow* glfw = nullptr;
  ImGuiContext* imgui = nullptr;
  // Its own program as well as its vertex arrays: a program's uniforms are shared between contexts,
  // and Mesa uploads a uniform to a context only when that context changes the value the program
  // holds. With one program, a window taking the size in points another window had just drawn at
  // kept the projection of its old size: its frame squeezed into a corner.
  unsigned programme = 0;
  int loc_proj = -1, loc_tex = -1;
  unsigned vao = 0, vbo = 0, ebo = 0;
  ProprietesFenetre proprietes;
  // The title the window was last declared with: a title sent by command stays until it changes.
  std::string titre_declare;
  std::function<void(Ui&)> dessin;   // child windows
  bool redirection = false;          // override-redirect (a full-monitor overlay)
  bool montree = false;              // mapped once after its first frame
  bool visible_voulue = true;
  bool declaree = false;
  bool a_detruire = false;
  bool prete = false;                // kept ready: hidden rather than destroyed when undeclared
  bool en_reserve = false;           // ready and hidden now, no frames
  bool perdue = false;               // destroyed by another client, to be made again
  FondPose fond_pose;                // the window system's background while it shows (FondDeFenetre)
  // The background's pixels as a texture (Contexte::texture_du_fond), and the pixels it holds now.
  std::shared_ptr<EtatTexture> texture_fond;
  std::weak_ptr<const std::vector<std::uint8_t>> fond_charge;
  // What the screen shows of the window, for frames presented in part: nothing known, the
  // background alone (just mapped), the previous frame, or the previous frame with parts
  // uncovered since (the background there).
  enum class Ecran : std::uint8_t { Inconnu, Fond, TourPrecedent, TourPrecedentEtFond };
  Ecran ecran = Ecran::Inconnu;
  std::optional<ChangementsDuTour> changements;     // declared by this frame's drawing
  // What its frames showed may no longer be what they would show: the screen is known no more,
  // unless it shows the background alone.
  void oublier_ses_tours() {
    if (ecran != Ecran::Fond) ecran = Ecran::Inconnu;
  }
  // What its input left behind: keys and buttons held, a paste on its way.
  void oublier_ses_entrees();
  // The window manager's frame around it with its decorations, as it last said it while framed
  // (none before): what a window minimized, unmapped, lost or undecorated for now is taken to have.
  CadreEnPixels cadre_connu;
  // Found on screen at a frame since the program last mapped it: found off it later while the
  // program shows it, another client or the window manager took it away (unmapped or minimized).
  bool vue_a_l_ecran = false;
  std::uint64_t tours = 0;
  // The size the window takes at any scale, in points: its description's, one the application
  // asked for, or the one the user gave it. The program may make it smaller in pixels to fit a
  // monitor (taille_posee, the size in pixels it gave it last): a window still at that size when
  // the scale changes takes its wanted size at the new scale; one at another size was resized
  // from outside, and that size in points is wanted from then on.
  Vec2 taille_voulue;
  std::array<int, 2> taille_posee{};
  // Its place, kept as its size is: the outer top-left corner in desktop pixels where it wants to
  // stand (where the application put it, or where it was found moved from outside), and the one the
  // program gave it last. A window still at the program's place when the scale changes goes back
  // to the place it wants, moved only as far as its monitor's work area needs at its new size; one
  // found elsewhere was moved by the user or the window manager, and that place is wanted from then
  // on. None before the program places it.
  std::optional<std::array<int, 2>> position_voulue, position_posee;
  // Its content's top-left corner where the program put it last, where it was moved to on screen
  // since (saisie.cpp), or where it stood when it was hidden: where it goes when it is shown again
  // or made again. A window manager carries a move out in its own time, even for a hidden window:
  // GLFW reads the old place until then.
  std::optional<std::array<int, 2>> coin_interieur;
  // That corner, or where GLFW reads it when the program knows none.
  std::array<int, 2> coin_a_venir() const;
  // Its content's size in pixels as the program gave it last, or as it was found resized since
  // (saisie.cpp): the size it is made again at. Its last frame may not have seen a size just given.
  std::array<int, 2> taille_interieure{};
  // The window's size at its last frame on screen, or at the last swap made for its buffers to
  // follow it (suivre_la_taille).
  int largeur_presentee = 0, hauteur_presentee = 0;
  std::uint64_t generation_style = 0;
  Mode mode_style = Mode::Clair;     // the mode of the style applied to its ImGui context

  // Input gathered between two frames.
  std::vector<EvenementTouche> touches_recues;
  std::vector<unsigned> caracteres;
  bool bouton_presse[3] = {false, false, false};
  bool bouton_relache[3] = {false, false, false};
  bool bouton_bas[3] = {false, false, false};
  std::optional<Vec2> souris;
  std::optional<Vec2> souris_a_la_pression[3];  // where each button last went down
  Vec2 molette;
  bool fermeture_recue = false;
  std::vector<std::string> deposes;
  bool focus = false;
  Modificateurs mods;
  bool touche_bas[512] = {};
  bool touche_pressee_lot[512] = {};  // pressed since the last frame (maybe already released)
  Touche logique[512] = {};           // the layout's key of each key code, as last pressed
  bool relache_differe[3] = {false, false, false};
  std::set<int> touches_cachees;     // consumed, hidden from widgets until released
  // Releases that GLFW makes up when the keyboard focus comes to this window while buttons are
  // held in it: they are dropped, the real release comes later.
  bool relache_inventee[3] = {false, false, false};
  LotDEntrees lot;
  std::deque<EntreeBrute> differees;  // in the order they came, for the next frames
  std::optional<CollageDuChamp> collage;
  std::optional<NoteDuCollage> note_du_collage;
  std::string texte_colle;            // what an edit's paste takes in this frame
  bool arrivee = false;               // its next frame takes an arrival (Reveil)

  // The frame being drawn.
  InfosFenetre infos;
  EntreeDuTour entree;
  // The frame's drawing was told that a text edit held the keyboard (Contexte::clavier_pris): its
  // key commands kept away from the frame's keys.
  bool touches_laissees_a_l_edition = false;
  // The frame's paste keys went to the text edit that held the keyboard as it began (collage.cpp).
  bool touches_de_collage_prises = false;
  Pointeur pointeur;
  std::vector<Commande> commandes;
  bool fermeture_annulee = false;
  std::vector<WidgetDecrit> widgets_en_cours;
  std::vector<WidgetDecrit> widgets;
  double debut_tour = -1;
  double duree_tour = 0;
  float dt = 0;
  std::optional<Curseur> curseur_voulu;
  Curseur curseur_applique = Curseur::Defaut;
  // The edit asked by code to take ImGui's keyboard in the next frame, afresh or back where it left it.
  struct FocusDemande {
    Id id;
    bool rendu = false;
  };
  std::optional<FocusDemande> focus_demande;
  // An edit asked by code to take the keyboard, until it holds it: what is typed meanwhile waits for
  // it in `differees`, in its order, rather than reach the window's shortcuts or be dropped by an
  // edit that is not taking characters yet. `edition` is its ImGui id once it was drawn with the
  // request (0 before). The wait is given up after frame `jusqu_au_tour`, or on a pointer press.
  struct ClavierEnRoute {
    ImGuiID edition = 0;
    std::uint64_t jusqu_au_tour = 0;
  };
  std::optional<ClavierEnRoute> clavier_en_route;
  // Where the caret and the selection of each multi-line edit stood (bytes into its text) in the
  // last frame it held the keyboard. ImGui keeps the state of one edit only: given the keyboard
  // back after another edit took that state, an edit takes them up again from here.
  struct PlaceDuCurseur {
    int curseur = 0, debut = 0, fin = 0;
  };
  std::unordered_map<ImGuiID, PlaceDuCurseur> places_des_curseurs;
  FocusClavier clavier;
  // The modal layers shown in this frame and in the previous one, in the order they were drawn
  // (the last one lies above the others).
  std::vector<Id> modales_du_tour;
  std::vector<Id> modales_du_tour_precedent;
  Id infobulle_id;
  double infobulle_depuis = 0;
  std::uint64_t infobulle_tour = 0;
  bool infobulle_active = false;
  bool infobulle_rangee = false;  // put away by a press, until the pointer leaves its widget
};

struct Noyau {
  // ---- Shared with other threads ----
  std::mutex m_planif;
  // What a window waits for: its next frame, and frames asked for later (the rule is
  // Noyau::demander's, in boucle.cpp).
  struct Attente {
    Reveil prochain = Reveil::Aucun;
    // The later frame the window's own frames asked for: the earliest of them.
    std::optional<Instant> sienne;
    // Later frames asked from outside the window's frames, each kept until it is due.
    std::vector<Instant> d_ailleurs;
  };
  std::map<IdFenetre, Attente> attentes;
  bool demande_tout = false;  // every window's next frame, an arrival for each
  std::atomic<bool> en_boucle{false};
  std::shared_ptr<FileTextures> textures = std::make_shared<FileTextures>();
  std::thread::id fil_ui;
  Instant depart = Horloge::now();
  std::atomic<int> systeme_sombre{-1};   // the desktop's preference once known: 0 light, 1 dark
  std::atomic<float> echelle_du_bureau{1};  // the desktop's scale as last read (echelle.cpp)

  // ---- UI thread ----
  // Pixels per point of every window: the desktop's scale, taken between frames.
  float echelle = 1;
  std::vector<std::unique_ptr<FenetreNative>> fenetres;  // [0] is the root
  FenetreNative* courante = nullptr;
  std::unique_ptr<Application> application;
  bool fin = false;
  // The keyboard held for a full-monitor overlay (clavier_des_calques.cpp): the overlay's X window
  // it is held or sought for (0: none), whether it is held, and while another client holds it,
  // when it is tried again and until when.
  struct TenueDuClavier {
    std::uint64_t calque = 0;
    bool tenu = false;
    std::optional<Instant> essai;
    Instant fin_des_essais;
  };
  TenueDuClavier tenue_du_clavier;
  std::map<IdFenetre, std::pair<DescriptionFenetre, std::function<void(Ui&)>>> a_creer;
  std::map<IdFenetre, std::vector<Commande>> commandes_en_attente;
  // Windows to keep ready (garder_fenetres_pretes), made after the frames.
  std::map<IdFenetre, DescriptionFenetre> pretes;
  int taille_max_texture = 4096;
  bool presentation_en_parties = false;  // the window system presents parts of frames
  bool peindre_en_entier = false;        // ... but every frame is painted whole (Contexte)
  GLFWcursor* curseurs[8] = {};

  // Fonts: one atlas shared by every window, with the texture owned here.
  ImFontAtlas atlas;
  unsigned texture_police = 0;
  bool atlas_a_refaire = true;
  struct Face {
    std::span<const std::uint8_t> octets;
    float rapport = 1;   // pixel height of the font box for an em of 1
  };
  std::optional<Face> reguliere, grasse, devant_reguliere, devant_grasse;
  struct Cuite {
    Police police;
    ImFont* imfont = nullptr;
  };
  std::vector<Cuite> cuites;
  std::vector<Police> demandees;

  Style styles[2] = {style_par_defaut(Mode::Clair), style_par_defaut(Mode::Sombre)};
  Preference preference = Preference::Systeme;
  std::uint64_t generation_style = 1;

  std::optional<DepotsDuBureau> depots;
  std::optional<PressePapiersDuBureau> presse_papiers;
  std::string presse_papiers_local;  // the edits' clipboard until the desktop's is joined

  std::unordered_map<Id, Animation> animations;
  std::map<std::pair<Id, std::type_index>, std::any> memoire;
  std::map<std::pair<int, int>, Texture> ombres;

  // ---- Scheduling ----
  double maintenant() const { return std::chrono::duration<double>(Horloge::now() - depart).count(); }
  bool sur_fil_ui() const { return std::this_thread::get_id() == fil_ui; }
  // A frame of window f, `d` from now (none: its next frame), asked by the program from any
  // thread (Contexte's repaints, and the toolkit's own frames).
  void demander(IdFenetre f, Duree d);
  // The window's next frame at once, for what the window system brings it (input, an exposure, a
  // new size, a command applied).
  void reveiller(IdFenetre f);
  void demander_tout();
  // The loop's side (UI thread): when the next frame is due (none while no window waits for
  // one), and the windows whose frames are due now, each told whether its frame takes an arrival.
  std::optional<Instant> prochain_tour();
  std::set<IdFenetre> tours_dus(Instant maintenant);
  IdFenetre cible_courante() const;

  FenetreNative* trouver(IdFenetre id) const;
  Mode mode() const;

  // ---- Native windows (fenetres.cpp) ----
  FenetreNative* creer_fenetre(IdFenetre id, const DescriptionFenetre& d, std::string& erreur);
  // The window system's window of f as its properties say, at e, its GL context sharing the
  // objects of `partage`'s: its input, its place and its GL state, current. False, with the
  // error, when it cannot be made.
  bool ouvrir_natif(FenetreNative& f, const Emplacement& e, GLFWwindow* partage, std::string& erreur);
  // A window another client destroyed is the application's window all the same: it is made again
  // where it stood and as it was (shown, hidden, or ready in reserve), its ImGui context and all
  // the toolkit knows of it kept, and the lost one is never drawn to again. The destructions the
  // connection brought are noted first (FenetreNative::perdue).
  void noter_les_destructions();
  void refaire_les_fenetres_perdues();
  void refaire_fenetre(FenetreNative& f);
  void detruire_fenetre(FenetreNative& f);
  // The ready windows not made yet are made, hidden; those no longer asked for and hidden go.
  void preparer_fenetres();
  // A ready window no longer declared: hidden, its background and input dropped, shrunk so that
  // its GL buffers and background texture give their memory back. A ready window is made small;
  // each showing gives it its size.
  void mettre_en_reserve(FenetreNative& f);
  // GL's buffers follow a window's new size at its next swap: one made now, the window hidden,
  // shows nothing and makes the next frame's buffers of the new size.
  void suivre_la_taille(FenetreNative& f);
  // A ready window declared again: placed as described and shown (see montrer_sur_fond).
  void sortir_de_reserve(FenetreNative& f, const DescriptionFenetre& d);
  // With a background, the window is mapped now, before its first frame; else after it.
  void montrer_sur_fond(FenetreNative& f, const DescriptionFenetre& d);
  // A window shown before and hidden since, mapped again where it stood and at its level: a window
  // manager places a window mapped again anew unless its place is stated, before the mapping (the
  // position hint) and after it, should the manager have put it elsewhere all the same.
  void remontrer(FenetreNative& f);
  // A shown window taken off the screen and withdrawn, where it stood kept for remontrer.
  void retirer(FenetreNative& f);
  // The window's content moved to that corner (desktop pixels), remembered as coin_interieur.
  void poser_le_coin(FenetreNative& f, int x, int y);
  void appliquer_commandes(FenetreNative& f);
  // The window manager's frame around the window with its decorations, in pixels: read from what
  // the window says while it is framed, else the one it had (FenetreNative::cadre_connu). The
  // manager is never asked nor waited for: one that answers late, or never, for a window
  // minimized, unmapped or destroyed meanwhile would hold the loop up.
  CadreEnPixels cadre_decore(FenetreNative& f) const;
  // The frame around it now: none without decorations.
  CadreEnPixels cadre(FenetreNative& f) const;

  // ---- Placement and scale (placement.cpp) ----
  // Where a description puts its window: a framed one kept within its monitor's work area.
  Emplacement emplacement_ajuste(const DescriptionFenetre& d) const;
  // The window given the size it wants (taille_voulue) at the scale, made smaller where the work
  // area of the monitor its outer rectangle at `exterieure` (desktop pixels) lies on needs it
  // (an overlay is as large as it wants); where it would stand then, within that area.
  Emplacement poser_la_taille_voulue(FenetreNative& f, std::array<int, 2> exterieure, const CadreEnPixels& autour);
  // The frame the window manager put around the windows shown, the largest on each side: the
  // frame a framed window about to be made will get.
  CadreEnPixels cadre_des_fenetres() const;
  // Takes the desktop's scale when it changed: the windows keep their size in points, the fonts
  // are baked again at the new one.
  void suivre_l_echelle();

  // ---- One frame of one window (tour.cpp) ----
  // False when the window turned out lost (FenetreNative::perdue) and its frame was cut short.
  bool tour(FenetreNative& f, Contexte& ctx);

  // ---- Painting (rendu.cpp) ----
  // The GL program (made with the first window) and the window's vertex buffers, in its context
  // made current; false, with the error, when the program cannot be made.
  bool preparer_le_rendu(FenetreNative& f, std::string& erreur);
  // The textures the window's drawing let go deleted in its context, and its buffers cleared at
  // the window's size.
  void lacher_les_textures(FenetreNative& f);
  // A pixel of a texture drawn as frames draw the background's: a renderer that compiles its
  // programs for each texture format and filter does it now rather than in a first showing.
  void amorcer_le_rendu(FenetreNative& f);
  // The window's background texture at that size, made when it has none of it (its pixels undefined).
  void preparer_texture_du_fond(FenetreNative& f, std::uint32_t largeur, std::uint32_t hauteur);
  // The window's background pixels in its background texture (see Contexte::texture_du_fond).
  std::optional<Texture> texture_du_fond(FenetreNative& f);
  // The parts of the frame to paint and present (framebuffer pixels), or none to do it whole; the
  // window's size is lw × lh now.
  std::optional<std::vector<RectPixels>> parties_a_peindre(const FenetreNative& f, ImDrawData* d, int lw, int lh) const;
  // Uploads the waiting textures; frees the released ones only when liberer (never during a
  // frame: its draw commands may still name them).
  void charger_textures(bool liberer = true);
  // Paints the frame into the back buffer: whole, or only within the parts given.
  void rendre(FenetreNative& f, ImDrawData* donnees, const std::vector<RectPixels>* parties = nullptr);

  // ---- The overlays kept on screen and the keyboard held for them (clavier_des_calques.cpp) ----
  // Between frames: while a full-monitor overlay shows, the display's keyboard is held for it, so
  // that no key reaches another program, whatever window it maps meanwhile and whatever focus the
  // window manager gives it. Another client holding the keyboard (the Print key's own grab until
  // the key is up) is tried again for a moment (tenue_du_clavier.essai, which the loop wakes
  // for). An overlay another client unmapped is mapped again, and its keyboard held again. Let go
  // once no overlay shows, whatever took them away.
  void tenir_le_clavier();

  // ---- Keyboard focus (focus.cpp) ----
  // Before the frame's drawing: the keys the focused widget takes are consumed (Space, Enter,
  // the arrows, Escape), so that neither the window's shortcuts nor ImGui see them.
  void focus_au_debut_du_tour(FenetreNative& f);
  // After the drawing, while the frame is still open: Tab moves the focus among the widgets this
  // frame drew, and the ring is painted. True when the next frame must show a change.
  bool focus_a_la_fin_du_dessin(FenetreNative& f, Contexte& ctx);
  void refaire_atlas();
  void appliquer_style(FenetreNative& f);
  // At a fractional scale, ImGui's texts start on whole points, between two pixels: their glyphs
  // are moved onto the pixel grid, so that none is drawn between two rows of pixels.
  void aligner_les_glyphes(ImDrawData* donnees) const;

  // ---- Pastes into text edits (collage.cpp) ----
  // Before the frame's drawing, once its keys are known: Ctrl+V or Shift+Insert in the edit that
  // holds the keyboard (drawn in the last frame) asks for a paste and is hidden from it; a text come
  // for an edit that still has the keyboard is handed to it as the edit's own paste, in a frame
  // without other input; the wait ends with Escape or the keyboard gone elsewhere, and what is typed
  // meanwhile waits for its end (saisie.cpp).
  // What shows under the edit is settled for the frame (the wait's notice once it is due, a
  // sentence until its time is up). True when it hands a text over: the frame takes input.
  bool coller_au_debut_du_tour(FenetreNative& f);
  // After the drawing: when the edit the frame's paste keys went to was not drawn in it, the paste
  // is given up and those keys are the window's again, as if the edit had never seen them; else
  // the paste it asked for in the frame starts reading the clipboard.
  void collage_a_la_fin_du_dessin(FenetreNative& f, const Contexte& ctx);
  // Drawing the edit `edition` in `rect`, before ImGui's call: what shows under the edit follows it
  // there; a paste handed to it in this frame that would take its text, its selection replaced,
  // past the bytes of `plafond` is taken back, and the plafond's sentence shown under the edit in
  // its place.
  void borner_le_collage(FenetreNative& f, ImGuiID edition, const Rect& rect, const PlafondDuTexte& plafond);
  // During the frame: the notice under the edit while the text is slow to come, or the sentence
  // that came instead.
  void noter_le_collage(FenetreNative& f, Ui& ui);
  // The height that notice or sentence takes under the ImGui edit `edition` in this frame, from the
  // edit's bottom; 0 when none shows there.
  float place_de_la_note(const FenetreNative& f, ImGuiID edition, const Contexte& ctx) const;
  // ImGui's clipboard: a copy from an edit, and the text its paste takes (never waits).
  void copier_d_une_edition(const char* texte);
  const char* texte_a_coller() const;

  // ---- Fonts (polices.cpp) ----
  ImFont* police(Police p);
};

// The toolkit that runs, for GLFW's callbacks, and GLFW's last error (boucle.cpp).
extern Noyau* g_noyau;
extern std::string g_derniere_erreur;

// ---- Input from the window system (saisie.cpp) ----
// GLFW's callbacks of the window, which gather its input for its next frame.
void brancher_les_entrees(GLFWwindow* w);
// The input that waited for the frame just drawn goes into the next one, as far as its order allows.
// True when the next frame must come for it: it took some, or some waits for a frame to pass.
bool reprendre_les_differees(FenetreNative& f);
// A new ImGui context's settings: no files, the key map, the clipboard hooks.
void regler_io(ImGuiIO& io);

// ---- Text layout (polices.cpp) ----
// The text as the interface's typeface shows it: a character it has no glyph for is written as its
// code point ("U+1F600") rather than drawn as the typeface's sign of a missing glyph, and an
// invisible one (a joiner, a variation selector) is left out.
std::string avec_les_points_de_code(std::string_view texte, const ImFont& police);
// Where a line of text (no line feed) wrapped at `largeur` ends, in bytes: after its last word that
// fits, or inside its first word when even that one is wider (at least one character). `avance`
// gives a character's width. A line breaks only at blanks, never at the blank before ; : ! ? »
// nor after «: French puts a space there that belongs to its sign. A word (an address, a path, a
// version number) is cut only when it is wider than a whole line.
std::size_t fin_de_ligne(std::string_view ligne, float largeur, const std::function<float(unsigned)>& avance);

// ---- Placement (placement.cpp) ----
inline int en_pixels(float points, float echelle) { return static_cast<int>(std::lround(points * echelle)); }
// The inner size a description gives its window, in points (800 × 600 when it gives none).
inline Vec2 taille_decrite(const DescriptionFenetre& d) { return d.taille_interieure.value_or(Vec2{800, 600}); }
// The smallest size the user may give the window: the description's, unless the window had to be
// made smaller to fit its monitor.
void limiter_la_taille(GLFWwindow* w, const DescriptionFenetre& d, float echelle, int largeur, int hauteur);

// ImGui's text editors take their letter shortcuts (select all, copy, paste, cut, undo, redo) from
// key slots past the window system's codes, held down by whichever key writes that letter in the
// keyboard layout: Ctrl+Z undoes on the key marked Z, wherever the layout puts it.
inline constexpr int PLACE_DES_LETTRES = 400;
// The slot of a logical letter key, or -1 for the keys ImGui does not ask by letter.
int place_de_lettre(Touche t);

// The ImGui id of one of our ids.
inline ImGuiID imid(Id id) { return static_cast<ImGuiID>(id.valeur() ^ (id.valeur() >> 32)) | 1u; }

inline ImVec2 im(Vec2 v) { return {v.x, v.y}; }
inline Vec2 vec(ImVec2 v) { return {v.x, v.y}; }

// X11 pieces (x11.cpp).
struct RectBureau {
  int x = 0, y = 0, largeur = 0, hauteur = 0;
};
std::vector<RectBureau> moniteurs_x11();
// The same monitors, each with its work area: the monitor cut by the current desktop's
// _NET_WORKAREA when the window manager publishes one, else the whole monitor.
struct MoniteurX11 {
  RectBureau rect;
  RectBureau zone_de_travail;
};
std::vector<MoniteurX11> moniteurs_et_zones_x11();
// Sets _GTK_THEME_VARIANT ("dark" or "light"), which the window manager reads to draw the
// window's title bar.
void x11_variante_de_titre(GLFWwindow* w, bool sombre);
// GLFW takes a move of the pointer to a window's first pixel, (0, 0), for the echo of a warp of
// its own (this program makes none) and drops it: the pointer would stay where it was before, and
// a press there would start wherever that was. From this call on, such a move comes to GLFW as an
// entry into the window at that pixel, which it reports as a move like any other.
void x11_suivre_le_premier_pixel();
// From this call on, the destruction and the unmapping of a window on GLFW's connection are noted,
// whoever made them; x11_fenetres_detruites and x11_fenetres_retirees hand the windows destroyed
// and unmapped since their last call.
void x11_suivre_les_destructions_et_les_retraits();
std::vector<std::uint64_t> x11_fenetres_detruites();
std::vector<std::uint64_t> x11_fenetres_retirees();
// GLFW's connection outlives the display's loss: the loop ends, the application writes what waits,
// and the program ends (plateforme/erreurs_x11.hpp).
void x11_survivre_a_la_perte();
void x11_preparer(GLFWwindow* w, bool redirection, bool hors_barre);
// Sets a window's background: the held picture dimmed in place by the server, else a pixmap the
// server makes from it, else one made from the pixels sent (none when the window's visual or the
// size does not allow it). x11_oter_fond unsets it, frees what was made, and returns once the
// server is done with the held picture.
FondPose x11_poser_fond(GLFWwindow* w, const FondDeFenetre& fond);
void x11_oter_fond(GLFWwindow* w, const FondPose& fond);
// Whether the window system can put parts of the back buffer on screen (GLX_MESA_copy_sub_buffer),
// asked with a GL context current; x11_presenter_parties puts those parts there, the rest of
// the window as it was.
bool x11_presentation_en_parties();
void x11_presenter_parties(GLFWwindow* w, std::span<const RectPixels> parties);
// Maps the window on the desktop the user is on, wherever it was (a window the window manager
// keeps on another desktop is not shown by a mapping), and waits a moment for it to show
// (glfwShowWindow without its wait that never ends for a window another client destroyed). The
// one wait on the window manager: every other question to it is read from what it left on the
// window.
void x11_montrer(GLFWwindow* w);
// Takes the window off the screen and out of the window manager's hands (withdrawn), whatever the
// manager had done with it: a window it had minimized or left on another desktop is unmapped
// already, and would stay managed (glfwHideWindow only unmaps). The program knows it unmanaged
// from then on, until x11_montrer maps it again.
void x11_cacher(GLFWwindow* w);
// Whether a window manager manages the window: mapped, and withdrawn since neither by the program
// nor by the manager (as its WM_STATE says).
bool x11_geree(GLFWwindow* w);
// Keeps the window above the others, or no longer, in the property a window manager reads as it
// maps the window: for a window no manager manages (x11_geree). A change asked of a manager later
// is carried out as it sees fit (icewm keeps a window it mapped above so, whoever asks): a window
// it manages is withdrawn first, and mapped again.
void x11_niveau(GLFWwindow* w, bool devant);
// Gives the window decorations or takes them away (GLFW_DECORATED), with them as a window made with
// them has them: no Motif hints, the window manager's own (its size hints say whether the window
// is resized). GLFW asks for every Motif decoration, and icewm then gives a window of a fixed size
// a wider frame with resize handles.
void x11_decorations(GLFWwindow* w, bool decorations);
// The frame the window manager says it put around the window (_NET_FRAME_EXTENTS), read as it
// stands: none when it says none (no manager, a window it never framed, or one destroyed).
// glfwGetWindowFrameSize asks the manager for it first when the window is not on screen, and
// waits for its answer as long as other events are queued: for ever once the window is gone.
std::optional<CadreEnPixels> x11_cadre(GLFWwindow* w);
// Puts the window on top of its siblings, mapped or not.
void x11_lever(GLFWwindow* w);
// Tells the window manager that the window's place (its inner top-left corner, as GLFW places
// it) is the one to keep when the window is mapped (the user's and the program's position hints),
// rather than one of its own choosing.
void x11_garder_la_position(GLFWwindow* w, int x, int y);
void x11_focus(GLFWwindow* w);
// Holds the display's keyboard for the window: its keys come to it whichever window has the focus,
// unless that window is another of ours. False when another client holds the keyboard, or the
// window is not on screen. x11_lacher_clavier lets it go.
bool x11_saisir_clavier(GLFWwindow* w);
void x11_lacher_clavier();
// Hands the pointer to the window manager to move the window; false when none does it.
bool x11_commencer_deplacement(GLFWwindow* w);
std::uint64_t x11_handle(GLFWwindow* w);
// The desktop portal's colour scheme: 1 dark, 0 light, -1 unknown.
int lire_preference_du_bureau();
// The desktop's scale read on GLFW's connection (echelle.cpp).
float echelle_de_l_affichage();
// Follows the desktop's scale from its making to its end (echelle.cpp), on a thread with a
// connection of its own, into the Noyau's echelle_du_bureau (every window asked for a frame when
// it changed). Its end wakes the thread and joins it. Nothing is followed when KESTRANI_ECHELLE
// forces the scale, nor when the thread cannot start (said on the standard error): the scale read
// first stays.
class VeilleDeLEchelle {
 public:
  explicit VeilleDeLEchelle(Noyau& n);
  ~VeilleDeLEchelle();
  VeilleDeLEchelle(const VeilleDeLEchelle&) = delete;
  VeilleDeLEchelle& operator=(const VeilleDeLEchelle&) = delete;

 private:
  int reveil_ = -1;  // an eventfd the thread waits on beside its connection
  std::jthread fil_;
};

// ---- Threads (fils.cpp) ----
// Starts a thread of the toolkit running `corps`; std::system_error or std::bad_alloc when the
// system cannot make one (a thread or memory limit), which each caller turns into its own
// operation's outcome.
std::jthread lancer_un_fil(std::function<void()> corps);
// The same, or no thread (not joinable) when it cannot start, said on the standard error with
// `sans_lui`: what the program goes on without.
std::jthread lancer_un_fil_ou_s_en_passer(std::function<void()> corps, std::string_view sans_lui);
// What starts the toolkit's threads in place of std::jthread (none: std::jthread), for tests; the
// starter it replaces comes back.
using Lanceur = std::function<std::jthread(std::function<void()>)>;
Lanceur remplacer_le_lanceur(Lanceur lanceur);

}  // namespace boite::detail
