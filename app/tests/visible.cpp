// Visible images rendered again, rebuilt when missing, the annotated image of a capture, the
// decoded original shared while it is held, the library paths the editor uses, and moving a
// capture to the bin.
#include "bibliotheque/visible.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "arret_sur_appel.hpp"
#include "attente.hpp"
#include "bibliotheque_essais.hpp"
#include "dossier_temporaire.hpp"
#include "filigrane_dessin.hpp"
#include "langue.hpp"
#include "plafond_d_adresses.hpp"
#include "plateforme/fichiers.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

std::string raison(int code) { return std::error_code(code, std::system_category()).message(); }

std::vector<std::uint8_t> octets_du_fichier(const fs::path& chemin) {
  auto o = plateforme::lire_fichier(chemin);
  EXPECT_TRUE(o) << chemin;
  return o ? *o : std::vector<std::uint8_t>{};
}

// The file's identity: a rewrite through a rename gives a new inode.
std::pair<ino_t, std::int64_t> identite(const fs::path& chemin) {
  struct stat s {};
  EXPECT_EQ(::stat(chemin.c_str(), &s), 0) << chemin;
  return {s.st_ino, std::int64_t(s.st_mtim.tv_sec) * 1'000'000'000 + s.st_mtim.tv_nsec};
}

class Visible : public testing::Test {
 protected:
  // Files one capture and returns its paths.
  CheminsDeCapture ranger(std::uint32_t graine = 1, const ChoixDeFiligrane& filigrane = ChoixDeFiligrane::Aucun{}) {
    auto c = ranger_capture(d_.chemin(), une_capture(graine), a_la_seconde(2), provenance_de("Firefox"), filigrane);
    EXPECT_TRUE(c) << c.error();
    return *c;
  }
  EntreeBibliotheque seule_entree() {
    const LectureBibliotheque l = lire_bibliotheque(d_.chemin());
    EXPECT_EQ(l.visibles.size() + l.sans_image.size(), 1u);
    return l.visibles.empty() ? l.sans_image.at(0) : l.visibles.at(0);
  }
  fs::path original(const CheminsDeCapture& c) { return c.document.parent_path() / c.image.filename(); }

  DossierTemporaire d_;
};

TEST_F(Visible, RenderingTwiceWritesOnceAndAnotherWatermarkWritesAgain) {
  const CheminsDeCapture c = ranger();
  const auto avant = identite(c.image);
  auto premiere = rendre_image_visible(c, ChoixDeFiligrane::Aucun{});
  ASSERT_TRUE(premiere) << premiere.error();
  EXPECT_EQ(identite(c.image), avant);
  EXPECT_EQ(premiere->image, une_capture(1));
  EXPECT_EQ(premiere->png, octets_du_fichier(c.image));
  EXPECT_EQ(premiere->chemin, c.image);
  EXPECT_EQ(premiere->filigrane, ChoixDeFiligrane(ChoixDeFiligrane::Aucun{}));
  const auto* source = std::get_if<DepuisDocument>(&premiere->source);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->original->image, une_capture(1));
  EXPECT_EQ(source->document.provenance, provenance_de("Firefox"));

  const ChoixDeFiligrane filigrane = un_filigrane();
  auto marquee = rendre_image_visible(c, filigrane);
  ASSERT_TRUE(marquee) << marquee.error();
  EXPECT_NE(identite(c.image), avant);
  EXPECT_EQ(marquee->image, *coeur::apposer_filigrane(*filigrane.a_appliquer(), une_capture(1)));
  EXPECT_EQ(marquee->png, octets_du_fichier(c.image));
  EXPECT_EQ(coeur::decoder_png(marquee->png)->image, marquee->image);
  const auto marquee_ecrite = identite(c.image);
  ASSERT_TRUE(rendre_image_visible(c, filigrane));
  EXPECT_EQ(identite(c.image), marquee_ecrite);
}

