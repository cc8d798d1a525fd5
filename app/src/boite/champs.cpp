// Drawing areas' editors, through ImGui's own: one-line and multi-line text edits (their keyboard
// handed over, their caret kept, Ctrl+Shift+Z, a paste past their cap refused), dragged values,
// sliders and checkboxes; the keyboard given to an edit, and where it stands.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "boite/noyau.hpp"
#include "boite/ui_commun.hpp"

namespace boite {

using detail::active_au_clavier;
using detail::etendre;
using detail::focus_clavier;
using detail::im;
using detail::imid;
using detail::inscrire;

namespace {

// The edit under id, ImGui's `libelle` drawn next, takes ImGui's keyboard when the window asked for
// it. Given it afresh, it starts as it did the first time (ImGui would take up again the last edit
// of that id where it left it): a line with its whole text selected, several lines with the caret
// after their last character (see suivre_le_curseur). Given it back, it goes on where it left it:
// from ImGui's state while ImGui still holds it, else, for several lines, from where its caret and
// selection were last seen.
void clavier_si_demande(detail::FenetreNative* f, Id id, const char* libelle) {
  if (!f || !f->focus_demande || f->focus_demande->id != id) return;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiID edition = ImGui::GetID(libelle);
  if (!f->focus_demande->rendu) {
    if (g.ActiveId != edition && g.InputTextState.ID == edition) g.InputTextState.ID = 0;
    f->places_des_curseurs.erase(edition);
  }
  ImGui::SetKeyboardFocusHere();
  f->focus_demande.reset();
  // ImGui hands it over in the next frame: the keys wait for it until then.
  f->clavier_en_route = detail::FenetreNative::ClavierEnRoute{edition, f->tours + 1};
}

// What a multi-line edit's callback follows its caret with.
struct SuiviDuCurseur {
  bool neuf;  // ImGui holds no state of its own for the edit before the call
  detail::FenetreNative* fenetre;
  ImGuiID edition;
};

// Each frame a multi-line edit holds the keyboard, notes where its caret and selection stand. ImGui
// starts the edit with its caret before its first character, even when code hands it the keyboard:
// in the frame it takes the keyboard from code with a state made anew, this puts them back where
// they were last noted when the edit was given the keyboard back, else the caret after the last
// character.
int suivre_le_curseur(ImGuiInputTextCallbackData* d) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const SuiviDuCurseur& suivi = *static_cast<const SuiviDuCurseur*>(d->UserData);
  if (!suivi.fenetre) return 0;
  auto& places = suivi.fenetre->places_des_curseurs;
  if (suivi.neuf && g.ActiveIdIsJustActivated && g.NavActivateInputId == g.ActiveId) {
    detail::FenetreNative::PlaceDuCurseur place{d->BufTextLen, d->BufTextLen, d->BufTextLen};
    if (const auto p = places.find(suivi.edition); p != places.end()) place = p->second;
    d->CursorPos = std::min(place.curseur, d->BufTextLen);
    d->SelectionStart = std::min(place.debut, d->BufTextLen);
    d->SelectionEnd = std::min(place.fin, d->BufTextLen);
  }
  places[suivi.edition] = {d->CursorPos, d->SelectionStart, d->SelectionEnd};
  return 0;
}

// The ImGui ids of the one-line and the multi-line edits under an id of ours.
ImGuiID id_texte(Id id) { return ImHashStr("##texte", 0, imid(id)); }
ImGuiID id_lignes(Id id) { return ImHashStr("##lignes", 0, imid(id)); }

// Ctrl+Shift+Z redoes in an edit as it does in the program's windows, where ImGui's edits know only
// Ctrl+Y on this desktop: for the call of the edit holding the keyboard, the press is taken from the
// frame's keys and shown to ImGui as Ctrl+Y. The frame holds no other key that acts on a text (they
// come one a frame, saisie.cpp), so Shift let go for the call changes nothing else.
class RetablirParCtrlMajZ {
 public:
  RetablirParCtrlMajZ(detail::FenetreNative* f, ImGuiID edition) {
    if (!f || ImGui::GetCurrentContext()->ActiveId != edition) return;
    if (!f->entree.consommer(Raccourci::ctrl_maj(Touche::Z))) return;
    ImGuiIO& io = ImGui::GetIO();
    actif_ = true;
    maj_ = io.KeyShift;
    mods_ = io.KeyMods;
    bas_ = io.KeysDown[y_];
    duree_ = io.KeysDownDuration[y_];
    io.KeyShift = false;
    io.KeyMods &= ~ImGuiKeyModFlags_Shift;
    io.KeysDown[y_] = true;
    io.KeysDownDuration[y_] = 0.0f;  // pressed in this frame
  }
  ~RetablirParCtrlMajZ() {
    if (!actif_) return;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyShift = maj_;
    io.KeyMods = mods_;
    io.KeysDown[y_] = bas_;
    io.KeysDownDuration[y_] = duree_;
  }
  RetablirParCtrlMajZ(const RetablirParCtrlMajZ&) = delete;
  RetablirParCtrlMajZ& operator=(const RetablirParCtrlMajZ&) = delete;

