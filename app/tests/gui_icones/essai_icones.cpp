// A test window of the icons and buttons, driven by the GUI tests: the 52 icons at 20 and
// 40 pixels, at rest and fully hovered, the icons with a payload, then rows of text and icon
// buttons. A record file tells where everything was drawn and what the buttons did.
//
//   essai_icones --sortie FICHIER [--x0 X] [--y0 Y]
//
// Its first frame also runs the success flash against a clock of its own (instants chosen by the
// program) and records the outcome as "horloge ok" or "horloge <what failed>".
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "boite/boite.hpp"
#include "../gui/releve_essai.hpp"
#include "composants/boutons.hpp"
#include "icones.hpp"
#include "raccourcis.hpp"
#include "theme.hpp"

using namespace boite;
using namespace essai_gui;
using namespace kestrani;

namespace {

using Horloge = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr float MARGE = 20;
constexpr int COLONNES = 13;

// The icons with a payload shown on their own row.
const Icone CHARGEES[] = {Icone::Epaisseur(1), Icone::Epaisseur(2), Icone::TailleDuTexte(1), Icone::TailleDuTexte(2),
                          Icone::Grain(1),     Icone::Grain(2),     Icone::Taille(1, false),  Icone::Taille(2, false),
                          Icone::Taille(0, true), Icone::Taille(2, true), Icone::BordDechire(1), Icone::BordDechire(2),
                          Icone::BordDechire(3)};

// The flash under a clock of our own: started, restarted one second later, over 1.4 s after that.
std::string verifier_horloge(const Contexte& ctx) {
  const Id id = id_reussite("essai-horloge");
  const auto t0 = Horloge::now();
  ctx.memoriser<Instant>(id, t0);
  auto a = avancer_reussite(ctx, id, t0);
  if (!a || std::fabs(*a) > 1e-5f) return "depart";
  a = avancer_reussite(ctx, id, t0 + 1s);
  if (!a || *a != 1.0f) return "milieu";
  ctx.memoriser<Instant>(id, t0 + 1s);  // a second click
  a = avancer_reussite(ctx, id, t0 + 2390ms);
  if (!a || !(*a > 0 && *a < 0.1f) || !lire_instant(ctx, id)) return "relance";
  if (avancer_reussite(ctx, id, t0 + 2400ms) || lire_instant(ctx, id)) return "fin";
  if (avancer_reussite(ctx, id, t0 + 5s)) return "apres";
  return "ok";
}

class Essai : public Application {
 public:
  Essai(Contexte& ctx, std::string sortie) : releve_(std::move(sortie)) { installer_polices_et_theme(ctx); }

  void dessiner(Ui& ui) override {
    Contexte& ctx = ui.contexte();
    ++tours_;
    if (horloge_.empty()) horloge_ = verifier_horloge(ctx);
    const Palette p = palette_courante(ctx);
    const Peintre pt = ui.peintre();
    pt.rect_plein(ui.rect_max(), 0, p.fond);

    Vec2 o = ui.rect_max().min + Vec2{MARGE, MARGE};
    o.y = grille(ui, o, 20, 30, 0, "20") + 8;
    o.y = grille(ui, o, 40, 52, 0, "40") + 8;
    o.y = grille(ui, o, 40, 52, 1, "40-survol") + 8;
    for (int i = 0; i < COLONNES; ++i) {
      Rect r = Rect::depuis_taille(o + Vec2{52.0f * static_cast<float>(i), 0}, {40, 40});
      dessiner_icone(pt, r, CHARGEES[i], p.texte, p.fond, 0);
      ctx.decrire(Id::de("chargee").avec(static_cast<std::uint64_t>(i)), r, Role::Autre, fmt::format("chargee {}", i),
                  true, std::nullopt);
    }
    o.y += 52;
    ui.reserver({0, o.y - ui.rect_max().min.y});

    ui.horizontal([&](Ui& rangee) {
      rangee.espace(MARGE);
      const Mesures& m = mesures_du_theme();
      const StyleBouton calme{std::nullopt, std::nullopt, m.hauteur_bouton, m.arrondi_bouton};
      compter("Calme", bouton_anime(rangee, true, calme, std::nullopt, "Calme", true));
      compter("Presse", bouton_anime(rangee, true, calme, std::nullopt, "Presse", true));
      compter("Inactif", bouton_anime(rangee, true, calme, std::nullopt, "Inactif", false));
      compter("Principal", bouton_principal(rangee, Icone::Exporter, "Principal", true, "Ctrl+E"));
      compter("Principal inactif", bouton_principal(rangee, Icone::Exporter, "Principal inactif", false));
      const Id editeur = id_reussite(REUSSITE_COPIER_EDITEUR);
      Reponse r = bouton_anime(rangee, true, {std::nullopt, editeur, m.hauteur_bouton, m.arrondi_bouton},
                               Icone::Copier, "Copier", true);
      if (compter("Copier", r)) lancer_reussite(ctx, editeur);
    });
    ui.espace(8);
    ui.horizontal([&](Ui& rangee) {
      rangee.espace(MARGE);
      const Id vignette = id_reussite(REUSSITE_COPIER_VIGNETTE);
      if (compter("Copie", bouton_icone_reussite(rangee, Icone::Copier, "Copie", "Ctrl+C", vignette))) {
        lancer_reussite(ctx, vignette);
        debut_flash_ = ctx.temps();
        fin_flash_ = -1;
      }
      compter("Annuler", bouton_icone_simple(rangee, Icone::Annuler, false, true, "Annuler", "Ctrl+Z"));
      compter("Choisi", bouton_icone_simple(rangee, Icone::Selection, true, true, "Choisi"));
      compter("Desactive", bouton_icone_simple(rangee, Icone::Corbeille, false, false, "Desactive"));
      compter("Reglages", bouton_icone_simple(rangee, Icone::Reglages, false, true, "Reglages"));
      rangee.espace(24);
      // A flash held in its steady middle for as long as the program runs, for the screenshots.
      const Id permanent = id_reussite("essai-permanent");
      const auto depuis = lire_instant(ctx, permanent);
      if (!depuis || Horloge::now() - *depuis > 1s) ctx.memoriser<Instant>(permanent, Horloge::now() - 500ms);
      compter("Flash", bouton_icone(rangee, Icone::Copier, false, true, "Flash", std::nullopt, std::nullopt, permanent));
    });
    flash_ = lire_instant(ctx, id_reussite(REUSSITE_COPIER_VIGNETTE)).has_value();
    if (!flash_ && debut_flash_ > 0 && fin_flash_ < 0) fin_flash_ = ctx.temps();
  }

