// What the GUI test programs share: the arguments they all take and the record file they write
// for the tests (read back by lire_releve in outils_gui.hpp).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boite/boite.hpp"

namespace essai_gui {

// --sortie FICHIER (the record file), --x0 X and --y0 Y (the root window's inner top-left
// corner on screen).
struct ArgumentsCommuns {
  std::string sortie;
  boite::Vec2 origine{40, 60};

  // Takes argv[i] with its value, leaving i on the value, when it is one of these arguments.
  bool lire(int argc, char** argv, int& i) {
    if (i + 1 >= argc) return false;
    const std::string_view a = argv[i];
    if (a == "--sortie") {
      sortie = argv[++i];
    } else if (a == "--x0") {
      origine.x = static_cast<float>(std::atof(argv[++i]));
    } else if (a == "--y0") {
      origine.y = static_cast<float>(std::atof(argv[++i]));
    } else {
      return false;
    }
    return true;
  }
};

// One "widget" line per widget a window described: role, enabled, chosen (1, 0 or -), its
// rectangle in window pixels, its label; `fenetre`, when given, names the window first.
inline void ecrire_widgets(std::ostream& o, const std::vector<boite::WidgetDecrit>& widgets,
                           std::string_view fenetre = {}) {
  for (const boite::WidgetDecrit& w : widgets) {
    o << "widget ";
    if (!fenetre.empty()) o << fenetre << " ";
    o << static_cast<int>(w.role) << " " << w.actif << " " << (w.choisi ? (*w.choisi ? "1" : "0") : "-") << " "
      << w.rect.min.x << " " << w.rect.min.y << " " << w.rect.max.x << " " << w.rect.max.y << " " << w.libelle
      << "\n";
  }
}

// The record file, rewritten whole when its text changes: written beside it, then renamed over
// it, so that a test never reads half of it. No file when no path is given.
class FichierDeReleve {
 public:
  explicit FichierDeReleve(std::string chemin) : chemin_(std::move(chemin)) {}

  bool actif() const { return !chemin_.empty(); }

  void ecrire(std::string texte) {
    if (!actif() || texte == dernier_) return;
    dernier_ = std::move(texte);
    const std::string provisoire = chemin_ + ".provisoire";
    {
      std::ofstream f(provisoire, std::ios::trunc);
      f << dernier_;
    }
    std::filesystem::rename(provisoire, chemin_);
  }

 private:
  std::string chemin_;
  std::string dernier_;
};

}  // namespace essai_gui
