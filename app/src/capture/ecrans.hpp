// What the real capture sources share: a screen captured on a thread of its own with a deadline,
// the rows of a captured frame made tight (and converted to RGBA) in parallel, and the reduction
// of a half-float HDR frame to 8-bit sRGB.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <tl/expected.hpp>

#include "boite/fenetre.hpp"
#include "image.hpp"

namespace kestrani {

// A captured frame with tight rows, top row first: 4 bytes per pixel (R, G, B, A) for ordinary
// screens, 8 (four half floats) for HDR ones.
struct ImageBrute {
  std::vector<std::uint8_t> pixels;
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  // The same frame kept by the window system, when the source can leave it there.
  std::shared_ptr<const boite::ImageDuServeur> au_serveur{};
};

// The one message of a capture thread: its frame, or the localized reason it has none.
using MessageCapture = tl::expected<ImageBrute, std::string>;

struct EtatDeCapture;

// The sending side of one capture, held by its thread. Only the first message counts; dropping
// the sender without sending tells the waiter the capture ended without an image.
class ExpediteurCapture {
 public:
  explicit ExpediteurCapture(std::shared_ptr<EtatDeCapture> etat);
  ExpediteurCapture(ExpediteurCapture&&) noexcept = default;
  ExpediteurCapture& operator=(ExpediteurCapture&&) = delete;
  ~ExpediteurCapture();
  void envoyer(MessageCapture message) const;

 private:
  std::shared_ptr<EtatDeCapture> etat_;
};

// The work of a capture thread: sends the frame (or why it could not be read) and returns, or
// returns the reason the capture could not even start.
using TravailDeCapture = std::function<tl::expected<void, std::string>(ExpediteurCapture)>;

// One capture running on its own thread; when the system makes none, its message is the
// system's reason.
class CaptureEnCours {
 public:
  explicit CaptureEnCours(TravailDeCapture travail);
  CaptureEnCours(CaptureEnCours&&) noexcept = default;
  ~CaptureEnCours();

  // Waits for the thread's message at most `delai` (no deadline when now + delai overflows).
  // After a message or the deadline the thread is left to end on its own. When the thread drops
  // its sender without a message, waits at most `fin` more for it to end and says why: it
  // stopped abnormally, returned a failure, or ended without an image; or it is still running.
  MessageCapture attendre_resultat_capture(std::chrono::nanoseconds delai, std::chrono::nanoseconds fin = std::chrono::seconds(2));

 private:
  std::shared_ptr<EtatDeCapture> etat_;
  std::thread fil_;
};

// How a captured frame stores a pixel: a value of 2, 3 or 4 bytes, least significant byte first
// or not, holding its channels under these masks (each made of contiguous bits; a channel of
// other than 8 bits is scaled to 8, rounded to the nearest).
struct FormatPixel {
  std::uint32_t rouge = 0x00ff0000;
  std::uint32_t vert = 0x0000ff00;
  std::uint32_t bleu = 0x000000ff;
  bool poids_fort_en_premier = false;
  std::uint8_t octets = 4;
};

// The `hauteur` rows of `largeur` pixels of a frame whose rows start `pas` bytes apart, as tight
// opaque RGBA rows, converted in parallel. A pitch shorter than a row of the frame, or a frame
// too short for its last row, is refused with the localized reason.
tl::expected<std::vector<std::uint8_t>, std::string> copier_lignes_en_parallele(std::span<const std::uint8_t> source,
                                                                                std::uint64_t pas, std::uint32_t largeur,
                                                                                std::uint32_t hauteur, FormatPixel format);

// A frame of half-float R, G, B, A pixels (linear, 1.0 = 80 nits) brought to 8-bit sRGB with the
// SDR white at `blanc`; alpha becomes 255.
tl::expected<coeur::ImageRvba, std::string> ramener_en_sdr(std::span<const std::uint8_t> pixels, std::uint32_t largeur,
                                                           std::uint32_t hauteur, float blanc);

}  // namespace kestrani