TEST_F(Visible, AnAnnotatedDocumentIsFlattenedAndEncoded) {
  const CheminsDeCapture c = ranger();
  coeur::Document document = *coeur::lire_document(contenu_de(c.document));
  document.annotations.push_back({coeur::Annotation::Rectangle{{10, 10, 30, 20}, std::nullopt, coeur::Couleur{0, 0, 255, 255}}});
  poser_fichier(c.document, coeur::ecrire_document(document));
  auto rendue = rendre_image_visible(c, ChoixDeFiligrane::Aucun{});
  ASSERT_TRUE(rendue) << rendue.error();
  auto attendue = coeur::aplatir_depuis_octets(document, octets_du_fichier(original(c)), nullptr);
  ASSERT_TRUE(attendue);
  EXPECT_EQ(rendue->image, attendue->image);
  EXPECT_EQ(rendue->png, *coeur::encoder_png(attendue->image));
  EXPECT_EQ(octets_du_fichier(c.image), rendue->png);
}

TEST_F(Visible, RenderingFailures) {
  const CheminsDeCapture c = ranger();
  const std::string document = contenu_de(c.document);
  struct Cas {
    const char* nom;
    std::function<void()> abimer;
    std::function<std::string()> attendu;
  };
  const std::vector<Cas> cas = {
      {"document absent", [&] { fs::remove(c.document); },
       [&] { return fmt::format("{} : {}", c.document.string(), raison(ENOENT)); }},
      {"document qui n'est pas de l'UTF-8", [&] { poser_fichier(c.document, "\xff"); },
       [&] { return fmt::format("{} : {}", c.document.string(), raison(EILSEQ)); }},
      {"document invalide", [&] { poser_fichier(c.document, "{}"); },
       [&] { return coeur::afficher_erreur(coeur::lire_document("{}").error()); }},
      {"original absent", [&] { fs::remove(original(c)); },
       [&] { return fmt::format("{} : {}", original(c).string(), raison(ENOENT)); }},
      {"original remplacé par une autre image",
       [&] { plateforme::ecrire_atomiquement(original(c), *coeur::encoder_png(une_capture(2))); },
       [&] {
         const auto doc = *coeur::lire_document(document);
         return coeur::afficher_erreur(
             coeur::original_depuis_octets(doc.origine, *coeur::encoder_png(une_capture(2))).error());
       }},
      // Refused from its first bytes, as the editor refuses it.
      {"original remplacé par autre chose qu'un PNG", [&] { poser_fichier(original(c), "autre chose"); },
       [&] { return coeur::afficher_erreur(coeur::lire_entete_png(octets_de("autre chose"), 11).error()); }},
  };
  const auto octets_originaux = octets_du_fichier(original(c));
  const auto visible = octets_du_fichier(c.image);
  for (const Cas& k : cas) {
    k.abimer();
    auto r = rendre_image_visible(c, ChoixDeFiligrane::Aucun{});
    ASSERT_FALSE(r) << k.nom;
    EXPECT_EQ(r.error(), k.attendu()) << k.nom;
    EXPECT_EQ(octets_du_fichier(c.image), visible) << k.nom;
    poser_fichier(c.document, document);
    plateforme::ecrire_atomiquement(original(c), octets_originaux);
  }
}

TEST_F(Visible, RestoringLeavesAnExistingImageAlone) {
  const CheminsDeCapture c = ranger();
  poser_fichier(c.image, "périmée");
  ASSERT_TRUE(restaurer_image_visible(seule_entree(), un_filigrane()));
  EXPECT_EQ(contenu_de(c.image), "périmée");
}

