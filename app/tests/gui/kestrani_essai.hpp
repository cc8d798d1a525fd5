// Runs the real kestrani executable for a GUI test, under the display in DISPLAY (the private
// Xvfb of scripts/lancer-tests), with a library folder and a configuration file of its own in a
// temporary folder (manual updates: the program never reaches the network), no session bus (so no
// tray icon) unless the test gives one, and its record of windows (KESTRANI_RELEVE) to wait on and
// to find widgets in.
//
//   ProgrammeKestrani k(OptionsKestrani().langue("fr").avec("KESTRANI_SYSTEME", "linux"));
//   ASSERT_TRUE(k.attendre_fenetre("racine"));
//   ASSERT_TRUE(k.cliquer("racine", "Paramètres"));
//   ASSERT_TRUE(k.attendre_fenetre("reglages"));
//
// The executable's path comes from the KESTRANI_EXE definition of the test program, unless the
// test runs a copy of it.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "configuration.hpp"
#include "outils_gui.hpp"
#include "x11_essai.hpp"

namespace essai_gui {

struct OptionsKestrani {
  // The executable run: the build's own, or a copy of it installed elsewhere.
  std::filesystem::path programme_ = KESTRANI_EXE;
  std::vector<std::string> arguments_;
  // The configured interface language ("en" or "fr"); none lets the system's choose.
  std::optional<std::string> langue_ = "en";
  // The configuration file's whole text, in place of the one made from the language.
  std::optional<std::string> configuration_;
  // Added to the environment (KESTRANI_SYSTEME, KESTRANI_THEME, ...), replacing inherited values.
  std::vector<std::pair<std::string, std::string>> environnement_;
  // Started with its standard input, output and error closed, as a launcher may start it.
  bool flux_standard_fermes_ = false;
  // Run while the program is held right after its exec, before its main (Processus).
  std::function<void()> avant_main_;

