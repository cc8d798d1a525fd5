// Start-up and the application's creator.
#include "coquille/demarrage.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bibliotheque/classement.hpp"
#include "bibliotheque/reprise.hpp"
#include "capture/selection.hpp"
#include "coquille/accueil.hpp"
#include "coquille/application.hpp"
#include "coquille/fenetres.hpp"
#include "depots_du_bureau.hpp"
#include "presse_papiers_du_bureau.hpp"
#include "icone_application.hpp"
#include "langue.hpp"
#include "plateforme/processus.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

LigneDeCommande lire_ligne_de_commande(std::span<const std::string> arguments) {
  LigneDeCommande ligne;
  for (const std::string& a : arguments) {
    if (a == "--version") {
      ligne.version = true;
      break;
    }
    if (a == "--factice") {
      ligne.factice = true;
      continue;
    }
    // "-psn_" is ASCII: its bytes start the argument exactly when its text does.
    if (a.starts_with("-psn_")) continue;
    ligne.fichier = std::filesystem::path(a);
  }
  return ligne;
}

std::optional<std::uint32_t> processus_a_attendre(const char* valeur, std::uint32_t nous) {
  if (valeur == nullptr) return std::nullopt;
  std::string_view v(valeur);
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
    if (n > 0xFFFFFFFFull) return std::nullopt;
  }
  // No process has the id 0, and waiting for ourselves would only lose 20 seconds.
  if (n == 0 || n == nous) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

std::optional<std::string> activer_dpi_par_ecran() { return std::nullopt; }

std::unique_ptr<EtatApplication> creer_application(boite::Contexte& ctx, Remise remise) {
  installer_polices_et_theme(ctx);
  // Files dragged from other programs reach the windows through the desktop's drop target; without
  // one the windows keep the window system's own drops.
  (void)brancher_depots_du_bureau(ctx);
  // Text edits paste without holding their window while the clipboard's owner takes its time.
  brancher_presse_papiers_du_bureau(ctx);
  EtatRaccourci raccourci = demarrer_raccourci(ctx);
  auto icone = creer_icone_notification(ctx, textes().impr_ecran);
  // The worker's news repaints the home window and the settings window.
  auto mise_a_jour = lancer_mise_a_jour(remise.magasin, [ctx] {
    ctx.repeindre_fenetre(boite::ID_RACINE);
    ctx.repeindre_fenetre(ID_FENETRE_REGLAGES);
  });
  // A configuration applied from any window shows at once in every window that draws from it (the
  // home window's notices among them).
  remise.magasin->quand_revise([ctx] { ctx.repeindre_tout(); });
  auto source = choisir_source(remise.factice);
  garder_les_calques_prets(ctx);
  auto dossier = dossier_bibliotheque();
  auto app = std::make_unique<EtatApplication>(std::move(icone), std::move(raccourci), std::move(remise.magasin),
                                               std::move(mise_a_jour), std::move(source), std::move(dossier));
  if (remise.dpi_refusee) annoncer_echec(*app, textes().densite_refusee(*remise.dpi_refusee));
  // A filing or a move to the bin that a kill cut, or that a failure left split, is finished before
  // anything shows the library.
  if (app->dossier_de_la_bibliotheque) {
    const Magasin& magasin = app->magasin;
    const auto inachevees = reprendre_les_operations_interrompues(*app->dossier_de_la_bibliotheque, [&] {
      return filigrane_du_magasin(magasin, MomentDuFiligrane::enregistrement);
    });
    // Said apart: only those a stop left were cut by the program.
    std::string dit;
    if (!inachevees.apres_un_arret.empty())
      dit = textes().operations_inachevees(raisons_regroupees(inachevees.apres_un_arret, textes()));
    if (!inachevees.apres_un_echec.empty()) {
      if (!dit.empty()) dit += '\n';
      dit += textes().operations_en_echec(raisons_regroupees(inachevees.apres_un_echec, textes()));
    }
    if (!dit.empty()) annoncer_echec(*app, std::move(dit));
  }
  if (remise.fichier) ouvrir_editeur(*app, ctx, std::move(remise.fichier));
  return app;
}

tl::expected<void, std::string> lancer_application(std::span<const std::string> arguments) {
  // Until the loop runs nothing waits to be written: an end signal ends the program at once, with
  // the status a quit gives, whatever the start is doing (waiting for a previous copy, finishing
  // the library's interrupted operations).
  LigneDeCommande ligne = lire_ligne_de_commande(arguments);
  if (ligne.version) {
    std::printf("kestrani %.*s\n", static_cast<int>(VERSION_DE_KESTRANI.size()), VERSION_DE_KESTRANI.data());
    std::fflush(stdout);
    return {};
  }
  // A relaunched copy waits for the one that started it, at most 20 seconds, whatever happens.
  if (auto pid = processus_a_attendre(std::getenv("KESTRANI_ATTENDRE"), static_cast<std::uint32_t>(getpid())))
    plateforme::attendre_fin_de_processus(*pid, std::chrono::seconds(20));
  std::optional<std::string> dpi_refusee = activer_dpi_par_ecran();
  // Read once: the language it names is installed before the store makes its sentences.
  ConfigurationLue configuration = configuration_du_fichier();
  installer_langue(langue_configuree(configuration), langues_du_systeme());
  Magasin magasin = construire_magasin(std::move(configuration));

  boite::OptionsApplication options;
  options.nom = "Kestrani";
  options.racine.titre = "Kestrani";
  options.racine.id_application = "kestrani";
  options.racine.taille_interieure = taille_de_base_accueil(systeme_d_interface());
  options.racine.redimensionnable = false;
  options.racine.icone = icone_de_fenetre();

  Remise remise{std::move(ligne.fichier), std::move(dpi_refusee), std::move(magasin), ligne.factice};
  return boite::lancer(std::move(options), [&remise](boite::Contexte& ctx) -> std::unique_ptr<boite::Application> {
    auto app = creer_application(ctx, std::move(remise));
    // The program's own: from here an end signal no longer ends the process at once, the loop ends
    // the program.
    app->fin_du_programme.emplace([ctx] { ctx.repeindre_fenetre(boite::ID_RACINE); });
    return app;
  });
}

}  // namespace kestrani
