// The settings window without a display: the example capture, the form's values (colour names,
// percentages, language and update notes, update buttons, the two-form controls), apply with its
// debounced save over real files (setting an unreadable file aside, writing where a link leads,
// leaving a read-only file or a device alone), the status line, and the
// logo picker's reading of the chosen file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dossier_temporaire.hpp"
#include "filigrane_dessin.hpp"
#include "image.hpp"
#include "langue.hpp"
#include "mise_a_jour/travailleur.hpp"
#include "reglages/apercu.hpp"
#include "reglages/elements.hpp"
#include "reglages/exemple.hpp"
#include "reglages/fenetre.hpp"
#include "reglages/formulaire.hpp"
#include "reglages/formulaire_filigrane.hpp"
#include "textes/textes.hpp"
#include "variable_d_environnement.hpp"

using namespace kestrani;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// ---- The example capture ----

TEST(Exemple, PixelsOfEachArea) {
  // Each case is a pixel and the colour expected there. It is checked twice, through
  // couleur_de_l_exemple and in the drawn image, so the function and the drawing must agree.
  struct Cas {
    std::uint32_t x, y;
    coeur::Couleur attendue;
  };
  // These values are only compared, never derived; each name gives the area of the example it
  // fills.
  const coeur::Couleur bureau{233, 236, 242, 255}, point{255, 95, 87, 255}, barre{43, 47, 56, 255},
      ligne_laterale{138, 148, 166, 255}, element_choisi{58, 64, 77, 255}, laterale{30, 33, 40, 255},
      titre{29, 35, 48, 255}, texte{91, 99, 115, 255}, image{214, 228, 255, 255}, contenu{248, 249, 251, 255};
  // Cases sit in pairs on either side of area edges, so an off-by-one in any bound fails. For
  // example, (199,100) is still the side line and (200,100) is the side panel; (756,132) is text
  // and (757,132) is content. The corners (0,0) and (1231,759) are covered too.
  const Cas cas[] = {
      {0, 0, bureau},        {47, 100, bureau},      {1232, 100, bureau},   {600, 760, bureau},
      {1231, 759, contenu},  {76, 62, point},        {100, 62, point},      {124, 67, point},
      {76, 70, barre},       {300, 40, barre},       {300, 83, barre},      {80, 100, ligne_laterale},
      {199, 100, ligne_laterale}, {200, 100, laterale}, {236, 144, ligne_laterale}, {100, 180, element_choisi},
      {339, 215, element_choisi}, {60, 216, laterale}, {359, 300, laterale}, {400, 98, titre},
      {599, 98, titre},      {600, 98, contenu},     {400, 132, texte},     {756, 132, texte},
      {757, 132, contenu},   {500, 500, image},      {819, 689, image},     {820, 689, contenu},
      {900, 500, contenu},
  };
  const coeur::ImageRvba exemple = dessiner_exemple();
  // The index computed below assumes rows 1280 pixels wide, so the size is asserted first.
  ASSERT_EQ(exemple.largeur, 1280u);
  ASSERT_EQ(exemple.hauteur, 800u);
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(couleur_de_l_exemple(c.x, c.y), c.attendue);
    // Pixels are stored row by row, four bytes each, in the order of Couleur's fields. For (76,
    // 62) the index is (62·1280 + 76)·4 = 79436·4 = 317744.
    const std::size_t i = (static_cast<std::size_t>(c.y) * 1280 + c.x) * 4;
    EXPECT_EQ((coeur::Couleur{exemple.pixels[i], exemple.pixels[i + 1], exemple.pixels[i + 2], exemple.pixels[i + 3]}),
              c.attendue);
  }
}

// ---- The form's values ----

TEST(ElementsDuFormulaire, ColourNamesAndPercentagesInBothLanguages) {
  // The three named colours get a word in each language. Any other colour, including white that is
  // not fully opaque, falls back to hex in both languages, with an alpha byte only when alpha is
  // not 255 (#ffffff80 against #12ab34).
  struct Cas {
    coeur::Couleur couleur;
    const char* anglais;
    const char* francais;
  };
  const Cas couleurs[] = {
      {{255, 255, 255, 255}, "White", "Blanc"},     {{229, 72, 77, 255}, "Red", "Rouge"},
      {{17, 17, 17, 255}, "Black", "Noir"},         {{255, 255, 255, 128}, "#ffffff80", "#ffffff80"},
      {{0x12, 0xab, 0x34, 255}, "#12ab34", "#12ab34"},
  };
  for (const Cas& c : couleurs) {
    EXPECT_EQ(nom_de_couleur(c.couleur, TEXTES_ANGLAIS), c.anglais);
    EXPECT_EQ(nom_de_couleur(c.couleur, TEXTES_FRANCAIS), c.francais);
  }
  // English writes no space and a decimal point; French puts a space before % and uses a decimal
  // comma. Whole values show no decimals.
  EXPECT_EQ(texte_pour_cent(4, TEXTES_ANGLAIS), "4%");
  EXPECT_EQ(texte_pour_cent(4, TEXTES_FRANCAIS), "4 %");
  EXPECT_EQ(texte_pour_cent(4.5f, TEXTES_ANGLAIS), "4.5%");
  EXPECT_EQ(texte_pour_cent(4.5f, TEXTES_FRANCAIS), "4,5 %");
  EXPECT_EQ(texte_pour_cent(0, TEXTES_ANGLAIS), "0%");
}

