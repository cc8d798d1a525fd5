// The settings window's state and frame: creation and refresh, the panels, apply, the debounced
// save with its setting-aside of an unreadable file, and the status line.
#include "reglages/fenetre.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "composants/formulaires.hpp"
#include "ecriture_atomique.hpp"
#include "icones.hpp"
#include "langue.hpp"
#include "plateforme/fichiers.hpp"
#include "reglages/apercu.hpp"
#include "reglages/elements.hpp"
#include "reglages/exemple.hpp"
#include "reglages/formulaire.hpp"
#include "reglages/formulaire_filigrane.hpp"
#include "textes/textes.hpp"
#include "typographie.hpp"

namespace kestrani {

using boite::Rect;
using boite::Ui;
using boite::Vec2;

EtatReglages nouvel_etat_reglages(const boite::Contexte& ctx, Magasin magasin,
                                  std::shared_ptr<EtatPartageMiseAJour> mise_a_jour) {
  EtatReglages e;
  e.contexte = ctx;
  e.configuration_editee = copier_configuration(magasin);
  e.configuration_appliquee = e.configuration_editee;
  e.exemple = dessiner_exemple();
  e.magasin = std::move(magasin);
  e.mise_a_jour_partagee = std::move(mise_a_jour);
  retenir_valeurs_du_filigrane(e);
  return e;
}

void recharger_etat_reglages(EtatReglages& e) {
  // The user's edits not yet saved, or refused, stay in the form.
  if (e.echeance_d_enregistrement || e.erreur_d_application) return;
  e.configuration_editee = copier_configuration(e.magasin);
  e.configuration_appliquee = e.configuration_editee;
  retenir_valeurs_du_filigrane(e);
}

void retenir_valeurs_du_filigrane(EtatReglages& e) {
  const coeur::Filigrane& f = e.configuration_editee.filigrane.dessin;
  if (const auto* mosaique = std::get_if<coeur::Disposition::Mosaique>(&f.disposition)) {
    e.ecart_retenu = mosaique->ecart;
  } else if (const auto* ancree = std::get_if<coeur::Disposition::Ancre>(&f.disposition)) {
    e.ancre_retenue = ancree->ancre;
    e.marge_retenue = ancree->marge;
  }
  if (const auto* relative = std::get_if<coeur::Hauteur::Relative>(&f.hauteur)) e.pourcent_retenu = relative->pourcent;
  else if (const auto* fixe = std::get_if<coeur::Hauteur::Fixe>(&f.hauteur)) e.pixels_retenus = fixe->pixels;
}

boite::DescriptionFenetre viewport_des_reglages() {
  boite::DescriptionFenetre d;
  d.titre = titre_complet(textes().parametres);
  d.id_application = "kestrani";
  d.taille_interieure = Vec2{1060, 700};
  d.taille_min = Vec2{820, 560};
  return d;
}

void appliquer_modifications(EtatReglages& e, Instant maintenant) {
  if (e.configuration_editee == e.configuration_appliquee && !std::exchange(e.choix_a_appliquer, false)) return;
  e.configuration_appliquee = e.configuration_editee;
  tl::expected<void, std::string> applique;
  {
    auto acces = e.magasin->verrouiller();
    applique = resoudre_filigranes(*acces, e.configuration_editee);
    if (applique) acces->erreur_de_chargement.reset();
  }
  if (!applique) {
    // The store keeps its configuration: nothing to save.
    e.erreur_d_application = std::move(applique.error());
    return;
  }
  e.erreur_d_application.reset();
  e.echeance_d_enregistrement = maintenant + DELAI_D_ENREGISTREMENT;
}

void avancer_enregistrement(EtatReglages& e, Instant maintenant) {
  if (e.echeance_d_enregistrement && (e.fermeture || maintenant >= *e.echeance_d_enregistrement))
    enregistrer_configuration(e);
}

std::filesystem::path nom_de_mise_de_cote(const std::filesystem::path& configuration, std::uint32_t n) {
  const std::string nom = n == 1 ? std::string("configuration illisible.json")
                                 : fmt::format("configuration illisible {}.json", n);
  return configuration.parent_path() / nom;
}

namespace {

// Whether the regular file under the configuration's name must be set aside before it is
// replaced: it is not a configuration this program reads (too large, text that is not UTF-8, that
// does not read, or that cannot be read at all).
bool a_mettre_de_cote(const std::filesystem::path& chemin) { return !charger_configuration(chemin); }

// Moves the unreadable file to the first free setting-aside name; that name, or the sentence.
tl::expected<std::filesystem::path, std::string> mettre_de_cote(const std::filesystem::path& chemin) {
  std::filesystem::path cible;
  for (std::uint32_t n = 1;; ++n) {
    cible = nom_de_mise_de_cote(chemin, n);
    if (!plateforme::metadonnees_du_lien(cible)) break;
  }
  // Never over a file that came under that name meanwhile.
  if (plateforme::renommer_sans_remplacer(AT_FDCWD, chemin.c_str(), AT_FDCWD, cible.c_str()) != 0)
    return tl::unexpected(textes().configuration_non_mise_de_cote(texte_affichable(chemin),
                                                                  texte_affichable(plateforme::erreur_systeme())));
  return cible;
}

// Why a folder could not be made: a file (or anything but a folder) bearing its name or the name
// of one above it is said as such, the system's "File exists" or "Not a directory" being no
// answer a user can act on.
std::string phrase_du_dossier_non_cree(const std::filesystem::path& dossier, const std::error_code& erreur) {
  if (erreur == std::errc::file_exists || erreur == std::errc::not_a_directory) {
    for (std::filesystem::path p = dossier; p.has_relative_path(); p = p.parent_path()) {
      const auto m = plateforme::metadonnees(p);
      if (m && m->genre != plateforme::Genre::Dossier) return formater_libelle_valeur(p, textes().fichier_et_non_dossier);
      if (m) break;
    }
  }
  return formater_libelle_valeur(dossier, erreur);
}

}  // namespace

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
  // The file the user keeps there: where a link at its name leads (a dotfile manager's), which
  // takes the new text with the permissions it has, and is left as it is when they make it
  // read-only.
  auto destination = plateforme::destination_des_liens(chemin);
  if (!destination) {
    e.erreur_d_enregistrement = texte_chemin_et_erreur(chemin, destination.error());
    return;
  }
  chemin = std::move(*destination);
  if (chemin.has_parent_path()) {
    if (auto cree = plateforme::creer_dossiers(chemin.parent_path()); !cree) {
      e.erreur_d_enregistrement = phrase_du_dossier_non_cree(chemin.parent_path(), cree.error());
      return;
    }
  }
  std::optional<mode_t> permissions;
  if (auto existant = plateforme::metadonnees(chemin)) {
    // A device, a FIFO or a folder the user keeps there (a configuration linked to the null device
    // to keep nothing) is neither set aside nor replaced.
    if (existant->genre != plateforme::Genre::Fichier) {
      e.erreur_d_enregistrement = texte_chemin_et_erreur(chemin, plateforme::pas_un_fichier_ordinaire());
      return;
    }
    if ((existant->permissions & S_IWUSR) == 0) {
      e.erreur_d_enregistrement = formater_libelle_valeur(chemin, textes().en_lecture_seule);
      return;
    }
    permissions = existant->permissions;
  }
  std::optional<std::filesystem::path> mis_de_cote;
  if (a_mettre_de_cote(chemin)) {
    auto cible = mettre_de_cote(chemin);
    if (!cible) {
      e.erreur_d_enregistrement = std::move(cible.error());
      return;
    }
    mis_de_cote = std::move(*cible);
  }
  if (auto ecrit = ecrire_fichier_atomique(chemin, texte, permissions); !ecrit) {
    e.erreur_d_enregistrement = std::move(ecrit.error());
    return;
  }
  e.erreur_d_enregistrement.reset();
  if (mis_de_cote)
    e.message = MessageHorodate{textes().configuration_gardee_sous(texte_affichable(mis_de_cote->filename())),
                                std::chrono::steady_clock::now(), GenreMessage::Information};
}

