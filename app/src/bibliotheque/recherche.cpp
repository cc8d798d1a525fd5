// Folding for the search and matching captures against it.
#include "bibliotheque/recherche.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "langue.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

// The plain letters that stand for an accented lower-case letter; empty for any other character.
std::string_view sans_accent(UChar32 c) {
  switch (c) {
    case U'à': case U'á': case U'â': case U'ã': case U'ä': case U'å': case U'ā': case U'ă': case U'ą':
      return "a";
    case U'æ':
      return "ae";
    case U'ç': case U'ć': case U'č':
      return "c";
    case U'è': case U'é': case U'ê': case U'ë': case U'ē': case U'ė': case U'ę': case U'ě':
      return "e";
    case U'ì': case U'í': case U'î': case U'ï': case U'ī': case U'į':
      return "i";
    case U'ñ': case U'ń': case U'ň':
      return "n";
    case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': case U'ø': case U'ō': case U'ő':
      return "o";
    case U'œ':
      return "oe";
    case U'ù': case U'ú': case U'û': case U'ü': case U'ū': case U'ů': case U'ű':
      return "u";
    case U'ý': case U'ÿ':
      return "y";
    case U'ß':
      return "ss";
    default:
      return {};
  }
}

void ajouter_utf8(std::string& sortie, UChar32 c) {
  char octets[U8_MAX_LENGTH];
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(octets, n, c);
  sortie.append(octets, static_cast<std::size_t>(n));
}

// ASCII lower-cased by ICU's own mapping, computed once: an ASCII letter never lower-cases to
// more than one character, so the table holds the full mapping.
const std::array<char, 128>& minuscules_ascii() {
  static const std::array<char, 128> table = [] {
    std::array<char, 128> t{};
    for (UChar32 c = 0; c < 128; ++c) t[static_cast<std::size_t>(c)] = static_cast<char>(u_tolower(c));
    return t;
  }();
  return table;
}

// The folded form of one code point beyond ASCII: ICU's full lower-case mapping of that character
// alone (so no context such as a final sigma applies), each resulting character then through
// sans_accent. The language-neutral root rules are asked for, never the process locale's.
std::string replier_un(UChar32 c) {
  UChar source[U16_MAX_LENGTH];
  std::int32_t n = 0;
  U16_APPEND_UNSAFE(source, n, c);
  UChar minuscule[16];
  UErrorCode erreur = U_ZERO_ERROR;
  const std::int32_t m = u_strToLower(minuscule, 16, source, n, "", &erreur);
  std::string sortie;
  if (U_FAILURE(erreur)) {
    ajouter_utf8(sortie, c);
    return sortie;
  }
  for (std::int32_t i = 0; i < m;) {
    UChar32 l;
    U16_NEXT(minuscule, i, m, l);
    if (const std::string_view plain = sans_accent(l); !plain.empty()) {
      sortie += plain;
    } else {
      ajouter_utf8(sortie, l);
    }
  }
  return sortie;
}

// The folded forms of the characters met lately, one slot per code point modulo the table's
// size: asking ICU costs far more than the lookup, and a library's texts use few characters
// beyond ASCII (accented letters, dashes, quotes), met again and again.
struct Memoire {
  struct Case {
    UChar32 point = -1;
    std::string replie;
  };
  std::array<Case, 512> cases;

  const std::string& replie(UChar32 c) {
    Case& k = cases[static_cast<std::uint32_t>(c) % cases.size()];
    if (k.point != c) {
      k.replie = replier_un(c);
      k.point = c;
    }
    return k.replie;
  }
};

// Whether ICU lower-cases ASCII by the plain letter shift (A to Z become a to z, nothing else
// changes), which lets eight bytes be folded at once.
bool ascii_par_decalage() {
  static const bool decalage = [] {
    const std::array<char, 128>& ascii = minuscules_ascii();
    for (int c = 0; c < 128; ++c) {
      if (ascii[static_cast<std::size_t>(c)] != static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c)) return false;
    }
    return true;
  }();
  return decalage;
}

constexpr std::uint64_t UNS = 0x0101010101010101ull;

// Eight ASCII bytes with their capitals shifted: a byte's high bit says it is at least 'A', and
// not above 'Z'; no sum carries into the next byte because every byte is below 0x80.
std::uint64_t minuscules_par_huit(std::uint64_t x) {
  const std::uint64_t au_moins_a = x + UNS * (0x80 - 'A');
  const std::uint64_t apres_z = x + UNS * (0x80 - 'Z' - 1);
  return x | ((au_moins_a & ~apres_z & (UNS * 0x80)) >> 2);
}

