// Keyboard input of one frame: key events with repeats, shortcut matching and consumption.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace boite {

enum class Touche : std::uint16_t {
  Inconnue,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Chiffre0, Chiffre1, Chiffre2, Chiffre3, Chiffre4, Chiffre5, Chiffre6, Chiffre7, Chiffre8, Chiffre9,
  Entree, Echap, Espace, Tab, Retour, Suppr, Inser, Debut, Fin, PageHaut, PageBas,
  Gauche, Droite, Haut, Bas,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  ImprEcran, Plus, Moins,
};

struct Modificateurs {
  bool ctrl = false;
  bool maj = false;
  bool alt = false;
  bool super = false;
  // The command modifier: Ctrl on this desktop.
  constexpr bool commande() const { return ctrl; }
  constexpr bool operator==(const Modificateurs&) const = default;
};

// A set of modifiers and one key. Ctrl stands for the command modifier.
struct Raccourci {
  Modificateurs mods;
  Touche touche = Touche::Inconnue;
  static constexpr Raccourci seule(Touche t) { return {{}, t}; }
  static constexpr Raccourci ctrl(Touche t) { return {{true, false, false, false}, t}; }
  static constexpr Raccourci ctrl_maj(Touche t) { return {{true, true, false, false}, t}; }
  constexpr bool operator==(const Raccourci&) const = default;
};

struct EvenementTouche {
  Touche touche = Touche::Inconnue;  // the logical key (the layout's letter for printable keys)
  bool enfoncee = true;              // key down (repeats included) or key up
  bool repetition = false;
  Modificateurs mods;
  int code = -1;                     // the window system's key code, to hide a consumed key from widgets
  bool consomme = false;
};

// A key-down event (repeats count) of the same key, every named modifier held, Ctrl not held
// unless named; Shift and Alt that the shortcut does not name are ignored.
bool correspond(const Raccourci& r, const EvenementTouche& e);

// The shortcut as this desktop writes it: the modifiers held, then the key, joined by "+"
// ("Ctrl+Shift+Z", "Ctrl+O", "Delete").
std::string texte_du_raccourci(const Raccourci& r);

// The key events of one window in one frame. Reading leaves them; consuming removes every
// matching press, so that no later query or widget of the frame sees it.
class EntreeDuTour {
 public:
  std::vector<EvenementTouche> evenements;
  // Told the key code of each consumed press (the toolkit hides that key from widgets).
  std::function<void(int)> sur_consommation;

  bool pressee(const Raccourci& r) const;
  bool consommer(const Raccourci& r);
  // A key-down event of the key with any modifiers, for which the test holds.
  bool pressee_si(Touche t, const std::function<bool(const Modificateurs&)>& test) const;
  bool pressee_quelconque(Touche t) const;
  // Consumes the presses of the key made without Ctrl, Alt or Super (Shift or not) and returns
  // them, repeats included, in the order they came.
  std::vector<EvenementTouche> consommer_sans_commande(Touche t);
};

}  // namespace boite
