// Version numbers, the release object, the server's origin, download links and checksum lines.
#include "mise_a_jour/versions.hpp"

#include <charconv>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "json.hpp"
#include "langue.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

namespace kestrani {

using coeur::champ;
using coeur::EntreeJson;
using coeur::InconnuesJson;
using coeur::StatutJson;

namespace {

bool chiffres_ascii(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::uint32_t> nombre(std::string_view s) {
  if (!chiffres_ascii(s)) return std::nullopt;
  std::uint32_t v = 0;
  const auto [fin, erreur] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (erreur != std::errc() || fin != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<Version> lire_version(std::string_view texte) {
  std::uint32_t pieces[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t point = texte.find('.');
    if ((i < 2) != (point != std::string_view::npos)) return std::nullopt;
    const auto n = nombre(texte.substr(0, point));
    if (!n) return std::nullopt;
    pieces[i] = *n;
    if (i < 2) texte.remove_prefix(point + 1);
  }
  return Version{pieces[0], pieces[1], pieces[2]};
}

std::string afficher_version(Version v) { return fmt::format("{}.{}.{}", v.majeure, v.mineure, v.correctif); }

// The records of the release object, found by the JSON engine through argument lookup.
StatutJson lire_json(EntreeJson& e, Lien& l) {
  return lire_enregistrement(e, "struct Lien", {champ("url", l.url)}, InconnuesJson::ignorer);
}
StatutJson lire_json(EntreeJson& e, Ressources& r) {
  return lire_enregistrement(e, "struct Ressources", {champ("links", r.links)}, InconnuesJson::ignorer);
}
StatutJson lire_json(EntreeJson& e, Release& r) {
  return lire_enregistrement(e, "struct Release",
                             {champ("tag_name", r.tag_name),
                              champ("upcoming_release", r.upcoming_release).defaut(),
                              champ("assets", r.assets)},
                             InconnuesJson::ignorer);
}

tl::expected<Release, std::string> lire_release(std::string_view texte) {
  Release release;
  auto s = coeur::lire_texte_json(texte, [&](EntreeJson& e) { return lire_json(e, release); });
  if (!s) return tl::unexpected(s.error().texte());
  return release;
}

namespace {

// The longest tag read as a version: "v" and three numbers of at most ten digits take 33 bytes,
// this leaves room for leading zeros. A longer tag is no version of this program and is refused
// without being read.
constexpr std::size_t LONGUEUR_MAX_DU_TAG = 64;

}  // namespace

tl::expected<Version, std::string> version_du_tag(std::string_view tag) {
  if (tag.size() <= LONGUEUR_MAX_DU_TAG && tag.starts_with('v'))
    if (auto v = lire_version(tag.substr(1))) return *v;
  return tl::unexpected(textes().numero_de_version_invalide(citation(tag)));
}

namespace {

// "127.0.0.1", "localhost" or "[::1]", then nothing or ":" and a port.
bool hote_de_bouclage(std::string_view autorite) {
  for (std::string_view hote : {"127.0.0.1", "localhost", "[::1]"}) {
    if (!autorite.starts_with(hote)) continue;
    const std::string_view reste = autorite.substr(hote.size());
    if (reste.empty() || (reste.starts_with(':') && chiffres_ascii(reste.substr(1)))) return true;
  }
  return false;
}

}  // namespace

tl::expected<std::string, std::string> origine_du_serveur(std::string_view url) {
  const auto refus = [&] { return tl::unexpected(textes().lien_refuse(citation(url))); };
  const std::size_t schema = url.find("://");
  if (schema == std::string_view::npos) return refus();
  const std::size_t barre = url.find('/', schema + 3);
  if (barre == std::string_view::npos || barre == schema + 3) return refus();
  const std::string_view nom_du_schema = url.substr(0, schema);
  const std::string_view autorite = url.substr(schema + 3, barre - schema - 3);
  if (nom_du_schema != "https" && !(nom_du_schema == "http" && hote_de_bouclage(autorite))) return refus();
  return std::string(url.substr(0, barre + 1));
}

tl::expected<std::string, std::string> trouver_lien(const std::vector<Lien>& liens, std::string_view origine,
                                                    std::string_view fichier) {
  for (const Lien& lien : liens) {
    const std::string_view url = lien.url;
    const std::size_t barre = url.rfind('/');
    const std::string_view dernier = barre == std::string_view::npos ? url : url.substr(barre + 1);
    if (dernier != fichier) continue;
    if (url.starts_with(origine)) return lien.url;
    return tl::unexpected(textes().lien_refuse(citation(url)));
  }
  return tl::unexpected(textes().release_sans_fichier(fichier));
}

namespace {

// The first white space character of `ligne` from `debut`: its position and the position after it.
std::optional<std::pair<std::size_t, std::size_t>> premier_blanc(std::string_view ligne, std::size_t debut) {
  const auto* octets = reinterpret_cast<const std::uint8_t*>(ligne.data());
  const auto taille = static_cast<std::int32_t>(ligne.size());
  auto i = static_cast<std::int32_t>(debut);
  while (i < taille) {
    const std::int32_t avant = i;
    UChar32 c;
    U8_NEXT(octets, i, taille, c);
    if (c >= 0 && u_isUWhiteSpace(c)) return std::pair{static_cast<std::size_t>(avant), static_cast<std::size_t>(i)};
  }
  return std::nullopt;
}

// 64 hexadecimal digits, in either case, given in lower case.
std::optional<std::string> empreinte_hexadecimale(std::string_view s) {
  if (s.size() != 64) return std::nullopt;
  std::string minuscules(s);
  for (char& c : minuscules) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return minuscules;
}

}  // namespace

tl::expected<std::string, std::string> lire_sha256sums(std::string_view texte, std::string_view fichier) {
  std::optional<std::string> trouvee;
  while (!texte.empty()) {
    const std::size_t saut = texte.find('\n');
    std::string_view ligne = texte.substr(0, saut);
    texte = saut == std::string_view::npos ? std::string_view() : texte.substr(saut + 1);
    // A carriage return ends a line the same, before its line feed or at the very end.
    if (ligne.ends_with('\r')) ligne.remove_suffix(1);

    const auto blanc = premier_blanc(ligne, 0);
    if (!blanc) continue;
    std::size_t nom = blanc->second;
    // Further white space, then one optional "*".
    for (auto b = premier_blanc(ligne, nom); b && b->first == nom; b = premier_blanc(ligne, nom)) nom = b->second;
    if (nom < ligne.size() && ligne[nom] == '*') ++nom;
    if (ligne.substr(nom) != fichier) continue;
    std::optional<std::string> empreinte = empreinte_hexadecimale(ligne.substr(0, blanc->first));
    if (!empreinte) continue;
    // Two lines that disagree leave no way to tell which one the release meant.
    if (trouvee && *trouvee != *empreinte) return tl::unexpected(textes().empreintes_contradictoires(fichier));
    trouvee = std::move(empreinte);
  }
  if (!trouvee) return tl::unexpected(textes().sans_empreinte(fichier));
  return std::move(*trouvee);
}

InfoVersion info_de_version(Version version) {
  InfoVersion info;
  info.racine_archive = fmt::format("kestrani-{}-{}", afficher_version(version), "linux-x86_64");
  info.nom_archive = fmt::format("{}.{}", info.racine_archive, "tar.gz");
  info.version = version;
  return info;
}

}  // namespace kestrani
