// A stand-in for the notification area on the test's session bus: the watcher that items
// register with (it records who did, and gives its name up when it goes), and a host reading an
// item's tooltip, pixmap and menu and clicking its entries.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include "bus_essai.hpp"

namespace essai_gui {

// The watcher's side of the notification area: it records who registers, and gives its name up
// when it goes.
class FauxObservateur {
 public:
  std::vector<std::string> inscrits() {
    std::lock_guard l(m_);
    return inscrits_;
  }

 private:
  static int inscrire(sd_bus_message* m, void* donnees, sd_bus_error*) {
    auto* o = static_cast<FauxObservateur*>(donnees);
    const char* service = nullptr;
    if (int r = sd_bus_message_read(m, "s", &service); r < 0) return r;
    {
      std::lock_guard l(o->m_);
      o->inscrits_.emplace_back(service);
    }
    sd_bus_emit_signal(o->service_.bus(), "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                       "StatusNotifierItemRegistered", "s", service);
    return sd_bus_reply_method_return(m, "");
  }
  static int hote(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }
  static int vrai(sd_bus*, const char*, const char*, const char*, sd_bus_message* rep, void*, sd_bus_error*) {
    return sd_bus_message_append(rep, "b", 1);
  }
  static constexpr sd_bus_vtable TABLE[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", inscrire, 0),
      SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", hote, 0),
      SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", vrai, 0, 0),
      SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
      SD_BUS_VTABLE_END,
  };

  std::mutex m_;
  std::vector<std::string> inscrits_;
  // Last: it goes first, before what its handlers use.
  essai_gui::ServiceDeBus service_{"org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                   "org.kde.StatusNotifierWatcher", TABLE, this};
};

struct LigneLue {
  std::int32_t id = 0;
  std::string texte;  // "-" for a separator
  std::string raccourci;
};

// A program of the notification area's side, reading the icon and its menu over the bus.
class Hote {
 public:
  explicit Hote(std::string nom) : nom_(std::move(nom)) { EXPECT_GE(sd_bus_open_user(&bus_), 0); }
  ~Hote() { sd_bus_flush_close_unref(bus_); }

  sd_bus_message* propriete(const char* nom, const char* type) {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* rep = nullptr;
    int r = sd_bus_get_property(bus_, nom_.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", nom, &e, &rep, type);
    EXPECT_GE(r, 0) << nom << ": " << (e.message ? e.message : "");
    sd_bus_error_free(&e);
    return r < 0 ? nullptr : rep;
  }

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
        if ((k == "label" || k == "type") && std::string(contenu) == "s") {
          const char* v = nullptr;
          sd_bus_message_read(m, "v", "s", &v);
          l.texte = k == "type" && std::string(v) == "separator" ? "-" : v;
        } else if (k == "shortcut") {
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
        sd_bus_message_exit_container(m);
      }
      sd_bus_message_exit_container(m);
      sd_bus_message_skip(m, "av");
      sd_bus_message_exit_container(m);
      sd_bus_message_exit_container(m);
      r.push_back(l);
    }
    sd_bus_message_unref(m);
    return r;
  }

  std::vector<std::string> textes() {
    std::vector<std::string> r;
    for (const LigneLue& l : lignes()) r.push_back(l.texte);
    return r;
  }

  void cliquer(std::int32_t id) {
    sd_bus_error e = SD_BUS_ERROR_NULL;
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

inline std::int32_t id_de(Hote& h, const std::string& texte) {
  for (const LigneLue& l : h.lignes())
    if (l.texte == texte) return l.id;
  ADD_FAILURE() << "no entry " << texte;
  return -1;
}

}  // namespace essai_gui