// Option 0 stands for no configured language. An unknown code such as "de" also maps to 0, but
// option 0 maps back to nullopt, not to the code.
TEST(SectionLangue, OptionsAndNotes) {
  EXPECT_EQ(option_de_langue(std::nullopt), 0u);
  EXPECT_EQ(option_de_langue("fr"), 1u);
  EXPECT_EQ(option_de_langue("en"), 2u);
  EXPECT_EQ(option_de_langue("de"), 0u);
  EXPECT_EQ(langue_de_l_option(0), std::nullopt);
  EXPECT_EQ(langue_de_l_option(1), "fr");
  EXPECT_EQ(langue_de_l_option(2), "en");

  const Textes& t = TEXTES_ANGLAIS;
  const std::string redemarrage(t.langue_au_prochain_lancement);
  const std::vector<std::string> francais{"fr-FR"}, aucune{}, japonais{"ja"};
  // Each case gives the configured language, the system's preferences, the language running now,
  // and the notes expected in order. The first field is true for the restart and unknown-code
  // notes and false for the others.
  struct Cas {
    const char* nom;
    std::optional<std::string> configuree;
    // A reference member: the vectors it binds to are declared above cas, so they outlive it.
    const std::vector<std::string>& systeme;
    Langue en_cours;
    std::vector<NoteDuFormulaire> notes;
  };
  // In the last case, "de" is configured with a French system while running in English. That
  // yields two notes: the unknown code naming French as what applies instead, then the restart
  // note, since French is not what is running.
  const Cas cas[] = {
      {"configured, running in it", "en", aucune, Langue::Anglais, {}},
      {"French chosen while running in English", "fr", aucune, Langue::Anglais, {{true, redemarrage}}},
      {"the system's language", std::nullopt, francais, Langue::Francais,
       {{false, t.langue_du_systeme(t.nom_de_langue(Langue::Francais))}}},
      {"nothing the program speaks", std::nullopt, japonais, Langue::Anglais,
       {{false, t.langue_par_defaut(t.nom_de_langue(Langue::Anglais))}}},
      {"a code the program doesn't speak", "de", francais, Langue::Anglais,
       {{true, t.langue_inconnue("de", t.nom_de_langue(Langue::Francais))}, {true, redemarrage}}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(notes_de_langue(c.configuree, c.systeme, c.en_cours, t), c.notes);
  }
  // The sentences in French name the language the French way.
  EXPECT_EQ(notes_de_langue("de", francais, Langue::Francais, TEXTES_FRANCAIS),
            (std::vector<NoteDuFormulaire>{{true, TEXTES_FRANCAIS.langue_inconnue("de", "le français")}}));
}

// Each status maps to a second note, a set of buttons, and whether the worker should keep being
// followed.
TEST(SectionMisesAJour, NotesAndButtonsForEachStatus) {
  const Textes& t = TEXTES_ANGLAIS;
  const InstantMural maintenant = std::chrono::system_clock::now();
  // Only the last field, the offered version 1.2.3, is set; the rest is value-initialised.
  const InfoVersion offerte{{}, {}, {}, {}, {1, 2, 3}};
  const Version installee{0, 4, 0};
  using S = StatutMiseAJour;
  struct Cas {
    const char* nom;
    StatutMiseAJour statut;
    NoteDuFormulaire note;
    BoutonsDeMiseAJour boutons;
    bool suivre;
  };
  // Fields not named in these initialisers stay false.
  const BoutonsDeMiseAJour verifier{.verifier = true, .verifier_actif = true};
  const BoutonsDeMiseAJour occupe{.verifier = true, .verifier_actif = false};
  const BoutonsDeMiseAJour verifier_installer{.verifier = true, .verifier_actif = true, .installer = true};
  // Computed once with both instants equal and shared by the up-to-date and failure notes, so the
  // expected texts match what the function builds.
  const std::string heure = texte_heure_verification(maintenant, maintenant);
  // The failure notes are flagged true and end with exactly one full stop, whether or not the
  // reason already carries one ("no network" against "disk full.").
  const Cas cas[] = {
      {"not checked", S::PasEncoreCherche{}, {false, std::string(t.pas_encore_cherche)}, verifier, false},
      {"checking", S::Recherche{}, {false, std::string(t.recherche_en_cours)}, occupe, true},
      {"up to date", S::AJour{maintenant}, {false, t.a_jour(heure)}, verifier, false},
      {"available", S::Disponible{offerte}, {false, t.version_disponible("1.2.3")}, verifier_installer, false},
      {"installing", S::Installation{{1, 2, 3}}, {false, t.telechargement_en_cours("1.2.3")}, occupe, true},
      {"another copy installing", S::Installation{{1, 2, 3}, true}, {false, t.autre_copie_installe("1.2.3")}, occupe,
       true},
      {"installed", S::Installee{{1, 2, 3}}, {false, t.version_installee_au_relancement("1.2.3")}, {.relancer = true},
       false},
      {"a failed check", S::Echec{"no network", std::nullopt, maintenant},
       {true, "Update failed, " + heure + ": no network."}, verifier, false},
      {"a failed install", S::Echec{"disk full.", offerte, maintenant}, {true, "Update failed, " + heure + ": disk full."},
       verifier_installer, false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // No posed test version and a readable configuration, so exactly two notes: the installed
    // version, then one for the status.
    const std::vector<NoteDuFormulaire> notes = notes_de_mise_a_jour(c.statut, installee, std::nullopt, false, maintenant, t);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (NoteDuFormulaire{false, t.version_installee("0.4.0")}));
    EXPECT_EQ(notes[1], c.note);
    EXPECT_EQ(boutons_de_mise_a_jour(c.statut), c.boutons);
    // Only the checking and installing cases expect true, the same cases whose buttons are occupe.
    EXPECT_EQ(suivre_le_travailleur(c.statut), c.suivre);
  }
  // A test build posing as a published version, with an unreadable configuration.
  const auto notes = notes_de_mise_a_jour(S::PasEncoreCherche{}, installee, Version{0, 5, 0}, true, maintenant, t);
  // A posed version 0.5.0 over an installed 0.4.0, with the configuration flagged unreadable, adds
  // notes: the disguised test build first, then the unknown mode, both flagged true.
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0], (NoteDuFormulaire{true, t.version_d_essai_deguisee("0.5.0", "0.4.0")}));
  EXPECT_EQ(notes[1], (NoteDuFormulaire{true, std::string(t.mode_inconnu)}));
}

