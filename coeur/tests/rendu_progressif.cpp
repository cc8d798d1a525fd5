// The incremental flattening must give, after any sequence of edits, what the whole flattening
// gives for the last document: every render of every sequence is compared byte for byte.
#include "rendu_progressif.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "images_de_test.hpp"

using namespace coeur;

namespace {

using namespace images_de_test;

const std::string EMPREINTE(64, 'a');
constexpr std::uint32_t LARGEUR = 40, HAUTEUR = 70;  // rows in several bands

std::shared_ptr<const OriginalCharge> original_de(ImageRvba image, std::string empreinte = EMPREINTE) {
  auto o = std::make_shared<OriginalCharge>();
  o->empreinte = std::move(empreinte);
  o->image = std::move(image);
  return o;
}

struct Etape {
  std::vector<Annotation> annotations;
  std::optional<Cadre> cadre = std::nullopt;
};

Document document_de(const OriginalCharge& o, const Etape& e) {
  Document d;
  d.format = std::string(FORMAT_DOCUMENT);
  d.origine = Origine{"a.png", o.empreinte, o.image.largeur, o.image.hauteur};
  d.annotations = e.annotations;
  d.cadre = e.cadre;
  return d;
}

// What a caller (the editor's window) holds of the pictures: the last one it took, and its number.
struct Tenue {
  std::optional<ImageRvba> image;
  std::uint64_t numero = 0;
};

// Lays a render's change over a picture: the whole picture, or rectangles that each lie within it.
void poser(std::optional<ImageRvba>& image, const ChangementDImage& c, const std::string& contexte) {
  if (c.entiere) {
    ASSERT_TRUE(c.morceaux.empty()) << contexte;
    image = *c.entiere;
    return;
  }
  ASSERT_TRUE(image.has_value()) << contexte << " : des morceaux sans image tenue";
  for (const MorceauDImage& m : c.morceaux) {
    ASSERT_LE(std::uint64_t{m.x} + m.largeur, image->largeur) << contexte;
    ASSERT_LE(std::uint64_t{m.y} + m.hauteur, image->hauteur) << contexte;
    ASSERT_EQ(m.pixels.size(), 4 * std::size_t{m.largeur} * m.hauteur) << contexte;
    for (std::uint32_t y = 0; y < m.hauteur; ++y) {
      std::copy_n(m.pixels.begin() + 4 * std::size_t{y} * m.largeur, 4 * std::size_t{m.largeur},
                  image->pixels.begin() + 4 * ((std::size_t{m.y} + y) * image->largeur + m.x));
    }
  }
}

// Whole pictures of their own (aplatir), or what changed laid over the picture held (rendre).
enum class Voie : std::uint8_t { Entiere, Morceaux };

// The incremental render against the whole one for the same document, errors included. On the
// second way the change is laid over the picture held; the caller takes the result or, as a
// window that missed it, keeps the one it held.
void comparer(RenduProgressif& rendu, const std::shared_ptr<const OriginalCharge>& o,
              const Document& d, const std::string& contexte, Voie voie, Tenue& tenue,
              std::uint64_t& numero, bool prendre = true, ChangementDImage* vu = nullptr) {
  const Resultat<ImageRvba> attendu = aplatir_sans_filigrane(*o, d);
  auto verifier = [&](const Resultat<ImageRvba>& obtenu) {
    ASSERT_EQ(attendu.has_value(), obtenu.has_value()) << contexte;
    if (attendu) {
      ASSERT_EQ(obtenu->largeur, attendu->largeur) << contexte;
      ASSERT_EQ(obtenu->hauteur, attendu->hauteur) << contexte;
      ASSERT_TRUE(obtenu->pixels == attendu->pixels) << contexte;
    } else {
      ASSERT_EQ(afficher_erreur(obtenu.error()), afficher_erreur(attendu.error())) << contexte;
    }
  };
  if (voie == Voie::Entiere) {
    verifier(rendu.aplatir(o, d));
    return;
  }
  ++numero;
  const Resultat<ChangementDImage> c =
      rendu.rendre(o, d, numero, tenue.image ? std::optional(tenue.numero) : std::nullopt);
  if (!c) {
    verifier(Echec(c.error()));
    return;
  }
  if (vu) *vu = *c;
  std::optional<ImageRvba> image = tenue.image;
  poser(image, *c, contexte);
  if (::testing::Test::HasFatalFailure()) return;
  verifier(*image);
  if (prendre) tenue = {std::move(image), numero};
}

// Runs every task, last first: work spread over blocks must not depend on their order.
class ALEnvers final : public Parallelisme {
 public:
  void executer(std::size_t nombre, TacheNumerotee tache) override {
    for (std::size_t i = nombre; i > 0; --i) tache(i - 1);
  }
};

Trace trace(std::uint8_t r, float epaisseur, std::uint8_t a = 255) {
  return {{r, 40, static_cast<std::uint8_t>(255 - r), a}, epaisseur};
}

Annotation ligne(float x0, float y0, float x1, float y1) {
  return {Annotation::Ligne{{x0, y0}, {x1, y1}, trace(200, 3)}};
}
Annotation rectangle(float x, float y, float l, float h, std::uint8_t alpha = 160) {
  return {Annotation::Rectangle{{x, y, l, h}, trace(30, 2), Couleur{250, 200, 10, alpha}}};
}
Annotation ellipse(float x, float y, float l, float h) {
  return {Annotation::Ellipse{{x, y, l, h}, std::nullopt, Couleur{10, 180, 90, 200}}};
}
Annotation surligneur(float y) {
  return {Annotation::Surligneur{{{2, y}, {20, y + 3}, {38, y}}, trace(255, 6)}};
}
Annotation crayon(float y) {
  return {Annotation::Crayon{{{3, y}, {10, y + 8}, {25, y - 4}, {36, y + 6}}, trace(90, 2, 128)}};
}
Annotation fleche(float y) { return {Annotation::Fleche{{4, y}, {34, y + 10}, trace(120, 2)}}; }
Annotation texte(float y) {
  return {Annotation::Texte{{2, y}, "Ab", 14, {20, 20, 200, 255}, Graisse::grasse,
                            Trace{{255, 255, 255, 255}, 1}}};
}
Annotation etape(float y, std::uint32_t numero) {
  return {Annotation::Etape{numero, {20, y}, 16, FormeEtape::cercle, {255, 212, 0, 255}}};
}
Annotation masque(RectPx zone, GenreMasque motif) {
  return {Annotation::Masque{ZoneMasque{ZoneMasque::Rectangle{zone}}, std::move(motif)}};
}
Annotation pixelisation(RectPx zone) { return masque(zone, {GenreMasque::Pixelisation{5}}); }
Annotation aplat(RectPx zone) { return masque(zone, {GenreMasque::Aplat{{15, 15, 15, 255}}}); }
Annotation mosaique(RectPx zone) {
  return masque(zone, {GenreMasque::Mosaique{{90, 90, 120, 255}, 3, 7}});
}

Cadre cadre_simple() {
  Cadre c;
  c.marge = 3;
  c.fond = Couleur{240, 240, 240, 255};
  return c;
}
Cadre cadre_ombre() {
  Cadre c;
  c.bord.variante = Bord::Arrondi{6};
  c.bordure = Bordure{{200, 200, 210, 255}, 2, Relief::saillant};
  c.ombre = Ombre{{0, 0, 0, 140}, 5, {-3, 2}};  // the image lies further from the left than the top
  c.marge = 4;
  c.fond = Couleur{250, 250, 250, 120};
  return c;
}

struct Sequence {
  const char* nom;
  std::vector<Etape> etapes;
};

std::vector<Sequence> sequences() {
  const Annotation L = ligne(2, 3, 37, 12), L2 = ligne(5, 60, 30, 50);
  const Annotation R = rectangle(6, 20, 20, 14), R2 = rectangle(6, 22, 20, 14, 255);
  const Annotation E = ellipse(15, 40, 20, 16), E2 = ellipse(14, 41, 21, 16);
  const Annotation E3 = ellipse(2, 55, 12, 12);
  const Annotation P = crayon(62), P2 = crayon(57), S = surligneur(30), F = fleche(44), T = texte(48);
  const Annotation N = etape(10, 1), N2 = etape(60, 2);
  const Annotation MP = pixelisation({0, 8, 40, 40});
  const Annotation MA = aplat({10, 20, 15, 12}), MA2 = aplat({12, 30, 15, 12});
  const Annotation MM = mosaique({20, 0, 18, 30});
  // Two masks of one zone, the second hiding the first, then a third in the colour of the first.
  const Annotation M0 = masque({5, 17, 20, 5}, {GenreMasque::Aplat{{200, 10, 10, 255}}});
  const Annotation M1 = masque({5, 17, 20, 5}, {GenreMasque::Aplat{{10, 10, 200, 255}}});
  // Refused by validation: a control character, a stroke of one point.
  const Annotation T0 = {Annotation::Texte{{2, 2}, "\x01", 12, {0, 0, 0, 255}, Graisse::normale, {}}};
  const Annotation P0 = {Annotation::Crayon{{Point{1, 1}}, trace(1, 1)}};
  return {
      {"ajouts un à un", {{}, {{L}}, {{L, R}}, {{L, R, E}}, {{L, R, E, P}}, {{L, R, E, P, T}}}},
      {"la dernière change", {{{L, R, E}}, {{L, R, E2}}, {{L, R, E3}}, {{L, R, E}}, {{L, R, E}}}},
      {"un trait déplacé puis laissé", {{{L, R, P}}, {{L, R, P2}}, {{L, R, P}}, {{L, R, P}}}},
      {"une seule à la place de plusieurs", {{{L, R}}, {{E}}, {{E2}}, {{E}}}},
      {"la première change", {{{L, R, E, N}}, {{L2, R, E, N}}, {{L, R, E, N}}, {{R2, R, E, N}}}},
      {"une du milieu change", {{{L, R, S, E, F}}, {{L, R2, S, E, F}}, {{L, R2, S, E2, F}}}},
      {"plusieurs d'un coup sur l'image nue", {{}, {{L, R, E}}, {}, {{L, R, E, P, T}}}},
      {"un masque en couvre un autre de la même couleur",
       {{{M0, L2, M0}}, {{M0, M1, M0}}, {{M0, M1, E}}, {{M0, M1, M0}}}},
      {"suppressions", {{{L, R, E, P, N}}, {{L, R, P, N}}, {{L, P, N}}, {{L, P}}, {}, {{P}}}},
      {"réordonnées", {{{L, R, E}}, {{R, L, E}}, {{E, R, L}}, {{E, L, R}}, {{L, R, E}}}},
      {"annuler puis rétablir", {{{L, R}}, {{L, R, E}}, {{L, R}}, {{L, R, E}}, {{L, R, E2}}}},
      {"cadre posé, changé, retiré",
       {{{L, R}},
        {{L, R}, cadre_simple()},
        {{L, R}, cadre_ombre()},
        {{L, R, E}, cadre_ombre()},
        {{L, R, E2}, cadre_ombre()},
        {{L, R, E2}},
        {{L, R, E}, cadre_simple()}}},
      {"un masque lit ce qui est dessous",
       {{{L, R, S, MP}}, {{L2, R, S, MP}}, {{L2, R2, S, MP}}, {{L2, R2, S, MP, E}},
        {{L2, R2, S, pixelisation({0, 20, 40, 30}), E}}}},
      {"une pixelisation évite les masques opaques au-dessus",
       {{{L, MP, R}},
        {{L, MP, R, MA}},
        {{L, MP, R, MA2}},
        {{L, MP, R, MA2, MM}},
        {{L, MP, R, MM}},
        {{L, MP, R}}}},
      {"un cadre sur l'image nue",
       {{{}, cadre_simple()},
        {{L}, cadre_simple()},
        {{}, cadre_simple()},
        {{}, cadre_ombre()},
        {},
        {{L}},
        {{}, cadre_ombre()},
        {{L, R}, cadre_ombre()},
        {{}, cadre_ombre()}}},
      {"un document refusé entre deux",
       {{{L, R}}, {{L, R, T0}}, {{L, R, E}}, {{L, R, P0}}, {{L, R, E2}}}},
  };
}

class RenduProgressifSequences : public testing::TestWithParam<std::tuple<bool, Voie>> {};

TEST_P(RenduProgressifSequences, ChaqueRenduEgaleLAplatissementEntier) {
  ALEnvers a_l_envers;
  const auto [en_blocs, voie] = GetParam();
  const auto o = original_de(image_bruitee(LARGEUR, HAUTEUR));
  for (const Sequence& s : sequences()) {
    RenduProgressif rendu = en_blocs ? RenduProgressif(a_l_envers) : RenduProgressif();
    Tenue tenue;
    std::uint64_t numero = 0;
    for (std::size_t i = 0; i < s.etapes.size(); ++i) {
      comparer(rendu, o, document_de(*o, s.etapes[i]),
               std::string(s.nom) + ", étape " + std::to_string(i + 1), voie, tenue, numero);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SeulOuEnBlocs, RenduProgressifSequences,
                         testing::Combine(testing::Bool(), testing::Values(Voie::Entiere, Voie::Morceaux)),
                         [](const testing::TestParamInfo<std::tuple<bool, Voie>>& info) {
                           return std::string(std::get<0>(info.param) ? "EnBlocs" : "Seul") +
                                  (std::get<1>(info.param) == Voie::Entiere ? "Entiere" : "EnMorceaux");
                         });

// The annotation moved by (dx, dy) pixels.
Annotation decalee(Annotation a, std::uint32_t dx, std::uint32_t dy) {
  const auto fx = static_cast<float>(dx), fy = static_cast<float>(dy);
  auto point = [&](Point& q) {
    q.x += fx;
    q.y += fy;
  };
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Annotation::Ligne> || std::is_same_v<T, Annotation::Fleche>) {
          point(v.de);
          point(v.vers);
        } else if constexpr (std::is_same_v<T, Annotation::Rectangle> || std::is_same_v<T, Annotation::Ellipse>) {
          v.zone.x += fx;
          v.zone.y += fy;
        } else if constexpr (std::is_same_v<T, Annotation::Crayon> || std::is_same_v<T, Annotation::Surligneur>) {
          for (Point& q : v.points) point(q);
        } else if constexpr (std::is_same_v<T, Annotation::Masque>) {
          std::visit(
              [&](auto& z) {
                if constexpr (std::is_same_v<std::decay_t<decltype(z)>, ZoneMasque::Contour>) {
                  for (PointPx& q : z.sommets) q = {q.x + dx, q.y + dy};
                } else {
                  z.rect.x += dx;
                  z.rect.y += dy;
                }
              },
              v.zone.variante);
        } else if constexpr (std::is_same_v<T, Annotation::Texte>) {
          point(v.position);
        } else {
          point(v.centre);
        }
      },
      a.variante);
  return a;
}

