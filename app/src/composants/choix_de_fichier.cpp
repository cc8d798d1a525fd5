// Asking the user for a file: the desktop's chooser awaited off the UI thread, else our own
// chooser (a folder listing, a name field with what refuses the name under it, and Open or Save
// with Cancel).
#include "composants/choix_de_fichier.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "composants/boutons.hpp"
#include "langue.hpp"
#include "plateforme/fichiers.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"
#include "typographie.hpp"

namespace kestrani {

namespace fs = std::filesystem;

struct DialogueInterne {
  fs::path dossier;               // the folder listed
  std::string nom;                // the name typed (to save) or picked
  bool focus = true;              // the name field takes the keyboard focus at its next drawing
  // The row of the listing the keyboard is on, once a key moved there (or a click picked a file),
  // until a name is typed: the chooser's choice, which Open or Save, Enter and a double click act on
  // as they do on the name.
  std::optional<std::size_t> curseur;
  // A file that exists under the name confirmed once: confirming it again replaces it.
  std::optional<fs::path> a_remplacer;
  // Why the name confirmed last can't be opened, said while the field holds that name.
  struct Refus {
    std::string nom;
    std::string phrase;
  };
  std::optional<Refus> refus;
};

namespace {

// Rows of the folder listing shown at once; the wheel scrolls through the others.
constexpr std::size_t LIGNES_VISIBLES = 12;
constexpr float LARGEUR = 520;  // the content's, inside the margins
constexpr float MARGE = 20;     // between the panel's edge and its content, all round

// The name ends with "." and the extension (written in lower case), in any ASCII case.
bool finit_par_l_extension(std::string_view nom, std::string_view e) {
  const auto minuscule = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (nom.size() < e.size() + 1 || nom[nom.size() - e.size() - 1] != '.') return false;
  return std::equal(e.begin(), e.end(), nom.end() - static_cast<std::ptrdiff_t>(e.size()),
                    [&](char a, char b) { return a == minuscule(b); });
}

// The name ends with "." and one of the extensions; any name does when none is wanted.
bool a_une_extension_voulue(std::string_view nom, const std::vector<std::string>& extensions) {
  if (extensions.empty()) return true;
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](const std::string& e) { return finit_par_l_extension(nom, e); });
}

// A file name to save under that is no name, as the empty one: only white space, or nothing but
// white space before a final "." and wanted extension (".png", "  .PNG"). It would make a file the
// user cannot tell by its name, or one hidden from the listings.
bool nom_blanc(std::string_view nom, const std::vector<std::string>& extensions) {
  for (const std::string& e : extensions) {
    if (finit_par_l_extension(nom, e)) {
      nom.remove_suffix(e.size() + 1);
      break;
    }
  }
  return sans_blancs(nom).empty();
}

struct Ligne {
  std::string nom;
  bool dossier = false;
};

// Where the keyboard's row goes for the keys of the frame, none when they ask for no move: Down and
// Up one row, Page Down and Page Up a screenful, Home and End either end, from the keyboard's row,
// else from the picked file's row, else from before the first row (Down) or after the last (Up).
std::optional<std::size_t> rangee_au_clavier(boite::EntreeDuTour& touches, bool extremites,
                                             const std::vector<Ligne>& lignes, const DialogueInterne& d) {
  const auto n = static_cast<long long>(lignes.size());
  const auto pressions = [&](boite::Touche t) {
    return static_cast<long long>(touches.consommer_sans_commande(t).size());
  };
  const auto page = static_cast<long long>(LIGNES_VISIBLES);
  const long long pas = pressions(boite::Touche::Bas) - pressions(boite::Touche::Haut) +
                        page * (pressions(boite::Touche::PageBas) - pressions(boite::Touche::PageHaut));
  const bool debut = extremites && pressions(boite::Touche::Debut) > 0;
  const bool fin = extremites && pressions(boite::Touche::Fin) > 0;
  if (n == 0 || (pas == 0 && !debut && !fin)) return std::nullopt;
  if (debut) return 0;
  if (fin) return static_cast<std::size_t>(n - 1);
  std::optional<std::size_t> depart = d.curseur;
  for (std::size_t i = 0; !depart && i < lignes.size(); ++i)
    if (!lignes[i].dossier && lignes[i].nom == d.nom) depart = i;
  const long long i = depart ? static_cast<long long>(*depart) + pas : (pas > 0 ? pas - 1 : n + pas);
  return static_cast<std::size_t>(std::clamp(i, 0LL, n - 1));
}

