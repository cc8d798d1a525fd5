// What a closed library view leaves for the next one: a view reopened on the same library shows
// the list and the thumbnails it left at once, before its own read arrives, but never a capture
// whose image left the disk, nor a thumbnail made from an image that changed since; a capture
// added meanwhile comes with the read. The memory keeps the thumbnails of the first captures of
// the list only, as many as a view keeps after an eviction, and serves only its own library.
#include "bibliotheque/souvenir.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "bibliotheque/gestionnaire.hpp"
#include "boite/noyau.hpp"
#include "dossier_temporaire.hpp"
#include "gestionnaire_essais.hpp"
#include "plateforme/fichiers.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

constexpr boite::IdFenetre VUE = boite::Id::de("vue-souvenir");

std::string nom(int i) { return fmt::format("2024-05-17 09.{:02}.{:02} App", i / 60, i % 60); }

// Thumbnails made without decoding: a 1 × 1 texture per request, counted by path.
struct Fabrique {
  std::mutex m;
  std::map<fs::path, int> faites;
  int nombre(const fs::path& p) {
    std::lock_guard l(m);
    return faites[p];
  }
};

// A reader that reads the real library once let through.
struct Barriere {
  std::mutex m;
  std::condition_variable cv;
  bool ouverte = false;
  void ouvrir() {
    std::lock_guard l(m);
    ouverte = true;
    cv.notify_all();
  }
};

class Souvenir : public testing::Test {
 protected:
  DossierTemporaire dossier;
  std::shared_ptr<boite::detail::Noyau> noyau = std::make_shared<boite::detail::Noyau>();
  boite::Contexte ctx{noyau};
  std::shared_ptr<Fabrique> fabrique = std::make_shared<Fabrique>();
  std::shared_ptr<SouvenirBibliotheque> souvenir = std::make_shared<SouvenirBibliotheque>();

  fs::path image(int i) const { return dossier / "2024-05" / (nom(i) + ".png"); }

  Gestionnaire vue(const fs::path& racine, std::shared_ptr<Barriere> barriere = nullptr) {
    LecteurBibliotheque lecteur;
    if (barriere) {
      lecteur = [barriere](const fs::path& r) {
        std::unique_lock l(barriere->m);
        barriere->cv.wait(l, [&] { return barriere->ouverte; });
        return lire_bibliotheque(r);
      };
    }
    FabriqueApercu f = [fabrique = fabrique, ctx = ctx](const fs::path& p) -> ResultatApercu {
      {
        std::lock_guard l(fabrique->m);
        ++fabrique->faites[p];
      }
      return ctx.creer_texture("apercu", 1, 1, {1, 2, 3, 255}, boite::Filtrage::Lineaire);
    };
    return nouveau_gestionnaire(ctx, racine, ModeBibliotheque::Fenetre, VUE, "", construire_magasin(), lecteur, f,
                                souvenir);
  }


  // The view's read taken in, then the thumbnails of every visible capture.
  static bool tout_montrer(Gestionnaire& g) {
    if (!attendre_en_actualisant(g, [&] { return !g.lecture && g.derniere_lecture; })) return false;
    return attendre_en_actualisant(g, [&] {
      bool prets = true;
      for (const EntreeBibliotheque& e : g.derniere_lecture->visibles)
        prets &= std::holds_alternative<EtatApercu::Pret>(demander_apercu(g.apercus, e.fichier_image, *e.estampille).etat);
      return prets;
    });
  }

  static std::vector<std::string> noms(const Gestionnaire& g) {
    std::vector<std::string> n;
    for (std::size_t i : g.filtre) n.push_back(g.derniere_lecture->visibles[i].nom);
    return n;
  }
};

