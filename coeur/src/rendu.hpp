// Flattening: a document's annotations drawn over its original in document order, then the
// watermark when one is given, then the frame when the document has one, into the one
// straight-RGBA image that leaves the program. Also the original loaded for a document, which
// keeps the last frame prepared for it so that repeated renders of one capture prepare the
// frame only when it changes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cadre_dessin.hpp"
#include "document.hpp"
#include "erreur.hpp"
#include "filigrane.hpp"
#include "image.hpp"

namespace coeur {

class Surface;

// An original image loaded for one document. Shared read-only between threads (the editor's
// render thread and its interface thread flatten the same one): nothing in it changes but the
// frame cache, which has its own lock.
struct OriginalCharge {
  std::string empreinte;  // SHA-256 of the original's PNG bytes, checked against the document
  ImageRvba image;
  std::vector<Avertissement> avertissements;  // from decoding, in order
  mutable CacheDuCadre cache_du_cadre;        // empty at load time
};

// Checks the bytes against the document's origin (OrigineDifferente), then decodes them (the
// decoder's Image error unchanged). The decoded size is compared with the document only when
// flattening.
Resultat<OriginalCharge> original_depuis_octets(const Origine& origine,
                                                std::span<const std::uint8_t> octets);
// The same for bytes whose fingerprint the caller has taken (`empreinte`, as empreinte_sha256
// gives it): only decoded.
Resultat<OriginalCharge> decoder_original(std::string empreinte, std::span<const std::uint8_t> octets);

// The document flattened over its original, with the watermark when one is given (none: null).
// In order: the original's fingerprint against the document (OrigineDifferente), validation
// (DocumentInvalide), the original's size against the document (OrigineDifferente), the
// annotations, the watermark, the frame; the first failure is returned and nothing else drawn.
// Neither argument changes, except the frame cache of the original.
Resultat<ImageRvba> aplatir_document(const OriginalCharge& original, const Document& document,
                                     const FiligraneVerifie* filigrane);
// The same without a watermark: the editor's live picture.
Resultat<ImageRvba> aplatir_sans_filigrane(const OriginalCharge& original,
                                           const Document& document);

// What every flattening checks before drawing, in order: the original's fingerprint against the
// document (OrigineDifferente), validation (DocumentInvalide), the original's size against the
// document (OrigineDifferente); the first failure is returned.
Resultat<void> verifier_avant_aplatir(const OriginalCharge& original, const Document& document);
// Draws annotations[i] over the surface as flattening does, the annotations after it giving a
// mask the zones of the later opaque masks. A text or step that cannot be drawn fails with
// DocumentInvalide "annotation n° {} ({}) : {}", the surface then possibly part drawn.
Resultat<void> dessiner_annotation(Surface& surface, std::span<const Annotation> annotations,
                                   std::size_t i);

struct ImageAplatie {
  ImageRvba image;
  std::vector<Avertissement> avertissements;  // those of the decoded original
};

// Validation, loading the original from its PNG bytes, then flattening; the first failure is
// returned. The loaded original is released before returning.
Resultat<ImageAplatie> aplatir_depuis_octets(const Document& document,
                                             std::span<const std::uint8_t> octets,
                                             const FiligraneVerifie* filigrane);

}  // namespace coeur
