// The capture chain: from a request (Print Screen, the tray, the home window's button) through
// the capture of every screen and the selection overlays to the filed capture shown in the
// thumbnail popup, every failure ending on the home window with its reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bibliotheque.hpp"
#include "bibliotheque/classement.hpp"
#include "boite/boite.hpp"
#include "capture/selection.hpp"
#include "capture/source.hpp"

namespace kestrani {

struct EtatApplication;
struct EtatVignette;

// The monitors were captured and the overlays are open.
struct SelectionEnCours {
  // One per screen whose image was captured, in the source's order.
  std::vector<EcranSelection> ecrans;
  // The source's windows for this capture, front-most first.
  std::vector<FenetreCapturable> fenetres;
  // The capture's time, RFC 3339 with whole seconds and the local offset.
  std::string date;
  // Said once the capture is filed: the screens' own notes, then the screens not captured.
  std::vector<std::string> notes;
  // Position in `ecrans` of the screen under the cursor (0 when unknown).
  std::size_t ecran_du_curseur = 0;
  coeur::Horodatage horodatage;
  // The overlays' records, in the order of `ecrans`, and the record they share.
  std::vector<std::shared_ptr<EcranPartage>> etats_des_ecrans;
  std::shared_ptr<SelectionPartagee> partagee;
  // Frames drawn in this stage (the drawing step counts them).
  std::uint32_t images_affichees = 0;
  // The home window was on screen when the capture was asked for.
  bool accueil_visible = false;
};

// A capture is asked for. Ignored during a selection; from the home window or the popup the root
// window is hidden first and the capture waits 250 ms for it to leave the screen; with nothing
// shown it starts at once.
void demarrer_capture(EtatApplication& app, const boite::Contexte& ctx);
// Captures every screen and opens the overlays, or goes back to the home window saying why not.
void effectuer_capture(EtatApplication& app, const boite::Contexte& ctx, bool accueil_visible);
// The choice an overlay posted (`zone` in pixels of screen `ecran`'s image; `fenetre`, in window
// mode, the window's position in the capture's list) in the popup at once, at the bottom right of
// the screen's work area, shown from memory while it is filed on a thread of its own. A capture
// that cannot be filed is still offered, with the reason as the popup's status line.
void terminer_selection(EtatApplication& app, const boite::Contexte& ctx, std::size_t ecran, const RectPx& zone,
                        ModeDeSelection mode, std::uint64_t fenetre);
// The filings that ended since: the library views read again; the popup showing one learns where
// it was filed and says what its capture's filing came to (its notes, the watermark's failure, or
// "Filed"), or why it could not be filed; without the popup only a failure is said.
void suivre_les_rangements(EtatApplication& app, const boite::Contexte& ctx);
// Waits for the popup's capture to be filed (or not), then takes the outcome as above.
void attendre_le_rangement(EtatApplication& app, const boite::Contexte& ctx, EtatVignette& vignette);
// An overlay posted a cancellation: back to the home window when it was shown before or when
// nothing else could bring the program back (no tray icon), else nothing shown; the window of the
// program that held the keyboard when the capture was asked for gets it back.
void annuler_selection(EtatApplication& app, const boite::Contexte& ctx);

// ---- The pieces, as values ----

// One reading of the local clock: the broken-down local time and its offset from UTC in seconds.
struct LectureHorloge {
  std::tm local{};
  long decalage = 0;
};
LectureHorloge lire_horloge();
// "2025-03-07T09:05:02+01:00": whole seconds, the offset in digits (never "Z").
std::string date_rfc3339(const LectureHorloge& l);
// The reading as the name of a capture, the year kept to 1..9999.
coeur::Horodatage horodatage_de(const LectureHorloge& l);

}  // namespace kestrani
