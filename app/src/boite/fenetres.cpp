// Native windows: made with their GL context and ImGui context, kept ready in reserve (hidden and
// shrunk) between showings, shown over their background, destroyed, made again when another client
// destroyed them, and the commands the application sends them, applied after the frames.
#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "boite/gl.hpp"
#include "boite/jalons.hpp"
#include "boite/noyau.hpp"

namespace boite::detail {

bool Noyau::ouvrir_natif(FenetreNative& f, const Emplacement& e, GLFWwindow* partage, std::string& erreur) {
  const DescriptionFenetre& d = f.proprietes.description;
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  // Nothing is drawn with depth or stencil: a screen-sized buffer of each would be memory for nothing.
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, d.redimensionnable ? GLFW_TRUE : GLFW_FALSE);
  bool redirection = d.moniteur.has_value() || d.recouvrement;
  glfwWindowHint(GLFW_DECORATED, (d.decorations && !redirection) ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_FLOATING, d.niveau == Niveau::ToujoursDevant ? GLFW_TRUE : GLFW_FALSE);
  const std::string& classe = d.id_application.empty() ? std::string("kestrani") : d.id_application;
  glfwWindowHintString(GLFW_X11_CLASS_NAME, classe.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, classe.c_str());

  GLFWwindow* w = glfwCreateWindow(e.largeur, e.hauteur, d.titre.c_str(), nullptr, partage);
  if (!w) {
    erreur = "the window cannot be created (" + g_derniere_erreur + ")";
    return false;
  }
  f.glfw = w;
  f.redirection = redirection;
  glfwSetWindowUserPointer(w, &f);
  x11_preparer(w, redirection, d.hors_barre_des_taches);
  if (f.proprietes.titre_sombre) x11_variante_de_titre(w, *f.proprietes.titre_sombre);
  // Never mapped yet, it has no frame: its content's corner is its outer one. A window manager
  // keeps the place once told to (GLFW's size limits replace the hints: they come first).
  limiter_la_taille(w, d, echelle, e.largeur, e.hauteur);
  if (e.place) {
    poser_le_coin(f, e.x, e.y);
    x11_garder_la_position(w, e.x, e.y);
  }
  if (d.icone && d.icone->largeur && d.icone->rvba.size() == std::size_t(d.icone->largeur) * d.icone->hauteur * 4) {
    GLFWimage image{static_cast<int>(d.icone->largeur), static_cast<int>(d.icone->hauteur),
                    const_cast<unsigned char*>(d.icone->rvba.data())};
    glfwSetWindowIcon(w, 1, &image);
  }
  brancher_les_entrees(w);

  glfwMakeContextCurrent(w);
  glfwSwapInterval(0);
  if (!preparer_le_rendu(f, erreur)) {
    glfwDestroyWindow(w);
    f.glfw = nullptr;
    return false;
  }
  // Told of the window only once it is sure to be kept: a window given up above is never forgotten.
  if (depots) depots->accueillir(x11_handle(w));
  return true;
}

FenetreNative* Noyau::creer_fenetre(IdFenetre id, const DescriptionFenetre& d, std::string& erreur) {
  const Emplacement e = emplacement_ajuste(d);
  auto f = std::make_unique<FenetreNative>();
  f->id = id;
  f->proprietes.description = d;
  if (!ouvrir_natif(*f, e, fenetres.empty() ? nullptr : fenetres.front()->glfw, erreur)) return nullptr;
  f->titre_declare = d.titre;
  f->taille_voulue = taille_decrite(d);
  f->taille_posee = {e.largeur, e.hauteur};
  f->taille_interieure = f->taille_posee;
  if (e.place) f->position_voulue = f->position_posee = std::array{e.x, e.y};

  // One ImGui context per native window, all over the one shared font atlas.
  ImGuiContext* avant = ImGui::GetCurrentContext();
  f->imgui = ImGui::CreateContext(&atlas);
  ImGui::SetCurrentContext(f->imgui);
  regler_io(ImGui::GetIO());
  ImGui::SetCurrentContext(avant);

  if (auto it = commandes_en_attente.find(id); it != commandes_en_attente.end()) {
    f->commandes = std::move(it->second);
    commandes_en_attente.erase(it);
  }
  FenetreNative* brut = f.get();
  fenetres.push_back(std::move(f));
  reveiller(id);
  return brut;
}

