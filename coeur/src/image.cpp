#include "image.hpp"

#include <libdeflate.h>
#include <png.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "compression.hpp"

#include <fmt/format.h>

// libpng reports errors by longjmp. Every function below that calls setjmp is written in plain C
// style: no object with a destructor is alive in its frame, and no exception crosses libpng. The
// C++ work (allocations, results) happens in the callers, between those frames.

namespace coeur {

namespace {

using Entier128 = unsigned __int128;  // exact products of two 32- or 64-bit sizes

constexpr std::size_t TAILLE_MESSAGE = 256;

// Deflate codes at best 258 repeated bytes in two bits: no zlib stream inflates to more than
// 1032 times its size. A header that asks for more image data than that is a lie or a bomb.
constexpr Entier128 DILATATION_MAX_DEFLATE = 1032;

void noter_erreur(png_structp png, png_const_charp message) {
  auto* tampon = static_cast<char*>(png_get_error_ptr(png));
  std::snprintf(tampon, TAILLE_MESSAGE, "%s", message);
  png_longjmp(png, 1);
}

void taire_avertissement(png_structp, png_const_charp) {}

// ---------------------------------------------------------------------------------------------
// Decoding

std::uint32_t lire_u32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool est_du_type(const std::uint8_t* type, const char (&nom)[5]) { return std::memcmp(type, nom, 4) == 0; }

struct FormeLibpng {
  png_uint_32 largeur;
  png_uint_32 hauteur;
  int profondeur;        // bits per sample in the file
  int canaux;            // samples per pixel in the file
  int entrelace;         // Adam7
  int passes;
  int profondeur_sortie;  // 8 or 16 once expanded
  int canaux_sortie;      // 4 once expanded
  std::size_t octets_par_ligne_sortie;
};

// Reads up to the image data and asks for the expansion to RGBA at 8 or 16 bits. 0 on failure.
int lire_entete(png_structp png, png_infop info, FormeLibpng* e) {
  if (setjmp(png_jmpbuf(png))) return 0;
  // Any size PNG allows: memory is bounded by the caller, from exact byte counts.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // Only IHDR, PLTE, tRNS, IDAT and IEND matter; the rest (profiles, text, gamma) is skipped
  // unread rather than inflated or checked.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  e->largeur = png_get_image_width(png, info);
  e->hauteur = png_get_image_height(png, info);
  e->profondeur = png_get_bit_depth(png, info);
  e->canaux = png_get_channels(png, info);
  e->entrelace = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
  const int type = png_get_color_type(png, info);
  const bool transparence = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_set_expand(png);  // palette to RGB(A), grey below 8 bits to 8, tRNS to alpha
  if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !transparence) {
    png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);
  }
  e->passes = png_set_interlace_handling(png);
  return 1;
}

// Lets libpng allocate its row buffers (as wide as the image) and reports the row it will give.
// Called only once the sizes have been checked. 0 on failure.
int preparer_lignes(png_structp png, png_infop info, FormeLibpng* e) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_read_update_info(png, info);
  e->profondeur_sortie = png_get_bit_depth(png, info);
  e->canaux_sortie = png_get_channels(png, info);
  e->octets_par_ligne_sortie = png_get_rowbytes(png, info);
  return 1;
}

// Pixels of pass `passe` in row y of a 16-bit RGBA row, to 8 bits as (v + 128) div 257.
void reduire_ligne(const FormeLibpng* e, int passe, png_uint_32 y, const std::uint8_t* source,
                   std::uint8_t* rangee) {
  png_uint_32 x = 0;
  png_uint_32 pas = 1;
  if (e->entrelace) {
    if (!PNG_ROW_IN_INTERLACE_PASS(y, passe)) return;
    x = PNG_PASS_START_COL(passe);
    pas = PNG_PASS_COL_OFFSET(passe);
  }
  for (; x < e->largeur; x += pas) {
    const std::uint8_t* s = source + std::size_t{x} * 8;
    std::uint8_t* d = rangee + std::size_t{x} * 4;
    for (int c = 0; c < 4; ++c) {
      const unsigned v = unsigned{s[2 * c]} << 8 | s[2 * c + 1];
      d[c] = static_cast<std::uint8_t>((v + 128) / 257);
    }
  }
}

// Filtered bytes the zlib stream must hold: a filter byte and the packed samples of each row of
// each non-empty pass.
Entier128 octets_filtres(std::uint32_t largeur, std::uint32_t hauteur, unsigned bits_par_pixel,
                         bool entrelace) {
  auto sous_image = [&](Entier128 colonnes, Entier128 lignes) -> Entier128 {
    if (colonnes == 0 || lignes == 0) return 0;
    return lignes * (1 + (colonnes * bits_par_pixel + 7) / 8);
  };
  if (!entrelace) return sous_image(largeur, hauteur);
  Entier128 total = 0;
  for (int passe = 0; passe < 7; ++passe) {
    total += sous_image(PNG_PASS_COLS(Entier128{largeur}, passe),
                        PNG_PASS_ROWS(Entier128{hauteur}, passe));
  }
  return total;
}

// Samples per pixel of each colour type; 0 for a type PNG does not define.
unsigned canaux_du_type(std::uint8_t type) {
  switch (type) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    default: return 0;
  }
}