// The folder's sub-folders, then its files with a wanted extension, each sorted; hidden names
// left out. Or why the folder cannot be listed.
tl::expected<std::vector<Ligne>, std::string> lister(const fs::path& dossier, const std::vector<std::string>& extensions) {
  auto entrees = plateforme::lister_dossier(dossier);
  if (!entrees) return tl::unexpected(texte_chemin_et_erreur(dossier, entrees.error()));
  std::vector<Ligne> dossiers, fichiers;
  for (const plateforme::EntreeDeDossier& e : *entrees) {
    if (e.nom.empty() || e.nom.front() == '.') continue;
    plateforme::Genre genre = e.genre;
    if (genre == plateforme::Genre::Lien)
      if (auto m = plateforme::metadonnees(dossier / e.nom)) genre = m->genre;
    if (genre == plateforme::Genre::Dossier) dossiers.push_back({texte_affichable(fs::path(e.nom)), true});
    else if (genre == plateforme::Genre::Fichier && a_une_extension_voulue(e.nom, extensions))
      fichiers.push_back({texte_affichable(fs::path(e.nom)), false});
  }
  const auto par_nom = [](const Ligne& a, const Ligne& b) { return a.nom < b.nom; };
  std::sort(dossiers.begin(), dossiers.end(), par_nom);
  std::sort(fichiers.begin(), fichiers.end(), par_nom);
  dossiers.insert(dossiers.end(), fichiers.begin(), fichiers.end());
  return dossiers;
}

// Why the path can't be opened, in the interface's language; none when it can. It is opened as the
// editor's reader opens it.
std::optional<std::string> raison_de_ne_pas_ouvrir(const fs::path& chemin) {
  const auto fichier = plateforme::FichierALire::ouvrir(chemin);
  if (fichier) return std::nullopt;
  const std::error_code& e = fichier.error();
  const Textes& t = textes();
  if (e == std::errc::too_many_symbolic_link_levels) return std::string(t.lien_vers_lui_meme);
  if (plateforme::signifie_absent(e))
    return std::string(plateforme::metadonnees_du_lien(chemin) ? t.lien_vers_rien : t.aucun_fichier_de_ce_nom);
  if (e == std::errc::permission_denied) return std::string(t.lecture_non_permise);
  return texte_affichable(e);
}

fs::path dossier_de_depart(const plateforme::DemandeDeFichier& demande) {
  if (demande.dossier && !demande.dossier->empty()) return *demande.dossier;
  if (auto personnel = plateforme::dossier_personnel()) return *personnel;
  std::error_code e;
  fs::path courant = fs::current_path(e);
  return e ? fs::path("/") : courant;
}

