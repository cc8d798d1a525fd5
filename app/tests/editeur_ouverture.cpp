// Opening captures in the editor: library images, documents, plain images with or without their
// document, pasted images, and what cannot be opened.
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "bibliotheque/visible.hpp"
#include "editeur/ouverture.hpp"
#include "editeur_essais.hpp"

using namespace kestrani;
using namespace essai_editeur;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder and English texts, so the opening messages can be
// compared word for word.
class Ouverture : public ::testing::Test {
 protected:
  void SetUp() override { en_anglais(); }
  DossierTemporaire dossier_;
};

TEST_F(Ouverture, ALibraryImageOpensWithItsDocumentAndOriginal) {
  // A library capture stores a document, its original and a visible image in the folder given.
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib", {essai::fleche({1, 1}, {9, 9})});
  // The visible image's name in any case of ".png" finds its document too.
  const fs::path en_capitales = c.image.parent_path() / (c.image.stem().string() + ".Png");
  fs::copy_file(c.image, en_capitales);

  for (const fs::path& chemin : {c.image, en_capitales}) {
    SCOPED_TRACE(chemin);
    auto capture = charger_capture(chemin);
    ASSERT_TRUE(capture.has_value()) << capture.error();
    EXPECT_EQ(capture->emplacement, c.document);
    EXPECT_EQ(capture->image_visible, c.image);
    EXPECT_EQ(capture->document.annotations.size(), 1u);
    // The original's bytes are read from the library, and they are already on disk, so nothing is
    // left to write.
    EXPECT_EQ(capture->octets_original, *plateforme::lire_fichier(original_de(c)));
    EXPECT_FALSE(capture->original_a_ecrire);
    EXPECT_EQ(capture->original->image.largeur, 96u);
    // The name shown is the visible image's file name, not the name of the original.
    EXPECT_EQ(nom_affiche(*capture), c.image.filename().string());
  }
}

// The popup's picture of a capture and the editor opening it hold one decoded original, as long
// as one of them holds it.
TEST_F(Ouverture, ACaptureShownElsewhereSharesItsDecodedOriginal) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib", {essai::fleche({1, 1}, {9, 9})});
  // No watermark is asked for. The result's source must be the document, which holds the decoded
  // original to compare against.
  auto visible = rendre_image_visible(c, ChoixDeFiligrane::Aucun{});
  ASSERT_TRUE(visible.has_value()) << visible.error();
  const auto* source = std::get_if<DepuisDocument>(&visible->source);
  ASSERT_NE(source, nullptr);

  auto capture = charger_capture(c.image);
  ASSERT_TRUE(capture.has_value()) << capture.error();
  // The capture's original compares equal to the one held for the visible picture, whether the
  // capture is opened by its image or by its document.
  EXPECT_EQ(capture->original, source->original);
  auto par_le_document = charger_capture(c.document);
  ASSERT_TRUE(par_le_document.has_value()) << par_le_document.error();
  EXPECT_EQ(par_le_document->original, source->original);
}

TEST_F(Ouverture, ADocumentOpensWithTheOriginalItNamesWhateverTheCaseOfItsExtension) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  const fs::path capitales = c.document.parent_path() / (c.document.stem().string() + ".JSON");
  // The document's extension becomes upper case; it is still opened as a document.
  fs::rename(c.document, capitales);
  auto capture = charger_capture(capitales);
  ASSERT_TRUE(capture.has_value()) << capture.error();
  EXPECT_EQ(capture->emplacement, capitales);
  EXPECT_EQ(capture->octets_original, *plateforme::lire_fichier(original_de(c)));
}

