// The shell's pure parts: the command line, KESTRANI_ATTENDRE, the home window's sizes, model,
// growth and place on screen, the tray's update item, the title bars' variant.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coquille/accueil.hpp"
#include "coquille/application.hpp"
#include "coquille/demarrage.hpp"
#include "coquille/dessin.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

using namespace kestrani;

namespace {

// Each case gives the arguments as the shell receives them, without the program's own name, and
// the three outcomes expected from lire_ligne_de_commande: a lone "--version", a "--factice" found
// anywhere before it, and the last argument that is neither of those nor starts like "-psn_0_1234"
// taken as the file.
TEST(LigneDeCommande, VersionSimulatedSourceAndTheLastFileWins) {
  struct Cas {
    std::vector<std::string> arguments;
    bool version;
    bool factice;
    std::optional<std::string> fichier;
  };
  const Cas cas[] = {
      {{}, false, false, std::nullopt},
      {{"a.png", "--version"}, true, false, "a.png"},
      // Nothing after "--version" is read.
      {{"--version", "--factice", "b.png"}, true, false, std::nullopt},
      {{"a.png", "b.png"}, false, false, "b.png"},
      {{"-psn_0_1234", "a.png"}, false, false, "a.png"},
      {{"a.png", "-psn_0_1234"}, false, false, "a.png"},
      {{"--factice", "a.png"}, false, true, "a.png"},
      {{"a.png", "--factice"}, false, true, "a.png"},
      // Options match exactly: anything else is a file, even an empty argument.
      {{"--VERSION"}, false, false, "--VERSION"},
      {{"--version=1"}, false, false, "--version=1"},
      {{"--factice "}, false, false, "--factice "},
      {{"a.png", ""}, false, false, ""},
      {{"-psn"}, false, false, "-psn"},
      {{"\xff\xfe.png"}, false, false, "\xff\xfe.png"},
  };
  for (const Cas& c : cas) {
    // The argument list is printed whole, so a failure shows which input went wrong.
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    LigneDeCommande l = lire_ligne_de_commande(c.arguments);
    EXPECT_EQ(l.version, c.version);
    EXPECT_EQ(l.factice, c.factice);
    ASSERT_EQ(l.fichier.has_value(), c.fichier.has_value());
    if (c.fichier) {
      // fichier is a path, so it is compared through string(); the cases expect every argument to
      // come back byte for byte, the empty one included.
      EXPECT_EQ(l.fichier->string(), *c.fichier);
    }
  }
}

// processus_a_attendre takes the raw text of KESTRANI_ATTENDRE, or null when it is unset, and our
// own process id; NOUS plays that id here.
TEST(LigneDeCommande, ProcessusAAttendre) {
  constexpr std::uint32_t NOUS = 4242;
  struct Cas {
    const char* valeur;
    std::optional<std::uint32_t> attendu;
  };
  // Per the cases, only plain decimal digits are accepted, with at most one leading "+", no
  // spaces, no sign "-" and no "0x" prefix; the value must fit 32 bits (4294967295 is the largest,
  // one more overflows) and must be neither 0 nor our own id.
  const Cas cas[] = {
      {nullptr, std::nullopt},
      {"42", 42},
      {"+42", 42},
      {"0042", 42},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-42", std::nullopt},
      {"++42", std::nullopt},
      {"42 ", std::nullopt},
      {" 42", std::nullopt},
      {"4 2", std::nullopt},
      {"42a", std::nullopt},
      {"0x2A", std::nullopt},
      {"\xd9\xa4\xd9\xa2", std::nullopt},  // Arabic-Indic digits are not decimal digits here
      // No process has the id 0, and the program never waits for itself.
      {"0", std::nullopt},
      {"+0", std::nullopt},
      {"4242", std::nullopt},
      {"4243", 4243},
  };
  // The unset case has no string to print, so the trace shows "(unset)" instead.
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.valeur ? c.valeur : "(unset)");
    EXPECT_EQ(processus_a_attendre(c.valeur, NOUS), c.attendu);
  }
}

