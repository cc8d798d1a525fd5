// Textures made from straight RGBA pixels, from any thread; uploaded, changed in part and freed
// on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "boite/geometrie.hpp"

namespace boite {

// Proche samples the nearest pixel; ProcheRepete too, and repeats the texture past its edges (a
// pattern drawn over a larger rectangle).
enum class Filtrage : std::uint8_t { Lineaire, Proche, ProcheRepete };

// Straight RGBA pixels that someone else holds: the pointer keeps their owner alive (it shares
// its ownership), so that a texture takes them without a copy.
using PixelsPartages = std::shared_ptr<const std::uint8_t>;

// A rectangle of a texture and the pixels it takes: `hauteur` rows of `largeur` pixels.
struct ZoneDeTexture {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  PixelsPartages pixels;
};

namespace detail {
struct EtatTexture;
struct Noyau;
}  // namespace detail

// A shared handle: copies name the same texture; the last copy released frees it.
class Texture {
 public:
  Texture() = default;
  bool valide() const { return etat_ != nullptr; }
  // The GPU name, or 0 while the texture waits for its upload on the UI thread.
  std::uint32_t nom_gl() const;
  Vec2 taille() const;
  const std::string& nom() const;
  bool operator==(const Texture& o) const { return etat_ == o.etat_; }

 private:
  friend struct detail::Noyau;
  friend class Contexte;
  explicit Texture(std::shared_ptr<detail::EtatTexture> e) : etat_(std::move(e)) {}
  std::shared_ptr<detail::EtatTexture> etat_;
};

}  // namespace boite
