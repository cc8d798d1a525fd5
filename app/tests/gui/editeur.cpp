// The editor window in the running program: the live picture follows the document through the
// render thread, its texture after every edit holds the whole flattening, the title carries the
// unsaved mark, copies tell of the watermark, closing asks about unsaved changes, a save over a
// document changed elsewhere asks first, a paste waits off the interface thread, a path that is no
// regular file is refused without waiting, a damaged picture that promises gigabytes is refused
// from its first chunks, the status line follows the scale of a render no input follows, a quit
// or a relaunch waits for the save answered to it, the file choosers open at every click, our own
// says why a name typed can't be opened, and what the desktop's chooser answers is shown without
// another input.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../bibliotheque_essais.hpp"
#include "../dossier_temporaire.hpp"
#include "../editeur_essais.hpp"
#include "../plafond_d_adresses.hpp"
#include "../selecteur_factice.hpp"
#include "../variable_d_environnement.hpp"
#include "editeur/barres.hpp"
#include "editeur/enregistrement.hpp"
#include "editeur/ligne_d_etat.hpp"
#include "editeur/original.hpp"
#include "plateforme/fichiers.hpp"
#include "essai_coquille.hpp"
#include "kestrani_essai.hpp"
#include "outils_gui.hpp"
#include "editeur/collage.hpp"
#include "plateforme/presse_papiers.hpp"
#include "proprietaire_essai.hpp"
#include "x11_essai.hpp"
#include "xvfb_prive.hpp"

using namespace essai_gui;
using namespace kestrani;
namespace fs = std::filesystem;

