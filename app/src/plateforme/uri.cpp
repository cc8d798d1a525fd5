// File paths to file URIs and back.
#include "plateforme/uri.hpp"

#include <unistd.h>

#include <algorithm>
#include <climits>

namespace kestrani::plateforme {

namespace {

bool garde(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

int chiffre_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A byte no URI holds as it is: the C0 controls and DEL. A program that sends one raw meant
// something else than a file name (a NUL would cut the path short where the system reads it).
bool controle(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

std::string nom_de_la_machine() {
  // One byte more than the length given to gethostname stays zero, so the name ends even when the
  // call cuts it short. On failure the name is empty, and any non-empty host then fails to match.
  char nom[HOST_NAME_MAX + 1] = {};
  if (gethostname(nom, sizeof nom - 1) != 0) return {};
  return nom;
}

}  // namespace

std::string uri_de_fichier(const std::filesystem::path& chemin) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string r = "file://";
  // The bytes are taken unsigned, so a non-ASCII byte such as 0xC3 falls outside every range in
  // garde and is encoded as "%C3".
  for (unsigned char c : chemin.native()) {
    if (garde(c)) {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += HEX[c >> 4];
      r += HEX[c & 15];
    }
  }
  return r;
}

std::vector<std::string> chemins_de_liste_uri(std::string_view liste) {
  std::vector<std::string> r;
  while (!liste.empty()) {
    std::size_t fin = liste.find('\n');
    std::string_view ligne = liste.substr(0, fin);
    // A last line with no newline is still read, and the loop then ends on the empty rest.
    liste = fin == std::string_view::npos ? std::string_view() : liste.substr(fin + 1);
    if (!ligne.empty() && ligne.back() == '\r') ligne.remove_suffix(1);
    if (ligne.empty() || ligne.front() == '#' || ligne.substr(0, 5) != "file:") continue;
    if (std::any_of(ligne.begin(), ligne.end(), controle)) continue;
    std::string_view reste = ligne.substr(5);
    if (reste.substr(0, 2) == "//") {
      reste.remove_prefix(2);
      const std::size_t barre = reste.find('/');
      if (barre == std::string_view::npos) continue;
      const std::string_view hote = reste.substr(0, barre);
      if (!hote.empty() && hote != "localhost" && hote != nom_de_la_machine()) continue;
      // Only the host is dropped: the path keeps its leading "/", which the next test requires.
      reste.remove_prefix(barre);
    }
    if (reste.empty() || reste.front() != '/') continue;
    std::string chemin;
    bool valide = true;
    for (std::size_t i = 0; i < reste.size(); ++i) {
      if (reste[i] != '%') {
        chemin += reste[i];
        continue;
      }
      // Both hex digits must lie inside the line: "/a%4" at its end sets h and l to -1, and the
      // line is dropped.
      const int h = i + 2 < reste.size() ? chiffre_hex(reste[i + 1]) : -1;
      const int l = i + 2 < reste.size() ? chiffre_hex(reste[i + 2]) : -1;
      if (h < 0 || l < 0 || (h == 0 && l == 0)) {
        valide = false;
        break;
      }
      // For example, "%2F" gives 2 * 16 + 15 = 47, a "/".
      chemin += static_cast<char>(h * 16 + l);
      i += 2;
    }
    if (valide) r.push_back(std::move(chemin));
  }
  return r;
}

}  // namespace kestrani::plateforme
