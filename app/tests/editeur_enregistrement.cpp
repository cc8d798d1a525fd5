// Saving, exporting and copying from the editor: what is written where, what is never touched,
// and the messages, with and without the watermark.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/stat.h>

#include <barrier>
#include <fstream>
#include <functional>
#include <thread>

#include "bibliotheque/visible.hpp"
#include "capture/vignette.hpp"
#include "dossier_en_lecture_seule.hpp"
#include "editeur/enregistrement.hpp"
#include "editeur/saisie_de_texte.hpp"
#include "editeur_essais.hpp"
#include "rendu.hpp"

using namespace kestrani;
using namespace essai_editeur;
namespace fs = std::filesystem;

namespace {

class Enregistrement : public ::testing::Test {
 protected:
  void SetUp() override { en_anglais(); }


  DossierTemporaire dossier_;
  SelecteurFactice selecteur_{dossier_.chemin()};
};

// Why a save stopped, as a test prints it.
std::string raison(const EchecDEnregistrement& echec) {
  if (const auto* texte = std::get_if<std::string>(&echec)) return *texte;
  return "changed elsewhere";
}

// An editor with this library capture open and an arrow drawn on it.
EtatEditeur annotee(const CheminsDeCapture& c) {
  EtatEditeur e = editeur();
  ouvrir(e, c.image);
  EXPECT_TRUE(e.edition.has_value()) << (e.message ? e.message->texte : "");
  if (e.edition) annoter(e);
  return e;
}

// Folders at every temporary name a write of `cible` by this thread may take: that write fails.
// Their paths.
std::vector<fs::path> boucher_les_noms_provisoires(const fs::path& cible) {
  std::vector<fs::path> bouchons;
  for (std::uint32_t variante = 0; variante < plateforme::NOMS_PROVISOIRES_MAX; ++variante) {
    bouchons.push_back(cible.parent_path() / plateforme::nom_provisoire(cible.filename().string(), variante));
    fs::create_directory(bouchons.back());
  }
  return bouchons;
}

// The state of a file that must not change.
struct Empreinte {
  std::string octets;
  std::int64_t modification = 0;
  bool operator==(const Empreinte&) const = default;
};
Empreinte empreinte(const fs::path& p) {
  return {contenu_de(p), plateforme::metadonnees(p).value_or(plateforme::Metadonnees{}).modification};
}

TEST_F(Enregistrement, ALibraryCaptureRewritesItsVisibleImageAndDocumentNeverItsOriginal) {
  const ChoixDeFiligrane filigrane = un_filigrane();
  struct Cas {
    const char* nom;
    ChoixDeFiligrane choix;
    std::string suite;  // what follows "Saved in the library"
    GenreMessage genre;
  };
  const std::vector<Cas> cas = {
      {"none", ChoixDeFiligrane::Aucun{}, "", GenreMessage::Information},
      {"watermark", filigrane, ", with the watermark", GenreMessage::Information},
      {"reason", ChoixDeFiligrane::Erreur{"the logo is unreadable"}, ", without a watermark: the logo is unreadable",
       GenreMessage::Echec},
  };
  std::uint32_t graine = 1;
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    const CheminsDeCapture c = capture_rangee(dossier_ / "bib", {}, graine++);
    const Empreinte original = empreinte(original_de(c));
    EtatEditeur e = editeur(magasin(ChoixDeFiligrane::Aucun{}, k.choix));
    ouvrir(e, c.image);
    ASSERT_TRUE(e.edition.has_value());
    annoter(e);
    ASSERT_TRUE(enregistrer_en_attendant(e));

    const coeur::Document ecrit = *coeur::lire_document(contenu_de(c.document));
    EXPECT_EQ(ecrit.annotations, e.edition->modele.document.annotations);
    const coeur::ImageRvba attendue =
        *coeur::aplatir_document(*e.edition->capture_ouverte.original, ecrit, k.choix.a_appliquer());
    EXPECT_EQ(coeur::decoder_png(*plateforme::lire_fichier(c.image))->image, attendue);
    EXPECT_EQ(empreinte(original_de(c)), original);
    EXPECT_FALSE(modele_modifie(e.edition->modele));
    EXPECT_EQ(e.capture_enregistree, c.image);
    ASSERT_TRUE(e.message.has_value());
    EXPECT_EQ(e.message->texte, "Saved in the library" + k.suite + ": " + c.image.filename().string());
    EXPECT_EQ(e.message->genre, k.genre);
  }
  EXPECT_EQ(selecteur_.arguments(), "");  // a library capture has its place: no chooser
}

// A capture whose visible image was renamed with ".PNG" from a file manager (the library still
// lists it): opened from its card or from its document, saved, drawn again when a stopped save left
// it behind its document, and moved to the bin, it keeps that one image: no second one is ever
// written beside it, and nothing of it is left behind.
TEST_F(Enregistrement, AVisibleImageNamedInCapitalsStaysTheCapturesOneImage) {
  const fs::path racine = dossier_ / "bib";
  const CheminsDeCapture c = capture_rangee(racine);
  const fs::path png = c.image.parent_path() / (c.image.stem().string() + ".PNG");
  fs::rename(c.image, png);
  const std::vector<std::string> seule = {png.filename().string()};
  for (const fs::path& ouvert : {c.document, png}) {
    auto capture = charger_capture(ouvert);
    ASSERT_TRUE(capture) << capture.error();
    EXPECT_EQ(capture->image_visible, png) << ouvert;
  }

  EtatEditeur e = editeur();
  ouvrir(e, png);
  ASSERT_TRUE(e.edition.has_value());
  annoter(e);
  ASSERT_TRUE(enregistrer_en_attendant(e));
  EXPECT_EQ(e.message->texte, "Saved in the library: " + png.filename().string());
  EXPECT_EQ(e.capture_enregistree, png);
  EXPECT_EQ(noms_dans(png.parent_path()), seule);
  const coeur::Document ecrit = *coeur::lire_document(contenu_de(c.document));
  const coeur::ImageRvba annotee = *coeur::aplatir_document(*e.edition->capture_ouverte.original, ecrit, nullptr);
  EXPECT_EQ(coeur::decoder_png(*plateforme::lire_fichier(png))->image, annotee);

  poser_fichier(png, "older than its document");
  fs::last_write_time(png, fs::last_write_time(c.document) - std::chrono::seconds(5));
  EXPECT_TRUE(rafraichir_images_perimees(captures_a_document(lire_bibliotheque(racine)),
                                         [] { return ChoixDeFiligrane{}; }));
  EXPECT_EQ(noms_dans(png.parent_path()), seule);
  EXPECT_EQ(coeur::decoder_png(*plateforme::lire_fichier(png))->image, annotee);

  const LectureBibliotheque lue = lire_bibliotheque(racine);
  ASSERT_EQ(lue.visibles.size(), 1u);
  EXPECT_EQ(lue.visibles[0].fichier_image, png);
  std::vector<fs::path> jetes;
  auto jete = mettre_a_la_corbeille(lue.visibles[0], [&](const plateforme::DossierTenu& dossier, const std::string& nom) {
    jetes.push_back(dossier.chemin() / nom);
    fs::rename(jetes.back(), dossier_ / std::to_string(jetes.size()));
    return tl::expected<RemiseDeCorbeille, std::string>{};
  });
  ASSERT_TRUE(jete) << jete.error().raison;
  EXPECT_EQ(jetes, (std::vector<fs::path>{original_de(c), c.document, png}));
  EXPECT_TRUE(noms_dans(png.parent_path()).empty());
}