// The base size of the home window comes from systeme_d_interface, which reads KESTRANI_SYSTEME on
// each call, since each iteration changes the variable and expects a new size.
TEST(Accueil, BaseSizeFollowsKestraniSysteme) {
  struct Cas {
    const char* valeur;
    boite::Vec2 taille;
  };
  // Only the exact lowercase "macos" and "linux" pick their own sizes; any other value falls back
  // to 580 by 378, including wrong case, a trailing space, the empty string, an unset variable and
  // "windows".
  const Cas cas[] = {
      {"macos", {520, 356}}, {"linux", {600, 388}}, {nullptr, {580, 378}}, {"windows", {580, 378}},
      {"Linux", {580, 378}}, {"macOS", {580, 378}}, {"linux ", {580, 378}}, {"", {580, 378}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.valeur ? c.valeur : "(unset)");
    // The third argument 1 of setenv overwrites the value left by the previous case.
    if (c.valeur) setenv("KESTRANI_SYSTEME", c.valeur, 1);
    else unsetenv("KESTRANI_SYSTEME");
    EXPECT_EQ(taille_de_base_accueil(systeme_d_interface()), c.taille);
  }
  // Clears the variable once the loop ends, so tests that run later in the same process do not
  // inherit the last value.
  unsetenv("KESTRANI_SYSTEME");
}

// ---- The home window's model ----

struct AvisAttendu {
  // What one notice of the home window must show: its text, its icon, whether it counts as an
  // alert, and its optional button.
  std::string texte;
  Icone icone;
  bool alerte;
  std::optional<BoutonDAvis> bouton;
};

// Inputs in which nothing is wrong: the shortcut is registered, the library path is known, there
// is no configuration error, neither watermark choice is set, there is no message, the tray has no
// reason to be absent, there is no update, and capture goes through "X11". Each case changes only
// what it tests.
EntreesAccueil entrees_de_base() {
  return EntreesAccueil{
      AvisDuRaccourci{"Print Screen captures a region of the screen.", true},
      std::filesystem::path("/home/u/Pictures/Kestrani"),
      std::nullopt,
      ChoixDeFiligrane::Aucun{},
      ChoixDeFiligrane::Aucun{},
      std::nullopt,
      std::nullopt,
      AvisDeMiseAJour{},
      "X11",
  };
}

// Checks the count first, so the indexing below stays in range; then compares field by field, and
// the trace names the index that differs.
void verifier_avis(const ModeleAccueil& m, const std::vector<AvisAttendu>& attendus) {
  ASSERT_EQ(m.avis.size(), attendus.size());
  for (std::size_t i = 0; i < attendus.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.avis[i].texte, attendus[i].texte);
    EXPECT_EQ(m.avis[i].icone, attendus[i].icone);
    EXPECT_EQ(m.avis[i].alerte, attendus[i].alerte);
    EXPECT_EQ(m.avis[i].bouton, attendus[i].bouton);
  }
}

