// The desktop the display benchmarks read: coloured windows, a noisy "photo" and rows of short
// dark strokes like text. The photo and the text are the windows' background pixmaps, so the
// server paints them again whenever a window that covered them goes (an overlay, a popup).
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "plateforme/connexion_xcb.hpp"

namespace banc {

inline xcb_window_t fenetre_de_couleur(xcb_connection_t* c, const xcb_screen_t* s, std::int16_t x, std::int16_t y,
                                       std::uint16_t w, std::uint16_t h, std::uint32_t couleur) {
  const xcb_window_t f = xcb_generate_id(c);
  const std::uint32_t v[] = {couleur};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, f, s->root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, v);
  xcb_map_window(c, f);
  return f;
}

// A window showing the pixmap drawn by `dessiner` (given the pixmap and a graphics context).
template <class Dessin>
xcb_window_t fenetre_dessinee(xcb_connection_t* c, const xcb_screen_t* s, std::int16_t x, std::int16_t y,
                              std::uint16_t w, std::uint16_t h, Dessin dessiner) {
  const xcb_pixmap_t fond = xcb_generate_id(c);
  xcb_create_pixmap(c, s->root_depth, fond, s->root, w, h);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, fond, 0, nullptr);
  dessiner(fond, gc);
  xcb_free_gc(c, gc);
  const xcb_window_t f = xcb_generate_id(c);
  const std::uint32_t v[] = {fond};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, f, s->root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, v);
  xcb_free_pixmap(c, fond);
  xcb_map_window(c, f);
  return f;
}

// Maps the desktop on a screen of 3840 × 2160 or larger and waits until the server did it.
inline void poser_le_bureau(xcb_connection_t* c, const xcb_screen_t* s) {
  fenetre_de_couleur(c, s, 0, 0, s->width_in_pixels, s->height_in_pixels, 0x2d5a88);
  fenetre_de_couleur(c, s, 200, 150, 1600, 1000, 0xf4f4f4);
  fenetre_dessinee(c, s, 1900, 300, 1400, 900, [&](xcb_pixmap_t p, xcb_gcontext_t gc) {
    std::vector<std::uint32_t> ligne(1400);
    std::uint64_t graine = 1;
    for (std::uint16_t y = 0; y < 900; ++y) {
      for (std::uint16_t x = 0; x < 1400; ++x) {
        graine = graine * 6364136223846793005ull + 1442695040888963407ull;
        const std::uint32_t bruit = static_cast<std::uint32_t>(graine >> 58);
        ligne[x] = ((x / 6 + bruit) & 0xff) << 16 | ((y / 4 + bruit) & 0xff) << 8 | ((x + y) / 9 & 0xff);
      }
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, p, gc, 1400, 1, 0, static_cast<std::int16_t>(y), 0, s->root_depth,
                    1400 * 4, reinterpret_cast<const std::uint8_t*>(ligne.data()));
    }
  });
  fenetre_dessinee(c, s, 400, 1300, 2400, 700, [&](xcb_pixmap_t p, xcb_gcontext_t gc) {
    const std::uint32_t blanc[] = {0xffffff};
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, blanc);
    const xcb_rectangle_t tout{0, 0, 2400, 700};
    xcb_poly_fill_rectangle(c, p, gc, 1, &tout);
    const std::uint32_t noir[] = {0x202020};
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, noir);
    std::vector<xcb_rectangle_t> traits;
    for (std::int16_t y = 20; y < 680; y += 22)
      for (std::int16_t x = 20; x < 2360; x += 9 + (x * 7 + y) % 23) traits.push_back({x, y, 6, 12});
    xcb_poly_fill_rectangle(c, p, gc, static_cast<std::uint32_t>(traits.size()), traits.data());
  });
  kestrani::plateforme::synchroniser_xcb(c);
}

}  // namespace banc
