// The settings window's state: creation, refresh, an empty frame, the save and the close.
#include "reglages/fenetre.hpp"

#include <unistd.h>

#include <fstream>
#include <system_error>

#include "langue.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

EtatReglages nouvel_etat_reglages(const boite::Contexte& ctx, Magasin magasin,
                                  std::shared_ptr<EtatPartageMiseAJour> mise_a_jour) {
  EtatReglages e;
  e.contexte = ctx;
  e.configuration_editee = copier_configuration(magasin);
  e.configuration_appliquee = e.configuration_editee;
  e.magasin = std::move(magasin);
  e.mise_a_jour_partagee = std::move(mise_a_jour);
  return e;
}

void recharger_etat_reglages(EtatReglages& e) {
  if (e.echeance_d_enregistrement) return;
  e.configuration_editee = copier_configuration(e.magasin);
  e.configuration_appliquee = e.configuration_editee;
}

boite::DescriptionFenetre viewport_des_reglages() {
  boite::DescriptionFenetre d;
  d.titre = titre_complet(textes().parametres);
  d.id_application = "kestrani";
  d.taille_interieure = boite::Vec2{1060, 700};
  d.taille_min = boite::Vec2{820, 560};
  return d;
}

bool fenetre_des_reglages(EtatReglages& e, boite::Ui& ui) {
  const boite::Contexte& ctx = ui.contexte();
  if (fermeture_demandee(ctx)) e.fermeture = true;
  ui.peintre().rect_plein(ui.rect_max(), {}, palette_courante(ctx).fond);
  if (e.echeance_d_enregistrement) {
    auto maintenant = std::chrono::steady_clock::now();
    if (maintenant >= *e.echeance_d_enregistrement) enregistrer_configuration(e);
    else if (!e.fermeture) ctx.repeindre_apres(*e.echeance_d_enregistrement - maintenant);
  }
  if (e.fermeture) fermer_reglages(e);
  return !e.fermeture;
}

void enregistrer_configuration(EtatReglages& e) {
  e.echeance_d_enregistrement.reset();
  std::filesystem::path chemin;
  std::string texte;
  {
    auto acces = e.magasin->verrouiller();
    if (!acces->chemin) {
      e.erreur_d_enregistrement = acces->chemin.error();
      return;
    }
    chemin = *acces->chemin;
    texte = coeur::ecrire_configuration(acces->configuration);
  }
  std::error_code err;
  if (chemin.has_parent_path()) std::filesystem::create_directories(chemin.parent_path(), err);
  if (err) {
    e.erreur_d_enregistrement = texte_chemin_et_erreur(chemin.parent_path(), err);
    return;
  }
  // Written beside the file, then put in its place.
  std::filesystem::path provisoire =
      chemin.parent_path() / ("." + chemin.filename().string() + "." + std::to_string(getpid()) + ".provisoire");
  {
    std::ofstream f(provisoire, std::ios::binary | std::ios::trunc);
    f << texte;
    f.flush();
    if (!f) err = std::make_error_code(std::errc::io_error);
  }
  if (!err) std::filesystem::rename(provisoire, chemin, err);
  if (err) {
    std::error_code ignoree;
    std::filesystem::remove(provisoire, ignoree);
    e.erreur_d_enregistrement = texte_chemin_et_erreur(chemin, err);
    return;
  }
  e.erreur_d_enregistrement.reset();
}

void fermer_reglages(EtatReglages& e) {
  if (e.echeance_d_enregistrement) enregistrer_configuration(e);
}

}  // namespace kestrani