bool profondeur_permise(std::uint8_t type, std::uint8_t profondeur) {
  switch (type) {
    case 0: return profondeur == 1 || profondeur == 2 || profondeur == 4 || profondeur == 8 || profondeur == 16;
    case 3: return profondeur == 1 || profondeur == 2 || profondeur == 4 || profondeur == 8;
    default: return profondeur == 8 || profondeur == 16;
  }
}

Entier128 memoire_de_la_machine() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long taille_page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || taille_page <= 0) return ~static_cast<Entier128>(0);
  return static_cast<Entier128>(pages) * static_cast<unsigned long>(taille_page);
}

Erreur erreur_png(std::string_view raison) { return Erreur::image(fmt::format("PNG illisible : {}", raison)); }

Echec png_illisible(std::string_view raison) { return Echec(erreur_png(raison)); }

constexpr std::string_view IDAT_ABIME = "IDAT : somme de contrôle fausse";

// The bytes that frame a chunk: its length, its type and its CRC.
constexpr std::uint64_t CADRE_D_UN_MORCEAU = 12;

// Our own walk over the chunks, as the file's bytes arrive, finds what libpng does not say: a
// damaged colour profile is dropped by libpng without a word, the amount of compressed data bounds
// the image the file can really hold, the image data's CRCs are checked here since the decoder
// stops reading as soon as the rows are complete, and the bytes the chunks announce are held to
// what a PNG of this header may hold. The first damaged IDAT ends the walk: it is what the file
// shows first. It keeps no byte: each call gives it the file from its first byte, as far as read.
class ControleDesMorceaux {
 public:
  explicit ControleDesMorceaux(const EntetePng& entete)
      : entete_(entete),
        max_(octets_max_d_un_png(entete)),
        filtres_(octets_filtres(entete.largeur, entete.hauteur, canaux_du_type(entete.type_couleur) * entete.profondeur,
                                entete.entrelace)) {}

  // Walks on through the chunks the bytes hold whole, up to IEND or the first damaged IDAT.
  void parcourir(std::span<const std::uint8_t> octets) {
    while (!arrete_ && octets.size() >= position_ + 8) {
      const std::uint64_t longueur = lire_u32(&octets[position_]);
      const std::uint8_t* type = &octets[position_ + 4];
      const std::size_t debut = position_ + 8;
      const bool idat = est_du_type(type, "IDAT");
      const std::uint64_t cadre = idat && longueur > 0 ? CADRE_D_UN_MORCEAU : 0;
      cadres_vus_ = cadres_passes_ + cadre;
      // A length PNG does not allow is libpng's to refuse.
      if (longueur <= PNG_UINT_31_MAX) annonce_ = std::max(annonce_, debut + longueur + 4 - cadres_vus_);
      if (image_commencee_ && !idat) donnees_finies_ = true;
      if (octets.size() - debut < longueur + 4) return;  // not whole yet: data and CRC
      if (idat) {
        image_commencee_ = true;
        octets_idat_ += longueur;
        const std::uint32_t crc = libdeflate_crc32(libdeflate_crc32(0, type, 4), &octets[debut], longueur);
        if (crc != lire_u32(&octets[debut + longueur])) {
          idat_abime_ = arrete_ = donnees_finies_ = true;
          return;
        }
      } else if (est_du_type(type, "iCCP") && !image_commencee_) {
        profil_de_couleur_ = true;
      } else if (est_du_type(type, "IEND")) {
        arrete_ = donnees_finies_ = true;
        return;
      }
      cadres_passes_ = cadres_vus_;
      position_ = debut + longueur + 4;
    }
  }

  // The same over the whole file: an IDAT its end cuts short counts as far as it goes.
  void parcourir_jusqu_au_bout(std::span<const std::uint8_t> octets) {
    parcourir(octets);
    donnees_finies_ = true;
    if (arrete_ || octets.size() < position_ + 8 || !est_du_type(&octets[position_ + 4], "IDAT")) return;
    image_commencee_ = idat_tronque_ = true;
    octets_idat_ += std::min<std::uint64_t>(lire_u32(&octets[position_]), octets.size() - position_ - 8);
  }

  // The compressed bytes among `octets`, the IDAT they end in counted as far as it goes.
  std::uint64_t octets_idat_lus(std::span<const std::uint8_t> octets) const {
    if (arrete_ || octets.size() < position_ + 8 || !est_du_type(&octets[position_ + 4], "IDAT")) return octets_idat_;
    return octets_idat_ + std::min<std::uint64_t>(lire_u32(&octets[position_]), octets.size() - position_ - 8);
  }

  // The refusal the `lus` bytes walked show: more bytes than the header allows, then, once libpng
  // has read up to the image data (`image_lue`), a file cut in its image data (at `fin`, the
  // file's end), a damaged IDAT, and image data too short for the image declared once it is all
  // there.
  Resultat<void> verifier(std::uint64_t lus, bool image_lue, bool fin) const {
    const std::uint64_t annonces = std::max(annonce_, lus - cadres_vus_);
    if (annonces > max_) {
      return png_illisible(fmt::format(
          "le fichier fait au moins {} octets sans compter le cadre de ses morceaux IDAT, plus que les {} qu'un PNG "
          "de {} × {} peut faire",
          annonces, max_, entete_.largeur, entete_.hauteur));
    }
    if (!image_lue) return {};
    if (fin && idat_tronque_) return png_illisible("fichier tronqué");
    if (idat_abime_) return png_illisible(IDAT_ABIME);
    if (donnees_finies_ && filtres_ > DILATATION_MAX_DEFLATE * octets_idat_) {
      return png_illisible(fmt::format(
          "l'image déclarée ({} × {}) demande {} octets décompressés, que {} octets de données "
          "compressées ne peuvent pas contenir",
          entete_.largeur, entete_.hauteur, filtres_, octets_idat_));
    }
    return {};
  }