void Noyau::preparer_fenetres() {
  for (std::size_t i = 1; i < fenetres.size(); ++i) {
    FenetreNative& f = *fenetres[i];
    f.prete = pretes.count(f.id) != 0;
    if (!f.prete && f.en_reserve) f.a_detruire = true;
  }
  for (auto it = pretes.begin(); it != pretes.end();) {
    if (trouver(it->first)) {
      ++it;
      continue;
    }
    // Made small: its memory comes with its first showing, and stays for the next ones.
    DescriptionFenetre petite = it->second;
    petite.taille_interieure = Vec2{1, 1};
    petite.moniteur.reset();
    petite.fond.reset();
    std::string e;
    FenetreNative* f = creer_fenetre(it->first, petite, e);
    if (!f) {
      // Not tried again each frame: the window will be made when it is declared.
      it = pretes.erase(it);
      continue;
    }
    f->prete = true;
    f->en_reserve = true;
    f->visible_voulue = false;
    amorcer_le_rendu(*f);
    {
      std::lock_guard l(m_planif);
      attentes.erase(f->id);
    }
    ++it;
  }
}

void Noyau::mettre_en_reserve(FenetreNative& f) {
  if (f.montree) x11_cacher(f.glfw);
  x11_oter_fond(f.glfw, f.fond_pose);
  f.fond_pose = {};
  f.ecran = FenetreNative::Ecran::Inconnu;
  f.en_reserve = true;
  f.montree = false;
  f.vue_a_l_ecran = false;
  f.visible_voulue = false;
  f.dessin = nullptr;
  // Its background's pixels are the last showing's image: the reserve keeps no reference to them.
  f.proprietes.description.fond.reset();
  f.commandes.clear();
  // What the input of its last showing left behind.
  f.oublier_ses_entrees();
  // Shrunk to one pixel, its GL buffers follow and give their memory back, as does its background
  // texture: between captures the program holds nothing of a screen's size.
  glfwSetWindowSize(f.glfw, 1, 1);
  suivre_la_taille(f);
  f.texture_fond.reset();
  f.fond_charge.reset();
  lacher_les_textures(f);
  std::lock_guard l(m_planif);
  attentes.erase(f.id);
}

void FenetreNative::oublier_ses_entrees() {
  touches_recues.clear();
  caracteres.clear();
  std::fill(std::begin(bouton_presse), std::end(bouton_presse), false);
  std::fill(std::begin(bouton_relache), std::end(bouton_relache), false);
  std::fill(std::begin(bouton_bas), std::end(bouton_bas), false);
  std::fill(std::begin(relache_differe), std::end(relache_differe), false);
  std::fill(std::begin(relache_inventee), std::end(relache_inventee), false);
  for (auto& p : souris_a_la_pression) p.reset();
  souris.reset();
  molette = {};
  fermeture_recue = false;
  deposes.clear();
  focus = false;
  mods = {};
  std::fill(std::begin(touche_bas), std::end(touche_bas), false);
  std::fill(std::begin(touche_pressee_lot), std::end(touche_pressee_lot), false);
  touches_cachees.clear();
  collage.reset();
  note_du_collage.reset();
  curseur_voulu.reset();
}

std::array<int, 2> FenetreNative::coin_a_venir() const {
  if (coin_interieur) return *coin_interieur;
  std::array<int, 2> coin{};
  glfwGetWindowPos(glfw, &coin[0], &coin[1]);
  return coin;
}

void Noyau::suivre_la_taille(FenetreNative& f) {
  GLFWwindow* avant = glfwGetCurrentContext();
  glfwMakeContextCurrent(f.glfw);
  glfwSwapBuffers(f.glfw);
  glfwMakeContextCurrent(avant);
  glfwGetWindowSize(f.glfw, &f.largeur_presentee, &f.hauteur_presentee);
}