// Draws our own chooser; gives its answer (a path, or none when cancelled) once the user gave one.
// An empty name, or a blank one to save under, gives none: the chooser stays as it is; so does a
// name to open that can't be opened, with the reason under it.
std::optional<std::optional<fs::path>> dessiner(DialogueInterne& d, const plateforme::DemandeDeFichier& demande,
                                                boite::Ui& ui) {
  const boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const Textes& t = textes();
  const bool enregistrer = demande.genre == plateforme::GenreDeDialogue::Enregistrer;
  const boite::Id id = boite::Id::de("choix-de-fichier");
  const boite::Police corps{boite::Famille::Proportionnelle, m.taille_texte};
  const boite::Police petite{boite::Famille::Proportionnelle, m.taille_petit_texte};

  const auto listing = lister(d.dossier, demande.extensions);
  bool annule = false, valide = false;
  std::optional<fs::path> aller_vers;

  const boite::Apparence& a = ctx.style().apparence;
  boite::Ui::CadreModal cadre{p.fond_surface, a.contour_fenetre, a.arrondi_fenetre, a.ombre_fenetre,
                              boite::Couleur::premultipliee(0, 0, 0, 60)};
  const auto contenu = [&](boite::Ui& u) {
    u.fixer_largeur(LARGEUR);
    u.fixer_espacement_y(8);
    u.libelle(demande.titre, police_grasse(m.taille_titre), p.texte, true);
    u.libelle(texte_affichable(d.dossier), petite, p.texte_secondaire, true);

    // The listing: the parent folder first, then what the folder holds.
    std::vector<Ligne> lignes;
    if (d.dossier.has_parent_path() && d.dossier.parent_path() != d.dossier)
      lignes.push_back({std::string(t.dossier_parent), true});
    const std::size_t premiere_entree = lignes.size();
    if (listing) lignes.insert(lignes.end(), listing->begin(), listing->end());
    else u.libelle(listing.error(), petite, p.danger, true);

    std::size_t decalage = ctx.lire<std::size_t>(id.avec("decalage").avec(texte_affichable(d.dossier))).value_or(0);
    // The keyboard moves through the listing, which follows it; Home and End stay the name field's
    // while it has the keyboard.
    const boite::Id id_champ = id.avec("nom");
    if (const std::optional<std::size_t> rangee =
            rangee_au_clavier(ctx.touches(), !u.a_le_focus(id_champ), lignes, d)) {
      d.curseur = rangee;
      decalage = std::clamp(decalage, *rangee + 1 - std::min(*rangee + 1, LIGNES_VISIBLES), *rangee);
    }
    const float hauteur_ligne = ctx.hauteur_ligne(corps) + 6;
    const boite::Rect zone = u.reserver({LARGEUR, hauteur_ligne * LIGNES_VISIBLES});
    // Outlined as the name field is: on some looks the dialog's surface is the field colour.
    u.peintre().rect_plein(zone, 4, p.fond_champ);
    u.peintre().rect_contour(zone, 4, {1, p.bordure_champ});
    if (zone.contient(ctx.pointeur().position.value_or(boite::Vec2{-1, -1}))) {
      const float pas = ctx.pointeur().defilement.y;
      if (pas < 0 && decalage + LIGNES_VISIBLES < lignes.size()) ++decalage;
      if (pas > 0 && decalage > 0) --decalage;
    }
    decalage = std::min(decalage, lignes.size() > LIGNES_VISIBLES ? lignes.size() - LIGNES_VISIBLES : 0);
    ctx.memoriser<std::size_t>(id.avec("decalage").avec(texte_affichable(d.dossier)), decalage);
    for (std::size_t i = decalage; i < lignes.size() && i < decalage + LIGNES_VISIBLES; ++i) {
      const Ligne& l = lignes[i];
      const boite::Rect r = boite::Rect::depuis_taille(zone.min + boite::Vec2{0, hauteur_ligne * (i - decalage)},
                                                       {LARGEUR, hauteur_ligne});
      const boite::Reponse rep = u.interagir(r, id.avec("ligne").avec(l.nom), boite::Sens::Clic);
      const bool choisie = d.curseur ? i == *d.curseur : !l.dossier && l.nom == d.nom;
      if (choisie) u.peintre().rect_plein(r.reduit(2), 3, p.fond_choisi);
      else if (rep.survole) u.peintre().rect_plein(r.reduit(2), 3, p.voile_survol);
      const std::string texte = l.dossier && i >= premiere_entree ? l.nom + "/" : l.nom;
      // A long name ends at the row's inner edge.
      u.peintre().avec_clip(boite::Rect(r.min, r.max - boite::Vec2{10, 0})).texte(
          r.min + boite::Vec2{10, hauteur_ligne / 2}, {0, 0.5f}, texte, corps, choisie ? p.texte_choisi : p.texte);
      ctx.decrire(rep.id, r, boite::Role::Bouton, texte, true, choisie);
      // A click makes the row the choice: a folder opens at once, a file's name goes into the field
      // and a double click confirms it.
      if (rep.clique || rep.double_clic) {
        d.curseur = i;
        if (!l.dossier) d.nom = l.nom;
        valide = valide || l.dossier || rep.double_clic;
      }
    }

    // The name, typed or picked.
    u.libelle(t.nom_du_fichier, petite, p.texte_secondaire, false);
    const boite::Rect champ = u.reserver({LARGEUR, m.hauteur_controle});
    u.peintre().rect_plein(champ, m.arrondi_controle, p.fond_champ);
    u.peintre().rect_contour(champ, m.arrondi_controle, {1, p.bordure_champ});
    if (std::exchange(d.focus, false)) u.donner_focus(id_champ);
    if (u.champ_de_texte(champ.reduit(8), d.nom, id_champ, "", p.texte_secondaire, corps, p.texte).modifie)
      d.curseur.reset();
    if (d.a_remplacer) u.libelle(t.remplacer_le_fichier(texte_affichable(d.a_remplacer->filename())), petite, p.danger, true);
    if (d.refus && d.refus->nom == d.nom) u.libelle(d.refus->phrase, petite, p.danger, true);
    // After the name field, which gives back its own text as Enter ends its edit.
    if (ctx.touches().pressee(boite::Raccourci::seule(boite::Touche::Entree))) valide = true;
    if (ctx.touches().pressee(boite::Raccourci::seule(boite::Touche::Echap))) annule = true;

    // The buttons, at the end of the row.
    u.avec_disposition(boite::Disposition::droite_gauche(), [&](boite::Ui& rangee) {
      rangee.fixer_espacement_x(8);
      if (bouton_dimensionne(rangee, enregistrer ? t.enregistrer : t.ouvrir, true, 110, m.hauteur_controle,
                             m.arrondi_controle)
              .clique)
        valide = true;
      if (bouton_dimensionne(rangee, t.annuler, false, 110, m.hauteur_controle, m.arrondi_controle).clique)
        annule = true;
    });

    // Whatever confirms acts on the choice: a folder's row opens the folder, a file's row gives its
    // name; with no row chosen, the name stands.
    if (valide && !annule && d.curseur && *d.curseur < lignes.size()) {
      const Ligne& l = lignes[*d.curseur];
      if (*d.curseur < premiere_entree) aller_vers = d.dossier.parent_path();
      else if (l.dossier) aller_vers = d.dossier / l.nom;
      else d.nom = l.nom;
    }
  };
  ui.modale(id, cadre, [&](boite::Ui& panneau) {
    panneau.cadre(MARGE, MARGE, MARGE, MARGE, boite::Couleur::transparente(), {}, 0, contenu);
  });

  if (aller_vers) {
    d.dossier = *aller_vers;
    d.a_remplacer.reset();
    d.refus.reset();
    d.curseur.reset();
    if (!enregistrer) d.nom.clear();
    d.focus = true;
    return std::nullopt;
  }
  if (annule) return std::optional<fs::path>();
  if (!valide || d.nom.empty()) return std::nullopt;
  fs::path chemin = fs::path(d.nom).is_absolute() ? fs::path(d.nom) : d.dossier / d.nom;
  auto m_chemin = plateforme::metadonnees(chemin);
  if (m_chemin && m_chemin->genre == plateforme::Genre::Dossier) {
    d.dossier = chemin;
    d.nom.clear();
    d.focus = true;
    return std::nullopt;
  }
  // What can't be opened says why under the name, which stays as it is.
  if (!enregistrer) {
    if (std::optional<std::string> raison = raison_de_ne_pas_ouvrir(chemin)) {
      d.refus = DialogueInterne::Refus{d.nom, t.ne_s_ouvre_pas(d.nom, *raison)};
      return std::nullopt;
    }
  }
  if (enregistrer && nom_blanc(chemin.filename().string(), demande.extensions)) return std::nullopt;
  if (enregistrer && demande.ajouter_l_extension) {
    chemin = chemin_avec_extension(std::move(chemin), demande.extensions);
    m_chemin = plateforme::metadonnees(chemin);
  }
  // Replacing a file takes a second confirmation, as the desktop's choosers ask.
  if (enregistrer && m_chemin && d.a_remplacer != chemin) {
    d.a_remplacer = chemin;
    return std::nullopt;
  }
  return std::optional<fs::path>(std::move(chemin));
}

}  // namespace

