// One value read from, or written as, a whole JSON text: for the tests of the JSON forms.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "json.hpp"

namespace coeur::json_de_test {

// The value, or the reader's message with its position.
template <class T>
tl::expected<T, std::string> lire(std::string_view texte) {
  T valeur{};
  auto s = lire_texte_json(texte, [&](EntreeJson& e) { return lire_json(e, valeur); });
  if (!s) return tl::unexpected(s.error().texte());
  return valeur;
}

template <class T>
std::string ecrire(const T& valeur) {
  return ecrire_texte_json([&](EcrivainJson& w) { ecrire_json(w, valeur); });
}

}  // namespace coeur::json_de_test
