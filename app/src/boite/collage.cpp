// Pastes into text edits: the key that asks for one (the window's again when the edit it was typed
// for is drawn no more), the read of the clipboard it waits for off the UI thread, the text handed
// to the edit once it comes (or refused when the edit's text would grow past its cap), and the
// notice under the edit.
#include <algorithm>

#include <imgui_internal.h>

#include "boite/gl.hpp"
#include "boite/noyau.hpp"

namespace boite::detail {

namespace {

// A read that answers at once never shows the notice: it comes only for a wait one notices.
constexpr auto DELAI_DE_LA_NOTICE = std::chrono::milliseconds(300);
// Long enough to read a sentence of a dozen words.
constexpr auto DUREE_DE_LA_NOTE = std::chrono::seconds(5);

// The two keys of a paste in an edit, with exactly the modifiers the edit itself asks for.
bool touche_de_collage(const EvenementTouche& e) {
  if (!e.enfoncee) return false;
  return (e.touche == Touche::V && e.mods == Modificateurs{true, false, false, false}) ||
         (e.touche == Touche::Inser && e.mods == Modificateurs{false, true, false, false});
}

// The frame brings nothing the edit would read with the modifiers of a paste: no character, no
// key down but modifiers, no press of a button.
bool tour_sans_autre_entree(const FenetreNative& f, const ImGuiIO& io) {
  if (!io.InputQueueCharacters.empty()) return false;
  if (std::any_of(std::begin(f.pointeur.presse), std::end(f.pointeur.presse), [](bool p) { return p; })) return false;
  for (int k = 0; k < 512; ++k)
    if (io.KeysDown[k] && (k < GLFW_KEY_LEFT_SHIFT || k > GLFW_KEY_RIGHT_SUPER)) return false;
  return true;
}

// The notice, or the sentence, under an edit: its text and help, where the edit lay, which edit.
struct NoteSousLEdition {
  std::string_view texte;
  std::string_view aide;
  Rect champ;
  ImGuiID edition = 0;
};

// The gap between the edit and the note, the note's margins around its lines, and the gap between
// its text and its help on one line.
constexpr float ECART_DE_LA_NOTE = 4;
constexpr Vec2 MARGES_DE_LA_NOTE{10, 6};
constexpr float ECART_DE_L_AIDE = 12;

// The note's text and help laid out within the edit's width: the help beside the text when both
// fit on one line, else under it.
struct NoteDisposee {
  Galerie texte, aide;
  Vec2 place_de_l_aide;  // from the text's top-left corner
  Vec2 taille;           // margins included
};

NoteDisposee disposer_la_note(const NoteSousLEdition& note, const Contexte& ctx) {
  const Police police = ctx.style().police(StyleTexte::Corps);
  const Couleur couleur = ctx.style().apparence.non_interactif.texte.couleur;
  // Beside an edit of no known place (no width), on one line.
  const float largeur = note.champ.largeur() > 0 ? note.champ.largeur() - 2 * MARGES_DE_LA_NOTE.x : SANS_LIMITE;
  NoteDisposee d;
  d.texte = ctx.disposer(note.texte, police, couleur, largeur);
  Vec2 contenu = d.texte.taille;
  if (!note.aide.empty()) {
    d.aide = ctx.disposer(note.aide, police, couleur.multipliee(0.7f), largeur);
    const Vec2 aide = d.aide.taille;
    if (d.texte.lignes.size() == 1 && contenu.x + ECART_DE_L_AIDE + aide.x <= largeur) {
      d.place_de_l_aide = {contenu.x + ECART_DE_L_AIDE, 0};
      contenu = {contenu.x + ECART_DE_L_AIDE + aide.x, std::max(contenu.y, aide.y)};
    } else {
      d.place_de_l_aide = {0, contenu.y};
      contenu = {std::max(contenu.x, aide.x), contenu.y + aide.y};
    }
  }
  d.taille = contenu + MARGES_DE_LA_NOTE * 2;
  return d;
}

// What shows under an edit in this frame: the wait for the desktop's clipboard once it lasts, else
// the sentence that came in place of a paste.
std::optional<NoteSousLEdition> note_sous_l_edition(const FenetreNative& f,
                                                    const std::optional<PressePapiersDuBureau>& presse_papiers) {
  if (f.collage && presse_papiers) {
    if (!f.collage->notice_due) return std::nullopt;
    return NoteSousLEdition{presse_papiers->attente, presse_papiers->echap, f.collage->rect, f.collage->champ};
  }
  if (f.note_du_collage) return NoteSousLEdition{f.note_du_collage->texte, {}, f.note_du_collage->rect, f.note_du_collage->champ};
  return std::nullopt;
}

// Where the edit holding the keyboard was drawn in the last frame.
Rect rect_de_l_edition(const FenetreNative& f) {
  for (const Focalisable& x : f.clavier.du_tour)
    if (x.edition_active) return x.rect;
  return Rect::depuis_taille({8, 8}, {0, 0});
}

}  // namespace

bool Noyau::coller_au_debut_du_tour(FenetreNative& f) {
  std::string().swap(f.texte_colle);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiIO& io = g.IO;
  f.touches_de_collage_prises = false;
  // An edit not drawn in the last frame is on its way out (ImGui lets it go as this frame starts).
  const bool edition = g.ActiveId != 0 && g.ActiveIdIsAlive == g.ActiveId && g.InputTextState.ID == g.ActiveId;
  // What shows under the edit is settled here for the whole frame: its layout may leave room for it.
  const Instant maintenant = Horloge::now();
  if (f.note_du_collage && maintenant >= f.note_du_collage->fin) f.note_du_collage.reset();
  if (f.collage) f.collage->notice_due = maintenant >= f.collage->debut + DELAI_DE_LA_NOTICE;

  // The wait ends when the keyboard went elsewhere, or with Escape (which the edit does not see).
  if (f.collage && (!edition || g.ActiveId != f.collage->champ || !glfwGetWindowAttrib(f.glfw, GLFW_FOCUSED)))
    f.collage.reset();
  if (f.collage && f.entree.consommer(Raccourci::seule(Touche::Echap))) f.collage.reset();

  // A new paste (what is typed while one waits waits for it).
  bool demande = false;
  for (EvenementTouche& e : f.entree.evenements) {
    if (!edition || e.consomme || !touche_de_collage(e)) continue;
    e.consomme = true;
    if (f.entree.sur_consommation) f.entree.sur_consommation(e.code);
    f.touches_de_collage_prises = true;
    demande = demande || !e.repetition;
  }
  if (demande && !(g.InputTextState.Flags & ImGuiInputTextFlags_ReadOnly)) {
    f.collage.reset();
    f.note_du_collage.reset();
    CollageDuChamp& c = f.collage.emplace();
    c.champ = g.ActiveId;
    c.rect = rect_de_l_edition(f);
    c.debut = Horloge::now();
  }
  if (!f.collage) return false;

  CollageDuChamp& c = *f.collage;
  if (c.arrivee && !c.texte) {
    std::optional<tl::expected<std::string, std::string>> r;
    {
      std::lock_guard l(c.arrivee->m);
      r.swap(c.arrivee->resultat);
    }
    if (r && !*r) {
      f.note_du_collage = NoteDuCollage{std::move(r->error()), c.champ, c.rect, maintenant + DUREE_DE_LA_NOTE};
      f.collage.reset();
      return false;
    }
    if (r) c.texte = std::move(**r);
  }
  if (!c.texte) return false;
  // The edit takes it as its own paste (Ctrl+V with nothing else held), in a frame that brings it
  // nothing else: the modifiers of the paste would change what other keys do.
  if (!tour_sans_autre_entree(f, io)) {
    demander(f.id, Duree::zero());
    return false;
  }
  f.texte_colle = lignes_et_espaces(*c.texte);
  f.collage.reset();
  io.KeyCtrl = true;
  io.KeyShift = io.KeyAlt = io.KeySuper = false;
  const int v = place_de_lettre(Touche::V);
  io.KeysDown[v] = true;
  io.KeysDownDuration[v] = -1.0f;  // down from this frame on: a press
  return true;
}

void Noyau::collage_a_la_fin_du_dessin(FenetreNative& f, const Contexte& ctx) {
  if (!f.touches_de_collage_prises) return;
  if (!ImGui::GetCurrentContext()->ActiveIdPreviousFrameIsAlive) {
    // The edit that held the keyboard as the frame began was drawn no more (its text taken or
    // dropped): the paste typed for it is given up, and its keys are the window's again, neither
    // consumed nor hidden.
    f.collage.reset();
    for (EvenementTouche& e : f.entree.evenements) {
      if (!e.consomme || !touche_de_collage(e)) continue;
      e.consomme = false;
      f.touches_cachees.erase(e.code);
    }
    return;
  }
  // The edit is there: the paste it asked for in this frame reads the clipboard.
  if (!f.collage || f.collage->lecture || f.collage->texte) return;
  CollageDuChamp& c = *f.collage;
  if (!presse_papiers) {
    c.texte = presse_papiers_local;
    return;
  }
  c.lecture = std::make_shared<LectureDuPressePapiers>();
  c.arrivee = std::make_shared<ArriveeDuCollage>();
  c.lecture->rendre = [arrivee = c.arrivee, ctx, id = f.id](tl::expected<std::string, std::string> r) {
    {
      std::lock_guard l(arrivee->m);
      arrivee->resultat = std::move(r);
    }
    ctx.repeindre_fenetre(id);
  };
  presse_papiers->lire(c.lecture);
}

void Noyau::borner_le_collage(FenetreNative& f, ImGuiID edition, const Rect& rect, const PlafondDuTexte& plafond) {
  // What shows under the edit follows it where it goes.
  if (f.collage && f.collage->champ == edition) f.collage->rect = rect;
  if (f.note_du_collage && f.note_du_collage->champ == edition) f.note_du_collage->rect = rect;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiInputTextState& etat = g.InputTextState;
  if (f.texte_colle.empty() || g.ActiveId != edition || etat.ID != edition) return;
  const int debut = std::min(etat.Stb.select_start, etat.Stb.select_end);
  const int fin = std::max(etat.Stb.select_start, etat.Stb.select_end);
  const int remplaces = ImTextCountUtf8BytesFromStr(etat.TextW.Data + debut, etat.TextW.Data + fin);
  if (static_cast<std::size_t>(etat.CurLenA - remplaces) + f.texte_colle.size() <= plafond.octets) return;
  // The edit's paste then finds nothing to take, and leaves its text as it is.
  std::string().swap(f.texte_colle);
  f.note_du_collage = NoteDuCollage{plafond.refus, edition, rect, Horloge::now() + DUREE_DE_LA_NOTE};
}

float Noyau::place_de_la_note(const FenetreNative& f, ImGuiID edition, const Contexte& ctx) const {
  const std::optional<NoteSousLEdition> note = note_sous_l_edition(f, presse_papiers);
  if (!note || note->edition != edition) return 0;
  return ECART_DE_LA_NOTE + disposer_la_note(*note, ctx).taille.y;
}

void Noyau::noter_le_collage(FenetreNative& f, Ui& ui) {
  // The next frames: when the wait's notice is due, when the sentence goes.
  const Instant maintenant = Horloge::now();
  if (f.collage && presse_papiers) {
    if (!f.collage->notice_due) demander(f.id, std::max(Duree::zero(), f.collage->debut + DELAI_DE_LA_NOTICE - maintenant));
  } else if (f.note_du_collage) {
    demander(f.id, std::max(Duree::zero(), f.note_du_collage->fin - maintenant));
  }
  const std::optional<NoteSousLEdition> note = note_sous_l_edition(f, presse_papiers);
  if (!note) return;
  const Rect& champ = note->champ;
  const Contexte& ctx = ui.contexte();
  const Apparence& a = ctx.style().apparence;
  const NoteDisposee d = disposer_la_note(*note, ctx);
  const Vec2 taille = d.taille;
  // Below the edit, above it when the window ends first; within the window.
  const Vec2 fenetre = vec(ImGui::GetIO().DisplaySize);
  Vec2 coin{champ.min.x, champ.max.y + ECART_DE_LA_NOTE};
  if (coin.y + taille.y > fenetre.y) coin.y = champ.min.y - ECART_DE_LA_NOTE - taille.y;
  coin.x = std::clamp(coin.x, 0.0f, std::max(0.0f, fenetre.x - taille.x));
  coin.y = std::clamp(coin.y, 0.0f, std::max(0.0f, fenetre.y - taille.y));
  ui.zone(Id::de("note-du-collage"), coin, true, [&](Ui& u) {
    const Reponse r = u.allouer(taille, Sens::Survol);
    ctx.decrire(r.id, r.rect, Role::Libelle, note->texte, true, std::nullopt);
    u.peintre_sans_cadre().ombre(r.rect, a.arrondi_menu, a.ombre_popup);
    const Peintre p = u.peintre();
    p.rect_plein(r.rect, a.arrondi_menu, a.fond_fenetre);
    p.rect_contour(r.rect, a.arrondi_menu, a.contour_fenetre);
    const Vec2 texte = r.rect.min + MARGES_DE_LA_NOTE;
    p.galerie(texte, d.texte);
    if (!note->aide.empty()) p.galerie(texte + d.place_de_l_aide, d.aide);
  });
}

void Noyau::copier_d_une_edition(const char* texte) {
  if (presse_papiers) presse_papiers->copier(texte);
  else presse_papiers_local = texte;
}

const char* Noyau::texte_a_coller() const { return courante ? courante->texte_colle.c_str() : ""; }

}  // namespace boite::detail

namespace boite {

std::string lignes_et_espaces(std::string_view texte) {
  std::string r;
  r.reserve(texte.size());
  for (std::size_t i = 0; i < texte.size(); ++i) {
    if (texte[i] == '\r') {
      r += '\n';
      if (i + 1 < texte.size() && texte[i + 1] == '\n') ++i;
    } else {
      r += texte[i] == '\t' ? ' ' : texte[i];
    }
  }
  return r;
}

}  // namespace boite
