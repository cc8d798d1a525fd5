// Keys that write characters no keyboard layout has (past U+FFFF, say), for the GUI tests: each
// is bound to a spare key code of the display for the life of the object, so that xdotool presses
// a key the program reads whatever its pace (xdotool's own binding of such a character lasts only
// for its press, and a program slow to read the key then finds the code unbound).
//
//   TouchesUnicode touches({0x1F600});   // then xdotool({"key", "U1F600"})
#pragma once

#include <cstdint>
#include <vector>

// Last: Xlib's macros would break headers included after it.
#include <X11/Xlib.h>

namespace essai_gui {

class TouchesUnicode {
 public:
  explicit TouchesUnicode(const std::vector<std::uint32_t>& caracteres)
      : d_(XOpenDisplay(nullptr)), attendus_(caracteres.size()) {
    if (!d_) return;
    int min = 0, max = 0, par_code = 0;
    XDisplayKeycodes(d_, &min, &max);
    KeySym* carte = XGetKeyboardMapping(d_, static_cast<KeyCode>(min), max - min + 1, &par_code);
    if (!carte) return;
    // The codes no key symbol is bound to, from the last.
    for (int code = max; code >= min && codes_.size() < caracteres.size(); --code) {
      bool libre = true;
      for (int i = 0; i < par_code; ++i) libre = libre && carte[(code - min) * par_code + i] == NoSymbol;
      if (libre) codes_.push_back(code);
    }
    XFree(carte);
    for (std::size_t i = 0; i < codes_.size(); ++i) {
      KeySym symbole[2];
      symbole[0] = symbole[1] = 0x01000000 | caracteres[i];
      XChangeKeyboardMapping(d_, codes_[i], 2, symbole, 1);
    }
    XSync(d_, False);
  }
  ~TouchesUnicode() {
    if (!d_) return;
    for (int code : codes_) {
      KeySym rien[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(d_, code, 2, rien, 1);
    }
    XSync(d_, False);
    XCloseDisplay(d_);
  }
  TouchesUnicode(const TouchesUnicode&) = delete;
  TouchesUnicode& operator=(const TouchesUnicode&) = delete;
  // Every character has its key.
  bool pretes() const { return d_ && codes_.size() == attendus_; }

 private:
  Display* d_ = nullptr;
  std::size_t attendus_ = 0;
  std::vector<int> codes_;
};

}  // namespace essai_gui
