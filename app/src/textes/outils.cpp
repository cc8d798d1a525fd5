// Text helpers of the catalogues: numbers written and read whatever the locale, blanks trimmed,
// invalid UTF-8 replaced, quotations made printable and cut to a length, long texts shortened.
#include "textes/outils.hpp"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <vector>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kestrani {

namespace {

// Gives the text of any non-finite value: a NaN yields "NaN" whatever its sign bit, and only the
// infinities keep a sign.
std::string non_fini(float x) {
  if (std::isnan(x)) return "NaN";
  return x < 0 ? "-inf" : "inf";
}

bool est_chiffre(char c) { return c >= '0' && c <= '9'; }

char minuscule_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `a` is folded to lowercase, so `b` must already be lowercase ASCII for a case-insensitive
// match.
bool egal_sans_casse(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (minuscule_ascii(a[i]) != b[i]) return false;
  return true;
}

// Whether the text (sign included) follows the accepted decimal grammar.
bool syntaxe_decimale(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::string_view reste = s.substr(i);
  // Special words come right after the optional sign, so "-Infinity" and "+nan" pass.
  if (egal_sans_casse(reste, "inf") || egal_sans_casse(reste, "infinity") || egal_sans_casse(reste, "nan"))
    return true;
  std::size_t entiers = 0, fraction = 0;
  while (i < s.size() && est_chiffre(s[i])) ++i, ++entiers;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && est_chiffre(s[i])) ++i, ++fraction;
  }
  // A mantissa needs a digit on at least one side of the point: "1." and ".5" pass, "." and "e5"
  // fail.
  if (entiers + fraction == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exposant = 0;
    while (i < s.size() && est_chiffre(s[i])) ++i, ++exposant;
    // An exponent marker needs digits: "1e" and "1e+" fail, "1e+3" passes.
    if (exposant == 0) return false;
  }
  return i == s.size();
}