// ---- The state over a store in a temporary folder ----

class EtatDesReglages : public testing::Test {
 protected:
  // Only the path is set, not the folder. The file does not exist until a save creates it, which
  // the tests use to tell whether anything was written.
  void SetUp() override { chemin_ = dossier_ / "Kestrani" / "configuration.json"; }

  // A store as start-up leaves it: the default configuration, or the load error.
  Magasin magasin(CheminDeConfiguration chemin, std::optional<std::string> erreur = std::nullopt) const {
    // Built the way start-up leaves a store. When a load error is given, the watermarks are not
    // resolved.
    MagasinDeConfiguration v;
    v.chemin = std::move(chemin);
    v.erreur_de_chargement = std::move(erreur);
    if (!v.erreur_de_chargement) {
      EXPECT_TRUE(resoudre_filigranes(v, coeur::configuration_par_defaut()));
    }
    // Shared, so the state and the test see and change the same store.
    return std::make_shared<MagasinPartage>(std::move(v));
  }
  // A state as nouvel_etat_reglages makes it, without the textures a display would hold.
  EtatReglages etat(Magasin m) const {
    EtatReglages e;
    // Edited and applied start equal, so nothing counts as pending until a test changes the edited
    // copy.
    e.configuration_editee = copier_configuration(m);
    e.configuration_appliquee = e.configuration_editee;
    e.magasin = std::move(m);
    // Fills the remembered watermark values from the configuration;
    // LoadedWatermarkSetsTheRememberedValues checks this.
    retenir_valeurs_du_filigrane(e);
    return e;
  }
  EtatReglages etat() const { return etat(magasin(chemin_)); }

  // nullopt when no file was written. A file that fails to parse fails the test and also yields
  // nullopt.
  std::optional<coeur::Configuration> lue() const {
    if (!fs::exists(chemin_)) return std::nullopt;
    auto c = coeur::lire_configuration(contenu_de(chemin_));
    EXPECT_TRUE(c) << contenu_de(chemin_);
    return c ? std::optional(*c) : std::nullopt;
  }

  DossierTemporaire dossier_;
  fs::path chemin_;
  // Every call takes an offset from this fixed instant instead of the clock, so the debounce
  // timings are exact.
  const Instant t0_ = std::chrono::steady_clock::now();
};

// Changes land at 0, 100 and 200 ms, and each one moves the deadline to 600 ms after itself, so
// the file is due at 800 ms. Calls at 600 and 799 ms write nothing; the call at exactly 800 ms
// writes.
TEST_F(EtatDesReglages, QuickEditsAreSavedOnce600msAfterTheLast) {
  EtatReglages e = etat();
  const Textes& t = textes();
  EXPECT_EQ(ligne_d_etat(e, t).texte, t.enregistres_dans(texte_affichable(chemin_)));
  // Three frames with a change each, 100 ms apart; then frames without change.
  e.configuration_editee.langue = "fr";
  appliquer_modifications(e, t0_);
  avancer_enregistrement(e, t0_);
  e.configuration_editee.mise_a_jour = coeur::ModeDeMiseAJour::manuelle;
  appliquer_modifications(e, t0_ + 100ms);
  avancer_enregistrement(e, t0_ + 100ms);
  e.configuration_editee.filigrane.a_la_copie = true;
  appliquer_modifications(e, t0_ + 200ms);
  // The store takes the edit at the apply; only the file waits.
  EXPECT_EQ(copier_configuration(e.magasin), e.configuration_editee) << "applied at once";
  // The apply at 200 ms repeats an already applied value, so it does not push the deadline past
  // 800 ms.
  for (Instant quand : {t0_ + 200ms, t0_ + 600ms, t0_ + 799ms}) {
    appliquer_modifications(e, quand);
    avancer_enregistrement(e, quand);
  }
  EXPECT_FALSE(fs::exists(chemin_));
  EXPECT_EQ(ligne_d_etat(e, t), (LigneDEtatReglages{std::string(t.applique_enregistrement), false}));
  avancer_enregistrement(e, t0_ + 800ms);
  EXPECT_EQ(lue(), e.configuration_editee);
  // The deadline is cleared once the file is written.
  EXPECT_FALSE(e.echeance_d_enregistrement);
  EXPECT_EQ(ligne_d_etat(e, t), (LigneDEtatReglages{t.enregistres_dans(texte_affichable(chemin_)), false}));
  // Nothing more to write afterwards.
  fs::remove(chemin_);
  appliquer_modifications(e, t0_ + 2s);
  avancer_enregistrement(e, t0_ + 2s);
  EXPECT_FALSE(fs::exists(chemin_));
}

