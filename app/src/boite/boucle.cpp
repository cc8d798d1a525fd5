// The event loop: native windows, their input, their frames and the repaint schedule.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <span>
#include <thread>

#include <imgui_internal.h>

#include "boite/gl.hpp"
#include "boite/jalons.hpp"
#include "boite/noyau.hpp"

namespace boite::detail {

namespace {

Noyau* g_noyau = nullptr;
std::string g_derniere_erreur;

void sur_erreur_glfw(int code, const char* texte) {
  g_derniere_erreur = std::to_string(code) + ": " + (texte ? texte : "");
}

constexpr auto INTERVALLE_MIN = std::chrono::microseconds(16667);  // at most 60 frames a second per window

FenetreNative* fenetre_de(GLFWwindow* w) { return static_cast<FenetreNative*>(glfwGetWindowUserPointer(w)); }

void reveiller(FenetreNative* f) {
  if (f && g_noyau) g_noyau->demander(f->id, Horloge::now());
}

// Printable keys follow the keyboard layout: the key that writes "z" is Z wherever it sits.
Touche touche_logique(int key, int scancode) {
  if (const char* nom = glfwGetKeyName(key, scancode); nom && nom[0] && !nom[1]) {
    char c = nom[0];
    if (c >= 'a' && c <= 'z') return static_cast<Touche>(static_cast<int>(Touche::A) + (c - 'a'));
    if (c >= 'A' && c <= 'Z') return static_cast<Touche>(static_cast<int>(Touche::A) + (c - 'A'));
    if (c >= '0' && c <= '9') return static_cast<Touche>(static_cast<int>(Touche::Chiffre0) + (c - '0'));
    if (c == '+' || c == '=') return Touche::Plus;
    if (c == '-') return Touche::Moins;
  }
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return static_cast<Touche>(static_cast<int>(Touche::A) + (key - GLFW_KEY_A));
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9)
    return static_cast<Touche>(static_cast<int>(Touche::Chiffre0) + (key - GLFW_KEY_0));
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) return static_cast<Touche>(static_cast<int>(Touche::F1) + (key - GLFW_KEY_F1));
  switch (key) {
    case GLFW_KEY_ENTER: case GLFW_KEY_KP_ENTER: return Touche::Entree;
    case GLFW_KEY_ESCAPE: return Touche::Echap;
    case GLFW_KEY_SPACE: return Touche::Espace;
    case GLFW_KEY_TAB: return Touche::Tab;
    case GLFW_KEY_BACKSPACE: return Touche::Retour;
    case GLFW_KEY_DELETE: return Touche::Suppr;
    case GLFW_KEY_INSERT: return Touche::Inser;
    case GLFW_KEY_HOME: return Touche::Debut;
    case GLFW_KEY_END: return Touche::Fin;
    case GLFW_KEY_PAGE_UP: return Touche::PageHaut;
    case GLFW_KEY_PAGE_DOWN: return Touche::PageBas;
    case GLFW_KEY_LEFT: return Touche::Gauche;
    case GLFW_KEY_RIGHT: return Touche::Droite;
    case GLFW_KEY_UP: return Touche::Haut;
    case GLFW_KEY_DOWN: return Touche::Bas;
    case GLFW_KEY_PRINT_SCREEN: return Touche::ImprEcran;
    case GLFW_KEY_KP_ADD: return Touche::Plus;
    case GLFW_KEY_KP_SUBTRACT: return Touche::Moins;
    default: return Touche::Inconnue;
  }
}

Modificateurs mods_de(int m) {
  return {(m & GLFW_MOD_CONTROL) != 0, (m & GLFW_MOD_SHIFT) != 0, (m & GLFW_MOD_ALT) != 0, (m & GLFW_MOD_SUPER) != 0};
}

}  // namespace

int place_de_lettre(Touche t) {
  if (t < Touche::A || t > Touche::Z) return -1;
  return PLACE_DES_LETTRES + (static_cast<int>(t) - static_cast<int>(Touche::A));
}

namespace {

bool modificateur(int key) { return key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER; }

// Keys that write no character but act on a text (Enter, Backspace, arrows) or any key with Ctrl,
// Alt or Super held: text fields take them apart from the characters of the same frame.
bool touche_d_edition(int key, int mods) {
  if (modificateur(key)) return false;
  if (mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER)) return true;
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_EQUAL && key != GLFW_KEY_KP_ENTER) return false;
  return key < GLFW_KEY_SPACE || key >= GLFW_KEY_ESCAPE;
}

// Whether the event must wait for the next frame, given what the next frame holds already.
bool attend_le_tour_suivant(const LotDEntrees& l, const EntreeBrute& e) {
  switch (e.genre) {
    case EntreeBrute::Genre::Bouton:
      return l.bouton || l.deplacement_tenu || l.clavier;
    case EntreeBrute::Genre::Position:
    case EntreeBrute::Genre::Sortie:
    case EntreeBrute::Genre::Molette:
      return l.bouton;
    case EntreeBrute::Genre::Touche:
      if (l.bouton || (modificateur(e.code) && l.touche_pressee)) return true;
      if (e.action == GLFW_RELEASE) return false;
      if (e.code >= 0 && e.code < 512 && l.pressees.test(static_cast<std::size_t>(e.code))) return true;
      return l.caractere && touche_d_edition(e.code, e.mods);
    case EntreeBrute::Genre::Caractere:
      return l.bouton || l.touche_d_edition;
  }
  return false;
}

void appliquer_touche(FenetreNative* f, const EntreeBrute& e) {
  const int key = e.code;
  bool bas = e.action != GLFW_RELEASE;
  Modificateurs m = mods_de(e.mods);
  // The event's state is the one before it: a modifier's own press counts as held.
  if (key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL) m.ctrl = bas;
  if (key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT) m.maj = bas;
  if (key == GLFW_KEY_LEFT_ALT || key == GLFW_KEY_RIGHT_ALT) m.alt = bas;
  if (key == GLFW_KEY_LEFT_SUPER || key == GLFW_KEY_RIGHT_SUPER) m.super = bas;
  f->mods = m;
  const Touche logique = touche_logique(key, e.scancode);
  if (key >= 0 && key < 512) {
    if (bas) f->logique[key] = logique;
    if (bas && !f->touche_bas[key]) f->touche_pressee_lot[key] = true;
    f->touche_bas[key] = bas;
    if (!bas) f->touches_cachees.erase(key);
    if (bas) f->lot.pressees.set(static_cast<std::size_t>(key));
  }
  if (bas && !modificateur(key)) f->lot.touche_pressee = true;
  f->touches_recues.push_back({logique, bas, e.action == GLFW_REPEAT, m, key, false});
  f->lot.clavier = true;
  if (bas && touche_d_edition(key, e.mods)) f->lot.touche_d_edition = true;
}

void appliquer(FenetreNative* f, const EntreeBrute& e) {
  switch (e.genre) {
    case EntreeBrute::Genre::Touche:
      appliquer_touche(f, e);
      break;
    case EntreeBrute::Genre::Caractere:
      f->caracteres.push_back(static_cast<unsigned>(e.code));
      f->lot.clavier = f->lot.caractere = true;
      break;
    case EntreeBrute::Genre::Bouton:
      if (e.action == GLFW_PRESS) {
        f->bouton_presse[e.code] = true;
        f->souris_a_la_pression[e.code] = f->souris;
        f->bouton_bas[e.code] = true;
      } else {
        f->bouton_relache[e.code] = true;
        f->bouton_bas[e.code] = false;
      }
      f->lot.bouton = true;
      break;
    case EntreeBrute::Genre::Position:
      f->souris = e.valeur;
      if (f->bouton_bas[0] || f->bouton_bas[1] || f->bouton_bas[2]) f->lot.deplacement_tenu = true;
      break;
    case EntreeBrute::Genre::Sortie:
      if (!f->bouton_bas[0] && !f->bouton_bas[1] && !f->bouton_bas[2]) f->souris.reset();
      break;
    case EntreeBrute::Genre::Molette:
      f->molette += e.valeur;
      break;
  }
}

// An event goes into the next frame, or waits behind those already waiting.
void recevoir(FenetreNative* f, const EntreeBrute& e) {
  if (f->differees.empty() && !attend_le_tour_suivant(f->lot, e)) appliquer(f, e);
  else f->differees.push_back(e);
  reveiller(f);
}

// Each callback makes sure the input lands in the window it happened in.
void cb_touche(GLFWwindow* w, int key, int scancode, int action, int mods) {
  FenetreNative* f = fenetre_de(w);
  if (!f) return;
  if (key >= 0 && f->touches_relache_inventee.erase(key) && action == GLFW_RELEASE) return;
  recevoir(f, {EntreeBrute::Genre::Touche, key, scancode, action, mods, {}});
}

void cb_caractere(GLFWwindow* w, unsigned c) {
  if (FenetreNative* f = fenetre_de(w)) recevoir(f, {EntreeBrute::Genre::Caractere, static_cast<int>(c), 0, 0, 0, {}});
}

