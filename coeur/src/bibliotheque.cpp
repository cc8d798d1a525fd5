#include "bibliotheque.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace coeur {

namespace {

constexpr std::string_view DOSSIER_ORIGINAUX = ".originaux";
constexpr std::size_t LONGUEUR_MAX_NOM_SOURCE = 60;  // Unicode scalar values
// The longest cleaned name, in UTF-8 bytes, that keeps every file of a stem within the 255 bytes
// a file name may hold: "YYYY-MM-DD hh.mm.ss", a space, the name, " 9999" and ".json".
constexpr std::size_t OCTETS_MAX_NOM_SOURCE = 255 - 19 - 1 - 5 - 5;

bool est_remplace(UChar32 c) {
  if (c <= 0x1f || (c >= 0x7f && c <= 0x9f)) return true;
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
      return true;
    default:
      return false;
  }
}

bool est_blanc(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

void ajouter_utf8(std::string& s, UChar32 c) {
  char tampon[U8_MAX_LENGTH];
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(tampon, n, c);
  s.append(tampon, static_cast<std::size_t>(n));
}

// ASCII case-insensitive "ends with", the extension being lower-case ASCII.
bool finit_par(std::string_view texte, std::string_view extension) {
  if (texte.size() < extension.size()) return false;
  const std::string_view fin = texte.substr(texte.size() - extension.size());
  for (std::size_t i = 0; i < fin.size(); ++i) {
    char c = fin[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

// The extension is ASCII and the text UTF-8, so the extension always starts on a character
// boundary: an ASCII byte never continues a multi-byte character.
std::optional<NomDeCapture> lire_nom(std::string_view mois, std::string_view fichier,
                                     std::string_view extension) {
  if (!finit_par(fichier, extension)) return std::nullopt;
  const std::string_view souche = fichier.substr(0, fichier.size() - extension.size());
  if (souche.empty() || souche.front() == '.' || !est_un_mois(mois)) return std::nullopt;
  return NomDeCapture{std::string(mois), std::string(souche)};
}

}  // namespace

std::optional<Horodatage> horodatage(std::uint32_t annee, std::uint32_t mois, std::uint32_t jour,
                                     std::uint32_t heure, std::uint32_t minute,
                                     std::uint32_t seconde) {
  if (annee < 1 || annee > 9999 || mois < 1 || mois > 12 || jour < 1 || jour > 31 || heure > 23 ||
      minute > 59 || seconde > 60) {
    return std::nullopt;
  }
  return Horodatage{static_cast<std::uint16_t>(annee), static_cast<std::uint8_t>(mois),
                    static_cast<std::uint8_t>(jour),   static_cast<std::uint8_t>(heure),
                    static_cast<std::uint8_t>(minute), static_cast<std::uint8_t>(seconde)};
}

NomDeCapture nom_de_capture(const Horodatage& h, std::optional<std::string_view> nom_source,
                            std::uint32_t compteur) {
  std::string mois = fmt::format("{:04}-{:02}", h.annee, h.mois);
  std::string nom =
      fmt::format("{}-{:02} {:02}.{:02}.{:02}", mois, h.jour, h.heure, h.minute, h.seconde);
  if (nom_source) {
    if (auto propre = nettoyer_nom_source(*nom_source)) {
      nom += ' ';
      nom += *propre;
    }
  }
  if (compteur > 1) nom += fmt::format(" {}", compteur);
  return {std::move(mois), std::move(nom)};
}

std::optional<std::string> nettoyer_nom_source(std::string_view texte) {
  // Steps 1 to 3 in one pass: replace, fold white space runs into one space (none at the start or
  // end), stop after 60 characters, or earlier when the next one would not fit in the bytes a
  // file name leaves for it.
  std::u32string mots;
  std::size_t octets_gardes = 0;
  bool blanc_en_attente = false;
  const auto* octets = reinterpret_cast<const std::uint8_t*>(texte.data());
  for (std::size_t i = 0; i < texte.size() && mots.size() < LONGUEUR_MAX_NOM_SOURCE;) {
    // One character at a time through a window of at most four bytes: the 32-bit lengths of
    // the decoding macro never see the whole text, however long it is.
    const auto fenetre = static_cast<std::int32_t>(std::min<std::size_t>(4, texte.size() - i));
    std::int32_t lu = 0;
    UChar32 c;
    U8_NEXT(octets + i, lu, fenetre, c);
    i += static_cast<std::size_t>(lu);
    if (c < 0) c = 0xfffd;
    if (est_remplace(c) || est_blanc(c)) {
      blanc_en_attente = !mots.empty();
      continue;
    }
    if (blanc_en_attente) {
      if (octets_gardes + 1 > OCTETS_MAX_NOM_SOURCE) break;
      mots += U' ';
      ++octets_gardes;
      blanc_en_attente = false;
      if (mots.size() == LONGUEUR_MAX_NOM_SOURCE) break;
    }
    const auto longueur = static_cast<std::size_t>(U8_LENGTH(c));
    if (octets_gardes + longueur > OCTETS_MAX_NOM_SOURCE) break;
    mots += static_cast<char32_t>(c);
    octets_gardes += longueur;
  }
  // Step 4: no white space or full stop at either end.
  auto a_retirer = [](char32_t c) { return c == U'.' || est_blanc(static_cast<UChar32>(c)); };
  std::size_t debut = 0;
  std::size_t fin = mots.size();
  while (debut < fin && a_retirer(mots[debut])) ++debut;
  while (fin > debut && a_retirer(mots[fin - 1])) --fin;
  if (debut == fin) return std::nullopt;
  std::string resultat;
  resultat.reserve(fin - debut);
  for (std::size_t i = debut; i < fin; ++i) ajouter_utf8(resultat, static_cast<UChar32>(mots[i]));
  return resultat;
}

bool est_un_mois(std::string_view t) {
  auto chiffre = [](char c) { return c >= '0' && c <= '9'; };
  if (t.size() != 7 || !chiffre(t[0]) || !chiffre(t[1]) || !chiffre(t[2]) || !chiffre(t[3]) ||
      t[4] != '-' || !chiffre(t[5]) || !chiffre(t[6])) {
    return false;
  }
  const int mois = (t[5] - '0') * 10 + (t[6] - '0');
  return mois >= 1 && mois <= 12;
}

std::vector<std::string> chemin_image(const NomDeCapture& n) { return {n.mois, n.nom + ".png"}; }

std::vector<std::string> chemin_original(const NomDeCapture& n) {
  return {std::string(DOSSIER_ORIGINAUX), n.mois, n.nom + ".png"};
}

std::vector<std::string> chemin_document(const NomDeCapture& n) {
  return {std::string(DOSSIER_ORIGINAUX), n.mois, n.nom + ".json"};
}

std::string fichier_png(const NomDeCapture& n) { return n.nom + ".png"; }

std::optional<NomDeCapture> lire_chemin_image(std::string_view mois, std::string_view fichier) {
  return lire_nom(mois, fichier, ".png");
}

std::optional<NomDeCapture> lire_chemin_document(std::string_view dossier, std::string_view mois,
                                                 std::string_view fichier) {
  if (dossier != DOSSIER_ORIGINAUX) return std::nullopt;
  return lire_nom(mois, fichier, ".json");
}

}  // namespace coeur