// Between two openings of the library, one capture at a time is left alone, rewritten, removed
// or added (the library holds captures 0 to 3, newest first: 3, 2, 1, 0).
TEST_F(Souvenir, LaVueRouverteMontreAussitotCeQuiResteValideEtLaLectureCompleteLeReste) {
  enum class Changement { Aucun, Reecrite, Supprimee, Ajoutee };
  struct Cas {
    Changement changement;
    std::vector<std::string> aussitot;  // before the new view's read arrives
    std::vector<std::string> apres;     // once it has
  };
  const std::vector<Cas> cas = {
      {Changement::Aucun, {nom(3), nom(2), nom(1), nom(0)}, {nom(3), nom(2), nom(1), nom(0)}},
      {Changement::Reecrite, {nom(3), nom(2), nom(1), nom(0)}, {nom(3), nom(2), nom(1), nom(0)}},
      {Changement::Supprimee, {nom(3), nom(1), nom(0)}, {nom(3), nom(1), nom(0)}},
      {Changement::Ajoutee, {nom(3), nom(2), nom(1), nom(0)}, {nom(4), nom(3), nom(2), nom(1), nom(0)}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(static_cast<int>(c.changement));
    fs::remove_all(dossier.chemin());
    souvenir = std::make_shared<SouvenirBibliotheque>();
    fabrique = std::make_shared<Fabrique>();
    for (int i = 0; i < 4; ++i) poser_fichier(image(i), "png " + std::to_string(i));
    std::map<fs::path, boite::Texture> montrees;
    {
      Gestionnaire premiere = vue(dossier.chemin());
      ASSERT_TRUE(tout_montrer(premiere));
      for (const EntreeBibliotheque& e : premiere.derniere_lecture->visibles)
        montrees[e.fichier_image] = *premiere.apercus.cache.at(e.fichier_image).texture;
    }
    switch (c.changement) {
      case Changement::Aucun: break;
      case Changement::Reecrite: poser_fichier(image(2), "a longer png, rewritten"); break;
      case Changement::Supprimee: fs::remove(image(2)); break;
      case Changement::Ajoutee: poser_fichier(image(4), "png 4"); break;
    }

    auto barriere = std::make_shared<Barriere>();
    Gestionnaire seconde = vue(dossier.chemin(), barriere);
    actualiser_bibliotheque(seconde, true);
    ASSERT_TRUE(seconde.derniere_lecture);
    EXPECT_TRUE(seconde.lecture) << "its own read still runs";
    EXPECT_EQ(noms(seconde), c.aussitot);
    for (const EntreeBibliotheque& e : seconde.derniere_lecture->visibles) {
      auto m = plateforme::metadonnees(e.fichier_image);
      ASSERT_TRUE(m);
      EXPECT_EQ(e.estampille, (Estampille{m->taille, m->modification})) << e.nom;
      const EtatApercu a = demander_apercu(seconde.apercus, e.fichier_image, *e.estampille);
      if (c.changement == Changement::Reecrite && e.fichier_image == image(2)) {
        // Made again; the old picture is not shown meanwhile.
        ASSERT_TRUE(std::holds_alternative<EtatApercu::EnAttente>(a.etat));
        EXPECT_EQ(std::get<EtatApercu::EnAttente>(a.etat).ancienne, nullptr);
      } else {
        ASSERT_TRUE(std::holds_alternative<EtatApercu::Pret>(a.etat)) << e.nom;
        EXPECT_EQ(*std::get<EtatApercu::Pret>(a.etat).texture, montrees.at(e.fichier_image)) << e.nom;
      }
    }

    barriere->ouvrir();
    ASSERT_TRUE(tout_montrer(seconde));
    EXPECT_EQ(noms(seconde), c.apres);
    EXPECT_EQ(seconde.derniere_lecture->visibles, lire_bibliotheque(dossier.chemin()).visibles);
    for (int i = 0; i < 4; ++i) {
      const bool refaite = (c.changement == Changement::Reecrite && i == 2);
      if (c.changement != Changement::Supprimee || i != 2) {
        EXPECT_EQ(fabrique->nombre(image(i)), refaite ? 2 : 1) << i;
      }
    }
    if (c.changement == Changement::Ajoutee) {
      EXPECT_EQ(fabrique->nombre(image(4)), 1);
    }
  }
}

// A view that showed more thumbnails than it keeps after an eviction leaves those of the first
// captures of its list; a view of another library finds nothing, and what is kept serves one view.
TEST_F(Souvenir, GardeLesApercusDesPremieresCapturesSeulementEtPourSaBibliothequeSeulement) {
  const int n = static_cast<int>(TEXTURES_GARDEES) + 30;
  for (int i = 0; i < n; ++i) poser_fichier(image(i), "png");
  {
    Gestionnaire premiere = vue(dossier.chemin());
    ASSERT_TRUE(tout_montrer(premiere));
  }
  ASSERT_TRUE(souvenir->contenu);
  EXPECT_EQ(souvenir->contenu->apercus.size(), TEXTURES_GARDEES);
  for (int i = n - 1; i >= n - static_cast<int>(TEXTURES_GARDEES); --i)
    EXPECT_TRUE(souvenir->contenu->apercus.contains(image(i))) << i;

  {
    DossierTemporaire autre;
    Gestionnaire ailleurs = vue(autre.chemin());
    EXPECT_FALSE(ailleurs.derniere_lecture);
    EXPECT_TRUE(ailleurs.apercus.cache.empty());
    ailleurs.souvenir.reset();  // leaves nothing when dropped
  }
  Gestionnaire reprise = vue(dossier.chemin());
  ASSERT_TRUE(reprise.derniere_lecture);
  EXPECT_EQ(reprise.derniere_lecture->visibles.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(reprise.apercus.cache.size(), TEXTURES_GARDEES);
  Gestionnaire en_meme_temps = vue(dossier.chemin());
  EXPECT_FALSE(en_meme_temps.derniere_lecture) << "taken by the view opened first";
}

}  // namespace
