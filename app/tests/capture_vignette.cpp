// The capture chain's and the thumbnail popup's values without a display: the capture's time as
// text and as a name, the thumbnail's and the popup's sizes and place, the status line, and which
// image a copy puts on the clipboard for each watermark choice.
#include <chrono>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "bibliotheque_essais.hpp"
#include "capture/chaine.hpp"
#include "capture/vignette.hpp"
#include "dossier_temporaire.hpp"
#include "langue.hpp"
#include "rendu.hpp"

using namespace kestrani;
using boite::Vec2;

namespace {

LectureHorloge lecture(int annee, int mois, int jour, int h, int m, int s, long decalage) {
  LectureHorloge l;
  l.local.tm_year = annee - 1900;
  l.local.tm_mon = mois - 1;
  l.local.tm_mday = jour;
  l.local.tm_hour = h;
  l.local.tm_min = m;
  l.local.tm_sec = s;
  l.decalage = decalage;
  return l;
}

}  // namespace

TEST(Chaine, TheCapturesTimeAsTextAndAsName) {
  struct Cas {
    LectureHorloge l;
    const char* date;
  };
  const Cas cas[] = {
      {lecture(2025, 3, 7, 9, 5, 2, 3600), "2025-03-07T09:05:02+01:00"},
      {lecture(2025, 12, 31, 23, 59, 59, 0), "2025-12-31T23:59:59+00:00"},   // digits, never "Z"
      {lecture(2024, 1, 1, 0, 0, 0, -(3 * 3600 + 30 * 60)), "2024-01-01T00:00:00-03:30"},
      {lecture(2024, 6, 1, 12, 0, 0, 5 * 3600 + 45 * 60), "2024-06-01T12:00:00+05:45"},
  };
  for (const Cas& c : cas) EXPECT_EQ(date_rfc3339(c.l), c.date);

  EXPECT_EQ(horodatage_de(lecture(2025, 3, 7, 9, 5, 2, 3600)), *coeur::horodatage(2025, 3, 7, 9, 5, 2));
  // The year is kept to what a name can hold.
  EXPECT_EQ(horodatage_de(lecture(12000, 3, 7, 9, 5, 2, 0)), *coeur::horodatage(9999, 3, 7, 9, 5, 2));
  EXPECT_EQ(horodatage_de(lecture(-40, 3, 7, 9, 5, 2, 0)), *coeur::horodatage(1, 3, 7, 9, 5, 2));
  // A leap second, from a clock that counts them, is named as the second before.
  EXPECT_EQ(horodatage_de(lecture(2016, 12, 31, 23, 59, 60, 0)), *coeur::horodatage(2016, 12, 31, 23, 59, 59));
}

TEST(Vignette, ThumbnailAndPopupSizes) {
  struct Cas {
    std::uint32_t w, h;
    Vec2 vignette;
    float hauteur_popup;
  };
  const Cas cas[] = {
      {1920, 1080, {280, 157.5f}, 243.5f},
      {10, 10, {24, 24}, 110},     // never enlarged, 24 at least
      {3000, 10, {280, 24}, 110},  // each side has its own floor: the aspect is not kept
      {100, 1000, {24, 172}, 258},
      {280, 172, {280, 172}, 258},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    EXPECT_EQ(taille_de_la_vignette(c.w, c.h), c.vignette);
    EXPECT_EQ(taille_du_popup(c.w, c.h), (Vec2{304, c.hauteur_popup}));
  }
}

TEST(Vignette, PopupSitsSixteenInFromTheWorkAreasCorner) {
  struct Cas {
    RectBureau zone;
    double echelle;
    float pixels_par_point;
    float hauteur;
    Vec2 attendu;
  };
  const Cas cas[] = {
      {{0, 0, 1280, 680}, 1, 1, 243.5f, {960, 680 - 243.5f - 16}},
      {{1280, 40, 800, 560}, 1, 1, 110, {1760, 600 - 110 - 16}},
      // A screen of 2 desktop units per point, and a window of 2 pixels per point.
      {{0, 0, 3840, 2100}, 2, 2, 243.5f, {1600, (2100 - 2 * (243.5f + 16)) / 2}},
      // Scales below 0.1 count as 0.1.
      {{0, 0, 1000, 1000}, 0, 0, 110, {(1000 - 32) * 10, (1000 - 12.6f) * 10}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << c.zone.x << " " << c.echelle << " " << c.pixels_par_point);
    const Vec2 p = position_du_popup(c.zone, c.echelle, c.pixels_par_point, c.hauteur);
    EXPECT_NEAR(p.x, c.attendu.x, 0.01);
    EXPECT_NEAR(p.y, c.attendu.y, 0.01);
  }
}

