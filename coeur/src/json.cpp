/*
 * Reads and writes the program's JSON text. EcrivainJson writes indented JSON, keeping one flag
 * byte per open container in pile_. EntreeJson reads in one of two modes. It can read straight
 * from the text, using the position i_, the depth profondeur_, one "first member" bit per depth
 * and a pending colon flag. Or it can read held members: a flat ContenuJson tree, built when a
 * tagged record is read from text so the tag can be found wherever it stands. Callers peek with
 * regarder, open a container, loop on cle_suivante or element_suivant, then read or pass each
 * value; every failure carries a line and column position.
 */
#include "json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "erreur.hpp"

namespace coeur {

namespace {

// Marks "no node", "no variant found yet" and "no member to skip"; every bit is set, so it cannot
// collide with a real index.
constexpr std::size_t AUCUN = ~std::size_t{0};
// The 32-bit counterpart kept in a held level's saut. Since it is never reached by ordinal,
// enfant_suivant then skips nothing.
constexpr std::uint32_t AUCUN_RANG = ~std::uint32_t{0};
// The top value is the first level; a value that would open the 128th fails.
constexpr std::uint32_t PROFONDEUR_MAX = 127;

bool est_chiffre(char c) { return c >= '0' && c <= '9'; }
// Only JSON's four whitespace bytes; a form feed or vertical tab before a value fails in regarder
// as "expected value".
bool est_espace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Digits and exponent out of the scientific form of std::to_chars: "d[.ddd]e±XX".
ChiffresDecimaux lire_scientifique(const char* debut, const char* fin) {
  ChiffresDecimaux r;
  const char* p = debut;
  // Collects the digits and drops the point, so "1.25e+02" gives digits "125" with exponent 2. The
  // input is to_chars scientific output without its sign, so it holds an 'e' followed by a sign.
  for (; p != fin && *p != 'e'; ++p) {
    if (*p != '.') r.chiffres[r.nombre++] = *p;
  }
  // The scientific form has the 'e' and then an explicit sign, so both are stepped over without
  // checks.
  ++p;  // 'e'
  bool negatif = *p == '-';
  ++p;  // sign
  int e = 0;
  for (; p != fin; ++p) e = e * 10 + (*p - '0');
  r.exposant = negatif ? -e : e;
  while (r.nombre > 1 && r.chiffres[r.nombre - 1] == '0') --r.nombre;
  return r;
}

// Lays the digits out without exponent: "123.45", "0.001", "1200". Returns the end.
char* disposer_sans_exposant(const ChiffresDecimaux& c, char* p) {
  // The digits d1 d2 … dn are read as d1.d2…dn × 10^exposant.
  const int n = c.nombre;
  const int e = c.exposant;
  // Every digit lands left of the point: digits "12" with exponent 3 give "12" plus 3 − 2 + 1 = 2
  // zeros, "1200".
  if (e >= n - 1) {
    std::memcpy(p, c.chiffres, n);
    p += n;
    for (int k = 0; k < e - n + 1; ++k) *p++ = '0';
  } else if (e >= 0) {
    // The point falls inside the digits: "12345" with exponent 2 gives "123" then ".45".
    std::memcpy(p, c.chiffres, e + 1);
    p += e + 1;
    *p++ = '.';
    std::memcpy(p, c.chiffres + e + 1, n - e - 1);
    p += n - e - 1;
  } else {
    *p++ = '0';
    *p++ = '.';
    // Negative exponent: exponent −3 on "1" writes "0." then −(−3) − 1 = 2 zeros, then the digits,
    // giving "0.001".
    for (int k = 0; k < -e - 1; ++k) *p++ = '0';
    std::memcpy(p, c.chiffres, n);
    p += n;
  }
  return p;
}

// True when no digit falls right of the point; callers then append ".0" so the text still reads
// back as a floating value.
bool est_entier(const ChiffresDecimaux& c) { return c.exposant >= c.nombre - 1; }

// Nearest 32-bit float of a double, infinite beyond the float range (no undefined conversion).
float arrondir_f32(double d) {
  // Halfway between the largest float and the next power of two: from there on, infinity.
  constexpr double LIMITE = 0x1.ffffffp127;
  // Converting a double beyond float's range with static_cast is undefined, so both infinities are
  // returned here. Values between the largest float and LIMITE round down to it in the cast; NaN
  // fails both comparisons and passes through.
  if (d >= LIMITE) return std::numeric_limits<float>::infinity();
  if (d <= -LIMITE) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// Length of the valid UTF-8 sequence starting at p (a byte >= 0x80), or 0.
std::size_t sequence_utf8(const unsigned char* p, std::size_t reste) {
  // Only shortest forms of Unicode scalar values pass. Lead bytes C0 and C1 (overlong) and F5 and
  // above are refused. E0 and F0 raise the second byte's floor against overlong forms, ED caps it
  // at 9F to exclude surrogates, and F4 caps it at 8F to stay within U+10FFFF. `suite` also checks
  // the bytes left, so a sequence cut off by the end of text gives 0.
  const unsigned char c = p[0];
  auto suite = [&](std::size_t k, unsigned char bas, unsigned char haut) {
    return reste > k && p[k] >= bas && p[k] <= haut;
  };
  if (c >= 0xC2 && c <= 0xDF) return suite(1, 0x80, 0xBF) ? 2 : 0;
  if (c == 0xE0) return suite(1, 0xA0, 0xBF) && suite(2, 0x80, 0xBF) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
    return suite(1, 0x80, 0xBF) && suite(2, 0x80, 0xBF) ? 3 : 0;
  if (c == 0xED) return suite(1, 0x80, 0x9F) && suite(2, 0x80, 0xBF) ? 3 : 0;
  if (c == 0xF0) return suite(1, 0x90, 0xBF) && suite(2, 0x80, 0xBF) && suite(3, 0x80, 0xBF) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3)
    return suite(1, 0x80, 0xBF) && suite(2, 0x80, 0xBF) && suite(3, 0x80, 0xBF) ? 4 : 0;
  if (c == 0xF4) return suite(1, 0x80, 0x8F) && suite(2, 0x80, 0xBF) && suite(3, 0x80, 0xBF) ? 4 : 0;
  return 0;
}

void ajouter_utf8(std::uint32_t cp, std::string& s) {
  // Encodes a scalar value in 1 to 4 bytes; for example U+00E9 gives 0xC0 | 3 = C3, then 0x80 |
  // 0x29 = A9.
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int valeur_hexa(char c) {
  // Both letter cases are accepted; −1 tells callers the character is not a hexadecimal digit.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a number that does not fit a double lies below its smallest magnitude (it then
// reads as zero) rather than above its largest. `nombre` has the JSON number syntax.
bool sous_la_plage(std::string_view nombre) {
  // Called only after from_chars reports out of range. It finds the power of ten of the first
  // non-zero digit, adds the exponent, and takes a negative total as an underflow. "1e-400" gives
  // 0 + (−400) < 0, read as zero, while "5e400" gives 400 and stays an overflow.
  std::size_t i = 0;
  if (nombre[i] == '-') ++i;
  std::int64_t magnitude = 0;
  bool trouve = false;
  std::size_t debut_entier = i;
  while (i < nombre.size() && est_chiffre(nombre[i])) ++i;
  for (std::size_t k = debut_entier; k < i; ++k) {
    if (nombre[k] != '0') {
      // A non-zero digit in the integer part: in "1234" the first digit has i − k − 1 = 3 digits
      // after it, so its magnitude is 3.
      magnitude = static_cast<std::int64_t>(i - k) - 1;
      trouve = true;
      break;
    }
  }
  if (i < nombre.size() && nombre[i] == '.') {
    ++i;
    std::size_t debut_fraction = i;
    while (i < nombre.size() && est_chiffre(nombre[i])) {
      if (!trouve && nombre[i] != '0') {
        // Only reached when the integer part is all zeros: in "0.0012" the first non-zero fraction
        // digit is the third, giving magnitude −3.
        magnitude = -static_cast<std::int64_t>(i - debut_fraction) - 1;
        trouve = true;
      }
      ++i;
    }
  }
  // Only zeros, whatever the exponent: the value is zero, so it counts as below the range.
  if (!trouve) return true;
  std::int64_t exposant = 0;
  if (i < nombre.size() && (nombre[i] == 'e' || nombre[i] == 'E')) {
    ++i;
    bool negatif = false;
    if (nombre[i] == '+' || nombre[i] == '-') negatif = nombre[i++] == '-';
    for (; i < nombre.size(); ++i) {
      // The clamp keeps exposant × 10 from overflowing 64 bits when the exponent is written with
      // thousands of digits, and still far exceeds any double's range.
      exposant = std::min<std::int64_t>(exposant * 10 + (nombre[i] - '0'), 1'000'000'000'000);
    }
    if (negatif) exposant = -exposant;
  }
  return magnitude + exposant < 0;
}

// Character classes of the string scanner.
enum : std::uint8_t { SIMPLE, GUILLEMET, BARRE, CONTROLE, HORS_ASCII };
// Any byte not listed stays SIMPLE (zero), which chaine skips in its tight loop. Control bytes
// below 0x20 are refused, and bytes from 0x80 up are handed to sequence_utf8 for checking.
constexpr std::array<std::uint8_t, 256> CLASSES = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = CONTROLE;
  for (int c = 0x80; c < 0x100; ++c) t[c] = HORS_ASCII;
  t['"'] = GUILLEMET;
  t['\\'] = BARRE;
  return t;
}();

}  // namespace

// ================================================================== numbers and texts

std::string ErreurJson::texte() const {
  // Builds the full message from ErreurJson's parts, for example "missing field `x` at line …
  // column …", with the position that position_a computed.
  return fmt::format("{} at line {} column {}", message, position.ligne, position.colonne);
}

ChiffresDecimaux chiffres_courts(float magnitude) {
  // Without a precision, std::to_chars gives the shortest digits that read back to the same float.
  // The buffer holds its up to 9 digits, a point and a two-digit exponent.
  char tampon[32];
  auto r = std::to_chars(tampon, tampon + sizeof tampon, magnitude, std::chars_format::scientific);
  // A leading '-' is stepped over, so a negative argument gives the same digits as its magnitude.
  return lire_scientifique(tampon[0] == '-' ? tampon + 1 : tampon, r.ptr);
}

ChiffresDecimaux chiffres_courts(double magnitude) {
  // The shortest round-trip digits of a double, at most 17 plus the point and a three-digit
  // exponent, fit the 40 bytes.
  char tampon[40];
  auto r = std::to_chars(tampon, tampon + sizeof tampon, magnitude, std::chars_format::scientific);
  return lire_scientifique(tampon[0] == '-' ? tampon + 1 : tampon, r.ptr);
}

void ecrire_f32_json(float v, std::string& sortie) {
  // JSON has no NaN or infinity, so a non-finite float is written as null.
  if (!std::isfinite(v)) {
    sortie += "null";
    return;
  }
  if (v == 0) {
    // Zero keeps its sign and a ".0", so it reads back as the same floating zero.
    sortie += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  char tampon[48];
  char* p = tampon;
  if (v < 0) *p++ = '-';
  const ChiffresDecimaux c = chiffres_courts(std::fabs(v));
  // Exponents from −6 to 12 are laid out in plain digits, with ".0" added to integral values: 3.0f
  // becomes "3.0". Others use a mantissa and exponent: 1.5e20f becomes "1.5e+20".
  if (c.exposant >= -6 && c.exposant <= 12) {
    p = disposer_sans_exposant(c, p);
    if (est_entier(c)) {
      *p++ = '.';
      *p++ = '0';
    }
  } else {
    *p++ = c.chiffres[0];
    if (c.nombre > 1) {
      *p++ = '.';
      std::memcpy(p, c.chiffres + 1, c.nombre - 1);
      p += c.nombre - 1;
    }
    *p++ = 'e';
    *p++ = c.exposant < 0 ? '-' : '+';
    // The exponent is written without to_chars' leading zeros, so 1e-7f gives "1e-7" rather than
    // "1e-07".
    p = std::to_chars(p, tampon + sizeof tampon, std::abs(c.exposant)).ptr;
  }
  sortie.append(tampon, p);
}

void afficher_f32(float v, std::string& sortie) {
  // For display rather than JSON: the words NaN and inf, never an exponent and no ".0", so 3.0f
  // shows as "3" and 1e-7f as "0.0000001".
  if (std::isnan(v)) {
    sortie += "NaN";
    return;
  }
  if (std::isinf(v)) {
    sortie += v < 0 ? "-inf" : "inf";
    return;
  }
  // The sign comes from signbit, so a negative zero shows as "-0".
  if (std::signbit(v)) sortie += '-';
  if (v == 0) {
    sortie += '0';
    return;
  }
  // The widest plain layout of a float, "0." then 44 zeros then up to 9 digits for the smallest
  // subnormal, fits the 64 bytes.
  char tampon[64];
  char* fin = disposer_sans_exposant(chiffres_courts(std::fabs(v)), tampon);
  sortie.append(tampon, fin);
}

std::string afficher_f32(float v) {
  std::string s;
  afficher_f32(v, s);
  return s;
}

std::string afficher_f64_trouve(double v) {
  // The text a float takes inside "floating point `…`" error messages: plain digits always, ".0"
  // on integral values, so 3e0 shows as "3.0".
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string s;
  if (std::signbit(v)) s += '-';
  if (v == 0) {
    s += "0.0";
    return s;
  }
  const ChiffresDecimaux c = chiffres_courts(std::fabs(v));
  // Up to 17 digits and 308 zeros either side of the point.
  char tampon[400];
  char* fin = disposer_sans_exposant(c, tampon);
  s.append(tampon, fin);
  if (est_entier(c)) s += ".0";
  return s;
}

std::string liste_de_noms(std::span<const std::string_view> noms) {
  std::string s;
  // One name gives "`a`", two give "`a` or `b`", and more give "one of `a`, `b`, `c`". Callers
  // handle an empty list before calling.
  if (noms.size() == 1) return fmt::format("`{}`", noms[0]);
  if (noms.size() == 2) return fmt::format("`{}` or `{}`", noms[0], noms[1]);
  s = "one of ";
  for (std::size_t i = 0; i < noms.size(); ++i) {
    if (i > 0) s += ", ";
    s += '`';
    s += noms[i];
    s += '`';
  }
  return s;
}

std::string message_champ_inconnu(std::string_view cle, std::span<const std::string_view> noms) {
  // An empty list of names gets its own wording rather than an empty "expected".
  if (noms.empty()) return fmt::format("unknown field `{}`, there are no fields", cle);
  return fmt::format("unknown field `{}`, expected {}", cle, liste_de_noms(noms));
}

std::string message_variante_inconnue(std::string_view nom,
                                      std::span<const std::string_view> noms) {
  if (noms.empty()) return fmt::format("unknown variant `{}`, there are no variants", nom);
  return fmt::format("unknown variant `{}`, expected {}", nom, liste_de_noms(noms));
}

std::string message_champ_manquant(std::string_view cle) {
  return fmt::format("missing field `{}`", cle);
}

std::string message_champ_repete(std::string_view cle) {
  return fmt::format("duplicate field `{}`", cle);
}

std::string message_longueur(std::size_t trouve, std::string_view attendu) {
  return fmt::format("invalid length {}, expected {}", trouve, attendu);
}

namespace {

std::string elements_en_sequence(std::size_t n) {
  // Singular and plural wording, used by fermer_tableau_apres for held arrays longer than
  // expected.
  return n == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", n);
}

std::string message_type(std::string_view trouve, std::string_view attendu) {
  return fmt::format("invalid type: {}, expected {}", trouve, attendu);
}

}  // namespace

std::string NombreJson::trouve() const {
  // Integers are printed as stored, unsigned or signed; floating values go through
  // afficher_f64_trouve, so 2.5 gives "floating point `2.5`".
  switch (nature) {
    case Nature::positif: return fmt::format("integer `{}`", positif);
    case Nature::negatif: return fmt::format("integer `{}`", negatif);
    case Nature::flottant: break;
  }
  return fmt::format("floating point `{}`", afficher_f64_trouve(flottant));
}

// ================================================================== writer

namespace {
// Flag bits of each pile_ entry: TABLEAU marks an array (an object is 0), REMPLI is set once a
// member is written.
constexpr std::uint8_t TABLEAU = 1;
// With REMPLI set, the next member is preceded by a comma and the closing bracket goes on its own,
// dedented line; without it, an empty container is written "{}" or "[]".
constexpr std::uint8_t REMPLI = 2;
}  // namespace

EcrivainJson::EcrivainJson() {
  sortie_.reserve(128);
  pile_.reserve(8);
}

// Two spaces per open container; called after a push or pop, so it matches the level of what
// follows.
void EcrivainJson::indenter() { sortie_.append(2 * pile_.size(), ' '); }

void EcrivainJson::avant_valeur() {
  // At the top level nothing precedes a value, and inside an object cle has already written the
  // separator and the indentation. Only array elements are handled here.
  if (pile_.empty() || !(pile_.back() & TABLEAU)) return;
  if (pile_.back() & REMPLI) sortie_ += ',';
  sortie_ += '\n';
  pile_.back() |= REMPLI;
  indenter();
}

void EcrivainJson::cle(std::string_view cle) {
  // Requires an open object on pile_. With calls ouvrir_objet, cle("a"), entier(1), fermer_objet,
  // the output is "{", then "\n  \"a\": 1", then "\n}".
  if (pile_.back() & REMPLI) sortie_ += ',';
  sortie_ += '\n';
  pile_.back() |= REMPLI;
  indenter();
  // texte runs avant_valeur, which returns at once because the innermost level is an object, so
  // the key gets no second separator.
  texte(cle);
  sortie_ += ": ";
}

void EcrivainJson::ouvrir_objet() {
  avant_valeur();
  sortie_ += '{';
  pile_.push_back(0);
}

void EcrivainJson::ouvrir_tableau() {
  avant_valeur();
  sortie_ += '[';
  pile_.push_back(TABLEAU);
}

void EcrivainJson::fermer_objet() {
  // The flag is read before the pop and the indentation after it, so the bracket aligns with the
  // line that opened the container.
  const bool rempli = pile_.back() & REMPLI;
  pile_.pop_back();
  if (rempli) {
    sortie_ += '\n';
    indenter();
  }
  sortie_ += '}';
}

void EcrivainJson::fermer_tableau() {
  const bool rempli = pile_.back() & REMPLI;
  pile_.pop_back();
  if (rempli) {
    sortie_ += '\n';
    indenter();
  }
  sortie_ += ']';
}

void EcrivainJson::texte(std::string_view v) {
  // The runs between characters needing escapes are appended whole; `debut` marks where the
  // pending run starts.
  avant_valeur();
  static constexpr char HEXA[] = "0123456789abcdef";
  sortie_ += '"';
  std::size_t debut = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(v[i]);
    if (c >= 0x80) {
      // Text from outside (window titles, file names) may hold ill-formed UTF-8, which no
      // reader accepts: write U+FFFD in its place so the file always reads back.
      std::int32_t lu = 0;
      UChar32 point;
      // ICU's U8_NEXT reads one code point and advances lu past it, giving a negative point on an
      // ill-formed sequence. The length is capped at the 4 bytes a sequence can take.
      U8_NEXT(reinterpret_cast<const std::uint8_t*>(v.data() + i), lu,
              static_cast<std::int32_t>(std::min<std::size_t>(4, v.size() - i)), point);
      if (point < 0) {
        sortie_.append(v.data() + debut, i - debut);
        sortie_ += "\xEF\xBF\xBD";
        // The pending run is flushed, U+FFFD is written, and the run resumes after the bytes
        // U8_NEXT judged ill-formed.
        debut = i + static_cast<std::size_t>(lu);
      }
      // Minus one because the loop's own ++i moves past the last byte of the sequence.
      i += static_cast<std::size_t>(lu) - 1;
      continue;
    }
    // Printable ASCII other than quote and backslash stays in the pending run; DEL (0x7F) is
    // written raw.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    sortie_.append(v.data() + debut, i - debut);
    debut = i + 1;
    switch (c) {
      case '"': sortie_ += "\\\""; break;
      case '\\': sortie_ += "\\\\"; break;
      case '\b': sortie_ += "\\b"; break;
      case '\t': sortie_ += "\\t"; break;
      case '\n': sortie_ += "\\n"; break;
      case '\f': sortie_ += "\\f"; break;
      case '\r': sortie_ += "\\r"; break;
      default: {
        const char u[6] = {'\\', 'u', '0', '0', HEXA[c >> 4], HEXA[c & 15]};
        sortie_.append(u, 6);
      }
    }
  }
  sortie_.append(v.data() + debut, v.size() - debut);
  sortie_ += '"';
}

void EcrivainJson::entier(std::uint64_t v) {
  avant_valeur();
  // 24 bytes hold the 20 digits of 2^64 − 1, and the 19 digits plus sign of −2^63.
  char tampon[24];
  sortie_.append(tampon, std::to_chars(tampon, tampon + sizeof tampon, v).ptr);
}

void EcrivainJson::entier_signe(std::int64_t v) {
  avant_valeur();
  char tampon[24];
  sortie_.append(tampon, std::to_chars(tampon, tampon + sizeof tampon, v).ptr);
}

void EcrivainJson::f32(float v) {
  avant_valeur();
  ecrire_f32_json(v, sortie_);
}

void EcrivainJson::booleen(bool v) {
  avant_valeur();
  sortie_ += v ? "true" : "false";
}

void EcrivainJson::nul() {
  avant_valeur();
  sortie_ += "null";
}

std::string ecrire_texte_json(FonctionRef<void(EcrivainJson&)> ecrire) {
  EcrivainJson w;
  ecrire(w);
  // prendre on the moved writer hands over its text; a final newline ends the file.
  std::string s = std::move(w).prendre();
  s += '\n';
  return s;
}

// ================================================================== held members

// A tree in one array, in document order: a container is followed by its subtree; an object's
// members are a key node (a text) then the value's subtree.
struct NoeudJson {
  // Node layout, for example of {"a":[1,2]}. Node 0 is the object with enfants 1 and etendue 4.
  // Node 1 is the key "a". Node 2 is the array with enfants 2 and etendue 2. Nodes 3 and 4 are the
  // numbers.
  GenreJson genre = GenreJson::nul;
  NombreJson::Nature nature = NombreJson::Nature::positif;
  // Counts members or elements, while etendue counts every node below, keys and nested nodes
  // included.
  std::uint32_t enfants = 0;     // containers: members or elements
  std::uint64_t etendue = 0;     // containers: nodes below; texts: length in bytes
  union {
    // Which union member holds meaning depends on genre and, for numbers, on nature; nul nodes use
    // none.
    std::uint64_t positif = 0;   // also the offset of a text in `textes`
    std::int64_t negatif;
    double flottant;
    bool booleen;
  };
};

// Texts are appended to one string and nodes keep offsets into it, so growing `textes` never moves
// what a node points to. The string_views that texte returns do not outlive the next append.
class ContenuJson {
 public:
  std::vector<NoeudJson> noeuds;
  std::string textes;

