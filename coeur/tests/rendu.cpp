/*
 * Tests for flattening a document onto a loaded original. Each test pairs an image wrapped by
 * charge with a Document from document_pour whose origin matches it, then runs
 * aplatir_sans_filigrane, aplatir_document or aplatir_depuis_octets and checks chosen pixels or
 * exact error texts. The tests pin the order of refusals: fingerprint first, then document
 * validation, then declared size. The frame tests also read the prepared-frame cache kept inside
 * the const OriginalCharge, under its lock. That shows one preparation is reused across calls and
 * threads, and is replaced only by a frame that validates.
 */
#include "rendu.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "images_de_test.hpp"

#include "filigrane_dessin.hpp"

using namespace coeur;

namespace {

using namespace images_de_test;

// Output pixels are compared as Pixel, while annotations take Couleur; NOIR_P is the Pixel form of
// NOIR for those comparisons.
const Pixel BLANC{255, 255, 255, 255};
const Pixel NOIR_P{0, 0, 0, 255};
const Couleur NOIR{0, 0, 0, 255};
const Couleur ROUGE{255, 0, 0, 255};
const Couleur BLEU{0, 0, 255, 255};
// Both the loaded original and every document use this fingerprint, so the fingerprint check
// passes unless a test changes one side, as the 'b' cases do.
const std::string EMPREINTE(64, 'a');

OriginalCharge charge(ImageRvba image) {
  OriginalCharge o;
  o.empreinte = EMPREINTE;
  o.image = std::move(image);
  return o;
}

Document document_pour(const ImageRvba& image, std::vector<Annotation> annotations = {},
                       std::optional<Cadre> cadre = std::nullopt) {
  Document d;
  d.format = std::string(FORMAT_DOCUMENT);
  d.origine = Origine{"a.png", EMPREINTE, image.largeur, image.hauteur};
  d.annotations = std::move(annotations);
  d.cadre = std::move(cadre);
  return d;
}

// Flattens the annotations over the image, which must succeed.
ImageRvba aplatir(const ImageRvba& image, std::vector<Annotation> annotations) {
  const OriginalCharge o = charge(image);
  Resultat<ImageRvba> r = aplatir_sans_filigrane(o, document_pour(image, std::move(annotations)));
  EXPECT_TRUE(r.has_value()) << (r ? "" : afficher_erreur(r.error()));
  // On failure the EXPECT has already recorded the error, and the input is returned so that the
  // caller's pixel checks still run on a valid image.
  return r ? std::move(*r) : image;
}

// Counts exact matches only, so anti-aliased edge pixels of a shape are left out of the count.
std::size_t compter(const ImageRvba& im, Pixel p) {
  std::size_t n = 0;
  for (std::uint32_t y = 0; y < im.hauteur; ++y)
    for (std::uint32_t x = 0; x < im.largeur; ++x) n += pixel(im, x, y) == p;
  return n;
}

Annotation texte(Point position, std::string t, float taille, Couleur couleur,
                 std::optional<Trace> contour = std::nullopt) {
  return {Annotation::Texte{position, std::move(t), taille, couleur, Graisse::grasse, contour}};
}

Annotation masque_rect(RectPx r, GenreMasque motif) {
  return {Annotation::Masque{ZoneMasque{ZoneMasque::Rectangle{r}}, std::move(motif)}};
}

// ---------------------------------------------------------------------------------------------
// Order of the checks

TEST(Aplatir, SansRienLImageRevientOctetPourOctet) {
  // With no annotations and no frame, even a noisy image must come back identical.
  const ImageRvba image = image_bruitee(37, 23);
  const OriginalCharge o = charge(image);
  EXPECT_EQ(*aplatir_sans_filigrane(o, document_pour(image)), image);
  // Translucent pixels included, and the same with an annotation far from them.
  ImageRvba translucide = image_unie(30, 10, Pixel{200, 100, 50, 128});
  const ImageRvba r =
      aplatir(translucide, {masque_rect({0, 0, 2, 2}, {GenreMasque::Aplat{ROUGE}})});
  // The 2 × 2 red fill replaces the pixel rather than blending with the alpha-128 pixel under it,
  // and (2, 0), just past its right edge, is untouched.
  EXPECT_EQ(pixel(r, 0, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(pixel(r, 29, 9), (Pixel{200, 100, 50, 128}));
  EXPECT_EQ(pixel(r, 2, 0), (Pixel{200, 100, 50, 128}));
}

TEST(Aplatir, EmpreinteAvantToutAutreControle) {
  const ImageRvba image = image_unie(8, 6, BLANC);
  OriginalCharge o = charge(image);
  o.empreinte = std::string(64, 'b');
  Document d = document_pour(image);
  d.format = "autre";  // invalid as well: the fingerprint is reported first
  const Resultat<ImageRvba> r = aplatir_sans_filigrane(o, d);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            Erreur::origine_differente("l'image chargée a l'empreinte " + std::string(64, 'b') +
                                       ", le document annote l'image d'empreinte " + EMPREINTE));
}

TEST(Aplatir, ValidationPuisTaille) {
  const ImageRvba image = image_unie(800, 600, BLANC);
  const OriginalCharge o = charge(image);
  Document d = document_pour(image);
  d.origine.hauteur = 601;
  Resultat<ImageRvba> r = aplatir_sans_filigrane(o, d);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), Erreur::origine_differente(
                           "image de 800 × 600, le document annote une image de 800 × 601"));

