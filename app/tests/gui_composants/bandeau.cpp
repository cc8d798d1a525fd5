// The message banner and the application icon's texture in a real window: the banner's pixels
// in every look, its timing with no input but its own repaints, its wrap widths and its click.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "banc.hpp"
#include "composants/bandeau.hpp"
#include "composants/titre.hpp"
#include "icone_application.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;
using boite::Couleur;
using boite::Rect;
using boite::Ui;
using boite::Vec2;
using kestrani::GenreMessage;
using kestrani::MessageHorodate;
using Horloge = std::chrono::steady_clock;

MessageHorodate message(std::string texte, GenreMessage genre, Horloge::duration age = 0s) {
  return {std::move(texte), Horloge::now() - age, genre};
}

const Rect ZONE({20, 20}, {620, 400});

class Saveurs : public ::testing::TestWithParam<std::tuple<const char*, bool>> {
 protected:
  ReglagesDuBanc reglages() const { return {std::get<0>(GetParam()), std::get<1>(GetParam())}; }
};

// Two banners of two windows' keys: a failure and a success, fully shown.
TEST_P(Saveurs, LeBandeauEnPlace) {
  std::optional<MessageHorodate> echec, reussite;
  DEMARRER_BANC(banc, reglages(), [&](Ui& ui) {
    kestrani::bandeau_messages(ui, ZONE, echec, "essai-echec");
    kestrani::bandeau_messages(ui, Rect({20, 20}, {620, 300}), reussite, "essai-reussite");
  });
  // Set once the window runs (its start may take seconds on a loaded machine); the success is
  // dated a little ahead so that it stays for the whole test.
  banc.sous_verrou([&] {
    echec = message("Échec de l'essai", GenreMessage::Echec);
    reussite = message("Réussite", GenreMessage::Information, -20s);
    return 0;
  });
  const kestrani::Palette p = banc.palette();
  const kestrani::Mesures m = banc.mesures();
  const bool windows = m.style_de_plateforme == 1;
  // Both banners in place in one frame's record: 6 above the bottom of their zones.
  Rect e, r;
  ASSERT_TRUE(banc.attendre([&] {
    bool echec = false, reussite = false;
    for (const boite::WidgetDecrit& w : banc.widgets()) {
      if (w.libelle == "Échec de l'essai") e = w.rect, echec = true;
      if (w.libelle == "Réussite") r = w.rect, reussite = true;
    }
    return echec && reussite && e.max.y == ZONE.max.y - 6 && r.max.y == 300 - 6;
  })) << "the banners did not slide into place";
  EXPECT_NEAR(e.centre().x, ZONE.centre().x, 1);  // the area's corner lies on a whole pixel
  EXPECT_EQ(e.hauteur(), windows ? 48 : 36);
  // The fill (opaque on Windows; elsewhere nearly so, over the shadow); the failure's sign in its
  // colour, the success's check mark in the look's. The frame that put the banners in place may
  // still be on its way to the screen, the previous one fading them in.
  const Rvb fond = rvb(kestrani::composer_sur(p.fond, p.fond_bandeau));
  const Vec2 dans_le_fond{e.max.x - 4.5f, e.centre().y};
  const int tolerance = windows ? 0 : 6;
  const auto c = banc.capture([&](const Capture& c) { return ecart(pixel(banc, c, dans_le_fond), fond) <= tolerance; });
  ASSERT_TRUE(c);
  EXPECT_LE(ecart(pixel(banc, *c, dans_le_fond), fond), tolerance);
  const float marge = windows ? 14 : 16;
  const Rect signe = Rect::depuis_taille({e.min.x + marge, e.centre().y - 9}, {18, 18});
  EXPECT_TRUE(contient(banc, *c, signe, p.danger_bandeau, 24));
  const Couleur coche = !windows ? p.texte_bandeau
                        : p.sombre ? Couleur::opaque(108, 203, 95)
                                   : Couleur::opaque(15, 123, 15);
  EXPECT_TRUE(contient(banc, *c, Rect::depuis_taille({r.min.x + marge, r.centre().y - 9}, {18, 18}), coche, 24));
  // The corner: Windows keeps the window radius, the others are pills (their corner pixel is the
  // background, or the shadow over it).
  EXPECT_NE(pixel(banc, *c, e.min + Vec2{0.5f, 0.5f}), fond);
}