void cb_bouton(GLFWwindow* w, int bouton, int action, int mods) {
  FenetreNative* f = fenetre_de(w);
  if (!f || bouton < 0 || bouton > 2) return;
  bool inventee = f->relache_inventee[bouton];
  f->relache_inventee[bouton] = false;
  if (action == GLFW_PRESS) {
    // Without a window manager nothing gives the focus on a click: take it.
    if (!glfwGetWindowAttrib(w, GLFW_FOCUSED)) {
      if (f->redirection) x11_focus(w);
      else glfwFocusWindow(w);
    }
  } else if (inventee) {
    return;
  }
  recevoir(f, {EntreeBrute::Genre::Bouton, bouton, 0, action, mods, {}});
}

// The pointer in the window's points.
Vec2 en_points(double x, double y) {
  const float e = g_noyau ? g_noyau->echelle : 1.0f;
  return {static_cast<float>(x) / e, static_cast<float>(y) / e};
}

void cb_position(GLFWwindow* w, double x, double y) {
  if (FenetreNative* f = fenetre_de(w)) recevoir(f, {EntreeBrute::Genre::Position, 0, 0, 0, 0, en_points(x, y)});
}

void cb_entree(GLFWwindow* w, int dedans) {
  FenetreNative* f = fenetre_de(w);
  if (!f) return;
  if (dedans) {
    // No motion comes when the pointer returns at the very pixel where it left: read it here.
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    recevoir(f, {EntreeBrute::Genre::Position, 0, 0, 0, 0, en_points(x, y)});
  } else {
    recevoir(f, {EntreeBrute::Genre::Sortie, 0, 0, 0, 0, {}});
  }
}

void cb_molette(GLFWwindow* w, double x, double y) {
  if (FenetreNative* f = fenetre_de(w))
    recevoir(f, {EntreeBrute::Genre::Molette, 0, 0, 0, 0, Vec2{static_cast<float>(x), static_cast<float>(y)}});
}

void cb_focus(GLFWwindow* w, int focus) {
  FenetreNative* f = fenetre_de(w);
  if (!f) return;
  if (!focus && glfwGetWindowAttrib(w, GLFW_FOCUSED)) {
    // The focus has just come to this very window, taken on a press while it lay with the
    // desktop's root: the server first withdraws the keyboard the pointer lent the window, and
    // GLFW follows that loss with a release of every key and button it thinks held. What is
    // still held keeps its state (the implicit grab brings the button's real release here).
    // GLFW's own state says what it will release: a press may still wait for its frame here.
    EtatPhysique e = x11_etat_physique();
    for (int b = 0; b < 3; ++b) f->relache_inventee[b] = glfwGetMouseButton(w, b) == GLFW_PRESS && e.boutons[b];
    for (int k = GLFW_KEY_SPACE; k <= GLFW_KEY_LAST; ++k)
      if (glfwGetKey(w, k) == GLFW_PRESS && e.touche(k)) f->touches_relache_inventee.insert(k);
    return;
  }
  // The made-up releases come right after the loss above: none is left by now.
  std::fill(std::begin(f->relache_inventee), std::end(f->relache_inventee), false);
  f->touches_relache_inventee.clear();
  f->focus = focus != 0;
  if (!focus) {
    std::fill(std::begin(f->touche_bas), std::end(f->touche_bas), false);
    f->touches_cachees.clear();
    f->mods = {};
  }
  reveiller(f);
}

void cb_fermeture(GLFWwindow* w) {
  glfwSetWindowShouldClose(w, GLFW_FALSE);
  if (FenetreNative* f = fenetre_de(w)) {
    f->fermeture_recue = true;
    reveiller(f);
  }
}

void cb_depot(GLFWwindow* w, int n, const char** chemins) {
  FenetreNative* f = fenetre_de(w);
  if (!f) return;
  for (int i = 0; i < n; ++i) f->deposes.emplace_back(chemins[i]);
  reveiller(f);
}

// Uncovered parts show the background again (or nothing known without one).
void cb_rafraichir(GLFWwindow* w) {
  FenetreNative* f = fenetre_de(w);
  if (f && f->ecran == FenetreNative::Ecran::TourPrecedent)
    f->ecran = f->fond_pose.pixmap ? FenetreNative::Ecran::TourPrecedentEtFond : FenetreNative::Ecran::Inconnu;
  reveiller(f);
}
void cb_taille(GLFWwindow* w, int, int) {
  FenetreNative* f = fenetre_de(w);
  if (f) f->oublier_ses_tours();
  reveiller(f);
}

// The edits' clipboard is ours (collage.cpp): the window system's read would hold the UI thread
// until the program holding the clipboard answers, if ever.
const char* lire_presse_papiers(void*) { return g_noyau ? g_noyau->texte_a_coller() : ""; }
void ecrire_presse_papiers(void*, const char* texte) {
  if (g_noyau) g_noyau->copier_d_une_edition(texte);
}

const char* SOURCE_SOMMETS = R"(#version 330 core
layout (location = 0) in vec2 Position;
layout (location = 1) in vec2 UV;
layout (location = 2) in vec4 Color;
uniform mat4 ProjMtx;
out vec2 Frag_UV;
out vec4 Frag_Color;
void main() {
  Frag_UV = UV;
  Frag_Color = Color;
  gl_Position = ProjMtx * vec4(Position.xy, 0, 1);
}
)";

const char* SOURCE_FRAGMENTS = R"(#version 330 core
in vec2 Frag_UV;
in vec4 Frag_Color;
uniform sampler2D Texture;
layout (location = 0) out vec4 Out_Color;
void main() {
  Out_Color = Frag_Color * texture(Texture, Frag_UV.st);
}
)";

GLuint compiler(GLenum genre, const char* source, std::string& erreur) {
  GLuint s = glCreateShader(genre);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char journal[1024] = {};
    glGetShaderInfoLog(s, sizeof journal, nullptr, journal);
    erreur = std::string("shader: ") + journal;
  }
  return s;
}

GLuint creer_programme(std::string& erreur) {
  GLuint vs = compiler(GL_VERTEX_SHADER, SOURCE_SOMMETS, erreur);
  GLuint fs = compiler(GL_FRAGMENT_SHADER, SOURCE_FRAGMENTS, erreur);
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok && erreur.empty()) erreur = "shader program does not link";
  glDetachShader(p, vs);
  glDetachShader(p, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  return p;
}

void regler_io(ImGuiIO& io) {
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigInputTextCursorBlink = false;
  io.ConfigWindowsMoveFromTitleBarOnly = true;
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors | ImGuiBackendFlags_RendererHasVtxOffset;
  io.BackendPlatformName = "boite-glfw";
  io.BackendRendererName = "boite-gl33";
  io.SetClipboardTextFn = ecrire_presse_papiers;
  io.GetClipboardTextFn = lire_presse_papiers;
  // Tab is the toolkit's (focus.cpp): ImGui's own tabbing between its text edits stays off.
  io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
  io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
  io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
  io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
  io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
  io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
  io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
  io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
  io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
  io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
  io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
  io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
  io.KeyMap[ImGuiKey_A] = place_de_lettre(Touche::A);
  io.KeyMap[ImGuiKey_C] = place_de_lettre(Touche::C);
  io.KeyMap[ImGuiKey_V] = place_de_lettre(Touche::V);
  io.KeyMap[ImGuiKey_X] = place_de_lettre(Touche::X);
  io.KeyMap[ImGuiKey_Y] = place_de_lettre(Touche::Y);
  io.KeyMap[ImGuiKey_Z] = place_de_lettre(Touche::Z);
}

int curseur_glfw(Curseur c) {
  switch (c) {
    case Curseur::Main: return GLFW_HAND_CURSOR;
    case Curseur::Texte: return GLFW_IBEAM_CURSOR;
    case Curseur::Croix: return GLFW_CROSSHAIR_CURSOR;
    case Curseur::RedimH: return GLFW_HRESIZE_CURSOR;
    case Curseur::RedimV: return GLFW_VRESIZE_CURSOR;
    default: return GLFW_ARROW_CURSOR;
  }
}

Curseur curseur_de_imgui(ImGuiMouseCursor c) {
  switch (c) {
    case ImGuiMouseCursor_TextInput: return Curseur::Texte;
    case ImGuiMouseCursor_Hand: return Curseur::Main;
    case ImGuiMouseCursor_ResizeEW: return Curseur::RedimH;
    case ImGuiMouseCursor_ResizeNS: return Curseur::RedimV;
    case ImGuiMouseCursor_ResizeAll: return Curseur::Deplacer;
    case ImGuiMouseCursor_NotAllowed: return Curseur::Interdit;
    default: return Curseur::Defaut;
  }
}

}  // namespace

EtatTexture::~EtatTexture() {
  unsigned nom = gl.load();
  if (nom && file) {
    std::lock_guard l(file->m);
    file->a_liberer.push_back(nom);
  }
}

// ---- Scheduling ----

