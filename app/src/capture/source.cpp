// The choice of the capture source, made once at start-up.
#include "capture/source.hpp"

#include "capture/factice.hpp"
#include "capture/x11.hpp"

namespace kestrani {

std::unique_ptr<SourceCapture> choisir_source(bool factice) {
  if (factice) return std::make_unique<SourceFactice>();
  return std::make_unique<SourceX11>();
}

}  // namespace kestrani
