// Drawing areas with a small layout engine, widget interaction, painting and laid-out text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "boite/contexte.hpp"
#include "boite/couleur.hpp"
#include "boite/geometrie.hpp"
#include "boite/id.hpp"
#include "boite/style.hpp"
#include "boite/texture.hpp"

struct ImDrawList;
struct ImFont;
struct ImGuiWindow;

namespace boite {

// What a reserved rectangle senses.
enum class Sens : std::uint8_t { Survol, Clic, Glisser, ClicEtGlisser };

// The interaction response of a widget in this frame.
struct Reponse {
  Rect rect;
  Id id;
  bool sensible = false;      // clicks were sensed (an enabled widget)
  bool survole = false;       // the pointer is over it (and no other widget holds the pointer)
  bool enfonce = false;       // the primary button is held down on it
  bool clique = false;        // primary click (press and release on it)
  bool clique_secondaire = false;
  bool double_clic = false;   // the primary button was double-clicked on it in this frame
  bool debut_glisse = false;  // a drag starts on it in this frame
  bool glisse = false;        // being dragged
  bool fin_glisse = false;
  bool modifie = false;       // text or value edits: changed in this frame
  bool focus = false;         // holds the keyboard focus
  bool valide = false;        // Enter ended a multi-line text edit (which keeps the keyboard)
  Vec2 delta_glisse;
};

enum class Direction : std::uint8_t { GaucheDroite, DroiteGauche, HautBas, BasHaut };
enum class Alignement : std::uint8_t { Debut, Centre, Fin };

struct Disposition {
  Direction direction = Direction::HautBas;
  Alignement croise = Alignement::Debut;  // placement across the direction, inside the area
  static constexpr Disposition gauche_droite(Alignement a = Alignement::Centre) { return {Direction::GaucheDroite, a}; }
  static constexpr Disposition droite_gauche(Alignement a = Alignement::Centre) { return {Direction::DroiteGauche, a}; }
  static constexpr Disposition haut_bas(Alignement a = Alignement::Debut) { return {Direction::HautBas, a}; }
  static constexpr Disposition bas_haut(Alignement a = Alignement::Debut) { return {Direction::BasHaut, a}; }
  constexpr bool horizontale() const { return direction == Direction::GaucheDroite || direction == Direction::DroiteGauche; }
};

enum class AlignementTexte : std::uint8_t { Gauche, Centre, Droite };

// The most bytes an edit's text may hold, and the sentence shown under the edit in place of a paste
// that would take it past them.
struct PlafondDuTexte {
  std::size_t octets = SIZE_MAX;
  std::string refus;
};

// A laid-out text: its lines in one font, size and colour; rect() gives its width and height.
struct Galerie {
  struct Ligne {
    std::size_t debut = 0;
    std::size_t fin = 0;
    float largeur = 0;
  };
  std::string texte;
  ImFont* police = nullptr;
  float taille_rendu = 0;  // the baked font's pixel size
  float hauteur_ligne = 0;
  Couleur couleur;
  AlignementTexte alignement = AlignementTexte::Gauche;
  std::vector<Ligne> lignes;
  Vec2 taille;
  Rect rect() const { return Rect({0, 0}, taille); }
};

// A text as the edits take it in from a paste: each carriage return and line feed pair, then each
// lone carriage return, a line feed, and each tab a space (an edit would drop them, gluing the words
// on either side). Neither byte occurs inside a UTF-8 sequence.
std::string lignes_et_espaces(std::string_view texte);

// Paints into one window's layer, clipped to a rectangle. Colours are premultiplied.
class Peintre {
 public:
  // A painter `libre` takes its clip as it is, without keeping inside the clip of the area it
  // paints in (for shadows that reach past a floating area).
  Peintre(ImDrawList* liste, Rect clip, Contexte ctx, bool libre = false)
      : liste_(liste), clip_(clip), ctx_(std::move(ctx)), libre_(libre) {}
  Rect clip() const { return clip_; }
  Peintre avec_clip(const Rect& r) const;
  ImDrawList* liste() const { return liste_; }

