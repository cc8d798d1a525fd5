// The configuration file: the watermark and when to apply it, the interface language and the
// update mode, in a versioned JSON text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "erreur.hpp"
#include "filigrane.hpp"
#include "json.hpp"

namespace coeur {

inline constexpr std::string_view FORMAT_CONFIGURATION = "kestrani/configuration";
// The highest configuration format version this library reads.
inline constexpr std::uint32_t VERSION_CONFIGURATION_MAX = 3;

enum class ModeDeMiseAJour : std::uint8_t { automatique, proposee, manuelle };
inline constexpr std::string_view NOMS_MODE_DE_MISE_A_JOUR[] = {"automatique", "proposee",
                                                                "manuelle"};

// The watermark and the moments at which it is applied; the watermark is kept while both are
// off.
struct ReglageDuFiligrane {
  bool a_la_copie = false;          // images copied to the clipboard
  bool a_l_enregistrement = false;  // images saved, exported or filed in the library
  Filigrane dessin;
  bool operator==(const ReglageDuFiligrane&) const = default;
};

// The configuration in memory; its file version is worked out when it is written.
struct Configuration {
  std::string format{FORMAT_CONFIGURATION};
  ReglageDuFiligrane filigrane;
  // Two or three lower-case ASCII letters ("fr", "en"); absent: the system's language.
  std::optional<std::string> langue;
  ModeDeMiseAJour mise_a_jour = ModeDeMiseAJour::automatique;
  bool operator==(const Configuration&) const = default;
};

// When an image leaves the program.
enum class MomentDuFiligrane : std::uint8_t { copie = 0, enregistrement = 1 };

// Reads a configuration text: format and version first, then the whole text, the version of
// each key, the language code, and the watermark's check (whatever the two moments say).
// Failures are the Configuration variant, or the Filigrane variant of the watermark's check.
Resultat<Configuration> lire_configuration(std::string_view texte);

// The file's text at the lowest version that holds the configuration, leaving out the
// language when absent and the update mode when automatic.
std::string ecrire_configuration(const Configuration& configuration);

Configuration configuration_par_defaut();

// The watermark to apply at a moment: nothing when the moment is off or there is nothing to
// draw, else the watermark checked and made ready for drawing, or why it cannot be.
Resultat<std::optional<FiligraneVerifie>> filigrane_a_appliquer(const Configuration& configuration,
                                                                MomentDuFiligrane moment);

// JSON forms.
StatutJson lire_json(EntreeJson& e, ReglageDuFiligrane& reglage);
void ecrire_json(EcrivainJson& w, const ReglageDuFiligrane& reglage);
inline StatutJson lire_json(EntreeJson& e, ModeDeMiseAJour& mode) {
  return lire_nom(e, "ModeDeMiseAJour", NOMS_MODE_DE_MISE_A_JOUR, mode);
}
inline void ecrire_json(EcrivainJson& w, ModeDeMiseAJour mode) {
  ecrire_nom(w, NOMS_MODE_DE_MISE_A_JOUR, mode);
}

}  // namespace coeur
