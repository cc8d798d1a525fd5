// The clipboard under the private display, against xclip as the other program: what we copy is
// listed and read back exactly (a 4K image in chunks too, a text in UTF-8 and Latin-1), what
// xclip holds is pasted as an image or as text; against owners of the test's making, a paste
// stays within its time and byte limits however the owner behaves, and gives up when the caller
// does.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "motif.hpp"
#include "outils_gui.hpp"
#include "plateforme/presse_papiers.hpp"
#include "proprietaire_essai.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;
using kestrani::plateforme::Collage;

using kestrani::plateforme::EchecDuCollage;
using kestrani::plateforme::LimitesDuCollage;

// Plenty for a busy machine: these tests are not about the limits (the last ones are).
constexpr LimitesDuCollage PATIENCE{std::chrono::milliseconds(10000), std::chrono::milliseconds(60000)};

std::string dire(const EchecDuCollage& e) { return std::to_string(static_cast<int>(e.genre)) + " " + e.detail; }

coeur::ImageRvba image_bruitee(std::uint32_t largeur, std::uint32_t hauteur, std::uint64_t graine) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(largeur) * hauteur * 4);
  for (std::size_t i = 0; i < px.size(); i += 8) {
    const std::uint64_t v = coeur::melanger_64(graine + i);
    for (std::size_t k = 0; k < 8 && i + k < px.size(); ++k) px[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  return *coeur::nouvelle_image(largeur, hauteur, std::move(px));
}

std::string lire_fichier(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

class PressePapiers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!affichage_present()) GTEST_SKIP() << "no display";
    d_ = XOpenDisplay(nullptr);
    ASSERT_NE(d_, nullptr);
    clipboard_ = XInternAtom(d_, "CLIPBOARD", False);
    dossier_ = std::filesystem::temp_directory_path() / ("presse-papiers-" + std::to_string(getpid()));
    std::filesystem::create_directories(dossier_);
    vider();
  }
  void TearDown() override {
    if (d_) XCloseDisplay(d_);
    if (!HasFailure()) std::filesystem::remove_all(dossier_);
  }

  Window proprietaire() { return XGetSelectionOwner(d_, clipboard_); }
  void vider() {
    XSetSelectionOwner(d_, clipboard_, None, CurrentTime);
    XSync(d_, False);
  }

  // What `xclip -o` prints for that target, written to a file and read back.
  std::optional<std::string> xclip_lit(const std::string& cible) {
    const auto sortie = dossier_ / "sortie";
    Processus p({"/usr/bin/xclip", "-selection", "clipboard", "-t", cible, "-o"}, {}, sortie);
    if (p.pid() <= 0 || !p.attendre_fin(60000ms) || p.code_de_sortie() != 0) return std::nullopt;
    return lire_fichier(sortie);
  }

  // xclip holding the clipboard in the foreground (so that it is ours to stop) with that file.
  std::unique_ptr<Processus> xclip_tient(const std::filesystem::path& fichier, const std::string& cible) {
    auto p = std::make_unique<Processus>(
        std::vector<std::string>{"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", cible, "-i", fichier.string()},
        std::vector<std::pair<std::string, std::string>>{}, dossier_ / "xclip.txt");
    EXPECT_TRUE(attendre_que([&] { return proprietaire() != None; })) << "xclip did not take the clipboard";
    return p;
  }

  Display* d_ = nullptr;
  Atom clipboard_ = None;
  std::filesystem::path dossier_;
};

TEST_F(PressePapiers, AnotherProgramListsAndReadsTheCopiedImageExactly) {
  for (auto [largeur, hauteur] : {std::pair{7u, 5u}, std::pair{3840u, 2160u}}) {
    SCOPED_TRACE(std::to_string(largeur) + "x" + std::to_string(hauteur));
    const coeur::ImageRvba image = image_bruitee(largeur, hauteur, largeur);
    ASSERT_TRUE(kestrani::plateforme::copier_image(image));
    EXPECT_NE(proprietaire(), None);

    auto cibles = xclip_lit("TARGETS");
    ASSERT_TRUE(cibles);
    EXPECT_NE(cibles->find("image/png\n"), std::string::npos) << *cibles;

    // The 4K image is tens of megabytes of PNG: it can only come in chunks.
    auto png = xclip_lit("image/png");
    ASSERT_TRUE(png);
    if (largeur > 1000) {
      EXPECT_GT(png->size(), 16u << 20);
    }
    auto decodee = coeur::decoder_png(std::span(reinterpret_cast<const std::uint8_t*>(png->data()), png->size()));
    ASSERT_TRUE(decodee);
    EXPECT_TRUE(decodee->image == image);
  }
}

