/*
 * Flattens a document by copying its original into a premultiplied surface, drawing each
 * annotation in document order, and converting the surface back to an image. dessiner_annotation
 * is the single entry point for one annotation. It sends each variant to a small drawing helper
 * and turns a text or step failure into a numbered DocumentInvalide message. aplatir_document runs
 * the checks in verifier_avant_aplatir before it touches a pixel. It then adds the watermark and
 * the frame, taking the frame from the original's own cache. aplatir_depuis_octets puts the same
 * pipeline behind validation and PNG loading.
 */
#include "rendu.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include <fmt/format.h>
#include <tl/expected.hpp>

#include "filigrane_dessin.hpp"
#include "motif.hpp"
#include "pastille.hpp"
#include "surface.hpp"
#include "texte.hpp"

namespace coeur {

namespace {

using Dessin = tl::expected<void, std::string>;

// A path through the points in order; nothing for fewer than two or a coordinate that is not
// finite.
std::optional<Chemin> chemin_par(std::span<const Point> points) {
  // The first point starts the path and each later point adds a straight segment.
  // chemin_dessinable then decides whether the result may be drawn.
  Chemin c;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i == 0) {
      c.deplacer(points[i].x, points[i].y);
    } else {
      c.ligne(points[i].x, points[i].y);
    }
  }
  return chemin_dessinable(std::move(c));
}

void dessiner_forme(Surface& s, const std::optional<Chemin>& chemin,
                    const std::optional<Trace>& trace, const std::optional<Couleur>& fond) {
  // Without a drawable path, neither the fill nor the outline is painted.
  if (!chemin) return;
  // The fill is painted before the outline, so the outline lies over the fill's edge.
  if (fond) remplir_sur_surface(s, *chemin, *fond);
  if (trace) tracer_sur_surface(s, *chemin, *trace, Bout::plat, Jointure::angle);
}

// The head is 4w long and 4w wide at its base; an arrow shorter than that is all head, L long
// and L wide, with no shaft.
void dessiner_fleche(Surface& s, const Annotation::Fleche& f) {
  const float w = f.trace.epaisseur;
  const float dx = f.vers.x - f.de.x, dy = f.vers.y - f.de.y;
  const float carre = dx * dx + dy * dy;
  // A zero-length arrow, or one whose squared length is NaN, fails this test and draws nothing.
  if (!(carre > 0)) return;
  const float l = std::sqrt(carre);
  // rapport shrinks the head only when the arrow is shorter than 4w. With w = 2 and l = 20,
  // rapport = 1 and the head is 8 long. With l = 4, rapport = 0.5 and the head is 4 long, the
  // whole arrow.
  const float rapport = std::min(l / (4 * w), 1.0f);
  const float tete = (4 * w) * rapport;
  const float ux = dx / l, uy = dy / l;
  // (cx, cy) is the centre of the head's base, tete back from the tip along the arrow's direction.
  const float cx = f.vers.x - tete * ux, cy = f.vers.y - tete * uy;
  // When rapport < 1, tete equals l, so no shaft is drawn.
  if (l > tete) {
    const Point tige[] = {f.de, {cx, cy}};
    if (auto c = chemin_par(tige)) tracer_sur_surface(s, *c, f.trace, Bout::plat, Jointure::ronde);
  }
  // demi is half the base width. With w = 2 and l = 4 it is 2, giving a base 4 wide, equal to L.
  const float demi = (w + w) * rapport;
  Chemin pointe;
  pointe.deplacer(f.vers.x, f.vers.y);
  // (−uy, ux) is perpendicular to the arrow, so the two base corners lie demi away on either side
  // of (cx, cy).
  pointe.ligne(cx - demi * uy, cy + demi * ux);
  pointe.ligne(cx + demi * uy, cy - demi * ux);
  pointe.fermer();
  // The head is a closed triangle filled in the stroke's colour, so it matches the shaft.
  if (auto c = chemin_dessinable(std::move(pointe))) remplir_sur_surface(s, *c, f.trace.couleur);
}

// The outline, twice its width, goes under the fill: the fill covers its inner half.
Dessin dessiner_texte(Surface& s, const Annotation::Texte& t) {
  auto mise_en_page = mettre_en_page(t.texte, t.graisse);
  if (!mise_en_page) return tl::unexpected(std::move(mise_en_page.error()));
  auto chemin = chemin_du_texte(*mise_en_page, t.position, t.taille);
  if (!chemin) return tl::unexpected(std::move(chemin.error()));
  // A layout with no drawable outline, such as blank text, succeeds and paints nothing.
  if (!*chemin) return {};
  if (t.contour) {
    tracer_sur_surface(s, **chemin, Trace{t.contour->couleur, 2 * t.contour->epaisseur}, Bout::rond,
                       Jointure::ronde);
  }
  remplir_sur_surface(s, **chemin, t.couleur);
  return {};
}

