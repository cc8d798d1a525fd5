// What GLFW does not do on X11: override-redirect overlays, the taskbar hint, focus of
// overlays and the keyboard held for them, a window's background kept by the server, frames
// presented in parts, a window shown on the desktop the user is on without a wait that may never
// end, a window withdrawn whatever the window manager did with it and known unmanaged until it is
// mapped again, its level and decorations where a window manager reads them as it maps it, the
// window manager's frame read without waiting on it, moving a window with the pointer, a
// window mapped again kept at its place, monitors in the desktop's order with their work areas,
// the title bar's dark or light variant, the desktop portal's colour scheme, the pointer's moves
// to a window's first pixel, the windows another client destroyed or unmapped, and the
// connection outliving the display's loss.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>  // XESetWireToEvent; its min and max macros are not wanted here
#undef min
#undef max
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>

#include "boite/gl.hpp"
#include "boite/jalons.hpp"
#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3native.h>

#include "boite/noyau.hpp"
#include "plateforme/erreurs_x11.hpp"

extern char** environ;

namespace boite::detail {

std::vector<RectBureau> moniteurs_x11() {
  std::vector<RectBureau> r;
  Display* d = glfwGetX11Display();
  if (!d) return r;
  int n = 0;
  if (XRRMonitorInfo* m = XRRGetMonitors(d, DefaultRootWindow(d), True, &n)) {
    for (int i = 0; i < n; ++i) r.push_back({m[i].x, m[i].y, m[i].width, m[i].height});
    XRRFreeMonitors(m);
  }
  if (r.empty()) {
    Screen* s = DefaultScreenOfDisplay(d);
    r.push_back({0, 0, WidthOfScreen(s), HeightOfScreen(s)});
  }
  return r;
}

namespace {

// At most n of a window's 32-bit values under that property, cardinals unless another type is
// named: none when it has none (or the window is gone).
std::vector<long> lire_cardinaux(Display* d, Window w, const char* nom, long n, Atom voulu = XA_CARDINAL) {
  std::vector<long> valeurs;
  Atom type = 0;
  int format = 0;
  unsigned long lus = 0, reste = 0;
  unsigned char* donnees = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, nom, False), 0, n, False, voulu, &type, &format, &lus, &reste,
                         &donnees) == Success && donnees) {
    if (type == voulu && format == 32) {
      const long* v = reinterpret_cast<const long*>(donnees);
      valeurs.assign(v, v + lus);
    }
    XFree(donnees);
  }
  return valeurs;
}

// The source a client names in its requests to the window manager: an application, not a pager.
constexpr long PAR_UNE_APPLICATION = 1;

// Asks the window manager for `message` about window `x`, as EWMH has a client ask: sent to the
// root window, with its 32-bit data.
void demander_au_gestionnaire(Display* d, Window x, const char* message, std::initializer_list<long> donnees) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = x;
  e.xclient.message_type = XInternAtom(d, message, False);
  e.xclient.format = 32;
  std::copy(donnees.begin(), donnees.end(), e.xclient.data.l);
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

}  // namespace