TEST(Vignette, StatusLineShowsAYoungMessageThenWhereTheCaptureStands) {
  installer_langue(std::string("en"), {});
  const auto t0 = std::chrono::steady_clock::now();
  using std::chrono::milliseconds;
  const MessageHorodate info{"Copied", t0, GenreMessage::Information};
  const MessageHorodate echec{"Couldn't copy — x", t0, GenreMessage::Echec};
  const PlaceDeLaCapture rangee = Rangee{{"/b/2024-05/2024-05-17 09.05.02.png", "/b/.originaux/2024-05/x.json"}};
  const PlaceDeLaCapture non_rangee = NonRangee{"/b/.originaux: Read-only file system"};
  const char* nom = "1920 × 1080 · 2024-05-17 09.05.02.png";
  const char* refus = "The capture couldn't be filed — /b/.originaux: Read-only file system";
  struct Cas {
    std::optional<MessageHorodate> message;
    milliseconds age;
    PlaceDeLaCapture place;
    LigneDuPopup attendue;
  };
  const Cas cas[] = {
      {std::nullopt, milliseconds(0), rangee, {nom}},
      {info, milliseconds(4999), rangee, {"Copied", true}},
      {info, milliseconds(5000), rangee, {nom}},
      {echec, milliseconds(11999), rangee, {"Couldn't copy — x", true, true}},
      {echec, milliseconds(12000), rangee, {nom}},
      // While the files are written, and once they could not be: the failure stays.
      {std::nullopt, milliseconds(0), EnRangement{}, {"Filing…"}},
      {info, milliseconds(4999), EnRangement{}, {"Copied", true}},
      {info, milliseconds(5000), EnRangement{}, {"Filing…"}},
      {std::nullopt, milliseconds(0), non_rangee, {refus, false, true}},
      {info, milliseconds(4999), non_rangee, {"Copied", true}},
      {echec, milliseconds(12000), non_rangee, {refus, false, true}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << c.attendue.texte << " after " << c.age.count() << " ms");
    const LigneDuPopup ligne = ligne_d_etat(c.message, t0 + c.age, 1920, 1080, c.place);
    EXPECT_EQ(ligne.texte, c.attendue.texte);
    EXPECT_EQ(ligne.message, c.attendue.message);
    EXPECT_EQ(ligne.echec, c.attendue.echec);
  }
}

// Which image a copy puts on the clipboard: the visible image itself when it carries exactly the
// copy's watermark (the same object) or when neither has one, else made again.
TEST(Vignette, TheCopiedImageFollowsTheCopysWatermark) {
  DossierTemporaire dossier;
  const coeur::ImageRvba capture = une_capture(3, 400, 300);
  const ChoixDeFiligrane enregistrement = un_filigrane("© saved");
  const ChoixDeFiligrane autre = un_filigrane("© copied");
  const ChoixDeFiligrane erreur = ChoixDeFiligrane::Erreur{"the configuration is unreadable"};

  auto rangee = ranger_capture(dossier.chemin(), capture, a_la_seconde(2), provenance_de("App"), enregistrement);
  ASSERT_TRUE(rangee) << rangee.error();
  auto marquee = rendre_image_visible(*rangee, enregistrement);
  ASSERT_TRUE(marquee) << marquee.error();
  ASSERT_NE(marquee->image, capture);
  auto sans = rendre_image_visible(*rangee, erreur);
  ASSERT_TRUE(sans) << sans.error();
  ASSERT_EQ(sans->image, capture);

  struct Cas {
    const char* nom;
    const ImageAnnotee* rendu;
    ChoixDeFiligrane copie;
    coeur::ImageRvba attendue;
  };
  const Cas cas[] = {
      {"the same watermark object: the visible image", &*marquee, enregistrement, marquee->image},
      {"no watermark for copying: made again without", &*marquee, ChoixDeFiligrane::Aucun{}, capture},
      {"unreadable settings for copying: made again without", &*marquee, erreur, capture},
      {"another watermark: made again with it", &*marquee, autre,
       *poser_filigrane_sortant(autre, capture)},
      {"neither has one: the visible image", &*sans, ChoixDeFiligrane::Aucun{}, capture},
      {"a watermark for copying only", &*sans, autre, *poser_filigrane_sortant(autre, capture)},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    auto image = image_pour_le_presse_papiers(*c.rendu, c.copie);
    ASSERT_TRUE(image) << image.error();
    EXPECT_TRUE(*image == c.attendue);
  }

  // Without a document the visible image is its own source: a watermark is laid over it.
  ImageAnnotee seule{capture, rangee->image, {}, SansDocument{capture}, ChoixDeFiligrane::Aucun{}};
  auto image = image_pour_le_presse_papiers(seule, autre);
  ASSERT_TRUE(image);
  EXPECT_TRUE(*image == *poser_filigrane_sortant(autre, capture));
}
