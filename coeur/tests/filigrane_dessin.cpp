#include "filigrane_dessin.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "images_de_test.hpp"

using namespace coeur;

namespace {

using namespace images_de_test;

const Pixel BLANC{255, 255, 255, 255};
const Couleur NOIR{0, 0, 0, 255};
const Couleur ROUGE{255, 0, 0, 255};

struct Modele {
  std::string texte = "ab";
  Graisse graisse = Graisse::grasse;
  Couleur couleur = NOIR;
  std::optional<Couleur> lisere;
  std::optional<ImageRvba> logo;
  std::uint8_t opacite = 100;
  Hauteur hauteur = Hauteur::Relative{4};
  float angle = 0;
  Disposition disposition = Disposition::Ancre{Ancre::bas_droite, 2};

  FiligraneVerifie verifier() const {
    Filigrane f;
    f.texte = texte;
    f.graisse = graisse;
    f.couleur = couleur;
    f.lisere = lisere;
    if (logo) f.logo = Logo(*encoder_png(*logo));
    f.opacite = opacite;
    f.hauteur = hauteur;
    f.angle = angle;
    f.disposition = disposition;
    Resultat<FiligraneVerifie> v = valider_filigrane(f);
    EXPECT_TRUE(v.has_value()) << (v ? "" : afficher_erreur(v.error()));
    return std::move(*v);
  }
};

// The smallest rectangle holding every pixel that differs between two images of one size:
// {x0, y0, x1, y1} with x1 and y1 one past the last; x0 = width when nothing differs.
std::array<std::uint32_t, 4> zone_changee(const ImageRvba& a, const ImageRvba& b) {
  std::array<std::uint32_t, 4> z{a.largeur, a.hauteur, 0, 0};
  for (std::uint32_t y = 0; y < a.hauteur; ++y) {
    for (std::uint32_t x = 0; x < a.largeur; ++x) {
      if (pixel(a, x, y) != pixel(b, x, y)) {
        z = {std::min(z[0], x), std::min(z[1], y), std::max(z[2], x + 1), std::max(z[3], y + 1)};
      }
    }
  }
  return z;
}

TEST(FiligraneDessin, SansTexteNiLogoRendLaMemeImage) {
  Modele m;
  for (const char* texte : {"", "   ", " \n "}) {
    m.texte = texte;
    const FiligraneVerifie f = m.verifier();
    const ImageRvba image = image_bruitee(40, 30);
    EXPECT_TRUE(plan_du_filigrane(f, 40, 30).centres.empty());
    EXPECT_EQ(*apposer_filigrane(f, image), image) << texte;
  }
}

TEST(FiligraneDessin, AncreEnBasADroiteGardeSaMarge) {
  // h = 4 % of 500 = 20, m = 2 % of 500 = 10: the box's right edge at 990, its bottom at 490.
  for (bool lisere : {false, true}) {
    Modele m;
    if (lisere) m.lisere = ROUGE;
    const FiligraneVerifie f = m.verifier();
    const PlanDuFiligrane plan = plan_du_filigrane(f, 1000, 500);
    ASSERT_EQ(plan.centres.size(), 1u);
    const ContenuDeTuile& c = plan.contenu;
    EXPECT_FLOAT_EQ(c.hauteur, 20);
    EXPECT_FLOAT_EQ(c.lisere, lisere ? 2 * std::max(0.07f * c.taille, 1.0f) : 0.0f);
    EXPECT_NEAR(plan.centres[0].x + c.boite_largeur / 2, 990, 1e-3);
    EXPECT_NEAR(plan.centres[0].y + c.boite_hauteur / 2, 490, 1e-3);

    // The drawn pixels stay inside the box.
    const ImageRvba image = image_unie(1000, 500, BLANC);
    const ImageRvba marquee = *apposer_filigrane(f, image);
    const auto z = zone_changee(image, marquee);
    ASSERT_LT(z[0], z[2]);
    EXPECT_LE(z[2], 990u);
    EXPECT_LE(z[3], 490u);
    EXPECT_GE(static_cast<float>(z[0]), plan.centres[0].x - c.boite_largeur / 2 - 1);
    EXPECT_GE(static_cast<float>(z[1]), plan.centres[0].y - c.boite_hauteur / 2 - 1);
  }
}

TEST(FiligraneDessin, LesNeufCasesPlacentLaTuile) {
  Modele m;
  for (int i = 0; i < 9; ++i) {
    m.disposition = Disposition::Ancre{static_cast<Ancre>(i), 2};
    const PlanDuFiligrane plan = plan_du_filigrane(m.verifier(), 1000, 500);
    ASSERT_EQ(plan.centres.size(), 1u);
    const float demi_l = plan.contenu.boite_largeur / 2, demi_h = plan.contenu.boite_hauteur / 2;
    const float attendus_x[] = {10 + demi_l, 500, 990 - demi_l};
    const float attendus_y[] = {10 + demi_h, 250, 490 - demi_h};
    EXPECT_NEAR(plan.centres[0].x, attendus_x[i % 3], 1e-3) << i;
    EXPECT_NEAR(plan.centres[0].y, attendus_y[i / 3], 1e-3) << i;
  }
}

TEST(FiligraneDessin, AncreTropLargeRetrecitJusquAuxMarges) {
  Modele m;
  m.texte = "une ligne bien trop longue pour l'image";
  m.hauteur = Hauteur::Relative{50};
  m.disposition = Disposition::Ancre{Ancre::centre, 5};
  for (float angle : {0.0f, 30.0f, 90.0f, -90.0f}) {
    m.angle = angle;
    const FiligraneVerifie f = m.verifier();
    const PlanDuFiligrane plan = plan_du_filigrane(f, 400, 300);
    const ContenuDeTuile& c = plan.contenu;
    // m = 15: the box fits 370 × 270 and touches one of the two limits.
    EXPECT_LE(c.boite_largeur, 370 * 1.0001f) << angle;
    EXPECT_LE(c.boite_hauteur, 270 * 1.0001f) << angle;
    EXPECT_TRUE(std::fabs(c.boite_largeur - 370) < 0.05f ||
                std::fabs(c.boite_hauteur - 270) < 0.05f)
        << angle;
    EXPECT_LT(c.hauteur, 150) << angle;
    if (std::fabs(angle) == 90) {
      // Upright, the tile's length must fit the image's height.
      EXPECT_NEAR(c.boite_hauteur, c.largeur_contenu + c.lisere, 1e-2);
      EXPECT_NEAR(c.boite_hauteur, 270, 0.05f);
    }
  }
}

TEST(FiligraneDessin, UneMargeImpossibleEstAbandonnee) {
  // 25 % of 1 pixel leaves 0.5 < 1: no margin, the box must fit the whole pixel.
  Modele m;
  m.disposition = Disposition::Ancre{Ancre::haut_gauche, 25};
  const FiligraneVerifie f = m.verifier();
  const PlanDuFiligrane plan = plan_du_filigrane(f, 1, 1);
  ASSERT_EQ(plan.centres.size(), 1u);
  EXPECT_LE(plan.contenu.boite_largeur, 1.0001f);
  EXPECT_LE(plan.contenu.boite_hauteur, 1.0001f);
  EXPECT_NEAR(plan.centres[0].x, plan.contenu.boite_largeur / 2, 1e-6);
  const ImageRvba image = image_unie(1, 1, BLANC);
  EXPECT_TRUE(apposer_filigrane(f, image).has_value());
}

TEST(FiligraneDessin, TuileGeanteSurPetiteImage) {
  // A 2000-pixel tile over a 10 × 10 image: only what falls on the image is drawn.
  Modele m;
  m.texte = "Kestrani";
  m.lisere = ROUGE;
  m.hauteur = Hauteur::Fixe{2000};
  m.angle = 45;
  for (const Disposition& d :
       {Disposition{Disposition::Mosaique{0}}, Disposition{Disposition::Ancre{Ancre::haut, 0}}}) {
    m.disposition = d;
    const ImageRvba image = image_unie(10, 10, BLANC);
    const Resultat<ImageRvba> r = apposer_filigrane(m.verifier(), image);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->largeur, 10u);
  }
}