std::vector<MoniteurX11> moniteurs_et_zones_x11() {
  std::vector<MoniteurX11> liste;
  for (const RectBureau& r : moniteurs_x11()) liste.push_back({r, r});
  Display* d = glfwGetX11Display();
  if (!d) return liste;
  Window racine = DefaultRootWindow(d);
  std::vector<long> bureau = lire_cardinaux(d, racine, "_NET_CURRENT_DESKTOP", 1);
  long courant = bureau.empty() ? 0 : bureau[0];
  std::vector<long> zones = lire_cardinaux(d, racine, "_NET_WORKAREA", 4 * (courant + 1));
  if (zones.size() < static_cast<std::size_t>(4 * (courant + 1))) return liste;
  const long* z = zones.data() + 4 * courant;
  for (MoniteurX11& m : liste) {
    long x0 = std::max<long>(m.rect.x, z[0]), y0 = std::max<long>(m.rect.y, z[1]);
    long x1 = std::min<long>(m.rect.x + m.rect.largeur, z[0] + z[2]);
    long y1 = std::min<long>(m.rect.y + m.rect.hauteur, z[1] + z[3]);
    // A work area that misses the monitor says nothing about it.
    if (x1 > x0 && y1 > y0)
      m.zone_de_travail = {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
  }
  return liste;
}

namespace {

// Xlib's conversion of a pointer move from the wire, which ours goes through first.
Bool (*g_conversion_des_deplacements)(Display*, XEvent*, xEvent*) = nullptr;

// A move to the window's first pixel comes out as an entry at that pixel (x11_suivre_le_premier_pixel).
Bool convertir_un_deplacement(Display* d, XEvent* e, xEvent* brut) {
  const Bool garde = g_conversion_des_deplacements(d, e, brut);
  if (!garde || e->type != MotionNotify || e->xmotion.x != 0 || e->xmotion.y != 0) return garde;
  const XMotionEvent m = e->xmotion;
  e->xcrossing = XCrossingEvent{.type = EnterNotify, .serial = m.serial, .send_event = m.send_event, .display = m.display,
                                .window = m.window, .root = m.root, .subwindow = m.subwindow, .time = m.time, .x = 0,
                                .y = 0, .x_root = m.x_root, .y_root = m.y_root, .mode = NotifyNormal,
                                .detail = NotifyNonlinear, .same_screen = m.same_screen, .focus = False, .state = m.state};
  return garde;
}

}  // namespace

void x11_suivre_le_premier_pixel() {
  Display* d = glfwGetX11Display();
  if (!d) return;
  // Xlib's own conversion is the same for every connection; a connection that has ours keeps it.
  const auto avant = XESetWireToEvent(d, MotionNotify, convertir_un_deplacement);
  if (avant != convertir_un_deplacement) g_conversion_des_deplacements = avant;
}

namespace {

// The windows an event names as Xlib converts it from the wire (a window's destruction, its
// unmapping): Xlib's own conversion of that event, which ours goes through first, and the windows
// it came for since they were last asked for. The thread that reads the connection's events is
// the UI thread, unless another one writing to it reads them to make room.
std::mutex g_m_fenetres_notees;

template <int Genre>
struct FenetresNotees {
  static inline Bool (*conversion)(Display*, XEvent*, xEvent*) = nullptr;
  static inline std::vector<std::uint64_t> fenetres;

  static Bool noter(Display* d, XEvent* e, xEvent* brut) {
    const Bool garde = conversion(d, e, brut);
    if (garde && e->type == Genre) {
      std::lock_guard l(g_m_fenetres_notees);
      fenetres.push_back(Genre == DestroyNotify ? e->xdestroywindow.window : e->xunmap.window);
    }
    return garde;
  }
  static void suivre(Display* d) {
    // Xlib's own conversion is the same for every connection; a connection that has ours keeps it.
    const auto avant = XESetWireToEvent(d, Genre, noter);
    if (avant != noter) conversion = avant;
  }
  static std::vector<std::uint64_t> prendre() {
    std::lock_guard l(g_m_fenetres_notees);
    return std::exchange(fenetres, {});
  }
};

using Destructions = FenetresNotees<DestroyNotify>;
using Retraits = FenetresNotees<UnmapNotify>;

}  // namespace

void x11_suivre_les_destructions_et_les_retraits() {
  Display* d = glfwGetX11Display();
  if (!d) return;
  Destructions::suivre(d);
  Retraits::suivre(d);
}

std::vector<std::uint64_t> x11_fenetres_detruites() { return Destructions::prendre(); }

std::vector<std::uint64_t> x11_fenetres_retirees() { return Retraits::prendre(); }

void x11_survivre_a_la_perte() {
  // GLFW's wait for events goes on as long as the connection, read again, says there is none, and
  // its socket, closed, says there is some: only an empty event ends it.
  if (Display* d = glfwGetX11Display()) kestrani::plateforme::survivre_a_la_perte(d, [] { glfwPostEmptyEvent(); });
}

void x11_variante_de_titre(GLFWwindow* w, bool sombre) {
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  if (!d || !x) return;
  const char* variante = sombre ? "dark" : "light";
  XChangeProperty(d, x, XInternAtom(d, "_GTK_THEME_VARIANT", False), XInternAtom(d, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(variante),
                  static_cast<int>(std::strlen(variante)));
  XFlush(d);
}

void x11_preparer(GLFWwindow* w, bool redirection, bool hors_barre) {
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  if (!d || !x) return;
  if (redirection) {
    // Set before the window is first mapped: no window manager frames or moves it.
    XSetWindowAttributes attr{};
    attr.override_redirect = True;
    XChangeWindowAttributes(d, x, CWOverrideRedirect, &attr);
  }
  if (hors_barre) {
    Atom etat = XInternAtom(d, "_NET_WM_STATE", False);
    Atom atomes[2] = {XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False), XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False)};
    XChangeProperty(d, x, etat, XA_ATOM, 32, PropModeAppend, reinterpret_cast<unsigned char*>(atomes), 2);
  }
  XFlush(d);
}

