// The JSON reader and writer of the core's files (documents, configuration).
//
// One engine, always configured the same way:
//   - writing: pretty form, two-space indent, keys in declaration order, a line feed at the end;
//   - reading: strict streaming over the text with line/column positions, one value only,
//     127 levels of nesting at most; records refuse unknown, repeated and missing keys and
//     are also accepted as the array of their values; unions tagged inside the object
//     ("type", "genre") read their tag wherever it stands.
//
// Reading goes through `EntreeJson`, a cursor on one value to read. It reads either straight
// from the text, or from the members that a tagged record held in a small tree while its tag
// was looked for ("contenu"). Record readers are written once and serve both; the engine
// applies the few rules that differ (numeric tags and name-value forms among held members,
// positions of held failures). Failures are `ErreurJson` values; `texte()` gives the whole
// message, " at line L column C" included.
//
// ---------------------------------------------------------------------------------------------
// HOW TO WRITE A RECORD (reader and writer). Readers are overloads of `lire_json(EntreeJson&,
// T&)`, writers of `ecrire_json(EcrivainJson&, const T&)`; the engine finds them by argument
// lookup, so `champ("cle", valeur)` works for every type that has one.
//
//   struct Origine { std::string fichier, sha256; std::uint32_t largeur = 0, hauteur = 0; };
//
//   StatutJson lire_json(EntreeJson& e, Origine& o) {
//     // "struct Origine" is the name in type messages; the array form adds " with 4 elements".
//     return lire_enregistrement(e, "struct Origine",
//                                {champ("fichier", o.fichier), champ("sha256", o.sha256),
//                                 champ("largeur", o.largeur), champ("hauteur", o.hauteur)});
//   }
//   void ecrire_json(EcrivainJson& w, const Origine& o) {
//     w.ouvrir_objet();
//     ecrire_champ_texte(w, "fichier", o.fichier);
//     ecrire_champ_texte(w, "sha256", o.sha256);
//     ecrire_champ_u32(w, "largeur", o.largeur);
//     ecrire_champ_u32(w, "hauteur", o.hauteur);
//     fermer_objet_json(w);
//   }
//
// Presence of a key:
//   champ("k", v)                 required (a std::optional<T> field is optional by itself:
//                                 missing key or null = absent; in the array form its element
//                                 must be there, null standing for absent)
//   champ("k", v).defaut()        may be missing, in the object and in the array form (the
//                                 field keeps the value it had: set the default before)
//   champ("k", [&](EntreeJson& e) { return lire_zone(e, m.zone); })
//                                 a field read by a function (add .defaut() / .optionnel())
// Writing an optional value: `ecrire_champ(w, "trace", r.trace)` leaves out an absent one.
// A value left out at its default: `if (c.marge != 0) ecrire_champ_u32(w, "marge", c.marge);`
//
// The header record (format and version, every other key skipped whatever its value):
//   Entete h;  auto s = lire_texte_json(texte, [&](EntreeJson& e) { return lire_json(e, h); });
//   (`lire_json(EntreeJson&, Entete&)` is below; it is `lire_enregistrement(..., ignorer_inconnues)`.)
//
// A name value (a union whose variants carry nothing):
//   inline constexpr std::string_view NOMS_RELIEF[] = {"saillant", "creux"};
//   StatutJson lire_json(EntreeJson& e, Relief& r) { return lire_nom(e, "Relief", NOMS_RELIEF, r); }
//   void ecrire_json(EcrivainJson& w, Relief r) { ecrire_nom(w, NOMS_RELIEF, r); }
//   (read straight: "saillant" or {"saillant": null}; among held members {"saillant": {}} too.)
//
// A tagged record with held members (annotations, mask patterns, frame edges, ...):
//   inline constexpr std::string_view NOMS_BORD[] = {"droit", "arrondi", "dechire"};
//   inline constexpr UnionJson UNION_BORD{"Bord", "genre", NOMS_BORD};
//   StatutJson lire_json(EntreeJson& e, Bord& b) {
//     return lire_union_etiquetee(e, UNION_BORD, [&](EntreeJson& champs, std::size_t variante)
//                                                     -> StatutJson {
//       switch (variante) {
//         case 0: b = Bord::Droit{}; return variante_sans_champ(champs);
//         case 1: {
//           Bord::Arrondi a;
//           auto s = lire_enregistrement(champs, "struct variant Bord::Arrondi",
//                                        {champ("rayon", a.rayon)});
//           if (s) b = a;
//           return s;
//         }
//         ...
//       }
//     });
//   }
//   void ecrire_json(EcrivainJson& w, const Bord& b) {
//     w.ouvrir_objet();
//     ecrire_champ_etiquette(w, "genre", NOMS_BORD[b.index()]);   // the tag first
//     ... the variant's fields ...
//     fermer_objet_json(w);
//   }
//   The engine reads the tag (a name; among held members also the variant's index), keeps
//   the other members, and hands them to the variant reader as `champs` (an object or, for
//   the array form ["arrondi", 12], the elements after the tag).
//
// A pair or short fixed array: `lire_n_uplet(e, "an array of length 2", {champ("x", p.x),
// champ("y", p.y)})`. A list: `champ("points", c.points)` (std::vector<T>, "a sequence").
//
// Whole texts:
//   Lu lu;
//   StatutJson s = lire_texte_json(texte, [&](EntreeJson& e) { return lire_json(e, lu); });
//   if (!s) return Echec(Erreur::lecture(s.error().texte()));
//   std::string t = ecrire_texte_json([&](EcrivainJson& w) { ecrire_json(w, document); });
//
// A check made while reading (a colour text, a mask zone) fails with its own message:
//   if (!ok) return tl::unexpected(e.erreur(message));   // the position is added by the engine
// ---------------------------------------------------------------------------------------------
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace coeur {

// ------------------------------------------------------------------ failures

// Where a failure was reported: line from 1, column = bytes read on that line.
struct PositionJson {
  std::size_t ligne = 1;
  std::size_t colonne = 0;
  bool operator==(const PositionJson&) const = default;
};

struct ErreurJson {
  std::string message;  // without the position
  PositionJson position;
  // "message at line L column C"
  std::string texte() const;
};

using StatutJson = tl::expected<void, ErreurJson>;
template <class T>
using ResultatJson = tl::expected<T, ErreurJson>;

// A reference to a callable, for callbacks that do not outlive the call that receives them.
template <class Signature>
class FonctionRef;
template <class R, class... A>
class FonctionRef<R(A...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FonctionRef> &&
             std::is_invocable_r_v<R, F&, A...>)
  FonctionRef(F&& f)  // NOLINT: implicit on purpose
      : objet_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        appel_([](void* o, A... a) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...);
        }) {}
  R operator()(A... a) const { return appel_(objet_, std::forward<A>(a)...); }

 private:
  void* objet_;
  R (*appel_)(void*, A...);
};

