/*
 * Converts between bytes and standard base64. Decoding walks the text in groups of four characters
 * and maps each character to its value through a 256-entry reverse table built at compile time. It
 * refuses any input that is not the canonical encoding, with a French message. Encoding turns each
 * three bytes into four characters after the PNG data URL prefix, and pads the last partial group
 * with "=".
 */
#include "base64.hpp"

#include <array>

#include <fmt/format.h>

namespace coeur {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Real values are 0 to 63, so 0xff can never be mistaken for an alphabet character.
constexpr std::uint8_t HORS_ALPHABET = 0xff;

constexpr std::array<std::uint8_t, 256> table_inverse() {
  std::array<std::uint8_t, 256> t{};
  t.fill(HORS_ALPHABET);
  // Every byte not in the alphabet keeps HORS_ALPHABET, including '=', which is handled separately
  // as padding.
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(ALPHABET[i])] = i;
  return t;
}

constexpr std::array<std::uint8_t, 256> VALEURS = table_inverse();

// The byte shown as the character of the same code point (U+0000 to U+00FF), in UTF-8.
std::string caractere_latin1(unsigned char c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else {
    // Two-byte UTF-8 form. For example, 0xE9 gives 0xC3 0xA9. Any offending byte, even a lone
    // continuation byte, therefore prints as valid text in the message.
    s += static_cast<char>(0xc0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3f));
  }
  return s;
}

}  // namespace

tl::expected<std::vector<std::uint8_t>, std::string> decoder_base64(std::string_view texte) {
  const std::size_t n = texte.size();
  // An empty text passes this check and decodes to an empty vector.
  if (n % 4 != 0) {
    return tl::unexpected(
        fmt::format("{} caractères : le base64 en compte un multiple de quatre", n));
  }
  std::vector<std::uint8_t> octets;
  octets.reserve(n / 4 * 3);
  for (std::size_t debut = 0; debut < n; debut += 4) {
    const auto* q = reinterpret_cast<const unsigned char*>(texte.data() + debut);
    int bourrage = 0;
    while (bourrage < 4 && q[3 - bourrage] == '=') ++bourrage;
    // Padding is allowed only in the final group.
    if (bourrage > 2 || (bourrage > 0 && debut + 4 != n)) {
      return tl::unexpected(std::string("bourrage « = » mal placé"));
    }
    std::uint8_t v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 - bourrage; ++i) {
      // Only the characters before the padding are looked up. A '=' placed earlier, as in "A=BC",
      // fails here as a character outside the alphabet.
      v[i] = VALEURS[q[i]];
      if (v[i] == HORS_ALPHABET) {
        return tl::unexpected(
            fmt::format("caractère « {} » hors de l'alphabet du base64", caractere_latin1(q[i])));
      }
    }
    // The bits that no output byte uses must be zero. "QQ==" decodes to 'A' (16 << 2 | 16 >> 4 =
    // 65), but "QR==" leaves 1 in v[1]'s low four bits and is refused.
    if ((bourrage == 1 && (v[2] & 0x03) != 0) || (bourrage == 2 && (v[1] & 0x0f) != 0)) {
      return tl::unexpected(std::string("bits de reste non nuls avant le bourrage"));
    }
    // Two characters give one byte, three characters give two, and four give three.
    octets.push_back(static_cast<std::uint8_t>(v[0] << 2 | v[1] >> 4));
    if (bourrage < 2) octets.push_back(static_cast<std::uint8_t>(v[1] << 4 | v[2] >> 2));
    if (bourrage < 1) octets.push_back(static_cast<std::uint8_t>(v[2] << 6 | v[3]));
  }
  return octets;
}

std::string encoder_base64(std::vector<std::uint8_t> octets) {
  const std::size_t n = octets.size();
  std::string s;
  // The prefix plus four characters for each started group of three bytes. For n = 4 that is (6 /
  // 3) × 4 = 8.
  s.reserve(PREFIXE_URL_PNG.size() + (n + 2) / 3 * 4);
  s += PREFIXE_URL_PNG;
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    // Each 24-bit group is split into four 6-bit indices, from the most significant down.
    const std::uint32_t g = octets[i] << 16 | octets[i + 1] << 8 | octets[i + 2];
    s += ALPHABET[g >> 18];
    s += ALPHABET[(g >> 12) & 63];
    s += ALPHABET[(g >> 6) & 63];
    s += ALPHABET[g & 63];
  }
  if (n - i == 1) {
    // One leftover byte gives two characters and "==". For the byte 65 ('A'), g >> 18 = 16 and (g
    // >> 12) & 63 = 16, which gives "QQ==".
    const std::uint32_t g = octets[i] << 16;
    s += ALPHABET[g >> 18];
    s += ALPHABET[(g >> 12) & 63];
    s += "==";
  } else if (n - i == 2) {
    const std::uint32_t g = octets[i] << 16 | octets[i + 1] << 8;
    s += ALPHABET[g >> 18];
    s += ALPHABET[(g >> 12) & 63];
    s += ALPHABET[(g >> 6) & 63];
    s += '=';
  }
  return s;
}

}  // namespace coeur
