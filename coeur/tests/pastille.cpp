// Numbered step badge: box, outline and the number centred on it.
#include "pastille.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "texte.hpp"

using namespace coeur;

namespace {

// Width of the bold number's ink at 0.6 × size pixels per em.
float largeur_des_chiffres(std::uint32_t numero, float taille) {
  auto m = mettre_en_page(std::to_string(numero), Graisse::grasse);
  EXPECT_TRUE(m.has_value());
  auto c = chemin_du_texte(*m, {0, 0}, 0.6f * taille);
  EXPECT_TRUE(c.has_value() && c->has_value());
  const Bornes b = *(**c).bornes();
  return b.droite - b.gauche;
}

// Twice the signed area of the polygon through the on-curve points; positive when the
// contour turns clockwise on a screen whose y axis points down.
float aire_orientee(const Chemin& c) {
  std::vector<PointF> sommets;
  std::size_t i = 0;
  for (Chemin::Verbe v : c.verbes()) {
    switch (v) {
      case Chemin::Verbe::Deplacer:
      case Chemin::Verbe::Ligne: sommets.push_back(c.points()[i]); i += 1; break;
      case Chemin::Verbe::Quadratique: sommets.push_back(c.points()[i + 1]); i += 2; break;
      case Chemin::Verbe::Cubique: sommets.push_back(c.points()[i + 2]); i += 3; break;
      case Chemin::Verbe::Fermer: break;
    }
  }
  float aire = 0;
  for (std::size_t k = 0; k < sommets.size(); ++k) {
    const PointF a = sommets[k], b = sommets[(k + 1) % sommets.size()];
    aire += a.x * b.y - b.x * a.y;
  }
  return aire;
}

}  // namespace

TEST(Pastille, BoiteContourEtRayon) {
  using V = Chemin::Verbe;
  const std::vector<V> verbes_attendus = {V::Deplacer, V::Ligne, V::Cubique, V::Ligne, V::Cubique,
                                          V::Ligne,    V::Cubique, V::Ligne, V::Cubique, V::Fermer};
  struct Cas {
    const char* nom;
    std::uint32_t numero;
    float taille;
    FormeEtape forme;
    bool etire;     // wider than high
    float rayon;
  };
  const Cas cas[] = {
      {"7 rond : un cercle", 7, 40, FormeEtape::cercle, false, 20},
      {"7 carré : coins de 8,8", 7, 40, FormeEtape::carre, false, 0.22f * 40},
      {"0 : un seul chiffre", 0, 40, FormeEtape::cercle, false, 20},
      {"1 : étroit", 1, 25, FormeEtape::carre, false, 0.22f * 25},
      {"42 rond : une pilule", 42, 40, FormeEtape::cercle, true, 20},
      {"42 carré", 42, 40, FormeEtape::carre, true, 0.22f * 40},
      {"123 rond", 123, 30, FormeEtape::cercle, true, 15},
      {"1234 rond", 1234, 40, FormeEtape::cercle, true, 20},
      {"plus grand numéro", 4294967295u, 12.5f, FormeEtape::carre, true, 0.22f * 12.5f},
  };
  const Point centre{100.5f, 50.25f};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    auto d = dessin_de_pastille(centre, c.numero, c.taille, c.forme);
    ASSERT_TRUE(d.has_value()) << d.error();
    const Rect& boite = d->boite;

    // Always as high as the size; as wide too unless the number needs more room.
    const float largeur = std::max(c.taille, largeur_des_chiffres(c.numero, c.taille) + 0.5f * c.taille);
    EXPECT_EQ(boite.hauteur, c.taille);
    EXPECT_FLOAT_EQ(boite.largeur, largeur);
    EXPECT_EQ(boite.largeur > c.taille, c.etire);
    EXPECT_FLOAT_EQ(boite.x + 0.5f * boite.largeur, centre.x);
    EXPECT_FLOAT_EQ(boite.y + 0.5f * boite.hauteur, centre.y);

    // The outline fills the box exactly, turning clockwise on screen.
    EXPECT_EQ(d->pastille.verbes(), verbes_attendus);
    const Bornes b = *d->pastille.bornes();
    EXPECT_FLOAT_EQ(b.gauche, boite.x);
    EXPECT_FLOAT_EQ(b.haut, boite.y);
    EXPECT_FLOAT_EQ(b.droite, boite.x + boite.largeur);
    EXPECT_FLOAT_EQ(b.bas, boite.y + boite.hauteur);
    EXPECT_GT(aire_orientee(d->pastille), 0);

    // The corner radius shows in where the top side starts and the right side starts.
    const auto& p = d->pastille.points();
    EXPECT_FLOAT_EQ(p[0].x - boite.x, c.rayon);
    EXPECT_EQ(p[0].y, boite.y);
    EXPECT_FLOAT_EQ(p[4].y - boite.y, c.rayon);
    const float k = 0.5522848f * c.rayon;
    EXPECT_NEAR(p[2].x - p[1].x, k, 1e-4f);

    // The number's ink, not its advance, sits on the centre.
    const Bornes n = *d->chiffres.bornes();
    EXPECT_NEAR(0.5f * (n.gauche + n.droite), centre.x, 1e-4f);
    EXPECT_NEAR(0.5f * (n.haut + n.bas), centre.y, 1e-4f);
  }
}