// A long random walk of edits over an image of largeur × hauteur pixels: added, changed, removed,
// swapped annotations (placed anywhere on it) and frames. The changes are laid over the picture
// held, a third of them missed as a busy window does; now and then a whole picture is asked for,
// or the original comes as another one with the same pixels (taken back from the screen).
void marche_aleatoire(std::uint32_t largeur, std::uint32_t hauteur) {
  ALEnvers a_l_envers;
  RenduProgressif rendu(a_l_envers);
  const ImageRvba bruit = image_bruitee(largeur, hauteur);
  auto o = original_de(bruit);
  std::mt19937 gen(5);
  auto reel = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(gen); };
  auto entier = [&](std::uint32_t a, std::uint32_t b) {
    return std::uniform_int_distribution<std::uint32_t>(a, b)(gen);
  };
  auto au_hasard = [&]() -> Annotation {
    const float y = reel(2, HAUTEUR - 10);
    Annotation a;
    switch (entier(0, 11)) {
      case 0: a = ligne(reel(0, 20), y, reel(21, 40), reel(0, HAUTEUR)); break;
      case 1: a = rectangle(reel(0, 30), y, reel(2, 20), reel(2, 20), entier(0, 1) ? 255 : 90); break;
      case 2: a = ellipse(reel(0, 30), y, reel(3, 20), reel(3, 20)); break;
      case 3: a = crayon(y); break;
      case 4: a = surligneur(y); break;
      case 5: a = fleche(y); break;
      case 6: a = etape(y, entier(1, 99)); break;
      case 7: a = pixelisation({entier(0, 20), entier(0, 50), entier(4, 20), entier(4, 20)}); break;
      case 8: a = aplat({entier(0, 30), entier(0, 60), entier(1, 10), entier(1, 10)}); break;
      case 9: a = mosaique({entier(0, 30), entier(0, 60), entier(1, 10), entier(1, 10)}); break;
      case 10: a = texte(y); break;
      default:
        // A pixelation as large as the image allows, its cells astride blocks.
        a = masque({0, 0, entier(4, largeur - LARGEUR + 40), entier(4, hauteur - HAUTEUR + 70)},
                   {GenreMasque::Pixelisation{entier(4, 24)}});
    }
    return decalee(std::move(a), entier(0, largeur - LARGEUR), entier(0, hauteur - HAUTEUR));
  };
  Etape e;
  Tenue tenue;
  std::uint64_t numero = 0;
  for (int pas = 0; pas < 300; ++pas) {
    std::vector<Annotation>& a = e.annotations;
    const std::uint32_t choix = entier(0, 9);
    if (a.empty() || choix < 3) {
      a.push_back(au_hasard());
    } else if (choix < 6) {
      a[entier(0, static_cast<std::uint32_t>(a.size() - 1))] = au_hasard();
    } else if (choix == 6) {
      a.erase(a.begin() + entier(0, static_cast<std::uint32_t>(a.size() - 1)));
    } else if (choix == 7) {
      std::swap(a[entier(0, static_cast<std::uint32_t>(a.size() - 1))], a.back());
    } else if (choix == 8) {
      a.back() = au_hasard();
    } else {
      const std::uint32_t c = entier(0, 2);
      e.cadre = c == 0 ? std::nullopt : std::optional<Cadre>(c == 1 ? cadre_simple() : cadre_ombre());
    }
    if (pas % 23 == 22) o = original_de(bruit);
    comparer(rendu, o, document_de(*o, e), "pas " + std::to_string(pas),
             pas % 37 == 36 ? Voie::Entiere : Voie::Morceaux, tenue, numero, pas % 3 != 0);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(RenduProgressif, MarcheAleatoireDEditions) { marche_aleatoire(LARGEUR, HAUTEUR); }
TEST(RenduProgressif, MarcheAleatoireSurPlusieursBlocs) { marche_aleatoire(330, 270); }

// Only the rectangles an edit changes are handed out: a small arrow added, then moved, far from
// the other annotations, with and without a frame; the whole picture comes when the frame changes.
// A capture without annotations keeps no surface, and its picture is the original itself.
TEST(RenduProgressif, SeulCeQuiChangeEstDonne) {
  const auto o = original_de(image_bruitee(640, 480));
  const Annotation haut = ligne(10, 10, 100, 30), bas = rectangle(500, 380, 100, 60);
  const Annotation f1 = {Annotation::Fleche{{300, 200}, {360, 230}, trace(120, 4)}};
  const Annotation f2 = {Annotation::Fleche{{310, 205}, {370, 235}, trace(120, 4)}};
  struct Cas {
    const char* nom;
    Etape etape;
    std::size_t aire_max;  // of the rectangles handed out; 0: the whole picture
  };
  constexpr std::size_t BLOC = 64 * 64;
  const Cas cas[] = {
      {"la capture seule", {}, 0},
      {"deux annotations", {{haut, bas}}, 4 * 2 * BLOC},
      {"une flèche ajoutée", {{haut, bas, f1}}, 4 * BLOC},
      {"la flèche déplacée", {{haut, bas, f2}}, 4 * BLOC},
      {"un cadre", {{haut, bas, f2}, cadre_ombre()}, 0},
      {"la flèche déplacée dans le cadre", {{haut, bas, f1}, cadre_ombre()}, 4 * BLOC},
      {"la flèche retirée dans le cadre", {{haut, bas}, cadre_ombre()}, 4 * BLOC},
      {"sans cadre", {{haut, bas}}, 0},
      {"tout retiré", {}, 4 * 2 * BLOC},
  };
  RenduProgressif rendu;
  Tenue tenue;
  std::uint64_t numero = 0;
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    ChangementDImage c;
    comparer(rendu, o, document_de(*o, k.etape), k.nom, Voie::Morceaux, tenue, numero, true, &c);
    if (k.aire_max == 0) {
      EXPECT_TRUE(c.entiere);
    } else {
      ASSERT_FALSE(c.entiere);
      std::size_t aire = 0;
      for (const MorceauDImage& m : c.morceaux) aire += std::size_t{m.largeur} * m.hauteur;
      EXPECT_GT(aire, 0u);
      EXPECT_LE(aire, k.aire_max);
    }
    if (k.etape.annotations.empty() && !k.etape.cadre) {
      EXPECT_EQ(rendu.octets_gardes(), 0u);
      if (c.entiere) {
        EXPECT_EQ(c.entiere.get(), &o->image) << "la capture telle quelle, sans copie";
      }
    }
  }
}