namespace {

// The held picture dimmed where it lies, to be the background itself: black at alpha voile over
// it, each channel times 255 − voile rounded to the nearest as the blend of a frame rounds it.
// Nothing is allocated nor copied, so the first capture of a run costs the server no more than
// the next ones. False when the window's depth or format is not the picture's.
bool voiler_sur_place(Display* d, const XWindowAttributes& a, const ImageDuServeur& image, std::uint8_t voile) {
  XRenderPictFormat* format_fenetre = XRenderFindVisualFormat(d, a.visual);
  XRenderPictFormat* format_image = XRenderFindVisualFormat(d, DefaultVisual(d, DefaultScreen(d)));
  if (!format_fenetre || !format_image || format_fenetre->id != format_image->id ||
      a.depth != DefaultDepth(d, DefaultScreen(d)))
    return false;
  const Picture image_voilee = XRenderCreatePicture(d, static_cast<Pixmap>(image.pixmap), format_image, 0, nullptr);
  const auto alpha = static_cast<unsigned short>(voile * 257u);
  const XRenderColor noir{0, 0, 0, alpha};
  XRenderFillRectangle(d, PictOpOver, image_voilee, &noir, 0, 0, image.largeur, image.hauteur);
  XRenderFreePicture(d, image_voilee);
  return true;
}

// The background made by the server from the picture it already holds, in a pixmap of the
// window's depth: the picture in, a per-channel mask (component alpha) of 255 − voile on the
// colours and 255 on the alpha; the server rounds each product to the nearest, as the blend of a
// frame does. None when the display lacks a format.
Pixmap fond_par_le_serveur(Display* d, Window x, const XWindowAttributes& a, const ImageDuServeur& image,
                           std::uint8_t voile) {
  XRenderPictFormat* format_fenetre = XRenderFindVisualFormat(d, a.visual);
  XRenderPictFormat* format_image = XRenderFindVisualFormat(d, DefaultVisual(d, DefaultScreen(d)));
  XRenderPictFormat* format_masque = XRenderFindStandardFormat(d, PictStandardARGB32);
  if (!format_fenetre || !format_image || !format_masque) return None;
  const Pixmap fond = XCreatePixmap(d, x, image.largeur, image.hauteur, static_cast<unsigned>(a.depth));
  const Pixmap un_pixel = XCreatePixmap(d, x, 1, 1, 32);
  XRenderPictureAttributes repete{};
  repete.repeat = RepeatNormal;
  repete.component_alpha = True;
  const Picture masque = XRenderCreatePicture(d, un_pixel, format_masque, CPRepeat | CPComponentAlpha, &repete);
  const auto garde = static_cast<unsigned short>((255u - voile) * 257u);
  const XRenderColor facteurs{garde, garde, garde, 0xffff};
  XRenderFillRectangle(d, PictOpSrc, masque, &facteurs, 0, 0, 1, 1);
  const Picture source = XRenderCreatePicture(d, static_cast<Pixmap>(image.pixmap), format_image, 0, nullptr);
  const Picture cible = XRenderCreatePicture(d, fond, format_fenetre, 0, nullptr);
  XRenderComposite(d, PictOpSrc, source, masque, cible, 0, 0, 0, 0, 0, 0, image.largeur, image.hauteur);
  XRenderFreePicture(d, cible);
  XRenderFreePicture(d, source);
  XRenderFreePicture(d, masque);
  XFreePixmap(d, un_pixel);
  return fond;
}

// The background made here: the pixels dimmed, converted to the window's visual and sent.
Pixmap fond_envoye(Display* d, Window x, const XWindowAttributes& a, const FondDeFenetre& fond) {
  const std::size_t n = std::size_t{fond.largeur} * fond.hauteur;
  if (!fond.rvba || fond.rvba->size() != n * 4) return None;
  // Each channel under the veil, rounded as the GPU's blending rounds it.
  std::uint32_t table[3][256];
  for (int c = 0; c < 256; ++c) {
    const std::uint32_t voilee = (static_cast<std::uint32_t>(c) * (255u - fond.voile) + 127u) / 255u;
    table[0][c] = voilee << 16;
    table[1][c] = voilee << 8;
    table[2][c] = voilee;
  }
  // Mapped apart from the heap, so that the whole screen's worth goes back to the system at once.
  void* zone = mmap(nullptr, n * 4, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (zone == MAP_FAILED) return None;
  auto* pixels = static_cast<std::uint32_t*>(zone);
  const std::uint8_t* source = fond.rvba->data();
  auto convertir = [&](std::size_t debut, std::size_t fin) {
    for (std::size_t i = debut; i < fin; ++i) {
      const std::uint8_t* p = source + i * 4;
      pixels[i] = 0xff000000u | table[0][p[0]] | table[1][p[1]] | table[2][p[2]];
    }
  };
  // A whole screen is millions of pixels: spread over the cores, rows kept whole. The rows of the
  // threads that cannot start are converted here.
  const unsigned parts = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::jthread> fils;
  fils.reserve(parts);
  const std::size_t lignes = fond.hauteur, pas = (lignes + parts - 1) / parts;
  std::size_t l = pas;
  try {
    for (; l < lignes; l += pas) {
      const std::size_t debut = l * fond.largeur, fin = std::min(l + pas, lignes) * fond.largeur;
      fils.push_back(lancer_un_fil([&convertir, debut, fin] { convertir(debut, fin); }));
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  convertir(0, std::min(pas, lignes) * fond.largeur);
  if (l < lignes) convertir(l * fond.largeur, lignes * fond.largeur);
  fils.clear();  // joined
  jalon("fond converti");

  XImage* image = XCreateImage(d, a.visual, static_cast<unsigned>(a.depth), ZPixmap, 0, reinterpret_cast<char*>(pixels),
                               fond.largeur, fond.hauteur, 32, static_cast<int>(fond.largeur * 4));
  if (!image) {
    munmap(zone, n * 4);
    return None;
  }
  // The words are in this machine's order; Xlib swaps them for a server of the other order.
  const std::uint16_t un = 1;
  image->byte_order = *reinterpret_cast<const std::uint8_t*>(&un) ? LSBFirst : MSBFirst;
  const Pixmap pixmap = XCreatePixmap(d, x, fond.largeur, fond.hauteur, static_cast<unsigned>(a.depth));
  GC gc = XCreateGC(d, pixmap, 0, nullptr);
  XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, fond.largeur, fond.hauteur);
  XFreeGC(d, gc);
  image->data = nullptr;
  XDestroyImage(image);
  munmap(zone, n * 4);
  return pixmap;
}

}  // namespace

FondPose x11_poser_fond(GLFWwindow* w, const FondDeFenetre& fond) {
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  if (!d || !x || fond.largeur == 0 || fond.hauteur == 0) return {};
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, x, &a) || a.width != static_cast<int>(fond.largeur) ||
      a.height != static_cast<int>(fond.hauteur))
    return {};
  // The usual 24- or 32-bit true colour, 8 bits a channel in 32-bit pixels; others keep no background.
  const auto ordinaire = [](const Visual* v) {
    return v && v->red_mask == 0xff0000 && v->green_mask == 0xff00 && v->blue_mask == 0xff;
  };
  if (!ordinaire(a.visual) || (a.depth != 24 && a.depth != 32)) return {};
  FondPose pose;
  int evenements = 0, erreurs = 0;
  if (fond.serveur && fond.serveur->largeur == fond.largeur && fond.serveur->hauteur == fond.hauteur &&
      ordinaire(DefaultVisual(d, DefaultScreen(d))) && XRenderQueryExtension(d, &evenements, &erreurs)) {
    if (voiler_sur_place(d, a, *fond.serveur, fond.voile)) pose = {static_cast<Pixmap>(fond.serveur->pixmap), false};
    else pose = {fond_par_le_serveur(d, x, a, *fond.serveur, fond.voile), true};
  }
  if (!pose.pixmap) pose = {fond_envoye(d, x, a, fond), true};
  if (!pose.pixmap) return {};
  XSetWindowBackgroundPixmap(d, x, pose.pixmap);
  XFlush(d);
  return pose;
}