  void rect_plein(const Rect& r, const Arrondis& a, Couleur c) const;
  // The outline's stroke lies inside the rectangle.
  void rect_contour(const Rect& r, const Arrondis& a, const Trait& t) const;
  void segment(Vec2 a, Vec2 b, const Trait& t) const;
  void cercle_plein(Vec2 c, float rayon, Couleur coul) const;
  void cercle_contour(Vec2 c, float rayon, const Trait& t) const;
  // An open or closed path stroked with the renderer's joins.
  void polyligne(std::span<const Vec2> points, bool fermee, const Trait& t) const;
  // Any simple polygon, convex or not, anti-aliased.
  void polygone_plein(std::span<const Vec2> points, Couleur c) const;
  void triangle_plein(Vec2 a, Vec2 b, Vec2 c, Couleur coul) const;
  // Text at pos: the top-left of the galerie's rectangle.
  void galerie(Vec2 pos, const Galerie& g) const;
  void galerie(Vec2 pos, const Galerie& g, Couleur c) const;
  // One line of text anchored at pos (anchor 0..1 on each axis); returns its rectangle.
  Rect texte(Vec2 pos, Vec2 ancre, std::string_view t, Police p, Couleur c) const;
  void image(const Texture& tex, const Rect& r, const Rect& uv = Rect({0, 0}, {1, 1}),
             Couleur teinte = Couleur::opaque(255, 255, 255)) const;
  // The whole texture in a rectangle with rounded corners.
  void image_arrondie(const Texture& tex, const Rect& r, float arrondi) const;
  // A soft shadow of a rounded rectangle (drawn under whatever is painted next).
  void ombre(const Rect& r, float arrondi, const Ombre& o) const;

 private:
  ImDrawList* liste_;
  Rect clip_;
  Contexte ctx_;
  bool libre_ = false;
};

// The items of an open context menu, which its caller fills in each frame the menu shows.
class Menu {
 public:
  virtual ~Menu() = default;
  // An item: its label, and its shortcut text at the right (may be empty). True in the frame it is
  // chosen; the menu then closes. A disabled item is drawn dimmed and cannot be chosen.
  bool element(std::string_view libelle, std::string_view raccourci = {}, bool actif = true) {
    return ajouter(libelle, raccourci, actif);
  }
  void separateur() { separer(); }

 protected:
  virtual bool ajouter(std::string_view libelle, std::string_view raccourci, bool actif) = 0;
  virtual void separer() = 0;
};

// Where the keyboard stands for one text edit of the window, as the widgets drawn so far in the
// frame left it.
enum class EtatDuClavier : std::uint8_t {
  Tenu,          // the edit holds it
  EnRoute,       // code gave it to the edit (donner_focus, rendre_focus), which takes it in a frame
                 // or two; a press of the pointer ends the wait
  AutreEdition,  // another edit drawn in this frame holds it
  Libre,         // no edit holds it
};

// A drawing area of a window: a maximum rectangle, a layout direction, a cursor and the
// rectangle actually used. Widgets reserve their rectangles through it.
class Ui {
 public:
  Ui(Contexte ctx, Id id, Rect rect_max, Disposition d, ImGuiWindow* fenetre_imgui);

  Contexte& contexte() { return ctx_; }
  const Contexte& ctx() const { return ctx_; }
  Id id() const { return id_; }
  Id id_auto();  // the next automatic id (stable while the frame's layout order is)
  Rect rect_max() const { return rect_max_; }
  Rect rect_utilise() const { return utilise_; }
  Disposition disposition() const { return disposition_; }
  Vec2 espacement() const { return espacement_; }
  void fixer_espacement(Vec2 e) { espacement_ = e; }
  void fixer_espacement_x(float x) { espacement_.x = x; }
  void fixer_espacement_y(float y) { espacement_.y = y; }
  // The free rectangle left along the layout direction.
  Rect rect_disponible() const;
  Vec2 taille_disponible() const { return rect_disponible().taille(); }
  // The current position along the direction (where the next item goes, before spacing).
  Vec2 curseur() const { return curseur_; }
  // A fixed width for the content (widens rect_max and the used rectangle).
  void fixer_largeur(float l);

