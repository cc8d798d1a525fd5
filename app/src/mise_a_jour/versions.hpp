// Version numbers and what the release server says about the latest release: the pure readers the
// update worker and the installer share (release information, the server's origin, download
// links, the checksum file). Nothing here touches the disk, the network or a lock; failures are
// finished sentences in the interface language.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace kestrani {

// This build's version, as "--version" prints it and the downloads' user agent carries it.
inline constexpr std::string_view VERSION_DU_PROGRAMME = "0.4.0";

// X.Y.Z, ordered number by number; no pre-release or build suffix.
struct Version {
  std::uint32_t majeure = 0;
  std::uint32_t mineure = 0;
  std::uint32_t correctif = 0;
  auto operator<=>(const Version&) const = default;
};

// Exactly three pieces of ASCII digits joined by "." (leading zeros allowed, each at most
// 4294967295); nothing trimmed.
std::optional<Version> lire_version(std::string_view texte);
// "X.Y.Z" in decimal without leading zeros.
std::string afficher_version(Version version);

// The release information, as far as it is read.
struct Lien {
  std::string url;
};
struct Ressources {
  std::vector<Lien> links;
};
struct Release {
  std::string tag_name;
  bool upcoming_release = false;
  Ressources assets;
};

// Reads the release object; every other key is skipped at any level. On failure, the JSON
// reader's description of the problem (with its line and column).
tl::expected<Release, std::string> lire_release(std::string_view texte);

// "v" then a version, in at most 64 bytes; otherwise textes.numero_de_version_invalide quoting the
// tag (cut, as every text from the server that a sentence quotes: `citation`).
tl::expected<Version, std::string> version_du_tag(std::string_view tag);

// The release server's origin: the URL up to and including the first "/" after "://" and a
// non-empty host. Only "https://" URLs are taken, and "http://" ones whose host is the loopback
// (127.0.0.1, localhost or [::1], with an optional port): anything else would bring code over a
// clear or unknown channel. A refusal is textes.lien_refuse quoting the URL (cut).
tl::expected<std::string, std::string> origine_du_serveur(std::string_view url);

// The URL of the first link whose last path segment is exactly `fichier`, when it begins with
// `origine` (else textes.lien_refuse with that URL, cut); textes.release_sans_fichier when none is
// named so.
tl::expected<std::string, std::string> trouver_lien(const std::vector<Lien>& liens, std::string_view origine,
                                                    std::string_view fichier);

// The checksum of `fichier` in a SHA256SUMS text, in lower case, from the lines "<64 hex digits>
// <white space>[*]<fichier>" (digits in either case, a carriage return ending a line ignored, as
// sha256sum -c reads them); other lines are skipped. textes.sans_empreinte with the file name when
// no line gives one, textes.empreintes_contradictoires when two give different ones.
tl::expected<std::string, std::string> lire_sha256sums(std::string_view texte, std::string_view fichier);

// What a check found and what an install needs.
struct InfoVersion {
  std::string nom_archive;     // "<racine_archive>.tar.gz"
  std::string racine_archive;  // "kestrani-<version>-linux-x86_64", also the archive's top folder
  std::string lien_archive;
  std::string lien_sommes;     // the release's SHA256SUMS
  Version version;
  bool operator==(const InfoVersion&) const = default;
};

// An InfoVersion for `version`, its two names filled and its links empty.
InfoVersion info_de_version(Version version);

inline InfoVersion cloner_info_version(const InfoVersion& info) { return info; }

}  // namespace kestrani
