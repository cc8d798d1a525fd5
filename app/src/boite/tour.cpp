// One frame of one window: the input gathered since the last frame handed to ImGui, the window's
// drawing, the keys it left to an edit that let the keyboard go given again, its frame painted and
// put on screen (whole or in parts), the pointer's shape, and whether another frame must follow.
#include <algorithm>
#include <cfloat>

#include <imgui_internal.h>

#include "boite/gl.hpp"
#include "boite/jalons.hpp"
#include "boite/noyau.hpp"

namespace boite::detail {

namespace {

int curseur_glfw(Curseur c) {
  switch (c) {
    case Curseur::Main: return GLFW_HAND_CURSOR;
    case Curseur::Texte: return GLFW_IBEAM_CURSOR;
    case Curseur::Croix: return GLFW_CROSSHAIR_CURSOR;
    case Curseur::RedimH: return GLFW_HRESIZE_CURSOR;
    case Curseur::RedimV: return GLFW_VRESIZE_CURSOR;
    default: return GLFW_ARROW_CURSOR;
  }
}

Curseur curseur_de_imgui(ImGuiMouseCursor c) {
  switch (c) {
    case ImGuiMouseCursor_TextInput: return Curseur::Texte;
    case ImGuiMouseCursor_Hand: return Curseur::Main;
    case ImGuiMouseCursor_ResizeEW: return Curseur::RedimH;
    case ImGuiMouseCursor_ResizeNS: return Curseur::RedimV;
    case ImGuiMouseCursor_ResizeAll: return Curseur::Deplacer;
    case ImGuiMouseCursor_NotAllowed: return Curseur::Interdit;
    default: return Curseur::Defaut;
  }
}

// The drawing kept its key commands away from the frame's keys for a text edit that held the
// keyboard at the end of the previous frame, and no edit held it in this one (ImGui reports in
// the frame after that an edit let the keyboard go: the edit was not drawn again, its text taken or
// dropped). The keys nothing took go back in front of those gathered for the next frame, which
// follows at once: the commands typed right after the text are carried out, in order.
bool rendre_les_touches_laissees(FenetreNative& f) {
  if (!f.touches_laissees_a_l_edition || ImGui::GetCurrentContext()->WantTextInputNextFrame == 1) return false;
  std::vector<EvenementTouche> rendues;
  for (const EvenementTouche& e : f.entree.evenements)
    if (!e.consomme) rendues.push_back(e);
  if (rendues.empty()) return false;
  f.touches_recues.insert(f.touches_recues.begin(), rendues.begin(), rendues.end());
  // A press of a button that comes meanwhile waits for the frame after them.
  f.lot.clavier = true;
  return true;
}

}  // namespace

bool Noyau::tour(FenetreNative& f, Contexte& ctx) {
  courante = &f;
  glfwMakeContextCurrent(f.glfw);
  ImGui::SetCurrentContext(f.imgui);
  ImGuiIO& io = ImGui::GetIO();

  charger_textures();
  if (atlas_a_refaire) {
    refaire_atlas();
    // Texts shown before may come out otherwise now.
    for (auto& autre : fenetres) autre->oublier_ses_tours();
  }
  io.Fonts->TexID = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture_police));
  const std::uint64_t generation = f.generation_style;
  const Mode mode_avant = f.mode_style;
  appliquer_style(f);
  // And so may everything in another style.
  if (f.generation_style != generation || f.mode_style != mode_avant) f.oublier_ses_tours();

  double t = maintenant();
  double ecart = f.debut_tour < 0 ? 1.0 / 60 : t - f.debut_tour;
  io.DeltaTime = static_cast<float>(std::max(ecart, 1e-4));
  f.dt = static_cast<float>(std::clamp(ecart, 0.0, 0.05));
  f.debut_tour = t;
  ++f.tours;

  int lw = 0, lh = 0, fw = 0, fh = 0, px = 0, py = 0;
  glfwGetWindowSize(f.glfw, &lw, &lh);
  glfwGetFramebufferSize(f.glfw, &fw, &fh);
  glfwGetWindowPos(f.glfw, &px, &py);
  // Of a window another client destroyed, GLFW reads anything: its frame stops here, and the loop
  // makes it again where the last frame found it. Its destruction came before the replies above.
  noter_les_destructions();
  if (f.perdue) {
    reveiller(f.id);
    courante = nullptr;
    return false;
  }
  // ImGui works in points; the framebuffer has `echelle` pixels per point.
  io.DisplaySize = ImVec2(static_cast<float>(lw) / echelle, static_cast<float>(lh) / echelle);
  io.DisplayFramebufferScale = lw > 0 && lh > 0 ? ImVec2(echelle * float(fw) / lw, echelle * float(fh) / lh) : ImVec2(1, 1);

  // What an input changes may be known only once the frame has drawn what shows it: a click acted
  // on after the widgets drawn above it (or by the window after its whole drawing), ImGui's own
  // state that follows a press or a release in its next frame. A frame that takes input (pointer,
  // wheel, keys, characters, dropped files, a close asked), or sees a button or a key go up that
  // waited for it, is followed by another one, so that the change is drawn without waiting for
  // more input; that frame, taking none, asks for no other. What arrives from outside the window's
  // frames is input as well: a chooser's answer, a worker's result, a child's end, a timer, another
  // window's request. The frame they wake may take it in after drawing what shows it (a message
  // set by an export its chooser's answer ran): the next one draws it.
  bool encore = f.lot.quelconque || std::exchange(f.arrivee, false);
  // What comes from now on goes into the next frame.
  f.lot = {};

  // Pointer. A press and its release inside one wait show as held in this frame and
  // released in the next, so that no click is lost.
  f.pointeur = {};
  f.pointeur.position = f.souris;
  io.MousePos = f.souris ? im(*f.souris) : ImVec2(-FLT_MAX, -FLT_MAX);
  for (int b = 0; b < 3; ++b) {
    bool bas = f.bouton_bas[b] || f.bouton_presse[b];
    if (io.MouseDown[b] != bas) encore = true;
    io.MouseDown[b] = bas;
    f.pointeur.enfonce[b] = bas;
    f.pointeur.presse[b] = f.bouton_presse[b];
    f.pointeur.position_a_la_pression[b] = f.souris_a_la_pression[b];
    f.pointeur.relache[b] = f.relache_differe[b] || (f.bouton_relache[b] && !f.bouton_presse[b]);
    f.relache_differe[b] = false;
    if (f.bouton_presse[b] && !f.bouton_bas[b]) {
      f.relache_differe[b] = true;
      encore = true;
    }
    f.bouton_presse[b] = false;
    f.bouton_relache[b] = false;
  }
  io.MouseWheel = f.molette.y;
  io.MouseWheelH = f.molette.x;
  f.pointeur.defilement = f.molette;
  f.molette = {};

  // Keys: the same for quick presses; consumed keys stay hidden from widgets until released.
  io.KeyCtrl = f.mods.ctrl;
  io.KeyShift = f.mods.maj;
  io.KeyAlt = f.mods.alt;
  io.KeySuper = f.mods.super;
  for (int k = PLACE_DES_LETTRES; k < PLACE_DES_LETTRES + 26; ++k) io.KeysDown[k] = false;
  for (int k = 0; k < 512; ++k) {
    if (k == PLACE_DES_LETTRES) k += 26;
    bool bas = f.touche_bas[k] || f.touche_pressee_lot[k];
    if (f.touche_pressee_lot[k] && !f.touche_bas[k]) encore = true;
    f.touche_pressee_lot[k] = false;
    const bool avant = io.KeysDown[k];
    io.KeysDown[k] = bas && !f.touches_cachees.count(k);
    if (io.KeysDown[k] != avant) encore = true;
    if (io.KeysDown[k]) f.lot.montrees_enfoncees.set(static_cast<std::size_t>(k));
    if (const int l = place_de_lettre(f.logique[k]); l >= 0 && io.KeysDown[k]) io.KeysDown[l] = true;
  }
  for (unsigned c : f.caracteres) io.AddInputCharacter(c);
  f.caracteres.clear();
  f.entree.evenements = std::move(f.touches_recues);
  f.touches_recues.clear();
  f.touches_laissees_a_l_edition = false;
  FenetreNative* pf = &f;
  f.entree.sur_consommation = [pf](int code) {
    if (code < 0 || code >= 512) return;
    if (pf->touche_bas[code]) pf->touches_cachees.insert(code);
    ImGuiIO& io2 = ImGui::GetIO();
    io2.KeysDown[code] = false;
    io2.KeysDownDuration[code] = -1.0f;
    if (const int l = place_de_lettre(pf->logique[code]); l >= 0) {
      io2.KeysDown[l] = false;
      io2.KeysDownDuration[l] = -1.0f;
    }
  };

  if (coller_au_debut_du_tour(f)) encore = true;
  focus_au_debut_du_tour(f);

  // What the window reports.
  f.infos = {};
  f.infos.fermeture_demandee = f.fermeture_recue;
  f.fermeture_recue = false;
  f.infos.focus = glfwGetWindowAttrib(f.glfw, GLFW_FOCUSED) != 0;
  f.infos.maximisee = glfwGetWindowAttrib(f.glfw, GLFW_MAXIMIZED) != 0;
  f.infos.visible = glfwGetWindowAttrib(f.glfw, GLFW_VISIBLE) != 0;
  if (f.infos.visible) f.vue_a_l_ecran = true;
  f.infos.pixels_par_point = echelle;
  f.infos.rect_interieur = Rect::depuis_taille({float(px) / echelle, float(py) / echelle}, vec(io.DisplaySize));
  f.infos.fichiers_deposes = std::move(f.deposes);
  f.deposes.clear();
  if (depots) {
    const std::uint64_t natif = x11_handle(f.glfw);
    for (std::string& chemin : depots->prendre_deposes(natif)) f.infos.fichiers_deposes.push_back(std::move(chemin));
    f.infos.depot_en_survol = depots->survolee(natif);
  }
  if (f.infos.fermeture_demandee || !f.infos.fichiers_deposes.empty()) encore = true;

  f.widgets_en_cours.clear();
  f.curseur_voulu.reset();
  f.changements.reset();
  f.modales_du_tour_precedent = std::move(f.modales_du_tour);
  f.modales_du_tour.clear();

  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::Begin("##fenetre", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::PopStyleVar(3);
  {
    Ui ui(ctx, f.id, Rect({0, 0}, vec(io.DisplaySize)), Disposition::haut_bas(), ImGui::GetCurrentWindow());
    if (f.id == ID_RACINE) {
      if (application) {
        application->logique(ctx);
        application->dessiner(ui);
      }
    } else if (f.dessin) {
      f.dessin(ui);
    }
    noter_le_collage(f, ui);
  }
  ImGui::End();
  if (focus_a_la_fin_du_dessin(f, ctx)) encore = true;
  collage_a_la_fin_du_dessin(f, ctx);
  if (rendre_les_touches_laissees(f)) encore = true;
  // ImGui hands the keyboard to an edit asked for by code (SetKeyboardFocusHere) in its next frame,
  // and reports that an edit took or left the keyboard (WantTextInput) in the frame after it did:
  // those frames come at once, not with the next key.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.NavMoveSubmitted || (g.WantTextInputNextFrame == 1) != io.WantTextInput) encore = true;
  ImGui::Render();
  aligner_les_glyphes(ImGui::GetDrawData());

  // ImGui sizes new areas in a hidden first frame: give it the second one. An area sized by its
  // content takes the content's size only in the frame after: when the content grew or shrank,
  // that frame comes at once rather than at the next input (a dialog's buttons would stay cut).
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!w->Active) continue;
    if (w->HiddenFramesCannotSkipItems > 0 || w->HiddenFramesCanSkipItems > 0) encore = true;
    else if ((w->Flags & ImGuiWindowFlags_AlwaysAutoResize) && vec(ImGui::CalcWindowNextAutoFitSize(w)) != vec(w->Size))
      encore = true;
  }

  if (!f.montree || glfwGetWindowAttrib(f.glfw, GLFW_VISIBLE)) {
    ImDrawData* d = ImGui::GetDrawData();
    const std::optional<std::vector<RectPixels>> parties = parties_a_peindre(f, d, lw, lh);
    rendre(f, d, parties ? &*parties : nullptr);
    if (parties) x11_presenter_parties(f.glfw, *parties);
    else glfwSwapBuffers(f.glfw);
    // Unmapped, the window shows nothing of it.
    f.ecran = f.montree ? FenetreNative::Ecran::TourPrecedent : FenetreNative::Ecran::Inconnu;
    // The GL buffers may keep the window's old size until a swap: the first frame at a new size
    // can land in them, shifted and cut, and stay on screen while nothing else moves. Another
    // frame at the same size follows, drawn whole into buffers that took the new one.
    if (lw != f.largeur_presentee || lh != f.hauteur_presentee) {
      f.largeur_presentee = lw;
      f.hauteur_presentee = lh;
      f.ecran = FenetreNative::Ecran::Inconnu;
      encore = true;
    }
    if (f.id != ID_RACINE) jalon("image gl");
  } else {
    // Textures and fonts uploaded in this hidden window's context reach the other contexts
    // only once its commands are flushed (a swap does it for the shown ones).
    glFlush();
    if (f.ecran != FenetreNative::Ecran::Fond) f.ecran = FenetreNative::Ecran::Inconnu;
  }
  if (!f.montree) {
    f.montree = true;
    if (f.visible_voulue) {
      x11_montrer(f.glfw);
      encore = true;  // the first frame went to an unmapped window
    }
  }

  Curseur c = f.curseur_voulu.value_or(curseur_de_imgui(ImGui::GetMouseCursor()));
  if (c != f.curseur_applique) {
    int forme = curseur_glfw(c);
    GLFWcursor*& gc = curseurs[static_cast<int>(c)];
    if (!gc) gc = glfwCreateStandardCursor(forme);
    glfwSetCursor(f.glfw, gc);
    f.curseur_applique = c;
  }
  f.widgets = std::move(f.widgets_en_cours);
  f.widgets_en_cours.clear();
  if (application) application->fin_de_tour(ctx, f.id);

  // A close not cancelled in its frame happens now.
  if (f.infos.fermeture_demandee && !f.fermeture_annulee) {
    if (f.id == ID_RACINE) fin = true;
    else f.a_detruire = true;
  }
  f.fermeture_annulee = false;
  // An edit that took the keyboard in this frame, or never will, lets the keys waiting for it go.
  if (const auto& route = f.clavier_en_route;
      route && ((route->edition != 0 && ImGui::GetCurrentContext()->ActiveId == route->edition) ||
                f.tours >= route->jusqu_au_tour))
    f.clavier_en_route.reset();
  // The input that waited for this frame to pass goes into the next one, as far as its order allows.
  if (reprendre_les_differees(f)) encore = true;
  if (encore) demander(f.id, Duree::zero());
  f.duree_tour = maintenant() - t;
  courante = nullptr;
  return true;
}

}  // namespace boite::detail
