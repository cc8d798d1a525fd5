// A stand-in service on the test's session bus: a well-known name, one object with its table of
// methods and properties and, if given, a table for the objects under a path, served by a thread
// of its own; the name goes away with it. Tests and display benchmarks both use it: what the bus
// refused is kept for the caller to check.
#pragma once

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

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
    if (!reussi("sd_bus_open_user", sd_bus_open_user(&bus_)) ||
        !reussi("sd_bus_add_object_vtable", sd_bus_add_object_vtable(bus_, nullptr, chemin, interface, table, donnees)) ||
        (repli && !reussi("sd_bus_add_fallback_vtable",
                          sd_bus_add_fallback_vtable(bus_, nullptr, repli->prefixe, repli->interface, repli->table,
                                                     nullptr, donnees))) ||
        !reussi("sd_bus_request_name", sd_bus_request_name(bus_, nom, 0)))
      return;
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
    if (fil_.joinable()) fil_.join();
    sd_bus_flush_close_unref(bus_);
  }
  ServiceDeBus(const ServiceDeBus&) = delete;
  ServiceDeBus& operator=(const ServiceDeBus&) = delete;

  // The step the bus refused and why ("sd_bus_request_name: File exists"); empty when the
  // service is up.
  const std::string& echec() const { return echec_; }

  // For the service's handlers, on its thread.
  sd_bus* bus() const { return bus_; }

 private:
  bool reussi(const char* etape, int r) {
    if (r >= 0) return true;
    echec_ = std::string(etape) + ": " + std::strerror(-r);
    return false;
  }

  sd_bus* bus_ = nullptr;
  std::string echec_;
  std::thread fil_;
  std::atomic<bool> arret_{false};
};

}  // namespace essai_gui
