/*
 * Paints one mask onto a four-byte-per-pixel surface stored row after row, as a flat colour, a
 * mosaic of cells shaded by a seeded hash, or a pixelisation that replaces each cell by the
 * average of its pixels. Every pattern takes its pixels from parcourir_plages and anchors its
 * cells at coin_de_zone, so the cells line up with the zone's box however the image clips it.
 * Pixelisation collects its spans first, sums each cell while skipping the pixels that later
 * opaque masks cover (see zones_opaques_suivantes), then writes the averages back.
 */
#include "motif.hpp"

#include <algorithm>
#include <cstring>
#include <variant>

namespace coeur {

// Stirs all 64 bits so that keys differing in one bit give unrelated results; the mosaic draws
// each cell's shade from it.
std::uint64_t melanger_64(std::uint64_t v) {
  v ^= v >> 30;
  v *= 0xBF58476D1CE4E5B9ull;
  v ^= v >> 27;
  v *= 0x94D049BB133111EBull;
  v ^= v >> 31;
  return v;
}

// Computed once per mask, so that each cell then costs only one more mix with its key.
std::uint64_t melange_de_graine(std::uint32_t graine) {
  return melanger_64(static_cast<std::uint64_t>(graine) + 0x9E3779B97F4A7C15ull);
}

// Gives the same value as the mosaic's shade hash when cle is built the same way: the row of cells
// in the high 32 bits and the column of cells in the low ones.
std::uint64_t hachage_de_graine(std::uint32_t graine, std::uint64_t cle) {
  return melanger_64(melange_de_graine(graine) ^ cle);
}

// Keeps flat and mosaic masks and skips pixelisations; the pointers refer into suivantes and are
// valid only while it lives.
std::vector<const ZoneMasque*> zones_opaques_suivantes(std::span<const Annotation> suivantes) {
  std::vector<const ZoneMasque*> zones;
  for (const Annotation& a : suivantes) {
    const auto* masque = std::get_if<Annotation::Masque>(&a.variante);
    if (masque == nullptr) continue;
    if (std::holds_alternative<GenreMasque::Pixelisation>(masque->motif.variante)) continue;
    zones.push_back(&masque->zone);
  }
  return zones;
}

namespace {

std::uint8_t* pixel_de(std::uint8_t* surface, std::uint32_t largeur, std::uint32_t ligne,
                       std::uint32_t colonne) {
  // The product is taken in size_t so that a large image does not overflow 32 bits.
  return surface + 4 * (static_cast<std::size_t>(ligne) * largeur + colonne);
}

void remplir(std::uint8_t* debut, std::uint32_t nombre, const PixelPremultiplie& p) {
  for (std::uint32_t i = 0; i < nombre; ++i) std::memcpy(debut + 4 * std::size_t{i}, p.data(), 4);
}

// End (one past) of the cell holding column c: the cell's right edge or the span's end.
std::uint32_t fin_de_cellule(std::uint32_t c, std::uint32_t x0, std::uint32_t grain,
                             std::uint32_t fin_de_plage) {
  // Relies on c >= x0, which holds for covered pixels because the box's corner is at or left of
  // them. Example: x0 = 10, grain = 4, c = 13 is in cell 0, whose edge is 14; with a span ending
  // at 20 the result is 14. The edge is computed in 64 bits because it can pass the 32-bit range.
  const std::uint64_t cx = (c - x0) / grain;
  const std::uint64_t bord = x0 + (cx + 1) * grain;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(bord, fin_de_plage));
}

std::uint8_t borne(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// A mosaic span with the graine already mixed.
void peindre_mosaique_melangee(const Plage& plage, Couleur couleur, std::uint32_t grain,
                               std::uint64_t melange, std::uint32_t x0, std::uint32_t y0,
                               std::uint8_t* surface, std::uint32_t largeur) {
  // The row of cells fills the high half and the column of cells the low half, so each cell of the
  // zone gets its own key.
  const std::uint64_t ligne_de_cellules = static_cast<std::uint64_t>((plage.ligne - y0) / grain)
                                          << 32;
  std::uint32_t c = plage.debut;
  while (c < plage.fin) {
    const std::uint32_t fin = fin_de_cellule(c, x0, grain, plage.fin);
    const std::uint64_t cle = ligne_de_cellules | ((c - x0) / grain);
    // The shade s lies in -40..40 and is added to each channel, then clamped; for example, r = 20
    // and s = -30 give 0. Alpha stays 255.
    const int s = static_cast<int>(melanger_64(melange ^ cle) % 81) - 40;
    const PixelPremultiplie p{borne(couleur.r + s), borne(couleur.v + s), borne(couleur.b + s), 255};
    remplir(pixel_de(surface, largeur, plage.ligne, c), fin - c, p);
    c = fin;
  }
}

void pixeliser(std::uint8_t* surface, std::uint32_t largeur, std::uint32_t hauteur,
               const ZoneMasque& zone, std::uint32_t grain,
               std::span<const ZoneMasque* const> zones_suivantes) {
  // The spans are kept because they are walked three times: once for the box, once to sum, and
  // once to paint.
  std::vector<Plage> plages;
  parcourir_plages(zone, largeur, hauteur, [&](const Plage& p) { plages.push_back(p); });
  if (plages.empty()) return;

  // Spans come from top to bottom, so the first and last give the rows; the columns need the scan
  // below.
  const std::uint32_t premiere = plages.front().ligne, derniere = plages.back().ligne;
  std::uint32_t gauche = plages.front().debut, droite = plages.front().fin;
  for (const Plage& p : plages) {
    gauche = std::min(gauche, p.debut);
    droite = std::max(droite, p.fin);
  }
  const std::size_t largeur_grille = droite - gauche;

  // Pixels of the box that a later opaque mask covers. The later zones are walked over the box's
  // reach only: what a zone covers of a pixel does not depend on the image's size.
  std::vector<std::uint8_t> exclus;
  if (!zones_suivantes.empty()) {
    // One byte per pixel of the box from gauche to droite and from premiere to derniere.
    exclus.assign(largeur_grille * (std::size_t{derniere - premiere} + 1), 0);
    for (const ZoneMasque* z : zones_suivantes) {
      // Walking with width droite and derniere + 1 rows drops whatever lies right of or below the
      // box. The left part and the rows above are trimmed by hand.
      parcourir_plages(*z, droite, derniere + 1, [&](const Plage& p) {
        if (p.ligne < premiere) return;
        const std::uint32_t d = std::max(p.debut, gauche);
        if (d >= p.fin) return;
        std::memset(exclus.data() + (p.ligne - premiere) * largeur_grille + (d - gauche), 1,
                    p.fin - d);
      });
    }
  }

  const PointPx coin = coin_de_zone(zone);
  const std::uint32_t x0 = coin.x, y0 = coin.y;
  // Only the cells the box touches get a sum. Example: x0 = 10, grain = 4, gauche = 12, droite =
  // 21 give cell columns 0 to 2, so 3 columns.
  const std::uint32_t cx_min = (gauche - x0) / grain, cx_max = (droite - 1 - x0) / grain;
  const std::uint32_t cy_min = (premiere - y0) / grain, cy_max = (derniere - y0) / grain;
  const std::size_t colonnes = std::size_t{cx_max - cx_min} + 1;
  std::vector<SommeDeCellule> sommes(colonnes * (std::size_t{cy_max - cy_min} + 1));
  auto cellule = [&](std::uint32_t ligne, std::uint32_t c) -> std::size_t {
    return ((ligne - y0) / grain - cy_min) * colonnes + ((c - x0) / grain - cx_min);
  };

  for (const Plage& p : plages) {
    const std::uint8_t* exclus_ligne =
        exclus.empty() ? nullptr : exclus.data() + (p.ligne - premiere) * largeur_grille;
    std::uint32_t c = p.debut;
    while (c < p.fin) {
      const std::uint32_t fin = fin_de_cellule(c, x0, grain, p.fin);
      SommeDeCellule& s = sommes[cellule(p.ligne, c)];
      const std::uint8_t* px = pixel_de(surface, largeur, p.ligne, c);
      for (std::uint32_t k = c; k < fin; ++k, px += 4) {
        // Excluded pixels add nothing. A cell whose pixels are all excluded ends with nombre 0 and
        // is left unpainted below.
        if (exclus_ligne != nullptr && exclus_ligne[k - gauche] != 0) continue;
        s.rouge += px[0];
        s.vert += px[1];
        s.bleu += px[2];
        s.alpha += px[3];
        ++s.nombre;
      }
      c = fin;
    }
  }

  const std::vector<std::optional<PixelPremultiplie>> moyennes = moyennes_des_cellules(sommes);
  for (const Plage& p : plages) {
    std::uint32_t c = p.debut;
    while (c < p.fin) {
      const std::uint32_t fin = fin_de_cellule(c, x0, grain, p.fin);
      // An empty cell has no average, so its pixels keep their bytes.
      if (const auto& m = moyennes[cellule(p.ligne, c)]) {
        remplir(pixel_de(surface, largeur, p.ligne, c), fin - c, *m);
      }
      c = fin;
    }
  }
}

}  // namespace

void peindre_mosaique(const Plage& plage, Couleur couleur, std::uint32_t grain,
                      std::uint32_t graine, std::uint32_t x0, std::uint32_t y0,
                      std::uint8_t* surface, std::uint32_t largeur) {
  peindre_mosaique_melangee(plage, couleur, grain, melange_de_graine(graine), x0, y0, surface,
                            largeur);
}

std::vector<std::optional<PixelPremultiplie>> moyennes_des_cellules(
    std::span<const SommeDeCellule> sommes) {
  std::vector<std::optional<PixelPremultiplie>> moyennes;
  moyennes.reserve(sommes.size());
  for (const SommeDeCellule& s : sommes) {
    const std::uint64_t n = s.nombre;
    if (n == 0) {
      moyennes.emplace_back();
      continue;
    }
    auto moyenne = [n](std::uint64_t somme) {
      // Rounds to nearest: a sum of 7 over n = 2 gives (7 + 1) / 2 = 4.
      return static_cast<std::uint8_t>((somme + n / 2) / n);
    };
    moyennes.push_back(
        PixelPremultiplie{moyenne(s.rouge), moyenne(s.vert), moyenne(s.bleu), moyenne(s.alpha)});
  }
  return moyennes;
}

void appliquer_masque(std::uint8_t* surface, std::uint32_t largeur, std::uint32_t hauteur,
                      const ZoneMasque& zone, const GenreMasque& motif,
                      std::span<const ZoneMasque* const> zones_suivantes) {
  if (const auto* aplat = std::get_if<GenreMasque::Aplat>(&motif.variante)) {
    // Opaque whatever the colour's alpha: premultiplied and straight bytes coincide.
    const PixelPremultiplie p{aplat->couleur.r, aplat->couleur.v, aplat->couleur.b, 255};
    parcourir_plages(zone, largeur, hauteur, [&](const Plage& pl) {
      remplir(pixel_de(surface, largeur, pl.ligne, pl.debut), pl.fin - pl.debut, p);
    });
  } else if (const auto* mosaique = std::get_if<GenreMasque::Mosaique>(&motif.variante)) {
    // A grain of 0 would divide by zero in fin_de_cellule.
    if (mosaique->grain == 0) return;  // refused by validation before any drawing
    const std::uint64_t melange = melange_de_graine(mosaique->graine);
    const PointPx coin = coin_de_zone(zone);
    parcourir_plages(zone, largeur, hauteur, [&](const Plage& pl) {
      peindre_mosaique_melangee(pl, mosaique->couleur, mosaique->grain, melange, coin.x, coin.y,
                                surface, largeur);
    });
  } else if (const auto* pixelisation = std::get_if<GenreMasque::Pixelisation>(&motif.variante)) {
    if (pixelisation->grain == 0) return;  // refused by validation before any drawing
    pixeliser(surface, largeur, hauteur, zone, pixelisation->grain, zones_suivantes);
  }
}

void appliquer_masque(Surface& surface, const ZoneMasque& zone, const GenreMasque& motif,
                      std::span<const ZoneMasque* const> zones_suivantes) {
  // When the surface is guarded, each covered span is handed to utiliser as the one-row rectangle
  // from (debut, ligne) to (fin, ligne + 1) before any byte changes.
  if (surface.gardee()) {
    parcourir_plages(zone, surface.largeur(), surface.hauteur(), [&](const Plage& p) {
      surface.utiliser({p.debut, p.ligne, p.fin, p.ligne + 1});
    });
  }
  appliquer_masque(surface.octets(), surface.largeur(), surface.hauteur(), zone, motif,
                   zones_suivantes);
}

}  // namespace coeur
