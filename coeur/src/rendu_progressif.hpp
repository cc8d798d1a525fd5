// The editor's live picture, flattened again after each edit without starting over: the state
// keeps the drawing surface, made only where annotations are drawn, and the surface as it stood
// below an annotation; it redraws from the first annotation the new document changes, and hands
// out the rectangles of the picture that changed rather than the whole picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "document.hpp"
#include "erreur.hpp"
#include "image.hpp"
#include "parallelisme.hpp"
#include "rendu.hpp"

namespace coeur {

// A rectangle of a picture: where it lies and its straight RGBA pixels, rows from the top.
struct MorceauDImage {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  std::vector<std::uint8_t> pixels;
};

// What a render hands out: the whole picture, or the rectangles of it that changed (none
// overlapping, none at all when nothing did).
struct ChangementDImage {
  std::shared_ptr<const ImageRvba> entiere;
  std::vector<MorceauDImage> morceaux;
};

// One per render thread: calls follow one another, never overlap. Each picture is what
// aplatir_sans_filigrane(*original, document) gives, byte for byte, errors included; the state
// only decides how much of it must be worked out again and handed out.
//
// What it keeps between calls, for an original of w × h pixels: the surface with every
// annotation of the last document drawn, and the surface as it stood below one annotation (the
// first one the last call redrew, or below the last annotation when the call redrew everything),
// from which the next call restarts when its first change lies at or above it. Both take memory
// only in the blocks of 64 × 64 pixels where annotations were drawn, the rest standing for the
// original itself: what an edit costs follows what it covers, not the image's size. A document
// without annotations keeps neither. The original is held only during a call: two originals of
// one fingerprint and size hold the same pixels (the fingerprint is their PNG's digest), so what
// was made from one serves the other.
class RenduProgressif {
 public:
  // Work spread over blocks (restoring, converting, framing) runs on the cores `parallelisme`
  // offers; without it everything runs on the calling thread. The facility must outlive the
  // state.
  RenduProgressif();
  explicit RenduProgressif(Parallelisme& parallelisme);
  ~RenduProgressif();
  RenduProgressif(RenduProgressif&&) noexcept;
  RenduProgressif& operator=(RenduProgressif&&) noexcept;

  // The document flattened over the original without a watermark, as a picture of its own.
  Resultat<ImageRvba> aplatir(std::shared_ptr<const OriginalCharge> original,
                              const Document& document);
  // The same picture named `numero` (above every number named before), handed out as what
  // changed: laid over any picture of this state named from `depuis` to the last one made, the
  // rectangles give it. The whole picture comes instead (the original's own image, shared, when
  // nothing is drawn on it) when `depuis` is none or names no picture still known (before the
  // first, or the last whole one), when the original or the frame changed, and after `aplatir`.
  Resultat<ChangementDImage> rendre(std::shared_ptr<const OriginalCharge> original,
                                    const Document& document, std::uint64_t numero,
                                    std::optional<std::uint64_t> depuis);

  // Releases everything kept; the next picture starts from the original and comes whole.
  void oublier();

  // The bytes of the surfaces kept now, as large as the original whatever part of them holds
  // pixels (the original and the frames prepared, held elsewhere, aside).
  std::size_t octets_gardes() const;

 private:
  struct Etat;
  std::unique_ptr<Etat> etat_;
};

}  // namespace coeur
