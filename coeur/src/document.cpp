/*
 * Reads, checks and writes annotation documents as JSON, and computes their format version,
 * limits, fingerprints and bounding boxes. `lire_document` runs in stages: size and comma-count
 * caps on the raw text, a header read that checks format and version, a full parse into `Lu`,
 * per-annotation version checks, and then `valider_document`. Writing derives the version from the
 * content through `version_du_document`, not from any stored number. The validation helpers each
 * return a bare detail string, and `valider_document` wraps it with the annotation number and
 * type. `boite_annotation` gives the drawn extent of one annotation, or nothing when that extent
 * is not finite.
 */
#include "document.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

#include "pastille.hpp"
#include "texte.hpp"

namespace coeur {

namespace {

// Merges several lambdas into one visitor for `std::visit`, so each variant alternative picks its
// own overload.
template <class... F>
struct Surcharges : F... {
  using F::operator()...;
};
// Deduction guide, so `Surcharges{lambda1, lambda2, ...}` deduces its bases from the lambdas
// without naming them.
template <class... F>
Surcharges(F...) -> Surcharges<F...>;

using Detail = tl::expected<void, std::string>;

// Builds the failing `Detail` used by the validation helpers; the caller adds the context before
// reporting it.
Detail echec(std::string message) { return tl::unexpected(std::move(message)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Annotations

std::string_view nom_du_type(const Annotation& a) { return NOMS_ANNOTATION[a.variante.index()]; }

// Lowest format version that can hold this annotation. `Etape` needs 2. A `Masque` needs 1 only
// when its zone is a `Rectangle` and its motif is not a `Pixelisation`; otherwise it needs 2.
// Example: a rectangle zone with a `Pixelisation` motif gives 2. Every other type gives 1.
std::uint32_t version_requise(const Annotation& a) {
  if (std::holds_alternative<Annotation::Etape>(a.variante)) return 2;
  if (const auto* m = std::get_if<Annotation::Masque>(&a.variante)) {
    const bool zone_v1 = std::holds_alternative<ZoneMasque::Rectangle>(m->zone.variante);
    const bool motif_v1 = !std::holds_alternative<GenreMasque::Pixelisation>(m->motif.variante);
    return zone_v1 && motif_v1 ? 1 : 2;
  }
  return 1;
}

namespace {

// Reads the variant V with `lire(v)` and stores it on success only.
template <class V, class F>
StatutJson lire_variante(Annotation& a, F&& lire) {
  V v;
  auto s = lire(v);
  if (s) a.variante = std::move(v);
  return s;
}

}  // namespace

// Reads one annotation from an object tagged by its "type" field. The index passed to the callback
// is the tag's position in `NOMS_ANNOTATION`, so the cases must follow that order.
// `ecrire_annotation` writes `NOMS_ANNOTATION[index()]`, so both sides rely on the variant's
// alternatives being listed in the same order as the names.
StatutJson lire_annotation(EntreeJson& e, Annotation& a) {
  static constexpr UnionJson UNION{"Annotation", "type", NOMS_ANNOTATION};
  return lire_union_etiquetee(e, UNION, [&](EntreeJson& c, std::size_t variante) -> StatutJson {
    switch (variante) {
      case 0:
        return lire_variante<Annotation::Ligne>(a, [&](auto& l) {
          return lire_enregistrement(
              c, "struct variant Annotation::Ligne",
              {champ("de", l.de), champ("vers", l.vers), champ("trace", l.trace)});
        });
      case 1:
        return lire_variante<Annotation::Fleche>(a, [&](auto& f) {
          return lire_enregistrement(
              c, "struct variant Annotation::Fleche",
              {champ("de", f.de), champ("vers", f.vers), champ("trace", f.trace)});
        });
      case 2:
        // Fields marked `.defaut()` may be absent from the JSON. Here a rectangle may come without
        // `trace` or without `fond`, and `forme_valable` later refuses one that has neither.
        return lire_variante<Annotation::Rectangle>(a, [&](auto& r) {
          return lire_enregistrement(c, "struct variant Annotation::Rectangle",
                                     {champ("zone", r.zone), champ("trace", r.trace).defaut(),
                                      champ("fond", r.fond).defaut()});
        });
      case 3:
        return lire_variante<Annotation::Ellipse>(a, [&](auto& r) {
          return lire_enregistrement(c, "struct variant Annotation::Ellipse",
                                     {champ("zone", r.zone), champ("trace", r.trace).defaut(),
                                      champ("fond", r.fond).defaut()});
        });
      case 4:
        return lire_variante<Annotation::Crayon>(a, [&](auto& t) {
          return lire_enregistrement(c, "struct variant Annotation::Crayon",
                                     {champ("points", t.points), champ("trace", t.trace)});
        });
      case 5:
        return lire_variante<Annotation::Surligneur>(a, [&](auto& t) {
          return lire_enregistrement(c, "struct variant Annotation::Surligneur",
                                     {champ("points", t.points), champ("trace", t.trace)});
        });
      case 6:
        return lire_variante<Annotation::Masque>(a, [&](auto& m) {
          return lire_enregistrement(c, "struct variant Annotation::Masque",
                                     {champ("zone", m.zone), champ("motif", m.motif)});
        });
      case 7:
        return lire_variante<Annotation::Texte>(a, [&](auto& t) {
          return lire_enregistrement(
              c, "struct variant Annotation::Texte",
              {champ("position", t.position), champ("texte", t.texte), champ("taille", t.taille),
               champ("couleur", t.couleur), champ("graisse", t.graisse),
               champ("contour", t.contour).defaut()});
        });
      // The ninth tag, `Etape`, falls into `default`. Any index the union reader hands over beyond
      // the eighth therefore reads as an `Etape`.
      default:
        return lire_variante<Annotation::Etape>(a, [&](auto& t) {
          return lire_enregistrement(
              c, "struct variant Annotation::Etape",
              {champ("numero", t.numero), champ("centre", t.centre), champ("taille", t.taille),
               champ("forme", t.forme), champ("couleur", t.couleur)});
        });
    }
  });
}

// Writes the tag first, then the fields of the held alternative. The three local lambdas share
// field layouts between alternatives with the same shape: `Ligne`/`Fleche`, `Rectangle`/`Ellipse`
// and `Crayon`/`Surligneur`.
void ecrire_annotation(EcrivainJson& w, const Annotation& a) {
  w.ouvrir_objet();
  ecrire_champ_etiquette(w, "type", NOMS_ANNOTATION[a.variante.index()]);
  const auto segment = [&](const Point& de, const Point& vers, const Trace& trace) {
    ecrire_champ(w, "de", de);
    ecrire_champ(w, "vers", vers);
    ecrire_champ(w, "trace", trace);
  };
  const auto forme = [&](const Rect& zone, const std::optional<Trace>& trace,
                         const std::optional<Couleur>& fond) {
    ecrire_champ(w, "zone", zone);
    ecrire_champ(w, "trace", trace);
    ecrire_champ(w, "fond", fond);
  };
  const auto trait = [&](const std::vector<Point>& points, const Trace& trace) {
    ecrire_champ(w, "points", points);
    ecrire_champ(w, "trace", trace);
  };
  std::visit(Surcharges{
                 [&](const Annotation::Ligne& l) { segment(l.de, l.vers, l.trace); },
                 [&](const Annotation::Fleche& f) { segment(f.de, f.vers, f.trace); },
                 [&](const Annotation::Rectangle& r) { forme(r.zone, r.trace, r.fond); },
                 [&](const Annotation::Ellipse& r) { forme(r.zone, r.trace, r.fond); },
                 [&](const Annotation::Crayon& t) { trait(t.points, t.trace); },
                 [&](const Annotation::Surligneur& t) { trait(t.points, t.trace); },
                 [&](const Annotation::Masque& m) {
                   ecrire_champ(w, "zone", m.zone);
                   ecrire_champ(w, "motif", m.motif);
                 },
                 [&](const Annotation::Texte& t) {
                   ecrire_champ(w, "position", t.position);
                   ecrire_champ_texte(w, "texte", t.texte);
                   ecrire_champ_f32(w, "taille", t.taille);
                   ecrire_champ(w, "couleur", t.couleur);
                   ecrire_champ(w, "graisse", t.graisse);
                   ecrire_champ(w, "contour", t.contour);
                 },
                 [&](const Annotation::Etape& t) {
                   ecrire_champ_u32(w, "numero", t.numero);
                   ecrire_champ(w, "centre", t.centre);
                   ecrire_champ_f32(w, "taille", t.taille);
                   ecrire_champ(w, "forme", t.forme);
                   ecrire_champ(w, "couleur", t.couleur);
                 },
             },
             a.variante);
  fermer_objet_json(w);
}

// ---------------------------------------------------------------------------------------------
// Document

StatutJson lire_json(EntreeJson& e, Origine& o) {
  // Every field of `Origine` is read here. Its path, hash and dimensions are checked later by
  // `valider_document`, not during reading.
  return lire_enregistrement(e, "struct Origine",
                             {champ("fichier", o.fichier), champ("sha256", o.sha256),
                              champ("largeur", o.largeur), champ("hauteur", o.hauteur)});
}

void ecrire_json(EcrivainJson& w, const Origine& o) {
  w.ouvrir_objet();
  ecrire_champ_texte(w, "fichier", o.fichier);
  ecrire_champ_texte(w, "sha256", o.sha256);
  ecrire_champ_u32(w, "largeur", o.largeur);
  ecrire_champ_u32(w, "hauteur", o.hauteur);
  fermer_objet_json(w);
}

StatutJson lire_json(EntreeJson& e, Provenance& p) {
  return lire_enregistrement(
      e, "struct Provenance",
      {champ("date", p.date), champ("application", p.application), champ("fenetre", p.fenetre)});
}

void ecrire_json(EcrivainJson& w, const Provenance& p) {
  w.ouvrir_objet();
  ecrire_champ_texte(w, "date", p.date);
  ecrire_champ(w, "application", p.application);
  ecrire_champ(w, "fenetre", p.fenetre);
  fermer_objet_json(w);
}

// `Lu` holds the raw top-level record, including `version`. `Document` has no version field, so
// the version read here only serves the checks in `lire_document`.
StatutJson lire_json(EntreeJson& e, Lu& lu) {
  return lire_enregistrement(e, "struct Lu",
                             {champ("format", lu.format), champ("version", lu.version),
                              champ("origine", lu.origine), champ("provenance", lu.provenance),
                              champ("annotations", lu.annotations), champ("cadre", lu.cadre)});
}

// A parse failure becomes the unexpected value of the result, and `lu` is then dropped.
ResultatJson<Lu> lu_depuis_texte(std::string_view texte) {
  Lu lu;
  if (auto s = lire_texte_json(texte, [&](EntreeJson& e) { return lire_json(e, lu); }); !s)
    return tl::unexpected(std::move(s.error()));
  return lu;
}

namespace {

// Values a document within the caps can have, told by the commas between them: two for each
// point (inside it and after it), and well under twenty for each annotation and for the rest.
// Reading holds every value of a record whose tag comes last: a text with more is refused
// before it is parsed.
constexpr std::size_t VALEURS_MAX = 2 * POINTS_MAX + 20 * ANNOTATIONS_MAX + 1000;

// Commas outside strings: the values of a JSON text, one or two short.
std::size_t virgules(std::string_view texte) {
  // Counts every comma outside string literals. Commas inside strings are skipped by the inner
  // loop below.
  std::size_t n = 0;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    if (texte[i] == ',') {
      ++n;
    } else if (texte[i] == '"') {
      // Skips a string's contents. A backslash jumps over the next character, so an escaped quote
      // does not end the string. An unterminated string runs to the end of the text, and no
      // further commas are counted.
      for (++i; i < texte.size() && texte[i] != '"'; ++i)
        if (texte[i] == '\\') ++i;
    }
  }
  return n;
}

}  // namespace

// The bound is inclusive: a text of exactly `DOCUMENT_OCTETS_MAX` bytes passes.
Resultat<void> verifier_taille_du_document(std::uint64_t octets) {
  if (octets <= DOCUMENT_OCTETS_MAX) return {};
  return Echec(Erreur::document_invalide(fmt::format(
      "le document dépasse {} octets, la taille la plus grande qu'il peut avoir", DOCUMENT_OCTETS_MAX)));
}

// The cheap checks run before any parsing. Byte size comes first, then the comma count, then a
// header-only read, so an unsupported format or version is reported as such rather than as a parse
// error on fields it does not know. Only after that is the whole text parsed. Version rules are
// checked next, and then the full document validation.
Resultat<Document> lire_document(std::string_view texte) {
  if (auto taille = verifier_taille_du_document(texte.size()); !taille) return Echec(std::move(taille.error()));
  // The comparison is `>=`, so a text with exactly `VALEURS_MAX` commas is refused too.
  if (virgules(texte) >= VALEURS_MAX)
    return Echec(Erreur::document_invalide(fmt::format(
        "plus de {} valeurs, plus qu'un document n'en a avec {} annotations et {} points au plus",
        VALEURS_MAX, ANNOTATIONS_MAX, POINTS_MAX)));
  auto entete = entete_depuis_texte_json(texte);
  if (!entete) return Echec(Erreur::lecture(entete.error().texte()));
  if (entete->format != FORMAT_DOCUMENT)
    return Echec(Erreur::lecture(fmt::format("le champ « format » vaut « {} », attendu « {} »",
                                             entete->format, FORMAT_DOCUMENT)));
  // Version 0 and any version above `VERSION_DOCUMENT_MAX` give `version_inconnue`, not a read
  // error.
  if (entete->version < 1 || entete->version > VERSION_DOCUMENT_MAX)
    return Echec(Erreur::version_inconnue(entete->version));

  auto lu_ou_erreur = lu_depuis_texte(texte);
  if (!lu_ou_erreur) return Echec(Erreur::lecture(lu_ou_erreur.error().texte()));
  Lu& lu = *lu_ou_erreur;
  // A document may declare a higher version than its content needs, but not a lower one. Example:
  // a `Masque` with a contour zone in a document declared as version 1 fails here, and the message
  // numbers the annotation from 1.
  for (std::size_t i = 0; i < lu.annotations.size(); ++i) {
    const Annotation& a = lu.annotations[i];
    const std::uint32_t requise = version_requise(a);
    if (requise > lu.version)
      return Echec(Erreur::document_invalide(fmt::format(
          "annotation n° {} ({}) : {} est de la version {} du format, et le document se déclare en "
          "version {}",
          i + 1, nom_du_type(a),
          std::holds_alternative<Annotation::Masque>(a.variante)
              ? "cette zone ou ce motif de masque"
              : "ce type",
          requise, lu.version)));
  }
  // A frame needs version 2 whatever the annotations are.
  if (lu.cadre && lu.version < 2)
    return Echec(Erreur::document_invalide(fmt::format(
        "le cadre est de la version {} du format, et le document se déclare en version {}", 2,
        lu.version)));

  // The declared version is dropped here. Writing computes it again from the content.
  Document document{std::move(lu.format), std::move(lu.origine), std::move(lu.provenance),
                    std::move(lu.annotations), std::move(lu.cadre)};
  if (auto v = valider_document(document); !v) return Echec(std::move(v.error()));
  return document;
}

std::string ecrire_document(const Document& d) {
  return ecrire_texte_json([&](EcrivainJson& w) {
    w.ouvrir_objet();
    ecrire_champ_texte(w, "format", d.format);
    // The version written is the lowest one the content allows. A document read as version 2 that
    // holds only version-1 annotations and no frame is written back as version 1.
    ecrire_champ_u32(w, "version", version_du_document(d));
    ecrire_champ(w, "origine", d.origine);
    ecrire_champ(w, "provenance", d.provenance);
    ecrire_champ(w, "annotations", d.annotations);
    ecrire_champ(w, "cadre", d.cadre);
    fermer_objet_json(w);
  });
}

// A frame settles it at 2 at once. Otherwise the result is the largest `version_requise` over the
// annotations, starting from 1, so an empty document is version 1.
std::uint32_t version_du_document(const Document& d) {
  if (d.cadre) return 2;
  std::uint32_t v = 1;
  for (const Annotation& a : d.annotations) v = std::max(v, version_requise(a));
  return v;
}

// With a frame, the layout comes from `disposition_du_cadre` on the original's size. Without one,
// it is the original's width and height with the last two fields set to 0.
DispositionDuCadre taille_aplatie(const Document& d) {
  if (d.cadre) return disposition_du_cadre(*d.cadre, d.origine.largeur, d.origine.hauteur);
  return DispositionDuCadre{d.origine.largeur, d.origine.hauteur, 0, 0};
}

// ---------------------------------------------------------------------------------------------
// Validation

namespace {

// `isfinite` refuses NaN and both infinities.
bool fini(float v) { return std::isfinite(v); }
bool fini(Point p) { return fini(p.x) && fini(p.y); }
// NaN fails `v > 0`, so NaN, zero, negatives and infinity are all refused.
bool positif_fini(float v) { return v > 0 && fini(v); }

constexpr float TAILLE_MAX = 10000;
constexpr const char* COORDONNEE_NON_FINIE = "une coordonnée n'est pas un nombre fini";

// Two separate checks give two messages: one for a non-positive or non-finite thickness, and one
// for a thickness above `EPAISSEUR_MAX`. A thickness equal to the maximum passes.
Detail epaisseur_positive(const Trace& t) {
  if (!positif_fini(t.epaisseur))
    return echec(
        fmt::format("épaisseur de trait {} : elle doit être positive", afficher_f32(t.epaisseur)));
  if (t.epaisseur > EPAISSEUR_MAX)
    return echec(fmt::format("épaisseur de trait {} : elle doit être d'au plus {} pixels",
                             afficher_f32(t.epaisseur), afficher_f32(EPAISSEUR_MAX)));
  return {};
}

// Accepts sizes in (0, `TAILLE_MAX`], so 10000 passes and 10000.5 fails.
Detail taille_valable(float taille) {
  if (positif_fini(taille) && taille <= TAILLE_MAX) return {};
  return echec(fmt::format("taille {} : elle doit être positive, et d'au plus {} pixels",
                           afficher_f32(taille), afficher_f32(TAILLE_MAX)));
}

// Finiteness is tested before equality, so a NaN endpoint gets the coordinate message. Comparing
// NaN with `==` would never find two endpoints confused.
Detail segment_valable(Point de, Point vers, const Trace& trace) {
  if (!fini(de) || !fini(vers)) return echec(COORDONNEE_NON_FINIE);
  if (de.x == vers.x && de.y == vers.y) return echec("ses deux extrémités sont confondues");
  return epaisseur_positive(trace);
}

// The zone must pass `verifier_rect_positif`, and at least one of outline or fill must be present.
// Only the outline's thickness is checked further. The fill colour is accepted as it is, with any
// alpha.
Detail forme_valable(const Rect& zone, const std::optional<Trace>& trace,
                     const std::optional<Couleur>& fond) {
  if (auto r = verifier_rect_positif(zone); !r) return r;
  if (!trace && !fond) return echec("ni contour ni fond : elle ne dessinerait rien");
  if (trace) return epaisseur_positive(*trace);
  return {};
}

// A stroke needs between 2 and `POINTS_PAR_TRAIT_MAX` points, bounds included. The count checks
// come before the per-point scan, so an oversized stroke is refused without scanning it.
Detail trait_valable(const std::vector<Point>& points, const Trace& trace) {
  if (points.size() < 2)
    return echec(fmt::format("{} point(s), il en faut au moins {}", points.size(), 2));
  if (points.size() > POINTS_PAR_TRAIT_MAX)
    return echec(fmt::format("{} points, plus que les {} qu'un trait peut avoir", points.size(),
                             POINTS_PAR_TRAIT_MAX));
  for (const Point& p : points)
    if (!fini(p)) return echec(COORDONNEE_NON_FINIE);
  return epaisseur_positive(trace);
}

// A contour zone needs between 3 and `POINTS_PAR_TRAIT_MAX` vertices. Every zone kind must cover
// at least one pixel of the largeur × hauteur image; otherwise the message gives the zone's pixel
// box.
Detail masque_valable(const Annotation::Masque& m, std::uint32_t largeur, std::uint32_t hauteur) {
  if (const auto* c = std::get_if<ZoneMasque::Contour>(&m.zone.variante)) {
    if (c->sommets.size() < 3)
      return echec(
          fmt::format("contour de {} sommet(s), il en faut au moins {}", c->sommets.size(), 3));
    if (c->sommets.size() > POINTS_PAR_TRAIT_MAX)
      return echec(fmt::format("contour de {} sommets, plus que les {} qu'un contour peut avoir",
                               c->sommets.size(), POINTS_PAR_TRAIT_MAX));
  }
  if (!zone_couvre_un_pixel(m.zone, largeur, hauteur)) {
    const RectPx b = boite_zone(m.zone);
    return echec(
        fmt::format("zone {} × {} en ({}, {}) : elle ne couvre aucun pixel d'une image de {} × {}",
                    b.largeur, b.hauteur, b.x, b.y, largeur, hauteur));
  }
  // A colour passes only when its alpha is exactly 255.
  const auto couleur_opaque = [](Couleur c) -> Detail {
    if (c.a == 255) return {};
    return echec(fmt::format(
        "couleur {} translucide : un masque est opaque, sans quoi il laisse voir ce qu'il couvre",
        couleur_en_texte(c)));
  };
  // The motif rules are: `Aplat` needs an opaque colour; `Mosaique` needs a grain of at least 1
  // and an opaque colour; `Pixelisation` needs a grain of at least 4, so a grain of 3 fails and 4
  // passes.
  return std::visit(Surcharges{
                        [&](const GenreMasque::Aplat& a) { return couleur_opaque(a.couleur); },
                        [&](const GenreMasque::Mosaique& mo) -> Detail {
                          if (mo.grain < 1)
                            return echec("mosaïque de grain 0 : il faut au moins 1 pixel");
                          return couleur_opaque(mo.couleur);
                        },
                        [&](const GenreMasque::Pixelisation& p) -> Detail {
                          if (p.grain >= 4) return {};
                          return echec(
                              fmt::format("pixelisation de grain {} : il faut au moins {} pixels, "
                                          "en deçà la zone se lit presque",
                                          p.grain, 4));
                        },
                    },
                    m.motif.variante);
}

// After the numeric checks, the text is laid out and turned into a path at the origin with scale
// 1, only to learn whether it can be drawn at all. A layout or path error is passed up as the
// detail. A text that lays out but yields no path, such as one made only of spaces, is refused
// because it would draw nothing.
Detail texte_valable(const Annotation::Texte& t) {
  if (!fini(t.position)) return echec(COORDONNEE_NON_FINIE);
  if (auto r = taille_valable(t.taille); !r) return r;
  if (t.contour)
    if (auto r = epaisseur_positive(*t.contour); !r) return r;
  const auto mise_en_page = mettre_en_page(t.texte, t.graisse);
  if (!mise_en_page) return echec(mise_en_page.error());
  const auto chemin = chemin_du_texte(*mise_en_page, Point{0, 0}, 1);
  if (!chemin) return echec(chemin.error());
  if (!*chemin) return echec("aucun signe visible : il ne dessinerait rien");
  return {};
}

// Building the badge's drawing is the test. Whatever `dessin_de_pastille` refuses for this number,
// size and shape becomes the detail. The drawing itself is thrown away.
Detail etape_valable(const Annotation::Etape& e) {
  if (!fini(e.centre)) return echec(COORDONNEE_NON_FINIE);
  if (auto r = taille_valable(e.taille); !r) return r;
  if (auto d = dessin_de_pastille(e.centre, e.numero, e.taille, e.forme); !d)
    return echec(d.error());
  return {};
}

// Only the mask check needs the image size. The other alternatives are checked on their own
// values.
Detail annotation_valable(const Annotation& a, std::uint32_t largeur, std::uint32_t hauteur) {
  return std::visit(
      Surcharges{
          [](const Annotation::Ligne& l) { return segment_valable(l.de, l.vers, l.trace); },
          [](const Annotation::Fleche& f) { return segment_valable(f.de, f.vers, f.trace); },
          [](const Annotation::Rectangle& r) { return forme_valable(r.zone, r.trace, r.fond); },
          [](const Annotation::Ellipse& e) { return forme_valable(e.zone, e.trace, e.fond); },
          [](const Annotation::Crayon& c) { return trait_valable(c.points, c.trace); },
          [](const Annotation::Surligneur& s) { return trait_valable(s.points, s.trace); },
          [&](const Annotation::Masque& m) { return masque_valable(m, largeur, hauteur); },
          [](const Annotation::Texte& t) { return texte_valable(t); },
          [](const Annotation::Etape& e) { return etape_valable(e); },
      },
      a.variante);
}

// The first rule of the original's path that fails, as its detail.
std::optional<std::string_view> faute_de_chemin(std::string_view chemin) {
  // Checks run in this order: empty path, backslash, absolute path (a leading "/" or a drive
  // letter followed by ":"), then each "/"-separated element. Example: "a//b.png" fails on its
  // empty middle element, and "img/" fails on the empty element after the trailing slash.
  if (chemin.empty()) return "vide";
  if (chemin.find('\\') != std::string_view::npos)
    return "il contient « \\ » : les dossiers se séparent par « / » sur tous les systèmes";
  const auto lettre = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (chemin.front() == '/' || (chemin.size() >= 2 && lettre(chemin[0]) && chemin[1] == ':'))
    return "absolu : il doit être relatif au dossier du document";
  std::string_view dernier;
  // Walks the elements and remembers the last one. Only that last element is tested against "..",
  // so "../captures/a.png" passes while "captures/.." does not.
  for (std::size_t debut = 0;;) {
    const std::size_t fin = chemin.find('/', debut);
    const std::string_view partie =
        chemin.substr(debut, fin == std::string_view::npos ? fin : fin - debut);
    if (partie.empty() || partie == ".") return "il contient un élément vide ou « . »";
    dernier = partie;
    if (fin == std::string_view::npos) break;
    debut = fin + 1;
  }
  if (dernier == "..") return "il désigne un dossier, pas un fichier";
  return std::nullopt;
}

// Exactly 64 characters from 0–9 and a–f. Any uppercase hex digit makes the string fail.
bool hexadecimal_minuscule_64(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

// Checks only the layout and the digits, not the ranges of the values. Positions 4 and 7 must be
// "-", 10 "T", and 13 and 16 ":". A 20-byte string must end in "Z". A 25-byte string must end in a
// "+hh:mm" or "-hh:mm" offset. Any other length, for example one with fractional seconds, is
// refused.
bool date_rfc3339_valide(std::string_view d) {
  if (d.size() < 20) return false;
  // The check for bytes below 0x80 runs first, over the whole string, so a multibyte character
  // anywhere makes it fail.
  if (!std::all_of(d.begin(), d.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return false;
  const auto chiffre = [&](std::size_t i) { return d[i] >= '0' && d[i] <= '9'; };
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (!chiffre(i)) return false;
  if (d[4] != '-' || d[7] != '-' || d[10] != 'T' || d[13] != ':' || d[16] != ':') return false;
  if (d.size() == 20) return d[19] == 'Z';
  return d.size() == 25 && (d[19] == '+' || d[19] == '-') && chiffre(20) && chiffre(21) &&
         d[22] == ':' && chiffre(23) && chiffre(24);
}

// Counts the points of `Crayon` and `Surligneur` strokes plus the vertices of mask contours. Other
// annotations add nothing.
std::size_t points_du_document(const Document& d) {
  std::size_t points = 0;
  for (const Annotation& a : d.annotations) {
    if (const auto* c = std::get_if<Annotation::Crayon>(&a.variante)) points += c->points.size();
    if (const auto* s = std::get_if<Annotation::Surligneur>(&a.variante)) points += s->points.size();
    if (const auto* m = std::get_if<Annotation::Masque>(&a.variante))
      if (const auto* c = std::get_if<ZoneMasque::Contour>(&m->zone.variante)) points += c->sommets.size();
  }
  return points;
}

// Counts bytes, not characters, of the `Texte` annotations only.
std::size_t octets_de_texte(const Document& d) {
  std::size_t octets = 0;
  for (const Annotation& a : d.annotations)
    if (const auto* t = std::get_if<Annotation::Texte>(&a.variante)) octets += t->texte.size();
  return octets;
}

// Checks the annotation count first, then the total points, then the text bytes. Each bound is
// inclusive, and the first one exceeded is the one reported.
Resultat<void> verifier_plafonds(const Document& d) {
  const auto invalide = [](std::string message) {
    return Echec(Erreur::document_invalide(std::move(message)));
  };
  if (d.annotations.size() > ANNOTATIONS_MAX)
    return invalide(fmt::format("{} annotations, plus que les {} qu'un document peut porter",
                                d.annotations.size(), ANNOTATIONS_MAX));
  const std::size_t points = points_du_document(d);
  if (points > POINTS_MAX)
    return invalide(fmt::format(
        "{} points dans les traits et les contours, plus que les {} qu'un document peut porter",
        points, POINTS_MAX));
  const std::size_t octets = octets_de_texte(d);
  if (octets > OCTETS_DE_TEXTE_MAX)
    return invalide(fmt::format("{} octets de texte, plus que les {} qu'un document peut porter",
                                octets, OCTETS_DE_TEXTE_MAX));
  return {};
}

// Checks the fields in order (format, original's path, hash, non-empty size, provenance date when
// there is a provenance), then the caps, then each annotation, then the frame. Because the caps
// come before the per-annotation checks, text layout only runs on documents within the caps. The
// first failure is returned, and annotations are numbered from 1.
Resultat<void> valider_document(const Document& d) {
  const auto invalide = [](std::string message) {
    return Echec(Erreur::document_invalide(std::move(message)));
  };
  if (d.format != FORMAT_DOCUMENT)
    return invalide(fmt::format("format « {} », attendu « {} »", d.format, FORMAT_DOCUMENT));
  if (const auto faute = faute_de_chemin(d.origine.fichier))
    return invalide(
        fmt::format("chemin de l'image d'origine « {} » : {}", d.origine.fichier, *faute));
  if (!hexadecimal_minuscule_64(d.origine.sha256))
    return invalide(
        "l'empreinte de l'image d'origine n'est pas un SHA-256 en hexadécimal minuscule");
  if (d.origine.largeur < 1 || d.origine.hauteur < 1)
    return invalide(
        fmt::format("image d'origine vide ({} × {})", d.origine.largeur, d.origine.hauteur));
  if (d.provenance && !date_rfc3339_valide(d.provenance->date))
    return invalide(
        fmt::format("date de provenance « {} » : attendue au format 2026-11-19T14:02:11+01:00",
                    d.provenance->date));
  if (auto r = verifier_plafonds(d); !r) return r;
  for (std::size_t i = 0; i < d.annotations.size(); ++i) {
    const Annotation& a = d.annotations[i];
    if (auto r = annotation_valable(a, d.origine.largeur, d.origine.hauteur); !r)
      return invalide(fmt::format("annotation n° {} ({}) : {}", i + 1, nom_du_type(a), r.error()));
  }
  if (d.cadre)
    if (auto r = valider_cadre(*d.cadre, d.origine.largeur, d.origine.hauteur); !r)
      return invalide(fmt::format("cadre : {}", r.error()));
  return {};
}

// ---------------------------------------------------------------------------------------------
// Fingerprints

std::string hex_minuscule(std::span<const std::uint8_t> octets) {
  // Each byte gives two characters, high nibble first. Example: 0xA7 gives `chiffres[10]` then
  // `chiffres[7]`, which is "a7".
  static constexpr char chiffres[] = "0123456789abcdef";
  std::string s;
  s.reserve(octets.size() * 2);
  for (std::uint8_t o : octets) {
    s.push_back(chiffres[o >> 4]);
    s.push_back(chiffres[o & 15]);
  }
  return s;
}

// One-shot OpenSSL digest. A failed call or a length other than 32 bytes goes to
// `invariant_rompu`. The lowercase hex result is what `hexadecimal_minuscule_64` expects and what
// `verifier_origine` compares against.
std::string empreinte_sha256(std::span<const std::uint8_t> octets) {
  unsigned char condense[EVP_MAX_MD_SIZE];
  unsigned int taille = 0;
  if (EVP_Digest(octets.data(), octets.size(), condense, &taille, EVP_sha256(), nullptr) != 1 ||
      taille != 32)
    invariant_rompu("le condensé SHA-256 se calcule toujours");
  return hex_minuscule(std::span<const std::uint8_t>(condense, taille));
}

Resultat<std::pair<Document, std::vector<Avertissement>>> nouveau_document(
    std::string fichier, std::span<const std::uint8_t> png) {
  // The PNG is decoded only to learn its dimensions. The hash is taken over the file's raw bytes,
  // not over the decoded pixels.
  auto decodee = decoder_png(png);
  if (!decodee) return Echec(std::move(decodee.error()));
  auto d = document_vierge(Origine{std::move(fichier), empreinte_sha256(png), decodee->image.largeur,
                                   decodee->image.hauteur});
  if (!d) return Echec(std::move(d.error()));
  // The decoder's warnings are handed back next to the new document, not stored in it.
  return std::pair{std::move(*d), std::move(decodee->avertissements)};
}

// A document with only its format and original set: no annotations, provenance or frame.
// Validation still refuses a bad path, a malformed hash or an empty image.
Resultat<Document> document_vierge(Origine origine) {
  Document d;
  d.format = FORMAT_DOCUMENT;
  d.origine = std::move(origine);
  if (auto v = valider_document(d); !v) return Echec(std::move(v.error()));
  return d;
}

// Hashes the given bytes and compares the two hex strings exactly. This only matches when the
// stored hash is in lowercase, which validation requires.
Resultat<void> verifier_origine(const Origine& origine, std::span<const std::uint8_t> octets) {
  std::string empreinte = empreinte_sha256(octets);
  if (empreinte == origine.sha256) return {};
  return Echec(Erreur::origine_differente(
      fmt::format("« {} » n'est pas l'image que ce document annote : empreinte {}, attendue {}",
                  origine.fichier, empreinte, origine.sha256)));
}

// First refuses dimensions that `verifier_pixels_decodables` rejects. It then bounds the file size
// by the largest PNG those dimensions allow. It returns that bound when the file fits, so the
// caller can reuse it as a limit.
Resultat<std::uint64_t> taille_max_de_l_original(const Origine& origine, std::uint64_t taille_du_fichier) {
  if (auto decodable = verifier_pixels_decodables(origine.largeur, origine.hauteur); !decodable)
    return Echec(std::move(decodable.error()));
  // Any depth and colour type of the image fits in the widest one.
  const std::uint64_t max = taille_max_d_un_png(EntetePng{origine.largeur, origine.hauteur, 16, 6, true});
  if (taille_du_fichier <= max) return max;
  return Echec(Erreur::origine_differente(
      fmt::format("« {} » n'est pas l'image que ce document annote : le fichier fait {} octets, plus "
                  "que les {} qu'un PNG de {} × {} peut faire",
                  origine.fichier, taille_du_fichier, max, origine.largeur, origine.hauteur)));
}

// ---------------------------------------------------------------------------------------------
// Boxes

namespace {

// Keeps a box only if all four of its numbers are finite. An infinite coordinate or size gives no
// box.
std::optional<Rect> boite_finie(Rect r) {
  if (fini(r.x) && fini(r.y) && fini(r.largeur) && fini(r.hauteur)) return r;
  return std::nullopt;
}

// Box of a set of points widened by m on every side. A NaN coordinate leaves no box wherever
// it stands: std::min and std::max would skip it past the first point.
template <class It>
std::optional<Rect> boite_de_points(It debut, It fin, float m) {
  // An empty range has no box. Example: points (0, 0) and (10, 4) with m = 1 give x = −1, y = −1,
  // width 12 and height 6.
  if (debut == fin) return std::nullopt;
  float min_x = debut->x, min_y = debut->y, max_x = debut->x, max_y = debut->y;
  for (It p = debut; p != fin; ++p) {
    if (std::isnan(p->x) || std::isnan(p->y)) return std::nullopt;
    min_x = std::min(min_x, p->x);
    min_y = std::min(min_y, p->y);
    max_x = std::max(max_x, p->x);
    max_y = std::max(max_y, p->y);
  }
  return Rect{min_x - m, min_y - m, (max_x - min_x) + 2 * m, (max_y - min_y) + 2 * m};
}

std::optional<Rect> boite_de_segment(Point de, Point vers, float m) {
  const Point points[] = {de, vers};
  return boite_de_points(std::begin(points), std::end(points), m);
}

// The outline is widened by half its thickness on every side. With no outline, the zone itself is
// the box.
Rect boite_de_forme(const Rect& z, const std::optional<Trace>& trace) {
  const float m = trace ? 0.5f * trace->epaisseur : 0.0f;
  return Rect{z.x - m, z.y - m, z.largeur + 2 * m, z.hauteur + 2 * m};
}

}  // namespace

// The result is the extent of what is drawn, with a margin that depends on the type. It is empty
// when the type cannot be laid out or drawn, or when any part of the box is not finite.
std::optional<Rect> boite_annotation(const Annotation& annotation) {
  const std::optional<Rect> boite = std::visit(
      Surcharges{
          [](const Annotation::Ligne& l) {
            return boite_de_segment(l.de, l.vers, 0.5f * l.trace.epaisseur);
          },
          [](const Annotation::Fleche& f) {
            // Arrows get a margin of twice the thickness, where a plain line gets half of it.
            return boite_de_segment(f.de, f.vers, 2 * f.trace.epaisseur);
          },
          [](const Annotation::Rectangle& r) -> std::optional<Rect> {
            return boite_de_forme(r.zone, r.trace);
          },
          [](const Annotation::Ellipse& e) -> std::optional<Rect> {
            return boite_de_forme(e.zone, e.trace);
          },
          [](const Annotation::Crayon& c) {
            return boite_de_points(c.points.begin(), c.points.end(), 0.5f * c.trace.epaisseur);
          },
          [](const Annotation::Surligneur& s) {
            return boite_de_points(s.points.begin(), s.points.end(), 0.5f * s.trace.epaisseur);
          },
          [](const Annotation::Masque& m) -> std::optional<Rect> {
            // A mask's box is its pixel box converted to floats, with no margin.
            const RectPx b = boite_zone(m.zone);
            return Rect{static_cast<float>(b.x), static_cast<float>(b.y),
                        static_cast<float>(b.largeur), static_cast<float>(b.hauteur)};
          },
          [](const Annotation::Texte& t) -> std::optional<Rect> {
            // If the layout fails there is no box. Otherwise the box starts at `position` and
            // grows by the whole contour thickness on every side.
            const auto mise_en_page = mettre_en_page(t.texte, t.graisse);
            if (!mise_en_page) return std::nullopt;
            const MesureDuTexte mesure = taille_du_texte(*mise_en_page, t.taille);
            const float c = t.contour ? t.contour->epaisseur : 0.0f;
            return Rect{t.position.x - c, t.position.y - c, mesure.largeur + 2 * c,
                        mesure.hauteur + 2 * c};
          },
          [](const Annotation::Etape& e) -> std::optional<Rect> {
            // Uses the box the badge's drawing reports. A badge that cannot be drawn has no box.
            const auto dessin = dessin_de_pastille(e.centre, e.numero, e.taille, e.forme);
            if (!dessin) return std::nullopt;
            return dessin->boite;
          },
      },
      annotation.variante);
  // Filters out boxes from the visitors that are not finite, for example from an infinite
  // coordinate or a huge thickness.
  return boite ? boite_finie(*boite) : std::nullopt;
}

}  // namespace coeur
