// Frame presets of the editor.
#include "editeur/cadres.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "editeur/calculs.hpp"
#include "textes/textes.hpp"

namespace kestrani {

using coeur::Bord;
using coeur::Cadre;
using coeur::Couleur;

namespace {

using Niveaux = std::array<float, 3>;  // narrow, medium, wide, in points

// Level tables are indexed by ReglagesCadre::taille, capped at 2. Each value is in points and is
// multiplied by the scale before it becomes pixels. reglages_du_cadre reads the same tables back
// to find the nearest level, so a change here also changes how existing frames are recognised.
constexpr Niveaux FILET{1, 2, 4};
constexpr Niveaux FLOU_OMBRE{12, 24, 40};
constexpr Niveaux DECALAGE_OMBRE{3, 8, 14};
// Shadow opacity for each level, out of 255. Unlike the other tables it is not multiplied by the
// scale.
constexpr std::array<std::uint8_t, 3> ALPHA_OMBRE{64, 89, 115};
constexpr Niveaux PROFONDEUR_DECHIRE{5, 9, 14};
constexpr Niveaux RELIEF{6, 12, 20};
constexpr Niveaux MARGE{16, 32, 56};

constexpr Couleur BLANC{255, 255, 255, 255};

Couleur noir(std::uint8_t alpha) { return {0, 0, 0, alpha}; }

// A size in whole pixels: halves away from zero, saturating, at least 1.
std::uint32_t pixels(float x) { return std::max(u32_sature(std::round(x)), 1u); }
// pixels already gives at least 1, so a signed offset is never below 1. i32_sature only caps
// values above the signed maximum.
std::int32_t pixels_signes(float x) { return i32_sature(pixels(x)); }

// The level whose scaled size is nearest to v; a tie keeps the smaller level.
std::uint8_t niveau_le_plus_proche(const Niveaux& niveaux, float facteur, float v) {
  // The distance between level i's size at this scale and v. For example, FILET at scale 2 gives
  // 2, 4 and 8, so v = 3 is 1 away from both level 0 and level 1.
  const auto ecart = [&](std::size_t i) { return std::fabs(niveaux[i] * facteur - v); };
  // The strict comparison keeps the smaller level on a tie. In the example, 1 > 1 is false, so
  // level 0 stays and then beats level 2 (1 against 5).
  std::uint8_t choisi = ecart(0) > ecart(1) ? 1 : 0;
  if (ecart(choisi) > ecart(2)) choisi = 2;
  return choisi;
}

Bord bord_arrondi_si(bool arrondi, float rayon) {
  // The radius becomes whole pixels, at least 1.
  if (arrondi) return {Bord::Arrondi{pixels(rayon)}};
  return {Bord::Droit{}};
}

bool est_arrondi(const Bord& bord) { return std::holds_alternative<Bord::Arrondi>(bord.variante); }

}  // namespace

// Red comes from the lowest byte and alpha from the highest, for example 0xFF0000FF gives red 255,
// green 0, blue 0, alpha 255. reglage_de_couleur packs the bytes back the same way, so a colour
// survives the round trip.
Couleur couleur_de_reglage(std::uint32_t c) {
  return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
          static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)};
}

std::uint32_t reglage_de_couleur(Couleur c) {
  return std::uint32_t{c.r} | std::uint32_t{c.v} << 8 | std::uint32_t{c.b} << 16 |
         std::uint32_t{c.a} << 24;
}

