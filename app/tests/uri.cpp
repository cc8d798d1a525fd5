// File URIs for drag and drop: the encoding of awkward names and the reading of uri lists.
#include <gtest/gtest.h>

#include <unistd.h>

#include "plateforme/uri.hpp"

namespace kestrani::plateforme {
namespace {

TEST(Uri, AwkwardNamesAreEncodedAndComeBackIntact) {
  struct Cas {
    const char* chemin;
    const char* uri;
  };
  const Cas cas[] = {
      {"/home/a/2024-05/capture.png", "file:///home/a/2024-05/capture.png"},
      {"/tmp/une capture#2?.png", "file:///tmp/une%20capture%232%3F.png"},
      {"/tmp/100%.png", "file:///tmp/100%25.png"},
      {"/tmp/été/ü.png", "file:///tmp/%C3%A9t%C3%A9/%C3%BC.png"},
      {"/tmp/a+b&c;d=e", "file:///tmp/a%2Bb%26c%3Bd%3De"},
      {"/tmp/ligne\nsuite", "file:///tmp/ligne%0Asuite"},
  };
  for (const Cas& c : cas) {
    EXPECT_EQ(uri_de_fichier(c.chemin), c.uri);
    EXPECT_EQ(chemins_de_liste_uri(uri_de_fichier(c.chemin) + "\r\n"), std::vector<std::string>{c.chemin}) << c.chemin;
  }
}

TEST(Uri, UriListsKeepOnlyLocalFilesInOrder) {
  char nom[256] = {};
  gethostname(nom, sizeof nom - 1);
  const std::string liste = "# a comment\r\n"
                            "file:///a/un%20fichier.png\r\n"
                            "https://example.invalid/x.png\r\n"
                            "file://localhost/b.png\n"
                            "file://" + std::string(nom) + "/c.png\r\n"
                            "file://autre-machine/d.png\r\n"
                            "file:/e.png\r\n"
                            "\r\n"
                            "file:///f%2.png\r\n"
                            "file:///g%00.png\r\n"
                            "file:///h.png";
  EXPECT_EQ(chemins_de_liste_uri(liste), (std::vector<std::string>{"/a/un fichier.png", "/b.png", "/c.png", "/e.png", "/h.png"}));
  EXPECT_TRUE(chemins_de_liste_uri("").empty());
}

// A URI holds no raw control byte: a line carrying one is left out whole, as "%00" is, so that no
// path is ever cut short by a NUL or carries a byte another program slipped in unencoded.
TEST(Uri, RawControlBytesLeaveTheLineOut) {
  using namespace std::string_literals;
  const std::string refusees[] = {
      "file:/\0"s,
      "file:///tmp/a.png\0.json"s,
      "file:///tmp/a\tb.png"s,
      "file:///tmp/a\rb.png"s,
      "file:///tmp/a\x1b[31m.png"s,
      "file:///tmp/a\x7f.png"s,
      "file://local\x01host/a.png"s,
  };
  for (const std::string& ligne : refusees) {
    SCOPED_TRACE(testing::PrintToString(ligne));
    EXPECT_EQ(chemins_de_liste_uri(ligne + "\r\nfile:///b.png\r\n"), std::vector<std::string>{"/b.png"});
  }
  // Encoded, the same bytes (NUL aside) are names a file may carry; raw UTF-8 is taken as it is.
  EXPECT_EQ(chemins_de_liste_uri("file:///tmp/a%09b%7F.png\r\nfile:///tmp/%C3%A9t%C3%A9 \xc3\xa9.png\n"),
            (std::vector<std::string>{"/tmp/a\tb\x7f.png", "/tmp/\xc3\xa9t\xc3\xa9 \xc3\xa9.png"}));
}

}  // namespace
}  // namespace kestrani::plateforme