namespace {

constexpr coeur::Couleur VERT{30, 160, 90, 255};
constexpr coeur::Couleur ROUGE{200, 30, 30, 255};

// A flat image of one colour.
coeur::ImageRvba unie(coeur::Couleur c, std::uint32_t largeur = 240, std::uint32_t hauteur = 160) {
  std::vector<std::uint8_t> px(std::size_t(largeur) * hauteur * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = c.r;
    px[i + 1] = c.v;
    px[i + 2] = c.b;
    px[i + 3] = c.a;
  }
  return *coeur::nouvelle_image(largeur, hauteur, std::move(px));
}

// The shell's fixture, its configuration in English, with a flat green PNG to open.
class EditeurGui : public CoquilleEnEssai {
 protected:
  EditeurGui() : CoquilleEnEssai("kestrani-editeur") {}
  void SetUp() override {
    CoquilleEnEssai::SetUp();
    if (IsSkipped()) return;
    coeur::Configuration c = coeur::configuration_par_defaut();
    c.mise_a_jour = coeur::ModeDeMiseAJour::manuelle;
    c.langue = "en";
    std::ofstream(configuration()) << coeur::ecrire_configuration(c);
    installer_langue(std::string("en"), {});
    const std::vector<std::uint8_t> png = *coeur::encoder_png(unie(VERT));
    std::ofstream(image(), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
  fs::path image() const { return dossier_ / "plat.png"; }
};

// The editor's state under its lock, for one step of a scenario.
template <class F>
void avec_editeur(EtatApplication& app, F f) {
  std::lock_guard l(app.editeur->verrou);
  f(app.editeur->valeur.etat);
}

// The same once the editor has a capture open; whether it had one.
template <class F>
bool avec_capture_ouverte(EtatApplication& app, F f) {
  bool ouverte = false;
  if (app.editeur)
    avec_editeur(app, [&](EtatEditeur& e) {
      ouverte = e.edition.has_value();
      if (ouverte) f(e);
    });
  return ouverte;
}

void annoter(EtatEditeur& e, coeur::Annotation a) {
  Instantane avant = instantane(e.edition->modele);
  e.edition->modele.document.annotations.push_back(std::move(a));
  enregistrer_annulation(e.edition->modele, std::move(avant));
}

// What another program writes as the document of plat.png: a rectangle of its own.
coeur::Document version_d_un_autre_programme() {
  coeur::Document autre = coeur::nouveau_document("plat.png", *coeur::encoder_png(unie(VERT)))->first;
  autre.annotations.push_back(coeur::Annotation{coeur::Annotation::Rectangle{{5, 5, 40, 30}, std::nullopt, ROUGE}});
  return autre;
}

// Clicks the middle of a button the editor window of that title drew at the same place in its last
// two frames (a modal finds its place in its first frames), after pressing `avant` if given;
// whether it clicked. `place` keeps where the button was seen last.
bool cliquer_dans_l_editeur(const ConnexionX11& x, const boite::Contexte& ctx, const std::string& titre,
                            const std::string& libelle, std::optional<boite::Rect>& place, const char* avant = nullptr) {
  std::optional<FenetreX11> f = x.fenetre(titre);
  if (!f) return false;
  for (const boite::WidgetDecrit& w : ctx.widgets(ID_FENETRE_EDITEUR)) {
    if (w.libelle != libelle) continue;
    const bool stable = place == w.rect;
    place = w.rect;
    if (stable && avant) xdotool({"key", avant});
    return stable && cliquer(f->x + static_cast<int>(w.rect.centre().x), f->y + static_cast<int>(w.rect.centre().y));
  }
  return false;
}

// The screen's colour at the middle of the picture the editor shows.
std::optional<std::array<int, 3>> couleur_au_centre(const fs::path& dossier, const FenetreX11& f, const boite::Rect& image) {
  auto ecran = capturer_ecran(dossier);
  if (!ecran) return std::nullopt;
  return ecran->pixel(f.x + static_cast<int>(image.centre().x), f.y + static_cast<int>(image.centre().y));
}

bool proche(const std::array<int, 3>& a, coeur::Couleur c) {
  return std::abs(a[0] - c.r) <= 3 && std::abs(a[1] - c.v) <= 3 && std::abs(a[2] - c.b) <= 3;
}

TEST_F(EditeurGui, TheLivePictureAndTheTitleFollowTheDocument) {
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  int phase = 0;
  std::uint64_t attendu = 0;
  std::vector<std::string> vus;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    if (phase == 0) {
      ouvrir_editeur(app, ctx, image());
      phase = 1;
      attendu = 1;
      return;
    }
    if (!app.editeur || phase > 3) return;
    // Each phase waits for its picture and its title, then looks at the screen.
    const std::string nom = phase == 2 ? "plat.png • — Kestrani" : "plat.png — Kestrani";
    std::optional<FenetreX11> f = x.fenetre(nom);
    std::optional<boite::Rect> zone;
    avec_editeur(app, [&](EtatEditeur& e) {
      if (e.edition && e.edition->dernier_affiche >= attendu) zone = e.edition->zone_image;
    });
    if (!f || !zone) return;
    auto couleur = couleur_au_centre(dossier_, *f, *zone);
    ASSERT_TRUE(couleur.has_value());
    vus.push_back(nom + (proche(*couleur, phase == 2 ? ROUGE : VERT) ? " ok" : " wrong colour"));
    avec_editeur(app, [&](EtatEditeur& e) {
      attendu = e.fil_de_rendu.numero + 1;
      if (phase == 1) annoter(e, coeur::Annotation{coeur::Annotation::Rectangle{{0, 0, 240, 160}, std::nullopt, ROUGE}});
      if (phase == 2) annuler(e.edition->modele);
    });
    if (++phase == 4) demander_de_quitter(app, ctx);
  });
  EXPECT_TRUE(fini);
  EXPECT_EQ(vus, (std::vector<std::string>{"plat.png — Kestrani ok", "plat.png • — Kestrani ok",
                                            "plat.png — Kestrani ok"}));
}

// While nothing is drawn the texture on screen holds the original's very pixels: the editor lets
// its decoded original go and takes it back exactly when a render or a copy needs it, from a
// holder that still has it, else from the texture, else from the file's bytes.
TEST_F(EditeurGui, TheOriginalIsLetGoWhileShownAsItIsAndTakenBackExactly) {
  coeur::ImageRvba bruit = une_capture(7, 240, 160);
  for (std::size_t i = 3; i < bruit.pixels.size(); i += 36) bruit.pixels[i] = static_cast<std::uint8_t>(i % 251);
  const fs::path chemin = dossier_ / "bruit.png";
  {
    const std::vector<std::uint8_t> png = *coeur::encoder_png(bruit);
    std::ofstream(chemin, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
  const coeur::ImageRvba decodee = coeur::decoder_png(*plateforme::lire_fichier(chemin))->image;
  std::shared_ptr<const coeur::OriginalCharge> tenu;  // another holder, as the popup
  std::optional<boite::Texture> ecartee;
  int phase = 0;
  std::uint64_t attendu = 0;
  std::vector<std::string> vus;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    if (phase == 0) {
      ouvrir_editeur(app, ctx, chemin);
      phase = 1;
      return;
    }
    if (!app.editeur || phase > 7) return;
    // The editor lets go in its own frames; this scenario looks in the root's.
    ctx.repeindre_fenetre(ID_FENETRE_EDITEUR);
    ctx.repeindre_fenetre_apres(boite::ID_RACINE, std::chrono::milliseconds(10));
    avec_editeur(app, [&](EtatEditeur& e) {
      if (!e.edition) return;
      SessionEditeur& s = *e.edition;
      if (phase == 1) {
        tenu = s.capture_ouverte.original;
        phase = 2;
        return;
      }
      if (s.dernier_affiche < attendu || s.dernier_affiche < s.premier_travail) return;
      const bool lache = !s.capture_ouverte.original && s.original_lache;
      switch (phase) {
        case 2:
        case 3:
        case 4:
          if (!lache) return;
          if (phase == 4) ecartee = std::exchange(s.texture_rendu, std::nullopt);
          if (!reprendre_l_original(e)) {
            vus.push_back("not taken back");
          } else if (phase == 2) {
            vus.push_back(s.capture_ouverte.original == tenu ? "from the holder" : "not the holder's");
            tenu.reset();
          } else {
            vus.push_back(s.capture_ouverte.original->image == decodee ? "exact" : "different");
            vus.back() += s.capture_ouverte.original->empreinte == s.capture_ouverte.document.origine.sha256 ? "" : ", print";
          }
          if (ecartee) s.texture_rendu = std::exchange(ecartee, std::nullopt);
          ++phase;
          return;
        case 5:
          if (!lache) return;
          annoter(e, coeur::Annotation{coeur::Annotation::Rectangle{{10, 10, 50, 40}, std::nullopt, ROUGE}});
          attendu = e.fil_de_rendu.numero + 1;
          phase = 6;
          return;
        case 6: {
          if (lache || !s.capture_ouverte.original) {
            vus.push_back("let go with an annotation");
          } else {
            const coeur::ImageRvba attendue = *coeur::aplatir_sans_filigrane(*s.capture_ouverte.original, s.modele.document);
            auto pixels = ctx.lire_pixels(*s.texture_rendu);
            vus.push_back(s.capture_ouverte.original->image == decodee && pixels && *pixels == attendue.pixels
                              ? "annotated" : "annotated wrongly");
          }
          annuler(s.modele);
          attendu = e.fil_de_rendu.numero + 1;
          phase = 7;
          return;
        }
        case 7:
          if (!lache) return;
          vus.push_back("let go again");
          phase = 8;
          return;
      }
    });
    if (phase == 8) {
      phase = 9;
      demander_de_quitter(app, ctx);
    }
  });
  EXPECT_TRUE(fini);
  EXPECT_EQ(vus, (std::vector<std::string>{"from the holder", "exact", "exact", "annotated", "let go again"}));
}

// After every edit the texture on screen holds the whole flattening of the document shown, byte
// for byte, though an edit sends it only the rectangles it changed: arrows added and moved over a
// noisy capture, a pixelation over one of them, a frame put on, an arrow moved inside it, the frame
// taken off, then everything undone.
TEST_F(EditeurGui, AfterEveryEditTheTextureHoldsTheWholeFlattening) {
  const fs::path chemin = dossier_ / "bruit.png";
  {
    const std::vector<std::uint8_t> png = *coeur::encoder_png(une_capture(5, 700, 450));
    std::ofstream(chemin, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
  const coeur::ImageRvba decodee = coeur::decoder_png(*plateforme::lire_fichier(chemin))->image;
  auto fleche = [](float x, float y) {
    return coeur::Annotation{coeur::Annotation::Fleche{{x, y}, {x + 180, y + 70}, coeur::Trace{ROUGE, 6}}};
  };
  coeur::Cadre cadre;
  cadre.marge = 14;
  cadre.ombre = coeur::Ombre{{0, 0, 0, 120}, 10, {-4, 6}};
  struct Edition {
    const char* nom;
    std::function<void(EtatEditeur&)> faire;
  };
  const std::vector<Edition> editions = {
      {"an arrow", [&](EtatEditeur& e) { annoter(e, fleche(40, 40)); }},
      {"another arrow", [&](EtatEditeur& e) { annoter(e, fleche(400, 300)); }},
      {"the arrow moved", [&](EtatEditeur& e) { e.edition->modele.document.annotations.back() = fleche(390, 310); }},
      {"a pixelation over the first",
       [&](EtatEditeur& e) {
         annoter(e, coeur::Annotation{coeur::Annotation::Masque{
                        coeur::ZoneMasque{coeur::ZoneMasque::Rectangle{{20, 30, 150, 100}}}, {coeur::GenreMasque::Pixelisation{18}}}});
       }},
      {"the first arrow moved under it", [&](EtatEditeur& e) { e.edition->modele.document.annotations.front() = fleche(50, 45); }},
      {"a frame", [&](EtatEditeur& e) { e.edition->modele.document.cadre = cadre; }},
      {"an arrow moved in the frame", [&](EtatEditeur& e) { e.edition->modele.document.annotations[1] = fleche(300, 200); }},
      {"no frame", [&](EtatEditeur& e) { e.edition->modele.document.cadre.reset(); }},
      {"everything undone", [&](EtatEditeur& e) { e.edition->modele.document.annotations.clear(); }},
  };
  std::size_t phase = 0;
  bool ouverte = false;
  std::uint64_t attendu = 1;
  std::vector<std::string> vus;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    if (!ouverte) {
      ouvrir_editeur(app, ctx, chemin);
      ouverte = true;
      return;
    }
    if (!app.editeur || phase > editions.size()) return;
    // The editor sends its jobs in its own frames; this scenario looks in the root's.
    ctx.repeindre_fenetre(ID_FENETRE_EDITEUR);
    ctx.repeindre_fenetre_apres(boite::ID_RACINE, std::chrono::milliseconds(10));
    avec_editeur(app, [&](EtatEditeur& e) {
      if (!e.edition || e.edition->dernier_affiche < std::max(attendu, e.edition->premier_travail)) return;
      SessionEditeur& s = *e.edition;
      if (phase > 0) {
        const std::shared_ptr<const coeur::OriginalCharge>& o = s.capture_ouverte.original;
        const std::optional<coeur::ImageRvba> attendue =
            o ? std::optional(*coeur::aplatir_sans_filigrane(*o, *s.dernier_envoye)) : std::optional(decodee);
        const std::optional<std::vector<std::uint8_t>> pixels = ctx.lire_pixels(*s.texture_rendu);
        vus.push_back(std::string(editions[phase - 1].nom) + (pixels && *pixels == attendue->pixels ? "" : ": different"));
      }
      if (phase < editions.size()) editions[phase].faire(e);
      attendu = e.fil_de_rendu.numero + 1;
      ++phase;
    });
    if (phase > editions.size()) demander_de_quitter(app, ctx);
  });
  EXPECT_TRUE(fini);
  std::vector<std::string> noms;
  for (const Edition& e : editions) noms.push_back(e.nom);
  EXPECT_EQ(vus, noms);
}

// The status line, drawn before the canvas, shows the scale the canvas found in the frame a render
// landed in, with no input to bring another frame: a frame that grows a large capture on the
// canvas shrinks its scale, and the line follows.
TEST_F(EditeurGui, TheStatusLineShowsTheScaleOfARenderThatNoInputFollows) {
  const fs::path grande = dossier_ / "grande.png";
  {
    const std::vector<std::uint8_t> png = *coeur::encoder_png(unie(VERT, 2400, 1600));
    std::ofstream(grande, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
  int phase = 0;
  bool demande = false;
  std::uint64_t attendu = 0;
  std::string avant, vu, voulu;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    if (phase == 0) {
      ouvrir_editeur(app, ctx, grande);
      phase = 1;
      return;
    }
    if (!app.editeur || phase > 2) return;
    // What the editor's last frame showed: its status line's scale, and the opening's banner.
    std::optional<std::string> echelle;
    bool banniere = false;
    for (const boite::WidgetDecrit& w : ctx.widgets(ID_FENETRE_EDITEUR)) {
      if (w.libelle.ends_with("%")) echelle = w.libelle;
      if (w.libelle.starts_with("Opened")) banniere = true;
    }
    avec_editeur(app, [&](EtatEditeur& e) {
      if (!e.edition || !e.edition->zone_image || !echelle) return;
      SessionEditeur& s = *e.edition;
      if (phase == 1) {
        // Once the banner has gone, nothing draws the editor again of itself.
        if (banniere || s.dernier_affiche < s.premier_travail) return;
        avant = *echelle;
        Instantane instant = instantane(s.modele);
        coeur::Cadre cadre;
        cadre.marge = 800;
        s.modele.document.cadre = cadre;
        enregistrer_annulation(s.modele, std::move(instant));
        attendu = e.fil_de_rendu.numero + 1;
        phase = 2;
        return;
      }
      if (s.dernier_affiche < attendu) return;
      voulu = textes().pour_cent(static_cast<float>(pourcentage_d_affichage(s.echelle, e.style.facteur_taille)));
      vu = *echelle;
      if (vu != voulu) return;
      annuler(s.modele);  // nothing left to save: the program quits without asking
      phase = 3;
    });
    // One frame of the editor sends the framed document to the render thread; the render's own
    // frame is the last one, as nothing else asks for another.
    if (phase == 2 && !demande) {
      demande = true;
      ctx.repeindre_fenetre(ID_FENETRE_EDITEUR);
    }
    if (phase == 3) demander_de_quitter(app, ctx);
  });
  EXPECT_TRUE(fini) << "the status line shows " << vu << " for " << voulu;
  EXPECT_NE(avant, voulu) << "the frame did not change the scale";
}


TEST_F(EditeurGui, CopiesTellOfTheWatermark) {
  struct Cas {
    ChoixDeFiligrane choix;
    std::string message;
    GenreMessage genre;
  };
  const std::vector<Cas> cas = {
      {ChoixDeFiligrane::Aucun{}, "Annotated image copied: paste it wherever you like", GenreMessage::Information},
      {un_filigrane(), "Annotated image copied, with the watermark: paste it wherever you like",
       GenreMessage::Information},
      {ChoixDeFiligrane::Erreur{"no logo"},
       "Annotated image copied, without a watermark: no logo: paste it wherever you like", GenreMessage::Echec},
  };
  std::size_t suivant = 0;
  bool ouvert = false;
  std::vector<std::string> ecarts;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    if (!ouvert) {
      ouvrir_editeur(app, ctx, image());
      ouvert = true;
      return;
    }
    if (!app.editeur || suivant > cas.size()) return;
    if (suivant == cas.size()) {
      ++suivant;
      demander_de_quitter(app, ctx);
      return;
    }
    const Cas& k = cas[suivant];
    app.magasin->verrouiller()->filigrane_copie = k.choix;
    avec_editeur(app, [&](EtatEditeur& e) {
      if (!e.edition) return;
      copier_image_annotee(e, ctx);
      if (!e.message || e.message->texte != k.message || e.message->genre != k.genre)
        ecarts.push_back("message: " + (e.message ? e.message->texte : std::string("none")));
      auto colle = plateforme::lire_presse_papiers({std::chrono::milliseconds(5000)});
      const coeur::ImageRvba attendue = *coeur::aplatir_document(*e.edition->capture_ouverte.original,
                                                                 e.edition->modele.document, k.choix.a_appliquer());
      const auto* image = colle ? std::get_if<coeur::ImageRvba>(&*colle) : nullptr;
      if (!image || *image != attendue) ecarts.push_back("clipboard of case " + std::to_string(suivant));
      ++suivant;
    });
  });
  EXPECT_TRUE(fini);
  EXPECT_EQ(suivant, cas.size() + 1);
  EXPECT_TRUE(ecarts.empty()) << ::testing::PrintToString(ecarts);
}