TEST_F(Visible, RestoringFromTheDocumentOrTheOriginal) {
  const ChoixDeFiligrane filigrane = un_filigrane();
  const auto marquee = *coeur::apposer_filigrane(*filigrane.a_appliquer(), une_capture(1));
  struct Cas {
    const char* nom;
    bool document;
    const ChoixDeFiligrane* choix;
    coeur::ImageRvba attendue;
  };
  const ChoixDeFiligrane aucun = ChoixDeFiligrane::Aucun{};
  const ChoixDeFiligrane en_erreur = ChoixDeFiligrane::Erreur{"pas de filigrane"};
  const std::vector<Cas> cas = {
      {"document, filigrane", true, &filigrane, marquee},
      {"document, sans filigrane", true, &aucun, une_capture(1)},
      {"original, filigrane", false, &filigrane, marquee},
      {"original, filigrane en erreur", false, &en_erreur, une_capture(1)},
  };
  for (const Cas& k : cas) {
    DossierTemporaire d;
    auto c = ranger_capture(d.chemin(), une_capture(1), a_la_seconde(2), provenance_de("Firefox"), aucun);
    ASSERT_TRUE(c);
    if (!k.document) fs::remove(c->document);
    fs::remove_all(c->image.parent_path());  // the month folder too
    const LectureBibliotheque l = lire_bibliotheque(d.chemin());
    ASSERT_EQ(l.sans_image.size(), 1u);
    ASSERT_TRUE(restaurer_image_visible(l.sans_image[0], *k.choix)) << k.nom;
    const auto octets = octets_du_fichier(c->image);
    EXPECT_EQ(coeur::decoder_png(octets)->image, k.attendue) << k.nom;
    if (k.choix->a_appliquer() == nullptr) {
      EXPECT_EQ(octets, octets_du_fichier(c->document.parent_path() / c->image.filename())) << k.nom;
    }
  }
}

// A capture whose original went since it was listed (to the bin, from another copy), with no
// document: it is gone, which is no failure, and nothing is written.
TEST_F(Visible, RestoringWithNeitherDocumentNorOriginal) {
  poser_fichier(d_ / ".originaux/2024-05/x.png", "x");
  EntreeBibliotheque e = seule_entree();
  fs::remove(e.fichier_original);
  auto r = restaurer_image_visible(e, ChoixDeFiligrane::Aucun{});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, Restauration::Partie);
  EXPECT_FALSE(fs::exists(e.fichier_image));
}

TEST_F(Visible, RestoringWhereAFileStandsForTheMonthFolder) {
  const CheminsDeCapture c = ranger();
  fs::remove_all(c.image.parent_path());
  poser_fichier(c.image.parent_path(), "pas un dossier");
  const LectureBibliotheque l = lire_bibliotheque(d_.chemin());
  ASSERT_EQ(l.sans_image.size(), 1u);
  auto r = restaurer_image_visible(l.sans_image[0], ChoixDeFiligrane::Aucun{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fmt::format("{} : {}", c.image.parent_path().string(), raison(EEXIST)));
  EXPECT_EQ(contenu_de(c.image.parent_path()), "pas un dossier");
}

// A folder below the root that is a link (the visible images' month, ".originaux" or its month),
// put there after the library was read, to a folder outside holding the capture's files:
// restoring the missing visible image refuses, names the link, and writes nothing, inside the
// library or out.
TEST_F(Visible, RestoringNeverGoesThroughALinkBelowTheRoot) {
  for (const fs::path& lieu : lieux_de_liens()) {
    SCOPED_TRACE(lieu.string());
    DossierTemporaire d;
    const fs::path racine = d / "bib";
    auto c = ranger_capture(racine, une_capture(1), a_la_seconde(2), provenance_de("Firefox"), ChoixDeFiligrane::Aucun{});
    ASSERT_TRUE(c) << c.error();
    fs::remove(c->image);
    const LectureBibliotheque lecture = lire_bibliotheque(racine);
    ASSERT_EQ(lecture.sans_image.size(), 1u);
    fs::rename(racine / lieu, d / "ailleurs");
    fs::create_directory_symlink(d / "ailleurs", racine / lieu);
    const auto avant = arbre_de(d.chemin());

    auto restauree = restaurer_image_visible(lecture.sans_image[0], ChoixDeFiligrane::Aucun{});
    ASSERT_FALSE(restauree);
    EXPECT_EQ(restauree.error(), formater_libelle_valeur(racine / lieu, textes().lien_non_suivi));
    EXPECT_EQ(arbre_de(d.chemin()), avant);
  }
}

TEST_F(Visible, AnnotatedImageOfACaptureWithoutDocumentIsTheFileAsItIs) {
  const CheminsDeCapture c = ranger(1, un_filigrane());
  fs::remove(c.document);
  const auto octets = octets_du_fichier(c.image);
  const auto avant = identite(c.image);
  auto a = image_annotee(seule_entree(), un_filigrane("autre"));
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->png, octets);
  EXPECT_EQ(a->image, coeur::decoder_png(octets)->image);
  EXPECT_EQ(a->filigrane, ChoixDeFiligrane(ChoixDeFiligrane::Aucun{}));
  const auto* source = std::get_if<SansDocument>(&a->source);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->image, a->image);
  EXPECT_EQ(identite(c.image), avant);
}

