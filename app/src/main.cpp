// Kestrani's entry point: command line, interface language, configuration store, home window.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "boite/boite.hpp"
#include "icone_application.hpp"
#include "langue.hpp"
#include "reglages/magasin.hpp"
#include "theme.hpp"
#include "typographie.hpp"

namespace kestrani {
namespace {

constexpr const char* VERSION = "0.4.0";

// The home window until the capture shell lives in it: the program's icon and name.
class Accueil final : public boite::Application {
 public:
  Accueil(boite::Contexte& ctx, Magasin magasin) : magasin_(std::move(magasin)) {
    coeur::ImageRvba icone = dessiner_icone_application(64);
    icone_ = ctx.creer_texture("icone-de-l-application", icone.largeur, icone.hauteur,
                               std::move(icone.pixels), boite::Filtrage::Lineaire);
  }

  void dessiner(boite::Ui& ui) override {
    const Palette p = palette_courante(ui.ctx());
    ui.peintre().rect_plein(ui.rect_max(), {}, p.fond);
    ui.avec_disposition(boite::Disposition::haut_bas(boite::Alignement::Centre), [&](boite::Ui& u) {
      u.espace(u.taille_disponible().y / 2 - 64);
      u.image(icone_, {64, 64});
      u.libelle("Kestrani", boite::StyleTexte::Titre, p.texte, false);
    });
  }

 private:
  Magasin magasin_;
  boite::Texture icone_;
};

boite::Vec2 taille_de_l_accueil() {
  switch (systeme_d_interface()) {
    case Systeme::MacOs: return {520, 356};
    case Systeme::Linux: return {600, 388};
    default: return {580, 378};
  }
}

}  // namespace
}  // namespace kestrani

int main(int argc, char** argv) {
  using namespace kestrani;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestrani %s\n", VERSION);
      return 0;
    }
  }
  installer_langue(langue_configuree(), langues_du_systeme());
  Magasin magasin = construire_magasin();

  boite::OptionsApplication options;
  options.nom = "Kestrani";
  options.racine.titre = "Kestrani";
  options.racine.id_application = "kestrani";
  options.racine.taille_interieure = taille_de_l_accueil();
  options.racine.redimensionnable = false;
  options.racine.icone = icone_de_fenetre();

  auto fin = boite::lancer(std::move(options), [&](boite::Contexte& ctx) -> std::unique_ptr<boite::Application> {
    installer_polices_et_theme(ctx);
    return std::make_unique<Accueil>(ctx, magasin);
  });
  if (!fin) {
    std::fprintf(stderr, "Error: %s\n", fin.error().c_str());
    return 1;
  }
  return 0;
}