  bool profil_de_couleur() const { return profil_de_couleur_; }
  bool donnees_finies() const { return donnees_finies_; }

 private:
  EntetePng entete_;
  std::uint64_t max_;                // octets_max_d_un_png
  Entier128 filtres_;                // the filtered bytes the image data must inflate to
  std::size_t position_ = 8;         // of the next chunk, after the signature
  bool arrete_ = false;              // at IEND or at a damaged IDAT: nothing further is walked
  bool profil_de_couleur_ = false;   // an iCCP before the image data
  bool image_commencee_ = false;     // an IDAT was walked into
  bool donnees_finies_ = false;      // a chunk after the image data, or the file's end, was met
  std::uint64_t octets_idat_ = 0;    // every IDAT byte walked through
  std::uint64_t cadres_passes_ = 0;  // the framing of the IDATs walked through, not counted
  std::uint64_t cadres_vus_ = 0;     // the same with the chunk whose header was seen last
  std::uint64_t annonce_ = 0;        // the bytes counted up to the end of the last chunk announced
  bool idat_tronque_ = false;
  bool idat_abime_ = false;
};

// Where decoding stands in the file's bytes, and where more of them come from. Plain data that the
// libpng callbacks reach by pointer; the decoder's frame owns it.
struct Lecture {
  std::span<const std::uint8_t> donnees;  // every byte given so far
  std::size_t position;                   // of the next byte libpng reads
  std::vector<std::uint8_t>* octets;      // where the parts arrive; none for a file given whole
  const SuiteDUnPng* suite;
  ControleDesMorceaux* controle;
  std::optional<Erreur> refus;  // why reading stopped, when it was not libpng
  int fin_du_fichier;
  int image_lue;  // libpng read up to the image data: every check of the chunks applies
  // Once every row has been read, libpng goes on inflating whatever follows in the stream, up to
  // a thousand times the file's size: reading stops there instead, the rows being complete. Our
  // own walk checks the image data's CRCs, which libpng would have checked last.
  int surveiller_fin;
  int entrelace;
  png_uint_32 hauteur;
  int fin_atteinte;
  int passe_en_cours;
  png_uint_32 ligne_en_cours;
};

// One more part of the file from its source, walked by the chunk check: 1 when bytes came, 0 at
// the file's end, -1 when reading stops there (`refus` says why). Nothing it meets escapes into
// libpng, which calls it.
int tirer_la_suite(Lecture* l) noexcept {
  try {
    std::vector<std::uint8_t>& octets = *l->octets;
    const std::size_t avant = octets.size();
    if (!(*l->suite)(octets)) {
      l->refus = erreur_png("lecture interrompue");
      return -1;
    }
    l->donnees = octets;
    l->fin_du_fichier = octets.size() == avant;
    if (l->fin_du_fichier) {
      l->controle->parcourir_jusqu_au_bout(octets);
    } else {
      l->controle->parcourir(octets);
    }
    if (auto verifie = l->controle->verifier(octets.size(), l->image_lue, l->fin_du_fichier); !verifie) {
      l->refus = std::move(verifie.error());
      return -1;
    }
    return l->fin_du_fichier ? 0 : 1;
  } catch (...) {
    l->refus = erreur_png("mémoire insuffisante");
    return -1;
  }
}

int image_entiere(png_structp png, const Lecture* l) {
  return l->entrelace ? png_get_current_pass_number(png) >= 7
                      : png_get_current_row_number(png) >= l->hauteur;
}

void lire_octets(png_structp png, png_bytep sortie, std::size_t n) {
  auto* l = static_cast<Lecture*>(png_get_io_ptr(png));
  if (l->surveiller_fin && image_entiere(png, l)) {
    l->fin_atteinte = 1;
    png_error(png, "fin de l'image");
  }
  while (l->donnees.size() - l->position < n) {
    const int suite = l->fin_du_fichier ? 0 : tirer_la_suite(l);
    if (suite < 0) png_error(png, "lecture arrêtée");
    if (suite == 0) png_error(png, "fichier tronqué");
  }
  std::memcpy(sortie, l->donnees.data() + l->position, n);
  l->position += n;
}

// Releases libpng's structures whichever way decoding ends.
struct LecteurPng {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~LecteurPng() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// libpng's reader over the bytes, its errors written to `message`. False when memory runs out.
bool preparer_lecteur(LecteurPng& l, Lecture& lecture, char* message) {
  l.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, message, noter_erreur, taire_avertissement);
  if (l.png == nullptr) return false;
  l.info = png_create_info_struct(l.png);
  if (l.info == nullptr) return false;
  png_set_read_fn(l.png, &lecture, lire_octets);
  return true;
}

