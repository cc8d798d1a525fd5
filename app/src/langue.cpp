/*
 * Chooses the interface language and turns values into text for display. installer_langue picks a
 * language from a configured tag and the system's tags through choisir_langue, then stores that
 * choice and the system list once each. textes() and langue_anglaise() read the stored language
 * and give the French catalogue until installation has run. The other functions format messages:
 * they end sentences, group capture failures under a limit on count and length, title months from
 * keys, and name frame kinds and sizes.
 */
#include "langue.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "plateforme/fichiers.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

// The two set-once cells. Each is written once under its once_flag and then published through an
// atomic, so readers on any thread only load one value.
enum : std::uint8_t { LANGUE_VIDE = 0, LANGUE_FRANCAISE = 1, LANGUE_ANGLAISE = 2 };
// Stays LANGUE_VIDE until installation, and textes() treats that like French.
std::atomic<std::uint8_t> cellule_langue{LANGUE_VIDE};
std::once_flag drapeau_langue;

// Read only after systeme_rempli is seen true with acquire, which pairs with the release store
// made after the move.
std::vector<std::string> cellule_systeme;
std::atomic<bool> systeme_rempli{false};
std::once_flag drapeau_systeme;

char minuscule_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The primary part of a language tag: what comes before the first "-", ".", "@" or "_".
std::string_view partie_principale(std::string_view etiquette) {
  // find_first_of gives npos when no separator is found, and min keeps the whole tag then:
  // "en_GB.UTF-8" gives "en", "fr" gives "fr".
  return etiquette.substr(0, std::min(etiquette.find_first_of("-.@_"), etiquette.size()));
}

std::optional<Langue> langue_de_l_etiquette(std::string_view etiquette) {
  const std::string_view principale = partie_principale(etiquette);
  // Only a two-letter primary part counts, so "fra" yields nothing. Case is folded, so "FR_fr"
  // gives Francais.
  if (principale.size() != 2) return std::nullopt;
  const char a = minuscule_ascii(principale[0]);
  const char b = minuscule_ascii(principale[1]);
  if (a == 'f' && b == 'r') return Langue::Francais;
  if (a == 'e' && b == 'n') return Langue::Anglais;
  return std::nullopt;
}

// "C" and "POSIX" (with or without codeset or modifier) name no language.
bool locale_neutre(std::string_view etiquette) {
  const std::string_view principale = partie_principale(etiquette);
  return principale == "C" || principale == "POSIX";
}

void ajouter_etiquette(std::vector<std::string>& liste, std::string_view etiquette) {
  // Drops empty entries, such as those from "fr::en" or a trailing colon, and neutral locales like
  // "C.UTF-8".
  if (!etiquette.empty() && !locale_neutre(etiquette)) liste.emplace_back(etiquette);
}

}  // namespace

const Textes& textes() {
  return cellule_langue.load(std::memory_order_acquire) == LANGUE_ANGLAISE ? TEXTES_ANGLAIS : TEXTES_FRANCAIS;
}

const Textes& textes_de(Langue langue) {
  return langue == Langue::Anglais ? TEXTES_ANGLAIS : TEXTES_FRANCAIS;
}

bool langue_anglaise() { return cellule_langue.load(std::memory_order_acquire) == LANGUE_ANGLAISE; }

std::vector<std::string> langues_du_systeme() {
  std::vector<std::string> liste;
  // LANGUAGE is a colon-separated list and its entries are kept in order. With LANGUAGE="de:fr"
  // and LANG="en_US.UTF-8" the result is {"de", "fr", "en_US.UTF-8"}.
  if (const char* language = std::getenv("LANGUAGE")) {
    std::string_view reste(language);
    for (;;) {
      const std::size_t deux_points = reste.find(':');
      ajouter_etiquette(liste, reste.substr(0, deux_points));
      if (deux_points == std::string_view::npos) break;
      reste.remove_prefix(deux_points + 1);
    }
  }
  // Only the first variable that is set and not empty is read. A neutral value such as "C" still
  // stops the search and adds nothing.
  for (const char* nom : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* valeur = std::getenv(nom);
    if (valeur != nullptr && *valeur != '\0') {
      ajouter_etiquette(liste, valeur);
      break;
    }
  }
  return liste;
}

ChoixDeLangue choisir_langue(const std::optional<std::string>& configuree, std::span<const std::string> systeme) {
  std::optional<Langue> trouvee;
  // The first tag that maps to a supported language wins: {"de", "fr_FR"} gives Francais.
  for (const std::string& etiquette : systeme) {
    trouvee = langue_de_l_etiquette(etiquette);
    if (trouvee) break;
  }
  // A configured "fr" or "en" (case-sensitive) overrides the system. Any other value is reported
  // as unknown, and the language falls back to the system's or English.
  if (configuree) {
    if (*configuree == "fr") return {OrigineDeLangue::configuree(), Langue::Francais};
    if (*configuree == "en") return {OrigineDeLangue::configuree(), Langue::Anglais};
    return {OrigineDeLangue::inconnue(*configuree), trouvee.value_or(Langue::Anglais)};
  }
  if (trouvee) return {OrigineDeLangue::systeme(), *trouvee};
  return {OrigineDeLangue::par_defaut(), Langue::Anglais};
}