void x11_oter_fond(GLFWwindow* w, const FondPose& fond) {
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  if (!d || !fond.pixmap) return;
  if (x) XSetWindowBackgroundPixmap(d, x, None);
  if (fond.a_liberer) XFreePixmap(d, fond.pixmap);
  // The picture it was made from may be let go and its memory reused once this returns.
  XSync(d, False);
}

bool x11_presentation_en_parties() {
  // Asked with a context current, as GLFW asks it.
  return glfwExtensionSupported("GLX_MESA_copy_sub_buffer") == GLFW_TRUE;
}

void x11_presenter_parties(GLFWwindow* w, std::span<const RectPixels> parties) {
  // Asked each time: a pointer kept from an earlier connection to the display may name nothing now.
  using Copie = void (*)(Display*, GLXDrawable, int, int, int, int);
  const auto copier = reinterpret_cast<Copie>(glfwGetProcAddress("glXCopySubBufferMESA"));
  Display* d = glfwGetX11Display();
  const GLXWindow x = glfwGetGLXWindow(w);
  if (!copier || !d || !x) return;
  // Each copy also flushes the context's drawing into the back buffer first.
  for (const RectPixels& r : parties) copier(d, x, r.x, r.y, r.largeur, r.hauteur);
}

namespace {

// The windows the program withdrew (x11_cacher) and has not mapped since (x11_montrer): no window
// manager manages them, whatever their WM_STATE still says (fluxbox stops managing a window it
// had minimized once it is withdrawn, and leaves its WM_STATE Iconic). The UI thread's alone.
std::vector<Window> g_retirees;

// Whether a window manager manages the window: the program has not withdrawn it, nor has the
// manager, as its WM_STATE says. What a managed window's state becomes is the manager's to change,
// at the client's request; a withdrawn one's is read from its properties when it is next mapped.
bool geree(Display* d, Window x) {
  if (std::ranges::find(g_retirees, x) != g_retirees.end()) return false;
  const std::vector<long> etat = lire_cardinaux(d, x, "WM_STATE", 1, XInternAtom(d, "WM_STATE", False));
  return !etat.empty() && etat[0] != WithdrawnState;
}

// The window put on the desktop the user is on, when the window manager has desktops: one it
// manages is moved there by the manager, as it asks; on one it does not manage yet, the desktop it
// is to open on is set before it is mapped. A window on every desktop stays so.
void mettre_sur_le_bureau_courant(Display* d, Window x) {
  const Window racine = DefaultRootWindow(d);
  const std::vector<long> courant = lire_cardinaux(d, racine, "_NET_CURRENT_DESKTOP", 1);
  if (courant.empty()) return;
  const std::vector<long> bureau = lire_cardinaux(d, x, "_NET_WM_DESKTOP", 1);
  constexpr long PARTOUT = 0xFFFFFFFF;
  if (!bureau.empty() && ((bureau[0] & PARTOUT) == PARTOUT || bureau[0] == courant[0])) return;
  if (geree(d, x)) {
    demander_au_gestionnaire(d, x, "_NET_WM_DESKTOP", {courant[0], PAR_UNE_APPLICATION});
  } else {
    long valeur = courant[0];
    XChangeProperty(d, x, XInternAtom(d, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&valeur), 1);
  }
}

}  // namespace