TEST_F(EtatDesReglages, ClosingWritesThePendingSaveAtOnce) {
  EtatReglages e = etat();
  e.configuration_editee.langue = "en";
  appliquer_modifications(e, t0_);
  // With fermeture set, the pending save is written at 100 ms instead of waiting for 600 ms.
  e.fermeture = true;
  avancer_enregistrement(e, t0_ + 100ms);
  ASSERT_TRUE(lue());
  EXPECT_EQ(lue()->langue, "en");
  // Closing with nothing pending writes nothing.
  fs::remove(chemin_);
  // With nothing pending, closing writes nothing.
  fermer_reglages(e);
  EXPECT_FALSE(fs::exists(chemin_));
}

TEST_F(EtatDesReglages, ARefusedWatermarkIsShownKeptInTheFormAndNeverSaved) {
  EtatReglages e = etat();
  const coeur::Configuration avant = copier_configuration(e.magasin);
  const std::uint64_t revision = revision_du_magasin(e.magasin);
  // Checked only when it is applied somewhere.
  e.configuration_editee.filigrane.a_la_copie = true;
  // One character over the limit, together with a_la_copie set above, makes the apply refuse the
  // watermark.
  e.configuration_editee.filigrane.dessin.texte = std::string(coeur::FILIGRANE_CARACTERES_MAX + 1, 'a');
  appliquer_modifications(e, t0_);
  ASSERT_TRUE(e.erreur_d_application);
  // No save is scheduled for a refused apply, and the unchanged revision shows the store was not
  // touched.
  EXPECT_FALSE(e.echeance_d_enregistrement);
  EXPECT_EQ(copier_configuration(e.magasin), avant);
  EXPECT_EQ(revision_du_magasin(e.magasin), revision);
  const Textes& t = textes();
  EXPECT_EQ(ligne_d_etat(e, t), (LigneDEtatReglages{t.reglage_non_applique(*e.erreur_d_application), true}));
  // Reopening the window keeps the refused values; nothing was written.
  const coeur::Configuration refusee = e.configuration_editee;
  // The refused values stay in the form even though no save is pending.
  recharger_etat_reglages(e);
  EXPECT_EQ(e.configuration_editee, refusee);
  avancer_enregistrement(e, t0_ + 1s);
  EXPECT_FALSE(fs::exists(chemin_));
  // A valid edit clears the refusal and is saved.
  e.configuration_editee.filigrane.dessin.texte = "© Kestrani";
  appliquer_modifications(e, t0_ + 2s);
  EXPECT_FALSE(e.erreur_d_application);
  // An accepted apply moves the revision up by exactly one.
  EXPECT_EQ(revision_du_magasin(e.magasin), revision + 1);
  avancer_enregistrement(e, t0_ + 3s);
  ASSERT_TRUE(lue());
  EXPECT_EQ(lue()->filigrane.dessin.texte, "© Kestrani");
}

TEST_F(EtatDesReglages, ReloadingFollowsTheStoreOnlyWhenNothingIsPending) {
  EtatReglages e = etat();
  // Written straight into the store under its lock, the way another part of the program would
  // change it.
  e.magasin->verrouiller()->configuration.langue = "fr";
  recharger_etat_reglages(e);
  EXPECT_EQ(e.configuration_editee.langue, "fr");
  EXPECT_EQ(e.configuration_appliquee.langue, "fr");
  e.configuration_editee.langue = "en";
  appliquer_modifications(e, t0_);
  e.magasin->verrouiller()->configuration.langue = "de";
  // An edit is applied and its save is pending, so reloading keeps the edit instead of the store's
  // "de".
  recharger_etat_reglages(e);
  EXPECT_EQ(e.configuration_editee.langue, "en") << "a save is pending";
}