// An image put beside a capture in its month folder (here the capture's export, to the place the
// editor proposes) is a capture of the library like the others: opened, annotated and saved, its
// untouched original and its document go where the library keeps them, and the image becomes
// their picture, with the saving watermark; nothing is written beside it. The library then lists
// it with its document; its annotated image and the one copied with the copying watermark are
// made from that original, each watermark stamped once; the bin takes its three files and leaves
// the first capture alone.
TEST_F(Enregistrement, AnImageInAMonthFolderIsSavedAsACaptureOfTheLibrary) {
  const fs::path racine = dossier_ / "bib";
  const CheminsDeCapture c = capture_rangee(racine);
  const fs::path exportee = c.image.parent_path() / (c.image.stem().string() + "-annotee.png");
  {
    EtatEditeur e = annotee(c);
    selecteur_.repondre(exportee);
    exporter_png(e);
    attendre_le_choix(e);
    ASSERT_EQ(e.message->texte, "Exported: " + exportee.filename().string());
  }
  const std::vector<std::uint8_t> avant = *plateforme::lire_fichier(exportee);
  const auto originaux_de_c = noms_dans(c.document.parent_path());
  const ChoixDeFiligrane enregistrement = un_filigrane("saved"), copie = un_filigrane("copied");

  EtatEditeur e = editeur(magasin(copie, enregistrement));
  ouvrir(e, exportee);
  ASSERT_TRUE(e.edition.has_value()) << (e.message ? e.message->texte : "");
  annoter(e);
  ASSERT_TRUE(enregistrer_en_attendant(e));
  EXPECT_EQ(e.message->texte, "Saved in the library, with the watermark: " + exportee.filename().string());
  EXPECT_EQ(e.capture_enregistree, exportee);
  const fs::path document = c.document.parent_path() / (exportee.stem().string() + ".json");
  const fs::path original = c.document.parent_path() / exportee.filename();
  EXPECT_EQ(*plateforme::lire_fichier(original), avant);
  const coeur::Document ecrit = *coeur::lire_document(contenu_de(document));
  EXPECT_EQ(ecrit.origine.fichier, original.filename().string());
  EXPECT_EQ(ecrit.annotations, e.edition->modele.document.annotations);
  const auto charge = *coeur::original_depuis_octets(ecrit.origine, avant);
  const auto marquee = [&](const ChoixDeFiligrane& choix) {
    return *coeur::aplatir_document(charge, ecrit, choix.a_appliquer());
  };
  EXPECT_EQ(coeur::decoder_png(*plateforme::lire_fichier(exportee))->image, marquee(enregistrement));
  EXPECT_EQ(noms_dans(c.image.parent_path()),
            (std::vector<std::string>{exportee.filename().string(), c.image.filename().string()}));

  const LectureBibliotheque lue = lire_bibliotheque(racine);
  ASSERT_EQ(lue.visibles.size(), 2u);
  const EntreeBibliotheque& entree = lue.visibles[0];
  ASSERT_EQ(entree.fichier_image, exportee);
  EXPECT_TRUE(lue.sans_image.empty());
  EXPECT_TRUE(entree.a_document && entree.a_original);
  EXPECT_EQ(entree.contenu, (ContenuDocument{1, ecrit.origine.largeur, ecrit.origine.hauteur}));
  auto annotee_dans_la_bibliotheque = image_annotee(entree, enregistrement);
  ASSERT_TRUE(annotee_dans_la_bibliotheque) << annotee_dans_la_bibliotheque.error();
  EXPECT_EQ(annotee_dans_la_bibliotheque->image, marquee(enregistrement));
  EXPECT_EQ(*image_pour_le_presse_papiers(*annotee_dans_la_bibliotheque, copie), marquee(copie));

  int jetes = 0;
  auto jete = mettre_a_la_corbeille(entree, [&](const plateforme::DossierTenu& dossier, const std::string& nom) {
    fs::rename(dossier.chemin() / nom, dossier_ / std::to_string(++jetes));
    return tl::expected<RemiseDeCorbeille, std::string>{};
  });
  ASSERT_TRUE(jete) << jete.error().raison;
  EXPECT_EQ(jete->deplaces, 3u);
  EXPECT_TRUE(jete->restes.empty());
  EXPECT_EQ(noms_dans(c.image.parent_path()), std::vector<std::string>{c.image.filename().string()});
  EXPECT_EQ(noms_dans(c.document.parent_path()), originaux_de_c);
}

// A capture whose document is gone, and where its original goes a file that is no image: its
// visible image opens on its own bytes, and a save that would write them as its original is
// refused, saying what stands in the way and what to do; nothing is written, and that file is
// kept as it was. Moved out of the library, it no longer stands in the way: the next save keeps
// the capture with the image opened as its original.
TEST_F(Enregistrement, AnImageWithoutItsDocumentNeverReplacesWhatStandsAtItsOriginal) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  fs::remove(c.document);
  const fs::path original = original_de(c);
  poser_fichier(original, "not a picture");
  const Empreinte occupant = empreinte(original);
  const std::string visible = contenu_de(c.image);
  EtatEditeur e = annotee(c);
  ASSERT_TRUE(e.edition.has_value());
  EXPECT_FALSE(enregistrer_en_attendant(e));
  ASSERT_TRUE(e.message.has_value());
  EXPECT_EQ(e.message->texte, "Couldn't save — a file already stands where the capture's original image goes — " +
                                  original.string() +
                                  ". Move it out of the library, then save again: the image opened here becomes its "
                                  "original.");
  EXPECT_EQ(empreinte(original), occupant);
  EXPECT_TRUE(contenu_de(c.image) == visible);
  EXPECT_FALSE(fs::exists(c.document));
  EXPECT_TRUE(modele_modifie(e.edition->modele));

  fs::rename(original, dossier_ / "moved out");
  ASSERT_TRUE(enregistrer_en_attendant(e)) << e.message->texte;
  EXPECT_TRUE(contenu_de(original) == visible);
  EXPECT_EQ(coeur::lire_document(contenu_de(c.document))->annotations, e.edition->modele.document.annotations);
}

