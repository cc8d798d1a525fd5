// Global hot keys on X11, through XCB: a GrabKey of the key on the root window for every Caps
// Lock / Num Lock combination, on a connection that only the listener thread uses. XCB hands
// each request's error back to the code that made it; Xlib would route a refused grab to its
// one process-wide error handler, which the toolkit swaps in and out on the UI thread.
#include "plateforme/touche_globale.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include "plateforme/connexion_xcb.hpp"
#include "plateforme/fils.hpp"

namespace kestrani::plateforme {

namespace {

constexpr xcb_keysym_t KEYSYM_IMPR_ECRAN = 0xff61;  // Print
constexpr xcb_keysym_t KEYSYM_VERR_NUM = 0xff7f;    // Num_Lock

// How long a registration waits for the listener and the server before giving up.

std::mutex verrou_du_gestionnaire;
std::function<void(EvenementTouche)> gestionnaire_global;

void signaler(EvenementTouche e) {
  std::function<void(EvenementTouche)> g;
  {
    std::lock_guard verrou(verrou_du_gestionnaire);
    g = gestionnaire_global;
  }
  if (g) g(e);
}

xcb_keysym_t keysym_de(CodeTouche code) {
  switch (code) {
    case CodeTouche::ImprEcran: return KEYSYM_IMPR_ECRAN;
  }
  return KEYSYM_IMPR_ECRAN;
}

std::uint16_t masque_x(std::uint8_t m) {
  std::uint16_t x = 0;
  if (m & modificateurs::MAJ) x |= XCB_MOD_MASK_SHIFT;
  if (m & modificateurs::CTRL) x |= XCB_MOD_MASK_CONTROL;
  if (m & modificateurs::ALT) x |= XCB_MOD_MASK_1;
  if (m & modificateurs::SUPER) x |= XCB_MOD_MASK_4;
  return x;
}

EchecDeTouche refus_x(std::uint8_t code) {
  if (code == XCB_ACCESS) return {EchecDeTouche::Genre::Tenue, {}, std::nullopt};
  return {EchecDeTouche::Genre::RefusX, nom_d_erreur_x(code), std::nullopt};
}

tl::unexpected<EchecDeTouche> echec(EchecDeTouche::Genre genre, std::string detail = {}) {
  return tl::unexpected(EchecDeTouche{genre, std::move(detail), std::nullopt});
}

// The keyboard as the server maps it: the keysyms of every key code and the Num Lock modifier.
struct Clavier {
  xcb_keycode_t premier = 0;
  std::uint8_t par_code = 0;
  std::vector<xcb_keysym_t> keysyms;
  std::uint16_t verr_num = 0;

  // Key codes whose first keysym is this one; else those that carry it in any column.
  std::vector<xcb_keycode_t> codes(xcb_keysym_t k) const {
    std::vector<xcb_keycode_t> premiers, autres;
    if (par_code == 0) return premiers;
    for (std::size_t i = 0; i + par_code <= keysyms.size(); i += par_code) {
      const auto code = static_cast<xcb_keycode_t>(premier + i / par_code);
      for (std::size_t col = 0; col < par_code; ++col) {
        if (keysyms[i + col] != k) continue;
        (col == 0 ? premiers : autres).push_back(code);
        break;
      }
    }
    return premiers.empty() ? autres : premiers;
  }
};

Clavier lire_clavier(xcb_connection_t* c) {
  Clavier k;
  const xcb_setup_t* setup = xcb_get_setup(c);
  k.premier = setup->min_keycode;
  const auto ck = xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1);
  const auto cm = xcb_get_modifier_mapping(c);
  if (auto* r = xcb_get_keyboard_mapping_reply(c, ck, nullptr)) {
    k.par_code = r->keysyms_per_keycode;
    const xcb_keysym_t* s = xcb_get_keyboard_mapping_keysyms(r);
    k.keysyms.assign(s, s + xcb_get_keyboard_mapping_keysyms_length(r));
    std::free(r);
  }
  if (auto* r = xcb_get_modifier_mapping_reply(c, cm, nullptr)) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(r);
    const std::vector<xcb_keycode_t> verr = k.codes(KEYSYM_VERR_NUM);
    for (int mod = 0; mod < 8 && k.verr_num == 0; ++mod)
      for (int i = 0; i < r->keycodes_per_modifier; ++i) {
        const xcb_keycode_t code = codes[mod * r->keycodes_per_modifier + i];
        if (code != 0 && std::find(verr.begin(), verr.end(), code) != verr.end()) k.verr_num = 1u << mod;
      }
    std::free(r);
  }
  return k;
}

