// A library view's actions on temporary libraries with their own bin ($XDG_DATA_HOME): moving to
// the bin and the selection that follows, an interrupted move (and the next one that finishes it),
// a move that cannot take every file (what went comes back), a capture gone since the read,
// restoring, throwing away the originals left without a visible image (never one whose image came
// back since the read, or comes back while the move waits for the capture's lock), reasons shared
// by captures said once, the cached annotated image made once per capture and settings, copying,
// showing the folder, the requests to the owner, and the drawer's refusal of the bin actions.
#include "bibliotheque/actions.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "arret_sur_appel.hpp"
#include "attente.hpp"
#include "bibliotheque/classement.hpp"
#include "bibliotheque/grille.hpp"
#include "bibliotheque/reprise.hpp"
#include "bibliotheque_essais.hpp"
#include "dossier_en_lecture_seule.hpp"
#include "boite/noyau.hpp"
#include "dossier_temporaire.hpp"
#include "variable_d_environnement.hpp"
#include "composants/boutons.hpp"
#include "langue.hpp"
#include "plateforme/presse_papiers.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

constexpr boite::IdFenetre VUE = boite::Id::de("vue-essai");

class Actions : public testing::Test {
 protected:
  DossierTemporaire d;
  fs::path racine = d / "bib";
  Variable donnees{"XDG_DATA_HOME", (d / "donnees").string()};
  std::shared_ptr<boite::detail::Noyau> noyau = std::make_shared<boite::detail::Noyau>();
  boite::Contexte ctx{noyau};
  Magasin magasin = [] {
    MagasinDeConfiguration valeur;
    valeur.revision = 1;
    return std::make_shared<MagasinPartage>(std::move(valeur));
  }();

  // Files captures at seconds 1, 2, 3…: the newest is listed first.
  std::vector<CheminsDeCapture> ranger(int nombre) {
    std::vector<CheminsDeCapture> chemins;
    for (int i = 1; i <= nombre; ++i) {
      auto c = ranger_capture(racine, une_capture(i), a_la_seconde(i), provenance_de("Firefox"), ChoixDeFiligrane{});
      EXPECT_TRUE(c) << c.error();
      chemins.push_back(*c);
    }
    return chemins;
  }
  Gestionnaire vue(ModeBibliotheque mode = ModeBibliotheque::Fenetre) {
    Gestionnaire g = nouveau_gestionnaire(ctx, racine, mode, VUE, "", magasin, {},
                                          [](const fs::path&) -> ResultatApercu { return std::string("-"); });
    attendre_la_lecture(g);
    return g;
  }
  // Polls until the running read (and the one remembered behind it) has been taken in, and the
  // images it found behind their documents drawn again: that drawing writes visible images on its
  // own thread, and would put back one the test removes meanwhile.
  static void attendre_la_lecture(Gestionnaire& g) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      actualiser_bibliotheque(g, true);
    } while ((g.lecture || g.relecture_en_attente || g.rafraichissement) && std::chrono::steady_clock::now() < limite);
    ASSERT_FALSE(g.lecture);
    ASSERT_FALSE(g.rafraichissement);
  }
  std::vector<std::string> noms(const Gestionnaire& g) const {
    std::vector<std::string> n;
    for (std::size_t i : g.filtre) n.push_back(g.derniere_lecture->visibles[i].nom);
    return n;
  }
  std::size_t dans_la_corbeille() const {
    const fs::path fichiers = d / "donnees" / "Trash" / "files";
    if (!fs::exists(fichiers)) return 0;
    return std::size_t(std::distance(fs::directory_iterator(fichiers), fs::directory_iterator()));
  }
};

// The next capture of the filtered list is selected, else the one before, else none.
TEST_F(Actions, LaCorbeilleChoisitLaVoisine) {
  struct Cas {
    const char* recherche;
    int selectionnee;  // index in the filtered list
    std::optional<int> suivante;
  };
  const Cas cas[] = {{"", 1, 2}, {"", 2, 1}, {"09.05.02", 0, std::nullopt}};
  for (const Cas& c : cas) {
    fs::remove_all(racine);
    ranger(3);
    Gestionnaire g = vue();
    g.recherche = c.recherche;
    actualiser_bibliotheque(g, true);
    const std::vector<std::string> avant = noms(g);
    const auto chemin = [&](int i) { return g.derniere_lecture->visibles[g.filtre[std::size_t(i)]].fichier_image; };
    const fs::path jetee = chemin(c.selectionnee);
    const std::optional<fs::path> attendue = c.suivante ? std::optional(chemin(*c.suivante)) : std::nullopt;
    const std::size_t deja = dans_la_corbeille();

    appliquer_action(g, action::Selectionner{jetee});
    appliquer_action(g, action::MettreALaCorbeille{});
    EXPECT_EQ(g.selection, attendue) << c.recherche << " " << c.selectionnee;
    ASSERT_TRUE(g.message);
    EXPECT_EQ(g.message->genre, GenreMessage::Information);
    EXPECT_EQ(g.message->texte, textes().dans_la_corbeille(avant[std::size_t(c.selectionnee)]));
    EXPECT_EQ(dans_la_corbeille(), deja + 3);  // original, document and visible image
    EXPECT_FALSE(fs::exists(jetee));
    attendre_la_lecture(g);
    EXPECT_EQ(g.derniere_lecture->visibles.size(), 2u);
  }
}

// A bin that refuses the document: the original, gone first, comes back from the bin; the capture
// is whole, stays selected and listed, and nothing is said to have moved.
TEST_F(Actions, UneCorbeilleInterrompue) {
  const auto chemins = ranger(2);
  Gestionnaire g = vue();
  g.corbeille = [](const plateforme::DossierTenu& dossier,
                   const std::string& nom) -> tl::expected<RemiseDeCorbeille, std::string> {
    if (fs::path(nom).extension() == ".json") return tl::unexpected(std::string("refusé"));
    return corbeille_systeme(dossier, nom);
  };
  const auto avant = arbre_de(racine);
  appliquer_action(g, action::Selectionner{chemins[0].image});
  appliquer_action(g, action::MettreALaCorbeille{});
  ASSERT_TRUE(g.message);
  EXPECT_EQ(g.message->genre, GenreMessage::Echec);
  EXPECT_EQ(g.message->texte, textes().corbeille_rien_deplace("refusé"));
  EXPECT_EQ(g.selection, chemins[0].image);
  EXPECT_EQ(arbre_de(racine), avant);
  EXPECT_EQ(dans_la_corbeille(), 0u);
  EXPECT_TRUE(g.lecture);
  attendre_la_lecture(g);
  ASSERT_EQ(g.derniere_lecture->visibles.size(), 2u);
  const EntreeBibliotheque* e = entree_selectionnee(g);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->a_document);
  EXPECT_TRUE(e->a_original);
}

