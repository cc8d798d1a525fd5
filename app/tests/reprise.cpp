// A capture's filing and its move to the bin, each killed (SIGKILL) after every one of its steps on
// the disk in a child doing it, then the library's start: the capture is whole in one place (filed
// whole or not at all, in the library or in the bin), no info file of the bin is left without its
// file, and no temporary file of the kill's is left once its writer is gone. A move a failure left
// split is said at the start as such, with its capture's name.
#include "bibliotheque/reprise.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <vector>

#include "arret_sur_appel.hpp"
#include "bibliotheque/classement.hpp"
#include "bibliotheque/lecture.hpp"
#include "bibliotheque/visible.hpp"
#include "bibliotheque_essais.hpp"
#include "dossier_temporaire.hpp"
#include "langue.hpp"
#include "plateforme/fichiers.hpp"
#include "rendu.hpp"
#include "textes/textes.hpp"
#include "variable_d_environnement.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view TUE = "child ended: 9";

class Reprise : public testing::Test {
 protected:
  // What `f` says in a child killed right after its n-th change on the disk: TUE, or its own
  // words when it ended before. None when no child can be traced here.
  static std::optional<std::string> tue_apres(int n, const std::function<std::string()>& f) {
    int vus = 0;
    const auto n_ieme = [&](const essai::AppelSysteme& a) { return essai::change_le_disque(a) && ++vus == n; };
    return essai::dans_un_enfant(f, {n_ieme, {}, false, true});
  }

  // A capture filed in a library of its own, its bin in a data folder of its own, then its move to
  // the bin in a child killed right after its n-th change.
  struct MiseALaCorbeilleCoupee {
    fs::path racine, donnees;
    EntreeBibliotheque entree;
    std::multiset<std::string> contenus;  // of its three files, before the move
    std::optional<std::string> dit;       // as tue_apres says it, "jetee" when it ended first
  };
  std::optional<MiseALaCorbeilleCoupee> jeter_en_coupant_apres(int n) {
    MiseALaCorbeilleCoupee m{d_ / ("bib-" + std::to_string(n)), d_ / ("donnees-" + std::to_string(n)), {}, {}, {}};
    setenv("XDG_DATA_HOME", m.donnees.c_str(), 1);
    auto c = ranger_capture(m.racine, une_capture(3), a_la_seconde(2), provenance_de("Firefox"), ChoixDeFiligrane{});
    if (!c) {
      ADD_FAILURE() << c.error();
      return std::nullopt;
    }
    m.entree = lire_bibliotheque(m.racine).visibles.at(0);
    m.contenus = {contenu_de(m.entree.fichier_image), contenu_de(m.entree.fichier_document),
                  contenu_de(m.entree.fichier_original)};
    m.dit = tue_apres(n, [&] {
      auto jete = mettre_a_la_corbeille(m.entree, corbeille_systeme);
      return jete ? std::string("jetee") : jete.error().raison;
    });
    return m;
  }

  // The temporary files under `dossier`, in its sub-folders too.
  static std::vector<fs::path> provisoires_sous(const fs::path& dossier) {
    std::vector<fs::path> trouves;
    std::error_code e;
    for (auto it = fs::recursive_directory_iterator(dossier, e); !e && it != fs::recursive_directory_iterator();
         it.increment(e))
      if (plateforme::fichier_du_provisoire(it->path().filename().string())) trouves.push_back(it->path());
    return trouves;
  }
  // Those a kill left, as a start that comes a while later finds them: their writer gone for over
  // a minute.
  static void vieillir(const std::vector<fs::path>& fichiers) {
    const auto il_y_a_deux_minutes = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    for (const fs::path& f : fichiers) fs::last_write_time(f, il_y_a_deux_minutes);
  }

  DossierTemporaire d_;
  // The user's data folder, where the bin is: each case sets its own.
  const Variable donnees_{"XDG_DATA_HOME", std::nullopt};
};