  OptionsKestrani& programme(std::filesystem::path p) { programme_ = std::move(p); return *this; }
  OptionsKestrani& arguments(std::vector<std::string> a) { arguments_ = std::move(a); return *this; }
  OptionsKestrani& langue(std::optional<std::string> l) { langue_ = std::move(l); return *this; }
  OptionsKestrani& configuration(std::string texte) { configuration_ = std::move(texte); return *this; }
  OptionsKestrani& avec(std::string variable, std::string valeur) {
    environnement_.emplace_back(std::move(variable), std::move(valeur));
    return *this;
  }
  OptionsKestrani& flux_standard_fermes() { flux_standard_fermes_ = true; return *this; }
  OptionsKestrani& avant_main(std::function<void()> f) { avant_main_ = std::move(f); return *this; }
};

class ProgrammeKestrani {
 public:
  explicit ProgrammeKestrani(OptionsKestrani options = {}) {
    static std::atomic<int> compteur{0};
    dossier_ = std::filesystem::temp_directory_path() /
               ("kestrani-essai-" + std::to_string(getpid()) + "-" + std::to_string(compteur++));
    std::filesystem::remove_all(dossier_);
    std::filesystem::create_directories(bibliotheque());
    {
      std::ofstream f(configuration());
      if (options.configuration_) {
        f << *options.configuration_;
      } else {
        coeur::Configuration c = coeur::configuration_par_defaut();
        c.langue = options.langue_;
        c.mise_a_jour = coeur::ModeDeMiseAJour::manuelle;
        f << coeur::ecrire_configuration(c);
      }
    }
    std::vector<std::pair<std::string, std::string>> env = {
        {"KESTRANI_BIBLIOTHEQUE", bibliotheque().string()},
        {"KESTRANI_CONFIGURATION", configuration().string()},
        {"KESTRANI_RELEVE", releve_chemin().string()},
        // The language comes from the configuration alone.
        {"LANGUAGE", ""}, {"LC_ALL", "C"}, {"LC_MESSAGES", ""}, {"LANG", ""},
        {"KESTRANI_SYSTEME", ""}, {"KESTRANI_THEME", ""}, {"KESTRANI_ATTENDRE", ""},
        // No session bus: no tray icon (closing the home window quits), unless a test gives one.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dossier_ / "pas-de-bus").string()},
        {"XDG_RUNTIME_DIR", dossier_.string()},
    };
    for (auto& [cle, valeur] : options.environnement_) {
      std::erase_if(env, [&](const auto& p) { return p.first == cle; });
      env.emplace_back(cle, valeur);
    }
    std::vector<std::string> argv{options.programme_.string()};
    if (options.flux_standard_fermes_) argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$@\" <&- >&- 2>&-", "sh"});
    argv.insert(argv.end(), options.arguments_.begin(), options.arguments_.end());
    processus_.emplace(argv, env, dossier_ / "sortie", options.avant_main_);
  }
  ~ProgrammeKestrani() {
    processus_.reset();
    std::error_code e;
    std::filesystem::remove_all(dossier_, e);
  }
  ProgrammeKestrani(const ProgrammeKestrani&) = delete;
  ProgrammeKestrani& operator=(const ProgrammeKestrani&) = delete;

  Processus& processus() { return *processus_; }
  std::filesystem::path dossier() const { return dossier_; }
  std::filesystem::path bibliotheque() const { return dossier_ / "bibliotheque"; }
  std::filesystem::path configuration() const { return dossier_ / "configuration.json"; }
  std::filesystem::path releve_chemin() const { return dossier_ / "releve"; }

  Releve releve() const { return lire_releve(releve_chemin()); }

  // Polls the record until the condition holds; false after the time limit.
  bool attendre(const std::function<bool(const Releve&)>& condition,
                std::chrono::milliseconds max = std::chrono::milliseconds(15000)) const {
    return attendre_que([&] { return condition(releve()); }, max);
  }
  // A window ("racine", "editeur", "bibliotheque", "reglages") has drawn a frame, or is gone.
  bool attendre_fenetre(const std::string& nom) const {
    return attendre([&](const Releve& r) { return r.valeurs.count("fenetre " + nom) != 0; });
  }
  bool attendre_absence(const std::string& nom) const {
    return attendre([&](const Releve& r) { return r.valeurs.count("fenetre " + nom) == 0; });
  }

  // The program at rest: for half a second its record stays the same (no window draws) and it
  // takes next to no processor time (its loop sleeps).
  bool au_repos() const {
    std::string texte;
    long ticks = -1;
    auto depuis = std::chrono::steady_clock::now();
    return attendre_que([&] {
      std::ifstream f(releve_chemin());
      std::string lu((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      const long t = ticks_cpu(processus_->pid());
      const auto maintenant = std::chrono::steady_clock::now();
      if (lu != texte || t < 0 || t > ticks + 2) {
        texte = std::move(lu);
        ticks = t;
        depuis = maintenant;
        return false;
      }
      return maintenant - depuis >= std::chrono::milliseconds(500);
    });
  }

  // The capture stage the home window's record names ("Accueil", "Masquee", "Selection", "Vignette").
  bool attendre_etape(const std::string& etape) const {
    return attendre([&](const Releve& r) {
      const auto it = r.valeurs.find("etape");
      return it != r.valeurs.end() && it->second == etape;
    });
  }

  // A selection overlay holds the keyboard in a frame drawn since the record `avant` (taken before
  // the capture): it shows the frozen screen, and Escape goes to it. The record names the overlays
  // by their ids, the program's other windows by their names; an overlay kept ready between
  // captures keeps the record of its last frame.
  bool attendre_un_calque_au_clavier(const Releve& avant) const {
    return attendre([&](const Releve& r) {
      for (const char* nommee : {"racine", "editeur", "bibliotheque", "reglages"})
        if (r.entier(std::string("focus ") + nommee, 0) == 1) return false;
      for (const auto& [cle, valeur] : r.valeurs) {
        if (!cle.starts_with("focus ") || valeur != "1") continue;
        const std::string fenetre = "fenetre " + cle.substr(6);
        if (r.entier(fenetre) > avant.entier(fenetre, 0)) return true;
      }
      return false;
    });
  }

  // Print: the selection overlays up, one of them holding the keyboard.
  bool ouvrir_la_selection() const {
    const Releve avant = releve();
    return xdotool({"key", "Print"}) && attendre_etape("Selection") && attendre_un_calque_au_clavier(avant);
  }

  // Print, then a region dragged on the overlay: the home window becomes the capture's popup.
  bool capturer_une_zone() const {
    return ouvrir_la_selection() && glisser(200, 150, 500, 350) && attendre_etape("Vignette");
  }

  // The selection overlays select in this mode ("Zone" or "Fenetre"): one of their frames took the
  // key or click that switched it, and what the pointer does next is in that mode.
  bool attendre_le_mode(const std::string& mode) const {
    return attendre([&](const Releve& r) {
      for (const auto& [cle, valeur] : r.valeurs)
        if (cle.starts_with("mode ") && valeur == mode) return true;
      return false;
    });
  }

  // The window has the display's keyboard and a text edit of it holds it: what is typed from now
  // on goes into the edit. Keys sent before go elsewhere: without a window manager the window
  // takes the keyboard only once it reads the click, and ImGui hands it to an edit a frame or two
  // after it is asked for.
  bool attendre_le_clavier(const std::string& fenetre) const {
    return attendre([&](const Releve& r) {
      return r.entier("focus " + fenetre, 0) == 1 && r.entier("clavier " + fenetre, 0) == 1;
    });
  }

  // The widget a window drew last with exactly this label.
  std::optional<WidgetDuReleve> widget(const std::string& fenetre, const std::string& libelle) const {
    for (const std::string& ligne : releve().widgets) {
      WidgetDuReleve w = lire_widget(ligne, true);
      if (w.fenetre == fenetre && w.libelle == libelle) return w;
    }
    return std::nullopt;
  }

  // Clicks the middle of a widget, once the window has drawn it. The record gives points; the
  // screen has the window's scale in pixels for each.
  bool cliquer(const std::string& fenetre, const std::string& libelle) const {
    std::optional<WidgetDuReleve> w;
    if (!attendre_que([&] { return (w = widget(fenetre, libelle)).has_value(); })) return false;
    const Releve r = releve();
    const double e = r.reel("echelle " + fenetre).value_or(1);
    const double x = r.reel("x " + fenetre).value_or(0), y = r.reel("y " + fenetre).value_or(0);
    return essai_gui::cliquer(static_cast<int>((x + (w->rect.x0 + w->rect.x1) / 2) * e),
                              static_cast<int>((y + (w->rect.y0 + w->rect.y1) / 2) * e));
  }

  // The program's exit status once it ended by itself; -1 when it still runs after the time limit.
  int attendre_fin(std::chrono::milliseconds max = std::chrono::milliseconds(15000)) {
    return processus_->attendre_fin(max) ? processus_->code_de_sortie() : -1;
  }

 private:
  std::filesystem::path dossier_;
  std::optional<Processus> processus_;
};

}  // namespace essai_gui