// Dark grey on a bright badge, white otherwise; the badge's alpha plays no part.
Couleur couleur_du_numero(Couleur badge) {
  // These are the Rec. 601 luma weights. Pure yellow (255, 255, 0) gives about 226 and gets dark
  // grey. Pure red gives about 76 and gets white.
  const float luminosite = 0.299f * static_cast<float>(badge.r) +
                           0.587f * static_cast<float>(badge.v) +
                           0.114f * static_cast<float>(badge.b);
  return luminosite > 160.0f ? Couleur{17, 17, 17, 255} : Couleur{255, 255, 255, 255};
}

Dessin dessiner_etape(Surface& s, const Annotation::Etape& e) {
  // The badge is filled first, then its number on top in a colour chosen for contrast with the
  // badge.
  auto dessin = dessin_de_pastille(e.centre, e.numero, e.taille, e.forme);
  if (!dessin) return tl::unexpected(std::move(dessin.error()));
  remplir_sur_surface(s, dessin->pastille, e.couleur);
  remplir_sur_surface(s, dessin->chiffres, couleur_du_numero(e.couleur));
  return {};
}

// Only texts and steps can fail, with a message.
Dessin dessiner_variante(Surface& s, std::span<const Annotation> annotations, std::size_t i) {
  return std::visit(
      [&](const auto& a) -> Dessin {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, Annotation::Ligne>) {
          const Point bouts[] = {a.de, a.vers};
          if (auto c = chemin_par(bouts)) {
            tracer_sur_surface(s, *c, a.trace, Bout::rond, Jointure::ronde);
          }
        } else if constexpr (std::is_same_v<T, Annotation::Fleche>) {
          dessiner_fleche(s, a);
        } else if constexpr (std::is_same_v<T, Annotation::Rectangle>) {
          std::optional<Chemin> chemin;
          // When rectangle rejects the zone, chemin stays empty and dessiner_forme paints nothing.
          if (auto r = rectangle(a.zone.x, a.zone.y, a.zone.largeur, a.zone.hauteur)) {
            chemin = chemin_dessinable(chemin_rectangle(*r));
          }
          dessiner_forme(s, chemin, a.trace, a.fond);
        } else if constexpr (std::is_same_v<T, Annotation::Ellipse>) {
          std::optional<Chemin> chemin;
          if (auto r = rectangle(a.zone.x, a.zone.y, a.zone.largeur, a.zone.hauteur)) {
            chemin = chemin_ovale(*r);
          }
          dessiner_forme(s, chemin, a.trace, a.fond);
        } else if constexpr (std::is_same_v<T, Annotation::Crayon>) {
          if (auto c = chemin_par(a.points)) {
            tracer_sur_surface(s, *c, a.trace, Bout::rond, Jointure::ronde);
          }
        } else if constexpr (std::is_same_v<T, Annotation::Surligneur>) {
          if (auto c = chemin_par(a.points)) surligner_sur_surface(s, *c, a.trace);
        } else if constexpr (std::is_same_v<T, Annotation::Masque>) {
          // Only the annotations after i are searched. The vector holds pointers into annotations
          // and is used only during this call.
          const std::vector<const ZoneMasque*> suivantes =
              zones_opaques_suivantes(annotations.subspan(i + 1));
          appliquer_masque(s, a.zone, a.motif, suivantes);
        } else if constexpr (std::is_same_v<T, Annotation::Texte>) {
          return dessiner_texte(s, a);
        } else {
          // Every alternative must be handled above. A new annotation type stops compilation here
          // until a branch is added for it.
          static_assert(std::is_same_v<T, Annotation::Etape>);
          return dessiner_etape(s, a);
        }
        // All branches that cannot fail reach this point and report success.
        return {};
      },
      annotations[i].variante);
}

// The annotations drawn in order on the premultiplied copy of the image, brought back to
// straight RGBA.
Resultat<ImageRvba> dessiner_annotations(const ImageRvba& image,
                                         std::span<const Annotation> annotations) {
  // Nothing to draw: the round trip through the surface would give every pixel back unchanged.
  if (annotations.empty()) return image;
  // The image is premultiplied into a new surface. A failure here returns before anything is
  // drawn.
  Resultat<Surface> surface = image_en_surface(image);
  if (!surface) return Echec(std::move(surface.error()));
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    // Drawing stops at the first annotation that fails, and the part-drawn surface is discarded.
    if (Resultat<void> d = dessiner_annotation(*surface, annotations, i); !d) {
      return Echec(std::move(d.error()));
    }
  }
  return surface_en_image(*surface, image);
}

}  // namespace

