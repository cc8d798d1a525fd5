// The editor window's state: render results taken in or ignored, render jobs sent only for a new
// document, the title's unsaved mark, closing and the question about unsaved changes.
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "editeur/enregistrement.hpp"
#include "editeur_essais.hpp"

using namespace kestrani;
using namespace essai_editeur;
namespace fs = std::filesystem;

namespace {

class Etat : public ::testing::Test {
 protected:
  void SetUp() override {
    en_anglais();
    image_simple(dossier_ / "a.png", 1);
    image_simple(dossier_ / "b.png", 2);
  }
  static ResultatDeRendu image(std::uint64_t numero, std::uint32_t largeur = 40, std::uint32_t hauteur = 30) {
    ResultatDeRendu r;
    r.numero = numero;
    r.image = coeur::ChangementDImage{std::make_shared<const coeur::ImageRvba>(coeur::ImageRvba{
                                          largeur, hauteur, std::vector<std::uint8_t>(std::size_t(largeur) * hauteur * 4, 9)}),
                                      {}};
    r.disposition = {largeur, hauteur, 0, 0};
    return r;
  }

  DossierTemporaire dossier_;
};

TEST_F(Etat, AResultIsShownOnlyWhenNewerThanTheShownOneAndOfTheOpenCapture) {
  EtatEditeur e = editeur();
  EXPECT_FALSE(accepter_resultat(e, image(1), 16384).has_value());  // no capture open
  ouvrir(e, dossier_ / "a.png");
  e.fil_de_rendu.numero = 5;  // jobs 1 to 5 were sent for a.png
  ouvrir(e, dossier_ / "b.png");
  ASSERT_EQ(e.edition->premier_travail, 6u);
  e.message.reset();

  // A late result of a.png; rectangles with no picture of b.png shown to lay them over; then b.png's
  // picture.
  EXPECT_FALSE(accepter_resultat(e, image(5), 16384).has_value());
  ResultatDeRendu morceaux;
  morceaux.numero = 6;
  morceaux.image = coeur::ChangementDImage{nullptr, {coeur::MorceauDImage{0, 0, 1, 1, {1, 2, 3, 4}}}};
  morceaux.disposition = {40, 30, 0, 0};
  EXPECT_FALSE(accepter_resultat(e, morceaux, 16384).has_value());
  ResultatDeRendu encadre = image(7, 60, 50);
  encadre.disposition = {60, 50, 10, 12};
  encadre.encadre = true;
  EXPECT_TRUE(accepter_resultat(e, std::move(encadre), 16384).has_value());
  EXPECT_EQ(e.edition->dernier_affiche, 7u);
  EXPECT_EQ(e.edition->taille_rendue, (std::array<std::uint32_t, 2>{60, 50}));
  EXPECT_EQ(e.edition->origine_dans_le_rendu, (std::array<std::uint32_t, 2>{10, 12}));
  EXPECT_TRUE(e.edition->avec_cadre);
  // Older than the one shown, or the same again.
  EXPECT_FALSE(accepter_resultat(e, image(6), 16384).has_value());
  EXPECT_FALSE(accepter_resultat(e, image(7), 16384).has_value());
  EXPECT_FALSE(e.message.has_value());

  // Refused ones say why and keep what is shown.
  ResultatDeRendu echec;
  echec.numero = 8;
  echec.image = std::string("document invalide : annotation n° 1 (fleche) : x");
  EXPECT_FALSE(accepter_resultat(e, std::move(echec), 16384).has_value());
  EXPECT_EQ(e.message->texte, "Rendering failed — document invalide : annotation n° 1 (fleche) : x");
  EXPECT_EQ(e.message->genre, GenreMessage::Echec);
  EXPECT_FALSE(accepter_resultat(e, image(9, 20000, 100), 16384).has_value());
  EXPECT_EQ(e.message->texte,
            "Image of 20000 × 100 pixels: larger than this screen can display (16384 pixels per side at most)");
  EXPECT_EQ(e.edition->dernier_affiche, 7u);
  EXPECT_EQ(e.edition->taille_rendue, (std::array<std::uint32_t, 2>{60, 50}));
  EXPECT_TRUE(accepter_resultat(e, image(10), 16384).has_value());
  EXPECT_FALSE(e.edition->avec_cadre);
  morceaux.numero = 11;
  EXPECT_TRUE(accepter_resultat(e, morceaux, 16384).has_value());
  EXPECT_EQ(e.edition->dernier_affiche, 11u);
  // With a picture shown, the canvas has nothing to explain.
  EXPECT_FALSE(e.edition->rendu_impossible);
}

// Before a capture's first picture, a refused result ends the spinner: the canvas tells why,
// until a picture comes.
TEST_F(Etat, ARefusedFirstPictureEndsTheSpinnerWithTheReason) {
  EtatEditeur e = editeur();
  ResultatDeRendu echec;
  echec.numero = 1;
  echec.image = std::string("mémoire insuffisante");
  const std::pair<ResultatDeRendu, std::string> cas[] = {
      {echec, "Rendering failed — mémoire insuffisante"},
      {image(1, 20000, 100), "Image of 20000 × 100 pixels: larger than this screen can display (16384 pixels per side at most)"},
  };
  for (const auto& [resultat, raison] : cas) {
    SCOPED_TRACE(raison);
    ouvrir(e, dossier_ / "a.png");
    ResultatDeRendu r = resultat;
    r.numero = e.edition->premier_travail;
    EXPECT_FALSE(accepter_resultat(e, std::move(r), 16384).has_value());
    EXPECT_EQ(e.edition->rendu_impossible, raison);
    EXPECT_EQ(e.message->texte, raison);
    EXPECT_TRUE(accepter_resultat(e, image(e.edition->premier_travail + 1), 16384).has_value());
    EXPECT_FALSE(e.edition->rendu_impossible);
    e.fil_de_rendu.numero = e.edition->premier_travail + 1;
  }
}

TEST_F(Etat, ACapMetIsToldOnceAsAFailure) {
  EtatEditeur e = editeur();
  annoncer_plafond(e);  // no capture open: nothing
  EXPECT_FALSE(e.message);
  ouvrir(e, dossier_ / "a.png");
  const std::pair<Plafond, std::string> cas[] = {
      {Plafond::Annotations, "A capture holds at most 10000 annotations: this one isn't added"},
      {Plafond::PointsDuTrait, "This stroke stops here: it can hold at most 100000 points"},
      {Plafond::PointsDuDocument, "This stroke stops here: the strokes and outlines of a capture hold at most 500000 points"},
  };
  for (const auto& [plafond, texte] : cas) {
    e.message.reset();
    e.edition->modele.plafond_atteint = plafond;
    annoncer_plafond(e);
    ASSERT_TRUE(e.message);
    EXPECT_EQ(e.message->texte, texte);
    EXPECT_EQ(e.message->genre, GenreMessage::Echec);
    EXPECT_FALSE(e.edition->modele.plafond_atteint);
    e.message.reset();
    annoncer_plafond(e);
    EXPECT_FALSE(e.message);
  }
}

// An original let go that can no longer be taken back (its other holder gone, no texture to read
// it from, its bytes spoilt): the first frame that needs it says why, once, and the frames after
// do not try again; a save tries again and says why it failed. Once it can be had again, a save
// takes it back, and the frames render again.
TEST_F(Etat, AnOriginalThatCannotBeTakenBackIsToldOnceAndNotSoughtAtEachFrame) {
  EtatEditeur e = editeur();
  ouvrir(e, dossier_ / "a.png");
  ASSERT_TRUE(attendre_un_rendu(e));
  SessionEditeur& s = *e.edition;
  const std::vector<std::uint8_t> octets = s.capture_ouverte.octets_original;
  const coeur::OriginalCharge& charge = *s.capture_ouverte.original;
  s.original_lache =
      OriginalLache{{}, charge.empreinte, charge.avertissements, charge.image.largeur, charge.image.hauteur};
  s.capture_ouverte.original.reset();
  s.capture_ouverte.octets_original = {1, 2, 3};
  const std::string raison = coeur::afficher_erreur(
      coeur::original_depuis_octets(s.capture_ouverte.document.origine, s.capture_ouverte.octets_original).error());

  annoter(e);
  e.message.reset();
  EXPECT_FALSE(envoyer_si_change(e));
  ASSERT_TRUE(e.message);
  EXPECT_EQ(e.message->texte, "Rendering failed — " + raison);
  EXPECT_EQ(e.message->genre, GenreMessage::Echec);
  // The frames after neither say it again nor try again, even once the bytes could be decoded.
  e.message.reset();
  s.capture_ouverte.octets_original = octets;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(envoyer_si_change(e));
  EXPECT_FALSE(e.message);
  EXPECT_FALSE(s.capture_ouverte.original);

  s.capture_ouverte.octets_original = {1, 2, 3};
  EXPECT_FALSE(enregistrer_en_attendant(e));
  ASSERT_TRUE(e.message);
  EXPECT_EQ(e.message->texte, "Couldn't save — " + raison);

  s.capture_ouverte.octets_original = octets;
  EXPECT_TRUE(enregistrer_en_attendant(e));
  EXPECT_TRUE(s.capture_ouverte.original);
  EXPECT_TRUE(envoyer_si_change(e));
}

TEST_F(Etat, AJobIsSentForEachNewDocumentOnly) {
  EtatEditeur e = editeur();
  EXPECT_FALSE(envoyer_si_change(e));
  ouvrir(e, dossier_ / "a.png");
  EXPECT_TRUE(envoyer_si_change(e));
  EXPECT_FALSE(envoyer_si_change(e));
  EXPECT_EQ(e.fil_de_rendu.numero, 1u);
  annoter(e);
  EXPECT_TRUE(envoyer_si_change(e));
  EXPECT_EQ(e.edition->dernier_envoye, e.edition->modele.document);
  // Undone: the document differs from the last sent again.
  annuler(e.edition->modele);
  EXPECT_TRUE(envoyer_si_change(e));
  EXPECT_FALSE(envoyer_si_change(e));
  EXPECT_EQ(e.fil_de_rendu.numero, 3u);

  // The render thread answers with the newest picture of the document.
  ASSERT_TRUE(attendre_un_rendu(e));
  EXPECT_GE(e.edition->dernier_affiche, 1u);
}

TEST_F(Etat, TheTitleCarriesTheUnsavedMarkUntilUndoneOrSaved) {
  EtatEditeur e = editeur();
  EXPECT_EQ(titre_de_l_editeur(e), "Editor — Kestrani");
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  ouvrir(e, c.image);
  const std::string nom = c.image.filename().string();
  EXPECT_EQ(titre_de_l_editeur(e), nom + " — Kestrani");
  annoter(e);
  EXPECT_EQ(titre_de_l_editeur(e), nom + " • — Kestrani");
  annuler(e.edition->modele);
  EXPECT_EQ(titre_de_l_editeur(e), nom + " — Kestrani");
  retablir(e.edition->modele);
  EXPECT_EQ(titre_de_l_editeur(e), nom + " • — Kestrani");
  ASSERT_TRUE(enregistrer_capture(e));
  EXPECT_EQ(titre_de_l_editeur(e), nom + " — Kestrani");

  // A pasted image is named after its original's file name.
  ouvrir_source(e, SourceOuverture{SourceOuverture::Image{une_capture(1, 8, 8)}});
  EXPECT_EQ(titre_de_l_editeur(e), e.edition->capture_ouverte.document.origine.fichier + " — Kestrani");
}

TEST_F(Etat, OpeningOverUnsavedChangesWaitsForTheAnswer) {
  EtatEditeur e = editeur();
  ouvrir_dans_editeur(e, dossier_ / "a.png");
  EXPECT_FALSE(e.action_en_attente.has_value());
  annoter(e);
  ouvrir_dans_editeur(e, dossier_ / "b.png");
  ouvrir_dans_editeur(e, dossier_ / "a.png");  // a second request replaces the first
  ASSERT_TRUE(e.action_en_attente.has_value());
  auto* ouvrir_a = std::get_if<ActionEnAttente::Ouvrir>(&e.action_en_attente->genre);
  ASSERT_NE(ouvrir_a, nullptr);
  EXPECT_EQ(std::get<SourceOuverture::Chemin>(ouvrir_a->source.genre).chemin, dossier_ / "a.png");
  EXPECT_EQ(e.edition->chemin_ouvert, dossier_ / "a.png");
  EXPECT_TRUE(modele_modifie(e.edition->modele));

  // Cancel drops it; Don't Save opens.
  repondre_a_la_question(e, ReponseALaQuestion::Annuler);
  EXPECT_FALSE(e.action_en_attente.has_value());
  EXPECT_TRUE(modele_modifie(e.edition->modele));
  ouvrir_dans_editeur(e, dossier_ / "b.png");
  repondre_a_la_question(e, ReponseALaQuestion::NePasEnregistrer);
  EXPECT_EQ(e.edition->chemin_ouvert, dossier_ / "b.png");
  EXPECT_FALSE(fs::exists(dossier_ / "a.json"));

  // Save writes, then opens.
  annoter(e);
  ouvrir_dans_editeur(e, dossier_ / "a.png");
  repondre_a_la_question(e, ReponseALaQuestion::Enregistrer);
  EXPECT_TRUE(fs::exists(dossier_ / "b.json"));
  EXPECT_EQ(e.edition->chemin_ouvert, dossier_ / "a.png");
}

TEST_F(Etat, SaveGoesOnOnlyWhenTheSaveSucceeded) {
  SelecteurFactice selecteur(dossier_.chemin());
  EtatEditeur e = editeur();
  ouvrir_source(e, SourceOuverture{SourceOuverture::Image{une_capture(1, 8, 8)}});
  annoter(e);
  ouvrir_dans_editeur(e, dossier_ / "a.png");
  selecteur.annuler();
  repondre_a_la_question(e, ReponseALaQuestion::Enregistrer);
  attendre_le_choix(e);
  EXPECT_FALSE(e.action_en_attente.has_value());
  EXPECT_FALSE(e.edition->chemin_ouvert.has_value());  // the pasted image stays

  demander_fermeture(e);
  EXPECT_TRUE(fermeture_en_attente(e));
  selecteur.repondre(dossier_ / "Shot");
  repondre_a_la_question(e, ReponseALaQuestion::Enregistrer);
  attendre_le_choix(e);
  EXPECT_TRUE(e.fermeture_permise);
  EXPECT_TRUE(fs::exists(dossier_ / "Shot.json"));
}

TEST_F(Etat, WithOurOwnChooserTheActionWaitsForItsAnswer) {
  SelecteurFactice selecteur(dossier_.chemin());
  selecteur.aucun();
  EtatEditeur e = editeur();
  ouvrir_source(e, SourceOuverture{SourceOuverture::Image{une_capture(1, 8, 8)}});
  annoter(e);
  const std::string nom = e.edition->capture_ouverte.document.origine.fichier;

  // Cancelled: nothing opens.
  ouvrir_dans_editeur(e, dossier_ / "a.png");
  repondre_a_la_question(e, ReponseALaQuestion::Enregistrer);
  attendre_le_choix(e);
  ASSERT_TRUE(e.dialogue.has_value());
  ASSERT_TRUE(e.dialogue->selecteur.interne());
  EXPECT_EQ(e.dialogue->selecteur.nom_interne(), nom);
  std::exchange(e.dialogue, std::nullopt)->suite(e, std::nullopt);
  EXPECT_FALSE(e.edition->chemin_ouvert.has_value());
  EXPECT_TRUE(modele_modifie(e.edition->modele));

  // Answered: saved, then closed.
  demander_fermeture(e);
  repondre_a_la_question(e, ReponseALaQuestion::Enregistrer);
  attendre_le_choix(e);
  ASSERT_TRUE(e.dialogue.has_value());
  ASSERT_TRUE(e.dialogue->selecteur.interne());
  EXPECT_FALSE(e.fermeture_permise);
  std::exchange(e.dialogue, std::nullopt)->suite(e, dossier_ / "Shot");
  EXPECT_TRUE(fs::exists(dossier_ / "Shot.json"));
  EXPECT_TRUE(e.fermeture_permise);
}

// The program quits and the user answers Save; the save waits for a place in our own chooser (a
// pasted capture) or for the question about a document changed elsewhere. All that while the close
// is still pending, so that the shell keeps the quit; it goes on once the save is done and is
// dropped when the save is not.
TEST_F(Etat, AQuitAnsweredSaveStaysPendingUntilItsSaveEnds) {
  struct Cas {
    const char* nom;
    bool collee;  // else the document beside a.png was written by another program meanwhile
    std::function<void(EtatEditeur&)> repondre;
    bool fermee;
    bool edits_gardees;
  };
  const std::vector<Cas> cas = {
      {"changed elsewhere, Replace", false, [](EtatEditeur& e) { repondre_au_conflit(e, ReponseAuConflit::Remplacer); },
       true, false},
      {"changed elsewhere, Cancel", false, [](EtatEditeur& e) { repondre_au_conflit(e, ReponseAuConflit::Annuler); },
       false, true},
      {"changed elsewhere, the other version opened", false,
       [](EtatEditeur& e) { repondre_au_conflit(e, ReponseAuConflit::OuvrirLAutre); }, false, false},
      {"pasted, the chooser's Save", true,
       [this](EtatEditeur& e) { repondre_au_dialogue(e, plateforme::ChoixDeFichier(dossier_ / "Shot")); }, true, false},
      {"pasted, the chooser's Cancel", true,
       [](EtatEditeur& e) { repondre_au_dialogue(e, plateforme::ChoixDeFichier(std::nullopt)); }, false, true},
  };
  SelecteurFactice selecteur(dossier_.chemin());
  selecteur.aucun();
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    fs::remove(dossier_ / "a.json");
    fs::remove(dossier_ / "Shot.json");
    EtatEditeur e = editeur();
    if (c.collee) ouvrir_source(e, SourceOuverture{SourceOuverture::Image{une_capture(1, 8, 8)}});
    else ouvrir(e, dossier_ / "a.png");
    annoter(e);
    if (!c.collee) poser_fichier(dossier_ / "a.json", coeur::ecrire_document(e.edition->capture_ouverte.document));

    demander_fermeture(e);
    repondre_a_la_question(e, ReponseALaQuestion::Enregistrer);
    attendre_le_choix(e);
    ASSERT_EQ(e.dialogue.has_value(), c.collee);
    ASSERT_EQ(e.modifie_ailleurs.has_value(), !c.collee);
    EXPECT_TRUE(fermeture_en_attente(e));
    EXPECT_FALSE(e.fermeture_permise);

    c.repondre(e);
    EXPECT_EQ(e.fermeture_permise, c.fermee);
    EXPECT_FALSE(fermeture_en_attente(e));
    EXPECT_EQ(modele_modifie(e.edition->modele), c.edits_gardees);
  }
}