TEST_F(EditeurGui, ClosingWithUnsavedChangesAsksFirst) {
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  int phase = 0;
  bool annule_garde = false;
  std::vector<std::string> textes_de_la_question;
  std::optional<boite::Rect> place_du_bouton;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    const auto cliquer_sur = [&](const std::string& libelle, const char* avant = nullptr) {
      return cliquer_dans_l_editeur(x, ctx, "plat.png • — Kestrani", libelle, place_du_bouton, avant);
    };
    switch (phase) {
      case 0:
        ouvrir_editeur(app, ctx, image());
        phase = 1;
        break;
      case 1: {
        if (!app.editeur) break;
        avec_editeur(app, [&](EtatEditeur& e) {
          if (!e.edition) return;
          annoter(e, coeur::Annotation{coeur::Annotation::Rectangle{{0, 0, 20, 20}, std::nullopt, ROUGE}});
          phase = 11;
        });
        break;
      }
      case 11:
      case 3:
        // The window system asks to close it once its title shows the unsaved mark.
        if (std::optional<FenetreX11> f = x.fenetre("plat.png • — Kestrani")) {
          x.demander_fermeture(f->id);
          phase = phase == 11 ? 2 : 4;
        }
        break;
      case 2:
        // The question names the capture; a tool letter typed under it goes to no tool.
        textes_de_la_question.clear();
        for (const boite::WidgetDecrit& w : ctx.widgets(ID_FENETRE_EDITEUR))
          if (w.role == boite::Role::Libelle && (w.libelle.starts_with("Save before") || w.libelle.starts_with("The annotations")))
            textes_de_la_question.push_back(w.libelle);
        if (cliquer_sur("Cancel", "r")) phase = 10;
        break;
      case 10: {
        bool attend = true, modifie = false;
        avec_editeur(app, [&](EtatEditeur& e) {
          attend = fermeture_en_attente(e);
          modifie = document_modifie(e) && e.outil == Outil::Fleche;
        });
        if (attend) break;
        annule_garde = modifie && ctx.fenetre_existe(ID_FENETRE_EDITEUR);
        phase = 3;
        break;
      }
      case 4:
        if (cliquer_sur("Don't Save")) phase = 5;
        break;
      case 5:
        if (!app.editeur) {
          phase = 6;
          ctx.commande(boite::ID_RACINE, boite::commande::Fermer{});
        }
        break;
      default: break;
    }
  });
  EXPECT_TRUE(fini);
  EXPECT_EQ(textes_de_la_question,
            (std::vector<std::string>{"Save before closing?",
                                      "The annotations on “plat.png” haven't been saved. If you don't save, they'll be lost."}));
  EXPECT_TRUE(annule_garde);
  EXPECT_EQ(phase, 6);
  EXPECT_FALSE(fs::exists(dossier_ / "plat.json"));
}

// A save that finds the document changed by another program since the editor opened the capture
// asks first, in the program's own alert, naming the capture; the edits stay under the question,
// and "Reload" opens what the other program wrote.
TEST_F(EditeurGui, ASaveOverADocumentChangedElsewhereAsksFirst) {
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  const coeur::Document autre = version_d_un_autre_programme();
  int phase = 0;
  bool garde_sous_la_question = false;
  std::vector<std::string> textes_de_la_question;
  std::optional<boite::Rect> place_du_bouton;
  std::optional<coeur::Document> ouvert;
  bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
    if (phase == 0) {
      ouvrir_editeur(app, ctx, image());
      phase = 1;
    } else if (phase == 1) {
      if (avec_capture_ouverte(app, [&](EtatEditeur& e) {
            annoter(e, coeur::Annotation{coeur::Annotation::Rectangle{{0, 0, 20, 20}, std::nullopt, ROUGE}});
            std::ofstream(dossier_ / "plat.json") << coeur::ecrire_document(autre);
            garde_sous_la_question = !enregistrer_capture(e) && e.modifie_ailleurs && document_modifie(e);
          }))
        phase = 2;
    } else if (phase == 2) {
      textes_de_la_question.clear();
      for (const boite::WidgetDecrit& w : ctx.widgets(ID_FENETRE_EDITEUR))
        if (w.role == boite::Role::Libelle && (w.libelle.starts_with("This capture") || w.libelle.starts_with("“plat")))
          textes_de_la_question.push_back(w.libelle);
      if (cliquer_dans_l_editeur(x, ctx, "plat.png • — Kestrani", "Reload", place_du_bouton)) phase = 3;
    } else if (phase == 3) {
      avec_editeur(app, [&](EtatEditeur& e) {
        if (e.modifie_ailleurs || !e.edition || document_modifie(e)) return;
        ouvert = e.edition->modele.document;
        phase = 4;
        ctx.commande(boite::ID_RACINE, boite::commande::Fermer{});
      });
    }
  });
  EXPECT_TRUE(fini);
  EXPECT_TRUE(garde_sous_la_question);
  EXPECT_EQ(textes_de_la_question,
            (std::vector<std::string>{"This capture was changed elsewhere",
                                      "“plat.png” was changed by another window or program since you opened or last saved "
                                      "it here. Replacing it keeps only your version; reloading it drops your "
                                      "unsaved changes."}));
  ASSERT_TRUE(ouvert);
  EXPECT_EQ(ouvert->annotations, autre.annotations);
  EXPECT_EQ(coeur::lire_document(*plateforme::lire_texte(dossier_ / "plat.json"))->annotations, autre.annotations);
}