Resultat<void> dessiner_annotation(Surface& surface, std::span<const Annotation> annotations,
                                   std::size_t i) {
  if (Dessin d = dessiner_variante(surface, annotations, i); !d) {
    // The number is one-based for the reader: annotations[0] is reported as "annotation n° 1".
    return Echec(Erreur::document_invalide(fmt::format("annotation n° {} ({}) : {}", i + 1,
                                                       nom_du_type(annotations[i]), d.error())));
  }
  return {};
}

Resultat<void> verifier_avant_aplatir(const OriginalCharge& original, const Document& document) {
  const Origine& origine = document.origine;
  // The fingerprint is compared first, so a document paired with the wrong image is reported as
  // such rather than as invalid.
  if (original.empreinte != origine.sha256) {
    return Echec(Erreur::origine_differente(
        fmt::format("l'image chargée a l'empreinte {}, le document annote l'image d'empreinte {}",
                    original.empreinte, origine.sha256)));
  }
  // Validation comes before the size check, so a malformed document is reported before any size
  // mismatch.
  if (Resultat<void> v = valider_document(document); !v) return Echec(std::move(v.error()));
  const ImageRvba& image = original.image;
  if (image.largeur != origine.largeur || image.hauteur != origine.hauteur) {
    return Echec(Erreur::origine_differente(
        fmt::format("image de {} × {}, le document annote une image de {} × {}", image.largeur,
                    image.hauteur, origine.largeur, origine.hauteur)));
  }
  return {};
}

Resultat<OriginalCharge> original_depuis_octets(const Origine& origine,
                                                std::span<const std::uint8_t> octets) {
  // The bytes are checked against the origin first. Decoding then records the document's own
  // sha256 as the fingerprint.
  if (Resultat<void> v = verifier_origine(origine, octets); !v) return Echec(std::move(v.error()));
  return decoder_original(origine.sha256, octets);
}

Resultat<OriginalCharge> decoder_original(std::string empreinte, std::span<const std::uint8_t> octets) {
  Resultat<ImageDecodee> decodee = decoder_png(octets);
  if (!decodee) return Echec(std::move(decodee.error()));
  // The frame cache starts empty and is filled by the first flattening that needs a frame.
  return OriginalCharge{std::move(empreinte), std::move(decodee->image), std::move(decodee->avertissements), {}};
}

Resultat<ImageRvba> aplatir_document(const OriginalCharge& original, const Document& document,
                                     const FiligraneVerifie* filigrane) {
  if (Resultat<void> v = verifier_avant_aplatir(original, document); !v) {
    return Echec(std::move(v.error()));
  }
  const ImageRvba& image = original.image;
  // The annotations are drawn on a copy, so the shared original stays unchanged.
  Resultat<ImageRvba> dessinee = dessiner_annotations(image, document.annotations);
  if (!dessinee) return Echec(std::move(dessinee.error()));
  ImageRvba resultat = std::move(*dessinee);
  if (filigrane) {
    Resultat<ImageRvba> marquee = apposer_filigrane(*filigrane, resultat);
    if (!marquee) return Echec(std::move(marquee.error()));
    resultat = std::move(*marquee);
  }
  if (document.cadre) {
    // The frame is prepared at the original's size and kept in the original's mutable cache. A
    // later render with the same frame reuses it.
    auto prepare = cadre_prepare_en_cache(original.cache_du_cadre, *document.cadre, image.largeur,
                                          image.hauteur);
    if (!prepare) return Echec(std::move(prepare.error()));
    // The frame is the last step, so its result is returned as it stands.
    return poser_cadre(**prepare, resultat);
  }
  return resultat;
}

Resultat<ImageRvba> aplatir_sans_filigrane(const OriginalCharge& original,
                                           const Document& document) {
  return aplatir_document(original, document, nullptr);
}

Resultat<ImageAplatie> aplatir_depuis_octets(const Document& document,
                                             std::span<const std::uint8_t> octets,
                                             const FiligraneVerifie* filigrane) {
  // Validating before loading means an invalid document costs no decoding. aplatir_document
  // validates again as part of its own checks.
  if (Resultat<void> v = valider_document(document); !v) return Echec(std::move(v.error()));
  Resultat<OriginalCharge> original = original_depuis_octets(document.origine, octets);
  if (!original) return Echec(std::move(original.error()));
  Resultat<ImageRvba> image = aplatir_document(*original, document, filigrane);
  if (!image) return Echec(std::move(image.error()));
  // The warnings are moved out of the loaded original, which is released when this function
  // returns.
  return ImageAplatie{std::move(*image), std::move(original->avertissements)};
}

}  // namespace coeur
