// Reading the library back: what counts as a capture, the two lists, their order, documents read
// or refused, and folders never followed through links.
#include "bibliotheque/lecture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>

#include "bibliotheque_essais.hpp"
#include "dossier_temporaire.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

// A readable document for an original named `fichier`, with that many line annotations.
std::string un_document(std::string fichier, std::size_t annotations = 0,
                        std::optional<coeur::Provenance> provenance = std::nullopt) {
  // The document carries the original's name, a 64-character filler and an 800 by 600 size; the
  // tests then expect ContenuDocument{annotations, 800, 600} back, so the size given here is the
  // one read.
  coeur::Document d{std::string(coeur::FORMAT_DOCUMENT), {std::move(fichier), std::string(64, 'a'), 800, 600},
                    std::move(provenance), {}, std::nullopt};
  // Each annotation is a line whose end point's y is its index, so two or more annotations are
  // never identical and all of them are counted.
  for (std::size_t i = 0; i < annotations; ++i) {
    d.annotations.push_back({coeur::Annotation::Ligne{{0, 0}, {10, float(i)}, {{255, 0, 0, 255}, 2}}});
  }
  // Returns the serialized text rather than the structure, so callers write it as a file's content
  // exactly as the library would find it on disk.
  return coeur::ecrire_document(d);
}

// Joins month and stem as "month/stem" and keeps the list's order, so one comparison checks which
// entries were read, where they live and in what order.
std::vector<std::string> noms(const std::vector<EntreeBibliotheque>& entrees) {
  std::vector<std::string> n;
  for (const auto& e : entrees) n.push_back(e.mois + "/" + e.nom);
  return n;
}

// With only an original and its document under .originaux, the entry goes to sans_image; its
// fichier_image is still the path where the visible image would be, 2024-05/x.png at the root.
TEST(Lecture, OriginalAndDocumentWithoutVisibleImage) {
  DossierTemporaire d;
  const fs::path r = d.chemin();
  poser_fichier(r / ".originaux/2024-05/x.png", "png");
  poser_fichier(r / ".originaux/2024-05/x.json", un_document("x.png", 2, provenance_de("Firefox")));
  const LectureBibliotheque l = lire_bibliotheque(r);
  EXPECT_TRUE(l.visibles.empty());
  EXPECT_TRUE(l.erreurs.empty());
  ASSERT_EQ(l.sans_image.size(), 1u);
  EntreeBibliotheque attendue;
  attendue.mois = "2024-05";
  attendue.nom = "x";
  attendue.fichier_image = r / "2024-05/x.png";
  attendue.fichier_document = r / ".originaux/2024-05/x.json";
  attendue.fichier_original = r / ".originaux/2024-05/x.png";
  attendue.provenance = provenance_de("Firefox");
  // Two annotations and the 800 by 600 size written by un_document come back as the document's
  // content.
  attendue.contenu = ContenuDocument{2, 800, 600};
  attendue.a_document = true;
  attendue.a_original = true;
  EXPECT_EQ(l.sans_image[0], attendue);
}

// A visible image alone gives an entry with neither document nor original, and its stamp made from
// the file's size and modification time.
TEST(Lecture, VisibleImageWithItsStamp) {
  DossierTemporaire d;
  poser_fichier(d / "2024-05/x.png", "12345");
  const LectureBibliotheque l = lire_bibliotheque(d.chemin());
  ASSERT_EQ(l.visibles.size(), 1u);
  struct stat s {};
  ASSERT_EQ(::stat((d / "2024-05/x.png").c_str(), &s), 0);
  // The modification time in nanoseconds, seconds times one billion plus the nanosecond part, as
  // the stamp must hold it.
  const std::int64_t ns = std::int64_t(s.st_mtim.tv_sec) * 1'000'000'000 + s.st_mtim.tv_nsec;
  // 5 is the byte count of "12345".
  EXPECT_EQ(l.visibles[0].estampille, (Estampille{5, ns}));
  EXPECT_FALSE(l.visibles[0].a_document);
  EXPECT_FALSE(l.visibles[0].a_original);
  EXPECT_FALSE(l.visibles[0].provenance);
  EXPECT_FALSE(l.visibles[0].erreur_document);
}

