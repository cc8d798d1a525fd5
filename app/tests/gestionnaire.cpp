// A library view's state: one read at a time with one more remembered (a slow reader), a reader
// that ends without a result, reads on focus regained, the selection and the cached image dropped
// when the library or the search no longer has them, the filter recomputed after each read.
#include "bibliotheque/gestionnaire.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "bibliotheque/classement.hpp"
#include "bibliotheque_essais.hpp"
#include "boite/noyau.hpp"
#include "dossier_temporaire.hpp"
#include "gestionnaire_essais.hpp"
#include "plateforme/fichiers.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

constexpr boite::IdFenetre VUE = boite::Id::de("vue-essai");

EntreeBibliotheque entree(std::string nom, std::optional<std::string> application = std::nullopt,
                          Estampille estampille = {10, 1}) {
  EntreeBibliotheque e;
  e.mois = "2025-03";
  e.nom = std::move(nom);
  e.fichier_image = fs::path("/bib/2025-03") / (e.nom + ".png");
  e.estampille = estampille;
  if (application) e.provenance = coeur::Provenance{"2025-03-01T10:00:00Z", std::move(application), std::nullopt};
  return e;
}

// A reader that hands out the results the test gives it, one per read, only when let through.
// Shared with the reader threads, which may outlive the test.
struct Lecteur {
  std::mutex m;
  std::condition_variable cv;
  std::vector<LectureBibliotheque> resultats;  // the next reads' results, in order
  std::size_t permis = 0;
  std::size_t commencees = 0;
  bool echouer = false;

  static LecteurBibliotheque de(const std::shared_ptr<Lecteur>& l) {
    return [l](const fs::path&) { return l->lire(); };
  }
  LectureBibliotheque lire() {
    std::unique_lock verrou(m);
    ++commencees;
    cv.notify_all();
    cv.wait(verrou, [&] { return permis > 0; });
    --permis;
    if (echouer) throw std::runtime_error("lecture interrompue");
    LectureBibliotheque r;
    if (!resultats.empty()) {
      r = std::move(resultats.front());
      resultats.erase(resultats.begin());
    }
    return r;
  }
  void laisser(std::size_t n = 1) {
    std::lock_guard verrou(m);
    permis += n;
    cv.notify_all();
  }
  std::size_t nombre_commencees() {
    std::lock_guard verrou(m);
    return commencees;
  }
  bool attendre_commencees(std::size_t n) {
    std::unique_lock verrou(m);
    return cv.wait_for(verrou, std::chrono::seconds(60), [&] { return commencees >= n; });
  }
};

class Vue : public testing::Test {
 protected:
  std::shared_ptr<boite::detail::Noyau> noyau = std::make_shared<boite::detail::Noyau>();
  boite::Contexte ctx{noyau};
  std::shared_ptr<Lecteur> lecteur = std::make_shared<Lecteur>();

  Gestionnaire vue() {
    return nouveau_gestionnaire(ctx, "/bib", ModeBibliotheque::Tiroir, VUE, "", construire_magasin(),
                                Lecteur::de(lecteur),
                                [](const fs::path&) -> ResultatApercu { return std::string("sans aperçu"); });
  }
  // Polls (with the focus kept) until the running read has been taken in.
  static bool attendre_la_lecture(Gestionnaire& g) {
    return attendre_en_actualisant(g, [&] { return !g.lecture; });
  }
  bool repeinte() {
    std::lock_guard l(noyau->m_planif);
    return noyau->attentes.contains(VUE);
  }
};

