// The toolkit context: windows, repaints, input, animations, per-id memory, styles, fonts,
// textures and the record of the widgets drawn.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "boite/couleur.hpp"
#include "boite/entree.hpp"
#include "boite/fenetre.hpp"
#include "boite/geometrie.hpp"
#include "boite/id.hpp"
#include "boite/style.hpp"
#include "boite/texture.hpp"

namespace boite {

class Ui;
struct Galerie;
namespace detail { struct Noyau; }

using Duree = std::chrono::steady_clock::duration;

// The desktop's drag and drop, standing in for the window system's own drops: told of each native
// window the toolkit makes, it says whether files are being dragged over one and hands over the
// files dropped on it. The toolkit calls it on the UI thread only; it wakes the windows itself
// (with the repaint requests) when a hover starts or ends or files arrive.
struct DepotsDuBureau {
  std::function<void(std::uint64_t natif)> accueillir;
  std::function<void(std::uint64_t natif)> oublier;
  std::function<bool(std::uint64_t natif)> survolee;
  std::function<std::vector<std::string>(std::uint64_t natif)> prendre_deposes;
};

// One read of the clipboard's text for a paste into a text edit, shared by the toolkit and the
// reader. The reader calls `rendre` once, from any thread, with the text, or with the sentence
// that says why none came; once `abandon` is set nobody waits any more: it may stop without it.
struct LectureDuPressePapiers {
  std::atomic<bool> abandon{false};
  std::function<void(tl::expected<std::string, std::string>)> rendre;
};

// The desktop's clipboard for the text edits, standing in for the window system's own, whose read
// holds the UI thread for as long as the program holding the clipboard takes to answer. Ctrl+V
// (or Shift+Insert) in an edit starts `lire` and is hidden from the edit; the text is pasted
// where the cursor is once it comes, if that edit still has the keyboard; what is typed meanwhile
// waits for it, in order. Escape gives the wait up. While the text is slow to come, a notice under
// the edit says `attente` and `echap`; a sentence that came instead of the text shows there for a
// few seconds.
struct PressePapiersDuBureau {
  // A text copied or cut from an edit (UI thread).
  std::function<void(std::string texte)> copier;
  // Starts reading; must not wait for the clipboard's owner (UI thread).
  std::function<void(std::shared_ptr<LectureDuPressePapiers> lecture)> lire;
  std::string attente;
  std::string echap;
};

// A cheap handle on the toolkit; copies name the same toolkit. The repaint requests and
// creer_texture may be called from any thread; everything else belongs to the UI thread.
class Contexte {
 public:
  Contexte() = default;
  // A default-made context names no toolkit: only this call may be made on it.
  bool valide() const { return n_ != nullptr; }

  // ---- Any thread ----
  // The window being drawn (on the UI thread, during its frame), else the root window.
  void repeindre() const;
  void repeindre_tout() const;
  void repeindre_fenetre(IdFenetre f) const;
  void repeindre_apres(Duree d) const;
  void repeindre_fenetre_apres(IdFenetre f, Duree d) const;
  // Straight RGBA pixels, largeur × hauteur × 4 bytes.
  Texture creer_texture(std::string nom, std::uint32_t largeur, std::uint32_t hauteur,
                        std::vector<std::uint8_t> rvba, Filtrage filtrage) const;
  // The same from pixels held elsewhere, uploaded without a copy of their own.
  Texture creer_texture(std::string nom, std::uint32_t largeur, std::uint32_t hauteur, PixelsPartages rvba,
                        Filtrage filtrage) const;