// ------------------------------------------------------------------ numbers and texts

// The shortest decimal digits that read back to the same value (at most 9 for a float,
// 17 for a double) and the decimal exponent of the first one: value = 0.d1d2...dn × 10^(exposant+1),
// that is d1.d2...dn × 10^exposant. Only for finite, non-zero magnitudes.
struct ChiffresDecimaux {
  char chiffres[20];
  int nombre = 0;
  int exposant = 0;
};
ChiffresDecimaux chiffres_courts(float magnitude);
ChiffresDecimaux chiffres_courts(double magnitude);

// A 32-bit float as the files write it: 10.0, 0.5, 0.33333334, 0.000001, 1e-7, 1.5e+13, -0.0;
// "null" for NaN and infinities. Appends to `sortie` without allocating beyond it.
void ecrire_f32_json(float valeur, std::string& sortie);

// A 32-bit float as messages show it: shortest form without exponent nor trailing ".0"
// (12.5, 10, -3, 0.1, -0), and NaN, inf, -inf.
std::string afficher_f32(float valeur);
void afficher_f32(float valeur, std::string& sortie);

// A 64-bit float as type messages show what was found: no exponent, ".0" when whole (2.0).
std::string afficher_f64_trouve(double valeur);

// Lists of names in messages: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string liste_de_noms(std::span<const std::string_view> noms);

