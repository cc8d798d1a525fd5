// The notification icon on the session bus: a StatusNotifierItem at /StatusNotifierItem and its
// com.canonical.dbusmenu menu at /MenuBar, registered with the StatusNotifierWatcher (the
// notification area's side). One thread per icon owns the bus connection: it answers the area's
// calls, turns menu changes into the menu's signals, and follows the watcher's name, so that an
// area that leaves the session makes the icon absent and a new one gets it registered again.
#include "plateforme/notification.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <variant>

#include <systemd/sd-bus.h>

#include "plateforme/etat_menu.hpp"
#include "plateforme/fils.hpp"

namespace kestrani::plateforme {

namespace {

// Used both as the watcher's bus name and as its interface name, and compared with the name in
// NameOwnerChanged.
constexpr const char* OBSERVATEUR = "org.kde.StatusNotifierWatcher";
constexpr const char* CHEMIN_ICONE = "/StatusNotifierItem";
constexpr const char* INTERFACE_ICONE = "org.kde.StatusNotifierItem";
constexpr const char* CHEMIN_MENU = "/MenuBar";
constexpr const char* INTERFACE_MENU = "com.canonical.dbusmenu";

// One handler for the menus of every icon in the process. It is copied under this lock and called
// outside it.
std::mutex g_m_gestionnaire;
std::function<void(IdEntreeMenu)> g_gestionnaire;

// sd-bus returns negative errno values, while `errno` is positive. Both map to the same text.
std::string texte_d_erreur(int r) { return std::strerror(r < 0 ? -r : r); }

// In dbusmenu labels an underscore marks the access key: a real one is written twice.
std::string libelle_dbusmenu(const std::string& texte) {
  // Example: "Save_as" becomes "Save__as", so the underscore is shown rather than taken as an
  // access key.
  std::string r;
  for (char c : texte) {
    if (c == '_') r += '_';
    r += c;
  }
  return r;
}

}  // namespace

void installer_gestionnaire_du_menu(std::function<void(IdEntreeMenu)> gestionnaire) {
  std::lock_guard l(g_m_gestionnaire);
  g_gestionnaire = std::move(gestionnaire);
}

// Its address is the userdata of both vtables and every callback, and the observer captures it. It
// lives behind a unique_ptr and is never moved.
struct IconeDeNotification::Interne {
  sd_bus* bus = nullptr;
  std::string nom;
  MenuDeNotification menu;
  DescriptionIcone description;
  // Filled by creer from the description's RGBA bytes. Empty when the image is 0 by 0.
  std::vector<std::uint8_t> argb;  // the icon as the protocol wants it: A, R, G, B per pixel
  // Wakes the thread's poll, for menu changes and for the stop in the destructor.
  int efd = -1;
  std::thread fil;
  std::atomic<bool> arret{false};
  // The only strong reference to the menu observer. The menu state holds it weakly, so it stops
  // being called once this Interne drops it.
  std::shared_ptr<std::function<void(detail::ChangementDeMenu)>> observateur;

  // Between the thread and the others.
  mutable std::mutex m;
  bool affichee = false;
  std::optional<AbsenceDeLIcone> raison;
  std::vector<detail::ChangementDeMenu> changements;
  // The first registration's outcome, awaited by creer.
  std::optional<std::promise<tl::expected<void, AbsenceDeLIcone>>> premiere;

  // The thread uses both the bus and `efd`. It is stopped and joined before either is closed.
  // Flushing sends what is still queued before the connection goes.
  ~Interne() {
    if (fil.joinable()) {
      arret = true;
      reveiller();
      fil.join();
    }
    if (bus) sd_bus_flush_close_unref(bus);
    if (efd >= 0) close(efd);
  }

  // An eventfd adds to a counter, so several wakes before the thread reads it collapse into one
  // wake.
  void reveiller() const {
    const std::uint64_t un = 1;
    (void)!write(efd, &un, sizeof un);
  }

  // Calls `sur_changement` outside the lock, and only when shown-ness or the reason really
  // changed. Example: registering again after ZonePartie moves false to true, so it fires once.
  void etat(bool presente, std::optional<AbsenceDeLIcone> pourquoi) {
    bool change;
    {
      std::lock_guard l(m);
      change = affichee != presente || raison != pourquoi;
      affichee = presente;
      raison = std::move(pourquoi);
    }
    if (change && description.sur_changement) description.sur_changement();
  }

