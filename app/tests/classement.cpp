// Filing captures: folders made on the way, the three files, free stems among the counters, and
// nothing ever replaced or taken for free when the file system cannot say.
#include "bibliotheque/classement.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/syscall.h>

#include <barrier>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "arret_sur_appel.hpp"
#include "bibliotheque/lecture.hpp"
#include "bibliotheque/reprise.hpp"
#include "bibliotheque_essais.hpp"
#include "dossier_en_lecture_seule.hpp"
#include "dossier_temporaire.hpp"
#include "langue.hpp"
#include "plateforme/fichiers.hpp"
#include "rendu.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view SOUCHE = "2024-05-17 09.05.02 Firefox";

std::string raison(int code) { return std::error_code(code, std::system_category()).message(); }

std::vector<std::uint8_t> octets_du_fichier(const fs::path& chemin) {
  auto o = plateforme::lire_fichier(chemin);
  EXPECT_TRUE(o) << chemin;
  return o ? *o : std::vector<std::uint8_t>{};
}

coeur::Document document_du_fichier(const fs::path& chemin) {
  auto d = coeur::lire_document(contenu_de(chemin));
  EXPECT_TRUE(d) << chemin;
  return d ? *d : coeur::Document{};
}

// Every file under the folder, as paths relative to it.
std::vector<std::string> arbre(const fs::path& racine) {
  std::vector<std::string> fichiers;
  for (const auto& e : fs::recursive_directory_iterator(racine)) {
    if (e.symlink_status().type() != fs::file_type::directory) fichiers.push_back(e.path().lexically_relative(racine).string());
  }
  std::sort(fichiers.begin(), fichiers.end());
  return fichiers;
}

auto ranger(const fs::path& racine, std::uint32_t graine = 1, std::optional<std::string> application = "Firefox",
            const ChoixDeFiligrane& filigrane = ChoixDeFiligrane::Aucun{}) {
  return ranger_capture(racine, une_capture(graine), a_la_seconde(2), provenance_de(std::move(application)), filigrane);
}

TEST(Classement, FilesIntoARootThatDoesNotExistYet) {
  DossierTemporaire d;
  const fs::path racine = d / "Images" / "Kestrani";
  auto chemins = ranger(racine);
  ASSERT_TRUE(chemins) << chemins.error();
  const std::string png = std::string(SOUCHE) + ".png";
  EXPECT_EQ(chemins->image, racine / "2024-05" / png);
  EXPECT_EQ(chemins->document, racine / ".originaux" / "2024-05" / (std::string(SOUCHE) + ".json"));
  EXPECT_EQ(arbre(racine), (std::vector<std::string>{".originaux/2024-05/" + std::string(SOUCHE) + ".json",
                                                      ".originaux/2024-05/" + png, "2024-05/" + png}));

  const auto original = octets_du_fichier(racine / ".originaux" / "2024-05" / png);
  auto decodee = coeur::decoder_png(original);
  ASSERT_TRUE(decodee);
  EXPECT_EQ(decodee->image, une_capture(1));
  const coeur::Document document = document_du_fichier(chemins->document);
  EXPECT_EQ(document.origine, (coeur::Origine{png, coeur::empreinte_sha256(original), 96, 64}));
  EXPECT_EQ(document.provenance, provenance_de("Firefox"));
  EXPECT_TRUE(document.annotations.empty());
  EXPECT_FALSE(document.cadre);
  // Without a watermark the visible image is the original, byte for byte.
  EXPECT_EQ(octets_du_fichier(chemins->image), original);
}

// The three files are written at the same time, yet the visible image is never older than its
// document: the library would take it for one a save left behind, and draw it again.
TEST(Classement, TheVisibleImageIsNeverOlderThanItsDocument) {
  DossierTemporaire d;
  for (std::uint32_t seconde = 0; seconde < 50; ++seconde) {
    auto c = ranger_capture(d.chemin(), une_capture(seconde), a_la_seconde(seconde), provenance_de("Firefox"),
                            ChoixDeFiligrane::Aucun{});
    ASSERT_TRUE(c) << c.error();
    EXPECT_GE(plateforme::metadonnees(c->image)->modification, plateforme::metadonnees(c->document)->modification)
        << seconde;
  }
}