TEST_F(Visible, AnnotatedImageWithADocumentRewritesAnOutdatedImage) {
  const CheminsDeCapture c = ranger();
  poser_fichier(c.image, "périmée");
  auto a = image_annotee(seule_entree(), ChoixDeFiligrane::Aucun{});
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(octets_du_fichier(c.image), a->png);
  EXPECT_EQ(a->image, une_capture(1));
}

// A save stopped after the document and before the visible image leaves the image older than its
// document: reading the library renders it again (once), and a later read leaves it alone. An
// image that is not older, even outdated, and one whose document does not read stay as they are.
TEST_F(Visible, AnImageOlderThanItsDocumentIsRenderedAgainWhenTheLibraryIsRead) {
  const CheminsDeCapture c = ranger();
  coeur::Document document = *coeur::lire_document(contenu_de(c.document));
  document.annotations.push_back({coeur::Annotation::Rectangle{{10, 10, 30, 20}, std::nullopt, coeur::Couleur{0, 0, 255, 255}}});
  poser_fichier(c.document, coeur::ecrire_document(document));
  const auto document_ecrit = fs::last_write_time(c.document);
  const auto attendue = coeur::aplatir_depuis_octets(document, octets_du_fichier(original(c)), nullptr);
  ASSERT_TRUE(attendue);
  const std::vector<std::uint8_t> ancienne = octets_du_fichier(c.image);

  struct Cas {
    const char* nom;
    fs::file_time_type image_ecrite;
    std::optional<std::string> document;  // written instead, keeping the document's time
    bool rendue;
  };
  const Cas cas[] = {
      {"the same time as its document", document_ecrit, std::nullopt, false},
      {"written after its document", document_ecrit + std::chrono::seconds(5), std::nullopt, false},
      {"a document that does not read", document_ecrit - std::chrono::seconds(5), "{", false},
      {"older than its document", document_ecrit - std::chrono::seconds(5), std::nullopt, true},
  };
  int demandes = 0;
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    const std::string texte = contenu_de(c.document);
    if (k.document) poser_fichier(c.document, *k.document);
    fs::last_write_time(c.document, document_ecrit);
    fs::last_write_time(c.image, k.image_ecrite);
    const LectureBibliotheque avant = lire_bibliotheque(d_.chemin());
    EXPECT_EQ(rafraichir_images_perimees(captures_a_document(avant), [&] { ++demandes; return ChoixDeFiligrane::Aucun{}; }),
              k.rendue);
    const LectureBibliotheque l = lire_bibliotheque(d_.chemin());
    ASSERT_EQ(l.visibles.size(), 1u);
    const auto image = coeur::decoder_png(octets_du_fichier(c.image));
    ASSERT_TRUE(image);
    if (k.rendue) {
      EXPECT_EQ(image->image, attendue->image);
      EXPECT_GE(fs::last_write_time(c.image), fs::last_write_time(c.document));
    } else {
      EXPECT_EQ(octets_du_fichier(c.image), ancienne);
    }
    const auto m = plateforme::metadonnees(c.image);
    EXPECT_EQ(l.visibles[0].estampille, (Estampille{m->taille, m->modification}));
    if (k.document) poser_fichier(c.document, texte);
  }
  EXPECT_EQ(demandes, 1);  // the watermark is asked for only when an image is rendered
  const auto rendue_le = identite(c.image);
  EXPECT_FALSE(rafraichir_images_perimees(captures_a_document(lire_bibliotheque(d_.chemin())),
                                          [] { return ChoixDeFiligrane::Aucun{}; }));
  EXPECT_EQ(identite(c.image), rendue_le);
}