// The filing killed after each of its steps: at the next start the capture is filed whole (its
// visible image the capture, its document naming its original) or not there at all; never an
// original or a document without the rest, which the library would say was deleted outside. The
// temporary files the kill left, its record's among them, are gone once their writer is.
TEST_F(Reprise, UnClassementCoupeEstAcheveAuDemarrage) {
  const coeur::ImageRvba capture = une_capture(7);
  std::size_t entieres = 0, absentes = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "killed after change " << n);
    const fs::path racine = d_ / ("bib-" + std::to_string(n));
    const auto dit = tue_apres(n, [&] {
      auto c = ranger_capture(racine, capture, a_la_seconde(2), provenance_de("Firefox"), ChoixDeFiligrane{});
      return c ? std::string("rangee") : c.error();
    });
    if (!dit) GTEST_SKIP() << "no child can be traced here";
    if (*dit == "rangee") break;
    ASSERT_EQ(*dit, TUE);
    vieillir(provisoires_sous(racine));

    int demandes = 0;
    const auto echecs = reprendre_les_operations_interrompues(racine, [&] {
      ++demandes;
      return ChoixDeFiligrane{};
    });
    EXPECT_TRUE(echecs.empty()) << (echecs.apres_un_arret.empty() ? "" : echecs.apres_un_arret[0].raison);
    EXPECT_LE(demandes, 1);
    const LectureBibliotheque lecture = lire_bibliotheque(racine);
    EXPECT_EQ(provisoires_sous(racine), std::vector<fs::path>{});
    EXPECT_TRUE(lecture.sans_image.empty());
    ASSERT_LE(lecture.visibles.size(), 1u);
    if (lecture.visibles.empty()) {
      ++absentes;
      continue;
    }
    ++entieres;
    const EntreeBibliotheque& e = lecture.visibles[0];
    EXPECT_TRUE(e.a_document && e.a_original && e.contenu && !e.erreur_document);
    auto visible = plateforme::lire_fichier(e.fichier_image);
    ASSERT_TRUE(visible);
    auto image = coeur::decoder_png(*visible);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image, capture);
    auto rendue = rendre_image_visible({e.fichier_image, e.fichier_document}, ChoixDeFiligrane{});
    EXPECT_TRUE(rendue) << rendue.error();
    // Done once: the next start has nothing left to do.
    EXPECT_TRUE(reprendre_les_operations_interrompues(racine, [] { return ChoixDeFiligrane{}; }).empty());
    EXPECT_EQ(lire_bibliotheque(racine).visibles.size(), 1u);
  }
  // Kills before the original was in place, and after it. Only the filing's own thread is traced,
  // and its pool shares the three files' writing out between threads differently from one run to
  // the next: a run may meet a later step at the same count, so not every step after the original
  // is sure to be cut.
  EXPECT_GE(absentes, 1u);
  EXPECT_GE(entieres, 1u);
}

// The filing killed once its original was in place and before its visible image, then the visible
// images' month folder taken by a file: the start cannot finish the filing and says why; the
// capture is listed without its image, never hidden as a filing under way, and once the folder is
// back a later start finishes it.
TEST_F(Reprise, UnClassementCoupeQueLeDemarrageNePeutAcheverEstListe) {
  const fs::path originaux = fs::path(".originaux") / "2024-05", png = std::string("2024-05-17 09.05.02 Firefox.png");
  fs::path racine;
  for (int n = 1;; ++n) {
    racine = d_ / ("bib-" + std::to_string(n));
    const auto dit = tue_apres(n, [&] {
      auto c = ranger_capture(racine, une_capture(7), a_la_seconde(2), provenance_de("Firefox"), ChoixDeFiligrane{});
      return c ? std::string("rangee") : c.error();
    });
    if (!dit) GTEST_SKIP() << "no child can be traced here";
    ASSERT_EQ(*dit, TUE) << "no kill left the original in place without the visible image";
    if (fs::exists(racine / originaux / png) && !fs::exists(racine / "2024-05" / png)) break;
  }
  fs::remove_all(racine / "2024-05");
  poser_fichier(racine / "2024-05", "x");

  const auto echecs = reprendre_les_operations_interrompues(racine, [] { return ChoixDeFiligrane{}; });
  EXPECT_EQ(echecs.apres_un_arret.size() + echecs.apres_un_echec.size(), 1u);
  const LectureBibliotheque lecture = lire_bibliotheque(racine);
  ASSERT_EQ(lecture.sans_image.size(), 1u) << "the capture a start could not finish is listed nowhere";
  EXPECT_EQ(lecture.sans_image[0].fichier_original, racine / originaux / png);

  fs::remove(racine / "2024-05");
  EXPECT_TRUE(reprendre_les_operations_interrompues(racine, [] { return ChoixDeFiligrane{}; }).empty());
  const LectureBibliotheque finie = lire_bibliotheque(racine);
  EXPECT_EQ(finie.visibles.size(), 1u);
  EXPECT_TRUE(finie.sans_image.empty());
}

