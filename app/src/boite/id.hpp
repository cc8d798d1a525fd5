// Identifiers of windows, widgets, animations and remembered values.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace boite {

class Id {
 public:
  constexpr Id() = default;
  static constexpr Id brut(std::uint64_t v) { return Id(v); }
  // From a fixed text: the same text always gives the same id.
  static constexpr Id de(std::string_view texte) { return Id(melanger(fnv(texte, 0xcbf29ce484222325ull))); }
  constexpr Id avec(std::string_view texte) const { return Id(melanger(fnv(texte, v_ ^ 0x9e3779b97f4a7c15ull))); }
  constexpr Id avec(std::uint64_t n) const { return Id(melanger(v_ * 0x100000001b3ull + n + 0x632be59bd9b4e019ull)); }
  constexpr Id avec(Id o) const { return avec(o.v_); }
  constexpr std::uint64_t valeur() const { return v_; }
  constexpr bool operator==(const Id&) const = default;
  constexpr auto operator<=>(const Id&) const = default;

 private:
  constexpr explicit Id(std::uint64_t v) : v_(v) {}
  static constexpr std::uint64_t fnv(std::string_view t, std::uint64_t h) {
    for (char c : t) {
      h ^= static_cast<unsigned char>(c);
      h *= 0x100000001b3ull;
    }
    return h;
  }
  static constexpr std::uint64_t melanger(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  std::uint64_t v_ = 0;
};

// Windows are named by ids too; the root window has its own.
using IdFenetre = Id;
inline constexpr IdFenetre ID_RACINE = Id::de("racine");

}  // namespace boite

template <>
struct std::hash<boite::Id> {
  std::size_t operator()(const boite::Id& id) const noexcept { return static_cast<std::size_t>(id.valeur()); }
};