// A library capture whose original went to the bin after a first save, while it stayed open in
// the editor: the next save writes the original back, the very bytes its document names, and
// says so; when it cannot (something sits at every temporary name it may be written under), the
// save is refused with why, the edits stay unsaved, and nothing of the entry is rewritten.
// Something else put at the original's name is no original: a link (dangling, or to another
// readable file) or a folder is refused as such, left as it is with what it leads to, and nothing
// is written. Never a plain "Saved" while the original is not there.
TEST_F(Enregistrement, ASaveNeverLeavesALibraryEntryWithoutItsOriginal) {
  enum class AuLieu { Rien, RienEtBloque, LienMort, LienVersUnAutre, Dossier };
  struct Cas {
    const char* nom;
    AuLieu au_lieu;
  };
  const Cas cas[] = {{"written back", AuLieu::Rien},
                     {"cannot be written back", AuLieu::RienEtBloque},
                     {"a dangling link", AuLieu::LienMort},
                     {"a link to another file", AuLieu::LienVersUnAutre},
                     {"a folder", AuLieu::Dossier}};
  std::uint32_t graine = 1;
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    const std::string bib = "bib" + std::to_string(graine);
    const CheminsDeCapture c = capture_rangee(dossier_ / bib, {}, graine);
    ++graine;
    const fs::path original = original_de(c), range = dossier_ / (bib + "-corbeille.png");
    const std::string octets = contenu_de(original);
    EtatEditeur e = editeur();
    ouvrir(e, c.image);
    ASSERT_TRUE(e.edition.has_value());
    annoter(e);
    ASSERT_TRUE(enregistrer_en_attendant(e));
    fs::rename(original, range);
    annoter(e);
    switch (k.au_lieu) {
      case AuLieu::Rien: break;
      case AuLieu::RienEtBloque: boucher_les_noms_provisoires(original); break;
      case AuLieu::LienMort: fs::create_symlink(dossier_ / "nulle-part.png", original); break;
      case AuLieu::LienVersUnAutre: fs::create_symlink(range, original); break;
      case AuLieu::Dossier: fs::create_directory(original); break;
    }
    const Empreinte document = empreinte(c.document), visible = empreinte(c.image);
    const auto avant = arbre_de(dossier_.chemin());

    const bool enregistre = enregistrer_en_attendant(e);
    ASSERT_TRUE(e.message.has_value());
    if (k.au_lieu == AuLieu::Rien) {
      EXPECT_TRUE(enregistre);
      EXPECT_EQ(e.message->texte, "Saved in the library: " + c.image.filename().string() +
                                      " — its original image was gone and has been written back");
      EXPECT_EQ(e.message->genre, GenreMessage::Information);
      EXPECT_EQ(contenu_de(original), octets);
      EXPECT_FALSE(modele_modifie(e.edition->modele));
      EXPECT_EQ(coeur::lire_document(contenu_de(c.document))->annotations, e.edition->modele.document.annotations);
      // The entry opens again, with what was saved.
      EtatEditeur autre = editeur();
      ouvrir(autre, c.image);
      ASSERT_TRUE(autre.edition.has_value()) << (autre.message ? autre.message->texte : "");
      EXPECT_EQ(autre.edition->modele.document.annotations, e.edition->modele.document.annotations);
      continue;
    }
    EXPECT_FALSE(enregistre);
    const std::string pourquoi =
        k.au_lieu == AuLieu::RienEtBloque
            ? "the capture's original image is gone and can't be written back — " + original.string() + ": " +
                  std::make_error_code(std::errc::device_or_resource_busy).message()
        : k.au_lieu == AuLieu::Dossier ? original.string() + ": " + std::make_error_code(std::errc::file_exists).message()
                                       : original.string() + ": a link, and the library doesn't follow links inside it";
    EXPECT_EQ(e.message->texte, "Couldn't save — " + pourquoi);
    EXPECT_EQ(e.message->genre, GenreMessage::Echec);
    EXPECT_TRUE(modele_modifie(e.edition->modele));
    EXPECT_NE(titre_de_l_editeur(e).find(" •"), std::string::npos);
    EXPECT_EQ(empreinte(c.document), document);
    EXPECT_EQ(empreinte(c.image), visible);
    EXPECT_EQ(arbre_de(dossier_.chemin()), avant);
  }
}

// Two editors (two running copies) on one capture: the second to save is told that the document
// changed since it opened it, and its edits stay until it chooses. Cancel leaves both; Replace
// saves its version (and whatever waited behind the save goes on); the first, saving again, is
// told in turn and opens the other version. Another program's change is told the same way.
TEST_F(Enregistrement, NoSaveSilentlyUndoesWhatAnotherSaved) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  const auto sur_le_disque = [&] { return coeur::lire_document(contenu_de(c.document))->annotations; };
  EtatEditeur a = editeur(), b = editeur();
  ouvrir(a, c.image);
  ouvrir(b, c.image);
  annoter(a);
  ASSERT_TRUE(enregistrer_en_attendant(a));
  const auto de_a = a.edition->modele.document.annotations;
  annoter(b);
  annoter(b);
  const auto de_b = b.edition->modele.document.annotations;

  b.message.reset();
  EXPECT_FALSE(enregistrer_en_attendant(b));
  EXPECT_TRUE(b.modifie_ailleurs.has_value());
  EXPECT_FALSE(b.message.has_value());
  EXPECT_EQ(sur_le_disque(), de_a);
  EXPECT_EQ(b.edition->modele.document.annotations, de_b);
  EXPECT_NE(titre_de_l_editeur(b).find(" •"), std::string::npos);
  repondre_au_conflit(b, ReponseAuConflit::Annuler);
  EXPECT_FALSE(b.modifie_ailleurs.has_value());
  EXPECT_EQ(sur_le_disque(), de_a);
  EXPECT_TRUE(modele_modifie(b.edition->modele));

  // Asked from the question about closing: the window closes once replacing saved it.
  b.action_en_attente = ActionEnAttente{ActionEnAttente::Fermer{}};
  repondre_a_la_question(b, ReponseALaQuestion::Enregistrer);
  ASSERT_TRUE(b.modifie_ailleurs.has_value());
  EXPECT_FALSE(b.fermeture_permise);
  repondre_au_conflit(b, ReponseAuConflit::Remplacer);
  EXPECT_TRUE(b.fermeture_permise);
  EXPECT_EQ(sur_le_disque(), de_b);
  EXPECT_FALSE(modele_modifie(b.edition->modele));
  EXPECT_EQ(b.message->texte, "Saved in the library: " + c.image.filename().string());

  annoter(a);
  EXPECT_FALSE(enregistrer_en_attendant(a));
  EXPECT_EQ(sur_le_disque(), de_b);
  repondre_au_conflit(a, ReponseAuConflit::OuvrirLAutre);
  EXPECT_FALSE(a.modifie_ailleurs.has_value());
  EXPECT_EQ(a.edition->modele.document.annotations, de_b);
  EXPECT_FALSE(modele_modifie(a.edition->modele));
  EXPECT_EQ(a.edition->capture_ouverte.image_visible, c.image);

  // Another program rewrites the document, the same annotations in other bytes.
  poser_fichier(c.document, contenu_de(c.document) + "\n");
  annoter(a);
  EXPECT_FALSE(enregistrer_en_attendant(a));
  EXPECT_TRUE(a.modifie_ailleurs.has_value());
  EXPECT_EQ(sur_le_disque(), de_b);
}

