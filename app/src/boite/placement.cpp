// Where windows go and at what scale: a description's place and size in pixels, a framed window
// kept within its monitor's work area at each showing and at each size the application gives it,
// and the windows following the desktop's scale when it changes (the size they want kept in points
// and the place they want kept on the desktop, made smaller or moved only where the area needs it).
#include <algorithm>

#include "boite/gl.hpp"
#include "boite/noyau.hpp"

namespace boite::detail {

namespace {

Emplacement emplacement_de(const DescriptionFenetre& d, float echelle) {
  Emplacement e;
  const Vec2 taille = taille_decrite(d);
  e.largeur = std::max(1, en_pixels(taille.x, echelle));
  e.hauteur = std::max(1, en_pixels(taille.y, echelle));
  if (d.position) {
    e.x = en_pixels(d.position->x, echelle);
    e.y = en_pixels(d.position->y, echelle);
    e.place = true;
  }
  if (d.moniteur) {
    auto ecrans = moniteurs_x11();
    if (d.moniteur->index < ecrans.size()) {
      const auto& m = ecrans[d.moniteur->index];
      e = {m.x, m.y, m.largeur, m.hauteur, true};
    }
  }
  return e;
}

// The work area of the monitor that holds most of the rectangle, or of the first monitor.
std::optional<RectBureau> zone_de_travail_sous(const RectBureau& r) {
  std::optional<RectBureau> zone;
  long meilleure = -1;
  for (const MoniteurX11& m : moniteurs_et_zones_x11()) {
    const long l = std::min(r.x + r.largeur, m.rect.x + m.rect.largeur) - std::max(r.x, m.rect.x);
    const long h = std::min(r.y + r.hauteur, m.rect.y + m.rect.hauteur) - std::max(r.y, m.rect.y);
    const long aire = l > 0 && h > 0 ? l * h : 0;
    if (aire > meilleure) {
      meilleure = aire;
      zone = m.zone_de_travail;
    }
  }
  return zone;
}

// A framed window kept within the work area of the monitor it opens on (an unplaced window opens
// at the desktop's origin until the window manager places it): its outer size no larger than the
// area, and, when it is placed, its outer rectangle moved inside the area.
void ajuster_a_la_zone(Emplacement& e, const CadreEnPixels& cadre) {
  const int bords_x = cadre.gauche + cadre.droite, bords_y = cadre.haut + cadre.bas;
  const std::optional<RectBureau> zone =
      zone_de_travail_sous({e.place ? e.x : 0, e.place ? e.y : 0, e.largeur + bords_x, e.hauteur + bords_y});
  if (!zone) return;
  e.largeur = std::max(1, std::min(e.largeur, zone->largeur - bords_x));
  e.hauteur = std::max(1, std::min(e.hauteur, zone->hauteur - bords_y));
  if (!e.place) return;
  e.x = std::max(std::min(e.x, zone->x + zone->largeur - e.largeur - bords_x), zone->x);
  e.y = std::max(std::min(e.y, zone->y + zone->hauteur - e.hauteur - bords_y), zone->y);
}

}  // namespace

void limiter_la_taille(GLFWwindow* w, const DescriptionFenetre& d, float echelle, int largeur, int hauteur) {
  if (!d.taille_min) return;
  glfwSetWindowSizeLimits(w, std::min(en_pixels(d.taille_min->x, echelle), largeur),
                          std::min(en_pixels(d.taille_min->y, echelle), hauteur), GLFW_DONT_CARE, GLFW_DONT_CARE);
}

Emplacement Noyau::emplacement_ajuste(const DescriptionFenetre& d) const {
  Emplacement e = emplacement_de(d, echelle);
  if (!d.moniteur && !d.recouvrement) ajuster_a_la_zone(e, d.decorations ? cadre_des_fenetres() : CadreEnPixels{});
  return e;
}

Emplacement Noyau::poser_la_taille_voulue(FenetreNative& f, std::array<int, 2> exterieure, const CadreEnPixels& autour) {
  Emplacement e{exterieure[0], exterieure[1], std::max(1, en_pixels(f.taille_voulue.x, echelle)),
                std::max(1, en_pixels(f.taille_voulue.y, echelle)), true};
  if (!f.redirection) ajuster_a_la_zone(e, autour);
  limiter_la_taille(f.glfw, f.proprietes.description, echelle, e.largeur, e.hauteur);
  glfwSetWindowSize(f.glfw, e.largeur, e.hauteur);
  f.taille_posee = {e.largeur, e.hauteur};
  f.taille_interieure = f.taille_posee;
  return e;
}

CadreEnPixels Noyau::cadre_des_fenetres() const {
  CadreEnPixels c;
  for (const auto& f : fenetres) {
    if (f->a_detruire || f->redirection || !f->montree) continue;
    const CadreEnPixels autour = cadre(*f);
    c = {std::max(c.gauche, autour.gauche), std::max(c.haut, autour.haut), std::max(c.droite, autour.droite),
         std::max(c.bas, autour.bas)};
  }
  return c;
}

void Noyau::suivre_l_echelle() {
  const float e = echelle_du_bureau.load();
  if (e == echelle) return;
  const float avant = std::exchange(echelle, e);
  for (auto& f : fenetres) {
    // A window over a monitor covers it whatever the scale.
    if (f->a_detruire || f->en_reserve || f->redirection) continue;
    int l = 0, h = 0, x = 0, y = 0;
    glfwGetWindowSize(f->glfw, &l, &h);
    glfwGetWindowPos(f->glfw, &x, &y);
    // A size the program did not give it came from outside: the user's, kept in points.
    if (std::array{l, h} != f->taille_posee) f->taille_voulue = {static_cast<float>(l) / avant, static_cast<float>(h) / avant};
    const CadreEnPixels autour = cadre(*f);
    const std::array exterieure{x - autour.gauche, y - autour.haut};
    // And a place the program did not give it, the user's (or the window manager's).
    if (exterieure != f->position_posee) f->position_voulue = exterieure;
    // Where it wants to be, at the size it wants, within its monitor's work area.
    const Emplacement nouvel = poser_la_taille_voulue(*f, *f->position_voulue, autour);
    f->position_posee = std::array{nouvel.x, nouvel.y};
    if (nouvel.x != exterieure[0] || nouvel.y != exterieure[1])
      poser_le_coin(*f, nouvel.x + autour.gauche, nouvel.y + autour.haut);
  }
  if (!atlas.Locked) {
    atlas.Clear();
    cuites.clear();
  }
  atlas_a_refaire = true;
  ++generation_style;  // ImGui's curves follow the scale
  demander_tout();
}

}  // namespace boite::detail