 private:
  const int y_ = detail::place_de_lettre(Touche::Y);
  bool actif_ = false;
  bool maj_ = false;
  ImGuiKeyModFlags mods_ = 0;
  bool bas_ = false;
  float duree_ = -1.0f;
};

// ImGui takes a click or a drag above a multi-line edit's first row, in the edit's top margin, to
// its very start, wherever it lies across; and one beside the edit as a click elsewhere. For the
// call of the edit, a pointer over that margin, or beside the edit in the area around it that is
// the edit's (`autour`), is shown to ImGui at the nearest point of the edit below its top margin
// instead: it goes where it would on the row, after the line's end right of it. Beside the edit,
// ImGui finds the pointer over the edit's own window (where it draws its lines) as well, unless
// another window lies over the area there.
class PointeurDansLeChamp {
 public:
  PointeurDansLeChamp(const Rect& champ, float marge_haute, const Rect& autour, ImGuiID edition) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiIO& io = g.IO;
    const Vec2 p = detail::vec(io.MousePos);
    if (!champ.contient(p) && !autour.contient(p)) return;
    // ImGui's rectangles hold their top and left edges only: the nearest point is inside the others.
    const float bas = std::max(champ.min.y, champ.max.y - 1), droite = std::max(champ.min.x, champ.max.x - 1);
    const Vec2 q{std::clamp(p.x, champ.min.x, droite), std::clamp(p.y, std::min(champ.min.y + marge_haute, bas), bas)};
    if (q == p) return;
    pointeur_ = io.MousePos;
    io.MousePos = im(q);
    if (champ.contient(p) || g.HoveredWindow != g.CurrentWindow) return;
    for (ImGuiWindow* w : g.Windows)
      if (w->ChildId == edition && w->ParentWindow == g.CurrentWindow) {
        survolee_ = std::exchange(g.HoveredWindow, w);
        break;
      }
  }
  ~PointeurDansLeChamp() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (pointeur_) g.IO.MousePos = *pointeur_;
    if (survolee_) g.HoveredWindow = survolee_;
  }
  PointeurDansLeChamp(const PointeurDansLeChamp&) = delete;
  PointeurDansLeChamp& operator=(const PointeurDansLeChamp&) = delete;

 private:
  std::optional<ImVec2> pointeur_;    // the pointer's own place, while it is moved
  ImGuiWindow* survolee_ = nullptr;   // the window ImGui found it over, while it is changed
};

// The body font at its size, for ImGui's own widgets; pops what it pushed when it goes.
class PoliceImGui {
 public:
  PoliceImGui(Contexte& ctx, Police p) : f_(ctx.noyau().police(p)) {
    if (!f_) return;
    ImGui::PushFont(f_);
    ImGui::SetWindowFontScale(ctx.hauteur_ligne(p) / f_->FontSize);
  }
  ~PoliceImGui() {
    if (!f_) return;
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
  }
  PoliceImGui(const PoliceImGui&) = delete;
  PoliceImGui& operator=(const PoliceImGui&) = delete;
  bool valide() const { return f_ != nullptr; }

 private:
  ImFont* f_;
};
}  // namespace

Reponse Ui::champ_de_texte(const Rect& r, std::string& texte, Id id, std::string_view indice, Couleur couleur_indice,
                           Police p, Couleur couleur_texte) {
  Reponse rep;
  rep.rect = r;
  rep.id = id;
  ImFont* f = ctx_.noyau().police(p);
  if (!f) return rep;
  float taille = ctx_.hauteur_ligne(p);
  auto* fen = ctx_.noyau().courante;
  ImGui::SetCursorScreenPos(im(r.min));
  ImGui::PushFont(f);
  ImGui::SetWindowFontScale(taille / f->FontSize);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, std::max(0.0f, (r.hauteur() - taille) / 2)));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, couleur_indice.pour_rendu());
  ImGui::PushStyleColor(ImGuiCol_Text, couleur_texte.pour_rendu());
  ImGui::PushOverrideID(imid(id));
  clavier_si_demande(fen, id, "##texte");
  ImGui::SetNextItemWidth(r.largeur());
  std::string ind(indice);
  {
    const RetablirParCtrlMajZ retablir(fen, id_texte(id));
    rep.modifie = ImGui::InputTextWithHint("##texte", ind.c_str(), &texte);
  }
  rep.sensible = true;
  rep.survole = ImGui::IsItemHovered();
  rep.focus = ImGui::IsItemActive();
  rep.clique = ImGui::IsItemClicked(0);
  inscrire(ctx_, id, r, detail::GenreFocus::Edition, rep.focus);
  ImGui::PopID();
  ImGui::PopStyleColor(5);
  ImGui::PopStyleVar(2);
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  etendre(fenetre_, r);
  ctx_.decrire(id, r, Role::ChampDeTexte, texte.empty() ? indice : std::string_view(texte), true, std::nullopt);
  return rep;
}