// The move to the bin killed after each of its steps (its record, then for each file its info
// file and the file): at the next start the capture is wholly in the bin, each of its three files
// there once with its info file, or, killed before anything moved, wholly in the library; the bin
// holds no info file without its file. The temporary files the kill left, of its record or of an
// info file, are gone once their writer is: the info file's at once, under the capture's lock.
TEST_F(Reprise, UneMiseALaCorbeilleCoupeeEstAcheveeAuDemarrage) {
  std::size_t coupes = 0, jetees = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "killed after change " << n);
    const std::optional<MiseALaCorbeilleCoupee> essai = jeter_en_coupant_apres(n);
    ASSERT_TRUE(essai);
    const auto& [racine, donnees, entree, contenus, dit] = *essai;
    if (!dit) GTEST_SKIP() << "no child can be traced here";
    if (*dit == "jetee") break;
    ASSERT_EQ(*dit, TUE);
    ++coupes;
    // A start a while later: the bin's are taken under the capture's lock, whatever their age.
    vieillir(provisoires_sous(racine));

    const auto echecs = reprendre_les_operations_interrompues(racine, [] { return ChoixDeFiligrane{}; });
    EXPECT_TRUE(echecs.empty()) << (echecs.apres_un_arret.empty() ? "" : echecs.apres_un_arret[0].raison);
    // Each file once in the bin, each with its info file, and no info file alone.
    const fs::path fichiers = donnees / "Trash" / "files", infos = donnees / "Trash" / "info";
    std::multiset<std::string> jetes;
    if (fs::exists(fichiers)) {
      for (const std::string& nom : noms_dans(fichiers)) {
        jetes.insert(contenu_de(fichiers / nom));
        EXPECT_TRUE(fs::exists(infos / (nom + ".trashinfo"))) << nom;
      }
      for (const std::string& nom : noms_dans(infos))
        EXPECT_TRUE(fs::exists(fs::symlink_status(fichiers / nom.substr(0, nom.size() - 10)))) << nom;
    }
    // Wholly in the bin, or (killed before its record was written) wholly in the library.
    const LectureBibliotheque lecture = lire_bibliotheque(racine);
    for (const fs::path& dossier : {racine, donnees}) EXPECT_EQ(provisoires_sous(dossier), std::vector<fs::path>{});
    EXPECT_TRUE(lecture.sans_image.empty());
    if (jetes.empty()) {
      ASSERT_EQ(lecture.visibles.size(), 1u);
      EXPECT_EQ(lecture.visibles[0], entree);
    } else {
      EXPECT_TRUE(lecture.visibles.empty());
      EXPECT_EQ(jetes, contenus);
      ++jetees;
    }
    EXPECT_TRUE(reprendre_les_operations_interrompues(racine, [] { return ChoixDeFiligrane{}; }).empty());
  }
  // Its record, then three files of two steps each (the first making the bin's folders besides).
  EXPECT_GE(coupes, 7u);
  EXPECT_GE(jetees, 6u);
}