locale_t locale_c() {
  // Created once on first call and kept, so parsing always uses "." as the decimal point whatever
  // the process locale.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

std::string afficher_flottant(float x) {
  if (!std::isfinite(x)) return non_fini(x);
  // Shortest round-trip digits in scientific form ("-1.25e+01"), then laid out without exponent.
  char tampon[64];
  const auto r = std::to_chars(tampon, tampon + sizeof tampon, x, std::chars_format::scientific);
  const std::string_view sci(tampon, static_cast<std::size_t>(r.ptr - tampon));
  const std::size_t e = sci.find('e');
  // Traced for 12.5, `to_chars` gives "1.25e+01", so the mantissa is "1.25" and the exponent is 1.
  std::string_view mantisse = sci.substr(0, e);
  const int exposant = std::atoi(std::string(sci.substr(e + 1)).c_str());
  std::string sortie;
  if (!mantisse.empty() && mantisse[0] == '-') {
    sortie.push_back('-');
    mantisse.remove_prefix(1);
  }
  std::string chiffres;
  for (char c : mantisse)
    if (c != '.') chiffres.push_back(c);
  const int n = static_cast<int>(chiffres.size());
  // A negative exponent puts every digit after the point: 1e-7 gives "1e-07", then "0." plus six
  // zeros plus "1".
  if (exposant < 0) {
    sortie += "0.";
    sortie.append(static_cast<std::size_t>(-exposant - 1), '0');
    sortie += chiffres;
  } else if (exposant >= n - 1) {
    sortie += chiffres;
    sortie.append(static_cast<std::size_t>(exposant - (n - 1)), '0');
  } else {
    // Otherwise the point falls inside the digits: for "125" and exponent 1 that is "12" "." "5".
    sortie += std::string_view(chiffres).substr(0, static_cast<std::size_t>(exposant + 1));
    sortie.push_back('.');
    sortie += std::string_view(chiffres).substr(static_cast<std::size_t>(exposant + 1));
  }
  return sortie;
}

std::string decimales_fixes(float x, int decimales) {
  if (!std::isfinite(x)) return non_fini(x);
  return fmt::format("{:.{}f}", x, decimales);
}

std::optional<float> lire_flottant(std::string_view texte) {
  // The grammar check comes first because `strtof` alone would also accept leading spaces,
  // hexadecimal forms and a partial read.
  if (!syntaxe_decimale(texte)) return std::nullopt;
  const std::string s(texte);
  char* fin = nullptr;
  const float x = strtof_l(s.c_str(), &fin, locale_c());
  // The parse is rejected unless every byte was consumed.
  if (fin != s.c_str() + s.size()) return std::nullopt;
  return x;
}

std::string_view sans_blancs_a_la_fin(std::string_view texte) {
  std::int32_t fin = static_cast<std::int32_t>(texte.size());
  while (fin > 0) {
    std::int32_t i = fin;
    UChar32 c;
    // Steps back over one code point ending at `fin`. An ill-formed sequence gives a negative `c`,
    // which stops the trim.
    U8_PREV(reinterpret_cast<const std::uint8_t*>(texte.data()), 0, i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    fin = i;
  }
  return texte.substr(0, static_cast<std::size_t>(fin));
}

std::string_view sans_blancs(std::string_view texte) {
  const std::int32_t taille = static_cast<std::int32_t>(texte.size());
  std::int32_t debut = 0;
  while (debut < taille) {
    std::int32_t i = debut;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(texte.data()), i, taille, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    debut = i;
  }
  // Trims the start here, then hands the remainder to the trailing trim.
  return sans_blancs_a_la_fin(texte.substr(static_cast<std::size_t>(debut)));
}

namespace {

// U+FFFD, in place of a byte sequence that is not UTF-8.
constexpr std::string_view REMPLACEMENT = "\xEF\xBF\xBD";

// Calls `f(morceau, c)` with each character's bytes and code point (negative for a sequence that
// is not UTF-8), in order, while it returns true.
template <class F>
void pour_chaque_caractere(std::string_view octets, F f) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(octets.data());
  // ICU's macros index with int32_t, so the length is clamped to that range.
  const std::int32_t taille = static_cast<std::int32_t>(std::min<std::size_t>(octets.size(), INT32_MAX));
  std::int32_t i = 0;
  while (i < taille) {
    const std::int32_t debut = i;
    UChar32 c;
    // Advances at least one byte even on an invalid sequence, so the loop always progresses.
    U8_NEXT(p, i, taille, c);
    if (!f(octets.substr(static_cast<std::size_t>(debut), static_cast<std::size_t>(i - debut)), c)) return;
  }
}

}  // namespace

std::string utf8_avec_remplacement(std::string_view octets) {
  std::string sortie;
  sortie.reserve(octets.size());
  pour_chaque_caractere(octets, [&](std::string_view morceau, UChar32 c) {
    // The replacement is three bytes, so the output can grow past the reserved size.
    sortie.append(c < 0 ? REMPLACEMENT : morceau);
    return true;
  });
  return sortie;
}

std::string citation(std::string_view octets, std::size_t max) {
  std::string sortie;
  bool coupee = false;
  pour_chaque_caractere(octets, [&](std::string_view morceau, UChar32 c) {
    if (c < 0) morceau = REMPLACEMENT;
    else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029) morceau = " ";
    // A piece that would overflow `max` is dropped and the walk stops. With max 5, "abcdéf" keeps
    // "abcd", since "é" would make 6 bytes.
    coupee = sortie.size() + morceau.size() > max;
    if (!coupee) sortie.append(morceau);
    return !coupee;
  });
  // The three-byte ellipsis is added after the cut, so the result can exceed `max` by three bytes.
  return coupee ? sortie + "…" : sortie;
}

std::string abreger(std::string_view texte, std::size_t max) {
  // Where each character starts.
  std::vector<std::size_t> debuts;
  pour_chaque_caractere(texte, [&](std::string_view morceau, UChar32) {
    // Each entry is a byte offset, and the vector's size is the character count.
    debuts.push_back(static_cast<std::size_t>(morceau.data() - texte.data()));
    return true;
  });
  if (debuts.size() <= max || max == 0) return std::string(texte);
  const std::size_t gardes = max - 1;
  // The head keeps (gardes+1)/2 characters and the tail gardes/2. With max 1 or 2 the tail is
  // empty, which avoids indexing past `debuts`.
  const std::size_t fin = gardes / 2 == 0 ? texte.size() : debuts[debuts.size() - gardes / 2];
  // "abcdefghij" with max 5 keeps "ab" and "ij", giving "ab…ij".
  return std::string(texte.substr(0, debuts[(gardes + 1) / 2])) + "…" + std::string(texte.substr(fin));
}

}  // namespace kestrani
