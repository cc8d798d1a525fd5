// Frame presets: the frames the controls stand for, the controls recognised from a frame, the
// number the torn edges are drawn from.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "editeur/cadres.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
using coeur::Bord;
using coeur::Cadre;
using coeur::Couleur;

namespace {

constexpr Couleur BLANC{255, 255, 255, 255};
constexpr Couleur NOIR{0, 0, 0, 255};

// Only the kind and size change; every other field keeps its ReglagesCadre default, such as the
// grey colour and the rounded corners the expected frames below show.
ReglagesCadre reglages(GenreDeCadre genre, std::uint8_t taille) {
  ReglagesCadre r;
  r.genre = genre;
  r.taille = taille;
  return r;
}

TEST(Cadres, FramesOfTheControls) {
  struct Cas {
    const char* nom;
    ReglagesCadre reglages;
    float facteur;
    std::optional<Cadre> cadre;
  };
  ReglagesCadre ombre_blanche = reglages(GenreDeCadre::Ombre, 1);
  ombre_blanche.fond_blanc = true;
  ReglagesCadre filet_droit = reglages(GenreDeCadre::Filet, 2);
  filet_droit.coins_arrondis = false;
  // The record packs alpha in the top byte and red in the lowest, so 0x80563412 reads back as
  // {0x12, 0x34, 0x56, 0x80}.
  filet_droit.couleur = 0x80563412;
  ReglagesCadre relief_creux = reglages(GenreDeCadre::Relief, 0);
  relief_creux.en_creux = 1;
  ReglagesCadre dechire_haut_gauche = reglages(GenreDeCadre::Dechire, 2);
  dechire_haut_gauche.cotes_dechires = {true, false, false, true};
  dechire_haut_gauche.fond_blanc = true;
  ReglagesCadre dechire_sans_cote = reglages(GenreDeCadre::Dechire, 1);
  dechire_sans_cote.cotes_dechires = {false, false, false, false};
  // The grey of the default record colour, used wherever a frame's colour was left as it was.
  const Couleur gris{142, 147, 155, 255};

  // Sizes scale with the factor: the wide mat has a margin of 56, a shadow of 8 and an offset of 2
  // at 1, and 84, 12 and 3 at 1.5. Size 7 reads as wide. A torn frame with no side chosen tears
  // the bottom, and it carries the 77 passed as its seed.
  const Cas cas[] = {
      {"none", reglages(GenreDeCadre::Aucun, 1), 1, std::nullopt},
      {"medium shadow", reglages(GenreDeCadre::Ombre, 1), 1,
       Cadre{{Bord::Arrondi{10}}, {}, coeur::Ombre{{0, 0, 0, 89}, 24, {0, 8}}, 0, {}}},
      {"medium shadow on white", ombre_blanche, 1,
       Cadre{{Bord::Arrondi{10}}, {}, coeur::Ombre{{0, 0, 0, 89}, 24, {0, 8}}, 0, BLANC}},
      {"wide mat at 1.5", reglages(GenreDeCadre::PassePartout, 2), 1.5f,
       Cadre{{Bord::Droit{}}, {}, coeur::Ombre{{0, 0, 0, 56}, 12, {0, 3}}, 84, gris}},
      {"wide straight rule", filet_droit, 1,
       Cadre{{Bord::Droit{}}, coeur::Bordure{{0x12, 0x34, 0x56, 0x80}, 4, {}}, {}, 0, {}}},
      {"thin rule at a tiny scale", reglages(GenreDeCadre::Filet, 0), 0.1f,
       Cadre{{Bord::Arrondi{2}}, coeur::Bordure{gris, 1, {}}, {}, 0, {}}},
      {"narrow sunken bevel at 2", relief_creux, 2,
       Cadre{{Bord::Arrondi{12}}, coeur::Bordure{gris, 12, coeur::Relief::creux}, {}, 0, {}}},
      {"medium torn bottom", dechire_sans_cote, 1,
       Cadre{{Bord::Dechire{{coeur::Cote::bas}, 9, 13, 77}}, {},
             coeur::Ombre{{0, 0, 0, 80}, 6, {1, 2}}, 0, {}}},
      {"narrow torn edge", reglages(GenreDeCadre::Dechire, 0), 1,
       Cadre{{Bord::Dechire{{coeur::Cote::bas}, 5, 7, 77}}, {},
             coeur::Ombre{{0, 0, 0, 80}, 6, {1, 2}}, 0, {}}},
      {"wide torn top and left at 1.25", dechire_haut_gauche, 1.25f,
       Cadre{{Bord::Dechire{{coeur::Cote::haut, coeur::Cote::gauche}, 18, 27, 77}}, {},
             coeur::Ombre{{0, 0, 0, 80}, 8, {1, 3}}, 0, BLANC}},
      {"a size above wide counts as wide", reglages(GenreDeCadre::PassePartout, 7), 1,
       Cadre{{Bord::Droit{}}, {}, coeur::Ombre{{0, 0, 0, 56}, 8, {0, 2}}, 56, gris}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(cadre_des_reglages(c.reglages, c.facteur, 77), c.cadre);
  }
}

// Every record made into a frame and recognised again at the same scale comes back whole.
TEST(Cadres, ControlsComeBackFromTheirFrame) {
  // 3 scales × 6 kinds × 3 sizes × 8 option sets make 432 records. The three option bits set the
  // corners, the white background, sunken and two of the torn sides together.
  for (float facteur : {1.0f, 1.5f, 2.0f}) {
    for (int genre = 0; genre <= 5; ++genre)
      for (std::uint8_t taille = 0; taille <= 2; ++taille)
        for (int options = 0; options < 8; ++options) {
          ReglagesCadre r = reglages(static_cast<GenreDeCadre>(genre), taille);
          r.coins_arrondis = (options & 1) != 0;
          r.fond_blanc = (options & 2) != 0;
          r.en_creux = (options & 4) != 0 ? 1 : 0;
          r.cotes_dechires = {(options & 1) != 0, true, (options & 2) != 0, false};
          r.couleur = 0xFF4F6A8A;
          SCOPED_TRACE(testing::Message() << facteur << " " << genre << " " << int(taille) << " "
                                          << options);
          // The record itself is passed as the third argument, which supplies what a frame leaves
          // undecided, as the next test shows.
          EXPECT_EQ(reglages_du_cadre(cadre_des_reglages(r, facteur, 5), facteur, r), r);
        }
  }
}

TEST(Cadres, ControlsOfAnyFrame) {
  const ReglagesCadre base;
  struct Cas {
    const char* nom;
    std::optional<Cadre> cadre;
    float facteur;
    ReglagesCadre attendu;
  };
  const auto avec = [&](auto modifier) {
    ReglagesCadre r = base;
    modifier(r);
    return r;
  };
  // A border width is read back as a size level at the given scale, the smaller one on a tie:
  // width 2 at scale 2 is narrow, width 3 at 1 gives 1, width 500 gives wide.
  const Cas cas[] = {
      {"a medium rule made at 1 read at 2", Cadre{{Bord::Arrondi{8}}, coeur::Bordure{NOIR, 2, {}}, {}, 0, {}}, 2,
       avec([](ReglagesCadre& r) {
         r.genre = GenreDeCadre::Filet;
         r.couleur = 0xFF000000;
         r.taille = 0;
       })},
      {"a rule halfway between two levels keeps the smaller", Cadre{{Bord::Droit{}}, coeur::Bordure{NOIR, 3, {}}, {}, 0, {}}, 1,
       avec([](ReglagesCadre& r) {
         r.genre = GenreDeCadre::Filet;
         r.coins_arrondis = false;
         r.couleur = 0xFF000000;
         r.taille = 1;
       })},
      {"a huge bevel", Cadre{{Bord::Droit{}}, coeur::Bordure{BLANC, 500, coeur::Relief::saillant}, {}, 0, {}}, 1,
       avec([](ReglagesCadre& r) {
         r.genre = GenreDeCadre::Relief;
         r.coins_arrondis = false;
         r.couleur = 0xFFFFFFFF;
         r.taille = 2;
       })},
      {"a background alone", Cadre{{Bord::Arrondi{3}}, {}, {}, 0, Couleur{1, 2, 3, 255}}, 1,
       avec([](ReglagesCadre& r) {
         // A frame with only a background reads as a mat whose colour packs {1, 2, 3, 255} as
         // 0xFF030201.
         r.genre = GenreDeCadre::PassePartout;
         r.couleur = 0xFF030201;
         r.taille = 0;
       })},
      {"a margin without background", Cadre{{Bord::Droit{}}, {}, {}, 40, {}}, 1,
       avec([](ReglagesCadre& r) {
         r.genre = GenreDeCadre::PassePartout;
         r.taille = 1;
       })},
      {"nothing but square corners", Cadre{}, 1,
       avec([](ReglagesCadre& r) {
         // An empty Cadre reads as a rule with square corners.
         r.genre = GenreDeCadre::Filet;
         r.coins_arrondis = false;
       })},
      {"a shadow on a coloured background", Cadre{{Bord::Droit{}}, {}, coeur::Ombre{NOIR, 40, {0, 0}}, 0, NOIR}, 1,
       avec([](ReglagesCadre& r) {
         r.genre = GenreDeCadre::Ombre;
         r.coins_arrondis = false;
         r.fond_blanc = false;
         r.taille = 2;
       })},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(reglages_du_cadre(c.cadre, c.facteur, base), c.attendu);
  }
}

TEST(Cadres, NumberOfTheTornEdges) {
  struct Cas {
    std::string empreinte;
    std::uint32_t graine;
  };
  // The seed is the first eight characters of the sha256 read as hex: "00ff00ff" gives 0x00FF00FF,
  // which is 16711935, and upper-case hex is read too. Fewer than eight bytes, a non-hex
  // character, or a multi-byte character cut at the eighth byte all give 0.
  const Cas cas[] = {
      {"00ff00ff" + std::string(56, 'a'), 16711935},
      {"ffffffff", 0xFFFFFFFF},
      {"0000001", 0},             // shorter than 8 bytes
      {"0000001\xC3\xA9", 0},     // a character across the 8th byte
      {"000000g1aa", 0},          // not hexadecimal
      {"ABCDEF12\xC3\xA9", 0xABCDEF12},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.empreinte);
    EXPECT_EQ(graine_du_cadre(coeur::Origine{"a.png", c.empreinte, 1, 1}), c.graine);
  }
}

TEST(Cadres, BackgroundColours) {
  const auto palette = palette_cadre();
  // Swatch 0 is the grey of the default record; swatch 3 is the cream the mat kind picks.
  EXPECT_EQ(palette[0].nom, textes().gris);
  EXPECT_EQ(reglage_de_couleur(palette[0].couleur), ReglagesCadre{}.couleur);
  EXPECT_EQ(palette[3].nom, textes().creme);
  EXPECT_EQ(palette[3].couleur, (Couleur{244, 241, 234, 255}));
  EXPECT_EQ(couleur_de_reglage(0x80563412), (Couleur{0x12, 0x34, 0x56, 0x80}));
}

}  // namespace