void fermer_reglages(EtatReglages& e) {
  if (e.echeance_d_enregistrement) enregistrer_configuration(e);
  // A logo chooser still open goes with the window.
  e.selecteur_du_logo = SelecteurDeFichier();
}

LigneDEtatReglages ligne_d_etat(const EtatReglages& e, const Textes& t) {
  if (e.erreur_d_application) return {t.reglage_non_applique(*e.erreur_d_application), true};
  if (e.erreur_d_enregistrement) return {t.applique_non_enregistre(*e.erreur_d_enregistrement), true};
  if (auto erreur = erreur_de_configuration(e.magasin)) return {t.rien_d_applique(*erreur), true};
  if (e.echeance_d_enregistrement) return {std::string(t.applique_enregistrement), false};
  const CheminDeConfiguration chemin = chemin_du_magasin(e.magasin);
  if (chemin) return {t.enregistres_dans(texte_affichable(*chemin)), false};
  return {t.nulle_part_ou_enregistrer(chemin.error()), true};
}

namespace {

// The bar's usual height holds one line in its middle; a longer sentence wraps over more lines
// with the same margin above and below.
float marge_de_l_etat(const boite::Contexte& ctx, const boite::Police& police) {
  return std::max(0.0f, (mesures_du_theme().hauteur_barre_basse - ctx.hauteur_ligne(police)) / 2);
}

boite::Police police_de_l_etat() {
  return {boite::Famille::Proportionnelle, tailles_des_reglages(mesures_du_theme()).etat};
}

// A failure's alert sign: a square of the text size plus 3, 6 before the text.
float cote_du_signe() { return std::round(tailles_des_reglages(mesures_du_theme()).etat + 3); }
constexpr float ECART_DU_SIGNE = 6;

// The height of the bar that shows the whole status line over that width of text: the usual
// bar height, more when the sentence wraps.
float hauteur_de_l_etat(const EtatReglages& e, const boite::Contexte& ctx, float largeur) {
  const LigneDEtatReglages ligne = ligne_d_etat(e, textes());
  const boite::Police police = police_de_l_etat();
  if (ligne.echec) largeur -= cote_du_signe() + ECART_DU_SIGNE;
  const float texte = ctx.disposer(ligne.texte, police, boite::Couleur::transparente(), std::max(largeur, 1.0f)).taille.y;
  return std::max(mesures_du_theme().hauteur_barre_basse, texte + 2 * marge_de_l_etat(ctx, police));
}

}  // namespace