// The program quits, or relaunches for an update, while the editor holds unsaved edits; the user
// answers Save, and the save asks something more: the question about a document changed elsewhere,
// or a place for a pasted capture. Once the save is done (Replace, the chooser's answer) the program
// ends and the relaunch starts the new version; the user's Cancel keeps the program running, its
// quit and its relaunch dropped, the edits kept.
TEST_F(EditeurGui, AQuitOrARelaunchWaitsForTheSaveAnsweredToIt) {
  ConnexionX11 x;
  ASSERT_TRUE(x.ouverte());
  essai::SelecteurFactice selecteur(dossier_);
  const fs::path releve = dossier_ / "releve";
  setenv("KESTRANI_ESSAI_RELEVE", releve.c_str(), 1);
  const coeur::Document autre = version_d_un_autre_programme();
  const coeur::Annotation la_notre{coeur::Annotation::Rectangle{{0, 0, 20, 20}, std::nullopt, ROUGE}};
  struct Cas {
    const char* nom;
    bool collee;      // a pasted capture, else plat.png whose document another program rewrites
    bool relance;     // else the tray's quit
    bool enregistre;  // Replace or the chooser's answer, else Cancel
  };
  const Cas cas[] = {
      {"changed elsewhere, quit, Replace", false, false, true},
      {"changed elsewhere, relaunch, Replace", false, true, true},
      {"changed elsewhere, relaunch, Cancel", false, true, false},
      {"pasted, relaunch, the chooser's Save", true, true, true},
      {"pasted, quit, the chooser's Cancel", true, false, false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    for (const char* nom : {"plat.json", "Shot.png", "Shot.json", "releve"}) fs::remove(dossier_ / nom);
    if (c.enregistre) selecteur.repondre(dossier_ / "Shot");
    else selecteur.annuler();
    int phase = 0;
    bool garde = false;
    std::string titre;
    std::optional<boite::Rect> place_du_bouton;
    bool fini = executer_coquille(remise(), [&](EtatApplication& app, const boite::Contexte& ctx) {
      if (phase == 0) {
        if (c.collee) ouvrir_source_dans_l_editeur(app, ctx, SourceOuverture{SourceOuverture::Image{unie(VERT)}});
        else ouvrir_editeur(app, ctx, image());
        phase = 1;
      } else if (phase == 1) {
        if (!avec_capture_ouverte(app, [&](EtatEditeur& e) {
              annoter(e, la_notre);
              if (!c.collee) std::ofstream(dossier_ / "plat.json") << coeur::ecrire_document(autre);
            }))
          return;
        if (c.relance) {
          // An installed update whose new version is the recording helper: the test's own update
          // state, which no worker reads.
          app.mise_a_jour = creer_etat_mise_a_jour([] {}, std::chrono::system_clock::now());
          app.mise_a_jour->installation = EmplacementDuProgramme{RELEVE_DE_LANCEMENT, fs::path(RELEVE_DE_LANCEMENT).parent_path()};
          demander_relance(*app.mise_a_jour);
        } else {
          demander_de_quitter(app, ctx);
        }
        phase = 2;
      } else if (phase == 2) {
        avec_editeur(app, [&](EtatEditeur& e) { titre = e.titre; });
        if (cliquer_dans_l_editeur(x, ctx, titre, "Save", place_du_bouton)) {
          place_du_bouton.reset();
          phase = c.collee ? 4 : 3;
        }
      } else if (phase == 3) {
        // Both questions have a Cancel: the second one's, once it is drawn.
        const auto widgets = ctx.widgets(ID_FENETRE_EDITEUR);
        const bool conflit = std::ranges::any_of(widgets, [](const boite::WidgetDecrit& w) { return w.libelle == "Replace"; });
        if (conflit && cliquer_dans_l_editeur(x, ctx, titre, c.enregistre ? "Replace" : "Cancel", place_du_bouton))
          phase = 4;
      } else if (phase == 4 && app.editeur && !app.quitter_en_attente) {
        // The quit was dropped: the editor stays with its edits and asks nothing more.
        avec_editeur(app, [&](EtatEditeur& e) {
          garde = !e.dialogue && !e.modifie_ailleurs && !e.action_en_attente && document_modifie(e) &&
                  !app.relancer_apres_fermeture;
        });
        phase = 5;
        app.fermeture_envoyee = true;
        ctx.commande(boite::ID_RACINE, boite::commande::Fermer{});
      }
    });
    EXPECT_TRUE(fini);
    // The program ended by itself after the save, or was ended by the test after the Cancel.
    EXPECT_EQ(phase, c.enregistre ? 4 : 5);
    EXPECT_EQ(garde, !c.enregistre);
    if (c.collee) {
      EXPECT_EQ(fs::exists(dossier_ / "Shot.json"), c.enregistre);
    } else {
      EXPECT_EQ(coeur::lire_document(*plateforme::lire_texte(dossier_ / "plat.json"))->annotations,
                c.enregistre ? std::vector<coeur::Annotation>{la_notre} : autre.annotations);
    }
    if (c.relance && c.enregistre) {
      const std::string attendu = "KESTRANI_ATTENDRE=" + std::to_string(getpid()) + "\n";
      EXPECT_TRUE(attendre_que([&] { return contenu_de(releve).find(attendu) != std::string::npos; },
                               std::chrono::seconds(20)))
          << contenu_de(releve);
    }
  }
  unsetenv("KESTRANI_ESSAI_RELEVE");
}

// A paste from an owner that trickles its image: the editor keeps drawing and shows it waits, the
// paste gives up at its deadline with a sentence that says so, the capture stays. A paste asked
// again (Ctrl+V) waits the same way until Escape drops it.
TEST_F(EditeurGui, APasteWaitsOffTheInterfaceThreadUntilItsDeadlineOrEscape) {
  ProprietaireFactice lent({100, std::chrono::milliseconds(1200)});
  ASSERT_TRUE(lent.pret());
  const std::string attente = "Reading the clipboard…";
  int phase = 0, tours_en_attente = 0;
  bool notice_vue = false;
  std::vector<std::string> vus;
  const auto en_attente = [&](EtatApplication& app) {
    bool r = false;
    avec_editeur(app, [&](EtatEditeur& e) { r = e.collage.has_value(); });
    return r;
  };
  const auto notice = [&](const boite::Contexte& ctx) {
    for (const boite::WidgetDecrit& w : ctx.widgets(ID_FENETRE_EDITEUR))
      if (w.libelle == attente) return true;
    return false;
  };
  bool fini = executer_coquille(
      remise(),
      [&](EtatApplication& app, const boite::Contexte& ctx) {
        switch (phase) {
          case 0:
            ouvrir_editeur(app, ctx, image());
            phase = 1;
            break;
          case 1:
            if (!app.editeur) break;
            avec_editeur(app, [&](EtatEditeur& e) {
              if (!e.edition) return;
              // Each step has room to spare on a loaded machine: the deadline on the whole ends it.
              e.limites_du_collage = {std::chrono::milliseconds(5000), std::chrono::milliseconds(3000), 4 << 20};
              coller(e);
              phase = 2;
            });
            break;
          case 2:
            // Each of these frames is one the interface drew while the owner trickled.
            if (en_attente(app)) {
              ++tours_en_attente;
              notice_vue = notice_vue || notice(ctx);
              break;
            }
            avec_editeur(app, [&](EtatEditeur& e) {
              vus.push_back(e.message ? e.message->texte : "no message");
              vus.push_back(e.edition ? nom_affiche(e.edition->capture_ouverte) : "no capture");
              e.message.reset();
            });
            if (xdotool({"key", "ctrl+v"})) phase = 3;
            break;
          case 3:
            if (en_attente(app) && notice(ctx) && xdotool({"key", "Escape"})) phase = 4;
            break;
          case 4:
            if (en_attente(app) || notice(ctx)) break;
            avec_editeur(app, [&](EtatEditeur& e) { vus.push_back(e.message ? e.message->texte : "no message"); });
            phase = 5;
            ctx.commande(ID_FENETRE_EDITEUR, boite::commande::Fermer{});
            ctx.commande(boite::ID_RACINE, boite::commande::Fermer{});
            break;
          default: break;
        }
      },
      std::chrono::milliseconds(30000));
  EXPECT_TRUE(fini);
  EXPECT_EQ(phase, 5);
  EXPECT_TRUE(notice_vue);
  // Frames came all along the wait (each frame of the root drew the editor's too).
  EXPECT_GE(tours_en_attente, 3);
  EXPECT_EQ(vus, (std::vector<std::string>{
                     "Pasted image unreadable — the program holding the clipboard didn't hand it over within 3 seconds",
                     "plat.png", "no message"}));
  EXPECT_GT(lent.envoyes(), 0u);
}

// The empty editor at 1×, 1.25× and 2×, in English and in French: what the drop zone shows keeps
// within its inner margin of 24 points, and the row of the open button and the paste hint (each of
// its two rows, when one would not fit) is centred in it.
TEST(EditeurProgramme, TheEmptyStateKeepsCentredWithinItsMarginAtEveryScaleInBothLanguages) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  struct Cas {
    const char* echelle;
    const char* langue;
    const char* ouvrir_l_editeur;
  };
  const Cas cas[] = {
      {"1", "en", "Open Editor"}, {"1", "fr", "Ouvrir l'éditeur"}, {"1.25", "en", "Open Editor"},
      {"1.25", "fr", "Ouvrir l'éditeur"}, {"2", "en", "Open Editor"}, {"2", "fr", "Ouvrir l'éditeur"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << c.echelle << "× " << c.langue);
    ProgrammeKestrani k(OptionsKestrani().langue(c.langue).avec("KESTRANI_ECHELLE", c.echelle));
    ASSERT_TRUE(k.cliquer("racine", c.ouvrir_l_editeur));
    std::optional<WidgetDuReleve> zone;
    std::vector<WidgetDuReleve> dedans, rangees;
    ASSERT_TRUE(k.attendre([&](const Releve& r) {
      zone.reset();
      dedans.clear();
      rangees.clear();
      std::vector<WidgetDuReleve> editeur;
      for (const std::string& ligne : r.widgets)
        if (WidgetDuReleve w = lire_widget(ligne, true); w.fenetre == "editeur") editeur.push_back(std::move(w));
      for (const WidgetDuReleve& w : editeur)
        if (w.libelle == "etat-vide") zone = w;
      if (!zone) return false;
      for (const WidgetDuReleve& w : editeur) {
        const float cx = (w.rect.x0 + w.rect.x1) / 2, cy = (w.rect.y0 + w.rect.y1) / 2;
        if (w.libelle == "etat-vide" || cx < zone->rect.x0 || cx > zone->rect.x1 || cy < zone->rect.y0 || cy > zone->rect.y1)
          continue;
        (w.libelle == "rangee-de-l-etat-vide" ? rangees : dedans).push_back(w);
      }
      return !rangees.empty();
    }));
    const RectEcran interieur{zone->rect.x0 + 24, zone->rect.y0 + 24, zone->rect.x1 - 24, zone->rect.y1 - 24};
    EXPECT_GE(dedans.size(), 4u);  // the title, the hint, the button, "or paste"
    for (const WidgetDuReleve& w : dedans) {
      EXPECT_GE(w.rect.x0, interieur.x0 - 0.01f) << w.libelle;
      EXPECT_LE(w.rect.x1, interieur.x1 + 0.01f) << w.libelle;
    }
    for (const WidgetDuReleve& r : rangees) {
      EXPECT_GE(r.rect.x0, interieur.x0 - 0.01f);
      EXPECT_LE(r.rect.x1, interieur.x1 + 0.01f) << "the row reaches the dashed border";
      EXPECT_NEAR(r.rect.x0 - interieur.x0, interieur.x1 - r.rect.x1, 0.1f) << "the row is off centre";
    }
  }
}

