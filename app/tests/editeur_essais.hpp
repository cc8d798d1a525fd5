// What the editor's tests share: an editor state without a window (its render thread real, its
// drawer the reason text), captures filed in a library or lying as plain images, and PNG bytes.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "annotations_de_test.hpp"
#include "bibliotheque/classement.hpp"
#include "bibliotheque_essais.hpp"
#include "dossier_temporaire.hpp"
#include "editeur/enregistrement.hpp"
#include "editeur/etat.hpp"
#include "langue.hpp"
#include "plateforme/fichiers.hpp"
#include "selecteur_factice.hpp"

namespace essai_editeur {

using essai::SelecteurFactice;

// The interface in English for the messages the tests read.
inline void en_anglais() { kestrani::installer_langue(std::string("en"), {}); }

// A store whose two moments give these choices.
inline kestrani::Magasin magasin(kestrani::ChoixDeFiligrane copie = kestrani::ChoixDeFiligrane::Aucun{},
                                 kestrani::ChoixDeFiligrane enregistrement = kestrani::ChoixDeFiligrane::Aucun{}) {
  kestrani::MagasinDeConfiguration valeur;
  valeur.filigrane_copie = std::move(copie);
  valeur.filigrane_enregistrement = std::move(enregistrement);
  return std::make_shared<kestrani::MagasinPartage>(std::move(valeur));
}

// An editor as nouvel_editeur makes it, without a toolkit: no library drawer.
inline kestrani::EtatEditeur editeur(kestrani::Magasin m = magasin()) {
  kestrani::EtatEditeur e;
  e.fil_de_rendu = kestrani::demarrer_fil_de_rendu(kestrani::rendeur_progressif(), [] {});
  e.tiroir = std::string("no library here");
  e.magasin_configuration = std::move(m);
  return e;
}

inline std::vector<std::uint8_t> png_de(const coeur::ImageRvba& image) { return *coeur::encoder_png(image); }

inline void poser_octets(const std::filesystem::path& chemin, const std::vector<std::uint8_t>& octets) {
  poser_fichier(chemin, std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()));
}

// A capture filed in the library under `racine`, its document holding these annotations.
inline kestrani::CheminsDeCapture capture_rangee(const std::filesystem::path& racine,
                                                 std::vector<coeur::Annotation> annotations = {},
                                                 std::uint32_t graine = 1) {
  auto chemins = kestrani::ranger_capture(racine, une_capture(graine), a_la_seconde(graine % 60),
                                          provenance_de("Firefox"), kestrani::ChoixDeFiligrane::Aucun{});
  EXPECT_TRUE(chemins.has_value());
  if (!annotations.empty()) {
    coeur::Document d = *coeur::lire_document(contenu_de(chemins->document));
    d.annotations = std::move(annotations);
    poser_fichier(chemins->document, coeur::ecrire_document(d));
  }
  return *chemins;
}

// The original beside a library capture's document.
inline std::filesystem::path original_de(const kestrani::CheminsDeCapture& c) {
  return c.document.parent_path() / c.image.filename();
}

// A plain image written at `chemin`; its PNG bytes.
inline std::vector<std::uint8_t> image_simple(const std::filesystem::path& chemin, std::uint32_t graine = 7) {
  std::vector<std::uint8_t> png = png_de(une_capture(graine, 40, 30));
  poser_octets(chemin, png);
  return png;
}

// Draws an arrow on the open capture, as a gesture would, with its undo step.
inline void annoter(kestrani::EtatEditeur& e) {
  kestrani::Instantane avant = kestrani::instantane(e.edition->modele);
  e.edition->modele.document.annotations.push_back(essai::fleche({2, 2}, {20, 20}));
  kestrani::enregistrer_annulation(e.edition->modele, std::move(avant));
}

// Opens a path in the editor and waits for the first picture of the render thread.
inline void ouvrir(kestrani::EtatEditeur& e, const std::filesystem::path& chemin) {
  kestrani::ouvrir_source(e, kestrani::SourceOuverture{kestrani::SourceOuverture::Chemin{chemin}});
}

// Runs the render step of frames until a result is taken in (or 20 s passed).
inline bool attendre_un_rendu(kestrani::EtatEditeur& e, std::uint32_t cote_max = 16384) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  kestrani::envoyer_si_change(e);
  while (std::chrono::steady_clock::now() < limite) {
    if (auto r = kestrani::dernier_resultat_de_rendu(e.fil_de_rendu)) {
      kestrani::accepter_resultat(e, std::move(*r), cote_max);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Waits for the chooser the editor opened and hands its answer on, as the editor's next frames
// do; when the desktop offers none, the editor's own chooser is left open.
inline void attendre_le_choix(kestrani::EtatEditeur& e) {
  if (!e.dialogue) return;
  if (auto reponse = e.dialogue->selecteur.attendre()) kestrani::repondre_au_dialogue(e, std::move(*reponse));
}

// Saves the capture, the chooser's answer awaited when one opens; whether it was saved.
inline bool enregistrer_en_attendant(kestrani::EtatEditeur& e) {
  bool enregistree = false;
  kestrani::enregistrer_capture_puis(e, [&](kestrani::EtatEditeur&) { enregistree = true; });
  attendre_le_choix(e);
  return enregistree;
}

}  // namespace essai_editeur