// Appends the folded text. Bytes that are not UTF-8 are copied as they are.
void replier_dans(std::string_view texte, std::string& sortie) {
  thread_local Memoire memoire;
  const std::array<char, 128>& ascii = minuscules_ascii();
  const bool par_huit = ascii_par_decalage();
  const auto* octets = reinterpret_cast<const std::uint8_t*>(texte.data());
  const std::size_t longueur = texte.size();
  // Room for the text as it is; grown when a character folds to more bytes than it had.
  std::size_t ecrits = sortie.size();
  sortie.resize(ecrits + longueur);
  std::size_t i = 0;
  while (i < longueur) {
    if (par_huit) {
      for (std::uint64_t x; i + 8 <= longueur; i += 8, ecrits += 8) {
        std::memcpy(&x, octets + i, 8);
        if (x & (UNS * 0x80)) break;
        x = minuscules_par_huit(x);
        std::memcpy(sortie.data() + ecrits, &x, 8);
      }
      if (i == longueur) break;
    }
    if (octets[i] < 0x80) {
      sortie[ecrits++] = ascii[octets[i++]];
      continue;
    }
    const std::size_t debut = i;
    std::int32_t suite = static_cast<std::int32_t>(i);
    UChar32 c;
    U8_NEXT(octets, suite, static_cast<std::int32_t>(longueur), c);
    i = static_cast<std::size_t>(suite);
    const std::string_view replie = c < 0 ? texte.substr(debut, i - debut) : std::string_view(memoire.replie(c));
    if (const std::size_t besoin = ecrits + replie.size() + (longueur - i); besoin > sortie.size()) sortie.resize(besoin);
    std::memcpy(sortie.data() + ecrits, replie.data(), replie.size());
    ecrits += replie.size();
  }
  sortie.resize(ecrits);
}

// The folded search and its words (views into the folded text), cut at Unicode white space.
class RechercheRepliee {
 public:
  explicit RechercheRepliee(std::string_view recherche) {
    replie_.reserve(recherche.size());
    replier_dans(recherche, replie_);
    const auto* octets = reinterpret_cast<const std::uint8_t*>(replie_.data());
    const auto longueur = static_cast<std::int32_t>(replie_.size());
    std::int32_t debut_du_mot = 0;
    for (std::int32_t i = 0; i < longueur;) {
      const std::int32_t avant = i;
      UChar32 c;
      U8_NEXT(octets, i, longueur, c);
      if (c >= 0 && u_isUWhiteSpace(c)) {
        ajouter_mot(debut_du_mot, avant);
        debut_du_mot = i;
      }
    }
    ajouter_mot(debut_du_mot, longueur);
  }
  RechercheRepliee(const RechercheRepliee&) = delete;
  RechercheRepliee& operator=(const RechercheRepliee&) = delete;

  bool sans_mot() const { return mots_.empty(); }

  // The parts of the entry are folded and joined by line feeds; a word holds no white space, so
  // it never runs across two parts, and the month's titles can be searched on their own.
  bool correspond(const EntreeBibliotheque& entree) {
    if (mots_.empty()) return true;
    if (!titres_prets_ || entree.mois != mois_) {
      mois_ = entree.mois;
      titres_.clear();
      replier_dans(titre_de_mois_avec(mois_, textes_de(Langue::Francais)), titres_);
      titres_.push_back('\n');
      replier_dans(titre_de_mois_avec(mois_, textes_de(Langue::Anglais)), titres_);
      titres_prets_ = true;
    }
    texte_.clear();
    replier_dans(entree.nom, texte_);
    if (entree.provenance) {
      if (entree.provenance->application) {
        texte_.push_back('\n');
        replier_dans(*entree.provenance->application, texte_);
      }
      if (entree.provenance->fenetre) {
        texte_.push_back('\n');
        replier_dans(*entree.provenance->fenetre, texte_);
      }
    }
    for (const std::string_view mot : mots_) {
      if (texte_.find(mot) == std::string::npos && titres_.find(mot) == std::string::npos) return false;
    }
    return true;
  }

 private:
  void ajouter_mot(std::int32_t debut, std::int32_t fin) {
    if (fin > debut) {
      mots_.push_back(std::string_view(replie_).substr(static_cast<std::size_t>(debut),
                                                        static_cast<std::size_t>(fin - debut)));
    }
  }

  std::string replie_;
  std::vector<std::string_view> mots_;
  bool titres_prets_ = false;
  std::string mois_;
  std::string titres_;  // the month's French title, a line feed, its English title; folded
  std::string texte_;
};

}  // namespace

std::string replier_pour_recherche(std::string_view texte) {
  std::string sortie;
  sortie.reserve(texte.size());
  replier_dans(texte, sortie);
  return sortie;
}

bool correspond_a_la_recherche(const EntreeBibliotheque& entree, std::string_view recherche) {
  RechercheRepliee r(recherche);
  return r.correspond(entree);
}

std::vector<std::size_t> filtrer_par_recherche(const std::vector<EntreeBibliotheque>& entrees,
                                               std::string_view recherche) {
  RechercheRepliee r(recherche);
  std::vector<std::size_t> positions;
  positions.reserve(entrees.size());
  for (std::size_t i = 0; i < entrees.size(); ++i) {
    if (r.correspond(entrees[i])) positions.push_back(i);
  }
  return positions;
}

}  // namespace kestrani