struct Commande {
  enum class Genre : std::uint8_t { Enregistrer, Retirer, Arreter } genre;
  ToucheGlobale touche;
  std::shared_ptr<std::promise<tl::expected<void, EchecDeTouche>>> reponse;
};

}  // namespace

struct GestionnaireDeTouches::Ecouteur {
  xcb_connection_t* c = nullptr;
  xcb_window_t racine = 0;
  int reveil = -1;  // an eventfd that wakes the listener for a command
  std::thread fil;
  std::promise<void> termine;

  std::mutex verrou;
  std::deque<Commande> commandes;

  // Listener thread only: the keys registered, and the grabs that hold them now.
  struct Prise {
    ToucheGlobale touche;
    std::vector<xcb_keycode_t> codes;
    std::uint16_t masque = 0;
  };
  Clavier clavier;
  std::vector<ToucheGlobale> touches;
  std::vector<Prise> prises;

  ~Ecouteur() {
    if (c) xcb_disconnect(c);
    if (reveil >= 0) close(reveil);
  }

  void envoyer(Commande commande) {
    {
      std::lock_guard v(verrou);
      commandes.push_back(std::move(commande));
    }
    const std::uint64_t un = 1;
    [[maybe_unused]] auto n = write(reveil, &un, sizeof un);
  }

  // Returns once the server has handled every request sent so far, so that a key given back is
  // free for other clients by the time the caller hears about it.
  void synchroniser() { synchroniser_xcb(c); }

  std::vector<std::uint16_t> variantes() const {
    std::vector<std::uint16_t> v = {0, XCB_MOD_MASK_LOCK};
    if (clavier.verr_num != 0) {
      v.push_back(clavier.verr_num);
      v.push_back(XCB_MOD_MASK_LOCK | clavier.verr_num);
    }
    return v;
  }

  void relacher(const Prise& p) {
    for (xcb_keycode_t code : p.codes)
      for (std::uint16_t v : variantes()) xcb_ungrab_key(c, code, racine, p.masque | v);
  }

