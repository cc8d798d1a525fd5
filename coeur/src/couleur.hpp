// Colours of the core's files and drawings, and their "#rrvvbb[aa]" text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <tl/expected.hpp>

#include "json.hpp"

namespace coeur {

// Four straight (not premultiplied) 8-bit components, in pixel order.
struct Couleur {
  std::uint8_t r = 0;
  std::uint8_t v = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  bool operator==(const Couleur&) const = default;
};

enum class Graisse : std::uint8_t { normale, grasse };
enum class FormeEtape : std::uint8_t { cercle, carre };

inline constexpr std::string_view NOMS_GRAISSE[] = {"normale", "grasse"};
inline constexpr std::string_view NOMS_FORME_ETAPE[] = {"cercle", "carre"};

// "#rrvvbb" or "#rrvvbbaa", hexadecimal digits in either case; else the French message.
tl::expected<Couleur, std::string> lire_couleur_hexa(std::string_view texte);
// "#rrvvbb", with "aa" only when not opaque; lower-case digits.
std::string couleur_en_texte(Couleur c);
void afficher_couleur(Couleur c, std::string& sortie);

// JSON forms. Each reader serves both the text itself and the held members of a tagged record
// (there, a name value also accepts {"nom": {}}).
StatutJson lire_couleur_json(EntreeJson& e, Couleur& c);  // a string, then lire_couleur_hexa
StatutJson lire_graisse_json(EntreeJson& e, Graisse& g);  // "enum Graisse"
StatutJson lire_forme_etape_json(EntreeJson& e, FormeEtape& f);  // "enum FormeEtape"

// The same readers under the names used where a value is taken from a tagged record's held
// members (one reader serves both sources).
inline StatutJson lire_couleur_contenu(EntreeJson& e, Couleur& c) {
  return lire_couleur_json(e, c);
}
inline StatutJson lire_graisse_contenu(EntreeJson& e, Graisse& g) {
  return lire_graisse_json(e, g);
}
inline StatutJson lire_forme_etape_contenu(EntreeJson& e, FormeEtape& f) {
  return lire_forme_etape_json(e, f);
}

inline StatutJson lire_json(EntreeJson& e, Couleur& c) { return lire_couleur_json(e, c); }
inline StatutJson lire_json(EntreeJson& e, Graisse& g) { return lire_graisse_json(e, g); }
inline StatutJson lire_json(EntreeJson& e, FormeEtape& f) { return lire_forme_etape_json(e, f); }

void ecrire_json(EcrivainJson& w, Couleur c);
inline void ecrire_json(EcrivainJson& w, Graisse g) { ecrire_nom(w, NOMS_GRAISSE, g); }
inline void ecrire_json(EcrivainJson& w, FormeEtape f) { ecrire_nom(w, NOMS_FORME_ETAPE, f); }

}  // namespace coeur

template <>
struct fmt::formatter<coeur::Couleur> : fmt::formatter<std::string_view> {
  auto format(coeur::Couleur c, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(coeur::couleur_en_texte(c), ctx);
  }
};
