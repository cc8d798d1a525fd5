// The context's public calls.
#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "boite/gl.hpp"
#include "boite/noyau.hpp"

namespace boite {

using detail::Noyau;

namespace {

// The context's public calls hand their work to the core it points to: repaint requests go to its
// scheduling, textures go into its upload queue under that queue's lock and are uploaded at once
// when a GL context is current, and window commands and declarations go to the native window or
// wait under its id until it exists. Per-frame queries read the current window's state through
// courante. Animations, tooltips and stored values are kept by Id in maps the core holds across
// frames.
detail::FenetreNative& courante(const Noyau& n) {
  // Outside a frame one static empty window answers, so queries return its defaults instead of
  // dereferencing null; writes made through it, such as clavier_pris setting
  // touches_laissees_a_l_edition, land on that shared object.
  if (!n.courante) {
    // Window queries belong to a window's frame; outside one they are a fault of the caller.
    static detail::FenetreNative vide;
    return vide;
  }
  return *n.courante;
}
}  // namespace

// A zero delay asks for a frame at once; repeindre and repeindre_apres aim at cible_courante, the
// others at the window named.
void Contexte::repeindre() const { n_->demander(n_->cible_courante(), Duree::zero()); }
void Contexte::repeindre_tout() const { n_->demander_tout(); }
void Contexte::repeindre_fenetre(IdFenetre f) const { n_->demander(f, Duree::zero()); }
void Contexte::repeindre_apres(Duree d) const { n_->demander(n_->cible_courante(), d); }
void Contexte::repeindre_fenetre_apres(IdFenetre f, Duree d) const { n_->demander(f, d); }

namespace {

// The vector's pixels, the vector kept alive by the pointer; none when they are not largeur ×
// hauteur straight RGBA pixels.
PixelsPartages partager(std::vector<std::uint8_t> rvba, std::uint32_t largeur, std::uint32_t hauteur) {
  // The product is formed in 128 bits so it cannot wrap: 65536 × 65536 × 4 is 2^34, past any
  // 32-bit range. A zero side or a size that does not match gives a null pointer, which the
  // texture calls treat as no pixels.
  if (largeur == 0 || hauteur == 0 || rvba.size() != static_cast<unsigned __int128>(largeur) * hauteur * 4)
    return nullptr;
  auto garde = std::make_shared<const std::vector<std::uint8_t>>(std::move(rvba));
  // The aliasing constructor points at the bytes while sharing ownership of the vector, so the
  // pixels live as long as any copy of the pointer.
  return PixelsPartages(garde, garde->data());
}

}  // namespace

Texture Contexte::creer_texture(std::string nom, std::uint32_t largeur, std::uint32_t hauteur,
                                std::vector<std::uint8_t> rvba, Filtrage filtrage) const {
  return creer_texture(std::move(nom), largeur, hauteur, partager(std::move(rvba), largeur, hauteur), filtrage);
}

Texture Contexte::creer_texture(std::string nom, std::uint32_t largeur, std::uint32_t hauteur, PixelsPartages rvba,
                                Filtrage filtrage) const {
  auto e = std::make_shared<detail::EtatTexture>();
  e->largeur = largeur;
  e->hauteur = hauteur;
  e->nom = std::move(nom);
  e->filtrage = filtrage;
  // The state keeps the core's texture queue so the Texture handle and the queue refer to the same
  // entry.
  e->file = n_->textures;
  if (!rvba || largeur == 0 || hauteur == 0) return Texture(e);  // never uploaded: draws nothing
  e->entiere = std::move(rvba);
  {
    // Other threads may queue textures too, so a_charger is only touched under the queue's mutex.
    std::lock_guard l(n_->textures->m);
    n_->textures->a_charger.push_back(e);
  }
  // On the UI thread with a GL context at hand the texture is ready for this very frame.
  if (n_->sur_fil_ui() && glfwGetCurrentContext()) n_->charger_textures(n_->courante == nullptr);
  else repeindre_tout();
  return Texture(e);
}

void Contexte::remplacer_pixels(const Texture& texture, std::uint32_t largeur, std::uint32_t hauteur,
                                std::vector<std::uint8_t> rvba) const {
  remplacer_pixels(texture, largeur, hauteur, partager(std::move(rvba), largeur, hauteur));
}

void Contexte::remplacer_pixels(const Texture& texture, std::uint32_t largeur, std::uint32_t hauteur,
                                PixelsPartages rvba) const {
  const std::shared_ptr<detail::EtatTexture>& e = texture.etat_;
  // A rejected call leaves the texture whole: the sizes are overwritten only once the new pixels
  // are accepted.
  if (!e || !rvba || largeur == 0 || hauteur == 0) return;
  e->largeur = largeur;
  e->hauteur = hauteur;
  e->entiere = std::move(rvba);
  e->zones.clear();  // what they changed is in the new pixels
  charger_bientot(e);
}

void Contexte::modifier_pixels(const Texture& texture, std::vector<ZoneDeTexture> zones) const {
  const std::shared_ptr<detail::EtatTexture>& e = texture.etat_;
  if (!e) return;
  for (ZoneDeTexture& z : zones) {
    // Each subtraction follows the check that keeps it from going below zero: at width 100, a zone
    // at x 90 of width 20 is dropped since 20 > 100 − 90. Zones that fail are skipped without
    // notice.
    const bool dedans = z.pixels && z.largeur > 0 && z.hauteur > 0 && z.x <= e->largeur &&
                        z.largeur <= e->largeur - z.x && z.y <= e->hauteur && z.hauteur <= e->hauteur - z.y;
    if (dedans) e->zones.push_back(std::move(z));
  }
  // The texture is queued even when no zone was kept.
  charger_bientot(e);
}

void Contexte::charger_bientot(const std::shared_ptr<detail::EtatTexture>& e) const {
  {
    std::lock_guard l(n_->textures->m);
    n_->textures->a_charger.push_back(e);
  }
  // Unlike creer_texture there is no repaint when no GL context is current: the entry stays queued
  // for the next upload.
  if (glfwGetCurrentContext()) n_->charger_textures(n_->courante == nullptr);
}

std::optional<std::vector<std::uint8_t>> Contexte::lire_pixels(const Texture& texture) const {
  const std::shared_ptr<detail::EtatTexture>& e = texture.etat_;
  if (!e || !glfwGetCurrentContext()) return std::nullopt;
  // What waits for the GPU goes first.
  if (e->entiere || !e->zones.empty()) n_->charger_textures(false);
  const unsigned gl = e->gl.load();
  // Zero means no GL texture exists, as for one created without pixels.
  if (gl == 0) return std::nullopt;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(e->largeur) * e->hauteur * 4);
  // Up to eight older GL errors are drained, so the check after the read reports only this read.
  for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
  }
  // The caller's 2D binding is saved and restored; an alignment of 1 reads rows tightly packed,
  // matching the buffer of largeur × hauteur × 4 bytes.
  GLint liee = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &liee);
  glBindTexture(GL_TEXTURE_2D, gl);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(liee));
  if (glGetError() != GL_NO_ERROR) return std::nullopt;
  return pixels;
}