std::optional<Cadre> cadre_des_reglages(const ReglagesCadre& r, float facteur,
                                        std::uint32_t graine) {
  // A scale below 0.25, or a NaN, becomes 0.25, since fmax returns the operand that is not NaN.
  const float c = std::fmax(facteur, 0.25f);
  const std::size_t n = std::min<std::size_t>(r.taille, 2);
  Cadre cadre;
  switch (r.genre) {
    case GenreDeCadre::Aucun:
      return std::nullopt;
    case GenreDeCadre::Filet:
      cadre.bord = bord_arrondi_si(r.coins_arrondis, 8 * c);
      // With no relief, reglages_du_cadre reads this border back as a rule rather than a bevel.
      cadre.bordure = coeur::Bordure{couleur_de_reglage(r.couleur), pixels(c * FILET[n]), std::nullopt};
      break;
    case GenreDeCadre::Ombre:
      cadre.bord = bord_arrondi_si(r.coins_arrondis, 10 * c);
      cadre.ombre = coeur::Ombre{noir(ALPHA_OMBRE[n]), pixels(c * FLOU_OMBRE[n]),
                                 {0, pixels_signes(c * DECALAGE_OMBRE[n])}};
      // Only exact opaque white is read back as fond_blanc.
      if (r.fond_blanc) cadre.fond = BLANC;
      break;
    case GenreDeCadre::Dechire: {
      Bord::Dechire dechire;
      // Index i is cast to coeur::Cote, so the record's top, right, bottom, left order must match
      // that enum.
      for (std::size_t i = 0; i < 4; ++i)
        if (r.cotes_dechires[i]) dechire.cotes.push_back(static_cast<coeur::Cote>(i));
      // With no side ticked the bottom edge tears, so a torn frame always has at least one torn
      // side.
      if (dechire.cotes.empty()) dechire.cotes.push_back(coeur::Cote::bas);
      dechire.profondeur = pixels(c * PROFONDEUR_DECHIRE[n]);
      // The step is depth × 3 / 2 with integer division, at least 2; 64 bits keep the product from
      // overflowing. For example, a depth of 9 gives a step of 13.
      dechire.pas = static_cast<std::uint32_t>(
          std::clamp<std::uint64_t>(3 * std::uint64_t{dechire.profondeur} / 2, 2, 0xFFFFFFFFu));
      dechire.graine = graine;
      cadre.bord = {std::move(dechire)};
      // This shadow is the same for every size level and depends only on the scale.
      cadre.ombre = coeur::Ombre{noir(80), pixels(6 * c), {pixels_signes(c), pixels_signes(2 * c)}};
      if (r.fond_blanc) cadre.fond = BLANC;
      break;
    }
    case GenreDeCadre::Relief:
      cadre.bord = bord_arrondi_si(r.coins_arrondis, 6 * c);
      cadre.bordure = coeur::Bordure{couleur_de_reglage(r.couleur), pixels(c * RELIEF[n]),
                                     r.en_creux == 1 ? coeur::Relief::creux : coeur::Relief::saillant};
      break;
    case GenreDeCadre::PassePartout:
      // A mat is always straight-edged: coins_arrondis is ignored here and is not written back.
      cadre.bord = {Bord::Droit{}};
      cadre.ombre = coeur::Ombre{noir(56), pixels(8 * c), {0, pixels_signes(2 * c)}};
      cadre.marge = pixels(c * MARGE[n]);
      cadre.fond = couleur_de_reglage(r.couleur);
      break;
  }
  return cadre;
}

