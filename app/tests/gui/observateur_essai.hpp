// A stand-in for the notification area's watcher on the session bus, which items register with:
// it records who did, and gives its name up when it goes. Without the test framework, so that the
// display benchmarks run the real program against it too.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <systemd/sd-bus.h>

#include "bus_essai.hpp"

namespace essai_gui {

class ObservateurDeNotification {
 public:
  std::vector<std::string> inscrits() {
    std::lock_guard l(m_);
    return inscrits_;
  }
  // What the bus refused; empty when the watcher is up.
  const std::string& echec() const { return service_.echec(); }

 private:
  static int inscrire(sd_bus_message* m, void* donnees, sd_bus_error*) {
    auto* o = static_cast<ObservateurDeNotification*>(donnees);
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
  ServiceDeBus service_{"org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                        TABLE, this};
};

}  // namespace essai_gui