// A message of thousands of characters (one sentence for each of sixty captures) in a tall zone
// and in a low one: the banner stays inside its zone, 6 from its bottom as from its top, and
// shows the first lines of the text, the last one cut with "…", over the whole of its height and
// inside its fill.
TEST_P(Saveurs, UnMessageTropLongResteDansSaZone) {
  std::string long_texte;
  for (int i = 0; i < 60; ++i)
    long_texte +=
        "/home/u/Images/Kestrani/2024-05 : un lien, et la bibliothèque ne suit pas les liens qu'elle contient ; ";
  long_texte += "fin";
  const Rect haute({10, 10}, {320, 410}), basse({330, 330}, {630, 410});
  std::optional<MessageHorodate> dans_la_haute, dans_la_basse;
  ReglagesDuBanc r = reglages();
  r.taille = {640, 420};
  DEMARRER_BANC(banc, r, [&](Ui& ui) {
    kestrani::bandeau_messages(ui, haute, dans_la_haute, "haute");
    kestrani::bandeau_messages(ui, basse, dans_la_basse, "basse");
  });
  banc.sous_verrou([&] {
    dans_la_haute = message(long_texte, GenreMessage::Echec);
    dans_la_basse = message(long_texte + " ", GenreMessage::Echec);
    return 0;
  });
  const kestrani::Palette p = banc.palette();
  for (const auto& [zone, texte] : {std::pair(haute, long_texte), std::pair(basse, long_texte + " ")}) {
    SCOPED_TRACE(zone.min.y);
    // In place once it has slid down: 6 above the bottom of its zone (its corner on a whole pixel).
    std::optional<boite::WidgetDecrit> b;
    ASSERT_TRUE(banc.attendre(
        [&] { return (b = banc.decrit(texte)) && std::abs(b->rect.max.y - (zone.max.y - 6)) < 1; }))
        << (b ? b->rect.max.y : -1);
    ASSERT_GE(b->rect.min.y, zone.min.y + 5) << b->rect.hauteur();
    // Several lines in the tall zone, at least one in the low one.
    EXPECT_GT(b->rect.hauteur(), zone.hauteur() / 2);
    // The text is drawn near the banner's top as near its bottom, over the banner's fill: its
    // corners are rounded, never an oval the text runs out of.
    const bool windows = banc.mesures().style_de_plateforme == 1;
    const Rvb fond = rvb(kestrani::composer_sur(p.fond, p.fond_bandeau));
    const int tolere = windows ? 0 : 6;
    const auto gauche = [&] { return b->rect.min.x + (windows ? 14 : 16) + 28; };
    const auto lignes = [&] { return std::array{b->rect.min.y + 9, b->rect.max.y - 9 - 20}; };
    // The fill beside the text, at its first and last lines. Until the banner has faded in whole,
    // its shadow shows through the fill more at some of these places than at others: the screen
    // is read again, with the banner as last drawn, until they all show the fill or the tries end.
    const auto fond_autour = [&](const Capture& c) {
      return std::ranges::all_of(lignes(), [&](float y) {
        return ecart(pixel(banc, c, {gauche() - 3.5f, y + 2.5f}), fond) <= tolere &&
               ecart(pixel(banc, c, {b->rect.max.x - 16.5f, y + 5.5f}), fond) <= tolere;
      });
    };
    const auto c = banc.capture([&](const Capture& c) { return (b = banc.decrit(texte)) && fond_autour(c); });
    ASSERT_TRUE(c && b);
    for (const float y : lignes()) {
      EXPECT_TRUE(contient(banc, *c, Rect::depuis_taille({gauche(), y}, {200, 20}), p.texte_bandeau, 40)) << y;
      EXPECT_LE(ecart(pixel(banc, *c, {gauche() - 3.5f, y + 2.5f}), fond), tolere) << y;
      EXPECT_LE(ecart(pixel(banc, *c, {b->rect.max.x - 16.5f, y + 5.5f}), fond), tolere) << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bandeau, Saveurs,
                         ::testing::Combine(::testing::Values("macos", "windows", "linux"), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_sombre" : "_clair");
                         });

// A success shows for 4 s after its instant, a failure for 10 s; then the banner slides out with
// no input at all (it asks for its frames itself), while the window still holds the message.
TEST(Bandeau, DureesEtRepeinteALEcheance) {
  for (auto [genre, duree] : {std::pair(GenreMessage::Information, 4.0), std::pair(GenreMessage::Echec, 10.0)}) {
    SCOPED_TRACE(duree);
    const auto age = std::chrono::duration_cast<Horloge::duration>(std::chrono::duration<double>(duree - 2.5));
    std::optional<MessageHorodate> m;
    double derniere = 0;    // the message's age at the latest frame
    int tours = 0;
    bool trop_tot = false;  // a frame before the end found the banner gone from the previous one
    DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
      kestrani::bandeau_messages(ui, ZONE, m, "essai");
      if (!m) return;
      derniere = std::chrono::duration<double>(Horloge::now() - m->instant).count();
      bool dessine = false;
      for (const auto& w : ui.ctx().widgets(boite::ID_RACINE)) dessine |= w.libelle == "Bientôt fini";
      if (++tours > 2 && !dessine && derniere < duree - 0.05) trop_tot = true;
    });
    banc.sous_verrou([&] {
      m = message("Bientôt fini", genre, age);
      return 0;
    });
    ASSERT_TRUE(banc.attendre([&] { return banc.widget("Bientôt fini").has_value(); }));
    // Frames come by themselves when the time is up and while the banner slides out (0.24 s).
    ASSERT_TRUE(banc.attendre_sans_repeindre([&] { return derniere >= duree + 0.1; }, 6000ms)) << derniere;
    EXPECT_TRUE(banc.attendre([&] { return !banc.widget("Bientôt fini"); }, 2000ms));
    banc.sous_verrou([&] {
      EXPECT_FALSE(trop_tot);
      EXPECT_TRUE(m.has_value());
      return 0;
    });
  }
}