TEST(Classement, TheVisibleImageIsTheDocumentFlattenedWithTheWatermark) {
  DossierTemporaire d;
  const ChoixDeFiligrane filigrane = un_filigrane();
  auto chemins = ranger(d.chemin(), 1, "Firefox", filigrane);
  ASSERT_TRUE(chemins) << chemins.error();
  const coeur::Document document = document_du_fichier(chemins->document);
  const auto original = octets_du_fichier(d / ".originaux" / "2024-05" / (std::string(SOUCHE) + ".png"));
  auto attendue = coeur::aplatir_depuis_octets(document, original, filigrane.a_appliquer());
  ASSERT_TRUE(attendue);
  EXPECT_NE(attendue->image, une_capture(1));
  auto visible = coeur::decoder_png(octets_du_fichier(chemins->image));
  ASSERT_TRUE(visible);
  EXPECT_EQ(visible->image, attendue->image);
}

// A stem is taken as soon as any of its three files exists, whatever it is (a dangling link too).
TEST(Classement, AnyOfTheThreeFilesTakesTheStem) {
  struct Cas {
    const char* nom;
    std::function<void(const fs::path&)> poser;  // the root
  };
  const auto chemin_de = [](const fs::path& racine, const char* dossier, const char* extension) {
    return racine / dossier / (std::string(SOUCHE) + extension);
  };
  const std::vector<Cas> cas = {
      {"visible", [&](const fs::path& r) { poser_fichier(chemin_de(r, "2024-05", ".png"), "x"); }},
      {"document", [&](const fs::path& r) { poser_fichier(chemin_de(r, ".originaux/2024-05", ".json"), "x"); }},
      {"original", [&](const fs::path& r) { poser_fichier(chemin_de(r, ".originaux/2024-05", ".png"), "x"); }},
      {"lien", [&](const fs::path& r) {
         fs::create_directories(r / "2024-05");
         fs::create_symlink(r / "nulle-part", chemin_de(r, "2024-05", ".png"));
       }},
  };
  for (const Cas& c : cas) {
    DossierTemporaire d;
    c.poser(d.chemin());
    auto chemins = ranger(d.chemin());
    ASSERT_TRUE(chemins) << c.nom << ": " << chemins.error();
    EXPECT_EQ(chemins->image.filename(), std::string(SOUCHE) + " 2.png") << c.nom;
  }
}

TEST(Classement, SameSecondSameApplicationTakesTheNextCounter) {
  DossierTemporaire d;
  std::vector<std::string> noms;
  for (std::uint32_t k = 1; k <= 3; ++k) {
    auto chemins = ranger(d.chemin(), k);
    ASSERT_TRUE(chemins) << chemins.error();
    noms.push_back(chemins->image.filename().string());
  }
  EXPECT_EQ(noms, (std::vector<std::string>{std::string(SOUCHE) + ".png", std::string(SOUCHE) + " 2.png",
                                            std::string(SOUCHE) + " 3.png"}));
}

TEST(Classement, StemWithoutApplicationOrWithAnApplicationToClean) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cas = {
      {std::nullopt, "2024-05-17 09.05.02.png"},
      {"  ", "2024-05-17 09.05.02.png"},
      {"a/b:c", "2024-05-17 09.05.02 a b c.png"},
  };
  for (const auto& [application, attendu] : cas) {
    DossierTemporaire d;
    auto chemins = ranger(d.chemin(), 1, application);
    ASSERT_TRUE(chemins) << chemins.error();
    EXPECT_EQ(chemins->image.filename(), attendu);
  }
}