// A capture whose visible image a stopped save left older than its document is moved to the bin
// while that image is drawn again: held in a child as it starts writing the image, its document
// and original read under the capture's lock. The library's bin waits for the lock, then takes
// the image with the rest; another program's, which takes no lock, moves the three files at once,
// and the image drawn is then never put in place. Either way nothing comes back to the month
// folder, and the three files are all in the bin.
TEST_F(Visible, ACaptureMovedToTheBinWhileItsImageIsDrawnAgainStaysThere) {
  const auto ecriture = [](const essai::AppelSysteme& a) {
    return a.entree && a.numero == SYS_openat && (a.arguments[2] & O_CREAT) != 0;
  };
  enum class Corbeille { DeLaBibliotheque, DUnAutreProgramme };
  for (const Corbeille qui : {Corbeille::DeLaBibliotheque, Corbeille::DUnAutreProgramme}) {
    SCOPED_TRACE(qui == Corbeille::DeLaBibliotheque ? "the library's bin" : "another program's bin");
    DossierTemporaire d;
    auto c = ranger_capture(d / "bib", une_capture(1), a_la_seconde(2), provenance_de("Firefox"), ChoixDeFiligrane{});
    ASSERT_TRUE(c) << c.error();
    fs::last_write_time(c->image, fs::last_write_time(c->document) - std::chrono::seconds(5));
    const EntreeBibliotheque entree = lire_bibliotheque(d / "bib").visibles.at(0);
    const fs::path poubelle = d / "poubelle";
    fs::create_directory(poubelle);
    std::size_t jetes = 0;
    const auto jeter = [&](const fs::path& fichier) {
      fs::rename(fichier, poubelle / (std::to_string(++jetes) + fichier.filename().string()));
    };
    const OperationCorbeille corbeille = [&](const plateforme::DossierTenu& dossier,
                                             const std::string& nom) -> tl::expected<RemiseDeCorbeille, std::string> {
      jeter(dossier.chemin() / nom);
      return {};
    };

    std::atomic<pid_t> fil{0};
    std::atomic<bool> fini{false};
    std::thread bibliotheque;
    const auto pendant = [&] {
      if (qui == Corbeille::DUnAutreProgramme) {
        for (const fs::path& f : {original(*c), c->document, c->image}) jeter(f);
        return;
      }
      bibliotheque = std::thread([&] {
        fil = ::gettid();
        EXPECT_TRUE(mettre_a_la_corbeille(entree, corbeille));
        fini = true;
      });
      EXPECT_TRUE(attendre_que([&] { return fini || (fil != 0 && dans_l_appel(fil, SYS_flock)); }));
      EXPECT_FALSE(fini) << "moved to the bin while the image was being drawn";
    };
    bool arrete = false;
    const auto redessin = essai::dans_un_enfant(
        [&] {
          auto fait = rafraichir_image_perimee(*c, ChoixDeFiligrane::Aucun{});
          return fait ? std::string(*fait ? "drawn" : "left") : fait.error();
        },
        {ecriture, [&] { pendant(), arrete = true; }});
    if (bibliotheque.joinable()) bibliotheque.join();
    if (!redessin) GTEST_SKIP() << "no child can be traced here";
    EXPECT_TRUE(arrete);
    const std::string parti =
        texte_chemin_et_erreur(c->document, std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(*redessin, qui == Corbeille::DeLaBibliotheque ? "drawn" : parti);
    EXPECT_TRUE(noms_dans(c->image.parent_path()).empty());
    EXPECT_EQ(noms_dans(poubelle).size(), 3u);
    const LectureBibliotheque apres = lire_bibliotheque(d / "bib");
    EXPECT_TRUE(apres.visibles.empty());
    EXPECT_TRUE(apres.sans_image.empty());
  }
}

// A library whose document, original or visible image is a file of gigabytes (sparse: it takes no
// room) reads back, renders an outdated image again and answers for the capture without reading
// that file whole: it is refused from its size or its first bytes, with the address space capped
// 1 GiB above what the test holds.
TEST_F(Visible, AFileOfGigabytesIsRefusedUnread) {
  constexpr std::uintmax_t GIGAS = std::uintmax_t{6} << 30;
  const std::string pas_png = "image : PNG illisible : signature PNG absente : ce n'est pas une image PNG";
  const std::string document_trop_grand =
      "document invalide : le document dépasse 67108864 octets, la taille la plus grande qu'il peut avoir";
  using Reponse = std::function<std::optional<std::string>(const coeur::Origine&)>;
  const auto texte = [](std::string t) -> Reponse { return [t](const coeur::Origine&) { return t; }; };
  const Reponse reussite = [](const coeur::Origine&) { return std::nullopt; };
  const Reponse original_trop_grand = [](const coeur::Origine& o) {
    return fmt::format("image d'origine refusée : « {} » n'est pas l'image que ce document annote : le fichier fait "
                       "6442450944 octets, plus que les {} qu'un PNG de 96 × 64 peut faire",
                       o.fichier, *coeur::taille_max_de_l_original(o, 0));
  };
  struct Cas {
    const char* nom;
    fs::path CheminsDeCapture::*geant;  // the file made that large; none: the original
    bool sans_document;
    std::optional<std::string> erreur_document;  // in the library's list
    // What the capture answers: image_annotee, or restaurer_image_visible when it has no visible
    // image. None is a success.
    Reponse reponse;
  };
  const Cas cas[] = {
      {"document", &CheminsDeCapture::document, false, document_trop_grand, texte(document_trop_grand)},
      {"original", nullptr, false, std::nullopt, original_trop_grand},
      {"visible image, compared with the rendering", &CheminsDeCapture::image, false, std::nullopt, reussite},
      {"visible image without document", &CheminsDeCapture::image, true, std::nullopt, texte(pas_png)},
      {"original without document nor visible image", nullptr, true, std::nullopt, texte(pas_png)},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    DossierTemporaire d;
    auto c = ranger_capture(d.chemin(), une_capture(1), a_la_seconde(2), provenance_de("Firefox"), ChoixDeFiligrane::Aucun{});
    ASSERT_TRUE(c) << c.error();
    const fs::path chemin_original = original(*c);
    const std::optional<std::string> attendue = k.reponse(coeur::lire_document(contenu_de(c->document))->origine);
    const std::vector<std::uint8_t> octets_originaux = octets_du_fichier(chemin_original);
    poser_fichier_creux(k.geant ? (*c).*k.geant : chemin_original, "", GIGAS);
    if (k.sans_document) fs::remove(c->document);
    if (!k.geant && k.sans_document) fs::remove(c->image);
    // A save stopped before the visible image, for the library's reading to render it again; a
    // visible image that is not older is compared with what its document renders.
    if (!k.sans_document && k.geant != &CheminsDeCapture::image)
      fs::last_write_time(c->image, fs::last_write_time(c->document) - std::chrono::seconds(5));

    std::optional<std::string> reponse;
    try {
      const PlafondDAdresses plafond(std::uint64_t{1} << 30);
      rafraichir_images_perimees(captures_a_document(lire_bibliotheque(d.chemin())),
                                 [] { return ChoixDeFiligrane::Aucun{}; });
      const LectureBibliotheque l = lire_bibliotheque(d.chemin());
      ASSERT_EQ(l.visibles.size() + l.sans_image.size(), 1u);
      const EntreeBibliotheque& e = l.visibles.empty() ? l.sans_image[0] : l.visibles[0];
      EXPECT_EQ(e.erreur_document, k.erreur_document);
      const auto r = l.visibles.empty() ? restaurer_image_visible(e, ChoixDeFiligrane::Aucun{}).map([](Restauration) {})
                                        : image_annotee(e, ChoixDeFiligrane::Aucun{}).map([](auto&&) {});
      if (!r) reponse = r.error();
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << "a file read whole";
      continue;
    }
    EXPECT_EQ(reponse, attendue);
    // Rendered again, the visible image is the original's bytes (nothing is drawn over it).
    if (!attendue) {
      EXPECT_EQ(octets_du_fichier(c->image), octets_originaux);
    }
  }
}

// A document that claims a large image lets its original be as large as a PNG of that image, but
// never larger than the file's own header allows: a 1 × 1 PNG header followed by 1.5 GiB (sparse)
// under a document claiming 16384 × 16384 is refused from its header, unread, with the address
// space capped 1 GiB above what the test holds.
TEST_F(Visible, AnOriginalIsBoundByItsOwnHeaderAsWellAsByItsDocument) {
  const CheminsDeCapture c = ranger();
  coeur::Document document = *coeur::lire_document(contenu_de(c.document));
  document.origine.largeur = document.origine.hauteur = 16384;
  poser_fichier(c.document, coeur::ecrire_document(document));
  constexpr std::uintmax_t TAILLE = std::uintmax_t{3} << 29;
  ASSERT_LT(TAILLE, *coeur::taille_max_de_l_original(document.origine, 0));
  const std::string entete = entete_png(1, 1);
  poser_fichier_creux(original(c), entete, TAILLE);
  // The visible image older than its document: the library's reading renders it again.
  fs::last_write_time(c.image, fs::last_write_time(c.document) - std::chrono::seconds(5));

  std::optional<std::string> reponse;
  try {
    const PlafondDAdresses plafond(std::uint64_t{1} << 30);
    EXPECT_FALSE(rafraichir_images_perimees(captures_a_document(lire_bibliotheque(d_.chemin())),
                                            [] { return ChoixDeFiligrane::Aucun{}; }));
    auto r = rendre_image_visible(c, ChoixDeFiligrane::Aucun{});
    if (!r) reponse = r.error();
  } catch (const std::bad_alloc&) {
    FAIL() << "the original read whole";
  }
  EXPECT_EQ(reponse, coeur::afficher_erreur(coeur::lire_entete_png(octets_de(entete), TAILLE).error()));
}

// While one holder keeps an original, the same bytes give that very original; other bytes give
// their own; refusals are those of coeur::original_depuis_octets, while the origin's original is
// held too.
TEST(OriginalPartage, TheSameBytesGiveTheSameOriginalWhileItIsHeld) {
  const coeur::ImageRvba image = une_capture(1, 16, 9), autre = une_capture(2, 9, 16);
  const std::vector<std::uint8_t> png = *coeur::encoder_png(image), png_autre = *coeur::encoder_png(autre);
  const coeur::Origine origine{"a.png", coeur::empreinte_sha256(png), 16, 9};
  const coeur::Origine origine_autre{"b.png", coeur::empreinte_sha256(png_autre), 9, 16};

  auto premier = original_partage(origine, png);
  ASSERT_TRUE(premier);
  EXPECT_EQ((*premier)->image, image);
  EXPECT_EQ((*premier)->empreinte, origine.sha256);
  auto second = original_partage(origine, png);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *premier) << "the same bytes while the first is held";
  const auto troisieme = original_partage(origine_autre, png_autre);
  ASSERT_TRUE(troisieme);
  EXPECT_NE(*troisieme, *premier);
  EXPECT_EQ((*troisieme)->image, autre);

  std::weak_ptr<const coeur::OriginalCharge> lache = *premier;
  premier->reset();
  second->reset();
  EXPECT_TRUE(lache.expired()) << "sharing keeps nothing";
  const auto repris = original_partage(origine, png);
  ASSERT_TRUE(repris);
  EXPECT_EQ((*repris)->image, image);

  // Other bytes under the held original's origin, and bytes that hash right but do not decode.
  std::vector<std::uint8_t> autres = png;
  autres.push_back(0);
  const std::vector<std::uint8_t> pas_png = {1, 2, 3};
  coeur::Origine origine_pas_png = origine;
  origine_pas_png.sha256 = coeur::empreinte_sha256(pas_png);
  for (const auto& [o, octets] : {std::pair{origine, autres}, std::pair{origine_pas_png, pas_png}}) {
    const auto refuse = original_partage(o, octets);
    ASSERT_FALSE(refuse);
    EXPECT_EQ(refuse.error(), coeur::original_depuis_octets(o, octets).error());
  }
}