// Each case builds the model twice from the same inputs, once with English and once with French
// texts, and expects the same notices in the same order; only the wording changes.
TEST(ModeleAccueil, NoticesInTheirOrderInBothLanguages) {
  using G = AvisDeMiseAJour::Genre;
  const ChoixDeFiligrane appliquer = ChoixDeFiligrane::Appliquer{};
  const ChoixDeFiligrane en_erreur = ChoixDeFiligrane::Erreur{"no"};
  // Only used to stamp messages; no expected notice depends on the time.
  const auto maintenant = std::chrono::steady_clock::now();
  struct Cas {
    const char* nom;
    std::function<void(EntreesAccueil&)> preparer;
    std::vector<AvisAttendu> anglais;
    std::vector<AvisAttendu> francais;
  };
  // The button id stays "installer" in both languages; only its label is translated.
  const BoutonDAvis installer_en{"installer", "Install"}, installer_fr{"installer", "Installer"};
  // The first notices when the key is registered and the library known.
  const AvisAttendu touche{"Print Screen captures a region of the screen.", Icone::Coche, false, std::nullopt};
  const AvisAttendu bibliotheque_en{"Library: /home/u/Pictures/Kestrani", Icone::Ouvrir, false, std::nullopt};
  const AvisAttendu bibliotheque_fr{"Bibliothèque : /home/u/Pictures/Kestrani", Icone::Ouvrir, false, std::nullopt};
  // Apart from warnings, the order expected is key, library, watermark, message, then update.
  const std::vector<Cas> cas = {
      {"everything in order", [](EntreesAccueil&) {},
       {touche, bibliotheque_en},
       {touche, bibliotheque_fr}},
      {"no key, no library, configuration unreadable, no tray: warnings in that order",
       [&](EntreesAccueil& e) {
         // The false flag turns the key notice into an alert carrying a "reessayer" button.
         e.raccourci = AvisDuRaccourci{"Print Screen couldn't be registered.", false};
         // The library input is an expected value; its error text is appended to the "not found"
         // wording.
         e.bibliotheque = tl::unexpected(std::string("no Pictures"));
         e.erreur_de_configuration = "bad file";
         // The load error wins over the watermark choices.
         e.filigrane_copie = appliquer;
         // Any reason string marks the tray icon as missing, and the reason shows inside the
         // notice's parentheses.
         e.icone_absente = "no watcher";
       },
       {{"Print Screen couldn't be registered.", Icone::Alerte, true, BoutonDAvis{"reessayer", "Try Again"}},
        {"Library not found: no Pictures", Icone::Alerte, true, std::nullopt},
        {"Configuration unreadable, no watermark is applied: bad file", Icone::Alerte, true, std::nullopt},
        {"Notification area icon unavailable (no watcher): closing this window quits Kestrani.", Icone::Alerte, true,
         std::nullopt}},
       {{"Print Screen couldn't be registered.", Icone::Alerte, true, BoutonDAvis{"reessayer", "Réessayer"}},
        {"Bibliothèque introuvable : no Pictures", Icone::Alerte, true, std::nullopt},
        {"Configuration illisible, aucun filigrane n'est posé : bad file", Icone::Alerte, true, std::nullopt},
        {"Icône de la zone de notification indisponible (no watcher) : fermer cette fenêtre quitte Kestrani.",
         Icone::Alerte, true, std::nullopt}}},
      {"watermark on save only",
       [&](EntreesAccueil& e) { e.filigrane_enregistrement = appliquer; },
       {touche, bibliotheque_en,
        {"Watermark applied on save", Icone::Reglages, false, std::nullopt}},
       {touche, bibliotheque_fr,
        {"Filigrane posé à l'enregistrement", Icone::Reglages, false, std::nullopt}}},
      {"copying choice in error, saving applied: the same notice",
       [&](EntreesAccueil& e) {
         // A choice in error counts as no watermark on copy, so only the save wording is expected.
         e.filigrane_copie = en_erreur;
         e.filigrane_enregistrement = appliquer;
       },
       {touche, bibliotheque_en,
        {"Watermark applied on save", Icone::Reglages, false, std::nullopt}},
       {touche, bibliotheque_fr,
        {"Filigrane posé à l'enregistrement", Icone::Reglages, false, std::nullopt}}},
      {"watermark on both, a failure message, an update found",
       [&](EntreesAccueil& e) {
         e.filigrane_copie = appliquer;
         e.filigrane_enregistrement = appliquer;
         // A failure message keeps its own text but takes the alert icon and flag.
         e.message = MessageHorodate{"It failed.", maintenant, GenreMessage::Echec};
         // An available version shows with an install button; the empty third field is the error
         // text, unused here.
         e.mise_a_jour = AvisDeMiseAJour{G::Disponible, "1.2.3", ""};
       },
       {touche, bibliotheque_en,
        {"Watermark applied on copy and on save", Icone::Reglages, false, std::nullopt},
        {"It failed.", Icone::Alerte, true, std::nullopt},
        {"Kestrani version 1.2.3 is available.", Icone::Enregistrer, false, installer_en}},
       {touche, bibliotheque_fr,
        {"Filigrane posé à la copie et à l'enregistrement", Icone::Reglages, false, std::nullopt},
        {"It failed.", Icone::Alerte, true, std::nullopt},
        {"La version 1.2.3 de Kestrani est disponible.", Icone::Enregistrer, false, installer_fr}}},
      {"a success message, an update installing",
       [&](EntreesAccueil& e) {
         // An information message takes the check icon and is not an alert.
         e.message = MessageHorodate{"Done.", maintenant, GenreMessage::Information};
         // While installing, the notice has no button.
         e.mise_a_jour = AvisDeMiseAJour{G::Installation, "1.2.3", ""};
       },
       {touche, bibliotheque_en,
        {"Done.", Icone::Coche, false, std::nullopt},
        {"Downloading and installing version 1.2.3…", Icone::Enregistrer, false, std::nullopt}},
       {touche, bibliotheque_fr,
        {"Done.", Icone::Coche, false, std::nullopt},
        {"Téléchargement et installation de la version 1.2.3…", Icone::Enregistrer, false, std::nullopt}}},
      {"another copy installing the update",
       [&](EntreesAccueil& e) { e.mise_a_jour = AvisDeMiseAJour{G::AutreCopie, "1.2.3", ""}; },
       {touche, bibliotheque_en,
        {"Another copy of Kestrani is installing version 1.2.3…", Icone::Enregistrer, false, std::nullopt}},
       {touche, bibliotheque_fr,
        {"Une autre copie de Kestrani installe la version 1.2.3…", Icone::Enregistrer, false, std::nullopt}}},
      {"an update installed",
       [&](EntreesAccueil& e) {
         // An installed version offers a "relancer" button, not "installer".
         e.mise_a_jour = AvisDeMiseAJour{G::Installee, "1.2.3", ""};
       },
       {touche, bibliotheque_en,
        {"Version 1.2.3 is installed: relaunch Kestrani to use it.", Icone::Coche, false,
         BoutonDAvis{"relancer", "Relaunch"}}},
       {touche, bibliotheque_fr,
        {"La version 1.2.3 est installée : relance Kestrani pour la prendre.", Icone::Coche, false,
         BoutonDAvis{"relancer", "Relancer"}}}},
      {"a failed installation that still knows its version offers it again",
       [&](EntreesAccueil& e) {
         // With the version still known, the failure notice offers the install button again and
         // quotes the error after a colon.
         e.mise_a_jour = AvisDeMiseAJour{G::Echec, "1.2.3", "the archive is damaged"};
       },
       {touche, bibliotheque_en,
        {"The update failed: the archive is damaged.", Icone::Alerte, true, installer_en}},
       {touche, bibliotheque_fr,
        {"La mise à jour a échoué : the archive is damaged.", Icone::Alerte, true, installer_fr}}},
      {"a failed check has no button",
       [&](EntreesAccueil& e) {
         // Without a version there is nothing to reinstall, so the failure notice has no button.
         e.mise_a_jour = AvisDeMiseAJour{G::Echec, std::nullopt, "offline"};
       },
       {touche, bibliotheque_en,
        {"The update failed: offline.", Icone::Alerte, true, std::nullopt}},
       {touche, bibliotheque_fr,
        {"La mise à jour a échoué : offline.", Icone::Alerte, true, std::nullopt}}},
  };
  // The inputs are rebuilt for each case, so one case's preparer never leaks into the next.
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    EntreesAccueil e = entrees_de_base();
    c.preparer(e);
    {
      SCOPED_TRACE("English");
      verifier_avis(construire_modele_accueil(e, TEXTES_ANGLAIS), c.anglais);
    }
    {
      SCOPED_TRACE("French");
      verifier_avis(construire_modele_accueil(e, TEXTES_FRANCAIS), c.francais);
    }
  }
}