TEST_F(EtatDesReglages, AnUnreadableFileIsSetAsideOnTheFirstChange) {
  struct Cas {
    const char* nom;
    std::string contenu;
    std::vector<const char*> deja_pris;
    const char* mis_de_cote;
  };
  // Set-aside names count up from 2 once the plain name is taken: with the plain name and "2"
  // present, the file goes to "3". The file's content only has to be copied, because the load
  // error is passed to the store directly.
  const Cas cas[] = {
      {"invalid JSON", "{ pas du json", {}, "configuration illisible.json"},
      {"bytes that are not UTF-8", "{\"format\": \"\xff\xfe\"}", {}, "configuration illisible.json"},
      {"the first names taken", "[]", {"configuration illisible.json", "configuration illisible 2.json"},
       "configuration illisible 3.json"},
  };
  const Textes& t = textes();
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // Each case starts from an empty folder.
    fs::remove_all(chemin_.parent_path());
    poser_fichier(chemin_, c.contenu);
    for (const char* nom : c.deja_pris) poser_fichier(chemin_.parent_path() / nom, "déjà là");
    EtatReglages e = etat(magasin(chemin_, "the load error"));
    EXPECT_EQ(ligne_d_etat(e, t), (LigneDEtatReglages{t.rien_d_applique("the load error"), true}));
    e.configuration_editee.langue = "fr";
    appliquer_modifications(e, t0_);
    // The first apply clears the load error at once, before the save.
    EXPECT_FALSE(erreur_de_configuration(e.magasin)) << "the apply clears the load error";
    avancer_enregistrement(e, t0_ + 600ms);
    // The set-aside file holds the original bytes unchanged, invalid UTF-8 included, and files
    // already there are not overwritten.
    EXPECT_EQ(contenu_de(chemin_.parent_path() / c.mis_de_cote), c.contenu);
    for (const char* nom : c.deja_pris) EXPECT_EQ(contenu_de(chemin_.parent_path() / nom), "déjà là");
    ASSERT_TRUE(lue());
    EXPECT_EQ(lue()->langue, "fr");
    EXPECT_FALSE(e.erreur_d_enregistrement);
    ASSERT_TRUE(e.message);
    EXPECT_EQ(e.message->texte, t.configuration_gardee_sous(c.mis_de_cote));
    // Setting a file aside is reported as information, not as a failure.
    EXPECT_EQ(e.message->genre, GenreMessage::Information);
  }
  // A readable file is replaced without anything set aside.
  fs::remove_all(chemin_.parent_path());
  // A file that parses is replaced in place and nothing is set aside.
  poser_fichier(chemin_, coeur::ecrire_configuration(coeur::configuration_par_defaut()));
  EtatReglages e = etat();
  e.configuration_editee.langue = "en";
  appliquer_modifications(e, t0_);
  avancer_enregistrement(e, t0_ + 600ms);
  EXPECT_EQ(lue()->langue, "en");
  EXPECT_FALSE(e.message);
  EXPECT_FALSE(fs::exists(chemin_.parent_path() / "configuration illisible.json"));
}

TEST_F(EtatDesReglages, SaveFailuresAreShownAndTheChangeStaysInEffect) {
  const Textes& t = textes();
  {
    SCOPED_TRACE("no known configuration folder");
    const std::string phrase(t.dossier_configuration_inconnu);
    // The path itself is an error sentence here, so there is nowhere to save. The status line says
    // so before any change.
    EtatReglages e = etat(magasin(tl::unexpected(phrase)));
    EXPECT_EQ(ligne_d_etat(e, t), (LigneDEtatReglages{t.nulle_part_ou_enregistrer(phrase), true}));
    e.configuration_editee.langue = "fr";
    appliquer_modifications(e, t0_);
    avancer_enregistrement(e, t0_ + 600ms);
    EXPECT_EQ(ligne_d_etat(e, t), (LigneDEtatReglages{t.applique_non_enregistre(phrase), true}));
    // The change is in effect in the store even though it could not be saved.
    EXPECT_EQ(copier_configuration(e.magasin).langue, "fr");
  }
  // A file where the folder should be, or where one of the folders above it should be: the
  // sentence names that file as what it is.
  const std::pair<fs::path, fs::path> fichiers_et_chemins[] = {
      {dossier_ / "Kestrani", chemin_},
      {dossier_ / "Kestrani" / "haut", dossier_ / "Kestrani" / "haut" / "Kestrani" / "configuration.json"},
  };
  // Each pair is a plain file blocking the way and the configuration path that runs through it. In
  // the second pair the blocking file sits two folders above the configuration.
  for (const auto& [fichier, chemin] : fichiers_et_chemins) {
    SCOPED_TRACE(fichier);
    fs::remove_all(dossier_ / "Kestrani");
    poser_fichier(fichier, "");
    EtatReglages e = etat(magasin(chemin));
    e.configuration_editee.langue = "fr";
    appliquer_modifications(e, t0_);
    avancer_enregistrement(e, t0_ + 600ms);
    ASSERT_TRUE(e.erreur_d_enregistrement);
    // The error names the blocking file, not the configuration path.
    EXPECT_EQ(*e.erreur_d_enregistrement, formater_libelle_valeur(fichier, t.fichier_et_non_dossier));
    EXPECT_EQ(ligne_d_etat(e, t).texte, t.applique_non_enregistre(*e.erreur_d_enregistrement));
    // Once the way is clear, the next save writes and clears the error.
    fs::remove(fichier);
    e.configuration_editee.langue = "en";
    // The save starts at 2 s, more than 600 ms after this apply, so it is due. With the file
    // removed, it creates the folders and clears the error.
    appliquer_modifications(e, t0_ + 1s);
    avancer_enregistrement(e, t0_ + 2s);
    EXPECT_FALSE(e.erreur_d_enregistrement);
    EXPECT_EQ(coeur::lire_configuration(contenu_de(chemin))->langue, "en");
  }
}