void Noyau::demander(IdFenetre f, Instant quand) {
  std::lock_guard l(m_planif);
  auto [it, nouveau] = demandes.try_emplace(f, quand);
  if (!nouveau) it->second = std::min(it->second, quand);
  // The loop may sleep in its event wait: wake it so it takes the new deadline. Posting under
  // the lock keeps it from racing the end of the loop.
  if (en_boucle.load() && !sur_fil_ui()) glfwPostEmptyEvent();
}

void Noyau::demander_tout(Instant quand) {
  std::lock_guard l(m_planif);
  demande_tout = demande_tout ? std::min(*demande_tout, quand) : quand;
  if (en_boucle.load() && !sur_fil_ui()) glfwPostEmptyEvent();
}

IdFenetre Noyau::cible_courante() const {
  if (sur_fil_ui() && courante) return courante->id;
  return ID_RACINE;
}

FenetreNative* Noyau::trouver(IdFenetre id) const {
  for (const auto& f : fenetres)
    if (f->id == id && !f->a_detruire) return f.get();
  return nullptr;
}

Mode Noyau::mode() const {
  switch (preference) {
    case Preference::Clair: return Mode::Clair;
    case Preference::Sombre: return Mode::Sombre;
    default: return systeme_sombre.load() == 1 ? Mode::Sombre : Mode::Clair;
  }
}

// ---- Windows ----

namespace {

int en_pixels(float points, float echelle) { return static_cast<int>(std::lround(points * echelle)); }

Emplacement emplacement_de(const DescriptionFenetre& d, float echelle) {
  Emplacement e;
  e.largeur = en_pixels(800, echelle);
  e.hauteur = en_pixels(600, echelle);
  if (d.taille_interieure) {
    e.largeur = std::max(1, en_pixels(d.taille_interieure->x, echelle));
    e.hauteur = std::max(1, en_pixels(d.taille_interieure->y, echelle));
  }
  if (d.position) {
    e.x = en_pixels(d.position->x, echelle);
    e.y = en_pixels(d.position->y, echelle);
    e.place = true;
  }
  if (d.moniteur) {
    auto ecrans = moniteurs_x11();
    if (d.moniteur->index < ecrans.size()) {
      const auto& m = ecrans[d.moniteur->index];
      e = {m.x, m.y, m.largeur, m.hauteur, true};
    }
  }
  return e;
}

// The work area of the monitor that holds most of the rectangle, or of the first monitor.
std::optional<RectBureau> zone_de_travail_sous(const RectBureau& r) {
  std::optional<RectBureau> zone;
  long meilleure = -1;
  for (const MoniteurX11& m : moniteurs_et_zones_x11()) {
    const long l = std::min(r.x + r.largeur, m.rect.x + m.rect.largeur) - std::max(r.x, m.rect.x);
    const long h = std::min(r.y + r.hauteur, m.rect.y + m.rect.hauteur) - std::max(r.y, m.rect.y);
    const long aire = l > 0 && h > 0 ? l * h : 0;
    if (aire > meilleure) {
      meilleure = aire;
      zone = m.zone_de_travail;
    }
  }
  return zone;
}

// A framed window kept within the work area of the monitor it opens on (an unplaced window opens
// at the desktop's origin until the window manager places it): its outer size no larger than the
// area, and, when it is placed, its outer rectangle moved inside the area.
void ajuster_a_la_zone(Emplacement& e, const CadreEnPixels& cadre) {
  const int bords_x = cadre.gauche + cadre.droite, bords_y = cadre.haut + cadre.bas;
  const std::optional<RectBureau> zone =
      zone_de_travail_sous({e.place ? e.x : 0, e.place ? e.y : 0, e.largeur + bords_x, e.hauteur + bords_y});
  if (!zone) return;
  e.largeur = std::max(1, std::min(e.largeur, zone->largeur - bords_x));
  e.hauteur = std::max(1, std::min(e.hauteur, zone->hauteur - bords_y));
  if (!e.place) return;
  e.x = std::max(std::min(e.x, zone->x + zone->largeur - e.largeur - bords_x), zone->x);
  e.y = std::max(std::min(e.y, zone->y + zone->hauteur - e.hauteur - bords_y), zone->y);
}

// The smallest size the user may give the window: the description's, unless the window had to be
// made smaller to fit its monitor.
void limiter_la_taille(GLFWwindow* w, const DescriptionFenetre& d, float echelle, int largeur, int hauteur) {
  if (!d.taille_min) return;
  glfwSetWindowSizeLimits(w, std::min(en_pixels(d.taille_min->x, echelle), largeur),
                          std::min(en_pixels(d.taille_min->y, echelle), hauteur), GLFW_DONT_CARE, GLFW_DONT_CARE);
}

}  // namespace

Emplacement Noyau::emplacement_ajuste(const DescriptionFenetre& d) const {
  Emplacement e = emplacement_de(d, echelle);
  if (!d.moniteur && !d.recouvrement) ajuster_a_la_zone(e, d.decorations ? cadre_des_fenetres() : CadreEnPixels{});
  return e;
}

CadreEnPixels Noyau::cadre_des_fenetres() const {
  CadreEnPixels c;
  for (const auto& f : fenetres) {
    if (f->a_detruire || f->redirection || !f->montree) continue;
    int g = 0, h = 0, d = 0, b = 0;
    glfwGetWindowFrameSize(f->glfw, &g, &h, &d, &b);
    c = {std::max(c.gauche, g), std::max(c.haut, h), std::max(c.droite, d), std::max(c.bas, b)};
  }
  return c;
}

FenetreNative* Noyau::creer_fenetre(IdFenetre id, const DescriptionFenetre& d, std::string& erreur) {
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  // Nothing is drawn with depth or stencil: a screen-sized buffer of each would be memory for nothing.
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, d.redimensionnable ? GLFW_TRUE : GLFW_FALSE);
  bool redirection = d.moniteur.has_value() || d.recouvrement;
  glfwWindowHint(GLFW_DECORATED, (d.decorations && !redirection) ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_FLOATING, d.niveau == Niveau::ToujoursDevant ? GLFW_TRUE : GLFW_FALSE);
  const std::string& classe = d.id_application.empty() ? std::string("kestrani") : d.id_application;
  glfwWindowHintString(GLFW_X11_CLASS_NAME, classe.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, classe.c_str());

  const auto [x, y, largeur, hauteur, place] = emplacement_ajuste(d);
  GLFWwindow* racine = fenetres.empty() ? nullptr : fenetres.front()->glfw;
  GLFWwindow* w = glfwCreateWindow(largeur, hauteur, d.titre.c_str(), nullptr, racine);
  if (!w) {
    erreur = "the window cannot be created (" + g_derniere_erreur + ")";
    return nullptr;
  }
  auto f = std::make_unique<FenetreNative>();
  f->id = id;
  f->glfw = w;
  f->description = d;
  f->titre_declare = d.titre;
  f->redirection = redirection;
  glfwSetWindowUserPointer(w, f.get());
  x11_preparer(w, redirection, d.hors_barre_des_taches);
  if (depots) depots->accueillir(x11_handle(w));
  if (place) glfwSetWindowPos(w, x, y);
  limiter_la_taille(w, d, echelle, largeur, hauteur);
  if (d.icone && d.icone->largeur && d.icone->rvba.size() == std::size_t(d.icone->largeur) * d.icone->hauteur * 4) {
    GLFWimage image{static_cast<int>(d.icone->largeur), static_cast<int>(d.icone->hauteur),
                    const_cast<unsigned char*>(d.icone->rvba.data())};
    glfwSetWindowIcon(w, 1, &image);
  }
  glfwSetKeyCallback(w, cb_touche);
  glfwSetCharCallback(w, cb_caractere);
  glfwSetMouseButtonCallback(w, cb_bouton);
  glfwSetCursorPosCallback(w, cb_position);
  glfwSetCursorEnterCallback(w, cb_entree);
  glfwSetScrollCallback(w, cb_molette);
  glfwSetWindowFocusCallback(w, cb_focus);
  glfwSetWindowCloseCallback(w, cb_fermeture);
  glfwSetDropCallback(w, cb_depot);
  glfwSetWindowRefreshCallback(w, cb_rafraichir);
  glfwSetWindowSizeCallback(w, cb_taille);

  glfwMakeContextCurrent(w);
  glfwSwapInterval(0);
  if (!programme) {
    programme = creer_programme(erreur);
    if (!erreur.empty()) {
      glfwDestroyWindow(w);
      return nullptr;
    }
    loc_proj = glGetUniformLocation(programme, "ProjMtx");
    loc_tex = glGetUniformLocation(programme, "Texture");
    GLint t = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &t);
    if (t > 0) taille_max_texture = t;
    presentation_en_parties = x11_presentation_en_parties();
  }
  // Vertex arrays belong to one context: each window has its own.
  glGenVertexArrays(1, &f->vao);
  glGenBuffers(1, &f->vbo);
  glGenBuffers(1, &f->ebo);
  glBindVertexArray(f->vao);
  glBindBuffer(GL_ARRAY_BUFFER, f->vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, f->ebo);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);

  // One ImGui context per native window, all over the one shared font atlas.
  ImGuiContext* avant = ImGui::GetCurrentContext();
  f->imgui = ImGui::CreateContext(&atlas);
  ImGui::SetCurrentContext(f->imgui);
  regler_io(ImGui::GetIO());
  ImGui::SetCurrentContext(avant);

  if (auto it = commandes_en_attente.find(id); it != commandes_en_attente.end()) {
    f->commandes = std::move(it->second);
    commandes_en_attente.erase(it);
  }
  FenetreNative* brut = f.get();
  fenetres.push_back(std::move(f));
  demander(id, Horloge::now());
  return brut;
}