  // ---- Registration with the watcher ----

  static int sur_enregistrement(sd_bus_message* rep, void* donnees, sd_bus_error*) {
    // The reply to RegisterStatusNotifierItem. ServiceUnknown or NameHasNoOwner means no watcher
    // on the bus (PasDeZone). Any other error is a refusal carrying the bus's message. Only the
    // first reply fulfils `premiere`; later registrations only update the state.
    auto* i = static_cast<Interne*>(donnees);
    tl::expected<void, AbsenceDeLIcone> r;
    if (const sd_bus_error* e = sd_bus_message_get_error(rep)) {
      const bool absent = sd_bus_error_has_name(e, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
                          sd_bus_error_has_name(e, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
      r = tl::unexpected(absent ? AbsenceDeLIcone{AbsenceDeLIcone::Genre::PasDeZone, {}}
                                : AbsenceDeLIcone{AbsenceDeLIcone::Genre::Refusee, e->message ? e->message : e->name});
    }
    i->etat(r.has_value(), r ? std::nullopt : std::optional<AbsenceDeLIcone>(r.error()));
    std::lock_guard l(i->m);
    if (i->premiere) {
      i->premiere->set_value(r);
      i->premiere.reset();
    }
    return 0;
  }

  // Asynchronous, so the thread keeps answering the area, which may read our properties before it
  // replies. The item is named by our well-known name `nom`.
  int enregistrer() {
    return sd_bus_call_method_async(bus, nullptr, OBSERVATEUR, "/StatusNotifierWatcher", OBSERVATEUR,
                                    "RegisterStatusNotifierItem", sur_enregistrement, this, "s", nom.c_str());
  }

  // NameOwnerChanged carries (name, old owner, new owner), and the match takes every name, so
  // others are filtered out here. A non-empty new owner means a watcher arrived: register with it.
  // An empty one means it left. A failed re-registration call leaves the state as it was.
  static int sur_changement_de_proprietaire(sd_bus_message* m, void* donnees, sd_bus_error*) {
    auto* i = static_cast<Interne*>(donnees);
    const char *nom = nullptr, *avant = nullptr, *apres = nullptr;
    if (sd_bus_message_read(m, "sss", &nom, &avant, &apres) < 0 || std::strcmp(nom, OBSERVATEUR) != 0) return 0;
    if (apres && *apres) {
      i->enregistrer();
    } else {
      i->etat(false, AbsenceDeLIcone{AbsenceDeLIcone::Genre::ZonePartie, {}});
    }
    return 0;
  }

  // ---- The thread ----

  void servir() {
    // Processes until sd-bus has nothing left (0), then checks the stop flag. A bus error ends the
    // thread as BusPerdu. It also fulfils `premiere` when creer is still waiting, so creer returns
    // that reason instead of waiting out its 10 s.
    for (;;) {
      int r;
      while ((r = sd_bus_process(bus, nullptr)) > 0) {
      }
      if (arret) return;
      if (r < 0) {
        etat(false, AbsenceDeLIcone{AbsenceDeLIcone::Genre::BusPerdu, texte_d_erreur(r)});
        std::lock_guard l(m);
        if (premiere) {
          premiere->set_value(tl::unexpected(*raison));
          premiere.reset();
        }
        return;
      }
      // Menu changes queued by the observer become signals on each pass, after incoming messages.
      emettre_les_changements();
      int delai = -1;
      std::uint64_t echeance = 0;
      // sd-bus gives an absolute CLOCK_MONOTONIC deadline in microseconds, or UINT64_MAX for none.
      // It is rounded up to milliseconds so poll does not wake early and spin: 1500 µs away gives
      // (1500 + 999) / 1000 = 2 ms. It is capped at INT_MAX, and -1 waits for ever.
      if (sd_bus_get_timeout(bus, &echeance) > 0 && echeance != UINT64_MAX) {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        const std::uint64_t maintenant = static_cast<std::uint64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
        delai = echeance <= maintenant ? 0 : static_cast<int>(std::min<std::uint64_t>((echeance - maintenant + 999) / 1000, INT_MAX));
      }
      // Waits on the bus socket, for the events sd-bus asks for, and on the wake-up eventfd.
      pollfd p[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}, {efd, POLLIN, 0}};
      poll(p, 2, delai);
      // Empties the eventfd (non-blocking) so the next poll blocks again.
      if (p[1].revents & POLLIN) {
        std::uint64_t n;
        (void)!read(efd, &n, sizeof n);
      }
    }
  }

  // Swaps the queue out under `m`, so the observer can keep queueing while signals are built. Each
  // rename becomes its own ItemsPropertiesUpdated. Any number of layout changes collapse into one
  // LayoutUpdated for the root (parent 0) with the current revision.
  void emettre_les_changements() {
    std::vector<detail::ChangementDeMenu> liste;
    {
      std::lock_guard l(m);
      liste.swap(changements);
    }
    bool disposition = false;
    for (const auto& c : liste) {
      if (c.disposition) {
        disposition = true;
        continue;
      }
      // A new text: only that entry's label.
      std::string texte;
      {
        // The menu's own lock, taken while `m` is not held. A renamed entry that is not placed is
        // skipped.
        std::lock_guard l(menu.etat()->m);
        const auto* e = menu.etat()->placee(c.renommee);
        if (!e) continue;
        texte = libelle_dbusmenu(e->texte);
      }
      sd_bus_message* s = nullptr;
      if (sd_bus_message_new_signal(bus, &s, CHEMIN_MENU, INTERFACE_MENU, "ItemsPropertiesUpdated") < 0) continue;
      sd_bus_message_open_container(s, 'a', "(ia{sv})");
      sd_bus_message_open_container(s, 'r', "ia{sv}");
      sd_bus_message_append(s, "i", c.renommee.valeur);
      sd_bus_message_append(s, "a{sv}", 1, "label", "s", texte.c_str());
      sd_bus_message_close_container(s);
      sd_bus_message_close_container(s);
      // The second array lists removed properties: none.
      sd_bus_message_append(s, "a(ias)", 0);
      sd_bus_send(bus, s, nullptr);
      sd_bus_message_unref(s);
    }
    if (disposition) sd_bus_emit_signal(bus, CHEMIN_MENU, INTERFACE_MENU, "LayoutUpdated", "ui", menu.revision(), 0);
  }

  // ---- The item's properties and methods ----

  int ajouter_pixmap(sd_bus_message* rep) const {
    // One pixmap of the icon's size, or an empty array when there are no pixels.
    int r = sd_bus_message_open_container(rep, 'a', "(iiay)");
    if (r < 0) return r;
    if (!argb.empty()) {
      if ((r = sd_bus_message_open_container(rep, 'r', "iiay")) < 0) return r;
      if ((r = sd_bus_message_append(rep, "ii", static_cast<int>(description.largeur), static_cast<int>(description.hauteur))) < 0) return r;
      if ((r = sd_bus_message_append_array(rep, 'y', argb.data(), argb.size())) < 0) return r;
      if ((r = sd_bus_message_close_container(rep)) < 0) return r;
    }
    return sd_bus_message_close_container(rep);
  }

  // One getter for every item property, chosen by name. The ToolTip is (icon name "", the icon's
  // pixmap, the tooltip text as title, an empty description).
  static int propriete_icone(sd_bus*, const char*, const char*, const char* nom, sd_bus_message* rep, void* donnees,
                             sd_bus_error*) {
    const auto* i = static_cast<const Interne*>(donnees);
    const std::string p = nom;
    if (p == "Category") return sd_bus_message_append(rep, "s", "ApplicationStatus");
    if (p == "Id") return sd_bus_message_append(rep, "s", i->description.id.c_str());
    if (p == "Title") return sd_bus_message_append(rep, "s", i->description.titre.c_str());
    if (p == "Status") return sd_bus_message_append(rep, "s", "Active");
    if (p == "WindowId") return sd_bus_message_append(rep, "i", 0);
    // The area opens the menu on a click, so Activate and the other methods only reply.
    if (p == "ItemIsMenu") return sd_bus_message_append(rep, "b", 1);
    if (p == "Menu") return sd_bus_message_append(rep, "o", CHEMIN_MENU);
    if (p == "IconPixmap") return i->ajouter_pixmap(rep);
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return sd_bus_message_append(rep, "a(iiay)", 0);
    if (p == "ToolTip") {
      int r = sd_bus_message_open_container(rep, 'r', "sa(iiay)ss");
      if (r < 0 || (r = sd_bus_message_append(rep, "s", "")) < 0 || (r = i->ajouter_pixmap(rep)) < 0 ||
          (r = sd_bus_message_append(rep, "ss", i->description.infobulle.c_str(), "")) < 0)
        return r;
      return sd_bus_message_close_container(rep);
    }
    // Reached by IconName, IconThemePath, OverlayIconName, AttentionIconName and
    // AttentionMovieName, all typed "s" in the table.
    return sd_bus_message_append(rep, "s", "");  // the icon, overlay, attention and theme names: none
  }

  static int sans_effet(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

  // ---- The menu ----

  static bool demandee(const std::vector<std::string>& noms, const char* nom) {
    // An empty list of names asks for every property.
    return noms.empty() || std::find(noms.begin(), noms.end(), nom) != noms.end();
  }

  using Valeur = std::variant<std::string, bool, std::vector<std::vector<std::string>>>;
  struct ProprieteDEntree {
    const char* nom;
    Valeur valeur;
  };

  // The dbusmenu properties of one entry, or of the root (l null).
  static std::vector<ProprieteDEntree> proprietes(const LigneDeMenu* l) {
    // The root has only children-display; a separator has only its type. A shortcut is sent as one
    // combination with one key string (type aas).
    if (!l) return {{"children-display", std::string("submenu")}};
    if (l->separateur) return {{"type", std::string("separator")}};
    std::vector<ProprieteDEntree> r{{"label", libelle_dbusmenu(l->texte)}, {"enabled", l->actif}, {"visible", true}};
    if (!l->raccourci.empty()) r.push_back({"shortcut", std::vector<std::vector<std::string>>{{l->raccourci}}});
    return r;
  }

  // The variant's signature follows the alternative held: s, b or aas.
  static int ajouter_variante(sd_bus_message* rep, const Valeur& v) {
    int r = 0;
    if (const auto* texte = std::get_if<std::string>(&v)) {
      if ((r = sd_bus_message_open_container(rep, 'v', "s")) < 0 || (r = sd_bus_message_append(rep, "s", texte->c_str())) < 0)
        return r;
    } else if (const auto* oui = std::get_if<bool>(&v)) {
      if ((r = sd_bus_message_open_container(rep, 'v', "b")) < 0 || (r = sd_bus_message_append(rep, "b", *oui ? 1 : 0)) < 0)
        return r;
    } else {
      if ((r = sd_bus_message_open_container(rep, 'v', "aas")) < 0 || (r = sd_bus_message_open_container(rep, 'a', "as")) < 0)
        return r;
      for (const auto& touches : std::get<std::vector<std::vector<std::string>>>(v)) {
        if ((r = sd_bus_message_open_container(rep, 'a', "s")) < 0) return r;
        for (const auto& t : touches)
          if ((r = sd_bus_message_append(rep, "s", t.c_str())) < 0) return r;
        if ((r = sd_bus_message_close_container(rep)) < 0) return r;
      }
      if ((r = sd_bus_message_close_container(rep)) < 0) return r;
    }
    return sd_bus_message_close_container(rep);
  }

  static int ajouter_proprietes(sd_bus_message* rep, const LigneDeMenu* l, const std::vector<std::string>& noms) {
    int r = sd_bus_message_open_container(rep, 'a', "{sv}");
    if (r < 0) return r;
    for (const ProprieteDEntree& p : proprietes(l)) {
      if (!demandee(noms, p.nom)) continue;
      if ((r = sd_bus_message_open_container(rep, 'e', "sv")) < 0 || (r = sd_bus_message_append(rep, "s", p.nom)) < 0 ||
          (r = ajouter_variante(rep, p.valeur)) < 0 || (r = sd_bus_message_close_container(rep)) < 0)
        return r;
    }
    return sd_bus_message_close_container(rep);
  }

  // One node of the layout: the root (l null) with the menu's lines, or one line.
  static int ajouter_noeud(sd_bus_message* rep, const LigneDeMenu* l, const std::vector<LigneDeMenu>& lignes,
                           int profondeur, const std::vector<std::string>& noms) {
    // The root has id 0. The menu is flat, so only the root gets children. A depth of -1 means no
    // limit (-1 != 0), and 0 sends the root with an empty list. A line asked for as parent comes
    // back with no children.
    int r = sd_bus_message_open_container(rep, 'r', "ia{sv}av");
    if (r < 0 || (r = sd_bus_message_append(rep, "i", l ? l->id.valeur : 0)) < 0 || (r = ajouter_proprietes(rep, l, noms)) < 0 ||
        (r = sd_bus_message_open_container(rep, 'a', "v")) < 0)
      return r;
    if (!l && profondeur != 0) {
      for (const LigneDeMenu& enfant : lignes) {
        if ((r = sd_bus_message_open_container(rep, 'v', "(ia{sv}av)")) < 0 ||
            (r = ajouter_noeud(rep, &enfant, lignes, profondeur - 1, noms)) < 0 || (r = sd_bus_message_close_container(rep)) < 0)
          return r;
      }
    }
    if ((r = sd_bus_message_close_container(rep)) < 0) return r;
    return sd_bus_message_close_container(rep);
  }

  // sd-bus allocates the list and each string with malloc. Each one is freed after it is copied. A
  // null list, as for an empty array, gives no names.
  static int lire_noms(sd_bus_message* m, std::vector<std::string>& noms) {
    char** liste = nullptr;
    int r = sd_bus_message_read_strv(m, &liste);
    if (r < 0) return r;
    for (char** p = liste; p && *p; ++p) {
      noms.emplace_back(*p);
      free(*p);
    }
    free(liste);
    return 0;
  }

  // Linear search in a snapshot; nullptr when the id is not a placed line.
  static const LigneDeMenu* ligne(const std::vector<LigneDeMenu>& lignes, std::int32_t id) {
    for (const auto& l : lignes)
      if (l.id.valeur == id) return &l;
    return nullptr;
  }

  static int inconnue(sd_bus_error* e, std::int32_t id) {
    return sd_bus_error_setf(e, SD_BUS_ERROR_INVALID_ARGS, "no menu entry %d", static_cast<int>(id));
  }

  // The reply is built by hand because the layout is nested. The revision and the lines come from
  // one locked snapshot, so the revision names exactly the layout sent. Parent 0 is the root; any
  // other unknown parent is InvalidArgs.
  static int get_layout(sd_bus_message* m, void* donnees, sd_bus_error* e) {
    auto* i = static_cast<Interne*>(donnees);
    std::int32_t parent = 0, profondeur = -1;
    std::vector<std::string> noms;
    int r = sd_bus_message_read(m, "ii", &parent, &profondeur);
    if (r < 0 || (r = lire_noms(m, noms)) < 0) return r;
    // One snapshot: the revision and the lines agree.
    std::uint32_t revision;
    std::vector<LigneDeMenu> lignes;
    {
      std::lock_guard l(i->menu.etat()->m);
      revision = i->menu.etat()->revision;
      lignes = i->menu.etat()->lignes();
    }
    const LigneDeMenu* racine = parent == 0 ? nullptr : ligne(lignes, parent);
    if (parent != 0 && !racine) return inconnue(e, parent);
    sd_bus_message* rep = nullptr;
    if ((r = sd_bus_message_new_method_return(m, &rep)) < 0) return r;
    if ((r = sd_bus_message_append(rep, "u", revision)) >= 0 && (r = ajouter_noeud(rep, racine, lignes, profondeur, noms)) >= 0)
      r = sd_bus_send(nullptr, rep, nullptr);
    sd_bus_message_unref(rep);
    return r;
  }

  // Ids are read as raw bytes: `taille` is a byte count, hence the division (12 bytes gives 3
  // ids). No ids means every placed line. Unknown ids are skipped; id 0 gives the root's
  // properties. After a failed append, the remaining ids are skipped and the error is returned
  // without a reply.
  static int get_group_properties(sd_bus_message* m, void* donnees, sd_bus_error*) {
    auto* i = static_cast<Interne*>(donnees);
    const std::int32_t* ids = nullptr;
    std::size_t taille = 0;
    std::vector<std::string> noms;
    int r = sd_bus_message_read_array(m, 'i', reinterpret_cast<const void**>(&ids), &taille);
    if (r < 0 || (r = lire_noms(m, noms)) < 0) return r;
    const std::vector<LigneDeMenu> lignes = i->menu.lignes();
    std::vector<std::int32_t> voulus(ids, ids + taille / sizeof(std::int32_t));
    if (voulus.empty())
      for (const auto& l : lignes) voulus.push_back(l.id.valeur);
    sd_bus_message* rep = nullptr;
    if ((r = sd_bus_message_new_method_return(m, &rep)) < 0) return r;
    r = sd_bus_message_open_container(rep, 'a', "(ia{sv})");
    for (std::int32_t id : voulus) {
      const LigneDeMenu* l = ligne(lignes, id);
      if (r < 0 || (id != 0 && !l)) continue;
      if ((r = sd_bus_message_open_container(rep, 'r', "ia{sv}")) < 0 || (r = sd_bus_message_append(rep, "i", id)) < 0 ||
          (r = ajouter_proprietes(rep, l, noms)) < 0)
        break;
      r = sd_bus_message_close_container(rep);
    }
    if (r >= 0 && (r = sd_bus_message_close_container(rep)) >= 0) r = sd_bus_send(nullptr, rep, nullptr);
    sd_bus_message_unref(rep);
    return r;
  }

  // One property of one node. A name the node does not have, such as "label" on a separator, is
  // InvalidArgs.
  static int get_property(sd_bus_message* m, void* donnees, sd_bus_error* e) {
    auto* i = static_cast<Interne*>(donnees);
    std::int32_t id = 0;
    const char* nom = nullptr;
    int r = sd_bus_message_read(m, "is", &id, &nom);
    if (r < 0) return r;
    const std::vector<LigneDeMenu> lignes = i->menu.lignes();
    const LigneDeMenu* l = ligne(lignes, id);
    if (id != 0 && !l) return inconnue(e, id);
    for (const ProprieteDEntree& p : proprietes(l)) {
      if (std::strcmp(p.nom, nom) != 0) continue;
      sd_bus_message* rep = nullptr;
      if ((r = sd_bus_message_new_method_return(m, &rep)) < 0) return r;
      if ((r = ajouter_variante(rep, p.valeur)) >= 0) r = sd_bus_send(nullptr, rep, nullptr);
      sd_bus_message_unref(rep);
      return r;
    }
    return sd_bus_error_setf(e, SD_BUS_ERROR_INVALID_ARGS, "menu entry %d has no property %s", static_cast<int>(id), nom);
  }

  // A click on an enabled entry goes to the process-wide handler.
  void choisir(std::int32_t id, const char* evenement) {
    if (std::strcmp(evenement, "clicked") != 0) return;
    const std::vector<LigneDeMenu> lignes = menu.lignes();
    const LigneDeMenu* l = ligne(lignes, id);
    if (!l || l->separateur || !l->actif) return;
    std::function<void(IdEntreeMenu)> g;
    {
      std::lock_guard verrou(g_m_gestionnaire);
      g = g_gestionnaire;
    }
    if (g) g(l->id);
  }

  // Replies empty even when the id or event led to nothing.
  static int event(sd_bus_message* m, void* donnees, sd_bus_error*) {
    std::int32_t id = 0;
    const char* evenement = nullptr;
    int r = sd_bus_message_read(m, "is", &id, &evenement);
    if (r < 0) return r;
    static_cast<Interne*>(donnees)->choisir(id, evenement);
    return sd_bus_reply_method_return(m, "");
  }

  // Each event's data and timestamp are skipped. Ids that are not placed lines are returned to the
  // caller, and the others are dispatched. Entering the array's next struct returns 0 at its end.
  static int event_group(sd_bus_message* m, void* donnees, sd_bus_error*) {
    auto* i = static_cast<Interne*>(donnees);
    const std::vector<LigneDeMenu> lignes = i->menu.lignes();
    std::vector<std::int32_t> inconnus;
    int r = sd_bus_message_enter_container(m, 'a', "(isvu)");
    if (r < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'r', "isvu")) > 0) {
      std::int32_t id = 0;
      const char* evenement = nullptr;
      if ((r = sd_bus_message_read(m, "is", &id, &evenement)) < 0 || (r = sd_bus_message_skip(m, "vu")) < 0 ||
          (r = sd_bus_message_exit_container(m)) < 0)
        return r;
      if (ligne(lignes, id)) i->choisir(id, evenement);
      else inconnus.push_back(id);
    }
    if (r < 0) return r;
    sd_bus_message* rep = nullptr;
    if ((r = sd_bus_message_new_method_return(m, &rep)) < 0) return r;
    if ((r = sd_bus_message_append_array(rep, 'i', inconnus.data(), inconnus.size() * sizeof(std::int32_t))) >= 0)
      r = sd_bus_send(nullptr, rep, nullptr);
    sd_bus_message_unref(rep);
    return r;
  }

