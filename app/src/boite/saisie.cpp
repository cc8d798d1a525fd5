// Input from the window system: GLFW's callbacks (keys, characters, buttons, the pointer, the
// wheel, the focus, a close, dropped files, exposure and size) turned into the input of the window's
// next frame, in an order a frame can take; the window's moves on screen; the keys ImGui is given
// and its clipboard hooks.
#include <algorithm>

#include "boite/gl.hpp"
#include "boite/noyau.hpp"

namespace boite::detail {

namespace {

FenetreNative* fenetre_de(GLFWwindow* w) { return static_cast<FenetreNative*>(glfwGetWindowUserPointer(w)); }

void reveiller(FenetreNative* f) {
  if (f && g_noyau) g_noyau->reveiller(f->id);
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
// Alt or Super held: text fields take them apart from the characters of the same frame, and one at
// a time (a text edit takes one of them a frame, in an order of its own, not the order typed). No
// key follows one in its frame: what the edit does with it may end the edit (Enter takes the text,
// Escape drops it), and the keys after it are then the window's, which keeps its commands away
// from a frame's keys while an edit holds the keyboard.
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
      return l.touche_d_edition || (l.caractere && touche_d_edition(e.code, e.mods));
    case EntreeBrute::Genre::Caractere:
      return l.bouton || l.touche_d_edition;
  }
  return false;
}

// A key the last frame showed held, gone up since and pressed again: seen in the next frame, it
// would only look still held to widgets that act on a key going down (Backspace or an arrow typed
// twice quickly would act once). The press waits for a frame that shows the key up.
bool pressee_a_nouveau(const FenetreNative& f, const EntreeBrute& e) {
  if (e.genre != EntreeBrute::Genre::Touche || e.action != GLFW_PRESS) return false;
  if (e.code < 0 || e.code >= static_cast<int>(f.lot.montrees_enfoncees.size())) return false;
  return f.lot.montrees_enfoncees.test(static_cast<std::size_t>(e.code)) && !f.touche_bas[e.code];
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
  f->lot.quelconque = true;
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

// Escape, which gives up a paste that waits (collage.cpp).
bool echap_du_collage(const EntreeBrute& e) {
  return e.genre == EntreeBrute::Genre::Touche && e.code == GLFW_KEY_ESCAPE && e.action == GLFW_PRESS &&
         !(e.mods & GLFW_MOD_CONTROL);
}

// While a paste into an edit waits for the clipboard (FenetreNative::collage), what the edit would
// take after it waits until the paste has landed or been given up: keys, characters, and the
// buttons, so that Enter, Tab or a click typed after the paste act after it. A key's release does
// not wait (it acts on nothing, and the paste lands only in a frame with no key down), nor does
// Escape, which gives the paste up.
bool retenue_par_le_collage(const FenetreNative& f, const EntreeBrute& e) {
  if (!f.collage) return false;
  switch (e.genre) {
    case EntreeBrute::Genre::Caractere:
    case EntreeBrute::Genre::Bouton:
      return true;
    case EntreeBrute::Genre::Touche:
      return e.action != GLFW_RELEASE && !echap_du_collage(e);
    default:
      return false;
  }
}

// Whether the event goes ahead of the waiting ones before it (from the first up to `fin`) while a
// paste holds them: none of those is one it follows. A key's release and Escape follow that key's
// own events; the pointer's moves and the wheel follow the buttons.
bool devance_le_collage(const FenetreNative& f, const EntreeBrute& e, std::deque<EntreeBrute>::const_iterator fin) {
  if (!f.collage || retenue_par_le_collage(f, e)) return false;
  const bool touche = e.genre == EntreeBrute::Genre::Touche;
  return std::none_of(f.differees.cbegin(), fin, [&](const EntreeBrute& avant) {
    return touche ? avant.genre == EntreeBrute::Genre::Touche && avant.code == e.code
                  : avant.genre == EntreeBrute::Genre::Bouton;
  });
}

// Whether the event waits for a later frame: for what the next frame holds already, or, a key or a
// character, for the edit on its way to the keyboard (FenetreNative::clavier_en_route), or for a
// paste.
bool attend(const FenetreNative& f, const EntreeBrute& e) {
  const bool clavier = e.genre == EntreeBrute::Genre::Touche || e.genre == EntreeBrute::Genre::Caractere;
  return (clavier && f.clavier_en_route) || retenue_par_le_collage(f, e) || attend_le_tour_suivant(f.lot, e) ||
         pressee_a_nouveau(f, e);
}

// An event goes into the next frame, or waits behind those already waiting.
void recevoir(FenetreNative* f, const EntreeBrute& e) {
  const bool devant = f->differees.empty() || devance_le_collage(*f, e, f->differees.cend());
  if (devant && !attend(*f, e)) appliquer(f, e);
  else f->differees.push_back(e);
  reveiller(f);
}

// Each callback makes sure the input lands in the window it happened in.
void cb_touche(GLFWwindow* w, int key, int scancode, int action, int mods) {
  FenetreNative* f = fenetre_de(w);
  if (!f) return;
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
    // The focus has just come to this very window, taken while it lay with the desktop's root:
    // the server first withdraws the keyboard the pointer lent the window, and GLFW follows that
    // loss with a release of every key and button it thinks held. A button's is made up: what
    // GLFW still holds down had its real release queued after this loss, if it came at all (the
    // implicit grab brings it here), so it keeps its state until then, even when the server tells
    // it is up by now. GLFW's own state says what it will release: a press may still wait for its
    // frame here. A key's is the one release that key will have: GLFW drops the real one of a key
    // it released itself.
    for (int b = 0; b < 3; ++b) f->relache_inventee[b] = glfwGetMouseButton(w, b) == GLFW_PRESS;
    return;
  }
  // The made-up releases come right after the loss above: none is left by now.
  std::fill(std::begin(f->relache_inventee), std::end(f->relache_inventee), false);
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
// Resized, by the program or from outside: made again, it takes that size.
void cb_taille(GLFWwindow* w, int largeur, int hauteur) {
  FenetreNative* f = fenetre_de(w);
  if (f) {
    f->oublier_ses_tours();
    f->taille_interieure = std::array{largeur, hauteur};
  }
  reveiller(f);
}
// Moved while the program shows it, whoever moved it (the user through the window manager, another
// program): it goes back there when it is shown again or made again. Hidden, a window moves as a
// window manager lets it go, or carries out late a move asked before: its place to come is the one
// the program knows. The window is not asked whether it shows: another client may have destroyed
// it since it moved.
void cb_place(GLFWwindow* w, int x, int y) {
  FenetreNative* f = fenetre_de(w);
  if (f && f->montree && f->visible_voulue) f->coin_interieur = std::array{x, y};
}

// The edits' clipboard is ours (collage.cpp): the window system's read would hold the UI thread
// until the program holding the clipboard answers, if ever.
const char* lire_presse_papiers(void*) { return g_noyau ? g_noyau->texte_a_coller() : ""; }
void ecrire_presse_papiers(void*, const char* texte) {
  if (g_noyau) g_noyau->copier_d_une_edition(texte);
}

}  // namespace

void brancher_les_entrees(GLFWwindow* w) {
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
  glfwSetWindowPosCallback(w, cb_place);
}

bool reprendre_les_differees(FenetreNative& f) {
  bool tour_voulu = false;
  for (auto e = f.differees.begin(); e != f.differees.end();) {
    const bool devant = e == f.differees.begin() || devance_le_collage(f, *e, e);
    if (devant && !attend(f, *e)) {
      appliquer(&f, *e);
      e = f.differees.erase(e);
      tour_voulu = true;
      continue;
    }
    // What waits for a paste waits for the frame its end brings (the clipboard's answer, Escape).
    if (devant && !retenue_par_le_collage(f, *e)) tour_voulu = true;
    if (!f.collage) break;
    ++e;
  }
  return tour_voulu;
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

}  // namespace boite::detail
