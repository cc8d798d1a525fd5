// Drawing areas: layout, interaction, labels, tooltips, floating areas, menus, modals (their
// editors: champs.cpp).
#include <algorithm>

#include <imgui_internal.h>

#include "boite/noyau.hpp"
#include "boite/ui_commun.hpp"

namespace boite {

using detail::active_au_clavier;
using detail::etendre;
using detail::focus_clavier;
using detail::im;
using detail::imid;
using detail::inscrire;
using detail::vec;

namespace {
ImRect imr(const Rect& r) { return ImRect(im(r.min), im(r.max)); }
}  // namespace

Ui::Ui(Contexte ctx, Id id, Rect rect_max, Disposition d, ImGuiWindow* fenetre_imgui)
    : ctx_(std::move(ctx)), id_(id), rect_max_(rect_max), disposition_(d), fenetre_(fenetre_imgui) {
  espacement_ = ctx_.style().espacement;
  switch (d.direction) {
    case Direction::GaucheDroite: curseur_ = rect_max.min; break;
    case Direction::DroiteGauche: curseur_ = {rect_max.max.x, rect_max.min.y}; break;
    case Direction::HautBas: curseur_ = rect_max.min; break;
    case Direction::BasHaut: curseur_ = {rect_max.min.x, rect_max.max.y}; break;
  }
  utilise_ = Rect::rien();
}

Id Ui::id_auto() { return id_.avec(++compteur_); }

Rect Ui::rect_disponible() const {
  Rect r = rect_max_;
  float ex = premier_ ? 0 : espacement_.x, ey = premier_ ? 0 : espacement_.y;
  switch (disposition_.direction) {
    case Direction::GaucheDroite: r.min.x = curseur_.x + ex; break;
    case Direction::DroiteGauche: r.max.x = curseur_.x - ex; break;
    case Direction::HautBas: r.min.y = curseur_.y + ey; break;
    case Direction::BasHaut: r.max.y = curseur_.y - ey; break;
  }
  if (r.max.x < r.min.x) r.max.x = r.min.x;
  if (r.max.y < r.min.y) r.max.y = r.min.y;
  return r;
}

void Ui::fixer_largeur(float l) {
  rect_max_.max.x = rect_max_.min.x + l;
  marquer(Rect(rect_max_.min, {rect_max_.min.x + l, rect_max_.min.y}));
}

Rect Ui::placer(Vec2 t) {
  Rect d = rect_disponible();
  auto croise = [&](float debut, float fin, float taille) {
    switch (disposition_.croise) {
      // An item taller than the area starts at its edge rather than sticking out before it.
      case Alignement::Centre: return std::isfinite(fin) && taille <= fin - debut ? (debut + fin) / 2 - taille / 2 : debut;
      case Alignement::Fin: return std::isfinite(fin) ? fin - taille : debut;
      default: return debut;
    }
  };
  Rect r;
  switch (disposition_.direction) {
    case Direction::GaucheDroite:
      r = Rect::depuis_taille({d.min.x, croise(rect_max_.min.y, rect_max_.max.y, t.y)}, t);
      curseur_.x = r.max.x;
      break;
    case Direction::DroiteGauche:
      r = Rect::depuis_taille({d.max.x - t.x, croise(rect_max_.min.y, rect_max_.max.y, t.y)}, t);
      curseur_.x = r.min.x;
      break;
    case Direction::HautBas:
      r = Rect::depuis_taille({croise(rect_max_.min.x, rect_max_.max.x, t.x), d.min.y}, t);
      curseur_.y = r.max.y;
      break;
    case Direction::BasHaut:
      r = Rect::depuis_taille({croise(rect_max_.min.x, rect_max_.max.x, t.x), d.max.y - t.y}, t);
      curseur_.y = r.min.y;
      break;
  }
  premier_ = false;
  marquer(r);
  return r;
}

void Ui::marquer(const Rect& r) {
  utilise_ = utilise_.union_avec(r);
  etendre(fenetre_, r);
}

Reponse Ui::allouer(Vec2 taille, Sens sens) { return interagir(placer(taille), id_auto(), sens); }
Reponse Ui::allouer_avec_id(Vec2 taille, Id id, Sens sens) {
  ++compteur_;
  return interagir(placer(taille), id, sens);
}

Reponse Ui::allouer_rect(const Rect& r, Sens sens) {
  Id id = id_auto();
  switch (disposition_.direction) {
    case Direction::GaucheDroite: curseur_.x = std::max(curseur_.x, r.max.x); break;
    case Direction::DroiteGauche: curseur_.x = std::min(curseur_.x, r.min.x); break;
    case Direction::HautBas: curseur_.y = std::max(curseur_.y, r.max.y); break;
    case Direction::BasHaut: curseur_.y = std::min(curseur_.y, r.min.y); break;
  }
  premier_ = false;
  marquer(r);
  return interagir(r, id, sens);
}

Rect Ui::reserver(Vec2 taille) {
  ++compteur_;
  return placer(taille);
}

void Ui::espace(float d) {
  // Space replaces the item spacing before the next item, as the layout's own gap.
  Vec2 t = disposition_.horizontale() ? Vec2{d, 0} : Vec2{0, d};
  Rect r = rect_disponible();
  switch (disposition_.direction) {
    case Direction::GaucheDroite: curseur_.x = r.min.x + t.x; marquer(Rect({r.min.x, r.min.y}, {curseur_.x, r.min.y})); break;
    case Direction::DroiteGauche: curseur_.x = r.max.x - t.x; marquer(Rect({curseur_.x, r.min.y}, {r.max.x, r.min.y})); break;
    case Direction::HautBas: curseur_.y = r.min.y + t.y; marquer(Rect({r.min.x, r.min.y}, {r.min.x, curseur_.y})); break;
    case Direction::BasHaut: curseur_.y = r.max.y - t.y; marquer(Rect({r.min.x, curseur_.y}, {r.min.x, r.max.y})); break;
  }
  premier_ = true;  // no spacing right after a space
}

Reponse Ui::interagir(const Rect& r, Id id, Sens sens) { return sentir(r, id, sens, sens == Sens::Clic); }

Reponse Ui::sentir(const Rect& r, Id id, Sens sens, bool focalisable) {
  Reponse rep;
  rep.rect = r;
  rep.id = id;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImRect bb = imr(r);
  ImGuiID iid = imid(id);
  // Widgets that take clicks take the keyboard focus too, even scrolled out of view.
  if (focalisable) inscrire(ctx_, id, r, detail::GenreFocus::Bouton);
  if (!ImGui::ItemAdd(bb, sens == Sens::Survol ? 0 : iid)) return rep;  // clipped out
  if (sens == Sens::Survol) {
    rep.survole = ImGui::ItemHoverable(bb, 0);
    return rep;
  }
  rep.sensible = true;
  // ImGui drops an active id that no item kept alive in the previous frame: without this, a
  // button held down over more than two frames loses its press, and its click on release.
  ImGui::KeepAliveID(iid);
  bool survole = false, tenu = false;
  const ImGuiButtonFlags drapeaux = static_cast<int>(ImGuiButtonFlags_PressedOnClickRelease) |
                                    static_cast<int>(ImGuiButtonFlags_MouseButtonLeft);
  bool clic = ImGui::ButtonBehavior(bb, iid, &survole, &tenu, drapeaux);
  rep.survole = survole;
  rep.enfonce = tenu;
  rep.double_clic = survole && g.IO.MouseDoubleClicked[0];
  if (survole && g.IO.MouseClicked[1]) rep.clique_secondaire = true;
  if (sens == Sens::Glisser || sens == Sens::ClicEtGlisser) {
    Id cle = id.avec("glisse");
    bool glissait = ctx_.lire<bool>(cle).value_or(false);
    bool glisse = tenu && ImGui::IsMouseDragging(0);
    if (glisse && !glissait) rep.debut_glisse = true;
    if (!glisse && glissait) rep.fin_glisse = true;
    rep.glisse = glisse;
    // The drag's first move counts from where the button went down: the moves under the drag
    // threshold belong to it too.
    if (glisse) rep.delta_glisse = glissait ? vec(g.IO.MouseDelta) : vec(g.IO.MousePos) - vec(g.IO.MouseClickedPos[0]);
    if (glisse != glissait) ctx_.memoriser<bool>(cle, glisse);
    // A drag is no click.
    if (glisse || glissait) clic = false;
  }
  rep.clique = clic && sens != Sens::Glisser;
  if (focalisable) {
    rep.focus = focus_clavier(ctx_, id);
    if (active_au_clavier(ctx_, id)) rep.clique = true;
  }
  return rep;
}

void Ui::arrondir_focus(Id id, float arrondi) {
  if (detail::FenetreNative* f = ctx_.noyau().courante)
    for (detail::Focalisable& x : f->clavier.du_tour)
      if (x.id == id) x.arrondi = arrondi;
}

bool Ui::est_visible(const Rect& r) const {
  if (!fenetre_) return true;
  return fenetre_->ClipRect.Overlaps(imr(r));
}

Peintre Ui::peintre() const {
  ImGuiWindow* w = fenetre_ ? fenetre_ : ImGui::GetCurrentWindow();
  return Peintre(w->DrawList, Rect(vec(w->ClipRect.Min), vec(w->ClipRect.Max)), ctx_);
}

Peintre Ui::peintre_au_premier_plan() const {
  ImGuiIO& io = ImGui::GetIO();
  return Peintre(ImGui::GetForegroundDrawList(), Rect({0, 0}, vec(io.DisplaySize)), ctx_);
}

Peintre Ui::peintre_sans_cadre() const {
  ImGuiWindow* w = fenetre_ ? fenetre_ : ImGui::GetCurrentWindow();
  return Peintre(w->DrawList, Rect({0, 0}, vec(ImGui::GetIO().DisplaySize)), ctx_, true);
}

Ui Ui::enfant(const Rect& r, Disposition d) {
  Ui u(ctx_, id_auto(), r, d, fenetre_);
  u.espacement_ = espacement_;
  return u;
}

Reponse Ui::adopter(const Ui& e) {
  Rect r = e.rect_utilise();
  if (r.est_vide()) r = Rect(e.rect_max().min, e.rect_max().min);
  return allouer_rect(r, Sens::Survol);
}

Rect Ui::avec_disposition(Disposition d, const std::function<void(Ui&)>& f) {
  Ui u = enfant(rect_disponible(), d);
  f(u);
  adopter(u);
  return u.rect_utilise();
}

Rect Ui::horizontal(const std::function<void(Ui&)>& f) {
  Rect d = rect_disponible();
  float h = ctx_.style().hauteur_interaction;
  Rect r = disposition_.direction == Direction::BasHaut ? Rect({d.min.x, d.max.y - h}, d.max)
                                                       : Rect(d.min, {d.max.x, d.min.y + h});
  Ui u = enfant(r, Disposition::gauche_droite(Alignement::Centre));
  f(u);
  Rect used = u.rect_utilise();
  if (used.est_vide()) used = Rect(r.min, r.min);
  // The row is at least as tall as the interaction height.
  used = used.union_avec(Rect({used.min.x, r.min.y}, {used.min.x, r.max.y}));
  allouer_rect(used, Sens::Survol);
  return used;
}

Rect Ui::vertical(const std::function<void(Ui&)>& f) {
  Ui u = enfant(rect_disponible(), Disposition::haut_bas());
  f(u);
  adopter(u);
  return u.rect_utilise();
}

Rect Ui::cadre(float mg, float md, float mh, float mb, Couleur fond, const Trait& contour, float arrondi,
               const std::function<void(Ui&)>& f) {
  Rect d = rect_disponible();
  // The fill goes under the content: the content is drawn in a second channel of the list.
  ImDrawList* dl = (fenetre_ ? fenetre_ : ImGui::GetCurrentWindow())->DrawList;
  ImDrawListSplitter canaux;
  canaux.Split(dl, 2);
  canaux.SetCurrentChannel(dl, 1);
  Ui u = enfant(Rect({d.min.x + mg, d.min.y + mh}, {d.max.x - md, d.max.y - mb}), Disposition::haut_bas());
  f(u);
  Rect contenu = u.rect_utilise();
  if (contenu.est_vide()) contenu = Rect(u.rect_max().min, u.rect_max().min);
  Rect ext(d.min, {contenu.max.x + md, contenu.max.y + mb});
  canaux.SetCurrentChannel(dl, 0);
  Peintre p = peintre();
  p.rect_plein(ext, arrondi, fond);
  if (contour.largeur > 0) p.rect_contour(ext, arrondi, contour);
  canaux.Merge(dl);
  allouer_rect(ext, Sens::Survol);
  return ext;
}

Reponse Ui::libelle(std::string_view texte, Police p, Couleur c, bool enveloppe, AlignementTexte a) {
  float largeur = enveloppe ? rect_disponible().largeur() : SANS_LIMITE;
  if (enveloppe && !std::isfinite(largeur)) largeur = SANS_LIMITE;
  Galerie g = ctx_.disposer(texte, p, c, largeur);
  g.alignement = a;
  Vec2 t = g.taille;
  if (a != AlignementTexte::Gauche && std::isfinite(largeur)) t.x = largeur;
  Reponse rep = allouer(t, Sens::Survol);
  if (est_visible(rep.rect)) {
    Galerie g2 = g;
    g2.taille.x = t.x;
    peintre().galerie(rep.rect.min, g2);
  }
  ctx_.decrire(rep.id, rep.rect, Role::Libelle, texte, true, std::nullopt);
  return rep;
}

Reponse Ui::libelle(std::string_view texte, StyleTexte s, Couleur c, bool enveloppe) {
  return libelle(texte, ctx_.style().police(s), c, enveloppe);
}

Reponse Ui::image(const Texture& t, Vec2 taille) {
  Reponse rep = allouer(taille, Sens::Survol);
  if (est_visible(rep.rect)) peintre().image(t, rep.rect);
  return rep;
}

void Ui::defilement(Id id, const Rect& r, const std::function<void(Ui&)>& f) {
  marquer(r);
  ImGui::SetCursorScreenPos(im(r.min));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, 0u);
  ImGui::BeginChild(imid(id), im(r.taille()), false, ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // The bar's room is always kept, so the content keeps its width when the bar comes and goes.
  const float largeur = std::max(0.0f, r.largeur() - ImGui::GetStyle().ScrollbarSize);
  const Vec2 debut = vec(w->DC.CursorPos);
  Ui u(ctx_, id, Rect(debut, {debut.x + largeur, SANS_LIMITE}), Disposition::haut_bas(), w);
  u.espacement_ = espacement_;
  f(u);
  ImGui::EndChild();
}

namespace {
// Paint a floating panel's frame under its content, outside the window's clip if the shadow needs.
void peindre_cadre(ImGuiWindow* w, const Contexte& ctx, Couleur fond, const Trait& contour, float arrondi, const Ombre& o) {
  Rect r(vec(w->Pos), vec(w->Pos) + vec(w->Size));
  ImGuiIO& io = ImGui::GetIO();
  w->DrawList->PushClipRect(ImVec2(0, 0), io.DisplaySize, false);
  Peintre p(w->DrawList, Rect({0, 0}, vec(io.DisplaySize)), ctx);
  if (o.couleur.a) p.ombre(r, arrondi, o);
  p.rect_plein(r, arrondi, fond);
  if (contour.largeur > 0) p.rect_contour(r, arrondi, contour);
  w->DrawList->PopClipRect();
}

constexpr ImGuiWindowFlags ZONE = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                  ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                                  ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
}  // namespace

void Ui::infobulle(const Reponse& r, const std::function<void(Ui&)>& contenu) {
  if (!ctx_.infobulle_due(r.id, r.survole)) return;
  ImGuiIO& io = ImGui::GetIO();
  const Style& s = ctx_.style();
  const Vec2 fenetre = vec(io.DisplaySize);
  const float marge = s.marge_menu + 4;
  // The size it takes in this frame: its content as laid out in its last frame (a tooltip that
  // appears first shows for one hidden frame that measures it). Its size before that frame is
  // the last tooltip's, or none, and would place this one across the window's edge.
  ImGuiWindow* precedente = ImGui::FindWindowByName("##infobulle");
  const Vec2 taille = precedente ? vec(ImGui::CalcWindowNextAutoFitSize(precedente)) : Vec2{};
  // Below and right of the pointer (of the widget without one); above it when that would leave
  // the window's bottom, and moved left when it would leave its right.
  const bool pointeur = ImGui::IsMousePosValid();
  Vec2 pos = pointeur ? vec(io.MousePos) + Vec2{12, 18} : Vec2{r.rect.min.x, r.rect.max.y + 4};
  if (pos.y + taille.y > fenetre.y) pos.y = (pointeur ? io.MousePos.y - 8 : r.rect.min.y - 4) - taille.y;
  pos.y = std::clamp(pos.y, 0.0f, std::max(0.0f, fenetre.y - taille.y));
  pos.x = std::clamp(pos.x, 0.0f, std::max(0.0f, fenetre.x - taille.x));
  // Wrapped text keeps within a narrow window.
  const float largeur = std::clamp(fenetre.x - 2 * (marge + 2), 1.0f, 360.0f);
  ImGui::SetNextWindowPos(im(pos));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(marge + 2, marge));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##infobulle", nullptr, ZONE | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoInputs);
  ImGui::PopStyleVar(2);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const Apparence& a = s.apparence;
  peindre_cadre(w, ctx_, a.fond_fenetre, a.contour_fenetre, a.arrondi_menu, a.ombre_popup);
  Vec2 debut = vec(w->DC.CursorPos);
  Ui u(ctx_, id_.avec("infobulle"), Rect(debut, debut + Vec2{largeur, SANS_LIMITE}), Disposition::haut_bas(), w);
  contenu(u);
  ctx_.decrire(u.id(), Rect(vec(w->Pos), vec(w->Pos) + vec(w->Size)), Role::Autre, "infobulle", true, std::nullopt);
  ImGui::End();
}

