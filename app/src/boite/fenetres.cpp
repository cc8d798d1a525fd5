// Native windows: made with their GL context and ImGui context, kept ready in reserve (hidden and
// shrunk) between showings, shown over their background, destroyed, and the commands the
// application sends them, applied after the frames.
#include <algorithm>

#include <imgui.h>

#include "boite/gl.hpp"
#include "boite/jalons.hpp"
#include "boite/noyau.hpp"

namespace boite::detail {

FenetreNative* Noyau::creer_fenetre(IdFenetre id, const DescriptionFenetre& d, std::string& erreur) {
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

  const auto [x, y, largeur, hauteur, place] = emplacement_ajuste(d);
  GLFWwindow* racine = fenetres.empty() ? nullptr : fenetres.front()->glfw;
  GLFWwindow* w = glfwCreateWindow(largeur, hauteur, d.titre.c_str(), nullptr, racine);
  if (!w) {
    erreur = "the window cannot be created (" + g_derniere_erreur + ")";
    return nullptr;
  }
  auto f = std::make_unique<FenetreNative>();
  f->id = id;
  f->glfw = w;
  f->description = d;
  f->titre_declare = d.titre;
  f->redirection = redirection;
  f->taille_voulue = taille_decrite(d);
  f->taille_posee = {largeur, hauteur};
  glfwSetWindowUserPointer(w, f.get());
  x11_preparer(w, redirection, d.hors_barre_des_taches);
  if (place) {
    // Never mapped yet, it has no frame: its content's corner is its outer one.
    poser_le_coin(*f, x, y);
    f->position_voulue = f->position_posee = std::array{x, y};
  }
  limiter_la_taille(w, d, echelle, largeur, hauteur);
  if (d.icone && d.icone->largeur && d.icone->rvba.size() == std::size_t(d.icone->largeur) * d.icone->hauteur * 4) {
    GLFWimage image{static_cast<int>(d.icone->largeur), static_cast<int>(d.icone->hauteur),
                    const_cast<unsigned char*>(d.icone->rvba.data())};
    glfwSetWindowIcon(w, 1, &image);
  }
  brancher_les_entrees(w);

  glfwMakeContextCurrent(w);
  glfwSwapInterval(0);
  if (!preparer_le_rendu(*f, erreur)) {
    glfwDestroyWindow(w);
    return nullptr;
  }
  // Told of the window only once it is sure to be kept: a window given up above is never forgotten.
  if (depots) depots->accueillir(x11_handle(w));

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
  if (f.montree) glfwHideWindow(f.glfw);
  x11_oter_fond(f.glfw, f.fond_pose);
  f.fond_pose = {};
  f.ecran = FenetreNative::Ecran::Inconnu;
  f.en_reserve = true;
  f.montree = false;
  f.visible_voulue = false;
  f.dessin = nullptr;
  // Its background's pixels are the last showing's image: the reserve keeps no reference to them.
  f.description.fond.reset();
  f.commandes.clear();
  // What the input of its last showing left behind.
  f.touches_recues.clear();
  f.caracteres.clear();
  std::fill(std::begin(f.bouton_presse), std::end(f.bouton_presse), false);
  std::fill(std::begin(f.bouton_relache), std::end(f.bouton_relache), false);
  std::fill(std::begin(f.bouton_bas), std::end(f.bouton_bas), false);
  std::fill(std::begin(f.relache_differe), std::end(f.relache_differe), false);
  std::fill(std::begin(f.relache_inventee), std::end(f.relache_inventee), false);
  for (auto& p : f.souris_a_la_pression) p.reset();
  f.souris.reset();
  f.molette = {};
  f.fermeture_recue = false;
  f.deposes.clear();
  f.focus = false;
  f.mods = {};
  std::fill(std::begin(f.touche_bas), std::end(f.touche_bas), false);
  std::fill(std::begin(f.touche_pressee_lot), std::end(f.touche_pressee_lot), false);
  f.touches_cachees.clear();
  f.touches_relache_inventee.clear();
  f.collage.reset();
  f.note_du_collage.reset();
  f.curseur_voulu.reset();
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
  f.description = d;
  f.taille_voulue = taille_decrite(d);
  f.taille_posee = {e.largeur, e.hauteur};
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
  glfwShowWindow(f.glfw);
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
  std::array<int, 2> coin{};
  if (f.coin_interieur) coin = *f.coin_interieur;
  else glfwGetWindowPos(f.glfw, &coin[0], &coin[1]);
  x11_garder_la_position(f.glfw, coin[0], coin[1]);
  glfwShowWindow(f.glfw);
  // Mapped and shown, the window manager has placed it: what GLFW reads now is its place.
  std::array<int, 2> apres = coin;
  glfwGetWindowPos(f.glfw, &apres[0], &apres[1]);
  if (apres != coin) poser_le_coin(f, coin[0], coin[1]);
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

// ---- Commands, applied after the frames ----

void Noyau::appliquer_commandes(FenetreNative& f) {
  auto liste = std::move(f.commandes);
  f.commandes.clear();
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
              if (v.visible) {
                remontrer(f);
              } else if (glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
                int x = 0, y = 0;
                glfwGetWindowPos(w, &x, &y);
                f.coin_interieur = std::array{x, y};
                glfwHideWindow(w);
              }
            }
            reveiller(f.id);
          } else if constexpr (std::is_same_v<T, commande::TailleInterieure>) {
            f.taille_voulue = v.taille;
            f.taille_posee = {std::max(1, en_pixels(v.taille.x, echelle)), std::max(1, en_pixels(v.taille.y, echelle))};
            glfwSetWindowSize(w, f.taille_posee[0], f.taille_posee[1]);
          } else if constexpr (std::is_same_v<T, commande::PositionExterieure>) {
            const std::array exterieure{en_pixels(v.position.x, echelle), en_pixels(v.position.y, echelle)};
            f.position_voulue = f.position_posee = exterieure;
            // The window manager's frame lies around the content, which GLFW places. Decorations
            // put back on a shown window are not framed yet: its frame will be the one it had.
            int g = 0, h = 0, d = 0, b = 0;
            glfwGetWindowFrameSize(w, &g, &h, &d, &b);
            if (g == 0 && h == 0 && d == 0 && b == 0 && glfwGetWindowAttrib(w, GLFW_DECORATED)) {
              g = en_pixels(f.marges_decorees.gauche, echelle);
              h = en_pixels(f.marges_decorees.haut, echelle);
            }
            poser_le_coin(f, exterieure[0] + g, exterieure[1] + h);
          } else if constexpr (std::is_same_v<T, commande::Decorations>) {
            if (!v.decorations && glfwGetWindowAttrib(w, GLFW_DECORATED)) f.marges_decorees = marges(f);
            glfwSetWindowAttrib(w, GLFW_DECORATED, v.decorations ? GLFW_TRUE : GLFW_FALSE);
          } else if constexpr (std::is_same_v<T, commande::NiveauFenetre>) {
            glfwSetWindowAttrib(w, GLFW_FLOATING, v.niveau == Niveau::ToujoursDevant ? GLFW_TRUE : GLFW_FALSE);
          } else if constexpr (std::is_same_v<T, commande::Focus>) {
            if (f.montree && glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
              if (f.redirection) x11_focus(w);
              else glfwFocusWindow(w);
            }
          } else if constexpr (std::is_same_v<T, commande::Titre>) {
            glfwSetWindowTitle(w, v.titre.c_str());
            f.description.titre = v.titre;
          } else if constexpr (std::is_same_v<T, commande::Maximiser>) {
            if (v.maximisee) glfwMaximizeWindow(w);
            else glfwRestoreWindow(w);
          } else if constexpr (std::is_same_v<T, commande::PeindreMasquee>) {
            reveiller(f.id);
          } else if constexpr (std::is_same_v<T, commande::TitreSombre>) {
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
}

MargesDuCadre Noyau::marges(FenetreNative& f) const {
  int g = 0, h = 0, d = 0, b = 0;
  glfwGetWindowFrameSize(f.glfw, &g, &h, &d, &b);
  return {float(g) / echelle, float(h) / echelle, float(d) / echelle, float(b) / echelle};
}

}  // namespace boite::detail