TEST(Classement, TenThousandCapturesInOneSecond) {
  DossierTemporaire d;
  fs::create_directories(d / "2024-05");
  for (std::uint32_t n = 1; n <= 9998; ++n) {
    poser_fichier(d / "2024-05" / (coeur::nom_de_capture(a_la_seconde(2), "Firefox", n).nom + ".png"), "");
  }
  auto derniere = ranger(d.chemin());
  ASSERT_TRUE(derniere) << derniere.error();
  EXPECT_EQ(derniere->image.filename(), std::string(SOUCHE) + " 9999.png");
  const auto avant = arbre(d.chemin());
  auto refusee = ranger(d.chemin(), 2);
  ASSERT_FALSE(refusee);
  EXPECT_EQ(refusee.error(), "dix mille captures sous le même nom : aucun nom libre");
  EXPECT_EQ(arbre(d.chemin()), avant);
}

// What stands in the way is reported with its path; no file of the capture is written.
TEST(Classement, FailuresNameThePathAndWriteNothing) {
  struct Cas {
    const char* nom;
    std::function<void(const fs::path&)> poser;
    std::optional<std::string> application;
    std::function<std::string(const fs::path&)> attendu;
  };
  const std::vector<Cas> cas = {
      {"fichier au lieu du mois", [](const fs::path& r) { poser_fichier(r / "2024-05", "x"); }, "Firefox",
       [](const fs::path& r) { return fmt::format("{} : {}", (r / "2024-05").string(), raison(EEXIST)); }},
      {"fichier au lieu de .originaux", [](const fs::path& r) { poser_fichier(r / ".originaux", "x"); }, "Firefox",
       [](const fs::path& r) { return fmt::format("{} : {}", (r / ".originaux" / "2024-05").string(), raison(ENOTDIR)); }},
      // A loop of links cannot say whether the name is free: it is not taken as free. Below the
      // root, a link is refused whatever it leads to: to itself, or nowhere.
      {"boucle de liens à la racine", [](const fs::path& r) {
         fs::create_symlink(r, r);
       }, "Firefox",
       [](const fs::path& r) {
         return fmt::format("{} : {}", (r / "2024-05" / (std::string(SOUCHE) + ".png")).string(), raison(ELOOP));
       }},
      {"boucle de liens", [](const fs::path& r) {
         fs::create_directories(r);
         fs::create_symlink(r / "2024-05", r / "2024-05");
       }, "Firefox",
       [](const fs::path& r) { return formater_libelle_valeur(r / "2024-05", textes().lien_non_suivi); }},
      {"lien mort au lieu du mois de .originaux", [](const fs::path& r) {
         fs::create_directories(r / ".originaux");
         fs::create_symlink(r / "nulle-part", r / ".originaux" / "2024-05");
       }, "Firefox",
       [](const fs::path& r) { return formater_libelle_valeur(r / ".originaux" / "2024-05", textes().lien_non_suivi); }},
      {"lien mort au lieu de .originaux", [](const fs::path& r) {
         fs::create_directories(r);
         fs::create_symlink(r / "nulle-part", r / ".originaux");
       }, "Firefox",
       [](const fs::path& r) { return formater_libelle_valeur(r / ".originaux", textes().lien_non_suivi); }},
  };
  for (const Cas& c : cas) {
    DossierTemporaire d;
    const fs::path racine = d / "racine";
    c.poser(racine);
    const auto avant = arbre(d.chemin());
    auto chemins = ranger(racine, 1, c.application);
    ASSERT_FALSE(chemins) << c.nom;
    EXPECT_EQ(chemins.error(), c.attendu(racine)) << c.nom;
    EXPECT_EQ(arbre(d.chemin()), avant) << c.nom;
  }
}

