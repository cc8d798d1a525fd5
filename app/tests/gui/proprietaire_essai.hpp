// A clipboard owner of the test's making, on an X connection and a thread of its own: it offers
// one target ("image/png" unless told another), listed after as many forms of no use as it is
// told, and answers each request for it the way it is told — in chunks (INCR) that come without
// end, as a flood or as a trickle far apart, or as one property (a large one, or a text of the
// test's) at once or after a wait.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace essai_gui {

class ProprietaireFactice {
 public:
  struct Conduite {
    std::size_t morceau = 256 * 1024;    // bytes in each chunk, or in the one property
    std::chrono::milliseconds pause{0};  // between a chunk taken and the next one; before the one property
    bool en_morceaux = true;             // false: one property of `morceau` bytes
    const char* cible = "image/png";     // the one target offered
    const char* texte = nullptr;         // the one property's bytes, in place of `morceau` of them
    std::size_t formes_inutiles = 0;     // listed before `cible`: the FORMES_DISTINCTES names below, over and over
    // Set just before it lists its forms: the reader gives the paste up while the list is on its way.
    std::atomic<bool>* abandon = nullptr;
  };

  // The forms of no use are named "x-kestrani-forme-0", "x-kestrani-forme-1"... up to this many
  // distinct ones: enough that no client's cache of atom names holds them.
  static constexpr std::size_t FORMES_DISTINCTES = 256;
  static std::string forme_inutile(std::size_t i) {
    return "x-kestrani-forme-" + std::to_string(i % FORMES_DISTINCTES);
  }

  explicit ProprietaireFactice(Conduite c) : conduite_(c) {
    if (::pipe(arret_) != 0) return;
    fil_ = std::thread([this] { servir(); });
    while (!pret_ && !fini_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~ProprietaireFactice() {
    if (fil_.joinable()) {
      (void)!::write(arret_[1], "x", 1);
      fil_.join();
    }
    for (int f : arret_)
      if (f >= 0) ::close(f);
  }
  ProprietaireFactice(const ProprietaireFactice&) = delete;
  ProprietaireFactice& operator=(const ProprietaireFactice&) = delete;

  // It holds the clipboard.
  bool pret() const { return pret_; }
  // The bytes it has put in the readers' properties so far.
  std::size_t envoyes() const { return envoyes_; }

 private:
  struct Transfert {
    Window demandeur = None;
    Atom propriete = None;
    std::optional<std::chrono::steady_clock::time_point> suivant;  // when the next chunk goes
  };
  // The one property, and the answer that says it is there, once its wait is over.
  struct Reponse {
    XSelectionEvent evenement{};
    std::chrono::steady_clock::time_point quand;
  };

  // A reader gone mid-transfer leaves its window destroyed under us: errors on the owner's own
  // connection are ignored, others go to the handler that was there before.
  static inline Display* g_d = nullptr;
  static inline XErrorHandler g_precedent = nullptr;
  static int sur_erreur(Display* d, XErrorEvent* e) {
    if (d == g_d) return 0;
    return g_precedent ? g_precedent(d, e) : 0;
  }

  void servir() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
      fini_ = true;
      return;
    }
    g_d = d;
    if (XErrorHandler avant = XSetErrorHandler(sur_erreur); avant != sur_erreur) g_precedent = avant;
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), targets = XInternAtom(d, "TARGETS", False),
               offerte = XInternAtom(d, conduite_.cible, False), incr = XInternAtom(d, "INCR", False);
    std::vector<long> cibles{static_cast<long>(targets)};
    if (conduite_.formes_inutiles > 0) {
      std::vector<std::string> noms;
      for (std::size_t i = 0; i < FORMES_DISTINCTES; ++i) noms.push_back(forme_inutile(i));
      std::vector<char*> c_noms;
      for (std::string& n : noms) c_noms.push_back(n.data());
      std::vector<Atom> inutiles(FORMES_DISTINCTES);
      XInternAtoms(d, c_noms.data(), static_cast<int>(c_noms.size()), False, inutiles.data());
      for (std::size_t i = 0; i < conduite_.formes_inutiles; ++i)
        cibles.push_back(static_cast<long>(inutiles[i % FORMES_DISTINCTES]));
    }
    cibles.push_back(static_cast<long>(offerte));
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    pret_ = XGetSelectionOwner(d, clipboard) == w;
    const std::string octets = conduite_.texte ? std::string(conduite_.texte) : std::string(conduite_.morceau, 'x');
    Transfert t;
    std::optional<Reponse> differee;
    const auto repondre = [&](XSelectionEvent r) {
      XChangeProperty(d, r.requestor, r.property, offerte, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(octets.data()), static_cast<int>(octets.size()));
      envoyes_ += octets.size();
      XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&r));
    };
    for (;;) {
      int delai = -1;
      for (const auto& quand : {t.suivant, differee ? std::optional(differee->quand) : std::nullopt}) {
        if (!quand) continue;
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(*quand - std::chrono::steady_clock::now());
        const int ms = static_cast<int>(std::max<long long>(0, reste.count()));
        delai = delai < 0 ? ms : std::min(delai, ms);
      }
      pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {arret_[0], POLLIN, 0}};
      if (!XPending(d)) ::poll(p, 2, delai);
      if (p[1].revents) break;
      if (t.suivant && std::chrono::steady_clock::now() >= *t.suivant) {
        t.suivant.reset();
        XChangeProperty(d, t.demandeur, t.propriete, offerte, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(octets.data()), static_cast<int>(octets.size()));
        envoyes_ += octets.size();
        XFlush(d);
      }
      if (differee && std::chrono::steady_clock::now() >= differee->quand) {
        repondre(differee->evenement);
        differee.reset();
        XFlush(d);
      }
      while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete && e.xproperty.window == t.demandeur &&
            e.xproperty.atom == t.propriete) {
          t.suivant = std::chrono::steady_clock::now() + conduite_.pause;
        } else if (e.type == SelectionRequest) {
          const XSelectionRequestEvent& r = e.xselectionrequest;
          XSelectionEvent reponse{};
          reponse.type = SelectionNotify;
          reponse.requestor = r.requestor;
          reponse.selection = r.selection;
          reponse.target = r.target;
          reponse.property = r.property;
          reponse.time = r.time;
          if (r.target == targets) {
            if (conduite_.abandon) *conduite_.abandon = true;
            XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(cibles.data()), static_cast<int>(cibles.size()));
          } else if (r.target == offerte && !conduite_.en_morceaux) {
            if (conduite_.pause.count() > 0) {
              differee = Reponse{reponse, std::chrono::steady_clock::now() + conduite_.pause};
            } else {
              repondre(reponse);
            }
            continue;
          } else if (r.target == offerte) {
            XSelectInput(d, r.requestor, PropertyChangeMask);
            const long annonce = 1024;
            XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&annonce), 1);
            t = {r.requestor, r.property, std::nullopt};
          } else {
            reponse.property = None;
          }
          XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reponse));
        }
      }
      XFlush(d);
    }
    XDestroyWindow(d, w);
    XSync(d, False);
    g_d = nullptr;
    XCloseDisplay(d);
    fini_ = true;
  }

  Conduite conduite_;
  int arret_[2] = {-1, -1};
  std::thread fil_;
  std::atomic<bool> pret_{false}, fini_{false};
  std::atomic<std::size_t> envoyes_{0};
};

}  // namespace essai_gui