IdFenetre Contexte::fenetre_courante() const { return n_->cible_courante(); }
bool Contexte::dans_un_tour() const { return n_->sur_fil_ui() && n_->courante != nullptr; }

void Contexte::commande(IdFenetre f, Commande c) const {
  // Cancelling a close sets a flag on the window instead of queuing, and is dropped when the
  // window does not exist.
  if (std::holds_alternative<commande::AnnulerFermeture>(c)) {
    if (auto* fen = n_->trouver(f)) fen->fermeture_annulee = true;
    return;
  }
  if (auto* fen = n_->trouver(f)) {
    fen->commandes.push_back(std::move(c));
    // Outside a frame the window is woken so its commands get handled; inside one nothing is
    // woken.
    if (!n_->courante) n_->reveiller(f);
  } else {
    // Commands for an id with no window yet wait in commandes_en_attente under that id.
    n_->commandes_en_attente[f].push_back(std::move(c));
  }
}

void Contexte::declarer_fenetre(IdFenetre f, DescriptionFenetre d, std::function<void(Ui&)> dessin) const {
  // For an existing window the drawing callback is replaced on each call; a reserved window leaves
  // reserve with the whole description, otherwise only a changed title is applied.
  if (auto* fen = n_->trouver(f)) {
    fen->declaree = true;
    fen->dessin = std::move(dessin);
    if (fen->en_reserve) {
      n_->sortir_de_reserve(*fen, d);
      return;
    }
    if (d.titre != fen->titre_declare) {
      glfwSetWindowTitle(fen->glfw, d.titre.c_str());
      fen->proprietes.description.titre = d.titre;
      fen->titre_declare = std::move(d.titre);
    }
    return;
  }
  // A second declaration before the window is made overwrites the first.
  n_->a_creer[f] = {std::move(d), std::move(dessin)};
}

