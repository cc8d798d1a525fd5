// Dragging a file out on X11: an XDND source on a connection and a thread of its own for each
// drag. The button is already held in the toolkit's window, whose connection keeps the pointer, so
// the drag follows the pointer by asking the server where it is (every few milliseconds) instead
// of grabbing it; the toolkit's window still gets the release. The file is offered as
// "text/uri-list" from XdndSelection, and the preview rides beside the pointer in a small window.
#include "plateforme/glisser.hpp"

#include <cstdlib>
#include <cstring>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "image.hpp"
#include "plateforme/fils.hpp"
#include "plateforme/uri.hpp"
#include "plateforme/xdnd.hpp"

namespace kestrani::plateforme {

namespace {

using namespace std::chrono_literals;
constexpr auto PAS = 8ms;
// After the drop, how long the target has to take the file and say it is done.
constexpr auto ATTENTE_DE_LA_FIN = 10s;
// A position not yet answered when the button is released: how long its answer may take.
constexpr auto ATTENTE_DU_STATUT = 1s;
// The preview's corner, away from the pointer so that it never hides the window under it.
constexpr int DECALAGE = 14;

struct Cible {
  Window fenetre = None;
  Window destinataire = None;  // its proxy, when it names one
  long version = 0;
};

class Glisseur {
 public:
  Glisseur(Display* d, std::string uri, std::vector<std::uint8_t> apercu_png, std::function<void(FinDuGlisser)> fin)
      : d_(d), a_(d), racine_(DefaultRootWindow(d)), uri_(std::move(uri)), png_(std::move(apercu_png)), fin_(std::move(fin)) {}

  void glisser() {
    w_ = x11::fenetre_cachee(d_);
    depuis_ = x11::horodatage(d_, w_);
    XSetSelectionOwner(d_, a_.selection, w_, depuis_);
    montrer_l_apercu();
    FinDuGlisser fin = suivre();
    if (apercu_) XDestroyWindow(d_, apercu_);
    XDestroyWindow(d_, w_);
    XFlush(d_);
    if (fin_) fin_(fin);
  }

 private:
  FinDuGlisser suivre() {
    FinDuGlisser fin;
    bool position_a_envoyer = false, attente_statut = false;
    int dx = -1, dy = -1;
    for (;;) {
      traiter_les_evenements(attente_statut);
      Window r = None, enfant = None;
      int x = 0, y = 0, wx = 0, wy = 0;
      unsigned masque = 0;
      if (!XQueryPointer(d_, racine_, &r, &enfant, &x, &y, &wx, &wy, &masque)) return fin;
      fin.x = x, fin.y = y;
      // Escape, or the program's end, cancels it.
      if (echap() || arret_demande()) {
        quitter_la_cible();
        return fin;
      }
      if (!(masque & Button1Mask)) {
        // Released: a position still unanswered gets a moment to be answered.
        const auto limite = x11::Horloge::now() + ATTENTE_DU_STATUT;
        while (attente_statut && x11::Horloge::now() < limite) {
          std::this_thread::sleep_for(PAS);
          traiter_les_evenements(attente_statut);
        }
        if (cible_.fenetre == None || !acceptee_) {
          quitter_la_cible();
          return fin;
        }
        xdnd::envoyer(d_, cible_.destinataire, cible_.fenetre, a_.drop, static_cast<long>(w_), 0, static_cast<long>(depuis_));
        fin.issue = attendre_la_fin() ? IssueDuGlisser::Depose : IssueDuGlisser::Annule;
        return fin;
      }
      if (x != dx || y != dy) {
        dx = x, dy = y;
        if (apercu_) XMoveWindow(d_, apercu_, x + DECALAGE, y + DECALAGE);
        const Cible nouvelle = cible_sous(x, y);
        if (nouvelle.fenetre != cible_.fenetre) {
          quitter_la_cible();
          cible_ = nouvelle;
          attente_statut = false;
          if (cible_.fenetre != None)
            xdnd::envoyer(d_, cible_.destinataire, cible_.fenetre, a_.enter, static_cast<long>(w_), cible_.version << 24,
                          static_cast<long>(a_.uri));
        }
        position_a_envoyer = cible_.fenetre != None;
      }
      // One position at a time: the next waits for the answer to the last.
      if (position_a_envoyer && !attente_statut) {
        xdnd::envoyer(d_, cible_.destinataire, cible_.fenetre, a_.position, static_cast<long>(w_), 0,
                      (static_cast<long>(x) << 16) | (y & 0xffff), static_cast<long>(depuis_), static_cast<long>(a_.copie));
        position_a_envoyer = false;
        attente_statut = true;
      }
      XFlush(d_);
      std::this_thread::sleep_for(PAS);
    }
  }

