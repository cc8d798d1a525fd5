// The parts of the editor window drawn inside its frame: input, bars, status line, canvas with its
// empty state and drop overlay, and the text-entry popup.
#include "editeur/interface.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "composants/barres.hpp"
#include "composants/boutons.hpp"
#include "composants/formulaires.hpp"
#include "editeur/barres.hpp"
#include "editeur/calculs.hpp"
#include "editeur/clavier.hpp"
#include "editeur/enregistrement.hpp"
#include "editeur/etat.hpp"
#include "editeur/gestes.hpp"
#include "editeur/ligne_d_etat.hpp"
#include "editeur/saisie_de_texte.hpp"
#include "editeur/etapes.hpp"
#include "editeur/toile.hpp"
#include "editeur/touche.hpp"
#include "icones.hpp"
#include "langue.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"
#include "typographie.hpp"

namespace kestrani {

namespace {

using boite::Rect;
using boite::Vec2;

constexpr std::string_view ID_TOILE = "toile";
constexpr std::string_view ID_SAISIE = "saisie-du-texte";

// The field of the text-entry popup.
boite::Id champ_de_saisie() { return boite::Id::de(ID_SAISIE).avec("champ"); }

boite::Police police(float taille) { return {boite::Famille::Proportionnelle, taille}; }

EtatDuStyle etat_du_style(EtatEditeur& etat) {
  return {etat.edition ? &etat.edition->modele : nullptr, etat.outil, etat.style, etat.reglages_cadre};
}

void basculer_tiroir(EtatEditeur& etat, const boite::Contexte& ctx) {
  etat.tiroir_ouvert = !etat.tiroir_ouvert;
  memoriser_tiroir_ouvert(ctx, etat.tiroir_ouvert);
}

// Ends the text being typed as Enter does. A text the document refuses stays, the failure saying
// why: false then.
bool finir_le_texte(EtatEditeur& etat) {
  if (!etat.edition) return true;
  tl::expected<bool, std::string> v = valider_texte(etat.edition->modele);
  if (!v) annoncer_echec(etat, textes().texte_non_ecrit(v.error()));
  return v.has_value();
}

// Undo and redo first end the text being typed, kept: undone, it is one step that redo brings back.
void annuler_dans_l_editeur(EtatEditeur& etat) {
  if (etat.edition && finir_le_texte(etat) && !annuler(etat.edition->modele))
    informer(etat, std::string(textes().rien_a_annuler));
}

void retablir_dans_l_editeur(EtatEditeur& etat) {
  if (etat.edition && finir_le_texte(etat) && !retablir(etat.edition->modele))
    informer(etat, std::string(textes().rien_a_retablir));
}

// Select all: the Select tool, every annotation of the document chosen, those lying off the
// picture too.
void tout_choisir_dans_l_editeur(EtatEditeur& etat) {
  if (!etat.edition) return;
  choisir_outil(etat, Outil::Selection);
  tout_choisir(etat.edition->modele);
}

// ---- Toolbar and style bar ----

void executer_clic(EtatEditeur& etat, const boite::Contexte& ctx, const ActionDeBarre& action) {
  if (const auto* c = std::get_if<ActionDeBarre::Clic>(&action.genre)) {
    const std::string_view a = c->action;
    const std::size_t i = c->indice;
    if (a == "tiroir") {
      if (i == 0) basculer_tiroir(etat, ctx);
      return;
    }
    if (a == "fichier") {
      if (i == 0) ouvrir_capture(etat);
      else if (i == 1) enregistrer_capture(etat);
      return;
    }
    if (a == "historique") {
      if (i == 0) annuler_dans_l_editeur(etat);
      else if (i == 1) retablir_dans_l_editeur(etat);
      return;
    }
    if (a == "outils") {
      if (i < NOMBRE_D_OUTILS) choisir_outil(etat, static_cast<Outil>(i));
      return;
    }
    if (a == "exporter") {
      if (i == 0) exporter_png(etat);
      return;
    }
    if (a == "copier") {
      copier_image_annotee(etat, ctx);
      return;
    }
  }
  appliquer_clic_de_style(etat_du_style(etat), action);
}

// ---- Status line ----

// ---- Canvas ----

// A turning arc while the first picture of a capture is on its way.
void attente(boite::Ui& ui, const Palette& p) {
  const boite::Contexte& ctx = ui.contexte();
  const float depart = static_cast<float>(std::fmod(ctx.temps() * 4.0, 2 * std::numbers::pi));
  const std::vector<Vec2> arc = points_d_arc(ui.rect_max().centre(), 10, depart, depart + 4.2f, 24);
  ui.peintre().polyligne(arc, false, {2.5f, p.texte_secondaire});
  ctx.repeindre_apres(std::chrono::milliseconds(16));
}

// Why the capture's first picture could not be shown, where the spinner turned.
void sans_rendu(boite::Ui& ui, std::string_view raison, const Palette& p) {
  const Rect zone = ui.rect_max();
  const Vec2 taille{std::max(0.0f, std::min(zone.largeur() - 48, 520.0f)), std::max(0.0f, std::min(zone.hauteur() - 48, 160.0f))};
  boite::Ui texte = ui.enfant(Rect::centre_sur(zone.centre(), taille), boite::Disposition::haut_bas(boite::Alignement::Centre));
  texte.libelle(raison, police(mesures_du_theme().taille_texte), p.texte_secondaire, true);
}

const boite::Texture& damier(EtatEditeur& etat, const boite::Contexte& ctx) {
  if (!etat.texture_damier)
    etat.texture_damier = ctx.creer_texture("damier", 2, 2,
                                            {255, 255, 255, 255, 232, 232, 232, 255, 232, 232, 232, 255, 255, 255, 255, 255},
                                            boite::Filtrage::ProcheRepete);
  return *etat.texture_damier;
}

// The pointer's position, unless it is unknown or no number.
std::optional<Vec2> pointeur_valide(const boite::Contexte& ctx) {
  const std::optional<Vec2> p = ctx.pointeur().position;
  if (!p || std::isnan(p->x) || std::isnan(p->y)) return std::nullopt;
  return p;
}

// Where the primary button last went down on the region, noted in the frame it does.
std::optional<Vec2> appui_sur(const boite::Contexte& ctx, const boite::Reponse& r, const std::optional<Vec2>& pointeur) {
  const boite::Id id = r.id.avec("appui");
  if (ctx.pointeur().presse[0] && r.survole && pointeur) ctx.memoriser<Vec2>(id, *pointeur);
  return ctx.lire<Vec2>(id);
}

// The moves of a drag going on from the region, then its release.
void suivre_le_glisse(Modele& m, const boite::Reponse& r, const std::optional<Vec2>& pointeur, Vec2 origine,
                      float echelle, const StyleOutil& style) {
  if (r.glisse && pointeur) {
    const coeur::Point p = vers_l_image(*pointeur, origine, echelle);
    glisser_pointeur(m, p.x, p.y);
  }
  if (r.fin_glisse) relacher_pointeur(m, style);
}

// The pointer's clicks and drags on the picture, turned into the model's operations.
void entrees_de_la_toile(EtatEditeur& etat, boite::Ui& ui, const boite::Reponse& r, Vec2 origine, float echelle) {
  const boite::Contexte& ctx = ui.contexte();
  SessionEditeur& s = *etat.edition;
  Modele& m = s.modele;
  const float tolerance = tolerance_de_toile(echelle);
  const boite::Id id_double = r.id.avec("double");
  const std::optional<Vec2> pointeur = pointeur_valide(ctx);
  const std::optional<Vec2> appui = appui_sur(ctx, r, pointeur);

  // The release that ends a double click is no click of its own: the double click's press
  // counted as the click.
  bool clic = r.clique;
  if (clic && ctx.lire<bool>(id_double).value_or(false)) clic = false;
  if (r.double_clic) {
    clic = true;
    ctx.memoriser<bool>(id_double, true);
  } else if (!r.enfonce) {
    ctx.oublier<bool>(id_double);
  }

  if ((clic || r.debut_glisse) && m.texte_en_cours) {
    finir_le_texte(etat);
    return;
  }
  if (r.debut_glisse && appui) {
    const coeur::Point p = vers_l_image(*appui, origine, echelle);
    appui_pointeur(m, etat.outil, p.x, p.y, tolerance, etat.style);
  }
  suivre_le_glisse(m, r, pointeur, origine, echelle, etat.style);
  if (clic && pointeur) {
    const coeur::Point p = vers_l_image(*pointeur, origine, echelle);
    // The lassos of the Mask and Select tools take one click per point, as their tooltip says.
    const bool lasso = (etat.outil == Outil::Masque && etat.style.zone_masque == ModeZone::Lasso) ||
                       (etat.outil == Outil::Selection && etat.style.zone_selection == ModeZone::Lasso);
    if (lasso || lasso_en_cours(m)) {
      point_de_lasso(m, etat.outil, p.x, p.y, tolerance, etat.style);
    } else if (etat.outil == Outil::Selection) {
      choisir_annotation(m, annotation_sous_pointeur(m, p.x, p.y, tolerance));
    } else if (etat.outil == Outil::Texte) {
      clic_outil_texte(m, p.x, p.y, etat.style, tolerance);
      etat.focaliser_saisie = true;
    } else if (etat.outil == Outil::Numero) {
      ajouter_etape(m, p.x, p.y, etat.style);
    }
  }
  if (r.double_clic && pointeur) {
    const coeur::Point p = vers_l_image(*pointeur, origine, echelle);
    if (lasso_en_cours(m)) {
      fermer_lasso(m, etat.style);
    } else if (etat.outil == Outil::Selection) {
      const std::optional<std::size_t> i = annotation_sous_pointeur(m, p.x, p.y, tolerance);
      if (i && std::holds_alternative<coeur::Annotation::Texte>(m.document.annotations[*i].variante)) {
        editer_texte(m, *i);
        etat.focaliser_saisie = true;
      }
    }
  }
}

// Around the picture the canvas shows no annotation, only the outlines of those selected: a drag that
// starts there on a selected annotation moves the selection as it would on the picture, so that one
// lying beyond the picture is taken back. Any other press there does nothing.
void entrees_autour_de_l_image(EtatEditeur& etat, boite::Ui& ui, const boite::Reponse& r, Vec2 origine,
                               float echelle) {
  const boite::Contexte& ctx = ui.contexte();
  Modele& m = etat.edition->modele;
  const std::optional<Vec2> pointeur = pointeur_valide(ctx);
  const std::optional<Vec2> appui = appui_sur(ctx, r, pointeur);
  if (r.debut_glisse && appui && etat.outil == Outil::Selection && !m.texte_en_cours && !m.geste) {
    const coeur::Point p = vers_l_image(*appui, origine, echelle);
    appui_autour_de_l_image(m, p.x, p.y, tolerance_de_toile(echelle));
  }
  if (m.geste && std::holds_alternative<Geste::Deplacement>(m.geste->variante))
    suivre_le_glisse(m, r, pointeur, origine, echelle, etat.style);
}

void survol_de_la_toile(EtatEditeur& etat, boite::Ui& ui, const Rect& rendu, Vec2 origine, float echelle) {
  const boite::Contexte& ctx = ui.contexte();
  const std::optional<Vec2> pointeur = ctx.pointeur().position;
  if (!pointeur || std::isnan(pointeur->x) || std::isnan(pointeur->y) || !rendu.contient(*pointeur)) return;
  Modele& m = etat.edition->modele;
  const coeur::Point p = vers_l_image(*pointeur, origine, echelle);
  const bool lasso = lasso_en_cours(m);
  if (lasso)
    if (auto* z = std::get_if<Geste::Zone>(&m.geste->variante)) z->curseur = coeur::Point{au_dixieme(p.x), au_dixieme(p.y)};
  const bool touche = annotation_sous_pointeur(m, p.x, p.y, tolerance_de_toile(echelle)).has_value();
  ctx.definir_curseur(curseur_de_la_boite(curseur_de_toile(etat.outil, lasso, m.geste.has_value(), touche)));
}

void contours_de_selection(const SessionEditeur& s, const boite::Peintre& peintre, const Palette& p, Vec2 origine,
                           float echelle) {
  if (!s.dernier_envoye) return;
  for (std::size_t i : s.modele.selection) {
    if (i >= s.dernier_envoye->annotations.size()) continue;
    const std::optional<coeur::Rect> boite = coeur::boite_annotation(s.dernier_envoye->annotations[i]);
    if (!boite) continue;
    const Rect r = contour_de_selection(*boite, origine, echelle);
    peintre.rect_contour(r.elargi(1.75f), 3 + 1.75f, {3.5f, boite::Couleur::opaque(255, 255, 255)});
    peintre.rect_contour(r.elargi(0.75f), 3 + 0.75f, {1.5f, p.accent});
  }
}

void contour_de_la_region(const Modele& m, const boite::Peintre& peintre, const Palette& p, Vec2 origine, float echelle) {
  const std::optional<PointsDuLasso> region = points_du_lasso(m);
  if (!region) return;
  const std::vector<Vec2> contour = contour_de_region(*region, origine, echelle);
  if (contour.size() < 2) return;
  peintre.polyligne(contour, true, {3, boite::Couleur::premultipliee(0, 0, 0, 110)});
  peintre.polyligne(contour, true, {1.5f, boite::Couleur::opaque(255, 255, 255)});
  if (region->mode != ModeZone::Lasso) return;
  for (const Marqueur& mq : marqueurs_de_lasso(contour)) {
    peintre.cercle_plein(mq.centre, mq.rayon, boite::Couleur::opaque(255, 255, 255));
    peintre.cercle_contour(mq.centre, mq.rayon, {1.5f, p.accent});
  }
}

void voile_de_depot(boite::Ui& ui, const Rect& zone, const Palette& p) {
  const boite::Contexte& ctx = ui.contexte();
  const float t = ctx.animer_bool(boite::Id::de("animation").avec("depot-toile"), ctx.infos().depot_en_survol,
                                  duree_d_animation(0.16f));
  if (t <= 0) return;
  const boite::Peintre peintre = ui.peintre_au_premier_plan().avec_clip(zone);
  const Rect r = zone.reduit(6);
  peintre.rect_plein(r, 12, p.accent.multipliee(0.1f * t));
  peintre.rect_contour(r, 12, {2, p.accent.multipliee(t)});
  peintre.texte(r.centre(), {0.5f, 0.5f}, textes().depose_pour_ouvrir,
                police_grasse(mesures_du_theme().taille_texte + 2), p.texte.multipliee(t));
  ctx.decrire(boite::Id::de("depot-toile"), r, boite::Role::Libelle, textes().depose_pour_ouvrir, true, std::nullopt);
}

// ---- Empty state ----

float au_32e(float v) { return std::round(v * 32) / 32; }

// The open button, then "or paste" and the paste shortcut's key cap, 10 apart, centred in the
// content's width; on two rows, each centred, when one row is wider than the content.
struct RangeeOuvrirOuColler {
  StyleBouton style;
  std::string ouvrir;  // the button's label with its shortcut
  std::string coller;  // the paste shortcut
  float largeur_bouton = 0;
  float largeur_coller = 0;  // "or paste" and the key cap
  float hauteur_coller = 0;
  bool sur_deux_rangees = false;
  static constexpr float ECART = 10;