void barre_d_etat_des_reglages(const EtatReglages& e, const Palette& p, Ui& ui) {
  const LigneDEtatReglages ligne = ligne_d_etat(e, textes());
  const boite::Police police = police_de_l_etat();
  const float marge = marge_de_l_etat(ui.contexte(), police);
  const float hauteur_ligne = ui.contexte().hauteur_ligne(police);
  const Rect zone = ui.rect_max();
  Ui r = ui.enfant(Rect({zone.min.x, zone.min.y + marge}, {zone.max.x, zone.max.y - marge}),
                   boite::Disposition::gauche_droite(boite::Alignement::Debut));
  r.fixer_espacement_x(ECART_DU_SIGNE);
  if (ligne.echec) {
    // Beside the first line, however many the sentence takes.
    const float cote = cote_du_signe();
    const boite::Reponse place = r.allouer({cote, hauteur_ligne}, boite::Sens::Survol);
    dessiner_icone(r.peintre(), Rect::centre_sur(place.rect.centre(), {cote, cote}), Icone::Alerte, p.danger, p.fond, 0);
  }
  r.libelle(ligne.texte, police, ligne.echec ? p.texte : p.texte_secondaire, true);
}

namespace {

// A panel: its fill, then its content inside the margins.
Ui panneau(Ui& ui, const Rect& r, boite::Couleur fond, float gauche, float droite, float haut, float bas,
           boite::Disposition d) {
  ui.peintre().rect_plein(r, 0, fond);
  return ui.enfant(Rect({r.min.x + gauche, r.min.y + haut}, {r.max.x - droite, r.max.y - bas}), d);
}

}  // namespace