TEST_F(PressePapiers, PasteReadsWhatAnotherProgramHoldsAsAnImageOrAsText) {
  EXPECT_EQ(kestrani::plateforme::lire_presse_papiers(PATIENCE), Collage(kestrani::plateforme::PressePapiersVide{}));

  // An image large enough for xclip to send it in chunks.
  const coeur::ImageRvba image = image_bruitee(3840, 2160, 11);
  const auto png = coeur::encoder_png(image);
  ASSERT_TRUE(png);
  const auto fichier = dossier_ / "image.png";
  std::ofstream(fichier, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  {
    auto xclip = xclip_tient(fichier, "image/png");
    auto lu = kestrani::plateforme::lire_presse_papiers(PATIENCE);
    ASSERT_TRUE(lu) << dire(lu.error());
    ASSERT_TRUE(std::holds_alternative<coeur::ImageRvba>(*lu));
    EXPECT_TRUE(std::get<coeur::ImageRvba>(*lu) == image);
  }

  const auto texte = dossier_ / "texte.txt";
  std::ofstream(texte) << "Bonjour « été »";
  {
    auto xclip = xclip_tient(texte, "UTF8_STRING");
    auto lu = kestrani::plateforme::lire_presse_papiers(PATIENCE);
    ASSERT_TRUE(lu) << dire(lu.error());
    EXPECT_EQ(*lu, Collage(std::string("Bonjour « été »")));
  }
}

TEST_F(PressePapiers, OurOwnCopyPastesBackAndALaterCopyReplacesIt) {
  const coeur::ImageRvba a = image_bruitee(5, 4, 1), b = image_bruitee(4, 5, 2);
  ASSERT_TRUE(kestrani::plateforme::copier_image(a));
  ASSERT_TRUE(kestrani::plateforme::copier_image(b));
  auto lu = kestrani::plateforme::lire_presse_papiers(PATIENCE);
  ASSERT_TRUE(lu);
  EXPECT_EQ(*lu, Collage(b));
  auto png = xclip_lit("image/png");
  ASSERT_TRUE(png);
  auto decodee = coeur::decoder_png(std::span(reinterpret_cast<const std::uint8_t*>(png->data()), png->size()));
  ASSERT_TRUE(decodee);
  EXPECT_TRUE(decodee->image == b);
}

// A text copied from a field: another program lists and reads it in UTF-8 and in Latin-1, and a
// paste into a field reads it back; a text another program holds, in UTF-8 or only in Latin-1,
// comes to the field in UTF-8. What is no text comes as nothing: xclip answers every form asked
// of it with what it holds, typed as it was given, so an image or bytes that are no UTF-8 reach the
// reader under the names of text forms.
TEST_F(PressePapiers, TextGoesBothWaysInUtf8AndLatin1) {
  using kestrani::plateforme::lire_texte_du_presse_papiers;
  const std::string texte = "Bonjour « été » ✓";
  ASSERT_TRUE(kestrani::plateforme::copier_texte(texte));
  auto cibles = xclip_lit("TARGETS");
  ASSERT_TRUE(cibles);
  for (const char* cible : {"UTF8_STRING\n", "text/plain;charset=utf-8\n", "STRING\n"})
    EXPECT_NE(cibles->find(cible), std::string::npos) << cible << " not in " << *cibles;
  EXPECT_EQ(cibles->find("image/png"), std::string::npos);
  EXPECT_EQ(xclip_lit("UTF8_STRING"), texte);
  EXPECT_EQ(xclip_lit("STRING"), "Bonjour \xAB \xE9t\xE9 \xBB ?");
  auto lu = lire_texte_du_presse_papiers(PATIENCE);
  ASSERT_TRUE(lu) << dire(lu.error());
  EXPECT_EQ(*lu, texte);

  const auto fichier = dossier_ / "texte.txt";
  struct Tenu {
    const char* cible;
    std::string octets;
    std::string lu;
    LimitesDuCollage limites = PATIENCE;
  };
  const std::vector<std::uint8_t> png = *coeur::encoder_png(image_bruitee(7, 5, 3));
  const Tenu tenus[] = {
      {"UTF8_STRING", texte, texte},
      {"text/plain;charset=utf-8", texte, texte},
      {"STRING", "\xC0 bient\xF4t", "À bientôt"},
      {"image/png", std::string(png.begin(), png.end()), ""},
      {"UTF8_STRING", "Img \x89PNG\r\n\x1A\n\xFF", ""},
      // An image over half of what a text may weigh: asked for once, not once per text form.
      {"image/png", std::string(kestrani::plateforme::OCTETS_DU_TEXTE_COLLE * 3 / 5, '\x89'), "",
       kestrani::plateforme::LIMITES_DU_TEXTE_COLLE},
  };
  for (const Tenu& t : tenus) {
    SCOPED_TRACE(std::string(t.cible) + " " + std::to_string(t.octets.size()) + " bytes");
    vider();
    std::ofstream(fichier, std::ios::binary) << t.octets;
    auto xclip = xclip_tient(fichier, t.cible);
    auto lu = lire_texte_du_presse_papiers(t.limites);
    ASSERT_TRUE(lu) << dire(lu.error());
    EXPECT_EQ(*lu, t.lu);
  }
}

TEST_F(PressePapiers, AnOwnerThatNeverAnswersCostsABoundedWait) {
  // This connection takes the clipboard and never reads its requests.
  Window w = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d_, clipboard_, w, CurrentTime);
  XSync(d_, False);
  const auto debut = std::chrono::steady_clock::now();
  auto lu = kestrani::plateforme::lire_presse_papiers({300ms});
  ASSERT_FALSE(lu);
  EXPECT_EQ(lu.error().genre, EchecDuCollage::Genre::Muet);
  EXPECT_LT(std::chrono::steady_clock::now() - debut, 10s);
  XDestroyWindow(d_, w);
}