void Noyau::preparer_fenetres() {
  for (std::size_t i = 1; i < fenetres.size(); ++i) {
    FenetreNative& f = *fenetres[i];
    f.prete = pretes.count(f.id) != 0;
    if (!f.prete && f.en_reserve) f.a_detruire = true;
  }
  for (auto it = pretes.begin(); it != pretes.end();) {
    if (trouver(it->first)) {
      ++it;
      continue;
    }
    // Made small: its memory comes with its first showing, and stays for the next ones.
    DescriptionFenetre petite = it->second;
    petite.taille_interieure = Vec2{1, 1};
    petite.moniteur.reset();
    petite.fond.reset();
    std::string e;
    FenetreNative* f = creer_fenetre(it->first, petite, e);
    if (!f) {
      // Not tried again each frame: the window will be made when it is declared.
      it = pretes.erase(it);
      continue;
    }
    f->prete = true;
    f->en_reserve = true;
    f->visible_voulue = false;
    amorcer_le_rendu(*f);
    {
      std::lock_guard l(m_planif);
      demandes.erase(f->id);
    }
    ++it;
  }
}

void Noyau::mettre_en_reserve(FenetreNative& f) {
  if (f.montree) glfwHideWindow(f.glfw);
  x11_oter_fond(f.glfw, f.fond_pose);
  f.fond_pose = {};
  f.ecran = FenetreNative::Ecran::Inconnu;
  f.en_reserve = true;
  f.montree = false;
  f.visible_voulue = false;
  f.dessin = nullptr;
  // Its background's pixels are the last showing's image: the reserve keeps no reference to them.
  f.description.fond.reset();
  f.commandes.clear();
  // What the input of its last showing left behind.
  f.touches_recues.clear();
  f.caracteres.clear();
  std::fill(std::begin(f.bouton_presse), std::end(f.bouton_presse), false);
  std::fill(std::begin(f.bouton_relache), std::end(f.bouton_relache), false);
  std::fill(std::begin(f.bouton_bas), std::end(f.bouton_bas), false);
  std::fill(std::begin(f.relache_differe), std::end(f.relache_differe), false);
  std::fill(std::begin(f.relache_inventee), std::end(f.relache_inventee), false);
  for (auto& p : f.souris_a_la_pression) p.reset();
  f.souris.reset();
  f.molette = {};
  f.fermeture_recue = false;
  f.deposes.clear();
  f.focus = false;
  f.mods = {};
  std::fill(std::begin(f.touche_bas), std::end(f.touche_bas), false);
  std::fill(std::begin(f.touche_pressee_lot), std::end(f.touche_pressee_lot), false);
  f.touches_cachees.clear();
  f.touches_relache_inventee.clear();
  f.collage.reset();
  f.note_du_collage.reset();
  f.curseur_voulu.reset();
  // Shrunk to one pixel, its GL buffers follow and give their memory back, as does its background
  // texture: between captures the program holds nothing of a screen's size.
  glfwSetWindowSize(f.glfw, 1, 1);
  suivre_la_taille(f);
  f.texture_fond.reset();
  f.fond_charge.reset();
  lacher_les_textures(f);
  std::lock_guard l(m_planif);
  demandes.erase(f.id);
}

void Noyau::suivre_la_taille(FenetreNative& f) {
  GLFWwindow* avant = glfwGetCurrentContext();
  glfwMakeContextCurrent(f.glfw);
  glfwSwapBuffers(f.glfw);
  glfwMakeContextCurrent(avant);
  glfwGetWindowSize(f.glfw, &f.largeur_presentee, &f.hauteur_presentee);
}

void Noyau::lacher_les_textures(FenetreNative& f) {
  GLFWwindow* avant = glfwGetCurrentContext();
  glfwMakeContextCurrent(f.glfw);
  // A texture stays alive while a context has it bound, even once deleted: the textures its
  // drawing let go (the last showing's image, its background texture) are deleted here, in the
  // context that drew them.
  glBindTexture(GL_TEXTURE_2D, 0);
  charger_textures();
  // The renderer takes the window's new size at a drawing, and gives its old buffers back only then.
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(f.glfw, &fw, &fh);
  glViewport(0, 0, fw, fh);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  glfwMakeContextCurrent(avant);
}

namespace {

// The texture named `nom` (a new one when 0) bound and given that sampling, size and RGBA pixels
// (undefined when none are given); its name.
GLuint remplir_texture(GLuint nom, Filtrage filtrage, std::uint32_t largeur, std::uint32_t hauteur,
                       const void* pixels) {
  if (nom == 0) glGenTextures(1, &nom);
  glBindTexture(GL_TEXTURE_2D, nom);
  const GLint filtre = filtrage == Filtrage::Lineaire ? GL_LINEAR : GL_NEAREST;
  const GLint bord = filtrage == Filtrage::ProcheRepete ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filtre);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filtre);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, bord);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, bord);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(largeur), static_cast<GLsizei>(hauteur), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, pixels);
  return nom;
}

}  // namespace

void Noyau::amorcer_le_rendu(FenetreNative& f) {
  GLFWwindow* avant = glfwGetCurrentContext();
  glfwMakeContextCurrent(f.glfw);
  ImGuiContext* avant_imgui = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(f.imgui);
  // Three pixels a side: not a power of two, as a screen's sides are not.
  const std::uint8_t pixels[3 * 3 * 4] = {};
  const GLuint texture = remplir_texture(0, Filtrage::Proche, 3, 3, pixels);
  ImDrawList liste(ImGui::GetDrawListSharedData());
  liste._ResetForNewFrame();
  liste.PushClipRectFullScreen();
  liste.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture)), ImVec2(0, 0), ImVec2(1, 1));
  ImDrawList* listes[] = {&liste};
  ImDrawData donnees;
  donnees.Valid = true;
  donnees.CmdLists = listes;
  donnees.CmdListsCount = 1;
  donnees.DisplaySize = ImVec2(1, 1);
  donnees.FramebufferScale = ImVec2(1, 1);
  const std::vector<RectPixels> un_pixel{{0, 0, 1, 1}};
  rendre(f, &donnees, &un_pixel);
  glFinish();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &texture);
  ImGui::SetCurrentContext(avant_imgui);
  glfwMakeContextCurrent(avant);
}

void Noyau::preparer_texture_du_fond(FenetreNative& f, std::uint32_t largeur, std::uint32_t hauteur) {
  if (f.texture_fond && f.texture_fond->largeur == largeur && f.texture_fond->hauteur == hauteur) return;
  auto e = std::make_shared<EtatTexture>();
  e->largeur = largeur;
  e->hauteur = hauteur;
  e->nom = "fond";
  e->filtrage = Filtrage::Proche;
  e->file = textures;
  const GLuint nom = remplir_texture(0, e->filtrage, largeur, hauteur, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  e->gl.store(nom);
  // The texture it replaces is deleted once no drawing names it any more.
  f.texture_fond = std::move(e);
  f.fond_charge.reset();
}

std::optional<Texture> Noyau::texture_du_fond(FenetreNative& f) {
  const std::optional<FondDeFenetre>& fond = f.description.fond;
  if (!fond || !fond->rvba || fond->largeur == 0 || fond->hauteur == 0 ||
      fond->rvba->size() != std::size_t{fond->largeur} * fond->hauteur * 4 ||
      fond->largeur > static_cast<std::uint32_t>(taille_max_texture) ||
      fond->hauteur > static_cast<std::uint32_t>(taille_max_texture))
    return std::nullopt;
  preparer_texture_du_fond(f, fond->largeur, fond->hauteur);
  if (f.fond_charge.lock() != fond->rvba) {
    glBindTexture(GL_TEXTURE_2D, f.texture_fond->gl.load());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(fond->largeur), static_cast<GLsizei>(fond->hauteur),
                    GL_RGBA, GL_UNSIGNED_BYTE, fond->rvba->data());
    glBindTexture(GL_TEXTURE_2D, 0);
    f.fond_charge = fond->rvba;
  }
  return Texture(f.texture_fond);
}