  // Reserve the next rectangle of this size along the layout, with its sensing.
  Reponse allouer(Vec2 taille, Sens sens);
  Reponse allouer_avec_id(Vec2 taille, Id id, Sens sens);
  // Place the next item at a given rectangle (it still counts as used, the cursor moves past it).
  Reponse allouer_rect(const Rect& r, Sens sens);
  Rect reserver(Vec2 taille);  // no sensing at all
  void espace(float d);
  // Sense a rectangle under an id without touching the layout.
  // A rectangle sensing clicks (Sens::Clic) also takes the keyboard focus: Tab reaches it in the
  // order of drawing, Space or Enter click it, and its response's `focus` tells it holds the focus.
  Reponse interagir(const Rect& r, Id id, Sens sens);
  // The corner radius of the widget under id, for the ring that shows its keyboard focus (the
  // style's widget radius otherwise); after the widget's interaction in the frame.
  void arrondir_focus(Id id, float arrondi);
  bool est_visible(const Rect& r) const;

  Peintre peintre() const;
  Peintre peintre_au_premier_plan() const;  // above every area of the window
  // On this area's layer, clipped to the window only: a floating area's shadow reaches past it.
  Peintre peintre_sans_cadre() const;

  // Child areas.
  Ui enfant(const Rect& r, Disposition d);
  // A child over the free rectangle with its own layout; its used rectangle is then reserved here.
  Rect avec_disposition(Disposition d, const std::function<void(Ui&)>& f);
  // A row across the free width, as tall as the interaction height, items centred vertically.
  Rect horizontal(const std::function<void(Ui&)>& f);
  Rect vertical(const std::function<void(Ui&)>& f);
  // Reserve a child's used rectangle in this layout (hover-only sensing).
  Reponse adopter(const Ui& enfant);
  // Content with inner margins, filled and outlined; its outer rectangle is reserved here.
  Rect cadre(float marge_g, float marge_d, float marge_h, float marge_b, Couleur fond, const Trait& contour,
             float arrondi, const std::function<void(Ui&)>& f);

  // Labels: one line, or wrapped at the free width.
  Reponse libelle(std::string_view texte, Police p, Couleur c, bool enveloppe = true,
                  AlignementTexte a = AlignementTexte::Gauche);
  Reponse libelle(std::string_view texte, StyleTexte s, Couleur c, bool enveloppe = true);
  Reponse image(const Texture& t, Vec2 taille);

  // Toolkit editors placed in a rectangle. Tab moves the keyboard into and out of each of them, in
  // the order of drawing; the arrows move a slider that holds the focus.
  Reponse champ_de_texte(const Rect& r, std::string& texte, Id id, std::string_view indice, Couleur couleur_indice,
                         Police p, Couleur couleur_texte);
  // Several lines: Enter (without Shift) reports `valide`, Shift+Enter breaks the line, Tab writes a
  // space; the hint shows while the text is empty. The edit keeps the keyboard on Enter and Tab: the
  // caller that takes the text stops drawing it, which lets the keyboard go; one that refuses the
  // text draws it on, and the keys typed meanwhile go on into it. A paste that would take the text
  // past its `plafond` is refused, said under the edit. A press or a drag anywhere in `autour` (the
  // box the edit sits in, say) is the edit's, at the nearest point of the edit.
  Reponse champ_multiligne(const Rect& r, std::string& texte, Id id, std::string_view indice, Couleur couleur_indice,
                           Police p, Couleur couleur_texte, const PlafondDuTexte& plafond = {},
                           const Rect& autour = Rect::rien());
  Reponse valeur_glissee(const Rect& r, std::uint32_t& valeur, std::uint32_t min, std::uint32_t max, float vitesse, Id id);
  // Several lines where Enter breaks the line, without inner margins; the hint shows while the
  // text is empty.
  Reponse texte_en_lignes(const Rect& r, std::string& texte, Id id, std::string_view indice, Couleur couleur_indice,
                          Police p, Couleur couleur_texte);
  // A slider over [min, max] moving by `pas`, always clamped, in r: its track, then `affichage` (the
  // value as text) in a column `largeur_valeur` wide at the right of r, out of the knob's way
  // (none shown when 0). The response's rectangle is the track's.
  Reponse glissiere(const Rect& r, float& valeur, float min, float max, float pas, std::string_view affichage,
                    float largeur_valeur, Id id);
  // A check box outlined in `couleur_bord`, followed by its label, reserved along the layout;
  // `modifie` when toggled.
  Reponse case_a_cocher(bool& valeur, std::string_view libelle, Id id, Police p, Couleur couleur_texte,
                        Couleur couleur_bord);
  // The edit takes the keyboard in the next frame, afresh: a single-line edit with its whole text
  // selected, a multi-line one with its caret after its last character.
  void donner_focus(Id id);
  // The edit takes the keyboard back, its caret and selection where it left them (afresh, as
  // above, when ImGui no longer holds them: another edit took the keyboard meanwhile).
  void rendre_focus(Id id);
  // A text edit holds the keyboard, or the keyboard moved the focus to the widget.
  bool a_le_focus(Id id) const;
  // Where the keyboard stands for the text edit under id.
  EtatDuClavier clavier_de(Id id) const;
  // The height, from the bottom of the text edit under id, of what the toolkit shows under it in
  // this frame (the wait for a paste, or the sentence said in place of one); 0 when nothing shows.
  // What the caller lays out under the edit may leave it that room.
  float place_de_la_note(Id id) const;

