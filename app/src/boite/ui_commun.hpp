// What the drawing areas' files share (ui.cpp, champs.cpp): a widget entered in the window's focus
// order, whether the keyboard is on it or activated it, and the extent an ImGui window keeps of
// its content.
#pragma once

#include <algorithm>
#include <vector>

#include <imgui_internal.h>

#include "boite/noyau.hpp"

namespace boite::detail {

// Enters a widget in the window's focus order of this frame, once per id.
inline void inscrire(const Contexte& ctx, Id id, const Rect& r, GenreFocus genre, bool edition_active = false) {
  FenetreNative* f = ctx.noyau().courante;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // A menu's items move with its own arrows, not with Tab.
  if (!f || !w || (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip))) return;
  std::vector<Focalisable>& liste = f->clavier.du_tour;
  if (std::any_of(liste.begin(), liste.end(), [&](const Focalisable& x) { return x.id == id; })) return;
  Rect clip(vec(w->ClipRect.Min), vec(w->ClipRect.Max));
  // The ring lies around the widget: past the edge of a floating area, not of a scroll area.
  if (!(w->Flags & ImGuiWindowFlags_ChildWindow)) clip = clip.elargi(4);
  liste.push_back({id, genre, f->clavier.couche, r, ctx.style().apparence.repos.arrondi, w, clip, edition_active});
}

// The keyboard is on the widget (Tab moved it there).
inline bool focus_clavier(const Contexte& ctx, Id id) {
  const FenetreNative* f = ctx.noyau().courante;
  return f && f->clavier.id == id;
}

// The widget was clicked from the keyboard in this frame (reported once).
inline bool active_au_clavier(const Contexte& ctx, Id id) {
  FenetreNative* f = ctx.noyau().courante;
  if (!f || f->clavier.a_activer != id) return false;
  f->clavier.a_activer.reset();
  return true;
}

// The ImGui window keeps the extent of its content for areas that size themselves.
inline void etendre(ImGuiWindow* w, const Rect& r) {
  if (!w || r.est_vide()) return;
  w->DC.CursorMaxPos = ImMax(w->DC.CursorMaxPos, im(r.max));
}

}  // namespace boite::detail