// The place a library file takes once the folder `lieu` below the root moved to `ailleurs`.
fs::path deplace(const fs::path& fichier, const fs::path& racine, const fs::path& lieu, const fs::path& ailleurs) {
  const fs::path relatif = fichier.lexically_relative(racine / lieu);
  return relatif.begin()->string() == ".." ? fichier : ailleurs / relatif;
}

// A link put below the library root where a capture open in the editor keeps its files, to a
// folder outside: one holding the same files (no question arises), or an empty one while the
// original is gone (the save would write it back). The save is refused with the link named, the
// edits stay unsaved, and nothing is written, inside the library or out.
TEST_F(Enregistrement, NothingIsSavedThroughALinkBelowTheLibraryRoot) {
  for (const fs::path& lieu : lieux_de_liens()) {
    for (const bool reecriture : {false, true}) {
      SCOPED_TRACE(lieu.string() + (reecriture ? ", original gone" : ", same files outside"));
      DossierTemporaire d;
      const fs::path racine = d / "bib", lien = racine / lieu, ailleurs = d / "ailleurs";
      const CheminsDeCapture c = capture_rangee(racine);
      EtatEditeur e = annotee(c);
      ASSERT_TRUE(e.edition.has_value());
      if (reecriture) {
        fs::remove(original_de(c));
        fs::rename(lien, d / "range");
        fs::create_directory(ailleurs);
      } else {
        fs::rename(lien, ailleurs);
      }
      fs::create_directory_symlink(ailleurs, lien);
      const auto avant = arbre_de(d.chemin());

      EXPECT_FALSE(enregistrer_en_attendant(e));
      ASSERT_TRUE(e.message.has_value());
      EXPECT_EQ(e.message->texte,
                "Couldn't save — " + lien.string() + ": a link, and the library doesn't follow links inside it");
      EXPECT_EQ(e.message->genre, GenreMessage::Echec);
      EXPECT_TRUE(modele_modifie(e.edition->modele));
      EXPECT_NE(titre_de_l_editeur(e).find(" •"), std::string::npos);
      EXPECT_EQ(arbre_de(d.chemin()), avant);
    }
  }
}

// Whether someone waits for a lock (flock) on the file with this inode: /proc/locks marks the
// waiters with "->".
bool attend_un_verrou(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string fichier = fmt::format(":{} ", inode);
  for (std::string ligne; std::getline(locks, ligne);)
    if (ligne.find("-> FLOCK") != std::string::npos && ligne.find(fichier) != std::string::npos) return true;
  return false;
}

// Saves `document` over the capture on a thread while another copy holds the lock of the
// document's folder; once the save waits for it, `pendant` runs, then the lock is let go. What the
// save gave.
tl::expected<CaptureEnregistree, EchecDEnregistrement> enregistrer_pendant_l_attente(
    CaptureOuverte& capture, const coeur::Document& document, const std::function<void()>& pendant) {
  const fs::path dossier = capture.emplacement->parent_path();
  struct stat tenu {};
  EXPECT_EQ(::stat(dossier.c_str(), &tenu), 0);
  std::optional<plateforme::VerrouDeDossier> autre_copie(std::in_place, *plateforme::DossierTenu::ouvrir(dossier));
  std::optional<tl::expected<CaptureEnregistree, EchecDEnregistrement>> ecrit;
  std::thread sauvegarde([&] { ecrit = enregistrer_dans_bibliotheque(capture, document, ChoixDeFiligrane::Aucun{}); });
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!attend_un_verrou(tenu.st_ino) && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(attend_un_verrou(tenu.st_ino));
  pendant();
  autre_copie.reset();
  sauvegarde.join();
  return std::move(*ecrit);
}

// A capture filed in a library under `d`, as an editor opened it, with an arrow drawn on its
// document; the folder `lieu` below the root copied to a folder outside, to be put in its place
// through a link (the real one set aside) while a save waits.
struct EnregistrementEnAttente {
  EnregistrementEnAttente(const DossierTemporaire& d, const fs::path& lieu)
      : racine(d / "bib"), lieu(lieu), ailleurs(d / "ailleurs"), range(d / "range"), chemins(capture_rangee(racine)),
        capture(charger_capture(chemins.image).value()), document(capture.document) {
    document.annotations.push_back(essai::fleche({2, 2}, {30, 40}));
    fs::copy(racine / lieu, ailleurs, fs::copy_options::recursive);
  }
  void mettre_le_lien() const {
    fs::rename(racine / lieu, range);
    fs::create_directory_symlink(ailleurs, racine / lieu);
  }
  // Where the library file `fichier` is once the real folder was set aside.
  fs::path tenu(const fs::path& fichier) const { return deplace(fichier, racine, lieu, range); }

  fs::path racine, lieu, ailleurs, range;
  CheminsDeCapture chemins;
  CaptureOuverte capture;
  coeur::Document document;
};

// A link put in the place of a folder below the library root while a save waits to write (for
// the lock another copy holds on the document's folder), to a folder outside holding the same
// files: the save writes into the very folders it reached, never through the link.
TEST_F(Enregistrement, ALinkPutInPlaceWhileASaveWaitsIsNotFollowed) {
  for (const fs::path& lieu : lieux_de_liens()) {
    SCOPED_TRACE(lieu.string());
    DossierTemporaire d;
    EnregistrementEnAttente e(d, lieu);
    const auto dehors = arbre_de(e.ailleurs);

    auto ecrit = enregistrer_pendant_l_attente(e.capture, e.document, [&] { e.mettre_le_lien(); });
    ASSERT_TRUE(ecrit.has_value()) << raison(ecrit.error());
    EXPECT_EQ(arbre_de(e.ailleurs), dehors);
    EXPECT_EQ(coeur::lire_document(contenu_de(e.tenu(e.chemins.document)))->annotations, e.document.annotations);
    const auto image = coeur::decoder_png(*plateforme::lire_fichier(e.tenu(e.chemins.image)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image, *coeur::aplatir_document(*e.capture.original, e.document, nullptr));
  }
}

// The question about a document changed elsewhere is asked of the document in the folder the
// save holds and writes in, whatever is put in that folder's place while the save waits: a link
// to a copy outside whose document another program changed asks nothing (nobody changed the one
// saved over), and a change to the document held is asked about even when the copy outside is as
// the editor read it. Nothing is written outside, nor anywhere when the question stops the save.
TEST_F(Enregistrement, TheQuestionIsAskedOfTheDocumentInTheFolderHeld) {
  for (const fs::path& lieu : {fs::path(".originaux"), fs::path(".originaux") / "2024-05"}) {
    for (const bool change_ici : {false, true}) {
      SCOPED_TRACE(lieu.string() + (change_ici ? ", changed where it is held" : ", changed outside"));
      DossierTemporaire d;
      EnregistrementEnAttente e(d, lieu);
      // Another program's version: the same annotations in other bytes.
      const fs::path document = e.chemins.document;
      const fs::path change = change_ici ? document : deplace(document, e.racine, lieu, e.ailleurs);
      poser_fichier(change, contenu_de(change) + "\n");
      const auto dehors = arbre_de(e.ailleurs);
      const std::string ici = contenu_de(document);

      auto ecrit = enregistrer_pendant_l_attente(e.capture, e.document, [&] { e.mettre_le_lien(); });
      EXPECT_EQ(arbre_de(e.ailleurs), dehors);
      EXPECT_EQ(ecrit ? "saved" : raison(ecrit.error()), change_ici ? "changed elsewhere" : "saved");
      if (change_ici) EXPECT_EQ(contenu_de(e.tenu(document)), ici);
      else EXPECT_EQ(coeur::lire_document(contenu_de(e.tenu(document)))->annotations, e.document.annotations);
    }
  }
}

// A save that stops at the question about a document changed elsewhere has written nothing: a
// library capture's original, gone meanwhile, is still to be written back, and the save that
// replaces writes it and says so.
TEST_F(Enregistrement, ASaveStoppedAtTheQuestionWritesNothing) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  const fs::path original = original_de(c);
  const std::string octets = contenu_de(original);
  EtatEditeur e = annotee(c);
  ASSERT_TRUE(e.edition.has_value());
  fs::remove(original);
  poser_fichier(c.document, contenu_de(c.document) + "\n");  // another program's change
  const auto avant = arbre_de(dossier_ / "bib");

  EXPECT_FALSE(enregistrer_en_attendant(e));
  EXPECT_TRUE(e.modifie_ailleurs.has_value());
  EXPECT_EQ(arbre_de(dossier_ / "bib"), avant);

  repondre_au_conflit(e, ReponseAuConflit::Remplacer);
  ASSERT_TRUE(e.message.has_value());
  EXPECT_EQ(e.message->texte, "Saved in the library: " + c.image.filename().string() +
                                  " — its original image was gone and has been written back");
  EXPECT_EQ(contenu_de(original), octets);
  EXPECT_FALSE(modele_modifie(e.edition->modele));
}