// The text wraps at the zone's width less 96, between 120 and 620.
TEST(Bandeau, LargeurDEnveloppe) {
  const std::string long_texte(
      "Le dossier de la bibliothèque n'a pas pu être lu parce qu'un fichier y porte un nom que le "
      "système refuse, et la lecture s'est arrêtée avant la fin du mois en cours.");
  std::optional<MessageHorodate> etroit, large, court;
  ReglagesDuBanc r;
  r.taille = {1100, 700};
  DEMARRER_BANC(banc, r, [&](Ui& ui) {
    kestrani::bandeau_messages(ui, Rect({20, 20}, {220, 300}), etroit, "etroit");
    kestrani::bandeau_messages(ui, Rect({40, 300}, {1040, 500}), large, "large");
    kestrani::bandeau_messages(ui, Rect({40, 500}, {1040, 690}), court, "court");
  });
  banc.sous_verrou([&] {
    etroit = message(long_texte, GenreMessage::Echec);
    large = message(long_texte + " " + long_texte, GenreMessage::Echec);
    court = message("Court", GenreMessage::Echec);
    return 0;
  });
  ASSERT_TRUE(banc.attendre([&] { return banc.decrit(long_texte) && banc.decrit("Court"); }));
  // Windows look: margins 14 each side, the sign and its gap 28, 2 more.
  const float autour = 14 + 18 + 10 + 14 + 2;
  const Rect e = banc.decrit(long_texte)->rect;
  EXPECT_LE(e.largeur(), 120 + autour);
  EXPECT_GT(e.largeur(), 100 + autour);
  EXPECT_GT(e.hauteur(), 48);  // several lines
  const Rect l = banc.decrit(long_texte + " " + long_texte)->rect;
  EXPECT_LE(l.largeur(), 620 + autour);
  EXPECT_GT(l.largeur(), 560 + autour);
  const Rect c = banc.decrit("Court")->rect;
  EXPECT_LT(c.largeur(), 100 + autour);
  EXPECT_EQ(c.hauteur(), 48);
}

TEST(Bandeau, UnClicEfface) {
  std::optional<MessageHorodate> m;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) { kestrani::bandeau_messages(ui, ZONE, m, "essai"); });
  banc.sous_verrou([&] {
    m = message("Clique-moi", GenreMessage::Echec);
    return 0;
  });
  ASSERT_TRUE(banc.attendre([&] { return banc.widget("Clique-moi").has_value(); }));
  // The banner slides in: it is clicked where it rests, once two frames show it in one place.
  std::optional<RectEcran> b = banc.widget("Clique-moi"), avant;
  for (int i = 0; i < 200 && !(avant && b && avant->cx() == b->cx() && avant->cy() == b->cy()); ++i) {
    avant = b;
    ASSERT_TRUE(banc.tours_de_plus(1));
    b = banc.widget("Clique-moi");
  }
  ASSERT_TRUE(b && avant && avant->cy() == b->cy());
  ASSERT_TRUE(cliquer(b->cx(), b->cy()));
  EXPECT_TRUE(banc.attendre([&] { return !m.has_value(); }));
  banc.tours_de_plus(2);
  EXPECT_FALSE(banc.widget("Clique-moi"));
}

// The icon texture is made once and holds the icon as drawn at 128 pixels.
TEST(IconeDeLApplication, UneTextureFaiteUneFois) {
  std::optional<boite::Texture> premiere;
  bool meme = true;
  DEMARRER_BANC(banc, ReglagesDuBanc{}, [&](Ui& ui) {
    const boite::Texture t = kestrani::texture_icone_application(ui.ctx());
    if (!premiere) premiere = t;
    meme = meme && t == *premiere && kestrani::texture_icone_application(ui.ctx()) == t;
    ui.peintre().image(t, Rect::depuis_taille({100, 100}, {128, 128}));
  });
  banc.tours_de_plus(3);
  banc.sous_verrou([&] {
    EXPECT_TRUE(meme);
    EXPECT_EQ(premiere->taille(), Vec2(128, 128));
    EXPECT_EQ(premiere->nom(), "icone-de-l-application");
    return 0;
  });
  const coeur::ImageRvba attendue = kestrani::dessiner_icone_application(128);
  const auto c = banc.capture();
  ASSERT_TRUE(c);
  int opaques = 0, differents = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const std::uint8_t* px = &attendue.pixels[(static_cast<std::size_t>(y) * 128 + x) * 4];
      if (px[3] != 255) continue;
      ++opaques;
      if (ecart(pixel(banc, *c, {100.5f + x, 100.5f + y}), Rvb{px[0], px[1], px[2]}) > 0) ++differents;
    }
  EXPECT_GT(opaques, 12000);
  EXPECT_EQ(differents, 0);
}

}  // namespace
