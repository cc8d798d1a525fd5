// The editor window's state: creation, opening, an empty frame, closing.
#include "editeur/etat.hpp"

#include "langue.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

EtatEditeur nouvel_editeur(const boite::Contexte& ctx, std::optional<std::filesystem::path> chemin,
                           tl::expected<std::filesystem::path, std::string> dossier, Magasin magasin) {
  EtatEditeur e;
  e.contexte = ctx;
  e.dossier_de_la_bibliotheque = std::move(dossier);
  e.magasin_configuration = std::move(magasin);
  e.chemin_ouvert = std::move(chemin);
  return e;
}

void ouvrir_dans_editeur(EtatEditeur& etat, const std::filesystem::path& chemin) { etat.chemin_ouvert = chemin; }

bool editeur_ui(EtatEditeur& etat, boite::Ui& ui) {
  if (fermeture_demandee(ui.contexte())) etat.fermeture_permise = true;
  ui.peintre().rect_plein(ui.rect_max(), {}, palette_courante(ui.contexte()).fond);
  return !etat.fermeture_permise;
}

void demander_fermeture(EtatEditeur& etat) { etat.fermeture_permise = true; }

bool fermeture_en_attente(const EtatEditeur&) { return false; }

boite::DescriptionFenetre constructeur_editeur() {
  boite::DescriptionFenetre d;
  d.titre = titre_complet(textes().editeur);
  d.id_application = "kestrani";
  d.taille_interieure = boite::Vec2{1280, 820};
  d.taille_min = boite::Vec2{mesures_du_theme().largeur_min_editeur, 420};
  return d;
}

}  // namespace kestrani