// A move to the bin where the visible image cannot go once the original and the document went, and
// neither of them can come back: the message says what is in the bin and why, and names the image
// as what is still in the library, never the whole capture. It names each file by its folder in the
// library, never by the library's own path: under a long one, the message is the same.
TEST_F(Actions, UneCorbeilleInterrompueNommeCeQuiResteDansLaBibliotheque) {
  for (const fs::path& bibliotheque : {d / "bib", d / std::string(200, 'a') / std::string(200, 'b') / std::string(140, 'c')}) {
    SCOPED_TRACE(bibliotheque.string().size());
    racine = bibliotheque;
    const CheminsDeCapture c = ranger(1)[0];
    Gestionnaire g = vue();
    g.corbeille = [&](const plateforme::DossierTenu& dossier,
                      const std::string& nom) -> tl::expected<RemiseDeCorbeille, std::string> {
      if (dossier.chemin() == c.image.parent_path()) return tl::unexpected(std::string("refusé"));
      auto jete = corbeille_systeme(dossier, nom);
      if (!jete) return jete;
      return [](const plateforme::DossierTenu&, const std::string&) -> tl::expected<void, std::string> {
        return tl::unexpected(std::string("pas de retour"));
      };
    };
    const std::size_t deja = dans_la_corbeille();
    appliquer_action(g, action::Selectionner{c.image});
    appliquer_action(g, action::MettreALaCorbeille{});
    ASSERT_TRUE(g.message);
    EXPECT_EQ(g.message->genre, GenreMessage::Echec);
    const std::string partis[] = {".originaux/2024-05/" + c.document.filename().string(),
                                  ".originaux/2024-05/" + c.image.filename().string()};
    EXPECT_EQ(g.message->texte,
              textes().corbeille_interrompue(textes().non_remis("refusé", "pas de retour", joindre_en_liste(partis, textes())),
                                             "2024-05/" + c.image.filename().string()));
    EXPECT_EQ(dans_la_corbeille(), deja + 2);
    EXPECT_TRUE(fs::exists(c.image));
    attendre_la_lecture(g);
  }
}

// A bin that moves nothing (a full disk refuses the first file): that is what is said, with why,
// for one capture and for the originals left without a visible image.
TEST_F(Actions, UneCorbeilleQuiNeDeplaceRien) {
  const auto chemins = ranger(2);
  fs::remove(chemins[1].image);
  Gestionnaire g = vue();
  const std::string plein = (d / "x").string() + ": No space left on device";
  g.corbeille = [&](const plateforme::DossierTenu&,
                   const std::string&) -> tl::expected<RemiseDeCorbeille, std::string> { return tl::unexpected(plein); };
  appliquer_action(g, action::Selectionner{chemins[0].image});
  appliquer_action(g, action::MettreALaCorbeille{});
  ASSERT_TRUE(g.message);
  EXPECT_EQ(g.message->genre, GenreMessage::Echec);
  EXPECT_EQ(g.message->texte, textes().corbeille_rien_deplace(plein));
  EXPECT_EQ(g.selection, chemins[0].image);
  appliquer_action(g, action::MettreLesOriginauxALaCorbeille{});
  EXPECT_EQ(g.message->genre, GenreMessage::Echec);
  EXPECT_EQ(g.message->texte, textes().corbeille_rien_deplace(plein));
  attendre_la_lecture(g);
  EXPECT_EQ(g.derniere_lecture->visibles.size(), 1u);
  ASSERT_EQ(g.derniere_lecture->sans_image.size(), 1u);
  EXPECT_TRUE(g.derniere_lecture->sans_image[0].a_original);
}

// What a move to the bin stopped by a kill leaves (the original gone; the original and the document
// gone), and a capture deleted from elsewhere since the view read it. The library shows a missing
// original as it shows a missing document; Delete finishes the move and says so; of a capture no
// longer there it says just that, never that it is in the bin.
TEST_F(Actions, UneCorbeilleArreteeSeTermineEtUneCaptureDisparueLeDit) {
  struct Cas {
    const char* nom;
    std::size_t partis;  // the original, then the document, then the visible image
    bool depuis_la_lecture;
    std::optional<SecondLibelle> carte;
    std::string_view ligne_d_etat;  // how the state line ends
    std::size_t jetes;
  };
  const Cas cas[] = {
      {"original gone", 1, false, SecondLibelle{std::string(textes().sans_original), true},
       textes().sans_original_infobulle, 2},
      {"original and document gone", 2, false, std::nullopt, textes().sans_document_infobulle, 1},
      {"everything gone since the read", 3, true, std::nullopt, "", 0},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    fs::remove_all(racine);
    const std::vector<CheminsDeCapture> chemins = ranger(2);
    const CheminsDeCapture& c = chemins[1];
    const fs::path fichiers[] = {c.document.parent_path() / c.image.filename(), c.document, c.image};
    const auto partir = [&] {
      for (std::size_t i = 0; i < k.partis; ++i) fs::remove(fichiers[i]);
    };
    if (!k.depuis_la_lecture) partir();
    Gestionnaire g = vue();
    appliquer_action(g, action::Selectionner{c.image});
    const EntreeBibliotheque* e = entree_selectionnee(g);
    ASSERT_NE(e, nullptr);
    const std::string nom = e->nom;
    if (k.carte) {
      EXPECT_EQ(second_libelle(*e, textes()), *k.carte);
    }
    EXPECT_TRUE(ligne_d_etat(g, textes()).details.ends_with(k.ligne_d_etat)) << ligne_d_etat(g, textes()).details;
    if (k.depuis_la_lecture) partir();
    const std::size_t deja = dans_la_corbeille();

    appliquer_action(g, action::MettreALaCorbeille{});
    ASSERT_TRUE(g.message);
    EXPECT_EQ(g.message->texte, k.jetes > 0 ? textes().dans_la_corbeille(nom) : textes().n_etait_plus_la(nom));
    EXPECT_EQ(g.message->genre, k.jetes > 0 ? GenreMessage::Information : GenreMessage::Echec);
    EXPECT_EQ(g.selection, chemins[0].image);
    EXPECT_EQ(dans_la_corbeille(), deja + k.jetes);
    for (const fs::path& f : fichiers) EXPECT_FALSE(fs::exists(f)) << f;
    attendre_la_lecture(g);
    EXPECT_EQ(g.derniere_lecture->visibles.size(), 1u);
    EXPECT_TRUE(g.derniere_lecture->sans_image.empty());
  }
}

