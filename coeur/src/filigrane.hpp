// The watermark: its values, the check that makes it ready for drawing, and its logo.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <tl/expected.hpp>

#include "couleur.hpp"
#include "erreur.hpp"
#include "image.hpp"
#include "json.hpp"
#include "texte.hpp"

namespace coeur {

// The nine cells of a 3 × 3 grid over the image, row by row from the top.
enum class Ancre : std::uint8_t {
  haut_gauche,
  haut,
  haut_droite,
  gauche,
  centre,
  droite,
  bas_gauche,
  bas,
  bas_droite,
};

// The JSON names of the nine cells, in index order.
inline constexpr std::string_view NOMS_D_ANCRE[] = {
    "haut_gauche", "haut", "haut_droite", "gauche", "centre",
    "droite",      "bas_gauche", "bas",   "bas_droite",
};

// Height as a percentage of the image's shorter side.
struct HauteurRelative {
  float pourcent = 0;
  bool operator==(const HauteurRelative&) const = default;
};

// Height in pixels.
struct HauteurFixe {
  float pixels = 0;
  bool operator==(const HauteurFixe&) const = default;
};

struct Hauteur : std::variant<HauteurRelative, HauteurFixe> {
  using Relative = HauteurRelative;
  using Fixe = HauteurFixe;
  using variant::variant;
};

// A single watermark in one cell, `marge` (percent of the shorter side) from the edges.
struct DispositionAncree {
  Ancre ancre = Ancre::bas_droite;
  float marge = 0;
  bool operator==(const DispositionAncree&) const = default;
};

// Tiles over the whole image, `ecart` (percent of the shorter side) between neighbours.
struct DispositionMosaique {
  float ecart = 0;
  bool operator==(const DispositionMosaique&) const = default;
};

struct Disposition : std::variant<DispositionAncree, DispositionMosaique> {
  using Ancre = DispositionAncree;
  using Mosaique = DispositionMosaique;
  using variant::variant;
};

// The bytes of a PNG file, kept exactly as given and never re-encoded. The bytes are shared
// read-only between copies, so copying a watermark or a configuration does not copy the file.
class Logo {
 public:
  Logo() : octets_(std::make_shared<const std::vector<std::uint8_t>>()) {}
  explicit Logo(std::vector<std::uint8_t> octets)
      : octets_(std::make_shared<const std::vector<std::uint8_t>>(std::move(octets))) {}

  std::span<const std::uint8_t> octets() const { return *octets_; }
  std::size_t taille() const { return octets_->size(); }

  bool operator==(const Logo& autre) const {
    return octets_ == autre.octets_ || *octets_ == *autre.octets_;
  }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> octets_;
};

// "Logo(1234 octets)": the byte count, never the bytes.
std::string deboguer_logo(const Logo& logo);

struct Filigrane {
  std::string texte;                 // lines separated by "\n"
  Graisse graisse = Graisse::normale;
  Couleur couleur;
  std::optional<Couleur> lisere;     // outline around the glyphs
  std::optional<Logo> logo;          // drawn left of the text, at the text's height
  std::uint8_t opacite = 100;        // percent, of the whole watermark
  Hauteur hauteur;
  float angle = 0;                   // degrees, counter-clockwise on screen
  Disposition disposition;
  bool operator==(const Filigrane&) const = default;
};

// A watermark that passed `valider_filigrane`, with what drawing it needs: the text shaped
// once, the logo decoded once, and the text's size at one pixel per em. Only
// `valider_filigrane` makes one, and it never changes afterwards: one value may be read by
// several drawings at once.
class FiligraneVerifie {
 public:
  const Filigrane& filigrane() const { return filigrane_; }
  // Present exactly when the text is not blank.
  const std::optional<MiseEnPage>& mise_en_page() const { return mise_en_page_; }
  // Present exactly when the watermark has a logo: straight RGBA, at most 4096 × 4096.
  const std::optional<ImageRvba>& image_du_logo() const { return image_du_logo_; }
  // Size of `mise_en_page` at one pixel per em; 0 and 0 without it.
  float largeur_unitaire() const { return largeur_unitaire_; }
  float hauteur_unitaire() const { return hauteur_unitaire_; }

