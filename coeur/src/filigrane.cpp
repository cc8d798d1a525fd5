/*
 * Checks and stores a watermark. valider_filigrane runs the range checks of erreur_de_valeurs
 * first. It then shapes the text and builds its outline once, decodes the logo, and measures the
 * text at one pixel per em, packing all of it into a FiligraneVerifie. Logo bytes travel in JSON
 * as a base64 data URL and are checked as a PNG only through decoder_logo, which reads the size
 * the PNG header announces before decoding. The JSON readers fill a local value and assign it to
 * the target only when every field read.
 */
#include "filigrane.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <zlib.h>

#include "base64.hpp"
#include "json.hpp"

namespace coeur {

namespace {

// Counts Unicode scalar values; each byte of an ill-formed sequence counts as one. The
// indices are 64-bit: a text past 2 GiB must not wrap to a short or empty one.
std::size_t nombre_de_caracteres(std::string_view texte) {
  std::size_t n = 0;
  const auto* s = reinterpret_cast<const std::uint8_t*>(texte.data());
  const std::size_t longueur = texte.size();
  // U8_NEXT advances i past the sequence it reads, or past the bad bytes of an ill-formed one, so
  // the loop always ends; "é" counts as one though it takes two bytes.
  for (std::size_t i = 0; i < longueur;) {
    UChar32 c;
    U8_NEXT(s, i, longueur, c);
    ++n;
  }
  return n;
}

std::size_t nombre_de_lignes(std::string_view texte) {
  // Counts newline characters plus one: the empty text is one line, "a\nb" is two, and a trailing
  // newline adds an empty last line.
  return static_cast<std::size_t>(std::count(texte.begin(), texte.end(), '\n')) + 1;
}

// Reads four bytes as a big-endian unsigned value, the byte order of PNG chunk lengths and image
// sizes.
std::uint32_t grand_boutien(const std::uint8_t* o) {
  return std::uint32_t{o[0]} << 24 | std::uint32_t{o[1]} << 16 | std::uint32_t{o[2]} << 8 | o[3];
}

struct TailleAnnoncee {
  std::uint32_t largeur;
  std::uint32_t hauteur;
};

// The size in a PNG's header chunk when the signature, the chunk and its CRC are sound and
// both sides are ones a decoder accepts (1 to 2^31 − 1). Read before decoding, it keeps a
// small file that announces a huge image from ever reaching the decoder's allocations.
std::optional<TailleAnnoncee> taille_annoncee_png(std::span<const std::uint8_t> octets) {
  static constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr std::uint8_t IHDR[4] = {'I', 'H', 'D', 'R'};
  // signature, length, type, 13 bytes of data, CRC
  if (octets.size() < 8 + 4 + 4 + 13 + 4) return std::nullopt;
  const std::uint8_t* o = octets.data();
  if (!std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), o)) return std::nullopt;
  // Only an IHDR chunk of 13 data bytes placed right after the signature is read; its length sits
  // at offset 8 and its type at 12.
  if (grand_boutien(o + 8) != 13 || !std::equal(std::begin(IHDR), std::end(IHDR), o + 12)) {
    return std::nullopt;
  }
  // The CRC covers the chunk type and data, 17 bytes from offset 12, and is stored right after
  // them at offset 29 = 12 + 17.
  if (crc32(0, o + 12, 4 + 13) != grand_boutien(o + 29)) return std::nullopt;
  // Width at offset 16 and height at offset 20, the first eight data bytes.
  const TailleAnnoncee t{grand_boutien(o + 16), grand_boutien(o + 20)};
  constexpr std::uint32_t COTE_PNG_MAX = 0x7fffffff;
  if (t.largeur == 0 || t.hauteur == 0 || t.largeur > COTE_PNG_MAX || t.hauteur > COTE_PNG_MAX) {
    return std::nullopt;
  }
  return t;
}

Erreur erreur_logo_trop_grand(std::uint32_t largeur, std::uint32_t hauteur) {
  return Erreur::filigrane(fmt::format("logo de {} × {} pixels : {} au plus de chaque côté",
                                       largeur, hauteur, LOGO_COTE_MAX));
}

// "{name} de {value}{unit} : entre {low} et {high}{unit}" when the value is outside
// [bas, haut]; a NaN or an infinity is always outside.
std::optional<Erreur> hors_limites(std::string_view nom, float valeur, std::string_view unite,
                                   float bas, float haut) {
  if (valeur >= bas && valeur <= haut) return std::nullopt;
  return Erreur::filigrane(fmt::format("{} de {}{} : entre {} et {}{}", nom, afficher_f32(valeur),
                                       unite, afficher_f32(bas), afficher_f32(haut), unite));
}