  // False: the area need not refresh, since LayoutUpdated already reports every change.
  static int about_to_show(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "b", 0); }
  static int about_to_show_group(sd_bus_message* m, void*, sd_bus_error*) {
    // Two empty arrays: no ids need a refresh and none were unknown.
    return sd_bus_reply_method_return(m, "aiai", 0, 0);
  }

  // Version 3, left to right, normal. Any other name is IconThemePath, sent as an empty list.
  static int propriete_menu(sd_bus*, const char*, const char*, const char* nom, sd_bus_message* rep, void*, sd_bus_error*) {
    const std::string p = nom;
    if (p == "Version") return sd_bus_message_append(rep, "u", 3u);
    if (p == "TextDirection") return sd_bus_message_append(rep, "s", "ltr");
    if (p == "Status") return sd_bus_message_append(rep, "s", "normal");
    return sd_bus_message_append(rep, "as", 0);  // IconThemePath
  }
};

namespace {

// Every property is constant, since the description is fixed once creer returns.
const sd_bus_vtable TABLE_ICONE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("WindowId", "i", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "s", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconName", "s", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconName", "s", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionMovieName", "s", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ItemIsMenu", "b", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", IconeDeNotification::Interne::propriete_icone, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("ContextMenu", "ii", "", IconeDeNotification::Interne::sans_effet, 0),
    SD_BUS_METHOD("Activate", "ii", "", IconeDeNotification::Interne::sans_effet, 0),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", IconeDeNotification::Interne::sans_effet, 0),
    SD_BUS_METHOD("Scroll", "is", "", IconeDeNotification::Interne::sans_effet, 0),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable TABLE_MENU[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", IconeDeNotification::Interne::propriete_menu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", IconeDeNotification::Interne::propriete_menu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", IconeDeNotification::Interne::propriete_menu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", IconeDeNotification::Interne::propriete_menu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", IconeDeNotification::Interne::get_layout, 0),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", IconeDeNotification::Interne::get_group_properties, 0),
    SD_BUS_METHOD("GetProperty", "is", "v", IconeDeNotification::Interne::get_property, 0),
    SD_BUS_METHOD("Event", "isvu", "", IconeDeNotification::Interne::event, 0),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", IconeDeNotification::Interne::event_group, 0),
    SD_BUS_METHOD("AboutToShow", "i", "b", IconeDeNotification::Interne::about_to_show, 0),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", IconeDeNotification::Interne::about_to_show_group, 0),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END,
};

// With the pid, gives each icon in the process its own well-known name, such as
// "org.kde.StatusNotifierItem-4242-1", then "-2".
std::atomic<int> g_compteur{0};

}  // namespace