// Checks the fixed parts of the model: title, motto, the tray sentence, the capture source line,
// the settings link and the three buttons.
TEST(ModeleAccueil, ButtonsHeaderAndFooterInBothLanguages) {
  struct Cas {
    const Textes* textes;
    bool icone;
    std::vector<std::string> libelles;
    std::string second;
    std::string devise, phrase, source, reglages;
  };
  const Cas cas[] = {
      {&TEXTES_ANGLAIS, true, {"Open Library", "Open Editor", "Capture a Region"}, "Print Screen",
       "Capture, annotate, keep, find.",
       "Kestrani stays in the notification area: closing this window doesn't quit it.", "Capture: X11", "Settings"},
      {&TEXTES_ANGLAIS, false, {"Open Library", "Open Editor", "Capture a Region"}, "Print Screen",
       "Capture, annotate, keep, find.", "Closing this window quits Kestrani.", "Capture: X11", "Settings"},
      {&TEXTES_FRANCAIS, true, {"Ouvrir la bibliothèque", "Ouvrir l'éditeur", "Capturer une zone"}, "Impr. écran",
       "Capturer, annoter, conserver, retrouver.",
       "Kestrani reste dans la zone de notification : fermer cette fenêtre ne le quitte pas.", "Capture : X11",
       "Paramètres"},
      {&TEXTES_FRANCAIS, false, {"Ouvrir la bibliothèque", "Ouvrir l'éditeur", "Capturer une zone"}, "Impr. écran",
       "Capturer, annoter, conserver, retrouver.", "Fermer cette fenêtre quitte Kestrani.", "Capture : X11",
       "Paramètres"},
  };
  for (const Cas& c : cas) {
    EntreesAccueil e = entrees_de_base();
    // Any non-empty reason marks the tray icon as absent; "none" is only that reason's text, and
    // the sentence then says closing quits the program.
    if (!c.icone) e.icone_absente = "none";
    const ModeleAccueil m = construire_modele_accueil(e, *c.textes);
    EXPECT_EQ(m.titre, "Kestrani");
    EXPECT_EQ(m.devise, c.devise);
    EXPECT_EQ(m.phrase_icone, c.phrase);
    EXPECT_EQ(m.ligne_source, c.source);
    EXPECT_EQ(m.libelle_reglages, c.reglages);
    EXPECT_EQ(m.id_reglages, "reglages");
    // ASSERT stops the case before the loop below reads three buttons from a shorter list.
    ASSERT_EQ(m.boutons.size(), 3u);
    const char* ids[] = {"bibliotheque", "editeur", "capturer"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(m.boutons[i].libelle, c.libelles[i]);
      EXPECT_EQ(m.boutons[i].id, ids[i]);
      // Only the third button, region capture, is the main one; it alone carries a second label
      // with the shortcut and the Zone icon.
      EXPECT_EQ(m.boutons[i].principal, i == 2);
    }
    EXPECT_EQ(m.boutons[2].second, c.second);
    EXPECT_EQ(m.boutons[2].icone, Icone::Zone);
    // second and icone convert to bool, so the first two buttons must have neither.
    EXPECT_FALSE(m.boutons[0].second || m.boutons[1].second || m.boutons[0].icone || m.boutons[1].icone);
  }
}