// The checks of the values alone, in their order.
std::optional<Erreur> erreur_de_valeurs(const Filigrane& f) {
  // The opacity is an integer percent and is reported alone, before any other check; 0 gives
  // "opacité de 0 % : entre 1 et 100 %".
  if (f.opacite < 1 || f.opacite > 100) {
    return Erreur::filigrane(fmt::format("opacité de {} % : entre {} et {} %", f.opacite, 1, 100));
  }
  std::optional<Erreur> e;
  // Each later check runs only while e is still empty, so the first failing value is the one
  // reported: height, then angle, then spacing or margin, depending on the layout kind.
  if (const auto* fixe = std::get_if<Hauteur::Fixe>(&f.hauteur)) {
    e = hors_limites("hauteur", fixe->pixels, " pixels", 4, 2000);
  } else {
    e = hors_limites("hauteur", std::get<Hauteur::Relative>(f.hauteur).pourcent, " %", 1, 50);
  }
  if (!e) e = hors_limites("angle", f.angle, "°", -90, 90);
  if (!e) {
    if (const auto* mosaique = std::get_if<Disposition::Mosaique>(&f.disposition)) {
      e = hors_limites("écart", mosaique->ecart, " %", 0, 50);
    } else {
      e = hors_limites("marge", std::get<Disposition::Ancre>(f.disposition).marge, " %", 0, 25);
    }
  }
  if (e) return e;
  // Length and line counts come after the numeric ranges; a 301-character text fails here even
  // when it has five lines or fewer.
  const std::size_t caracteres = nombre_de_caracteres(f.texte);
  if (caracteres > FILIGRANE_CARACTERES_MAX) {
    return Erreur::filigrane(fmt::format("texte de {} caractères : {} au plus", caracteres,
                                         FILIGRANE_CARACTERES_MAX));
  }
  const std::size_t lignes = nombre_de_lignes(f.texte);
  if (lignes > FILIGRANE_LIGNES_MAX) {
    return Erreur::filigrane(
        fmt::format("texte de {} lignes : {} au plus", lignes, FILIGRANE_LIGNES_MAX));
  }
  return std::nullopt;
}

}  // namespace

std::string deboguer_logo(const Logo& logo) { return fmt::format("Logo({} octets)", logo.taille()); }

