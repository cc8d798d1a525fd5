// Deflate segments that join into one zlib stream. Each piece of data is compressed on its
// own, so that pieces can be compressed at once on several cores: every segment but the last
// ends on a byte boundary without closing the stream (as a zlib "sync flush" does), and the
// Adler-32 of each piece combines into the stream's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace coeur {

enum class Compresseur : std::uint8_t {
  rapide,  // libdeflate: several times faster than zlib, with smaller output
  zlib,    // zlib, the stand-in when libdeflate's output cannot be reopened
};

struct SegmentDeflate {
  std::vector<std::uint8_t> octets;  // raw deflate blocks
  std::uint32_t adler = 1;           // Adler-32 of the piece's data
  Compresseur compresseur = Compresseur::rapide;  // the one that wrote the blocks
};

// The piece's data as deflate blocks at `niveau` (libdeflate's scale, 1 to 12), the last
// segment of its stream or not. Throws std::bad_alloc when memory runs out.
SegmentDeflate comprimer_segment(std::span<const std::uint8_t> donnees, bool dernier, int niveau,
                                 Compresseur compresseur = Compresseur::rapide);

// The two bytes that open a zlib stream with a 32 KiB window.
inline constexpr std::uint8_t ENTETE_ZLIB[2] = {0x78, 0x5e};

// The Adler-32 of a followed by b, from theirs and b's length.
std::uint32_t combiner_adler(std::uint32_t adler_a, std::uint32_t adler_b, std::uint64_t longueur_b);

// Where the last block of a complete raw deflate stream starts and where it ends, in bits from
// the first byte (bits counted from the least significant of each byte); none when the bytes
// are not exactly one deflate stream whose last bit lies in the last byte.
struct DernierBloc {
  std::uint64_t debut = 0;
  std::uint64_t fin = 0;
  bool operator==(const DernierBloc&) const = default;
};
std::optional<DernierBloc> dernier_bloc_deflate(std::span<const std::uint8_t> flux);

}  // namespace coeur