std::string nom_avec_extension(std::string nom, const std::vector<std::string>& extensions) {
  if (a_une_extension_voulue(nom, extensions)) return nom;
  return nom + "." + extensions.front();
}

fs::path chemin_avec_extension(fs::path chemin, const std::vector<std::string>& extensions) {
  if (chemin.has_filename()) chemin.replace_filename(nom_avec_extension(chemin.filename().string(), extensions));
  return chemin;
}

SelecteurDeFichier::SelecteurDeFichier() = default;
SelecteurDeFichier::~SelecteurDeFichier() = default;
SelecteurDeFichier::SelecteurDeFichier(SelecteurDeFichier&&) noexcept = default;
SelecteurDeFichier& SelecteurDeFichier::operator=(SelecteurDeFichier&&) noexcept = default;

bool SelecteurDeFichier::demander(const boite::Contexte& ctx, boite::IdFenetre fenetre,
                                  plateforme::DemandeDeFichier demande) {
  if (en_cours()) return false;
  reveil_ = nullptr;
  if (ctx.valide()) {
    demande.fenetre_parente = ctx.handle_natif(fenetre);
    reveil_ = [ctx, fenetre] { ctx.repeindre_fenetre(fenetre); };
  }
  demande_ = std::move(demande);
  demander_au_bureau();
  return true;
}