void Ui::faire_voir(const Rect& r) {
  if (fenetre_) ImGui::ScrollToRect(fenetre_, imr(r), ImGuiScrollFlags_KeepVisibleEdgeY);
}

namespace {

// The items of a context menu, one under the other in the popup's area, all as wide as the widest
// (the popup's content of the previous frame). One item at most is lit, filled like a hovered
// widget: the one the pointer moved onto, or the one the arrows went to; Enter chooses it.
class MenuDeLaBoite final : public Menu {
 public:
  MenuDeLaBoite(Ui& zone, ImGuiWindow* fenetre, int allume, bool choisir_allume)
      : zone_(zone), fenetre_(fenetre), allume_(allume), choisir_allume_(choisir_allume) {}
  bool choisi() const { return choisi_; }
  int allume() const { return allume_; }
  const std::vector<bool>& actifs() const { return actifs_; }

 protected:
  bool ajouter(std::string_view libelle, std::string_view raccourci, bool actif) override {
    const Contexte& ctx = zone_.ctx();
    const Style& s = ctx.style();
    const Apparence& a = s.apparence;
    const Police police = s.police(StyleTexte::Corps);
    const Vec2 marge{s.marge_bouton.x, s.marge_bouton.y + 2};
    const float ligne = ctx.hauteur_ligne(police);
    const Galerie g_libelle = ctx.disposer(libelle, police, Couleur::transparente());
    const float largeur_raccourci =
        raccourci.empty() ? 0 : ECART_RACCOURCI + ctx.disposer(raccourci, police, Couleur::transparente()).taille.x;
    // Whole points: the window keeps its content's width rounded down.
    const float largeur =
        std::ceil(std::max({g_libelle.taille.x + largeur_raccourci + 2 * marge.x, LARGEUR_MIN, fenetre_->ContentSize.x}));
    const Reponse rep = zone_.allouer({largeur, ligne + 2 * marge.y}, actif ? Sens::Clic : Sens::Survol);
    const int index = static_cast<int>(actifs_.size());
    actifs_.push_back(actif);
    const ImVec2 deplacement = ImGui::GetIO().MouseDelta;
    if (actif && rep.survole && (deplacement.x != 0 || deplacement.y != 0)) allume_ = index;
    const bool survole = actif && index == allume_;
    const VisuelWidget& v = survole ? a.survole : a.repos;
    Couleur texte = a.texte.value_or(v.texte.couleur);
    if (!actif) texte = texte.multipliee(0.45f);
    const Peintre p = zone_.peintre();
    if (survole) p.rect_plein(rep.rect, v.arrondi, v.fond);
    const float milieu = rep.rect.centre().y;
    p.texte({rep.rect.min.x + marge.x, milieu}, {0, 0.5f}, libelle, police, texte);
    if (!raccourci.empty())
      p.texte({rep.rect.max.x - marge.x, milieu}, {1, 0.5f}, raccourci, police, texte.multipliee(0.65f));
    ctx.decrire(rep.id, rep.rect, Role::Bouton, libelle, actif, std::nullopt);
    if (!rep.clique && !(survole && choisir_allume_)) return false;
    choisi_ = true;
    return true;
  }
  void separer() override {
    const Apparence& a = zone_.ctx().style().apparence;
    const Rect r = zone_.reserver({1, 9});
    const float y = std::floor(r.centre().y) + 0.5f;
    const float droite = std::max(r.max.x, r.min.x + fenetre_->ContentSize.x);
    zone_.peintre().segment({r.min.x + 4, y}, {droite - 4, y}, {1, a.contour_fenetre.couleur});
  }