// A capture whose original (its document naming it so), document or visible image has its
// extension in capitals, as a file manager may rename them: the library lists it whole, and
// Delete, Restore the Images and Move the Originals to the Bin each take those very files, leave
// nothing of it behind, and say so. A visible image renamed so behind the view's back, after it
// read the library, is not in the bin: Delete takes the rest and names the image that stayed.
TEST_F(Actions, ChaqueActionPrendLesFichiersQueLaBibliothequeListeQuelleQueSoitLaCasse) {
  const auto en_capitales = [](const fs::path& fichier, const char* extension) {
    const fs::path capitales = fichier.parent_path() / (fichier.stem().string() + extension);
    fs::rename(fichier, capitales);
    return capitales;
  };
  using Renommage = std::function<void(const CheminsDeCapture&)>;
  const Renommage original = [&](const CheminsDeCapture& c) {
    const fs::path nomme = en_capitales(c.document.parent_path() / c.image.filename(), ".PNG");
    coeur::Document document = *coeur::lire_document(contenu_de(c.document));
    document.origine.fichier = nomme.filename().string();
    poser_fichier(c.document, coeur::ecrire_document(document));
  };
  const Renommage document = [&](const CheminsDeCapture& c) { en_capitales(c.document, ".JSON"); };
  const Renommage image = [&](const CheminsDeCapture& c) { en_capitales(c.image, ".PNG"); };
  struct Cas {
    const char* nom;
    std::vector<Renommage> renommages;
  };
  const Cas cas[] = {{"original", {original}},
                     {"document", {document}},
                     {"visible image", {image}},
                     {"all three", {original, document, image}}};
  enum class Geste { Supprimer, Restaurer, JeterLesOriginaux };
  for (const Cas& k : cas) {
    for (const Geste geste : {Geste::Supprimer, Geste::Restaurer, Geste::JeterLesOriginaux}) {
      SCOPED_TRACE(std::string(k.nom) + ", gesture " + std::to_string(int(geste)));
      fs::remove_all(racine);
      const CheminsDeCapture c = ranger(1)[0];
      for (const Renommage& renommer : k.renommages) renommer(c);
      // Restoring and throwing away the originals are for captures without their visible image.
      if (geste != Geste::Supprimer) fs::remove_all(c.image.parent_path());
      Gestionnaire g = vue();
      const std::size_t deja = dans_la_corbeille();
      std::string dit;
      std::size_t jetes = 0;
      switch (geste) {
        case Geste::Supprimer:
          ASSERT_EQ(g.derniere_lecture->visibles.size(), 1u);
          appliquer_action(g, action::Selectionner{g.derniere_lecture->visibles[0].fichier_image});
          appliquer_action(g, action::MettreALaCorbeille{});
          dit = textes().dans_la_corbeille(c.image.stem().string()), jetes = 3;
          break;
        case Geste::Restaurer:
          appliquer_action(g, action::RestaurerLesImages{});
          dit = textes().images_restaurees(1);
          break;
        case Geste::JeterLesOriginaux:
          appliquer_action(g, action::MettreLesOriginauxALaCorbeille{});
          dit = textes().originaux_mis_a_la_corbeille, jetes = 2;
          break;
      }
      ASSERT_TRUE(g.message);
      EXPECT_EQ(g.message->texte, dit);
      EXPECT_EQ(g.message->genre, GenreMessage::Information);
      EXPECT_EQ(dans_la_corbeille(), deja + jetes);
      attendre_la_lecture(g);
      const LectureBibliotheque& lue = *g.derniere_lecture;
      EXPECT_TRUE(lue.sans_image.empty());
      if (geste == Geste::Restaurer) {
        ASSERT_EQ(lue.visibles.size(), 1u);
        EXPECT_TRUE(lue.visibles[0].a_document && lue.visibles[0].a_original);
        EXPECT_FALSE(lue.visibles[0].erreur_document);
      } else {
        EXPECT_TRUE(lue.visibles.empty());
        EXPECT_TRUE(noms_dans(c.document.parent_path()).empty());
      }
    }
  }

  fs::remove_all(racine);
  const CheminsDeCapture c = ranger(1)[0];
  Gestionnaire g = vue();
  appliquer_action(g, action::Selectionner{c.image});
  const fs::path renommee = en_capitales(c.image, ".PNG");
  const std::size_t deja = dans_la_corbeille();
  appliquer_action(g, action::MettreALaCorbeille{});
  ASSERT_TRUE(g.message);
  EXPECT_EQ(g.message->texte, textes().pas_entierement_dans_la_corbeille(
                                 c.image.stem().string(), (renommee.parent_path().filename() / renommee.filename()).string()));
  EXPECT_EQ(g.message->genre, GenreMessage::Echec);
  EXPECT_EQ(dans_la_corbeille(), deja + 2);
  attendre_la_lecture(g);
  ASSERT_EQ(g.derniere_lecture->visibles.size(), 1u);
  EXPECT_EQ(g.derniere_lecture->visibles[0].fichier_image, renommee);
}

