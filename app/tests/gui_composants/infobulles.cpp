// Tooltips in a small window: wherever the pointer rests, the tooltip lies wholly inside the
// window with its text inside it, above the pointer near the bottom edge, moved left near the
// right one, and its wrapped text narrowed to a window narrower than its usual width; a press puts
// it away until the pointer leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "banc.hpp"
#include "composants/boutons.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;
using boite::Rect;
using boite::Ui;

struct Cible {
  const char* nom;
  Rect rect;  // in the window
  const char* texte;
  std::optional<const char*> raccourci;
  bool enveloppe = false;  // a long text wrapped at the tooltip's width
};

const Cible CIBLES[] = {
    {"bottom right, with its shortcut", Rect({276, 176}, {308, 208}), "Copy", "Ctrl+C"},
    {"at the right edge", Rect({276, 20}, {308, 52}), "Export the annotated image as PNG…", std::nullopt},
    {"wider than the window", Rect({8, 176}, {40, 208}),
     "The configuration is unreadable — missing field `filigrane` at line 6 column 1 "
     "(/home/someone/.config/Kestrani/configuration.json): paste it wherever you like",
     std::nullopt, true},
};

void dessiner_cibles(Ui& ui) {
  boite::Contexte& ctx = ui.contexte();
  for (const Cible& c : CIBLES) {
    const boite::Reponse r = ui.interagir(c.rect, boite::Id::de("cible").avec(c.nom), boite::Sens::Clic);
    ctx.decrire(r.id, r.rect, boite::Role::Bouton, c.nom, true, std::nullopt);
    if (!c.enveloppe) {
      kestrani::infobulle_de_bouton(ui, r, c.texte, c.raccourci ? std::optional<std::string_view>(*c.raccourci)
                                                                 : std::nullopt);
    } else {
      ui.infobulle(r, [&](Ui& bulle) {
        bulle.libelle(c.texte, boite::StyleTexte::Corps, boite::Couleur::opaque(0, 0, 0), true);
      });
    }
  }
}

TEST(Infobulles, RestentDansLaFenetre) {
  const ReglagesDuBanc reglages{.taille = {320, 220}};
  DEMARRER_BANC(banc, reglages, dessiner_cibles);
  for (const Cible& c : CIBLES) {
    SCOPED_TRACE(c.nom);
    const RectEcran cible = banc.a_l_ecran(c.rect);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(cible.cx()), std::to_string(cible.cy())}));
    // Only the frames the tooltip asks for itself: the last one it draws stays on screen.
    // Its text lies inside it, not cut by its edge.
    std::optional<boite::WidgetDecrit> bulle, texte;
    EXPECT_TRUE(banc.attendre_sans_repeindre(
        [&] {
          bulle = banc.decrit("infobulle");
          texte = banc.decrit(c.texte);
          return bulle && texte && bulle->rect.min.x >= 0 && bulle->rect.min.y >= 0 && bulle->rect.max.x <= 320 &&
                 bulle->rect.max.y <= 220 && texte->rect.max.x <= bulle->rect.max.x &&
                 texte->rect.max.y <= bulle->rect.max.y;
        },
        3000ms))
        << (bulle ? testing::PrintToString(std::array{bulle->rect.min.x, bulle->rect.min.y, bulle->rect.max.x,
                                                       bulle->rect.max.y})
                  : "no tooltip");
    // It never lies under the pointer.
    if (bulle) EXPECT_FALSE(bulle->rect.contient(c.rect.centre()));
    Banc::garer_le_pointeur();
    ASSERT_TRUE(banc.attendre([&] { return !banc.decrit("infobulle"); }));
  }
}

TEST(Infobulles, UnClicLaRangeJusquAuDepartDuPointeur) {
  DEMARRER_BANC(banc, ReglagesDuBanc{}, dessiner_cibles);
  const RectEcran cible = banc.a_l_ecran(CIBLES[1].rect);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(cible.cx()), std::to_string(cible.cy())}));
  ASSERT_TRUE(banc.attendre_sans_repeindre([&] { return banc.decrit("infobulle").has_value(); }, 3000ms));
  ASSERT_TRUE(xdotool({"click", "1"}));
  ASSERT_TRUE(banc.attendre([&] { return !banc.decrit("infobulle"); }));
  // Resting there past the delay, frames coming all along: it stays away.
  std::this_thread::sleep_for(800ms);
  banc.tours_de_plus(3);
  EXPECT_FALSE(banc.decrit("infobulle"));
  // Away and back: it comes again.
  Banc::garer_le_pointeur();
  banc.tours_de_plus(2);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(cible.cx()), std::to_string(cible.cy())}));
  EXPECT_TRUE(banc.attendre_sans_repeindre([&] { return banc.decrit("infobulle").has_value(); }, 3000ms));
}

}  // namespace
