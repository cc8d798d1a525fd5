// The editor's live picture, flattened again after each edit without starting over: the state
// keeps the drawing surface as it stood below an annotation, the picture it last returned and
// the frame laid around it, and redraws from the first annotation the new document changes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "document.hpp"
#include "erreur.hpp"
#include "image.hpp"
#include "parallelisme.hpp"
#include "rendu.hpp"

namespace coeur {

// One per render thread: calls follow one another, never overlap. Each call gives what
// aplatir_sans_filigrane(*original, document) gives, byte for byte, errors included; the state
// only decides how much of it must be worked out again.
//
// What it keeps between calls, for an original of w × h pixels (4 × w × h bytes each): the
// surface with every annotation of the last document drawn; the surface as it stood below one
// annotation (the first one the last call redrew, or below the last annotation when the call
// redrew everything), from which the next call restarts when its first change lies at or above
// it; the picture last returned (the framed canvas when the document has a frame); the frame's
// scratch memory. Nothing else, whatever the number of annotations: about 4 × 33 MB for a
// 3840 × 2160 capture. A document without annotations keeps no surface (those kept before are
// released): its picture is the original's own image, or the framed canvas when it has a frame.
class RenduProgressif {
 public:
  // Band by band work (comparing, restoring, converting, framing) is spread over the cores
  // `parallelisme` offers; without it everything runs on the calling thread. The facility must
  // outlive the state.
  RenduProgressif();
  explicit RenduProgressif(Parallelisme& parallelisme);
  ~RenduProgressif();
  RenduProgressif(RenduProgressif&&) noexcept;
  RenduProgressif& operator=(RenduProgressif&&) noexcept;

  // The document flattened over the original without a watermark. The original is kept until a
  // call brings another one (or `oublier`): the surfaces kept are made from it.
  Resultat<ImageRvba> aplatir(std::shared_ptr<const OriginalCharge> original,
                              const Document& document);
  // The same picture without a copy of its own: the state's, valid and unchanged until the next
  // call. Handing a picture over costs a canvas-sized buffer that has never been written, the
  // dearest memory there is; a caller that only reads the picture spares it.
  Resultat<std::reference_wrapper<const ImageRvba>> rendre(
      std::shared_ptr<const OriginalCharge> original, const Document& document);

  // Releases everything kept; the next call starts from the original.
  void oublier();

  // The bytes of the surfaces and of the picture kept now (the original, shared with the caller,
  // aside).
  std::size_t octets_gardes() const;

 private:
  struct Etat;
  std::unique_ptr<Etat> etat_;
};

}  // namespace coeur