bool texte_blanc(std::string_view texte) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(texte.data());
  const std::size_t longueur = texte.size();
  for (std::size_t i = 0; i < longueur;) {
    UChar32 c;
    U8_NEXT(s, i, longueur, c);
    // U8_NEXT yields a negative c for an ill-formed sequence, which makes the text count as not
    // blank; an empty text never enters the loop and is blank.
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

bool filigrane_sans_dessin(const Filigrane& filigrane) {
  return !filigrane.logo && texte_blanc(filigrane.texte);
}

std::pair<std::uint8_t, std::uint8_t> colonne_et_ligne_d_ancre(Ancre ancre) {
  // Ancre values follow the grid row by row, so bas_gauche, index 6, gives column 0 and row 2.
  const auto indice = static_cast<std::uint8_t>(ancre);
  return {static_cast<std::uint8_t>(indice % 3), static_cast<std::uint8_t>(indice / 3)};
}

Resultat<FiligraneVerifie> valider_filigrane(const Filigrane& filigrane) {
  if (auto e = erreur_de_valeurs(filigrane)) return Echec(std::move(*e));

  FiligraneVerifie verifie;
  // A blank text is neither shaped nor measured, so mise_en_page_ stays empty and both unit sizes
  // stay 0.
  if (!texte_blanc(filigrane.texte)) {
    auto mise_en_page = mettre_en_page(filigrane.texte, filigrane.graisse);
    if (!mise_en_page) return Echec(erreur_texte_du_filigrane(mise_en_page.error()));
    // Builds the outline once so that a glyph whose outline cannot be read is refused now,
    // not in the middle of a drawing. Nothing to draw is fine (spaces only, say).
    if (auto chemin = chemin_du_texte(*mise_en_page, Point{0, 0}, 16); !chemin) {
      return Echec(erreur_texte_du_filigrane(chemin.error()));
    }
    verifie.mise_en_page_ = std::move(*mise_en_page);
  }
  // Only the decoded image is stored here; the logo's bytes stay in the copied Filigrane.
  if (filigrane.logo) {
    auto image = decoder_logo(filigrane.logo->octets());
    if (!image) return Echec(std::move(image.error()));
    verifie.image_du_logo_ = std::move(*image);
  }
  if (verifie.mise_en_page_) {
    const MesureDuTexte mesure = taille_du_texte(*verifie.mise_en_page_, 1);
    verifie.largeur_unitaire_ = mesure.largeur;
    verifie.hauteur_unitaire_ = mesure.hauteur;
  }
  // The watermark is copied in last, after every check has passed, so a failure returns no partly
  // filled value.
  verifie.filigrane_ = filigrane;
  return verifie;
}

Resultat<ImageRvba> decoder_logo(std::span<const std::uint8_t> octets) {
  // The byte count is tested first, before any parsing. 4 MiB is 4,194,304 bytes, and the message
  // gives both sizes in whole KiB, rounded down.
  if (octets.size() > LOGO_OCTETS_MAX) {
    return Echec(Erreur::filigrane(fmt::format("logo de {} Kio : il en faut {} au plus",
                                               octets.size() / 1024, LOGO_OCTETS_MAX / 1024)));
  }
  // A header that cannot be read yields no size, and the file goes on to the decoder to be judged
  // there; a sound header announcing 5000 × 10 is refused here without decoding.
  if (const auto t = taille_annoncee_png(octets);
      t && (t->largeur > LOGO_COTE_MAX || t->hauteur > LOGO_COTE_MAX)) {
    return Echec(erreur_logo_trop_grand(t->largeur, t->hauteur));
  }
  auto decode = decoder_png(octets);
  if (!decode) return Echec(Erreur::filigrane(fmt::format("logo : {}", decode.error())));
  ImageRvba image = std::move(decode->image);
  // Tested again after decoding, because a file whose header was skipped above reaches this point
  // with its size unchecked.
  if (image.largeur > LOGO_COTE_MAX || image.hauteur > LOGO_COTE_MAX) {
    return Echec(erreur_logo_trop_grand(image.largeur, image.hauteur));
  }
  return image;
}

Resultat<Logo> logo_depuis_png(std::vector<std::uint8_t> octets) {
  // Decodes only to prove the bytes make an acceptable logo; the pixels are dropped and the very
  // bytes given are kept.
  if (auto image = decoder_logo(octets); !image) return Echec(std::move(image.error()));
  return Logo(std::move(octets));
}

tl::expected<Logo, std::string> logo_depuis_url_de_donnees(std::string_view texte) {
  // Only this exact prefix is accepted, and everything after it is handed whole to the base64
  // decoder.
  if (!texte.starts_with(PREFIXE_URL_PNG)) {
    return tl::unexpected(
        fmt::format("un logo s'écrit « {}… », un PNG en base64", PREFIXE_URL_PNG));
  }
  auto octets = decoder_base64(texte.substr(PREFIXE_URL_PNG.size()));
  if (!octets) return tl::unexpected(fmt::format("logo : {}", octets.error()));
  return Logo(std::move(*octets));
}

std::string logo_en_url_de_donnees(const Logo& logo) {
  return encoder_base64(std::vector<std::uint8_t>(logo.octets().begin(), logo.octets().end()));
}

// ------------------------------------------------------------------ JSON forms

namespace {

// Names are indexed by the variant's index: Relative is alternative 0 and Fixe is 1. This matches
// ecrire_json's use of index() and the readers' variante == 0 test; NOMS_DISPOSITION follows the
// same rule with Ancre and then Mosaique.
constexpr std::string_view NOMS_HAUTEUR[] = {"relative", "fixe"};
constexpr UnionJson UNION_HAUTEUR{"Hauteur", "type", NOMS_HAUTEUR};
constexpr std::string_view NOMS_DISPOSITION[] = {"ancre", "mosaique"};
constexpr UnionJson UNION_DISPOSITION{"Disposition", "type", NOMS_DISPOSITION};

// Reads one variant's fields into `variante` (which `liste` points into) and, when they read,
// makes it the union's value.
template <class Union, class Variante>
StatutJson lire_variante(Union& cible, const Variante& variante, EntreeJson& champs,
                         std::string_view nom, std::initializer_list<ChampJson> liste) {
  // Assigns only on success, so a failed read leaves the union as it was.
  auto s = lire_enregistrement(champs, nom, liste);
  if (s) cible = variante;
  return s;
}

}  // namespace

StatutJson lire_json(EntreeJson& e, Ancre& ancre) { return lire_nom(e, "Ancre", NOMS_D_ANCRE, ancre); }

void ecrire_json(EcrivainJson& w, Ancre ancre) { ecrire_nom(w, NOMS_D_ANCRE, ancre); }

StatutJson lire_json(EntreeJson& e, Hauteur& hauteur) {
  return lire_union_etiquetee(
      e, UNION_HAUTEUR, [&](EntreeJson& champs, std::size_t variante) -> StatutJson {
        if (variante == 0) {
          Hauteur::Relative r;
          return lire_variante(hauteur, r, champs, "struct variant Hauteur::Relative",
                               {champ("pourcent", r.pourcent)});
        }
        // Any index other than 0 reads as Fixe, the only other name in NOMS_HAUTEUR.
        Hauteur::Fixe f;
        return lire_variante(hauteur, f, champs, "struct variant Hauteur::Fixe",
                             {champ("pixels", f.pixels)});
      });
}

void ecrire_json(EcrivainJson& w, const Hauteur& hauteur) {
  w.ouvrir_objet();
  ecrire_champ_etiquette(w, "type", NOMS_HAUTEUR[hauteur.index()]);
  if (const auto* fixe = std::get_if<Hauteur::Fixe>(&hauteur)) {
    ecrire_champ_f32(w, "pixels", fixe->pixels);
  } else {
    ecrire_champ_f32(w, "pourcent", std::get<Hauteur::Relative>(hauteur).pourcent);
  }
  fermer_objet_json(w);
}

StatutJson lire_json(EntreeJson& e, Disposition& disposition) {
  return lire_union_etiquetee(
      e, UNION_DISPOSITION, [&](EntreeJson& champs, std::size_t variante) -> StatutJson {
        if (variante == 0) {
          Disposition::Ancre a;
          return lire_variante(disposition, a, champs, "struct variant Disposition::Ancre",
                               {champ("ancre", a.ancre), champ("marge", a.marge)});
        }
        Disposition::Mosaique m;
        return lire_variante(disposition, m, champs, "struct variant Disposition::Mosaique",
                             {champ("ecart", m.ecart)});
      });
}

void ecrire_json(EcrivainJson& w, const Disposition& disposition) {
  w.ouvrir_objet();
  ecrire_champ_etiquette(w, "type", NOMS_DISPOSITION[disposition.index()]);
  if (const auto* mosaique = std::get_if<Disposition::Mosaique>(&disposition)) {
    ecrire_champ_f32(w, "ecart", mosaique->ecart);
  } else {
    const auto& ancree = std::get<Disposition::Ancre>(disposition);
    ecrire_champ(w, "ancre", ancree.ancre);
    ecrire_champ_f32(w, "marge", ancree.marge);
  }
  fermer_objet_json(w);
}

StatutJson lire_json(EntreeJson& e, Logo& logo) {
  // The logo must be a JSON string; its bytes are not checked as a PNG here.
  auto texte = e.lire_texte("a string");
  if (!texte) return tl::unexpected(std::move(texte.error()));
  auto lu = logo_depuis_url_de_donnees(*texte);
  // The message is passed through e.erreur, so it becomes a JSON reading error rather than a bare
  // string.
  if (!lu) return tl::unexpected(e.erreur(std::move(lu.error())));
  logo = std::move(*lu);
  return {};
}

void ecrire_logo(EcrivainJson& w, const Logo& logo) { w.texte(logo_en_url_de_donnees(logo)); }

StatutJson lire_json(EntreeJson& e, Filigrane& filigrane) {
  // Read into a fresh value and moved into the target only on success, so a failed read leaves the
  // target's earlier watermark untouched.
  Filigrane f;
  auto s = lire_enregistrement(
      e, "struct Filigrane",
      {champ("texte", f.texte).defaut(), champ("graisse", f.graisse), champ("couleur", f.couleur),
       champ("lisere", f.lisere), champ("logo", f.logo), champ("opacite", f.opacite),
       champ("hauteur", f.hauteur), champ("angle", f.angle),
       champ("disposition", f.disposition)});
  if (s) filigrane = std::move(f);
  return s;
}

void ecrire_json(EcrivainJson& w, const Filigrane& f) {
  w.ouvrir_objet();
  // An empty text is left out; it is the one field the reader marks with defaut().
  if (!f.texte.empty()) ecrire_champ_texte(w, "texte", f.texte);
  ecrire_champ(w, "graisse", f.graisse);
  ecrire_champ(w, "couleur", f.couleur);
  ecrire_champ(w, "lisere", f.lisere);
  ecrire_champ(w, "logo", f.logo);
  ecrire_champ_u8(w, "opacite", f.opacite);
  ecrire_champ(w, "hauteur", f.hauteur);
  ecrire_champ_f32(w, "angle", f.angle);
  ecrire_champ(w, "disposition", f.disposition);
  fermer_objet_json(w);
}

Erreur erreur_texte_du_filigrane(std::string_view message) {
  return Erreur::filigrane(fmt::format("texte : {}", message));
}

Erreur erreur_logo_reduit_a_rien() { return Erreur::filigrane("logo réduit à rien"); }

}  // namespace coeur
