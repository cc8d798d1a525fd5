// A stand-in for the notification area on the test's session bus: the watcher that items
// register with, checked on its way up, and a host reading an item's tooltip, pixmap and menu and
// clicking its entries.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include "observateur_essai.hpp"

namespace essai_gui {

// The watcher as the tests hold it: the test fails when the bus refuses it.
class FauxObservateur : public ObservateurDeNotification {
 public:
  // The base class joins the bus on construction and leaves a message in echec() when it cannot;
  // an empty message means the watcher is up, and a failed check marks the test without stopping
  // it.
  FauxObservateur() { EXPECT_EQ(echec(), "") << "the watcher is not on the bus"; }
};

// One top-level entry of the item's menu: its id, which cliquer sends back, its text, and the
// first key name of its shortcut.
struct LigneLue {
  std::int32_t id = 0;
  std::string texte;  // "-" for a separator
  std::string raccourci;
};

// A program of the notification area's side, reading the icon and its menu over the bus.
class Hote {
 public:
  // nom_ is the bus name the item registered under, and every call below is addressed to it.
  explicit Hote(std::string nom) : nom_(std::move(nom)) { EXPECT_GE(sd_bus_open_user(&bus_), 0); }
  ~Hote() { sd_bus_flush_close_unref(bus_); }

