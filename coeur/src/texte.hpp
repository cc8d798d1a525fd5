// Text with the embedded Inter faces: shaping into placed glyphs line by line,
// the outline path of a shaped text, and its measures.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "chemin.hpp"
#include "couleur.hpp"
#include "geometrie.hpp"

struct hb_face_t;

namespace coeur {

// One face made ready for use; metrics in font units, at the face's default location.
struct Police {
  std::shared_ptr<hb_face_t> face;           // prepared for the shaper, face index 0
  std::span<const std::uint8_t> octets;      // the font file; outlives the face
  float unites_par_em = 0;
  float ascendante = 0;                      // never negative
  float descendante = 0;                     // never positive
  float interligne = 0;

  // Distance between two baselines, font units.
  float hauteur_de_ligne() const { return ascendante - descendante + interligne; }
};

// The process-wide faces, made by the first thread that needs them; read only afterwards.
const Police& police_embarquee_reguliere();
const Police& police_embarquee_grasse();
// Bold for grasse, Regular otherwise.
const Police& police_de(Graisse graisse);

// Prepares a face from font bytes that must stay alive; unreadable bytes stop the program.
Police charger_police(std::span<const std::uint8_t> octets);

struct GlyphePose {
  std::uint64_t ligne = 0;
  std::uint32_t glyphe = 0;   // never 0
  float x = 0;                // from the start of its line, font units
  float y = 0;                // shaper's vertical offset, upward positive
  bool operator==(const GlyphePose&) const = default;
};

struct MiseEnPage {
  std::vector<GlyphePose> glyphes;   // line after line, in the shaper's order
  std::uint64_t lignes = 1;
  float largeur = 0;                 // widest line's advance, font units
  Graisse graisse = Graisse::normale;
  bool operator==(const MiseEnPage&) const = default;
};

struct MesureDuTexte {
  float largeur = 0;
  float hauteur = 0;
  bool operator==(const MesureDuTexte&) const = default;
};

// Writes glyph outlines into a path: a point (px, py) becomes (px + ox, oy − py),
// so the path's vertical axis grows downward; quadratics stay quadratics.
struct StyloDeContour {
  Chemin& chemin;
  float ox = 0;
  float oy = 0;

  void deplacer(float px, float py) { chemin.deplacer(px + ox, oy - py); }
  void ligne(float px, float py) { chemin.ligne(px + ox, oy - py); }
  void quadratique(float cx, float cy, float px, float py) {
    chemin.quadratique(cx + ox, oy - cy, px + ox, oy - py);
  }
  void cubique(float c1x, float c1y, float c2x, float c2y, float px, float py) {
    chemin.cubique(c1x + ox, oy - c1y, c2x + ox, oy - c2y, px + ox, oy - py);
  }
  void fermer() { chemin.fermer(); }
};

// Shapes `texte` (lines split at "\n") with the face of `graisse`, or says in French why not.
tl::expected<MiseEnPage, std::string> mettre_en_page(std::string_view texte, Graisse graisse);

// The outline of a shaped text whose box has its top-left corner at `position`, at `taille`
// pixels per em; nothing when it has no segment or does not place to finite coordinates.
// Fill it with the non-zero winding rule.
tl::expected<std::optional<Chemin>, std::string> chemin_du_texte(const MiseEnPage& mise_en_page,
                                                                 Point position, float taille);

// Width and height in pixels of the text box at `taille` pixels per em.
MesureDuTexte taille_du_texte(const MiseEnPage& mise_en_page, float taille);

}  // namespace coeur
