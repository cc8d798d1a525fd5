// An icon in the desktop's notification area with a popup menu: on Linux a StatusNotifierItem and
// its com.canonical.dbusmenu menu on the session bus, served by a thread and a bus connection of
// their own. The menu is a model that may change at any time (entries made, placed, renamed,
// removed); the icon shows it as it is. Choices reach one process-wide handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace kestrani::plateforme {

// An entry of the menu, given by the menu when the entry is made; never reused.
struct IdEntreeMenu {
  std::int32_t valeur = 0;
  bool operator==(const IdEntreeMenu&) const = default;
};

// One line of the menu as it stands, for the icon's service and for tests.
struct LigneDeMenu {
  IdEntreeMenu id;
  bool separateur = false;
  std::string texte;
  std::string raccourci;  // a key name ("Print"), shown in the menu's shortcut column
  bool actif = true;
};

namespace detail { struct EtatMenu; }

// The menu model. Copies share the same menu; every call may come from any thread.
class MenuDeNotification {
 public:
  MenuDeNotification();

  // A new entry, not yet placed in the menu.
  IdEntreeMenu creer_entree(std::string texte, bool actif = true, std::string raccourci = {});
  IdEntreeMenu creer_separateur();
  // Places made entries at the end, or in front of all others, in that order, in one change.
  // Fails (and changes nothing) for an unknown entry or one already placed.
  tl::expected<void, std::string> ajouter(std::span<const IdEntreeMenu> entrees);
  tl::expected<void, std::string> inserer_en_tete(std::span<const IdEntreeMenu> entrees);
  // Takes a placed entry out of the menu (it can be placed again).
  tl::expected<void, std::string> retirer(IdEntreeMenu entree);
  tl::expected<void, std::string> renommer(IdEntreeMenu entree, std::string texte);

  // The placed entries from top to bottom, and a count that moves at each change.
  std::vector<LigneDeMenu> lignes() const;
  std::uint32_t revision() const;

  const std::shared_ptr<detail::EtatMenu>& etat() const { return etat_; }

 private:
  std::shared_ptr<detail::EtatMenu> etat_;
};

// The process-wide handler of menu choices; it replaces any handler installed before. It is
// called on the icon's thread with the chosen entry, and should only pass the choice on.
void installer_gestionnaire_du_menu(std::function<void(IdEntreeMenu)> gestionnaire);

// Why the icon is not shown: the step that failed, and the system's or the area's own words for it
// (empty when they gave none). The caller says it in the user's language.
struct AbsenceDeLIcone {
  enum class Genre : std::uint8_t {
    ImageFausse,    // the icon's pixels do not match its size
    PasDeBus,       // no session bus
    NonOfferte,     // the icon cannot be offered on the bus
    PasDEvenement,  // no event descriptor for the icon's thread
    NonInscrite,    // the registration with the area cannot be sent
    PasDeFil,       // the icon's thread cannot start
    SansReponse,    // the area did not answer the registration
    PasDeZone,      // no notification area on the bus (no StatusNotifierWatcher)
    Refusee,        // the area refused the icon
    ZonePartie,     // the area left the bus
    BusPerdu,       // the bus connection ended
  };
  Genre genre = Genre::PasDeZone;
  std::string detail;
  bool operator==(const AbsenceDeLIcone&) const = default;
};

struct DescriptionIcone {
  std::uint32_t largeur = 0, hauteur = 0;
  std::vector<std::uint8_t> rvba;  // straight RGBA, largeur × hauteur × 4 bytes
  std::string infobulle;
  std::string titre = "Kestrani";
  std::string id = "kestrani";
  // Called from the icon's thread when the icon appears or disappears (see affichee).
  std::function<void()> sur_changement;
};

class IconeDeNotification {
 public:
  // Shows the icon with the menu. Fails when there is no session bus, or no notification area
  // (no StatusNotifierWatcher) on it, or the area refuses the icon.
  static tl::expected<std::unique_ptr<IconeDeNotification>, AbsenceDeLIcone> creer(const MenuDeNotification& menu,
                                                                                     DescriptionIcone description);
  // Takes the icon away.
  ~IconeDeNotification();
  IconeDeNotification(const IconeDeNotification&) = delete;
  IconeDeNotification& operator=(const IconeDeNotification&) = delete;

  // Whether a notification area shows the icon now. The area may leave the session (its panel
  // ends or restarts): the icon is then absent, with the reason, until an area comes back and
  // takes it again.
  bool affichee() const;
  std::optional<AbsenceDeLIcone> raison_de_l_absence() const;
  // The icon's name on the session bus, as the notification area was given it.
  std::string nom_sur_le_bus() const;

  struct Interne;
  explicit IconeDeNotification(std::unique_ptr<Interne> i);

 private:
  std::unique_ptr<Interne> i_;
};

}  // namespace kestrani::plateforme