// `pixels` made `taille` bytes long, its new bytes zero, within an image of `total` bytes. The
// whole image's room is taken at its first row, never written ahead: the system gives its pages
// as the rows are written into them, so what the buffer costs grows with the rows that really
// arrive, and no row is copied. Where the address space cannot take the whole image at once (a
// process with a cap on it), the room grows instead to the total halved as many times as still
// holds the rows. 0 when memory runs out.
int tenir_les_lignes(Lecture* l, std::vector<std::uint8_t>* pixels, std::size_t taille, std::size_t total) noexcept {
  try {
    if (taille > pixels->capacity()) {
      try {
        pixels->reserve(total);
      } catch (const std::bad_alloc&) {
        std::size_t place = total;
        while ((place + 1) / 2 >= taille && (place + 1) / 2 < place) place = (place + 1) / 2;
        pixels->reserve(place);
      }
    }
    pixels->resize(taille);
    return 1;
  } catch (...) {
    l->refus = erreur_png("mémoire insuffisante");
    return 0;
  }
}

// Reads every row of every pass into `pixels` (8-bit RGBA, `total` bytes once whole), through
// `ligne16` for 16-bit files. The buffer grows to each row before libpng reads it: as far as the
// compressed data really goes. With interlace handling libpng writes only the pixels of the
// current pass into the row it is given, so the final rows fill in pass after pass. 0 on failure.
int lire_pixels(png_structp png, const FormeLibpng* e, Lecture* l, std::vector<std::uint8_t>* pixels,
                std::size_t total, std::uint8_t* ligne16) {
  const std::size_t pas = std::size_t{e->largeur} * 4;
  l->surveiller_fin = 1;
  if (setjmp(png_jmpbuf(png))) {
    if (!l->fin_atteinte) return 0;
    // The last row was complete when libpng asked for more: only its 16-bit reduction is left.
    if (ligne16 != nullptr) {
      reduire_ligne(e, l->passe_en_cours, l->ligne_en_cours, ligne16,
                    pixels->data() + std::size_t{l->ligne_en_cours} * pas);
    }
    return 1;
  }
  for (int passe = 0; passe < e->passes; ++passe) {
    for (png_uint_32 y = 0; y < e->hauteur; ++y) {
      l->passe_en_cours = passe;
      l->ligne_en_cours = y;
      if (pixels->size() <= std::size_t{y} * pas && !tenir_les_lignes(l, pixels, (std::size_t{y} + 1) * pas, total))
        return 0;
      std::uint8_t* rangee = pixels->data() + std::size_t{y} * pas;
      if (ligne16 == nullptr) {
        png_read_row(png, rangee, nullptr);
      } else {
        png_read_row(png, ligne16, nullptr);
        reduire_ligne(e, passe, y, ligne16, rangee);
      }
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Encoding
//
// The rows are cut into bands of about a mebibyte of filtered data. Each band is filtered and
// compressed apart, possibly on several cores at once, into a deflate segment that ends on a
// byte boundary; the segments, one after the other behind the zlib header and before the
// combined Adler-32, make the one zlib stream of the image data. The bands depend on the
// image's size only, so the file is the same whichever facility ran them.

// libdeflate's level 2: on screen contents it writes fewer bytes than zlib's level 6 in a
// fraction of zlib level 1's time; higher levels gain a few percent at twice the cost.
constexpr int NIVEAU_DEFLATE = 2;
constexpr std::size_t OCTETS_PAR_BANDE = std::size_t{1} << 20;
constexpr std::size_t TAILLE_MAX_IDAT = std::size_t{1} << 20;
constexpr std::uint32_t COTE_MAX_PNG = 0x7fffffff;

// Row filters, each predicting a byte from the one four bytes to its left (a), the one above
// (b) and the one above a (c); bytes left of the row and the row above the first are zeros.
enum Filtre : std::uint8_t { Aucun = 0, Gauche = 1, Dessus = 2, Moyenne = 3, Paeth = 4 };

inline std::uint8_t paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

inline std::uint8_t prediction(unsigned filtre, int a, int b, int c) {
  switch (filtre) {
    case Gauche: return static_cast<std::uint8_t>(a);
    case Dessus: return static_cast<std::uint8_t>(b);
    case Moyenne: return static_cast<std::uint8_t>((a + b) / 2);
    case Paeth: return paeth(a, b, c);
    default: return 0;
  }
}

#if defined(__SSE2__)
// The same predictions 16 bytes at a time.
inline __m128i moyenne16(__m128i a, __m128i b) {
  // _mm_avg_epu8 rounds up: take the halved odd bit back.
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

inline __m128i paeth_8_mots(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
  const __m128i s = _mm_add_epi16(bc, ac);
  const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
  const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
  const __m128i pc = _mm_max_epi16(s, _mm_sub_epi16(zero, s));
  const __m128i pas_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i pas_b = _mm_cmpgt_epi16(pb, pc);
  const __m128i b_ou_c = _mm_or_si128(_mm_andnot_si128(pas_b, b), _mm_and_si128(pas_b, c));
  return _mm_or_si128(_mm_andnot_si128(pas_a, a), _mm_and_si128(pas_a, b_ou_c));
}

inline __m128i paeth16(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bas = paeth_8_mots(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                   _mm_unpacklo_epi8(c, zero));
  const __m128i haut = paeth_8_mots(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                    _mm_unpackhi_epi8(c, zero));
  return _mm_packus_epi16(bas, haut);
}

inline __m128i prediction16(unsigned filtre, __m128i a, __m128i b, __m128i c) {
  switch (filtre) {
    case Gauche: return a;
    case Dessus: return b;
    case Moyenne: return moyenne16(a, b);
    case Paeth: return paeth16(a, b, c);
    default: return _mm_setzero_si128();
  }
}

inline __m128i charger(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// Calls `bloc(i, x, a, b, c)` over 16-byte blocks of the row r (n bytes, under the row u), then
// `octet(i, x, a, b, c)` over the bytes left.
template <class Bloc, class Octet>
void parcourir_ligne(const std::uint8_t* r, const std::uint8_t* u, std::size_t n, Bloc&& bloc,
                     Octet&& octet) {
  std::size_t i = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i x = charger(r), b = charger(u);
    bloc(std::size_t{0}, x, _mm_slli_si128(x, 4), b, _mm_slli_si128(b, 4));
    for (i = 16; i + 16 <= n; i += 16) bloc(i, charger(r + i), charger(r + i - 4), charger(u + i), charger(u + i - 4));
  }
#endif
  for (; i < n; ++i) {
    octet(i, r[i], i >= 4 ? r[i - 4] : 0, u[i], i >= 4 ? u[i - 4] : 0);
  }
}

// The filter whose output has the smallest sum of magnitudes (bytes read as signed): the
// usual adaptive choice, which takes Paeth or Moyenne on the edges of anti-aliased text and
// Dessus on rows that repeat the one above. The first of equal sums wins.
Filtre choisir_filtre(const std::uint8_t* r, const std::uint8_t* u, std::size_t n) {
  std::uint64_t sommes[5] = {};
#if defined(__SSE2__)
  __m128i acc[5];
  for (auto& s : acc) s = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128();
  auto ajouter = [&](int f, __m128i v) {
    const __m128i magnitude = _mm_min_epu8(v, _mm_sub_epi8(zero, v));
    acc[f] = _mm_add_epi64(acc[f], _mm_sad_epu8(magnitude, zero));
  };
  auto bloc = [&](std::size_t, __m128i x, __m128i a, __m128i b, __m128i c) {
    ajouter(Aucun, x);
    ajouter(Gauche, _mm_sub_epi8(x, a));
    ajouter(Dessus, _mm_sub_epi8(x, b));
    ajouter(Moyenne, _mm_sub_epi8(x, moyenne16(a, b)));
    ajouter(Paeth, _mm_sub_epi8(x, paeth16(a, b, c)));
  };
#else
  auto bloc = [](std::size_t, auto, auto, auto, auto) {};
#endif
  auto octet = [&](std::size_t, int x, int a, int b, int c) {
    for (unsigned f = 0; f < 5; ++f) {
      sommes[f] += static_cast<unsigned>(std::abs(static_cast<std::int8_t>(x - prediction(f, a, b, c))));
    }
  };
  parcourir_ligne(r, u, n, bloc, octet);
#if defined(__SSE2__)
  for (int f = 0; f < 5; ++f) {
    alignas(16) std::uint64_t deux[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(deux), acc[f]);
    sommes[f] += deux[0] + deux[1];
  }
#endif
  unsigned meilleur = 0;
  for (unsigned f = 1; f < 5; ++f) {
    if (sommes[f] < sommes[meilleur]) meilleur = f;
  }
  return static_cast<Filtre>(meilleur);
}

void filtrer_ligne(Filtre filtre, const std::uint8_t* r, const std::uint8_t* u, std::size_t n,
                   std::uint8_t* sortie) {
#if defined(__SSE2__)
  auto bloc = [&](std::size_t i, __m128i x, __m128i a, __m128i b, __m128i c) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sortie + i),
                     _mm_sub_epi8(x, prediction16(filtre, a, b, c)));
  };
#else
  auto bloc = [](std::size_t, auto, auto, auto, auto) {};
#endif
  auto octet = [&](std::size_t i, int x, int a, int b, int c) {
    sortie[i] = static_cast<std::uint8_t>(x - prediction(filtre, a, b, c));
  };
  parcourir_ligne(r, u, n, bloc, octet);
}

// Rows [debut, fin) filtered (each behind its filter byte) and compressed into one segment.
SegmentDeflate coder_bande(const ImageRvba& image, std::uint32_t debut, std::uint32_t fin) {
  const std::size_t n = std::size_t{image.largeur} * 4;
  const std::size_t taille = (fin - debut) * (n + 1);
  const std::unique_ptr<std::uint8_t[]> filtrees(new std::uint8_t[taille]);  // all written below
  const std::vector<std::uint8_t> zeros(debut == 0 ? n : 0);
  for (std::uint32_t y = debut; y < fin; ++y) {
    const std::uint8_t* r = image.pixels.data() + y * n;
    const std::uint8_t* u = y == 0 ? zeros.data() : r - n;
    std::uint8_t* sortie = &filtrees[(y - debut) * (n + 1)];
    const Filtre f = choisir_filtre(r, u, n);
    sortie[0] = f;
    filtrer_ligne(f, r, u, n, sortie + 1);
  }
  return comprimer_segment(std::span(filtrees.get(), taille), fin == image.hauteur, NIVEAU_DEFLATE);
}

void ajouter_u32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  o.insert(o.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                     static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

// Chunks of the file: length, type, data, CRC of type and data. Data written through
// ecrire() fills IDAT chunks of at most TAILLE_MAX_IDAT bytes.
class EcrivainDeMorceaux {
 public:
  explicit EcrivainDeMorceaux(std::vector<std::uint8_t>& sortie) : o_(sortie) {}

  void morceau(const char (&type)[5], std::span<const std::uint8_t> donnees) {
    ouvrir(type);
    o_.insert(o_.end(), donnees.begin(), donnees.end());
    fermer();
  }
  void ecrire(std::span<const std::uint8_t> donnees) {
    while (!donnees.empty()) {
      if (!ouvert_) ouvrir("IDAT");
      const std::size_t n = std::min(donnees.size(), TAILLE_MAX_IDAT - (o_.size() - debut_ - 8));
      o_.insert(o_.end(), donnees.begin(), donnees.begin() + static_cast<std::ptrdiff_t>(n));
      donnees = donnees.subspan(n);
      if (o_.size() - debut_ - 8 == TAILLE_MAX_IDAT) fermer();
    }
  }
  void fermer() {
    if (!ouvert_) return;
    const std::size_t longueur = o_.size() - debut_ - 8;
    for (int k = 0; k < 4; ++k) o_[debut_ + k] = static_cast<std::uint8_t>(longueur >> (24 - 8 * k));
    ajouter_u32(o_, libdeflate_crc32(0, o_.data() + debut_ + 4, longueur + 4));
    ouvert_ = false;
  }

 private:
  void ouvrir(const char (&type)[5]) {
    debut_ = o_.size();
    o_.insert(o_.end(), {0, 0, 0, 0});
    o_.insert(o_.end(), type, type + 4);
    ouvert_ = true;
  }

  std::vector<std::uint8_t>& o_;
  std::size_t debut_ = 0;
  bool ouvert_ = false;
};

Resultat<std::vector<std::uint8_t>> encoder(const ImageRvba& image, Parallelisme& parallelisme,
                                           std::uint32_t lignes_par_bande) {
  if (image.largeur > COTE_MAX_PNG || image.hauteur > COTE_MAX_PNG) {
    return Echec(Erreur::image(fmt::format(
        "encodage PNG : une image PNG a au plus {} pixels de côté, pas {} × {}", COTE_MAX_PNG,
        image.largeur, image.hauteur)));
  }
  try {
    const std::uint32_t h = image.hauteur;
    const std::uint32_t pas = std::clamp<std::uint32_t>(lignes_par_bande, 1, h);
    const std::size_t bandes = h / pas + (h % pas != 0);
    std::vector<SegmentDeflate> segments(bandes);
    parallelisme.executer(bandes, [&](std::size_t b) {
      const auto debut = static_cast<std::uint32_t>(b * pas);
      segments[b] = coder_bande(image, debut, h - debut <= pas ? h : debut + pas);
    });

    std::size_t taille = 8 + 25 + 12 + 2 + 4;
    for (const SegmentDeflate& s : segments) taille += s.octets.size();
    std::vector<std::uint8_t> png;
    png.reserve(taille + (taille / TAILLE_MAX_IDAT + 1) * 12);
    png.insert(png.end(), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
    EcrivainDeMorceaux morceaux(png);
    std::vector<std::uint8_t> ihdr;
    ajouter_u32(ihdr, image.largeur);
    ajouter_u32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlacing
    morceaux.morceau("IHDR", ihdr);
    morceaux.ecrire(ENTETE_ZLIB);
    const std::uint64_t octets_ligne = std::uint64_t{image.largeur} * 4 + 1;
    std::uint32_t adler = 1;
    for (std::size_t b = 0; b < bandes; ++b) {
      morceaux.ecrire(segments[b].octets);
      const std::uint64_t lignes = std::min<std::uint64_t>(pas, h - b * pas);
      adler = combiner_adler(adler, segments[b].adler, lignes * octets_ligne);
      std::vector<std::uint8_t>().swap(segments[b].octets);
    }
    std::vector<std::uint8_t> fin;
    ajouter_u32(fin, adler);
    morceaux.ecrire(fin);
    morceaux.fermer();
    morceaux.morceau("IEND", {});
    return png;
  } catch (const std::bad_alloc&) {
    return Echec(Erreur::image("encodage PNG : mémoire insuffisante"));
  }
}

}  // namespace

Resultat<ImageRvba> nouvelle_image(std::uint32_t largeur, std::uint32_t hauteur,
                                   std::vector<std::uint8_t> pixels) {
  if (largeur == 0 || hauteur == 0) {
    return Echec(Erreur::image(fmt::format("image vide ({} × {})", largeur, hauteur)));
  }
  const Entier128 attendu = static_cast<Entier128>(largeur) * hauteur * 4;
  if (pixels.size() != attendu) {
    return Echec(Erreur::image(fmt::format("{} octets pour une image de {} × {}, il en faut {}",
                                           pixels.size(), largeur, hauteur, attendu)));
  }
  return ImageRvba{largeur, hauteur, std::move(pixels)};
}

Couleur pixel_de_l_image(const ImageRvba& image, std::uint32_t x, std::uint32_t y) {
  if (x >= image.largeur || y >= image.hauteur) {
    invariant_rompu(fmt::format("pixel ({}, {}) hors de l'image", x, y));
  }
  const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.largeur + x) * 4];
  return Couleur{p[0], p[1], p[2], p[3]};
}