void Noyau::sortir_de_reserve(FenetreNative& f, const DescriptionFenetre& d) {
  f.en_reserve = false;
  const Emplacement e = emplacement_ajuste(d);
  limiter_la_taille(f.glfw, d, echelle, e.largeur, e.hauteur);
  int lw = 0, lh = 0;
  glfwGetWindowSize(f.glfw, &lw, &lh);
  f.description = d;
  if (lw != e.largeur || lh != e.hauteur) {
    glfwSetWindowSize(f.glfw, e.largeur, e.hauteur);
    suivre_la_taille(f);
  }
  if (e.place) glfwSetWindowPos(f.glfw, e.x, e.y);
  if (d.titre != f.titre_declare) {
    glfwSetWindowTitle(f.glfw, d.titre.c_str());
    f.titre_declare = d.titre;
  }
  f.visible_voulue = true;
  // Made before the windows opened since, it lies beneath them: a window just made comes up on
  // top, and so must this one, from the moment it is mapped.
  x11_lever(f.glfw);
  montrer_sur_fond(f, d);
  demander(f.id, Horloge::now());
}

void Noyau::montrer_sur_fond(FenetreNative& f, const DescriptionFenetre& d) {
  if (!d.fond || f.montree || !f.visible_voulue) return;
  jalon("fond");
  f.fond_pose = x11_poser_fond(f.glfw, *d.fond);
  jalon("fond pose");
  if (!f.fond_pose.pixmap) return;
  glfwShowWindow(f.glfw);
  jalon("carte demandee");
  f.montree = true;
  f.ecran = FenetreNative::Ecran::Fond;
}

void Noyau::detruire_fenetre(FenetreNative& f) {
  if (depots) depots->oublier(x11_handle(f.glfw));
  x11_oter_fond(f.glfw, f.fond_pose);
  f.fond_pose = {};
  glfwMakeContextCurrent(f.glfw);
  glDeleteVertexArrays(1, &f.vao);
  glDeleteBuffers(1, &f.vbo);
  glDeleteBuffers(1, &f.ebo);
  if (ImGui::GetCurrentContext() == f.imgui) ImGui::SetCurrentContext(nullptr);
  ImGui::DestroyContext(f.imgui);
  f.imgui = nullptr;
  glfwMakeContextCurrent(nullptr);
  glfwDestroyWindow(f.glfw);
  f.glfw = nullptr;
  if (!fenetres.empty() && fenetres.front()->glfw) glfwMakeContextCurrent(fenetres.front()->glfw);
  // A window declared again under the same id keeps its requests.
  if (trouver(f.id)) return;
  std::lock_guard l(m_planif);
  demandes.erase(f.id);
}

// ---- One frame of one window ----

void Noyau::tour(FenetreNative& f, Contexte& ctx) {
  courante = &f;
  glfwMakeContextCurrent(f.glfw);
  ImGui::SetCurrentContext(f.imgui);
  ImGuiIO& io = ImGui::GetIO();

  charger_textures();
  if (atlas_a_refaire) {
    refaire_atlas();
    // Texts shown before may come out otherwise now.
    for (auto& autre : fenetres) autre->oublier_ses_tours();
  }
  io.Fonts->TexID = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture_police));
  const std::uint64_t generation = f.generation_style;
  const Mode mode_avant = f.mode_style;
  appliquer_style(f);
  // And so may everything in another style.
  if (f.generation_style != generation || f.mode_style != mode_avant) f.oublier_ses_tours();

  double t = maintenant();
  double ecart = f.debut_tour < 0 ? 1.0 / 60 : t - f.debut_tour;
  io.DeltaTime = static_cast<float>(std::max(ecart, 1e-4));
  f.dt = static_cast<float>(std::clamp(ecart, 0.0, 0.05));
  f.debut_tour = t;
  ++f.tours;

  int lw = 0, lh = 0, fw = 0, fh = 0;
  glfwGetWindowSize(f.glfw, &lw, &lh);
  glfwGetFramebufferSize(f.glfw, &fw, &fh);
  // ImGui works in points; the framebuffer has `echelle` pixels per point.
  io.DisplaySize = ImVec2(static_cast<float>(lw) / echelle, static_cast<float>(lh) / echelle);
  io.DisplayFramebufferScale = lw > 0 && lh > 0 ? ImVec2(echelle * float(fw) / lw, echelle * float(fh) / lh) : ImVec2(1, 1);

  // What comes from now on goes into the next frame.
  f.lot = {};

  // Pointer. A press and its release inside one wait show as held in this frame and
  // released in the next, so that no click is lost.
  bool encore = false;
  f.pointeur = {};
  f.pointeur.position = f.souris;
  io.MousePos = f.souris ? im(*f.souris) : ImVec2(-FLT_MAX, -FLT_MAX);
  for (int b = 0; b < 3; ++b) {
    bool bas = f.bouton_bas[b] || f.bouton_presse[b];
    io.MouseDown[b] = bas;
    f.pointeur.enfonce[b] = bas;
    f.pointeur.presse[b] = f.bouton_presse[b];
    f.pointeur.position_a_la_pression[b] = f.souris_a_la_pression[b];
    f.pointeur.relache[b] = f.relache_differe[b] || (f.bouton_relache[b] && !f.bouton_presse[b]);
    f.relache_differe[b] = false;
    if (f.bouton_presse[b] && !f.bouton_bas[b]) {
      f.relache_differe[b] = true;
      encore = true;
    }
    f.bouton_presse[b] = false;
    f.bouton_relache[b] = false;
  }
  io.MouseWheel = f.molette.y;
  io.MouseWheelH = f.molette.x;
  f.pointeur.defilement = f.molette;
  f.molette = {};

  // Keys: the same for quick presses; consumed keys stay hidden from widgets until released.
  io.KeyCtrl = f.mods.ctrl;
  io.KeyShift = f.mods.maj;
  io.KeyAlt = f.mods.alt;
  io.KeySuper = f.mods.super;
  for (int k = PLACE_DES_LETTRES; k < PLACE_DES_LETTRES + 26; ++k) io.KeysDown[k] = false;
  for (int k = 0; k < 512; ++k) {
    if (k == PLACE_DES_LETTRES) k += 26;
    bool bas = f.touche_bas[k] || f.touche_pressee_lot[k];
    if (f.touche_pressee_lot[k] && !f.touche_bas[k]) encore = true;
    f.touche_pressee_lot[k] = false;
    io.KeysDown[k] = bas && !f.touches_cachees.count(k);
    if (const int l = place_de_lettre(f.logique[k]); l >= 0 && io.KeysDown[k]) io.KeysDown[l] = true;
  }
  for (unsigned c : f.caracteres) io.AddInputCharacter(c);
  f.caracteres.clear();
  f.entree.evenements = std::move(f.touches_recues);
  f.touches_recues.clear();
  FenetreNative* pf = &f;
  f.entree.sur_consommation = [pf](int code) {
    if (code < 0 || code >= 512) return;
    if (pf->touche_bas[code]) pf->touches_cachees.insert(code);
    ImGuiIO& io2 = ImGui::GetIO();
    io2.KeysDown[code] = false;
    io2.KeysDownDuration[code] = -1.0f;
    if (const int l = place_de_lettre(pf->logique[code]); l >= 0) {
      io2.KeysDown[l] = false;
      io2.KeysDownDuration[l] = -1.0f;
    }
  };

  coller_au_debut_du_tour(f, ctx);
  focus_au_debut_du_tour(f);

  // What the window reports.
  f.infos = {};
  f.infos.fermeture_demandee = f.fermeture_recue;
  f.fermeture_recue = false;
  f.infos.focus = glfwGetWindowAttrib(f.glfw, GLFW_FOCUSED) != 0;
  f.infos.maximisee = glfwGetWindowAttrib(f.glfw, GLFW_MAXIMIZED) != 0;
  f.infos.visible = glfwGetWindowAttrib(f.glfw, GLFW_VISIBLE) != 0;
  f.infos.pixels_par_point = echelle;
  int px = 0, py = 0;
  glfwGetWindowPos(f.glfw, &px, &py);
  f.infos.rect_interieur = Rect::depuis_taille({float(px) / echelle, float(py) / echelle}, vec(io.DisplaySize));
  f.infos.fichiers_deposes = std::move(f.deposes);
  f.deposes.clear();
  if (depots) {
    const std::uint64_t natif = x11_handle(f.glfw);
    for (std::string& chemin : depots->prendre_deposes(natif)) f.infos.fichiers_deposes.push_back(std::move(chemin));
    f.infos.depot_en_survol = depots->survolee(natif);
  }

  f.widgets_en_cours.clear();
  f.curseur_voulu.reset();
  f.changements.reset();
  f.modales_du_tour_precedent = std::move(f.modales_du_tour);
  f.modales_du_tour.clear();

  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::Begin("##fenetre", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::PopStyleVar(3);
  {
    Ui ui(ctx, f.id, Rect({0, 0}, vec(io.DisplaySize)), Disposition::haut_bas(), ImGui::GetCurrentWindow());
    if (f.id == ID_RACINE) {
      if (application) {
        application->logique(ctx);
        application->dessiner(ui);
      }
    } else if (f.dessin) {
      f.dessin(ui);
    }
    noter_le_collage(f, ui);
  }
  ImGui::End();
  if (focus_a_la_fin_du_dessin(f, ctx)) encore = true;
  ImGui::Render();
  aligner_les_glyphes(ImGui::GetDrawData());

  // ImGui sizes new areas in a hidden first frame: give it the second one. An area sized by its
  // content takes the content's size only in the frame after: when the content grew or shrank,
  // that frame comes at once rather than at the next input (a dialog's buttons would stay cut).
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!w->Active) continue;
    if (w->HiddenFramesCannotSkipItems > 0 || w->HiddenFramesCanSkipItems > 0) encore = true;
    else if ((w->Flags & ImGuiWindowFlags_AlwaysAutoResize) && vec(ImGui::CalcWindowNextAutoFitSize(w)) != vec(w->Size))
      encore = true;
  }

  if (!f.montree || glfwGetWindowAttrib(f.glfw, GLFW_VISIBLE)) {
    ImDrawData* d = ImGui::GetDrawData();
    const std::optional<std::vector<RectPixels>> parties = parties_a_peindre(f, d, lw, lh);
    rendre(f, d, parties ? &*parties : nullptr);
    if (parties) x11_presenter_parties(f.glfw, *parties);
    else glfwSwapBuffers(f.glfw);
    // Unmapped, the window shows nothing of it.
    f.ecran = f.montree ? FenetreNative::Ecran::TourPrecedent : FenetreNative::Ecran::Inconnu;
    // The GL buffers may keep the window's old size until a swap: the first frame at a new size
    // can land in them, shifted and cut, and stay on screen while nothing else moves. Another
    // frame at the same size follows, drawn whole into buffers that took the new one.
    if (lw != f.largeur_presentee || lh != f.hauteur_presentee) {
      f.largeur_presentee = lw;
      f.hauteur_presentee = lh;
      f.ecran = FenetreNative::Ecran::Inconnu;
      encore = true;
    }
    if (f.id != ID_RACINE) jalon("image gl");
  } else {
    // Textures and fonts uploaded in this hidden window's context reach the other contexts
    // only once its commands are flushed (a swap does it for the shown ones).
    glFlush();
    if (f.ecran != FenetreNative::Ecran::Fond) f.ecran = FenetreNative::Ecran::Inconnu;
  }
  if (!f.montree) {
    f.montree = true;
    if (f.visible_voulue) {
      glfwShowWindow(f.glfw);
      encore = true;  // the first frame went to an unmapped window
    }
  }

  Curseur c = f.curseur_voulu.value_or(curseur_de_imgui(ImGui::GetMouseCursor()));
  if (c != f.curseur_applique) {
    int forme = curseur_glfw(c);
    GLFWcursor*& gc = curseurs[static_cast<int>(c)];
    if (!gc) gc = glfwCreateStandardCursor(forme);
    glfwSetCursor(f.glfw, gc);
    f.curseur_applique = c;
  }
  f.widgets = std::move(f.widgets_en_cours);
  f.widgets_en_cours.clear();
  if (application) application->fin_de_tour(ctx, f.id);

  // A close not cancelled in its frame happens now.
  if (f.infos.fermeture_demandee && !f.fermeture_annulee) {
    if (f.id == ID_RACINE) fin = true;
    else f.a_detruire = true;
  }
  f.fermeture_annulee = false;
  // The input that waited for this frame to pass goes into the next one, as far as its order allows.
  if (!f.differees.empty()) encore = true;
  while (!f.differees.empty() && !attend_le_tour_suivant(f.lot, f.differees.front())) {
    appliquer(&f, f.differees.front());
    f.differees.pop_front();
  }
  if (encore) demander(f.id, Horloge::now() + INTERVALLE_MIN);
  f.duree_tour = maintenant() - t;
  courante = nullptr;
}

