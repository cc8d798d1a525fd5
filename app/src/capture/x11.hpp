// The capture source of an X11 desktop: the monitors from RandR (else the whole screen), each
// grabbed through shared memory on a thread of its own; the top-level windows as the window
// manager stacks them; the pointer. Desktop coordinates are the root window's pixels.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/ecrans.hpp"
#include "capture/source.hpp"
#include "plateforme/connexion_xcb.hpp"

namespace kestrani {

// What the X11 source asks of the display. The display named by DISPLAY is behind it in the
// program; the tests put made-up monitors behind it.
class AccesX11 {
 public:
  virtual ~AccesX11() = default;

  struct Moniteur {
    RectBureau rectangle;
    RectBureau zone_de_travail;
    std::string nom;
  };
  // In the server's order; the system's reason (untranslated) when they cannot be listed.
  virtual tl::expected<std::vector<Moniteur>, std::string> moniteurs() = 0;
  // Runs on a capture thread of its own, with a monitor of the last list: sends the monitor's
  // image or why it could not be read, or returns why the capture could not start.
  virtual tl::expected<void, std::string> fil_de_capture(const Moniteur& moniteur, ExpediteurCapture envoi) = 0;
  // Top-most first, the program's own marked as such.
  virtual std::vector<FenetreCapturable> lister_les_fenetres() = 0;
  virtual std::optional<PointBureau> position_du_curseur() = 0;
  // Pixels per point of the interface on every monitor: the desktop's scale (boite/echelle.hpp).
  virtual double echelle() { return 1.0; }
  // Gets ready for the first capture (on a thread of its own, at any time).
  virtual void preparer() {}
};

// The display named by DISPLAY, connected on first use (and again after the connection broke).
std::shared_ptr<AccesX11> acces_x11();

// One record per monitor in the server's order, each with its image or why not: every
// monitor's capture starts at once, then each is awaited in turn, at most `delai`. A text only
// when the monitors cannot be listed.
tl::expected<std::vector<EcranCapture>, std::string> capturer_les_ecrans(const std::shared_ptr<AccesX11>& acces,
                                                                         std::chrono::nanoseconds delai);

class SourceX11 final : public SourceCapture {
 public:
  // The display named by DISPLAY, prepared in the background for the first capture.
  SourceX11();
  explicit SourceX11(std::shared_ptr<AccesX11> acces, std::chrono::nanoseconds delai = std::chrono::seconds(10));

  std::string nom() const override;
  Autorisation autorisation() const override;
  // X11 captures what the screen shows, or says why not.
  bool refus_silencieux_possible() const override { return false; }
  std::vector<FenetreCapturable> fenetres() const override;
  std::optional<PointBureau> position_curseur() const override;
  tl::expected<std::vector<EcranCapture>, std::string> capturer_ecrans() const override;

 private:
  std::shared_ptr<AccesX11> acces_;
  std::chrono::nanoseconds delai_;
};

// Why the X display cannot be reached, in the user's language.
std::string phrase_de_connexion_x(const plateforme::EchecDeConnexionXcb& echec);

}  // namespace kestrani