// Every label a bar shows: its buttons, swatches, titles and steppers (their buttons and value).
std::vector<std::string> libelles_de(const BarreHaute& barre) {
  std::vector<std::string> l;
  for (const auto* zone : {&barre.gauche, &barre.milieu, &barre.droite})
    for (const ElementDeBarre& e : *zone) {
      if (const auto* b = std::get_if<ElementDeBarre::Bouton>(&e.genre)) l.push_back(b->libelle);
      if (const auto* c = std::get_if<ElementDeBarre::Choix>(&e.genre))
        for (const ChoixDeBarre& x : c->choix) l.push_back(x.libelle);
    }
  return l;
}
std::vector<std::string> libelles_de(const BarreSecondaire& barre) {
  std::vector<std::string> l;
  for (const auto* zone : {&barre.gauche, &barre.droite})
    for (const GroupeDeBarre& g : *zone) {
      if (const auto* t = std::get_if<GroupeDeBarre::Texte>(&g.genre)) l.push_back(t->texte);
      if (const auto* b = std::get_if<GroupeDeBarre::Boutons>(&g.genre))
        for (const ChoixDeBarre& x : b->choix) l.push_back(x.libelle);
      if (const auto* c = std::get_if<GroupeDeBarre::Couleurs>(&g.genre))
        for (const auto& [nom, couleur] : c->couleurs) l.push_back(nom);
      if (const auto* c = std::get_if<GroupeDeBarre::Compteur>(&g.genre))
        l.insert(l.end(), {c->libelle, std::string(textes().un_de_moins), std::string(textes().un_de_plus),
                           std::to_string(c->valeur)});
    }
  return l;
}

// On a screen narrower than the editor wants, at the scales that make it narrowest, in every look:
// the window as wide as the screen, and every control of its tool bar and of its style bar drawn
// whole inside it, over no other control nor over the drawer, canvas or status line below the
// bars, with each tool chosen in turn and, for the Frame tool, each kind of frame. Each screen is
// an Xvfb of the test's own.
TEST(EditeurProgramme, OnASmallScreenEveryButtonOfTheToolBarIsWholeAndOverNoOther) {
  if (!plateforme::programme_sur_le_path("Xvfb")) GTEST_SKIP() << "no Xvfb";
  installer_langue(std::string("en"), {});
  const Textes& t = textes();
  // Each state: what is clicked to reach it from the one before, and what the bars then show (an
  // open capture without annotations; the Frame tool's rows show the frame given to it).
  struct Etat {
    std::string clic;
    std::vector<std::string> libelles;
  };
  std::vector<Etat> etats;
  const Modele sans_annotation;
  for (std::size_t i = 0; i < NOMBRE_D_OUTILS; ++i) {
    const auto outil = static_cast<Outil>(i);
    // The kinds of frame are its style bar's second group.
    const auto genres_de_cadre = [&](const VueDesBarres& vue) {
      return std::get<GroupeDeBarre::Boutons>(barre_de_style(vue, t).gauche[1].genre).choix;
    };
    const std::size_t genres =
        outil == Outil::Cadre
            ? genres_de_cadre({nullptr, outil, StyleOutil{}, ReglagesCadre{}, true}).size()
            : 1;
    for (std::size_t g = 0; g < genres; ++g) {
      VueDesBarres vue{outil == Outil::Cadre ? nullptr : &sans_annotation, outil, StyleOutil{}, ReglagesCadre{}, true};
      vue.reglages_cadre.genre = static_cast<GenreDeCadre>(g);
      Etat e{std::string(t.outils()[i]), libelles_de(barre_d_outils(vue, t))};
      const std::vector<std::string> style = libelles_de(barre_de_style(vue, t));
      e.libelles.insert(e.libelles.end(), style.begin(), style.end());
      if (g > 0) e.clic = genres_de_cadre(vue)[g].libelle;
      etats.push_back(std::move(e));
    }
  }
  const DossierTemporaire temporaire;
  const fs::path& dossier = temporaire.chemin();
  const std::vector<std::uint8_t> png = *coeur::encoder_png(unie(VERT));
  std::ofstream(dossier / "plat.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  struct Ecran {
    int largeur, hauteur;
    const char* echelle;
  };
  for (const Ecran e : {Ecran{1024, 768, "1.5"}, Ecran{1366, 768, "2"}}) {
    const XvfbPrive xvfb(e.largeur, e.hauteur, 24);
    ASSERT_TRUE(xvfb.pret());
    // The test's own input (xdotool's clicks and keys) goes to that server.
    const Variable entrees("DISPLAY", xvfb.affichage());
    for (const char* systeme : {"windows", "macos", "linux"}) {
      ProgrammeKestrani k(OptionsKestrani()
                              .arguments({(dossier / "plat.png").string()})
                              .avec("DISPLAY", xvfb.affichage())
                              .avec("KESTRANI_ECHELLE", e.echelle)
                              .avec("KESTRANI_SYSTEME", systeme));
      for (const Etat& etat : etats) {
        SCOPED_TRACE(testing::Message() << e.largeur << "×" << e.hauteur << " at " << e.echelle << ", " << systeme
                                        << ", after " << etat.clic);
        // Then the pointer leaves the bars, and no tooltip stands over them.
        ASSERT_TRUE(k.cliquer("editeur", etat.clic));
        ASSERT_TRUE(xdotool({"mousemove", "0", std::to_string(e.hauteur - 1)}));
        // The bars' controls, and the rest of the window: the drawer, the canvas, the status line.
        std::vector<WidgetDuReleve> barres, reste;
        float largeur = 0;
        ASSERT_TRUE(k.attendre([&](const Releve& r) {
          barres.clear();
          reste.clear();
          largeur = static_cast<float>(r.reel("largeur editeur").value_or(0));
          bool choisi = false;
          for (const std::string& ligne : r.widgets) {
            WidgetDuReleve w = lire_widget(ligne, true);
            if (w.fenetre != "editeur") continue;
            if (std::find(etat.libelles.begin(), etat.libelles.end(), w.libelle) == etat.libelles.end()) {
              reste.push_back(std::move(w));
              continue;
            }
            choisi = choisi || (w.libelle == etat.clic && w.choisi == "1");
            barres.push_back(std::move(w));
          }
          return choisi && barres.size() == etat.libelles.size();
        })) << barres.size() << " of " << etat.libelles.size() << " controls drawn";
        EXPECT_NEAR(largeur, e.largeur / std::stof(e.echelle), 1) << "the window is as wide as the screen";
        const auto recouvre = [](const RectEcran& a, const RectEcran& b) {
          return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > 0.01f && std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > 0.01f;
        };
        for (std::size_t i = 0; i < barres.size(); ++i) {
          const RectEcran& a = barres[i].rect;
          EXPECT_GE(a.x0, 0) << barres[i].libelle;
          EXPECT_LE(a.x1, largeur + 0.01f) << barres[i].libelle << " runs past the window's edge";
          for (std::size_t j = i + 1; j < barres.size(); ++j)
            EXPECT_FALSE(recouvre(a, barres[j].rect)) << barres[i].libelle << " and " << barres[j].libelle << " overlap";
          for (const WidgetDuReleve& w : reste)
            EXPECT_FALSE(recouvre(a, w.rect)) << barres[i].libelle << " lies over " << w.libelle;
        }
      }
    }
  }
}