// The file the user keeps their configuration in: where a link at its name leads, with the
// permissions they gave it, and left alone when they made it read-only. The link stays a link.
TEST_F(EtatDesReglages, TheUsersFileIsWrittenWhereItsLinkLeadsAndKeptWhenReadOnly) {
  struct Cas {
    const char* nom;
    // A case with a link writes through to dotfiles; a case without one writes configuration.json
    // as a file of its own.
    std::optional<fs::path> lien;    // what configuration.json links to, else a file of its own
    bool fichier_present;            // the file (the link's destination) exists before
    fs::perms permissions;           // of that file
    bool enregistre;
  };
  const fs::path dotfiles = dossier_ / "dotfiles" / "k.json";
  const Cas cas[] = {
      {"a relative link", fs::path("..") / "dotfiles" / "k.json", true, fs::perms(0600), true},
      {"an absolute link through another link", dossier_ / "relais.json", true, fs::perms(0640), true},
      {"a link that leads nowhere yet", dotfiles, false, fs::perms(0644), true},
      {"a file made read-only", std::nullopt, true, fs::perms(0444), false},
      {"a link to a file made read-only", dotfiles, true, fs::perms(0400), false},
  };
  const Textes& t = textes();
  const std::string avant = coeur::ecrire_configuration(coeur::configuration_par_defaut());
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // Every case starts clean. relais.json is recreated each time as a link to dotfiles, so the
    // second case goes configuration.json → relais.json → dotfiles.
    for (const fs::path& p : {chemin_.parent_path(), dotfiles.parent_path(), dossier_ / "relais.json"}) fs::remove_all(p);
    fs::create_directories(chemin_.parent_path());
    fs::create_directories(dotfiles.parent_path());
    fs::create_symlink(dotfiles, dossier_ / "relais.json");
    if (c.lien) fs::create_symlink(*c.lien, chemin_);
    const fs::path fichier = c.lien ? dotfiles : chemin_;
    if (c.fichier_present) {
      poser_fichier(fichier, avant);
      // Permissions are set after the content is written, so a read-only file still starts with
      // the default configuration.
      fs::permissions(fichier, c.permissions);
    }
    EtatReglages e = etat();
    e.configuration_editee.langue = "fr";
    appliquer_modifications(e, t0_);
    avancer_enregistrement(e, t0_ + 600ms);
    EXPECT_EQ(copier_configuration(e.magasin).langue, "fr") << "applied, saved or not";
    // configuration.json is still a link after the save in every case that made one.
    EXPECT_EQ(fs::is_symlink(chemin_), c.lien.has_value());
    ASSERT_TRUE(fs::exists(fichier));
    if (c.enregistre) {
      EXPECT_FALSE(e.erreur_d_enregistrement) << *e.erreur_d_enregistrement;
      EXPECT_EQ(coeur::lire_configuration(contenu_de(fichier))->langue, "fr");
      if (c.fichier_present) {
        // A file that existed keeps its permissions after being rewritten.
        EXPECT_EQ(fs::status(fichier).permissions(), c.permissions);
      }
    } else {
      // The error names the read-only file, which is the link's destination when there is a link.
      // Its content and permissions stay as they were.
      EXPECT_EQ(e.erreur_d_enregistrement, formater_libelle_valeur(fichier, t.en_lecture_seule));
      EXPECT_EQ(ligne_d_etat(e, t), (LigneDEtatReglages{t.applique_non_enregistre(*e.erreur_d_enregistrement), true}));
      EXPECT_EQ(contenu_de(fichier), avant);
      EXPECT_EQ(fs::status(fichier).permissions(), c.permissions);
    }
    // Nothing is left beside the file.
    for (const auto& d : fs::directory_iterator(fichier.parent_path())) EXPECT_EQ(d.path(), fichier);
  }
}