void x11_montrer(GLFWwindow* w) {
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  if (!d || !x) return;
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, x, &a) && a.map_state == IsViewable) return;
  // No window manager places an override-redirect window: it shows over whatever desktop shows.
  if (!a.override_redirect) mettre_sur_le_bureau_courant(d, x);
  XMapWindow(d, x);
  std::erase(g_retirees, x);
  // As GLFW does, a moment for the window to show, so that what follows finds it on screen (and
  // placed by a window manager). GLFW waits as long as any other event is queued, for ever when
  // the window was destroyed meanwhile: here the moment ends.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  XEvent e;
  while (!XCheckTypedWindowEvent(d, x, VisibilityNotify, &e)) {
    const auto reste =
        std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now()).count();
    if (reste <= 0) return;
    // What had come is queued by now: the wait is for what comes next.
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(reste));
  }
}

void x11_cacher(GLFWwindow* w) {
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  if (!d || !x) return;
  // Unmapped, and the window manager told so: one that had unmapped the window itself (minimized
  // it, or shows another desktop) sees no unmapping of ours, and would keep managing it as it was.
  XWithdrawWindow(d, x, DefaultScreen(d));
  if (std::ranges::find(g_retirees, x) == g_retirees.end()) g_retirees.push_back(x);
  XFlush(d);
}

