// Files dropped on our windows, on X11. Each window taken in gets an XdndProxy property naming a
// hidden window of this connection, so drag sources talk to our thread instead of the window
// system's own handling (which reports drops but not hovers). The thread answers the source,
// knows which of our windows files hover, fetches the "text/uri-list" on a drop and keeps the
// paths for the window's next frame.
#include "plateforme/depot.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include <X11/Xatom.h>

#include "plateforme/fils.hpp"
#include "plateforme/uri.hpp"
#include "plateforme/xdnd.hpp"

namespace kestrani::plateforme {

namespace {
using namespace std::chrono_literals;
// A source that does not hand the files over in this time is told the drop failed.
constexpr auto ATTENTE_DES_FICHIERS = 5s;
}  // namespace

struct CibleDeDepot::Interne {
  Display* d = nullptr;
  xdnd::Atomes a;
  Window proxy = None;
  int efd = -1;
  std::function<void(std::uint64_t)> reveil;
  std::thread fil;
  std::atomic<bool> arret{false};

  // Shared with the UI thread.
  mutable std::mutex m;
  std::set<Window> fenetres;
  std::map<Window, std::vector<std::string>> deposes;
  Window survolee = None;

  // The drag in progress (thread only).
  Window source = None;
  Window cible = None;
  bool uri_offerte = false;
  bool en_attente_des_fichiers = false;
  x11::Horloge::time_point limite_des_fichiers;

  Interne(Display* dd, std::function<void(std::uint64_t)> r) : d(dd), a(dd), reveil(std::move(r)) {}

  ~Interne() {
    if (fil.joinable()) {
      arret = true;
      const std::uint64_t un = 1;
      (void)!write(efd, &un, sizeof un);
      fil.join();
    }
    if (efd >= 0) close(efd);
    x11::fermer(d);
  }

  void servir() {
    while (!arret) {
      pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {efd, POLLIN, 0}};
      poll(p, 2, en_attente_des_fichiers ? 200 : -1);
      if (p[1].revents & POLLIN) {
        std::uint64_t n;
        (void)!read(efd, &n, sizeof n);
      }
      while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == ClientMessage) message(e.xclient);
        else if (e.type == SelectionNotify && e.xselection.requestor == proxy) fichiers_recus(e.xselection);
      }
      if (en_attente_des_fichiers && x11::Horloge::now() > limite_des_fichiers) terminer(false);
    }
  }

  bool est_a_nous(Window w) const {
    std::lock_guard l(m);
    return fenetres.count(w) > 0;
  }

  // Which of our windows lies under the desktop point, for sources that name the proxy itself.
  Window fenetre_sous(int x, int y) const {
    std::set<Window> copie;
    {
      std::lock_guard l(m);
      copie = fenetres;
    }
    for (Window w : copie) {
      int fx = 0, fy = 0;
      Window enfant = None, racine = None;
      int gx = 0, gy = 0;
      unsigned l = 0, h = 0, bord = 0, profondeur = 0;
      if (!XTranslateCoordinates(d, DefaultRootWindow(d), w, x, y, &fx, &fy, &enfant)) continue;
      if (!XGetGeometry(d, w, &racine, &gx, &gy, &l, &h, &bord, &profondeur)) continue;
      if (fx >= 0 && fy >= 0 && fx < static_cast<int>(l) && fy < static_cast<int>(h)) return w;
    }
    return None;
  }

  void survoler(Window w) {
    Window avant;
    {
      std::lock_guard l(m);
      avant = survolee;
      survolee = w;
    }
    if (avant == w) return;
    if (avant != None) reveil(avant);
    if (w != None) reveil(w);
  }

  void message(const XClientMessageEvent& c) {
    if (c.message_type == a.enter) {
      source = static_cast<Window>(c.data.l[0]);
      cible = None;
      en_attente_des_fichiers = false;
      uri_offerte = false;
      if (c.data.l[1] & 1) {
        // More than three types: the list is on the source window.
        if (auto p = x11::lire_propriete(d, source, a.liste_de_types, false); p && p->format == 32)
          for (unsigned long t : p->valeurs()) uri_offerte |= t == a.uri;
      } else {
        for (int i = 2; i <= 4; ++i) uri_offerte |= static_cast<Atom>(c.data.l[i]) == a.uri;
      }
    } else if (c.message_type == a.position) {
      if (static_cast<Window>(c.data.l[0]) != source || en_attente_des_fichiers) return;
      const int x = static_cast<int>((c.data.l[2] >> 16) & 0xffff), y = static_cast<int>(c.data.l[2] & 0xffff);
      cible = est_a_nous(c.window) ? c.window : fenetre_sous(x, y);
      const bool accepte = uri_offerte && cible != None;
      // Bit 1: send every position, even inside the (empty) rectangle.
      xdnd::envoyer(d, source, source, a.status, static_cast<long>(cible != None ? cible : proxy), (accepte ? 1 : 0) | 2, 0,
                    0, accepte ? static_cast<long>(a.copie) : 0);
      survoler(accepte ? cible : None);
    } else if (c.message_type == a.leave) {
      if (static_cast<Window>(c.data.l[0]) != source) return;
      source = cible = None;
      survoler(None);
    } else if (c.message_type == a.drop) {
      if (static_cast<Window>(c.data.l[0]) != source) return;
      if (!uri_offerte || cible == None) {
        terminer(false);
        return;
      }
      XDeleteProperty(d, proxy, a.propriete);
      XConvertSelection(d, a.selection, a.uri, a.propriete, proxy, static_cast<Time>(c.data.l[2]));
      XFlush(d);
      en_attente_des_fichiers = true;
      limite_des_fichiers = x11::Horloge::now() + ATTENTE_DES_FICHIERS;
    }
  }

  void fichiers_recus(const XSelectionEvent& s) {
    if (!en_attente_des_fichiers || s.target != a.uri) return;
    std::vector<std::string> chemins;
    if (s.property != None)
      if (auto p = x11::lire_propriete(d, proxy, a.propriete, true); p && p->format == 8)
        chemins = chemins_de_liste_uri(std::string(p->octets.begin(), p->octets.end()));
    if (!chemins.empty()) {
      std::lock_guard l(m);
      auto& liste = deposes[cible];
      liste.insert(liste.end(), chemins.begin(), chemins.end());
    }
    terminer(!chemins.empty());
  }

  // Ends the drag on our side: the source learns whether we took the files.
  void terminer(bool pris) {
    const Window w = cible;
    if (source != None)
      xdnd::envoyer(d, source, source, a.finished, static_cast<long>(w != None ? w : proxy), pris ? 1 : 0,
                    pris ? static_cast<long>(a.copie) : 0);
    source = cible = None;
    en_attente_des_fichiers = false;
    survoler(None);
    if (pris && w != None) reveil(w);
  }
};

