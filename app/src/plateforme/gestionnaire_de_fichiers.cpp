// The file manager: asked over the session bus (org.freedesktop.FileManager1, which also selects
// a file), else xdg-open, found on PATH, started detached with the folder as its one argument.
#include "plateforme/gestionnaire_de_fichiers.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include <systemd/sd-bus.h>

#include "plateforme/processus.hpp"
#include "plateforme/uri.hpp"

namespace kestrani::plateforme {

namespace {

namespace fs = std::filesystem;

// Shows the URI through the file manager on the session bus; false when none answers there.
bool par_le_bus(const char* methode, const std::string& uri) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return false;
  sd_bus_set_method_call_timeout(bus, 3'000'000);
  sd_bus_error e = SD_BUS_ERROR_NULL;
  const int r = sd_bus_call_method(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                   "org.freedesktop.FileManager1", methode, &e, nullptr, "ass", 1, uri.c_str(), "");
  sd_bus_error_free(&e);
  sd_bus_flush_close_unref(bus);
  return r >= 0;
}

tl::expected<void, std::string> xdg_open(const fs::path& dossier) {
  const auto programme = programme_sur_le_path("xdg-open");
  if (!programme)
    return tl::unexpected("xdg-open: " + std::make_error_code(std::errc::no_such_file_or_directory).message());
  if (auto r = demarrer_detache(*programme, {dossier.string()}); !r) return tl::unexpected("xdg-open: " + r.error().message());
  return {};
}

// Absolute, so that no name is ever taken for an option of the program that gets it.
fs::path absolu(const fs::path& p) {
  std::error_code e;
  fs::path a = fs::absolute(p, e);
  return e ? p : a.lexically_normal();
}

}  // namespace

tl::expected<void, std::string> ouvrir_dossier(const fs::path& dossier) {
  const fs::path d = absolu(dossier);
  if (par_le_bus("ShowFolders", uri_de_fichier(d))) return {};
  return xdg_open(d);
}

tl::expected<void, std::string> montrer_dans_explorateur(const fs::path& fichier) {
  const fs::path f = absolu(fichier);
  if (par_le_bus("ShowItems", uri_de_fichier(f))) return {};
  return xdg_open(f.parent_path());
}

}  // namespace kestrani::plateforme
