/*
 * Turns an Erreur into text in two forms: the display form, a French prefix chosen by variant
 * followed by the error's text, and the debug form, the variant's name with its text quoted or its
 * version. Both forms index fixed tables by the enum's value. The invariant stops print the debug
 * form to stderr before aborting.
 */
#include "erreur.hpp"

#include <cstdio>
#include <cstdlib>

namespace coeur {

namespace {

// Indexed by the Variante value, so its seven entries must follow the enum's order, as NOMS below
// must too. The second entry is never read, because afficher_erreur returns early for
// VersionInconnue.
constexpr std::string_view GABARITS[] = {
    "document illisible : ",
    "",  // VersionInconnue has its own layout
    "document invalide : ",
    "image d'origine refusée : ",
    "image : ",
    "filigrane : ",
    "configuration illisible : ",
};

constexpr std::string_view NOMS[] = {
    "Lecture", "VersionInconnue", "DocumentInvalide", "OrigineDifferente",
    "Image",   "Filigrane",       "Configuration",
};

}  // namespace

void citer_pour_debogage(std::string_view t, std::string& s) {
  s += '"';
  for (unsigned char c : t) {
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      case '\0': s += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          s += fmt::format("\\u{{{:x}}}", c);
        } else {
          s += static_cast<char>(c);
        }
    }
  }
  s += '"';
}

void afficher_erreur(const Erreur& e, std::string& s) {
  if (e.variante == Erreur::Variante::VersionInconnue) {
    s += fmt::format(
        "document en version {} du format, inconnue de cet outil (il lit les versions 1 à {}) : il "
        "n'est pas rendu, plutôt que rendu sans ce que cette version y a ajouté",
        e.version, VERSION_DOCUMENT_MAX);
    return;
  }
  s += GABARITS[static_cast<int>(e.variante)];
  s += e.texte;
}

std::string afficher_erreur(const Erreur& e) {
  std::string s;
  afficher_erreur(e, s);
  return s;
}

void deboguer_erreur(const Erreur& e, std::string& s) {
  s += NOMS[static_cast<int>(e.variante)];
  s += '(';
  if (e.variante == Erreur::Variante::VersionInconnue) {
    s += fmt::format("{}", e.version);
  } else {
    citer_pour_debogage(e.texte, s);
  }
  s += ')';
}

std::string deboguer_erreur(const Erreur& e) {
  std::string s;
  deboguer_erreur(e, s);
  return s;
}

void invariant_rompu(std::string_view enonce) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(enonce.size()), enonce.data());
  std::abort();
}

void invariant_rompu(std::string_view enonce, const Erreur& e) {
  std::string s(enonce);
  s += " : ";
  deboguer_erreur(e, s);
  invariant_rompu(s);
}

}  // namespace coeur