// The same cut, then a file of the capture's name left beside its visible image: the start that
// finishes the move says once what stayed, and the next one has nothing more to say.
TEST_F(Reprise, CeQuiResteDUneMiseALaCorbeilleCoupeeEstDitUneFois) {
  std::size_t dits = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "killed after change " << n);
    const std::optional<MiseALaCorbeilleCoupee> essai = jeter_en_coupant_apres(n);
    ASSERT_TRUE(essai);
    const auto& [racine, donnees, entree, contenus, dit] = *essai;
    if (!dit) GTEST_SKIP() << "no child can be traced here";
    if (*dit == "jetee") break;
    ASSERT_EQ(*dit, TUE);
    const fs::path reste = fs::path(entree.fichier_image).replace_extension(".PNG");
    poser_fichier(reste, "x");

    const auto inachevees = reprendre_les_operations_interrompues(racine, [] { return ChoixDeFiligrane{}; });
    const auto& echecs = inachevees.apres_un_arret;
    EXPECT_TRUE(inachevees.apres_un_echec.empty());
    ASSERT_LE(echecs.size(), 1u);
    if (!echecs.empty()) {
      ++dits;
      EXPECT_NE(echecs[0].raison.find(reste.filename().string()), std::string::npos) << echecs[0].raison;
    }
    EXPECT_TRUE(fs::exists(reste));
    EXPECT_TRUE(reprendre_les_operations_interrompues(racine, [] { return ChoixDeFiligrane{}; }).empty());
  }
  EXPECT_GE(dits, 6u);
}

// A move to the bin stopped by a failure after its original went, the original unable to come back
// (the bin refusing the document, then the original's return): the message says what is in the
// bin and why, and the record stays. The next start, which cannot finish the move either (the
// user's data folder a file, so no bin), says so with the capture's name and why, never as a stop
// of the program; the start after it, the bin back, finishes the move.
TEST_F(Reprise, UneMiseALaCorbeilleLaisseeParUnEchecEstDiteAvecSaRaisonEtSonNom) {
  const fs::path racine = d_ / "bib", donnees = d_ / "donnees";
  setenv("XDG_DATA_HOME", donnees.c_str(), 1);
  auto c = ranger_capture(racine, une_capture(3), a_la_seconde(2), provenance_de("Firefox"), ChoixDeFiligrane{});
  ASSERT_TRUE(c) << c.error();
  const EntreeBibliotheque e = lire_bibliotheque(racine).visibles.at(0);
  const OperationCorbeille corbeille = [](const plateforme::DossierTenu& dossier,
                                          const std::string& nom) -> tl::expected<RemiseDeCorbeille, std::string> {
    if (fs::path(nom).extension() == ".json") return tl::unexpected(std::string("refusé"));
    auto jete = corbeille_systeme(dossier, nom);
    if (!jete) return jete;
    return [](const plateforme::DossierTenu&, const std::string&) -> tl::expected<void, std::string> {
      return tl::unexpected(std::string("pas de retour"));
    };
  };
  auto jete = mettre_a_la_corbeille(e, corbeille);
  ASSERT_FALSE(jete);
  EXPECT_EQ(jete.error().dans_la_corbeille, std::vector<fs::path>{e.fichier_original});
  EXPECT_EQ(jete.error().raison, textes().non_remis("refusé", "pas de retour",
                                                    (fs::path(".originaux") / e.mois / e.fichier_original.filename()).string()));

  fs::rename(donnees, d_ / "donnees-de-cote");
  poser_fichier(donnees, "pas un dossier");
  const OperationsInachevees sans_corbeille =
      reprendre_les_operations_interrompues(racine, [] { return ChoixDeFiligrane{}; });
  EXPECT_TRUE(sans_corbeille.apres_un_arret.empty());
  ASSERT_EQ(sans_corbeille.apres_un_echec.size(), 1u);
  EXPECT_EQ(sans_corbeille.apres_un_echec[0].raison,
            formater_libelle_valeur(textes().guillemets(e.nom),
                                    texte_chemin_et_erreur(donnees, std::make_error_code(std::errc::file_exists))));

  fs::remove(donnees);
  fs::rename(d_ / "donnees-de-cote", donnees);
  EXPECT_TRUE(reprendre_les_operations_interrompues(racine, [] { return ChoixDeFiligrane{}; }).empty());
  const LectureBibliotheque lecture = lire_bibliotheque(racine);
  EXPECT_TRUE(lecture.visibles.empty() && lecture.sans_image.empty());
  EXPECT_EQ(noms_dans(donnees / "Trash" / "files").size(), 3u);
}

}  // namespace
