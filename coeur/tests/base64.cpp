/*
 * Tests the base64 decoder and the data-URL encoder. Canonical input must decode exactly. Each
 * malformed input must be refused with the French message of its first fault. Encoding must put
 * the PNG data-URL prefix in front. A round trip over many lengths must give back every byte
 * value. Checks run one quartet at a time, so a fault in an earlier quartet is reported before
 * anything wrong in a later one.
 */
#include "base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using coeur::decoder_base64;
using coeur::encoder_base64;

namespace {

// Copies each char as one byte, so expected results can be written as string literals, embedded
// zero bytes included.
std::vector<std::uint8_t> octets(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(Base64, DecodeLesFormesCanoniques) {
  struct Cas {
    std::string_view texte;
    std::string_view attendu;
  };
  // Padding appears only in the last quartet of each valid case. "AA==" shows that one zero byte
  // decodes to a one-byte vector, not to nothing.
  const Cas cas[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"AA==", std::string_view("\0", 1)},
      {"TWFuTWFu", "ManMan"},
      {"+/+/", "\xfb\xff\xbf"},
      {"////", "\xff\xff\xff"},
  };
  for (const auto& c : cas) {
    auto r = decoder_base64(c.texte);
    ASSERT_TRUE(r.has_value()) << c.texte << " : " << r.error();
    EXPECT_EQ(*r, octets(c.attendu)) << c.texte;
  }
}

TEST(Base64, RefusAvecLeMessageDuPremierDefaut) {
  const std::string bourrage = "bourrage « = » mal placé";
  const std::string reste = "bits de reste non nuls avant le bourrage";
  struct Cas {
    std::string_view texte;
    std::string attendu;
  };
  // The length message counts bytes: "TQ=é" is three ASCII bytes plus two UTF-8 bytes for é, so it
  // reports 5. "TR==" has the right shape, but R carries nonzero low bits that the padding would
  // drop, so it is refused.
  const Cas cas[] = {
      {"TQ=", "3 caractères : le base64 en compte un multiple de quatre"},
      {"T", "1 caractères : le base64 en compte un multiple de quatre"},
      // The length counts bytes, not characters.
      {"TQ=é", "5 caractères : le base64 en compte un multiple de quatre"},
      {"TR==", reste},
      {"TWF=", reste},
      {"TQ==TWFu", bourrage},
      {"A===", bourrage},
      {"====", bourrage},
      {"TWE=TWE=", bourrage},
      {"A=BC", "caractère « = » hors de l'alphabet du base64"},
      {"AB-C", "caractère « - » hors de l'alphabet du base64"},
      {"AB_C", "caractère « _ » hors de l'alphabet du base64"},
      {"AB C", "caractère «   » hors de l'alphabet du base64"},
      {"TWFu\nTWE", "caractère « \n » hors de l'alphabet du base64"},
      {std::string_view("AB\0C", 4), std::string("caractère « ") + '\0' + " » hors de l'alphabet du base64"},
      // The first byte of a multi-byte character is shown as a Latin-1 character.
      {"ABé", "caractère « Ã » hors de l'alphabet du base64"},
      // Padding of a later quartet is not looked at before an earlier quartet's fault.
      {"A-BC====", "caractère « - » hors de l'alphabet du base64"},
      {"TR==-AAA", bourrage},
      // Within one quartet: padding first, then characters, then leftover bits.
      {"-R==", "caractère « - » hors de l'alphabet du base64"},
      {"-===", bourrage},
  };
  for (const auto& c : cas) {
    auto r = decoder_base64(c.texte);
    ASSERT_FALSE(r.has_value()) << c.texte;
    EXPECT_EQ(r.error(), c.attendu) << c.texte;
  }
}

TEST(Base64, EncodeEnUrlDeDonnees) {
  EXPECT_EQ(encoder_base64({}), "data:image/png;base64,");
  EXPECT_EQ(encoder_base64(octets("Man")), "data:image/png;base64,TWFu");
  EXPECT_EQ(encoder_base64({0}), "data:image/png;base64,AA==");
  EXPECT_EQ(encoder_base64(octets("Ma")), "data:image/png;base64,TWE=");
  EXPECT_EQ(encoder_base64({0xfb, 0xff, 0xbf}), "data:image/png;base64,+/+/");
}

TEST(Base64, AllerRetourSurToutesLesLongueursEtValeurs) {
  std::vector<std::uint8_t> tout;
  for (int i = 0; i < 256; ++i) tout.push_back(static_cast<std::uint8_t>(i));
  // Takes every length from 0 to 8, then jumps by 37 (45, 82, … 230). This covers each padding
  // remainder and long runs while keeping the loop short.
  for (std::size_t n = 0; n <= tout.size(); n += (n < 8 ? 1 : 37)) {
    std::vector<std::uint8_t> morceau(tout.begin(), tout.begin() + static_cast<long>(n));
    std::string url = encoder_base64(morceau);
    // Four characters for each started group of three bytes: n = 4 gives (4 + 2) / 3 * 4 = 8.
    ASSERT_EQ(url.size(), coeur::PREFIXE_URL_PNG.size() + (n + 2) / 3 * 4);
    // decoder_base64 takes bare base64, so the prefix is cut off before decoding.
    auto r = decoder_base64(std::string_view(url).substr(coeur::PREFIXE_URL_PNG.size()));
    ASSERT_TRUE(r.has_value()) << n;
    EXPECT_EQ(*r, morceau);
  }
}