  // The caller owns the returned message and must unref it; a failed read records a test failure
  // and gives null.
  sd_bus_message* propriete(const char* nom, const char* type) {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* rep = nullptr;
    int r = sd_bus_get_property(bus_, nom_.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", nom, &e, &rep, type);
    EXPECT_GE(r, 0) << nom << ": " << (e.message ? e.message : "");
    sd_bus_error_free(&e);
    return r < 0 ? nullptr : rep;
  }

  // The ToolTip structure holds an icon name, pixmaps, a title and a text, and only the title is
  // kept; an unreadable property gives an empty string.
  std::string infobulle() {
    sd_bus_message* m = propriete("ToolTip", "(sa(iiay)ss)");
    if (!m) return {};
    const char *icone = nullptr, *titre = nullptr, *texte = nullptr;
    sd_bus_message_enter_container(m, 'r', "sa(iiay)ss");
    sd_bus_message_read(m, "s", &icone);
    sd_bus_message_skip(m, "a(iiay)");
    sd_bus_message_read(m, "ss", &titre, &texte);
    std::string r = titre;
    sd_bus_message_unref(m);
    return r;
  }

  // The first pixmap: width, height and its A, R, G, B bytes.
  std::tuple<int, int, std::vector<std::uint8_t>> pixmap() {
    // Only the first structure of the array is read; the containers are left open because the
    // message is released right after.
    sd_bus_message* m = propriete("IconPixmap", "a(iiay)");
    if (!m) return {};
    int l = 0, h = 0;
    const void* octets = nullptr;
    std::size_t n = 0;
    sd_bus_message_enter_container(m, 'a', "(iiay)");
    sd_bus_message_enter_container(m, 'r', "iiay");
    sd_bus_message_read(m, "ii", &l, &h);
    sd_bus_message_read_array(m, 'y', &octets, &n);
    std::vector<std::uint8_t> v(static_cast<const std::uint8_t*>(octets), static_cast<const std::uint8_t*>(octets) + n);
    sd_bus_message_unref(m);
    return {l, h, v};
  }

  // The object path the item gives for its menu, or an empty string when the property cannot be
  // read.
  std::string menu() {
    sd_bus_message* m = propriete("Menu", "o");
    const char* chemin = nullptr;
    if (m) sd_bus_message_read(m, "o", &chemin);
    std::string r = chemin ? chemin : "";
    sd_bus_message_unref(m);
    return r;
  }

  std::vector<LigneLue> lignes() {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* m = nullptr;
    std::vector<LigneLue> r;
    // Parent 0 with depth -1 asks for the whole tree, and the empty list asks for every property;
    // the reply is a revision, then the root as id, properties and children wrapped in variants.
    if (sd_bus_call_method(bus_, nom_.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout", &e, &m, "iias", 0, -1, 0) < 0) {
      ADD_FAILURE() << "GetLayout: " << (e.message ? e.message : "");
      sd_bus_error_free(&e);
      return r;
    }
    std::uint32_t revision = 0;
    std::int32_t racine = -1;
    sd_bus_message_read(m, "u", &revision);
    sd_bus_message_enter_container(m, 'r', "ia{sv}av");
    sd_bus_message_read(m, "i", &racine);
    EXPECT_EQ(racine, 0);
    sd_bus_message_skip(m, "a{sv}");
    sd_bus_message_enter_container(m, 'a', "v");
    while (sd_bus_message_enter_container(m, 'v', "(ia{sv}av)") > 0) {
      LigneLue l;
      sd_bus_message_enter_container(m, 'r', "ia{sv}av");
      sd_bus_message_read(m, "i", &l.id);
      sd_bus_message_enter_container(m, 'a', "{sv}");
      while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* cle = nullptr;
        sd_bus_message_read(m, "s", &cle);
        const std::string k = cle;
        char type = 0;
        const char* contenu = nullptr;
        sd_bus_message_peek_type(m, &type, &contenu);
        // A label or type whose variant does not hold a string falls through to the last branch
        // and is skipped.
        if ((k == "label" || k == "type") && std::string(contenu) == "s") {
          const char* v = nullptr;
          sd_bus_message_read(m, "v", "s", &v);
          l.texte = k == "type" && std::string(v) == "separator" ? "-" : v;
        } else if (k == "shortcut") {
          // A shortcut is a list of key combinations, each a list of key names; only the first
          // name of the first one is kept, so [["Control","q"]] gives "Control".
          sd_bus_message_enter_container(m, 'v', "aas");
          sd_bus_message_enter_container(m, 'a', "as");
          sd_bus_message_enter_container(m, 'a', "s");
          const char* v = nullptr;
          if (sd_bus_message_read(m, "s", &v) > 0) l.raccourci = v;
          sd_bus_message_exit_container(m);
          sd_bus_message_exit_container(m);
          sd_bus_message_exit_container(m);
        } else {
          sd_bus_message_skip(m, "v");
        }
        // This closes the dictionary entry, so the next pass of the loop can enter the following
        // one.
        sd_bus_message_exit_container(m);
      }
      // The entry's own children are skipped, so only the root's direct children are listed;
      // closing the structure and then the variant lets the outer loop reach the next child.
      sd_bus_message_exit_container(m);
      sd_bus_message_skip(m, "av");
      sd_bus_message_exit_container(m);
      sd_bus_message_exit_container(m);
      r.push_back(l);
    }
    sd_bus_message_unref(m);
    return r;
  }

  // The entries' texts in menu order, with "-" for separators, so a test can compare the whole
  // menu at once.
  std::vector<std::string> textes() {
    std::vector<std::string> r;
    for (const LigneLue& l : lignes()) r.push_back(l.texte);
    return r;
  }

  void cliquer(std::int32_t id) {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    // A "clicked" event with an empty string as data and a timestamp of 0; the reply is not read.
    EXPECT_GE(sd_bus_call_method(bus_, nom_.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event", &e, nullptr, "isvu", id,
                                 "clicked", "s", "", 0u),
              0)
        << (e.message ? e.message : "");
    sd_bus_error_free(&e);
  }

 private:
  std::string nom_;
  sd_bus* bus_ = nullptr;
};

// Returns the first entry whose text matches exactly; when none does, a failure is recorded and -1
// is returned.
inline std::int32_t id_de(Hote& h, const std::string& texte) {
  for (const LigneLue& l : h.lignes())
    if (l.texte == texte) return l.id;
  ADD_FAILURE() << "no entry " << texte;
  return -1;
}

}  // namespace essai_gui