  // The record is written once the frame is complete, so that its values and the widgets it
  // lists come from the same frame (during a frame, the widgets are still those of the one before).
  void fin_de_tour(Contexte& ctx, IdFenetre) override { ecrire(ctx, flash_); }

 private:
  // Thirteen icons a row, all 52, at `taille` pixels every `pas` pixels; returns the bottom.
  float grille(Ui& ui, Vec2 o, float taille, float pas, float t, std::string_view nom) {
    Contexte& ctx = ui.contexte();
    const Palette p = palette_courante(ctx);
    const Peintre pt = ui.peintre();
    for (int i = 0; i < NOMBRE_D_ICONES; ++i) {
      Vec2 coin = o + Vec2{pas * static_cast<float>(i % COLONNES), pas * static_cast<float>(i / COLONNES)};
      Rect r = Rect::depuis_taille(coin, {taille, taille});
      dessiner_icone(pt, r, Icone{static_cast<GenreIcone>(i)}, p.texte, p.fond, t);
      ctx.decrire(Id::de(nom).avec(static_cast<std::uint64_t>(i)), r, Role::Autre, fmt::format("icone {} {}", nom, i),
                  true, std::nullopt);
    }
    return o.y + pas * 4;
  }

  bool compter(const std::string& nom, const Reponse& r) {
    enfonces_[nom] = r.enfonce;
    if (r.clique) ++clics_[nom];
    return r.clique;
  }

  void ecrire(Contexte& ctx, bool flash) {
    if (!releve_.actif()) return;
    std::ostringstream o;
    o << "tours " << tours_ << "\n";
    o << "horloge " << horloge_ << "\n";
    o << "flash " << flash << "\n";
    if (debut_flash_ > 0) o << "flash_debut " << fmt::format("{:.4f}", debut_flash_) << "\n";
    if (fin_flash_ > 0) o << "flash_fin " << fmt::format("{:.4f}", fin_flash_) << "\n";
    for (const auto& [nom, n] : clics_) o << "clics " << nom << " " << n << "\n";
    for (const auto& [nom, e] : enfonces_) o << "enfonce " << nom << " " << e << "\n";
    o << "pointeur " << ctx.pointeur().enfonce[0] << "\n";
    ecrire_widgets(o, ctx.widgets(ID_RACINE));
    releve_.ecrire(o.str());
  }

  FichierDeReleve releve_;
  std::uint64_t tours_ = 0;
  std::string horloge_;
  std::map<std::string, int> clics_;
  std::map<std::string, bool> enfonces_;
  double debut_flash_ = -1, fin_flash_ = -1;
  bool flash_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  ArgumentsCommuns communs;
  for (int i = 1; i < argc; ++i) communs.lire(argc, argv, i);
  OptionsApplication options;
  options.nom = "Kestrani";
  options.racine.titre = "Essai icônes";
  options.racine.id_application = "kestrani-essai";
  options.racine.taille_interieure = Vec2{740, 900};
  options.racine.position = communs.origine;
  options.racine.redimensionnable = false;
  auto r = lancer(std::move(options), [&](Contexte& ctx) -> std::unique_ptr<Application> {
    return std::make_unique<Essai>(ctx, communs.sortie);
  });
  if (!r) {
    std::fprintf(stderr, "Error: %s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