  // An invalid annotation is reported before the size.
  d.annotations.push_back({Annotation::Ligne{{1, 1}, {1, 1}, Trace{NOIR, 2}}});
  // The line with equal endpoints makes the document invalid, and that is reported instead of the
  // 601 height mismatch; annotations are numbered from 1.
  r = aplatir_sans_filigrane(o, d);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().variante, Erreur::Variante::DocumentInvalide);
  EXPECT_EQ(afficher_erreur(r.error()),
            "document invalide : annotation n° 1 (ligne) : ses deux extrémités sont confondues");
}

// ---------------------------------------------------------------------------------------------
// Annotation kinds

TEST(Aplatir, LigneAuxBoutsRonds) {
  const ImageRvba r =
      aplatir(image_unie(60, 40, BLANC), {{Annotation::Ligne{{20, 20}, {40, 20}, Trace{NOIR, 6}}}});
  // Half width is 3: pixel (30, 19) has its centre 0.5 px from the axis and is covered, while (30,
  // 23) has its centre 3.5 px away and is not.
  EXPECT_EQ(pixel(r, 30, 19), NOIR_P);
  EXPECT_EQ(pixel(r, 30, 23), BLANC);  // beyond the half width
  // Round caps reach past the ends: (17.5, 20.5) lies 2.55 px from (20, 20).
  EXPECT_NE(pixel(r, 17, 20), BLANC);
  EXPECT_EQ(pixel(r, 15, 20), BLANC);
}

struct CasDeFleche {
  Point de, vers;
  std::vector<std::pair<std::array<std::uint32_t, 2>, bool>> pixels;  // covered or not
};

TEST(Aplatir, GeometrieDeLaFleche) {
  // The two cases show the head capped by the arrow's length: 16 px long for a width of 4, but
  // only 10 when the whole arrow is 10 long.
  const CasDeFleche cas[] = {
      // Length 10, width 4: all head, 10 long and 10 wide, no shaft.
      {{20, 30},
       {30, 30},
       {{{21, 30}, true},
        {{25, 29}, true},
        {{25, 26}, false},
        {{19, 30}, false},
        {{17, 30}, false},
        {{30, 30}, false}}},
      // Length 100, width 4: shaft up to 16 px before the tip, head 16 long and 16 wide.
      {{10, 50},
       {110, 50},
       {{{50, 49}, true},
        {{50, 53}, false},
        {{50, 44}, false},
        {{95, 44}, true},
        {{95, 41}, false},
        {{111, 50}, false},
        {{106, 50}, true},
        // Butt caps: the shaft starts at the tail, nothing behind it.
        {{10, 50}, true},
        {{8, 50}, false}}},
  };
  for (const CasDeFleche& c : cas) {
    const ImageRvba r =
        aplatir(image_unie(130, 100, BLANC), {{Annotation::Fleche{c.de, c.vers, Trace{NOIR, 4}}}});
    for (const auto& [xy, couvert] : c.pixels) {
      if (couvert) {
        // The tip's x in the message tells which case failed.
        EXPECT_EQ(pixel(r, xy[0], xy[1]), NOIR_P) << c.vers.x << ": " << xy[0] << ", " << xy[1];
      } else {
        EXPECT_EQ(pixel(r, xy[0], xy[1]), BLANC) << c.vers.x << ": " << xy[0] << ", " << xy[1];
      }
    }
  }
}

