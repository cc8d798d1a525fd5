// A small program on the toolkit layer, driven by the GUI tests: two windows with a few
// widgets, the application icon, and a record file describing what each window drew.
//
//   essai_fenetres --sortie FICHIER [--mesurer N] [--reveil une-fois|chaque-tour] [--plein-ecran] [--modale]
//                  [--remplacer] [--gel FICHIER] [--x0 X] [--y0 Y]
//
// The record is rewritten (atomically) whenever it changes. The theme follows KESTRANI_SYSTEME
// and KESTRANI_THEME like the program. With --gel, F8 holds up the frame that sees it for as long as
// that file exists: what happens meanwhile comes to the windows all at once, as after a frame
// slowed down by a loaded machine. With --reveil, once both windows have drawn and gone quiet,
// another thread asks for a repaint, and the frame it gives asks for one later: once, or again
// in every frame until it comes (as a message that goes at its time asks).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "boite/boite.hpp"
#include "icone_application.hpp"
#include "releve_essai.hpp"
#include "raccourcis.hpp"
#include "theme.hpp"
#include "typographie.hpp"

using namespace boite;
using namespace essai_gui;
using namespace kestrani;

namespace {

const IdFenetre ID_B = Id::de("essai-b");
const IdFenetre ID_PLEIN_ECRAN = Id::de("essai-plein-ecran");

struct Compteurs {
  int clics = 0;
  int retablir = 0;
  int annuler = 0;
  int debuts_glisse = 0;
  int fins_glisse = 0;
  int fins_deplacement = 0;  // drags of the strip that asks the window manager to move the window
  float glisse_x = 0;  // the drags' moves added up
  std::uint64_t tours = 0;
  bool focus = false;  // the window has the keyboard
};

// A plain button: enough to see where clicks land.
Reponse bouton(Ui& ui, std::string_view libelle) {
  const Palette p = palette_courante(ui.contexte());
  const Mesures& m = mesures_du_theme();
  Police police{Famille::Proportionnelle, m.taille_texte};
  Galerie g = ui.contexte().disposer(libelle, police, p.texte);
  Reponse r = ui.allouer({g.taille.x + 28, m.hauteur_controle}, Sens::Clic);
  decrire_bouton_anime(ui.contexte(), r, true, libelle);
  Peintre pt = ui.peintre();
  Couleur fond = r.enfonce ? composer_sur(p.fond_controle, p.voile_pression)
                           : r.survole ? composer_sur(p.fond_controle, p.voile_survol) : p.fond_controle;
  pt.rect_plein(r.rect, arrondi_pilule(r.rect, m.arrondi_bouton), fond);
  pt.rect_contour(r.rect, arrondi_pilule(r.rect, m.arrondi_bouton), {1, p.bordure});
  pt.galerie(r.rect.centre() - g.taille / 2, g);
  return r;
}

// Who asks for the later repaint of --reveil, and how often.
enum class RepeinteDifferee { Aucune, UneFois, ChaqueTour };

class Essai : public Application {
 public:
  Essai(Contexte& ctx, std::string sortie, int mesurer, RepeinteDifferee reveil, bool plein_ecran, bool modale,
        Vec2 origine)
      : ctx_(ctx), releve_(std::move(sortie)), mesurer_(mesurer), origine_(origine), plein_ecran_(plein_ecran),
        modale_(modale), reveil_(reveil) {
    installer_polices_et_theme(ctx);
    auto icone = dessiner_icone_application(64);
    icone_ = ctx.creer_texture("icone-64", 64, 64, std::move(icone.pixels), Filtrage::Proche);
    if (reveil != RepeinteDifferee::Aucune) {
      // Once both windows have drawn and gone quiet: a texture made on this thread (uploaded by
      // the UI thread before it is drawn); once it is on screen and the windows are quiet again,
      // a repaint asked from this thread, then, by the frame it gives, one asked for later.
      std::thread([this] {
        const auto attendre = [](const std::atomic<bool>& condition) {
          while (!condition) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
        };
        attendre(dessinees_);
        std::vector<std::uint8_t> vert(16 * 16 * 4);
        for (std::size_t i = 0; i < vert.size(); i += 4) vert[i] = 0, vert[i + 1] = 200, vert[i + 2] = 0, vert[i + 3] = 255;
        {
          std::lock_guard l(m_);
          texture_fil_ = ctx_.creer_texture("fil", 16, 16, std::move(vert), Filtrage::Proche);
        }
        attendre(texture_dessinee_);
        demande_ = ctx_.temps();
        ctx_.repeindre();
      }).detach();
    }
  }

