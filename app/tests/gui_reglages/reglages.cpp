// The settings window's frame in a real window, in English, over a configuration file in a
// temporary folder: what the form shows without a file, what clicks do to the store, the preview
// and the file (an unreadable file set aside first), the update section for each status, and the
// logo chosen with the desktop's chooser (a stand-in) or with our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "banc.hpp"
#include "dossier_temporaire.hpp"
#include "filigrane_dessin.hpp"
#include "langue.hpp"
#include "mise_a_jour/travailleur.hpp"
#include "reglages/fenetre.hpp"
#include "reglages/exemple.hpp"
#include "reglages/magasin.hpp"
#include "selecteur_factice.hpp"
#include "textes/textes.hpp"

namespace {

using namespace essai_gui;
using namespace std::chrono_literals;
using boite::Role;
using boite::WidgetDecrit;
using kestrani::EtatReglages;
namespace fs = std::filesystem;

// The window as the shell holds it: its state, made in the first frame, and whether it is open.
struct Reglages {
  kestrani::Magasin magasin;
  std::shared_ptr<kestrani::EtatPartageMiseAJour> mise_a_jour;
  std::optional<EtatReglages> etat;
  bool ouverte = true;

  void dessiner(boite::Ui& ui) {
    if (!etat) etat = kestrani::nouvel_etat_reglages(ui.contexte(), magasin, mise_a_jour);
    if (ouverte) ouverte = kestrani::fenetre_des_reglages(*etat, ui);
  }
};

class FenetreDesReglages : public testing::Test {
 protected:
  void SetUp() override {
    // The whole run speaks English.
    kestrani::installer_langue(std::string("en"), {});
    setenv("KESTRANI_CONFIGURATION", configuration().c_str(), 1);
    setenv("KESTRANI_VERSION_INSTALLEE", "", 1);
  }
  void TearDown() override { unsetenv("KESTRANI_CONFIGURATION"); }

  // The store and update state as start-up makes them (no worker thread).
  void demarrer() {
    reglages_.magasin = kestrani::construire_magasin();
    reglages_.mise_a_jour = kestrani::creer_etat_mise_a_jour([] {}, std::chrono::system_clock::now());
  }
  fs::path configuration() const { return dossier_ / "Kestrani" / "configuration.json"; }

  static ReglagesDuBanc banc() { return {"windows", false, {1060, 1000}, {0, 40}}; }

  static std::vector<WidgetDecrit> tous(Banc& b, std::string_view libelle) {
    std::vector<WidgetDecrit> w;
    for (const WidgetDecrit& d : b.widgets())
      if (d.libelle == libelle) w.push_back(d);
    return w;
  }
  // Whether the n-th widget of that label is the chosen one.
  static std::optional<bool> choisi(Banc& b, std::string_view libelle, std::size_t n = 0) {
    const auto w = tous(b, libelle);
    return n < w.size() ? w[n].choisi : std::nullopt;
  }
  static bool present(Banc& b, std::string_view libelle) { return !tous(b, libelle).empty(); }
  static void cliquer_sur(Banc& b, std::string_view libelle) {
    const auto w = b.widget(libelle);
    ASSERT_TRUE(w) << libelle;
    ASSERT_LT(w->y1, b.reglages().origine.y + b.reglages().taille.y) << libelle << " is out of view";
    cliquer(static_cast<int>((w->x0 + w->x1) / 2), static_cast<int>((w->y0 + w->y1) / 2));
    Banc::garer_le_pointeur();
    b.tours_de_plus(2);
  }

