// The decorative frame around a flattened image: its values, its limits and the framed canvas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tl/expected.hpp>
#include <variant>
#include <vector>

#include "couleur.hpp"
#include "json.hpp"

namespace coeur {

enum class Cote : std::uint8_t { haut, droite, bas, gauche };
enum class Relief : std::uint8_t { saillant, creux };

inline constexpr std::string_view NOMS_COTE[] = {"haut", "droite", "bas", "gauche"};
inline constexpr std::string_view NOMS_RELIEF[] = {"saillant", "creux"};
inline constexpr std::string_view NOMS_BORD[] = {"droit", "arrondi", "dechire"};

struct Bord {
  struct Droit {
    bool operator==(const Droit&) const = default;
  };
  struct Arrondi {
    std::uint32_t rayon = 0;
    bool operator==(const Arrondi&) const = default;
  };
  struct Dechire {
    std::vector<Cote> cotes;
    std::uint32_t profondeur = 0;
    std::uint32_t pas = 0;
    std::uint32_t graine = 0;
    bool operator==(const Dechire&) const = default;
  };

  std::variant<Droit, Arrondi, Dechire> variante;
  bool operator==(const Bord&) const = default;
};

struct Bordure {
  Couleur couleur;
  std::uint32_t epaisseur = 0;
  std::optional<Relief> relief;
  bool operator==(const Bordure&) const = default;
};

struct Decalage {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Decalage&) const = default;
};

struct Ombre {
  Couleur couleur;
  std::uint32_t flou = 0;
  Decalage decalage;
  bool operator==(const Ombre&) const = default;
};

struct Cadre {
  Bord bord;  // straight by default
  std::optional<Bordure> bordure;
  std::optional<Ombre> ombre;
  std::uint32_t marge = 0;
  std::optional<Couleur> fond;  // none: transparent canvas
  bool operator==(const Cadre&) const = default;
};

// Canvas size of a framed image and the place of the image's top-left corner on it.
struct DispositionDuCadre {
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const DispositionDuCadre&) const = default;
};

inline constexpr std::uint32_t CADRE_LIMITE_PIXELS = 1000;
// The largest framed canvas the tool renders: 16,384 × 16,384 pixels.
inline constexpr std::uint64_t CADRE_SURFACE_MAX = 268435456;

// The French message of the first limit the frame breaks for a largeur × hauteur image.
tl::expected<void, std::string> valider_cadre(const Cadre& cadre, std::uint32_t largeur,
                                              std::uint32_t hauteur);

// Never fails: each number stops at 4,294,967,295.
DispositionDuCadre disposition_du_cadre(const Cadre& cadre, std::uint32_t largeur,
                                        std::uint32_t hauteur);

// JSON forms: every key of "cadre" may be missing (its default) and is left out at its default;
// the edge is tagged by "genre".
StatutJson lire_json(EntreeJson& e, Cote& c);
StatutJson lire_json(EntreeJson& e, Relief& r);
StatutJson lire_json(EntreeJson& e, Bord& b);
StatutJson lire_json(EntreeJson& e, Bordure& b);
StatutJson lire_json(EntreeJson& e, Decalage& d);
StatutJson lire_json(EntreeJson& e, Ombre& o);
StatutJson lire_json(EntreeJson& e, Cadre& c);
void ecrire_json(EcrivainJson& w, Cote c);
void ecrire_json(EcrivainJson& w, Relief r);
void ecrire_json(EcrivainJson& w, const Bord& b);
void ecrire_json(EcrivainJson& w, const Bordure& b);
void ecrire_json(EcrivainJson& w, const Decalage& d);
void ecrire_json(EcrivainJson& w, const Ombre& o);
void ecrire_json(EcrivainJson& w, const Cadre& c);

}  // namespace coeur