namespace {

// Whether two parts are better painted and presented as the one rectangle around both: when
// that paints little more than they do (each part costs a trip to the window system).
bool a_reunir(const RectPixels& a, const RectPixels& b) {
  const long long x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const long long x1 = std::max(a.x + a.largeur, b.x + b.largeur), y1 = std::max(a.y + a.hauteur, b.y + b.hauteur);
  const long long aires = static_cast<long long>(a.largeur) * a.hauteur + static_cast<long long>(b.largeur) * b.hauteur;
  return (x1 - x0) * (y1 - y0) - aires <= std::max(16384LL, aires / 2);
}

void reunir(std::vector<RectPixels>& parties) {
  for (bool encore = true; encore;) {
    encore = false;
    for (std::size_t i = 0; i < parties.size() && !encore; ++i)
      for (std::size_t j = i + 1; j < parties.size() && !encore; ++j) {
        if (!a_reunir(parties[i], parties[j])) continue;
        const RectPixels& a = parties[i];
        const RectPixels& b = parties[j];
        const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        const int x1 = std::max(a.x + a.largeur, b.x + b.largeur), y1 = std::max(a.y + a.hauteur, b.y + b.hauteur);
        parties[i] = {x0, y0, x1 - x0, y1 - y0};
        parties.erase(parties.begin() + static_cast<std::ptrdiff_t>(j));
        encore = true;
      }
  }
}

}  // namespace

