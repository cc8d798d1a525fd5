#include "compression.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>

// libdeflate compresses a whole buffer into a complete deflate stream, whose last block is
// marked final and whose end is padded to a byte: it cannot stop a stream halfway as zlib's
// flushes do. So a segment that is not its stream's last is reopened: its blocks are walked
// (without inflating anything) to find the last one's header, whose final bit is cleared, and
// where that block ends, after which an empty stored block brings the stream to a byte
// boundary, exactly the bytes a zlib sync flush writes there.

namespace coeur {

namespace {

// Bits of a deflate stream, least significant first within each byte.
class Bits {
 public:
  explicit Bits(std::span<const std::uint8_t> octets)
      : octets_(octets), total_(std::uint64_t{octets.size()} * 8) {}

  std::uint64_t position() const { return position_; }
  std::uint64_t total() const { return total_; }
  bool deborde() const { return position_ > total_; }

  // The next n bits (n ≤ 32) without moving; bits past the end read as zeros.
  std::uint32_t voir(unsigned n) const {
    const std::uint64_t octet = position_ >> 3;
    std::uint64_t v = 0;
    if (octet + 8 <= octets_.size()) {
      const std::uint8_t* p = octets_.data() + octet;
      v = std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 |
          std::uint64_t{p[3]} << 24 | std::uint64_t{p[4]} << 32 | std::uint64_t{p[5]} << 40 |
          std::uint64_t{p[6]} << 48 | std::uint64_t{p[7]} << 56;
    } else {
      for (std::uint64_t k = 0; octet + k < octets_.size(); ++k) {
        v |= std::uint64_t{octets_[octet + k]} << (8 * k);
      }
    }
    return static_cast<std::uint32_t>((v >> (position_ & 7)) & ((std::uint64_t{1} << n) - 1));
  }
  void avancer(unsigned n) { position_ += n; }
  std::uint32_t lire(unsigned n) {
    const std::uint32_t v = voir(n);
    position_ += n;
    return v;
  }
  void aligner() { position_ = (position_ + 7) & ~std::uint64_t{7}; }
  void sauter_octets(std::uint64_t n) { position_ += n * 8; }

 private:
  std::span<const std::uint8_t> octets_;
  std::uint64_t total_;
  std::uint64_t position_ = 0;
};

// A canonical Huffman code. Codes up to 10 bits long are looked up in a table indexed by the
// next 10 bits (each entry holds symbol × 16 + code length, 0 for a longer code or none);
// longer codes, the rare symbols, are decoded bit by bit. A table indexed by the longest code's
// 15 bits would cost more to fill for each block than the walk itself.
class Code {
 public:
  // False for lengths that no prefix code has (over-subscribed). Incomplete codes are kept:
  // their missing codes fail when met.
  bool construire(const std::uint8_t* longueurs, unsigned n) {
    std::fill(std::begin(compte_), std::end(compte_), 0);
    unsigned plus_longue = 0;
    for (unsigned s = 0; s < n; ++s) {
      if (longueurs[s] > 15) return false;
      ++compte_[longueurs[s]];
      plus_longue = std::max<unsigned>(plus_longue, longueurs[s]);
    }
    compte_[0] = 0;
    int restants = 1;
    for (unsigned l = 1; l <= 15; ++l) {
      restants = restants * 2 - compte_[l];
      if (restants < 0) return false;
    }
    // Symbols in code order: by length, then by value.
    std::uint16_t position[16] = {};
    for (unsigned l = 1; l < 15; ++l) position[l + 1] = static_cast<std::uint16_t>(position[l] + compte_[l]);
    unsigned suivant[16] = {};
    for (unsigned l = 1, code = 0; l <= 15; ++l) {
      code = (code + compte_[l - 1]) << 1;
      suivant[l] = code;
    }
    bits_ = std::min(plus_longue, BITS_TABLE);
    std::fill(table_, table_ + (std::size_t{1} << bits_), 0);
    for (unsigned s = 0; s < n; ++s) {
      const unsigned l = longueurs[s];
      if (l == 0) continue;
      symboles_[position[l]++] = static_cast<std::uint16_t>(s);
      const unsigned code = suivant[l]++;
      if (l > bits_) continue;
      unsigned inverse = 0;
      for (unsigned k = 0; k < l; ++k) inverse |= ((code >> k) & 1) << (l - 1 - k);
      for (unsigned j = inverse; j < (1u << bits_); j += 1u << l) {
        table_[j] = static_cast<std::uint16_t>(s << 4 | l);
      }
    }
    return true;
  }