  // ---- UI thread ----
  // New pixels (straight RGBA, any size) for a texture made by creer_texture: the same texture
  // shows them from now on, its GPU name kept.
  void remplacer_pixels(const Texture& texture, std::uint32_t largeur, std::uint32_t hauteur,
                        std::vector<std::uint8_t> rvba) const;
  void remplacer_pixels(const Texture& texture, std::uint32_t largeur, std::uint32_t hauteur,
                        PixelsPartages rvba) const;
  // New pixels for rectangles of a texture, laid in order over what it shows (after the pixels
  // given before); only these rectangles go to the GPU. A rectangle beyond the texture is left
  // out.
  void modifier_pixels(const Texture& texture, std::vector<ZoneDeTexture> zones) const;
  // The pixels a texture shows (straight RGBA rows from the top), read back from the GPU: none
  // without a GL context at hand or when the driver refuses.
  std::optional<std::vector<std::uint8_t>> lire_pixels(const Texture& texture) const;
  IdFenetre fenetre_courante() const;
  // True while a window's frame is being drawn.
  bool dans_un_tour() const;
  // Applied after the frame of that window (or at once outside frames), in order.
  void commande(IdFenetre f, Commande c) const;
  // A child window for this frame; created hidden, shown configured, removed when the root's
  // frame no longer declares it. Its callback runs in the child's own frames. A declared title
  // that changes is applied; a title sent by command stays until then.
  void declarer_fenetre(IdFenetre f, DescriptionFenetre d, std::function<void(Ui&)> dessin) const;
  // Child windows kept ready, hidden, with everything the toolkit makes for a window (native
  // window, GL context): a later declaration of one of these ids only places and shows it. The
  // list replaces the previous one; a ready window left out goes once it is no longer declared.
  // Between declarations a ready window is hidden and one pixel large: it keeps no pixels of its
  // showings, and no memory of its size.
  void garder_fenetres_pretes(std::vector<std::pair<IdFenetre, DescriptionFenetre>> fenetres) const;
  // The window exists, hidden and ready (see garder_fenetres_pretes).
  bool fenetre_prete(IdFenetre f) const;
  bool fenetre_existe(IdFenetre f) const;
  // The native windows that exist now, the root first.
  std::vector<IdFenetre> fenetres() const;
  // The desktop's monitors, in the order the desktop lists them.
  std::vector<Moniteur> moniteurs() const;
  // The frame the window manager draws around the window with its decorations; for a window
  // without them now, or off the screen, the frame it had last (what it will have when it comes
  // back with them).
  MargesDuCadre marges_du_cadre(IdFenetre f) const;
  // Native window handle (the X11 window), 0 when unknown.
  std::uint64_t handle_natif(IdFenetre f) const;
  // Hands every window, present and to come, to the desktop's drag and drop: from then on each
  // frame's InfosFenetre takes its hover flag and dropped files from there (the window system's
  // own drops still arrive as well).
  void brancher_depots(DepotsDuBureau d) const;
  // Hands the text edits' copies and pastes to the desktop's clipboard. Until then they keep a
  // clipboard of the program's own.
  void brancher_presse_papiers(PressePapiersDuBureau p) const;

  // The window being drawn: what it reports, its keys, its pointer.
  const InfosFenetre& infos() const;
  EntreeDuTour& touches() const;
  const Pointeur& pointeur() const;
  // A text edit of the window held the keyboard at the end of its previous frame, or a popup menu
  // of the window is open: typing goes there, and the window's own key commands keep away. When no
  // edit holds the keyboard in this frame after all (the edit that held it is drawn no more: its
  // text was taken or dropped), the keys of the frame that nothing took come again in the next
  // frame, in their order, before those typed since: none is lost.
  bool clavier_pris() const;
  // A popup menu of the window being drawn is open: it has the keyboard (Escape closes it).
  bool popup_ouvert() const;
  // Seconds since the toolkit started (monotonic), and since this window's previous frame.
  double temps() const;
  float dt() const;

  // Animated values, process-wide by id: linear in time towards the target, asking for
  // repaints while they move. The first call gives the target at once.
  float animer_bool(Id id, bool cible, float duree) const;
  float animer_valeur(Id id, float cible, float duree) const;

  // Per-id memory, process-wide, one slot per id and type.
  template <class T>
  void memoriser(Id id, T valeur) const { ranger(id, typeid(T), std::any(std::move(valeur))); }
  template <class T>
  std::optional<T> lire(Id id) const {
    const std::any* a = trouver(id, typeid(T));
    if (!a) return std::nullopt;
    return std::any_cast<T>(*a);
  }
  template <class T>
  void oublier(Id id) const { effacer(id, typeid(T)); }