TEST_F(Vue, TroisDemandesPendantUneLectureEnFontUneDePlus) {
  lecteur->resultats = {LectureBibliotheque{{entree("a")}, {}, {}}, LectureBibliotheque{{entree("a"), entree("b")}, {}, {}}};
  Gestionnaire g = vue();
  ASSERT_TRUE(g.lecture);
  ASSERT_TRUE(lecteur->attendre_commencees(1));
  for (int i = 0; i < 3; ++i) lancer_lecture_bibliotheque(g);
  EXPECT_TRUE(g.relecture_en_attente);
  actualiser_bibliotheque(g, true);
  EXPECT_FALSE(g.derniere_lecture);  // the slow reader has not answered yet

  lecteur->laisser();
  ASSERT_TRUE(attendre_en_actualisant(g, [&] { return g.generation == 1; }));
  // The first result is in and the remembered read has started in its place.
  ASSERT_TRUE(g.derniere_lecture);
  EXPECT_EQ(g.derniere_lecture->visibles.size(), 1u);
  EXPECT_EQ(g.generation, 1u);
  EXPECT_FALSE(g.relecture_en_attente);
  ASSERT_TRUE(g.lecture);
  EXPECT_TRUE(repeinte());

  lecteur->laisser();
  ASSERT_TRUE(attendre_la_lecture(g));
  EXPECT_EQ(g.derniere_lecture->visibles.size(), 2u);
  EXPECT_EQ(g.generation, 2u);
  EXPECT_EQ(g.filtre, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(lecteur->nombre_commencees(), 2u);
  EXPECT_FALSE(g.message);
}

TEST_F(Vue, UnLecteurQuiSArreteSansRienRendreLeDit) {
  lecteur->resultats = {LectureBibliotheque{{entree("a")}, {}, {}}};
  Gestionnaire g = vue();
  lecteur->laisser();
  ASSERT_TRUE(attendre_la_lecture(g));
  ASSERT_TRUE(g.derniere_lecture);

  lecteur->echouer = true;
  lancer_lecture_bibliotheque(g);
  ASSERT_TRUE(lecteur->attendre_commencees(2));
  lancer_lecture_bibliotheque(g);  // remembered, and still remembered after the failure
  lecteur->laisser();
  ASSERT_TRUE(attendre_la_lecture(g));
  ASSERT_TRUE(g.message);
  EXPECT_EQ(g.message->genre, GenreMessage::Echec);
  EXPECT_EQ(g.message->texte, textes().lecture_arretee);
  EXPECT_TRUE(g.relecture_en_attente);
  // The previous result stays on show.
  ASSERT_TRUE(g.derniere_lecture);
  EXPECT_EQ(g.derniere_lecture->visibles.size(), 1u);
  EXPECT_EQ(g.generation, 1u);
}

TEST_F(Vue, LeFocusRetrouveRelitUneFois) {
  Gestionnaire g = vue();
  lecteur->laisser();
  ASSERT_TRUE(attendre_la_lecture(g));
  actualiser_bibliotheque(g, true);
  EXPECT_FALSE(g.lecture);  // the focus held since creation reads nothing more
  actualiser_bibliotheque(g, false);
  actualiser_bibliotheque(g, false);
  EXPECT_FALSE(g.lecture);
  // The reader holds this read until let through: the poll that starts it cannot also take it in.
  actualiser_bibliotheque(g, true);
  EXPECT_TRUE(g.lecture);
  lecteur->laisser();
  ASSERT_TRUE(attendre_la_lecture(g));
  actualiser_bibliotheque(g, true);
  EXPECT_EQ(lecteur->nombre_commencees(), 2u);
}

// The selection goes when its capture leaves the library or the search; the cached image goes
// when its capture's visible image changed; the filter follows the search at the next poll and
// is computed again after every read.
TEST_F(Vue, SelectionEtImageOuverteSuiventLaBibliotheque) {
  const EntreeBibliotheque a = entree("2025-03-01 10.00.00 Firefox", "Firefox");
  const EntreeBibliotheque b = entree("2025-03-01 09.00.00 Terminal", "Terminal");
  EntreeBibliotheque a_reecrite = a;
  a_reecrite.estampille = Estampille{10, 2};
  lecteur->resultats = {LectureBibliotheque{{a, b}, {}, {}}, LectureBibliotheque{{a, b}, {}, {}},
                        LectureBibliotheque{{a_reecrite}, {}, {}}};
  Gestionnaire g = vue();
  lecteur->laisser(10);
  ASSERT_TRUE(attendre_la_lecture(g));
  EXPECT_EQ(g.filtre, (std::vector<std::size_t>{0, 1}));

  g.selection = b.fichier_image;
  EXPECT_EQ(entree_selectionnee(g), &g.derniere_lecture->visibles[1]);
  g.recherche = "term";
  EXPECT_EQ(g.filtre, (std::vector<std::size_t>{0, 1}));  // not before the next poll
  actualiser_bibliotheque(g, true);
  EXPECT_EQ(g.filtre, std::vector<std::size_t>{1});
  EXPECT_EQ(g.selection, b.fichier_image);
  g.recherche = "fire";
  actualiser_bibliotheque(g, true);
  EXPECT_EQ(g.filtre, std::vector<std::size_t>{0});
  EXPECT_FALSE(g.selection);
  EXPECT_EQ(entree_selectionnee(g), nullptr);

  // The same library read again: the selection and the cached image stay.
  g.selection = a.fichier_image;
  g.image_ouverte = ImageOuverte{a.fichier_image, {}, {}, a.estampille, 0};
  lancer_lecture_bibliotheque(g);
  ASSERT_TRUE(attendre_la_lecture(g));
  EXPECT_EQ(g.generation, 2u);
  EXPECT_EQ(g.filtre_generation, 2u);
  EXPECT_EQ(g.selection, a.fichier_image);
  EXPECT_TRUE(g.image_ouverte);

  // A rewritten visible image, and the other capture gone.
  g.recherche.clear();
  lancer_lecture_bibliotheque(g);
  ASSERT_TRUE(attendre_la_lecture(g));
  EXPECT_EQ(g.selection, a.fichier_image);
  EXPECT_FALSE(g.image_ouverte);
  EXPECT_EQ(g.filtre, std::vector<std::size_t>{0});
  g.selection = b.fichier_image;
  lecteur->resultats = {LectureBibliotheque{{a_reecrite}, {}, {}}};
  lancer_lecture_bibliotheque(g);
  ASSERT_TRUE(attendre_la_lecture(g));
  EXPECT_FALSE(g.selection);
}

// The view's own reader draws again a visible image that an interrupted save left older than its
// document, and lists it with the stamp of the image it wrote.
TEST_F(Vue, LaLectureRedessineUneImagePlusAncienneQueSonDocument) {
  DossierTemporaire d;
  auto c = ranger_capture(d.chemin(), une_capture(1), a_la_seconde(2), provenance_de("Firefox"), ChoixDeFiligrane::Aucun{});
  ASSERT_TRUE(c) << c.error();
  coeur::Document document = *coeur::lire_document(contenu_de(c->document));
  document.annotations.push_back({coeur::Annotation::Rectangle{{10, 10, 30, 20}, std::nullopt, coeur::Couleur{0, 0, 255, 255}}});
  poser_fichier(c->document, coeur::ecrire_document(document));
  fs::last_write_time(c->image, fs::last_write_time(c->document) - std::chrono::seconds(5));

  Gestionnaire g = nouveau_gestionnaire(ctx, d.chemin(), ModeBibliotheque::Tiroir, VUE, "", construire_magasin(), {},
                                        [](const fs::path&) -> ResultatApercu { return std::string("sans aperçu"); });
  // Drawn again after the list is shown, then read again for its new stamp.
  ASSERT_TRUE(attendre_en_actualisant(g, [&] { return !g.lecture && !g.rafraichissement && g.generation >= 2; }));
  EXPECT_GE(fs::last_write_time(c->image), fs::last_write_time(c->document));
  ASSERT_EQ(g.derniere_lecture->visibles.size(), 1u);
  const auto m = plateforme::metadonnees(c->image);
  EXPECT_EQ(g.derniere_lecture->visibles[0].estampille, (Estampille{m->taille, m->modification}));
  EXPECT_NE(coeur::decoder_png(*plateforme::lire_fichier(c->image))->image, une_capture(1));
}

// A library whose images all lie behind their documents (copied without their times, say) shows
// its list at once: the images are drawn again afterwards, then the view reads again; one drawing
// at a time, and none again once nothing is written.
TEST_F(Vue, LaListeNAttendPasLesImagesRedessinees) {
  DossierTemporaire d;
  auto c = ranger_capture(d.chemin(), une_capture(1), a_la_seconde(2), provenance_de("Firefox"), ChoixDeFiligrane::Aucun{});
  ASSERT_TRUE(c) << c.error();
  struct Barriere {
    std::mutex m;
    std::condition_variable cv;
    int laissees = 0, appels = 0;
    std::size_t captures = 0;
  };
  auto b = std::make_shared<Barriere>();
  RafraichisseurBibliotheque lent = [b](const std::vector<CheminsDeCapture>& captures) {
    std::unique_lock l(b->m);
    const int appel = ++b->appels;
    b->captures = captures.size();
    b->cv.notify_all();
    b->cv.wait(l, [&] { return b->laissees >= appel; });
    return appel == 1;  // the first one writes an image
  };
  Gestionnaire g = nouveau_gestionnaire(ctx, d.chemin(), ModeBibliotheque::Tiroir, VUE, "", construire_magasin(), {},
                                        [](const fs::path&) -> ResultatApercu { return std::string("sans aperçu"); },
                                        nullptr, lent);
  ASSERT_TRUE(attendre_la_lecture(g));
  ASSERT_TRUE(g.derniere_lecture);
  EXPECT_EQ(g.derniere_lecture->visibles.size(), 1u) << "the list came while the images are still being drawn";
  EXPECT_TRUE(g.rafraichissement);
  lancer_lecture_bibliotheque(g);  // a read meanwhile leaves the drawing to the running one
  ASSERT_TRUE(attendre_la_lecture(g));
  {
    std::lock_guard l(b->m);
    EXPECT_EQ(b->appels, 1);
    EXPECT_EQ(b->captures, 1u);
    ++b->laissees;
    b->cv.notify_all();
  }
  // Written: the view reads again, and draws once more, writing nothing this time.
  ASSERT_TRUE(attendre_en_actualisant(g, [&] {
    std::lock_guard l(b->m);
    return b->appels == 2;
  }));
  {
    std::lock_guard l(b->m);
    ++b->laissees;
    b->cv.notify_all();
  }
  ASSERT_TRUE(attendre_en_actualisant(g, [&] { return !g.lecture && !g.rafraichissement; }));
  EXPECT_EQ(g.generation, 3u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  actualiser_bibliotheque(g, true);
  EXPECT_FALSE(g.lecture) << "nothing written, no read again";
  std::lock_guard l(b->m);
  EXPECT_EQ(b->appels, 2);
}

}  // namespace