  void quitter_la_cible() {
    if (cible_.fenetre != None) xdnd::envoyer(d_, cible_.destinataire, cible_.fenetre, a_.leave, static_cast<long>(w_));
    cible_ = {};
    acceptee_ = false;
  }

  // After the drop: the target fetches the file, then says it is done (or the time runs out).
  bool attendre_la_fin() {
    const auto limite = x11::Horloge::now() + ATTENTE_DE_LA_FIN;
    bool attente_statut = false;
    while (!fini_ && x11::Horloge::now() < limite && !arret_demande()) {
      traiter_les_evenements(attente_statut);
      if (!fini_) std::this_thread::sleep_for(PAS);
    }
    // Before version 5 the target does not say whether it took the file: a drop it accepted counts.
    return fini_ ? (cible_.version < 5 || prise_) : false;
  }

  void traiter_les_evenements(bool& attente_statut) {
    while (XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type == ClientMessage && e.xclient.message_type == a_.status) {
        if (static_cast<Window>(e.xclient.data.l[0]) != cible_.fenetre) continue;
        acceptee_ = (e.xclient.data.l[1] & 1) != 0;
        attente_statut = false;
      } else if (e.type == ClientMessage && e.xclient.message_type == a_.finished) {
        fini_ = true;
        prise_ = cible_.version < 5 || (e.xclient.data.l[1] & 1) != 0;
      } else if (e.type == SelectionRequest) {
        repondre(e.xselectionrequest);
      }
    }
  }

  void repondre(const XSelectionRequestEvent& r) {
    const Atom prop = x11::propriete_de_reponse(r);
    Atom rendue = None;
    if (r.selection == a_.selection && r.target == a_.uri) {
      const std::string liste = uri_ + "\r\n";
      XChangeProperty(d_, r.requestor, prop, a_.uri, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(liste.data()),
                      static_cast<int>(liste.size()));
      rendue = prop;
    } else if (r.selection == a_.selection && r.target == a_.targets) {
      const long cibles[2] = {static_cast<long>(a_.targets), static_cast<long>(a_.uri)};
      XChangeProperty(d_, r.requestor, prop, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(cibles), 2);
      rendue = prop;
    }
    x11::annoncer_reponse(d_, r, rendue);
  }

  // The first window under the point, going down from the top-level ones, that speaks XDND.
  Cible cible_sous(int x, int y) {
    Window w = racine_;
    for (int profondeur = 0; profondeur < 32; ++profondeur) {
      int cx = 0, cy = 0;
      Window enfant = None;
      if (!XTranslateCoordinates(d_, racine_, w, x, y, &cx, &cy, &enfant) || enfant == None) return {};
      w = enfant;
      if (w == apercu_) return {};
      auto aware = x11::lire_propriete(d_, w, a_.aware, false);
      if (!aware || aware->format != 32 || aware->octets.size() < 4) continue;
      Cible c{w, w, std::min<long>(xdnd::VERSION, static_cast<long>(aware->valeurs()[0]))};
      if (c.version < 3) return {};
      // A proxy counts only when it names itself.
      if (auto p = x11::lire_propriete(d_, w, a_.proxy, false); p && p->format == 32 && !p->octets.empty()) {
        const Window proxy = static_cast<Window>(p->valeurs()[0]);
        auto soi = x11::lire_propriete(d_, proxy, a_.proxy, false);
        if (soi && soi->format == 32 && !soi->octets.empty() && static_cast<Window>(soi->valeurs()[0]) == proxy)
          c.destinataire = proxy;
      }
      return c;
    }
    return {};
  }

  bool echap() {
    char touches[32];
    XQueryKeymap(d_, touches);
    const KeyCode code = XKeysymToKeycode(d_, XK_Escape);
    return code && ((touches[code / 8] >> (code % 8)) & 1);
  }