TEST(FiligraneDessin, MosaiqueSansEcartJointive) {
  Modele m;
  m.disposition = Disposition::Mosaique{0};
  m.hauteur = Hauteur::Fixe{20};
  for (bool lisere : {false, true}) {
    if (lisere) m.lisere = ROUGE;
    const PlanDuFiligrane plan = plan_du_filigrane(m.verifier(), 600, 400);
    const ContenuDeTuile& c = plan.contenu;
    const float sx = c.largeur_contenu + c.lisere, sy = c.hauteur + c.lisere;
    auto present = [&](float x, float y) {
      return std::any_of(plan.centres.begin(), plan.centres.end(), [&](PointF p) {
        return std::fabs(p.x - x) < 1e-3 && std::fabs(p.y - y) < 1e-3;
      });
    };
    // The centre of the image is a lattice point; its row neighbours are one box apart, and the
    // next row is offset by half a step.
    EXPECT_TRUE(present(300, 200));
    EXPECT_TRUE(present(300 + sx, 200));
    EXPECT_TRUE(present(300 - sx, 200));
    EXPECT_TRUE(present(300 + sx / 2, 200 + sy));
    EXPECT_TRUE(present(300 + sx / 2, 200 - sy));
    EXPECT_FALSE(present(300, 200 + sy));
    // Every kept box meets the image.
    for (PointF p : plan.centres) {
      EXPECT_GT(p.x + c.boite_largeur / 2, 0);
      EXPECT_LT(p.x - c.boite_largeur / 2, 600);
      EXPECT_GT(p.y + c.boite_hauteur / 2, 0);
      EXPECT_LT(p.y - c.boite_hauteur / 2, 400);
    }
  }
  // An outline widens the steps.
  m.lisere.reset();
  const float sans = plan_du_filigrane(m.verifier(), 600, 400).contenu.largeur_contenu;
  m.lisere = ROUGE;
  const ContenuDeTuile avec = plan_du_filigrane(m.verifier(), 600, 400).contenu;
  EXPECT_FLOAT_EQ(avec.largeur_contenu, sans);
  EXPECT_GT(avec.lisere, 0);
}