void Contexte::garder_fenetres_pretes(std::vector<std::pair<IdFenetre, DescriptionFenetre>> fenetres) const {
  // Each call replaces the whole set of ready windows.
  n_->pretes.clear();
  for (auto& [id, d] : fenetres) n_->pretes.emplace(id, std::move(d));
  // Made after the frames, or at the next root frame.
  repeindre_fenetre(ID_RACINE);
}

bool Contexte::fenetre_prete(IdFenetre f) const {
  const auto* fen = n_->trouver(f);
  return fen && fen->en_reserve;
}

bool Contexte::fenetre_existe(IdFenetre f) const { return n_->trouver(f) != nullptr; }

std::vector<IdFenetre> Contexte::fenetres() const {
  std::vector<IdFenetre> ids;
  for (const auto& f : n_->fenetres)
    if (f->glfw && !f->a_detruire) ids.push_back(f->id);
  return ids;
}

std::vector<Moniteur> Contexte::moniteurs() const {
  std::vector<Moniteur> liste;
  // Desktop pixels are divided by the scale: at 2.0 a monitor 3840 pixels wide reports 1920.
  const float e = n_->echelle;
  for (const detail::MoniteurX11& m : detail::moniteurs_et_zones_x11()) {
    auto rect = [e](const detail::RectBureau& r) {
      return Rect::depuis_taille({float(r.x) / e, float(r.y) / e}, {float(r.largeur) / e, float(r.hauteur) / e});
    };
    liste.push_back({rect(m.rect), rect(m.zone_de_travail)});
  }
  return liste;
}

MargesDuCadre Contexte::marges_du_cadre(IdFenetre f) const {
  auto* fen = n_->trouver(f);
  if (!fen) return {};
  const detail::CadreEnPixels c = n_->cadre_decore(*fen);
  const float e = n_->echelle;
  return {float(c.gauche) / e, float(c.haut) / e, float(c.droite) / e, float(c.bas) / e};
}

std::uint64_t Contexte::handle_natif(IdFenetre f) const {
  auto* fen = n_->trouver(f);
  return fen ? detail::x11_handle(fen->glfw) : 0;
}

void Contexte::brancher_depots(DepotsDuBureau d) const {
  n_->depots = std::move(d);
  // Every window not marked for destruction is registered with the new drop handler.
  for (auto& f : n_->fenetres)
    if (!f->a_detruire) n_->depots->accueillir(detail::x11_handle(f->glfw));
}

void Contexte::brancher_presse_papiers(PressePapiersDuBureau p) const { n_->presse_papiers = std::move(p); }

const InfosFenetre& Contexte::infos() const { return courante(*n_).infos; }
EntreeDuTour& Contexte::touches() const { return courante(*n_).entree; }
const Pointeur& Contexte::pointeur() const { return courante(*n_).pointeur; }
bool Contexte::clavier_pris() const {
  detail::FenetreNative& f = courante(*n_);
  // While an ImGui edit wants text, the window records that its keys were left to the edit.
  if (ImGui::GetIO().WantTextInput) {
    f.touches_laissees_a_l_edition = true;
    return true;
  }
  return popup_ouvert();
}
bool Contexte::popup_ouvert() const {
  courante(*n_);
  return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}
double Contexte::temps() const { return n_->maintenant(); }
float Contexte::dt() const { return n_->courante ? n_->courante->dt : 0.0f; }

float Contexte::animer_valeur(Id id, float cible, float duree) const {
  // A new id starts at its target, so the first value never animates.
  auto [it, nouveau] = n_->animations.try_emplace(id);
  float& v = it->second.valeur;
  if (nouveau) {
    v = cible;
    return v;
  }
  if (v == cible) return v;
  if (duree <= 0) {
    v = cible;
    return v;
  }
  // The value moves linearly by dt/duree each frame: with duree 0.2 and dt 0.016 it moves 0.08, so
  // 0 to 1 takes 13 frames. Outside a frame dt is 0 and nothing moves; a repaint is asked until
  // the target is reached.
  float pas = dt() / duree;
  if (v < cible) v = std::min(cible, v + pas);
  else v = std::max(cible, v - pas);
  if (v != cible) repeindre();
  return v;
}

float Contexte::animer_bool(Id id, bool cible, float duree) const {
  return animer_valeur(id, cible ? 1.0f : 0.0f, duree);
}