// A visible image that is a link to a file outside the library, or a month folder that is a link
// to a folder outside it: the listing shows neither, so the capture is listed without its image.
// So is a capture whose visible image is gone and whose original or document is a link to a copy
// outside. Restoring writes nothing through the link and throwing away the originals throws
// nothing away, not even the link; both say why, naming the link, and nothing changes on disk.
TEST_F(Actions, UnLienNEstNiRestaureNiJete) {
  struct Cas {
    const char* nom;
    fs::path (*lien)(const CheminsDeCapture& c);
    bool sans_image;  // the visible image is gone besides
  };
  const Cas cas[] = {
      {"image", [](const CheminsDeCapture& c) { return c.image; }, false},
      {"mois", [](const CheminsDeCapture& c) { return c.image.parent_path(); }, false},
      {"original", [](const CheminsDeCapture& c) { return c.document.parent_path() / c.image.filename(); }, true},
      {"document", [](const CheminsDeCapture& c) { return c.document; }, true},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    const fs::path ailleurs = d / "ailleurs";
    fs::remove_all(racine);
    fs::remove_all(ailleurs);
    const CheminsDeCapture c = ranger(1)[0];
    const fs::path lien = k.lien(c);
    fs::create_directories(ailleurs);
    fs::rename(lien, ailleurs / lien.filename());
    if (fs::is_directory(ailleurs / lien.filename())) fs::create_directory_symlink(ailleurs / lien.filename(), lien);
    else fs::create_symlink(ailleurs / lien.filename(), lien);
    if (k.sans_image) fs::remove(c.image);
    const auto avant = arbre_de(d.chemin());
    Gestionnaire g = vue();
    ASSERT_EQ(g.derniere_lecture->sans_image.size(), 1u);
    const std::string pourquoi = formater_libelle_valeur(lien, textes().lien_non_suivi);

    appliquer_action(g, action::RestaurerLesImages{});
    ASSERT_TRUE(g.message);
    EXPECT_EQ(g.message->genre, GenreMessage::Echec);
    EXPECT_EQ(g.message->texte, textes().restauration_incomplete(pourquoi));
    attendre_la_lecture(g);
    appliquer_action(g, action::MettreLesOriginauxALaCorbeille{});
    EXPECT_EQ(g.message->genre, GenreMessage::Echec);
    EXPECT_EQ(g.message->texte, textes().corbeille_rien_deplace(pourquoi));
    attendre_la_lecture(g);

    EXPECT_EQ(dans_la_corbeille(), 0u);
    EXPECT_EQ(arbre_de(d.chemin()), avant);
    EXPECT_EQ(g.derniere_lecture->sans_image.size(), 1u);
  }
}

// A month of twelve captures whose visible images' folder was replaced by a link to a folder
// outside: the view's notice says that link is not followed, never that their images are gone, and
// offers no button that could only be refused. Restore the Images and Move the Originals to the
// Bin refuse every capture for the one reason, said once with how many captures it concerns and the
// first three names, not once per capture.
TEST_F(Actions, UneRaisonCommuneADesCapturesEstDiteUneFois) {
  ranger(12);
  const fs::path mois = racine / "2024-05", ailleurs = d / "ailleurs";
  fs::rename(mois, ailleurs);
  fs::create_directory_symlink(ailleurs, mois);
  Gestionnaire g = vue();
  const auto& entrees = g.derniere_lecture->sans_image;
  ASSERT_EQ(entrees.size(), 12u);
  const std::string pourquoi = formater_libelle_valeur(mois, textes().lien_non_suivi);
  const std::optional<AvisDeGrille> avis = avis_de_la_grille(g, textes());
  ASSERT_TRUE(avis);
  EXPECT_EQ(avis->texte, textes().illisible(pourquoi));
  EXPECT_FALSE(avis->avec_boutons);
  const std::string noms = textes().et_n_autres(textes().guillemets(entrees[0].nom) + ", " +
                                                    textes().guillemets(entrees[1].nom) + ", " +
                                                    textes().guillemets(entrees[2].nom),
                                                9);
  const std::string une_fois = textes().raison_de_plusieurs(pourquoi, 12, noms);

  appliquer_action(g, action::RestaurerLesImages{});
  ASSERT_TRUE(g.message);
  EXPECT_EQ(g.message->texte, textes().restauration_incomplete(une_fois));
  attendre_la_lecture(g);
  appliquer_action(g, action::MettreLesOriginauxALaCorbeille{});
  EXPECT_EQ(g.message->texte, textes().corbeille_rien_deplace(une_fois));
  attendre_la_lecture(g);
  EXPECT_EQ(dans_la_corbeille(), 0u);
  EXPECT_EQ(g.derniere_lecture->sans_image.size(), 12u);
}

// A folder below the root that is a link to a folder outside holding the capture's files (the
// visible images' month, ".originaux" or its month): moving the capture to the bin (or its
// originals, when it is listed without its image) moves nothing, and says the link is not
// followed. Nothing changes inside the library or out.
TEST_F(Actions, RienNeSeJetteAuTraversDUnLienSousLaRacine) {
  for (const fs::path& lieu : lieux_de_liens()) {
    SCOPED_TRACE(lieu.string());
    const fs::path ailleurs = d / "ailleurs";
    fs::remove_all(racine);
    fs::remove_all(ailleurs);
    const CheminsDeCapture c = ranger(1)[0];
    fs::rename(racine / lieu, ailleurs);
    fs::create_directory_symlink(ailleurs, racine / lieu);
    const auto avant = arbre_de(d.chemin());
    Gestionnaire g = vue();
    if (g.derniere_lecture->visibles.empty()) {
      appliquer_action(g, action::MettreLesOriginauxALaCorbeille{});
    } else {
      appliquer_action(g, action::Selectionner{c.image});
      appliquer_action(g, action::MettreALaCorbeille{});
    }
    ASSERT_TRUE(g.message);
    EXPECT_EQ(g.message->genre, GenreMessage::Echec);
    EXPECT_EQ(g.message->texte,
              textes().corbeille_rien_deplace(formater_libelle_valeur(racine / lieu, textes().lien_non_suivi)));
    attendre_la_lecture(g);
    EXPECT_EQ(dans_la_corbeille(), 0u);
    EXPECT_EQ(arbre_de(d.chemin()), avant);
  }
}