// Only real month folders and capture names count; links are never followed, a month folder that
// is one named among the folders not read.
TEST(Lecture, WhatIsNotACapture) {
  DossierTemporaire d;
  DossierTemporaire ailleurs;
  const fs::path r = d.chemin();
  // Refused in turn: a month 13, a one-digit month, a hidden name, another extension, a file in a
  // subfolder, a temporary file, a stem that is not UTF-8, a non-JSON and a hidden file under
  // .originaux, and an image at the root; "X.PNG" is kept, so the extension's case does not
  // matter.
  for (const char* chemin : {"2024-13/a.png", "2024-5/b.png", "2024-05/.c.png", "2024-05/d.txt", "2024-05/X.PNG",
                             "2024-05/sous-dossier/e.png", "2024-05/.f.png.123.provisoire", "2024-05/\xff.png",
                             ".originaux/2024-05/g.txt", ".originaux/2024-05/.h.json", "i.png"}) {
    poser_fichier(r / chemin, "x");
  }
  poser_fichier(ailleurs / "2024-04/lointaine.png", "x");
  // A month folder that is a link is reported among the folders not read, while the file link
  // lien.png is left out with no error.
  fs::create_directory_symlink(ailleurs / "2024-04", r / "2024-04");
  fs::create_symlink(ailleurs / "2024-04/lointaine.png", r / "2024-05/lien.png");
  const LectureBibliotheque l = lire_bibliotheque(r);
  EXPECT_EQ(noms(l.visibles), std::vector<std::string>{"2024-05/X"});
  EXPECT_TRUE(l.sans_image.empty());
  ASSERT_EQ(l.erreurs.size(), 1u);
  // The error's phrase is the folder's path labelled with the "link not followed" text.
  EXPECT_EQ(l.erreurs[0].phrase, formater_libelle_valeur(r / "2024-04", textes().lien_non_suivi));
}

// Reading the library removes the temporary files that writers which are gone left in its month
// folders for the capture files the library writes there, never a fresh one, nor those of other
// files, nor anything outside the month folders.
TEST(Lecture, LeftoversOfGoneWritersGo) {
  DossierTemporaire d;
  const fs::path r = d.chemin();
  // Each leftover is backdated by the given age, so that whether it counts as fresh rests only on
  // its modification time.
  const auto poser = [&](const char* chemin, std::chrono::seconds age) {
    poser_fichier(r / chemin, "reste");
    fs::last_write_time(r / chemin, fs::file_time_type::clock::now() - age);
  };
  using std::chrono::seconds;
  // Removed: the 90 s and 600 s leftovers of .png and .json files in month folders, including
  // under .originaux/2024-04; kept: the 2 s one, the root's, and those of .txt files.
  poser("2024-05/.x.png.123.provisoire", seconds(90));
  poser("2024-05/.y.png.124.provisoire", seconds(2));
  poser(".originaux/2024-05/.x.json.123.provisoire", seconds(90));
  poser(".originaux/2024-05/.x.png.125.provisoire", seconds(600));
  poser(".originaux/2024-04/.z.json.126.provisoire", seconds(90));
  poser(".Kestrani.127.provisoire", seconds(90));  // the root is not a month folder
  poser("2024-05/.notes.txt.12345.provisoire", seconds(300));
  poser(".originaux/2024-05/.x.txt.128.provisoire", seconds(90));
  const LectureBibliotheque l = lire_bibliotheque(r);
  // Leftovers give no entry and no error, whether removed or kept.
  EXPECT_TRUE(l.visibles.empty() && l.sans_image.empty() && l.erreurs.empty());
  EXPECT_EQ(noms_dans(r / "2024-05"),
            (std::vector<std::string>{".notes.txt.12345.provisoire", ".y.png.124.provisoire"}));
  EXPECT_EQ(noms_dans(r / ".originaux/2024-05"), std::vector<std::string>{".x.txt.128.provisoire"});
  // The month folder itself stays even once emptied, since only the files inside it are removed.
  EXPECT_TRUE(noms_dans(r / ".originaux/2024-04").empty());
  EXPECT_EQ(noms_dans(r), (std::vector<std::string>{".Kestrani.127.provisoire", ".originaux", "2024-05"}));
}