TEST_F(Ouverture, APlainImageReusesOnlyTheDocumentMadeForIt) {
  const fs::path image = dossier_ / "a.png";
  const std::vector<std::uint8_t> png = image_simple(image);

  // No document beside it: a new one, placed at a.json, nothing written.
  auto premiere = charger_capture(image);
  ASSERT_TRUE(premiere.has_value()) << premiere.error();
  // Without a document, the place is the image's stem with ".json". The new document's origin
  // holds the image's name and the SHA-256 of its bytes.
  EXPECT_EQ(premiere->emplacement, dossier_ / "a.json");
  EXPECT_EQ(premiere->document.origine.fichier, "a.png");
  EXPECT_EQ(premiere->document.origine.sha256, coeur::empreinte_sha256(png));
  EXPECT_FALSE(premiere->image_visible.has_value());
  EXPECT_FALSE(premiere->original_a_ecrire);
  // Opening writes nothing: the folder still holds only the image.
  EXPECT_EQ(noms_dans(dossier_.chemin()), (std::vector<std::string>{"a.png"}));

  // Its own document, saved: reused with its annotations.
  coeur::Document avec = premiere->document;
  avec.annotations.push_back(essai::fleche({1, 1}, {9, 9}));
  // A document whose origin matches the image's bytes is reused, annotations included.
  poser_fichier(dossier_ / "a.json", coeur::ecrire_document(avec));
  auto reprise = charger_capture(image);
  ASSERT_TRUE(reprise.has_value()) << reprise.error();
  EXPECT_EQ(reprise->emplacement, dossier_ / "a.json");
  EXPECT_EQ(reprise->document.annotations.size(), 1u);

  // A document made for other bytes: a new document, at the next free place (twice the same,
  // as nothing is written while opening).
  image_simple(image, 8);
  poser_fichier(dossier_ / "a-2.json", "taken");
  for (int fois = 0; fois < 2; ++fois) {
    auto autre = charger_capture(image);
    ASSERT_TRUE(autre.has_value()) << autre.error();
    EXPECT_EQ(autre->emplacement, dossier_ / "a-3.json");
    EXPECT_TRUE(autre->document.annotations.empty());
  }
}

// A library image that an interrupted save left older than its document is drawn again when the
// editor opens it, so the library shows what the editor holds.
TEST_F(Ouverture, ALibraryImageOlderThanItsDocumentIsRenderedAgainOnOpening) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib", {essai::fleche({1, 1}, {9, 9})});
  // The visible image is made 5 seconds older than its document.
  fs::last_write_time(c.image, fs::last_write_time(c.document) - std::chrono::seconds(5));
  EtatEditeur e = editeur();
  ouvrir(e, c.image);
  ASSERT_TRUE(e.edition.has_value());
  const CaptureOuverte& capture = e.edition->capture_ouverte;
  const auto visible = coeur::decoder_png(*plateforme::lire_fichier(c.image));
  ASSERT_TRUE(visible);
  // After opening, the image on disk equals the document flattened over the original.
  EXPECT_EQ(visible->image, *coeur::aplatir_document(*capture.original, capture.document, nullptr));
  EXPECT_EQ(e.message->texte, "Opened: " + c.image.filename().string() + " — 1 annotation restored");
}

// A document saved under a counter, because the stem's own name was taken, is found again: the
// names are tried in order up to the first free one.
TEST_F(Ouverture, ADocumentSavedUnderACounterIsFoundAgain) {
  const fs::path image = dossier_ / "a.png";
  // The document built from another image's bytes but naming a.png matches by name while its hash
  // does not.
  const std::vector<std::uint8_t> autre_png = image_simple(dossier_ / "autre.png", 8);
  const std::vector<std::uint8_t> png = image_simple(image);
  auto autre = coeur::nouveau_document("a.png", autre_png);
  ASSERT_TRUE(autre);
  const std::string pour_une_autre_image = coeur::ecrire_document(autre->first);

  poser_fichier(dossier_ / "a.json", pour_une_autre_image);
  auto premiere = charger_capture(image);
  ASSERT_TRUE(premiere.has_value()) << premiere.error();
  // a.json belongs to another image, so the first free counter is taken.
  ASSERT_EQ(premiere->emplacement, dossier_ / "a-2.json");
  coeur::Document annote = premiere->document;
  annote.annotations.push_back(essai::fleche({1, 1}, {9, 9}));
  const std::string le_sien = coeur::ecrire_document(annote);

  struct Cas {
    const char* nom;
    std::vector<std::pair<std::string, std::string>> fichiers;  // name, contents
    fs::path emplacement;
    std::size_t annotations;
  };
  const Cas cas[] = {
      {"saved under the first counter", {{"a-2.json", le_sien}}, dossier_ / "a-2.json", 1},
      {"past an unreadable one and one for another image",
       {{"a-2.json", "{"}, {"a-3.json", pour_une_autre_image}, {"a-4.json", le_sien}}, dossier_ / "a-4.json", 1},
      // Never past a free name: a new document takes it.
      {"beyond a free name", {{"a-3.json", le_sien}}, dossier_ / "a-2.json", 0},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // Each case starts with none of the counted names present.
    for (const char* n : {"a-2.json", "a-3.json", "a-4.json"}) fs::remove(dossier_ / n);
    for (const auto& [nom, contenu] : c.fichiers) poser_fichier(dossier_ / nom, contenu);
    auto capture = charger_capture(image);
    ASSERT_TRUE(capture.has_value()) << capture.error();
    EXPECT_EQ(capture->emplacement, c.emplacement);
    EXPECT_EQ(capture->document.annotations.size(), c.annotations);
    // When a matching document is found, unreadable ones passed on the way are not kept.
    EXPECT_TRUE(capture->documents_illisibles.empty());
    EXPECT_EQ(capture->document.origine.sha256, coeur::empreinte_sha256(png));
  }
}