TEST(FiligraneDessin, UnAngleTourneDansLeSensInverseDesAiguilles) {
  // The logo stands at the start of the text: left of the centre at 0 degrees, below it at 90
  // (the text reads upwards), above it at -90.
  struct Cas {
    float angle;
    float dx, dy;  // where the logo lies from the image's centre: sign only
  };
  Modele m;
  m.texte = "abc";
  m.logo = image_unie(8, 8, Pixel{0, 0, 255, 255});
  m.hauteur = Hauteur::Fixe{20};
  m.disposition = Disposition::Ancre{Ancre::centre, 0};
  for (const Cas& c : {Cas{0, -1, 0}, Cas{90, 0, 1}, Cas{-90, 0, -1}}) {
    m.angle = c.angle;
    const ImageRvba r = *apposer_filigrane(m.verifier(), image_unie(200, 200, BLANC));
    double x = 0, y = 0, n = 0;
    for (std::uint32_t py = 0; py < 200; ++py) {
      for (std::uint32_t px = 0; px < 200; ++px) {
        if (pixel(r, px, py) != Pixel{0, 0, 255, 255}) continue;
        x += px + 0.5;
        y += py + 0.5;
        ++n;
      }
    }
    ASSERT_GT(n, 100) << c.angle;
    x = x / n - 100;
    y = y / n - 100;
    EXPECT_TRUE(c.dx == 0 ? std::fabs(x) < 1 : x * c.dx > 10) << c.angle << ": " << x;
    EXPECT_TRUE(c.dy == 0 ? std::fabs(y) < 1 : y * c.dy > 10) << c.angle << ": " << y;
  }

  // The lattice turns with the text about the image's centre: at 90 degrees the next tile of the
  // centre's row stands above it.
  m.disposition = Disposition::Mosaique{0};
  m.angle = 90;
  const PlanDuFiligrane plan = plan_du_filigrane(m.verifier(), 600, 400);
  const float sx = plan.contenu.largeur_contenu + plan.contenu.lisere;
  auto present = [&](float x, float y) {
    return std::any_of(plan.centres.begin(), plan.centres.end(), [&](PointF p) {
      return std::fabs(p.x - x) < 1e-2 && std::fabs(p.y - y) < 1e-2;
    });
  };
  EXPECT_TRUE(present(300, 200));
  EXPECT_TRUE(present(300, 200 - sx));
  EXPECT_TRUE(present(300, 200 + sx));
  EXPECT_FALSE(present(300 + sx, 200));
}