  void vider() {
    noeuds.clear();
    textes.clear();
  }
  // Returns an index rather than a reference, because later emplace_back calls may reallocate
  // `noeuds`; callers index again after adding children.
  std::size_t ajouter(GenreJson g) {
    noeuds.emplace_back();
    noeuds.back().genre = g;
    return noeuds.size() - 1;
  }
  void ajouter_texte(std::string_view t) {
    std::size_t k = ajouter(GenreJson::texte);
    noeuds[k].positif = textes.size();
    noeuds[k].etendue = t.size();
    textes += t;
  }
  std::string_view texte(std::size_t k) const {
    return std::string_view(textes).substr(noeuds[k].positif, noeuds[k].etendue);
  }
  // The node after the subtree of k.
  std::size_t apres(std::size_t k) const {
    const NoeudJson& n = noeuds[k];
    // Leaves have no subtree; a container skips its etendue nodes, so apres(2) in the example
    // above gives 5.
    return k + 1 + (n.genre == GenreJson::tableau || n.genre == GenreJson::objet ? n.etendue : 0);
  }
  NombreJson nombre(std::size_t k) const {
    // Copies back only the union member that matches the stored nature.
    NombreJson r;
    r.nature = noeuds[k].nature;
    switch (r.nature) {
      case NombreJson::Nature::positif: r.positif = noeuds[k].positif; break;
      case NombreJson::Nature::negatif: r.negatif = noeuds[k].negatif; break;
      case NombreJson::Nature::flottant: r.flottant = noeuds[k].flottant; break;
    }
    return r;
  }
};

// ================================================================== reader

struct EntreeJson::Interne {
  // ---- positions
  static PositionJson position_a(const EntreeJson& e, std::size_t index) {
    PositionJson p;
    // Counts newlines from the start of the text up to the index: linear, but only run when an
    // error is built. The index is clamped to the text's size.
    index = std::min(index, e.t_.size());
    std::size_t debut_ligne = 0;
    for (std::size_t k = 0; k < index; ++k) {
      if (e.t_[k] == '\n') {
        ++p.ligne;
        debut_ligne = k + 1;
      }
    }
    // The column is the byte offset from the last newline, not a count of characters.
    p.colonne = index - debut_ligne;
    return p;
  }
  static ErreurJson erreur_a(const EntreeJson& e, std::string message, std::size_t index) {
    return ErreurJson{std::move(message), position_a(e, index)};
  }
  // A failure on the character the reader is looking at (counted as read).
  static tl::unexpected<ErreurJson> sur_prochain(const EntreeJson& e, std::string message) {
    // One past the reader's index, so the position lands just after the offending character.
    return tl::unexpected(erreur_a(e, std::move(message), e.i_ + 1));
  }
  static tl::unexpected<ErreurJson> ici(const EntreeJson& e, std::string message) {
    return tl::unexpected(e.erreur(std::move(message)));
  }