std::optional<std::vector<RectPixels>> Noyau::parties_a_peindre(const FenetreNative& f, ImDrawData* d, int lw, int lh) const {
  if (!presentation_en_parties || peindre_en_entier || !f.changements) return std::nullopt;
  // At a size the window had at no frame nor swap, its buffers may not have followed it yet.
  if (lw != f.largeur_presentee || lh != f.hauteur_presentee) return std::nullopt;
  const int fw = static_cast<int>(std::lround(d->DisplaySize.x * d->FramebufferScale.x));
  const int fh = static_cast<int>(std::lround(d->DisplaySize.y * d->FramebufferScale.y));
  if (fw <= 0 || fh <= 0) return std::nullopt;
  const ChangementsDuTour& c = *f.changements;
  std::vector<Rect> zones;
  switch (f.ecran) {
    case FenetreNative::Ecran::TourPrecedent:
      zones = c.depuis_le_tour_precedent;
      break;
    case FenetreNative::Ecran::TourPrecedentEtFond:
      if (!c.hors_du_fond) return std::nullopt;
      zones = c.depuis_le_tour_precedent;
      zones.insert(zones.end(), c.hors_du_fond->begin(), c.hors_du_fond->end());
      break;
    case FenetreNative::Ecran::Fond:
      if (!c.hors_du_fond) return std::nullopt;
      zones = *c.hors_du_fond;
      break;
    case FenetreNative::Ecran::Inconnu:
      return std::nullopt;
  }
  // In framebuffer pixels, rounded outwards and cut to the framebuffer, counted from its bottom.
  std::vector<RectPixels> parties;
  for (const Rect& z : zones) {
    const int x0 = std::max(0, static_cast<int>(std::floor((z.min.x - d->DisplayPos.x) * d->FramebufferScale.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor((z.min.y - d->DisplayPos.y) * d->FramebufferScale.y)));
    const int x1 = std::min(fw, static_cast<int>(std::ceil((z.max.x - d->DisplayPos.x) * d->FramebufferScale.x)));
    const int y1 = std::min(fh, static_cast<int>(std::ceil((z.max.y - d->DisplayPos.y) * d->FramebufferScale.y)));
    if (x1 > x0 && y1 > y0) parties.push_back({x0, fh - y1, x1 - x0, y1 - y0});
  }
  reunir(parties);
  return parties;
}

void Noyau::rendre(FenetreNative& f, ImDrawData* d, const std::vector<RectPixels>* parties) {
  int fw = static_cast<int>(std::lround(d->DisplaySize.x * d->FramebufferScale.x));
  int fh = static_cast<int>(std::lround(d->DisplaySize.y * d->FramebufferScale.y));
  glViewport(0, 0, fw, fh);
  Couleur fond = styles[static_cast<int>(mode())].apparence.fond_panneau;
  glClearColor(fond.r / 255.0f, fond.g / 255.0f, fond.b / 255.0f, 1.0f);
  if (!parties) glClear(GL_COLOR_BUFFER_BIT);
  if (fw <= 0 || fh <= 0) return;
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_SCISSOR_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  float l = d->DisplayPos.x, r = d->DisplayPos.x + d->DisplaySize.x;
  float t = d->DisplayPos.y, b = d->DisplayPos.y + d->DisplaySize.y;
  const float proj[4][4] = {
      {2.0f / (r - l), 0, 0, 0},
      {0, 2.0f / (t - b), 0, 0},
      {0, 0, -1, 0},
      {(r + l) / (l - r), (t + b) / (b - t), 0, 1},
  };
  glUseProgram(programme);
  glUniform1i(loc_tex, 0);
  glUniformMatrix4fv(loc_proj, 1, GL_FALSE, &proj[0][0]);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(f.vao);
  glBindBuffer(GL_ARRAY_BUFFER, f.vbo);

  // Every list's vertices and indices in one upload. A part draws again only the triangles that
  // reach it, their indices gathered after the lists' own.
  std::size_t sommets = 0, indices = 0;
  std::vector<std::pair<std::size_t, std::size_t>> debuts;  // of each list: first vertex, first index
  for (int n = 0; n < d->CmdListsCount; ++n) {
    debuts.emplace_back(sommets, indices);
    sommets += static_cast<std::size_t>(d->CmdLists[n]->VtxBuffer.Size);
    indices += static_cast<std::size_t>(d->CmdLists[n]->IdxBuffer.Size);
  }
  struct Trace {
    const ImDrawList* liste;
    const ImDrawCmd* cmd;
    int x0, y0, x1, y1;         // the scissor, from the bottom
    std::size_t premier = 0;    // in the index buffer
    std::size_t nombre = 0;
    GLint base = 0;
  };
  std::vector<ImDrawIdx> choisis;  // the triangles of the parts that do not draw a whole command
  const RectPixels tout{0, 0, fw, fh};
  const std::span<const RectPixels> zones = parties ? std::span<const RectPixels>(*parties) : std::span(&tout, 1);
  const ImVec2 origine = d->DisplayPos, echelle = d->FramebufferScale;
  std::vector<std::vector<Trace>> traces(zones.size());
  for (std::size_t k = 0; k < zones.size(); ++k) {
    const RectPixels& p = zones[k];
    // The part from the top, in the vertices' units, for the triangles' bounds.
    const float gauche = static_cast<float>(p.x) / echelle.x + origine.x;
    const float droite = static_cast<float>(p.x + p.largeur) / echelle.x + origine.x;
    const float haut = static_cast<float>(fh - p.y - p.hauteur) / echelle.y + origine.y;
    const float bas = static_cast<float>(fh - p.y) / echelle.y + origine.y;
    for (int n = 0; n < d->CmdListsCount; ++n) {
      const ImDrawList* liste = d->CmdLists[n];
      for (const ImDrawCmd& cmd : liste->CmdBuffer) {
        Trace t{liste, &cmd, 0, 0, 0, 0};
        if (cmd.UserCallback) {
          traces[k].push_back(t);
          continue;
        }
        ImVec2 a((cmd.ClipRect.x - origine.x) * echelle.x, (cmd.ClipRect.y - origine.y) * echelle.y);
        ImVec2 z((cmd.ClipRect.z - origine.x) * echelle.x, (cmd.ClipRect.w - origine.y) * echelle.y);
        if (z.x <= a.x || z.y <= a.y) continue;
        if (!cmd.GetTexID()) continue;  // still waiting for its upload
        const int sx = static_cast<int>(a.x), sy = static_cast<int>(fh - z.y);
        t.x0 = std::max(sx, p.x), t.y0 = std::max(sy, p.y);
        t.x1 = std::min(sx + static_cast<int>(z.x - a.x), p.x + p.largeur);
        t.y1 = std::min(sy + static_cast<int>(z.y - a.y), p.y + p.hauteur);
        if (t.x1 <= t.x0 || t.y1 <= t.y0) continue;
        t.base = static_cast<GLint>(debuts[static_cast<std::size_t>(n)].first + cmd.VtxOffset);
        t.premier = debuts[static_cast<std::size_t>(n)].second + cmd.IdxOffset;
        t.nombre = cmd.ElemCount;
        if (parties) {
          // A triangle whose bounds miss the part covers none of its pixels.
          const std::size_t avant = choisis.size();
          const ImDrawIdx* idx = liste->IdxBuffer.Data + cmd.IdxOffset;
          const ImDrawVert* sommet = liste->VtxBuffer.Data + cmd.VtxOffset;
          for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
            const ImVec2 &u = sommet[idx[i]].pos, &v = sommet[idx[i + 1]].pos, &w = sommet[idx[i + 2]].pos;
            if (std::max({u.x, v.x, w.x}) < gauche || std::min({u.x, v.x, w.x}) > droite ||
                std::max({u.y, v.y, w.y}) < haut || std::min({u.y, v.y, w.y}) > bas)
              continue;
            choisis.insert(choisis.end(), idx + i, idx + i + 3);
          }
          const std::size_t gardes = choisis.size() - avant;
          if (gardes == 0) continue;
          if (gardes < cmd.ElemCount) {
            t.premier = indices + avant;
            t.nombre = gardes;
          } else {
            choisis.resize(avant);
          }
        }
        traces[k].push_back(t);
      }
    }
  }
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sommets * sizeof(ImDrawVert)), nullptr, GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>((indices + choisis.size()) * sizeof(ImDrawIdx)), nullptr,
               GL_STREAM_DRAW);
  for (int n = 0; n < d->CmdListsCount; ++n) {
    const ImDrawList* liste = d->CmdLists[n];
    const auto [premier_sommet, premier_indice] = debuts[static_cast<std::size_t>(n)];
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(premier_sommet * sizeof(ImDrawVert)),
                    static_cast<GLsizeiptr>(liste->VtxBuffer.Size) * sizeof(ImDrawVert), liste->VtxBuffer.Data);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(premier_indice * sizeof(ImDrawIdx)),
                    static_cast<GLsizeiptr>(liste->IdxBuffer.Size) * sizeof(ImDrawIdx), liste->IdxBuffer.Data);
  }
  if (!choisis.empty())
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(indices * sizeof(ImDrawIdx)),
                    static_cast<GLsizeiptr>(choisis.size() * sizeof(ImDrawIdx)), choisis.data());

  for (std::size_t k = 0; k < zones.size(); ++k) {
    if (parties) {
      // The part is painted anew from the clear up, as the whole frame paints it.
      const RectPixels& p = zones[k];
      glScissor(p.x, p.y, p.largeur, p.hauteur);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    for (const Trace& t : traces[k]) {
      if (t.cmd->UserCallback) {
        if (t.cmd->UserCallback != ImDrawCallback_ResetRenderState) t.cmd->UserCallback(t.liste, t.cmd);
        continue;
      }
      glScissor(t.x0, t.y0, t.x1 - t.x0, t.y1 - t.y0);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(t.cmd->GetTexID())));
      glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(t.nombre),
                               sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(t.premier * sizeof(ImDrawIdx)), t.base);
    }
  }
  glBindVertexArray(0);
  glDisable(GL_SCISSOR_TEST);
}

// ---- Commands, applied after the frames ----

void Noyau::appliquer_commandes(FenetreNative& f) {
  auto liste = std::move(f.commandes);
  f.commandes.clear();
  for (auto& c : liste) {
    std::visit(
        [&](auto&& v) {
          using T = std::decay_t<decltype(v)>;
          GLFWwindow* w = f.glfw;
          if constexpr (std::is_same_v<T, commande::Fermer>) {
            f.fermeture_recue = true;
            demander(f.id, Horloge::now());
          } else if constexpr (std::is_same_v<T, commande::AnnulerFermeture>) {
            f.fermeture_annulee = true;
          } else if constexpr (std::is_same_v<T, commande::Visible>) {
            f.visible_voulue = v.visible;
            if (f.montree) {
              if (v.visible) glfwShowWindow(w);
              else glfwHideWindow(w);
            }
            demander(f.id, Horloge::now());
          } else if constexpr (std::is_same_v<T, commande::TailleInterieure>) {
            glfwSetWindowSize(w, std::max(1, en_pixels(v.taille.x, echelle)), std::max(1, en_pixels(v.taille.y, echelle)));
          } else if constexpr (std::is_same_v<T, commande::PositionExterieure>) {
            // The window manager's frame lies around the content, which GLFW places.
            int g = 0, h = 0, d = 0, b = 0;
            glfwGetWindowFrameSize(w, &g, &h, &d, &b);
            glfwSetWindowPos(w, en_pixels(v.position.x, echelle) + g, en_pixels(v.position.y, echelle) + h);
          } else if constexpr (std::is_same_v<T, commande::Decorations>) {
            if (!v.decorations && glfwGetWindowAttrib(w, GLFW_DECORATED)) f.marges_decorees = marges(f);
            glfwSetWindowAttrib(w, GLFW_DECORATED, v.decorations ? GLFW_TRUE : GLFW_FALSE);
          } else if constexpr (std::is_same_v<T, commande::NiveauFenetre>) {
            glfwSetWindowAttrib(w, GLFW_FLOATING, v.niveau == Niveau::ToujoursDevant ? GLFW_TRUE : GLFW_FALSE);
          } else if constexpr (std::is_same_v<T, commande::Focus>) {
            if (f.montree && glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
              if (f.redirection) x11_focus(w);
              else glfwFocusWindow(w);
            }
          } else if constexpr (std::is_same_v<T, commande::Titre>) {
            glfwSetWindowTitle(w, v.titre.c_str());
            f.description.titre = v.titre;
          } else if constexpr (std::is_same_v<T, commande::Maximiser>) {
            if (v.maximisee) glfwMaximizeWindow(w);
            else glfwRestoreWindow(w);
          } else if constexpr (std::is_same_v<T, commande::PeindreMasquee>) {
            demander(f.id, Horloge::now());
          } else if constexpr (std::is_same_v<T, commande::TitreSombre>) {
            x11_variante_de_titre(w, v.sombre);
          } else if constexpr (std::is_same_v<T, commande::CommencerDeplacement>) {
            if (x11_commencer_deplacement(w)) {
              // The window manager holds the pointer now: the button's release never comes here.
              for (int b = 0; b < 3; ++b) {
                if (!f.bouton_bas[b]) continue;
                f.bouton_bas[b] = false;
                f.bouton_relache[b] = true;
              }
              demander(f.id, Horloge::now());
            }
          }
        },
        c);
  }
}

