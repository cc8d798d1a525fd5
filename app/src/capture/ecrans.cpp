// Screens captured on threads of their own, frame rows made tight, HDR frames brought to SDR.
#include "capture/ecrans.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "langue.hpp"
#include "plateforme/fils.hpp"
#include "plateforme/parallele.hpp"
#include "textes/textes.hpp"

namespace kestrani {

struct EtatDeCapture {
  std::mutex verrou;
  std::condition_variable changement;
  std::optional<MessageCapture> message;
  bool expediteur_parti = false;
  bool fini = false;     // the thread's work returned or threw
  bool panique = false;  // it threw
  std::optional<std::string> echec;  // it returned this failure
};

ExpediteurCapture::ExpediteurCapture(std::shared_ptr<EtatDeCapture> etat) : etat_(std::move(etat)) {}

ExpediteurCapture::~ExpediteurCapture() {
  if (!etat_) return;
  std::lock_guard v(etat_->verrou);
  etat_->expediteur_parti = true;
  etat_->changement.notify_all();
}

void ExpediteurCapture::envoyer(MessageCapture message) const {
  std::lock_guard v(etat_->verrou);
  if (etat_->message) return;
  etat_->message = std::move(message);
  etat_->changement.notify_all();
}

CaptureEnCours::CaptureEnCours(TravailDeCapture travail) : etat_(std::make_shared<EtatDeCapture>()) {
  auto fil = plateforme::demarrer_fil([etat = etat_, travail = std::move(travail)] {
    std::optional<std::string> echec;
    bool panique = false;
    try {
      auto r = travail(ExpediteurCapture(etat));
      if (!r) echec = std::move(r.error());
    } catch (...) {
      panique = true;
    }
    std::lock_guard v(etat->verrou);
    etat->fini = true;
    etat->panique = panique;
    etat->echec = std::move(echec);
    etat->changement.notify_all();
  });
  if (fil) {
    fil_ = std::move(*fil);
    return;
  }
  // No thread: the screen is not captured, for the system's reason.
  etat_->message = tl::unexpected(texte_affichable(fil.error()));
  etat_->fini = true;
}

CaptureEnCours::~CaptureEnCours() {
  if (fil_.joinable()) fil_.detach();
}

MessageCapture CaptureEnCours::attendre_resultat_capture(std::chrono::nanoseconds delai, std::chrono::nanoseconds fin) {
  using Horloge = std::chrono::steady_clock;
  std::unique_lock v(etat_->verrou);
  const auto arrive = [&] { return etat_->message.has_value() || etat_->expediteur_parti; };
  const Horloge::time_point maintenant = Horloge::now();
  bool a_temps = true;
  if (delai <= Horloge::time_point::max() - maintenant) {
    a_temps = etat_->changement.wait_until(v, maintenant + std::chrono::duration_cast<Horloge::duration>(delai), arrive);
  } else {
    etat_->changement.wait(v, arrive);
  }
  if (etat_->message) {
    MessageCapture m = std::move(*etat_->message);
    v.unlock();
    if (fil_.joinable()) fil_.detach();
    return m;
  }
  const Textes& t = textes();
  if (!a_temps) {
    v.unlock();
    fil_.detach();
    return tl::unexpected(
        t.aucune_image_en_secondes(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(delai).count())));
  }
  // The sender is gone without a word: the thread is ending, or stuck after dropping it.
  if (!etat_->changement.wait_for(v, fin, [&] { return etat_->fini; })) {
    v.unlock();
    fil_.detach();
    return tl::unexpected(std::string(t.session_interrompue));
  }
  const bool panique = etat_->panique;
  const std::optional<std::string> echec = etat_->echec;
  v.unlock();
  fil_.join();
  if (panique) return tl::unexpected(std::string(t.fil_de_capture_panique));
  if (echec) return tl::unexpected(t.session_echouee(*echec));
  return tl::unexpected(std::string(t.session_terminee_sans_image));
}

