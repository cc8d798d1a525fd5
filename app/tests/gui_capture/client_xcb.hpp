// Another X client for the capture tests: its own connection to the display named by DISPLAY,
// key grabs with the server's verdict, keyboard map reads and changes, and round trips.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include "plateforme/connexion_xcb.hpp"

namespace essai_gui {

class ClientXcb {
 public:
  ClientXcb() {
    // The connection is tried again a few times: the tests start right after another test's
    // clients left, which a busy Xvfb may answer by resetting a new connection.
    for (int essai = 0; essai < 5 && !c_; ++essai)
      if (auto x = kestrani::plateforme::connecter_xcb()) {
        c_ = x->c;
        racine_ = x->ecran->root;
      }
  }
  ~ClientXcb() {
    if (c_) xcb_disconnect(c_);
  }
  ClientXcb(const ClientXcb&) = delete;
  ClientXcb& operator=(const ClientXcb&) = delete;

  bool ouvert() const { return c_ != nullptr; }
  xcb_connection_t* connexion() const { return c_; }
  xcb_window_t racine() const { return racine_; }

  // Waits until the server has handled every request sent so far.
  void synchroniser() const { kestrani::plateforme::synchroniser_xcb(c_); }

  struct Clavier {
    xcb_keycode_t premier = 0;
    std::uint8_t par_code = 0;
    std::vector<xcb_keysym_t> keysyms;  // par_code per key code
    std::vector<xcb_keysym_t> de(xcb_keycode_t code) const {
      auto debut = keysyms.begin() + (code - premier) * par_code;
      return {debut, debut + par_code};
    }
  };
  Clavier clavier() const {
    const xcb_setup_t* s = xcb_get_setup(c_);
    Clavier k;
    k.premier = s->min_keycode;
    auto* r = xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, s->min_keycode, s->max_keycode - s->min_keycode + 1), nullptr);
    if (!r) return k;
    k.par_code = r->keysyms_per_keycode;
    const xcb_keysym_t* ks = xcb_get_keyboard_mapping_keysyms(r);
    k.keysyms.assign(ks, ks + xcb_get_keyboard_mapping_keysyms_length(r));
    std::free(r);
    return k;
  }
  // The key codes whose first keysym is this one.
  std::vector<xcb_keycode_t> codes(xcb_keysym_t keysym) const {
    const Clavier k = clavier();
    std::vector<xcb_keycode_t> r;
    for (std::size_t i = 0; k.par_code && i + k.par_code <= k.keysyms.size(); i += k.par_code)
      if (k.keysyms[i] == keysym) r.push_back(static_cast<xcb_keycode_t>(k.premier + i / k.par_code));
    return r;
  }
  void changer_touche(xcb_keycode_t code, const std::vector<xcb_keysym_t>& keysyms) const {
    xcb_change_keyboard_mapping(c_, 1, code, static_cast<std::uint8_t>(keysyms.size()), keysyms.data());
    synchroniser();
  }
  // The modifier bit that Num Lock sets, 0 when it has none.
  std::uint16_t masque_verr_num() const {
    const std::vector<xcb_keycode_t> verr = codes(0xff7f);
    auto* r = xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr);
    std::uint16_t masque = 0;
    if (!r) return masque;
    const xcb_keycode_t* kc = xcb_get_modifier_mapping_keycodes(r);
    for (int m = 0; m < 8; ++m)
      for (int i = 0; i < r->keycodes_per_modifier; ++i)
        for (xcb_keycode_t v : verr)
          if (kc[m * r->keycodes_per_modifier + i] == v) masque = static_cast<std::uint16_t>(1u << m);
    std::free(r);
    return masque;
  }

  xcb_atom_t atome(const char* nom) const {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(nom)), nom), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
  }

  // A top-level window filled with one colour (0xRRGGBB on a true-colour screen), mapped or not.
  xcb_window_t creer_fenetre(std::int16_t x, std::int16_t y, std::uint16_t largeur, std::uint16_t hauteur,
                             std::uint32_t couleur, bool redirection = false, bool montrer = true) const {
    const xcb_window_t w = xcb_generate_id(c_);
    const std::uint32_t valeurs[] = {couleur, redirection ? 1u : 0u};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, racine_, x, y, largeur, hauteur, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, valeurs);
    if (montrer) xcb_map_window(c_, w);
    synchroniser();
    return w;
  }
  void detruire_fenetre(xcb_window_t w) const {
    xcb_destroy_window(c_, w);
    synchroniser();
  }
  // A property of 8-bit text or 32-bit values.
  void poser_texte(xcb_window_t w, const char* propriete, const char* type, const std::string& texte) const {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atome(propriete), atome(type), 8,
                        static_cast<std::uint32_t>(texte.size()), texte.data());
    synchroniser();
  }
  void poser_valeurs(xcb_window_t w, const char* propriete, xcb_atom_t type, const std::vector<std::uint32_t>& v) const {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atome(propriete), type, 32, static_cast<std::uint32_t>(v.size()),
                        v.data());
    synchroniser();
  }
  void effacer(xcb_window_t w, const char* propriete) const {
    xcb_delete_property(c_, w, atome(propriete));
    synchroniser();
  }
  void placer_pointeur(std::int16_t x, std::int16_t y) const {
    xcb_warp_pointer(c_, XCB_NONE, racine_, 0, 0, 0, 0, x, y);
    synchroniser();
  }

  // True when the server granted the grab (then it is held until relacher or the end).
  bool saisir(xcb_keycode_t code, std::uint16_t modificateurs) const {
    auto cookie = xcb_grab_key_checked(c_, 1, racine_, modificateurs, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* e = xcb_request_check(c_, cookie)) {
      std::free(e);
      return false;
    }
    return true;
  }
  void relacher(xcb_keycode_t code, std::uint16_t modificateurs) const {
    xcb_ungrab_key(c_, code, racine_, modificateurs);
    synchroniser();
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t racine_ = 0;
};

}  // namespace essai_gui