// A document beside the image that does not read is named with its reason when the image opens
// with a new document, which takes the next free name.
TEST_F(Ouverture, AnUnreadableDocumentBesideAnImageIsNamedInTheMessage) {
  const fs::path image = dossier_ / "a.png";
  const std::vector<std::uint8_t> png = image_simple(image);
  auto nouveau = coeur::nouveau_document("a.png", png);
  ASSERT_TRUE(nouveau);
  coeur::Document annote = nouveau->first;
  annote.annotations.push_back(essai::fleche({1, 1}, {9, 9}));
  const std::string texte = coeur::ecrire_document(annote);
  // Replaces the first occurrence of quoi in the saved text. It fails the test if quoi is not
  // there.
  const auto remplace = [&](std::string_view quoi, std::string_view par) {
    std::string t = texte;
    const std::size_t i = t.find(quoi);
    EXPECT_NE(i, std::string::npos) << quoi;
    return t.replace(i, quoi.size(), par);
  };
  // The expected reason is the message the document reader itself gives for that text.
  const auto refus = [](const std::string& t) { return coeur::afficher_erreur(coeur::lire_document(t).error()); };
  struct Cas {
    const char* nom;
    std::string contenu;
    std::string raison;
  };
  // Damages the first colour value, which is written as a quoted "#" string.
  const std::string mauvaise_couleur = remplace("\"#", "\"#zz");
  const std::string tronque = texte.substr(0, texte.size() / 2);
  const std::string plus_recent = remplace("\"version\": 1", "\"version\": 99");
  const Cas cas[] = {
      {"a bad colour", mauvaise_couleur, refus(mauvaise_couleur)},
      {"truncated", tronque, refus(tronque)},
      {"a newer version", plus_recent, refus(plus_recent)},
      {"not UTF-8", "\xff", "Invalid or incomplete multibyte or wide character"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    poser_fichier(dossier_ / "a.json", c.contenu);
    EtatEditeur e = editeur();
    ouvrir(e, image);
    ASSERT_TRUE(e.edition.has_value());
    // a.json cannot be read, so the image opens with a new document at the next name.
    EXPECT_EQ(e.edition->capture_ouverte.emplacement, dossier_ / "a-2.json");
    ASSERT_TRUE(e.message.has_value());
    EXPECT_EQ(e.message->texte, "Opened: a.png — a.json: " + c.raison);
  }
  // Each one met on the way is named.
  poser_fichier(dossier_ / "a-2.json", tronque);
  auto capture = charger_capture(image);
  ASSERT_TRUE(capture.has_value()) << capture.error();
  EXPECT_EQ(capture->emplacement, dossier_ / "a-3.json");
  EXPECT_EQ(message_d_ouverture(*capture),
            "Opened: a.png — a.json: Invalid or incomplete multibyte or wide character; a-2.json: " + refus(tronque));
}

TEST_F(Ouverture, ADocumentWhoseOriginalChangedIsRefused) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  // The original is replaced with another capture's bytes. The document's hash no longer matches,
  // and the error is the one original_depuis_octets gives for those bytes.
  poser_octets(original_de(c), png_de(une_capture(99)));
  auto capture = charger_capture(c.image);
  ASSERT_FALSE(capture.has_value());
  const coeur::Document d = *coeur::lire_document(contenu_de(c.document));
  // The document is refused outright; no new document is made for it.
  EXPECT_EQ(capture.error(),
            coeur::afficher_erreur(coeur::original_depuis_octets(d.origine, png_de(une_capture(99))).error()));
}