  void logique(Contexte& ctx) override {
    if (demande_ > 0 && vu_ < 0) {
      // The frame the other thread's request gives asks for one later. The deadline is taken
      // before the request, so that the frame the request gives is never earlier than it.
      vu_ = ctx.temps();
      echeance_ = vu_ + 0.400;
      ctx.repeindre_apres(std::chrono::milliseconds(400));
    } else if (echeance_ > 0 && tardif_ < 0 && ctx.temps() >= echeance_ - 1e-9) {
      tardif_ = ctx.temps();
    } else if (echeance_ > 0 && tardif_ < 0) {
      ++avant_l_echeance_;
      if (reveil_ == RepeinteDifferee::ChaqueTour)
        ctx.repeindre_apres(std::chrono::duration_cast<Duree>(std::chrono::duration<double>(echeance_ - ctx.temps())));
    }
  }

  void dessiner(Ui& ui) override {
    Contexte& ctx = ui.contexte();
    ++a_.tours;
    if (fermeture_demandee(ctx)) return;
    a_.focus = ctx.infos().focus;
    geler_si_demande(ctx);
    compter_touches(ctx, ctx.fenetre_courante(), a_);
    corps(ui, "Fenêtre A", "Bouton A", a_);
    ui.espace(12);
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(20);
      Reponse r = rangee.allouer({64, 64}, Sens::Survol);
      rangee.peintre().image(icone_, r.rect);
      ctx.decrire(r.id, r.rect, Role::Autre, "icone", true, std::nullopt);
      // A card on a soft shadow.
      rangee.espace(60);
      const Palette p = palette_courante(ctx);
      Reponse carte = rangee.allouer({150, 56}, Sens::Survol);
      Peintre pt = rangee.peintre();
      pt.ombre(carte.rect, 8, ctx.style().apparence.ombre_popup);
      pt.rect_plein(carte.rect, 8, p.fond_surface);
      pt.rect_contour(carte.rect, 8, {1, p.bordure});
      pt.texte(carte.rect.centre(), {0.5f, 0.5f}, "Carte", {Famille::Proportionnelle, 14}, p.texte);
      ctx.decrire(carte.id, carte.rect, Role::Autre, "carte", true, std::nullopt);
    });
    // A count drawn before the button that changes it: the frame of the click has drawn it already.
    ui.espace(8);
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(20);
      rangee.libelle(fmt::format("appliques : {}", appliques_), StyleTexte::Corps, palette_courante(ctx).texte, false);
      rangee.espace(12);
      if (bouton(rangee, "Appliquer A").clique) ++appliques_;
    });
    if (remplacer) {
      // Drawn, let go, then another texture made in the same frame: the first one must last
      // until the frame is on screen.
      Rect r = Rect::depuis_taille({300, 44}, {16, 16});
      if (remplacee_.valide()) ui.peintre().image(remplacee_, r);
      ctx.decrire(Id::de("texture-remplacee"), r, Role::Autre, "texture remplacee", true, std::nullopt);
      remplacee_ = Texture();
      remplacee_ = ctx.creer_texture("remplacee", 16, 16, rouge(), Filtrage::Proche);
    }
    {
      std::lock_guard l(m_);
      if (texture_fil_.valide()) {
        Rect r = Rect::depuis_taille({300, 20}, {16, 16});
        ui.peintre().image(texture_fil_, r);
        texture_dessinee_ = true;
        ctx.decrire(Id::de("texture-fil"), r, Role::Autre, "texture", true, std::nullopt);
      }
    }
    if (modale_) {
      const Palette p = palette_courante(ctx);
      Ui::CadreModal cadre{p.fond_surface, {1, p.bordure}, 8, ctx.style().apparence.ombre_fenetre,
                           Couleur::premultipliee(0, 0, 0, 40)};
      bool ok = false;
      auto r = ui.modale(Id::de("modale"), cadre, [&](Ui& u) {
        u.espace(24);
        u.horizontal([&](Ui& rangee) {
          rangee.espace(24);
          rangee.libelle("Une question ?", police_grasse(mesures_du_theme().taille_titre), p.texte, false);
          rangee.espace(24);
        });
        u.horizontal([&](Ui& rangee) {
          rangee.espace(24);
          ok = bouton(rangee, "OK").clique;
        });
        u.espace(24);
      });
      if (r.voile_clique) voile_clique_ = true;
      if (ok || r.voile_clique) modale_ = false;
      if (ok) reponse_ok_ = true;
    }
    // H hides this window for a moment: its frames go on while it is hidden.
    if (ctx.touches().consommer(Raccourci::seule(Touche::H))) {
      masquee_depuis_ = ctx.temps();
      ctx.commande(ID_RACINE, commande::Visible{false});
      ctx.repeindre_apres(std::chrono::milliseconds(300));
    } else if (masquee_depuis_ > 0) {
      if (!ctx.infos().visible) ++masque_tours_;
      double reste = masquee_depuis_ + 0.3 - ctx.temps();
      if (reste <= 0) {
        ctx.commande(ID_RACINE, commande::Visible{true});
        masquee_depuis_ = -1;
        remontree_ = true;
      } else {
        ctx.repeindre_apres(std::chrono::duration_cast<Duree>(std::chrono::duration<double>(reste)));
      }
    }
    if (plein_ecran_) {
      DescriptionFenetre d;
      d.titre = "Essai plein écran";
      d.id_application = "kestrani-essai";
      d.moniteur = SurMoniteur{0};
      d.decorations = false;
      d.redimensionnable = false;
      d.niveau = Niveau::ToujoursDevant;
      d.hors_barre_des_taches = true;
      ctx.declarer_fenetre(ID_PLEIN_ECRAN, d, [this](Ui& u) { dessiner_plein_ecran(u); });
    }
    if (b_ouverte_) {
      DescriptionFenetre d;
      d.titre = "Essai B";
      d.id_application = "kestrani-essai";
      d.taille_interieure = Vec2{360, 280};
      d.position = origine_ + Vec2{420, 0};
      d.redimensionnable = false;
      ctx.declarer_fenetre(ID_B, d, [this](Ui& u) { dessiner_b(u); });
    }
    if (mesurer_ > 0) {
      if (a_.tours > 3) durees_.push_back(ctx.duree_du_dernier_tour(ID_RACINE));
      if (static_cast<int>(durees_.size()) >= mesurer_) {
        std::sort(durees_.begin(), durees_.end());
        std::printf("mediane_ms %.3f\n", durees_[durees_.size() / 2] * 1000);
        std::fflush(stdout);
        ctx.commande(ID_RACINE, commande::Fermer{});
        mesurer_ = 0;
      } else {
        ctx.repeindre();
      }
    }
  }

  // The record is written once a frame is complete, so that its values and the widgets it lists
  // come from the same frame (during a frame, the widgets are still those of the one before).
  void fin_de_tour(Contexte& ctx, IdFenetre) override { ecrire(ctx); }

  bool remplacer = false;
  std::filesystem::path gel;

 private:
  void geler_si_demande(Contexte& ctx) {
    if (gel.empty() || !ctx.touches().consommer(Raccourci::seule(Touche::F8))) return;
    ++gels_;
    ecrire(ctx);
    for (int i = 0; i < 3000 && std::filesystem::exists(gel); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ++degels_;
    ecrire(ctx);
  }

  static std::vector<std::uint8_t> rouge() {
    std::vector<std::uint8_t> p(16 * 16 * 4);
    for (std::size_t i = 0; i < p.size(); i += 4) p[i] = 200, p[i + 1] = 0, p[i + 2] = 0, p[i + 3] = 255;
    return p;
  }

  void dessiner_b(Ui& ui) {
    Contexte& ctx = ui.contexte();
    ++b_.tours;
    b_.focus = ctx.infos().focus;
    geler_si_demande(ctx);
    compter_touches(ctx, ID_B, b_);
    corps(ui, "Fenêtre B", "Bouton B", b_);
    ui.espace(8);
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(20);
      zone_a_glisser(rangee, "Glisser B", b_);
      // Asks to move the window when a drag starts on it (nothing moves without a window manager).
      Reponse r = rangee.allouer({80, 24}, Sens::Glisser);
      rangee.peintre().rect_plein(r.rect, 4, palette_courante(ctx).fond_controle);
      ctx.decrire(r.id, r.rect, Role::Autre, "Deplacer B", true, std::nullopt);
      if (r.debut_glisse) ctx.commande(ID_B, commande::CommencerDeplacement{});
      if (r.fin_glisse) ++b_.fins_deplacement;
    });
    ui.espace(8);
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(20);
      if (bouton(rangee, "Fermer B").clique) {
        b_ouverte_ = false;
        ctx.repeindre_fenetre(ID_RACINE);
      }
    });
    ui.espace(8);
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(20);
      const Palette p = palette_courante(ctx);
      Rect champ = rangee.reserver({180, 28});
      rangee.peintre().rect_plein(champ, 4, p.fond_champ);
      Reponse r = rangee.champ_de_texte(champ.reduit(4), texte_b_, Id::de("champ-b"), "Écrire ici", p.texte_secondaire,
                                        {Famille::Proportionnelle, mesures_du_theme().taille_texte}, p.texte);
      (void)r;
    });
    if (fermeture_demandee(ctx)) {
      b_ouverte_ = false;
      ctx.repeindre_fenetre(ID_RACINE);
    }
  }

  // A borderless window over the whole first monitor, closed by Escape.
  void dessiner_plein_ecran(Ui& ui) {
    Contexte& ctx = ui.contexte();
    ++plein_ecran_tours_;
    if (plein_ecran_tours_ <= 3) ctx.commande(ID_PLEIN_ECRAN, commande::Focus{});
    const Palette p = palette_courante(ctx);
    ui.peintre().rect_plein(ui.rect_max(), 0, p.accent);
    if (ctx.touches().consommer(Raccourci::seule(Touche::Echap))) {
      plein_ecran_ = false;
      ctx.repeindre_fenetre(ID_RACINE);
    }
  }

  // A strip that counts the drags started and ended on it, and how far they went.
  void zone_a_glisser(Ui& ui, std::string_view libelle, Compteurs& c) {
    const Palette p = palette_courante(ui.contexte());
    Reponse r = ui.allouer({160, 24}, Sens::Glisser);
    ui.peintre().rect_plein(r.rect, 4, r.glisse ? p.accent : p.fond_controle);
    ui.contexte().decrire(r.id, r.rect, Role::Autre, libelle, true, std::nullopt);
    if (r.debut_glisse) ++c.debuts_glisse;
    if (r.glisse) c.glisse_x += r.delta_glisse.x;
    if (r.fin_glisse) ++c.fins_glisse;
  }

  void compter_touches(Contexte& ctx, IdFenetre f, Compteurs& c) {
    auto r = raccourcis_editeur(ctx, f);
    c.retablir += r.retablir;
    c.annuler += r.annuler;
  }

  void corps(Ui& ui, std::string_view titre, std::string_view libelle, Compteurs& c) {
    const Palette p = palette_courante(ui.contexte());
    ui.espace(20);
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(20);
      rangee.libelle(titre, police_grasse(mesures_du_theme().taille_titre), p.texte, false);
    });
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(20);
      Reponse r = bouton(rangee, libelle);
      if (r.clique) ++c.clics;
      rangee.infobulle(r, [&](Ui& u) {
        u.libelle(fmt::format("Infobulle {}", libelle), StyleTexte::Corps, p.texte, false);
      });
      rangee.libelle(fmt::format("clics : {}", c.clics), StyleTexte::Corps, p.texte_secondaire, false);
    });
  }

  void ecrire(Contexte& ctx) {
    if (a_.tours >= 2 && b_.tours >= 2) dessinees_ = true;
    if (!releve_.actif()) return;
    std::ostringstream o;
    o << "tours A " << a_.tours << "\n" << "tours B " << b_.tours << "\n";
    o << "clics A " << a_.clics << "\n" << "clics B " << b_.clics << "\n";
    o << "retablir A " << a_.retablir << "\n" << "retablir B " << b_.retablir << "\n";
    o << "annuler A " << a_.annuler << "\n" << "annuler B " << b_.annuler << "\n";
    o << "debuts_glisse B " << b_.debuts_glisse << "\n" << "fins_glisse B " << b_.fins_glisse << "\n";
    o << "glisse_x B " << b_.glisse_x << "\n" << "fins_deplacement B " << b_.fins_deplacement << "\n";
    o << "b_ouverte " << (b_ouverte_ && ctx.fenetre_existe(ID_B)) << "\n";
    o << "sombre " << ctx.sombre() << "\n";
    o << "plein_ecran " << (plein_ecran_ && ctx.fenetre_existe(ID_PLEIN_ECRAN)) << "\n";
    o << "plein_ecran_tours " << plein_ecran_tours_ << "\n";
    o << "masque_tours " << masque_tours_ << "\n";
    o << "remontree " << remontree_ << "\n";
    o << "texte B " << texte_b_ << "\n";
    o << "gels " << gels_ << "\n" << "degels " << degels_ << "\n";
    o << "focus A " << a_.focus << "\n" << "focus B " << b_.focus << "\n";
    o << "modale " << modale_ << "\n" << "voile_clique " << voile_clique_ << "\n" << "reponse_ok " << reponse_ok_ << "\n";
    if (vu_ > 0) o << "reveil_ms " << fmt::format("{:.3f}", (vu_ - demande_) * 1000) << "\n";
    if (tardif_ > 0) o << "retard_ms " << fmt::format("{:.3f}", (tardif_ - echeance_) * 1000) << "\n";
    if (echeance_ > 0) o << "avant_l_echeance " << avant_l_echeance_ << "\n";
    ecrire_widgets(o, ctx.widgets(ID_RACINE), "A");
    ecrire_widgets(o, ctx.widgets(ID_B), "B");
    releve_.ecrire(o.str());
  }

  Contexte& ctx_;
  FichierDeReleve releve_;
  int mesurer_;
  Vec2 origine_;
  Texture icone_;
  Compteurs a_, b_;
  int appliques_ = 0;
  bool b_ouverte_ = true;
  bool plein_ecran_ = false;
  int plein_ecran_tours_ = 0;
  std::string texte_b_;
  double masquee_depuis_ = -1;
  int masque_tours_ = 0;
  bool remontree_ = false;
  std::vector<double> durees_;
  std::atomic<bool> dessinees_{false};
  std::atomic<bool> texture_dessinee_{false};
  std::atomic<double> demande_{-1};
  std::mutex m_;
  Texture texture_fil_;
  Texture remplacee_;
  bool modale_ = false;
  bool voile_clique_ = false;
  bool reponse_ok_ = false;
  RepeinteDifferee reveil_;
  double vu_ = -1, echeance_ = -1, tardif_ = -1;
  int avant_l_echeance_ = 0;  // frames of this window between the request and the deadline
  int gels_ = 0, degels_ = 0;  // frames held up, and let go
};

}  // namespace

