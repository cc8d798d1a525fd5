// The keyboard focus of a window: Tab and Shift+Tab move it between the widgets in the order they
// are drawn, Space and Enter click the focused button, the ring that shows where it is.
#include <algorithm>

#include <imgui_internal.h>

#include "boite/noyau.hpp"

namespace boite::detail {

namespace {

bool sans_repetition(const std::vector<EvenementTouche>& prises) {
  return std::any_of(prises.begin(), prises.end(), [](const EvenementTouche& e) { return !e.repetition; });
}

const Focalisable* chercher(const std::vector<Focalisable>& liste, const std::optional<Id>& id) {
  if (!id) return nullptr;
  const auto it = std::find_if(liste.begin(), liste.end(), [&](const Focalisable& f) { return f.id == *id; });
  return it == liste.end() ? nullptr : &*it;
}

bool popup_ouvert() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

}  // namespace

void Noyau::focus_au_debut_du_tour(FenetreNative& f) {
  FocusClavier& c = f.clavier;
  c.a_activer.reset();
  c.pas_glissiere = 0;
  c.couche = {};
  std::swap(c.du_tour_precedent, c.du_tour);
  c.du_tour.clear();
  // A press of the pointer anywhere ends the keyboard's navigation, as it moves the user's attention.
  // It also cancels a keyboard focus still on its way to an edit (ImGui hands it over in the frame
  // after it is asked for): the edit would take the press from what it points at, and the keys.
  if (f.pointeur.presse[0] || f.pointeur.presse[1] || f.pointeur.presse[2]) {
    c.lacher();
    f.focus_demande.reset();
    f.clavier_en_route.reset();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.NavMoveSubmitted && (g.NavMoveFlags & ImGuiNavMoveFlags_FocusApi)) ImGui::NavMoveRequestCancel();
  }
  // An edit has ImGui's keyboard; an open menu has the keys it needs.
  if (!c.id || c.genre == GenreFocus::Edition || popup_ouvert()) return;
  EntreeDuTour& e = f.entree;
  switch (c.genre) {
    case GenreFocus::Bouton: {
      std::vector<EvenementTouche> prises = e.consommer_sans_commande(Touche::Espace);
      const std::vector<EvenementTouche> entrees = e.consommer_sans_commande(Touche::Entree);
      prises.insert(prises.end(), entrees.begin(), entrees.end());
      if (sans_repetition(prises)) c.a_activer = c.id;
      break;
    }
    case GenreFocus::Case:
      if (sans_repetition(e.consommer_sans_commande(Touche::Espace))) c.a_activer = c.id;
      break;
    case GenreFocus::Glissiere:
      for (Touche t : {Touche::Gauche, Touche::Bas}) c.pas_glissiere -= static_cast<int>(e.consommer_sans_commande(t).size());
      for (Touche t : {Touche::Droite, Touche::Haut}) c.pas_glissiere += static_cast<int>(e.consommer_sans_commande(t).size());
      break;
    case GenreFocus::Edition: break;
  }
  // Escape lets go of the focus. Inside a modal layer the key is left to the layer, whose Escape
  // closes it whatever holds the focus.
  const Focalisable* tenu = chercher(c.du_tour_precedent, c.id);
  const bool dans_une_couche = tenu && tenu->couche != Id{};
  if (dans_une_couche ? e.pressee(Raccourci::seule(Touche::Echap)) : !e.consommer_sans_commande(Touche::Echap).empty()) {
    c.lacher();
    c.a_activer.reset();
  }
}

bool Noyau::focus_a_la_fin_du_dessin(FenetreNative& f, Contexte& ctx) {
  FocusClavier& c = f.clavier;
  c.a_activer.reset();
  bool repeindre = false;
  const Id dessus = f.modales_du_tour.empty() ? Id{} : f.modales_du_tour.back();
  const auto prendre = [&](const Focalisable& cible) {
    c.id = cible.id;
    c.genre = cible.genre;
    if (cible.genre == GenreFocus::Edition && !cible.edition_active) {
      f.focus_demande = FenetreNative::FocusDemande{cible.id};
    } else if (cible.genre != GenreFocus::Edition) {
      // An edit given the keyboard a moment ago must not take it after all.
      f.focus_demande.reset();
      ImGui::NavMoveRequestCancel();
    }
    // A scroll area brings it into view; the window's own content never scrolls.
    if (cible.fenetre->Flags & ImGuiWindowFlags_ChildWindow)
      ImGui::ScrollToRect(cible.fenetre, ImRect(im(cible.rect.min), im(cible.rect.max)), ImGuiScrollFlags_KeepVisibleEdgeY);
    repeindre = true;
  };

  // A focused widget no longer drawn hands the focus to the nearest one drawn before it in its
  // layer that still is (the focus of a closed modal layer goes with it).
  if (c.id && !chercher(c.du_tour, c.id)) {
    const auto& avant = c.du_tour_precedent;
    auto it = std::find_if(avant.begin(), avant.end(), [&](const Focalisable& x) { return x.id == *c.id; });
    const Id couche = it == avant.end() ? Id{} : it->couche;
    c.id.reset();
    while (it != avant.begin()) {
      const Focalisable* reste = chercher(c.du_tour, (--it)->id);
      if (reste && reste->couche == couche) {
        prendre(*reste);
        break;
      }
    }
  }
  // A modal layer above keeps the keyboard from what lies under it.
  if (const Focalisable* tenu = chercher(c.du_tour, c.id); tenu && tenu->couche != dessus) c.id.reset();

  // Tab and Shift+Tab, through the widgets of the topmost modal layer, or of the whole window.
  // An open menu takes them itself.
  if (!popup_ouvert()) {
    std::vector<const Focalisable*> ordre;
    for (const Focalisable& x : c.du_tour)
      if (x.couche == dessus) ordre.push_back(&x);
    auto courant = std::find_if(ordre.begin(), ordre.end(), [](const Focalisable* x) { return x->edition_active; });
    if (courant == ordre.end())
      courant = std::find_if(ordre.begin(), ordre.end(), [&](const Focalisable* x) { return c.id && x->id == *c.id; });
    const Focalisable* edition_active = courant != ordre.end() && (*courant)->edition_active ? *courant : nullptr;
    bool bouge = false;
    for (const EvenementTouche& e : ordre.empty() ? std::vector<EvenementTouche>{}
                                                  : f.entree.consommer_sans_commande(Touche::Tab)) {
      const auto n = static_cast<std::ptrdiff_t>(ordre.size());
      if (courant == ordre.end()) courant = e.mods.maj ? ordre.end() - 1 : ordre.begin();
      else courant = ordre.begin() + ((courant - ordre.begin()) + (e.mods.maj ? n - 1 : 1)) % n;
      bouge = true;
    }
    if (bouge) {
      // The edit that held the keyboard lets go of it, unless Tab came round to it again.
      if (edition_active && edition_active != *courant) ImGui::ClearActiveID();
      prendre(**courant);
      c.anneau = true;
    }
  }

  // The ring around the focused widget, over what the widget painted.
  if (const Focalisable* x = chercher(c.du_tour, c.id); x && c.anneau && x->genre != GenreFocus::Edition) {
    const Couleur couleur = ctx.style().apparence.anneau_focus;
    Peintre(x->fenetre->DrawList, x->clip, ctx, true).rect_contour(x->rect.elargi(3), x->arrondi + 3, {2, couleur});
  }
  return repeindre;
}

}  // namespace boite::detail
