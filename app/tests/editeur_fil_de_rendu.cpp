// The editor's render worker: numbering, only the newest waiting job rendered, results kept in
// order, errors as text, pictures that laid over the one the window holds give the whole
// flattening, and the thread's end when the window lets it go.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "annotations_de_test.hpp"
#include "bibliotheque/apercus.hpp"
#include "bibliotheque_essais.hpp"
#include "editeur/fil_de_rendu.hpp"
#include "image.hpp"

using namespace kestrani;

namespace {

using namespace std::chrono_literals;

// A capture and its document, as the editor holds them once opened.
struct Capture {
  coeur::Document document;
  std::shared_ptr<const coeur::OriginalCharge> original;
};

Capture une_capture_ouverte(std::uint32_t graine = 1) {
  std::vector<std::uint8_t> png = *coeur::encoder_png(une_capture(graine, 40, 30));
  auto [document, avertissements] = *coeur::nouveau_document("capture.png", png);
  auto original = std::make_shared<const coeur::OriginalCharge>(*coeur::original_depuis_octets(document.origine, png));
  return {std::move(document), std::move(original)};
}

// The document with n arrows: each job of a test gets a document of its own.
coeur::Document avec_fleches(coeur::Document d, int n) {
  for (int i = 0; i < n; ++i) d.annotations.push_back(essai::fleche({2.0f + i, 2}, {20, 20}));
  return d;
}

// A renderer that the test holds back: every render waits until the test opens the gate, and
// the documents it was given are noted.
class RendeurRetenu {
 public:
  Rendeur rendeur() {
    return [this, entier = rendeur_entier()](const std::shared_ptr<const coeur::OriginalCharge>& o, const coeur::Document& d,
                                             std::uint64_t numero, std::optional<std::uint64_t> depuis) {
      std::unique_lock l(m_);
      rendus_.push_back(d.annotations.size());
      cv_.notify_all();
      cv_.wait(l, [&] { return ouvert_; });
      return entier(o, d, numero, depuis);
    };
  }
  void ouvrir() {
    std::lock_guard l(m_);
    ouvert_ = true;
    cv_.notify_all();
  }
  // Waits until n renders began.
  bool attendre_rendus(std::size_t n) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, 20s, [&] { return rendus_.size() >= n; });
  }
  std::vector<std::size_t> rendus() {
    std::lock_guard l(m_);
    return rendus_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool ouvert_ = false;
  std::vector<std::size_t> rendus_;  // annotation counts of the documents rendered
};

// Collects results until one numbered `numero` arrives.
std::vector<ResultatDeRendu> recevoir_jusqu_a(FilDeRendu& fil, std::uint64_t numero) {
  std::vector<ResultatDeRendu> recus;
  const auto limite = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < limite) {
    while (auto r = fil.resultats.recevoir()) {
      recus.push_back(std::move(*r));
      if (recus.back().numero == numero) return recus;
    }
    std::this_thread::sleep_for(2ms);
  }
  ADD_FAILURE() << "no result numbered " << numero;
  return recus;
}