// A changed annotation under a pixelation changes the averages of the cells it lies in, and a
// cell astride two blocks takes them both: the line stays left of the first block's edge (x = 64)
// while its cell reaches beyond.
TEST(RenduProgressif, UneCelluleDePixelisationACheval) {
  const auto o = original_de(image_bruitee(330, 270));
  const Annotation p = masque({40, 40, 200, 150}, {GenreMasque::Pixelisation{20}});
  const std::vector<Etape> etapes = {
      {{ligne(61, 100, 62, 140), p}},
      {{ligne(61, 101, 62, 141), p}},
      {{ligne(60, 90, 62, 150), p, aplat({70, 90, 10, 10})}},
      {{ligne(60, 90, 62, 150), p, aplat({70, 95, 10, 10})}},
  };
  RenduProgressif rendu;
  Tenue tenue;
  std::uint64_t numero = 0;
  for (std::size_t i = 0; i < etapes.size(); ++i)
    comparer(rendu, o, document_de(*o, etapes[i]), "étape " + std::to_string(i + 1), Voie::Morceaux, tenue, numero);
}

// A capture without annotations keeps no surface, framed or not. The first annotation brings
// the surface; going back to none releases it.
TEST(RenduProgressif, SansAnnotationAucuneSurfaceGardee) {
  const auto o = original_de(image_bruitee(LARGEUR, HAUTEUR));
  const std::size_t trame = 4 * std::size_t{LARGEUR} * HAUTEUR;
  const Etape nue{}, trait{{ligne(2, 3, 37, 12)}};
  const Etape encadree{{}, cadre_ombre()}, trait_encadre{{ligne(2, 3, 37, 12)}, cadre_ombre()};
  RenduProgressif rendu;
  Tenue tenue;
  std::uint64_t numero = 0;
  struct Cas {
    const char* nom;
    const Etape& etape;
    bool surface;
  };
  for (const Cas& k : {Cas{"la capture", nue, false}, Cas{"premier trait", trait, true}, Cas{"trait annulé", nue, false},
                       Cas{"cadre seul", encadree, false}, Cas{"trait dans le cadre", trait_encadre, true},
                       Cas{"trait annulé dans le cadre", encadree, false}}) {
    comparer(rendu, o, document_de(*o, k.etape), k.nom, Voie::Morceaux, tenue, numero);
    if (k.surface) {
      EXPECT_GE(rendu.octets_gardes(), trame) << k.nom;
    } else {
      EXPECT_EQ(rendu.octets_gardes(), 0u) << k.nom;
    }
  }
}