// A library document naming its original in another folder (through a link out of the library,
// through "..", or a folder of its own), or beside it under another stem (another capture's
// original, say): in the library a capture's original is its own stem and ".png" beside its
// document, as the library makes them. Each of those places holds a copy of the original that
// would open; none is read. The editor refuses the capture, the library lists it with that as its
// document's trouble, and its image is not drawn from there.
TEST_F(Ouverture, ALibraryDocumentNamingItsOriginalElsewhereIsRefusedUnread) {
  const fs::path racine = dossier_ / "bib";
  const CheminsDeCapture c = capture_rangee(racine);
  const std::string original = contenu_de(original_de(c));
  const fs::path originaux = c.document.parent_path();
  poser_fichier(dossier_ / "dehors" / "o.png", original);
  // "l" is a folder link inside the library that points outside it.
  fs::create_directory_symlink(dossier_ / "dehors", originaux / "l");
  poser_fichier(originaux / "sous" / "o.png", original);
  poser_fichier(originaux / "autre.png", original);
  const coeur::Document document = *coeur::lire_document(contenu_de(c.document));
  // The four names reach a copy of the original through the link, through "..", through a
  // subfolder, and beside the document under another stem.
  for (const std::string fichier : {"l/o.png", "../../../dehors/o.png", "sous/o.png", "autre.png"}) {
    SCOPED_TRACE(fichier);
    coeur::Document ailleurs = document;
    ailleurs.origine.fichier = fichier;
    poser_fichier(c.document, coeur::ecrire_document(ailleurs));
    // The error names the path as joined, without resolving the link or the "..".
    const std::string attendu =
        (originaux / fichier).string() + ": not where the library keeps this capture's original";
    for (const fs::path& chemin : {c.image, c.document}) {
      auto capture = charger_capture(chemin);
      ASSERT_FALSE(capture.has_value()) << chemin;
      EXPECT_EQ(capture.error(), attendu);
    }
    // Reading the library still lists the capture, with the document's trouble and no content.
    const LectureBibliotheque lue = lire_bibliotheque(racine);
    ASSERT_EQ(lue.visibles.size(), 1u);
    EXPECT_EQ(lue.visibles[0].erreur_document, attendu);
    EXPECT_FALSE(lue.visibles[0].contenu.has_value());
    auto annotee = image_annotee(lue.visibles[0], ChoixDeFiligrane{});
    ASSERT_FALSE(annotee.has_value());
    EXPECT_EQ(annotee.error(), attendu);
  }
}

// charger_capture on a path, stopped after a while if it hangs.
tl::expected<CaptureOuverte, std::string> charger_sans_attendre(const fs::path& chemin) {
  // The promise is shared with the thread, so a thread that never returns still has somewhere to
  // put its value after this function gives up.
  auto promesse = std::make_shared<std::promise<tl::expected<CaptureOuverte, std::string>>>();
  auto futur = promesse->get_future();
  std::thread([promesse, chemin] { promesse->set_value(charger_capture(chemin)); }).detach();
  // Opening a FIFO blocks until a writer appears, so a hang is possible and the wait is bounded at
  // 20 seconds.
  if (futur.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "opening " << chemin << " did not return";
    // A hung detached thread cannot be joined. _Exit ends the process at once, without running
    // destructors.
    std::_Exit(1);
  }
  return futur.get();
}

TEST_F(Ouverture, WhatCannotBeOpenedSaysWhy) {
  const fs::path fifo = dossier_ / "tube.png";
  // A FIFO with a ".png" name, which opening must refuse rather than wait on.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  poser_fichier(dossier_ / "pas-une-image.png", "hello");
  poser_fichier(dossier_ / "invalide.json", "{\"format\": \"autre\"}");
  fs::create_directory(dossier_ / "dossier.png");
  // A document whose original is missing, and one whose original is a FIFO.
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  const coeur::Document d = *coeur::lire_document(contenu_de(c.document));
  coeur::Document sans = d;
  sans.origine.fichier = "absente.png";
  poser_fichier(dossier_ / "sans.json", coeur::ecrire_document(sans));
  coeur::Document vers_tube = d;
  vers_tube.origine.fichier = "tube.png";
  poser_fichier(dossier_ / "vers-tube.json", coeur::ecrire_document(vers_tube));

  const std::string pas_ordinaire = "not a regular file";
  const auto chemin_et = [](const fs::path& p, std::string_view e) { return p.string() + ": " + std::string(e); };
  const std::string pas_png = coeur::afficher_erreur(coeur::decoder_png(octets_de("hello")).error());
  const std::string doc_refuse = coeur::afficher_erreur(coeur::lire_document("{\"format\": \"autre\"}").error());
  struct Cas {
    fs::path chemin;
    std::string attendu;
  };
  // /dev/zero is a character device that never ends, so it is refused like the FIFO.
  const std::vector<Cas> cas = {
      {fifo, chemin_et(fifo, pas_ordinaire)},
      {"/dev/zero", chemin_et("/dev/zero", pas_ordinaire)},
      {dossier_ / "dossier.png", chemin_et(dossier_ / "dossier.png", "Is a directory")},
      {dossier_ / "absente.png", chemin_et(dossier_ / "absente.png", "No such file or directory")},
      {dossier_ / "pas-une-image.png", chemin_et(dossier_ / "pas-une-image.png", pas_png)},
      {dossier_ / "invalide.json", chemin_et(dossier_ / "invalide.json", doc_refuse)},
      {dossier_ / "sans.json", "the image this document annotates is unreadable — " +
                                   chemin_et(dossier_ / "absente.png", "No such file or directory")},
      {dossier_ / "vers-tube.json",
       "the image this document annotates is unreadable — " + chemin_et(fifo, pas_ordinaire)},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.chemin);
    auto capture = charger_sans_attendre(k.chemin);
    ASSERT_FALSE(capture.has_value());
    EXPECT_EQ(capture.error(), k.attendu);
  }
}