bool x11_geree(GLFWwindow* w) {
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  return d && x && geree(d, x);
}

void x11_niveau(GLFWwindow* w, bool devant) {
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  if (!d || !x) return;
  const Atom dessus = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
  // EWMH names a dozen states: a window never has more than that.
  constexpr long ETATS_MAX = 64;
  std::vector<long> atomes = lire_cardinaux(d, x, "_NET_WM_STATE", ETATS_MAX, XA_ATOM);
  std::erase(atomes, static_cast<long>(dessus));
  if (devant) atomes.push_back(static_cast<long>(dessus));
  XChangeProperty(d, x, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(atomes.data()), static_cast<int>(atomes.size()));
  XFlush(d);
}

void x11_decorations(GLFWwindow* w, bool decorations) {
  glfwSetWindowAttrib(w, GLFW_DECORATED, decorations ? GLFW_TRUE : GLFW_FALSE);
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  if (!decorations || !d || !x) return;
  XDeleteProperty(d, x, XInternAtom(d, "_MOTIF_WM_HINTS", False));
  XFlush(d);
}

std::optional<CadreEnPixels> x11_cadre(GLFWwindow* w) {
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  if (!d || !x) return std::nullopt;
  // Left, right, top, bottom.
  const std::vector<long> v = lire_cardinaux(d, x, "_NET_FRAME_EXTENTS", 4);
  if (v.size() != 4) return std::nullopt;
  return CadreEnPixels{int(v[0]), int(v[2]), int(v[1]), int(v[3])};
}

void x11_lever(GLFWwindow* w) {
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  if (!d || !x) return;
  XRaiseWindow(d, x);
  XFlush(d);
}

void x11_garder_la_position(GLFWwindow* w, int x, int y) {
  Display* d = glfwGetX11Display();
  Window fenetre = glfwGetX11Window(w);
  if (!d || !fenetre) return;
  XSizeHints* indices = XAllocSizeHints();
  if (!indices) return;
  long fournis = 0;
  if (!XGetWMNormalHints(d, fenetre, indices, &fournis)) indices->flags = 0;
  indices->flags |= USPosition | PPosition;
  indices->x = x;
  indices->y = y;
  XSetWMNormalHints(d, fenetre, indices);
  XFree(indices);
  XFlush(d);
}

void x11_focus(GLFWwindow* w) {
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  if (!d || !x) return;
  XRaiseWindow(d, x);
  XSetInputFocus(d, x, RevertToParent, CurrentTime);
  XFlush(d);
}