  // The preview over white, in a borderless window that the window manager leaves alone.
  void montrer_l_apercu() {
    if (png_.empty()) return;
    auto decodee = coeur::decoder_png(png_);
    Visual* v = DefaultVisual(d_, DefaultScreen(d_));
    if (!decodee || DefaultDepth(d_, DefaultScreen(d_)) != 24 || v->red_mask != 0xff0000 || v->green_mask != 0xff00 ||
        v->blue_mask != 0xff)
      return;
    const coeur::ImageRvba& im = decodee->image;
    auto* donnees = static_cast<char*>(std::malloc(static_cast<std::size_t>(im.largeur) * im.hauteur * 4));
    if (!donnees) return;
    for (std::size_t i = 0; i < static_cast<std::size_t>(im.largeur) * im.hauteur; ++i) {
      const std::uint8_t* p = &im.pixels[i * 4];
      const unsigned a = p[3];
      auto sur_blanc = [a](unsigned c) { return static_cast<char>((c * a + 255 * (255 - a) + 127) / 255); };
      donnees[i * 4 + 0] = sur_blanc(p[2]);
      donnees[i * 4 + 1] = sur_blanc(p[1]);
      donnees[i * 4 + 2] = sur_blanc(p[0]);
      donnees[i * 4 + 3] = 0;
    }
    XImage* image = XCreateImage(d_, v, 24, ZPixmap, 0, donnees, im.largeur, im.hauteur, 32, 0);
    if (!image) {
      std::free(donnees);
      return;
    }
    Pixmap fond = XCreatePixmap(d_, racine_, im.largeur, im.hauteur, 24);
    GC gc = XCreateGC(d_, fond, 0, nullptr);
    XPutImage(d_, fond, gc, image, 0, 0, 0, 0, im.largeur, im.hauteur);
    XFreeGC(d_, gc);
    XDestroyImage(image);
    XSetWindowAttributes attr{};
    attr.override_redirect = True;
    attr.background_pixmap = fond;
    Window r = None, enfant = None;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned masque = 0;
    XQueryPointer(d_, racine_, &r, &enfant, &x, &y, &wx, &wy, &masque);
    apercu_ = XCreateWindow(d_, racine_, x + DECALAGE, y + DECALAGE, im.largeur, im.hauteur, 0, 24, InputOutput, v,
                            CWOverrideRedirect | CWBackPixmap, &attr);
    XFreePixmap(d_, fond);
    const Atom type = x11::atome(d_, "_NET_WM_WINDOW_TYPE");
    const long dnd = static_cast<long>(x11::atome(d_, "_NET_WM_WINDOW_TYPE_DND"));
    XChangeProperty(d_, apercu_, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dnd), 1);
    XMapRaised(d_, apercu_);
    XFlush(d_);
  }

  Display* d_;
  xdnd::Atomes a_;
  Window racine_;
  std::string uri_;
  std::vector<std::uint8_t> png_;
  std::function<void(FinDuGlisser)> fin_;
  Window w_ = None;
  Window apercu_ = None;
  Time depuis_ = CurrentTime;
  Cible cible_;
  bool acceptee_ = false;
  bool fini_ = false;
  bool prise_ = false;
};

}  // namespace

tl::expected<void, EchecDuGlisser> demarrer_glisser(std::uint64_t fenetre, const std::filesystem::path& fichier,
                                                    std::vector<std::uint8_t> apercu_png,
                                                    std::function<void(FinDuGlisser)> fin) {
  Display* d = x11::ouvrir();
  if (!d) return tl::unexpected(EchecDuGlisser{EchecDuGlisser::Genre::PasDAffichage, {}});
  XWindowAttributes attributs{};
  if (!fenetre || !XGetWindowAttributes(d, static_cast<Window>(fenetre), &attributs)) {
    x11::fermer(d);
    return tl::unexpected(EchecDuGlisser{EchecDuGlisser::Genre::FenetreDisparue, {}});
  }
  std::error_code e;
  std::filesystem::path absolu = std::filesystem::absolute(fichier, e);
  std::string uri = uri_de_fichier(e ? fichier : absolu);
  auto lance = detacher_fil([d, uri = std::move(uri), png = std::move(apercu_png), fin = std::move(fin)]() mutable {
    Glisseur(d, std::move(uri), std::move(png), std::move(fin)).glisser();
    x11::fermer(d);
  }, FinDuFil::Abandonnee);
  if (!lance) {
    x11::fermer(d);
    return tl::unexpected(EchecDuGlisser{EchecDuGlisser::Genre::PasDeFil, lance.error().message()});
  }
  return {};
}

}  // namespace kestrani::plateforme