ReglagesCadre reglages_du_cadre(const std::optional<Cadre>& cadre, float facteur,
                                const ReglagesCadre& base) {
  // The result starts from base, so any field the frame does not determine keeps the current
  // control's value.
  ReglagesCadre r = base;
  if (!cadre) {
    r.genre = GenreDeCadre::Aucun;
    return r;
  }
  const auto niveau = [&](const Niveaux& niveaux, std::uint32_t v) {
    return niveau_le_plus_proche(niveaux, facteur, static_cast<float>(v));
  };
  const bool fond_blanc = cadre->fond == BLANC;

  // Torn edges are tested first because a torn frame also carries a shadow and may carry a
  // background, and would otherwise be read as a shadow.
  if (const auto* d = std::get_if<Bord::Dechire>(&cadre->bord.variante)) {
    r.genre = GenreDeCadre::Dechire;
    r.fond_blanc = fond_blanc;
    for (std::size_t i = 0; i < 4; ++i)
      r.cotes_dechires[i] =
          std::find(d->cotes.begin(), d->cotes.end(), static_cast<coeur::Cote>(i)) != d->cotes.end();
    r.taille = niveau(PROFONDEUR_DECHIRE, d->profondeur);
    return r;
  }

  const bool arrondi = est_arrondi(cadre->bord);
  // A border decides the kind before margin or shadow, mirroring what each preset sets.
  if (const auto& b = cadre->bordure) {
    r.coins_arrondis = arrondi;
    r.couleur = reglage_de_couleur(b->couleur);
    if (b->relief) {
      r.genre = GenreDeCadre::Relief;
      r.en_creux = *b->relief == coeur::Relief::creux ? 1 : 0;
      r.taille = niveau(RELIEF, b->epaisseur);
    } else {
      r.genre = GenreDeCadre::Filet;
      r.taille = niveau(FILET, b->epaisseur);
    }
  } else if (cadre->marge > 0) {
    r.genre = GenreDeCadre::PassePartout;
    // Without a background the mat keeps base's colour.
    if (cadre->fond) r.couleur = reglage_de_couleur(*cadre->fond);
    r.taille = niveau(MARGE, cadre->marge);
  } else if (cadre->ombre) {
    r.genre = GenreDeCadre::Ombre;
    r.coins_arrondis = arrondi;
    r.fond_blanc = fond_blanc;
    r.taille = niveau(FLOU_OMBRE, cadre->ombre->flou);
  } else if (cadre->fond) {
    r.genre = GenreDeCadre::PassePartout;
    r.couleur = reglage_de_couleur(*cadre->fond);
    // A background with no margin is read as a mat; a margin of 0 is nearest to the narrow level.
    r.taille = niveau(MARGE, 0);
  } else {
    // A frame with nothing recognisable shows as a rule with base's size and colour.
    r.genre = GenreDeCadre::Filet;
    r.coins_arrondis = arrondi;
  }
  return r;
}

std::uint32_t graine_du_cadre(const coeur::Origine& origine) {
  const std::string_view empreinte = origine.sha256;
  // The first 8 bytes, unless they end inside a character.
  std::string_view debut = "0";
  // The 8-byte cut is taken only if byte 9 is not a UTF-8 continuation byte (top bits 10). A
  // shorter fingerprint, or a cut that would split a character, reads "0" and gives 0.
  if (empreinte.size() >= 8 &&
      (empreinte.size() == 8 || (static_cast<unsigned char>(empreinte[8]) & 0xC0) != 0x80))
    debut = empreinte.substr(0, 8);
  std::uint32_t graine = 0;
  for (char ch : debut) {
    std::uint32_t chiffre;
    // Any character that is not a hexadecimal digit makes the seed 0.
    if (ch >= '0' && ch <= '9')
      chiffre = static_cast<std::uint32_t>(ch - '0');
    else if (ch >= 'a' && ch <= 'f')
      chiffre = static_cast<std::uint32_t>(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'F')
      chiffre = static_cast<std::uint32_t>(ch - 'A' + 10);
    else
      return 0;
    // Each digit shifts in 4 bits, so 8 digits fill the 32 bits exactly; "0000001f" gives 31.
    graine = graine << 4 | chiffre;
  }
  return graine;
}

std::array<CouleurNommee, 6> palette_cadre() {
  // The names come from textes() on each call; the colours are RGBA.
  const Textes& t = textes();
  return {{
      {t.gris, {142, 147, 155, 255}},
      {t.noir, {17, 17, 17, 255}},
      {t.blanc, {255, 255, 255, 255}},
      {t.creme, {244, 241, 234, 255}},
      {t.bois, {138, 106, 79, 255}},
      {t.bleu, {0, 144, 255, 255}},
  }};
}

}  // namespace kestrani
