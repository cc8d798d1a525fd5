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
// Files the choice an overlay posted (`zone` in pixels of screen `ecran`'s image; `fenetre`, in
// window mode, the window's position in the capture's list) and opens the popup.
void terminer_selection(EtatApplication& app, const boite::Contexte& ctx, std::size_t ecran, const RectPx& zone,
                        ModeDeSelection mode, std::uint64_t fenetre);
// The filed capture in the popup: the library views read again, the visible image rendered again
// with the watermark for saving, the thumbnail, the popup at the bottom right of the screen's
// work area with the capture's notes or the watermark's failure. A failure from here on leaves
// the capture filed and says what failed.
void ouvrir_capture_rangee(EtatApplication& app, const boite::Contexte& ctx, CheminsDeCapture rangee,
                           const EcranSelection& ecran, const std::vector<std::string>& notes,
                           const ChoixDeFiligrane& choix_enregistrement);
// An overlay posted a cancellation: back to the home window when it was shown before or when
// nothing else could bring the program back (no tray icon), else nothing shown.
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
