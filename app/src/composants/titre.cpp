// The drawn title bar's gestures and the application icon's texture.
#include "composants/titre.hpp"

#include "icone_application.hpp"
#include "raccourcis.hpp"
#include "theme.hpp"

namespace kestrani {

// A drag start is tested before a double click, so a press that starts a move is never taken as a
// maximize.
GesteDeBarreDeTitre geste_de_barre_de_titre(bool dessinee, const boite::Reponse& r, bool maximisee) {
  if (!dessinee) return GesteDeBarreDeTitre::Aucun;
  if (r.debut_glisse) return GesteDeBarreDeTitre::Deplacer;
  // The toolkit tells a double click on the second press.
  if (r.double_clic) return maximisee ? GesteDeBarreDeTitre::Restaurer : GesteDeBarreDeTitre::Maximiser;
  return GesteDeBarreDeTitre::Aucun;
}

void barre_de_titre(boite::Ui& ui, const boite::Rect& rect) {
  if (!mesures_du_theme().barre_de_titre_dessinee) return;
  const boite::Contexte& ctx = ui.contexte();
  // The id is derived from the Ui's own id, so each window's bar area has its own interaction.
  const boite::Reponse r = ui.interagir(rect, ui.id().avec("barre-de-titre"), boite::Sens::ClicEtGlisser);
  const boite::IdFenetre fenetre = ctx.fenetre_courante();
  switch (geste_de_barre_de_titre(true, r, fenetre_maximisee(ctx))) {
    case GesteDeBarreDeTitre::Deplacer: ctx.commande(fenetre, boite::commande::CommencerDeplacement{}); break;
    case GesteDeBarreDeTitre::Maximiser: ctx.commande(fenetre, boite::commande::Maximiser{true}); break;
    case GesteDeBarreDeTitre::Restaurer: ctx.commande(fenetre, boite::commande::Maximiser{false}); break;
    case GesteDeBarreDeTitre::Aucun: break;
  }
}

boite::Texture texture_icone_application(const boite::Contexte& ctx) {
  // Built once per process; the texture itself lives in the toolkit's memory, so it is drawn again
  // only when that memory no longer holds it.
  static const boite::Id id = boite::Id::de("icone-de-l-application");
  if (std::optional<boite::Texture> t = lire_texture_memorisee(ctx, id)) return *t;
  coeur::ImageRvba icone = dessiner_icone_application(128);
  // Linear filtering lets the 128-pixel image scale smoothly to smaller display sizes.
  boite::Texture t = ctx.creer_texture("icone-de-l-application", icone.largeur, icone.hauteur,
                                       std::move(icone.pixels), boite::Filtrage::Lineaire);
  memoriser_texture(ctx, id, t);
  return t;
}

}  // namespace kestrani