Reponse Ui::champ_multiligne(const Rect& r, std::string& texte, Id id, std::string_view indice, Couleur couleur_indice,
                             Police p, Couleur couleur_texte, const PlafondDuTexte& plafond, const Rect& autour) {
  return champ_de_lignes(r, texte, id, indice, couleur_indice, p, couleur_texte, GenreDeLignes::Saisie, {6, 5}, plafond,
                         autour);
}

Reponse Ui::texte_en_lignes(const Rect& r, std::string& texte, Id id, std::string_view indice, Couleur couleur_indice,
                            Police p, Couleur couleur_texte) {
  return champ_de_lignes(r, texte, id, indice, couleur_indice, p, couleur_texte, GenreDeLignes::Texte, {0, 0}, {},
                         Rect::rien());
}

Reponse Ui::champ_de_lignes(const Rect& r, std::string& texte, Id id, std::string_view indice, Couleur couleur_indice,
                            Police p, Couleur couleur_texte, GenreDeLignes genre, Vec2 marges,
                            const PlafondDuTexte& plafond, const Rect& autour) {
  Reponse rep;
  rep.rect = r;
  rep.id = id;
  ImFont* f = ctx_.noyau().police(p);
  if (!f) return rep;
  const float taille = ctx_.hauteur_ligne(p);
  auto* fen = ctx_.noyau().courante;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiID iid = id_lignes(id);
  // Enter without Shift ends the edit: the key is taken from the editor, which would break the line.
  // Tab writes a space, as a pasted tab does, rather than take the keyboard out of the text.
  bool entree = false;
  if (genre == GenreDeLignes::Saisie && fen && g.ActiveId == iid) {
    for (EvenementTouche& e : fen->entree.evenements) {
      if (e.consomme || !e.enfoncee || e.mods.ctrl || e.mods.alt || e.mods.super) continue;
      if (e.touche == Touche::Entree && !e.mods.maj) entree = true;
      else if (e.touche == Touche::Tab) ImGui::GetIO().AddInputCharacter(' ');
      else continue;
      e.consomme = true;
      if (fen->entree.sur_consommation) fen->entree.sur_consommation(e.code);
    }
  }
  ImGui::SetCursorScreenPos(im(r.min));
  ImGui::PushFont(f);
  ImGui::SetWindowFontScale(taille / f->FontSize);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, im(marges));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_Text, couleur_texte.pour_rendu());
  ImGui::PushOverrideID(imid(id));
  clavier_si_demande(fen, id, "##lignes");
  SuiviDuCurseur suivi{g.InputTextState.ID != iid, fen, iid};
  if (fen) ctx_.noyau().borner_le_collage(*fen, iid, r, plafond);
  {
    const RetablirParCtrlMajZ retablir(fen, iid);
    const PointeurDansLeChamp pointeur(r, marges.y, autour, iid);
    // A line longer than the field scrolls it sideways, so that the caret stays in view.
    rep.modifie = ImGui::InputTextMultiline("##lignes", &texte, im(r.taille()), ImGuiInputTextFlags_CallbackAlways,
                                            suivre_le_curseur, &suivi);
  }
  rep.sensible = true;
  rep.survole = ImGui::IsItemHovered();
  rep.clique = ImGui::IsItemClicked(0);
  rep.focus = ImGui::IsItemActive();
  rep.valide = entree;
  inscrire(ctx_, id, r, detail::GenreFocus::Edition, rep.focus);
  ImGui::PopID();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  if (texte.empty() && !indice.empty())
    ImGui::GetWindowDrawList()->AddText(im(r.min + marges), couleur_indice.pour_rendu(), indice.data(),
                                        indice.data() + indice.size());
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  etendre(fenetre_, r);
  ctx_.decrire(id, r, Role::ChampDeTexte, texte.empty() ? indice : std::string_view(texte), true, std::nullopt);
  return rep;
}

