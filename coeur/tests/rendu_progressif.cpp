// The incremental flattening must give, after any sequence of edits, what the whole flattening
// gives for the last document: every render of every sequence is compared byte for byte.
#include "rendu_progressif.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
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

// The incremental render against the whole one for the same document, errors included; through
// `rendre` (the state's own picture) or `aplatir` (a copy handed over).
void comparer(RenduProgressif& rendu, const std::shared_ptr<const OriginalCharge>& o,
              const Document& d, const std::string& contexte, bool par_reference = false) {
  const Resultat<ImageRvba> attendu = aplatir_sans_filigrane(*o, d);
  auto verifier = [&](const auto& obtenu) {
    ASSERT_EQ(attendu.has_value(), obtenu.has_value()) << contexte;
    if (attendu) {
      const ImageRvba& image = *obtenu;
      ASSERT_EQ(image.largeur, attendu->largeur) << contexte;
      ASSERT_EQ(image.hauteur, attendu->hauteur) << contexte;
      ASSERT_TRUE(image.pixels == attendu->pixels) << contexte;
    } else {
      ASSERT_EQ(afficher_erreur(obtenu.error()), afficher_erreur(attendu.error())) << contexte;
    }
  };
  if (par_reference) {
    verifier(rendu.rendre(o, d));
  } else {
    verifier(rendu.aplatir(o, d));
  }
}

// Runs every task, last first: work spread over bands must not depend on their order.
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
  c.ombre = Ombre{{0, 0, 0, 140}, 5, {2, 3}};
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

class RenduProgressifSequences : public testing::TestWithParam<bool> {};

TEST_P(RenduProgressifSequences, ChaqueRenduEgaleLAplatissementEntier) {
  ALEnvers a_l_envers;
  const auto o = original_de(image_bruitee(LARGEUR, HAUTEUR));
  for (const Sequence& s : sequences()) {
    RenduProgressif rendu = GetParam() ? RenduProgressif(a_l_envers) : RenduProgressif();
    for (std::size_t i = 0; i < s.etapes.size(); ++i) {
      comparer(rendu, o, document_de(*o, s.etapes[i]),
               std::string(s.nom) + ", étape " + std::to_string(i + 1), i % 2 == 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SeulOuEnBandes, RenduProgressifSequences, testing::Bool());

// A long random walk of edits: added, changed, removed, swapped annotations and frames.
TEST(RenduProgressif, MarcheAleatoireDEditions) {
  ALEnvers a_l_envers;
  RenduProgressif rendu(a_l_envers);
  const auto o = original_de(image_bruitee(LARGEUR, HAUTEUR));
  std::mt19937 gen(5);
  auto reel = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(gen); };
  auto entier = [&](std::uint32_t a, std::uint32_t b) {
    return std::uniform_int_distribution<std::uint32_t>(a, b)(gen);
  };
  auto au_hasard = [&]() -> Annotation {
    const float y = reel(2, HAUTEUR - 10);
    switch (entier(0, 9)) {
      case 0: return ligne(reel(0, 20), y, reel(21, 40), reel(0, HAUTEUR));
      case 1: return rectangle(reel(0, 30), y, reel(2, 20), reel(2, 20), entier(0, 1) ? 255 : 90);
      case 2: return ellipse(reel(0, 30), y, reel(3, 20), reel(3, 20));
      case 3: return crayon(y);
      case 4: return surligneur(y);
      case 5: return fleche(y);
      case 6: return etape(y, entier(1, 99));
      case 7: return pixelisation({entier(0, 20), entier(0, 50), entier(4, 20), entier(4, 20)});
      case 8: return aplat({entier(0, 30), entier(0, 60), entier(1, 10), entier(1, 10)});
      default: return mosaique({entier(0, 30), entier(0, 60), entier(1, 10), entier(1, 10)});
    }
  };
  Etape e;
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
    comparer(rendu, o, document_de(*o, e), "pas " + std::to_string(pas), pas % 3 == 0);
    if (HasFatalFailure()) return;
  }
}

// A capture without annotations keeps no surface: its picture is the original itself, or the
// framed canvas alone. The first annotation brings the surfaces; going back to none releases them.
TEST(RenduProgressif, SansAnnotationAucuneSurfaceGardee) {
  const auto o = original_de(image_bruitee(LARGEUR, HAUTEUR));
  const std::size_t trame = 4 * std::size_t{LARGEUR} * HAUTEUR;
  const Etape nue{}, trait{{ligne(2, 3, 37, 12)}};
  const Etape encadree{{}, cadre_ombre()}, trait_encadre{{ligne(2, 3, 37, 12)}, cadre_ombre()};
  const Resultat<ImageRvba> toile = aplatir_sans_filigrane(*o, document_de(*o, encadree));
  ASSERT_TRUE(toile);

  RenduProgressif rendu;
  const auto image = rendu.rendre(o, document_de(*o, nue));
  ASSERT_TRUE(image);
  EXPECT_EQ(&image->get(), &o->image) << "la capture telle quelle, sans copie";
  EXPECT_EQ(rendu.octets_gardes(), 0u);

  comparer(rendu, o, document_de(*o, trait), "premier trait");
  EXPECT_GE(rendu.octets_gardes(), 2 * trame) << "la surface et l'image";
  comparer(rendu, o, document_de(*o, nue), "trait annulé");
  EXPECT_EQ(rendu.octets_gardes(), 0u);

  comparer(rendu, o, document_de(*o, encadree), "cadre seul");
  EXPECT_EQ(rendu.octets_gardes(), toile->pixels.size()) << "la toile encadrée seule";
  comparer(rendu, o, document_de(*o, trait_encadre), "trait dans le cadre");
  EXPECT_GE(rendu.octets_gardes(), 2 * trame + toile->pixels.size());
  comparer(rendu, o, document_de(*o, encadree), "trait annulé dans le cadre");
  EXPECT_EQ(rendu.octets_gardes(), toile->pixels.size());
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
  comparer(rendu, a, document_de(*a, e), "a");
  comparer(rendu, b, document_de(*b, e), "b, même taille");
  comparer(rendu, c, document_de(*c, e), "c, autre taille");
  comparer(rendu, c, document_de(*a, e), "c sous le document de a");
  Document mal_dimensionne = document_de(*c, e);
  mal_dimensionne.origine.hauteur += 1;
  comparer(rendu, c, mal_dimensionne, "c, taille déclarée fausse");
  comparer(rendu, a, document_de(*a, {{ligne(2, 3, 20, 9)}, std::nullopt}), "retour à a");
  rendu.oublier();
  comparer(rendu, a, document_de(*a, e), "a après oubli");
}

}  // namespace