void Noyau::sortir_de_reserve(FenetreNative& f, const DescriptionFenetre& d) {
  f.en_reserve = false;
  const Emplacement e = emplacement_ajuste(d);
  limiter_la_taille(f.glfw, d, echelle, e.largeur, e.hauteur);
  int lw = 0, lh = 0;
  glfwGetWindowSize(f.glfw, &lw, &lh);
  f.proprietes.description = d;
  f.taille_voulue = taille_decrite(d);
  f.taille_posee = {e.largeur, e.hauteur};
  f.taille_interieure = f.taille_posee;
  if (lw != e.largeur || lh != e.hauteur) {
    glfwSetWindowSize(f.glfw, e.largeur, e.hauteur);
    suivre_la_taille(f);
  }
  if (e.place) {
    poser_le_coin(f, e.x, e.y);
    f.position_voulue = f.position_posee = std::array{e.x, e.y};
  }
  if (d.titre != f.titre_declare) {
    glfwSetWindowTitle(f.glfw, d.titre.c_str());
    f.titre_declare = d.titre;
  }
  f.visible_voulue = true;
  // Made before the windows opened since, it lies beneath them: a window just made comes up on
  // top, and so must this one, from the moment it is mapped.
  x11_lever(f.glfw);
  montrer_sur_fond(f, d);
  reveiller(f.id);
}

void Noyau::montrer_sur_fond(FenetreNative& f, const DescriptionFenetre& d) {
  if (!d.fond || f.montree || !f.visible_voulue) return;
  jalon("fond");
  f.fond_pose = x11_poser_fond(f.glfw, *d.fond);
  jalon("fond pose");
  if (!f.fond_pose.pixmap) return;
  x11_montrer(f.glfw);
  jalon("carte demandee");
  f.montree = true;
  f.ecran = FenetreNative::Ecran::Fond;
}

void Noyau::poser_le_coin(FenetreNative& f, int x, int y) {
  glfwSetWindowPos(f.glfw, x, y);
  f.coin_interieur = std::array{x, y};
}

void Noyau::remontrer(FenetreNative& f) {
  if (glfwGetWindowAttrib(f.glfw, GLFW_VISIBLE)) return;
  f.vue_a_l_ecran = false;
  const std::array<int, 2> coin = f.coin_a_venir();
  x11_garder_la_position(f.glfw, coin[0], coin[1]);
  // A window manager drops the state of a window withdrawn, its level with it.
  if (!x11_geree(f.glfw)) x11_niveau(f.glfw, f.proprietes.description.niveau == Niveau::ToujoursDevant);
  x11_montrer(f.glfw);
  // Mapped and shown, the window manager has placed it: what GLFW reads now is its place.
  std::array<int, 2> apres = coin;
  glfwGetWindowPos(f.glfw, &apres[0], &apres[1]);
  if (apres != coin) poser_le_coin(f, coin[0], coin[1]);
}

void Noyau::retirer(FenetreNative& f) {
  if (glfwGetWindowAttrib(f.glfw, GLFW_VISIBLE)) {
    int x = 0, y = 0;
    glfwGetWindowPos(f.glfw, &x, &y);
    f.coin_interieur = std::array{x, y};
  }
  x11_cacher(f.glfw);
}

void Noyau::detruire_fenetre(FenetreNative& f) {
  if (depots) depots->oublier(x11_handle(f.glfw));
  x11_oter_fond(f.glfw, f.fond_pose);
  f.fond_pose = {};
  glfwMakeContextCurrent(f.glfw);
  glDeleteProgram(f.programme);
  glDeleteVertexArrays(1, &f.vao);
  glDeleteBuffers(1, &f.vbo);
  glDeleteBuffers(1, &f.ebo);
  if (ImGui::GetCurrentContext() == f.imgui) ImGui::SetCurrentContext(nullptr);
  ImGui::DestroyContext(f.imgui);
  f.imgui = nullptr;
  glfwMakeContextCurrent(nullptr);
  glfwDestroyWindow(f.glfw);
  f.glfw = nullptr;
  if (!fenetres.empty() && fenetres.front()->glfw) glfwMakeContextCurrent(fenetres.front()->glfw);
  // A window declared again under the same id keeps its requests.
  if (trouver(f.id)) return;
  std::lock_guard l(m_planif);
  attentes.erase(f.id);
}

// ---- Windows another client destroyed ----

