// The request that starts a capture.
#include "coquille/etape.hpp"

#include "coquille/accueil.hpp"
#include "coquille/application.hpp"

namespace kestrani {

namespace {
// Time the hidden window takes to leave the screen before the monitors are captured.
constexpr auto DELAI_DE_CAPTURE = std::chrono::milliseconds(250);
}  // namespace

void demarrer_capture(EtatApplication& app, const boite::Contexte& ctx) {
  if (std::holds_alternative<etape::Selection>(app.etape)) return;
  if (std::holds_alternative<etape::Masquee>(app.etape)) {
    effectuer_capture(app, ctx, false);
    return;
  }
  bool accueil = std::holds_alternative<etape::Accueil>(app.etape);
  ctx.commande(boite::ID_RACINE, boite::commande::Visible{false});
  app.etape = etape::Masquee{};
  app.echeance_capture = std::chrono::steady_clock::now() + DELAI_DE_CAPTURE;
  app.accueil_visible = accueil;
  ctx.repeindre_apres(DELAI_DE_CAPTURE);
}

void effectuer_capture(EtatApplication& app, const boite::Contexte& ctx, bool accueil_visible) {
  // The monitors are captured and the overlays opened here once the capture road is wired in;
  // until then the chain ends as a refused capture does, back on the home window (or in the
  // tray when it was started from there).
  if (accueil_visible || !app.icone_presente()) afficher_accueil(app, ctx);
}

}  // namespace kestrani