  static void espaces(EntreeJson& e) {
    const char* p = e.t_.data();
    const std::size_t n = e.t_.size();
    std::size_t i = e.i_;
    while (i < n && est_espace(p[i])) {
      ++i;
      // Indentation comes in long runs of spaces: eight at a time.
      std::uint64_t huit;
      while (n - i >= 8 && (std::memcpy(&huit, p + i, 8), huit == 0x2020202020202020ull)) i += 8;
    }
    e.i_ = i;
  }
  static bool fin(const EntreeJson& e) { return e.i_ >= e.t_.size(); }

  static bool premier(const EntreeJson& e) {
    // One bit per depth: entrer sets it when a container opens, and it is cleared once the first
    // member or element begins. While it is clear, a comma must come before the next one.
    return (e.premier_[e.profondeur_ >> 6] >> (e.profondeur_ & 63)) & 1;
  }
  static void marquer_premier(EntreeJson& e, bool oui) {
    std::uint64_t bit = std::uint64_t{1} << (e.profondeur_ & 63);
    if (oui) {
      e.premier_[e.profondeur_ >> 6] |= bit;
    } else {
      e.premier_[e.profondeur_ >> 6] &= ~bit;
    }
  }

  // ---- literals, numbers, strings (straight from the text)
  static StatutJson litteral(EntreeJson& e, std::string_view mot) {
    // Matches byte by byte: "nul" at the end of the text gives an EOF failure, while "nulx" fails
    // with "expected ident" on the 'x'.
    for (char attendu : mot) {
      if (fin(e)) return ici(e, "EOF while parsing a value");
      if (e.t_[e.i_] != attendu) return sur_prochain(e, "expected ident");
      ++e.i_;
    }
    return {};
  }