// One file is asked for at a time: a request made while the chooser is open starts no second
// chooser, and the answer goes to what asked first.
TEST_F(Etat, ARequestWhileTheChooserIsOpenStartsNoOther) {
  SelecteurFactice selecteur(dossier_.chemin());
  selecteur.repondre(dossier_ / "Shot");
  EtatEditeur e = editeur();
  ouvrir_source(e, SourceOuverture{SourceOuverture::Image{une_capture(1, 8, 8)}});
  annoter(e);
  EXPECT_FALSE(enregistrer_capture(e));
  ASSERT_TRUE(e.dialogue.has_value());
  exporter_png(e);
  attendre_le_choix(e);
  EXPECT_FALSE(e.dialogue.has_value());
  EXPECT_EQ(selecteur.departs(), 1u);
  EXPECT_EQ(selecteur.arguments().find("--title=Export the Annotated Image\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(dossier_ / "Shot.json"));
  EXPECT_FALSE(modele_modifie(e.edition->modele));
}

// Closing the window or quitting while the desktop's chooser is open does not wait for it: the
// chooser is closed, its answer dropped, and the close goes on as usual (the question only about
// unsaved changes).
TEST_F(Etat, AClosingDuringTheChooserClosesItAndGoesOn) {
  struct Cas {
    const char* nom;
    bool (*fermer)(EtatEditeur&);
    bool modifie;
  };
  const std::vector<Cas> cas = {
      {"window closed, unchanged", [](EtatEditeur& e) { return fermeture_systeme(e); }, false},
      {"window closed, changed", [](EtatEditeur& e) { return fermeture_systeme(e); }, true},
      {"program quits, unchanged", [](EtatEditeur& e) { demander_fermeture(e); return fermeture_en_attente(e); }, false},
      {"program quits, changed", [](EtatEditeur& e) { demander_fermeture(e); return fermeture_en_attente(e); }, true},
  };
  SelecteurFactice selecteur(dossier_.chemin());
  selecteur.repondre(dossier_ / "Exported.png");
  selecteur.retenir();
  for (std::size_t i = 0; i < cas.size(); ++i) {
    const Cas& c = cas[i];
    SCOPED_TRACE(c.nom);
    EtatEditeur e = editeur();
    ouvrir(e, dossier_ / "a.png");
    if (c.modifie) annoter(e);
    exporter_png(e);
    ASSERT_TRUE(e.dialogue.has_value());
    while (selecteur.departs() == i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(c.fermer(e), c.modifie);  // held for the question
    EXPECT_FALSE(e.dialogue.has_value());
    EXPECT_EQ(e.fermeture_permise, !c.modifie);
    while (selecteur.fermetures() == i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(fs::exists(dossier_ / "Exported.png"));
}

TEST_F(Etat, ClosingAsksOnlyAboutUnsavedChanges) {
  {
    EtatEditeur e = editeur();
    EXPECT_FALSE(fermeture_systeme(e));  // nothing open
    EXPECT_TRUE(e.fermeture_permise);
  }
  EtatEditeur e = editeur();
  ouvrir(e, dossier_ / "a.png");
  annoter(e);
  EXPECT_TRUE(fermeture_systeme(e));
  EXPECT_FALSE(e.fermeture_permise);
  EXPECT_TRUE(fermeture_en_attente(e));
  repondre_a_la_question(e, ReponseALaQuestion::Annuler);
  EXPECT_FALSE(fermeture_en_attente(e));
  EXPECT_FALSE(e.fermeture_permise);
  EXPECT_TRUE(fermeture_systeme(e));
  repondre_a_la_question(e, ReponseALaQuestion::NePasEnregistrer);
  EXPECT_TRUE(e.fermeture_permise);
  EXPECT_TRUE(e.fermeture_confirmee);
  // A second request of the system passes without a question.
  e.fermeture_permise = false;
  EXPECT_FALSE(fermeture_systeme(e));
  EXPECT_TRUE(e.fermeture_permise);
}

}  // namespace