// The tray gets an update item only when there is something to install or relaunch: an available
// version, an installed one, or a failure that still knows its version.
TEST(ModeleAccueil, UpdateItemOfTheTray) {
  using G = AvisDeMiseAJour::Genre;
  struct Cas {
    AvisDeMiseAJour avis;
    std::optional<std::string> anglais, francais;
  };
  const Cas cas[] = {
      {{G::Rien, std::nullopt, ""}, std::nullopt, std::nullopt},
      {{G::Disponible, "1.2.3", ""}, "Install Version 1.2.3…", "Installer la version 1.2.3…"},
      {{G::Installation, "1.2.3", ""}, std::nullopt, std::nullopt},
      {{G::AutreCopie, "1.2.3", ""}, std::nullopt, std::nullopt},
      {{G::Installee, "1.2.3", ""}, "Relaunch to Update to 1.2.3", "Relancer pour passer à la version 1.2.3"},
      {{G::Echec, "1.2.3", "x"}, "Install Version 1.2.3…", "Installer la version 1.2.3…"},
      {{G::Echec, std::nullopt, "x"}, std::nullopt, std::nullopt},
  };
  for (const Cas& c : cas) {
    // Each status is checked in both languages; std::nullopt means the tray shows no item.
    EXPECT_EQ(texte_entree_mise_a_jour(c.avis, TEXTES_ANGLAIS), c.anglais);
    EXPECT_EQ(texte_entree_mise_a_jour(c.avis, TEXTES_FRANCAIS), c.francais);
  }
}

// avis_de_statut turns the update status variant into the notice input used above.
TEST(ModeleAccueil, WhatTheUpdateStatusShows) {
  using G = AvisDeMiseAJour::Genre;
  // The expectations read only this info's Version, formatted as "1.2.3".
  const InfoVersion info{"a.tar.gz", "a", "https://x/a", "https://x/s", Version{1, 2, 3}};
  const InstantMural t{};
  struct Cas {
    StatutMiseAJour statut;
    AvisDeMiseAJour avis;
  };
  // The three statuses before any result (not yet checked, checking, up to date) all give an empty
  // notice.
  const Cas cas[] = {
      {StatutMiseAJour::PasEncoreCherche{}, {}},
      {StatutMiseAJour::Recherche{}, {}},
      {StatutMiseAJour::AJour{t}, {}},
      {StatutMiseAJour::Disponible{info}, {G::Disponible, "1.2.3", ""}},
      {StatutMiseAJour::Installation{Version{1, 2, 3}}, {G::Installation, "1.2.3", ""}},
      {StatutMiseAJour::Installation{Version{1, 2, 3}, true}, {G::AutreCopie, "1.2.3", ""}},
      {StatutMiseAJour::Installee{Version{10, 0, 7}}, {G::Installee, "10.0.7", ""}},
      {StatutMiseAJour::Echec{"broken", info, t}, {G::Echec, "1.2.3", "broken"}},
      {StatutMiseAJour::Echec{"offline", std::nullopt, t}, {G::Echec, std::nullopt, "offline"}},
  };
  // On failure, index() prints which variant alternative was being mapped.
  for (const Cas& c : cas) EXPECT_EQ(avis_de_statut(c.statut), c.avis) << c.statut.index();
}