TEST(Aplatir, RectangleFondSousLeTrait) {
  const Couleur bleu_translucide{0, 0, 255, 128};
  const ImageRvba r =
      aplatir(image_unie(40, 40, BLANC),
              {{Annotation::Rectangle{{10, 10, 20, 20}, Trace{bleu_translucide, 4}, ROUGE}}});
  // Opaque red fill at the centre; the stroke is 4 wide, centred on the edge at x = 10, so it
  // spans x 8 to 12.
  EXPECT_EQ(pixel(r, 20, 20), (Pixel{255, 0, 0, 255}));
  // Inside the edge the stroke lies over the fill, outside over the white image.
  const Pixel dedans = pixel(r, 11, 20), dehors = pixel(r, 8, 20);
  // Pixel 11 lies inside the fill, so the half-transparent blue lands on red: high red and almost
  // no green. Pixel 8 lies outside, so blue over white keeps about half of the white's green.
  EXPECT_GT(dedans[0], 100);
  EXPECT_LT(dedans[1], 5);
  EXPECT_GT(dehors[1], 100);
  EXPECT_EQ(pixel(r, 6, 20), BLANC);
  // Miter joins square the outer corners.
  const ImageRvba angle = aplatir(image_unie(40, 40, BLANC),
                                  {{Annotation::Rectangle{{10, 10, 20, 20}, Trace{BLEU, 4}, {}}}});
  // (8.5, 8.5) is 2.12 px from the corner (10, 10), beyond the half width of 2, so only a squared
  // corner covers it; (31, 31) does the same at (30, 30). With no fill, the inside stays white.
  EXPECT_EQ(pixel(angle, 8, 8), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(pixel(angle, 31, 31), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(pixel(angle, 20, 20), BLANC);
}

TEST(Aplatir, EllipseInscrite) {
  const ImageRvba r = aplatir(image_unie(60, 40, BLANC),
                              {{Annotation::Ellipse{{10, 10, 40, 20}, Trace{BLEU, 2}, ROUGE}}});
  EXPECT_EQ(pixel(r, 30, 20), (Pixel{255, 0, 0, 255}));
  // The box is centred on (30, 20) with radii 20 and 10. At (11.5, 11.5), (18.5/20)² + (8.5/10)² ≈
  // 1.58 > 1, so that point is outside.
  EXPECT_EQ(pixel(r, 11, 11), BLANC);  // the box's corner lies outside the ellipse
  EXPECT_EQ(pixel(r, 48, 28), BLANC);
  EXPECT_EQ(pixel(r, 30, 10), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(pixel(r, 10, 20), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(pixel(r, 10, 19), (Pixel{0, 0, 255, 255}));
}

TEST(Aplatir, CrayonSuitSesPoints) {
  const ImageRvba r =
      aplatir(image_unie(40, 40, BLANC),
              {{Annotation::Crayon{{{10, 10}, {30, 10}, {30, 30}}, Trace{NOIR, 4}}}});
  EXPECT_EQ(pixel(r, 20, 10), NOIR_P);
  EXPECT_EQ(pixel(r, 30, 20), NOIR_P);
  // The polyline is not closed or filled, so the inside of the turn stays white.
  EXPECT_EQ(pixel(r, 20, 20), BLANC);
  EXPECT_NE(pixel(r, 31, 9), BLANC);  // round join
}

TEST(Aplatir, SurligneurMultiplie) {
  // Left half white, right half black.
  ImageRvba image = image_unie(60, 30, BLANC);
  for (std::uint32_t y = 0; y < 30; ++y)
    for (std::uint32_t x = 30; x < 60; ++x)
      std::fill_n(image.pixels.begin() + 4 * (y * 60 + x), 3, 0);
  const ImageRvba r = aplatir(
      image, {{Annotation::Surligneur{{{5, 15}, {55, 15}}, Trace{{255, 255, 0, 255}, 10}}}});
  // The highlighter multiplies: yellow times white stays yellow, and yellow times black stays
  // black. Row 25 is 10 px from the axis, past the half width of 5.
  EXPECT_EQ(pixel(r, 15, 15), (Pixel{255, 255, 0, 255}));
  EXPECT_EQ(pixel(r, 45, 15), NOIR_P);
  EXPECT_EQ(pixel(r, 15, 25), BLANC);
  // Butt caps: nothing before the first point.
  EXPECT_EQ(pixel(r, 3, 15), BLANC);

  // A translucent stroke that crosses itself is not darker at the crossing.
  const ImageRvba croise = aplatir(image_unie(60, 60, BLANC),
                                   {{Annotation::Surligneur{{{5, 30}, {55, 30}, {30, 55}, {30, 5}},
                                                            Trace{{255, 255, 0, 128}, 8}}}});
  // The stroke is laid down as one coverage before blending. The crossing therefore gets the same
  // single pass as elsewhere: blue 255 × (1 − 128/255) ≈ 127.
  EXPECT_EQ(pixel(croise, 30, 30), pixel(croise, 15, 30));
  EXPECT_EQ(pixel(croise, 15, 30), (Pixel{255, 255, 127, 255}));

  // Round joins: the outer corner of a turn is rounded, neither cut off nor squared.
  const ImageRvba coude = aplatir(image_unie(60, 60, BLANC),
                                  {{Annotation::Surligneur{{{10, 10}, {40, 10}, {40, 40}},
                                                           Trace{{255, 255, 0, 255}, 10}}}});
  // The turn is at (40, 10). (42.5, 8.5) is 2.9 px from it and covered. (44.5, 5.5) is 6.4 px
  // away, past the half width of 5, yet inside a squared corner, so white proves the join is
  // round.
  EXPECT_EQ(pixel(coude, 42, 8), (Pixel{255, 255, 0, 255}));
  EXPECT_EQ(pixel(coude, 44, 5), BLANC);
}

TEST(Aplatir, MasquesEtZonesOpaquesSuivantes) {
  // Columns 0 to 3 black, 4 to 7 white.
  ImageRvba image = image_unie(8, 4, BLANC);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) std::fill_n(image.pixels.begin() + 4 * (y * 8 + x), 3, 0);

  // A later opaque mask keeps its pixels out of the pixelation's average.
  const ImageRvba r = aplatir(image, {masque_rect({0, 0, 8, 4}, {GenreMasque::Pixelisation{8}}),
                                      masque_rect({4, 0, 4, 4}, {GenreMasque::Aplat{ROUGE}})});
  // One 8-px cell covers the whole 8 × 4 image. The red mask over columns 4–7 leaves only the
  // black columns in the average, so the cell stays black.
  EXPECT_EQ(pixel(r, 0, 0), NOIR_P);
  EXPECT_EQ(pixel(r, 3, 3), NOIR_P);
  EXPECT_EQ(pixel(r, 4, 0), (Pixel{255, 0, 0, 255}));

  // A later pixelation is not passed: the first one averages everything.
  const ImageRvba p = aplatir(image, {masque_rect({0, 0, 8, 4}, {GenreMasque::Pixelisation{8}}),
                                      masque_rect({4, 0, 4, 4}, {GenreMasque::Pixelisation{4}})});
  // Here both halves count: (0 + 255) / 2 = 127.5 gives 128 on both sides, so the later pixelation
  // did not take its area out of the first one's average.
  EXPECT_EQ(pixel(p, 0, 0), (Pixel{128, 128, 128, 255}));
  EXPECT_EQ(pixel(p, 7, 3), (Pixel{128, 128, 128, 255}));

  // A mosaic paints opaque cells whatever lies under it.
  const ImageRvba m = aplatir(image_bruitee(20, 10),
                              {masque_rect({0, 0, 20, 10}, {GenreMasque::Mosaique{NOIR, 10, 0}})});
  EXPECT_EQ(pixel(m, 0, 0), (Pixel{15, 15, 15, 255}));
  EXPECT_EQ(pixel(m, 19, 9), (Pixel{17, 17, 17, 255}));
}

TEST(Aplatir, TexteEtSonContour) {
  // Without an outline the glyphs show the text colour.
  const ImageRvba plein = aplatir(image_unie(80, 60, BLANC), {texte({10, 5}, "H", 40, NOIR)});
  EXPECT_GT(compter(plein, NOIR_P), 100u);
  EXPECT_EQ(pixel(plein, 5, 30), BLANC);

  // With one, a band of about its width lies around the glyphs, under the fill.
  const ImageRvba borde =
      aplatir(image_unie(80, 60, BLANC), {texte({10, 5}, "H", 40, NOIR, Trace{ROUGE, 3})});
  // The outline lies under the fill, so the same number of pixels stays fully black.
  EXPECT_EQ(compter(borde, NOIR_P), compter(plein, NOIR_P));
  EXPECT_GT(compter(borde, Pixel{255, 0, 0, 255}), 100u);
  const std::uint32_t y = 30;
  std::uint32_t premier = 0, noir = 0;
  // Scans row 30 from the left for the first non-white pixel and the first black one, stopping at
  // black.
  for (std::uint32_t x = 0; x < 80 && !noir; ++x) {
    if (!premier && pixel(borde, x, y) != BLANC) premier = x;
    if (pixel(borde, x, y) == NOIR_P) noir = x;
  }
  ASSERT_GT(premier, 0u);
  // The first non-white pixel may be anti-aliased, so the next one is checked for pure red. The 2
  // to 4 px band allows for the outline width of 3.
  EXPECT_EQ(pixel(borde, premier + 1, y), (Pixel{255, 0, 0, 255}));
  EXPECT_GE(noir - premier, 2u);
  EXPECT_LE(noir - premier, 4u);
}

TEST(Aplatir, CouleurDuNumeroDEtape) {
  struct Cas {
    Couleur badge;
    Pixel numero;
  };
  // The brightness values match weights 0.299, 0.587 and 0.114, for example 76.2 + 124.4 + 0 =
  // 200.7. Since exactly 160 still gives white, the switch to dark grey lies above 160.
  const Cas cas[] = {
      {{255, 212, 0, 255}, {17, 17, 17, 255}},       // brightness ≈ 200.7: dark grey
      {{30, 111, 255, 255}, {255, 255, 255, 255}},   // ≈ 103.2: white
      {{255, 212, 0, 60}, {17, 17, 17, 255}},        // the badge's alpha plays no part
      {{160, 160, 160, 255}, {255, 255, 255, 255}},  // exactly 160: white
  };
  for (const Cas& c : cas) {
    const ImageRvba r =
        aplatir(image_unie(60, 60, Pixel{100, 100, 100, 255}),
                {{Annotation::Etape{7, {30, 30}, 40, FormeEtape::cercle, c.badge}}});
    EXPECT_GT(compter(r, c.numero), 20u) << int(c.badge.r);
    // The badge's edge (outside the number) and the background outside the badge.
    if (c.badge.a == 255) {
      // Only an opaque badge shows its exact colour; a translucent one blends with the grey
      // background.
      EXPECT_EQ(pixel(r, 30, 12), (Pixel{c.badge.r, c.badge.v, c.badge.b, 255}));
    }
    // The corner (11, 11) lies outside the round badge, so the background stays as it was.
    EXPECT_EQ(pixel(r, 11, 11), (Pixel{100, 100, 100, 255}));
  }
}

// ---------------------------------------------------------------------------------------------
// Watermark and frame

Cadre cadre_dechire(std::uint32_t graine) {
  // Only graine differs between the frames the tests compare, which makes two frames unequal and
  // forces a new preparation.
  Cadre c;
  c.bord.variante = Bord::Dechire{{Cote::bas}, 6, 8, graine};
  c.ombre = Ombre{{0, 0, 0, 128}, 5, {2, 3}};
  c.marge = 4;
  c.fond = Couleur{255, 255, 255, 255};
  return c;
}

TEST(Aplatir, CadrePrepareUneFoisParCadre) {
  const ImageRvba image = image_unie(30, 20, Pixel{0, 128, 0, 255});
  const OriginalCharge o = charge(image);
  const Document d = document_pour(image, {}, cadre_dechire(1));

  const ImageRvba premier = *aplatir_sans_filigrane(o, d);
  // The flattened size must be the one disposition_du_cadre computes for this frame and a 30 × 20
  // image.
  const DispositionDuCadre disposition = disposition_du_cadre(*d.cadre, 30, 20);
  EXPECT_EQ(premier.largeur, disposition.largeur);
  EXPECT_EQ(premier.hauteur, disposition.hauteur);
  const CadrePrepare* prepare = nullptr;
  {
    // The cache lives inside the const original and is shared by every call on it, so it is read
    // only under its lock.
    std::lock_guard verrou(o.cache_du_cadre.verrou);
    ASSERT_TRUE(o.cache_du_cadre.entree);
    prepare = o.cache_du_cadre.entree->prepare.get();
  }
  // Same frame: the same prepared frame, the same pixels.
  EXPECT_EQ(*aplatir_sans_filigrane(o, d), premier);
  {
    std::lock_guard verrou(o.cache_du_cadre.verrou);
    // Same pointer: the second call reused the preparation instead of building a new one.
    EXPECT_EQ(o.cache_du_cadre.entree->prepare.get(), prepare);
  }
  // Another graine prepares again.
  const ImageRvba autre = *aplatir_sans_filigrane(o, document_pour(image, {}, cadre_dechire(2)));
  EXPECT_NE(autre, premier);
  std::lock_guard verrou(o.cache_du_cadre.verrou);
  // A different frame replaces the single cache entry instead of adding a second one.
  EXPECT_NE(o.cache_du_cadre.entree->prepare.get(), prepare);
  EXPECT_EQ(o.cache_du_cadre.entree->cadre, cadre_dechire(2));
}

TEST(Aplatir, CadreRefuseLaisseLeCacheIntact) {
  const ImageRvba image = image_unie(30, 20, BLANC);
  const OriginalCharge o = charge(image);
  ASSERT_TRUE(aplatir_sans_filigrane(o, document_pour(image, {}, cadre_dechire(1))));
  // A default Cadre is refused as changing nothing.
  Cadre vide;
  const Resultat<ImageRvba> r = aplatir_sans_filigrane(o, document_pour(image, {}, vide));
  ASSERT_FALSE(r);
  EXPECT_EQ(afficher_erreur(r.error()),
            "document invalide : cadre : cadre vide : il ne changerait rien à l'image");
  std::lock_guard verrou(o.cache_du_cadre.verrou);
  // The refusal leaves the entry prepared by the first call.
  EXPECT_EQ(o.cache_du_cadre.entree->cadre, cadre_dechire(1));
}

TEST(Aplatir, DeuxFilsSurLeMemeOriginal) {
  const ImageRvba image = image_bruitee(64, 48);
  const OriginalCharge o = charge(image);
  const Document d = document_pour(image, {{Annotation::Ligne{{0, 0}, {60, 40}, Trace{ROUGE, 3}}}},
                                   cadre_dechire(5));
  std::optional<ImageRvba> a, b;
  // Both threads read the same original and document, and so contend for the same frame cache;
  // each thread writes only its own optional.
  std::thread t1([&] { a = *aplatir_sans_filigrane(o, d); });
  std::thread t2([&] { b = *aplatir_sans_filigrane(o, d); });
  t1.join();
  t2.join();
  EXPECT_EQ(*a, *b);
}

Resultat<FiligraneVerifie> filigrane_en_mosaique() {
  Filigrane f;
  f.texte = "K";
  f.couleur = ROUGE;
  f.hauteur = Hauteur::Fixe{10};
  f.disposition = Disposition::Mosaique{0};
  return valider_filigrane(f);
}

TEST(Aplatir, FiligraneAvantLeCadre) {
  const ImageRvba image = image_unie(60, 40, BLANC);
  const OriginalCharge o = charge(image);
  const FiligraneVerifie f = *filigrane_en_mosaique();

  // The watermark alone is the one apposer_filigrane draws.
  EXPECT_EQ(*aplatir_document(o, document_pour(image), &f), *apposer_filigrane(f, image));

  // With a frame, its margin holds no watermark: the frame comes after.
  Cadre cadre;
  cadre.marge = 10;
  cadre.fond = Couleur{0, 0, 255, 255};
  const ImageRvba r = *aplatir_document(o, document_pour(image, {}, cadre), &f);
  // A margin of 10 on each side: 60 + 20 = 80 and 40 + 20 = 60.
  ASSERT_EQ(r.largeur, 80u);
  ASSERT_EQ(r.hauteur, 60u);
  for (std::uint32_t x = 0; x < 80; ++x) {
    // Row 5 lies in the top margin and must be pure background along its whole width, with no
    // watermark.
    EXPECT_EQ(pixel(r, x, 5), (Pixel{0, 0, 255, 255})) << x;
  }
  bool rouge = false;
  for (std::uint32_t y = 10; y < 50; ++y) {
    for (std::uint32_t x = 10; x < 70; ++x) {
      const Pixel p = pixel(r, x, y);
      // A watermark pixel is recognised by full red and green below 128, searched only over the
      // image area inside the margin.
      rouge |= p[0] == 255 && p[1] < 128;
    }
  }
  EXPECT_TRUE(rouge);
}

// ---------------------------------------------------------------------------------------------
// Loading from PNG bytes

TEST(Aplatir, DepuisOctets) {
  const ImageRvba image = image_bruitee(16, 9);
  const std::vector<std::uint8_t> png = *encoder_png(image);
  Document d = document_pour(image, {{Annotation::Ligne{{0, 0}, {15, 8}, Trace{NOIR, 2}}}});
  // The document must name the hash of the encoded bytes, since that is what aplatir_depuis_octets
  // checks.
  d.origine.sha256 = empreinte_sha256(png);

  const Resultat<ImageAplatie> r = aplatir_depuis_octets(d, png, nullptr);
  ASSERT_TRUE(r) << afficher_erreur(r.error());
  EXPECT_TRUE(r->avertissements.empty());
  OriginalCharge o = *original_depuis_octets(d.origine, png);
  EXPECT_EQ(o.empreinte, d.origine.sha256);
  EXPECT_EQ(o.image, image);
  EXPECT_EQ(r->image, *aplatir_sans_filigrane(o, d));

  // Other bytes: refused before decoding.
  std::vector<std::uint8_t> autres = png;
  // One extra byte changes the hash, and the error is exactly the one verifier_origine gives.
  autres.push_back(0);
  Resultat<ImageAplatie> e = aplatir_depuis_octets(d, autres, nullptr);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), verifier_origine(d.origine, autres).error());

  // An invalid document: refused before the bytes are hashed.
  Document invalide = d;
  // An absolute file path makes the document invalid. That error wins even though these bytes
  // would also fail the hash.
  invalide.origine.fichier = "/absolu.png";
  e = aplatir_depuis_octets(invalide, autres, nullptr);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().variante, Erreur::Variante::DocumentInvalide);

  // Bytes that hash right but do not decode.
  const std::vector<std::uint8_t> pas_png = {1, 2, 3};
  Origine origine = d.origine;
  origine.sha256 = empreinte_sha256(pas_png);
  const Resultat<OriginalCharge> illisible = original_depuis_octets(origine, pas_png);
  ASSERT_FALSE(illisible);
  EXPECT_EQ(illisible.error().variante, Erreur::Variante::Image);
  // rfind at position 0 checks that the message starts with this prefix.
  EXPECT_EQ(illisible.error().texte.rfind("PNG illisible : ", 0), 0u);
}

}  // namespace