const std::any* Contexte::trouver(Id id, std::type_index t) const {
  // Values are kept per id and type, so one id can hold one value of each type.
  auto it = n_->memoire.find({id, t});
  return it == n_->memoire.end() ? nullptr : &it->second;
}
void Contexte::ranger(Id id, std::type_index t, std::any v) const { n_->memoire[{id, t}] = std::move(v); }
void Contexte::effacer(Id id, std::type_index t) const { n_->memoire.erase({id, t}); }

void Contexte::definir_style(Mode m, const Style& s) const {
  // Fonts are preloaded and generation_style bumped, then every window repaints.
  n_->styles[static_cast<int>(m)] = s;
  for (const Police& p : s.textes) precharger_police(p);
  ++n_->generation_style;
  repeindre_tout();
}
const Style& Contexte::style() const { return n_->styles[static_cast<int>(n_->mode())]; }
const Style& Contexte::style_du_mode(Mode m) const { return n_->styles[static_cast<int>(m)]; }
bool Contexte::sombre() const { return n_->mode() == Mode::Sombre; }
void Contexte::definir_preference(Preference p) const {
  n_->preference = p;
  ++n_->generation_style;
  repeindre_tout();
}
Preference Contexte::preference() const { return n_->preference; }

void Contexte::decrire(Id, const Rect& r, Role role, std::string_view libelle, bool actif,
                       std::optional<bool> choisi) const {
  // Outside a frame descriptions are dropped.
  if (!n_->courante) return;
  // A window ImGui hides this frame (one that sizes itself, on its first frame, is laid out at a
  // place it then leaves): nothing in it is seen or can be clicked.
  if (const ImGuiWindow* w = ImGui::GetCurrentContext()->CurrentWindow; w && w->Hidden) return;
  // Descriptions gather in widgets_en_cours; widgets() returns a copy of the window's widgets
  // list.
  n_->courante->widgets_en_cours.push_back({role, std::string(libelle), actif, choisi, r});
}

std::vector<WidgetDecrit> Contexte::widgets(IdFenetre f) const {
  auto* fen = n_->trouver(f);
  return fen ? fen->widgets : std::vector<WidgetDecrit>{};
}

double Contexte::duree_du_dernier_tour(IdFenetre f) const {
  auto* fen = n_->trouver(f);
  return fen ? fen->duree_tour : 0.0;
}

void Contexte::definir_curseur(Curseur c) const {
  if (n_->courante) n_->courante->curseur_voulu = c;
}

std::uint32_t Contexte::taille_max_texture() const { return static_cast<std::uint32_t>(n_->taille_max_texture); }

std::optional<Texture> Contexte::texture_du_fond() const {
  if (!n_->courante) return std::nullopt;
  return n_->texture_du_fond(*n_->courante);
}

void Contexte::declarer_changements(ChangementsDuTour c) const {
  if (n_->courante) n_->courante->changements = std::move(c);
}

void Contexte::peindre_en_entier(bool oui) const { n_->peindre_en_entier = oui; }

bool Contexte::infobulle_due(Id id, bool survole) const {
  auto* f = n_->courante;
  if (!f) return false;
  double t = n_->maintenant();
  if (!survole) {
    if (f->infobulle_active && f->infobulle_id == id) f->infobulle_active = false;
    return false;
  }
  // The delay starts again when the pointer comes back: a frame without this hover ends it.
  if (!f->infobulle_active || f->infobulle_id != id || f->infobulle_tour + 1 < f->tours) {
    f->infobulle_active = true;
    f->infobulle_id = id;
    f->infobulle_depuis = t;
    f->infobulle_rangee = false;
  }
  f->infobulle_tour = f->tours;
  // A press hides the tooltip until the pointer leaves the widget: the user is busy with it, and
  // what the click shows must not lie under it.
  if (f->pointeur.enfonce[0]) f->infobulle_rangee = true;
  if (f->infobulle_rangee) return false;
  double delai = style().delai_infobulle;
  // With a delay of 0.5 s, hovered since 2.0 and now 2.2, 0.3 s remain and a repaint is asked for
  // then, so the tooltip shows without further input.
  double reste = f->infobulle_depuis + delai - t;
  if (reste <= 0) return true;
  repeindre_apres(std::chrono::duration_cast<Duree>(std::chrono::duration<double>(reste)));
  return false;
}

}  // namespace boite