  DossierTemporaire dossier_;
  Reglages reglages_;
};

TEST_F(FenetreDesReglages, WithoutAFileTheFormShowsTheDefaults) {
  demarrer();
  DEMARRER_BANC(b, banc(), [&](boite::Ui& ui) { reglages_.dessiner(ui); });
  const kestrani::Textes& t = kestrani::textes();
  ASSERT_TRUE(b.attendre([&] { return present(b, t.enregistres_dans(kestrani::texte_affichable(configuration()))); }));

  struct Cas {
    std::string_view libelle;
    std::size_t rang;
    bool choisi;
  };
  const Cas cas[] = {
      {t.systeme, 0, true},        {"Français", 0, false},      {t.mode_automatique, 0, true},
      {t.a_la_copie, 0, false},    {t.a_l_enregistrement, 0, false},
      {t.grasse, 0, true},         {t.normale, 0, false},       {"White", 0, true},
      {"Red", 0, false},           {t.aucun, 0, false},         {"Black", 1, true},
      {t.selon_l_image, 0, true},  {t.un_seul, 0, true},        {t.en_bas_a_droite, 0, true},
      {t.au_centre, 0, false},
  };
  for (const Cas& c : cas) EXPECT_EQ(choisi(b, c.libelle, c.rang), c.choisi) << c.libelle << " #" << c.rang;
  for (std::string_view texte : {std::string_view(t.filigrane_pose_nulle_part), std::string_view(t.choisir_image_png),
                                 std::string_view("70%"), std::string_view("4%"), std::string_view("0°"),
                                 std::string_view("2%"), std::string_view(t.pas_encore_cherche)})
    EXPECT_TRUE(present(b, texte)) << texte;
  EXPECT_FALSE(present(b, t.droit)) << "no Level button at 0°";
  EXPECT_FALSE(present(b, t.retirer)) << "no logo to remove";
  b.sous_verrou([&] {
    ASSERT_TRUE(reglages_.etat);
    EXPECT_TRUE(reglages_.etat->apercu);
    EXPECT_EQ(reglages_.etat->filigrane_de_l_apercu, reglages_.etat->configuration_editee.filigrane.dessin);
    EXPECT_FALSE(reglages_.etat->echeance_d_enregistrement);
  });
  EXPECT_FALSE(fs::exists(configuration())) << "nothing changed, nothing written";
}

TEST_F(FenetreDesReglages, ClicksAreAppliedPreviewedAndSavedAfterSettingTheUnreadableFileAside) {
  poser_fichier(configuration(), "{ pas du json");
  demarrer();
  const std::optional<std::string> erreur = kestrani::erreur_de_configuration(reglages_.magasin);
  ASSERT_TRUE(erreur);
  DEMARRER_BANC(b, banc(), [&](boite::Ui& ui) { reglages_.dessiner(ui); });
  const kestrani::Textes& t = kestrani::textes();
  ASSERT_TRUE(b.attendre([&] { return present(b, t.rien_d_applique(*erreur)); }));
  EXPECT_TRUE(present(b, t.mode_inconnu));

  b.prendre_le_focus();
  cliquer_sur(b, "Français");
  cliquer_sur(b, t.a_la_copie);
  cliquer_sur(b, "Red");
  ASSERT_TRUE(b.attendre([&] { return choisi(b, "Red") == true && choisi(b, t.a_la_copie) == true; }));
  EXPECT_TRUE(present(b, t.langue_au_prochain_lancement)) << "French while running in English";
  EXPECT_FALSE(present(b, t.mode_inconnu)) << "the apply cleared the load error";

  // The store took the edits at once; the preview shows them.
  b.sous_verrou([&] {
    const EtatReglages& e = *reglages_.etat;
    const coeur::Configuration c = kestrani::copier_configuration(reglages_.magasin);
    EXPECT_EQ(c, e.configuration_editee);
    EXPECT_EQ(c.langue, "fr");
    EXPECT_TRUE(c.filigrane.a_la_copie);
    EXPECT_EQ(c.filigrane.dessin.couleur, (coeur::Couleur{229, 72, 77, 255}));
    EXPECT_EQ(e.filigrane_de_l_apercu, c.filigrane.dessin);
  });

  // The file follows once the edits stop, the unreadable one kept aside, and the banner says so.
  const fs::path mis_de_cote = configuration().parent_path() / "configuration illisible.json";
  ASSERT_TRUE(b.attendre([&] { return present(b, t.configuration_gardee_sous("configuration illisible.json")); },
                         10s));
  EXPECT_EQ(contenu_de(mis_de_cote), "{ pas du json");
  const auto ecrite = coeur::lire_configuration(contenu_de(configuration()));
  ASSERT_TRUE(ecrite);
  EXPECT_EQ(ecrite->langue, "fr");
  EXPECT_TRUE(ecrite->filigrane.a_la_copie);
  EXPECT_TRUE(b.attendre([&] { return present(b, t.enregistres_dans(kestrani::texte_affichable(configuration()))); }));

  // Closing right after an edit writes it before the window goes.
  b.sous_verrou([&] {
    reglages_.etat->configuration_editee.langue = "en";
    reglages_.etat->fermeture = true;
  });
  ASSERT_TRUE(b.attendre([&] { return !reglages_.ouverte; }));
  EXPECT_EQ(coeur::lire_configuration(contenu_de(configuration()))->langue, "en");
}

// An unreadable file leaves the update mode unknown: no mode shows chosen, nor a mode's help.
// Picking the one the defaults hold makes it known: it is chosen and applied, and the file is
// written, the unreadable one set aside.
TEST_F(FenetreDesReglages, AnUnreadableFileShowsNoUpdateModeUntilOneIsPicked) {
  poser_fichier(configuration(), "{ pas du json");
  demarrer();
  DEMARRER_BANC(b, banc(), [&](boite::Ui& ui) { reglages_.dessiner(ui); });
  const kestrani::Textes& t = kestrani::textes();
  ASSERT_TRUE(b.attendre([&] { return present(b, t.mode_inconnu); }));
  const auto modes = t.modes_de_mise_a_jour();
  const auto aides = t.aides_des_modes();
  for (std::size_t i = 0; i < modes.size(); ++i) {
    EXPECT_EQ(choisi(b, modes[i]), false) << modes[i];
    EXPECT_FALSE(present(b, aides[i])) << aides[i];
  }

  b.prendre_le_focus();
  cliquer_sur(b, t.mode_automatique);
  EXPECT_TRUE(b.attendre([&] { return choisi(b, t.mode_automatique) == true && !present(b, t.mode_inconnu); }));
  EXPECT_TRUE(present(b, t.aide_mode_automatique));
  ASSERT_TRUE(b.attendre([&] { return present(b, t.configuration_gardee_sous("configuration illisible.json")); },
                         10s));
  const auto ecrite = coeur::lire_configuration(contenu_de(configuration()));
  ASSERT_TRUE(ecrite);
  EXPECT_EQ(ecrite->mise_a_jour, coeur::ModeDeMiseAJour::automatique);
}

TEST_F(FenetreDesReglages, TheWatermarkReachesThePreviewAndTheFileAndARefusedOneLeavesThemInPlace) {
  demarrer();
  DEMARRER_BANC(b, banc(), [&](boite::Ui& ui) { reglages_.dessiner(ui); });
  const kestrani::Textes& t = kestrani::textes();
  const auto apercu = [&] { return b.sous_verrou([&] { return reglages_.etat ? reglages_.etat->apercu : std::nullopt; }); };
  const auto a_jour = [&] {
    const EtatReglages& e = *reglages_.etat;
    return e.filigrane_de_l_apercu == e.configuration_editee.filigrane.dessin;
  };
  ASSERT_TRUE(b.attendre([&] { return apercu().has_value(); }));
  const boite::Texture exemple = *apercu();

  // Applied on copy with a text: the store decides to draw it, and the preview shows it.
  b.sous_verrou([&] {
    reglages_.etat->configuration_editee.filigrane.a_la_copie = true;
    reglages_.etat->configuration_editee.filigrane.dessin.texte = "© Kestrani";
  });
  ASSERT_TRUE(b.attendre([&] { return a_jour(); }));
  EXPECT_NE(*apercu(), exemple);
  EXPECT_TRUE(kestrani::filigrane_du_magasin(reglages_.magasin, coeur::MomentDuFiligrane::copie).a_appliquer());

  // Typing in the text box: each change of the text makes the preview again.
  b.prendre_le_focus();
  std::optional<boite::Rect> boite_de_texte;
  for (const WidgetDecrit& w : b.widgets())
    if (w.role == Role::ChampDeTexte) boite_de_texte = w.rect;
  ASSERT_TRUE(boite_de_texte);
  const RectEcran champ = b.a_l_ecran(*boite_de_texte);
  cliquer(static_cast<int>((champ.x0 + champ.x1) / 2), static_cast<int>((champ.y0 + champ.y1) / 2));
  b.tours_de_plus(2);
  xdotool({"key", "End"});
  xdotool({"type", "--delay", "30", " 2026"});
  // Enter breaks the line: a watermark may have several. A quick press, in whatever frame it lands
  // beside the letters typed before and after it. (A slow machine may hold it long enough for the
  // server to repeat it.)
  xdotool({"key", "Return"});
  xdotool({"type", "--delay", "30", "B"});
  const auto texte = [&] { return b.sous_verrou([&] { return reglages_.etat->configuration_editee.filigrane.dessin.texte; }); };
  const auto sur_deux_lignes = [](const std::string& s) {
    const std::string debut = "© Kestrani 2026\n";
    return s.size() > debut.size() && s.starts_with(debut) && s.back() == 'B' &&
           s.find_first_not_of('\n', debut.size()) == s.size() - 1;
  };
  ASSERT_TRUE(b.attendre([&] { return sur_deux_lignes(texte()); })) << texte();
  const std::string tape = texte();
  ASSERT_TRUE(b.attendre([&] { return a_jour(); }));
  const boite::Texture tapee = *apercu();
  b.tours_de_plus(3);
  EXPECT_EQ(*apercu(), tapee) << "frames without a change keep the preview";

  // Six lines are refused: the previous preview, the store and the file stay as they were. (The
  // text box lets go of the text first: while it has the focus, it holds its own copy.)
  b.prendre_le_focus();
  b.sous_verrou([&] { reglages_.etat->configuration_editee.filigrane.dessin.texte = "1\n2\n3\n4\n5\n6"; });
  ASSERT_TRUE(b.attendre([&] { return reglages_.etat->erreur_d_application.has_value(); }));
  const std::string refus = b.sous_verrou([&] { return *reglages_.etat->erreur_d_application; });
  EXPECT_TRUE(b.attendre([&] { return present(b, t.ne_s_applique_pas(refus)) && present(b, t.reglage_non_applique(refus)); }));
  b.tours_de_plus(3);
  EXPECT_EQ(*apercu(), tapee);
  EXPECT_EQ(kestrani::copier_configuration(reglages_.magasin).filigrane.dessin.texte, tape);
  // The last text that applied is the one saved.
  const auto ecrite = [&] { return coeur::lire_configuration(contenu_de(configuration())); };
  EXPECT_TRUE(b.attendre([&] { return ecrite() && ecrite()->filigrane.dessin.texte == tape; }, 10s));
  b.tours_de_plus(3);
  EXPECT_FALSE(b.sous_verrou([&] { return reglages_.etat->echeance_d_enregistrement.has_value(); }));
  ASSERT_TRUE(ecrite());
  EXPECT_EQ(ecrite()->filigrane.dessin.texte, tape);
  EXPECT_TRUE(ecrite()->filigrane.a_la_copie);
}

// Applied on copy and on save, a watermark with neither text nor logo is applied nowhere: the form
// and the preview's caption both say so. Then a line typed past the text box's width: the box
// follows its caret, the start of the line gone past its left edge, and the caption says where
// the watermark now goes.
TEST_F(FenetreDesReglages, TheCaptionSaysWhatIsAppliedAndTheTextBoxFollowsItsCaret) {
  coeur::Configuration c = coeur::configuration_par_defaut();
  c.langue = "en";
  c.filigrane.a_la_copie = c.filigrane.a_l_enregistrement = true;
  poser_fichier(configuration(), coeur::ecrire_configuration(c));
  demarrer();
  DEMARRER_BANC(b, banc(), [&](boite::Ui& ui) { reglages_.dessiner(ui); });
  const kestrani::Textes& t = kestrani::textes();
  const std::string nulle_part = t.apercu_du_filigrane(1280, 800, false, false);
  const std::string partout = t.apercu_du_filigrane(1280, 800, true, true);
  ASSERT_TRUE(b.attendre([&] { return present(b, t.filigrane_vide); }));
  EXPECT_TRUE(present(b, nulle_part));
  EXPECT_FALSE(present(b, partout));

  // One letter, then spaces past the box's width: only the letter and the caret leave ink.
  b.prendre_le_focus();
  const auto boite = b.decrit(t.texte_exemple);
  ASSERT_TRUE(boite);
  const RectEcran e = b.a_l_ecran(boite->rect);
  cliquer(e.cx(), e.cy());
  b.tours_de_plus(2);
  const std::string ligne = "W" + std::string(140, ' ');
  xdotool({"type", "--delay", "10", ligne});
  ASSERT_TRUE(b.attendre([&] { return reglages_.etat->configuration_editee.filigrane.dessin.texte == ligne; }, 20s));
  // Found again: the form moved up when the note went.
  b.tours_de_plus(2);
  std::optional<boite::Rect> tapee;
  for (const WidgetDecrit& w : b.widgets())
    if (w.role == Role::ChampDeTexte) tapee = w.rect;
  ASSERT_TRUE(tapee);
  const boite::Rect r = *tapee;
  const boite::Rect debut(r.min, {r.min.x + 24, r.max.y}), reste({r.min.x + 24, r.min.y}, r.max);
  const kestrani::Palette p = b.palette();
  const auto suit = [&](const Capture& k) { return contient(b, k, reste, p.texte, 80) && !contient(b, k, debut, p.texte, 80); };
  const std::optional<Capture> capture = b.capture(suit);
  ASSERT_TRUE(capture);
  EXPECT_TRUE(suit(*capture)) << "the caret is out of view, or the line's start still shows";
  EXPECT_TRUE(b.attendre([&] { return present(b, partout); }));
  EXPECT_FALSE(present(b, nulle_part));
}

// The preview is the core's flattening of the sample capture, scaled: the watermark anchored in
// the corner with its margin, and tiles cut at the capture's edges, both inside the picture.
TEST_F(FenetreDesReglages, ThePreviewIsTheFlattenedSampleScaled) {
  demarrer();
  DEMARRER_BANC(b, banc(), [&](boite::Ui& ui) { reglages_.dessiner(ui); });
  const coeur::ImageRvba echantillon = kestrani::dessiner_exemple();
  struct Cas {
    const char* nom;
    coeur::Disposition disposition;
  };
  const Cas cas[] = {
      {"bottom right, 2 %", coeur::Disposition::Ancre{coeur::Ancre::bas_droite, 2}},
      {"tiled", coeur::Disposition::Mosaique{8}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    coeur::Filigrane f;
    b.sous_verrou([&] {
      coeur::Filigrane& edite = reglages_.etat->configuration_editee.filigrane.dessin;
      edite.texte = "Kestrani";
      edite.couleur = {229, 72, 77, 255};
      edite.opacite = 100;
      edite.disposition = c.disposition;
      f = edite;
    });
    ASSERT_TRUE(b.attendre([&] {
      const EtatReglages& e = *reglages_.etat;
      return e.filigrane_de_l_apercu == f && b.decrit("apercu-du-filigrane").has_value();
    }));
    const auto verifie = coeur::valider_filigrane(f);
    ASSERT_TRUE(verifie);
    const auto aplati = coeur::apposer_filigrane(*verifie, echantillon);
    ASSERT_TRUE(aplati);
    b.tours_de_plus(2);
    const boite::Rect r = b.decrit("apercu-du-filigrane")->rect;
    ASSERT_GT(r.largeur(), 100);
    EXPECT_NEAR(r.largeur() / r.hauteur(), static_cast<float>(echantillon.largeur) / echantillon.hauteur, 0.01f);

    // The flattened sample at a point of the preview, as the scaled picture samples it: between
    // the four texels around the point (the texture is filtered linearly).
    const auto attendu = [&](boite::Vec2 v) {
      const float sx = (v.x - r.min.x) / r.largeur() * aplati->largeur - 0.5f;
      const float sy = (v.y - r.min.y) / r.hauteur() * aplati->hauteur - 0.5f;
      const auto texel = [&](int x, int y, int canal) {
        x = std::clamp(x, 0, static_cast<int>(aplati->largeur) - 1);
        y = std::clamp(y, 0, static_cast<int>(aplati->hauteur) - 1);
        return static_cast<float>(aplati->pixels[(static_cast<std::size_t>(y) * aplati->largeur + x) * 4 + canal]);
      };
      const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
      const float fx = sx - x0, fy = sy - y0;
      Rvb p{};
      for (int k = 0; k < 3; ++k)
        p[k] = static_cast<int>(std::lround((texel(x0, y0, k) * (1 - fx) + texel(x0 + 1, y0, k) * fx) * (1 - fy) +
                                            (texel(x0, y0 + 1, k) * (1 - fx) + texel(x0 + 1, y0 + 1, k) * fx) * fy));
      return p;
    };
    // Every screen pixel of the preview but its rounded corners and outline.
    const float marge = b.mesures().arrondi_controle + 1.0f;
    const auto comparer = [&](const Capture& capture, int& ecarts, int& points, std::string& premier) {
      ecarts = points = 0;
      for (float y = std::floor(r.min.y) + 1; y < r.max.y - 1; ++y)
        for (float x = std::floor(r.min.x) + 1; x < r.max.x - 1; ++x) {
          const boite::Vec2 v{x + 0.5f, y + 0.5f};
          const bool coin = (v.x < r.min.x + marge || v.x > r.max.x - marge) && (v.y < r.min.y + marge || v.y > r.max.y - marge);
          if (coin) continue;
          ++points;
          const Rvb vu = pixel(b, capture, v), voulu = attendu(v);
          if (ecart(vu, voulu) <= 6) continue;
          if (ecarts++ == 0)
            premier = testing::PrintToString(v.x) + ", " + testing::PrintToString(v.y) + ": " + testing::PrintToString(vu) +
                      " for " + testing::PrintToString(voulu);
        }
    };
    int ecarts = 0, points = 0;
    std::string premier;
    const std::optional<Capture> capture = b.capture([&](const Capture& k) {
      comparer(k, ecarts, points, premier);
      return ecarts == 0;
    });
    ASSERT_TRUE(capture);
    comparer(*capture, ecarts, points, premier);
    EXPECT_GT(points, 10000);
    EXPECT_EQ(ecarts, 0) << "first: " << premier;
  }
}

TEST_F(FenetreDesReglages, TheUpdateSectionFollowsTheWorker) {
  demarrer();
  DEMARRER_BANC(b, banc(), [&](boite::Ui& ui) { reglages_.dessiner(ui); });
  const kestrani::Textes& t = kestrani::textes();
  kestrani::EtatPartageMiseAJour& maj = *reglages_.mise_a_jour;
  const auto poser = [&](kestrani::StatutMiseAJour s) {
    std::lock_guard l(maj.verrou);
    maj.interne.statut = std::move(s);
    maj.interne.demande = kestrani::DemandeMiseAJour::Aucune;
  };
  const kestrani::InfoVersion offerte{{}, {}, {}, {}, {9, 1, 0}};
  using S = kestrani::StatutMiseAJour;
  struct Cas {
    const char* nom;
    S statut;
    std::string texte;
    std::optional<bool> verifier;  // absent: no Check now button; else whether it is enabled
    bool installer;
    bool relancer;
  };
  const Cas cas[] = {
      {"checking", S::Recherche{}, std::string(t.recherche_en_cours), false, false, false},
      {"available", S::Disponible{offerte}, t.version_disponible("9.1.0"), true, true, false},
      {"installing", S::Installation{{9, 1, 0}}, t.telechargement_en_cours("9.1.0"), false, false, false},
      {"installed", S::Installee{{9, 1, 0}}, t.version_installee_au_relancement("9.1.0"), std::nullopt, false, true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    poser(c.statut);
    ASSERT_TRUE(b.attendre([&] { return present(b, c.texte); }));
    const auto verifier = tous(b, t.rechercher_maintenant);
    EXPECT_EQ(verifier.empty() ? std::nullopt : std::optional(verifier[0].actif), c.verifier);
    EXPECT_EQ(present(b, t.installer), c.installer);
    EXPECT_EQ(present(b, t.relancer), c.relancer);
  }

  // While the worker checks, the window follows it without any input.
  poser(S::Recherche{});
  ASSERT_TRUE(b.attendre([&] { return present(b, t.recherche_en_cours); }));
  Banc::garer_le_pointeur();
  const std::uint64_t tours = b.tours();
  EXPECT_TRUE(b.attendre_sans_repeindre([&] { return b.tours() >= tours + 3; }, 10s));

  // The buttons post their requests.
  b.prendre_le_focus();
  poser(S::Disponible{offerte});
  ASSERT_TRUE(b.attendre([&] { return present(b, t.installer); }));
  cliquer_sur(b, t.installer);
  EXPECT_TRUE(b.attendre([&] {
    std::lock_guard l(maj.verrou);
    return maj.interne.demande == kestrani::DemandeMiseAJour::Installer;
  }));
  cliquer_sur(b, t.rechercher_maintenant);
  EXPECT_TRUE(b.attendre([&] {
    std::lock_guard l(maj.verrou);
    return maj.interne.demande == kestrani::DemandeMiseAJour::Verifier;
  }));
  poser(S::Installee{{9, 1, 0}});
  ASSERT_TRUE(b.attendre([&] { return present(b, t.relancer); }));
  cliquer_sur(b, t.relancer);
  EXPECT_TRUE(b.attendre([&] { return maj.relance_demandee.load(); }));
}

// A failure long enough to take several lines at the window's narrowest wraps within the
// window, the bar growing above it and the alert sign beside its first line, at 1× and at 2×.
class EtatDesReglages : public FenetreDesReglages, public testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    unsetenv("KESTRANI_ECHELLE");
    FenetreDesReglages::TearDown();
  }
};

TEST_P(EtatDesReglages, ALongFailureWrapsWithinTheWindowBesideItsSign) {
  const int echelle = GetParam();
  setenv("KESTRANI_ECHELLE", std::to_string(echelle).c_str(), 1);
  demarrer();
  const ReglagesDuBanc reglages{"windows", false, {820, 560}, {0, 0}};
  DEMARRER_BANC(b, reglages, [&](boite::Ui& ui) { reglages_.dessiner(ui); });
  const kestrani::Textes& t = kestrani::textes();
  const std::string dossier = "/home/someone/.config/" + std::string(120, 'k') + "/Kestrani";
  const std::string erreur = "cannot create " + dossier + " (Permission denied)";
  b.sous_verrou([&] { reglages_.etat->erreur_d_enregistrement = erreur; });
  const std::string phrase = t.applique_non_enregistre(erreur);
  std::optional<WidgetDecrit> ligne;
  ASSERT_TRUE(b.attendre([&] { return (ligne = b.decrit(phrase)).has_value(); }));
  b.tours_de_plus(2);
  ligne = b.decrit(phrase);
  ASSERT_TRUE(ligne);

  const boite::Rect r = ligne->rect;
  const float taille = b.mesures().taille_legende;
  EXPECT_GE(r.min.x, 14) << "the sentence starts in the margin";
  EXPECT_LE(r.max.x, 820 - 14) << "the sentence runs out of the window";
  EXPECT_LE(r.max.y, 560) << "the sentence runs below the window";
  EXPECT_GT(r.hauteur(), 2 * taille) << "the sentence is on one line";
  EXPECT_GE(r.min.y, 560 - r.hauteur() - b.mesures().hauteur_barre_basse) << "the bar grew more than its text";

  // The sign, in the danger colour, left of the sentence level with its first line (the sign is
  // the text size plus 3 high).
  auto signe = [&](const Capture& c) {
    for (int y = static_cast<int>(r.min.y * echelle); y < static_cast<int>((r.min.y + taille + 3) * echelle); ++y)
      for (int x = 0; x < static_cast<int>(r.min.x * echelle); ++x)
        if (ecart(c.pixel(x, y), rvb(b.palette().danger)) <= 40) return true;
    return false;
  };
  const std::optional<Capture> c = b.capture(signe);
  ASSERT_TRUE(c);
  EXPECT_TRUE(signe(*c)) << "no alert sign beside the first line";
}

INSTANTIATE_TEST_SUITE_P(Echelles, EtatDesReglages, testing::Values(1, 2));

// ---- The form's column ----

// The form at 1×, 1.25× and 2×, in English and in French, with a 1100 × 650 logo: every row keeps
// to the column beside the scroll bar (the logo's buttons go below the thumbnail when they would
// not), and each slider's value lies beside its track, out of its knob's way; the same again with
// the angle off level (its Level button after the slider), tiled, and the height in pixels.
class ColonneDuFormulaire : public FenetreDesReglages,
                            public testing::WithParamInterface<std::tuple<const char*, const char*>> {
 protected:
  void TearDown() override {
    unsetenv("KESTRANI_ECHELLE");
    FenetreDesReglages::TearDown();
  }
};

TEST_P(ColonneDuFormulaire, EveryRowFitsBesideTheScrollBarAndNoValueLiesUnderItsKnob) {
  const auto [echelle, langue] = GetParam();
  setenv("KESTRANI_ECHELLE", echelle, 1);
  kestrani::installer_langue(std::string(langue), {});
  {
    const coeur::ImageRvba image{1100, 650, std::vector<std::uint8_t>(std::size_t{1100} * 650 * 4, 180)};
    auto logo = coeur::logo_depuis_png(*coeur::encoder_png(image));
    ASSERT_TRUE(logo);
    coeur::Configuration c = coeur::configuration_par_defaut();
    c.filigrane.dessin.logo = std::move(*logo);
    poser_fichier(configuration(), coeur::ecrire_configuration(c));
  }
  demarrer();
  DEMARRER_BANC(b, banc(), [&](boite::Ui& ui) { reglages_.dessiner(ui); });
  const kestrani::Textes& t = kestrani::textes();

  const auto verifier = [&] {
    const std::vector<WidgetDecrit> widgets = b.widgets();
    const auto colonne = b.decrit("colonne-du-formulaire");
    ASSERT_TRUE(colonne);
    const boite::Rect c = colonne->rect;
    const auto dans_la_colonne = [&](const WidgetDecrit& w) {
      return w.libelle != colonne->libelle && w.rect.min.x >= c.min.x && w.rect.min.x < c.max.x && w.rect.min.y >= c.min.y;
    };
    int lignes = 0, glissieres = 0;
    for (const WidgetDecrit& w : widgets) {
      if (!dans_la_colonne(w)) continue;
      ++lignes;
      EXPECT_LE(w.rect.max.x, c.max.x + 0.01f) << "\"" << w.libelle << "\" runs under the scroll bar";
      if (w.role != Role::Autre) continue;
      // A slider's track: its value, written beside it.
      ++glissieres;
      const auto valeur = std::find_if(widgets.begin(), widgets.end(), [&](const WidgetDecrit& v) {
        return v.role == Role::Libelle && v.libelle == w.libelle && dans_la_colonne(v);
      });
      ASSERT_NE(valeur, widgets.end()) << "the value " << w.libelle << " is not beside its slider";
      EXPECT_GE(valeur->rect.min.x, w.rect.max.x) << w.libelle << " lies on the track, under the knob";
      EXPECT_LT(std::abs(valeur->rect.centre().y - w.rect.centre().y), 1.0f) << w.libelle;
    }
    EXPECT_GT(lignes, 30);
    EXPECT_EQ(glissieres, 4);
  };
  ASSERT_TRUE(b.attendre([&] { return present(b, "1100 × 650") && present(b, t.retirer) && present(b, "0°"); }));
  {
    SCOPED_TRACE("at its defaults");
    verifier();
  }
  b.sous_verrou([&] {
    coeur::Filigrane& f = reglages_.etat->configuration_editee.filigrane.dessin;
    f.angle = -45;
    f.disposition = coeur::Disposition::Mosaique{8};
    f.hauteur = coeur::Hauteur::Fixe{32};
  });
  ASSERT_TRUE(b.attendre([&] { return present(b, t.droit) && present(b, "32 px") && present(b, "-45°"); }));
  {
    SCOPED_TRACE("off level, tiled, in pixels");
    verifier();
  }
}

INSTANTIATE_TEST_SUITE_P(EchellesEtLangues, ColonneDuFormulaire,
                         testing::Combine(testing::Values("1", "1.25", "2"), testing::Values("en", "fr")),
                         [](const testing::TestParamInfo<std::tuple<const char*, const char*>>& i) {
                           std::string nom = std::string(std::get<0>(i.param)) + "_" + std::get<1>(i.param);
                           std::replace(nom.begin(), nom.end(), '.', '_');
                           return nom;
                         });

// ---- The logo's file ----

class ChoixDuLogo : public FenetreDesReglages {
 protected:
  void SetUp() override {
    FenetreDesReglages::SetUp();
    const std::vector<std::uint8_t> png = *coeur::encoder_png(coeur::ImageRvba{12, 6, std::vector<std::uint8_t>(12 * 6 * 4, 200)});
    poser_fichier(logo(), std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    poser_fichier(dossier_ / "maison" / "notes.png", "not an image");
  }
  fs::path logo() const { return dossier_ / "maison" / "logo.png"; }

  bool logo_pris() {
    return sous_verrou_de_l_etat([](const EtatReglages& e) { return e.configuration_editee.filigrane.dessin.logo.has_value(); });
  }
  bool en_cours() {
    return sous_verrou_de_l_etat([](const EtatReglages& e) { return e.selecteur_du_logo.en_cours(); });
  }
  template <class F>
  bool sous_verrou_de_l_etat(F f) {
    return banc_->sous_verrou([&] { return reglages_.etat && f(*reglages_.etat); });
  }

  // Scrolls the form with the wheel until the widget is in view, then clicks it.
  void cliquer_dans_le_formulaire(std::string_view libelle) {
    const float bas = banc_->reglages().origine.y + banc_->reglages().taille.y - 60;
    for (int i = 0; i < 60; ++i) {
      const auto w = banc_->widget(libelle);
      ASSERT_TRUE(w) << libelle;
      if (w->y1 < bas) break;
      xdotool({"mousemove", "200", "600", "click", "5"});
      banc_->tours_de_plus(2);
    }
    cliquer_sur(*banc_, libelle);
  }
  // The last widget of that label is the topmost: the one of a modal layer drawn over the window.
  // A layer that just opened is placed once its size is known: the click waits until the widget
  // stayed in place for a frame.
  void cliquer_sur_le_dernier(std::string_view libelle) {
    std::optional<boite::Rect> avant;
    std::optional<boite::Rect> place;
    for (int i = 0; i < 100 && !place; ++i) {
      const auto w = tous(*banc_, libelle);
      if (!w.empty() && avant && w.back().rect == *avant) place = avant;
      else if (!w.empty()) avant = w.back().rect;
      banc_->tours_de_plus(1);
    }
    ASSERT_TRUE(place) << libelle;
    const RectEcran r = banc_->a_l_ecran(*place);
    cliquer(static_cast<int>((r.x0 + r.x1) / 2), static_cast<int>((r.y0 + r.y1) / 2));
    Banc::garer_le_pointeur();
    banc_->tours_de_plus(2);
  }

  Banc* banc_ = nullptr;
};

// The desktop's chooser answers: a PNG becomes the logo, a cancel changes nothing, a file that is
// no image leaves the logo out and the banner says why, as it says why a chooser failed. The
// chooser gets the logo's title and filter.
TEST_F(ChoixDuLogo, TheDesktopsAnswerBecomesTheLogoACancelChangesNothing) {
  essai::SelecteurFactice selecteur(dossier_.chemin());
  demarrer();
  DEMARRER_BANC(b, banc(), [&](boite::Ui& ui) { reglages_.dessiner(ui); });
  banc_ = &b;
  const kestrani::Textes& t = kestrani::textes();
  struct Cas {
    const char* nom;
    std::optional<fs::path> reponse;  // none: cancelled
    const char* echec;                // the chooser fails with this reason
    bool logo;
    std::string debut_du_message;     // empty: no message
  };
  const Cas cas[] = {
      {"cancelled", std::nullopt, nullptr, false, ""},
      {"failed", std::nullopt, "cannot open display", false, t.ouverture_impossible("zenity: cannot open display")},
      {"not an image", dossier_ / "maison" / "notes.png", nullptr, false, t.logo_inutilisable("notes.png", "")},
      {"a PNG", logo(), nullptr, true, ""},
  };
  std::size_t departs = 0;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    if (c.reponse) selecteur.repondre(*c.reponse);
    else selecteur.annuler();
    if (c.echec) selecteur.echouer(c.echec);
    b.sous_verrou([&] { reglages_.etat->message.reset(); });
    cliquer_dans_le_formulaire(t.choisir_image_png);
    ++departs;
    ASSERT_TRUE(b.attendre([&] { return selecteur.departs() == departs && !en_cours(); }, 10s));
    EXPECT_EQ(logo_pris(), c.logo);
    const std::string message = b.sous_verrou([&] { return reglages_.etat->message ? reglages_.etat->message->texte : ""; });
    if (c.debut_du_message.empty()) EXPECT_EQ(message, "");
    else EXPECT_EQ(message.rfind(c.debut_du_message, 0), 0u) << message;
  }
  const std::string arguments = selecteur.arguments();
  EXPECT_NE(arguments.find("--title=" + std::string(t.titre_choisir_logo) + "\n"), std::string::npos) << arguments;
  EXPECT_NE(arguments.find("--file-filter=" + std::string(t.image_png) + " | *.[pP][nN][gG]\n"), std::string::npos)
      << arguments;
  EXPECT_TRUE(b.attendre([&] { return present(b, t.retirer) && present(b, t.changer); }));
}

// While the desktop's chooser is open the window goes on drawing, a second click opens no second
// chooser, and the answer reaches the window without anything else asking for a frame.
TEST_F(ChoixDuLogo, TheWindowKeepsDrawingWhileTheChooserIsOpen) {
  essai::SelecteurFactice selecteur(dossier_.chemin());
  selecteur.repondre(logo());
  selecteur.retenir();
  demarrer();
  DEMARRER_BANC(b, banc(), [&](boite::Ui& ui) { reglages_.dessiner(ui); });
  banc_ = &b;
  const kestrani::Textes& t = kestrani::textes();
  cliquer_dans_le_formulaire(t.choisir_image_png);
  ASSERT_TRUE(b.attendre([&] { return selecteur.departs() == 1; }, 10s));
  // Frames come while the chooser waits for the user.
  const std::uint64_t tours = b.tours();
  ASSERT_TRUE(b.tours_de_plus(5));
  EXPECT_GE(b.tours(), tours + 5);
  cliquer_sur(b, t.choisir_image_png);
  EXPECT_TRUE(b.tours_de_plus(3));
  EXPECT_EQ(selecteur.departs(), 1u);
  EXPECT_TRUE(en_cours());
  EXPECT_FALSE(logo_pris());

  selecteur.lacher();
  EXPECT_TRUE(b.attendre_sans_repeindre([&] { return reglages_.etat->configuration_editee.filigrane.dessin.logo.has_value(); },
                                        10s));
  EXPECT_TRUE(b.attendre_sans_repeindre([&] { return present(b, t.retirer); }, 10s));
  EXPECT_EQ(selecteur.departs(), 1u);
}

// Without any desktop chooser our own opens over the settings, in the home folder: Cancel changes
// nothing, a PNG picked and opened becomes the logo.
TEST_F(ChoixDuLogo, WithoutADesktopChooserOurOwnOpensOverTheSettings) {
  essai::SelecteurFactice selecteur(dossier_.chemin());
  selecteur.aucun();
  setenv("HOME", (dossier_ / "maison").c_str(), 1);
  demarrer();
  DEMARRER_BANC(b, banc(), [&](boite::Ui& ui) { reglages_.dessiner(ui); });
  banc_ = &b;
  const kestrani::Textes& t = kestrani::textes();
  struct Cas {
    const char* nom;
    std::vector<std::string_view> clics;
    bool logo;
  };
  const Cas cas[] = {
      {"cancelled", {t.annuler}, false},
      {"opened", {"logo.png", t.ouvrir}, true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    cliquer_dans_le_formulaire(t.choisir_image_png);
    ASSERT_TRUE(b.attendre([&] { return present(b, t.titre_choisir_logo) && present(b, "logo.png"); }, 10s));
    EXPECT_TRUE(present(b, "notes.png"));
    for (std::string_view clic : c.clics) cliquer_sur_le_dernier(clic);
    ASSERT_TRUE(b.attendre([&] { return !en_cours(); }, 10s));
    // Gone from the frames drawn since: the record is the last complete frame's.
    EXPECT_TRUE(b.attendre([&] { return !present(b, t.titre_choisir_logo); })) << "the chooser stays over the settings";
    EXPECT_EQ(logo_pris(), c.logo);
  }
  EXPECT_EQ(selecteur.departs(), 0u);
}

}  // namespace
