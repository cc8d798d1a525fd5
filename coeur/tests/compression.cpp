// Deflate segments compressed apart that join into one zlib stream, and the walk over a
// deflate stream's blocks that reopens a finished segment.
#include "compression.hpp"
#include "motif.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

using namespace coeur;

namespace {

using Octets = std::vector<std::uint8_t>;

std::uint64_t melanger(std::uint64_t x) { return melanger_64(x + 0x9e3779b97f4a7c15ull); }

// Contents that make libdeflate and zlib write stored, fixed and dynamic blocks.
Octets donnees(const std::string& genre, std::size_t n) {
  Octets d(n);
  std::uint64_t g = n + genre.size();
  for (std::size_t i = 0; i < n; ++i) {
    g = melanger(g);
    if (genre == "hasard") {
      d[i] = static_cast<std::uint8_t>(g);
    } else if (genre == "zeros") {
      d[i] = 0;
    } else if (genre == "texte") {
      d[i] = static_cast<std::uint8_t>("le chat dort sur le tapis "[(i + (g % 7 == 0 ? g % 5 : 0)) % 26]);
    } else {  // rows of flat runs and short noise, as filtered screen rows are
      d[i] = (i / 700) % 3 == 0 ? static_cast<std::uint8_t>(g % 5) : static_cast<std::uint8_t>(i / 3000);
    }
  }
  return d;
}

// The zlib stream made of the segments of these pieces, inflated by zlib.
Octets joindre_et_inflater(const Octets& tout, const std::vector<std::size_t>& coupes, int niveau,
                           Compresseur compresseur, std::string& erreur) {
  Octets flux(ENTETE_ZLIB, ENTETE_ZLIB + 2);
  std::uint32_t adler = 1;
  std::size_t debut = 0;
  for (std::size_t k = 0; k <= coupes.size(); ++k) {
    const std::size_t fin = k < coupes.size() ? coupes[k] : tout.size();
    const bool dernier = k == coupes.size();
    const std::span<const std::uint8_t> morceau(tout.data() + debut, fin - debut);
    const SegmentDeflate s = comprimer_segment(morceau, dernier, niveau, compresseur);
    if (s.adler != adler32(1, morceau.data(), static_cast<uInt>(morceau.size()))) erreur += "adler ";
    if (s.compresseur != compresseur) erreur += "compresseur de secours ";
    if (!dernier && (s.octets.size() < 4 ||
                     !std::equal(s.octets.end() - 4, s.octets.end(), Octets{0, 0, 0xff, 0xff}.begin()))) {
      erreur += "fin de segment ";
    }
    flux.insert(flux.end(), s.octets.begin(), s.octets.end());
    adler = combiner_adler(adler, s.adler, morceau.size());
    debut = fin;
  }
  for (int k = 3; k >= 0; --k) flux.push_back(static_cast<std::uint8_t>(adler >> (8 * k)));

  Octets sortie(tout.size() + 1);
  z_stream z{};
  inflateInit(&z);
  z.next_in = flux.data();
  z.avail_in = static_cast<uInt>(flux.size());
  z.next_out = sortie.data();
  z.avail_out = static_cast<uInt>(sortie.size());
  const int r = inflate(&z, Z_FINISH);
  if (r != Z_STREAM_END) erreur += std::string("inflate : ") + (z.msg ? z.msg : std::to_string(r));
  if (z.avail_in != 0) erreur += "octets après la fin ";
  sortie.resize(z.total_out);
  inflateEnd(&z);
  return sortie;
}

Octets deflate_zlib(const Octets& d, int niveau, int strategie) {
  z_stream z{};
  deflateInit2(&z, niveau, Z_DEFLATED, -15, 8, strategie);
  Octets o(deflateBound(&z, d.size()) + 16);
  z.next_in = const_cast<Bytef*>(d.data());
  z.avail_in = static_cast<uInt>(d.size());
  z.next_out = o.data();
  z.avail_out = static_cast<uInt>(o.size());
  deflate(&z, Z_FINISH);
  o.resize(z.total_out);
  deflateEnd(&z);
  return o;
}

}  // namespace

