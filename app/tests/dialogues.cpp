// The desktop's file chooser run as a program: the arguments zenity and kdialog get for a request,
// how their answers (a path, a cancel, a failure) come back, and the chooser awaited off the
// calling thread.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dossier_temporaire.hpp"
#include "plateforme/dialogues.hpp"
#include "selecteur_factice.hpp"

using namespace kestrani::plateforme;
namespace fs = std::filesystem;

namespace {

// Builds the save request every test starts from: a PNG filter on "png", the name
// "Shot-annotee.png", and the starting folder given or left empty.
DemandeDeFichier enregistrer_dans(std::optional<fs::path> dossier) {
  DemandeDeFichier d;
  d.genre = GenreDeDialogue::Enregistrer;
  d.titre = "Export the Annotated Image";
  d.nom_du_filtre = "PNG image";
  d.extensions = {"png"};
  d.dossier = std::move(dossier);
  d.nom = "Shot-annotee.png";
  return d;
}

TEST(ArgumentsDuSelecteur, TitleFilterStartAndName) {
  // The open request is the save request with its kind switched and its name dropped, so the
  // chooser is pointed at the folder alone, which comes out with a trailing slash.
  DemandeDeFichier ouvrir = enregistrer_dans(fs::path("/home/u/Captures"));
  ouvrir.genre = GenreDeDialogue::Ouvrir;
  ouvrir.nom.reset();
  struct Cas {
    Selecteur selecteur;
    DemandeDeFichier demande;
    std::vector<std::string> attendus;
  };
  // Zenity gets "--save" and "--confirm-overwrite" only when saving, and a "--filename" joining
  // folder and name, or the name alone with no folder. Kdialog takes the title as its own argument
  // and the filter as "pattern|label". Both turn "png" into the case-blind "*.[pP][nN][gG]".
  const std::vector<Cas> cas = {
      {Selecteur::Zenity,
       enregistrer_dans(fs::path("/home/u/Captures")),
       {"--file-selection", "--title=Export the Annotated Image", "--save", "--confirm-overwrite",
        "--filename=/home/u/Captures/Shot-annotee.png", "--file-filter=PNG image | *.[pP][nN][gG]"}},
      {Selecteur::Zenity,
       enregistrer_dans(std::nullopt),
       {"--file-selection", "--title=Export the Annotated Image", "--save", "--confirm-overwrite",
        "--filename=Shot-annotee.png", "--file-filter=PNG image | *.[pP][nN][gG]"}},
      {Selecteur::Zenity,
       ouvrir,
       {"--file-selection", "--title=Export the Annotated Image", "--filename=/home/u/Captures/",
        "--file-filter=PNG image | *.[pP][nN][gG]"}},
      {Selecteur::Kdialog,
       enregistrer_dans(fs::path("/home/u/Captures")),
       {"--title", "Export the Annotated Image", "--getsavefilename", "/home/u/Captures/Shot-annotee.png",
        "*.[pP][nN][gG]|PNG image"}},
      {Selecteur::Kdialog,
       ouvrir,
       {"--title", "Export the Annotated Image", "--getopenfilename", "/home/u/Captures/", "*.[pP][nN][gG]|PNG image"}},
  };
  // Whole vectors are compared, so the order of the arguments counts as much as their text.
  for (const Cas& c : cas) EXPECT_EQ(arguments_du_selecteur(c.selecteur, c.demande), c.attendus);
}

// Each case writes a shell script named zenity and runs it as the chooser, so its output, exit
// status and signal decide the answer.
TEST(ChoisirParProgramme, APathACancelOrWhyItFailed) {
  DossierTemporaire dossier;
  struct Cas {
    const char* script;
    ChoixDeFichier attendu;
  };
  // A printed line comes back as the path without its newline, spaces kept; exit status 1 or an
  // empty line is a cancel (an empty optional); a failure keeps only the last line of stderr; a
  // killed program is reported by its signal number, each prefixed "zenity: ".
  const std::vector<Cas> cas = {
      {"printf '/tmp/a b/Shot.png\\n'", std::optional<fs::path>(fs::path("/tmp/a b/Shot.png"))},
      {"exit 1", std::optional<fs::path>()},
      {"printf '\\n'", std::optional<fs::path>()},
      {"printf 'Gtk-WARNING\\ncannot open display\\n' >&2; exit 255",
       tl::unexpected(std::string("zenity: cannot open display"))},
      {"kill -9 $$", tl::unexpected(std::string("zenity: signal: 9"))},
  };
  for (const Cas& c : cas) {
    const fs::path programme = dossier / "zenity";
    poser_fichier(programme, std::string("#!/bin/sh\n") + c.script + "\n");
    // The script must be executable to be run; owner rights are enough.
    fs::permissions(programme, fs::perms::owner_all);
    const ChoixDeFichier choix = choisir_par_programme(Selecteur::Zenity, programme, enregistrer_dans(std::nullopt));
    EXPECT_EQ(choix, c.attendu) << c.script;
  }
}

// Off the calling thread: the answer comes with one wake-up, and none when the desktop has no
// chooser at all.
TEST(ChoixEnArrierePlan, TheAnswerComesWithOneWakeUp) {
  DossierTemporaire dossier;
  essai::SelecteurFactice selecteur(dossier.chemin());
  struct Cas {
    const char* nom;
    void (*preparer)(essai::SelecteurFactice&);
    std::optional<ChoixDeFichier> attendu;
  };
  // Each case sets up the fake chooser's answer before the request starts; "no chooser" must give
  // no answer at all (nullopt), not a cancel.
  const std::vector<Cas> cas = {
      {"a path", [](essai::SelecteurFactice& s) { s.repondre("/tmp/logo.png"); },
       ChoixDeFichier(std::optional<fs::path>("/tmp/logo.png"))},
      {"a cancel", [](essai::SelecteurFactice& s) { s.annuler(); }, ChoixDeFichier(std::optional<fs::path>())},
      {"no chooser", [](essai::SelecteurFactice& s) { s.aucun(); }, std::nullopt},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    c.preparer(selecteur);
    std::atomic<int> reveils{0};
    // The wake-up counts itself and notifies, so the wait below can return once it has run.
    ChoixEnArrierePlan choix(enregistrer_dans(std::nullopt), [&] {
      ++reveils;
      reveils.notify_all();
    });
    choix.attendre();
    ASSERT_TRUE(choix.repondu());
    EXPECT_EQ(choix.reponse(), c.attendu);
    // Blocks while the count is still 0, then requires exactly one wake-up for the request,
    // whatever the case.
    reveils.wait(0);
    EXPECT_EQ(reveils.load(), 1);
  }
}

// While the chooser is open nothing is answered; dropping the request closes it and wakes no one.
TEST(ChoixEnArrierePlan, DroppedWhileOpenTheChooserIsClosed) {
  DossierTemporaire dossier;
  essai::SelecteurFactice selecteur(dossier.chemin());
  selecteur.repondre("/tmp/logo.png");
  // Held, the chooser stays open until closed, so the request can be dropped while it waits.
  selecteur.retenir();
  std::atomic<int> reveils{0};
  {
    ChoixEnArrierePlan choix(enregistrer_dans(std::nullopt), [&] { ++reveils; });
    while (selecteur.departs() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(choix.repondu());
    // Once the chooser has started but not answered, there is neither a completed flag nor an
    // answer.
    EXPECT_FALSE(choix.reponse());
  }
  // Would wait for ever if the chooser stayed open.
  while (selecteur.fermetures() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Destroying the request at the end of the block must close the chooser without calling the
  // wake-up, and without starting a second chooser.
  EXPECT_EQ(reveils.load(), 0);
  EXPECT_EQ(selecteur.departs(), 1u);
}

}  // namespace