 private:
  static constexpr float ECART_RACCOURCI = 28;
  static constexpr float LARGEUR_MIN = 140;
  Ui& zone_;
  ImGuiWindow* fenetre_;
  int allume_;
  bool choisir_allume_;
  std::vector<bool> actifs_;
  bool choisi_ = false;
};

// The enabled item `pas` items after `depuis` (before, when negative), round the menu; the first or
// the last enabled one from none (-1); -1 when none is enabled.
int item_voisin(const std::vector<bool>& actifs, int depuis, int pas) {
  if (std::find(actifs.begin(), actifs.end(), true) == actifs.end()) return -1;
  const int n = static_cast<int>(actifs.size()), sens = pas > 0 ? 1 : -1;
  int i = depuis >= 0 ? depuis : sens > 0 ? -1 : n;
  for (int reste = std::abs(pas); reste > 0; --reste) {
    do i = ((i + sens) % n + n) % n;
    while (!actifs[static_cast<std::size_t>(i)]);
  }
  return i;
}

}  // namespace

void Ui::menu_contextuel(const Reponse& r, const std::function<void(Menu&)>& contenu) {
  const Id id_menu = r.id.avec("menu-contextuel");
  const ImGuiID popup = imid(id_menu);
  // Opened on the release: the press closes any menu already open, wherever it falls.
  if (r.survole && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
    ImGui::OpenPopupEx(popup);
    ctx_.oublier<int>(id_menu);
  }
  const Style& s = ctx_.style();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(s.marge_menu, s.marge_menu));
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.0f);
  const bool ouvert =
      ImGui::BeginPopupEx(popup, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove);
  ImGui::PopStyleVar(2);
  if (!ouvert) return;
  if (ctx_.touches().consommer(Raccourci::seule(Touche::Echap))) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  // The keyboard: Down and Tab go to the next enabled item, Up and Shift+Tab to the previous one,
  // round the menu (the items of the previous frame); Enter or Space chooses the lit item.
  EntreeDuTour& touches = ctx_.touches();
  const std::vector<bool> actifs = ctx_.lire<std::vector<bool>>(id_menu).value_or(std::vector<bool>{});
  int allume = ctx_.lire<int>(id_menu).value_or(-1);
  const ImVec2 deplacement = ImGui::GetIO().MouseDelta;
  if (deplacement.x != 0 || deplacement.y != 0) allume = -1;  // the pointer's item, if any, lights
  int pas = static_cast<int>(touches.consommer_sans_commande(Touche::Bas).size()) -
            static_cast<int>(touches.consommer_sans_commande(Touche::Haut).size());
  for (const EvenementTouche& e : touches.consommer_sans_commande(Touche::Tab)) pas += e.mods.maj ? -1 : 1;
  if (pas != 0) allume = item_voisin(actifs, allume, pas);
  bool choisir = !touches.consommer_sans_commande(Touche::Entree).empty();
  choisir = !touches.consommer_sans_commande(Touche::Espace).empty() || choisir;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const Apparence& a = s.apparence;
  peindre_cadre(w, ctx_, a.fond_fenetre, a.contour_fenetre, a.arrondi_menu, a.ombre_popup);
  const Vec2 debut = vec(w->DC.CursorPos);
  Ui u(ctx_, id_menu, Rect(debut, debut + Vec2{SANS_LIMITE, SANS_LIMITE}), Disposition::haut_bas(), w);
  u.fixer_espacement({0, 0});
  MenuDeLaBoite menu(u, w, allume, choisir);
  contenu(menu);
  ctx_.memoriser<std::vector<bool>>(id_menu, menu.actifs());
  ctx_.memoriser<int>(id_menu, menu.allume());
  if (menu.choisi()) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