  // Styles: one per mode, the preference, and the mode in use now.
  void definir_style(Mode m, const Style& s) const;
  const Style& style() const;
  const Style& style_du_mode(Mode m) const;
  bool sombre() const;
  void definir_preference(Preference p) const;
  Preference preference() const;

  // Fonts: the regular and bold faces (static bytes), then sizes baked on demand.
  // Extra faces may be put in front of each family (they must outlive the toolkit).
  void installer_polices(std::span<const std::uint8_t> reguliere, std::span<const std::uint8_t> grasse,
                         std::span<const std::uint8_t> devant_reguliere = {},
                         std::span<const std::uint8_t> devant_grasse = {}) const;
  void precharger_police(Police p) const;
  // Text on one line (largeur_max infinite) or wrapped at largeur_max.
  Galerie disposer(std::string_view texte, Police p, Couleur c, float largeur_max = SANS_LIMITE) const;
  float hauteur_ligne(Police p) const;

  // What the widget of this response tells the accessibility record.
  void decrire(Id id, const Rect& r, Role role, std::string_view libelle, bool actif,
               std::optional<bool> choisi) const;
  // The record of the last complete frame of a window.
  std::vector<WidgetDecrit> widgets(IdFenetre f) const;

  // Seconds the last complete frame of a window took, painting and presenting included.
  double duree_du_dernier_tour(IdFenetre f) const;

  void definir_curseur(Curseur c) const;
  std::uint32_t taille_max_texture() const;

  // The window being drawn, when its background has pixels (DescriptionFenetre::fond) that fit a
  // texture: those pixels, undimmed, sampled at the nearest. The texture stays with the window: a
  // ready window keeps it between showings (cleared in reserve), so that a showing allocates none.
  std::optional<Texture> texture_du_fond() const;
  // What this frame of the window being drawn changes (ChangementsDuTour): its drawing must
  // account for every pixel it paints differently from its previous frame.
  void declarer_changements(ChangementsDuTour c) const;
  // Every frame painted and presented whole, as where the window system cannot present a part:
  // the reference frames in parts are compared with.
  void peindre_en_entier(bool oui) const;

  // Tooltip timing: true once the pointer has rested on id for the style's delay.
  bool infobulle_due(Id id, bool survole) const;

  explicit Contexte(std::shared_ptr<detail::Noyau> n) : n_(std::move(n)) {}
  detail::Noyau& noyau() const { return *n_; }

 private:
  // Queues the texture's waiting pixels, uploaded at once when a GL context is at hand.
  void charger_bientot(const std::shared_ptr<detail::EtatTexture>& e) const;
  const std::any* trouver(Id id, std::type_index t) const;
  void ranger(Id id, std::type_index t, std::any v) const;
  void effacer(Id id, std::type_index t) const;
  std::shared_ptr<detail::Noyau> n_;
};

// Whether the bytes hold one TrueType or OpenType face the toolkit can draw with (a face that
// is not is left out by Contexte::installer_polices).
bool police_utilisable(std::span<const std::uint8_t> octets);

// The program driven by the toolkit: a logic step then a drawing step per frame of the root.
class Application {
 public:
  virtual ~Application() = default;
  virtual void logique(Contexte& ctx) { (void)ctx; }
  // ui covers the root window's drawing area.
  virtual void dessiner(Ui& ui) = 0;
  // After each frame of any window, while it is still the window being drawn (its infos and
  // the widgets it just described are readable).
  virtual void fin_de_tour(Contexte& ctx, IdFenetre f) { (void)ctx, (void)f; }
};

struct OptionsApplication {
  std::string nom;
  DescriptionFenetre racine;
};

// Called once when the loop is ready (fonts and styles may be installed there).
using Createur = std::function<std::unique_ptr<Application>(Contexte& ctx)>;

// Runs the event loop until the root window closes; an error when it cannot start. Once the
// display is lost, the application is destroyed (what it writes as it goes is written) and the
// program ends with status 1.
tl::expected<void, std::string> lancer(OptionsApplication options, Createur createur);

}  // namespace boite
