#include "texte.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include <fmt/format.h>
#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "erreur.hpp"
#include "polices.hpp"

namespace coeur {

namespace {

constexpr std::string_view NOM_DE_LA_POLICE = "Inter";
constexpr char32_t REMPLACEMENT = 0xFFFD;

struct LibererPoliceHb {
  void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct LibererTamponHb {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
using PoliceHb = std::unique_ptr<hb_font_t, LibererPoliceHb>;
using TamponHb = std::unique_ptr<hb_buffer_t, LibererTamponHb>;

// An instance of the face at its default location, scaled 1:1 to font units.
// HarfBuzz hands back its inert empty font when it cannot allocate one.
PoliceHb ouvrir(const Police& police) {
  PoliceHb f(hb_font_create(police.face.get()));
  if (f.get() == hb_font_get_empty()) invariant_rompu("police embarquée illisible");
  return f;
}

// Decodes the UTF-8 character at `i` and moves past it; a malformed sequence reads as U+FFFD.
char32_t decoder(std::string_view s, std::size_t& i) {
  UChar32 cp;
  U8_NEXT(s.data(), i, s.size(), cp);
  return cp < 0 ? REMPLACEMENT : static_cast<char32_t>(cp);
}

// The character that starts at a byte offset of a line, or U+FFFD when none starts there.
char32_t caractere_a(std::string_view ligne, std::size_t decalage) {
  if (decalage >= ligne.size()) return REMPLACEMENT;
  if ((static_cast<unsigned char>(ligne[decalage]) & 0xC0) == 0x80) return REMPLACEMENT;
  return decoder(ligne, decalage);
}

// The character to name for a glyph the face lacks. The shaper folds combining marks into
// their base's cluster, so "e" followed by a Hebrew accent would otherwise name the "e":
// name the first visible character of the cluster that the face has no glyph for, else
// the one the cluster starts with.
char32_t caractere_manquant(hb_font_t* police, std::string_view ligne, const hb_glyph_info_t* infos,
                            unsigned nombre, unsigned indice) {
  const std::size_t debut = infos[indice].cluster;
  std::size_t fin = ligne.size();
  for (unsigned k = 0; k < nombre; ++k)
    if (infos[k].cluster > debut) fin = std::min<std::size_t>(fin, infos[k].cluster);
  const char32_t premier = caractere_a(ligne, debut);
  if (premier == REMPLACEMENT) return premier;
  for (std::size_t i = debut; i < fin;) {
    const char32_t cp = decoder(ligne, i);
    hb_codepoint_t glyphe = 0;
    // Joiners and other invisible controls are dropped by the shaper, not missing.
    if (!hb_font_get_nominal_glyph(police, cp, &glyphe) &&
        !u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
      return cp;
  }
  return premier;
}

bool est_controle_refuse(char32_t cp) {
  return cp <= 0x09 || (cp >= 0x0B && cp <= 0x1F) || (cp >= 0x7F && cp <= 0x9F);
}

std::string controle_refuse(char32_t cp) {
  return fmt::format(
      "le caractère de contrôle U+{:04X} n'a pas de dessin ; les lignes se séparent par « \\n »",
      static_cast<std::uint32_t>(cp));
}

std::string glyphe_manquant(char32_t cp) {
  char c[U8_MAX_LENGTH];
  std::size_t n = 0;
  U8_APPEND_UNSAFE(c, n, cp);
  return fmt::format(
      "le caractère « {} » (U+{:04X}) n'existe pas dans la police de l'outil, {} : il ne serait "
      "pas dessiné",
      std::string_view(c, n), static_cast<std::uint32_t>(cp), NOM_DE_LA_POLICE);
}

// The glyph-outline pen: HarfBuzz calls back with points in font units, y upward.
hb_draw_funcs_t* fonctions_du_stylo() {
  static hb_draw_funcs_t* const fonctions = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
          static_cast<StyloDeContour*>(d)->deplacer(x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
          static_cast<StyloDeContour*>(d)->ligne(x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y,
           void*) { static_cast<StyloDeContour*>(d)->quadratique(cx, cy, x, y); },
        nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x,
           float c2y, float x, float y, void*) {
          static_cast<StyloDeContour*>(d)->cubique(c1x, c1y, c2x, c2y, x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) {
          static_cast<StyloDeContour*>(d)->fermer();
        },
        nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return fonctions;
}

// The one place that names HarfBuzz's outline call, renamed in HarfBuzz 7.
void dessiner_glyphe(hb_font_t* police, std::uint32_t glyphe, StyloDeContour& stylo) {
#if HB_VERSION_ATLEAST(7, 0, 0)
  hb_font_draw_glyph(police, glyphe, fonctions_du_stylo(), &stylo);
#else
  hb_font_get_glyph_shape(police, glyphe, fonctions_du_stylo(), &stylo);
#endif
}

bool a_un_segment(const Chemin& chemin) {
  return std::any_of(chemin.verbes().begin(), chemin.verbes().end(), [](Chemin::Verbe v) {
    return v == Chemin::Verbe::Ligne || v == Chemin::Verbe::Quadratique ||
           v == Chemin::Verbe::Cubique;
  });
}

}  // namespace

Police charger_police(std::span<const std::uint8_t> octets) {
  if (octets.size() > UINT_MAX) invariant_rompu("police embarquée illisible");
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(octets.data()),
                                   static_cast<unsigned>(octets.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  std::shared_ptr<hb_face_t> face(hb_face_create(blob, 0), hb_face_destroy);
  hb_blob_destroy(blob);
  // Bytes that are not a font give a face without glyphs or header.
  hb_blob_t* entete = hb_face_reference_table(face.get(), HB_TAG('h', 'e', 'a', 'd'));
  const bool a_une_entete = hb_blob_get_length(entete) > 0;
  hb_blob_destroy(entete);
  if (!a_une_entete || hb_face_get_glyph_count(face.get()) == 0)
    invariant_rompu("police embarquée illisible");
  hb_face_make_immutable(face.get());

  Police police;
  police.face = face;
  police.octets = octets;
  police.unites_par_em = static_cast<float>(hb_face_get_upem(face.get()));
  // Unscaled line metrics: the typographic ones when the face asks for them, else hhea.
  PoliceHb instance = ouvrir(police);
  hb_position_t ascendante = 0, descendante = 0, interligne = 0;
  if (!hb_ot_metrics_get_position(instance.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER,
                                  &ascendante) ||
      !hb_ot_metrics_get_position(instance.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER,
                                  &descendante) ||
      !hb_ot_metrics_get_position(instance.get(), HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP,
                                  &interligne))
    invariant_rompu("police embarquée illisible");
  police.ascendante = std::fabs(static_cast<float>(ascendante));
  police.descendante = -std::fabs(static_cast<float>(descendante));
  police.interligne = static_cast<float>(interligne);
  return police;
}

// Made once, never destroyed: detached threads may still be drawing at exit.
const Police& police_embarquee_reguliere() {
  static const Police* const police = new Police(charger_police(octets_inter_regulier()));
  return *police;
}

const Police& police_embarquee_grasse() {
  static const Police* const police = new Police(charger_police(octets_inter_gras()));
  return *police;
}

const Police& police_de(Graisse graisse) {
  return graisse == Graisse::grasse ? police_embarquee_grasse() : police_embarquee_reguliere();
}

tl::expected<MiseEnPage, std::string> mettre_en_page(std::string_view texte, Graisse graisse) {
  for (std::size_t i = 0; i < texte.size();) {
    const char32_t cp = decoder(texte, i);
    if (est_controle_refuse(cp)) return tl::unexpected(controle_refuse(cp));
  }

  const Police& police = police_de(graisse);
  PoliceHb instance = ouvrir(police);
  TamponHb tampon(hb_buffer_create());
  if (!hb_buffer_allocation_successful(tampon.get()))
    return tl::unexpected(std::string("façonnage impossible : mémoire insuffisante"));

  MiseEnPage resultat;
  resultat.graisse = graisse;
  resultat.lignes = 0;
  std::size_t debut = 0;
  while (true) {
    const std::size_t fin = std::min(texte.find('\n', debut), texte.size());
    const std::string_view ligne = texte.substr(debut, fin - debut);
    const std::uint64_t numero = resultat.lignes++;
    if (!ligne.empty()) {
      if (ligne.size() > static_cast<std::size_t>(INT_MAX))
        return tl::unexpected(std::string("façonnage impossible : ligne trop longue"));
      hb_buffer_t* b = tampon.get();
      hb_buffer_reset(b);
      const int longueur = static_cast<int>(ligne.size());
      hb_buffer_add_utf8(b, ligne.data(), longueur, 0, longueur);
      hb_buffer_guess_segment_properties(b);
      // The guess takes the language from the process locale: shape the same everywhere.
      hb_buffer_set_language(b, HB_LANGUAGE_INVALID);
      hb_buffer_set_direction(b, HB_DIRECTION_LTR);
      hb_buffer_set_flags(b, static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
      if (!hb_buffer_allocation_successful(b))
        return tl::unexpected(std::string("façonnage impossible : mémoire insuffisante"));
      if (!hb_shape_full(instance.get(), b, nullptr, 0, nullptr))
        return tl::unexpected(std::string("façonnage impossible : le façonneur refuse la ligne"));

      unsigned n = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(b, &n);
      const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(b, nullptr);
      float stylo = 0;
      for (unsigned k = 0; k < n; ++k) {
        if (infos[k].codepoint == 0)
          return tl::unexpected(
              glyphe_manquant(caractere_manquant(instance.get(), ligne, infos, n, k)));
        resultat.glyphes.push_back({numero, infos[k].codepoint,
                                    stylo + static_cast<float>(positions[k].x_offset),
                                    static_cast<float>(positions[k].y_offset)});
        stylo += static_cast<float>(positions[k].x_advance);
      }
      resultat.largeur = std::max(resultat.largeur, stylo);
    }
    if (fin == texte.size()) break;
    debut = fin + 1;
  }
  return resultat;
}

tl::expected<std::optional<Chemin>, std::string> chemin_du_texte(const MiseEnPage& mise_en_page,
                                                                 Point position, float taille) {
  const Police& police = police_de(mise_en_page.graisse);
  PoliceHb instance = ouvrir(police);
  // HarfBuzz draws nothing for an unknown glyph and says nothing: check the id here.
  const unsigned nombre_de_glyphes = hb_face_get_glyph_count(police.face.get());
  const float hauteur_de_ligne = police.hauteur_de_ligne();

  Chemin chemin;
  for (const GlyphePose& g : mise_en_page.glyphes) {
    if (g.glyphe >= nombre_de_glyphes)
      return tl::unexpected(
          fmt::format("glyphe n° {} absent de la police {}", g.glyphe, NOM_DE_LA_POLICE));
    StyloDeContour stylo{chemin, g.x,
                         hauteur_de_ligne * static_cast<float>(g.ligne) + police.ascendante - g.y};
    dessiner_glyphe(instance.get(), g.glyphe, stylo);
  }
  if (!a_un_segment(chemin)) return std::nullopt;

  const float s = taille / police.unites_par_em;
  Chemin place = chemin.transforme({s, 0, 0, s, position.x, position.y});
  if (!place.est_fini()) return std::nullopt;
  return place;
}

MesureDuTexte taille_du_texte(const MiseEnPage& mise_en_page, float taille) {
  const Police& police = police_de(mise_en_page.graisse);
  const float s = taille / police.unites_par_em;
  return {mise_en_page.largeur * s,
          s * (police.hauteur_de_ligne() * static_cast<float>(mise_en_page.lignes))};
}

}  // namespace coeur
