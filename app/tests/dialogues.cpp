// The desktop's file chooser run as a program: the arguments zenity and kdialog get for a request,
// and how their answers (a path, a cancel, a failure) come back.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dossier_temporaire.hpp"
#include "plateforme/dialogues.hpp"

using namespace kestrani::plateforme;
namespace fs = std::filesystem;

namespace {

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
  DemandeDeFichier ouvrir = enregistrer_dans(fs::path("/home/u/Captures"));
  ouvrir.genre = GenreDeDialogue::Ouvrir;
  ouvrir.nom.reset();
  struct Cas {
    Selecteur selecteur;
    DemandeDeFichier demande;
    std::vector<std::string> attendus;
  };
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
  for (const Cas& c : cas) EXPECT_EQ(arguments_du_selecteur(c.selecteur, c.demande), c.attendus);
}

TEST(ChoisirParProgramme, APathACancelOrWhyItFailed) {
  DossierTemporaire dossier;
  struct Cas {
    const char* script;
    ChoixDeFichier attendu;
  };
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
    fs::permissions(programme, fs::perms::owner_all);
    const ChoixDeFichier choix = choisir_par_programme(Selecteur::Zenity, programme, enregistrer_dans(std::nullopt));
    EXPECT_EQ(choix, c.attendu) << c.script;
  }
}

}  // namespace