  // A tooltip shown after the style's delay while the response is hovered.
  void infobulle(const Reponse& r, const std::function<void(Ui&)>& contenu);

  // A vertical scroll area over r: its content is laid out top to bottom, as wide as r less the
  // scroll bar's room; the wheel and the bar move it, and it keeps its offset under id.
  void defilement(Id id, const Rect& r, const std::function<void(Ui&)>& f);
  // Scrolls the area this one draws in just enough to bring r into view, from the next frame.
  void faire_voir(const Rect& r);

  // The context menu of a widget: a secondary click on it (press and release) opens the menu at the
  // pointer, in the popup frame of the style; `contenu` fills it in each frame it shows. A choice,
  // Escape or a click outside closes it; the click outside reaches nothing else. While it is open,
  // Contexte::popup_ouvert() holds and the widgets under it take no pointer.
  void menu_contextuel(const Reponse& r, const std::function<void(Menu&)>& contenu);

  // A floating area of the window at a position, above the main content (or above everything but
  // an open popup menu).
  Rect zone(Id id, Vec2 position, bool premier_plan, const std::function<void(Ui&)>& f);

  // A modal layer: a backdrop over the window, then a framed panel centred on it.
  struct CadreModal {
    Couleur fond;
    Trait contour;
    float arrondi = 0;
    Ombre ombre;
    Couleur voile;
  };
  struct ReponseModale {
    bool voile_clique = false;
    // This layer is the topmost modal: none was drawn after it in the window's previous frame (a
    // layer that was not shown then has just opened over the others).
    bool au_dessus = false;
    bool apparue = false;         // not shown in the window's previous frame
    bool popup_ouvert = false;
  };
  ReponseModale modale(Id id, const CadreModal& cadre, const std::function<void(Ui&)>& contenu);
  // The caller closed the layer drawn under id in this frame (it was answered): drawn again in the
  // next frame, it is another showing, and `apparue`.
  void modale_fermee(Id id);

 private:
  Reponse sentir(const Rect& r, Id id, Sens sens, bool focalisable);
  void demander_le_clavier(Id id, bool rendu);
  Rect placer(Vec2 taille);
  void marquer(const Rect& r);
  // The two multi-line fields: a text typed in, whose Enter reports `valide` and whose Tab writes a
  // space (champ_multiligne), or a plain text, where Enter breaks the line and Tab moves the focus on
  // (texte_en_lignes); with the inner margins of the text and its hint.
  enum class GenreDeLignes : std::uint8_t { Saisie, Texte };
  Reponse champ_de_lignes(const Rect& r, std::string& texte, Id id, std::string_view indice, Couleur couleur_indice,
                          Police p, Couleur couleur_texte, GenreDeLignes genre, Vec2 marges,
                          const PlafondDuTexte& plafond, const Rect& autour);
  Contexte ctx_;
  Id id_;
  std::uint64_t compteur_ = 0;
  Rect rect_max_;
  Disposition disposition_;
  Vec2 espacement_;
  Vec2 curseur_;
  Rect utilise_;
  bool premier_ = true;
  ImGuiWindow* fenetre_;
};

}  // namespace boite