void afficher_avertissement(Avertissement a, std::string& sortie) {
  switch (a) {
    case Avertissement::ProfilDeCouleur:
      sortie +=
          "l'image d'origine porte un profil de couleur, absent de l'image aplatie : ses couleurs "
          "peuvent paraître décalées une fois ouverte ailleurs";
      return;
    case Avertissement::PlusDeHuitBits:
      sortie += "l'image d'origine a plus de 8 bits par composante : elle a été ramenée à 8";
      return;
  }
}

std::string afficher_avertissement(Avertissement a) {
  std::string s;
  afficher_avertissement(a, s);
  return s;
}

Resultat<void> verifier_pixels_decodables(std::uint32_t largeur, std::uint32_t hauteur) {
  const std::uint64_t pixels = std::uint64_t{largeur} * hauteur;
  if (pixels <= PIXELS_DECODES_MAX) return {};
  return png_illisible(fmt::format("l'image déclarée ({} × {}) a {} pixels, plus que les {} que l'outil décode",
                                   largeur, hauteur, pixels, PIXELS_DECODES_MAX));
}

Resultat<EntetePng> lire_entete_png(std::span<const std::uint8_t> debut, std::uint64_t taille_du_fichier) {
  static constexpr std::uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (debut.size() < 8 || std::memcmp(debut.data(), SIGNATURE, 8) != 0) {
    return png_illisible("signature PNG absente : ce n'est pas une image PNG");
  }
  if (debut.size() < OCTETS_D_ENTETE_PNG) return png_illisible("fichier tronqué");
  if (lire_u32(&debut[8]) != 13 || std::memcmp(&debut[12], "IHDR", 4) != 0) {
    return png_illisible("le premier morceau n'est pas un en-tête IHDR de 13 octets");
  }
  EntetePng e;
  e.largeur = lire_u32(&debut[16]);
  e.hauteur = lire_u32(&debut[20]);
  e.profondeur = debut[24];
  e.type_couleur = debut[25];
  e.entrelace = debut[28] == 1;
  if (e.largeur == 0 || e.hauteur == 0 || e.largeur > COTE_MAX_PNG || e.hauteur > COTE_MAX_PNG) {
    return png_illisible(fmt::format("dimensions {} × {} impossibles dans un PNG", e.largeur, e.hauteur));
  }
  if (canaux_du_type(e.type_couleur) == 0) {
    return png_illisible(fmt::format("type de couleur {} inconnu", e.type_couleur));
  }
  if (!profondeur_permise(e.type_couleur, e.profondeur)) {
    return png_illisible(fmt::format("profondeur de {} bits impossible pour le type de couleur {}",
                                     e.profondeur, e.type_couleur));
  }
  if (debut[26] != 0 || debut[27] != 0 || debut[28] > 1) {
    return png_illisible(fmt::format("méthode de compression, de filtrage ou d'entrelacement inconnue ({}, {}, {})",
                                     debut[26], debut[27], debut[28]));
  }
  if (auto decodable = verifier_pixels_decodables(e.largeur, e.hauteur); !decodable)
    return Echec(std::move(decodable.error()));
  if (const std::uint64_t max = taille_max_d_un_png(e); taille_du_fichier > max) {
    return png_illisible(fmt::format("le fichier fait {} octets, plus que les {} qu'un PNG de {} × {} peut faire",
                                     taille_du_fichier, max, e.largeur, e.hauteur));
  }
  return e;
}