// Each owner answers every step in time; only the limits on the whole stop it: one that trickles
// 100 bytes every 1.2 s meets the deadline, one that floods chunks without end or puts one large
// property meets the byte cap, having sent little past it.
TEST_F(PressePapiers, OwnersThatTrickleOrFloodMeetTheLimitsOnTheWhole) {
  using Conduite = ProprietaireFactice::Conduite;
  constexpr std::size_t PLAFOND = 4 << 20;
  struct Cas {
    const char* nom;
    Conduite conduite;
    LimitesDuCollage limites;
    EchecDuCollage::Genre attendu;
  };
  const Cas cas[] = {
      // Each step has room to spare on a loaded machine: only the deadline on the whole can end it.
      {"trickle", Conduite{100, 1200ms}, {5000ms, 3000ms, PLAFOND}, EchecDuCollage::Genre::TropLong},
      {"flood of chunks", Conduite{256 * 1024, 0ms}, {PATIENCE.par_etape, PATIENCE.en_tout, PLAFOND},
       EchecDuCollage::Genre::TropLourd},
      {"one property over the cap", Conduite{PLAFOND + 1, 0ms, false}, {PATIENCE.par_etape, PATIENCE.en_tout, PLAFOND},
       EchecDuCollage::Genre::TropLourd},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ProprietaireFactice proprietaire(c.conduite);
    ASSERT_TRUE(proprietaire.pret());
    auto lu = kestrani::plateforme::lire_presse_papiers(c.limites);
    ASSERT_FALSE(lu);
    EXPECT_EQ(lu.error().genre, c.attendu) << dire(lu.error());
    // The flood's owner may have put one more chunk while the reader was closing.
    EXPECT_LE(proprietaire.envoyes(), PLAFOND + 2 * c.conduite.morceau);
    if (c.attendu == EchecDuCollage::Genre::TropLong) {
      EXPECT_GT(proprietaire.envoyes(), 0u);
    }
  }
}

// An owner that lists a million forms of no use, its one readable text last or none: the paste
// reads what it offers within the limit on the whole, and a reader that gives it up while the
// list is on its way gets it back given up.
TEST_F(PressePapiers, AHugeListOfFormsIsReadWithinTheLimitsAndCanBeGivenUp) {
  using Conduite = ProprietaireFactice::Conduite;
  constexpr std::size_t INUTILES = 1'000'000;
  constexpr LimitesDuCollage LIMITES{3000ms, 3000ms};
  std::atomic<bool> abandon{false};
  struct Cas {
    const char* nom;
    Conduite conduite;
    tl::expected<Collage, EchecDuCollage> attendu;
  };
  const Cas cas[] = {
      {"a text last", Conduite{0, 0ms, false, "STRING", "Bonjour", INUTILES}, Collage(std::string("Bonjour"))},
      {"nothing readable", Conduite{0, 0ms, false, "application/x-kestrani-illisible", nullptr, INUTILES},
       Collage(kestrani::plateforme::FormeIllisible{ProprietaireFactice::forme_inutile(0)})},
      {"given up", Conduite{0, 0ms, false, "application/x-kestrani-illisible", nullptr, INUTILES, &abandon},
       tl::unexpected(EchecDuCollage{EchecDuCollage::Genre::Abandonne, {}})},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ProprietaireFactice proprietaire(c.conduite);
    ASSERT_TRUE(proprietaire.pret());
    const auto debut = std::chrono::steady_clock::now();
    auto lu = kestrani::plateforme::lire_presse_papiers(LIMITES, &abandon);
    EXPECT_EQ(lu, c.attendu) << (lu ? "" : dire(lu.error()));
    // What the class promises: given up once the limit is past, at the latest.
    EXPECT_LT(std::chrono::steady_clock::now() - debut, LIMITES.en_tout + 2s);
  }
}

// A caller that gives the paste up gets it back within the 100 ms the reader checks at, not at
// the end of the owner's trickle.
TEST_F(PressePapiers, AReaderGivenUpStopsAtOnce) {
  ProprietaireFactice proprietaire({100, 1200ms});
  ASSERT_TRUE(proprietaire.pret());
  std::atomic<bool> abandon{false};
  std::thread abandonneur([&] {
    while (proprietaire.envoyes() == 0) std::this_thread::sleep_for(10ms);
    abandon = true;
  });
  auto lu = kestrani::plateforme::lire_presse_papiers({3600s, 3600s, 4 << 20}, &abandon);
  abandonneur.join();
  ASSERT_FALSE(lu);
  EXPECT_EQ(lu.error().genre, EchecDuCollage::Genre::Abandonne);
  EXPECT_LT(proprietaire.envoyes(), 1000u);
}

}  // namespace