  RangeeOuvrirOuColler(const boite::Contexte& ctx, float largeur) {
    const Mesures& m = mesures_du_theme();
    const Textes& t = textes();
    style = {std::nullopt, std::nullopt, m.hauteur_bouton, m.arrondi_bouton};
    ouvrir = std::string(t.ouvrir_une_image) + "  " + boite::texte_du_raccourci(boite::Raccourci::ctrl(boite::Touche::O));
    coller = boite::texte_du_raccourci(boite::Raccourci::ctrl(boite::Touche::V));
    largeur_bouton = largeur_bouton_anime(ctx, style, true, ouvrir);
    const boite::Galerie ou = disposer_texte(ctx, t.ou_coller, police(m.taille_texte), boite::Couleur{});
    const Vec2 touche = taille_pastille_de_texte(ctx, coller);
    largeur_coller = ou.taille.x + ECART + touche.x;
    hauteur_coller = std::max(ou.taille.y, touche.y);
    sur_deux_rangees = largeur_bouton + ECART + largeur_coller > largeur;
  }
  float hauteur() const {
    return sur_deux_rangees ? style.hauteur + ECART + hauteur_coller : std::max(style.hauteur, hauteur_coller);
  }

  void dessiner(EtatEditeur& etat, boite::Ui& contenu) const {
    const Mesures& m = mesures_du_theme();
    const Palette p = palette_courante(contenu.contexte());
    const float largeur = contenu.taille_disponible().x;
    const auto rangee = [&](float l, float h, const std::function<void(boite::Ui&)>& f) {
      const Rect d = contenu.rect_disponible();
      const float x = d.min.x + au_32e(std::max(0.0f, (largeur - l) / 2));
      boite::Ui r = contenu.enfant(Rect({x, d.min.y}, {d.max.x, d.min.y + h}),
                                   boite::Disposition::gauche_droite(boite::Alignement::Centre));
      r.fixer_espacement_x(ECART);
      f(r);
      contenu.adopter(r);
      contenu.contexte().decrire(r.id(), r.rect_utilise(), boite::Role::Autre, "rangee-de-l-etat-vide", true,
                                 std::nullopt);
    };
    const auto bouton = [&](boite::Ui& r) {
      if (bouton_anime(r, true, style, Icone::Ouvrir, ouvrir, true).clique) ouvrir_capture(etat);
    };
    const auto ou_coller = [&](boite::Ui& r) {
      r.libelle(textes().ou_coller, police(m.taille_texte), p.texte_secondaire, false);
      pastille_de_texte(r, coller);
    };
    if (!sur_deux_rangees) {
      rangee(largeur_bouton + ECART + largeur_coller, hauteur(), [&](boite::Ui& r) {
        bouton(r);
        ou_coller(r);
      });
      return;
    }
    rangee(largeur_bouton, style.hauteur, bouton);
    contenu.espace(ECART);
    rangee(largeur_coller, hauteur_coller, ou_coller);
  }
};

void etat_vide_editeur(EtatEditeur& etat, boite::Ui& ui) {
  const boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const Textes& t_ = textes();
  const bool survol = ctx.infos().depot_en_survol;
  const float u = ctx.animer_bool(boite::Id::de("animation").avec("depot"), survol, duree_d_animation(0.18f));
  relancer_animation(ctx, survol, u);
  const float t = 1 + (u - 1) * (u - 1) * (u - 1);

  const Rect zone = zone_de_depot(ui.rect_max());
  ctx.decrire(boite::Id::de("etat-vide"), zone, boite::Role::Autre, "etat-vide", true, std::nullopt);
  const boite::Peintre peintre = ui.peintre();
  peintre.rect_plein(zone, std::min({14.0f, zone.largeur() / 2, zone.hauteur() / 2}), p.fond.multipliee(0.55f + 0.45f * t));
  const boite::Couleur bord = p.bordure.melangee(p.accent, t);
  for (const std::vector<Vec2>& tiret : pointilles(contour_de_depot(zone), 6, 5)) peintre.polyligne(tiret, false, {1.5f, bord});

  // The content, centred in the zone within its inner margin of 24: the hint wraps, the row breaks
  // in two, rather than reach the dashed border.
  const Rect interieur = zone.reduit(24);
  const std::string_view titre = survol ? t_.depose_ta_capture : t_.ouvre_une_capture;
  const boite::Police police_titre = police_grasse(m.taille_titre);
  const float hauteur_titre = disposer_texte(ctx, titre, police_titre, p.texte).taille.y;
  const float hauteur_aide =
      disposer_texte_enveloppe(ctx, t_.glisse_un_fichier_ici, police(m.taille_texte), p.texte_secondaire,
                               interieur.largeur())
          .taille.y;
  const RangeeOuvrirOuColler rangee(ctx, interieur.largeur());
  const float hauteur = 44 + 10 + hauteur_titre + 2 + hauteur_aide + 16 + rangee.hauteur();

  boite::Ui contenu = ui.enfant(interieur, boite::Disposition::haut_bas(boite::Alignement::Centre));
  contenu.fixer_espacement_y(0);
  contenu.espace(au_32e(std::max(0.0f, interieur.hauteur() - hauteur) / 2));
  const Rect icone = contenu.reserver({44, 44});
  dessiner_icone(contenu.peintre(), icone, Icone::Deposer, p.texte_secondaire.melangee(p.accent, t), p.fond, t);
  contenu.espace(10);
  contenu.libelle(titre, police_titre, p.texte, false);
  contenu.espace(2);
  contenu.libelle(t_.glisse_un_fichier_ici, police(m.taille_texte), p.texte_secondaire, true,
                  boite::AlignementTexte::Centre);
  contenu.espace(16);
  rangee.dessiner(etat, contenu);
}

}  // namespace

// ---- Commands the toolbar and the keyboard share ----

void choisir_outil(EtatEditeur& etat, Outil outil) {
  if (std::optional<std::string> raison = choisir_outil(etat_du_style(etat), outil))
    annoncer_echec(etat, textes().texte_abandonne(*raison));
}

void ouvrir_capture(EtatEditeur& etat) {
  plateforme::DemandeDeFichier demande;
  demande.genre = plateforme::GenreDeDialogue::Ouvrir;
  demande.titre = std::string(textes().titre_ouvrir_capture);
  demande.nom_du_filtre = std::string(textes().filtre_capture_ou_document);
  demande.extensions = {"png", "json"};
  if (etat.edition) {
    const CaptureOuverte& c = etat.edition->capture_ouverte;
    for (const std::optional<std::filesystem::path>& chemin : {c.image_visible, c.emplacement})
      if (chemin && chemin->has_parent_path()) {
        demande.dossier = chemin->parent_path();
        break;
      }
  }
  demander_un_fichier(
      etat, std::move(demande),
      [](EtatEditeur& e, std::optional<std::filesystem::path> chemin) {
        if (chemin) ouvrir_ou_differer(e, SourceOuverture{SourceOuverture::Chemin{std::move(*chemin)}});
      },
      textes().ouverture_impossible);
}

// ---- The frame's parts ----

void entrees_editeur(EtatEditeur& etat, boite::Ui& ui) {
  const boite::Contexte& ctx = ui.contexte();
  if (std::optional<std::filesystem::path> depose = fichier_depose(ctx); depose && !depose->empty())
    ouvrir_ou_differer(etat, SourceOuverture{SourceOuverture::Chemin{std::move(*depose)}});

  const RaccourcisTiroir tiroir = raccourcis_du_tiroir(ctx, ID_FENETRE_EDITEUR);
  if (tiroir.basculer) basculer_tiroir(etat, ctx);
  if (tiroir.rechercher)
    if (Gestionnaire* vue = std::get_if<Gestionnaire>(&etat.tiroir)) {
      vue->focus_recherche = true;
      if (!etat.tiroir_ouvert) basculer_tiroir(etat, ctx);
    }

  // Tab does nothing while a lasso is being drawn: the keyboard focus stays where it is.
  if (etat.edition && lasso_en_cours(etat.edition->modele))
    ctx.touches().consommer(boite::Raccourci::seule(boite::Touche::Tab));
  // Keys pressed while a question (unsaved changes, a document changed elsewhere) stands over the
  // window belong to its buttons. Typing into a field never reaches the editor's commands, but for
  // Ctrl+S in the text being typed: the save commits the text first.
  if (etat.action_en_attente || etat.modifie_ailleurs) return;
  if (ctx.clavier_pris()) {
    if (etat.edition && etat.edition->modele.texte_en_cours && a_le_focus(ui, champ_de_saisie()) &&
        raccourci_enregistrer(ctx, ID_FENETRE_EDITEUR))
      enregistrer_capture(etat);
    return;
  }
  recevoir_le_collage(etat);
  for (const EvenementEditeur& e : evenements_de_l_editeur(ctx.touches())) {
    switch (e.genre) {
      case EvenementEditeur::Genre::Copier: copier_image_annotee(etat, ctx); break;
      case EvenementEditeur::Genre::Coller: coller(etat); break;
      case EvenementEditeur::Genre::Echap:
        // Escape first gives up a paste still waiting.
        if (etat.collage) abandonner_le_collage(etat);
        else if (etat.edition) appliquer_touche(etat.edition->modele, e.genre, etat.style);
        break;
      case EvenementEditeur::Genre::Outil: choisir_outil(etat, e.outil); break;
      default:
        if (etat.edition) appliquer_touche(etat.edition->modele, e.genre, etat.style);
        break;
    }
  }
  const RaccourcisEditeur r = raccourcis_editeur(ctx, ID_FENETRE_EDITEUR);
  if (r.retablir) retablir_dans_l_editeur(etat);
  if (r.annuler) annuler_dans_l_editeur(etat);
  if (r.enregistrer) enregistrer_capture(etat);
  if (r.ouvrir) ouvrir_capture(etat);
  if (r.exporter) exporter_png(etat);
  if (raccourci_tout_choisir(ctx, ID_FENETRE_EDITEUR)) tout_choisir_dans_l_editeur(etat);
}

BarresDeLEditeur barres_de_l_editeur(const EtatEditeur& etat) {
  const VueDesBarres vue{etat.edition ? &etat.edition->modele : nullptr, etat.outil, etat.style, etat.reglages_cadre,
                         etat.tiroir_ouvert};
  return {barre_d_outils(vue, textes()), barre_de_style(vue, textes())};
}

void barres_editeur(EtatEditeur& etat, const BarresDeLEditeur& barres, boite::Ui& outils, boite::Ui& reglages) {
  const boite::Contexte ctx = outils.contexte();
  std::vector<ActionDeBarre> actions = afficher_barre_haute(outils, barres.outils);
  std::vector<ActionDeBarre> style = afficher_barre_secondaire(reglages, barres.style);
  actions.insert(actions.end(), std::make_move_iterator(style.begin()), std::make_move_iterator(style.end()));
  for (const ActionDeBarre& a : actions) executer_clic(etat, ctx, a);
}

void ligne_d_etat_editeur(EtatEditeur& etat, boite::Ui& ui) {
  if (!etat.edition) return;
  const boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Textes& t = textes();
  const SessionEditeur& s = *etat.edition;
  const boite::Police pol = police(mesures_du_theme().taille_legende);
  const TextesDeLEtat tx = textes_de_l_etat(s.modele, s.zone_image ? std::optional<float>(s.echelle) : std::nullopt,
                                            ctx.infos().pixels_par_point, t);
  const Rect a = ui.rect_max();
  const Rect barre({a.min.x + 14, a.min.y}, {a.max.x - 14, a.max.y});

  boite::Ui droite = ui.enfant(barre, boite::Disposition::droite_gauche(boite::Alignement::Centre));
  droite.fixer_espacement_x(14);
  if (tx.echelle) {
    const boite::Reponse r = droite.libelle(*tx.echelle, pol, p.texte_secondaire, false);
    droite.infobulle(r, [&](boite::Ui& u) { u.libelle(t.taille_affichage_infobulle, pol, p.texte, false); });
  }
  if (tx.non_enregistre) {
    droite.libelle(t.non_enregistre, pol, p.texte_secondaire, false);
    const Rect point = droite.reserver({8, 8});
    droite.peintre().cercle_plein(point.centre(), 3.5f, p.accent);
  }
  const float largeur_droite = droite.rect_utilise().est_vide() ? 0 : droite.rect_utilise().largeur();
  const Rect gauche_max({barre.min.x, barre.min.y}, {fin_de_la_gauche(barre.min.x, barre.max.x, largeur_droite), barre.max.y});

  auto largeur = [&](std::string_view texte) { return ctx.disposer(texte, pol, {}).taille.x; };
  const PartageDeLEtat partage =
      partager_la_gauche(gauche_max.largeur(), largeur(tx.taille), largeur(tx.nombre),
                         tx.encadree ? std::optional<float>(largeur(*tx.encadree)) : std::nullopt);
  boite::Ui gauche = ui.enfant(gauche_max, boite::Disposition::gauche_droite(boite::Alignement::Centre));
  gauche.fixer_espacement_x(14);
  const boite::Peintre peintre = gauche.peintre().avec_clip(gauche_max);
  auto etiquette = [&](std::string_view texte, boite::Couleur c) {
    const boite::Reponse r = gauche.allouer({largeur(texte), gauche_max.hauteur()}, boite::Sens::Survol);
    peintre.texte({r.rect.min.x, r.rect.centre().y}, {0, 0.5f}, texte, pol, c);
    ctx.decrire(r.id, r.rect, boite::Role::Libelle, texte, true, std::nullopt);
    return r;
  };
  if (partage.largeur_du_nom > 0) {
    const std::string nom = couper_a_la_largeur(ctx, nom_affiche(s.capture_ouverte), pol, partage.largeur_du_nom);
    const boite::Reponse r = gauche.allouer({partage.largeur_du_nom, gauche_max.hauteur()}, boite::Sens::Survol);
    peintre.avec_clip(r.rect.inter(gauche_max)).texte({r.rect.min.x, r.rect.centre().y}, {0, 0.5f}, nom, pol, p.texte);
    ctx.decrire(r.id, r.rect, boite::Role::Libelle, nom, true, std::nullopt);
  }
  const boite::Reponse taille = etiquette(tx.taille, p.texte_secondaire);
  if (tx.encadree) {
    if (partage.encadree_en_ligne) etiquette(*tx.encadree, p.texte_secondaire);
    else gauche.infobulle(taille, [&](boite::Ui& u) { u.libelle(*tx.encadree, pol, p.texte, false); });
  }
  etiquette(tx.nombre, p.texte_secondaire);
}

void toile_editeur(EtatEditeur& etat, boite::Ui& ui) {
  const boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Rect zone = ui.rect_max();
  etat.zone_toile = zone;
  if (!etat.edition) {
    etat_vide_editeur(etat, ui);
    return;
  }
  SessionEditeur& s = *etat.edition;
  if (!s.texture_rendu) {
    if (s.rendu_impossible) sans_rendu(ui, *s.rendu_impossible, p);
    else attente(ui, p);
    return;
  }
  const float ppp = ctx.infos().pixels_par_point;
  const PlacementDuRendu place = placer_le_rendu(zone, static_cast<float>(s.taille_rendue[0]),
                                                 static_cast<float>(s.taille_rendue[1]), ppp);
  const Vec2 origine = place.rect.min + Vec2{static_cast<float>(s.origine_dans_le_rendu[0]),
                                             static_cast<float>(s.origine_dans_le_rendu[1])} * place.echelle;
  const coeur::Origine& o = s.modele.document.origine;
  s.zone_image = Rect::depuis_taille(origine, Vec2{static_cast<float>(o.largeur), static_cast<float>(o.hauteur)} * place.echelle);
  s.echelle = place.echelle;

  const boite::Reponse r = ui.interagir(place.rect, boite::Id::de(ID_TOILE), boite::Sens::ClicEtGlisser);
  ctx.decrire(r.id, place.rect, boite::Role::Autre, ID_TOILE, true, std::nullopt);

  const boite::Peintre peintre = ui.peintre().avec_clip(zone);
  if (s.avec_cadre) {
    peintre.image(damier(etat, ctx), place.rect, Rect({0, 0}, place.rect.taille() / 16));
  } else {
    peintre.ombre(place.rect, 0, boite::Ombre{{0, 6}, 26, 0, p.ombre});
  }
  peintre.image(*s.texture_rendu, place.rect);
  if (!s.avec_cadre) {
    const boite::Couleur filet = p.sombre ? boite::Couleur::premultipliee(18, 18, 18, 18)
                                          : boite::Couleur::premultipliee(0, 0, 0, 26);
    peintre.rect_contour(place.rect.elargi(1), 0, {1, filet});
  }

  entrees_de_la_toile(etat, ui, r, origine, place.echelle);
  // After the picture's: the picture keeps the presses on it.
  const boite::Reponse autour = ui.interagir(zone, boite::Id::de(ID_TOILE).avec("autour"), boite::Sens::Glisser);
  entrees_autour_de_l_image(etat, ui, autour, origine, place.echelle);
  survol_de_la_toile(etat, ui, place.rect, origine, place.echelle);
  contours_de_selection(s, peintre, p, origine, place.echelle);
  contour_de_la_region(s.modele, peintre, p, origine, place.echelle);
  voile_de_depot(ui, zone, p);
}

void saisie_du_texte(EtatEditeur& etat, boite::Ui& ui) {
  if (!etat.edition || !etat.edition->zone_image || !etat.edition->modele.texte_en_cours) return;
  const boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const Textes& t = textes();
  SessionEditeur& s = *etat.edition;
  TexteEnCours& texte = *s.modele.texte_en_cours;
  const boite::Id id = boite::Id::de(ID_SAISIE);

  // The box's size as its last frame drew it.
  const Vec2 taille = ctx.lire<Vec2>(id.avec("taille")).value_or(Vec2{});
  Vec2 coin = ancre_de_saisie(texte, s.zone_image->min, s.echelle);
  if (etat.zone_toile) coin = garder_dans_la_toile(coin, taille, *etat.zone_toile);
  const bool focaliser = std::exchange(etat.focaliser_saisie, false);

  bool valider = false, annuler_saisie = false;
  const boite::Apparence& a = ctx.style().apparence;
  const Rect utilise = ui.zone(id, coin, false, [&](boite::Ui& zone) {
    zone.cadre(8, 8, 8, 8, a.fond_fenetre, a.contour_fenetre, a.arrondi_menu, [&](boite::Ui& u) {
      u.fixer_espacement_y(6);
      const boite::Id champ = champ_de_saisie();
      // Escape cancels the text only from its field: the one a question, a chooser or another field
      // holds the keyboard for is theirs.
      const bool echap = u.a_le_focus(champ) && ctx.touches().pressee_quelconque(boite::Touche::Echap);
      const Rect r = u.reserver({300, std::max(3.0f, 1.0f + static_cast<float>(std::count(texte.texte.begin(), texte.texte.end(), '\n'))) *
                                          ctx.hauteur_ligne(police(m.taille_texte)) + 10});
      if (focaliser) u.donner_focus(champ);
      // A paste that would make the text longer than the document holds is refused at once: the
      // text could not be written.
      const boite::PlafondDuTexte plafond{octets_permis_au_texte(s.modele),
                                          t.texte_colle_illisible(t.textes_au_plafond(coeur::OCTETS_DE_TEXTE_MAX))};
      // A click anywhere in the box is the field's, as one in the field would be.
      const boite::Reponse rep = u.champ_multiligne(r, texte.texte, champ, t.ton_texte, p.texte_secondaire,
                                                    police(m.taille_texte), p.texte, plafond,
                                                    Rect::depuis_taille(coin, taille));
      // What the toolkit says under the field (a paste refused, or slow to come) takes a line of its own.
      if (const float note = u.place_de_la_note(champ); note > 0) u.espace(note);
      u.libelle(t.aide_saisie_texte, police(m.taille_petit_texte), p.texte_secondaire, true);
      if (s.erreur_du_texte) ligne_d_alerte(u, *s.erreur_du_texte);
      valider = rep.valide;
      annuler_saisie = echap;
    });
  });
  ctx.memoriser<Vec2>(id.avec("taille"), utilise.taille());

  if (annuler_saisie) {
    abandonner_texte(s.modele);
  } else if (valider) {
    // A refused text stays in its field, which kept the keyboard: what is typed next goes on into it.
    finir_le_texte(etat);
  }
}

bool editeur_recouvert(const EtatEditeur& etat, const boite::Contexte& ctx) {
  return etat.dialogue || etat.action_en_attente || etat.modifie_ailleurs || ctx.popup_ouvert();
}

void garder_le_clavier_au_texte(EtatEditeur& etat, boite::Ui& ui, bool recouvert_au_debut) {
  if (!etat.edition || !etat.edition->zone_image || !etat.edition->modele.texte_en_cours) return;
  const boite::Contexte& ctx = ui.contexte();
  if (editeur_recouvert(etat, ctx)) return;
  const boite::Id champ = champ_de_saisie();
  const boite::EtatDuClavier clavier = ui.clavier_de(champ);
  if (clavier == boite::EtatDuClavier::Tenu || clavier == boite::EtatDuClavier::EnRoute) return;
  // What stood over the window went in this frame (a chooser's field may have held the keyboard in
  // it): the keyboard goes back to the text at once, so that the keys typed from now on wait for it.
  if (recouvert_au_debut) {
    ui.rendre_focus(champ);
    return;
  }
  // A click took the keyboard from the field: once it is over, what it was on decides. Another
  // field took it: the text ends, kept; refused, it takes the keyboard back.
  if (std::ranges::any_of(ctx.pointeur().enfonce, [](bool b) { return b; })) return;
  if (clavier == boite::EtatDuClavier::Libre || !finir_le_texte(etat)) ui.rendre_focus(champ);
}

}  // namespace kestrani