std::uint64_t octets_max_d_un_png(const EntetePng& e) {
  // The image data of a file holds at most the filtered rows once compressed, and deflate
  // expands nothing by much: encoders fall back to stored blocks (5 bytes per 64 KiB), and even
  // fixed codes cost at most 9 bits a byte. Twice the rows leaves room for any encoder; the rest
  // allows colour profiles, text and other metadata. An animated PNG whose extra frames outweigh
  // this is refused: only its first image would be shown.
  constexpr std::uint64_t MARGE_POUR_LES_METADONNEES = std::uint64_t{64} << 20;
  const Entier128 lignes =
      octets_filtres(e.largeur, e.hauteur, canaux_du_type(e.type_couleur) * e.profondeur, e.entrelace);
  return static_cast<std::uint64_t>(2 * lignes) + MARGE_POUR_LES_METADONNEES;
}

std::uint64_t taille_max_d_un_png(const EntetePng& e) {
  // At worst each byte counted is image data in a chunk of its own.
  return octets_max_d_un_png(e) * (1 + CADRE_D_UN_MORCEAU);
}

namespace {

// The decoding of `donnees`, the file's first bytes; with a `suite`, the rest is asked of it as
// libpng reads on, and arrives in `octets` (which `donnees` then views), else `donnees` is the
// whole file.
Resultat<ImageDecodee> decoder(std::span<const std::uint8_t> donnees, std::vector<std::uint8_t>* octets,
                               const SuiteDUnPng* suite) {
  char message[TAILLE_MESSAGE] = "";
  // Nothing is read further, nor allocated, for a file that is no PNG or asks for too large an image.
  auto entete = lire_entete_png(donnees, donnees.size());
  if (!entete) return Echec(std::move(entete.error()));
  try {
    ControleDesMorceaux controle(*entete);
    Lecture lecture{};
    lecture.donnees = donnees;
    lecture.octets = octets;
    lecture.suite = suite;
    lecture.controle = &controle;
    lecture.fin_du_fichier = suite == nullptr;
    if (lecture.fin_du_fichier) {
      controle.parcourir_jusqu_au_bout(donnees);
    } else {
      controle.parcourir(donnees);
    }
    if (auto verifie = controle.verifier(donnees.size(), false, lecture.fin_du_fichier); !verifie)
      return Echec(std::move(verifie.error()));
    LecteurPng l;
    if (!preparer_lecteur(l, lecture, message)) return png_illisible("mémoire insuffisante");
    const auto echec = [&] { return lecture.refus ? Echec(std::move(*lecture.refus)) : png_illisible(message); };

    FormeLibpng e{};
    if (!lire_entete(l.png, l.info, &e)) return echec();
    // From here on, the bytes read so far and each part after them meet every check of the chunks.
    lecture.image_lue = 1;
    if (auto verifie = controle.verifier(lecture.donnees.size(), true, lecture.fin_du_fichier); !verifie)
      return Echec(std::move(verifie.error()));
    const bool seize_bits = e.profondeur == 16;
    lecture.entrelace = e.entrelace;
    lecture.hauteur = e.hauteur;

    // Refuse an image that this machine cannot hold before anything as large is allocated.
    const Entier128 octets_image = static_cast<Entier128>(e.largeur) * e.hauteur * 4;
    const Entier128 octets_ligne = static_cast<Entier128>(e.largeur) * 8 + 64;
    const Entier128 memoire = octets_image + octets_ligne * 3;
    if (memoire > memoire_de_la_machine()) {
      return png_illisible(fmt::format(
          "une image de {} × {} demande {} octets, plus que la mémoire de cette machine",
          e.largeur, e.hauteur, memoire));
    }
    // libpng's row buffers are as wide as the image: before they are made, the compressed data
    // read must be able to hold a row, or be all there is (and then hold the whole image).
    const Entier128 ligne_filtree = octets_filtres(e.largeur, 1, static_cast<unsigned>(e.canaux * e.profondeur), false);
    while (!controle.donnees_finies() && DILATATION_MAX_DEFLATE * controle.octets_idat_lus(lecture.donnees) < ligne_filtree)
      if (tirer_la_suite(&lecture) < 0) return echec();

    if (!preparer_lignes(l.png, l.info, &e)) return echec();
    if (e.canaux_sortie != 4 || e.profondeur_sortie != (seize_bits ? 16 : 8) ||
        e.octets_par_ligne_sortie != std::size_t{e.largeur} * (seize_bits ? 8 : 4)) {
      return png_illisible("forme de pixels inattendue après conversion");
    }

    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> ligne16(seize_bits ? std::size_t{e.largeur} * 8 : 0);
    if (!lire_pixels(l.png, &e, &lecture, &pixels, static_cast<std::size_t>(octets_image),
                     seize_bits ? ligne16.data() : nullptr)) {
      return echec();
    }
    // The rest of the file, its chunks checked as they come.
    while (!lecture.fin_du_fichier)
      if (tirer_la_suite(&lecture) < 0) return echec();

    ImageDecodee resultat;
    if (controle.profil_de_couleur()) resultat.avertissements.push_back(Avertissement::ProfilDeCouleur);
    if (seize_bits) resultat.avertissements.push_back(Avertissement::PlusDeHuitBits);
    Resultat<ImageRvba> image = nouvelle_image(e.largeur, e.hauteur, std::move(pixels));
    if (!image) return png_illisible(image.error().texte);
    resultat.image = std::move(*image);
    return resultat;
  } catch (const std::bad_alloc&) {
    return png_illisible("mémoire insuffisante");
  }
}

}  // namespace