// ---- Growth and place of the home window ----

TEST(Accueil, GrowsToItsContentAndNeverBelowItsBaseNorPastItsScreen) {
  // Each case gives the window's inside height, the free height left below its notices (negative
  // when they overlap), its base height and its screen's height. The cases trace to this rule:
  // need = ceil(inside − base + 12 − free), capped at floor(screen) − base and never below 0. For
  // example, 430 and 20 give 52 − 8 = 44, while −0.25 gives 12.25, which rounds up to 13.
  struct Cas {
    float interieure, libre, base, max, attendue;
  };
  const Cas cas[] = {
      {378, 200, 378, 1040, 0},       // plenty of room: no extra height
      {378, 12, 378, 1040, 0},        // exactly the 12-point gap
      {378, 11.5f, 378, 1040, 1},     // half a point short rounds up to a whole point
      {378, -40, 378, 1040, 52},      // overlapping by 40: 40 + the gap
      {430, 64, 378, 1040, 0},        // a grown window whose notices went shrinks back to its base
      {430, 20, 378, 1040, 44},       // a grown window keeps what it still needs
      {388, -0.25f, 388, 1040, 13},
      // Notices taller than the screen (a 5,000-point one): the window stops at its screen's
      // height, and asks no more however often it is drawn.
      {388, -5000, 388, 770, 382},
      {770, -4618, 388, 770, 382},
      {388, -40, 388, 420.5f, 32},    // the screen's height rounded down to a whole point
      {388, -40, 388, 300, 0},        // a screen smaller than the base: no growth
  };
  // The four inputs are printed, since floats give no case name.
  for (const Cas& c : cas)
    EXPECT_EQ(hauteur_supplementaire_voulue(c.interieure, c.libre, c.base, c.max), c.attendue)
        << c.interieure << " " << c.libre << " " << c.base << " " << c.max;
}

// position_dans_la_zone moves the window's top-left corner so the window lies inside the work
// area. The popup case traces as 1600 + 580 = 2180 > 1920, giving x = 1920 − 580 = 1340, and 780 +
// 415 = 1195 > 1040, giving y = 1040 − 415 = 625.
TEST(Accueil, ComingBackFromThePopupStaysInsideTheWorkArea) {
  using boite::Rect;
  const Rect zone({0, 0}, {1920, 1040});  // a panel at the bottom
  struct Cas {
    const char* nom;
    Rect fenetre;
    Rect zone;
    boite::Vec2 attendue;
  };
  // On the left monitor, the right edge −300 + 580 = 280 passes 0, so x becomes −580; the bottom
  // edge 1315 passes 1024, so y becomes 609.
  const Cas cas[] = {
      // The popup sat 16 points from the bottom-right corner; the home window is much larger.
      {"popup corner", Rect::depuis_taille({1600, 780}, {580, 415}), zone, {1340, 625}},
      {"already inside", Rect::depuis_taille({100, 100}, {580, 415}), zone, {100, 100}},
      {"past the top-left", Rect::depuis_taille({-50, -10}, {580, 415}), zone, {0, 0}},
      {"on a monitor to the right", Rect::depuis_taille({3700, 500}, {580, 415}),
       Rect({1920, 0}, {3840, 1080}), {3260, 500}},
      {"on a monitor to the left", Rect::depuis_taille({-300, 900}, {580, 415}),
       Rect({-1280, 0}, {0, 1024}), {-580, 609}},
      // Larger than the area: its top-left corner stays inside.
      {"larger than the area", Rect::depuis_taille({10, 10}, {800, 700}), Rect({0, 0}, {640, 480}), {0, 0}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(position_dans_la_zone(c.fenetre, c.zone), c.attendue);
  }
}

// barre_de_titre_sombre judges from the background and text colours of a palette. For each of the
// three systems, the light palette must give the light variant and the dark palette the dark one;
// the system's number is printed on failure.
TEST(BarresDeTitre, DarkVariantForTheDarkPalettes) {
  for (Systeme s : {Systeme::MacOs, Systeme::Windows, Systeme::Linux}) {
    const Palette clair = palette_du_theme(s, false, std::nullopt);
    const Palette sombre = palette_du_theme(s, true, std::nullopt);
    EXPECT_FALSE(barre_de_titre_sombre(clair.fond, clair.texte)) << static_cast<int>(s);
    EXPECT_TRUE(barre_de_titre_sombre(sombre.fond, sombre.texte)) << static_cast<int>(s);
  }
}

}  // namespace