ChoixDeLangue installer_langue(const std::optional<std::string>& configuree, std::vector<std::string> systeme) {
  // The choice is computed before the call_once below moves systeme away, because choisir_langue
  // reads the list.
  ChoixDeLangue choix = choisir_langue(configuree, systeme);
  // Only the first installation stores anything. Later calls return their own choice, but the
  // stored language and list stay those of the first call.
  std::call_once(drapeau_systeme, [&] {
    cellule_systeme = std::move(systeme);
    systeme_rempli.store(true, std::memory_order_release);
  });
  std::call_once(drapeau_langue, [&] {
    cellule_langue.store(choix.langue == Langue::Anglais ? LANGUE_ANGLAISE : LANGUE_FRANCAISE,
                         std::memory_order_release);
  });
  return choix;
}

std::span<const std::string> langues_du_systeme_lues() {
  // Before installation this returns an empty span instead of touching a vector that may be
  // mid-write.
  if (!systeme_rempli.load(std::memory_order_acquire)) return {};
  return cellule_systeme;
}

std::string terminer_phrase(std::string_view texte) {
  std::string phrase(sans_blancs_a_la_fin(texte));
  const std::string_view p = phrase;
  // "…" is a multi-byte UTF-8 sequence, so it is matched as a string. Trailing blanks go first:
  // "Done  " gives "Done.", and "Fini !" is kept as is.
  if (p.ends_with('.') || p.ends_with('!') || p.ends_with('?') || p.ends_with("…")) return phrase;
  phrase.push_back('.');
  return phrase;
}

std::string titre_complet(std::string_view titre) { return fmt::format("{} — Kestrani", titre); }

std::string texte_affichable(std::string_view texte) { return std::string(texte); }
std::string texte_affichable(const std::string& texte) { return texte; }
std::string texte_affichable(const char* texte) { return texte != nullptr ? std::string(texte) : std::string(); }
std::string texte_affichable(const std::filesystem::path& chemin) { return utf8_avec_remplacement(chemin.native()); }
std::string texte_affichable(const std::error_code& erreur) {
  // The platform's not-a-regular-file code gets the catalogue's text; every other error uses its
  // own message.
  if (erreur == plateforme::pas_un_fichier_ordinaire()) return std::string(textes().pas_un_fichier_ordinaire);
  return erreur.message();
}
std::string texte_affichable(const coeur::Erreur& erreur) { return coeur::afficher_erreur(erreur); }

std::string joindre_libelle_valeur(std::string_view libelle, std::string_view valeur) {
  return textes().libelle_et_valeur(libelle, valeur);
}

std::string joindre_en_liste(std::span<const std::string> elements, const Textes& catalogue) {
  std::string tout;
  for (const std::string& e : elements) {
    // The separator goes only between elements, so an empty span gives "".
    if (!tout.empty()) tout += catalogue.separateur_de_liste;
    tout += e;
  }
  return tout;
}

