// The program's icon in the notification area: its menu (capture, library, editor, settings, the
// home window, quit, and the update item while an update waits), the channel on which menu choices
// reach the logic step, and the icon image drawn in code.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "boite/boite.hpp"
#include "image.hpp"
#include "plateforme/notification.hpp"

namespace kestrani {

using plateforme::IdEntreeMenu;
using plateforme::IconeDeNotification;
using plateforme::MenuDeNotification;

// A menu choice, one byte from the menu handler to the logic step.
enum class ActionMenu : std::uint8_t {
  CapturerUneZone = 0,
  OuvrirBibliotheque = 1,
  OuvrirEditeur = 2,
  Reglages = 3,
  AfficherAccueil = 4,  // try the Print Screen key again, then show the home window
  Quitter = 5,
  MiseAJour = 6,
};

// The channel of menu choices: many senders, one receiver, unbounded. Senders hold it weakly, so
// that once the receiver is gone their sends fail and are ignored.
struct CanalMenu {
  std::mutex m;
  std::deque<ActionMenu> file;
};

using TableDesActions = std::vector<std::pair<IdEntreeMenu, ActionMenu>>;

struct IconeNotification {
  std::shared_ptr<CanalMenu> actions;
  std::unique_ptr<IconeDeNotification> icone_de_notification;
  TableDesActions table_des_actions;
  MenuDeNotification menu;
  IdEntreeMenu entree_mise_a_jour;
  IdEntreeMenu separateur_mise_a_jour;
  bool entree_affichee = false;

  // Whether a notification area shows the icon now. When it left the session mid-run the program
  // behaves as without an icon (closing the home window quits) until one takes the icon again.
  bool affichee() const { return icone_de_notification && icone_de_notification->affichee(); }
  // Why the icon is not shown (for the home window's notice), when it is not.
  std::optional<std::string> raison_de_l_absence() const;
  // The next choice waiting on the channel, without blocking.
  std::optional<ActionMenu> prochaine_action();
};

// The 36 × 36 straight RGBA image of the icon: a white mark on a blue rounded tile.
coeur::ImageRvba dessiner_icone_notification();

// Builds the menu and shows the icon; `touche` is the Print Screen key's label (the tooltip reads
// "Kestrani — {touche}"). Installs relayer_action_menu as the menu handler. On failure nothing is
// left behind and the text says why (the home window shows it).
tl::expected<IconeNotification, std::string> creer_icone_notification(boite::Contexte& ctx, std::string_view touche);

// The menu handler: the first entry of the table with that identifier sends its action on the
// channel (a failed send is ignored) and asks the toolkit for a repaint. Unknown entries do nothing.
void relayer_action_menu(IdEntreeMenu choisie, const std::weak_ptr<CanalMenu>& canal, const TableDesActions& table,
                         const boite::Contexte& ctx);

// Shows the update item with that text at the top of the menu (a separator under it), retitles it
// when shown, or takes both away without a text. A failure to show leaves it hidden, so the next
// change tries again; failures to hide are ignored.
void afficher_entree_mise_a_jour(IconeNotification& icone, const std::optional<std::string>& texte);

}  // namespace kestrani