namespace {

// One pixel's value out of its `N` bytes (both constant, so that the compiler makes one load of
// it, swapped or not).
template <int N, bool PoidsFortEnPremier>
std::uint32_t lire_pixel(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int k = 0; k < N; ++k) v |= std::uint32_t{p[k]} << (8 * (PoidsFortEnPremier ? N - 1 - k : k));
  return v;
}

// One channel out of a pixel value, scaled to 8 bits: round(c × 255 ÷ max), where max is the
// channel's largest value. With max = 2^n − 1 odd, c × 510 ÷ max is never an odd whole number,
// so there is no tie to break. Channels of up to 10 bits read a table made once per frame.
// Four at a time, c × `facteur` + 0.5 in single floats truncates to the same value, for every
// value of a channel of 1 to 16 bits.
struct Canal {
  std::uint32_t masque;
  int decalage;
  std::uint32_t max;
  float facteur;
  std::array<std::uint8_t, 1024> table{};
  explicit Canal(std::uint32_t m)
      : masque(m), decalage(m ? std::countr_zero(m) : 0), max(m ? m >> decalage : 0),
        facteur(max ? 255.0f / static_cast<float>(max) : 0.0f) {
    if (max < table.size())
      for (std::uint32_t c = 0; c <= max; ++c) table[c] = echelle(c);
  }
  std::uint8_t echelle(std::uint32_t c) const {
    return max == 0 ? 0 : static_cast<std::uint8_t>((std::uint64_t{c} * 255 + max / 2) / max);
  }
  std::uint8_t operator()(std::uint32_t v) const {
    const std::uint32_t c = (v & masque) >> decalage;
    return max < table.size() ? table[c] : echelle(c);
  }
};

struct Canaux {
  Canal r, g, b;
};

#if defined(__SSE2__)
// Little-endian pixels of 2 or 4 bytes whose channels all have 1 to 16 bits, four at a time;
// gives how many pixels it converted (the rest of the row is left to the caller).
std::uint32_t convertir_par_quatre(const std::uint8_t* s, std::uint8_t* d, std::uint32_t largeur, int octets,
                                   const Canaux& c) {
  const __m128 demi = _mm_set1_ps(0.5f);
  const auto canal = [&](__m128i v, const Canal& k) {
    const __m128i brut = _mm_and_si128(_mm_srl_epi32(v, _mm_cvtsi32_si128(k.decalage)), _mm_set1_epi32(static_cast<int>(k.max)));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(brut), _mm_set1_ps(k.facteur)), demi));
  };
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
  std::uint32_t x = 0;
  for (; x + 4 <= largeur; x += 4) {
    const __m128i v = octets == 4
                          ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + std::size_t{x} * 4))
                          : _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + std::size_t{x} * 2)),
                                               _mm_setzero_si128());
    const __m128i rvba = _mm_or_si128(_mm_or_si128(canal(v, c.r), _mm_slli_epi32(canal(v, c.g), 8)),
                                      _mm_or_si128(_mm_slli_epi32(canal(v, c.b), 16), opaque));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + std::size_t{x} * 4), rvba);
  }
  return x;
}
#endif

template <int N, bool PoidsFortEnPremier>
void convertir_par_canaux(const std::uint8_t* s, std::uint8_t* d, std::uint32_t largeur, const Canaux& c) {
  for (std::uint32_t x = 0; x < largeur; ++x, s += N, d += 4) {
    const std::uint32_t v = lire_pixel<N, PoidsFortEnPremier>(s);
    d[0] = c.r(v);
    d[1] = c.g(v);
    d[2] = c.b(v);
    d[3] = 255;
  }
}

// The two usual layouts, whose whole 32-bit pixels move with masks and shifts.
enum class Usuelle { aucune, bvrx, rvbx };

Usuelle disposition_usuelle(const FormatPixel& f) {
  if (std::endian::native != std::endian::little || f.octets != 4 || f.poids_fort_en_premier || f.vert != 0x0000ff00)
    return Usuelle::aucune;
  if (f.rouge == 0x00ff0000 && f.bleu == 0x000000ff) return Usuelle::bvrx;  // bytes B, G, R, X
  if (f.rouge == 0x000000ff && f.bleu == 0x00ff0000) return Usuelle::rvbx;  // bytes R, G, B, X
  return Usuelle::aucune;
}