 private:
  friend Resultat<FiligraneVerifie> valider_filigrane(const Filigrane& filigrane);
  FiligraneVerifie() = default;

  Filigrane filigrane_;
  std::optional<MiseEnPage> mise_en_page_;
  std::optional<ImageRvba> image_du_logo_;
  float largeur_unitaire_ = 0;
  float hauteur_unitaire_ = 0;
};

// Limits of a watermark.
inline constexpr std::size_t FILIGRANE_CARACTERES_MAX = 300;
inline constexpr std::size_t FILIGRANE_LIGNES_MAX = 5;
inline constexpr std::size_t LOGO_OCTETS_MAX = 4 * 1024 * 1024;
inline constexpr std::uint32_t LOGO_COTE_MAX = 4096;

// Checks the values' ranges, the text's length and drawability and the logo, in that order,
// stopping at the first failure (an `Erreur` of the Filigrane variant).
Resultat<FiligraneVerifie> valider_filigrane(const Filigrane& filigrane);

// The logo's PNG decoded, at most 4 MiB and 4096 pixels on each side. The byte count and the
// size the PNG header announces are tested before any pixel is decoded.
Resultat<ImageRvba> decoder_logo(std::span<const std::uint8_t> octets);

// A logo holding these very bytes once they decode as one.
Resultat<Logo> logo_depuis_png(std::vector<std::uint8_t> octets);

// Reads "data:image/png;base64,…" into the logo's bytes, or says why not. The bytes are not
// checked as a PNG here: `valider_filigrane` does it.
tl::expected<Logo, std::string> logo_depuis_url_de_donnees(std::string_view texte);

// The logo's text form: "data:image/png;base64," and its bytes in standard base64.
std::string logo_en_url_de_donnees(const Logo& logo);

// True when the text holds only Unicode white space (the empty text included).
bool texte_blanc(std::string_view texte);

// True when there is nothing to draw: a blank text and no logo.
bool filigrane_sans_dessin(const Filigrane& filigrane);

// (column, row) of a cell: index mod 3, index div 3.
std::pair<std::uint8_t, std::uint8_t> colonne_et_ligne_d_ancre(Ancre ancre);

// "texte : " followed by the message.
Erreur erreur_texte_du_filigrane(std::string_view message);
// "logo réduit à rien".
Erreur erreur_logo_reduit_a_rien();

// JSON forms. `Filigrane` is a strict record ("texte" left out when empty, "lisere" and "logo"
// when none); `Hauteur` and `Disposition` are tagged by "type"; `Ancre` is a name value; a
// `Logo` is its data URL, its bytes written back exactly as read.
StatutJson lire_json(EntreeJson& e, Filigrane& filigrane);
void ecrire_json(EcrivainJson& w, const Filigrane& filigrane);
StatutJson lire_json(EntreeJson& e, Hauteur& hauteur);
void ecrire_json(EcrivainJson& w, const Hauteur& hauteur);
StatutJson lire_json(EntreeJson& e, Disposition& disposition);
void ecrire_json(EcrivainJson& w, const Disposition& disposition);
StatutJson lire_json(EntreeJson& e, Ancre& ancre);
void ecrire_json(EcrivainJson& w, Ancre ancre);
StatutJson lire_json(EntreeJson& e, Logo& logo);
void ecrire_logo(EcrivainJson& w, const Logo& logo);
inline void ecrire_json(EcrivainJson& w, const Logo& logo) { ecrire_logo(w, logo); }

}  // namespace coeur

template <>
struct fmt::formatter<coeur::Logo> : fmt::formatter<std::string_view> {
  auto format(const coeur::Logo& logo, format_context& ctx) const {
    std::string s = coeur::deboguer_logo(logo);
    return fmt::formatter<std::string_view>::format(s, ctx);
  }
};