  // Grabs the key in every lock state, waiting for the server's verdict on each grab; on any
  // refusal the grabs already taken are given back.
  tl::expected<void, EchecDeTouche> prendre(const ToucheGlobale& t) {
    Prise p{t, clavier.codes(keysym_de(t.code)), masque_x(t.modificateurs)};
    if (p.codes.empty()) return echec(EchecDeTouche::Genre::PasDeTouche);
    struct Essai {
      xcb_void_cookie_t cookie;
      xcb_keycode_t code;
      std::uint16_t masque;
    };
    std::vector<Essai> essais;
    for (xcb_keycode_t code : p.codes)
      for (std::uint16_t v : variantes())
        essais.push_back({xcb_grab_key_checked(c, 1, racine, p.masque | v, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                          code, static_cast<std::uint16_t>(p.masque | v)});
    std::optional<std::uint8_t> refus;
    std::vector<Essai> prises_reussies;
    for (const Essai& e : essais) {
      if (xcb_generic_error_t* err = xcb_request_check(c, e.cookie)) {
        if (!refus) refus = err->error_code;
        std::free(err);
      } else {
        prises_reussies.push_back(e);
      }
    }
    if (refus || xcb_connection_has_error(c)) {
      for (const Essai& e : prises_reussies) xcb_ungrab_key(c, e.code, racine, e.masque);
      synchroniser();
      if (!refus) return echec(EchecDeTouche::Genre::ConnexionPerdue);
      return tl::unexpected(refus_x(*refus));
    }
    prises.push_back(std::move(p));
    return {};
  }

  tl::expected<void, EchecDeTouche> enregistrer(const ToucheGlobale& t) {
    if (std::find(touches.begin(), touches.end(), t) != touches.end()) return {};
    auto r = prendre(t);
    if (r) touches.push_back(t);
    return r;
  }

  void retirer(const ToucheGlobale& t) {
    std::erase(touches, t);
    std::erase_if(prises, [&](const Prise& p) {
      if (!(p.touche == t)) return false;
      relacher(p);
      return true;
    });
    synchroniser();
  }

  // The keyboard map changed: the keys may sit on other key codes, Num Lock on another modifier.
  void reprendre_tout() {
    for (const Prise& p : prises) relacher(p);
    prises.clear();
    clavier = lire_clavier(c);
    for (const ToucheGlobale& t : touches) (void)prendre(t);  // a refused key is tried again at the next change
    xcb_flush(c);
  }

  void traiter(const xcb_generic_event_t* ev) {
    const std::uint8_t genre = ev->response_type & 0x7f;
    if (genre == XCB_MAPPING_NOTIFY) {
      const auto* m = reinterpret_cast<const xcb_mapping_notify_event_t*>(ev);
      if (m->request != XCB_MAPPING_POINTER) reprendre_tout();
      return;
    }
    if (genre != XCB_KEY_PRESS && genre != XCB_KEY_RELEASE) return;
    const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(ev);
    const std::uint16_t etat = k->state & 0xff & ~(XCB_MOD_MASK_LOCK | clavier.verr_num);
    for (const Prise& p : prises) {
      if (p.masque != etat || std::find(p.codes.begin(), p.codes.end(), k->detail) == p.codes.end()) continue;
      signaler({p.touche.id, genre == XCB_KEY_PRESS ? EtatTouche::Pressee : EtatTouche::Relachee});
      return;
    }
  }

  void boucle() {
    clavier = lire_clavier(c);
    for (;;) {
      while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
        traiter(ev);
        std::free(ev);
      }
      std::deque<Commande> a_faire;
      {
        std::lock_guard v(verrou);
        a_faire.swap(commandes);
      }
      for (Commande& cmd : a_faire) {
        switch (cmd.genre) {
          case Commande::Genre::Enregistrer:
            cmd.reponse->set_value(xcb_connection_has_error(c) ? echec(EchecDeTouche::Genre::ConnexionPerdue)
                                                               : enregistrer(cmd.touche));
            break;
          case Commande::Genre::Retirer: retirer(cmd.touche); break;
          case Commande::Genre::Arreter:
            for (const Prise& p : prises) relacher(p);
            synchroniser();
            return;
        }
      }
      if (!a_faire.empty()) continue;  // their replies may have brought events along
      // A broken connection stays readable: then only commands can wake the listener.
      pollfd attente[2] = {{reveil, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
      if (poll(attente, xcb_connection_has_error(c) ? 1 : 2, -1) > 0 && (attente[0].revents & POLLIN)) {
        std::uint64_t n = 0;
        [[maybe_unused]] auto lu = read(reveil, &n, sizeof n);
      }
    }
  }
};

GestionnaireDeTouches::GestionnaireDeTouches(std::shared_ptr<Ecouteur> e) : ecouteur_(std::move(e)) {}

tl::expected<std::unique_ptr<GestionnaireDeTouches>, EchecDeTouche> GestionnaireDeTouches::creer() {
  auto e = std::make_shared<Ecouteur>();
  auto connexion = connecter_xcb();
  if (!connexion) return tl::unexpected(EchecDeTouche{EchecDeTouche::Genre::Connexion, {}, std::move(connexion.error())});
  e->c = connexion->c;
  e->racine = connexion->ecran->root;
  e->reveil = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (e->reveil < 0) return echec(EchecDeTouche::Genre::PasDeReveil, std::strerror(errno));
  auto fil = demarrer_fil([e] {
    e->boucle();
    e->termine.set_value();
  });
  if (!fil) return echec(EchecDeTouche::Genre::PasDeFil, fil.error().message());
  e->fil = std::move(*fil);
  return std::unique_ptr<GestionnaireDeTouches>(new GestionnaireDeTouches(std::move(e)));
}

GestionnaireDeTouches::~GestionnaireDeTouches() {
  std::future<void> fin = ecouteur_->termine.get_future();
  ecouteur_->envoyer({Commande::Genre::Arreter, {}, nullptr});
  // A server that stopped answering must not hold the program's exit: the listener then ends on
  // its own, keeping its state alive.
  if (fin.wait_for(ATTENTE_DU_SERVEUR) == std::future_status::ready) {
    ecouteur_->fil.join();
  } else {
    ecouteur_->fil.detach();
  }
}

tl::expected<void, EchecDeTouche> GestionnaireDeTouches::enregistrer(const ToucheGlobale& touche) {
  auto reponse = std::make_shared<std::promise<tl::expected<void, EchecDeTouche>>>();
  std::future<tl::expected<void, EchecDeTouche>> verdict = reponse->get_future();
  ecouteur_->envoyer({Commande::Genre::Enregistrer, touche, reponse});
  if (verdict.wait_for(ATTENTE_DU_SERVEUR) != std::future_status::ready) return echec(EchecDeTouche::Genre::SansReponse);
  return verdict.get();
}

void GestionnaireDeTouches::retirer(const ToucheGlobale& touche) {
  ecouteur_->envoyer({Commande::Genre::Retirer, touche, nullptr});
}

void installer_gestionnaire_touches(std::function<void(EvenementTouche)> gestionnaire) {
  std::lock_guard verrou(verrou_du_gestionnaire);
  gestionnaire_global = std::move(gestionnaire);
}

ReglageOutilCapture lire_reglage_outil_capture() { return ReglageOutilCapture::Illisible; }

}  // namespace kestrani::plateforme
