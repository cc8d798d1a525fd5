// The toolkit's default looks, and each window's ImGui style made from the style in use.
#include <imgui_internal.h>

#include "boite/noyau.hpp"

namespace boite {

namespace {

// Goes through the packed 32-bit colour that pour_rendu gives, which ColorConvertU32ToFloat4 then
// splits into four floats from 0 to 1 in ImGui's channel order.
ImVec4 v4(Couleur c) {
  ImU32 u = c.pour_rendu();
  return ImGui::ColorConvertU32ToFloat4(u);
}

// Every default visual leaves expansion at 0; only the two fills, the outline, the text line and
// the rounding differ between states.
VisuelWidget visuel(Couleur faible, Couleur fond, Trait contour, Trait texte, float arrondi) {
  return {faible, fond, contour, texte, arrondi, 0};
}

}  // namespace

// Only the appearance is filled here; the text fonts, spacings, margins, tooltip delay and
// animation length keep the member initialisers of Style, so both modes share them.
Style style_par_defaut(Mode mode) {
  Style s;
  Apparence& a = s.apparence;
  if (mode == Mode::Sombre) {
    a.sombre = true;
    a.fond_panneau = Couleur::opaque(27, 27, 27);
    a.fond_fenetre = Couleur::opaque(27, 27, 27);
    a.contour_fenetre = {1, Couleur::opaque(60, 60, 60)};
    a.fond_extreme = Couleur::opaque(10, 10, 10);
    a.fond_rayures = Couleur::opaque(32, 32, 32);
    a.lien = Couleur::opaque(90, 170, 255);
    a.erreur = Couleur::opaque(255, 0, 0);
    a.fond_selection = Couleur::opaque(0, 92, 128);
    a.contour_selection = {1, Couleur::opaque(192, 222, 255)};
    a.curseur_texte = Couleur::opaque(192, 222, 255);
    a.anneau_focus = Couleur::opaque(90, 170, 255);
    // In Ombre's field order: offset 10 right and 20 down, blur 15, no spread; the light mode
    // keeps this geometry and only lowers the alpha from 96 to 25.
    a.ombre_fenetre = {{10, 20}, 15, 0, Couleur::premultipliee(0, 0, 0, 96)};
    a.ombre_popup = {{6, 10}, 8, 0, Couleur::premultipliee(0, 0, 0, 96)};
    a.non_interactif = visuel(Couleur::opaque(27, 27, 27), Couleur::opaque(27, 27, 27), {1, Couleur::opaque(60, 60, 60)},
                              {1, Couleur::opaque(140, 140, 140)}, 2);
    // An empty Trait has width 0, so a button at rest is drawn without an outline in either mode.
    a.repos = visuel(Couleur::opaque(45, 45, 45), Couleur::opaque(60, 60, 60), {}, {1, Couleur::opaque(180, 180, 180)}, 2);
    a.survole = visuel(Couleur::opaque(70, 70, 70), Couleur::opaque(70, 70, 70), {1, Couleur::opaque(150, 150, 150)},
                       {1.5f, Couleur::opaque(240, 240, 240)}, 3);
    a.actif = visuel(Couleur::opaque(55, 55, 55), Couleur::opaque(55, 55, 55), {1, Couleur::opaque(255, 255, 255)},
                     {2, Couleur::opaque(255, 255, 255)}, 2);
  } else {
    a.sombre = false;
    a.fond_panneau = Couleur::opaque(248, 248, 248);
    a.fond_fenetre = Couleur::opaque(248, 248, 248);
    a.contour_fenetre = {1, Couleur::opaque(190, 190, 190)};
    a.fond_extreme = Couleur::opaque(255, 255, 255);
    a.fond_rayures = Couleur::opaque(235, 235, 235);
    a.lien = Couleur::opaque(0, 155, 255);
    a.erreur = Couleur::opaque(255, 0, 0);
    a.fond_selection = Couleur::opaque(144, 209, 255);
    a.contour_selection = {1, Couleur::opaque(0, 83, 125)};
    a.curseur_texte = Couleur::opaque(0, 83, 125);
    a.anneau_focus = Couleur::opaque(0, 155, 255);
    a.ombre_fenetre = {{10, 20}, 15, 0, Couleur::premultipliee(0, 0, 0, 25)};
    a.ombre_popup = {{6, 10}, 8, 0, Couleur::premultipliee(0, 0, 0, 25)};
    a.non_interactif = visuel(Couleur::opaque(248, 248, 248), Couleur::opaque(248, 248, 248),
                              {1, Couleur::opaque(190, 190, 190)}, {1, Couleur::opaque(80, 80, 80)}, 2);
    a.repos = visuel(Couleur::opaque(230, 230, 230), Couleur::opaque(230, 230, 230), {}, {1, Couleur::opaque(60, 60, 60)}, 2);
    a.survole = visuel(Couleur::opaque(220, 220, 220), Couleur::opaque(220, 220, 220), {1, Couleur::opaque(105, 105, 105)},
                       {1.5f, Couleur::opaque(0, 0, 0)}, 3);
    a.actif = visuel(Couleur::opaque(165, 165, 165), Couleur::opaque(165, 165, 165), {1, Couleur::opaque(0, 0, 0)},
                     {2, Couleur::opaque(0, 0, 0)}, 2);
  }
  // Copied after the branch, so in both modes an open widget (a menu or combo whose popup shows)
  // looks exactly like a pressed one.
  a.ouvert = a.actif;
  // Both roundings equal Apparence's own defaults; setting them here keeps a default style
  // complete even if those defaults change.
  a.arrondi_fenetre = 6;
  a.arrondi_menu = 6;
  return s;
}

namespace detail {

// ImGui's own widgets (text edits, drag fields, scroll bars) read these.
void Noyau::appliquer_style(FenetreNative& f) {
  // The desktop's preference may arrive at any time and change the mode without a new style.
  Mode m = mode();
  // The ImGui style is rebuilt only when the program installed new styles (a higher generation) or
  // the mode flipped. Both marks are stored first, so a window already at this generation and mode
  // skips the work on later frames.
  if (f.generation_style == generation_style && f.mode_style == m) return;
  f.generation_style = generation_style;
  f.mode_style = m;
  // The styles array is indexed by the mode's value: Clair is 0 and Sombre is 1.
  const Style& s = styles[static_cast<int>(m)];
  const Apparence& a = s.apparence;
  // Starting from ImGui's dark or light preset gives every colour slot not set below a value
  // matching the mode.
  ImGuiStyle st;
  if (a.sombre) ImGui::StyleColorsDark(&st);
  else ImGui::StyleColorsLight(&st);
  st.WindowPadding = ImVec2(s.marge_fenetre, s.marge_fenetre);
  st.WindowRounding = a.arrondi_fenetre;
  st.WindowBorderSize = a.contour_fenetre.largeur;
  st.PopupRounding = a.arrondi_menu;
  st.PopupBorderSize = a.contour_fenetre.largeur;
  // Frames, grabs and tabs all take the rounding of a widget at rest, so ImGui's controls match
  // the toolkit's buttons.
  st.FrameRounding = a.repos.arrondi;
  st.FramePadding = ImVec2(s.marge_bouton.x, s.marge_bouton.y);
  // ImGui's frames left outlined here are the sliders' tracks and the number fields: outlined in
  // the windows' line colour, they show on a panel of their own fill's colour. Text edits and
  // check boxes set their own.
  st.FrameBorderSize = a.contour_fenetre.largeur;
  st.ItemSpacing = ImVec2(s.espacement.x, s.espacement.y);
  // Half the outer spacing: with the default espacement {8, 6} this gives {4, 3}.
  st.ItemInnerSpacing = ImVec2(s.espacement.x / 2, s.espacement.y / 2);
  st.GrabRounding = a.repos.arrondi;
  st.ScrollbarRounding = 8;
  st.ChildRounding = a.arrondi_fenetre;
  st.TabRounding = a.repos.arrondi;
  // Curves are cut into segments in points: as fine in pixels whatever the scale.
  st.CircleTessellationMaxError /= echelle;
  st.CurveTessellationTol /= echelle;
  // An explicit text colour wins; otherwise the text of non-interactive widgets is used, grey 140
  // in the default dark style and 80 in the light one.
  Couleur texte = a.texte.value_or(a.non_interactif.texte.couleur);
  st.Colors[ImGuiCol_Text] = v4(texte);
  // Disabled text is the text colour at rest passed through multipliee(0.6f).
  st.Colors[ImGuiCol_TextDisabled] = v4(a.repos.texte.couleur.multipliee(0.6f));
  st.Colors[ImGuiCol_WindowBg] = v4(a.fond_panneau);
  st.Colors[ImGuiCol_ChildBg] = v4(Couleur::transparente());
  st.Colors[ImGuiCol_PopupBg] = v4(a.fond_fenetre);
  st.Colors[ImGuiCol_Border] = v4(a.contour_fenetre.couleur);
  st.Colors[ImGuiCol_BorderShadow] = v4(Couleur::transparente());
  // All three frame states share the inset fill, so text edits and drag fields keep their fill
  // while hovered or dragged.
  st.Colors[ImGuiCol_FrameBg] = v4(a.fond_extreme);
  st.Colors[ImGuiCol_FrameBgHovered] = v4(a.fond_extreme);
  st.Colors[ImGuiCol_FrameBgActive] = v4(a.fond_extreme);
  st.Colors[ImGuiCol_Button] = v4(a.repos.fond);
  st.Colors[ImGuiCol_ButtonHovered] = v4(a.survole.fond);
  st.Colors[ImGuiCol_ButtonActive] = v4(a.actif.fond);
  st.Colors[ImGuiCol_Header] = v4(a.repos.fond);
  st.Colors[ImGuiCol_HeaderHovered] = v4(a.survole.fond);
  st.Colors[ImGuiCol_HeaderActive] = v4(a.actif.fond);
  st.Colors[ImGuiCol_CheckMark] = v4(a.lien);
  st.Colors[ImGuiCol_SliderGrab] = v4(a.repos.fond_faible);
  st.Colors[ImGuiCol_SliderGrabActive] = v4(a.survole.fond_faible);
  st.Colors[ImGuiCol_ScrollbarBg] = v4(Couleur::transparente());
  st.Colors[ImGuiCol_ScrollbarGrab] = v4(a.repos.fond_faible);
  st.Colors[ImGuiCol_ScrollbarGrabHovered] = v4(a.survole.fond_faible);
  st.Colors[ImGuiCol_ScrollbarGrabActive] = v4(a.actif.fond_faible);
  st.Colors[ImGuiCol_Separator] = v4(a.non_interactif.contour.couleur);
  st.Colors[ImGuiCol_TextSelectedBg] = v4(a.fond_selection);
  st.Colors[ImGuiCol_NavHighlight] = v4(a.contour_selection.couleur);
  st.Colors[ImGuiCol_ModalWindowDimBg] = v4(Couleur::transparente());
  // GetStyle returns the style of the ImGui context that is current, so the result lands in
  // whichever context is current when this runs.
  ImGui::GetStyle() = st;
}

}  // namespace detail

}  // namespace boite