// ".originaux" itself a link (the originals moved to another disk): not followed, it is named among
// the folders not read, and each capture whose document it would hold is said to have it out of
// reach, never to have none.
TEST(Lecture, AnOriginauxLinkIsNotFollowedAndIsNamed) {
  DossierTemporaire d;
  DossierTemporaire ailleurs;
  poser_fichier(ailleurs / "2024-05/x.png", "x");
  poser_fichier(ailleurs / "2024-05/x.json", un_document("x.png"));
  poser_fichier(d / "2024-05/x.png", "x");
  // The whole .originaux folder is replaced by a link to a folder holding a valid x.json.
  fs::create_directory_symlink(ailleurs.chemin(), d / ".originaux");
  const LectureBibliotheque l = lire_bibliotheque(d.chemin());
  const std::string pourquoi = formater_libelle_valeur(d / ".originaux", textes().lien_non_suivi);
  // A DossierNonLu holds the path, the full phrase and the bare reason.
  EXPECT_EQ(l.erreurs, (std::vector<DossierNonLu>{{d / ".originaux", pourquoi, std::string(textes().lien_non_suivi)}}));
  ASSERT_EQ(noms(l.visibles), std::vector<std::string>{"2024-05/x"});
  // The visible capture gets the folder's phrase as its document error instead of being shown
  // without a document.
  EXPECT_EQ(l.visibles[0].erreur_document, pourquoi);
  EXPECT_TRUE(l.sans_image.empty());
}

TEST(Lecture, Order) {
  DossierTemporaire d;
  for (const char* nom : {"2024-05/2024-05-17 09.05.02 Firefox.png", "2024-05/2024-05-17 09.05.02 Firefox 2.png",
                          "2024-05/2024-05-17 09.05.02 Firefox 9.png", "2024-05/2024-05-17 09.05.02 Firefox 10.png",
                          "2024-05/2024-05-18 10.00.00.png", "2024-05/zèbre.png", "2024-05/abc.png",
                          "2024-06/2024-06-01 08.00.00.png", "2024-06/autre.png"}) {
    poser_fichier(d / nom, "x");
  }
  poser_fichier(d / ".originaux/2024-05/2024-05-17 09.05.03.png", "x");
  poser_fichier(d / ".originaux/2024-06/vieux.png", "x");
  const LectureBibliotheque l = lire_bibliotheque(d.chemin());
  // Months come newest first; within a month, dated stems come before undated ones, and each group
  // is in descending byte order, so "Firefox 10" falls between "Firefox 2" and "Firefox" rather
  // than in numeric order.
  EXPECT_EQ(noms(l.visibles), (std::vector<std::string>{
                                  "2024-06/2024-06-01 08.00.00", "2024-06/autre", "2024-05/2024-05-18 10.00.00",
                                  "2024-05/2024-05-17 09.05.02 Firefox 9", "2024-05/2024-05-17 09.05.02 Firefox 2",
                                  "2024-05/2024-05-17 09.05.02 Firefox 10", "2024-05/2024-05-17 09.05.02 Firefox",
                                  "2024-05/zèbre", "2024-05/abc"}));
  // Entries with no image follow the same order: 2024-06 before 2024-05.
  EXPECT_EQ(noms(l.sans_image), (std::vector<std::string>{"2024-06/vieux", "2024-05/2024-05-17 09.05.03"}));
}