tl::expected<std::unique_ptr<IconeDeNotification>, AbsenceDeLIcone> IconeDeNotification::creer(
    const MenuDeNotification& menu, DescriptionIcone description) {
  using Genre = AbsenceDeLIcone::Genre;
  const auto echec = [](Genre genre, std::string detail = {}) {
    return tl::unexpected(AbsenceDeLIcone{genre, std::move(detail)});
  };
  // Expects 4 bytes per pixel: a 22 by 22 icon needs 22 * 22 * 4 = 1936 bytes.
  if (description.rvba.size() != std::size_t(description.largeur) * description.hauteur * 4)
    return echec(Genre::ImageFausse);
  auto i = std::make_unique<Interne>();
  i->menu = menu;
  i->description = std::move(description);
  // Reorders each pixel from R, G, B, A to A, R, G, B.
  for (std::size_t p = 0; p < i->description.rvba.size(); p += 4) {
    const std::uint8_t* s = &i->description.rvba[p];
    i->argb.insert(i->argb.end(), {s[3], s[0], s[1], s[2]});
  }
  // Every early return below destroys `i`. No thread runs yet, so the destructor only closes what
  // was opened.
  int r = sd_bus_open_user(&i->bus);
  if (r < 0) {
    // Keeps the destructor from unref'ing a connection that was not opened.
    i->bus = nullptr;
    return echec(Genre::PasDeBus, texte_d_erreur(r));
  }
  // The timeout is in microseconds: 5 s for the registration call. That is well inside creer's 10
  // s wait, so a silent watcher is normally reported through sur_enregistrement.
  sd_bus_set_method_call_timeout(i->bus, 5'000'000);
  i->nom = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++g_compteur);
  // The objects and the name exist before registering, so the watcher can read them.
  // NameOwnerChanged is matched first, so a watcher that appears later is noticed.
  if ((r = sd_bus_add_object_vtable(i->bus, nullptr, CHEMIN_ICONE, INTERFACE_ICONE, TABLE_ICONE, i.get())) < 0 ||
      (r = sd_bus_add_object_vtable(i->bus, nullptr, CHEMIN_MENU, INTERFACE_MENU, TABLE_MENU, i.get())) < 0 ||
      (r = sd_bus_request_name(i->bus, i->nom.c_str(), 0)) < 0 ||
      (r = sd_bus_match_signal(i->bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameOwnerChanged", Interne::sur_changement_de_proprietaire, i.get())) < 0)
    return echec(Genre::NonOfferte, texte_d_erreur(r));
  i->efd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (i->efd < 0) return echec(Genre::PasDEvenement, texte_d_erreur(errno));

  // Registered from the thread, which answers the area's calls meanwhile (it may read our
  // properties before it replies).
  i->premiere.emplace();
  auto resultat = i->premiere->get_future();
  // Only queues the call. The reply is read by the thread once it starts.
  if ((r = i->enregistrer()) < 0) return echec(Genre::NonInscrite, texte_d_erreur(r));
  Interne* brut = i.get();
  // Queues the change and wakes the thread, so signals go out from the thread that owns the bus.
  i->observateur = std::make_shared<std::function<void(detail::ChangementDeMenu)>>([brut](detail::ChangementDeMenu c) {
    {
      std::lock_guard l(brut->m);
      brut->changements.push_back(c);
    }
    brut->reveiller();
  });
  // Subscribed before the thread starts. Changes made in between are queued and sent on its first
  // pass.
  menu.etat()->observer(i->observateur);
  auto fil = demarrer_fil([brut] { brut->servir(); });
  if (!fil) return echec(Genre::PasDeFil, fil.error().message());
  i->fil = std::move(*fil);
  // When this gives up, `i` is destroyed and the destructor stops the thread.
  if (resultat.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    return echec(Genre::SansReponse);
  if (auto fait = resultat.get(); !fait) return tl::unexpected(fait.error());
  return std::make_unique<IconeDeNotification>(std::move(i));
}

// Defined here, where Interne is complete, so the unique_ptr can destroy it.
IconeDeNotification::IconeDeNotification(std::unique_ptr<Interne> i) : i_(std::move(i)) {}
IconeDeNotification::~IconeDeNotification() = default;

bool IconeDeNotification::affichee() const {
  std::lock_guard l(i_->m);
  return i_->affichee;
}

std::optional<AbsenceDeLIcone> IconeDeNotification::raison_de_l_absence() const {
  std::lock_guard l(i_->m);
  // A reason only while the icon is absent.
  return i_->affichee ? std::nullopt : i_->raison;
}

// `nom` is fixed before the thread starts, so it is read without the lock.
std::string IconeDeNotification::nom_sur_le_bus() const { return i_->nom; }

}  // namespace kestrani::plateforme