Resultat<ImageDecodee> decoder_png(std::span<const std::uint8_t> octets) { return decoder(octets, nullptr, nullptr); }

Resultat<ImageDecodee> decoder_png_au_fil(std::vector<std::uint8_t>& octets, const SuiteDUnPng& suite) {
  try {
    // The signature and the header, as far as the file goes.
    while (octets.size() < OCTETS_D_ENTETE_PNG) {
      const std::size_t avant = octets.size();
      if (!suite(octets)) return png_illisible("lecture interrompue");
      if (octets.size() == avant) break;
    }
  } catch (const std::bad_alloc&) {
    return png_illisible("mémoire insuffisante");
  }
  return decoder(octets, &octets, &suite);
}

Resultat<std::vector<std::uint8_t>> encoder_png(const ImageRvba& image) {
  SansParallelisme seul;
  return encoder_png(image, seul);
}

Resultat<std::vector<std::uint8_t>> encoder_png(const ImageRvba& image, Parallelisme& parallelisme) {
  const std::size_t octets_ligne = std::size_t{image.largeur} * 4 + 1;
  const std::size_t lignes = OCTETS_PAR_BANDE / octets_ligne + (OCTETS_PAR_BANDE % octets_ligne != 0);
  return encoder(image, parallelisme, static_cast<std::uint32_t>(std::min<std::size_t>(lignes, image.hauteur)));
}

Resultat<std::vector<std::uint8_t>> encoder_png_par_bandes(const ImageRvba& image,
                                                           Parallelisme& parallelisme,
                                                           std::uint32_t lignes_par_bande) {
  return encoder(image, parallelisme, lignes_par_bande);
}

}  // namespace coeur
