// The configuration store over real files in a temporary folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dossier_temporaire.hpp"
#include "filigrane_dessin.hpp"
#include "langue.hpp"
#include "plafond_d_adresses.hpp"
#include "reglages/magasin.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

// Each test gets its own folder from mkdtemp, with KESTRANI_CONFIGURATION pointing at
// configuration.json inside it; the file is not created, so every test starts from a missing file.
class Magasin_ : public testing::Test {
 protected:
  void SetUp() override {
    std::string modele = (fs::temp_directory_path() / "kestrani-magasin-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in the buffer, which is why the folder's path is taken from
    // modele only after the call; a failure stops SetUp.
    ASSERT_NE(mkdtemp(modele.data()), nullptr);
    dossier_ = modele;
    chemin_ = dossier_ / "configuration.json";
    // The variable is process-wide, so TearDown must unset it before the next test.
    setenv("KESTRANI_CONFIGURATION", chemin_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KESTRANI_CONFIGURATION");
    // The error_code overload keeps cleanup from throwing inside TearDown.
    std::error_code ignore;
    fs::remove_all(dossier_, ignore);
  }

  void ecrire(std::string_view contenu) const {
    // Binary mode writes the bytes exactly as given, which the tests with text that is not UTF-8
    // rely on.
    std::ofstream f(chemin_, std::ios::binary);
    f << contenu;
  }
  void ecrire(const coeur::Configuration& configuration) const { ecrire(coeur::ecrire_configuration(configuration)); }

  // A configuration whose watermark has something to draw.
  static coeur::Configuration avec_filigrane(bool copie, bool enregistrement, std::string texte = "© Kestrani") {
    // Starting from the defaults, only the two moments and the text differ, so any refusal comes
    // from the change a test makes afterwards.
    coeur::Configuration c = coeur::configuration_par_defaut();
    c.filigrane.a_la_copie = copie;
    c.filigrane.a_l_enregistrement = enregistrement;
    c.filigrane.dessin.texte = std::move(texte);
    return c;
  }

  // The unreadable state, with its exact notice.
  void verifier_illisible(const Magasin& m, const std::string& raison) const {
    // The unreadable state: the notice wrapping the reason, an error choice with that same notice
    // at both moments, the default configuration, revision 0, and the path still reported.
    const std::string t = TEXTES_FRANCAIS.configuration_illisible(raison);
    EXPECT_EQ(erreur_de_configuration(m), t);
    EXPECT_EQ(filigrane_du_magasin(m, MomentDuFiligrane::copie), ChoixDeFiligrane(ChoixDeFiligrane::Erreur{t}));
    EXPECT_EQ(filigrane_du_magasin(m, MomentDuFiligrane::enregistrement),
              ChoixDeFiligrane(ChoixDeFiligrane::Erreur{t}));
    EXPECT_EQ(copier_configuration(m), coeur::configuration_par_defaut());
    EXPECT_EQ(revision_du_magasin(m), 0u);
    EXPECT_EQ(chemin_du_magasin(m), chemin_);
  }

  // The core's display text for this file content, followed by the path in parentheses.
  std::string raison_du_coeur(std::string_view contenu) const {
    // The core must refuse this content; its display text followed by the path in parentheses is
    // the reason the store is expected to give.
    const auto lue = coeur::lire_configuration(contenu);
    EXPECT_FALSE(lue.has_value());
    return fmt::format("{} ({})", coeur::afficher_erreur(lue.error()), chemin_.string());
  }

  fs::path dossier_;
  fs::path chemin_;
};

TEST_F(Magasin_, PathFromTheEnvironment) {
  const char* home = std::getenv("HOME");
  // Copied before setenv, since the pointer that getenv returns may not survive later changes to
  // the environment.
  const std::string home_d_origine = home != nullptr ? home : "";
  EXPECT_EQ(chemin_de_configuration(), chemin_);
  // An empty KESTRANI_CONFIGURATION does not count; XDG_CONFIG_HOME is used instead, with
  // Kestrani/configuration.json appended.
  setenv("KESTRANI_CONFIGURATION", "", 1);
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(chemin_de_configuration(), fs::path("/xdg/Kestrani/configuration.json"));
  // A relative folder is not a place for the configuration: the home folder's is used.
  setenv("XDG_CONFIG_HOME", "relatif", 1);
  setenv("HOME", "/maison", 1);
  EXPECT_EQ(chemin_de_configuration(), fs::path("/maison/.config/Kestrani/configuration.json"));
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(chemin_de_configuration(), fs::path("/maison/.config/Kestrani/configuration.json"));
  // HOME is restored or removed as it was, since the test changed it for the whole process.
  if (home != nullptr)
    setenv("HOME", home_d_origine.c_str(), 1);
  else
    unsetenv("HOME");
}

// A missing file is not an error: defaults, no watermark at either moment, and revision 1, where
// an unreadable file leaves revision 0.
TEST_F(Magasin_, MissingFileGivesTheDefaultAtRevisionOne) {
  const Magasin m = construire_magasin();
  EXPECT_EQ(copier_configuration(m), coeur::configuration_par_defaut());
  EXPECT_EQ(erreur_de_configuration(m), std::nullopt);
  EXPECT_EQ(filigrane_du_magasin(m, MomentDuFiligrane::copie), ChoixDeFiligrane(ChoixDeFiligrane::Aucun{}));
  EXPECT_EQ(filigrane_du_magasin(m, MomentDuFiligrane::enregistrement), ChoixDeFiligrane(ChoixDeFiligrane::Aucun{}));
  EXPECT_EQ(revision_du_magasin(m), 1u);
  EXPECT_EQ(chemin_du_magasin(m), chemin_);
  EXPECT_EQ(langue_configuree(configuration_du_fichier()), std::nullopt);
}

TEST_F(Magasin_, TextThatIsNotUtf8IsUnreadableAndNamesThePathTwice) {
  // Each content breaks UTF-8 differently: an invalid byte inside a string, an overlong encoding,
  // an encoded surrogate, and a sequence cut short at the end.
  for (std::string_view contenu : {std::string_view("{\"format\": \"\xff\"}"), std::string_view("\xc0\x80"),
                                   std::string_view("\xed\xa0\x80"), std::string_view("ok\xe2\x82")}) {
    ecrire(contenu);
    const Magasin m = construire_magasin();
    const std::string systeme = std::make_error_code(std::errc::illegal_byte_sequence).message();
    // The reason is "path : message", and the notice adds the path again in parentheses.
    verifier_illisible(m, fmt::format("{} : {} ({})", chemin_.string(), systeme, chemin_.string()));
    EXPECT_EQ(langue_configuree(configuration_du_fichier()), std::nullopt);
  }
}

TEST_F(Magasin_, FolderInPlaceOfTheFileIsUnreadable) {
  fs::create_directory(chemin_);
  const std::string systeme = std::make_error_code(std::errc::is_a_directory).message();
  verifier_illisible(construire_magasin(), fmt::format("{} : {} ({})", chemin_.string(), systeme, chemin_.string()));
}

// A configuration that never ends (a link to the zero device) or past its bound (sparse, up to
// gigabytes) is refused, as what it is, without being read whole: the address space is capped
// 1 GiB above what the test holds.
TEST_F(Magasin_, AnEndlessOrHugeFileIsRefusedUnread) {
  const std::string pas_ordinaire(TEXTES_FRANCAIS.pas_un_fichier_ordinaire);
  const std::string trop_grand = std::make_error_code(std::errc::file_too_large).message();
  // The reason is held by reference to strings that outlive the loop; each poser lambda puts the
  // case's file at the configuration path.
  struct Cas {
    const char* nom;
    std::function<void()> poser;
    const std::string& raison;
  };
  const Cas cas[] = {
      {"a link to the zero device", [&] { fs::create_symlink("/dev/zero", chemin_); }, pas_ordinaire},
      {"one byte past the bound", [&] { poser_fichier_creux(chemin_, "{", CONFIGURATION_OCTETS_MAX + 1); }, trop_grand},
      {"8 GiB", [&] { poser_fichier_creux(chemin_, "{", std::uintmax_t{8} << 30); }, trop_grand},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // Removes the previous case's file or link; fs::remove on a link removes the link, not
    // /dev/zero.
    fs::remove(chemin_);
    c.poser();
    std::optional<Magasin> m;
    try {
      // The cap lasts only for construire_magasin, so reading a whole file of gigabytes, or an
      // endless one, throws bad_alloc here instead of exhausting the machine.
      const PlafondDAdresses plafond(std::uint64_t{1} << 30);
      m = construire_magasin();
    } catch (const std::bad_alloc&) {
      // continue skips verifier_illisible, since m was never set.
      ADD_FAILURE() << "the file read whole";
      continue;
    }
    verifier_illisible(*m, fmt::format("{} : {} ({})", chemin_.string(), c.raison, chemin_.string()));
  }
}

TEST_F(Magasin_, InvalidConfigurationsAreUnreadable) {
  // An opacity of 0 makes the configuration invalid even though both moments are off.
  coeur::Configuration opacite_nulle = avec_filigrane(false, false);
  opacite_nulle.filigrane.dessin.opacite = 0;
  // In turn: another format, version 4 with a new field, text that is not JSON, an empty file, and
  // a zero opacity.
  const std::string contenus[] = {
      R"({"format": "kestrani/document", "version": 1})",
      R"({"format": "kestrani/configuration", "version": 4, "nouveau": true})",
      "pas du JSON",
      "",
      coeur::ecrire_configuration(opacite_nulle),
  };
  for (const std::string& contenu : contenus) {
    SCOPED_TRACE(contenu);
    ecrire(contenu);
    // The store's reason is the core's own error text, so the two cannot drift apart.
    verifier_illisible(construire_magasin(), raison_du_coeur(contenu));
  }
}

TEST_F(Magasin_, WatermarkDecisionsFollowTheMoments) {
  ecrire(avec_filigrane(true, false));
  Magasin m = construire_magasin();
  // Only the moment that is switched on yields a watermark to apply.
  EXPECT_NE(filigrane_du_magasin(m, MomentDuFiligrane::copie).a_appliquer(), nullptr);
  EXPECT_EQ(filigrane_du_magasin(m, MomentDuFiligrane::enregistrement), ChoixDeFiligrane(ChoixDeFiligrane::Aucun{}));
  EXPECT_EQ(erreur_de_configuration(m), std::nullopt);
  // Each fresh store starts at revision 1.
  EXPECT_EQ(revision_du_magasin(m), 1u);

  ecrire(avec_filigrane(false, true));
  m = construire_magasin();
  EXPECT_EQ(filigrane_du_magasin(m, MomentDuFiligrane::copie), ChoixDeFiligrane(ChoixDeFiligrane::Aucun{}));
  EXPECT_NE(filigrane_du_magasin(m, MomentDuFiligrane::enregistrement).a_appliquer(), nullptr);

  // Both moments share one checked watermark.
  ecrire(avec_filigrane(true, true));
  m = construire_magasin();
  const auto* copie = filigrane_du_magasin(m, MomentDuFiligrane::copie).a_appliquer();
  ASSERT_NE(copie, nullptr);
  // Both moments hand out the very same object, so it is checked once and shared.
  EXPECT_EQ(copie, filigrane_du_magasin(m, MomentDuFiligrane::enregistrement).a_appliquer());
  EXPECT_EQ(copie->filigrane().texte, "© Kestrani");

  // Nothing to draw: no decision to apply, even with both moments on.
  ecrire(avec_filigrane(true, true, " \u3000\t"));
  m = construire_magasin();
  EXPECT_EQ(filigrane_du_magasin(m, MomentDuFiligrane::copie), ChoixDeFiligrane(ChoixDeFiligrane::Aucun{}));
  EXPECT_EQ(filigrane_du_magasin(m, MomentDuFiligrane::enregistrement), ChoixDeFiligrane(ChoixDeFiligrane::Aucun{}));
}

TEST_F(Magasin_, ConfiguredLanguageIsReadOnItsOwn) {
  coeur::Configuration c = coeur::configuration_par_defaut();
  c.langue = "en";
  ecrire(c);
  EXPECT_EQ(langue_configuree(configuration_du_fichier()), "en");
  EXPECT_EQ(copier_configuration(construire_magasin()).langue, "en");
  // This document has version 1 and a langue field, and no language is taken from it.
  ecrire(R"({"format": "kestrani/configuration", "version": 1, "langue": "en"})");
  EXPECT_EQ(langue_configuree(configuration_du_fichier()), std::nullopt);
}

TEST_F(Magasin_, AppliesCountRevisionsAndFailuresChangeNothing) {
  const Magasin m = construire_magasin();
  {
    // resoudre_filigranes works on the locked state; the lock is released at the end of the block,
    // before the reading functions below take it again.
    auto acces = m->verrouiller();
    ASSERT_TRUE(resoudre_filigranes(*acces, avec_filigrane(true, true)));
    // A successful apply raises the revision from 1 to 2 and installs the watermark.
    EXPECT_EQ(acces->revision, 2u);
    EXPECT_NE(acces->filigrane_copie.a_appliquer(), nullptr);
  }
  const ChoixDeFiligrane avant = filigrane_du_magasin(m, MomentDuFiligrane::copie);

  coeur::Configuration invalide = avec_filigrane(false, true);
  invalide.filigrane.dessin.opacite = 0;
  invalide.langue = "fr";
  {
    auto acces = m->verrouiller();
    const auto r = resoudre_filigranes(*acces, invalide);
    ASSERT_FALSE(r);
    // Only the recording moment is on in invalide, so its error from the core is the one reported.
    EXPECT_EQ(r.error(), coeur::afficher_erreur(coeur::filigrane_a_appliquer(invalide, MomentDuFiligrane::enregistrement).error()));
  }
  // A refused apply leaves the revision, the configuration and both choices exactly as they were.
  EXPECT_EQ(revision_du_magasin(m), 2u);
  EXPECT_EQ(copier_configuration(m), avec_filigrane(true, true));
  EXPECT_EQ(filigrane_du_magasin(m, MomentDuFiligrane::copie), avant);
  EXPECT_EQ(filigrane_du_magasin(m, MomentDuFiligrane::enregistrement), avant);

  // A failure of a moment that is off does not count: that moment applies nothing.
  invalide.filigrane.a_l_enregistrement = false;
  // The temporary lock lives until the end of the full expression, so the apply runs while it is
  // held.
  EXPECT_TRUE(resoudre_filigranes(*m->verrouiller(), invalide));
  // With recording off and copying off, nothing is checked, the apply succeeds, and the copy
  // choice becomes none.
  EXPECT_EQ(revision_du_magasin(m), 3u);
  EXPECT_EQ(filigrane_du_magasin(m, MomentDuFiligrane::copie), ChoixDeFiligrane(ChoixDeFiligrane::Aucun{}));
}

TEST_F(Magasin_, ApplyingAfterAnUnreadableStartLeavesTheLoadErrorToTheCaller) {
  ecrire("pas du JSON");
  const Magasin m = construire_magasin();
  // Applying the defaults after an unreadable start takes the revision from 0 to 1 but leaves the
  // load error in place for the caller.
  ASSERT_TRUE(resoudre_filigranes(*m->verrouiller(), coeur::configuration_par_defaut()));
  EXPECT_EQ(revision_du_magasin(m), 1u);
  EXPECT_TRUE(erreur_de_configuration(m).has_value());
  EXPECT_EQ(filigrane_du_magasin(m, MomentDuFiligrane::copie), ChoixDeFiligrane(ChoixDeFiligrane::Aucun{}));
}

TEST_F(Magasin_, OutgoingImagesTakeTheWatermarkOnlyWhenApplied) {
  // A 400 by 300 RGBA image whose bytes are all 40.
  const coeur::ImageRvba image = coeur::nouvelle_image(400, 300, std::vector<std::uint8_t>(400 * 300 * 4, 40)).value();
  // Neither no watermark nor an error changes the image: the same pixels come back.
  for (const ChoixDeFiligrane& choix : {ChoixDeFiligrane(ChoixDeFiligrane::Aucun{}),
                                        ChoixDeFiligrane(ChoixDeFiligrane::Erreur{"x"})}) {
    const auto sortie = poser_filigrane_sortant(choix, image);
    ASSERT_TRUE(sortie);
    EXPECT_EQ(*sortie, image);
  }
  ecrire(avec_filigrane(true, false));
  const ChoixDeFiligrane choix = filigrane_du_magasin(construire_magasin(), MomentDuFiligrane::copie);
  const auto sortie = poser_filigrane_sortant(choix, image);
  ASSERT_TRUE(sortie);
  EXPECT_EQ(sortie->largeur, 400u);
  EXPECT_EQ(sortie->hauteur, 300u);
  // With a watermark applied, the size stays the same, the pixels differ, and the result matches
  // the core's own apposer_filigrane on the same image.
  EXPECT_NE(sortie->pixels, image.pixels);
  EXPECT_EQ(*sortie, coeur::apposer_filigrane(*choix.a_appliquer(), image).value());
}

TEST(SuffixeFiligrane, JoinsTheMessageTheWatermarkPartAndTheEnding) {
  const Textes& t = TEXTES_FRANCAIS;  // nothing installs the language in this program
  // With no watermark: "message : ending".
  EXPECT_EQ(suffixe_filigrane(t.copiee, t.colle_ou_tu_veux, ChoixDeFiligrane::Aucun{}), "Copiée : colle-la où tu veux");
  auto filigrane = coeur::filigrane_a_appliquer(
      [] {
        coeur::Configuration c = coeur::configuration_par_defaut();
        c.filigrane.a_la_copie = true;
        c.filigrane.dessin.texte = "x";
        return c;
      }(),
      MomentDuFiligrane::copie);
  // filigrane_a_appliquer gives a result that holds an optional; both must be present before the
  // double dereference below.
  ASSERT_TRUE(filigrane && filigrane->has_value());
  const ChoixDeFiligrane appliquer =
      ChoixDeFiligrane::Appliquer{std::make_shared<const coeur::FiligraneVerifie>(std::move(**filigrane))};
  // With a watermark applied, ", avec le filigrane" goes between the message and the colon.
  EXPECT_EQ(suffixe_filigrane(t.image_annotee_copiee, t.colle_ou_tu_veux, appliquer),
            "Image annotée copiée, avec le filigrane : colle-la où tu veux");
  // With an error and an empty ending, ", sans filigrane" is followed by the error's text after
  // the colon.
  EXPECT_EQ(suffixe_filigrane("Copiée", "", ChoixDeFiligrane::Erreur{"la configuration est illisible — x"}),
            "Copiée, sans filigrane : la configuration est illisible — x");
}

}  // namespace