// A text pasted into the text tool with a character its font lacks is warned of in the popup at
// once, as a typed one is, without waiting for another key: the warning comes while Ctrl, held
// since the paste, is still down.
TEST(EditeurProgramme, APastedCharacterTheFontLacksIsWarnedOfAtOnce) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  const fs::path dossier = fs::temp_directory_path() / ("kestrani-collage-" + std::to_string(getpid()));
  fs::create_directories(dossier);
  const std::vector<std::uint8_t> png = *coeur::encoder_png(unie(VERT));
  std::ofstream(dossier / "plat.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  const std::string texte = "\u05d0";  // no glyph in the tool's typeface
  {
    ProgrammeKestrani k(OptionsKestrani().arguments({(dossier / "plat.png").string()}));
    std::optional<WidgetDuReleve> toile;
    ASSERT_TRUE(k.attendre([&](const Releve&) { return (toile = k.widget("editeur", "toile")).has_value(); }));
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "t"}));
    ASSERT_TRUE(k.attendre([&](const Releve&) {
      const std::optional<WidgetDuReleve> outil = k.widget("editeur", "Text");
      return outil && outil->choisi == "1";
    }));
    ASSERT_TRUE(k.cliquer("editeur", "toile"));
    ASSERT_TRUE(k.attendre([&](const Releve&) { return k.widget("editeur", "Your text").has_value(); }));
    // No frame to come of itself: the banner of the opening has gone.
    ASSERT_TRUE(k.attendre([&](const Releve&) { return !k.widget("editeur", "Opened: plat.png").has_value(); }));
    // Another program holds the text and hands it over late: the field shows it waits, then takes
    // it in a frame that no input follows. The warning must come unasked.
    ProprietaireFactice proprietaire({0, std::chrono::milliseconds(800), false, "UTF8_STRING", texte.c_str()});
    ASSERT_TRUE(proprietaire.pret());
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+v"}));
    EXPECT_TRUE(k.attendre([&](const Releve&) { return k.widget("editeur", "Reading the clipboard…").has_value(); }));
    EXPECT_TRUE(k.attendre([&](const Releve&) { return k.widget("editeur", texte).has_value(); })) << "not pasted";
    const auto averti = [&](const Releve& r) {
      for (const std::string& ligne : r.widgets)
        if (const WidgetDuReleve w = lire_widget(ligne, true);
            w.fenetre == "editeur" && w.libelle.find("(U+05D0)") != std::string::npos)
          return true;
      return false;
    };
    EXPECT_TRUE(k.attendre(averti, std::chrono::milliseconds(5000))) << "no warning until another key comes";
  }
  fs::remove_all(dossier);
}

// Each click on the toolbar's Export or Open button shows our own chooser at once, however the last
// one was closed (Return, its own button, Escape), with the keyboard in its name field and the name
// it proposes selected: a name typed then replaces it. The desktop offers no chooser of its own,
// whatever the machine has installed.
TEST(EditeurProgramme, EveryClickOpensTheChooserHoweverTheLastOneWasClosed) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  const fs::path dossier = fs::temp_directory_path() / ("kestrani-choix-" + std::to_string(getpid()));
  fs::remove_all(dossier);
  fs::create_directories(dossier);
  essai::SelecteurFactice selecteur(dossier);
  selecteur.aucun();
  for (const char* nom : {"plat.png", "autre.png"}) {
    const std::vector<std::uint8_t> png = *coeur::encoder_png(unie(VERT));
    std::ofstream(dossier / nom, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
  struct Cas {
    const char* bouton;     // on the toolbar
    const char* titre;      // of the chooser
    const char* tape;       // in the name field, from the dialog's folder
    const char* fermeture;  // "Return", "Escape", or the chooser's button
    const char* message;    // in the editor afterwards, when the chooser was answered
  };
  const char* exporter = "Export the annotated image as PNG…";
  const char* ouvrir = "Open a capture…";
  const Cas cas[] = {
      {exporter, "Export the Annotated Image", "r1.png", "Return", "Exported: r1.png"},
      {exporter, "Export the Annotated Image", "r2.png", "Save", "Exported: r2.png"},
      {exporter, "Export the Annotated Image", "r3.png", "Escape", nullptr},
      {exporter, "Export the Annotated Image", "r4.png", "Return", "Exported: r4.png"},
      {ouvrir, "Open a Capture", "autre.png", "Return", "Opened: autre.png"},
      {ouvrir, "Open a Capture", "plat.png", "Open", "Opened: plat.png"},
      {ouvrir, "Open a Capture", "autre.png", "Escape", nullptr},
      {ouvrir, "Open a Capture", "autre.png", "Return", "Opened: autre.png"},
  };
  {
    ProgrammeKestrani k(OptionsKestrani().arguments({(dossier / "plat.png").string()}));
    ASSERT_TRUE(k.attendre([&](const Releve&) { return k.widget("editeur", "toile").has_value(); }));
    for (const Cas& c : cas) {
      SCOPED_TRACE(testing::Message() << c.titre << ", then " << c.fermeture);
      ASSERT_TRUE(k.cliquer("editeur", c.bouton));
      ASSERT_TRUE(k.attendre([&](const Releve&) { return k.widget("editeur", c.titre).has_value(); }))
          << "one click did not open the chooser";
      ASSERT_TRUE(k.attendre_le_clavier("editeur"));
      ASSERT_TRUE(xdotool({"type", "--delay", "20", (dossier / c.tape).string()}));
      ASSERT_TRUE(k.attendre([&](const Releve&) { return k.widget("editeur", (dossier / c.tape).string()).has_value(); }))
          << "the name typed did not replace the proposed one";
      if (std::string_view(c.fermeture) == "Return" || std::string_view(c.fermeture) == "Escape") {
        ASSERT_TRUE(xdotool({"key", c.fermeture}));
      } else {
        ASSERT_TRUE(k.cliquer("editeur", c.fermeture));
      }
      ASSERT_TRUE(k.attendre([&](const Releve&) { return !k.widget("editeur", c.titre).has_value(); }));
      if (c.message) {
        EXPECT_TRUE(k.attendre([&](const Releve&) { return k.widget("editeur", c.message).has_value(); })) << c.message;
      }
    }
  }
  for (const char* nom : {"r1.png", "r2.png", "r4.png"}) EXPECT_TRUE(fs::exists(dossier / nom)) << nom;
  EXPECT_FALSE(fs::exists(dossier / "r3.png"));
  fs::remove_all(dossier);
}

// The window draws no frame of itself any more: its count of frames stays the same a while.
bool au_repos(const ProgrammeKestrani& k, const std::string& fenetre) {
  long tours = -1;
  auto depuis = std::chrono::steady_clock::now();
  return k.attendre([&](const Releve& r) {
    const long n = r.entier("fenetre " + fenetre);
    const auto maintenant = std::chrono::steady_clock::now();
    if (n != tours) {
      tours = n;
      depuis = maintenant;
    }
    return maintenant - depuis >= std::chrono::milliseconds(400);
  });
}

// A widget of that window shows a label that starts so.
bool montre_le_debut(const ProgrammeKestrani& k, const std::string& fenetre, const std::string& debut) {
  return k.attendre([&](const Releve& r) {
    return std::ranges::any_of(r.widgets, [&](const std::string& ligne) {
      const WidgetDuReleve w = lire_widget(ligne, true);
      return w.fenetre == fenetre && w.libelle.starts_with(debut);
    });
  });
}

// Our own chooser's list from the keyboard: Down and Up move a row, Page Down and Page Up a
// screenful, the listing following; Home and End reach either end once the name field let go of
// the keyboard (there they move its caret); Enter opens the row reached as a double click would, a
// folder or a file. The row reached is the chooser's one choice: the Open button, or Tab to it and
// Enter, open it too, and Enter opens a folder's row the wheel scrolled out of view.
TEST(EditeurProgramme, TheChoosersListMovesWithTheKeys) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  const fs::path dossier = fs::temp_directory_path() / ("kestrani-liste-" + std::to_string(getpid()));
  fs::remove_all(dossier);
  // The captures in a folder of their own, beside the stand-in's.
  const fs::path captures = dossier / "captures";
  fs::create_directories(captures / "sous");
  essai::SelecteurFactice selecteur(dossier);
  selecteur.aucun();
  const std::vector<std::uint8_t> png = *coeur::encoder_png(unie(VERT));
  std::vector<std::string> noms;
  for (int i = 0; i < 20; ++i) noms.push_back((i < 10 ? "a0" : "a") + std::to_string(i) + ".png");
  noms.push_back("plat.png");
  for (const std::string& nom : noms)
    std::ofstream(captures / nom, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  {
    ProgrammeKestrani k(OptionsKestrani().arguments({(captures / "plat.png").string()}));
    ASSERT_TRUE(k.attendre([&](const Releve&) { return k.widget("editeur", "toile").has_value(); }));
    ASSERT_TRUE(k.cliquer("editeur", "Open a capture…"));
    ASSERT_TRUE(k.attendre_le_clavier("editeur")) << "the name field has not the keyboard";
    // The rows: the parent folder, "sous/", a00.png to a19.png, plat.png; the folder listed above
    // them, by its path.
    const auto choisie = [&](const std::string& ligne) {
      return k.attendre([&](const Releve& r) {
        return std::ranges::any_of(r.widgets, [&](const std::string& l) {
          const WidgetDuReleve w = lire_widget(l, true);
          return w.fenetre == "editeur" && w.libelle == ligne && w.choisi == "1";
        });
      });
    };
    const auto dans = [&](const fs::path& d) {
      return k.attendre([&](const Releve&) { return k.widget("editeur", d.string()).has_value(); });
    };
    struct Pas {
      const char* touche;
      std::string choisie;            // the row lit afterwards, if any
      std::optional<fs::path> dans;   // or the folder listed
    };
    const Pas pas[] = {
        {"Down", "Parent folder", {}}, {"Down", "sous/", {}}, {"Down", "a00.png", {}}, {"Next", "a12.png", {}},
        {"Up", "a11.png", {}},          {"Prior", "sous/", {}}, {"Return", "", captures / "sous"},
        {"Down", "Parent folder", {}}, {"Return", "", captures},
    };
    for (const Pas& p : pas) {
      SCOPED_TRACE(p.touche);
      ASSERT_TRUE(xdotool({"key", p.touche}));
      ASSERT_TRUE(p.dans ? dans(*p.dans) : choisie(p.choisie));
    }
    // A click on a file lets the name field go: Home and End are the list's too.
    ASSERT_TRUE(k.cliquer("editeur", "a05.png"));
    ASSERT_TRUE(choisie("a05.png"));
    for (const auto& [touche, ligne] : {std::pair{"End", "plat.png"}, std::pair{"Home", "Parent folder"},
                                        std::pair{"Next", "a10.png"}}) {
      SCOPED_TRACE(touche);
      ASSERT_TRUE(xdotool({"key", touche}));
      ASSERT_TRUE(choisie(ligne));
    }
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(montre_le_debut(k, "editeur", "Opened: a10.png"));

    // The chooser opens again on the folder with no row chosen: Down reaches the parent folder
    // first.
    const auto rouvrir = [&](int bas, const std::string& ligne) {
      if (!k.cliquer("editeur", "Open a capture…") || !k.attendre_le_clavier("editeur")) return false;
      for (int i = 0; i < bas; ++i)
        if (!xdotool({"key", "Down"})) return false;
      return choisie(ligne);
    };
    struct Confirmation {
      const char* nom;
      int bas;
      const char* fichier;              // the row reached
      std::vector<std::string> touches;  // what confirms it; a click on Open when empty
    };
    const Confirmation confirmations[] = {
        {"the Open button", 3, "a00.png", {}},
        {"Tab to Open, then Enter", 4, "a01.png", {"Tab", "Return"}},
    };
    for (const Confirmation& c : confirmations) {
      SCOPED_TRACE(c.nom);
      ASSERT_TRUE(rouvrir(c.bas, c.fichier));
      if (c.touches.empty()) {
        ASSERT_TRUE(k.cliquer("editeur", "Open"));
      } else {
        std::vector<std::string> touches{"key"};
        touches.insert(touches.end(), c.touches.begin(), c.touches.end());
        ASSERT_TRUE(xdotool(touches));
      }
      EXPECT_TRUE(montre_le_debut(k, "editeur", std::string("Opened: ") + c.fichier));
    }

    // "sous/" reached, then the wheel turned over the list until its row is no longer drawn.
    ASSERT_TRUE(rouvrir(2, "sous/"));
    const std::optional<WidgetDuReleve> ligne = k.widget("editeur", "a05.png");
    ASSERT_TRUE(ligne);
    const Releve r = k.releve();
    const double e = r.reel("echelle editeur").value_or(1);
    const int x = static_cast<int>((r.reel("x editeur").value_or(0) + (ligne->rect.x0 + ligne->rect.x1) / 2) * e);
    const int y = static_cast<int>((r.reel("y editeur").value_or(0) + (ligne->rect.y0 + ligne->rect.y1) / 2) * e);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y)}));
    // A notch at a time, until the row is no longer drawn.
    ASSERT_TRUE(k.attendre([&](const Releve&) {
      if (!k.widget("editeur", "sous/")) return true;
      xdotool({"click", "5"});
      return false;
    }));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(dans(captures / "sous"));
  }
  fs::remove_all(dossier);
}

