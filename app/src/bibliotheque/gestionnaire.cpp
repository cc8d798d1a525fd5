// The library window's view: creation, window description and an empty frame.
#include "bibliotheque/gestionnaire.hpp"

#include "langue.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

Gestionnaire nouveau_gestionnaire_fenetre(const boite::Contexte& ctx, const std::filesystem::path& racine,
                                          Magasin magasin) {
  Gestionnaire g;
  g.contexte = ctx;
  g.titre = titre_complet(textes().bibliotheque);
  g.racine = racine;
  g.reglages = std::move(magasin);
  lancer_lecture_bibliotheque(g);
  return g;
}

boite::DescriptionFenetre viewport_bibliotheque() {
  boite::DescriptionFenetre d;
  d.titre = titre_complet(textes().bibliotheque);
  d.id_application = "kestrani";
  d.taille_interieure = boite::Vec2{1000, 700};
  d.taille_min = boite::Vec2{620, 400};
  return d;
}

bool fenetre_bibliotheque(Gestionnaire& g, boite::Ui& ui) {
  if (fermeture_demandee(ui.contexte())) g.fermeture_demandee = true;
  ui.peintre().rect_plein(ui.rect_max(), {}, palette_courante(ui.contexte()).fond);
  return !g.fermeture_demandee;
}

void lancer_lecture_bibliotheque(Gestionnaire& g) { ++g.lectures; }

}  // namespace kestrani