// ------------------------------------------------------------------ writer

class EcrivainJson {
 public:
  EcrivainJson();  // empty buffer, capacity 128

  // Containers. The value written next inside an array gets its separator by itself; inside
  // an object each value follows `cle`.
  void ouvrir_objet();
  void fermer_objet();
  void ouvrir_tableau();
  void fermer_tableau();
  // The key of the next member: separator, line feed, indentation, "key": .
  void cle(std::string_view cle);

  // Values.
  void texte(std::string_view valeur);
  void entier(std::uint64_t valeur);
  void entier_signe(std::int64_t valeur);
  void f32(float valeur);  // null when not finite
  void booleen(bool valeur);
  void nul();

  const std::string& tampon() const { return sortie_; }
  std::string prendre() && { return std::move(sortie_); }

 private:
  void avant_valeur();
  void indenter();
  std::string sortie_;
  // One entry per open container: bit 0 = array, bit 1 = a member has been written.
  std::vector<std::uint8_t> pile_;
};

inline void fermer_objet_json(EcrivainJson& w) { w.fermer_objet(); }

// Value writers; records and unions add their own overloads.
inline void ecrire_json(EcrivainJson& w, std::string_view v) { w.texte(v); }
inline void ecrire_json(EcrivainJson& w, const std::string& v) { w.texte(v); }
inline void ecrire_json(EcrivainJson& w, const char* v) { w.texte(v); }
inline void ecrire_json(EcrivainJson& w, std::uint8_t v) { w.entier(v); }
inline void ecrire_json(EcrivainJson& w, std::uint32_t v) { w.entier(v); }
inline void ecrire_json(EcrivainJson& w, std::uint64_t v) { w.entier(v); }
inline void ecrire_json(EcrivainJson& w, std::int32_t v) { w.entier_signe(v); }
inline void ecrire_json(EcrivainJson& w, float v) { w.f32(v); }
template <class B>
  requires std::is_same_v<B, bool>
void ecrire_json(EcrivainJson& w, B v) {
  w.booleen(v);
}
template <class T>
void ecrire_json(EcrivainJson& w, const std::vector<T>& liste) {
  w.ouvrir_tableau();
  for (const T& element : liste) ecrire_json(w, element);
  w.fermer_tableau();
}

// One member: key then value. An absent optional value writes nothing at all.
template <class T>
void ecrire_champ(EcrivainJson& w, std::string_view cle, const T& valeur) {
  w.cle(cle);
  ecrire_json(w, valeur);
}
template <class T>
void ecrire_champ(EcrivainJson& w, std::string_view cle, const std::optional<T>& valeur) {
  if (valeur) ecrire_champ(w, cle, *valeur);
}
inline void ecrire_champ_texte(EcrivainJson& w, std::string_view cle, std::string_view v) {
  w.cle(cle);
  w.texte(v);
}
inline void ecrire_champ_etiquette(EcrivainJson& w, std::string_view cle, std::string_view v) {
  ecrire_champ_texte(w, cle, v);
}
inline void ecrire_champ_u32(EcrivainJson& w, std::string_view cle, std::uint32_t v) {
  w.cle(cle);
  w.entier(v);
}
inline void ecrire_champ_u8(EcrivainJson& w, std::string_view cle, std::uint8_t v) {
  w.cle(cle);
  w.entier(v);
}
inline void ecrire_champ_i32(EcrivainJson& w, std::string_view cle, std::int32_t v) {
  w.cle(cle);
  w.entier_signe(v);
}
inline void ecrire_champ_f32(EcrivainJson& w, std::string_view cle, float v) {
  w.cle(cle);
  w.f32(v);
}
inline void ecrire_champ_booleen(EcrivainJson& w, std::string_view cle, bool v) {
  w.cle(cle);
  w.booleen(v);
}

// A name value: the variant's name as a string.
template <class E>
void ecrire_nom(EcrivainJson& w, std::span<const std::string_view> noms, E valeur) {
  w.texte(noms[static_cast<std::size_t>(valeur)]);
}