// A library capture whose document goes while it is open (deleted, or moved to the bin with the
// rest of the capture): the save asks before bringing it back, and writes nothing; reloading opens
// the capture as it now stands, on its original without the annotations the document held.
TEST_F(Enregistrement, ADocumentGoneWhileOpenIsAskedAboutAndReloadedAsItStands) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib", {essai::fleche({5, 5}, {30, 30})});
  EtatEditeur e = annotee(c);
  ASSERT_TRUE(e.edition.has_value());
  fs::remove(c.document);
  const auto avant = arbre_de(dossier_ / "bib");

  EXPECT_FALSE(enregistrer_en_attendant(e));
  EXPECT_TRUE(e.modifie_ailleurs.has_value());
  EXPECT_EQ(arbre_de(dossier_ / "bib"), avant);

  repondre_au_conflit(e, ReponseAuConflit::OuvrirLAutre);
  ASSERT_TRUE(e.message.has_value());
  EXPECT_EQ(e.message->texte, "Opened: " + c.image.filename().string());
  EXPECT_TRUE(e.edition->modele.document.annotations.empty());
  EXPECT_FALSE(modele_modifie(e.edition->modele));
  EXPECT_EQ(e.edition->capture_ouverte.document.origine.sha256,
            coeur::empreinte_sha256(octets_de(contenu_de(original_de(c)))));
  EXPECT_EQ(arbre_de(dossier_ / "bib"), avant);
}

// A month folder that cannot be written in: the document holds the new annotations, and the
// message says so, and that the picture is not saved. The edits count as saved.
TEST_F(Enregistrement, AReadOnlyMonthFolderSavesTheAnnotationsAndSaysThePictureIsNot) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  EtatEditeur e = annotee(c);
  ASSERT_TRUE(e.edition.has_value());
  const DossierEnLectureSeule mois(c.image.parent_path());
  if (!mois.pret()) GTEST_SKIP() << "no read-only folder here";
  EXPECT_TRUE(enregistrer_en_attendant(e));
  ASSERT_TRUE(e.message.has_value());
  EXPECT_EQ(e.message->genre, GenreMessage::Echec);
  EXPECT_EQ(e.message->texte.rfind("The annotations are saved, not the picture — " + c.image.string() + ": ", 0), 0u)
      << e.message->texte;
  EXPECT_NE(e.message->texte.find(". The library draws it again from them once it can write it."), std::string::npos);
  EXPECT_EQ(coeur::lire_document(contenu_de(c.document))->annotations, e.edition->modele.document.annotations);
  EXPECT_FALSE(modele_modifie(e.edition->modele));
  EXPECT_EQ(e.capture_enregistree, c.image);
}

// The document goes before the picture drawn from it: a save that cannot put the document in
// place leaves the visible image as it was, never showing what the document lacks.
TEST_F(Enregistrement, ASaveThatCannotWriteTheDocumentLeavesTheVisibleImageAlone) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  EtatEditeur e = editeur();
  ouvrir(e, c.image);
  ASSERT_TRUE(e.edition.has_value());
  annoter(e);
  const Empreinte visible = empreinte(c.image);
  fs::remove(c.document);
  fs::create_directory(c.document);
  EXPECT_FALSE(enregistrer_en_attendant(e));
  ASSERT_TRUE(e.message.has_value());
  EXPECT_EQ(e.message->texte.rfind("Couldn't save — " + c.document.string() + ": ", 0), 0u) << e.message->texte;
  EXPECT_EQ(empreinte(c.image), visible);
  EXPECT_TRUE(modele_modifie(e.edition->modele));
}

// Under a library whose path is long, a save that cannot write the document and an export that
// cannot write its file say why in a line that reads at a glance: the path cut in its middle, the
// reason at its end kept.
TEST_F(Enregistrement, AFailureUnderALongPathIsSaidShortly) {
  const fs::path longue = dossier_ / std::string(200, 'a') / std::string(200, 'b') / std::string(140, 'c');
  const CheminsDeCapture c = capture_rangee(longue / "bib");
  EtatEditeur e = annotee(c);
  ASSERT_TRUE(e.edition.has_value());
  // The message, its start, and the cited reason with its "…" of three bytes.
  const auto court = [](const std::string& message, const std::string& debut) {
    return message.starts_with(debut) && message.find("…") != std::string::npos &&
           message.size() <= debut.size() + LONGUEUR_D_UNE_RAISON_CITEE + 2;
  };
  fs::remove(c.document);
  fs::create_directory(c.document);
  EXPECT_FALSE(enregistrer_en_attendant(e));
  ASSERT_TRUE(e.message.has_value());
  EXPECT_TRUE(court(e.message->texte, "Couldn't save — ")) << e.message->texte;
  EXPECT_TRUE(e.message->texte.ends_with(c.document.filename().string() + ": " +
                                         std::make_error_code(std::errc::is_a_directory).message()))
      << e.message->texte;

  selecteur_.repondre(longue / "absent" / "x.png");
  exporter_png(e);
  attendre_le_choix(e);
  EXPECT_TRUE(court(e.message->texte, "Couldn't export — ")) << e.message->texte;
}

