/*
 * Reads and writes the configuration's versioned JSON text. Reading takes two passes. First the
 * header alone is parsed and its format and version are checked. Then the whole text is read into
 * a loose record, each optional key is checked against the version that introduced it, and the
 * watermark is validated before a Configuration is built. Writing picks the lowest version that
 * can hold the values. filigrane_a_appliquer then decides, for each moment, whether a watermark is
 * drawn.
 */
#include "configuration.hpp"

#include <algorithm>

namespace coeur {

namespace {

// Version that introduced each key added after the first.
constexpr std::uint32_t VERSION_DE_LANGUE = 2;
constexpr std::uint32_t VERSION_DE_MISE_A_JOUR = 3;

// The whole file as read, before its versions are checked.
struct Lue {
  std::string format;
  std::uint32_t version = 0;
  ReglageDuFiligrane filigrane;
  // Only whether the key is present matters to the version check: a present "langue" needs version
  // 2 or more.
  std::optional<std::string> langue;
  // Absent is read as automatique once the versions have been checked.
  std::optional<ModeDeMiseAJour> mise_a_jour;
};

// Every key is read here whatever the declared version; the version checks are done afterwards by
// lire_configuration.
StatutJson lire_json(EntreeJson& e, Lue& lue) {
  return lire_enregistrement(e, "struct Lue",
                             {champ("format", lue.format), champ("version", lue.version),
                              champ("filigrane", lue.filigrane), champ("langue", lue.langue),
                              champ("mise_a_jour", lue.mise_a_jour)});
}

ResultatJson<Lue> lue_depuis_texte(std::string_view texte) {
  Lue lue;
  auto s = lire_texte_json(texte, [&](EntreeJson& e) { return lire_json(e, lue); });
  if (!s) return tl::unexpected(std::move(s.error()));
  return lue;
}

// "fr" and "eng" pass; "FR", "f", "fr-ca" and the empty string fail, since only two or three ASCII
// letters a–z are accepted.
bool est_code_de_langue(std::string_view code) {
  return (code.size() == 2 || code.size() == 3) &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

Erreur champ_trop_recent(std::string_view cle, std::uint32_t version_du_champ,
                         std::uint32_t version_declaree) {
  return Erreur::configuration(fmt::format(
      "le champ « {} » est de la version {} du format, et la configuration se déclare en "
      "version {}",
      cle, version_du_champ, version_declaree));
}

}  // namespace

StatutJson lire_json(EntreeJson& e, ReglageDuFiligrane& reglage) {
  return lire_enregistrement(e, "struct ReglageDuFiligrane",
                             {champ("a_la_copie", reglage.a_la_copie),
                              champ("a_l_enregistrement", reglage.a_l_enregistrement),
                              champ("dessin", reglage.dessin)});
}

void ecrire_json(EcrivainJson& w, const ReglageDuFiligrane& reglage) {
  w.ouvrir_objet();
  ecrire_champ_booleen(w, "a_la_copie", reglage.a_la_copie);
  ecrire_champ_booleen(w, "a_l_enregistrement", reglage.a_l_enregistrement);
  ecrire_champ(w, "dessin", reglage.dessin);
  fermer_objet_json(w);
}

Resultat<Configuration> lire_configuration(std::string_view texte) {
  // The header alone first: a newer file is refused for its version, not for a key this
  // version does not know.
  auto entete = entete_depuis_texte_json(texte);
  if (!entete) return Echec(Erreur::configuration(entete.error().texte()));
  if (entete->format != FORMAT_CONFIGURATION) {
    return Echec(Erreur::configuration(fmt::format("le champ « format » vaut « {} », attendu « {} »",
                                                   entete->format, FORMAT_CONFIGURATION)));
  }
  const std::uint32_t version = entete->version;
  // With VERSION_CONFIGURATION_MAX at 3, a file declaring 4 is refused here, even if it only uses
  // keys that version 3 knows.
  if (version < 1 || version > VERSION_CONFIGURATION_MAX) {
    return Echec(Erreur::configuration(fmt::format(
        "version {} du format, inconnue de cet outil (il lit les versions 1 à {}) : elle n'est "
        "pas appliquée, plutôt qu'appliquée sans ce que cette version y a ajouté",
        version, VERSION_CONFIGURATION_MAX)));
  }

  // The text is parsed a second time, now with every key.
  auto lue = lue_depuis_texte(texte);
  if (!lue) return Echec(Erreur::configuration(lue.error().texte()));
  if (lue->langue) {
    if (version < VERSION_DE_LANGUE) {
      return Echec(champ_trop_recent("langue", VERSION_DE_LANGUE, version));
    }
    if (!est_code_de_langue(*lue->langue)) {
      return Echec(Erreur::configuration(fmt::format(
          "« {} » n'est pas un code de langue : deux ou trois lettres minuscules, comme « fr » "
          "ou « en »",
          *lue->langue)));
    }
  }
  // Example: "mise_a_jour" in a file declaring version 2 is refused with a message naming versions
  // 3 and 2.
  if (lue->mise_a_jour && version < VERSION_DE_MISE_A_JOUR) {
    return Echec(champ_trop_recent("mise_a_jour", VERSION_DE_MISE_A_JOUR, version));
  }

  // The format is the constant, already checked equal to the header's. A missing update mode
  // becomes automatique, which writing then leaves out.
  Configuration configuration{
      .format = std::string(FORMAT_CONFIGURATION),
      .filigrane = std::move(lue->filigrane),
      .langue = std::move(lue->langue),
      .mise_a_jour = lue->mise_a_jour.value_or(ModeDeMiseAJour::automatique),
  };
  // A watermark that cannot be drawn refuses the file even while both moments are off.
  if (auto verifie = valider_filigrane(configuration.filigrane.dessin); !verifie) {
    return Echec(std::move(verifie.error()));
  }
  return configuration;
}

std::string ecrire_configuration(const Configuration& c) {
  // Example: language "fr" with an automatic mode gives version 2; mode proposee gives 3 whether
  // or not a language is set; neither gives 1. The text written this way passes the version checks
  // when it is read back.
  const bool avec_mise_a_jour = c.mise_a_jour != ModeDeMiseAJour::automatique;
  const std::uint32_t version = avec_mise_a_jour ? VERSION_DE_MISE_A_JOUR
                                : c.langue       ? VERSION_DE_LANGUE
                                                 : 1;
  return ecrire_texte_json([&](EcrivainJson& w) {
    w.ouvrir_objet();
    ecrire_champ_texte(w, "format", c.format);
    ecrire_champ_u32(w, "version", version);
    ecrire_champ(w, "filigrane", c.filigrane);
    ecrire_champ(w, "langue", c.langue);
    // Left out when automatic, so a file at version 1 or 2 never holds a key that reading would
    // refuse.
    if (avec_mise_a_jour) ecrire_champ(w, "mise_a_jour", c.mise_a_jour);
    fermer_objet_json(w);
  });
}

// Both moments are off and the text is empty. With no language and an automatic mode, this
// configuration is written as version 1.
Configuration configuration_par_defaut() {
  return Configuration{
      .format = std::string(FORMAT_CONFIGURATION),
      .filigrane =
          ReglageDuFiligrane{
              .a_la_copie = false,
              .a_l_enregistrement = false,
              .dessin =
                  Filigrane{
                      .texte = {},
                      .graisse = Graisse::grasse,
                      .couleur = Couleur{0xff, 0xff, 0xff, 0xff},
                      .lisere = Couleur{0x11, 0x11, 0x11, 0xff},
                      .logo = std::nullopt,
                      .opacite = 70,
                      .hauteur = Hauteur::Relative{4.0f},
                      .angle = 0.0f,
                      .disposition = Disposition::Ancre{Ancre::bas_droite, 2.0f},
                  },
          },
      .langue = std::nullopt,
      .mise_a_jour = ModeDeMiseAJour::automatique,
  };
}

Resultat<std::optional<FiligraneVerifie>> filigrane_a_appliquer(const Configuration& configuration,
                                                                MomentDuFiligrane moment) {
  const ReglageDuFiligrane& reglage = configuration.filigrane;
  // Any moment other than copie is taken as enregistrement.
  const bool actif = moment == MomentDuFiligrane::copie ? reglage.a_la_copie
                                                        : reglage.a_l_enregistrement;
  // An inactive moment or an empty drawing returns an empty optional without validating the
  // watermark.
  if (!actif || filigrane_sans_dessin(reglage.dessin)) return std::optional<FiligraneVerifie>();
  auto verifie = valider_filigrane(reglage.dessin);
  if (!verifie) return Echec(std::move(verifie.error()));
  return std::optional<FiligraneVerifie>(std::move(*verifie));
}

}  // namespace coeur
