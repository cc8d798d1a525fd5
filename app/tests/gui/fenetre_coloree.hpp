// Another program's window for the capture tests: flat colours kept by the X server, so that a
// capture of the bare Xvfb screen, one colour, shows something to check.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image.hpp"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace essai_gui {

// A window of another program, in four flat colours, its pattern kept by the server as the
// window's background so that it is drawn again whenever it comes back into view.
class FenetreColoree {
 public:
  static constexpr int X = 900, Y = 200, LARGEUR = 480, HAUTEUR = 320;
  static constexpr std::array<std::array<std::uint8_t, 3>, 4> COULEURS{{
      {200, 40, 40}, {40, 160, 60}, {30, 80, 200}, {240, 200, 30}}};

  FenetreColoree() {
    d_ = XOpenDisplay(nullptr);
    if (!d_) return;
    const int ecran = DefaultScreen(d_);
    const Window racine = RootWindow(d_, ecran);
    const Pixmap motif = XCreatePixmap(d_, racine, LARGEUR, HAUTEUR, DefaultDepth(d_, ecran));
    GC gc = XCreateGC(d_, motif, 0, nullptr);
    for (int q = 0; q < 4; ++q) {
      const auto& c = COULEURS[q];
      XSetForeground(d_, gc, static_cast<unsigned long>(c[0]) << 16 | c[1] << 8 | c[2]);
      XFillRectangle(d_, motif, gc, (q % 2) * LARGEUR / 2, (q / 2) * HAUTEUR / 2, LARGEUR / 2, HAUTEUR / 2);
    }
    XFreeGC(d_, gc);
    w_ = XCreateSimpleWindow(d_, racine, X, Y, LARGEUR, HAUTEUR, 0, 0, 0);
    XSetWindowBackgroundPixmap(d_, w_, motif);
    XFreePixmap(d_, motif);
    XStoreName(d_, w_, "Coloured test window");
    XClassHint classe{const_cast<char*>("mire"), const_cast<char*>("Mire")};
    XSetClassHint(d_, w_, &classe);
    XMapRaised(d_, w_);
    XSync(d_, False);
  }
  ~FenetreColoree() {
    if (d_) XCloseDisplay(d_);
  }
  FenetreColoree(const FenetreColoree&) = delete;
  FenetreColoree& operator=(const FenetreColoree&) = delete;
  bool ouverte() const { return w_ != 0; }

  // What the screen shows of it over a rectangle of the screen.
  static coeur::ImageRvba zone(int x, int y, int largeur, int hauteur) {
    std::vector<std::uint8_t> rvba;
    for (int j = y; j < y + hauteur; ++j)
      for (int i = x; i < x + largeur; ++i) {
        const int q = (i - X >= LARGEUR / 2 ? 1 : 0) + (j - Y >= HAUTEUR / 2 ? 2 : 0);
        rvba.insert(rvba.end(), {COULEURS[q][0], COULEURS[q][1], COULEURS[q][2], 255});
      }
    return *coeur::nouvelle_image(static_cast<std::uint32_t>(largeur), static_cast<std::uint32_t>(hauteur), std::move(rvba));
  }

 private:
  Display* d_ = nullptr;
  Window w_ = 0;
};

}  // namespace essai_gui
