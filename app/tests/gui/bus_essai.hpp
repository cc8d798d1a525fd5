// A stand-in service on the test's session bus: a well-known name, one object with its table of
// methods and properties and, if given, a table for the objects under a path, served by a thread
// of its own; the name goes away with it.
#pragma once

#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

namespace essai_gui {

class ServiceDeBus {
 public:
  // Every object under `prefixe` (those the service makes as it goes, one per call) answers with
  // `table` on `interface`.
  struct TableDeRepli {
    const char* prefixe;
    const char* interface;
    const sd_bus_vtable* table;
  };

  ServiceDeBus(const char* nom, const char* chemin, const char* interface, const sd_bus_vtable* table, void* donnees,
               std::optional<TableDeRepli> repli = std::nullopt) {
    EXPECT_GE(sd_bus_open_user(&bus_), 0);
    EXPECT_GE(sd_bus_add_object_vtable(bus_, nullptr, chemin, interface, table, donnees), 0);
    if (repli)
      EXPECT_GE(
          sd_bus_add_fallback_vtable(bus_, nullptr, repli->prefixe, repli->interface, repli->table, nullptr, donnees), 0);
    EXPECT_GE(sd_bus_request_name(bus_, nom, 0), 0);
    fil_ = std::thread([this] {
      while (!arret_) {
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        sd_bus_wait(bus_, 20'000);
      }
    });
  }
  ~ServiceDeBus() {
    arret_ = true;
    fil_.join();
    sd_bus_flush_close_unref(bus_);
  }
  ServiceDeBus(const ServiceDeBus&) = delete;
  ServiceDeBus& operator=(const ServiceDeBus&) = delete;

  // For the service's handlers, on its thread.
  sd_bus* bus() const { return bus_; }

 private:
  sd_bus* bus_ = nullptr;
  std::thread fil_;
  std::atomic<bool> arret_{false};
};

}  // namespace essai_gui