void Noyau::noter_les_destructions() {
  const std::vector<std::uint64_t> detruites = x11_fenetres_detruites();
  if (detruites.empty()) return;
  for (auto& f : fenetres)
    if (std::find(detruites.begin(), detruites.end(), x11_handle(f->glfw)) != detruites.end()) f->perdue = true;
}

void Noyau::refaire_les_fenetres_perdues() {
  noter_les_destructions();
  for (auto& f : fenetres)
    if (f->perdue && !f->a_detruire) refaire_fenetre(*f);
}

void Noyau::refaire_fenetre(FenetreNative& f) {
  GLFWwindow* perdue = f.glfw;
  if (depots) depots->oublier(x11_handle(perdue));
  x11_oter_fond(perdue, f.fond_pose);
  f.fond_pose = {};
  // Its size (the one last given or found), where it stood last (the place it goes to when shown,
  // else where its last frame found it); over its monitor, an overlay; one pixel for a ready window
  // in reserve.
  Emplacement e = emplacement_ajuste(f.proprietes.description);
  if (f.en_reserve) {
    e = {0, 0, 1, 1, false};
  } else if (const std::optional<Rect>& r = f.infos.rect_interieur; r && !f.proprietes.description.moniteur) {
    const auto [x, y] = f.coin_interieur.value_or(std::array{en_pixels(r->min.x, echelle), en_pixels(r->min.y, echelle)});
    e = {x, y, std::max(1, f.taille_interieure[0]), std::max(1, f.taille_interieure[1]), true};
  }
  const unsigned programme = f.programme, vbo = f.vbo, ebo = f.ebo;
  std::string erreur;
  if (!ouvrir_natif(f, e, perdue, erreur)) {
    std::fprintf(stderr, "Warning: a window another program destroyed cannot be made again: %s\n", erreur.c_str());
    f.glfw = perdue;
    f.programme = programme;
    // With nothing to draw in, it goes as a closed window does (the root with the program).
    if (f.id == ID_RACINE) fin = true;
    else f.a_detruire = true;
    return;
  }
  // The lost window's program and buffers belong to the objects its context shared: they go from
  // the new context; its vertex arrays go with its own.
  glDeleteProgram(programme);
  glDeleteBuffers(1, &vbo);
  glDeleteBuffers(1, &ebo);
  glfwSetWindowUserPointer(perdue, nullptr);
  glfwDestroyWindow(perdue);
  f.perdue = false;
  // Nothing of it is on screen, and nothing of what the lost window held comes any more. Shown, it
  // is mapped after its next frame (without the background, which the lost one may have dimmed
  // for good), and takes the keyboard back if it had it.
  f.montree = false;
  f.vue_a_l_ecran = false;
  f.ecran = FenetreNative::Ecran::Inconnu;
  f.largeur_presentee = f.hauteur_presentee = 0;
  f.curseur_applique = Curseur::Defaut;
  if (f.focus) f.commandes.push_back(commande::Focus{});
  f.oublier_ses_entrees();
  if (f.en_reserve) amorcer_le_rendu(f);
  else reveiller(f.id);
  if (!fenetres.empty()) glfwMakeContextCurrent(fenetres.front()->glfw);
}

// ---- Commands, applied after the frames ----

