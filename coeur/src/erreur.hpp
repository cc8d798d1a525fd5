// The one error type of the image core: a tagged value with a French display text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <tl/expected.hpp>

namespace coeur {

struct Erreur {
  // Variant order is fixed: index 0 to 6.
  enum class Variante : std::uint8_t {
    Lecture,
    VersionInconnue,
    DocumentInvalide,
    OrigineDifferente,
    Image,
    Filigrane,
    Configuration,
  };

  Variante variante;
  std::string texte;           // every variant but VersionInconnue
  std::uint32_t version = 0;   // VersionInconnue only

  static Erreur lecture(std::string t) { return {Variante::Lecture, std::move(t)}; }
  static Erreur version_inconnue(std::uint32_t v) { return {Variante::VersionInconnue, {}, v}; }
  static Erreur document_invalide(std::string t) { return {Variante::DocumentInvalide, std::move(t)}; }
  static Erreur origine_differente(std::string t) { return {Variante::OrigineDifferente, std::move(t)}; }
  static Erreur image(std::string t) { return {Variante::Image, std::move(t)}; }
  static Erreur filigrane(std::string t) { return {Variante::Filigrane, std::move(t)}; }
  static Erreur configuration(std::string t) { return {Variante::Configuration, std::move(t)}; }

  bool operator==(const Erreur&) const = default;
};

// The highest document format version this library reads.
inline constexpr std::uint32_t VERSION_DOCUMENT_MAX = 2;

// Display form: the French sentence the application quotes in its own messages.
void afficher_erreur(const Erreur& e, std::string& sortie);
std::string afficher_erreur(const Erreur& e);
// Debug form: `Variante("texte")` or `VersionInconnue(4)`, only for invariant stops.
void deboguer_erreur(const Erreur& e, std::string& sortie);
std::string deboguer_erreur(const Erreur& e);

// A text between double quotes with the debug escapes (\" \\ \n \r \t \0, other control
// characters as \u{7f}); also how reading messages quote a string they found.
void citer_pour_debogage(std::string_view texte, std::string& sortie);

template <class T>
using Resultat = tl::expected<T, Erreur>;
using Echec = tl::unexpected<Erreur>;

// Stops the program on a broken invariant with its French statement.
[[noreturn]] void invariant_rompu(std::string_view enonce);
[[noreturn]] void invariant_rompu(std::string_view enonce, const Erreur& e);

}  // namespace coeur

template <>
struct fmt::formatter<coeur::Erreur> : fmt::formatter<std::string_view> {
  auto format(const coeur::Erreur& e, format_context& ctx) const {
    std::string s = coeur::afficher_erreur(e);
    return fmt::formatter<std::string_view>::format(s, ctx);
  }
};
