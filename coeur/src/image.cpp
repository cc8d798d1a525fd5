#include "image.hpp"

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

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

struct Lecture {
  const std::uint8_t* donnees;
  std::size_t taille;
  std::size_t position;
  // Once every row has been read, libpng goes on inflating whatever follows in the stream, up to
  // a thousand times the file's size: reading stops there instead, the rows being complete. Our
  // own walk has checked the image data's CRCs, which libpng would have checked last.
  int surveiller_fin;
  int entrelace;
  png_uint_32 hauteur;
  int fin_atteinte;
  int passe_en_cours;
  png_uint_32 ligne_en_cours;
};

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
  if (l->taille - l->position < n) png_error(png, "fichier tronqué");
  std::memcpy(sortie, l->donnees + l->position, n);
  l->position += n;
}

// What our own walk over the chunks finds: libpng drops a damaged colour profile without a word,
// the amount of compressed data bounds the image the file can really hold, and the image data's
// CRCs are checked here since reading stops as soon as the rows are complete.
struct Morceaux {
  bool profil_de_couleur = false;
  std::uint64_t octets_idat = 0;  // every IDAT byte present in the buffer
  bool idat_tronque = false;
  bool idat_abime = false;
};

std::uint32_t lire_u32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

Morceaux parcourir_morceaux(std::span<const std::uint8_t> octets) {
  Morceaux m;
  std::size_t position = 8;  // after the signature; libpng checks it
  bool image_commencee = false;
  while (octets.size() >= position + 8) {
    const std::uint64_t longueur = lire_u32(&octets[position]);
    const std::uint8_t* type = &octets[position + 4];
    const std::size_t debut = position + 8;
    const bool entier = octets.size() - debut >= longueur + 4;  // data and CRC
    if (std::memcmp(type, "IDAT", 4) == 0) {
      image_commencee = true;
      if (!entier) {
        m.idat_tronque = true;
        m.octets_idat += std::min<std::uint64_t>(longueur, octets.size() - debut);
        break;
      }
      m.octets_idat += longueur;
      const uLong crc = crc32_z(crc32_z(0, type, 4), &octets[debut], longueur);
      if (crc != lire_u32(&octets[debut + longueur])) m.idat_abime = true;
    } else if (std::memcmp(type, "iCCP", 4) == 0 && !image_commencee) {
      m.profil_de_couleur = true;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    if (!entier) break;
    position = debut + longueur + 4;
  }
  return m;
}

struct EntetePng {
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
int lire_entete(png_structp png, png_infop info, EntetePng* e) {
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
int preparer_lignes(png_structp png, png_infop info, EntetePng* e) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_read_update_info(png, info);
  e->profondeur_sortie = png_get_bit_depth(png, info);
  e->canaux_sortie = png_get_channels(png, info);
  e->octets_par_ligne_sortie = png_get_rowbytes(png, info);
  return 1;
}

// Pixels of pass `passe` in row y of a 16-bit RGBA row, to 8 bits as (v + 128) div 257.
void reduire_ligne(const EntetePng* e, int passe, png_uint_32 y, const std::uint8_t* source,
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

// Reads every row of every pass into `pixels` (8-bit RGBA), through `ligne16` for 16-bit files.
// With interlace handling libpng writes only the pixels of the current pass into the row it is
// given, so the final rows fill in pass after pass. 0 on failure.
int lire_pixels(png_structp png, const EntetePng* e, Lecture* l, std::uint8_t* pixels,
                std::uint8_t* ligne16) {
  const std::size_t pas = std::size_t{e->largeur} * 4;
  l->surveiller_fin = 1;
  if (setjmp(png_jmpbuf(png))) {
    if (!l->fin_atteinte) return 0;
    // The last row was complete when libpng asked for more: only its 16-bit reduction is left.
    if (ligne16 != nullptr) {
      reduire_ligne(e, l->passe_en_cours, l->ligne_en_cours, ligne16,
                    pixels + std::size_t{l->ligne_en_cours} * pas);
    }
    return 1;
  }
  for (int passe = 0; passe < e->passes; ++passe) {
    for (png_uint_32 y = 0; y < e->hauteur; ++y) {
      l->passe_en_cours = passe;
      l->ligne_en_cours = y;
      std::uint8_t* rangee = pixels + std::size_t{y} * pas;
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

// Filtered bytes the zlib stream must hold: a filter byte and the packed samples of each row of
// each non-empty pass.
Entier128 octets_filtres(const EntetePng& e) {
  const Entier128 bits_par_pixel = static_cast<unsigned>(e.canaux * e.profondeur);
  auto sous_image = [&](Entier128 colonnes, Entier128 lignes) -> Entier128 {
    if (colonnes == 0 || lignes == 0) return 0;
    return lignes * (1 + (colonnes * bits_par_pixel + 7) / 8);
  };
  if (!e.entrelace) return sous_image(e.largeur, e.hauteur);
  Entier128 total = 0;
  for (int passe = 0; passe < 7; ++passe) {
    total += sous_image(PNG_PASS_COLS(Entier128{e.largeur}, passe),
                        PNG_PASS_ROWS(Entier128{e.hauteur}, passe));
  }
  return total;
}

Entier128 memoire_de_la_machine() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long taille_page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || taille_page <= 0) return ~static_cast<Entier128>(0);
  return static_cast<Entier128>(pages) * static_cast<unsigned long>(taille_page);
}

// Releases libpng's structures whichever way decoding ends.
struct LecteurPng {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~LecteurPng() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct EcrivainPng {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~EcrivainPng() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

Echec png_illisible(std::string_view raison) {
  return Echec(Erreur::image(fmt::format("PNG illisible : {}", raison)));
}

// ---------------------------------------------------------------------------------------------
// Encoding

bool ajouter(std::vector<std::uint8_t>& v, const std::uint8_t* d, std::size_t n) noexcept {
  try {
    v.insert(v.end(), d, d + n);
    return true;
  } catch (...) {
    return false;
  }
}

void ecrire_octets(png_structp png, png_bytep donnees, std::size_t n) {
  auto* sortie = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  if (!ajouter(*sortie, donnees, n)) png_error(png, "mémoire insuffisante pour le fichier");
}

void vider(png_structp) {}

// Zlib's fastest level. Filters: libpng's adaptive choice over several filters costs more time
// than the compression itself and, on screen content, picks worse filters than Sub alone; so each
// row gets Up when it repeats the row above (it then codes as zeros) and Sub otherwise.
int ecrire_png(png_structp png, png_infop info, const ImageRvba* image) {
  if (setjmp(png_jmpbuf(png))) return 0;
  const std::size_t pas = std::size_t{image->largeur} * 4;
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, info, image->largeur, image->hauteur, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, Z_BEST_SPEED);
  const std::size_t brut = image->pixels.size() + image->hauteur;
  png_set_compression_buffer_size(png, brut < (std::size_t{1} << 20) ? (brut < 8192 ? 8192 : brut)
                                                                      : std::size_t{1} << 20);
  // Both filters from the start, so that libpng keeps the previous row for Up.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
  png_write_info(png, info);
  const bool choisir = image->largeur > 1 && image->hauteur > 1;
  const std::uint8_t* rangee = image->pixels.data();
  for (png_uint_32 y = 0; y < image->hauteur; ++y, rangee += pas) {
    if (choisir && y > 0) {
      const bool repetee = std::memcmp(rangee, rangee - pas, pas) == 0;
      png_set_filter(png, PNG_FILTER_TYPE_BASE, repetee ? PNG_FILTER_UP : PNG_FILTER_SUB);
    }
    png_write_row(png, rangee);
  }
  png_write_end(png, nullptr);
  return 1;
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

Resultat<ImageDecodee> decoder_png(std::span<const std::uint8_t> octets) {
  char message[TAILLE_MESSAGE] = "";
  try {
    const Morceaux morceaux = parcourir_morceaux(octets);
    LecteurPng l;
    l.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, message, noter_erreur,
                                   taire_avertissement);
    if (l.png == nullptr) return png_illisible("mémoire insuffisante");
    l.info = png_create_info_struct(l.png);
    if (l.info == nullptr) return png_illisible("mémoire insuffisante");
    Lecture lecture{};
    lecture.donnees = octets.data();
    lecture.taille = octets.size();
    png_set_read_fn(l.png, &lecture, lire_octets);

    EntetePng e{};
    if (!lire_entete(l.png, l.info, &e)) return png_illisible(message);
    if (morceaux.idat_tronque) return png_illisible("fichier tronqué");
    if (morceaux.idat_abime) return png_illisible("IDAT : somme de contrôle fausse");
    const bool seize_bits = e.profondeur == 16;
    lecture.entrelace = e.entrelace;
    lecture.hauteur = e.hauteur;

    // Refuse before anything as large as the image is allocated, libpng's row buffers included:
    // an image that the compressed data cannot hold, then one that this machine cannot hold.
    const Entier128 filtres = octets_filtres(e);
    if (filtres > DILATATION_MAX_DEFLATE * morceaux.octets_idat) {
      return png_illisible(fmt::format(
          "l'image déclarée ({} × {}) demande {} octets décompressés, que {} octets de données "
          "compressées ne peuvent pas contenir",
          e.largeur, e.hauteur, filtres, morceaux.octets_idat));
    }
    const Entier128 octets_image = static_cast<Entier128>(e.largeur) * e.hauteur * 4;
    const Entier128 octets_ligne = static_cast<Entier128>(e.largeur) * 8 + 64;
    const Entier128 memoire = octets_image + octets_ligne * 3;
    if (memoire > memoire_de_la_machine()) {
      return png_illisible(fmt::format(
          "une image de {} × {} demande {} octets, plus que la mémoire de cette machine",
          e.largeur, e.hauteur, memoire));
    }

    if (!preparer_lignes(l.png, l.info, &e)) return png_illisible(message);
    if (e.canaux_sortie != 4 || e.profondeur_sortie != (seize_bits ? 16 : 8) ||
        e.octets_par_ligne_sortie != std::size_t{e.largeur} * (seize_bits ? 8 : 4)) {
      return png_illisible("forme de pixels inattendue après conversion");
    }

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(octets_image));
    std::vector<std::uint8_t> ligne16(seize_bits ? std::size_t{e.largeur} * 8 : 0);
    if (!lire_pixels(l.png, &e, &lecture, pixels.data(), seize_bits ? ligne16.data() : nullptr)) {
      return png_illisible(message);
    }

    ImageDecodee resultat;
    if (morceaux.profil_de_couleur) {
      resultat.avertissements.push_back(Avertissement::ProfilDeCouleur);
    }
    if (seize_bits) resultat.avertissements.push_back(Avertissement::PlusDeHuitBits);
    Resultat<ImageRvba> image = nouvelle_image(e.largeur, e.hauteur, std::move(pixels));
    if (!image) return png_illisible(image.error().texte);
    resultat.image = std::move(*image);
    return resultat;
  } catch (const std::bad_alloc&) {
    return png_illisible("mémoire insuffisante");
  }
}

Resultat<std::vector<std::uint8_t>> encoder_png(const ImageRvba& image) {
  char message[TAILLE_MESSAGE] = "";
  try {
    std::vector<std::uint8_t> sortie;
    sortie.reserve(image.pixels.size() / 16 + 1024);
    EcrivainPng w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, noter_erreur,
                                    taire_avertissement);
    if (w.png == nullptr) return Echec(Erreur::image("encodage PNG : mémoire insuffisante"));
    w.info = png_create_info_struct(w.png);
    if (w.info == nullptr) return Echec(Erreur::image("encodage PNG : mémoire insuffisante"));
    png_set_write_fn(w.png, &sortie, ecrire_octets, vider);
    if (!ecrire_png(w.png, w.info, &image)) {
      return Echec(Erreur::image(fmt::format("encodage PNG : {}", message)));
    }
    return sortie;
  } catch (const std::bad_alloc&) {
    return Echec(Erreur::image("encodage PNG : mémoire insuffisante"));
  }
}

}  // namespace coeur