Rect Ui::zone(Id id, Vec2 position, bool premier_plan, const std::function<void(Ui&)>& f) {
  char nom[40];
  std::snprintf(nom, sizeof nom, "##zone-%016llx", static_cast<unsigned long long>(id.valeur()));
  ImGui::SetNextWindowPos(im(position));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin(nom, nullptr, ZONE);
  ImGui::PopStyleVar(2);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (premier_plan) {
    ImGui::BringWindowToDisplayFront(w);
    // An open popup menu stays above it, and keeps the pointer there.
    for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack)
      if (popup.Window && popup.Window->WasActive) ImGui::BringWindowToDisplayFront(popup.Window);
  }
  Vec2 debut = vec(w->DC.CursorPos);
  Ui u(ctx_, id, Rect(debut, debut + Vec2{SANS_LIMITE, SANS_LIMITE}), Disposition::haut_bas(), w);
  f(u);
  ImGui::End();
  return u.rect_utilise();
}

Ui::ReponseModale Ui::modale(Id id, const CadreModal& cadre, const std::function<void(Ui&)>& contenu) {
  ReponseModale rep;
  ImGuiIO& io = ImGui::GetIO();
  auto* fen = ctx_.noyau().courante;
  rep.popup_ouvert = ctx_.popup_ouvert();
  char nom[48];
  // The backdrop: covers the window, takes every click meant for what lies below.
  std::snprintf(nom, sizeof nom, "##voile-%016llx", static_cast<unsigned long long>(id.valeur()));
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::Begin(nom, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGuiWindow* voile = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(voile);
  Rect tout({0, 0}, vec(io.DisplaySize));
  Peintre(voile->DrawList, tout, ctx_).rect_plein(tout, 0, cadre.voile);
  Ui fond(ctx_, id.avec("voile"), tout, Disposition::haut_bas(), voile);
  rep.voile_clique = fond.sentir(tout, id.avec("voile"), Sens::Clic, false).clique;
  ImGui::End();

  std::snprintf(nom, sizeof nom, "##modale-%016llx", static_cast<unsigned long long>(id.valeur()));
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::Begin(nom, nullptr, ZONE & ~ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::PopStyleVar(3);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(w);
  peindre_cadre(w, ctx_, cadre.fond, cadre.contour, cadre.arrondi, cadre.ombre);
  Vec2 debut = vec(w->DC.CursorPos);
  Ui u(ctx_, id, Rect(debut, debut + Vec2{SANS_LIMITE, SANS_LIMITE}), Disposition::haut_bas(), w);
  // Its widgets keep the keyboard focus among them while it lies above.
  const Id couche = fen ? std::exchange(fen->clavier.couche, id) : Id{};
  contenu(u);
  if (fen) fen->clavier.couche = couche;
  ImGui::End();
  if (fen) {
    const std::vector<Id>& avant = fen->modales_du_tour_precedent;
    const auto place = std::find(avant.begin(), avant.end(), id);
    rep.apparue = place == avant.end();
    rep.au_dessus = rep.apparue || place + 1 == avant.end();
    fen->modales_du_tour.push_back(id);
  }
  return rep;
}

void Ui::modale_fermee(Id id) {
  if (auto* fen = ctx_.noyau().courante) std::erase(fen->modales_du_tour, id);
}

}  // namespace boite