  // Scans a number (the reader on '-' or a digit); converts it when `sortie` is given.
  static StatutJson nombre(EntreeJson& e, NombreJson* sortie) {
    // Follows JSON's grammar: an optional '-', then '0' or digits not starting with '0', an
    // optional fraction and an optional exponent. The character after the number is left for the
    // caller to judge.
    const std::string_view t = e.t_;
    const std::size_t debut = e.i_;
    const bool negatif = t[e.i_] == '-';
    if (negatif) ++e.i_;
    if (fin(e)) return ici(e, "EOF while parsing a value");
    std::uint64_t mantisse = 0;
    bool deborde = false;
    if (t[e.i_] == '0') {
      ++e.i_;
      // A leading zero may not be followed by a digit, so "01" is refused at the '1'.
      if (!fin(e) && est_chiffre(t[e.i_])) return sur_prochain(e, "invalid number");
    } else if (est_chiffre(t[e.i_])) {
      for (; !fin(e) && est_chiffre(t[e.i_]); ++e.i_) {
        const unsigned chiffre = static_cast<unsigned>(t[e.i_] - '0');
        // Checked before multiplying: mantisse × 10 + chiffre stays within 2^64 − 1 only while
        // mantisse ≤ (max − chiffre) / 10. From the first overflow, the remaining digits are only
        // consumed.
        if (!deborde && mantisse > (std::numeric_limits<std::uint64_t>::max() - chiffre) / 10) {
          deborde = true;
        }
        if (!deborde) mantisse = mantisse * 10 + chiffre;
      }
    } else {
      return sur_prochain(e, "invalid number");
    }
    // The digits as one integer while it stays exact, for the short path below.
    std::uint64_t significatif = mantisse;
    // Digits of the integer part, with the minus sign not counted; 99 after an overflow keeps the
    // short path below from being taken.
    int chiffres = deborde ? 99 : static_cast<int>(e.i_ - debut) - (negatif ? 1 : 0);
    int decalage = 0;  // power of ten to apply to `significatif`
    bool entier = true;
    if (!fin(e) && t[e.i_] == '.') {
      ++e.i_;
      entier = false;
      if (fin(e)) return ici(e, "EOF while parsing a value");
      if (!est_chiffre(t[e.i_])) return sur_prochain(e, "invalid number");
      for (; !fin(e) && est_chiffre(t[e.i_]); ++e.i_) {
        // At most 19 digits feed `significatif`, so it cannot overflow. Later fraction digits
        // still raise `chiffres` above 19, which sends the number to from_chars.
        if (++chiffres <= 19) {
          significatif = significatif * 10 + static_cast<unsigned>(t[e.i_] - '0');
          --decalage;
        }
      }
    }
    if (!fin(e) && (t[e.i_] == 'e' || t[e.i_] == 'E')) {
      ++e.i_;
      entier = false;
      bool exposant_negatif = false;
      if (!fin(e) && (t[e.i_] == '+' || t[e.i_] == '-')) exposant_negatif = t[e.i_++] == '-';
      if (fin(e)) return ici(e, "EOF while parsing a value");
      if (!est_chiffre(t[e.i_])) return sur_prochain(e, "invalid number");
      int exposant = 0;
      for (; !fin(e) && est_chiffre(t[e.i_]); ++e.i_) {
        // The clamp keeps the int from overflowing on long exponents; 100000 is far beyond any
        // double's range, so the result is unchanged.
        exposant = std::min(exposant * 10 + (t[e.i_] - '0'), 100000);
      }
      decalage += exposant_negatif ? -exposant : exposant;
    }
    // passer only needs the syntax checked, so it stops here without converting.
    if (sortie == nullptr) return {};

    NombreJson& n = *sortie;
    constexpr std::uint64_t LIMITE_NEGATIVE = std::uint64_t{1} << 63;
    // Integers from 0 to 2^64 − 1 stay exact as unsigned. "-0" has mantisse 0 and falls to the
    // floating path, giving −0.0.
    if (entier && !deborde && !negatif) {
      n.nature = NombreJson::Nature::positif;
      n.positif = mantisse;
      return {};
    }
    // Down to −2^63, whose magnitude 2^63 fits the unsigned mantisse and wraps to the smallest
    // int64 when negated.
    if (entier && !deborde && mantisse != 0 && mantisse <= LIMITE_NEGATIVE) {
      n.nature = NombreJson::Nature::negatif;
      n.negatif = static_cast<std::int64_t>(0 - mantisse);  // two's complement: -2^63 included
      return {};
    }
    // Short path: an integer of at most 53 bits and a power of ten of at most 22 are both exact
    // doubles, so one division or multiplication gives the correctly rounded value.
    static constexpr double PUISSANCES[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // For "12.5", significatif is 125 and decalage is −1, so 125 / 10 gives 12.5. "1e3" has
    // significatif 1 and decalage 3 and is read as the floating value 1000.
    if (chiffres <= 19 && significatif <= (std::uint64_t{1} << 53) && decalage >= -22 &&
        decalage <= 22) {
      double d = static_cast<double>(significatif);
      d = decalage < 0 ? d / PUISSANCES[-decalage] : d * PUISSANCES[decalage];
      n.nature = NombreJson::Nature::flottant;
      n.flottant = negatif ? -d : d;
      return {};
    }
    n.nature = NombreJson::Nature::flottant;
    // Every other number goes to from_chars over its whole text, which handles the rounding; the
    // leading '-' is part of that text.
    const std::string_view texte = t.substr(debut, e.i_ - debut);
    auto r = std::from_chars(texte.data(), texte.data() + texte.size(), n.flottant);
    // An underflow such as "1e-400" reads as a zero of the number's sign; an overflow such as
    // "1e400" fails.
    if (r.ec == std::errc::result_out_of_range) {
      if (!sous_la_plage(texte)) return ici(e, "number out of range");
      n.flottant = negatif ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || r.ptr != texte.data() + texte.size()) {
      return ici(e, "invalid number");
    }
    return {};
  }

  static StatutJson echappement_unicode(EntreeJson& e, std::uint32_t& unite) {
    // Fewer than four characters left: the first non-hex one is reported if there is one,
    // otherwise the end of the text.
    if (e.t_.size() - e.i_ < 4) {
      // Report the first bad digit if there is one, else the end of the text.
      for (; !fin(e); ++e.i_) {
        if (valeur_hexa(e.t_[e.i_]) < 0) return sur_prochain(e, "invalid escape");
      }
      return ici(e, "EOF while parsing a string");
    }
    unite = 0;
    for (int k = 0; k < 4; ++k, ++e.i_) {
      const int h = valeur_hexa(e.t_[e.i_]);
      if (h < 0) return sur_prochain(e, "invalid escape");
      unite = unite * 16 + static_cast<std::uint32_t>(h);
    }
    return {};
  }

  // The reader on the '\' of an escape; appends the character to tampon_.
  static StatutJson echappement(EntreeJson& e) {
    ++e.i_;
    if (fin(e)) return ici(e, "EOF while parsing a string");
    const char c = e.t_[e.i_];
    switch (c) {
      case '"': e.tampon_ += '"'; break;
      case '\\': e.tampon_ += '\\'; break;
      case '/': e.tampon_ += '/'; break;
      case 'b': e.tampon_ += '\b'; break;
      case 'f': e.tampon_ += '\f'; break;
      case 'n': e.tampon_ += '\n'; break;
      case 'r': e.tampon_ += '\r'; break;
      case 't': e.tampon_ += '\t'; break;
      case 'u': {
        ++e.i_;
        std::uint32_t u = 0;
        if (auto s = echappement_unicode(e, u); !s) return s;
        // A low surrogate must follow a high one, never stand first.
        if (u >= 0xDC00 && u <= 0xDFFF) {
          return ici(e, "lone trailing surrogate in hex escape");
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
          if (fin(e)) return ici(e, "EOF while parsing a string");
          if (e.t_[e.i_] != '\\') return sur_prochain(e, "lone leading surrogate in hex escape");
          ++e.i_;
          if (fin(e)) return ici(e, "EOF while parsing a string");
          if (e.t_[e.i_] != 'u') return sur_prochain(e, "unexpected end of hex escape");
          ++e.i_;
          std::uint32_t bas = 0;
          if (auto s = echappement_unicode(e, bas); !s) return s;
          if (bas < 0xDC00 || bas > 0xDFFF) {
            return ici(e, "lone leading surrogate in hex escape");
          }
          u = 0x10000 + ((u - 0xD800) << 10) + (bas - 0xDC00);
        }
        ajouter_utf8(u, e.tampon_);
        return {};
      }
      default: return sur_prochain(e, "invalid escape");
    }
    ++e.i_;
    return {};
  }

  // The reader on the opening quote. Without escapes the text is a slice of the input.
  static ResultatJson<std::string_view> chaine(EntreeJson& e) {
    // Without escapes, the result is a slice of the input text. Otherwise it is a view of tampon_,
    // which the next string with an escape clears, so callers copy it or use it before reading on.
    const std::string_view t = e.t_;
    const auto* octets = reinterpret_cast<const unsigned char*>(t.data());
    ++e.i_;
    std::size_t debut = e.i_;
    bool echappee = false;
    for (;;) {
      while (e.i_ < t.size() && CLASSES[octets[e.i_]] == SIMPLE) ++e.i_;
      if (fin(e)) return ici(e, "EOF while parsing a string");
      switch (CLASSES[octets[e.i_]]) {
        case GUILLEMET: {
          const std::size_t fin_texte = e.i_++;
          // fin_texte keeps the quote's index while i_ moves past it.
          if (!echappee) return t.substr(debut, fin_texte - debut);
          e.tampon_.append(t.data() + debut, fin_texte - debut);
          return std::string_view(e.tampon_);
        }
        case BARRE:
          if (!echappee) {
            // The buffer is cleared once per string, at its first escape; later escapes append to
            // it.
            e.tampon_.clear();
            echappee = true;
          }
          // The run read since the last escape is copied before echappement appends the decoded
          // character.
          e.tampon_.append(t.data() + debut, e.i_ - debut);
          if (auto s = echappement(e); !s) return tl::unexpected(std::move(s.error()));
          debut = e.i_;
          break;
        case CONTROLE:
          return sur_prochain(e, "control character (\\u0000-\\u001F) found while parsing a string");
        default: {
          // A byte from 0x80 up must start a complete, valid UTF-8 sequence, which is skipped
          // whole.
          const std::size_t n = sequence_utf8(octets + e.i_, t.size() - e.i_);
          if (n == 0) return sur_prochain(e, "invalid unicode code point");
          e.i_ += n;
        }
      }
    }
  }

  // ---- containers (straight from the text)
  static StatutJson entrer(EntreeJson& e) {
    // The depth is checked before the bracket is consumed, so the failure points just past that
    // bracket.
    if (e.profondeur_ >= PROFONDEUR_MAX) return sur_prochain(e, "recursion limit exceeded");
    ++e.i_;
    ++e.profondeur_;
    marquer_premier(e, true);
    return {};
  }

  // ---- held members: the node about to be read
  static const NoeudJson& noeud(const EntreeJson& e) { return e.contenu_->noeuds[e.suivant_]; }
  // Values need no advancing: enfant_suivant has already moved `prochain` past the subtree, so
  // marking the node read is enough.
  static void consommer(EntreeJson& e) { e.suivant_ = AUCUN; }

  // Gives the same wording for held values as type_invalide gives for text, so messages match
  // between the two modes.
  static std::string trouve_dans_contenu(const EntreeJson& e) {
    const ContenuJson& c = *e.contenu_;
    const NoeudJson& n = noeud(e);
    switch (n.genre) {
      case GenreJson::nul: return "null";
      case GenreJson::booleen: return n.booleen ? "boolean `true`" : "boolean `false`";
      case GenreJson::nombre: return c.nombre(e.suivant_).trouve();
      case GenreJson::texte: {
        std::string s = "string ";
        citer_pour_debogage(c.texte(e.suivant_), s);
        return s;
      }
      case GenreJson::tableau: return "sequence";
      case GenreJson::objet: return "map";
    }
    return {};
  }

  static void ouvrir_contenu(EntreeJson& e, bool objet) {
    const NoeudJson& n = noeud(e);
    // Only the root level of a reader made by union_depuis_contenu carries saut_racine_, so only
    // there is the tag member hidden from the variant's reader.
    const bool racine = e.niveaux_.empty();
    e.niveaux_.push_back(Niveau{e.suivant_ + 1, n.enfants, 0,
                                racine && e.saut_racine_ != AUCUN
                                    ? static_cast<std::uint32_t>(e.saut_racine_)
                                    : AUCUN_RANG,
                                objet});
    consommer(e);
  }

  // Moves to the next child of the innermost held container; false at its end (closed).
  static bool enfant_suivant(EntreeJson& e) {
    // For an object, `prochain` is a key node and the value follows it, so cle_suivante finds the
    // key at suivant_ − 1. The skipped member still counts in ordinal and restants. With members
    // a, tag, b and saut 1, the reader sees a and then b.
    Niveau& n = e.niveaux_.back();
    const ContenuJson& c = *e.contenu_;
    for (;;) {
      if (n.restants == 0) {
        // The container is closed when its last child is passed, so no explicit close call is
        // needed in held mode.
        e.niveaux_.pop_back();
        consommer(e);
        return false;
      }
      const std::size_t k = n.prochain;
      const std::size_t valeur = n.objet ? k + 1 : k;
      n.prochain = c.apres(valeur);
      --n.restants;
      if (n.ordinal++ == n.saut) continue;
      e.suivant_ = valeur;
      return true;
    }
  }

  // Held children of the innermost container not read yet (the tag not counted).
  static std::size_t restants(const EntreeJson& e) {
    const Niveau& n = e.niveaux_.back();
    std::size_t r = n.restants;
    // The hidden member is subtracted only while it is still ahead: ordinal ≤ saut < ordinal +
    // restants.
    if (n.saut != AUCUN_RANG && n.saut >= n.ordinal && n.saut < n.ordinal + n.restants) --r;
    return r;
  }

  // ---- holding members of a tagged record
  static StatutJson retenir(EntreeJson& e, ContenuJson& c) {
    // Copies one value from the text into `c` in document order, the key nodes of objects
    // included. The recursion is bounded by the depth check in entrer.
    auto g = e.regarder();
    if (!g) return tl::unexpected(std::move(g.error()));
    switch (*g) {
      case GenreJson::nul: {
        if (auto s = litteral(e, "null"); !s) return s;
        c.ajouter(GenreJson::nul);
        return {};
      }
      case GenreJson::booleen: {
        auto b = e.lire_booleen("");
        if (!b) return tl::unexpected(std::move(b.error()));
        // ajouter's index is used at once, before any later emplace_back could reallocate.
        c.noeuds[c.ajouter(GenreJson::booleen)].booleen = *b;
        return {};
      }
      case GenreJson::nombre: {
        NombreJson n;
        if (auto s = nombre(e, &n); !s) return s;
        NoeudJson& k = c.noeuds[c.ajouter(GenreJson::nombre)];
        k.nature = n.nature;
        switch (n.nature) {
          case NombreJson::Nature::positif: k.positif = n.positif; break;
          case NombreJson::Nature::negatif: k.negatif = n.negatif; break;
          case NombreJson::Nature::flottant: k.flottant = n.flottant; break;
        }
        return {};
      }
      case GenreJson::texte: {
        auto t = chaine(e);
        if (!t) return tl::unexpected(std::move(t.error()));
        c.ajouter_texte(*t);
        return {};
      }
      case GenreJson::tableau: {
        if (auto s = entrer(e); !s) return s;
        const std::size_t k = c.ajouter(GenreJson::tableau);
        std::uint32_t n = 0;
        for (;;) {
          auto encore = e.element_suivant();
          if (!encore) return tl::unexpected(std::move(encore.error()));
          if (!*encore) break;
          if (auto s = retenir(e, c); !s) return s;
          ++n;
        }
        // The counts are known only once the children have been read, so they are written back
        // through the saved index k.
        c.noeuds[k].enfants = n;
        c.noeuds[k].etendue = c.noeuds.size() - k - 1;
        return {};
      }
      case GenreJson::objet: {
        if (auto s = entrer(e); !s) return s;
        const std::size_t k = c.ajouter(GenreJson::objet);
        std::uint32_t n = 0;
        for (;;) {
          auto cle = e.cle_suivante();
          if (!cle) return tl::unexpected(std::move(cle.error()));
          if (!*cle) break;
          c.ajouter_texte(**cle);
          if (auto s = retenir(e, c); !s) return s;
          ++n;
        }
        c.noeuds[k].enfants = n;
        c.noeuds[k].etendue = c.noeuds.size() - k - 1;
        return {};
      }
    }
    return {};
  }

  // The tag's value: a name (straight or held) or, among held members, the variant's index.
  static StatutJson etiquette(EntreeJson& e, const UnionJson& u, std::size_t& indice) {
    // Text mode accepts only a variant's name. Held members may also give its index: with 3
    // variants, a tag of 3 fails with "invalid value: integer `3`, expected variant index 0 <= i <
    // 3".
    auto g = e.regarder();
    if (!g) return tl::unexpected(std::move(g.error()));
    if (*g == GenreJson::texte) {
      auto t = e.lire_texte("");
      if (!t) return tl::unexpected(std::move(t.error()));
      for (std::size_t k = 0; k < u.variantes.size(); ++k) {
        if (u.variantes[k] == *t) {
          indice = k;
          return {};
        }
      }
      return ici(e, message_variante_inconnue(*t, u.variantes));
    }
    if (*g == GenreJson::nombre && e.contenu()) {
      auto n = e.lire_nombre("");
      if (!n) return tl::unexpected(std::move(n.error()));
      if (n->nature != NombreJson::Nature::positif) {
        return ici(e, message_type(n->trouve(), "variant identifier"));
      }
      if (n->positif >= u.variantes.size()) {
        return tl::unexpected(e.valeur_invalide(
            n->trouve(), fmt::format("variant index 0 <= i < {}", u.variantes.size())));
      }
      indice = static_cast<std::size_t>(n->positif);
      return {};
    }
    return tl::unexpected(e.type_invalide("variant identifier"));
  }

  static StatutJson union_depuis_texte(EntreeJson& e, const UnionJson& u, GenreJson g,
                                       FonctionRef<StatutJson(EntreeJson&, std::size_t)> lire) {
    // The buffer is reused across calls and cleared each time. Readers over held members take
    // union_depuis_contenu, so reading the variant never reaches this buffer again while it is in
    // use.
    if (!e.retenu_) e.retenu_ = std::make_unique<ContenuJson>();
    ContenuJson& c = *e.retenu_;
    c.vider();
    std::size_t variante = AUCUN;
    if (g == GenreJson::objet) {
      if (auto s = entrer(e); !s) return s;
      // Node 0 is the record's root, whose counts are written at the end.
      c.ajouter(GenreJson::objet);
      std::uint32_t n = 0;
      for (;;) {
        auto cle = e.cle_suivante();
        if (!cle) return tl::unexpected(std::move(cle.error()));
        if (!*cle) break;
        // The tag may come anywhere among the members; it is read on the spot and not held, so the
        // variant's reader never sees it.
        if (**cle == u.etiquette) {
          if (variante != AUCUN) return ici(e, message_champ_repete(u.etiquette));
          if (auto s = etiquette(e, u, variante); !s) return s;
          continue;
        }
        c.ajouter_texte(**cle);
        if (auto s = retenir(e, c); !s) return s;
        ++n;
      }
      if (variante == AUCUN) return ici(e, message_champ_manquant(u.etiquette));
      c.noeuds[0].enfants = n;
    } else {
      // The array form puts the tag first and the variant's fields after it.
      if (auto s = entrer(e); !s) return s;
      auto encore = e.element_suivant();
      if (!encore) return tl::unexpected(std::move(encore.error()));
      if (!*encore) return ici(e, message_champ_manquant(u.etiquette));
      if (auto s = etiquette(e, u, variante); !s) return s;
      c.ajouter(GenreJson::tableau);
      std::uint32_t n = 0;
      for (;;) {
        auto suite = e.element_suivant();
        if (!suite) return tl::unexpected(std::move(suite.error()));
        if (!*suite) break;
        if (auto s = retenir(e, c); !s) return s;
        ++n;
      }
      c.noeuds[0].enfants = n;
    }
    c.noeuds[0].etendue = c.noeuds.size() - 1;
    // Held values are examined now that the whole record has been read; their failures are
    // reported where the reader stands, past the record.
    EntreeJson champs(c, 0, AUCUN, e.t_, e.i_);
    return lire(champs, variante);
  }

  static StatutJson union_depuis_contenu(EntreeJson& e, const UnionJson& u, GenreJson g,
                                         FonctionRef<StatutJson(EntreeJson&, std::size_t)> lire) {
    const ContenuJson& c = *e.contenu_;
    // Nothing is copied here: the tag is found by passing over the other members, and its rank
    // lets a new reader over the same node hide it.
    const std::size_t racine = e.suivant_;
    std::size_t variante = AUCUN;
    std::size_t rang_etiquette = 0;
    if (g == GenreJson::objet) {
      if (auto s = e.ouvrir_objet(""); !s) return s;
      for (std::uint32_t rang = 0;; ++rang) {
        auto cle = e.cle_suivante();
        if (!cle) return tl::unexpected(std::move(cle.error()));
        if (!*cle) break;
        if (**cle != u.etiquette) {
          e.passer();
          continue;
        }
        if (variante != AUCUN) return ici(e, message_champ_repete(u.etiquette));
        if (auto s = etiquette(e, u, variante); !s) return s;
        rang_etiquette = rang;
      }
      if (variante == AUCUN) return ici(e, message_champ_manquant(u.etiquette));
    } else {
      // Checked before opening, so an empty array fails as a missing tag.
      if (c.noeuds[racine].enfants == 0) return ici(e, message_champ_manquant(u.etiquette));
      if (auto s = e.ouvrir_tableau(""); !s) return s;
      enfant_suivant(e);
      if (auto s = etiquette(e, u, variante); !s) return s;
      // Only the tag is read here; the level is dropped, and the new reader below reads the
      // remaining elements from the same node.
      e.niveaux_.pop_back();
      rang_etiquette = 0;
    }
    EntreeJson champs(c, racine, rang_etiquette, e.t_, e.i_);
    return lire(champs, variante);
  }
};

EntreeJson::EntreeJson(std::string_view texte) : t_(texte) {}

// A held reader starts with `noeud` pending; the text and index serve only to place its errors.
EntreeJson::EntreeJson(const ContenuJson& contenu, std::size_t noeud, std::size_t saut,
                       std::string_view texte, std::size_t index)
    : t_(texte), i_(index), contenu_(&contenu), suivant_(noeud), saut_racine_(saut) {
  niveaux_.reserve(8);
}

EntreeJson::~EntreeJson() = default;

ErreurJson EntreeJson::erreur(std::string message) const {
  return Interne::erreur_a(*this, std::move(message), i_);
}

ErreurJson EntreeJson::valeur_invalide(std::string_view trouve, std::string_view attendu) const {
  return erreur(fmt::format("invalid value: {}, expected {}", trouve, attendu));
}

ResultatJson<GenreJson> EntreeJson::regarder() {
  // In held mode the pending node's kind is known; in text mode nothing is consumed except a
  // pending colon and whitespace.
  if (contenu_) return Interne::noeud(*this).genre;
  // cle_suivante leaves the colon to be checked here, just before the member's value.
  if (deux_points_) {
    Interne::espaces(*this);
    if (Interne::fin(*this)) return Interne::ici(*this, "EOF while parsing an object");
    if (t_[i_] != ':') return Interne::sur_prochain(*this, "expected `:`");
    ++i_;
    deux_points_ = false;
  }
  Interne::espaces(*this);
  if (Interne::fin(*this)) return Interne::ici(*this, "EOF while parsing a value");
  switch (t_[i_]) {
    case 'n': return GenreJson::nul;
    // Only the first character is judged; litteral checks the rest of the word when the value is
    // read.
    case 't':
    case 'f': return GenreJson::booleen;
    case '"': return GenreJson::texte;
    case '[': return GenreJson::tableau;
    case '{': return GenreJson::objet;
    default:
      if (t_[i_] == '-' || est_chiffre(t_[i_])) return GenreJson::nombre;
      return Interne::sur_prochain(*this, "expected value");
  }
}

ResultatJson<bool> EntreeJson::lire_nul_eventuel() {
  auto g = regarder();
  if (!g) return tl::unexpected(std::move(g.error()));
  if (*g != GenreJson::nul) return false;
  // A held null is marked read; in text mode the word itself is checked.
  if (contenu_) {
    Interne::consommer(*this);
    return true;
  }
  if (auto s = Interne::litteral(*this, "null"); !s) return tl::unexpected(std::move(s.error()));
  return true;
}

ErreurJson EntreeJson::type_invalide(std::string_view attendu) {
  // A scalar is consumed, so the error falls just after it, and a failure while consuming takes
  // precedence. A container is left unread and placed just past its bracket.
  auto g = regarder();
  if (!g) return std::move(g.error());
  if (contenu_) {
    std::string trouve = Interne::trouve_dans_contenu(*this);
    Interne::consommer(*this);
    return erreur(message_type(trouve, attendu));
  }
  std::string trouve;
  switch (*g) {
    case GenreJson::nul:
      if (auto s = Interne::litteral(*this, "null"); !s) return std::move(s.error());
      trouve = "null";
      break;
    case GenreJson::booleen: {
      const bool vrai = t_[i_] == 't';
      if (auto s = Interne::litteral(*this, vrai ? "true" : "false"); !s) {
        return std::move(s.error());
      }
      trouve = vrai ? "boolean `true`" : "boolean `false`";
      break;
    }
    case GenreJson::nombre: {
      NombreJson n;
      if (auto s = Interne::nombre(*this, &n); !s) return std::move(s.error());
      trouve = n.trouve();
      break;
    }
    case GenreJson::texte: {
      auto t = Interne::chaine(*this);
      if (!t) return std::move(t.error());
      trouve = "string ";
      citer_pour_debogage(*t, trouve);
      break;
    }
    case GenreJson::tableau:
      return Interne::erreur_a(*this, message_type("sequence", attendu), i_ + 1);
    case GenreJson::objet:
      return Interne::erreur_a(*this, message_type("map", attendu), i_ + 1);
  }
  return erreur(message_type(trouve, attendu));
}

ResultatJson<bool> EntreeJson::lire_booleen(std::string_view attendu) {
  auto g = regarder();
  if (!g) return tl::unexpected(std::move(g.error()));
  if (*g != GenreJson::booleen) return tl::unexpected(type_invalide(attendu));
  if (contenu_) {
    const bool b = Interne::noeud(*this).booleen;
    Interne::consommer(*this);
    return b;
  }
  const bool vrai = t_[i_] == 't';
  if (auto s = Interne::litteral(*this, vrai ? "true" : "false"); !s) {
    return tl::unexpected(std::move(s.error()));
  }
  return vrai;
}

ResultatJson<NombreJson> EntreeJson::lire_nombre(std::string_view attendu) {
  auto g = regarder();
  if (!g) return tl::unexpected(std::move(g.error()));
  if (*g != GenreJson::nombre) return tl::unexpected(type_invalide(attendu));
  if (contenu_) {
    // A held number is rebuilt from its node and marked read.
    NombreJson n = contenu_->nombre(suivant_);
    Interne::consommer(*this);
    return n;
  }
  NombreJson n;
  if (auto s = Interne::nombre(*this, &n); !s) return tl::unexpected(std::move(s.error()));
  return n;
}

ResultatJson<std::string_view> EntreeJson::lire_texte(std::string_view attendu) {
  auto g = regarder();
  if (!g) return tl::unexpected(std::move(g.error()));
  if (*g != GenreJson::texte) return tl::unexpected(type_invalide(attendu));
  if (contenu_) {
    std::string_view t = contenu_->texte(suivant_);
    Interne::consommer(*this);
    return t;
  }
  // The view may point into tampon_; it stays valid only until the next string with an escape is
  // read.
  return Interne::chaine(*this);
}

StatutJson EntreeJson::ouvrir_objet(std::string_view attendu) {
  auto g = regarder();
  if (!g) return tl::unexpected(std::move(g.error()));
  if (*g != GenreJson::objet) return tl::unexpected(type_invalide(attendu));
  if (contenu_) {
    Interne::ouvrir_contenu(*this, true);
    return {};
  }
  return Interne::entrer(*this);
}

StatutJson EntreeJson::ouvrir_tableau(std::string_view attendu) {
  auto g = regarder();
  if (!g) return tl::unexpected(std::move(g.error()));
  if (*g != GenreJson::tableau) return tl::unexpected(type_invalide(attendu));
  if (contenu_) {
    Interne::ouvrir_contenu(*this, false);
    return {};
  }
  return Interne::entrer(*this);
}

ResultatJson<std::optional<std::string_view>> EntreeJson::cle_suivante() {
  // Each key must be followed by reading or passing its value before the next call; in text mode a
  // skipped value leaves the reader on the colon, which then fails as "expected `,` or `}`".
  if (contenu_) {
    if (!Interne::enfant_suivant(*this)) return std::optional<std::string_view>();
    return std::optional<std::string_view>(contenu_->texte(suivant_ - 1));
  }
  Interne::espaces(*this);
  if (Interne::fin(*this)) return Interne::ici(*this, "EOF while parsing an object");
  // The closing brace ends the object and lowers the depth that entrer raised.
  if (t_[i_] == '}') {
    ++i_;
    --profondeur_;
    return std::optional<std::string_view>();
  }
  if (!Interne::premier(*this)) {
    if (t_[i_] != ',') return Interne::sur_prochain(*this, "expected `,` or `}`");
    ++i_;
    Interne::espaces(*this);
    if (Interne::fin(*this)) return Interne::ici(*this, "EOF while parsing a value");
    // A comma just before the brace is refused as a trailing comma.
    if (t_[i_] == '}') return Interne::sur_prochain(*this, "trailing comma");
  }
  if (t_[i_] != '"') return Interne::sur_prochain(*this, "key must be a string");
  Interne::marquer_premier(*this, false);
  auto cle = Interne::chaine(*this);
  if (!cle) return tl::unexpected(std::move(cle.error()));
  // The colon is checked by the next regarder.
  deux_points_ = true;
  return std::optional<std::string_view>(*cle);
}

ResultatJson<bool> EntreeJson::element_suivant() {
  // In held mode the array's end has already been closed by enfant_suivant.
  if (contenu_) return Interne::enfant_suivant(*this);
  Interne::espaces(*this);
  if (Interne::fin(*this)) return Interne::ici(*this, "EOF while parsing a list");
  if (t_[i_] == ']') {
    ++i_;
    --profondeur_;
    return false;
  }
  if (!Interne::premier(*this)) {
    if (t_[i_] != ',') return Interne::sur_prochain(*this, "expected `,` or `]`");
    ++i_;
    Interne::espaces(*this);
    if (Interne::fin(*this)) return Interne::ici(*this, "EOF while parsing a value");
    if (t_[i_] == ']') return Interne::sur_prochain(*this, "trailing comma");
  }
  Interne::marquer_premier(*this, false);
  return true;
}

std::size_t EntreeJson::elements_annonces() const {
  // A size hint: the held elements still unread, or 0 in text mode, where the count is not known
  // ahead.
  return contenu_ && !niveaux_.empty() ? Interne::restants(*this) : 0;
}

StatutJson EntreeJson::fermer_tableau_apres(std::size_t lus) {
  // Closes an array after `lus` elements: a held array with 3 elements closed after 2 fails with
  // "invalid length 3, expected 2 elements in sequence".
  if (contenu_) {
    const std::size_t reste = Interne::restants(*this);
    if (reste > 0) return Interne::ici(*this, message_longueur(lus + reste, elements_en_sequence(lus)));
    niveaux_.pop_back();
    Interne::consommer(*this);
    return {};
  }
  Interne::espaces(*this);
  if (Interne::fin(*this)) return Interne::ici(*this, "EOF while parsing a list");
  if (t_[i_] == ']') {
    ++i_;
    --profondeur_;
    return {};
  }
  // In text mode, an extra element fails as "trailing characters", or as "trailing comma" when
  // only a comma precedes the bracket.
  if (t_[i_] == ',') {
    ++i_;
    Interne::espaces(*this);
    if (!Interne::fin(*this) && t_[i_] == ']') return Interne::sur_prochain(*this, "trailing comma");
  }
  return Interne::sur_prochain(*this, "trailing characters");
}

StatutJson EntreeJson::passer() {
  if (contenu_) {
    // In held mode the subtree has already been stepped over, so marking the node read passes it
    // whole.
    Interne::consommer(*this);
    return {};
  }
  auto g = regarder();
  if (!g) return tl::unexpected(std::move(g.error()));
  switch (*g) {
    // In text mode the value is checked for syntax all the way down while nothing is converted.
    case GenreJson::nul: return Interne::litteral(*this, "null");
    case GenreJson::booleen: return Interne::litteral(*this, t_[i_] == 't' ? "true" : "false");
    case GenreJson::nombre: return Interne::nombre(*this, nullptr);
    case GenreJson::texte: {
      auto t = Interne::chaine(*this);
      if (!t) return tl::unexpected(std::move(t.error()));
      return {};
    }
    case GenreJson::tableau: {
      if (auto s = Interne::entrer(*this); !s) return s;
      for (;;) {
        auto encore = element_suivant();
        if (!encore) return tl::unexpected(std::move(encore.error()));
        if (!*encore) return {};
        if (auto s = passer(); !s) return s;
      }
    }
    case GenreJson::objet: {
      if (auto s = Interne::entrer(*this); !s) return s;
      for (;;) {
        auto cle = cle_suivante();
        if (!cle) return tl::unexpected(std::move(cle.error()));
        if (!*cle) return {};
        if (auto s = passer(); !s) return s;
      }
    }
  }
  return {};
}

StatutJson lire_texte_json(std::string_view texte, FonctionRef<StatutJson(EntreeJson&)> lecteur) {
  // The whole text must be one value; only whitespace may follow it.
  EntreeJson e(texte);
  if (auto s = lecteur(e); !s) return s;
  EntreeJson::Interne::espaces(e);
  if (!EntreeJson::Interne::fin(e)) return EntreeJson::Interne::sur_prochain(e, "trailing characters");
  return {};
}

// ================================================================== value readers

namespace {

template <class T>
StatutJson lire_non_signe(EntreeJson& e, T& v, std::string_view nom) {
  // Integers within T's range are taken. Larger or negative ones are invalid values: "invalid
  // value: integer `300`, expected u8". Any floating value, even 3.0, is an invalid type.
  auto n = e.lire_nombre(nom);
  if (!n) return tl::unexpected(std::move(n.error()));
  switch (n->nature) {
    case NombreJson::Nature::positif:
      if (n->positif <= std::numeric_limits<T>::max()) {
        v = static_cast<T>(n->positif);
        return {};
      }
      [[fallthrough]];
    case NombreJson::Nature::negatif: return tl::unexpected(e.valeur_invalide(n->trouve(), nom));
    case NombreJson::Nature::flottant: break;
  }
  return tl::unexpected(e.erreur(message_type(n->trouve(), nom)));
}

}  // namespace

StatutJson lire_json(EntreeJson& e, std::uint8_t& v) { return lire_non_signe(e, v, "u8"); }
StatutJson lire_json(EntreeJson& e, std::uint32_t& v) { return lire_non_signe(e, v, "u32"); }

StatutJson lire_json(EntreeJson& e, std::int32_t& v) {
  auto n = e.lire_nombre("i32");
  if (!n) return tl::unexpected(std::move(n.error()));
  // Negative integers are kept down to −2^31 and positive ones up to 2^31 − 1.
  constexpr std::int64_t MIN = std::numeric_limits<std::int32_t>::min();
  constexpr std::uint64_t MAX = std::numeric_limits<std::int32_t>::max();
  switch (n->nature) {
    case NombreJson::Nature::positif:
      if (n->positif <= MAX) {
        v = static_cast<std::int32_t>(n->positif);
        return {};
      }
      return tl::unexpected(e.valeur_invalide(n->trouve(), "i32"));
    case NombreJson::Nature::negatif:
      if (n->negatif >= MIN) {
        v = static_cast<std::int32_t>(n->negatif);
        return {};
      }
      return tl::unexpected(e.valeur_invalide(n->trouve(), "i32"));
    case NombreJson::Nature::flottant: break;
  }
  return tl::unexpected(e.erreur(message_type(n->trouve(), "i32")));
}

StatutJson lire_json(EntreeJson& e, float& v) {
  // Every number is accepted. Integers are rounded to the nearest float by the cast, and floating
  // values through arrondir_f32, so anything beyond float's range becomes an infinity.
  auto n = e.lire_nombre("f32");
  if (!n) return tl::unexpected(std::move(n.error()));
  switch (n->nature) {
    case NombreJson::Nature::positif: v = static_cast<float>(n->positif); break;
    case NombreJson::Nature::negatif: v = static_cast<float>(n->negatif); break;
    case NombreJson::Nature::flottant: v = arrondir_f32(n->flottant); break;
  }
  return {};
}

StatutJson lire_json(EntreeJson& e, bool& v) {
  auto b = e.lire_booleen("a boolean");
  if (!b) return tl::unexpected(std::move(b.error()));
  v = *b;
  return {};
}

StatutJson lire_json(EntreeJson& e, std::string& v) {
  auto t = e.lire_texte("a string");
  if (!t) return tl::unexpected(std::move(t.error()));
  // Copied, because the view may point into the input or into a buffer that the next read reuses.
  v.assign(t->data(), t->size());
  return {};
}

// ================================================================== records

namespace {

// The `vus` mask has one bit per field, so a record has at most 64 fields.
constexpr std::size_t CHAMPS_MAX = 64;

std::string nom_en_tableau(std::string_view nom, std::size_t n) {
  // For example "struct Entete with 2 elements".
  return fmt::format("{} with {} element{}", nom, n, n == 1 ? "" : "s");
}

}  // namespace

StatutJson lire_enregistrement(EntreeJson& e, std::string_view nom,
                               std::initializer_list<ChampJson> champs, InconnuesJson inconnues) {
  // An object is matched by name, in any order. Each field at most once; an unknown one is passed
  // over or refused by `inconnues`; a missing required one fails. An array is matched by position.
  if (champs.size() > CHAMPS_MAX) invariant_rompu("un enregistrement a au plus 64 champs");
  const ChampJson* const c = champs.begin();
  const std::size_t n = champs.size();
  auto g = e.regarder();
  if (!g) return tl::unexpected(std::move(g.error()));

  if (*g == GenreJson::objet) {
    if (auto s = e.ouvrir_objet(nom); !s) return s;
    std::uint64_t vus = 0;
    for (;;) {
      auto cle = e.cle_suivante();
      if (!cle) return tl::unexpected(std::move(cle.error()));
      if (!*cle) break;
      std::size_t k = 0;
      while (k < n && c[k].nom() != **cle) ++k;
      if (k == n) {
        if (inconnues == InconnuesJson::ignorer) {
          if (auto s = e.passer(); !s) return s;
          continue;
        }
        // The names are gathered only to write the error.
        std::array<std::string_view, CHAMPS_MAX> noms;
        for (std::size_t j = 0; j < n; ++j) noms[j] = c[j].nom();
        return tl::unexpected(
            e.erreur(message_champ_inconnu(**cle, std::span(noms.data(), n))));
      }
      const std::uint64_t bit = std::uint64_t{1} << k;
      if (vus & bit) return tl::unexpected(e.erreur(message_champ_repete(c[k].nom())));
      vus |= bit;
      if (auto s = c[k].lire(e); !s) return s;
    }
    for (std::size_t k = 0; k < n; ++k) {
      // Only required fields fail when absent; the others keep the values the caller gave them.
      if (!(vus & (std::uint64_t{1} << k)) && c[k].presence() == PresenceJson::requise) {
        return tl::unexpected(e.erreur(message_champ_manquant(c[k].nom())));
      }
    }
    return {};
  }

  if (*g == GenreJson::tableau) {
    if (auto s = e.ouvrir_tableau(nom); !s) return s;
    for (std::size_t k = 0; k < n; ++k) {
      auto encore = e.element_suivant();
      if (!encore) return tl::unexpected(std::move(encore.error()));
      // The array ended early, and element_suivant has already closed it. It is accepted only if
      // every missing field has a defaut presence: two fields and [1] with the second one required
      // fail with "invalid length 1, expected struct Entete with 2 elements".
      if (!*encore) {
        for (std::size_t j = k; j < n; ++j) {
          if (c[j].presence() != PresenceJson::defaut) {
            return tl::unexpected(e.erreur(message_longueur(k, nom_en_tableau(nom, n))));
          }
        }
        return {};
      }
      if (auto s = c[k].lire(e); !s) return s;
    }
    // Elements beyond the record's fields fail here.
    return e.fermer_tableau_apres(n);
  }

  return tl::unexpected(e.type_invalide(nom));
}

StatutJson lire_n_uplet(EntreeJson& e, std::string_view nom,
                        std::initializer_list<ChampJson> elements) {
  // Exactly one element per entry: too few fail with "invalid length k, expected nom", too many in
  // fermer_tableau_apres.
  if (auto s = e.ouvrir_tableau(nom); !s) return s;
  std::size_t k = 0;
  for (const ChampJson& c : elements) {
    auto encore = e.element_suivant();
    if (!encore) return tl::unexpected(std::move(encore.error()));
    if (!*encore) return tl::unexpected(e.erreur(message_longueur(k, nom)));
    if (auto s = c.lire(e); !s) return s;
    ++k;
  }
  return e.fermer_tableau_apres(k);
}

// ================================================================== tagged records

StatutJson lire_union_etiquetee(EntreeJson& e, const UnionJson& u,
                                FonctionRef<StatutJson(EntreeJson&, std::size_t)> lire_variante) {
  auto g = e.regarder();
  if (!g) return tl::unexpected(std::move(g.error()));
  if (*g != GenreJson::objet && *g != GenreJson::tableau) {
    // Only an object or an array can hold the tag together with the fields.
    return tl::unexpected(e.type_invalide(fmt::format("internally tagged enum {}", u.nom)));
  }
  // Held content already records where each member lies, so the tag is looked for in place. Text
  // is read into a held tree first.
  if (e.contenu()) return EntreeJson::Interne::union_depuis_contenu(e, u, *g, lire_variante);
  return EntreeJson::Interne::union_depuis_texte(e, u, *g, lire_variante);
}

StatutJson variante_sans_champ(EntreeJson& champs) {
  auto g = champs.regarder();
  if (!g) return tl::unexpected(std::move(g.error()));
  // A variant without fields accepts an empty array. Any other value is passed over; an object is
  // passed over whatever members it holds.
  if (*g == GenreJson::tableau) {
    if (auto s = champs.ouvrir_tableau(""); !s) return s;
    return champs.fermer_tableau_apres(0);
  }
  return champs.passer();
}

// ================================================================== name values

StatutJson lire_nom_indice(EntreeJson& e, std::string_view nom_enum,
                           std::span<const std::string_view> noms, std::size_t& indice) {
  // A name gives its position in `noms`; unknown names fail with the list of the known ones.
  auto trouver = [&](std::string_view nom) -> StatutJson {
    for (std::size_t k = 0; k < noms.size(); ++k) {
      if (noms[k] == nom) {
        indice = k;
        return {};
      }
    }
    return tl::unexpected(e.erreur(message_variante_inconnue(nom, noms)));
  };
  auto g = e.regarder();
  if (!g) return tl::unexpected(std::move(g.error()));
  // A bare name is the usual form; {"Name": null} is also accepted.
  if (*g == GenreJson::texte) {
    auto t = e.lire_texte("");
    if (!t) return tl::unexpected(std::move(t.error()));
    return trouver(*t);
  }
  if (*g != GenreJson::objet) {
    return tl::unexpected(
        e.type_invalide(e.contenu() ? std::string("string or map") : fmt::format("enum {}", nom_enum)));
  }
  const std::string_view UNE_CLE = "map with a single key";
  if (e.contenu()) {
    // The object is judged whole before its key: one member exactly.
    if (EntreeJson::Interne::noeud(e).enfants != 1) {
      EntreeJson::Interne::consommer(e);
      return tl::unexpected(e.valeur_invalide("map", UNE_CLE));
    }
  }
  if (auto s = e.ouvrir_objet(""); !s) return s;
  auto cle = e.cle_suivante();
  if (!cle) return tl::unexpected(std::move(cle.error()));
  // An empty object has no key to name a variant.
  if (!*cle) return tl::unexpected(e.valeur_invalide("map", UNE_CLE));
  if (auto s = trouver(**cle); !s) return s;
  // The variant carries nothing: null, or among held members an empty object too.
  auto valeur = e.regarder();
  if (!valeur) return tl::unexpected(std::move(valeur.error()));
  const bool vide = *valeur == GenreJson::nul ||
                    (e.contenu() && *valeur == GenreJson::objet &&
                     EntreeJson::Interne::noeud(e).enfants == 0);
  if (!vide) return tl::unexpected(e.type_invalide("unit"));
  if (auto s = e.passer(); !s) return s;
  auto autre = e.cle_suivante();
  if (!autre) return tl::unexpected(std::move(autre.error()));
  // A second key fails after the first one was read in full, so in text mode the error falls on
  // that key.
  if (*autre) return tl::unexpected(e.valeur_invalide("map", UNE_CLE));
  return {};
}

// ================================================================== header record

StatutJson lire_json(EntreeJson& e, Entete& entete) {
  // Unknown members are passed over, so a file whose header holds more members than Entete still
  // gives its format and version.
  return lire_enregistrement(e, "struct Entete",
                             {champ("format", entete.format), champ("version", entete.version)},
                             InconnuesJson::ignorer);
}

ResultatJson<Entete> entete_depuis_texte_json(std::string_view texte) {
  Entete entete;
  // The text must hold one header object and nothing after it but whitespace.
  auto s = lire_texte_json(texte, [&](EntreeJson& e) { return lire_json(e, entete); });
  if (!s) return tl::unexpected(std::move(s.error()));
  return entete;
}

}  // namespace coeur