// Files of gigabytes are refused from their first bytes: not read whole, nor decoded.
TEST_F(Ouverture, AFileThatIsNoPngOrTooLargeForItsImageIsRefusedFromItsFirstBytes) {
  // 6 × 2^30 = 6442450944 bytes, the size quoted in the gonflee.png message.
  constexpr std::uintmax_t GIGAS = std::uintmax_t{6} << 30;
  poser_fichier_creux(dossier_ / "x.png", "", GIGAS);
  // A header declaring 30000 × 30000 = 900000000 pixels exceeds the 268435456 (2^28) the decoder
  // accepts.
  poser_fichier_creux(dossier_ / "geante.png", entete_png(30000, 30000), GIGAS);
  const std::vector<std::uint8_t> petite = png_de(une_capture(1, 10, 10));
  // A valid 10 × 10 PNG padded to 6 GiB is refused because the file is larger than a PNG of that
  // size can be.
  poser_fichier_creux(dossier_ / "gonflee.png", std::string(petite.begin(), petite.end()), GIGAS);
  // 67108864 bytes is the 64 MiB limit on a document's size.
  poser_fichier_creux(dossier_ / "lourd.json", "", GIGAS);
  // A document whose original is that file.
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  coeur::Document d = *coeur::lire_document(contenu_de(c.document));
  d.origine.fichier = "x.png";
  poser_fichier(dossier_ / "vers-x.json", coeur::ecrire_document(d));

  const std::string pas_png = "image : PNG illisible : signature PNG absente : ce n'est pas une image PNG";
  // The limit is computed from the small PNG's own header, the same way the refusal does.
  const std::uint64_t max_petite = coeur::taille_max_d_un_png(*coeur::lire_entete_png(petite, petite.size()));
  struct Cas {
    fs::path chemin;
    std::string attendu;
  };
  const std::vector<Cas> cas = {
      {dossier_ / "x.png", (dossier_ / "x.png").string() + ": " + pas_png},
      {dossier_ / "geante.png", (dossier_ / "geante.png").string() +
                                    ": image : PNG illisible : l'image déclarée (30000 × 30000) a 900000000 pixels, plus que les "
                                    "268435456 que l'outil décode"},
      {dossier_ / "gonflee.png",
       fmt::format("{}: image : PNG illisible : le fichier fait 6442450944 octets, plus que les {} qu'un PNG de 10 × 10 peut faire",
                   (dossier_ / "gonflee.png").string(), max_petite)},
      {dossier_ / "lourd.json", (dossier_ / "lourd.json").string() +
                                    ": document invalide : le document dépasse 67108864 octets, la taille la plus "
                                    "grande qu'il peut avoir"},
      {dossier_ / "vers-x.json", pas_png},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.chemin);
    auto capture = charger_sans_attendre(k.chemin);
    ASSERT_FALSE(capture.has_value());
    EXPECT_EQ(capture.error(), k.attendu);
  }
}