// A link put in the place of a folder below the root while the capture goes to the bin (here as
// its first file goes): the files after it leave from the folders reached before, and the files
// outside, behind the link, stay where they are.
TEST_F(Actions, UnLienMisEnPlaceEnCoursDeCorbeilleNEstPasSuivi) {
  for (const fs::path& lieu : lieux_de_liens()) {
    SCOPED_TRACE(lieu.string());
    const fs::path ailleurs = d / "ailleurs", range = d / "range";
    fs::remove_all(racine);
    fs::remove_all(ailleurs);
    fs::remove_all(range);
    const std::size_t deja = dans_la_corbeille();
    const CheminsDeCapture c = ranger(1)[0];
    fs::copy(racine / lieu, ailleurs, fs::copy_options::recursive);
    const auto dehors = arbre_de(ailleurs);
    Gestionnaire g = vue();
    bool echange = false;
    g.corbeille = [&](const auto&... fichier) {
      if (!std::exchange(echange, true)) {
        fs::rename(racine / lieu, range);
        fs::create_directory_symlink(ailleurs, racine / lieu);
      }
      return corbeille_systeme(fichier...);
    };
    appliquer_action(g, action::Selectionner{c.image});
    appliquer_action(g, action::MettreALaCorbeille{});
    ASSERT_TRUE(g.message);
    EXPECT_EQ(g.message->texte, textes().dans_la_corbeille(c.image.stem().string()));
    EXPECT_EQ(dans_la_corbeille(), deja + 3);
    EXPECT_EQ(arbre_de(ailleurs), dehors);
    attendre_la_lecture(g);
  }
}

// Throwing away the originals when every capture listed without its visible image has it again
// since the read: nothing moves, and that is what is said, as a failure.
TEST_F(Actions, JeterLesOriginauxQuandToutesLesImagesSontRevenues) {
  const auto chemins = ranger(2);
  for (const CheminsDeCapture& c : chemins) fs::remove(c.image);
  Gestionnaire g = vue();
  ASSERT_EQ(g.derniere_lecture->sans_image.size(), 2u);
  for (const EntreeBibliotheque& e : g.derniere_lecture->sans_image) ASSERT_TRUE(restaurer_image_visible(e, ChoixDeFiligrane{}));
  appliquer_action(g, action::MettreLesOriginauxALaCorbeille{});
  ASSERT_TRUE(g.message);
  EXPECT_EQ(g.message->genre, GenreMessage::Echec);
  EXPECT_EQ(g.message->texte, textes().corbeille_rien_deplace(textes().aucun_original_sans_image));
  EXPECT_EQ(dans_la_corbeille(), 0u);
  attendre_la_lecture(g);
}