// Two running copies (two threads here) saving one capture over and over, each told to replace
// what the other saved: after each round the visible image is the picture of the document on
// disk, whichever save came last, and it is not older than that document.
TEST_F(Enregistrement, TwoCopiesSavingOneCaptureLeaveTheLastSaveWhole) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  std::vector<CaptureOuverte> captures;
  std::vector<coeur::Document> documents;
  for (float k : {0.f, 1.f}) {
    auto capture = charger_capture(c.image);
    ASSERT_TRUE(capture.has_value()) << capture.error();
    coeur::Document d = capture->document;
    for (int i = 0; i < 12; ++i) d.annotations.push_back(essai::fleche({2 + 40 * k, 2.f + i}, {50 + 40 * k, 60.f - i}));
    captures.push_back(std::move(*capture));
    documents.push_back(std::move(d));
  }
  for (int tour = 0; tour < 40; ++tour) {
    std::barrier depart(2);
    std::vector<std::thread> fils;
    for (std::size_t k = 0; k < 2; ++k) {
      fils.emplace_back([&, k] {
        depart.arrive_and_wait();
        auto r = enregistrer_dans_bibliotheque(captures[k], documents[k], ChoixDeFiligrane::Aucun{},
                                               SiModifieAilleurs::Remplacer);
        EXPECT_TRUE(r.has_value()) << raison(r.error());
      });
    }
    for (auto& f : fils) f.join();
    const coeur::Document sur_disque = *coeur::lire_document(contenu_de(c.document));
    const std::size_t k = sur_disque == documents[0] ? 0 : 1;
    ASSERT_EQ(sur_disque, documents[k]) << tour;
    const auto image = coeur::decoder_png(*plateforme::lire_fichier(c.image));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->image, *coeur::aplatir_document(*captures[k].original, documents[k], nullptr)) << tour;
    ASSERT_GE(fs::last_write_time(c.image), fs::last_write_time(c.document)) << tour;
  }
}

// Two running copies (two threads here) saving one capture at the same moment, neither told to
// replace: exactly one writes, the other meets the question and writes nothing, whatever it has
// to write first. A library capture, and a pasted image that both copies placed at one path
// (each with its own original, which the loser must not put beside the winner's document).
TEST_F(Enregistrement, TwoSavesRacingOneWritesAndTheOtherIsAsked) {
  for (const bool collee : {false, true}) {
    SCOPED_TRACE(collee ? "pasted image" : "library capture");
    for (int tour = 0; tour < 20; ++tour) {
      DossierTemporaire d;
      const CheminsDeCapture c = collee ? CheminsDeCapture{} : capture_rangee(d / "bib");
      std::vector<CaptureOuverte> captures;
      std::vector<coeur::Document> documents;
      for (std::uint32_t k : {0u, 1u}) {
        auto capture = collee ? preparer_image_collee(une_capture(10 + k, 24, 16), "20240501-103000")
                              : charger_capture(c.image);
        ASSERT_TRUE(capture.has_value()) << capture.error();
        coeur::Document document = capture->document;
        if (collee) {
          ASSERT_TRUE(enregistrer_a_cote(*capture, document, d / "Shot").has_value());
        }
        document.annotations.push_back(essai::fleche({2.f + 10 * k, 2}, {20, 14}));
        captures.push_back(std::move(*capture));
        documents.push_back(std::move(document));
      }
      std::barrier depart(2);
      std::vector<std::optional<tl::expected<CaptureEnregistree, EchecDEnregistrement>>> resultats(2);
      std::vector<std::thread> fils;
      for (std::size_t k = 0; k < 2; ++k) {
        fils.emplace_back([&, k] {
          depart.arrive_and_wait();
          resultats[k] = enregistrer_dans_bibliotheque(captures[k], documents[k], ChoixDeFiligrane::Aucun{});
        });
      }
      for (auto& f : fils) f.join();
      ASSERT_NE(resultats[0]->has_value(), resultats[1]->has_value()) << tour;
      const std::size_t gagnant = resultats[0]->has_value() ? 0 : 1;
      ASSERT_TRUE(std::holds_alternative<ModifieAilleurs>(resultats[1 - gagnant]->error())) << tour;
      const fs::path document = collee ? d / "Shot.json" : c.document;
      ASSERT_EQ(*coeur::lire_document(contenu_de(document)), documents[gagnant]) << tour;
      const auto original = plateforme::lire_fichier(document.parent_path() / documents[gagnant].origine.fichier);
      ASSERT_TRUE(original);
      ASSERT_EQ(*original, captures[gagnant].octets_original) << tour;
      if (!collee) {
        const auto image = coeur::decoder_png(*plateforme::lire_fichier(c.image));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->image, *coeur::aplatir_document(*captures[gagnant].original, documents[gagnant], nullptr));
      }
    }
  }
}

TEST_F(Enregistrement, APlainImageWritesOnlyItsDocumentAtThePlaceChosenWhenOpened) {
  image_simple(dossier_ / "a.png");
  poser_fichier(dossier_ / "a.json", "not mine");
  const Empreinte image = empreinte(dossier_ / "a.png");
  EtatEditeur e = editeur(magasin(ChoixDeFiligrane::Aucun{}, un_filigrane()));
  ouvrir(e, dossier_ / "a.png");
  annoter(e);
  ASSERT_TRUE(enregistrer_en_attendant(e));
  EXPECT_EQ(noms_dans(dossier_.chemin()), (std::vector<std::string>{"a-2.json", "a.json", "a.png", "selecteur"}));
  EXPECT_EQ(coeur::lire_document(contenu_de(dossier_ / "a-2.json"))->annotations.size(), 1u);
  EXPECT_EQ(contenu_de(dossier_ / "a.json"), "not mine");
  EXPECT_EQ(empreinte(dossier_ / "a.png"), image);
  EXPECT_EQ(e.message->texte, "Saved: a-2.json, next to its image");
  EXPECT_FALSE(e.capture_enregistree.has_value());
}

TEST_F(Enregistrement, APastedImageIsSavedWhereTheUserSaysThenAgainWithoutAsking) {
  const coeur::ImageRvba collee = une_capture(5, 24, 16);
  EtatEditeur e = editeur();
  ouvrir_source(e, SourceOuverture{SourceOuverture::Image{collee}});
  annoter(e);
  const std::string nom = e.edition->capture_ouverte.document.origine.fichier;
  selecteur_.repondre(dossier_ / "Shot");
  ASSERT_TRUE(enregistrer_en_attendant(e));
  // The chooser proposed the pasted image's name.
  EXPECT_NE(selecteur_.arguments().find("--save\n"), std::string::npos);
  EXPECT_NE(selecteur_.arguments().find("--filename=" + nom + "\n"), std::string::npos) << selecteur_.arguments();
  EXPECT_NE(selecteur_.arguments().find("--title=Save the Capture\n"), std::string::npos);
  EXPECT_EQ(contenu_de(dossier_ / "Shot.png"), std::string(reinterpret_cast<const char*>(png_de(collee).data()),
                                                           png_de(collee).size()));
  const coeur::Document d = *coeur::lire_document(contenu_de(dossier_ / "Shot.json"));
  EXPECT_EQ(d.origine.fichier, "Shot.png");
  EXPECT_EQ(d.annotations.size(), 1u);
  EXPECT_EQ(e.message->texte, "Saved: Shot.json, next to its image");
  EXPECT_EQ(e.edition->capture_ouverte.emplacement, dossier_ / "Shot.json");

  // Again: the document alone, no chooser.
  selecteur_.oublier();
  fs::remove(dossier_ / "Shot.png");
  annoter(e);
  ASSERT_TRUE(enregistrer_en_attendant(e));
  EXPECT_EQ(selecteur_.arguments(), "");
  EXPECT_FALSE(fs::exists(dossier_ / "Shot.png"));
  EXPECT_EQ(coeur::lire_document(contenu_de(dossier_ / "Shot.json"))->annotations.size(), 2u);
}