// A whole file: the top value at depth 0, then one line feed.
std::string ecrire_texte_json(FonctionRef<void(EcrivainJson&)> ecrire);

// ------------------------------------------------------------------ reader

enum class GenreJson : std::uint8_t { nul, booleen, nombre, texte, tableau, objet };

// A number as read: an integer without fraction nor exponent is held as unsigned (0 and up)
// or as negative; any other number (and an integer beyond 64 bits, and -0) as a double.
struct NombreJson {
  enum class Nature : std::uint8_t { positif, negatif, flottant };
  Nature nature = Nature::positif;
  std::uint64_t positif = 0;
  std::int64_t negatif = 0;
  double flottant = 0;
  // "integer `5`", "floating point `2.0`": how type and value messages show it.
  std::string trouve() const;
};

class ContenuJson;  // the held members of a tagged record (internal tree)

// A cursor on the value(s) to read. Record readers mostly use the helpers below
// (lire_enregistrement, lire_union_etiquetee, lire_nom, lire_n_uplet, lire_json overloads);
// the primitives serve values of a shape of their own.
class EntreeJson {
 public:
  // Straight from a whole text (see lire_texte_json for the whole-text rules).
  explicit EntreeJson(std::string_view texte);
  ~EntreeJson();
  EntreeJson(const EntreeJson&) = delete;
  EntreeJson& operator=(const EntreeJson&) = delete;

  // True when reading held members of a tagged record rather than the text itself.
  bool contenu() const { return contenu_ != nullptr; }

  // The kind of the next value (nothing is consumed but white space).
  ResultatJson<GenreJson> regarder();
  // Consumes a null if one comes next; tells whether it did.
  ResultatJson<bool> lire_nul_eventuel();

  // Each reads a value of its kind, or fails with "invalid type: <found>, expected <attendu>".
  ResultatJson<bool> lire_booleen(std::string_view attendu);
  ResultatJson<NombreJson> lire_nombre(std::string_view attendu);
  // The view stays valid until the next reading call.
  ResultatJson<std::string_view> lire_texte(std::string_view attendu);

  // Objects: ouvrir_objet, then cle_suivante until it gives no key (the closing brace is then
  // consumed); after each key, read or skip its value. The key view stays valid until the
  // value is read.
  StatutJson ouvrir_objet(std::string_view attendu);
  ResultatJson<std::optional<std::string_view>> cle_suivante();
  // Arrays: ouvrir_tableau, then element_suivant until false (the bracket is then consumed).
  StatutJson ouvrir_tableau(std::string_view attendu);
  ResultatJson<bool> element_suivant();
  // Among held members, the number of elements of the array just opened that are still to be
  // read (a capacity hint); 0 straight from the text, where it is not known.
  std::size_t elements_annonces() const;
  // After reading exactly `lus` elements of an array that must end there: closes it, or fails
  // (straight from the text: "trailing characters"; among held members: "invalid length N,
  // expected `lus` elements in sequence").
  StatutJson fermer_tableau_apres(std::size_t lus);
  // Reads and drops one value (syntax still checked).
  StatutJson passer();

  // A failure positioned where the reader stands (among held members: where the text reader
  // stood after the tagged record).
  ErreurJson erreur(std::string message) const;
  // "invalid type: <found>, expected <attendu>", reading a scalar to describe it.
  ErreurJson type_invalide(std::string_view attendu);
  // "invalid value: <found>, expected <attendu>".
  ErreurJson valeur_invalide(std::string_view trouve, std::string_view attendu) const;

  // ----- engine internals (used by the helpers below)
  struct Interne;
  friend struct Interne;

 private:
  // Held members; failures are placed at byte `index` of `texte` (past the tagged record).
  EntreeJson(const ContenuJson& contenu, std::size_t noeud, std::size_t saut,
             std::string_view texte, std::size_t index);

  // Straight from the text (among held members: the text and where the reader stood).
  std::string_view t_;
  std::size_t i_ = 0;
  std::uint32_t profondeur_ = 0;
  bool deux_points_ = false;    // a key was read, its ":" is still to come
  std::uint64_t premier_[2] = {0, 0};  // per depth: no element/member read yet
  std::string tampon_;          // strings with escapes
  std::unique_ptr<ContenuJson> retenu_;  // held members of the tagged record being read