TEST_F(Visible, LibraryPathsOfImagesAndDocuments) {
  poser_fichier(d_ / ".originaux/2024-05/x.json", "{}");
  const fs::path r = d_.chemin();
  const std::vector<std::pair<fs::path, std::optional<fs::path>>> images = {
      {r / "2024-05/x.png", r / ".originaux/2024-05/x.json"},
      {r / "2024-05/X.PNG", std::nullopt},  // its document would be X.json
      {r / "2024-05/y.png", std::nullopt},
      {r / "2024-05/.x.png", std::nullopt},
      {r / "mai/x.png", std::nullopt},
      {"x.png", std::nullopt},
  };
  for (const auto& [image, document] : images) EXPECT_EQ(document_d_une_image(image), document) << image;
  const std::vector<std::pair<fs::path, std::optional<fs::path>>> documents = {
      {r / ".originaux/2024-05/x.json", r / "2024-05/x.png"},
      {r / ".originaux/2024-05/absent.json", r / "2024-05/absent.png"},
      {".originaux/2024-05/a.JSON", "2024-05/a.png"},
      {r / "originaux/2024-05/x.json", std::nullopt},
      {r / ".originaux/2024-05/x.png", std::nullopt},
      {r / ".originaux/x.json", std::nullopt},
  };
  for (const auto& [document, image] : documents) EXPECT_EQ(image_d_un_document(document), image) << document;
}