TEST(Lecture, UnreadableDocumentsKeepTheirEntry) {
  DossierTemporaire d;
  const std::string futur = un_document("b.png");
  const std::string version = "\"version\": ";
  std::string version_9 = futur;
  // Replaces the first character after the "version" key with 9, making a document that is well
  // formed but of a version that is not known.
  version_9.replace(version_9.find(version) + version.size(), 1, "9");
  poser_fichier(d / "2024-05/a.png", "x");
  // A document that is not UTF-8 gives the system's message for an illegal byte sequence.
  poser_fichier(d / ".originaux/2024-05/a.json", "{\"format\": \"kestrani/document\", \xff}");
  poser_fichier(d / "2024-05/b.png", "x");
  poser_fichier(d / ".originaux/2024-05/b.json", version_9);
  const LectureBibliotheque l = lire_bibliotheque(d.chemin());
  // b comes before a in descending order, so visibles[1] is a and visibles[0] is b.
  ASSERT_EQ(noms(l.visibles), (std::vector<std::string>{"2024-05/b", "2024-05/a"}));
  EXPECT_EQ(l.visibles[1].erreur_document, std::make_error_code(std::errc::illegal_byte_sequence).message());
  EXPECT_EQ(l.visibles[0].erreur_document, coeur::afficher_erreur(coeur::Erreur::version_inconnue(9)));
  // A document that cannot be read keeps a_document set but gives neither provenance nor content.
  for (const auto& e : l.visibles) {
    EXPECT_TRUE(e.a_document);
    EXPECT_FALSE(e.provenance);
    EXPECT_FALSE(e.contenu);
  }
}

TEST(Lecture, MissingRootIsEmptyAndAFileAsRootIsAnError) {
  DossierTemporaire d;
  // A root that does not exist is an empty library, not an error.
  const LectureBibliotheque absente = lire_bibliotheque(d / "absente");
  EXPECT_TRUE(absente.visibles.empty() && absente.sans_image.empty() && absente.erreurs.empty());
  poser_fichier(d / "fichier", "x");
  const LectureBibliotheque fichier = lire_bibliotheque(d / "fichier");
  // A file given as the root fails as not a directory, and the phrase is "path : message".
  const std::string pourquoi = std::error_code(ENOTDIR, std::system_category()).message();
  EXPECT_EQ(fichier.erreurs, (std::vector<DossierNonLu>{
                                 {d / "fichier", fmt::format("{} : {}", (d / "fichier").string(), pourquoi), pourquoi}}));
}

TEST(Lecture, DateOfAStem) {
  // A stem must start with exactly "YYYY-MM-DD HH.MM.SS" in digits, then end or go on with a
  // space; a letter, an accented character, other separators or a missing digit give no date.
  const std::vector<std::pair<std::string, std::optional<DateDuNom>>> cas = {
      {"2024-05-17 09.05.02", DateDuNom{2024, 5, 17, 9, 5, 2}},
      {"2024-05-17 09.05.02 Firefox 2", DateDuNom{2024, 5, 17, 9, 5, 2}},
      {"9999-99-99 99.99.99", DateDuNom{9999, 99, 99, 99, 99, 99}},  // no range check
      {"2024-05-17 09.05.0", std::nullopt},
      {"2024-05-17 09.05.02Firefox", std::nullopt},
      {"2024-05-17 09.05.02\xc3\xa9", std::nullopt},
      {"2024-05-17 09:05:02", std::nullopt},
      {"2024/05/17 09.05.02", std::nullopt},
      {"2024-05-17T09.05.02", std::nullopt},
      {"2024-0a-17 09.05.02", std::nullopt},
  };
  for (const auto& [nom, attendue] : cas) EXPECT_EQ(date_du_nom(nom), attendue) << nom;
}

TEST(Lecture, ApplicationOfAnEntry) {
  // Builds an entry with only a stem and, if an application is given, a provenance naming it.
  const auto entree = [](std::string nom, std::optional<std::string> application) {
    EntreeBibliotheque e;
    e.nom = std::move(nom);
    if (application) e.provenance = provenance_de(application);
    return e;
  };
  // A provenance wins over the stem; otherwise the application is whatever follows the date and a
  // space; a stem with only an ideographic space after the date, or with no date at all, gives
  // none.
  const std::vector<std::pair<EntreeBibliotheque, std::optional<std::string>>> cas = {
      {entree("2024-05-17 09.05.02 Firefox 2", std::nullopt), "Firefox 2"},
      {entree("2024-05-17 09.05.02 Firefox 2", "Mozilla Firefox"), "Mozilla Firefox"},
      {entree("2024-05-17 09.05.02", std::nullopt), std::nullopt},
      {entree("2024-05-17 09.05.02 \u3000", std::nullopt), std::nullopt},
      {entree("capture Firefox", std::nullopt), std::nullopt},
  };
  for (const auto& [e, attendue] : cas) EXPECT_EQ(application_de_l_entree(e), attendue) << e.nom;
}

}  // namespace