  // Among held members.
  const ContenuJson* contenu_ = nullptr;
  std::size_t suivant_ = 0;  // node read next, or npos between members
  struct Niveau {
    std::size_t prochain;  // node of the next child
    std::uint32_t restants;
    std::uint32_t ordinal;  // rank of the next child
    std::uint32_t saut;     // rank of the child to skip (the tag), or ~0
    bool objet;
  };
  std::vector<Niveau> niveaux_;
  std::size_t saut_racine_ = ~std::size_t{0};
};

// Reads one whole text: white space, one value read by `lecteur`, white space, nothing else
// (else "trailing characters"); an empty text fails.
StatutJson lire_texte_json(std::string_view texte, FonctionRef<StatutJson(EntreeJson&)> lecteur);

// ------------------------------------------------------------------ value readers

// The plain forms: u8, u32, i32 (integers only, in range), f32 (any number, nearest float),
// a boolean, a string. Records, unions and name values add their own overloads.
StatutJson lire_json(EntreeJson& e, std::uint8_t& v);
StatutJson lire_json(EntreeJson& e, std::uint32_t& v);
StatutJson lire_json(EntreeJson& e, std::int32_t& v);
StatutJson lire_json(EntreeJson& e, float& v);
StatutJson lire_json(EntreeJson& e, bool& v);
StatutJson lire_json(EntreeJson& e, std::string& v);

// null (straight or held) is absent; anything else is read as T.
template <class T>
StatutJson lire_json(EntreeJson& e, std::optional<T>& v) {
  auto nul = e.lire_nul_eventuel();
  if (!nul) return tl::unexpected(std::move(nul.error()));
  if (*nul) {
    v.reset();
    return {};
  }
  T valeur{};
  auto s = lire_json(e, valeur);
  if (!s) return s;
  v = std::move(valeur);
  return {};
}

// A JSON array ("a sequence"), each element read as T.
template <class T>
StatutJson lire_json(EntreeJson& e, std::vector<T>& v) {
  if (auto s = e.ouvrir_tableau("a sequence"); !s) return s;
  v.clear();
  v.reserve(e.elements_annonces());
  for (;;) {
    auto encore = e.element_suivant();
    if (!encore) return tl::unexpected(std::move(encore.error()));
    if (!*encore) return {};
    T element{};
    if (auto s = lire_json(e, element); !s) return s;
    v.push_back(std::move(element));
  }
}

// ------------------------------------------------------------------ records

enum class PresenceJson : std::uint8_t {
  requise,      // the key must be there
  optionnelle,  // a missing key is absent (the array form still needs the element)
  defaut,       // may be missing from the object and from the end of the array
};

class ChampJson {
 public:
  ChampJson(std::string_view nom, PresenceJson presence, void* objet,
            StatutJson (*lire)(void*, EntreeJson&))
      : nom_(nom), presence_(presence), objet_(objet), lire_(lire) {}

  ChampJson defaut() const {
    ChampJson c = *this;
    c.presence_ = PresenceJson::defaut;
    return c;
  }
  ChampJson optionnel() const {
    ChampJson c = *this;
    c.presence_ = PresenceJson::optionnelle;
    return c;
  }

  std::string_view nom() const { return nom_; }
  PresenceJson presence() const { return presence_; }
  StatutJson lire(EntreeJson& e) const { return lire_(objet_, e); }

 private:
  std::string_view nom_;
  PresenceJson presence_;
  void* objet_;
  StatutJson (*lire_)(void*, EntreeJson&);
};

template <class T>
struct EstOptionnel : std::false_type {};
template <class T>
struct EstOptionnel<std::optional<T>> : std::true_type {};

// A field read into `valeur` with its lire_json overload (optional when `valeur` is a
// std::optional).
template <class T>
  requires(!std::is_invocable_v<T&, EntreeJson&>)
