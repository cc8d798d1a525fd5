// The interface language, chosen once per run, and the small text operations every window shares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "erreur.hpp"

namespace kestrani {

struct Textes;

enum class Langue : std::uint8_t { Francais = 0, Anglais = 1 };

// Where the language came from. `code` is only meaningful for Inconnue: the configured code
// (possibly empty) that the program does not speak.
struct OrigineDeLangue {
  enum class Genre : std::uint8_t { Configuree, Systeme, ParDefaut, Inconnue };
  Genre genre = Genre::ParDefaut;
  std::string code;

  static OrigineDeLangue configuree() { return {Genre::Configuree, {}}; }
  static OrigineDeLangue systeme() { return {Genre::Systeme, {}}; }
  static OrigineDeLangue par_defaut() { return {Genre::ParDefaut, {}}; }
  static OrigineDeLangue inconnue(std::string code) { return {Genre::Inconnue, std::move(code)}; }
  bool operator==(const OrigineDeLangue&) const = default;
};

struct ChoixDeLangue {
  OrigineDeLangue origine;
  Langue langue = Langue::Anglais;
  bool operator==(const ChoixDeLangue&) const = default;
};

// The catalogue of the interface language: English once the language cell holds Anglais, French
// otherwise (also before the cell is filled). No lock, no allocation.
const Textes& textes();
const Textes& textes_de(Langue langue);
// True only when the language cell is filled and holds Anglais.
bool langue_anglaise();

// The user's preferred interface languages, in order: $LANGUAGE split on ':', then the first
// non-empty of LC_ALL, LC_MESSAGES and LANG. Empty pieces and the "C"/"POSIX" locales are left out.
std::vector<std::string> langues_du_systeme();

// Pure choice from the configured code and the system's tags.
ChoixDeLangue choisir_langue(const std::optional<std::string>& configuree,
                             std::span<const std::string> systeme);
// Fills the two set-once cells (the first call wins) and returns this call's choice. Called once,
// on the main thread, before any other thread and before the first window.
ChoixDeLangue installer_langue(const std::optional<std::string>& configuree,
                               std::vector<std::string> systeme);
// The system list stored by installer_langue; empty before it.
std::span<const std::string> langues_du_systeme_lues();

// The text with trailing white space removed and a final "." unless it already ends with
// ".", "!", "?" or "…".
std::string terminer_phrase(std::string_view texte);

// "{} — Kestrani": the title of every window but the home window.
std::string titre_complet(std::string_view titre);

// The display form of the values that messages quote.
std::string texte_affichable(std::string_view texte);
std::string texte_affichable(const std::string& texte);
std::string texte_affichable(const char* texte);
std::string texte_affichable(const std::filesystem::path& chemin);  // invalid UTF-8 becomes U+FFFD
// The system's words for its codes; a file refused for not being a regular one, in the interface's.
std::string texte_affichable(const std::error_code& erreur);
std::string texte_affichable(const coeur::Erreur& erreur);          // its French display text

// The current catalogue's libelle_et_valeur of two texts already displayed.
std::string joindre_libelle_valeur(std::string_view libelle, std::string_view valeur);

// A label and a value joined by "{}: {}" (English) or "{} : {}" (French).
template <class L, class V>
std::string formater_libelle_valeur(const L& libelle, const V& valeur) {
  const std::string l = texte_affichable(libelle);
  const std::string v = texte_affichable(valeur);
  return joindre_libelle_valeur(l, v);
}

// The items joined by the catalogue's list separator.
std::string joindre_en_liste(std::span<const std::string> elements, const Textes& catalogue);

// Why an action failed for one capture of many, named by its stem: the reason said of it alone,
// and its cause, what the failures of other captures may share with it (the system's error or the
// refusal the reason gives about one of its files); none when the reason is shared only whole. The
// same serves a folder the library could not read, named by its path.
struct EchecDUneCapture {
  std::string nom;
  std::string raison;
  std::string cause{};
};
// What the failures grouped are about: captures, quoted by their stems, or folders, by their paths.
enum class Regroupement : std::uint8_t { Captures, Dossiers };
// The failures of an action over many captures (or the folders not read), grouped by cause (the
// whole reason without one), each group said once: those concerning the most first (in the order
// first met between equals), one alone by its reason, several by the reason they all give, else by
// their cause, followed by how many they are and the first few names; past the first few groups,
// or once those said fill what reads at a glance, how many more captures (or folders) there were.
// Names and reasons are quoted shortened (nom_cite, raison_citee). Joined by the catalogue's list
// separator.
std::string raisons_regroupees(std::span<const EchecDUneCapture> echecs, const Textes& catalogue,
                               Regroupement quoi = Regroupement::Captures);

// A capture's name, and a reason (a system's sentence, a path and why), as the library's messages
// quote them: past that many characters cut in their middle, so that a message reads at a glance
// whatever the names on disk.
inline constexpr std::size_t LONGUEUR_D_UN_NOM_CITE = 48;
inline constexpr std::size_t LONGUEUR_D_UNE_RAISON_CITEE = 160;
std::string nom_cite(std::string_view nom);
std::string raison_citee(std::string_view raison);

// A path and the system's error: "path: error".
std::string texte_chemin_et_erreur(const std::filesystem::path& chemin, const std::error_code& erreur);

// A library month key "YYYY-MM" as "March 2026" / "mars 2026"; any other text comes back unchanged.
std::string titre_de_mois(std::string_view cle);
std::string titre_de_mois_avec(std::string_view cle, const Textes& catalogue);

// The editor's frame kinds: 0 none, 1 rule, 2 shadow, 3 torn, 4 bevel, 5 mat. A size level above 2
// counts as 2; kind 0 has no size names (empty text), nor has a kind outside the six.
std::string_view nom_du_genre_de_cadre(unsigned genre);
std::string_view nom_de_taille_de_cadre(unsigned genre, unsigned niveau);

}  // namespace kestrani