bool x11_saisir_clavier(GLFWwindow* w) {
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  if (!d || !x) return false;
  // Keys meant for another window of ours (another overlay given the focus) still go to it.
  return XGrabKeyboard(d, x, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
}

void x11_lacher_clavier() {
  Display* d = glfwGetX11Display();
  if (!d) return;
  XUngrabKeyboard(d, CurrentTime);
  XFlush(d);
}

namespace {
// Whether the window manager says it moves windows for their clients.
bool deplacement_pris_en_charge(Display* d) {
  Atom supportes = XInternAtom(d, "_NET_SUPPORTED", False);
  Atom deplacer = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, reste = 0;
  unsigned char* donnees = nullptr;
  bool oui = false;
  if (XGetWindowProperty(d, DefaultRootWindow(d), supportes, 0, 4096, False, XA_ATOM, &type, &format, &n, &reste,
                         &donnees) == Success && donnees) {
    if (type == XA_ATOM && format == 32) {
      const Atom* atomes = reinterpret_cast<const Atom*>(donnees);
      for (unsigned long i = 0; i < n && !oui; ++i) oui = atomes[i] == deplacer;
    }
    XFree(donnees);
  }
  return oui;
}
}  // namespace

bool x11_commencer_deplacement(GLFWwindow* w) {
  Display* d = glfwGetX11Display();
  Window x = glfwGetX11Window(w);
  if (!d || !x) return false;
  // Without a window manager that moves windows, the press goes on as it is.
  if (!deplacement_pris_en_charge(d)) return false;
  Window racine = 0, enfant = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned masque = 0;
  if (!XQueryPointer(d, x, &racine, &enfant, &rx, &ry, &wx, &wy, &masque)) return false;
  XUngrabPointer(d, CurrentTime);
  constexpr long DEPLACEMENT = 8;
  demander_au_gestionnaire(d, x, "_NET_WM_MOVERESIZE", {rx, ry, DEPLACEMENT, Button1, PAR_UNE_APPLICATION});
  XFlush(d);
  return true;
}

std::uint64_t x11_handle(GLFWwindow* w) { return w ? static_cast<std::uint64_t>(glfwGetX11Window(w)) : 0; }

int lire_preference_du_bureau() {
  // No session bus, no portal: nothing to ask.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) return -1;
  const char* gdbus = "/usr/bin/gdbus";
  if (access(gdbus, X_OK) != 0) return -1;
  int tube[2];
  if (pipe2(tube, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, tube[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const char* argv[] = {gdbus, "call", "--session", "--timeout", "1",
                        "--dest", "org.freedesktop.portal.Desktop",
                        "--object-path", "/org/freedesktop/portal/desktop",
                        "--method", "org.freedesktop.portal.Settings.Read",
                        "org.freedesktop.appearance", "color-scheme", nullptr};
  // The end signals our threads block are not the child's.
  posix_spawnattr_t attributs;
  posix_spawnattr_init(&attributs);
  sigset_t aucun;
  sigemptyset(&aucun);
  posix_spawnattr_setsigmask(&attributs, &aucun);
  posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int r = posix_spawn(&pid, gdbus, &actions, &attributs, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attributs);
  posix_spawn_file_actions_destroy(&actions);
  close(tube[1]);
  if (r != 0) {
    close(tube[0]);
    return -1;
  }
  std::string sortie;
  auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (;;) {
    auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now()).count();
    if (reste <= 0) break;
    pollfd p{tube[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(reste)) <= 0) break;
    char tampon[256];
    ssize_t n = read(tube[0], tampon, sizeof tampon);
    if (n <= 0) break;
    sortie.append(tampon, static_cast<std::size_t>(n));
  }
  close(tube[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  // "(<<uint32 1>>,)": 1 prefers dark, 2 prefers light, 0 has no preference.
  auto pos = sortie.find("uint32 ");
  if (pos == std::string::npos) return -1;
  int v = std::atoi(sortie.c_str() + pos + 7);
  return v == 1 ? 1 : 0;
}

}  // namespace boite::detail