TEST(SegmentsDeflate, SeJoignentEnUnFluxZlib) {
  struct Decoupage {
    std::size_t taille;
    std::vector<std::size_t> coupes;
  };
  const Decoupage decoupages[] = {
      {0, {}},                                  // nothing at all
      {1, {}},        {1000, {}},               // one segment
      {200000, {100000}},                       // two halves
      {300000, {1, 2, 70000, 70000, 299999}},   // pieces of one byte and an empty one
      {1 << 20, {100, 300000, 310000, 900000}}, // uneven, past libdeflate's block lengths
  };
  for (const std::string genre : {"hasard", "zeros", "texte", "ecran"}) {
    for (const auto& d : decoupages) {
      const Octets tout = donnees(genre, d.taille);
      for (const Compresseur c : {Compresseur::rapide, Compresseur::zlib}) {
        for (const int niveau : {1, 2, 6, 12}) {
          if (c == Compresseur::zlib && niveau == 12) continue;
          std::string erreur;
          const Octets sortie = joindre_et_inflater(tout, d.coupes, niveau, c, erreur);
          const std::string contexte = genre + " " + std::to_string(d.taille) + " en " +
                                       std::to_string(d.coupes.size() + 1) + ", niveau " +
                                       std::to_string(niveau) + (c == Compresseur::zlib ? " zlib" : "");
          EXPECT_EQ(erreur, "") << contexte;
          EXPECT_TRUE(sortie == tout) << contexte;
        }
      }
    }
  }
}

TEST(SegmentsDeflate, DernierBlocDeChaqueGenreDeBloc) {
  // Stored (level 0), fixed codes, Huffman only, runs and the usual dynamic blocks, from one
  // block to many.
  struct Cas {
    int niveau, strategie;
  };
  const Cas cas[] = {{0, Z_DEFAULT_STRATEGY}, {6, Z_FIXED}, {6, Z_HUFFMAN_ONLY},
                     {6, Z_RLE},              {1, Z_DEFAULT_STRATEGY}, {9, Z_DEFAULT_STRATEGY}};
  for (const std::string genre : {"hasard", "texte", "ecran"}) {
    for (const std::size_t taille : {std::size_t{0}, std::size_t{5}, std::size_t{70000}, std::size_t{600000}}) {
      const Octets d = donnees(genre, taille);
      for (const Cas& c : cas) {
        const Octets flux = deflate_zlib(d, c.niveau, c.strategie);
        const auto bloc = dernier_bloc_deflate(flux);
        const std::string contexte = genre + " " + std::to_string(taille) + " niveau " +
                                     std::to_string(c.niveau) + " stratégie " + std::to_string(c.strategie);
        ASSERT_TRUE(bloc.has_value()) << contexte;
        EXPECT_LT(bloc->debut, bloc->fin) << contexte;
        EXPECT_EQ((bloc->fin + 7) / 8, flux.size()) << contexte;
        EXPECT_EQ(flux[bloc->debut / 8] >> (bloc->debut % 8) & 1, 1) << contexte;  // the final bit
        if (taille <= 5) {
          EXPECT_EQ(bloc->debut, 0u) << contexte;
        }
      }
    }
  }
}

TEST(SegmentsDeflate, FluxAbimesOuIncompletsRefuses) {
  const Octets flux = deflate_zlib(donnees("texte", 50000), 6, Z_DEFAULT_STRATEGY);
  ASSERT_TRUE(dernier_bloc_deflate(flux).has_value());
  // Every prefix lacks the end of its last block.
  for (std::size_t n = 0; n < flux.size(); ++n) {
    EXPECT_FALSE(dernier_bloc_deflate(std::span(flux.data(), n)).has_value()) << n;
  }
  // Bytes after the last block, a block of the reserved type 3, a stored block whose length
  // and complement disagree, and one longer than the stream.
  Octets suivi = flux;
  suivi.push_back(0);
  EXPECT_FALSE(dernier_bloc_deflate(suivi).has_value());
  EXPECT_FALSE(dernier_bloc_deflate(Octets{0x07}).has_value());
  EXPECT_FALSE(dernier_bloc_deflate(Octets{0x01, 0x05, 0x00, 0xfa, 0xfe, 1, 2, 3, 4, 5}).has_value());
  EXPECT_FALSE(dernier_bloc_deflate(Octets{0x01, 0x05, 0x00, 0xfa, 0xff, 1, 2, 3}).has_value());
  EXPECT_TRUE(dernier_bloc_deflate(Octets{0x01, 0x05, 0x00, 0xfa, 0xff, 1, 2, 3, 4, 5}).has_value());
  // Flipped bits and noise end in a refusal or a walk within the bytes, never a crash.
  std::uint64_t g = 5;
  for (int essai = 0; essai < 2000; ++essai) {
    Octets abime = flux;
    g = melanger(g);
    abime[g % abime.size()] ^= static_cast<std::uint8_t>(1u << (g >> 32) % 8);
    const auto bloc = dernier_bloc_deflate(abime);
    if (bloc) {
      EXPECT_EQ((bloc->fin + 7) / 8, abime.size());
    }
    Octets bruit(1 + g % 300);
    for (auto& o : bruit) o = static_cast<std::uint8_t>(g = melanger(g));
    const auto b2 = dernier_bloc_deflate(bruit);
    if (b2) {
      EXPECT_EQ((b2->fin + 7) / 8, bruit.size());
    }
  }
}
