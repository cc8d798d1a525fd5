// The desktop's clipboard: an image or a text this program puts on it, and what another program
// put on it, read back for a paste. On X11 it is the CLIPBOARD selection, served by an X
// connection and a thread of our own, so that no window ever waits on another program to copy.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include <tl/expected.hpp>

#include "image.hpp"

namespace kestrani::plateforme {

// Why a copy did not reach the clipboard: the step that failed, and the system's own words for it
// (empty when it gave none). The caller says it in the user's language.
struct EchecDeCopie {
  enum class Genre : std::uint8_t {
    PasDAffichage,   // no X display
    PasDEvenement,   // no event descriptor for the clipboard's thread
    PasDeFil,        // the clipboard's thread cannot start
    SansReponse,     // the clipboard's thread did not answer
    Refusee,         // the X server did not give us the clipboard
  };
  Genre genre = Genre::Refusee;
  std::string detail;
  bool operator==(const EchecDeCopie&) const = default;
};

// Puts the image (straight RGBA) on the clipboard. Other programs get it as "image/png", encoded
// once on the first request (large ones in chunks); it stays on offer until another program takes
// the clipboard or this one ends. Fails when there is no display or the selection could not be
// taken.
tl::expected<void, EchecDeCopie> copier_image(coeur::ImageRvba image);
// Puts the text (UTF-8) on the clipboard in place of what was there, an image of ours included.
// Other programs get it as "UTF8_STRING", "text/plain;charset=utf-8", "TEXT" or, in Latin-1,
// "STRING". Fails as copier_image does.
tl::expected<void, EchecDeCopie> copier_texte(std::string texte);

// What a paste finds on the clipboard.
struct PressePapiersVide {
  bool operator==(const PressePapiersVide&) const = default;
};
// Only forms this program does not read: the name of the first image form offered ("image/jpeg"),
// else of the first form.
struct FormeIllisible {
  std::string nom;
  bool operator==(const FormeIllisible&) const = default;
};
// An image (straight RGBA: there is no premultiplication to undo), a text (UTF-8), nothing at all,
// or only what this program does not read.
using Collage = std::variant<PressePapiersVide, coeur::ImageRvba, std::string, FormeIllisible>;

// How long a paste may take and how much it may read: past these it gives up, whatever the
// program holding the clipboard does.
// Each step of the exchange (an answer, the next chunk): a live owner answers in milliseconds.
inline constexpr std::chrono::milliseconds DELAI_PAR_ETAPE{1500};
// The whole exchange: the largest image a desktop copies comes well within this.
inline constexpr std::chrono::milliseconds DELAI_DU_COLLAGE{10000};
// The bytes read: a PNG of any screen's capture is far smaller; past this it is no picture.
inline constexpr std::size_t OCTETS_DU_COLLAGE = std::size_t{256} << 20;

// The bytes of a text pasted into a field: a field holds a few lines, a document's text far less
// than this; past it the clipboard holds no text anyone meant to type.
inline constexpr std::size_t OCTETS_DU_TEXTE_COLLE = std::size_t{1} << 20;

struct LimitesDuCollage {
  std::chrono::milliseconds par_etape = DELAI_PAR_ETAPE;
  std::chrono::milliseconds en_tout = DELAI_DU_COLLAGE;
  std::size_t octets = OCTETS_DU_COLLAGE;
};
inline constexpr LimitesDuCollage LIMITES_DU_TEXTE_COLLE{DELAI_PAR_ETAPE, DELAI_DU_COLLAGE, OCTETS_DU_TEXTE_COLLE};

// Why a paste brought nothing back.
struct EchecDuCollage {
  enum class Genre : std::uint8_t {
    Muet,       // the owner let a step pass its limit
    TropLong,   // the whole exchange passed its limit
    TropLourd,  // the owner offered more bytes than the limit
    Abandonne,  // the caller gave the paste up
    PasDAffichage,   // no X display
    ImageIllisible,  // the image offered does not decode: `detail` is the image core's error
  };
  Genre genre = Genre::PasDAffichage;
  std::string detail;
  bool operator==(const EchecDuCollage&) const = default;
};

// Reads the clipboard: its "image/png" decoded when it offers one, else its UTF-8 text when it
// offers some, else a text in another form ("text/plain", Latin-1 "STRING"...) when it offers no
// image, else the form it offers that this program does not read, else PressePapiersVide (past the
// first thousand forms an owner lists, only those this program reads are looked for). Blocks the
// calling thread while the owner answers, within `limites`; it gives up soon after `abandon` is
// set (it is checked every 100 ms). What it read is let go before it returns.
tl::expected<Collage, EchecDuCollage> lire_presse_papiers(const LimitesDuCollage& limites = {},
                                                          const std::atomic<bool>* abandon = nullptr);
// Reads the clipboard's text only, for a paste into a field: its "UTF8_STRING", else its
// "text/plain;charset=utf-8", else its "STRING" (Latin-1) brought to UTF-8, taken only from a reply
// typed as one of these, and in UTF-8 only when valid; empty when it holds no such text (an image
// that the owner hands over whatever form is asked for is none). Blocks and gives up as
// lire_presse_papiers does.
tl::expected<std::string, EchecDuCollage> lire_texte_du_presse_papiers(
    const LimitesDuCollage& limites = LIMITES_DU_TEXTE_COLLE, const std::atomic<bool>* abandon = nullptr);

}  // namespace kestrani::plateforme