// A name typed in our own chooser that can't be opened is said why under the name field, which keeps
// it: nothing bears it, a link leads nowhere or back to itself, it is no regular file, or (for a
// user the system holds to the file's rights) it may not be read. The name typed around a paste,
// however fast, with Enter right after it, is the one looked up.
TEST(EditeurProgramme, TheChooserSaysWhyATypedNameCantBeOpened) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  const fs::path dossier = fs::temp_directory_path() / ("kestrani-refus-" + std::to_string(getpid()));
  fs::remove_all(dossier);
  fs::create_directories(dossier);
  essai::SelecteurFactice selecteur(dossier);
  selecteur.aucun();
  const std::vector<std::uint8_t> png = *coeur::encoder_png(unie(VERT));
  std::ofstream(dossier / "plat.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  fs::create_symlink(dossier / "parti.png", dossier / "ailleurs.png");
  fs::create_symlink("boucle.png", dossier / "boucle.png");
  ASSERT_EQ(::mkfifo((dossier / "tube.png").c_str(), 0600), 0);
  std::ofstream(dossier / "secret.png") << "x";
  fs::permissions(dossier / "secret.png", fs::perms::none);
  struct Cas {
    std::string nom;
    std::string raison;
  };
  std::vector<Cas> cas = {
      {"ailleurs.png", "a link that leads nowhere"},
      {"boucle.png", "a link that leads back to itself"},
      {"tube.png", "not a regular file"},
  };
  if (::geteuid() != 0) cas.push_back({"secret.png", "you aren't allowed to read it"});
  const auto refus = [](const std::string& nom, const std::string& raison) {
    return "“" + nom + "” can't be opened: " + raison;
  };
  {
    ProgrammeKestrani k(OptionsKestrani().arguments({(dossier / "plat.png").string()}));
    ASSERT_TRUE(k.attendre([&](const Releve&) { return k.widget("editeur", "toile").has_value(); }));
    ASSERT_TRUE(k.cliquer("editeur", "Open a capture…"));
    ASSERT_TRUE(k.attendre_le_clavier("editeur")) << "the name field has not the keyboard";
    {
      // The clipboard's owner hands its text over late.
      ProprietaireFactice proprietaire({0, std::chrono::milliseconds(300), false, "UTF8_STRING", "XYZ"});
      ASSERT_TRUE(proprietaire.pret());
      ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "--delay", "0", "a", "b", "ctrl+v", "c", "d", "Return"}));
      ASSERT_TRUE(k.attendre([&](const Releve&) {
        return k.widget("editeur", refus("abXYZcd", "no such file or folder")).has_value();
      }));
    }
    std::string dans_le_champ = "abXYZcd";
    for (const Cas& c : cas) {
      SCOPED_TRACE(c.nom);
      // The field, taken again once the dialog grown by the sentence stands still, has its name
      // replaced; the sentence shows while the field holds the name.
      ASSERT_TRUE(au_repos(k, "editeur"));
      ASSERT_TRUE(k.cliquer("editeur", dans_le_champ));
      ASSERT_TRUE(k.attendre_le_clavier("editeur"));
      ASSERT_TRUE(xdotool({"key", "ctrl+a"}) && xdotool({"type", "--delay", "20", c.nom}) && xdotool({"key", "Return"}));
      EXPECT_TRUE(k.attendre([&](const Releve&) { return k.widget("editeur", refus(c.nom, c.raison)).has_value(); }));
      dans_le_champ = c.nom;
    }
  }
  fs::remove_all(dossier);
}

// What the desktop's chooser answers, after the keys that asked for it, is drawn at once with no
// other input: a keyboard-only user sees an export written, an export refused, an opening refused.
TEST(EditeurProgramme, WhatTheChooserAnswersIsShownWithoutAnotherInput) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  const fs::path dossier = fs::temp_directory_path() / ("kestrani-reponse-" + std::to_string(getpid()));
  fs::remove_all(dossier);
  fs::create_directories(dossier);
  const std::vector<std::uint8_t> png = *coeur::encoder_png(unie(VERT));
  std::ofstream(dossier / "plat.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  // A regular file where a folder should be refuses root too.
  std::ofstream(dossier / "fichier") << "not a folder";
  std::ofstream(dossier / "notes.png") << "not a picture";
  essai::SelecteurFactice selecteur(dossier);
  struct Cas {
    const char* touches;
    fs::path reponse;
    std::string message;  // its start
  };
  const Cas cas[] = {
      {"ctrl+e", dossier / "r.png", "Exported: r.png"},
      {"ctrl+e", dossier / "fichier" / "r.png", "Couldn't export — " + (dossier / "fichier").string()},
      {"ctrl+o", dossier / "notes.png", "Couldn't open — " + (dossier / "notes.png").string()},
  };
  {
    ProgrammeKestrani k(OptionsKestrani().arguments({(dossier / "plat.png").string()}));
    ASSERT_TRUE(k.attendre([&](const Releve& r) { return k.widget("editeur", "toile") && r.entier("focus editeur") == 1; }));
    for (const Cas& c : cas) {
      SCOPED_TRACE(c.message);
      const std::size_t departs = selecteur.departs();
      selecteur.retenir();
      selecteur.repondre(c.reponse);
      ASSERT_TRUE(tenir(c.touches));
      ASSERT_TRUE(attendre_que([&] { return selecteur.departs() > departs; }, std::chrono::seconds(20))) << "no chooser";
      // Nothing draws the editor any more (the last message's banner has gone) when the chooser
      // answers.
      ASSERT_TRUE(k.attendre([&](const Releve& r) {
        return std::ranges::none_of(r.widgets, [](const std::string& l) {
          const WidgetDuReleve w = lire_widget(l, true);
          return w.fenetre == "editeur" && (w.libelle.starts_with("Opened") || w.libelle.starts_with("Exported") ||
                                            w.libelle.starts_with("Couldn't"));
        });
      }));
      ASSERT_TRUE(au_repos(k, "editeur"));
      selecteur.lacher();
      EXPECT_TRUE(montre_le_debut(k, "editeur", c.message));
    }
  }
  EXPECT_TRUE(fs::exists(dossier / "r.png"));
  fs::remove_all(dossier);
}