  // The next symbol, or −1 where the stream holds no code of this table.
  int decoder(Bits& bits) const {
    const std::uint16_t e = table_[bits.voir(bits_)];
    if (e != 0) {
      bits.avancer(e & 15);
      return e >> 4;
    }
    // Bit by bit, the code's first bit first: at each length, the codes of that length are the
    // `compte_` values from `premier` on.
    const std::uint32_t v = bits.voir(15);
    int code = 0, premier = 0, index = 0;
    for (unsigned l = 1; l <= 15; ++l) {
      code |= static_cast<int>((v >> (l - 1)) & 1);
      const int nombre = compte_[l];
      if (code - premier < nombre) {
        bits.avancer(l);
        return symboles_[index + code - premier];
      }
      index += nombre;
      premier = (premier + nombre) << 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  static constexpr unsigned BITS_TABLE = 10;
  std::uint16_t table_[1u << BITS_TABLE];
  std::uint16_t compte_[16];
  std::uint16_t symboles_[288];
  unsigned bits_ = 0;
};

struct CodesFixes {
  Code litteraux, distances;
  CodesFixes() {
    std::uint8_t l[288];
    std::fill(l, l + 144, 8);
    std::fill(l + 144, l + 256, 9);
    std::fill(l + 256, l + 280, 7);
    std::fill(l + 280, l + 288, 8);
    litteraux.construire(l, 288);
    std::fill(l, l + 30, 5);
    distances.construire(l, 30);
  }
};

const CodesFixes& codes_fixes() {
  static const CodesFixes codes;
  return codes;
}

// The header of a block with its own codes.
bool lire_codes(Bits& bits, Code& litteraux, Code& distances) {
  const unsigned hlit = bits.lire(5) + 257;
  const unsigned hdist = bits.lire(5) + 1;
  const unsigned hclen = bits.lire(4) + 4;
  if (hlit > 286 || hdist > 30) return false;
  static constexpr std::uint8_t ORDRE[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                             11, 4,  12, 3, 13, 2, 14, 1, 15};
  std::uint8_t longueurs_cl[19] = {};
  for (unsigned i = 0; i < hclen; ++i) longueurs_cl[ORDRE[i]] = static_cast<std::uint8_t>(bits.lire(3));
  Code cl;
  if (!cl.construire(longueurs_cl, 19)) return false;
  std::uint8_t longueurs[286 + 30] = {};
  const unsigned n = hlit + hdist;
  for (unsigned i = 0; i < n;) {
    if (bits.deborde()) return false;
    const int s = cl.decoder(bits);
    if (s < 0) return false;
    if (s < 16) {
      longueurs[i++] = static_cast<std::uint8_t>(s);
      continue;
    }
    std::uint8_t valeur = 0;
    unsigned fois;
    if (s == 16) {
      if (i == 0) return false;
      valeur = longueurs[i - 1];
      fois = 3 + bits.lire(2);
    } else if (s == 17) {
      fois = 3 + bits.lire(3);
    } else {
      fois = 11 + bits.lire(7);
    }
    if (fois > n - i) return false;
    std::fill(longueurs + i, longueurs + i + fois, valeur);
    i += fois;
  }
  if (longueurs[256] == 0) return false;  // a block needs its end code
  return litteraux.construire(longueurs, hlit) && distances.construire(longueurs + hlit, hdist);
}

// Moves past a block's symbols up to its end code.
bool sauter_symboles(Bits& bits, const Code& litteraux, const Code& distances) {
  static constexpr std::uint8_t EXTRA_LONGUEUR[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  for (;;) {
    if (bits.deborde()) return false;
    int s = litteraux.decoder(bits);
    if (s < 0) return false;
    if (s < 256) continue;
    if (s == 256) return true;
    s -= 257;
    if (s >= 29) return false;
    bits.avancer(EXTRA_LONGUEUR[s]);
    const int d = distances.decoder(bits);
    if (d < 0 || d >= 30) return false;
    bits.avancer(d < 4 ? 0 : static_cast<unsigned>(d / 2 - 1));
  }
}

// Clears the last block's final bit and ends the segment with an empty stored block.
void rouvrir(std::vector<std::uint8_t>& octets, const DernierBloc& bloc) {
  octets[bloc.debut / 8] &= static_cast<std::uint8_t>(~(1u << (bloc.debut % 8)));
  if (bloc.fin % 8 != 0) octets[bloc.fin / 8] &= static_cast<std::uint8_t>((1u << (bloc.fin % 8)) - 1);
  // Three zero bits (not final, stored), zeros up to the byte, then LEN 0 and its complement.
  octets.resize((bloc.fin + 3 + 7) / 8, 0);
  octets.insert(octets.end(), {0x00, 0x00, 0xff, 0xff});
}

struct FluxZlib {
  z_stream z{};
  ~FluxZlib() { deflateEnd(&z); }
};

std::vector<std::uint8_t> segment_zlib(std::span<const std::uint8_t> donnees, bool dernier,
                                       int niveau) {
  FluxZlib f;
  if (deflateInit2(&f.z, std::clamp(niveau, 1, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
  std::vector<std::uint8_t> sortie(deflateBound(&f.z, 0) + donnees.size() / 2 + 64);
  std::size_t ecrits = 0;
  constexpr std::size_t MORCEAU = std::size_t{1} << 30;  // what one call's 32-bit counts take
  std::size_t lus = 0;
  for (;;) {
    const std::size_t morceau = std::min(MORCEAU, donnees.size() - lus);
    const bool fin = lus + morceau == donnees.size();
    const int vidage = !fin ? Z_NO_FLUSH : dernier ? Z_FINISH : Z_SYNC_FLUSH;
    f.z.next_in = const_cast<Bytef*>(donnees.data() + lus);
    f.z.avail_in = static_cast<uInt>(morceau);
    int r;
    do {
      if (sortie.size() - ecrits < 65536) sortie.resize(sortie.size() + std::max<std::size_t>(65536, sortie.size() / 2));
      f.z.next_out = sortie.data() + ecrits;
      f.z.avail_out = static_cast<uInt>(std::min(sortie.size() - ecrits, MORCEAU));
      const uInt place = f.z.avail_out;
      r = deflate(&f.z, vidage);
      ecrits += place - f.z.avail_out;
    } while (r != Z_STREAM_END && (f.z.avail_out == 0 || f.z.avail_in != 0));
    lus += morceau;
    if (fin) break;
  }
  sortie.resize(ecrits);
  return sortie;
}

}  // namespace

std::optional<DernierBloc> dernier_bloc_deflate(std::span<const std::uint8_t> flux) {
  Bits bits(flux);
  Code litteraux, distances;
  for (;;) {
    const std::uint64_t debut = bits.position();
    if (bits.total() - debut < 3) return std::nullopt;
    const bool final = bits.lire(1) != 0;
    const unsigned type = bits.lire(2);
    if (type == 0) {
      bits.aligner();
      if (bits.total() - std::min(bits.total(), bits.position()) < 32) return std::nullopt;
      const std::uint32_t longueur = bits.lire(16);
      if ((longueur ^ 0xffff) != bits.lire(16)) return std::nullopt;
      bits.sauter_octets(longueur);
    } else if (type == 1) {
      if (!sauter_symboles(bits, codes_fixes().litteraux, codes_fixes().distances)) return std::nullopt;
    } else if (type == 2) {
      if (!lire_codes(bits, litteraux, distances) || !sauter_symboles(bits, litteraux, distances)) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
    if (bits.deborde()) return std::nullopt;
    if (final) {
      if ((bits.position() + 7) / 8 != flux.size()) return std::nullopt;
      return DernierBloc{debut, bits.position()};
    }
  }
}

SegmentDeflate comprimer_segment(std::span<const std::uint8_t> donnees, bool dernier, int niveau,
                                 Compresseur compresseur) {
  SegmentDeflate s;
  s.adler = libdeflate_adler32(1, donnees.data(), donnees.size());
  if (compresseur == Compresseur::rapide) {
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> z(
        libdeflate_alloc_compressor(niveau), libdeflate_free_compressor);
    if (z == nullptr) throw std::bad_alloc();
    // Compressed into a scratch buffer left uninitialised, then copied out at its size: the
    // large buffers of successive segments reuse the same memory instead of being held (and
    // their pages faulted in afresh) until the stream is assembled.
    const std::size_t borne = libdeflate_deflate_compress_bound(z.get(), donnees.size());
    const std::unique_ptr<std::uint8_t[]> tampon(new std::uint8_t[borne]);
    const std::size_t n = libdeflate_deflate_compress(z.get(), donnees.data(), donnees.size(),
                                                      tampon.get(), borne);
    if (n != 0) {
      const std::span<const std::uint8_t> flux(tampon.get(), n);
      const auto bloc = dernier ? std::nullopt : dernier_bloc_deflate(flux);
      if (dernier || bloc) {
        s.octets.reserve(n + 5);  // and the closing empty block
        s.octets.assign(flux.begin(), flux.end());
        if (bloc) rouvrir(s.octets, *bloc);
        return s;
      }
    }
  }
  s.octets = segment_zlib(donnees, dernier, niveau);
  s.compresseur = Compresseur::zlib;
  return s;
}

std::uint32_t combiner_adler(std::uint32_t adler_a, std::uint32_t adler_b,
                             std::uint64_t longueur_b) {
  return static_cast<std::uint32_t>(
      adler32_combine(adler_a, adler_b, static_cast<z_off_t>(longueur_b)));
}

}  // namespace coeur