tl::expected<std::shared_ptr<CibleDeDepot>, std::string> CibleDeDepot::ouvrir(std::function<void(std::uint64_t)> reveil) {
  Display* d = x11::ouvrir();
  if (!d) return tl::unexpected(std::string("no X display"));
  auto i = std::make_unique<Interne>(d, std::move(reveil));
  i->efd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (i->efd < 0) return tl::unexpected(std::string("no event descriptor"));
  i->proxy = x11::fenetre_cachee(d);
  // The proxy names itself, as the protocol asks, and speaks our version.
  const long version = xdnd::VERSION;
  const long soi = static_cast<long>(i->proxy);
  XChangeProperty(d, i->proxy, i->a.aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
  XChangeProperty(d, i->proxy, i->a.proxy, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&soi), 1);
  XFlush(d);
  Interne* brut = i.get();
  auto fil = demarrer_fil([brut] { brut->servir(); });
  if (!fil) return tl::unexpected("the drop listener cannot start (" + fil.error().message() + ")");
  i->fil = std::move(*fil);
  return std::make_shared<CibleDeDepot>(std::move(i));
}

CibleDeDepot::CibleDeDepot(std::unique_ptr<Interne> i) : i_(std::move(i)) {}
CibleDeDepot::~CibleDeDepot() = default;

void CibleDeDepot::accueillir(std::uint64_t fenetre) {
  if (!fenetre) return;
  const Window w = static_cast<Window>(fenetre);
  {
    std::lock_guard l(i_->m);
    i_->fenetres.insert(w);
  }
  const long version = xdnd::VERSION;
  const long proxy = static_cast<long>(i_->proxy);
  XChangeProperty(i_->d, w, i_->a.aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
  XChangeProperty(i_->d, w, i_->a.proxy, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&proxy), 1);
  XFlush(i_->d);
}

void CibleDeDepot::oublier(std::uint64_t fenetre) {
  std::lock_guard l(i_->m);
  i_->fenetres.erase(static_cast<Window>(fenetre));
  i_->deposes.erase(static_cast<Window>(fenetre));
}

bool CibleDeDepot::survolee(std::uint64_t fenetre) const {
  std::lock_guard l(i_->m);
  return fenetre && i_->survolee == static_cast<Window>(fenetre);
}

std::vector<std::string> CibleDeDepot::prendre_deposes(std::uint64_t fenetre) {
  std::lock_guard l(i_->m);
  auto it = i_->deposes.find(static_cast<Window>(fenetre));
  if (it == i_->deposes.end()) return {};
  std::vector<std::string> r = std::move(it->second);
  i_->deposes.erase(it);
  return r;
}

}  // namespace kestrani::plateforme