// Four captures whose visible images went, restored into their month folder made read-only (for
// root too): each fails for the one cause, the system's error, said once with how many captures
// share it and their first names, though each reason names its own file.
TEST_F(Actions, UneCauseCommuneEstDiteUneFoisQuelQueSoitLeFichier) {
  for (const CheminsDeCapture& c : ranger(4)) fs::remove(c.image);
  const DossierEnLectureSeule mois(racine / "2024-05");
  if (!mois.pret()) GTEST_SKIP() << "no folder can be made read-only here";
  // Why the system refuses a file there: read-only, or (not root) denied.
  const int sonde = ::open((mois.chemin() / "sonde").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_LT(sonde, 0);
  const std::string cause = texte_affichable(std::error_code(errno, std::system_category()));
  Gestionnaire g = vue();
  const auto& entrees = g.derniere_lecture->sans_image;
  ASSERT_EQ(entrees.size(), 4u);
  const std::string noms = textes().et_n_autres(textes().guillemets(entrees[0].nom) + ", " +
                                                    textes().guillemets(entrees[1].nom) + ", " +
                                                    textes().guillemets(entrees[2].nom),
                                                1);
  appliquer_action(g, action::RestaurerLesImages{});
  ASSERT_TRUE(g.message);
  EXPECT_EQ(g.message->texte, textes().restauration_incomplete(textes().raison_de_plusieurs(cause, 4, noms)));
  attendre_la_lecture(g);
}

// Twelve captures over four months whose visible images went, their names long, each month's folder
// of originals read-only (for root too, what it holds still there): Move the Originals to the Bin
// meets the system's one error in four folders, and says it once, with how many captures share it
// and their first names shortened; the whole message stays a few lines.
TEST_F(Actions, UneCauseDansPlusieursDossiersEstDiteUneFoisEtBrievement) {
  const std::string titre(190, 'x');
  std::vector<std::unique_ptr<DossierEnLectureSeule>> figes;
  for (const std::string mois : {"2024-01", "2024-02", "2024-03", "2024-04"}) {
    for (const char seconde : {'1', '2', '3'})
      poser_fichier(racine / ".originaux" / mois / (mois + "-01 10.00.0" + seconde + " " + titre + ".png"), "png");
    figes.push_back(std::make_unique<DossierEnLectureSeule>(racine / ".originaux" / mois,
                                                            DossierEnLectureSeule::Genre::LectureSeuleAvecSonContenu));
    if (!figes.back()->pret()) GTEST_SKIP() << "no folder can be made read-only here";
  }
  // Why the system refuses a file there: read-only, or (not root) denied.
  const int sonde = ::open((figes[0]->chemin() / "sonde").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_LT(sonde, 0);
  const std::string cause = texte_affichable(std::error_code(errno, std::system_category()));
  Gestionnaire g = vue();
  const auto& entrees = g.derniere_lecture->sans_image;
  ASSERT_EQ(entrees.size(), 12u);
  const std::string noms = textes().et_n_autres(textes().guillemets(nom_cite(entrees[0].nom)) + ", " +
                                                    textes().guillemets(nom_cite(entrees[1].nom)) + ", " +
                                                    textes().guillemets(nom_cite(entrees[2].nom)),
                                                9);
  appliquer_action(g, action::MettreLesOriginauxALaCorbeille{});
  ASSERT_TRUE(g.message);
  EXPECT_EQ(g.message->texte, textes().corbeille_rien_deplace(textes().raison_de_plusieurs(cause, 12, noms)));
  EXPECT_LT(g.message->texte.size(), 300u);
  EXPECT_EQ(dans_la_corbeille(), 0u);
  attendre_la_lecture(g);
}

// A capture whose month folder of originals, or ".originaux" itself (moved to another disk), was
// replaced by a link to a folder outside holding its original and document, its visible image in
// place: the view's notice says that link is not followed, as it says of a linked month of visible
// images, and the capture's state line says the same, never that it has no document.
TEST_F(Actions, UnMoisDOriginauxQuiEstUnLienEstNommeEtSonDocumentPasDitAbsent) {
  for (const bool tous : {false, true}) {
    SCOPED_TRACE(tous ? ".originaux" : "month");
    fs::remove_all(racine);
    fs::remove_all(d / "ailleurs");
    const CheminsDeCapture c = ranger(1)[0];
    const fs::path lien = tous ? racine / ".originaux" : c.document.parent_path(), ailleurs = d / "ailleurs";
    fs::rename(lien, ailleurs);
    fs::create_directory_symlink(ailleurs, lien);
    Gestionnaire g = vue();
    const std::string pourquoi = formater_libelle_valeur(lien, textes().lien_non_suivi);
    const std::optional<AvisDeGrille> avis = avis_de_la_grille(g, textes());
    ASSERT_TRUE(avis);
    EXPECT_EQ(avis->texte, textes().illisible(pourquoi));
    appliquer_action(g, action::Selectionner{c.image});
    const std::string details = ligne_d_etat(g, textes()).details;
    EXPECT_TRUE(details.ends_with(pourquoi)) << details;
    EXPECT_EQ(details.find(textes().sans_document_infobulle), std::string::npos) << details;
  }
}

// A month folder the user cannot read (no permission on it; read as "nobody" when the test runs as
// root), of visible images or of originals: the notice names it once with why, says no image is
// gone and offers no button that could only be refused; the captures whose images or documents it
// holds are said to be out of reach with the same words, never to have none.
TEST_F(Actions, UnMoisIllisibleEstNommeEtSesCapturesNeSontPasDitesPerdues) {
  for (const bool originaux : {false, true}) {
    SCOPED_TRACE(originaux ? "originals" : "visible images");
    fs::remove_all(racine);
    const std::vector<CheminsDeCapture> c = ranger(3);
    const fs::path mois = originaux ? c[0].document.parent_path() : c[0].image.parent_path();
    for (const fs::path& p : {d.chemin(), racine, racine / ".originaux"}) fs::permissions(p, fs::perms(0755));
    fs::permissions(mois, fs::perms::none);
    // What the view would say: its notice, whether it has buttons, and of each capture listed why
    // its image (or its document) is not seen.
    const auto dit = essai::dans_un_enfant(
        [&] {
          Gestionnaire g;
          g.derniere_lecture = lire_bibliotheque(racine);
          const std::optional<AvisDeGrille> avis = avis_de_la_grille(g, textes());
          std::string texte = avis ? avis->texte + (avis->avec_boutons ? " [buttons]" : "") : "-";
          for (const EntreeBibliotheque& e : g.derniere_lecture->visibles) texte += "\n" + e.erreur_document.value_or("-");
          for (const EntreeBibliotheque& e : g.derniere_lecture->sans_image) texte += "\n" + e.image_non_suivie.value_or("-");
          return texte;
        },
        {{}, {}, true, false});
    fs::permissions(mois, fs::perms(0755));
    if (!dit) GTEST_SKIP() << "no child can be run as nobody here";
    const std::string pourquoi =
        fmt::format("{} : {}", mois.string(), std::make_error_code(std::errc::permission_denied).message());
    EXPECT_EQ(*dit, textes().illisible(pourquoi) + "\n" + pourquoi + "\n" + pourquoi + "\n" + pourquoi);
  }
}

// A folder of the user's standing at a capture's document's name is none of the capture's files:
// moving the capture to the bin, or its original left without a visible image, takes the capture's
// files and leaves that folder where it is, with what it holds.
TEST_F(Actions, UnDossierALaPlaceDuDocumentNEstPasJete) {
  for (const bool sans_image : {false, true}) {
    SCOPED_TRACE(sans_image ? "originals" : "capture");
    fs::remove_all(racine);
    const CheminsDeCapture c = ranger(1)[0];
    fs::remove(c.document);
    poser_fichier(c.document / "notes.txt", "à garder");
    if (sans_image) fs::remove(c.image);
    Gestionnaire g = vue();
    const std::size_t deja = dans_la_corbeille();
    if (sans_image) {
      appliquer_action(g, action::MettreLesOriginauxALaCorbeille{});
    } else {
      appliquer_action(g, action::Selectionner{c.image});
      appliquer_action(g, action::MettreALaCorbeille{});
    }
    ASSERT_TRUE(g.message);
    EXPECT_EQ(g.message->genre, GenreMessage::Information) << g.message->texte;
    EXPECT_EQ(dans_la_corbeille(), deja + (sans_image ? 1 : 2));
    EXPECT_EQ(contenu_de(c.document / "notes.txt"), "à garder");
    attendre_la_lecture(g);
  }
}

// A capture whose filing is recorded (its original and document in place, its image not yet): no
// read lists it as one whose image is gone; once that filing has failed and left its record so
// marked, with files it could not take back, the read lists them. Its image gone and listed so,
// then put back by another holder of the capture's lock (a copy restoring it) while Move the
// Originals to the Bin runs: the move waits for the lock, finds the image, and keeps the capture
// whole.
TEST_F(Actions, UneCaptureEnCoursDeRangementNEstNiDiteEffaceeNiJetee) {
  const CheminsDeCapture c = ranger(1)[0];
  const std::string image = contenu_de(c.image);
  fs::remove(c.image);
  const EntreeBibliotheque e = lire_bibliotheque(racine).sans_image.at(0);
  for (const bool echec : {false, true}) {
    SCOPED_TRACE(echec ? "left by a failure" : "under way");
    auto releve = OperationEnregistree::commencer_classement(racine, {e.mois, e.nom}, contenu_de(c.document));
    ASSERT_TRUE(releve) << releve.error();
    if (echec) releve->laisser();
    Gestionnaire g = vue();
    EXPECT_EQ(g.derniere_lecture->sans_image.size(), echec ? 1u : 0u);
    const std::optional<AvisDeGrille> avis = avis_de_la_grille(g, textes());
    ASSERT_EQ(avis.has_value(), echec);
    EXPECT_TRUE(!avis || avis->avec_boutons);
    releve->terminer();
  }

  Gestionnaire g = vue();
  ASSERT_EQ(g.derniere_lecture->sans_image.size(), 1u);
  auto originaux = plateforme::DossierTenu::ouvrir(c.document.parent_path());
  ASSERT_TRUE(originaux);
  std::optional<plateforme::VerrouDeDossier> verrou(std::in_place, *originaux);
  std::atomic<pid_t> fil{0};
  std::atomic<bool> fini{false};
  std::thread jeter([&] {
    fil = ::gettid();
    appliquer_action(g, action::MettreLesOriginauxALaCorbeille{});
    fini = true;
  });
  EXPECT_TRUE(attendre_que([&] { return fini || (fil != 0 && dans_l_appel(fil, SYS_flock)); }));
  EXPECT_FALSE(fini) << "the originals went without waiting for the capture's lock";
  poser_fichier(c.image, image);
  const auto entiere = arbre_de(racine);
  verrou.reset();
  jeter.join();
  ASSERT_TRUE(g.message);
  EXPECT_EQ(g.message->texte, textes().corbeille_rien_deplace(textes().aucun_original_sans_image));
  EXPECT_EQ(arbre_de(racine), entiere);
  EXPECT_EQ(dans_la_corbeille(), 0u);
  attendre_la_lecture(g);
  EXPECT_EQ(g.derniere_lecture->visibles.size(), 1u);
}

// A capture moved to the bin where its visible image cannot go: its month folder read-only (bound
// onto itself read-only), checked before anything moves; or on a full disk of its own, whose bin
// takes no info file, after its original and document went to the user's bin. Either way the
// capture is whole where it was, nothing of it in a bin and no record of the move left, and the
// message says nothing moved, and why. As root, in a mount namespace of the test's own.
TEST_F(Actions, UneCorbeilleOuLImageNePeutAllerLaisseLaCaptureEntiere) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace of its own for the test";
  enum class Refus { LectureSeule, Plein };
  for (const Refus refus : {Refus::LectureSeule, Refus::Plein}) {
    SCOPED_TRACE(refus == Refus::LectureSeule ? "read-only" : "full");
    fs::remove_all(racine);
    fs::remove_all(d / "donnees");
    const CheminsDeCapture c = ranger(1)[0];
    const fs::path mois = c.image.parent_path();
    const std::string image = contenu_de(c.image);
    const struct Demontage {
      fs::path point;
      ~Demontage() { ::umount2(point.c_str(), MNT_DETACH); }
    } demontage{mois};
    std::string pourquoi;
    if (refus == Refus::LectureSeule) {
      if (::mount(mois.c_str(), mois.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(nullptr, mois.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "no read-only bind mount here";
      pourquoi = texte_chemin_et_erreur(mois, std::make_error_code(std::errc::read_only_file_system));
    } else {
      if (::mount("tmpfs", mois.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
      poser_fichier(c.image, image);
      std::ofstream remplissage(mois / "remplissage", std::ios::binary);
      const std::string page(4096, 'x');
      while (remplissage.write(page.data(), page.size()) && remplissage.flush()) {
      }
      pourquoi = texte_chemin_et_erreur(fs::canonical(mois) / (".Trash-" + std::to_string(::getuid())) / "info",
                                        std::make_error_code(std::errc::no_space_on_device));
    }
    const auto originaux = arbre_de(racine / ".originaux");
    Gestionnaire g = vue();
    appliquer_action(g, action::Selectionner{c.image});
    appliquer_action(g, action::MettreALaCorbeille{});
    ASSERT_TRUE(g.message);
    EXPECT_EQ(g.message->genre, GenreMessage::Echec);
    EXPECT_EQ(g.message->texte, textes().corbeille_rien_deplace(pourquoi));
    EXPECT_EQ(arbre_de(racine / ".originaux"), originaux);
    EXPECT_EQ(contenu_de(c.image), image);
    EXPECT_EQ(dans_la_corbeille(), 0u);
    const fs::path infos = d / "donnees" / "Trash" / "info";
    if (fs::exists(infos)) EXPECT_TRUE(noms_dans(infos).empty());
    attendre_la_lecture(g);
    ASSERT_EQ(g.derniere_lecture->visibles.size(), 1u);
    EXPECT_TRUE(g.derniere_lecture->visibles[0].a_document && g.derniere_lecture->visibles[0].a_original);
  }
}

// Restoring rebuilds what is missing, and says 0 when nothing is; throwing away the originals
// spares a capture whose visible image came back after the read. The drawer does neither bin
// action.
TEST_F(Actions, RestaurerEtJeterLesOriginaux) {
  const auto chemins = ranger(3);
  Gestionnaire g = vue();
  appliquer_action(g, action::RestaurerLesImages{});
  EXPECT_EQ(g.message->texte, textes().images_restaurees(0));

  fs::remove(chemins[0].image);
  fs::remove(chemins[1].image);
  lancer_lecture_bibliotheque(g);
  attendre_la_lecture(g);
  ASSERT_EQ(g.derniere_lecture->sans_image.size(), 2u);

  Gestionnaire tiroir = vue(ModeBibliotheque::Tiroir);
  appliquer_action(tiroir, action::MettreLesOriginauxALaCorbeille{});
  appliquer_action(tiroir, action::MettreALaCorbeille{});
  EXPECT_FALSE(tiroir.message);
  EXPECT_EQ(dans_la_corbeille(), 0u);

  // One image comes back behind the view's back.
  ASSERT_TRUE(restaurer_image_visible(g.derniere_lecture->sans_image[1], ChoixDeFiligrane{}));
  appliquer_action(g, action::MettreLesOriginauxALaCorbeille{});
  EXPECT_EQ(g.message->genre, GenreMessage::Information);
  EXPECT_EQ(g.message->texte, textes().originaux_mis_a_la_corbeille);
  EXPECT_EQ(dans_la_corbeille(), 2u);
  EXPECT_TRUE(fs::exists(chemins[0].document));
  EXPECT_FALSE(fs::exists(chemins[1].document));
  attendre_la_lecture(g);
  EXPECT_EQ(g.derniere_lecture->visibles.size(), 3u - 1u);
  EXPECT_TRUE(g.derniere_lecture->sans_image.empty());

  fs::remove(chemins[2].image);
  lancer_lecture_bibliotheque(g);
  attendre_la_lecture(g);
  appliquer_action(g, action::RestaurerLesImages{});
  EXPECT_EQ(g.message->texte, textes().images_restaurees(1));
  EXPECT_TRUE(fs::exists(chemins[2].image));

  // An entry whose document and original went since the read (to the bin, from another copy) has
  // nothing to restore, and that is no failure; the others are restored.
  fs::remove(chemins[2].image);
  fs::remove(chemins[0].image);
  lancer_lecture_bibliotheque(g);
  attendre_la_lecture(g);
  for (const auto& e : g.derniere_lecture->sans_image) {
    if (e.fichier_image == chemins[2].image) {
      ASSERT_TRUE(mettre_a_la_corbeille(e, corbeille_systeme));
    }
  }
  appliquer_action(g, action::RestaurerLesImages{});
  EXPECT_EQ(g.message->genre, GenreMessage::Information);
  EXPECT_EQ(g.message->texte, textes().images_restaurees(1));
  EXPECT_TRUE(fs::exists(chemins[0].image));
  EXPECT_FALSE(fs::exists(chemins[2].image));
}

// The annotated image is made once per capture, stamp and settings revision.
TEST_F(Actions, LImageOuverteNeSeRefaitQueSiQuelqueChoseAChange) {
  const auto chemins = ranger(2);
  Gestionnaire g = vue();
  EXPECT_EQ(preparer_image_ouverte(g), nullptr);
  g.selection = chemins[0].image;
  const ImageOuverte* ouverte = preparer_image_ouverte(g);
  ASSERT_NE(ouverte, nullptr);
  EXPECT_EQ(ouverte->image.image, une_capture(1));
  auto apercu = coeur::decoder_png(ouverte->apercu_png);
  ASSERT_TRUE(apercu);
  EXPECT_EQ(apercu->image.largeur, 96u);  // already within 192 × 192
  EXPECT_FALSE(g.lecture);                // the file is as the read saw it

  const auto marquer = [&] { g.image_ouverte->apercu_png = {42}; };
  const auto refaite = [&] { return preparer_image_ouverte(g)->apercu_png != std::vector<std::uint8_t>{42}; };
  marquer();
  EXPECT_FALSE(refaite());
  magasin->verrouiller()->revision = 2;
  EXPECT_TRUE(refaite());
  marquer();
  g.selection = chemins[1].image;
  EXPECT_TRUE(refaite());
  // The visible image rewritten since the read: made again, and the library read again.
  marquer();
  ASSERT_TRUE(rendre_image_visible(chemins[1], un_filigrane()));
  lancer_lecture_bibliotheque(g);
  attendre_la_lecture(g);
  EXPECT_FALSE(g.image_ouverte);  // the read dropped it
  g.image_ouverte = ImageOuverte{chemins[1].image, {}, {42}, Estampille{1, 1}, 2};
  EXPECT_TRUE(refaite());

  // A capture that cannot be read says so and keeps the previous image.
  g.selection = chemins[0].image;
  poser_fichier(chemins[0].document, "{");
  EXPECT_EQ(preparer_image_ouverte(g), nullptr);
  ASSERT_TRUE(g.message);
  EXPECT_EQ(g.message->genre, GenreMessage::Echec);
  EXPECT_TRUE(g.image_ouverte);
}

// Copying puts the image on the clipboard; a watermark setting that cannot be applied still
// copies and says why, as a failure.
TEST_F(Actions, Copier) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the clipboard";
  const auto chemins = ranger(1);
  Gestionnaire g = vue();
  appliquer_action(g, action::Copier{});
  EXPECT_FALSE(g.message);  // nothing selected
  appliquer_action(g, action::Selectionner{chemins[0].image});
  appliquer_action(g, action::Copier{});
  ASSERT_TRUE(g.message);
  EXPECT_EQ(g.message->genre, GenreMessage::Information);
  EXPECT_EQ(g.message->texte, suffixe_filigrane(textes().copiee, textes().colle_ou_tu_veux, ChoixDeFiligrane{}));
  EXPECT_TRUE(lire_instant(ctx, id_reussite(REUSSITE_COPIER_BIBLIOTHEQUE)));

  magasin->verrouiller()->filigrane_copie = ChoixDeFiligrane::Erreur{"le logo manque"};
  appliquer_action(g, action::Copier{});
  EXPECT_EQ(g.message->genre, GenreMessage::Echec);
  EXPECT_NE(g.message->texte.find("le logo manque"), std::string::npos);
  auto colle = plateforme::lire_presse_papiers();
  ASSERT_TRUE(colle) << colle.error().detail;
  ASSERT_TRUE(std::holds_alternative<coeur::ImageRvba>(*colle));
  EXPECT_EQ(std::get<coeur::ImageRvba>(*colle), une_capture(1));
}

// With nothing selected the library folder is made when missing, then opened; without any file
// manager the failure says so.
TEST_F(Actions, MontrerLeDossier) {
  Gestionnaire g = vue();
  fs::create_directories(d / "vide");
  Variable chemin{"PATH", (d / "vide").string()};
  Variable bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  Variable execution{"XDG_RUNTIME_DIR", (d / "vide").string()};
  ASSERT_FALSE(fs::exists(racine));
  appliquer_action(g, action::Montrer{});
  EXPECT_TRUE(fs::is_directory(racine));
  ASSERT_TRUE(g.message);
  EXPECT_EQ(g.message->genre, GenreMessage::Echec);
  EXPECT_EQ(g.message->texte.rfind(textes().dossier_ne_s_ouvre_pas(""), 0), 0u) << g.message->texte;
}

TEST_F(Actions, RequetesAuProprietaire) {
  const auto chemins = ranger(1);
  Gestionnaire g = vue();
  appliquer_action(g, action::Annoter{});
  appliquer_action(g, action::Selectionner{d / "ailleurs.png"});
  appliquer_action(g, action::Annoter{});
  EXPECT_TRUE(g.requetes.empty());
  appliquer_action(g, action::Selectionner{chemins[0].image});
  appliquer_action(g, action::Annoter{});
  appliquer_action(g, action::OuvrirLaFenetre{});
  EXPECT_EQ(g.requetes, (std::vector<std::optional<fs::path>>{chemins[0].image, std::nullopt}));
  std::lock_guard l(noyau->m_planif);
  EXPECT_TRUE(noyau->attentes.contains(boite::ID_RACINE));
}

}  // namespace