// Another original (another capture, or the same size with other pixels) starts over; a document
// that does not match the original fails as the whole flattening does and changes nothing kept.
TEST(RenduProgressif, ChangementDOriginalEtRefus) {
  RenduProgressif rendu;
  const auto a = original_de(image_bruitee(LARGEUR, HAUTEUR));
  const auto b = original_de(image_unie(LARGEUR, HAUTEUR, Pixel{10, 200, 30, 255}),
                             std::string(64, 'b'));
  const auto c = original_de(image_bruitee(25, 13), std::string(64, 'c'));
  const Etape e{{ligne(2, 3, 20, 9), rectangle(3, 4, 10, 6)}, cadre_ombre()};
  for (const Voie voie : {Voie::Entiere, Voie::Morceaux}) {
    Tenue tenue;
    std::uint64_t numero = 0;
    // The picture held is another capture's after a change of original: the next comes whole.
    auto comparer_ici = [&](const std::shared_ptr<const OriginalCharge>& o, const Document& d, const char* nom) {
      comparer(rendu, o, d, nom, voie, tenue, numero);
    };
    comparer_ici(a, document_de(*a, e), "a");
    comparer_ici(b, document_de(*b, e), "b, même taille");
    comparer_ici(c, document_de(*c, e), "c, autre taille");
    comparer_ici(c, document_de(*a, e), "c sous le document de a");
    Document mal_dimensionne = document_de(*c, e);
    mal_dimensionne.origine.hauteur += 1;
    comparer_ici(c, mal_dimensionne, "c, taille déclarée fausse");
    comparer_ici(a, document_de(*a, {{ligne(2, 3, 20, 9)}, std::nullopt}), "retour à a");
    rendu.oublier();
    comparer_ici(a, document_de(*a, e), "a après oubli");
  }
}

}  // namespace