Reponse Ui::valeur_glissee(const Rect& r, std::uint32_t& valeur, std::uint32_t min, std::uint32_t max, float vitesse, Id id) {
  Reponse rep;
  rep.rect = r;
  rep.id = id;
  ImGui::SetCursorScreenPos(im(r.min));
  ImFont* f = ctx_.noyau().police(ctx_.style().police(StyleTexte::Corps));
  if (f) ImGui::PushFont(f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      ImVec2(4, std::max(0.0f, (r.hauteur() - ImGui::GetFontSize()) / 2)));
  ImGui::PushOverrideID(imid(id));
  // Given the keyboard, the field takes a typed value.
  clavier_si_demande(ctx_.noyau().courante, id, "##valeur");
  ImGui::SetNextItemWidth(r.largeur());
  // Edited as a signed 64-bit number, so that a typed value below the range or past 32 bits is
  // clamped to the range rather than wrapped round.
  std::int64_t v = valeur;
  const std::int64_t bas = min, haut = max;
  ImGui::DragScalar("##valeur", ImGuiDataType_S64, &v, vitesse, &bas, &haut, "%lld", ImGuiSliderFlags_AlwaysClamp);
  v = std::clamp(v, bas, haut);
  rep.modifie = static_cast<std::uint32_t>(v) != valeur;
  valeur = static_cast<std::uint32_t>(v);
  rep.sensible = true;
  rep.survole = ImGui::IsItemHovered();
  rep.focus = ImGui::IsItemActive();
  inscrire(ctx_, id, r, detail::GenreFocus::Edition, rep.focus);
  ImGui::PopID();
  ImGui::PopStyleVar();
  if (f) ImGui::PopFont();
  etendre(fenetre_, r);
  ctx_.decrire(id, r, Role::ChampDeTexte, std::to_string(valeur), true, std::nullopt);
  return rep;
}

Reponse Ui::glissiere(const Rect& r, float& valeur, float min, float max, float pas, std::string_view affichage,
                      float largeur_valeur, Id id) {
  Reponse rep;
  rep.id = id;
  // The value is written beside the track, left-aligned in its column: the knob never covers it.
  const float ecart = largeur_valeur > 0 ? espacement_.x : 0;
  const Rect piste(r.min, {std::max(r.min.x, r.max.x - largeur_valeur - ecart), r.max.y});
  rep.rect = piste;
  const Police police_valeur = ctx_.style().police(StyleTexte::Corps);
  PoliceImGui police(ctx_, police_valeur);
  ImGui::SetCursorScreenPos(im(piste.min));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, std::max(0.0f, (piste.hauteur() - ImGui::GetFontSize()) / 2)));
  ImGui::PushOverrideID(imid(id));
  ImGui::SetNextItemWidth(piste.largeur());
  float v = valeur;
  // No text in the track; typing a value would parse it through the format, which holds no number:
  // dragging only.
  if (ImGui::SliderFloat("##glissiere", &v, min, max, "", ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput)) {
    // Only a move of the user's is put on a step: a value read from elsewhere stays as it is.
    if (pas > 0) v = min + std::round((v - min) / pas) * pas;
    v = std::clamp(v, min, max);
    rep.modifie = v != valeur;
    valeur = v;
  }
  rep.sensible = true;
  rep.survole = ImGui::IsItemHovered();
  rep.glisse = ImGui::IsItemActive();
  inscrire(ctx_, id, piste, detail::GenreFocus::Glissiere);
  rep.focus = rep.glisse || focus_clavier(ctx_, id);
  // The arrows move the focused slider by its step (a hundredth of the range without one).
  if (const auto* fen = ctx_.noyau().courante; fen && fen->clavier.pas_glissiere != 0 && focus_clavier(ctx_, id)) {
    const float pas_clavier = pas > 0 ? pas : (max - min) / 100;
    float w = valeur + static_cast<float>(fen->clavier.pas_glissiere) * pas_clavier;
    if (pas > 0) w = min + std::round((w - min) / pas) * pas;
    w = std::clamp(w, min, max);
    rep.modifie = rep.modifie || w != valeur;
    valeur = w;
  }
  ImGui::PopID();
  ImGui::PopStyleVar();
  etendre(fenetre_, r);
  ctx_.decrire(id, piste, Role::Autre, affichage, true, std::nullopt);
  if (largeur_valeur > 0) {
    const Apparence& a = ctx_.style().apparence;
    const Rect texte = peintre().texte({piste.max.x + ecart, piste.centre().y}, {0, 0.5f}, affichage, police_valeur,
                                       a.texte.value_or(a.non_interactif.texte.couleur));
    ctx_.decrire(id.avec("valeur"), texte, Role::Libelle, affichage, true, std::nullopt);
  }
  return rep;
}