TEST(EditeurProgramme, APathThatIsNoRegularFileIsRefusedWithoutWaiting) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  const fs::path dossier = fs::temp_directory_path() / ("kestrani-tube-" + std::to_string(getpid()));
  fs::create_directories(dossier);
  const fs::path tube = dossier / "tube.png";
  ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
  {
    ProgrammeKestrani k(OptionsKestrani().arguments({tube.string()}));
    ASSERT_TRUE(k.attendre_fenetre("editeur"));
    EXPECT_TRUE(k.attendre([&](const Releve&) {
      return k.widget("editeur", "Couldn't open — " + tube.string() + ": not a regular file").has_value();
    }));
    ConnexionX11 x;
    EXPECT_TRUE(attendre_que([&] { return x.fenetre("Editor — Kestrani").has_value(); }));
  }
  fs::remove_all(dossier);
}

// A picture whose header promises gigabytes (16384 × 16384, 16-bit RGBA) and whose data is
// damaged, 4 GiB of zeros after the header, opened from the command line: refused with the window,
// from the chunk that shows the damage, the program's address space capped 2 GiB above the test's.
TEST(EditeurProgramme, ADamagedPictureThatPromisesGigabytesIsRefusedFromItsFirstChunks) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire d;
  const fs::path image = d / "geante.png";
  poser_fichier_creux(image, entete_png_seize_bits(16384, 16384), std::uintmax_t{4} << 30);
  std::optional<ProgrammeKestrani> k;
  {
    const PlafondDAdresses plafond(std::uint64_t{2} << 30);
    k.emplace(OptionsKestrani().arguments({image.string()}));
  }
  EXPECT_TRUE(k->attendre([&](const Releve&) {
    return k->widget("editeur", "Couldn't open — " + image.string() +
                                    ": image : PNG illisible : [00][00][00][00]: invalid chunk type")
        .has_value();
  }));
}

// Damaged pictures whose header promises a 16384 × 16384 image, opened from the command line with
// the program's address space capped 2 GiB above the test's: 1.1 MB of random image data under
// a right CRC; 4 GiB (sparse) in two IDATs of 2 GiB whose CRCs are right and whose zlib header is
// wrong; one IDAT that announces 2 GiB and whose CRC is wrong. Each is refused by what its first
// compressed bytes show, at no more memory than a few hundred megabytes.
TEST(EditeurProgramme, DamagedPictureDataIsRefusedAsItArrivesWithoutTheMemoryItsHeaderPromises) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  DossierTemporaire d;
  constexpr std::uint32_t DEUX_GIO = 0x7fffffffu;
  const std::string zlib_faux = "\x78\x00";
  struct Cas {
    const char* nom;
    std::string entete;  // none: poser_png_aleatoire
    std::vector<MorceauCreux> morceaux;
    std::string raison;  // its start
    std::uint64_t pointe_max;
  };
  const Cas cas[] = {
      {"aleatoire.png", "", {}, "IDAT: ", std::uint64_t{300} << 20},
      {"creuse.png",
       entete_png_seize_bits(16384, 16384),
       {{"IDAT", DEUX_GIO, zlib_faux}, {"IDAT", DEUX_GIO, ""}, {"IEND", 0, ""}},
       "IDAT: incorrect header check",
       std::uint64_t{500} << 20},
      {"crc-faux.png",
       entete_png_juste(16384, 16384, 8),
       {{"IDAT", DEUX_GIO, "", false}, {"IEND", 0, ""}},
       "IDAT: unknown compression method",
       std::uint64_t{500} << 20},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const fs::path image = d / c.nom;
    if (c.entete.empty()) {
      poser_png_aleatoire(image, 92);
    } else {
      poser_png_creux(image, c.entete, c.morceaux);
    }
    std::optional<ProgrammeKestrani> k;
    {
      const PlafondDAdresses plafond(std::uint64_t{2} << 30);
      k.emplace(OptionsKestrani().arguments({image.string()}));
    }
    EXPECT_TRUE(montre_le_debut(*k, "editeur", "Couldn't open — " + image.string() + ": image : PNG illisible : " + c.raison));
    EXPECT_LT(memoire_de_pointe(k->processus().pid()), c.pointe_max);
  }
}

// Draws an arrow, the editor's first tool, across the middle of the canvas of the running program.
bool tracer_une_fleche(const ProgrammeKestrani& k) {
  std::optional<WidgetDuReleve> toile;
  if (!k.attendre([&](const Releve&) { return (toile = k.widget("editeur", "toile")).has_value(); })) return false;
  const Releve r = k.releve();
  const double e = r.reel("echelle editeur").value_or(1);
  const int x = static_cast<int>((r.reel("x editeur").value_or(0) + (toile->rect.x0 + toile->rect.x1) / 2) * e);
  const int y = static_cast<int>((r.reel("y editeur").value_or(0) + (toile->rect.y0 + toile->rect.y1) / 2) * e);
  return glisser(x - 30, y - 20, x + 30, y + 20, 8);
}

// A library capture open in the editor while a file manager renames one of its files (its
// extension put in capitals) or its document goes. An arrow and Ctrl+S write the capture's files
// as the library finds them then, never a second document or visible image beside them; a capture
// whose document went before it was opened opens on its original, still in its place, and the
// save writes a new document beside it; a document gone while the capture is open is asked about
// before anything is written.
TEST(EditeurProgramme, ASaveWritesTheCapturesFilesAsTheLibraryFindsThem) {
  if (!affichage_present()) GTEST_SKIP() << "no display";
  enum class Dehors { DocumentEnCapitales, ImageEnCapitales, DocumentPartiAvant, DocumentPartiPendant };
  struct Cas {
    const char* nom;
    Dehors dehors;
  };
  const Cas cas[] = {
      {"the document renamed .JSON", Dehors::DocumentEnCapitales},
      {"the visible image renamed .PNG", Dehors::ImageEnCapitales},
      {"the document gone before opening", Dehors::DocumentPartiAvant},
      {"the document gone while open", Dehors::DocumentPartiPendant},
  };
  // Each case on its own: one that stops leaves the next ones to run.
  const auto essayer = [](const Cas& k) {
    DossierTemporaire d;
    const CheminsDeCapture c = essai_editeur::capture_rangee(d / "bib");
    const fs::path original = essai_editeur::original_de(c);
    const std::string octets_original = contenu_de(original), visible = contenu_de(c.image);
    const std::string tronc = c.image.stem().string();
    fs::path image = c.image, document = c.document;
    if (k.dehors == Dehors::DocumentPartiAvant) fs::remove(c.document);

    ProgrammeKestrani p(OptionsKestrani().avec("KESTRANI_BIBLIOTHEQUE", (d / "bib").string()).arguments({c.image.string()}));
    ASSERT_TRUE(montre_le_debut(p, "editeur", "Opened: " + c.image.filename().string()));
    switch (k.dehors) {
      case Dehors::DocumentEnCapitales:
        document = c.document.parent_path() / (tronc + ".JSON");
        fs::rename(c.document, document);
        break;
      case Dehors::ImageEnCapitales:
        image = c.image.parent_path() / (tronc + ".PNG");
        fs::rename(c.image, image);
        break;
      case Dehors::DocumentPartiPendant: fs::remove(c.document); break;
      case Dehors::DocumentPartiAvant: break;
    }
    ASSERT_TRUE(tracer_une_fleche(p));
    ASSERT_TRUE(montre_le_debut(p, "editeur", "1 annotation"));
    ASSERT_TRUE(p.attendre([](const Releve& r) { return r.entier("focus editeur") == 1; }));
    ASSERT_TRUE(tenir("ctrl+s"));

    if (k.dehors == Dehors::DocumentPartiPendant) {
      EXPECT_TRUE(montre_le_debut(p, "editeur", "This capture was changed elsewhere"));
      EXPECT_EQ(noms_dans(c.document.parent_path()), std::vector<std::string>{original.filename().string()});
      EXPECT_TRUE(contenu_de(c.image) == visible) << "the visible image was written";
      return;
    }
    ASSERT_TRUE(montre_le_debut(p, "editeur", "Saved in the library: " + image.filename().string()));
    EXPECT_EQ(noms_dans(c.image.parent_path()), std::vector<std::string>{image.filename().string()});
    std::vector<std::string> originaux = {document.filename().string(), original.filename().string()};
    std::ranges::sort(originaux);
    EXPECT_EQ(noms_dans(c.document.parent_path()), originaux);
    EXPECT_EQ(contenu_de(original), octets_original);
    const auto ecrit = coeur::lire_document(contenu_de(document));
    ASSERT_TRUE(ecrit);
    EXPECT_EQ(ecrit->annotations.size(), 1u);
    const auto charge = coeur::original_depuis_octets(ecrit->origine, octets_de(octets_original));
    ASSERT_TRUE(charge) << "the document names another original";
    EXPECT_EQ(coeur::decoder_png(octets_de(contenu_de(image)))->image, *coeur::aplatir_document(*charge, *ecrit, nullptr));
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    essayer(k);
  }
}

}  // namespace