void Noyau::appliquer_commandes(FenetreNative& f) {
  auto liste = std::move(f.commandes);
  f.commandes.clear();
  // Withdrawn for a change of level, the window is mapped again once the commands are applied.
  bool a_remontrer = false;
  for (auto& c : liste) {
    std::visit(
        [&](auto&& v) {
          using T = std::decay_t<decltype(v)>;
          GLFWwindow* w = f.glfw;
          if constexpr (std::is_same_v<T, commande::Fermer>) {
            f.fermeture_recue = true;
            reveiller(f.id);
          } else if constexpr (std::is_same_v<T, commande::AnnulerFermeture>) {
            f.fermeture_annulee = true;
          } else if constexpr (std::is_same_v<T, commande::Visible>) {
            f.visible_voulue = v.visible;
            if (f.montree) {
              if (v.visible) remontrer(f);
              else retirer(f);
            }
            reveiller(f.id);
          } else if constexpr (std::is_same_v<T, commande::TailleInterieure>) {
            // Within the work area of the monitor it stands on, or goes back to when shown.
            f.taille_voulue = v.taille;
            const std::array<int, 2> coin = f.coin_a_venir();
            const CadreEnPixels c = cadre(f);
            poser_la_taille_voulue(f, {coin[0] - c.gauche, coin[1] - c.haut}, c);
          } else if constexpr (std::is_same_v<T, commande::PositionExterieure>) {
            const std::array exterieure{en_pixels(v.position.x, echelle), en_pixels(v.position.y, echelle)};
            f.position_voulue = f.position_posee = exterieure;
            // The window manager's frame lies around the content, which GLFW places.
            const CadreEnPixels c = cadre(f);
            poser_le_coin(f, exterieure[0] + c.gauche, exterieure[1] + c.haut);
          } else if constexpr (std::is_same_v<T, commande::Decorations>) {
            if (v.decorations == f.proprietes.description.decorations) return;
            // Its frame is known before it goes: the window will have it again with them.
            if (!v.decorations) cadre_decore(f);
            f.proprietes.description.decorations = v.decorations;
            x11_decorations(w, v.decorations);
          } else if constexpr (std::is_same_v<T, commande::NiveauFenetre>) {
            if (v.niveau == f.proprietes.description.niveau) return;
            f.proprietes.description.niveau = v.niveau;
            // The level is the window's own while no window manager manages it. One that does is
            // withdrawn, as a window hidden then shown again is, and mapped again with its level:
            // the commands after this one find it withdrawn (its decorations, size and place are
            // its properties too).
            if (!x11_geree(w)) {
              x11_niveau(w, v.niveau == Niveau::ToujoursDevant);
            } else {
              retirer(f);
              a_remontrer = true;
            }
          } else if constexpr (std::is_same_v<T, commande::Focus>) {
            if (f.montree && f.visible_voulue) {
              // Shown by the program, then taken off the screen by another client or the window
              // manager (unmapped, minimized): the window asked for comes back first.
              if (f.vue_a_l_ecran) remontrer(f);
              if (glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
                if (f.redirection) x11_focus(w);
                else glfwFocusWindow(w);
              }
            }
          } else if constexpr (std::is_same_v<T, commande::Titre>) {
            glfwSetWindowTitle(w, v.titre.c_str());
            f.proprietes.description.titre = v.titre;
          } else if constexpr (std::is_same_v<T, commande::Maximiser>) {
            if (v.maximisee) glfwMaximizeWindow(w);
            // GLFW maps a minimized window again and waits for it to show as long as other
            // events are queued: here the wait is bounded.
            else if (glfwGetWindowAttrib(w, GLFW_ICONIFIED)) x11_montrer(w);
            else glfwRestoreWindow(w);
          } else if constexpr (std::is_same_v<T, commande::PeindreMasquee>) {
            reveiller(f.id);
          } else if constexpr (std::is_same_v<T, commande::TitreSombre>) {
            f.proprietes.titre_sombre = v.sombre;
            x11_variante_de_titre(w, v.sombre);
          } else if constexpr (std::is_same_v<T, commande::CommencerDeplacement>) {
            if (x11_commencer_deplacement(w)) {
              // The window manager holds the pointer now: the button's release never comes here.
              for (int b = 0; b < 3; ++b) {
                if (!f.bouton_bas[b]) continue;
                f.bouton_bas[b] = false;
                f.bouton_relache[b] = true;
              }
              reveiller(f.id);
            }
          }
        },
        c);
  }
  if (a_remontrer && f.visible_voulue) remontrer(f);
}

CadreEnPixels Noyau::cadre_decore(FenetreNative& f) const {
  // A lost window says nothing any more, nor does one without decorations. Decorations just put
  // back are not framed yet: the window says no frame until the manager frames it again.
  if (!f.perdue && !f.redirection && f.proprietes.description.decorations)
    if (const std::optional<CadreEnPixels> c = x11_cadre(f.glfw); c && *c != CadreEnPixels{}) f.cadre_connu = *c;
  return f.cadre_connu;
}

CadreEnPixels Noyau::cadre(FenetreNative& f) const {
  return f.proprietes.description.decorations && !f.redirection ? cadre_decore(f) : CadreEnPixels{};
}

}  // namespace boite::detail