Reponse Ui::case_a_cocher(bool& valeur, std::string_view libelle, Id id, Police p, Couleur couleur_texte,
                          Couleur couleur_bord) {
  PoliceImGui police(ctx_, p);
  // The label keeps the gap between items from its box.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing,
                      ImVec2(ctx_.style().espacement.x, ImGui::GetStyle().ItemInnerSpacing.y));
  const ImGuiStyle& st = ImGui::GetStyle();
  const float carre = ImGui::GetFontSize() + 2 * st.FramePadding.y;
  const Galerie g = ctx_.disposer(libelle, p, couleur_texte);
  const Vec2 taille{carre + st.ItemInnerSpacing.x + g.taille.x, std::max(carre, g.taille.y)};
  ++compteur_;
  Reponse rep;
  rep.rect = placer(taille);
  rep.id = id;
  ImGui::SetCursorScreenPos(im(rep.rect.min));
  ImGui::PushStyleColor(ImGuiCol_Text, couleur_texte.pour_rendu());
  // Outlined, so that an empty box shows on a background of its own colour.
  ImGui::PushStyleColor(ImGuiCol_Border, couleur_bord.pour_rendu());
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushOverrideID(imid(id));
  const std::string etiquette = std::string(libelle) + "##case";
  rep.modifie = ImGui::Checkbox(etiquette.c_str(), &valeur);
  inscrire(ctx_, id, rep.rect, detail::GenreFocus::Case);
  if (active_au_clavier(ctx_, id)) {
    valeur = !valeur;
    rep.modifie = !rep.modifie;
  }
  rep.clique = rep.modifie;
  rep.focus = focus_clavier(ctx_, id);
  rep.sensible = true;
  rep.survole = ImGui::IsItemHovered();
  ImGui::PopID();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  ctx_.decrire(id, rep.rect, Role::CaseACocher, libelle, true, valeur);
  return rep;
}

void Ui::donner_focus(Id id) { demander_le_clavier(id, false); }
void Ui::rendre_focus(Id id) { demander_le_clavier(id, true); }

void Ui::demander_le_clavier(Id id, bool rendu) {
  if (auto* f = ctx_.noyau().courante) {
    f->focus_demande = detail::FenetreNative::FocusDemande{id, rendu};
    // Until the edit holds it, what is typed waits for it (saisie.cpp); it is drawn in this frame
    // or the next, and takes the keyboard in the frame after.
    f->clavier_en_route = detail::FenetreNative::ClavierEnRoute{0, f->tours + 2};
    // The keyboard goes to the edit: a widget Tab moved to no longer takes Space or Enter.
    if (f->clavier.id != id) f->clavier.lacher();
  }
  ctx_.repeindre();
}

bool Ui::a_le_focus(Id id) const {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (g && (g->ActiveId == id_texte(id) || g->ActiveId == id_lignes(id))) return true;
  // An edit the keyboard moved to holds the focus once ImGui's keyboard is there, as above.
  const detail::FenetreNative* f = ctx_.noyau().courante;
  return f && f->clavier.id == id && f->clavier.genre != detail::GenreFocus::Edition;
}

float Ui::place_de_la_note(Id id) const {
  const detail::FenetreNative* f = ctx_.noyau().courante;
  if (!f) return 0;
  const detail::Noyau& n = ctx_.noyau();
  return std::max(n.place_de_la_note(*f, id_texte(id), ctx_), n.place_de_la_note(*f, id_lignes(id), ctx_));
}

EtatDuClavier Ui::clavier_de(Id id) const {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  const detail::FenetreNative* f = ctx_.noyau().courante;
  if (!g || !f) return EtatDuClavier::Libre;
  const ImGuiID texte = id_texte(id), lignes = id_lignes(id);
  if (g->ActiveId == texte || g->ActiveId == lignes) return EtatDuClavier::Tenu;
  if ((f->focus_demande && f->focus_demande->id == id) ||
      (f->clavier_en_route && (f->clavier_en_route->edition == texte || f->clavier_en_route->edition == lignes)))
    return EtatDuClavier::EnRoute;
  const std::vector<detail::Focalisable>& dessines = f->clavier.du_tour;
  const auto autre_edition = [&](const detail::Focalisable& x) { return x.edition_active && x.id != id; };
  if (std::any_of(dessines.begin(), dessines.end(), autre_edition)) return EtatDuClavier::AutreEdition;
  return EtatDuClavier::Libre;
}

}  // namespace boite