TEST_F(Visible, TheBinTakesTheOriginalThenTheDocumentThenTheImage) {
  ranger();
  const EntreeBibliotheque e = seule_entree();
  std::vector<fs::path> jetes, remis;
  const auto refuser = [&](std::optional<fs::path> refuse) {
    return [&jetes, &remis, refuse](const plateforme::DossierTenu& dossier,
                                    const std::string& nom) -> tl::expected<RemiseDeCorbeille, std::string> {
      const fs::path p = dossier.chemin() / nom;
      if (p == refuse) return tl::unexpected(std::string("refusé"));
      jetes.push_back(p);
      return [&remis](const plateforme::DossierTenu& dossier,
                      const std::string& nom) -> tl::expected<void, std::string> {
        remis.push_back(dossier.chemin() / nom);
        return {};
      };
    };
  };
  // Refused at the document: the original that went before is put back.
  auto r = mettre_a_la_corbeille(e, refuser(e.fichier_document));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().raison, "refusé");
  EXPECT_TRUE(r.error().dans_la_corbeille.empty());
  EXPECT_EQ(jetes, std::vector<fs::path>{e.fichier_original});
  EXPECT_EQ(remis, std::vector<fs::path>{e.fichier_original});

  jetes.clear();
  fs::remove(e.fichier_document);
  fs::remove(e.fichier_original);
  fs::create_symlink(d_ / "nulle-part", e.fichier_original);  // a dangling link is there
  ASSERT_TRUE(mettre_a_la_corbeille(e, refuser(std::nullopt)));
  EXPECT_EQ(jetes, (std::vector<fs::path>{e.fichier_original, e.fichier_image}));
}

}  // namespace