std::string raisons_regroupees(std::span<const EchecDUneCapture> echecs, const Textes& catalogue, Regroupement quoi) {
  // Enough to tell a reason's captures by, few and short enough that the message reads at a
  // glance: the groups said stop at three, or before the one that would take them past
  // LONGUEUR_DES_RAISONS bytes (the first is always said).
  constexpr std::size_t NOMS_CITES = 3;
  constexpr std::size_t RAISONS_CITEES = 3;
  constexpr std::size_t LONGUEUR_DES_RAISONS = 400;
  struct Raison {
    std::string_view cause;
    std::string_view raison;  // of its first capture, said while the others give the same
    bool la_meme = true;
    std::vector<std::string_view> noms;
  };
  std::vector<Raison> raisons;
  // Failures are grouped by cause, using the reason when the cause is empty. A group keeps its
  // first reason, and la_meme turns false once another reason appears; the cause is then said
  // instead.
  for (const EchecDUneCapture& e : echecs) {
    const std::string_view cause = e.cause.empty() ? e.raison : e.cause;
    auto r = std::find_if(raisons.begin(), raisons.end(), [&](const Raison& r) { return r.cause == cause; });
    if (r == raisons.end()) r = raisons.insert(raisons.end(), Raison{cause, e.raison, true, {}});
    else if (r->raison != e.raison) r->la_meme = false;
    r->noms.push_back(e.nom);
  }
  // The causes that concern the most are the ones said, whatever the order they were met in.
  std::stable_sort(raisons.begin(), raisons.end(),
                   [](const Raison& a, const Raison& b) { return a.noms.size() > b.noms.size(); });
  const bool dossiers = quoi == Regroupement::Dossiers;
  std::vector<std::string> dites;
  std::size_t longueur = 0;
  std::size_t nommes = 0;  // the captures (or folders) of the groups said
  std::size_t i = 0;
  for (; i < raisons.size() && i < RAISONS_CITEES; ++i) {
    const Raison& r = raisons[i];
    std::string dite = raison_citee(r.la_meme ? r.raison : r.cause);
    // A group of one is said by its reason alone. Larger groups list at most three names: five
    // names give three plus et_n_autres(…, 2). Folder names are not put in quotes.
    if (r.noms.size() > 1) {
      std::string noms;
      for (std::size_t j = 0; j < r.noms.size() && j < NOMS_CITES; ++j) {
        if (j > 0) noms += ", ";
        noms += dossiers ? nom_cite(r.noms[j]) : catalogue.guillemets(nom_cite(r.noms[j]));
      }
      if (r.noms.size() > NOMS_CITES) noms = catalogue.et_n_autres(noms, r.noms.size() - NOMS_CITES);
      dite = (dossiers ? catalogue.raison_de_plusieurs_dossiers : catalogue.raison_de_plusieurs)(dite, r.noms.size(),
                                                                                                 noms);
    }
    // The first group is always said, even past 400 bytes. After that the loop stops at the first
    // group that would overflow, and shorter ones after it are not tried.
    if (i > 0 && longueur + dite.size() > LONGUEUR_DES_RAISONS) break;
    longueur += dite.size();
    nommes += r.noms.size();
    dites.push_back(std::move(dite));
  }
  std::string tout = joindre_en_liste(dites, catalogue);
  // The leftover count is every failure not in a said group. For groups of 6, 3 and 1 where the
  // third is dropped, this gives 10 − 9 = 1.
  if (raisons.size() > i)
    tout = (dossiers ? catalogue.et_n_autres_dossiers : catalogue.et_n_autres_captures)(tout, echecs.size() - nommes);
  return tout;
}

std::string nom_cite(std::string_view nom) { return abreger(nom, LONGUEUR_D_UN_NOM_CITE); }
std::string raison_citee(std::string_view raison) { return abreger(raison, LONGUEUR_D_UNE_RAISON_CITEE); }

std::string texte_chemin_et_erreur(const std::filesystem::path& chemin, const std::error_code& erreur) {
  return formater_libelle_valeur(chemin, erreur);
}

std::string titre_de_mois(std::string_view cle) { return titre_de_mois_avec(cle, textes()); }

std::string titre_de_mois_avec(std::string_view cle, const Textes& catalogue) {
  // Bytes 0..3 are passed on as the year and byte 4 is skipped. The rest, after an optional '+',
  // must be digits from 1 to 12; otherwise the key is returned unchanged.
  if (cle.size() < 6) return std::string(cle);
  // The year ends at byte 4 and the month starts at byte 5: both must begin a character.
  const auto suite = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  if (suite(cle[4]) || suite(cle[5])) return std::string(cle);
  std::string_view mois = cle.substr(5);
  if (mois.starts_with('+')) mois.remove_prefix(1);
  if (mois.empty()) return std::string(cle);
  std::uint64_t numero = 0;
  // The loop rejects anything but digits, which from_chars alone would stop at without failing. An
  // overlong digit string makes from_chars report overflow, so the key is returned.
  for (char c : mois)
    if (c < '0' || c > '9') return std::string(cle);
  const auto r = std::from_chars(mois.data(), mois.data() + mois.size(), numero);
  if (r.ec != std::errc() || numero < 1 || numero > 12) return std::string(cle);
  return catalogue.mois_et_annee(static_cast<std::uint16_t>(numero), cle.substr(0, 4));
}

std::string_view nom_du_genre_de_cadre(unsigned genre) {
  const Textes& t = textes();
  // Kinds 0..5 are named here; any other value gives an empty view.
  switch (genre) {
    case 0: return t.cadre_aucun;
    case 1: return t.cadre_filet;
    case 2: return t.cadre_ombre;
    case 3: return t.cadre_dechire;
    case 4: return t.cadre_relief;
    case 5: return t.cadre_passe_partout;
    default: return {};
  }
}

std::string_view nom_de_taille_de_cadre(unsigned genre, unsigned niveau) {
  const Textes& t = textes();
  // Levels above 2 draw as 2. An unknown kind gives three empty views, so noms[n] is empty.
  const unsigned n = niveau > 2 ? 2 : niveau;
  const std::array<std::string_view, 3> noms = [&]() -> std::array<std::string_view, 3> {
    switch (genre) {
      case 1: return {t.filet_fin, t.filet_moyen, t.filet_epais};
      case 2: return {t.ombre_legere, t.ombre_moyenne, t.ombre_forte};
      case 3: return {t.dechirure_fine, t.dechirure_moyenne, t.dechirure_profonde};
      case 4: return {t.cadre_etroit, t.cadre_moyen, t.cadre_large};
      case 5: return {t.marge_etroite, t.marge_moyenne, t.marge_large};
      default: return {};
    }
  }();
  return noms[n];
}

}  // namespace kestrani