// The visible images' month folder takes no file (a read-only disk mounted there; for another
// user, its write permission taken away), though ".originaux" does: the capture is not filed, the
// sentence names its visible image and why, and nothing of it is in the library, neither its
// original nor its document.
TEST(Classement, AFilingThatFailsLeavesNothingOfTheCapture) {
  DossierTemporaire d;
  const fs::path racine = d / "racine";
  DossierEnLectureSeule mois(racine / "2024-05");
  if (!mois.pret()) GTEST_SKIP() << "no folder can be made read-only here";
  auto chemins = ranger(racine);
  ASSERT_FALSE(chemins);
  EXPECT_EQ(chemins.error(), fmt::format("{} : {}", (racine / "2024-05" / (std::string(SOUCHE) + ".png")).string(),
                                         raison(::geteuid() == 0 ? EROFS : EACCES)));
  EXPECT_EQ(arbre(racine), std::vector<std::string>{});
  const LectureBibliotheque lecture = lire_bibliotheque(racine);
  EXPECT_TRUE(lecture.visibles.empty() && lecture.sans_image.empty());
}

// The library's folders turn immutable as the visible image is put in place, after its original
// and document: the image fails, neither of them can be taken back, and the sentence names both
// after why the image failed. The filing stays recorded: the next start, the folders writable
// again, completes the capture.
TEST(Classement, WhatCannotBeTakenBackIsNamedAndCompletedAtTheNextStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a disk and making folders immutable need root";
  DossierTemporaire d;
  const fs::path racine = d / "racine";
  fs::create_directories(racine);
  // A disk of its own, whose folders take the immutable flag.
  if (::mount("tmpfs", racine.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  struct Demontage {
    fs::path point;
    ~Demontage() { ::umount2(point.c_str(), MNT_DETACH); }
  } demontage{racine};
  const fs::path originaux = racine / ".originaux" / "2024-05", mois = racine / "2024-05";
  fs::create_directories(originaux);
  fs::create_directories(mois);
  const auto immuables = [&](bool oui) {
    for (const fs::path& dossier : {originaux, mois}) {
      const int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      int drapeaux = 0;
      bool fait = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &drapeaux) == 0;
      if (fait) {
        drapeaux = oui ? drapeaux | FS_IMMUTABLE_FL : drapeaux & ~FS_IMMUTABLE_FL;
        fait = ::ioctl(fd, FS_IOC_SETFLAGS, &drapeaux) == 0;
      }
      if (fd >= 0) ::close(fd);
      if (!fait) return false;
    }
    return true;
  };
  if (!immuables(true) || !immuables(false)) GTEST_SKIP() << "no folder can be made immutable here";
  // The record, the original, the document, then the visible image: held at the fourth rename.
  int renommages = 0;
  bool figes = false;
  const auto dit = essai::dans_un_enfant(
      [&] {
        auto c = ranger(racine);
        return c ? std::string("rangee") : c.error();
      },
      {[&](const essai::AppelSysteme& a) {
         return a.entree && (a.numero == SYS_renameat || a.numero == SYS_renameat2) && ++renommages == 4;
       },
       [&] { figes = immuables(true); }});
  if (!dit) GTEST_SKIP() << "no child can be traced here";
  immuables(false);
  ASSERT_TRUE(figes);
  const std::string png = std::string(SOUCHE) + ".png", json = std::string(SOUCHE) + ".json";
  EXPECT_EQ(*dit, fmt::format("{} : {} ; encore dans la bibliothèque : {} ; {}", (mois / png).string(), raison(EPERM),
                              (originaux / json).string(), (originaux / png).string()));
  // The filing is over, its files in the library: listed without their image until the next start
  // draws it.
  ASSERT_EQ(lire_bibliotheque(racine).sans_image.size(), 1u);
  EXPECT_TRUE(reprendre_les_operations_interrompues(racine, [] { return ChoixDeFiligrane{}; }).empty());
  const LectureBibliotheque lecture = lire_bibliotheque(racine);
  ASSERT_EQ(lecture.visibles.size(), 1u);
  EXPECT_TRUE(lecture.sans_image.empty());
  auto visible = coeur::decoder_png(octets_du_fichier(mois / png));
  ASSERT_TRUE(visible);
  EXPECT_EQ(visible->image, une_capture(1));
}

// The listing looks through no link below the library's root: a month folder or ".originaux"
// that is a link to a folder elsewhere is refused, named, and nothing is written through it. The
// root itself may be a link (a library kept on another disk): filed there, the capture is listed.
TEST(Classement, NothingIsFiledThroughALinkBelowTheRoot) {
  for (const fs::path& lien : lieux_de_liens()) {
    SCOPED_TRACE(lien.string());
    DossierTemporaire d;
    const fs::path racine = d / "racine";
    fs::create_directories((racine / lien).parent_path());
    fs::create_directories(d / "ailleurs");
    fs::create_directory_symlink(d / "ailleurs", racine / lien);
    auto chemins = ranger(racine);
    ASSERT_FALSE(chemins);
    EXPECT_EQ(chemins.error(), formater_libelle_valeur(racine / lien, textes().lien_non_suivi));
    EXPECT_TRUE(fs::is_empty(d / "ailleurs"));
    EXPECT_EQ(arbre(racine), std::vector<std::string>{lien.string()});
  }
  DossierTemporaire d;
  fs::create_directories(d / "disque");
  fs::create_directory_symlink(d / "disque", d / "racine");
  ASSERT_TRUE(ranger(d / "racine"));
  EXPECT_EQ(lire_bibliotheque(d / "racine").visibles.size(), 1u);
}

// The library root's own name over 255 bytes: the first path asked about is reported.
TEST(Classement, ARootNameOver255BytesIsReported) {
  DossierTemporaire d;
  const fs::path racine = d / std::string(256, 'r');
  auto chemins = ranger(racine);
  ASSERT_FALSE(chemins);
  EXPECT_EQ(chemins.error(),
            fmt::format("{} : {}", (racine / "2024-05" / (std::string(SOUCHE) + ".png")).string(), raison(ENAMETOOLONG)));
  EXPECT_TRUE(arbre(d.chemin()).empty());
}

// An application name as long in bytes as a file name may be is cut between characters: the
// capture is filed, its stem and its document's name within 255 bytes.
TEST(Classement, ALongApplicationNameIsCutToFit) {
  std::string emojis;
  for (int i = 0; i < 60; ++i) emojis += "\xf0\x9f\x98\x80";
  DossierTemporaire d;
  auto chemins = ranger(d.chemin(), 1, emojis);
  ASSERT_TRUE(chemins) << chemins.error();
  EXPECT_EQ(chemins->image.filename().string(), "2024-05-17 09.05.02 " + emojis.substr(0, 56 * 4) + ".png");
  EXPECT_LE(chemins->document.filename().string().size(), 255u);
}

TEST(Classement, AnInvalidProvenanceWritesNothing) {
  DossierTemporaire d;
  coeur::Provenance provenance = provenance_de("Firefox");
  provenance.date = "hier";
  auto chemins = ranger_capture(d.chemin(), une_capture(1), a_la_seconde(2), provenance, ChoixDeFiligrane::Aucun{});
  ASSERT_FALSE(chemins);
  coeur::Document document{std::string(coeur::FORMAT_DOCUMENT), {"x.png", std::string(64, '0'), 1, 1}, provenance, {}, {}};
  EXPECT_EQ(chemins.error(), coeur::afficher_erreur(coeur::valider_document(document).error()));
  EXPECT_TRUE(arbre(d.chemin()).empty());
}

// Two threads (as two running copies would) file the same stem at the same moment: both captures
// survive under two counters, each document with its own original.
TEST(Classement, TwoWritersOfTheSameStemBothSurvive) {
  DossierTemporaire d;
  for (std::uint32_t tour = 0; tour < 20; ++tour) {
    std::barrier depart(2);
    std::vector<tl::expected<CheminsDeCapture, std::string>> resultats(2, tl::unexpected(std::string()));
    std::vector<std::thread> fils;
    for (std::uint32_t k = 0; k < 2; ++k) {
      fils.emplace_back([&, k] {
        depart.arrive_and_wait();
        resultats[k] = ranger_capture(d.chemin(), une_capture(2 * tour + k), a_la_seconde(tour), provenance_de("Firefox"),
                                      ChoixDeFiligrane::Aucun{});
      });
    }
    for (auto& f : fils) f.join();
    ASSERT_TRUE(resultats[0] && resultats[1]) << tour << ": " << (resultats[0] ? std::string() : resultats[0].error()) << " / " << (resultats[1] ? std::string() : resultats[1].error());
    EXPECT_NE(resultats[0]->image, resultats[1]->image) << tour;
    for (std::uint32_t k = 0; k < 2; ++k) {
      const coeur::Document document = document_du_fichier(resultats[k]->document);
      const auto original = octets_du_fichier(resultats[k]->document.parent_path() / document.origine.fichier);
      EXPECT_EQ(document.origine.sha256, coeur::empreinte_sha256(original)) << tour;
      auto visible = coeur::decoder_png(octets_du_fichier(resultats[k]->image));
      ASSERT_TRUE(visible);
      EXPECT_EQ(visible->image, une_capture(2 * tour + k)) << tour;
    }
  }
}

class DossierBibliotheque : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* nom : {"KESTRANI_BIBLIOTHEQUE", "XDG_CONFIG_HOME", "HOME"}) {
      if (const char* v = std::getenv(nom)) sauves_.emplace_back(nom, v);
    }
    setenv("HOME", (d_ / "maison").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (d_ / "config").c_str(), 1);
    unsetenv("KESTRANI_BIBLIOTHEQUE");
  }
  void TearDown() override {
    for (const char* nom : {"KESTRANI_BIBLIOTHEQUE", "XDG_CONFIG_HOME", "HOME"}) unsetenv(nom);
    for (const auto& [nom, valeur] : sauves_) setenv(nom.c_str(), valeur.c_str(), 1);
  }
  DossierTemporaire d_;
  std::vector<std::pair<std::string, std::string>> sauves_;
};

