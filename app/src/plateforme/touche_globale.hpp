// Global hot keys: keys the program receives wherever the keyboard focus is. On X11 each key is
// grabbed on the root window, on a connection and a listener thread of its own; every press and
// release of a registered key goes to one process-wide handler.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "plateforme/connexion_xcb.hpp"

namespace kestrani::plateforme {

enum class EtatTouche : std::uint8_t { Pressee, Relachee };

struct EvenementTouche {
  std::uint32_t id = 0;  // the registered key's identifier
  EtatTouche etat = EtatTouche::Pressee;
  bool operator==(const EvenementTouche&) const = default;
};

// Modifier bits that must be held with the key. Caps Lock and Num Lock never matter.
namespace modificateurs {
inline constexpr std::uint8_t MAJ = 1;
inline constexpr std::uint8_t CTRL = 2;
inline constexpr std::uint8_t ALT = 4;
inline constexpr std::uint8_t SUPER = 8;
}  // namespace modificateurs

enum class CodeTouche : std::uint8_t { ImprEcran };

struct ToucheGlobale {
  std::uint8_t modificateurs = 0;
  CodeTouche code = CodeTouche::ImprEcran;
  std::uint32_t id = 0;
  bool operator==(const ToucheGlobale&) const = default;
};

// The one handler of the process, replacing the previous one. It runs on the listener's thread,
// so it must only hand the event over.
void installer_gestionnaire_touches(std::function<void(EvenementTouche)> gestionnaire);

// Why a key cannot be listened to or registered: the step that failed, and the system's own words
// (`detail`: an error's text, an X error's name) or the connection's failure when it gave some. The
// caller says it in the user's language.
struct EchecDeTouche {
  enum class Genre : std::uint8_t {
    Connexion,        // the display cannot be reached (`connexion` says why)
    PasDeReveil,      // the listener's wake-up event cannot be made
    PasDeFil,         // the listener's thread cannot start
    PasDeTouche,      // the keyboard map has no such key
    Tenue,            // another X client already holds the key (BadAccess)
    RefusX,           // the server refused the grab otherwise (`detail`: the X error's name)
    ConnexionPerdue,  // the connection to the server was lost
    SansReponse,      // the server did not answer within ATTENTE_DU_SERVEUR
  };
  Genre genre = Genre::Tenue;
  std::string detail;
  std::optional<EchecDeConnexionXcb> connexion;
  bool operator==(const EchecDeTouche&) const = default;
};

// How long the server is waited for, for a registration and for the listener's end.
inline constexpr std::chrono::seconds ATTENTE_DU_SERVEUR{5};

// Owns the registrations: dropping it releases every key it holds.
class GestionnaireDeTouches {
 public:
  // Connects to the display named by DISPLAY and starts listening; the reason when it cannot.
  static tl::expected<std::unique_ptr<GestionnaireDeTouches>, EchecDeTouche> creer();
  ~GestionnaireDeTouches();
  GestionnaireDeTouches(const GestionnaireDeTouches&) = delete;
  GestionnaireDeTouches& operator=(const GestionnaireDeTouches&) = delete;

  // Takes the key for this process. Fails with the server's reason when another client holds it
  // (in any Caps Lock / Num Lock state), when the keyboard has no such key, or when the server
  // does not answer. Registering a key already registered succeeds.
  tl::expected<void, EchecDeTouche> enregistrer(const ToucheGlobale& touche);
  void retirer(const ToucheGlobale& touche);

  struct Ecouteur;

 private:
  explicit GestionnaireDeTouches(std::shared_ptr<Ecouteur> e);
  std::shared_ptr<Ecouteur> ecouteur_;
};

// The Windows setting that lets Print Screen open the system's own capture tool, as read: absent,
// on (any value but 0), off (0), or unreadable. There is no such setting here: always unreadable.
enum class ReglageOutilCapture : std::uint8_t { Absent, Active, Desactive, Illisible };
ReglageOutilCapture lire_reglage_outil_capture();

}  // namespace kestrani::plateforme