void convertir_ligne_usuelle(const std::uint8_t* s, std::uint8_t* d, std::uint32_t largeur, bool bvr) {
  std::uint32_t x = 0;
#if defined(__SSE2__)
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
  const __m128i octet = _mm_set1_epi32(0xff), vert = _mm_set1_epi32(0xff00);
  for (; x + 4 <= largeur; x += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + std::size_t{x} * 4));
    if (bvr)
      v = _mm_or_si128(_mm_or_si128(_mm_and_si128(v, vert), _mm_and_si128(_mm_srli_epi32(v, 16), octet)),
                       _mm_slli_epi32(_mm_and_si128(v, octet), 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + std::size_t{x} * 4), _mm_or_si128(v, opaque));
  }
#endif
  for (; x < largeur; ++x) {
    std::uint32_t v;
    std::memcpy(&v, s + std::size_t{x} * 4, 4);
    if (bvr) v = (v & 0x0000ff00u) | (v >> 16 & 0xffu) | (v & 0xffu) << 16;
    v |= 0xff000000u;
    std::memcpy(d + std::size_t{x} * 4, &v, 4);
  }
}

// Any other layout, channel by channel.
void convertir_ligne(const std::uint8_t* s, std::uint8_t* d, std::uint32_t largeur, const FormatPixel& f, const Canaux& c) {
  const bool pf = f.poids_fort_en_premier;
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    const auto court = [](const Canal& k) { return k.max > 0 && k.max <= 0xffff; };
    if (!pf && f.octets != 3 && court(c.r) && court(c.g) && court(c.b)) {
      const std::uint32_t fait = convertir_par_quatre(s, d, largeur, f.octets, c);
      s += std::size_t{fait} * f.octets;
      d += std::size_t{fait} * 4;
      largeur -= fait;
    }
  }
#endif
  switch (f.octets) {
    case 2: return (pf ? convertir_par_canaux<2, true> : convertir_par_canaux<2, false>)(s, d, largeur, c);
    case 3: return (pf ? convertir_par_canaux<3, true> : convertir_par_canaux<3, false>)(s, d, largeur, c);
    default: return (pf ? convertir_par_canaux<4, true> : convertir_par_canaux<4, false>)(s, d, largeur, c);
  }
}

float demi_flottant(std::uint16_t h) {
  const int signe = h >> 15, exposant = (h >> 10) & 0x1f, mantisse = h & 0x3ff;
  float v;
  if (exposant == 0) {
    v = std::ldexp(static_cast<float>(mantisse), -24);
  } else if (exposant == 31) {
    v = mantisse == 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
  } else {
    v = std::ldexp(1.0f + static_cast<float>(mantisse) / 1024.0f, exposant - 15);
  }
  return signe ? -v : v;
}

std::uint8_t en_srgb(float valeur, float blanc) {
  const float v = valeur / blanc;
  if (std::isnan(v)) return 0;
  const float c = std::min(std::max(v, 0.0f), 1.0f);
  const float encode = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 0.41666666f) - 0.055f;
  return static_cast<std::uint8_t>(std::min(std::max(std::round(encode * 255.0f), 0.0f), 255.0f));
}