// A configuration linked to a device (the null device, to keep nothing) reads as unreadable at
// start-up; a change then applies but is not saved, and the device is neither set aside nor
// replaced by a file: run as root, the system's own would be. Made here, not the real one.
TEST_F(EtatDesReglages, ADeviceAtTheConfigurationsPlaceIsNeverSetAsideNorReplaced) {
  const fs::path nul = dossier_ / "nul";
  // Making a device can fail without privileges; the test is skipped rather than failed.
  if (::mknod(nul.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
  const int ouvert = ::open(nul.c_str(), O_RDWR | O_CLOEXEC);  // a folder mounted nodev refuses it
  if (ouvert < 0) GTEST_SKIP() << "no device opens here: " << std::strerror(errno);
  ::close(ouvert);
  fs::create_directories(chemin_.parent_path());
  fs::create_symlink(nul, chemin_);
  const Textes& t = textes();
  // Setting this variable makes construire_magasin load from the link at start-up, instead of
  // using the hand-built store.
  const Variable configuration("KESTRANI_CONFIGURATION", chemin_.string());
  EtatReglages e = etat(construire_magasin());
  // At start-up the error names the link's own path.
  const std::string illisible = formater_libelle_valeur(chemin_, t.pas_un_fichier_ordinaire);
  EXPECT_EQ(erreur_de_configuration(e.magasin),
            t.configuration_illisible(fmt::format("{} ({})", illisible, texte_affichable(chemin_))));

  e.configuration_editee.langue = "fr";
  appliquer_modifications(e, t0_);
  avancer_enregistrement(e, t0_ + 600ms);
  EXPECT_EQ(copier_configuration(e.magasin).langue, "fr") << "applied";
  // At save time the error names the device the link leads to.
  const std::string non_enregistre = formater_libelle_valeur(nul, t.pas_un_fichier_ordinaire);
  EXPECT_EQ(ligne_d_etat(e, t), (LigneDEtatReglages{t.applique_non_enregistre(non_enregistre), true}));
  EXPECT_TRUE(fs::is_character_file(nul));
  EXPECT_EQ(fs::read_symlink(chemin_), nul);
  // Only the folder and the device remain: nothing was set aside and no file replaced the device.
  EXPECT_EQ(noms_dans(dossier_.chemin()), (std::vector<std::string>{"Kestrani", "nul"}));
  EXPECT_EQ(noms_dans(chemin_.parent_path()), std::vector<std::string>{"configuration.json"});
}

TEST_F(EtatDesReglages, LoadedWatermarkSetsTheRememberedValues) {
  coeur::Configuration c = coeur::configuration_par_defaut();
  c.filigrane.dessin.hauteur = coeur::Hauteur::Fixe{120};
  c.filigrane.dessin.disposition = coeur::Disposition::Mosaique{12};
  Magasin m = magasin(chemin_);
  // Resolved into the store under its lock before the state is built from it.
  ASSERT_TRUE(resoudre_filigranes(*m->verrouiller(), c));
  EtatReglages e = etat(m);
  // The pixels and the gap come from the loaded watermark. The other remembered values keep what
  // the default configuration gives.
  EXPECT_EQ(e.pixels_retenus, 120);
  EXPECT_EQ(e.ecart_retenu, 12);
  EXPECT_EQ(e.pourcent_retenu, 4) << "untouched";
  EXPECT_EQ(e.marge_retenue, 2);
  EXPECT_EQ(e.ancre_retenue, coeur::Ancre::bas_droite);
}

// ---- The watermark's two-form controls ----

TEST_F(EtatDesReglages, HeightAndPlacementRememberTheFormTheyLeave) {
  // Switching form remembers the value of the form being left and restores it when the user comes
  // back. Before any edit, switching to a fixed height gives 32.
  EtatReglages e = etat();
  coeur::Filigrane& f = e.configuration_editee.filigrane.dessin;
  ASSERT_EQ(f.hauteur, coeur::Hauteur(coeur::Hauteur::Relative{4}));
  choisir_forme_de_hauteur(e, 1);
  EXPECT_EQ(f.hauteur, coeur::Hauteur(coeur::Hauteur::Fixe{32}));
  std::get<coeur::Hauteur::Fixe>(f.hauteur).pixels = 120;
  choisir_forme_de_hauteur(e, 0);
  EXPECT_EQ(f.hauteur, coeur::Hauteur(coeur::Hauteur::Relative{4}));
  // Choosing the form already shown changes nothing.
  choisir_forme_de_hauteur(e, 0);
  EXPECT_EQ(f.hauteur, coeur::Hauteur(coeur::Hauteur::Relative{4})) << "already shown";
  choisir_forme_de_hauteur(e, 1);
  EXPECT_EQ(f.hauteur, coeur::Hauteur(coeur::Hauteur::Fixe{120}));

  // Set directly rather than through choisir_disposition. Leaving it below still remembers anchor
  // and margin 3, while the first switch to mosaic gives a gap of 8.
  f.disposition = coeur::Disposition::Ancre{coeur::Ancre::bas_droite, 3};
  choisir_disposition(e, 1);
  EXPECT_EQ(f.disposition, coeur::Disposition(coeur::Disposition::Mosaique{8}));
  std::get<coeur::Disposition::Mosaique>(f.disposition).ecart = 20;
  choisir_disposition(e, 0);
  EXPECT_EQ(f.disposition, coeur::Disposition(coeur::Disposition::Ancre{coeur::Ancre::bas_droite, 3}));
  choisir_disposition(e, 1);
  EXPECT_EQ(f.disposition, coeur::Disposition(coeur::Disposition::Mosaique{20}));
}

// ---- The logo picker's reading ----

std::vector<std::uint8_t> png_de(std::uint32_t largeur, std::uint32_t hauteur) {
  // A uniform 200-valued RGBA buffer of the right size for the given dimensions.
  const coeur::ImageRvba image{largeur, hauteur, std::vector<std::uint8_t>(std::size_t{largeur} * hauteur * 4, 200)};
  return *coeur::encoder_png(image);
}

TEST(LogoChoisi, OnlyARegularFileOfAtMost4MiBThatDecodes) {
  DossierTemporaire dossier;
  const std::vector<std::uint8_t> png = png_de(40, 20);
  poser_fichier(dossier / "logo.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  // Sizes are reported in KiB: 5 MiB is 5120 against the 4096 limit, and the file is refused
  // before any decoding.
  poser_fichier(dossier / "5 MiB.png", std::string(5 * 1024 * 1024, 'x'));
  poser_fichier(dossier / "4 MiB.png", std::string(4 * 1024 * 1024, 'x'));
  poser_fichier(dossier / "texte.png", "pas une image");
  // Made with mkfifo; the assertion stops the test if that fails.
  ASSERT_EQ(::mkfifo((dossier / "fifo.png").c_str(), 0600), 0);
  const Textes& t = textes();

  auto logo = lire_logo(dossier / "logo.png");
  ASSERT_TRUE(logo) << logo.error();
  // The logo keeps the file's exact bytes, not a re-encoding.
  EXPECT_TRUE(std::ranges::equal(logo->octets(), png));

  EXPECT_EQ(lire_logo(dossier / "5 MiB.png").error(), t.logo_trop_lourd(5120, 4096));
  // Exactly 4 MiB passes the size check: the core refuses it for what it holds.
  const auto quatre = lire_logo(dossier / "4 MiB.png");
  ASSERT_FALSE(quatre);
  EXPECT_NE(quatre.error(), t.logo_trop_lourd(4096, 4096));
  EXPECT_FALSE(lire_logo(dossier / "texte.png"));
  // A missing file's error is the system's message for the error code.
  EXPECT_EQ(lire_logo(dossier / "absent.png").error(),
            texte_affichable(std::make_error_code(std::errc::no_such_file_or_directory)));
  // Neither a FIFO nor a folder is read (a FIFO would never end).
  EXPECT_FALSE(lire_logo(dossier / "fifo.png"));
  // A folder is refused like the FIFO.
  EXPECT_FALSE(lire_logo(dossier.chemin()));
}

TEST(LogoChoisi, ARefusedFileLeavesTheFormerLogoAndSaysWhyInTheBanner) {
  DossierTemporaire dossier;
  poser_fichier(dossier / "lourd.png", std::string(5 * 1024 * 1024, 'x'));
  const std::vector<std::uint8_t> png = png_de(8, 8);
  poser_fichier(dossier / "bon.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  // A default state with no store: taking a logo needs only the form.
  EtatReglages e;
  prendre_logo(e, dossier / "bon.png");
  ASSERT_TRUE(e.configuration_editee.filigrane.dessin.logo);
  const coeur::Logo ancien = *e.configuration_editee.filigrane.dessin.logo;
  EXPECT_FALSE(e.message);

  prendre_logo(e, dossier / "lourd.png");
  // The refused file leaves the earlier logo in the form.
  EXPECT_EQ(e.configuration_editee.filigrane.dessin.logo, ancien);
  ASSERT_TRUE(e.message);
  const Textes& t = textes();
  // The banner names the file by its name only, followed by the size reason.
  EXPECT_EQ(e.message->texte, t.logo_inutilisable("lourd.png", t.logo_trop_lourd(5120, 4096)));
  EXPECT_EQ(e.message->genre, GenreMessage::Echec);
}

// ---- Sizes ----

TEST(TaillesDesReglages, ThumbnailAndPreviewScales) {
  // All three expectations match a scale equal to the smaller of 120/width and 28/height. For
  // 240×28 that is min(0.5, 1) = 0.5, giving 120×14; for 10×7 it is min(12, 4) = 4, giving 40×28.
  EXPECT_EQ(taille_de_vignette(240, 28), (boite::Vec2{120, 14}));
  EXPECT_EQ(taille_de_vignette(10, 7), (boite::Vec2{40, 28})) << "small logos are enlarged";
  EXPECT_EQ(taille_de_vignette(4096, 16), (boite::Vec2{120, 120.0f / 4096 * 16}));
  // Fitted in the panel with 64 points for the caption, never past one pixel per physical pixel.
  EXPECT_FLOAT_EQ(echelle_de_l_apercu({640, 464}, 1), 0.5f);
  EXPECT_FLOAT_EQ(echelle_de_l_apercu({3000, 3000}, 1), 1.0f);
  EXPECT_FLOAT_EQ(echelle_de_l_apercu({3000, 3000}, 2), 0.5f);
  EXPECT_FLOAT_EQ(echelle_de_l_apercu({10, 10}, 1), 0.05f);
}

// Number 1 gives the plain name; from 2 on, the number is put before the extension.
TEST(NomDeMiseDeCote, CountsFromTwo) {
  const fs::path c = "/x/Kestrani/configuration.json";
  EXPECT_EQ(nom_de_mise_de_cote(c, 1), fs::path("/x/Kestrani/configuration illisible.json"));
  EXPECT_EQ(nom_de_mise_de_cote(c, 2), fs::path("/x/Kestrani/configuration illisible 2.json"));
  EXPECT_EQ(nom_de_mise_de_cote(c, 10), fs::path("/x/Kestrani/configuration illisible 10.json"));
}

}  // namespace