bool fenetre_des_reglages(EtatReglages& e, Ui& ui) {
  boite::Contexte& ctx = ui.contexte();
  if (fermeture_demandee(ctx)) e.fermeture = true;
  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const Rect fenetre = ui.rect_max();
  const boite::Trait filet{1.0f, p.bordure};

  // The title.
  const float haut = m.hauteur_barre_haute + 12;
  const Rect titre(fenetre.min, {fenetre.max.x, fenetre.min.y + haut});
  {
    Ui t = panneau(ui, titre, p.fond, 22, 22, 0, 0, boite::Disposition::gauche_droite(boite::Alignement::Centre));
    t.fixer_espacement_x(10);
    const boite::Reponse icone = t.allouer({22, 22}, boite::Sens::Survol);
    dessiner_icone(t.peintre(), icone.rect, Icone::Reglages, p.texte, p.fond, 0);
    t.libelle(textes().parametres, police_grasse(m.taille_titre), p.texte, false);
  }

  // The status line, its whole sentence over as many lines as the window's width asks.
  const float hauteur_etat = hauteur_de_l_etat(e, ctx, fenetre.largeur() - 2 * 14);
  const Rect etat({fenetre.min.x, fenetre.max.y - hauteur_etat}, fenetre.max);
  {
    Ui b = panneau(ui, etat, p.fond, 14, 14, 0, 0, boite::Disposition::gauche_droite(boite::Alignement::Centre));
    barre_d_etat_des_reglages(e, p, b);
  }

  // The form.
  const Rect formulaire({fenetre.min.x, titre.max.y}, {fenetre.min.x + 410, etat.min.y});
  {
    Ui f = panneau(ui, formulaire, p.fond, 22, 0, 14, 14, boite::Disposition::haut_bas());
    // The scroll bar sits in the right margin, the content keeps its 22 points from the edge.
    const Rect zone(f.rect_max().min, {formulaire.max.x - 22 + 14, f.rect_max().max.y});
    f.defilement(boite::Id::de("formulaire-des-reglages"), zone, [&](Ui& u) {
      // The column every row keeps to: the area less the scroll bar's room.
      const Rect colonne({u.rect_max().min.x, zone.min.y}, {u.rect_max().max.x, zone.max.y});
      ctx.decrire(boite::Id::de("colonne-du-formulaire"), colonne, boite::Role::Autre, "colonne-du-formulaire", true,
                  std::nullopt);
      formulaire_des_reglages(e, u, p);
    });
  }

  // The preview.
  const Rect centre({formulaire.max.x, titre.max.y}, {fenetre.max.x, etat.min.y});
  {
    Ui c = panneau(ui, centre, p.fond_secondaire, 22, 22, 22, 22, boite::Disposition::haut_bas());
    dessiner_apercu(e, c, p);
    e.zone_du_bandeau = centre;
  }
  const boite::Peintre pt = ui.peintre();
  pt.segment({fenetre.min.x, titre.max.y - 0.5f}, {fenetre.max.x, titre.max.y - 0.5f}, filet);
  pt.segment({fenetre.min.x, etat.min.y + 0.5f}, {fenetre.max.x, etat.min.y + 0.5f}, filet);
  pt.segment({formulaire.max.x - 0.5f, titre.max.y}, {formulaire.max.x - 0.5f, etat.min.y}, filet);

  // The status line was drawn before this frame's apply and save: it shows their outcome in the
  // frame that follows the input or the timer of this one.
  const Instant maintenant = std::chrono::steady_clock::now();
  appliquer_modifications(e, maintenant);
  avancer_enregistrement(e, maintenant);
  if (e.echeance_d_enregistrement) ctx.repeindre_apres(*e.echeance_d_enregistrement - maintenant);

  // Over the whole window when it is ours; a logo it brings is previewed at the next frame.
  suivre_choix_du_logo(e, ui);
  rafraichir_apercu(e);
  if (e.zone_du_bandeau) bandeau_messages(ui, *e.zone_du_bandeau, e.message, "reglages");
  if (e.fermeture) fermer_reglages(e);
  return !e.fermeture;
}

}  // namespace kestrani