// A zeroed buffer of `taille` bytes whose memory is made present before it is filled: in huge
// pages where the kernel has them, and by the pool's threads together. On a virtual machine that
// hands freed memory back to its host, a page written for the first time costs tens of
// microseconds: the 8,100 pages of a 3840 × 2160 frame, faulted one by one by the zero-filling,
// took 0.2–0.5 s, against a few milliseconds for the conversion itself.
std::vector<std::uint8_t> sortie_presente(std::size_t taille) {
  std::vector<std::uint8_t> octets;
  octets.reserve(taille);
  const long page = sysconf(_SC_PAGESIZE);
  constexpr std::uintptr_t TRANCHE = std::uintptr_t{1} << 20;
  if (page > 0) {
    const auto p = static_cast<std::uintptr_t>(page), adresse = reinterpret_cast<std::uintptr_t>(octets.data());
    const std::uintptr_t debut = (adresse + p - 1) / p * p, fin = (adresse + taille) / p * p;
    if (fin > debut && fin - debut >= 2 * TRANCHE) {
      // Advice only: a kernel that refuses it leaves the zero-filling below to fault the pages.
      madvise(reinterpret_cast<void*>(debut), fin - debut, MADV_HUGEPAGE);
      plateforme::pool_parallele().executer((fin - debut + TRANCHE - 1) / TRANCHE, [&](std::size_t i) {
        const std::uintptr_t a = debut + i * TRANCHE;
        madvise(reinterpret_cast<void*>(a), std::min(TRANCHE, fin - a), MADV_POPULATE_WRITE);
      });
    }
  }
  octets.resize(taille);
  return octets;
}

}  // namespace

tl::expected<std::vector<std::uint8_t>, std::string> copier_lignes_en_parallele(std::span<const std::uint8_t> source,
                                                                                std::uint64_t pas, std::uint32_t largeur,
                                                                                std::uint32_t hauteur, FormatPixel format) {
  if (format.octets < 2 || format.octets > 4)
    return tl::unexpected(textes().lecture_image(fmt::format("pixels of {} bytes are not read", format.octets)));
  const std::uint64_t ligne = std::uint64_t{largeur} * format.octets, sortie = std::uint64_t{largeur} * 4;
  if (pas < ligne) return tl::unexpected(textes().pas_de_ligne_trop_petit(pas, ligne));
  // The last row needs only its useful bytes; unsigned __int128 keeps the product exact.
  if (hauteur > 0 && static_cast<unsigned __int128>(pas) * (hauteur - 1) + ligne > source.size())
    return tl::unexpected(textes().lecture_image(
        fmt::format("{} bytes for {} rows of {} bytes {} bytes apart", source.size(), hauteur, ligne, pas)));
  std::vector<std::uint8_t> pixels = sortie_presente(sortie * hauteur);
  // One row per task: the rows are independent, and a task costs far less than a row.
  if (const Usuelle usuelle = disposition_usuelle(format); usuelle != Usuelle::aucune) {
    plateforme::pool_parallele().executer(hauteur, [&](std::size_t y) {
      convertir_ligne_usuelle(source.data() + y * pas, pixels.data() + y * sortie, largeur, usuelle == Usuelle::bvrx);
    });
    return pixels;
  }
  const Canaux canaux{Canal(format.rouge), Canal(format.vert), Canal(format.bleu)};
  plateforme::pool_parallele().executer(hauteur, [&](std::size_t y) {
    convertir_ligne(source.data() + y * pas, pixels.data() + y * sortie, largeur, format, canaux);
  });
  return pixels;
}

tl::expected<coeur::ImageRvba, std::string> ramener_en_sdr(std::span<const std::uint8_t> pixels, std::uint32_t largeur,
                                                           std::uint32_t hauteur, float blanc) {
  const Textes& t = textes();
  const std::uint64_t attendu = std::uint64_t{largeur} * hauteur * 8;
  if (pixels.size() != attendu) return tl::unexpected(t.demi_flottants_mauvaise_taille(pixels.size(), largeur, hauteur, attendu));
  if (!std::isfinite(blanc) || blanc <= 0) return tl::unexpected(t.blanc_sdr_invalide(blanc));
  std::vector<std::uint8_t> sortie(attendu / 2);
  for (std::size_t i = 0, o = 0; i < pixels.size(); i += 8, o += 4) {
    for (int k = 0; k < 3; ++k)
      sortie[o + k] = en_srgb(demi_flottant(static_cast<std::uint16_t>(pixels[i + 2 * k] | pixels[i + 2 * k + 1] << 8)), blanc);
    sortie[o + 3] = 255;
  }
  auto image = coeur::nouvelle_image(largeur, hauteur, std::move(sortie));
  if (!image) return tl::unexpected(texte_affichable(image.error()));
  return std::move(*image);
}

}  // namespace kestrani
