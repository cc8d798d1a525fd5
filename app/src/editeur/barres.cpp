// The editor's toolbar and style bar as data, and their tool, style and frame clicks.
#include "editeur/barres.hpp"

#include <array>

#include "composants/boutons.hpp"
#include "editeur/calculs.hpp"
#include "editeur/etapes.hpp"
#include "editeur/gestes.hpp"
#include "editeur/saisie_de_texte.hpp"
#include "editeur/vocabulaire.hpp"

namespace kestrani {

namespace {

using boite::Raccourci;
using boite::Touche;

// One shortcut letter per tool, indexed like ICONES_DES_OUTILS and t.outils(). LETTRES[10] is the
// frame tool's letter, used for the frame rows' title.
constexpr std::string_view LETTRES = "VFLRECSTMNB";
constexpr std::array<Icone, NOMBRE_D_OUTILS> ICONES_DES_OUTILS{
    Icone::Selection, Icone::Fleche,    Icone::Ligne,  Icone::Rectangle, Icone::Ellipse, Icone::Crayon,
    Icone::Surligneur, Icone::Texte,    Icone::Masque, Icone::Numero,    Icone::Cadre};
// Button i of the "zone" row stands for MODES[i], and button i of the "motif" row for MOTIFS[i].
// Clicks are mapped back through these same arrays.
constexpr std::array<ModeZone, 4> MODES{ModeZone::Rectangle, ModeZone::Ellipse, ModeZone::Lasso, ModeZone::MainLevee};
constexpr std::array<MotifMasque, 3> MOTIFS{MotifMasque::Mosaique, MotifMasque::Aplat, MotifMasque::Pixelisation};

std::string raccourci(Raccourci r) { return boite::texte_du_raccourci(r); }

boite::Couleur couleur_d_interface(coeur::Couleur c) { return boite::Couleur::droite(c.r, c.v, c.b, c.a); }

// A null model means no document is open; save, export, copy, undo and redo are disabled then.
bool ouverte(const VueDesBarres& v) { return v.modele != nullptr; }

// Marks the first palette entry equal to the current colour. If the current colour is not in the
// palette, no swatch is marked. For example, a colour equal to entries 2 and 5 marks 2.
template <std::size_t N>
GroupeDeBarre::Couleurs rangee_de_couleurs(NomDAction action, const std::array<CouleurNommee, N>& palette,
                                           coeur::Couleur courante) {
  GroupeDeBarre::Couleurs r{std::nullopt, {}, action};
  for (std::size_t i = 0; i < N; ++i) {
    r.couleurs.emplace_back(std::string(palette[i].nom), couleur_d_interface(palette[i].couleur));
    if (!r.choisie && palette[i].couleur == courante) r.choisie = i;
  }
  return r;
}

// Every choice starts enabled; callers that need it overwrite actif afterwards.
ChoixDeBarre choix(std::string_view libelle, Icone icone, bool choisi, std::optional<std::string> racc = std::nullopt) {
  return {std::string(libelle), std::move(racc), icone, choisi, true, false};
}

// The toggles of a frame kind, in their fixed order: rounded corners, white background, sunken.
std::vector<std::size_t> bascules_du_genre(GenreDeCadre g) {
  std::vector<std::size_t> r;
  if (g == GenreDeCadre::Filet || g == GenreDeCadre::Ombre || g == GenreDeCadre::Relief) r.push_back(0);
  if (g == GenreDeCadre::Ombre || g == GenreDeCadre::Dechire) r.push_back(1);
  if (g == GenreDeCadre::Relief) r.push_back(2);
  return r;
}

bool bascule_mise(const ReglagesCadre& r, std::size_t bascule) {
  switch (bascule) {
    case 0: return r.coins_arrondis;
    case 1: return r.fond_blanc;
    // Any nonzero en_creux counts as set.
    default: return r.en_creux != 0;
  }
}

// The three size names of a frame kind other than none.
std::array<std::string_view, 3> tailles_du_cadre(GenreDeCadre g, const Textes& t) {
  switch (g) {
    case GenreDeCadre::Filet: return {t.filet_fin, t.filet_moyen, t.filet_epais};
    case GenreDeCadre::Ombre: return {t.ombre_legere, t.ombre_moyenne, t.ombre_forte};
    case GenreDeCadre::Dechire: return {t.dechirure_fine, t.dechirure_moyenne, t.dechirure_profonde};
    case GenreDeCadre::Relief: return {t.cadre_etroit, t.cadre_moyen, t.cadre_large};
    // The default covers PassePartout.
    default: return {t.marge_etroite, t.marge_moyenne, t.marge_large};
  }
}

void rangees_du_cadre(const VueDesBarres& vue, const Textes& t, BarreSecondaire& barre) {
  // With a document open, the rows show its frame, not the stored record.
  const ReglagesCadre r = reglages_affiches(vue);
  barre.gauche.emplace_back(GroupeDeBarre::Texte{std::string(t.outil_cadre), std::string(1, LETTRES[10])});

  const std::array<std::string_view, 6> noms{t.cadre_aucun, t.cadre_filet, t.cadre_ombre,
                                             t.cadre_dechire, t.cadre_relief, t.cadre_passe_partout};
  const std::array<Icone, 6> icones{Icone::CadreAucun, Icone::CadreFilet, Icone::CadreOmbre,
                                    Icone::CadreDechire, Icone::CadreRelief, Icone::CadrePassePartout};
  GroupeDeBarre::Boutons genres{{}, "style"};
  for (std::size_t i = 0; i < 6; ++i)
    genres.choix.push_back(choix(noms[i], icones[i], static_cast<std::size_t>(r.genre) == i));
  barre.gauche.emplace_back(std::move(genres));

  // Only these three kinds show a colour row.
  if (r.genre == GenreDeCadre::Filet || r.genre == GenreDeCadre::Relief || r.genre == GenreDeCadre::PassePartout)
    barre.gauche.emplace_back(rangee_de_couleurs("couleur-du-cadre", palette_cadre(), couleur_de_reglage(r.couleur)));

  if (r.genre != GenreDeCadre::Aucun) {
    const std::array<std::string_view, 3> tailles = tailles_du_cadre(r.genre, t);
    GroupeDeBarre::Boutons rangee{{}, "taille-du-cadre"};
    // A stored size above 2 still marks the largest button.
    for (std::uint8_t i = 0; i < 3; ++i)
      rangee.choix.push_back(choix(tailles[i], Icone::Epaisseur(i), std::min<std::uint8_t>(r.taille, 2) == i));
    barre.gauche.emplace_back(std::move(rangee));
  }

  const std::array<std::string_view, 3> noms_des_bascules = t.options_de_cadre();
  const std::array<Icone, 3> icones_des_bascules{Icone::CoinsArrondis, Icone::FondBlanc, Icone::EnCreux};
  // Kinds with no toggles, Aucun and PassePartout, get no toggle row at all.
  if (const std::vector<std::size_t> bascules = bascules_du_genre(r.genre); !bascules.empty()) {
    GroupeDeBarre::Boutons rangee{{}, "bascules-du-cadre"};
    for (std::size_t b : bascules)
      rangee.choix.push_back(choix(noms_des_bascules[b], icones_des_bascules[b], bascule_mise(r, b)));
    barre.gauche.emplace_back(std::move(rangee));
  }

  if (r.genre == GenreDeCadre::Dechire) {
    const std::array<std::string_view, 4> cotes = t.bords_dechires();
    GroupeDeBarre::Boutons rangee{{}, "cotes"};
    for (std::uint8_t i = 0; i < 4; ++i) rangee.choix.push_back(choix(cotes[i], Icone::BordDechire(i), r.cotes_dechires[i]));
    barre.gauche.emplace_back(std::move(rangee));
  }
}

// Indices past the end of the annotations are skipped, both in the count and in the search.
const coeur::Annotation* seule_choisie(const Modele& m) {
  if (nombre_choisi(m) != 1) return nullptr;
  for (std::size_t i : m.selection)
    if (i < m.document.annotations.size()) return &m.document.annotations[i];
  return nullptr;
}

// The record of the frame controls changed by a click; none for a click that names nothing.
std::optional<ReglagesCadre> reglages_changes(ReglagesCadre r, std::string_view action, std::size_t i) {
  if (action == "style") {
    // Out-of-range indices give nullopt, so the caller records no change.
    if (i >= 6) return std::nullopt;
    const auto genre = static_cast<GenreDeCadre>(i);
    // A new kind resets the colour to that kind's default palette entry: 4 for Relief, 3 for
    // PassePartout, 0 otherwise. Clicking the current kind keeps the colour.
    if (genre != r.genre) {
      const std::array<CouleurNommee, 6> p = palette_cadre();
      r.couleur = reglage_de_couleur(genre == GenreDeCadre::Relief         ? p[4].couleur
                                     : genre == GenreDeCadre::PassePartout ? p[3].couleur
                                                                           : p[0].couleur);
    }
    r.genre = genre;
  } else if (action == "couleur-du-cadre") {
    if (i >= 6) return std::nullopt;
    r.couleur = reglage_de_couleur(palette_cadre()[i].couleur);
  } else if (action == "taille-du-cadre") {
    if (i >= 3) return std::nullopt;
    r.taille = static_cast<std::uint8_t>(i);
  } else if (action == "bascules-du-cadre") {
    const std::vector<std::size_t> bascules = bascules_du_genre(r.genre);
    // i is a position among this kind's toggles. For Relief, {0, 2}, i = 1 flips en_creux between
    // 0 and 1.
    if (i >= bascules.size()) return std::nullopt;
    switch (bascules[i]) {
      case 0: r.coins_arrondis = !r.coins_arrondis; break;
      case 1: r.fond_blanc = !r.fond_blanc; break;
      default: r.en_creux = r.en_creux ? 0 : 1; break;
    }
  } else if (action == "cotes") {
    if (i >= 4) return std::nullopt;
    r.cotes_dechires[i] = !r.cotes_dechires[i];
  } else {
    return std::nullopt;
  }
  return r;
}

}  // namespace

// Arrow, line, rectangle, ellipse, pencil and highlighter share the stroke category.
CategorieDeStyle categorie_de_l_outil(Outil outil) {
  switch (outil) {
    case Outil::Selection: return CategorieDeStyle::Selection;
    case Outil::Texte: return CategorieDeStyle::Texte;
    case Outil::Masque: return CategorieDeStyle::Masque;
    case Outil::Numero: return CategorieDeStyle::Etape;
    case Outil::Cadre: return CategorieDeStyle::Cadre;
    default: return CategorieDeStyle::Traits;
  }
}

// Counts only indices within the annotations. For example, a selection {0, 5} over 3 annotations
// gives 1.
std::size_t nombre_choisi(const Modele& modele) {
  std::size_t n = 0;
  for (std::size_t i : modele.selection) n += i < modele.document.annotations.size();
  return n;
}

// Mixed kinds fall back to Traits, so Texte with Etape gives Traits. No valid index gives nullopt.
std::optional<CategorieDeStyle> categorie_de_la_selection(const Modele& modele) {
  std::optional<CategorieDeStyle> r;
  for (std::size_t i : modele.selection) {
    if (i >= modele.document.annotations.size()) continue;
    const auto& v = modele.document.annotations[i].variante;
    const CategorieDeStyle c = std::holds_alternative<coeur::Annotation::Texte>(v)    ? CategorieDeStyle::Texte
                               : std::holds_alternative<coeur::Annotation::Masque>(v) ? CategorieDeStyle::Masque
                               : std::holds_alternative<coeur::Annotation::Etape>(v)  ? CategorieDeStyle::Etape
                                                                                      : CategorieDeStyle::Traits;
    // Once the kinds differ, the answer is Traits whatever follows.
    if (r && *r != c) return CategorieDeStyle::Traits;
    r = c;
  }
  return r;
}

ReglagesCadre reglages_affiches(const VueDesBarres& vue) {
  // Without a document, the stored record is shown as it is.
  if (!vue.modele) return vue.reglages_cadre;
  return reglages_du_cadre(vue.modele->document.cadre, vue.style.facteur_taille, vue.reglages_cadre);
}

BarreHaute barre_d_outils(const VueDesBarres& vue, const Textes& t) {
  BarreHaute barre;
  barre.gauche.emplace_back(ElementDeBarre::Choix{
      {choix(vue.tiroir_ouvert ? t.masquer_bibliotheque : t.afficher_bibliotheque, Icone::Tiroir, false,
             raccourci(Raccourci::ctrl(Touche::B)))},
      "tiroir"});
  ChoixDeBarre enregistrer = choix(t.enregistrer_document, Icone::Enregistrer, false, raccourci(Raccourci::ctrl(Touche::S)));
  enregistrer.actif = ouverte(vue);
  barre.gauche.emplace_back(ElementDeBarre::Choix{
      {choix(t.ouvrir_une_capture, Icone::Ouvrir, false, raccourci(Raccourci::ctrl(Touche::O))), std::move(enregistrer)},
      "fichier"});
  ChoixDeBarre annuler = choix(t.annuler_modification, Icone::Annuler, false, raccourci(Raccourci::ctrl(Touche::Z)));
  // The check on ouverte comes first, so modele is never read while null.
  annuler.actif = ouverte(vue) && !vue.modele->annulations.empty();
  ChoixDeBarre retablir = choix(t.retablir, Icone::Retablir, false, raccourci(Raccourci::ctrl_maj(Touche::Z)));
  retablir.actif = ouverte(vue) && !vue.modele->retablissements.empty();
  barre.gauche.emplace_back(ElementDeBarre::Choix{{std::move(annuler), std::move(retablir)}, "historique"});

  ElementDeBarre::Choix outils{{}, "outils"};
  const std::array<std::string_view, NOMBRE_D_OUTILS> noms = t.outils();
  // Tool i's button is marked when the enum value equals i; both run in the order of LETTRES.
  for (std::size_t i = 0; i < NOMBRE_D_OUTILS; ++i)
    outils.choix.push_back(choix(noms[i], ICONES_DES_OUTILS[i], static_cast<std::size_t>(vue.outil) == i,
                                 std::string(1, LETTRES[i])));
  barre.milieu.emplace_back(std::move(outils));

  ChoixDeBarre exporter = choix(t.exporter_en_png, Icone::Exporter, false, raccourci(Raccourci::ctrl(Touche::E)));
  exporter.actif = ouverte(vue);
  barre.droite.emplace_back(ElementDeBarre::Choix{{std::move(exporter)}, "exporter"});
  barre.droite.emplace_back(ElementDeBarre::Bouton{std::string(t.copier), std::string(t.copier_infobulle),
                                                   raccourci(Raccourci::ctrl(Touche::C)), "copier",
                                                   std::string(REUSSITE_COPIER_EDITEUR), Icone::Copier, ouverte(vue)});
  return barre;
}

BarreSecondaire barre_de_style(const VueDesBarres& vue, const Textes& t) {
  BarreSecondaire barre;
  const std::size_t n = vue.modele ? nombre_choisi(*vue.modele) : 0;
  // The frame tool with nothing chosen shows only the frame rows.
  if (vue.outil == Outil::Cadre && n == 0) {
    rangees_du_cadre(vue, t, barre);
    return barre;
  }

  CategorieDeStyle categorie = categorie_de_l_outil(vue.outil);
  if (n > 0) {
    barre.droite.emplace_back(GroupeDeBarre::Boutons{
        {choix(n == 1 ? t.supprimer_annotation : t.supprimer_annotations_choisies, Icone::Corbeille, false,
               std::string(t.touche_suppr))},
        "supprimer"});
    barre.gauche.emplace_back(
        GroupeDeBarre::Texte{n == 1 ? std::string(t.annotation_choisie) : t.nombre_d_annotations_choisies(n), std::nullopt});
    // n > 0 means at least one index is in range, so the category has a value. It replaces the
    // tool's category, which means a chosen annotation's rows follow its own kind.
    categorie = *categorie_de_la_selection(*vue.modele);
  } else {
    const auto i = static_cast<std::size_t>(vue.outil);
    barre.gauche.emplace_back(GroupeDeBarre::Texte{std::string(t.outils()[i]), std::string(1, LETTRES[i])});
  }

  // The zone row appears only with no annotation chosen, for the selection and mask tools.
  if (n == 0 && (vue.outil == Outil::Selection || vue.outil == Outil::Masque)) {
    const bool masque = vue.outil == Outil::Masque;
    const ModeZone courant = masque ? vue.style.zone_masque : vue.style.zone_selection;
    const std::array<std::string_view, 4> noms{masque ? t.masque_rectangulaire : t.choix_rectangle,
                                               masque ? t.masque_en_ellipse : t.choix_ellipse, t.choix_lasso,
                                               t.choix_main_levee};
    const std::array<Icone, 4> icones{Icone::ChoixRectangle, Icone::ChoixEllipse, Icone::Lasso, Icone::MainLevee};
    GroupeDeBarre::Boutons zone{{}, "zone"};
    for (std::size_t i = 0; i < 4; ++i) zone.choix.push_back(choix(noms[i], icones[i], MODES[i] == courant));
    barre.gauche.emplace_back(std::move(zone));
  }
  // The selection tool, and the frame tool, stop after the label and the zone row.
  if (categorie == CategorieDeStyle::Selection || categorie == CategorieDeStyle::Cadre) return barre;

  // Masks have no colour row.
  if (categorie != CategorieDeStyle::Masque)
    barre.gauche.emplace_back(rangee_de_couleurs("couleur", palette_annotations(), vue.style.couleur));

  if (categorie == CategorieDeStyle::Masque) {
    const std::array<std::string_view, 3> noms = t.motifs_de_masque();
    const std::array<Icone, 3> icones{Icone::Masque, Icone::Aplat, Icone::Mosaique};
    GroupeDeBarre::Boutons motif{{}, "motif"};
    for (std::size_t i = 0; i < 3; ++i) motif.choix.push_back(choix(noms[i], icones[i], MOTIFS[i] == vue.style.motif_masque));
    barre.gauche.emplace_back(std::move(motif));
    // A black fill has no size.
    if (vue.style.motif_masque == MotifMasque::Aplat) return barre;
  }

  // Computed here so that the step size icons match the current shape.
  const bool carree = vue.style.forme_etape == coeur::FormeEtape::carre;
  if (categorie == CategorieDeStyle::Etape)
    barre.gauche.emplace_back(GroupeDeBarre::Boutons{
        {choix(t.etape_ronde, Icone::EtapeRonde, !carree), choix(t.etape_carree, Icone::EtapeCarree, carree)},
        "forme-etape"});

  GroupeDeBarre::Boutons taille{{}, "taille"};
  for (std::uint8_t i = 0; i < 3; ++i) {
    // Calibre values 0 to 2 mark one of the three size buttons.
    const bool choisie = static_cast<std::uint8_t>(vue.style.calibre) == i;
    switch (categorie) {
      case CategorieDeStyle::Texte: taille.choix.push_back(choix(t.tailles_de_texte()[i], Icone::TailleDuTexte(i), choisie)); break;
      case CategorieDeStyle::Masque: taille.choix.push_back(choix(t.tailles_de_grain()[i], Icone::Grain(i), choisie)); break;
      case CategorieDeStyle::Etape: taille.choix.push_back(choix(t.tailles_d_etape()[i], Icone::Taille(i, carree), choisie)); break;
      default: taille.choix.push_back(choix(t.tailles_de_trait()[i], Icone::Epaisseur(i), choisie)); break;
    }
  }
  barre.gauche.emplace_back(std::move(taille));

  // A single chosen step shows and edits its own number; otherwise the counter sets the next
  // step's number.
  if (categorie == CategorieDeStyle::Etape && vue.modele) {
    const coeur::Annotation* seule = seule_choisie(*vue.modele);
    const auto* etape = seule ? std::get_if<coeur::Annotation::Etape>(&seule->variante) : nullptr;
    if (etape)
      barre.gauche.emplace_back(
          GroupeDeBarre::Compteur{std::string(t.outil_numero), std::string(t.numero_etape_choisie), "numero", etape->numero});
    else
      barre.gauche.emplace_back(GroupeDeBarre::Compteur{std::string(t.suivant), std::string(t.numero_prochaine_etape),
                                                        "numero", prochain_numero_etape(*vue.modele)});
  }
  return barre;
}

// Returns true for every action that belongs to the style bar, even one ignored for an
// out-of-range index or a missing document. Returns false otherwise, so the caller can try other
// handlers.
bool appliquer_clic_de_style(EtatDuStyle etat, const ActionDeBarre& action) {
  Modele* m = etat.modele;
  StyleOutil& style = etat.style;
  if (const auto* v = std::get_if<ActionDeBarre::Valeur>(&action.genre)) {
    if (v->action != "numero") return false;
    if (!m) return true;
    const coeur::Annotation* seule = seule_choisie(*m);
    if (seule && std::holds_alternative<coeur::Annotation::Etape>(seule->variante)) changer_numero_etape(*m, v->valeur);
    else fixer_numero_suivant(*m, v->valeur);
    return true;
  }
  const auto* clic = std::get_if<ActionDeBarre::Clic>(&action.genre);
  if (!clic) return false;
  const std::string_view a = clic->action;
  const std::size_t i = clic->indice;

  if (a == "supprimer") {
    // The delete row has a single button.
    if (m && i == 0) supprimer_selection(*m);
  } else if (a == "zone") {
    if (i >= MODES.size()) return true;
    ModeZone& zone = etat.outil == Outil::Masque ? style.zone_masque : style.zone_selection;
    // A gesture in progress is cancelled only when the mode really changes.
    const bool change = zone != MODES[i];
    zone = MODES[i];
    if (change && m) annuler_geste(*m);
  } else if (a == "couleur") {
    // Indices from 7 up are consumed without change.
    if (i >= 7) return true;
    style.couleur = palette_annotations()[i].couleur;
    if (m) changer_couleur(*m, style.couleur);
    // Text being typed takes the new colour as well.
    if (m && m->texte_en_cours) m->texte_en_cours->couleur = style.couleur;
  } else if (a == "motif") {
    if (i >= MOTIFS.size()) return true;
    style.motif_masque = MOTIFS[i];
    if (m) changer_motif_masque(*m, style);
  } else if (a == "forme-etape") {
    if (i >= 2) return true;
    style.forme_etape = i == 0 ? coeur::FormeEtape::cercle : coeur::FormeEtape::carre;
    if (m) changer_forme_etape(*m, style);
  } else if (a == "taille") {
    if (i >= 3) return true;
    style.calibre = static_cast<Calibre>(i);
    if (m) changer_taille(*m, style);
    // Text being typed takes the new size, derived from the style.
    if (m && m->texte_en_cours) m->texte_en_cours->taille = taille_du_style(style, Dimension::Texte);
  } else if (a == "style" || a == "couleur-du-cadre" || a == "taille-du-cadre" || a == "bascules-du-cadre" ||
             a == "cotes") {
    // "Before" is read from the document's frame when a document is open, so the comparison below
    // matches what the bar shows.
    const ReglagesCadre avant = m ? reglages_du_cadre(m->document.cadre, style.facteur_taille, etat.reglages_cadre)
                                  : etat.reglages_cadre;
    const std::optional<ReglagesCadre> apres = reglages_changes(avant, a, i);
    // An unchanged record stores nothing and adds no undo step.
    if (!apres || *apres == avant) return true;
    etat.reglages_cadre = *apres;
    if (!m) return true;
    std::optional<coeur::Cadre> cadre =
        cadre_des_reglages(*apres, style.facteur_taille, graine_du_cadre(m->document.origine));
    // A kind change goes through changer_cadre. The other edits take a snapshot, assign the frame,
    // then record the snapshot, so undo restores the earlier frame.
    if (a == "style") {
      changer_cadre(*m, std::move(cadre));
    } else {
      Instantane avant_le_changement = instantane(*m);
      m->document.cadre = std::move(cadre);
      enregistrer_annulation(*m, std::move(avant_le_changement));
    }
  } else {
    // Unknown actions are left for other handlers.
    return false;
  }
  return true;
}

// The tool is set even without a document. With one, any gesture is cancelled, and the chosen
// annotation is dropped unless the new tool is selection.
std::optional<std::string> choisir_outil(EtatDuStyle etat, Outil outil) {
  etat.outil = outil;
  Modele* m = etat.modele;
  if (!m) return std::nullopt;
  annuler_geste(*m);
  if (outil != Outil::Selection) choisir_annotation(*m, std::nullopt);
  // Switching to the text tool leaves text in progress as it is.
  if (outil == Outil::Texte) return std::nullopt;
  tl::expected<bool, std::string> r = valider_texte(*m);
  if (r) return std::nullopt;
  // Text that fails validation is abandoned, and the error is returned for the caller to show. For
  // example, leaving the text tool for the rectangle tool drops the text and returns the error.
  abandonner_texte(*m);
  return r.error();
}

}  // namespace kestrani