int main(int argc, char** argv) {
  ArgumentsCommuns communs;
  int mesurer = 0;
  RepeinteDifferee reveil = RepeinteDifferee::Aucune;
  bool plein_ecran = false;
  bool modale = false;
  bool remplacer = false;
  std::filesystem::path gel;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (communs.lire(argc, argv, i)) continue;
    if (a == "--mesurer" && i + 1 < argc) mesurer = std::atoi(argv[++i]);
    else if (a == "--reveil" && i + 1 < argc)
      reveil = std::string(argv[++i]) == "chaque-tour" ? RepeinteDifferee::ChaqueTour : RepeinteDifferee::UneFois;
    else if (a == "--plein-ecran") plein_ecran = true;
    else if (a == "--modale") modale = true;
    else if (a == "--remplacer") remplacer = true;
    else if (a == "--gel" && i + 1 < argc) gel = argv[++i];
  }
  OptionsApplication options;
  options.nom = "Kestrani";
  options.racine.titre = "Essai A";
  options.racine.id_application = "kestrani-essai";
  options.racine.taille_interieure = Vec2{360, 280};
  options.racine.position = communs.origine;
  options.racine.redimensionnable = false;
  options.racine.icone = icone_de_fenetre();
  auto r = lancer(std::move(options), [&](Contexte& ctx) -> std::unique_ptr<Application> {
    auto essai = std::make_unique<Essai>(ctx, communs.sortie, mesurer, reveil, plein_ecran, modale, communs.origine);
    essai->remplacer = remplacer;
    essai->gel = gel;
    return essai;
  });
  if (!r) {
    std::fprintf(stderr, "Error: %s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