TEST(FilDeRendu, OnlyTheNewestOfTheJobsWaitingBehindASlowRenderIsRendered) {
  Capture c = une_capture_ouverte();
  RendeurRetenu retenu;
  std::atomic<int> repeints{0};
  FilDeRendu fil = demarrer_fil_de_rendu(retenu.rendeur(), [&] { ++repeints; });

  EXPECT_EQ(envoyer_travail_de_rendu(fil, avec_fleches(c.document, 1), c.original), 1u);
  ASSERT_TRUE(retenu.attendre_rendus(1));
  // Three more jobs while the first is being rendered.
  EXPECT_EQ(envoyer_travail_de_rendu(fil, avec_fleches(c.document, 2), c.original), 2u);
  EXPECT_EQ(envoyer_travail_de_rendu(fil, avec_fleches(c.document, 3), c.original), 3u);
  EXPECT_EQ(envoyer_travail_de_rendu(fil, avec_fleches(c.document, 4), c.original), 4u);
  retenu.ouvrir();

  std::vector<ResultatDeRendu> recus = recevoir_jusqu_a(fil, 4);
  ASSERT_EQ(recus.size(), 2u);
  EXPECT_EQ(recus[0].numero, 1u);
  EXPECT_EQ(recus[1].numero, 4u);
  EXPECT_EQ(retenu.rendus(), (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(repeints.load(), 2);

  // The picture is the flattening of the job's document, as the toolkit takes it.
  const auto* changement = std::get_if<coeur::ChangementDImage>(&recus[1].image);
  ASSERT_NE(changement, nullptr);
  const coeur::ImageRvba* image = changement->entiere.get();
  ASSERT_NE(image, nullptr);
  const coeur::ImageRvba attendue = *coeur::aplatir_sans_filigrane(*c.original, avec_fleches(c.document, 4));
  EXPECT_EQ(image->largeur, attendue.largeur);
  EXPECT_EQ(image->hauteur, attendue.hauteur);
  EXPECT_EQ(image->pixels, attendue.pixels);
  EXPECT_EQ(recus[1].disposition, (coeur::DispositionDuCadre{40, 30, 0, 0}));
  EXPECT_FALSE(recus[1].encadre);
}

TEST(FilDeRendu, TheWindowTakesOnlyTheNewestResultWaiting) {
  Capture c = une_capture_ouverte();
  FilDeRendu fil = demarrer_fil_de_rendu(rendeur_entier(), [] {});
  EXPECT_FALSE(dernier_resultat_de_rendu(fil).has_value());
  // Each job is answered before the next is sent, so that two results wait together.
  envoyer_travail_de_rendu(fil, avec_fleches(c.document, 1), c.original);
  const auto limite = std::chrono::steady_clock::now() + 20s;
  std::optional<ResultatDeRendu> premier;
  while (!premier && std::chrono::steady_clock::now() < limite) {
    premier = fil.resultats.recevoir();
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(premier.has_value());
  envoyer_travail_de_rendu(fil, avec_fleches(c.document, 2), c.original);
  envoyer_travail_de_rendu(fil, avec_fleches(c.document, 3), c.original);
  // Wait for the third job's answer to be in the channel, then take the newest.
  std::optional<ResultatDeRendu> dernier;
  while (std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(20ms);
    if ((dernier = dernier_resultat_de_rendu(fil)) && dernier->numero == 3) break;
  }
  ASSERT_TRUE(dernier.has_value());
  EXPECT_EQ(dernier->numero, 3u);
  EXPECT_FALSE(dernier_resultat_de_rendu(fil).has_value());
}

TEST(FilDeRendu, AFailedRenderAnswersWithTheCoresTextAndTheDocumentsLayout) {
  Capture c = une_capture_ouverte(1);
  Capture autre = une_capture_ouverte(2);
  FilDeRendu fil = demarrer_fil_de_rendu(rendeur_entier(), [] {});
  // The document of one capture over the image of another.
  coeur::Document d = c.document;
  d.cadre = coeur::Cadre{};
  d.cadre->marge = 10;
  envoyer_travail_de_rendu(fil, d, autre.original);
  std::vector<ResultatDeRendu> recus = recevoir_jusqu_a(fil, 1);
  ASSERT_EQ(recus.size(), 1u);
  const auto* texte = std::get_if<std::string>(&recus[0].image);
  ASSERT_NE(texte, nullptr);
  EXPECT_EQ(*texte, coeur::afficher_erreur(coeur::aplatir_sans_filigrane(*autre.original, d).error()));
  EXPECT_EQ(recus[0].disposition, coeur::taille_aplatie(d));
  EXPECT_TRUE(recus[0].encadre);
}

// A picture wider or taller than the largest texture comes reduced to fit it, its layout that
// of the whole flattened image; one that fits comes whole.
TEST(FilDeRendu, APictureLargerThanATextureComesReducedToFitIt) {
  Capture c = une_capture_ouverte();  // 40 × 30
  coeur::Document encadre = avec_fleches(c.document, 2);
  encadre.cadre = coeur::Cadre{};
  encadre.cadre->marge = 5;  // 50 × 40
  struct Cas {
    std::uint32_t cote_max;
    coeur::Document document;
    std::uint32_t largeur, hauteur;  // of the picture sent
  };
  const Cas cas[] = {
      {40, avec_fleches(c.document, 2), 40, 30},
      {39, avec_fleches(c.document, 2), 39, 29},
      {16, avec_fleches(c.document, 2), 16, 12},
      {20, encadre, 20, 16},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.cote_max);
    FilDeRendu fil = demarrer_fil_de_rendu(rendeur_entier(), [] {}, k.cote_max);
    envoyer_travail_de_rendu(fil, k.document, c.original);
    std::vector<ResultatDeRendu> recus = recevoir_jusqu_a(fil, 1);
    ASSERT_EQ(recus.size(), 1u);
    const auto* changement = std::get_if<coeur::ChangementDImage>(&recus[0].image);
    ASSERT_NE(changement, nullptr);
    const coeur::ImageRvba* image = changement->entiere.get();
    ASSERT_NE(image, nullptr);
    const coeur::ImageRvba entiere = *coeur::aplatir_sans_filigrane(*c.original, k.document);
    EXPECT_EQ(image->largeur, k.largeur);
    EXPECT_EQ(image->hauteur, k.hauteur);
    EXPECT_EQ(image->pixels, reduire_image(entiere, k.cote_max, k.cote_max).pixels);
    EXPECT_EQ(recus[0].disposition, coeur::taille_aplatie(k.document));
  }
}

TEST(FilDeRendu, DroppedByTheWindowItFinishesTheRenderInHandAndEnds) {
  Capture c = une_capture_ouverte();
  RendeurRetenu retenu;
  // The thread owns its renderer: the witness goes when the thread ends.
  auto temoin = std::make_shared<int>(0);
  std::weak_ptr<int> fin = temoin;
  Rendeur rendeur = [r = retenu.rendeur(), temoin = std::move(temoin)](
                        const std::shared_ptr<const coeur::OriginalCharge>& o, const coeur::Document& d, std::uint64_t n,
                        std::optional<std::uint64_t> depuis) { return r(o, d, n, depuis); };
  std::atomic<int> repeints{0};
  {
    FilDeRendu fil = demarrer_fil_de_rendu(std::move(rendeur), [&] { ++repeints; });
    envoyer_travail_de_rendu(fil, c.document, c.original);
    ASSERT_TRUE(retenu.attendre_rendus(1));
  }
  retenu.ouvrir();
  const auto limite = std::chrono::steady_clock::now() + 20s;
  while (!fin.expired() && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(fin.expired());
  // Its result found no receiver: no repaint was asked.
  EXPECT_EQ(repeints.load(), 0);
}

TEST(FilDeRendu, AJobSentAfterTheWorkerEndedStillCounts) {
  Capture c = une_capture_ouverte();
  auto temoin = std::make_shared<int>(0);
  std::weak_ptr<int> fin = temoin;
  Rendeur rendeur = [temoin = std::move(temoin), entier = rendeur_entier()](
                        const std::shared_ptr<const coeur::OriginalCharge>& o, const coeur::Document& d, std::uint64_t n,
                        std::optional<std::uint64_t> depuis) { return entier(o, d, n, depuis); };
  FilDeRendu fil = demarrer_fil_de_rendu(std::move(rendeur), [] {});
  // Without a receiver for its results, the worker ends after its first render.
  fil.resultats = {};
  EXPECT_EQ(envoyer_travail_de_rendu(fil, c.document, c.original), 1u);
  const auto limite = std::chrono::steady_clock::now() + 20s;
  while (!fin.expired() && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(fin.expired());
  EXPECT_EQ(envoyer_travail_de_rendu(fil, c.document, c.original), 2u);
  EXPECT_EQ(envoyer_travail_de_rendu(fil, c.document, c.original), 3u);
  EXPECT_FALSE(dernier_resultat_de_rendu(fil).has_value());
}

// The live picture's renderer keeps work from one job to the next: every picture it answers,
// laid over the picture the window holds when the job was sent (whole or as the rectangles that
// changed), is still the whole flattening of its job's document, whatever changed since. The
// window takes only the newest result waiting, as its frames do: some results it never sees.
TEST(FilDeRendu, TheLivePictureIsTheWholeFlatteningJobAfterJob) {
  Capture c = une_capture_ouverte(1);
  Capture autre = une_capture_ouverte(2);
  coeur::Document deplacee = avec_fleches(c.document, 3);
  deplacee.annotations.back() = essai::fleche({6, 9}, {30, 25});
  coeur::Document encadree = deplacee;
  encadree.cadre = coeur::Cadre{};
  encadree.cadre->marge = 6;
  struct Travail {
    Capture capture;
    bool attendre;  // the window waits for this job's answer before the next job
  };
  const std::vector<Travail> travaux = {
      {{avec_fleches(c.document, 2), c.original}, true},  {{avec_fleches(c.document, 3), c.original}, false},
      {{deplacee, c.original}, false},                    {{deplacee, c.original}, true},
      {{encadree, c.original}, true},                     {{avec_fleches(c.document, 1), c.original}, false},
      {{avec_fleches(c.document, 4), c.original}, true},  {{avec_fleches(autre.document, 2), autre.original}, true},
      {{avec_fleches(autre.document, 3), autre.original}, true},
  };
  FilDeRendu fil = demarrer_fil_de_rendu(rendeur_progressif(), [] {});
  std::optional<coeur::ImageRvba> tenue;
  std::uint64_t numero_tenu = 0;
  const coeur::OriginalCharge* de = nullptr;
  for (const Travail& t : travaux) {
    // Another capture: the window holds no picture of it.
    if (de != t.capture.original.get()) tenue.reset();
    de = t.capture.original.get();
    const std::uint64_t numero = envoyer_travail_de_rendu(fil, t.capture.document, t.capture.original,
                                                          tenue ? std::optional(numero_tenu) : std::nullopt);
    if (!t.attendre) continue;
    std::optional<ResultatDeRendu> r;
    const auto limite = std::chrono::steady_clock::now() + 20s;
    while ((!r || r->numero != numero) && std::chrono::steady_clock::now() < limite) {
      if (auto plus_recent = dernier_resultat_de_rendu(fil)) r = std::move(plus_recent);
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(r && r->numero == numero) << "job " << numero;
    auto* changement = std::get_if<coeur::ChangementDImage>(&r->image);
    ASSERT_NE(changement, nullptr) << "job " << numero;
    if (changement->entiere) {
      tenue = *changement->entiere;
    } else {
      ASSERT_TRUE(tenue.has_value()) << "job " << numero;
      for (const coeur::MorceauDImage& m : changement->morceaux) {
        ASSERT_LE(m.x + m.largeur, tenue->largeur);
        ASSERT_LE(m.y + m.hauteur, tenue->hauteur);
        for (std::uint32_t y = 0; y < m.hauteur; ++y)
          std::copy_n(m.pixels.begin() + 4 * std::size_t{y} * m.largeur, 4 * std::size_t{m.largeur},
                      tenue->pixels.begin() + 4 * ((std::size_t{m.y} + y) * tenue->largeur + m.x));
      }
    }
    numero_tenu = numero;
    const coeur::ImageRvba attendue = *coeur::aplatir_sans_filigrane(*t.capture.original, t.capture.document);
    EXPECT_EQ(tenue->largeur, attendue.largeur) << "job " << numero;
    EXPECT_EQ(tenue->hauteur, attendue.hauteur) << "job " << numero;
    EXPECT_TRUE(tenue->pixels == attendue.pixels) << "job " << numero;
  }
}

}  // namespace