TEST_F(Enregistrement, ANameTypedWithCapitalsKeepsThemForTheImage) {
  EtatEditeur e = editeur();
  ouvrir_source(e, SourceOuverture{SourceOuverture::Image{une_capture(5, 24, 16)}});
  selecteur_.repondre(dossier_ / "Shot.PNG");
  ASSERT_TRUE(enregistrer_en_attendant(e));
  EXPECT_EQ(noms_dans(dossier_.chemin()), (std::vector<std::string>{"Shot.PNG", "Shot.json", "selecteur"}));
}

TEST_F(Enregistrement, AFileThatMerelyBearsADerivedNameIsNotReplaced) {
  struct Cas {
    const char* choisi;
    const char* present;  // an unrelated file already there
  };
  for (const Cas& k : {Cas{"Shot", "Shot.png"}, Cas{"Shot", "Shot.json"}, Cas{"Shot.png", "Shot.json"}}) {
    SCOPED_TRACE(std::string(k.choisi) + " over " + k.present);
    DossierTemporaire d;
    poser_fichier(d / k.present, "unrelated");
    EtatEditeur e = editeur();
    ouvrir_source(e, SourceOuverture{SourceOuverture::Image{une_capture(5, 24, 16)}});
    annoter(e);
    selecteur_.repondre(d / k.choisi);
    EXPECT_FALSE(enregistrer_en_attendant(e));
    EXPECT_EQ(e.message->texte, "Couldn't save — " + (d / k.present).string() + ": File exists");
    EXPECT_EQ(e.message->genre, GenreMessage::Echec);
    EXPECT_EQ(noms_dans(d.chemin()), (std::vector<std::string>{k.present}));
    EXPECT_EQ(contenu_de(d / k.present), "unrelated");
    EXPECT_TRUE(modele_modifie(e.edition->modele));
    EXPECT_FALSE(e.edition->capture_ouverte.emplacement.has_value());
  }
  // The path the user confirmed is theirs to replace.
  poser_fichier(dossier_ / "Shot.png", "old");
  EtatEditeur e = editeur();
  ouvrir_source(e, SourceOuverture{SourceOuverture::Image{une_capture(5, 24, 16)}});
  selecteur_.repondre(dossier_ / "Shot.png");
  EXPECT_TRUE(enregistrer_en_attendant(e));
  EXPECT_NE(contenu_de(dossier_ / "Shot.png"), "old");
}

TEST_F(Enregistrement, CancellingTheChooserLeavesEverythingAsItWas) {
  EtatEditeur e = editeur();
  ouvrir_source(e, SourceOuverture{SourceOuverture::Image{une_capture(5, 24, 16)}});
  annoter(e);
  e.message.reset();
  selecteur_.annuler();
  EXPECT_FALSE(enregistrer_en_attendant(e));
  EXPECT_FALSE(e.message.has_value());
  EXPECT_TRUE(modele_modifie(e.edition->modele));
  EXPECT_EQ(noms_dans(dossier_.chemin()), (std::vector<std::string>{"selecteur"}));
}

TEST_F(Enregistrement, ASaveThatFailsAfterTheOriginalWritesTheDocumentAloneNextTime) {
  auto capture = preparer_image_collee(une_capture(5, 24, 16), "20240501-103000");
  ASSERT_TRUE(capture.has_value());
  coeur::Document document = capture->document;
  ASSERT_TRUE(enregistrer_a_cote(*capture, document, dossier_ / "Shot").has_value());
  // The document cannot be written: folders stand at every temporary name it may take.
  const std::vector<fs::path> bouchons = boucher_les_noms_provisoires(dossier_ / "Shot.json");
  auto premiere = enregistrer_dans_bibliotheque(*capture, document, ChoixDeFiligrane::Aucun{});
  ASSERT_FALSE(premiere.has_value());
  EXPECT_EQ(raison(premiere.error()).rfind((dossier_ / "Shot.json").string() + ": ", 0), 0u) << raison(premiere.error());
  EXPECT_TRUE(fs::exists(dossier_ / "Shot.png"));
  EXPECT_FALSE(fs::exists(dossier_ / "Shot.json"));
  EXPECT_FALSE(capture->original_a_ecrire);
  for (const fs::path& bouchon : bouchons) fs::remove(bouchon);
  fs::remove(dossier_ / "Shot.png");
  ASSERT_TRUE(enregistrer_dans_bibliotheque(*capture, document, ChoixDeFiligrane::Aucun{}).has_value());
  EXPECT_TRUE(fs::exists(dossier_ / "Shot.json"));
  EXPECT_FALSE(fs::exists(dossier_ / "Shot.png"));
}

TEST_F(Enregistrement, AnExportProposesItsNameInTheCapturesFolderAndTellsOfTheWatermark) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  struct Cas {
    const char* nom;
    ChoixDeFiligrane choix;
    std::string suite;
    GenreMessage genre;
  };
  const std::vector<Cas> cas = {
      {"none", ChoixDeFiligrane::Aucun{}, "", GenreMessage::Information},
      {"watermark", un_filigrane(), ", with the watermark", GenreMessage::Information},
      {"reason", ChoixDeFiligrane::Erreur{"no logo"}, ", without a watermark: no logo", GenreMessage::Echec},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    EtatEditeur e = editeur(magasin(ChoixDeFiligrane::Aucun{}, k.choix));
    ouvrir(e, c.image);
    annoter(e);
    const fs::path cible = dossier_ / (std::string(k.nom) + ".png");
    selecteur_.repondre(cible);
    exporter_png(e);
    attendre_le_choix(e);
    const std::string propose = (c.image.parent_path() / (c.image.stem().string() + "-annotee.png")).string();
    EXPECT_NE(selecteur_.arguments().find("--filename=" + propose + "\n"), std::string::npos) << selecteur_.arguments();
    EXPECT_NE(selecteur_.arguments().find("--title=Export the Annotated Image\n"), std::string::npos);
    const coeur::ImageRvba attendue = *coeur::aplatir_document(*e.edition->capture_ouverte.original,
                                                               e.edition->modele.document, k.choix.a_appliquer());
    EXPECT_EQ(coeur::decoder_png(*plateforme::lire_fichier(cible))->image, attendue);
    EXPECT_EQ(e.message->texte, "Exported" + k.suite + ": " + cible.filename().string());
    EXPECT_EQ(e.message->genre, k.genre);
    // Exporting changes neither the document nor its saved copy.
    EXPECT_TRUE(modele_modifie(e.edition->modele));
  }

  EtatEditeur e = editeur();
  ouvrir(e, c.image);
  selecteur_.repondre(dossier_ / "absent" / "x.png");
  exporter_png(e);
  attendre_le_choix(e);
  EXPECT_EQ(e.message->texte.rfind("Couldn't export — " + (dossier_ / "absent" / "x.png").string() + ": ", 0), 0u)
      << e.message->texte;
}