TEST(Pastille, CercleDUnChiffre) {
  // A one-digit round badge is a circle: its side segments have no length.
  auto d = dessin_de_pastille({0, 0}, 7, 40, FormeEtape::cercle);
  ASSERT_TRUE(d.has_value());
  const auto& p = d->pastille.points();
  EXPECT_EQ(p[0], (PointF{0, -20}));
  EXPECT_EQ(p[1], (PointF{0, -20}));
  EXPECT_EQ(p[4], (PointF{20, 0}));
  EXPECT_EQ(p[5], (PointF{20, 0}));
  EXPECT_EQ(p[8], (PointF{0, 20}));
  EXPECT_EQ(p[12], (PointF{-20, 0}));
  EXPECT_EQ(d->boite, (Rect{-20, -20, 40, 40}));
}

TEST(Pastille, ChiffresToujoursGras) {
  for (FormeEtape forme : {FormeEtape::cercle, FormeEtape::carre}) {
    auto d = dessin_de_pastille({0, 0}, 7, 40, forme);
    ASSERT_TRUE(d.has_value());
    auto gras = chemin_du_texte(*mettre_en_page("7", Graisse::grasse), {0, 0}, 0.6f * 40);
    ASSERT_TRUE(gras.has_value() && gras->has_value());
    const Chemin& attendu = **gras;
    // The same outline, moved as a whole.
    ASSERT_EQ(d->chiffres.verbes(), attendu.verbes());
    const float dx = d->chiffres.points()[0].x - attendu.points()[0].x;
    const float dy = d->chiffres.points()[0].y - attendu.points()[0].y;
    for (std::size_t i = 0; i < attendu.points().size(); ++i) {
      EXPECT_NEAR(d->chiffres.points()[i].x, attendu.points()[i].x + dx, 1e-5f);
      EXPECT_NEAR(d->chiffres.points()[i].y, attendu.points()[i].y + dy, 1e-5f);
    }
  }
}

TEST(Pastille, Messages) {
  constexpr float INFINI = std::numeric_limits<float>::infinity();
  struct Cas {
    const char* nom;
    Point centre;
    float taille;
    std::string message;
  };
  const Cas cas[] = {
      {"taille infinie", {0, 0}, INFINI, "le numéro n'a pas de dessin"},
      {"taille NaN", {0, 0}, std::numeric_limits<float>::quiet_NaN(), "le numéro n'a pas de dessin"},
      {"centre infini", {INFINI, 0}, 40, "le numéro ne se place pas"},
      // The number still fits in floats, the wider badge does not.
      {"pastille au bord des flottants", {3.385e38f, 0}, 1e37f, "la pastille ne se dessine pas"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    auto d = dessin_de_pastille(c.centre, 7, c.taille, FormeEtape::cercle);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error(), c.message);
  }
}

TEST(Pastille, ArithmetiqueEnFlottantsDansLOrdreDesEtapes) {
  // A wide number, a centre and a size that are not round: every point follows the steps'
  // 32-bit float arithmetic to the bit, in their order of operations.
  for (FormeEtape forme : {FormeEtape::cercle, FormeEtape::carre}) {
    SCOPED_TRACE(static_cast<int>(forme));
    const Point centre{456.449524f, -144.270905f};
    const float taille = 89.926506f;
    auto d = dessin_de_pastille(centre, 90817, taille, forme);
    ASSERT_TRUE(d.has_value()) << d.error();

    auto nombre = chemin_du_texte(*mettre_en_page("90817", Graisse::grasse), {0, 0}, 0.6f * taille);
    ASSERT_TRUE(nombre.has_value() && nombre->has_value());
    const Bornes n = *(**nombre).bornes();
    const float wn = n.droite - n.gauche, hn = n.bas - n.haut;
    const float dx = centre.x - (n.gauche + 0.5f * wn), dy = centre.y - (n.haut + 0.5f * hn);
    ASSERT_EQ(d->chiffres.points().size(), (**nombre).points().size());
    for (std::size_t i = 0; i < d->chiffres.points().size(); ++i) {
      ASSERT_EQ(d->chiffres.points()[i].x, (**nombre).points()[i].x + dx);
      ASSERT_EQ(d->chiffres.points()[i].y, (**nombre).points()[i].y + dy);
    }

    const float W = std::max(taille, wn + 0.5f * taille);
    const float L = centre.x - 0.5f * W, T = centre.y - 0.5f * taille;
    const float R = L + W, B = T + taille;
    const float voulu = forme == FormeEtape::cercle ? 0.5f * taille : 0.22f * taille;
    const float r = std::min(std::min(voulu, 0.5f * W), 0.5f * taille);
    const float k = 0.5522848f * r;
    EXPECT_EQ(d->boite, (Rect{L, T, W, taille}));
    const std::vector<PointF> attendus = {
        {L + r, T},
        {R - r, T},
        {R - r + k, T}, {R, T + r - k}, {R, T + r},
        {R, B - r},
        {R, B - r + k}, {R - r + k, B}, {R - r, B},
        {L + r, B},
        {L + r - k, B}, {L, B - r + k}, {L, B - r},
        {L, T + r},
        {L, T + r - k}, {L + r - k, T}, {L + r, T},
    };
    EXPECT_EQ(d->pastille.points(), attendus);
  }
}