// A text 10 pixels high with an outline, behind a blue 8 × 8 logo.
Modele petite_tuile_avec_logo() {
  Modele m;
  m.texte = "ab";
  m.lisere = ROUGE;
  m.logo = image_unie(8, 8, Pixel{0, 0, 255, 255});
  m.hauteur = Hauteur::Fixe{10};
  return m;
}

TEST(FiligraneDessin, TuileDeMosaiqueCommeTuileAncree) {
  // A lattice so loose that only its centre tile meets the image: it is the anchored tile at
  // the centre, pixel for pixel, outline and logo included.
  Modele m = petite_tuile_avec_logo();
  m.angle = 90;
  m.disposition = Disposition::Mosaique{50};
  const FiligraneVerifie mosaique = m.verifier();
  ASSERT_EQ(plan_du_filigrane(mosaique, 60, 60).centres.size(), 1u);
  m.disposition = Disposition::Ancre{Ancre::centre, 0};
  const ImageRvba image = image_bruitee(60, 60);
  EXPECT_EQ(*apposer_filigrane(mosaique, image), *apposer_filigrane(m.verifier(), image));
}

TEST(FiligraneDessin, TuilesDUneMosaiqueIdentiques) {
  // Small tiles over a larger image are laid from copies of one drawn tile: at the image's
  // centre (a lattice point on whole pixels) the tile is the anchored one, pixel for pixel.
  Modele m = petite_tuile_avec_logo();
  m.disposition = Disposition::Mosaique{10};
  const FiligraneVerifie mosaique = m.verifier();
  const PlanDuFiligrane plan = plan_du_filigrane(mosaique, 400, 300);
  ASSERT_GT(plan.centres.size(), 50u);
  m.disposition = Disposition::Ancre{Ancre::centre, 0};
  const ImageRvba image = image_bruitee(400, 300);
  const ImageRvba a = *apposer_filigrane(mosaique, image),
                  b = *apposer_filigrane(m.verifier(), image);
  const ContenuDeTuile& c = plan.contenu;
  std::size_t changes = 0;
  for (std::uint32_t y = 150 - c.boite_hauteur / 2 - 3; y < 150 + c.boite_hauteur / 2 + 3; ++y) {
    for (std::uint32_t x = 200 - c.boite_largeur / 2 - 3; x < 200 + c.boite_largeur / 2 + 3; ++x) {
      ASSERT_EQ(pixel(a, x, y), pixel(b, x, y)) << x << ", " << y;
      changes += pixel(a, x, y) != pixel(image, x, y);
    }
  }
  EXPECT_GT(changes, 50u);
  // Every tile of the lattice is drawn: the logo of the centre tile and of its right-hand
  // neighbour are blue.
  const float logo_x = 200 - c.largeur_contenu / 2 + 5;
  const float sx = c.largeur_contenu + c.lisere + 30;
  EXPECT_EQ(pixel(a, static_cast<std::uint32_t>(logo_x), 150), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(pixel(a, static_cast<std::uint32_t>(logo_x + sx), 150), (Pixel{0, 0, 255, 255}));
}

TEST(FiligraneDessin, GrandesTuilesDUneMosaiqueAuQuartDePixel) {
  // Tiles too large for sixteen copies within the layer's memory are laid from four, at halves
  // of a pixel. The centre tile (a lattice point on whole pixels) is the anchored tile, pixel for
  // pixel; every other whole tile keeps the same ink, moved to its lattice point within a
  // quarter of a pixel (and some rounding of the edges' coverage).
  Modele m;
  m.texte = "Kestrani 26";
  m.lisere = ROUGE;
  m.hauteur = Hauteur::Fixe{30};
  // Its lattice points fall on three of the four half-pixel phases.
  m.disposition = Disposition::Mosaique{1.25f};
  const FiligraneVerifie mosaique = m.verifier();
  const std::uint32_t L = 300, H = 224;
  const PlanDuFiligrane plan = plan_du_filigrane(mosaique, L, H);
  const ContenuDeTuile& c = plan.contenu;
  // The regime: sixteen copies of the tile outgrow the image, four do not.
  const float tuile = (c.boite_largeur + 8) * (c.boite_hauteur + 8);
  ASSERT_GT(16 * tuile, static_cast<float>(L * H));
  ASSERT_LT(4 * tuile, static_cast<float>(L * H) * 0.8f);
  m.disposition = Disposition::Ancre{Ancre::centre, 0};
  const ImageRvba image = image_unie(L, H, BLANC);
  const ImageRvba a = *apposer_filigrane(mosaique, image), b = *apposer_filigrane(m.verifier(), image);

  // The ink's weight and centre in the tile's box (grown by 3 pixels) around a point.
  struct Encre {
    double poids = 0, x = 0, y = 0;
  };
  const auto encre = [&](const ImageRvba& im, PointF p) {
    Encre e;
    for (auto y = static_cast<std::uint32_t>(p.y - c.boite_hauteur / 2 - 3); y < p.y + c.boite_hauteur / 2 + 3; ++y) {
      for (auto x = static_cast<std::uint32_t>(p.x - c.boite_largeur / 2 - 3); x < p.x + c.boite_largeur / 2 + 3; ++x) {
        const Pixel q = pixel(im, x, y);
        const double w = 3 * 255.0 - q[0] - q[1] - q[2];
        e.poids += w;
        e.x += w * x;
        e.y += w * y;
      }
    }
    e.x /= e.poids;
    e.y /= e.poids;
    return e;
  };
  const PointF centre{L / 2.0f, H / 2.0f};
  const Encre reference = encre(b, centre);
  std::size_t entieres = 0;
  for (const PointF p : plan.centres) {
    if (p.x - c.boite_largeur / 2 < 4 || p.x + c.boite_largeur / 2 > L - 4 || p.y - c.boite_hauteur / 2 < 4 ||
        p.y + c.boite_hauteur / 2 > H - 4) {
      continue;
    }
    ++entieres;
    const Encre e = encre(a, p);
    EXPECT_NEAR(e.poids, reference.poids, reference.poids * 0.01) << p.x << ", " << p.y;
    EXPECT_NEAR(e.x - p.x, reference.x - centre.x, 0.3) << p.x << ", " << p.y;
    EXPECT_NEAR(e.y - p.y, reference.y - centre.y, 0.3) << p.x << ", " << p.y;
  }
  EXPECT_GE(entieres, 6u);
  for (std::uint32_t y = 0; y < H; ++y) {
    for (std::uint32_t x = 0; x < L; ++x) {
      if (std::fabs(x - centre.x) < c.boite_largeur / 2 + 3 && std::fabs(y - centre.y) < c.boite_hauteur / 2 + 3) {
        ASSERT_EQ(pixel(a, x, y), pixel(b, x, y)) << x << ", " << y;
      }
    }
  }
}

TEST(FiligraneDessin, MosaiqueBorneeA4096Tuiles) {
  // A 4-pixel "." with no gap over a large image: the lattice would hold far more than 4096
  // points, so its steps grow instead.
  Modele m;
  m.texte = ".";
  m.hauteur = Hauteur::Fixe{4};
  m.disposition = Disposition::Mosaique{0};
  const FiligraneVerifie f = m.verifier();
  const PlanDuFiligrane plan = plan_du_filigrane(f, 5000, 5000);
  EXPECT_LE(plan.centres.size(), FILIGRANE_TUILES_MAX);
  EXPECT_GT(plan.centres.size(), 1000u);
  // The kept tiles are spread over the whole image, not packed in one corner.
  float min_x = 1e9f, max_x = -1e9f;
  for (PointF p : plan.centres) min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
  EXPECT_LT(min_x, 200);
  EXPECT_GT(max_x, 4800);
  // A very wide, low image: the lattice keeps many columns and never more than 4096 tiles.
  EXPECT_LE(plan_du_filigrane(f, 200000, 4).centres.size(), FILIGRANE_TUILES_MAX);
}

TEST(FiligraneDessin, PixelsHorsDesTuilesIntacts) {
  Modele m;
  m.opacite = 100;
  m.hauteur = Hauteur::Fixe{30};
  m.texte = "Kestrani";
  m.disposition = Disposition::Ancre{Ancre::centre, 0};
  const FiligraneVerifie f = m.verifier();
  const ImageRvba image = image_bruitee(300, 200);
  const ImageRvba marquee = *apposer_filigrane(f, image);
  const PlanDuFiligrane plan = plan_du_filigrane(f, 300, 200);
  const ContenuDeTuile& c = plan.contenu;
  std::size_t changes = 0;
  for (std::uint32_t y = 0; y < 200; ++y) {
    for (std::uint32_t x = 0; x < 300; ++x) {
      const bool dehors = x + 1 < plan.centres[0].x - c.boite_largeur / 2 ||
                          x > plan.centres[0].x + c.boite_largeur / 2 + 1 ||
                          y + 1 < plan.centres[0].y - c.boite_hauteur / 2 ||
                          y > plan.centres[0].y + c.boite_hauteur / 2 + 1;
      if (dehors) {
        ASSERT_EQ(pixel(marquee, x, y), pixel(image, x, y)) << x << ", " << y;
      } else if (pixel(marquee, x, y) != pixel(image, x, y)) {
        ++changes;
      }
    }
  }
  EXPECT_GT(changes, 100u);
  // The same call again gives the same pixels; the input was not touched.
  EXPECT_EQ(*apposer_filigrane(f, image), marquee);
  EXPECT_EQ(image, image_bruitee(300, 200));
}

TEST(FiligraneDessin, LEncreHorsDeLaBoiteNEstPasCoupee) {
  // Inter stacks the accent of Ǻ (and of Å's ring, Vietnamese capitals...) above its ascender,
  // out of the line box the tile is placed by; a layer made of the boxes alone cut it off.
  for (bool lisere : {false, true}) {
    Modele m;
    m.texte = "Ǻ";
    m.hauteur = Hauteur::Fixe{60};
    m.disposition = Disposition::Ancre{Ancre::centre, 0};
    if (lisere) m.lisere = ROUGE;
    const FiligraneVerifie f = m.verifier();
    const PlanDuFiligrane plan = plan_du_filigrane(f, 200, 150);
    ASSERT_EQ(plan.centres.size(), 1u);
    const ContenuDeTuile& c = plan.contenu;
    const float haut_du_texte = plan.centres[0].y - c.hauteur / 2;
    const auto chemin = chemin_du_texte(*f.mise_en_page(), Point{0, 0}, c.taille);
    ASSERT_TRUE(chemin && *chemin);
    const float debord = -(*chemin)->bornes()->haut;
    ASSERT_GT(debord, 5) << "the accent rises above the box";

    const ImageRvba image = image_unie(200, 150, BLANC);
    const auto z = zone_changee(image, *apposer_filigrane(f, image));
    EXPECT_LE(static_cast<float>(z[1]), haut_du_texte - debord - c.lisere / 2 + 1) << lisere;
    EXPECT_GE(static_cast<float>(z[1]), haut_du_texte - debord - c.lisere / 2 - 2) << lisere;
  }
}

TEST(FiligraneDessin, OpaciteEtLisere) {
  Modele m;
  m.texte = "H";
  m.hauteur = Hauteur::Fixe{60};
  m.disposition = Disposition::Ancre{Ancre::centre, 0};
  m.couleur = NOIR;
  const ImageRvba image = image_unie(120, 100, BLANC);

  // Full strength: the glyph's inside is exactly the text colour.
  const ImageRvba pleine = *apposer_filigrane(m.verifier(), image);
  std::size_t noirs = 0;
  for (std::uint32_t y = 0; y < 100; ++y)
    for (std::uint32_t x = 0; x < 120; ++x) noirs += pixel(pleine, x, y) == Pixel{0, 0, 0, 255};
  EXPECT_GT(noirs, 200u);

  // Opacity 1 %: nothing moves by more than three steps.
  m.opacite = 1;
  const ImageRvba faible = *apposer_filigrane(m.verifier(), image);
  for (std::size_t i = 0; i < faible.pixels.size(); ++i) {
    ASSERT_GE(faible.pixels[i] + 3, image.pixels[i]) << i;
  }
  EXPECT_NE(faible, image);

  // With an outline, a red band surrounds the black glyph: along the middle row, the first
  // touched pixel is red and the black begins a couple of pixels later.
  m.opacite = 100;
  m.lisere = ROUGE;
  const ImageRvba bordee = *apposer_filigrane(m.verifier(), image);
  const std::uint32_t y = 50;
  std::uint32_t premier = 0, noir = 0;
  for (std::uint32_t x = 0; x < 120 && !noir; ++x) {
    const Pixel p = pixel(bordee, x, y);
    if (!premier && p != BLANC) premier = x;
    if (p == Pixel{0, 0, 0, 255}) noir = x;
  }
  ASSERT_GT(premier, 0u);
  ASSERT_GT(noir, premier);
  EXPECT_EQ(pixel(bordee, premier + 1, y), (Pixel{255, 0, 0, 255}));
  EXPECT_LE(noir - premier, 5u);
}

TEST(FiligraneDessin, LogoReduitOuAgrandi) {
  Modele m;
  m.texte = "";
  m.disposition = Disposition::Ancre{Ancre::centre, 0};
  m.hauteur = Hauteur::Fixe{16};
  // A logo alone: no gap, as wide as its aspect says.
  for (std::uint32_t cote : {64u, 4u}) {
    m.logo = image_unie(cote * 2, cote, Pixel{0, 0, 255, 255});
    m.hauteur = Hauteur::Fixe{cote == 64 ? 16.0f : 40.0f};
    const FiligraneVerifie f = m.verifier();
    const PlanDuFiligrane plan = plan_du_filigrane(f, 200, 200);
    const float h = cote == 64 ? 16 : 40;
    EXPECT_FLOAT_EQ(plan.contenu.ecart, 0);
    EXPECT_FLOAT_EQ(plan.contenu.largeur_logo, 2 * h);
    EXPECT_FLOAT_EQ(plan.contenu.largeur_contenu, 2 * h);

    const ImageRvba marquee = *apposer_filigrane(f, image_unie(200, 200, BLANC));
    // The blue logo covers its box, centred, exactly h tall and 2h wide.
    const auto z = zone_changee(image_unie(200, 200, BLANC), marquee);
    EXPECT_NEAR(z[2] - z[0], 2 * h, 2) << cote;
    EXPECT_NEAR(z[3] - z[1], h, 2) << cote;
    EXPECT_EQ(pixel(marquee, 100, 100), (Pixel{0, 0, 255, 255})) << cote;
  }
  // Logo and text: a quarter of the height between them.
  m.texte = "ab";
  m.hauteur = Hauteur::Fixe{16};
  const PlanDuFiligrane plan = plan_du_filigrane(m.verifier(), 200, 200);
  EXPECT_FLOAT_EQ(plan.contenu.ecart, 4);
  EXPECT_FLOAT_EQ(plan.contenu.largeur_contenu, 32 + 4 + plan.contenu.largeur_texte);
}

TEST(FiligraneDessin, LogoReduitDansDesRapportsQuelconques) {
  // Reduction ratios whose edge weights do not add up to one before the reducer evens them out:
  // a 12 × 7 logo to 5 pixels high, a 7 × 7 one to 5. The logo still comes out in its colour.
  struct Cas {
    std::uint32_t largeur, hauteur;
    float h;
  };
  for (const Cas& c : {Cas{12, 7, 5}, Cas{7, 7, 5}, Cas{12, 22, 15}}) {
    Modele m;
    m.texte = "";
    m.disposition = Disposition::Ancre{Ancre::centre, 0};
    m.hauteur = Hauteur::Fixe{c.h};
    m.logo = image_unie(c.largeur, c.hauteur, Pixel{0, 0, 255, 255});
    const Resultat<ImageRvba> r = apposer_filigrane(m.verifier(), image_unie(40, 40, BLANC));
    ASSERT_TRUE(r) << c.largeur << " × " << c.hauteur;
    EXPECT_EQ(pixel(*r, 20, 20), (Pixel{0, 0, 255, 255})) << c.largeur << " × " << c.hauteur;
  }
}

TEST(FiligraneDessin, LogoTranslucideReduitResteValide) {
  // A half-transparent logo reduced 8 times: the layer stays premultiplied and the colours
  // come out near the logo's own.
  Modele m;
  m.texte = "";
  m.disposition = Disposition::Ancre{Ancre::centre, 0};
  m.hauteur = Hauteur::Fixe{10};
  m.logo = image_unie(80, 80, Pixel{200, 40, 10, 128});
  const ImageRvba image = image_unie(50, 50, Pixel{0, 0, 0, 0});
  const ImageRvba marquee = *apposer_filigrane(m.verifier(), image);
  const Pixel centre = pixel(marquee, 25, 25);
  EXPECT_NEAR(centre[3], 128, 2);
  EXPECT_NEAR(centre[0], 200, 3);
  EXPECT_NEAR(centre[1], 40, 3);
  EXPECT_NEAR(centre[2], 10, 3);
}

TEST(FiligraneDessin, ImageTresLarge) {
  // Wider than any A8 tile of the rasteriser: the layer still reaches the far right.
  Modele m;
  m.texte = "Kestrani";
  m.hauteur = Hauteur::Relative{20};
  m.disposition = Disposition::Mosaique{10};
  m.angle = 15;
  const FiligraneVerifie f = m.verifier();
  const ImageRvba image = image_unie(40000, 200, BLANC);
  const ImageRvba marquee = *apposer_filigrane(f, image);
  const auto z = zone_changee(image, marquee);
  EXPECT_LT(z[0], 1000u);
  EXPECT_GT(z[2], 39000u);
  m.disposition = Disposition::Ancre{Ancre::droite, 2};
  const auto z2 = zone_changee(image, *apposer_filigrane(m.verifier(), image));
  EXPECT_GT(z2[0], 39000u);
  EXPECT_LT(z2[0], z2[2]);
}

}  // namespace
