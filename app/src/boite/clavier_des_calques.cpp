// The full-monitor overlays kept on screen and the keyboard held for them while one shows: the
// input focus alone is taken away by the window manager's next change of focus (a window another
// program maps, a notification), and the keys typed on the overlay would go to a window hidden
// behind it; an overlay another program unmaps would leave no window to type in.
#include <algorithm>

#include "boite/gl.hpp"
#include "boite/noyau.hpp"

namespace boite::detail {

namespace {

// Another client may hold the keyboard for a moment: the Print key's own grab holds it until the
// key is up, a window manager while it runs a key binding.
constexpr auto INTERVALLE_DES_ESSAIS = std::chrono::milliseconds(50);
constexpr auto DUREE_DES_ESSAIS = std::chrono::seconds(2);

bool montre(const FenetreNative& f) {
  return f.redirection && f.montree && f.visible_voulue && !f.en_reserve && !f.a_detruire && !f.perdue;
}

}  // namespace

void Noyau::tenir_le_clavier() {
  TenueDuClavier& t = tenue_du_clavier;
  // An overlay another client unmapped while it shows is mapped again over its background. X let
  // go of the keyboard held for it with its mapping: it is sought again below.
  const std::vector<std::uint64_t> retirees = x11_fenetres_retirees();
  for (auto& f : fenetres) {
    const std::uint64_t x = x11_handle(f->glfw);
    if (!montre(*f) || std::find(retirees.begin(), retirees.end(), x) == retirees.end() ||
        glfwGetWindowAttrib(f->glfw, GLFW_VISIBLE))
      continue;
    x11_montrer(f->glfw);
    f->ecran = f->fond_pose.pixmap ? FenetreNative::Ecran::Fond : FenetreNative::Ecran::Inconnu;
    reveiller(f->id);
    if (x == t.calque) t = {};
  }
  // The overlay that holds it keeps it while it shows; else the first that shows.
  FenetreNative* calque = nullptr;
  for (auto& f : fenetres)
    if (montre(*f) && (!calque || x11_handle(f->glfw) == t.calque)) calque = f.get();
  const std::uint64_t voulu = calque ? x11_handle(calque->glfw) : 0;
  const Instant maintenant = Horloge::now();
  if (voulu != t.calque) {
    if (t.tenu) x11_lacher_clavier();
    t = {voulu, false, std::nullopt, maintenant + DUREE_DES_ESSAIS};
    if (voulu) t.essai = maintenant;
  }
  if (!t.essai || maintenant < *t.essai) return;
  if (x11_saisir_clavier(calque->glfw)) {
    t.tenu = true;
    t.essai.reset();
  } else if (maintenant + INTERVALLE_DES_ESSAIS <= t.fin_des_essais) {
    t.essai = maintenant + INTERVALLE_DES_ESSAIS;
  } else {
    // Given up: the keys go where the window system sends them.
    t.essai.reset();
  }
}

}  // namespace boite::detail