// An export is a PNG file whatever name it is given: a name that does not end with ".png", in any
// case, gets it, and the chooser is asked about replacing a file under that very name.
TEST_F(Enregistrement, AnExportNamedWithoutPngIsWrittenWithIt) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  struct Cas {
    const char* choisi;
    const char* ecrit;
  };
  for (const Cas& k : {Cas{"sans-extension", "sans-extension.png"}, Cas{"avec.png", "avec.png"},
                       Cas{"CAPITALES.PNG", "CAPITALES.PNG"}, Cas{"photo.jpg", "photo.jpg.png"}}) {
    SCOPED_TRACE(k.choisi);
    DossierTemporaire d;
    EtatEditeur e = editeur();
    ouvrir(e, c.image);
    selecteur_.repondre(d / k.choisi);
    exporter_png(e);
    attendre_le_choix(e);
    EXPECT_EQ(e.message->texte, std::string("Exported: ") + k.ecrit);
    EXPECT_EQ(noms_dans(d.chemin()), std::vector<std::string>{k.ecrit});
    EXPECT_TRUE(coeur::decoder_png(*plateforme::lire_fichier(d / k.ecrit)).has_value());
  }

  // The name with ".png" is a file already there: the chooser comes back proposing it, and only the
  // answer given then replaces it.
  poser_fichier(dossier_ / "existant.png", "old");
  EtatEditeur e = editeur();
  ouvrir(e, c.image);
  selecteur_.repondre_tour_a_tour({dossier_ / "existant", dossier_ / "existant.png"});
  exporter_png(e);
  attendre_le_choix(e);
  EXPECT_EQ(contenu_de(dossier_ / "existant.png"), "old");
  ASSERT_TRUE(e.dialogue.has_value()) << "written without asking";
  attendre_le_choix(e);
  EXPECT_NE(selecteur_.arguments().find("--filename=" + (dossier_ / "existant.png").string() + "\n"), std::string::npos)
      << selecteur_.arguments();
  EXPECT_NE(contenu_de(dossier_ / "existant.png"), "old");
  EXPECT_FALSE(fs::exists(dossier_ / "existant"));
  EXPECT_EQ(e.message->texte, "Exported: existant.png");
}

// A name that is blank, or nothing but the extension, is no name: the chooser comes back in the
// folder chosen, proposing the export's name, and nothing is written until a name is given.
TEST_F(Enregistrement, ABlankExportNameIsAskedAgain) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  DossierTemporaire d;
  EtatEditeur e = editeur();
  ouvrir(e, c.image);
  const std::vector<fs::path> blancs = {d / "   ", d / ".png", d / " .PNG", d / "\u3000"};
  selecteur_.repondre_tour_a_tour(blancs);
  selecteur_.repondre(d / "bon");
  exporter_png(e);
  for (const fs::path& blanc : blancs) {
    attendre_le_choix(e);
    ASSERT_TRUE(e.dialogue.has_value()) << blanc << " was taken";
    EXPECT_TRUE(noms_dans(d.chemin()).empty());
  }
  attendre_le_choix(e);
  const fs::path propose = d / nom_d_export(e.edition->capture_ouverte);
  EXPECT_NE(selecteur_.arguments().find("--filename=" + propose.string() + "\n"), std::string::npos)
      << selecteur_.arguments();
  EXPECT_EQ(noms_dans(d.chemin()), std::vector<std::string>{"bon.png"});
  EXPECT_EQ(e.message->texte, "Exported: bon.png");
}

TEST_F(Enregistrement, TheTextBeingTypedIsCommittedFirstOrNothingLeaves) {
  const CheminsDeCapture c = capture_rangee(dossier_ / "bib");
  EtatEditeur e = editeur();
  ouvrir(e, c.image);
  StyleOutil style;
  // A text the typeface can draw is committed, then flattened with the rest.
  clic_outil_texte(e.edition->modele, 5, 5, style, 6);
  e.edition->modele.texte_en_cours->texte = "Hello";
  selecteur_.repondre(dossier_ / "x.png");
  exporter_png(e);
  attendre_le_choix(e);
  EXPECT_FALSE(e.edition->modele.texte_en_cours.has_value());
  EXPECT_EQ(e.edition->modele.document.annotations.size(), 1u);
  EXPECT_TRUE(fs::exists(dossier_ / "x.png"));

  // One it cannot draw stops the export and the save.
  clic_outil_texte(e.edition->modele, 5, 40, style, 6);
  e.edition->modele.texte_en_cours->texte = "\xF0\x9F\x98\x80";
  selecteur_.repondre(dossier_ / "y.png");
  exporter_png(e);
  attendre_le_choix(e);
  EXPECT_FALSE(fs::exists(dossier_ / "y.png"));
  EXPECT_EQ(e.message->texte.rfind("The text being typed can't be written: ", 0), 0u) << e.message->texte;
  EXPECT_FALSE(enregistrer_en_attendant(e));
  EXPECT_EQ(coeur::lire_document(contenu_de(c.document))->annotations.size(), 0u);
}

// The export's name is the image's stem, whatever the case of its extension.
TEST(NomDExport, FromTheVisibleImageElseTheOriginal) {
  struct Cas {
    const char* fichier;       // the document's original
    const char* image_visible;  // none when empty
    const char* attendu;
  };
  const Cas cas[] = {
      {"sous/dossier/Capture.png", "", "Capture-annotee.png"},
      {"Capture.PNG", "", "Capture-annotee.png"},
      {"Capture.Png", "", "Capture-annotee.png"},
      {"Capture.jpg", "", "Capture.jpg-annotee.png"},
      {"Capture.png", "/bib/2024-05/05-17 09.05.01 Firefox.png", "05-17 09.05.01 Firefox-annotee.png"},
      {"Capture.png", "/bib/2024-05/05-17 09.05.01 Firefox.PNG", "05-17 09.05.01 Firefox-annotee.png"},
      {"Capture.png", "/bib/2024-05/05-17 09.05.01 Firefox.Png", "05-17 09.05.01 Firefox-annotee.png"},
  };
  for (const Cas& k : cas) {
    CaptureOuverte c;
    c.document.origine.fichier = k.fichier;
    if (*k.image_visible) c.image_visible = k.image_visible;
    EXPECT_EQ(nom_d_export(c), k.attendu) << k.fichier << " " << k.image_visible;
  }
}

}  // namespace