ChampJson champ(std::string_view nom, T& valeur) {
  return ChampJson(nom, EstOptionnel<T>::value ? PresenceJson::optionnelle : PresenceJson::requise,
                   &valeur, [](void* o, EntreeJson& e) -> StatutJson {
                     return lire_json(e, *static_cast<T*>(o));
                   });
}
// A field read by a function (a lambda written inside the call that reads the record).
template <class F>
  requires std::is_invocable_r_v<StatutJson, F&, EntreeJson&>
ChampJson champ(std::string_view nom, F&& lecteur) {
  return ChampJson(nom, PresenceJson::requise,
                   const_cast<void*>(static_cast<const void*>(std::addressof(lecteur))),
                   [](void* o, EntreeJson& e) -> StatutJson {
                     return (*static_cast<std::remove_reference_t<F>*>(o))(e);
                   });
}

enum class InconnuesJson : std::uint8_t {
  refuser,  // an unknown key fails ("unknown field `x`, expected ...")
  ignorer,  // an unknown key is skipped with its value (the header record)
};

// A record: an object with the fields' keys in any order, or the array of their values in
// declaration order. `nom` is the record's name in messages ("struct Origine", "struct variant
// Annotation::Ligne"); the array form's name adds " with N elements".
StatutJson lire_enregistrement(EntreeJson& e, std::string_view nom,
                               std::initializer_list<ChampJson> champs,
                               InconnuesJson inconnues = InconnuesJson::refuser);

// A fixed array (a Point, a shadow offset): exactly the given elements; `nom` is the type's
// name in messages ("an array of length 2"). Too long: see fermer_tableau_apres.
StatutJson lire_n_uplet(EntreeJson& e, std::string_view nom,
                        std::initializer_list<ChampJson> elements);

// ------------------------------------------------------------------ tagged records

struct UnionJson {
  std::string_view nom;        // "Annotation": "internally tagged enum Annotation"
  std::string_view etiquette;  // the tag key: "type", "genre"
  std::span<const std::string_view> variantes;  // tag values in declaration order
};

// Reads the tag (straight from the text: a name; among held members: a name or the variant's
// index), holds the other members, then calls `lire_variante(champs, index)` where `champs`
// reads the held members: an object (object form) or the array of the elements after the tag.
StatutJson lire_union_etiquetee(EntreeJson& e, const UnionJson& u,
                                FonctionRef<StatutJson(EntreeJson&, std::size_t)> lire_variante);

// For a variant without fields: the object form ignores its other members; the array form
// fails when anything follows the tag.
StatutJson variante_sans_champ(EntreeJson& champs);

// ------------------------------------------------------------------ name values

// A name value: "nom" or {"nom": null} (held: {"nom": {}} too). `nom_enum` is the union's
// name ("Graisse": "enum Graisse" in type messages). Gives the variant's index.
StatutJson lire_nom_indice(EntreeJson& e, std::string_view nom_enum,
                           std::span<const std::string_view> noms, std::size_t& indice);
template <class E>
StatutJson lire_nom(EntreeJson& e, std::string_view nom_enum,
                    std::span<const std::string_view> noms, E& valeur) {
  std::size_t i = 0;
  auto s = lire_nom_indice(e, nom_enum, noms, i);
  if (s) valeur = static_cast<E>(i);
  return s;
}

// ------------------------------------------------------------------ header record

// Read first from a whole document or configuration text: "format" and "version" only,
// every other key of the top object skipped.
struct Entete {
  std::string format;
  std::uint32_t version = 0;
};
StatutJson lire_json(EntreeJson& e, Entete& entete);
ResultatJson<Entete> entete_depuis_texte_json(std::string_view texte);

// ------------------------------------------------------------------ message forms

std::string message_champ_inconnu(std::string_view cle, std::span<const std::string_view> noms);
std::string message_variante_inconnue(std::string_view nom, std::span<const std::string_view> noms);
std::string message_champ_manquant(std::string_view cle);   // "missing field `x`"
std::string message_champ_repete(std::string_view cle);     // "duplicate field `x`"
std::string message_longueur(std::size_t trouve, std::string_view attendu);  // "invalid length"

}  // namespace coeur