void Noyau::suivre_l_echelle() {
  const float e = echelle_du_bureau.load();
  if (e == echelle) return;
  const float avant = std::exchange(echelle, e);
  for (auto& f : fenetres) {
    // A window over a monitor covers it whatever the scale.
    if (f->a_detruire || f->en_reserve || f->redirection) continue;
    int l = 0, h = 0, x = 0, y = 0;
    glfwGetWindowSize(f->glfw, &l, &h);
    glfwGetWindowPos(f->glfw, &x, &y);
    // Where it is, at its size in points, within its monitor's work area.
    int g = 0, haut = 0, d = 0, b = 0;
    glfwGetWindowFrameSize(f->glfw, &g, &haut, &d, &b);
    Emplacement nouvel{x - g, y - haut, std::max(1, en_pixels(static_cast<float>(l) / avant, e)),
                       std::max(1, en_pixels(static_cast<float>(h) / avant, e)), true};
    ajuster_a_la_zone(nouvel, {g, haut, d, b});
    limiter_la_taille(f->glfw, f->description, e, nouvel.largeur, nouvel.hauteur);
    glfwSetWindowSize(f->glfw, nouvel.largeur, nouvel.hauteur);
    if (nouvel.x != x - g || nouvel.y != y - haut) glfwSetWindowPos(f->glfw, nouvel.x + g, nouvel.y + haut);
  }
  if (!atlas.Locked) {
    atlas.Clear();
    cuites.clear();
  }
  atlas_a_refaire = true;
  ++generation_style;  // ImGui's curves follow the scale
  demander_tout(Horloge::now());
}

MargesDuCadre Noyau::marges(FenetreNative& f) const {
  int g = 0, h = 0, d = 0, b = 0;
  glfwGetWindowFrameSize(f.glfw, &g, &h, &d, &b);
  return {float(g) / echelle, float(h) / echelle, float(d) / echelle, float(b) / echelle};
}

void Noyau::charger_textures(bool liberer) {
  std::vector<std::weak_ptr<EtatTexture>> a_charger;
  std::vector<unsigned> a_liberer;
  {
    std::lock_guard l(textures->m);
    a_charger.swap(textures->a_charger);
    if (liberer) a_liberer.swap(textures->a_liberer);
  }
  if (!a_liberer.empty()) glDeleteTextures(static_cast<GLsizei>(a_liberer.size()), a_liberer.data());
  for (auto& faible : a_charger) {
    auto e = faible.lock();
    // Nothing waits (already uploaded), or new pixels for a texture that has its name.
    if (!e || e->pixels.empty()) continue;
    const GLuint avant = e->gl.load();
    const GLuint nom = remplir_texture(avant, e->filtrage, e->largeur, e->hauteur, e->pixels.data());
    e->pixels.clear();
    e->pixels.shrink_to_fit();
    if (avant == 0) e->gl.store(nom);
  }
}

// ---- The loop ----

tl::expected<void, std::string> boucler(Noyau& n, OptionsApplication& options, Createur& createur,
                                        std::shared_ptr<Noyau> partage) {
  std::string erreur;
  n.echelle_du_bureau = echelle_de_l_affichage();
  n.echelle = n.echelle_du_bureau;
  suivre_l_echelle_du_bureau(partage);
  FenetreNative* racine = n.creer_fenetre(ID_RACINE, options.racine, erreur);
  if (!racine) return tl::unexpected(erreur);
  Contexte ctx(partage);
  {
    std::lock_guard l(n.m_planif);
    n.en_boucle = true;
  }
  // The desktop's dark or light preference, read aside so that the window opens at once.
  std::thread([partage] {
    int v = lire_preference_du_bureau();
    partage->systeme_sombre = v;
    if (v == 1) partage->demander_tout(Horloge::now());
  }).detach();

  n.application = createur(ctx);
  if (n.atlas_a_refaire) {
    glfwMakeContextCurrent(racine->glfw);
    n.refaire_atlas();
  }

  while (!n.fin) {
    for (auto& f : n.fenetres) n.appliquer_commandes(*f);
    if (n.fin) break;
    n.suivre_l_echelle();

    std::optional<Instant> prochaine;
    {
      std::lock_guard l(n.m_planif);
      for (auto& [id, quand] : n.demandes) prochaine = prochaine ? std::min(*prochaine, quand) : quand;
      if (n.demande_tout) prochaine = prochaine ? std::min(*prochaine, *n.demande_tout) : *n.demande_tout;
    }
    Instant avant = Horloge::now();
    if (!prochaine) glfwWaitEvents();
    else if (*prochaine > avant) glfwWaitEventsTimeout(std::chrono::duration<double>(*prochaine - avant).count());
    else glfwPollEvents();

    Instant maintenant = Horloge::now();
    std::set<IdFenetre> dues;
    {
      std::lock_guard l(n.m_planif);
      if (n.demande_tout && *n.demande_tout <= maintenant) {
        for (auto& f : n.fenetres) dues.insert(f->id);
        n.demande_tout.reset();
      }
      for (auto it = n.demandes.begin(); it != n.demandes.end();) {
        bool connue = n.trouver(it->first) != nullptr;
        if (connue && it->second > maintenant) {
          ++it;
          continue;
        }
        if (connue) dues.insert(it->first);
        it = n.demandes.erase(it);
      }
    }
    if (dues.empty()) continue;

    FenetreNative& r = *n.fenetres.front();
    if (dues.count(ID_RACINE)) {
      for (auto& f : n.fenetres) f->declaree = false;
      n.tour(r, ctx);
      // Child windows no longer declared go; new ones are made and drawn in this round.
      for (std::size_t i = 1; i < n.fenetres.size(); ++i) {
        FenetreNative& f = *n.fenetres[i];
        if (f.declaree) continue;
        if (!f.prete) f.a_detruire = true;
        else if (!f.en_reserve) n.mettre_en_reserve(f);
      }
      auto nouvelles = std::move(n.a_creer);
      n.a_creer.clear();
      for (auto& [id, decl] : nouvelles) {
        std::string e;
        if (FenetreNative* f = n.creer_fenetre(id, decl.first, e)) {
          f->dessin = std::move(decl.second);
          f->declaree = true;
          n.montrer_sur_fond(*f, decl.first);
          dues.insert(id);
        }
      }
      n.preparer_fenetres();
    }
    for (std::size_t i = 1; i < n.fenetres.size(); ++i) {
      FenetreNative& f = *n.fenetres[i];
      if (!f.a_detruire && !f.en_reserve && dues.count(f.id)) n.tour(f, ctx);
    }
    for (auto& f : n.fenetres) n.appliquer_commandes(*f);
    for (std::size_t i = 1; i < n.fenetres.size();) {
      if (n.fenetres[i]->a_detruire) {
        n.detruire_fenetre(*n.fenetres[i]);
        n.fenetres.erase(n.fenetres.begin() + static_cast<std::ptrdiff_t>(i));
        // Another window asked for a repaint when this one closed; nothing else to do.
      } else {
        ++i;
      }
    }
  }
  return {};
}

}  // namespace boite::detail

namespace boite {

tl::expected<void, std::string> lancer(OptionsApplication options, Createur createur) {
  using namespace detail;
  if (g_noyau) return tl::unexpected(std::string("the toolkit already runs"));
  glfwSetErrorCallback(sur_erreur_glfw);
  if (!glfwInit()) return tl::unexpected("the window system cannot be opened (" + g_derniere_erreur + ")");
  auto n = std::make_shared<Noyau>();
  n->fil_ui = std::this_thread::get_id();
  g_noyau = n.get();
  auto resultat = boucler(*n, options, createur, n);

  {
    std::lock_guard l(n->m_planif);
    n->en_boucle = false;
  }
  // The application goes first: it may hold textures and windows' callbacks.
  if (!n->fenetres.empty()) glfwMakeContextCurrent(n->fenetres.front()->glfw);
  n->application.reset();
  n->a_creer.clear();
  n->ombres.clear();
  n->memoire.clear();
  for (std::size_t i = n->fenetres.size(); i-- > 1;) n->detruire_fenetre(*n->fenetres[i]);
  if (!n->fenetres.empty()) {
    FenetreNative& r = *n->fenetres.front();
    glfwMakeContextCurrent(r.glfw);
    n->charger_textures();
    if (n->texture_police) glDeleteTextures(1, &n->texture_police);
    if (n->programme) glDeleteProgram(n->programme);
    n->detruire_fenetre(r);
  }
  n->fenetres.clear();
  n->depots.reset();
  for (GLFWcursor* c : n->curseurs)
    if (c) glfwDestroyCursor(c);
  n->atlas.Clear();
  g_noyau = nullptr;
  glfwTerminate();
  return resultat;
}

}  // namespace boite