TEST_F(DossierBibliotheque, FromTheEnvironmentThenThePicturesFolder) {
  const fs::path maison = d_ / "maison";
  struct Cas {
    const char* variable;             // KESTRANI_BIBLIOTHEQUE, null: unset
    std::optional<std::string> dirs;  // user-dirs.dirs, none: absent
    fs::path attendu;
  };
  const std::vector<Cas> cas = {
      {"relatif/à/garder", std::nullopt, "relatif/à/garder"},
      {"", std::nullopt, maison / "Pictures" / "Kestrani"},
      {nullptr, std::nullopt, maison / "Pictures" / "Kestrani"},
      {nullptr, "# commentaire\nXDG_PICTURES_DIR=\"$HOME/Mes images\"\n", maison / "Mes images" / "Kestrani"},
      {nullptr, "XDG_PICTURES_DIR=\"/srv/photos \\\"à moi\\\"\"\n", fs::path("/srv/photos \"à moi\"") / "Kestrani"},
      {nullptr, "XDG_PICTURES_DIR=\"$HOME/\"\n", maison / "Kestrani"},
      {nullptr, "XDG_PICTURES_DIR=\"$HOME//Pictures\"\n", maison / "Pictures" / "Kestrani"},
      {nullptr, "XDG_PICTURES_DIR=\"$HOME///\"\n", maison / "Kestrani"},
      {nullptr, "XDG_PICTURES_DIR=\"images\"\n", maison / "Pictures" / "Kestrani"},
      {nullptr, "XDG_PICTURES_DIR=$HOME/Images\n", maison / "Pictures" / "Kestrani"},
      {nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", maison / "Pictures" / "Kestrani"},
  };
  for (const Cas& c : cas) {
    if (c.variable) {
      setenv("KESTRANI_BIBLIOTHEQUE", c.variable, 1);
    } else {
      unsetenv("KESTRANI_BIBLIOTHEQUE");
    }
    std::error_code ignore;
    fs::remove(d_ / "config" / "user-dirs.dirs", ignore);
    if (c.dirs) poser_fichier(d_ / "config" / "user-dirs.dirs", *c.dirs);
    EXPECT_EQ(dossier_bibliotheque(), c.attendu) << (c.dirs ? *c.dirs : "");
  }
  EXPECT_FALSE(fs::exists(maison));  // nothing created
}

}  // namespace
