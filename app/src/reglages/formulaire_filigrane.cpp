// The Watermark section: its controls, the logo's thumbnail and picker, the anchor grid.
#include "reglages/formulaire_filigrane.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "composants/boutons.hpp"
#include "composants/formulaires.hpp"
#include "editeur/vocabulaire.hpp"
#include "plateforme/dialogues.hpp"
#include "plateforme/fichiers.hpp"
#include "raccourcis.hpp"
#include "reglages/elements.hpp"
#include "textes/textes.hpp"

namespace kestrani {

using boite::Rect;
using boite::Reponse;
using boite::Sens;
using boite::Ui;
using boite::Vec2;

// ---- The two-form controls ----

void choisir_forme_de_hauteur(EtatReglages& e, std::size_t forme) {
  // Switches the height between its two forms without losing either value: the form being left is
  // saved into pourcent_retenu or pixels_retenus, and the form entered gets back its saved value.
  // For example, with Relative 10 and pixels_retenus 200, picking 1 saves 10 and sets Fixe 200.
  coeur::Hauteur& h = e.configuration_editee.filigrane.dessin.hauteur;
  // Only 1 means pixels; any other index is taken as the relative form, and nothing changes when
  // the height already has the picked form.
  if (forme == 1) {
    if (const auto* relative = std::get_if<coeur::Hauteur::Relative>(&h)) {
      e.pourcent_retenu = relative->pourcent;
      h = coeur::Hauteur::Fixe{e.pixels_retenus};
    }
  } else if (const auto* fixe = std::get_if<coeur::Hauteur::Fixe>(&h)) {
    e.pixels_retenus = fixe->pixels;
    h = coeur::Hauteur::Relative{e.pourcent_retenu};
  }
}

// Same exchange for the placement: leaving the anchored form saves both its anchor and its margin,
// leaving the tiles saves their gap, and the form entered is rebuilt from what was saved.
void choisir_disposition(EtatReglages& e, std::size_t forme) {
  coeur::Disposition& d = e.configuration_editee.filigrane.dessin.disposition;
  if (forme == 1) {
    if (const auto* ancree = std::get_if<coeur::Disposition::Ancre>(&d)) {
      e.ancre_retenue = ancree->ancre;
      e.marge_retenue = ancree->marge;
      d = coeur::Disposition::Mosaique{e.ecart_retenu};
    }
  } else if (const auto* mosaique = std::get_if<coeur::Disposition::Mosaique>(&d)) {
    e.ecart_retenu = mosaique->ecart;
    d = coeur::Disposition::Ancre{e.ancre_retenue, e.marge_retenue};
  }
}

// ---- The logo ----

tl::expected<coeur::Logo, std::string> lire_logo(const std::filesystem::path& chemin) {
  // Both sizes are shown in kibibytes, rounded down by integer division; for example, 5,000,000
  // bytes shows as 4882.
  const auto trop_lourd = [](std::uint64_t octets) {
    return textes().logo_trop_lourd(octets / 1024, coeur::LOGO_OCTETS_MAX / 1024);
  };
  auto meta = plateforme::metadonnees(chemin);
  if (!meta) return tl::unexpected(texte_affichable(meta.error()));
  // The size from the metadata refuses a large file before any byte is read.
  if (meta->taille > coeur::LOGO_OCTETS_MAX) return tl::unexpected(trop_lourd(meta->taille));
  // Only a regular file, and never past the limit: a FIFO or a device would give no end.
  auto octets = plateforme::lire_fichier_ordinaire(chemin, coeur::LOGO_OCTETS_MAX);
  if (!octets) return tl::unexpected(texte_affichable(octets.error()));
  // The metadata may not match what is actually read, so the bytes read are checked against the
  // limit again.
  if (octets->size() > coeur::LOGO_OCTETS_MAX) return tl::unexpected(trop_lourd(octets->size()));
  // Decoding decides whether the bytes form a usable logo; its error becomes display text.
  auto logo = coeur::logo_depuis_png(std::move(*octets));
  if (!logo) return tl::unexpected(coeur::afficher_erreur(logo.error()));
  return std::move(*logo);
}

// On failure the edited logo is left as it was, and the banner names only the file name, not the
// whole path.
void prendre_logo(EtatReglages& e, const std::filesystem::path& chemin) {
  auto logo = lire_logo(chemin);
  if (logo) {
    e.configuration_editee.filigrane.dessin.logo = std::move(*logo);
    return;
  }
  e.message = MessageHorodate{textes().logo_inutilisable(texte_affichable(chemin.filename()), logo.error()),
                              std::chrono::steady_clock::now(), GenreMessage::Echec};
}

void demander_fichier_du_logo(EtatReglages& e) {
  const Textes& t = textes();
  plateforme::DemandeDeFichier demande;
  demande.titre = std::string(t.titre_choisir_logo);
  demande.nom_du_filtre = std::string(t.image_png);
  demande.extensions = {"png"};
  // The chooser belongs to the window being drawn when the context is valid and inside a frame;
  // otherwise it is tied to the settings window's id.
  const boite::IdFenetre fenetre = e.contexte.valide() && e.contexte.dans_un_tour() ? e.contexte.fenetre_courante()
                                                                                   : ID_FENETRE_REGLAGES;
  e.selecteur_du_logo.demander(e.contexte, fenetre, std::move(demande));
}

void suivre_choix_du_logo(EtatReglages& e, boite::Ui& ui) {
  // The answer has three layers: an empty optional means no answer this frame, an error means the
  // chooser failed, and an empty choice means a cancel.
  std::optional<plateforme::ChoixDeFichier> reponse = e.selecteur_du_logo.tour(ui);
  if (!reponse) return;
  if (!*reponse) {
    e.message = MessageHorodate{textes().ouverture_impossible(reponse->error()), std::chrono::steady_clock::now(),
                                GenreMessage::Echec};
    return;
  }
  // Only a chosen path is taken; a cancel falls through and changes nothing.
  if (**reponse) prendre_logo(e, ***reponse);
}

void rafraichir_vignette_du_logo(EtatReglages& e) {
  const std::optional<coeur::Logo>& logo = e.configuration_editee.filigrane.dessin.logo;
  if (!logo) {
    e.vignette_du_logo.reset();
    return;
  }
  // The thumbnail acts as a cache keyed by the logo's value, so it is rebuilt only when the edited
  // logo compares unequal to the one it was made from.
  if (e.vignette_du_logo && e.vignette_du_logo->logo == *logo) return;
  // A logo that does not decode is kept with no texture, so it is not decoded again each frame.
  VignetteDuLogo v{{}, *logo, 0, 0};
  if (auto image = coeur::decoder_logo(logo->octets())) {
    v.largeur = image->largeur;
    v.hauteur = image->hauteur;
    v.texture = e.contexte.creer_texture("logo-du-filigrane", image->largeur, image->hauteur,
                                         std::move(image->pixels), boite::Filtrage::Lineaire);
    // A repaint is asked for so the new texture shows without waiting for input.
    e.contexte.repeindre();
  }
  e.vignette_du_logo = std::move(v);
}

Vec2 taille_de_vignette(std::uint32_t largeur, std::uint32_t hauteur) {
  // Scales by the smaller of the two ratios, keeping the aspect. For example, 240 × 14 gives
  // min(0.5, 2) = 0.5, so 120 × 7; 30 × 7 gives min(4, 4) = 4, so 120 × 28.
  const float s = std::min(120.0f / static_cast<float>(largeur), 28.0f / static_cast<float>(hauteur));
  return {static_cast<float>(largeur) * s, static_cast<float>(hauteur) * s};
}

// ---- The section ----

namespace {

boite::Police police_des_libelles() { return {boite::Famille::Proportionnelle, tailles_des_reglages(mesures_du_theme()).libelle}; }

// Linear search of the annotation palette; the section uses it to tell colours offered by the
// palette from ones read from the file.
bool couleur_offerte(const coeur::Couleur& c) {
  for (const CouleurNommee& n : palette_annotations())
    if (n.couleur == c) return true;
  return false;
}

boite::Couleur couleur_d_interface(const coeur::Couleur& c) { return Couleur::droite(c.r, c.v, c.b, c.a); }

// The swatch that removes the outline: a disc crossed by a red line.
Reponse pastille_aucune(Ui& ui, const Palette& p, bool choisie) {
  boite::Contexte& ctx = ui.contexte();
  const Reponse r = ui.allouer({24, 28}, Sens::Clic);
  decrire_choix_aucun(ctx, r, choisie);
  if (ui.est_visible(r.rect)) {
    const float survol = facteur_survol(ui, r, true);
    const Vec2 c = r.rect.centre();
    // The disc grows by 0.8 times the hover factor.
    const float rayon = 7.5f + 0.8f * survol;
    const boite::Peintre pt = ui.peintre();
    pt.cercle_plein(c, rayon, p.bordure_controle);
    // 0.70710677 is about 1/√2, so the red line's ends sit on the disc's edge along the diagonal,
    // from bottom left to top right.
    const float d = 0.70710677f * rayon;
    pt.segment({c.x - d, c.y + d}, {c.x + d, c.y - d}, {1.5f, p.danger});
    // The ring at radius 10.6 lies outside the disc: accent when chosen, otherwise faded in with
    // the hover.
    if (choisie) pt.cercle_contour(c, 10.6f, {2.0f, p.accent});
    else if (survol > 0) pt.cercle_contour(c, 10.6f, {1.0f, p.texte_secondaire.multipliee(survol)});
  }
  return infobulle_de_bouton(ui, r, textes().aucun);
}

// The nine cells of the anchor, three by three.
void selecteur_d_ancre(Ui& ui, const Palette& p, coeur::Ancre& ancre) {
  boite::Contexte& ctx = ui.contexte();
  // 98 × 74 fits three 30-wide cells at a 34 pitch (2·34 + 30 = 98) and three 22-high rows at a 26
  // pitch (2·26 + 22 = 74).
  const Rect zone = ui.reserver({98, 74});
  const auto noms = textes().positions_du_filigrane();
  const boite::Peintre pt = ui.peintre();
  for (std::size_t i = 0; i < 9; ++i) {
    // Cells go row by row: cell i is in column i % 3 and row i / 3; for example, i = 5 sits at
    // offset (68, 26).
    const Rect cellule = Rect::depuis_taille(zone.min + Vec2{34.0f * (i % 3), 26.0f * (i / 3)}, {30, 22});
    const Reponse r = ui.interagir(cellule, boite::Id::de("ancre").avec(static_cast<std::uint64_t>(i)), Sens::Clic);
    // The anchor's underlying value is taken as the cell index, from 0 top left to 8 bottom right.
    const bool choisie = static_cast<std::size_t>(ancre) == i;
    decrire_option(ctx, r, choisie, noms[i]);
    if (choisie) {
      pt.rect_plein(cellule, 4, p.accent);
      pt.cercle_plein(cellule.centre(), 3, p.texte_sur_accent);
    } else {
      const float survol = facteur_survol(ui, r, true);
      pt.rect_plein(cellule, 4, p.fond_desactive);
      if (survol > 0) pt.rect_plein(cellule, 4, p.voile_survol.multipliee(survol));
      pt.rect_contour(cellule, 4, {1.0f, p.bordure});
    }
    infobulle_de_bouton(ui, r, noms[i]);
    // The click is written after the cell is drawn, so the new anchor's highlight shows from the
    // next frame on.
    if (r.clique) ancre = static_cast<coeur::Ancre>(i);
  }
}

// The multi-line text box, in its frame drawn the flavour's way.
void boite_de_texte(Ui& ui, const Palette& p, std::string& texte) {
  boite::Contexte& ctx = ui.contexte();
  const Mesures& m = mesures_du_theme();
  const boite::Police police = police_des_libelles();
  const boite::Id id = boite::Id::de("texte-du-filigrane");
  const float ligne = ctx.hauteur_ligne(police);
  // The box shows the text's line count, clamped to 2–5. Empty text counts 1 line and gets 2;
  // "a\nb\nc" gets 3; seven lines get 5.
  const auto lignes = static_cast<float>(std::clamp<std::size_t>(std::count(texte.begin(), texte.end(), '\n') + 1, 2, 5));
  const float arrondi = m.arrondi_controle;
  const Rect cadre = ui.reserver({ui.rect_disponible().largeur(), lignes * ligne + 12});
  // The field is inset 8 horizontally and 6 vertically, matching the 12 added to the frame's
  // height.
  const Rect champ({cadre.min.x + 8, cadre.min.y + 6}, {cadre.max.x - 8, cadre.max.y - 6});
  const bool focus = ui.a_le_focus(id);
  const boite::Peintre pt = ui.peintre();
  const Systeme s = systeme_du_theme();
  const boite::Couleur anneau = p.accent.multipliee(0.5f);
  // On Windows, focus changes the fill and a bottom bar is drawn; elsewhere, focus draws a ring
  // outside the frame, wider and thicker on macOS, which also gets a border.
  if (s == Systeme::Windows) {
    pt.rect_plein(cadre, arrondi, focus ? p.fond_surface : p.fond_champ);
    pt.rect_contour(cadre, arrondi, {1.0f, p.bordure_champ});
  } else {
    pt.rect_plein(cadre, arrondi, p.fond_champ);
    if (s == Systeme::MacOs) pt.rect_contour(cadre, arrondi, {1.0f, p.bordure_champ});
    if (focus) {
      const float grandi = s == Systeme::MacOs ? 2.0f : 1.0f;
      pt.rect_contour(cadre.elargi(grandi), arrondi + 2, {s == Systeme::MacOs ? 3.0f : 2.0f, anneau});
    }
  }
  ui.texte_en_lignes(champ, texte, id, textes().texte_exemple, p.texte_secondaire, police, p.texte);
  // The bar is drawn after the text so it lies on top; it is inset by half the rounding so it
  // stays clear of the rounded corners.
  if (s == Systeme::Windows) {
    const float bas = focus ? 2.0f : 1.0f;
    pt.rect_plein(Rect({cadre.min.x + arrondi / 2, cadre.max.y - bas}, {cadre.max.x - arrondi / 2, cadre.max.y}), 0,
                  focus ? p.accent : p.texte_secondaire);
  }
}

// The thumbnail, its size and the buttons; the buttons go to a row of their own when the form is
// too narrow for them beside the thumbnail.
void ligne_du_logo(EtatReglages& e, Ui& ui, const Palette& p, bool& retirer, bool& choisir) {
  const Textes& t = textes();
  const boite::Contexte& ctx = ui.contexte();
  const std::optional<VignetteDuLogo>& v = e.vignette_du_logo;
  // A logo that failed to decode has no valid texture, so it gets neither thumbnail nor Remove
  // button, only the Change button.
  const bool montree = v && v->texture.valide();
  const std::string_view changer = e.configuration_editee.filigrane.dessin.logo ? t.changer : t.choisir_image_png;
  // The buttons only raise flags; section_filigrane acts on them at the end of the frame.
  const auto boutons = [&](Ui& r) {
    if (montree && bouton_secondaire(r, t.retirer).clique) retirer = true;
    if (bouton_secondaire(r, changer).clique) choisir = true;
  };
  if (!montree) {
    rangee(ui, t.logo, boutons);
    return;
  }
  bool a_la_suite = false;
  rangee(ui, t.logo, [&](Ui& r) {
    r.image(v->texture, taille_de_vignette(v->largeur, v->hauteur));
    r.libelle(fmt::format("{} × {}", v->largeur, v->hauteur),
              {boite::Famille::Proportionnelle, tailles_des_reglages(mesures_du_theme()).aide}, p.texte_secondaire,
              false);
    // The width needed for both buttons is compared with what remains in the row after the
    // thumbnail and its size label.
    const float largeur = largeur_bouton_secondaire(ctx, t.retirer) + r.espacement().x + largeur_bouton_secondaire(ctx, changer);
    a_la_suite = largeur <= r.rect_disponible().largeur();
    if (a_la_suite) boutons(r);
  });
  // When they don't fit, the buttons get an unlabelled row of their own below.
  if (!a_la_suite) rangee(ui, std::nullopt, boutons);
}

}  // namespace

// The rows write straight into the edited configuration as they are drawn, so a row sees the edits
// of the rows above it in the same frame.
void section_filigrane(EtatReglages& e, Ui& ui, const Palette& p) {
  const Textes& t = textes();
  coeur::ReglageDuFiligrane& reglage = e.configuration_editee.filigrane;
  coeur::Filigrane& f = reglage.dessin;
  const boite::Police libelles = police_des_libelles();

  titre_de_section(ui, p, t.filigrane, t.filigrane_sous_titre);
  intertitre(ui, p.texte, t.ou_le_poser);
  ui.case_a_cocher(reglage.a_la_copie, t.a_la_copie, boite::Id::de("a-la-copie"), libelles, p.texte,
                   p.texte_secondaire);
  texte_d_aide(ui, p.texte_secondaire, t.a_la_copie_aide);
  ui.case_a_cocher(reglage.a_l_enregistrement, t.a_l_enregistrement, boite::Id::de("a-l-enregistrement"), libelles,
                   p.texte, p.texte_secondaire);
  texte_d_aide(ui, p.texte_secondaire, t.a_l_enregistrement_aide);
  // A watermark applied nowhere is warned about first; the empty-drawing note shows only when it
  // is applied somewhere.
  if (!reglage.a_la_copie && !reglage.a_l_enregistrement) note_d_attention(ui, p, t.filigrane_pose_nulle_part);
  else if (coeur::filigrane_sans_dessin(f)) note_d_attention(ui, p, t.filigrane_vide);

  intertitre(ui, p.texte, t.ce_qu_il_dit);
  boite_de_texte(ui, p, f.texte);
  rangee(ui, t.graisse, [&](Ui& r) {
    const std::array<std::string_view, 2> options{t.normale, t.grasse};
    // The weight's enum value serves as the option index, 0 normal and 1 bold.
    if (auto pris = selecteur_a_options(r, p, "graisse", options, static_cast<std::size_t>(f.graisse)))
      f.graisse = static_cast<coeur::Graisse>(*pris);
  });
  const auto palette = palette_annotations();
  rangee(ui, t.couleur, [&](Ui& r) {
    r.fixer_espacement_x(2);
    for (const CouleurNommee& c : palette)
      if (pastille_de_couleur(r, couleur_d_interface(c.couleur), f.couleur == c.couleur, c.nom).clique)
        f.couleur = c.couleur;
  });
  // A colour read from the file that is not in the palette is still kept, and its name is shown
  // under the swatches.
  if (!couleur_offerte(f.couleur)) texte_d_aide(ui, p.texte_secondaire, t.couleur_du_fichier(nom_de_couleur(f.couleur)));
  rangee(ui, t.lisere, [&](Ui& r) {
    r.fixer_espacement_x(2);
    // The crossed swatch is chosen when there is no outline, and clicking it removes the outline.
    if (pastille_aucune(r, p, !f.lisere).clique) f.lisere.reset();
    for (const CouleurNommee& c : palette)
      if (pastille_de_couleur(r, couleur_d_interface(c.couleur), f.lisere == c.couleur, c.nom)
              .clique)
        f.lisere = c.couleur;
  });
  if (f.lisere && !couleur_offerte(*f.lisere))
    texte_d_aide(ui, p.texte_secondaire, t.lisere_du_fichier(nom_de_couleur(*f.lisere)));

  // Refreshed before the logo row, so the thumbnail matches the logo as edited so far.
  rafraichir_vignette_du_logo(e);
  bool retirer = false, choisir = false;
  ligne_du_logo(e, ui, p, retirer, choisir);
  texte_d_aide(ui, p.texte_secondaire, t.logo_aide);

  intertitre(ui, p.texte, t.son_allure);
  rangee(ui, t.opacite, [&](Ui& r) {
    float opacite = f.opacite;
    // The slider works on a float; the result is rounded to the nearest integer, between 1 and
    // 100.
    if (glissiere_entiere(r, opacite, 1, 100, t.suffixe_pour_cent, "opacite"))
      f.opacite = static_cast<std::uint8_t>(std::lround(opacite));
  });
  // Read before the selector: a pick switches the variant at once, and the row below reads the
  // variant again, so it shows the new form in the same frame.
  const bool fixe = std::holds_alternative<coeur::Hauteur::Fixe>(f.hauteur);
  rangee(ui, t.hauteur, [&](Ui& r) {
    const std::array<std::string_view, 2> options{t.selon_l_image, t.en_pixels};
    if (auto pris = selecteur_a_options(r, p, "hauteur", options, fixe ? 1 : 0)) choisir_forme_de_hauteur(e, *pris);
  });
  rangee(ui, std::nullopt, [&](Ui& r) {
    if (auto* pixels = std::get_if<coeur::Hauteur::Fixe>(&f.hauteur)) {
      glissiere_entiere(r, pixels->pixels, 4, 2000, " px", "pixels");
      // The saved value follows each edit, so switching away and back brings back the last value.
      e.pixels_retenus = pixels->pixels;
    } else if (auto* relative = std::get_if<coeur::Hauteur::Relative>(&f.hauteur)) {
      valeur_en_pourcent(r, relative->pourcent, 1, 50, "pourcent");
      e.pourcent_retenu = relative->pourcent;
    }
  });
  texte_d_aide(ui, p.texte_secondaire, t.selon_l_image_aide);
  rangee(ui, t.angle, [&](Ui& r) {
    glissiere_entiere(r, f.angle, -90, 90, "°", "angle");
    // The straighten button shows only while the angle is not 0.
    if (f.angle != 0 && bouton_secondaire(r, t.droit).clique) f.angle = 0;
  });

  intertitre(ui, p.texte, t.sa_place);
  const bool mosaique = std::holds_alternative<coeur::Disposition::Mosaique>(f.disposition);
  rangee(ui, std::nullopt, [&](Ui& r) {
    const std::array<std::string_view, 2> options{t.un_seul, t.en_mosaique};
    if (auto pris = selecteur_a_options(r, p, "disposition", options, mosaique ? 1 : 0)) choisir_disposition(e, *pris);
  });
  if (auto* tuiles = std::get_if<coeur::Disposition::Mosaique>(&f.disposition)) {
    rangee(ui, t.ecart, [&](Ui& r) { valeur_en_pourcent(r, tuiles->ecart, 0, 50, "ecart"); });
    texte_d_aide(ui, p.texte_secondaire, t.mosaique_aide);
    e.ecart_retenu = tuiles->ecart;
  } else if (auto* ancree = std::get_if<coeur::Disposition::Ancre>(&f.disposition)) {
    rangee(ui, t.coin, [&](Ui& r) { selecteur_d_ancre(r, p, ancree->ancre); });
    rangee(ui, t.marge, [&](Ui& r) { valeur_en_pourcent(r, ancree->marge, 0, 25, "marge"); });
    texte_d_aide(ui, p.texte_secondaire, t.marge_aide);
    // Margin and anchor are saved every frame, so returning from tiles restores the last ones.
    e.marge_retenue = ancree->marge;
    e.ancre_retenue = ancree->ancre;
  }
  texte_d_aide(ui, p.texte_secondaire, t.capture_encadree_aide);
  ui.espace(12);
  // At the very end, so the rows above never see a logo change in the middle of the frame.
  if (retirer) f.logo.reset();
  // The answer comes later, through suivre_choix_du_logo in a following frame.
  if (choisir) demander_fichier_du_logo(e);
}

}  // namespace kestrani