TEST_F(Ouverture, APastedImageHasItsDateAndNoPlace) {
  const coeur::ImageRvba image = une_capture(3, 20, 10);
  // The date is passed in as text, so the name comes out as "capture-<date>.png".
  auto capture = preparer_image_collee(image, "20240501-103000");
  ASSERT_TRUE(capture.has_value()) << capture.error();
  EXPECT_EQ(capture->document.origine.fichier, "capture-20240501-103000.png");
  EXPECT_EQ(capture->octets_original, png_de(image));
  EXPECT_FALSE(capture->emplacement.has_value());
  EXPECT_FALSE(capture->image_visible.has_value());
  // A pasted image has no place on disk: its original still has to be written, and no visible
  // image exists yet.
  EXPECT_TRUE(capture->original_a_ecrire);
  EXPECT_TRUE(capture->avertissements.empty());
  EXPECT_EQ(nom_affiche(*capture), "capture-20240501-103000.png");
}

TEST(DateDeCollage, UtcAndNeverBefore1970) {
  using namespace std::chrono;
  // Builds a point in time from a day and a time of day, taken as UTC.
  const auto a = [](sys_days jour, seconds s) { return system_clock::time_point(jour) + s; };
  EXPECT_EQ(date_de_collage(a(2024y / 5 / 1, hours(10) + minutes(30))), "20240501-103000");
  EXPECT_EQ(date_de_collage(a(1999y / 12 / 31, hours(23) + minutes(59) + seconds(59))), "19991231-235959");
  // A moment before 1970 is given as the first second of 1970.
  EXPECT_EQ(date_de_collage(a(1969y / 7 / 20, hours(20))), "19700101-000000");
  // Dates past 2038, where a 32-bit second count would overflow, still come out correctly.
  EXPECT_EQ(date_de_collage(a(2100y / 1 / 2, seconds(3))), "21000102-000003");
}

TEST(MessageDOuverture, NamesTheCaptureThenItsWarningsThenWhatWasRestored) {
  en_anglais();
  CaptureOuverte c;
  c.document = essai::document();
  // Only the file name is shown; the folder part is dropped.
  c.document.origine.fichier = "dossier/capture.png";
  EXPECT_EQ(message_d_ouverture(c), "Opened: capture.png");
  c.image_visible = "/bib/2024-05/vue.png";
  c.avertissements = {coeur::afficher_avertissement(coeur::Avertissement::PlusDeHuitBits)};
  for (int i = 0; i < 5; ++i) c.document.annotations.push_back(essai::fleche({1, 1}, {9, 9}));
  // The visible image's name takes the place of the original's name. The warnings follow, then the
  // count, each part separated by " — ".
  EXPECT_EQ(message_d_ouverture(c), "Opened: vue.png — " + c.avertissements[0] + " — 5 annotations restored");
  c.avertissements.clear();
  c.document.annotations.resize(1);
  EXPECT_EQ(message_d_ouverture(c), "Opened: vue.png — 1 annotation restored");
}

TEST_F(Ouverture, OpeningInTheEditorReplacesTheCaptureOrKeepsItWithTheReason) {
  EtatEditeur e = editeur();
  const fs::path a = dossier_ / "a.png";
  image_simple(a);
  // Jobs sent earlier mean the first job of this capture is the next number, 2.
  e.fil_de_rendu.numero = 1;  // a job was sent before
  ouvrir(e, a);
  ASSERT_TRUE(e.edition.has_value());
  EXPECT_EQ(e.edition->chemin_ouvert, a);
  EXPECT_EQ(e.edition->premier_travail, 2u);
  // The rendered size is the size of the picture in a.png.
  EXPECT_EQ(e.edition->taille_rendue, (std::array<std::uint32_t, 2>{40, 30}));
  ASSERT_TRUE(e.message.has_value());
  EXPECT_EQ(e.message->texte, "Opened: a.png");
  EXPECT_EQ(e.message->genre, GenreMessage::Information);

  // A failed opening keeps the capture already open and reports the path and the reason as a
  // failure.
  ouvrir(e, dossier_ / "absente.png");
  EXPECT_EQ(e.edition->chemin_ouvert, a);
  EXPECT_EQ(e.message->texte, "Couldn't open — " + (dossier_ / "absente.png").string() + ": No such file or directory");
  EXPECT_EQ(e.message->genre, GenreMessage::Echec);

  // A pasted image replaces the capture. It has no path, and its origin name starts with
  // "capture-".
  ouvrir_source(e, SourceOuverture{SourceOuverture::Image{une_capture(4, 8, 8)}});
  EXPECT_FALSE(e.edition->chemin_ouvert.has_value());
  EXPECT_TRUE(e.edition->capture_ouverte.document.origine.fichier.starts_with("capture-"));
  EXPECT_EQ(e.message->texte, "Opened: " + e.edition->capture_ouverte.document.origine.fichier);
}

}  // namespace