void SelecteurDeFichier::demander_au_bureau() {
  bureau_ = std::make_unique<plateforme::ChoixEnArrierePlan>(demande_, reveil_);
}

bool SelecteurDeFichier::en_cours() const { return bureau_ || interne_; }
bool SelecteurDeFichier::interne() const { return interne_ != nullptr; }
fs::path SelecteurDeFichier::dossier_interne() const { return interne_ ? interne_->dossier : fs::path(); }
std::string SelecteurDeFichier::nom_interne() const { return interne_ ? interne_->nom : std::string(); }

std::optional<plateforme::ChoixDeFichier> SelecteurDeFichier::avancer() {
  if (!bureau_ || !bureau_->repondu()) return std::nullopt;
  std::optional<plateforme::ChoixDeFichier> reponse = bureau_->reponse();
  bureau_.reset();
  // A blank name is asked again, in the folder chosen, with the name proposed first.
  if (reponse && *reponse && **reponse && demande_.genre == plateforme::GenreDeDialogue::Enregistrer &&
      nom_blanc((***reponse).filename().string(), demande_.extensions)) {
    demande_.dossier = (***reponse).parent_path();
    demander_au_bureau();
    return std::nullopt;
  }
  if (reponse && demande_.ajouter_l_extension && *reponse && **reponse) {
    const fs::path& choisi = ***reponse;
    fs::path chemin = chemin_avec_extension(choisi, demande_.extensions);
    if (chemin != choisi && plateforme::metadonnees_du_lien(chemin)) {
      demande_.dossier = chemin.parent_path();
      demande_.nom = chemin.filename().string();
      demander_au_bureau();
      return std::nullopt;
    }
    return plateforme::ChoixDeFichier(std::move(chemin));
  }
  if (reponse) return reponse;
  // The desktop offers no chooser: ours, drawn from now on.
  interne_ = std::make_unique<DialogueInterne>();
  interne_->dossier = dossier_de_depart(demande_);
  interne_->nom = demande_.nom.value_or("");
  return std::nullopt;
}

std::optional<plateforme::ChoixDeFichier> SelecteurDeFichier::tour(boite::Ui& ui) {
  if (auto reponse = avancer()) return reponse;
  if (!interne_) return std::nullopt;
  if (auto chemin = dessiner(*interne_, demande_, ui)) {
    interne_.reset();
    return plateforme::ChoixDeFichier(std::move(*chemin));
  }
  return std::nullopt;
}

std::optional<plateforme::ChoixDeFichier> SelecteurDeFichier::attendre() {
  if (bureau_) bureau_->attendre();
  return avancer();
}

}  // namespace kestrani
